// The EQ recommendation on the simulated car, in process: two door speakers named "Front L" and
// "Front R" whose paths carry a +6 dB, Q 2 resonance at 250 Hz, measured on the real time-alignment
// screen. Round 1 fits the live EQ to a flat target and hands the gains to the live EQ; round 2 puts
// those gains into the car, as the installer types them into its DSP, measures both channels again
// and finds that nothing more needs to change. A tweeter's high-pass set on the crossover screen keeps
// the correction inside its band.

#include "core/ChannelCatalogue.h"
#include "core/FilterSections.h"
#include "core/OutputFilters.h"
#include "core/ReferenceLevels.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "timealign/SweepPanel.h"
#include "tuning/EQRecommendPanel.h"
#include "tuning/LiveEQPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace eq_recommend_through_car_test
{

namespace
{
    using testsupport::u8;

    constexpr double fs = 48000.0;

    struct KeptClipboard final : TextClipboard
    {
        void copyText (const juce::String& text) override { copied = text; }
        juce::String copied;
    };

    // The resonance as the engine's own peaking design, followed by the engine's graphic EQ at the
    // given gains: what a car whose DSP holds those gains plays.
    std::vector<float> doorImpulse (const GraphicEqGains& dspGains)
    {
        Biquad resonance;
        designPeaking (resonance, 250.0f, 6.0f, 2.0f, fs);

        OutputFilters dsp;
        dsp.setSampleRate (fs);
        dsp.setGraphicEQ (dspGains);

        std::vector<float> ir (16384);
        for (size_t n = 0; n < ir.size(); ++n)
            ir[n] = resonance.process (n == 0 ? 1.0f : 0.0f);
        dsp.processGraphicEQ (ir.data(), static_cast<int> (ir.size()));
        return ir;
    }

    rig::CarConfig doorCar (const juce::File& fir)
    {
        rig::CarConfig car;
        car.numOutputs = 2;
        car.noiseDbfs = -80.0;
        for (int output = 0; output < 2; ++output)
        {
            auto door = rigtest::speaker (output, 96.0 + 30.0 * output, -6.0);
            door.firFile = fir;
            car.paths.push_back (door);
        }
        return car;
    }

    // The two channels in the program's catalogue for as long as the test runs.
    struct FrontPair
    {
        FrontPair()
        {
            auto& catalogue = ChannelCatalogue::instance();
            left = catalogue.addChannel ("Front L", "Front Left", 2, 0);
            right = catalogue.addChannel ("Front R", "Front Right", 2, 1);
        }

        ~FrontPair()
        {
            auto& catalogue = ChannelCatalogue::instance();
            catalogue.removeChannel (left);
            catalogue.removeChannel (right);
        }

        FrontPair (const FrontPair&) = delete;
        FrontPair& operator= (const FrontPair&) = delete;

        juce::String left, right;
    };

    ::testing::AssertionResult engineHolds (const AudioEngine& engine, const GraphicEqGains& gains)
    {
        OutputFilters expected;
        expected.setSampleRate (engine.getOutputFilters().getSampleRate());
        expected.setGraphicEQ (gains);

        for (size_t band = 0; band < gains.size(); ++band)
        {
            const auto& held = engine.getOutputFilters().getGraphicSections()[band];
            const auto& want = expected.getGraphicSections()[band];
            if (held.b0 != want.b0 || held.b1 != want.b1 || held.b2 != want.b2 || held.a1 != want.a1 || held.a2 != want.a2)
                return ::testing::AssertionFailure() << "band " << band << " does not hold " << gains[band] << " dB";
        }
        return ::testing::AssertionSuccess();
    }

    juce::String describe (const GraphicEqGains& gains)
    {
        juce::String s;
        for (size_t band = 0; band < gains.size(); ++band)
            if (gains[band] != 0.0f)
                s << isoThirdOctaveCentres()[band] << " Hz " << juce::String (gains[band], 1) << "; ";
        return s;
    }

    // The three screens wired as the main component wires them.
    struct Bench
    {
        explicit Bench (const rig::CarConfig& car) : rig (car)
        {
            sweep.setSize (1320, 744);
            sweep.setEnabledChannels ({ pair.left, pair.right });
            sweep.lengthCombo.setSelectedId (4, juce::sendNotificationSync);   // "4초"
            sweep.cardMenuChosen (pair.left, SweepPanel::firstOutputItem);
            sweep.cardMenuChosen (pair.right, SweepPanel::firstOutputItem + 1);

            live.setEnabledChannels ({ pair.left, pair.right });

            recommend.setSize (1400, 800);
            recommend.onApply = [this] (const juce::StringArray& ids, const std::array<float, 31>& gains)
            {
                live.applyRecommendation (ids, gains);
            };
        }

        ::testing::AssertionResult measureBoth()
        {
            sweep.sequenceButton.triggerClick();
            testsupport::runPendingMessages();
            if (auto done = testsupport::pumpUntil ([this] { return ! sweep.sequenceRunning && sweep.isIdle(); }); ! done)
                return done;
            if (sweep.getResults().size() != 2)
                return ::testing::AssertionFailure() << "measured " << sweep.getResults().size() << " channels; hint: "
                                                     << sweep.hintLabel.getText();
            return ::testing::AssertionSuccess();
        }

        bool chooseOption (const juce::String& label)
        {
            for (int i = 0; i < recommend.channelBox.getNumItems(); ++i)
                if (recommend.channelBox.getItemText (i) == label)
                {
                    recommend.channelBox.setSelectedItemIndex (i, juce::sendNotificationSync);
                    return true;
                }
            return false;
        }

        FrontPair pair;
        harness::EngineOnCar rig;
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };
        SessionModel model;
        SweepPanel sweep { rig.engine, model };
        LiveEQPanel live { rig.engine, model, correction };
        KeptClipboard clipboard;
        EQRecommendPanel recommend { rig.engine, model, clipboard };
    };

    void savePicture (EQRecommendPanel& panel, const char* name)
    {
        viewpictures::saveScreenPicture (panel, name);
    }
}

