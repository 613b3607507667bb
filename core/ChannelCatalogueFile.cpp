/*
 * Converts between the catalogue's JSON bytes and its channels. Parsing is lenient: it fills in
 * defaults for absent keys and drops entries it cannot use, while a text that is not an array
 * yields an empty result. Writing has one fixed layout, because the catalogue compares the written
 * bytes with the loaded ones to learn whether anything was lost.
 */
#include "core/ChannelCatalogueFile.h"

#include "core/DocumentFile.h"

#include <optional>
#include <set>

namespace
{
    using DocumentFile::intOf;
    using DocumentFile::textOf;

    ChannelDef channelFromElement (const juce::var& element)
    {
        ChannelDef c;
        // White for an entry without a colour key; the other absent keys keep ChannelDef's own
        // defaults, such as type 5 and side 3.
        c.colour = juce::Colour (0xffffffffu);

        auto* object = element.getDynamicObject();

        // The channel returned has an empty id, which makes parse() drop it.
        if (object == nullptr || element.isArray())
            return {};

        const auto& props = object->getProperties();

        // A key holding null counts as present: empty text, colour 0, code 0.
        if (auto* v = props.getVarPointer ("id"))          c.id = textOf (*v);
        if (auto* v = props.getVarPointer ("name"))        c.name = textOf (*v);
        if (auto* v = props.getVarPointer ("group"))       c.group = textOf (*v);
        if (auto* v = props.getVarPointer ("bandLabel"))   c.bandLabel = textOf (*v);
        if (auto* v = props.getVarPointer ("colour"))      c.colour = ChannelCatalogueFile::colourFromText (textOf (*v));
        if (auto* v = props.getVarPointer ("driverType"))  c.driverType = intOf (*v);
        if (auto* v = props.getVarPointer ("side"))        c.side = intOf (*v);
        if (auto* v = props.getVarPointer ("pairId"))      c.pairId = textOf (*v);

        return c;
    }
}

namespace ChannelCatalogueFile
{
    juce::String colourToText (juce::Colour colour)
    {
        static constexpr char hex[] = "0123456789abcdef";
        auto argb = colour.getARGB();
        char digits[9] = {};
        int n = 8;

        // Fills the buffer from the right without leading zeros; digits[8] stays zero as the
        // terminator. Testing after the body makes colour 0 come out as "0", not as empty text.
        do
        {
            digits[--n] = hex[argb & 0xfu];
            argb >>= 4;
        }
        while (argb != 0);

        return juce::String (digits + n);
    }

    juce::Colour colourFromText (const juce::String& text)
    {
        juce::uint32 argb = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

            // Other characters are skipped, so "#ff00" reads as 0xff00. Beyond eight digits the
            // shift pushes out the first ones and the last eight remain.
            if (digit >= 0)
                argb = (argb << 4) | static_cast<juce::uint32> (digit);
        }

        return juce::Colour (argb);
    }

    Parsed parse (const void* data, size_t size)
    {
        Parsed result;

        if (data == nullptr && size != 0)
            return result;

        const auto text = DocumentFile::decodeText (data, size, maxFileSize);

        // This check has to precede JSON::parse, which is given only text that passed it.
        if (! text.has_value() || ! DocumentFile::isSafeForFrameworkParser (text->toRawUTF8()))
            return result;

        juce::var root;

        if (juce::JSON::parse (*text, root).failed() || ! root.isArray())
            return result;

        // Set before the entries are looked at, so an array without usable entries can be told
        // from a text that failed to parse.
        result.isArray = true;
        std::set<juce::String> seen;

        for (const auto& element : *root.getArray())
        {
            auto channel = channelFromElement (element);

            // The first entry with an id wins and file order is kept. Empty ids are tested first
            // and never enter the set.
            if (channel.id.isNotEmpty() && seen.insert (channel.id).second)
                result.channels.push_back (std::move (channel));
        }

        return result;
    }

    // Key order, spacing and line ends are part of the contract: after a change here, files in the
    // old layout no longer match byte for byte and are backed up before their next replacement.
    std::string serialise (const std::vector<ChannelDef>& channels)
    {
        if (channels.empty())
            return "[]";

        // The framework writer's multi-line layout: two spaces per level, ": " after keys.
        std::string out = "[\r\n";

        for (size_t i = 0; i < channels.size(); ++i)
        {
            const auto& c = channels[i];

            auto textKey = [&out] (const char* key, const juce::String& value, const char* after)
            {
                out += "    \"";
                out += key;
                out += "\": ";
                DocumentFile::appendJsonString (out, value);
                out += after;
            };

            auto intKey = [&out] (const char* key, int value)
            {
                out += "    \"";
                out += key;
                out += "\": ";
                out += std::to_string (value);
                out += ",\r\n";
            };

            out += "  {\r\n";
            textKey ("id", c.id, ",\r\n");
            textKey ("name", c.name, ",\r\n");
            textKey ("group", c.group, ",\r\n");
            textKey ("bandLabel", c.bandLabel, ",\r\n");
            textKey ("colour", colourToText (c.colour), ",\r\n");
            intKey ("driverType", c.driverType);
            intKey ("side", c.side);
            // The last key takes no comma, and neither does the last object below, as JSON allows
            // no trailing ones.
            textKey ("pairId", c.pairId, "\r\n");
            out += (i + 1 < channels.size()) ? "  },\r\n" : "  }\r\n";
        }

        out += "]";
        return out;
    }
}
