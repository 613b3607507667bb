#pragma once

#include "core/ChannelCatalogue.h"

#include <string>

// The text form of "channel_catalogue.json", without any file access: a JSON array with one object
// per channel (keys id, name, group, bandLabel, colour, driverType, side, pairId in that order), in
// the framework writer's multi-line layout with CR LF line ends, raw UTF-8.
namespace ChannelCatalogueFile
{
    struct Parsed
    {
        // False for anything that is not a JSON array: invalid UTF-8 or JSON, an object, a number,
        // empty text, or input too deep or too long to parse safely.
        bool isArray = false;

        // Elements with a non-empty id, in file order; later elements repeating an id are dropped.
        std::vector<ChannelDef> channels;
    };

    // Safe on arbitrary bytes: never crashes, never reads past the given size.
    Parsed parse (const void* data, size_t size);

    // The exact bytes written to the file. An empty list gives "[]".
    std::string serialise (const std::vector<ChannelDef>& channels);

    // Lower-case hexadecimal without leading zeros ("ff5eead4", "0").
    juce::String colourToText (juce::Colour colour);

    // The hexadecimal digits of the text, other characters skipped, the last eight counting.
    juce::Colour colourFromText (const juce::String& text);

    // Files larger than this are not read: a catalogue is a few kilobytes.
    constexpr size_t maxFileSize = 16 * 1024 * 1024;
}
