#include "shell/MainComponent.h"

#include "core/MicCalibration.h"
#include "core/Utf8.h"
#include "guide/AssistantDrawer.h"
#include "guide/AutoMode.h"
#include "help/MenuHelp.h"
#include "help/MenuInfoPanel.h"
#include "shell/Palette.h"
#include "shell/PanelActivity.h"
#include "shell/ScreenWiring.h"
#include "tuning/ChannelTargetPanel.h"

#include <algorithm>

//==================================================================================================
// This component as AUTO mode's frame.
class MainComponent::AutoFrame : public AutoMode::Frame
{
public:
    explicit AutoFrame (MainComponent& m) : main (m) {}

    juce::Component& autoParent() override { return main; }
    SessionModel& autoModel() override { return main.model; }
    void showAutoScreen (const juce::String& key) override { main.showPanel (key); }
    juce::String currentAutoScreen() const override { return main.currentKey; }
    void autoBarSpaceChanged() override { main.resized(); }
    AutoFlow::DeviceInfo autoDevice() const override { return main.runningDevice(); }

    void autoProgressChanged() override
    {
        main.topBar->setAutoBadge (main.autoMode->badgeText());
        main.refreshNavigation();
    }

private:
    MainComponent& main;
};

//==================================================================================================
MainComponent::MainComponent() : MainComponent (screenTable())
{
}

MainComponent::MainComponent (const ScreenTable& screenRows)
{
    setLookAndFeel (&lookAndFeel);

    // A calibration file that no longer loads is forgotten silently; the badge then shows none.
    MicCalibration::instance().reloadFromSettings();

    // Opens the platform's default device for 2 in and 2 out and takes the microphone input from
    // the reference levels. Without a device the engine just gets no callbacks; the device screen
    // and the status bar show that.
    engine.reinitialiseDevice();

    buildUI (screenRows);
    startTimer (badgeIntervalMs);
    setSize (standardWidth, standardHeight);
}

MainComponent::~MainComponent()
{
    stopTimer();
    engine.shutdownAudio();

    // Nothing may call into this component once it is gone: the open question goes now (its answer
    // then finds no component), and hooks on objects that outlive it are taken back.
    channelAlert.reset();
    autoMode.reset();
    wiring.reset();

    setLookAndFeel (nullptr);
}

MainComponent::ScreenList::~ScreenList()
{
    while (! items.empty())
        items.pop_back();
}

//==================================================================================================
void MainComponent::createScreens (const ScreenTable& screenRows)
{
    for (const auto& row : screenRows)
    {
        const juce::String key (row.key);
        auto component = row.create (engine, model, key, wired);
        auto* activity = dynamic_cast<PanelActivity*> (component.get());
        screens.items.push_back ({ key, std::move (component), activity });
    }
}

void MainComponent::buildUI (const ScreenTable& screenRows)
{
    stageRail = std::make_unique<StageRail>();
    stageRail->onStageSelected = [this] (int stage) { selectStage (stage); };
    stageRail->onAutoClicked = [this] { autoMode->start (-1); };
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
        menuInfo->setVisible (infoVisible);
    };
    topBar->onAssistantClicked = [this]
    {
        if (assistantDrawer->isOpen())
            assistantDrawer->close();
        else
            assistantDrawer->open();
    };
    addAndMakeVisible (*topBar);

    flowBar = std::make_unique<FlowBar>();
    flowBar->onStageSelected = [this] (int stage) { selectStage (stage); };
    addAndMakeVisible (*flowBar);

    statusBar = std::make_unique<StatusBar> (engine);
    addAndMakeVisible (*statusBar);

    // Hidden until the top bar's assistant button opens it, which brings it above the screens.
    assistantDrawer = std::make_unique<AssistantDrawer>();
    addChildComponent (*assistantDrawer);

    autoFrame = std::make_unique<AutoFrame> (*this);
    autoMode = std::make_unique<AutoMode> (*autoFrame);

    createScreens (screenRows);
    wiring = std::make_unique<ScreenWiring> (*this, *assistantDrawer);

    for (auto& screen : screens.items)
        addChildComponent (*screen.component);

    // Above the screens; hidden until the info button is switched on.
    menuInfo = std::make_unique<MenuInfoPanel>();
    addChildComponent (*menuInfo);

    showPanel (ScreenKeys::first);
}

//==================================================================================================
juce::Component* MainComponent::findPanel (const juce::String& key) const
{
    for (const auto& screen : screens.items)
        if (screen.key == key)
            return screen.component.get();

    return nullptr;
}

