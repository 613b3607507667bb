#pragma once

#include "session/file/SessionData.h"

#include <juce_core/juce_core.h>

// What the session screen says about a record before anything is written.
namespace SessionSummary
{
    // Anything to save or report: channels, a distortion sweep (distortion.result.valid) or a room-acoustics result.
    bool hasResults (const Session::Data& data);

    // Anything for the CSV table: channels or a distortion sweep (room acoustics has no table).
    bool hasCsvTable (const Session::Data& data);

    // The "저장 대상" lines: channel count with up to six names, distortion, room acoustics and the
    // measurement reference, joined by line breaks.
    juce::String text (const Session::Data& data);

    // The status after a load: file name, channel count, the stored date and, for a format-1 file,
    // the note that it carries no calibration settings.
    juce::String loadedText (const Session::Data& data, const juce::File& file);
}
