// The session as one record: the snapshot taken from the session model, the restore of a record
// read from a file, the reports' pictures and the guided mode's context.

#include "shell/MainComponent.h"
#include "tests/shell/MainAutoContext.h"
#include "tests/shell/ShellTestSupport.h"
#include "guide/AutoMode.h"

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "session/document/SessionDocument.h"
#include "session/file/SessionFile.h"
#include "timealign/SweepPanel.h"
#include "tuning/EQRecommendPanel.h"
#include "tuning/LiveEQPanel.h"
#include "tests/session/SessionCompare.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace session_snapshot_test
{

namespace
{
    using testsupport::u8;

    // A take with curves of awkward floats, so that a copy that loses a bit shows.
    Session::Measurement take (const juce::String& id, const juce::String& name, int seed, float delayMs)
    {
        juce::Random random (seed);
        auto curve = [&random] (size_t n, float scale)
        {
            std::vector<float> v (n);
            for (auto& x : v)
                x = (random.nextFloat() - 0.5f) * scale;
            return v;
        };

        Session::Measurement m;
        m.id = id;
        m.name = name;
        m.colour = 0xff000000u | static_cast<juce::uint32> (random.nextInt (0xffffff));
        m.ir = curve (600, 2.0f);
        m.magDb = curve (1025, 60.0f);
        m.phaseDeg = curve (1025, 359.0f);
        m.sampleRate = 48000.0;
        m.delayMs = delayMs;
        m.snrDb = 41.3f + static_cast<float> (seed);
        m.polarityPositive = (seed % 2) == 0;
        m.polarityCertain = (seed % 3) != 0;
        m.clipped = false;
        m.levelDb = 35.7f - 0.1f * static_cast<float> (seed);
        m.latencyMs = 3.1f + 0.01f * static_cast<float> (seed);
        return m;
    }

    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
    }

    bool sameBits (const std::optional<float>& a, const std::optional<float>& b)
    {
        return a.has_value() == b.has_value() && (! a.has_value() || std::memcmp (&*a, &*b, sizeof (float)) == 0);
    }

    // Every field the session file keeps.
    void expectSameTakes (const Session::Takes& got, const Session::Takes& sent)
    {
        ASSERT_EQ (got.size(), sent.size());

        for (size_t i = 0; i < got.size(); ++i)
        {
            const auto& g = got[i];
            const auto& s = sent[i];
            SCOPED_TRACE (s.id);
            EXPECT_EQ (g.id, s.id);
            EXPECT_EQ (g.name, s.name);
            EXPECT_EQ (g.colour, s.colour);
            EXPECT_TRUE (sameBits (g.ir, s.ir));
            EXPECT_TRUE (sameBits (g.magDb, s.magDb));
            EXPECT_TRUE (sameBits (g.phaseDeg, s.phaseDeg));
            EXPECT_EQ (g.sampleRate, s.sampleRate);
            EXPECT_EQ (g.delayMs, s.delayMs);
            EXPECT_EQ (g.snrDb, s.snrDb);
            EXPECT_EQ (g.polarityPositive, s.polarityPositive);
            EXPECT_EQ (g.polarityCertain, s.polarityCertain);
            EXPECT_EQ (g.clipped, s.clipped);
            EXPECT_TRUE (sameBits (g.levelDb, s.levelDb));
            EXPECT_TRUE (sameBits (g.latencyMs, s.latencyMs));
        }
    }

    Session::EqGains gainsWith (std::initializer_list<std::pair<size_t, float>> bands)
    {
        Session::EqGains gains {};
        for (const auto& [band, db] : bands)
            gains[band] = db;
        return gains;
    }

    std::vector<float> bandsFrom (std::initializer_list<std::pair<size_t, float>> bands)
    {
        const auto g = gainsWith (bands);
        return { g.begin(), g.end() };
    }

    DistortionResult distortionResult()
    {
        DistortionResult r;
        r.valid = true;
        r.freqs = { 100.0f, 200.0f, 400.0f, 800.0f, 1600.0f };
        r.thdPct = { 1.2f, 0.8f, 0.5f, 0.4f, 0.3f };
        r.h2Pct = { 1.0f, 0.7f, 0.4f, 0.3f, 0.2f };
        r.h3Pct = r.h4Pct = r.h5Pct = r.h2Pct;
        r.rubBuzzPct = { 0.05f, 0.04f, 0.03f, 0.02f, 0.01f };
        r.noiseThdPct = r.noiseRubPct = { 0.01f, 0.01f, 0.01f, 0.01f, 0.01f };
        r.worstThdPct = 1.2f;
        r.worstThdHz = 100.0f;
        r.worstRubPct = 0.05f;
        r.worstRubHz = 100.0f;
        r.noiseFloorPct = 0.02f;
        r.firstHz = 100.0f;
        r.lastHz = 1600.0f;
        r.displayFromHz = 100.0f;
        return r;
    }

    AcousticsResult acousticsResult()
    {
        AcousticsResult a;
        a.valid = true;
        a.edtMs = 80.5f;
        a.t20Ms = 95.25f;
        a.t30Ms = 101.0f;
        a.c50Db = 9.5f;
        a.c80Db = 14.0f;
        a.d50Pct = 88.0f;
        a.tsMs = 12.5f;
        a.sti = 0.81f;
        a.bandCentres = { 125.0f, 250.0f, 500.0f };
        a.bandT20Ms = { 120.0f, 100.0f, 90.0f };
        return a;
    }

    std::vector<int> statesOf (const Session::AutoProgress& p) { return p.states; }

    // The process-wide reference levels, put back when the test ends.
    struct KeptLevels
    {
        ReferenceLevels& levels = ReferenceLevels::instance();
        const float outputRef = levels.outputRefDBFS.load(), targetSpl = levels.targetSPL.load(),
                    inputTarget = levels.inputTargetDBFS.load(), offset = levels.micCalOffset.load();
        const bool calibrated = levels.micCalibrated.load();

        ~KeptLevels()
        {
            levels.outputRefDBFS = outputRef;
            levels.targetSPL = targetSpl;
            levels.inputTargetDBFS = inputTarget;
            levels.micCalOffset = offset;
            levels.micCalibrated = calibrated;
        }
    };
}