TEST (EqRecommendThroughCar, TwoRoundsTakeOutAResonanceAndConverge)
{
    testsupport::TempFolder files;
    const auto bare = files.file ("door.wav");
    rigtest::writeWav (bare, doorImpulse ({}), fs);
    Bench bench (doorCar (bare));
    auto& rec = bench.recommend;

    ASSERT_TRUE (bench.measureBoth());
    rec.refreshChannels();
    const auto pairLabel = u8 ("Front 좌우 평균");
    ASSERT_TRUE (bench.chooseOption (pairLabel)) << rec.channelBox.getText();
    rec.targetBox.setSelectedId (EqRecommend::flat, juce::sendNotificationSync);
    ASSERT_EQ (rec.makeSettings().bandCount, 10);

    // A smallest correction of 1.5 dB keeps the proof about the resonance alone (the sweep screen
    // once read a flat door 0.5 to 0.7 dB low from 40 to 100 Hz, and a 1 dB bass band came and went
    // between the rounds; FlatDoorsNeedNothing holds the flat reading at the default of 1 dB). The
    // round's largest change is still held below 1 dB.
    rec.minCorrectionSlider.setValue (1.5, juce::sendNotificationSync);
    ASSERT_EQ (rec.makeSettings().minCorrectionDb, 1.5f);

    //----------------------------------------------------------------------------------------------
    // Round 1 (the toggle on from the start: without an applied round it is a first round).
    rec.continueToggle.setToggleState (true, juce::sendNotificationSync);
    rec.calculate();
    ASSERT_TRUE (rec.hasResult);
    EXPECT_EQ (rec.roundNumber, 1);
    EXPECT_EQ (rec.selectionKey(), bench.pair.left + "+" + bench.pair.right);
    EXPECT_FALSE (rec.statusLabel.getText().contains (u8 ("회차"))) << rec.statusLabel.getText();

    const auto gains1 = rec.result.gainsDb;
    std::printf ("[ round 1 ] error %.2f -> %.2f dB RMS, %d bands: %s\n", static_cast<double> (rec.result.errorBeforeDb),
                 static_cast<double> (rec.result.errorAfterDb), rec.result.bandsUsed, describe (gains1).toRawUTF8());
    EXPECT_LT (rec.result.errorAfterDb, 1.0f);
    EXPECT_LT (gains1[11], -2.0f) << describe (gains1);   // 250 Hz

    float worst = 0.0f;
    const auto& c = rec.curves;
    for (size_t k = 0; k < c.freqs.size(); ++k)
        if (c.freqs[k] >= 100.0f && c.freqs[k] <= 5000.0f)
            worst = std::max (worst, std::abs (c.predicted[k]));
    std::printf ("[ round 1 ] predicted curve within %.2f dB of the flat target from 100 Hz to 5 kHz\n", static_cast<double> (worst));
    EXPECT_LE (worst, 1.5f);

    rec.applyButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_EQ (rec.statusLabel.getText(), pairLabel + u8 (" — ") + juce::String (rec.result.bandsUsed) + u8 ("밴드 적용 (1회차)"));
    const auto corrections = bench.live.getCorrections();
    EXPECT_EQ (corrections.at (bench.pair.left), gains1);
    EXPECT_EQ (corrections.at (bench.pair.right), gains1);
    EXPECT_TRUE (bench.rig.engine.isEQEnabled());
    EXPECT_TRUE (engineHolds (bench.rig.engine, gains1));
    ASSERT_EQ (rec.getRounds().size(), 1u);
    EXPECT_EQ (rec.getRounds()[0].round, 1);

    // The session holds what both screens show: the applied round under the pair's key, and the
    // live EQ's sets and switch, the gains on its editor those of the channel it now shows.
    const auto rounds = bench.model.getRecommendRounds();
    ASSERT_EQ (rounds.size(), 1u);
    EXPECT_EQ (rounds[0].key, rec.selectionKey());
    EXPECT_EQ (rounds[0].gains, rec.result.gainsDb);
    EXPECT_EQ (rounds[0].round, rec.roundNumber);
    const auto& liveEq = bench.model.getLiveEq();
    EXPECT_TRUE (liveEq.on);
    EXPECT_EQ (liveEq.gains.at (bench.pair.left), gains1);
    EXPECT_EQ (liveEq.gains.at (bench.pair.right), gains1);
    EXPECT_EQ (bench.live.currentChannel, bench.pair.left);
    EXPECT_EQ (liveEq.gains.at (bench.live.currentChannel), bench.live.gains);
    EXPECT_EQ (bench.live.getEditor().getGains(), std::vector<float> (gains1.begin(), gains1.end()));

    savePicture (rec, "eq-recommend-round1");

    //----------------------------------------------------------------------------------------------
    // Round 2: the gains in the car's DSP, both channels measured again.
    const auto corrected = files.file ("door-corrected.wav");
    rigtest::writeWav (corrected, doorImpulse (gains1), fs);
    ASSERT_TRUE (bench.rig.changeCar (doorCar (corrected)));
    ASSERT_TRUE (bench.measureBoth());

    rec.calculate();
    ASSERT_TRUE (rec.hasResult);
    std::printf ("[ round 2 ] error %.2f -> %.2f dB RMS, largest change %.2f dB: %s\n",
                 static_cast<double> (rec.result.errorBeforeDb), static_cast<double> (rec.result.errorAfterDb),
                 static_cast<double> (rec.largestChange), describe (rec.result.gainsDb).toRawUTF8());
    EXPECT_EQ (rec.roundNumber, 2);
    EXPECT_LT (rec.largestChange, 1.0f);
    EXPECT_TRUE (rec.statusLabel.getText().contains (u8 (" · 2회차"))) << rec.statusLabel.getText();
    EXPECT_TRUE (rec.statusLabel.getText().endsWith (u8 (" · 수렴 — 더 바꿀 필요 없음"))) << rec.statusLabel.getText();
    EXPECT_LT (rec.result.errorBeforeDb, 1.0f);   // the car already plays near the target
}

