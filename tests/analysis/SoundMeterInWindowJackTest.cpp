// The response analysis screen inside the main component over a real JACK server, where the device
// runs already while the main component builds its screens, as it does when the program starts on
// a sound card: the screen, made hidden, measures nothing and gives the session no noise reading
// until the user starts it, and leaving it stops it.

#include "shell/MainComponent.h"

#include "analysis/SoundMeterPanel.h"
#include "shell/Motion.h"
#include "tests/shell/MainAutoContext.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sound_meter_in_window_jack_test
{

namespace
{
    using testsupport::pumpUntil;

    class SoundMeterInWindowOverJack : public harness::JackTest
    {
    protected:
        SoundMeterInWindowOverJack() { Motion::animationsEnabled.store (false); }
        ~SoundMeterInWindowOverJack() override { Motion::animationsEnabled.store (animationsWere); }

        const bool animationsWere = Motion::animationsEnabled.load();
    };
}

TEST_F (SoundMeterInWindowOverJack, AFreshWindowTakesNoNoiseReadingUntilTheUserStartsTheScreen)
{
    testsupport::useTemporarySettingsFolder();
    ASSERT_TRUE (startCar (car, R"({ "noise": { "levelDbfs": -70, "type": "pink", "seed": 3 } })"));

    auto mc = std::make_unique<MainComponent>();
    auto& engine = mc->getEngine();
    ASSERT_TRUE (engine.isDeviceRunning()) << "the main component did not open the server's device";
    auto& meter = mc->soundMeter();
    auto& model = mc->getSessionModel();

    int readings = 0;
    const auto counting = model.subscribe ({ SessionModel::Part::noise }, [&readings] (SessionModel::Part) { ++readings; });

    // Half a second of the car on the running device, the message loop running meanwhile.
    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.5));
    testsupport::runPendingMessages();
    EXPECT_FALSE (meter.isRunning());
    EXPECT_FALSE (meter.isTimerRunning());
    EXPECT_EQ (readings, 0);
    EXPECT_FALSE (model.getNoise().valid);
    EXPECT_FALSE (shelltest::contextOf (*mc).noiseMeasured);

    mc->showPanel ("soundmeter");
    testsupport::click (meter.startButton);
    ASSERT_TRUE (meter.isRunning()) << meter.noticeLabel.getText();
    ASSERT_TRUE (pumpUntil ([&] { return model.getNoise().valid; })) << "hang guard: no reading";
    EXPECT_TRUE (shelltest::contextOf (*mc).noiseMeasured);

    mc->showPanel ("device");
    EXPECT_FALSE (meter.isRunning());
    EXPECT_FALSE (meter.isTimerRunning());

    // The engine goes before the car and its server.
    mc.reset();
}

} // namespace sound_meter_in_window_jack_test
