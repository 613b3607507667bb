/*
 * Builds the delay cards, the delay table and its reference picker from a SweepStore, leaving the
 * arithmetic of the delays to add to DspDelays. Both cardRows and build collect arrivals in the
 * order of their channels and read the answers back by the same index, so these lists must stay
 * parallel. build compares rows with the chosen or earliest channel, while its instruction works
 * from the furthest one. Picker item ids are result indices plus 2, which referenceForItem
 * reverses.
 */
#include "timealign/sweep/DelayTableAnalysis.h"

#include "core/DspDelays.h"
#include "core/LevelText.h"
#include "core/Utf8.h"

#include <algorithm>

namespace
{
    // Every time-alignment number keeps its minus when it rounds to zero: a hair early reads "-0.00".
    juce::String twoDecimals (double value)
    {
        return LevelText::fixed (value, 2, LevelText::NegativeZero::keepMinus);
    }

    double ms (float value) { return static_cast<double> (value); }

    // The first entry of the smallest delay, in iteration order: ties keep the earlier.
    const SweepStore::Shown* pickEarliest (const std::vector<SweepStore::Shown>& results)
    {
        // Null when there are no results. The pointer leads into the caller's vector, which must
        // outlive it and not be resized meanwhile.
        const SweepStore::Shown* chosen = nullptr;

        for (const auto& result : results)
            if (chosen == nullptr || result.record.delayMs < chosen->record.delayMs)
                chosen = &result;

        return chosen;
    }
}

namespace DelayTableAnalysis
{
    juce::String automaticText() { return u8 ("자동 (가장 빠른 채널)"); }

    // Strictly above the limit: a clarity equal to it is uncertain.
    bool isCertain (float clarity) noexcept { return clarity > SweepStore::certainClarity; }

    std::vector<CardRow> cardRows (const SweepStore& store)
    {
        struct Listed
        {
            const SweepStore::ChannelEntry* entry;
            const Session::Measurement* record;
            const SweepStore::ChannelView* view;
        };

        // shown and arrivals grow together, one entry each per listed channel, so that index k
        // means the same channel in both.
        std::vector<Listed> shown;
        std::vector<DspDelays::Arrival> arrivals;
        const auto& enabled = store.getEnabledChannels();

        for (const auto& entry : store.channels)
        {
            const auto* record = store.findResult (entry.id);

            if (record == nullptr || enabled.count (entry.id) == 0)
                continue;

            // Every listed channel needs a view as well as a record, because the loop below reads
            // its clarity without a null test.
            shown.push_back ({ &entry, record, store.findView (entry.id) });
            arrivals.push_back ({ record->delayMs });
        }

        // Only the listed channels take part, so a disabled channel that arrives later does not
        // lengthen the delays on the cards.
        const auto delaysToAdd = DspDelays::delaysToAdd (arrivals);
        std::vector<CardRow> rows;
        rows.reserve (shown.size());

        for (size_t k = 0; k < shown.size(); ++k)
        {
            const auto& [entry, record, view] = shown[k];
            const bool certain = isCertain (view->clarity);
            // Inversion is reported only when the polarity is certain; an uncertain one gets its
            // own text and warns all the same.
            const bool inverted = certain && ! record->polarityPositive;

            CardRow row;
            row.name = entry->name;
            row.polarityText = u8 (! certain ? "판정 불가" : inverted ? "극성 반전" : "정상");
            // Clipping replaces the delay text altogether. Otherwise the value is floored at zero,
            // so the fixed plus sign never stands before a negative number.
            row.delayText = record->clipped ? u8 ("재측정 필요")
                                            : "+" + twoDecimals (std::max (0.0, delaysToAdd[k])) + " ms";
            row.warn = inverted || ! certain || record->clipped;
            rows.push_back (std::move (row));
        }

        return rows;
    }

