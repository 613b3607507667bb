// The room acoustics screen: its controls and layout, the level, the decay chart's view and grid
// steps, the band strip's columns, starting and stopping, a callback that allocates nothing, and the
// proofs on the simulated car: a reverberant path whose decay time and impulse response are known.

#include "distortion/AcousticsPanel.h"

#include "core/AudioEngine.h"
#include "core/LevelText.h"
#include "core/RoomAcoustics.h"
#include "shell/Palette.h"
#include "tests/distortion/ChartPixels.h"
#include "tests/rig/CarModel.h"
#include "tests/rig/PathImpulse.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace acoustics_panel_test
{

using testsupport::itemTexts;
using testsupport::u8;

namespace
{
    // One path with a reverberant tail at -20 dB, no noise: what the screen reads is all the path's.
    rig::CarConfig reverberantCar (double t60Seconds)
    {
        rig::CarConfig car;
        rig::PathConfig path;
        path.output = 0;
        path.delaySamples = 24.0;
        path.t60Seconds = t60Seconds;
        path.tailLevelDb = -20.0;
        path.tailSeed = 3;
        car.paths = { path };
        car.noiseDbfs = -300.0;
        return car;
    }

    // Runs the screen until its STI and bands have been computed `times` times after the analyser
    // has averaged at least its minimum frames twice over.
    ::testing::AssertionResult measure (AcousticsPanel& panel, int times)
    {
        panel.startStop();
        if (! panel.isRunning())
            return ::testing::AssertionFailure() << "did not start";

        auto* analyser = panel.getAnalyser();
        int counted = -1;
        // A hang guard only, and a long one: under ThreadSanitizer on a machine busy with builds, the
        // STI's transforms on the worker have taken over a minute for two computations.
        const bool done = testsupport::pumpUntil ([&]
        {
            if (counted < 0 && analyser->getFramesAveraged() >= 2 * panel.getConfig().minFrames)
                counted = panel.getStiComputations();
            return counted >= 0 && panel.getStiComputations() >= counted + times;
        }, 5 * testsupport::hangGuardMs);
        panel.deactivate();
        if (! done)
            return ::testing::AssertionFailure() << "hang guard: " << analyser->getFramesAveraged() << " frames, "
                                                 << panel.getStiComputations() << " STI computations";
        return ::testing::AssertionSuccess();
    }

    // Runs the screen past the tick that has its STI and band times due, once the analyser has
    // averaged at least its minimum frames twice over: until they have landed, or, for a decay that
    // outgrew the window, until that tick has gone by without them.
    ::testing::AssertionResult measurePastAnStiTick (AcousticsPanel& panel)
    {
        panel.startStop();
        if (! panel.isRunning())
            return ::testing::AssertionFailure() << "did not start";

        auto* analyser = panel.getAnalyser();
        int counted = -1, lastCounter = -1;
        bool wrapped = false;
        // A hang guard only, as in measure().
        const bool done = testsupport::pumpUntil ([&]
        {
            const auto& state = panel.getState();
            if (counted < 0)
            {
                if (analyser->getFramesAveraged() < 2 * panel.getConfig().minFrames)
                    return false;
                counted = panel.getStiComputations();
                lastCounter = state.updateCounter;
                return false;
            }
            // The tick counter starts again at the tick that has them due.
            wrapped = wrapped || state.updateCounter < lastCounter;
            lastCounter = state.updateCounter;
            return wrapped && (state.windowOutgrown || panel.getStiComputations() > counted);
        }, 5 * testsupport::hangGuardMs);
        panel.deactivate();
        if (! done)
            return ::testing::AssertionFailure() << "hang guard: " << analyser->getFramesAveraged() << " frames, "
                                                 << panel.getStiComputations() << " STI computations";
        return ::testing::AssertionSuccess();
    }

    // C50 of the reverberant car in closed form: the direct sound of energy 1 at lag 0 and the
    // tail's energy 10^(tailLevelDb/10) a^k at lag k >= 1, a = exp (-13.8155 / (T60 fs)), split at
    // the first sample at or after 50 ms.
    double closedFormC50 (const rig::CarConfig& car, double fs)
    {
        const auto& path = car.paths.front();
        const double a = std::exp (-2.0 * std::log (1000.0) / (path.t60Seconds * fs));
        const double tail = std::pow (10.0, path.tailLevelDb / 10.0);
        const auto split = static_cast<int> (std::trunc (0.05 * fs));
        const double late = tail * std::pow (a, split) / (1.0 - a);
        const double early = 1.0 + tail * a * (1.0 - std::pow (a, split - 1)) / (1.0 - a);
        return 10.0 * std::log10 (early / late);
    }

    struct Truth
    {
        std::vector<float> ir;
        ClarityMetrics clarity;
        StiResult sti;
    };

    // The path's own impulse response over the length the screen analysed, from its direct sound on.
    Truth truthFor (const rig::CarConfig& car, size_t length)
    {
        const int delay = static_cast<int> (car.paths.front().delaySamples);
        auto ir = rig::pathImpulseResponse (car, 0, 48000.0, static_cast<int> (length) + delay);
        ir.erase (ir.begin(), ir.begin() + delay);
        Truth t;
        t.clarity = earlyLateEnergyRatios (ir.data(), static_cast<int> (ir.size()), 48000.0);
        t.sti = computeSti (ir.data(), static_cast<int> (ir.size()), 48000.0);
        t.ir = std::move (ir);
        return t;
    }

    void report (const char* name, const AcousticsPanel& panel, const Truth& truth)
    {
        const auto& r = panel.getResult();
        std::cout << "[ figures  ] " << name << ": EDT " << r.edtMs << " ms, T20 " << r.t20Ms << " ms, T30 " << r.t30Ms
                  << " ms; C50 " << r.c50Db << " dB (car " << truth.clarity.c50Db << "), C80 " << r.c80Db << " dB (car "
                  << truth.clarity.c80Db << "), D50 " << r.d50Pct << " % (car " << truth.clarity.d50Pct << "), Ts " << r.tsMs
                  << " ms (car " << truth.clarity.tsMs << "), STI " << r.sti << " " << panel.getState().rating << " (car "
                  << truth.sti.sti << " " << truth.sti.rating << ")\n[ figures  ] band T20:";
        for (size_t k = 0; k < r.bandCentres.size(); ++k)
            std::cout << " " << r.bandCentres[k] << " Hz " << r.bandT20Ms[k] << " ms;";
        const auto bands = octaveBandDecayTimes (truth.ir.data(), static_cast<int> (truth.ir.size()), 48000.0, static_cast<int> (truth.ir.size()));
        std::cout << "\n[ figures  ] the car's own band T20:";
        for (const auto& b : bands)
            std::cout << " " << b.centreHz << " Hz " << b.t20Ms << " ms;";
        const auto& curve = panel.chart->getCurve();
        std::cout << "\n[ figures  ] decay curve every 100 ms:";
        for (size_t i = 0; i < curve.size(); i += 4800)
            std::cout << " " << curve[i];
        std::cout << std::endl;
    }
}

TEST (AcousticsPanel, StartsIdleWithItsControls)
{
    AudioEngine engine;
    SessionModel model;
    AcousticsPanel panel (engine, model);

    const juce::Component* expectedOrder[] { panel.chart.get(), panel.strip.get(), &panel.fftBox, &panel.irBox,
                                             &panel.levelSlider, &panel.levelLabel, &panel.startButton, &panel.hintLabel };
    ASSERT_EQ (panel.getNumChildComponents(), 16);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (panel.getChildComponent (i), expectedOrder[i]) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (panel.getChildComponent (8 + i), &panel.valueLabels[static_cast<size_t> (i)]) << i;

    EXPECT_EQ (itemTexts (panel.fftBox), juce::StringArray ({ "FFT 4096", "FFT 8192", "FFT 16384", "FFT 32768", "FFT 65536", "FFT 131072" }));
    EXPECT_EQ (itemTexts (panel.irBox), juce::StringArray ({ "200ms", "500ms", "1000ms", "1500ms", "2000ms", "2700ms" }));
    EXPECT_EQ (panel.fftBox.getText(), "FFT 65536");
    EXPECT_EQ (panel.irBox.getText(), "1500ms");
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_EQ (panel.levelLabel.getText(), "40%");
    EXPECT_FLOAT_EQ (panel.getLevel(), 0.16f);
    EXPECT_EQ (panel.valueLabels[0].getText(), "EDT: --");
    EXPECT_EQ (panel.valueLabels[7].getText(), u8 ("STI (근사): --"));
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isTimerRunning());

    const auto& r = panel.getResult();
    EXPECT_FALSE (r.valid);
    EXPECT_EQ (r.edtMs + r.t20Ms + r.t30Ms + r.c50Db + r.c80Db + r.d50Pct + r.tsMs + r.sti, 0.0f);
    EXPECT_TRUE (r.bandCentres.empty() && r.bandT20Ms.empty());

    // The constructor configured the analyser from the boxes; a box change does it again at once.
    EXPECT_EQ (panel.getAnalyser()->fftOrder.load(), 16);
    EXPECT_NEAR (panel.getAnalyser()->irPostMs.load(), 1140.5f, 0.05f);
    panel.fftBox.setSelectedId (6, juce::sendNotificationSync);
    panel.irBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (panel.getAnalyser()->fftOrder.load(), 17);
    EXPECT_NEAR (panel.getAnalyser()->irPostMs.load(), 2301.1f, 0.05f);

    // The level is the slider's fraction squared.
    struct Case { double percent; float gain; const char* text; };
    for (const auto c : { Case { 100.0, 1.0f, "100%" }, Case { 5.0, 0.0025f, "5%" }, Case { 40.0, 0.16f, "40%" } })
    {
        panel.levelSlider.setValue (c.percent, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (panel.getLevel(), c.gain);
        EXPECT_EQ (panel.levelLabel.getText(), c.text);
    }

    // Leaving the screen while idle changes nothing.
    panel.deactivate();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
}

TEST (AcousticsPanel, Layout)
{
    AudioEngine engine;
    SessionModel model;
    AcousticsPanel panel (engine, model);
    panel.setSize (1230, 700);

    EXPECT_EQ (panel.startButton.getBounds(), juce::Rectangle<int> (8, 8, 76, 34));
    EXPECT_EQ (panel.levelSlider.getBounds(), juce::Rectangle<int> (88, 8, 86, 34));
    EXPECT_EQ (panel.levelLabel.getBounds(), juce::Rectangle<int> (178, 8, 34, 34));
    // The two boxes as wide as "FFT 131072" and "2700ms" need; the hint takes the rest.
    EXPECT_EQ (panel.fftBox.getBounds(), juce::Rectangle<int> (216, 8, 112, 34));
    EXPECT_EQ (panel.irBox.getBounds(), juce::Rectangle<int> (332, 8, 89, 34));
    EXPECT_EQ (panel.hintLabel.getBounds(), juce::Rectangle<int> (425, 8, 797, 34));
    // 1218 / 8 = 152 per value cell.
    EXPECT_EQ (panel.valueLabels[0].getBounds(), juce::Rectangle<int> (8, 50, 148, 22));
    EXPECT_EQ (panel.valueLabels[7].getBounds(), juce::Rectangle<int> (6 + 7 * 152 + 2, 50, 148, 22));
    EXPECT_EQ (panel.chart->getBounds(), juce::Rectangle<int> (6, 78, 1218, 538));
    EXPECT_EQ (panel.strip->getBounds(), juce::Rectangle<int> (6, 620, 1218, 74));
    EXPECT_EQ (panel.chart->plotArea(), juce::Rectangle<int> (52, 8, 1158, 502));
}

TEST (DecayChart, CurveViewAndLimits)
{
    DecayChart chart;
    chart.setSize (660, 336);   // a plot of 600 x 300
    EXPECT_EQ (chart.getViewport().x().min, 0.0);
    EXPECT_EQ (chart.getViewport().x().max, 1000.0);
    EXPECT_EQ (chart.getViewport().y().min, -80.0);
    EXPECT_EQ (chart.getViewport().y().max, 5.0);

    // 4800 points at 48 kHz: 100 ms; a short curve still spans 50 ms; a bad rate reads as 48 kHz.
    chart.setCurve (std::vector<float> (4800, -1.0f), 48000.0);
    EXPECT_FLOAT_EQ (chart.getLengthMs(), 100.0f);
    chart.setCurve (std::vector<float> (100, -1.0f), 0.0);
    EXPECT_FLOAT_EQ (chart.getLengthMs(), 50.0f);
    chart.setCurve ({}, 48000.0);
    EXPECT_FLOAT_EQ (chart.getLengthMs(), 50.0f);
    chart.setCurve (std::vector<float> (48000, -1.0f), 48000.0);
    EXPECT_FLOAT_EQ (chart.getLengthMs(), 1000.0f);

    // Zoomed far in: never below 2 ms or 5 dB.
    for (int i = 0; i < 60; ++i)
    {
        chart.zoomX (0.8f);
        chart.zoomY (0.8f);
    }
    const auto& v = chart.getViewport();
    EXPECT_NEAR (v.x().max - v.x().min, 2.0, 1e-9);
    EXPECT_NEAR (v.y().max - v.y().min, 5.0, 1e-9);

    // Zoomed far out: the time view within -0.25 L .. 1.25 L + 10, the level view within -160 .. 40.
    for (int i = 0; i < 60; ++i)
    {
        chart.zoomX (1.25f);
        chart.zoomY (1.25f);
    }
    EXPECT_GE (v.x().min, -250.0);
    EXPECT_LE (v.x().max, 1260.0);
    EXPECT_GE (v.y().min, -160.0);
    EXPECT_LE (v.y().max, 40.0);

    // A drag pans so that the curve follows the pointer: right by a tenth of the plot, the view
    // moves left by a tenth of its span.
    chart.resetView();
    const auto plot = chart.plotArea().toFloat();
    const auto centre = plot.getCentre();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    chart.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &chart, &chart, juce::Time(), centre, juce::Time(), 1, false));
    const auto moved = centre + juce::Point<float> (60.0f, 30.0f);
    chart.mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), moved, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &chart, &chart, juce::Time(), centre, juce::Time(), 1, true));
    EXPECT_NEAR (v.x().min, -100.0, 1e-4);
    EXPECT_NEAR (v.y().max, 5.0 + 8.5, 1e-4);

    // A new curve resets the view; a double click too.
    chart.zoomX (0.8f);
    chart.setCurve (std::vector<float> (24000, -1.0f), 48000.0);
    EXPECT_EQ (v.x().min, 0.0);
    EXPECT_EQ (v.x().max, 500.0);

    // Fit lines: an index above 2 is ignored; a failed fit is hidden at the origin.
    chart.setFit (1, true, 300.0f, 0xffffd60a, "T20");
    chart.setFit (3, true, 999.0f, 0xffffffff, "x");
    chart.setFit (2, false, 400.0f, 0xffff9f0a, "T30");
    EXPECT_TRUE (chart.getFit (1).valid);
    EXPECT_EQ (chart.getFit (1).endMs, 300.0f);
    EXPECT_EQ (chart.getFit (1).endDb, -60.0f);
    EXPECT_FALSE (chart.getFit (2).valid);
    EXPECT_EQ (chart.getFit (2).endMs, 0.0f);
}

