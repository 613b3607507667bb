// libFuzzer target for the session file reader: arbitrary bytes as the content of a .zel file. No
// file is touched.
//
// Besides "never crash" (and no undefined behaviour, which the sanitizers of the fuzz build turn
// into crashes), it checks that whatever the reader takes from a file writes back to a file that
// reads again, and that the second writing is a fixed point: reading and writing it once more
// gives the very same bytes, curves and all.

#include "session/file/SessionFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
    const juce::Time savedAt (1741912013042);

    std::string written (const Session::Data& data)
    {
        juce::MemoryOutputStream out;

        if (! Session::write (data, out, savedAt))
            std::abort();

        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    }

    Session::Data reread (const std::string& text)
    {
        Session::Data data;
        juce::String error;

        if (! Session::parse (text.data(), text.size(), data, error) || data.loadedFormat != 2)
            std::abort();

        return data;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Session::Data first;
    juce::String error = "kept";

    if (! Session::parse (data, size, first, error))
    {
        if (error == "kept")
            std::abort();

        return 0;
    }

    if (error != "kept" || (first.loadedFormat != 1 && first.loadedFormat != 2))
        std::abort();

    const auto second = written (reread (written (first)));

    if (written (reread (second)) != second)
        std::abort();

    return 0;
}
