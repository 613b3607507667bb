/*
 * Tests the channel catalogue from outside: the built-in table, ids made from names, editing and
 * pairing, the JSON text, and what becomes of a file it can't use. Plain tests mostly build the
 * catalogue on an empty juce::File and look at memory; those on the fixture give it a path in a
 * temporary folder and compare the bytes on disk with its channels. A second catalogue opened on
 * the same path is the usual check that a save reads back. Two tests can run their body in a
 * death-test child, since giving up root or entering a mount namespace can't be undone here; the
 * child reports by its exit code and stderr.
 */
#include "core/ChannelCatalogue.h"
#include "core/ChannelCatalogueFile.h"
#include "core/SettingsFolder.h"
#include "core/UnicodeText.h"
#include "core/Utf8.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable failure messages for whole channel lists.
void PrintTo (const ChannelDef& c, std::ostream* os)
{
    *os << "{" << c.id << ", " << c.name << ", " << c.group << ", " << c.bandLabel << ", "
        << ChannelCatalogueFile::colourToText (c.colour) << ", " << c.driverType << ", " << c.side << ", " << c.pairId << "}";
}

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace channel_catalogue_test
{

namespace
{
    // A file that can't be loaded comes back as an empty string, just like an empty file, so tests
    // that must tell the two apart also ask whether the file exists. Raw bytes keep CR LF,
    // byte-order marks and embedded zeros as they stand.
    std::string readBytes (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // The ASSERTs need a function that returns void, and they leave this helper alone: after a
    // failure here the calling test goes on, with the failure recorded.
    void writeBytes (const juce::File& f, const std::string& bytes)
    {
        // Not replaceWithData: given no bytes it deletes the file instead of leaving it empty.
        f.getParentDirectory().createDirectory();
        // FileOutputStream opens an existing file at its end, so without the rewind and the
        // truncate the new bytes would follow the old ones.
        juce::FileOutputStream out (f);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (0) && out.truncate().wasOk());
        ASSERT_TRUE (out.write (bytes.data(), bytes.size()));
    }

    // Drops isArray, so refused text and an array without a usable channel look the same here.
    // Tests that care about the difference call parse themselves.
    std::vector<ChannelDef> parseChannels (const std::string& text)
    {
        return ChannelCatalogueFile::parse (text.data(), text.size()).channels;
    }

    // Every partner points back: a pair set on one side is set on the other.
    void expectPairsMutual (const ChannelCatalogue& catalogue)
    {
        for (const auto& c : catalogue.channels)
        {
            if (c.pairId.isEmpty())
                continue;

            // A pairId that names a removed channel fails here, before partner is dereferenced,
            // and ends the loop.
            const auto* partner = catalogue.findById (c.pairId);
            ASSERT_NE (partner, nullptr) << c.id;
            EXPECT_EQ (partner->pairId, c.id) << c.id << " -> " << c.pairId;
        }
    }

    // Keeps a channel without a partner apart from an id the catalogue doesn't hold, so a check
    // for no partner can't pass merely because the channel is gone.
    juce::String pairOf (const ChannelCatalogue& catalogue, const char* id)
    {
        const auto* c = catalogue.findById (id);
        return c != nullptr ? c->pairId : juce::String ("<missing>");
    }

    // A catalogue kept in a fresh temporary settings folder (not created yet).
    class ChannelCatalogueFileTest : public ::testing::Test
    {
    protected:
        // Members are initialised in the order they are declared: file is built from temp and
        // backup from file, so this order has to stay.
        testsupport::TempFolder temp;
        juce::File file = temp.file ("ZEL").getChildFile ("channel_catalogue.json");
        juce::File backup = file.getSiblingFile ("channel_catalogue.json.bak");

        // Lists folders as well as files, whatever their names, so that a leftover temporary or an
        // unexpected backup shows up in the comparison.
        std::vector<juce::String> filesInFolder() const
        {
            std::vector<juce::String> names;

            for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                           juce::File::FollowSymlinks::no))
                names.push_back (f.getFileName());

            // The order in which a directory is listed isn't fixed, and callers compare whole
            // lists.
            std::sort (names.begin(), names.end());
            return names;
        }
    };
}

//==============================================================================
TEST (ChannelCatalogueDefaults, NineteenChannelsInTableOrder)
{
    // The codes used throughout these tests: type 0 is a tweeter, 1 a midrange, 2 a midwoofer, 3 a
    // woofer, 4 a subwoofer and 5 anything else; side 0 is left, 1 right, 2 centre and 3 none.
    // Colours are written 0xAARRGGBB.
    struct Row { const char* id; const char* name; const char* group; int type, side; const char* pair; juce::uint32 colour; const char* band; };
    const Row expected[] = {
        { "fl_tw", "FL Tweeter",   "Front Left",    0, 0, "fr_tw", 0xff5eead4, "1k-20kHz" },
        { "fl_mr", "FL Midrange",  "Front Left",    1, 0, "fr_mr", 0xff22d3ee, "150-8kHz" },
        { "fl_mw", "FL Midwoofer", "Front Left",    2, 0, "fr_mw", 0xff34d399, "50-4kHz" },
        { "fl_wf", "FL Woofer",    "Front Left",    3, 0, "fr_wf", 0xff10b981, "30-2kHz" },
        { "ce_tw", "Ctr Tweeter",  "Center (Dash)", 0, 2, "",      0xfff9a8d4, "1k-20kHz" },
        { "ce_wf", "Ctr Woofer",   "Center (Dash)", 3, 2, "",      0xfff472b6, "30-2kHz" },
        { "fr_tw", "FR Tweeter",   "Front Right",   0, 1, "fl_tw", 0xfffbbf24, "1k-20kHz" },
        { "fr_mr", "FR Midrange",  "Front Right",   1, 1, "fl_mr", 0xfffb923c, "150-8kHz" },
        { "fr_mw", "FR Midwoofer", "Front Right",   2, 1, "fl_mw", 0xfff87171, "50-4kHz" },
        { "fr_wf", "FR Woofer",    "Front Right",   3, 1, "fl_wf", 0xffef4444, "30-2kHz" },
        { "rl_tw", "RL Tweeter",   "Rear Left",     0, 0, "rr_tw", 0xffa78bfa, "1k-20kHz" },
        { "rl_mr", "RL Midrange",  "Rear Left",     1, 0, "rr_mr", 0xff8b5cf6, "150-8kHz" },
        { "rl_wf", "RL Woofer",    "Rear Left",     3, 0, "rr_wf", 0xff7c3aed, "30-2kHz" },
        { "sub_l", "Sub Left",     "Subwoofer",     4, 0, "sub_r", 0xff60a5fa, "20-200Hz" },
        { "sub_c", "Sub Center",   "Subwoofer",     4, 2, "",      0xff3b82f6, "20-200Hz" },
        { "sub_r", "Sub Right",    "Subwoofer",     4, 1, "sub_l", 0xff818cf8, "20-200Hz" },
        { "rr_tw", "RR Tweeter",   "Rear Right",    0, 1, "rl_tw", 0xffc084fc, "1k-20kHz" },
        { "rr_mr", "RR Midrange",  "Rear Right",    1, 1, "rl_mr", 0xffd8b4fe, "150-8kHz" },
        { "rr_wf", "RR Woofer",    "Rear Right",    3, 1, "rl_wf", 0xffa855f7, "30-2kHz" },
    };

    const auto defaults = ChannelCatalogue::defaultChannels();
    // Has to stop the test on a mismatch, because the loop below indexes expected by the size of
    // defaults.
    ASSERT_EQ (defaults.size(), std::size (expected));

    for (size_t i = 0; i < defaults.size(); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        const auto& c = defaults[i];
        EXPECT_EQ (c.id, expected[i].id);
        EXPECT_EQ (c.name, expected[i].name);
        EXPECT_EQ (c.group, expected[i].group);
        EXPECT_EQ (c.driverType, expected[i].type);
        EXPECT_EQ (c.side, expected[i].side);
        EXPECT_EQ (c.pairId, expected[i].pair);
        EXPECT_EQ (c.colour.getARGB(), expected[i].colour);
        EXPECT_EQ (c.bandLabel, expected[i].band);
    }

    ChannelCatalogue catalogue { juce::File() };
    EXPECT_EQ (catalogue.channels, defaults);

    std::vector<juce::String> groupNames;
    // Adding up the group sizes shows a channel left out of the groups as a total that falls
    // short.
    size_t grouped = 0;

    for (const auto& g : catalogue.getGroups())
    {
        groupNames.push_back (g.name);
        grouped += g.channels.size();

        for (const auto& c : g.channels)
            EXPECT_EQ (c.group, g.name);
    }

    // Groups stand in the order of their first channel in the table: Subwoofer comes before Rear
    // Right because sub_l precedes rr_tw.
    EXPECT_EQ (groupNames, (std::vector<juce::String> { "Front Left", "Center (Dash)", "Front Right", "Rear Left", "Subwoofer", "Rear Right" }));
    EXPECT_EQ (grouped, defaults.size());
    EXPECT_EQ (catalogue.getGroups()[4].channels[1].id, "sub_c");
}

