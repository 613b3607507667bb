#include "core/DeviceCheck.h"
#include "core/Utf8.h"
#include "tests/support/CarHarness.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tuning/ChannelTargetPanel.h"
#include "tuning/chtarget/ChannelTargetNoise.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <set>
#include <typeinfo>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace channel_target_panel_test
{

namespace
{
    // A screen on an engine without a device, over the built-in catalogue.
    struct Screen
    {
        Screen() { panel.setSize (1400, 860); }

        AudioEngine engine;
        ChannelCatalogue catalogue { juce::File() };
        SessionModel model;
        ChannelTargetPanel panel { engine, model, catalogue };
    };

    // A flat sweep result of the channel, as the sweep screen stores it in the model.
    Session::Measurement sweepOf (const char* id)
    {
        Session::Measurement m;
        m.id = id;
        m.colour = 0xff123456;
        m.magDb.assign (8193, 0.0f);
        m.phaseDeg.assign (8193, 0.0f);
        m.snrDb = 40.0f;
        return m;
    }
}

//==================================================================================================
TEST (ChannelTargetPanel, PlayWithNothingSelectedStaysOffAndRegistersNothing)
{
    Screen s;
    EXPECT_TRUE (s.panel.getChannelButtons().isEmpty());
    s.panel.getPlayButton().triggerClick();
    testsupport::runPendingMessages();
    EXPECT_FALSE (s.panel.getPlayButton().getToggleState());
    EXPECT_FALSE (s.panel.isRunning());
    EXPECT_FALSE (s.panel.isCallbackAdded());
}

// Play refused without a device: the status says why, and a score landing afterwards (asked for by
// the results just before) leaves it saying so.
TEST (ChannelTargetPanel, ARefusalOutlastsAScoreThatLandsAfterIt)
{
    Screen s;
    s.model.setEnabledChannels ({ "fl_mr" });
    s.model.setResults ({ sweepOf ("fl_mr") });   // a rescore on the worker, not landed yet
    s.panel.getPlayButton().setToggleState (true, juce::sendNotificationSync);   // pressed before it lands
    EXPECT_EQ (s.panel.getStatusText(), DeviceCheck::noDeviceText());

    ASSERT_TRUE (testsupport::landed (s.panel.getScoreWorker()));
    ASSERT_TRUE (s.panel.getResult().valid);
    EXPECT_FALSE (s.panel.isRunning());
    EXPECT_EQ (s.panel.getStatusText(), DeviceCheck::noDeviceText());
}

// Enabled channels and sweep-only channels get buttons in their catalogue group, the rest in "기타";
// a group without a shown channel gets no box; the strip is as tall as the largest box.
TEST (ChannelTargetPanel, ButtonsFollowTheCatalogueGroups)
{
    Screen s;
    s.panel.setEnabledChannels ({ "fl_tw", "fl_mr", "fl_mw" });
    EXPECT_EQ (s.panel.getGroupBoxes().size(), 1);
    EXPECT_EQ (s.panel.getGroupStripHeight(), 3 * 44 + 36);
    EXPECT_EQ (s.panel.getSelection(), std::set<juce::String> { "fl_tw" });   // the first entry

    s.model.setResults ({ sweepOf ("fr_tw"), sweepOf ("gone") });
    ASSERT_EQ (s.panel.getGroupBoxes().size(), 3);
    EXPECT_EQ (s.panel.getGroupBoxes()[0]->getGroupName(), "Front Left");
    EXPECT_EQ (s.panel.getGroupBoxes()[1]->getGroupName(), "Front Right");
    EXPECT_EQ (s.panel.getGroupBoxes()[2]->getGroupName(), u8 ("기타"));
    EXPECT_EQ (s.panel.getGroupStripHeight(), 168);
    const auto& list = s.panel.getChannels();
    ASSERT_EQ (list.size(), 5u);
    EXPECT_EQ (list.back().id, "gone");
    EXPECT_EQ (list.back().colour, 0xff123456u);
    const auto* first = s.panel.getChannelButtons().getFirst();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->id, "fl_tw");
    EXPECT_TRUE (first->on);

    // A selected id that disappears leaves the selection; the first entry is chosen again.
    s.panel.toggleChannel ("fl_tw");
    s.panel.toggleChannel ("gone");
    s.model.setResults ({});
    EXPECT_EQ (s.panel.getSelection(), std::set<juce::String> { "fl_tw" });
    EXPECT_EQ (s.panel.getGroupBoxes().size(), 1);
}

