// The crossover alignment screen and its chart without audio: what a refresh does to the combos,
// what the controls do to the analysis, the level note, and the chart's view limits and legend.
#include "timealign/XoverAlignPanel.h"

#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace xover_align_panel_test
{

namespace
{
    using testsupport::u8;
    using Measured = XoverAlignPanel::Measured;

    // A channel with a gentle bump around its centre and a phase of zero; two of them always
    // overlap somewhere.
    Measured record (const juce::String& name, float centreHz = 1000.0f, std::optional<float> level = 30.0f)
    {
        Measured m;
        m.id = name.toLowerCase();
        m.name = name;
        m.sampleRate = 48000.0;
        m.levelDb = level;

        for (int k = 0; k < 2049; ++k)
        {
            const auto f = std::max (1.0f, static_cast<float> (k) * 24000.0f / 2048.0f);
            const auto octaves = std::log2 (f / centreHz);
            m.magDb.push_back (-3.0f * octaves * octaves);
            m.phaseDeg.push_back (0.0f);
        }

        return m;
    }

    // The screen over a session model whose sweep results the test sets.
    struct Screen
    {
        Screen()
        {
            panel.setSize (1320, 744);
        }

        // The records become the model's results in this order: the model keeps them by id, so the
        // ids number them (and two records of one name stay two).
        void setRecords (const std::vector<Measured>& records)
        {
            std::vector<Session::Measurement> results;

            for (size_t i = 0; i < records.size(); ++i)
            {
                const auto& r = records[i];
                Session::Measurement m;
                m.id = juce::String::formatted ("take%02d", static_cast<int> (i));
                m.name = r.name;
                m.colour = r.colour;
                m.magDb = r.magDb;
                m.phaseDeg = r.phaseDeg;
                m.sampleRate = r.sampleRate;
                m.delayMs = r.delayMs;
                m.levelDb = r.levelDb;
                results.push_back (m);
            }

            model.setResults (results);
        }

        void show()
        {
            panel.setVisible (false);
            panel.setVisible (true);
        }

        SessionModel model;
        XoverAlignPanel panel { model };
    };
}

TEST (XoverAlignPanel, FirstShownAfterTwoMeasurementsSelectsBothAndAnalyses)
{
    Screen s;
    s.setRecords ({ record ("A"), record ("B", 1500.0f), record ("C") });
    EXPECT_EQ (s.panel.channelACombo.getNumItems(), 0);   // nothing before it is first shown

    s.panel.setVisible (true);
    EXPECT_EQ (s.panel.channelACombo.getSelectedId(), 1);
    EXPECT_EQ (s.panel.channelBCombo.getSelectedId(), 2);
    EXPECT_EQ (testsupport::itemTexts (s.panel.channelBCombo), juce::StringArray ({ "A", "B", "C" }));
    EXPECT_EQ (s.panel.chart->getTraces().size(), 4u);
    EXPECT_TRUE (s.panel.resultLabel.getText().startsWith (u8 ("겹침 대역 "))) << s.panel.resultLabel.getText();
    EXPECT_GT (s.panel.chart->getBandHi(), s.panel.chart->getBandLo());
    EXPECT_TRUE (s.panel.levelLabel.isVisible());
    EXPECT_EQ (s.panel.levelLabel.getText(), XoverAlignAnalysis::levelNote (true));

    // Hidden, it reads nothing.
    s.setRecords ({});
    s.panel.setVisible (false);
    EXPECT_EQ (s.panel.measured.size(), 3u);
}

// After a refresh the names selected before stay selected, wherever their records went; a name
// that disappeared falls back to record 1 for A and record 2 for B; of two records with one name the
// later wins; a record without a name is listed nowhere but keeps its id.
TEST (XoverAlignPanel, RefreshKeepsSelectionsByName)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> names;
        int idA, idB;
    };

    const Case cases[] = {
        { "reordered", { "C", "B", "A" }, 1, 3 },
        { "A's name gone", { "X", "Y", "A" }, 1, 3 },
        { "B's name gone", { "C", "X", "Y" }, 1, 2 },
        { "a repeated name", { "C", "A", "C", "A" }, 3, 4 },
        { "an empty name before", { "", "C", "A" }, 2, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Screen s;
        s.setRecords ({ record ("A"), record ("B"), record ("C") });
        s.show();
        s.panel.channelACombo.setSelectedId (3);    // "C"
        s.panel.channelBCombo.setSelectedId (1);    // "A"

        std::vector<Measured> renamed;
        for (const auto* name : c.names)
            renamed.push_back (record (name));
        s.setRecords (renamed);

        s.panel.refreshButton.triggerClick();
        testsupport::runPendingMessages();
        EXPECT_EQ (s.panel.channelACombo.getSelectedId(), c.idA);
        EXPECT_EQ (s.panel.channelBCombo.getSelectedId(), c.idB);
    }

    Screen gap;
    gap.setRecords ({ record ("A"), record (""), record ("C") });
    gap.show();
    EXPECT_EQ (gap.panel.channelACombo.getNumItems(), 2);
    EXPECT_EQ (gap.panel.channelACombo.getItemId (1), 3);
    EXPECT_EQ (gap.panel.channelBCombo.getSelectedId(), 0);   // record 2 has no item to select
    EXPECT_EQ (gap.panel.resultLabel.getText(), u8 ("서로 다른 두 채널을 선택하세요."));
}

