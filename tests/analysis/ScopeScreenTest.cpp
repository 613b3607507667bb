// The oscilloscope screen: its controls, texts and layout, what each control does to the capture and
// the display (time base and volt steps with the zoom buttons, the trigger level with the wheel,
// snapshots), and the screen through its own buttons on the audio engine over the simulated car in
// process: the readout on its label, SINGLE and AUTO, and leaving the screen.

#include "analysis/OscilloscopePanel.h"
#include "core/AudioEngine.h"
#include "tests/support/CarHarness.h"
#include "tests/analysis/ScopeTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace scope_screen_test
{

namespace
{
    using testsupport::itemTexts;
    using testsupport::mouseAt;
    using testsupport::u8;

    // The size the main window gives a screen at its standard 1440 x 900.
    constexpr int screenWidth = 1320, screenHeight = 744;

    using testsupport::click;

    void choose (juce::ComboBox& box, int itemId)
    {
        box.setSelectedId (itemId, juce::sendNotificationSync);
    }

    // Blocks of the generator with no inputs, as a device without inputs would call: both channels
    // capture the generated signal. Returns what the first output played.
    std::vector<float> play (OscilloscopePanel& panel, int samples)
    {
        std::vector<float> played;
        std::vector<float> out (256);
        std::vector<float*> outs { out.data() };
        for (int done = 0; done < samples; done += 256)
        {
            panel.audioDeviceIOCallbackWithContext (nullptr, 0, outs.data(), 1, 256, {});
            played.insert (played.end(), out.begin(), out.end());
        }
        return played;
    }

    juce::MouseWheelDetails wheelOf (float deltaY)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        return wheel;
    }

    // Trigger level, its slider, the "T:" label and the display's marker, which must agree.
    void expectOneTriggerLevel (const OscilloscopePanel& panel, float level, const char* label)
    {
        EXPECT_FLOAT_EQ (panel.getTriggerLevel(), level);
        EXPECT_FLOAT_EQ (static_cast<float> (panel.triggerLevelSlider.getValue()), level);
        EXPECT_FLOAT_EQ (panel.getDisplay().getTriggerMarkerLevel(), level);
        EXPECT_EQ (panel.levelLabel.getText(), label);
    }

    using scopetest::carWithPath;

    using scopetest::setInputs;
}

//==================================================================================================
// Controls

