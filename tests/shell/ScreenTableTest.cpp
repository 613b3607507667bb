/*
 * Checks the table from which the main component builds, places and destroys its screens. The
 * first tests take it as plain data: the program's own table must yield no faults, a small valid
 * table spoiled in one way must yield exactly one, and rows must be sorted into navigation items
 * by position. One test compares help texts with the tab labels that the table holds. The fixture
 * tests then pass extended copies of the table to a real MainComponent and follow extra rows
 * through creation, showing, capture, leaving and destruction. Those rows use small screens
 * defined here, which record what is done to them.
 */
#include "shell/ScreenTable.h"
#include "shell/ScreenShots.h"

#include "core/Utf8.h"
#include "levels/ChannelCenterPanel.h"
#include "levels/DashPositionPanel.h"
#include "setup/ChannelsPanel.h"
#include "setup/DevicePanel.h"
#include "setup/ReferenceLevelPanel.h"
#include "shell/MainComponent.h"
#include "shell/PanelActivity.h"
#include "tuning/chtarget/ChannelTargetAnalysis.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    // Two stages: "a" with groups 0 and 1, "b" with group 0.
    NavigationTable twoStages()
    {
        return { { "a", "A", 0, { { "a0", {} }, { "a1", {} } } },
                 { "b", "B", 1, { { "b0", {} } } } };
    }

    // Fills every group of twoStages() once.
    ScreenTable soundRows()
    {
        // The three numbers are stage, group and position within the group, each counted from 0.
        // With one row per group, each group's positions are just 0, so a case below can add one
        // row without upsetting the others.
        return { { "x", makePlaceholder, { 0, 0, 0 }, "X" },
                 { "y", makePlaceholder, { 0, 1, 0 }, "Y" },
                 { "z", makePlaceholder, { 1, 0, 0 }, "Z" } };
    }

    //==============================================================================================
    // Screens that exist only in a test's table.

    // Takes the engine, runs something, paints one colour that no other screen uses.
    struct EngineScreen : public juce::Component,
                          public PanelActivity
    {
        explicit EngineScreen (AudioEngine& e) : engine (&e) {}

        // Counts the calls instead of setting a flag, so that a second stop of the same screen
        // would show.
        void deactivate() override { ++deactivations; }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (colour)); }

        // Fully opaque (alpha ff), so the pixel read back from the picture equals this value with
        // no blending.
        static constexpr juce::uint32 colour = 0xffc0ffee;
        // Not owned; kept so that a test can compare its address with the main component's engine.
        AudioEngine* engine;
        int deactivations = 0;
    };

    // Takes nothing and runs nothing.
    struct QuietScreen : public juce::Component
    {
    };

    // Takes the engine and the session model.
    struct ModelScreen : public juce::Component
    {
        ModelScreen (AudioEngine& e, SessionModel& m) : engine (&e), model (&m) {}
        AudioEngine* engine;
        SessionModel* model;
    };

    // Notes its key when it goes.
    std::vector<juce::String> destroyed;

    // Writes to the file-wide list above, which outlives the main component and so can be read
    // after the screens are gone. A test that uses it must clear it first.
    struct RecordingScreen : public juce::Component
    {
        explicit RecordingScreen (const juce::String& k) : key (k) {}
        ~RecordingScreen() override { destroyed.push_back (key); }
        juce::String key;
    };

    // Has the signature a row's factory needs. The key comes in as an argument, so one function
    // serves several rows and each screen still knows which row made it.
    std::unique_ptr<juce::Component> makeRecordingScreen (AudioEngine&, SessionModel&, const juce::String& key, WiredScreens&)
    {
        return std::make_unique<RecordingScreen> (key);
    }

    // Gives a null image when the file cannot be opened, so callers check isValid() before they
    // read a pixel.
    juce::Image readPng (const juce::File& file)
    {
        juce::FileInputStream in (file);
        return in.openedOk() ? juce::PNGImageFormat().decodeImage (in) : juce::Image();
    }
}

//==================================================================================================
// The program's table