TEST (DecayChart, NiceSteps)
{
    struct Case { double span; int divisions; double step; };
    for (const auto c : { Case { 85.0, 7, 10.0 }, Case { 1000.0, 8, 100.0 }, Case { 2.0, 8, 0.2 }, Case { 5.0, 7, 0.5 },
                          Case { 30.0, 8, 5.0 }, Case { 2301.0, 8, 200.0 }, Case { 0.0, 8, 1.0 }, Case { -3.0, 7, 1.0 } })
        EXPECT_NEAR (DecayChart::niceStep (c.span, c.divisions), c.step, 1e-12) << c.span;
}

TEST (DecayChart, AOneSampleSpikeInALongDecaySurvivesTheThinning)
{
    // Ten seconds at 48 kHz over a plot 600 px wide: 800 points per pixel column. One sample at 0 dB
    // in a floor at -70 dB, away from any multiple of the 200 points a fixed stride would take.
    DecayChart chart;
    chart.setSize (660, 336);   // a plot of 600 x 300 at (52, 8)
    std::vector<float> curve (480000, -70.0f);
    const size_t spike = 240077;
    curve[spike] = 0.0f;
    chart.setCurve (curve, 48000.0);

    juce::Image image (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true);
    {
        juce::Graphics g (image);
        chart.paintEntireComponent (g, false);
    }

    // The spike's column, from 0 dB (row 26) down to well above the floor (row 273).
    const auto x = static_cast<int> (chart.getViewport().xToPixel (static_cast<double> (spike) / 48.0, chart.plotArea().toFloat()));
    const juce::Colour curveColour (Palette::trace);
    EXPECT_GT (chartpixels::countNear (image, { x - 3, 24, 7, 200 }, curveColour), 150);
    // And the floor is drawn on either side of it, through every column.
    EXPECT_GE (chartpixels::countNear (image, { 100, 268, 40, 10 }, curveColour), 40);
    EXPECT_GE (chartpixels::countNear (image, { 500, 268, 40, 10 }, curveColour), 40);
}

