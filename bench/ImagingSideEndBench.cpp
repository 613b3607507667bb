#include "core/StimulusRecorder.h"
#include "levels/imaging/ImagingAnalysis.h"
#include "tests/support/FixedAudioDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

// The imaging screen's message-thread work at the end of a side of a 60 s sweep at 48 kHz: the
// recording handed to the analysis worker, and the recorder started on the next side's take. Timed
// once, as a fresh process meets it (run each case in a process of its own:
// --benchmark_filter=imagingSideEnd/copied, then .../shared), as a fraction of a 60 Hz frame.
//   copied: the recording copied for the worker, the recorder recording into its own buffer,
//           zeroed by start()
//   shared: the side's recording, made and written before the take, shared with the worker and
//           handed to the recorder
// The device is one that is open and playing but never calls back: only start()'s own work counts.
namespace
{
    constexpr double rate = 48000.0;
    constexpr double frameMs = 1000.0 / 60.0;

    void imagingSideEnd (benchmark::State& state, bool shared)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::make_unique<testsupport::FixedDeviceType> (rate, 256, 2, 2));
        manager.setCurrentAudioDeviceType (testsupport::FixedDeviceType::name, true);
        if (manager.initialise (2, 2, nullptr, false).isNotEmpty() || manager.getCurrentAudioDevice() == nullptr)
        {
            state.SkipWithError ("the stand-in device did not open");
            return;
        }

        const int sweepLength = 60 * static_cast<int> (rate);
        const int length = Imaging::captureTarget (sweepLength, rate);
        const auto takeFor = [&] (std::shared_ptr<std::vector<float>> buffer)
        {
            StimulusRecorder::Take take;
            take.stimulus.assign (static_cast<size_t> (sweepLength), 0.25f);
            take.outputs.setBit (0);
            take.length = length;
            take.micBuffer = std::move (buffer);
            return take;
        };

        // Made before the take, as the screen's sweep worker makes them.
        std::shared_ptr<std::vector<float>> sides[2];
        for (auto& side : sides)
            side = std::make_shared<std::vector<float>> (static_cast<size_t> (length), 0.0f);

        // The left side's take, ended: its recording is what the end of the side hands over.
        StimulusRecorder recorder (manager);
        if (recorder.start (takeFor (shared ? sides[0] : nullptr)).failed())
        {
            state.SkipWithError ("the recorder refused the stand-in device");
            return;
        }
        recorder.cancel();
        auto rightTake = takeFor (shared ? sides[1] : nullptr);

        for (auto _ : state)
        {
            const auto started = std::chrono::steady_clock::now();
            std::shared_ptr<const std::vector<float>> forWorker;
            if (shared)
                forWorker = sides[0];
            else
                forWorker = std::make_shared<const std::vector<float>> (recorder.getMic());
            const auto result = recorder.start (std::move (rightTake));
            const std::chrono::duration<double, std::milli> held = std::chrono::steady_clock::now() - started;

            benchmark::DoNotOptimize (forWorker.get());
            if (result.failed())
                state.SkipWithError ("the recorder refused the stand-in device");
            state.SetIterationTime (held.count() / 1000.0);
            state.counters["heldMs"] = held.count();
            state.counters["frames"] = held.count() / frameMs;
        }
        recorder.cancel();
    }
}

BENCHMARK_CAPTURE (imagingSideEnd, copied, false)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (imagingSideEnd, shared, true)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
