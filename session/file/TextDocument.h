#pragma once

#include "core/DocumentFile.h"
#include "session/file/SessionData.h"
#include "session/model/Takes.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The number texts that the session's documents share (the HTML report, the CSV table and the
// report pages), so that one value reads the same in all three. Decimals go through
// LevelText::fixed: a point as the decimal mark, halves rounded away from zero.
namespace Session
{
    // A value truncated toward zero into an int, defined for every input: NaN gives 0, infinities
    // and values beyond the int range give INT_MIN or INT_MAX. Frequencies come from files the
    // user opens, so nothing here may be undefined.
    int truncatedInt (double value) noexcept;

    // The value truncated toward zero as a whole number ("31" for 31.5 Hz); NaN reads "--".
    juce::String wholeNumberText (double value);

    // A worst distortion reading: "0.35% @ 1.25 kHz", as every screen writes it (LevelText). A reading of 0 % at 0 Hz means the analysis
    // found no value standing clear of its own floor and reads "측정 한계 아래".
    juce::String worstReadingText (double percent, double hz);

    // The label of an octave band centre in the acoustics tables, the heading naming the unit:
    // "63", "125", "1k", "8k" (LevelText::hertzShort).
    juce::String bandCentreLabel (double hz);

    // The delay to add to each channel, in list order, ms: the latest arrival of all the channels
    // minus its own (DspDelays).
    std::vector<double> delaysToAddMs (const Takes& channels);

    // The delay to add to a channel that arrives `differenceMs` before the latest one, as the
    // channel tables write it: "+2.26 ms", or "기준 (0)" within 0.005 ms of the latest.
    juce::String delayToAddText (double differenceMs);

    // The message of a refused write: a full disk named as such ("디스크 공간이 부족해 리포트를
    // 저장할 수 없습니다. …", `subject` carrying its particle), any other refusal the writer's own
    // `otherwise`.
    juce::String refusalText (DocumentFile::Outcome outcome, const juce::String& subject, const juce::String& otherwise);

    // What the channel tables say of their level columns ("레벨 차", "DSP 게인"), in the HTML
    // report and the report pages alike.
    juce::String levelNote();

    // The text's UTF-8 bytes with every LF that is not already preceded by CR written as CR LF: the
    // line ends of the documents, whatever line breaks the user typed into a field.
    std::string withCrLf (const std::string& text);

    // The required guided-mode steps whose last check failed, as the reports list them: "8. 채널별
    // 극성 확인", numbered by their place in the record's list (the step table's order in a
    // snapshot). Only entries that know their title and that they are required count, so a record
    // read from a file lists none.
    juce::StringArray failedRequiredSteps (const SavedAutoProgress& progress);

    // Local time to the minute, "2025-03-14 09:26", from integer fields (no C locale).
    juce::String minuteText (juce::Time time);
}
