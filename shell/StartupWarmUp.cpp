#include "shell/StartupWarmUp.h"

#include "core/LogSweep.h"
#include "core/PhaseAnalysis.h"
#include "core/RealFft.h"
#include "core/RoomAcoustics.h"
#include "core/SeededNoise.h"
#include "core/TransferAnalyser.h"
#include "distortion/readings/AcousticsAnalysis.h"
#include "distortion/readings/SweptDistortionAnalysis.h"
#include "distortion/readings/ToneDistortionAnalysis.h"
#include "timealign/sweep/SweepAnalysis.h"
#include "timealign/sweep/WaterfallAnalysis.h"

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    // The rate every screen starts at until a device says otherwise.
    constexpr double rate = 48000.0;

    // What the message thread's heap is given warm: about what building the main component and a
    // first measurement on each screen take from it (the main component 32 MB, a first sweep
    // analysis of 1 s and the phase split of its result 13 MB).
    constexpr std::size_t messageThreadHeapBytes = std::size_t { 48 } << 20;

    // The analysers the main component makes as it builds the screens (the input and output
    // spectra, the transfer analysers) plan their default sizes as they are made, on the message
    // thread: planned here first, they find them ready.
    void mainComponentsAnalysers()
    {
        const RealFft inputSpectrum (14);
        const TransferFrameAnalysis transfer;
        RealFft::prepareSizesInUse();
    }

    // The transfer analyser's frames at every size a screen offers (the response analysis screen's
    // box and the acoustics screen's, 2^9 to 2^17), each a first frame after a reset, which also
    // runs the alignment: a measurement that lags the reference by 10 ms.
    void transferFrames()
    {
        TransferSettings settings;
        settings.minFrames = 1;
        const auto x = SeededNoise::uniform (3 << TransferSettings::maxFftOrder, 4, 0.5f);
        std::vector<float> y (x.size(), 0.0f);
        for (std::size_t t = 480; t < x.size(); ++t)
            y[t] = 0.5f * x[t - 480];

        TransferFrameAnalysis analysis;
        TransferResult result;
        for (int order = TransferSettings::minFftOrder; order <= TransferSettings::maxFftOrder; ++order)
        {
            settings.fftOrder = order;
            const int n = 1 << order;
            analysis.restart();
            analysis.analyse (x.data() + n, n / 2, y.data() + n, settings, result);
        }
    }

    // The time-alignment screen's first sweep (1 s) through a path that only delays it, analysed as
    // a channel: the deconvolution's sizes, and the unity path of the sweep the screen plays first,
    // which the analysis keeps for every channel measured with it. Then what the screens built on
    // the channel's result run on it: the waterfall at its first step and length, and the phase
    // split.
    void sweepAndItsScreens()
    {
        const auto sweep = generateLogSweep (rate, 1000, SweepAnalysis::startHz, SweepAnalysis::endHz);
        const auto preRoll = SweepAnalysis::preRollSamples (rate);
        std::vector<float> recording (static_cast<std::size_t> (SweepAnalysis::captureLength (rate, 1000)), 0.0f);
        const auto start = static_cast<std::size_t> (preRoll) + 178;
        for (std::size_t i = 0; i < sweep.sweep.size() && start + i < recording.size(); ++i)
            recording[start + i] = 0.5f * SweepAnalysis::playbackAmplitude * sweep.sweep[i];

        const auto result = SweepAnalysis::analyse (recording, sweep, preRoll, true);
        if (! result.valid)
            return;

        WaterfallAnalysis::compute (result.ir, rate, WaterfallAnalysis::stepMsForId (WaterfallAnalysis::defaultStepId),
                                    WaterfallAnalysis::lengthMsForId (WaterfallAnalysis::defaultLengthId));
        splitMinimumExcessPhase (result.magnitudeDb, result.phaseDeg, rate);
    }

    // The distortion screens: the swept one's floor for its first sweep (item 2, 2 s), which deconvolves
    // and analyses the harmonics as a measurement does, and the tone screen's half-second spectrum.
    void distortion()
    {
        SweptDistortion::measureSweepFloor (rate, SweptDistortion::lengthMsForItem (2), SweptDistortion::sweepStartHz,
                                            SweptDistortion::sweepEndHz);
        ToneDistortion::computeSpectrum (SeededNoise::uniform (static_cast<std::size_t> (0.5 * rate), 1, 0.5f), rate);
    }

    // The acoustics screen's STI of the tail its first frame and response length leave (its boxes'
    // first items, 5 and 4: 2^16 and 1500 ms), a decay of 0.6 s in noise.
    void acoustics()
    {
        const auto config = Acoustics::configFor (5, 4, rate);
        auto tail = SeededNoise::uniform (static_cast<std::size_t> (static_cast<double> (config.irPostMs) * rate / 1000.0), 5, 1.0f);
        for (std::size_t i = 0; i < tail.size(); ++i)
            tail[i] *= static_cast<float> (std::exp (-11.5 * static_cast<double> (i) / rate) + 3.0e-5);
        computeSti (tail.data(), static_cast<int> (tail.size()), rate);
    }
}

StartupWarmUp::StartupWarmUp()
    // Taken here, on the message thread, from its own heap; warmed and given back by the thread.
    : heap (WarmHeap::take (messageThreadHeapBytes))
{
    // Last: the thread may use every member from its first instruction on.
    thread = std::thread ([this] { run(); });
}

StartupWarmUp::~StartupWarmUp()
{
    stop.store (true);
    if (thread.joinable())
        thread.join();
}

void StartupWarmUp::run()
{
    mainComponentsAnalysers();

    // On a thread of their own that ends before the heap is warmed: the buffers the analyses keep
    // per thread go back to the system with it, as the heaps still give their free tops back then.
    std::thread ([this]
    {
        const std::function<void()> steps[] {
            sweepAndItsScreens,
            distortion,
            acoustics,
            transferFrames,
            // Whichever buffers the real calls meet (aligned or not), every way of running each
            // size used above is planned.
            [] { RealFft::prepareSizesInUse(); },
        };

        for (const auto& step : steps)
            if (! stop.load())
                step();
    }).join();

    if (stop.load())
        return;

    heap.warmAndRelease();

    {
        const std::lock_guard<std::mutex> guard (lock);
        finished.store (true);
    }
    changed.notify_all();
}

bool StartupWarmUp::isFinished() const noexcept
{
    return finished.load();
}

bool StartupWarmUp::waitUntilFinished (std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, limit, [this] { return finished.load(); });
}
