#pragma once

#include "session/file/SessionData.h"

#include <juce_core/juce_core.h>

#include <string>

// The CSV table a spreadsheet opens: UTF-8 with a byte-order mark (so the Korean headers are
// recognised), commas, CR LF line ends. The channel table, then the swept distortion curve when
// there is one. Only the channel name is quoted; names are written as they are. Message thread.
namespace Session
{
    // The file's exact bytes.
    std::string csvText (const Data& data);

    // Writes the table through a hidden temporary file moved over the target, under the name given.
    // False with "CSV를 저장할 수 없습니다." in `error` when anything fails; the target is then as it
    // was and `error` is otherwise untouched.
    bool writeCsv (const Data& data, const juce::File& target, juce::String& error);
}
