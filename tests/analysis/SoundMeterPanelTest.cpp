// The response analysis screen in process on the simulated car: its controls after construction,
// measuring only from the user's start, what its handlers do to the widgets, the input boxes, which
// level readings reach the session, the layout for each chart count, leaving and coming back, and
// the saved traces through the screen's own buttons and list rows. What a tick
// computes is SoundMeterProcessing's and tested there; the figures over real JACK servers are in
// SoundMeterJackTest.

#include "analysis/SoundMeterPanel.h"
#include "core/ReferenceLevels.h"
#include "shell/Motion.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sound_meter_panel_test
{

namespace
{
    using testsupport::itemTexts;
    using testsupport::pumpUntil;
    using testsupport::u8;

    using testsupport::click;

    // A committed edit of a value label, as the label's editor hands it over.
    void type (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::sendNotificationSync);
        testsupport::runPendingMessages();
    }

    void choose (juce::ComboBox& box, int id)
    {
        box.setSelectedId (id, juce::sendNotificationSync);
        testsupport::runPendingMessages();
    }

    // A car with one door speaker on output 1 (120 samples, -6 dB), the loopback reference on input 2
    // and a calibrator on the microphone.
    rig::CarConfig doorCar()
    {
        rig::CarConfig car;
        car.calibrator.enabled = true;
        car.calibrator.freqHz = 1000.0;
        car.calibrator.levelDbfs = -26.0;

        rig::PathConfig p;
        p.output = 0;
        p.delaySamples = 120.0;
        p.gainDb = -6.0;
        car.paths.push_back (p);
        return car;
    }

    class SoundMeterPanelTest : public testing::Test
    {
    protected:
        SoundMeterPanelTest() { Motion::animationsEnabled.store (false); }
        ~SoundMeterPanelTest() override { Motion::animationsEnabled.store (animationsWere); }

        const bool animationsWere = Motion::animationsEnabled.load();
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };
        harness::EngineOnCar rig { doorCar() };
        SessionModel model;
        SoundMeterPanel panel { rig.engine, model, levels, correction };

        // Waits for ticks that have processed a transfer result.
        ::testing::AssertionResult waitForResult()
        {
            return pumpUntil ([this] { return ! panel.impulse.empty() && ! panel.magnitudeDb.empty(); });
        }

        // The user's "시작": the screen measures from here on.
        ::testing::AssertionResult startByUser()
        {
            click (panel.startButton);
            if (panel.isRunning())
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "the screen did not start: " << panel.noticeLabel.getText();
        }
    };

    std::vector<SMChartType> chartTypes (const SoundMeterPanel& p)
    {
        return { p.chart (0).getType(), p.chart (1).getType(), p.chart (2).getType() };
    }
}

