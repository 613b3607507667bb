// The time-alignment screen over a real JACK server (dummy backend, 48 kHz, period 256) with the
// simulated car as a JACK client, driven as the installer drives it: channels switched on in the
// channel screen, outputs assigned in the card menu, the loopback calibration, then the sequence
// over every channel. What the screen shows at the end is checked against the car's known paths.

#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/timealign/SweepStoreSupport.h"

#include "core/Utf8.h"
#include "setup/ChannelsPanel.h"
#include "shell/Motion.h"
#include "timealign/SweepPanel.h"

#include <gtest/gtest.h>

#include <iostream>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_panel_jack_test
{

namespace
{
    using testsupport::pumpUntil;

    // Three speakers on outputs 1 to 3, 1.00, 2.50 and 3.70 ms away, the second wired the wrong way
    // round; input 2 carries output 1 unchanged.
    const char* const threeSpeakerCar = R"({
        "outputs": 3,
        "paths": [ { "output": 1, "delaySamples": 48 },
                   { "output": 2, "delaySamples": 120, "invert": true },
                   { "output": 3, "delaySamples": 177.6 } ],
        "secondInput": "loopback"
    })";

    constexpr int loopbackInput = 1;

    // Catalogue channels, in catalogue order, on outputs 1 to 3.
    const juce::String channelIds[] = { "fl_tw", "fr_wf", "sub_c" };
    constexpr double arrivalMs[] = { 1.00, 2.50, 3.70 };

    struct ScopedAnimationsOff
    {
        ScopedAnimationsOff() : was (Motion::animationsEnabled.exchange (false)) {}
        ~ScopedAnimationsOff() { Motion::animationsEnabled.store (was); }
        bool was;
    };

    // The screen with the moments its results were stored: refreshCharts runs once per stored result
    // during a sequence, before the continuation to the next channel is scheduled.
    class TimedSweepPanel : public SweepPanel
    {
    public:
        using SweepPanel::SweepPanel;

        void refreshCharts() override
        {
            resultTimesMs.push_back (juce::Time::getMillisecondCounterHiRes());
            SweepPanel::refreshCharts();
        }

        std::vector<double> resultTimesMs;
    };

    // What the screen showed, one look per message delivered: every new hint-line text with the
    // moment it was first seen, and whether the sequence ever waited for the user.
    struct ScreenWatch
    {
        struct Hint
        {
            juce::String text;
            double seenMs;
        };

        std::vector<Hint> hints;
        bool everPaused = false;
        juce::StringArray buttonTexts;

        void look (const SweepPanel& screen)
        {
            const auto text = screen.hintLabel.getText();

            if (hints.empty() || hints.back().text != text)
                hints.push_back ({ text, juce::Time::getMillisecondCounterHiRes() });

            everPaused = everPaused || screen.sequencePaused;
            buttonTexts.addIfNotAlreadyThere (screen.sequenceButton.getButtonText());
        }
    };

    // Delivers messages one at a time until the condition holds, looking at the screen after each.
    ::testing::AssertionResult pumpWatching (SweepPanel& screen, ScreenWatch& watch, const std::function<bool()>& condition)
    {
        return pumpUntil ([&]
        {
            watch.look (screen);
            return condition();
        });
    }

    ChannelBtn* channelButton (ChannelsPanel& panel, const juce::String& id)
    {
        for (auto* button : panel.getButtons())
            if (button->id == id)
                return button;

        return nullptr;
    }

    // "+2.70 ms" and "≈0.86 m": the number in the text, or -1 when it is not of that form.
    double numberIn (const juce::String& text, const juce::String& prefix, const juce::String& unit)
    {
        if (! text.startsWith (prefix) || ! text.endsWith (unit))
            return -1.0;

        const auto number = text.substring (prefix.length(), text.length() - unit.length());
        return number.containsOnly ("0123456789.") && number.isNotEmpty() ? number.getDoubleValue() : -1.0;
    }
}

using SweepScreenOverJack = harness::EngineOverJackTest;

