#include "bench/BenchTiming.h"
#include "guide/AssistantDrawer.h"
#include "tests/guide/assist/AssistSnapshots.h"

#include <benchmark/benchmark.h>

// One frame of the assistant drawer while a reply is being typed, with 20 messages in the
// conversation: the frame step (slide, emblem, typing, following scroll) and a paint of the whole
// drawer at its size in the main window (392 x 744), more than the frame's own repaint of the view
// and the header band. "frames" is its time as a share of one 60 Hz frame (16.7 ms). The layout is
// built when a message is added, never by a frame.
namespace
{
    AutoFlow::Context measuredCar()
    {
        auto c = AssistTest::quiet();
        for (const char* id : { "fl_tw", "fr_tw", "fl_mr", "fr_mr" })
        {
            auto m = AssistTest::take (id, 1.0f);
            m.polarityPositive = juce::String (id).endsWith ("mr");
            c.session.channels.push_back (m);
        }
        return c;
    }

    void assistantDrawerFrame (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        Motion::animationsEnabled.store (true);
        {
            AssistantDrawer drawer;
            drawer.setSize (392, 744);
            drawer.getContext = [] { return [] { return measuredCar(); }; };
            drawer.setEvaluateInPlace (true);
            drawer.open();
            const char* questions[] { "보컬이 한쪽으로 쏠려요", "극성이 맞는지 궁금해요", "소리가 따로따로 들려요", "쏘" };
            for (int i = 0; drawer.getThread().getNumMessages() < 20; ++i)
                drawer.ask (juce::String::fromUTF8 (questions[i % 4]));

            auto& thread = drawer.getThread();
            auto& ticker = *drawer.getTicker();
            juce::Image image (juce::Image::ARGB, 392, 744, true);
            double t = 10.0;
            ticker.start();
            benchtiming::timeAgainstPeriod (state, "frames", 1.0 / 60.0, [&]
            {
                if (thread.getRevealed() >= thread.getRevealTotal())
                    thread.setRevealed (0);
                ticker.tickAt (t += 1.0 / 60.0);
                juce::Graphics g (image);
                drawer.paintEntireComponent (g, false);
            });
            state.SetLabel (std::to_string (thread.getNumMessages()) + " messages");
        }
    }
}

BENCHMARK (assistantDrawerFrame)->Unit (benchmark::kMillisecond);
