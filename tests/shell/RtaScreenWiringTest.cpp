// The real-time analyser inside the main component: a microphone calibration made on the
// reference-level screen reaches it, the stored one reaches it at start-up, it reads the target
// screen's curve and takes the one applied there, and its guide button switches screens, which stops
// it and takes its callback off the device.
//
// The microphone is the simulated car's in process, put under the main component's own engine as
// the device chooser would put any device there.

#include "shell/MainComponent.h"

#include "analysis/RTAPanel.h"
#include "core/ReferenceLevels.h"
#include "setup/ReferenceLevelPanel.h"
#include "shell/Motion.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/rig/VirtualCarDevice.h"
#include "tests/shell/EngineOnCar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"

#include <gtest/gtest.h>

#include <atomic>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace rta_screen_wiring_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;

    using testsupport::click;

    // A car whose microphone hears a 94 dB SPL calibrator at -26 dBFS RMS.
    rig::CarConfig calibratorCar()
    {
        rig::CarConfig car;
        car.calibrator.enabled = true;
        car.calibrator.freqHz = 1000.0;
        car.calibrator.levelDbfs = -26.0;
        return car;
    }

    // A car whose microphone hears output 1 over quiet background noise.
    rig::CarConfig speakerCar()
    {
        rig::CarConfig car;
        car.paths.push_back (rigtest::speaker (0, 48.0, -6.0));
        car.noiseDbfs = -80.0;
        return car;
    }

    using shelltest::putOnCar;

    ::testing::AssertionResult restartAt (AudioEngine& engine, double rate)
    {
        auto& manager = engine.getDeviceManager();
        auto setup = manager.getAudioDeviceSetup();
        setup.sampleRate = rate;
        const auto error = manager.setAudioDeviceSetup (setup, true);
        if (error.isNotEmpty())
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    // Waits until the device has run for that much audio after the call, however long that takes.
    ::testing::AssertionResult runDeviceFor (juce::AudioDeviceManager& manager, double seconds)
    {
        struct Counter : juce::AudioIODeviceCallback
        {
            std::atomic<long long> samples { 0 };
            void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int n,
                                                   const juce::AudioIODeviceCallbackContext&) override
            {
                for (int c = 0; c < numOutputs; ++c)
                    if (outputs[c] != nullptr)
                        juce::FloatVectorOperations::clear (outputs[c], n);
                samples.fetch_add (n);
            }
            void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
            void audioDeviceStopped() override {}
        } counter;

        manager.addAudioCallback (&counter);
        const auto wanted = static_cast<long long> (seconds * 48000.0);
        const bool ran = testsupport::waitFor ([&] { return counter.samples.load() >= wanted; });
        manager.removeAudioCallback (&counter);

        if (ran)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the device did not run that long before the hang guard";
    }

    RTAPanel& analyser (const MainComponent& mc) { return testsupport::deref (dynamic_cast<RTAPanel*> (mc.findPanel ("rta"))); }

    class RtaScreenWiring : public testing::Test
    {
    protected:
        shelltest::ScopedAnimations still { false };
        shelltest::KeptCalibration kept;
    };
}

//==================================================================================================
TEST_F (RtaScreenWiring, CalibrationOnTheReferenceLevelScreenReachesTheAnalyser)
{
    kept.levels.micCalibrated.store (false);
    MainComponent mc;
    ASSERT_TRUE (putOnCar (mc.getEngine(), calibratorCar()));
    auto& rta = analyser (mc);
    ASSERT_FALSE (rta.calibrated);

    mc.showPanel ("reflevel");
    auto& refLevel = mc.refLevel();
    click (refLevel.micCard.micMonitorButton);
    ASSERT_TRUE (runDeviceFor (mc.getEngine().getDeviceManager(), 0.6));
    click (refLevel.micCard.calibrateButton);
    ASSERT_TRUE (kept.levels.micCalibrated.load());

    EXPECT_TRUE (rta.calibrated);
    EXPECT_NEAR (rta.micOffsetDb, 120.0f, 0.1f);
    EXPECT_EQ (rta.micOffsetDb, kept.levels.micCalOffset.load());
    EXPECT_EQ (rta.calibrationLabel.getText(), u8 ("보정값 120.0 dB  (dB SPL)"));
    EXPECT_EQ (rta.rangeBox.getText(), "20 ~ 100 dBSPL");
    EXPECT_EQ (rta.chart.getUnitLabel(), "dB SPL");

    click (refLevel.micCard.clearCalibrationButton);
    EXPECT_FALSE (rta.calibrated);
    EXPECT_EQ (rta.calibrationLabel.getText(), u8 ("보정 안 됨 (dBFS)"));
    EXPECT_EQ (rta.rangeBox.getText(), "-90 ~ +15 dB");
}