TEST (ScopeScreen, ControlsStartWithTheirTextsChoicesAndDefaults)
{
    AudioEngine engine;
    OscilloscopePanel panel (engine);

    const juce::StringArray volts { "0.05 V", "0.10 V", "0.20 V", "0.50 V", "1.00 V", "2.00 V" };
    EXPECT_EQ (itemTexts (panel.ch1VoltsBox), volts);
    EXPECT_EQ (itemTexts (panel.ch2VoltsBox), volts);
    EXPECT_EQ (panel.ch1VoltsBox.getText(), "0.50 V");
    EXPECT_EQ (panel.ch2VoltsBox.getText(), "0.50 V");
    EXPECT_EQ (itemTexts (panel.mathModeBox), juce::StringArray ({ "CH1-CH2", "CH1+CH2", "CH1xCH2" }));
    EXPECT_EQ (panel.mathModeBox.getText(), "CH1-CH2");
    EXPECT_EQ (itemTexts (panel.timeBaseBox), juce::StringArray ({ "100 us/div", "500 us/div", "1 ms/div", "2 ms/div", "5 ms/div",
                                                                   "10 ms/div", "20 ms/div", "50 ms/div", "100 ms/div", "200 ms/div" }));
    EXPECT_EQ (panel.timeBaseBox.getText(), "10 ms/div");
    EXPECT_EQ (itemTexts (panel.triggerModeBox), juce::StringArray ({ "AUTO", "NORMAL", "SINGLE" }));
    EXPECT_EQ (panel.triggerModeBox.getText(), "AUTO");
    juce::StringArray waveforms;
    for (auto* name : { "사인파", "사각파", "삼각파", "톱니 상승", "톱니 하강", "화이트 노이즈", "핑크노이즈", "산", "바다", "화산" })
        waveforms.add (u8 (name));
    EXPECT_EQ (itemTexts (panel.waveformBox), waveforms);
    EXPECT_EQ (panel.waveformBox.getText(), u8 ("사인파"));

    struct Toggle
    {
        juce::TextButton& button;
        juce::String text;
        bool on;
    };
    const Toggle toggles[] = {
        { panel.ch1Button, "CH1", true }, { panel.ch2Button, "CH2", true }, { panel.mathButton, u8 ("연산"), false },
        { panel.cursorsButton, u8 ("커서"), false }, { panel.persistenceButton, u8 ("잔상"), false },
        { panel.startButton, u8 ("시작"), false }, { panel.vibratoButton, u8 ("비브라토"), false },
        { panel.generatorButton, u8 ("발생기: 끔"), false },
    };
    for (const auto& t : toggles)
    {
        EXPECT_EQ (t.button.getButtonText(), t.text);
        EXPECT_TRUE (t.button.getClickingTogglesState()) << t.text;
        EXPECT_EQ (t.button.getToggleState(), t.on) << t.text;
    }
    EXPECT_EQ (panel.earlierButton.getButtonText(), "<");
    EXPECT_EQ (panel.laterButton.getButtonText(), ">");
    EXPECT_EQ (panel.snapshotButton.getButtonText(), u8 ("스냅"));
    EXPECT_EQ (panel.clearSnapshotsButton.getButtonText(), u8 ("스냅 지우기"));

    // Sliders: ranges, steps, no text boxes; the frequency slider has 1 kHz in its middle.
    struct Range
    {
        juce::Slider& slider;
        double low, high, step, value;
    };
    const Range ranges[] = {
        { panel.triggerLevelSlider, -1.0, 1.0, 0.01, 0.0 }, { panel.ch1OffsetSlider, -2.0, 2.0, 0.01, 0.0 },
        { panel.ch2OffsetSlider, -2.0, 2.0, 0.01, 0.0 }, { panel.frequencySlider, 20.0, 20000.0, 1.0, 1000.0 },
    };
    for (const auto& r : ranges)
    {
        EXPECT_EQ (r.slider.getRange(), juce::Range<double> (r.low, r.high));
        EXPECT_DOUBLE_EQ (r.slider.getInterval(), r.step);
        EXPECT_DOUBLE_EQ (r.slider.getValue(), r.value);
        EXPECT_EQ (r.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    }
    EXPECT_NEAR (panel.frequencySlider.valueToProportionOfLength (1000.0), 0.5, 1e-9);
    EXPECT_EQ (panel.ch1OffsetSlider.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (panel.triggerLevelSlider.getSliderStyle(), juce::Slider::LinearHorizontal);

    // Labels and their colours; the frequency label reads as every frequency does from the start,
    // and the same after the slider's asynchronous notice has arrived.
    EXPECT_EQ (panel.levelLabel.getText(), "T:0.00");
    EXPECT_EQ (panel.levelLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff9f43));
    EXPECT_EQ (panel.frequencyLabel.getText(), "1 kHz");
    EXPECT_EQ (panel.frequencyLabel.findColour (juce::Label::textColourId), juce::Colour (0xff93a0b0));
    EXPECT_TRUE (panel.readoutLabel.getText().isEmpty());
    EXPECT_EQ (panel.readoutLabel.findColour (juce::Label::textColourId), juce::Colour (0xff5e6b7b));
    EXPECT_FLOAT_EQ (panel.readoutLabel.getFont().getHeight(), 9.5f);
    testsupport::runPendingMessages();
    EXPECT_EQ (panel.frequencyLabel.getText(), "1 kHz");

    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isGeneratorOn());
    EXPECT_FALSE (panel.isCallbackRegistered());
}

