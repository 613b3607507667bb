// The SPL screen end to end over a real JACK server (dummy backend, 48 kHz, period 256): the
// simulated car runs as a JACK client with one path at -3 dB, the engine opens JUCE's JACK device on
// it, and the screen measures with its own 200 ms timer as it does in the program.

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "levels/SPLPanel.h"
#include "shell/Motion.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace spl_jack_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;

    // The screen, counting its own ticks.
    class CountingPanel : public SPLPanel
    {
    public:
        using SPLPanel::SPLPanel;

        int ticks = 0;

        void timerCallback() override
        {
            SPLPanel::timerCallback();
            ++ticks;
        }
    };

    class SPLOverJack : public harness::EngineOverJackTest
    {
    protected:
        SPLOverJack() { Motion::animationsEnabled.store (false); }
        ~SPLOverJack() override { Motion::animationsEnabled.store (animationsWere); }

        // Lets the device run that long and then one more tick, so that the reading shown was taken
        // after it.
        ::testing::AssertionResult settle (CountingPanel& panel, double seconds)
        {
            if (auto r = harness::runDeviceFor (engine.getDeviceManager(), seconds); ! r)
                return r;

            const int until = panel.ticks + 1;
            return pumpUntil ([&] { return panel.ticks >= until; });
        }

        const bool animationsWere = Motion::animationsEnabled.load();
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };   // no correction file: the microphone is flat
    };

    // One speaker on output 1 at -3 dB, and the car's own noise far below.
    const char* oneSpeakerCar = R"({
        "paths": [ { "output": 1, "gainDb": -3 } ],
        "noise": { "levelDbfs": -100, "type": "pink", "seed": 4 }
    })";
}

//==================================================================================================
// The pink generator's long-run RMS is -14.25 dBFS; the screen's 25 % is -24.08 dB and the path
// -3 dB, so the microphone reads -41.3 dBFS. Five readings a second apart average within 0.3 dB of
// it; with the reference level's 120 dB offset the readout says 78.7 dB SPL. The EQ and crossover
// stages are off while it runs and as they were after.
TEST_F (SPLOverJack, ReadsTheCalibratedLevelOfThePinkNoiseThroughOnePath)
{
    ASSERT_TRUE (startCar (car, oneSpeakerCar));
    ASSERT_TRUE (openEngineOn (car));

    SessionModel model;
    CountingPanel panel (engine, model, correction);
    panel.setSize (1400, 800);
    testsupport::runPendingMessages();

    engine.setEQEnabled (true);
    engine.setCrossoverEnabled (true);
    // Another screen played louder last; the start plays at this screen's own 25 %.
    engine.setGain (1.0f);

    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (panel.isRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("중지"));
    EXPECT_FLOAT_EQ (engine.getGain(), 0.0625f);
    EXPECT_FALSE (engine.isEQEnabled());
    EXPECT_FALSE (engine.isCrossoverEnabled());

    // A full second window of the noise before the first reading counts.
    ASSERT_TRUE (settle (panel, 1.5));

    // The engine's pink noise is seeded from the clock: a one-second window of it reads off the
    // long-run level by 0.27 dB (one sigma), the mean of five by 0.12 dB. The bounds are five sigma.
    constexpr float expected = -14.25f - 24.08f - 3.0f;
    double sum = 0.0;
    for (int reading = 0; reading < 5; ++reading)
    {
        ASSERT_TRUE (settle (panel, 1.0));
        std::cout << "[ figures  ] reading " << reading + 1 << ": " << panel.getLastDbfs() << " dBFS" << std::endl;
        EXPECT_NEAR (panel.getLastDbfs(), expected, 1.4f);
        sum += static_cast<double> (panel.getLastDbfs());
    }
    const auto mean = static_cast<float> (sum / 5.0);
    std::cout << "[ figures  ] mean of five: " << mean << " dBFS" << std::endl;
    EXPECT_NEAR (mean, expected, 0.6f);

    panel.setMicCalibration (120.0f, true);
    EXPECT_EQ (panel.calibrationLabel.getText(), u8 ("보정 오프셋: 120.0 dB  (기준 레벨)"));
    ASSERT_TRUE (settle (panel, 0.2));
    EXPECT_EQ (panel.readoutLabel.getText(), SPLAnalysis::readoutText (panel.getLastDbfs(), 120.0f));
    // One reading of a second of noise strays a little; the one meant is the mean's.
    ASSERT_TRUE (pumpUntil ([&] { return panel.readoutLabel.getText() == "SPL: 78.7 dBSPL  (-41.3 dBFS)"; }))
        << "hang guard: the readout never showed the mean level; it reads " << panel.readoutLabel.getText();

    // A score, not the warning: the level is well above -50 dBFS.
    EXPECT_TRUE (panel.gauge.hasGaugeValue());
    EXPECT_TRUE (panel.statusLabel.getText().startsWith (u8 ("Harman 점수: ")));

    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_TRUE (engine.isEQEnabled());
    EXPECT_TRUE (engine.isCrossoverEnabled());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
}

} // namespace spl_jack_test
