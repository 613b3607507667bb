#include "setup/ChannelEditDialog.h"

#include "core/ChannelCatalogueFile.h"
#include "tests/setup/ChannelTestSupport.h"
#include "tests/setup/WindowTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace channel_edit_dialog_test
{

namespace
{
    using channeltest::channelsInFile;
    using testsupport::deref;
    using testsupport::itemTexts;
    using testsupport::pump;
    using testsupport::pumpUntil;
    using testsupport::u8;

    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    // A choice in a combo box, announced at once (a user's choice is announced through the queue).
    void pick (juce::ComboBox& combo, int itemId)
    {
        combo.setSelectedId (itemId, juce::sendNotificationSync);
    }

    // A copy of the channel with that id; an empty record (empty id) when there is none.
    ChannelDef findIn (const std::vector<ChannelDef>& list, const juce::String& id)
    {
        for (const auto& c : list)
            if (c.id == id)
                return c;

        return {};
    }

    // Edits a name label the way a user does: double click opens the editor, then return commits
    // (the editor posts the key, so the queue has to run). The editor takes the keyboard focus,
    // so the label must be on screen: only the *OnDisplay* tests edit names.
    void editName (juce::Label& label, const juce::String& newText)
    {
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (newText, false);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([&label] { return ! label.isBeingEdited(); }, 20000))
            << "hang guard: the editor never took the return key";
    }

    // The catalogue on a file of its own, with a count of its change notifications.
    struct ChannelEditDialogTest : ::testing::Test
    {
        testsupport::ScopedSettingsFolder settings;
        testsupport::TempFolder temp;
        juce::File file = temp.file ("channel_catalogue.json");
        ChannelCatalogue catalogue { file };
        int changes = 0;

        void SetUp() override { catalogue.onChanged = [this] { ++changes; }; }

        const ChannelEditDialog::Row& rowOf (const ChannelEditDialog& dialog, const juce::String& id)
        {
            for (const auto& row : dialog.getRows())
                if (row.id == id)
                    return row;

            ADD_FAILURE() << "no row for " << id;
            return dialog.getRows().front();
        }
    };

    // The same on a display, for the tests that open windows or edit names.
    struct ChannelEditDialogOnDisplay : ChannelEditDialogTest
    {
        void SetUp() override
        {
            windowtest::skipWithoutDisplay();
            if (IsSkipped() || HasFatalFailure())
                return;

            ChannelEditDialogTest::SetUp();
        }
    };
}

//==================================================================================================
// What the dialog shows

