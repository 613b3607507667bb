#pragma once

// The colours the comparison screen gives a row's tones: the model decides the tone, the screen
// colours it with the palette, and the tests check the colour the user sees.

#include "shell/Palette.h"
#include "timealign/sweep/CompareAnalysis.h"

namespace comparetest
{
    inline const juce::uint32 betterColour = Palette::good.getARGB();
    inline const juce::uint32 worseColour = Palette::warning.getARGB();
    inline const juce::uint32 neutralColour = Palette::labelText.getARGB();
    inline const juce::uint32 polarityColour = Palette::target.getARGB();

    inline juce::uint32 errorColour (const CompareAnalysis::Row& row) { return Palette::colourOf (CompareAnalysis::errorTone (row)).getARGB(); }
    inline juce::uint32 delayColour (const CompareAnalysis::Row& row) { return Palette::colourOf (CompareAnalysis::delayTone (row)).getARGB(); }
}