// Doors that play flat (a delay and a level, nothing else) need no correction: at the default
// smallest correction of 1 dB the fit to a flat target proposes no band, whichever sweep length the
// screen measured with. The sweep's own 20 Hz band edge once read such doors half a decibel low
// from 40 to 100 Hz, and the fit answered with a bass boost the car did not need.
TEST (EqRecommendThroughCar, FlatDoorsNeedNothing)
{
    Bench bench (doorCar (juce::File()));
    auto& rec = bench.recommend;
    ASSERT_EQ (rec.makeSettings().minCorrectionDb, 1.0f);

    for (int lengthId = 1; lengthId <= 4; ++lengthId)
    {
        bench.sweep.lengthCombo.setSelectedId (lengthId, juce::sendNotificationSync);
        SCOPED_TRACE (bench.sweep.lengthCombo.getText());

        ASSERT_TRUE (bench.measureBoth());
        rec.refreshChannels();
        ASSERT_TRUE (bench.chooseOption (u8 ("Front 좌우 평균"))) << rec.channelBox.getText();
        rec.targetBox.setSelectedId (EqRecommend::flat, juce::sendNotificationSync);
        rec.calculate();
        ASSERT_TRUE (rec.hasResult);

        float worst = 0.0f;
        const auto& c = rec.curves;
        for (size_t k = 0; k < c.freqs.size(); ++k)
            if (c.freqs[k] >= 30.0f && c.freqs[k] <= 18000.0f)
                worst = std::max (worst, std::abs (c.measured[k]));
        std::printf ("[ flat doors ] %s: averaged response within %.3f dB of flat from 30 Hz to 18 kHz, %d bands: %s\n",
                     bench.sweep.lengthCombo.getText().toRawUTF8(), static_cast<double> (worst), rec.result.bandsUsed,
                     describe (rec.result.gainsDb).toRawUTF8());

        EXPECT_EQ (rec.result.bandsUsed, 0) << describe (rec.result.gainsDb);
        for (const float gain : rec.result.gainsDb)
            EXPECT_LT (std::abs (gain), rec.makeSettings().minCorrectionDb) << describe (rec.result.gainsDb);
        EXPECT_LE (worst, 0.1f);
    }
}

