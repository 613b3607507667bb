// The time-alignment screen's stores and their exchange with the rest of the program
// (timealign/sweep/SweepStore), without a screen: what is kept of every take, which take becomes a
// channel's baseline, what other screens and the session file get back, and in which order.
#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/timealign/SweepStoreSupport.h"
#include "timealign/sweep/SweepStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_store_test
{

namespace
{
    using ChannelData = SweepStore::ChannelData;

    // A store on a model of its own.
    struct Store : sweeptest::OwnModel, SweepStore
    {
        Store() : SweepStore (model) {}
    };

    // A store on a model made before it.
    struct OnModel : SweepStore
    {
        explicit OnModel (SessionModel& model) : SweepStore (model) {}
    };

    // The screen's hooks counted; its display curves lie 3 dB and 90 degrees off the measured ones,
    // so a test sees which curves it got.
    class ScreenStore final : public sweeptest::OwnModel, public SweepStore
    {
    public:
        ScreenStore() : SweepStore (model) {}

        using SweepStore::relabelResults;

        // Counted wherever the options are applied, the store's worker included.
        mutable std::atomic<int> displayOptionsApplied { 0 };
        int chartRefreshes = 0, delayTableRefreshes = 0, channelViewRefreshes = 0;

    protected:
        DisplayOptions displayOptions() const override
        {
            return [applied = &displayOptionsApplied] (ChannelData& data)
            {
                ++*applied;
                data.displayMagnitudeDb = shifted (data.magnitudeDb, -3.0f);
                data.displayPhaseDeg = shifted (data.phaseDeg, 90.0f);
            };
        }

        void refreshCharts() override { ++chartRefreshes; }
        void refreshDelayTable() override { ++delayTableRefreshes; }
        void refreshChannelViews() override { ++channelViewRefreshes; }

    private:
        static std::vector<float> shifted (std::vector<float> values, float by)
        {
            for (auto& v : values)
                v += by;
            return values;
        }
    };

    Session::Measurement record (const juce::String& id, float delayMs, bool clipped = false)
    {
        return sweeptest::smallRecord (id, delayMs, clipped);
    }

    ChannelData take (float delayMs, bool clipped = false)
    {
        ChannelData d;
        d.ir = { 0.25f, 1.0f, -0.5f };
        d.magnitudeDb = { -6.0f, 0.0f, 1.5f };
        d.phaseDeg = { 0.0f, -45.0f, 170.0f };
        d.displayMagnitudeDb = d.magnitudeDb;
        d.displayPhaseDeg = d.phaseDeg;
        d.delayMs = delayMs;
        d.clipped = clipped;
        d.clarity = 0.9f;
        return d;
    }

    // "id=delay" per record in order, with " (clipped)" after a clipped one: "fl_tw=2, sub_l=1 (clipped)".
    std::string summary (const std::vector<Session::Measurement>& records)
    {
        juce::StringArray parts;
        for (const auto& r : records)
            parts.add (r.id + "=" + juce::String (juce::roundToInt (r.delayMs)) + (r.clipped ? " (clipped)" : ""));
        return parts.joinIntoString (", ").toStdString();
    }

    std::string idsOf (const std::vector<Session::Measurement>& records)
    {
        juce::StringArray ids;
        for (const auto& r : records)
            ids.add (r.id);
        return ids.joinIntoString (" ").toStdString();
    }

    void expectSameRecord (const Session::Measurement& got, const Session::Measurement& sent)
    {
        EXPECT_EQ (got.id, sent.id);
        EXPECT_EQ (got.ir, sent.ir);
        EXPECT_EQ (got.magDb, sent.magDb);
        EXPECT_EQ (got.phaseDeg, sent.phaseDeg);
        EXPECT_EQ (got.sampleRate, sent.sampleRate);
        EXPECT_EQ (got.delayMs, sent.delayMs);
        EXPECT_EQ (got.snrDb, sent.snrDb);
        EXPECT_EQ (got.polarityPositive, sent.polarityPositive);
        EXPECT_EQ (got.polarityCertain, sent.polarityCertain);
        EXPECT_EQ (got.clipped, sent.clipped);
        EXPECT_EQ (got.levelDb, sent.levelDb);
    }
}

TEST (SweepStore, ResultsBaselineAndTheirExchange)
{
    struct Case
    {
        const char* what;
        std::function<void (SweepStore&)> steps;
        const char* results;        // exported, in order
        const char* baseline;
        std::size_t entries;        // results kept, exported or not
    };

    const Case cases[] = {
        { "two unclipped takes of one channel: the newest result, the first take as baseline",
          [] (SweepStore& s) { s.storeResult ("fl_tw", take (1)); s.storeResult ("fl_tw", take (2)); },
          "fl_tw=2", "fl_tw=1", 1 },
        { "a clipped take alone leaves the channel without baseline",
          [] (SweepStore& s) { s.storeResult ("fl_tw", take (1, true)); },
          "fl_tw=1 (clipped)", "", 1 },
        { "a clipped first take: the unclipped second becomes the baseline",
          [] (SweepStore& s) { s.storeResult ("fl_tw", take (1, true)); s.storeResult ("fl_tw", take (2)); },
          "fl_tw=2", "fl_tw=2", 1 },
        { "a clipped take after the baseline replaces the result only",
          [] (SweepStore& s) { s.storeResult ("fl_tw", take (1)); s.storeResult ("fl_tw", take (2, true)); },
          "fl_tw=2 (clipped)", "fl_tw=1", 1 },
        { "export order follows the ids, not the order of measurement",
          [] (SweepStore& s) { s.storeResult ("sub_l", take (1)); s.storeResult ("fl_tw", take (2)); },
          "fl_tw=2, sub_l=1", "fl_tw=2, sub_l=1", 2 },
        { "resetBaselineToCurrent with one clipped result among three",
          [] (SweepStore& s) { s.setResults ({ record ("sub_l", 3), record ("fr_tw", 2, true), record ("fl_tw", 1) }); s.resetBaselineToCurrent(); },
          "fl_tw=1, fr_tw=2 (clipped), sub_l=3", "fl_tw=1, sub_l=3", 3 },
        { "resetBaselineToCurrent drops what the baseline held before",
          [] (SweepStore& s) { s.storeResult ("rr_tw", take (5)); s.setResults ({ record ("fl_tw", 1) }); s.resetBaselineToCurrent(); },
          "fl_tw=1", "fl_tw=1", 1 },
        { "setBaseline keeps clipped records; a later record of an id replaces an earlier one",
          [] (SweepStore& s) { s.setBaseline ({ record ("fl_tw", 1, true), record ("sub_l", 2), record ("fl_tw", 3, true) }); },
          "", "fl_tw=3 (clipped), sub_l=2", 0 },
        { "setBaseline replaces the baseline and leaves the results",
          [] (SweepStore& s) { s.storeResult ("rr_tw", take (5)); s.setBaseline ({ record ("sub_l", 2) }); },
          "rr_tw=5", "sub_l=2", 1 },
        { "setResults replaces the results and leaves the baseline; a later record of an id wins",
          [] (SweepStore& s) { s.storeResult ("rr_tw", take (5)); s.setResults ({ record ("fl_tw", 1), record ("fl_tw", 2) }); },
          "fl_tw=2", "rr_tw=5", 1 },
        { "a record without magnitude stays in the store but is neither exported nor a baseline",
          [] (SweepStore& s)
          {
              auto bare = record ("fl_tw", 1);
              bare.magDb.clear();
              s.setResults ({ bare, record ("sub_l", 2) });
              s.resetBaselineToCurrent();
          },
          "sub_l=2", "sub_l=2", 2 },
        { "a record without phase likewise",
          [] (SweepStore& s)
          {
              auto bare = record ("fl_tw", 1);
              bare.phaseDeg.clear();
              s.setResults ({ bare, record ("sub_l", 2) });
              s.resetBaselineToCurrent();
          },
          "sub_l=2", "sub_l=2", 2 },
        { "an empty store", [] (SweepStore& s) { s.resetBaselineToCurrent(); }, "", "", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Store store;
        c.steps (store);
        EXPECT_EQ (summary (store.getResults()), c.results);
        EXPECT_EQ (summary (store.getBaseline()), c.baseline);
        EXPECT_EQ (store.numResults(), c.entries);
    }
}

TEST (SweepStore, EveryFieldAndTheLevelSurviveTheRoundTrips)
{
    // setResults -> getResults, and the kept entry -> makeResult -> setBaseline -> getBaseline.
    struct Case { const char* what; std::function<void (Session::Measurement&)> change; };
    const Case cases[] = {
        { "a level", [] (Session::Measurement& m) { m.levelDb = -37.25f; } },
        { "an unknown level (an older session)", [] (Session::Measurement& m) { m.levelDb.reset(); } },
        { "a level of 0 dB is a level", [] (Session::Measurement& m) { m.levelDb = 0.0f; } },
        { "an uncertain polarity (clarity 0.0 is not above 0.25)", [] (Session::Measurement& m) { m.polarityCertain = false; } },
        { "a certain polarity (clarity 1.0)", [] (Session::Measurement& m) { m.polarityCertain = true; } },
        { "inverted, clipped, at 96 kHz", [] (Session::Measurement& m)
          {
              m.polarityPositive = false;
              m.clipped = true;
              m.sampleRate = 96000.0;
              m.snrDb = 61.5f;
              m.delayMs = -0.125f;
              m.levelDb = 3.0f;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto sent = record ("fl_tw", 2.5f);
        sent.snrDb = 44.0f;
        c.change (sent);

        Store store;
        store.setResults ({ sent });
        const auto results = store.getResults();
        ASSERT_EQ (results.size(), 1u);
        expectSameRecord (results[0], sent);

        store.setBaseline ({ store.makeResult ("fl_tw", store.takeOf ("fl_tw").value()) });
        const auto baseline = store.getBaseline();
        ASSERT_EQ (baseline.size(), 1u);
        expectSameRecord (baseline[0], sent);
    }
}

TEST (SweepStore, NameAndColourComeFromTheChannelListOfTheMoment)
{
    Store store;
    store.channels = { { "fl_tw", "FL Tweeter", 0xff5eead4 }, { "fl_tw", "a second entry", 0xff000001 },
                       { "sub_l", "Sub Left", 0xff60a5fa }, { u8 ("도어_미드_좌"), u8 ("도어 미드 좌"), 0xff34d399 } };
    store.colourOverrides = { { "sub_l", 0xff123456 }, { "gone", 0xff654321 } };

    struct Case { juce::String id; juce::String name; juce::uint32 colour; };
    const Case cases[] = {
        { "fl_tw", "FL Tweeter", 0xff5eead4 },                 // the first entry of the id
        { "sub_l", "Sub Left", 0xff123456 },                   // the user's colour over the list's
        { u8 ("도어_미드_좌"), u8 ("도어 미드 좌"), 0xff34d399 },
        { "door_l", "door_l", 0xffffffff },                    // not in the list: the id, in white
        { "gone", "gone", 0xff654321 },                        // not in the list, but coloured by the user
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto made = store.makeResult (c.id, take (1));
        EXPECT_EQ (made.id, c.id);
        EXPECT_EQ (made.name, c.name);
        EXPECT_EQ (made.colour, c.colour);
        EXPECT_EQ (store.colourFor (c.id), c.colour);
        EXPECT_EQ (store.displayNameOf (c.id), c.name);
    }

    // A restored record's own name and colour give way to the list's when it is exported.
    auto restored = record ("fl_tw", 1);
    restored.name = "Old Tweeter";
    restored.colour = 0xff0000ff;
    store.setResults ({ restored });
    EXPECT_EQ (store.getResults().at (0).name, "FL Tweeter");
    EXPECT_EQ (store.getResults().at (0).colour, 0xff5eead4u);
}

// A session from another installation names channels this one never had: such a record keeps its
// own name and colour through the model, the export and a reload of the list, and the views name
// it so. A listed id still takes the list's.
TEST (SweepStore, ChannelsTheListLacksKeepTheirRecordedNameAndColour)
{
    Store store;
    store.channels = { { "fl_tw", "FL Tweeter", 0xff5eead4 } };

    auto mine = record ("my_tw", 2);
    mine.name = u8 ("내 트위터");
    mine.colour = 0xff22cc88;
    auto nameless = record ("aux_x", 3);
    nameless.name = {};
    nameless.colour = 0xff101010;
    auto listed = record ("fl_tw", 1);
    listed.name = "Old Tweeter";

    store.setResults ({ mine, nameless, listed });

    struct Case { juce::String id; juce::String name; juce::uint32 colour; };
    const Case cases[] = {
        { "aux_x", "aux_x", 0xff101010 },                  // no name of its own: the id
        { "fl_tw", "FL Tweeter", 0xff5eead4 },
        { "my_tw", u8 ("내 트위터"), 0xff22cc88 },
    };

    const auto exported = store.getResults();
    ASSERT_EQ (exported.size(), 3u);

    for (size_t i = 0; i < exported.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.id);
        EXPECT_EQ (exported[i].id, c.id);
        EXPECT_EQ (exported[i].name, c.name);
        EXPECT_EQ (exported[i].colour, c.colour);
        EXPECT_EQ (store.model.findResult (c.id)->name, c.name);
        EXPECT_EQ (store.displayNameOf (c.id), c.name);
        EXPECT_EQ (store.colourFor (c.id), c.colour);
    }

    // A new take of the channel keeps the name; the user's colour still wins.
    store.colourOverrides["my_tw"] = 0xff123456;
    const auto again = store.makeResult ("my_tw", take (2));
    EXPECT_EQ (again.name, u8 ("내 트위터"));
    EXPECT_EQ (again.colour, 0xff123456u);
}

TEST (SweepStore, MakeResultExportsTheMeasuredCurvesAndTheCertaintyOfThePolarity)
{
    Store store;
    auto data = take (1);
    data.displayMagnitudeDb = { 9.0f, 9.0f, 9.0f };    // smoothed for the charts
    data.displayPhaseDeg = { 9.0f, 9.0f, 9.0f };
    data.levelDb = -20.0f;

    const auto made = store.makeResult ("fl_tw", data);
    EXPECT_EQ (made.magDb, data.magnitudeDb);
    EXPECT_EQ (made.phaseDeg, data.phaseDeg);
    EXPECT_EQ (made.ir, data.ir);
    EXPECT_EQ (made.levelDb, std::optional<float> (-20.0f));

    struct Case { float clarity; bool certain; };
    for (const auto c : { Case { 0.25f, false }, Case { 0.2500001f, true }, Case { 0.0f, false }, Case { -1.0f, false }, Case { 1.0f, true } })
    {
        data.clarity = c.clarity;
        EXPECT_EQ (store.makeResult ("fl_tw", data).polarityCertain, c.certain) << "clarity " << c.clarity;
    }
}

TEST (SweepStore, RestoredEntriesFindTheirPeakAgain)
{
    struct Case { const char* what; std::vector<float> ir; double sampleRate; float peakTimeMs; };
    const Case cases[] = {
        { "5 ms in at 48 kHz", [] { std::vector<float> ir (1000, 0.01f); ir[240] = 1.0f; return ir; }(), 48000.0, 5.0f },
        { "1 ms in at 96 kHz", [] { std::vector<float> ir (1000, 0.01f); ir[96] = -1.0f; return ir; }(), 96000.0, 1.0f },
        { "the first of equal maxima, either sign", { 0.0f, -1.0f, 0.5f, 1.0f }, 1000.0, 1.0f },
        { "a rate of 0 counts as 48 kHz", [] { std::vector<float> ir (200, 0.0f); ir[96] = 1.0f; return ir; }(), 0.0, 2.0f },
        { "a negative rate counts as 48 kHz", [] { std::vector<float> ir (200, 0.0f); ir[48] = 1.0f; return ir; }(), -44100.0, 1.0f },
        { "no impulse", {}, 48000.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto r = record ("fl_tw", 1);
        r.ir = c.ir;
        r.sampleRate = c.sampleRate;
        r.polarityCertain = false;

        Store store;
        store.setResults ({ r });
        const auto& kept = sweeptest::viewOf (store, "fl_tw");
        EXPECT_FLOAT_EQ (kept.peakTimeMs, c.peakTimeMs);
        EXPECT_EQ (sweeptest::resultOf (store, "fl_tw").sampleRate, c.sampleRate);
        EXPECT_EQ (kept.clarity, 0.0f);
        EXPECT_TRUE (kept.visible);
    }
}

TEST (SweepStore, SetResultsAppliesTheDisplayOptionsAndRefreshesChartsAndDelayTableOnly)
{
    ScreenStore store;
    store.setResults ({ record ("fl_tw", 1), record ("sub_l", 2), record ("fl_tw", 3) });

    EXPECT_EQ (store.displayOptionsApplied, 2) << "once per entry kept";
    EXPECT_EQ (store.chartRefreshes, 1);
    EXPECT_EQ (store.delayTableRefreshes, 1);
    EXPECT_EQ (store.channelViewRefreshes, 1) << "the cards, lanes and plan show the new takes at once";

    const auto& kept = sweeptest::viewOf (store, "fl_tw");
    EXPECT_EQ (kept.displayMagnitudeDb, (std::vector<float> { -9.0f, -3.0f, -1.5f }));
    EXPECT_EQ (kept.displayPhaseDeg, (std::vector<float> { 90.0f, 45.0f, 260.0f }));
    EXPECT_EQ (store.getResults().at (0).magDb, (std::vector<float> { -6.0f, 0.0f, 1.5f })) << "the measured curves go out";

    // The baseline is no view.
    store.setBaseline ({ record ("fl_tw", 1) });
    store.resetBaselineToCurrent();
    EXPECT_EQ (store.chartRefreshes + store.delayTableRefreshes + store.channelViewRefreshes, 3);

    // The enabled set rebuilds the channel views, also when handed the store's own set.
    const std::set<juce::String> enabled { "fl_tw", u8 ("도어_미드_좌") };
    store.setEnabledChannels (enabled);
    EXPECT_EQ (store.getEnabledChannels(), enabled);
    store.setEnabledChannels (store.getEnabledChannels());
    EXPECT_EQ (store.getEnabledChannels(), enabled);
    EXPECT_EQ (store.channelViewRefreshes, 3);
}

// The results live in the model: a stored take is written there at once with the view kept as the
// measurement made it; a change of the model's results made elsewhere (a restored session) rebuilds
// every view (on the store's worker) and refreshes the screen; a store made on a model that holds
// results shows them.
TEST (SweepStore, TheModelOwnsTheResults)
{
    ScreenStore store;
    auto measured = take (2);
    measured.clarity = 0.6f;
    measured.levelDb = -30.0f;
    measured.displayMagnitudeDb = { 7.0f, 7.0f, 7.0f };
    store.storeResult ("fl_tw", measured);

    const auto* stored = store.model.findResult ("fl_tw");
    ASSERT_NE (stored, nullptr);
    expectSameRecord (*stored, store.makeResult ("fl_tw", measured));
    ASSERT_NE (store.model.findBaseline ("fl_tw"), nullptr);
    expectSameRecord (*store.model.findBaseline ("fl_tw"), *stored);
    EXPECT_EQ (sweeptest::viewOf (store, "fl_tw").clarity, 0.6f) << "not the 1 a restored record gets";
    EXPECT_EQ (sweeptest::viewOf (store, "fl_tw").displayMagnitudeDb, measured.displayMagnitudeDb);
    EXPECT_EQ (store.displayOptionsApplied + store.chartRefreshes + store.delayTableRefreshes + store.channelViewRefreshes, 0)
        << "the measurement applies the options and refreshes the views itself";

    // Written into the model by someone else.
    auto restored = record ("sub_l", 4);
    restored.polarityCertain = false;
    store.model.setResults ({ record ("fl_tw", 1), restored });
    ASSERT_TRUE (testsupport::pumpUntil ([&store] { return ! store.isRemakingViews(); }));
    EXPECT_EQ (summary (store.getResults()), "fl_tw=1, sub_l=4");
    EXPECT_EQ (store.displayOptionsApplied, 2);
    EXPECT_EQ (store.chartRefreshes, 1);
    EXPECT_EQ (store.delayTableRefreshes, 1);
    EXPECT_EQ (store.channelViewRefreshes, 1);
    EXPECT_EQ (sweeptest::viewOf (store, "fl_tw").clarity, 1.0f);
    EXPECT_EQ (sweeptest::viewOf (store, "sub_l").clarity, 0.0f);
    EXPECT_EQ (sweeptest::viewOf (store, "sub_l").displayMagnitudeDb, (std::vector<float> { -9.0f, -3.0f, -1.5f }));
    EXPECT_EQ (summary (store.getBaseline()), "fl_tw=2") << "the baseline is a part of its own";

    store.model.setResults ({});
    ASSERT_TRUE (testsupport::pumpUntil ([&store] { return ! store.isRemakingViews(); }));
    EXPECT_FALSE (store.hasResults());
    EXPECT_EQ (store.channelViewRefreshes, 2);

    // A second store on the model, made after the results were written.
    store.model.setResults ({ record ("rr_tw", 3) });
    OnModel later (store.model);
    EXPECT_EQ (summary (later.getResults()), "rr_tw=3");
    EXPECT_FLOAT_EQ (sweeptest::viewOf (later, "rr_tw").peakTimeMs, 1.0f / 48.0f);
}

// The model's records carry the names and colours the export gives: the channel list's, or the
// user's colour, also when the list or the colour changes after the take.
TEST (SweepStore, TheModelsRecordsFollowTheChannelListAndTheColours)
{
    testsupport::useTemporarySettingsFolder();
    const auto& catalogue = ChannelCatalogue::instance().channels;
    ASSERT_FALSE (catalogue.empty());
    const auto& first = catalogue.front();

    ScreenStore store;
    store.storeResult (first.id, take (1));
    EXPECT_EQ (store.model.findResult (first.id)->name, first.id) << "not listed yet";

    store.reloadChannelList();
    EXPECT_EQ (store.model.findResult (first.id)->name, first.name);
    EXPECT_EQ (store.model.findResult (first.id)->colour, first.colour.getARGB());
    EXPECT_EQ (store.displayOptionsApplied + store.chartRefreshes, 0) << "the same takes under new labels: no view changes";
    EXPECT_EQ (sweeptest::viewOf (store, first.id).clarity, 0.9f);

    store.colourOverrides[first.id] = 0xff123456;
    store.relabelResults();
    EXPECT_EQ (store.model.findResult (first.id)->colour, 0xff123456u);
    EXPECT_EQ (store.getResults().at (0).colour, 0xff123456u);
}

TEST (SweepStore, IdsRunInCodePointOrderWhateverTheirScript)
{
    // U+FF01 and U+1D11E differ in order as UTF-16 units (0xFF01 > 0xD834): a comparison of those
    // would put the clef before the exclamation mark.
    const juce::String clef = juce::String::charToString (static_cast<juce::juce_wchar> (0x1D11E));
    const juce::String fullWidthBang = juce::String::charToString (static_cast<juce::juce_wchar> (0xFF01));

    Store store;
    store.setResults ({ record (clef, 1), record (u8 ("도어_미드_좌"), 2), record ("sub_l", 3), record (fullWidthBang, 4),
                        record (u8 ("가"), 5), record ("a", 6), record ("Z", 7), record ("fl_tw", 8) });

    const auto expected = (juce::StringArray { "Z", "a", "fl_tw", "sub_l", u8 ("가"), u8 ("도어_미드_좌"), fullWidthBang, clef })
                              .joinIntoString (" ").toStdString();
    EXPECT_EQ (idsOf (store.getResults()), expected);

    store.resetBaselineToCurrent();
    EXPECT_EQ (idsOf (store.getBaseline()), expected);
}

TEST (SweepStore, TheChannelListIsTheCataloguesInItsOrder)
{
    testsupport::useTemporarySettingsFolder();
    const auto& catalogue = ChannelCatalogue::instance().channels;
    ASSERT_FALSE (catalogue.empty());

    Store store;
    store.channels = { { "left_over", "from before", 0xff000000 } };
    store.reloadChannelList();

    ASSERT_EQ (store.channels.size(), catalogue.size());
    for (std::size_t i = 0; i < catalogue.size(); ++i)
    {
        EXPECT_EQ (store.channels[i].id, catalogue[i].id);
        EXPECT_EQ (store.channels[i].name, catalogue[i].name);
        EXPECT_EQ (store.channels[i].colour, catalogue[i].colour.getARGB());
    }
}

} // namespace sweep_store_test
