#pragma once

#include <juce_core/juce_core.h>

// Where a widget's copy button puts its text. The program copies to the system clipboard; unit
// tests hand the widget a stand-in that keeps the text, because the real clipboard needs a display
// and, on X11, a running message loop that answers the program asking for the text.
class TextClipboard
{
public:
    virtual ~TextClipboard() = default;

    // Replaces the clipboard's content with the text. There is nothing to report back: the X11
    // clipboard only announces that the program owns the text, and whether another program ever
    // asks for it is not known here.
    virtual void copyText (const juce::String& text) = 0;

    // The system clipboard (juce::SystemClipboard), shared by the whole process.
    static TextClipboard& system();
};