// The enabled set, the sweep results, the crossover settings and the applied target are the
// model's: written there by anyone, they reach the buttons and the score; a screen made on a model
// that holds a selection or results shows them at once.
TEST (ChannelTargetPanel, EnabledChannelsResultsCrossoversAndTargetComeFromTheModel)
{
    Screen s;
    s.model.setResults ({ sweepOf ("fl_mr") });

    s.model.setEnabledChannels ({ "fl_tw", "fl_mr" });
    ASSERT_EQ (s.panel.getChannels().size(), 2u);
    EXPECT_EQ (s.panel.getChannelButtons().size(), 2);
    ASSERT_EQ (s.panel.getSelection(), std::set<juce::String> { "fl_mr" }) << "the swept channel, chosen first";

    // A flat sweep against a flat target, then against a steep tilt: the score follows the model.
    s.model.setAppliedTarget ({ { 20.0f, 20000.0f }, { 0.0f, 0.0f } });
    ASSERT_TRUE (testsupport::landed (s.panel.getScoreWorker()));
    ASSERT_TRUE (s.panel.getResult().valid);
    const auto onTarget = s.panel.getResult().score;
    const Session::TargetCurve tilted { { 20.0f, 20000.0f }, { 15.0f, -15.0f } };
    s.model.setAppliedTarget (tilted);
    EXPECT_EQ (s.panel.getTargetDb(), tilted.db);
    ASSERT_TRUE (testsupport::landed (s.panel.getScoreWorker()));
    ASSERT_TRUE (s.panel.getResult().valid);
    EXPECT_LT (s.panel.getResult().score, onTarget - 10.0f) << onTarget;

    s.panel.setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    EXPECT_EQ (s.model.getAppliedTarget().db, (std::vector<float> { 0.0f, 0.0f }));
    ASSERT_TRUE (testsupport::landed (s.panel.getScoreWorker()));
    EXPECT_FLOAT_EQ (s.panel.getResult().score, onTarget);

    // The crossover screen's band of the channel, set in the model, is the band it is judged in.
    EXPECT_EQ (s.panel.getOutcome().bandSource, ChTarget::fromMeasurement);
    XoverSettings xover;
    xover.hpfHz = 400.0f;
    xover.lpfHz = 4000.0f;
    s.model.setCrossovers ({ { "fl_mr", xover } });
    ASSERT_TRUE (testsupport::landed (s.panel.getScoreWorker()));
    EXPECT_EQ (s.panel.getOutcome().bandSource, ChTarget::fromCrossover);
    EXPECT_EQ (s.panel.getOutcome().band.hpHz, 400.0f);
    EXPECT_EQ (s.panel.getOutcome().band.lpHz, 4000.0f);
    EXPECT_TRUE (s.panel.getInfoText().contains (u8 ("크로스오버 설정 기준   HPF 400 Hz · LPF 4 kHz"))) << s.panel.getInfoText();

    s.panel.setEnabledChannels ({ "fl_tw" });
    EXPECT_EQ (s.model.getEnabledChannels(), std::set<juce::String> { "fl_tw" });

    ChannelTargetPanel later (s.engine, s.model, s.catalogue);
    ASSERT_EQ (later.getChannels().size(), 2u);
    EXPECT_EQ (later.getChannels()[0].id, "fl_tw");
    EXPECT_EQ (later.getChannels()[1].id, "fl_mr");

    SessionModel measuredOnly;
    measuredOnly.setResults ({ sweepOf ("fr_tw") });
    ChannelTargetPanel fresh (s.engine, measuredOnly, s.catalogue);
    ASSERT_EQ (fresh.getChannels().size(), 1u);
    EXPECT_EQ (fresh.getChannels()[0].id, "fr_tw");
}

