#include "core/FilterSections.h"
#include "core/ReferenceLevels.h"
#include "core/TargetMatch.h"
#include "tests/support/TestSupport.h"
#include "tuning/liveeq/LiveEqAnalysis.h"
#include "tuning/liveeq/LiveEqProcessing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace live_eq_processing_test
{

namespace
{
    constexpr double fs = 48000.0;
    constexpr int bins = 8193;
    constexpr double binHz = fs / 2.0 / (bins - 1);

    // An engine without a device and a correction of the test's own (none loaded).
    class LiveEqProcessingTest : public testing::Test
    {
    protected:
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };
        AudioEngine engine;
        SessionModel model;
        LiveEqProcessing eq { engine, model, correction };

        static ChannelDef channel (const char* id, const char* name)
        {
            ChannelDef c;
            c.id = id;
            c.name = name;
            return c;
        }

        const std::vector<ChannelDef> catalogue { channel ("fl", "Front L"), channel ("fr", "Front R"), channel ("sub", "Sub") };
    };

    // A spectrum that is f -> shape(f) per bin.
    template <typename Shape>
    std::vector<float> spectrumOf (Shape shape)
    {
        std::vector<float> s (bins);
        for (size_t k = 0; k < s.size(); ++k)
            s[k] = shape (static_cast<float> (static_cast<double> (k) * binHz));
        return s;
    }

    // The engine's graphic EQ holds this gain on the band: its section is the band's design.
    ::testing::AssertionResult engineHolds (const AudioEngine& engine, int band, float gainDb)
    {
        Biquad expected;
        designPeaking (expected, isoThirdOctaveCentres()[static_cast<size_t> (band)], gainDb, OutputFilters::graphicQ,
                       engine.getOutputFilters().getSampleRate());
        const auto& held = engine.getOutputFilters().getGraphicSections()[static_cast<size_t> (band)];

        if (held.b0 == expected.b0 && held.b1 == expected.b1 && held.a1 == expected.a1 && held.a2 == expected.a2)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "band " << band << " does not hold " << gainDb << " dB";
    }

    LiveEq::Gains filled (float db)
    {
        LiveEq::Gains g;
        g.fill (db);
        return g;
    }

    // Every band moved by hand to the same gain.
    void moveEveryBand (LiveEqProcessing& eq, float db)
    {
        for (int band = 0; band < LiveEq::numBands; ++band)
            eq.moveBand (band, db);
    }
}

//==================================================================================================
// The volume slider's square-law taper: the start-up 0.064 lands on 25 % (0.0625, -24.1 dB).
TEST_F (LiveEqProcessingTest, VolumeTaperSetsTheEngineGain)
{
    EXPECT_EQ (std::lround (gainToPercent (0.064)), 25);

    struct Case { double percent; float gain; const char* text; };
    for (const auto& c : { Case { 25.0, 0.0625f, "25%  -24.1 dB" }, Case { 100.0, 1.0f, "100%  0.0 dB" },
                           Case { 50.0, 0.25f, "50%  -12.0 dB" }, Case { 0.0, 0.0f, "0%  mute" } })
    {
        eq.applyOutputGain (c.percent);
        EXPECT_NEAR (engine.getGain(), c.gain, 1e-6f) << c.percent;
        EXPECT_EQ (formatLevelText (c.percent), c.text);
    }

    EXPECT_NEAR (percentToDb (50.0), -12.04f, 0.005f);
}

TEST (LiveEqText, TimesReadMinutesAndTwoDigitSeconds)
{
    struct Case { double seconds; const char* text; };
    for (const auto& c : { Case { 187.0, "3:07" }, Case { 0.0, "0:00" }, Case { 59.99, "0:59" }, Case { 3600.0, "60:00" },
                           Case { -4.0, "0:00" }, Case { std::nan (""), "0:00" }, Case { INFINITY, "0:00" } })
        EXPECT_EQ (LiveEq::formatTime (c.seconds), c.text) << c.seconds;
}

