/*
 * Holds the channel list in memory and mirrors it to a JSON file, falling back to a built-in set
 * when the file is missing or yields no channels. An edit changes the vector, adjusts the pair
 * links, saves, and then notifies the receiver, in that order. Loading remembers the file's bytes
 * when the parsed channels reproduce them; saving compares the file with that memory to decide
 * whether it must be copied aside before it is replaced. Channels refer to their partners by id,
 * so links have to be released whenever a partner changes or goes.
 */
#include "core/ChannelCatalogue.h"

#include "core/ChannelCatalogueFile.h"
#include "core/DocumentFile.h"
#include "core/SettingsFolder.h"
#include "core/UnicodeText.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Codes read from a file are not range-checked on loading, so updatePairing() asks here before
    // it matches two channels by equal code.
    bool isKnownDriverType (int driverType) noexcept { return driverType >= 0 && driverType <= 5; }

    struct BuiltInChannel
    {
        const char* id;
        const char* name;
        const char* group;
        int driverType;
        int side;
        // Id of another row of the table, which must name this row in return: defaultChannels()
        // copies the links as they stand and does not run updatePairing().
        const char* pairId;
        juce::uint32 colour;
    };

    constexpr BuiltInChannel builtInChannels[] = {
        { "fl_tw", "FL Tweeter",   "Front Left",    0, 0, "fr_tw", 0xff5eead4 },
        { "fl_mr", "FL Midrange",  "Front Left",    1, 0, "fr_mr", 0xff22d3ee },
        { "fl_mw", "FL Midwoofer", "Front Left",    2, 0, "fr_mw", 0xff34d399 },
        { "fl_wf", "FL Woofer",    "Front Left",    3, 0, "fr_wf", 0xff10b981 },
        { "ce_tw", "Ctr Tweeter",  "Center (Dash)", 0, 2, "",      0xfff9a8d4 },
        { "ce_wf", "Ctr Woofer",   "Center (Dash)", 3, 2, "",      0xfff472b6 },
        { "fr_tw", "FR Tweeter",   "Front Right",   0, 1, "fl_tw", 0xfffbbf24 },
        { "fr_mr", "FR Midrange",  "Front Right",   1, 1, "fl_mr", 0xfffb923c },
        { "fr_mw", "FR Midwoofer", "Front Right",   2, 1, "fl_mw", 0xfff87171 },
        { "fr_wf", "FR Woofer",    "Front Right",   3, 1, "fl_wf", 0xffef4444 },
        { "rl_tw", "RL Tweeter",   "Rear Left",     0, 0, "rr_tw", 0xffa78bfa },
        { "rl_mr", "RL Midrange",  "Rear Left",     1, 0, "rr_mr", 0xff8b5cf6 },
        { "rl_wf", "RL Woofer",    "Rear Left",     3, 0, "rr_wf", 0xff7c3aed },
        { "sub_l", "Sub Left",     "Subwoofer",     4, 0, "sub_r", 0xff60a5fa },
        { "sub_c", "Sub Center",   "Subwoofer",     4, 2, "",      0xff3b82f6 },
        { "sub_r", "Sub Right",    "Subwoofer",     4, 1, "sub_l", 0xff818cf8 },
        { "rr_tw", "RR Tweeter",   "Rear Right",    0, 1, "rl_tw", 0xffc084fc },
        { "rr_mr", "RR Midrange",  "Rear Right",    1, 1, "rl_mr", 0xffd8b4fe },
        { "rr_wf", "RR Woofer",    "Rear Right",    3, 1, "rl_wf", 0xffa855f7 },
    };

    bool readWholeFile (const juce::File& f, juce::MemoryBlock& into)
    {
        // loadFileAsData appends to the block, so old content has to go first. The size is tested
        // before loading to keep an oversized file out of memory.
        into.reset();
        return f.getSize() <= static_cast<juce::int64> (ChannelCatalogueFile::maxFileSize) && f.loadFileAsData (into);
    }

    bool haveSameContent (const juce::File& a, const juce::File& b)
    {
        if (a.getSize() != b.getSize())
            return false;

        juce::FileInputStream inA (a), inB (b);

        if (! inA.openedOk() || ! inB.openedOk())
            return false;

        char bufferA[8192], bufferB[8192];

        for (;;)
        {
            const auto numA = inA.read (bufferA, sizeof (bufferA));
            const auto numB = inB.read (bufferB, sizeof (bufferB));

            // A read error or unequal progress counts as different content. The caller then goes
            // on to make another backup instead of relying on this one.
            if (numA != numB || numA < 0)
                return false;

            if (numA == 0)
                return true;

            if (std::memcmp (bufferA, bufferB, static_cast<size_t> (numA)) != 0)
                return false;
        }
    }

    bool replaceFileContent (const juce::File& target, const void* data, size_t size)
    {
        // A short or failed write makes the lambda return false, which tells replaceFileVia that
        // the new content is incomplete.
        return DocumentFile::replaceFileVia (target, [&] (juce::FileOutputStream& out) { return out.write (data, size); });
    }

    // Streamed, so even a file too large to load is kept.
    bool copyFileSafely (const juce::File& source, const juce::File& target)
    {
        juce::FileInputStream in (source);

        if (! in.openedOk())
            return false;

        return DocumentFile::replaceFileVia (target, [&in] (juce::FileOutputStream& out)
        {
            // The length is taken before copying, and -1 means copy to the end. Requiring both the
            // full byte count and an exhausted source keeps a truncated copy from passing as a
            // backup.
            const auto total = in.getTotalLength();
            return out.writeFromInputStream (in, -1) == total && in.isExhausted();
        });
    }
}

