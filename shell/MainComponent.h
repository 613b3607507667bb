#pragma once

#include "core/AudioEngine.h"
#include "session/model/SessionModel.h"
#include "shell/FlowBar.h"
#include "shell/GlowBackdrop.h"
#include "shell/NavigationTable.h"
#include "shell/PanelShot.h"
#include "shell/ScreenTable.h"
#include "shell/StageRail.h"
#include "shell/StatusBar.h"
#include "shell/TopBar.h"
#include "shell/ZELLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class AssistantDrawer;
class AutoMode;
class MenuInfoPanel;
class PanelActivity;
class ScreenWiring;

namespace AutoFlow { struct DeviceInfo; }
namespace Session { struct Data; }

// The program's one top-level component. It owns the look and feel, the audio engine, the chrome
// bars and every screen, opens the default audio device, switches the visible screen by key and
// keeps the chrome in step. The main window holds it; the capture mode uses it without a window.
// Which screens exist comes from the screen table (ScreenTable.h); how they talk to each other is
// ScreenWiring's, and the capture mode is ScreenShots'. AUTO mode is a class of
// its own (guide/AutoMode.h) that reaches this component through its frame interface.
class MainComponent : public juce::Component,
                      private juce::Timer
{
public:
    // Geometry of the chrome around the content area.
    static constexpr int railWidth = 76;
    static constexpr int topBarHeight = 64;
    static constexpr int flowBarHeight = 34;
    static constexpr int statusBarHeight = 34;
    static constexpr int contentInsetX = 22; // left and right of the content area
    static constexpr int contentInsetY = 12; // above and below it
    static constexpr int badgeIntervalMs = 500;
    static constexpr int minInfoHeight = 70; // the help card is never lower

    // The size the component starts at, and the size of every screen capture.
    static constexpr int standardWidth = 1440;
    static constexpr int standardHeight = 900;

    // Opens the default audio device (a missing one is not an error here), creates the program's
    // screens and shows "device".
    MainComponent();

    // The same with the screens of another table, such as the program's with rows added. The table
    // must still hold the fallback screen and every screen the wiring talks to, once each.
    explicit MainComponent (const ScreenTable& screenRows);
    ~MainComponent() override;

    //==============================================================================================
    // Screens and navigation

    // Shows the screen of a key. "xover" with no channel enabled switches nothing and, when this
    // component is on screen, asks (asynchronously) whether to go to the channel screen instead; a
    // key that names no screen shows the live-EQ screen but stays the current key.
    void showPanel (const juce::String& key);

    // The screen created for exactly this key, or null.
    juce::Component* findPanel (const juce::String& key) const;

    // The area right of the rail, between the bars, where the visible screen sits.
    juce::Rectangle<int> contentBounds() const;

    // Brings the rail, top bar and flow bar up to date with the current key and records it in the
    // navigation memory.
    void refreshNavigation();

    // Go to a stage (its remembered group) or to a group (its remembered screen). Requests outside
    // the navigation table are ignored, and so is the stage already shown.
    void selectStage (int stage);
    void selectGroup (int stage, int group);

    // The channel ids that the measuring screens work on, as the channel screen last reported them.
    const std::set<juce::String>& enabledChannels() const noexcept { return model.getEnabledChannels(); }

    const juce::String& getCurrentKey() const noexcept { return currentKey; }
    juce::Component* getCurrentPanel() const noexcept { return currentPanel; }
    const NavMemory& getNavMemory() const noexcept { return navMemory; }

    AudioEngine& getEngine() noexcept { return engine; }
    SessionModel& getSessionModel() noexcept { return model; }
    StageRail& getStageRail() noexcept { return *stageRail; }
    TopBar& getTopBar() noexcept { return *topBar; }
    FlowBar& getFlowBar() noexcept { return *flowBar; }
    StatusBar& getStatusBar() noexcept { return *statusBar; }

    // The real screens, for the wiring and for whoever needs one by its class, as the screen table's
    // factories noted them (the table holds each once). Results are read from the session model,
    // not from these.
    ChannelsPanel& channels() const { return *wired.channels; }
    DevicePanel& device() const { return *wired.device; }
    ReferenceLevelPanel& refLevel() const { return *wired.refLevel; }
    RTAPanel& analyser() const { return *wired.analyser; }
    SoundMeterPanel& soundMeter() const { return *wired.soundMeter; }
    SweepPanel& sweep() const { return *wired.sweep; }
    DelayCalcPanel& delayCalc() const { return *wired.delayCalc; }
    XoverAlignPanel& xoverAlign() const { return *wired.xoverAlign; }
    WaterfallPanel& waterfall() const { return *wired.waterfall; }
    ComparePanel& compare() const { return *wired.compare; }
    LevelMatchPanel& levelMatch() const { return *wired.levelMatch; }
    TargetPanel& target() const { return *wired.target; }
    SPLPanel& spl() const { return *wired.spl; }
    XoverPanel& xover() const { return *wired.xover; }
    LiveEQPanel& liveEq() const { return *wired.liveEq; }
    ChannelTargetPanel& channelTarget() const { return *wired.channelTarget; }
    EQRecommendPanel& eqRecommend() const { return *wired.eqRecommend; }
    DistortionPanel& distortion() const { return *wired.distortion; }
    AcousticsPanel& acoustics() const { return *wired.acoustics; }
    SessionPanel& session() const { return *wired.session; }

    const WiredScreens& wiredScreens() const noexcept { return wired; }

    // The tuning assistant's drawer, hidden until the top bar opens it.
    AssistantDrawer& getAssistant() const noexcept { return *assistantDrawer; }

    // The help card over the content area: it shows the current screen's help while the top bar's
    // info button is on.
    MenuInfoPanel& getMenuInfo() const noexcept { return *menuInfo; }
    bool isInfoVisible() const noexcept { return infoVisible; }

    //==============================================================================================
    // AUTO mode (guide/AutoMode.h), this component its frame.
    AutoMode& getAutoMode() const noexcept { return *autoMode; }
    bool isAutoActive() const noexcept;

    // The running audio device as the guided mode's checks and the assistant read it: a device that
    // stopped by itself is not open, whatever the device manager still holds.
    AutoFlow::DeviceInfo runningDevice();

    // The open "no channel selected" question, or null.
    juce::AlertWindow* getChannelAlert() const noexcept { return channelAlert.get(); }

    //==============================================================================================
    // The session as one record (SessionSnapshot.cpp)

    // Everything the session file, the reports, the guided mode's checks and the assistant read,
    // but the job fields and the version, taken from the session model (Session::snapshot): every
    // screen writes its results there as they happen.
    Session::Data sessionSnapshot() const;

    // A session read from a file, written into the session model (Session::restore, which every
    // screen follows), then the guided mode's progress file and the navigation brought up to date.
    void restoreSession (const Session::Data& data);

    // The pictures the reports carry, titled, in report order: the sweep and crossover-alignment
    // screens when there are sweep results, the distortion and room-acoustics screens when they
    // hold a valid result. Each is the screen captured at 1230 x 700.
    std::vector<std::pair<juce::String, juce::Image>> reportImages();

    //==============================================================================================
    // Pictures (the capture mode is ScreenShots.h)

    // One screen rendered off the window at width x height, for the manual and the reports, with
    // the buttons of the given texts marked (PanelShot::of). A key that names no screen, "manual"
    // itself and sizes of 0 or less give a null image and no marks.
    PanelShot capturePanel (const juce::String& key, int width, int height, const juce::StringArray& buttonTexts);

    //==============================================================================================
    // Called once, at the first paint (start-up timing).
    std::function<void()> onFirstPaint;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Screen
    {
        juce::String key;
        std::unique_ptr<juce::Component> component;
        PanelActivity* activity = nullptr; // null for screens that run nothing
    };

    // Owns the screens. They go in reverse creation order, before the navigation memory and the
    // bars, as one member per screen would.
    struct ScreenList
    {
        std::vector<Screen> items; // in creation order
        ScreenList() = default;
        ScreenList (const ScreenList&) = delete;
        ScreenList& operator= (const ScreenList&) = delete;
        ~ScreenList();
    };

    void buildUI (const ScreenTable& screenRows);
    void createScreens (const ScreenTable& screenRows);

    const Screen* screenFor (const juce::Component* component) const;

    // Places the help card over the top of the content area, as tall as its text within limits.
    void layoutMenuInfo();

    void askForChannels();
    void channelQuestionAnswered (int result);

    // The top bar's two badges: calibration file and AUTO step.
    void timerCallback() override;

    //==============================================================================================
    ZELLookAndFeel lookAndFeel;
    AudioEngine engine;

    // Every result of the session; the screens get it when they are made and outlive none of it.
    SessionModel model;

    std::unique_ptr<StageRail> stageRail;
    std::unique_ptr<TopBar> topBar;
    std::unique_ptr<FlowBar> flowBar;
    std::unique_ptr<StatusBar> statusBar;

    NavMemory navMemory;

    ScreenList screens;

    juce::Component* currentPanel = nullptr;
    juce::String currentKey;

    std::unique_ptr<MenuInfoPanel> menuInfo;
    std::unique_ptr<AssistantDrawer> assistantDrawer;

    juce::TooltipWindow tooltipWindow { nullptr, 600 };

    bool infoVisible = false;

    GlowBackdrop backdrop;

    // Owned here rather than by the framework, so that it goes with this component and its answer
    // can never reach a component that no longer exists.
    std::unique_ptr<juce::AlertWindow> channelAlert;

    // The screens the wiring talks to, noted as the table made them, and how they talk: made once
    // the screens exist, gone before them.
    WiredScreens wired;
    std::unique_ptr<ScreenWiring> wiring;

    // AUTO mode, and this component as its frame (MainComponent.cpp).
    class AutoFrame;
    std::unique_ptr<AutoFrame> autoFrame;
    std::unique_ptr<AutoMode> autoMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
