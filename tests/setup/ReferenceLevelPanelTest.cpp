// The reference-level and microphone-calibration screen headless, on the real audio engine with the
// simulated car (in process) as its device. The car's calibrator is a sine whose RMS is its
// levelDbfs on the 0 dBFS = RMS 1.0 scale, the same scale as the screen's input readout
// (20·log10 of the RMS), so the two are compared without conversion. The calibration over a real
// JACK server is in LevelScreensJackTest.cpp.

#include "setup/ReferenceLevelPanel.h"
#include "setup/SplCalibrationAnalysis.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/ViewPictures.h"
#include "tests/setup/LevelScreensSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace reference_level_panel_test
{

using namespace levelscreens;

namespace
{
    // A calibrator held to the microphone; input 2 carries output 1 (the car's loopback).
    rig::CarConfig calibratorCar (double levelDbfs)
    {
        rig::CarConfig config;
        config.calibrator.enabled = true;
        config.calibrator.freqHz = 1000.0;
        config.calibrator.levelDbfs = levelDbfs;
        config.secondInput = rig::SecondInput::loopback;
        return config;
    }

    // Output 1 reaches the microphone at the given gain.
    rig::CarConfig speakerCar (double gainDb)
    {
        rig::CarConfig config;
        rig::PathConfig path;
        path.gainDb = gainDb;
        config.paths.push_back (path);
        config.secondInput = rig::SecondInput::loopback;
        return config;
    }

    // The screen with its own settings and correction, and the notifications it sent.
    struct Screen
    {
        explicit Screen (AudioEngine& e, std::function<void (ReferenceLevels&)> presets = {}) : engine (e)
        {
            if (presets)
            {
                presets (*settings.levels);
                settings.levels->save();
            }
            panel = std::make_unique<ReferenceLevelPanel> (engine, *settings.levels, correction);
            panel->onMicCalibrationChanged = [this] (float offset, bool calibrated) { notified.emplace_back (offset, calibrated); };
        }

        ReferenceLevelPanel& operator*() { return *panel; }
        ReferenceLevelPanel* operator->() { return panel.get(); }

        AudioEngine& engine;
        OwnSettings settings;
        MicCalibration correction { *settings.levels };
        std::unique_ptr<ReferenceLevelPanel> panel;
        std::vector<std::pair<float, bool>> notified;
    };

    // The screen's half-second input window filled with what the microphone hears now (and a block
    // more for the one running when the measurement started).
    ::testing::AssertionResult fillWindow (AudioEngine& engine)
    {
        return harness::runDeviceFor (engine.getDeviceManager(), 0.5 + 256.0 / 48000.0);
    }

    // The monitor on and, where a device runs, a whole window measured.
    void monitorOn (Screen& screen)
    {
        auto& panel = *screen;
        ASSERT_FALSE (panel.isMicMonitoring());
        click (panel.micCard.micMonitorButton);
        ASSERT_TRUE (panel.isMicMonitoring());
        if (screen.engine.getDeviceManager().getCurrentAudioDevice() != nullptr)
        {
            ASSERT_TRUE (fillWindow (screen.engine));
        }
    }

    // The input level averaged in power over readings of independent windows, for noise-like signals.
    double averageInputDb (Screen& screen, int readings)
    {
        double power = 0.0;
        for (int i = 0; i < readings; ++i)
        {
            EXPECT_TRUE (fillWindow (screen.engine));
            power += std::pow (10.0, static_cast<double> (screen->getInputRmsDb()) / 10.0);
        }
        return 10.0 * std::log10 (power / readings);
    }

    // Where a control of a card lies on the screen.
    juce::Rectangle<int> boundsOnScreen (juce::Component& screen, juce::Component& control)
    {
        return screen.getLocalArea (&control, control.getLocalBounds());
    }

    OutputFilters::GraphicGains allBands (float db)
    {
        OutputFilters::GraphicGains gains;
        gains.fill (db);
        return gains;
    }
}

//==================================================================================================
TEST (ReferenceLevelPanel, ShowsTheStoredValuesAndLeavesOutOfRangeSettingsUntilMoved)
{
    AudioEngine engine;
    Screen screen (engine, [] (ReferenceLevels& s)
    {
        s.outputRefDBFS.store (-50.0f);   // valid in the settings, below the slider's -40
        s.targetSPL.store (90.0f);
        s.micRefSPL.store (114.0f);
        s.inputTargetDBFS.store (-20.0f);
    });
    auto& panel = *screen;

    EXPECT_EQ (panel.outputCard.outputRefSlider.getValue(), -40.0);
    EXPECT_EQ (screen.settings.levels->outputRefDBFS.load(), -50.0f);
    EXPECT_EQ (panel.outputCard.targetSplSlider.getValue(), 90.0);
    EXPECT_EQ (panel.micCard.calibratorSlider.getValue(), 114.0);
    EXPECT_EQ (panel.micCard.calibratorBox.getSelectedId(), 2);
    EXPECT_EQ (panel.micCard.inputTargetSlider.getValue(), -20.0);

    EXPECT_EQ (itemTexts (panel.micCard.calibratorBox),
               juce::StringArray (u8 ("94 dB SPL  (캘리브레이터, 1 kHz)"), u8 ("114 dB SPL  (캘리브레이터, 1 kHz)"), u8 ("직접 입력")));
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("값은 자동 저장되고 다음 실행 때 복원됩니다."));
    EXPECT_EQ (panel.micCard.calibrationStatusLabel.getText(), u8 ("보정 안 됨 -- SPL 값이 dBFS 원값으로 표시됩니다."));
    EXPECT_EQ (panel.micCard.calFileInfoLabel.getText(), u8 ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다."));
    EXPECT_FALSE (panel.micCard.removeCalFileButton.isEnabled());
    EXPECT_EQ (panel.outputCard.referenceButton.getButtonText(), u8 ("기준 신호 재생"));
    EXPECT_EQ (panel.micCard.micMonitorButton.getButtonText(), u8 ("마이크 모니터 시작"));
    EXPECT_EQ (panel.getTimerPeriodMs(), 250);

    // Moving the slider is what replaces the stored value.
    panel.outputCard.outputRefSlider.setValue (-30.0, juce::sendNotificationSync);
    EXPECT_EQ (screen.settings.reread()->outputRefDBFS.load(), -30.0f);
}

TEST (ReferenceLevelPanel, CalibrationStatusShowsTheOffsetWithItsSign)
{
    struct Case { float offset; bool calibrated; const char* text; };
    const Case cases[] = {
        { 126.5f, true, "보정됨:   오프셋 +126.5 dB      0 dBFS = 126.5 dB SPL" },
        { -12.25f, true, "보정됨:   오프셋 -12.3 dB      0 dBFS = -12.3 dB SPL" },
        { 94.25f, true, "보정됨:   오프셋 +94.3 dB      0 dBFS = 94.3 dB SPL" },
        { 0.0f, true, "보정됨:   오프셋 0.0 dB      0 dBFS = 0.0 dB SPL" },
        { 120.0f, false, "보정 안 됨 -- SPL 값이 dBFS 원값으로 표시됩니다." },
    };

    AudioEngine engine;
    for (const auto& c : cases)
    {
        Screen screen (engine, [&] (ReferenceLevels& s)
        {
            s.micCalOffset.store (c.offset);
            s.micCalibrated.store (c.calibrated);
        });
        EXPECT_EQ (screen->micCard.calibrationStatusLabel.getText(), u8 (c.text));
        EXPECT_EQ (screen->micCard.calibrationStatusLabel.findColour (juce::Label::textColourId),
                   juce::Colour (c.calibrated ? 0xff3ddc97 : 0xff5e6b7b));
    }
}

TEST (ReferenceLevelPanel, CalibratorChoiceAndSliderFollowEachOther)
{
    AudioEngine engine;
    Screen screen (engine);
    auto& panel = *screen;
    EXPECT_EQ (panel.micCard.calibratorBox.getSelectedId(), 1);

    choose (panel.micCard.calibratorBox, 2);
    EXPECT_EQ (panel.micCard.calibratorSlider.getValue(), 114.0);
    EXPECT_EQ (screen.settings.reread()->micRefSPL.load(), 114.0f);

    panel.micCard.calibratorSlider.setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.micCard.calibratorBox.getSelectedId(), 3);
    EXPECT_EQ (screen.settings.reread()->micRefSPL.load(), 100.0f);

    panel.micCard.calibratorSlider.setValue (94.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.micCard.calibratorBox.getSelectedId(), 1);

    // "직접 입력" chosen by hand changes neither the slider nor the setting.
    choose (panel.micCard.calibratorBox, 3);
    EXPECT_EQ (panel.micCard.calibratorSlider.getValue(), 94.0);
    EXPECT_EQ (screen.settings.levels->micRefSPL.load(), 94.0f);
}