TEST (ScopeScreen, LayoutOfTheRowsTheOffsetsTheDisplayAndTheReadout)
{
    AudioEngine engine;
    OscilloscopePanel panel (engine);
    panel.setSize (screenWidth, screenHeight);

    struct Place
    {
        juce::Component& component;
        juce::Rectangle<int> bounds;
    };

    // The panel less 4 px, rows of 36 px, each control in its cell less 2 px a side. Cells are the
    // rows' usual widths, wider where a control's widest text needs it: the volt, math, time-base,
    // trigger and waveform boxes and "스냅 지우기" (the text check of every screen holds the texts).
    const Place places[] = {
        { panel.ch1Button, { 6, 6, 48, 32 } },        { panel.ch1VoltsBox, { 58, 6, 81, 32 } },
        { panel.mathModeBox, { 340, 6, 101, 32 } },
        { panel.earlierButton, { 6, 42, 24, 32 } },   { panel.timeBaseBox, { 34, 42, 108, 32 } },
        { panel.triggerLevelSlider, { 275, 42, 96, 32 } }, { panel.levelLabel, { 375, 42, 52, 32 } },
        { panel.clearSnapshotsButton, { 625, 42, 73, 32 } }, { panel.startButton, { 702, 42, 72, 32 } },
        { panel.waveformBox, { 6, 78, 118, 32 } },    { panel.frequencySlider, { 128, 78, 146, 32 } },
        { panel.generatorButton, { 422, 78, 80, 32 } },
        { panel.ch1OffsetSlider, { 4, 114, 20, 626 } }, { panel.ch2OffsetSlider, { 1296, 114, 20, 626 } },
        { panel.getDisplay(), { 24, 114, 1272, 608 } }, { panel.readoutLabel, { 24, 722, 1272, 18 } },
    };
    for (const auto& p : places)
        EXPECT_EQ (p.component.getBounds(), p.bounds) << p.component.getBounds().toString();
}

TEST (ScopeScreen, TimeBaseStepsAndZoomStopAtBothEnds)
{
    AudioEngine engine;
    OscilloscopePanel panel (engine);
    auto& zoom = panel.getDisplay().getZoom();

    struct Step
    {
        juce::Button& button;
        int index;
    };

    // "<" and "X+" shorten the time base, ">" and "X-" lengthen it, each one step, never past the ends.
    const Step steps[] = {
        { panel.earlierButton, 4 }, { zoom.getButton (ChartZoom::Button::xIn), 3 }, { panel.earlierButton, 2 },
        { panel.earlierButton, 1 }, { panel.earlierButton, 0 }, { panel.earlierButton, 0 },
        { zoom.getButton (ChartZoom::Button::xIn), 0 }, { panel.laterButton, 1 },
        { zoom.getButton (ChartZoom::Button::xOut), 2 },
    };
    for (const auto& s : steps)
    {
        click (s.button);
        EXPECT_EQ (panel.getTimeIndex(), s.index) << s.button.getButtonText();
        EXPECT_EQ (panel.timeBaseBox.getSelectedId(), s.index + 1);
        EXPECT_FLOAT_EQ (panel.getMsPerDiv(), ScopeTexts::msPerDivValues[static_cast<std::size_t> (s.index)]);
    }

    choose (panel.timeBaseBox, 9);
    EXPECT_FLOAT_EQ (panel.getMsPerDiv(), 100.0f);
    for (auto* b : { &panel.laterButton, &zoom.getButton (ChartZoom::Button::xOut), &panel.laterButton })
        click (*b);
    EXPECT_EQ (panel.getTimeIndex(), 9);
    EXPECT_EQ (panel.timeBaseBox.getText(), "200 ms/div");
}

