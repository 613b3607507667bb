#pragma once

// Helpers for the tests of the screens: the message loop, combo box contents, and the UTF-8 literals
// the screens' texts are written in.

#include "core/Utf8.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>

namespace juce
{
    // JUCE's own one-message step of the dispatch loop (its plug-in host uses it the same way).
    // runDispatchLoop cannot be restarted once stopped, so the tests step the queue themselves.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testsupport
{
    // Tests that name it through this namespace get the program's own helper.
    using ::u8;

    // Delivers every message already posted (a click, a posted window close, an async update) and
    // whatever those post in turn, until none is waiting. Timers that are not due yet post nothing.
    inline void runPendingMessages()
    {
        // A bound only against a message that keeps posting itself.
        for (int delivered = 0; delivered < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++delivered) {}
    }

    // A click as the user makes it: the button's own click (a toggling button toggles first), then
    // the messages it posts, delivered through the message loop as JUCE delivers them.
    inline void click (juce::Button& button)
    {
        button.triggerClick();
        runPendingMessages();
    }

    // Runs the message loop (timers, async calls, modal callbacks) for at least ms. Only for waits
    // whose point is the time itself: that nothing fires after something was destroyed, that a
    // timer-based rule of the program has run out. To let something happen, wait for it instead
    // (pumpUntil, or harness::runDevice for audio).
    inline void pump (int ms)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
        do
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        while (juce::Time::getMillisecondCounterHiRes() < end);
    }

    // Runs the message loop until the condition holds. The deadline only guards against a hang.
    inline ::testing::AssertionResult pumpUntil (const std::function<bool()>& condition, int hangGuard = hangGuardMs)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + hangGuard;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return ::testing::AssertionFailure() << "still not so after " << hangGuard / 1000.0 << " s (hang guard)";
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        return ::testing::AssertionSuccess();
    }

    inline juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }

    // The first component of type T at any depth below `parent` (each child before its own
    // children) for which `matches` holds; null when none does.
    template <typename T>
    T* findInside (juce::Component& parent, const std::function<bool (T&)>& matches)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* c = dynamic_cast<T*> (child); c != nullptr && matches (*c))
                return c;
            if (auto* found = findInside<T> (*child, matches))
                return found;
        }
        return nullptr;
    }

    // The first button below `parent` whose text is `text`.
    inline juce::Button* buttonIn (juce::Component& parent, const juce::String& text)
    {
        return findInside<juce::Button> (parent, [&] (juce::Button& b) { return b.getButtonText() == text; });
    }

    // The object behind a pointer that must not be null; a null one fails the test.
    template <typename T>
    T& deref (T* p)
    {
        if (p == nullptr)
            throw std::runtime_error ("unexpected null pointer");

        return *p;
    }

    // A mouse event on a component at a point, with the given buttons and keys held, as the
    // component's own handlers receive it.
    inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, clicks, false);
    }

    // A list of texts as a StringArray (its own initialiser list is ambiguous for juce::String items).
    inline juce::StringArray strings (std::initializer_list<juce::String> texts)
    {
        juce::StringArray result;
        for (const auto& t : texts)
            result.add (t);
        return result;
    }

    // The dialog window on the desktop with exactly this title, or null.
    inline juce::DialogWindow* dialogTitled (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)); d != nullptr && d->getName() == title)
                return d;
        return nullptr;
    }

    // A press in the middle of a component as the user makes it (the mouse going down).
    inline void press (juce::Component& c)
    {
        c.mouseDown (mouseAt (c, { static_cast<float> (c.getWidth()) / 2.0f, static_cast<float> (c.getHeight()) / 2.0f }));
    }
}
