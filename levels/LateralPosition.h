#pragma once

#include <algorithm>

// Where a left/right pair puts a sound across the stage, from the left side's arrival time and level
// relative to the right side's (left minus right, ms and dB): -1 far left, 0 centre, +1 far right.
// 0.7 ms of lead, or 10 dB of level, moves the image all the way to the leading or louder side.
// The imaging and the channel centre screens read their pairs with this one rule.
inline float lateralImagePosition (float leftMinusRightMs, float leftMinusRightDb) noexcept
{
    return std::clamp (leftMinusRightMs / 0.7f - leftMinusRightDb / 10.0f, -1.0f, 1.0f);
}