//==================================================================================================
// The automatic EQ's step for a band's error, with and without the transfer view's coherence weight.
TEST (LiveEqSteps, StepsFollowTheErrorWithinTheirLimits)
{
    struct Case { float error, step; };
    for (const auto& c : { Case { 0.79f, 0.0f }, Case { -0.79f, 0.0f }, Case { 0.8f, -0.56f }, Case { 3.0f, -1.5f },
                           Case { -2.0f, 1.4f }, Case { -30.0f, 1.5f } })
        EXPECT_NEAR (LiveEq::stepFor (c.error), c.step, 1e-6f) << c.error;

    struct Weight { float coherence, weight; };
    for (const auto& c : { Weight { 0.5f, 0.5f }, Weight { 0.3f, 0.0f }, Weight { 0.1f, 0.0f }, Weight { 0.7f, 1.0f },
                           Weight { 0.95f, 1.0f } })
        EXPECT_NEAR (LiveEq::coherenceWeight (c.coherence), c.weight, 1e-6f) << c.coherence;

    // Band 0 half coherent, band 1 at the floor, band 2 fully coherent, all 2 dB too quiet.
    LiveEq::Gains gains {}, errors {}, rho {};
    errors.fill (-2.0f);
    rho.fill (0.7f);
    rho[0] = 0.5f;
    rho[1] = 0.3f;
    ASSERT_TRUE (LiveEq::applySteps (gains, errors, &rho));
    EXPECT_NEAR (gains[0], 0.7f, 1e-6f);
    EXPECT_EQ (gains[1], 0.0f);
    EXPECT_NEAR (gains[2], 1.4f, 1e-6f);
}

TEST (LiveEqSteps, GainsStayWithinTwelveDecibelsHoweverLongTheLoopRuns)
{
    auto gains = filled (11.5f);
    gains[3] = -11.9f;
    LiveEq::Gains errors;
    errors.fill (-3.0f);    // every band too quiet, for ever
    errors[3] = 3.0f;       // but band 3 too loud

    for (int i = 0; i < 100; ++i)
        LiveEq::applySteps (gains, errors);

    for (size_t i = 0; i < gains.size(); ++i)
        EXPECT_EQ (gains[i], i == 3 ? -12.0f : 12.0f) << i;

    // At the limit already, a further step changes nothing and says so.
    EXPECT_FALSE (LiveEq::applySteps (gains, errors));
}

//==================================================================================================
// Band errors are relative to the 1 kHz band and to the target's own difference there.
TEST (LiveEqBandErrors, ErrorsAreRelativeToTheOneKilohertzBand)
{
    const auto& centres = isoThirdOctaveCentres();
    ASSERT_EQ (centres[LiveEq::referenceBand], 1000.0f);

    const LiveEq::TargetFunction shelf = LiveEq::defaultShelfDb;

    // The target plus any constant offset: no band reaches the step threshold. (The 2 kHz band's
    // window holds the shelf's knee, and the top band's is cut at half the rate: both read a
    // little low.)
    const auto onTarget = spectrumOf ([] (float hz) { return LiveEq::defaultShelfDb (hz) - 37.0f; });
    const auto onTargetErrors = LiveEq::computeBandErrors (onTarget, binHz, shelf);
    for (size_t i = 0; i < onTargetErrors.size(); ++i)
        EXPECT_NEAR (onTargetErrors[i], 0.0f, i == 20 || i == 30 ? 0.1f : 0.02f) << i;
    auto untouched = LiveEq::Gains {};
    EXPECT_FALSE (LiveEq::applySteps (untouched, onTargetErrors));

    // A flat response against the shelf: too loud above 2 kHz by 3 dB per octave.
    const auto flat = spectrumOf ([] (float) { return -20.0f; });
    const auto errors = LiveEq::computeBandErrors (flat, binHz, shelf);
    EXPECT_NEAR (errors[20], 0.0f, 1e-4f);                          // 2 kHz
    EXPECT_NEAR (errors[23], 3.0f, 1e-4f);                          // 4 kHz
    EXPECT_NEAR (errors[26], 3.0f * std::log2 (8000.0f / 2000.0f), 1e-4f);

    // Raising the 1 kHz band alone makes every other band read too quiet by the same amount.
    auto bump = flat;
    for (size_t k = static_cast<size_t> (900.0 / binHz); k < static_cast<size_t> (1100.0 / binHz); ++k)
        bump[k] += 4.0f;
    const auto relative = LiveEq::computeBandErrors (bump, binHz, [] (float) { return 0.0f; });
    EXPECT_EQ (relative[LiveEq::referenceBand], 0.0f);
    EXPECT_NEAR (relative[5], -4.0f, 1e-4f);
    EXPECT_NEAR (relative[28], -4.0f, 1e-4f);

    // Nothing to measure: all zero.
    for (const auto& [spectrum, width] : { std::pair { std::vector<float> (3, -10.0f), binHz }, std::pair { flat, 0.0 } })
        for (auto e : LiveEq::computeBandErrors (spectrum, width, shelf))
            EXPECT_EQ (e, 0.0f);
}

