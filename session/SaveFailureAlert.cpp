#include "session/SaveFailureAlert.h"

#include "core/Utf8.h"

SaveFailureAlert::~SaveFailureAlert()
{
    *alive = false;
}

juce::String SaveFailureAlert::title()
{
    return u8 ("저장하지 못했습니다");
}

void SaveFailureAlert::show (juce::Component& over, const juce::String& message)
{
    shown = message;

    if (alert != nullptr)
    {
        alert->setMessage (message);
        alert->toFront (true);
        return;
    }

    if (! over.isShowing())
        return;

    auto& lookAndFeel = over.getLookAndFeel();
    alert.reset (lookAndFeel.createAlertWindow (title(), message, u8 ("확인"), {}, {},
                                                juce::MessageBoxIconType::WarningIcon, 1, &over));
    alert->setLookAndFeel (&lookAndFeel);

    // The answer arrives once the modal manager has let go of the window, which can then go; the
    // owner may be gone by then.
    alert->enterModalState (true, juce::ModalCallbackFunction::create ([this, weak = std::weak_ptr<bool> (alive)] (int)
    {
        if (const auto owner = weak.lock(); owner != nullptr && *owner)
            alert.reset();
    }), false);
}
