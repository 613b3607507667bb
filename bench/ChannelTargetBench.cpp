#include "bench/BenchTiming.h"
#include "core/CrossoverModel.h"
#include "tuning/chtarget/ChannelTargetNoise.h"
#include "tuning/chtarget/ChannelTargetAnalysis.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <cmath>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int units = 19;

    // The bins of a 4 s sweep's deconvolution: the sweep and its recording (pre-roll, sweep, tail)
    // need a transform of 2^19 points, so each record holds 2^18 + 1 magnitudes.
    constexpr size_t sweepBins = (1u << 18) + 1;

    // The channel target screen's rescoring as every third live frame runs it (about every 100 ms),
    // on its worker since the rescore left the message thread:
    // 19 units measured by 4 s sweeps, each with a band-pass of its own and a ripple, the unit
    // average over all of them included. "tickShare" is the wall time per rescore over those 100 ms.
    // Arguments: how many units are selected (1: one scored from its sweep; 19: all summed), and
    // whether the sweep units' results are kept between rescores as the screen keeps them.
    void channelTargetRescore (benchmark::State& state)
    {
        const auto selected = static_cast<int> (state.range (0));
        std::vector<ChTarget::ChannelEntry> channels;
        std::vector<ChTarget::Measured> measured;
        std::map<juce::String, ChannelTarget::Band> bands;
        std::set<juce::String> selection;

        for (int u = 0; u < units; ++u)
        {
            const auto id = "unit" + juce::String (u);
            const auto hp = 40.0f * std::pow (1.3f, static_cast<float> (u));
            bands[id] = { hp, hp * 8.0f, 24, 24, 0, 0 };
            channels.push_back ({ id, id, 0xff4fd1ff, u % 8 });
            if (u < selected)
                selection.insert (id);

            ChTarget::Measured m;
            m.id = id;
            m.sampleRate = benchRate;
            m.snrDb = 40.0f;
            m.levelDb = -static_cast<float> (u);
            std::vector<float> magDb (sweepBins);
            const double binHz = benchRate / 2.0 / (sweepBins - 1);
            for (size_t i = 0; i < sweepBins; ++i)
            {
                const double f = std::max (1.0, static_cast<double> (i) * binHz);
                magDb[i] = static_cast<float> (crossoverMagnitudeDb (f, benchRate, hp, 24, 0, true)
                                               + crossoverMagnitudeDb (f, benchRate, hp * 8.0f, 24, 0, false)
                                               + 1.5 * std::sin (std::log2 (f) * 7.0));
            }
            m.magDb = std::move (magDb);
            measured.push_back (std::move (m));
        }

        const std::vector<float> targetHz { 20.0f, 20000.0f }, targetDb { 0.0f, 0.0f };
        std::map<juce::String, ChTarget::LiveEntry> live;
        std::map<juce::String, ChTarget::TargetAdjust> adjustments;
        ChTarget::CrossoverProvider crossover = [&bands] (const juce::String& id, ChannelTarget::Band& b)
        {
            b = bands.at (id);
            return true;
        };
        ChTarget::PinkSlope slope;
        ChTarget::UnitCache cache;
        const bool cached = state.range (1) != 0;
        state.SetLabel (cached ? "between live frames (sweep results kept)" : "first pass (nothing kept)");

        const auto start = std::chrono::steady_clock::now();
        benchtiming::timeAgainstPeriod (state, "tickShare", 0.1, [&]
        {
            ChTarget::ScoreInputs in { channels, selection, measured, targetHz, targetDb, live, adjustments, crossover, slope };
            if (cached)
                in.unitCache = &cache;
            auto out = ChTarget::score (in);
            benchmark::DoNotOptimize (out.result.score);
        });
        // The same time against one 60 Hz frame, the longest the message thread may be held.
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.counters["frameShare"] = elapsed.count() / static_cast<double> (state.iterations()) * 60.0;
    }

    // What the screen's message thread now does for a rescore instead of score() itself: copy the
    // inputs (the sweeps shared, not copied; the crossover screen's bands asked for every listed
    // unit) for its worker. "frameShare" is the time against one 60 Hz frame; the argument is how
    // many units are selected, with a live average of 8193 bins for each of them.
    void channelTargetRequest (benchmark::State& state)
    {
        const auto selected = static_cast<int> (state.range (0));
        std::vector<ChTarget::ChannelEntry> channels;
        auto measured = std::make_shared<std::vector<ChTarget::Measured>>();
        std::map<juce::String, ChannelTarget::Band> bands;
        std::set<juce::String> selection;
        std::map<juce::String, ChTarget::LiveEntry> live;
        for (int u = 0; u < units; ++u)
        {
            const auto id = "unit" + juce::String (u);
            bands[id] = { 100.0f, 800.0f, 24, 24, 0, 0 };
            channels.push_back ({ id, id, 0xff4fd1ff, u % 8 });
            ChTarget::Measured m;
            m.id = id;
            m.magDb = std::vector<float> (sweepBins, 0.0f);
            measured->push_back (std::move (m));
            if (u < selected)
            {
                selection.insert (id);
                auto& entry = live[id];
                entry.spectrum.assign (8193, -60.0f);
                entry.ambient.assign (8193, -90.0f);
                entry.frames = 40;
            }
        }
        const std::vector<float> targetHz { 20.0f, 20000.0f }, targetDb { 0.0f, 0.0f };
        std::map<juce::String, ChTarget::TargetAdjust> adjustments;
        const ChTarget::CrossoverProvider crossover = [&bands] (const juce::String& id, ChannelTarget::Band& b)
        {
            b = bands.at (id);
            return true;
        };
        const std::shared_ptr<const std::vector<ChTarget::Measured>> shared = measured;

        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            auto request = ChTarget::makeRequest (channels, selection, shared, targetHz, targetDb, live, adjustments, crossover);
            benchmark::DoNotOptimize (request.live.size());
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.counters["frameShare"] = elapsed.count() / static_cast<double> (state.iterations()) * 60.0;
    }

    // The screen's device callback at 64-sample blocks while its noise plays on all eight outputs.
    // "blockShare" is the wall time per block over the block's duration.
    void channelTargetCallback (benchmark::State& state)
    {
        constexpr int blockSize = 64;
        constexpr int outputs = 8;
        ChannelTargetNoise noise;
        noise.prepare (benchRate, 8192);
        noise.running.store (true);
        noise.ambientPhase.store (false);
        noise.outputMask.store (-1);

        std::vector<std::vector<float>> buffers (outputs, std::vector<float> (blockSize));
        std::vector<float*> pointers;
        for (auto& b : buffers)
            pointers.push_back (b.data());

        benchtiming::timeAgainstPeriod (state, "blockShare", blockSize / benchRate, [&]
        {
            noise.process (pointers.data(), outputs, blockSize);
            benchmark::DoNotOptimize (pointers.front());
            benchmark::ClobberMemory();
        });
    }
}

BENCHMARK (channelTargetRescore)->Args ({ 1, 0 })->Args ({ 19, 0 })->Args ({ 1, 1 })->Args ({ 19, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (channelTargetRequest)->Arg (1)->Arg (19)->Unit (benchmark::kMicrosecond);
BENCHMARK (channelTargetCallback)->Unit (benchmark::kMicrosecond);
