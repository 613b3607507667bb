#include "core/LogSweep.h"
#include "core/TransferAnalyser.h"
#include "distortion/readings/AcousticsAnalysis.h"
#include "levels/DashPositionPanel.h"
#include "levels/chcenter/CenterAnalysis.h"
#include "levels/imaging/ImagingAnalysis.h"
#include "shell/StartupWarmUp.h"
#include "tests/support/FixedAudioDevice.h"

#include "BenchFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

// What the imaging, acoustics, channel centre and dashboard position screens still do on the message thread at their
// heaviest callback, now that their analyses run on workers, as a share of one 60 Hz frame
// (16.7 ms): "firstShare" is the first call in the process (run one benchmark alone with
// --benchmark_filter for a fresh process: others before it warm the allocator and FFTW), "warmShare"
// the mean of the calls after it. The channel target's rescore is in ChannelTargetBench.
namespace
{
    constexpr double frameSeconds = 1.0 / 60.0;
    constexpr double rate = 48000.0;

    // after() runs untimed after each call of body().
    template <typename Body, typename Untimed>
    void timeFirstAndWarm (benchmark::State& state, const std::string& key, Body&& body, Untimed&& after)
    {
        // Google Benchmark calls a benchmark more than once while it settles on a count: the first
        // call of the process is kept from the first of them.
        static std::map<std::string, double> firstSeconds;
        using clock = std::chrono::steady_clock;
        double warm = 0.0;
        long warmCalls = 0;
        for (auto _ : state)
        {
            const auto t0 = clock::now();
            body();
            const std::chrono::duration<double> took = clock::now() - t0;
            state.PauseTiming();
            after();
            state.ResumeTiming();
            if (firstSeconds.count (key) == 0)
                firstSeconds[key] = took.count();
            else
            {
                warm += took.count();
                ++warmCalls;
            }
        }
        state.counters["firstShare"] = firstSeconds[key] / frameSeconds;
        state.counters["warmShare"] = warmCalls > 0 ? warm / static_cast<double> (warmCalls) / frameSeconds : 0.0;
    }

    template <typename Body>
    void timeFirstAndWarm (benchmark::State& state, const std::string& key, Body&& body)
    {
        timeFirstAndWarm (state, key, std::forward<Body> (body), [] {});
    }

    // A side's recording of a sweep of the given length through a short path, with noise.
    std::vector<float> recordingOf (const SweepSignal& sweep)
    {
        std::vector<float> recording (static_cast<size_t> (Imaging::captureTarget (static_cast<int> (sweep.sweep.size()), rate)), 0.0f);
        std::mt19937 engine (1);
        std::normal_distribution<float> noise (0.0f, 0.001f);
        for (size_t i = 0; i < recording.size(); ++i)
            recording[i] = (i >= 352 && i - 352 < sweep.sweep.size() ? 0.35f * sweep.sweep[i - 352] : 0.0f) + noise (engine);
        return recording;
    }
}

// The imaging screen's tick that ends a side: the side's recording handed to the worker (the
// recorder recorded into a buffer the screen made for it, which the worker shares, as it shares the
// sweep), then (as the landing does) the bands and the verdict of two analysed sides.
// bench/ImagingSideEndBench compares that hand-over with copying the recording.
static void imagingSideEnd (benchmark::State& state)
{
    const auto seconds = static_cast<int> (state.range (0));
    const auto sweep = generateLogSweep (rate, seconds * 1000, 20.0, 20000.0);
    const auto recording = std::make_shared<const std::vector<float>> (recordingOf (sweep));
    const auto grid = Imaging::displayGrid (3);
    const auto side = Imaging::analyseSide (*recording, sweep, rate, 3, grid);

    timeFirstAndWarm (state, "imaging" + std::to_string (seconds), [&]
    {
        const auto forWorker = [shared = recording] { return shared->size(); };
        benchmark::DoNotOptimize (forWorker());
        const auto regions = Imaging::findRegions (side, side, grid);
        const auto verdict = Imaging::computeVerdict (side, side, grid);
        benchmark::DoNotOptimize (regions.size());
        benchmark::DoNotOptimize (verdict.position);
    });
}
BENCHMARK (imagingSideEnd)->Arg (2)->Arg (60)->Unit (benchmark::kMillisecond);