TEST_F (ChannelEditDialogTest, ListsEveryChannelGroupedWithItsCurrentValues)
{
    ChannelEditDialog dialog (catalogue);

    EXPECT_EQ (dialog.getWidth(), 620);
    EXPECT_EQ (dialog.getHeight(), 680);

    EXPECT_EQ (dialog.getTitleLabel().getText(), u8 ("채널 편집"));
    EXPECT_EQ (dialog.getHintLabel().getText(),
               u8 ("이름을 두 번 클릭하면 바꿀 수 있습니다. 드라이버 종류와 좌우는 크로스오버 기본값과 크로스오버 화면의 \"L/R 연결\"에 쓰입니다."));
    EXPECT_EQ (dialog.getNewChannelLabel().getText(), u8 ("+ 새 채널"));
    EXPECT_EQ (dialog.getNameInput().getTextToShowWhenEmpty(), u8 ("이름 (예: Midrange 1)"));
    EXPECT_EQ (dialog.getGroupInput().getTextWhenNothingSelected(), u8 ("그룹 (기존 선택 또는 새로 입력)"));
    EXPECT_TRUE (dialog.getGroupInput().isTextEditable());
    EXPECT_EQ (dialog.getAddButton().getButtonText(), u8 ("추가"));
    EXPECT_EQ (dialog.getCloseButton().getButtonText(), u8 ("닫기"));

    EXPECT_EQ (itemTexts (dialog.getDriverTypeInput()),
               (juce::StringArray { u8 ("트위터"), u8 ("미드레인지"), u8 ("미드우퍼"), u8 ("우퍼"), u8 ("서브우퍼"), u8 ("기타") }));
    EXPECT_EQ (dialog.getDriverTypeInput().getSelectedId(), 2);
    EXPECT_EQ (itemTexts (dialog.getSideInput()),
               (juce::StringArray { u8 ("좌 (L)"), u8 ("우 (R)"), u8 ("중앙"), u8 ("없음") }));
    EXPECT_EQ (dialog.getSideInput().getSelectedId(), 1);

    const juce::StringArray groups { "Front Left", "Center (Dash)", "Front Right", "Rear Left", "Subwoofer", "Rear Right" };
    EXPECT_EQ (itemTexts (dialog.getGroupInput()), groups);
    EXPECT_EQ (dialog.getGroupInput().getItemId (5), 6);
    EXPECT_TRUE (dialog.getGroupInput().getText().isEmpty());

    ASSERT_EQ (dialog.getNumHeaders(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (deref (dialog.getHeader (i)).getText(), groups[i]);

    EXPECT_EQ (dialog.getGroupSizes(), (std::vector<int> { 4, 2, 4, 3, 3, 3 }));

    // Group order, then catalogue order within the group.
    const juce::StringArray order { "fl_tw", "fl_mr", "fl_mw", "fl_wf", "ce_tw", "ce_wf", "fr_tw", "fr_mr", "fr_mw", "fr_wf",
                                    "rl_tw", "rl_mr", "rl_wf", "sub_l", "sub_c", "sub_r", "rr_tw", "rr_mr", "rr_wf" };
    ASSERT_EQ (dialog.getRows().size(), 19u);

    for (size_t i = 0; i < 19; ++i)
    {
        const auto& row = dialog.getRows()[i];
        const auto channel = findIn (catalogue.channels, row.id);
        EXPECT_EQ (row.id, order[static_cast<int> (i)]);
        EXPECT_EQ (row.name->getText(), channel.name);
        EXPECT_EQ (row.name->findColour (juce::Label::textColourId), channel.colour);
        EXPECT_EQ (row.driverType->getSelectedId(), channel.driverType + 1);
        EXPECT_EQ (row.side->getSelectedId(), channel.side + 1);
        EXPECT_EQ (row.remove->getButtonText(), u8 ("삭제"));
        EXPECT_EQ (row.name->getTooltip(), u8 ("이름을 두 번 클릭하면 바꿀 수 있습니다."));

        // Double click only; leaving the editor keeps what was typed.
        EXPECT_FALSE (row.name->isEditableOnSingleClick());
        EXPECT_TRUE (row.name->isEditableOnDoubleClick());
        EXPECT_FALSE (row.name->doesLossOfFocusDiscardChanges());
    }

    EXPECT_EQ (changes, 0);
}

TEST_F (ChannelEditDialogTest, CodesOutsideTheTablesSelectNothing)
{
    ChannelEditDialog::Row const* odd = nullptr;
    catalogue.channels[0].driverType = 9;
    catalogue.channels[0].side = -1;
    catalogue.channels[1].side = 4;

    ChannelEditDialog dialog (catalogue);
    odd = &rowOf (dialog, "fl_tw");
    EXPECT_EQ (odd->driverType->getSelectedId(), 0);
    EXPECT_EQ (odd->side->getSelectedId(), 0);
    EXPECT_EQ (rowOf (dialog, "fl_mr").side->getSelectedId(), 0);
    EXPECT_EQ (rowOf (dialog, "fl_mr").driverType->getSelectedId(), 2);
}

TEST_F (ChannelEditDialogTest, SideItemIdsMapToCodesClamped)
{
    const std::pair<int, int> cases[] = { { -7, 0 }, { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 3 }, { 99, 3 } };

    for (const auto& [itemId, side] : cases)
        EXPECT_EQ (ChannelEditDialog::sideFromItemId (itemId), side) << "item id " << itemId;
}

TEST_F (ChannelEditDialogTest, LayoutFollowsTheWorkArea)
{
    ChannelEditDialog dialog (catalogue);

    EXPECT_EQ (dialog.getTitleLabel().getBounds(), juce::Rectangle<int> (28, 28, 564, 34));
    EXPECT_EQ (dialog.getHintLabel().getBounds(), juce::Rectangle<int> (28, 66, 564, 32));
    EXPECT_EQ (dialog.getCloseButton().getBounds(), juce::Rectangle<int> (452, 606, 140, 46));
    EXPECT_EQ (dialog.getNewChannelLabel().getBounds(), juce::Rectangle<int> (28, 580, 564, 18));
    // The add button takes the width its text needs (here 69: the default look and feel's 16 px
    // font plus the button's height); the name and group inputs give it up, 160 : 170.
    const auto addWidth = dialog.getAddButton().getBestWidthForHeight (42);
    EXPECT_EQ (addWidth, 69);
    EXPECT_EQ (dialog.getNameInput().getBounds(), juce::Rectangle<int> (30, 536, 137, 42));
    EXPECT_EQ (dialog.getGroupInput().getBounds(), juce::Rectangle<int> (171, 536, 146, 42));
    EXPECT_EQ (dialog.getDriverTypeInput().getBounds(), juce::Rectangle<int> (321, 536, 106, 42));
    EXPECT_EQ (dialog.getSideInput().getBounds(), juce::Rectangle<int> (431, 536, 86, 42));
    EXPECT_EQ (dialog.getAddButton().getBounds(), juce::Rectangle<int> (521, 536, addWidth, 42));
    EXPECT_EQ (dialog.getViewport().getBounds(), juce::Rectangle<int> (28, 106, 564, 420));

    // Rows: header 28, each channel 34, 8 after each group.
    EXPECT_EQ (deref (dialog.getHeader (0)).getBounds(), juce::Rectangle<int> (0, 0, 564, 24));
    const auto& first = dialog.getRows()[0];
    EXPECT_EQ (first.name->getBounds(), juce::Rectangle<int> (0, 28, 170, 30));
    EXPECT_EQ (first.driverType->getBounds(), juce::Rectangle<int> (174, 28, 130, 30));
    EXPECT_EQ (first.side->getBounds(), juce::Rectangle<int> (308, 28, 100, 30));
    EXPECT_EQ (first.remove->getBounds(), juce::Rectangle<int> (412, 28, 60, 30));
    EXPECT_EQ (deref (dialog.getHeader (1)).getY(), 28 + 4 * 34 + 8);
    EXPECT_EQ (dialog.getRows()[4].name->getY(), 28 + 4 * 34 + 8 + 28);
    EXPECT_EQ (dialog.getRowsComponent().getHeight(), 6 * (28 + 8) + 19 * 34);
    EXPECT_EQ (dialog.getRowsComponent().getWidth(), 564);

    // Wide: the inputs stop at 160 and 170, the add button takes the rest.
    dialog.setSize (1000, 680);
    EXPECT_EQ (dialog.getNameInput().getWidth(), 156);
    EXPECT_EQ (dialog.getGroupInput().getWidth(), 166);
    EXPECT_EQ (dialog.getAddButton().getBounds(), juce::Rectangle<int> (560, 536, 1000 - 56 - 530 - 4, 42));

    // At the window's narrowest the driver type and side keep their widths and the add button its.
    dialog.setSize (480, 680);
    EXPECT_EQ (dialog.getDriverTypeInput().getWidth(), 106);
    EXPECT_EQ (dialog.getSideInput().getWidth(), 86);
    EXPECT_EQ (dialog.getAddButton().getWidth(), addWidth);
    EXPECT_EQ (dialog.getNameInput().getWidth() + dialog.getGroupInput().getWidth(), 424 - (addWidth + 4) - 200 - 2 * 4);

    // A narrow dialog: the close button takes the whole strip, nothing goes negative.
    dialog.setSize (100, 50);
    EXPECT_EQ (dialog.getCloseButton().getWidth(), 44);
    EXPECT_EQ (dialog.getViewport().getHeight(), 0);
    EXPECT_EQ (dialog.getAddButton().getWidth(), 0);
}

namespace
{
    // Where a button's look and feel drew its text: the pixels that change when the text is taken
    // away. Empty when nothing was drawn.
    juce::Rectangle<int> textInk (juce::TextButton& button)
    {
        const auto text = button.getButtonText();
        const auto with = button.createComponentSnapshot (button.getLocalBounds());
        button.setButtonText ({});
        const auto without = button.createComponentSnapshot (button.getLocalBounds());
        button.setButtonText (text);

        juce::Rectangle<int> ink;
        for (int y = 0; y < with.getHeight(); ++y)
            for (int x = 0; x < with.getWidth(); ++x)
                if (with.getPixelAt (x, y) != without.getPixelAt (x, y))
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        return ink;
    }
}

// A text cut to "+ ..." or squeezed is drawn narrower than the text is in the look and feel's
// font; a text that fits is drawn at that width, inside the button.
TEST_F (ChannelEditDialogTest, ButtonTextsAreDrawnWholeInTheLookAndFeelsFont)
{
    ChannelEditDialog dialog (catalogue);

    for (auto* button : { &dialog.getAddButton(), &dialog.getCloseButton(), dialog.getRows().front().remove.get() })
    {
        const auto text = button->getButtonText();
        const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
        const auto textWidth = font.getStringWidthFloat (text);
        const auto ink = textInk (*button);

        SCOPED_TRACE (text.toStdString());
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_GE (static_cast<float> (ink.getWidth()), 0.9f * textWidth) << "drawn " << ink.getWidth() << " px of " << textWidth;
        EXPECT_GE (ink.getX(), 2);
        EXPECT_LE (ink.getRight(), button->getWidth() - 2);

        // One line: a wrapped text would stand about twice as tall as the font's ascent.
        EXPECT_LE (static_cast<float> (ink.getHeight()), font.getHeight());
    }
}

//==================================================================================================
// Adding

TEST_F (ChannelEditDialogTest, AddingWithAnEmptyGroupListsTheChannelUnderCustom)
{
    ChannelEditDialog dialog (catalogue);

    dialog.getNameInput().setText ("Midrange 1");
    dialog.getDriverTypeInput().setSelectedId (2);    // 미드레인지
    dialog.getSideInput().setSelectedId (1);          // 좌 (L)
    dialog.getAddButton().onClick();

    EXPECT_EQ (changes, 1);

    const auto saved = channelsInFile (file);
    ASSERT_EQ (saved.size(), 20u);
    EXPECT_EQ (saved.back().id, "midrange_1");
    EXPECT_EQ (saved.back().name, "Midrange 1");
    EXPECT_EQ (saved.back().group, "Custom");
    EXPECT_EQ (saved.back().driverType, 1);
    EXPECT_EQ (saved.back().side, 0);
    EXPECT_EQ (saved.back().bandLabel, "150-8kHz");
    EXPECT_EQ (saved.back().colour, juce::Colour (0xff8b5cf6));
    EXPECT_TRUE (saved.back().pairId.isEmpty());

    ASSERT_EQ (dialog.getNumHeaders(), 7);
    EXPECT_EQ (deref (dialog.getHeader (6)).getText(), "Custom");
    EXPECT_EQ (dialog.getGroupSizes().back(), 1);
    ASSERT_EQ (dialog.getRows().size(), 20u);
    EXPECT_EQ (dialog.getRows().back().id, "midrange_1");
    EXPECT_EQ (dialog.getRows().back().name->getText(), "Midrange 1");

    EXPECT_EQ (dialog.getGroupInput().getNumItems(), 7);
    EXPECT_EQ (dialog.getGroupInput().getItemText (6), "Custom");
    EXPECT_EQ (dialog.getGroupInput().getItemId (6), 7);

    // The name is cleared; group, driver type and side stay for the next channel.
    EXPECT_TRUE (dialog.getNameInput().getText().isEmpty());
    EXPECT_TRUE (dialog.getGroupInput().getText().isEmpty());
    EXPECT_EQ (dialog.getDriverTypeInput().getSelectedId(), 2);
    EXPECT_EQ (dialog.getSideInput().getSelectedId(), 1);

    // The same name again: a second row with an equal name and its own id.
    dialog.getNameInput().setText ("Midrange 1");
    dialog.getAddButton().onClick();

    EXPECT_EQ (changes, 2);
    ASSERT_EQ (dialog.getRows().size(), 21u);
    EXPECT_EQ (dialog.getGroupSizes().back(), 2);
    EXPECT_EQ (dialog.getRows()[19].name->getText(), dialog.getRows()[20].name->getText());
    EXPECT_EQ (dialog.getRows()[19].id, "midrange_1");
    EXPECT_EQ (dialog.getRows()[20].id, "midrange_1_2");
    EXPECT_EQ (dialog.getGroupInput().getNumItems(), 7);
}

TEST_F (ChannelEditDialogTest, AddingAHangulNameIntoATypedGroup)
{
    ChannelEditDialog dialog (catalogue);

    dialog.getNameInput().setText (u8 ("  도어 트위터 "));
    dialog.getGroupInput().setText (u8 (" 도어 좌"), juce::dontSendNotification);
    dialog.getDriverTypeInput().setSelectedId (1);    // 트위터
    dialog.getSideInput().setSelectedId (2);          // 우 (R)
    dialog.getAddButton().onClick();

    const auto added = findIn (channelsInFile (file), u8 ("도어_트위터"));
    EXPECT_EQ (added.id, u8 ("도어_트위터"));
    EXPECT_EQ (added.name, u8 ("도어 트위터"));
    EXPECT_EQ (added.group, u8 ("도어 좌"));
    EXPECT_EQ (added.driverType, 0);
    EXPECT_EQ (added.side, 1);

    EXPECT_EQ (deref (dialog.getHeader (dialog.getNumHeaders() - 1)).getText(), u8 ("도어 좌"));
    EXPECT_TRUE (itemTexts (dialog.getGroupInput()).contains (u8 ("도어 좌")));

    // What was typed stays in the group input.
    EXPECT_EQ (dialog.getGroupInput().getText(), u8 (" 도어 좌"));

    // Picking the new group for a second channel puts it in the same group.
    dialog.getGroupInput().setText (u8 ("도어 좌"), juce::dontSendNotification);
    dialog.getNameInput().setText (u8 ("도어 우퍼"));
    dialog.getAddButton().onClick();
    EXPECT_EQ (dialog.getGroupSizes().back(), 2);
    EXPECT_EQ (dialog.getRows().back().id, u8 ("도어_우퍼"));
}

TEST_F (ChannelEditDialogTest, ABlankNameAddsNothingAndSaysNothing)
{
    ChannelEditDialog dialog (catalogue);
    const auto before = bytesOf (file);
    const auto* firstNameLabel = dialog.getRows().front().name.get();
    auto& input = dialog.getNameInput();

    // Typed or pasted: the one-line input turns a pasted line break into a space.
    for (const auto* blank : { "", "   ", "\t \n", "\xe3\x80\x80" /* ideographic space */ })
    {
        input.clear();
        input.insertTextAtCaret (u8 (blank));
        const auto typed = input.getText();
        dialog.getGroupInput().setText ("Somewhere", juce::dontSendNotification);
        dialog.getAddButton().onClick();

        EXPECT_EQ (changes, 0) << blank;
        EXPECT_EQ (catalogue.channels.size(), 19u);
        EXPECT_EQ (dialog.getRows().size(), 19u);
        EXPECT_EQ (input.getText(), typed);
        EXPECT_FALSE (typed.containsAnyOf ("\r\n"));
    }

    // Not even rebuilt.
    EXPECT_EQ (dialog.getRows().front().name.get(), firstNameLabel);
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (dialog.getNumChildComponents(), 10);
}

//==================================================================================================
// Editing

TEST_F (ChannelEditDialogTest, ChangingSidesAndTypesRepairsPairsWithoutRebuildingTheList)
{
    ChannelEditDialog dialog (catalogue);
    const auto& flTweeter = rowOf (dialog, "fl_tw");
    const auto* labelBefore = flTweeter.name.get();

    // FL Tweeter to the centre: both sides lose their pair.
    pick (*flTweeter.side, 3);
    EXPECT_EQ (changes, 1);
    {
        const auto saved = channelsInFile (file);
        EXPECT_EQ (findIn (saved, "fl_tw").side, 2);
        EXPECT_TRUE (findIn (saved, "fl_tw").pairId.isEmpty());
        EXPECT_TRUE (findIn (saved, "fr_tw").pairId.isEmpty());
        EXPECT_EQ (findIn (saved, "fl_tw").name, "FL Tweeter");
        EXPECT_EQ (findIn (saved, "fl_tw").driverType, 0);
    }

    EXPECT_EQ (&rowOf (dialog, "fl_tw"), &dialog.getRows().front());
    EXPECT_EQ (dialog.getRows().front().name.get(), labelBefore);

    // Back to the left: paired again.
    pick (*flTweeter.side, 1);
    EXPECT_EQ (findIn (channelsInFile (file), "fl_tw").pairId, "fr_tw");
    EXPECT_EQ (findIn (channelsInFile (file), "fr_tw").pairId, "fl_tw");

    // FL Tweeter becomes a midrange: it pairs with FR Midrange.
    pick (*flTweeter.driverType, 2);
    {
        const auto saved = channelsInFile (file);
        EXPECT_EQ (findIn (saved, "fl_tw").driverType, 1);
        EXPECT_EQ (findIn (saved, "fl_tw").bandLabel, "150-8kHz");
        EXPECT_EQ (findIn (saved, "fl_tw").pairId, "fr_mr");
        EXPECT_EQ (findIn (saved, "fr_mr").pairId, "fl_tw");
        EXPECT_TRUE (findIn (saved, "fr_tw").pairId.isEmpty());
    }

    // "기타" has no band label and never pairs.
    pick (*flTweeter.driverType, 6);
    EXPECT_TRUE (findIn (catalogue.channels, "fl_tw").bandLabel.isEmpty());
    EXPECT_TRUE (findIn (catalogue.channels, "fl_tw").pairId.isEmpty());
    EXPECT_EQ (changes, 4);

    // "없음"
    pick (*rowOf (dialog, "sub_l").side, 4);
    EXPECT_EQ (findIn (catalogue.channels, "sub_l").side, 3);
    EXPECT_TRUE (findIn (catalogue.channels, "sub_r").pairId.isEmpty());
    EXPECT_EQ (dialog.getRows().size(), 19u);
}

TEST_F (ChannelEditDialogOnDisplay, RenamingCommitsTrimmedTextAndABlankNameBringsTheOldOneBack)
{
    windowtest::ShownDialog shown (catalogue);
    auto& dialog = shown.dialog();
    auto& label = *rowOf (dialog, "ce_tw").name;

    editName (label, u8 ("  센터 트위터 A "));
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (findIn (channelsInFile (file), "ce_tw").name, u8 ("센터 트위터 A"));

    // Everything else of the channel stays.
    const auto channel = findIn (catalogue.channels, "ce_tw");
    EXPECT_EQ (channel.group, "Center (Dash)");
    EXPECT_EQ (channel.driverType, 0);
    EXPECT_EQ (channel.side, 2);
    EXPECT_EQ (channel.id, "ce_tw");

    const auto before = bytesOf (file);

    for (const auto* blank : { "", "   " })
    {
        editName (label, u8 (blank));
        EXPECT_EQ (label.getText(), u8 ("센터 트위터 A")) << "'" << blank << "'";
        EXPECT_FALSE (label.isBeingEdited());
    }

    EXPECT_EQ (changes, 1);
    EXPECT_EQ (bytesOf (file), before);
}

//==================================================================================================
// Deleting

namespace
{
    // What a dialog lists: its rows' ids, its headers, the group sizes and the group input's items.
    struct Listing
    {
        juce::StringArray ids, headers, groupItems;
        std::vector<int> groupSizes;

        explicit Listing (ChannelEditDialog& dialog) : groupSizes (dialog.getGroupSizes())
        {
            for (const auto& row : dialog.getRows())
                ids.add (row.id);
            for (int i = 0; i < dialog.getNumHeaders(); ++i)
                headers.add (deref (dialog.getHeader (i)).getText());
            auto& groups = dialog.getGroupInput();
            for (int i = 0; i < groups.getNumItems(); ++i)
                groupItems.add (groups.getItemText (i) + "#" + juce::String (groups.getItemId (i)));
        }

        bool operator== (const Listing& o) const
        {
            return ids == o.ids && headers == o.headers && groupItems == o.groupItems && groupSizes == o.groupSizes;
        }
    };

    // A click on a row's delete button as the user makes it: through the message queue.
    void clickDelete (const ChannelEditDialog::Row& row)
    {
        row.remove->triggerClick();
        testsupport::runPendingMessages();
    }
}

TEST_F (ChannelEditDialogTest, DeletingRemovesTheRowAtOnceAndLeavesTheOthersAsTheyAre)
{
    ChannelEditDialog dialog (catalogue);

    // Edits before the deletion: a row's side, and a new channel half typed in.
    pick (*rowOf (dialog, "fl_tw").side, 3);
    dialog.getNameInput().setText (u8 ("도어 트위터"));
    dialog.getGroupInput().setText (u8 ("도어"), juce::dontSendNotification);
    ASSERT_EQ (changes, 1);

    std::vector<const juce::Label*> others;
    for (const auto& row : dialog.getRows())
        if (row.id != "fr_tw")
            others.push_back (row.name.get());

    const auto frMidrangeY = rowOf (dialog, "fr_mr").name->getY();
    const auto height = dialog.getRowsComponent().getHeight();

    clickDelete (rowOf (dialog, "fr_tw"));

    // Gone from the catalogue, its file and the dialog.
    EXPECT_EQ (changes, 2);
    EXPECT_TRUE (findIn (catalogue.channels, "fr_tw").id.isEmpty());
    EXPECT_TRUE (findIn (channelsInFile (file), "fr_tw").id.isEmpty());
    ASSERT_EQ (dialog.getRows().size(), 18u);
    for (const auto& row : dialog.getRows())
        EXPECT_NE (row.id, "fr_tw");
    EXPECT_EQ (dialog.getGroupSizes(), (std::vector<int> { 4, 2, 3, 3, 3, 3 }));

    // The other rows are the same widgets, showing what they showed; the list closes up.
    for (size_t i = 0; i < others.size(); ++i)
        EXPECT_EQ (dialog.getRows()[i].name.get(), others[i]) << i;
    EXPECT_EQ (rowOf (dialog, "fl_tw").side->getSelectedId(), 3);
    EXPECT_EQ (findIn (catalogue.channels, "fl_tw").side, 2);
    EXPECT_EQ (rowOf (dialog, "fr_mr").name->getY(), frMidrangeY - 34);
    EXPECT_EQ (dialog.getRowsComponent().getHeight(), height - 34);
    EXPECT_EQ (dialog.getNameInput().getText(), u8 ("도어 트위터"));
    EXPECT_EQ (dialog.getGroupInput().getText(), u8 ("도어"));

    // The last channels of a group take its header and its group item with them. The dialog then
    // lists exactly what a new one on the same catalogue lists.
    clickDelete (rowOf (dialog, "ce_tw"));
    EXPECT_EQ (deref (dialog.getHeader (1)).getText(), "Center (Dash)");
    clickDelete (rowOf (dialog, "ce_wf"));
    EXPECT_EQ (changes, 4);
    EXPECT_EQ (dialog.getNumHeaders(), 5);
    EXPECT_EQ (deref (dialog.getHeader (1)).getText(), "Front Right");
    EXPECT_FALSE (itemTexts (dialog.getGroupInput()).contains ("Center (Dash)"));
    EXPECT_EQ (dialog.getGroupInput().getText(), u8 ("도어"));
    EXPECT_EQ (rowOf (dialog, "fr_mr").name->getY(), 28 + 4 * 34 + 8 + 28);

    ChannelEditDialog fresh (catalogue);
    EXPECT_TRUE (Listing (dialog) == Listing (fresh));

    // Down to nothing.
    while (! dialog.getRows().empty())
        clickDelete (dialog.getRows().front());
    EXPECT_TRUE (catalogue.channels.empty());
    EXPECT_EQ (dialog.getNumHeaders(), 0);
    EXPECT_TRUE (dialog.getGroupSizes().empty());
    EXPECT_EQ (dialog.getGroupInput().getNumItems(), 0);
    EXPECT_EQ (dialog.getRowsComponent().getHeight(), 0);
}

TEST_F (ChannelEditDialogOnDisplay, ARowDeletedInAnotherDialogDoesNothingThereButGoWhenDeleted)
{
    windowtest::ShownDialog shownFirst (catalogue), shownSecond (catalogue);
    auto& first = shownFirst.dialog();
    auto& second = shownSecond.dialog();

    clickDelete (rowOf (first, "fr_tw"));

    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (findIn (channelsInFile (file), "fr_tw").id.isEmpty());
    EXPECT_EQ (channelsInFile (file).size(), 18u);
    EXPECT_TRUE (findIn (catalogue.channels, "fl_tw").pairId.isEmpty());
    EXPECT_EQ (first.getRows().size(), 18u);

    // The dialogs are independent: the other one still lists the channel.
    EXPECT_EQ (second.getRows().size(), 19u);
    const auto& row = rowOf (second, "fr_tw");

    // Its widgets find no channel: nothing saved, nothing announced.
    const auto after = bytesOf (file);
    pick (*row.side, 3);
    pick (*row.driverType, 5);
    editName (*row.name, "Ghost");
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (bytesOf (file), after);
    EXPECT_EQ (catalogue.channels.size(), 18u);

    // Its delete button still saves and announces, and takes the row away.
    file.deleteFile();
    clickDelete (row);
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (channelsInFile (file).size(), 18u);
    EXPECT_EQ (second.getRows().size(), 18u);

    // An addition rebuilds the list from the catalogue.
    second.getNameInput().setText ("New");
    second.getAddButton().onClick();
    EXPECT_EQ (second.getRows().size(), 19u);
    for (const auto& r : second.getRows())
        EXPECT_NE (r.id, "fr_tw");
}

TEST_F (ChannelEditDialogOnDisplay, TwoDialogsAreIndependent)
{
    windowtest::ShownDialog shownFirst (catalogue), shownSecond (catalogue);
    auto& first = shownFirst.dialog();
    auto& second = shownSecond.dialog();

    first.getNameInput().setText (u8 ("추가 채널"));
    first.getAddButton().onClick();

    EXPECT_EQ (first.getRows().size(), 20u);
    EXPECT_EQ (second.getRows().size(), 19u);
    EXPECT_EQ (second.getGroupInput().getNumItems(), 6);

    // A rename in one is not shown in the other, but both act on the one catalogue.
    editName (*first.getRows().front().name, "Renamed");
    EXPECT_EQ (second.getRows().front().name->getText(), "FL Tweeter");
    EXPECT_EQ (findIn (catalogue.channels, "fl_tw").name, "Renamed");
}

//==================================================================================================
// The window

TEST_F (ChannelEditDialogOnDisplay, ShowOpensAResizableWindowWithTheDialog)
{
    auto window = ChannelEditDialog::show (catalogue);
    auto& w = deref (window.getComponent());

    EXPECT_EQ (w.getName(), u8 ("ZEL - 채널 편집"));
    EXPECT_EQ (w.getBackgroundColour(), juce::Colour (0xff080d14));
    EXPECT_TRUE (w.isUsingNativeTitleBar());
    EXPECT_EQ (w.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton,
               juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ (w.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_TRUE (w.isOnDesktop());
    EXPECT_TRUE (w.isVisible());
    EXPECT_TRUE (w.isResizable());

    // Resized by its border, not by a corner grip.
    int corners = 0;
    for (auto* child : w.getChildren())
        corners += dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (corners, 0);

    auto& dialog = deref (dynamic_cast<ChannelEditDialog*> (w.getContentComponent()));
    EXPECT_EQ (dialog.getWidth(), 620);
    EXPECT_EQ (dialog.getHeight(), 680);
    EXPECT_EQ (dialog.getRows().size(), 19u);

    auto& limits = deref (w.getConstrainer());
    EXPECT_EQ (limits.getMinimumWidth(), 480);
    EXPECT_EQ (limits.getMinimumHeight(), 420);
    EXPECT_EQ (limits.getMaximumWidth(), 1200);
    EXPECT_EQ (limits.getMaximumHeight(), 1600);

    // Each call opens another window.
    auto other = ChannelEditDialog::show (catalogue);
    EXPECT_NE (other.getComponent(), window.getComponent());

    ChannelEditDialog::closeNow (window);
    ChannelEditDialog::closeNow (other);
    EXPECT_EQ (window.getComponent(), nullptr);
}

namespace
{
    // Counts how often a component is deleted.
    struct DeletionCounter : juce::ComponentListener
    {
        explicit DeletionCounter (juce::Component& c) { c.addComponentListener (this); }
        void componentBeingDeleted (juce::Component&) override { ++deletions; }
        int deletions = 0;
    };
}

TEST_F (ChannelEditDialogOnDisplay, ClosingTwiceDeletesTheWindowOnceAfterTheHandlerReturned)
{
    enum How { closeButtonTwice, titleBarTwice, titleBarThenCloseButton };

    for (const auto how : { closeButtonTwice, titleBarTwice, titleBarThenCloseButton })
    {
        auto window = ChannelEditDialog::show (catalogue);
        auto& w = deref (window.getComponent());
        DeletionCounter counter (w);
        auto& dialog = deref (dynamic_cast<ChannelEditDialog*> (w.getContentComponent()));

        if (how == closeButtonTwice)
        {
            dialog.getCloseButton().onClick();
            dialog.getCloseButton().onClick();
        }
        else if (how == titleBarTwice)
        {
            w.closeButtonPressed();
            w.closeButtonPressed();
        }
        else
        {
            w.closeButtonPressed();
            dialog.getCloseButton().onClick();
        }

        // Still there: the handler that asked for the closing has not returned to the queue yet.
        EXPECT_NE (window.getComponent(), nullptr) << how;
        EXPECT_EQ (counter.deletions, 0) << how;

        EXPECT_TRUE (pumpUntil ([&window] { return window.getComponent() == nullptr; }, 20000))
            << how << ": hang guard, the posted close never ran";
        EXPECT_EQ (counter.deletions, 1) << how;
    }
}

TEST_F (ChannelEditDialogOnDisplay, AWindowDeletedBeforeItsPostedCloseRunsIsNotDeletedAgain)
{
    auto window = ChannelEditDialog::show (catalogue);
    auto& w = deref (window.getComponent());
    DeletionCounter counter (w);

    w.closeButtonPressed();
    ChannelEditDialog::closeNow (window);
    EXPECT_EQ (counter.deletions, 1);

    testsupport::runPendingMessages();
    EXPECT_EQ (counter.deletions, 1);

    // Closing what is gone is harmless.
    ChannelEditDialog::closeNow (window);
}

} // namespace channel_edit_dialog_test
