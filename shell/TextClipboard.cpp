/*
 * Provides one process-wide clipboard object, built on first use, that passes each text on to
 * JUCE's system clipboard.
 */
#include "shell/TextClipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    struct SystemTextClipboard final : TextClipboard
    {
        void copyText (const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard (text); }
    };
}

TextClipboard& TextClipboard::system()
{
    static SystemTextClipboard clipboard;
    return clipboard;
}
