// The crossover alignment screen on channels measured over a real JACK server (dummy backend,
// 48 kHz, period 256): two drivers of a Linkwitz-Riley crossover as car paths on outputs 1 and 2,
// their impulse responses made here from the engine's own crossover sections (designCascade) and
// written as WAV files for the car's "fir" key. The sweep screen measures both through its card
// menu, loopback and sequence buttons; the crossover screen pulls the results as the main component
// wires it, and what it recommends and draws is checked against the sections' own responses.

#include "tests/rig/RigTestHelpers.h"
#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include "core/FilterSections.h"
#include "core/Utf8.h"
#include "shell/Motion.h"
#include "shell/ZELLookAndFeel.h"
#include "timealign/SweepPanel.h"
#include "timealign/XoverAlignPanel.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <complex>
#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace xover_align_jack_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;

    constexpr int loopbackInput = 1;
    const juce::String midId = "fl_mw", tweeterId = "fl_tw";   // in id order: the mid is record 1, A
    constexpr int firLength = 4096;

    struct ScopedAnimationsOff
    {
        ScopedAnimationsOff() : was (Motion::animationsEnabled.exchange (false)) {}
        ~ScopedAnimationsOff() { Motion::animationsEnabled.store (was); }
        bool was;
    };

    // One side of the crossover as the engine designs it.
    struct Side
    {
        CascadeSections sections;
        int count = 0;

        Side (float hz, int slope, bool highPass, double fs)
        {
            count = designCascade (sections, hz, slope, static_cast<int> (XoverType::linkwitzRiley), highPass, fs);
        }

        std::vector<float> impulse() const
        {
            auto s = sections;
            std::vector<float> out (firLength, 0.0f);
            out[0] = 1.0f;

            for (int k = 0; k < count; ++k)
                s[static_cast<size_t> (k)].processBlock (out.data(), firLength);

            return out;
        }

        std::complex<double> response (double hz, double fs) const
        {
            const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / fs);
            std::complex<double> h (1.0);

            for (int k = 0; k < count; ++k)
            {
                const auto& b = sections[static_cast<size_t> (k)];
                const auto num = static_cast<double> (b.b0) + z1 * (static_cast<double> (b.b1) + z1 * static_cast<double> (b.b2));
                const auto den = 1.0 + z1 * (static_cast<double> (b.a1) + z1 * static_cast<double> (b.a2));
                h *= num / den;
            }

            return h;
        }
    };

    const XoverAlignAnalysis::Trace& traceNamed (const XoverAlignChart& chart, const juce::String& name)
    {
        for (const auto& t : chart.getTraces())
            if (t.name == name)
                return t;

        throw std::runtime_error ("no trace " + name.toStdString());
    }

    size_t nearestPoint (const XoverAlignAnalysis::Trace& t, double hz)
    {
        size_t best = 0;
        for (size_t i = 1; i < t.x.size(); ++i)
            if (std::abs (std::log (static_cast<double> (t.x[i]) / hz)) < std::abs (std::log (static_cast<double> (t.x[best]) / hz)))
                best = i;
        return best;
    }

    class XoverAlignOverJack : public harness::EngineOverJackTest
    {
    protected:
        // The crossover at hz and slope on the car, the tweeter gainDb below the mid; both drivers
        // 1 ms away. Fails unless the sweep screen measured both.
        ::testing::AssertionResult measureCrossover (float hz, int slope, double tweeterGainDb)
        {
            constexpr double fs = 48000.0;
            mid = std::make_unique<Side> (hz, slope, false, fs);
            tweeter = std::make_unique<Side> (hz, slope, true, fs);

            if (auto ok = rigtest::writeWav (temp.file ("mid.wav"), mid->impulse(), fs); ! ok)
                return ok;
            if (auto ok = rigtest::writeWav (temp.file ("tweeter.wav"), tweeter->impulse(), fs); ! ok)
                return ok;

            const auto json = R"({ "outputs": 2, "secondInput": "loopback", "paths": [
                { "output": 1, "delaySamples": 48, "fir": "mid.wav" },
                { "output": 2, "delaySamples": 48, "fir": "tweeter.wav", "gainDb": )" + juce::String (tweeterGainDb) + " } ] }";

            if (auto ok = startCar (car, json); ! ok)
                return ok;
            if (auto ok = openEngineOn (car); ! ok)
                return ok;

            const auto rate = engine.getDeviceManager().getCurrentAudioDevice()->getCurrentSampleRate();
            if (rate != fs)
                return ::testing::AssertionFailure() << "the server runs at " << rate << " Hz, the impulse responses are at " << fs;

            sweep = std::make_unique<SweepPanel> (engine, model);
            sweep->setSize (1320, 744);
            sweep->setEnabledChannels ({ midId, tweeterId });
            sweep->cardMenuChosen (midId, SweepPanel::firstOutputItem);
            sweep->cardMenuChosen (tweeterId, SweepPanel::firstOutputItem + 1);

            // The loopback calibration on output 1, which input 2 carries back.
            sweep->outputCombo.setSelectedId (2, juce::sendNotificationSync);
            const int microphone = engine.getInputChannel();
            engine.setInputChannel (loopbackInput);
            sweep->loopbackButton.triggerClick();
            if (auto ok = pumpUntil ([&] { return sweep->isMeasuring(); }); ! ok)
                return ok;
            if (auto ok = pumpUntil ([&] { return sweep->isIdle(); }); ! ok)
                return ok;
            engine.setInputChannel (microphone);

            if (! sweep->getLoopback().calibrated)
                return ::testing::AssertionFailure() << "no loopback calibration: " << sweep->hintLabel.getText();

            sweep->sequenceButton.triggerClick();
            if (auto ok = pumpUntil ([&] { return sweep->sequenceRunning; }); ! ok)
                return ok;
            if (auto ok = pumpUntil ([&] { return ! sweep->sequenceRunning; }); ! ok)
                return ok;

            if (sweep->getResults().size() != 2)
                return ::testing::AssertionFailure() << "measured " << sweep->getResults().size() << " channels: " << sweep->hintLabel.getText();

            // The screen as the main component builds and wires it, shown as the user shows it.
            screen = std::make_unique<XoverAlignPanel> (model);
            screen->setLookAndFeel (&lookAndFeel);
            screen->setSize (1320, 744);
            screen->setVisible (true);
            return ::testing::AssertionSuccess();
        }

        void TearDown() override
        {
            if (screen != nullptr)
                screen->setLookAndFeel (nullptr);

            screen.reset();
            sweep.reset();
            harness::EngineOverJackTest::TearDown();
        }

        // After "자동 정렬": the recommendation, and the corrected sum across the overlap band against
        // the flat level the two sides make when they are aligned: the passband of either side, which
        // in the stored curves (0 dB at 1 kHz) stands at minus the mid's own level at 1 kHz.
        void expectFlatRecommendation (const juce::String& polarityText, float hz)
        {
            ASSERT_EQ (screen->channelACombo.getSelectedId(), 1);
            ASSERT_EQ (screen->channelBCombo.getSelectedId(), 2);
            ASSERT_EQ (screen->channelACombo.getText(), sweep->displayNameOf (midId));
            ASSERT_EQ (screen->channelBCombo.getText(), sweep->displayNameOf (tweeterId));
            ASSERT_EQ (screen->chart->getTraces().size(), 4u) << screen->resultLabel.getText();

            screen->autoAlignButton.triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return screen->resultLabel.getText().startsWith (u8 ("권장: ")); }));

            const auto line = screen->resultLabel.getText();
            std::cout << "[ result   ] " << line << std::endl;
            EXPECT_TRUE (line.startsWith (u8 ("권장: ") + sweep->displayNameOf (tweeterId) + u8 (" 에 지연 "))) << line;
            EXPECT_TRUE (line.contains (" ms" + polarityText + u8 ("   →  겹침 대역 "))) << line;
            EXPECT_EQ (screen->levelLabel.getText(), XoverAlignAnalysis::levelNote (true));

            const auto& chart = *screen->chart;
            const auto& sum = traceNamed (chart, u8 ("합산"));
            const auto flat = static_cast<float> (-20.0 * std::log10 (std::abs (mid->response (1000.0, 48000.0))));
            ASSERT_TRUE (0.0f < chart.getBandLo() && chart.getBandLo() < hz && hz < chart.getBandHi());

            float lowest = 1000.0f, highest = -1000.0f;
            for (size_t i = 0; i < sum.x.size(); ++i)
                if (sum.x[i] >= chart.getBandLo() && sum.x[i] <= chart.getBandHi())
                {
                    lowest = std::min (lowest, sum.y[i] - flat);
                    highest = std::max (highest, sum.y[i] - flat);
                }

            std::cout << "[ figures  ] band " << chart.getBandLo() << ".." << chart.getBandHi() << " Hz, sum against the flat level "
                      << lowest << " .. " << highest << " dB, delay " << screen->delaySlider.getValue() << " ms" << std::endl;
            EXPECT_GE (lowest, -0.5f);
            EXPECT_LE (highest, 0.5f);
        }

        void savePicture (const juce::String& name)
        {
            const auto r = viewpictures::render (*screen);
            EXPECT_TRUE (viewpictures::savePicture (r.image, name));
            EXPECT_EQ (r.nonFiniteShapes, 0);

            const auto area = [] (const juce::Component& c) { return c.getBounds().toFloat(); };
            EXPECT_TRUE (viewpictures::drewText (r, u8 ("자동 정렬"), area (screen->autoAlignButton)));
            EXPECT_TRUE (viewpictures::drewText (r, u8 ("B 극성 반전"), area (screen->polarityButton)));
            EXPECT_TRUE (viewpictures::drewText (r, u8 ("B 채널 지연"), area (screen->delayLabel)));
            EXPECT_TRUE (viewpictures::drewText (r, screen->resultLabel.getText(), area (screen->resultLabel)));
        }

        ZELLookAndFeel lookAndFeel;
        ScopedAnimationsOff animationsOff;
        std::unique_ptr<Side> mid, tweeter;
        SessionModel model;
        std::unique_ptr<SweepPanel> sweep;
        std::unique_ptr<XoverAlignPanel> screen;
    };
}