const MainComponent::Screen* MainComponent::screenFor (const juce::Component* component) const
{
    for (const auto& screen : screens.items)
        if (screen.component.get() == component)
            return &screen;

    return nullptr;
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

    // The per-channel target screen lists what has been measured by now.
    if (panel != nullptr && panel == wired.channelTarget)
        wired.channelTarget->refreshMeasured();

    if (panel == nullptr)
        panel = findPanel (ScreenKeys::fallback);

    currentPanel = panel;
    currentPanel->setVisible (true);
    currentPanel->setBounds (contentBounds());

    refreshNavigation();

    // The help of the key asked for, also when it names no screen (then the key is the title).
    if (const auto* help = findMenuHelp (key))
        menuInfo->setInfo (help->title, help->text);
    else
        menuInfo->setInfo (key, {});

    layoutMenuInfo();
    menuInfo->toFront (false);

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
                                                       u8 ("선택된 채널이 없습니다.\n채널 구성 화면으로 이동하시겠습니까?"),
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

    if (isAutoActive())
    {
        std::vector<juce::String> stepScreens;
        for (const auto& step : AutoFlow::steps())
            stepScreens.push_back (juce::String::fromUTF8 (step.screen));

        fractions = stageCompletion (stepScreens, model.getAutoProgress().states);
    }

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
    const int x = railWidth + contentInsetX;
    const int y = topBarHeight + flowBarHeight + contentInsetY;

    auto height = std::max (0, getHeight() - y - contentInsetY - statusBarHeight);

    if (isAutoActive())
        height -= std::min (height, AutoMode::barSpace);

    return { x, y, std::max (0, getWidth() - x - contentInsetX), height };
}

void MainComponent::layoutMenuInfo()
{
    if (menuInfo == nullptr)
        return;

    const auto area = contentBounds();
    const auto height = std::clamp (menuInfo->panelHeightForWidth (area.getWidth()), minInfoHeight,
                                    std::max (minInfoHeight, area.getHeight() - 40));

    menuInfo->setBounds (area.getX(), area.getY(), area.getWidth(), height);
}

void MainComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    stageRail->setBounds (0, 0, railWidth, h - statusBarHeight);
    topBar->setBounds (railWidth, 0, w - railWidth, topBarHeight);
    flowBar->setBounds (railWidth, topBarHeight, w - railWidth, flowBarHeight);
    statusBar->setBounds (0, h - statusBarHeight, w, statusBarHeight);

    const auto content = contentBounds();

    if (currentPanel != nullptr)
        currentPanel->setBounds (content);

    // AUTO mode's bar sits below the shortened content area.
    if (autoMode != nullptr)
        autoMode->layoutBar (content);

    layoutMenuInfo();
    assistantDrawer->setBounds (w - 416, 110, 392, h - 156);
}

void MainComponent::paint (juce::Graphics& g)
{
    if (onFirstPaint != nullptr)
    {
        auto callback = std::move (onFirstPaint);
        onFirstPaint = nullptr;
        callback();
    }

    backdrop.draw (g, getWidth(), getHeight(), railWidth);
}

void MainComponent::timerCallback()
{
    auto& calibration = MicCalibration::instance();
    const auto name = calibration.getFileName().upToLastOccurrenceOf (".", false, false);
    topBar->setMicBadge (calibration.hasCurve(), name);

    // "AUTO 3/19" on step 3 while AUTO mode is on, else nothing.
    topBar->setAutoBadge (autoMode->badgeText());
}

bool MainComponent::isAutoActive() const noexcept
{
    return autoMode != nullptr && autoMode->isActive();
}

AutoFlow::DeviceInfo MainComponent::runningDevice()
{
    AutoFlow::DeviceInfo d;

    if (engine.isDeviceRunning())
    {
        if (auto* device = engine.getDeviceManager().getCurrentAudioDevice())
        {
            d.open = true;
            d.inputChannels = device->getActiveInputChannels().countNumberOfSetBits();
            d.name = device->getName();
            d.sampleRate = device->getCurrentSampleRate();
        }
    }

    return d;
}

PanelShot MainComponent::capturePanel (const juce::String& key, int width, int height, const juce::StringArray& buttonTexts)
{
    auto* screen = findPanel (key);

    // The manual asks for pictures of the other screens; a picture of itself would be one of
    // whatever page it shows while asking.
    if (screen == nullptr || key == "manual")
        return {};

    return PanelShot::of (*screen, width, height, buttonTexts);
}