TEST (XoverAlignPanel, TooFewRecordsOrOneChannelTwiceShowNoCurves)
{
    for (const size_t n : { 0u, 1u })
    {
        SCOPED_TRACE (n);
        Screen s;
        s.setRecords (std::vector<Measured> (n, record ("A")));
        s.show();
        EXPECT_EQ (s.panel.channelACombo.getSelectedId(), 0);
        EXPECT_EQ (s.panel.channelBCombo.getSelectedId(), 0);
        EXPECT_TRUE (s.panel.chart->getTraces().empty());
        EXPECT_EQ (s.panel.resultLabel.getText(), u8 ("타임 얼라인먼트 › 측정에서 두 개 이상의 채널을 측정하세요."));
        EXPECT_FALSE (s.panel.levelLabel.isVisible());
    }

    SessionModel empty;
    XoverAlignPanel unset { empty };
    unset.setVisible (true);
    EXPECT_TRUE (unset.measured.empty());
    EXPECT_EQ (unset.resultLabel.getText(), u8 ("타임 얼라인먼트 › 측정에서 두 개 이상의 채널을 측정하세요."));

    Screen s;
    s.setRecords ({ record ("A"), record ("B", 1500.0f) });
    s.show();
    ASSERT_EQ (s.panel.chart->getTraces().size(), 4u);
    s.panel.channelACombo.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (s.panel.chart->getTraces().empty());
    EXPECT_EQ (s.panel.chart->getBandLo(), 0.0f);
    EXPECT_EQ (s.panel.resultLabel.getText(), u8 ("서로 다른 두 채널을 선택하세요."));
}

// The slider beyond the search range with B inverted by the toggle, then "자동 정렬": the
// recommendation brings the slider back within +-3 ms and sets the toggle to what it found.
TEST (XoverAlignPanel, ControlsReachTheAnalysisAndTheSearchSetsThem)
{
    Screen s;
    s.setRecords ({ record ("A"), record ("B", 1500.0f) });
    s.show();

    s.panel.delaySlider.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (s.panel.delaySlider.getTextFromValue (s.panel.delaySlider.getValue()), "4.00 ms");
    s.panel.polarityButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_TRUE (s.panel.polarityInverted);
    EXPECT_TRUE (s.panel.polarityButton.getToggleState());
    EXPECT_TRUE (s.panel.resultLabel.getText().endsWith (u8 (" dB  (B 극성 반전)"))) << s.panel.resultLabel.getText();

    s.panel.autoAlignButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_TRUE (s.panel.resultLabel.getText().startsWith (u8 ("권장: B 에 지연 0.00 ms (극성 그대로)"))) << s.panel.resultLabel.getText();
    EXPECT_EQ (s.panel.delaySlider.getValue(), 0.0);
    EXPECT_FALSE (s.panel.polarityInverted);
    EXPECT_FALSE (s.panel.polarityButton.getToggleState());

    // The slider and the toggle survive a refresh.
    s.panel.delaySlider.setValue (-1.25, juce::sendNotificationSync);
    s.show();
    EXPECT_EQ (s.panel.delaySlider.getValue(), -1.25);
}

TEST (XoverAlignPanel, ATakeWithoutItsLevelIsSummedAsStoredAndSaysSo)
{
    Screen s;
    s.setRecords ({ record ("A"), record ("B", 1500.0f, std::nullopt) });
    s.show();
    ASSERT_EQ (s.panel.chart->getTraces().size(), 4u);
    EXPECT_TRUE (s.panel.levelLabel.isVisible());
    EXPECT_EQ (s.panel.levelLabel.getText(), XoverAlignAnalysis::levelNote (false));
    EXPECT_EQ (s.panel.levelLabel.findColour (juce::Label::textColourId), Palette::warning);
}

