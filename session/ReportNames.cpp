/*
 * Builds the file names offered in save dialogs from a free-text title, the clock and an
 * extension, cleaning the title before it becomes part of a name.
 */
#include "session/ReportNames.h"

#include "core/UserFolders.h"

juce::File documentsFolder()
{
    return UserFolders::documentsOrHome();
}

namespace ReportNames
{
    juce::String safeTitle (const juce::String& title)
    {
        juce::String out;
        for (auto p = title.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            out += (c == '/' || c < 0x20 || c == 0x7f) ? juce::juce_wchar ('_') : c;
        }
        return out;
    }

    // Emptiness is tested before cleaning, so a title of "/" gives "_" and not the fallback.
    static juce::String stem (const juce::String& title, const char* fallback)
    {
        return title.isEmpty() ? juce::String (fallback) : safeTitle (title);
    }

    juce::String reportStem (const juce::String& title, juce::Time now)
    {
        return stem (title, "ZEL report") + " " + now.formatted ("%Y%m%d");
    }

    juce::String sessionFileName (const juce::String& title, juce::Time now)
    {
        return stem (title, "ZEL measurement") + " " + now.formatted ("%Y%m%d-%H%M") + ".zel";
    }

    juce::File withExtension (const juce::File& chosen, const juce::String& extension)
    {
        // The comparison ignores case: for "pdf", "plan.PDF" returns unchanged and "plan.txt"
        // becomes "plan.pdf".
        if (chosen.getFileExtension().equalsIgnoreCase ("." + extension))
            return chosen;
        return chosen.withFileExtension (extension);
    }
}
