#include "shell/SpectrumDisplay.h"

#include "core/Utf8.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace spectrum_display_test
{

namespace
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();

    // 1104 x 448 gives a plot of exactly 1000 x 400 at (52, 10): right edge 1052, bottom 410.
    class SpectrumDisplayTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            display = std::make_unique<SpectrumDisplay>();
            display->setSize (1104, 448);
        }

        juce::MouseEvent mouse (juce::Point<float> pos, juce::ModifierKeys mods = {}, int clicks = 1) const
        {
            const auto now = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, display.get(), display.get(), now, pos, now,
                                     clicks, false);
        }

        void wheel (juce::Point<float> pos, float deltaY, bool ctrl = false)
        {
            juce::MouseWheelDetails w {};
            w.deltaY = deltaY;
            display->mouseWheelMove (mouse (pos, ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys()), w);
        }

        void drag (juce::Point<float> from, juce::Point<float> to)
        {
            display->mouseDown (mouse (from));
            display->mouseDrag (mouse (to));
        }

        void expectView (double loHz, double hiHz, double loDb, double hiDb, double hzTol = 0.05, double dbTol = 1e-3)
        {
            EXPECT_NEAR (display->getMinHz(), loHz, hzTol);
            EXPECT_NEAR (display->getMaxHz(), hiHz, hzTol);
            EXPECT_NEAR (display->getMinDb(), loDb, dbTol);
            EXPECT_NEAR (display->getMaxDb(), hiDb, dbTol);
        }

        // The frequency under an x position of the current view.
        double frequencyAt (float x) const
        {
            const double lo = display->getMinHz(), hi = display->getMaxHz();
            return lo * std::pow (hi / lo, (static_cast<double> (x) - 52.0) / 1000.0);
        }

        // Finite, and y within [8, bottom + 2] of the current plot (412 at the fixture's size).
        void expectFiniteWithinPlot (const std::vector<juce::Point<float>>& pts)
        {
            const auto lowest = static_cast<float> (display->getPlotBounds().getBottom() + 2);

            for (const auto& p : pts)
            {
                ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << p.toString();
                EXPECT_GE (p.y, 8.0f);
                EXPECT_LE (p.y, lowest);
            }
        }

        std::unique_ptr<SpectrumDisplay> display;
    };

    std::vector<float> flat (size_t n, float level) { return std::vector<float> (n, level); }

    juce::Image render (SpectrumDisplay& d)
    {
        juce::Image image (juce::Image::ARGB, d.getWidth(), d.getHeight(), true);
        juce::Graphics g (image);
        d.paintEntireComponent (g, true);
        return image;
    }

    // Paints through the software renderer and counts every path, rectangle and line reaching it
    // with a coordinate that is NaN or infinite. JUCE's Path checks this only in debug builds; a
    // release build draws such a path as garbage or not at all.
    class GeometryCheck final : public juce::LowLevelGraphicsContext
    {
    public:
        explicit GeometryCheck (const juce::Image& image) : inner (image) {}

        int badShapes = 0;

        bool isVectorDevice() const override { return false; }
        void setOrigin (juce::Point<int> o) override { inner.setOrigin (o); }
        void addTransform (const juce::AffineTransform& t) override { inner.addTransform (t); }
        float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
        bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
        bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
        void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
        void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { check (p); inner.clipToPath (p, t); }
        void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
        bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
        juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
        bool isClipEmpty() const override { return inner.isClipEmpty(); }
        void saveState() override { inner.saveState(); }
        void restoreState() override { inner.restoreState(); }
        void beginTransparencyLayer (float opacity) override { inner.beginTransparencyLayer (opacity); }
        void endTransparencyLayer() override { inner.endTransparencyLayer(); }
        void setFill (const juce::FillType& f) override { inner.setFill (f); }
        void setOpacity (float o) override { inner.setOpacity (o); }
        void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
        void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
        void fillRect (const juce::Rectangle<float>& r) override { check (r); inner.fillRect (r); }
        void fillRectList (const juce::RectangleList<float>& list) override
        {
            for (const auto& r : list)
                check (r);
            inner.fillRectList (list);
        }
        void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { check (p); inner.fillPath (p, t); }
        void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
        void drawLine (const juce::Line<float>& l) override
        {
            badShapes += finite ({ l.getStartX(), l.getStartY(), l.getEndX(), l.getEndY() }) ? 0 : 1;
            inner.drawLine (l);
        }
        void setFont (const juce::Font& f) override { inner.setFont (f); }
        const juce::Font& getFont() override { return inner.getFont(); }
        void drawGlyph (int glyph, const juce::AffineTransform& t) override { inner.drawGlyph (glyph, t); }

    private:
        juce::LowLevelGraphicsSoftwareRenderer inner;

        static bool finite (std::initializer_list<float> values)
        {
            for (auto v : values)
                if (! std::isfinite (v))
                    return false;
            return true;
        }

        void check (const juce::Rectangle<float>& r)
        {
            badShapes += finite ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() }) ? 0 : 1;
        }

        // Every coordinate of every element: the path's bounds could hide a NaN (min and max skip it).
        void check (const juce::Path& p)
        {
            bool ok = true;
            juce::Path::Iterator it (p);

            while (it.next())
            {
                using E = juce::Path::Iterator::PathElementType;

                if (it.elementType == E::startNewSubPath || it.elementType == E::lineTo)
                    ok = ok && finite ({ it.x1, it.y1 });
                else if (it.elementType == E::quadraticTo)
                    ok = ok && finite ({ it.x1, it.y1, it.x2, it.y2 });
                else if (it.elementType == E::cubicTo)
                    ok = ok && finite ({ it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 });
            }

            badShapes += ok ? 0 : 1;
        }
    };

    // The number of shapes with a non-finite coordinate that painting the display draws.
    int badShapesPainted (SpectrumDisplay& d)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, d.getWidth()), juce::jmax (1, d.getHeight()), true);
        GeometryCheck context (image);
        juce::Graphics g (context);
        d.paintEntireComponent (g, true);
        return context.badShapes;
    }

    bool near (juce::Colour a, juce::Colour b, int tol = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tol && std::abs (a.getGreen() - b.getGreen()) <= tol
            && std::abs (a.getBlue() - b.getBlue()) <= tol;
    }
}

//==================================================================================================
// Geometry and mappings