//==================================================================================================
TEST (ReferenceSignal, GainComesFromThePinkLevelAndFollowsTheSliderWhilePlaying)
{
    testsupport::EngineOnFailingDevice rig;   // the reference plays only on a running device
    auto& engine = rig.engine;
    Screen screen (engine);
    auto& panel = *screen;

    const auto pink = static_cast<double> (pinkNoiseReferenceRmsDb());
    const auto gainFor = [pink] (double dbfs) { return static_cast<float> (std::pow (10.0, (dbfs - pink) / 20.0)); };

    click (panel.outputCard.referenceButton);
    ASSERT_TRUE (panel.isReferencePlaying());
    EXPECT_TRUE (engine.isOutputOn());
    EXPECT_EQ (engine.getGeneratorMode(), AudioEngine::pinkNoise);
    EXPECT_FLOAT_EQ (engine.getGain(), gainFor (-20.0));
    EXPECT_EQ (panel.outputCard.referenceButton.getButtonText(), u8 ("중지"));
    EXPECT_TRUE (panel.outputCard.referenceButton.getToggleState());

    // Each move changes the playing level at once; above -12 dBFS the card warns of clipping.
    EXPECT_FALSE (panel.showsPeakWarning());
    panel.outputCard.outputRefSlider.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.getGain(), gainFor (-12.0));
    EXPECT_FALSE (panel.showsPeakWarning());
    panel.outputCard.outputRefSlider.setValue (-8.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.getGain(), gainFor (-8.5));
    EXPECT_TRUE (panel.showsPeakWarning());
    EXPECT_EQ (screen.settings.reread()->outputRefDBFS.load(), -8.5f);

    // Restoring the defaults while playing keeps the gain until the slider moves or a restart.
    click (panel.defaultsButton);
    EXPECT_EQ (panel.outputCard.outputRefSlider.getValue(), -20.0);
    EXPECT_FLOAT_EQ (engine.getGain(), gainFor (-8.5));

    click (panel.outputCard.referenceButton);
    EXPECT_FALSE (panel.isReferencePlaying());
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_FLOAT_EQ (engine.getGain(), gainFor (-8.5));
    EXPECT_EQ (panel.outputCard.referenceButton.getButtonText(), u8 ("기준 신호 재생"));
    panel.timerCallback();
    EXPECT_EQ (panel.outputCard.splReadoutLabel.getText(), u8 ("기준 신호를 멈췄습니다."));

    click (panel.outputCard.referenceButton);
    EXPECT_FLOAT_EQ (engine.getGain(), gainFor (-20.0));
    panel.deactivate();
}

TEST (ReferenceSignal, PlaysAtTheOutputReferenceWithEqAndCrossoverBypassedAndRestoresThem)
{
    // Input 2 hears output 1 unchanged; the screen measures it.
    EngineOnCar car (speakerCar (0.0));
    car.engine.setInputChannel (1);
    car.engine.setGraphicEQ (allBands (12.0f));
    car.engine.setCrossover (4000.0f, 24, 0, 0.0f, 24, 0, {});

    struct Case { bool eq, crossover; };
    for (const auto c : { Case { true, true }, Case { true, false }, Case { false, true }, Case { false, false } })
    {
        SCOPED_TRACE (juce::String ("EQ ") + (c.eq ? "on" : "off") + ", crossover " + (c.crossover ? "on" : "off"));
        car.engine.setEQEnabled (c.eq);
        car.engine.setCrossoverEnabled (c.crossover);
        Screen screen (car.engine, [] (ReferenceLevels& s) { s.outputRefDBFS.store (-24.0f); });

        click (screen->outputCard.referenceButton);
        EXPECT_FALSE (car.engine.isEQEnabled());
        EXPECT_FALSE (car.engine.isCrossoverEnabled());

        // With +12 dB of EQ or a 4 kHz high-pass still in the chain this would be far off -24.
        if (c.eq && c.crossover)
        {
            EXPECT_NEAR (averageInputDb (screen, 40), -24.0, 0.5);
        }

        click (screen->outputCard.referenceButton);
        EXPECT_EQ (car.engine.isEQEnabled(), c.eq);
        EXPECT_EQ (car.engine.isCrossoverEnabled(), c.crossover);
    }
}

