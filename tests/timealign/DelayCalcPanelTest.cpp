#include "timealign/DelayCalcPanel.h"

#include "core/AudioEngine.h"
#include "core/Utf8.h"
#include "shell/KoreanFonts.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tests/support/XclipReader.h"
#include "timealign/sweep/DelayCalcAnalysis.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    using testsupport::u8;

    const juce::Colour green { 0xff3ddc97 }, orange { 0xffff9f43 }, red { 0xffff5d6c };
    const juce::Colour pending { 0xff1592c8 }, labelGrey { 0xff93a0b0 };

    // Keeps what the screen copies instead of putting it on the system clipboard.
    struct KeptClipboard final : TextClipboard
    {
        juce::StringArray copies;
        void copyText (const juce::String& text) override { copies.add (text); }
    };

    juce::String hint() { return DelayCalcAnalysis::notFarthestHint(); }

    // The screen over a catalogue of its own (the built-in channels, kept nowhere), whose change
    // notice rebuilds the rows as the main component's hook does.
    struct Screen
    {
        AudioEngine engine;
        ChannelCatalogue catalogue { juce::File() };
        KeptClipboard clipboard;
        std::unique_ptr<DelayCalcPanel> panel;

        explicit Screen (bool emptyCatalogue = false)
        {
            if (emptyCatalogue)
                catalogue.channels.clear();

            panel = std::make_unique<DelayCalcPanel> (engine, catalogue, clipboard);
            panel->setSize (1320, 744);
            catalogue.onChanged = [this] { panel->refreshChannels(); };
        }

        ~Screen() { catalogue.onChanged = nullptr; }

        int indexOf (const juce::String& id) const
        {
            const auto& rows = panel->getRows();
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].id == id)
                    return static_cast<int> (i);
            return -1;
        }

        const DelayCalcPanel::Row& row (const juce::String& id) const
        {
            const int i = indexOf (id);
            if (i < 0)
                throw std::runtime_error ("no row for " + id.toStdString());
            return panel->getRows()[static_cast<size_t> (i)];
        }

        // As the user drags a row's slider.
        void setDistance (const juce::String& id, double cm)
        {
            row (id).slider->setValue (cm, juce::sendNotificationSync);
        }

        // As the user picks a channel in the reference combo.
        void chooseReference (const juce::String& id)
        {
            panel->referenceCombo.setSelectedId (indexOf (id) + 1, juce::sendNotificationSync);
        }

        juce::String referenceId() const { return panel->getRows()[static_cast<size_t> (panel->referenceRow())].id; }

        juce::String delayText (const juce::String& id) const { return row (id).delayLabel->getText(); }
        juce::Colour delayColour (const juce::String& id) const { return row (id).delayLabel->findColour (juce::Label::textColourId); }

        juce::String copy()
        {
            panel->copyButton.triggerClick();
            testsupport::runPendingMessages();
            return clipboard.copies.isEmpty() ? juce::String() : clipboard.copies[clipboard.copies.size() - 1];
        }

        // The reference at 300 cm, a nearer channel at 250 and a farther one at 400, 20 °C; every
        // other channel stays at its starting distance (100..190 cm, all nearer than 300).
        void setUpWorkedExample()
        {
            setDistance ("fl_tw", 250);
            setDistance ("fl_mr", 300);
            setDistance ("fl_mw", 400);
            chooseReference ("fl_mr");
        }
    };
}

//==================================================================================================
// Start-up

