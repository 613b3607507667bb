// The time-alignment screen itself, driven through its own controls with the real engine on the
// simulated car in process: a car of three outputs whose paths arrive after 1.00, 2.50 and 3.70 ms,
// the second wired the wrong way round, so that an arrival time names the output a channel was
// measured on. What the screen shows when fresh, the sequence over channels as the user runs it,
// the progress text of a pass, the card menu, the colour choice and the display options, and the
// loopback calibration that stops applying when the device changes.

#include "core/ChannelCatalogue.h"
#include "core/PhaseAnalysis.h"
#include "core/Utf8.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/timealign/SweepScreenSupport.h"
#include "tests/timealign/SweepStoreSupport.h"
#include "tests/support/ViewPictures.h"
#include "timealign/SweepPanel.h"
#include "timealign/sweep/SweepTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_panel_test
{

namespace
{
    using testsupport::itemTexts;
    using testsupport::pumpUntil;
    using testsupport::runPendingMessages;

    constexpr double rate = 48000.0;
    constexpr int loopbackInput = 1;        // the car's second input carries output 1 unchanged

    // Three channels of the program's own catalogue, each behind its own output of the car.
    const juce::String tweeter { "fl_tw" }, woofer { "fr_wf" }, sub { "sub_l" };

    struct Path
    {
        juce::String id;
        int output;                 // 0-based
        double delaySamples;
        bool inverted;
    };

    const Path paths[] = {
        { tweeter, 0, 48.0, false },
        { woofer, 1, 120.0, true },
        { sub, 2, 177.6, false },
    };

    double arrivalMsOf (int output) { return paths[output].delaySamples * 1000.0 / rate; }

    rig::CarConfig threeOutputCar()
    {
        rig::CarConfig car;
        car.numOutputs = 3;
        car.noiseDbfs = -60.0;

        for (const auto& p : paths)
            car.paths.push_back (rigtest::speaker (p.output, p.delaySamples, -6.0, p.inverted));

        return car;
    }

    using testsupport::strings;

    double now() { return juce::Time::getMillisecondCounterHiRes(); }

    using sweeptest::choose;
    using sweeptest::click;

    bool setBufferSize (juce::AudioDeviceManager& manager, int samples)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.bufferSize = samples;
        return manager.setAudioDeviceSetup (setup, true).isEmpty()
            && manager.getCurrentAudioDevice() != nullptr
            && manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples() == samples;
    }

    const juce::String idleText = u8 ("전 채널 연속 측정");
    const juce::String runningText = u8 ("측정 중지");
    const juce::String finishedHint = u8 ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요.");
    const juce::String stoppedHint = u8 ("연속 측정을 멈췄습니다.");

    juce::String pausedHint (const juce::String& name)
    {
        return u8 ("DSP에서 ") + name + u8 ("만 소리 나게 한 뒤 '계속'을 누르세요. 카드를 오른쪽 클릭해 출력 번호를 지정하면 다음부터 멈추지 않습니다.");
    }

    //==============================================================================================
    // The screen on the car, at the size the main window gives it, on a model with every catalogue
    // channel switched on. Destroyed before the engine and the model.
    struct Screen
    {
        explicit Screen (int options = harness::unpaced) : rig (threeOutputCar(), options)
        {
            sweeptest::enableEveryChannel (model);
            panel = std::make_unique<SweepPanel> (rig.engine, model);
            panel->setSize (1320, 744);
        }

        // The three channels of the car switched on in the channel screen, and the quickest sweep.
        ::testing::AssertionResult prepare()
        {
            for (const auto& p : paths)
                if (ChannelCatalogue::instance().findById (p.id) == nullptr)
                    return ::testing::AssertionFailure() << "the catalogue lacks " << p.id;

            panel->setEnabledChannels ({ tweeter, woofer, sub });
            choose (panel->lengthCombo, 1);     // "0.5초"
            return ::testing::AssertionSuccess();
        }

        // The loopback button with output 1 looped back to the device's second input.
        ::testing::AssertionResult calibrate() { return sweeptest::calibrateOnScreen (*panel, rig.engine, loopbackInput); }

        // Every channel routed to its own output in the card menu, then the whole sequence.
        ::testing::AssertionResult measureAllRouted()
        {
            auto& p = *panel;

            for (const auto& path : paths)
                p.cardMenuChosen (path.id, SweepPanel::firstOutputItem + path.output);

            click (p.sequenceButton);

            if (auto done = pumpUntil ([&] { return ! p.sequenceRunning && p.isIdle(); }); ! done)
                return done;

            if (p.hintLabel.getText() != finishedHint)
                return ::testing::AssertionFailure() << "the sequence did not finish: " << p.hintLabel.getText();

            return ::testing::AssertionSuccess();
        }

        juce::String nameOf (const juce::String& id) const { return panel->displayNameOf (id); }

        // The card of an enabled channel; throws (failing the test) for any other.
        const ChannelCards::Card& cardOf (const juce::String& id) const
        {
            const ChannelCards::Card* found = nullptr;

            for (const auto& card : panel->cards->getCards())
                if (card.id == id)
                    found = &card;

            return testsupport::deref (found);
        }

        shelltest::ScopedAnimations animations { false };
        harness::EngineOnCar rig;
        SessionModel model;
        std::unique_ptr<SweepPanel> panel;
    };

    const ChannelCards::Card* cardIn (const SweepPanel& p, const juce::String& id)
    {
        for (const auto& card : p.cards->getCards())
            if (card.id == id)
                return &card;

        return nullptr;
    }

    float peakTimeOnChart (const SweepChart& chart, const juce::String& id)
    {
        const auto& trace = chart.getTraces().at (id);
        size_t peak = 0;

        for (size_t k = 1; k < trace.ys.size(); ++k)
            if (std::abs (trace.ys[k]) > std::abs (trace.ys[peak]))
                peak = k;

        return trace.xs.at (peak);
    }

    std::vector<SweepChart*> chartsOf (SweepPanel& p)
    {
        return { p.impulseChart.get(), p.magnitudeChart.get(), p.phaseChart.get() };
    }

    // The points a frequency chart shows of a curve: every bin but 0 Hz.
    std::vector<float> withoutFirstBin (const std::vector<float>& curve)
    {
        return curve.size() > 1 ? std::vector<float> (curve.begin() + 1, curve.end()) : std::vector<float> {};
    }
}

