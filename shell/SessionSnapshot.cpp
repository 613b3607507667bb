// The session as one record: the snapshot the session file, the reports, the guided mode's checks
// and the assistant read, the restore of a record read from a file, the reports' screen pictures
// and the guided mode's state snapshot. Every result is the session model's; the snapshot reads it
// there, and the restore writes it back through the screens' own setters, whose notices refresh
// what the screens show.

#include "shell/MainComponent.h"

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "session/SessionPanel.h"
#include "shell/AutoProgressFile.h"
#include "timealign/SweepPanel.h"
#include "tuning/EQRecommendPanel.h"
#include "tuning/LiveEQPanel.h"
#include "tuning/xover/XoverAnalysis.h"

#include <algorithm>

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
            saved.states.push_back ({ steps[i].key, progress.states[i] });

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

//==================================================================================================
Session::Data MainComponent::snapshotOf (const SessionModel& model, const ReferenceLevels& levels,
                                         const MicCalibration& calibration)
{
    Session::Data data;

    data.outputRefDBFS = levels.outputRefDBFS.load();
    data.targetSPL = levels.targetSPL.load();
    data.inputTargetDBFS = levels.inputTargetDBFS.load();
    data.micCalOffset = levels.micCalOffset.load();
    data.micCalibrated = levels.micCalibrated.load();
    data.micCalFile = calibration.getFileName();

    // The results as the sweep screen exports them: only those with both curves.
    for (auto& record : model.getResults())
        if (SweepStore::hasCurves (record))
            data.channels.push_back (std::move (record));

    data.baseline = model.getBaseline();

    for (const auto& [channel, gains] : LiveEqProcessing::correctionsIn (model.getLiveEq().gains))
        data.corrections.liveEq.push_back ({ channel, std::vector<float> (gains.begin(), gains.end()) });

    data.corrections.liveEqOn = model.getLiveEq().on;

    for (const auto& round : model.getRecommendRounds())
        data.corrections.recommend.push_back ({ round.key, std::vector<float> (round.gains.begin(), round.gains.end()), round.round });

    data.autoProgress = savedProgressOf (model.getAutoProgress());

    // The distortion block carries the curves and worst values the reports show; the single
    // harmonics and the noise's share stay with the screen.
    if (const auto& held = model.getDistortion(); held.result.valid)
    {
        auto& d = data.distortion;
        d.channelName = held.channelName;
        d.result.valid = true;
        d.result.freqs = held.result.freqs;
        d.result.thdPct = held.result.thdPct;
        d.result.rubBuzzPct = held.result.rubBuzzPct;
        d.result.worstThdPct = held.result.worstThdPct;
        d.result.worstThdHz = held.result.worstThdHz;
        d.result.worstRubPct = held.result.worstRubPct;
        d.result.worstRubHz = held.result.worstRubHz;
        d.result.noiseFloorPct = held.result.noiseFloorPct;
    }

    if (model.getAcoustics().valid)
        data.acoustics = model.getAcoustics();

    return data;
}

Session::Data MainComponent::sessionSnapshot()
{
    // Gains moved on the live-EQ screen since its last channel switch count as that channel's.
    liveEq().storeChannelGains();
    return snapshotOf (model, ReferenceLevels::instance(), MicCalibration::instance());
}

std::vector<Session::Measurement> MainComponent::toSweepMeasurements (const std::vector<Session::Measurement>& records)
{
    std::vector<Session::Measurement> copies;
    copies.reserve (records.size());

    for (const auto& r : records)
    {
        Session::Measurement m;
        m.id = r.id;
        m.name = r.name;
        m.colour = r.colour;
        m.ir = r.ir;
        m.magDb = r.magDb;
        m.phaseDeg = r.phaseDeg;
        m.sampleRate = r.sampleRate;
        m.delayMs = r.delayMs;
        m.latencyMs = r.latencyMs;
        m.snrDb = r.snrDb;
        m.polarityPositive = r.polarityPositive;
        m.polarityCertain = r.polarityCertain;
        m.clipped = r.clipped;
        m.levelDb = r.levelDb;
        copies.push_back (std::move (m));
    }

    return copies;
}