//==================================================================================================
// The chart's view: the zoom buttons and the wheel keep 10 Hz..25 kHz and a level range of at least
// 6 dB within -140..40 dB; dragging may move the levels anywhere; a double click restores the view.
TEST (XoverAlignChart, ViewLimits)
{
    auto chart = makeXoverAlignChart();
    chart->setSize (1000, 500);
    const XoverAlignChart::View initial;
    EXPECT_TRUE (chart->getView() == initial);

    for (int i = 0; i < 40; ++i)
    {
        chart->getZoom().onZoomX (ChartZoom::zoomOutFactor);
        chart->getZoom().onZoomY (ChartZoom::zoomOutFactor);
    }

    EXPECT_FLOAT_EQ (chart->getView().minHz, 10.0f);
    EXPECT_FLOAT_EQ (chart->getView().maxHz, 25000.0f);
    EXPECT_FLOAT_EQ (chart->getView().topDb, 40.0f);
    EXPECT_FLOAT_EQ (chart->getView().bottomDb, -140.0f);

    for (int i = 0; i < 60; ++i)
    {
        chart->getZoom().onZoomX (ChartZoom::zoomInFactor);
        chart->getZoom().onZoomY (ChartZoom::zoomInFactor);
    }

    EXPECT_GE (chart->getView().maxHz / chart->getView().minHz, 1.05f * 0.9999f);
    EXPECT_NEAR (chart->getView().topDb - chart->getView().bottomDb, 6.0f, 1e-4f);

    // The wheel with Ctrl zooms the levels about the pointer, never below 6 dB either.
    const auto plot = XoverAlignChart::plotRect (1000, 500);
    for (int i = 0; i < 30; ++i)
    {
        juce::MouseWheelDetails in {};
        in.deltaY = 1.0f;
        chart->mouseWheelMove (testsupport::mouseAt (*chart, plot.getCentre(), juce::ModifierKeys::ctrlModifier), in);
    }
    EXPECT_GE (chart->getView().topDb - chart->getView().bottomDb, 6.0f - 1e-4f);

    // Outside the plot the wheel does nothing.
    const auto before = chart->getView();
    juce::MouseWheelDetails out {};
    out.deltaY = -1.0f;
    chart->mouseWheelMove (testsupport::mouseAt (*chart, { 5.0f, 5.0f }), out);
    EXPECT_TRUE (chart->getView() == before);

    // A drag down by the whole plot height moves both level limits by the whole range, unclamped.
    chart->mouseDoubleClick (testsupport::mouseAt (*chart, plot.getCentre()));
    EXPECT_TRUE (chart->getView() == initial);
    const auto start = plot.getCentre();
    chart->mouseDown (testsupport::mouseAt (*chart, start));
    chart->mouseDrag (testsupport::mouseAt (*chart, start + juce::Point<float> (0.0f, 3.0f * plot.getHeight())));
    EXPECT_NEAR (chart->getView().topDb, 10.0f + 180.0f, 1e-3f);
    EXPECT_NEAR (chart->getView().bottomDb, -50.0f + 180.0f, 1e-3f);
    EXPECT_FLOAT_EQ (chart->getView().minHz, 20.0f);

    chart->mouseDoubleClick (testsupport::mouseAt (*chart, plot.getCentre()));
    EXPECT_TRUE (chart->getView() == initial);
}

// A trace of fewer than two points, or with x and y of different lengths, draws no curve but keeps
// its legend entry; the placeholder shows only without traces.
TEST (XoverAlignChart, UndrawableTracesKeepTheirLegend)
{
    auto chart = makeXoverAlignChart();
    chart->setSize (900, 400);

    const juce::uint32 good = 0xff00ff00, shortOne = 0xffff0000, odd = 0xff0000ff;
    std::vector<XoverAlignAnalysis::Trace> traces {
        { { 100.0f, 1000.0f, 10000.0f }, { -10.0f, -10.0f, -10.0f }, good, "Good", 3.0f },
        { { 1000.0f }, { -20.0f }, shortOne, "Short", 3.0f },
        { { 100.0f, 10000.0f }, { -30.0f }, odd, "Odd", 3.0f } };
    chart->setTraces (std::move (traces));

    const auto r = viewpictures::render (*chart);
    const auto legendRow = juce::Rectangle<float> (static_cast<float> (XoverAlignChart::legendStartX), 12.0f, 800.0f, 18.0f);
    EXPECT_EQ (r.textIn (legendRow), "GoodShortOdd");
    EXPECT_EQ (r.textIn ({ 0.0f, 40.0f, 900.0f, 200.0f }).contains ("Time"), false);

    int counts[3] = {};
    for (int y = 40; y < r.image.getHeight() - 40; ++y)
        for (int x = 50; x < 850; ++x)
        {
            const auto argb = r.image.getPixelAt (x, y).getARGB();
            counts[0] += argb == good;
            counts[1] += argb == shortOne;
            counts[2] += argb == odd;
        }

    EXPECT_GT (counts[0], 100);
    EXPECT_EQ (counts[1], 0);
    EXPECT_EQ (counts[2], 0);

    chart->setTraces ({});
    const auto empty = viewpictures::render (*chart);
    EXPECT_EQ (empty.textIn (chart->getLocalBounds().toFloat()).contains (viewpictures::withoutBlanks (XoverAlignChart::emptyText()).substring (0, 4)), true);
}

} // namespace xover_align_panel_test
