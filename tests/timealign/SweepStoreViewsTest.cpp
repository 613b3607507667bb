// The time-alignment store's views of results changed elsewhere (a loaded session), made on its
// worker (timealign/sweep/SweepStoreViews.cpp): until they land the store shows the views it had
// with the takes they were made from; a newer change drops an older job's views; what the store
// writes itself meanwhile is kept; the store can go with a job in flight; and the takes it gives up
// are freed off the message thread.
#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"
#include "tests/timealign/SweepStoreSupport.h"
#include "timealign/sweep/SweepStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sweep_store_views_test
{

namespace
{
    using ChannelData = SweepStore::ChannelData;

    // The screen's hooks counted; its display magnitude lies shiftDb off the measured one, so a test
    // sees which options a view was made with.
    class ScreenStore final : public sweeptest::OwnModel, public SweepStore
    {
    public:
        ScreenStore() : SweepStore (model) {}

        using SweepStore::reapplyDisplayOptions;
        using SweepStore::relabelResults;

        float shiftDb = -3.0f;
        int chartRefreshes = 0, delayTableRefreshes = 0, channelViewRefreshes = 0;

        int refreshes() const { return chartRefreshes + delayTableRefreshes + channelViewRefreshes; }

    protected:
        DisplayOptions displayOptions() const override
        {
            return [by = shiftDb] (ChannelData& data)
            {
                data.displayMagnitudeDb = data.magnitudeDb;
                for (auto& v : data.displayMagnitudeDb)
                    v += by;
                data.displayPhaseDeg = data.phaseDeg;
            };
        }

        void refreshCharts() override { ++chartRefreshes; }
        void refreshDelayTable() override { ++delayTableRefreshes; }
        void refreshChannelViews() override { ++channelViewRefreshes; }
    };

    struct OnModel : SweepStore
    {
        explicit OnModel (SessionModel& model) : SweepStore (model) {}
    };

    Session::Measurement record (const juce::String& id, float delayMs)
    {
        return sweeptest::smallRecord (id, delayMs);
    }

    // "id=delay" per result the store shows, in order.
    std::string shown (const SweepStore& store)
    {
        juce::StringArray parts;
        for (const auto& s : store.shownResults())
            parts.add (s.id + "=" + juce::String (juce::roundToInt (s.record.delayMs)));
        return parts.joinIntoString (", ").toStdString();
    }

    ::testing::AssertionResult viewsLanded (const SweepStore& store)
    {
        return testsupport::pumpUntil ([&store] { return ! store.isRemakingViews(); });
    }

    // Waits without delivering messages (a landing must stay posted); the bound is only a hang guard.
    bool waitWithoutMessages (const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangGuardMs);
        while (! condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return condition();
    }

    // Every result the store shows is the model's take itself, not a copy.
    void expectTheModelsTakes (const ScreenStore& store)
    {
        for (const auto& s : store.shownResults())
            EXPECT_EQ (&s.record, store.model.findResult (s.id)) << s.id;
    }
}

// A session loaded into the model: the store goes on showing what it had, views and records
// together, and refreshes nothing until the worker's views land; then it shows the loaded takes
// themselves with views made with the options of the moment, and refreshes the screen once.
TEST (SweepStoreViews, ViewsOfResultsChangedElsewhereLandFromTheWorker)
{
    ScreenStore store;
    auto measured = ChannelData {};
    measured.ir = { 1.0f };
    measured.magnitudeDb = { 1.0f, 2.0f };
    measured.phaseDeg = { 0.0f, 0.0f };
    measured.displayMagnitudeDb = { 7.0f, 7.0f };
    measured.delayMs = 9.0f;
    store.storeResult ("fl_tw", measured);
    const auto* before = store.findResult ("fl_tw");

    store.model.setResults ({ record ("fl_tw", 1), record ("sub_l", 2) });

    EXPECT_TRUE (store.isRemakingViews());
    EXPECT_EQ (shown (store), "fl_tw=9") << "the views it had, beside the takes they were made from";
    EXPECT_EQ (store.findResult ("fl_tw"), before);
    EXPECT_EQ (sweeptest::viewOf (store, "fl_tw").displayMagnitudeDb, (std::vector<float> { 7.0f, 7.0f }));
    EXPECT_EQ (store.findResult ("sub_l"), nullptr);
    EXPECT_FALSE (store.takeOf ("sub_l").has_value());
    EXPECT_EQ (store.refreshes(), 0);

    ASSERT_TRUE (viewsLanded (store));
    EXPECT_EQ (shown (store), "fl_tw=1, sub_l=2");
    expectTheModelsTakes (store);
    EXPECT_EQ (sweeptest::viewOf (store, "sub_l").displayMagnitudeDb, (std::vector<float> { -9.0f, -3.0f, -1.5f }));
    EXPECT_FLOAT_EQ (sweeptest::viewOf (store, "sub_l").peakTimeMs, 1.0f / 48.0f);
    EXPECT_EQ (sweeptest::viewOf (store, "fl_tw").clarity, 1.0f);
    EXPECT_EQ (store.chartRefreshes, 1);
    EXPECT_EQ (store.delayTableRefreshes, 1);
    EXPECT_EQ (store.channelViewRefreshes, 1);

    // Emptied elsewhere: the same way, to nothing.
    store.model.setResults ({});
    EXPECT_TRUE (store.hasResults());
    ASSERT_TRUE (viewsLanded (store));
    EXPECT_FALSE (store.hasResults());
    EXPECT_EQ (store.chartRefreshes, 2);
}

// Two loads in a row: the first one's views never land, whether its job was still running or had
// already posted them, and the screen refreshes once, for the second.
TEST (SweepStoreViews, AnOlderJobsViewsAreDropped)
{
    for (const bool whileRunning : { true, false })
    {
        SCOPED_TRACE (whileRunning ? "the first job still running" : "the first job's views posted");
        ScreenStore store;
        auto& worker = store.getViewWorker();

        if (whileRunning)
        {
            testsupport::HeldJob held (worker);
            store.model.setResults ({ record ("fl_tw", 1) });
            ASSERT_TRUE (held.waitUntilHeld());
            store.model.setResults ({ record ("sub_l", 2), record ("fr_tw", 3) });
            held.release();
        }
        else
        {
            auto finished = std::make_shared<std::atomic<bool>> (false);
            worker.onJobStarting = [finished] { finished->store (true); };
            store.model.setResults ({ record ("fl_tw", 1) });
            ASSERT_TRUE (waitWithoutMessages ([&] { return finished->load() && ! worker.isRunningJob(); }));
            worker.onJobStarting = nullptr;
            store.model.setResults ({ record ("sub_l", 2), record ("fr_tw", 3) });
        }

        ASSERT_TRUE (viewsLanded (store));
        ASSERT_TRUE (testsupport::landed (worker));
        testsupport::runPendingMessages();
        EXPECT_EQ (shown (store), "fr_tw=3, sub_l=2");
        EXPECT_EQ (store.chartRefreshes, 1);
        EXPECT_EQ (store.channelViewRefreshes, 1);
    }
}

// What the store writes while a job makes views stays: a take measured meanwhile keeps the view
// the measurement made, new labels reach the landed records, a change of the display options
// reaches the views being made, and the store's own setResults replaces them at once.
TEST (SweepStoreViews, TheStoresOwnWritesMeanwhileAreKept)
{
    {
        SCOPED_TRACE ("a take measured and the labels changed meanwhile");
        ScreenStore store;
        testsupport::HeldJob held (store.getViewWorker());
        store.model.setResults ({ record ("fl_tw", 1), record ("sub_l", 2) });
        ASSERT_TRUE (held.waitUntilHeld());

        ChannelData measured;
        measured.ir = { 1.0f };
        measured.magnitudeDb = { 1.0f };
        measured.phaseDeg = { 0.0f };
        measured.displayMagnitudeDb = { 7.0f };
        measured.delayMs = 5.0f;
        measured.clarity = 0.6f;
        store.storeResult ("sub_l", measured);
        EXPECT_EQ (shown (store), "sub_l=5");

        store.colourOverrides["fl_tw"] = 0xff123456;
        store.relabelResults();

        held.release();
        ASSERT_TRUE (viewsLanded (store));
        EXPECT_EQ (shown (store), "fl_tw=1, sub_l=5");
        expectTheModelsTakes (store);
        EXPECT_EQ (sweeptest::resultOf (store, "fl_tw").colour, 0xff123456u);
        EXPECT_EQ (sweeptest::viewOf (store, "fl_tw").displayMagnitudeDb, (std::vector<float> { -9.0f, -3.0f, -1.5f }));
        EXPECT_EQ (sweeptest::viewOf (store, "sub_l").clarity, 0.6f);
        EXPECT_EQ (sweeptest::viewOf (store, "sub_l").displayMagnitudeDb, (std::vector<float> { 7.0f }));
    }
    {
        SCOPED_TRACE ("the display options changed meanwhile");
        ScreenStore store;
        testsupport::HeldJob held (store.getViewWorker());
        store.model.setResults ({ record ("fl_tw", 1) });
        ASSERT_TRUE (held.waitUntilHeld());
        store.shiftDb = 10.0f;
        store.reapplyDisplayOptions();
        held.release();
        ASSERT_TRUE (viewsLanded (store));
        EXPECT_EQ (sweeptest::viewOf (store, "fl_tw").displayMagnitudeDb, (std::vector<float> { 4.0f, 10.0f, 11.5f }));
    }
    {
        SCOPED_TRACE ("the store's own setResults meanwhile");
        ScreenStore store;
        testsupport::HeldJob held (store.getViewWorker());
        store.model.setResults ({ record ("fl_tw", 1) });
        ASSERT_TRUE (held.waitUntilHeld());
        store.setResults ({ record ("rr_tw", 4) });
        EXPECT_FALSE (store.isRemakingViews());
        EXPECT_EQ (shown (store), "rr_tw=4");
        EXPECT_EQ (store.chartRefreshes, 1);
        held.release();
        ASSERT_TRUE (testsupport::landed (store.getViewWorker()));
        testsupport::runPendingMessages();
        EXPECT_EQ (shown (store), "rr_tw=4");
        EXPECT_EQ (store.chartRefreshes, 1);
    }
}

// The store destroyed while its worker makes views, or after they were made and before the message
// thread took them: nothing lands on it afterwards.
TEST (SweepStoreViews, DestroyedWithAJobInFlightIsSafe)
{
    for (const bool whileRunning : { true, false })
    {
        SCOPED_TRACE (whileRunning ? "while the job runs" : "with its views posted");
        SessionModel model;
        auto store = std::make_unique<OnModel> (model);
        auto& worker = store->getViewWorker();

        if (whileRunning)
        {
            testsupport::HeldJob held (worker);
            model.setResults ({ record ("fl_tw", 1), record ("sub_l", 2) });
            ASSERT_TRUE (held.waitUntilHeld());
            held.release();
            store.reset();
        }
        else
        {
            auto finished = std::make_shared<std::atomic<bool>> (false);
            worker.onJobStarting = [finished] { finished->store (true); };
            model.setResults ({ record ("fl_tw", 1) });
            ASSERT_TRUE (waitWithoutMessages ([&] { return finished->load() && ! worker.isRunningJob(); }));
            EXPECT_TRUE (store->isRemakingViews());
            store.reset();
        }

        testsupport::runPendingMessages();
        model.setResults ({ record ("rr_tw", 3) });   // the model goes on without the store
        EXPECT_EQ (model.getResults().size(), 1u);
    }
}

// The last reference to a replaced session's takes is the store's: its results until the new views
// land, its baseline until the store has seen the new one. Either is then freed on the worker,
// never in a message-thread callback.
TEST (SweepStoreViews, TheTakesGivenUpAreFreedOffTheMessageThread)
{
    struct Freed
    {
        std::atomic<bool> done { false }, onMessageThread { false };
    };

    for (const bool baseline : { false, true })
    {
        SCOPED_TRACE (baseline ? "a baseline replaced" : "results replaced");
        auto freed = std::make_shared<Freed>();
        ScreenStore store;
        {
            auto loaded = std::shared_ptr<const Session::Measurement> (new Session::Measurement (record ("fl_tw", 1)),
                                                                       [freed] (const Session::Measurement* m)
                                                                       {
                                                                           freed->onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                                                                           delete m;
                                                                           freed->done = true;
                                                                       });
            if (baseline)
                store.model.adoptBaseline ({ loaded });
            else
                store.model.adoptResults ({ loaded });
        }
        ASSERT_TRUE (viewsLanded (store));
        ASSERT_TRUE (testsupport::landed (store.getViewWorker()));

        if (baseline)
        {
            store.model.setBaseline ({ record ("sub_l", 2) });
        }
        else
        {
            ASSERT_EQ (shown (store), "fl_tw=1");
            store.model.setResults ({ record ("sub_l", 2) });
            EXPECT_FALSE (freed->done.load()) << "the views shown still need it";
            ASSERT_TRUE (viewsLanded (store));
        }

        ASSERT_TRUE (testsupport::pumpUntil ([&] { return freed->done.load(); }));
        EXPECT_FALSE (freed->onMessageThread.load());
    }
}

}
