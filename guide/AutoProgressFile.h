#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

// The guided mode's saved progress, "ZEL Auto Progress.settings" in the settings folder, so that
// the mode can be resumed in a later run. Two keys: "step", the key of the current step, and
// "states", one "key=state" pair per step joined with ";" ("prep=0;device=0;reflevel=1;...").
// States are AutoFlow::Verdict::State values, 0 pass to 3 unknown.
//
// The texts are made and read by pure functions; the file functions only move them in and out.
// Message thread.
namespace AutoProgressFile
{
    // The current step's key, the step held to the table first.
    juce::String stepText (int step);

    // One pair per step for as many steps as there are both steps and states.
    juce::String statesText (const std::vector<int>& states);

    // The step a key names, -1 for an empty text or a key that names no step.
    int stepFrom (const juce::String& text);

    // One state per step. A piece "key=value" whose key names a step sets that step (a later piece
    // of the same key wins); a value that is missing, not a number or outside 0..3 reads as 3
    // (unknown): a damaged file never passes a step. Pieces naming no step are ignored.
    std::vector<int> statesFrom (const juce::String& text);

    struct Saved
    {
        int step = -1;              // -1: nothing to resume
        std::vector<int> states;    // one per step
    };

    Saved read (const juce::PropertiesFile& file);

    // Sets both keys and saves at once (a failed save is not reported; the mode goes on).
    void write (juce::PropertiesFile& file, int step, const std::vector<int>& states);

    // Removes both keys and saves at once: the flow was finished.
    void clear (juce::PropertiesFile& file);

    // The file in the settings folder as it is now, XML, keys case-sensitive.
    juce::File location();
    std::unique_ptr<juce::PropertiesFile> open();
}
