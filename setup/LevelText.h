#pragma once

#include <juce_core/juce_core.h>

// Numbers in the setup screens' texts.
namespace LevelText
{
    // The value with a fixed number of decimals (0..6), halves rounded away from zero
    // (juce::String (x, n) rounds binary ties to even: 94.25 would read 94.2). A value that rounds to
    // zero has no minus sign; a value that is not finite reads "--".
    juce::String fixed (double value, int decimals);

    // fixed (value, 1): every level and offset the screens show.
    juce::String oneDecimal (double value);
}