// A rescore runs on the screen's worker over what the message thread copied for it: while it runs
// the screen shows the last outcome, a newer request supersedes it, and one asked for before the
// screen was left never lands.
TEST (ChannelTargetPanel, RescoresLandFromTheWorkerNewestFirstAndNotAfterLeaving)
{
    Screen s;
    s.model.setResults ({ sweepOf ("fl_tw"), sweepOf ("fl_mr") });
    auto& worker = s.panel.getScoreWorker();
    ASSERT_TRUE (testsupport::landed (worker));
    const auto labelOf = [&s] (std::set<juce::String> ids) { return ChTarget::selectionDisplayName (s.panel.getChannels(), ids); };
    ASSERT_EQ (s.panel.getSelection(), std::set<juce::String> { "fl_tw" });
    ASSERT_TRUE (s.panel.getOutcome().hasSpectrum);
    EXPECT_EQ (s.panel.getOutcome().traceLabel, labelOf ({ "fl_tw" }));

    {
        testsupport::HeldJob held (worker);
        s.panel.toggleChannel ("fl_mr");
        ASSERT_TRUE (held.waitUntilHeld());
        EXPECT_TRUE (worker.isBusy());
        EXPECT_EQ (s.panel.getOutcome().traceLabel, labelOf ({ "fl_tw" })) << "the last outcome stays while the next is made";
        s.panel.toggleChannel ("fl_tw");
        held.release();
        ASSERT_TRUE (testsupport::landed (worker));
        EXPECT_EQ (s.panel.getOutcome().traceLabel, labelOf ({ "fl_mr" }));
    }

    {
        testsupport::HeldJob held (worker);
        s.panel.toggleChannel ("fl_tw");
        ASSERT_TRUE (held.waitUntilHeld());
        s.panel.deactivate();
        EXPECT_FALSE (worker.isBusy());
        held.release();
        ASSERT_TRUE (testsupport::waitFor ([&worker] { return ! worker.isRunningJob(); })) << "hang guard";
        testsupport::runPendingMessages();
        EXPECT_EQ (s.panel.getOutcome().traceLabel, labelOf ({ "fl_mr" })) << "nothing lands after leaving";
    }
}

// The output item of a channel chosen alone: the noise's mask; several: the combo is off and counts.
TEST (ChannelTargetPanel, OutputChoicesMakeTheMask)
{
    Screen s;
    s.panel.setEnabledChannels ({ "fl_tw", "fl_mr" });
    auto& box = s.panel.getOutputBox();
    EXPECT_EQ (s.panel.getOutputMask(), -1);

    box.setSelectedId (4, juce::sendNotificationSync);       // "출력: 3"
    EXPECT_EQ (s.panel.getOutputMask(), 1 << 2);

    s.panel.toggleChannel ("fl_tw");
    s.panel.toggleChannel ("fl_mr");
    EXPECT_EQ (box.getSelectedId(), 1);                      // never set: "출력: 전체"
    EXPECT_EQ (s.panel.getOutputMask(), -1);
    box.setSelectedId (5, juce::sendNotificationSync);       // "출력: 4"
    EXPECT_EQ (s.panel.getOutputMask(), 1 << 3);

    s.panel.toggleChannel ("fl_tw");
    EXPECT_FALSE (box.isEnabled());
    EXPECT_EQ (box.getText(), u8 ("출력 2개"));
    EXPECT_EQ (s.panel.getOutputMask(), (1 << 2) | (1 << 3));

    // The index lives in the channel list and survives a rebuild.
    s.panel.clearSelection();
    EXPECT_FALSE (box.isEnabled());
    s.panel.setEnabledChannels ({ "fl_tw", "fl_mr" });
    EXPECT_EQ (box.getSelectedId(), 4);
}

