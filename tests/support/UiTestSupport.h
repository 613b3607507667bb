#pragma once

// Helpers for the tests of the screens: the message loop, combo box contents, and the UTF-8 literals
// the screens' texts are written in.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <stdexcept>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace testsupport
{
    inline juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Runs the message loop (timers, change messages, clicks, posted window closes) for a while.
    inline void pump (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (ms);
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // Runs the message loop until the condition holds; false on timeout.
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        return true;
    }

    inline juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }

    // The object behind a pointer that must not be null; a null one fails the test.
    template <typename T>
    T& deref (T* p)
    {
        if (p == nullptr)
            throw std::runtime_error ("unexpected null pointer");

        return *p;
    }

    // A press in the middle of a component as the user makes it (the mouse going down).
    inline void press (juce::Component& c)
    {
        const juce::Point<float> pos (static_cast<float> (c.getWidth()) / 2.0f, static_cast<float> (c.getHeight()) / 2.0f);
        const auto now = juce::Time::getCurrentTime();
        c.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys(),
                                       juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                       juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                       juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false));
    }
}