TEST (BandRTStrip, ColumnsNameEveryBandAndMarkFailedOnes)
{
    BandRTStrip strip;
    EXPECT_TRUE (strip.columns().empty());

    std::vector<BandRTStrip::Band> bands;
    for (const auto hz : bandDecayCentres)
        bands.push_back ({ hz, 300.0f, 310.0f, true, true });
    bands[0] = { 63.0f, 0.0f, 0.0f, false, false };
    bands[4].t20Ms = 500.0f;
    bands[7].t20Ms = 800.0f;
    strip.setBands (bands);

    const auto cols = strip.columns();
    ASSERT_EQ (cols.size(), 8u);
    const char* names[] { "63", "125", "250", "500", "1k", "2k", "4k", "8k" };
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ (cols[k].name, names[k]);

    EXPECT_EQ (cols[0].value, "-");
    EXPECT_EQ (cols[0].barColour, 0u);
    EXPECT_EQ (cols[1].value, "0.30");
    EXPECT_EQ (cols[1].barColour, 0xff3ddc97u);
    EXPECT_EQ (cols[4].barColour, 0xffffb547u);
    EXPECT_EQ (cols[7].barColour, 0xffff5d6cu);
    EXPECT_FLOAT_EQ (cols[7].barFraction, 1.0f);   // the longest valid time is the scale
    EXPECT_FLOAT_EQ (cols[1].barFraction, 0.3f / 0.8f);
}

