// The real-time analyser screen end to end over a real JACK server (dummy backend, 48 kHz, period
// 256): the simulated car runs as a JACK client, the engine opens JUCE's JACK device on it, and the
// screen measures with its own 33 ms timer as it does on a sound card. Each test has a server of its
// own. The pictures of the screen after a run in each mode are kept for review.

#include "analysis/RTAPanel.h"
#include "core/ReferenceLevels.h"
#include "shell/Motion.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace rta_panel_jack_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;

    constexpr double fs = 48000.0;
    constexpr int fftSize = 16384;

    using testsupport::click;

    // The screen, counting what its timer hands to the widgets.
    class CountingPanel : public RTAPanel
    {
    public:
        using RTAPanel::RTAPanel;

        int frames = 0, transferResults = 0;

    protected:
        void currentChanged (const std::vector<float>& display) override
        {
            ++frames;
            RTAPanel::currentChanged (display);
        }

        void transferMagnitudeChanged (const std::vector<float>& magnitudeDb, double rate) override
        {
            ++transferResults;
            RTAPanel::transferMagnitudeChanged (magnitudeDb, rate);
        }
    };

    class RtaOverJack : public harness::EngineOverJackTest
    {
    protected:
        RtaOverJack() { Motion::animationsEnabled.store (false); }
        ~RtaOverJack() override { Motion::animationsEnabled.store (animationsWere); }

        // n more frames through the screen's own timer.
        ::testing::AssertionResult framesMore (const CountingPanel& panel, int n)
        {
            const int until = panel.frames + n;
            return pumpUntil ([&] { return panel.frames >= until; });
        }

        const bool animationsWere = Motion::animationsEnabled.load();
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };   // no correction file: the microphone is flat
    };

    struct Unchanged
    {
        explicit Unchanged (const RTAPanel& p)
            : calibrated (p.calibrated), offset (p.micOffsetDb), range (p.rangeBox.getText()),
              button (p.calibrateButton.getButtonText()), unit (p.chart.getUnitLabel()) {}

        void check (const RTAPanel& p) const
        {
            EXPECT_EQ (p.calibrated, calibrated);
            EXPECT_EQ (p.micOffsetDb, offset);
            EXPECT_EQ (p.rangeBox.getText(), range);
            EXPECT_EQ (p.calibrateButton.getButtonText(), button);
            EXPECT_EQ (p.chart.getUnitLabel(), unit);
        }

        bool calibrated;
        float offset;
        juce::String range, button, unit;
    };

    const juce::String noInput = u8 ("기준 신호를 먼저 재생하세요 (입력 없음)");

    size_t binOf (double hz) { return static_cast<size_t> (std::lround (hz * fftSize / fs)); }
}

