#include "core/UserFolders.h"

#include <cstdlib>

namespace
{
    const juce::String documentsKey ("XDG_DOCUMENTS_DIR");

    juce::File home()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    // The value after the '=' as the shell reads it when it sources the file: a double-quoted
    // string (where a backslash escapes only $ ` " and itself, as xdg-user-dirs-update writes them)
    // or a bare word up to a blank (where it escapes any character). False when a quote is left open.
    bool readShellValue (juce::String::CharPointerType p, juce::String& value)
    {
        const bool quoted = *p == '"';

        if (quoted)
            ++p;

        juce::String result;

        for (;; ++p)
        {
            auto c = *p;

            if (c == 0)
            {
                if (quoted)
                    return false;
                break;
            }

            if (quoted ? c == '"' : (c == ' ' || c == '\t'))
                break;

            if (c == '\\')
            {
                const auto next = *(p + 1);

                if (next == 0)
                    return false;

                if (! quoted || next == '$' || next == '`' || next == '"' || next == '\\')
                    c = *++p;
            }

            result += c;
        }

        value = result;
        return true;
    }
}

juce::File UserFolders::configHome()
{
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");

    if (xdg != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (xdg)))
        return juce::File (juce::String::fromUTF8 (xdg));

    return home().getChildFile (".config");
}

juce::File UserFolders::documentsEntry (const juce::String& userDirsText, const juce::File& homeFolder)
{
    juce::File found;
    juce::StringArray lines;
    lines.addLines (userDirsText);

    for (const auto& l : lines)
    {
        const auto line = l.trimStart();

        if (! line.startsWith (documentsKey))
            continue;

        // The key alone: XDG_DOCUMENTS_DIRX is another variable.
        const auto rest = line.substring (documentsKey.length());

        if (! rest.startsWithChar ('='))
            continue;

        juce::String value;

        if (! readShellValue (rest.getCharPointer() + 1, value))
            continue;

        if (value == "$HOME" || value.startsWith ("$HOME/"))
            found = homeFolder.getChildFile (value.substring (5).trimCharactersAtStart ("/"));
        else if (value.startsWithChar ('/'))
            found = juce::File (value);
    }

    return found;
}

juce::File UserFolders::documentsOrHome()
{
    const auto userDirs = configHome().getChildFile ("user-dirs.dirs");
    const auto documents = documentsEntry (userDirs.existsAsFile() ? userDirs.loadFileAsString() : juce::String(), home());

    return documents.isDirectory() ? documents : home();
}