TEST (AcousticsPanel, StartAndStopRegisterAndResetTheAnalyserOnce)
{
    harness::EngineOnCar rig (reverberantCar (0.3));
    SessionModel model;
    AcousticsPanel panel (rig.engine, model);

    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_TRUE (panel.isRunning());
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("중지"));
    EXPECT_TRUE (panel.startButton.getToggleState());
    EXPECT_TRUE (panel.getAnalyser()->isEnabled());
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.getAnalyser()->getFramesAveraged() >= 1; }));

    // The level changes while the audio thread reads it every block (a race under ThreadSanitizer
    // if it were a plain float).
    for (const double percent : { 80.0, 20.0, 60.0 })
    {
        panel.levelSlider.setValue (percent, juce::sendNotificationSync);
        ASSERT_TRUE (harness::runDevice (rig.manager(), 2048));
    }
    EXPECT_FLOAT_EQ (panel.getLevel(), 0.36f);

    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_FALSE (panel.startButton.getToggleState());
    EXPECT_FALSE (panel.getAnalyser()->isEnabled());

    // The device went on running; the screen no longer pushes anything. A frame of what was pushed
    // before the stop may still be in the worker's hands, but 3 s of audio would make dozens more.
    const int frames = panel.getAnalyser()->getFramesAveraged();
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 3.0));
    EXPECT_LE (panel.getAnalyser()->getFramesAveraged(), frames + 1);
}