//==================================================================================================
TEST (InputMonitor, ReadoutsFollowTheMicrophoneAndTheTarget)
{
    EngineOnCar car (calibratorCar (-26.0));
    Screen screen (car.engine);
    auto& panel = *screen;

    panel.timerCallback();
    EXPECT_EQ (panel.micCard.inputLevelLabel.getText(), u8 ("입력: -- dBFS   (모니터 꺼짐)"));
    EXPECT_TRUE (panel.micCard.inputTargetHintLabel.getText().startsWith (u8 ("마이크 모니터를 켜고 기준 신호를 재생한 뒤,")));
    // A first visit has stopped nothing: the readout says what playing the reference gives.
    EXPECT_EQ (panel.outputCard.splReadoutLabel.getText(), u8 ("기준 신호를 재생하면 측정 SPL이 여기에 나옵니다."));

    monitorOn (screen);
    EXPECT_EQ (panel.micCard.micMonitorButton.getButtonText(), u8 ("마이크 모니터 중지"));
    EXPECT_TRUE (panel.micCard.micMonitorButton.getToggleState());
    EXPECT_TRUE (panel.isCallbackActive());
    EXPECT_EQ (panel.getTimerPeriodMs(), 66);

    // A sine of RMS -26 dBFS reads -26 (its peak is 3 dB higher; the hold may have just fallen 0.5).
    EXPECT_NEAR (panel.getInputRmsDb(), -26.0f, 0.01f);
    EXPECT_NEAR (panel.getInputPeakDb(), -23.2f, 0.3f);
    panel.timerCallback();
    EXPECT_TRUE (panel.micCard.inputLevelLabel.getText().startsWith (u8 ("입력: -26.0 dBFS    피크 -2"))) << panel.micCard.inputLevelLabel.getText();
    EXPECT_TRUE (panel.micCard.inputLevelLabel.getText().endsWith (" dBFS"));
    EXPECT_EQ (panel.micCard.inputLevelLabel.findColour (juce::Label::textColourId), juce::Colour (0xff1592c8));

    struct Case { double target; const char* hint; juce::uint32 colour; };
    const Case cases[] = {
        { -18.0, "목표 입력 레벨이 되도록 입력 게인을 8.0 dB 올리세요.", 0xffff9f43 },
        { -40.0, "목표 입력 레벨이 되도록 입력 게인을 14.0 dB 낮추세요.", 0xffff9f43 },
        { -25.0, "입력 레벨이 목표에 맞습니다.", 0xff3ddc97 },
        { -27.0, "입력 레벨이 목표에 맞습니다.", 0xff3ddc97 },
    };
    for (const auto& c : cases)
    {
        panel.micCard.inputTargetSlider.setValue (c.target, juce::sendNotificationSync);
        panel.timerCallback();
        EXPECT_EQ (panel.micCard.inputTargetHintLabel.getText(), u8 (c.hint)) << c.target;
        EXPECT_EQ (panel.micCard.inputTargetHintLabel.findColour (juce::Label::textColourId), juce::Colour (c.colour));
    }
    EXPECT_EQ (screen.settings.reread()->inputTargetDBFS.load(), -27.0f);

    // Once calibrated, the readout adds the level in dB SPL.
    click (panel.micCard.calibrateButton);
    panel.timerCallback();
    EXPECT_TRUE (panel.micCard.inputLevelLabel.getText().endsWith (u8 ("    =  94.0 dB SPL"))) << panel.micCard.inputLevelLabel.getText();

    click (panel.micCard.micMonitorButton);
    EXPECT_FALSE (panel.isCallbackActive());
    EXPECT_EQ (panel.getInputRmsDb(), -120.0f);
    EXPECT_EQ (panel.getTimerPeriodMs(), 250);
    panel.timerCallback();
    EXPECT_EQ (panel.micCard.inputLevelLabel.getText(), u8 ("입력: -- dBFS   (모니터 꺼짐)"));
}

TEST (InputMonitor, NoUsableInputIsReported)
{
    EngineOnCar car (calibratorCar (-90.0));
    Screen screen (car.engine);
    monitorOn (screen);
    screen->timerCallback();
    EXPECT_EQ (screen->micCard.inputTargetHintLabel.getText(), u8 ("쓸 수 있는 입력 신호가 없습니다 -- 마이크, 케이블, 팬텀 전원을 확인하세요."));
    screen->deactivate();
}

TEST (InputMonitor, SplReadoutWhileTheReferencePlays)
{
    // The microphone hears only the calibrator (the reference goes to no path): a steady -26 dBFS,
    // so with the offset 100 the measured SPL is exactly 74.
    EngineOnCar car (calibratorCar (-26.0));

    {
        Screen uncalibrated (car.engine);
        click (uncalibrated->outputCard.referenceButton);
        ASSERT_TRUE (fillWindow (car.engine));
        uncalibrated->timerCallback();
        EXPECT_EQ (uncalibrated->outputCard.splReadoutLabel.getText(),
                   u8 ("핑크노이즈 재생 중: -20.0 dBFS.\n마이크가 보정되지 않았습니다 -- 목표 SPL과 비교하려면 오른쪽에서 보정하세요."));
        EXPECT_EQ (uncalibrated->outputCard.splReadoutLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff9f43));
    }

    Screen screen (car.engine, [] (ReferenceLevels& s)
    {
        s.micCalOffset.store (100.0f);
        s.micCalibrated.store (true);
    });
    auto& panel = *screen;
    click (panel.outputCard.referenceButton);
    ASSERT_TRUE (fillWindow (car.engine));

    struct Case { double target; const char* advice; juce::uint32 colour; };
    const Case cases[] = {
        { 85.0, "헤드유닛 볼륨을 11.0 dB 올리세요.", 0xff1592c8 },
        { 60.0, "헤드유닛 볼륨을 14.0 dB 낮추세요.", 0xff1592c8 },
        { 74.5, "목표에 맞습니다 -- 지금 헤드유닛 볼륨 위치를 기록해 두세요.", 0xff3ddc97 },
    };
    for (const auto& c : cases)
    {
        panel.outputCard.targetSplSlider.setValue (c.target, juce::sendNotificationSync);
        panel.timerCallback();
        EXPECT_EQ (panel.outputCard.splReadoutLabel.getText(), u8 ("재생 레벨 -20.0 dBFS   ->   측정 74.0 dB SPL\n") + u8 (c.advice));
        EXPECT_EQ (panel.outputCard.splReadoutLabel.findColour (juce::Label::textColourId), juce::Colour (c.colour));
    }
    EXPECT_EQ (screen.settings.reread()->targetSPL.load(), 74.5f);
    panel.deactivate();

    // No signal at the microphone.
    EngineOnCar silent (rig::CarConfig {});
    Screen quiet (silent.engine, [] (ReferenceLevels& s) { s.micCalibrated.store (true); });
    click (quiet->outputCard.referenceButton);
    ASSERT_TRUE (fillWindow (silent.engine));
    quiet->timerCallback();
    EXPECT_TRUE (quiet->outputCard.splReadoutLabel.getText().endsWith (
        u8 ("\n마이크에 신호가 없습니다 -- 앰프가 켜져 있고 마이크가 청취 위치에 있는지 확인하세요.")));
}