//==================================================================================================
// The snapshot, from a model of its own

class SessionSnapshotOfModel : public ::testing::Test
{
protected:
    testsupport::TempFolder temp;
    ReferenceLevels levels { temp.file ("levels.settings") };
    MicCalibration calibration { levels };
    SessionModel model;

    Session::Data snapshot() const { return Session::snapshot (model, levels, calibration); }
};

TEST_F (SessionSnapshotOfModel, NothingMeasuredGivesTheDefaultRecordWithTheReferenceLevels)
{
    levels.outputRefDBFS = -18.5f;
    levels.targetSPL = 82.0f;
    levels.inputTargetDBFS = -21.0f;
    levels.micCalOffset = 121.25f;
    levels.micCalibrated = true;
    levels.micRefSPL = 114.0f;   // the calibrator's level is no part of a session

    const auto d = snapshot();

    EXPECT_EQ (d.outputRefDBFS, -18.5f);
    EXPECT_EQ (d.targetSPL, 82.0f);
    EXPECT_EQ (d.inputTargetDBFS, -21.0f);
    EXPECT_EQ (d.micCalOffset, 121.25f);
    EXPECT_TRUE (d.micCalibrated);
    EXPECT_TRUE (d.micCalFile.isEmpty());

    EXPECT_TRUE (d.channels.empty());
    EXPECT_TRUE (d.baseline.empty());
    EXPECT_TRUE (d.corrections.liveEq.empty());
    EXPECT_FALSE (d.corrections.liveEqOn);
    EXPECT_TRUE (d.corrections.recommend.empty());
    EXPECT_EQ (d.autoProgress.step, -1);
    EXPECT_TRUE (d.autoProgress.states.empty());
    EXPECT_FALSE (d.distortion.result.valid);
    EXPECT_FALSE (d.acoustics.valid);

    // The job fields, the version and the file's own fields are the session screen's and the reader's.
    EXPECT_TRUE (d.title.isEmpty() && d.vehicle.isEmpty() && d.engineer.isEmpty() && d.notes.isEmpty());
    EXPECT_TRUE (d.createdAt.isEmpty() && d.app.isEmpty());
    EXPECT_EQ (d.loadedFormat, 0);
}

TEST_F (SessionSnapshotOfModel, CarriesTheCalibrationFileNameAndTheTakesWithBothCurves)
{
    const auto file = temp.file ("mic.cal.txt");
    ASSERT_TRUE (file.replaceWithText ("20 -1.2\n100 0.5\n1000 -2.5\n10000 3\n"));
    juce::String error;
    ASSERT_TRUE (calibration.loadFromFile (file, error)) << error;

    auto noPhase = take ("sub_l", "Sub Left", 3, 4.0f);
    noPhase.phaseDeg.clear();
    const auto b = take ("fr_tw", "FR Tweeter", 2, 1.0f);
    const auto a = take ("fl_tw", "FL Tweeter", 1, 2.0f);
    model.setResults ({ b, noPhase, a });
    model.setBaseline ({ noPhase, a });

    const auto d = snapshot();
    EXPECT_EQ (d.micCalFile, "mic.cal.txt");

    // In id order; a take without both curves is no result outside the sweep screen. The baseline
    // is the model's as it is.
    expectSameTakes (d.channels, { a, b });
    expectSameTakes (d.baseline, { a, noPhase });
}

TEST_F (SessionSnapshotOfModel, LiveEqSetsAreKeptOnceOneBandReachesTheThreshold)
{
    struct Case
    {
        const char* channel;
        Session::EqGains gains;
        bool kept;
    };

    const Case cases[] = {
        { "", gainsWith ({ { 3, 1.0f } }), true },                  // no channel chosen: sorts first
        { "flat", gainsWith ({}), false },
        { "just_below", gainsWith ({ { 0, 0.04f }, { 30, -0.0499f } }), false },
        { "minus_edge", gainsWith ({ { 30, -0.05f } }), true },     // exactly -0.05 dB keeps the set
        { "plus_edge", gainsWith ({ { 12, 0.05f } }), true },
    };

    Session::LiveEq liveEq;
    liveEq.on = true;
    for (const auto& c : cases)
        liveEq.gains[c.channel] = c.gains;
    model.setLiveEq (liveEq);

    const auto d = snapshot();
    EXPECT_TRUE (d.corrections.liveEqOn);

    std::vector<Session::LiveEqEntry> expected;
    for (const auto& c : cases)
        if (c.kept)
            expected.push_back ({ c.channel, std::vector<float> (c.gains.begin(), c.gains.end()) });

    ASSERT_EQ (d.corrections.liveEq.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (d.corrections.liveEq[i].channel, expected[i].channel);
        EXPECT_EQ (d.corrections.liveEq[i].gains, expected[i].gains);
    }
}

