#include "analysis/RTAPanel.h"
#include "bench/BenchTiming.h"
#include "distortion/ImpedanceDisplay.h"
#include "levels/DashPositionPanel.h"
#include "shell/KoreanFonts.h"
#include "shell/MainComponent.h"
#include "shell/PhaseCoherenceStrip.h"
#include "shell/SpectrumDisplay.h"
#include "shell/StartupWarmUp.h"
#include "shell/ZELLookAndFeel.h"
#include "timealign/SweepChart.h"
#include "timealign/SweepPanel.h"
#include "tests/timealign/SweepCurves.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

// One repaint of each heavy chart at the size the 1440 x 900 window gives its screen, with the
// program's look and feel, as a share of a 60 Hz frame ("of_frame": 1 is a whole 16.7 ms frame, and
// the message thread must keep well below that to stay responsive):
//   - the time-alignment charts with eight channels of a 4 s sweep at 48 kHz: 262145 bins of
//     magnitude and of phase per channel (the deconvolution's 2^19-point transform) and the 255 ms
//     impulse window (12240 samples), each painted in the mode's default view;
//   - the impedance chart with the 109117 bins of its 2 s sweep;
//   - the dashboard position screen with its controls;
//   - the analyser's transfer chart (live magnitude filled, two snapshots, peak hold, the target) and
//     its phase and coherence strip, at the analyser's 8193 bins and at the bins of the transfer
//     analyser's largest frame (65537) and of a 4 s sweep's transform (262145, the decay screen's strip).
// The curves carry ripple from bin to bin, as measured ones do, so that every pixel column holds
// peaks and dips.
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    constexpr double frame = 1.0 / 60.0;
    constexpr double fs = 48000.0;
    constexpr int channels = 8;
    constexpr size_t bins = sweepcurves::bins + 1;   // with DC
    constexpr size_t impulseSamples = 12240;

    int screenWidth() { return MainComponent::standardWidth - MainComponent::railWidth - 2 * MainComponent::contentInsetX; }

    int screenHeight()
    {
        return MainComponent::standardHeight - MainComponent::topBarHeight - MainComponent::flowBarHeight
             - 2 * MainComponent::contentInsetY - MainComponent::statusBarHeight;
    }

    SweepChart::Trace sweepTrace (SweepChart::Mode mode, int channel)
    {
        if (mode != SweepChart::Impulse)
            return sweepcurves::frequencyCurve (mode, channel, channels);

        std::mt19937 random (static_cast<unsigned> (channel + 1));
        std::normal_distribution<double> ripple (0.0, 1.0);
        SweepChart::Trace t;
        t.colour = sweepcurves::colourOf (channel, channels);
        t.name = "CH" + juce::String (channel + 1);

        const double arrivalMs = 3.0 + 0.4 * channel;
        for (size_t k = 0; k < impulseSamples; ++k)
        {
            const double ms = static_cast<double> (k) * 1000.0 / fs - 5.0 + arrivalMs;
            const double since = ms - arrivalMs;
            const double y = since < 0.0 ? 0.002 * ripple (random)
                                          : std::exp (-since / 6.0) * std::cos (2.0 * juce::MathConstants<double>::pi * 0.4 * since)
                                                + 0.01 * ripple (random);
            t.xs.push_back (static_cast<float> (ms));
            t.ys.push_back (static_cast<float> (y));
        }
        return t;
    }

    // Delivers messages until the chart's worker has handed over the data of its curves, as the
    // program's message loop does between frames: idle in between (a loop spinning beside the worker
    // would take its processor), looking again every 0.1 ms. The bound is only a hang guard.
    void untilReady (SweepChart& chart)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (chart.getWorker().isBusy() && std::chrono::steady_clock::now() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    void fill (SweepChart& chart, SweepChart::Mode mode)
    {
        chart.setMode (mode);
        for (int c = 0; c < channels; ++c)
            chart.setTrace ("CH" + juce::String (c + 1), sweepTrace (mode, c));
        untilReady (chart);
    }

    void placeSweepCharts (int which, SweepChart& first, SweepChart& second)
    {
        const auto layout = SweepPanel::computeLayout (screenWidth(), screenHeight(), false, 0);

        if (which == 0)
        {
            fill (first, SweepChart::Impulse);
            first.setBounds (layout.views);
            return;
        }

        fill (first, SweepChart::Frequency);
        first.setBounds (which == 1 ? layout.views : layout.magnitudeChart);
        if (which == 2)
        {
            fill (second, SweepChart::Phase);
            second.setBounds (layout.phaseChart);
        }
    }

    juce::Rectangle<int> sweepViews()
    {
        return SweepPanel::computeLayout (screenWidth(), screenHeight(), false, 0).views;
    }

    template <typename Paint>
    void timePaints (benchmark::State& state, juce::Image& image, Paint&& paint, bool warmUp = true)
    {
        juce::Graphics g (image);
        if (warmUp)
            paint (g);   // warm: what a first paint works out or loads is not what a repeat costs
        benchtiming::timeAgainstPeriod (state, "of_frame", frame, [&]
        {
            paint (g);
            benchmark::DoNotOptimize (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2));
        });
    }

    // Runs body with JUCE up and the program's look and feel as the default, as a screen paints.
    // The Desktop is made here, outside every clock: in the program it exists before any window
    // paints, and a paint that makes it (with its displays and settings) is not what a paint costs.
    template <typename Body>
    void withProgramLook (Body&& body)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        juce::Desktop::getInstance();
        ZELLookAndFeel lookAndFeel;
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        body();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Times repaints of a component at its size, warm.
    void timeComponentPaints (benchmark::State& state, juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        timePaints (state, image, [&] (juce::Graphics& g) { c.paintEntireComponent (g, true); });
    }

    // 0: impulse, 1: magnitude, 2: magnitude and phase (the two charts of the phase tab).
    void sweepChartPaint (benchmark::State& state)
    {
        withProgramLook ([&]
        {
            const int which = static_cast<int> (state.range (0));
            SweepChart first, second;
            placeSweepCharts (which, first, second);

            state.counters["points"] = static_cast<double> (channels) * static_cast<double> (which == 0 ? impulseSamples : bins - 1);
            juce::Image image (juce::Image::ARGB, sweepViews().getWidth(), sweepViews().getHeight(), true);
            timePaints (state, image, [&] (juce::Graphics& g)
            {
                first.paintEntireComponent (g, true);
                if (which == 2)
                    second.paintEntireComponent (g, true);
            });
        });
    }

    // The processor time of the whole process so far, every thread's.
    double processCpuSeconds()
    {
        rusage self {};
        getrusage (RUSAGE_SELF, &self);
        const auto s = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) / 1.0e6; };
        return s (self.ru_utime) + s (self.ru_stime);
    }

    // The same charts while the view moves: a zoom by 1 % (alternately in and out) before every
    // paint, so that each paint works its curves out again for the new view, as during a drag or a
    // turn of the wheel. The chart works its curves out side by side on the process's helper
    // threads: cpu_of_frame is the processor time of all threads per paint (the warm-up paint
    // counted as one more), of_frame the message thread's wait.
    void sweepChartPaintWhileZooming (benchmark::State& state)
    {
        withProgramLook ([&]
        {
            const int which = static_cast<int> (state.range (0));
            SweepChart first, second;
            placeSweepCharts (which, first, second);

            juce::Image image (juce::Image::ARGB, sweepViews().getWidth(), sweepViews().getHeight(), true);
            float factor = 0.99f;
            const auto zoom = [&factor] (SweepChart& chart) { chart.zoomX (factor); };
            const double cpuBefore = processCpuSeconds();
            timePaints (state, image, [&] (juce::Graphics& g)
            {
                factor = 1.0f / factor;
                zoom (first);
                first.paintEntireComponent (g, true);
                if (which == 2)
                {
                    zoom (second);
                    second.paintEntireComponent (g, true);
                }
            });
            state.counters["cpu_of_frame"] = (processCpuSeconds() - cpuBefore) / static_cast<double> (state.iterations() + 1) / frame;
        });
    }

    // The chart taking the eight channels of a measurement, as the screen hands them over when a
    // measurement ends: the curves it made are moved in (their copies are made outside the clock)
    // and handed to the chart's worker, which works out what the paints keep of them. of_frame is
    // the message thread's call; until_drawn_of_frame runs on until the worker's result has landed,
    // as the installer waits for the curves, and worker_cpu_of_frame is the worker's processor time.
    // 1: magnitude, 2: phase.
    void sweepChartSetTraces (benchmark::State& state)
    {
        withProgramLook ([&]
        {
            const auto mode = static_cast<SweepChart::Mode> (state.range (0));
            std::vector<SweepChart::Trace> traces;
            for (int c = 0; c < channels; ++c)
                traces.push_back (sweepTrace (mode, c));

            SweepChart chart;
            chart.setMode (mode);
            chart.setBounds (sweepViews());
            // The processor time of the process's other threads (the worker) besides the wall time:
            // on a busy machine the wait for a thread says more about the others than about it.
            const auto othersCpuSeconds = []
            {
                rusage self {}, own {};
                getrusage (RUSAGE_SELF, &self);
                getrusage (RUSAGE_THREAD, &own);
                const auto s = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) / 1.0e6; };
                return s (self.ru_utime) + s (self.ru_stime) - s (own.ru_utime) - s (own.ru_stime);
            };
            const double othersBefore = othersCpuSeconds();
            std::chrono::duration<double> timed {}, untilDrawn {};
            for (auto _ : state)
            {
                auto copies = traces;
                const auto start = std::chrono::steady_clock::now();
                chart.clearTraces();
                for (int c = 0; c < channels; ++c)
                    chart.setTrace ("CH" + juce::String (c + 1), std::move (copies[static_cast<size_t> (c)]));
                timed += std::chrono::steady_clock::now() - start;
                untilReady (chart);
                untilDrawn += std::chrono::steady_clock::now() - start;
            }
            state.counters["of_frame"] = timed.count() / static_cast<double> (state.iterations()) / frame;
            state.counters["until_drawn_of_frame"] = untilDrawn.count() / static_cast<double> (state.iterations()) / frame;
            state.counters["worker_cpu_of_frame"] = (othersCpuSeconds() - othersBefore) / static_cast<double> (state.iterations()) / frame;
        });
    }

    struct ImpedanceData
    {
        std::vector<float> freqs, ohms, degrees;
    };

    // The 2 s sweep's 2^18-point transform from 20 Hz to 20 kHz: a woofer's |Z| with its resonance,
    // and ripple on both curves.
    ImpedanceData impedanceData()
    {
        std::mt19937 random (7);
        std::normal_distribution<double> ripple (0.0, 1.0);
        const double binWidth = fs / static_cast<double> (1 << 18);
        ImpedanceData d;
        for (auto k = static_cast<size_t> (std::ceil (20.0 / binWidth)); static_cast<double> (k) * binWidth <= 20000.0; ++k)
        {
            const double f = static_cast<double> (k) * binWidth;
            d.freqs.push_back (static_cast<float> (f));
            d.ohms.push_back (static_cast<float> (3.2 + 25.6 / (1.0 + 16.0 * std::pow (f / 45.0 - 45.0 / f, 2.0)) + 0.003 * f
                                                  + 0.2 * ripple (random)));
            d.degrees.push_back (static_cast<float> (60.0 * std::sin (std::log (f)) + 3.0 * ripple (random)));
        }
        return d;
    }

    void impedanceChartPaint (benchmark::State& state)
    {
        withProgramLook ([&]
        {
            const auto data = impedanceData();
            state.counters["points"] = static_cast<double> (data.ohms.size());

            ImpedanceDisplay display;
            display.setSize (screenWidth() - 24, screenHeight() - 120);
            display.setData (data.freqs, data.ohms, data.degrees);
            timeComponentPaints (state, display);
        });
    }

    void dashPositionPaint (benchmark::State& state)
    {
        withProgramLook ([&]
        {
            AudioEngine engine;
            DashPositionPanel panel (engine);
            panel.setSize (screenWidth(), screenHeight());
            timeComponentPaints (state, panel);
        });
    }

    // The analyser's transfer mode laid out at the window's size.
    RTAPanel::Layout transferLayout()
    {
        return RTAPanel::computeLayout (screenWidth(), screenHeight(), true, 200, 150);
    }

    // Per-bin magnitude, phase and coherence from 0 Hz to Nyquist with ripple from bin to bin.
    struct TransferBins
    {
        std::vector<float> db, degrees, coherence;
    };

    TransferBins transferBins (size_t count, unsigned seed)
    {
        std::mt19937 random (seed);
        std::normal_distribution<double> ripple (0.0, 1.0);
        TransferBins b;
        for (size_t k = 0; k < count; ++k)
        {
            const double hz = static_cast<double> (k) * fs / 2.0 / static_cast<double> (count - 1);
            const double lo = hz / 60.0, hi = hz / 3000.0;
            b.db.push_back (static_cast<float> (-10.0 * std::log10 (1.0 + std::pow (1.0 / std::max (lo, 1e-6), 4.0))
                                                - 10.0 * std::log10 (1.0 + std::pow (hi, 4.0)) + 2.0 * ripple (random)));
            b.degrees.push_back (static_cast<float> (std::remainder (-360.0 * hz * 0.0004 + 25.0 * ripple (random), 360.0)));
            b.coherence.push_back (static_cast<float> (std::clamp (0.9 - 0.1 * std::abs (ripple (random)), 0.0, 1.0)));
        }
        return b;
    }

    void transferChartPaint (benchmark::State& state)
    {
        withProgramLook ([&]
        {
            const auto count = static_cast<size_t> (state.range (0));
            SpectrumDisplay chart;
            chart.setBounds (transferLayout().transferChart);
            chart.setSampleRate (fs);
            chart.setBinCount (static_cast<int> (count - 1) * 2);
            chart.setPeakHold (true);
            std::vector<float> targetHz, targetDb;
            for (int i = 0; i <= 480; ++i)
            {
                targetHz.push_back (static_cast<float> (20.0 * std::pow (1000.0, i / 480.0)));
                targetDb.push_back (static_cast<float> (4.0 - 8.0 * i / 480.0));
            }
            chart.setOverlay (targetHz, targetDb);
            chart.setSpectrum (3, transferBins (count, 3).db, juce::Colour (0xff8c6bffu), "Snap A");
            chart.setSpectrum (4, transferBins (count, 4).db, juce::Colour (0xff93a0b0u), "Snap B");
            chart.setSpectrum (0, transferBins (count, 5).db, Palette::trace, "H1 Magnitude", true, false);
            chart.setSpectrum (0, transferBins (count, 6).db, Palette::trace, "H1 Magnitude", true, false);
            state.counters["bins"] = static_cast<double> (count);
            timeComponentPaints (state, chart);
        });
    }

    void phaseStripPaint (benchmark::State& state)
    {
        withProgramLook ([&]
        {
            const auto count = static_cast<size_t> (state.range (0));
            const auto data = transferBins (count, 7);
            PhaseCoherenceStrip strip;
            strip.setBounds (transferLayout().phaseStrip);
            strip.setData (data.degrees, data.coherence, fs);
            state.counters["bins"] = static_cast<double> (count);
            timeComponentPaints (state, strip);
        });
    }
}