TEST (LiveEqBandErrors, HeldTargetReplacesTheDefaultShelf)
{
    EXPECT_FLOAT_EQ (LiveEq::targetDb ({}, {}, 8000.0f), -6.0f);
    EXPECT_FLOAT_EQ (LiveEq::targetDb ({}, {}, 500.0f), 0.0f);
    EXPECT_FLOAT_EQ (LiveEq::targetDb ({ 20.0f, 20000.0f }, { 4.0f, 4.0f }, 8000.0f), 4.0f);
    EXPECT_FLOAT_EQ (LiveEq::targetDb ({ 20.0f, 20000.0f }, { 4.0f }, 8000.0f), -6.0f); // unequal: ignored
}

//==================================================================================================
// The display: power means over windows around 100 log-spaced points; "FFT 원본" smooths nothing.
TEST (LiveEqDisplay, RawSpectraAreOnlyResampled)
{
    auto tone = std::vector<float> (bins, -120.0f);
    const auto toneBin = static_cast<size_t> (std::lround (1000.0 / binHz));
    tone[toneBin] = 0.0f;

    auto raw = tone;
    LiveEq::smoothFractionalOctave (raw, 0.0);
    EXPECT_EQ (raw, tone);

    const auto display = LiveEq::resampleToDisplay (tone, fs);
    ASSERT_EQ (display.size(), 100u);
    const auto& grid = LiveEq::displayGrid();
    const auto peak = std::max_element (display.begin(), display.end()) - display.begin();
    EXPECT_NEAR (grid[static_cast<size_t> (peak)], 1000.0f, 40.0f);
    EXPECT_LT (display[static_cast<size_t> (peak)], -5.0f);   // a mean over the window, not the bin
    EXPECT_LT (display[10], -100.0f);

    for (auto v : LiveEq::resampleToDisplay ({}, fs))
        EXPECT_EQ (v, -200.0f);
}

TEST (LiveEqDisplay, ScoreAveragesFifteenPercentOfEachNewScore)
{
    EXPECT_FLOAT_EQ (LiveEq::smoothScore (0.0f, false, 80.0f), 80.0f);
    EXPECT_FLOAT_EQ (LiveEq::smoothScore (80.0f, true, 40.0f), 74.0f);
}

// The microphone's share of what was played: pink noise's slope cancels.
TEST (LiveEqDisplay, TransferShapeRemovesThePlayedSignal)
{
    const auto pink = spectrumOf ([] (float hz) { return hz > 0.0f ? -10.0f * std::log10 (hz) : 0.0f; });
    const auto mic = spectrumOf ([] (float hz) { return (hz > 0.0f ? -10.0f * std::log10 (hz) : 0.0f) - 30.0f; });
    for (auto v : transferShapeDb (mic, pink))
        EXPECT_FLOAT_EQ (v, -30.0f);


    const auto score = targetMatchScore (transferShapeDb (mic, pink), fs, [] (float) { return 0.0f; });
    EXPECT_GT (score, 99.0f);
}

//==================================================================================================
// Gain sets per channel.
TEST_F (LiveEqProcessingTest, ChannelsKeepTheirOwnGains)
{
    eq.rebuildChannelList (catalogue);
    ASSERT_EQ (eq.channelIds.size(), 3u);

    eq.selectChannelItem (2);                // Front L
    eq.moveBand (4, 5.0f);
    eq.selectChannelItem (3);                // Front R, never touched: flat
    EXPECT_EQ (eq.gains, LiveEq::Gains {});
    eq.moveBand (9, -3.0f);
    eq.selectChannelItem (2);
    EXPECT_EQ (eq.gains[4], 5.0f);
    EXPECT_EQ (eq.gains[9], 0.0f);
    EXPECT_TRUE (engineHolds (engine, 4, 5.0f));

    // An item past the list selects no channel.
    eq.selectChannelItem (9);
    EXPECT_TRUE (eq.currentChannel.isEmpty());
    EXPECT_EQ (eq.currentChannelItem(), 1);
}

