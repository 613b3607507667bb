#pragma once

#include "session/file/SessionData.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// The session file (.zel): one JSON object in UTF-8 without a byte-order mark, CR LF line ends,
// "format" 2 written, 1 and 2 read. Curves are float32 blocks (base64 of little-endian float32);
// every other list is a JSON number array. Any thread; nothing is shared between calls. A load
// of a large session costs little more than reading its bytes, and holds little more than the
// file's size at its peak: the curves are decoded straight from the text (SessionJson), side by
// side, and the text's pages given back as they are (bench/SessionFileBench).
namespace Session
{
    // What a load or a save on a worker hears and obeys: `progress` gets the share done (0 to 1;
    // during a load's decoding from several threads, one call at a time not promised), and a load
    // stops once `cancelled` is set, returning false with `error` and `out` as they were.
    struct FileWork
    {
        std::function<void (double)> progress;
        const std::atomic<bool>* cancelled = nullptr;

        bool isCancelled() const noexcept { return cancelled != nullptr && cancelled->load(); }
    };

    // Writes the record to the file through a hidden temporary file moved over it. False with
    // "파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요." in `error` when anything fails;
    // the target is then as it was. The file's "createdAt" is the time of saving.
    bool save (const Data& data, const juce::File& target, juce::String& error);
    bool save (const Data& data, const juce::File& target, juce::String& error, const FileWork& work);

    // About the number of bytes `save` writes for the record (what its progress is measured against).
    size_t estimatedSize (const Data& data);

    // Reads the file into `out`. False with a Korean message in `error` when the file is missing,
    // not a session file or of a format this version cannot read; `out` is then untouched. On
    // success `error` keeps what it held.
    bool load (Data& out, const juce::File& source, juce::String& error);
    bool load (Data& out, const juce::File& source, juce::String& error, const FileWork& work);

    // The reading of `load` on the file's bytes: safe on any bytes, never reads past `size`.
    bool parse (const void* bytes, size_t size, Data& out, juce::String& error);

    // The file's exact bytes for the record saved at `savedAt`. False when the stream refuses them.
    bool write (const Data& data, juce::OutputStream& stream, juce::Time savedAt);

    // "createdAt": local time with milliseconds and the UTC offset ("2025-03-14T09:26:53.042+09:00",
    // "Z" for offset 0), from integer fields so the C locale cannot change the decimal mark.
    juce::String timeStampText (juce::Time time);

    // A float32 block: the empty text for an empty list.
    std::string floatsToBase64 (const std::vector<float>& values);

    // Strict: anything but complete groups of four characters of the standard alphabet, with "="
    // only in the last two places of a group, gives an empty list. A trailing remainder of fewer
    // than four bytes is dropped.
    std::vector<float> floatsFromBase64 (const juce::String& text);

    // A JSON number array as floats; anything else is an empty list. Elements that are not finite
    // numbers read as 0.
    std::vector<float> floatsFromVar (const juce::var& value);

    // One measurement object; anything that is not an object reads as a measurement of defaults
    // (colour ffffffff, 48000 Hz, both polarity flags true).
    Measurement measurementFromVar (const juce::var& value);

    inline constexpr size_t maxFileSize = size_t { 1 } << 30;   // more is not a session file
}