//==================================================================================================
// The car's calibrator at 1 kHz, -30 dBFS RMS, standing for 94 dB SPL: "보정" makes it read 94, the
// range and unit follow, the 1 kHz octave reads 94 dB SPL, and NC-65 is exceeded. A second press
// clears it all; pressed while stopped it only says to play the reference.
TEST_F (RtaOverJack, CalibratorCalibratesTheScreenAndASecondPressClearsIt)
{
    ASSERT_TRUE (startCar (car, R"({
        "calibrator": { "freqHz": 1000, "levelDbfs": -30 },
        "noise": { "levelDbfs": -90, "type": "pink", "seed": 3 }
    })"));
    ASSERT_TRUE (openEngineOn (car));

    SessionModel model;
    CountingPanel panel (engine, model, correction);
    panel.setSize (1320, 744);

    // Stopped: refused.
    {
        const Unchanged before (panel);
        click (panel.calibrateButton);
        EXPECT_EQ (panel.calibrationLabel.getText(), noInput);
        before.check (panel);
    }

    click (panel.startButton);
    ASSERT_TRUE (panel.running);
    ASSERT_TRUE (framesMore (panel, RtaProcessing::levelHistoryLength));
    EXPECT_NEAR (panel.totalLevelDb, -30.0f, 0.1f);
    EXPECT_EQ (panel.sampleRate.load(), fs);
    EXPECT_EQ (panel.rangeBox.getText(), "-90 ~ +15 dB");

    click (panel.calibrateButton);
    std::cout << "[ figures  ] level " << panel.totalLevelDb << " dBFS, offset " << panel.micOffsetDb << " dB" << std::endl;
    EXPECT_NEAR (panel.micOffsetDb, 124.0f, 0.1f);
    EXPECT_EQ (panel.calibrationLabel.getText(), u8 ("보정값 124.0 dB  (dB SPL)"));
    EXPECT_EQ (panel.calibrateButton.getButtonText(), u8 ("보정 지우기"));
    EXPECT_EQ (panel.rangeBox.getText(), "20 ~ 100 dBSPL");
    EXPECT_EQ (panel.chart.getUnitLabel(), "dB SPL");
    EXPECT_EQ (panel.chart.getDefaultView().minDb, 20.0f);

    // Still calibrated, with an NC curve chosen: the next frames show the bands.
    panel.ncBox.setSelectedId (5, juce::sendNotificationSync);   // NC-30
    ASSERT_TRUE (framesMore (panel, RtaProcessing::levelHistoryLength));
    EXPECT_NEAR (panel.levelTileValue().getFloatValue(), 94.0f, 0.1f) << panel.levelTileValue();
    EXPECT_EQ (panel.levelTileCaption(), u8 ("평균 dB SPL"));
    EXPECT_NEAR (panel.bandLevels[4], 94.0f, 0.3f);
    EXPECT_EQ (panel.ncLabel.getText(), u8 ("측정 NC: NC-65 초과"));
    EXPECT_EQ (panel.ncTileValue(), "> 65");
    ASSERT_EQ (panel.chart.getOctaveMeasured().size(), 8u);
    EXPECT_NEAR (panel.chart.getOctaveMeasured()[4], 94.0f, 0.3f);
    EXPECT_EQ (panel.chart.getOctaveReference()[4], 31.0f);
    std::cout << "[ figures  ] 1 kHz band " << panel.bandLevels[4] << " dB SPL, level tile " << panel.levelTileValue() << std::endl;

    // Peak hold and a snapshot, so the picture shows every trace the mode has.
    click (panel.peakHoldButton);
    click (panel.snapshotAButton);
    ASSERT_TRUE (framesMore (panel, 3));
    click (panel.startButton);
    EXPECT_FALSE (panel.running);
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("측정 시작"));
    EXPECT_TRUE (viewpictures::savePicture (viewpictures::render (panel).image, "rta-screen-rta-mode"));

    // Stopped, still calibrated: the press clears.
    click (panel.calibrateButton);
    EXPECT_EQ (panel.calibrationLabel.getText(), u8 ("보정 안 됨 (dBFS)"));
    EXPECT_EQ (panel.rangeBox.getText(), "-90 ~ +15 dB");
    EXPECT_EQ (panel.chart.getUnitLabel(), "dBFS");
    EXPECT_FALSE (panel.calibrated);

    // And stopped, uncalibrated: refused.
    const Unchanged before (panel);
    click (panel.calibrateButton);
    EXPECT_EQ (panel.calibrationLabel.getText(), noInput);
    before.check (panel);
}

// A running car has no calibrator to switch off: a car without one. Running, the microphone hears
// only the car's faint noise, and the press is refused.
TEST_F (RtaOverJack, WithoutACalibratorCalibratingIsRefused)
{
    ASSERT_TRUE (startCar (car, R"({ "noise": { "levelDbfs": -95, "type": "pink", "seed": 4 } })"));
    ASSERT_TRUE (openEngineOn (car));

    SessionModel model;
    CountingPanel panel (engine, model, correction);
    panel.setSize (1320, 744);
    click (panel.startButton);
    ASSERT_TRUE (framesMore (panel, RtaProcessing::levelHistoryLength));
    EXPECT_LT (panel.totalLevelDb, -80.0f);

    const Unchanged before (panel);
    click (panel.calibrateButton);
    EXPECT_EQ (panel.calibrationLabel.getText(), noInput);
    EXPECT_EQ (panel.calibrationLabel.findColour (juce::Label::textColourId).getARGB(), 0xffff9f43u);
    before.check (panel);
    EXPECT_TRUE (panel.running);
}

