/*
 * Plays a sweep block by block on the audio thread and keeps the run's state for the message
 * thread. begin() sets that state before it registers the callback, playBlock() feeds the outputs
 * until markCompleted() or end() clears the capturing word, and hasTimedOut() watches for a
 * capture that has stopped growing.
 */
#include "distortion/SweepCapture.h"

void SweepCapture::begin()
{
    playPosition = 0;
    completed.store (false);
    playing.store (true);
    capturing.store (true);

    devices.addAudioCallback (&callback);
    registered = true;
    startedMs = lastGrowthMs = juce::Time::getMillisecondCounterHiRes();
    lastCaptured = 0;
}

void SweepCapture::end()
{
    // Cleared before the callback comes off, so a block arriving in between gets silence.
    capturing.store (false);
    playing.store (false);

    if (registered)
    {
        devices.removeAudioCallback (&callback);
        registered = false;
    }
}

bool SweepCapture::playBlock (const std::vector<float>& sweep, float gain, int onlyOutput, float* const* outputs,
                              int numOutputs, int numSamples) noexcept
{
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);

    if (! capturing.load())
        return false;

    if (playing.load())
    {
        const int length = static_cast<int> (sweep.size());
        for (int i = 0; i < numSamples && playPosition < length; ++i, ++playPosition)
        {
            const float sample = gain * sweep[static_cast<size_t> (playPosition)];
            if (onlyOutput < 0)
            {
                for (int ch = 0; ch < numOutputs; ++ch)
                    if (outputs[ch] != nullptr)
                        outputs[ch][i] = sample;
            }
            else if (onlyOutput < numOutputs && outputs[onlyOutput] != nullptr)
            {
                outputs[onlyOutput][i] = sample;
            }
        }

        // Only playing ends here; capturing stays set and the result stays true. A 1000-sample
        // sweep in blocks of 480 ends 40 samples into the third block.
        if (playPosition >= length)
            playing.store (false);
    }

    return true;
}

void SweepCapture::markCompleted() noexcept
{
    // In this order, a thread that sees completed set also sees capturing cleared.
    capturing.store (false);
    completed.store (true);
}

bool SweepCapture::hasTimedOut (size_t captured, double timeoutSeconds) noexcept
{
    const double nowMs = juce::Time::getMillisecondCounterHiRes();
    // Any change in the count restarts the stall clock, so a slow run past its timeout goes on
    // while samples still arrive.
    if (captured != lastCaptured)
    {
        lastCaptured = captured;
        lastGrowthMs = nowMs;
    }

    return (nowMs - startedMs) / 1000.0 > timeoutSeconds && nowMs - lastGrowthMs > stallMs;
}
