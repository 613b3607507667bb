// The session as one record: the snapshot the session file and the reports read, the restore of a
// record read from a file and the reports' chart pictures. Every result is the session model's:
// the snapshot reads it there and the restore writes it there (session/document), and the screens
// follow its notices.

#include "shell/MainComponent.h"

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "guide/AutoMode.h"
#include "session/SessionPanel.h"
#include "session/charts/ReportCharts.h"
#include "session/document/SessionDocument.h"
#include "timealign/SweepPanel.h"
#include "tuning/EQRecommendPanel.h"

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
        autoMode->saveProgress();
        refreshNavigation();
    }
}

//==================================================================================================
std::vector<std::pair<juce::String, juce::Image>> MainComponent::reportImages()
{
    // Painted from the record alone, never from a screen: a loaded session reports as it did
    // before it was saved, whichever screens were opened since.
    return Session::reportCharts (sessionSnapshot());
}