//==================================================================================================
TEST_F (SoundMeterPanelTest, OpensStoppedWithTheDefaultControlsAndMeasuresFromTheUsersStart)
{
    panel.setSize (1400, 800);
    testsupport::runPendingMessages();

    EXPECT_EQ (panel.getChartCount(), 3);
    EXPECT_EQ (panel.chartCountBox.getText(), u8 ("3개"));
    EXPECT_EQ (chartTypes (panel), (std::vector<SMChartType> { SMChartType::Impulse, SMChartType::Phase, SMChartType::Magnitude }));
    EXPECT_LT (panel.chart (0).getY(), panel.chart (1).getY());
    EXPECT_LT (panel.chart (1).getY(), panel.chart (2).getY());

    EXPECT_EQ (panel.weightingBox.getText(), "A");
    EXPECT_EQ (panel.getWeighting(), 1);
    EXPECT_EQ (itemTexts (panel.weightingBox), juce::StringArray ({ "Z", "A", "C" }));
    EXPECT_EQ (panel.averagingModeBox.getText(), "LPF");
    EXPECT_EQ (itemTexts (panel.averagingModeBox), juce::StringArray (juce::String ("LPF"), u8 ("이동"), u8 ("끔")));
    EXPECT_EQ (panel.averagingAmountBox.getText(), "0.25Hz/4");
    EXPECT_EQ (panel.averagingAmountBox.getNumItems(), 6);
    EXPECT_EQ (panel.fftSizeBox.getText(), "FFT 16384");
    EXPECT_EQ (itemTexts (panel.fftSizeBox), juce::StringArray ({ "FFT 4096", "FFT 8192", "FFT 16384", "FFT 32768", "FFT 65536" }));
    EXPECT_EQ (panel.windowBox.getText(), "Hann");
    EXPECT_EQ (panel.smoothingBox.getText(), "1/12");

    EXPECT_FALSE (panel.generatorToggle.getToggleState());
    EXPECT_FALSE (panel.isGeneratorOn());
    EXPECT_EQ (panel.generatorLabel.getText(), "0dB");
    EXPECT_EQ (panel.outputBox.getText(), u8 ("출력: 전체"));
    EXPECT_EQ (panel.outputBox.getNumItems(), 9);
    EXPECT_EQ (panel.outputBox.getItemText (8), u8 ("출력: 8"));
    EXPECT_EQ (panel.getOutputChannel(), -1);
    EXPECT_EQ (panel.referenceInputButton.getButtonText(), u8 ("기준: 끔"));
    EXPECT_EQ (panel.calibrateButton.getButtonText(), u8 ("보정..."));
    EXPECT_EQ (panel.magnitudeOffsetLabel.getText(), "0.00dB");
    EXPECT_EQ (panel.referenceTrimLabel.getText(), "0.00dB");
    EXPECT_EQ (panel.delayDifferenceLabel.getText(), "---");
    EXPECT_EQ (panel.saveButton.getButtonText(), u8 ("저장"));
    EXPECT_EQ (panel.noticeLabel.getText(), "");
    EXPECT_EQ (panel.noticeLabel.findColour (juce::Label::textColourId).getARGB(), 0xfffbbf24u);

    // The car's two inputs: both boxes offer both, the microphone on 1 and the reference on 1.
    EXPECT_EQ (itemTexts (panel.micInputBox), juce::StringArray ({ "M:1", "M:2" }));
    EXPECT_EQ (itemTexts (panel.referenceInputBox), juce::StringArray ({ "R:1", "R:2" }));
    EXPECT_TRUE (panel.micInputBox.isEnabled());
    EXPECT_EQ (panel.micInputBox.getSelectedId(), 1);

    // Nothing runs until the user starts it, however long the device plays.
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.3));
    testsupport::runPendingMessages();
    // Before its first reading the level shows no number, in the quiet colour: no figure is read
    // off a screen that has measured nothing.
    EXPECT_EQ (panel.levelLabel.getText(), "--");
    EXPECT_EQ (panel.levelLabel.findColour (juce::Label::textColourId), juce::Colour (SoundMeterProcessing::quietText));
    EXPECT_EQ (panel.getLevelDb(), 0.0f);

    ASSERT_TRUE (startByUser());
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("중지"));

    // The level label follows the ticks.
    ASSERT_TRUE (pumpUntil ([this] { return panel.levelLabel.getText() != "--"; }));
    EXPECT_TRUE (panel.levelLabel.getText().endsWith ("dB(A)")) << panel.levelLabel.getText();
    EXPECT_EQ (panel.levelLabel.findColour (juce::Label::textColourId), juce::Colour (SoundMeterProcessing::levelReadingText));
}

TEST_F (SoundMeterPanelTest, OneInputChannelOrNoDeviceLeavesOneDisabledItemPerBox)
{
    auto setup = rig.manager().getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    ASSERT_EQ (rig.manager().setAudioDeviceSetup (setup, true), "");
    ASSERT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), 1);

    panel.refreshInputChannels();
    EXPECT_EQ (itemTexts (panel.micInputBox), juce::StringArray ("M:1"));
    EXPECT_EQ (itemTexts (panel.referenceInputBox), juce::StringArray ("R:1"));
    EXPECT_FALSE (panel.micInputBox.isEnabled());
    EXPECT_FALSE (panel.referenceInputBox.isEnabled());

    // A choice of the second input falls back to the first once the device has only one.
    rig.manager().closeAudioDevice();
    rig.engine.setInputChannel (1);
    panel.setReferenceChannel (1);
    panel.refreshInputChannels();
    EXPECT_EQ (itemTexts (panel.micInputBox), juce::StringArray ("M:1"));
    EXPECT_FALSE (panel.micInputBox.isEnabled());
    EXPECT_EQ (rig.engine.getInputChannel(), 0);
    EXPECT_EQ (panel.getReferenceChannel(), 0);
}

