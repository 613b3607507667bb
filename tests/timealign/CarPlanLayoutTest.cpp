// The time-alignment screen's right column at the sizes the main window gives the screen by default
// (1440 x 900) and at its smallest (1100 x 700): the car plan above the gauges where it has the
// room, beside them where it has not, and the car plan then readable with every channel on.

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "timealign/CarPlanView.h"
#include "timealign/SweepPanel.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace
{
    // The screen's width and height in the main window at 1440 x 900 and at 1100 x 700.
    struct Size { int width, height; const char* window; };
    const Size standard { 1320, 744, "1440 x 900" };
    const Size smallest { 980, 544, "1100 x 700" };

    juce::String traceOf (const Size& size) { return juce::String (size.window) + " (" + juce::String (size.width) + " x " + juce::String (size.height) + ")"; }

    // The speakers as the screen fills them, each with a result and a delay: the longest texts.
    std::vector<CarPlanView::Speaker> speakersOf (const std::vector<ChannelDef>& defs)
    {
        std::vector<CarPlanView::Speaker> list;
        for (const auto& def : defs)
        {
            CarPlanView::Speaker s;
            s.id = def.id;
            s.label = CarPlanView::speakerLabel (def);
            s.driverType = def.driverType;
            s.side = def.side;
            s.group = def.group;
            s.state = CarPlanView::Done;
            s.delayText = "+10.42";
            list.push_back (s);
        }
        return list;
    }

    // The part of a label's box its text covers, at the box's aligned edge.
    juce::Rectangle<float> textArea (const CarPlanView::LabelPlace& place, const juce::String& text)
    {
        const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain);
        const float width = font.getStringWidthFloat (text);
        const auto box = place.box;
        if (place.justification.testFlags (juce::Justification::right))
            return box.withTrimmedLeft (box.getWidth() - width);
        if (place.justification.testFlags (juce::Justification::left))
            return box.withWidth (width);
        return box.withSizeKeepingCentre (width, box.getHeight());
    }
}

// At the standard size the column is a third of the screen (at most 390 px), the car plan above the
// 150 px gauge area, the two gauges side by side in it. At the smallest that would leave the plan
// about 110 px high: the plan and the gauge area stand side by side, each the middle band's full
// height, the gauges one above the other below the area's title line. The lanes keep a readable
// width, the DSP values card lies within them, and the table tab keeps its controls inside them.
TEST (SweepPanelLayout, TheCarPlanStandsAboveTheGaugesWhereItHasTheRoomAndBesideThemElse)
{
    {
        SCOPED_TRACE (traceOf (standard));
        const auto l = SweepPanel::computeLayout (standard.width, standard.height, false, 120);
        const auto band = l.middleBand;
        EXPECT_EQ (l.carPlan, juce::Rectangle<int> (band.getRight() - 390, band.getY(), 390, band.getHeight() - 162));
        EXPECT_EQ (l.gaugeArea, juce::Rectangle<int> (band.getRight() - 390, band.getBottom() - 150, 390, 150));
        EXPECT_EQ (l.snrGauge, juce::Rectangle<int> (l.gaugeArea.getCentreX() - 150, l.gaugeArea.getY() + 26, 150, 116));
        EXPECT_EQ (l.clarityGauge, l.snrGauge.translated (150, 0));
        EXPECT_EQ (l.mainArea.getRight() + 12, l.carPlan.getX());
    }

    {
        SCOPED_TRACE (traceOf (smallest));
        const auto l = SweepPanel::computeLayout (smallest.width, smallest.height, false, 120);
        const auto band = l.middleBand;
        EXPECT_EQ (l.carPlan.getY(), band.getY());
        EXPECT_EQ (l.carPlan.getHeight(), band.getHeight());
        EXPECT_EQ (l.gaugeArea.getY(), band.getY());
        EXPECT_EQ (l.gaugeArea.getHeight(), band.getHeight());
        EXPECT_EQ (l.gaugeArea.getRight(), band.getRight());
        EXPECT_EQ (l.carPlan.getRight() + 12, l.gaugeArea.getX());
        EXPECT_EQ (l.mainArea.getRight() + 12, l.carPlan.getX());

        // The gauges stacked, as large as they are side by side at the standard size, under the title line.
        EXPECT_EQ (l.snrGauge.getWidth(), 150);
        EXPECT_EQ (l.clarityGauge.getWidth(), 150);
        EXPECT_GE (l.snrGauge.getHeight(), 116);
        EXPECT_EQ (l.clarityGauge.getX(), l.snrGauge.getX());
        EXPECT_EQ (l.snrGauge.getY(), l.gaugeArea.getY() + 26);
        EXPECT_LE (l.snrGauge.getBottom(), l.clarityGauge.getY());
        EXPECT_TRUE (l.gaugeArea.contains (l.snrGauge.getUnion (l.clarityGauge)));

        EXPECT_GE (l.views.getWidth(), 400) << "the lanes keep a readable width";
    }

    // At both sizes: the three areas apart inside the band, the DSP values card over the lanes, and
    // the gauges' title line with the longest channel name.
    const juce::Font titleFont (12.0f, juce::Font::plain);
    for (const auto& size : { standard, smallest })
    {
        SCOPED_TRACE (traceOf (size));
        const auto l = SweepPanel::computeLayout (size.width, size.height, false, 120);
        const juce::Rectangle<int> areas[] { l.mainArea, l.carPlan, l.gaugeArea };
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_TRUE (l.middleBand.contains (areas[i])) << i;
            for (size_t j = i + 1; j < 3; ++j)
                EXPECT_FALSE (areas[i].intersects (areas[j])) << i << " / " << j;
        }
        EXPECT_FALSE (l.dspCard.isEmpty());
        // On the smallest window the lanes leave the card no room beside their peaks' labels: it
        // takes the right column, from its top.
        if (size.width == smallest.width)
        {
            EXPECT_TRUE (l.dspCardInColumn);
            EXPECT_TRUE (l.carPlan.getUnion (l.gaugeArea).contains (l.dspCard));
            EXPECT_EQ (l.dspCard.getY(), l.carPlan.getY());
        }
        else
        {
            EXPECT_FALSE (l.dspCardInColumn);
            EXPECT_TRUE (l.views.contains (l.dspCard));
        }

        // The table's tab keeps its controls, the table and the instructions apart within the views
        // (on a second row of controls where the views are narrow).
        const juce::Rectangle<int> tableParts[] { l.offsetLabel, l.offsetSlider, l.autoButton, l.zeroButton, l.referenceCombo,
                                                  l.showAllButton, l.hideAllButton, l.table, l.instructionLabel };
        for (size_t i = 0; i < std::size (tableParts); ++i)
        {
            EXPECT_TRUE (l.views.contains (tableParts[i])) << i;
            for (size_t j = i + 1; j < std::size (tableParts); ++j)
                EXPECT_FALSE (tableParts[i].intersects (tableParts[j])) << i << " / " << j;
        }

        for (const auto& def : ChannelCatalogue::defaultChannels())
            EXPECT_LE (titleFont.getStringWidthFloat (u8 ("측정 품질 · ") + def.name), static_cast<float> (l.gaugeArea.getWidth() - 32))
                << def.name;
    }
}