// 24 dB/oct: both sides in phase, so the sum is whole with the polarity as it is.
TEST_F (XoverAlignOverJack, FourthOrderPairAtOneKilohertzSumsFlatAsItIs)
{
    ASSERT_TRUE (measureCrossover (1000.0f, 24, 0.0));
    expectFlatRecommendation (u8 (" (극성 그대로)"), 1000.0f);
    EXPECT_FALSE (screen->polarityInverted);
    savePicture ("xoveralign-lr24-1k");
}

// 12 dB/oct: the sides are 180 degrees apart, so the sum is whole only with B inverted.
TEST_F (XoverAlignOverJack, SecondOrderPairAtOneKilohertzSumsFlatInverted)
{
    ASSERT_TRUE (measureCrossover (1000.0f, 12, 0.0));
    expectFlatRecommendation (u8 (" + 극성 반전"), 1000.0f);
    EXPECT_TRUE (screen->polarityInverted);
    EXPECT_TRUE (screen->polarityButton.getToggleState());
    savePicture ("xoveralign-lr12-1k");
}

// A tweeter crossed at 3 kHz, 4 dB below the mid. With B delayed by the difference of the measured
// arrivals and the polarity left as measured, the sum at 3 kHz stands where the two paths' own
// responses put it relative to the mid at 300 Hz: the takes' recorded levels are restored.
TEST_F (XoverAlignOverJack, TweeterFourDecibelsDownSumsAtItsTrueLevel)
{
    ASSERT_TRUE (measureCrossover (3000.0f, 24, -4.0));

    const auto results = sweep->getResults();
    ASSERT_EQ (results[0].id, midId);
    ASSERT_TRUE (results[0].levelDb.has_value() && results[1].levelDb.has_value());

    const auto delayMs = static_cast<double> (results[1].delayMs - results[0].delayMs);
    screen->delaySlider.setValue (delayMs, juce::sendNotificationSync);
    ASSERT_FALSE (screen->polarityInverted);

    const auto& chart = *screen->chart;
    const auto& sum = traceNamed (chart, u8 ("합산"));
    const auto& a = traceNamed (chart, sweep->displayNameOf (midId));
    const auto at3k = nearestPoint (sum, 3000.0), at300 = nearestPoint (a, 300.0);
    const auto shown = static_cast<double> (sum.y[at3k] - a.y[at300]);

    constexpr double fs = 48000.0;
    const auto gain = std::pow (10.0, -4.0 / 20.0);
    const auto f3k = static_cast<double> (sum.x[at3k]), f300 = static_cast<double> (a.x[at300]);
    const auto trueSum = mid->response (f3k, fs) + gain * tweeter->response (f3k, fs);
    const auto expected = 20.0 * std::log10 (std::abs (trueSum)) - 20.0 * std::log10 (std::abs (mid->response (f300, fs)));

    std::cout << "[ figures  ] B delay " << screen->delaySlider.getValue() << " ms (arrivals " << results[0].delayMs << ", "
              << results[1].delayMs << " ms); sum at 3 kHz minus the mid at 300 Hz: shown " << shown << " dB, true " << expected << " dB"
              << std::endl;
    EXPECT_NEAR (shown, expected, 0.5);
    EXPECT_EQ (screen->levelLabel.getText(), XoverAlignAnalysis::levelNote (true));
    savePicture ("xoveralign-tweeter-3k");
}

} // namespace xover_align_jack_test
