// The target screen in process: its controls, what its handlers do to the curve and the chart,
// when it announces the curve, and its layout with and without the hand-drawn curve's editor.

#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace target_panel_test
{

namespace
{
    using testsupport::itemTexts;
    using testsupport::u8;

    struct Applied
    {
        std::vector<float> freqs, db;
    };

    class TargetPanelTest : public testing::Test
    {
    protected:
        TargetPanelTest()
        {
            panel.setSize (1200, 700);
            panel.onTargetChanged = [this] (const std::vector<float>& f, const std::vector<float>& db) { applied.push_back ({ f, db }); };
        }

        std::vector<float> target() const
        {
            std::vector<float> f, db;
            panel.getTarget (f, db);
            return db;
        }

        void choose (int id) { panel.presetBox.setSelectedId (id, juce::sendNotificationSync); }

        void apply()
        {
            panel.applyButton.triggerClick();
            testsupport::runPendingMessages();
        }

        AudioEngine engine;
        SessionModel model;
        TargetPanel panel { engine, model };
        std::vector<Applied> applied;
    };
}

TEST_F (TargetPanelTest, StartsWithTheHarmanCurveOnTheChart)
{
    juce::StringArray labels;
    std::vector<int> ids;
    for (const auto& item : TargetCurves::presets())
        labels.add (u8 (item.label));
    for (int i = 0; i < panel.presetBox.getNumItems(); ++i)
        ids.push_back (panel.presetBox.getItemId (i));

    EXPECT_EQ (itemTexts (panel.presetBox), labels);
    EXPECT_EQ (ids, (std::vector<int> { 1, 8, 2, 3, 9, 4, 10, 5, 6, 7, 11 }));
    EXPECT_EQ (panel.presetBox.getSelectedId(), 1);

    EXPECT_EQ (panel.tiltSlider.getMinimum(), -3.0);
    EXPECT_EQ (panel.tiltSlider.getMaximum(), 3.0);
    EXPECT_EQ (panel.tiltSlider.getInterval(), 0.1);
    EXPECT_EQ (panel.tiltSlider.getValue(), 0.0);
    EXPECT_EQ (panel.tiltSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (panel.tiltLabel.getText(), u8 ("기울기: 0.0 dB/oct"));
    EXPECT_EQ (panel.tiltLabel.findColour (juce::Label::textColourId).getARGB(), 0xff93a0b0u);
    EXPECT_TRUE (panel.statusLabel.getText().isEmpty());
    EXPECT_EQ (panel.statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xff1592c8u);
    EXPECT_EQ (panel.applyButton.getButtonText(), u8 ("곡선 적용"));
    EXPECT_EQ (panel.resetButton.getButtonText(), u8 ("초기화"));
    EXPECT_EQ (panel.editor->getNumBands(), 31);
    EXPECT_EQ (panel.editor->getGainLimit(), 15.0f);
    EXPECT_FALSE (panel.editor->isVisible());
    EXPECT_FALSE (panel.resetButton.isVisible());

    std::vector<float> f, db;
    panel.getTarget (f, db);
    EXPECT_EQ (f, TargetCurves::frequencyGrid());
    EXPECT_EQ (db, panel.harmanCurve (0.0f));
    EXPECT_NEAR (db[0], 3.43f, 0.006f);

    auto& chart = *panel.chart;
    EXPECT_TRUE (chart.hasOverlay());
    EXPECT_EQ (chart.getOverlayFreqs(), f);
    EXPECT_EQ (chart.getOverlayDb(), db);
    EXPECT_EQ (chart.getSampleRate(), 48000.0);
    EXPECT_EQ (chart.getBinCount(), 16384);
    EXPECT_EQ (chart.getMinDb(), -20.0f);
    EXPECT_EQ (chart.getMaxDb(), 20.0f);
    EXPECT_EQ (chart.getMaxDbLimit(), 30.0f);
    EXPECT_TRUE (applied.empty());
}

// Preset, tilt and hand-drawn changes reach getTarget and the chart at once; the announcement
// waits for "곡선 적용", and every press sends the curve again.
TEST_F (TargetPanelTest, AnnouncesTheCurveOnlyWhenApplied)
{
    choose (TargetCurves::flat);
    panel.tiltSlider.setValue (-1.5, juce::sendNotificationSync);
    EXPECT_EQ (panel.tiltLabel.getText(), u8 ("기울기: -1.5 dB/oct"));
    const auto tilted = target();
    EXPECT_NEAR (tilted[0], -1.5f * std::log2 (20.0f / 1000.0f), 1.0e-4f);
    EXPECT_EQ (panel.chart->getOverlayDb(), tilted);
    EXPECT_TRUE (applied.empty());

    apply();
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_EQ (applied[0].freqs, TargetCurves::frequencyGrid());
    EXPECT_EQ (applied[0].db, tilted);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("RTA와 EQ에 목표 곡선을 적용했습니다"));

    apply();
    ASSERT_EQ (applied.size(), 2u);
    EXPECT_EQ (applied[1].db, tilted);

    choose (TargetCurves::xCurve);
    EXPECT_NE (target(), tilted);
    EXPECT_EQ (applied.size(), 2u);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("RTA와 EQ에 목표 곡선을 적용했습니다")) << "the status stays";

    // Without a receiver the button still reports.
    SessionModel loneModel;
    TargetPanel lone { engine, loneModel };
    lone.applyButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_EQ (lone.statusLabel.getText(), u8 ("RTA와 EQ에 목표 곡선을 적용했습니다"));
}

