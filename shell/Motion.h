#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

// Small animation helpers shared by the animated widgets (quality gauge, flow bar, drawer, charts).
namespace Motion
{
    // The one process-wide switch. Screen capture mode turns it off before it captures, and tests
    // turn it off so every animated component shows its end state at once and renders
    // deterministically. Nothing turns it back on in the program.
    inline std::atomic<bool> animationsEnabled { true };

    // A scalar that approaches its target exponentially. Aggregate on purpose so owners can write
    // Motion::Value fraction { 0.0f, 0.0f, 0.18f };
    struct Value
    {
        float current = 0.0f;
        float target = 0.0f;
        float timeConstant = 0.0f;  // seconds; 0 or less jumps straight to the target

        // Moves current towards target by dt seconds. Returns true while the value is still moving,
        // false once it has settled on (exactly) the target.
        bool advance (double dt);
    };

    // Per-frame driver owned by an animated component. Frames arrive from the display refresh of
    // the window the component is on; a component that is not on a real screen gets none, which is
    // why owners also jump their values when they are not showing.
    class Ticker
    {
    public:
        // Called with the seconds since the last frame; returns whether to keep running.
        using Step = std::function<bool (double)>;

        Ticker (juce::Component& component, Step step);
        ~Ticker();

        // Wakes the ticker after the owner gave its value a new target.
        void start();

        // One frame, timed with the high-resolution clock.
        void tick();

        // One frame at an explicit time in seconds; tick() uses this with the clock's time. Public
        // so the frame timing can be driven deterministically.
        void tickAt (double nowSeconds);

        bool isRunning() const noexcept { return running; }

    private:
        Step step;
        bool running = true;
        double lastTime = 0.0;
        juce::VBlankAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE (Ticker)
    };
}
