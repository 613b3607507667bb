#pragma once

// Shared by the channel screen's and the channel editor's tests.

#include "core/ChannelCatalogueFile.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace channeltest
{
    // The channels a catalogue file holds, read as the program reads it.
    inline std::vector<ChannelDef> channelsInFile (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return ChannelCatalogueFile::parse (bytes.getData(), bytes.getSize()).channels;
    }
}
