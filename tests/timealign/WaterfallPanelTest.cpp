// The decay-waterfall screen on data handed to it as the main component hands over a sweep result:
// its start-up state, what a result fills, the three phase views with their delay label, the
// refresh with another step, the layout, and the heat map as painted.
#include "core/AudioEngine.h"
#include "core/PhaseAnalysis.h"
#include "core/Utf8.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "timealign/WaterfallPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace waterfall_panel_test
{

namespace
{
    using testsupport::u8;

    constexpr double fs = 48000.0;
    constexpr size_t bins = 4097;

    // A measured impulse window of the time-alignment screen's length (255 ms at 48 kHz): the peak
    // 5 ms in, then a tail falling 60 dB in 0.3 s.
    std::vector<float> impulseWindow (size_t length = 12240)
    {
        std::mt19937 engine (11);
        std::normal_distribution<float> noise (0.0f, 0.1f);
        std::vector<float> ir (length);
        for (size_t k = 241; k < length; ++k)
            ir[k] = noise (engine) * static_cast<float> (std::exp (-6.907755 * static_cast<double> (k - 240) / (0.3 * fs)));
        ir[240] = 1.0f;
        return ir;
    }

    // A flat response arriving delayMs late: all of its phase is excess phase.
    std::vector<float> delayedPhase (double delayMs)
    {
        std::vector<float> phase (bins);
        for (size_t i = 0; i < bins; ++i)
        {
            const double f = static_cast<double> (i) * (fs / 2.0) / static_cast<double> (bins - 1);
            phase[i] = wrapPhaseDegrees (static_cast<float> (-360.0 * f * delayMs / 1000.0));
        }
        return phase;
    }

    using testsupport::click;

    std::vector<float> flat (size_t n = bins, float db = 0.0f) { return std::vector<float> (n, db); }

    juce::StringArray itemsOf (const juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));
        return items;
    }

    struct Screen
    {
        Screen() { panel.setSize (1320, 744); }

        AudioEngine engine;     // never opened: the screen keeps it without using it
        WaterfallPanel panel { engine };
    };
}

TEST (WaterfallPanel, AFreshScreenWaitsForAResult)
{
    Screen s;
    auto& p = s.panel;

    EXPECT_EQ (itemsOf (p.phaseModeBox).joinIntoString ("|"), u8 ("1:측정 위상|2:최소위상|3:초과위상"));
    EXPECT_EQ (itemsOf (p.stepBox).joinIntoString ("|"), "1:5 ms|2:10 ms|3:20 ms|4:50 ms");
    EXPECT_EQ (itemsOf (p.lengthBox).joinIntoString ("|"), "1:200 ms|2:500 ms|3:1000 ms|4:2000 ms");
    EXPECT_EQ (p.phaseModeBox.getSelectedId(), 1);
    EXPECT_EQ (p.stepBox.getSelectedId(), 2);
    EXPECT_EQ (p.lengthBox.getSelectedId(), 2);
    EXPECT_EQ (p.refreshButton.getButtonText(), u8 ("새로고침"));
    EXPECT_EQ (p.infoLabel.getText(), u8 ("타임 얼라인먼트 측정 결과 불러오기"));
    EXPECT_TRUE (p.delayLabel.getText().isEmpty());

    EXPECT_TRUE (p.display->getSlices().empty());
    EXPECT_FALSE (p.phaseStrip->isShowingCoherence());
    EXPECT_TRUE (p.phaseStrip->getPhase().empty());
    EXPECT_EQ (p.response->getMinDb(), -60.0f);
    EXPECT_EQ (p.response->getMaxDb(), 10.0f);
    EXPECT_EQ (p.response->getSampleRate(), 48000.0);
    EXPECT_EQ (p.response->getTrace (0)->active, false);

    // A refresh with nothing measured says so and draws nothing.
    click (p.refreshButton);
    EXPECT_EQ (p.infoLabel.getText(), u8 ("임펄스 데이터가 없습니다. 타임 얼라인먼트를 먼저 측정하세요."));
    EXPECT_TRUE (p.display->getSlices().empty());
}

