// libFuzzer target for the update server's reply: any bytes give either no update, or an offer the
// dialog can show as it is: a newer version, notes that are trimmed and not empty.
#include "help/UpdateChecker.h"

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

    // The same bytes as two versions, split at the first NUL: the comparison is antisymmetric.
    const auto* text = reinterpret_cast<const char*> (data);
    std::size_t split = 0;

    while (split < size && data[split] != 0)
        ++split;

    const auto a = juce::String::fromUTF8 (text, static_cast<int> (split));
    const auto b = split < size ? juce::String::fromUTF8 (text + split + 1, static_cast<int> (size - split - 1)) : juce::String();
    require (UpdateChecker::compareVersions (a, b) == -UpdateChecker::compareVersions (b, a));
    require (UpdateChecker::compareVersions (a, a) == 0);
    return 0;
}
