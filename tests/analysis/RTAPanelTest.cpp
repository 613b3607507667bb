// The real-time analyser screen in process, without a device: its controls, what its handlers do to
// the widgets, the calibration's range follow-up, the result card's texts, the guide button and the
// layout. What a tick computes is RtaProcessing's and tested there; over JACK in RTAPanelJackTest.

#include "analysis/RTAPanel.h"
#include "analysis/rta/RtaGrid.h"
#include "core/ReferenceLevels.h"
#include "shell/Motion.h"
#include "shell/Palette.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace rta_panel_test
{

namespace
{
    using testsupport::itemTexts;
    using testsupport::u8;

    // Length of the synthetic spectrum that HooksFeedTheWidgets passes to processRtaFrame.
    constexpr int bins = 8193;

    using testsupport::click;

    // Each test gets a fresh panel with its own engine, session model and calibration. Member
    // order matters: the panel holds on to the engine, model and correction it is built from, so
    // it is declared last and destroyed first.
    class RTAPanelTest : public testing::Test
    {
    protected:
        // With animations off, a widget's state can be checked right after the call that changed
        // it. The flag is global to the process, so the destructor puts the earlier value back for
        // the test files compiled into the same program.
        RTAPanelTest() { Motion::animationsEnabled.store (false); }
        ~RTAPanelTest() override { Motion::animationsEnabled.store (animationsWere); }

        // Member initialisers run before the constructor's body, so this reads the flag before the
        // body sets it to false. Saving it inside the body after the store would lose the old
        // value.
        const bool animationsWere = Motion::animationsEnabled.load();
        // The folder comes before the levels, whose settings file lies in it, and so outlives them
        // when the fixture is torn down.
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };
        AudioEngine engine;
        SessionModel model;
        RTAPanel panel { engine, model, correction };
    };

    juce::String rangeText (const RTAPanel& p) { return p.rangeBox.getText(); }
}

//==================================================================================================
TEST_F (RTAPanelTest, StartsIdleWithThePartsControls)
{
    EXPECT_EQ (itemTexts (panel.modeBox), juce::StringArray (juce::String ("RTA"), u8 ("전달함수")));
    // Ids in this box count from 1: id 1 is RTA and id 2 the transfer function. The mode tests
    // below select by these ids.
    EXPECT_EQ (panel.modeBox.getSelectedId(), 1);
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("측정 시작"));
    EXPECT_FALSE (panel.startButton.getToggleState());
    EXPECT_EQ (panel.smoothingSelector.getNumOptions(), 5);
    // Index 1 is the starting choice. The other end of the list, index 4, is the one that sets the
    // smoothing to 0 octaves, as ToolbarButtonsDriveBothCharts checks.
    EXPECT_EQ (panel.smoothingSelector.getSelectedIndex(), 1);
    EXPECT_EQ (panel.averagingSelector.getButton (2)->getButtonText(), u8 ("누적"));
    EXPECT_EQ (panel.averagingSelector.getSelectedIndex(), 0);
    // The order is part of the contract, because the other tests pick ranges by id, counted from 1
    // in this order: ids 1 to 5 are the dBFS ranges, 6 to 8 the dB SPL ones. Inserting an entry
    // shifts the ids that the calibration cases rely on.
    EXPECT_EQ (itemTexts (panel.rangeBox),
               juce::StringArray ({ "-90 ~ +15 dB", "-60 ~ +10 dB", "-80 ~ +10 dB", "-40 ~ +10 dB", "-120 ~ +15 dB",
                                    "0 ~ 110 dBSPL", "20 ~ 100 dBSPL", "30 ~ 90 dBSPL" }));
    EXPECT_EQ (rangeText (panel), "-90 ~ +15 dB");

    const auto nc = itemTexts (panel.ncBox);
    // One entry for off plus eleven curves from NC-15 to NC-65. The ids run from 1 (off) to 12
    // (NC-65), which is how later tests choose them.
    ASSERT_EQ (nc.size(), 12);
    EXPECT_EQ (nc[0], u8 ("NC: 끔"));
    EXPECT_EQ (nc[1], "NC-15");
    EXPECT_EQ (nc[11], "NC-65");
    EXPECT_EQ (panel.ncLabel.getText(), u8 ("측정 NC: --"));

    EXPECT_EQ (panel.referenceSlider.getValue(), 94.0);
    EXPECT_EQ (panel.referenceSlider.getMinimum(), 50.0);
    EXPECT_EQ (panel.referenceSlider.getMaximum(), 110.0);
    EXPECT_EQ (panel.referenceSlider.getInterval(), 0.5);
    EXPECT_EQ (panel.referenceLabel.getText(), u8 ("기준 SPL 94.0 dB"));
    EXPECT_EQ (panel.calibrationLabel.getText(), u8 ("보정 안 됨 (dBFS)"));
    EXPECT_EQ (panel.calibrationLabel.findColour (juce::Label::textColourId).getARGB(), 0xff5e6b7bu);
    EXPECT_EQ (panel.calibrateButton.getButtonText(), u8 ("보정"));

    EXPECT_TRUE (panel.targetButton.getToggleState());
    EXPECT_FALSE (panel.peakHoldButton.getToggleState());

    EXPECT_EQ (panel.snrGauge.getTitle(), u8 ("신호 대 소음"));
    EXPECT_EQ (panel.inputGauge.getTitle(), u8 ("입력 레벨 dBFS"));
    EXPECT_EQ (panel.deviationGauge.getTitle(), u8 ("목표 편차 dB"));
    // Before a measurement the gauges must say that they have no value, which is different from
    // showing a zero.
    for (const auto* g : { &panel.snrGauge, &panel.inputGauge, &panel.deviationGauge })
        EXPECT_FALSE (g->hasValue());

    EXPECT_EQ (panel.guideText, u8 ("측정 시작을 누르면 결과와 다음 할 일을 알려 드려요."));
    EXPECT_FALSE (panel.guideButton.isVisible());
    EXPECT_EQ (panel.chart.getMessage(), u8 ("측정 시작을 누르면 마이크가 듣는 스펙트럼이 여기에 나타납니다"));
    // Both charts have to start on the range the box shows, -90 to +15 dB; each keeps its own
    // copy, so each is checked.
    EXPECT_EQ (panel.chart.getDefaultView().minDb, -90.0f);
    EXPECT_EQ (panel.transferChart.getMinDb(), -90.0f);
    EXPECT_EQ (panel.transferChart.getMaxDb(), 15.0f);
    EXPECT_FALSE (panel.transferChart.isVisible());
    EXPECT_FALSE (panel.phaseStrip.isVisible());
    EXPECT_TRUE (panel.chart.isVisible());
    EXPECT_FALSE (panel.isTimerRunning());

    // The synchronous notification runs the slider's handler inside this call. With an
    // asynchronous one the label would still hold the old text on the next line.
    panel.referenceSlider.setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.referenceLabel.getText(), u8 ("기준 SPL 50.0 dB"));
}