// The imaging start of a side's take: the sweep, its inverse filter and each take's sweep at its
// level are made on the worker; the message thread moves a take's into it.
static void imagingStart (benchmark::State& state)
{
    const auto seconds = static_cast<int> (state.range (0));
    const auto sweep = generateLogSweep (rate, seconds * 1000, 20.0, 20000.0);
    std::vector<float> scaled;
    for (const float s : sweep.sweep)
        scaled.push_back (Imaging::sweepAmplitude * s);
    timeFirstAndWarm (state, "imagingStart" + std::to_string (seconds), [&]
    {
        std::vector<float> stimulus = std::move (scaled);
        benchmark::DoNotOptimize (stimulus.data());
        scaled = std::move (stimulus);
    });
}
BENCHMARK (imagingStart)->Arg (2)->Arg (60)->Unit (benchmark::kMillisecond);

// The acoustics tick: the analyser's result taken into the screen's own, the decay analysed on the
// kept workspace. Arguments: the frame order (16: the default 1140.5 ms window; 17: the largest,
// 2301.1 ms). The STI and band times of every fifteenth tick run on the worker.
static void acousticsTickOnWorkspace (benchmark::State& state)
{
    const auto order = state.range (0);
    const float window = order == 17 ? 2301.1f : 1140.5f;
    auto r = BenchFixtures::roomResult (rate, window);
    const auto bins = (size_t { 1 } << order) / 2 + 1;
    r.magnitudeDb.assign (bins, -20.0f);
    r.phaseDeg.assign (bins, 0.0f);
    r.coherence.assign (bins, 1.0f);
    r.groupDelayMs.assign (bins, 0.0f);

    Acoustics::State s;
    Acoustics::Workspace workspace;
    TransferResult latest;
    timeFirstAndWarm (state, "acoustics" + std::to_string (order), [&]
    {
        latest = r;   // as TransferAnalyser::getResult (TransferResult&) copies under its lock
        auto tick = Acoustics::update (s, latest, window, Acoustics::StiStep::deferred, workspace);
        benchmark::DoNotOptimize (tick.decay.t30.rtMs);
        workspace.decay = std::move (tick.decay);
    });
}
BENCHMARK (acousticsTickOnWorkspace)->Arg (16)->Arg (17)->Unit (benchmark::kMillisecond);

// The channel centre's tick that ends a pass: the matched filter on the recording, with the filter
// prepared beforehand (as the screen's worker does while the first pass plays). At 48 and 96 kHz.
static void channelCenterPassEnd (benchmark::State& state)
{
    const double fs = static_cast<double> (state.range (0));
    const auto burst = ChCenter::makeReferenceSignal (fs);
    const int n = static_cast<int> (burst.size());
    const auto recording = BenchFixtures::centrePassRecording (burst, fs);

    ChCenter::MatchedFilter filter;
    filter.prepare (static_cast<int> (recording.size()), n);
    timeFirstAndWarm (state, "chcenter" + std::to_string (state.range (0)), [&]
    {
        auto r = filter.measure (recording, burst, fs);
        benchmark::DoNotOptimize (r);
    });
}
BENCHMARK (channelCenterPassEnd)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);

// The dashboard position screen told of a new device rate, turn by turn 48 kHz and the argument's
// rate, on the embedded clips: the sounds and clips emptied and their making handed on.
static void dashRateChange (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine;
    DashPositionPanel panel (engine);
    testsupport::FixedAudioDevice other (static_cast<double> (state.range (0)), 256, 2, 2);
    testsupport::FixedAudioDevice at48 (48000.0, 256, 2, 2);
    bool toOther = true;
    timeFirstAndWarm (state, "dashRateChange" + std::to_string (state.range (0)), [&]
    {
        panel.audioDeviceAboutToStart (toOther ? &other : &at48);
        toOther = ! toOther;
    });
    panel.deactivate();
}
BENCHMARK (dashRateChange)->Arg (44100)->Arg (96000)->Unit (benchmark::kMillisecond);

// The dashboard position screen made, as the program makes every screen when it opens its window:
// its sounds and clips are handed to its worker, which is left to end untimed before the next.
// startup 1 first does what the program has done by then: the Desktop made (the splash) and the
// start-up warm-up (StartupWarmUp) run to its end.
static void dashConstruction (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (state.range (0) == 1)
    {
        juce::Desktop::getInstance();
        StartupWarmUp warmUp;
        // A hang guard, not a pace: the warm-up takes a fraction of a second.
        warmUp.waitUntilFinished (std::chrono::minutes (2));
    }

    AudioEngine engine;
    std::unique_ptr<DashPositionPanel> panel;
    timeFirstAndWarm (state, "dashConstruction" + std::to_string (state.range (0)), [&] { panel = std::make_unique<DashPositionPanel> (engine); },
                      [&] { panel.reset(); });
}
BENCHMARK (dashConstruction)->ArgName ("startup")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
