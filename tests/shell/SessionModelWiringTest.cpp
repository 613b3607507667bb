// The session model inside the main component: the enabled channels and the applied target reach
// every screen that follows them from the model alone, and what the screens measure and set on the
// simulated car is in the model, equal to what the screens show.

#include "shell/MainComponent.h"

#include "analysis/RTAPanel.h"
#include "core/ChannelCatalogue.h"
#include "levels/LevelMatchPanel.h"
#include "levels/SPLPanel.h"
#include "setup/ChannelsPanel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/shell/EngineOnCar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "timealign/SweepPanel.h"
#include "tuning/ChannelTargetPanel.h"
#include "tuning/EQRecommendPanel.h"
#include "tuning/LiveEQPanel.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"
#include "tuning/XoverPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace session_model_wiring_test
{

namespace
{
    using testsupport::pumpUntil;
    using Part = SessionModel::Part;

    class SessionModelInMainComponent : public testing::Test
    {
    protected:
        SessionModelInMainComponent() { testsupport::useTemporarySettingsFolder(); }
        shelltest::ScopedAnimations still { false };
    };

    ChannelBtn& channelButton (ChannelsPanel& panel, const juce::String& id)
    {
        for (auto* button : panel.getButtons())
            if (button->id == id)
                return *button;

        throw std::runtime_error ("no channel button for " + id.toStdString());
    }

    template <typename Rows>
    std::set<juce::String> idsOf (const Rows& rows)
    {
        std::set<juce::String> ids;
        for (const auto& r : rows)
            ids.insert (r.id);
        return ids;
    }

    std::set<juce::String> cardIds (const SweepPanel& sweep)
    {
        return idsOf (sweep.cards->getCards());
    }

    std::set<juce::String> shownCrossoverButtons (const XoverPanel& xover)
    {
        std::set<juce::String> ids;
        for (size_t i = 0; i < xover.getChannelIds().size(); ++i)
            if (testsupport::deref (xover.channelButtons[static_cast<int> (i)]).isVisible())
                ids.insert (xover.getChannelIds()[i]);
        return ids;
    }
}

// Unticking a channel on the channel screen: the model's set changes once, and the sweep, crossover,
// live-EQ, level-match and per-channel target screens all follow it.
TEST_F (SessionModelInMainComponent, AnUntickedChannelLeavesEveryScreenThatWorksPerChannel)
{
    MainComponent mc;
    auto& model = mc.getSessionModel();
    auto& channels = mc.channels();
    auto& xover = mc.xover();
    mc.xover().setSize (1230, 700);

    const juce::String a = "fl_tw", b = "fr_wf";
    testsupport::press (channelButton (channels, a));
    testsupport::press (channelButton (channels, b));

    int notices = 0;
    auto heard = model.subscribe ({ Part::enabledChannels }, [&] (Part) { ++notices; });

    testsupport::press (channelButton (channels, a));   // unticked

    const std::set<juce::String> left { b };
    EXPECT_EQ (notices, 1);
    EXPECT_EQ (model.getEnabledChannels(), left);
    EXPECT_EQ (mc.enabledChannels(), left);
    EXPECT_EQ (cardIds (mc.sweep()), left);
    EXPECT_EQ (shownCrossoverButtons (xover), left);
    EXPECT_EQ (mc.liveEq().channelIds, std::vector<juce::String> { b });
    EXPECT_EQ (idsOf (mc.levelMatch().getRows()), left);
    EXPECT_EQ (idsOf (mc.channelTarget().getChannels()), left);
}

// A target chosen and applied on the target screen: the model holds the curve the screen shows and,
// once applied, the applied curve, which the five screens that follow it hold too.
TEST_F (SessionModelInMainComponent, AnAppliedTargetReachesTheFiveScreensThatFollowIt)
{
    MainComponent mc;
    auto& model = mc.getSessionModel();
    auto& target = mc.target();

    target.presetBox.setSelectedId (TargetCurves::flat, juce::sendNotificationSync);
    std::vector<float> shownFreqs, shownDb;
    target.getTarget (shownFreqs, shownDb);
    EXPECT_EQ (model.getTarget().freqs, shownFreqs);
    EXPECT_EQ (model.getTarget().db, shownDb);
    EXPECT_TRUE (model.getAppliedTarget().isEmpty()) << "nothing applied yet";

    target.applyButton.triggerClick();
    testsupport::runPendingMessages();

    const auto& applied = model.getAppliedTarget();
    EXPECT_EQ (applied.freqs, shownFreqs);
    EXPECT_EQ (applied.db, shownDb);

    EXPECT_EQ (mc.eqRecommend().targetDb, shownDb);
    EXPECT_EQ (mc.liveEq().targetValues, shownDb);
    EXPECT_EQ (mc.spl().targetDb, shownDb);
    EXPECT_EQ (mc.channelTarget().getTargetFreqs(), shownFreqs);
    EXPECT_FALSE (mc.analyser().targetOnGrid.empty());
    EXPECT_TRUE (mc.analyser().transferChart.hasOverlay());
    EXPECT_EQ (mc.analyser().transferChart.getOverlayDb(), shownDb);
}

// Two channels swept on the simulated car (different delay, level and polarity), gains set on the
// live EQ and one recommendation round applied: the model holds each result as the screens show it.
TEST_F (SessionModelInMainComponent, SweptChannelsGainsAndARecommendationRoundAreInTheModel)
{
    rig::CarConfig car;
    car.numOutputs = 2;
    car.paths = { rigtest::speaker (0, 48.0), rigtest::speaker (1, 120.0, -6.0, true) };

    MainComponent mc;
    ASSERT_TRUE (shelltest::putOnCar (mc.getEngine(), car));
    auto& model = mc.getSessionModel();
    auto& channels = mc.channels();
    auto& sweep = mc.sweep();

    const juce::String a = "fl_tw", b = "fr_wf";
    testsupport::press (channelButton (channels, a));
    testsupport::press (channelButton (channels, b));
    sweep.cardMenuChosen (a, SweepPanel::firstOutputItem);
    sweep.cardMenuChosen (b, SweepPanel::firstOutputItem + 1);
    sweep.sweepLengthMs = 500;

    for (const auto& id : { a, b })
    {
        ASSERT_TRUE (sweep.measureChannel (id));
        // Hang guard only: a half-second sweep on the car takes about a second.
        ASSERT_TRUE (pumpUntil ([&] { return model.findResult (id) != nullptr && sweep.isIdle(); })) << id;
    }

    // The model's records are the ones the screen exports, and they read the car.
    const auto shown = sweep.getResults();
    const auto held = model.getResults();
    ASSERT_EQ (held.size(), 2u);
    ASSERT_EQ (shown.size(), 2u);

    for (size_t k = 0; k < 2; ++k)
    {
        SCOPED_TRACE (held[k].id);
        EXPECT_EQ (held[k].id, shown[k].id);
        EXPECT_EQ (held[k].name, shown[k].name);
        EXPECT_EQ (held[k].delayMs, shown[k].delayMs);
        EXPECT_EQ (held[k].polarityPositive, shown[k].polarityPositive);
        EXPECT_EQ (held[k].levelDb, shown[k].levelDb);
        EXPECT_EQ (held[k].magDb, shown[k].magDb);
        EXPECT_EQ (held[k].ir, shown[k].ir);
    }

    const auto* ra = model.findResult (a);
    const auto* rb = model.findResult (b);
    ASSERT_TRUE (ra != nullptr && rb != nullptr);
    EXPECT_NEAR (rb->delayMs - ra->delayMs, 1.5f, 0.01f);   // 72 samples at 48 kHz further
    EXPECT_TRUE (ra->polarityPositive);
    EXPECT_FALSE (rb->polarityPositive);
    ASSERT_TRUE (ra->levelDb.has_value() && rb->levelDb.has_value());
    EXPECT_NEAR (*rb->levelDb - *ra->levelDb, -6.0f, 0.2f);

    // The first unclipped take of each is the baseline.
    EXPECT_EQ (model.getBaseline().size(), 2u);
    EXPECT_EQ (model.findBaseline (b)->delayMs, rb->delayMs);

    // Gains set on the live EQ, in the model under its channel as they are moved, with the switch on.
    auto& liveEq = mc.liveEq();
    liveEq.resetGains();
    liveEq.moveBand (10, -2.5f);
    liveEq.setEqOn (true);
    EXPECT_EQ (model.getLiveEq().gains.at (liveEq.currentChannel), liveEq.gains);
    EXPECT_TRUE (model.getLiveEq().on);
    for (const auto& [id, set] : liveEq.getCorrections())
        EXPECT_EQ (model.getLiveEq().gains.at (id), set) << id;

    // One recommendation round on the second channel, applied to the live EQ under its id.
    auto& rec = mc.eqRecommend();
    rec.refreshChannels();
    rec.channelBox.setSelectedId (2, juce::sendNotificationSync);
    rec.calculate();
    ASSERT_TRUE (rec.hasResult);
    rec.applyToLiveEQ();

    const auto rounds = model.getRecommendRounds();
    ASSERT_EQ (rounds.size(), 1u);
    EXPECT_EQ (rounds[0].key, b);
    EXPECT_EQ (rounds[0].round, 1);
    EXPECT_EQ (rounds[0].gains, rec.result.gainsDb);
    ASSERT_EQ (rec.getRounds().size(), 1u);
    EXPECT_EQ (rec.getRounds()[0].gains, rounds[0].gains);
    ASSERT_EQ (model.getLiveEq().gains.count (b), 1u);
    EXPECT_EQ (model.getLiveEq().gains.at (b), rec.result.gainsDb);
    EXPECT_EQ (liveEq.currentChannel, b);
    EXPECT_EQ (liveEq.gains, model.getLiveEq().gains.at (b));
}

// Two main components keep two models: what one measures and sets, the other never sees.
TEST_F (SessionModelInMainComponent, EveryMainComponentHasItsOwnModel)
{
    MainComponent first, second;
    EXPECT_NE (&first.getSessionModel(), &second.getSessionModel());

    testsupport::press (channelButton (first.channels(), "fl_tw"));
    EXPECT_EQ (first.getSessionModel().getEnabledChannels(), std::set<juce::String> { "fl_tw" });
    EXPECT_TRUE (second.getSessionModel().getEnabledChannels().empty());
    EXPECT_TRUE (second.liveEq().channelIds.size() > 1);
}

} // namespace session_model_wiring_test