//==================================================================================================
// A fresh screen: every control at its first setting, nothing measured, the first tab.
TEST (SweepPanel, AFreshScreenShowsItsDefaults)
{
    Screen s;
    auto& p = *s.panel;

    EXPECT_EQ (itemTexts (p.lengthCombo), strings ({ u8 ("0.5초"), u8 ("1초"), u8 ("2초"), u8 ("4초") }));
    EXPECT_EQ (p.lengthCombo.getSelectedId(), 2);
    EXPECT_EQ (p.sweepLengthMs, 1000);
    EXPECT_EQ (itemTexts (p.averagingCombo), strings ({ u8 ("평균 1회"), u8 ("평균 2회"), u8 ("평균 4회") }));
    EXPECT_EQ (p.averagingCombo.getSelectedId(), 1);
    EXPECT_EQ (p.averagingPasses, 1);

    // The car's device has three outputs: the combo offers those, not eight.
    juce::StringArray outputs { u8 ("출력: 전체") };
    for (int i = 1; i <= 3; ++i)
        outputs.add (u8 ("출력 ") + juce::String (i));
    EXPECT_EQ (itemTexts (p.outputCombo), outputs);
    EXPECT_EQ (p.outputCombo.getSelectedId(), 1);
    EXPECT_EQ (p.outputChannel, -1);

    EXPECT_EQ (itemTexts (p.smoothingCombo), strings ({ "1/48 oct", "1/12 oct", "1/6 oct", "1/3 oct", "1/1 oct", u8 ("없음") }));
    EXPECT_EQ (p.smoothingCombo.getSelectedId(), 3);
    EXPECT_FLOAT_EQ (p.smoothingOctaves, 1.0f / 6.0f);
    EXPECT_EQ (itemTexts (p.phaseModeCombo), strings ({ u8 ("위상: 도달시간 제거"), u8 ("위상: 원본") }));
    EXPECT_EQ (p.phaseModeCombo.getSelectedId(), 1);
    EXPECT_EQ (itemTexts (p.referenceCombo), strings ({ u8 ("자동 (가장 빠른 채널)") }));
    EXPECT_EQ (p.referenceCombo.getSelectedId(), 1);

    EXPECT_EQ (p.offsetSlider.getValue(), 0.0);
    EXPECT_EQ (p.offsetSlider.getMinimum(), -2000.0);
    EXPECT_EQ (p.offsetSlider.getMaximum(), 2000.0);
    EXPECT_EQ (p.offsetSlider.getInterval(), 0.1);
    EXPECT_FLOAT_EQ (p.referenceOffsetMs(), 0.0f);

    EXPECT_EQ (p.statusLabel.getText(), juce::String());
    EXPECT_EQ (p.hintLabel.getText(), juce::String());
    EXPECT_EQ (p.loopbackLabel.getText(), u8 ("루프백 미보정 · 드라이버가 알려준 지연으로 보정 중"));
    EXPECT_EQ (p.sequenceButton.getButtonText(), idleText);
    EXPECT_EQ (p.stopButton.getButtonText(), u8 ("중지"));
    EXPECT_FALSE (p.stopButton.isVisible());
    EXPECT_EQ (p.loopbackButton.getX(), p.sequenceButton.getRight() + 8);

    EXPECT_EQ (p.getActiveTab(), 1);
    const char* tabTexts[] = { "채널별", "임펄스", "주파수·위상", "표" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (p.tabButtons[i].getButtonText(), u8 (tabTexts[i])) << i;
        EXPECT_EQ (p.tabButtons[i].getToggleState(), i == 0) << i;
    }

    // Every catalogue channel switched on, none measured.
    EXPECT_EQ (p.getEnabledChannels().size(), ChannelCatalogue::instance().channels.size());
    EXPECT_EQ (p.cards->getCards().size(), p.getEnabledChannels().size());
    for (const auto& card : p.cards->getCards())
    {
        EXPECT_EQ (card.delayText, "- ms") << card.id;
        EXPECT_EQ (card.snrText, u8 ("누르면 측정")) << card.id;
        EXPECT_EQ (card.state, ChannelCards::Waiting) << card.id;
    }
    EXPECT_FALSE (p.hasResults());
    EXPECT_FALSE (p.dspCard->isShown());
    EXPECT_FALSE (p.lanes->isAfterDelay());
    EXPECT_EQ (p.snrGauge.getTitle(), u8 ("신호 대 소음"));
    EXPECT_EQ (p.clarityGauge.getTitle(), u8 ("피크 선명도 (극성 판정)"));
    EXPECT_EQ (p.snrGauge.getValueText(), "-");

    struct Chart
    {
        SweepChart* chart;
        SweepChart::Mode mode;
        SweepChart::View view;
    };
    for (const auto& c : { Chart { p.impulseChart.get(), SweepChart::Impulse, { -5.0f, 80.0f, -1.2f, 1.2f } },
                           Chart { p.magnitudeChart.get(), SweepChart::Frequency, { 20.0f, 20000.0f, -40.0f, 20.0f } },
                           Chart { p.phaseChart.get(), SweepChart::Phase, { 20.0f, 20000.0f, -180.0f, 180.0f } } })
    {
        EXPECT_EQ (c.chart->getMode(), c.mode);
        EXPECT_TRUE (c.chart->getView() == c.view) << c.mode;
        EXPECT_TRUE (c.chart->getTraces().empty()) << c.mode;
    }
}

// Each tab button shows exactly its own views; the rows above and the strip below stay.
TEST (SweepPanel, EachTabShowsItsOwnViews)
{
    Screen s;
    auto& p = *s.panel;

    std::vector<std::pair<juce::Component*, int>> views {
        { p.lanes.get(), 1 },
        { p.impulseChart.get(), 2 },
        { p.magnitudeChart.get(), 3 }, { p.phaseChart.get(), 3 }, { &p.phaseModeCombo, 3 },
        { &p.table, 4 }, { &p.referenceCombo, 4 }, { &p.instructionLabel, 4 }, { &p.offsetLabel, 4 },
        { &p.offsetSlider, 4 }, { &p.autoButton, 4 }, { &p.zeroButton, 4 }, { &p.showAllButton, 4 }, { &p.hideAllButton, 4 },
    };
    const std::vector<juce::Component*> always { &p.sequenceButton, &p.loopbackButton, &p.lengthCombo, &p.averagingCombo,
                                                 &p.outputCombo, &p.smoothingCombo, &p.resetButton, &p.hintLabel,
                                                 &p.loopbackLabel, &p.statusLabel, p.carPlan.get(), &p.cardViewport,
                                                 &p.snrGauge, &p.clarityGauge };

    for (int tab : { 2, 3, 4, 1, 4 })
    {
        SCOPED_TRACE (tab);
        click (p.tabButtons[tab - 1]);
        EXPECT_EQ (p.getActiveTab(), tab);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (p.tabButtons[i].getToggleState(), i + 1 == tab) << i;
        for (const auto& [view, shownOn] : views)
            EXPECT_EQ (view->isVisible(), shownOn == tab) << view->getName() << " of tab " << shownOn;
        for (auto* view : always)
            EXPECT_TRUE (view->isVisible());

        // Nothing measured yet: the DSP values stay hidden on every tab.
        EXPECT_FALSE (p.dspCard->isVisible());
    }

    // A tab number out of range picks the nearest tab.
    p.selectTab (9);
    EXPECT_EQ (p.getActiveTab(), 4);
    p.selectTab (0);
    EXPECT_EQ (p.getActiveTab(), 1);
}

//==================================================================================================
// The sequence case: three channels, only the second routed to an output of its own. The first
// pauses and, continued, is measured on the output combo's output; the second follows on its own
// output without a pause, no sooner than 450 ms after the first result; the third pauses again
// and, continued, is measured on the output combo's output as it reads by then.
TEST (SweepPanel, TheSequencePausesForUnroutedChannelsAndFollowsTheRoutedOne)
{
    Screen s;
    auto& p = *s.panel;
    ASSERT_TRUE (s.prepare());
    ASSERT_TRUE (s.calibrate());

    p.cardMenuChosen (woofer, SweepPanel::firstOutputItem + 1);     // "Out 2"
    choose (p.outputCombo, 4);                                        // "출력 3"
    EXPECT_EQ (s.cardOf (woofer).outputText, "Out 2");

    std::vector<double> resultTimes;
    p.onResult = [&] (const std::vector<float>&, double, const std::vector<float>&, const std::vector<float>&) { resultTimes.push_back (now()); };

    click (p.sequenceButton);
    EXPECT_TRUE (p.sequenceRunning);
    EXPECT_TRUE (p.sequencePaused);
    EXPECT_EQ (p.sequenceButton.getButtonText(), u8 ("계속 — ") + s.nameOf (tweeter));
    EXPECT_EQ (p.hintLabel.getText(), pausedHint (s.nameOf (tweeter)));
    EXPECT_FALSE (p.isMeasuring());
    EXPECT_FALSE (p.hasResults());

    // The stop button comes in between the sequence and loopback buttons.
    EXPECT_TRUE (p.stopButton.isVisible());
    EXPECT_EQ (p.stopButton.getX(), p.sequenceButton.getRight() + 8);
    EXPECT_EQ (p.loopbackButton.getX(), p.stopButton.getRight() + 8);

    // Continue, and watch every message-loop turn until the third channel pauses.
    struct Moment
    {
        double atMs;                // the turn that brought it had ended by here
        juce::String button, hint, measuring;
        size_t results;
    };
    std::vector<Moment> moments;
    const auto snapshot = [&] (double atMs)
    {
        Moment m { atMs, p.sequenceButton.getButtonText(), p.hintLabel.getText(), p.cards->getMeasuringId(), p.numResults() };
        if (moments.empty() || m.button != moments.back().button || m.hint != moments.back().hint
            || m.measuring != moments.back().measuring || m.results != moments.back().results)
            moments.push_back (m);
    };

    const double guardEnd = now() + harness::hangGuardMs;
    snapshot (now());
    p.sequenceButton.triggerClick();

    while (! (p.sequencePaused && p.numResults() == 2))
    {
        ASSERT_LT (now(), guardEnd) << "hang guard: the sequence never paused before the third channel";
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
        snapshot (now());
    }

    const auto firstWith = [&] (const std::function<bool (const Moment&)>& test) -> const Moment*
    {
        const auto found = std::find_if (moments.begin(), moments.end(), test);
        return found != moments.end() ? &*found : nullptr;
    };

    const auto* first = firstWith ([&] (const Moment& m) { return m.measuring == tweeter; });
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->button, runningText);
    EXPECT_EQ (first->hint, u8 ("연속 측정 1 / 3 : ") + s.nameOf (tweeter));

    const auto* second = firstWith ([&] (const Moment& m) { return m.measuring == woofer; });
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->button, runningText);
    EXPECT_EQ (second->hint, u8 ("연속 측정 2 / 3 : ") + s.nameOf (woofer));
    ASSERT_GE (resultTimes.size(), 1u);
    // A change is seen after the turn that made it, so this is an upper bound of when the
    // woofer's pass began, and the continuation may not come before the delay.
    EXPECT_GE (second->atMs - resultTimes[0], SweepPanel::continuationDelayMs);

    // From the continue to the last pause the button never asked to continue.
    ASSERT_GE (moments.size(), 3u);
    for (size_t i = 1; i + 1 < moments.size(); ++i)
        EXPECT_EQ (moments[i].button, runningText) << i << ": " << moments[i].hint;

    EXPECT_EQ (p.sequenceButton.getButtonText(), u8 ("계속 — ") + s.nameOf (sub));
    EXPECT_EQ (p.hintLabel.getText(), pausedHint (s.nameOf (sub)));
    EXPECT_FALSE (p.isMeasuring());

    // The tweeter on the combo's output 3, the woofer on its own output 2.
    EXPECT_NEAR (sweeptest::takeAt (p, tweeter).delayMs, arrivalMsOf (2), 0.01);
    EXPECT_NEAR (sweeptest::takeAt (p, woofer).delayMs, arrivalMsOf (1), 0.01);
    EXPECT_FALSE (sweeptest::takeAt (p, woofer).polarityPositive);

    // The combo now says output 1: the continued third channel goes there.
    choose (p.outputCombo, 2);
    click (p.sequenceButton);
    ASSERT_TRUE (pumpUntil ([&] { return ! p.sequenceRunning; }));
    EXPECT_NEAR (sweeptest::takeAt (p, sub).delayMs, arrivalMsOf (0), 0.01);
    EXPECT_EQ (resultTimes.size(), 3u);

    EXPECT_EQ (p.hintLabel.getText(), finishedHint);
    EXPECT_EQ (p.sequenceButton.getButtonText(), idleText);
    EXPECT_FALSE (p.stopButton.isVisible());
    EXPECT_EQ (p.loopbackButton.getX(), p.sequenceButton.getRight() + 8);
    EXPECT_TRUE (p.dspCard->isShown());
    EXPECT_TRUE (p.dspCard->isVisible());
    EXPECT_TRUE (p.lanes->isAfterDelay());
}

