// libFuzzer target for the session file reader: arbitrary bytes as the content of a .zel file. No
// file is touched.
//
// Besides "never crash" (and no undefined behaviour, which the sanitizers of the fuzz build turn
// into crashes), it checks that whatever the reader takes from a file writes back to a file that
// reads again, and that the second writing is a fixed point: reading and writing it once more
// gives the very same bytes, curves and all. Every record it reads also goes through the guided
// mode's checks, all 19 steps, and through the assistant's 27 rules, so the sanitizers see them on
// crafted values. The reader's own JSON parser must read every text that reaches it exactly as
// the framework's parser, which it follows, reads it: both refuse it, or both give the same tree.

#include "guide/assist/Assist.h"
#include "guide/flow/AutoFlow.h"
#include "session/file/SessionFile.h"
#include "tests/session/SessionJsonCompare.h"

#include <algorithm>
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

    void runChecks (const Session::Data& record)
    {
        // The built-in channels, read from no file and never written.
        static const ChannelCatalogue catalogue { juce::File() };

        AutoFlow::Context context;
        context.micCalibrated = record.micCalibrated;
        context.micCalOffset = record.micCalOffset;
        context.outputRefDBFS = record.outputRefDBFS;
        context.noiseDb = record.targetSPL;
        context.noiseMeasured = true;
        context.micCurveLoaded = record.micCalFile.isNotEmpty();
        context.enabledChannels = static_cast<int> (std::min<size_t> (record.channels.size(), 1000));
        // A target, so that the response rules judge the crafted curves too.
        context.targetFreqs = { 20.0f, 1000.0f, 20000.0f };
        context.targetDb = { 0.0f, 0.0f, -6.0f };
        context.session = record;

        for (const auto& step : AutoFlow::steps())
            AutoFlow::evaluate (step, context, catalogue);

        Assist::evaluate (context, catalogue);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto text = DocumentFile::decodeText (data, size, Session::maxFileSize);
        text.has_value() && DocumentFile::isSafeForFrameworkParser (text->toRawUTF8())
        && sessionjsontest::disagreement (text->toRawUTF8()).has_value())
        std::abort();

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

    runChecks (first);

    const auto second = written (reread (written (first)));

    if (written (reread (second)) != second)
        std::abort();

    return 0;
}