//==================================================================================================
// The calibration's range follow-up, from every kind of range, both ways.
TEST_F (RTAPanelTest, CalibrationMovesTheRangeBetweenDbfsAndDbSplRanges)
{
    // One row is a transition: the range selected before, whether calibration is set or cleared,
    // and the range id and limits expected afterwards.
    struct Case
    {
        // Ids of the range box, 1 to 5 for dBFS and 6 to 8 for dB SPL.
        int rangeBefore;
        bool calibrate;
        int rangeAfter;
        float minDb, maxDb;
    };

    // The rule behind the rows: calibrating moves a dBFS range to id 7 and leaves a dB SPL range
    // alone; clearing moves a dB SPL range to id 1 and leaves a dBFS range alone. So 5 becomes 7
    // on calibrating, 6 stays 6, and on clearing 6 becomes 1 while 3 stays 3.
    const Case cases[] = {
        { 1, true, 7, 20.0f, 100.0f },
        { 2, true, 7, 20.0f, 100.0f },   // "-60 ~ +10 dB" goes to "20 ~ 100 dBSPL"
        { 5, true, 7, 20.0f, 100.0f },
        { 6, true, 6, 0.0f, 110.0f },    // "0 ~ 110 dBSPL" stays
        { 8, true, 8, 30.0f, 90.0f },
        { 7, false, 1, -90.0f, 15.0f },
        { 6, false, 1, -90.0f, 15.0f },
        { 3, false, 3, -80.0f, 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rangeBefore) + (c.calibrate ? " calibrated" : " cleared"));
        // A new panel for each row, so that the range and calibration state left by one row cannot
        // decide the next. For the clearing rows it is calibrated first, which gives the later
        // call something to clear.
        RTAPanel p { engine, model, correction };
        if (! c.calibrate)
            p.setMicCalibration (true, 120.0f);

        // This has to follow the preparatory calibration, which moves the starting range to id 7
        // by itself and would overwrite a choice made earlier.
        p.rangeBox.setSelectedId (c.rangeBefore, juce::sendNotificationSync);
        p.setMicCalibration (c.calibrate, 120.0f);

        EXPECT_EQ (p.rangeBox.getSelectedId(), c.rangeAfter);
        // The selected id alone would not show that the new range arrived, so the limits are read
        // back from both charts, including the hidden transfer chart.
        EXPECT_EQ (p.chart.getDefaultView().minDb, c.minDb);
        EXPECT_EQ (p.chart.getDefaultView().maxDb, c.maxDb);
        EXPECT_EQ (p.transferChart.getMinDb(), c.minDb);
        EXPECT_EQ (p.transferChart.getMaxDb(), c.maxDb);
        // The unit follows the calibration and not the range: in the last row a dBFS range stays
        // selected while the unit goes back from dB SPL to dBFS.
        EXPECT_EQ (p.chart.getUnitLabel(), c.calibrate ? "dB SPL" : "dBFS");
    }
}

