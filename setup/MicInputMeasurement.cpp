/*
 * Feeds microphone blocks to a level meter over a fixed window, and tracks beside it whether input
 * still arrives and whether a whole window has been collected.
 */
#include "setup/MicInputMeasurement.h"

#include "setup/SplCalibration.h"

#include <algorithm>

void MicInputMeasurement::prepare (double sampleRate)
{
    const auto length = std::max (1, static_cast<int> (sampleRate * windowSeconds));
    meter.restartWindow (length);
    windowSamples.store (length);
    measuredSamples.store (0);
}

void MicInputMeasurement::push (const float* samples, int count) noexcept
{
    meter.push (samples, count);
    measuredSamples.store (meter.getFilled());
    lastInputMs.store (juce::Time::getMillisecondCounter());
    anyInput.store (true);
}

void MicInputMeasurement::clear()
{
    meter.reset (meter.getWindowLength());
    measuredSamples.store (0);
    anyInput.store (false);
}

bool MicInputMeasurement::isInputArriving() const
{
    // anyInput is tested first because lastInputMs means nothing before the first block; the
    // unsigned subtraction survives the counter's wrap.
    return anyInput.load() && juce::Time::getMillisecondCounter() - lastInputMs.load() <= SplCalibration::staleInputMs;
}

bool MicInputMeasurement::isWindowFull() const
{
    return windowSamples.load() > 0 && measuredSamples.load() >= windowSamples.load();
}
