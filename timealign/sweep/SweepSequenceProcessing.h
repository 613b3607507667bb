#pragma once

#include "timealign/sweep/SweepProcessing.h"

#include <map>
#include <vector>

// The measurement of the time-alignment screen over channels: one channel on request, or every
// enabled channel in the order of the channel list. Before each channel the sequence sends the sweep
// to the interface output assigned to that channel; a channel without one makes it pause until the
// user has let only that channel sound in the car's DSP and presses continue (a one-channel queue
// never pauses). The next channel starts 450 ms after the previous one's result. A channel whose
// pass the device refuses (an output it does not have, no device) stops the sequence there with the
// refusal in the hint line: measuring on regardless would store silence as that channel. Without a
// running device the sequence does not start, and it never pauses for a channel it could not measure.
//
// The screen derives from this class: its buttons call measureChannel, startSequence, sequenceStep
// and stopSequence, and it shows what the members and hooks below say. Message thread only.
class SweepSequenceProcessing : public SweepProcessing
{
public:
    // The engine and the model must outlive the sequence.
    SweepSequenceProcessing (AudioEngine& engine, SessionModel& model);

    // The output choice: item 1 sends the sweep to every output, items 2..9 to output 1..8.
    static constexpr int allOutputsItem = 1;
    static constexpr int numOutputItems = 8;

    // From a channel's result to the start of the next channel of the sequence, at least.
    static constexpr int continuationDelayMs = 450;

    //==============================================================================================
    // The output a pass for the channel uses: its assigned one, else the output choice's (-1 for
    // every output).
    int outputFor (const juce::String& channelId) const;

    // One channel on its output. The output is set even while a pass records (the start is then
    // ignored). False when the device refuses the pass; the reason is in the hint line.
    bool measureChannel (const juce::String& channelId);

    // Every enabled channel in list order; nothing while a pass or a sequence runs.
    void startSequence();

    // The next channel: measured, or paused before, or the sequence finishes. resume is true only
    // for the user's continue (who clears sequencePaused first).
    void sequenceStep (bool resume);

    // Ends the sequence; a running pass goes on until the caller stops it.
    void stopSequence() override;

    //==============================================================================================
    std::vector<juce::String> sequenceQueue;       // channel ids, in channel list order
    int sequenceIndex = 0;                         // the next channel in the queue
    bool sequenceRunning = false;                  // also while paused
    bool sequencePaused = false;                   // waits for the user's continue
    std::map<juce::String, int> outputAssignments; // channel id -> output index 0..7
    int outputChoiceId = allOutputsItem;           // the output choice's selected item id

    //==============================================================================================
    // What the screen shows

    enum class ButtonStyle { accent, danger };

    juce::String sequenceButtonText;               // "전 채널 연속 측정" when idle
    ButtonStyle sequenceButtonStyle = ButtonStyle::accent;
    bool stopButtonShown = false;

protected:
    bool isSequenceRunning() const override { return sequenceRunning; }
    void sequenceResultStored() override;

    // Hooks of the screen; each does nothing here.
    virtual void sequenceButtonChanged() {}
    virtual void stopButtonChanged() {}
    virtual void layOutAgain() {}                   // the stop button came or went
    virtual void showDspValues (bool /*shown*/) {}
    virtual void showLanesAfterDelay (bool /*afterDelay*/) {}

private:
    bool passRunning() const noexcept;
    void setSequenceButton (const juce::String& text, ButtonStyle style);
    void showStopButton (bool shown);
    void showHint (const juce::String& text);

    // Counts the starts and stops of sequences; a continuation runs only within its own sequence.
    int sequenceGeneration = 0;
};