TEST_F (SweepScreenOverJack, SequenceOverAssignedOutputsEndsWithTheDspValues)
{
    ASSERT_TRUE (startCar (car, threeSpeakerCar));
    ASSERT_TRUE (openEngineOn (car));
    ASSERT_EQ (engine.getDeviceManager().getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 3);

    const ScopedAnimationsOff animationsOff;
    SessionModel model;
    TimedSweepPanel screen (engine, model);
    screen.setSize (1230, 700);

    // The channel screen's selection reaches the sweep screen as the main component wires it, the
    // empty start-up set included.
    ChannelsPanel channelScreen (engine);
    channelScreen.onSelectionChanged = [&] (const std::set<juce::String>& enabled) { screen.setEnabledChannels (enabled); };
    screen.setEnabledChannels (channelScreen.getEnabledChannels());
    ASSERT_TRUE (screen.getEnabledChannels().empty());

    for (const auto& id : channelIds)
    {
        auto* button = channelButton (channelScreen, id);
        ASSERT_NE (button, nullptr) << id;
        testsupport::press (*button);
    }

    ASSERT_EQ (screen.getEnabledChannels(), (std::set<juce::String> (std::begin (channelIds), std::end (channelIds))));
    ASSERT_EQ (screen.cards->getCards().size(), 3u);

    for (int k = 0; k < 3; ++k)
        screen.cardMenuChosen (channelIds[k], SweepPanel::firstOutputItem + k);

    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (screen.cards->getCards()[static_cast<size_t> (k)].outputText, "Out " + juce::String (k + 1));

    // The loopback calibration: the output choice on output 1, which input 2 carries back.
    screen.outputCombo.setSelectedId (2, juce::sendNotificationSync);
    const int microphone = engine.getInputChannel();
    engine.setInputChannel (loopbackInput);
    screen.loopbackButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return screen.isMeasuring(); }));
    ASSERT_TRUE (pumpUntil ([&] { return screen.isIdle(); }));
    engine.setInputChannel (microphone);

    ASSERT_TRUE (screen.getLoopback().calibrated) << screen.hintLabel.getText();
    ASSERT_TRUE (screen.loopbackApplies());
    EXPECT_EQ (screen.loopbackLabel.getText(), u8 ("루프백 보정됨 · 5.333 ms"));
    EXPECT_FALSE (screen.hasResults());

    // The sequence, watched from the press to its end.
    ScreenWatch watch;
    watch.look (screen);
    screen.sequenceButton.triggerClick();
    ASSERT_TRUE (pumpWatching (screen, watch, [&] { return screen.sequenceRunning; }));
    ASSERT_TRUE (pumpWatching (screen, watch, [&] { return ! screen.sequenceRunning; }));
    watch.look (screen);

    EXPECT_FALSE (watch.everPaused);
    EXPECT_FALSE (watch.buttonTexts.joinIntoString ("|").contains (u8 ("계속"))) << watch.buttonTexts.joinIntoString ("|");
    ASSERT_EQ (screen.numResults(), 3u) << screen.hintLabel.getText();

    // The hint line: each channel announced, then its completion, then the end.
    std::vector<juce::String> seen;
    for (size_t i = 1; i < watch.hints.size(); ++i)
        seen.push_back (watch.hints[i].text);

    ASSERT_EQ (seen.size(), 7u) << juce::StringArray (seen.data(), static_cast<int> (seen.size())).joinIntoString ("\n");

    std::vector<double> announcedMs;

    for (int k = 0; k < 3; ++k)
    {
        const auto name = screen.displayNameOf (channelIds[k]);
        const auto& announced = watch.hints[static_cast<size_t> (2 * k + 1)];
        EXPECT_EQ (announced.text, u8 ("연속 측정 ") + juce::String (k + 1) + " / 3 : " + name);
        EXPECT_TRUE (seen[static_cast<size_t> (2 * k + 1)].startsWith (name + u8 (" 완료 ("))) << seen[static_cast<size_t> (2 * k + 1)];
        announcedMs.push_back (announced.seenMs);
    }

    EXPECT_EQ (seen.back(), u8 ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요."));

    // No channel starts sooner than 450 ms after the previous one's result.
    ASSERT_EQ (screen.resultTimesMs.size(), 3u);
    for (size_t k = 1; k < 3; ++k)
    {
        EXPECT_GE (announcedMs[k] - screen.resultTimesMs[k - 1], 450.0) << "channel " << k + 1;
        std::cout << "[ gap      ] result " << k << " to start " << k + 1 << ": " << announcedMs[k] - screen.resultTimesMs[k - 1] << " ms" << std::endl;
    }

    // The arrival times are the paths', the second inverted.
    for (int k = 0; k < 3; ++k)
    {
        const auto r = sweeptest::takeAt (screen, channelIds[k]);
        EXPECT_NEAR (r.delayMs, arrivalMs[k], 0.01) << channelIds[k];
        EXPECT_EQ (r.polarityPositive, k != 1) << channelIds[k];
        EXPECT_GT (r.clarity, SweepStore::certainClarity) << channelIds[k];
    }

    // The end of the sequence: the DSP values card on the first tab, the lanes after the delays.
    EXPECT_EQ (screen.sequenceButton.getButtonText(), u8 ("전 채널 연속 측정"));
    EXPECT_FALSE (screen.stopButton.isVisible());
    EXPECT_TRUE (screen.dspCard->isShown());
    EXPECT_TRUE (screen.dspCard->isVisible());
    EXPECT_TRUE (screen.lanes->isAfterDelay());

    const auto& rows = screen.dspCard->getRows();
    ASSERT_EQ (rows.size(), 3u);
    const double toAdd[] = { 2.70, 1.20, 0.00 };
    const char* const polarity[] = { "정상", "극성 반전", "정상" };

    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (rows[k].name, screen.displayNameOf (channelIds[k]));
        EXPECT_NEAR (numberIn (rows[k].delayText, "+", " ms"), toAdd[k], 0.01) << rows[k].delayText;
        EXPECT_EQ (rows[k].polarityText, u8 (polarity[k]));
        EXPECT_EQ (rows[k].warn, k == 1);
    }

    // Calibrated, so every card shows how far its speaker is: the arrival time at 343 m/s.
    const auto& cards = screen.cards->getCards();
    ASSERT_EQ (cards.size(), 3u);

    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (cards[k].id, channelIds[k]);
        EXPECT_NEAR (numberIn (cards[k].distanceText, u8 ("≈"), " m"), arrivalMs[k] * 0.343, 0.01) << cards[k].distanceText;
        EXPECT_EQ (cards[k].state, k == 1 ? ChannelCards::PolarityReversed : ChannelCards::Done);
    }

    // The "표" tab: the earliest channel is the reference, the woofer reads inverted, and the
    // instructions name the two channels to delay and the furthest one.
    screen.selectTab (4);
    EXPECT_FALSE (screen.dspCard->isVisible());
    EXPECT_TRUE (screen.table.isVisible());

    const auto& tableRows = screen.tableModel.getRows();
    ASSERT_EQ (tableRows.size(), 3u);
    const char* const tablePolarity[] = { "정상", "역상", "정상" };

    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (tableRows[k].id, channelIds[k]);
        EXPECT_EQ (tableRows[k].polarityText, u8 (tablePolarity[k]));
        EXPECT_EQ (tableRows[k].isReference, k == 0);
    }

    EXPECT_EQ (tableRows[0].vsRefText, u8 ("기준"));
    EXPECT_NEAR (numberIn (tableRows[1].vsRefText, "+", "ms"), 1.50, 0.01) << tableRows[1].vsRefText;
    EXPECT_NEAR (numberIn (tableRows[2].vsRefText, "+", "ms"), 2.70, 0.01) << tableRows[2].vsRefText;

    const auto instruction = juce::StringArray::fromLines (screen.instructionLabel.getText());
    ASSERT_EQ (instruction.size(), 3) << screen.instructionLabel.getText();

    for (int k = 0; k < 2; ++k)
    {
        const auto prefix = screen.displayNameOf (channelIds[k]) + u8 (": DSP 지연 +");
        EXPECT_NEAR (numberIn (instruction[k], prefix, u8 (" ms 추가")), toAdd[k], 0.01) << instruction[k];
    }

    EXPECT_EQ (instruction[2], "(" + screen.displayNameOf ("sub_c") + u8 (": 가장 먼 채널 — 지연 0 ms 그대로)"));
}

} // namespace sweep_panel_jack_test