//==============================================================================
bool ChannelDef::operator== (const ChannelDef& other) const
{
    return id == other.id && name == other.name && group == other.group && bandLabel == other.bandLabel
        && colour == other.colour && driverType == other.driverType && side == other.side && pairId == other.pairId;
}

//==============================================================================
juce::String bandLabelForDriverType (int driverType)
{
    switch (driverType)
    {
        case 0:  return "1k-20kHz";
        case 1:  return "150-8kHz";
        case 2:  return "50-4kHz";
        case 3:  return "30-2kHz";
        case 4:  return "20-200Hz";
        // Code 5 and unknown codes have no band, so their label is empty.
        default: return {};
    }
}

juce::String driverTypeDisplayName (int driverType)
{
    switch (driverType)
    {
        case 0:  return u8 ("트위터");
        case 1:  return u8 ("미드레인지");
        case 2:  return u8 ("미드우퍼");
        case 3:  return u8 ("우퍼");
        case 4:  return u8 ("서브우퍼");
        default: return u8 ("기타");
    }
}

juce::String sideDisplayName (int side)
{
    switch (side)
    {
        case 0:  return u8 ("좌 (L)");
        case 1:  return u8 ("우 (R)");
        case 2:  return u8 ("중앙");
        default: return u8 ("없음");
    }
}

juce::String sideNeutralGroupName (const juce::String& group)
{
    // The replacement is case-sensitive and works anywhere in the name. "Rear Left Door" and "Rear
    // Right Door" both become "Rear  Door" with two inner spaces, so they still compare equal in
    // updatePairing().
    return UnicodeText::trim (group.replace ("Left", "").replace ("Right", ""));
}

juce::String channelIdFromName (const juce::String& name)
{
    std::vector<juce::juce_wchar> out;
    // False at the start and after a "_", which is what prevents a leading or doubled separator.
    // For example "FL Tweeter (2)" gives "fl_tweeter_2": the space adds one "_", the "(" right
    // after it adds none, and the "_" from ")" is removed at the end.
    const auto endsInWord = [&out] { return ! out.empty() && out.back() != '_'; };

    const auto trimmed = UnicodeText::trim (name);

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (UnicodeText::isLetterOrDigit (c))
            out.push_back (UnicodeText::toLowerCase (c));
        else if (UnicodeText::isCombiningMark (c) && endsInWord())
            out.push_back (c);      // an accent written as a separate character belongs to its letter
        else if (endsInWord())
            out.push_back ('_');
    }

    while (! out.empty() && out.back() == '_')
        out.pop_back();

    if (out.empty())
        return "ch";

    // CharPointer_UTF32 carries no length, so the text needs its terminating zero.
    out.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (out.data()));
}

juce::String channelDisplayName (const juce::String& id, const juce::String& name, const ChannelCatalogue& catalogue)
{
    // The catalogue's name first: it is the one every screen shows, renamed or not.
    if (auto* c = catalogue.findById (id); c != nullptr && c->name.isNotEmpty())
        return c->name;

    if (name.isNotEmpty())
        return name;

    return id;
}

juce::String channelDisplayName (const juce::String& id, const juce::String& name)
{
    return channelDisplayName (id, name, ChannelCatalogue::instance());
}

//==============================================================================
ChannelCatalogue& ChannelCatalogue::instance()
{
    // Built on the first call, which therefore also reads the file, or writes the defaults when
    // there is none.
    static ChannelCatalogue catalogue (catalogueFile());
    return catalogue;
}

ChannelCatalogue::ChannelCatalogue (juce::File fileToUse) : file (std::move (fileToUse))
{
    loadFromFile();
}

juce::File ChannelCatalogue::catalogueFile()
{
    return SettingsFolder::file ("channel_catalogue.json");
}