TEST (InputMonitor, ClippingStaysFlaggedUntilTheMeasurementIsSwitchedOff)
{
    // The reference at -20 dBFS RMS through a +24 dB path goes far beyond full scale.
    EngineOnCar car (speakerCar (24.0));
    Screen screen (car.engine);
    auto& panel = *screen;
    monitorOn (screen);
    click (panel.outputCard.referenceButton);
    ASSERT_TRUE (pumpUntil ([&] { return panel.isInputClipped(); }));

    // The input falls silent, the flag stays while the monitor runs.
    click (panel.outputCard.referenceButton);
    ASSERT_TRUE (fillWindow (car.engine));
    panel.timerCallback();
    EXPECT_TRUE (panel.isInputClipped());
    EXPECT_TRUE (panel.micCard.inputLevelLabel.getText().endsWith (u8 ("    클리핑")));
    EXPECT_EQ (panel.micCard.inputLevelLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff5d6c));

    click (panel.micCard.micMonitorButton);
    EXPECT_FALSE (panel.isInputClipped());
}

TEST (InputMonitor, HeldPeakFallsHalfADecibelPerBlockAndClippingIsFullScale)
{
    EngineOnCar car (rig::CarConfig {});
    Screen screen (car.engine);
    auto& panel = *screen;
    panel.audioDeviceAboutToStart (car.device());

    std::vector<float> block (256, 0.01f);   // -40 dBFS peaks
    const float* inputs[] = { block.data() };
    const auto feed = [&] (float peak)
    {
        block[17] = peak;
        panel.audioDeviceIOCallbackWithContext (inputs, 1, nullptr, 0, 256, {});
        block[17] = 0.01f;
    };

    feed (0.70794578f);   // -3 dBFS
    const auto held = panel.getInputPeakDb();
    EXPECT_NEAR (held, -3.0f, 0.001f);
    for (int k = 1; k <= 5; ++k)
    {
        feed (0.01f);
        EXPECT_NEAR (panel.getInputPeakDb(), held - 0.5f * static_cast<float> (k), 1.0e-4f) << "block " << k;
    }
    EXPECT_FALSE (panel.isInputClipped());

    // A block louder than the held value takes over at once.
    feed (0.9f);
    EXPECT_NEAR (panel.getInputPeakDb(), -0.915f, 0.001f);

    feed (0.998f);
    EXPECT_FALSE (panel.isInputClipped());
    feed (0.999f);
    EXPECT_TRUE (panel.isInputClipped());
    feed (0.01f);
    EXPECT_TRUE (panel.isInputClipped());
}

TEST (InputMonitor, BrokenInputSamplesNeverTakeTheNumberOffTheReadout)
{
    // The monitor's half-second window is set up for the car's 48 kHz; then the car is closed and
    // the test alone feeds the screen: a sine of RMS -20 dBFS with NaN and both infinities in it.
    EngineOnCar car (rig::CarConfig {});
    Screen screen (car.engine);
    auto& panel = *screen;
    click (panel.micCard.micMonitorButton);
    ASSERT_TRUE (panel.isCallbackActive());

    // The blocks come from here alone: the device runs on (the screen reads only a running device)
    // but no longer calls the screen.
    car.engine.getDeviceManager().removeAudioCallback (&panel);

    const float amplitude = 0.1f * std::sqrt (2.0f);
    std::vector<float> block (256);
    const float* inputs[] = { block.data() };
    long long n = 0;
    const auto feed = [&] (std::initializer_list<float> broken)
    {
        for (auto& x : block)
            x = amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * static_cast<double> (n++) / 48.0));
        std::copy (broken.begin(), broken.end(), block.begin() + 100);
        panel.audioDeviceIOCallbackWithContext (inputs, 1, nullptr, 0, 256, {});
        panel.timerCallback();
        return panel.micCard.inputLevelLabel.getText();
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int window = 24000 / 256 + 1;

    // Once the window is full the readout reads -20.0 before, with and after the broken samples.
    for (int b = 0; b < 3 * window; ++b)
    {
        const auto text = b == window + 5 ? feed ({ nan, inf, -inf, nan }) : feed ({});
        EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text;
        if (b >= window)
        {
            EXPECT_TRUE (text.startsWith (u8 ("입력: -20.0 dBFS    피크 "))) << "block " << b << ": " << text;
        }
    }

    // The infinities were an overflow, which the screen reports as clipping.
    EXPECT_TRUE (panel.isInputClipped());
    EXPECT_NEAR (panel.getInputRmsDb(), -20.0f, 0.01f);
    panel.deactivate();
}

//==================================================================================================
TEST (MicSplCalibration, StoresCalibratorMinusInputAndTellsTheSplScreens)
{
    // The edge case of the written texts: 94 dB SPL and an input of -32.5 dBFS give 126.5.
    EngineOnCar car (calibratorCar (-32.5));
    Screen screen (car.engine);
    auto& panel = *screen;
    monitorOn (screen);

    click (panel.micCard.calibrateButton);

    const auto offset = screen.settings.levels->micCalOffset.load();
    EXPECT_NEAR (offset, 126.5f, 0.02f);
    EXPECT_TRUE (screen.settings.levels->micCalibrated.load());
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("마이크를 94.0 dB SPL 기준으로 보정했습니다."));
    EXPECT_EQ (panel.micCard.calibrationStatusLabel.getText(), u8 ("보정됨:   오프셋 +126.5 dB      0 dBFS = 126.5 dB SPL"));
    ASSERT_EQ (screen.notified.size(), 1u);
    EXPECT_EQ (screen.notified[0], std::make_pair (offset, true));

    // The next start reads the same calibration.
    const auto next = screen.settings.reread();
    EXPECT_EQ (next->micCalOffset.load(), offset);
    EXPECT_TRUE (next->micCalibrated.load());

    // With the 114 dB choice the offset moves by 20 dB.
    choose (panel.micCard.calibratorBox, 2);
    click (panel.micCard.calibrateButton);
    EXPECT_NEAR (screen.settings.levels->micCalOffset.load(), 146.5f, 0.02f);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("마이크를 114.0 dB SPL 기준으로 보정했습니다."));
    EXPECT_EQ (screen.notified.size(), 2u);
    panel.deactivate();
}

namespace
{
    // A calibration already stored, which a refused attempt must leave exactly as it was.
    class CalibrationRefusal : public ::testing::Test
    {
    protected:
        static void storedCalibration (ReferenceLevels& s)
        {
            s.micCalOffset.store (111.5f);
            s.micCalibrated.store (true);
        }

        void expectRefused (Screen& screen, const juce::String& status)
        {
            click (screen->micCard.calibrateButton);
            EXPECT_EQ (screen->statusLabel.getText(), status);
            expectStoredCalibrationKept (screen);
        }

        void expectStoredCalibrationKept (Screen& screen)
        {
            EXPECT_EQ (screen.settings.levels->micCalOffset.load(), 111.5f);
            EXPECT_TRUE (screen.settings.levels->micCalibrated.load());
            EXPECT_EQ (screen.settings.reread()->micCalOffset.load(), 111.5f);
            EXPECT_TRUE (screen.notified.empty());
            EXPECT_EQ (screen->micCard.calibrationStatusLabel.getText(), u8 ("보정됨:   오프셋 +111.5 dB      0 dBFS = 111.5 dB SPL"));
        }

