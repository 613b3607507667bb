#include "analysis/rta/RtaProcessing.h"
#include "analysis/soundmeter/SoundMeterProcessing.h"
#include "bench/BenchFixtures.h"
#include "core/AudioEngine.h"
#include "core/HarmonicDistortion.h"
#include "core/LogSweep.h"
#include "core/MicCalibration.h"
#include "core/PhaseAnalysis.h"
#include "core/RealFft.h"
#include "core/ReferenceLevels.h"
#include "core/RoomAcoustics.h"
#include "core/SeededNoise.h"
#include "core/TransferAnalyser.h"
#include "distortion/readings/ToneDistortionAnalysis.h"
#include "shell/StartupWarmUp.h"
#include "timealign/sweep/SweepAnalysis.h"
#include "timealign/sweep/WaterfallAnalysis.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

// What the installer's first measurement of each kind costs in a fresh process against the same
// call once warm. Every case runs in a process of its own (this program starts itself once per case
// and repeat), because whatever ran before in a process has planned FFTW's sizes, faulted in the
// allocator's pages and loaded the code. A case first does what the program does at start and
// before that call, untimed: the program's start-up warm-up (StartupWarmUp, waited for: it runs
// while the splash shows), then what the screen makes (its processing object, the analyser, the
// sweep). Then it times the first call, then warm calls of the same kind, and reports the first and
// the median of the warm ones. Inputs are made without any transform, so that no case plans an FFT
// before its first call that the program would not have planned by then.
//
//   zel_first_calls                  every case, a table of medians over the repeats
//   zel_first_calls --repeats 7      more processes per case (default 5)
//   zel_first_calls --no-warm-up     without the start-up warm-up: what a process pays without it
//   zel_first_calls --case <name>    one case in this process (what the table runs)
//
// Beside the times: the page faults of the first call's thread during it, and the FFT plans it
// made (RealFft::plansMade), which a first call should leave at 0.
//
// Nothing here passes or fails: the table is read as ratios.
namespace
{
    constexpr double fs = 48000.0;


    // The reference 480 samples (10 ms) later at half the level, with a little of itself 13 samples
    // late: a measurement the alignment finds.
    std::vector<float> delayedHalf (const std::vector<float>& x)
    {
        std::vector<float> y (x.size(), 0.0f);
        for (std::size_t t = 480; t < x.size(); ++t)
            y[t] = 0.5f * x[t - 480] + 0.01f * x[t - 13];
        return y;
    }

    using Call = std::function<void()>;

    // The RTA screen's measuring half on a throwaway settings file, its correction without a curve,
    // as the main component makes it when it builds the screens.
    struct RtaOnItsOwn
    {
        juce::File settingsFile = juce::File::createTempFile (".settings");
        ReferenceLevels levels { settingsFile };
        MicCalibration correction { levels };
        AudioEngine engine;
        RtaProcessing rta { engine, correction };

        RtaOnItsOwn()
        {
            rta.setMicCalibration (true, 100.0f);
            rta.ncBoxId = 5;
            rta.setTargetCurve ({ 20.0f, 200.0f, 20000.0f }, { 6.0f, 0.0f, -4.0f });
        }

        ~RtaOnItsOwn() { settingsFile.deleteFile(); }
    };

    TransferSettings everyFrame (int order)
    {
        TransferSettings settings;
        settings.fftOrder = order;
        settings.minFrames = 1;
        return settings.sanitised();
    }

    // What the transfer analyser hands the screens at the default frame: made by the analysis
    // itself, as the analyser's worker would have made it before the screen's first tick.
    struct TransferFrames
    {
        static constexpr int order = 14;
        static constexpr int n = 1 << order;
        std::vector<float> x = SeededNoise::uniform (3 * n, 4), y = delayedHalf (x);
        TransferSettings settings = everyFrame (order);
        TransferFrameAnalysis analysis;
        TransferResult result;

        TransferFrames() { analysis.analyse (x.data() + n, n / 2, y.data() + n, settings, result); }
    };