// The style and level belong to the selection they were set for.
TEST (ChannelTargetPanel, StyleAndLevelBelongToTheirSelection)
{
    Screen s;
    s.panel.setEnabledChannels ({ "fl_tw", "fl_mr" });
    s.panel.getLevelSlider().setValue (2.5, juce::sendNotificationSync);
    s.panel.getStyleBox().setSelectedId (3, juce::sendNotificationSync);
    s.panel.toggleChannel ("fl_mr");      // both
    EXPECT_EQ (s.panel.getLevelSlider().getValue(), 0.0);
    EXPECT_EQ (s.panel.getStyleBox().getSelectedId(), 1);
    s.panel.toggleChannel ("fl_mr");
    s.panel.setEnabledChannels ({ "fl_tw", "fl_mr" });
    EXPECT_EQ (s.panel.getLevelSlider().getValue(), 2.5);
    EXPECT_EQ (s.panel.getStyleBox().getSelectedId(), 3);
}

//==================================================================================================
TEST (ChannelTargetPanel, LayoutKeepsItsRowsAndDropsANarrowAdviceCard)
{
    const auto l = ChannelTargetPanel::computeLayout (1400, 860, 2, 168);
    EXPECT_EQ (l.hint, juce::Rectangle<int> (16, 16, 1368, 30));
    ASSERT_EQ (l.boxes.size(), 2u);
    EXPECT_EQ (l.boxes[0], juce::Rectangle<int> (20, 58, 676, 168));
    EXPECT_EQ (l.boxes[1], juce::Rectangle<int> (704, 58, 676, 168));
    // 860 - 32 - 42 - 180 = 606 left: the card takes 606 - 166.
    EXPECT_EQ (l.chartCard, juce::Rectangle<int> (16, 238, 848, 440));
    // The dial (its disc and the caption line under it) in a column of its own beside the plot.
    EXPECT_EQ (l.chart, l.chartCard.reduced (8).withTrimmedRight (128 + 8));
    EXPECT_EQ (l.gauge, juce::Rectangle<int> (24 + 832 - 128, 246 + 8, 128, 128 + 13));
    EXPECT_FALSE (l.gauge.intersects (l.chart));
    EXPECT_EQ (l.adviceCard, juce::Rectangle<int> (876, 238, 508, 440));
    EXPECT_TRUE (l.adviceDrawn);
    EXPECT_EQ (l.play, juce::Rectangle<int> (16, 694, 150, 38));
    EXPECT_EQ (l.apply.getX(), 16 + 150 + 8 + 100 + 8 + 110 + 12 + 36 + 160 + 8 + 36 + 200 + 8);
    EXPECT_EQ (l.styleCaption.getHeight(), 46);
    EXPECT_EQ (l.info, juce::Rectangle<int> (16, 748, 1368, 22));
    EXPECT_EQ (l.status, juce::Rectangle<int> (16, 778, 1368, 40));
    // 26 px are left under the status line: the last line takes them less its gap, at the bottom.
    EXPECT_EQ (l.unitLine, juce::Rectangle<int> (16, 844 - 18, 1368, 18));

    // The advice card needs 201 px: W - floor(0.62 W) - 12.
    const std::vector<std::pair<int, bool>> widths { { 600, true }, { 590, true }, { 585, false }, { 560, false }, { 0, false } };
    for (const auto& [width, drawn] : widths)
    {
        const auto n = ChannelTargetPanel::computeLayout (width, 860, 0, 0);
        EXPECT_EQ (n.adviceDrawn, drawn) << width;
        EXPECT_EQ (n.adviceCard.getWidth() >= 201, drawn) << width;
        EXPECT_GE (n.adviceCard.getWidth(), 0) << width;
    }
    EXPECT_TRUE (ChannelTargetPanel::computeLayout (1400, 860, 0, 0).boxes.empty());
}

