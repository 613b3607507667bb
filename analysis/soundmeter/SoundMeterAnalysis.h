#pragma once

#include "core/TransferAnalyser.h"

#include <juce_core/juce_core.h>

// The response analysis screen's rules that depend on nothing but their arguments: how its controls
// turn into averaging constants, level windows and analyser settings. The screen calls them from its
// handlers and its tick; the tests read them without a screen or a device.
namespace SoundMeterAnalysis
{
    // The averaging-mode box's ids.
    enum AveragingMode { lpf = 1, fifo = 2, off = 3 };

    // The LPF average of the microphone spectrum at the 66 ms tick (about 15 per second): the
    // smoothing factor for the averaging-amount id (1..6). Amount 2 has its corner at 0.5 Hz, 3 at
    // 1 Hz, every other amount at 0.25 Hz.
    float lpfAlpha (int amountId) noexcept;

    // How many spectra the FIFO average keeps for the averaging-amount id: 4, 8, 16, 32, 64 for
    // ids 1..5, 100 otherwise.
    int fifoLength (int amountId) noexcept;

    // Samples in the level reading's 50 ms window: the rate times 0.05 truncated, at most the ring's
    // 65,536 and at least 1, so the RMS never divides by zero.
    int levelWindowSamples (double sampleRate) noexcept;

    // The impulse window after the peak for an analyser frame of 2^fftOrder points: 85 % of the
    // frame less the 5 ms before the peak, kept within 50..3000 ms. At small orders and high rates
    // the 50 ms floor is longer than the frame itself; the analyser then shows the whole frame.
    float irPostMs (int fftOrder, double sampleRate) noexcept;

    // The analyser's settings from the FFT-size box id (1..5: 4,096 to 65,536 points), the
    // averaging-mode id and the window box id (1..4: Hann, Hamming, Blackman, rectangular).
    TransferSettings analyserSettings (int fftSizeId, int averagingModeId, int windowId, double sampleRate) noexcept;

    // The reference trim as typed or stepped: clamped to -40..40 dB (a value that is not a number
    // reads 0), the linear gain the analyser's reference is multiplied by, and the label's text.
    struct ReferenceTrim
    {
        float trimDb = 0.0f;
        float gain = 1.0f;
        juce::String text;
    };

    ReferenceTrim referenceTrim (float requestedDb);
}