TEST (ChannelCatalogueDefaults, TablePairsAreWhatThePairingRuleProduces)
{
    ChannelCatalogue catalogue { juce::File() };

    for (auto& c : catalogue.channels)
        c.pairId.clear();

    // Both ends of a pair get their turn: fl_tw finds fr_tw, and later fr_tw finds fl_tw again, so
    // pairing a channel that already has the right partner must leave the pair standing.
    for (const auto& c : ChannelCatalogue::defaultChannels())
        catalogue.updatePairing (c.id);

    // Whole channels are compared, so pairing must also leave names, colours and the other fields
    // alone, and must find no partner for the centre channels.
    EXPECT_EQ (catalogue.channels, ChannelCatalogue::defaultChannels());
}

TEST (ChannelCatalogueDefaults, VocabularyDisplayNames)
{
    // One code is tried both as a driver type and as a side, though the two are separate sets: 3
    // is a woofer as a type and "none" as a side. Codes outside a set, such as -1 and 99, fall
    // back to its last entry instead of failing.
    struct Row { int code; const char* band; const char* typeName; const char* sideName; };
    const Row rows[] = {
        { 0,  "1k-20kHz", "트위터",     "좌 (L)" },
        { 1,  "150-8kHz", "미드레인지", "우 (R)" },
        { 2,  "50-4kHz",  "미드우퍼",   "중앙" },
        { 3,  "30-2kHz",  "우퍼",       "없음" },
        { 4,  "20-200Hz", "서브우퍼",   "없음" },
        { 5,  "",         "기타",       "없음" },
        { -1, "",         "기타",       "없음" },
        { 99, "",         "기타",       "없음" },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.code);
        EXPECT_EQ (bandLabelForDriverType (r.code), r.band);
        EXPECT_EQ (driverTypeDisplayName (r.code), u8 (r.typeName));
        EXPECT_EQ (sideDisplayName (r.code), u8 (r.sideName));
    }

    // Left or Right is taken off at either end and the spaces left over are trimmed, so "Right
    // Rear" gives "Rear". The words match by exact case, which is why "front left" comes back
    // whole.
    EXPECT_EQ (sideNeutralGroupName ("Front Left"), "Front");
    EXPECT_EQ (sideNeutralGroupName ("Right Rear"), "Rear");
    EXPECT_EQ (sideNeutralGroupName ("Subwoofer"), "Subwoofer");
    EXPECT_EQ (sideNeutralGroupName ("front left"), "front left");
    EXPECT_EQ (sideNeutralGroupName (u8 ("\xe3\x80\x80" "Door Left\xe3\x80\x80")), "Door");   // ideographic spaces
}

// The checks and the assistant name a channel as the channel list and the measuring screens do: by
// the catalogue's name, renamed or not; a measurement's own name only for a channel the catalogue
// no longer holds.
TEST (ChannelCatalogueDefaults, ChannelDisplayNames)
{
    ChannelCatalogue catalogue { juce::File() };

    for (const auto& c : ChannelCatalogue::defaultChannels())
    {
        EXPECT_EQ (channelDisplayName (c.id, "Whatever", catalogue), c.name) << c.id;
        EXPECT_EQ (channelDisplayName (c.id, "", catalogue), c.name) << c.id;
    }

    EXPECT_EQ (channelDisplayName ("fr_tw", "", catalogue), "FR Tweeter");

    catalogue.findById ("fl_tw")->name = "Renamed";
    EXPECT_EQ (channelDisplayName ("fl_tw", "FL Tweeter", catalogue), "Renamed");

    const auto added = catalogue.addChannel ("Door Mid", "Doors", 1, 0);
    EXPECT_EQ (channelDisplayName (added, "", catalogue), "Door Mid");
    EXPECT_EQ (channelDisplayName (added, "Given", catalogue), "Door Mid");

    catalogue.removeChannel (added);
    // Once the catalogue has no entry the given name is used, and without a given name the id
    // itself is shown.
    EXPECT_EQ (channelDisplayName (added, "Given", catalogue), "Given");
    EXPECT_EQ (channelDisplayName ("nobody", "", catalogue), "nobody");
    EXPECT_EQ (channelDisplayName ("FL_TW", "", catalogue), "FL_TW");   // exact ids only
}