// Both presses of the button: calibrate against the slider, then clear. The peaks and the average
// start again with each.
TEST_F (RTAPanelTest, CalibrateButtonSetsTheOffsetFromTheSliderAndASecondPressClearsIt)
{
    // The state is set by hand, so no audio device is needed. The button calibrates only when
    // running is true and the level is high enough; the next test covers both refusals.
    panel.running = true;                 // as a measurement in RTA mode leaves it
    panel.totalLevelDb = -30.0f;
    panel.referenceSlider.setValue (50.0);

    // Peak hold goes on before the spectrum is set, so that the chart collects peaks from it. The
    // average is filled as well, giving the calibration two things to empty.
    click (panel.peakHoldButton);
    panel.chart.setCurrent (std::vector<float> (RtaGrid::numPoints, -40.0f));
    panel.averageSpectrum.assign (RtaGrid::numPoints, -40.0f);
    panel.chart.setAverage (panel.averageSpectrum);
    // Guards the check further down: without peaks here, finding none after calibrating would
    // prove nothing.
    ASSERT_FALSE (panel.chart.getPeaks().empty());

    click (panel.calibrateButton);
    EXPECT_TRUE (panel.calibrated);
    // The offset is the reference level minus the measured one: 50 - (-30) = 80 dB. Added to a
    // dBFS level it gives dB SPL, so the -30 dB input now reads as the slider's 50.
    EXPECT_EQ (panel.micOffsetDb, 80.0f);
    EXPECT_EQ (panel.calibrationLabel.getText(), u8 ("보정값 80.0 dB  (dB SPL)"));
    EXPECT_EQ (panel.calibrationLabel.findColour (juce::Label::textColourId).getARGB(), 0xff3ddc97u);
    EXPECT_EQ (panel.calibrateButton.getButtonText(), u8 ("보정 지우기"));
    // The default dBFS range has moved to range 7, the same follow-up that the cases above go
    // through with setMicCalibration.
    EXPECT_EQ (rangeText (panel), "20 ~ 100 dBSPL");
    EXPECT_EQ (panel.chart.getUnitLabel(), "dB SPL");
    // The held peaks and the average were gathered on the dBFS scale, 80 dB away from the new one,
    // so keeping them would mix two scales in one chart.
    EXPECT_TRUE (panel.chart.getPeaks().empty());
    EXPECT_TRUE (panel.chart.getAverage().empty());

    // The same button clears when the panel is already calibrated: the offset returns to 0, and
    // the range moves from dB SPL back to range 1.
    click (panel.calibrateButton);
    EXPECT_FALSE (panel.calibrated);
    EXPECT_EQ (panel.micOffsetDb, 0.0f);
    EXPECT_EQ (panel.calibrationLabel.getText(), u8 ("보정 안 됨 (dBFS)"));
    EXPECT_EQ (panel.calibrateButton.getButtonText(), u8 ("보정"));
    EXPECT_EQ (rangeText (panel), "-90 ~ +15 dB");
    EXPECT_EQ (panel.chart.getUnitLabel(), "dBFS");

    // No measurement stands behind the flag, so it is taken back before the fixture destroys the
    // panel.
    panel.running = false;
}

// Refused: stopped, or running with nothing at the microphone. Only the label changes; a dB SPL
// range chosen before calibrating stays, and so do the peaks.
TEST_F (RTAPanelTest, CalibratingWithoutInputOnlySaysSo)
{
    // The two rows fail for different reasons, so each condition is tested alone.
    struct Case
    {
        const char* what;
        bool running;
        float levelDb;
    };

    // The first row has a good level of -30 dB but is not running. The second is running, with
    // -80.01 dB counting as no input.
    for (const auto& c : { Case { "stopped", false, -30.0f }, Case { "running, silent", true, -80.01f } })
    {
        SCOPED_TRACE (c.what);
        RTAPanel p { engine, model, correction };
        p.running = c.running;
        p.totalLevelDb = c.levelDb;
        // Selecting a dB SPL range does not calibrate by itself, as the unit checked below is
        // still dBFS. Starting from id 6 also shows that a refusal does not run the clearing path,
        // which would move the range to id 1.
        p.rangeBox.setSelectedId (6, juce::sendNotificationSync);
        click (p.peakHoldButton);
        // Peak hold is already on, so this leaves peaks in the chart that the refused click must
        // not remove.
        p.chart.setCurrent (std::vector<float> (RtaGrid::numPoints, -40.0f));

        click (p.calibrateButton);

        EXPECT_EQ (p.calibrationLabel.getText(), u8 ("기준 신호를 먼저 재생하세요 (입력 없음)"));
        EXPECT_EQ (p.calibrationLabel.findColour (juce::Label::textColourId).getARGB(), 0xffff9f43u);
        EXPECT_FALSE (p.calibrated);
        EXPECT_EQ (p.calibrateButton.getButtonText(), u8 ("보정"));
        EXPECT_EQ (rangeText (p), "0 ~ 110 dBSPL");
        EXPECT_EQ (p.chart.getUnitLabel(), "dBFS");
        EXPECT_FALSE (p.chart.getPeaks().empty());
        p.running = false;
    }
}

//==================================================================================================
// Every link of the guide goes through onNavigate, and only while there is one.
TEST_F (RTAPanelTest, GuideButtonSendsItsLinkToTheShell)
{
    juce::StringArray sent;
    panel.onNavigate = [&] (const juce::String& key) { sent.add (key); };

    // Puts the panel in the state after a measurement against a flat 0 dB target, with no
    // findings. Each state below then adds just the one it needs, and nothing from the state
    // before it leaks in.
    const auto measured = [] (RTAPanel& r)
    {
        r.displaySpectrum.assign (RtaGrid::numPoints, 0.0f);
        r.targetOnGrid.assign (RtaGrid::numPoints, 0.0f);
        r.hasBiggest = r.hasDeviation = false;
        r.clearOfNoise = true;     // the signal stands clear of the noise: the guide may advise
    };
    // One state for each link, in the order they are expected below. A spectrum without a target
    // leads to "target"; a dip of -4 dB only 0.2 octaves wide to "sweep"; a mean deviation of 4 dB
    // to "eq_recommend"; one of 1 dB to "spl". The first must stay first: it relies on
    // targetOnGrid being empty, and the others fill it.
    const std::function<void (RTAPanel&)> states[] = {
        [] (RTAPanel& r) { r.displaySpectrum.assign (RtaGrid::numPoints, 0.0f); },
        [&] (RTAPanel& r) { measured (r); r.hasBiggest = true; r.biggestDifferenceDb = -4.0f; r.biggestWidthOctaves = 0.2f; },
        [&] (RTAPanel& r) { measured (r); r.hasDeviation = true; r.deviationDb = 4.0f; },
        [&] (RTAPanel& r) { measured (r); r.hasDeviation = true; r.deviationDb = 1.0f; },
    };

    for (const auto& state : states)
    {
        state (panel);
        // The states write the fields directly, so the guide has to be worked out again before its
        // button and link match them.
        panel.updateGuide();
        ASSERT_TRUE (panel.guideButton.isVisible());
        EXPECT_EQ (panel.guideButton.getButtonText(), panel.guideButtonText);
        click (panel.guideButton);
    }

    // Four clicks, four links: each click sends one key, and the sequence shows that no state kept
    // the link of the one before.
    EXPECT_EQ (sent.joinIntoString (","), "target,sweep,eq_recommend,spl");

    // No link: the button goes, and a click that still arrives sends nothing.
    panel.transferMode = true;
    panel.updateGuide();
    EXPECT_FALSE (panel.guideButton.isVisible());
    // Calls the handler directly, since the button is hidden by now. The count must stay at the
    // four links already sent.
    panel.guideButton.onClick();
    EXPECT_EQ (sent.size(), 4);

    // Nobody listening: nothing happens.
    panel.transferMode = false;
    panel.updateGuide();
    // Calling an empty std::function throws, so the click handler has to check it first. Clearing
    // the callback here also drops the lambda's reference to the local list before that list goes
    // out of scope.
    panel.onNavigate = nullptr;
    click (panel.guideButton);
}

