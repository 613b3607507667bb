#include "shell/PhaseCoherenceStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace phase_coherence_strip_test
{

namespace
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();

    juce::MouseEvent mouseAt (juce::Component& c, float x, float y, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, { x, y }, now, clicks, false);
    }

    juce::MouseWheelDetails wheel (float deltaY)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        return w;
    }

    // A strip with its panels laid out as on the analyser screen.
    struct PhaseStrip : testing::Test
    {
        std::unique_ptr<PhaseCoherenceStrip> strip = makePhaseCoherenceStrip();
        PhaseStrip() { strip->setSize (400, 200); }

        void drag (float fromX, float toX)
        {
            strip->mouseDown (mouseAt (*strip, fromX, 50.0f));
            strip->mouseDrag (mouseAt (*strip, toX, 50.0f));
        }

        void expectRange (double lo, double hi, double tolerance = 0.05)
        {
            EXPECT_NEAR (strip->getMinHz(), lo, tolerance);
            EXPECT_NEAR (strip->getMaxHz(), hi, tolerance * std::max (1.0, hi / 1000.0));
        }
    };
}

TEST (PhaseStripLayout, PanelsBySizeAndMode)
{
    struct Case
    {
        int w, h;
        bool coherence;
        juce::Rectangle<int> phase, coh;
    };
    const Case cases[] = {
        { 400, 120, false, { 42, 2, 354, 102 }, {} },
        { 400, 200, true, { 42, 2, 354, 96 }, { 42, 112, 354, 86 } },
        { 400, 201, true, { 42, 2, 354, 96 }, { 42, 113, 354, 86 } },  // bottom stays 2 px above the edge
        { 30, 10, true, { 42, 2, 0, 1 }, { 42, 8, 0, 0 } },           // nothing becomes negative
        { 30, 4, false, { 42, 2, 0, 0 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h);
        const auto l = PhaseCoherenceStrip::layoutFor (c.w, c.h, c.coherence);
        EXPECT_EQ (l.phase, c.phase);
        EXPECT_EQ (l.coherence, c.coh);
        if (c.coherence && c.h > 30)
        {
            EXPECT_EQ (l.coherence.getBottom(), c.h - 2);
        }
    }

    // Phase only, 400 x 120: the label row under the panel is y = 106 to 118.
    const auto single = PhaseCoherenceStrip::layoutFor (400, 120, false);
    EXPECT_EQ (single.phase.getBottom() + 2, 106);
    EXPECT_EQ (single.phase.getBottom() + 14, 118);

    // With both panels the band between them holds exactly one label row.
    for (int h = 60; h <= 400; h += 37)
    {
        const auto both = PhaseCoherenceStrip::layoutFor (400, h, true);
        EXPECT_GE (both.coherence.getY() - both.phase.getBottom(), 14) << h;
    }
}

TEST_F (PhaseStrip, ReferenceLineAndValueMappings)
{
    const auto l = strip->getLayout();
    EXPECT_NEAR (PhaseCoherenceStrip::coherenceY (PhaseCoherenceStrip::referenceCoherence, l.coherence), 137.8f, 1e-4f);

    struct Case { float deg; float y; };
    const Case phase[] = { { 180.0f, 2.0f }, { 0.0f, 50.0f }, { -180.0f, 98.0f }, { -90.0f, 74.0f }, { 270.0f, -22.0f } };
    for (const auto& c : phase)
        EXPECT_NEAR (PhaseCoherenceStrip::phaseY (c.deg, l.phase), c.y, 1e-4f) << c.deg;

    EXPECT_FLOAT_EQ (PhaseCoherenceStrip::coherenceY (1.0f, l.coherence), 112.0f);
    EXPECT_FLOAT_EQ (PhaseCoherenceStrip::coherenceY (0.0f, l.coherence), 198.0f);
}

TEST_F (PhaseStrip, FrequencyPositionsOnTheLogAxis)
{
    const auto p = strip->getLayout().phase;
    struct Case { double hz; float x; };
    const Case cases[] = {
        { 20.0, 42.0f },
        { 20000.0, 396.0f },
        { std::sqrt (20.0 * 20000.0), 219.0f },  // geometric centre
        { 200.0, 42.0f + 354.0f / 3.0f },
        { 5.0, 42.0f },         // below the range: clamped
        { 30000.0, 396.0f },    // above: clamped
        { 0.0, 42.0f },
        { -100.0, 42.0f },
        { static_cast<double> (kNaN), 42.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (strip->xForFrequency (c.hz, p), c.x, 1e-3f) << c.hz;
}

TEST_F (PhaseStrip, ValuesAreSpreadUpToHalfTheSampleRate)
{
    struct Case { double rate; size_t n; double lastHz; };
    const Case cases[] = { { 48000.0, 5, 24000.0 }, { 44100.0, 1025, 22050.0 }, { 0.0, 5, 24000.0 },
                           { -96000.0, 5, 24000.0 }, { static_cast<double> (kNaN), 5, 24000.0 }, { 96000.0, 2, 48000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        strip->setData (std::vector<float> (c.n, 0.0f), {}, c.rate);
        EXPECT_DOUBLE_EQ (strip->frequencyAt (c.n - 1, c.n), c.lastHz);
        EXPECT_DOUBLE_EQ (strip->frequencyAt (0, c.n), 0.0);
    }

    // A single value: the divisor is kept at 1.
    strip->setData ({ 1.0f }, {}, 48000.0);
    EXPECT_DOUBLE_EQ (strip->frequencyAt (1, 1), 24000.0);
}

TEST_F (PhaseStrip, ZoomButtonsSitInThePhasePanelAndZoomAboutTheCentre)
{
    auto& zoom = strip->getZoom();
    auto& in = zoom.getButton (ChartZoom::Button::xIn);
    auto& out = zoom.getButton (ChartZoom::Button::xOut);

    EXPECT_EQ (in.getParentComponent(), strip.get());
    EXPECT_EQ (out.getParentComponent(), strip.get());
    EXPECT_EQ (zoom.getButton (ChartZoom::Button::yIn).getParentComponent(), nullptr);
    EXPECT_EQ (in.getBounds(), juce::Rectangle<int> (396 - 44, 98 - 18, 20, 16));
    EXPECT_EQ (out.getBounds(), juce::Rectangle<int> (396 - 22, 98 - 18, 20, 16));

    // Switching the coherence panel off makes the phase panel taller; the buttons follow.
    strip->setShowCoherence (false);
    EXPECT_EQ (in.getY(), 2 + 182 - 18);
    strip->setShowCoherence (true);

    in.onClick();
    expectRange (39.9, 10024.0, 0.05);

    strip->mouseDoubleClick (mouseAt (*strip, 100.0f, 50.0f, 2));
    expectRange (20.0, 20000.0, 0.0);

    out.onClick();
    expectRange (10.0, 24000.0, 0.0);

    // Zooming in over and over ends at the narrowest range allowed.
    for (int i = 0; i < 200; ++i)
        strip->zoomBy (0.8f);
    EXPECT_NEAR (strip->getMaxHz(), 1.05f * strip->getMinHz(), 1e-3f * strip->getMaxHz());
    EXPECT_GE (strip->getMinHz(), 10.0f);
    EXPECT_LE (strip->getMinHz(), 19000.0f);
}

TEST_F (PhaseStrip, DraggingPansAlongTheLogAxisWithinLimits)
{
    const float pw = 354.0f;
    struct Case { float dx; double lo, hi; };
    const Case cases[] = {
        { -pw / 3.0f, 200.0, 24000.0 },     // one decade up: max stops at 24000
        { -pw, 19000.0, 24000.0 },          // far left: min keeps rising to its limit
        { -5.0f * pw, 19000.0, 24000.0 },
        { pw / 3.0f, 10.0, 2000.0 },        // one decade down: min stops at 10
        { 0.0f, 20.0, 20000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dx);
        strip->mouseDoubleClick (mouseAt (*strip, 0.0f, 0.0f, 2));
        drag (200.0f, 200.0f + c.dx);
        expectRange (c.lo, c.hi, 0.01);
    }

    // The drag is measured from the mouse-down, not accumulated per event.
    strip->mouseDoubleClick (mouseAt (*strip, 0.0f, 0.0f, 2));
    strip->mouseDown (mouseAt (*strip, 200.0f, 50.0f));
    strip->mouseDrag (mouseAt (*strip, 150.0f, 50.0f));
    strip->mouseDrag (mouseAt (*strip, 200.0f, 50.0f));
    expectRange (20.0, 20000.0, 0.01);
}

TEST_F (PhaseStrip, WheelZoomsAboutThePointer)
{
    struct Case { float x; float deltaY; double lo, hi; };
    const Case cases[] = {
        { 0.0f, 1.0f, 20.0, 20.0 * std::pow (1000.0, 0.8) },          // left of the plot: about minHz
        { 42.0f, 1.0f, 20.0, 20.0 * std::pow (1000.0, 0.8) },
        { 219.0f, 1.0f, 39.905, 10023.7 },                            // centre: like "X+"
        { 219.0f, -1.0f, 10.0, 24000.0 },
        { 400.0f, 1.0f, 20000.0 / std::pow (1000.0, 0.8), 20000.0 },  // right edge: about maxHz
        { 219.0f, 0.0f, 10.0, 24000.0 },                              // no vertical delta zooms out
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "x " << c.x << " delta " << c.deltaY);
        strip->mouseDoubleClick (mouseAt (*strip, 0.0f, 0.0f, 2));
        strip->mouseWheelMove (mouseAt (*strip, c.x, 60.0f), wheel (c.deltaY));
        expectRange (c.lo, c.hi, 0.02);
    }
}

TEST_F (PhaseStrip, NoPanOrWheelWhenThePanelHasNoWidth)
{
    strip->setSize (47, 200);  // panel width 1
    drag (10.0f, 40.0f);
    strip->mouseWheelMove (mouseAt (*strip, 44.0f, 60.0f), wheel (1.0f));
    expectRange (20.0, 20000.0, 0.0);
}

// The texts of the grid frequencies are the axis's own (LogFrequencyAxisTest).
TEST_F (PhaseStrip, GridFrequenciesFollowTheRange)
{
    EXPECT_EQ (strip->gridFrequencies(),
               (std::vector<float> { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 }));

    strip->getZoom().getButton (ChartZoom::Button::xOut).onClick();  // 10 Hz to 24 kHz
    EXPECT_EQ (strip->gridFrequencies().front(), 10.0f);
    EXPECT_EQ (strip->gridFrequencies().back(), 20000.0f);
}

TEST_F (PhaseStrip, PhaseCurveCoversTheVisibleBins)
{
    // 2401 values at 48 kHz: 10 Hz apart, so 20 Hz and 20 kHz are bins of their own.
    std::vector<float> phase (2401, 90.0f);
    strip->setData (phase, {}, 48000.0);
    auto bounds = strip->phasePath().getBounds();
    EXPECT_FLOAT_EQ (bounds.getX(), 42.0f);
    EXPECT_FLOAT_EQ (bounds.getRight(), 396.0f);
    EXPECT_FLOAT_EQ (bounds.getY(), 26.0f);  // 90 degrees: a quarter down the 96 px panel
    EXPECT_FLOAT_EQ (bounds.getHeight(), 0.0f);

    // Beyond +-180 is drawn outside the panel; broken values neither break nor stretch the path.
    phase[100] = 270.0f;
    phase[200] = kNaN;
    phase[300] = kInf;
    strip->setData (phase, {}, 48000.0);
    bounds = strip->phasePath().getBounds();
    EXPECT_LT (bounds.getY(), 2.0f);
    EXPECT_TRUE (std::isfinite (bounds.getY()));
    EXPECT_GT (bounds.getY(), -200.0f);

    // Fewer than two values: no curve.
    strip->setData ({ 0.0f }, {}, 48000.0);
    EXPECT_TRUE (strip->phasePath().isEmpty());
}

TEST_F (PhaseStrip, CoherenceAreaIsClampedAndClosedToTheBottom)
{
    std::vector<float> coh (2401, 0.5f);
    strip->setData ({}, coh, 48000.0);
    auto bounds = strip->coherencePath().getBounds();
    EXPECT_EQ (bounds, juce::Rectangle<float> (42.0f, 155.0f, 354.0f, 43.0f));  // half of 86 above 198

    coh[500] = 1.7f;   // clamped to 1
    coh[600] = -2.0f;  // clamped to 0
    coh[700] = kNaN;    // no coherence
    strip->setData ({}, coh, 48000.0);
    bounds = strip->coherencePath().getBounds();
    EXPECT_FLOAT_EQ (bounds.getY(), 112.0f);
    EXPECT_FLOAT_EQ (bounds.getBottom(), 198.0f);

    strip->setShowCoherence (false);
    EXPECT_TRUE (strip->coherencePath().isEmpty());
    strip->setShowCoherence (true);

    strip->clear();
    EXPECT_TRUE (strip->getCoherence().empty());
    EXPECT_TRUE (strip->coherencePath().isEmpty());
}

// A long transfer's bins are drawn by pixel column: a path of a few points per column whatever the
// length, that still reaches a one-bin spike and a one-bin dip among hundreds of bins per column.
TEST_F (PhaseStrip, LongCurvesAreThinnedToColumnsKeepingTheirExtremes)
{
    const size_t n = 65537;   // the transfer analyser's largest frame
    std::vector<float> phase (n), coh (n);
    for (size_t i = 0; i < n; ++i)
    {
        phase[i] = (i % 2 == 0 ? 10.0f : -10.0f);
        coh[i] = (i % 2 == 0 ? 0.9f : 0.8f);
    }
    const size_t spike = n * 15 / 24;   // 15 kHz: about 140 bins per column here
    phase[spike] = 170.0f;
    coh[spike] = 0.1f;
    strip->setData (phase, coh, 48000.0);

    const auto l = strip->getLayout();
    const auto countPoints = [] (const juce::Path& p)
    {
        size_t count = 0;
        for (juce::Path::Iterator it (p); it.next();)
            ++count;
        return count;
    };

    const auto phasePath = strip->phasePath();
    EXPECT_LE (countPoints (phasePath), 4u * static_cast<size_t> (l.phase.getWidth()) + 2u);
    EXPECT_FLOAT_EQ (phasePath.getBounds().getY(), PhaseCoherenceStrip::phaseY (170.0f, l.phase));
    EXPECT_FLOAT_EQ (phasePath.getBounds().getBottom(), PhaseCoherenceStrip::phaseY (-10.0f, l.phase));

    const auto cohPath = strip->coherencePath();
    EXPECT_LE (countPoints (cohPath), 4u * static_cast<size_t> (l.coherence.getWidth()) + 4u);
    EXPECT_FLOAT_EQ (cohPath.getBounds().getY(), PhaseCoherenceStrip::coherenceY (0.9f, l.coherence));

    // The dip shows as the area's lowest top within its column: the path passes through it.
    bool reachesDip = false;
    for (juce::Path::Iterator it (cohPath); it.next();)
        reachesDip = reachesDip || std::abs (it.y1 - PhaseCoherenceStrip::coherenceY (0.1f, l.coherence)) < 1.0e-3f;
    EXPECT_TRUE (reachesDip);
}

TEST_F (PhaseStrip, RangeSurvivesNewData)
{
    strip->zoomBy (0.8f);
    const float lo = strip->getMinHz();
    strip->setData (std::vector<float> (100, 0.0f), std::vector<float> (100, 1.0f), 44100.0);
    EXPECT_EQ (strip->getMinHz(), lo);
    strip->clear();
    EXPECT_EQ (strip->getMinHz(), lo);
}

TEST_F (PhaseStrip, RendersCurveAndAreaInTheirColours)
{
    std::vector<float> phase (2401, 0.0f), coh (2401, 1.0f);
    strip->setData (phase, coh, 48000.0);
    const auto image = strip->createComponentSnapshot (strip->getLocalBounds(), true, 1.0f);

    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0xff070a0e));  // background
    // The 0-degree phase line at y = 50, away from grid lines and titles.
    const auto curve = image.getPixelAt (150, 50);
    EXPECT_GT (curve.getRed(), 200);
    EXPECT_GT (curve.getGreen(), 170);
    EXPECT_LT (curve.getBlue(), 80);
    // Inside the coherence area: green over the plot background.
    const auto area = image.getPixelAt (150, 180);
    EXPECT_GT (area.getGreen(), area.getRed() + 30);

    // Phase-only strip draws without trouble too, and something other than the background.
    strip->setShowCoherence (false);
    strip->setSize (400, 120);
    const auto single = strip->createComponentSnapshot (strip->getLocalBounds(), true, 1.0f);
    EXPECT_NE (single.getPixelAt (150, 50), juce::Colour (0xff070a0e));
}

} // namespace phase_coherence_strip_test