// Every catalogue channel on, in the main window's content area at 1440 x 900 and at the smallest
// window, 1100 x 700: every widget keeps its full height, stays inside the screen's width and off
// every other widget and off the cards drawn under them; the channel buttons stay inside their
// boxes and show their names and band labels whole, the "켜짐" badge on neither; the advice card
// names a selection of long names whole. A window too low for all of it scrolls (the smallest does), the standard one does not.
TEST (ChannelTargetPanel, EveryWidgetIsWholeAndApartAtTheStandardAndTheSmallestWindow)
{
    struct Case
    {
        const char* window;
        int width, height;
        bool scrolls;
    };
    const Case cases[] { { "1440 x 900", 1320, 744, false }, { "1100 x 700", 980, 544, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.window);
        Screen s;
        std::set<juce::String> every;
        for (const auto& group : s.catalogue.getGroups())
            for (const auto& def : group.channels)
                every.insert (def.id);
        s.panel.setEnabledChannels (every);
        s.panel.setSize (c.width, c.height);
        ASSERT_EQ (s.panel.getChannelButtons().size(), static_cast<int> (every.size()));

        const auto& content = s.panel.getContent();
        auto& viewport = s.panel.getViewport();
        EXPECT_EQ (viewport.getVerticalScrollBar().isVisible(), c.scrolls);
        EXPECT_EQ (content.getHeight() > viewport.getMaximumVisibleHeight(), c.scrolls);
        EXPECT_LE (content.getWidth(), viewport.getMaximumVisibleWidth());

        const auto l = ChannelTargetPanel::computeLayout (content.getWidth(), content.getHeight(),
                                                          s.panel.getGroupBoxes().size(), s.panel.getGroupStripHeight());
        const auto* chart = &s.panel.getChart();
        const auto* gauge = &s.panel.getGauge();

        std::vector<juce::Component*> widgets;
        for (auto* w : content.getChildren())
            if (w->isVisible())
                widgets.push_back (w);

        for (auto* w : widgets)
        {
            const auto b = w->getBounds();
            const auto name = juce::String (typeid (*w).name()) + " " + b.toString();
            EXPECT_TRUE (content.getLocalBounds().contains (b)) << name;

            // Full height: a row's controls as tall as the row less its margins, a label at least
            // one line of its font.
            const bool control = dynamic_cast<juce::Button*> (w) != nullptr || dynamic_cast<juce::ComboBox*> (w) != nullptr
                              || dynamic_cast<juce::Slider*> (w) != nullptr;
            if (control)
            {
                EXPECT_EQ (b.getHeight(), 38) << name;
            }
            if (auto* label = dynamic_cast<juce::Label*> (w))
            {
                EXPECT_GE (static_cast<float> (b.getHeight()), label->getFont().getHeight()) << name;
            }

            if (w == gauge)
            {
                // On the chart's card, beside the plot: none of the plot's band lies under it.
                EXPECT_TRUE (l.chartCard.contains (b)) << name;
                EXPECT_FALSE (chart->getBounds().intersects (b)) << name;
                EXPECT_TRUE (HarmanGaugeComponent::geometry (b.getWidth(), b.getHeight()).captionBelow) << name;
                continue;
            }
            for (const auto& card : { l.chartCard, l.adviceCard })
            {
                EXPECT_TRUE (w == chart || ! card.intersects (b)) << name << " lies on the card " << card.toString();
            }
            for (auto* other : widgets)
            {
                EXPECT_TRUE (other == w || other == gauge || ! other->getBounds().intersects (b))
                    << name << " overlaps " << typeid (*other).name() << " " << other->getBounds().toString();
            }
        }

        // Two long names chosen together: the advice card names them whole.
        s.panel.toggleChannel ("fl_tw");
        s.panel.toggleChannel ("fl_mw");
        s.panel.toggleChannel ("fr_mw");
        const auto chosen = ChTarget::selectionDisplayName (s.panel.getChannels(), s.panel.getSelection());
        ASSERT_EQ (chosen, "FL Midwoofer + FR Midwoofer");
        EXPECT_TRUE (viewpictures::drewText (viewpictures::render (s.panel.getContent()), chosen, l.adviceCard.toFloat()));

        for (auto* box : s.panel.getGroupBoxes())
        {
            EXPECT_EQ (box->getHeight(), s.panel.getGroupStripHeight());
            for (auto* button : box->getButtons())
            {
                EXPECT_TRUE (box->getLocalBounds().contains (button->getBounds())) << button->id;

                // The name whole in its area, in the wider (on) font, and the badge off the name and the band label.
                const auto nameWidth = ChannelBtn::nameFont (true).getStringWidthFloat (button->name);
                const auto geo = ChannelBtn::geometry (button->getWidth(), button->getHeight(), std::max (button->layoutNameWidth, nameWidth));
                EXPECT_EQ (geo.stacked, ChannelBtn::geometry (box->getButtons().front()->getWidth(), 38,
                                                              box->getButtons().front()->layoutNameWidth).stacked)
                    << button->name << ": one box, one arrangement";
                const auto inside = button->getLocalBounds();
                EXPECT_LE (nameWidth, static_cast<float> (geo.name.getWidth()) + 0.5f) << button->name;
                EXPECT_GE (static_cast<float> (geo.name.getHeight()), ChannelBtn::nameFont (true).getHeight()) << button->name;
                EXPECT_TRUE (inside.contains (geo.name) && inside.contains (geo.band)
                             && inside.toFloat().contains (geo.badge)) << button->name;
                EXPECT_FALSE (geo.badge.intersects (geo.name.toFloat()) || geo.badge.intersects (geo.band.toFloat())) << button->name;
                EXPECT_LE (juce::Font (10.0f).getStringWidthFloat (button->bandLabel), static_cast<float> (geo.band.getWidth()) + 0.5f)
                    << button->name;
            }
        }
    }
}

