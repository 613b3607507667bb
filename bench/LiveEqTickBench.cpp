#include "bench/BenchTiming.h"
#include "core/ReferenceLevels.h"
#include "tuning/liveeq/LiveEqProcessing.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// One tick of the live EQ on the engine's 8193-bin spectra with the microphone view and the
// automatic EQ on: calibration, level, 1/6-octave smoothing of reference and microphone, the
// 100-point display of both, the score on the transfer shape, and the averaged step's history (its
// band errors and step every 30th tick, so the figure is the mean over a full cycle). The spectra
// come from pink-ish noise pushed into the engine's analysers, as the audio thread pushes it.
// "of_tick_period" is the wall time per tick over the 33 ms timer period.
static void liveEqTick (benchmark::State& state)
{
    const auto settingsFile = juce::File::createTempFile (".settings");
    {
        ReferenceLevels levels (settingsFile);
        MicCalibration correction (levels);
        AudioEngine engine;
        SessionModel model;
        LiveEqProcessing eq (engine, model, correction);
        eq.visible = true;
        eq.setTargetCurve ({ 20.0f, 200.0f, 20000.0f }, { 6.0f, 0.0f, -4.0f });
        eq.setAutoEq (true);
        engine.startOutput (AudioEngine::pinkNoise);

        std::mt19937 rng (1);
        std::normal_distribution<float> noise (0.0f, 0.05f);
        std::vector<float> played (AudioEngine::analyserSize), heard (AudioEngine::analyserSize);
        float lowPassed = 0.0f;
        for (size_t n = 0; n < played.size(); ++n)
        {
            lowPassed = 0.98f * lowPassed + noise (rng);
            played[n] = lowPassed;
            heard[n] = 0.5f * lowPassed + 0.01f * noise (rng);
        }
        engine.getOutputAnalyser().push (played.data(), static_cast<int> (played.size()));
        engine.getInputAnalyser().push (heard.data(), static_cast<int> (heard.size()));

        std::int64_t now = 0;
        benchtiming::timeAgainstPeriod (state, "of_tick_period", 0.033, [&]
        {
            eq.tick (now += 33);
            benchmark::DoNotOptimize (eq.measuredDisplay.data());
        });

        state.counters["error_rounds"] = static_cast<double> (eq.errorRounds);
        engine.stopOutput();
    }
    settingsFile.deleteFile();
}
BENCHMARK (liveEqTick)->Unit (benchmark::kMicrosecond);