TEST (WaterfallPanel, AResultFillsTheResponseThePhaseAndTheHeatMap)
{
    Screen s;
    auto& p = s.panel;

    std::vector<float> magnitude (bins);
    for (size_t i = 0; i < bins; ++i)
        magnitude[i] = -0.001f * static_cast<float> (i);

    p.setMeasurement (impulseWindow(), fs, magnitude, delayedPhase (1.0));

    const auto* trace = p.response->getTrace (0);
    ASSERT_NE (trace, nullptr);
    EXPECT_TRUE (trace->active);
    EXPECT_EQ (trace->db, magnitude);
    EXPECT_TRUE (trace->freqs.empty());
    EXPECT_EQ (trace->colour, juce::Colour (0xff4fd1ff));
    EXPECT_EQ (trace->label, u8 ("주파수 응답"));
    EXPECT_FALSE (trace->fill);

    EXPECT_EQ (p.phaseStrip->getPhase(), delayedPhase (1.0));
    EXPECT_TRUE (p.phaseStrip->getCoherence().empty());
    EXPECT_TRUE (p.delayLabel.getText().isEmpty());

    EXPECT_EQ (p.infoLabel.getText(), u8 ("26개 구간  |  10 ms/구간  |  2048점 창 (46.9 Hz 최소)"));
    EXPECT_EQ (p.display->getSlices().size(), 26u);
    EXPECT_EQ (p.display->getSpanMs(), 260.0f);
    EXPECT_EQ (p.display->getView(), (WaterfallAnalysis::View { 46.875f, 20000.0f, 0.0f, 260.0f }));

    // A result without a magnitude keeps the chart's trace; the rest is replaced. At 96 kHz the same
    // 255 ms has twice the samples, and the response chart maps bins at the new rate.
    p.setMeasurement (impulseWindow (24480), 96000.0, {}, delayedPhase (1.0));
    EXPECT_EQ (p.response->getTrace (0)->db, magnitude);
    EXPECT_EQ (p.response->getSampleRate(), 96000.0);
    EXPECT_EQ (p.getSampleRate(), 96000.0);
    EXPECT_TRUE (p.getMagnitude().empty());
    EXPECT_EQ (p.infoLabel.getText(), u8 ("26개 구간  |  10 ms/구간  |  4096점 창 (46.9 Hz 최소)"));
}

// The minimum and excess phase views, and the delay their split takes out, for a response that
// arrives late or early: its whole phase is excess phase.
TEST (WaterfallPanel, PhaseViewsShowTheSplitAndItsDelay)
{
    struct Case
    {
        double delayMs;
        const char* label;
    };

    for (const auto& c : { Case { 0.25, "지연 보정 +0.250 ms" }, Case { -0.25, "지연 보정 -0.250 ms" } })
    {
        SCOPED_TRACE (c.delayMs);
        Screen s;
        auto& p = s.panel;
        const auto phase = delayedPhase (c.delayMs);
        p.setMeasurement (impulseWindow(), fs, flat(), phase);
        const auto split = splitMinimumExcessPhase (flat(), phase, fs);
        ASSERT_TRUE (split.valid);

        p.phaseModeBox.setSelectedId (WaterfallPanel::minimumPhase, juce::sendNotificationSync);
        EXPECT_EQ (p.phaseStrip->getPhase(), split.minimumPhaseDeg);
        EXPECT_EQ (p.delayLabel.getText(), u8 (c.label));

        p.phaseModeBox.setSelectedId (WaterfallPanel::excessPhase, juce::sendNotificationSync);
        EXPECT_EQ (p.phaseStrip->getPhase(), split.excessPhaseDeg);
        EXPECT_EQ (p.delayLabel.getText(), u8 (c.label));

        // Curves of different lengths cannot be split: the measured phase, the label as it was.
        p.setMeasurement (impulseWindow(), fs, flat (bins - 1), delayedPhase (0.5));
        EXPECT_EQ (p.phaseStrip->getPhase(), delayedPhase (0.5));
        EXPECT_EQ (p.delayLabel.getText(), u8 (c.label));

        // Too few bins to split: the measured phase and no label.
        p.setMeasurement (impulseWindow(), fs, flat (4), std::vector<float> (4, 10.0f));
        EXPECT_EQ (p.phaseStrip->getPhase(), std::vector<float> (4, 10.0f));
        EXPECT_TRUE (p.delayLabel.getText().isEmpty());

        p.setMeasurement (impulseWindow(), fs, flat(), phase);
        EXPECT_EQ (p.delayLabel.getText(), u8 (c.label));
        p.phaseModeBox.setSelectedId (WaterfallPanel::measuredPhase, juce::sendNotificationSync);
        EXPECT_EQ (p.phaseStrip->getPhase(), phase);
        EXPECT_TRUE (p.delayLabel.getText().isEmpty());

        // No phase at all: the strip is cleared.
        p.setMeasurement (impulseWindow(), fs, flat(), {});
        EXPECT_TRUE (p.phaseStrip->getPhase().empty());
        EXPECT_TRUE (p.delayLabel.getText().isEmpty());
    }
}