TEST_F (SoundMeterPanelTest, MicInputChoiceIsTheEnginesAndIsKept)
{
    choose (panel.micInputBox, 2);
    EXPECT_EQ (rig.engine.getInputChannel(), 1);
    EXPECT_EQ (levels.micInputChannel.load(), 1);

    ReferenceLevels reread (temp.file ("ZEL Reference Levels.settings"));
    EXPECT_EQ (reread.micInputChannel.load(), 1);

    choose (panel.referenceInputBox, 2);
    EXPECT_EQ (panel.getReferenceChannel(), 1);

    click (panel.referenceInputButton);
    EXPECT_TRUE (panel.isUsingReferenceInput());
    EXPECT_EQ (panel.referenceInputButton.getButtonText(), u8 ("기준: 켬"));
    EXPECT_TRUE (panel.referenceInputButton.getToggleState());
    click (panel.referenceInputButton);
    EXPECT_FALSE (panel.isUsingReferenceInput());
    EXPECT_EQ (panel.referenceInputButton.getButtonText(), u8 ("기준: 끔"));
}

TEST_F (SoundMeterPanelTest, ValueLabelsAndSteps)
{
    struct Case
    {
        const char* typed;
        float trimDb;
        const char* shown;
    };

    for (const auto& c : { Case { "60", 40.0f, "40.00dB" }, Case { "-100", -40.0f, "-40.00dB" },
                           Case { "6dB", 6.0f, "6.00dB" }, Case { "loud", 0.0f, "0.00dB" } })
    {
        SCOPED_TRACE (c.typed);
        type (panel.referenceTrimLabel, c.typed);
        EXPECT_FLOAT_EQ (panel.referenceTrimDb, c.trimDb);
        EXPECT_EQ (panel.referenceTrimLabel.getText(), c.shown);
    }

    click (panel.referenceTrimUpButton);
    EXPECT_EQ (panel.referenceTrimLabel.getText(), "0.50dB");
    click (panel.referenceTrimDownButton);
    click (panel.referenceTrimDownButton);
    EXPECT_EQ (panel.referenceTrimLabel.getText(), "-0.50dB");

    // A typed offset keeps the typed text; one out of range is brought in and shown as used.
    type (panel.magnitudeOffsetLabel, "3.5dB");
    EXPECT_FLOAT_EQ (panel.magnitudeOffsetDb, 3.5f);
    EXPECT_EQ (panel.magnitudeOffsetLabel.getText(), "3.5dB");
    click (panel.magnitudeOffsetUpButton);
    EXPECT_FLOAT_EQ (panel.magnitudeOffsetDb, 4.0f);
    EXPECT_EQ (panel.magnitudeOffsetLabel.getText(), "4.00dB");
    type (panel.magnitudeOffsetLabel, "1e30");
    EXPECT_FLOAT_EQ (panel.magnitudeOffsetDb, 200.0f);
    EXPECT_EQ (panel.magnitudeOffsetLabel.getText(), "200.00dB");

    // The reference levels' calibration replaces the offset; not calibrated means none.
    panel.setMicCalibration (117.5f, true);
    EXPECT_FLOAT_EQ (panel.magnitudeOffsetDb, 117.5f);
    EXPECT_EQ (panel.magnitudeOffsetLabel.getText(), "117.50dB");
    panel.setMicCalibration (117.5f, false);
    EXPECT_FLOAT_EQ (panel.magnitudeOffsetDb, 0.0f);
    EXPECT_FLOAT_EQ (panel.calibrationOffsetDb, 0.0f);
    EXPECT_EQ (panel.magnitudeOffsetLabel.getText(), "0.00dB");
    EXPECT_EQ (panel.referenceTrimLabel.getText(), "-0.50dB");
}

