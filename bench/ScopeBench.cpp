#include "analysis/scope/OscilloscopeProcessing.h"
#include "bench/BenchTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int blockSize = 64;

    // Notes when the tick hands its windows over: the end of its copy, before the readout's sums.
    class TimedCapture : public OscilloscopeProcessing
    {
    public:
        using OscilloscopeProcessing::OscilloscopeProcessing;
        std::chrono::steady_clock::time_point handedOver;

    protected:
        void windowsCaptured (const std::vector<float>&, const std::vector<float>&) override { handedOver = std::chrono::steady_clock::now(); }
    };

    // The capture with its generator on and no inputs, so the generated sine goes to both outputs
    // and both rings, at 200 ms/div (the tick's longest copy), with full rings.
    struct RunningScope
    {
        AudioEngine engine;     // opens no device: the benchmark calls the callback itself
        TimedCapture capture { engine };
        std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
        float* outputs[2] { left.data(), right.data() };

        explicit RunningScope (float triggerLevel)
        {
            capture.prepare (benchRate, blockSize);
            capture.setTimeIndex (9);
            capture.setTriggerLevel (triggerLevel);
            capture.setGeneratorOn (true);
            for (int done = 0; done < 5 * static_cast<int> (benchRate); done += blockSize)
                block();
        }

        void block() noexcept
        {
            capture.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockSize, {});
        }
    };
}

// One 64-sample block of the oscilloscope's device callback, generator and capture on, as a share
// of the block's duration at 48 kHz. With argument 1 a second thread runs the display tick at
// 200 ms/div without pause meanwhile (the worst a tick can do to the callback: it copies 96000
// samples and more of each ring). "worst_of_block_period" is the slowest single block seen.
static void scopeCallback (benchmark::State& state)
{
    const bool ticking = state.range (0) != 0;
    state.SetLabel (ticking ? "tick copying at 200 ms/div meanwhile" : "no tick");

    RunningScope scope (0.25f);
    std::atomic<bool> stop { false };
    std::atomic<long> ticks { 0 };
    std::thread tick;
    if (ticking)
        tick = std::thread ([&]
        {
            while (! stop.load())
            {
                scope.capture.timerCallback();
                ++ticks;
            }
        });

    const double blockPeriod = blockSize / benchRate;
    double worst = 0.0;
    benchtiming::timeAgainstPeriod (state, "of_block_period", blockPeriod, [&]
    {
        const auto start = std::chrono::steady_clock::now();
        scope.block();
        benchmark::ClobberMemory();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        worst = std::max (worst, took.count());
    });
    state.counters["worst_of_block_period"] = worst / blockPeriod;

    stop = true;
    if (tick.joinable())
        tick.join();
    if (ticking)
        state.counters["ticks"] = static_cast<double> (ticks.load());
}
BENCHMARK (scopeCallback)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The display tick at 200 ms/div on full rings (192000 samples each): copying the window and the
// trigger search, and CH2's window. Argument 0: a steady sine through the level (found within a
// period); 1: a level never reached (the search walks the whole ring, the most a tick copies).
// "of_block_period" is the whole tick's time (copy, search, CH1's measurements and readout) over a
// 64-sample block's duration; "copy_us" the copy and search alone, up to the hand-over, and
// "copy_of_full_copy" that over copying both whole rings oldest first, which is what every tick did
// under the mutex before.
static void scopeTick (benchmark::State& state)
{
    const bool neverReached = state.range (0) != 0;
    state.SetLabel (neverReached ? "level never reached" : "steady sine through the level");
    RunningScope scope (neverReached ? 0.8f : 0.25f);

    ScopeRing a, b;
    a.resize (ScopeRing::sizeFor (benchRate));
    b.resize (ScopeRing::sizeFor (benchRate));
    std::vector<float> filler (a.size(), 0.1f), outA, outB;
    a.push (filler.data(), static_cast<int> (filler.size()));
    b.push (filler.data(), static_cast<int> (filler.size()));

    constexpr int fullCopies = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < fullCopies; ++i)
    {
        a.copyOldestFirst (outA);
        b.copyOldestFirst (outB);
        benchmark::DoNotOptimize (outA.data());
        benchmark::DoNotOptimize (outB.data());
    }
    const std::chrono::duration<double> fullCopy = std::chrono::steady_clock::now() - start;

    double copySeconds = 0.0;
    benchtiming::timeAgainstPeriod (state, "of_block_period", blockSize / benchRate, [&]
    {
        const auto tickStart = std::chrono::steady_clock::now();
        scope.capture.timerCallback();
        copySeconds += std::chrono::duration<double> (scope.capture.handedOver - tickStart).count();
        benchmark::DoNotOptimize (scope.capture.getLastCh1().data());
    });

    const auto copyPerTick = state.iterations() > 0 ? copySeconds / static_cast<double> (state.iterations()) : 0.0;
    state.counters["copy_us"] = copyPerTick * 1e6;
    state.counters["copy_of_full_copy"] = copyPerTick / (fullCopy.count() / fullCopies);
}
BENCHMARK (scopeTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
