// How the splash ends, as the start-up tests read it: by running out, or by a close request, and
// never by running out while it is held. The splash is a real window: these tests need a display
// and run under Xvfb (ctest shell.WindowedUnitTests); without one they are skipped.

#include "shell/SplashScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace splash_screen_test
{

namespace
{
    class SplashEndingOnDisplay : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            {
                if (std::getenv ("ZEL_REQUIRE_DISPLAY") != nullptr)
                    FAIL() << "no display, though one was provided";

                GTEST_SKIP() << "no display";
            }

            // A test binary has no application to install JUCE's X error handlers, and Xlib's
            // default one ends the process on the harmless errors of a display without a window
            // manager.
            using Handler = int (*) (void*, void*);

            if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
                if (auto* set = reinterpret_cast<Handler (*) (Handler)> (dlsym (lib, "XSetErrorHandler")))
                    set ([] (void*, void*) { return 0; });
        }

        // A splash driven tick by tick (its own timer never gets a message loop here). Records what
        // it said about its ending while it still existed.
        struct Driven
        {
            explicit Driven (bool hold)
            {
                splash = new SplashScreen();
                alive = splash;

                if (hold)
                    splash->holdUntilClosed();

                splash->onFinished = [this]
                {
                    ++finished;
                    ending = splash->getEnding();
                    description = splash->describeEnding();
                };
            }

            ~Driven() { delete alive.getComponent(); }

            void ticks (int n)
            {
                for (int i = 0; i < n && alive != nullptr; ++i)
                    splash->tick();
            }

            SplashScreen* splash = nullptr;
            juce::Component::SafePointer<SplashScreen> alive;
            int finished = 0;
            SplashScreen::Ending ending = SplashScreen::Ending::notYet;
            juce::String description;
        };
    };
}

TEST_F (SplashEndingOnDisplay, RunningOutAndCloseRequestsAreToldApart)
{
    struct Case
    {
        const char* what;
        bool hold;
        int ticksBeforeClose;   // -1: no close request
        SplashScreen::Ending ending;
        const char* description;
    };

    const Case cases[] {
        { "left alone", false, -1, SplashScreen::Ending::ranOut, "ZEL splash ended: ran out after 90 ticks" },
        { "closed early", false, 12, SplashScreen::Ending::closeRequested, "ZEL splash ended: closed on request at tick 12" },
        { "held, closed early", true, 12, SplashScreen::Ending::closeRequested, "ZEL splash ended: closed on request at tick 12" },
        { "held, closed long after it would have run out", true, 500, SplashScreen::Ending::closeRequested,
          "ZEL splash ended: closed on request at tick 90" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Driven d (c.hold);
        EXPECT_EQ (d.splash->isHeld(), c.hold);

        if (c.ticksBeforeClose < 0)
        {
            d.ticks (SplashScreen::endTick);
        }
        else
        {
            d.ticks (c.ticksBeforeClose);
            ASSERT_NE (d.alive.getComponent(), nullptr) << "ended before the close request";
            EXPECT_EQ (d.splash->getEnding(), SplashScreen::Ending::notYet);

            if (c.hold && c.ticksBeforeClose > SplashScreen::endTick)
            {
                // Held past its end: the bar stays full and the count stops.
                EXPECT_EQ (d.splash->getTicks(), SplashScreen::endTick);
                EXPECT_FLOAT_EQ (d.splash->getProgress(), 1.0f);
            }

            // What the window system's close request calls.
            d.splash->userTriedToCloseWindow();
        }

        EXPECT_EQ (d.alive.getComponent(), nullptr) << "the splash did not end";
        EXPECT_EQ (d.finished, 1);
        EXPECT_EQ (d.ending, c.ending);
        EXPECT_EQ (d.description, c.description);
    }
}

} // namespace splash_screen_test