// Stopping while paused: the buttons as before, the stop said, nothing measured, then or later.
TEST (SweepPanel, StopWhilePausedMeasuresNothing)
{
    Screen s;
    auto& p = *s.panel;
    ASSERT_TRUE (s.prepare());

    click (p.sequenceButton);
    ASSERT_TRUE (p.sequencePaused);

    click (p.stopButton);
    EXPECT_FALSE (p.sequenceRunning);
    EXPECT_FALSE (p.sequencePaused);
    EXPECT_EQ (p.sequenceButton.getButtonText(), idleText);
    EXPECT_FALSE (p.stopButton.isVisible());
    EXPECT_EQ (p.loopbackButton.getX(), p.sequenceButton.getRight() + 8);
    EXPECT_EQ (p.hintLabel.getText(), stoppedHint);

    bool later = false;
    juce::Timer::callAfterDelay (SweepPanel::continuationDelayMs + 250, [&] { later = true; });
    ASSERT_TRUE (pumpUntil ([&] { return later; }));
    EXPECT_FALSE (p.isMeasuring());
    EXPECT_FALSE (p.hasResults());

    // The next press starts afresh, paused before the first channel again.
    click (p.sequenceButton);
    EXPECT_TRUE (p.sequencePaused);
    EXPECT_EQ (p.sequenceButton.getButtonText(), u8 ("계속 — ") + s.nameOf (tweeter));
}

// No channel switched on: nothing starts, and the hint says where to switch them on.
TEST (SweepPanel, NoEnabledChannelStartsNothing)
{
    Screen s;
    auto& p = *s.panel;
    p.setEnabledChannels ({});
    EXPECT_TRUE (p.cards->getCards().empty());

    click (p.sequenceButton);
    EXPECT_EQ (p.hintLabel.getText(), u8 ("켜진 채널이 없습니다. 채널 구성에서 측정할 채널을 켜세요."));
    EXPECT_FALSE (p.sequenceRunning);
    EXPECT_FALSE (p.isMeasuring());
    EXPECT_FALSE (p.stopButton.isVisible());
    EXPECT_EQ (p.sequenceButton.getButtonText(), idleText);
}

// One channel switched on and no output of its own: measured at once on the combo's output.
// The enabled channels are the model's: a change written to the model by anyone rebuilds the cards,
// the lanes and the car plan, and the screen's setter is a write of the model.
TEST (SweepPanel, TheEnabledChannelsComeFromTheModel)
{
    Screen s;
    auto& p = *s.panel;

    const auto idsOf = [] (const auto& items)
    {
        std::vector<juce::String> ids;
        for (const auto& item : items)
            ids.push_back (item.id);
        return ids;
    };

    struct Case { std::set<juce::String> enabled; std::vector<juce::String> shown; };
    const Case cases[] = {
        { { sub, tweeter }, { tweeter, sub } },          // in channel-list order, not set order
        { { woofer }, { woofer } },
        { { woofer, "no_such_channel" }, { woofer } },   // an id the list lacks shows nothing
        { {}, {} },
    };

    for (const auto& c : cases)
    {
        s.model.setEnabledChannels (c.enabled);
        EXPECT_EQ (p.getEnabledChannels(), c.enabled);
        EXPECT_EQ (idsOf (p.cards->getCards()), c.shown);
        EXPECT_EQ (idsOf (p.lanes->getLanes()), c.shown);
        EXPECT_EQ (idsOf (p.carPlan->getSpeakers()), c.shown);
    }

    p.setEnabledChannels ({ tweeter, woofer });
    EXPECT_EQ (s.model.getEnabledChannels(), (std::set<juce::String> { tweeter, woofer }));
    EXPECT_EQ (idsOf (p.cards->getCards()), (std::vector<juce::String> { tweeter, woofer }));
}

// The lanes draw the takes' own impulse responses, with the peak their views found. Once a load
// replaced the takes, the lanes may hold the last reference to one: it goes to the store's worker
// with the lanes replaced, and is never freed in a message-thread callback.
TEST (SweepPanel, LanesShareTheTakesAndGiveThemUpOffTheMessageThread)
{
    struct Freed
    {
        std::atomic<bool> done { false }, onMessageThread { false };
    };

    auto freed = std::make_shared<Freed>();
    Screen s;
    auto& p = *s.panel;
    const auto laneOf = [&p] (const juce::String& id) -> const IRLanes::Lane*
    {
        for (const auto& lane : p.lanes->getLanes())
            if (lane.id == id && lane.hasResult)
                return &lane;
        return nullptr;
    };

    {
        auto loaded = std::shared_ptr<const Session::Measurement> (new Session::Measurement (sweeptest::smallRecord (tweeter, 1.0f)),
                                                                   [freed] (const Session::Measurement* m)
                                                                   {
                                                                       freed->onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                                                                       delete m;
                                                                       freed->done = true;
                                                                   });
        s.model.adoptResults ({ loaded });
        ASSERT_TRUE (pumpUntil ([&] { return ! p.isRemakingViews(); }));
        const auto* lane = laneOf (tweeter);
        ASSERT_NE (lane, nullptr);
        EXPECT_EQ (lane->ir.data(), loaded->ir.data()) << "a copy of the take's curve";
        EXPECT_EQ (lane->peakIndex, 1);
    }

    s.model.setResults ({ sweeptest::smallRecord (tweeter, 2.0f) });
    ASSERT_TRUE (pumpUntil ([&] { return ! p.isRemakingViews(); }));
    const auto* lane = laneOf (tweeter);
    const auto* take = s.model.findResult (tweeter);
    ASSERT_TRUE (lane != nullptr && take != nullptr);
    EXPECT_EQ (lane->ir.data(), take->ir.data());
    ASSERT_TRUE (pumpUntil ([&] { return freed->done.load(); }));
    EXPECT_FALSE (freed->onMessageThread.load());
}

TEST (SweepPanel, ALoneChannelIsMeasuredWithoutAPause)
{
    Screen s;
    auto& p = *s.panel;
    ASSERT_TRUE (s.prepare());
    ASSERT_TRUE (s.calibrate());
    p.setEnabledChannels ({ woofer });
    choose (p.outputCombo, 4);          // "출력 3"

    p.sequenceButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return p.sequenceRunning; }));
    EXPECT_TRUE (p.isMeasuring());
    EXPECT_FALSE (p.sequencePaused);
    EXPECT_EQ (p.cards->getMeasuringId(), woofer);
    EXPECT_EQ (p.hintLabel.getText(), u8 ("연속 측정 1 / 1 : ") + s.nameOf (woofer));

    ASSERT_TRUE (pumpUntil ([&] { return ! p.sequenceRunning; }));
    EXPECT_EQ (p.hintLabel.getText(), finishedHint);
    ASSERT_EQ (p.numResults(), 1u);
    EXPECT_NEAR (sweeptest::takeAt (p, woofer).delayMs, arrivalMsOf (2), 0.01);
    EXPECT_TRUE (p.dspCard->isShown());
    ASSERT_EQ (p.dspCard->getRows().size(), 1u);
    EXPECT_EQ (p.dspCard->getRows()[0].delayText, "+0.00 ms");
}

