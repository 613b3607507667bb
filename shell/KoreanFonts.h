#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Typefaces that cover Hangul. Every font the program draws with is served from NanumGothic (sans)
// or NanumGothicCoding (monospace, in place of "Consolas"), both compiled into the program so that
// rendering does not depend on the machine. JUCE on Linux has no per-glyph fallback: a character a
// face lacks would come out as the face's box. The Nanum faces lack some the program's own texts
// use (the minus sign of "−6.8 dB", the check mark, the four-pointed star), so each face draws such
// a character from a compiled-in DejaVu face instead, scaled to Nanum's em.
namespace KoreanFonts
{
    // The typeface for a font as the look and feel is asked for it: bold and monospace are honoured,
    // every other name maps to the sans face. Shared by every caller, safe on any thread.
    juce::Typeface::Ptr typefaceFor (const juce::Font& font);

    // Whether a typeface name asks for the monospace face ("Consolas", the default monospace name
    // or any name containing "Mono" or "Coding").
    bool isMonospaceName (const juce::String& typefaceName);

    // Makes the Nanum faces the process-wide defaults for fonts created without a look and feel
    // (images rendered off screen, report pages).
    void installAsDefaults();

    // Starts loading, on a thread of its own, glyphs into every face: printable ASCII, the few
    // symbols of the program's texts, and every character of `text` (the texts of the screens, as
    // textsShownBy collects them), so that a screen's first paint finds them loaded, as a repeat
    // paint does; loaded when first drawn they cost the message thread a few milliseconds on the
    // first screen with Korean text. Call it on the message thread; the loading stops, unfinished,
    // when JUCE shuts down.
    void preloadInBackground (const juce::String& text = {});

    // Whether every loading preloadInBackground started has finished (for the tests and benchmarks).
    bool isPreloaded();

    // The texts of the labels and buttons in a component and all its children, run together.
    juce::String textsShownBy (const juce::Component& root);

    enum class Face { sans, sansBold, mono, monoBold };

    // A new typeface with no glyph loaded yet, the same as typefaceFor serves: for measuring a cold
    // start, and for tests that need a typeface no other code has touched.
    juce::Typeface::Ptr createTypeface (Face face);
}
