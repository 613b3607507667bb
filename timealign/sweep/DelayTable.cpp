/*
 * Turns the sweep results of a SweepStore into display rows: cardRows for the enabled channels in
 * channel-list order, build for every result in the order of the results map. build also fills the
 * reference picker, measures each channel against the chosen reference and writes the delay
 * instruction against the furthest channel. A picker item id is the result's index plus 2; build
 * hands these out and referenceForItem turns them back into channel ids, so both must change
 * together. The store is only read.
 */
#include "timealign/sweep/DelayTable.h"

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

    // The first entry of the largest (or smallest) delay, in iteration order: ties keep the earlier.
    template <typename Better>
    const juce::String* pick (const std::map<juce::String, SweepStore::ChannelData>& results, Better better)
    {
        // Stays null for an empty map, so callers check for results first. Otherwise it points at
        // a key inside the map and is valid only while that entry exists.
        const juce::String* chosen = nullptr;
        float chosenDelay = 0.0f;

        for (const auto& [id, data] : results)
        {
            if (chosen == nullptr || better (data.delayMs, chosenDelay))
            {
                chosen = &id;
                chosenDelay = data.delayMs;
            }
        }

        return chosen;
    }
}

namespace DelayTable
{
    juce::String automaticText() { return u8 ("자동 (가장 빠른 채널)"); }

    // A clarity exactly at the limit counts as uncertain.
    bool isCertain (float clarity) noexcept { return clarity > SweepStore::certainClarity; }

    std::vector<CardRow> cardRows (const SweepStore& store)
    {
        // Two passes: the furthest delay must be known before the first card text can be written.
        std::vector<const SweepStore::ChannelEntry*> shown;
        float furthest = 0.0f;

        for (const auto& entry : store.channels)
        {
            const auto found = store.results.find (entry.id);

            if (found == store.results.end() || store.enabledIds.count (entry.id) == 0)
                continue;

            // The first listed channel sets the value outright; comparing it with the initial 0
            // would give a wrong maximum if all delays were negative.
            furthest = shown.empty() ? found->second.delayMs : std::max (furthest, found->second.delayMs);
            shown.push_back (&entry);
        }

        std::vector<CardRow> rows;
        rows.reserve (shown.size());

        for (const auto* entry : shown)
        {
            const auto& data = store.results.at (entry->id);
            const bool certain = isCertain (data.clarity);
            // An uncertain polarity is never called inverted, but it still raises the warning
            // below.
            const bool inverted = certain && ! data.polarityPositive;

            CardRow row;
            row.name = entry->name;
            row.polarityText = u8 (! certain ? "판정 불가" : inverted ? "극성 반전" : "정상");
            // Delay up to the furthest listed channel: with arrivals of 10 and 12.5 ms the cards
            // read "+2.50 ms" and "+0.00 ms". A clipped take shows the request to measure again
            // instead of a number.
            row.delayText = data.clipped ? u8 ("재측정 필요")
                                         : "+" + twoDecimals (std::max (0.0, ms (furthest) - ms (data.delayMs))) + " ms";
            row.warn = inverted || ! certain || data.clipped;
            rows.push_back (std::move (row));
        }

        return rows;
    }

    Table build (const SweepStore& store, const juce::String& referenceChannel)
    {
        Table table;
        table.referenceItems.push_back ({ automaticItemId, automaticText() });

        int n = 0;

        for (const auto& [id, data] : store.results)
        {
            juce::ignoreUnused (data);
            const auto name = store.displayNameOf (id);

            // An unnamed channel gets no picker item, but its id is still stored and n still
            // advances, so item ids keep matching the list. With the second of three results
            // unnamed, the items are 2 and 4, and 4 still leads to referenceIds[2].
            if (name.isNotEmpty())
                table.referenceItems.push_back ({ n + 2, name });

            table.referenceIds.push_back (id);
            ++n;
        }

        const auto kept = std::find (table.referenceIds.begin(), table.referenceIds.end(), referenceChannel);

        // A remembered reference without a result is dropped: the table keeps its default
        // selection and the earliest channel serves below.
        if (referenceChannel.isNotEmpty() && kept != table.referenceIds.end())
        {
            table.selectedItemId = static_cast<int> (kept - table.referenceIds.begin()) + 2;
            table.referenceChannel = referenceChannel;
        }

        // The picker is complete even without results; from here on pick must find an entry, since
        // its pointer is dereferenced.
        if (store.results.empty())
            return table;

        const auto* reference = table.referenceChannel.isNotEmpty()
                                    ? &table.referenceChannel
                                    : pick (store.results, [] (float a, float b) { return a < b; });
        const auto* furthest = pick (store.results, [] (float a, float b) { return a > b; });
        const double referenceDelay = ms (store.results.at (*reference).delayMs);
        const double furthestDelay = ms (store.results.at (*furthest).delayMs);

        juce::String instruction;

        for (const auto& [id, data] : store.results)
        {
            Row row;
            row.id = id;
            row.name = store.displayNameOf (id);
            row.colour = store.colourFor (id);
            row.delayText = twoDecimals (ms (data.delayMs)) + "ms";
            row.isReference = id == *reference;

            if (row.isReference)
            {
                row.vsRefText = u8 ("기준");
            }
            else
            {
                // Positive means later than the reference: 12.5 ms against 10 ms reads "+2.50ms".
                // The plus depends on the unrounded value, so -0.004 reads "-0.00ms".
                const double d = ms (data.delayMs) - referenceDelay;
                row.vsRefText = (d >= 0.0 ? "+" : "") + twoDecimals (d) + "ms";
            }

            row.snrText = LevelText::fixed (ms (data.snrDb), 1, LevelText::NegativeZero::keepMinus);
            row.polarityCertain = isCertain (data.clarity);
            // Copied even when uncertain, so it means something only together with
            // polarityCertain.
            row.polarityPositive = data.polarityPositive;
            row.polarityText = u8 (! row.polarityCertain ? "판정 불가" : data.polarityPositive ? "정상" : "역상");
            row.clipped = data.clipped;

            // Counted from the furthest channel, not from the reference, so choosing another
            // reference changes vsRefText but never the instruction.
            const double toAdd = furthestDelay - ms (data.delayMs);

            if (toAdd > instructionThresholdMs)
                instruction << row.name << ": add +" << twoDecimals (toAdd) << "ms DSP delay\n";

            table.rows.push_back (std::move (row));
        }

        // The closing line appears only when some channel needs delay; otherwise the instruction
        // stays empty.
        if (instruction.isNotEmpty())
            instruction << "(" << store.displayNameOf (*furthest) << " is furthest -- leave it at 0ms)";

        table.instruction = instruction.trimEnd();
        return table;
    }

    juce::String referenceForItem (int itemId, const std::vector<juce::String>& referenceIds)
    {
        // Item ids below 2 or past the end give an empty string, which build treats as the
        // automatic choice.
        const auto index = static_cast<std::size_t> (itemId - 2);
        return itemId >= 2 && index < referenceIds.size() ? referenceIds[index] : juce::String();
    }
}
