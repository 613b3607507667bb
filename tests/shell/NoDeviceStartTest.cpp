// Every screen that measures or plays, made as the program makes it (its row of the screen table), on
// an engine with no audio device: its start control refuses, says so in the one shared text, and
// the screen stays idle (the button keeps its idle text and look, nothing plays, nothing runs).

#include "analysis/OscilloscopePanel.h"
#include "analysis/RTAPanel.h"
#include "analysis/SoundMeterPanel.h"
#include "analysis/SpectrogramPanel.h"
#include "core/AudioEngine.h"
#include "core/DeviceCheck.h"
#include "distortion/AcousticsPanel.h"
#include "distortion/DistortionPanel.h"
#include "distortion/ImpedancePanel.h"
#include "distortion/THDPanel.h"
#include "levels/ChannelCenterPanel.h"
#include "levels/DashPositionPanel.h"
#include "levels/ImagingPanel.h"
#include "levels/LRLevelPanel.h"
#include "levels/LevelMatchPanel.h"
#include "levels/PinkNoisePanel.h"
#include "levels/SPLPanel.h"
#include "session/model/SessionModel.h"
#include "shell/ScreenTable.h"
#include "tests/support/UiTestSupport.h"
#include "tuning/ChannelTargetPanel.h"
#include "tuning/LiveEQPanel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using testsupport::u8;

    template <typename T>
    bool as (juce::Component& c, std::function<bool (T&)> f)
    {
        auto* screen = dynamic_cast<T*> (&c);
        return screen != nullptr && f (*screen);
    }

    struct Case
    {
        const char* key;
        const char* button;                                  // the start control's idle text
        std::function<bool (juce::Component&)> running;      // the screen's own idea of running
        std::function<juce::String (juce::Component&)> drawn = nullptr;   // where the screen paints the text itself
    };

    const Case cases[] = {
        { "distortion", "스윕 시작", [] (juce::Component& c) { return as<DistortionPanel> (c, [] (auto& s) { return s.isRunning(); }); } },
        { "rta", "측정 시작", [] (juce::Component& c) { return as<RTAPanel> (c, [] (auto& s) { return s.running; }); },
          [] (juce::Component& c) { auto* s = dynamic_cast<RTAPanel*> (&c); return s != nullptr ? s->guideText : juce::String(); } },
        { "spl", "시작", [] (juce::Component& c) { return as<SPLPanel> (c, [] (auto& s) { return s.isRunning(); }); } },
        { "thd", "시작", [] (juce::Component& c) { return as<THDPanel> (c, [] (auto& s) { return s.isRunning(); }); } },
        { "acoustics", "시작", [] (juce::Component& c) { return as<AcousticsPanel> (c, [] (auto& s) { return s.isRunning(); }); } },
        { "liveeq", "재생", [] (juce::Component&) { return false; } },
        { "soundmeter", "시작", [] (juce::Component& c) { return as<SoundMeterPanel> (c, [] (auto& s) { return s.isRunning(); }); } },
        { "spectrogram", "시작", [] (juce::Component& c) { return as<SpectrogramPanel> (c, [] (auto& s) { return s.isRunning(); }); } },
        { "spectrogram", "핑크노이즈 재생", [] (juce::Component&) { return false; } },
        { "scope", "시작", [] (juce::Component& c) { return as<OscilloscopePanel> (c, [] (auto& s) { return s.isRunning(); }); } },
        { "pinknoise", "시작", [] (juce::Component& c) { return as<PinkNoisePanel> (c, [] (auto& s) { return s.isRunning(); }); } },
        { "imaging", "측정 시작", [] (juce::Component& c) { return as<ImagingPanel> (c, [] (auto& s) { return s.isRegistered(); }); } },
        { "dashpos", "미드우퍼 재생", [] (juce::Component& c) { return as<DashPositionPanel> (c, [] (auto& s) { return s.isRegistered() || s.isSyntheticPlaying() || s.isClipPlaying(); }); } },
        { "dashpos", "순차 재생", [] (juce::Component& c) { return as<DashPositionPanel> (c, [] (auto& s) { return s.isRegistered() || s.isSyntheticPlaying() || s.isClipPlaying(); }); } },
        { "channelcenter", "재생", [] (juce::Component& c) { return as<ChannelCenterPanel> (c, [] (auto& s) { return s.getState() != ChannelCenterPanel::idle; }); },
          [] (juce::Component& c) { auto* s = dynamic_cast<ChannelCenterPanel*> (&c); return s != nullptr ? s->rowStatus (0) : juce::String(); } },
        { "levelmatch", "마이크 시작", [] (juce::Component& c) { return as<LevelMatchPanel> (c, [] (auto& s) { return s.isMicOn(); }); } },
        { "lr_level", "마이크 시작", [] (juce::Component& c) { return as<LRLevelPanel> (c, [] (auto& s) { return s.isMicOn(); }); } },
        // A row's own play and save buttons: no row plays or is saved without a device.
        { "levelmatch", "재생", [] (juce::Component& c) { return as<LevelMatchPanel> (c, [] (auto& s) { return s.isMicOn() || s.playing.load() || s.getRows().front().hasSaved; }); } },
        { "levelmatch", "저장", [] (juce::Component& c) { return as<LevelMatchPanel> (c, [] (auto& s) { return s.isMicOn() || s.playing.load() || s.getRows().front().hasSaved; }); } },
        { "lr_level", "재생 앞 왼쪽", [] (juce::Component& c) { return as<LRLevelPanel> (c, [] (auto& s) { return s.isMicOn() || s.playing.load() || s.getSpeakers().front().hasSaved; }); } },
        { "lr_level", "저장", [] (juce::Component& c) { return as<LRLevelPanel> (c, [] (auto& s) { return s.isMicOn() || s.playing.load() || s.getSpeakers().front().hasSaved; }); } },
        { "channel_target", "핑크노이즈 재생", [] (juce::Component& c) { return as<ChannelTargetPanel> (c, [] (auto& s) { return s.isRunning(); }); } },
        { "impedance", "측정", [] (juce::Component& c) { return as<ImpedancePanel> (c, [] (auto& s) { return s.isRunning(); }); } },
    };

    const ScreenRow* rowFor (const char* key)
    {
        for (const auto& row : screenTable())
            if (juce::String (row.key) == key)
                return &row;
        return nullptr;
    }
}