// While a routed sequence measures in real time, the sequence button, the stop button and leaving
// the screen each stop the pass and the sequence, and nothing is measured afterwards.
TEST (SweepPanel, StoppingDuringAPassStopsEverything)
{
    struct Case
    {
        const char* what;
        std::function<void (SweepPanel&)> stop;
        juce::String hint;
    };

    const Case cases[] {
        { "the sequence button", [] (SweepPanel& p) { click (p.sequenceButton); }, SweepTexts::stopped() },
        { "the stop button", [] (SweepPanel& p) { click (p.stopButton); }, SweepTexts::stopped() },
        { "leaving the screen", [] (SweepPanel& p) { p.deactivate(); }, SweepTexts::stopped() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Screen s (harness::realTime);
        auto& p = *s.panel;
        ASSERT_TRUE (s.prepare());

        for (const auto& path : paths)
            p.cardMenuChosen (path.id, SweepPanel::firstOutputItem + path.output);

        click (p.sequenceButton);
        ASSERT_TRUE (p.isMeasuring());
        EXPECT_EQ (p.sequenceButton.getButtonText(), runningText);
        EXPECT_EQ (p.cards->getMeasuringId(), tweeter);

        c.stop (p);
        EXPECT_FALSE (p.isMeasuring());
        EXPECT_TRUE (p.isIdle());
        EXPECT_FALSE (p.sequenceRunning);
        EXPECT_EQ (p.sequenceButton.getButtonText(), idleText);
        EXPECT_FALSE (p.stopButton.isVisible());
        EXPECT_EQ (p.hintLabel.getText(), c.hint);
        EXPECT_EQ (p.cards->getMeasuringId(), juce::String());
        EXPECT_EQ (p.lanes->getMeasuringId(), juce::String());
        EXPECT_FALSE (p.progressStep());

        bool later = false;
        juce::Timer::callAfterDelay (SweepPanel::continuationDelayMs + 250, [&] { later = true; });
        ASSERT_TRUE (pumpUntil ([&] { return later; }));
        EXPECT_FALSE (p.isMeasuring());
        EXPECT_FALSE (p.hasResults());
        EXPECT_FALSE (p.dspCard->isShown());
    }
}

// A channel routed to an output the car does not have: the device refuses its pass, and the
// sequence stops there with the refusal in the hint line.
TEST (SweepPanel, AnOutputTheCarLacksStopsTheSequenceWithTheRefusal)
{
    Screen s;
    auto& p = *s.panel;
    ASSERT_TRUE (s.prepare());
    p.cardMenuChosen (tweeter, SweepPanel::firstOutputItem);
    p.cardMenuChosen (woofer, SweepPanel::firstOutputItem + 7);     // "Out 8" of a three-output car
    p.cardMenuChosen (sub, SweepPanel::firstOutputItem + 2);

    click (p.sequenceButton);
    ASSERT_TRUE (pumpUntil ([&] { return ! p.sequenceRunning; }));

    EXPECT_TRUE (p.hintLabel.getText().contains (u8 ("출력 8번"))) << p.hintLabel.getText();
    EXPECT_EQ (p.numResults(), 1u);
    EXPECT_TRUE (p.hasResult (tweeter));
    EXPECT_FALSE (p.isMeasuring());
    EXPECT_EQ (p.sequenceButton.getButtonText(), idleText);
    EXPECT_FALSE (p.stopButton.isVisible());
    EXPECT_FALSE (p.dspCard->isShown());
}

//==================================================================================================
// The progress text of a pass in real time, as the display frames set it: "준비" during the
// pre-roll, then the sweep's frequency rising to 20.0 kHz. The loopback calibration shows none.
TEST (SweepPanel, ProgressTextFollowsTheSweepButNotTheCalibration)
{
    Screen s (harness::realTime);
    auto& p = *s.panel;
    ASSERT_TRUE (s.prepare());

    // One frame per message-loop turn for as long as the pass runs.
    std::vector<juce::String> texts, statuses;
    float highestCardProgress = 0.0f;
    const auto runFrames = [&]
    {
        const double guardEnd = now() + harness::hangGuardMs;

        while (p.progressStep())
        {
            if (texts.empty() || texts.back() != p.lanes->getStatusText())
                texts.push_back (p.lanes->getStatusText());
            highestCardProgress = std::max (highestCardProgress, p.cards->getProgress());
            if (statuses.empty() || statuses.back() != p.statusLabel.getText())
                statuses.push_back (p.statusLabel.getText());
            if (now() > guardEnd)
                return ::testing::AssertionFailure() << "hang guard: the pass never ended";
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return ::testing::AssertionSuccess();
    };

    // The calibration.
    const int microphone = s.rig.engine.getInputChannel();
    s.rig.engine.setInputChannel (loopbackInput);
    choose (p.outputCombo, 2);
    click (p.loopbackButton);
    ASSERT_TRUE (p.isMeasuring());
    ASSERT_TRUE (runFrames());
    s.rig.engine.setInputChannel (microphone);
    ASSERT_TRUE (p.getLoopback().calibrated) << p.hintLabel.getText();
    EXPECT_EQ (texts, std::vector<juce::String> { juce::String() });
    EXPECT_EQ (p.cards->getMeasuringId(), juce::String());
    for (const auto& status : statuses)
        EXPECT_TRUE (status.isEmpty() || status == u8 ("루프백 보정 중 (출력을 입력에 직접 연결)")) << status;

    // A channel, by a click on its card.
    texts.clear();
    statuses.clear();
    p.cardClicked (tweeter);
    ASSERT_TRUE (p.isMeasuring());
    ASSERT_TRUE (runFrames());
    ASSERT_TRUE (p.hasResult (tweeter)) << p.hintLabel.getText();

    const auto prefix = s.nameOf (tweeter) + u8 (" 스윕 ");
    ASSERT_GE (texts.size(), 2u);
    EXPECT_EQ (texts.front(), prefix + u8 ("준비"));
    EXPECT_EQ (texts.back(), prefix + "20 kHz");

    double previousHz = 0.0;
    for (size_t i = 1; i < texts.size(); ++i)
    {
        const auto& text = texts[i];
        ASSERT_TRUE (text.startsWith (prefix)) << text;
        const auto frequency = text.substring (prefix.length());
        const bool kHz = frequency.endsWith (" kHz");
        ASSERT_TRUE (kHz || frequency.endsWith (" Hz")) << text;
        const double hz = frequency.upToFirstOccurrenceOf (" ", false, false).getDoubleValue() * (kHz ? 1000.0 : 1.0);
        EXPECT_GE (hz, 20.0) << text;
        EXPECT_GE (hz, previousHz) << text << " after " << texts[i - 1];
        previousHz = hz;
    }

    EXPECT_FLOAT_EQ (highestCardProgress, 1.0f);
    EXPECT_EQ (p.lanes->getStatusText(), juce::String());
    for (const auto& status : statuses)
        EXPECT_TRUE (status.isEmpty() || status == u8 ("측정 중: ") + s.nameOf (tweeter)
                     || status == u8 ("루프백 보정 중 (출력을 입력에 직접 연결)")) << status;
    // The status names the channel as its card does, not by its key.
    EXPECT_NE (s.nameOf (tweeter), tweeter);
    EXPECT_NE (std::find (statuses.begin(), statuses.end(), u8 ("측정 중: ") + s.nameOf (tweeter)), statuses.end());
}

// The frequency text of a fraction of the sweep, as every frequency reads (LevelText::hertz).
TEST (SweepPanel, ProgressTextOfAFraction)
{
    // The fraction at which the sweep passes a frequency: 20 * 1000^p Hz.
    const auto at = [] (double hz) { return static_cast<float> (std::log (hz / 20.0) / std::log (1000.0)); };

    const std::pair<float, const char*> cases[] {
        { 0.0f, "준비" },
        { -0.5f, "준비" },
        { std::numeric_limits<float>::quiet_NaN(), "준비" },
        { 1.0e-6f, "20 Hz" },
        { at (999.4), "999 Hz" },
        { at (1000.5), "1 kHz" },
        { at (12340.0), "12.3 kHz" },
        { 1.0f, "20 kHz" },
        { 1.5f, "20 kHz" },
    };

    for (const auto& [fraction, frequency] : cases)
        EXPECT_EQ (SweepPanel::progressText (u8 ("서브우퍼"), fraction), u8 ("서브우퍼 스윕 ") + u8 (frequency)) << fraction;
}

//==================================================================================================
// The screen after a loopback calibration and a finished sequence over the three channels, each
// routed to its own output.
class MeasuredSweepPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (s.prepare());
        ASSERT_TRUE (s.calibrate());
        ASSERT_TRUE (s.measureAllRouted());
        ASSERT_EQ (p.numResults(), 3u);
    }

    Screen s;
    SweepPanel& p = *s.panel;
};

