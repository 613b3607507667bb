#pragma once

#include "guide/flow/AutoFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The capture mode's pictures of the AUTO guide: each step's guide window at the size it opens on a
// 1440 x 900 display, once as it opens ("guide-NN.png") and once with the verdict its check gives on
// the given context, as the installer sees it after confirming the step ("guide-NN-check.png").
namespace GuideShots
{
    // The file names written, in order; a file that cannot be written adds a message to errors.
    juce::StringArray write (const juce::File& folder, const AutoFlow::Context& context, juce::StringArray& errors);

    // One step's guide window painted as it shows; confirmed: with the check's verdict.
    juce::Image picture (const AutoFlow::Step& step, const AutoFlow::Verdict& verdict, bool confirmed);
}
