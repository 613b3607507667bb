// The spectrogram screen end to end over a real JACK server (dummy backend, 48 kHz, period 256): the
// simulated car runs as a JACK client, the engine opens JUCE's JACK device on it, and the screen
// reads the engine's input analyser as it does on a sound card. Each test has a server of its own.

#include "analysis/SpectrogramPanel.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace spectrogram_jack_test
{

namespace
{
    using SpectrogramOverJack = harness::EngineOverJackTest;
    using testsupport::pumpUntil;
    using testsupport::u8;

    constexpr int newest = SpectrogramScale::columns - 1;
    constexpr int calibratorRow = 86;      // 1010.5 Hz, which reads bin 345 at 48 kHz
    const juce::Colour firstStop (0xff040007), lastStop (0xfffcfdbf), cleared (0xff08080a);

    using testsupport::click;

    juce::Colour pixel (const SpectrogramPanel& panel, int x, int row) { return panel.getImage().getPixelAt (x, row); }

    bool allPixels (const SpectrogramPanel& panel, juce::Colour colour)
    {
        for (int y = 0; y < SpectrogramScale::rows; ++y)
            for (int x = 0; x < SpectrogramScale::columns; ++x)
                if (pixel (panel, x, y) != colour)
                    return false;
        return true;
    }

    // Total power of the analyser's latest spectrum in dB; nothing while it has published none.
    std::optional<double> latestPowerDb (SpectrumAnalyser& analyser)
    {
        std::vector<float> spectrum;
        if (! analyser.getLatest (spectrum))
            return std::nullopt;
        return harness::spectrumPowerDb (spectrum);
    }
}

//==================================================================================================
// The calibrator on the centre of bin 345 (345 · 48000 / 16384 = 1010.74 Hz) at -26 dBFS RMS reads
// -26 + 3.01 - 4.77 = -27.76 dB in its bin: the top of the scale, on the calibrator's row.
TEST_F (SpectrogramOverJack, TheCalibratorShowsOnItsRowInTheTopColour)
{
    ASSERT_TRUE (startCar (car, R"({
        "paths": [ { "output": 1, "delaySamples": 48, "gainDb": 0 } ],
        "secondInput": "loopback",
        "calibrator": { "freqHz": 1010.7421875, "levelDbfs": -26 }
    })"));
    ASSERT_TRUE (openEngineOn (car));

    SpectrogramPanel panel (engine);
    panel.setSize (1230, 700);
    click (panel.startButton);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("실행 중"));

    // The screen's own timer adds the columns.
    ASSERT_TRUE (pumpUntil ([&] { return pixel (panel, newest, calibratorRow) == lastStop; }));
    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.5));
    ASSERT_TRUE (pumpUntil ([&] { return pixel (panel, newest - 10, calibratorRow) == lastStop; }));

    EXPECT_EQ (pixel (panel, newest, calibratorRow), lastStop);
    EXPECT_EQ (pixel (panel, newest, 0), firstStop);      // 20 kHz
    EXPECT_EQ (pixel (panel, newest, 199), firstStop);    // 20 Hz
    EXPECT_NEAR (panel.getColourTop(), -27.76f, 0.05f);
    std::cout << "[ figures  ] calibrator's bin " << panel.getColourTop() << " dB" << std::endl;
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("실행 중"));

    click (panel.stopButton);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("정지됨"));
    EXPECT_FALSE (panel.isTimerRunning());

    click (panel.clearButton);
    EXPECT_TRUE (allPixels (panel, cleared));
    EXPECT_EQ (panel.getColourTop(), -60.0f);
}

