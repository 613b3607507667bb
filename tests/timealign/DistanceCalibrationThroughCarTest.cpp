// The channel cards' distances through the simulated car, on an interface whose real round trip is
// longer than it reports (converters add 256 samples the driver does not count). Takes made before
// the loopback calibration had the reported latency taken off, so their arrivals are far too late:
// a tweeter 0.27 m away reads 6.12 ms, "≈2.10 m". Once the calibration holds, such a take shows no
// distance but asks to be measured again; a take made with the calibration reads the speaker's own
// distance.
#include "core/DspDelays.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/ViewPictures.h"
#include "tests/timealign/SweepScreenSupport.h"
#include "tests/timealign/SweepStoreSupport.h"
#include "timealign/SweepPanel.h"

#include <gtest/gtest.h>

namespace DistanceCalibrationThroughCarTest_test
{

namespace
{
    constexpr double rate = 48000.0;
    constexpr int loopbackInput = 1;
    constexpr double unreportedSamples = 256.0;     // the interface's own delay, in every path

    const juce::String tweeter { "fl_tw" }, woofer { "fr_wf" };
    constexpr double tweeterSamples = 37.8;         // 0.7875 ms: 0.27 m
    constexpr double wooferSamples = 60.0;          // 1.25 ms: 0.43 m

    rig::CarConfig carWithUnreportedLatency()
    {
        rig::CarConfig car;
        car.noiseDbfs = -60.0;
        car.paths.push_back (rigtest::speaker (0, unreportedSamples + tweeterSamples, -6.0));
        car.paths.push_back (rigtest::speaker (1, unreportedSamples + wooferSamples, -6.0));

        // The loopback wire sees the converters' delay as every speaker does.
        car.secondInput = rig::SecondInput::path;
        car.secondPath = rigtest::speaker (0, unreportedSamples);
        return car;
    }

    juce::String metres (double samples)
    {
        return u8 ("≈") + LevelText::fixed (DspDelays::metresFor (samples * 1000.0 / rate), 2) + " m";
    }

    struct Screen
    {
        Screen()
        {
            sweeptest::enableEveryChannel (model);
            panel = std::make_unique<SweepPanel> (rig.engine, model);
            panel->setSize (1320, 744);
            panel->setEnabledChannels ({ tweeter, woofer });
            sweeptest::choose (panel->lengthCombo, 1);
            panel->cardMenuChosen (tweeter, SweepPanel::firstOutputItem + 0);
            panel->cardMenuChosen (woofer, SweepPanel::firstOutputItem + 1);
        }

        ::testing::AssertionResult measure (const juce::String& id)
        {
            panel->cardClicked (id);
            if (auto done = testsupport::pumpUntil ([&] { return panel->isIdle(); }); ! done)
                return done;
            if (! panel->hasResult (id))
                return ::testing::AssertionFailure() << "no result: " << panel->hintText;
            return ::testing::AssertionSuccess();
        }

        juce::String distanceOf (const juce::String& id) const
        {
            for (const auto& card : panel->cards->getCards())
                if (card.id == id)
                    return card.distanceText;
            return "(no card)";
        }

        shelltest::ScopedAnimations animations { false };
        harness::EngineOnCar rig { carWithUnreportedLatency() };
        SessionModel model;
        std::unique_ptr<SweepPanel> panel;
    };
}

TEST (DistanceCalibrationThroughCar, OnlyTakesMadeWithTheCalibrationInUseShowADistance)
{
    Screen s;
    const auto remeasure = u8 ("다시 측정하세요");

    // Before any calibration: the delays use the driver's figure, and no card offers a distance.
    ASSERT_TRUE (s.measure (tweeter));
    ASSERT_TRUE (s.measure (woofer));
    EXPECT_EQ (s.distanceOf (tweeter), "");
    EXPECT_EQ (s.distanceOf (woofer), "");
    const float early = s.panel->findResult (tweeter)->delayMs;
    EXPECT_NEAR (early, (unreportedSamples + tweeterSamples) * 1000.0 / rate, 0.01) << "the take the issue is about";

    // The calibration measures the true round trip: the takes before it are not flight times.
    ASSERT_TRUE (sweeptest::calibrateOnScreen (*s.panel, s.rig.engine, loopbackInput));
    ASSERT_TRUE (s.panel->loopbackApplies());
    EXPECT_NEAR (s.panel->getLoopback().latencyMs, (256.0 + unreportedSamples) * 1000.0 / rate, 0.01);
    EXPECT_EQ (s.distanceOf (tweeter), remeasure) << "not " << metres (unreportedSamples + tweeterSamples);
    EXPECT_EQ (s.distanceOf (woofer), remeasure);
    {
        // Drawn whole beside the name, which stays whole too.
        auto& cards = *s.panel->cards;
        const auto picture = viewpictures::render (cards);
        for (size_t i = 0; i < cards.getCards().size(); ++i)
        {
            const auto row = ChannelCards::contentFor (cards.cardBounds (i)).nameRow;
            EXPECT_TRUE (viewpictures::drewText (picture, remeasure, row)) << i;
            EXPECT_TRUE (viewpictures::drewText (picture, cards.getCards()[i].name, row)) << i;
        }
    }

    // Measured again with the calibration: the speaker's own distance; the other take still asks.
    ASSERT_TRUE (s.measure (tweeter));
    EXPECT_EQ (s.distanceOf (tweeter), metres (tweeterSamples));
    EXPECT_EQ (s.distanceOf (tweeter), u8 ("≈0.27 m"));
    EXPECT_EQ (s.distanceOf (woofer), remeasure);

    ASSERT_TRUE (s.measure (woofer));
    EXPECT_EQ (s.distanceOf (woofer), metres (wooferSamples));
}

}