TEST_F (SessionSnapshotOfModel, RecommendationRoundsInKeyOrder)
{
    model.setRecommendRounds ({ { "fl_tw+fr_tw", gainsWith ({ { 4, -3.0f } }), 2 },
                                { "*", gainsWith ({ { 10, 1.5f } }), 1 } });

    const auto d = snapshot();
    ASSERT_EQ (d.corrections.recommend.size(), 2u);
    EXPECT_EQ (d.corrections.recommend[0].key, "*");
    EXPECT_EQ (d.corrections.recommend[0].gains, bandsFrom ({ { 10, 1.5f } }));
    EXPECT_EQ (d.corrections.recommend[0].round, 1);
    EXPECT_EQ (d.corrections.recommend[1].key, "fl_tw+fr_tw");
    EXPECT_EQ (d.corrections.recommend[1].round, 2);
}

TEST_F (SessionSnapshotOfModel, GuidedProgressOnlyOnceTheModeWasUsed)
{
    const auto& steps = AutoFlow::steps();
    ASSERT_EQ (steps.size(), 19u);
    const std::vector<int> unknown (19, 3);
    auto oneWarning = unknown;
    oneWarning[4] = 1;

    struct Case
    {
        const char* what;
        bool active;
        int step;
        std::vector<int> states;
        int expectedStep;
        size_t expectedStates;
    };

    const Case cases[] = {
        { "never used", false, 0, unknown, -1, 0 },
        { "left with nothing recorded", false, 6, unknown, -1, 0 },
        { "running, nothing recorded", true, 2, unknown, 2, 19 },
        { "left with a warning", false, 7, oneWarning, 7, 19 },
        { "fewer states than steps", true, 1, { 0, 1, 2 }, 1, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model.setAutoProgress ({ c.active, c.step, c.states });
        const auto saved = snapshot().autoProgress;

        EXPECT_EQ (saved.step, c.expectedStep);
        ASSERT_EQ (saved.states.size(), c.expectedStates);

        for (size_t i = 0; i < saved.states.size(); ++i)
        {
            EXPECT_EQ (saved.states[i].key, juce::String (steps[i].key));
            EXPECT_EQ (saved.states[i].state, c.states[i]);
        }
    }
}

TEST_F (SessionSnapshotOfModel, DistortionAndAcousticsCarryTheirWholeResults)
{
    model.setDistortion ({ distortionResult(), u8 ("출력: 2") });
    model.setAcoustics (acousticsResult());

    const auto d = snapshot();
    const auto& r = d.distortion.result;
    const auto source = distortionResult();

    EXPECT_TRUE (r.valid);
    EXPECT_EQ (d.distortion.channelName, u8 ("출력: 2"));
    EXPECT_EQ (r.freqs, source.freqs);
    EXPECT_EQ (r.thdPct, source.thdPct);
    EXPECT_EQ (r.h2Pct, source.h2Pct);
    EXPECT_EQ (r.h5Pct, source.h5Pct);
    EXPECT_EQ (r.rubBuzzPct, source.rubBuzzPct);
    EXPECT_EQ (r.noiseThdPct, source.noiseThdPct);
    EXPECT_EQ (r.noiseRubPct, source.noiseRubPct);
    EXPECT_EQ (r.worstThdPct, source.worstThdPct);
    EXPECT_EQ (r.worstThdHz, source.worstThdHz);
    EXPECT_EQ (r.worstRubPct, source.worstRubPct);
    EXPECT_EQ (r.worstRubHz, source.worstRubHz);
    EXPECT_EQ (r.noiseFloorPct, source.noiseFloorPct);
    EXPECT_EQ (r.firstHz, source.firstHz);
    EXPECT_EQ (r.lastHz, source.lastHz);
    EXPECT_EQ (r.displayFromHz, source.displayFromHz);

    const auto a = acousticsResult();
    EXPECT_TRUE (d.acoustics.valid);
    EXPECT_EQ (d.acoustics.edtMs, a.edtMs);
    EXPECT_EQ (d.acoustics.t20Ms, a.t20Ms);
    EXPECT_EQ (d.acoustics.t30Ms, a.t30Ms);
    EXPECT_EQ (d.acoustics.c50Db, a.c50Db);
    EXPECT_EQ (d.acoustics.c80Db, a.c80Db);
    EXPECT_EQ (d.acoustics.d50Pct, a.d50Pct);
    EXPECT_EQ (d.acoustics.tsMs, a.tsMs);
    EXPECT_EQ (d.acoustics.sti, a.sti);
    EXPECT_EQ (d.acoustics.bandCentres, a.bandCentres);
    EXPECT_EQ (d.acoustics.bandT20Ms, a.bandT20Ms);

    // Results that are not valid leave their blocks out.
    auto tooFew = distortionResult();
    tooFew.valid = false;
    tooFew.tooFewPoints = true;
    model.setDistortion ({ tooFew, u8 ("출력: 전체") });
    model.setAcoustics ({});
    const auto none = snapshot();
    EXPECT_FALSE (none.distortion.result.valid);
    EXPECT_TRUE (none.distortion.result.freqs.empty());
    EXPECT_TRUE (none.distortion.channelName.isEmpty());
    EXPECT_FALSE (none.acoustics.valid);
}

// The session as one document with no window: a model holding every block is snapshotted, saved,
// loaded and restored into a fresh model, whose snapshot is the same record and whose file is the
// same text but for the time of saving. The restore replaces what the fresh model held, and the
// channels measured on are the ones switched on.
TEST_F (SessionSnapshotOfModel, ALoadedSessionIsTheSavedOneInEveryBlock)
{
    const auto fl = take ("fl_mw", "FL Midwoofer", 1, 2.5f);
    auto mine = take ("my_tw", u8 ("내 트위터"), 3, 0.75f);
    mine.latencyMs.reset();   // a take of an older file
    auto before = take ("fl_mw", "FL Midwoofer", 4, 3.5f);
    before.clipped = true;

    model.setResults ({ fl, mine });
    model.setBaseline ({ before });
    model.setEnabledChannels ({ "fl_mw", "my_tw", "sub_l" });
    model.setLiveEq ({ { { "fl_mw", gainsWith ({ { 5, -3.7f }, { 17, -2.4f } }) } }, true });
    model.setRecommendRounds ({ { "*", gainsWith ({ { 20, 0.5f } }), 1 }, { "fl_mw", gainsWith ({ { 3, -1.25f } }), 4 } });
    model.setDistortion ({ distortionResult(), u8 ("출력: 1") });
    model.setAcoustics (acousticsResult());
    std::vector<int> states (19, 3);
    states[4] = 1;
    model.setAutoProgress ({ false, 7, states });

    const auto first = snapshot();
    juce::String error;
    ASSERT_TRUE (Session::save (first, temp.file ("first.zel"), error)) << error;
    Session::Data loaded;
    ASSERT_TRUE (Session::load (loaded, temp.file ("first.zel"), error)) << error;

    SessionModel fresh;
    fresh.setEnabledChannels ({ "fr_tw" });
    fresh.setResults ({ take ("fr_tw", "FR Tweeter", 9, 1.0f) });
    auto other = distortionResult();
    other.worstThdPct = 9.0f;
    fresh.setDistortion ({ other, "FR" });
    Session::restore (fresh, loaded);
    const auto second = Session::snapshot (fresh, levels, calibration);

    EXPECT_EQ (sessiontest::differences (second, first), "");
    EXPECT_TRUE (second.distortion.result.valid && second.acoustics.valid);
    EXPECT_EQ (second.autoProgress.step, 7);
    EXPECT_EQ (fresh.getEnabledChannels(), (std::set<juce::String> { "fl_mw", "my_tw" }));

    ASSERT_TRUE (Session::save (second, temp.file ("second.zel"), error)) << error;
    const auto withoutTime = [] (const juce::File& file)
    {
        return std::regex_replace (file.loadFileAsString().toStdString(), std::regex ("\"createdAt\": *\"[^\"]*\""), "");
    };
    EXPECT_EQ (withoutTime (temp.file ("second.zel")), withoutTime (temp.file ("first.zel")));

    // A record with no distortion or acoustics block leaves the model none: a loaded session
    // replaces what was measured. One with no channel leaves the channels switched on as they were.
    Session::restore (fresh, Session::Data {});
    EXPECT_FALSE (fresh.getDistortion().result.valid);
    EXPECT_FALSE (fresh.getAcoustics().valid);
    EXPECT_TRUE (fresh.getResults().empty());
    EXPECT_EQ (fresh.getEnabledChannels(), (std::set<juce::String> { "fl_mw", "my_tw" }));
}

// The record holds the model's own takes and the restore hands the record's takes to the model:
// pointers change hands, never curves, so neither costs the message thread a copy of a session.
// A take stays as it was for whoever holds it while the model or a list moves on.
TEST_F (SessionSnapshotOfModel, SnapshotAndRestoreShareTheTakesAndNeverChangeOne)
{
    auto noCurves = take ("sub_l", "Sub L", 5, 4.0f);
    noCurves.magDb.clear();
    model.setResults ({ take ("fl_mw", "FL Midwoofer", 1, 2.5f), noCurves, take ("my_tw", u8 ("내 트위터"), 3, 0.75f) });
    model.setBaseline ({ take ("fl_mw", "FL Midwoofer", 4, 3.5f) });

    const auto first = snapshot();
    const auto held = model.shareResults();   // fl_mw, my_tw, sub_l (id order)
    ASSERT_EQ (first.channels.size(), 2u);
    EXPECT_EQ (first.channels.shared()[0].get(), held[0].get());
    EXPECT_EQ (first.channels.shared()[1].get(), held[1].get());
    EXPECT_EQ (first.baseline.shared()[0].get(), model.shareBaseline()[0].get());

    // A copy of the record is a copy of pointers; an edit of the copy leaves the record's take.
    auto copy = first;
    EXPECT_EQ (copy.channels.shared()[1].get(), held[1].get());
    copy.channels.edit (1).delayMs = 9.0f;
    EXPECT_EQ (first.channels[1].delayMs, 0.75f);
    EXPECT_EQ (model.findResult ("my_tw")->delayMs, 0.75f);

    juce::String error;
    ASSERT_TRUE (Session::save (first, temp.file ("shared.zel"), error)) << error;
    Session::Data loaded;
    ASSERT_TRUE (Session::load (loaded, temp.file ("shared.zel"), error)) << error;

    SessionModel fresh;
    Session::restore (fresh, loaded);
    ASSERT_EQ (fresh.shareResults().size(), 2u);
    EXPECT_EQ (fresh.shareResults()[0].get(), loaded.channels.shared()[0].get());
    EXPECT_EQ (fresh.shareResults()[1].get(), loaded.channels.shared()[1].get());
    EXPECT_EQ (fresh.shareBaseline()[0].get(), loaded.baseline.shared()[0].get());

    // Measuring again replaces the model's take; the loaded record keeps what it read.
    auto again = loaded.channels[0];
    again.delayMs = 1.0f;
    fresh.setResult (again);
    EXPECT_EQ (loaded.channels[0].delayMs, 2.5f);
    EXPECT_EQ (fresh.findResult ("fl_mw")->delayMs, 1.0f);

    // A record without a baseline gets the unclipped results, the same takes again.
    loaded.baseline.clear();
    Session::restore (fresh, loaded);
    ASSERT_EQ (fresh.shareBaseline().size(), 2u);
    EXPECT_EQ (fresh.shareBaseline()[1].get(), loaded.channels.shared()[1].get());
}

//==================================================================================================
// Through a main component

class SessionSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::useTemporarySettingsFolder(); }

    testsupport::TempFolder temp;
    KeptLevels keptLevels;
};

