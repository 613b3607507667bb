#include "help/ManualPanel.h"
#include "shell/MainComponent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

// The built-in manual on the real main component, as a share of a 60 Hz frame ("of_frame": 1 is a
// whole 16.7 ms frame):
//   - selecting a chapter whose screen picture is not cached yet: the chapter laid out to size the
//     content plus one 1230 x 780 capture of the reference-level screen with its four buttons found;
//   - one paint of the longest chapter at the content width of the 1440 x 900 window.
// Run with JACK_DEFAULT_SERVER pointing at no server, so that the main component does not join one.
namespace
{
constexpr double frame = 1.0 / 60.0;
constexpr int referenceLevelsChapter = 3;

void withMainComponent (const std::function<void (MainComponent&)>& body)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Desktop::getInstance();
    auto mc = std::make_unique<MainComponent>();
    body (*mc);
}

void manualSelectUncachedChapter (benchmark::State& state)
{
    withMainComponent ([&] (MainComponent& mc)
    {
        double seconds = 0.0;

        for (auto _ : state)
        {
            // A fresh manual each time, so that the picture is never cached; only the selection is timed.
            state.PauseTiming();
            ManualPanel manual;
            manual.capturePanel = [&mc] (const juce::String& key, int w, int h, const juce::StringArray& labels)
            {
                return mc.capturePanel (key, w, h, labels);
            };
            manual.setSize (mc.contentBounds().getWidth(), mc.contentBounds().getHeight());
            state.ResumeTiming();

            const auto start = std::chrono::steady_clock::now();
            manual.selectChapter (referenceLevelsChapter);
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (manual.getShots().size());
        }

        state.counters["of_frame"] = seconds / static_cast<double> (state.iterations()) / frame;
    });
}

void manualPaintLongestChapter (benchmark::State& state)
{
    withMainComponent ([&] (MainComponent& mc)
    {
        auto& manual = dynamic_cast<ManualPanel&> (*mc.findPanel ("manual"));
        manual.setSize (mc.contentBounds().getWidth(), mc.contentBounds().getHeight());
        const auto width = manual.getContent().getWidth();

        int longest = 0, longestHeight = 0;
        for (int i = 0; i < static_cast<int> (manual.getChapters().size()); ++i)
        {
            manual.selectChapter (i);
            if (const auto h = manual.renderChapter (nullptr, width); h > longestHeight)
            {
                longest = i;
                longestHeight = h;
            }
        }

        manual.selectChapter (longest);
        juce::Image image (juce::Image::ARGB, width, longestHeight, true);
        juce::Graphics g (image);
        state.SetLabel (manual.getChapters()[static_cast<size_t> (longest)].title.toStdString());

        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            manual.renderChapter (&g, width);
            benchmark::DoNotOptimize (image.getPixelAt (width / 2, longestHeight / 2));
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.counters["of_frame"] = elapsed.count() / static_cast<double> (state.iterations()) / frame;
        state.counters["height_px"] = longestHeight;
    });
}
} // namespace

BENCHMARK (manualSelectUncachedChapter)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (manualPaintLongestChapter)->Unit (benchmark::kMillisecond)->MinTime (1.0);