TEST_F (SpectrumDisplayTest, PlotRectangleFollowsSizeAndNeverGoesNegative)
{
    struct Case { int w, h; juce::Rectangle<int> plot; };
    const Case cases[] = {
        { 1104, 448, { 52, 10, 1000, 400 } },
        { 600, 300, { 52, 10, 496, 252 } },
        { 104, 48, { 52, 10, 0, 0 } },
        { 30, 20, { 52, 10, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        display->setSize (c.w, c.h);
        EXPECT_EQ (display->getPlotBounds(), c.plot) << c.w << "x" << c.h;
    }
}

TEST_F (SpectrumDisplayTest, DefaultViewMapsEdgesAndCentres)
{
    expectView (20, 20000, -90, 15, 0.0, 0.0);
    EXPECT_FLOAT_EQ (display->getMaxDbLimit(), 30.0f);

    EXPECT_NEAR (display->xForFrequency (20.0f), 52.0f, 1e-3f);
    EXPECT_NEAR (display->xForFrequency (20000.0f), 1052.0f, 1e-3f);
    EXPECT_NEAR (display->xForFrequency (std::sqrt (20.0f * 20000.0f)), 552.0f, 1e-3f);   // log centre
    EXPECT_NEAR (display->xForFrequency (200.0f), 52.0f + 1000.0f / 3.0f, 1e-3f);         // one decade of three
    EXPECT_FLOAT_EQ (display->xForFrequency (0.0f), 52.0f);
    EXPECT_FLOAT_EQ (display->xForFrequency (-10.0f), 52.0f);
    EXPECT_FLOAT_EQ (display->xForFrequency (kNaN), 52.0f);
    EXPECT_GT (display->xForFrequency (40000.0f), 1052.0f);                                 // not clamped

    EXPECT_NEAR (display->yForLevel (-90.0f), 410.0f, 1e-3f);
    EXPECT_NEAR (display->yForLevel (15.0f), 10.0f, 1e-3f);
    EXPECT_NEAR (display->yForLevel (-37.5f), 210.0f, 1e-3f);
    EXPECT_NEAR (display->yForLevel (30.0f), 10.0f - 400.0f * 15.0f / 105.0f, 1e-3f);        // not clamped
}

TEST_F (SpectrumDisplayTest, DefaultGridValues)
{
    EXPECT_EQ (display->levelGridValues(), (std::vector<float> { -90, -80, -70, -60, -50, -40, -30, -20, -10, 0, 10 }));
    EXPECT_EQ (display->labelledFrequenciesInView(),
               (std::vector<float> { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 }));
    EXPECT_EQ (display->minorFrequenciesInView().size(), 16u);

    // A narrower view keeps only what lies inside it; grid levels start at the first multiple of 10.
    display->setDbRange (-63.0f, 7.0f);
    display->setFreqRange (45.0f, 1200.0f);
    EXPECT_EQ (display->levelGridValues(), (std::vector<float> { -60, -50, -40, -30, -20, -10, 0 }));
    EXPECT_EQ (display->labelledFrequenciesInView(), (std::vector<float> { 50, 100, 200, 500, 1000 }));
    EXPECT_EQ (display->minorFrequenciesInView(), (std::vector<float> { 60, 70, 80, 150, 300, 400, 700, 800 }));
}

// The frequency texts are the axis's own (LogFrequencyAxisTest).
TEST (SpectrumDisplayLabels, LevelTexts)
{
    const std::pair<float, const char*> levels[] = {
        { -90.0f, "-90 dB" }, { -10.0f, "-10 dB" }, { 0.0f, "0 dB" }, { -0.0f, "0 dB" }, { 10.0f, "10 dB" }, { -200.0f, "-200 dB" },
    };
    for (const auto& [db, text] : levels)
        EXPECT_EQ (SpectrumDisplay::levelLabel (db), text) << db;
}

// The level labels in the left margin over a table of chart heights and level views, among them the
// low spectra of the level screens and a view whose top grid line lies on the plot's top edge: no
// label touches another, the unit "dB" at the column's head or a zoom button, and none leaves the
// plot's height. A plot of 80 px still keeps three labels on the level screens' wide views.
TEST_F (SpectrumDisplayTest, LevelLabelsKeepClearOfEachOtherTheUnitAndTheZoomButtons)
{
    struct View { float lo, hi; };
    for (const int height : { 60, 88, 128, 200, 448, 748 })
    {
        for (const auto view : { View { -90.0f, 15.0f }, View { -90.0f, 10.0f }, View { -20.0f, 20.0f }, View { -63.0f, 7.0f } })
        {
            SCOPED_TRACE (juce::String (height) + " px, " + juce::String (view.lo) + " .. " + juce::String (view.hi) + " dB");
            display->setSize (900, height);
            display->setDbRange (view.lo, view.hi);
            const auto plot = display->getPlotBounds().toFloat();
            const auto texts = display->levelTexts();

            std::vector<juce::Rectangle<float>> taken { display->levelUnitBox() };
            for (const auto which : { ChartZoom::Button::yIn, ChartZoom::Button::yOut })
                taken.push_back (display->getZoom().getButton (which).getBounds().toFloat());

            for (const auto& t : texts)
            {
                EXPECT_GE (t.box.getY(), plot.getY()) << t.text;
                EXPECT_LE (t.box.getBottom(), plot.getBottom()) << t.text;
                for (const auto& other : taken)
                    EXPECT_FALSE (t.box.expanded (0.0f, 1.0f).intersects (other)) << t.text << " touches " << other.toString();
                taken.push_back (t.box);
            }
            if (plot.getHeight() >= 80.0f && view.hi - view.lo >= 60.0f)   // the level screens' views
            {
                EXPECT_GE (texts.size(), 3u);
            }
        }
    }
}

//==================================================================================================
// Zoom and pan

TEST_F (SpectrumDisplayTest, ButtonZoomAboutTheCentre)
{
    display->zoomX (0.8f);
    expectView (39.905, 10023.7, -90, 15, 0.05);
    display->zoomX (1.25f);   // exponents 0.8 x 1.25 = 1: back where it started
    expectView (20, 20000, -90, 15, 0.01);

    display->zoomX (1.25f);   // both bounds hit
    expectView (15, 25000, -90, 15, 1e-3);

    display->zoomY (0.8f);
    expectView (15, 25000, -79.5, 4.5);
    display->zoomY (1.25f);
    expectView (15, 25000, -90, 15);
    display->zoomY (1.25f);
    expectView (15, 25000, -103.125, 28.125);
    display->zoomY (1.25f);   // top bound 30 narrows the span at that end only
    expectView (15, 25000, -119.53125, 30.0);
}

TEST_F (SpectrumDisplayTest, ZoomButtonsDriveTheDisplay)
{
    auto& zoom = display->getZoom();
    EXPECT_EQ (zoom.getAxes(), ChartZoom::XY);
    ASSERT_EQ (display->getNumChildComponents(), 4);
    EXPECT_EQ (zoom.getButton (ChartZoom::Button::xIn).getBounds(), juce::Rectangle<int> (1008, 392, 20, 16));
    EXPECT_EQ (zoom.getButton (ChartZoom::Button::yIn).getBounds(), juce::Rectangle<int> (54, 12, 20, 16));

    zoom.getButton (ChartZoom::Button::xIn).onClick();
    expectView (39.905, 10023.7, -90, 15);
    zoom.getButton (ChartZoom::Button::yIn).onClick();
    expectView (39.905, 10023.7, -79.5, 4.5);
    zoom.getButton (ChartZoom::Button::yOut).onClick();
    zoom.getButton (ChartZoom::Button::xOut).onClick();
    expectView (20, 20000, -90, 15, 0.01);
}

// Repeated zooming in either direction ends at the bounds or the narrowest view, always ordered
// and finite, whatever the axis and starting range.
TEST_F (SpectrumDisplayTest, RepeatedZoomStaysOrderedAndBounded)
{
    for (int i = 0; i < 500; ++i)
    {
        display->zoomX (0.8f);
        display->zoomY (0.8f);
    }
    EXPECT_GT (display->getMaxHz(), display->getMinHz());
    EXPECT_GE (std::log10 (display->getMaxHz() / display->getMinHz()), SpectrumDisplay::minLog10HzSpan * 0.999f);
    EXPECT_GE (display->getMaxDb() - display->getMinDb(), SpectrumDisplay::minDbSpan * 0.999f);
    EXPECT_NEAR (std::sqrt (display->getMinHz() * display->getMaxHz()), std::sqrt (20.0f * 20000.0f), 1.0f);
    EXPECT_NEAR (display->getMinDb() + display->getMaxDb(), -75.0f, 0.01f);
    EXPECT_TRUE (std::isfinite (display->xForFrequency (632.0f)));

    for (int i = 0; i < 200; ++i)
    {
        display->zoomX (1.25f);
        display->zoomY (1.25f);
    }
    expectView (15, 25000, -200, 30, 1e-2);

    // A factor that is not a positive finite number is no zoom.
    for (float k : { 0.0f, -1.0f, kNaN, kInf })
    {
        display->zoomX (k);
        display->zoomY (k);
    }
    expectView (15, 25000, -200, 30, 1e-2);
}

TEST_F (SpectrumDisplayTest, WheelZoomsAboutThePointer)
{
    const float x1k = display->xForFrequency (1000.0f);
    wheel ({ x1k, 200.0f }, 1.0f);
    expectView (43.73, 10986.0, -90, 15, 0.5);

    // Outside the plot (left margin, below it, exactly on the right and bottom edges): nothing.
    for (auto p : { juce::Point<float> (30, 200), juce::Point<float> (500, 430), juce::Point<float> (1052, 200),
                    juce::Point<float> (500, 410), juce::Point<float> (500, 5) })
    {
        wheel (p, 1.0f);
        wheel (p, 1.0f, true);
    }
    expectView (43.73, 10986.0, -90, 15, 0.5);

    // A delta of 0 zooms out, like a step down.
    display->mouseDoubleClick (mouse ({ 500, 200 }, {}, 2));
    wheel ({ x1k, 200.0f }, 0.0f);
    const double lo = 1000.0 / std::pow (50.0, 1.25), hi = 1000.0 * std::pow (20.0, 1.25);
    expectView (juce::jmax (lo, 15.0), juce::jmin (hi, 25000.0), -90, 15, 0.5);

    // With Ctrl the dB axis zooms about the level under the pointer (-37.5 dB at y = 210).
    display->mouseDoubleClick (mouse ({ 500, 200 }, {}, 2));
    wheel ({ 500.0f, 210.0f }, 1.0f, true);
    expectView (20, 20000, -37.5 - 52.5 * 0.85, -37.5 + 52.5 * 0.85);
    wheel ({ 500.0f, 210.0f }, -1.0f, true);
    expectView (20, 20000, -37.5 - 52.5 * 0.85 * 1.18, -37.5 + 52.5 * 0.85 * 1.18);
}

TEST_F (SpectrumDisplayTest, DragPansBothAxesAndStopsAtBounds)
{
    // Right by a tenth of the plot: lower frequencies come in, and the low end stops at 15 Hz.
    drag ({ 500, 200 }, { 600, 200 });
    expectView (15, 20000 * std::pow (1000.0, -0.1), -90, 15, 0.05);

    // Down by a tenth: higher levels come in.
    drag ({ 500, 200 }, { 500, 240 });
    expectView (15, 20000 * std::pow (1000.0, -0.1), -79.5, 25.5, 0.05);

    // Each drag starts from the view at its own mouse-down.
    display->mouseDoubleClick (mouse ({ 500, 200 }, {}, 2));
    drag ({ 500, 200 }, { 450, 200 });
    // Left: higher frequencies come in, and the top end stops at 25 kHz while the low end moves on.
    expectView (20 * std::pow (1000.0, 0.05), 25000, -90, 15, 0.1);
}

TEST_F (SpectrumDisplayTest, DbRangeSetsTheDefaultAndPanningCannotPassTheLimit)
{
    display->setDbRange (-60.0f, 10.0f);
    EXPECT_FLOAT_EQ (display->getMaxDbLimit(), 30.0f);
    drag ({ 500, 200 }, { 500, 600 });   // r = +70 dB
    expectView (20, 20000, 10, 30);

    display->zoomX (0.8f);
    display->mouseDoubleClick (mouse ({ 500, 200 }, {}, 2));
    expectView (20, 20000, -60, 10, 0.0, 0.0);

    // A range reaching above 30 dB raises the limit with it.
    display->setDbRange (-20.0f, 50.0f);
    EXPECT_FLOAT_EQ (display->getMaxDbLimit(), 50.0f);

    display->setFreqRange (50.0f, 5000.0f);
    display->zoomX (1.25f);
    display->mouseDoubleClick (mouse ({ 500, 200 }, {}, 2));
    expectView (50, 5000, -20, 50, 0.0, 0.0);
}

TEST_F (SpectrumDisplayTest, InvalidRangesAreIgnored)
{
    const std::pair<float, float> bad[] = { { 10.0f, 10.0f }, { 10.0f, -10.0f }, { kNaN, 10.0f }, { -10.0f, kInf } };
    for (const auto& [lo, hi] : bad)
        display->setDbRange (lo, hi);

    const std::pair<float, float> badHz[] = { { 100.0f, 100.0f }, { 0.0f, 1000.0f }, { -20.0f, 1000.0f }, { 20.0f, kNaN }, { 20.0f, kInf } };
    for (const auto& [lo, hi] : badHz)
        display->setFreqRange (lo, hi);

    expectView (20, 20000, -90, 15, 0.0, 0.0);
    EXPECT_FLOAT_EQ (display->getMaxDbLimit(), 30.0f);
}

// A long drag pins one end at its bound while the other keeps moving; the view must still keep
// a usable width instead of collapsing or turning over.
TEST_F (SpectrumDisplayTest, LongDragsNeverCollapseOrInvertTheView)
{
    const juce::Point<float> far[] = { { 1.0e5f, 200 }, { -1.0e5f, 200 }, { 500, 1.0e5f }, { 500, -1.0e5f }, { 9.0e4f, -7.0e4f } };
    for (auto to : far)
    {
        SCOPED_TRACE (to.toString().toStdString());
        display->mouseDoubleClick (mouse ({ 500, 200 }, {}, 2));
        drag ({ 500, 200 }, to);
        EXPECT_GE (display->getMinHz(), 15.0f);
        EXPECT_LE (display->getMaxHz(), 25000.0f);
        EXPECT_GE (std::log10 (display->getMaxHz() / display->getMinHz()), SpectrumDisplay::minLog10HzSpan * 0.999f);
        EXPECT_GE (display->getMinDb(), -200.0f);
        EXPECT_LE (display->getMaxDb(), 30.0f);
        EXPECT_GE (display->getMaxDb() - display->getMinDb(), SpectrumDisplay::minDbSpan * 0.999f);
    }

    // Dragged far right the view rests against 15 Hz, dragged far down against 30 dB.
    display->mouseDoubleClick (mouse ({ 500, 200 }, {}, 2));
    drag ({ 500, 200 }, { 1.0e5f, 1.0e5f });
    EXPECT_FLOAT_EQ (display->getMinHz(), 15.0f);
    EXPECT_FLOAT_EQ (display->getMaxDb(), 30.0f);
}

TEST_F (SpectrumDisplayTest, DragOnAZeroSizedPlotLeavesTheView)
{
    display->setSize (100, 40);
    drag ({ 10, 10 }, { 90, 35 });
    expectView (20, 20000, -90, 15, 0.0, 0.0);
}

//==================================================================================================
// Trace slots, overlay and peak hold

TEST_F (SpectrumDisplayTest, SlotsStoreCopiesAndIgnoreIndicesOutsideTheSix)
{
    for (int slot = 0; slot < SpectrumDisplay::numSlots; ++slot)
    {
        const auto* t = display->getTrace (slot);
        ASSERT_NE (t, nullptr);
        EXPECT_FALSE (t->active);
        EXPECT_FLOAT_EQ (t->thickness, 2.0f);
    }
    EXPECT_EQ (display->getTrace (-1), nullptr);
    EXPECT_EQ (display->getTrace (6), nullptr);

    std::vector<float> freqs { 100, 1000 }, db { -10, -20 };
    display->setTrace (2, freqs, db, juce::Colours::red, u8 ("왼쪽"), true, true);
    freqs[0] = 5.0f;   // the display keeps its own copy
    const auto* t = display->getTrace (2);
    EXPECT_TRUE (t->active);
    EXPECT_EQ (t->freqs, (std::vector<float> { 100, 1000 }));
    EXPECT_EQ (t->db, db);
    EXPECT_EQ (t->colour, juce::Colours::red);
    EXPECT_EQ (t->label, u8 ("왼쪽"));
    EXPECT_TRUE (t->fill);
    EXPECT_TRUE (t->alwaysLine);

    // A spectrum in the same slot replaces the explicit frequencies with per-bin data.
    display->setSpectrum (2, flat (8, -30.0f), juce::Colours::blue, "rta");
    EXPECT_TRUE (t->freqs.empty());
    EXPECT_EQ (t->db.size(), 8u);
    EXPECT_FALSE (t->fill);
    EXPECT_FALSE (t->alwaysLine);

    // Out-of-range slots change nothing.
    display->setSpectrum (7, flat (8, 0.0f), juce::Colours::green, "x");
    display->setTrace (-1, freqs, db, juce::Colours::green, "x", false, false);
    display->clearTrace (-1);
    display->clearTrace (6);
    EXPECT_TRUE (display->getTrace (2)->active);
    for (int slot : { 0, 1, 3, 4, 5 })
        EXPECT_FALSE (display->getTrace (slot)->active);

    display->setSpectrum (5, flat (8, 0.0f), juce::Colours::green, "x");
    display->clearTrace (2);
    EXPECT_FALSE (t->active);
    EXPECT_TRUE (t->db.empty());
    display->clearAllTraces();
    EXPECT_FALSE (display->getTrace (5)->active);
    EXPECT_TRUE (display->getTrace (5)->db.empty());
}

TEST_F (SpectrumDisplayTest, PeakHoldFollowsSlotZeroOnlyAndNeverFalls)
{
    // Off: spectra leave no peak.
    display->setSpectrum (0, { -50, -40, -30 }, juce::Colours::white, "");
    EXPECT_TRUE (display->getPeakDb().empty());

    display->setPeakHold (true);
    display->setSpectrum (0, { -50, -40, -30 }, juce::Colours::white, "");
    EXPECT_EQ (display->getPeakDb(), (std::vector<float> { -50, -40, -30 }));

    display->setSpectrum (0, { -60, -20, kNaN }, juce::Colours::white, "");   // lower and NaN values do not pull it down
    display->setSpectrum (1, { 0, 0, 0 }, juce::Colours::white, "");         // other slots do not feed it
    display->setTrace (0, { 100, 200, 300 }, { 0, 0, 0 }, juce::Colours::white, "", false, false);
    display->setSpectrum (7, { 0, 0, 0 }, juce::Colours::white, "");
    EXPECT_EQ (display->getPeakDb(), (std::vector<float> { -50, -20, -30 }));

    // Off keeps the held values and hides the line; on again shows them.
    display->setPeakHold (false);
    display->setSpectrum (0, { 10, 10, 10 }, juce::Colours::white, "");
    EXPECT_EQ (display->getPeakDb(), (std::vector<float> { -50, -20, -30 }));
    EXPECT_TRUE (display->peakHoldPoints().empty());
    display->setPeakHold (true);
    EXPECT_FALSE (display->peakHoldPoints().empty());

    // A spectrum of another length restarts the line from that spectrum.
    display->setSpectrum (0, { -70, -75 }, juce::Colours::white, "");
    EXPECT_EQ (display->getPeakDb(), (std::vector<float> { -70, -75 }));

    display->resetPeakHold();
    EXPECT_EQ (display->getPeakDb(), (std::vector<float> { -200, -200 }));
}

TEST_F (SpectrumDisplayTest, PeakHoldLineSamplesTheHeldSpectrum)
{
    display->setSampleRate (48000.0);
    display->setPeakHold (true);
    std::vector<float> db (2400, -80.0f);   // 10 Hz bins
    for (size_t i = 100; i < 2400; ++i)
        db[i] = -20.0f;                     // from 1 kHz up
    display->setSpectrum (0, db, juce::Colours::white, "");

    const auto pts = display->peakHoldPoints();
    ASSERT_EQ (pts.size(), 400u);
    expectFiniteWithinPlot (pts);
    EXPECT_NEAR (pts.front().y, display->yForLevel (-80.0f), 1e-3f);
    EXPECT_NEAR (pts.back().y, display->yForLevel (-20.0f), 1e-3f);

    // A held spectrum of a single value, or an unusable sample rate, draws nothing.
    display->setSpectrum (0, { -10.0f }, juce::Colours::white, "");
    EXPECT_TRUE (display->peakHoldPoints().empty());
    display->setSpectrum (0, db, juce::Colours::white, "");
    display->setSampleRate (0.0);
    EXPECT_TRUE (display->peakHoldPoints().empty());
}

TEST_F (SpectrumDisplayTest, OverlayKeepsPointsInViewAndClampsThemNearThePlot)
{
    EXPECT_FALSE (display->hasOverlay());
    display->setOverlay ({ 10, 100, 1000, 10000, 30000, 2000, 3000 }, { 0, -37.5f, 200, -500, 0, kNaN, kInf });
    EXPECT_TRUE (display->hasOverlay());

    const auto pts = display->overlayPoints();
    ASSERT_EQ (pts.size(), 4u);   // 10 Hz and 30 kHz out of view, NaN level dropped
    EXPECT_NEAR (pts[0].x, display->xForFrequency (100.0f), 1e-3f);
    EXPECT_NEAR (pts[0].y, 210.0f, 1e-3f);
    EXPECT_FLOAT_EQ (pts[1].y, 8.0f);     // far above: two pixels over the plot
    EXPECT_FLOAT_EQ (pts[2].y, 412.0f);   // far below: two pixels under it
    EXPECT_FLOAT_EQ (pts[3].y, 8.0f);     // +kInf

    display->clearOverlay();
    EXPECT_FALSE (display->hasOverlay());
    EXPECT_TRUE (display->getOverlayFreqs().empty());
    EXPECT_TRUE (display->overlayPoints().empty());

    display->setOverlay ({}, {});   // set but empty: nothing to draw
    EXPECT_TRUE (display->hasOverlay());
    EXPECT_TRUE (display->overlayPoints().empty());
}

//==================================================================================================
// Curve geometry

TEST_F (SpectrumDisplayTest, ExplicitTraceUsesPointsInViewAndTheShorterLength)
{
    display->setTrace (0, { 10, 100, 1000, 10000, 30000 }, { 0, -37.5f, -90, 15 }, juce::Colours::white, "", false, false);
    const auto pts = display->linePoints (0);
    ASSERT_EQ (pts.size(), 3u);   // 10 Hz and 30 kHz out of view; the fifth frequency has no level
    EXPECT_NEAR (pts[0].x, 52.0f + 1000.0f * std::log10 (5.0f) / 3.0f, 1e-3f);
    EXPECT_NEAR (pts[0].y, 210.0f, 1e-3f);
    EXPECT_NEAR (pts[1].y, 410.0f, 1e-3f);
    EXPECT_NEAR (pts[2].y, 10.0f, 1e-3f);

    // Levels are clamped to [-200, limit] before mapping, then y to [8, bottom + 2].
    display->setDbRange (-250.0f, -150.0f);
    display->setTrace (1, { 100, 200, 300 }, { -240, -100, -150 }, juce::Colours::white, "", false, false);
    const auto clamped = display->linePoints (1);
    ASSERT_EQ (clamped.size(), 3u);
    EXPECT_NEAR (clamped[0].y, display->yForLevel (-200.0f), 1e-3f);
    EXPECT_FLOAT_EQ (clamped[1].y, 8.0f);
    EXPECT_NEAR (clamped[2].y, 10.0f, 1e-3f);
}

TEST_F (SpectrumDisplayTest, PerBinTraceIsSampledAndInterpolated)
{
    display->setSampleRate (48000.0);
    // 2400 values: 10 Hz per bin; a ramp of 0.01 dB per bin is -80 dB + f / 1 kHz.
    std::vector<float> db (2400);
    for (size_t i = 0; i < db.size(); ++i)
        db[i] = -80.0f + 0.01f * static_cast<float> (i);
    display->setSpectrum (0, db, juce::Colours::white, "");

    const auto pts = display->linePoints (0);
    ASSERT_EQ (pts.size(), 600u);
    expectFiniteWithinPlot (pts);
    for (size_t i : { size_t (0), size_t (123), size_t (300), size_t (599) })
    {
        const double f = frequencyAt (pts[i].x);
        EXPECT_NEAR (pts[i].y, display->yForLevel (static_cast<float> (-80.0 + f / 1000.0)), 0.01f) << f;
    }

    // Zoomed out past 20 Hz and 24 kHz, the sample points out there are dropped.
    display->zoomX (1.25f);
    const auto wide = display->linePoints (0);
    EXPECT_LT (wide.size(), 600u);
    EXPECT_GE (frequencyAt (wide.front().x), 19.99);
    EXPECT_LE (frequencyAt (wide.back().x), 24000.1);

    // A single value, or no usable sample rate, gives no line.
    display->setSpectrum (1, { -10.0f }, juce::Colours::white, "");
    EXPECT_TRUE (display->linePoints (1).empty());
    display->setSampleRate (0.0);
    EXPECT_TRUE (display->linePoints (0).empty());
    display->setSampleRate (std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (display->linePoints (0).empty());
}

TEST_F (SpectrumDisplayTest, BadValuesNeverReachTheGeometry)
{
    const std::vector<float> nasty { kNaN, kInf, -kInf, -30.0f, kNaN, kInf, -kInf, 1.0e30f, -1.0e30f, -40.0f, kNaN, -kInf };
    std::vector<float> bins (4096);
    for (size_t i = 0; i < bins.size(); ++i)
        bins[i] = nasty[i % nasty.size()];

    display->setSpectrum (0, bins, juce::Colours::white, "", true, false);
    display->setTrace (1, { kNaN, 100, kInf, 1000, -kInf, 0, 5000, -100 }, nasty, juce::Colours::white, "", true, false);
    display->setSpectrum (2, {}, juce::Colours::white, "");
    display->setPeakHold (true);
    display->setSpectrum (0, bins, juce::Colours::white, "");
    display->setOverlay ({ 100, kNaN, 1000, kInf }, { kNaN, 0, kInf, 0 });

    expectFiniteWithinPlot (display->linePoints (0));
    expectFiniteWithinPlot (display->linePoints (1));
    expectFiniteWithinPlot (display->peakHoldPoints());
    expectFiniteWithinPlot (display->overlayPoints());
    EXPECT_FALSE (display->linePoints (0).empty());
    EXPECT_EQ (display->linePoints (1).size(), 3u);   // 100 Hz (+kInf), 1 kHz (-30 dB), 5 kHz (-kInf)
    EXPECT_TRUE (display->linePoints (2).empty());

    display->setBarMode (true);
    for (int slot : { 0, 1, 2 })
        for (const auto& r : display->barRects (slot))
            ASSERT_TRUE (std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth())
                         && std::isfinite (r.getHeight()) && r.getHeight() > 0.0f) << r.toString();

    // Painting all of it, also on a collapsed component, must not fault.
    EXPECT_TRUE (render (*display).isValid());
    display->setSize (60, 30);
    EXPECT_TRUE (render (*display).isValid());

    // A plot with no height: every level maps to its one line, an infinite one too (0 * inf is NaN).
    ASSERT_EQ (display->getPlotBounds().getHeight(), 0);
    for (const auto& pts : { display->linePoints (0), display->linePoints (1), display->peakHoldPoints(), display->overlayPoints() })
    {
        EXPECT_FALSE (pts.empty());
        expectFiniteWithinPlot (pts);
    }

    // Nothing painted, as lines or as bars, at either size, has a coordinate that is not finite.
    for (const auto size : { juce::Point<int> (1104, 448), juce::Point<int> (60, 30) })
    {
        for (const bool bars : { true, false })
        {
            display->setSize (size.x, size.y);
            display->setBarMode (bars);
            EXPECT_EQ (badShapesPainted (*display), 0) << size.toString() << (bars ? " bars" : " lines");
        }
    }
}

TEST_F (SpectrumDisplayTest, BarModeTurnsSlotsIntoBarsUnlessTheyStayLines)
{
    display->setSampleRate (48000.0);
    display->setSpectrum (0, flat (2400, -37.5f), juce::Colours::white, "", false, false);
    display->setSpectrum (1, flat (2400, -37.5f), juce::Colours::white, "", false, true);

    EXPECT_FALSE (display->drawsAsBars (0));
    display->setBarMode (true);
    EXPECT_TRUE (display->isBarMode());
    EXPECT_TRUE (display->drawsAsBars (0));
    EXPECT_FALSE (display->drawsAsBars (1));
    EXPECT_FALSE (display->drawsAsBars (9));

    // 60 log-spaced bars across the default view, each down to the bottom of the plot.
    const auto bars = display->barRects (0);
    ASSERT_EQ (bars.size(), 60u);
    EXPECT_NEAR (bars.front().getX(), 52.0f, 1e-3f);
    EXPECT_NEAR (bars.front().getWidth(), 1000.0f / 60.0f - 1.0f, 1e-2f);
    EXPECT_NEAR (bars.back().getX(), 52.0f + 1000.0f * 59.0f / 60.0f, 1e-2f);
    for (const auto& b : bars)
    {
        EXPECT_NEAR (b.getY(), 210.0f, 1e-3f);
        EXPECT_NEAR (b.getBottom(), 410.0f, 1e-3f);
    }
}

TEST_F (SpectrumDisplayTest, ExplicitBarsReachHalfwayToTheirNeighbours)
{
    display->setBarMode (true);
    display->setTrace (0, { 100, 200, 400 }, { -37.5f, 100.0f, -150.0f }, juce::Colours::white, "", false, false);
    const auto bars = display->barRects (0);
    ASSERT_EQ (bars.size(), 2u);   // the third level lies below the view: no height

    auto x = [this] (double f) { return display->xForFrequency (static_cast<float> (f)); };
    // First bar: mirrored outer edge at 50 Hz, inner edge at the log midpoint of 100 and 200 Hz.
    EXPECT_NEAR (bars[0].getX(), x (50.0), 1e-2f);
    EXPECT_NEAR (bars[0].getWidth(), x (std::sqrt (20000.0)) - x (50.0) - 1.0f, 1e-2f);
    EXPECT_NEAR (bars[0].getY(), 210.0f, 1e-3f);
    // Second bar: a level above the view is cut at the top of the plot.
    EXPECT_NEAR (bars[1].getX(), x (std::sqrt (20000.0)), 1e-2f);
    EXPECT_NEAR (bars[1].getY(), 10.0f, 1e-3f);
    EXPECT_NEAR (bars[1].getHeight(), 400.0f, 1e-3f);

    // Edges are kept inside the plot; a lone point becomes a bar one pixel wide.
    display->setTrace (1, { 22, 18000 }, { 0, 0 }, juce::Colours::white, "", false, false);
    const auto edge = display->barRects (1);
    ASSERT_EQ (edge.size(), 2u);
    EXPECT_FLOAT_EQ (edge[0].getX(), 52.0f);
    EXPECT_LE (edge[1].getRight(), 1052.0f);
    display->setTrace (2, { 1000 }, { 0 }, juce::Colours::white, "", false, false);
    const auto lone = display->barRects (2);
    ASSERT_EQ (lone.size(), 1u);
    EXPECT_FLOAT_EQ (lone[0].getWidth(), 1.0f);
}

//==================================================================================================
// Lifecycle and drawing

TEST_F (SpectrumDisplayTest, RepaintsEvery16msWithACrosshair)
{
    display->setVisible (true);   // shown with its first frame still to draw: the timer wakes
    EXPECT_TRUE (display->isTimerRunning());
    EXPECT_EQ (display->getTimerInterval(), 16);
    EXPECT_TRUE (display->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    display->timerCallback();   // only repaints; the view and data are untouched
    expectView (20, 20000, -90, 15, 0.0, 0.0);

    display->setBinCount (8192);
    EXPECT_EQ (display->getBinCount(), 8192);
    display->setSampleRate (44100.0);
    EXPECT_DOUBLE_EQ (display->getSampleRate(), 44100.0);
}

// The timer repaints only what changed: every data setter marks the display, a tick takes the mark
// (and repaints), and a tick with nothing new leaves it as it was.
TEST_F (SpectrumDisplayTest, TheTimerRepaintsOnlyAfterTheDataChanged)
{
    display->timerCallback();
    EXPECT_FALSE (display->hasDataToShow());
    display->timerCallback();
    EXPECT_FALSE (display->hasDataToShow());

    const std::vector<float> db (9, -20.0f);
    const std::pair<const char*, std::function<void()>> setters[] = {
        { "setSpectrum", [&] { display->setSpectrum (0, db, juce::Colours::white, ""); } },
        { "setTrace", [&] { display->setTrace (1, { 100, 1000 }, { -3, -6 }, juce::Colours::white, ""); } },
        { "clearTrace", [&] { display->clearTrace (1); } },
        { "clearAllTraces", [&] { display->clearAllTraces(); } },
        { "setOverlay", [&] { display->setOverlay ({ 100, 1000 }, { 0, 0 }); } },
        { "clearOverlay", [&] { display->clearOverlay(); } },
        { "setPeakHold", [&] { display->setPeakHold (true); } },
        { "resetPeakHold", [&] { display->resetPeakHold(); } },
        { "setSampleRate", [&] { display->setSampleRate (96000.0); } },
    };
    for (const auto& [name, set] : setters)
    {
        SCOPED_TRACE (name);
        set();
        EXPECT_TRUE (display->hasDataToShow());
        display->timerCallback();
        EXPECT_FALSE (display->hasDataToShow());
    }
}

namespace
{
    // A display on a screen inside the shell's content area, all shown, the display's first frame
    // drawn: as the analyser screen holds its transfer chart.
    struct DisplayOnScreen
    {
        juce::Component content, screen;
        SpectrumDisplay display;

        DisplayOnScreen()
        {
            content.setVisible (true);
            content.addAndMakeVisible (screen);
            screen.addAndMakeVisible (display);
            display.setSize (400, 200);
            display.timerCallback();
        }

        void newData (float level) { display.setSpectrum (0, std::vector<float> (64, level), juce::Colours::white, ""); }
    };
}

// Hidden in any of the ways a screen hides it, the display takes data without waking; shown again,
// its timer wakes for the data it holds, draws once and sleeps.
TEST (SpectrumDisplayTimer, AHiddenDisplayKeepsItsDataAsleepAndWakesWhenShown)
{
    const std::pair<const char*, std::function<void (DisplayOnScreen&, bool)>> hidings[] = {
        { "the display itself", [] (DisplayOnScreen& s, bool show) { s.display.setVisible (show); } },
        { "its screen (the shell leaving it)", [] (DisplayOnScreen& s, bool show) { s.screen.setVisible (show); } },
        { "the content above the screen", [] (DisplayOnScreen& s, bool show) { s.content.setVisible (show); } },
    };

    for (const auto& [name, setShown] : hidings)
    {
        SCOPED_TRACE (name);
        DisplayOnScreen s;
        ASSERT_FALSE (s.display.isTimerRunning());

        // Hidden while a frame is due: the timer stops, the frame stays due.
        s.newData (-20.0f);
        ASSERT_TRUE (s.display.isTimerRunning());
        setShown (s, false);
        EXPECT_FALSE (s.display.isOnView());
        EXPECT_FALSE (s.display.isTimerRunning());
        EXPECT_TRUE (s.display.hasDataToShow());

        s.newData (-30.0f);
        s.display.clearTrace (2);
        EXPECT_FALSE (s.display.isTimerRunning());

        setShown (s, true);
        EXPECT_TRUE (s.display.isTimerRunning());
        s.display.timerCallback();
        EXPECT_FALSE (s.display.hasDataToShow());
        EXPECT_FALSE (s.display.isTimerRunning());
        EXPECT_FLOAT_EQ (s.display.getTrace (0)->db.front(), -30.0f);

        // Shown again with nothing new: nothing to wake for.
        setShown (s, false);
        setShown (s, true);
        EXPECT_FALSE (s.display.isTimerRunning());
    }
}

// On view, the timer wakes at the first change, takes any further changes into the same repaint,
// and stops after it; a tick with nothing to draw stops it too.
TEST (SpectrumDisplayTimer, AShownDisplayWakesOncePerChangeAndSleepsWhenIdle)
{
    DisplayOnScreen s;
    EXPECT_TRUE (s.display.isOnView());

    for (int frame = 0; frame < 3; ++frame)
    {
        s.newData (-20.0f - static_cast<float> (frame));
        s.display.setOverlay ({ 100.0f, 1000.0f }, { 0.0f, 0.0f });
        EXPECT_TRUE (s.display.isTimerRunning());
        EXPECT_EQ (s.display.getTimerInterval(), SpectrumDisplay::frameMs);
        s.display.timerCallback();
        EXPECT_FALSE (s.display.isTimerRunning());
        EXPECT_FALSE (s.display.hasDataToShow());
    }

    s.display.startTimer (SpectrumDisplay::frameMs);
    s.display.timerCallback();
    EXPECT_FALSE (s.display.isTimerRunning());
}

// A display moved under a hidden parent sleeps; the parents it left no longer reach it, and a
// parent deleted before it is forgotten without harm.
TEST (SpectrumDisplayTimer, FollowsTheParentsItHasNow)
{
    DisplayOnScreen s;
    juce::Component elsewhere;   // hidden
    s.newData (-20.0f);
    elsewhere.addAndMakeVisible (s.display);
    EXPECT_FALSE (s.display.isTimerRunning());

    s.screen.setVisible (false);
    s.screen.setVisible (true);   // the old screen: no longer the display's
    EXPECT_FALSE (s.display.isTimerRunning());

    elsewhere.setVisible (true);
    EXPECT_TRUE (s.display.isTimerRunning());

    {
        juce::Component shortLived;
        shortLived.setVisible (true);
        shortLived.addAndMakeVisible (s.display);
    }
    EXPECT_EQ (s.display.getParentComponent(), nullptr);
    s.display.setVisible (false);
    EXPECT_FALSE (s.display.isTimerRunning());
}

namespace
{
    // Counts its paints and notes the live level each one drew.
    struct CountingDisplay : SpectrumDisplay
    {
        int paints = 0;
        float drawnLevel = 0.0f;

        void paint (juce::Graphics& g) override
        {
            ++paints;
            if (const auto* t = getTrace (0); t != nullptr && ! t->db.empty())
                drawnLevel = t->db.front();
            SpectrumDisplay::paint (g);
        }
    };

    struct SpectrumDisplayOnDisplay : viewpictures::OnDisplay {};
}

// In a real window: a screen left with its chart gets frames and paints nothing; shown again, it
// paints the newest frame, and then its timer sleeps until the next.
TEST_F (SpectrumDisplayOnDisplay, AHiddenScreensChartPaintsNothingAndShowsTheNewestFrameWhenBack)
{
    juce::Component screen;
    CountingDisplay display;
    screen.addAndMakeVisible (display);
    display.setBounds (0, 0, 600, 300);
    const viewpictures::OnScreen onScreen (screen, 600, 300);
    const auto level = [&] (float db) { display.setSpectrum (0, std::vector<float> (64, db), juce::Colours::white, ""); };

    level (-20.0f);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return display.paints > 0 && display.drawnLevel == -20.0f && ! display.isTimerRunning(); }));

    screen.setVisible (false);
    testsupport::runPendingMessages();
    const int paintsWhileShown = display.paints;
    level (-30.0f);
    level (-40.0f);
    EXPECT_FALSE (display.isTimerRunning());
    testsupport::runPendingMessages();
    EXPECT_EQ (display.paints, paintsWhileShown);

    screen.setVisible (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return display.paints > paintsWhileShown && ! display.hasDataToShow(); }));
    EXPECT_EQ (display.drawnLevel, -40.0f);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! display.isTimerRunning(); }));
}