//==============================================================================
TEST (ChannelIdFromName, LettersOfEveryScriptLowerCasedSeparatorsCollapsed)
{
    // A run of characters that are neither letters nor digits becomes one underscore, and none
    // stays at the ends: " L / R " gives "l_r". Underscores in the name count as separators too,
    // and a name with nothing left gives "ch". Some literals are split in two because a hex escape
    // would otherwise swallow the next letter: B and c are hex digits themselves.
    const std::pair<const char*, const char*> cases[] = {
        { "Midrange 1",                  "midrange_1" },
        { " L / R ",                     "l_r" },
        { "---",                         "ch" },
        { "",                            "ch" },
        { " \t ",                        "ch" },
        { "!!! ??? ...",                 "ch" },
        { "__Front--Left__",             "front_left" },
        { "A.B  C",                      "a_b_c" },
        { "123",                         "123" },
        { "Ünterbau Émile",              "ünterbau_émile" },
        { "ÀÉÎÕÜÇÑØ",                    "àéîõüçñø" },
        { "Łódź Ñandú",                  "łódź_ñandú" },
        { "Tiếng Việt",                  "tiếng_việt" },
        { "İstanbul",                    "istanbul" },
        { "2×3÷4",                       "2_3_4" },                          // × and ÷ are not letters
        { "ΑΒΓ Дверь",                   "αβγ_дверь" },
        { "앞 트위터",                   "앞_트위터" },
        { "앞좌 Tweeter 2",              "앞좌_tweeter_2" },
        { "서브우퍼(L)",                 "서브우퍼_l" },
        { "ㄱㄴㄷ",                      "ㄱㄴㄷ" },                          // compatibility jamo
        { "\xe1\x84\x80\xe1\x85\xa1",    "\xe1\x84\x80\xe1\x85\xa1" },        // conjoining jamo
        { "中央スピーカー",              "中央スピーカー" },
        { "ＴｗｅｅｔｅｒＬ１",          "ｔｗｅｅｔｅｒｌ１" },              // full-width letters and digits
        { "\xe3\x80\x80앞\xe3\x80\x80",  "앞" },                             // ideographic spaces trimmed
        { "A\xc2\xa0" "B",               "a_b" },                            // no-break space separates
        { "e\xcc\x81" "cole",            "e\xcc\x81" "cole" },               // decomposed accent stays on its letter
        { "-\xcc\x81x",                  "x" },                              // a mark with no letter before it separates
        { "Sub ★ Left ♪",                "sub_left" },
    };

    for (const auto& [name, id] : cases)
        EXPECT_EQ (channelIdFromName (u8 (name)), u8 (id)) << name;
}

TEST (ChannelIdFromName, UnicodeClassesAtBlockEdges)
{
    // Mostly first and last letters of a block: 0xAC00 and 0xD7A3 bound the Hangul syllables, 0xC0
    // and 0xFF the accented Latin-1 letters. 0x20000 needs more than 16 bits, so a narrowed
    // comparison would miss it.
    for (juce::juce_wchar c : { 0xAC00, 0xD7A3, 0x1100, 0x11FF, 0x3131, 0x318E, 0x4E00, 0x9FFF, 0x3400, 0x20000, 0xC0, 0xFF, 0x17F })
        EXPECT_TRUE (UnicodeText::isLetter (c)) << std::hex << c;

    // Neighbours just outside: 0xD7A4 follows the last Hangul syllable and 0x3130 precedes the
    // compatibility jamo. 0xD7 and 0xF7, the signs × and ÷, sit right among the accented letters
    // and have to be cut out of that range.
    for (juce::juce_wchar c : { 0xD7A4, 0x3130, 0xD7, 0xF7, 0x30, 0x20, 0x3000, 0x2605, 0x5F, 0x10FFFF })
        EXPECT_FALSE (UnicodeText::isLetter (c)) << std::hex << c;

    EXPECT_TRUE (UnicodeText::isDigit ('7'));
    EXPECT_TRUE (UnicodeText::isDigit (0xFF19));
    EXPECT_FALSE (UnicodeText::isDigit (0xB2));      // superscript two is not a decimal digit
    EXPECT_EQ (UnicodeText::toLowerCase (0xC9), 0xE9);
    EXPECT_EQ (UnicodeText::toLowerCase (0xAC00), 0xAC00);
    // In this stretch the capital has the odd code, unlike 0x0100 and its neighbours where it has
    // the even one. Setting the lowest bit as a shortcut would leave 0x0147 as it is and turn
    // 0x0148 into 0x0149.
    EXPECT_EQ (UnicodeText::toLowerCase (0x0147), 0x0148);
    EXPECT_EQ (UnicodeText::toLowerCase (0x0148), 0x0148);
}

TEST (ChannelIdFromName, AddedIdsNeverCollide)
{
    ChannelCatalogue catalogue { juce::File() };

    // The suffix counts up from 2 to the first free id: fl_tw is built in, so this name gets
    // fl_tw_2, and the next one with the same base gets fl_tw_3.
    EXPECT_EQ (catalogue.addChannel ("FL TW", "Front Left", 0, 3), "fl_tw_2");
    EXPECT_EQ (catalogue.addChannel ("fl-tw", "Front Left", 0, 3), "fl_tw_3");
    EXPECT_EQ (catalogue.addChannel ("---", "", 5, 3), "ch");
    EXPECT_EQ (catalogue.addChannel ("?", "", 5, 3), "ch_2");
    // The suffix goes on the whole base: "ch 2" makes ch_2, which "?" has just taken, so the
    // result is ch_2_2 and not ch_3.
    EXPECT_EQ (catalogue.addChannel ("ch 2", "", 5, 3), "ch_2_2");
    // An empty name is replaced by "Channel" before the id is made, hence "channel" rather than
    // "ch". "---" isn't blank, so it stays as the name and only its id falls back.
    EXPECT_EQ (catalogue.addChannel ("", "", 5, 3), "channel");
    EXPECT_EQ (catalogue.findById ("channel")->name, "Channel");
    EXPECT_EQ (catalogue.findById ("ch")->name, "---");

    // A freed built-in id is taken again and shown under the name it was given.
    catalogue.removeChannel ("fl_tw");
    EXPECT_EQ (catalogue.addChannel ("FL TW", "Front Left", 0, 0), "fl_tw");
    EXPECT_EQ (channelDisplayName ("fl_tw", "", catalogue), "FL TW");

    std::set<juce::String> ids;

    for (const auto& c : catalogue.channels)
        EXPECT_TRUE (ids.insert (c.id).second) << c.id;
}

//==============================================================================
TEST (ChannelCatalogueEdit, AddUpdateRemove)
{
    ChannelCatalogue catalogue { juce::File() };

    const auto id = catalogue.addChannel ("  Midrange 1  ", "  ", 1, 0);
    EXPECT_EQ (id, "midrange_1");
    ASSERT_EQ (catalogue.channels.size(), 20u);

    // This reference points into the vector and may dangle after the next addChannel, so the
    // checks on it come before that call and later ones look the channel up again.
    const auto& added = catalogue.channels.back();
    EXPECT_EQ (added.id, "midrange_1");
    EXPECT_EQ (added.name, "Midrange 1");
    EXPECT_EQ (added.group, "Custom");
    EXPECT_EQ (added.bandLabel, "150-8kHz");
    EXPECT_EQ (added.colour.getARGB(), 0xff8b5cf6u);     // palette entry 19 mod 12
    EXPECT_EQ (added.pairId, "");

    EXPECT_EQ (catalogue.addChannel ("Midrange 1", "Custom", 1, 1), "midrange_1_2");
    // The palette index is the number of channels before the add: 19 mod 12 gave entry 7, and now
    // 20 mod 12 gives entry 8.
    EXPECT_EQ (catalogue.channels.back().colour.getARGB(), 0xff22d3eeu);
    EXPECT_EQ (pairOf (catalogue, "midrange_1"), "midrange_1_2");   // the same side-neutral group "Custom"

    // Blank name and group keep the old ones; the band label follows the driver type.
    catalogue.updateChannel ("midrange_1", " \t", "", 3, 0);
    // Read again after the next update, which relies on updateChannel changing the channel in
    // place. The removals further down shift the vector, so the pointer isn't used past them.
    const auto* edited = catalogue.findById ("midrange_1");
    EXPECT_EQ (edited->name, "Midrange 1");
    EXPECT_EQ (edited->group, "Custom");
    EXPECT_EQ (edited->bandLabel, "30-2kHz");
    // As a woofer the channel no longer matches the midrange midrange_1_2, so the pair is broken
    // up on both sides.
    EXPECT_EQ (edited->pairId, "");
    EXPECT_EQ (pairOf (catalogue, "midrange_1_2"), "");

    // Type 9 is outside the known codes and is kept with an empty band label rather than refused.
    // The id was fixed when the channel was added, and a new name doesn't derive it again.
    catalogue.updateChannel ("midrange_1", u8 (" 도어 우퍼 "), "Doors", 9, 0);
    EXPECT_EQ (edited->name, u8 ("도어 우퍼"));
    EXPECT_EQ (edited->group, "Doors");
    EXPECT_EQ (edited->bandLabel, "");
    EXPECT_EQ (edited->id, "midrange_1");

    // Passing a reference into the vector itself must still remove exactly that channel.
    const auto before = catalogue.channels.size();
    // Erasing slot 1 moves fl_mw into it, so code that still read the id through this reference
    // would see "fl_mw": it could miss releasing fr_mr, or remove one channel too many.
    catalogue.removeChannel (catalogue.channels[1].id);
    EXPECT_EQ (catalogue.channels.size(), before - 1);
    EXPECT_EQ (catalogue.findById ("fl_mr"), nullptr);
    EXPECT_EQ (pairOf (catalogue, "fr_mr"), "");
    EXPECT_EQ (catalogue.channels[1].id, "fl_mw");

    // Again an id that lives in the vector being changed. Each round has to remove a channel, or
    // the loop wouldn't end.
    while (! catalogue.channels.empty())
        catalogue.removeChannel (catalogue.channels.front().id);

    EXPECT_TRUE (catalogue.getGroups().empty());
}

