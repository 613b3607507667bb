// The session model without any window: every part keeps what was set, tells its subscribers once
// per change, and only those of that part; subscriptions end with their object, even inside a notice
// or after the model has gone.

#include "session/model/SessionModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    using Part = SessionModel::Part;

    // Records built here differ between tests only in id and delayMs, so a delay is what tells two
    // records of one id apart. The three magDb points and the 35.7 level are fixed and are read
    // back as they stand by later checks.
    Session::Measurement measurement (const juce::String& id, float delayMs)
    {
        Session::Measurement m;
        m.id = id;
        m.name = id.toUpperCase();
        m.delayMs = delayMs;
        m.magDb = { 0.0f, -1.0f, -2.0f };
        m.levelDb = 35.7f;
        return m;
    }

    // One row per part: a setter that stores a value that differs from the default, and a check
    // that the getter returns it.
    struct PartCase
    {
        // Goes to SCOPED_TRACE, so a failed check names its row; it plays no part in the test
        // otherwise.
        const char* name;
        // Must be exactly the part the setter announces, since the test compares the whole list of
        // notices with it.
        Part part;
        // Has to cause a single notice. A row that called two setters would leave two entries in
        // the lists and fail.
        std::function<void (SessionModel&)> set;
        // Runs on the same model right after the setter. Some rows also look at a neighbouring
        // part, such as baseline against results or target against applied target, to catch a
        // value stored in both.
        std::function<bool (const SessionModel&)> holds;
    };

    // The rows outlive the local values below because the lambdas capture them by copy; a capture
    // by reference would dangle once this function returns.
    std::vector<PartCase> partCases()
    {
        Session::EqGains gains {};
        gains[4] = -3.5f;

        XoverSettings xover;
        xover.hpfHz = 80.0f;
        xover.peq.push_back ({ 250.0f, -4.0f, 2.0f });

        DistortionResult distortion;
        distortion.valid = true;
        distortion.freqs = { 100.0f, 200.0f };
        distortion.worstThdPct = 0.8f;

        AcousticsResult acoustics;
        acoustics.valid = true;
        acoustics.t30Ms = 298.5f;
        acoustics.bandCentres = { 125.0f, 250.0f };

        Session::AutoProgress progress;
        progress.active = true;
        progress.step = 7;
        // A fresh model has 3 in each state, so writing 0 makes sure the row cannot pass on the
        // default.
        progress.states[3] = 0;

        // Two rows also pin down how a list is stored. Results go in as fr, fl and are expected
        // back as fl, fr, so r[1] carries the 2.0 delay of fr. The rounds go in under the keys fr,
        // * and fr again; two are expected to remain, * first and then fr with round 3, the later
        // entry having replaced round 1.
        return {
            { "results", Part::results,
              [] (SessionModel& m) { m.setResults ({ measurement ("fr", 2.0f), measurement ("fl", 1.0f) }); },
              [] (const SessionModel& m) { auto r = m.getResults(); return r.size() == 2 && r[0].id == "fl" && r[1].delayMs == 2.0f && r[0].levelDb == 35.7f; } },
            { "one result", Part::results,
              [] (SessionModel& m) { m.setResult (measurement ("sub", 4.5f)); },
              [] (const SessionModel& m) { return m.findResult ("sub") != nullptr && m.findResult ("sub")->delayMs == 4.5f; } },
            { "baseline", Part::baseline,
              [] (SessionModel& m) { m.setBaseline ({ measurement ("fl", 1.5f) }); },
              [] (const SessionModel& m) { return m.getBaseline().size() == 1 && m.findBaseline ("fl")->delayMs == 1.5f && m.getResults().empty(); } },
            { "one baseline", Part::baseline,
              [] (SessionModel& m) { m.setBaselineEntry (measurement ("fr", 0.5f)); },
              [] (const SessionModel& m) { return m.findBaseline ("fr") != nullptr; } },
            { "live EQ", Part::liveEq,
              [gains] (SessionModel& m) { m.setLiveEq ({ { { "fl", gains } }, true }); },
              [] (const SessionModel& m) { return m.getLiveEq().on && m.getLiveEq().gains.at ("fl")[4] == -3.5f; } },
            { "recommendation rounds", Part::recommendRounds,
              [gains] (SessionModel& m) { m.setRecommendRounds ({ { "fr", gains, 1 }, { "*", gains, 2 }, { "fr", gains, 3 } }); },
              [] (const SessionModel& m) { auto r = m.getRecommendRounds(); return r.size() == 2 && r[0].key == "*" && r[1].round == 3; } },
            { "crossovers", Part::crossovers,
              [xover] (SessionModel& m) { m.setCrossovers ({ { "fl_tw", xover } }); },
              [] (const SessionModel& m) { return m.getCrossovers().at ("fl_tw").hpfHz == 80.0f && m.getCrossovers().at ("fl_tw").peq.size() == 1; } },
            { "target", Part::target,
              [] (SessionModel& m) { m.setTarget ({ { 20.0f, 20000.0f }, { 6.0f, -3.0f } }); },
              [] (const SessionModel& m) { return m.getTarget().db[1] == -3.0f && m.getAppliedTarget().isEmpty(); } },
            { "applied target", Part::appliedTarget,
              [] (SessionModel& m) { m.setAppliedTarget ({ { 20.0f, 20000.0f }, { 4.0f, -2.0f } }); },
              [] (const SessionModel& m) { return m.getAppliedTarget().db[0] == 4.0f && m.getTarget().isEmpty(); } },
            { "enabled channels", Part::enabledChannels,
              [] (SessionModel& m) { m.setEnabledChannels ({ "fl", "fr" }); },
              [] (const SessionModel& m) { return m.getEnabledChannels().count ("fr") == 1; } },
            { "distortion", Part::distortion,
              [distortion] (SessionModel& m) { m.setDistortion ({ distortion, juce::String::fromUTF8 ("출력: 전체") }); },
              [] (const SessionModel& m) { return m.getDistortion().result.valid && m.getDistortion().channelName == juce::String::fromUTF8 ("출력: 전체"); } },
            { "acoustics", Part::acoustics,
              [acoustics] (SessionModel& m) { m.setAcoustics (acoustics); },
              [] (const SessionModel& m) { return m.getAcoustics().valid && m.getAcoustics().t30Ms == 298.5f; } },
            { "noise", Part::noise,
              [] (SessionModel& m) { m.setNoise ({ true, 38.2f, true, true }); },
              [] (const SessionModel& m) { return m.getNoise().valid && m.getNoise().levelDb == 38.2f && m.getNoise().generatorOff && m.getNoise().calibrated; } },
            { "AUTO progress", Part::autoProgress,
              [progress] (SessionModel& m) { m.setAutoProgress (progress); },
              [] (const SessionModel& m) { return m.getAutoProgress().active && m.getAutoProgress().step == 7 && m.getAutoProgress().states[3] == 0; } },
            { "imaging", Part::imaging,
              [] (SessionModel& m) { m.setImaging ({ true, "centre", "", -0.1f }); },
              [] (const SessionModel& m) { return m.getImaging().valid && m.getImaging().position == -0.1f; } },
            { "level match", Part::levelMatch,
              [] (SessionModel& m) { m.setLevelMatch ({ { "fl", "FL", 0, -43.0f } }); },
              [] (const SessionModel& m) { return m.getLevelMatch().size() == 1 && m.getLrLevel().empty(); } },
            { "left/right level", Part::lrLevel,
              [] (SessionModel& m) { m.setLrLevel ({ { "L", "L", 2, -46.0f } }); },
              [] (const SessionModel& m) { return m.getLrLevel().size() == 1 && m.getLrLevel()[0].output == 2; } },
            { "impedance", Part::impedance,
              [] (SessionModel& m) { m.setImpedance ({ true, 10.0f, 3.4f, 45.0f, 28.0f, 20.0f, 20000.0f }); },
              [] (const SessionModel& m) { return m.getImpedance().valid && m.getImpedance().fsHz == 45.0f; } },
            { "tone distortion", Part::toneDistortion,
              [] (SessionModel& m) { m.setToneDistortion ({ true, false, 0.25f, 1000.0f }); },
              [] (const SessionModel& m) { return m.getToneDistortion().valid && m.getToneDistortion().percent == 0.25f; } },
            { "channel centre", Part::channelCentre,
              [] (SessionModel& m) { m.setChannelCentre ({ { "Front", true, 6.1f, 0.01f } }); },
              [] (const SessionModel& m) { return m.getChannelCentre().size() == 1 && m.getChannelCentre()[0].levelDiffDb == 6.1f; } },
            { "SPL score", Part::splScore,
              [] (SessionModel& m) { m.setSplScore ({ true, 87.0f }); },
              [] (const SessionModel& m) { return m.getSplScore().valid && m.getSplScore().score == 87.0f; } },
        };
    }
}

