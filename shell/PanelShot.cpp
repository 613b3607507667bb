#include "shell/PanelShot.h"

namespace
{
    // The first button at or below `parent` showing exactly `text`: each child is searched through
    // before its next sibling.
    juce::Button* findButtonWithText (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;

            if (auto* found = findButtonWithText (*child, text))
                return found;
        }

        return nullptr;
    }
}

PanelShot PanelShot::of (juce::Component& screen, int width, int height, const juce::StringArray& buttonTexts)
{
    PanelShot shot;

    if (width <= 0 || height <= 0)
        return shot;

    const auto oldBounds = screen.getBounds();
    const bool wasVisible = screen.isVisible();

    // Hidden, so that laying it out at the picture's size never shows in the window.
    screen.setVisible (false);
    screen.setBounds (0, 0, width, height);

    shot.image = screen.createComponentSnapshot ({ 0, 0, width, height }, false, 1.0f);

    for (const auto& text : buttonTexts)
        if (auto* button = findButtonWithText (screen, text))
            shot.marks[text] = screen.getLocalArea (button, button->getLocalBounds());

    screen.setBounds (oldBounds);
    screen.setVisible (wasVisible);
    return shot;
}