// Nothing edited: one row per catalogue channel at 100 + 5 × position, the first channel as the
// reference, so every other row needs a negative delay and the speed line carries the hint.
TEST (DelayCalcPanel, StartsOnTheCatalogueWithTheFirstChannelAsReference)
{
    Screen s;
    auto& p = *s.panel;
    const auto& channels = s.catalogue.channels;
    ASSERT_EQ (p.getRows().size(), channels.size());
    ASSERT_GT (channels.size(), 2u);

    EXPECT_EQ (testsupport::itemTexts (p.referenceCombo).size(), static_cast<int> (channels.size()));
    EXPECT_EQ (p.referenceCombo.getSelectedId(), 1);
    EXPECT_EQ (p.referenceRow(), 0);

    for (size_t i = 0; i < channels.size(); ++i)
    {
        SCOPED_TRACE (channels[i].id);
        const auto& row = p.getRows()[i];
        EXPECT_EQ (row.id, channels[i].id);
        EXPECT_EQ (row.name, channels[i].name);
        EXPECT_EQ (row.nameLabel->getText(), channels[i].name);
        EXPECT_EQ (row.nameLabel->findColour (juce::Label::textColourId), labelGrey);
        EXPECT_EQ (row.distanceCm, 100.0f + 5.0f * static_cast<float> (i));
        EXPECT_EQ (row.slider->getValue(), static_cast<double> (row.distanceCm));
        EXPECT_EQ (row.slider->getMinimum(), 0.0);
        EXPECT_EQ (row.slider->getMaximum(), 500.0);
        EXPECT_EQ (row.slider->getInterval(), 1.0);
        EXPECT_EQ (p.referenceCombo.getItemText (static_cast<int> (i)), channels[i].name);
        EXPECT_EQ (p.referenceCombo.getItemId (static_cast<int> (i)), static_cast<int> (i) + 1);

        const auto font = row.delayLabel->getFont();
        EXPECT_TRUE (KoreanFonts::isMonospaceName (font.getTypefaceName())) << font.getTypefaceName();
        EXPECT_EQ (font.getHeight(), 10.5f);

        if (i == 0)
        {
            EXPECT_EQ (row.delayLabel->getText(), u8 ("100 cm  |  추가 +0.00 ms"));
            EXPECT_EQ (row.delayLabel->findColour (juce::Label::textColourId), green);
        }
        else
        {
            EXPECT_LT (row.delayMs, 0.0f);
            EXPECT_TRUE (row.delayLabel->getText().contains (u8 ("추가 -"))) << row.delayLabel->getText();
        }
    }

    EXPECT_EQ (p.temperatureSlider.getValue(), 20.0);
    EXPECT_EQ (p.temperatureSlider.getMinimum(), -20.0);
    EXPECT_EQ (p.temperatureSlider.getMaximum(), 60.0);
    EXPECT_EQ (p.temperatureSlider.getInterval(), 0.5);
    EXPECT_EQ (p.temperatureLine.getText(), u8 ("온도: 20.0 C"));
    EXPECT_EQ (p.speedLine.getText(), u8 ("음속: 343.42 m/s") + hint());
    EXPECT_EQ (p.calculateButton.getButtonText(), u8 ("계산"));
    EXPECT_EQ (p.copyButton.getButtonText(), u8 ("복사"));
}

//==================================================================================================
// Calculating