    Table build (const SweepStore& store, const juce::String& referenceChannel)
    {
        Table table;
        table.referenceItems.push_back ({ automaticItemId, automaticText() });

        // Held in a named local because pickEarliest returns a pointer into it and the later loops
        // index it.
        const auto results = store.shownResults();
        int n = 0;

        for (const auto& [id, record, view] : results)
        {
            juce::ignoreUnused (record, view);
            const auto name = store.displayNameOf (id);

            // Channels without a name are left out of the picker yet keep their place in
            // referenceIds. If the first of two results is unnamed, the only channel item has id
            // 3, and 3 - 2 = 1 finds the second id.
            if (name.isNotEmpty())
                table.referenceItems.push_back ({ n + 2, name });

            table.referenceIds.push_back (id);
            ++n;
        }

        const auto kept = std::find (table.referenceIds.begin(), table.referenceIds.end(), referenceChannel);

        // The wish is honoured only while that channel is among the results; otherwise the
        // selection keeps its default and the earliest channel becomes the reference.
        if (referenceChannel.isNotEmpty() && kept != table.referenceIds.end())
        {
            table.selectedItemId = static_cast<int> (kept - table.referenceIds.begin()) + 2;
            table.referenceChannel = referenceChannel;
        }

        // Leaves with the picker filled but no rows. Below this line earliest is not null.
        if (results.empty())
            return table;

        std::vector<DspDelays::Arrival> arrivals;
        arrivals.reserve (results.size());

        for (const auto& result : results)
            arrivals.push_back ({ result.record.delayMs });

        const auto* earliest = pickEarliest (results);
        // Found once and passed on, so that the delays to add and the channel named in the closing
        // line rest on the same furthest channel.
        const auto furthest = DspDelays::furthestOf (arrivals);
        const auto delaysToAdd = DspDelays::delaysToAdd (arrivals, furthest);
        const auto& reference = table.referenceChannel.isNotEmpty() ? table.referenceChannel : earliest->id;
        // The reference is an id out of results, and findResult has to know each of those for this
        // dereference to hold.
        const double referenceDelay = ms (store.findResult (reference)->delayMs);

        juce::String instruction;

        for (size_t k = 0; k < results.size(); ++k)
        {
            const auto& [id, data, view] = results[k];
            Row row;
            row.id = id;
            row.name = store.displayNameOf (id);
            row.colour = store.colourFor (id);
            row.delayText = twoDecimals (ms (data.delayMs)) + "ms";
            row.isReference = id == reference;

            if (row.isReference)
            {
                row.vsRefText = u8 ("기준");
            }
            else
            {
                // Later than the reference is positive: 8.25 ms against 10 ms gives "-1.75ms". The
                // sign follows the unrounded difference, so a hair early has no plus.
                const double d = ms (data.delayMs) - referenceDelay;
                row.vsRefText = (d >= 0.0 ? "+" : "") + twoDecimals (d) + "ms";
            }

            row.snrText = LevelText::fixed (ms (data.snrDb), 1, LevelText::NegativeZero::keepMinus);
            row.polarityCertain = isCertain (view.clarity);
            // Raw value, kept even where the text says undecided; read it only along with
            // polarityCertain.
            row.polarityPositive = data.polarityPositive;
            row.polarityText = u8 (! row.polarityCertain ? "판정 불가" : data.polarityPositive ? "정상" : "역상");
            row.clipped = data.clipped;

            const double toAdd = delaysToAdd[k];

            // Small differences up to and including the threshold get no line, though the channel
            // still has its row in the table.
            if (toAdd > instructionThresholdMs)
                instruction << row.name << u8 (": DSP 지연 +") << twoDecimals (toAdd) << u8 (" ms 추가\n");

            table.rows.push_back (std::move (row));
        }

        // Names the channel to leave at zero, but only if at least one line was written and a
        // furthest channel was found.
        if (instruction.isNotEmpty() && furthest.index)
            instruction << "(" << store.displayNameOf (results[*furthest.index].id) << u8 (": 가장 먼 채널 — 지연 0 ms 그대로)");

        table.instruction = instruction.trimEnd();
        return table;
    }

    juce::String referenceForItem (int itemId, const std::vector<juce::String>& referenceIds)
    {
        // An id below 2 or beyond the list yields an empty string, and build takes that as
        // automatic.
        const auto index = static_cast<std::size_t> (itemId - 2);
        return itemId >= 2 && index < referenceIds.size() ? referenceIds[index] : juce::String();
    }
}
