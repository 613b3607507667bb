// The decay waterfall over a real JACK server (dummy backend, 48 kHz, period 256) with the simulated
// car as a JACK client: a channel measured on the time-alignment screen reaches the waterfall
// through the sweep screen's result hook alone, wired as the main component wires it. The car's
// speaker has a reverberant tail of known decay (T60 0.3 s), which the heat map must show.

#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tests/timealign/SweepStoreSupport.h"
#include "tests/timealign/WaterfallTestSupport.h"

#include "core/Utf8.h"
#include "shell/Motion.h"
#include "shell/ZELLookAndFeel.h"
#include "timealign/SweepPanel.h"
#include "timealign/WaterfallPanel.h"

#include <gtest/gtest.h>

#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace waterfall_jack_test
{

namespace
{
    using testsupport::pumpUntil;
    using viewpictures::drewText;

    // One speaker on output 1, 1 ms away, whose sound dies away 60 dB in 0.3 s: 2 dB every 10 ms.
    const char* const reverberantCar = R"({
        "paths": [ { "output": 1, "delaySamples": 48, "t60": 0.3, "tailLevelDb": -20, "tailSeed": 5 } ]
    })";

    const juce::String channelId = "fl_tw";

    struct ScopedAnimationsOff
    {
        ScopedAnimationsOff() : was (Motion::animationsEnabled.exchange (false)) {}
        ~ScopedAnimationsOff() { Motion::animationsEnabled.store (was); }
        bool was;
    };

    using testsupport::click;

    juce::Rectangle<float> area (const juce::Component& c, const juce::Component& screen)
    {
        return screen.getLocalArea (&c, c.getLocalBounds()).toFloat();
    }

    struct Cell
    {
        size_t row = 0, index = 0;
        float level = 0.0f;
    };

    // The strongest and the weakest cell of the heat map, first found first.
    std::pair<Cell, Cell> extremes (const WaterfallDisplay& map)
    {
        Cell strongest { 0, 0, -1e30f }, weakest { 0, 0, 1e30f };
        const auto& rows = map.getSlices();

        for (size_t s = 0; s < rows.size(); ++s)
            for (size_t i = 0; i + 1 < rows[s].size(); ++i)   // the last frequency starts no cell
            {
                if (rows[s][i] > strongest.level)
                    strongest = { s, i, rows[s][i] };
                if (rows[s][i] < weakest.level)
                    weakest = { s, i, rows[s][i] };
            }

        return { strongest, weakest };
    }
}

using WaterfallOverJack = harness::EngineOverJackTest;