        const juce::String monitorOff = u8 ("보정 전에 마이크 모니터를 켜세요.");
        const juce::String referencePlays = u8 ("기준 신호가 재생 중이라 보정할 수 없습니다 -- 기준 신호를 멈추고 "
                                                  "마이크에 캘리브레이터 소리만 들리게 한 뒤 보정하세요.");
        const juce::String noInput = u8 ("마이크 입력이 들어오지 않아 보정할 수 없습니다 -- 장치 화면에서 "
                                           "오디오 장치와 마이크 입력 채널을 확인하세요.");
        const juce::String tooLow = u8 ("입력이 너무 작아 보정할 수 없습니다 -- 마이크와 게인을 확인하세요.");
    };
}

TEST_F (CalibrationRefusal, WithTheMonitorOff)
{
    EngineOnCar car (calibratorCar (-26.0));
    Screen screen (car.engine, storedCalibration);
    expectRefused (screen, monitorOff);
}

TEST_F (CalibrationRefusal, WhileTheReferencePlaysWithOrWithoutTheMonitor)
{
    // The microphone hears the reference loudly: the offset would be the reference's, not the
    // calibrator's.
    EngineOnCar car (speakerCar (0.0));
    Screen screen (car.engine, storedCalibration);

    click (screen->outputCard.referenceButton);
    ASSERT_TRUE (fillWindow (car.engine));
    expectRefused (screen, referencePlays);

    monitorOn (screen);
    expectRefused (screen, referencePlays);
    EXPECT_GT (screen->getInputRmsDb(), -40.0f);

    // Once the reference stops the same monitor calibrates (from the car's silence: refused as too low).
    click (screen->outputCard.referenceButton);
    ASSERT_TRUE (fillWindow (car.engine));
    expectRefused (screen, tooLow);
}

TEST_F (CalibrationRefusal, WhenNoInputCallbackRuns)
{
    // No device at all: the monitor does not even start (nothing would be measured), and the
    // calibration says so.
    {
        AudioEngine engine;
        Screen screen (engine, storedCalibration);
        click (screen->micCard.micMonitorButton);
        ASSERT_FALSE (screen->isMicMonitoring());
        expectRefused (screen, monitorOff);
    }

    // A device whose inputs are all switched off.
    {
        EngineOnCar car (calibratorCar (-26.0));
        auto setup = car.engine.getDeviceManager().getAudioDeviceSetup();
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        ASSERT_TRUE (car.engine.getDeviceManager().setAudioDeviceSetup (setup, true).isEmpty());
        Screen screen (car.engine, storedCalibration);
        monitorOn (screen);
        expectRefused (screen, noInput);
    }

    // A device that stops after a good measurement: the last level must not pass for the present.
    {
        EngineOnCar car (calibratorCar (-26.0));
        Screen screen (car.engine, storedCalibration);
        monitorOn (screen);
        car.engine.getDeviceManager().closeAudioDevice();
        pump (static_cast<int> (SplCalibrationAnalysis::staleInputMs) + 100);
        EXPECT_NEAR (screen->getInputRmsDb(), -26.0f, 0.01f);
        expectRefused (screen, noInput);
    }
}

TEST_F (CalibrationRefusal, WithTheInputBelowTheFloor)
{
    EngineOnCar car (calibratorCar (-80.5));
    Screen screen (car.engine, storedCalibration);
    monitorOn (screen);
    expectRefused (screen, tooLow);
}

TEST_F (CalibrationRefusal, WhenTheMicrophoneHearsOnlyTheCarsNoise)
{
    // The shipped two-speaker car without its calibrator: its background noise is well above the
    // input floor, and an offset taken from it would be tens of dB wrong.
    rig::CarConfig noiseOnly;
    juce::String error;
    ASSERT_TRUE (rig::loadCarConfig (testsupport::testsSourceFolder().getChildFile ("rig/cars/two-speaker.json"), noiseOnly, error))
        << error;
    ASSERT_FALSE (noiseOnly.calibrator.enabled);

    EngineOnCar car (noiseOnly);
    Screen screen (car.engine, storedCalibration);
    monitorOn (screen);
    ASSERT_GT (screen->getInputRmsDb(), SplCalibrationAnalysis::inputFloorDb);

    // The share of the noise in one band varies a little from window to window, and so does the
    // message's figure: the refusal is checked by its opening words.
    click (screen->micCard.calibrateButton);
    const auto status = screen->statusLabel.getText();
    EXPECT_TRUE (status.startsWith (u8 ("캘리브레이터 소리를 찾지 못했습니다 -- 입력 에너지의 "))) << status;
    expectStoredCalibrationKept (screen);
    screen->deactivate();
}

TEST_F (CalibrationRefusal, WhenTheOffsetWouldNotSurviveTheNextStart)
{
    // 130 dB SPL over an input of -75 dBFS is 205 dB, which the settings would read back as 200.
    EngineOnCar car (calibratorCar (-75.0));
    Screen screen (car.engine, storedCalibration);
    screen->micCard.calibratorSlider.setValue (130.0, juce::sendNotificationSync);
    monitorOn (screen);
    expectRefused (screen, u8 ("보정값 205.0 dB가 저장할 수 있는 범위(-60.0 ~ 200.0 dB)를 벗어나 보정하지 않았습니다 -- "
                                 "캘리브레이터 음압과 입력 게인을 확인하세요."));

    // 124.5 dB over the same input is 199.5, inside the range, and is stored.
    screen->micCard.calibratorSlider.setValue (124.5, juce::sendNotificationSync);
    click (screen->micCard.calibrateButton);
    EXPECT_NEAR (screen.settings.reread()->micCalOffset.load(), 199.5f, 0.02f);
    screen->deactivate();
}