//==================================================================================================
void MainComponent::restoreSession (const Session::Data& data)
{
    auto& sweepScreen = sweep();
    sweepScreen.setResults (toSweepMeasurements (data.channels));

    if (data.baseline.empty())
        sweepScreen.resetBaselineToCurrent();
    else
        sweepScreen.setBaseline (toSweepMeasurements (data.baseline));

    // A later entry of a channel replaces an earlier one.
    LiveEqProcessing::GainMap gainSets;
    for (const auto& entry : data.corrections.liveEq)
        gainSets[entry.channel] = bandsOf (entry.gains);

    liveEq().restoreCorrections (gainSets, data.corrections.liveEqOn);

    std::vector<Session::RecommendRound> rounds;
    for (const auto& entry : data.corrections.recommend)
        rounds.push_back ({ entry.key, bandsOf (entry.gains), entry.round });

    // The rounds replace the model's and drop the screen's last calculation: applying asks for a
    // new one first.
    auto& recommendScreen = eqRecommend();
    recommendScreen.restoreRounds (rounds);
    recommendScreen.repaint();
    recommendScreen.refreshChannels();

    if (data.autoProgress.step >= 0)
    {
        model.setAutoProgress (restoredProgress (data.autoProgress, model.getAutoProgress()));
        saveAutoProgress();
        refreshNavigation();
    }
}

juce::PropertiesFile& MainComponent::autoProgressFile()
{
    if (autoProgress == nullptr)
        autoProgress = AutoProgressFile::open();

    return *autoProgress;
}

void MainComponent::saveAutoProgress()
{
    const auto& progress = model.getAutoProgress();
    AutoProgressFile::write (autoProgressFile(), progress.step, progress.states);
}

//==================================================================================================
std::vector<std::pair<juce::String, juce::Image>> MainComponent::reportImages()
{
    struct Row
    {
        const char* key;
        const char* title;
        bool included;
    };

    const bool measured = ! sweep().getResults().empty();

    const Row rows[] = {
        { "sweep", "Time Alignment", measured },
        { "xoveralign", "Crossover Align", measured },
        { "distortion", "Distortion Sweep", model.getDistortion().result.valid },
        { "acoustics", "Room Acoustics", model.getAcoustics().valid },
    };

    std::vector<std::pair<juce::String, juce::Image>> images;

    for (const auto& row : rows)
    {
        if (! row.included)
            continue;

        if (auto shot = capturePanel (row.key, 1230, 700, {}); shot.image.isValid())
            images.emplace_back (row.title, std::move (shot.image));
    }

    return images;
}

//==================================================================================================
AutoFlow::Context MainComponent::buildAutoContext()
{
    AutoFlow::Context c;

    // A device that stopped by itself is not open, whatever the device manager still holds.
    if (engine.isDeviceRunning())
    {
        if (auto* device = engine.getDeviceManager().getCurrentAudioDevice())
        {
            c.deviceOpen = true;
            c.inputChannels = device->getActiveInputChannels().countNumberOfSetBits();
            c.deviceName = device->getName();
            c.sampleRate = device->getCurrentSampleRate();
        }
    }

    // The response screen's last reading stays in the model after the screen is left or stopped;
    // it is the car's noise when it was taken with the screen's generator off.
    const auto& noise = model.getNoise();
    c.noiseDb = noise.levelDb;
    c.noiseMeasured = noise.valid && noise.generatorOff;

    const auto& levels = ReferenceLevels::instance();
    c.micCalibrated = levels.micCalibrated.load();
    c.micCalOffset = levels.micCalOffset.load();
    c.micCurveLoaded = MicCalibration::instance().hasCurve();
    c.outputRefDBFS = levels.outputRefDBFS.load();

    const auto& enabled = model.getEnabledChannels();
    c.enabledChannels = static_cast<int> (enabled.size());

    const auto& crossovers = model.getCrossovers();
    c.crossoverCount = static_cast<int> (std::count_if (crossovers.begin(), crossovers.end(), [] (const auto& entry)
                                                        { return entry.second.hpfHz > 0.0f || entry.second.lpfHz > 0.0f; }));

    for (const auto& id : enabled)
        if (ChannelTarget::Band band; crossoverBandOf (crossovers, id, band))
            c.crossovers.emplace (id, band);

    c.targetFreqs = model.getTarget().freqs;
    c.targetDb = model.getTarget().db;

    c.session = session().getSessionData();
    return c;
}