TEST_F (ChannelCatalogueFileTest, EveryChangeIsSavedThenAnnouncedOnce)
{
    ChannelCatalogue catalogue { file };
    int notifications = 0;

    catalogue.onChanged = [&]
    {
        ++notifications;
        // The receiver must find the change already in the file.
        ChannelCatalogue reread { file };
        EXPECT_EQ (reread.channels, catalogue.channels);
    };

    const auto id = catalogue.addChannel ("Kick Panel", "Kick", 2, 0);
    EXPECT_EQ (notifications, 1);

    catalogue.updateChannel (id, "Kick Panel L", "", 2, 0);
    EXPECT_EQ (notifications, 2);

    catalogue.updateChannel ("no_such_channel", "x", "y", 0, 0);
    EXPECT_EQ (notifications, 2);

    catalogue.removeChannel (id);
    EXPECT_EQ (notifications, 3);

    // Removing an unknown id still rewrites the file and announces.
    ASSERT_TRUE (file.deleteFile());
    catalogue.removeChannel ("no_such_channel");
    EXPECT_EQ (notifications, 4);
    EXPECT_TRUE (file.existsAsFile());

    // An unknown id in an update writes nothing.
    ASSERT_TRUE (file.deleteFile());
    catalogue.updateChannel ("no_such_channel", "x", "y", 0, 0);
    EXPECT_FALSE (file.exists());

    // Single slot: a new receiver replaces the old one, even from inside a notification.
    int second = 0;
    // The first removal reaches a receiver that adds 1 and puts another in its place while still
    // running; the second removal reaches that one, which adds 100. The sum of 101 shows that each
    // ran once, and that the catalogue copes with its slot being assigned during the call.
    catalogue.onChanged = [&] { ++second; catalogue.onChanged = [&] { second += 100; }; };
    catalogue.removeChannel ("x");
    catalogue.removeChannel ("x");
    EXPECT_EQ (second, 101);
    EXPECT_EQ (notifications, 4);

    EXPECT_EQ (filesInFolder(), (std::vector<juce::String> { "channel_catalogue.json" }));   // no temporary left
}

//==============================================================================
TEST (ChannelCataloguePairing, PartnersStayMutualWhenPairsChange)
{
    ChannelCatalogue catalogue { juce::File() };

    // A second left woofer at the front takes "fr_wf"; its former partner is released.
    const auto extra = catalogue.addChannel ("FL Woofer 2", "Front Left", 3, 0);
    // "Front Left" and "Front Right" both reduce to "Front", and type 3 on sides 0 and 1 fits. A
    // candidate with a partner isn't passed over: fr_wf leaves fl_wf for the newcomer.
    EXPECT_EQ (pairOf (catalogue, extra.toRawUTF8()), "fr_wf");
    EXPECT_EQ (pairOf (catalogue, "fr_wf"), extra);
    EXPECT_EQ (pairOf (catalogue, "fl_wf"), "");
    expectPairsMutual (catalogue);

    // Centre: no partner on either side.
    catalogue.updateChannel ("fl_tw", "", "", 0, 2);
    EXPECT_EQ (pairOf (catalogue, "fl_tw"), "");
    EXPECT_EQ (pairOf (catalogue, "fr_tw"), "");

    // Moving to the rear takes the first rear right tweeter; the old rear partner is released.
    catalogue.updateChannel ("fl_tw", "", "Rear Left", 0, 0);
    EXPECT_EQ (pairOf (catalogue, "fl_tw"), "rr_tw");
    EXPECT_EQ (pairOf (catalogue, "rr_tw"), "fl_tw");
    EXPECT_EQ (pairOf (catalogue, "rl_tw"), "");
    expectPairsMutual (catalogue);

    // Re-pairing the released one: its only candidate is taken, so it takes it back.
    catalogue.updatePairing ("rl_tw");
    EXPECT_EQ (pairOf (catalogue, "rl_tw"), "rr_tw");
    EXPECT_EQ (pairOf (catalogue, "fl_tw"), "");
    expectPairsMutual (catalogue);

    // Removing a channel releases its partner.
    catalogue.removeChannel ("sub_l");
    EXPECT_EQ (pairOf (catalogue, "sub_r"), "");
    expectPairsMutual (catalogue);
}

TEST (ChannelCataloguePairing, OnlyKnownTypesOnOppositeSidesOfTheSameGroupPair)
{
    ChannelCatalogue catalogue { juce::File() };

    // All but the type fits here: both groups reduce to "Door" and the sides are opposite. Two
    // channels with the same unknown type aren't taken to be the same kind of driver.
    const auto oddL = catalogue.addChannel ("Odd L", "Door Left", 9, 0);
    const auto oddR = catalogue.addChannel ("Odd R", "Door Right", 9, 1);
    EXPECT_EQ (pairOf (catalogue, oddL.toRawUTF8()), "");
    EXPECT_EQ (pairOf (catalogue, oddR.toRawUTF8()), "");

    // Type 5, "other", is a known code, so it does pair with its own kind.
    const auto otherL = catalogue.addChannel ("Other L", "Door Left", 5, 0);
    const auto otherR = catalogue.addChannel ("Other R", "Door Right", 5, 1);
    EXPECT_EQ (pairOf (catalogue, otherL.toRawUTF8()), otherR);

    // Side 3 means no side and so has no opposite, even with Other L in the matching group.
    const auto none = catalogue.addChannel ("None", "Door Right", 5, 3);
    EXPECT_EQ (pairOf (catalogue, none.toRawUTF8()), "");

    const auto caseDiffers = catalogue.addChannel ("Mid", "door Left", 1, 0);
    const auto caseDiffersR = catalogue.addChannel ("Mid R", "Door Right", 1, 1);
    // Without Left and Right the groups are "door" and "Door", which are compared by exact case.
    EXPECT_EQ (pairOf (catalogue, caseDiffers.toRawUTF8()), "");
    EXPECT_EQ (pairOf (catalogue, caseDiffersR.toRawUTF8()), "");
    expectPairsMutual (catalogue);
}

