#include "analysis/scope/OscilloscopeProcessing.h"

#include <algorithm>

namespace
{
    // The trigger: a rising edge through the level, at the sample that reaches it.
    bool risesThrough (float before, float at, float level) noexcept
    {
        return before < level && level <= at;
    }

    // The tick copies CH1 back from its newest window in pieces this long at first, doubling: a
    // steady signal triggers within its first period, so most ticks copy little more than the
    // window, and a signal with no crossing costs at most twice the ring once.
    constexpr std::uint64_t firstSearchPiece = 1024;
}

OscilloscopeProcessing::OscilloscopeProcessing (AudioEngine& e) : engine (e)
{
}

OscilloscopeProcessing::~OscilloscopeProcessing()
{
    // A deriving screen has called deactivate already; this only makes sure the device lets go.
    stopTimer();
    if (callbackRegistered)
        engine.getDeviceManager().removeAudioCallback (&deviceCallback);
}

//==================================================================================================
void OscilloscopeProcessing::startClicked()
{
    if (running)
    {
        deactivate();
        return;
    }

    running = true;
    updateCallbackRegistration();
    startTimer (tickMs);
}

void OscilloscopeProcessing::setGeneratorOn (bool shouldBeOn)
{
    generatorOn.store (shouldBeOn, std::memory_order_relaxed);
    updateCallbackRegistration();
}

void OscilloscopeProcessing::setTimeIndex (int index)
{
    if (index < 0 || index >= static_cast<int> (ScopeTexts::msPerDivValues.size()))
        return;

    timeIndex = index;
    msPerDiv = ScopeTexts::msPerDivValues[static_cast<size_t> (index)];
}

void OscilloscopeProcessing::deactivate()
{
    if (! running && ! isGeneratorOn())
        return;

    running = false;
    generatorOn.store (false, std::memory_order_relaxed);
    stopTimer();
    updateCallbackRegistration();
    captureStopped();
}

void OscilloscopeProcessing::updateCallbackRegistration()
{
    const bool wanted = running || isGeneratorOn();
    if (wanted == callbackRegistered)
        return;

    callbackRegistered = wanted;

    // Adding calls audioDeviceAboutToStart at once when a device is open: the rings start empty.
    if (wanted)
        engine.getDeviceManager().addAudioCallback (&deviceCallback);
    else
        engine.getDeviceManager().removeAudioCallback (&deviceCallback);
}

//==================================================================================================
int OscilloscopeProcessing::windowSamples (float msPerDivision, double rate) noexcept
{
    return static_cast<int> (static_cast<double> (msPerDivision) * 0.001 * rate * 10.0);
}

int OscilloscopeProcessing::findTrigger (const float* x, int n, int a, float level) noexcept
{
    const auto d = n - std::min (a, n);
    if (d <= 1)
        return -1;

    for (int s = d; s >= 1; --s)
        if (risesThrough (x[s - 1], x[s], level))
            return s;

    return -1;
}

bool OscilloscopeProcessing::findWindow (std::uint64_t& start, std::vector<float>& window, bool& triggered)
{
    const auto span = ringCh1.held();
    const auto a = std::min (static_cast<std::uint64_t> (std::max (0, windowSamples (msPerDiv, getSampleRate()))), span.count());
    if (a == 0)
        return false;

    if (scratch.size() < span.count())
        scratch.resize (span.count());

    const auto base = span.begin;
    auto* x = scratch.data();
    auto at = [&] (std::uint64_t position) { return x + (position - base); };
    auto take = [&] (std::uint64_t s, bool atCrossing)
    {
        start = s;
        triggered = atCrossing;
        window.assign (at (s), at (s) + a);
        return true;
    };

    // The newest ten divisions first: the window when nothing triggers, and the last crossing's
    // right-hand sample.
    const auto newest = span.end - a;
    ringCh1.copy (newest, span.end, at (newest));
    auto oldest = std::max (span.begin, ringCh1.oldestIntact());
    if (oldest > newest)
        return false;   // the device went round the whole ring while this tick copied: try again next tick

    if (newest - span.begin <= 1)
    {
        // Too little captured to search: the window starts at the oldest sample.
        if (triggerMode == normalMode)
            return false;

        ringCh1.copy (span.begin, newest, at (span.begin));
        if (ringCh1.oldestIntact() > span.begin)
            return false;

        return take (span.begin, false);
    }

    // Back from the newest possible start, one piece at a time, dropping whatever the device
    // overwrote while a piece was copied.
    auto next = newest;         // the next start to try, downwards
    auto copiedFrom = newest;   // the oldest position copied
    for (auto piece = firstSearchPiece; copiedFrom > oldest; piece *= 2)
    {
        const auto from = copiedFrom - std::min (piece, copiedFrom - oldest);
        ringCh1.copy (from, copiedFrom, at (from));
        oldest = std::max (oldest, ringCh1.oldestIntact());
        copiedFrom = from;

        const auto lowest = std::max (from, oldest) + 1;    // the lowest start whose previous sample is trusted
        for (; next >= lowest; --next)
        {
            if (risesThrough (*at (next - 1), *at (next), triggerLevel))
                return take (next, true);
        }

        if (oldest >= copiedFrom)
            break;
    }

    // No crossing: AUTO and SINGLE run free on the newest samples; NORMAL keeps what it showed.
    if (triggerMode == normalMode)
        return false;

    return take (newest, false);
}