TEST_F (LiveEqProcessingTest, ResetForgetsTheChannelAndCorrectionsLeaveOutFlatSets)
{
    eq.rebuildChannelList (catalogue);
    eq.selectChannelItem (2);
    eq.moveBand (4, 5.0f);
    eq.selectChannelItem (3);
    eq.moveBand (7, 0.04f);                  // below 0.05 dB: counts as absent
    eq.selectChannelItem (4);
    eq.moveBand (0, -0.06f);

    auto corrections = eq.getCorrections();
    EXPECT_EQ (corrections.count ("fl"), 1u);
    EXPECT_EQ (corrections.count ("fr"), 0u);
    EXPECT_EQ (corrections.count ("sub"), 1u);

    eq.selectChannelItem (2);
    eq.resetGains();
    EXPECT_EQ (eq.gains, LiveEq::Gains {});
    EXPECT_EQ (eq.getCorrections().count ("fl"), 0u);
}

TEST_F (LiveEqProcessingTest, CorrectionsLandOnTheNearestBandsAndAddUp)
{
    EXPECT_EQ (LiveEq::nearestBand (28.0f), 1);          // 25 Hz: 0.163 octave against 0.170
    EXPECT_EQ (LiveEq::nearestBand (1000.0f), 17);
    EXPECT_EQ (LiveEq::nearestBand (30000.0f), 30);

    struct Case { std::vector<std::pair<float, float>> pairs; int band; float gain; };
    for (const auto& c : { Case { { { 28.0f, 3.0f } }, 1, 3.0f },
                           Case { { { 1000.0f, 10.0f }, { 1010.0f, 10.0f } }, 17, 12.0f },
                           Case { { { 1000.0f, 10.0f }, { 1010.0f, 10.0f }, { 990.0f, -10.0f } }, 17, 2.0f } })
    {
        eq.applyCorrection (c.pairs);
        EXPECT_EQ (eq.gains[static_cast<size_t> (c.band)], c.gain);
        EXPECT_TRUE (engineHolds (engine, c.band, c.gain));
        EXPECT_EQ (eq.getCorrections().at ({})[static_cast<size_t> (c.band)], c.gain);
    }

    EXPECT_TRUE (eq.isEqEnabled());
    EXPECT_TRUE (engine.isEQEnabled());
}

TEST_F (LiveEqProcessingTest, RecommendationFillsEveryNamedSetAndSwitchesTheEqOn)
{
    eq.rebuildChannelList (catalogue);
    const auto three = filled (3.0f);

    eq.applyRecommendation ({ "fr", "sub" }, three);
    EXPECT_EQ (eq.currentChannel, "fr");
    EXPECT_EQ (eq.currentChannelItem(), 3);
    EXPECT_TRUE (eq.isEqEnabled());

    // Unknown ids: their sets are filled, no channel is selected and the gains are the empty key's.
    eq.applyRecommendation ({ "rear_l", "rear_r" }, filled (-2.0f));
    EXPECT_TRUE (eq.currentChannel.isEmpty());
    EXPECT_EQ (eq.currentChannelItem(), 1);
    const auto corrections = eq.getCorrections();
    EXPECT_EQ (corrections.at ("rear_l"), filled (-2.0f));
    EXPECT_EQ (corrections.at ("rear_r"), filled (-2.0f));
    EXPECT_EQ (corrections.at ({}), filled (-2.0f));
    EXPECT_EQ (corrections.at ("fr"), three);
}

TEST_F (LiveEqProcessingTest, RestoringWithoutTheEmptyKeyFlattens)
{
    moveEveryBand (eq, 4.0f);
    eq.restoreCorrections ({ { "fl", filled (1.0f) } }, true);
    EXPECT_EQ (eq.gains, LiveEq::Gains {});
    EXPECT_TRUE (eq.isEqEnabled());
    EXPECT_FALSE (eq.autoEq);

    eq.restoreCorrections ({ { {}, filled (-1.0f) } }, false);
    EXPECT_EQ (eq.gains, filled (-1.0f));
    EXPECT_FALSE (engine.isEQEnabled());
}