// What the installer reads: the delays to add and the polarities, the table against the earliest
// channel with the instructions, the distances and outputs on the cards.
TEST_F (MeasuredSweepPanel, TheFinishedSequenceShowsTheValuesToEnter)
{
    for (const auto& path : paths)
    {
        EXPECT_NEAR (sweeptest::takeAt (p, path.id).delayMs, arrivalMsOf (path.output), 0.01) << path.id;
        EXPECT_EQ (sweeptest::takeAt (p, path.id).polarityPositive, ! path.inverted) << path.id;
    }

    EXPECT_TRUE (p.dspCard->isShown());
    EXPECT_TRUE (p.dspCard->isVisible());
    EXPECT_TRUE (p.lanes->isAfterDelay());

    const auto& rows = p.dspCard->getRows();
    ASSERT_EQ (rows.size(), 3u);
    const std::pair<const char*, const char*> expected[] { { "+2.70 ms", "정상" }, { "+1.20 ms", "극성 반전" }, { "+0.00 ms", "정상" } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (rows[i].name, s.nameOf (paths[i].id)) << i;
        EXPECT_EQ (rows[i].delayText, expected[i].first) << i;
        EXPECT_EQ (rows[i].polarityText, u8 (expected[i].second)) << i;
    }

    const auto& table = p.tableModel.getRows();
    ASSERT_EQ (table.size(), 3u);
    EXPECT_EQ (table[0].vsRefText, u8 ("기준"));
    EXPECT_EQ (table[1].vsRefText, "+1.50ms");
    EXPECT_EQ (table[2].vsRefText, "+2.70ms");
    EXPECT_EQ (table[0].polarityText, u8 ("정상"));
    EXPECT_EQ (table[1].polarityText, u8 ("역상"));
    EXPECT_EQ (table[2].polarityText, u8 ("정상"));
    EXPECT_EQ (p.table.getNumRows(), 3);
    EXPECT_EQ (p.instructionLabel.getText(), s.nameOf (tweeter) + u8 (": DSP 지연 +2.70 ms 추가\n")
                                             + s.nameOf (woofer) + u8 (": DSP 지연 +1.20 ms 추가\n")
                                             + "(" + s.nameOf (sub) + u8 (": 가장 먼 채널 — 지연 0 ms 그대로)"));
    EXPECT_EQ (itemTexts (p.referenceCombo),
               strings ({ u8 ("자동 (가장 빠른 채널)"), s.nameOf (tweeter), s.nameOf (woofer), s.nameOf (sub) }));

    const char* distances[] = { "≈0.34 m", "≈0.86 m", "≈1.27 m" };
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& card = s.cardOf (paths[i].id);
        EXPECT_EQ (card.distanceText, u8 (distances[i])) << i;
        EXPECT_EQ (card.outputText, "Out " + juce::String (paths[i].output + 1)) << i;
    }
    EXPECT_EQ (s.cardOf (woofer).state, ChannelCards::PolarityReversed);

    // The card belongs to the first tab and comes back with it.
    click (p.tabButtons[1]);
    EXPECT_FALSE (p.dspCard->isVisible());
    click (p.tabButtons[0]);
    EXPECT_TRUE (p.dspCard->isVisible());
}

// The session model holds every channel's take as the screen shows it: the arrival and polarity
// the table reads, the level the car gives, the impulse and the unsmoothed magnitude the charts
// draw, and the lanes' arrivals; the exchange getters hand out the model's records. A second screen
// made on that model shows the same values from its start.
TEST_F (MeasuredSweepPanel, TheModelHoldsWhatTheScreenShows)
{
    choose (p.smoothingCombo, 6);   // "없음": the charts draw the curves as measured

    const auto records = s.model.getResults();
    const auto exported = p.getResults();
    const auto& table = p.tableModel.getRows();
    const auto& lanes = p.lanes->getLanes();
    ASSERT_EQ (records.size(), 3u);
    ASSERT_EQ (exported.size(), 3u);
    ASSERT_EQ (table.size(), 3u);
    ASSERT_EQ (lanes.size(), 3u);

    // The paths run in id order too: fl_tw, fr_wf, sub_l.
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& record = records[i];
        const auto& path = paths[i];
        SCOPED_TRACE (path.id);
        ASSERT_EQ (record.id, path.id);

        // What the car was built with: every path 6 dB below a unity path's 35.68 dB.
        EXPECT_NEAR (record.delayMs, arrivalMsOf (path.output), 0.01);
        EXPECT_EQ (record.polarityPositive, ! path.inverted);
        EXPECT_TRUE (record.polarityCertain);
        ASSERT_TRUE (record.levelDb.has_value());
        EXPECT_NEAR (*record.levelDb, 35.68f - 6.0f, 0.5f);
        EXPECT_FALSE (record.magDb.empty());

        EXPECT_EQ (table[i].id, record.id);
        EXPECT_EQ (table[i].delayText, juce::String (record.delayMs, 2) + "ms");
        EXPECT_EQ (table[i].polarityPositive, record.polarityPositive);
        EXPECT_EQ (table[i].polarityCertain, record.polarityCertain);
        EXPECT_EQ (table[i].name, record.name);
        EXPECT_EQ (table[i].colour, record.colour);
        EXPECT_EQ (p.impulseChart->getTraces().at (path.id).ys, record.ir);
        EXPECT_EQ (p.magnitudeChart->getTraces().at (path.id).ys, withoutFirstBin (record.magDb));
        EXPECT_EQ (lanes[i].id, record.id);
        EXPECT_FLOAT_EQ (lanes[i].peakTimeMs, record.delayMs);

        EXPECT_EQ (exported[i].name, record.name);
        EXPECT_EQ (exported[i].delayMs, record.delayMs);
        EXPECT_EQ (exported[i].polarityPositive, record.polarityPositive);
        EXPECT_EQ (exported[i].levelDb, record.levelDb);
        EXPECT_EQ (exported[i].magDb, record.magDb);
    }

    // One take each, all unclipped: each is its channel's baseline.
    const auto baseline = s.model.getBaseline();
    ASSERT_EQ (baseline.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (baseline[i].id, records[i].id) << i;
        EXPECT_EQ (baseline[i].delayMs, records[i].delayMs) << i;
        EXPECT_EQ (baseline[i].magDb, records[i].magDb) << i;
    }

    SweepPanel second (s.rig.engine, s.model);
    second.setSize (p.getWidth(), p.getHeight());
    const auto& secondTable = second.tableModel.getRows();
    ASSERT_EQ (secondTable.size(), 3u);
    ASSERT_EQ (second.cards->getCards().size(), p.cards->getCards().size());

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (secondTable[i].delayText, table[i].delayText) << i;
        EXPECT_EQ (secondTable[i].polarityText, table[i].polarityText) << i;
        EXPECT_EQ (s.cardOf (paths[i].id).delayText, testsupport::deref (cardIn (second, paths[i].id)).delayText) << i;
        EXPECT_EQ (s.cardOf (paths[i].id).state, testsupport::deref (cardIn (second, paths[i].id)).state) << i;
    }
}

// The output items of the card menu: 101..108 route the channel to output 1..8, as the card and
// the next pass show; 100 gives it back to the output combo.
TEST_F (MeasuredSweepPanel, CardMenuOutputItemsRouteTheChannel)
{
    choose (p.outputCombo, 3);      // "출력 2"

    for (int item = SweepPanel::firstOutputItem; item < SweepPanel::firstOutputItem + 8; ++item)
    {
        p.cardMenuChosen (sub, item);
        EXPECT_EQ (p.outputAssignments.at (sub), item - 101) << item;
        EXPECT_EQ (p.outputFor (sub), item - 101) << item;
        EXPECT_EQ (s.cardOf (sub).outputText, "Out " + juce::String (item - 100)) << item;
    }

    p.cardMenuChosen (sub, SweepPanel::followOutputChoiceItem);
    EXPECT_EQ (p.outputAssignments.count (sub), 0u);
    EXPECT_EQ (p.outputFor (sub), 1);
    EXPECT_EQ (s.cardOf (sub).outputText, juce::String());
    EXPECT_EQ (s.cardOf (tweeter).outputText, "Out 1");

    // Routed to output 1 it measures the first path.
    p.cardMenuChosen (sub, SweepPanel::firstOutputItem);
    p.cardMenuChosen (sub, SweepPanel::measureItem);
    ASSERT_TRUE (pumpUntil ([&] { return p.isIdle(); }));
    EXPECT_NEAR (sweeptest::takeAt (p, sub).delayMs, arrivalMsOf (0), 0.01);
}