// A main component with measured channels (one of them a channel this installation's catalogue
// lacks), live-EQ gains, recommendation rounds, distortion and room-acoustics results and guided
// progress; saved, loaded and restored into a fresh one, whose snapshot is the same record.
TEST_F (SessionSnapshotTest, RoundTripThroughTheSessionFile)
{
    const auto fl = take ("fl_mw", "FL Midwoofer", 1, 2.5f);
    const auto fr = take ("fr_mw", "FR Midwoofer", 2, 1.5f);
    auto mine = take ("my_tw", u8 ("내 트위터"), 3, 0.75f);
    mine.colour = 0xff22cc88;
    auto flBefore = take ("fl_mw", "FL Midwoofer", 4, 3.5f);
    flBefore.levelDb.reset();   // a take from an older file: no level
    const auto frBefore = take ("fr_mw", "FR Midwoofer", 5, 2.0f);

    Session::Data first;
    juce::File file = temp.file ("round trip.zel");

    {
        MainComponent mc;
        auto& model = mc.getSessionModel();
        mc.sweep().setResults ({ fl, fr, mine });
        mc.sweep().setBaseline ({ flBefore, frBefore });

        mc.liveEq().restoreCorrections ({ { "fl_mw", gainsWith ({ { 5, -3.7f }, { 17, -2.4f } }) },
                                          { "fr_mw", gainsWith ({ { 5, -4.1f }, { 10, 1.2f } }) } }, true);
        model.setRecommendRounds ({ { "fl_mw+fr_mw", gainsWith ({ { 8, -2.25f } }), 3 },
                                    { "*", gainsWith ({ { 20, 0.5f } }), 1 } });
        model.setDistortion ({ distortionResult(), u8 ("출력: 1") });
        model.setAcoustics (acousticsResult());

        std::vector<int> states (19, 3);
        states[0] = 0;
        states[1] = 0;
        states[4] = 1;
        states[7] = 2;
        model.setAutoProgress ({ true, 7, states });

        first = mc.sessionSnapshot();
    }

    ASSERT_EQ (first.channels.size(), 3u);
    EXPECT_EQ (first.channels[2].name, u8 ("내 트위터"));
    EXPECT_EQ (first.channels[2].colour, 0xff22cc88u);

    juce::String error;
    ASSERT_TRUE (Session::save (first, file, error)) << error;
    Session::Data loaded;
    ASSERT_TRUE (Session::load (loaded, file, error)) << error;

    MainComponent fresh;
    fresh.restoreSession (loaded);
    const auto second = fresh.sessionSnapshot();

    // The same document, every block: the distortion and room-acoustics results come back whole.
    EXPECT_EQ (sessiontest::differences (second, first), "");
    EXPECT_TRUE (second.distortion.result.valid);
    EXPECT_TRUE (second.acoustics.valid);
    EXPECT_EQ (second.autoProgress.states.size(), 19u);

    // The restore neither starts nor leaves the guided mode, and the channels measured on are the
    // ones switched on, so every screen shows them.
    EXPECT_FALSE (fresh.getSessionModel().getAutoProgress().active);
    EXPECT_EQ (fresh.getSessionModel().getEnabledChannels(), (std::set<juce::String> { "fl_mw", "fr_mw", "my_tw" }));

    // The sweep screen shows the restored channel under its recorded name.
    EXPECT_EQ (fresh.sweep().displayNameOf ("my_tw"), u8 ("내 트위터"));

    // Its views of the restored takes are made on its worker and arrive: the records it shows are
    // the model's takes themselves.
    auto& sweepScreen = fresh.sweep();
    ASSERT_TRUE (testsupport::pumpUntil ([&sweepScreen] { return ! sweepScreen.isRemakingViews(); }));
    ASSERT_EQ (sweepScreen.numResults(), 3u);
    for (const auto& shown : sweepScreen.shownResults())
        EXPECT_EQ (&shown.record, fresh.getSessionModel().findResult (shown.id)) << shown.id;
    EXPECT_EQ (sweepScreen.findResult ("my_tw")->name, u8 ("내 트위터"));
}