TEST (ScopeScreen, VoltZoomStepsBothChannelsApartAndTheMathScaleFollowsCh1)
{
    AudioEngine engine;
    OscilloscopePanel panel (engine);
    auto& display = panel.getDisplay();
    auto& zoom = display.getZoom();

    choose (panel.ch1VoltsBox, 2);      // 0.10 V
    choose (panel.ch2VoltsBox, 5);      // 1.00 V
    EXPECT_FLOAT_EQ (display.getCh1VoltsPerDiv(), 0.1f);
    EXPECT_FLOAT_EQ (display.getCh2VoltsPerDiv(), 1.0f);
    EXPECT_FLOAT_EQ (display.getMathVoltsPerDiv(), 0.5f);     // a choice in a selector leaves math alone

    struct Step
    {
        ChartZoom::Button button;
        int ch1Item, ch2Item;
    };
    const Step steps[] = {
        { ChartZoom::Button::yIn, 1, 4 },   // CH1 reaches 0.05 V
        { ChartZoom::Button::yIn, 1, 3 },   // and stays there while CH2 goes on
        { ChartZoom::Button::yOut, 2, 4 },
        { ChartZoom::Button::yOut, 3, 5 },
        { ChartZoom::Button::yOut, 4, 6 },  // CH2 reaches 2.00 V
        { ChartZoom::Button::yOut, 5, 6 },
        { ChartZoom::Button::yOut, 6, 6 },
        { ChartZoom::Button::yOut, 6, 6 },
    };
    for (const auto& s : steps)
    {
        click (zoom.getButton (s.button));
        EXPECT_EQ (panel.ch1VoltsBox.getSelectedId(), s.ch1Item);
        EXPECT_EQ (panel.ch2VoltsBox.getSelectedId(), s.ch2Item);
        EXPECT_FLOAT_EQ (display.getCh1VoltsPerDiv(), ScopeTexts::voltsPerDivValues[static_cast<std::size_t> (s.ch1Item - 1)]);
        EXPECT_FLOAT_EQ (display.getCh2VoltsPerDiv(), ScopeTexts::voltsPerDivValues[static_cast<std::size_t> (s.ch2Item - 1)]);
        EXPECT_FLOAT_EQ (display.getMathVoltsPerDiv(), display.getCh1VoltsPerDiv());
    }
}

TEST (ScopeScreen, SliderWheelLabelMarkerAndTriggerShareOneLevel)
{
    AudioEngine engine;
    OscilloscopePanel panel (engine);
    auto& display = panel.getDisplay();
    display.setSize (1000, 400);
    const auto over = mouseAt (display, { 500.0f, 200.0f });

    panel.triggerLevelSlider.setValue (0.25, juce::sendNotificationSync);
    expectOneTriggerLevel (panel, 0.25f, "T:0.25");

    // The wheel: 0.05 V a unit, through the slider.
    display.mouseWheelMove (over, wheelOf (2.0f));
    expectOneTriggerLevel (panel, 0.35f, "T:0.35");
    display.mouseWheelMove (over, wheelOf (-15.0f));
    expectOneTriggerLevel (panel, -0.4f, "T:-0.40");

    // A fine wheel (0.08 of a unit: less than half a slider step) moves the level on its second turn.
    display.mouseWheelMove (over, wheelOf (0.08f));
    expectOneTriggerLevel (panel, -0.4f, "T:-0.40");
    display.mouseWheelMove (over, wheelOf (0.08f));
    expectOneTriggerLevel (panel, -0.39f, "T:-0.39");

    // Within -1..1, however far the wheel turns.
    display.mouseWheelMove (over, wheelOf (100.0f));
    expectOneTriggerLevel (panel, 1.0f, "T:1.00");
    display.mouseWheelMove (over, wheelOf (-100.0f));
    expectOneTriggerLevel (panel, -1.0f, "T:-1.00");

    // Dragging the slider afterwards: still one level.
    panel.triggerLevelSlider.setValue (0.0, juce::sendNotificationSync);
    expectOneTriggerLevel (panel, 0.0f, "T:0.00");
}

