// The EQ recommendation screen without audio: its layout, the channel choices as the measured list
// changes, the rounds and their status texts, the hand-over, the chart and the copy button (a kept
// clipboard here, the X11 clipboard read back by another program in the OnDisplay case).

#include "core/AudioEngine.h"
#include "core/EqFit.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tests/support/XclipReader.h"
#include "tuning/EQRecommendPanel.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace eq_recommend_panel_test
{

namespace
{
    using testsupport::u8;

    struct KeptClipboard final : TextClipboard
    {
        void copyText (const juce::String& text) override
        {
            copied = text;
            ++copies;
        }
        juce::String copied;
        int copies = 0;
    };

    // A channel of 8193 bins over 0 .. 24 kHz: flat, plus the graphic EQ's response at the given gains
    // (a resonance when a gain is positive, the car's DSP correction when it carries one).
    Session::Measurement channel (const juce::String& id, const juce::String& name, const GraphicEqGains& shape)
    {
        Session::Measurement m;
        m.id = id;
        m.name = name;
        m.magDb.resize (8193);
        m.phaseDeg.assign (8193, 0.0f);
        for (size_t i = 1; i < m.magDb.size(); ++i)
            m.magDb[i] = static_cast<float> (graphicEqResponseDb (shape, 48000.0, static_cast<double> (i) * 24000.0 / 8192.0));
        m.magDb[0] = m.magDb[1];
        return m;
    }

    GraphicEqGains bumpAt250 (float db = 6.0f)
    {
        GraphicEqGains g {};
        g[11] = db;
        return g;
    }

    GraphicEqGains sum (const GraphicEqGains& a, const GraphicEqGains& b)
    {
        GraphicEqGains s {};
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = a[i] + b[i];
        return s;
    }

    class EQRecommendPanelTest : public ::testing::Test
    {
    protected:
        EQRecommendPanelTest()
        {
            panel.setSize (1400, 800);
            panel.onApply = [this] (const juce::StringArray& ids, const std::array<float, 31>& gains)
            {
                appliedIds.push_back (ids);
                appliedGains.push_back (gains);
            };
            panel.targetBox.setSelectedId (EqRecommend::flat, juce::dontSendNotification);
        }

        void choose (const juce::String& label)
        {
            for (int i = 0; i < panel.channelBox.getNumItems(); ++i)
                if (panel.channelBox.getItemText (i) == label)
                {
                    panel.channelBox.setSelectedItemIndex (i, juce::sendNotificationSync);
                    return;
                }
            ADD_FAILURE() << "no choice " << label;
        }

        juce::String status() const { return panel.statusLabel.getText(); }

        AudioEngine engine;
        KeptClipboard clipboard;
        SessionModel model;
        EQRecommendPanel panel { engine, model, clipboard };
        // What the time-alignment screen measured, in the session model the screen reads.
        void measure (const std::vector<Session::Measurement>& records) { model.setResults (records); }
        void measureAlso (const Session::Measurement& record) { model.setResult (record); }

        std::vector<juce::StringArray> appliedIds;
        std::vector<std::array<float, 31>> appliedGains;
    };
}

//==================================================================================================
TEST (EQRecommendPanelLayout, CaptureSize)
{
    const auto l = EQRecommendPanel::computeLayout (1400, 800);

    EXPECT_EQ (l.channelBox, juce::Rectangle<int> (8, 8, 220, 44));
    EXPECT_EQ (l.targetBox, juce::Rectangle<int> (236, 8, 160, 44));
    EXPECT_EQ (l.bandBox, juce::Rectangle<int> (404, 8, 100, 44));
    EXPECT_EQ (l.calculateButton, juce::Rectangle<int> (512, 8, 110, 44));
    EXPECT_EQ (l.applyButton, juce::Rectangle<int> (630, 8, 150, 44));
    EXPECT_EQ (l.copyButton, juce::Rectangle<int> (788, 8, 80, 44));

    EXPECT_EQ (l.sliderCaptions[0], juce::Rectangle<int> (8, 60, 200, 22));
    EXPECT_EQ (l.sliders[0], juce::Rectangle<int> (8, 82, 200, 22));
    EXPECT_EQ (l.sliders[1].getX(), 220);
    EXPECT_EQ (l.sliders[2].getX(), 432);
    EXPECT_EQ (l.toggle, juce::Rectangle<int> (644, 60, 190, 44));
    EXPECT_EQ (l.status, juce::Rectangle<int> (8, 112, 1384, 36));

    // The card takes a third of the 1384 px work area (461), 12 px apart from the chart.
    EXPECT_EQ (l.chart, juce::Rectangle<int> (8, 156, 1384 - 461 - 12, 636));
    EXPECT_EQ (l.card, juce::Rectangle<int> (931, 156, 461, 636));

    // Narrow screens keep the card at least 260 px wide.
    const auto narrow = EQRecommendPanel::computeLayout (700, 500);
    EXPECT_EQ (narrow.card.getWidth(), 260);
    EXPECT_EQ (narrow.card.getRight(), 692);
    EXPECT_EQ (narrow.chart.getWidth(), 684 - 260 - 12);
    EXPECT_FALSE (EQRecommendPanel::computeLayout (0, 0).chart.getWidth() < 0);
}

//==================================================================================================
TEST_F (EQRecommendPanelTest, ControlsStartAsTheScreenDescribes)
{
    EXPECT_EQ (panel.channelBox.getTextWhenNothingSelected(), u8 ("측정된 채널 없음"));
    EXPECT_EQ (panel.bandBox.getText(), u8 ("10밴드"));
    EXPECT_EQ (panel.bandBox.getItemText (4), u8 ("31밴드"));
    EXPECT_EQ (panel.maxCutCaption.getText(), u8 ("최대 컷 6.0 dB"));
    EXPECT_EQ (panel.maxBoostCaption.getText(), u8 ("최대 부스트 3.0 dB"));
    EXPECT_EQ (panel.minCorrectionCaption.getText(), u8 ("최소 보정 1.0 dB"));
    EXPECT_FALSE (panel.continueToggle.getToggleState());

    panel.maxCutSlider.setValue (9.5, juce::sendNotificationSync);
    EXPECT_EQ (panel.maxCutCaption.getText(), u8 ("최대 컷 9.5 dB"));
    panel.bandBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (panel.makeSettings().bandCount, 31);
    EXPECT_EQ (panel.makeSettings().maxCutDb, 9.5f);
    EXPECT_EQ (panel.makeSettings().sampleRate, 48000.0);   // the engine has no device
}

TEST_F (EQRecommendPanelTest, ChoicesFollowTheMeasuredListAndKeepTheirText)
{
    panel.refreshChannels();
    EXPECT_EQ (panel.channelBox.getNumItems(), 0);
    EXPECT_EQ (status(), u8 ("타임 얼라인먼트에서 채널을 먼저 측정하세요"));

    panel.calculate();
    EXPECT_EQ (status(), u8 ("측정된 채널이 없습니다. 타임 얼라인먼트에서 먼저 측정하세요."));
    EXPECT_FALSE (panel.hasResult);

    measure ({ channel ("fl", "Front L", {}) });
    panel.refreshChannels();
    EXPECT_EQ (testsupport::itemTexts (panel.channelBox), juce::StringArray ("Front L"));
    EXPECT_EQ (panel.channelBox.getSelectedId(), 1);

    measureAlso (channel ("fr", "Front R", {}));
    panel.refreshChannels();
    EXPECT_EQ (testsupport::itemTexts (panel.channelBox),
               juce::StringArray ("Front L", "Front R", u8 ("Front 좌우 평균"), u8 ("전체 채널 평균 (공통 EQ)")));
    choose ("Front R");
    EXPECT_EQ (panel.selectionKey(), "fr");

    // A re-measure that puts another channel first (the model lists by id) keeps the choice on the same text.
    measureAlso (channel ("bass", "Bass", {}));
    panel.refreshChannels();
    EXPECT_EQ (panel.channelBox.getText(), "Front R");
    EXPECT_EQ (panel.selectionKey(), "fr");
    choose (u8 ("Front 좌우 평균"));
    EXPECT_EQ (panel.selectionKey(), "fl+fr");
    choose (u8 ("전체 채널 평균 (공통 EQ)"));
    EXPECT_EQ (panel.selectionKey(), "*");

    // The chosen text gone: the first item.
    measure ({ channel ("sub", "Sub", {}) });
    panel.refreshChannels();
    EXPECT_EQ (panel.channelBox.getText(), "Sub");

    // Becoming visible refreshes.
    measureAlso (channel ("x", "Extra", {}));
    panel.setVisible (false);
    panel.setVisible (true);
    EXPECT_EQ (panel.channelBox.getNumItems(), 3);
}

//==================================================================================================
// The rounds on a resonance the fit can take out: the correction typed into the car shows in the
// next measurement, and a calculation that continues from it finds nothing more to change.
TEST_F (EQRecommendPanelTest, RoundsCountAppliedCorrectionsAndReportConvergence)
{
    measure ({ channel ("fl", "Front L", bumpAt250()), channel ("fr", "Front R", bumpAt250()) });
    panel.refreshChannels();
    choose (u8 ("Front 좌우 평균"));

    // Without an applied round the toggle changes nothing: round 1, no round text.
    panel.continueToggle.setToggleState (true, juce::sendNotificationSync);
    panel.calculate();
    ASSERT_TRUE (panel.hasResult);
    EXPECT_EQ (panel.roundNumber, 1);
    const auto first = panel.result.gainsDb;
    EXPECT_LT (first[11], -4.0f);
    EXPECT_EQ (status(), u8 ("오차 ") + juce::String (panel.result.errorBeforeDb, 1) + u8 (" → ")
                             + juce::String (panel.result.errorAfterDb, 1) + " dB RMS");

    panel.applyToLiveEQ();
    EXPECT_EQ (status(), u8 ("Front 좌우 평균 — ") + juce::String (panel.result.bandsUsed) + u8 ("밴드 적용 (1회차)"));
    ASSERT_EQ (appliedIds.size(), 1u);
    EXPECT_EQ (appliedIds[0], juce::StringArray ("fl", "fr"));
    EXPECT_EQ (appliedGains[0], first);
    ASSERT_EQ (panel.getRounds().size(), 1u);
    EXPECT_EQ (panel.getRounds()[0].key, "fl+fr");
    EXPECT_EQ (panel.getRounds()[0].round, 1);

    // Measured again with the correction in the car: round 2, converged.
    measure ({ channel ("fl", "Front L", sum (bumpAt250(), first)), channel ("fr", "Front R", sum (bumpAt250(), first)) });
    panel.calculate();
    EXPECT_EQ (panel.roundNumber, 2);
    EXPECT_LT (panel.largestChange, 1.0f);
    EXPECT_TRUE (status().endsWith (u8 (" dB RMS · 2회차 · 수렴 — 더 바꿀 필요 없음"))) << status();

    // Calculating twice without applying: the same round.
    panel.calculate();
    EXPECT_EQ (panel.roundNumber, 2);

    // The same measurement with a bigger "최소 보정" stays converged; the correction missing from
    // the car (the installer did not type it in) asks for more change.
    measure ({ channel ("fl", "Front L", bumpAt250 (9.0f)), channel ("fr", "Front R", bumpAt250 (9.0f)) });
    panel.maxCutSlider.setValue (12.0, juce::sendNotificationSync);
    panel.calculate();
    EXPECT_EQ (panel.roundNumber, 2);
    EXPECT_GE (panel.largestChange, 1.0f);
    EXPECT_TRUE (status().endsWith (u8 (" · 2회차 · 최대 변화 ") + juce::String (panel.largestChange, 1) + " dB")) << status();

    // Round 2 applied: the history holds it under the same key.
    panel.applyToLiveEQ();
    EXPECT_TRUE (status().endsWith (u8 ("밴드 적용 (2회차)"))) << status();
    ASSERT_EQ (panel.getRounds().size(), 1u);
    EXPECT_EQ (panel.getRounds()[0].round, 2);
    EXPECT_EQ (panel.getRounds()[0].gains, panel.result.gainsDb);

    // The toggle off: a first round again, whatever the history holds.
    panel.continueToggle.setToggleState (false, juce::sendNotificationSync);
    panel.calculate();
    EXPECT_EQ (panel.roundNumber, 1);
    EXPECT_FALSE (status().contains (u8 ("회차")));

    // Another choice has its own history: continuing there is a first round.
    choose ("Front L");
    EXPECT_FALSE (panel.hasResult);   // changing the choice drops the result
    panel.continueToggle.setToggleState (true, juce::sendNotificationSync);
    panel.calculate();
    EXPECT_EQ (panel.roundNumber, 1);
}

TEST_F (EQRecommendPanelTest, RestoredRoundsKeepTheirNumbersButNoResult)
{
    measure ({ channel ("fl", "Front L", bumpAt250()), channel ("fr", "Front R", bumpAt250()) });
    panel.refreshChannels();
    panel.calculate();
    ASSERT_TRUE (panel.hasResult);

    GraphicEqGains g {};
    g[11] = -3.0f;
    panel.restoreRounds ({ { "fr", {}, 4 }, { "fl+fr", g, 2 }, { "*", g, 1 }, { "fr", g, 5 } });
    EXPECT_FALSE (panel.hasResult);

    // Key order; the later "fr" entry replaced the earlier one.
    const auto rounds = panel.getRounds();
    ASSERT_EQ (rounds.size(), 3u);
    EXPECT_EQ (rounds[0].key, "*");
    EXPECT_EQ (rounds[1].key, "fl+fr");
    EXPECT_EQ (rounds[2].key, "fr");
    EXPECT_EQ (rounds[2].round, 5);
    EXPECT_EQ (rounds[2].gains, g);

    panel.applyToLiveEQ();
    EXPECT_EQ (status(), u8 ("먼저 EQ 계산을 누르세요"));
    EXPECT_TRUE (appliedIds.empty());

    // A continuing calculation picks the restored round up.
    choose (u8 ("Front 좌우 평균"));
    panel.continueToggle.setToggleState (true, juce::sendNotificationSync);
    panel.calculate();
    EXPECT_EQ (panel.roundNumber, 3);
    EXPECT_TRUE (status().contains (u8 (" · 3회차"))) << status();
}

//==================================================================================================
TEST_F (EQRecommendPanelTest, ChartShowsTheCurvesAndTheTarget)
{
    measure ({ channel ("fl", "Front L", bumpAt250()) });
    panel.targetBox.setSelectedId (EqRecommend::currentTarget, juce::dontSendNotification);
    panel.calculate();
    ASSERT_TRUE (panel.hasResult);

    const auto& chart = panel.getChart();
    struct Slot { int slot; juce::uint32 colour; const char* label; };
    const Slot slots[] = { { 0, 0xd9ff5d6c, "측정" }, { 1, 0xff3ddc97, "보정 후 예상" }, { 2, 0xb24fd1ff, "EQ 곡선" } };
    for (const auto& s : slots)
    {
        const auto* trace = chart.getTrace (s.slot);
        ASSERT_NE (trace, nullptr);
        EXPECT_TRUE (trace->active);
        EXPECT_EQ (trace->colour.getARGB(), s.colour);
        EXPECT_EQ (trace->label, u8 (s.label));
        EXPECT_EQ (trace->freqs.size(), 479u);
        EXPECT_FALSE (trace->fill);
        EXPECT_FALSE (trace->alwaysLine);
    }
    EXPECT_EQ (chart.getMinDb(), -24.0f);
    EXPECT_EQ (chart.getMaxDb(), 12.0f);

    // "현재 목표 곡선" with neither the target screen nor a copy: the in-car shape.
    EXPECT_EQ (chart.getOverlayFreqs().size(), 120u);

    // The EQ curve is the sum of the bands; the predicted curve adds it to the measured one.
    const auto& c = panel.curves;
    for (size_t k = 0; k < c.freqs.size(); k += 40)
    {
        EXPECT_NEAR (c.eq[k], graphicEqResponseDb (panel.result.gainsDb, 48000.0, c.freqs[k]), 1e-4);
        EXPECT_NEAR (c.predicted[k], c.measured[k] + c.eq[k], 1e-4f);
    }

    // The stored copy wins over the shape once the target screen applied a curve.
    model.setAppliedTarget ({ { 20.0f, 20000.0f }, { -1.0f, -1.0f } });
    panel.calculate();
    EXPECT_EQ (chart.getOverlayDb(), panel.targetDb);
}

// Rounds replaced in the model by anyone (a session file read) drop the result like a restore,
// and a continuing calculation goes on from them.
TEST_F (EQRecommendPanelTest, RoundsChangedInTheModelDropTheResult)
{
    measure ({ channel ("fl", "Front L", bumpAt250()), channel ("fr", "Front R", bumpAt250()) });
    panel.refreshChannels();
    choose (u8 ("Front 좌우 평균"));
    panel.calculate();
    panel.applyToLiveEQ();
    ASSERT_EQ (model.getRecommendRounds().size(), 1u);
    EXPECT_TRUE (panel.hasResult) << "its own round keeps the result";

    GraphicEqGains g {};
    g[11] = -2.0f;
    model.setRecommendRounds ({ { "fl+fr", g, 3 } });
    EXPECT_FALSE (panel.hasResult);
    ASSERT_EQ (panel.getRounds().size(), 1u);
    EXPECT_EQ (panel.getRounds()[0].round, 3);

    panel.continueToggle.setToggleState (true, juce::sendNotificationSync);
    panel.calculate();
    EXPECT_EQ (panel.roundNumber, 4);
}

//==================================================================================================
TEST_F (EQRecommendPanelTest, CopyWritesTheTableOfChangedBands)
{
    panel.copyCsv();
    EXPECT_EQ (clipboard.copies, 0);   // nothing before a calculation

    measure ({ channel ("fl", "Front L", bumpAt250()) });
    panel.calculate();
    panel.copyCsv();
    EXPECT_EQ (clipboard.copied, EqRecommend::csvText (panel.result.gainsDb));
    EXPECT_TRUE (clipboard.copied.startsWith ("Freq(Hz),Gain(dB),Q\n250,-"));
    EXPECT_EQ (status(), u8 ("표를 클립보드에 복사했습니다"));

    // A car already on the target: nothing to change, only the header.
    measure ({ channel ("fl", "Front L", {}) });
    panel.calculate();
    EXPECT_TRUE (EqRecommend::bandRows (panel.result.gainsDb).empty());
    panel.copyCsv();
    EXPECT_EQ (clipboard.copied, "Freq(Hz),Gain(dB),Q\n");
}

//==================================================================================================
class EQRecommendPanelOnDisplay : public viewpictures::OnDisplay {};

TEST_F (EQRecommendPanelOnDisplay, TheSystemClipboardHandsTheTableToAnotherProgram)
{
    ASSERT_TRUE (juce::File ("/usr/bin/xclip").existsAsFile()) << "xclip is missing (scripts/setup installs it)";

    AudioEngine engine;
    SessionModel model;
    EQRecommendPanel panel (engine, model);
    model.setResults ({ channel ("fl", "Front L", bumpAt250()) });
    panel.targetBox.setSelectedId (EqRecommend::flat, juce::dontSendNotification);
    viewpictures::OnScreen screen (panel, 1400, 800);

    panel.calculate();
    ASSERT_TRUE (panel.hasResult);
    panel.copyButton.triggerClick();
    testsupport::runPendingMessages();

    EXPECT_EQ (testsupport::clipboardTextSeenByXclip(), EqRecommend::csvText (panel.result.gainsDb).toStdString());
}

} // namespace eq_recommend_panel_test