// A band dragged on the live EQ's editor is the model's at once, with no channel switch since: the
// snapshot reads the model alone.
TEST_F (SessionSnapshotTest, AGainMovedOnTheLiveEqIsInTheModelAtOnce)
{
    MainComponent mc;
    auto& screen = mc.liveEq();
    const auto& model = mc.getSessionModel();
    ASSERT_TRUE (screen.currentChannel.isEmpty());

    screen.getEditor().onGainChanged (6, 2.5f);    // what a drag on the editor reports
    ASSERT_EQ (model.getLiveEq().gains.count ({}), 1u);
    EXPECT_EQ (model.getLiveEq().gains.at ({}), screen.gains);
    EXPECT_EQ (screen.gains[6], 2.5f);

    const auto d = mc.sessionSnapshot();

    ASSERT_EQ (d.corrections.liveEq.size(), 1u);
    EXPECT_EQ (d.corrections.liveEq[0].channel, "");
    EXPECT_EQ (d.corrections.liveEq[0].gains, bandsFrom ({ { 6, 2.5f } }));
}

TEST_F (SessionSnapshotTest, RestoreTakesGainsOfAnyLengthAndTheLaterEntryOfAName)
{
    MainComponent mc;
    Session::Data d;

    std::vector<float> twelve (12, 1.0f);
    std::vector<float> forty (40, -2.0f);
    d.corrections.liveEq = { { "short", twelve }, { "long", forty }, { "twice", { 5.0f } }, { "twice", { 0.0f, 6.0f } } };
    d.corrections.liveEqOn = true;
    d.corrections.recommend = { { "*", twelve, 4 }, { "fl_tw", forty, 2 }, { "*", { 0.0f, 0.0f, 3.0f }, 5 } };

    mc.restoreSession (d);

    const auto& sets = mc.getSessionModel().getLiveEq();
    EXPECT_TRUE (sets.on);
    ASSERT_EQ (sets.gains.size(), 3u);

    Session::EqGains shortSet {};
    std::fill_n (shortSet.begin(), 12, 1.0f);    // bands 13 to 31 at 0 dB
    Session::EqGains longSet {};
    longSet.fill (-2.0f);                        // the last nine values ignored

    EXPECT_EQ (sets.gains.at ("short"), shortSet);
    EXPECT_EQ (sets.gains.at ("long"), longSet);
    EXPECT_EQ (sets.gains.at ("twice"), gainsWith ({ { 1, 6.0f } }));

    const auto& rounds = mc.getSessionModel().recommendRoundsByKey();
    ASSERT_EQ (rounds.size(), 2u);
    EXPECT_EQ (rounds.at ("*").gains, gainsWith ({ { 2, 3.0f } }));
    EXPECT_EQ (rounds.at ("*").round, 5);
    EXPECT_EQ (rounds.at ("fl_tw").gains, longSet);
    EXPECT_EQ (rounds.at ("fl_tw").round, 2);

    // The recommendation screen behaves as after start-up: no calculation to apply.
    EXPECT_FALSE (mc.eqRecommend().hasResult);
}

