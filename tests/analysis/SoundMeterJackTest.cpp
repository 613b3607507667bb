// The response analysis screen end to end over a real JACK server (dummy backend, 48 kHz, period
// 256): the simulated car runs as a JACK client, the engine opens JUCE's JACK device on it, and the
// screen measures with its own 66 ms timer from the user's "시작", as it does in the program. Each
// test has a server of its own.

#include "analysis/SoundMeterPanel.h"
#include "core/ReferenceLevels.h"
#include "shell/Motion.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sound_meter_jack_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;

    using testsupport::click;

    void choose (juce::ComboBox& box, int id)
    {
        box.setSelectedId (id, juce::sendNotificationSync);
        testsupport::runPendingMessages();
    }

    // The screen, counting its own ticks.
    class CountingPanel : public SoundMeterPanel
    {
    public:
        using SoundMeterPanel::SoundMeterPanel;

        int ticks = 0;

        void timerCallback() override
        {
            SoundMeterPanel::timerCallback();
            ++ticks;
        }
    };

    class SoundMeterOverJack : public harness::EngineOverJackTest
    {
    protected:
        SoundMeterOverJack() { Motion::animationsEnabled.store (false); }
        ~SoundMeterOverJack() override { Motion::animationsEnabled.store (animationsWere); }

        // Lets the device run that long and then two more ticks, so that every reading shown has
        // been taken entirely after a change.
        ::testing::AssertionResult settle (CountingPanel& panel, double seconds)
        {
            if (auto r = harness::runDeviceFor (engine.getDeviceManager(), seconds); ! r)
                return r;

            const int until = panel.ticks + 2;
            return pumpUntil ([&] { return panel.ticks >= until; });
        }

        // The screen as the user has it: made, then started with its "시작".
        std::unique_ptr<CountingPanel> makePanel()
        {
            auto p = std::make_unique<CountingPanel> (engine, model, levels, correction);
            p->setSize (1400, 800);
            click (p->startButton);
            return p;
        }

        const bool animationsWere = Motion::animationsEnabled.load();
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };   // no correction file: the microphone is flat
        SessionModel model;
    };

    // A car with one door speaker on output 1, 120 samples late at -6 dB, and the loopback
    // reference of output 1 on input 2.
    const char* doorCar = R"({
        "paths": [ { "output": 1, "delaySamples": 120, "gainDb": -6 } ],
        "noise": { "levelDbfs": -90, "type": "pink", "seed": 2 },
        "secondInput": "loopback"
    })";

    // The delay button's reading in ms; NaN when it shows no number.
    float shownDelay (const SoundMeterPanel& p)
    {
        const auto text = p.delayButton.getButtonText();
        if (! text.endsWith ("ms") || text.startsWith ("-") || text.containsChar ('-'))
            return std::nanf ("");
        return text.dropLastCharacters (2).getFloatValue();
    }
}

//==================================================================================================
// From the user's start: a full-scale 1 kHz sine reads -3.0 with every weighting, a 100 Hz one is
// 19.2 dB down in A and unweighted in Z.
TEST_F (SoundMeterOverJack, LevelFromTheStartInEachWeighting)
{
    struct Case
    {
        double hz;
        int weightingId;
        const char* text;
    };

    ASSERT_TRUE (startCar (car, R"({ "calibrator": { "freqHz": 1000, "levelDbfs": -3.0103 } })"));
    ASSERT_TRUE (openEngineOn (car));
    auto panel = makePanel();
    ASSERT_TRUE (panel->isRunning());

    for (const auto& c : { Case { 1000.0, 2, "-3.0 dB(A)" }, Case { 1000.0, 1, "-3.0 dB(Z)" }, Case { 1000.0, 3, "-3.0 dB(C)" } })
    {
        SCOPED_TRACE (c.text);
        choose (panel->weightingBox, c.weightingId);
        ASSERT_TRUE (settle (*panel, 0.5));
        std::cout << "[ figures  ] " << c.hz << " Hz, weighting " << c.weightingId << ": " << panel->getLevelDb() << " dB" << std::endl;
        EXPECT_EQ (panel->levelLabel.getText(), u8 (c.text));
    }
}

TEST_F (SoundMeterOverJack, LevelOfA100HzToneInAAndZ)
{
    ASSERT_TRUE (startCar (car, R"({ "calibrator": { "freqHz": 100, "levelDbfs": -3.0103 } })"));
    ASSERT_TRUE (openEngineOn (car));
    auto panel = makePanel();

    ASSERT_TRUE (settle (*panel, 0.8));
    std::cout << "[ figures  ] 100 Hz in A: " << panel->getLevelDb() << " dB" << std::endl;
    EXPECT_NEAR (panel->getLevelDb(), -22.2f, 0.1f);
    EXPECT_EQ (panel->levelLabel.getText(), u8 ("-22.2 dB(A)"));

    choose (panel->weightingBox, 1);
    ASSERT_TRUE (settle (*panel, 0.8));
    EXPECT_EQ (panel->levelLabel.getText(), u8 ("-3.0 dB(Z)"));
}

