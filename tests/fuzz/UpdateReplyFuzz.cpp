// libFuzzer target for the update server's reply: any bytes give either no update, or an offer the
// dialog can show as it is: a newer version, notes that are trimmed and not empty.
#include "help/UpdateChecker.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{
    void require (bool condition)
    {
        if (! condition)
            __builtin_trap();
    }

    void checkOffer (const UpdateChecker::Info& info)
    {
        if (! info.available)
            return;

        require (info.version.isNotEmpty());
        require (UpdateChecker::compareVersions (UpdateChecker::runningVersion, info.version) < 0);

        for (const auto& note : info.notes)
            require (note.isNotEmpty() && note == note.trim());
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    for (const bool korean : { true, false })
        checkOffer (UpdateChecker::readReply (data, size, korean));

    // The bytes as two versions, split at the first NUL and ending at the next: the comparison is
    // antisymmetric. Versions only ever come from a reply that was valid UTF-8 (JUCE's strings
    // need it), so other bytes are left out.
    const auto* text = reinterpret_cast<const char*> (data);
    const auto* end = text + size;
    const auto* split = std::find (text, end, '\0');
    const auto* second = split < end ? split + 1 : end;
    const auto* secondEnd = std::find (second, end, '\0');
    const auto aLength = static_cast<int> (split - text);
    const auto bLength = static_cast<int> (secondEnd - second);

    if (! juce::CharPointer_UTF8::isValidString (text, aLength) || ! juce::CharPointer_UTF8::isValidString (second, bLength))
        return 0;

    const auto a = juce::String::fromUTF8 (text, aLength);
    const auto b = juce::String::fromUTF8 (second, bLength);
    require (UpdateChecker::compareVersions (a, b) == -UpdateChecker::compareVersions (b, a));
    require (UpdateChecker::compareVersions (a, a) == 0);
    return 0;
}
