#pragma once

#include "session/file/SessionData.h"

#include <memory>
#include <vector>

class MicCalibration;
class ReferenceLevels;
class SessionModel;

// The session as one record and back, from the session model alone: no window and no screen takes
// part. The screens show what the model holds and follow its notices, so a restored session shows
// on every screen, made before or after the restore.
namespace Session
{
    // What the session file, the reports, the guided mode's checks and the assistant read: the
    // reference levels and the microphone correction's file name of this installation, every
    // result with both curves, the baseline, the live-EQ sets with a band moved, the
    // recommendation rounds, the guided progress when the mode was ever used, and the distortion
    // and room-acoustics results when valid. Never the job fields, the time of saving or the
    // program's version.
    Data snapshot (const SessionModel& model, const ReferenceLevels& levels, const MicCalibration& calibration);

    // The two halves of snapshot, for a reader on another thread: everything but the takes (the
    // channels and the baseline left empty), taken where the model lives, and the takes the model
    // shares (SessionModel::shareResults) added, shared and not copied, which may happen anywhere.
    Data snapshotWithoutTakes (const SessionModel& model, const ReferenceLevels& levels, const MicCalibration& calibration);
    void addTakes (Data& data, const std::vector<std::shared_ptr<const Measurement>>& results,
                   const std::vector<std::shared_ptr<const Measurement>>& baseline);

    // A loaded record into the model, replacing what was measured: the results and the channels
    // measured on (exactly those are switched on; none measured leaves the choice), the baseline (when the record has none: the
    // unclipped results), the live-EQ sets and switch, the recommendation rounds, the distortion
    // and room-acoustics results (none when the record has none) and, when the record carries
    // guided progress, the states of the steps it names. Whether the guided mode runs stays as it
    // is. The installation's reference levels and microphone correction are its own, not the
    // session's, and stay.
    void restore (SessionModel& model, const Data& data);
}