// The phase box recomputes only the strip; the refresh button recomputes the heat map with the
// chosen step and length, and that resets its view.
TEST (WaterfallPanel, RefreshTakesTheChosenStepAndLength)
{
    Screen s;
    auto& p = s.panel;
    p.setMeasurement (impulseWindow(), fs, flat(), delayedPhase (0.25));

    p.display->zoomFrequency (0.8f);
    const auto zoomed = p.display->getView();
    p.phaseModeBox.setSelectedId (WaterfallPanel::excessPhase, juce::sendNotificationSync);
    EXPECT_EQ (p.display->getView(), zoomed);

    struct Case
    {
        int stepId, lengthId;
        size_t rows;
        const char* info;
    };

    const Case cases[] = {
        { 1, 2, 51, "51개 구간  |  5 ms/구간  |  1024점 창 (93.8 Hz 최소)" },
        { 4, 2, 6, "6개 구간  |  50 ms/구간  |  8192점 창 (20 Hz 최소)" },
        { 2, 1, 20, "20개 구간  |  10 ms/구간  |  2048점 창 (46.9 Hz 최소)" },
        { 3, 4, 13, "13개 구간  |  20 ms/구간  |  4096점 창 (23.4 Hz 최소)" },
    };

    for (const auto& c : cases)
    {
        p.stepBox.setSelectedId (c.stepId, juce::sendNotificationSync);
        p.lengthBox.setSelectedId (c.lengthId, juce::sendNotificationSync);
        EXPECT_NE (p.infoLabel.getText(), u8 (c.info)) << "the combo alone recomputed";
        click (p.refreshButton);
        EXPECT_EQ (p.infoLabel.getText(), u8 (c.info));
        EXPECT_EQ (p.display->getSlices().size(), c.rows);
        EXPECT_EQ (p.display->getView().startMs, 0.0f);
        EXPECT_EQ (p.display->getView().endMs, static_cast<float> (c.rows) * WaterfallAnalysis::stepMsForId (c.stepId));
    }
}

TEST (WaterfallPanel, ControlsInOneRowAboveTheThreeViews)
{
    Screen s;
    auto& p = s.panel;

    // Slots of 90, 90, 97 ("2000 ms" needs more than 90), 120 and 130 px inside a 6 px margin, each
    // control 2 px inside its slot.
    EXPECT_EQ (p.refreshButton.getBounds(), juce::Rectangle<int> (8, 8, 86, 34));
    EXPECT_EQ (p.stepBox.getBounds(), juce::Rectangle<int> (98, 8, 86, 34));
    EXPECT_EQ (p.lengthBox.getBounds(), juce::Rectangle<int> (188, 8, 93, 34));
    EXPECT_EQ (p.phaseModeBox.getBounds(), juce::Rectangle<int> (285, 8, 116, 34));
    EXPECT_EQ (p.delayLabel.getBounds(), juce::Rectangle<int> (405, 8, 126, 34));
    EXPECT_EQ (p.infoLabel.getBounds(), juce::Rectangle<int> (535, 8, 1314 - 535 - 2, 34));

    // Below, 4 px apart: the response takes 34 % of the height, the strip 34 % of what is left.
    const auto r = p.response->getBounds(), strip = p.phaseStrip->getBounds(), map = p.display->getBounds();
    EXPECT_EQ (r.getY(), 48);
    EXPECT_EQ (r.getHeight(), juce::roundToInt (0.34 * (738 - 48)));
    EXPECT_EQ (strip.getY(), r.getBottom() + 4);
    EXPECT_EQ (strip.getHeight(), juce::roundToInt (0.34 * (738 - strip.getY())));
    EXPECT_EQ (map.getY(), strip.getBottom() + 4);
    EXPECT_EQ (map.getBottom(), 738);
    for (const auto& b : { r, strip, map })
        EXPECT_EQ (b.getHorizontalRange(), juce::Range<int> (6, 1314));
}

// The heat map as painted: the strongest cell in the top colour, a cell at the floor in the bottom
// one, and the prompt (in real Hangul glyphs) before there is anything to draw.
TEST (WaterfallPanel, TheHeatMapPaintsEachCellInItsColour)
{
    ZELLookAndFeel lookAndFeel;
    WaterfallDisplay display;
    display.setLookAndFeel (&lookAndFeel);
    display.setSize (600, 336);

    const auto empty = viewpictures::render (display);
    EXPECT_TRUE (viewpictures::drewText (empty, u8 ("타임 얼라인먼트 측정 후 새로고침을 누르세요"), display.getLocalBounds().toFloat()));

    // Three rows of four frequencies: the strongest cell (0 dB) in row 1, a floor (-80 dB) in row 2.
    display.setData ({ { -10.0f, -20.0f, -30.0f, -40.0f }, { -5.0f, 0.0f, -12.0f, -60.0f }, { -80.0f, -80.0f, -80.0f, -80.0f } },
                     { 100.0f, 1000.0f, 5000.0f, 10000.0f }, 10.0f);
    const auto r = viewpictures::render (display);
    display.setLookAndFeel (nullptr);
    EXPECT_EQ (r.nonFiniteShapes, 0);

    const auto plot = display.getPlotArea();
    auto centreOf = [&] (size_t i, int row)
    {
        const auto cell = WaterfallAnalysis::cellArea (display.getView(), plot, display.getFrequencies(), i, row, 10.0f);
        return cell ? cell->getCentre().toInt() : juce::Point<int> (-1, -1);
    };

    EXPECT_EQ (r.image.getPixelAt (centreOf (1, 1).x, centreOf (1, 1).y), WaterfallAnalysis::levelColour (1.0f));
    EXPECT_EQ (r.image.getPixelAt (centreOf (0, 2).x, centreOf (0, 2).y), WaterfallAnalysis::levelColour (0.0f));
    EXPECT_EQ (r.image.getPixelAt (centreOf (2, 0).x, centreOf (2, 0).y), WaterfallAnalysis::levelColour (0.5f));

    // The axes: "1k" under its frequency, "10ms" beside its row boundary.
    const float x1k = WaterfallAnalysis::xForFrequency (display.getView(), plot, 1000.0f);
    EXPECT_TRUE (viewpictures::drewText (r, "1k", { x1k - 14.0f, plot.getHeight() + 10.0f, 28.0f, 14.0f }));
    const float y10 = WaterfallAnalysis::yForTime (display.getView(), plot, 10.0f);
    EXPECT_TRUE (viewpictures::drewText (r, "10ms", { 2.0f, y10 - 7.0f, 46.0f, 14.0f }));
}