TEST (DelayCalcPanel, DistancesAndReferenceFromTheControlsGiveTheDelays)
{
    Screen s;
    auto& p = *s.panel;
    s.setUpWorkedExample();

    EXPECT_EQ (s.referenceId(), "fl_mr");
    EXPECT_EQ (s.delayText ("fl_tw"), u8 ("250 cm  |  추가 +1.46 ms"));
    EXPECT_EQ (s.delayText ("fl_mr"), u8 ("300 cm  |  추가 +0.00 ms"));
    EXPECT_EQ (s.delayText ("fl_mw"), u8 ("400 cm  |  추가 -2.91 ms"));
    EXPECT_EQ (s.delayColour ("fl_tw"), orange);
    EXPECT_EQ (s.delayColour ("fl_mr"), green);
    EXPECT_EQ (s.delayColour ("fl_mw"), orange);
    EXPECT_EQ (s.row ("fl_wf").delayLabel->getText(), u8 ("115 cm  |  추가 +5.39 ms"));
    EXPECT_EQ (s.delayColour ("fl_wf"), red);
    EXPECT_EQ (p.speedLine.getText(), u8 ("음속: 343.42 m/s") + hint());

    // The farthest channel as reference: no hint, and no negative delay.
    s.chooseReference ("fl_mw");
    EXPECT_EQ (p.speedLine.getText(), u8 ("음속: 343.42 m/s"));
    EXPECT_EQ (s.delayText ("fl_mr"), u8 ("300 cm  |  추가 +2.91 ms"));
    for (const auto& row : p.getRows())
        EXPECT_GE (row.delayMs, 0.0f) << row.id;

    // Another channel moved to the same largest distance: still the farthest, either way round.
    s.setDistance ("sub_c", 400);
    EXPECT_EQ (p.speedLine.getText(), u8 ("음속: 343.42 m/s"));
    s.chooseReference ("sub_c");
    EXPECT_EQ (p.speedLine.getText(), u8 ("음속: 343.42 m/s"));

    // Warmer air: both lines follow the slider and every delay shrinks by the ratio of the speeds.
    const float before = s.row ("fl_tw").delayMs;
    p.temperatureSlider.setValue (35.0, juce::sendNotificationSync);
    EXPECT_EQ (p.temperatureLine.getText(), u8 ("온도: 35.0 C"));
    EXPECT_EQ (p.speedLine.getText(), u8 ("음속: 352.51 m/s"));
    EXPECT_NEAR (s.row ("fl_tw").delayMs / before, 343.42 / 352.51, 1e-5);

    // The hint returns at this temperature with a nearer reference.
    s.chooseReference ("fl_tw");
    EXPECT_EQ (p.speedLine.getText(), u8 ("음속: 352.51 m/s") + hint());
}

TEST (DelayCalcPanel, CopiesTheTableAsCsvWithTheNegativeDelaysToo)
{
    Screen s;
    s.setUpWorkedExample();

    const auto text = s.copy();
    ASSERT_EQ (s.clipboard.copies.size(), 1);

    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    ASSERT_EQ (lines.size(), static_cast<int> (s.catalogue.channels.size()) + 2);  // header, rows, "" after the last LF
    EXPECT_EQ (lines[0], "Channel,Distance(cm),DelayToAdd(ms)");
    EXPECT_EQ (lines[1], "FL Tweeter,250,1.456");
    EXPECT_EQ (lines[2], "FL Midrange,300,0.000");
    EXPECT_EQ (lines[3], "FL Midwoofer,400,-2.912");
    EXPECT_EQ (lines[4], "FL Woofer,115,5.387");
    EXPECT_EQ (lines[lines.size() - 1], juce::String());
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_EQ (text, s.panel->tableText());
}

// With no channel there is nothing to calculate: the lines keep their texts, and the copy is the
// header alone.
TEST (DelayCalcPanel, AnEmptyCatalogueGivesNoRowsAndCopiesTheHeaderOnly)
{
    Screen s (true);
    auto& p = *s.panel;

    EXPECT_TRUE (p.getRows().empty());
    EXPECT_EQ (p.referenceCombo.getNumItems(), 0);
    EXPECT_EQ (p.speedLine.getText(), u8 ("음속: 343 m/s"));

    p.temperatureSlider.setValue (25.0, juce::sendNotificationSync);
    EXPECT_EQ (p.temperatureLine.getText(), u8 ("온도: 25.0 C"));
    EXPECT_EQ (p.speedLine.getText(), u8 ("음속: 346.45 m/s"));
    p.calculateButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_EQ (p.speedLine.getText(), u8 ("음속: 346.45 m/s"));

    EXPECT_EQ (s.copy(), "Channel,Distance(cm),DelayToAdd(ms)\n");

    // Channels arriving later are calculated at once, at the temperature set meanwhile.
    s.catalogue.channels = ChannelCatalogue::defaultChannels();
    p.refreshChannels();
    ASSERT_EQ (p.getRows().size(), s.catalogue.channels.size());
    EXPECT_EQ (p.getRows()[1].delayLabel->getText(), u8 ("105 cm  |  추가 -0.14 ms"));

    // And emptied again: the rows go, the copy is the header again.
    s.catalogue.channels.clear();
    p.refreshChannels();
    EXPECT_TRUE (p.getRows().empty());
    EXPECT_EQ (p.referenceCombo.getNumItems(), 0);
    EXPECT_EQ (p.getNumChildComponents(), 6);  // the top row's controls only
    EXPECT_EQ (s.copy(), "Channel,Distance(cm),DelayToAdd(ms)\n");
}