TEST_F (SoundMeterPanelTest, WeightingAndCalibrationThroughTheScreen)
{
    ASSERT_TRUE (startByUser());
    for (const auto& [id, index] : { std::pair { 1, 0 }, std::pair { 3, 2 }, std::pair { 2, 1 } })
    {
        choose (panel.weightingBox, id);
        EXPECT_EQ (panel.getWeighting(), index);
    }

    // The calibrator is at -26 dBFS: once a reading of it exists "보정..." makes it 94, twice alike.
    // The first windows after the start and the weighting changes still hold their settling, so the
    // wait is for the calibrator's own level (on a slow machine a settling window read -27.3).
    ASSERT_TRUE (pumpUntil ([this] { return std::abs (panel.getLevelDb() + 26.0f) < 0.3f; }));
    click (panel.calibrateButton);
    EXPECT_EQ (panel.noticeLabel.getText(), "");
    EXPECT_NEAR (panel.magnitudeOffsetDb, 120.0f, 0.3f);
    EXPECT_EQ (panel.magnitudeOffsetLabel.getText(), panel.magnitudeOffsetText);

    // Refused while stopped: the offset stays and the notice says why.
    const float offset = panel.magnitudeOffsetDb;
    panel.deactivate();
    click (panel.calibrateButton);
    EXPECT_EQ (panel.magnitudeOffsetDb, offset);
    EXPECT_NE (panel.noticeLabel.getText(), "");
    EXPECT_EQ (panel.noticeLabel.getText(), panel.noticeText);
}

// A reading of the car's own noise goes to the session, with whether the offset in force was a
// calibration (the reference levels' or the 94 dB one here); one taken while the screen's generator
// plays never does, nor does anything before the user starts the screen or after it stops. The
// last reading stays as it was taken: still the car's own noise, though no longer live.
TEST_F (SoundMeterPanelTest, OnlyReadingsOfTheCarAloneGoToTheSession)
{
    int readings = 0;
    const auto counting = model.subscribe ({ SessionModel::Part::noise }, [&readings] (SessionModel::Part) { ++readings; });
    const auto nextReading = [&]
    {
        const int until = readings + 1;
        return pumpUntil ([&] { return readings >= until; });
    };

    // Made and never started: the device runs, the session hears nothing of it.
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.3));
    testsupport::runPendingMessages();
    EXPECT_EQ (readings, 0);
    EXPECT_FALSE (model.getNoise().valid);

    ASSERT_TRUE (startByUser());
    struct Case { const char* what; bool calibrated; };
    for (const auto& c : { Case { "the car alone", false }, Case { "a calibrated microphone", true } })
    {
        SCOPED_TRACE (c.what);
        panel.setMicCalibration (117.5f, c.calibrated);
        ASSERT_TRUE (nextReading()) << "hang guard: no tick";

        const auto& noise = model.getNoise();
        EXPECT_TRUE (noise.valid);
        EXPECT_EQ (noise.levelDb, panel.getLevelDb());
        EXPECT_TRUE (noise.generatorOff);
        EXPECT_EQ (noise.calibrated, c.calibrated);
    }

    // The generator on: once a block of it has been heard, no tick gives the session a reading.
    click (panel.generatorToggle);
    ASSERT_TRUE (pumpUntil ([this] { return panel.getAnalyserFeedCount() > 0; })) << "hang guard: the generator never played";
    const int beforeGenerator = readings;
    const auto quiet = model.getNoise();
    ASSERT_TRUE (waitForResult()) << "hang guard: no tick with the generator on";
    EXPECT_EQ (readings, beforeGenerator);
    EXPECT_EQ (model.getNoise().levelDb, quiet.levelDb);
    EXPECT_TRUE (model.getNoise().generatorOff);

    // Off again, the calibrator at -26 dBFS taken as 94 dB.
    click (panel.generatorToggle);
    ASSERT_TRUE (nextReading()) << "hang guard: no reading after the generator stopped";
    click (panel.calibrateButton);
    ASSERT_EQ (panel.noticeLabel.getText(), "");
    ASSERT_TRUE (nextReading()) << "hang guard: no tick";
    EXPECT_TRUE (model.getNoise().calibrated);
    EXPECT_NEAR (model.getNoise().levelDb, 94.0f, 1.0f);

    panel.deactivate();
    const int atStop = readings;
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.3));
    testsupport::runPendingMessages();
    EXPECT_EQ (readings, atStop);
    const auto& kept = model.getNoise();
    EXPECT_TRUE (kept.valid);
    EXPECT_TRUE (kept.generatorOff);
    EXPECT_TRUE (kept.calibrated);
    EXPECT_EQ (kept.levelDb, panel.getLevelDb());
}

