// The longest the message thread is held while the session screen saves, loads and writes the PDF
// of a 19-channel session of 4 s sweeps (BenchFixtures::car, 108.7 MB as a file), in frames of
// 16.7 ms ("frames"; 1 means a whole frame missed). The dialog answers at once, so the press, the
// answer, the start of the job and its landing are all message-thread work; each message the loop
// dispatches is timed until the job has landed. What the screen still does there: the snapshot
// through its hook (here: a copy of the record), the chart images, and for a load the hand-over of
// the loaded record (here: a copy, as the restore into the model costs) and the summary's own
// snapshot after it. The written PDF is not opened (a viewer's start forks the process).
//
// "frames" is wall-clock time, "cpuFrames" the message thread's own processor time in that message
// (on a loaded machine the first also counts the time the thread waited for a processor), and
// "kernelFrames" (main window only) the part of that processor time the kernel spent for the thread:
// pages freed or faulted in rather than work.
// "snapshotFrames" is one copy of the record, what the snapshot hook costs at the least (the takes are
// shared, so the copy is of pointers); "curveCopyFrames" is what that copy cost when the record held
// its curves by value (both lists' takes copied whole).
// "calledHereFrames" is the same work called directly on the message thread, as the screen did it
// before it had a worker: the snapshot and the writer or reader in one piece.
//
// The mainWindow... runs do the same through a whole main window whose session model holds the 19
// channels (catalogue ids) and their baseline: the real snapshot, the chart pictures painted from
// it, the restore into the model and every screen's answer to its notices, up to the landing of
// the time-alignment screen's views, which its worker makes.

#include "bench/BenchFixtures.h"
#include "core/OpenWithDesktop.h"
#include "session/FileChoice.h"
#include "session/SessionPanel.h"
#include "session/file/PdfVector.h"
#include "session/file/ReportPages.h"
#include "session/file/SessionFile.h"
#include "session/model/SessionModel.h"
#include "shell/MainComponent.h"
#include "core/ChannelCatalogue.h"
#include "timealign/SweepPanel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <functional>

namespace juce
{
    // JUCE's own one-message step of the dispatch loop (declared where it is defined, not in a header).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    constexpr double frameSeconds = 1.0 / 60.0;

    struct AtOnce : FileChoice
    {
        juce::File file;
        void choose (const FileRequest&, FileAnswer answer) override { answer (file); }
    };

