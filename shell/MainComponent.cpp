#include "shell/MainComponent.h"

#include "core/ChannelCatalogue.h"
#include "core/MicCalibration.h"
#include "shell/Motion.h"
#include "shell/ScreenKeys.h"

#include <type_traits>

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The catalogue is process-wide and outlives any main component; this records which one set
    // its notification, so that only that one clears it.
    const MainComponent* catalogueHookOwner = nullptr;

    // Length of the AUTO step table, for the badge "AUTO 3/19".
    constexpr int autoStepCount = 19;
}

//==================================================================================================
MainComponent::MainComponent()
{
    setLookAndFeel (&lookAndFeel);

    // A calibration file that no longer loads is forgotten silently; the badge then shows none.
    MicCalibration::instance().reloadFromSettings();

    // Opens the platform's default device for 2 in and 2 out and takes the microphone input from
    // the reference levels. Without a device the engine just gets no callbacks; the device screen
    // and the status bar show that.
    engine.reinitialiseDevice();

    buildUI();
    startTimer (badgeIntervalMs);
    setSize (standardWidth, standardHeight);
}

MainComponent::~MainComponent()
{
    stopTimer();
    engine.shutdownAudio();

    // Nothing may call into this component once it is gone: the open question goes now (its answer
    // then finds no component), and the catalogue forgets the notification set here.
    channelAlert.reset();

    if (catalogueHookOwner == this)
    {
        ChannelCatalogue::instance().onChanged = nullptr;
        catalogueHookOwner = nullptr;
    }

    setLookAndFeel (nullptr);
}

//==================================================================================================
template <typename ScreenType>
void MainComponent::createScreen (std::unique_ptr<ScreenType>& member, const char* key)
{
    if constexpr (std::is_same_v<ScreenType, ScreenPlaceholder>)
        member = std::make_unique<ScreenType> (juce::String (key));
    else if constexpr (std::is_constructible_v<ScreenType, AudioEngine&>)
        member = std::make_unique<ScreenType> (engine);
    else
        member = std::make_unique<ScreenType>();

    PanelActivity* activity = nullptr;

    if constexpr (std::is_base_of_v<PanelActivity, ScreenType>)
        activity = member.get();

    screens.push_back ({ juce::String (key), member.get(), activity });
}

void MainComponent::buildUI()
{
    stageRail = std::make_unique<StageRail>();
    stageRail->onStageSelected = [this] (int stage) { selectStage (stage); };
    addAndMakeVisible (*stageRail);

    topBar = std::make_unique<TopBar>();
    topBar->onGroupSelected = [this] (int group) { selectGroup (locateScreen (currentKey).stage, group); };
    topBar->onScreenSelected = [this] (int item)
    {
        const auto loc = locateScreen (currentKey);

        if (! loc.isValid() || item < 0)
            return;

        const auto& items = navigationTable()[static_cast<size_t> (loc.stage)].groups[static_cast<size_t> (loc.group)].items;

        if (item < static_cast<int> (items.size()))
            showPanel (items[static_cast<size_t> (item)].screenKey);
    };
    topBar->onInfoClicked = [this]
    {
        infoVisible = ! infoVisible;
        topBar->infoActive = infoVisible;
        topBar->repaint();
    };
    addAndMakeVisible (*topBar);

    flowBar = std::make_unique<FlowBar>();
    flowBar->onStageSelected = [this] (int stage) { selectStage (stage); };
    addAndMakeVisible (*flowBar);

    statusBar = std::make_unique<StatusBar> (engine);
    addAndMakeVisible (*statusBar);

    createScreen (liveEQ, "liveeq");
    createScreen (rta, "rta");
    createScreen (scope, "scope");
    createScreen (sweep, "sweep");
    createScreen (levelMatch, "levelmatch");
    createScreen (device, "device");
    createScreen (refLevel, "reflevel");
    createScreen (session, "session");
    createScreen (waterfall, "waterfall");
    createScreen (thd, "thd");
    createScreen (impedance, "impedance");
    createScreen (distortion, "distortion");
    createScreen (target, "target");
    createScreen (xover, "xover");
    createScreen (spl, "spl");
    createScreen (delayCalc, "delay_calc");
    createScreen (eqRecommend, "eq_recommend");
    createScreen (channelTarget, "channel_target");
    createScreen (pinkNoise, "pinknoise");
    createScreen (lrLevel, "lr_level");
    createScreen (imaging, "imaging");
    createScreen (dashPosition, "dashpos");
    createScreen (channelCenter, "channelcenter");
    createScreen (spectrogram, "spectrogram");
    createScreen (channels, "channels");
    createScreen (soundMeter, "soundmeter");
    createScreen (acoustics, "acoustics");
    createScreen (compare, "compare");
    createScreen (xoverAlign, "xoveralign");
    createScreen (manual, "manual");

    jassert (static_cast<int> (screens.size()) == ScreenKeys::count);

    // The microphone offset goes to the SPL, analyser and sound-meter screens, none of which is
    // built yet; until then ReferenceLevelPanel::onMicCalibrationChanged stays unset, and neither a
    // change nor the stored calibration at start-up is passed on.

    // The channel selection. The screens that measure per channel take the set once they exist;
    // this component keeps it for the crossover guard. At start-up the set is empty.
    channels->onSelectionChanged = [this] (const std::set<juce::String>& enabled) { channelSelectionChanged (enabled); };
    channelSelectionChanged (channels->getEnabledChannels());

    // The catalogue outlives this component: the closure checks that the component still exists,
    // and the destructor clears it as well.
    ChannelCatalogue::instance().onChanged = [safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (auto* self = safe.getComponent())
            self->channelCatalogueChanged();
    };
    catalogueHookOwner = this;

    for (auto& screen : screens)
        addChildComponent (screen.component);

    showPanel (ScreenKeys::first);
}