TEST (AcousticsPanel, CallbackAllocatesNothingAt64SampleBlocks)
{
    harness::EngineOnCar rig (reverberantCar (0.3));
    ASSERT_TRUE (harness::useBlockSize (rig.manager(), 64));

    SessionModel model;
    AcousticsPanel panel (rig.engine, model);
    panel.fftBox.setSelectedId (1, juce::sendNotificationSync);
    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    panel.startStop();
    ASSERT_TRUE (watch.runFor (4000));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.getResult().valid; }));
    panel.deactivate();
    std::cout << "[ figures  ] " << watch.cyclesRun() << " device cycles of 64 samples watched" << std::endl;
    EXPECT_EQ (watch.allocationsCounted(), 0);
}

// A 0.3 s tail with the default boxes: the decay times within 6 % of the car's, the energy ratios
// and the STI as the core routines give them for the car's own impulse response.
TEST (AcousticsPanel, ReadsTheCarsShortTail)
{
    const auto car = reverberantCar (0.3);
    harness::EngineOnCar rig (car);
    SessionModel model;
    AcousticsPanel panel (rig.engine, model);
    panel.setSize (1230, 700);

    ASSERT_TRUE (measure (panel, 2));
    const auto& r = panel.getResult();
    ASSERT_TRUE (r.valid);
    const auto truth = truthFor (car, panel.chart->getCurve().size());
    report ("0.3 s tail, FFT 65536, 1500ms", panel, truth);

    EXPECT_NEAR (r.edtMs, 300.0f, 18.0f);
    EXPECT_NEAR (r.t20Ms, 300.0f, 18.0f);
    EXPECT_NEAR (r.t30Ms, 300.0f, 18.0f);
    EXPECT_NEAR (r.c50Db, truth.clarity.c50Db, 0.5f);
    EXPECT_NEAR (r.c80Db, truth.clarity.c80Db, 0.5f);
    EXPECT_NEAR (r.d50Pct, truth.clarity.d50Pct, 1.0f);
    EXPECT_NEAR (r.tsMs, truth.clarity.tsMs, 1.0f);
    EXPECT_NEAR (r.sti, truth.sti.sti, 0.03f);
    EXPECT_EQ (panel.getState().rating, truth.sti.rating);

    // The tail is one realisation of decaying noise: its octave bands decay at 0.3 s only on
    // average (the car's own 250 Hz band reads about 350 ms), so each band is held to the same
    // routine on the car's own response.
    const auto carBands = octaveBandDecayTimes (truth.ir.data(), static_cast<int> (truth.ir.size()), 48000.0, static_cast<int> (truth.ir.size()));
    ASSERT_EQ (r.bandCentres.size(), 8u);
    ASSERT_EQ (carBands.size(), 8u);
    for (size_t k = 2; k < 7; ++k)
    {
        EXPECT_NEAR (r.bandT20Ms[k], carBands[k].t20Ms, 0.15f * carBands[k].t20Ms) << r.bandCentres[k];
        EXPECT_NEAR (r.bandT20Ms[k], 300.0f, 0.2f * 300.0f) << r.bandCentres[k];
    }

    // What the labels show is what the result holds, and the model holds the screen's last analysis.
    EXPECT_TRUE (model.getAcoustics().valid);
    EXPECT_EQ (model.getAcoustics().t30Ms, panel.getState().result.t30Ms);
    EXPECT_EQ (model.getAcoustics().bandT20Ms, panel.getState().result.bandT20Ms);
    EXPECT_EQ (panel.valueLabels[2].getText(), "T30: " + LevelText::fixed (static_cast<double> (model.getAcoustics().t30Ms) / 1000.0, 2) + " s");
    EXPECT_EQ (panel.valueLabels[1].getText(), "T20: " + LevelText::fixed (static_cast<double> (r.t20Ms) / 1000.0, 2) + " s");
    EXPECT_EQ (panel.valueLabels[3].getText(), "C50: " + LevelText::oneDecimal (static_cast<double> (r.c50Db)) + " dB");
    EXPECT_EQ (panel.valueLabels[7].getText(), u8 ("STI (근사): ") + LevelText::fixed (static_cast<double> (r.sti), 2) + " - " + panel.getState().rating);
    EXPECT_EQ (panel.strip->getBands().size(), 8u);
    EXPECT_TRUE (panel.chart->getFit (0).valid && panel.chart->getFit (1).valid && panel.chart->getFit (2).valid);
    EXPECT_FLOAT_EQ (panel.chart->getFit (1).endMs, r.t20Ms);
}

