#include "core/DeviceCheck.h"
#include "core/ReferenceLevels.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tuning/LiveEQPanel.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace live_eq_panel_test
{

namespace
{
    using testsupport::u8;

    class LiveEQPanelTest : public testing::Test
    {
    protected:
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };
        AudioEngine engine;
        SessionModel model;
        LiveEQPanel panel { engine, model, correction };
    };
}

//==================================================================================================
// The screen at the capture size: the top row's cells from both ends, the chart 45 % of what is
// left, the dial a square in a column of its own right of the chart, the EQ row and the editor below.
TEST (LiveEQPanelLayout, PlainPinkNoiseScreen)
{
    const auto l = LiveEQPanel::computeLayout (1400, 800, false, false);

    EXPECT_EQ (l.playButton, juce::Rectangle<int> (1294, 2, 100, 36));
    EXPECT_EQ (l.sourceBox, juce::Rectangle<int> (8, 8, 126, 36));
    EXPECT_EQ (l.browseButton.getX(), 138);
    EXPECT_EQ (l.volumeLabel.getRight(), 6 + 366 - 2);
    EXPECT_EQ (l.delayBox.getRight(), 1394 - 112 - 2);
    EXPECT_EQ (l.delayCaption.getRight(), 1394 - 112 - 112 - 2);
    EXPECT_EQ (l.transferButton.getRight(), 6 + 366 + 300 - 2);
    EXPECT_TRUE (l.fileLabelShown);
    EXPECT_TRUE (l.positionSlider.isEmpty());
    EXPECT_TRUE (l.phaseStrip.isEmpty());

    // 800 - 12 - 40 - 4 = 744 below the top row; 45 % of it is the chart.
    EXPECT_EQ (l.chart, juce::Rectangle<int> (6, 50, 1388 - 10 - 133, 334));
    EXPECT_EQ (l.gauge, juce::Rectangle<int> (1394 - 133, 60, 133, 133 + 13));   // its caption line under the disc
    EXPECT_EQ (l.eqButton, juce::Rectangle<int> (8, 392, 84, 30));
    EXPECT_EQ (l.channelBox.getX(), 6 + 88 + 96 + 76 + 2);
    EXPECT_EQ (l.editor, juce::Rectangle<int> (6, 426, 1388, 368));
}

TEST (LiveEQPanelLayout, FileRowAndPhaseStripTakeTheirShare)
{
    const auto l = LiveEQPanel::computeLayout (1400, 800, true, true);

    EXPECT_EQ (l.positionCaption, juce::Rectangle<int> (8, 50, 68, 26));
    EXPECT_EQ (l.timeLabel, juce::Rectangle<int> (1394 - 110 + 2, 50, 106, 26));
    EXPECT_EQ (l.positionSlider, juce::Rectangle<int> (6 + 72 + 2, 50, 1388 - 72 - 110 - 4, 26));

    // 744 - 32 = 712 below the file row; the chart's 320 give 90 to the strip and 4 to the gap.
    EXPECT_EQ (l.chart, juce::Rectangle<int> (6, 82, 1388 - 10 - 110, 226));
    EXPECT_EQ (l.phaseStrip, juce::Rectangle<int> (6, 312, 1388 - 10 - 110, 90));
    EXPECT_EQ (l.gauge.getWidth(), 110);   // 2/5 of 226 is below the smallest dial
}

TEST (LiveEQPanelLayout, NarrowScreenHidesTheFileNameAndKeepsTheDialWithinLimits)
{
    const auto narrow = LiveEQPanel::computeLayout (1000, 700, false, false);
    EXPECT_FALSE (narrow.fileLabelShown);

    const auto tall = LiveEQPanel::computeLayout (1600, 2000, false, false);
    EXPECT_EQ (tall.gauge.getWidth(), 190);

    // A tiny screen still lays out without negative sizes.
    const auto tiny = LiveEQPanel::computeLayout (50, 40, true, true);
    for (const auto& r : { tiny.chart, tiny.editor, tiny.phaseStrip, tiny.positionSlider, tiny.fileLabel })
        EXPECT_GE (r.getWidth() * r.getHeight(), 0);
}