TEST_F (SoundMeterPanelTest, OutputTheDeviceLacksIsRefusedAndTheBoxGoesBack)
{
    choose (panel.outputBox, 2); // "출력: 1"
    EXPECT_EQ (panel.getOutputChannel(), 0);
    EXPECT_EQ (panel.noticeLabel.getText(), "");

    choose (panel.outputBox, 4); // "출력: 3" on a two-output car
    EXPECT_EQ (panel.getOutputChannel(), 0);
    EXPECT_EQ (panel.outputBox.getSelectedId(), 2);
    EXPECT_NE (panel.noticeLabel.getText(), "");

    choose (panel.outputBox, 1);
    EXPECT_EQ (panel.getOutputChannel(), -1);
    EXPECT_EQ (panel.noticeLabel.getText(), "");
}

TEST_F (SoundMeterPanelTest, DelayCaptureAndRelease)
{
    ASSERT_TRUE (startByUser());
    // Nothing to capture before the analyser vouches for a delay.
    click (panel.delayButton);
    EXPECT_EQ (panel.delayDifferenceLabel.getText(), "---");
    EXPECT_LT (panel.chart (0).getReference(), 0.0f);

    click (panel.generatorToggle);
    ASSERT_TRUE (pumpUntil ([this] { return panel.delayTrusted; }));

    click (panel.delayButton);
    EXPECT_EQ (panel.delayDifferenceLabel.getText(), "+0.00ms");
    EXPECT_EQ (panel.delayDifferenceLabel.findColour (juce::Label::textColourId).getARGB(), 0xff34d399u);
    EXPECT_EQ (panel.delayButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff0a2a18u);
    EXPECT_EQ (panel.chart (0).getReference(), panel.referenceDelayMs);
    EXPECT_GT (panel.chart (0).getReference(), 0.0f);
    EXPECT_LT (panel.chart (1).getReference(), 0.0f);

    click (panel.delayButton);
    EXPECT_EQ (panel.delayDifferenceLabel.getText(), "---");
    EXPECT_EQ (panel.delayDifferenceLabel.findColour (juce::Label::textColourId).getARGB(), 0xff3d5978u);
    EXPECT_EQ (panel.delayButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff60a5fau);
    EXPECT_LT (panel.chart (0).getReference(), 0.0f);
}

//==================================================================================================
TEST (SoundMeterLayout, ChartsShareTheAreaLeftOfTheColumnAndAboveTheStrip)
{
    // 1400 x 800: strip 56 (rows 4 px below its top, 25 apart, 23 high), column 170; the rows keep 4 px
    // at both ends, a control sits 1 px into its cell.
    for (const int count : { 1, 2, 3 })
    {
        SCOPED_TRACE (count);
        const auto l = SoundMeterPanel::computeLayout (1400, 800, count);
        EXPECT_EQ (l.strip, juce::Rectangle<int> (0, 744, 1400, 56));
        EXPECT_EQ (l.column, juce::Rectangle<int> (1230, 0, 170, 744));

        for (int i = 0; i < 3; ++i)
        {
            const auto k = static_cast<size_t> (i);
            EXPECT_EQ (l.chartVisible[k], i < count) << i;
            if (i < count)
            {
                EXPECT_EQ (l.charts[k], juce::Rectangle<int> (0, 744 * i / count, 1230, 744 * (i + 1) / count - 744 * i / count)) << i;
            }
        }
    }

    const auto l = SoundMeterPanel::computeLayout (1400, 800, 3);
    EXPECT_EQ (l.startButton, juce::Rectangle<int> (5, 748, 60, 23));
    EXPECT_EQ (l.averagingModeBox, juce::Rectangle<int> (71, 748, 70, 23));
    EXPECT_EQ (l.fftSizeBox, juce::Rectangle<int> (5, 773, 106, 23));
    EXPECT_EQ (l.saveButton, juce::Rectangle<int> (1335, 773, 60, 23));
    EXPECT_EQ (l.noticeLabel.getX(), 5 + 108 + 96 + 92 + 76 + 76 + 80);
    EXPECT_EQ (l.noticeLabel.getRight(), 1334 - 1);
    EXPECT_EQ (l.chartCountBox, juce::Rectangle<int> (1234, 4, 162, 22));
    EXPECT_EQ (l.outputBox.getY(), 4 + 22 + 4 + 22 + 2);
    EXPECT_EQ (l.traceList.getY(), l.outputBox.getBottom() + 10);
    EXPECT_EQ (l.generatorToggle.getWidth(), 162 * 72 / 100);

    // Row 1's cells add up to 776 px before the difference label's 62.
    EXPECT_EQ (l.delayDifferenceLabel.getX(), 776 + 5);
    EXPECT_EQ (l.delayDifferenceLabel.getWidth(), 60);
}