//==================================================================================================
TEST (SplCalibrationRule, ChecksInTheOrderAUserFixesThem)
{
    using SplCalibrationAnalysis::Outcome;
    SplCalibrationAnalysis::Measurement good;
    good.callbackActive = good.inputArriving = good.windowFull = true;
    good.inputRmsDb = -26.0f;

    struct Case { const char* what; SplCalibrationAnalysis::Measurement m; Outcome expected; };
    auto with = [&] (auto change) { auto m = good; change (m); return m; };
    const auto tone = [] (SplCalibrationAnalysis::Tone t) { SplCalibrationAnalysis::ToneCheck c; c.tone = t; return c; };
    const Case cases[] = {
        { "good", good, Outcome::calibrated },
        { "reference over everything", with ([] (auto& m) { m.referencePlaying = true; m.callbackActive = false; m.inputRmsDb = -120.0f; }),
          Outcome::referencePlaying },
        { "monitor off", with ([] (auto& m) { m.callbackActive = false; m.inputArriving = false; }), Outcome::monitorOff },
        { "no input", with ([] (auto& m) { m.inputArriving = false; }), Outcome::noInput },
        { "window not full", with ([] (auto& m) { m.windowFull = false; }), Outcome::stillMeasuring },
        { "exactly the floor", with ([] (auto& m) { m.inputRmsDb = -80.0f; }), Outcome::calibrated },
        { "just below the floor", with ([] (auto& m) { m.inputRmsDb = std::nextafter (-80.0f, -100.0f); }), Outcome::inputTooLow },
        { "not a number", with ([] (auto& m) { m.inputRmsDb = std::numeric_limits<float>::quiet_NaN(); }), Outcome::inputTooLow },
        { "a steady tone", with ([&] (auto& m) { m.tone = tone (SplCalibrationAnalysis::Tone::steady); }), Outcome::calibrated },
        { "no tone", with ([&] (auto& m) { m.tone = tone (SplCalibrationAnalysis::Tone::none); }), Outcome::noCalibratorTone },
        { "an unsteady tone", with ([&] (auto& m) { m.tone = tone (SplCalibrationAnalysis::Tone::unsteady); }), Outcome::calibratorUnsteady },
        { "no tone and too low", with ([&] (auto& m) { m.tone = tone (SplCalibrationAnalysis::Tone::none); m.inputRmsDb = -90.0f; }),
          Outcome::inputTooLow },
        { "no tone and window not full", with ([&] (auto& m) { m.tone = tone (SplCalibrationAnalysis::Tone::none); m.windowFull = false; }),
          Outcome::stillMeasuring },
        { "no tone and an offset out of range", with ([&] (auto& m) { m.tone = tone (SplCalibrationAnalysis::Tone::none); m.inputRmsDb = 160.0f; }),
          Outcome::noCalibratorTone },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SplCalibrationAnalysis::evaluate (c.m, 94.0f).outcome, c.expected) << c.what;

    EXPECT_EQ (SplCalibrationAnalysis::evaluate (good, 94.0f).offsetDb, 120.0f);
    EXPECT_EQ (SplCalibrationAnalysis::statusText (SplCalibrationAnalysis::evaluate (with ([] (auto& m) { m.windowFull = false; }), 94.0f), 94.0f),
               u8 ("입력을 아직 측정하는 중입니다 -- 잠시 뒤 다시 보정하세요."));
}

TEST (SplCalibrationRule, AcceptsExactlyTheOffsetsTheSettingsReadBackUnchanged)
{
    // For offsets at and just beyond both limits: accepted exactly when the settings file gives the
    // same value at the next start.
    struct Case { float calibrator, input; };
    const Case cases[] = {
        { 130.0f, -70.0f },                                   // 200
        { 130.0f, std::nextafter (-70.0f, -100.0f) },         // a hair above 200 (or 200 once rounded)
        { 130.0f, -70.5f },                                   // 200.5
        { 50.0f, 110.0f },                                    // -60
        { 50.0f, std::nextafter (110.0f, 200.0f) },           // a hair below -60
        { 50.0f, 110.5f },                                    // -60.5
        { 94.0f, -32.5f },
    };

    for (const auto& c : cases)
    {
        SplCalibrationAnalysis::Measurement m;
        m.callbackActive = m.inputArriving = m.windowFull = true;
        m.inputRmsDb = c.input;
        const auto result = SplCalibrationAnalysis::evaluate (m, c.calibrator);
        const auto offset = c.calibrator - c.input;

        OwnSettings settings;
        settings.levels->micCalOffset.store (offset);
        settings.levels->save();
        const bool survives = settings.reread()->micCalOffset.load() == offset;

        EXPECT_EQ (result.outcome == SplCalibrationAnalysis::Outcome::calibrated, survives) << "offset " << offset;
        EXPECT_EQ (result.offsetDb, offset);
    }
}

//==================================================================================================
TEST (ReferenceLevelPanel, ClearingAndRestoringDefaultsNotifyAndKeepChannelAndCorrectionFile)
{
    testsupport::TempFolder files;
    const auto calFile = files.file ("mic.txt");
    calFile.replaceWithText ("20 1.0\n100 0.5\n1000 0\n10000 -1.0\n20000 -2.0\n");

    AudioEngine engine;
    Screen screen (engine, [] (ReferenceLevels& s)
    {
        s.outputRefDBFS.store (-30.0f);
        s.targetSPL.store (90.0f);
        s.micRefSPL.store (114.0f);
        s.micCalOffset.store (120.0f);
        s.micCalibrated.store (true);
        s.inputTargetDBFS.store (-25.0f);
        s.micInputChannel.store (1);
    });
    auto& panel = *screen;
    panel.loadCalibrationFile (calFile);
    ASSERT_TRUE (screen.correction.hasCurve());

    click (panel.micCard.clearCalibrationButton);
    EXPECT_EQ (screen.settings.levels->micCalOffset.load(), 0.0f);
    EXPECT_FALSE (screen.settings.reread()->micCalibrated.load());
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("마이크 보정을 지웠습니다 -- 다시 dBFS 원값으로 표시됩니다."));
    EXPECT_EQ (panel.micCard.calibrationStatusLabel.getText(), u8 ("보정 안 됨 -- SPL 값이 dBFS 원값으로 표시됩니다."));
    ASSERT_EQ (screen.notified.size(), 1u);
    EXPECT_EQ (screen.notified[0], std::make_pair (0.0f, false));

    screen.settings.levels->micCalOffset.store (120.0f);
    screen.settings.levels->micCalibrated.store (true);
    click (panel.defaultsButton);

    const auto next = screen.settings.reread();
    EXPECT_EQ (next->outputRefDBFS.load(), -20.0f);
    EXPECT_EQ (next->targetSPL.load(), 85.0f);
    EXPECT_EQ (next->micRefSPL.load(), 94.0f);
    EXPECT_EQ (next->micCalOffset.load(), 0.0f);
    EXPECT_FALSE (next->micCalibrated.load());
    EXPECT_EQ (next->inputTargetDBFS.load(), -18.0f);
    EXPECT_EQ (next->micInputChannel.load(), 1);
    EXPECT_EQ (next->getMicCalPath(), calFile.getFullPathName());
    EXPECT_TRUE (screen.correction.hasCurve());

    EXPECT_EQ (panel.outputCard.outputRefSlider.getValue(), -20.0);
    EXPECT_EQ (panel.outputCard.targetSplSlider.getValue(), 85.0);
    EXPECT_EQ (panel.micCard.calibratorSlider.getValue(), 94.0);
    EXPECT_EQ (panel.micCard.calibratorBox.getSelectedId(), 1);
    EXPECT_EQ (panel.micCard.inputTargetSlider.getValue(), -18.0);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("기본값으로 되돌렸습니다."));
    ASSERT_EQ (screen.notified.size(), 2u);
    EXPECT_EQ (screen.notified[1], std::make_pair (0.0f, false));
}