// The pointer on the heat map: a drag pans both axes, the wheel zooms frequency (time with Ctrl)
// only inside the plot, a double click shows all the data again.
TEST (WaterfallPanel, ThePointerPansAndZoomsTheHeatMap)
{
    using testsupport::mouseAt;
    WaterfallDisplay display;
    display.setSize (600, 336);     // plot 500 x 300 at (50, 8)
    display.setData ({ { 0.0f, -1.0f, -2.0f }, { -2.0f, -3.0f, -4.0f } }, { 50.0f, 500.0f, 20000.0f }, 10.0f);
    const auto all = display.getView();
    display.setView ({ 100.0f, 1000.0f, 0.0f, 20.0f });

    // The whole plot width to the right: a decade lower; half its height down: half a range earlier.
    display.mouseDown (mouseAt (display, { 100.0f, 100.0f }));
    display.mouseDrag (mouseAt (display, { 600.0f, 250.0f }));
    EXPECT_NEAR (display.getView().loHz, 10.0f, 1e-3f);
    EXPECT_NEAR (display.getView().hiHz, 100.0f, 1e-2f);
    EXPECT_NEAR (display.getView().startMs, -10.0f, 1e-4f);
    EXPECT_NEAR (display.getView().endMs, 10.0f, 1e-4f);

    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    const auto panned = display.getView();
    display.mouseWheelMove (mouseAt (display, { 20.0f, 100.0f }), up);      // left of the plot
    EXPECT_EQ (display.getView(), panned);

    display.mouseWheelMove (mouseAt (display, { 300.0f, 158.0f }), up);
    EXPECT_EQ (display.getView(), WaterfallAnalysis::wheelFrequency (panned, 300.0f, display.getPlotArea(), 0.8f));

    const auto zoomed = display.getView();
    display.mouseWheelMove (mouseAt (display, { 300.0f, 158.0f }, juce::ModifierKeys::ctrlModifier), up);
    EXPECT_EQ (display.getView(), WaterfallAnalysis::wheelTime (zoomed, 158.0f, display.getPlotArea(), 0.8f));

    display.mouseDoubleClick (mouseAt (display, { 300.0f, 158.0f }, {}, 2));
    EXPECT_EQ (display.getView(), all);
}

// The zoom buttons zoom the heat map: "X+"/"X-" the frequency axis, "Y+"/"Y-" the time axis.
TEST (WaterfallPanel, TheZoomButtonsZoomTheHeatMap)
{
    WaterfallDisplay display;
    display.setSize (600, 336);
    display.setData ({ { 0.0f, -1.0f }, { -2.0f, -3.0f } }, { 100.0f, 1000.0f }, 10.0f);
    const auto all = display.getView();

    click (display.getZoom().getButton (ChartZoom::Button::xIn));
    EXPECT_EQ (display.getView(), WaterfallAnalysis::zoomedFrequency (all, 0.8f));

    click (display.getZoom().getButton (ChartZoom::Button::yOut));
    EXPECT_EQ (display.getView(), WaterfallAnalysis::zoomedTime (WaterfallAnalysis::zoomedFrequency (all, 0.8f), 1.25f, 20.0f));

    // New rows show all of themselves again.
    display.setData ({ { 0.0f, -1.0f } }, { 50.0f, 500.0f }, 5.0f);
    EXPECT_EQ (display.getView(), (WaterfallAnalysis::View { 50.0f, 500.0f, 0.0f, 5.0f }));
}

} // namespace waterfall_panel_test