//==================================================================================================
// Leaving the screen stops the noise and rescores: the outcome is the stopped screen's. Then the
// screen goes while it plays, as it does when the window closes.
TEST (ChannelTargetPanel, LeavingStopsTheNoiseAndRescores)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the noise starts on a running device only
    ChannelCatalogue catalogue { juce::File() };
    SessionModel model;
    model.setEnabledChannels ({ "fl_mr" });
    {
        ChannelTargetPanel panel (engine, model, catalogue);
        panel.startPinkNoise();
        ASSERT_TRUE (panel.isCallbackAdded());
        panel.stopTimer();
        panel.updateScore();
        ASSERT_TRUE (testsupport::landed (panel.getScoreWorker()));
        EXPECT_EQ (panel.getStatusText(), u8 (ChTarget::Text::ambient));

        panel.deactivate();
        EXPECT_FALSE (panel.isCallbackAdded());
        EXPECT_FALSE (panel.isRunning());
        ASSERT_TRUE (testsupport::landed (panel.getScoreWorker()));
        EXPECT_EQ (panel.getStatusText(), u8 (ChTarget::Text::pressPlay));

        panel.startPinkNoise();
        ASSERT_TRUE (panel.isRunning());
    }
}

//==================================================================================================
// The noise goes to the masked outputs below 32 only, never during the ambient phase, and a block
// longer than the scratch is made in pieces rather than by growing it.
TEST (ChannelTargetNoise, RoutesByMaskAndNeverGrows)
{
    constexpr int outputs = 34;
    constexpr int n = 300;
    std::vector<std::vector<float>> buffers (outputs, std::vector<float> (n, 1.0f));
    std::array<float*, outputs> pointers {};
    for (int c = 0; c < outputs; ++c)
        pointers[static_cast<size_t> (c)] = buffers[static_cast<size_t> (c)].data();
    pointers[5] = nullptr;

    auto playing = [&] (int c)
    {
        const auto& b = buffers[static_cast<size_t> (c)];
        return std::any_of (b.begin(), b.end(), [] (float v) { return v != 0.0f; });
    };

    ChannelTargetNoise noise;
    noise.prepare (48000.0, 128);
    noise.running.store (true);

    noise.process (pointers.data(), outputs, n);                  // ambient phase: all cleared
    for (int c = 0; c < outputs; ++c)
    {
        if (c != 5)
        {
            EXPECT_FALSE (playing (c)) << c;
        }
    }

    noise.ambientPhase.store (false);
    struct Case
    {
        int mask;
        std::set<int> played;
    };
    const std::vector<Case> cases {
        { 1 << 2, { 2 } },
        { (1 << 0) | (1 << 3), { 0, 3 } },
        { static_cast<int> (1u << 31), { 31 } },
    };
    for (const auto& c : cases)
    {
        noise.outputMask.store (c.mask);
        noise.process (pointers.data(), outputs, n);
        for (int k = 0; k < outputs; ++k)
        {
            if (k != 5)
            {
                EXPECT_EQ (playing (k), c.played.count (k) > 0) << c.mask << " output " << k;
            }
        }
    }

    noise.outputMask.store (-1);
    noise.process (pointers.data(), outputs, n);
    for (int k = 0; k < outputs; ++k)
    {
        if (k != 5)
        {
            EXPECT_EQ (playing (k), k < 32) << k;
        }
    }
    EXPECT_EQ (noise.scratchSize(), 128u);
    // The pieces join into one stream: no block of 128 repeats the one before it.
    EXPECT_NE (buffers[0][0], buffers[0][128]);
    // A tenth of the engine's pink: about -34 dBFS RMS, far from full scale. Read over a second: one
    // block of 300 samples of clock-seeded pink noise wanders by several dB with the noise's slow part
    // (one read -29.3 dBFS).
    double sum = 0.0;
    constexpr int blocks = 160;
    for (int b = 0; b < blocks; ++b)
    {
        noise.process (pointers.data(), outputs, n);
        for (auto v : buffers[0])
            sum += static_cast<double> (v) * static_cast<double> (v);
    }
    const auto levelDb = 10.0 * std::log10 (sum / (blocks * n));
    std::cout << "[ figures  ] a second of the channel target's pink: " << levelDb << " dBFS RMS" << std::endl;
    EXPECT_LT (levelDb, -30.0);
}