// "이 채널 측정" measures the channel on its output while idle, and nothing while a pass runs.
TEST_F (MeasuredSweepPanel, CardMenuMeasureItemOnlyWhileIdle)
{
    p.cardMenuChosen (sub, SweepPanel::followOutputChoiceItem);
    choose (p.outputCombo, 3);      // "출력 2"

    p.cardMenuChosen (sub, SweepPanel::measureItem);
    EXPECT_TRUE (p.isMeasuring());
    EXPECT_EQ (p.cards->getMeasuringId(), sub);
    EXPECT_EQ (p.outputChannel, 1);

    // Busy: neither another channel nor a reset.
    p.cardMenuChosen (tweeter, SweepPanel::measureItem);
    p.cardClicked (woofer);
    p.resetButtonClicked();
    EXPECT_EQ (p.cards->getMeasuringId(), sub);
    EXPECT_EQ (p.numResults(), 3u);

    ASSERT_TRUE (pumpUntil ([&] { return p.isIdle(); }));
    EXPECT_NEAR (sweeptest::takeAt (p, sub).delayMs, arrivalMsOf (1), 0.01);
    EXPECT_NEAR (sweeptest::takeAt (p, tweeter).delayMs, arrivalMsOf (0), 0.01);
}

// "그래프에서 숨기기" / "그래프에 표시": the result's flag, its curve on all three charts and its card
// and lane, the others untouched; a channel without a result has nothing to hide.
TEST_F (MeasuredSweepPanel, CardMenuTogglesTheCurvesOfOneChannel)
{
    const auto visibleOn = [&] (const juce::String& id)
    {
        int n = 0;
        for (auto* chart : chartsOf (p))
            n += chart->getTraces().at (id).visible ? 1 : 0;
        return n;
    };
    const auto laneOf = [&] (const juce::String& id)
    {
        for (const auto& lane : p.lanes->getLanes())
            if (lane.id == id)
                return lane;
        return IRLanes::Lane {};
    };

    for (bool visible : { false, true })
    {
        SCOPED_TRACE (visible);
        p.cardMenuChosen (woofer, SweepPanel::toggleVisibleItem);
        EXPECT_EQ (sweeptest::takeAt (p, woofer).visible, visible);
        EXPECT_EQ (visibleOn (woofer), visible ? 3 : 0);
        EXPECT_EQ (s.cardOf (woofer).hidden, ! visible);
        EXPECT_EQ (laneOf (woofer).hidden, ! visible);
        EXPECT_EQ (visibleOn (tweeter), 3);
        EXPECT_EQ (visibleOn (sub), 3);
        EXPECT_FALSE (s.cardOf (sub).hidden);
    }

    const juce::String unmeasured { "fl_mr" };
    p.cardMenuChosen (unmeasured, SweepPanel::toggleVisibleItem);
    EXPECT_FALSE (p.hasResult (unmeasured));
    for (auto* chart : chartsOf (p))
        EXPECT_EQ (chart->getTraces().count (unmeasured), 0u);
}

// A picked colour reaches the channel's three curves, its "Channel" cell and the record other
// screens read, made opaque; the other channels keep theirs.
TEST_F (MeasuredSweepPanel, APickedColourReachesCurvesTableAndRecords)
{
    const auto tweeterColour = p.colourFor (tweeter);

    // Nothing to edit before the menu named a channel.
    p.colourChosen (juce::Colour (0xff102030));
    EXPECT_TRUE (p.colourOverrides.empty());

    p.colourEditChannel = woofer;
    p.colourChosen (juce::Colour (0x80123456));
    constexpr juce::uint32 picked = 0xff123456;
    EXPECT_EQ (p.colourFor (woofer), picked);

    for (auto* chart : chartsOf (p))
    {
        EXPECT_EQ (chart->getTraces().at (woofer).colour, picked) << chart->getMode();
        EXPECT_EQ (chart->getTraces().at (tweeter).colour, tweeterColour) << chart->getMode();
    }

    for (const auto& row : p.tableModel.getRows())
    {
        const auto expected = row.id == woofer ? picked : p.colourFor (row.id);
        EXPECT_EQ (row.colour, expected) << row.id;
        EXPECT_EQ (SweepTableModel::cellOf (row, SweepTableModel::channelColumn).colour, juce::Colour (expected)) << row.id;
    }

    for (const auto& record : p.getResults())
        EXPECT_EQ (record.colour, record.id == woofer ? picked : p.colourFor (record.id)) << record.id;
}

// "없음" shows the curves as measured; "1/6 oct" smooths both again.
TEST_F (MeasuredSweepPanel, NoSmoothingShowsTheMeasuredCurves)
{
    const auto w = [this] { return sweeptest::takeAt (p, woofer); };
    EXPECT_NE (w().displayMagnitudeDb, w().magnitudeDb);
    EXPECT_NE (w().displayPhaseDeg, w().phaseDeg);

    choose (p.smoothingCombo, 6);
    EXPECT_EQ (p.smoothingOctaves, 0.0f);

    for (const auto& [id, data] : sweeptest::takesOf (p))
    {
        EXPECT_EQ (data.displayMagnitudeDb, data.magnitudeDb) << id;
        EXPECT_EQ (data.displayPhaseDeg, data.phaseDeg) << id;
        EXPECT_EQ (p.magnitudeChart->getTraces().at (id).ys, withoutFirstBin (data.magnitudeDb)) << id;
        EXPECT_EQ (p.phaseChart->getTraces().at (id).ys, withoutFirstBin (data.phaseDeg)) << id;
    }

    choose (p.smoothingCombo, 3);
    EXPECT_NE (w().displayMagnitudeDb, w().magnitudeDb);
    EXPECT_NE (w().displayPhaseDeg, w().phaseDeg);
}

// "위상: 원본" at 1/6 octave: the magnitude smoothed as before, the phase unsmoothed with the peak
// time's rotation put back (360 f t degrees of lag).
TEST_F (MeasuredSweepPanel, PhaseAsMeasuredSmoothsOnlyTheMagnitude)
{
    std::map<juce::String, std::vector<float>> smoothedMagnitudes;
    for (const auto& [id, data] : sweeptest::takesOf (p))
        smoothedMagnitudes[id] = data.displayMagnitudeDb;

    choose (p.phaseModeCombo, 2);

    for (const auto& [id, data] : sweeptest::takesOf (p))
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (data.displayMagnitudeDb, smoothedMagnitudes.at (id));
        EXPECT_NE (data.displayMagnitudeDb, data.magnitudeDb);
        ASSERT_EQ (data.displayPhaseDeg.size(), data.phaseDeg.size());

        const double binHz = data.sampleRate / 2.0 / static_cast<double> (data.phaseDeg.size() - 1);
        int wrong = 0;
        for (size_t i = 0; i < data.phaseDeg.size(); ++i)
        {
            const double lag = 360.0 * static_cast<double> (i) * binHz * static_cast<double> (data.peakTimeMs) / 1000.0;
            const double difference = std::remainder (static_cast<double> (data.displayPhaseDeg[i])
                                                      - (static_cast<double> (data.phaseDeg[i]) - lag), 360.0);
            wrong += std::abs (difference) > 0.05 ? 1 : 0;
        }
        EXPECT_EQ (wrong, 0);
        EXPECT_EQ (p.phaseChart->getTraces().at (id).ys, withoutFirstBin (data.displayPhaseDeg));
    }

    choose (p.phaseModeCombo, 1);
    EXPECT_NE (sweeptest::takeAt (p, woofer).displayPhaseDeg, sweeptest::takeAt (p, woofer).phaseDeg);
}

// "자동" puts the earliest channel's peak at 0 ms on the impulse chart and in the lanes; "0" puts
// every peak back at its arrival; a dragged slider moves them as well.
TEST_F (MeasuredSweepPanel, AutoAndZeroMoveTheOffset)
{
    click (p.tabButtons[3]);
    const auto earliest = sweeptest::takeAt (p, tweeter).delayMs;

    const auto lanePeak = [&] (const juce::String& id)
    {
        for (const auto& lane : p.lanes->getLanes())
            if (lane.id == id)
                return lane.peakTimeMs;
        return -1.0e9f;
    };

    click (p.autoButton);       // delivers the slider's notification too
    EXPECT_NEAR (p.offsetSlider.getValue(), earliest, 0.05);
    EXPECT_NEAR (peakTimeOnChart (*p.impulseChart, tweeter), 0.0, 0.05);
    EXPECT_NEAR (peakTimeOnChart (*p.impulseChart, sub), arrivalMsOf (2) - arrivalMsOf (0), 0.06);
    EXPECT_NEAR (lanePeak (tweeter), 0.0f, 0.05f);

    click (p.zeroButton);
    EXPECT_EQ (p.offsetSlider.getValue(), 0.0);
    for (const auto& path : paths)
    {
        EXPECT_NEAR (peakTimeOnChart (*p.impulseChart, path.id), arrivalMsOf (path.output), 0.03) << path.id;
        EXPECT_NEAR (lanePeak (path.id), arrivalMsOf (path.output), 0.01) << path.id;
    }

    p.offsetSlider.setValue (-10.0, juce::sendNotificationSync);
    EXPECT_NEAR (peakTimeOnChart (*p.impulseChart, woofer), arrivalMsOf (1) + 10.0, 0.03);

    // With nothing measured "자동" leaves the slider where it is.
    click (p.resetButton);
    click (p.autoButton);
    EXPECT_EQ (p.offsetSlider.getValue(), -10.0);
}

