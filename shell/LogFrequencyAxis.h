#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The logarithmic frequency axis every chart draws over: where a frequency lies along a span of
// pixels, which frequency lies under a pixel, how the view pans and zooms, and the text of a grid
// frequency. A plain value made from a chart's current view and size, so that every chart maps,
// pans, zooms and labels the same way; each chart keeps its own bounds on the view.
struct LogFrequencyAxis
{
    struct Range
    {
        double minHz, maxHz;
    };

    double minHz = 20.0, maxHz = 20000.0;  // the view
    double left = 0.0, width = 0.0;        // the span of pixels it is drawn over

    // minHz lies at left and maxHz at left + width; positions outside the view lie outside the
    // span. 0 Hz and below, NaN, and a view that is empty or does not lie above 0 Hz all give left.
    double xFor (double hz) const noexcept;

    // xFor, kept within the span.
    double clampedXFor (double hz) const noexcept;

    // The frequency under x (the inverse of xFor); minHz when the span has no width.
    double frequencyAt (double x) const noexcept;

    // The geometric centre of the view.
    double centreHz() const noexcept;

    // The view zoomed about a frequency: each end's distance to it on the log axis is scaled by
    // factor, so below 1 zooms in. The chart applies its own bounds to the result.
    Range zoomedAbout (double hz, double factor) const noexcept;

    // The view that shows what lay dx pixels to the left of each point: the picture follows a drag,
    // so dragging right shows lower frequencies. The view itself when the span has no width.
    Range pannedBy (double dx) const noexcept;

    // The frequencies of a grid table that lie within the view (ends included), in table order.
    std::vector<float> within (const std::vector<float>& table) const;

    // The text of a grid frequency as every frequency reads, without the unit (LevelText::hertzShort:
    // 20, 31.5, 500, 1k, 1.25k, 20k). Empty for a frequency below 0 Hz or not finite.
    static juce::String label (double hz);

    // A text placed along the axis: the grid frequency it names (0 for the unit), and the pixels it
    // takes from x.
    struct PlacedLabel
    {
        double hz = 0.0;
        juce::String text;
        double x = 0.0, width = 0.0;
    };

    // The labels of a grid table's frequencies within the view, in table order, each as wide as
    // textWidth says, centred on its frequency and moved inward at the ends so that none leaves the
    // span; a label that would come closer than gap to the one before it is left out. A unit ("Hz")
    // takes the span's right end: a label it would touch moves left to make room for it, or is left
    // out where that would bring it too close to the label before. No label is wider than the span.
    std::vector<PlacedLabel> placeLabels (const std::vector<float>& table,
                                          const std::function<double (const juce::String&)>& textWidth,
                                          const juce::String& unit = {}, double gap = 4.0) const;
};
