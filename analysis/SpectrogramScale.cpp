/*
 * Turns one spectrum into a column of image colours. columnColours takes each row's frequency to a
 * bin and that bin's level to a colour, while nextColourTop moves the scale separately. Nothing
 * here keeps state, so the caller carries the top from column to column and passes the floor
 * itself.
 */
#include "analysis/SpectrogramScale.h"

#include <algorithm>
#include <cmath>

namespace SpectrogramScale
{
    float rowFrequency (int row)
    {
        return 20.0f * std::pow (1000.0f, 1.0f - static_cast<float> (row) / static_cast<float> (rows - 1));
    }

    int rowBin (int row, double binWidthHz, int numBins)
    {
        const auto last = std::max (0, numBins - 1);

        if (! (binWidthHz > 0.0))
            return last;

        const auto bin = std::round (static_cast<double> (rowFrequency (row)) / binWidthHz);
        // Compared as doubles before the cast, since a quotient too large for int must not be
        // converted. With 1000 bins of 10 Hz, row 0 asks for bin 2000 and gets 999.
        return bin >= static_cast<double> (last) ? last : std::max (0, static_cast<int> (bin));
    }

    float nextColourTop (float colourTop, const std::vector<float>& spectrumDb)
    {
        auto peak = lowestPeakDb;

        for (const auto v : spectrumDb)
            if (std::isfinite (v) && v > peak)
                peak = v;

        return std::max (colourTop - fallPerColumnDb, peak);
    }

    juce::Colour levelColour (float levelDb, float floorDb)
    {
        const auto u = (levelDb - floorDb) / rangeDb;

        // Also catches a level that is no number, which compares false with everything.
        if (! (u >= 0.0f))
            return stops.front();

        const auto b = 4.0f * std::min (u, 1.0f);
        // A level at the top gives b = 4; holding k at 3 keeps stop k + 1 inside the array and
        // blends fully to the last stop.
        const auto k = std::min (static_cast<int> (b), 3);
        const auto ku = static_cast<size_t> (k);
        return stops[ku].interpolatedWith (stops[ku + 1], b - static_cast<float> (k));
    }

    void columnColours (const std::vector<float>& spectrumDb, double binWidthHz, float floorDb,
                        std::array<juce::Colour, rows>& colours)
    {
        const auto numBins = static_cast<int> (spectrumDb.size());

        for (int row = 0; row < rows; ++row)
            colours[static_cast<size_t> (row)] = levelColour (spectrumDb[static_cast<size_t> (rowBin (row, binWidthHz, numBins))], floorDb);
    }
}
