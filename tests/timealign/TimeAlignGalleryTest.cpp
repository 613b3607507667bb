// The five time-alignment widgets fed with real measurements: three channels of a three-output car
// measured through the simulated car in process, after a loopback calibration, turned into each
// widget's input as the time-alignment screen turns them, and painted at the sizes the screen gives
// them. The pictures are for review; the checks say that every widget shows the measured numbers
// and its Korean texts as real Hangul glyphs.

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tests/timealign/SweepTestSupport.h"
#include "timealign/CarPlanView.h"
#include "timealign/ChannelCards.h"
#include "timealign/DspValuesCard.h"
#include "timealign/IRLanes.h"
#include "timealign/SweepChart.h"
#include "timealign/SweepViewData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace time_align_gallery_test
{

namespace
{
    using viewpictures::drewText;

    // The car's three outputs and what lies behind each: 1.00, 2.50 and 3.70 ms to the microphone,
    // the woofer wired the wrong way round, each with a short reverberant tail of its own (which
    // never outgrows the direct sound, so the arrivals stay where the paths put them).
    struct Channel
    {
        const char* id;
        const char* name;
        juce::uint32 colour;
        const char* group;
        int driverType, side;
        int output;                 // 0-based
        double delaySamples;
        bool inverted;
        double gainDb;
    };

    const Channel channels[] = {
        { "fl_tw", "프론트 좌 트위터", 0xff4fd1ff, "Front Left", 0, 0, 0, 48.0, false, -6.0 },
        { "fr_wf", "프론트 우 우퍼", 0xffffb547, "Front Right", 3, 1, 1, 120.0, true, -7.5 },
        { "sub", "서브우퍼", 0xff3ddc97, "Subwoofer", 4, 2, 2, 177.6, false, -9.0 },
    };

    constexpr int loopbackInput = 1;       // the car's second input carries output 1 unchanged
    constexpr double smoothingOctaves = 1.0 / 6.0;   // the screen's default smoothing

    rig::CarConfig threeOutputCar()
    {
        rig::CarConfig car;
        car.numOutputs = 3;
        car.noiseDbfs = -40.0;

        for (const auto& c : channels)
        {
            rig::PathConfig p;
            p.output = c.output;
            p.delaySamples = c.delaySamples;
            p.invert = c.inverted;
            p.gainDb = c.gainDb;
            p.t60Seconds = 0.08;
            p.tailLevelDb = -30.0;
            p.tailSeed = static_cast<juce::uint32> (c.output + 7);
            car.paths.push_back (p);
        }

        return car;
    }

    ChannelDef definitionOf (const Channel& c)
    {
        ChannelDef def;
        def.id = c.id;
        def.name = u8 (c.name);
        def.group = c.group;
        def.colour = juce::Colour (c.colour);
        def.driverType = c.driverType;
        def.side = c.side;
        return def;
    }

    // The measurement as the screen runs it: the channel list from the catalogue, and the curves
    // shown with the screen's default options (1/6 octave, the arrival time taken off the phase).
    class ScreenSweep final : public sweeptest::RecordingSweep
    {
    public:
        using RecordingSweep::RecordingSweep;

    protected:
        DisplayOptions displayOptions() const override
        {
            return [] (ChannelData& d) { SweepViewData::applyDisplayOptions (d, smoothingOctaves, SweepViewData::phaseWithoutArrival); };
        }
    };

    //==============================================================================================
    // What the screen hands its widgets, made from the results store as the screen makes it: each
    // channel routed to its own output, the catalogue records being the car's channel definitions.

    SweepViewData::ChannelViews viewsOf (const ScreenSweep& sweep)
    {
        std::vector<ChannelDef> definitions;
        std::map<juce::String, int> outputs;

        for (const auto& c : channels)
        {
            definitions.push_back (definitionOf (c));
            outputs[c.id] = c.output;
        }

        const auto lookup = [&definitions] (const juce::String& id) -> const ChannelDef*
        {
            const auto found = std::find_if (definitions.begin(), definitions.end(), [&] (const ChannelDef& d) { return d.id == id; });
            return found != definitions.end() ? &*found : nullptr;
        };

        return SweepViewData::channelViews (sweep, outputs, 0.0f, sweep.calibrationInUseMs(), lookup);
    }

    //==============================================================================================
    // The sizes the screen gives its widgets in a 1230 x 700 window (its report picture): a main
    // view of 804 x 450, a car plan of 390 x 304 beside it, the card strip across the bottom, and
    // the DSP values card floating over the lanes.
    constexpr int mainWidth = 804, mainHeight = 450;
    constexpr int planWidth = 390, planHeight = 304;
    constexpr int stripWidth = 1230, stripHeight = 150;
    constexpr int dspCardWidth = 300;
    constexpr int frequencyChartHeight = (mainHeight - 34) / 2;

    class TimeAlignGalleryOnDisplay : public viewpictures::OnDisplay
    {
    protected:
        void SetUp() override
        {
            OnDisplay::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;

            rig = std::make_unique<harness::EngineOnCar> (threeOutputCar());
            sweep = std::make_unique<ScreenSweep> (rig->engine);

            std::set<juce::String> enabled;

            for (const auto& c : channels)
            {
                sweep->channels.push_back ({ c.id, u8 (c.name), c.colour });
                enabled.insert (c.id);
            }

            sweep->setEnabledChannels (enabled);

            ASSERT_TRUE (sweeptest::calibrateLoopback (*sweep, rig->engine, loopbackInput));

            for (const auto& c : channels)
                ASSERT_TRUE (sweeptest::measure (*sweep, c.id, c.output)) << c.id;

            std::cout << "[ figures  ] loopback " << sweep->getLoopback().latencyMs << " ms" << std::endl;
            for (const auto& record : sweep->getResults())
                std::cout << "[ figures  ] " << record.id << ": arrival " << record.delayMs << " ms, SNR " << record.snrDb
                          << " dB, polarity " << (record.polarityPositive ? "+" : "-") << (record.polarityCertain ? "" : " (undecided)")
                          << ", clarity " << sweeptest::takeAt (*sweep, record.id).clarity << std::endl;
        }

        void TearDown() override
        {
            sweep.reset();
            rig.reset();
            std::cout << "[ pictures ] " << viewpictures::picturesFolder().getFullPathName() << std::endl;
        }

        shelltest::ScopedAnimations off { false };
        ZELLookAndFeel lookAndFeel;     // the program's, which the screen's widgets inherit
        std::unique_ptr<harness::EngineOnCar> rig;
        std::unique_ptr<ScreenSweep> sweep;
    };

    juce::Rectangle<float> floatArea (juce::Rectangle<int> r) { return r.toFloat(); }
}

// What was measured: the arrivals, the inverted woofer, the exchange records in id order.
TEST_F (TimeAlignGalleryOnDisplay, TheCarsPathsComeBackAsArrivalsAndPolarities)
{
    const auto records = sweep->getResults();
    ASSERT_EQ (records.size(), 3u);

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& c = channels[i];
        EXPECT_EQ (records[i].id, juce::String (c.id));
        EXPECT_EQ (records[i].name, u8 (c.name));
        EXPECT_EQ (records[i].colour, c.colour);
        EXPECT_NEAR (records[i].delayMs, c.delaySamples / 48.0, 0.005) << c.id;
        EXPECT_EQ (records[i].polarityPositive, ! c.inverted) << c.id;
        EXPECT_TRUE (records[i].polarityCertain) << c.id;
        EXPECT_FALSE (records[i].clipped) << c.id;
    }

    EXPECT_TRUE (sweep->loopbackApplies());
}

