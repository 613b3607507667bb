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

namespace AutoFlow { struct DeviceInfo; }
namespace Session { struct Data; }

// The program's one top-level component. It owns the look and feel, the audio engine, the chrome
// bars and every screen, opens the default audio device, switches the visible screen by key and
// keeps the chrome in step. The main window holds it; the capture mode uses it without a window.
// Which screens exist comes from the screen table (ScreenTable.h); how they talk to each other is
// wired in ScreenWiring.cpp, and the capture mode lives in ScreenCapture.cpp. AUTO mode is a class of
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

    // The real screens, for the wiring and for whoever needs one by its class. Results are read from
    // the session model, not from these.
    ChannelsPanel& channels() const;
    DevicePanel& device() const;
    ReferenceLevelPanel& refLevel() const;
    RTAPanel& analyser() const;
    SoundMeterPanel& soundMeter() const;
    SweepPanel& sweep() const;
    DelayCalcPanel& delayCalc() const;
    XoverAlignPanel& xoverAlign() const;
    WaterfallPanel& waterfall() const;
    ComparePanel& compare() const;
    LevelMatchPanel& levelMatch() const;
    TargetPanel& target() const;
    SPLPanel& spl() const;
    XoverPanel& xover() const;
    LiveEQPanel& liveEq() const;
    ChannelTargetPanel& channelTarget() const;
    EQRecommendPanel& eqRecommend() const;
    DistortionPanel& distortion() const;
    AcousticsPanel& acoustics() const;
    SessionPanel& session() const;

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
    // but the job fields and the version: the live EQ's shown gains are stored first, then the
    // record is taken from the session model (Session::snapshot).
    Session::Data sessionSnapshot();

    // A session read from a file, written into the session model (Session::restore, which every
    // screen follows), then the guided mode's progress file and the navigation brought up to date.
    void restoreSession (const Session::Data& data);

    // The pictures the reports carry, titled, in report order: the sweep and crossover-alignment
    // screens when there are sweep results, the distortion and room-acoustics screens when they
    // hold a valid result. Each is the screen captured at 1230 x 700.
    std::vector<std::pair<juce::String, juce::Image>> reportImages();

    //==============================================================================================
    // Screen capture

    struct ShotReport
    {
        juce::StringArray written; // file names, in the order written
        juce::StringArray errors;  // one message per failure, for the user

        bool succeeded() const noexcept { return errors.isEmpty(); }
    };

    // Renders one 1440 x 900 PNG per key into the folder (made when missing), named after the key.
    // No keys means every key of the navigation table in table order. Animation is switched off
    // for the rest of the process. "demo" stands for "eq_recommend" and "compare" at the end of the
    // list and writes the demonstration's report as demo-report.pdf (an error when it cannot), "assistant" pictures the sweep screen. A key that is not a plain file name is refused;
    // a key naming no screen pictures the live-EQ screen under its own name. Failures do not stop
    // the other keys; they are listed in the report.
    ShotReport writeShots (const juce::File& folder, const juce::StringArray& keys);

    // Whether a key can become "<key>.png" inside the capture folder and nowhere else.
    static bool isSafeShotName (const juce::String& key);

    // One screen rendered off the window at width x height, for the manual and the reports: the
    // screen is laid out at that size while hidden, pictured with its children, and its bounds and
    // visibility put back. For each text, the first button (depth first, in child order) showing
    // exactly that text is marked with its bounds in the picture. A key that names no screen,
    // "manual" itself and sizes of 0 or less give a null image and no marks.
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

    // The cross-screen hooks (ScreenWiring.cpp): installed once the screens exist, taken back where
    // they outlive this component.
    void wireScreens();
    void unwireScreens();
    void channelCatalogueChanged();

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

    // The screens the wiring talks to, noted as the table made them.
    WiredScreens wired;

    // AUTO mode, and this component as its frame (MainComponent.cpp).
    class AutoFrame;
    std::unique_ptr<AutoFrame> autoFrame;
    std::unique_ptr<AutoMode> autoMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
