#include "guide/AutoLook.h"

#include "shell/SmallWidgets.h"

#include "shell/Palette.h"

namespace AutoLook
{
    juce::Colour stateColour (AutoFlow::Verdict::State state)
    {
        switch (state)
        {
            case AutoFlow::Verdict::Pass: return Palette::stepPass;
            case AutoFlow::Verdict::Warn: return Palette::stepWarn;
            case AutoFlow::Verdict::Fail: return Palette::stepFail;
            case AutoFlow::Verdict::Unknown: break;
        }

        return Palette::stepUnknown;
    }

    void styleSecondaryButton (juce::TextButton& button)
    {
        ::styleSecondaryButton (button);
    }

    void closeWindowThen (juce::Component& inside, std::function<void()> callback)
    {
        // The modal manager deletes the window from a message it posts now; the callback's message
        // comes after it in the same queue.
        if (auto* window = inside.findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);

        if (callback != nullptr)
            juce::MessageManager::callAsync (std::move (callback));
    }

    bool canOpenWindows()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
}