TEST (ReferenceLevelPanel, CorrectionFileLoadsAndIsRemovedWithoutTouchingTheSplCalibration)
{
    testsupport::TempFolder files;
    const auto good = files.file ("umik.txt");
    good.replaceWithText ("\"Sens Factor =-1.5dB, SERNO: 7000000\"\n"
                          "20\t-1.2\n100\t-0.4\n1000\t0\n10000\t0.8\n20000\t2.5\n");
    const auto tooFew = files.file ("short.txt");
    tooFew.replaceWithText ("100 0\n1000 0\n10000 1\n");

    AudioEngine engine;
    Screen screen (engine, [] (ReferenceLevels& s)
    {
        s.micCalOffset.store (120.0f);
        s.micCalibrated.store (true);
    });
    auto& panel = *screen;

    panel.loadCalibrationFile (good);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("마이크 보정 파일을 적용했습니다: umik.txt"));
    EXPECT_EQ (panel.micCard.calFileInfoLabel.getText(), u8 ("umik.txt   20 Hz ~ 20 kHz  ·  5점  ·  감도 -1.500 dB"));
    EXPECT_EQ (panel.micCard.calFileInfoLabel.findColour (juce::Label::textColourId), juce::Colour (0xff3ddc97));
    EXPECT_TRUE (panel.micCard.removeCalFileButton.isEnabled());
    EXPECT_EQ (screen.settings.reread()->getMicCalPath(), good.getFullPathName());

    // A failed load shows the loader's own message and keeps the curve that was loaded.
    panel.loadCalibrationFile (tooFew);
    EXPECT_EQ (panel.statusLabel.getText(),
               u8 ("보정 데이터를 읽지 못했습니다. '주파수  dB' 두 열로 된 마이크 보정 파일인지 확인하세요."));
    EXPECT_TRUE (panel.micCard.calFileInfoLabel.getText().startsWith ("umik.txt"));
    panel.loadCalibrationFile (files.file ("missing.txt"));
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("파일을 찾을 수 없습니다."));

    click (panel.micCard.removeCalFileButton);
    EXPECT_FALSE (screen.correction.hasCurve());
    EXPECT_EQ (panel.statusLabel.getText(),
               u8 ("마이크 보정 파일을 해제했습니다 -- 이제 마이크 자체의 응답 오차가 측정에 그대로 남습니다."));
    EXPECT_EQ (panel.micCard.calFileInfoLabel.getText(), u8 ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다."));
    EXPECT_FALSE (panel.micCard.removeCalFileButton.isEnabled());
    EXPECT_TRUE (screen.settings.reread()->getMicCalPath().isEmpty());

    // The SPL calibration is another matter: untouched, and nobody was told.
    EXPECT_EQ (screen.settings.levels->micCalOffset.load(), 120.0f);
    EXPECT_TRUE (screen.settings.levels->micCalibrated.load());
    EXPECT_TRUE (screen.notified.empty());
}

//==================================================================================================
TEST (ReferenceLevelPanel, LeavingTheScreenStopsEverythingAndRestoresTheOutputChain)
{
    EngineOnCar car (calibratorCar (-26.0));
    car.engine.setEQEnabled (true);
    car.engine.setCrossoverEnabled (false);
    Screen screen (car.engine);
    auto& panel = *screen;

    monitorOn (screen);
    click (panel.outputCard.referenceButton);
    ASSERT_TRUE (panel.isReferencePlaying());
    EXPECT_GT (panel.getInputRmsDb(), -40.0f);

    panel.deactivate();
    EXPECT_FALSE (panel.isReferencePlaying());
    EXPECT_FALSE (panel.isMicMonitoring());
    EXPECT_FALSE (panel.isCallbackActive());
    EXPECT_FALSE (car.engine.isOutputOn());
    EXPECT_TRUE (car.engine.isEQEnabled());
    EXPECT_FALSE (car.engine.isCrossoverEnabled());
    EXPECT_EQ (panel.outputCard.referenceButton.getButtonText(), u8 ("기준 신호 재생"));
    EXPECT_FALSE (panel.outputCard.referenceButton.getToggleState());
    EXPECT_EQ (panel.micCard.micMonitorButton.getButtonText(), u8 ("마이크 모니터 시작"));
    EXPECT_FALSE (panel.micCard.micMonitorButton.getToggleState());
    EXPECT_EQ (panel.getTimerPeriodMs(), 250);

    // Detached: the measurement stays cleared while the calibrator goes on sounding.
    ASSERT_TRUE (harness::runDeviceFor (car.manager(), 0.2));
    EXPECT_EQ (panel.getInputRmsDb(), -120.0f);
    EXPECT_EQ (panel.getInputPeakDb(), -120.0f);

    // Destroyed while playing: the engine gets its chain back too.
    car.engine.setEQEnabled (false);
    car.engine.setCrossoverEnabled (true);
    click (panel.outputCard.referenceButton);
    EXPECT_FALSE (car.engine.isCrossoverEnabled());
    screen.panel.reset();
    EXPECT_FALSE (car.engine.isOutputOn());
    EXPECT_FALSE (car.engine.isEQEnabled());
    EXPECT_TRUE (car.engine.isCrossoverEnabled());
}

TEST (ReferenceLevelPanel, LayoutSideBySideFrom868PixelsAndStackedBelow)
{
    const auto wide = ReferenceLevelPanel::computeLayout (1140, 800);
    EXPECT_EQ (wide.header, juce::Rectangle<int> (4, 4, 1132, 46));
    EXPECT_EQ (wide.footer, juce::Rectangle<int> (4, 762, 1132, 34));
    EXPECT_EQ (wide.outputCard, juce::Rectangle<int> (8, 58, 558, 700));
    EXPECT_EQ (wide.micCard, juce::Rectangle<int> (574, 58, 558, 700));

    const auto justWide = ReferenceLevelPanel::computeLayout (868, 800);
    EXPECT_EQ (justWide.outputCard.getY(), justWide.micCard.getY());
    const auto stacked = ReferenceLevelPanel::computeLayout (867, 800);
    EXPECT_EQ (stacked.outputCard, juce::Rectangle<int> (8, 58, 851, 346));
    EXPECT_EQ (stacked.micCard, juce::Rectangle<int> (8, 412, 851, 346));

    AudioEngine engine;
    Screen screen (engine);
    auto& panel = *screen;
    EXPECT_TRUE (panel.getMeterArea().isEmpty());
    panel.setSize (1140, 800);
    EXPECT_EQ (panel.introLabel.getBounds(), juce::Rectangle<int> (14, 6, 1112, 42));
    EXPECT_EQ (boundsOnScreen (panel, panel.outputCard.outputRefLabel), juce::Rectangle<int> (22, 102, 530, 18));
    EXPECT_EQ (boundsOnScreen (panel, panel.outputCard.referenceButton), juce::Rectangle<int> (22, 218, 200, 34));
    EXPECT_EQ (boundsOnScreen (panel, panel.micCard.micMonitorButton), juce::Rectangle<int> (588, 102, 170, 34));
    EXPECT_EQ (panel.getMeterArea(), juce::Rectangle<int> (588, 140, 530, 20));
    EXPECT_EQ (boundsOnScreen (panel, panel.micCard.calibratorBox), juce::Rectangle<int> (588, 190, 240, 28));
    EXPECT_EQ (panel.defaultsButton.getBounds(), juce::Rectangle<int> (14, 766, 150, 26));
    EXPECT_EQ (panel.statusLabel.getBounds(), juce::Rectangle<int> (176, 764, 950, 30));
}