TEST (NoDevice, EveryMeasuringScreenRefusesToStartAndStaysIdle)
{
    // An engine that never opened a device: what the program has when none could be opened.
    AudioEngine engine;
    ASSERT_EQ (engine.getDeviceState(), AudioEngine::DeviceState::closed);
    const auto refusal = u8 ("오디오 장치가 열려 있지 않습니다 — 장치 화면에서 오디오 장치를 고르세요.");
    ASSERT_EQ (DeviceCheck::refusal (engine), refusal);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " / " + u8 (c.button));
        const auto* row = rowFor (c.key);
        ASSERT_NE (row, nullptr);

        SessionModel model;
        WiredScreens wired;
        auto screen = row->create (engine, model, c.key, wired);
        ASSERT_NE (screen, nullptr);
        screen->setSize (1200, 760);

        auto* button = testsupport::buttonIn (*screen, u8 (c.button));
        ASSERT_NE (button, nullptr) << "no start control";
        const bool toggledBefore = button->getToggleState();

        button->triggerClick();
        testsupport::runPendingMessages();

        EXPECT_FALSE (c.running (*screen));
        EXPECT_FALSE (engine.isOutputOn());
        EXPECT_EQ (button->getButtonText(), u8 (c.button));
        EXPECT_EQ (button->getToggleState(), toggledBefore);
        const auto* label = testsupport::findInside<juce::Label> (*screen, [&] (juce::Label& l) { return l.getText() == refusal; });
        EXPECT_TRUE (label != nullptr || (c.drawn != nullptr && c.drawn (*screen) == refusal))
            << "the screen does not say why";

        // A second click is refused the same way: nothing was left half started.
        button->triggerClick();
        testsupport::runPendingMessages();
        EXPECT_FALSE (c.running (*screen));
        EXPECT_EQ (button->getButtonText(), u8 (c.button));
    }
}
