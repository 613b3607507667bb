#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One row of the response analysis screen's trace list: the live measurement or one saved trace,
// with its colour swatch, its show toggle, its name (a saved trace's can be renamed by a double
// click), its delay and, for a saved trace, a delete button. The row only reports what was done;
// the screen acts on the saved traces.
class TraceRow : public juce::Component
{
public:
    TraceRow (const juce::String& name, juce::uint32 colour, float delayMs, bool isLive, bool shown);

    std::function<void()> onSwatch;
    std::function<void (bool)> onShow;
    std::function<void (const juce::String&)> onRename;
    std::function<void()> onDelete;

    bool isLiveRow() const noexcept { return live; }

    // Puts the old name back after a rename that was refused.
    void restoreName (const juce::String& name);

    void resized() override;

    juce::TextButton swatch, showToggle;
    juce::Label nameLabel, delayLabel;
    juce::TextButton deleteButton;

    static constexpr int height = 38;
    static constexpr juce::uint32 quietText = 0xff3d5978, deleteText = 0xfff87171;
    static constexpr juce::uint32 toggleFill = 0xff0d1828, editingFill = 0xff0a1830;

private:
    const bool live;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TraceRow)
};