TEST_F (RtaScreenWiring, StoredCalibrationReachesTheAnalyserAtStartUp)
{
    kept.levels.micCalOffset.store (117.5f);

    for (const bool stored : { true, false })
    {
        SCOPED_TRACE (stored ? "calibrated" : "not calibrated");
        kept.levels.micCalibrated.store (stored);
        MainComponent mc;
        auto& rta = analyser (mc);

        EXPECT_EQ (rta.calibrated, stored);
        EXPECT_EQ (rta.micOffsetDb, stored ? 117.5f : 0.0f);
        EXPECT_EQ (rta.calibrationLabel.getText(), stored ? u8 ("보정값 117.5 dB  (dB SPL)") : u8 ("보정 안 됨 (dBFS)"));
        EXPECT_EQ (rta.rangeBox.getText(), stored ? "20 ~ 100 dBSPL" : "-90 ~ +15 dB");
    }
}

// The provider answers with whatever the target screen shows, applied or not; "곡선 적용" hands the
// curve to the analyser, which draws it at once.
TEST_F (RtaScreenWiring, TheTargetScreensCurveReachesTheAnalyser)
{
    MainComponent mc;
    auto& rta = analyser (mc);
    auto& target = mc.target();
    EXPECT_EQ (mc.findPanel ("target"), &target);

    ASSERT_TRUE (rta.getTargetCurve != nullptr);
    std::vector<float> f, db;
    ASSERT_TRUE (rta.getTargetCurve (f, db));
    EXPECT_EQ (f, TargetCurves::frequencyGrid());
    EXPECT_EQ (db, target.harmanCurve (0.0f));

    target.presetBox.setSelectedId (TargetCurves::xCurve, juce::sendNotificationSync);
    ASSERT_TRUE (rta.getTargetCurve (f, db));
    EXPECT_NEAR (db.back(), -9.97f, 0.01f);
    EXPECT_TRUE (rta.targetOnGrid.empty()) << "nothing applied yet";

    click (target.applyButton);
    ASSERT_FALSE (rta.targetOnGrid.empty());
    EXPECT_TRUE (rta.transferChart.hasOverlay());
    EXPECT_EQ (rta.transferChart.getOverlayDb(), db);
    EXPECT_LT (rta.targetOnGrid.back(), -9.0f);
    EXPECT_GT (rta.targetOnGrid.front(), -0.5f);
}

// Measuring: the analyser pulls the target screen's curve, so its guide no longer asks for one. Its
// button switches to the screen the guide names, which deactivates the analyser and takes its
// callback off the device: a device restart at another rate no longer reaches it.
TEST_F (RtaScreenWiring, GuideButtonSwitchesScreensAndTheSwitchStopsTheAnalyser)
{
    kept.levels.micCalibrated.store (false);
    MainComponent mc;
    auto& engine = mc.getEngine();
    ASSERT_TRUE (putOnCar (engine, speakerCar()));
    auto& rta = analyser (mc);

    mc.showPanel ("rta");
    click (rta.startButton);
    ASSERT_TRUE (rta.running);

    // Registered: a restart at 96 kHz reaches the screen.
    ASSERT_TRUE (restartAt (engine, 96000.0));
    EXPECT_EQ (rta.sampleRate.load(), 96000.0);
    ASSERT_TRUE (restartAt (engine, 48000.0));
    EXPECT_EQ (rta.sampleRate.load(), 48000.0);

    // The guide advises only once pink noise stands clear of the noise the screen heard first.
    ASSERT_TRUE (pumpUntil ([&] { return rta.hasQuietest; }));
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    ASSERT_TRUE (pumpUntil ([&] { return ! rta.displaySpectrum.empty() && rta.guideLink.isNotEmpty(); }));
    EXPECT_FALSE (rta.targetOnGrid.empty());
    EXPECT_NE (rta.guideLink, "target");
    ASSERT_TRUE (rta.guideButton.isVisible());

    const auto link = rta.guideLink;
    click (rta.guideButton);
    EXPECT_EQ (mc.getCurrentKey(), link);
    EXPECT_FALSE (rta.running);
    EXPECT_FALSE (rta.isTimerRunning());
    EXPECT_EQ (rta.startButton.getButtonText(), u8 ("측정 시작"));

    ASSERT_TRUE (restartAt (engine, 96000.0));
    EXPECT_EQ (rta.sampleRate.load(), 48000.0) << "the callback is still on the device";
}

} // namespace rta_screen_wiring_test