//==================================================================================================
TEST_F (RTAPanelTest, ResultCardTexts)
{
    // A fresh panel has no calibration, no spectrum and no target. The NC tile asks for
    // calibration, while the level shows dashes because nothing has been measured.
    EXPECT_EQ (panel.levelTileCaption(), u8 ("평균 dBFS · 보정 전"));
    EXPECT_EQ (panel.levelTileValue(), "--");
    EXPECT_EQ (panel.ncTileValue(), u8 ("보정 필요"));
    EXPECT_EQ (panel.ncTileColour().getARGB(), 0xff5e6b7bu);
    EXPECT_EQ (panel.deviationRowValue(), u8 ("목표 곡선 없음"));
    EXPECT_EQ (panel.biggestRowValue(), "--");
    EXPECT_EQ (panel.adviceText(), "");

    panel.displaySpectrum.assign (RtaGrid::numPoints, 0.0f);
    // The level tile needs a measured level to replace its dashes, so spectrum, history and recent
    // level are filled together.
    panel.levelHistory.push_back (-30.04f);
    panel.recentLevelDb = -30.04f;
    panel.setMicCalibration (true, 124.0f);
    EXPECT_EQ (panel.levelTileCaption(), u8 ("평균 dB SPL"));
    // The offset is added before rounding to one decimal: -30.04 + 124 = 93.96, shown as 94.0.
    EXPECT_EQ (panel.levelTileValue(), "94.0");
    EXPECT_EQ (panel.ncTileColour().getARGB(), 0xffecf1f6u);

    // Two ratings are markers and not curves: -1 stands for no rating and shows dashes, and 99 for
    // a level above the highest curve. The ends of the real scale, 15 and 65, are printed as they
    // are.
    const std::pair<int, const char*> ratings[] = { { -1, "--" }, { 99, "> 65" }, { 15, "NC-15" }, { 65, "NC-65" } };
    for (const auto& [rating, text] : ratings)
    {
        panel.ncRating = rating;
        EXPECT_EQ (panel.ncTileValue(), juce::String (text)) << rating;
    }

    panel.targetOnGrid.assign (RtaGrid::numPoints, 0.0f);
    // With a target but no deviation worked out yet, the row changes from "no target curve" to
    // dashes, so the two situations stay distinguishable.
    EXPECT_EQ (panel.deviationRowValue(), "--");
    panel.hasDeviation = true;
    panel.deviationDb = 2.04f;
    EXPECT_EQ (panel.deviationRowValue(), u8 ("평균 2.0 dB"));

    // A narrow dip and a wide peak, with the minus sign U+2212 of the signed difference.
    panel.hasBiggest = true;
    panel.biggestFrequencyHz = 1200.0f;
    panel.biggestDifferenceDb = -4.5f;
    panel.biggestWidthOctaves = 0.2f;
    panel.adviceLabel = u8 ("EQ보다 위치·위상 확인");
    // The literal is split on purpose. A hex escape takes in every hex digit that follows, so
    // without the break the 4 of "4.5" would become part of the last escape.
    EXPECT_EQ (panel.biggestRowValue(), u8 ("1.2 kHz \xe2\x88\x92" "4.5 dB"));
    // A drop of 4.5 dB over 0.2 octaves counts as narrow. The advice then is a full sentence about
    // position and phase, and adviceLabel is not part of it.
    EXPECT_TRUE (panel.adviceIsNarrowDip());
    EXPECT_EQ (panel.adviceText(), u8 ("1.2 kHz는 좁고 깊은 딥이라 EQ로 채우기 어렵습니다. 스피커 위치나 위상을 먼저 확인하세요."));

    // Frequencies drop a needless decimal: 12000 Hz is written as 12 kHz, while 1200 Hz above
    // became 1.2 kHz. The advice for a peak is put together from frequency, signed difference and
    // adviceLabel.
    panel.biggestFrequencyHz = 12000.0f;
    panel.biggestDifferenceDb = 3.0f;
    panel.biggestWidthOctaves = 0.3f;
    panel.adviceLabel = u8 ("EQ로 줄이기 좋음");
    EXPECT_FALSE (panel.adviceIsNarrowDip());
    EXPECT_EQ (panel.adviceText(), u8 ("12 kHz +3.0 dB · EQ로 줄이기 좋음"));

    // An empty label silences the advice even though hasBiggest is still set.
    panel.adviceLabel = {};
    EXPECT_EQ (panel.adviceText(), "");
}

