// Session::save and Session::load of a whole car's measurements, against writing and reading the
// same bytes raw in the same run: 6 channels with 1 s sweeps (channels and baseline: 12 records of
// 131073 bins and 12240 impulse samples, 17.6 MB) and 19 channels with 4 s sweeps (38 records of
// 262145 bins, 108.7 MB), at 48 kHz.
//
// Counters: vsRawTime, the time of a save (load) over the time of writing (reading) the file's
// bytes with the same stream; vsFileSizePeak, the most memory the call held beyond what it started
// with (peak resident size, reset before each call; peakMB) over the size of the file, which is
// what a raw read holds and what a raw write needs to have in hand. A save streams the curves out
// in pieces, so its peak stays near 0. The peak is the process's own (VmHWM of /proc/self/status,
// reset through clear_refs, less VmRSS just before; the allocator's free memory given back first
// with malloc_trim), and it counts every thread of the call: the curves are decoded on
// ParallelTasks' helpers.

#include "bench/BenchFixtures.h"
#include "session/file/SessionFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <malloc.h>
#include <string>

namespace
{
    long statusKb (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        const std::string key = std::string (field) + ":";

        while (std::getline (status, line))
            if (line.rfind (key, 0) == 0)
                return std::stol (line.substr (key.size()));

        return 0;
    }

    // The most memory the body held beyond the resident size it started with, in bytes.
    template <typename Body>
    double peakExtraBytes (Body&& body)
    {
        // The allocator's free memory given back first: memory it kept from earlier calls would be
        // resident already and hide what this call takes.
        ::malloc_trim (0);
        std::ofstream ("/proc/self/clear_refs") << "5";   // resets the peak resident size
        const auto before = statusKb ("VmRSS");
        body();
        return 1024.0 * static_cast<double> (statusKb ("VmHWM") - before);
    }

    double seconds (std::chrono::steady_clock::time_point from)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - from).count();
    }

    bool writeRaw (const juce::File& target, const juce::MemoryBlock& bytes)
    {
        target.deleteFile();
        juce::FileOutputStream out (target, 16384);
        const bool ok = out.write (bytes.getData(), bytes.getSize());
        out.flush();
        return ok && out.getStatus().wasOk();
    }

    void sessionFile (benchmark::State& state, bool saving)
    {
        const auto data = BenchFixtures::car (static_cast<size_t> (state.range (0)), static_cast<size_t> (state.range (1)));
        const auto folder = juce::File::createTempFile ("zel-bench");
        folder.createDirectory();
        const auto file = folder.getChildFile ("bench.zel");
        const auto raw = folder.getChildFile ("raw.zel");
        juce::String error;
        Session::save (data, file, error);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);

        double callTime = 0.0, rawTime = 0.0;

        for (auto _ : state)
        {
            auto start = std::chrono::steady_clock::now();

            if (saving)
            {
                benchmark::DoNotOptimize (Session::save (data, file, error));
                callTime += seconds (start);
                start = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize (writeRaw (raw, bytes));
            }
            else
            {
                Session::Data loaded;
                benchmark::DoNotOptimize (Session::load (loaded, file, error));
                callTime += seconds (start);
                start = std::chrono::steady_clock::now();
                juce::MemoryBlock read;
                benchmark::DoNotOptimize (file.loadFileAsData (read));
            }

            rawTime += seconds (start);
        }

        const double peak = saving ? peakExtraBytes ([&] { Session::save (data, file, error); })
                                   : peakExtraBytes ([&] { Session::Data loaded; Session::load (loaded, file, error); });
        const double rawPeak = static_cast<double> (bytes.getSize());

        state.counters["MB"] = static_cast<double> (bytes.getSize()) / 1.0e6;
        state.counters["vsRawTime"] = callTime / rawTime;
        state.counters["vsFileSizePeak"] = peak / rawPeak;
        state.counters["peakMB"] = peak / 1.0e6;
        folder.deleteRecursively();
    }

    void sessionSave (benchmark::State& state) { sessionFile (state, true); }
    void sessionLoad (benchmark::State& state) { sessionFile (state, false); }
}

BENCHMARK (sessionSave)->Args ({ 6, 131073 })->Args ({ 19, 262145 })->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (sessionLoad)->Args ({ 6, 131073 })->Args ({ 19, 262145 })->Unit (benchmark::kMillisecond)->Iterations (3);