// These defaults are what give the rows of partCases their force: a getter check proves something
// only if it would fail before the setter ran.
TEST (SessionModel, AFreshModelHoldsNothingMeasured)
{
    SessionModel m;
    EXPECT_FALSE (m.hasResults());
    EXPECT_TRUE (m.getBaseline().empty());
    EXPECT_TRUE (m.getLiveEq().gains.empty());
    EXPECT_FALSE (m.getLiveEq().on);
    EXPECT_TRUE (m.getRecommendRounds().empty());
    EXPECT_FALSE (m.getDistortion().result.valid);
    EXPECT_FALSE (m.getAcoustics().valid);
    EXPECT_TRUE (m.getCrossovers().empty());
    EXPECT_TRUE (m.getTarget().isEmpty());
    EXPECT_TRUE (m.getAppliedTarget().isEmpty());
    EXPECT_TRUE (m.getEnabledChannels().empty());
    EXPECT_FALSE (m.getNoise().valid);
    EXPECT_FALSE (m.getImaging().valid);
    EXPECT_FALSE (m.getImpedance().valid);
    EXPECT_FALSE (m.getToneDistortion().valid);
    EXPECT_FALSE (m.getSplScore().valid);

    const auto& progress = m.getAutoProgress();
    EXPECT_FALSE (progress.active);
    EXPECT_EQ (progress.step, 0);
    // The size is settled before the loop, which would pass without checking anything on an empty
    // list.
    ASSERT_EQ (progress.states.size(), 19u);
    for (auto s : progress.states)
        EXPECT_EQ (s, 3);
}