TEST_F (SpectrumDisplayTest, RenderDrawsTracesWithSlotZeroOnTop)
{
    const juce::Colour plotBg (0xff0a0e13u);
    const auto empty = render (*display);
    EXPECT_TRUE (near (empty.getPixelAt (300, 150), plotBg));   // a grid-free spot of the plot

    // The same flat level in slots 3 and 0: where they overlap, slot 0's colour wins.
    display->setSampleRate (48000.0);
    display->setSpectrum (3, flat (2400, -37.5f), juce::Colour (0xffff0000u), "ref");
    display->setSpectrum (0, flat (2400, -37.5f), juce::Colour (0xff00ff00u), "live", true);
    const auto image = render (*display);

    EXPECT_TRUE (near (image.getPixelAt (300, 209), juce::Colour (0xff00ff00u), 40)) << image.getPixelAt (300, 209).toString();

    int lit = 0;
    for (int y = 10; y < 410; ++y)
        for (int x = 52; x < 1052; ++x)
            lit += near (image.getPixelAt (x, y), plotBg) ? 0 : 1;
    EXPECT_GT (lit, 1000 * 150);   // the filled area under the line covers about half the plot

    // The fill is the live colour faintly over the plot: green, not red.
    const auto under = image.getPixelAt (300, 300);
    EXPECT_GT (under.getGreen(), plotBg.getGreen() + 20);
    EXPECT_LE (under.getRed(), plotBg.getRed() + 2);

    // In bar mode the bars cover the plot under the level; a slot kept as a line stays thin.
    display->clearAllTraces();
    display->setBarMode (true);
    display->setSpectrum (0, flat (2400, -37.5f), juce::Colour (0xff00ff00u), "live");
    const auto bars = render (*display);
    const auto inBar = bars.getPixelAt (292, 300);   // inside a bar, clear of its outline
    EXPECT_TRUE (near (inBar, plotBg.interpolatedWith (juce::Colour (0xff00ff00u), 0.55f), 6)) << inBar.toString();
}