// The 94 dB calibrator at -26 dBFS: "보정..." makes it 94.0 dB(A) with an offset of about 120 dB, and
// a second press keeps it there.
TEST_F (SoundMeterOverJack, CalibrationInA94DbCalibrator)
{
    ASSERT_TRUE (startCar (car, R"({ "calibrator": { "freqHz": 1000, "levelDbfs": -26 } })"));
    ASSERT_TRUE (openEngineOn (car));
    auto panel = makePanel();
    ASSERT_TRUE (settle (*panel, 0.5));
    EXPECT_EQ (panel->levelLabel.getText(), u8 ("-26.0 dB(A)"));

    for (int press = 1; press <= 2; ++press)
    {
        SCOPED_TRACE (press);
        click (panel->calibrateButton);
        EXPECT_EQ (panel->noticeLabel.getText(), "");
        ASSERT_TRUE (settle (*panel, 0.3));
        std::cout << "[ figures  ] press " << press << ": offset " << panel->magnitudeOffsetDb << " dB, level "
                  << panel->getLevelDb() << " dB" << std::endl;
        EXPECT_NEAR (panel->magnitudeOffsetDb, 120.0f, 0.1f);
        EXPECT_EQ (panel->magnitudeOffsetLabel.getText(), panel->magnitudeOffsetText);
        EXPECT_EQ (panel->levelLabel.getText(), u8 ("94.0 dB(A)"));
    }
}

//==================================================================================================
// The generator on a door speaker, with the loopback copy of output 1 on input 2: without the
// reference input the delay includes one JACK period; with it ("R:2") it is the path's own, the
// magnitude is the path's -6 dB and the coherence high. The delay button then captures it.
TEST_F (SoundMeterOverJack, TransferAgainstTheGeneratorAndAgainstTheLoopbackReference)
{
    ASSERT_TRUE (startCar (car, doorCar));
    ASSERT_TRUE (openEngineOn (car));
    auto panel = makePanel();

    click (panel->generatorToggle);
    ASSERT_TRUE (panel->isGeneratorOn());
    ASSERT_TRUE (pumpUntil ([&] { return std::isfinite (shownDelay (*panel)); }))
        << "hang guard: no delay was shown; button reads " << panel->delayButton.getButtonText();
    ASSERT_TRUE (settle (*panel, 2.0));

    const float withoutReference = shownDelay (*panel);
    std::cout << "[ figures  ] delay without the reference input " << panel->delayButton.getButtonText() << std::endl;
    EXPECT_NEAR (withoutReference, (120.0f + 256.0f) / 48.0f, 0.02f);

    choose (panel->referenceInputBox, 2);
    click (panel->referenceInputButton);
    ASSERT_EQ (panel->referenceInputButton.getButtonText(), u8 ("기준: 켬"));
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (shownDelay (*panel) - 2.5f) < 1.0f; }))
        << "hang guard: the delay never came near the path's; button reads " << panel->delayButton.getButtonText();
    ASSERT_TRUE (settle (*panel, 3.0));

    std::cout << "[ figures  ] delay against input 2 " << panel->delayButton.getButtonText() << std::endl;
    EXPECT_NEAR (shownDelay (*panel), 2.5f, 0.02f);

    ASSERT_GT (panel->magnitudeDb.size(), 2u);
    ASSERT_EQ (panel->coherence.size(), panel->magnitudeDb.size());
    const double binHz = panel->getSampleRate() / (2.0 * static_cast<double> (panel->magnitudeDb.size() - 1));
    float lowest = 100.0f, highest = -100.0f, leastCoherence = 1.0f;
    for (size_t k = 0; k < panel->magnitudeDb.size(); ++k)
    {
        const double hz = static_cast<double> (k) * binHz;
        if (hz < 200.0 || hz > 10000.0)
            continue;
        lowest = std::min (lowest, panel->magnitudeDb[k]);
        highest = std::max (highest, panel->magnitudeDb[k]);
        leastCoherence = std::min (leastCoherence, panel->coherence[k]);
    }
    std::cout << "[ figures  ] magnitude 200 Hz..10 kHz " << lowest << " .. " << highest << " dB, coherence at least "
              << leastCoherence << std::endl;
    EXPECT_NEAR (lowest, -6.0f, 0.3f);
    EXPECT_NEAR (highest, -6.0f, 0.3f);
    EXPECT_GT (leastCoherence, 0.95f);

    click (panel->delayButton);
    EXPECT_EQ (panel->delayDifferenceLabel.getText(), "+0.00ms");
    EXPECT_EQ (panel->delayButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff34d399u);
    EXPECT_NEAR (panel->chart (0).getReference(), 2.5f, 0.05f);
    EXPECT_LT (panel->chart (1).getReference(), 0.0f);

    click (panel->delayButton);
    EXPECT_EQ (panel->delayDifferenceLabel.getText(), "---");
    EXPECT_LT (panel->chart (0).getReference(), 0.0f);
    ASSERT_TRUE (settle (*panel, 0.3));
    EXPECT_EQ (panel->delayDifferenceLabel.getText(), "---");
}

