#pragma once

#include <juce_core/juce_core.h>

// Character classes and case mapping from built-in Unicode tables.
//
// The C library's wide-character functions follow the C locale, where glibc knows only ASCII: Hangul
// is not a letter there and "É" has no lower case. The program never changes the locale (that would
// change number formatting), so text that must treat every script alike uses these instead.
//
// Coverage: Latin (with accents and the Vietnamese letters), Greek, Cyrillic, Armenian, Hebrew,
// Arabic, Devanagari, Thai, Georgian, Hangul (syllables, jamo, compatibility and half-width jamo),
// CJK ideographs, kana, bopomofo and the full-width forms. Characters of scripts outside these
// tables are treated as neither letters nor digits.
namespace UnicodeText
{
    bool isLetter (juce::juce_wchar c) noexcept;

    // Decimal digits (general category Nd) of the covered scripts, ASCII and full-width included.
    bool isDigit (juce::juce_wchar c) noexcept;

    bool isLetterOrDigit (juce::juce_wchar c) noexcept;

    // Combining marks that attach to the preceding letter (accents in decomposed text, vowel signs,
    // kana voicing marks, Hangul tone marks, variation selectors).
    bool isCombiningMark (juce::juce_wchar c) noexcept;

    // The Unicode White_Space property (ASCII blanks, NBSP, the typographic spaces, ideographic space).
    bool isWhitespace (juce::juce_wchar c) noexcept;

    // Simple (one-to-one) lower-case mapping; characters without a lower case come back unchanged.
    juce::juce_wchar toLowerCase (juce::juce_wchar c) noexcept;

    // The text without leading and trailing white space in the sense of isWhitespace.
    juce::String trim (const juce::String& text);
}
