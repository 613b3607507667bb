// The delay calculator inside the main component: the catalogue's change notice reaches it through
// the main component's hook alone, and a rebuild keeps what the user set.

#include "shell/MainComponent.h"

#include "core/ChannelCatalogue.h"
#include "shell/Motion.h"
#include "timealign/DelayCalcPanel.h"
#include "timealign/SweepPanel.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace delay_calc_wiring_test
{

namespace
{
    // The fixture's members are built before SetUp and the test body and destroyed after them, so
    // the main component lives wholly within the time animations are off.
    class DelayCalcInMainComponent : public ::testing::Test
    {
    protected:
        void SetUp() override { testsupport::useTemporarySettingsFolder(); }

        struct AnimationsOff
        {
            // The default initialiser runs before the constructor's body, so this holds the
            // setting from before the switch-off, and the destructor puts that back.
            bool previous = Motion::animationsEnabled.load();
            AnimationsOff() { Motion::animationsEnabled = false; }
            ~AnimationsOff() { Motion::animationsEnabled = previous; }
        } animationsOff;
    };

    // Null means no row has that id, which the removal check relies on. The test looks rows up
    // afresh after each catalogue change instead of holding a pointer across it.
    const DelayCalcPanel::Row* rowOf (const DelayCalcPanel& panel, const juce::String& id)
    {
        for (const auto& row : panel.getRows())
            if (row.id == id)
                return &row;
        return nullptr;
    }

    std::vector<juce::String> rowIds (const DelayCalcPanel& panel)
    {
        std::vector<juce::String> ids;
        for (const auto& row : panel.getRows())
            ids.push_back (row.id);
        return ids;
    }

    // In catalogue order, so comparing with rowIds checks the order of the rows as well as which
    // are present.
    std::vector<juce::String> catalogueIds()
    {
        std::vector<juce::String> ids;
        for (const auto& c : ChannelCatalogue::instance().channels)
            ids.push_back (c.id);
        return ids;
    }
}

TEST_F (DelayCalcInMainComponent, FollowsTheCatalogueKeepingDistancesAndTheReference)
{
    auto& catalogue = ChannelCatalogue::instance();
    MainComponent mc;
    auto& calc = mc.delayCalc();
    ASSERT_EQ (mc.findPanel ("delay_calc"), &calc);
    EXPECT_EQ (rowIds (calc), catalogueIds());

    // Synchronous notification runs the slider's listeners before setValue returns, so no message
    // loop is needed before the next step.
    testsupport::deref (rowOf (calc, "fl_tw")).slider->setValue (250, juce::sendNotificationSync);
    testsupport::deref (rowOf (calc, "fr_wf")).slider->setValue (300, juce::sendNotificationSync);
    const auto ids = rowIds (calc);
    // A combo box keeps id 0 for no selection, so the item for row n has id n + 1.
    const auto position = std::find (ids.begin(), ids.end(), juce::String ("fr_wf")) - ids.begin();
    calc.referenceCombo.setSelectedId (static_cast<int> (position) + 1, juce::sendNotificationSync);
    ASSERT_EQ (calc.getRows()[static_cast<size_t> (calc.referenceRow())].id, "fr_wf");
    const auto tweeterText = testsupport::deref (rowOf (calc, "fl_tw")).delayLabel->getText();
    // The tweeter is 300 - 250 = 50 cm nearer than the reference, and sound at about 343 m/s takes
    // 1.46 ms over 0.5 m.
    EXPECT_EQ (tweeterText, testsupport::u8 ("250 cm  |  추가 +1.46 ms"));

    // Added: the calculator lists it, and what the user set stays.
    const auto id = catalogue.addChannel ("Test Door Woofer", "Rear", 3, 1);
    // No messages are pumped after the change, so the rows must already be rebuilt when addChannel
    // returns.
    EXPECT_EQ (rowIds (calc), catalogueIds());
    EXPECT_EQ (testsupport::deref (rowOf (calc, id)).name, "Test Door Woofer");
    EXPECT_EQ (testsupport::deref (rowOf (calc, "fl_tw")).distanceCm, 250.0f);
    // Compared by id, since a row's index can shift when channels come and go.
    EXPECT_EQ (calc.getRows()[static_cast<size_t> (calc.referenceRow())].id, "fr_wf");
    // The same text needs both distances and the reference to survive, as the delay comes from
    // their difference.
    EXPECT_EQ (testsupport::deref (rowOf (calc, "fl_tw")).delayLabel->getText(), tweeterText);

    // Renamed and removed the same way.
    catalogue.updateChannel (id, "Test Door Woofer 2", {}, 3, 1);
    EXPECT_EQ (testsupport::deref (rowOf (calc, id)).nameLabel->getText(), "Test Door Woofer 2");

    catalogue.removeChannel (id);
    EXPECT_EQ (rowOf (calc, id), nullptr);
    EXPECT_EQ (rowIds (calc), catalogueIds());
    EXPECT_EQ (testsupport::deref (rowOf (calc, "fr_wf")).distanceCm, 300.0f);
    EXPECT_EQ (calc.getRows()[static_cast<size_t> (calc.referenceRow())].id, "fr_wf");
}

} // namespace delay_calc_wiring_test