// On the car at the device's longest blocks: the scratch is the engine's prepared block, and nothing
// on the device thread allocates while the noise plays.
TEST (ChannelTargetNoise, PlaysWithoutAllocatingAtLongBlocks)
{
    rig::CarConfig car;
    car.paths.push_back ({});
    harness::EngineOnCar rig (car, harness::realTime);
    ASSERT_TRUE (harness::useBlockSize (rig.manager(), 4096));

    ChannelCatalogue catalogue { juce::File() };
    SessionModel model;
    ChannelTargetPanel panel (rig.engine, model, catalogue);
    panel.setEnabledChannels ({ "fl_mr" });
    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    panel.startPinkNoise();
    panel.stopTimer();
    ASSERT_TRUE (watch.runFor (2));
    EXPECT_GE (panel.getScratchSize(), static_cast<size_t> (rig.engine.getPreparedBlockSize()));
    EXPECT_GE (panel.getScratchSize(), 4096u);
    for (int tick = 0; tick < 200 && panel.isAmbientPhase(); ++tick)
    {
        ASSERT_TRUE (watch.runFor (1));
        panel.timerCallback();
    }
    ASSERT_FALSE (panel.isAmbientPhase());
    ASSERT_TRUE (watch.runFor (20));
    panel.stopPinkNoise();

    std::cout << "[ figures  ] " << watch.cyclesRun() << " device cycles of 4096 samples watched" << std::endl;
    EXPECT_EQ (watch.allocationsCounted(), 0);
}

} // namespace channel_target_panel_test
