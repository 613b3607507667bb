#pragma once

// What another program reads from the X clipboard, for the *OnDisplay* tests of the copy buttons.

#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

namespace testsupport
{
    struct XclipResult
    {
        juce::uint32 exitCode = 1;
        std::string text;  // the bytes xclip wrote
    };

    // One request by xclip for the clipboard's UTF-8 text. The message loop runs meanwhile: it is
    // what answers xclip's request for the text.
    inline XclipResult readClipboardWithXclip()
    {
        XclipResult result;
        juce::ChildProcess xclip;
        if (! xclip.start (juce::StringArray { "xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING" },
                           juce::ChildProcess::wantStdOut))
            return result;

        EXPECT_TRUE (pumpUntil ([&xclip] { return ! xclip.isRunning(); })) << "xclip";

        juce::MemoryOutputStream out;
        char buffer[4096];
        for (int n; (n = xclip.readProcessOutput (buffer, static_cast<int> (sizeof (buffer)))) > 0;)
            out.write (buffer, static_cast<size_t> (n));

        result.exitCode = xclip.getExitCode();
        result.text.assign (static_cast<const char*> (out.getData()), out.getDataSize());
        return result;
    }

    // The text another program receives once the program's claim on the clipboard has reached the
    // X server. The claim goes out when Xlib next sends its queued requests; an xclip that asks
    // before then finds no owner and fails, so it is asked again (a few times: a clipboard that
    // never answers fails fast). Empty after a failure, which this records.
    inline std::string clipboardTextSeenByXclip()
    {
        for (int attempt = 1;; ++attempt)
        {
            const auto result = readClipboardWithXclip();
            if (result.exitCode == 0)
                return result.text;

            if (attempt >= 20)
            {
                ADD_FAILURE() << "xclip got no text";
                return {};
            }

            runPendingMessages();
        }
    }
}