//==================================================================================================
juce::Component* MainComponent::findPanel (const juce::String& key) const
{
    for (const auto& screen : screens)
        if (screen.key == key)
            return screen.component;

    return nullptr;
}

const MainComponent::Screen* MainComponent::screenFor (const juce::Component* component) const
{
    for (const auto& screen : screens)
        if (screen.component == component)
            return &screen;

    return nullptr;
}

std::set<juce::String> MainComponent::enabledChannels() const
{
    return enabledChannelSet;
}

void MainComponent::showPanel (const juce::String& key)
{
    if (key == "xover" && enabledChannels().empty())
    {
        askForChannels();
        return;
    }

    if (currentPanel != nullptr)
    {
        if (key != currentKey)
            if (const auto* left = screenFor (currentPanel); left != nullptr && left->activity != nullptr)
                left->activity->deactivate();

        currentPanel->setVisible (false);
    }

    currentKey = key;

    auto* panel = findPanel (key);

    if (panel == nullptr)
        panel = findPanel (ScreenKeys::fallback);

    currentPanel = panel;
    currentPanel->setVisible (true);
    currentPanel->setBounds (contentBounds());

    refreshNavigation();
    repaint();
}

void MainComponent::askForChannels()
{
    // Only a component the user sees asks: the capture mode's component is never on screen (and may
    // run with no display at all), and a question popping up from it would land on the desktop of
    // whoever has the program open. The switch is refused all the same.
    if (! isShowing())
        return;

    // One question at a time: asking again while it is open just brings it forward.
    if (channelAlert != nullptr)
    {
        channelAlert->toFront (true);
        return;
    }

    channelAlert.reset (lookAndFeel.createAlertWindow (u8 ("채널 선택 필요"),
                                                       u8 ("선택된 채널이 없습니다.\nChannels 화면으로 이동하시겠습니까?"),
                                                       u8 ("확인"), u8 ("취소"), {},
                                                       juce::MessageBoxIconType::WarningIcon, 2, this));
    channelAlert->setLookAndFeel (&lookAndFeel);

    // The answer arrives later; by then the component may be gone (the window closed), which the
    // safe pointer notices.
    channelAlert->enterModalState (true, juce::ModalCallbackFunction::create (
        [safe = juce::Component::SafePointer<MainComponent> (this)] (int result)
        {
            if (auto* self = safe.getComponent())
                self->channelQuestionAnswered (result);
        }), false);
}

void MainComponent::channelQuestionAnswered (int result)
{
    // The modal manager has let go of the window before calling back, so it can go at once.
    channelAlert.reset();

    if (result == 1)
        showPanel ("channels");
    else
        refreshNavigation(); // the bars may show where the user tried to go
}

void MainComponent::channelCatalogueChanged()
{
    // The channel screen goes first: it drops ids that no longer exist and announces the pruned
    // set, so every screen refreshed after it already works on the new selection. The other
    // screens that list channels (crossover, sweep, level match, live EQ, delay, per-channel
    // target) join here once they exist.
    channels->refreshChannels();
}

void MainComponent::channelSelectionChanged (const std::set<juce::String>& enabled)
{
    // The crossover, level-match, sweep, live-EQ and per-channel target screens receive the set
    // here once they exist.
    enabledChannelSet = enabled;
}

//==================================================================================================
// Navigation

void MainComponent::refreshNavigation()
{
    const auto loc = locateScreen (currentKey);

    if (loc.isValid())
        rememberScreen (navMemory, currentKey);

    stageRail->setStage (loc.stage);
    topBar->setLocation (loc.stage, loc.group, loc.item);

    // Work-stage completion comes from AUTO mode; outside it every stage reads 0.
    std::vector<float> fractions (static_cast<size_t> (numWorkStages), 0.0f);

    flowBar->setProgress (fractions, loc.stage);
    stageRail->setCompleted (stageCompletedFlags (fractions));
}

