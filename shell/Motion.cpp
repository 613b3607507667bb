#include "shell/Motion.h"

#include <cmath>

namespace Motion
{
    bool Value::advance (double dt)
    {
        // A value that is not a number could never settle and would keep its ticker (and the
        // repaints it drives) alive for good, so it gives up and takes the target.
        if (! animationsEnabled.load() || timeConstant <= 0.0f || ! std::isfinite (target)
            || ! std::isfinite (current))
        {
            current = target;
            return false;
        }

        // A clock that went backwards (or a broken dt) must not push the value away from its target.
        const double step = dt > 0.0 ? dt : 0.0;
        const float k = std::exp (static_cast<float> (-step / static_cast<double> (timeConstant)));
        current = current + (1.0f - k) * (target - current);

        if (std::abs (current - target) < (std::abs (target) + 1.0f) * 0.0001f)
        {
            current = target;
            return false;
        }

        return true;
    }

    Ticker::Ticker (juce::Component& component, Step stepIn)
        : step (std::move (stepIn)),
          attachment (&component, [this, &component]
                      {
                          // Every ticker of every screen is called at the display's rate, and
                          // isShowing asks the X server whether the window is minimised: an idle
                          // ticker asks nothing.
                          if (running && component.isShowing())
                              tick();
                      })
    {
        jassert (step != nullptr);
    }

    Ticker::~Ticker()
    {
        // The display refresh may still call in while the owner is half destroyed; detach first.
        attachment = juce::VBlankAttachment();
    }

    void Ticker::start()
    {
        running = true;
        lastTime = 0.0;
    }

    void Ticker::tick()
    {
        tickAt (juce::Time::getMillisecondCounterHiRes() / 1000.0);
    }

    void Ticker::tickAt (double nowSeconds)
    {
        if (! running)
            return;

        // The first frame after a start has no predecessor; assume one display period. Long stalls
        // (a window dragged, a modal dialog) are capped so the value does not leap.
        const double dt = lastTime == 0.0 ? 1.0 / 60.0 : juce::jlimit (0.0, 0.1, nowSeconds - lastTime);
        lastTime = nowSeconds;

        if (step == nullptr || ! step (dt))
        {
            running = false;
            lastTime = 0.0;
        }
    }
}