// Results written into the model elsewhere (a loaded session): the charts the store's worker works
// out with the views are the ones the screen makes itself, and an offset moved while they were made
// puts the impulses where the slider says.
TEST_F (MeasuredSweepPanel, ChartsOfViewsMadeOnTheWorkerAreTheScreensOwn)
{
    const auto tracesOf = [this]
    {
        std::vector<std::map<juce::String, SweepChart::Trace>> traces;
        for (auto* chart : chartsOf (p))
            traces.push_back (chart->getTraces());
        return traces;
    };
    const auto sameTraces = [] (const std::map<juce::String, SweepChart::Trace>& a, const std::map<juce::String, SweepChart::Trace>& b)
    {
        if (a.size() != b.size())
            return false;
        for (const auto& [id, t] : a)
        {
            const auto other = b.find (id);
            if (other == b.end() || other->second.xs != t.xs || other->second.ys != t.ys || other->second.colour != t.colour
                || other->second.name != t.name || other->second.visible != t.visible)
                return false;
        }
        return true;
    };

    p.refreshCharts();
    const auto own = tracesOf();
    s.model.setResults (s.model.getResults());
    ASSERT_TRUE (p.isRemakingViews());
    ASSERT_TRUE (pumpUntil ([this] { return ! p.isRemakingViews(); }));
    const auto landed = tracesOf();
    ASSERT_EQ (landed.size(), own.size());
    for (size_t c = 0; c < own.size(); ++c)
        EXPECT_TRUE (sameTraces (landed[c], own[c])) << "chart " << c;

    s.model.setResults (s.model.getResults());
    p.offsetSlider.setValue (-10.0, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([this] { return ! p.isRemakingViews(); }));
    EXPECT_NEAR (peakTimeOnChart (*p.impulseChart, woofer), arrivalMsOf (1) + 10.0, 0.03);
}

// "모두 숨김" / "모두 표시": every result, every curve, every card.
TEST_F (MeasuredSweepPanel, ShowAndHideAll)
{
    click (p.tabButtons[3]);

    for (bool visible : { false, true })
    {
        SCOPED_TRACE (visible);
        click (visible ? p.showAllButton : p.hideAllButton);

        for (const auto& [id, data] : sweeptest::takesOf (p))
        {
            EXPECT_EQ (data.visible, visible) << id;
            for (auto* chart : chartsOf (p))
                EXPECT_EQ (chart->getTraces().at (id).visible, visible) << id;
            EXPECT_EQ (s.cardOf (id).hidden, ! visible) << id;
        }
    }
}

// "초기화": the results, the takes before correction, the curves, the table and the DSP values
// go; the output routing stays.
TEST_F (MeasuredSweepPanel, ResetClearsResultsButKeepsTheRouting)
{
    p.colourEditChannel = woofer;
    click (p.resetButton);

    EXPECT_FALSE (p.hasResults());
    EXPECT_TRUE (p.getBaseline().empty());
    EXPECT_TRUE (p.getResults().empty());
    EXPECT_EQ (p.qualityChannel, juce::String());
    EXPECT_EQ (p.snrGauge.getValueText(), "-");
    for (auto* chart : chartsOf (p))
        EXPECT_TRUE (chart->getTraces().empty()) << chart->getMode();

    EXPECT_FALSE (p.dspCard->isShown());
    EXPECT_FALSE (p.dspCard->isVisible());
    EXPECT_FALSE (p.lanes->isAfterDelay());
    EXPECT_TRUE (p.tableModel.getRows().empty());
    EXPECT_EQ (itemTexts (p.referenceCombo), strings ({ u8 ("자동 (가장 빠른 채널)") }));
    EXPECT_EQ (p.instructionLabel.getText(), juce::String());

    for (const auto& card : p.cards->getCards())
    {
        EXPECT_EQ (card.delayText, "- ms") << card.id;
        EXPECT_EQ (card.distanceText, juce::String()) << card.id;
    }
    EXPECT_EQ (p.outputAssignments.size(), 3u);
    EXPECT_EQ (s.cardOf (woofer).outputText, "Out 2");
}

// The cards' distances hold only while the loopback calibration applies to the device: another
// buffer size has another round trip, so the label says so and the distances go, and come back
// with the calibrated setting.
TEST_F (MeasuredSweepPanel, DistancesShowOnlyWhileTheLoopbackCalibrationApplies)
{
    const auto calibratedText = SweepTexts::loopbackLabel (p.getLoopback().latencyMs, false);
    EXPECT_EQ (p.loopbackLabel.getText(), calibratedText);
    EXPECT_EQ (p.loopbackLabel.getText(), u8 ("루프백 보정됨 · 5.333 ms"));

    const auto distances = [&]
    {
        juce::StringArray texts;
        for (const auto& path : paths)
            texts.add (s.cardOf (path.id).distanceText);
        return texts;
    };
    const auto measured = distances();
    EXPECT_EQ (measured, strings ({ u8 ("≈0.34 m"), u8 ("≈0.86 m"), u8 ("≈1.27 m") }));

    ASSERT_TRUE (setBufferSize (s.rig.manager(), 512));
    ASSERT_TRUE (pumpUntil ([&] { return p.loopbackLabel.getText() == SweepTexts::loopbackNotApplying(); }))
        << p.loopbackLabel.getText();
    EXPECT_FALSE (p.loopbackApplies());
    EXPECT_EQ (distances(), strings ({ "", "", "" }));

    ASSERT_TRUE (setBufferSize (s.rig.manager(), 256));
    ASSERT_TRUE (pumpUntil ([&] { return p.loopbackLabel.getText() == calibratedText; })) << p.loopbackLabel.getText();
    EXPECT_EQ (distances(), measured);
}

//==================================================================================================
// On a display: the colour call-out of the card menu, and the screen's pictures.
namespace
{
    juce::CallOutBox* openCallOut()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                return box;

        return nullptr;
    }

    juce::ColourSelector* selectorIn (juce::Component* parent)
    {
        if (parent == nullptr)
            return nullptr;

        for (auto* child : parent->getChildren())
        {
            if (auto* selector = dynamic_cast<juce::ColourSelector*> (child))
                return selector;
            if (auto* found = selectorIn (child))
                return found;
        }

        return nullptr;
    }

    // The columns without ink of text between the last one inside the left area and the first one
    // inside the right area (two areas of one row, left before right).
    int blankColumnsBetween (const viewpictures::Rendered& r, juce::Rectangle<int> left, juce::Rectangle<int> right)
    {
        const auto inkAt = [&r] (int x, juce::Rectangle<int> area)
        {
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                const auto a = r.image.getPixelAt (x, y), b = r.withoutText.getPixelAt (x, y);
                if (std::abs (a.getBrightness() - b.getBrightness()) > 0.1f)
                    return true;
            }
            return false;
        };

        int lastLeft = left.getX() - 1;
        for (int x = left.getX(); x < left.getRight(); ++x)
            if (inkAt (x, left))
                lastLeft = x;

        int firstRight = right.getRight();
        for (int x = right.getRight() - 1; x >= right.getX(); --x)
            if (inkAt (x, right))
                firstRight = x;

        return firstRight - lastLeft - 1;
    }

    class MeasuredSweepPanelOnDisplay : public viewpictures::OnDisplay
    {
    protected:
        void SetUp() override
        {
            OnDisplay::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;

            s = std::make_unique<Screen>();
            ASSERT_TRUE (s->prepare());
            ASSERT_TRUE (s->calibrate());
            ASSERT_TRUE (s->measureAllRouted());
        }

        void TearDown() override
        {
            s.reset();
        }

        ZELLookAndFeel lookAndFeel;     // the program's, which the screen inherits from the main window
        std::unique_ptr<Screen> s;
    };
}

