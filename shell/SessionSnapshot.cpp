// The session as one record: the snapshot the session file, the reports, the guided mode's checks
// and the assistant read, the restore of a record read from a file, the reports' chart pictures
// and the guided mode's state snapshot. Every result is the session model's: the snapshot reads it
// there and the restore writes it there (session/document), and the screens follow its notices.

#include "shell/MainComponent.h"

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "session/SessionPanel.h"
#include "session/charts/ReportCharts.h"
#include "session/document/SessionDocument.h"
#include "shell/AutoProgressFile.h"
#include "timealign/SweepPanel.h"
#include "tuning/EQRecommendPanel.h"
#include "tuning/xover/XoverAnalysis.h"

#include <algorithm>

//==================================================================================================
Session::Data MainComponent::sessionSnapshot() const
{
    return Session::snapshot (model, ReferenceLevels::instance(), MicCalibration::instance());
}

void MainComponent::restoreSession (const Session::Data& data)
{
    Session::restore (model, data);

    // The recommendation screen's notice dropped its last calculation; its list follows the
    // restored rounds.
    auto& recommendScreen = eqRecommend();
    recommendScreen.repaint();
    recommendScreen.refreshChannels();

    if (data.autoProgress.step >= 0)
    {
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
    // Painted from the record alone, never from a screen: a loaded session reports as it did
    // before it was saved, whichever screens were opened since.
    return Session::reportCharts (sessionSnapshot());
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
