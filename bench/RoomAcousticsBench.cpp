#include "core/RoomAcoustics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;

    // 3 s of an exponential decay (T60 0.6 s, a car cabin is shorter still) on white noise, with a
    // -90 dB noise floor so that the curve does not fall forever.
    const std::vector<float>& impulseResponse3s()
    {
        static const std::vector<float> h = [] {
            std::mt19937 rng (5);
            std::normal_distribution<double> noise;
            std::vector<float> v (static_cast<size_t> (3.0 * sampleRate));
            const auto k = 13.8155 / 0.6;
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = static_cast<float> (noise (rng) * (std::exp (-k * static_cast<double> (i) / (2.0 * sampleRate)) + 3e-5));
            return v;
        }();
        return h;
    }

    int count() { return static_cast<int> (impulseResponse3s().size()); }

    // What the screen computes every tick: the decay curve, the three fits and the energy ratios.
    // Returns a sum of the results, for the benchmark to keep.
    float perTickAnalysis (const std::vector<float>& h)
    {
        const auto curve = schroederDecayCurve (h.data(), count());
        const auto edt = fitDecayRate (curve, sampleRate, 0.0f, -10.0f, count());
        const auto t20 = fitDecayRate (curve, sampleRate, -5.0f, -25.0f, count());
        const auto t30 = fitDecayRate (curve, sampleRate, -5.0f, -35.0f, count());
        const auto clarity = earlyLateEnergyRatios (h.data(), count(), sampleRate);
        return edt.rtMs + t20.rtMs + t30.rtMs + clarity.c80Db;
    }
}

// Every tick of the screen.
static void acousticsPerTick3s (benchmark::State& state)
{
    const auto& h = impulseResponse3s();
    for (auto _ : state)
        benchmark::DoNotOptimize (perTickAnalysis (h));
}
BENCHMARK (acousticsPerTick3s)->Unit (benchmark::kMillisecond);

static void schroederDecayCurve3s (benchmark::State& state)
{
    const auto& h = impulseResponse3s();
    for (auto _ : state)
        benchmark::DoNotOptimize (schroederDecayCurve (h.data(), count()).data());
}
BENCHMARK (schroederDecayCurve3s)->Unit (benchmark::kMillisecond);

static void computeSti3s (benchmark::State& state)
{
    const auto& h = impulseResponse3s();
    for (auto _ : state)
        benchmark::DoNotOptimize (computeSti (h.data(), count(), sampleRate).sti);
}
BENCHMARK (computeSti3s)->Unit (benchmark::kMillisecond);

static void octaveBandDecayTimes3s (benchmark::State& state)
{
    const auto& h = impulseResponse3s();
    for (auto _ : state)
        benchmark::DoNotOptimize (octaveBandDecayTimes (h.data(), count(), sampleRate, count()).data());
}
BENCHMARK (octaveBandDecayTimes3s)->Unit (benchmark::kMillisecond);

// The full analysis of one response: every tick's work plus the STI and the band decay times.
static void acousticsFullAnalysis3s (benchmark::State& state)
{
    const auto& h = impulseResponse3s();
    for (auto _ : state)
    {
        const auto tick = perTickAnalysis (h);
        const auto sti = computeSti (h.data(), count(), sampleRate);
        const auto bands = octaveBandDecayTimes (h.data(), count(), sampleRate, count());
        benchmark::DoNotOptimize (tick + sti.sti + bands.back().t20Ms);
    }
}
BENCHMARK (acousticsFullAnalysis3s)->Unit (benchmark::kMillisecond);