TEST (SoundMeterLayout, NarrowScreensShrinkTheLastCellsFirst)
{
    const auto l = SoundMeterPanel::computeLayout (400, 300, 2);
    EXPECT_EQ (l.startButton.getWidth(), 60);
    EXPECT_EQ (l.calibrateButton.getWidth(), 82);
    EXPECT_EQ (l.delayButton.getWidth(), 0);
    EXPECT_EQ (l.delayDifferenceLabel.getWidth(), 0);
    EXPECT_GE (l.weightingBox.getRight(), 0);
    EXPECT_LE (l.weightingBox.getRight(), 400);
    EXPECT_EQ (l.column.getWidth(), 170);
    EXPECT_EQ (l.charts[0].getWidth(), 230);

    // The smallest window's screen (980 px) leaves the notice less than its refusal needs on the
    // second row: it gets a third row, the width of the strip, and the charts give up its height.
    const auto small = SoundMeterPanel::computeLayout (980, 544, 3);
    EXPECT_EQ (small.strip, juce::Rectangle<int> (0, 544 - 81, 980, 81));
    EXPECT_EQ (small.noticeLabel, juce::Rectangle<int> (5, 544 - 81 + 4 + 2 * 25, 980 - 10, 23));
    EXPECT_EQ (small.saveButton.getY(), small.fftSizeBox.getY());
    EXPECT_EQ (small.charts[2].getBottom(), 544 - 81);

    // Smaller than the strip and the column: nothing negative.
    const auto tiny = SoundMeterPanel::computeLayout (100, 30, 3);
    EXPECT_EQ (tiny.strip.getHeight(), 30);
    EXPECT_EQ (tiny.column.getWidth(), 100);
    for (const auto& r : { tiny.startButton, tiny.saveButton, tiny.traceList, tiny.charts[0], tiny.noticeLabel })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}

TEST_F (SoundMeterPanelTest, OneChartFillsTheAreaAndTheOthersHide)
{
    panel.setSize (1400, 800);
    testsupport::runPendingMessages();

    choose (panel.chartCountBox, 1);
    EXPECT_EQ (panel.getChartCount(), 1);
    EXPECT_TRUE (panel.chart (0).isVisible());
    EXPECT_FALSE (panel.chart (1).isVisible());
    EXPECT_FALSE (panel.chart (2).isVisible());
    EXPECT_EQ (panel.chart (0).getBounds(), juce::Rectangle<int> (0, 0, 1230, 744));

    choose (panel.chartCountBox, 2);
    EXPECT_TRUE (panel.chart (1).isVisible());
    EXPECT_FALSE (panel.chart (2).isVisible());
    EXPECT_EQ (panel.chart (1).getBounds(), juce::Rectangle<int> (0, 372, 1230, 372));
}

TEST_F (SoundMeterPanelTest, LeavingStopsAndComingBackLeavesItStoppedWithTheLevelFrozen)
{
    panel.setSize (1400, 800);
    ASSERT_TRUE (startByUser());
    ASSERT_TRUE (pumpUntil ([this] { return panel.levelLabel.getText() != "--"; }));

    panel.setVisible (false);
    panel.deactivate();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));

    const float level = panel.getLevelDb();
    const auto shown = panel.levelLabel.getText();
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.5));
    testsupport::pump (200);

    panel.setVisible (true);
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_FALSE (panel.isRunning());
    EXPECT_EQ (panel.getLevelDb(), level);
    EXPECT_EQ (panel.levelLabel.getText(), shown);

    click (panel.startButton);
    EXPECT_TRUE (panel.isRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("중지"));
}

