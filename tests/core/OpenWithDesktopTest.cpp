// Opening a page or document with xdg-open: the target reaches the program as one argument, never
// as shell text, and only https addresses and absolute paths are opened at all.
#include "core/OpenWithDesktop.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST (OpenWithDesktop, TheTargetIsOneArgumentOfXdgOpenAndNothingElseRuns)
{
    // A stand-in xdg-open first on PATH writes its arguments, one per line, after their count.
    testsupport::TempFolder temp;
    const auto log = temp.file ("arguments");
    const auto stub = temp.file ("xdg-open");
    ASSERT_TRUE (stub.replaceWithText ("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" + log.getFullPathName() + ".tmp\"\n"
                                       "mv \"" + log.getFullPathName() + ".tmp\" \"" + log.getFullPathName() + "\"\n",
                                       false, false, "\n"));
    ASSERT_TRUE (stub.setExecutePermission (true));
    const testsupport::ScopedEnv path ("PATH", temp.get().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", ""));

    // Refused before anything starts.
    for (const auto* target : { "", "http://example.invalid", "file:///etc/passwd", "-h", "relative/file.pdf", "https://", "~/x" })
    {
        SCOPED_TRACE (target);
        EXPECT_FALSE (OpenWithDesktop::isOpenable (target));
        EXPECT_FALSE (OpenWithDesktop::open (target));
    }

    // What a shell would run: a command substitution, backquotes and quotes that end the argument.
    const auto marker = temp.file ("ran");
    const auto hostile = "https://example.invalid/a\"b$(touch " + marker.getFullPathName() + ")`touch "
                       + marker.getFullPathName() + "`'c;touch " + marker.getFullPathName();

    ASSERT_TRUE (OpenWithDesktop::open (hostile));
    ASSERT_TRUE (testsupport::waitFor ([&] { return log.existsAsFile(); })) << "the stand-in never ran (hang guard)";

    EXPECT_EQ (log.loadFileAsString(), "1\n" + hostile + "\n");
    EXPECT_FALSE (marker.exists());

    // A document by its absolute path.
    log.deleteFile();
    const auto document = temp.file ("보고서 $(x).pdf");
    ASSERT_TRUE (OpenWithDesktop::open (document.getFullPathName()));
    ASSERT_TRUE (testsupport::waitFor ([&] { return log.existsAsFile(); })) << "the stand-in never ran (hang guard)";
    EXPECT_EQ (log.loadFileAsString(), "1\n" + document.getFullPathName() + "\n");
}
