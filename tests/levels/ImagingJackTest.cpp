// The imaging screen end to end over a real JACK server (dummy backend, 48 kHz, period 256) with
// the simulated car as a JACK client, 2 s sweeps: doors 24 samples and 2 dB apart, identical doors,
// and a +4 dB, Q 2 peak at 1 kHz in the left door alone (the car's FIR). The loop through JACK adds
// one period to both sides alike, so the arrival difference is the cars' own. A picture of the
// first run is kept for review.

#include "levels/ImagingPanel.h"

#include "core/Utf8.h"
#include "shell/MainComponent.h"
#include "shell/Motion.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace imaging_jack_test
{

namespace
{
    using testsupport::pumpUntil;

    constexpr double fs = 48000.0;

    // The content area of the main window at its standard size.
    constexpr int screenWidth = MainComponent::standardWidth - MainComponent::railWidth - 2 * MainComponent::contentInsetX;
    constexpr int screenHeight = MainComponent::standardHeight - MainComponent::topBarHeight - MainComponent::flowBarHeight
                               - 2 * MainComponent::contentInsetY - MainComponent::statusBarHeight;

    class ImagingOverJack : public harness::EngineOverJackTest
    {
    protected:
        // Starts the car, opens the engine on it and runs one measurement of 2 s sweeps with the
        // left side on output 1 and the right on output 2.
        ::testing::AssertionResult measure (const juce::String& carJson)
        {
            if (auto ok = startCar (car, carJson); ! ok)
                return ok;
            if (auto ok = openEngineOn (car); ! ok)
                return ok;
            if (const auto rate = engine.getDeviceManager().getCurrentAudioDevice()->getCurrentSampleRate(); rate != fs)
                return ::testing::AssertionFailure() << "the device runs at " << rate << " Hz";

            panel = std::make_unique<ImagingPanel> (engine, model);
            panel->setSize (screenWidth, screenHeight);
            panel->durationBox.setSelectedId (2, juce::dontSendNotification);
            panel->startButton.triggerClick();
            testsupport::runPendingMessages();
            if (panel->getState() == ImagingPanel::idle)
                return ::testing::AssertionFailure() << "did not start: " << panel->statusLabel.getText();

            if (auto ok = pumpUntil ([&] { return panel->getState() == ImagingPanel::idle; }); ! ok)
                return ok;
            if (panel->statusLabel.getText() != u8 ("측정 완료"))
                return ::testing::AssertionFailure() << "ended with " << panel->statusLabel.getText();
            if (! panel->getLeft().valid || ! panel->getRight().valid)
                return ::testing::AssertionFailure() << "a side is not valid";
            return ::testing::AssertionSuccess();
        }

        void TearDown() override
        {
            panel.reset();
            harness::EngineOverJackTest::TearDown();
        }

        SessionModel model;
        std::unique_ptr<ImagingPanel> panel;
    };

    // The impulse response of a cookbook peaking filter, long enough to have died away.
    std::vector<float> peakingImpulse (double hz, double gainDb, double q)
    {
        const double a = std::pow (10.0, gainDb / 40.0);
        const double w0 = 2.0 * juce::MathConstants<double>::pi * hz / fs;
        const double alpha = std::sin (w0) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        const double b0 = (1.0 + alpha * a) / a0, b1 = -2.0 * std::cos (w0) / a0, b2 = (1.0 - alpha * a) / a0;
        const double a1 = -2.0 * std::cos (w0) / a0, a2 = (1.0 - alpha / a) / a0;

        std::vector<float> h (8192);
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (size_t i = 0; i < h.size(); ++i)
        {
            const double x = i == 0 ? 1.0 : 0.0;
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            h[i] = static_cast<float> (y);
        }
        return h;
    }
}

TEST_F (ImagingOverJack, DoorsApartPullTheImageLeft)
{
    ASSERT_TRUE (measure (R"({ "paths": [
        { "output": 1, "delaySamples": 96, "gainDb": -1 },
        { "output": 2, "delaySamples": 120, "gainDb": -3 } ],
        "noise": { "levelDbfs": -90, "type": "pink", "seed": 5 } })"));

    const auto v = panel->computeVerdict();
    const float dt = panel->getLeft().arrivalMs - panel->getRight().arrivalMs;
    std::cout << "[ figures  ] arrivals " << panel->getLeft().arrivalMs << " and " << panel->getRight().arrivalMs
              << " ms (difference " << dt << "), " << v.detail << ", position " << v.position << std::endl;
    EXPECT_EQ (v.headline, u8 ("왼쪽으로 치우쳐 있습니다"));
    EXPECT_EQ (v.detail, u8 ("레벨차 2.0 dB (왼쪽이 큼)   ·   도달차 0.50 ms (왼쪽이 빠름)"));
    EXPECT_NEAR (dt, -0.5f, 0.002f);
    EXPECT_NEAR (v.position, -0.914f, 0.001f);

    // The level difference itself, behind its two decimals.
    double sum = 0.0;
    int n = 0;
    const auto& grid = panel->getGrid();
    for (size_t i = 0; i < grid.size(); ++i)
        if (grid[i] >= 100.0f && grid[i] <= 10000.0f)
        {
            sum += static_cast<double> (panel->getLeft().smoothed[i] - panel->getRight().smoothed[i]);
            ++n;
        }
    EXPECT_NEAR (sum / n, 2.0, 0.01);

    ASSERT_EQ (panel->getRegions().size(), 1u);
    const auto& region = panel->getRegions()[0];
    std::cout << "[ figures  ] region " << region.fromHz << " .. " << region.toHz << " Hz, mean " << region.meanDifferenceDb
              << " dB over " << region.points << " points" << std::endl;
    EXPECT_LE (region.fromHz, 100.0f);
    EXPECT_GE (region.toHz, 10000.0f);
    EXPECT_NEAR (region.meanDifferenceDb, 2.0f, 0.1f);

    // The picture: the screen as the main window shows it, the read-out over 1 kHz.
    Motion::animationsEnabled.store (false);
    ZELLookAndFeel lookAndFeel;
    panel->setLookAndFeel (&lookAndFeel);
    const auto areas = ImagingPanel::layoutAreas (panel->getWidth(), panel->getHeight());
    const float x1k = static_cast<float> (areas.chart.getX())
                    + static_cast<float> (areas.chart.getWidth()) * static_cast<float> (std::log10 (1000.0 / 20.0) / 3.0);
    panel->mouseMove (testsupport::mouseAt (*panel, { x1k, static_cast<float> (areas.chart.getCentreY()) }));

    const auto r = viewpictures::render (*panel);
    EXPECT_EQ (r.nonFiniteShapes, 0);
    auto verdictArea = areas.verdictText.toFloat();
    EXPECT_TRUE (viewpictures::drewText (r, v.headline, verdictArea.removeFromTop (16.0f)));
    EXPECT_TRUE (viewpictures::drewText (r, v.detail, verdictArea));
    EXPECT_TRUE (viewpictures::drewText (r, Imaging::regionRangeText (region),
                                         panel->regionList->getBounds().toFloat().withTrimmedTop (36.0f).withHeight (20.0f)));
    EXPECT_TRUE (viewpictures::savePicture (r.image, "imaging-doors-apart"));

    // The marker sits 0.914 of the half-width left of the centre.
    const auto bar = areas.stageBar;
    const int markerX = bar.getX() + bar.getWidth() / 2 + juce::roundToInt (v.position * 0.5f * static_cast<float> (bar.getWidth()));
    EXPECT_EQ (r.image.getPixelAt (markerX, bar.getCentreY()), juce::Colour (0xffff9f43));
    panel->setLookAndFeel (nullptr);
}