TEST (ReferenceLevelPanel, EveryCalibratorChoiceFitsItsBoxWhole)
{
    // The look and feel draws a combo box's text fitted into its label: a text wider than that is
    // squeezed against the arrow instead of read.
    AudioEngine engine;
    Screen screen (engine);
    auto& panel = *screen;
    panel.setSize (1140, 800);

    ZELLookAndFeel look;
    auto& box = panel.micCard.calibratorBox;
    juce::Label label;
    look.positionComboBoxText (box, label);
    const auto area = ZELLookAndFeel::labelTextArea (label.getWidth(), label.getHeight());
    const auto font = look.getLabelFont (label);

    ASSERT_GT (box.getNumItems(), 0);

    for (int i = 0; i < box.getNumItems(); ++i)
    {
        const auto text = box.getItemText (i);
        SCOPED_TRACE (text.toStdString());
        EXPECT_LE (font.getStringWidthFloat (text), static_cast<float> (area.getWidth()));
    }
}

//==================================================================================================
namespace
{
    const juce::String noDeviceOpen = u8 ("오디오 장치가 열려 있지 않습니다 -- 장치 화면에서 오디오 장치를 고르세요.");
    const juce::String deviceStopped = u8 ("장치가 멈췄습니다 -- 장치를 다시 연결하고 장치 화면에서 다시 고르세요.");

    // Clicks a start button that must refuse: it stays off, and the status line says why.
    void expectStartRefused (Screen& screen, juce::TextButton& button, const juce::String& why)
    {
        screen->statusLabel.setText ({}, juce::dontSendNotification);
        click (button);
        EXPECT_FALSE (button.getToggleState());
        EXPECT_FALSE (screen->isMicMonitoring());
        EXPECT_FALSE (screen->isCallbackActive());
        EXPECT_FALSE (screen.engine.isOutputOn());
        EXPECT_EQ (screen->statusLabel.getText(), why);
    }
}

TEST (ReferenceLevelPanelDevice, NothingStartsWithoutADevice)
{
    // A screen that showed "핑크노이즈 재생 중" or advice about cables while nothing plays would be
    // believed.
    AudioEngine engine;
    Screen screen (engine);
    expectStartRefused (screen, screen->outputCard.referenceButton, noDeviceOpen);
    EXPECT_EQ (screen->outputCard.referenceButton.getButtonText(), u8 ("기준 신호 재생"));
    expectStartRefused (screen, screen->micCard.micMonitorButton, noDeviceOpen);
    EXPECT_EQ (screen->micCard.micMonitorButton.getButtonText(), u8 ("마이크 모니터 시작"));
}

TEST (ReferenceLevelPanelDevice, ADeviceThatStopsLeavesNoReadingAndNothingStartsUntilItRunsAgain)
{
    testsupport::EngineOnFailingDevice rig;
    Screen screen (rig.engine);
    auto& panel = *screen;

    panel.micCard.inputTargetSlider.setValue (-20.0, juce::sendNotificationSync);
    monitorOn (screen);
    click (panel.outputCard.referenceButton);
    ASSERT_TRUE (rig.engine.isOutputOn());
    panel.timerCallback();
    EXPECT_TRUE (panel.micCard.inputLevelLabel.getText().startsWith (u8 ("입력: -20.0 dBFS"))) << panel.micCard.inputLevelLabel.getText();
    EXPECT_TRUE (panel.micCard.isMeasuring());

    rig.device()->failAsAServerThatWentAway();
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == AudioEngine::DeviceState::stopped; }));
    panel.timerCallback();

    // The last numbers the device delivered are no reading of the present.
    EXPECT_EQ (panel.micCard.inputLevelLabel.getText(), u8 ("입력: -- dBFS   (장치 멈춤)"));
    EXPECT_EQ (panel.micCard.inputTargetHintLabel.getText(), deviceStopped);
    EXPECT_TRUE (panel.outputCard.splReadoutLabel.getText().contains (u8 ("측정 -- dB SPL"))) << panel.outputCard.splReadoutLabel.getText();
    EXPECT_TRUE (panel.outputCard.splReadoutLabel.getText().endsWith (deviceStopped));
    EXPECT_FALSE (panel.micCard.isMeasuring()) << "the level bar still shows the last level";

    // Stopping works; starting again is refused while the device is gone.
    click (panel.outputCard.referenceButton);
    click (panel.micCard.micMonitorButton);
    ASSERT_FALSE (panel.isMicMonitoring());
    expectStartRefused (screen, panel.outputCard.referenceButton, deviceStopped);
    expectStartRefused (screen, panel.micCard.micMonitorButton, deviceStopped);

    // Chosen again, the device runs and the monitor reads it again.
    rig.engine.reinitialiseDevice();
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.isDeviceRunning(); }));
    monitorOn (screen);
    panel.timerCallback();
    EXPECT_TRUE (panel.micCard.inputLevelLabel.getText().startsWith (u8 ("입력: -20.0 dBFS"))) << panel.micCard.inputLevelLabel.getText();
    panel.deactivate();
}

TEST (ReferenceLevelPanel, TheWholeUsageTextIsDrawn)
{
    // At the narrowest content area the program's window allows (980 px) the text takes two lines,
    // and at 1140 px one, horizontally squeezed: it is whole at every width the program reaches.
    AudioEngine engine;
    Screen screen (engine);
    auto& panel = *screen;
    ZELLookAndFeel look;
    panel.setLookAndFeel (&look);
    auto& usage = panel.outputCard.usageLabel;
    ASSERT_GE (usage.getText().length(), 80);

    for (const int width : { 980, 1140 })
    {
        SCOPED_TRACE (width);
        panel.setSize (width, 800);
        const auto r = viewpictures::render (panel);
        EXPECT_TRUE (viewpictures::drewText (r, usage.getText(), boundsOnScreen (panel, usage).toFloat()));
    }

    panel.setLookAndFeel (nullptr);
}

} // namespace reference_level_panel_test
