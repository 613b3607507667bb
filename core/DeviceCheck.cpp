/*
 * Turns the engine's current device state into refusal text, asking the engine afresh on each call
 * and storing nothing.
 */
#include "core/DeviceCheck.h"
#include "core/Utf8.h"

juce::String DeviceCheck::noDeviceText()
{
    return u8 ("오디오 장치가 열려 있지 않습니다 — 장치 화면에서 오디오 장치를 고르세요.");
}

juce::String DeviceCheck::refusal (const AudioEngine& engine)
{
    switch (engine.getDeviceState())
    {
        case AudioEngine::DeviceState::running: return {};
        case AudioEngine::DeviceState::stopped: return AudioEngine::deviceStoppedText();
        // Leaves the switch for the shared return below, which also answers a value without a
        // case.
        case AudioEngine::DeviceState::closed:  break;
    }

    return noDeviceText();
}