TEST_F (SessionSnapshotTest, RestoreWithoutBaselineRebuildsItFromTheUnclippedResults)
{
    MainComponent mc;
    auto clipped = take ("fr_mw", "FR Midwoofer", 2, 1.0f);
    clipped.clipped = true;
    const auto clean = take ("fl_mw", "FL Midwoofer", 1, 2.0f);

    mc.getSessionModel().setBaseline ({ take ("sub_l", "Sub", 3, 5.0f) });

    Session::Data d;
    d.channels = { clean, clipped };
    mc.restoreSession (d);

    // The results as the sweep screen labels them, the clipped one left out.
    const auto results = mc.getSessionModel().getResults();
    ASSERT_EQ (results.size(), 2u);
    ASSERT_EQ (results[0].id, "fl_mw");
    expectSameTakes (mc.getSessionModel().getBaseline(), { results[0] });

    // A baseline in the record replaces the program's whole.
    d.baseline = { clipped };
    mc.restoreSession (d);
    expectSameTakes (mc.getSessionModel().getBaseline(), { clipped });
}

TEST_F (SessionSnapshotTest, RestoredGuidedProgress)
{
    const auto& steps = AutoFlow::steps();
    std::vector<int> recorded (19, 3);
    recorded[2] = 1;
    const Session::AutoProgress before { true, 5, recorded };

    const auto polarity = AutoFlow::indexOf ("polarity");
    const auto device = AutoFlow::indexOf ("device");
    const auto xover = AutoFlow::indexOf ("xover");
    ASSERT_GE (polarity, 0);
    ASSERT_GE (device, 0);
    ASSERT_GE (xover, 0);

    struct Case
    {
        const char* what;
        Session::SavedAutoProgress saved;
        int step;
        std::vector<std::pair<int, int>> states;   // step index, state; every other step unknown
        bool unchanged;
    };

    const Case cases[] = {
        { "none carried: as it was", { -1, { { "device", 0 } } }, 0, {}, true },
        { "a step past the last: the last", { 40, {} }, 18, {}, false },
        { "states outside 0..3 read as unknown, never as a pass", { 3, { { "polarity", 7 }, { "device", -2 } } }, 3,
          { { polarity, 3 }, { device, 3 } }, false },
        { "keys that name no step are ignored; the first step of a key takes it", { 0, { { "bogus", 1 }, { "xover", 2 }, { "", 0 } } }, 0,
          { { xover, 2 } }, false },
        { "every state kept", { 18, { { steps[0].key, 0 }, { steps[18].key, 1 } } }, 18, { { 0, 0 }, { 18, 1 } }, false },
    };

    MainComponent mc;
    auto& model = mc.getSessionModel();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model.setAutoProgress (before);

        Session::Data d;
        d.autoProgress = c.saved;
        mc.restoreSession (d);

        const auto& after = model.getAutoProgress();
        EXPECT_TRUE (after.active) << "the restore neither starts nor leaves the mode";

        if (c.unchanged)
        {
            EXPECT_EQ (after.step, before.step);
            EXPECT_EQ (statesOf (after), before.states);
            continue;
        }

        std::vector<int> expected (19, 3);
        for (const auto& [index, state] : c.states)
            expected[static_cast<size_t> (index)] = state;

        EXPECT_EQ (after.step, c.step);
        EXPECT_EQ (statesOf (after), expected);
    }
}

