// The time-alignment screen over a real JACK server (dummy backend, 48 kHz, period 256) with the
// simulated car as a JACK client, where a take brings nothing back: a path that is silent, an input
// that carries digital silence, and the car's client killed under the screen. No such take becomes a
// result: the screen says why, and every channel keeps what it had, down to the DSP values, the
// cards, the car plan and the lanes' time axis. The car killed and started again is chosen again,
// as the user chooses it, and measures again.

#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/timealign/SweepStoreSupport.h"

#include "core/Utf8.h"
#include "shell/Motion.h"
#include "timealign/SweepPanel.h"
#include "timealign/sweep/SweepTexts.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_refusal_jack_test
{

namespace
{
    using testsupport::pumpUntil;

    // Eight outputs, as the car of a full install offers them; speakers on outputs 1 and 2 only (1.00
    // and 2.50 ms away), none on the others, and the cabin's background noise at the microphone.
    // Input 2 carries nothing: digital silence, what an input of a device gone quiet delivers.
    const char* const carFile = R"({
        "outputs": 8,
        "paths": [ { "output": 1, "delaySamples": 48 },
                   { "output": 2, "delaySamples": 120 } ],
        "noise": { "levelDbfs": -70, "type": "pink", "seed": 1 },
        "secondInput": "none"
    })";

    const juce::String tweeter = "fl_tw", woofer = "fr_wf";

    struct ScopedAnimationsOff
    {
        ScopedAnimationsOff() : was (Motion::animationsEnabled.exchange (false)) {}
        ~ScopedAnimationsOff() { Motion::animationsEnabled.store (was); }
        bool was;
    };

    // Everything the screen shows that a result feeds: the takes, the DSP values card, the cards, the
    // car plan, the lanes (their peaks set the time axis) and the table, as one text to compare.
    juce::String derivedViews (const SweepPanel& screen)
    {
        juce::StringArray lines;

        for (const auto& [id, take] : sweeptest::takesOf (screen))
            lines.add ("take " + id + " " + juce::String (take.delayMs, 4) + " " + juce::String (take.snrDb, 2)
                       + (take.polarityPositive ? " +" : " -"));
        for (const auto& row : screen.dspCard->getRows())
            lines.add ("dsp " + row.name + " " + row.delayText + " " + row.polarityText);
        for (const auto& card : screen.cards->getCards())
            lines.add ("card " + card.id + " " + juce::String (card.state) + " " + card.delayText + " " + card.snrText + " " + card.distanceText);
        for (const auto& speaker : screen.carPlan->getSpeakers())
            lines.add ("plan " + speaker.id + " " + juce::String (speaker.state) + " " + speaker.delayText);
        for (const auto& lane : screen.lanes->getLanes())
            lines.add ("lane " + lane.id + " " + juce::String (lane.peakTimeMs, 4) + " " + juce::String (lane.delayToAddMs, 4));
        for (const auto& row : screen.tableModel.getRows())
            lines.add ("table " + row.id + " " + row.delayText + " " + row.vsRefText + " " + row.snrText);

        return lines.joinIntoString ("\n");
    }

    // One pass of the channel from a click on its card, to its end.
    ::testing::AssertionResult measure (SweepPanel& screen, const juce::String& id)
    {
        screen.cardClicked (id);
        testsupport::runPendingMessages();
        return pumpUntil ([&] { return screen.isIdle(); });
    }

    // The screen on the engine with the two channels on outputs 1 and 2, each measured once.
    struct MeasuredScreen
    {
        explicit MeasuredScreen (AudioEngine& engine) : screen (engine, model)
        {
            screen.setSize (1230, 700);
            screen.setEnabledChannels ({ tweeter, woofer });
            screen.cardMenuChosen (tweeter, SweepPanel::firstOutputItem);
            screen.cardMenuChosen (woofer, SweepPanel::firstOutputItem + 1);
        }

        ::testing::AssertionResult measureBoth()
        {
            for (const auto& id : { tweeter, woofer })
            {
                if (auto done = measure (screen, id); ! done)
                    return done;
                if (! screen.hintLabel.getText().startsWith (screen.displayNameOf (id) + u8 (" 완료 (")))
                    return ::testing::AssertionFailure() << "the take of " << id << " ended: " << screen.hintLabel.getText();
            }
            return ::testing::AssertionSuccess();
        }

        const ScopedAnimationsOff animationsOff;
        SessionModel model;
        SweepPanel screen;
    };

    bool isSignalRefusal (const SweepPanel& screen, const juce::String& id)
    {
        return screen.hintLabel.getText().startsWith (screen.displayNameOf (id) + u8 (": 신호가 잡히지 않았습니다 (SNR "))
            && screen.hintLabel.getText().endsWith (u8 ("이전 결과를 그대로 둡니다."));
    }
}

using SweepRefusalOverJack = harness::EngineOverJackTest;