// The custom preset opens the editor band above the chart; leaving it hides the band and keeps the
// drawn gains for the next time. The reset button flattens the curve without the editor's
// notification.
TEST_F (TargetPanelTest, CustomPresetShowsTheEditorAndKeepsItsGains)
{
    const auto chartBefore = panel.chart->getBounds();

    choose (TargetCurves::custom);
    EXPECT_TRUE (panel.editor->isVisible());
    EXPECT_TRUE (panel.resetButton.isVisible());
    EXPECT_EQ (panel.chart->getHeight(), chartBefore.getHeight() - 194);
    EXPECT_EQ (panel.chart->getBottom(), chartBefore.getBottom());
    EXPECT_EQ (target(), std::vector<float> (301, 0.0f));

    // The user raises 1 kHz by 15 dB.
    auto& editor = *panel.editor;
    const float x = editor.bandToX (17);
    editor.mouseDown (testsupport::mouseAt (editor, { x, 150.0f }, juce::ModifierKeys::leftButtonModifier));
    editor.mouseDrag (testsupport::mouseAt (editor, { x, -1000.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (editor.getGains()[17], 15.0f);
    EXPECT_NEAR (target()[170], 14.84f, 0.005f);
    EXPECT_EQ (panel.chart->getOverlayDb(), target());

    choose (TargetCurves::harman);
    EXPECT_FALSE (panel.editor->isVisible());
    EXPECT_FALSE (panel.resetButton.isVisible());
    EXPECT_EQ (panel.chart->getBounds(), chartBefore);

    choose (TargetCurves::custom);
    EXPECT_EQ (editor.getGains()[17], 15.0f);
    EXPECT_NEAR (target()[170], 14.84f, 0.005f);

    int notified = 0;
    editor.onGainChanged = [&notified, previous = editor.onGainChanged] (int b, float g)
    {
        ++notified;
        previous (b, g);
    };
    panel.resetButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_EQ (editor.getGains(), std::vector<float> (31, 0.0f));
    EXPECT_EQ (target(), std::vector<float> (301, 0.0f));
    EXPECT_EQ (notified, 0);
    EXPECT_TRUE (applied.empty());
}

// The curve on screen is the model's target, written on every change; "곡선 적용" hands the
// model's curve on. A screen made on a model that holds a curve keeps it; one set elsewhere is drawn.
TEST_F (TargetPanelTest, TheCurveShownIsTheModels)
{
    EXPECT_EQ (model.getTarget().freqs, TargetCurves::frequencyGrid());
    EXPECT_EQ (model.getTarget().db, target());

    choose (TargetCurves::flat);
    panel.tiltSlider.setValue (-1.0, juce::sendNotificationSync);
    EXPECT_EQ (model.getTarget().db, target());
    EXPECT_EQ (panel.chart->getOverlayDb(), model.getTarget().db);
    EXPECT_TRUE (model.getAppliedTarget().isEmpty()) << "shown is not applied";
    apply();
    ASSERT_FALSE (applied.empty());
    EXPECT_EQ (applied.back().db, model.getTarget().db);

    const Session::TargetCurve restored { { 20.0f, 20000.0f }, { 2.0f, -2.0f } };
    model.setTarget (restored);
    EXPECT_EQ (panel.chart->getOverlayDb(), restored.db);
    EXPECT_EQ (target(), restored.db);

    TargetPanel later { engine, model };
    EXPECT_EQ (later.chart->getOverlayDb(), restored.db);
    std::vector<float> f, db;
    later.getTarget (f, db);
    EXPECT_EQ (f, restored.freqs);
    EXPECT_EQ (db, restored.db);
}

TEST_F (TargetPanelTest, GetTargetCopiesIntoItsArguments)
{
    std::vector<float> f { 1.0f }, db { 2.0f, 3.0f };
    panel.getTarget (f, db);
    EXPECT_EQ (f.size(), 301u);
    EXPECT_EQ (db.size(), 301u);

    // Nothing chosen: the values stay as they were.
    const auto before = target();
    panel.presetBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (target(), before);
}

TEST (TargetPanelLayout, RowsAndBands)
{
    const auto plain = TargetPanel::computeLayout (1200, 700, false);
    EXPECT_EQ (plain.presetBox, juce::Rectangle<int> (8, 8, 196, 34));
    EXPECT_EQ (plain.tiltSlider, juce::Rectangle<int> (208, 8, 136, 34));
    EXPECT_EQ (plain.tiltLabel, juce::Rectangle<int> (348, 8, 116, 34));
    EXPECT_EQ (plain.applyButton, juce::Rectangle<int> (468, 8, 106, 34));
    EXPECT_EQ (plain.statusLabel, juce::Rectangle<int> (578, 8, 614, 34));
    EXPECT_EQ (plain.chart, juce::Rectangle<int> (6, 48, 1188, 646));
    EXPECT_TRUE (plain.editor.isEmpty());
    EXPECT_TRUE (plain.resetButton.isEmpty());

    const auto custom = TargetPanel::computeLayout (1200, 700, true);
    EXPECT_EQ (custom.resetButton, juce::Rectangle<int> (8, 50, 76, 18));
    EXPECT_EQ (custom.editor, juce::Rectangle<int> (6, 72, 1188, 166));
    EXPECT_EQ (custom.chart, juce::Rectangle<int> (6, 242, 1188, 646 - 194));

    // A narrow screen: the cells take what is left, nothing goes negative.
    const auto narrow = TargetPanel::computeLayout (300, 100, true);
    EXPECT_EQ (narrow.tiltSlider.getWidth(), 84);
    EXPECT_EQ (narrow.tiltLabel.getWidth(), 0);
    EXPECT_EQ (narrow.statusLabel.getWidth(), 0);
    EXPECT_GE (narrow.chart.getHeight(), 0);
}

// The screen as the capture paints it, with the editor open, kept for review.
TEST_F (TargetPanelTest, PictureWithTheEditor)
{
    panel.setSize (1396, 756);
    choose (TargetCurves::custom);
    std::vector<float> gains (31, 0.0f);
    gains[3] = 6.0f;
    gains[17] = -4.5f;
    gains[27] = 3.0f;
    panel.editor->setGains (gains);
    panel.rebuildCurve();
    apply();

    const auto picture = viewpictures::render (panel);
    EXPECT_EQ (picture.nonFiniteShapes, 0);
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("곡선 적용"), panel.applyButton.getBounds().toFloat()));
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("RTA와 EQ에 목표 곡선을 적용했습니다"), panel.statusLabel.getBounds().toFloat()));
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("초기화"), panel.resetButton.getBounds().toFloat()));
    EXPECT_TRUE (viewpictures::savePicture (picture.image, "target-custom"));
}

} // namespace target_panel_test