// "그래프 색 바꾸기...": a colour selector in a call-out showing the channel's colour; a colour picked
// there reaches the curves. The screen destroyed with the call-out open closes it and hears no more.
TEST_F (MeasuredSweepPanelOnDisplay, TheColourItemOpensASelectorWhosePickReachesTheCurves)
{
    auto& p = *s->panel;

    {
        viewpictures::OnScreen shown (p, 1320, 744, true, &lookAndFeel);
        p.cardMenuChosen (woofer, SweepPanel::colourItem);
        EXPECT_EQ (p.colourEditChannel, woofer);
        ASSERT_TRUE (pumpUntil ([] { return selectorIn (openCallOut()) != nullptr; }));

        auto* selector = selectorIn (openCallOut());
        EXPECT_EQ (selector->getCurrentColour(), juce::Colour (p.colourFor (woofer)));
        EXPECT_EQ (selector->getWidth(), 260);
        EXPECT_EQ (selector->getHeight(), 300);

        selector->setCurrentColour (juce::Colour (0xff00ff00));
        ASSERT_TRUE (pumpUntil ([&] { return p.colourFor (woofer) == 0xff00ff00; }));
        for (auto* chart : chartsOf (p))
            EXPECT_EQ (chart->getTraces().at (woofer).colour, 0xff00ff00u) << chart->getMode();
    }

    s->panel.reset();
    ASSERT_TRUE (pumpUntil ([] { return openCallOut() == nullptr; }));
}

// The screen with its results on each tab, at the size the main window gives it, for review: every
// Korean text it shows drawn as Hangul, where it belongs.
TEST_F (MeasuredSweepPanelOnDisplay, PicturesOfTheFourTabs)
{
    using viewpictures::drewText;
    auto& p = *s->panel;
    viewpictures::OnScreen shown (p, 1320, 744, true, &lookAndFeel);
    p.qualityChannel = woofer;
    p.refreshChannelViews();

    const auto area = [] (juce::Component& c) { return c.getBoundsInParent().toFloat(); };
    const char* names[] = { "sweep-screen-1-channels", "sweep-screen-2-impulse", "sweep-screen-3-frequency", "sweep-screen-4-table" };
    const char* tabTexts[] = { "채널별", "임펄스", "주파수·위상", "표" };

    for (int tab = 1; tab <= 4; ++tab)
    {
        SCOPED_TRACE (tab);
        click (p.tabButtons[tab - 1]);
        const auto r = viewpictures::render (p);
        EXPECT_TRUE (viewpictures::savePicture (r.image, names[tab - 1]));
        EXPECT_EQ (r.nonFiniteShapes, 0);

        // On every tab: the top row, the label row, the gauges' title.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (drewText (r, u8 (tabTexts[i]), area (p.tabButtons[i]))) << i;
        EXPECT_TRUE (drewText (r, idleText, area (p.sequenceButton)));
        EXPECT_TRUE (drewText (r, u8 ("루프백 보정"), area (p.loopbackButton)));
        EXPECT_TRUE (drewText (r, u8 ("초기화"), area (p.resetButton)));
        EXPECT_TRUE (drewText (r, u8 ("평균 1회"), area (p.averagingCombo)));
        EXPECT_TRUE (drewText (r, u8 ("출력: 전체"), area (p.outputCombo)));
        EXPECT_TRUE (drewText (r, u8 ("0.5초"), area (p.lengthCombo)));
        EXPECT_TRUE (drewText (r, finishedHint, area (p.hintLabel)));
        EXPECT_TRUE (drewText (r, p.loopbackLabel.getText(), area (p.loopbackLabel)));
        const auto gaugeArea = SweepPanel::computeLayout (p.getWidth(), p.getHeight(), false, p.dspCard->preferredHeight()).gaugeArea;
        EXPECT_TRUE (drewText (r, u8 ("측정 품질 · ") + s->nameOf (woofer), gaugeArea.withHeight (26).toFloat()));
        EXPECT_TRUE (drewText (r, u8 ("극성 반대"), area (p.cardViewport)));

        if (tab == 1)
        {
            const auto card = area (*p.dspCard);
            EXPECT_TRUE (drewText (r, DspValuesCard::titleText(), card));
            EXPECT_TRUE (drewText (r, u8 ("극성 반전"), card));
            EXPECT_TRUE (drewText (r, "+2.70 ms", card));
            EXPECT_TRUE (drewText (r, u8 ("지연 적용 후"), area (*p.lanes)));
        }
        else if (tab == 3)
        {
            EXPECT_TRUE (drewText (r, u8 ("위상: 도달시간 제거"), area (p.phaseModeCombo)));
        }
        else if (tab == 4)
        {
            EXPECT_TRUE (drewText (r, u8 ("기준 오프셋:"), area (p.offsetLabel)));
            EXPECT_TRUE (drewText (r, u8 ("자동"), area (p.autoButton)));
            EXPECT_TRUE (drewText (r, u8 ("자동 (가장 빠른 채널)"), area (p.referenceCombo)));
            EXPECT_TRUE (drewText (r, u8 ("모두 표시"), area (p.showAllButton)));
            EXPECT_TRUE (drewText (r, u8 ("모두 숨김"), area (p.hideAllButton)));
            EXPECT_TRUE (drewText (r, u8 ("기준"), area (p.table)));
            EXPECT_TRUE (drewText (r, u8 ("역상"), area (p.table)));
            EXPECT_TRUE (drewText (r, u8 ("극성"), area (p.table)));
            EXPECT_TRUE (drewText (r, "(" + s->nameOf (sub) + u8 (": 가장 먼 채널 — 지연 0 ms 그대로)"), area (p.instructionLabel)));
        }
    }

    // A sequence paused before a channel: the longest button text and the stop button.
    p.cardMenuChosen (tweeter, SweepPanel::followOutputChoiceItem);
    click (p.sequenceButton);
    ASSERT_TRUE (p.sequencePaused);
    click (p.tabButtons[0]);
    const auto r = viewpictures::render (p);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "sweep-screen-5-paused"));
    EXPECT_TRUE (drewText (r, p.sequenceButton.getButtonText(), area (p.sequenceButton)));
    EXPECT_TRUE (drewText (r, u8 ("중지"), area (p.stopButton)));
    EXPECT_TRUE (drewText (r, u8 ("루프백 보정"), area (p.loopbackButton)));
    click (p.stopButton);

    // The longest texts of the label row: a calibration that no longer applies, and a completion
    // with the level advice and a noisy band.
    ASSERT_TRUE (setBufferSize (s->rig.manager(), 512));
    ASSERT_TRUE (pumpUntil ([&] { return p.loopbackLabel.getText() == SweepTexts::loopbackNotApplying(); }));
    std::vector<float> bands (snrBandCentres.size(), 40.0f);
    bands[1] = 8.5f;
    const auto completion = SweepTexts::completion (s->nameOf (woofer), 2.5f, false, { 1, 12.0f }, bands);
    p.hintLabel.setText (completion, juce::dontSendNotification);
    const auto longTexts = viewpictures::render (p);
    EXPECT_TRUE (viewpictures::savePicture (longTexts.image, "sweep-screen-6-long-texts"));
    EXPECT_TRUE (drewText (longTexts, completion, area (p.hintLabel)));
    EXPECT_TRUE (drewText (longTexts, SweepTexts::loopbackNotApplying(), area (p.loopbackLabel)));

    // Both labels in one colour side by side: without clear room between them they read as one
    // sentence.
    const int gap = blankColumnsBetween (longTexts, p.hintLabel.getBounds(), p.loopbackLabel.getBounds());
    EXPECT_GE (gap, 20);
}

// The settings combos keep their widths whether or not a sequence's stop button shows, at the
// smallest window's screen (a row of their own under the actions) and the standard one (on the top
// row in both states): none is squeezed against the tabs, and none changes rows when the stop shows.
TEST (SweepPanel, SettingsKeepTheirWidthsWhileASequenceRuns)
{
    for (const int width : { 980, 1320 })
    {
        const auto idle = SweepPanel::computeLayout (width, 700, false, 0);
        const auto running = SweepPanel::computeLayout (width, 700, true, 0);

        for (const auto* l : { &idle, &running })
        {
            SCOPED_TRACE (juce::String (width) + (l == &running ? " running" : " idle"));
            const juce::Rectangle<int> combos[] { l->lengthCombo, l->averagingCombo, l->outputCombo, l->smoothingCombo };
            const int widths[] { 96, 108, 108, 104 };
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_EQ (combos[i].getWidth(), widths[i]) << i;
                EXPECT_FALSE (combos[i].intersects (l->tabs[0])) << i;
                EXPECT_FALSE (combos[i].intersects (l->stopButton)) << i;
                EXPECT_FALSE (combos[i].intersects (l->loopbackButton)) << i;
                EXPECT_LE (combos[i].getRight(), width) << i;
            }
            EXPECT_LE (l->smoothingCombo.getRight(), l->tabs[0].getX());
        }
        EXPECT_EQ (idle.smoothingCombo.getY(), running.smoothingCombo.getY()) << width;   // one row in both states
    }
}

} // namespace sweep_panel_test
