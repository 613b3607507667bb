// The session as one record: the snapshot the session file and the reports read, the restore of a
// record read from a file and the reports' screen pictures. Every result is the session model's:
// the snapshot reads it there and the restore writes it there (session/document), and the screens
// follow its notices.

#include "shell/MainComponent.h"

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "guide/AutoMode.h"
#include "session/SessionPanel.h"
#include "session/document/SessionDocument.h"
#include "timealign/SweepPanel.h"
#include "tuning/EQRecommendPanel.h"
#include "tuning/LiveEQPanel.h"

#include <algorithm>

//==================================================================================================
Session::Data MainComponent::sessionSnapshot()
{
    // Gains moved on the live-EQ screen since its last channel switch count as that channel's.
    liveEq().storeChannelGains();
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
