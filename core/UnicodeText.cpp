/*
 * Classifies single code points and maps them to lower case from constant tables and fixed
 * offsets, without consulting a locale, and trims strings with the same notion of white space. The
 * four classification tests are binary searches over sorted range tables, while lower-casing tries
 * constant offsets first, then single exceptions, then blocks of alternating case. Coverage is
 * exactly what the tables and offsets list: a code point outside them belongs to no class and is
 * its own lower case. Nothing here changes after start-up, so the functions share no mutable
 * state.
 */
#include "core/UnicodeText.h"

#include <algorithm>
#include <iterator>

namespace
{
    // Both ends are inclusive, so a lone code point is written with first equal to last.
    struct Range
    {
        juce::juce_wchar first, last;
    };

    // Tables are sorted and non-overlapping, so a binary search decides membership.
    template <size_t N>
    bool inTable (const Range (&table)[N], juce::juce_wchar c) noexcept
    {
        // Finds the first range that starts beyond c; the one before it is then the only range
        // that can hold c. For 0x00D7 in the letters table this lands on 0x00D8, the step back
        // gives 0x00C0 to 0x00D6, and the test against last rejects it. An entry added out of
        // order would break the search without any error.
        auto it = std::upper_bound (std::begin (table), std::end (table), c,
                                    [] (juce::juce_wchar v, const Range& r) { return v < r.first; });

        // When c lies below the whole table, such as '0' (0x30) among the letters, there is no
        // earlier range and stepping back would leave the array.
        if (it == std::begin (table))
            return false;

        --it;
        return c <= it->last;
    }

    // General categories L* of the covered scripts.
    constexpr Range letters[] = {
        { 0x0041, 0x005A }, { 0x0061, 0x007A }, { 0x00AA, 0x00AA }, { 0x00B5, 0x00B5 }, { 0x00BA, 0x00BA },
        { 0x00C0, 0x00D6 }, { 0x00D8, 0x00F6 },
        { 0x00F8, 0x02C1 },     // Latin-1 lower half, Latin Extended-A/B, IPA, modifier letters
        { 0x02C6, 0x02D1 }, { 0x02E0, 0x02E4 }, { 0x02EC, 0x02EC }, { 0x02EE, 0x02EE },
        { 0x0370, 0x0374 }, { 0x0376, 0x0377 }, { 0x037A, 0x037D }, { 0x037F, 0x037F }, { 0x0386, 0x0386 },
        { 0x0388, 0x038A }, { 0x038C, 0x038C }, { 0x038E, 0x03A1 }, { 0x03A3, 0x03F5 },
        { 0x03F7, 0x0481 },     // Greek tail and Cyrillic
        { 0x048A, 0x052F },
        { 0x0531, 0x0556 }, { 0x0559, 0x0559 }, { 0x0560, 0x0588 },                         // Armenian
        { 0x05D0, 0x05EA }, { 0x05EF, 0x05F2 },                                             // Hebrew
        { 0x0620, 0x064A }, { 0x066E, 0x066F }, { 0x0671, 0x06D3 }, { 0x06D5, 0x06D5 },     // Arabic
        { 0x06E5, 0x06E6 }, { 0x06EE, 0x06EF }, { 0x06FA, 0x06FC }, { 0x06FF, 0x06FF },
        { 0x0904, 0x0939 }, { 0x093D, 0x093D }, { 0x0950, 0x0950 }, { 0x0958, 0x0961 },     // Devanagari
        { 0x0971, 0x097F },
        { 0x0E01, 0x0E30 }, { 0x0E32, 0x0E33 }, { 0x0E40, 0x0E46 },                         // Thai
        { 0x10A0, 0x10C5 }, { 0x10C7, 0x10C7 }, { 0x10CD, 0x10CD }, { 0x10D0, 0x10FA },     // Georgian
        { 0x10FC, 0x10FF },
        { 0x1100, 0x11FF },                                                                 // Hangul jamo
        { 0x1E00, 0x1F15 },     // Latin Extended Additional, Greek Extended
        { 0x1F18, 0x1F1D }, { 0x1F20, 0x1F45 }, { 0x1F48, 0x1F4D }, { 0x1F50, 0x1F57 }, { 0x1F59, 0x1F59 },
        { 0x1F5B, 0x1F5B }, { 0x1F5D, 0x1F5D }, { 0x1F5F, 0x1F7D }, { 0x1F80, 0x1FB4 }, { 0x1FB6, 0x1FBC },
        { 0x1FBE, 0x1FBE }, { 0x1FC2, 0x1FC4 }, { 0x1FC6, 0x1FCC }, { 0x1FD0, 0x1FD3 }, { 0x1FD6, 0x1FDB },
        { 0x1FE0, 0x1FEC }, { 0x1FF2, 0x1FF4 }, { 0x1FF6, 0x1FFC },
        { 0x2D00, 0x2D25 },                                                                 // Georgian lower case
        { 0x3005, 0x3006 }, { 0x3031, 0x3035 }, { 0x303B, 0x303C },
        { 0x3041, 0x3096 }, { 0x309D, 0x309F }, { 0x30A1, 0x30FA }, { 0x30FC, 0x30FF },     // kana
        { 0x3105, 0x312F },                                                                 // bopomofo
        { 0x3131, 0x318E },                                                                 // Hangul compatibility jamo
        { 0x31A0, 0x31BF }, { 0x31F0, 0x31FF },
        { 0x3400, 0x4DBF }, { 0x4E00, 0x9FFF },                                             // CJK ideographs
        { 0xA960, 0xA97C },                                                                 // Hangul jamo extended-A
        { 0xAC00, 0xD7A3 },                                                                 // Hangul syllables
        { 0xD7B0, 0xD7C6 }, { 0xD7CB, 0xD7FB },                                             // Hangul jamo extended-B
        { 0xF900, 0xFA6D }, { 0xFA70, 0xFAD9 },                                             // CJK compatibility
        { 0xFF21, 0xFF3A }, { 0xFF41, 0xFF5A },                                             // full-width Latin
        { 0xFF66, 0xFFBE },                                                                 // half-width kana and Hangul
        { 0xFFC2, 0xFFC7 }, { 0xFFCA, 0xFFCF }, { 0xFFD2, 0xFFD7 }, { 0xFFDA, 0xFFDC },
        { 0x20000, 0x2A6DF }, { 0x2A700, 0x2EBEF }, { 0x2F800, 0x2FA1D }, { 0x30000, 0x323AF },
    };