// Each row is watched by three subscribers: one for all parts, one for the row's own part and one
// for a different part. Together they show that the notice arrives, that it names the right part
// and that it goes nowhere else.
TEST (SessionModel, EveryPartKeepsWhatWasSetAndTellsItsSubscribersOnce)
{
    // The vector returned by partCases lives until the loop ends, so the reference to each row
    // stays valid.
    for (const auto& c : partCases())
    {
        SCOPED_TRACE (c.name);
        // A new model for each row keeps earlier setters out of the checks. The baseline row, for
        // one, expects the results to be empty although the rows before it store some.
        SessionModel m;

        // Declared before the subscriptions, whose callbacks hold references to these lists.
        // Destruction runs in reverse, so the callbacks end while the lists still exist.
        std::vector<Part> all, own, others;
        // An empty set of parts means a subscription to all of them.
        auto everything = m.subscribe ({}, [&] (Part p) { all.push_back (p); });
        auto mine = m.subscribe ({ c.part }, [&] (Part p) { own.push_back (p); });
        // Noise serves as the unrelated part, except in the noise row itself, where results take
        // its place.
        auto other = m.subscribe ({ c.part == Part::noise ? Part::results : Part::noise }, [&] (Part p) { others.push_back (p); });

        // The lists are read straight after this call, so the notices have to be delivered before
        // the setter returns.
        c.set (m);

        EXPECT_TRUE (c.holds (m));
        // Comparing the whole list checks count and part at once: a repeated notice would give two
        // entries and fail.
        EXPECT_EQ (all, std::vector<Part> { c.part });
        EXPECT_EQ (own, std::vector<Part> { c.part });
        EXPECT_TRUE (others.empty());
    }
}

