/*
 * Drives the channel screen against a catalogue in a temporary folder and checks its enabled set,
 * buttons, count text, layout and editor windows. A press changes the enabled set and relays it
 * through one callback, which the fixture appends to a list. An edit in the dialog goes to the
 * catalogue instead, whose notification makes the screen rebuild its buttons and relay the set
 * again, so several tests clear the list just before the step they measure. Calling a button's
 * onClick gives its result at once, but a posted click, return key or close takes effect only when
 * the message queue runs. The group box and the single button are also tested alone, without the
 * fixture.
 */
#include "setup/ChannelsPanel.h"

#include "core/ChannelCatalogueFile.h"
#include "setup/ChannelEditDialog.h"
#include "tests/setup/ChannelTestSupport.h"
#include "tests/setup/WindowTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace channels_panel_test
{

namespace
{
    using channeltest::channelsInFile;
    using testsupport::deref;
    using testsupport::pump;
    using testsupport::pumpUntil;
    using testsupport::u8;

    using testsupport::press;

    using IdSet = std::set<juce::String>;

    // The expected value for "everything on". Being a set, it compares with a relayed set whatever
    // the order of the catalogue's groups.
    IdSet allDefaultIds()
    {
        IdSet ids;
        for (const auto& c : ChannelCatalogue::defaultChannels())
            ids.insert (c.id);
        return ids;
    }

    // The screen on a catalogue of its own, wired the way the main component wires it: the
    // catalogue's notification refreshes the screen, and every relayed set is recorded.
    struct ChannelsPanelTest : ::testing::Test
    {
        // The members depend on their order of declaration: the file path needs the temporary
        // folder, the catalogue needs the path, and the screen takes the engine and the catalogue
        // by reference. Destruction runs the other way round, so a new member has to stand below
        // whatever it uses.
        testsupport::ScopedSettingsFolder settings;
        testsupport::TempFolder temp;
        juce::File file = temp.file ("channel_catalogue.json");
        ChannelCatalogue catalogue { file };
        AudioEngine engine;
        std::unique_ptr<ChannelsPanel> panel;
        std::vector<IdSet> relayed;

        void SetUp() override
        {
            panel = std::make_unique<ChannelsPanel> (engine, catalogue);
            panel->setSize (1140, 800);
            // Attached after the screen is built, so the list holds only what is relayed from here
            // on. The set is copied into the list, and later presses do not alter the earlier
            // entries.
            panel->onSelectionChanged = [this] (const IdSet& s) { relayed.push_back (s); };
            catalogue.onChanged = [this] { panel->refreshChannels(); };
        }

        // GoogleTest calls this even when SetUp skipped or failed, so it has to cope with a screen
        // that was not created; resetting an empty pointer does nothing.
        void TearDown() override
        {
            // The notification goes through the panel pointer, so it is cut before the screen is
            // destroyed. The screen in turn goes before the fixture's members do: the relay list
            // is declared after it and would otherwise be destroyed first, while the callback
            // still refers to it.
            catalogue.onChanged = nullptr;
            panel.reset();
        }

        // Returns the first match in screen order, or null when no button has the id. With a
        // repeated id the later button can't be reached this way and has to be taken from its
        // group box.
        ChannelBtn* findButton (const juce::String& id) const
        {
            for (auto* b : panel->getButtons())
                if (b->id == id)
                    return b;

            return nullptr;
        }

        // Looks the button up on each call, so after a refresh a test gets the rebuilt button and
        // not one from before. Don't keep the reference across a refresh or a catalogue edit.
        ChannelBtn& button (const juce::String& id) const { return deref (findButton (id)); }

        juce::String countText() { return panel->getCountLabel().getText(); }
    };

    // The same on a display, for the tests that open the editor's windows or edit names in it.
    struct ChannelsPanelOnDisplay : ChannelsPanelTest
    {
        void SetUp() override
        {
            // A skip or a fatal failure inside a helper returns only from that helper, so the
            // state is tested afterwards. Without the early return the screen would still be built
            // for a test that is not going to run.
            windowtest::skipWithoutDisplay();
            if (IsSkipped() || HasFatalFailure())
                return;

            ChannelsPanelTest::SetUp();
        }
    };
}

//==================================================================================================
// Start

TEST_F (ChannelsPanelTest, StartsWithEveryDefaultChannelOffInItsGroupBox)
{
    EXPECT_TRUE (panel->enabled.empty());
    EXPECT_TRUE (panel->getEnabledChannels().empty());
    EXPECT_EQ (panel->getTotal(), 19);
    EXPECT_EQ (countText(), u8 ("사용 중: 0 / 19"));
    EXPECT_TRUE (relayed.empty());

    EXPECT_EQ (panel->getHintLabel().getText(),
               u8 ("차에 실제로 장착된 스피커만 켜세요.\n켜 둔 채널이 모든 측정, EQ, 핑크노이즈에 쓰입니다."));
    EXPECT_EQ (panel->getAllOnButton().getButtonText(), u8 ("전체 켜기"));
    EXPECT_EQ (panel->getAllOffButton().getButtonText(), u8 ("전체 끄기"));
    EXPECT_EQ (panel->getEditButton().getButtonText(), u8 ("채널 편집"));

    const auto groups = catalogue.getGroups();
    ASSERT_EQ (panel->getGroupBoxes().size(), 6);
    ASSERT_EQ (panel->getButtons().size(), 19);

    // Runs on across all the groups, since the screen's own list is flat while each box numbers
    // its buttons from 0.
    int next = 0;

    for (int g = 0; g < 6; ++g)
    {
        const auto* box = panel->getGroupBoxes()[g];
        const auto& def = groups[static_cast<size_t> (g)];
        EXPECT_EQ (box->getGroupName(), def.name);
        EXPECT_EQ (box->getParentComponent(), &panel->getContent());
        EXPECT_TRUE (box->isVisible());
        ASSERT_EQ (box->getButtons().size(), def.channels.size());

        for (size_t k = 0; k < def.channels.size(); ++k)
        {
            auto* b = box->getButtons()[k];
            const auto& c = def.channels[k];

            // Owned by the screen in group order, shown by the box.
            EXPECT_EQ (panel->getButtons()[next++], b);
            EXPECT_EQ (b->getParentComponent(), box);
            EXPECT_EQ (b->id, c.id);
            EXPECT_EQ (b->name, c.name);
            EXPECT_EQ (b->colour, c.colour);
            EXPECT_EQ (b->bandLabel, c.bandLabel);
            EXPECT_FALSE (b->on);
            EXPECT_TRUE (b->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
        }
    }

    EXPECT_EQ (deref (panel->getGroupBoxes()[0]).getGroupName(), "Front Left");
    // The first box holds four buttons, indices 0 to 3, so index 4 is the first button of the
    // second group. Index 18 is the last of the 19.
    EXPECT_EQ (panel->getButtons()[4]->id, "ce_tw");
    EXPECT_EQ (panel->getButtons()[18]->bandLabel, "30-2kHz");
}

TEST_F (ChannelsPanelTest, TheEnabledSetIsNeverSavedAndANewScreenStartsEmpty)
{
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    // All 19 on and one press off leaves 18, a set that differs from both the empty and the full
    // one, so neither could pass for it by chance.
    panel->enableAll();
    press (button ("fl_tw"));
    ASSERT_EQ (panel->enabled.size(), 18u);

    // Nothing in the settings folder, the catalogue file untouched.
    EXPECT_EQ (settings.folder().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
    // The single entry is the catalogue file itself. It was there before the presses too, as the
    // byte comparison below would otherwise fail.
    EXPECT_EQ (temp.get().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);

    // Built on the same engine and catalogue while the first screen still has 18 channels on, so
    // the empty start also shows that the set isn't shared through either of them.
    ChannelsPanel next (engine, catalogue);
    EXPECT_TRUE (next.enabled.empty());
    EXPECT_EQ (next.getCountLabel().getText(), u8 ("사용 중: 0 / 19"));
    for (auto* b : next.getButtons())
        EXPECT_FALSE (b->on) << b->id;
}

//==================================================================================================
// Switching channels

TEST_F (ChannelsPanelTest, EveryPressFlipsTheButtonAndRelaysTheSetOnce)
{
    // These pointers stay good through the whole test because a press flips a button in place.
    // Only a refresh rebuilds the buttons.
    auto* flTweeter = &button ("fl_tw");
    auto* subLeft = &button ("sub_l");

    press (*flTweeter);
    EXPECT_TRUE (flTweeter->on);
    ASSERT_EQ (relayed.size(), 1u);
    EXPECT_EQ (relayed.back(), IdSet ({ "fl_tw" }));
    EXPECT_EQ (countText(), u8 ("사용 중: 1 / 19"));

    press (*subLeft);
    ASSERT_EQ (relayed.size(), 2u);
    EXPECT_EQ (relayed.back(), IdSet ({ "fl_tw", "sub_l" }));
    EXPECT_EQ (panel->enabled, relayed.back());

    // Twice on the same button: two notifications, the set as it was.
    press (*subLeft);
    EXPECT_FALSE (subLeft->on);
    ASSERT_EQ (relayed.size(), 3u);
    EXPECT_EQ (relayed.back(), IdSet ({ "fl_tw" }));
    EXPECT_EQ (countText(), u8 ("사용 중: 1 / 19"));

    // The relay is a single slot: replacing it leaves only the new receiver.
    int replaced = 0;
    panel->onSelectionChanged = [&replaced] (const IdSet&) { ++replaced; };
    press (*flTweeter);
    EXPECT_EQ (replaced, 1);
    EXPECT_EQ (relayed.size(), 3u);

    // Without a receiver the screen still works.
    panel->onSelectionChanged = nullptr;
    press (*flTweeter);
    // The set held fl_tw before the receiver was replaced. The press counted by the new receiver
    // switched it off, and the press without a receiver switched it on again, so both presses took
    // effect.
    EXPECT_EQ (panel->enabled, IdSet ({ "fl_tw" }));
}

TEST_F (ChannelsPanelTest, AllOnAndAllOffSwitchEveryButtonAndRelayOnce)
{
    // One channel is on beforehand, so that switching all on is told apart from flipping all: a
    // flip would leave ce_wf off and the set at 18.
    press (button ("ce_wf"));
    relayed.clear();

    panel->getAllOnButton().onClick();
    ASSERT_EQ (relayed.size(), 1u);
    EXPECT_EQ (relayed.back(), allDefaultIds());
    EXPECT_EQ (countText(), u8 ("사용 중: 19 / 19"));
    for (auto* b : panel->getButtons())
        EXPECT_TRUE (b->on) << b->id;

    // Nothing changes this time, yet the set is relayed again. A receiver can't take a call as a
    // sign that the set is different.
    panel->getAllOnButton().onClick();
    EXPECT_EQ (relayed.size(), 2u);
    EXPECT_EQ (relayed.back(), allDefaultIds());

    panel->getAllOffButton().onClick();
    ASSERT_EQ (relayed.size(), 3u);
    EXPECT_TRUE (relayed.back().empty());
    EXPECT_EQ (countText(), u8 ("사용 중: 0 / 19"));
    for (auto* b : panel->getButtons())
        EXPECT_FALSE (b->on) << b->id;

    // An id that no button shows is cleared as well.
    panel->enabled.insert ("stale");
    panel->disableAll();
    EXPECT_TRUE (panel->enabled.empty());
}

TEST_F (ChannelsPanelTest, ARefreshKeepsStatesAndRelaysEvenWithoutChange)
{
    press (button ("rl_mr"));
    press (button ("rr_mr"));
    relayed.clear();

    // Called directly, with the catalogue unchanged. The on states come back from the enabled set,
    // matched by id.
    panel->refreshChannels();

    ASSERT_EQ (relayed.size(), 1u);
    EXPECT_EQ (relayed.back(), IdSet ({ "rl_mr", "rr_mr" }));
    EXPECT_TRUE (button ("rl_mr").on);
    EXPECT_TRUE (button ("rr_mr").on);
    EXPECT_FALSE (button ("fl_tw").on);
    EXPECT_EQ (panel->getButtons().size(), 19);
}

//==================================================================================================
// Catalogue edits through the dialog

TEST_F (ChannelsPanelTest, DeletingAnEnabledChannelDropsItFromTheSetAndTheCount)
{
    panel->enableAll();
    relayed.clear();

    // The click goes through the queue as the user's does: it deletes the row with its button.
    ChannelEditDialog dialog (catalogue);
    for (const auto& row : dialog.getRows())
        if (row.id == "fr_mw")
            row.remove->triggerClick();
    // triggerClick only posts its click, so the rows stay as they are while the loop above walks
    // them. The deletion, the catalogue's notification and the rebuild all happen here.
    testsupport::runPendingMessages();

    EXPECT_EQ (channelsInFile (file).size(), 18u);

    // The notification rebuilt the screen and relayed the smaller set once.
    ASSERT_EQ (relayed.size(), 1u);
    auto expected = allDefaultIds();
    expected.erase ("fr_mw");
    EXPECT_EQ (relayed.back(), expected);
    EXPECT_EQ (panel->enabled, expected);
    EXPECT_EQ (countText(), u8 ("사용 중: 18 / 18"));
    EXPECT_EQ (panel->getButtons().size(), 18);
    EXPECT_EQ (findButton ("fr_mw"), nullptr);
    for (auto* b : panel->getButtons())
        EXPECT_TRUE (b->on) << b->id;
    // This box had four buttons; the deleted channel was one of them, and the box stays because
    // three remain.
    EXPECT_EQ (deref (panel->getGroupBoxes()[2]).getButtons().size(), 3u);
}

TEST_F (ChannelsPanelTest, AddingAHangulChannelGivesAnOffButtonInItsOwnBox)
{
    press (button ("fl_tw"));
    press (button ("sub_c"));
    relayed.clear();

    ChannelEditDialog dialog (catalogue);
    dialog.getNameInput().setText (u8 ("도어 미드 좌"));
    // No default group has this name, so the channel gets a seventh box after the six existing
    // ones instead of joining one of them.
    dialog.getGroupInput().setText (u8 ("도어"), juce::dontSendNotification);
    dialog.getAddButton().onClick();

    ASSERT_EQ (panel->getGroupBoxes().size(), 7);
    const auto* box = panel->getGroupBoxes()[6];
    EXPECT_EQ (box->getGroupName(), u8 ("도어"));
    ASSERT_EQ (box->getButtons().size(), 1u);

    const auto* added = box->getButtons()[0];
    // The id is made from the name: the Hangul letters are kept and each space becomes an
    // underscore.
    EXPECT_EQ (added->id, u8 ("도어_미드_좌"));
    EXPECT_EQ (added->name, u8 ("도어 미드 좌"));
    // The test enters only a name and a group, so the band and the colour here are the defaults
    // for a new channel.
    EXPECT_EQ (added->bandLabel, "150-8kHz");
    EXPECT_EQ (added->colour, juce::Colour (0xff8b5cf6));
    EXPECT_FALSE (added->on);

    // The enabled set did not change, but the addition refreshes the screen and a refresh always
    // relays. The total goes from 19 to 20 while the number in use stays at 2.
    ASSERT_EQ (relayed.size(), 1u);
    EXPECT_EQ (relayed.back(), IdSet ({ "fl_tw", "sub_c" }));
    EXPECT_TRUE (button ("fl_tw").on);
    EXPECT_TRUE (button ("sub_c").on);
    EXPECT_EQ (countText(), u8 ("사용 중: 2 / 20"));

    // And it can be switched on like any other.
    press (button (u8 ("도어_미드_좌")));
    EXPECT_EQ (relayed.back(), IdSet ({ "fl_tw", "sub_c", u8 ("도어_미드_좌") }));
    EXPECT_EQ (countText(), u8 ("사용 중: 3 / 20"));
}

// Editing a name takes the keyboard focus, so the dialog is on screen.
TEST_F (ChannelsPanelOnDisplay, RenamingAChannelRebuildsItsButtonAndKeepsItOn)
{
    press (button ("rl_tw"));

    windowtest::ShownDialog shown (catalogue);
    for (const auto& row : shown.dialog().getRows())
    {
        if (row.id != "rl_tw")
            continue;

        auto& label = *row.name;
        label.showEditor();
        // The label creates its text editor when editing starts, so it is fetched only after
        // showEditor. The false argument keeps setText from sending a change message; the return
        // key is what commits the text.
        deref (label.getCurrentTextEditor()).setText (u8 ("뒤 왼쪽 트위터"), false);
        deref (label.getCurrentTextEditor()).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The text editor handles the return key through a posted message, so the label is still
        // being edited when keyPressed returns. The queue has to run before the new name reaches
        // the catalogue.
        ASSERT_TRUE (pumpUntil ([&label] { return ! label.isBeingEdited(); }, 20000))
            << "hang guard: the editor never took the return key";
    }

    EXPECT_EQ (button ("rl_tw").name, u8 ("뒤 왼쪽 트위터"));
    // A rename changes the name but not the id, and the enabled set holds ids, so the rebuilt
    // button finds itself on.
    EXPECT_TRUE (button ("rl_tw").on);
    EXPECT_EQ (relayed.back(), IdSet ({ "rl_tw" }));
}

TEST_F (ChannelsPanelTest, RepeatedIdsShowTwoButtonsAndCountOnce)
{
    auto copy = catalogue.channels[0];
    copy.name = "FL Tweeter (2)";
    // Writing to the list directly bypasses the catalogue's notification, so the screen has to be
    // refreshed by hand. The copy keeps its group and therefore lands last in the first box, at
    // index 4, although it is at the end of the catalogue.
    catalogue.channels.push_back (copy);
    panel->refreshChannels();

    EXPECT_EQ (panel->getButtons().size(), 20);
    // The total counts distinct ids, not buttons: 20 buttons share 19 ids.
    EXPECT_EQ (panel->getTotal(), 19);
    EXPECT_EQ (countText(), u8 ("사용 중: 0 / 19"));

    // The press changes the pressed button only, until the next refresh shows both on.
    const auto frontLeft = deref (panel->getGroupBoxes()[0]).getButtons();
    ASSERT_EQ (frontLeft.size(), 5u);
    auto& first = deref (frontLeft[0]);
    auto& second = deref (frontLeft[4]);
    ASSERT_EQ (first.id, "fl_tw");
    ASSERT_EQ (second.id, "fl_tw");

    press (second);
    EXPECT_TRUE (second.on);
    EXPECT_FALSE (first.on);
    EXPECT_EQ (countText(), u8 ("사용 중: 1 / 19"));

    // The rebuild sets each button from the enabled set, and both buttons carry the one id in it.
    // The references taken above belong to the old buttons, so the count below reads the list
    // afresh.
    panel->refreshChannels();
    int onButtons = 0;
    for (auto* b : panel->getButtons())
        onButtons += b->on ? 1 : 0;
    EXPECT_EQ (onButtons, 2);
}

TEST_F (ChannelsPanelTest, AnEmptyCatalogueShowsNothingAndCountsZero)
{
    panel->enableAll();

    // Each removal notifies the screen, which drops that id from its set and relays what is left.
    // The set shrinks along with the catalogue until the last relay is empty.
    while (! catalogue.channels.empty())
        catalogue.removeChannel (catalogue.channels.front().id);

    EXPECT_TRUE (panel->getGroupBoxes().isEmpty());
    EXPECT_TRUE (panel->getButtons().isEmpty());
    EXPECT_TRUE (panel->enabled.empty());
    EXPECT_TRUE (relayed.back().empty());
    EXPECT_EQ (countText(), u8 ("사용 중: 0 / 0"));
    EXPECT_EQ (panel->getContent().getHeight(), 0);

    // Switching all on with no channels has no id to add, so the set stays empty and the count
    // stays 0 / 0.
    panel->getAllOnButton().onClick();
    EXPECT_TRUE (panel->enabled.empty());
    EXPECT_EQ (countText(), u8 ("사용 중: 0 / 0"));
}

//==================================================================================================
// Layout

TEST_F (ChannelsPanelTest, ControlsSitAboveTheScrollingBoxes)
{
    // The screen is 1140 by 800 with a margin of 10. Along the row each control starts 4 pixels
    // after the one before it, as in 12 + 86 + 4 = 102, and the count label takes the rest up to
    // 1128. The scrolling area starts 10 below the row, at 64 + 30 + 10 = 104, and ends at 790.
    EXPECT_EQ (panel->getHintLabel().getBounds(), juce::Rectangle<int> (10, 10, 1120, 46));
    EXPECT_EQ (panel->getAllOnButton().getBounds(), juce::Rectangle<int> (12, 64, 86, 30));
    EXPECT_EQ (panel->getAllOffButton().getBounds(), juce::Rectangle<int> (102, 64, 86, 30));
    EXPECT_EQ (panel->getEditButton().getBounds(), juce::Rectangle<int> (192, 64, 106, 30));
    EXPECT_EQ (panel->getCountLabel().getBounds(), juce::Rectangle<int> (302, 64, 826, 30));
    EXPECT_EQ (panel->getCountLabel().getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (panel->getViewport().getBounds(), juce::Rectangle<int> (10, 104, 1120, 686));
    EXPECT_EQ (panel->getViewport().getViewedComponent(), &panel->getContent());
    EXPECT_FALSE (panel->getViewport().isHorizontalScrollBarShown());

    // Buttons inside a box: one every 42 pixels below the group name.
    const auto& box = deref (panel->getGroupBoxes()[0]);
    ASSERT_EQ (box.getButtons().size(), 4u);
    EXPECT_EQ (box.getButtons()[0]->getBounds(), juce::Rectangle<int> (6, 28, box.getWidth() - 12, 38));
    // The step of 42 is a button of 38 and a gap of 4, so the fourth button starts at 28 + 126 =
    // 154.
    EXPECT_EQ (box.getButtons()[3]->getBounds(), juce::Rectangle<int> (6, 28 + 3 * 42, box.getWidth() - 12, 38));

    // Nothing goes negative on a tiny screen.
    panel->setSize (5, 5);
    // A width of 5 less the two margins of 10 would be -15; it is held at 0.
    EXPECT_EQ (panel->getViewport().getWidth(), 0);
    EXPECT_EQ (deref (panel->getGroupBoxes()[0]).getWidth(), 0);
}

TEST_F (ChannelsPanelTest, BoxesFlowIntoColumnsOfAtLeast260Pixels)
{
    // Default group heights: 4, 2, 4, 3, 3 and 3 buttons give 212, 124, 212, 168, 168, 168.
    struct Case
    {
        int screenWidth;
        int columnWidth;
        std::vector<int> xs, ys;
        int contentHeight;
    };

    // The width for columns is the screen's less 20. It holds as many columns of 260 as fit, and
    // these share it evenly: 539 leaves 519, so one column; 540 leaves 520, so two of 260; 1140
    // leaves 1120, so four of 280. A row is as high as its tallest box, with 10 between rows and
    // none after the last. With two columns the rows start at 0, 222 and 444, and the content ends
    // at 444 + 168 = 612.
    const Case cases[] = {
        { 539, 519, { 4, 4, 4, 4, 4, 4 }, { 0, 222, 356, 578, 756, 934 }, 1102 },
        { 540, 260, { 4, 264, 4, 264, 4, 264 }, { 0, 0, 222, 222, 444, 444 }, 612 },
        { 800, 260, { 4, 264, 524, 4, 264, 524 }, { 0, 0, 0, 222, 222, 222 }, 390 },
        { 1140, 280, { 4, 284, 564, 844, 4, 284 }, { 0, 0, 0, 0, 222, 222 }, 390 },
    };

    for (const auto& c : cases)
    {
        panel->setSize (c.screenWidth, 800);

        for (int i = 0; i < 6; ++i)
        {
            const auto* box = panel->getGroupBoxes()[i];
            // A box stands 4 pixels inside its column on both sides, which gives the x values of
            // 4, 264 and so on and the width of the column less 8.
            EXPECT_EQ (box->getX(), c.xs[static_cast<size_t> (i)]) << c.screenWidth << " box " << i;
            EXPECT_EQ (box->getY(), c.ys[static_cast<size_t> (i)]) << c.screenWidth << " box " << i;
            EXPECT_EQ (box->getWidth(), c.columnWidth - 8) << c.screenWidth;
            // A box keeps the height for its own buttons and isn't stretched to the row, so the
            // box of two stays at 124 beside one of 212.
            EXPECT_EQ (box->getHeight(), ChannelGroupBox::preferredHeight (static_cast<int> (box->getButtons().size())));
        }

        EXPECT_EQ (panel->getContent().getHeight(), c.contentHeight) << c.screenWidth;
        // The full width is kept even when the content is higher than the view, as with 1102 in
        // 686 at a screen width of 539.
        EXPECT_EQ (panel->getContent().getWidth(), c.screenWidth - 20);
    }
}

TEST_F (ChannelsPanelTest, ARefreshKeepsTheScrollPosition)
{
    // At this width there is one column, 1102 high, and the view is 400 - 114 = 286 high. The
    // furthest scroll position is therefore 816 and 300 can be reached; the assertion after it
    // guards against a layout where it can't.
    panel->setSize (539, 400);
    panel->getViewport().setViewPosition (0, 300);
    ASSERT_EQ (panel->getViewport().getViewPositionY(), 300);

    panel->refreshChannels();
    EXPECT_EQ (panel->getViewport().getViewPositionY(), 300);
}

//==================================================================================================
// The shared components on their own

TEST (ChannelGroupBox, ShowsButtonsItDoesNotOwn)
{
    ChannelGroupDef def { u8 ("도어"), {} };
    ChannelGroupBox box (def);
    EXPECT_EQ (box.getGroupName(), u8 ("도어"));
    EXPECT_EQ (box.getNumChildComponents(), 0);

    ChannelBtn a ("a", "A", juce::Colours::red, "1k-20kHz"), b ("b", "B", juce::Colours::blue, {});
    box.addChannel (&a);
    box.addChannel (&b);
    // A null button is ignored: the list below still holds two entries.
    box.addChannel (nullptr);

    EXPECT_EQ (box.getButtons(), (std::vector<ChannelBtn*> { &a, &b }));
    EXPECT_EQ (a.getParentComponent(), &box);
    EXPECT_TRUE (b.isVisible());

    // The height is 36 plus 44 for each button, so two give 124. Buttons stand only 42 apart, so
    // the space under the last one grows a little with their number.
    EXPECT_EQ (ChannelGroupBox::preferredHeight (0), 36);
    EXPECT_EQ (ChannelGroupBox::preferredHeight (2), 124);

    box.setSize (200, ChannelGroupBox::preferredHeight (2));
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (6, 28, 188, 38));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (6, 70, 188, 38));

    box.setSize (8, 10);
    // A box 8 wide less 6 on each side would make the button -4 wide; the width stops at 0.
    EXPECT_EQ (a.getWidth(), 0);

    // The box holds plain pointers to these two locals, which are destroyed before it, so they are
    // detached first.
    box.removeAllChildren();
}

TEST (ChannelBtn, APressFlipsAndReportsIdAndNewState)
{
    ChannelBtn b (u8 ("도어_트위터"), u8 ("도어 트위터"), juce::Colour (0xff5eead4), "1k-20kHz");
    EXPECT_FALSE (b.on);
    EXPECT_EQ (b.id, u8 ("도어_트위터"));
    EXPECT_EQ (b.name, u8 ("도어 트위터"));
    EXPECT_EQ (b.colour, juce::Colour (0xff5eead4));
    EXPECT_EQ (b.bandLabel, "1k-20kHz");
    b.setSize (200, 38);

    // Without a receiver.
    press (b);
    EXPECT_TRUE (b.on);

    std::vector<std::pair<juce::String, bool>> calls;
    b.onToggle = [&calls] (const juce::String& id, bool on) { calls.emplace_back (id, on); };
    press (b);
    press (b);
    ASSERT_EQ (calls.size(), 2u);
    // The press without a receiver had already switched the button on, so the first reported state
    // is off. The callback gets the state after the flip.
    EXPECT_EQ (calls[0], std::make_pair (u8 ("도어_트위터"), false));
    EXPECT_EQ (calls[1], std::make_pair (u8 ("도어_트위터"), true));

    // A receiver may delete the button it was called from.
    auto owned = std::make_unique<ChannelBtn> ("x", "X", juce::Colours::white, "");
    juce::String seen;
    // The id is read after the button is gone, and the callback is itself stored in the button.
    // This works only if the button runs a copy of the callback and hands it a copy of the id, so
    // keep both copies when changing the press handling.
    owned->onToggle = [&owned, &seen] (const juce::String& id, bool) { owned.reset(); seen = id; };
    press (*owned);
    EXPECT_TRUE (owned == nullptr);
    EXPECT_EQ (seen, "x");
}

//==================================================================================================
// The editor's windows and the screen's lifetime

TEST_F (ChannelsPanelOnDisplay, TheEditButtonOpensAnotherWindowEachTime)
{
    panel->getEditButton().onClick();
    panel->getEditButton().onClick();

    const auto windows = panel->getOpenEditWindows();
    ASSERT_EQ (windows.size(), 2u);
    EXPECT_NE (windows[0], windows[1]);

    auto* dialog = dynamic_cast<ChannelEditDialog*> (windows[0]->getContentComponent());
    ASSERT_NE (dialog, nullptr);

    // It edits the screen's catalogue: an addition there reaches this screen.
    dialog->getNameInput().setText ("Extra");
    dialog->getAddButton().onClick();
    // The id is the name in lower case. The window was opened by the screen, so its addition
    // reaches the screen through the fixture's notification.
    EXPECT_NE (findButton ("extra"), nullptr);
    EXPECT_EQ (channelsInFile (file).size(), 20u);

    // Closed windows are forgotten.
    dialog->getCloseButton().onClick();
    EXPECT_TRUE (pumpUntil ([this] { return panel->getOpenEditWindows().size() < 2; }, 20000))
        << "hang guard: the posted close never ran";
    ASSERT_EQ (panel->getOpenEditWindows().size(), 1u);
    EXPECT_EQ (panel->getOpenEditWindows()[0], windows[1]);
}

TEST_F (ChannelsPanelOnDisplay, DestroyingTheScreenClosesItsEditorsOnce)
{
    panel->getEditButton().onClick();
    panel->getEditButton().onClick();
    auto windows = panel->getOpenEditWindows();
    ASSERT_EQ (windows.size(), 2u);

    // These pointers become null when their windows are deleted, which lets the test look at them
    // after the screen is gone. The plain pointers in the list would dangle.
    juce::Component::SafePointer<juce::DocumentWindow> open (windows[0]);
    juce::Component::SafePointer<juce::DocumentWindow> closing (windows[1]);

    // One window has its close already posted when the screen goes away.
    closing->closeButtonPressed();

    // The screen goes before TearDown here, so the test cuts the notification itself. The addition
    // at the end would otherwise call refreshChannels on a null panel.
    catalogue.onChanged = nullptr;
    panel.reset();

    // Checked before the queue runs: the screen's destructor deletes both windows itself and
    // doesn't wait for the posted close.
    EXPECT_EQ (open.getComponent(), nullptr);
    EXPECT_EQ (closing.getComponent(), nullptr);

    // The posted close finds nothing, and the catalogue is still usable.
    testsupport::runPendingMessages();
    // The catalogue writes its file without any screen attached, so the 19 defaults and this
    // channel make 20. An empty group name is accepted.
    catalogue.addChannel ("After", {}, 0, 0);
    EXPECT_EQ (channelsInFile (file).size(), 20u);
}

} // namespace channels_panel_test
