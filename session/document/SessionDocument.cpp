#include "session/document/SessionDocument.h"

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "guide/flow/AutoFlow.h"
#include "session/model/SessionModel.h"
#include "tuning/liveeq/LiveEqProcessing.h"

#include <algorithm>
#include <set>

namespace
{
    // A gain list of any length as the 31 bands: missing bands at 0 dB, values beyond the last
    // band ignored.
    Session::EqGains bandsOf (const std::vector<float>& gains)
    {
        Session::EqGains bands {};
        std::copy_n (gains.begin(), std::min (gains.size(), bands.size()), bands.begin());
        return bands;
    }

    // The guided mode's progress as a session carries it: nothing when no step was ever reached
    // and none is running, else the step and one state per step, keyed.
    Session::SavedAutoProgress savedProgressOf (const Session::AutoProgress& progress)
    {
        Session::SavedAutoProgress saved;
        const auto& steps = AutoFlow::steps();
        const bool used = progress.active
                       || std::any_of (progress.states.begin(), progress.states.end(),
                                       [] (int s) { return s != Session::AutoProgress::unknown; });

        if (! used)
            return saved;

        saved.step = progress.step;

        for (size_t i = 0; i < steps.size() && i < progress.states.size(); ++i)
            saved.states.push_back ({ steps[i].key, progress.states[i], juce::String::fromUTF8 (steps[i].title), steps[i].required });

        return saved;
    }

    // A session's progress over the current one: every step unknown, then each saved state whose
    // key names a step (the first with that key). A state that is no verdict state reads as
    // unknown: a file that says nothing sensible about a step never passes it. The step is held to
    // the last one; whether the mode runs is not the session's to say.
    Session::AutoProgress restoredProgress (const Session::SavedAutoProgress& saved, Session::AutoProgress current)
    {
        const int numSteps = static_cast<int> (AutoFlow::steps().size());
        current.states.assign (static_cast<size_t> (numSteps), Session::AutoProgress::unknown);

        for (const auto& entry : saved.states)
        {
            const int index = AutoFlow::indexOf (entry.key);
            const bool isState = entry.state >= AutoFlow::Verdict::Pass && entry.state <= AutoFlow::Verdict::Unknown;

            if (index >= 0)
                current.states[static_cast<size_t> (index)] = isState ? entry.state : Session::AutoProgress::unknown;
        }

        current.step = std::min (saved.step, std::max (0, numSteps - 1));
        return current;
    }
}

namespace Session
{
    Data snapshot (const SessionModel& model, const ReferenceLevels& levels, const MicCalibration& calibration)
    {
        auto data = snapshotWithoutTakes (model, levels, calibration);
        addTakes (data, model.shareResults(), model.shareBaseline());
        return data;
    }

    void addTakes (Data& data, const std::vector<std::shared_ptr<const Measurement>>& results,
                   const std::vector<std::shared_ptr<const Measurement>>& baseline)
    {
        // The model's own takes, shared: no curve is copied.
        for (const auto& record : results)
            if (record != nullptr && hasCurves (*record))
                data.channels.push_back (record);

        data.baseline.reserve (baseline.size());

        for (const auto& record : baseline)
            data.baseline.push_back (record);
    }

    Data snapshotWithoutTakes (const SessionModel& model, const ReferenceLevels& levels, const MicCalibration& calibration)
    {
        Data data;

        data.outputRefDBFS = levels.outputRefDBFS.load();
        data.targetSPL = levels.targetSPL.load();
        data.inputTargetDBFS = levels.inputTargetDBFS.load();
        data.micCalOffset = levels.micCalOffset.load();
        data.micCalibrated = levels.micCalibrated.load();
        data.micCalFile = calibration.getFileName();

        for (const auto& [channel, gains] : LiveEqProcessing::correctionsIn (model.getLiveEq().gains))
            data.corrections.liveEq.push_back ({ channel, std::vector<float> (gains.begin(), gains.end()) });

        data.corrections.liveEqOn = model.getLiveEq().on;

        for (const auto& round : model.getRecommendRounds())
            data.corrections.recommend.push_back ({ round.key, std::vector<float> (round.gains.begin(), round.gains.end()), round.round });

        data.autoProgress = savedProgressOf (model.getAutoProgress());

        if (model.getDistortion().result.valid)
            data.distortion = model.getDistortion();

        if (model.getAcoustics().valid)
            data.acoustics = model.getAcoustics();

        return data;
    }

    void restore (SessionModel& model, const Data& data)
    {
        // The record's takes go to the model as they are, shared: no curve is copied.
        std::vector<std::shared_ptr<const Measurement>> results;
        std::set<juce::String> measured;

        for (const auto& record : data.channels.shared())
        {
            if (! hasCurves (*record))
                continue;

            results.push_back (record);
            measured.insert (record->id);
        }

        model.adoptResults (results);

        if (data.baseline.empty())
        {
            std::vector<std::shared_ptr<const Measurement>> unclipped;

            for (const auto& record : model.shareResults())
                if (! record->clipped)
                    unclipped.push_back (record);

            model.adoptBaseline (unclipped);
        }
        else
        {
            model.adoptBaseline (data.baseline.shared());
        }

        // The channels measured on are the ones a loaded session works with; a session without
        // any leaves the choice as it is.
        if (! measured.empty())
            model.setEnabledChannels (measured);

        // A later entry of a channel replaces an earlier one.
        LiveEqProcessing::GainMap gainSets;
        for (const auto& entry : data.corrections.liveEq)
            gainSets[entry.channel] = bandsOf (entry.gains);

        model.setLiveEq ({ gainSets, data.corrections.liveEqOn });

        std::vector<RecommendRound> rounds;
        for (const auto& entry : data.corrections.recommend)
            rounds.push_back ({ entry.key, bandsOf (entry.gains), entry.round });

        model.setRecommendRounds (rounds);

        model.setDistortion (data.distortion.result.valid ? data.distortion : SweptDistortion {});
        model.setAcoustics (data.acoustics.valid ? data.acoustics : AcousticsResult {});

        if (data.autoProgress.step >= 0)
            model.setAutoProgress (restoredProgress (data.autoProgress, model.getAutoProgress()));
    }
}
