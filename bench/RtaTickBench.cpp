#include "analysis/rta/RtaGrid.h"
#include "analysis/rta/RtaProcessing.h"
#include "bench/BenchTiming.h"
#include "core/ReferenceLevels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

// One RTA tick of the real-time analyser on the engine's 8193-bin spectrum (correction, total level,
// bands, 1/6-octave smoothing, display grid, level history, NC rating, the "누적" average, the
// target advice and the guide), with the average holding 0 or 100000 frames (55 minutes at one
// frame per 33 ms). "of_tick_period" is the wall time per tick over the 33 ms timer period.
static void rtaTick (benchmark::State& state)
{
    const auto settingsFile = juce::File::createTempFile (".settings");
    {
        ReferenceLevels levels (settingsFile);
        MicCalibration correction (levels);
        AudioEngine engine;
        RtaProcessing rta (engine, correction);

        rta.setMicCalibration (true, 100.0f);
        rta.ncBoxId = 5;
        rta.setTargetCurve ({ 20.0f, 200.0f, 20000.0f }, { 6.0f, 0.0f, -4.0f });
        rta.setAveragingChoice (2);

        const std::vector<float> frame (RtaGrid::numPoints, -50.0f);
        for (auto k = state.range (0); k > 0; --k)
            rta.accumulateAverage (frame);

        std::mt19937 rng (1);
        std::normal_distribution<float> scatter (0.0f, 3.0f);
        std::vector<float> spectrum (8193);
        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] = -60.0f - 10.0f * std::log10 (1.0f + static_cast<float> (k)) + scatter (rng);

        benchtiming::timeAgainstPeriod (state, "of_tick_period", 0.033, [&]
        {
            rta.processRtaFrame (spectrum);
            benchmark::DoNotOptimize (rta.averageSpectrum.data());
        });

        state.counters["frames_averaged"] = static_cast<double> (rta.averagedFrames());
    }
    settingsFile.deleteFile();
}
BENCHMARK (rtaTick)->Arg (0)->Arg (100000)->Unit (benchmark::kMicrosecond);