TEST_F (SessionSnapshotTest, ReportImagesFollowWhatWasMeasured)
{
    MainComponent mc;
    auto& model = mc.getSessionModel();

    auto titles = [&mc]
    {
        juce::StringArray list;
        for (const auto& [title, image] : mc.reportImages())
        {
            EXPECT_EQ (image.getWidth(), 1230) << title;
            EXPECT_EQ (image.getHeight(), 700) << title;
            list.add (title);
        }
        return list;
    };

    EXPECT_TRUE (titles().isEmpty());

    // One channel has nothing to sum: no crossover picture asking for a second one.
    mc.sweep().setResults ({ take ("fl_mw", "FL", 1, 1.0f) });
    EXPECT_EQ (titles(), juce::StringArray (u8 ("타임 얼라인먼트")));

    mc.sweep().setResults ({ take ("fl_mw", "FL", 1, 1.0f), take ("fl_tw", "FL TW", 2, 0.8f) });
    EXPECT_EQ (titles(), juce::StringArray (u8 ("타임 얼라인먼트"), u8 ("크로스오버 정렬")));

    model.setAcoustics (acousticsResult());
    EXPECT_EQ (titles(), juce::StringArray (u8 ("타임 얼라인먼트"), u8 ("크로스오버 정렬"), u8 ("실내 음향")));

    model.setDistortion ({ distortionResult(), u8 ("출력: 전체") });
    EXPECT_EQ (titles(), juce::StringArray (u8 ("타임 얼라인먼트"), u8 ("크로스오버 정렬"), u8 ("전 대역 왜율"), u8 ("실내 음향")));

    mc.sweep().setResults ({});
    EXPECT_EQ (titles(), juce::StringArray (u8 ("전 대역 왜율"), u8 ("실내 음향")));

    // Painted from the record, no screen pictured: the device screen still shows, and no other
    // screen was shown or laid out for it.
    EXPECT_EQ (mc.getCurrentKey(), "device");
    EXPECT_TRUE (mc.findPanel ("device")->isVisible());
    EXPECT_FALSE (mc.findPanel ("sweep")->isVisible());
}

//==================================================================================================
// The guided mode's context