std::vector<ChannelDef> ChannelCatalogue::defaultChannels()
{
    std::vector<ChannelDef> result;
    result.reserve (std::size (builtInChannels));

    for (const auto& b : builtInChannels)
    {
        ChannelDef c;
        c.id = b.id;
        c.name = b.name;
        c.group = b.group;
        c.bandLabel = bandLabelForDriverType (b.driverType);
        c.colour = juce::Colour (b.colour);
        c.driverType = b.driverType;
        c.side = b.side;
        c.pairId = b.pairId;
        result.push_back (std::move (c));
    }

    return result;
}

void ChannelCatalogue::loadFromFile()
{
    // Forgotten first, so that every early return below leaves the content marked unknown and a
    // later save makes a backup.
    fileContentKnown = false;
    knownFileContent.reset();

    if (file == juce::File() || ! file.existsAsFile())
    {
        // An empty File also comes this way; save() then returns without writing, and the defaults
        // live in memory only.
        channels = defaultChannels();
        save();
        return;
    }

    juce::MemoryBlock bytes;

    if (! readWholeFile (file, bytes))
    {
        // Unreadable or too large: nothing is known about the content, so it is never replaced
        // without a copy.
        channels = defaultChannels();
        return;
    }

    const auto parsed = ChannelCatalogueFile::parse (bytes.getData(), bytes.getSize());
    // The defaults used here are not written back at once: the file stays as it was until the next
    // save.
    channels = parsed.channels.empty() ? defaultChannels() : parsed.channels;

    // An empty file holds nothing to lose. Otherwise the file may be replaced without a copy only if
    // what was taken from it writes back to the very same bytes: anything dropped (broken text,
    // elements without id, repeated ids) or reformatted stays recoverable from the backup.
    const auto rewritten = ChannelCatalogueFile::serialise (parsed.channels);
    // The comparison uses parsed.channels, not channels, because the latter may hold the defaults,
    // which say nothing about what the file contained. An unparsable file fails on isArray even
    // though its empty list serialises to "[]".
    fileContentKnown = bytes.getSize() == 0
                    || (parsed.isArray && juce::MemoryBlock (rewritten.data(), rewritten.size()) == bytes);

    if (fileContentKnown)
        knownFileContent = bytes;
}

// Returns true when the current file may be replaced: its bytes are reproducible, an equal backup
// exists, or a new copy succeeded. False makes save() give up.
bool ChannelCatalogue::keepBackupOfCurrentFile()
{
    // The size test is a cheap first filter. The bytes are then read again, because the file may
    // have been edited by another program since it was loaded or last written.
    if (fileContentKnown && file.getSize() == static_cast<juce::int64> (knownFileContent.getSize()))
    {
        juce::MemoryBlock current;

        if (readWholeFile (file, current) && current == knownFileContent)
            return true;
    }

    // An earlier backup of other content is never overwritten.
    auto backup = file.getSiblingFile (file.getFileName() + ".bak");

    // Tries ".bak", ".bak2", ".bak3" and so on until one holds the same content or a name is free.
    // A directory with such a name counts as taken and is passed over.
    for (int n = 2; backup.exists(); ++n)
    {
        if (backup.existsAsFile() && haveSameContent (file, backup))
            return true;

        backup = file.getSiblingFile (file.getFileName() + ".bak" + juce::String (n));
    }

    return copyFileSafely (file, backup);
}

void ChannelCatalogue::save()
{
    if (file == juce::File() || file.isDirectory())
        return;

    // Must come before the replacement, since afterwards the old content could no longer be
    // copied.
    if (file.existsAsFile() && ! keepBackupOfCurrentFile())
        return;

    if (! file.getParentDirectory().createDirectory())
        return;

    const auto text = ChannelCatalogueFile::serialise (channels);

    // The record of known bytes changes only on success. After a failure it still describes the
    // earlier content, so the next save judges the file correctly.
    if (replaceFileContent (file, text.data(), text.size()))
    {
        knownFileContent.replaceAll (text.data(), text.size());
        fileContentKnown = true;
    }
}

void ChannelCatalogue::notifyChanged()
{
    // A copy, so a receiver that replaces onChanged does not destroy the function while it runs.
    if (auto callback = onChanged)
        callback();
}

//==============================================================================
ChannelDef* ChannelCatalogue::findById (const juce::String& id)
{
    auto it = std::find_if (channels.begin(), channels.end(), [&id] (const ChannelDef& c) { return c.id == id; });
    return it != channels.end() ? &*it : nullptr;
}

const ChannelDef* ChannelCatalogue::findById (const juce::String& id) const
{
    // The search modifies nothing; the cast only spares a second copy of it, and the result
    // becomes a pointer to const again.
    return const_cast<ChannelCatalogue*> (this)->findById (id);
}

