#pragma once

#include "timealign/sweep/SweepStore.h"

#include <juce_core/juce_core.h>

#include <vector>

// The values an installer enters into the car's DSP, as the time-alignment screen shows them: the
// rows of the DSP values card, and the "표" tab's channel table with its reference choice and the
// instruction text. Made from the screen's store alone, so that every text, colour flag and the
// reference that carries over can be checked without a screen; the views only copy them.
//
// Two populations: the card covers the enabled channels that have a result, in channel-list order;
// the table, the reference choice and the instructions cover every result, in key order (a channel
// switched off keeps its row, so its arrival still shows against the others).
namespace DelayTableAnalysis
{
    // The reference combo's "자동 (가장 빠른 채널)" item.
    inline constexpr int automaticItemId = 1;

    // Channels this close to the furthest one get no instruction line, ms.
    inline constexpr double instructionThresholdMs = 0.1;

    // One row of the DSP values card. The card's own row type lives with the widget in the GUI
    // library; the view converts.
    struct CardRow
    {
        juce::String name;          // display name
        juce::String polarityText;  // "정상", "극성 반전" or "판정 불가"
        juce::String delayText;     // "+1.05 ms", or "재측정 필요" for a clipped take
        bool warn = false;          // inverted, uncertain or clipped
    };

    // One row of the channel table.
    struct Row
    {
        juce::String id;
        juce::String name;
        juce::String delayText;     // "3.05ms"
        juce::String vsRefText;     // "기준", "+1.05ms" or "-0.40ms"
        juce::String snrText;       // "42.3", no unit
        juce::String polarityText;  // "정상", "역상" or "판정 불가"
        juce::uint32 colour = 0;    // ARGB, the channel's trace colour
        bool isReference = false;
        bool polarityPositive = true;
        bool polarityCertain = true;
        bool clipped = false;
    };

    // One item of the reference combo.
    struct ReferenceItem
    {
        int itemId = 0;
        juce::String text;
    };

    struct Table
    {
        std::vector<Row> rows;

        // The combo: "자동 (가장 빠른 채널)" as item 1, then the named channels with ids 2, 3, ...
        // A result with an empty display name has an id in referenceIds but no item, so its id
        // stays unused.
        std::vector<ReferenceItem> referenceItems;
        std::vector<juce::String> referenceIds;  // the channel behind item id n + 2 at index n
        int selectedItemId = automaticItemId;

        // The reference choice after this build: the remembered one while it still has a result,
        // else empty (automatic).
        juce::String referenceChannel;

        // One line per channel more than 0.1 ms ahead of the furthest, then the furthest named;
        // empty when no channel needs a delay. No trailing white space.
        juce::String instruction;
    };

    // "자동 (가장 빠른 채널)".
    juce::String automaticText();

    // Whether a clarity makes the polarity certain (above 0.25; exactly 0.25 is not).
    bool isCertain (float clarity) noexcept;

    // The DSP values card's rows: every enabled channel of the list that has a result, in list
    // order, with the delay to add against the furthest of them.
    std::vector<CardRow> cardRows (const SweepStore& store);

    // The table, the reference choice and the instruction text, from every result. referenceChannel
    // is the choice remembered from the last build (empty = automatic).
    Table build (const SweepStore& store, const juce::String& referenceChannel);

    // The reference combo's handler: the channel behind a chosen item, or empty for the automatic
    // item or an id that indexes no channel.
    juce::String referenceForItem (int itemId, const std::vector<juce::String>& referenceIds);
}
