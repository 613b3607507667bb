#pragma once

#include "help/UpdateChecker.h"
#include "shell/MainComponent.h"
#include "shell/SoakRun.h"
#include "shell/SplashScreen.h"
#include "shell/StartupWarmUp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What the command line asks for. "--shot <folder> [keys...]" runs the capture mode; "--soak <name>
// [device]" starts the program straight into a measurement for a soak (SoakRun.h); anything else
// starts the program normally.
struct LaunchRequest
{
    bool capture = false;
    juce::File folder;       // capture folder; a relative one is taken from the working folder
    juce::StringArray keys;  // capture keys, unchanged (may be empty)

    bool soak = false;
    juce::String soakName, soakDevice;

    // Splits at blanks, tabs and line breaks; a stretch in double quotes stays one token, quotes
    // included. Tokens are trimmed; empty ones are dropped.
    static juce::StringArray tokenise (const juce::String& commandLine);

    static LaunchRequest parse (const juce::String& commandLine);
};

// The main window's first size for a display work area: the area less 40 px each way, kept within
// 1100..1440 x 700..900.
juce::Point<int> initialMainWindowSize (juce::Rectangle<int> workArea);

class ZELApplication : public juce::JUCEApplication
{
public:
    static constexpr int captureDelayMs = 1500;

    ZELApplication() = default;
    ~ZELApplication() override;

    const juce::String getApplicationName() override    { return "ZEL - Kelvora"; }
    const juce::String getApplicationVersion() override { return "2.0.0"; }

    // One interactive instance at a time; the capture mode may run beside it.
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    // After the splash: the mode choice (AUTO or manual), then the main window and the update
    // check. Closing the choice quits.
    void askModeThenOpen();

    // The main window; in AUTO mode it starts the flow at its first step once it is up.
    void openMainWindow (bool autoMode = false);

    // Replaces the update checker with a new one and starts its background check; an update found
    // opens the update dialog. Once the main window is open, never in the capture mode.
    void startUpdateCheck();

    // The running application object, or null (none yet, or already gone).
    static ZELApplication* current();

    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, bool autoMode);
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    void startCapture();
    void startSoak();
    void finishCapture();

    // With ZEL_TIME_FIRST_PAINT set, prints how long the start took up to the main component's
    // first paint, and its parts, then quits.
    void armFirstPaintTiming (MainComponent& component, double openingAtMs);

    LaunchRequest request;
    double initialisedAtMs = 0.0;

    // Readies the screens' first measurements while the splash shows; stopped at shutdown.
    std::unique_ptr<StartupWarmUp> warmUp;

    // Destroyed before the windows, so a late result opens nothing.
    std::unique_ptr<UpdateChecker> updateChecker;
    juce::Component::SafePointer<juce::DocumentWindow> updateWindow;

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<MainComponent> captureComponent;
    std::unique_ptr<SoakRun> soakRun;
    juce::Component::SafePointer<SplashScreen> splash;
};
