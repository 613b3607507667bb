// The guided mode's per-unit check and the channel target screen on one session: two tweeters
// measured on the simulated car, one without crossover settings (its band read off its sweep), one
// with the crossover screen's high-pass; the target screen shows its own curve and none was applied
// yet, as a new user leaves it. For each unit the check's line names the screen's score and the
// screen's first correction.

#include "core/LevelText.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "guide/flow/AutoContext.h"
#include "guide/flow/AutoFlow.h"
#include "tests/tuning/ChannelTargetCarSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace unit_target_through_car_test
{

using testsupport::u8;

namespace
{
    // The check's line for a unit of this name with this score and first correction.
    juce::String expectedLine (const char* name, const TargetDeviation& result)
    {
        auto line = u8 (name) + " : " + juce::String (static_cast<juce::int64> (std::round (static_cast<double> (result.score)))) + u8 ("점");
        if (result.suggestions.empty())
            return line + u8 ("  (손댈 곳 없음)");

        const auto& s = result.suggestions.front();
        const auto f = static_cast<double> (s.freqHz), g = static_cast<double> (s.gainDb);
        return line + u8 ("  → 먼저 ") + LevelText::hertz (f)
               + " " + (g > 0.0 ? "+" : "") + LevelText::fixed (g, 1) + " dB";
    }
}

TEST (UnitTargetThroughCar, TheCheckAndTheScreenGiveOneScoreAndOneFirstCorrection)
{
    auto car = chtargetcar::flatTweeterCar();
    auto right = rigtest::speaker (1, 76.8, -2.0);
    right.t60Seconds = 0.1;
    right.tailLevelDb = -36.0;
    right.tailSeed = 2;
    car.paths.push_back (right);
    harness::EngineOnCar rig (car);

    ChannelCatalogue catalogue { juce::File() };
    SessionModel model;
    TargetPanel target (rig.engine, model);      // shows its own curve; nothing applied
    ChannelTargetPanel panel (rig.engine, model, catalogue);
    panel.setSize (1400, 860);
    ASSERT_FALSE (model.getTarget().isEmpty());
    ASSERT_TRUE (model.getAppliedTarget().isEmpty());

    const auto left = chtargetcar::measureSweep (rig.manager(), "fl_tw", 0);
    const auto rightTake = chtargetcar::measureSweep (rig.manager(), "fr_tw", 1);
    ASSERT_TRUE (left.has_value() && rightTake.has_value());
    model.setEnabledChannels ({ "fl_tw", "fr_tw" });
    model.setResults ({ *left, *rightTake });
    XoverSettings highPass;
    highPass.hpfHz = 3000.0f;
    model.setCrossovers ({ { "fr_tw", highPass } });

    // What the screen shows for each unit chosen alone.
    ASSERT_TRUE (chtargetcar::scoreLanded (panel));
    ASSERT_EQ (panel.getSelection(), std::set<juce::String> { "fl_tw" });
    const auto leftResult = panel.getResult();
    panel.toggleChannel ("fr_tw");
    panel.toggleChannel ("fl_tw");
    ASSERT_TRUE (chtargetcar::scoreLanded (panel));
    ASSERT_EQ (panel.getSelection(), std::set<juce::String> { "fr_tw" });
    const auto rightResult = panel.getResult();
    ASSERT_TRUE (leftResult.valid && rightResult.valid);
    EXPECT_EQ (panel.getOutcome().bandSource, ChTarget::fromCrossover);

    // What the check says of the same session.
    testsupport::TempFolder files;
    ReferenceLevels levels { files.file ("ZEL Reference Levels.settings") };
    MicCalibration calibration { levels };
    const auto context = AutoFlow::contextOf (model, levels, calibration, { true, 2, "car", 48000.0 });
    const auto verdict = AutoFlow::evaluate (AutoFlow::steps()[static_cast<size_t> (AutoFlow::indexOf ("chtarget"))], context, catalogue);
    ASSERT_EQ (verdict.lines.size(), 2) << verdict.headline;
    EXPECT_TRUE (verdict.lines.contains (expectedLine ("FL Tweeter", leftResult))) << verdict.lines.joinIntoString (" | ");
    EXPECT_TRUE (verdict.lines.contains (expectedLine ("FR Tweeter", rightResult))) << verdict.lines.joinIntoString (" | ");
    std::printf ("[ units    ] %s\n", verdict.lines.joinIntoString (" | ").toRawUTF8());
}

} // namespace unit_target_through_car_test
