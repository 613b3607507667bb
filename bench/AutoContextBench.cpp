// What one guided-mode confirmation costs, and how much of it is left on the message thread:
// AutoFlow::sourcesOf (taken on the message thread: the device, the levels, the channels and
// crossovers, the snapshot but its takes, the takes shared), AutoFlow::contextOf (on the worker:
// the whole session snapshot made from them) and AutoFlow::evaluate of every one of the 19 steps on
// it (on the worker), for a car of 6 channels measured with 1 s sweeps (131073 bins) and one of 19
// channels measured with 4 s sweeps (262145 bins), every channel with a baseline take, at 48 kHz.
// The assistant takes the same sources on the message thread for each opening and question.
//
// Counters, over one 60 Hz frame (16.7 ms): message_of_frame, what stays on the message thread (the
// sources); worker_of_frame, what the worker does (context and 19 checks); context_of_frame and
// checks_of_frame, its two parts; copy_share, the part of the worker's time spent copying the
// curves out of the session model (the results and the baseline, timed apart in the same run).

#include "core/ChannelCatalogue.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "guide/flow/AutoContext.h"
#include "session/model/SessionModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace
{
    constexpr double frame = 1.0 / 60.0;

    std::vector<float> curve (size_t n, float scale, float phase)
    {
        std::vector<float> v (n);
        for (size_t i = 0; i < n; ++i)
            v[i] = scale * std::sin (0.001f * static_cast<float> (i) + phase) + 1.0e-3f * static_cast<float> (i % 97);
        return v;
    }

    // Channel ids from the catalogue, so that the left/right checks find pairs, then made-up ones.
    juce::StringArray channelIds (int count)
    {
        juce::StringArray ids;
        for (const auto& c : ChannelCatalogue::instance().channels)
            if (ids.size() < count)
                ids.add (c.id);
        while (ids.size() < count)
            ids.add ("extra_" + juce::String (ids.size()));
        return ids;
    }

    void fill (SessionModel& model, int channels, size_t bins)
    {
        std::vector<Session::Measurement> takes;
        std::set<juce::String> enabled;
        XoverSettingsMap crossovers;

        for (const auto& id : channelIds (channels))
        {
            const auto k = static_cast<float> (takes.size());
            Session::Measurement m;
            m.id = id;
            m.ir = curve (12240, 1.0f, k);
            m.magDb = curve (bins, 6.0f, k);
            m.phaseDeg = curve (bins, 180.0f, k);
            m.delayMs = 1.0f + 0.1f * k;
            m.snrDb = 40.0f;
            m.levelDb = 35.7f - 0.2f * k;
            takes.push_back (m);
            enabled.insert (id);

            XoverSettings x;
            x.hpfHz = 80.0f;
            x.lpfHz = 3000.0f;
            crossovers[id] = x;
        }

        model.setResults (takes);
        model.setBaseline (takes);
        model.setEnabledChannels (enabled);
        model.setCrossovers (crossovers);
    }

    double secondsSince (std::chrono::steady_clock::time_point from)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - from).count();
    }

    void autoConfirmation (benchmark::State& state)
    {
        // The settings the reference levels and the calibration read go to a folder of the run's own.
        const auto settings = juce::File::createTempFile ("zel-bench-settings");
        settings.createDirectory();
        setenv ("XDG_CONFIG_HOME", settings.getFullPathName().toRawUTF8(), 1);

        {
            const juce::ScopedJuceInitialiser_GUI gui;
            SessionModel model;
            fill (model, static_cast<int> (state.range (0)), static_cast<size_t> (state.range (1)));

            // A device as the checks see a running one; the checks cost the same with none.
            AutoFlow::DeviceInfo device;
            device.open = true;
            device.inputChannels = 2;
            device.name = "bench";
            device.sampleRate = 48000.0;

            const auto& steps = AutoFlow::steps();
            double sourcesTime = 0.0, contextTime = 0.0, checkTime = 0.0, copyTime = 0.0;

            for (auto _ : state)
            {
                // The copies the snapshot makes, timed as the context's are: made, not freed.
                auto start = std::chrono::steady_clock::now();
                {
                    auto results = model.getResults();
                    auto baseline = model.getBaseline();
                    copyTime += secondsSince (start);
                    benchmark::DoNotOptimize (results.data());
                    benchmark::DoNotOptimize (baseline.data());
                }

                start = std::chrono::steady_clock::now();
                const auto sources = AutoFlow::sourcesOf (model, ReferenceLevels::instance(), MicCalibration::instance(), device);
                sourcesTime += secondsSince (start);

                start = std::chrono::steady_clock::now();
                const auto context = AutoFlow::contextOf (*sources);
                contextTime += secondsSince (start);

                start = std::chrono::steady_clock::now();
                for (const auto& step : steps)
                    benchmark::DoNotOptimize (AutoFlow::evaluate (step, context).state);
                checkTime += secondsSince (start);
            }

            const auto n = static_cast<double> (state.iterations());
            state.counters["message_of_frame"] = sourcesTime / n / frame;
            state.counters["worker_of_frame"] = (contextTime + checkTime) / n / frame;
            state.counters["context_of_frame"] = contextTime / n / frame;
            state.counters["checks_of_frame"] = checkTime / n / frame;
            state.counters["copy_share"] = copyTime / (contextTime + checkTime);
        }

        settings.deleteRecursively();
    }
}

BENCHMARK (autoConfirmation)->Args ({ 6, 131073 })->Args ({ 19, 262145 })->Unit (benchmark::kMillisecond)->Iterations (10);
