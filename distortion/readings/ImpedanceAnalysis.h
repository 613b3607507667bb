#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The impedance screen's arithmetic without GUI: the sweep it plays, the capture it waits for, the
// voltage-divider analysis of the two inputs into |Z| and phase, the resonance search and the texts.
namespace Impedance
{
    constexpr double sweepStartHz = 20.0;
    constexpr double sweepEndHz = 20000.0;
    constexpr float defaultRefOhms = 10.0f;

    // One measurement at a rate: a 2 s sweep, a capture of the sweep and 0.3 s of its decay, room
    // reserved beyond that, and the FFT the analysis runs (the smallest power of two not below twice
    // the sweep).
    struct Plan
    {
        int sweepSamples = 0;
        int targetSamples = 0;
        int reservedSamples = 0;
        int fftSize = 0;
    };

    Plan planMeasurement (double sampleRate);

    // How long a run waits for a capture that never completes (no device, no input): the sweep plus
    // two seconds.
    double captureTimeoutSeconds (double sampleRate);

    // The exponential sine sweep 20 Hz to 20 kHz at amplitude 0.5, plan.sweepSamples long.
    std::vector<float> makeSweep (double sampleRate);

    // |Z| and phase per FFT bin from 20 Hz to 20 kHz.
    struct Curve
    {
        std::vector<float> freqs;    // Hz
        std::vector<float> ohms;     // |Z|
        std::vector<float> degrees;  // phase of the speaker voltage against the current
        int fftSize = 0;
    };

    // speaker: input 1, across the speaker; reference: input 2, across R_ref. At most the first
    // `length` samples of each are analysed, zero-padded to the smallest power of two not below twice
    // that. The screen passes its whole capture (the sweep and 0.3 s): cut at the sweep's own length,
    // the device's round trip would push the sweep's last milliseconds, its top frequencies, past the
    // cut, and |Z| would read several percent off near 20 kHz. At the usual rates the transform is
    // the same size either way. Empty captures give an empty curve.
    Curve analyse (const std::vector<float>& speaker, const std::vector<float>& reference, int length,
                   double sampleRate, float refOhms);

    // What the result line reports.
    struct Summary
    {
        float zMinOhms = 0.0f;
        float resonanceHz = -1.0f;   // below 0: no resonance in the measured range
        bool valid = false;          // the curve had points
    };

    Summary summarise (const Curve& curve);

    // The resonance: the highest local maximum of |Z| standing at least 15 % above the curve's minimum
    // and above both ends of its window, searched on |Z| resampled to 1/48 octave from 20 Hz to
    // 20 kHz with a window of a third of an octave either side and refined by a parabola in log
    // frequency. Below 0 when there is none (fewer than 16 points, a minimum not above 0, no peak).
    float findResonanceHz (const std::vector<float>& freqs, const std::vector<float>& ohms);

    // The same rules on the linear bin grid with a half-window of max(3, P / 100) points: an index, or
    // -1. Its window is about 200 Hz at 48 kHz, so it cannot see a woofer's resonance; kept as the
    // cross-check of the search above where both apply.
    int findResonanceIndexLinear (const std::vector<float>& ohms);

    // The log-frequency grid the search runs on: 20 Hz x 2^(k/48) up to 20 kHz, each point the mean
    // of the bins within 1/96 octave of it, or where fewer than three fall that close the value
    // interpolated between the bins either side (the nearest bin beyond the ends of the list).
    struct LogGrid
    {
        std::vector<double> freqs, ohms;
    };

    LogGrid resampleLog (const std::vector<float>& freqs, const std::vector<float>& ohms);

    // The axis top after a measurement: max(32, 1.1 x the largest |Z|); 32 without points.
    float autoTopOhms (const std::vector<float>& ohms);

    // Texts.
    juce::String refLabelText (float ohms);            // "기준 저항: 10.0 Ω"
    juce::String resultText (const Summary& summary);  // "Fs = 45 Hz  |  최소 임피던스 3.2 Ω"
    juce::String measuringText();
    juce::String doneText();
    juce::String noInputText();
    juce::String needTwoInputsText();
    juce::String noReferenceText();
    juce::String noPointsText();
    juce::String hintText();
}