TEST_F (WaterfallOverJack, AMeasuredChannelReachesTheWaterfallThroughTheResultHook)
{
    ASSERT_TRUE (startCar (car, reverberantCar));
    ASSERT_TRUE (openEngineOn (car));

    const ScopedAnimationsOff animationsOff;
    SessionModel model;
    SweepPanel sweep (engine, model);
    sweep.setSize (1320, 744);
    WaterfallPanel waterfall (engine);
    waterfall.setSize (1320, 744);

    // The main component's wiring of the result hook, and nothing else between the two screens.
    sweep.onResult = [&waterfall] (const std::vector<float>& ir, double sampleRate,
                                   const std::vector<float>& magnitudeDb, const std::vector<float>& phaseDeg)
    {
        waterfall.setMeasurement (ir, sampleRate, magnitudeDb, phaseDeg);
    };

    sweep.setEnabledChannels ({ channelId });
    sweep.cardMenuChosen (channelId, SweepPanel::firstOutputItem);
    ASSERT_TRUE (sweep.measureChannel (channelId)) << sweep.hintLabel.getText();
    ASSERT_TRUE (pumpUntil ([&] { return sweep.hasResult (channelId) && sweep.isIdle(); })) << sweep.hintLabel.getText();

    const auto result = sweeptest::takeAt (sweep, channelId);
    ASSERT_EQ (result.sampleRate, 48000.0);
    ASSERT_EQ (result.ir.size(), 12240u);       // the 255 ms impulse window
    EXPECT_EQ (waterfall.getImpulse(), result.ir);
    EXPECT_EQ (waterfall.getMagnitude(), result.displayMagnitudeDb);
    EXPECT_EQ (waterfall.getPhase(), result.displayPhaseDeg);
    EXPECT_EQ (waterfall.response->getTrace (0)->db, result.displayMagnitudeDb);
    EXPECT_EQ (waterfall.phaseStrip->getPhase(), result.displayPhaseDeg);

    // The defaults: 10 ms steps over 500 ms, of which the window holds 26.
    EXPECT_EQ (waterfall.infoLabel.getText(), u8 ("26개 구간  |  10 ms/구간  |  2048점 창 (46.9 Hz 최소)"));
    const auto& display = *waterfall.display;
    ASSERT_EQ (display.getSlices().size(), 26u);
    const auto [strongest, weakest] = extremes (display);
    EXPECT_EQ (strongest.level, 0.0f);

    // The tail falls 2 dB a row: the line through the cells of 500 Hz .. 4 kHz, rows 3 to 18
    // (30 .. 180 ms, past the direct sound and clear of the window's faded end).
    const double slope = waterfalltest::decayPerRow (display.getSlices(), display.getFrequencies(), 3, 18, 500.0f, 4000.0f);
    std::cout << "[ figures  ] decay " << slope << " dB per row; strongest cell row " << strongest.row << " at "
              << display.getFrequencies()[strongest.index] << " Hz, weakest " << weakest.level << " dB" << std::endl;
    EXPECT_NEAR (slope, -2.0, 0.4);

    // Other steps, through the controls: the window and the lowest frequency follow.
    struct Step
    {
        int id;
        size_t rows;
        const char* info;
    };

    for (const auto& step : { Step { 1, 51, "51개 구간  |  5 ms/구간  |  1024점 창 (93.8 Hz 최소)" },
                              Step { 4, 6, "6개 구간  |  50 ms/구간  |  8192점 창 (20 Hz 최소)" },
                              Step { 2, 26, "26개 구간  |  10 ms/구간  |  2048점 창 (46.9 Hz 최소)" } })
    {
        waterfall.stepBox.setSelectedId (step.id, juce::sendNotificationSync);
        click (waterfall.refreshButton);
        EXPECT_EQ (waterfall.infoLabel.getText(), u8 (step.info));
        EXPECT_EQ (display.getSlices().size(), step.rows);
        EXPECT_EQ (extremes (display).first.level, 0.0f) << "step id " << step.id;
    }

    // The excess phase of the measured path, with the delay its split took out.
    waterfall.phaseModeBox.setSelectedId (WaterfallPanel::excessPhase, juce::sendNotificationSync);
    const auto delayText = waterfall.delayLabel.getText();
    std::cout << "[ figures  ] " << delayText << std::endl;
    EXPECT_TRUE (delayText.startsWith (u8 ("지연 보정 ")) && delayText.endsWith (" ms")) << delayText;

    // The screen as the user now sees it, for review: the strongest cell in the top colour, the
    // weakest in the colour of its level, and every text as real glyphs.
    ZELLookAndFeel lookAndFeel;
    waterfall.setLookAndFeel (&lookAndFeel);
    const auto r = viewpictures::render (waterfall);
    waterfall.setLookAndFeel (nullptr);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "waterfall-screen"));
    EXPECT_EQ (r.nonFiniteShapes, 0);

    const auto plot = display.getPlotArea();
    for (const auto& cell : { strongest, weakest })
    {
        const auto rect = WaterfallAnalysis::cellArea (display.getView(), plot, display.getFrequencies(), cell.index,
                                                       static_cast<int> (cell.row), display.getStepMs());
        ASSERT_TRUE (rect);
        const auto centre = display.getPosition() + rect->getCentre().toInt();
        EXPECT_EQ (r.image.getPixelAt (centre.x, centre.y), WaterfallAnalysis::levelColour (WaterfallAnalysis::levelFraction (cell.level))) << cell.level << " dB";
    }
    EXPECT_EQ (WaterfallAnalysis::levelColour (WaterfallAnalysis::levelFraction (strongest.level)), juce::Colour (69, 243, 127));

    EXPECT_TRUE (drewText (r, u8 ("새로고침"), area (waterfall.refreshButton, waterfall)));
    EXPECT_TRUE (drewText (r, "10 ms", area (waterfall.stepBox, waterfall)));
    EXPECT_TRUE (drewText (r, "500 ms", area (waterfall.lengthBox, waterfall)));
    EXPECT_TRUE (drewText (r, u8 ("초과위상"), area (waterfall.phaseModeBox, waterfall)));
    EXPECT_TRUE (drewText (r, delayText, area (waterfall.delayLabel, waterfall)));
    EXPECT_TRUE (drewText (r, waterfall.infoLabel.getText(), area (waterfall.infoLabel, waterfall)));
}

} // namespace waterfall_jack_test