//==================================================================================================
TEST_F (SoundMeterPanelTest, SavedTracesThroughTheScreen)
{
    panel.setSize (1400, 800);
    testsupport::runPendingMessages();
    ASSERT_TRUE (startByUser());

    // Before any transfer result a save does nothing.
    click (panel.saveButton);
    EXPECT_TRUE (panel.getSavedTraces().getSavedTraces().empty());
    ASSERT_EQ (panel.getTraceRows().size(), 1u);
    EXPECT_EQ (panel.getTraceRows()[0]->nameLabel.getText(), u8 ("측정"));
    EXPECT_EQ (panel.getTraceRows()[0]->showToggle.getButtonText(), "M");

    click (panel.generatorToggle);
    ASSERT_TRUE (panel.isGeneratorOn());
    ASSERT_TRUE (waitForResult());

    click (panel.saveButton);
    click (panel.saveButton);

    const auto& rows = panel.getTraceRows();
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[1]->nameLabel.getText(), u8 ("저장 1"));
    EXPECT_EQ (rows[2]->nameLabel.getText(), u8 ("저장 2"));
    EXPECT_EQ (rows[1]->nameLabel.findColour (juce::Label::textColourId).getARGB(), 0xfffbbf24u);
    EXPECT_EQ (rows[2]->nameLabel.findColour (juce::Label::textColourId).getARGB(), 0xff34d399u);
    EXPECT_TRUE (rows[1]->delayLabel.getText().endsWith ("ms"));
    EXPECT_EQ (rows[2]->getBounds(), juce::Rectangle<int> (0, 84, panel.traceList.getWidth() - 8, 38));

    for (int i = 0; i < 3; ++i)
    {
        const auto& traces = panel.chart (i).getTraces();
        ASSERT_EQ (traces.size(), 2u) << i;
        EXPECT_EQ (traces.begin()->second.isImpulse, i == 0) << i;
        EXPECT_FALSE (traces.begin()->second.data.empty()) << i;
    }

    // The rows' actions: swatch, show toggle, a blank rename, delete.
    click (rows[1]->swatch);
    ASSERT_EQ (panel.getTraceRows().size(), 3u);
    EXPECT_EQ (panel.getSavedTraces().getSavedTraces()[0].colour, 0xff34d399u);
    EXPECT_EQ (panel.chart (2).getTraces().at (u8 ("저장 1")).colour, 0xff34d399u);

    click (panel.getTraceRows()[2]->showToggle);
    EXPECT_FALSE (panel.chart (1).getTraces().at (u8 ("저장 2")).visible);

    type (panel.getTraceRows()[1]->nameLabel, "   ");
    EXPECT_EQ (panel.getTraceRows()[1]->nameLabel.getText(), u8 ("저장 1"));
    type (panel.getTraceRows()[1]->nameLabel, u8 ("운전석"));
    EXPECT_EQ (panel.getTraceRows()[1]->nameLabel.getText(), u8 ("운전석"));
    EXPECT_EQ (panel.chart (0).getTraces().count (u8 ("운전석")), 1u);

    click (panel.getTraceRows()[1]->deleteButton);
    ASSERT_EQ (panel.getTraceRows().size(), 2u);
    EXPECT_EQ (panel.getTraceRows()[1]->nameLabel.getText(), u8 ("저장 2"));
    EXPECT_EQ (panel.chart (0).getTraces().size(), 1u);

    // The live row's "M" hides the live trace on every chart.
    click (panel.getTraceRows()[0]->showToggle);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (panel.chart (i).isLiveShown()) << i;
}

// With no device the screen refuses to start, and its level shows no figure however long it stays:
// no default or calibrator level stands in for a reading.
TEST_F (SoundMeterPanelTest, WithNoDeviceTheLevelShowsNoFigure)
{
    rig.manager().closeAudioDevice();
    panel.setSize (1400, 800);

    click (panel.startButton);
    EXPECT_FALSE (panel.isRunning());
    EXPECT_TRUE (panel.noticeLabel.getText().isNotEmpty());

    bool later = false;
    juce::Timer::callAfterDelay (3 * SoundMeterPanel::tickMs, [&] { later = true; });
    ASSERT_TRUE (pumpUntil ([&] { return later; })) << "hang guard: the message loop stopped";
    EXPECT_EQ (panel.levelLabel.getText(), "--");
    EXPECT_EQ (panel.levelLabel.findColour (juce::Label::textColourId), juce::Colour (SoundMeterProcessing::quietText));
    EXPECT_FALSE (model.getNoise().valid);
}

} // namespace sound_meter_panel_test
