#include "shell/Application.h"
#include "shell/ScreenShots.h"

#include "guide/AutoMode.h"
#include "guide/ModeSelectDialog.h"

#include "help/UpdateDialog.h"
#include "shell/KoreanFonts.h"
#include "shell/Palette.h"
#include "shell/Translations.h"

#include <cstdlib>
#include <iostream>
#include <utility>

namespace
{
    // Taken when the program is loaded, before JUCE starts: the reference for start-up timing.
    const double processStartMs = juce::Time::getMillisecondCounterHiRes();
}

//==================================================================================================
juce::StringArray LaunchRequest::tokenise (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \t\r\n", "\"");
    tokens.trim();
    tokens.removeEmptyStrings (true);
    return tokens;
}

LaunchRequest LaunchRequest::parse (const juce::String& commandLine)
{
    const auto tokens = tokenise (commandLine);
    LaunchRequest r;

    if (tokens.size() >= 2 && tokens[0] == "--shot")
    {
        r.capture = true;
        r.folder = juce::File::getCurrentWorkingDirectory().getChildFile (tokens[1].unquoted());

        for (int i = 2; i < tokens.size(); ++i)
            r.keys.add (tokens[i]);
    }
    else if (tokens.size() >= 2 && tokens[0] == "--soak")
    {
        r.soak = true;
        r.soakName = tokens[1].unquoted();
        r.soakDevice = tokens[2].unquoted();  // empty when not given
    }

    return r;
}

juce::Point<int> initialMainWindowSize (juce::Rectangle<int> workArea)
{
    return { juce::jlimit (1100, 1440, workArea.getWidth() - 40),
             juce::jlimit (700, 900, workArea.getHeight() - 40) };
}

//==================================================================================================
ZELApplication::~ZELApplication()
{
    updateChecker.reset();
    captureComponent.reset();
    mainWindow.reset();
}

ZELApplication* ZELApplication::current()
{
    return dynamic_cast<ZELApplication*> (juce::JUCEApplication::getInstance());
}

bool ZELApplication::moreThanOneInstanceAllowed()
{
    // Asked before initialise, so the command line is read here. Captures are made for the manual
    // while the program is open; they must not be sent to the running instance and dropped.
    // A soak runs beside whatever else is open, on its own JACK server.
    const auto launch = LaunchRequest::parse (getCommandLineParameters());
    return launch.capture || launch.soak;
}

void ZELApplication::initialise (const juce::String& commandLine)
{
    initialisedAtMs = juce::Time::getMillisecondCounterHiRes();

    // First, so that it has the splash's 2.7 s: the main component is then built on heap pages it
    // wrote and with transforms it planned, and each screen's first measurement finds its own.
    warmUp = std::make_unique<StartupWarmUp>();

    // JUCE on Linux has no glyph fallback: every font must come from the Hangul faces.
    KoreanFonts::installAsDefaults();
    KoreanFonts::preloadInBackground();
    Translations::installKorean();

    request = LaunchRequest::parse (commandLine);

    if (request.capture)
    {
        startCapture();
        return;
    }

    if (request.soak)
    {
        startSoak();
        return;
    }

    auto* s = new SplashScreen();

    // For the tests of the start-up, which cannot tell from outside why the splash went: one asks
    // for the reason on stderr, one holds the splash so that only a close request can end it.
    const bool reportEnding = std::getenv ("ZEL_SPLASH_REPORT") != nullptr;

    if (std::getenv ("ZEL_SPLASH_HOLD") != nullptr)
        s->holdUntilClosed();

    s->onFinished = [s, reportEnding]
    {
        // Still alive here: the splash deletes itself only once this returns.
        if (reportEnding)
            std::cerr << s->describeEnding().toStdString() << std::endl;

        if (auto* app = current())
            app->askModeThenOpen();
    };

    splash = s;
}

void ZELApplication::askModeThenOpen()
{
    // Closing the question through the window system quits without a main window.
    ModeSelectDialog::show ([] (bool autoMode)
    {
        if (auto* app = current())
        {
            app->openMainWindow (autoMode);
            app->startUpdateCheck();
        }
    });
}