    // The sweep screen's capture of its default sweep (1 s at 48 kHz) as the microphone hears it:
    // 3.7 ms late at -6 dB over white noise at -70 dBFS.
    struct SweepCapture
    {
        SweepSignal sweep = generateLogSweep (fs, 1000, SweepAnalysis::startHz, SweepAnalysis::endHz);
        int preRoll = SweepAnalysis::preRollSamples (fs);
        std::vector<float> recording;

        SweepCapture()
        {
            std::mt19937 engine (1);
            std::normal_distribution<float> floorNoise (0.0f, 0.000316f);
            recording.resize (static_cast<std::size_t> (SweepAnalysis::captureLength (fs, 1000)));
            const auto start = static_cast<std::size_t> (preRoll) + static_cast<std::size_t> (0.0037 * fs);
            for (std::size_t i = 0; i < recording.size(); ++i)
            {
                const bool inSweep = i >= start && i - start < sweep.sweep.size();
                recording[i] = (inSweep ? 0.5f * SweepAnalysis::playbackAmplitude * sweep.sweep[i - start] : 0.0f) + floorNoise (engine);
            }
        }
    };

    // A deconvolved response of the distortion screen's default sweep (2 s at 48 kHz) as the
    // deconvolution lays it out, built without one: the linear response at the sweep's length, each
    // harmonic order k ln(k) time constants earlier and weaker, over a faint noise floor.
    ImpulseResponse distortionResponse (const SweepSignal& sweep)
    {
        const auto length = sweep.sweep.size();
        std::size_t size = 1;
        while (size < 2 * length + static_cast<std::size_t> (0.8 * fs))
            size <<= 1;

        ImpulseResponse r;
        r.sampleRate = fs;
        r.samples = SeededNoise::uniform (size, 7, 1.0e-5f);
        r.peakIndex = static_cast<std::int32_t> (length - 1 + 96);
        r.peakPosition = static_cast<float> (r.peakIndex);
        r.samples[static_cast<std::size_t> (r.peakIndex)] = 1.0f;

        const double timeConstant = sweep.durationSeconds / std::log (sweep.endHz / sweep.startHz);
        for (int k = 2; k <= 10; ++k)
        {
            const auto at = r.peakIndex - static_cast<std::int32_t> (std::lround (std::log (static_cast<double> (k)) * timeConstant * fs));
            if (at >= 0)
                r.samples[static_cast<std::size_t> (at)] = 0.02f / static_cast<float> (k);
        }

        r.valid = true;
        return r;
    }

    // A thread that runs one call at a time for the caller, who waits for it: the analyser's worker.
    class OwnThread
    {
    public:
        OwnThread() : thread ([this] { loop(); }) {}