// The screen as the main window shows it at 1440 x 900 and at its smallest, 1100 x 700, in every
// view: the dial stands beside the chart and the phase strip, never over them, and still inside the
// screen; the chart and the strip keep one frequency axis; the top row's cells all keep their widths.
TEST (LiveEQPanelLayout, TheDialNeverCoversTheChartAtTheWindowsSizes)
{
    struct Size { int width, height; };
    for (const auto size : { Size { 1320, 744 }, Size { 980, 544 } })
        for (const bool fileMode : { false, true })
            for (const bool transfer : { false, true })
            {
                const auto l = LiveEQPanel::computeLayout (size.width, size.height, fileMode, transfer);
                SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height) + (fileMode ? ", file" : "")
                              + (transfer ? ", transfer" : ""));

                EXPECT_FALSE (l.gauge.intersects (l.chart)) << l.gauge.toString() << " over " << l.chart.toString();
                EXPECT_FALSE (l.gauge.intersects (l.phaseStrip)) << l.gauge.toString() << " over " << l.phaseStrip.toString();
                EXPECT_GE (l.gauge.getX(), l.chart.getRight());
                EXPECT_LE (l.gauge.getRight(), size.width - 6);
                EXPECT_LE (l.gauge.getBottom(), l.eqButton.getY());
                if (transfer)
                {
                    EXPECT_EQ (l.phaseStrip.getHorizontalRange(), l.chart.getHorizontalRange());
                }

                EXPECT_EQ (l.smoothingBox.getWidth(), 94);
                EXPECT_EQ (l.crossoverButton.getWidth(), 78);
                EXPECT_EQ (l.transferButton.getWidth(), 68);
                EXPECT_LE (l.transferButton.getRight(), l.delayCaption.getX());
            }
}

// A refusal takes a line of its own under the top row, ending under the play button, on the
// windows' screens in file mode and without: what lies below moves down for it, nothing overlaps.
TEST (LiveEQPanelLayout, TheRefusalLineStandsUnderThePlayButton)
{
    struct Size { int width, height; };
    for (const auto size : { Size { 1320, 744 }, Size { 980, 544 } })
        for (const bool fileMode : { false, true })
        {
            const auto plain = LiveEQPanel::computeLayout (size.width, size.height, fileMode, true);
            const auto l = LiveEQPanel::computeLayout (size.width, size.height, fileMode, true, true);
            SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height) + (fileMode ? ", file" : ""));

            EXPECT_TRUE (plain.notice.isEmpty());
            EXPECT_GE (l.notice.getY(), l.playButton.getBottom());
            EXPECT_EQ (l.notice.getRight(), l.playButton.getRight());
            EXPECT_GE (l.notice.getWidth(), size.width / 2);
            EXPECT_GE (l.notice.getHeight(), 20);
            for (const auto& other : { l.chart, l.gauge, l.phaseStrip, l.positionSlider, l.positionCaption, l.timeLabel,
                                       l.sourceBox, l.delayBox, l.transferButton, l.playButton })
                EXPECT_FALSE (l.notice.intersects (other)) << other.toString();
            EXPECT_LT (l.chart.getY(), l.eqButton.getY());
        }
}

//==================================================================================================
// Play without a device says why in the refusal line, leaving the file name alone; play on a device
// clears it.
TEST_F (LiveEQPanelTest, RefusedPlaySaysWhyAndAStartClearsIt)
{
    panel.setSize (980, 544);
    panel.playPressed();
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_EQ (panel.getNoticeText(), DeviceCheck::noDeviceText());
    EXPECT_EQ (panel.getFileLabelText(), u8 ("불러온 파일 없음"));
    EXPECT_EQ (panel.getPlayButtonText(), u8 ("재생"));

    ASSERT_TRUE (testsupport::openSilentStandIn (engine));
    panel.playPressed();
    ASSERT_TRUE (engine.isOutputOn());
    EXPECT_EQ (panel.getNoticeText(), juce::String());
    panel.deactivate();
}