//==================================================================================================
// The toolbar's buttons on the two charts.
TEST_F (RTAPanelTest, ToolbarButtonsDriveBothCharts)
{
    // One click has to reach four places: the panel's flag, the button's own state and both
    // charts. The hidden transfer chart follows too, so a later mode switch finds it in step.
    click (panel.peakHoldButton);
    EXPECT_TRUE (panel.peakHold);
    EXPECT_TRUE (panel.peakHoldButton.getToggleState());
    EXPECT_TRUE (panel.chart.isPeakHoldOn());
    EXPECT_TRUE (panel.transferChart.isPeakHold());

    panel.chart.setCurrent (std::vector<float> (RtaGrid::numPoints, -40.0f));
    // Clearing empties the peaks without ending peak hold: the next click on the hold button
    // switches it off, so it was still on.
    click (panel.clearPeakButton);
    EXPECT_TRUE (panel.chart.getPeaks().empty());

    click (panel.peakHoldButton);
    EXPECT_FALSE (panel.chart.isPeakHoldOn());
    EXPECT_FALSE (panel.transferChart.isPeakHold());

    // The target starts out shown, so the first click hides it.
    click (panel.targetButton);
    EXPECT_FALSE (panel.targetShown);
    EXPECT_FALSE (panel.targetButton.getToggleState());
    EXPECT_FALSE (panel.chart.isTargetVisible());

    // "초기화" after zooming: full frequency span and the selected range, not -90..+15.
    panel.rangeBox.setSelectedId (2, juce::sendNotificationSync);
    // The charts need a real size before a mouse position inside them means anything.
    panel.setSize (1320, 744);
    panel.chart.mouseWheelMove (testsupport::mouseAt (panel.chart, { 300.0f, 200.0f }), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    panel.transferChart.zoomX (0.5f);
    // Makes sure the wheel did zoom in. Otherwise the reset would have nothing to undo and the
    // checks after it would pass regardless.
    ASSERT_GT (panel.chart.getView().minHz, 20.0f);
    click (panel.resetViewButton);
    EXPECT_EQ (panel.chart.getView().minHz, 20.0f);
    EXPECT_EQ (panel.chart.getView().maxHz, 20000.0f);
    // Range 2 is -60 to +10 dB, so a reset that fell back to the panel's starting range would fail
    // here.
    EXPECT_EQ (panel.chart.getView().minDb, -60.0f);
    EXPECT_EQ (panel.chart.getView().maxDb, 10.0f);
    EXPECT_EQ (panel.transferChart.getMinHz(), 20.0f);
    EXPECT_EQ (panel.transferChart.getMaxHz(), 20000.0f);
    EXPECT_EQ (panel.transferChart.getMinDb(), -60.0f);

    // Averaging and smoothing choices reach the processing; a new choice empties the chart's average.
    panel.chart.setAverage (std::vector<float> (RtaGrid::numPoints, -40.0f));
    panel.averagingSelector.setSelectedIndex (2, true);
    EXPECT_TRUE (panel.averaging);
    // Index 2 is the cumulative choice. It turns averaging on with the processing's own capacity
    // constant instead of a number repeated in the test.
    EXPECT_EQ (panel.averageCapacity, RtaProcessing::cumulativeCapacity);
    EXPECT_TRUE (panel.chart.getAverage().empty());
    panel.smoothingSelector.setSelectedIndex (4, true);
    EXPECT_EQ (panel.smoothingOctaves, 0.0f);

    // NC off hides the bands at once; a curve waits for the next frame.
    panel.chart.setOctaveBands (std::vector<float> (8, 40.0f), std::vector<float> (8, 50.0f));
    panel.ncBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (panel.ncBoxId, 5);
    // Choosing a curve must leave the drawn bands in place; emptying them here would make the
    // display blink until the next frame replaces them.
    EXPECT_FALSE (panel.chart.getOctaveReference().empty());
    panel.ncBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (panel.chart.getOctaveReference().empty());
    EXPECT_TRUE (panel.chart.getOctaveMeasured().empty());
}

// A frame through the processing lands in the chart, the strip and the NC label; a snapshot in
// the chart's slot; a target on both charts.
TEST_F (RTAPanelTest, HooksFeedTheWidgets)
{
    // A falling spectrum: -50 dB at bins 0 and 1, then 6 dB less for each doubling of the bin, so
    // -56 at bin 2 and -128 at bin 8192. The lower limit of 1 keeps bin 0 away from log2 (0),
    // which is minus infinity.
    std::vector<float> tilted (bins);
    for (size_t k = 0; k < tilted.size(); ++k)
        tilted[k] = -50.0f - 6.0f * std::log2 (std::max (1.0f, static_cast<float> (k)));

    // Calibration, NC curve and target are all set before the frame, because the frame's
    // processing reads them. Without the calibration there would be no NC rating to show.
    panel.setMicCalibration (true, 120.0f);
    panel.ncBox.setSelectedId (12, juce::sendNotificationSync);
    // Two points are enough: the curve is spread over the whole grid, so the chart receives
    // numPoints values.
    panel.setTargetCurve ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    EXPECT_EQ (panel.chart.getTarget().size(), static_cast<size_t> (RtaGrid::numPoints));
    EXPECT_TRUE (panel.transferChart.hasOverlay());

    panel.processRtaFrame (tilted);
    EXPECT_EQ (panel.chart.getCurrent(), panel.displaySpectrum);
    // One frame adds one column to the strip.
    EXPECT_EQ (panel.strip.getColumnCount(), 1);
    EXPECT_EQ (panel.chart.getOctaveReference().size(), 8u);
    // The label must show the text that the processing prepared. The exact rating is left open
    // here, as this test is about the hand-over.
    EXPECT_EQ (panel.ncLabel.getText(), panel.ncLabelText);
    EXPECT_TRUE (panel.ncLabelText.startsWith (u8 ("측정 NC: ")));
    EXPECT_EQ (panel.chart.getHighlight().shown, panel.highlight.shown);
    EXPECT_EQ (panel.chart.getHighlight().label, panel.highlight.label);
    // The processing names a tone and not a colour; the panel translates it through the palette on
    // its way to the chart.
    EXPECT_EQ (panel.chart.getHighlight().colour.getARGB(), Palette::colourOf (panel.highlight.tone).getARGB());

    click (panel.snapshotBButton);
    // Button B fills slot 1, counting from 0, with a copy of the spectrum on display.
    EXPECT_EQ (panel.chart.getSnapshot (1), panel.displaySpectrum);

    panel.setTargetCurve ({}, {});
    EXPECT_TRUE (panel.chart.getTarget().empty());
    EXPECT_FALSE (panel.transferChart.hasOverlay());
    // The guide is worked out again by the setter itself: the link turns to "target" without
    // another frame being processed.
    EXPECT_EQ (panel.guideLink, "target");
}

// Returning to the screen asks the provider while there is no target, and not once there is one.
TEST_F (RTAPanelTest, ReturningAsksForAMissingTargetOnly)
{
    // Counts the calls to the provider, so the test can tell "not asked" from "asked and refused".
    int asked = 0;
    bool answer = false;
    // The provider's contract: it returns false when it has no curve, or fills both vectors and
    // returns true.
    panel.getTargetCurve = [&] (std::vector<float>& f, std::vector<float>& db)
    {
        ++asked;
        if (! answer)
            return false;
        f = { 20.0f, 20000.0f };
        db = { 3.0f, -3.0f };
        return true;
    };

    // Hiding first makes the following call a real change of visibility, since JUCE does not
    // report setting the value a component already has.
    panel.setVisible (false);
    panel.setVisible (true);
    EXPECT_EQ (asked, 1);
    EXPECT_TRUE (panel.targetOnGrid.empty());

    answer = true;
    panel.setVisible (false);
    panel.setVisible (true);
    // The refusal was not remembered: with the target still missing, the second return asks again
    // and this time takes the curve.
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (panel.targetOnGrid.size(), static_cast<size_t> (RtaGrid::numPoints));
    // The borrowed curve stays inside this panel. Writing it to the session would make it the
    // target of every other panel that follows the same model.
    EXPECT_TRUE (model.getAppliedTarget().isEmpty()) << "a lent curve is not applied";

    panel.setVisible (false);
    panel.setVisible (true);
    // The third return finds a target in place and leaves the count at 2.
    EXPECT_EQ (asked, 2);
}

// The target compared with is the session's applied target: the one it holds when a screen is made
// and every later one, whoever applies it. The screen's setter applies it there.
TEST_F (RTAPanelTest, FollowsTheSessionsAppliedTarget)
{
    // The panel hears of the change through the model and has converted the curve by the time this
    // call returns.
    model.setAppliedTarget ({ { 20.0f, 20000.0f }, { 6.0f, -6.0f } });
    ASSERT_EQ (panel.targetOnGrid.size(), static_cast<size_t> (RtaGrid::numPoints));
    // The grid's ends need not fall exactly on the curve's points, so the limits leave 1 dB of
    // room around +6 and -6.
    EXPECT_GT (panel.targetOnGrid.front(), 5.0f);
    EXPECT_LT (panel.targetOnGrid.back(), -5.0f);
    EXPECT_EQ (panel.chart.getTarget(), panel.targetOnGrid);
    EXPECT_TRUE (panel.transferChart.hasOverlay());

    {
        // This panel is made after the target was applied and gets no notification for it, so it
        // has to read the model while it is being built. The scope destroys it before the target
        // changes again.
        RTAPanel second { engine, model, correction };
        EXPECT_EQ (second.targetOnGrid, panel.targetOnGrid);
        EXPECT_EQ (second.chart.getTarget(), panel.targetOnGrid);
    }

    // The other direction: the setter writes the original two points to the model, not the values
    // on the grid, and the panel's own grid follows.
    panel.setTargetCurve ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    EXPECT_EQ (model.getAppliedTarget().freqs, (std::vector<float> { 20.0f, 20000.0f }));
    EXPECT_EQ (model.getAppliedTarget().db, (std::vector<float> { 0.0f, 0.0f }));
    ASSERT_EQ (panel.targetOnGrid.size(), static_cast<size_t> (RtaGrid::numPoints));
    EXPECT_FLOAT_EQ (panel.targetOnGrid.front(), 0.0f);

    // An empty target is a valid value meaning none. It must empty the grid and remove the curve
    // from both charts.
    model.setAppliedTarget ({});
    EXPECT_TRUE (panel.targetOnGrid.empty());
    EXPECT_TRUE (panel.chart.getTarget().empty());
    EXPECT_FALSE (panel.transferChart.hasOverlay());
}

//==================================================================================================
// Start, stop and the mode switch, as far as the engine goes without a device.
TEST_F (RTAPanelTest, ModeSwitchStopsAMeasurementAndSwapsTheCharts)
{
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen starts on a running device only
    click (panel.startButton);
    EXPECT_TRUE (panel.running);
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("측정 중지"));
    EXPECT_TRUE (panel.startButton.getToggleState());

    // Changing the mode ends the running measurement instead of carrying it over, so the timer
    // stops and the button goes back to its starting text.
    panel.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (panel.running);
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("측정 시작"));
    EXPECT_FALSE (panel.startButton.getToggleState());
    EXPECT_TRUE (panel.transferMode);
    EXPECT_TRUE (panel.transferChart.isVisible());
    EXPECT_TRUE (panel.phaseStrip.isVisible());
    // Controls that belong to the RTA mode alone are hidden, not just left without effect.
    for (const auto* c : std::initializer_list<const juce::Component*> {
             &panel.chart, &panel.strip, &panel.referenceSlider, &panel.calibrateButton, &panel.ncBox,
             &panel.averagingSelector, &panel.snapshotAButton, &panel.targetButton })
        EXPECT_FALSE (c->isVisible());
    EXPECT_EQ (panel.guideText, u8 ("전달함수 모드는 핑크노이즈를 재생하며 응답·위상·코히런스를 봅니다."));

    click (panel.startButton);
    EXPECT_TRUE (engine.isOutputOn());
    // A transfer measurement takes two things from the engine: the output, and a count on the
    // transfer analyser. Each way of ending it below must return both, or the sound goes on and
    // the analyser keeps a user that has gone.
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 1);
    click (panel.startButton);
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);

    // Starts again so that the mode switch, and not the stop button, has to give the engine back.
    click (panel.startButton);
    panel.modeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
    EXPECT_FALSE (panel.transferChart.isVisible());
    EXPECT_TRUE (panel.chart.isVisible());

    // Leaving the screen in transfer mode gives the engine back too, and so does destroying it.
    panel.modeBox.setSelectedId (2, juce::sendNotificationSync);
    click (panel.startButton);
    panel.deactivate();
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);

    {
        // The panel is destroyed while it is still measuring, which leaves its destructor to stop
        // the output and release the analyser.
        RTAPanel other { engine, model, correction };
        other.modeBox.setSelectedId (2, juce::sendNotificationSync);
        click (other.startButton);
        // Confirms that there was something to release; otherwise the checks after the scope would
        // hold without the destructor doing anything.
        ASSERT_TRUE (engine.isOutputOn());
    }
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
}