//==================================================================================================
// Transfer mode: the engine's pink noise through a car path of 2 ms at -6 dB reads -6 dB with
// coherence near 1 and a flat phase once the delay is removed. Stop, a mode change and leaving the
// screen each give the output and the transfer analyser back.
TEST_F (RtaOverJack, TransferModeReadsTheCarsPathAndGivesTheEngineBack)
{
    ASSERT_TRUE (startCar (car, R"({ "paths": [ { "output": 1, "delaySamples": 96, "gainDb": -6 } ] })"));
    ASSERT_TRUE (openEngineOn (car));
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);

    SessionModel model;
    CountingPanel panel (engine, model, correction);
    panel.setSize (1320, 744);
    panel.modeBox.setSelectedId (2, juce::sendNotificationSync);

    // Without realtime scheduling a loaded machine makes JACK cycles late, which can disturb the
    // frames around them: a run with xruns is made again, up to three times; the last is checked.
    int xruns = 0;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto xrunsBefore = device->getXRunCount();
        click (panel.startButton);
        EXPECT_TRUE (engine.isOutputOn());
        EXPECT_EQ (engine.getGeneratorMode(), static_cast<int> (AudioEngine::pinkNoise));
        EXPECT_EQ (engine.getTransferAnalyserUsers(), 1);

        const int until = panel.transferResults + 3;
        ASSERT_TRUE (pumpUntil ([&] { return panel.transferResults >= until; }));
        click (panel.startButton);
        EXPECT_FALSE (engine.isOutputOn());
        EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);

        xruns = device->getXRunCount() - xrunsBefore;
        if (xruns == 0)
            break;
    }
    RecordProperty ("xruns during the last run", xruns);

    const auto* trace = panel.transferChart.getTrace (0);
    ASSERT_NE (trace, nullptr);
    EXPECT_EQ (trace->label, "H1 Magnitude");
    EXPECT_EQ (trace->colour.getARGB(), 0xff4fd1ffu);
    EXPECT_TRUE (trace->fill);

    const auto& magnitude = trace->db;
    const auto& phase = panel.phaseStrip.getPhase();
    const auto& coherence = panel.phaseStrip.getCoherence();
    ASSERT_EQ (magnitude.size(), static_cast<size_t> (fftSize / 2 + 1));
    ASSERT_EQ (phase.size(), magnitude.size());
    ASSERT_EQ (coherence.size(), magnitude.size());

    float worstMagnitude = 0.0f, worstPhase = 0.0f, lowestCoherence = 1.0f;
    for (auto k = binOf (100.0); k <= binOf (10000.0); ++k)
    {
        ASSERT_NEAR (magnitude[k], -6.0f, 0.3f) << "bin " << k;
        ASSERT_GT (coherence[k], 0.95f) << "bin " << k;
        worstMagnitude = std::max (worstMagnitude, std::abs (magnitude[k] + 6.0f));
        lowestCoherence = std::min (lowestCoherence, coherence[k]);
    }
    for (auto k = binOf (200.0); k <= binOf (10000.0); ++k)
    {
        ASSERT_LE (std::abs (phase[k]), 10.0f) << "bin " << k;
        worstPhase = std::max (worstPhase, std::abs (phase[k]));
    }
    std::cout << "[ figures  ] 100 Hz..10 kHz: magnitude within " << worstMagnitude << " dB of -6, coherence >= "
              << lowestCoherence << "; 200 Hz..10 kHz: phase within " << worstPhase << " deg" << std::endl;

    click (panel.snapshotAButton);
    EXPECT_EQ (panel.transferChart.getTrace (3)->label, "Snap A");
    EXPECT_TRUE (viewpictures::savePicture (viewpictures::render (panel).image, "rta-screen-transfer-mode"));

    // A mode change while measuring stops the measurement.
    click (panel.startButton);
    ASSERT_TRUE (engine.isOutputOn());
    panel.modeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (panel.running);
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("측정 시작"));

    // Leaving the screen.
    panel.modeBox.setSelectedId (2, juce::sendNotificationSync);
    click (panel.startButton);
    ASSERT_TRUE (engine.isOutputOn());
    panel.deactivate();
    EXPECT_FALSE (panel.running);
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
}

} // namespace rta_panel_jack_test