        ~OwnThread()
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                quit = true;
            }
            changed.notify_all();
            thread.join();
        }

        void run (const std::function<void()>& call)
        {
            std::unique_lock<std::mutex> guard (lock);
            pending = &call;
            changed.notify_all();
            changed.wait (guard, [this] { return pending == nullptr; });
        }

    private:
        void loop()
        {
            std::unique_lock<std::mutex> guard (lock);
            for (;;)
            {
                changed.wait (guard, [this] { return quit || pending != nullptr; });
                if (quit)
                    return;
                (*pending)();
                pending = nullptr;
                changed.notify_all();
            }
        }

        std::mutex lock;
        std::condition_variable changed;
        const std::function<void()>* pending = nullptr;
        bool quit = false;
        std::thread thread;
    };

    struct Case
    {
        const char* name;
        const char* what;
        std::function<Call()> prepare;   // untimed: what the program has done before the call
    };

    // Every case holds what its call needs in a shared_ptr the call keeps.
    std::vector<Case> cases()
    {
        return {
            { "rta-frame", "RTA frame (8193 bins)", []
              {
                  auto screen = std::make_shared<RtaOnItsOwn>();
                  std::mt19937 rng (1);
                  std::normal_distribution<float> scatter (0.0f, 3.0f);
                  auto spectrum = std::make_shared<std::vector<float>> (8193);
                  for (std::size_t k = 0; k < spectrum->size(); ++k)
                      (*spectrum)[k] = -60.0f - 10.0f * std::log10 (1.0f + static_cast<float> (k)) + scatter (rng);
                  return Call ([screen, spectrum] { screen->rta.processRtaFrame (*spectrum); });
              } },

            { "transfer-mode-frame", "transfer-mode frame (RTA screen, 2^14)", []
              {
                  auto frames = std::make_shared<TransferFrames>();
                  auto screen = std::make_shared<RtaOnItsOwn>();
                  return Call ([screen, frames] { screen->rta.processTransferResult (frames->result); });
              } },

            { "response-analysis-frame", "response-analysis frame (2^14)", []
              {
                  auto frames = std::make_shared<TransferFrames>();
                  auto engine = std::make_shared<AudioEngine>();
                  auto screen = std::make_shared<SoundMeterProcessing> (*engine);
                  return Call ([engine, screen, frames] { screen->processTransferResult (frames->result); });
              } },

            { "transfer-frame", "transfer frame after a reset (2^14)", []
              {
                  constexpr int n = 1 << 14;
                  auto x = std::make_shared<std::vector<float>> (SeededNoise::uniform (2 * n, 2));
                  auto y = std::make_shared<std::vector<float>> (delayedHalf (*x));
                  auto analysis = std::make_shared<TransferFrameAnalysis>();
                  auto result = std::make_shared<TransferResult>();
                  const auto settings = everyFrame (14);
                  analysis->prepare (settings, result.get());   // as the analyser does where the screen makes it
                  return Call ([=]
                  {
                      analysis->restart();
                      analysis->analyse (x->data() + n, n / 2, y->data() + n, settings, *result);
                  });
              } },

            { "transfer-frame-17", "transfer frame, new size 2^17 (worker)", []
              {
                  // The analyser is made for the default frame; a screen with a larger one (the
                  // acoustics screen's) sets it, and the analyser's worker (a thread of its own,
                  // with a heap of its own) readies the size while the frame's samples arrive
                  // (TransferAnalyser::readyFor), 1.7 s before the first frame is due.
                  constexpr int n = 1 << 17;
                  auto x = std::make_shared<std::vector<float>> (SeededNoise::uniform (2 * n, 2));
                  auto y = std::make_shared<std::vector<float>> (delayedHalf (*x));
                  auto analysis = std::make_shared<TransferFrameAnalysis>();
                  auto result = std::make_shared<TransferResult>();
                  auto worker = std::make_shared<OwnThread>();
                  const auto settings = everyFrame (17);
                  worker->run ([&] { analysis->prepare (settings, result.get()); });
                  return Call ([=]
                  {
                      worker->run ([&]
                      {
                          analysis->restart();
                          analysis->analyse (x->data() + n, n / 2, y->data() + n, settings, *result);
                      });
                  });
              } },

            { "transfer-alignment", "transfer alignment (4096)", []
              {
                  // In the scratch the transfer analysis keeps for it, made as the analysis makes it
                  // where the screen makes the analyser (an estimate on silence).
                  auto x = std::make_shared<std::vector<float>> (SeededNoise::uniform (4096, 3));
                  auto y = std::make_shared<std::vector<float>> (delayedHalf (*x));
                  auto scratch = std::make_shared<AlignmentScratch>();
                  const std::vector<float> silence (4096, 0.0f);
                  estimateAlignment (silence.data(), silence.data(), 4096, fs, *scratch);
                  return Call ([=] { estimateAlignment (x->data(), y->data(), 4096, fs, *scratch); });
              } },

            { "harmonic-analysis", "harmonic analysis (2 s sweep)", []
              {
                  auto sweep = std::make_shared<SweepSignal> (generateLogSweep (fs, 2000, 20.0, 20000.0));
                  auto response = std::make_shared<ImpulseResponse> (distortionResponse (*sweep));
                  return Call ([=] { analyseHarmonicDistortion (*response, *sweep); });
              } },

            { "tone-spectrum", "tone spectrum (0.5 s)", []
              {
                  auto x = std::make_shared<std::vector<float>> (SeededNoise::uniform (24000, 1));
                  return Call ([=] { ToneDistortion::computeSpectrum (*x, fs); });
              } },

            { "phase-split", "phase split (1 s sweep, 131073 bins)", []
              {
                  const std::size_t bins = 131073;
                  auto magnitudeDb = std::make_shared<std::vector<float>> (bins);
                  auto phaseDeg = std::make_shared<std::vector<float>> (bins);
                  for (std::size_t k = 0; k < bins; ++k)
                  {
                      const double f = static_cast<double> (k) * fs / 262144.0;
                      (*magnitudeDb)[k] = static_cast<float> (-10.0 * std::log10 (1.0 + std::pow (f / 3000.0, 4.0)) + 3.0 * std::sin (f / 700.0));
                      (*phaseDeg)[k] = static_cast<float> (std::remainder (-360.0 * f * 0.0021, 360.0));
                  }
                  return Call ([=] { splitMinimumExcessPhase (*magnitudeDb, *phaseDeg, fs); });
              } },

            { "waterfall", "waterfall (255 ms window, default step)", []
              {
                  auto ir = std::make_shared<std::vector<float>> (SeededNoise::uniform (static_cast<std::size_t> (0.255 * fs), 8, 0.1f));
                  for (std::size_t k = 0; k < ir->size(); ++k)
                      (*ir)[k] *= static_cast<float> (std::exp (-6.907755 * static_cast<double> (k) / (0.3 * fs)));
                  (*ir)[240] = 1.0f;
                  const auto step = WaterfallAnalysis::stepMsForId (WaterfallAnalysis::defaultStepId);
                  const auto length = WaterfallAnalysis::lengthMsForId (WaterfallAnalysis::defaultLengthId);
                  return Call ([=] { WaterfallAnalysis::compute (*ir, fs, step, length); });
              } },

            { "sti", "STI (acoustics screen's 1.14 s tail)", []
              {
                  // The tail the acoustics screen's default frame (2^16) and response length
                  // (1500 ms, cut to 1140 ms by that frame) leave after the peak.
                  auto h = std::make_shared<std::vector<float>> (SeededNoise::uniform (static_cast<std::size_t> (1.14 * fs), 5, 1.0f));
                  for (std::size_t i = 0; i < h->size(); ++i)
                      (*h)[i] *= static_cast<float> (std::exp (-23.0 * static_cast<double> (i) / (2.0 * fs)) + 3.0e-5);
                  return Call ([=] { computeSti (h->data(), static_cast<int> (h->size()), fs); });
              } },

            { "sweep-analysis", "sweep analysis (1 s sweep, channel)", []
              {
                  auto capture = std::make_shared<SweepCapture>();
                  return Call ([=] { SweepAnalysis::analyse (capture->recording, capture->sweep, capture->preRoll, true); });
              } },
        };
    }

    double threadFaults()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return static_cast<double> (usage.ru_minflt + usage.ru_majflt);
    }

    double median (std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        std::sort (v.begin(), v.end());
        const auto mid = v.size() / 2;
        return v.size() % 2 == 1 ? v[mid] : 0.5 * (v[mid - 1] + v[mid]);
    }

    // One case in this process: prints "first_ms warm_ms first_faults first_plans warm_up_ms".
    int runCase (const Case& c, bool warmUpFirst)
    {
        using clock = std::chrono::steady_clock;
        std::chrono::duration<double, std::milli> warmingUp {};

        if (warmUpFirst)
        {
            const auto start = clock::now();
            StartupWarmUp warmUp;
            // A hang guard, not a pace: the warm-up takes a fraction of a second.
            if (! warmUp.waitUntilFinished (std::chrono::seconds (60)))
                std::fprintf (stderr, "the start-up warm-up did not finish\n");
            warmingUp = clock::now() - start;
        }

        const auto call = c.prepare();

        const auto faultsBefore = threadFaults();
        const auto plansBefore = RealFft::plansMade();
        const auto t0 = clock::now();
        call();
        const std::chrono::duration<double, std::milli> first = clock::now() - t0;
        const auto faults = threadFaults() - faultsBefore;
        const auto plans = static_cast<double> (RealFft::plansMade() - plansBefore);

        // At least 10 warm calls and a second of them, at most 200: the median stands against
        // other work on the machine.
        std::vector<double> warm;
        const auto warmStart = clock::now();
        while (warm.size() < 200 && (warm.size() < 10 || clock::now() - warmStart < std::chrono::seconds (1)))
        {
            const auto w0 = clock::now();
            call();
            warm.push_back (std::chrono::duration<double, std::milli> (clock::now() - w0).count());
        }

        std::printf ("%.4f %.4f %.0f %.0f %.1f\n", first.count(), median (warm), faults, plans, warmingUp.count());
        return 0;
    }

    struct Row
    {
        std::vector<double> first, warm, faults, plans, warmingUp;
    };

    // Runs this program on one case in a process of its own; false when it failed or said nothing.
    bool runInChild (const juce::String& name, bool warmUpFirst, Row& row)
    {
        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        juce::StringArray command { self, "--case", name };
        if (! warmUpFirst)
            command.add ("--no-warm-up");

        if (! child.start (command, juce::ChildProcess::wantStdOut))
            return false;

        const auto output = child.readAllProcessOutput();
        if (child.getExitCode() != 0)
            return false;

        const auto words = juce::StringArray::fromTokens (output.trim(), " ", "");
        if (words.size() != 5)
            return false;

        row.first.push_back (words[0].getDoubleValue());
        row.warm.push_back (words[1].getDoubleValue());
        row.faults.push_back (words[2].getDoubleValue());
        row.plans.push_back (words[3].getDoubleValue());
        row.warmingUp.push_back (words[4].getDoubleValue());
        return true;
    }

    int runTable (int repeats, bool warmUpFirst)
    {
        std::printf ("%s\n", warmUpFirst ? "After the program's start-up warm-up:" : "Without the start-up warm-up:");
        std::printf ("%-44s | %9s | %9s | %7s | %12s | %s\n", "analysis (fresh process, median of runs)", "first ms", "warm ms",
                     "ratio", "first faults", "first plans");
        std::printf ("%s\n", std::string (110, '-').c_str());

        std::vector<double> warmingUp;

        for (const auto& c : cases())
        {
            Row row;
            for (int r = 0; r < repeats; ++r)
                if (! runInChild (c.name, warmUpFirst, row))
                    std::fprintf (stderr, "%s: a run failed\n", c.name);

            const auto first = median (row.first), warm = median (row.warm);
            std::printf ("%-44s | %9.3f | %9.3f | %7.2f | %12.0f | %.0f\n", c.what, first, warm, warm > 0.0 ? first / warm : 0.0,
                         median (row.faults), median (row.plans));
            std::fflush (stdout);
            warmingUp.insert (warmingUp.end(), row.warmingUp.begin(), row.warmingUp.end());
        }

        if (warmUpFirst)
            std::printf ("The start-up warm-up took %.0f ms (median of every run; the splash shows for 2700 ms).\n", median (warmingUp));

        return 0;
    }
}

int main (int argc, char** argv)
{
    int repeats = 5;
    bool warmUpFirst = true;
    const char* only = nullptr;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--case") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp (argv[i], "--repeats") == 0 && i + 1 < argc)
            repeats = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--no-warm-up") == 0)
            warmUpFirst = false;
    }

    if (only == nullptr)
        return runTable (repeats, warmUpFirst);

    for (const auto& c : cases())
        if (c.name == std::string (only))
            return runCase (c, warmUpFirst);

    std::cerr << "unknown case: " << only << "\n";
    return 2;
}
