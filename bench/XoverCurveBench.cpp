#include "bench/BenchTiming.h"
#include "tuning/xover/XoverAnalysis.h"

#include <benchmark/benchmark.h>

#include <vector>

// The crossover screen's curve, recomputed on every slider step: 8193 bins at 48 kHz through a
// 48 dB/oct high-pass and low-pass (four sections each) and ten active parametric bands, the most
// a channel is likely to carry. "frameShare" is the wall time per curve over a 16 ms display frame.
static void xoverCurve48dbTenBands (benchmark::State& state)
{
    XoverSettings settings;
    settings.hpfHz = 80.0f;
    settings.hpfSlope = 48;
    settings.hpfType = static_cast<int> (XoverType::linkwitzRiley);
    settings.lpfHz = 3000.0f;
    settings.lpfSlope = 48;
    settings.lpfType = static_cast<int> (XoverType::butterworth);

    for (int i = 0; i < 10; ++i)
        settings.peq.push_back ({ 60.0f * static_cast<float> (1 << (i % 9)) + 10.0f * static_cast<float> (i),
                                  i % 2 == 0 ? 3.0f : -4.5f, 0.7f + 0.4f * static_cast<float> (i) });

    std::vector<float> freqs, levels;

    benchtiming::timeAgainstPeriod (state, "frameShare", 0.016, [&]
    {
        crossoverResponseCurve (settings, 48000.0, freqs, levels);
        benchmark::DoNotOptimize (levels.data());
    });
}
BENCHMARK (xoverCurve48dbTenBands)->Unit (benchmark::kMicrosecond);