TEST_F (SessionSnapshotTest, ContextCrossoversCountEveryChannelButListOnlyTheEnabled)
{
    MainComponent mc;
    auto& model = mc.getSessionModel();

    XoverSettings a, b, c, d;
    a.hpfHz = 80.0f;
    a.hpfSlope = 12;
    a.lpfSlope = 36;
    a.hpfType = 1;
    c.lpfHz = 2000.0f;
    model.setCrossovers ({ { "A", a }, { "B", b }, { "C", c }, { "D", d } });
    model.setEnabledChannels ({ "A", "B" });

    const auto context = shelltest::contextOf (mc);
    EXPECT_EQ (context.enabledChannels, 2);
    EXPECT_EQ (context.crossoverCount, 2);
    ASSERT_EQ (context.crossovers.size(), 1u);

    const auto& band = context.crossovers.at ("A");
    EXPECT_EQ (band.hpHz, 80.0f);
    EXPECT_EQ (band.lpHz, 0.0f);
    EXPECT_EQ (band.hpSlope, 12);
    EXPECT_EQ (band.lpSlope, 36);
    EXPECT_EQ (band.hpType, 1);
    EXPECT_EQ (band.lpType, a.lpfType);
}

TEST_F (SessionSnapshotTest, ContextNoiseIsTheModelsReadingTakenWithTheGeneratorOff)
{
    MainComponent mc;
    auto& model = mc.getSessionModel();

    struct Case
    {
        const char* what;
        Session::NoiseReading reading;
        bool measured;
    };

    const Case cases[] = {
        { "nothing read", {}, false },
        { "read while the generator played", { true, 71.0f, false, true }, false },
        { "the car's own noise", { true, 38.5f, true, true }, true },
        { "uncalibrated, still the car's noise", { true, -62.0f, true, false }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model.setNoise (c.reading);
        const auto context = shelltest::contextOf (mc);
        EXPECT_EQ (context.noiseMeasured, c.measured);
        EXPECT_EQ (context.noiseDb, c.reading.levelDb);
    }

    // The reading stays once the response screen is left: it still counts.
    model.setNoise ({ true, 40.0f, true, true });
    mc.showPanel ("soundmeter");
    mc.showPanel ("device");
    EXPECT_TRUE (shelltest::contextOf (mc).noiseMeasured);
}

TEST_F (SessionSnapshotTest, ContextCopiesLevelsTargetAndTheSnapshot)
{
    auto& levels = ReferenceLevels::instance();
    levels.micCalibrated = true;
    levels.micCalOffset = 120.0f;
    levels.outputRefDBFS = -20.0f;

    MainComponent mc;
    auto& model = mc.getSessionModel();
    model.setTarget ({ { 20.0f, 1000.0f, 20000.0f }, { 6.0f, 0.0f, -4.0f } });
    mc.sweep().setResults ({ take ("fl_mw", "FL Midwoofer", 1, 1.0f) });

    const auto context = shelltest::contextOf (mc);
    EXPECT_TRUE (context.micCalibrated);
    EXPECT_EQ (context.micCalOffset, 120.0f);
    EXPECT_EQ (context.outputRefDBFS, -20.0f);
    EXPECT_EQ (context.micCurveLoaded, MicCalibration::instance().hasCurve());
    EXPECT_EQ (context.targetFreqs, (std::vector<float> { 20.0f, 1000.0f, 20000.0f }));
    EXPECT_EQ (context.targetDb, (std::vector<float> { 6.0f, 0.0f, -4.0f }));
    ASSERT_EQ (context.session.channels.size(), 1u);
    EXPECT_EQ (context.session.channels[0].id, "fl_mw");
    EXPECT_EQ (context.session.outputRefDBFS, -20.0f);
}

TEST_F (SessionSnapshotTest, ContextDeviceIsOpenOnlyWhileItRuns)
{
    MainComponent mc;
    auto& engine = mc.getEngine();
    engine.shutdownAudio();

    const auto closed = shelltest::contextOf (mc);
    EXPECT_FALSE (closed.deviceOpen);
    EXPECT_EQ (closed.inputChannels, 0);
    EXPECT_TRUE (closed.deviceName.isEmpty());
    EXPECT_EQ (closed.sampleRate, 0.0);

    auto& manager = engine.getDeviceManager();
    manager.addAudioDeviceType (std::make_unique<testsupport::FailingDeviceType>());
    manager.setCurrentAudioDeviceType (testsupport::FailingAudioDevice::typeName, true);
    engine.reinitialiseDevice();
    ASSERT_TRUE (testsupport::pumpUntil ([&engine] { return engine.isDeviceRunning(); }));

    const auto open = shelltest::contextOf (mc);
    EXPECT_TRUE (open.deviceOpen);
    EXPECT_EQ (open.inputChannels, 2);
    EXPECT_EQ (open.deviceName, testsupport::FailingAudioDevice::deviceName);
    EXPECT_EQ (open.sampleRate, testsupport::FailingAudioDevice::sampleRate);

    // A device that stopped by itself is still the device manager's current one, but not open.
    auto* device = dynamic_cast<testsupport::FailingAudioDevice*> (manager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    device->failAsAServerThatWentAway();
    ASSERT_TRUE (testsupport::pumpUntil ([&engine] { return ! engine.isDeviceRunning(); }));

    const auto stopped = shelltest::contextOf (mc);
    EXPECT_FALSE (stopped.deviceOpen);
    EXPECT_EQ (stopped.inputChannels, 0);
    EXPECT_TRUE (stopped.deviceName.isEmpty());
    EXPECT_EQ (stopped.sampleRate, 0.0);

    engine.shutdownAudio();
}

} // namespace session_snapshot_test
