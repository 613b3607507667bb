#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

// One loudspeaker channel of the car: an amplifier or DSP output that drives a speaker.
// Screens refer to channels by id only.
struct ChannelDef
{
    juce::String id;
    juce::String name;
    juce::String group;         // channels with equal group strings (exact comparison) form one group
    juce::String bandLabel;     // follows driverType on every add or edit; kept as stored when loaded
    juce::Colour colour;
    int driverType = 5;         // 0 tweeter, 1 midrange, 2 midwoofer, 3 woofer, 4 subwoofer, 5 other
    int side = 3;               // 0 left, 1 right, 2 centre, 3 none
    juce::String pairId;        // partner on the opposite side, or empty

    bool operator== (const ChannelDef& other) const;
    bool operator!= (const ChannelDef& other) const { return ! operator== (other); }
};

// A snapshot of one group; changing it changes nothing in the catalogue.
struct ChannelGroupDef
{
    juce::String name;
    std::vector<ChannelDef> channels;
};

// Colours given to added channels, indexed by the channel count before the addition, modulo 12.
inline constexpr std::array<juce::uint32, 12> newChannelPalette {
    0xff5eead4, 0xfffbbf24, 0xffa78bfa, 0xff60a5fa, 0xfff472b6, 0xff34d399,
    0xfff87171, 0xff8b5cf6, 0xff22d3ee, 0xfffb923c, 0xffc084fc, 0xff10b981,
};

// The process-wide list of channels, kept in "channel_catalogue.json" in the settings folder.
// Everything runs on the message thread; there is no lock. Every add, update and remove rewrites the
// file at once and then calls onChanged.
class ChannelCatalogue
{
public:
    // The one catalogue of the process, loaded from SettingsFolder::file ("channel_catalogue.json")
    // on the first call.
    static ChannelCatalogue& instance();

    // A catalogue kept in the given file, loaded at once (the missing-file case writes it).
    // An empty File means "nowhere": the defaults are used and nothing is ever written.
    explicit ChannelCatalogue (juce::File fileToUse);

    // Single receiver, replaced by the next assignment. Runs synchronously inside the editing call,
    // after the file was written.
    std::function<void()> onChanged;

    // In catalogue order: the file's order, added channels at the end.
    std::vector<ChannelDef> channels;

    // First channel with exactly this id, or null. Valid until the next add or remove.
    ChannelDef* findById (const juce::String& id);
    const ChannelDef* findById (const juce::String& id) const;

    // One entry per distinct group, in order of first appearance.
    std::vector<ChannelGroupDef> getGroups() const;

    // Returns the new id: made from the name and different from every id present.
    juce::String addChannel (juce::String name, juce::String group, int driverType, int side);

    // A blank name or group leaves the old one; an unknown id changes nothing and notifies nobody.
    void updateChannel (const juce::String& id, juce::String name, juce::String group, int driverType, int side);

    // Saves and notifies even when no channel has the id.
    void removeChannel (const juce::String& id);

    // Recomputes the partner of one channel from side, driver type and side-neutral group name.
    void updatePairing (const juce::String& id);

    // Writes the whole catalogue through a temporary file renamed into place. Failures are silent and
    // leave the previous file intact. A file whose content this catalogue does not hold (corrupt,
    // unreadable, edited by hand, or holding entries that were dropped) is first kept as
    // "channel_catalogue.json.bak" (".bak2", ".bak3"... when an older backup holds something else);
    // if that cannot be done, the file is not replaced.
    void save();

    // Reads the file; run by the constructor.
    void loadFromFile();

    const juce::File& getFile() const noexcept { return file; }

    static juce::File catalogueFile();
    static std::vector<ChannelDef> defaultChannels();

private:
    juce::File file;

    // Bytes the file holds that this catalogue can reproduce: what it last wrote, or what it loaded
    // when the loaded channels serialise to exactly those bytes. Anything else gets a backup first.
    juce::MemoryBlock knownFileContent;
    bool fileContentKnown = false;

    bool keepBackupOfCurrentFile();
    void notifyChanged();

    JUCE_DECLARE_NON_COPYABLE (ChannelCatalogue)
};

// The id stem made from a name: letters and digits of any script, lower-cased; every run of other
// characters becomes one "_", none at either end; "ch" when nothing is left.
juce::String channelIdFromName (const juce::String& name);

juce::String bandLabelForDriverType (int driverType);
juce::String driverTypeDisplayName (int driverType);
juce::String sideDisplayName (int side);

// The group name without "Left" and "Right": "Front Left" gives "Front".
juce::String sideNeutralGroupName (const juce::String& group);

// The name under which measurement checks, the assistant and per-channel screens show a channel, the
// same one the channel list and the measuring screens show: the catalogue's name for the id, else the
// given name (a measurement's own, for a channel no longer in the catalogue), else the id.
juce::String channelDisplayName (const juce::String& id, const juce::String& name);
juce::String channelDisplayName (const juce::String& id, const juce::String& name, const ChannelCatalogue& catalogue);