// A 1.0 s tail needs the largest frame and window: "FFT 131072" and "2700ms" (2301 ms).
TEST (AcousticsPanel, ReadsTheCarsLongTailWithTheLargestFrame)
{
    const auto car = reverberantCar (1.0);
    harness::EngineOnCar rig (car);
    SessionModel model;
    AcousticsPanel panel (rig.engine, model);
    panel.fftBox.setSelectedId (6, juce::sendNotificationSync);
    panel.irBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (panel.getAnalyser()->fftOrder.load(), 17);

    ASSERT_TRUE (measure (panel, 2));
    const auto& r = panel.getResult();
    ASSERT_TRUE (r.valid);
    const auto truth = truthFor (car, panel.chart->getCurve().size());
    report ("1.0 s tail, FFT 131072, 2700ms", panel, truth);

    // The analyser ran frames of 2^17: only they hold the 2301 ms window after the peak.
    EXPECT_GE (panel.chart->getCurve().size(), static_cast<size_t> (2.3 * 48000.0));

    EXPECT_NEAR (r.edtMs, 1000.0f, 120.0f);
    EXPECT_NEAR (r.t20Ms, 1000.0f, 120.0f);

    // T30 reaches down to -35 dB, near the floor that the averaged estimate of so long a response
    // keeps (the part of each frame's output caused by the previous frame's input is uncorrelated
    // with it); the curve ends where the envelope meets that floor, so the floor does not stretch it.
    EXPECT_NEAR (r.t30Ms, 1000.0f, 120.0f);
}