// A tweeter measured before its 3 kHz high-pass is in the car: it plays the bass too, with a
// resonance at 100 Hz and a broad hollow at 1 kHz, and a peak at 6 kHz inside its band. Without a
// crossover the fit corrects all three; with the high-pass set on the crossover screen (the model's
// crossovers) the last result is dropped and the next one corrects the peak alone, naming the
// crossover as the range's bound.
TEST (EqRecommendThroughCar, ATweetersHighPassBoundsTheCorrection)
{
    testsupport::TempFolder files;
    const auto fir = files.file ("tweeter.wav");
    {
        Biquad bass, hollow, peak;
        designPeaking (bass, 100.0f, 6.0f, 2.0f, fs);
        designPeaking (hollow, 1000.0f, -5.0f, 1.0f, fs);
        designPeaking (peak, 6000.0f, 5.0f, 2.0f, fs);
        std::vector<float> ir (16384);
        for (size_t n = 0; n < ir.size(); ++n)
            ir[n] = peak.process (hollow.process (bass.process (n == 0 ? 1.0f : 0.0f)));
        rigtest::writeWav (fir, ir, fs);
    }
    Bench bench (doorCar (fir));
    auto& rec = bench.recommend;
    ASSERT_TRUE (bench.measureBoth());
    rec.refreshChannels();
    ASSERT_TRUE (bench.chooseOption ("Front L")) << rec.channelBox.getText();
    rec.targetBox.setSelectedId (EqRecommend::flat, juce::sendNotificationSync);

    const auto& centres = isoThirdOctaveCentres();
    const auto below = [&] (float hz)
    {
        juce::String s;
        for (size_t band = 0; band < rec.result.gainsDb.size(); ++band)
            if (centres[band] < hz && rec.result.gainsDb[band] != 0.0f)
                s << centres[band] << " Hz " << juce::String (rec.result.gainsDb[band], 1) << "; ";
        return s;
    };
    const auto peakCut = [&]
    {
        return std::min ({ rec.result.gainsDb[24], rec.result.gainsDb[25], rec.result.gainsDb[26] });
    };

    rec.calculate();
    ASSERT_TRUE (rec.hasResult);
    std::printf ("[ no crossover ] %s\n", describe (rec.result.gainsDb).toRawUTF8());
    EXPECT_TRUE (below (3000.0f).isNotEmpty()) << "the car's bass and hollow went unnoticed";
    EXPECT_LT (peakCut(), -2.0f) << describe (rec.result.gainsDb);

    XoverSettingsMap crossovers;
    crossovers[bench.pair.left].hpfHz = 3000.0f;
    bench.model.setCrossovers (crossovers);
    EXPECT_FALSE (rec.hasResult);   // computed for a band that no longer holds

    rec.calculate();
    ASSERT_TRUE (rec.hasResult);
    std::printf ("[ high-pass 3 kHz ] %s range %.0f-%.0f Hz\n", describe (rec.result.gainsDb).toRawUTF8(),
                 static_cast<double> (rec.result.fromHz), static_cast<double> (rec.result.toHz));
    EXPECT_EQ (below (3000.0f), juce::String()) << "corrections where the tweeter does not play";
    EXPECT_LT (peakCut(), -2.0f) << describe (rec.result.gainsDb);
    EXPECT_GE (rec.result.fromHz, 3000.0f);
    EXPECT_EQ (EqRecommend::rangeText (rec.result.fromHz, rec.result.toHz, rec.result.gainsDb, rec.passBand.bounded()),
               EqRecommend::rangeText (rec.result.fromHz, rec.result.toHz, rec.result.gainsDb).upToFirstOccurrenceOf (" (", false, false)
                   + u8 (" (크로스오버 대역 밖은 건드리지 않음)"));

    // The right door, without a crossover, is still corrected in the bass.
    ASSERT_TRUE (bench.chooseOption ("Front R"));
    rec.calculate();
    ASSERT_TRUE (rec.hasResult);
    EXPECT_TRUE (below (3000.0f).isNotEmpty()) << describe (rec.result.gainsDb);
}

} // namespace eq_recommend_through_car_test