// The band around the overlay: nothing at the default 0, so screens that never set it paint as
// before; with a value, the plot is tinted between overlay - value and overlay + value only.
TEST_F (SpectrumDisplayTest, OverlayToleranceDrawsABandAroundTheOverlayOnly)
{
    display->setOverlay ({ 20.0f, 20000.0f }, { -20.0f, -20.0f });
    EXPECT_EQ (display->overlayToleranceDb, 0.0f);
    const auto plain = render (*display);

    display->overlayToleranceDb = 3.6f;
    const auto banded = render (*display);

    const auto upper = display->overlayPoints (3.6f);
    const auto line = display->overlayPoints();
    ASSERT_EQ (upper.size(), line.size());
    ASSERT_FALSE (line.empty());
    EXPECT_NEAR (upper.front().y, display->yForLevel (-16.4f), 1e-3f);
    EXPECT_NEAR (display->overlayPoints (-3.6f).front().y, display->yForLevel (-23.6f), 1e-3f);

    // A column clear of grid lines: inside the band the pixels change, outside they do not.
    const int x = static_cast<int> (display->xForFrequency (700.0f));
    const auto inside = { display->yForLevel (-18.0f), display->yForLevel (-22.5f) };
    const auto outside = { display->yForLevel (-14.0f), display->yForLevel (-26.0f) };
    for (auto y : inside)
        EXPECT_NE (plain.getPixelAt (x, static_cast<int> (y)), banded.getPixelAt (x, static_cast<int> (y))) << y;
    for (auto y : outside)
        EXPECT_EQ (plain.getPixelAt (x, static_cast<int> (y)), banded.getPixelAt (x, static_cast<int> (y))) << y;

    display->overlayToleranceDb = 0.0f;
    const auto again = render (*display);
    for (int y = 0; y < again.getHeight(); ++y)
        ASSERT_EQ (again.getPixelAt (x, y), plain.getPixelAt (x, y)) << y;
}

} // namespace spectrum_display_test