//==================================================================================================
// Catalogue changes

// Added, removed and renamed channels: every channel still there keeps its distance and the
// reference stays the same channel, whatever position it moves to.
TEST (DelayCalcPanel, CatalogueChangesKeepDistancesAndTheReferenceById)
{
    Screen s;
    auto& p = *s.panel;
    s.setDistance ("fl_tw", 250);
    s.setDistance ("fl_mw", 180);
    s.setDistance ("ce_wf", 333);
    s.chooseReference ("ce_wf");
    const auto countBefore = p.getRows().size();

    // Added: a new row at the end at 100 + 5 × its position.
    const auto added = s.catalogue.addChannel ("Door Left", "Rear Left", 2, 0);
    ASSERT_EQ (p.getRows().size(), countBefore + 1);
    EXPECT_EQ (p.getRows().back().id, added);
    EXPECT_EQ (p.getRows().back().distanceCm, DelayCalcAnalysis::defaultDistanceCm (static_cast<int> (countBefore)));
    EXPECT_EQ (s.row ("fl_tw").distanceCm, 250.0f);
    EXPECT_EQ (s.row ("ce_wf").distanceCm, 333.0f);
    EXPECT_EQ (s.referenceId(), "ce_wf");
    EXPECT_EQ (s.delayText ("fl_tw"), DelayCalcAnalysis::delayText (250.0f, DelayCalcAnalysis::calculate ({ 250.0f, 333.0f }, 1, 20.0f).delaysMs[0]));

    // Removed ahead of the reference: the rows after it move up, each with its own distance.
    const auto distanceOfFlWf = s.row ("fl_wf").distanceCm;
    s.catalogue.removeChannel ("fl_mr");
    EXPECT_EQ (s.indexOf ("fl_mr"), -1);
    EXPECT_EQ (s.indexOf ("fl_mw"), 1);
    EXPECT_EQ (s.row ("fl_mw").distanceCm, 180.0f);
    EXPECT_EQ (s.row ("fl_wf").distanceCm, distanceOfFlWf);
    EXPECT_EQ (s.referenceId(), "ce_wf");
    EXPECT_EQ (p.referenceCombo.getSelectedId(), s.indexOf ("ce_wf") + 1);
    EXPECT_EQ (p.referenceCombo.getText(), s.row ("ce_wf").name);
    EXPECT_EQ (s.delayText ("ce_wf"), u8 ("333 cm  |  추가 +0.00 ms"));

    // Renamed: the new name in the row and the combo, the same distance.
    s.catalogue.updateChannel ("ce_wf", "Dash Woofer", {}, 3, 2);
    EXPECT_EQ (s.row ("ce_wf").nameLabel->getText(), "Dash Woofer");
    EXPECT_EQ (p.referenceCombo.getText(), "Dash Woofer");
    EXPECT_EQ (s.row ("ce_wf").distanceCm, 333.0f);

    // The slider of a rebuilt row still moves its own channel.
    s.setDistance ("fl_mw", 444);
    EXPECT_EQ (s.row ("fl_mw").distanceCm, 444.0f);
    EXPECT_EQ (s.delayText ("fl_mw"), u8 ("444 cm  |  추가 -3.23 ms"));
    EXPECT_EQ (s.delayColour ("fl_mw"), red);

    // The reference removed: the first channel takes over.
    s.catalogue.removeChannel ("ce_wf");
    EXPECT_EQ (p.referenceCombo.getSelectedId(), 1);
    EXPECT_EQ (s.referenceId(), "fl_tw");
    EXPECT_EQ (s.delayText ("fl_tw"), u8 ("250 cm  |  추가 +0.00 ms"));

    // A channel that comes back after a rebuild without it starts over.
    ChannelDef back;
    back.id = "ce_wf";
    back.name = "Ctr Woofer";
    s.catalogue.channels.push_back (back);
    p.refreshChannels();
    EXPECT_EQ (s.row ("ce_wf").distanceCm, DelayCalcAnalysis::defaultDistanceCm (s.indexOf ("ce_wf")));
}

