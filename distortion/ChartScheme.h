#pragma once

#include "shell/ChartViewport.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <initializer_list>

// The look the distortion, impedance and room-acoustics charts share, so that the three read as one
// family next to each other: the frequency axis the swept charts zoom along, with the marks of their
// logarithmic grids. Their plot ground, outline and axis labels are the palette's plotBackground,
// outlineSoft and hintText.
namespace ChartScheme
{
    // Logarithmic, opening at 20 Hz: the view's low end may go up to 19 kHz, its top no further than
    // 24 kHz, the band a 48 kHz device carries. Each chart picks its opening top and how far below
    // 20 Hz its low end may go.
    inline ChartViewport::Axis frequencyAxis (double defaultMax, double minLowest)
    {
        return ChartViewport::Axis::logarithmicFrom (20.0, defaultMax).minWithin (minLowest, 19000.0).maxAtMost (24000.0).spanAtLeast (1.05);
    }

    // The grid of a logarithmic axis: each multiplier times each power of ten from 10^firstDecade to
    // 10^lastDecade, in that order, handed to mark where it lies inside the range shown.
    template <typename Mark>
    void forEachDecadeMark (const ChartViewport::Range& shown, int firstDecade, int lastDecade,
                            std::initializer_list<double> multipliers, Mark&& mark)
    {
        for (int decade = firstDecade; decade <= lastDecade; ++decade)
            for (const double m : multipliers)
            {
                const double value = m * std::pow (10.0, decade);
                if (value >= shown.min && value <= shown.max)
                    mark (value);
            }
    }
}
