#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>

// What every file the program writes for the user or reads back from one shares: the checked
// write-then-rename, the raw-UTF-8 JSON string form, and the checks that let the framework's JSON
// parser take bytes from outside without crashing.
namespace DocumentFile
{
    // Writes the target through a hidden temporary file beside it (a stream with a 16384-byte
    // buffer), then moves that over the target. True only when every byte reached the disk and the
    // move succeeded; otherwise the target is as it was and no temporary file is left. `write`
    // returns false to give up.
    bool replaceFileVia (const juce::File& target, const std::function<bool (juce::FileOutputStream&)>& write);

    // The same, saying why a write failed where the cause is one the user can mend: `diskFull` when
    // the system reported no space left (ENOSPC, or a quota: EDQUOT), or when the volume had less
    // than a block (4 KiB) left as the write failed (a short write reports no error of its own).
    enum class Outcome { written, diskFull, failed };
    Outcome replaceFile (const juce::File& target, const std::function<bool (juce::FileOutputStream&)>& write);

    // Appends the JSON string form of the text, quotes included: raw UTF-8, with the quote, the
    // backslash and control characters escaped (\b \f \n \r \t by name, others as \u00XX). A lone
    // surrogate is escaped again, so the file stays valid UTF-8 and reads back the same.
    void appendJsonString (std::string& out, const juce::String& text);

    // False for text that the framework's JSON parser could crash on or overflow in (it recurses
    // once per nesting level and accumulates numbers without overflow checks).
    bool isSafeForFrameworkParser (const char* text) noexcept;

    // Strict UTF-8 (no overlong form, surrogate, value above U+10FFFF or cut sequence) without a
    // NUL byte: what decodeText takes after a byte-order mark, checked without making the text.
    bool isValidUtf8 (const void* data, size_t size) noexcept;

    // The bytes as text the way the framework's file loader reads them (a UTF-16 byte-order mark
    // decodes as UTF-16, a UTF-8 one is skipped), but refusing invalid UTF-8, NUL bytes and more
    // than maxSize bytes, which the framework would take on trust.
    std::optional<juce::String> decodeText (const void* data, size_t size, size_t maxSize);

    // The text of a JSON string, number or bool; empty for null, objects and arrays (whose
    // framework text is a pointer address).
    juce::String textOf (const juce::var& v);

    // A JSON value as an int: numbers truncate towards zero and saturate at the int range, numeric
    // text counts as its leading integer, anything else (null, infinities, NaN) is 0.
    int intOf (const juce::var& v) noexcept;
}
