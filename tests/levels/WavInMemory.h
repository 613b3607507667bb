#pragma once

// The dashboard clip tests' files, made in memory rather than on disk.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace levelfiles
{
    // A WAV file in memory, one channel per vector, 32-bit float so that the samples come back
    // exactly.
    inline juce::MemoryBlock wavFile (const std::vector<std::vector<float>>& channels, double rate)
    {
        juce::MemoryBlock block;
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                new juce::MemoryOutputStream (block, false), rate, static_cast<unsigned int> (channels.size()), 32, {}, 0));
            if (writer == nullptr)
                throw std::runtime_error ("no WAV writer");
            std::vector<const float*> pointers;
            for (const auto& c : channels)
                pointers.push_back (c.data());
            writer->writeFromFloatArrays (pointers.data(), static_cast<int> (pointers.size()), static_cast<int> (channels[0].size()));
        }
        return block;
    }
}
