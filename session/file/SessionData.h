#pragma once

#include "session/model/AcousticsResult.h"
#include "session/model/Measurement.h"
#include "session/model/Takes.h"
#include "session/model/SessionRecords.h"

#include <juce_core/juce_core.h>

#include <vector>

// One whole tuning session as one value: what the session file holds, and what the reports, the
// guided mode's checks and the assistant read. It keeps the session model's own records; the
// snapshot that fills it and the restore that empties it back into the model live with the shell.
namespace Session
{
    // The live EQ's gains of one channel id (empty: the gains used with no channel chosen), one
    // per ISO third-octave band, dB.
    struct LiveEqEntry
    {
        juce::String channel;
        std::vector<float> gains;
    };

    // One EQ recommendation history entry: its selection key ("*" for every channel), the gains
    // last applied (dB) and the round counter.
    struct RecommendEntry
    {
        juce::String key;
        std::vector<float> gains;
        int round = 0;
    };

    struct Corrections
    {
        std::vector<LiveEqEntry> liveEq;
        bool liveEqOn = false;
        std::vector<RecommendEntry> recommend;
    };

    // The stored state of one guided-mode step: 0 pass, 1 warning, 2 fail, 3 unknown. A record
    // read from a file keeps whatever number the file held. The step's title and whether it is
    // required come from the step table when the record is a snapshot of the program; the file
    // keeps neither (a record read from a file has them empty and false).
    struct AutoStepState
    {
        juce::String key;
        int state = 3;
        juce::String title;
        bool required = false;
    };

    // The guided mode's progress as a session carries it, keyed by step. A step below 0 means the
    // session carries none (and then there are no states).
    struct SavedAutoProgress
    {
        int step = -1;
        std::vector<AutoStepState> states;
    };

    struct Data
    {
        juce::String title;
        juce::String vehicle;
        juce::String engineer;
        juce::String notes;                 // may hold line breaks
        juce::String createdAt;             // the save time of the file it was read from; never set otherwise

        float outputRefDBFS = 0.0f;
        float targetSPL = 0.0f;
        float inputTargetDBFS = 0.0f;
        float micCalOffset = 0.0f;          // dB SPL = dBFS + offset
        bool micCalibrated = false;
        juce::String micCalFile;            // file name of the microphone curve, empty when none

        // Shared with the session model and never changed: a copy of the record copies no curve.
        Takes channels;                     // every channel's current sweep result
        Takes baseline;                     // every channel's take from before the corrections

        Corrections corrections;
        SavedAutoProgress autoProgress;

        int loadedFormat = 0;               // 0: not read from a file; else the file's format (1 or 2)

        SweptDistortion distortion;         // written only when distortion.result.valid
        AcousticsResult acoustics;          // written only when acoustics.valid

        juce::String app;                   // version of the program that built the record
    };
}
