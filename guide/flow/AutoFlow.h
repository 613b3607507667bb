#pragma once

#include "core/ChannelCatalogue.h"
#include "core/CrossoverModel.h"
#include "session/file/SessionData.h"
#include "session/model/Takes.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <vector>

// The guided (AUTO) mode: a fixed sequence of 19 steps, each with its screen, its guide text and
// the automatic check that runs when the installer confirms it. A check reads a snapshot of the
// program's state (Context) and returns a verdict in Korean whose lines carry the values to type
// into the car's DSP. Pure functions on the message thread; nothing is cached.
namespace AutoFlow
{
    enum CheckKind : int
    {
        NoCheck = 0,
        Device = 1,
        Noise = 2,
        Reference = 3,
        Channels = 4,
        Crossover = 5,
        Polarity = 6,
        TimeAlignment = 7,
        LevelMatch = 8,
        LeftRight = 9,
        UnitTarget = 10,
        Distortion = 11,
        Preparation = 12
    };

    // Text members point to string literals that live as long as the process.
    struct Step
    {
        const char* key;        // unique, stored in the progress settings and in sessions
        const char* title;
        const char* screen;     // screen key; "" for a step without a screen, never null
        const char* guide;      // paragraphs separated by "\n\n", bullets beginning with "· "
        bool required;
        int check;              // a CheckKind
        int figure;             // figure kind 0..7 of the manual figures
        bool showFigure;
        const char* back;       // key of the step to return to, or null
    };

    struct Verdict
    {
        // Stored as its integer value in the progress settings and in sessions.
        enum State : int
        {
            Pass = 0,
            Warn = 1,
            Fail = 2,
            Unknown = 3
        };

        State state = Unknown;
        juce::String headline;
        juce::StringArray lines;
    };

    // The state the checks and the assistant read, built fresh for every request.
    struct Context
    {
        bool deviceOpen = false;
        int inputChannels = 0;
        juce::String deviceName;
        double sampleRate = 0.0;
        float noiseDb = 0.0f;           // the response screen's latest level reading (dB SPL when calibrated, else dBFS)
        bool noiseMeasured = false;     // that screen holds a reading taken with its own generator off
        char noiseWeighting = 'A';      // the weighting it was read with: 'A', 'C' or 'Z'
        bool micCalibrated = false;
        float micCalOffset = 0.0f;      // dB SPL = dBFS + offset
        bool micCurveLoaded = false;
        float outputRefDBFS = 0.0f;
        int enabledChannels = 0;
        int crossoverCount = 0;         // crossover-screen channels, enabled or not, with a filter set
        std::map<juce::String, ChannelTarget::Band> crossovers;  // enabled channels with a filter set
        std::vector<float> targetFreqs;
        std::vector<float> targetDb;
        // The curve the scoring screens judge against: the one last applied on the target screen
        // (empty until then, which they read as the house curve). The per-unit check judges with it,
        // as the channel target screen does.
        std::vector<float> appliedTargetFreqs;
        std::vector<float> appliedTargetDb;
        Session::Data session;
    };

    // The table, built once on first call and never changed.
    const std::vector<Step>& steps();

    // Index of the step with exactly this key (case-sensitive), or -1.
    int indexOf (const juce::String& key);

    // The required steps whose recorded state (one per step, in table order; a shorter list leaves
    // the rest unknown) is a failure, by index, ascending.
    std::vector<int> failedRequired (const std::vector<int>& states);

    // What the end of the flow says. With every required step through: "모든 단계를 마쳤습니다. …".
    // A required step may be postponed with its check failed ("나중에 (필수 단계)"); the end then
    // names each one still failed, numbered as the step list numbers them, instead of claiming the
    // work done.
    juce::String completionMessage (const std::vector<int>& states);

    // Arithmetic mean summed in double; callers pass non-empty lists.
    float mean (const std::vector<float>& values);

    // The measurement's level between 200 Hz and 4 kHz as ChannelLevels::bandLevel reads it (the
    // reports list the same): false, level untouched, where it reads none.
    bool bandLevel (const Session::Measurement& m, float& level);

    // Largest minus smallest delayMs of a list of two or more, else 0.
    float delaySpread (const Session::Takes& list);

    // The catalogue has a channel with this id on the left (side 0) or the right (side 1); the
    // one-argument forms read the process catalogue.
    bool isLeftChannel (const juce::String& id, const ChannelCatalogue& catalogue);
    bool isRightChannel (const juce::String& id, const ChannelCatalogue& catalogue);
    bool isLeftChannel (const juce::String& id);
    bool isRightChannel (const juce::String& id);

    // The per-unit tone check's verdict from its scores, in list order, apart from the scoring so
    // that its thresholds and texts can be checked on chosen scores. excluded counts the channels
    // left out as too quiet.
    struct UnitScore
    {
        juce::String name;
        float score = 0.0f;
        std::optional<TargetDeviation::Suggestion> firstCorrection;  // the largest deviation, if any
    };
    Verdict unitTargetVerdict (std::vector<UnitScore> scores, int excluded);

    // Runs the step's check on the snapshot. Names and sides come from the given catalogue; the
    // two-argument form reads the process catalogue.
    Verdict evaluate (const Step& step, const Context& context, const ChannelCatalogue& catalogue);
    Verdict evaluate (const Step& step, const Context& context);
}
