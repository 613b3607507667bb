#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The window shown for 2.7 s while the program starts: the logo, the product name, the version and
// a progress bar. Nobody owns it: it deletes itself when it ends, after calling onFinished. It also
// ends that way when the window system asks it to close, so that the program always goes on to
// its main window instead of living on without any window.
//
// A held splash does not run out: once its bar is full it waits for a close request. Tests of the
// close request hold it, so that no slow machine can have it run out first.
class SplashScreen : public juce::DocumentWindow,
                     private juce::Timer
{
public:
    static constexpr int width = 480;
    static constexpr int height = 320;
    static constexpr int tickMs = 30;
    static constexpr int fullAtTick = 80;
    static constexpr int endTick = 90;

    // Placed on the desktop, centred and brought to the front at once; the timer starts.
    SplashScreen();
    ~SplashScreen() override;

    // Called once, when the splash ends (by its timer or by a close request); not when it is
    // deleted by someone else, such as the application quitting. getEnding tells which, from the
    // moment the splash has ended (onFinished included).
    std::function<void()> onFinished;

    enum class Ending
    {
        notYet,
        ranOut,
        closeRequested
    };

    Ending getEnding() const noexcept { return ending; }

    // What a test of the start-up reads on stderr: "ZEL splash ended: ran out after 90 ticks" or
    // "ZEL splash ended: closed on request at tick 12".
    juce::String describeEnding() const;

    // From now on the splash does not end by itself; only a close request ends it.
    void holdUntilClosed() noexcept { held = true; }
    bool isHeld() const noexcept { return held; }

    float getProgress() const noexcept { return progress; }
    int getTicks() const noexcept { return ticks; }

    // One timer step: count, progress = min (ticks / 80, 1), repaint; at tick 90 the splash ends
    // (a held one stops counting there instead).
    void tick();

    // The logo, drawn once and kept in the framework's image cache.
    static juce::Image logo();

    // Draws the logo into a square image of the given size. Part of the shared shell library (the
    // splash window itself belongs to the application frame).
    static juce::Image drawLogo (int size);

    // The logo's gradient, which the progress bar repeats.
    static const juce::Colour logoTeal;
    static const juce::Colour logoViolet;

    void paint (juce::Graphics&) override;
    void closeButtonPressed() override;

private:
    void timerCallback() override { tick(); }

    // Stops the timer, records why, calls onFinished and deletes this window. Runs at most once.
    void finish (Ending why);

    juce::Image logoImage;
    float progress = 0.0f;
    int ticks = 0;
    bool held = false;
    Ending ending = Ending::notYet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashScreen)
};