void ZELApplication::startUpdateCheck()
{
    // The new checker is held before the old one goes.
    auto previous = std::exchange (updateChecker, std::make_unique<UpdateChecker>());
    previous.reset();

    updateChecker->checkInBackground ([] (UpdateChecker::Info info)
    {
        auto* app = current();

        if (! info.available || app == nullptr)
            return;

        app->updateWindow = UpdateDialog::show (info, [] (juce::String version)
        {
            if (auto* a = current(); a != nullptr && a->updateChecker != nullptr)
                a->updateChecker->skipVersion (version);
        });
    });
}

void ZELApplication::openMainWindow (bool autoMode)
{
    const double openingAtMs = juce::Time::getMillisecondCounterHiRes();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), autoMode);

    // Every screen is built by now, its labels and buttons holding their texts: their glyphs load
    // while the installer looks at the first screen.
    KoreanFonts::preloadInBackground (KoreanFonts::textsShownBy (*mainWindow));

    if (auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
        armFirstPaintTiming (*content, openingAtMs);
}

void ZELApplication::shutdown()
{
    // A splash still running (the program was asked to quit during it) goes without opening
    // anything.
    splash.deleteAndZero();
    updateChecker.reset();
    updateWindow.deleteAndZero();
    soakRun.reset();
    mainWindow.reset();
    captureComponent.reset();
    warmUp.reset();
}

void ZELApplication::systemRequestedQuit()
{
    quit();
}

//==================================================================================================
void ZELApplication::startCapture()
{
    captureComponent = std::make_unique<MainComponent>();
    captureComponent->setSize (MainComponent::standardWidth, MainComponent::standardHeight);

    // The screens settle (device opened, first timer ticks) before they are pictured.
    juce::Timer::callAfterDelay (captureDelayMs, [] { if (auto* app = current()) app->finishCapture(); });
}

void ZELApplication::startSoak()
{
    openMainWindow();

    if (auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
    {
        soakRun = std::make_unique<SoakRun> (*content);
        const auto error = soakRun->begin (request.soakName, request.soakDevice);

        if (error.isEmpty())
        {
            std::cout << "ZEL soak: " << request.soakName << " running" << std::endl;
            return;
        }

        std::cerr << "ZEL --soak: " << error << std::endl;
    }

    setApplicationReturnValue (1);
    quit();
}

void ZELApplication::finishCapture()
{
    if (captureComponent == nullptr)
        return;

    const auto report = ScreenShots (*captureComponent).write (request.folder, request.keys);
    captureComponent.reset();

    for (const auto& error : report.errors)
        std::cerr << "ZEL --shot: " << error.toStdString() << std::endl;

    std::cout << "ZEL --shot: " << report.written.size() << " PNG -> "
              << request.folder.getFullPathName().toStdString() << std::endl;

    setApplicationReturnValue (report.succeeded() ? 0 : 1);
    quit();
}

void ZELApplication::armFirstPaintTiming (MainComponent& component, double openingAtMs)
{
    if (std::getenv ("ZEL_TIME_FIRST_PAINT") == nullptr)
        return;

    const double openedAtMs = juce::Time::getMillisecondCounterHiRes();

    component.onFirstPaint = [this, openingAtMs, openedAtMs]
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        std::cout << "ZEL first paint of the main window: " << juce::roundToInt (now - processStartMs)
                  << " ms after process start (" << juce::roundToInt (openingAtMs - initialisedAtMs)
                  << " ms splash, " << juce::roundToInt (openedAtMs - openingAtMs) << " ms building the window, "
                  << juce::roundToInt (now - openedAtMs) << " ms to the first paint)" << std::endl;
        quit();
    };
}

//==================================================================================================
ZELApplication::MainWindow::MainWindow (const juce::String& name, bool autoMode)
    : DocumentWindow (name, Palette::windowBackground, DocumentWindow::allButtons, false)
{
    // Configured before it goes on the desktop: on Linux each change of title bar or resizing on a
    // window already there makes a new native window and maps it, so the user would see an empty
    // window appear and be replaced while the main component is built.
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    setResizeLimits (1100, 700, 3840, 2160);

    juce::Rectangle<int> workArea (0, 0, 1480, 940);

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        workArea = display->userArea;

    const auto size = initialMainWindowSize (workArea);
    centreWithSize (size.x, size.y);
    addToDesktop();
    setVisible (true);

    // AUTO mode starts from its first step once the window is up; the window may be gone by then.
    if (autoMode)
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (getContentComponent())]
        {
            if (auto* content = dynamic_cast<MainComponent*> (safe.getComponent()))
                content->getAutoMode().start (0);
        });
}

void ZELApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
