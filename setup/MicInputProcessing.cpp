#include "setup/MicInputProcessing.h"

#include "setup/SplCalibrationAnalysis.h"

#include <algorithm>
#include <atomic>

namespace
{
    // The ring's sequence fences. ThreadSanitizer takes no thread fences (g++ refuses them under
    // -fsanitize=thread); there a compiler barrier keeps the order, which on x86, where those builds
    // run, is all an acquire or a release fence gives.
    inline void orderingFence (std::memory_order order) noexcept
    {
       #if defined (__SANITIZE_THREAD__)
        std::atomic_signal_fence (order);
       #else
        std::atomic_thread_fence (order);
       #endif
    }
}

void MicInputProcessing::prepare (double rate)
{
    const auto length = std::max (1, static_cast<int> (rate * windowSeconds));
    sampleRate.store (rate);
    meter.restartWindow (length);
    windowSamples.store (length);
    measuredSamples.store (0);
}

void MicInputProcessing::push (const float* samples, int count) noexcept
{
    meter.push (samples, count);

    if (samples != nullptr && count > 0)
    {
        const auto start = written.load (std::memory_order_relaxed);

        // Announce the samples about to be overwritten before overwriting them, so a reader copying
        // them meanwhile sees that it must copy again.
        writing.store (start + static_cast<std::uint64_t> (count), std::memory_order_relaxed);
        orderingFence (std::memory_order_release);

        for (int i = 0; i < count; ++i)
            ring[(start + static_cast<std::uint64_t> (i)) % ringSize].store (samples[i], std::memory_order_relaxed);

        written.store (start + static_cast<std::uint64_t> (count), std::memory_order_release);
    }

    measuredSamples.store (meter.getFilled());
    lastInputMs.store (juce::Time::getMillisecondCounter());
    anyInput.store (true);
}

void MicInputProcessing::clear()
{
    meter.reset (meter.getWindowLength());
    measuredSamples.store (0);
    anyInput.store (false);
    written.store (0);
    writing.store (0);
}

bool MicInputProcessing::isInputArriving() const
{
    return anyInput.load() && juce::Time::getMillisecondCounter() - lastInputMs.load() <= SplCalibrationAnalysis::staleInputMs;
}

bool MicInputProcessing::isWindowFull() const
{
    return windowSamples.load() > 0 && measuredSamples.load() >= windowSamples.load();
}

std::vector<float> MicInputProcessing::recentSamples() const
{
    const auto window = static_cast<std::uint64_t> (std::min<std::size_t> (static_cast<std::size_t> (std::max (0, windowSamples.load())), ringSize / 2));

    // The copy is short next to the half ring the writer would have to pass to overwrite it, so a
    // retry is rare and a second one rarer still.
    for (;;)
    {
        const auto end = written.load (std::memory_order_acquire);
        const auto count = std::min (window, end);
        std::vector<float> copy (static_cast<std::size_t> (count));

        for (std::uint64_t i = 0; i < count; ++i)
            copy[i] = ring[(end - count + i) % ringSize].load (std::memory_order_relaxed);

        orderingFence (std::memory_order_acquire);

        if (writing.load (std::memory_order_relaxed) - end <= ringSize - count)
            return copy;
    }
}
