#include "shell/Palette.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tests/timealign/SweepCurves.h"
#include "timealign/SweepChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_chart_zoom_pictures_test
{

// The pictures a zoom, a pan and the wheel draw of the two frequency charts with eight channels of a
// 4 s sweep (262144 bins each, with ripple from bin to bin and, on the phase chart, thousands of
// wraps), at the size the sweep screen gives them in the 1440 x 900 window. They are kept in
// pictures/, as drawn by the chart's first way of working out its curves per view; every quicker way
// must draw them to the pixel. Text is left out (its glyphs come from the system's fonts), every
// shape is kept.
//
// ZEL_WRITE_SWEEP_PICTURES=1 writes the pictures afresh instead of comparing: only for a change of
// the picture that is meant, with the reason in the commit.
namespace
{
    constexpr int channels = 8;
    constexpr int chartWidth = 894, chartHeight = 228;   // a plot of 846 x 206

    juce::MouseWheelDetails wheel (float deltaY)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        return w;
    }

    // The chart's shapes without its text, as the screen paints them.
    juce::Image shapes (SweepChart& chart)
    {
        juce::Image image (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true);
        viewpictures::Recorder recorder (image, false);
        juce::Graphics g (recorder);
        g.fillAll (Palette::background);
        chart.paintEntireComponent (g, true);
        return image;
    }

    struct Step
    {
        const char* what;
        std::function<void (SweepChart&)> move;
    };

    void turn (SweepChart& chart, float x, float deltaY, int times)
    {
        for (int k = 0; k < times; ++k)
            chart.mouseWheelMove (testsupport::mouseAt (chart, { x, 100.0f }), wheel (deltaY));
    }

    // From the default view on, each step from where the one before left the chart.
    const std::vector<Step>& steps()
    {
        static const std::vector<Step> all {
            { "the default view", [] (SweepChart&) {} },
            { "a zoom button's step", [] (SweepChart& c) { c.zoomX (0.8f); } },
            { "the wheel in over the middle", [] (SweepChart& c) { turn (c, 500.0f, 1.0f, 3); } },
            { "the wheel in over the top octaves", [] (SweepChart& c) { turn (c, 880.0f, 1.0f, 4); } },
            { "a drag to the left", [] (SweepChart& c)
              {
                  c.mouseDown (testsupport::mouseAt (c, { 300.0f, 100.0f }));
                  c.mouseDrag (testsupport::mouseAt (c, { 620.0f, 90.0f }));
                  c.mouseUp (testsupport::mouseAt (c, { 620.0f, 90.0f }));
              } },
            { "the wheel out as far as it goes", [] (SweepChart& c) { turn (c, 400.0f, -1.0f, 12); } },
            { "the wheel in over the low end", [] (SweepChart& c) { turn (c, 60.0f, 1.0f, 5); } },
            { "one per cent in, as during a drag of the wheel", [] (SweepChart& c) { c.zoomX (0.99f); } },
        };
        return all;
    }

    juce::File pictureFile (SweepChart::Mode mode)
    {
        return testsupport::testsSourceFolder().getChildFile ("timealign/pictures")
            .getChildFile (mode == SweepChart::Phase ? "sweep-chart-phase-zoomed.png" : "sweep-chart-magnitude-zoomed.png");
    }
}

TEST (SweepChartZoomPictures, EightLongSweepsDrawTheKeptPicturesAtEveryView)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const bool write = std::getenv ("ZEL_WRITE_SWEEP_PICTURES") != nullptr;

    for (const auto mode : { SweepChart::Frequency, SweepChart::Phase })
    {
        SCOPED_TRACE (SweepChart::title (mode));
        SweepChart chart;
        chart.setSize (chartWidth, chartHeight);
        chart.setPreparedAtOnce (std::numeric_limits<size_t>::max());
        chart.setMode (mode);
        for (int c = 0; c < channels; ++c)
            chart.setTrace ("CH" + juce::String (c + 1), sweepcurves::frequencyCurve (mode, c, channels));

        // Every view in one picture, one below the other.
        const auto count = static_cast<int> (steps().size());
        juce::Image drawn (juce::Image::ARGB, chartWidth, chartHeight * count, true);
        for (int k = 0; k < count; ++k)
        {
            const auto& step = steps()[static_cast<size_t> (k)];
            const auto before = chart.getView();
            step.move (chart);
            EXPECT_TRUE (k == 0 || chart.getView() != before) << step.what << " moves the view";
            const auto one = shapes (chart);
            for (int y = 0; y < chartHeight; ++y)
                for (int x = 0; x < chartWidth; ++x)
                    drawn.setPixelAt (x, k * chartHeight + y, one.getPixelAt (x, y));
        }

        const auto file = pictureFile (mode);
        if (write)
        {
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (drawn.convertedToFormat (juce::Image::RGB), out));
            continue;
        }

        const auto kept = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (kept.isValid()) << "no picture at " << file.getFullPathName();
        ASSERT_EQ (kept.getWidth(), drawn.getWidth());
        ASSERT_EQ (kept.getHeight(), drawn.getHeight());

        for (int k = 0; k < count; ++k)
        {
            int differing = 0;
            for (int y = k * chartHeight; y < (k + 1) * chartHeight; ++y)
                for (int x = 0; x < chartWidth; ++x)
                    differing += kept.getPixelAt (x, y) != drawn.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << steps()[static_cast<size_t> (k)].what;
        }
    }
}

} // namespace sweep_chart_zoom_pictures_test
