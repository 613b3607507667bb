/*
 * Turns the bytes of a version reply into an Info, and compares dotted version strings part by
 * part. readReply bounds and decodes the text, parses it, copies the fields and compares the
 * offered version with the running one last. A reply that cannot be read, or whose "ok" is not
 * true, gives an Info with nothing filled in.
 */
#include "help/UpdateChecker.h"

#include "core/DocumentFile.h"

#include <cstdlib>

namespace
{
    juce::var member (const juce::var& object, const char* name)
    {
        return object.getProperty (juce::Identifier (name), juce::var());
    }

    juce::StringArray components (const juce::String& version)
    {
        const auto trimmed = version.trim();
        return trimmed.isEmpty() ? juce::StringArray() : juce::StringArray::fromTokens (trimmed, ".", "");
    }

    // A part past the end counts as 0, so "2.1" equals "2.1.0". strtol stops at the first
    // character that is not a digit, so "3b" reads as 3.
    long componentValue (const juce::StringArray& parts, int i)
    {
        return i < parts.size() ? std::strtol (parts[i].toRawUTF8(), nullptr, 10) : 0L;
    }

    // The language is chosen note by note: one without text in the first language falls back to
    // the other, and one empty in both is dropped.
    juce::StringArray notesOf (const juce::var& notes, const char* language, const char* other)
    {
        juce::StringArray result;

        if (const auto* array = notes.getArray())
        {
            for (const auto& note : *array)
            {
                if (! note.isObject())
                    continue;

                auto text = DocumentFile::textOf (member (note, language)).trim();

                if (text.isEmpty())
                    text = DocumentFile::textOf (member (note, other)).trim();

                if (text.isNotEmpty())
                    result.add (text);
            }
        }

        return result;
    }
}

// Compares numbers, not text: "2.10.0" is above "2.9.0", because 10 > 9 decides at the second
// part.
int UpdateChecker::compareVersions (const juce::String& a, const juce::String& b)
{
    const auto pa = components (a);
    const auto pb = components (b);

    for (int i = 0; i < juce::jmax (pa.size(), pb.size()); ++i)
    {
        const auto va = componentValue (pa, i);
        const auto vb = componentValue (pb, i);

        if (va != vb)
            return va < vb ? -1 : 1;
    }

    return 0;
}

UpdateChecker::Info UpdateChecker::readReply (const void* data, size_t size, bool korean)
{
    Info info;

    // The bound and the parser guard come first: the reply is from outside.
    const auto text = DocumentFile::decodeText (data, size, static_cast<size_t> (maxReplyBytes));

    if (! text.has_value() || ! DocumentFile::isSafeForFrameworkParser (text->toRawUTF8()))
        return info;

    juce::var root;

    if (juce::JSON::parse (*text, root).failed() || ! root.isObject() || ! static_cast<bool> (member (root, "ok")))
        return info;

    info.version = DocumentFile::textOf (member (root, "version"));
    info.date = DocumentFile::textOf (member (root, "date"));
    info.page = DocumentFile::textOf (member (root, "page"));

    if (info.version.isEmpty())
        return info;

    const char* language = korean ? "ko" : "en";
    const char* other = korean ? "en" : "ko";
    const auto title = member (root, "title");

    if (title.isObject())
        info.title = DocumentFile::textOf (member (title, language));

    info.notes = notesOf (member (root, "notes"), language, other);
    // An equal version gives 0 and is not offered.
    info.available = compareVersions (runningVersion, info.version) < 0;
    return info;
}