//==============================================================================
TEST_F (ChannelCatalogueFileTest, MissingFileGetsTheDefaultsWritten)
{
    {
        // The braces limit the replaced settings folder to this one check; the rest of the test
        // works on an explicit path.
        testsupport::ScopedSettingsFolder settings;
        EXPECT_EQ (ChannelCatalogue::catalogueFile(), SettingsFolder::file ("channel_catalogue.json"));
    }

    ChannelCatalogue catalogue { file };
    EXPECT_EQ (catalogue.channels, ChannelCatalogue::defaultChannels());
    ASSERT_TRUE (file.existsAsFile());

    const auto text = readBytes (file);
    // rfind from position 0 can match at the very start alone, so a result of 0 means that the
    // text begins this way.
    EXPECT_EQ (text.rfind ("[\r\n  {\r\n    \"id\": \"fl_tw\",\r\n    \"name\": \"FL Tweeter\",\r\n", 0), 0u);
    // The last six characters, which also shows that no line end follows the closing bracket.
    EXPECT_EQ (text.substr (text.size() - 6), "  }\r\n]");

    const auto countOf = [&text] (const std::string& what)
    {
        size_t n = 0;

        for (auto pos = text.find (what); pos != std::string::npos; pos = text.find (what, pos + 1))
            ++n;

        return n;
    };

    // Each "\r\n" holds one "\n" and one "\r", so equal counts mean that neither character stands
    // alone.
    EXPECT_EQ (countOf ("\n"), countOf ("\r\n")) << "every line ends in CR LF";
    EXPECT_EQ (countOf ("\r"), countOf ("\r\n"));
    EXPECT_EQ (countOf ("\"id\": "), 19u);

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())), parsed).wasOk());
    ASSERT_TRUE (parsed.isArray());
    ASSERT_EQ (parsed.size(), 19);

    // JUCE keeps an object's properties in the order they were read, so this compares the order of
    // the keys in the file.
    const juce::StringArray keyOrder { "id", "name", "group", "bandLabel", "colour", "driverType", "side", "pairId" };

    for (const auto& element : *parsed.getArray())
    {
        const auto& props = element.getDynamicObject()->getProperties();
        juce::StringArray keys;

        for (const auto& p : props)
            keys.add (p.name.toString());

        EXPECT_EQ (keys, keyOrder);
        EXPECT_TRUE (props["driverType"].isInt());
    }

    // Colours are stored as text: bare hex with the alpha first and no prefix.
    EXPECT_EQ (parsed[0]["colour"].toString(), "ff5eead4");
    EXPECT_EQ (parsed[4]["pairId"].toString(), "");

    ChannelCatalogue reread { file };
    EXPECT_EQ (reread.channels, catalogue.channels);
    // There was no earlier content to keep, so writing the defaults makes no backup.
    EXPECT_FALSE (backup.exists());
}

TEST (ChannelCatalogueFormat, ExactTextOfOneChannel)
{
    ChannelDef c;
    c.id = "x";
    c.name = u8 ("앞 \"트위터\" \\ \t\n");
    c.group = "G";
    c.bandLabel = "";
    // Hex is written without leading zeros, so 0x0000abcd comes out as "abcd" and a colour of zero
    // as a single "0".
    c.colour = juce::Colour (0x0000abcdu);
    c.driverType = -7;
    c.side = 1;

    // Hangul goes out as raw UTF-8, while the quotes, backslash, tab and line feed are escaped.
    // The negative type is written as it is, and empty fields keep their key.
    EXPECT_EQ (ChannelCatalogueFile::serialise ({ c }),
               "[\r\n"
               "  {\r\n"
               "    \"id\": \"x\",\r\n"
               "    \"name\": \"\xec\x95\x9e \\\"\xed\x8a\xb8\xec\x9c\x84\xed\x84\xb0\\\" \\\\ \\t\\n\",\r\n"
               "    \"group\": \"G\",\r\n"
               "    \"bandLabel\": \"\",\r\n"
               "    \"colour\": \"abcd\",\r\n"
               "    \"driverType\": -7,\r\n"
               "    \"side\": 1,\r\n"
               "    \"pairId\": \"\"\r\n"
               "  }\r\n"
               "]");
    EXPECT_EQ (ChannelCatalogueFile::serialise ({}), "[]");
    EXPECT_EQ (ChannelCatalogueFile::colourToText (juce::Colour()), "0");
}

TEST_F (ChannelCatalogueFileTest, HangulIsWrittenAsRawUtf8AndReadBack)
{
    {
        ChannelCatalogue catalogue { file };
        EXPECT_EQ (catalogue.addChannel (u8 ("앞 트위터"), u8 ("프론트 좌측"), 0, 0), u8 ("앞_트위터"));
    }

    const auto text = readBytes (file);
    // The Hangul is spelled out byte by byte here, so the check is on the encoding in the file and
    // not on a string converted back from it.
    EXPECT_NE (text.find ("\"name\": \"\xec\x95\x9e \xed\x8a\xb8\xec\x9c\x84\xed\x84\xb0\""), std::string::npos);
    EXPECT_NE (text.find ("\"id\": \"\xec\x95\x9e_\xed\x8a\xb8\xec\x9c\x84\xed\x84\xb0\""), std::string::npos);
    EXPECT_EQ (text.find ("\\u"), std::string::npos);
    EXPECT_EQ (text.rfind ("[", 0), 0u) << "no byte-order mark";

    ChannelCatalogue reread { file };
    const auto* c = reread.findById (u8 ("앞_트위터"));
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->name, u8 ("앞 트위터"));
    EXPECT_EQ (c->group, u8 ("프론트 좌측"));
    EXPECT_FALSE (backup.exists());
}