TEST (ScreenTable, ProgramTableMakesASoundNavigation)
{
    const auto faults = screenTableFaults (screenTable(), navigationStages());
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");

    // Creation order: the order in which the screens are made, and the reverse of the one in
    // which they go.
    EXPECT_EQ (ScreenKeys::all(), juce::StringArray ({
        "liveeq", "rta", "scope", "sweep", "levelmatch", "device", "reflevel", "session",
        "waterfall", "thd", "impedance", "distortion", "target", "xover", "spl", "delay_calc",
        "eq_recommend", "channel_target", "pinknoise", "lr_level", "imaging", "dashpos",
        "channelcenter", "spectrogram", "channels", "soundmeter", "acoustics", "compare",
        "xoveralign", "manual" }));

    EXPECT_TRUE (ScreenKeys::all().contains (ScreenKeys::first));
    EXPECT_TRUE (ScreenKeys::all().contains (ScreenKeys::fallback));

    // The stages hold no screens of their own: every item comes from a row.
    for (const auto& stage : navigationStages())
        for (const auto& group : stage.groups)
            EXPECT_TRUE (group.items.empty()) << group.label;
}

// Each case starts from the sound table and breaks one rule. Demanding exactly one fault also
// shows that a single mistake does not set off reports about other rules.
TEST (ScreenTable, FaultsInATableAreNamed)
{
    struct Case
    {
        const char* what;
        std::function<void (ScreenTable&)> spoil;
        const char* fault; // found in the one fault reported; null: no fault
    };

    // Added rows are placed so that only the intended rule breaks. The repeated "x" goes to
    // position 1 of stage 0, group 0, where 0 is taken, so the positions still run 0..1. In "gap",
    // stage 0, group 1 holds positions 0 and 2: two rows, but not 0..1.
    const Case cases[] = {
        { "sound", [] (ScreenTable&) {}, nullptr },
        { "repeated key", [] (ScreenTable& t) { t.push_back ({ "x", makePlaceholder, { 0, 0, 1 }, "X2" }); }, "\"x\" appears more than once" },
        { "empty key", [] (ScreenTable& t) { t.push_back ({ "", makePlaceholder, { 0, 0, 1 }, "" }); }, "without a key" },
        { "no factory", [] (ScreenTable& t) { t[1].create = nullptr; }, "\"y\" has no factory" },
        { "stage outside", [] (ScreenTable& t) { t.push_back ({ "w", makePlaceholder, { 2, 0, 0 }, "W" }); }, "\"w\" is placed outside" },
        { "group outside", [] (ScreenTable& t) { t.push_back ({ "w", makePlaceholder, { 1, 1, 0 }, "W" }); }, "\"w\" is placed outside" },
        { "negative position", [] (ScreenTable& t) { t.push_back ({ "w", makePlaceholder, { 0, 0, -1 }, "W" }); }, "\"w\" is placed outside" },
        { "not placed", [] (ScreenTable& t) { t.push_back ({ "w", makePlaceholder, {}, "W" }); }, "\"w\" is placed outside" },
        { "gap", [] (ScreenTable& t) { t.push_back ({ "w", makePlaceholder, { 0, 1, 2 }, "W" }); }, "stage 0, group 1: positions are not 0..1" },
        { "repeated position", [] (ScreenTable& t) { t.push_back ({ "w", makePlaceholder, { 1, 0, 0 }, "W" }); }, "stage 1, group 0: positions are not 0..1" },
        { "empty group", [] (ScreenTable& t) { t.erase (t.begin() + 1); }, "stage 0, group 1 holds no screen" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh table for each case, since spoil changes it in place.
        auto rows = soundRows();
        c.spoil (rows);

        const auto faults = screenTableFaults (rows, twoStages());

        if (c.fault == nullptr)
        {
            EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
        }
        else
        {
            // Stops here on a wrong count, because the next line reads faults[0].
            ASSERT_EQ (faults.size(), 1) << faults.joinIntoString ("\n");
            EXPECT_TRUE (faults[0].contains (c.fault)) << faults[0];
        }
    }
}

// Texts that send the user to another screen name it by the label its tab carries, in Korean.
TEST (ScreenTable, HelpTextsNameOtherScreensByTheirTabLabels)
{
    // An unknown key gives an empty label. Every text contains an empty string, so the loop below
    // first asserts that the label is not empty; otherwise a renamed key would let the check pass.
    const auto tabOf = [] (const juce::String& key)
    {
        for (const auto& row : screenTable())
            if (key == row.key)
                return u8 (row.tabLabel);
        return juce::String();
    };

    // Declared before the panels that are built on them, so they are destroyed after those panels.
    AudioEngine engine;
    SessionModel model;
    DashPositionPanel dashboard (engine);
    ChannelCenterPanel centre (engine, model);

    struct Case { const char* what; juce::String text; const char* names; };
    for (const auto& c : { Case { "dashboard help", dashboard.hintLabel.getText(), "channelcenter" },
                           Case { "channel-centre help", centre.introLabel.getText(), "dashpos" },
                           Case { "channel target without channels", u8 (ChTarget::Text::noChannels), "channels" } })
    {
        ASSERT_TRUE (tabOf (c.names).isNotEmpty()) << c.names;
        EXPECT_TRUE (c.text.contains (tabOf (c.names))) << c.what << ": " << c.text;
        // No Latin letter may appear at all, which also catches a screen named by its key or an
        // English name beside the right label.
        EXPECT_FALSE (c.text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) << c.what << ": " << c.text;
    }
    centre.deactivate();
    dashboard.deactivate();
}

TEST (ScreenTable, ItemsTakeTheirPositionNotTheirRowOrder)
{
    // Created in one order, navigated in another, as the program's screens are.
    const ScreenTable rows {
        { "third", makePlaceholder, { 0, 0, 2 }, "셋" },
        { "elsewhere", makePlaceholder, { 5, 0, 0 }, "없음" },
        { "first", makePlaceholder, { 0, 0, 0 }, "하나" },
        { "other", makePlaceholder, { 1, 0, 0 }, "다른" },
        { "second", makePlaceholder, { 0, 0, 1 }, "둘" },
    };

    // Stage 5 does not exist in the two-stage table. The row "elsewhere" is left out of the result
    // and does not disturb the rows that do have a place.
    const auto table = arrangeScreens (twoStages(), rows);

    ASSERT_EQ (table.size(), 2u);
    EXPECT_EQ (table[0].name, "a");
    EXPECT_EQ (table[0].groups[0].label, "a0");

    const auto& items = table[0].groups[0].items;
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].screenKey, "first");
    EXPECT_EQ (items[1].screenKey, "second");
    EXPECT_EQ (items[2].screenKey, "third");
    EXPECT_EQ (items[1].label, u8 ("둘"));

    // A group without rows stays in the result with no items; reporting it is the job of
    // screenTableFaults.
    EXPECT_TRUE (table[0].groups[1].items.empty());
    ASSERT_EQ (table[1].groups[0].items.size(), 1u);
    EXPECT_EQ (table[1].groups[0].items[0].screenKey, "other");
}