// Noise alone reads an SNR of about 21 dB, but no peak stands out of it; digital silence reads -20 dB
// and peaks at the response's first sample (-1305 ms once the latency is taken off).
TEST_F (SweepRefusalOverJack, ATakeWithoutSignalIsRefusedAndEveryResultStaysAsItWas)
{
    ASSERT_TRUE (startCar (car, carFile));
    ASSERT_TRUE (openEngineOn (car));
    MeasuredScreen measured (engine);
    auto& screen = measured.screen;
    ASSERT_TRUE (measured.measureBoth());

    const auto before = derivedViews (screen);
    const int microphone = engine.getInputChannel();

    struct Case
    {
        const char* what;
        int output;         // 0-based output the tweeter's sweep goes to
        int input;          // 0-based input taken as the microphone
    };

    const Case cases[] = {
        { "an output with no speaker: the microphone hears the cabin's noise only", 2, microphone },
        { "an input that carries digital silence", 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        screen.cardMenuChosen (tweeter, SweepPanel::firstOutputItem + c.output);
        engine.setInputChannel (c.input);
        ASSERT_TRUE (measure (screen, tweeter));
        engine.setInputChannel (microphone);

        EXPECT_TRUE (isSignalRefusal (screen, tweeter)) << screen.hintLabel.getText();
        EXPECT_EQ (derivedViews (screen), before);
    }

    // The loopback calibration on the silent input is refused too, and none is held.
    engine.setInputChannel (1);
    screen.loopbackButtonClicked();
    ASSERT_TRUE (pumpUntil ([&] { return screen.isIdle(); }));
    engine.setInputChannel (microphone);
    EXPECT_TRUE (screen.hintLabel.getText().startsWith (u8 ("루프백 보정: 신호가 잡히지 않았습니다 (SNR -20 dB)"))) << screen.hintLabel.getText();
    EXPECT_FALSE (screen.getLoopback().calibrated);

    // The tweeter back on its own speaker measures as before.
    const auto tweeterDelayMs = sweeptest::takeAt (screen, tweeter).delayMs;
    screen.cardMenuChosen (tweeter, SweepPanel::firstOutputItem);
    ASSERT_TRUE (measure (screen, tweeter));
    EXPECT_TRUE (screen.hintLabel.getText().startsWith (screen.displayNameOf (tweeter) + u8 (" 완료 ("))) << screen.hintLabel.getText();
    EXPECT_NEAR (sweeptest::takeAt (screen, tweeter).delayMs, tweeterDelayMs, 0.01f);
}

// The car's client crashes while a pass records (SIGKILL: it closes nothing). The pass ends without a
// result, the device counts as stopped, a click is refused in the device-stopped words, and once the
// car is back and chosen again the same channel measures what it measured before.
TEST_F (SweepRefusalOverJack, ACarKilledUnderThePassStopsTheScreenAndMeasuresAgainWhenChosenAgain)
{
    ASSERT_TRUE (startServer());
    ASSERT_TRUE (startCar (car, carFile));
    ASSERT_TRUE (openEngineOn (car));
    MeasuredScreen measured (engine);
    auto& screen = measured.screen;
    ASSERT_TRUE (measured.measureBoth());

    const auto before = derivedViews (screen);
    const auto tweeterDelayMs = sweeptest::takeAt (screen, tweeter).delayMs;

    screen.cardClicked (tweeter);
    ASSERT_TRUE (pumpUntil ([&] { return screen.measurementProgress() > 0.1f; }));
    ASSERT_TRUE (killCarsClient (car));

    ASSERT_TRUE (pumpUntil ([&] { return screen.isIdle(); }));
    EXPECT_FALSE (screen.hintLabel.getText().contains (u8 ("완료"))) << screen.hintLabel.getText();
    EXPECT_EQ (derivedViews (screen), before);

    ASSERT_TRUE (pumpUntil ([&] { return engine.getDeviceState() == AudioEngine::DeviceState::stopped; }));
    ASSERT_TRUE (measure (screen, tweeter));
    EXPECT_EQ (screen.hintLabel.getText(), AudioEngine::deviceStoppedText());
    EXPECT_EQ (derivedViews (screen), before);

    // The car comes back under its name, and the user chooses it again for output and input.
    ASSERT_TRUE (startCarAgain (car, carFile));
    auto& manager = engine.getDeviceManager();
    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = juce::String (car.name);
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_TRUE (harness::waitUntilConnected (manager, 2, 8));
    ASSERT_TRUE (pumpUntil ([&] { return engine.isDeviceRunning(); }));

    ASSERT_TRUE (measure (screen, tweeter));
    ASSERT_TRUE (screen.hintLabel.getText().startsWith (screen.displayNameOf (tweeter) + u8 (" 완료 ("))) << screen.hintLabel.getText();
    EXPECT_NEAR (sweeptest::takeAt (screen, tweeter).delayMs, tweeterDelayMs, 0.01f);
}

} // namespace sweep_refusal_jack_test