BENCHMARK (sweepChartPaint)->ArgName ("impulse0_magnitude1_both2")->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (sweepChartPaintWhileZooming)->ArgName ("impulse0_magnitude1_both2")->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (sweepChartSetTraces)->ArgName ("magnitude1_phase2")->DenseRange (1, 2)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (impedanceChartPaint)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (dashPositionPaint)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (transferChartPaint)->Arg (8193)->Arg (65537)->Arg (262145)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (phaseStripPaint)->Arg (8193)->Arg (65537)->Arg (262145)->Unit (benchmark::kMillisecond)->MinTime (0.5);

// The first paint of each heavy screen in a process that has drawn nothing yet, as when the installer
// opens it for the first time: run each on its own (--benchmark_filter='firstPaint/chart:2/' and so
// on), since whatever ran before in the process has loaded the glyphs and the renderer's caches.
// chart 0..2 the sweep charts as above, 3 the impedance chart, 4 the dashboard screen with its
// controls; preloaded 1 lets the loading of the glyphs of ASCII and of the screen's texts finish
// first, as the program starts it when it opens its window, 0 draws with nothing loaded; startup 1
// runs the program's start-up warm-up (StartupWarmUp) to its end before the screen is made, as the
// program has it done by the time the splash has gone. The image is cleared before the clock
// starts: a window's backing image is there from its first frame on.
static void firstPaint (benchmark::State& state)
{
    withProgramLook ([&]
    {
        if (state.range (2) == 1)
        {
            StartupWarmUp warmUp;
            // A hang guard, not a pace: the warm-up takes a fraction of a second.
            warmUp.waitUntilFinished (std::chrono::minutes (2));
        }

        const int which = static_cast<int> (state.range (0));
        SweepChart first, second;
        AudioEngine engine;
        std::unique_ptr<ImpedanceDisplay> impedance;
        std::unique_ptr<DashPositionPanel> dash;
        juce::Rectangle<int> size;

        if (which <= 2)
        {
            placeSweepCharts (which, first, second);
            size = sweepViews();
        }
        else if (which == 3)
        {
            impedance = std::make_unique<ImpedanceDisplay>();
            impedance->setSize (screenWidth() - 24, screenHeight() - 120);
            const auto data = impedanceData();
            impedance->setData (data.freqs, data.ohms, data.degrees);
            size = impedance->getLocalBounds();
        }
        else
        {
            dash = std::make_unique<DashPositionPanel> (engine);
            dash->setSize (screenWidth(), screenHeight());
            size = dash->getLocalBounds();
        }

        juce::Component* shown = which <= 2 ? static_cast<juce::Component*> (&first)
                               : which == 3 ? static_cast<juce::Component*> (impedance.get())
                                            : static_cast<juce::Component*> (dash.get());
        if (state.range (1) == 1)
        {
            const auto start = std::chrono::steady_clock::now();
            KoreanFonts::preloadInBackground (KoreanFonts::textsShownBy (*shown));
            // A hang guard, not a pace: the loading takes a fraction of a second.
            while (! KoreanFonts::isPreloaded() && std::chrono::steady_clock::now() - start < std::chrono::seconds (30))
                std::this_thread::yield();
            state.counters["preload_ms"] = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        }


        juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // The paint's own page faults and processor time besides its wall time: on a machine busy
        // with other work the wall time of one paint says more about the others than about it.
        rusage before {}, after {};
        getrusage (RUSAGE_THREAD, &before);
        timePaints (state, image, [&] (juce::Graphics& gg)
        {
            if (which <= 2)
            {
                first.paintEntireComponent (gg, true);
                if (which == 2)
                    second.paintEntireComponent (gg, true);
            }
            else if (which == 3)
                impedance->paintEntireComponent (gg, true);
            else
                dash->paintEntireComponent (gg, true);
        }, false);
        getrusage (RUSAGE_THREAD, &after);
        const auto ms = [] (const timeval& t) { return 1000.0 * static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) / 1000.0; };
        state.counters["page_faults"] = static_cast<double> (after.ru_minflt + after.ru_majflt - before.ru_minflt - before.ru_majflt);
        state.counters["cpu_of_frame"] = (ms (after.ru_utime) + ms (after.ru_stime) - ms (before.ru_utime) - ms (before.ru_stime)) / (1000.0 * frame);
    });
}
BENCHMARK (firstPaint)->ArgNames ({ "chart", "preloaded", "startup" })->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1 }, { 0, 1 } })->Iterations (1)->Unit (benchmark::kMillisecond);