TEST_F (TimeAlignGalleryOnDisplay, ImpulseLanesAsMeasuredAndAfterDelay)
{
    const auto views = viewsOf (*sweep);
    IRLanes lanes;
    viewpictures::OnScreen screen (lanes, mainWidth, mainHeight, true, &lookAndFeel);
    lanes.setLanes (views.lanes);

    const auto plot = IRLanes::plotArea (mainWidth, mainHeight);
    const float laneHeight = static_cast<float> (plot.getHeight()) / 3.0f;
    const auto nameBox = [&] (int i) { return juce::Rectangle<float> (0.0f, 44.0f + laneHeight * static_cast<float> (i), 90.0f, laneHeight); };
    const auto all = lanes.getLocalBounds().toFloat();

    auto r = viewpictures::render (lanes, Palette::cardFill);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "gallery-IRLanes-as-measured"));
    EXPECT_TRUE (drewText (r, IRLanes::titleText(), { 0, 0, 180, 30 }));
    EXPECT_TRUE (drewText (r, u8 ("측정 그대로"), lanes.getAsMeasuredButton().getBounds().toFloat()));
    EXPECT_TRUE (drewText (r, u8 ("지연 적용 후"), lanes.getAfterDelayButton().getBounds().toFloat()));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (drewText (r, u8 (channels[i].name), nameBox (i))) << i;
    for (const auto* arrival : { "1.00 ms", "2.50 ms", "3.70 ms" })
        EXPECT_TRUE (drewText (r, arrival, all)) << arrival;
    EXPECT_EQ (r.nonFiniteShapes, 0);

    lanes.setAfterDelay (true);
    r = viewpictures::render (lanes, Palette::cardFill);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "gallery-IRLanes-after-delay"));
    EXPECT_TRUE (drewText (r, IRLanes::meetingText(), all));
    for (const auto* toAdd : { "+2.70 ms", "+1.20 ms", "+0.00 ms" })
        EXPECT_TRUE (drewText (r, toAdd, all)) << toAdd;
}