// At the screen's defaults ("FFT 65536", "1500ms", held to 1140 ms) through the car: decays the
// window and frame hold (up to 0.45 of the 1.37 s frame) read T20 and T30 within 3 % (the frames' own
// Hann decay once took 10 % off a 0.5 s room) and C50 within 0.2 dB of its closed form (the same
// decay once added 0.4 dB); one too long for them reads none of the figures taken from the window,
// not EDT, C50, C80, D50, Ts, the STI nor the band times, and says so in the hint line, instead of
// reading short (a 1.2 s room showed EDT 1.05 s and C50 0.5 dB against -0.86).
TEST (AcousticsPanel, DecayTimesAtTheDefaultsThroughTheCar)
{
    for (const double t60 : { 0.15, 0.5, 0.9, 1.2 })
    {
        SCOPED_TRACE (t60);
        const auto car = reverberantCar (t60);
        harness::EngineOnCar rig (car);
        SessionModel model;
        AcousticsPanel panel (rig.engine, model);
        panel.setSize (1230, 700);
        ASSERT_TRUE (measurePastAnStiTick (panel));
        const auto& r = panel.getResult();
        ASSERT_TRUE (r.valid);
        const auto truth = truthFor (car, panel.chart->getCurve().size());
        const auto closedForm = closedFormC50 (car, 48000.0);
        std::cout << "[ figures  ] " << t60 << " s at the defaults: EDT " << r.edtMs << " ms, T20 " << r.t20Ms << " ms, T30 "
                  << r.t30Ms << " ms, C50 " << r.c50Db << " dB (closed form " << closedForm << ", the car's response "
                  << truth.clarity.c50Db << "), C80 " << r.c80Db << " dB (" << truth.clarity.c80Db << "), D50 " << r.d50Pct
                  << " % (" << truth.clarity.d50Pct << "), Ts " << r.tsMs << " ms (" << truth.clarity.tsMs << "), STI " << r.sti
                  << " (" << truth.sti.sti << ")" << std::endl;
        const bool tooLong = t60 > 0.6;
        EXPECT_EQ (panel.getState().decayLongerThanWindow, tooLong);
        EXPECT_EQ (panel.hintLabel.getText() == u8 ("잔향이 창보다 깁니다 — 창 길이를 늘리세요"), tooLong);
        EXPECT_EQ (r.windowOutgrown, tooLong);
        EXPECT_EQ (model.getAcoustics().windowOutgrown, tooLong);
        if (tooLong)
        {
            const juce::String withheld[] { "EDT: --", "T20: --", "T30: --", "C50: --", "C80: --", "D50: --", "Ts: --",
                                            u8 ("STI (근사): --") };
            for (size_t k = 0; k < 8; ++k)
                EXPECT_EQ (panel.valueLabels[k].getText(), withheld[k]) << k;
            EXPECT_EQ (r.edtMs + r.t20Ms + r.t30Ms + r.sti, 0.0f);
            EXPECT_FALSE (r.clarityRead());
            for (const auto ms : r.bandT20Ms)
                EXPECT_EQ (ms, 0.0f);
            for (const auto& column : panel.strip->columns())
                EXPECT_EQ (column.value, "-") << column.name;
            for (int k = 0; k < 3; ++k)
                EXPECT_FALSE (panel.chart->getFit (k).valid) << k;
            continue;
        }
        EXPECT_NEAR (r.t20Ms, t60 * 1000.0, t60 * 1000.0 * 0.03);
        EXPECT_NEAR (r.t30Ms, t60 * 1000.0, t60 * 1000.0 * 0.03);
        EXPECT_TRUE (r.clarityRead());
        EXPECT_GT (r.sti, 0.0f);
        if (t60 == 0.5)
        {
            EXPECT_NEAR (r.c50Db, closedForm, 0.2);
        }
    }
}