TEST_F (ImagingOverJack, IdenticalDoorsAreCentredWithNoBand)
{
    ASSERT_TRUE (measure (R"({ "paths": [
        { "output": 1, "delaySamples": 100, "gainDb": -2 },
        { "output": 2, "delaySamples": 100, "gainDb": -2 } ],
        "noise": { "levelDbfs": -90, "type": "pink", "seed": 6 } })"));

    const auto v = panel->computeVerdict();
    std::cout << "[ figures  ] " << v.detail << std::endl;
    EXPECT_EQ (v.headline, u8 ("중앙 - 대시보드 정중앙에서 들립니다"));
    EXPECT_TRUE (panel->getRegions().empty());

    Motion::animationsEnabled.store (false);
    ZELLookAndFeel lookAndFeel;
    panel->setLookAndFeel (&lookAndFeel);
    const auto r = viewpictures::render (*panel);
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("1.5 dB 넘게 치우친 대역이 없습니다."),
                                         panel->regionList->getBounds().toFloat().withTrimmedTop (36.0f).withHeight (20.0f)));
    EXPECT_TRUE (viewpictures::savePicture (r.image, "imaging-centred"));
    panel->setLookAndFeel (nullptr);
}

TEST_F (ImagingOverJack, APeakInTheLeftDoorIsTheFirstBand)
{
    ASSERT_TRUE (rigtest::writeWav (temp.file ("peak.wav"), peakingImpulse (1000.0, 4.0, 2.0), fs));
    ASSERT_TRUE (measure (R"({ "paths": [
        { "output": 1, "delaySamples": 100, "gainDb": -2, "fir": "peak.wav" },
        { "output": 2, "delaySamples": 100, "gainDb": -2 } ],
        "noise": { "levelDbfs": -90, "type": "pink", "seed": 7 } })"));

    ASSERT_FALSE (panel->getRegions().empty());
    const auto& first = panel->getRegions()[0];
    std::cout << "[ figures  ] " << panel->getRegions().size() << " region(s), the first " << first.fromHz << " .. " << first.toHz
              << " Hz, mean " << first.meanDifferenceDb << " dB; " << panel->computeVerdict().detail << std::endl;
    EXPECT_LE (first.fromHz, 1000.0f);
    EXPECT_GE (first.toHz, 1000.0f);
    EXPECT_GT (first.meanDifferenceDb, 1.5f);
    EXPECT_EQ (panel->getSelectedRegion(), 0);

    Motion::animationsEnabled.store (false);
    ZELLookAndFeel lookAndFeel;
    panel->setLookAndFeel (&lookAndFeel);
    panel->colourBox.setSelectedId (3, juce::sendNotificationSync);
    const auto r = viewpictures::render (*panel);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "imaging-left-peak"));
    panel->setLookAndFeel (nullptr);
}

} // namespace imaging_jack_test