TEST_F (LiveEqProcessingTest, DisablingTheSelectedChannelKeepsTheGainsOnScreen)
{
    eq.setEnabledChannels ({ "fl", "sub" }, catalogue);
    ASSERT_EQ (eq.channelIds, (std::vector<juce::String> { "fl", "sub" }));
    eq.selectChannelItem (3);
    eq.moveBand (2, 6.0f);

    // The engine keeps playing them; the model keeps them as the sub's, not as the gains of no channel.
    eq.setEnabledChannels ({ "fl" }, catalogue);
    EXPECT_TRUE (eq.currentChannel.isEmpty());
    EXPECT_EQ (eq.gains[2], 6.0f);
    EXPECT_TRUE (engineHolds (engine, 2, 6.0f));
    EXPECT_EQ (model.getLiveEq().gains.at ("sub")[2], 6.0f);
    EXPECT_EQ (model.getLiveEq().gains.count ({}), 0u);

    // No channel enabled lists them all.
    eq.setEnabledChannels ({}, catalogue);
    EXPECT_EQ (eq.channelIds.size(), 3u);
}

//==================================================================================================
// The session model holds the gain sets and the switch: what the screen shows is what it holds.
TEST_F (LiveEqProcessingTest, GainSetsAndTheSwitchAreTheModels)
{
    eq.rebuildChannelList (catalogue);
    eq.selectChannelItem (2);                // Front L
    eq.moveBand (4, 5.0f);
    eq.selectChannelItem (4);                // Sub
    eq.applyCorrection ({ { 63.0f, -3.0f } });

    const auto& held = model.getLiveEq();
    EXPECT_TRUE (held.on);
    EXPECT_EQ (held.gains.at ("fl")[4], 5.0f);
    EXPECT_EQ (held.gains.at ("sub"), eq.gains) << "the set on screen";
    EXPECT_EQ (held.gains, eq.gainSets());

    eq.setEqOn (false);
    EXPECT_FALSE (model.getLiveEq().on);
    eq.resetGains();
    EXPECT_EQ (model.getLiveEq().gains.count ("sub"), 0u);

    // Sets restored elsewhere (a session file read into the model) are shown for the channel on
    // screen and reach the engine with the switch.
    LiveEq::Gains restored {};
    restored[9] = -6.0f;
    model.setLiveEq ({ { { "sub", restored }, { "fl", filled (1.0f) } }, true });
    EXPECT_EQ (eq.currentChannel, "sub");
    EXPECT_EQ (eq.gains, restored);
    EXPECT_TRUE (engineHolds (engine, 9, -6.0f));
    EXPECT_TRUE (engine.isEQEnabled());
    eq.selectChannelItem (2);
    EXPECT_EQ (eq.gains, filled (1.0f));

    // A screen made on a model that holds sets starts on the empty id's set with its switch.
    model.setLiveEq ({ { { {}, filled (-2.0f) } }, false });
    LiveEqProcessing later { engine, model, correction };
    EXPECT_EQ (later.gains, filled (-2.0f));
    EXPECT_FALSE (later.isEqEnabled());
    EXPECT_FALSE (engine.isEQEnabled());
}

