/*
 * Turns AUTO mode's current step and per-step states into two short texts and back, and moves
 * those texts in and out of a JUCE properties file. Steps are stored by key rather than by index,
 * and every lookup goes through the AutoFlow table, so a stored key still finds its step after the
 * table is reordered. Reading falls back to "nothing to resume" or "unknown" where a text does not
 * fit.
 */
#include "guide/AutoProgressFile.h"

#include "core/SettingsFolder.h"
#include "guide/flow/AutoFlow.h"

#include <algorithm>

namespace
{
    constexpr int unknown = AutoFlow::Verdict::Unknown;

    // A verdict state from a piece's value: an optional sign and digits, nothing else before the
    // digits end; anything else, or a number outside 0..3, is unknown.
    int stateFrom (const juce::String& value)
    {
        // "2" and "2x" give 2, "-0" gives 0, while "-1", "7" and an empty text give 3 (unknown).
        auto p = value.getCharPointer();
        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        if (! p.isDigit())
            return unknown;

        int n = 0;

        // Stopping once n passes 3 keeps a long run of digits from overflowing: n is at most 3
        // before a digit is added, so it never exceeds 39.
        while (p.isDigit() && n <= unknown)
            n = n * 10 + (p.getAndAdvance() - '0');

        return (! negative || n == 0) && n <= unknown ? n : unknown;
    }
}

namespace AutoProgressFile
{
    juce::String stepText (int step)
    {
        const auto& steps = AutoFlow::steps();

        // An empty table would make the clamp's upper bound -1, below its lower bound, which
        // std::clamp does not allow.
        if (steps.empty())
            return {};

        return steps[static_cast<size_t> (std::clamp (step, 0, static_cast<int> (steps.size()) - 1))].key;
    }

    juce::String statesText (const std::vector<int>& states)
    {
        const auto& steps = AutoFlow::steps();
        juce::StringArray pairs;

        for (size_t i = 0; i < steps.size() && i < states.size(); ++i)
            pairs.add (juce::String (steps[i].key) + "=" + juce::String (states[i]));

        return pairs.joinIntoString (";");
    }

    int stepFrom (const juce::String& text)
    {
        return text.isEmpty() ? -1 : AutoFlow::indexOf (text);
    }

    std::vector<int> statesFrom (const juce::String& text)
    {
        std::vector<int> states (AutoFlow::steps().size(), unknown);

        // Split at every ";", empty pieces kept (they name no step).
        juce::StringArray pieces;
        pieces.addTokens (text, ";", {});

        for (const auto& piece : pieces)
        {
            const bool hasValue = piece.containsChar ('=');
            const auto key = hasValue ? piece.upToFirstOccurrenceOf ("=", false, false) : piece;
            const int index = AutoFlow::indexOf (key);

            if (index >= 0)
                states[static_cast<size_t> (index)] = hasValue ? stateFrom (piece.fromFirstOccurrenceOf ("=", false, false)) : unknown;
        }

        return states;
    }

    Saved read (const juce::PropertiesFile& file)
    {
        Saved saved;
        saved.step = stepFrom (file.getValue ("step"));
        // States count only together with a step: when the stored step names none, even a readable
        // "states" text is passed over.
        saved.states = saved.step >= 0 ? statesFrom (file.getValue ("states"))
                                       : std::vector<int> (AutoFlow::steps().size(), unknown);
        return saved;
    }

    void write (juce::PropertiesFile& file, int step, const std::vector<int>& states)
    {
        file.setValue ("step", stepText (step));
        file.setValue ("states", statesText (states));

        // Setting a value equal to the stored one does not mark the file as changed, so repeating
        // the same progress causes no disk write.
        if (file.needsToBeSaved())
            file.save();
    }

    void clear (juce::PropertiesFile& file)
    {
        file.removeValue ("step");
        file.removeValue ("states");

        if (file.needsToBeSaved())
            file.save();
    }

    juce::File location()
    {
        return SettingsFolder::file ("ZEL Auto Progress.settings");
    }

    std::unique_ptr<juce::PropertiesFile> open()
    {
        const auto file = location();
        file.getParentDirectory().createDirectory();
        return std::make_unique<juce::PropertiesFile> (file, SettingsFolder::propertiesOptions ("ZEL Auto Progress"));
    }
}