    double secondsSince (std::chrono::steady_clock::time_point from)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - from).count();
    }

    juce::Button* buttonNamed (juce::Component& parent, const juce::String& text)
    {
        for (auto* c : parent.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getButtonText() == text)
                return b;

        return nullptr;
    }

    // The processor time this thread has had: what a message costs the message thread itself,
    // whatever else the machine runs meanwhile.
    double threadSeconds()
    {
        timespec t {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
    }

    // The part of this thread's processor time spent in the kernel (freeing pages, faults).
    double threadKernelSeconds()
    {
        rusage usage {};
        ::getrusage (RUSAGE_THREAD, &usage);
        return static_cast<double> (usage.ru_stime.tv_sec) + 1.0e-6 * static_cast<double> (usage.ru_stime.tv_usec);
    }

    struct Stall
    {
        double wall = 0.0, cpu = 0.0, kernelOfLongest = 0.0;

        // Dispatches one message, keeping the longest.
        bool step()
        {
            const auto start = std::chrono::steady_clock::now();
            const auto cpuStart = threadSeconds();
            const auto kernelStart = threadKernelSeconds();
            const bool dispatched = juce::dispatchNextMessageOnSystemQueue (true);
            // A message over two frames is named by its start and end on the monotonic clock, which
            // `perf record -k CLOCK_MONOTONIC` shares: `perf script --time START,END` shows what it did.
            if (secondsSince (start) > 2 * frameSeconds)
            {
                timespec t {};
                ::clock_gettime (CLOCK_MONOTONIC, &t);
                const auto end = static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
                std::fprintf (stderr, "long message: %.6f %.6f (monotonic seconds)\n", end - secondsSince (start), end);
            }
            wall = std::max (wall, secondsSince (start));
            const auto used = threadSeconds() - cpuStart;
            if (used > cpu)
            {
                cpu = used;
                kernelOfLongest = threadKernelSeconds() - kernelStart;
            }
            return dispatched;
        }
    };

    // The longest single message the loop dispatched from the press until the job landed, and until
    // `following` no longer holds (work the landing started elsewhere).
    Stall longestStall (SessionPanel& panel, juce::Button& button, const std::function<bool()>& following = {})
    {
        Stall stall;
        button.triggerClick();
        bool started = false;

        while (! started || panel.isWorking() || (following && following()))
        {
            const bool dispatched = stall.step();
            started = started || panel.isWorking();

            if (! dispatched)
                juce::Thread::sleep (1);
        }

        // What the landing posted.
        for (int i = 0; i < 8; ++i)
            stall.step();

        return stall;
    }

    void sessionScreenStall (benchmark::State& state, const char* buttonText, const char* extension)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        const auto folder = juce::File::createTempFile ("zel-stall");
        folder.createDirectory();
        auto record = BenchFixtures::car (19, 262145);
        record.acoustics.valid = true;
        const auto file = folder.getChildFile (juce::String ("bench.") + extension);
        juce::String error;
        Session::save (record, folder.getChildFile ("bench.zel"), error);

        // The PDF is not opened: starting a viewer forks this process, whatever the screen does.
        const OpenWithDesktop::ScopedLauncher noViewer ([] (const juce::StringArray&) { return true; });
        AtOnce dialogs;
        dialogs.file = file;
        Session::Data handedOn;
        SessionPanel panel;
        panel.getSessionData = [&record] { return record; };
        panel.onSessionLoaded = [&handedOn] (const Session::Data& d) { handedOn = d; };
        panel.getReportImages = [] (const Session::Data&) { return Session::ChartImages {}; };
        panel.setFileChoice (&dialogs);
        panel.setSize (1100, 640);
        auto* button = buttonNamed (panel, juce::String::fromUTF8 (buttonText));

        double longest = 0.0, longestCpu = 0.0, calledHere = 0.0;

        for (auto _ : state)
        {
            const auto stall = longestStall (panel, *button);
            longest = std::max (longest, stall.wall);
            longestCpu = std::max (longestCpu, stall.cpu);

            const auto start = std::chrono::steady_clock::now();
            const auto snapshot = record;

            if (juce::String (extension) == "zel")
            {
                if (juce::String (buttonText).contains ("불러"))
                {
                    Session::Data loaded;
                    Session::load (loaded, file, error);
                    handedOn = loaded;
                }
                else
                {
                    Session::save (snapshot, file, error);
                }
            }
            else
            {
                const int pages = ReportPages::pageCount (snapshot, {});
                PdfVector::writePdf (pages, 595.0f, 842.0f, [&] (juce::Graphics& g, int page)
                                     { ReportPages::paintPage (g, snapshot, {}, page, 72); }, file, error);
            }

            calledHere = std::max (calledHere, secondsSince (start));
        }

        const auto copyStart = std::chrono::steady_clock::now();
        {
            const auto copy = record;
            benchmark::DoNotOptimize (copy.channels.shared().data());
        }
        state.counters["snapshotFrames"] = secondsSince (copyStart) / frameSeconds;

        // What one copy of the record cost while it held its curves by value: every take of both
        // lists copied whole.
        const auto deepStart = std::chrono::steady_clock::now();
        {
            const auto channels = record.channels.copies();
            const auto baseline = record.baseline.copies();
            benchmark::DoNotOptimize (channels.data());
            benchmark::DoNotOptimize (baseline.data());
        }
        state.counters["curveCopyFrames"] = secondsSince (deepStart) / frameSeconds;
        state.counters["frames"] = longest / frameSeconds;
        state.counters["cpuFrames"] = longestCpu / frameSeconds;
        state.counters["calledHereFrames"] = calledHere / frameSeconds;
        folder.deleteRecursively();
    }

    // The car's 19 channels under catalogue ids (made-up ones past the catalogue's end), in the
    // model as results and baseline, with a distortion sweep and a room reading.
    void fillCar (SessionModel& model)
    {
        auto record = BenchFixtures::car (19, 262145);
        std::vector<Session::Measurement> takes;
        const auto& catalogue = ChannelCatalogue::instance().channels;

        for (size_t c = 0; c < record.channels.size(); ++c)
        {
            Session::Measurement m = record.channels[c];
            m.id = c < catalogue.size() ? catalogue[c].id : "extra_" + juce::String (static_cast<int> (c));
            m.name = m.id;
            takes.push_back (m);
        }

        model.setResults (takes);
        model.setBaseline (takes);

        Session::SweptDistortion distortion;
        auto& r = distortion.result;
        r.valid = true;
        for (int i = 0; i < 240; ++i)
        {
            const float f = 20.0f * std::pow (1000.0f, static_cast<float> (i) / 239.0f);
            for (auto* series : { &r.freqs, &r.thdPct, &r.h2Pct, &r.h3Pct, &r.h4Pct, &r.h5Pct, &r.rubBuzzPct })
                series->push_back (series == &r.freqs ? f : 0.1f + 0.001f * static_cast<float> (i));
        }
        r.firstHz = r.displayFromHz = r.freqs.front();
        r.lastHz = r.freqs.back();
        distortion.channelName = "bench";
        model.setDistortion (distortion);
    }

    void mainWindowStall (benchmark::State& state, const char* buttonText, const char* extension)
    {
        const auto settings = juce::File::createTempFile ("zel-bench-settings");
        settings.createDirectory();
        setenv ("XDG_CONFIG_HOME", settings.getFullPathName().toRawUTF8(), 1);
        const auto folder = juce::File::createTempFile ("zel-stall");
        folder.createDirectory();

        {
            const juce::ScopedJuceInitialiser_GUI gui;
            const OpenWithDesktop::ScopedLauncher noViewer ([] (const juce::StringArray&) { return true; });
            MainComponent main;
            main.setSize (1280, 800);
            fillCar (main.getSessionModel());

            // The file a load reads: this session, saved beforehand.
            juce::String error;
            Session::save (main.sessionSnapshot(), folder.getChildFile ("bench.zel"), error);

            AtOnce dialogs;
            dialogs.file = folder.getChildFile (juce::String ("bench.") + extension);
            auto& panel = main.session();
            panel.setFileChoice (&dialogs);
            auto* button = buttonNamed (panel, juce::String::fromUTF8 (buttonText));
            double longest = 0.0, longestCpu = 0.0, longestKernel = 0.0;

            // A load ends when the time-alignment screen's views of the loaded takes have landed and
            // its worker has dropped the views they replaced.
            auto& sweepScreen = main.sweep();
            const auto sweepViewsPending = [&sweepScreen] { return sweepScreen.isRemakingViews() || sweepScreen.getViewWorker().isBusy(); };

            for (auto _ : state)
            {
                const auto stall = longestStall (panel, *button, sweepViewsPending);
                longest = std::max (longest, stall.wall);
                if (stall.cpu > longestCpu)
                    longestKernel = stall.kernelOfLongest;
                longestCpu = std::max (longestCpu, stall.cpu);
            }

            state.counters["frames"] = longest / frameSeconds;
            state.counters["cpuFrames"] = longestCpu / frameSeconds;
            state.counters["kernelFrames"] = longestKernel / frameSeconds;
            state.counters["channels"] = static_cast<double> (main.getSessionModel().shareResults().size());
        }

        folder.deleteRecursively();
        settings.deleteRecursively();
    }

    void mainWindowSaveStall (benchmark::State& state) { mainWindowStall (state, "세션 저장...", "zel"); }
    void mainWindowLoadStall (benchmark::State& state) { mainWindowStall (state, "세션 불러오기...", "zel"); }
    void mainWindowPdfStall (benchmark::State& state) { mainWindowStall (state, "PDF로 저장...", "pdf"); }

    void sessionScreenSaveStall (benchmark::State& state) { sessionScreenStall (state, "세션 저장...", "zel"); }
    void sessionScreenLoadStall (benchmark::State& state) { sessionScreenStall (state, "세션 불러오기...", "zel"); }
    void sessionScreenPdfStall (benchmark::State& state) { sessionScreenStall (state, "PDF로 저장...", "pdf"); }
}

BENCHMARK (sessionScreenSaveStall)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (sessionScreenLoadStall)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (sessionScreenPdfStall)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (mainWindowSaveStall)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (mainWindowLoadStall)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (mainWindowPdfStall)->Unit (benchmark::kMillisecond)->Iterations (3);