//==================================================================================================
TEST (RTAPanelLayout, OutlineOfTheScreen)
{
    struct Case
    {
        int width, height;
        bool transfer;
        // Expected width of the side column: 300 px at a window width of 1100 and 360 from 1101,
        // so the two rows sit on either side of the change.
        int sideWidth;
    };

    // At 1100 and 1101 px the toolbar lacks the room for the view's buttons: they take the row
    // under the second one, and the body starts below it.
    for (const auto& c : { Case { 1320, 744, false, 360 }, Case { 1320, 744, true, 360 }, Case { 1100, 700, false, 300 },
                           Case { 1101, 700, false, 360 } })
    {
        SCOPED_TRACE (juce::String (c.width) + (c.transfer ? " transfer" : " rta"));
        const auto l = RTAPanel::computeLayout (c.width, c.height, c.transfer, 200, 120);
        // 1320 merely separates the rows of this table. It is not the width at which the layout
        // changes.
        const bool viewRow = c.width < 1320 && ! c.transfer;
        // The second row ends at 50 + 34 = 84 and the body starts 12 px lower, at 96. An extra row
        // adds its gap of 6 and its height of 34, giving 136.
        const int bodyTop = viewRow ? 96 + 6 + 34 : 96;
        EXPECT_EQ (l.viewRow.isEmpty(), ! viewRow);

        EXPECT_EQ (l.toolbar, juce::Rectangle<int> (0, 0, c.width, 44));
        EXPECT_EQ (l.startButton, juce::Rectangle<int> (0, 2, 128, 40));
        EXPECT_EQ (l.modeBox.getX(), 136);
        // The count is asserted because the next line indexes the list. The toolbar loses one
        // separator when the view's buttons leave it.
        ASSERT_EQ (l.separators.size(), viewRow ? 1u : 2u);
        // The sums follow the toolbar from left to right: the start button ends at 128 and a gap
        // of 8 puts the mode box at 136. Written out, the separator is at 260 and the smoothing
        // selector at 319.
        EXPECT_EQ (l.separators[0], 136 + 112 + 8 + 4);
        EXPECT_EQ (l.smoothingSelector.getX(), 136 + 112 + 8 + 17 + 46);
        EXPECT_EQ (l.smoothingCaption.getRight(), l.smoothingSelector.getX() - 4);
        EXPECT_LE (l.resetViewButton.getRight(), c.width);
        EXPECT_EQ (l.secondRow, juce::Rectangle<int> (0, 50, c.width, 34));
        EXPECT_EQ (l.clearPeakButton.getRight(), c.width);

        EXPECT_EQ (l.sideColumn, juce::Rectangle<int> (c.width - c.sideWidth, bodyTop, c.sideWidth, c.height - bodyTop));
        // The top and bottom cards have fixed heights and the result card takes what is left. At
        // 1320 x 744 the column is 648 high, so it gets 648 - 176 - 156 - 2 * 12 = 292.
        EXPECT_EQ (l.qualityCard.getHeight(), 176);
        EXPECT_EQ (l.nextStepCard.getHeight(), 156);
        EXPECT_EQ (l.nextStepCard.getBottom(), c.height);
        EXPECT_EQ (l.resultCard.getY(), l.qualityCard.getBottom() + 12);
        EXPECT_EQ (l.resultCard.getBottom(), l.nextStepCard.getY() - 12);
        EXPECT_EQ (l.gauges[0].getX(), l.qualityCard.getX() + 10);
        // The division is on whole numbers: 340 / 3 gives 113 per gauge, so the last one ends 349
        // px into the card and one pixel of the inner width stays unused.
        EXPECT_EQ (l.gauges[2].getRight(), l.qualityCard.getX() + 10 + 3 * ((c.sideWidth - 20) / 3));
        EXPECT_EQ (l.gauges[0].getY(), l.qualityCard.getY() + 34);
        EXPECT_LE (l.snrCaption.getBottom(), l.qualityCard.getBottom());
        EXPECT_EQ (l.guideButton, juce::Rectangle<int> (l.nextStepCard.getX() + 16, c.height - 16 - 42, c.sideWidth - 32, 42));

        // The union of the two parts also covers the gap between them, so this checks their outer
        // edges; the gap itself is checked in each branch below.
        const auto chartArea = c.transfer ? l.transferChart.getUnion (l.phaseStrip) : l.chart.getUnion (l.strip);
        EXPECT_EQ (chartArea, juce::Rectangle<int> (0, bodyTop, c.width - c.sideWidth - 12, c.height - bodyTop));
        if (c.transfer)
        {
            EXPECT_EQ (l.phaseStrip.getHeight(), 110);
            EXPECT_EQ (l.transferChart.getBottom(), l.phaseStrip.getY() - 8);
            // Controls that a mode does not use get empty rectangles.
            EXPECT_TRUE (l.averagingSelector.isEmpty());
            EXPECT_TRUE (l.calibrateButton.isEmpty());
        }
        else
        {
            EXPECT_EQ (l.strip.getHeight(), 150);
            EXPECT_EQ (l.chart.getBottom(), l.strip.getY() - 12);
            EXPECT_EQ (l.averagingCaption.getRight(), l.averagingSelector.getX() - 4);
            EXPECT_EQ (l.referenceSlider, juce::Rectangle<int> (0, 54, 140, 26));
            EXPECT_LE (l.ncLabel.getRight(), l.clearPeakButton.getX());
        }
    }

    // Narrower than the toolbar: the controls shrink to the width and nothing reaches past it.
    const auto narrow = RTAPanel::computeLayout (400, 300, false, 200, 120);
    EXPECT_LE (narrow.resetViewButton.getRight(), 400);
    EXPECT_LE (narrow.ncLabel.getRight(), 400);
    // The side column and its gap are subtracted from the width, so a narrow window must not turn
    // the chart's width negative.
    EXPECT_GE (narrow.chart.getWidth(), 0);

    // The guide text loses the button's 48 px when the button shows.
    const juce::Rectangle<int> card (900, 500, 360, 156);
    // Margins of 16 px at the sides and the bottom, with the text starting 36 px below the card's
    // top: 360 - 32 = 328 wide and 156 - 36 - 16 = 104 high.
    EXPECT_EQ (RTAPanel::guideTextArea (card, false), juce::Rectangle<int> (916, 536, 328, 104));
    EXPECT_EQ (RTAPanel::guideTextArea (card, true), juce::Rectangle<int> (916, 536, 328, 56));
}