// A channel without a name keeps its row but cannot be the reference; remembered as the reference,
// it hands over to the first channel.
TEST (DelayCalcPanel, AChannelWithoutANameHasARowButNoReferenceItem)
{
    Screen s;
    auto& p = *s.panel;
    s.setDistance ("fl_mw", 400);
    s.chooseReference ("fl_mw");
    ASSERT_EQ (s.referenceId(), "fl_mw");

    s.catalogue.findById ("fl_mw")->name = {};
    p.refreshChannels();

    ASSERT_EQ (p.getRows().size(), s.catalogue.channels.size());
    EXPECT_EQ (s.row ("fl_mw").nameLabel->getText(), juce::String());
    EXPECT_EQ (s.row ("fl_mw").distanceCm, 400.0f);
    EXPECT_EQ (p.referenceCombo.getNumItems(), static_cast<int> (s.catalogue.channels.size()) - 1);
    EXPECT_EQ (p.referenceCombo.indexOfItemId (s.indexOf ("fl_mw") + 1), -1);
    EXPECT_EQ (s.referenceId(), "fl_tw");
    EXPECT_EQ (s.delayText ("fl_mw"), u8 ("400 cm  |  추가 -8.74 ms"));
    EXPECT_TRUE (p.speedLine.getText().endsWith (hint()));

    // Its line in the copy: an empty name field.
    EXPECT_TRUE (s.copy().contains ("\n,400,-8.736\n"));
}

//==================================================================================================
// Layout

TEST (DelayCalcPanel, TopRowThenRowsSharingTheHeightDownToTheirMinimum)
{
    Screen s;
    auto& p = *s.panel;
    const auto& rows = p.getRows();
    const int n = static_cast<int> (rows.size());

    // The top row, left to right, each control inset by 2 px in its cell; the combo at its widest.
    const juce::Component* top[] = { &p.calculateButton, &p.copyButton, &p.temperatureSlider, &p.temperatureLine,
                                     &p.speedLine, &p.referenceCombo };
    const int widths[] = { 86, 68, 116, 96, -1, 146 };
    int x = 10;
    for (size_t i = 0; i < std::size (top); ++i)
    {
        SCOPED_TRACE (i);
        const auto b = top[i]->getBounds();
        EXPECT_EQ (b.getX(), x);
        EXPECT_EQ (b.getY(), 10);
        EXPECT_EQ (b.getHeight(), 32);
        if (widths[i] > 0)
        {
            EXPECT_EQ (b.getWidth(), widths[i]);
        }
        x = b.getRight() + 4;
    }
    EXPECT_EQ (p.referenceCombo.getRight(), 1320 - 10);

    // The rows below share the rest equally.
    const int share = (744 - 8 - 8 - 36 - 4) / n;
    for (int i = 0; i < n; ++i)
    {
        const auto& row = rows[static_cast<size_t> (i)];
        const int y = 8 + 36 + 4 + i * share;
        EXPECT_EQ (row.nameLabel->getBounds(), juce::Rectangle<int> (9, y + 1, 128, share - 2)) << i;
        EXPECT_EQ (row.slider->getBounds(), juce::Rectangle<int> (139, y + 1, 178, share - 2)) << i;
        EXPECT_EQ (row.delayLabel->getBounds(), juce::Rectangle<int> (319, y + 1, 1320 - 8 - 320, share - 2)) << i;
    }

    // Too low for all of them: 22 px each, and the rows that no longer fit get no height.
    p.setSize (600, 200);
    const int fitting = (200 - 8 - 8 - 36 - 4) / 22;
    ASSERT_LT (fitting, n);
    for (int i = 0; i < n; ++i)
    {
        const auto& row = rows[static_cast<size_t> (i)];
        EXPECT_EQ (row.slider->getHeight(), i < fitting ? 20 : 0) << i;
        EXPECT_EQ (row.delayLabel->getHeight(), i < fitting ? 20 : 0) << i;
        EXPECT_LE (row.slider->getBottom(), 200 - 8) << i;
    }
}