//==============================================================================
TEST (ChannelCatalogueFormat, ReadingConversions)
{
    // Of these fourteen elements eight come through. The six left out are the ones with a missing,
    // empty or null id, the bare string, the nested array and the second "only", where the first
    // of that id wins.
    const auto channels = parseChannels (R"([
        { "id": "only" },
        { "id": "hash",  "colour": "#5EEAD4" },
        { "id": "long",  "colour": "0x1FF5eead4" },
        { "id": "nulls", "name": null, "colour": null, "driverType": null, "side": null, "pairId": null },
        { "id": 42,      "name": 1.5, "group": true, "driverType": "3", "side": "2.9" },
        { "id": "frac",  "driverType": -1.9, "side": 1e300, "bandLabel": "any", "colour": 16 },
        { "id": "words", "driverType": "tweeter", "side": [1], "name": { "x": 1 }, "group": [ "a" ] },
        { "side": 1 },
        { "id": "" },
        { "id": null },
        "fl_tw",
        [ { "id": "nested" } ],
        { "id": "only", "name": "repeated id" },
        { "name": "Key order does not matter", "id": "last" }
    ])");

    ASSERT_EQ (channels.size(), 8u);

    // Keys that are absent get defaults of their own: opaque white, type 5 (other) and side 3
    // (none).
    const auto& only = channels[0];
    EXPECT_EQ (only.id, "only");
    EXPECT_EQ (only.name, "");
    EXPECT_EQ (only.group, "");
    EXPECT_EQ (only.bandLabel, "");
    EXPECT_EQ (only.colour.getARGB(), 0xffffffffu);
    EXPECT_EQ (only.driverType, 5);
    EXPECT_EQ (only.side, 3);
    EXPECT_EQ (only.pairId, "");

    // Six digits leave the top byte at zero, so a colour in web notation is read as fully
    // transparent; no alpha is filled in.
    EXPECT_EQ (channels[1].colour.getARGB(), 0x005eead4u);
    EXPECT_EQ (channels[1].colour.getAlpha(), 0);
    // The nine digits 1FF5eead4 don't fit 32 bits: the lowest eight are kept and the leading 1
    // falls away.
    EXPECT_EQ (channels[2].colour.getARGB(), 0xff5eead4u);

    // A key present with null isn't an absent key. It converts to zero, so the type is 0 and not
    // 5, the side 0 and not 3, and the colour 0 and not white.
    const auto& nulls = channels[3];
    EXPECT_EQ (nulls.colour.getARGB(), 0u);
    EXPECT_EQ (nulls.driverType, 0);
    EXPECT_EQ (nulls.side, 0);

    const auto& numbers = channels[4];
    // Numbers become text where text is wanted, and numeric text becomes a number: "3" gives 3,
    // and "2.9" is cut to 2, not rounded up.
    EXPECT_EQ (numbers.id, "42");
    EXPECT_EQ (numbers.name, "1.5");
    EXPECT_EQ (numbers.driverType, 3);
    EXPECT_EQ (numbers.side, 2);

    const auto& frac = channels[5];
    // Fractions are cut towards zero, so -1.9 gives -1 and not -2. A value beyond the range of
    // int, such as 1e300 for the side, stops at INT_MAX.
    EXPECT_EQ (frac.driverType, -1);
    EXPECT_EQ (frac.side, INT_MAX);
    EXPECT_EQ (frac.bandLabel, "any");
    // A colour given as a number is taken by its decimal text and read as hex: 16 becomes "16" and
    // so 0x16, which is 22.
    EXPECT_EQ (frac.colour.getARGB(), 0x16u);

    // Values of the wrong kind don't cost the channel its place: words and arrays count as 0 where
    // a number is wanted, and objects and arrays as empty text where a name is.
    const auto& words = channels[6];
    EXPECT_EQ (words.driverType, 0);
    EXPECT_EQ (words.side, 0);
    EXPECT_EQ (words.name, "");
    EXPECT_EQ (words.group, "");

    EXPECT_EQ (channels[7].id, "last");
    EXPECT_EQ (channels[7].name, "Key order does not matter");
}

TEST (ChannelCatalogueFormat, ParserRefusesWhatIsNotASafeArray)
{
    const std::string deep (100000, '[');
    // Besides plain syntax errors these are a zero byte inside the text, malformed UTF-8 (a wrong
    // second byte, an encoded surrogate, an overlong slash), 100000 open brackets and numbers with
    // too many digits. The zero byte needs the explicit length of 3, since a string built from a
    // bare literal ends at the first zero.
    const std::string rejected[] = {
        "", " ", "{}", "{\"id\": \"fl_tw\"}", "42", "\"text\"", "null", "not json", "[", "[{\"id\": \"a\"}",
        std::string ("[\0]", 3), "\xff\xfe\x00", "[\"\xc3\x28\"]", "[\"\xed\xa0\x80\"]",
        "[\"\xc0\xaf\"]", deep, "[1234567890123456789012345]", "[1e99999999999]", "[-.99999999999999999999]",
    };

    for (const auto& text : rejected)
    {
        const auto parsed = ChannelCatalogueFile::parse (text.data(), text.size());
        // Cut to 40 characters, or a failure on the deeply nested case would print 100000
        // brackets.
        EXPECT_FALSE (parsed.isArray) << text.substr (0, 40);
        EXPECT_TRUE (parsed.channels.empty());
    }

    // Accepted as arrays: empty, with a byte-order mark, long fractions, modest nesting.
    const std::string accepted[] = {
        "[]", "\xef\xbb\xbf[{\"id\": \"a\"}]", "[{\"id\": \"a\", \"side\": 0.12345678901234567890123}]",
        "[[[[[[[[[[]]]]]]]]]]", "[{\"id\": 'single'}]",
    };

    // These mark the near side of the limits above: a few levels of nesting pass where 100000
    // don't, and a long fraction passes where a 25-digit integer doesn't.
    for (const auto& text : accepted)
        EXPECT_TRUE (ChannelCatalogueFile::parse (text.data(), text.size()).isArray) << text;

    EXPECT_EQ (parseChannels ("[{\"id\": 'single'}]").at (0).id, "single");
    // A null pointer with a length of zero is a permitted call and counts as empty text.
    EXPECT_TRUE (ChannelCatalogueFile::parse (nullptr, 0).channels.empty());
}

TEST (ChannelCatalogueFormat, WriteThenReadGivesTheSameChannels)
{
    // Values that a careless writer would damage: control characters, quotes and backslashes, a
    // character beyond 16 bits, a name made of blank space alone, both ends of the int range and a
    // colour written as just "1". The id isn't one that channelIdFromName would make, since
    // reading takes ids as they are.
    ChannelDef tricky;
    tricky.id = u8 ("id \"quoted\" \\ /");
    tricky.name = u8 ("\x01\x1f\x7f ünï 앞 中 \xf0\x9f\x94\x8a \r\n\t\b\f");
    tricky.group = u8 ("\xe3\x80\x80");
    tricky.colour = juce::Colour (0x00000001u);
    tricky.driverType = INT_MIN;
    tricky.side = INT_MAX;
    tricky.pairId = "fl_tw";

    // A lone surrogate escape (hand-edited file) must come back unchanged and keep the file valid UTF-8.
    const auto lone = parseChannels (R"([{"id": "s", "name": "a\ud800b\udc00"}])");
    ASSERT_EQ (lone.size(), 1u);

    auto channels = ChannelCatalogue::defaultChannels();
    channels.push_back (tricky);
    channels.push_back (lone[0]);

    const auto text = ChannelCatalogueFile::serialise (channels);
    const auto back = ChannelCatalogueFile::parse (text.data(), text.size());
    ASSERT_TRUE (back.isArray);
    EXPECT_EQ (back.channels, channels);
    // Writing what was read gives the same text again, so a file doesn't drift over repeated loads
    // and saves.
    EXPECT_EQ (ChannelCatalogueFile::serialise (back.channels), text);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.data(), static_cast<int> (text.size())));
    // These bytes are the surrogate 0xD800 put straight into UTF-8, which isn't valid there. To
    // survive the round trip it has to be written as an escape.
    EXPECT_EQ (text.find ("\xed\xa0\x80"), std::string::npos);
}

