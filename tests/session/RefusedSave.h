#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <sys/types.h>

// A save that the disk refuses must leave the old file as it was, and nothing beside it. Both
// refusals are real ones, which root meets as much as anyone: a small tmpfs filled nearly full, and
// a read-only mount, each in a private mount namespace that goes with a forked child process.
namespace refusedsave
{
    enum class Refusal { fullDisk, readOnly };

    // How much room a full disk leaves: less than the new file, which must still be smaller than
    // the stream's 16384-byte buffer so the fault shows only when the buffer reaches the disk.
    constexpr size_t roomLeft = 8192;

    // One document writer as the refusal sees it.
    struct Document
    {
        juce::String fileName;                                          // the target's name in the folder
        std::function<bool (const juce::File&, juce::String&)> save;    // the writer under test
        std::string newBytes;                                           // what a successful save writes
        juce::String refusal;                                           // the Korean message of a refused save
        juce::String fullDiskRefusal;                                   // the one of a save refused by a full disk
        // With the room back, the file that the same save wrote reads back: "" or what is wrong.
        std::function<std::string (const juce::File&)> readsBack;
    };

    // Fills the file system with `filler` until a write fails (ENOSPC), then gives back `room` bytes.
    bool fillLeaving (const juce::File& filler, off_t room);

    // Runs in the child: the old file written, the disk made full or read-only, the save tried and
    // checked (false, the message, the old bytes, no temporary file); on a full disk the save is
    // tried again with the room back. "" when all held, else one line per problem.
    std::string saveIsRefused (const juce::File& folder, Refusal refusal, const Document& document);

    // What became of a child.
    enum class Outcome { proven, failed, noNamespace };

    // The death test: `attempt` runs in a forked child with a 64 KiB tmpfs mounted on a fresh
    // folder in a private mount namespace, and returns its problems ("" when proven).
    Outcome runOnSmallTmpfs (const std::function<std::string (const juce::File& folder)>& attempt);

    // Both refusals of the document made by `makeDocument` (called in each child). noNamespace when
    // a normal user on a system that grants no user namespaces could make neither: the test then
    // skips, since root runs it.
    Outcome expectBothRefusals (const std::function<Document()>& makeDocument);
}