TEST (ScopeScreen, DisplayTogglesSelectorsAndOffsetsReachTheDisplay)
{
    AudioEngine engine;
    OscilloscopePanel panel (engine);
    auto& display = panel.getDisplay();

    click (panel.ch1Button);
    click (panel.ch2Button);
    click (panel.mathButton);
    click (panel.cursorsButton);
    click (panel.persistenceButton);
    EXPECT_FALSE (display.isCh1Visible());
    EXPECT_FALSE (display.isCh2Visible());
    EXPECT_TRUE (display.isMathOn());
    EXPECT_TRUE (display.areCursorsOn());
    EXPECT_TRUE (display.isPersistenceOn());

    choose (panel.mathModeBox, 3);
    EXPECT_EQ (display.getMathMode(), ScopeDisplay::product);

    panel.ch1OffsetSlider.setValue (1.0, juce::sendNotificationSync);
    panel.ch2OffsetSlider.setValue (-0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (display.getCh1Offset(), 1.0f);
    EXPECT_FLOAT_EQ (display.getCh2Offset(), -0.5f);

    // Persistence off empties the histories.
    display.pushFrames ({ 0.1f, 0.2f }, { 0.3f, 0.4f });
    click (panel.persistenceButton);
    EXPECT_FALSE (display.isPersistenceOn());
    EXPECT_TRUE (display.getCh1History().empty());
    EXPECT_TRUE (display.getMathHistory().empty());

    choose (panel.triggerModeBox, 2);
    EXPECT_EQ (panel.getTriggerMode(), OscilloscopePanel::normalMode);
}

TEST (ScopeScreen, GeneratorControlsSetWhatPlays)
{
    AudioEngine engine;
    OscilloscopePanel panel (engine);
    panel.prepare (48000.0, 256);
    testsupport::runPendingMessages();

    click (panel.generatorButton);
    EXPECT_TRUE (panel.isGeneratorOn());
    EXPECT_TRUE (panel.isCallbackRegistered());
    EXPECT_EQ (panel.generatorButton.getButtonText(), u8 ("발생기: 켬"));
    EXPECT_FALSE (panel.isTimerRunning());      // the generator plays; the display does not change

    // A square at 1500 Hz (32 samples a period): +0.5 for the first half period, -0.5 for the second.
    choose (panel.waveformBox, 2);
    panel.frequencySlider.setValue (1500.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.frequencyLabel.getText(), "1.5 kHz");
    const auto square = play (panel, 256);
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ (square[i], (i % 32) < 16 ? 0.5f : -0.5f) << i;

    panel.frequencySlider.setValue (440.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.frequencyLabel.getText(), "440 Hz");

    click (panel.generatorButton);
    EXPECT_FALSE (panel.isGeneratorOn());
    EXPECT_FALSE (panel.isCallbackRegistered());
    EXPECT_EQ (panel.generatorButton.getButtonText(), u8 ("발생기: 끔"));
    EXPECT_EQ (play (panel, 256), std::vector<float> (256, 0.0f));
}

TEST (ScopeScreen, SnapshotsCycleFourColoursAndClearingStartsAgain)
{
    AudioEngine engine;
    OscilloscopePanel panel (engine);
    auto& display = panel.getDisplay();

    // Nothing captured yet: no snapshot.
    click (panel.snapshotButton);
    EXPECT_TRUE (panel.getSnapshots().empty());

    panel.prepare (48000.0, 256);
    click (panel.generatorButton);
    play (panel, 8192);
    panel.timerCallback();
    ASSERT_EQ (panel.getLastCh1().size(), 4800u);

    const juce::uint32 colours[] = { 0xfff59e0b, 0xff34d399, 0xfff87171, 0xffc084fc, 0xfff59e0b, 0xff34d399 };
    for (int i = 0; i < 6; ++i)
        click (panel.snapshotButton);

    ASSERT_EQ (panel.getSnapshots().size(), 6u);
    ASSERT_EQ (display.getSnapshots().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (panel.getSnapshots()[i].colour, colours[i]) << i;
        EXPECT_EQ (display.getSnapshots()[i].colour, colours[i]) << i;
        EXPECT_EQ (display.getSnapshots()[i].samples, panel.getLastCh1()) << i;
    }

    click (panel.clearSnapshotsButton);
    EXPECT_TRUE (panel.getSnapshots().empty());
    EXPECT_TRUE (display.getSnapshots().empty());
    click (panel.snapshotButton);
    ASSERT_EQ (display.getSnapshots().size(), 1u);
    EXPECT_EQ (display.getSnapshots()[0].colour, colours[0]);
}

//==================================================================================================
// Through the screen's own buttons, on the audio engine over the simulated car in process.

TEST (ScopeScreenOnCar, StartReadsTheGeneratorOnTheLabelAndSingleShowsOneWindow)
{
    harness::EngineOnCar rig (carWithPath (0.0));
    ASSERT_TRUE (setInputs (rig.manager(), 0));
    OscilloscopePanel panel (rig.engine);
    auto& display = panel.getDisplay();

    click (panel.generatorButton);
    click (panel.startButton);
    ASSERT_TRUE (panel.isRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("중지"));
    EXPECT_TRUE (panel.startButton.getToggleState());
    EXPECT_TRUE (panel.isTimerRunning());
    panel.stopTimer();      // the windows come from the test's own ticks, when it says

    {
        scopetest::HeldDevice device (rig.manager(), 0.5);
        ASSERT_TRUE (device.waitUntilHeld());
        panel.timerCallback();
    }

    // No inputs: the generator is captured on both channels.
    EXPECT_EQ (panel.readoutLabel.getText(), "CH1: Vpp=1.000  RMS=0.354  10.0ms/div");
    ASSERT_FALSE (display.getCh1History().empty());
    EXPECT_EQ (display.getCh1History().back().size(), 4800u);
    EXPECT_EQ (display.getCh2History().back(), display.getCh1History().back());

    // SINGLE: one window however long the device plays. The histories are emptied first by
    // switching persistence on and off.
    click (panel.persistenceButton);
    click (panel.persistenceButton);
    ASSERT_TRUE (display.getCh1History().empty());
    choose (panel.triggerModeBox, 3);
    for (int tick = 0; tick < 3; ++tick)
    {
        ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.1));
        panel.timerCallback();
    }
    EXPECT_EQ (display.getCh1History().size(), 1u);

    // AUTO, then SINGLE: exactly one more.
    choose (panel.triggerModeBox, 1);
    choose (panel.triggerModeBox, 3);
    for (int tick = 0; tick < 3; ++tick)
    {
        ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.1));
        panel.timerCallback();
    }
    EXPECT_EQ (display.getCh1History().size(), 2u);

    // "중지" with the generator on: both stop, both buttons back to idle, the histories emptied.
    click (panel.snapshotButton);
    click (panel.startButton);
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isGeneratorOn());
    EXPECT_FALSE (panel.isCallbackRegistered());
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_FALSE (panel.startButton.getToggleState());
    EXPECT_EQ (panel.generatorButton.getButtonText(), u8 ("발생기: 끔"));
    EXPECT_FALSE (panel.generatorButton.getToggleState());
    EXPECT_TRUE (display.getCh1History().empty());
    EXPECT_TRUE (display.getCh2History().empty());
    EXPECT_EQ (display.getSnapshots().size(), 1u);
}

