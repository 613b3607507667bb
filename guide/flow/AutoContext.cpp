/*
 * Gathers the state the checks read, in two stages. The first stage reads the live model, levels,
 * calibration and device into a Sources object, holding the sweep takes only as shared pointers.
 * The second copies the prepared context and adds the takes to its session, touching nothing but
 * Sources, so it can run away from the message thread.
 */
#include "guide/flow/AutoContext.h"

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "session/document/SessionDocument.h"
#include "session/model/SessionModel.h"
#include "tuning/xover/XoverAnalysis.h"

#include <algorithm>

namespace AutoFlow
{
    struct Sources
    {
        Context context;   // every field but the session's takes
        // Shared ownership keeps these takes alive for a worker even after the model has replaced
        // them.
        std::vector<std::shared_ptr<const Session::Measurement>> results, baseline;
    };

    std::shared_ptr<const Sources> sourcesOf (const SessionModel& model, const ReferenceLevels& levels,
                                              const MicCalibration& calibration, const DeviceInfo& device)
    {
        auto sources = std::make_shared<Sources>();
        auto& c = sources->context;

        // With the device closed, the defaults stay: no name, no inputs, rate 0.
        if (device.open)
        {
            c.deviceOpen = true;
            c.inputChannels = device.inputChannels;
            c.deviceName = device.name;
            c.sampleRate = device.sampleRate;
        }

        // The response screen's last reading stays in the model after the screen is left or
        // stopped; it is the car's noise when it was taken with the screen's generator off.
        const auto& noise = model.getNoise();
        c.noiseDb = noise.levelDb;
        // The level is copied either way, so noiseDb means something only when this flag is true.
        c.noiseMeasured = noise.valid && noise.generatorOff;
        c.noiseWeighting = noise.weighting;

        c.micCalibrated = levels.micCalibrated.load();
        c.micCalOffset = levels.micCalOffset.load();
        c.micCurveLoaded = calibration.hasCurve();
        c.outputRefDBFS = levels.outputRefDBFS.load();

        const auto& enabled = model.getEnabledChannels();
        c.enabledChannels = static_cast<int> (enabled.size());

        const auto& crossovers = model.getCrossovers();
        // One cutoff above zero is enough: 80 Hz with 0 Hz counts, 0 with 0 does not.
        c.crossoverCount = static_cast<int> (std::count_if (crossovers.begin(), crossovers.end(), [] (const auto& entry)
                                                            { return entry.second.hpfHz > 0.0f || entry.second.lpfHz > 0.0f; }));

        for (const auto& id : enabled)
            if (ChannelTarget::Band band; crossoverBandOf (crossovers, id, band))
                c.crossovers.emplace (id, band);

        c.targetFreqs = model.getTarget().freqs;
        c.targetDb = model.getTarget().db;
        c.appliedTargetFreqs = model.getAppliedTarget().freqs;
        c.appliedTargetDb = model.getAppliedTarget().db;

        c.session = Session::snapshotWithoutTakes (model, levels, calibration);
        sources->results = model.shareResults();
        sources->baseline = model.shareBaseline();
        return sources;
    }

    Context contextOf (const Sources& sources)
    {
        // A copy, because addTakes writes into the session while the Sources object is const and
        // may serve further calls.
        auto c = sources.context;
        Session::addTakes (c.session, sources.results, sources.baseline);
        return c;
    }

    Context contextOf (const SessionModel& model, const ReferenceLevels& levels,
                       const MicCalibration& calibration, const DeviceInfo& device)
    {
        // The temporary Sources lives until the end of this full expression, so the reference
        // stays valid during the build.
        return contextOf (*sourcesOf (model, levels, calibration, device));
    }
}