TEST_F (TimeAlignGalleryOnDisplay, TheThreeCharts)
{
    const auto curves = SweepViewData::chartCurves (*sweep, 0.0f);
    SweepChart impulse, magnitude, phase;
    magnitude.setMode (SweepChart::Frequency);
    phase.setMode (SweepChart::Phase);

    for (const auto& [id, t] : curves.impulse)
        impulse.setTrace (id, t);
    for (const auto& [id, t] : curves.magnitude)
        magnitude.setTrace (id, t);
    for (const auto& [id, t] : curves.phase)
        phase.setTrace (id, t);
    ASSERT_TRUE (curves.timeSpan.has_value());
    impulse.showTimeSpan (curves.timeSpan->first, curves.timeSpan->second);
    // Long curves are made ready on each chart's worker: the pictures show them once they are.
    for (auto* chart : { &impulse, &magnitude, &phase })
        ASSERT_TRUE (testsupport::landed (chart->getWorker()));

    struct Shown
    {
        SweepChart& chart;
        int height;
        const char* picture;
    };
    for (const auto& s : { Shown { impulse, mainHeight, "gallery-SweepChart-impulse" },
                           Shown { magnitude, frequencyChartHeight, "gallery-SweepChart-magnitude" },
                           Shown { phase, frequencyChartHeight, "gallery-SweepChart-phase" } })
    {
        SCOPED_TRACE (s.picture);
        viewpictures::OnScreen screen (s.chart, mainWidth, s.height, true, &lookAndFeel);
        const auto r = viewpictures::render (s.chart);
        EXPECT_TRUE (viewpictures::savePicture (r.image, s.picture));
        EXPECT_EQ (r.nonFiniteShapes, 0);

        // Every name inside the plot, in Hangul, on none of the others.
        const auto plot = s.chart.plotArea();
        std::vector<juce::Rectangle<int>> boxes;
        for (const auto& [id, t] : s.chart.getTraces())
            boxes.push_back (SweepChart::labelBox (s.chart.getMode(), s.chart.getView(), t, plot));
        boxes = SweepChart::separatedLabels (boxes, plot);

        size_t i = 0;
        for (const auto& [id, t] : s.chart.getTraces())
        {
            const auto box = boxes[i++];
            EXPECT_TRUE (plot.contains (box)) << id;
            EXPECT_TRUE (drewText (r, t.name, floatArea (box))) << id;
            for (size_t j = 0; j + 1 < i; ++j)
                EXPECT_FALSE (box.intersects (boxes[j])) << id;
        }
    }
}