// With every channel on (and with four), the car plan as the screen lays it out: the car long enough
// to tell its speakers apart, every label's text inside the view, below the title row, off the
// microphone's text and off every other label.
TEST (CarPlanView, EveryLabelIsReadableAtTheStandardAndTheSmallestWindow)
{
    const auto every = ChannelCatalogue::defaultChannels();
    std::vector<ChannelDef> four;
    for (const auto& def : every)
        if (def.id == "fl_tw" || def.id == "fr_tw" || def.id == "fl_wf" || def.id == "fr_wf")
            four.push_back (def);
    ASSERT_EQ (four.size(), 4u);
    ASSERT_GE (every.size(), 16u);

    const juce::Font micFont (12.0f, juce::Font::plain);
    const float micTextWidth = micFont.getStringWidthFloat (CarPlanView::microphoneText());

    for (const auto& size : { standard, smallest })
        for (const auto* set : { &every, static_cast<const std::vector<ChannelDef>*> (&four) })
        {
            SCOPED_TRACE (traceOf (size) + ", " + juce::String (set->size()) + " channels");
            const auto plan = SweepPanel::computeLayout (size.width, size.height, false, 120).carPlan;
            CarPlanView view;
            view.setSize (plan.getWidth(), plan.getHeight());
            const auto speakers = speakersOf (*set);
            view.setSpeakers (speakers);

            EXPECT_GE (view.carRect().getHeight(), 150.0f);
            EXPECT_TRUE (view.getLocalBounds().toFloat().contains (view.carRect()));

            const auto mic = view.toPixel (CarPlanView::microphonePosition);
            const auto micText = juce::Rectangle<float> (micTextWidth, 14.0f).withCentre ({ mic.x, mic.y + 22.0f });
            const auto places = view.labelPlaces();
            ASSERT_EQ (places.size(), speakers.size());

            std::vector<juce::Rectangle<float>> texts;
            for (size_t i = 0; i < places.size(); ++i)
                texts.push_back (textArea (places[i], CarPlanView::labelText (speakers[i])));

            for (size_t i = 0; i < texts.size(); ++i)
            {
                const auto& label = speakers[i].label;
                EXPECT_TRUE (view.getLocalBounds().toFloat().contains (texts[i])) << label << " at " << texts[i].toString();
                EXPECT_GE (texts[i].getY(), 30.0f) << label << " on the title row";
                EXPECT_FALSE (texts[i].intersects (micText)) << label << " on the microphone's text";
                for (size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE (texts[i].intersects (texts[j])) << label << " / " << speakers[j].label;
            }
        }
}