void OscilloscopeProcessing::timerCallback()
{
    if (triggerMode == singleMode && singleDone)
        return;

    std::vector<float> window1, window2;
    bool triggered = false;
    {
        const std::lock_guard<std::mutex> lock (ringMutex);

        std::uint64_t start = 0;
        if (! findWindow (start, window1, triggered))
            return;
        const std::uint64_t length = window1.size();

        // CH2 at the same instants. The device callback fills CH2 before CH1, so CH2 holds every
        // position CH1 held when it was read, unless it received nothing then.
        const auto span2 = ringCh2.held();
        if (span2.begin <= start && start < span2.end)
        {
            const auto stop = std::min (start + length, span2.end);
            window2.resize (stop - start);
            ringCh2.copy (start, stop, window2.data());
            if (ringCh2.oldestIntact() > start)
                window2.clear();
        }
    }

    lastCh1 = std::move (window1);
    lastCh2 = std::move (window2);
    lastWindowTriggered = triggered;
    if (triggerMode == singleMode)
        singleDone = true;

    windowsCaptured (lastCh1, lastCh2);

    readoutText = ScopeTexts::readout (ScopeTexts::measure (lastCh1), msPerDiv);
    readoutChanged();
}

//==================================================================================================
void OscilloscopeProcessing::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void OscilloscopeProcessing::prepare (double deviceSampleRate, int bufferSize)
{
    sampleRate.store (deviceSampleRate, std::memory_order_relaxed);
    generatorBuffer.assign (static_cast<std::size_t> (2 * std::max (bufferSize, 64)), 0.0f);

    const auto size = ScopeRing::sizeFor (deviceSampleRate);
    const std::lock_guard<std::mutex> lock (ringMutex);
    ringCh1.resize (size);
    ringCh2.resize (size);
    scratch.assign (size, 0.0f);
}

void OscilloscopeProcessing::pushOrSkip (ScopeRing& ring, const float* input, const float* generated, int n) noexcept
{
    if (input != nullptr)
        ring.push (input, n);
    else if (generated != nullptr)
        ring.push (generated, n);
    else
        ring.skip (n);
}

void OscilloscopeProcessing::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                               float* const* outputChannelData, int numOutputChannels,
                                                               int numSamples, const juce::AudioIODeviceCallbackContext&) noexcept
{
    const float* in1 = numInputChannels > 0 ? inputChannelData[0] : nullptr;
    const float* in2 = numInputChannels > 1 ? inputChannelData[1] : nullptr;

    // CH2 before CH1 in every piece: the tick reads CH1's end first, and then finds CH2 as far.
    if (! isGeneratorOn() || generatorBuffer.empty())
    {
        for (int c = 0; c < numOutputChannels; ++c)
            if (auto* out = outputChannelData[c])
                std::fill (out, out + numSamples, 0.0f);

        pushOrSkip (ringCh2, in2, nullptr, numSamples);
        pushOrSkip (ringCh1, in1, nullptr, numSamples);
        return;
    }

    ScopeGenerator::Settings settings;
    settings.waveform = waveform.load (std::memory_order_relaxed);
    settings.frequency = frequency.load (std::memory_order_relaxed);
    settings.vibratoOn = vibratoOn.load (std::memory_order_relaxed);
    settings.sampleRate = sampleRate.load (std::memory_order_relaxed);

    // A block longer than the buffer prepared for (JACK can change its period without a restart)
    // is generated in pieces rather than by growing the buffer here.
    const auto piece = static_cast<int> (generatorBuffer.size());
    auto* generated = generatorBuffer.data();

    for (int offset = 0; offset < numSamples; offset += piece)
    {
        const auto n = std::min (piece, numSamples - offset);
        generator.render (generated, n, settings);

        // Every active output: with more than two open, the generator plays on all of them.
        for (int c = 0; c < numOutputChannels; ++c)
            if (auto* out = outputChannelData[c])
                std::copy (generated, generated + n, out + offset);

        pushOrSkip (ringCh2, in2 != nullptr ? in2 + offset : nullptr, generated, n);
        pushOrSkip (ringCh1, in1 != nullptr ? in1 + offset : nullptr, generated, n);
    }
}
