#pragma once

#include "session/model/AcousticsResult.h"
#include "session/model/CrossoverSettings.h"
#include "session/model/DistortionResult.h"
#include "session/model/Measurement.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <vector>

// The records the session model keeps besides the sweep measurements and the two analysis results:
// plain values, copied whole, with the defaults of "nothing measured yet".
namespace Session
{
    constexpr size_t numEqBands = 31;
    using EqGains = std::array<float, numEqBands>;   // dB per ISO third-octave band, 20 Hz .. 20 kHz

    // The live graphic EQ: the gains kept per channel id (the empty id holds the gains used with
    // no channel chosen) and its switch.
    struct LiveEq
    {
        std::map<juce::String, EqGains> gains;
        bool on = false;
    };

    // One applied EQ recommendation: the selection key ("idL+idR", "*" for every channel), its
    // gains and how many rounds were applied under that key.
    struct RecommendRound
    {
        juce::String key;
        EqGains gains {};
        int round = 1;
    };

    // The swept distortion result with the text of the output selection it is reported under
    // ("출력: 전체", "출력: 2") and the sweep it was taken with, from which the analysis's own
    // floor for that sweep is rebuilt: a held or loaded result rates as it did when it was taken.
    // A sample rate of 0: the sweep is not known (a file of an earlier version), and the result is
    // rated against the take's own noise alone.
    //
    // The result's series hold what the rating stated: a point it left unrated carries
    // unratedMark in THD, H2 to H5 and Rub&Buzz, a reading within the take's noise 0.
    struct SweptDistortion
    {
        static constexpr float unratedMark = -1.0f;

        DistortionResult result;
        juce::String channelName;
        double sampleRate = 0.0;
        int sweepLengthMs = 0;
        double sweepStartHz = 0.0;
        double sweepEndHz = 0.0;

        bool knowsSweep() const noexcept { return sampleRate > 0.0 && sweepLengthMs > 0 && sweepEndHz > sweepStartHz; }
    };

    // A target curve: frequencies in Hz, ascending, and levels in dB, one per frequency.
    struct TargetCurve
    {
        std::vector<float> freqs;
        std::vector<float> db;

        bool isEmpty() const noexcept { return freqs.empty(); }
    };

    // The response screen's latest level reading, kept so that it still counts after the user has
    // left that screen.
    struct NoiseReading
    {
        bool valid = false;          // a reading was taken
        float levelDb = 0.0f;        // weighted level plus the microphone offset
        bool generatorOff = false;   // taken with the screen's own generator silent: the car's noise
        bool calibrated = false;     // the offset was a calibrated one: the level is in dB SPL
        char weighting = 'A';        // the meter's weighting: 'A', 'C' or 'Z'
    };

    // The guided mode's progress: whether it runs, the current step and one state per step
    // (0 pass, 1 warning, 2 fail, 3 unknown).
    struct AutoProgress
    {
        static constexpr int numSteps = 19;
        static constexpr int unknown = 3;

        bool active = false;
        int step = 0;
        std::vector<int> states = std::vector<int> (numSteps, unknown);
    };

    // The imaging screen's verdict on where the stage sits.
    struct ImagingVerdict
    {
        bool valid = false;
        juce::String headline;
        juce::String detail;
        float position = 0.0f;       // -1 far left .. +1 far right
    };

    // One saved level reading of a level screen: the row it belongs to (a channel id, or "L"/"R"
    // on the left/right screen), its name, the output it was measured on (-1: every output) and
    // its level in dBFS.
    struct LevelReading
    {
        juce::String id;
        juce::String name;
        int output = -1;
        float levelDb = 0.0f;
    };

    // The impedance screen's last sweep, summarised.
    struct ImpedanceSummary
    {
        bool valid = false;
        float refOhms = 0.0f;        // the reference resistor it was measured with
        float reOhms = 0.0f;         // the lowest |Z| of the curve (the voice coil's resistance, near enough)
        float fsHz = -1.0f;          // the resonance; below 0 when the curve shows none
        float maxOhms = 0.0f;        // the highest |Z|
        float fromHz = 0.0f;         // the curve's range
        float toHz = 0.0f;
    };

    // The tone screen's last analysed reading.
    struct ToneDistortion
    {
        bool valid = false;          // a reading with a measured outcome
        bool imd = false;            // two-tone intermodulation rather than single-tone THD
        float percent = 0.0f;
        float frequencyHz = 0.0f;    // the tone (THD) or the lower tone (IMD)
    };

    // The channel-centre screen's result for one row.
    struct CentreOffset
    {
        juce::String label;          // the row as the screen names it
        bool valid = false;
        float levelDiffDb = 0.0f;    // first pass minus second
        float delayDiffMs = 0.0f;
    };

    // The whole-car response score against the target.
    struct SplScore
    {
        bool valid = false;
        float score = 0.0f;          // 0 .. 100
    };
}