    constexpr Range digits[] = {
        { 0x0030, 0x0039 }, { 0x0660, 0x0669 }, { 0x06F0, 0x06F9 }, { 0x0966, 0x096F }, { 0x0E50, 0x0E59 },
        { 0xFF10, 0xFF19 },
    };

    // These fill gaps left in the letters table: 0x0E31, for example, sits between the Thai letter
    // ranges ending at 0x0E30 and starting at 0x0E32. A code point belongs in one table or the
    // other, not both.
    constexpr Range marks[] = {
        { 0x0300, 0x036F }, { 0x0483, 0x0489 }, { 0x0591, 0x05BD }, { 0x05BF, 0x05BF }, { 0x05C1, 0x05C2 },
        { 0x05C4, 0x05C5 }, { 0x05C7, 0x05C7 }, { 0x0610, 0x061A }, { 0x064B, 0x065F }, { 0x0670, 0x0670 },
        { 0x06D6, 0x06DC }, { 0x06DF, 0x06E4 }, { 0x06E7, 0x06E8 }, { 0x06EA, 0x06ED }, { 0x0900, 0x0903 },
        { 0x093A, 0x093C }, { 0x093E, 0x094F }, { 0x0951, 0x0957 }, { 0x0962, 0x0963 }, { 0x0E31, 0x0E31 },
        { 0x0E34, 0x0E3A }, { 0x0E47, 0x0E4E }, { 0x1AB0, 0x1AFF }, { 0x1DC0, 0x1DFF }, { 0x20D0, 0x20F0 },
        { 0x302A, 0x302F }, { 0x3099, 0x309A }, { 0xFE00, 0xFE0F }, { 0xFE20, 0xFE2F },
    };

    // Includes the no-break spaces 0x00A0 and 0x202F and the ideographic space 0x3000, so trim
    // removes them too. The zero-width space 0x200B is outside, as the range stops at 0x200A.
    constexpr Range spaces[] = {
        { 0x0009, 0x000D }, { 0x0020, 0x0020 }, { 0x0085, 0x0085 }, { 0x00A0, 0x00A0 }, { 0x1680, 0x1680 },
        { 0x2000, 0x200A }, { 0x2028, 0x2029 }, { 0x202F, 0x202F }, { 0x205F, 0x205F }, { 0x3000, 0x3000 },
    };

    constexpr bool isEven (juce::juce_wchar c) noexcept { return c % 2 == 0; }

    // Blocks whose upper- and lower-case letters alternate: the upper case sits on the even (or odd)
    // code point and its lower case right after it.
    struct AlternatingBlock
    {
        juce::juce_wchar first, last;
        bool upperIsEven;
    };

