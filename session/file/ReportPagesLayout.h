#pragma once

#include "session/file/ReportPages.h"

// What the report pages' plan and painter share beyond the public interface: the colours by role,
// the rows of a continuation page, the two delay texts and the page count of a laid-out report.
namespace ReportPages
{
    constexpr juce::uint32 textColour = 0xff1d1d1f;        // title, headings, table text, memo lines
    constexpr juce::uint32 secondaryColour = 0xff515154;   // information line, header text, distances
    constexpr juce::uint32 paragraphColour = 0xff86868b;   // paragraphs, footer
    constexpr juce::uint32 ruleColour = 0xffd2d2d7;        // row rules, memo box, chart frames
    constexpr juce::uint32 headerBackground = 0xfff5f5f7;
    constexpr juce::uint32 headingRuleColour = 0xff007aff;

    constexpr int continuationRows = 39;                   // floor((738 - 102) / 16)
    constexpr float activeGainDb = 0.05f;

    // The delay to add as the channel table writes it ("+2.26 ms", "기준 (0)") and as the DSP
    // sheet writes it ("0 (기준)"); "--" for a delay that is no number.
    juce::String tableDelayText (double differenceMs);
    juce::String sheetDelayText (double differenceMs);

    // The memo as the pages lay it out: a word wider than the content width (a path, a link, a
    // serial number) cut into pieces that fit, one a line, where the layout would leave it running
    // past the margin or cut it off.
    juce::String memoText (const Session::Data& data);

    // The page count of a laid-out report: section pages, sheet pages and a page per two charts.
    int pagesOf (const Model& model, int sheetPages, const ChartList& charts);
}