TEST (SessionModel, ALaterRecordOfAnIdReplacesTheEarlierOneInIdOrder)
{
    SessionModel m;
    // Of the two rr records the later one, with 3.0, is kept. The call after it then replaces fl's
    // 2.0 with 5.0, leaving fl 5.0 followed by rr 3.0.
    m.setResults ({ measurement ("rr", 1.0f), measurement ("fl", 2.0f), measurement ("rr", 3.0f) });
    m.setResult (measurement ("fl", 5.0f));

    const auto r = m.getResults();
    ASSERT_EQ (r.size(), 2u);
    EXPECT_EQ (r[0].id, "fl");
    EXPECT_EQ (r[0].delayMs, 5.0f);
    EXPECT_EQ (r[1].id, "rr");
    EXPECT_EQ (r[1].delayMs, 3.0f);

    // A copy handed out is the caller's own.
    auto copy = m.getResults();
    // Emptying the curve in the copy must leave the three points of the stored record in place.
    copy[0].magDb.clear();
    EXPECT_EQ (m.findResult ("fl")->magDb.size(), 3u);
}

TEST (SessionModel, SubscribersAreToldInTheOrderTheySubscribed)
{
    SessionModel m;
    std::vector<int> order;
    // The returned object has to be kept in a variable, because the subscription ends when that
    // object is destroyed.
    auto a = m.subscribe ({ Part::enabledChannels }, [&] (Part) { order.push_back (1); });
    auto b = m.subscribe ({ Part::enabledChannels }, [&] (Part) { order.push_back (2); });
    auto c = m.subscribe ({ Part::enabledChannels }, [&] (Part) { order.push_back (3); });

    m.setEnabledChannels ({ "fl" });
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));

    // Setting the same value again is a change the subscribers hear about.
    m.setEnabledChannels ({ "fl" });
    // Three subscribers told twice make six entries.
    EXPECT_EQ (order.size(), 6u);
}

TEST (SessionModel, ASubscriptionEndsWithItsObjectEvenInsideANoticeOrAfterTheModel)
{
    // The callbacks add 1, 100 or 1000, so the total shows which of them ran. It is declared
    // before the subscriptions because their callbacks refer to it.
    int heard = 0;
    // Lives outside the inner block so that it is still holding its subscription when the model is
    // destroyed.
    SessionModel::Subscription survivor;

    {
        SessionModel m;
        // Both exist before the first callback is created, since that callback captures second by
        // reference and clears it later.
        SessionModel::Subscription first, second;
        first = m.subscribe ({ Part::noise }, [&] (Part)
        {
            ++heard;
            second = {};   // drops the next subscriber while the notice runs
        });
        // Subscribed after first, so its turn in the notice would come after it has been dropped.
        // Had it still been called, the total would be 101 instead of 1.
        second = m.subscribe ({ Part::noise }, [&] (Part) { heard += 100; });

        m.setNoise ({ true, 40.0f, false, false });
        EXPECT_EQ (heard, 1);

        // Moved subscriptions keep listening; the moved-from one is empty.
        SessionModel::Subscription moved = std::move (first);
        // The callback runs again through the new owner and takes the total to 2. It clears second
        // once more, which is already empty by then.
        m.setNoise ({ true, 41.0f, false, false });
        EXPECT_EQ (heard, 2);

        { auto gone = std::move (moved); }
        // The inner block has destroyed the last owner of the first subscription, so nobody is
        // left to hear this and the total stays at 2.
        m.setNoise ({ true, 42.0f, false, false });
        EXPECT_EQ (heard, 2);

        // One that outlives the model.
        survivor = m.subscribe ({}, [&] (Part) { heard += 1000; });
        // Only survivor is listening now, which takes the total from 2 to 1002.
        m.setSplScore ({ true, 1.0f });
        EXPECT_EQ (heard, 1002);
    }

    // The model is already gone here, so ending the subscription must not depend on it still
    // existing.
    survivor = {};
    EXPECT_EQ (heard, 1002);
}

// Guards against values or subscriber lists being shared between instances: a change in one model
// must neither notify the other's subscribers nor show up in its getters.
TEST (SessionModel, TwoModelsAreIndependent)
{
    SessionModel a, b;
    int heardA = 0, heardB = 0;
    auto sa = a.subscribe ({}, [&] (Part) { ++heardA; });
    auto sb = b.subscribe ({}, [&] (Part) { ++heardB; });

    a.setEnabledChannels ({ "fl" });
    EXPECT_EQ (heardA, 1);
    EXPECT_EQ (heardB, 0);
    EXPECT_TRUE (b.getEnabledChannels().empty());
}
