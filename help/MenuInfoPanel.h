#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The help card over the top of the content area: the current screen's help title, and its body in a
// scrolling view. It never takes clicks itself; its scroll view takes them only while the body does
// not fit, so that a card whose text fits lets every click through to the screen below.
class MenuInfoPanel : public juce::Component
{
public:
    MenuInfoPanel();
    ~MenuInfoPanel() override;

    // New title and body, shown from the top.
    void setInfo (const juce::String& title, const juce::String& body);

    // The height of the laid-out body at this width (at least 40 is used), rounded up.
    int heightForWidth (int width) const;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Inside measures, for the owner's placement: the body starts this far below the top and ends
    // this far above the bottom, and the scroll bar this thick takes its room from the text.
    static constexpr int bodyTop = 46;
    static constexpr int bodyBottom = 14;
    static constexpr int sideInset = 16;
    static constexpr int scrollBarThickness = 10;

    // The panel's whole height for a panel width (before the owner's clamp).
    int panelHeightForWidth (int panelWidth) const;

    const juce::String& getTitle() const noexcept { return title; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    // The body text; paints itself at its own width.
    class BodyView : public juce::Component
    {
    public:
        juce::String text;
        void paint (juce::Graphics&) override;
    };

    BodyView& getBody() noexcept { return body; }

private:
    juce::String title;
    juce::Viewport viewport;
    BodyView body;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuInfoPanel)
};