TEST_F (TimeAlignGalleryOnDisplay, CarPlanChannelCardsAndDspValues)
{
    const auto views = viewsOf (*sweep);

    {
        CarPlanView plan;
        viewpictures::OnScreen screen (plan, planWidth, planHeight, true, &lookAndFeel);
        plan.setSpeakers (views.speakers);
        const auto r = viewpictures::render (plan, Palette::cardFill);
        EXPECT_TRUE (viewpictures::savePicture (r.image, "gallery-CarPlanView"));

        const auto mic = plan.toPixel (CarPlanView::microphonePosition);
        EXPECT_TRUE (drewText (r, CarPlanView::titleText(), { 16.0f, 8.0f, 140.0f, 22.0f }));
        EXPECT_TRUE (drewText (r, CarPlanView::microphoneText(), { mic.x - 55.0f, mic.y + 15.0f, 110.0f, 14.0f }));

        for (size_t i = 0; i < views.speakers.size(); ++i)
        {
            const auto place = plan.labelPlaces()[i];
            EXPECT_EQ (r.textIn (place.box), viewpictures::withoutBlanks (CarPlanView::labelText (views.speakers[i]))) << i;
        }
        EXPECT_EQ (views.speakers[0].delayText, "+2.70");
        EXPECT_EQ (views.speakers[1].state, CarPlanView::Reversed);
    }

    {
        ChannelCards cards;
        viewpictures::OnScreen screen (cards, cards.minimumWidth (stripWidth), stripHeight, true, &lookAndFeel);
        cards.setCards (views.cards);
        const auto r = viewpictures::render (cards);
        EXPECT_TRUE (viewpictures::savePicture (r.image, "gallery-ChannelCards"));

        const std::pair<const char*, const char*> figures[] = { { "+2.70 ms", "≈0.34 m" }, { "+1.20 ms", "≈0.86 m" }, { "+0.00 ms", "≈1.27 m" } };
        for (size_t i = 0; i < 3; ++i)
        {
            const auto content = ChannelCards::contentFor (cards.cardBounds (i));
            EXPECT_TRUE (drewText (r, u8 (channels[i].name), content.nameRow)) << i;
            EXPECT_EQ (r.textIn (content.figureRow), viewpictures::withoutBlanks (figures[i].first)) << i;
            EXPECT_TRUE (r.textIn (content.nameRow).endsWith (viewpictures::withoutBlanks (u8 (figures[i].second)))) << i;
            EXPECT_TRUE (drewText (r, ChannelCards::badgeText (views.cards[i].state), content.bottomStrip)) << i;
        }
        EXPECT_EQ (views.cards[1].state, ChannelCards::PolarityReversed);
    }

    {
        DspValuesCard card;
        viewpictures::OnScreen screen (card, dspCardWidth, DspValuesCard::preferredHeightFor (views.dspRows.size()), false, &lookAndFeel);
        card.setRows (views.dspRows);
        card.setShown (true);
        const auto r = viewpictures::render (card, Palette::cardFill);
        EXPECT_TRUE (viewpictures::savePicture (r.image, "gallery-DspValuesCard"));

        EXPECT_TRUE (drewText (r, DspValuesCard::titleText(), floatArea (DspValuesCard::titleBounds (dspCardWidth))));
        EXPECT_TRUE (drewText (r, DspValuesCard::copyText(), card.getCopyButton().getBounds().toFloat()));
        const char* const polarities[] = { "정상", "극성 반전", "정상" };
        const char* const delays[] = { "+2.70 ms", "+1.20 ms", "+0.00 ms" };
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE (drewText (r, u8 (channels[i].name), floatArea (DspValuesCard::nameBounds (i)))) << i;
            EXPECT_TRUE (drewText (r, u8 (polarities[i]), floatArea (DspValuesCard::polarityBounds (i)))) << i;
            EXPECT_TRUE (drewText (r, delays[i], floatArea (DspValuesCard::delayBounds (i, dspCardWidth)))) << i;
        }
        EXPECT_EQ (r.colourIn (floatArea (DspValuesCard::polarityBounds (1))), Palette::bad);
    }
}

// The woofer measured again, 40 % into its sweep: its lane dimmed under the progress line, its
// card raised with the running light, its speaker sending rings to the microphone.
TEST_F (TimeAlignGalleryOnDisplay, WhileTheWooferIsMeasuredAgain)
{
    const auto views = viewsOf (*sweep);
    const juce::String woofer = channels[1].id;
    const auto status = u8 (channels[1].name) + u8 (" 스윕 317 Hz");   // 20 Hz x 1000^0.4

    IRLanes lanes;
    viewpictures::OnScreen lanesScreen (lanes, mainWidth, mainHeight, true, &lookAndFeel);
    lanes.setLanes (views.lanes);
    lanes.setProgress (woofer, 0.4f, status);
    auto r = viewpictures::render (lanes, Palette::cardFill);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "gallery-measuring-IRLanes"));
    EXPECT_TRUE (drewText (r, status, { 184.0f, 0.0f, static_cast<float> (mainWidth - 414), 30.0f }));

    ChannelCards cards;
    viewpictures::OnScreen cardsScreen (cards, cards.minimumWidth (stripWidth), stripHeight, true, &lookAndFeel);
    cards.setCards (views.cards);
    cards.setMeasuring (woofer);
    cards.setProgress (0.4f);
    cards.tick (0.5);
    r = viewpictures::render (cards);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "gallery-measuring-ChannelCards"));
    EXPECT_TRUE (drewText (r, ChannelCards::badgeText (ChannelCards::Measuring), ChannelCards::contentFor (cards.cardBounds (1).withY (-1.0f)).bottomStrip));
    EXPECT_TRUE (drewText (r, ChannelCards::badgeText (ChannelCards::Done), ChannelCards::contentFor (cards.cardBounds (0)).bottomStrip));

    CarPlanView plan;
    viewpictures::OnScreen planScreen (plan, planWidth, planHeight, true, &lookAndFeel);
    plan.setSpeakers (views.speakers);
    plan.setMeasuring (woofer);
    plan.tick (0.3);
    r = viewpictures::render (plan, Palette::cardFill);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "gallery-measuring-CarPlanView"));
    const auto mic = plan.toPixel (CarPlanView::microphonePosition);
    EXPECT_TRUE (drewText (r, CarPlanView::microphoneText(), { mic.x - 55.0f, mic.y + 15.0f, 110.0f, 14.0f }));
}

} // namespace time_align_gallery_test