//==================================================================================================
// "출력: 3" on a three-output car plays the reference on output 3 only: a car whose only path is on
// output 3 hears it, one whose only path is on output 1 does not (each car a test of its own: the
// device list is read when the engine opens).
class SoundMeterOutputsOverJack : public SoundMeterOverJack,
                                  public testing::WithParamInterface<int>
{
};

TEST_P (SoundMeterOutputsOverJack, OutputThreePlaysOnOutputThreeOnly)
{
    const int pathOutput = GetParam();
    const bool heard = pathOutput == 3;
    const auto json = juce::String (R"({ "outputs": 3, "paths": [ { "output": )") + juce::String (pathOutput)
                      + R"(, "gainDb": 0 } ], "secondInput": "none" })";
    ASSERT_TRUE (startCar (car, json));
    ASSERT_TRUE (openEngineOn (car));
    ASSERT_EQ (engine.getDeviceManager().getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 3);

    auto panel = makePanel();
    choose (panel->outputBox, 4);
    ASSERT_EQ (panel->getOutputChannel(), 2);
    EXPECT_EQ (panel->noticeLabel.getText(), "");
    click (panel->generatorToggle);
    ASSERT_TRUE (settle (*panel, 0.6));

    std::cout << "[ figures  ] path on output " << pathOutput << ": level " << panel->getLevelDb() << " dB" << std::endl;
    if (heard)
        EXPECT_GT (panel->getLevelDb(), -40.0f);
    else
        EXPECT_LT (panel->getLevelDb(), -100.0f);
}

INSTANTIATE_TEST_SUITE_P (PathOnOutput, SoundMeterOutputsOverJack, testing::Values (3, 1));

// On a two-output device "출력: 3" is refused with a message; the box goes back and output 3 plays
// nothing because there is none, and the previous choice keeps playing where it did.
TEST_F (SoundMeterOverJack, AnOutputTheDeviceLacksIsRefused)
{
    ASSERT_TRUE (startCar (car, R"({ "paths": [ { "output": 2, "gainDb": 0 } ], "secondInput": "none" })"));
    ASSERT_TRUE (openEngineOn (car));
    auto panel = makePanel();

    choose (panel->outputBox, 2); // "출력: 1": the path on output 2 hears nothing
    ASSERT_EQ (panel->getOutputChannel(), 0);
    click (panel->generatorToggle);

    choose (panel->outputBox, 4);
    EXPECT_EQ (panel->getOutputChannel(), 0);
    EXPECT_EQ (panel->outputBox.getText(), u8 ("출력: 1"));
    EXPECT_NE (panel->noticeLabel.getText(), "");
    std::cout << "[ figures  ] refusal: " << panel->noticeLabel.getText() << std::endl;

    ASSERT_TRUE (settle (*panel, 0.6));
    EXPECT_LT (panel->getLevelDb(), -100.0f);
}

//==================================================================================================
TEST_F (SoundMeterOverJack, LeavingStopsItAndComingBackLeavesItStopped)
{
    ASSERT_TRUE (startCar (car, R"({ "calibrator": { "freqHz": 1000, "levelDbfs": -26 } })"));
    ASSERT_TRUE (openEngineOn (car));
    auto panel = makePanel();
    ASSERT_TRUE (settle (*panel, 0.5));

    panel->setVisible (false);
    panel->deactivate();
    EXPECT_FALSE (panel->isRunning());
    const auto level = panel->getLevelDb();
    const auto shown = panel->levelLabel.getText();
    const int ticks = panel->ticks;

    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.5));
    testsupport::runPendingMessages();
    panel->setVisible (true);

    EXPECT_EQ (panel->startButton.getButtonText(), u8 ("시작"));
    EXPECT_FALSE (panel->isRunning());
    EXPECT_EQ (panel->ticks, ticks);
    EXPECT_EQ (panel->getLevelDb(), level);
    EXPECT_EQ (panel->levelLabel.getText(), shown);
    EXPECT_EQ (panel->micInputBox.getNumItems(), 2);
}

} // namespace sound_meter_jack_test
