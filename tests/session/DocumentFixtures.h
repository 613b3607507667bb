#pragma once

#include "core/Utf8.h"
#include "session/model/Measurement.h"

#include <juce_core/juce_core.h>

#include <string>

// Small pieces of the records and files that the document tests share.
namespace documentfixtures
{
    // A channel as the channel tables read it: name (UTF-8), arrival and SNR.
    inline Session::Measurement channel (const char* name, float delayMs, float snrDb = 30.0f)
    {
        Session::Measurement m;
        m.name = u8 (name);
        m.delayMs = delayMs;
        m.snrDb = snrDb;
        return m;
    }

    // The file's bytes as they are (empty for a missing file).
    inline std::string bytesOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }
}
