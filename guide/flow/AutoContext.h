#pragma once

#include "guide/flow/AutoFlow.h"

#include <memory>

class MicCalibration;
class ReferenceLevels;
class SessionModel;

// The state the guided mode's checks and the assistant read, made from the session model, the
// installation's reference levels and microphone correction, and what the audio device reports. No
// window and no screen takes part, so the checks can be run on a model alone.
//
// Two halves, for a worker: sourcesOf takes what the context needs on the message thread (the
// sweep takes are shared with the model, not copied, so it stays cheap on a full car), and
// contextOf builds the context from it on any thread.
//
//   auto sources = AutoFlow::sourcesOf (model, levels, calibration, device);   // message thread
//   worker.submit ([sources] (auto&) { auto c = AutoFlow::contextOf (*sources); ... });
namespace AutoFlow
{
    // The running audio device as the checks see it; a device that stopped is not open.
    struct DeviceInfo
    {
        bool open = false;
        int inputChannels = 0;
        juce::String name;
        double sampleRate = 0.0;
    };

    // Everything contextOf reads, taken from the model at one moment. Read-only once made: the
    // takes it shares are never written again (the model replaces a take, it does not change one).
    struct Sources;

    std::shared_ptr<const Sources> sourcesOf (const SessionModel& model, const ReferenceLevels& levels,
                                              const MicCalibration& calibration, const DeviceInfo& device);

    // Any thread.
    Context contextOf (const Sources& sources);

    // Both at once, on the message thread.
    Context contextOf (const SessionModel& model, const ReferenceLevels& levels,
                       const MicCalibration& calibration, const DeviceInfo& device);
}