void MainComponent::selectStage (int stage)
{
    const auto& table = navigationTable();

    if (stage < 0 || stage >= static_cast<int> (table.size()) || stage == locateScreen (currentKey).stage)
        return;

    selectGroup (stage, rememberedGroup (navMemory, stage));
}

void MainComponent::selectGroup (int stage, int group)
{
    const auto key = rememberedScreen (navMemory, stage, group);

    if (key.isNotEmpty())
        showPanel (key);
}

//==================================================================================================
// Layout and painting

juce::Rectangle<int> MainComponent::contentBounds() const
{
    const int w = std::max (0, getWidth() - 120);
    int h = std::max (0, getHeight() - 156);

    if (autoActive)
        h -= std::min (h, 64);

    return { 98, 110, w, h };
}

void MainComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    stageRail->setBounds (0, 0, railWidth, h - statusBarHeight);
    topBar->setBounds (railWidth, 0, w - railWidth, topBarHeight);
    flowBar->setBounds (railWidth, topBarHeight, w - railWidth, flowBarHeight);
    statusBar->setBounds (0, h - statusBarHeight, w, statusBarHeight);

    if (currentPanel != nullptr)
        currentPanel->setBounds (contentBounds());
}

void MainComponent::paint (juce::Graphics& g)
{
    if (onFirstPaint != nullptr)
    {
        auto callback = std::move (onFirstPaint);
        onFirstPaint = nullptr;
        callback();
    }

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.fillAll (juce::Colour (0xff070a0e));

    const juce::Point<float> centre (0.72f * w, -80.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0f1c2a), centre,
                                             juce::Colour (0xff070a0e), centre.translated (0.0f, 0.75f * h), true));
    g.fillRect (juce::Rectangle<float> (static_cast<float> (railWidth), 0.0f, std::max (0.0f, w - static_cast<float> (railWidth)), h));
}

void MainComponent::timerCallback()
{
    auto& calibration = MicCalibration::instance();
    const auto name = calibration.getFileName().upToLastOccurrenceOf (".", false, false);
    topBar->setMicBadge (calibration.hasCurve(), name);

    topBar->setAutoBadge (autoActive ? "AUTO " + juce::String (autoStep + 1) + "/" + juce::String (autoStepCount)
                                     : juce::String());
}

//==================================================================================================
// Screen capture

bool MainComponent::isSafeShotName (const juce::String& key)
{
    if (key.isEmpty() || key == "." || key == "..")
        return false;

    // No separators (so no absolute path and no way up), no leading "~" (JUCE reads it as the home
    // folder), no control characters.
    if (key.containsAnyOf ("/\\") || key.startsWithChar ('~'))
        return false;

    for (auto p = key.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return true;
}

MainComponent::ShotReport MainComponent::writeShots (const juce::File& folder, const juce::StringArray& keys)
{
    ShotReport report;

    if (const auto made = folder.createDirectory(); made.failed() || ! folder.isDirectory())
    {
        report.errors.add (u8 ("캡처 폴더를 만들 수 없습니다: ") + folder.getFullPathName()
                           + (made.failed() ? " (" + made.getErrorMessage() + ")" : juce::String()));
        return report;
    }

    auto list = keys;

    if (list.isEmpty())
        for (const auto& stage : navigationTable())
            for (const auto& group : stage.groups)
                for (const auto& item : group.items)
                    list.add (item.screenKey);

    Motion::animationsEnabled = false;

    // The demonstration data belongs to screens still to come; what stays is where "demo" puts its
    // pictures.
    if (list.contains ("demo"))
    {
        list.removeString ("demo");
        list.add ("eq_recommend");
        list.add ("compare");
    }

    juce::PNGImageFormat png;

    for (const auto& key : list)
    {
        if (! isSafeShotName (key))
        {
            report.errors.add (u8 ("화면 키를 파일 이름으로 쓸 수 없어 건너뜁니다: \"") + key + "\"");
            continue;
        }

        showPanel (key == "assistant" ? juce::String ("sweep") : key);
        resized();

        const auto image = createComponentSnapshot ({ 0, 0, standardWidth, standardHeight }, true, 1.0f);
        const auto file = folder.getChildFile (key + ".png");

        juce::FileOutputStream out (file);
        bool ok = out.openedOk() && out.setPosition (0) && out.truncate().wasOk()
               && png.writeImageToStream (image, out);

        if (ok)
        {
            out.flush();
            ok = out.getStatus().wasOk();
        }

        if (ok)
            report.written.add (file.getFileName());
        else
            report.errors.add (u8 ("화면 그림을 저장할 수 없습니다: ") + file.getFullPathName());
    }

    return report;
}
