// The stage screens' shared pieces: the output toggle lists (count, ticks, columns, scrolling, the
// routed write) and the lateral image position.

#include "levels/LateralPosition.h"
#include "levels/OutputToggleList.h"

#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using testsupport::u8;
}

TEST (LateralPosition, TimeAndLevelMoveTheImageAndTheEndsClamp)
{
    struct Case { float ms, db, position; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },      // centred
        { 0.0f, 2.0f, -0.2f },     // left 2 dB louder: a fifth of the way left
        { 0.7f, 0.0f, 1.0f },      // left 0.7 ms late: all the way right
        { -0.35f, 0.0f, -0.5f },   // left leads by half of that
        { 0.35f, 5.0f, 0.0f },     // lead and level cancel
        { 3.0f, -20.0f, 1.0f },    // beyond the ends
        { -3.0f, 20.0f, -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (lateralImagePosition (c.ms, c.db), c.position, 1e-6f) << c.ms << " ms, " << c.db << " dB";
}

TEST (OutputToggleList, BuildsTicksAndReportsTheChosenOutputs)
{
    OutputToggleList list;
    list.rebuild (6, 1);
    ASSERT_EQ (list.toggles.size(), 6u);
    EXPECT_EQ (list.toggles[0]->getButtonText(), u8 ("출력 1"));
    EXPECT_EQ (list.toggles[5]->getButtonText(), u8 ("출력 6"));
    EXPECT_EQ (list.selectedOutputs(), std::vector<int> { 1 });

    list.toggles[4]->setToggleState (true, juce::dontSendNotification);
    list.toggles[0]->setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (list.selectedOutputs(), (std::vector<int> { 0, 1, 4 }));

    // A rebuild replaces the toggles and their parent holds only the new ones.
    list.rebuild (2, 0);
    EXPECT_EQ (list.content.getNumChildComponents(), 2);
    EXPECT_EQ (list.selectedOutputs(), std::vector<int> { 0 });

    list.rebuild (2, 7);   // out of range: nothing ticked
    EXPECT_TRUE (list.selectedOutputs().empty());
}

// Eight toggles in a 200 px list: two columns of 96 px, four rows of 24 px, 96 px of content in a
// 48 px viewport, which scrolls; a wide list puts them in one row; a list narrower than a column still
// has one.
TEST (OutputToggleList, ColumnsOf96PixelsAndTheContentScrolls)
{
    OutputToggleList list;
    list.rebuild (8, 0);

    list.layout ({ 30, 134, 200, 48 }, 48);
    EXPECT_EQ (list.viewport.getBounds(), juce::Rectangle<int> (30, 134, 200, 48));
    EXPECT_EQ (list.toggles[1]->getBounds(), juce::Rectangle<int> (96, 0, 92, 24));
    EXPECT_EQ (list.toggles[7]->getBounds(), juce::Rectangle<int> (96, 72, 92, 24));
    EXPECT_EQ (list.content.getWidth(), 200);
    EXPECT_EQ (list.content.getHeight(), 96);

    list.layout ({ 0, 0, 800, 60 }, 60);
    EXPECT_EQ (list.toggles[7]->getBounds(), juce::Rectangle<int> (672, 0, 92, 24));
    EXPECT_EQ (list.content.getHeight(), 60);

    list.layout ({ 0, 0, 50, 60 }, 60);
    EXPECT_EQ (list.toggles[2]->getBounds(), juce::Rectangle<int> (0, 48, 92, 24));
    EXPECT_EQ (list.content.getHeight(), 192);
}

TEST (OutputToggleList, CountIsTheDevicesOutputsButAtLeastTwo)
{
    AudioEngine closed;
    EXPECT_EQ (OutputToggleList::toggleCount (closed), 2);

    for (const int outputs : { 1, 2, 6 })
    {
        rig::CarConfig car;
        car.numOutputs = outputs;
        harness::EngineOnCar rig (car);
        ASSERT_NE (rig.device(), nullptr);
        EXPECT_EQ (OutputToggleList::toggleCount (rig.engine), std::max (2, outputs)) << outputs << " outputs";
    }
}

// The routed write reaches only listed outputs the block has.
TEST (OutputToggleList, AddToOutputsSkipsAbsentAndMissingOutputs)
{
    std::vector<float> a (4, 1.0f), c (4, 1.0f);
    float* buffers[] = { a.data(), nullptr, c.data() };
    addToOutputs ({ 0, 1, 2, 5, -1 }, buffers, 3, 2, 0.5f);
    EXPECT_EQ (a, (std::vector<float> { 1.0f, 1.0f, 1.5f, 1.0f }));
    EXPECT_EQ (c, (std::vector<float> { 1.0f, 1.0f, 1.5f, 1.0f }));
    addToOutputs ({ 2 }, buffers, 2, 0, 0.5f);   // output 2 of a two-output block: nothing
    EXPECT_EQ (c[0], 1.0f);
}