//==================================================================================================
// A screen added through the table alone

class ScreenTableMainComponent : public ::testing::Test
{
protected:
    // Runs before the test body, so the temporary folder is in force before a MainComponent is
    // constructed.
    void SetUp() override { testsupport::useTemporarySettingsFolder(); }

    shelltest::ScopedAnimations animations { false };
    testsupport::TempFolder temp;
};

// Follows one added screen through its whole life in a single main component. The steps depend on
// their order: the deactivation count carries over from showing to capture to leaving.
TEST_F (ScreenTableMainComponent, ARowIsCreatedNavigatedToCapturedAndStoppedWhenLeft)
{
    // A copy, so the added rows do not reach the program's table or the other tests.
    auto rows = screenTable();
    rows.push_back ({ "dummy", makeScreen<EngineScreen>, { 6, 0, 1 }, "Dummy" });
    rows.push_back ({ "quiet", makeScreen<QuietScreen>, { 6, 1, 1 }, "Quiet" });
    rows.push_back ({ "modelled", makeScreen<ModelScreen>, { 6, 1, 2 }, "Modelled" });

    MainComponent mc (rows);

    // Created beside the program's screens, hidden until shown, with the engine it asks for.
    auto* dummy = dynamic_cast<EngineScreen*> (mc.findPanel ("dummy"));
    // An assertion, not an expectation: the pointer is dereferenced from here on.
    ASSERT_NE (dummy, nullptr);
    ASSERT_NE (dynamic_cast<QuietScreen*> (mc.findPanel ("quiet")), nullptr);
    EXPECT_EQ (dummy->engine, &mc.getEngine());

    // A screen that asks for the session model gets the main component's, beside the engine.
    auto* modelled = dynamic_cast<ModelScreen*> (mc.findPanel ("modelled"));
    ASSERT_NE (modelled, nullptr);
    EXPECT_EQ (modelled->model, &mc.getSessionModel());
    EXPECT_EQ (modelled->engine, &mc.getEngine());
    EXPECT_EQ (dummy->getParentComponent(), &mc);
    EXPECT_FALSE (dummy->isVisible());

    for (const auto& key : ScreenKeys::all())
        EXPECT_NE (mc.findPanel (key), nullptr) << key;

    // The wiring still finds the program's screens by class.
    EXPECT_EQ (&mc.channels(), mc.findPanel ("channels"));
    EXPECT_EQ (&mc.device(), mc.findPanel ("device"));
    EXPECT_EQ (&mc.refLevel(), mc.findPanel ("reflevel"));

    // Navigated to.
    mc.showPanel ("dummy");
    EXPECT_EQ (mc.getCurrentPanel(), dummy);
    EXPECT_TRUE (dummy->isVisible());
    EXPECT_EQ (dummy->getBounds(), mc.contentBounds());
    // Showing a screen must not count as stopping it. The zero is also the baseline for the count
    // after it is left.
    EXPECT_EQ (dummy->deactivations, 0);

    // Captured: its picture shows it in the content area.
    const auto report = ScreenShots (mc).write (temp.file ("shots"), { "dummy" });
    // The list holds just the requested key's file, so the other screens were not written.
    ASSERT_EQ (report.written, juce::StringArray ("dummy.png")) << report.errors.joinIntoString ("\n");
    const auto image = readPng (temp.file ("shots").getChildFile ("dummy.png"));
    ASSERT_TRUE (image.isValid());
    // The content area's centre is used directly as a pixel position, which works because the
    // picture covers the whole main component at one pixel per unit.
    EXPECT_EQ (image.getPixelAt (mc.contentBounds().getCentreX(), mc.contentBounds().getCentreY()),
               juce::Colour (EngineScreen::colour));

    // Left: told to stop once; a screen that runs nothing is left without a word.
    mc.showPanel ("quiet");
    // The capture above lies between the zero and this one, so the count also shows that taking
    // the picture did not stop the screen.
    EXPECT_EQ (dummy->deactivations, 1);
    EXPECT_FALSE (dummy->isVisible());

    mc.showPanel ("rta");
    EXPECT_FALSE (mc.findPanel ("quiet")->isVisible());
    // Still one: going from "quiet" to "rta" stops the screen being left, not every hidden screen
    // that could be stopped.
    EXPECT_EQ (dummy->deactivations, 1);
}

TEST_F (ScreenTableMainComponent, ScreensGoInReverseCreationOrder)
{
    auto rows = screenTable();
    // An empty placement keeps these rows out of the navigation, yet they are still created. One
    // goes before the program's rows and two after, so the order is checked across the whole
    // table.
    rows.insert (rows.begin(), ScreenRow { "made-first", makeRecordingScreen, {}, "" });
    rows.push_back ({ "made-second", makeRecordingScreen, {}, "" });
    rows.push_back ({ "made-last", makeRecordingScreen, {}, "" });

    // The list is shared by the whole file and may hold keys from an earlier run of this test.
    destroyed.clear();
    {
        // The inner block ends the main component's life before the list is read.
        MainComponent mc (rows);
        EXPECT_TRUE (destroyed.empty());
    }

    // Only the recording screens write to the list, so the program's screens between them leave no
    // entry. Creation order first, second, last must come back exactly reversed.
    EXPECT_EQ (destroyed, (std::vector<juce::String> { "made-last", "made-second", "made-first" }));
}