    // Each block must begin with an upper-case letter and end with a lower-case one, or the step
    // to c + 1 would leave it. Where the parity flips, a new entry is needed: 0x0139 starts an odd
    // block after the even one ending at 0x0137.
    constexpr AlternatingBlock alternating[] = {
        { 0x0100, 0x012F, true }, { 0x0132, 0x0137, true }, { 0x0139, 0x0148, false }, { 0x014A, 0x0177, true },
        { 0x0179, 0x017E, false }, { 0x01A0, 0x01A5, true }, { 0x01AF, 0x01B0, false }, { 0x01CD, 0x01DC, false },
        { 0x01DE, 0x01EF, true }, { 0x01F8, 0x021F, true }, { 0x0222, 0x0233, true }, { 0x0246, 0x024F, true },
        { 0x03D8, 0x03EF, true }, { 0x0460, 0x0481, true }, { 0x048A, 0x04BF, true }, { 0x04C1, 0x04CE, false },
        { 0x04D0, 0x052F, true }, { 0x1E00, 0x1E95, true }, { 0x1EA0, 0x1EFF, true },
    };
}

namespace UnicodeText
{
    bool isLetter (juce::juce_wchar c) noexcept          { return inTable (letters, c); }
    bool isDigit (juce::juce_wchar c) noexcept           { return inTable (digits, c); }
    // Combining marks count as neither, so text with Devanagari vowel signs (0x093E, for example)
    // is split in mid-word unless the caller also tests isCombiningMark.
    bool isLetterOrDigit (juce::juce_wchar c) noexcept   { return isLetter (c) || isDigit (c); }
    bool isCombiningMark (juce::juce_wchar c) noexcept   { return inTable (marks, c); }
    bool isWhitespace (juce::juce_wchar c) noexcept      { return inTable (spaces, c); }

    // The result is always one code point, so the number of characters never changes, though their
    // encoded length may. The ranges tested below don't overlap, so their order doesn't affect the
    // result.
    juce::juce_wchar toLowerCase (juce::juce_wchar c) noexcept
    {
        if (c < 0x80)
            return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;

        // 0x03A2 is an unassigned gap in the Greek capitals; shifted by 0x20 it would wrongly
        // become the final sigma, 0x03C2.
        if ((c >= 0x00C0 && c <= 0x00DE && c != 0x00D7)      // Latin-1, except the multiplication sign
            || (c >= 0x0391 && c <= 0x03AB && c != 0x03A2)   // Greek
            || (c >= 0x0410 && c <= 0x042F)                  // Cyrillic
            || (c >= 0xFF21 && c <= 0xFF3A))                 // full-width Latin
            return c + 0x20;

        if (c >= 0x0400 && c <= 0x040F)  return c + 0x50;
        if (c >= 0x0531 && c <= 0x0556)  return c + 0x30;
        // Moves the Georgian capitals to the separate block at 0x2D00: 0x10C5 + 0x1C60 = 0x2D25,
        // the last entry of that range in the letters table.
        if (c >= 0x10A0 && c <= 0x10C5)  return c + 0x1C60;
        if (c >= 0x0388 && c <= 0x038A)  return c + 0x25;

        // Letters whose partner lies at no shared offset. 0x04C0, for instance, pairs with 0x04CF,
        // at the far side of the alternating block 0x04C1 to 0x04CE.
        switch (c)
        {
            case 0x0130: return 0x0069;     // dotted capital I: the simple mapping drops the dot
            case 0x0178: return 0x00FF;
            case 0x0386: return 0x03AC;
            case 0x038C: return 0x03CC;
            case 0x038E: return 0x03CD;
            case 0x038F: return 0x03CE;
            case 0x04C0: return 0x04CF;
            case 0x1E9E: return 0x00DF;
            default: break;
        }

        // A parity match means c is the capital, and its partner is the next code point. In the
        // odd block 0x0139 becomes 0x013A, while 0x013A fails the match and is returned as it is.
        for (const auto& b : alternating)
            if (c >= b.first && c <= b.last)
                return isEven (c) == b.upperIsEven ? c + 1 : c;

        return c;
    }

    juce::String trim (const juce::String& text)
    {
        auto start = text.getCharPointer();

        // The check for the terminator comes first, so a text that is empty or all white space
        // stops there with start at its end.
        while (! start.isEmpty() && isWhitespace (*start))
            ++start;

        // End just after the last character that is not white space.
        auto end = start;

        // Scans forward once, moving end past each character that isn't white space. Inner spaces
        // are kept because a later character moves end beyond them: for "a b " it finishes just
        // after the b.
        for (auto p = start; ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            // getAndAdvance has already moved p beyond c, which makes p the exclusive end that the
            // String constructor expects.
            if (! isWhitespace (c))
                end = p;
        }

        // If the loop never ran, end still equals start and the result is an empty string.
        return juce::String (start, end);
    }
}