//==================================================================================================
// On a real screen (run under Xvfb by timealign.WindowedUnitTests)

class DelayCalcPanelOnDisplay : public viewpictures::OnDisplay {};

// The screen at the size the main window gives it, after the worked example: every text drawn where
// it belongs, the hint readable in full on the speed line.
TEST_F (DelayCalcPanelOnDisplay, PictureWithAFewDistances)
{
    using viewpictures::drewText;
    ZELLookAndFeel lookAndFeel;
    Screen s;
    auto& p = *s.panel;
    viewpictures::OnScreen shown (p, 1320, 744, true, &lookAndFeel);
    s.setUpWorkedExample();
    s.setDistance ("sub_l", 80);
    s.setDistance ("rr_wf", 480);

    const auto r = viewpictures::render (p);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "delay-calc-screen"));
    EXPECT_EQ (r.nonFiniteShapes, 0);

    const auto area = [] (const juce::Component& c) { return c.getBoundsInParent().toFloat(); };
    EXPECT_TRUE (drewText (r, u8 ("계산"), area (p.calculateButton)));
    EXPECT_TRUE (drewText (r, u8 ("복사"), area (p.copyButton)));
    EXPECT_TRUE (drewText (r, u8 ("온도: 20.0 C"), area (p.temperatureLine)));
    EXPECT_TRUE (drewText (r, u8 ("음속: 343.42 m/s") + hint(), area (p.speedLine)));
    EXPECT_TRUE (drewText (r, "FL Midrange", area (p.referenceCombo)));

    for (const auto* id : { "fl_tw", "fl_mr", "fl_mw", "sub_l", "rr_wf" })
    {
        SCOPED_TRACE (id);
        const auto& row = s.row (id);
        EXPECT_TRUE (drewText (r, row.name, area (*row.nameLabel)));
        EXPECT_TRUE (drewText (r, row.delayLabel->getText(), area (*row.delayLabel)));
        EXPECT_EQ (r.colourIn (area (*row.delayLabel)), s.delayColour (id));
    }
    EXPECT_EQ (s.delayColour ("rr_wf"), red);
    EXPECT_EQ (s.delayColour ("fl_mr"), green);
}

// Another program (xclip) reads the copied table from the X clipboard, byte for byte, with a Korean
// name and a quoted one.
TEST_F (DelayCalcPanelOnDisplay, TheSystemClipboardHandsTheTableToAnotherProgram)
{
    ASSERT_TRUE (juce::File ("/usr/bin/xclip").existsAsFile()) << "xclip is missing (scripts/setup installs it)";

    AudioEngine engine;
    ChannelCatalogue catalogue { juce::File() };
    catalogue.channels.resize (3);
    catalogue.findById ("fl_tw")->name = u8 ("프론트 좌측 트위터");
    catalogue.findById ("fl_mw")->name = "Door 6.5\", left";
    DelayCalcPanel p (engine, catalogue);
    viewpictures::OnScreen shown (p, 1320, 744);
    p.getRows()[1].slider->setValue (300, juce::sendNotificationSync);
    p.referenceCombo.setSelectedId (2, juce::sendNotificationSync);

    p.copyButton.triggerClick();
    testsupport::runPendingMessages();

    const std::string expected = u8 ("Channel,Distance(cm),DelayToAdd(ms)\n"
                                     "프론트 좌측 트위터,100,5.824\n"
                                     "FL Midrange,300,0.000\n"
                                     "\"Door 6.5\"\", left\",110,5.533\n").toStdString();
    EXPECT_EQ (p.tableText().toStdString(), expected);
    EXPECT_EQ (testsupport::clipboardTextSeenByXclip(), expected);
}
