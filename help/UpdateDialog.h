#pragma once

#include "help/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The small window that offers a newer version: heading, "2.0.0  →  <new>   (<date>)", the
// release headline and notes, and three buttons: open the download page, later, skip this
// version. Not modal; opened with show, it deletes itself (after the click that closed it has
// returned) with its content.
class UpdateDialog : public juce::Component
{
public:
    static constexpr int width = 560;

    std::function<void()> onClose;  // the dialog is to close
    std::function<void()> onSkip;   // the user skips this version

    explicit UpdateDialog (const UpdateChecker::Info& info);

    // 252 + 54 per note, kept within 280..560.
    static int heightFor (int numberOfNotes);

    // The version line: "2.0.0  →  2.1.0", then "   (date)" when there is a date.
    static juce::String versionLine (const UpdateChecker::Info& info);

    // Opens the window. The skip handler, when given, receives the offered version. The returned
    // pointer lets the application close a window still open when it quits.
    static juce::Component::SafePointer<juce::DocumentWindow> show (const UpdateChecker::Info& info,
                                                                    std::function<void (juce::String)> skipHandler);

    const juce::Label& headingLabel() const noexcept      { return heading; }
    const juce::Label& versionLabel() const noexcept      { return versionText; }
    const juce::Label& titleLabel() const noexcept        { return title; }
    const juce::TextEditor& notesView() const noexcept    { return notes; }
    juce::TextButton& downloadButton() noexcept           { return download; }
    juce::TextButton& laterButton() noexcept              { return later; }
    juce::TextButton& skipButton() noexcept               { return skip; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void openPage();

    UpdateChecker::Info info;
    juce::Label heading, versionText, title;
    juce::TextEditor notes;
    juce::TextButton download, later, skip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDialog)
};