//==============================================================================
TEST_F (ChannelCatalogueFileTest, UnusableFilesGiveTheDefaultsAndSurviveAsBackup)
{
    std::string binary;

    // 7919 is odd, so any 256 steps in a row go through each byte value once, zero included. The
    // formula gives the same bytes in each run.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char> ((i * 7919 + 13) & 0xff);

    // keepsBackup is false where there is nothing to lose, an empty file or an empty array. "no
    // ids" does parse as an array, but its elements would be dropped, so it counts as content
    // worth keeping. The UTF-16 text has zero bytes inside and needs its length of 6.
    struct Case { const char* what; std::string content; bool keepsBackup; };
    const Case cases[] = {
        { "empty file",        "",                                   false },
        { "empty array",       "[]",                                 false },
        { "object",            "{ \"id\": \"fl_tw\" }",              true },
        { "number",            "42",                                 true },
        { "broken text",       "[ { \"id\": \"fl_tw\", ",            true },
        { "no ids",            "[ 1, { \"name\": \"x\" }, {\"id\": \"\"} ]", true },
        { "binary",            binary,                               true },
        { "utf-16",            std::string ("\xff\xfe[\0]\0", 6),    true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts in an empty folder; a backup left by the case before would be taken for
        // this one's or push the new copy to another name.
        file.getParentDirectory().deleteRecursively();
        writeBytes (file, c.content);

        ChannelCatalogue catalogue { file };
        EXPECT_EQ (catalogue.channels, ChannelCatalogue::defaultChannels());
        EXPECT_EQ (readBytes (file), c.content) << "loading must not touch the file";

        // This is the first save, and the copy is made now, not at loading.
        catalogue.addChannel ("Extra", "", 5, 3);
        EXPECT_EQ (catalogue.channels.size(), 20u);

        ChannelCatalogue reread { file };
        EXPECT_EQ (reread.channels, catalogue.channels);

        if (c.keepsBackup)
        {
            ASSERT_TRUE (backup.existsAsFile());
            EXPECT_EQ (readBytes (backup), c.content);
        }
        else
        {
            EXPECT_FALSE (backup.exists());
        }

        // Once the file holds what the catalogue wrote, later saves need no further copy.
        catalogue.addChannel ("Extra", "", 5, 3);
        // The catalogue and its one backup, or the catalogue alone: a third file would mean that
        // the catalogue had backed up its own output.
        EXPECT_EQ (filesInFolder().size(), c.keepsBackup ? 2u : 1u);
    }
}

TEST_F (ChannelCatalogueFileTest, DroppedOrReformattedContentIsBackedUpBeforeTheFirstSave)
{
    // This parses, but not without loss: the second "a" is dropped and the layout would change on
    // writing, so the original text has to be kept.
    const std::string handEdited = "[{\"id\":\"a\",\"name\":\"First\",\"side\":0},\n"
                                   " {\"id\":\"b\"},\n"
                                   " {\"id\":\"a\",\"name\":\"Second\"}]";
    writeBytes (file, handEdited);

    ChannelCatalogue catalogue { file };
    ASSERT_EQ (catalogue.channels.size(), 2u);
    EXPECT_EQ (catalogue.channels[0].name, "First");
    EXPECT_EQ (catalogue.channels[1].id, "b");

    catalogue.updateChannel ("b", "B", "", 0, 1);
    EXPECT_EQ (readBytes (backup), handEdited);
    EXPECT_EQ (parseChannels (readBytes (file)), catalogue.channels);

    // A later, different unusable file never overwrites the earlier backup.
    writeBytes (file, "garbage");
    ChannelCatalogue second { file };
    // Removing an id that isn't there changes no channel but still saves, and the save is what
    // makes the copy.
    second.removeChannel ("x");
    EXPECT_EQ (readBytes (backup), handEdited);
    EXPECT_EQ (readBytes (file.getSiblingFile ("channel_catalogue.json.bak2")), "garbage");

    // The same content again is not copied twice.
    writeBytes (file, "garbage");
    ChannelCatalogue third { file };
    third.removeChannel ("x");
    EXPECT_FALSE (file.getSiblingFile ("channel_catalogue.json.bak3").exists());
}

//==============================================================================
// The guard against losing a file: content the catalogue cannot keep a copy of is never replaced.
// Two real refusals stand in the way of the copy: the file cannot be read, or there is no room for
// the copy. Root reads any file whatever its permission bits, so where the tests run as root the
// first is proven in a child process that has given up root. A full disk refuses root as much as
// anyone: the second is proven on a small tmpfs in a private mount namespace (for a normal user,
// inside a user namespace where the system grants one).

namespace
{
    constexpr uid_t unprivilegedId = 65534;   // "nobody" on Debian; the id need not have a name

    using testsupport::childFailed;
    using testsupport::childProven;
    using testsupport::childWithoutNamespace;
    using testsupport::Problems;

    // Returns its result instead of asserting as writeBytes does, because its callers also run in
    // a child process and report by text and exit code.
    bool writeWholeFile (const juce::File& f, const std::string& bytes)
    {
        juce::FileOutputStream out (f);
        // The stream buffers its writes, so a full disk may show only at the flush; without it and
        // the status check a failed write could pass for a success.
        return out.openedOk() && out.setPosition (0) && out.truncate().wasOk() && out.write (bytes.data(), bytes.size())
            && (out.flush(), out.getStatus().wasOk());
    }

    // The names aren't sorted. That is enough here, as the text is compared with a single expected
    // name and otherwise shown in messages.
    std::string namesIn (const juce::File& folder)
    {
        std::string names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names += (names.empty() ? "" : " ") + f.getFileName().toStdString();

        return names;
    }

    // A catalogue file this process cannot read: loading gives the defaults, an edit changes only
    // memory, and the file, which could not be copied, is still what it was.
    std::string unreadableFileIsKept (const juce::File& file)
    {
        // Gathers what went wrong instead of stopping at the first failure; the callers take an
        // empty text to mean that the checks held.
        Problems p;
        const std::string original = "[{\"id\": \"mine\"}]";

        if (! file.getParentDirectory().createDirectory().wasOk() || ! writeWholeFile (file, original))
            return "cannot write the test file " + file.getFullPathName().toStdString() + "\n";

        p.check (::chmod (file.getFullPathName().toRawUTF8(), 0) == 0, "chmod failed");
        // Mode 0 shuts out even the owner, but not a process with root's rights. This catches that
        // case, which would otherwise look like a fault of the catalogue.
        p.check (! juce::FileInputStream (file).openedOk(), "this process can still read the file: no refusal to test");

        ChannelCatalogue catalogue { file };
        p.check (catalogue.channels == ChannelCatalogue::defaultChannels(), "an unreadable file did not give the defaults");
        catalogue.addChannel ("Extra", "", 5, 3);
        p.check (catalogue.channels.size() == 20, "the edit did not reach memory");

        ::chmod (file.getFullPathName().toRawUTF8(), 0600);
        // The mode was set back to 0600 just above. Without that, readBytes would give an empty
        // string and the file would seem to have been replaced.
        p.check (readBytes (file) == original, "the unreadable file was replaced: it now begins " + readBytes (file).substr (0, 40));
        p.check (namesIn (file.getParentDirectory()) == "channel_catalogue.json",
                 "files left beside it: " + namesIn (file.getParentDirectory()));
        return p.text;
    }

    // Ends a child process: _Exit skips every destructor, so the child removes its temporary
    // folder itself and says what went wrong on stderr, which the parent shows.
    [[noreturn]] void exitChild (const testsupport::TempFolder& temp, const std::string& problems, int code)
    {
        temp.get().deleteRecursively();
        std::fputs (problems.c_str(), stderr);
        std::_Exit (code);
    }

    // A readable file the catalogue cannot parse, too large for the room left beside it: the copy
    // fails for want of space where the new catalogue would fit, so only the guard keeps the file.
    std::string fileWithoutRoomForItsCopyIsKept (const juce::File& file)
    {
        Problems p;
        const auto folder = file.getParentDirectory();
        // 48 KiB on a 64 KiB tmpfs leaves 16 KiB at most: too little for a second copy of this
        // file, but enough for the text of twenty channels.
        const std::string original (48 * 1024, 'x');

        if (! writeWholeFile (file, original))
            return "cannot write the test file on the small tmpfs\n";

        ChannelCatalogue catalogue { file };
        p.check (catalogue.channels == ChannelCatalogue::defaultChannels(), "an unparsable file did not give the defaults");
        catalogue.addChannel ("Extra", "", 5, 3);
        p.check (catalogue.channels.size() == 20, "the edit did not reach memory");

        p.check (readBytes (file) == original, "the file was replaced without a copy kept");
        p.check (namesIn (folder) == "channel_catalogue.json", "files left beside it: " + namesIn (folder));

        // The refusal was the guard's, not the disk's: what the save would have written fits.
        const auto text = ChannelCatalogueFile::serialise (catalogue.channels);
        const auto roomCheck = folder.getChildFile ("room-check");
        // The trial file is written while the 48 KiB original is still in place, so it has the
        // same room that was left to the save.
        p.check (writeWholeFile (roomCheck, std::string (text.data(), text.size())),
                 "the new catalogue would not have fitted either: the test proves nothing");
        roomCheck.deleteFile();
        return p.text;
    }
}

TEST_F (ChannelCatalogueFileTest, UnreadableFileIsNeverReplaced)
{
    // File access goes by the effective user id. A normal user is refused by mode 0 as it stands,
    // so no child process is needed.
    if (::geteuid() != 0)
    {
        const auto problems = unreadableFileIsKept (file);
        EXPECT_TRUE (problems.empty()) << problems;
        return;
    }

    // Root: the same in a child that has given up root for good, on a folder it owns. The child
    // runs this test afresh up to here (threadsafe style), so it has a temporary folder of its own.
    const auto giveUpRootAndTry = [this]
    {
        const auto folder = temp.get().getFullPathName();
        std::string problems;

        // The order matters. The folder is handed over while the process is still root, and the
        // groups go before the user id, because without root they could no longer be changed.
        // Setting the real, effective and saved ids together leaves no way back to root.
        if (::chown (folder.toRawUTF8(), unprivilegedId, unprivilegedId) != 0 || ::setgroups (0, nullptr) != 0
            || ::setresgid (unprivilegedId, unprivilegedId, unprivilegedId) != 0
            || ::setresuid (unprivilegedId, unprivilegedId, unprivilegedId) != 0)
            problems = std::string ("cannot give up root: ") + std::strerror (errno) + "\n";
        else
            problems = unreadableFileIsKept (file);

        // The child has to end here even when all went well: EXPECT_EXIT counts a statement that
        // returns as a failure.
        exitChild (temp, problems, problems.empty() ? childProven : childFailed);
    };

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (giveUpRootAndTry(), testing::ExitedWithCode (childProven), "");
}

TEST_F (ChannelCatalogueFileTest, AFileWithoutRoomForItsCopyIsNeverReplaced)
{
    // The child mounts a 64 KiB tmpfs as the settings folder in a mount namespace of its own, which
    // goes with it. It runs this test afresh up to here (threadsafe style).
    int exitCode = -1;
    // Called in the parent with the child's wait status. It keeps the code for the skip below and
    // accepts a missing namespace from a normal user, while for root the same code fails the test.
    const auto recordExit = [&exitCode] (int status)
    {
        // A child killed by a signal has no exit code; -1 stands for that and matches neither
        // accepted result.
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        return exitCode == childProven || (exitCode == childWithoutNamespace && ::geteuid() != 0);
    };

    const auto mountSmallTmpfsAndTry = [this]
    {
        const auto folder = file.getParentDirectory();
        std::string why;

        if (! folder.createDirectory().wasOk())
            exitChild (temp, "cannot create the settings folder\n", childFailed);

        if (! testsupport::enterPrivateMountNamespace (why))
            exitChild (temp, why + "\n", childWithoutNamespace);

        // Has to follow the step into the private namespace, so that the mount is seen by this
        // child alone. A tmpfs has no device behind it, and "zel-test" is just a label.
        if (::mount ("zel-test", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
            exitChild (temp, std::string ("cannot mount a tmpfs: ") + std::strerror (errno) + "\n", childFailed);

        const auto problems = fileWithoutRoomForItsCopyIsKept (file);
        ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        // The tmpfs is detached first because exitChild deletes the temporary folder, and a
        // directory that is still a mount point can't be removed.
        exitChild (temp, problems, problems.empty() ? childProven : childFailed);
    };

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (mountSmallTmpfsAndTry(), recordExit, "");

    // A normal user on a system that grants no namespaces: the permission bits prove the guard
    // (UnreadableFileIsNeverReplaced). Root has the proof or a failure, never this.
    if (exitCode == childWithoutNamespace && ::geteuid() != 0)
        GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
}

TEST_F (ChannelCatalogueFileTest, FailedWritesChangeMemoryButNotDisk)
{
    // The settings folder cannot be created: a plain file stands in its way.
    writeBytes (temp.file ("blocker"), "x");
    // The parent of this path is a plain file, so neither the folder nor the catalogue in it can
    // be created. Unlike permission bits, this stops root too.
    const auto blocked = temp.file ("blocker").getChildFile ("channel_catalogue.json");

    ChannelCatalogue catalogue { blocked };
    int notifications = 0;
    catalogue.onChanged = [&] { ++notifications; };

    EXPECT_EQ (catalogue.addChannel ("Extra", "", 5, 3), "extra");
    // The change is announced although nothing could be saved: it did happen in memory, and the id
    // is returned as usual.
    EXPECT_EQ (notifications, 1);
    EXPECT_EQ (readBytes (temp.file ("blocker")), "x");

    // A folder where the file should be: defaults, and the folder is left alone.
    file.createDirectory();
    // A file inside shows whether the folder was emptied or replaced, which its mere existence
    // afterwards wouldn't.
    file.getChildFile ("keep").replaceWithText ("k");
    ChannelCatalogue onFolder { file };
    EXPECT_EQ (onFolder.channels, ChannelCatalogue::defaultChannels());
    // The removal of a real channel makes the catalogue try to save onto the path that the folder
    // occupies.
    onFolder.removeChannel ("fl_tw");
    EXPECT_TRUE (file.isDirectory());
    EXPECT_EQ (file.getChildFile ("keep").loadFileAsString(), "k");
}

} // namespace channel_catalogue_test