// With nothing at the microphone every bin reads -200 dB, below the lowest peak the scale follows:
// after clearing, its top falls from -60 by 0.05 dB per column, and every column is the first stop.
TEST_F (SpectrogramOverJack, AfterClearingTheTopFallsOneTwentiethDbPerColumnOnASilentInput)
{
    ASSERT_TRUE (startCar (car, R"({ "secondInput": "none" })"));
    ASSERT_TRUE (openEngineOn (car));

    SpectrogramPanel panel (engine);
    std::vector<float> spectrum;
    ASSERT_TRUE (pumpUntil ([&] { return engine.getInputAnalyser().getLatest (spectrum); }));

    click (panel.clearButton);
    ASSERT_TRUE (allPixels (panel, cleared));
    ASSERT_EQ (panel.getColourTop(), -60.0f);

    // Ticks by hand, while the device runs on: one column each.
    for (int tick = 1; tick <= 40; ++tick)
    {
        ASSERT_TRUE (harness::runDevice (engine.getDeviceManager(), 256));
        panel.timerCallback();
        if (tick == 1 || tick == 40)
        {
            EXPECT_NEAR (panel.getColourTop(), -60.0f - 0.05f * static_cast<float> (tick), 1e-3f) << tick;
        }
    }

    for (int row = 0; row < SpectrogramScale::rows; ++row)
    {
        EXPECT_EQ (pixel (panel, newest - 39, row), firstStop) << row;
        EXPECT_EQ (pixel (panel, newest - 40, row), cleared) << row;
    }
}

// The pink noise is the engine's: what the engine generates reaches the microphone through the
// car's 0 dB path, and the microphone's spectrum carries the same power as the generator's. Leaving
// the screen stops it, and the microphone falls silent.
TEST_F (SpectrogramOverJack, PinkNoiseIsTheEnginesAndLeavingTheScreenStopsIt)
{
    ASSERT_TRUE (startCar (car, R"({
        "paths": [ { "output": 1, "delaySamples": 48, "gainDb": 0 } ],
        "secondInput": "loopback"
    })"));
    ASSERT_TRUE (openEngineOn (car));

    SpectrogramPanel panel (engine);
    panel.setSize (1230, 700);
    click (panel.startButton);
    click (panel.pinkButton);
    ASSERT_TRUE (engine.isOutputOn());
    EXPECT_EQ (engine.getGeneratorMode(), AudioEngine::pinkNoise);
    EXPECT_EQ (panel.pinkButton.getButtonText(), u8 ("핑크노이즈 정지"));

    // Both analysers restarted with the noise; the microphone's window holds only noise once the
    // generator's has been full for the path's delay and the loop's period more.
    auto& mic = engine.getInputAnalyser();
    auto& generated = engine.getOutputAnalyser();
    ASSERT_TRUE (pumpUntil ([&] { return latestPowerDb (mic).has_value() && latestPowerDb (generated).has_value(); }));
    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.1));

    const auto heard = latestPowerDb (mic), played = latestPowerDb (generated);
    ASSERT_TRUE (heard && played);
    std::cout << "[ figures  ] microphone " << *heard << " dB, generator " << *played << " dB, pink reference "
              << pinkNoiseReferenceRmsDb() << " dB" << std::endl;
    EXPECT_NEAR (*heard, *played, 0.5);
    EXPECT_NEAR (*heard, pinkNoiseReferenceRmsDb(), 2.0);

    // And the spectrogram shows it: columns on a scale lifted well above the cleared -60 dB.
    ASSERT_TRUE (pumpUntil ([&] { return panel.getColourTop() > -50.0f; }));
    EXPECT_NE (pixel (panel, newest, 199), cleared);

    // Leaving the screen (what the main component calls).
    panel.deactivate();
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_FALSE (panel.isPinkOn());
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("정지됨"));
    EXPECT_EQ (panel.pinkButton.getButtonText(), u8 ("핑크노이즈 재생"));
    EXPECT_EQ (panel.pinkButton.findColour (juce::TextButton::buttonColourId).getARGB(), SpectrogramPanel::pinkOffColour);

    // A whole window later the microphone hears nothing.
    ASSERT_TRUE (pumpUntil ([&] { const auto p = latestPowerDb (mic); return p && *p < -150.0; }));
}

} // namespace spectrogram_jack_test