// Every change of the gains is in the model the moment it is made, so that whoever reads the model
// (the session file, the reports, AUTO) needs nothing from the screen. Each row acts, then reads the
// model alone: the set it holds for the channel on screen is the gains on screen, or it holds none
// and the gains are flat.
TEST_F (LiveEqProcessingTest, EveryChangeIsInTheModelTheMomentItIsMade)
{
    eq.rebuildChannelList (catalogue);
    int writes = 0;
    const auto counting = model.subscribe ({ SessionModel::Part::liveEq }, [&writes] (SessionModel::Part) { ++writes; });

    struct Case
    {
        const char* what;
        std::function<void()> act;
        const char* channel;   // on screen afterwards
        bool held;             // the model holds a set for it
        bool written;          // the act wrote the model
        bool on;
    };

    const Case cases[] = {
        { "a band moved by hand, no channel chosen", [this] { eq.moveBand (3, 2.5f); }, "", true, true, false },
        { "a band moved past the limit", [this] { eq.moveBand (3, 20.0f); }, "", true, true, false },
        { "the same value again", [this] { eq.moveBand (3, 12.0f); }, "", true, false, false },
        { "a band that does not exist", [this] { eq.moveBand (LiveEq::numBands, 5.0f); }, "", true, false, false },
        { "Front R chosen", [this] { eq.selectChannelItem (3); }, "fr", false, false, false },
        { "a band of Front R moved", [this] { eq.moveBand (9, -4.0f); }, "fr", true, true, false },
        { "a correction applied", [this] { eq.applyCorrection ({ { 1000.0f, -2.0f } }); }, "fr", true, true, true },
        { "a recommendation for the sub", [this] { eq.applyRecommendation ({ "sub" }, filled (1.5f)); }, "sub", true, true, true },
        { "back on Front R", [this] { eq.selectChannelItem (3); }, "fr", true, false, true },
        { "Front R reset", [this] { eq.resetGains(); }, "fr", false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int before = writes;
        c.act();

        EXPECT_EQ (eq.currentChannel, c.channel);
        EXPECT_EQ (writes > before, c.written);
        EXPECT_EQ (model.getLiveEq().on, c.on);
        const auto& sets = model.getLiveEq().gains;
        const auto found = sets.find (c.channel);
        ASSERT_EQ (found != sets.end(), c.held);
        EXPECT_EQ (c.held ? found->second : LiveEq::Gains {}, eq.gains);
        for (int band : { 3, 9, 17 })
            EXPECT_TRUE (engineHolds (engine, band, eq.gains[static_cast<size_t> (band)]));
    }

    // The sets left behind are as they were left.
    const auto& sets = model.getLiveEq().gains;
    EXPECT_EQ (sets.at ({})[3], LiveEq::gainLimitDb);
    EXPECT_EQ (sets.at ("sub"), filled (1.5f));
    EXPECT_EQ (eq.getCorrections().size(), 2u);
}

// The enabled set and the applied target are read from the model; a change there reaches the screen.
TEST_F (LiveEqProcessingTest, EnabledChannelsAndTargetComeFromTheModel)
{
    eq.rebuildChannelList (catalogue);
    eq.selectChannelItem (3);                // Front R

    model.setEnabledChannels ({ "fl", "sub" });
    EXPECT_EQ (eq.channelIds, (std::vector<juce::String> { "fl", "sub" }));
    EXPECT_TRUE (eq.currentChannel.isEmpty()) << "Front R is no longer listed";

    eq.setEnabledChannels ({ "fr" }, catalogue);
    EXPECT_EQ (model.getEnabledChannels(), (std::set<juce::String> { "fr" }));
    EXPECT_EQ (eq.channelIds, (std::vector<juce::String> { "fr" }));

    EXPECT_FLOAT_EQ (eq.targetAt (8000.0f), -6.0f) << "the default shelf without a target";
    model.setAppliedTarget ({ { 20.0f, 20000.0f }, { 4.0f, 4.0f } });
    EXPECT_FLOAT_EQ (eq.targetAt (8000.0f), 4.0f);

    eq.setTargetCurve ({ 20.0f, 20000.0f }, { -2.0f, -2.0f });
    EXPECT_EQ (model.getAppliedTarget().db, (std::vector<float> { -2.0f, -2.0f }));
    EXPECT_FLOAT_EQ (eq.targetAt (8000.0f), -2.0f);
}

TEST_F (LiveEqProcessingTest, ChoosersClampTheirItems)
{
    for (auto [item, ms] : { std::pair { 1, 0 }, std::pair { 6, 100 }, std::pair { 9, 300 }, std::pair { 0, 0 }, std::pair { 12, 300 } })
    {
        eq.referenceHistory.push_back ({ 0, {} });
        eq.setGraphDelayItem (item);
        EXPECT_EQ (eq.graphDelayMs, ms);
        EXPECT_TRUE (eq.referenceHistory.empty());
    }

    for (auto [item, width] : { std::pair { 1, 1.0f / 3.0f }, std::pair { 2, 1.0f / 6.0f }, std::pair { 5, 0.0f }, std::pair { 7, 0.0f } })
    {
        eq.setSmoothingItem (item);
        EXPECT_EQ (eq.smoothingOctaves, width);
    }
}

// The transfer view takes the analyser only while output runs.
TEST_F (LiveEqProcessingTest, TransferViewHoldsTheAnalyserOnlyWhileOutputRuns)
{
    eq.setTransferView (true);
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
    eq.setTransferView (false);
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
    EXPECT_FALSE (eq.stopOutput());
}

} // namespace live_eq_processing_test
