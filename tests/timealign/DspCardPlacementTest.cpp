// The DSP values card over the "채널별" lanes: after a whole sequence of four channels through the
// simulated car, one of them wired the wrong way round, the card shows every channel and no lane's
// peak marker or label lies under it at the size the main window gives the screen by default
// (1440 x 900); at its smallest (1100 x 700) the card stands beside the lanes, in the car plan's
// place; as measured and with the delays applied.

#include "core/ChannelCatalogue.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/timealign/SweepScreenSupport.h"
#include "tests/timealign/SweepStoreSupport.h"
#include "timealign/SweepPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace dsp_card_placement_test
{

namespace
{
    using sweeptest::choose;
    using sweeptest::click;
    using testsupport::pumpUntil;

    struct Path
    {
        const char* id;
        double delaySamples;
        bool inverted;
    };

    // The latest arrival is the inverted one: its spike sits furthest right, where the card would be.
    const Path paths[] = {
        { "fl_tw", 48.0, false },
        { "fr_tw", 96.0, false },
        { "fl_wf", 150.0, false },
        { "fr_wf", 260.0, true },
    };

    rig::CarConfig fourOutputCar()
    {
        rig::CarConfig car;
        car.numOutputs = 4;
        car.noiseDbfs = -60.0;

        for (int i = 0; i < 4; ++i)
            car.paths.push_back (rigtest::speaker (i, paths[i].delaySamples, -6.0, paths[i].inverted));

        return car;
    }

    // The screen widths and heights the main window gives at its default and its smallest size.
    struct Size { int width, height; };
    const Size sizes[] = { { 1320, 744 }, { 980, 544 } };
}

TEST (DspValuesCardPlacement, NoPeakOfFourChannelsLiesUnderTheCard)
{
    shelltest::ScopedAnimations still { false };
    harness::EngineOnCar rig (fourOutputCar());
    SessionModel model;
    sweeptest::enableEveryChannel (model);
    SweepPanel p (rig.engine, model);
    p.setSize (sizes[0].width, sizes[0].height);

    std::vector<juce::String> ids;
    for (const auto& path : paths)
    {
        ASSERT_NE (ChannelCatalogue::instance().findById (path.id), nullptr) << path.id;
        ids.push_back (path.id);
    }

    p.setEnabledChannels ({ ids.begin(), ids.end() });
    choose (p.lengthCombo, 1);   // "0.5초"

    for (int i = 0; i < 4; ++i)
        p.cardMenuChosen (ids[static_cast<size_t> (i)], SweepPanel::firstOutputItem + i);

    click (p.sequenceButton);
    ASSERT_TRUE (pumpUntil ([&] { return ! p.sequenceRunning && p.isIdle(); }));
    ASSERT_TRUE (p.dspCard->isShown());
    ASSERT_EQ (p.dspCard->getRows().size(), 4u);
    ASSERT_TRUE (p.lanes->getLanes().back().inverted);

    for (const auto& size : sizes)
    {
        p.setSize (size.width, size.height);

        for (const bool afterDelay : { false, true })
        {
            SCOPED_TRACE (testing::Message() << size.width << " x " << size.height << (afterDelay ? ", delays applied" : ", as measured"));
            p.lanes->setAfterDelay (afterDelay);

            ASSERT_TRUE (p.dspCard->isVisible());
            const auto card = (p.dspCard->getBounds() - p.lanes->getPosition()).toFloat();
            ASSERT_FALSE (card.isEmpty());

            if (&size == &sizes[1])
            {
                // The smallest: beside the lanes, in the place of the car plan and the gauges.
                EXPECT_FALSE (p.lanes->getBounds().intersects (p.dspCard->getBounds())) << "the card lies beside the lanes";
                EXPECT_FALSE (p.carPlan->isVisible());
                EXPECT_TRUE (p.lanes->getKeepClear().isEmpty());
                continue;
            }

            ASSERT_TRUE (p.lanes->getBounds().contains (p.dspCard->getBounds())) << "the card lies over the lanes";

            const auto markers = p.lanes->peakMarkers (p.lanes->getWidth(), p.lanes->getHeight());
            ASSERT_EQ (markers.size(), 4u);

            for (size_t i = 0; i < markers.size(); ++i)
                EXPECT_FALSE (markers[i].intersects (card)) << p.lanes->getLanes()[i].id << " at " << markers[i].toString() << " under " << card.toString();
            for (const auto& label : p.lanes->peakLabels (p.lanes->getWidth(), p.lanes->getHeight()))
                EXPECT_FALSE (label.intersects (card)) << "a label at " << label.toString() << " under " << card.toString();
        }
    }

    // Without the card the peaks have the whole width again.
    p.resetButtonClicked();
    EXPECT_TRUE (p.lanes->getKeepClear().isEmpty());
}

} // namespace dsp_card_placement_test