// The cards as painted: their titles and the texts of the state.
TEST_F (RTAPanelTest, PaintsTheCardsWithTheirTexts)
{
    panel.setSize (1320, 744);
    // Read after setSize, so the rectangles searched below are those the panel was painted with.
    const auto& l = panel.getLayout();
    const auto picture = viewpictures::render (panel);

    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("측정 품질"), l.qualityCard.toFloat()));
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("결과"), l.resultCard.toFloat()));
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("보정 필요"), l.resultCard.toFloat()));
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("목표 곡선 없음"), l.resultCard.toFloat()));
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("다음 단계"), l.nextStepCard.toFloat()));
    // The idle panel has no guide button, so the text is looked for in the taller area.
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("측정 시작을 누르면 결과와 다음 할 일을 알려 드려요."),
                                         RTAPanel::guideTextArea (l.nextStepCard, false).toFloat()));
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("해상도"), l.smoothingCaption.toFloat()));
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("평균"), l.averagingCaption.toFloat()));
}

// On the smallest window's screen (980 px) the toolbar has no room for the view's buttons: they,
// with the noise criterion, take a row of their own at full width instead of shrinking to nothing;
// the charts and the side column start below it. In transfer mode, without the averaging and
// snapshots, the reset button keeps its place on the toolbar.
TEST (RTAPanelLayout, TheViewButtonsTakeARowOfTheirOwnOnTheSmallestScreen)
{
    const auto l = RTAPanel::computeLayout (980, 544, false, 200, 120);
    ASSERT_FALSE (l.viewRow.isEmpty());
    // The second row ends at 84, so this row starts at 90.
    EXPECT_EQ (l.viewRow.getY(), l.secondRow.getBottom() + 6);
    // The full widths add up to 642 px, which fits in a row of 980 with room for the gaps.
    // Checking each one shows that none was squeezed.
    for (const auto& [r, w] : { std::pair { l.targetButton, 92 }, std::pair { l.snapshotAButton, 84 }, std::pair { l.snapshotBButton, 84 },
                                 std::pair { l.resetViewButton, 72 }, std::pair { l.ncBox, 110 }, std::pair { l.ncLabel, 200 } })
    {
        EXPECT_EQ (r.getWidth(), w);
        EXPECT_TRUE (l.viewRow.contains (r));
    }
    // The second row is tight at this width too: its label must end before the button at the right
    // edge begins.
    EXPECT_LE (l.calibrationLabel.getRight(), l.clearPeakButton.getX());
    EXPECT_LE (l.peakHoldButton.getRight(), 980);
    EXPECT_GT (l.sideColumn.getY(), l.viewRow.getBottom());
    EXPECT_GT (l.chart.getY(), l.viewRow.getBottom());

    const auto transfer = RTAPanel::computeLayout (980, 544, true, 200, 120);
    EXPECT_TRUE (transfer.viewRow.isEmpty());
    // The same full width as in the separate row, so staying on the toolbar does not cost the
    // button any room.
    EXPECT_EQ (transfer.resetViewButton.getWidth(), 72);
    EXPECT_TRUE (transfer.toolbar.contains (transfer.resetViewButton));

    // Where the toolbar holds them, there is no such row; at the window the program opens with
    // (a 1280 px screen) it does not, and every button keeps its width.
    EXPECT_TRUE (RTAPanel::computeLayout (1320, 744, false, 200, 120).viewRow.isEmpty());
    const auto opening = RTAPanel::computeLayout (1280, 704, false, 200, 120);
    EXPECT_FALSE (opening.viewRow.isEmpty());
    EXPECT_EQ (opening.resetViewButton.getWidth(), 72);
}

} // namespace rta_panel_test