TEST (ScopeScreenOnCar, LeavingTheScreenStopsEverythingAndKeepsTheSnapshots)
{
    harness::EngineOnCar rig (carWithPath (-6.0));
    OscilloscopePanel panel (rig.engine);
    auto& display = panel.getDisplay();

    click (panel.generatorButton);
    click (panel.startButton);
    click (panel.mathButton);
    {
        scopetest::HeldDevice device (rig.manager(), 0.5);
        ASSERT_TRUE (device.waitUntilHeld());
        panel.timerCallback();
    }

    // Two inputs: CH1 the microphone 6 dB down, CH2 the car's loopback of output 1.
    EXPECT_EQ (panel.readoutLabel.getText(), "CH1: Vpp=0.501  RMS=0.177  10.0ms/div");
    click (panel.snapshotButton);
    ASSERT_FALSE (display.getMathHistory().empty());

    panel.deactivate();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isGeneratorOn());
    EXPECT_FALSE (panel.isCallbackRegistered());
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_TRUE (display.getCh1History().empty());
    EXPECT_TRUE (display.getCh2History().empty());
    EXPECT_TRUE (display.getMathHistory().empty());
    EXPECT_EQ (display.getSnapshots().size(), 1u);
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_EQ (panel.generatorButton.getButtonText(), u8 ("발생기: 끔"));

    // Nothing plays or arrives afterwards.
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.2));
    EXPECT_TRUE (display.getCh1History().empty());
}

} // namespace scope_screen_test