// Until its first STI has been computed the screen shows none: the label reads "--", not a value of
// 0 with the rating "N/A", while the other figures are already read.
TEST (AcousticsPanel, TheStiReadsDashesUntilItHasAValue)
{
    harness::EngineOnCar rig (reverberantCar (0.3));
    SessionModel model;
    AcousticsPanel panel (rig.engine, model);
    testsupport::HeldJob held (panel.getStiWorker());

    panel.startStop();
    ASSERT_TRUE (held.waitUntilHeld());
    ASSERT_TRUE (panel.getResult().valid);
    EXPECT_EQ (panel.valueLabels[7].getText(), u8 ("STI (근사): --"));
    EXPECT_EQ (model.getAcoustics().sti, 0.0f);
    EXPECT_TRUE (panel.valueLabels[3].getText().endsWith (" dB")) << panel.valueLabels[3].getText();

    held.release();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.getStiComputations() >= 1; })) << "hang guard";
    panel.deactivate();
    EXPECT_EQ (panel.valueLabels[7].getText(), u8 ("STI (근사): ") + LevelText::fixed (static_cast<double> (panel.getState().sti), 2) + " - " + panel.getState().rating);
    EXPECT_GT (model.getAcoustics().sti, 0.0f);
}

// The STI and the band times are computed on the screen's worker. Stopping or leaving while they
// are held in the middle of that work returns at once (they are still held when the call returns),
// and they never land: the STI label, the band strip and the session keep what they had.
TEST (AcousticsPanel, StoppingOrLeavingDuringTheStiDropsIt)
{
    const std::pair<const char*, std::function<void (AcousticsPanel&)>> ways[] = {
        { "the stop button", [] (AcousticsPanel& p) { p.startButton.triggerClick(); testsupport::runPendingMessages(); } },
        { "leaving the screen", [] (AcousticsPanel& p) { p.deactivate(); } },
    };

    for (const auto& [name, stop] : ways)
    {
        SCOPED_TRACE (name);
        harness::EngineOnCar rig (reverberantCar (0.3));
        SessionModel model;
        AcousticsPanel panel (rig.engine, model);
        testsupport::HeldJob held (panel.getStiWorker());

        panel.startStop();
        ASSERT_TRUE (held.waitUntilHeld());
        const auto stiLabel = panel.valueLabels[7].getText();
        EXPECT_TRUE (panel.getResult().valid) << "the ticks go on while the STI is computed";

        stop (panel);
        EXPECT_TRUE (panel.getStiWorker().isRunningJob()) << "returned only once the STI had been computed";
        EXPECT_FALSE (panel.getStiWorker().isBusy());
        EXPECT_FALSE (panel.isRunning());

        held.release();
        ASSERT_TRUE (testsupport::waitFor ([&] { return ! panel.getStiWorker().isRunningJob(); })) << "hang guard";
        testsupport::runPendingMessages();
        EXPECT_EQ (panel.getStiComputations(), 0) << "the dropped STI landed";
        EXPECT_EQ (panel.valueLabels[7].getText(), stiLabel);
        EXPECT_TRUE (panel.strip->getBands().empty());
        EXPECT_TRUE (model.getAcoustics().bandT20Ms.empty());
    }
}

} // namespace acoustics_panel_test
