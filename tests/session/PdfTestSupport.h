#pragma once

#include "session/file/PdfVector.h"
#include "tests/session/DocumentFixtures.h"
#include "tests/session/SessionCompare.h"

#include <map>
#include <string>

// For the PDF writer's tests: the file written, its streams as python3's zlib inflates them, and the
// independent readers (qpdf, poppler) run on it.
namespace pdftest
{
    struct Run
    {
        int exitCode = -1;
        juce::String output;  // standard output and error together
    };

    inline Run run (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command))
            return { -1, command[0] + " did not start" };

        Run r;
        r.output = process.readAllProcessOutput();
        r.exitCode = static_cast<int> (process.getExitCode());
        return r;
    }

    // Every stream object read the way the Part lays it out: its dictionary, exactly /Length bytes of
    // data, then "\nendstream\nendobj\n"; Flate streams inflated by python3's zlib (zlib format only).
    // Prints one JSON object from the object number to the data as Latin-1 text; exits 1 when a
    // stream does not fit its /Length or does not inflate.
    constexpr const char* streamReader = R"PY(
import re, sys, zlib
data = open(sys.argv[1], 'rb').read()
for m in re.finditer(rb'(\d+) 0 obj\n<< ([^\n]*?) /Length (\d+) >>\nstream\n', data):
    start = m.end(); length = int(m.group(3))
    body = data[start:start + length]
    if data[start + length:start + length + 18] != b'\nendstream\nendobj\n':
        print('object %s: data does not end at /Length' % m.group(1).decode()); sys.exit(1)
    if b'/FlateDecode' in m.group(2):
        body = zlib.decompress(body)
    print(m.group(1).decode(), body.hex())
)PY";

    struct Written
    {
        bool ok = false;
        juce::String error;
        std::string bytes;
        std::map<int, std::string> streams;  // object number to its (inflated) data
        juce::String problems;               // what the stream reader said when it failed

        // The inflated content of page k, without the flipping line that begins every page.
        std::string pageContent (int k) const
        {
            const auto found = streams.find (5 + 2 * k);

            if (found == streams.end())
                return "<no content stream>";

            const std::string flip = "1 0 0 -1 0 842 cm\n";
            return found->second.rfind (flip, 0) == 0 ? found->second.substr (flip.size()) : "<no flip> " + found->second;
        }
    };

    inline Written write (const juce::File& target, int pages, const PdfVector::PagePainter& paint)
    {
        Written w;
        w.ok = PdfVector::writePdf (pages, 595.0f, 842.0f, paint, target, w.error);
        w.bytes = documentfixtures::bytesOf (target);

        if (! w.ok)
            return w;

        const auto [read, output] = sessiontest::runPython (target.getParentDirectory(), streamReader, target);

        if (! read)
        {
            w.problems = output;
            return w;
        }

        juce::StringArray lines;
        lines.addLines (output);

        for (const auto& line : lines)
        {
            if (line.isEmpty())
                continue;

            juce::MemoryBlock data;
            data.loadFromHexString (line.fromFirstOccurrenceOf (" ", false, false));
            w.streams[line.upToFirstOccurrenceOf (" ", false, false).getIntValue()] = std::string (static_cast<const char*> (data.getData()), data.getSize());
        }

        return w;
    }

    inline int count (const std::string& text, const std::string& what)
    {
        int n = 0;

        for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
            ++n;

        return n;
    }
}
