// The main component is the owner and router of the screens, not a place where the subsystems'
// records meet: its header, and every project header it pulls in, names no screen library's header.
// A record that two subsystems exchange lives in the session model or in the library that consumes it.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    const juce::StringArray screenFolders { "timealign/", "analysis/", "tuning/", "levels/", "distortion/" };

    // Nor the guided mode (a class of its own that reaches the main component through its frame)
    // nor the session document's file formats.
    const juce::StringArray otherFolders { "guide/", "session/file/" };

    // The project headers a file includes ("folder/Name.h" forms only; system and JUCE headers are
    // written with angle brackets).
    juce::StringArray projectIncludes (const juce::File& file)
    {
        juce::StringArray lines, found;
        lines.addLines (file.loadFileAsString());

        for (auto line : lines)
        {
            line = line.trim();
            if (line.startsWith ("#include \""))
                found.add (line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false));
        }

        return found;
    }

    // Every project header reachable from `start`, with the chain that reached it.
    void collect (const juce::File& root, const juce::String& header, const juce::String& chain,
                  std::set<juce::String>& seen, juce::StringArray& reached)
    {
        if (! seen.insert (header).second)
            return;

        reached.add (chain + header);
        const auto file = root.getChildFile (header);

        if (file.existsAsFile())
            for (const auto& inc : projectIncludes (file))
                collect (root, inc, chain + header + " -> ", seen, reached);
    }
}

TEST (MainComponentHeader, ReachesNoScreenLibraryHeader)
{
    const auto root = testsupport::testsSourceFolder().getParentDirectory();
    const auto header = root.getChildFile ("shell/MainComponent.h");
    ASSERT_TRUE (header.existsAsFile()) << header.getFullPathName();

    std::set<juce::String> seen;
    juce::StringArray reached;
    collect (root, "shell/MainComponent.h", {}, seen, reached);

    // The walk itself works: the header reaches the engine and the session model.
    EXPECT_TRUE (seen.count ("core/AudioEngine.h") == 1);
    EXPECT_TRUE (seen.count ("session/model/SessionModel.h") == 1);

    for (const auto& chain : reached)
    {
        const auto last = chain.fromLastOccurrenceOf (" -> ", false, false);
        for (const auto& folder : screenFolders)
            EXPECT_FALSE (last.startsWith (folder)) << chain;

        for (const auto& folder : otherFolders)
            EXPECT_FALSE (last.startsWith (folder)) << chain;
    }
}
