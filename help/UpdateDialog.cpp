/*
 * Builds the content of the update notice from one UpdateChecker::Info and shows it in a top-level
 * window of its own. The constructor fills the widgets and fixes the dialog's size, which the
 * window then adopts. Buttons act only through the onSkip and onClose callbacks, which show()
 * installs. Every way of closing ends in onClose, which posts the deletion of the window, and the
 * dialog it owns goes with it.
 */
#include "help/UpdateDialog.h"

#include "core/OpenWithDesktop.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

namespace
{
    void styleLabel (juce::Label& label, const juce::Font& font, juce::Colour colour)
    {
        label.setFont (font);
        label.setColour (juce::Label::textColourId, colour);
        label.setBorderSize ({});
        label.setInterceptsMouseClicks (false, false);
    }

    juce::String notesText (const juce::StringArray& notes)
    {
        juce::StringArray lines;

        for (const auto& note : notes)
            lines.add (u8 ("· ") + note);

        // The double line break leaves an empty line between notes, so a note that wraps still
        // reads as one entry.
        return lines.joinIntoString ("\n\n");
    }
}

UpdateDialog::UpdateDialog (const UpdateChecker::Info& result)
    : info (result)
{
    heading.setText (u8 ("새 버전이 있습니다"), juce::dontSendNotification);
    styleLabel (heading, juce::Font (24.0f, juce::Font::bold), Palette::brightText);

    versionText.setText (versionLine (info), juce::dontSendNotification);
    styleLabel (versionText, juce::Font (15.0f), Palette::labelText);

    title.setText (info.title, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::topLeft);
    styleLabel (title, juce::Font (17.0f, juce::Font::bold), Palette::brightText);

    notes.setMultiLine (true, true);
    notes.setReadOnly (true);
    notes.setScrollbarsShown (true);
    notes.setCaretVisible (false);
    notes.setFont (juce::Font (15.0f));
    notes.setColour (juce::TextEditor::textColourId, Palette::labelText);
    notes.setColour (juce::TextEditor::backgroundColourId, Palette::secondaryFill);
    notes.setColour (juce::TextEditor::outlineColourId, Palette::outline);
    notes.setColour (juce::TextEditor::focusedOutlineColourId, Palette::outline);
    notes.setText (notesText (info.notes), false);

    download.setButtonText (u8 ("다운로드 페이지 열기"));
    styleAccentButton (download);
    download.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    download.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    later.setButtonText (u8 ("나중에"));
    skip.setButtonText (u8 ("이 버전 건너뛰기"));
    skip.setColour (juce::TextButton::textColourOffId, Palette::hintText);

    // onClose only posts the deletion, so the dialog still exists while the rest of a click
    // handler runs.
    download.onClick = [this] { openPage(); if (onClose) onClose(); };
    later.onClick = [this] { if (onClose) onClose(); };
    skip.onClick = [this]
    {
        if (onSkip) onSkip();
        if (onClose) onClose();
    };

    for (auto* c : std::initializer_list<juce::Component*> { &heading, &versionText, &title, &notes, &skip, &later, &download })
        addAndMakeVisible (c);

    // The size must be set here, because show() makes the window fit its content; it also runs
    // resized() once the children are in place.
    setSize (width, heightFor (info.notes.size()));
}

int UpdateDialog::heightFor (int numberOfNotes)
{
    // Each note adds 54 pixels within the limits: no notes give 252, raised to 280; one gives 306;
    // six give 576, cut to 560, and the notes box scrolls from there.
    return juce::jlimit (280, 560, 252 + 54 * numberOfNotes);
}

juce::String UpdateDialog::versionLine (const UpdateChecker::Info& result)
{
    auto line = juce::String (UpdateChecker::runningVersion) + u8 ("  →  ") + result.version;

    // The date is shown exactly as the server wrote it; without one the brackets are left out too.
    if (result.date.isNotEmpty())
        line << "   (" << result.date << ")";

    return line;
}

void UpdateDialog::openPage()
{
    // Only an https page, and never through a shell: the address comes from the server.
    if (info.page.startsWith ("https://"))
        OpenWithDesktop::open (info.page);
}

void UpdateDialog::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (16.0f, 16.0f, static_cast<float> (juce::jmax (0, getWidth() - 32)),
                            static_cast<float> (juce::jmax (0, getHeight() - 32)), 16.0f);
}

void UpdateDialog::resized()
{
    // 28 is the card's 16 pixel margin plus 12 of padding inside it.
    auto area = juce::Rectangle<int> (28, 28, juce::jmax (0, getWidth() - 56), juce::jmax (0, getHeight() - 56));

    heading.setBounds (area.removeFromTop (34));
    area.removeFromTop (4);
    versionText.setBounds (area.removeFromTop (22));
    area.removeFromTop (16);

    if (info.title.isNotEmpty())
    {
        title.setBounds (area.removeFromTop (24));
        area.removeFromTop (8);
    }
    else
    {
        // Without a headline the 32 pixels it would use (24 plus the gap of 8) go to the notes.
        title.setBounds ({});
    }

    // The button row is cut off before the notes are placed, so the notes take whatever height is
    // left.
    auto row = area.removeFromBottom (46);
    area.removeFromBottom (16);
    notes.setBounds (area);

    skip.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 150)));
    download.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), 190)));
    row.removeFromRight (8);
    // Placed last, so in a narrow row this button is the first to lose width.
    later.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), 110)));
}

juce::Component::SafePointer<juce::DocumentWindow> UpdateDialog::show (const UpdateChecker::Info& result,
                                                                       std::function<void (juce::String)> skipHandler)
{
    // Closing is always posted, never done inside the click that asked for it; only a weak pointer
    // travels with the message, in case the window has gone another way by then.
    class Window : public juce::DocumentWindow
    {
    public:
        explicit Window (UpdateDialog* content)
            : juce::DocumentWindow (u8 ("ZEL - 업데이트"), Palette::windowBackground, juce::DocumentWindow::closeButton, true),
              dialog (content)
        {
            setUsingNativeTitleBar (true);
            // The window takes ownership of the dialog, so the raw pointer kept here must never be
            // deleted separately.
            setContentOwned (dialog, true);

            // Without any display (a headless run) there is no screen to centre on.
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
                centreWithSize (getWidth(), getHeight());

            setResizable (false, false);
        }

        void closeButtonPressed() override
        {
            // The title bar's close button acts like the "later" button: nothing is stored as
            // skipped.
            if (dialog->onClose)
                dialog->onClose();
        }

    private:
        UpdateDialog* dialog;
    };

    auto* dialog = new UpdateDialog (result);
    auto* window = new Window (dialog);
    window->setVisible (true);
    window->toFront (true);

    // The version is captured by value, so the callback does not depend on the caller's result.
    dialog->onSkip = [version = result.version, skipHandler = std::move (skipHandler)]
    {
        if (skipHandler)
            skipHandler (version);
    };

    dialog->onClose = [safeWindow = juce::Component::SafePointer<juce::DocumentWindow> (window)]
    {
        // If two closes are queued, the first deletes the window and the second finds a null
        // pointer, whose deletion does nothing.
        juce::MessageManager::callAsync ([safeWindow] { delete safeWindow.getComponent(); });
    };

    return juce::Component::SafePointer<juce::DocumentWindow> (window);
}
