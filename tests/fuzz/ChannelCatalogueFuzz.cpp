// libFuzzer target for the channel catalogue file reader: arbitrary bytes as the content of
// "channel_catalogue.json". No file is touched.
//
// Besides "never crash", it checks what the catalogue's backup rule depends on: whatever the reader
// takes from a file writes back to text that reads as the very same channels and writes back to the
// very same bytes, so a file the catalogue wrote itself is always recognised as its own.

#include "core/ChannelCatalogueFile.h"

#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto first = ChannelCatalogueFile::parse (data, size);

    if (! first.isArray && ! first.channels.empty())
        std::abort();

    std::set<juce::String> ids;

    for (const auto& c : first.channels)
        if (c.id.isEmpty() || ! ids.insert (c.id).second)
            std::abort();

    const auto text = ChannelCatalogueFile::serialise (first.channels);
    const auto second = ChannelCatalogueFile::parse (text.data(), text.size());

    if (! second.isArray || second.channels != first.channels)
        std::abort();

    if (ChannelCatalogueFile::serialise (second.channels) != text)
        std::abort();

    return 0;
}
