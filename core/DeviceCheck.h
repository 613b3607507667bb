#pragma once

#include "core/AudioEngine.h"

// The one check every screen that measures or plays makes before it starts: it needs the engine's
// device running. A screen that is refused shows the text and stays as it was, idle; the recorder
// (core/StimulusRecorder) refuses a take on a device that is not playing in the same words.
//
//     if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
//         return showRefusal (why);
//
// Message thread.
namespace DeviceCheck
{
    // What a screen says when no device is open.
    juce::String noDeviceText();

    // Empty while the engine's device runs. Otherwise why nothing can start: the device stopped by
    // itself (AudioEngine::deviceStoppedText, which says what to do about it), or none is open.
    juce::String refusal (const AudioEngine& engine);
}