TEST_F (LiveEQPanelTest, EqAndAutoButtonsSwitchTheEngineAndTheirTexts)
{
    EXPECT_EQ (panel.getEqButtonText(), u8 ("EQ: 끔"));
    EXPECT_EQ (panel.getAutoButtonText(), u8 ("자동 EQ"));

    panel.autoPressed();   // switching the automatic EQ on switches the EQ on too
    EXPECT_EQ (panel.getAutoButtonText(), u8 ("자동: 켬"));
    EXPECT_EQ (panel.getEqButtonText(), u8 ("EQ: 켬"));
    EXPECT_TRUE (engine.isEQEnabled());

    panel.eqPressed();
    EXPECT_EQ (panel.getEqButtonText(), u8 ("EQ: 끔"));
    EXPECT_FALSE (engine.isEQEnabled());
    EXPECT_TRUE (panel.autoEq);

    panel.autoPressed();
    EXPECT_EQ (panel.getAutoButtonText(), u8 ("자동 EQ"));
}

TEST_F (LiveEQPanelTest, ResetAndHooksShowTheGainsInTheEditor)
{
    panel.applyCorrection ({ { 250.0f, -4.0f } });
    EXPECT_EQ (panel.getEditor().getGains()[11], -4.0f);

    panel.resetPressed();
    EXPECT_EQ (panel.getEditor().getGains()[11], 0.0f);

    panel.restoreCorrections ({ { {}, [] { LiveEqProcessing::Gains g {}; g[3] = 2.0f; return g; }() } }, true);
    EXPECT_EQ (panel.getEditor().getGains()[3], 2.0f);
    EXPECT_EQ (panel.getEqButtonText(), u8 ("EQ: 켬"));
    EXPECT_EQ (panel.getChannelText(), u8 ("(채널 없음)"));
}

// The screen follows the model: the applied target on the chart, the enabled set in the chooser,
// sets restored elsewhere on the editor and the EQ button; a screen made later shows what it holds.
TEST_F (LiveEQPanelTest, ModelChangesReachTheScreen)
{
    const auto& catalogue = ChannelCatalogue::instance().channels;
    ASSERT_GE (catalogue.size(), 2u);
    EXPECT_EQ (panel.getChannelItemCount(), static_cast<int> (catalogue.size()) + 1) << "none enabled lists them all";

    model.setEnabledChannels ({ catalogue[0].id, catalogue[1].id });
    EXPECT_EQ (panel.getChannelItemCount(), 3);

    const Session::TargetCurve target { { 20.0f, 1000.0f, 20000.0f }, { 3.0f, 0.0f, -5.0f } };
    model.setAppliedTarget (target);
    EXPECT_EQ (panel.getChart().getOverlayFreqs(), target.freqs);
    EXPECT_EQ (panel.getChart().getOverlayDb(), target.db);

    LiveEqProcessing::Gains g {};
    g[20] = -3.5f;
    model.setLiveEq ({ { { {}, g } }, true });
    EXPECT_EQ (panel.getEditor().getGains()[20], -3.5f);
    EXPECT_EQ (panel.getEqButtonText(), u8 ("EQ: 켬"));
    EXPECT_TRUE (engine.isEQEnabled());

    LiveEQPanel later { engine, model, correction };
    EXPECT_EQ (later.getChannelItemCount(), 3);
    EXPECT_EQ (later.getChart().getOverlayDb(), target.db);
    EXPECT_EQ (later.getEditor().getGains()[20], -3.5f);
    EXPECT_EQ (later.getEqButtonText(), u8 ("EQ: 켬"));
}

// Toggling the transfer view with the output off takes no analyser reference; starting takes one.
TEST_F (LiveEQPanelTest, TransferViewTakesTheAnalyserWhenOutputStarts)
{
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen plays on a running device only
    panel.transferPressed();
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);

    panel.playPressed();
    ASSERT_TRUE (engine.isOutputOn());
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 1);
    EXPECT_EQ (panel.getPlayButtonText(), u8 ("중지"));

    panel.transferPressed();
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
    panel.transferPressed();
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 1);

    panel.deactivate();
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_EQ (panel.getPlayButtonText(), u8 ("재생"));
}

} // namespace live_eq_panel_test
