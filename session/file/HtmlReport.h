#pragma once

#include "session/file/SessionData.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <string>
#include <utility>
#include <vector>

// The customer's report: one self-contained HTML file (UTF-8 without byte-order mark, CR LF line
// ends, an inline style sheet, the charts as PNG data URIs) with the job fields, the reference
// levels, the channel table, the distortion and room-acoustics summaries, the charts and the notes.
// Message thread; nothing is shared between calls.
namespace Session
{
    // Titled chart images in the order the report shows them.
    using ChartImages = std::vector<std::pair<juce::String, juce::Image>>;

    // "&", "<", ">" and the double quote as entities, in that order; the apostrophe stays.
    juce::String htmlEscape (const juce::String& text);

    // The image as PNG in standard base64 without line breaks; empty for a null image or when the
    // encoder fails.
    juce::String pngBase64 (const juce::Image& image);

    // The file's exact bytes. A record without a date (one not read from a session file) is dated
    // `writtenAt`, to the minute in local time.
    std::string htmlReportText (const Data& data, const ChartImages& images, juce::Time writtenAt);

    // Writes the report through a hidden temporary file moved over the target. False with
    // "리포트를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요." in `error` when anything fails; the
    // target is then as it was and `error` is otherwise untouched. A chart that cannot be encoded is
    // left out.
    bool writeHtmlReport (const Data& data, const juce::File& target, const ChartImages& images, juce::String& error);
}