std::vector<ChannelGroupDef> ChannelCatalogue::getGroups() const
{
    std::vector<ChannelGroupDef> groups;

    for (const auto& c : channels)
    {
        auto it = std::find_if (groups.begin(), groups.end(), [&c] (const ChannelGroupDef& g) { return g.name == c.group; });

        // insert returns an iterator to the new group. The old one cannot be used after it, as the
        // vector may have moved its elements.
        if (it == groups.end())
            it = groups.insert (groups.end(), ChannelGroupDef { c.group, {} });

        it->channels.push_back (c);
    }

    return groups;
}

juce::String ChannelCatalogue::addChannel (juce::String name, juce::String group, int driverType, int side)
{
    name = UnicodeText::trim (name);
    group = UnicodeText::trim (group);

    if (name.isEmpty())
        name = "Channel";

    if (group.isEmpty())
        group = "Custom";

    const auto stem = channelIdFromName (name);
    auto id = stem;

    // The first channel keeps the bare stem and later ones count from 2: adding "Door" twice gives
    // "door" and then "door_2".
    for (int n = 2; findById (id) != nullptr; ++n)
        id = stem + "_" + juce::String (n);

    ChannelDef c;
    c.id = id;
    c.name = name;
    c.group = group;
    c.bandLabel = bandLabelForDriverType (driverType);
    // Read before push_back, so the index is the old count: with the 19 built-in channels the next
    // one gets 19 % 12 = 7, the eighth colour.
    c.colour = juce::Colour (newChannelPalette[channels.size() % newChannelPalette.size()]);
    c.driverType = driverType;
    c.side = side;
    channels.push_back (std::move (c));

    // The channel must already be in the vector, because updatePairing() looks it up by id, and
    // the links must be set before save() so that the file holds them.
    updatePairing (id);
    save();
    notifyChanged();
    return id;
}

void ChannelCatalogue::updateChannel (const juce::String& id, juce::String name, juce::String group, int driverType, int side)
{
    const juce::String key (id);   // the caller's reference may point into a channel we modify
    auto* c = findById (key);

    if (c == nullptr)
        return;

    name = UnicodeText::trim (name);
    group = UnicodeText::trim (group);

    // Name and group are replaced independently, so a blank one does not hold back the other. The
    // id stays as it was even when the name changes, which keeps references to the channel valid.
    if (name.isNotEmpty())
        c->name = name;

    if (group.isNotEmpty())
        c->group = group;

    c->driverType = driverType;
    c->side = side;
    c->bandLabel = bandLabelForDriverType (driverType);

    // Side, type and group all decide the partner, so the link is worked out afresh on each
    // update, and a former partner that no longer fits is released.
    updatePairing (key);
    save();
    notifyChanged();
}

void ChannelCatalogue::removeChannel (const juce::String& id)
{
    const juce::String key (id);   // the caller's reference may point into the vector we shrink

    // Links to the removed id are cleared so that none names a missing channel. The partner left
    // behind stays unpaired; no replacement is looked for here.
    for (auto& c : channels)
        if (c.pairId == key)
            c.pairId.clear();

    channels.erase (std::remove_if (channels.begin(), channels.end(), [&key] (const ChannelDef& c) { return c.id == key; }),
                    channels.end());

    save();
    notifyChanged();
}

// Takes the first channel in catalogue order with the opposite side, the same driver type and the
// same side-neutral group, even if it already has a partner. For "fl_tw" (side 0, type 0, "Front
// Left") that means side 1, type 0 and "Front", which "fr_tw" meets. It neither saves nor
// notifies; the editing calls do both afterwards.
void ChannelCatalogue::updatePairing (const juce::String& id)
{
    const juce::String key (id);   // clearing pair ids below may clear the caller's string
    auto* r = findById (key);

    if (r == nullptr)
        return;

    // The old link is dropped on both ends before any test, so a channel that moved to the centre
    // or finds no match ends up unpaired, and nobody still points at it.
    for (auto& c : channels)
        if (c.pairId == key)
            c.pairId.clear();

    r->pairId.clear();

    if ((r->side != 0 && r->side != 1) || ! isKnownDriverType (r->driverType))
        return;

    const auto neutralGroup = sideNeutralGroupName (r->group);
    // Swaps 0 and 1; it relies on the check above having turned away centre (2) and none (3).
    const int oppositeSide = 1 - r->side;

    for (auto& s : channels)
    {
        if (s.id == key || s.driverType != r->driverType || s.side != oppositeSide
            || sideNeutralGroupName (s.group) != neutralGroup)
            continue;

        // Pairs stay mutual: whoever pointed at the new partner is released.
        for (auto& c : channels)
            if (c.pairId == s.id)
                c.pairId.clear();

        // Set after the release loop, which would otherwise leave a third channel pointing at the
        // new partner.
        s.pairId = key;
        r->pairId = s.id;
        return;
    }
}
