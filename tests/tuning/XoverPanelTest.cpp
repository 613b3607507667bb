/*
 * Drives the crossover screen through its own controls, on an engine running on the in-process
 * car, and checks what each action leaves in the controls, the drawn curve, the shared model and
 * the engine's output filters. The fixture builds a fresh engine, model and panel for each test.
 * Control changes are sent synchronously, so a check can follow directly, while effects that
 * arrive through the message loop are waited for with pumpUntil. Edits land in the model, the
 * curve is computed from the model's entry, and the engine receives filters while the preview is
 * on. The later tests follow who started the output, since that decides whether ending the preview
 * stops it.
 */
#include "core/ChannelCatalogue.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tuning/XoverPanel.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace xover_panel_test
{

using testsupport::click;
using testsupport::itemTexts;
using testsupport::pumpUntil;
using testsupport::u8;

namespace
{
    // The settings hold the filter type as a plain int, hence the casts. The type boxes number
    // their items from 1, so a box id is one above the stored value: item 3 is stored as 2.
    constexpr int lr = static_cast<int> (XoverType::linkwitzRiley);
    constexpr int bw = static_cast<int> (XoverType::butterworth);

    // The screen at the size the main window gives it, on the in-process car (the engine's device
    // runs, so the engine reports the car's rate). The catalogue is the built-in one: fl_tw pairs
    // with fr_tw, ce_tw has no pair.
    struct XoverScreen : ::testing::Test
    {
        // The engine and the model are declared before the panel that is built on them, so they
        // also outlive it when members are destroyed in reverse order. The member may share its
        // name with the namespace, because lookup before :: skips variables.
        harness::EngineOnCar rig { rig::CarConfig {} };
        SessionModel model;
        std::unique_ptr<XoverPanel> panel;

        void SetUp() override
        {
            // The catalogue is one object for the whole process, and a test below empties it for a
            // moment. If it were left altered, this fatal check would keep the test body from
            // running with wrong channel ids.
            ASSERT_EQ (ChannelCatalogue::instance().channels.size(), ChannelCatalogue::defaultChannels().size());
            panel = std::make_unique<XoverPanel> (rig.engine, model);
            panel->setSize (1080, 604);
        }

        // Takes the panel down while the engine and the model still exist. A test that has already
        // reset the panel itself is fine, as resetting an empty pointer does nothing.
        void TearDown() override { panel.reset(); }

        // A copy of the model's entry: every edit replaces the model's settings.
        XoverPanel::Settings settings (const juce::String& id) const { return panel->channelSettings.at (id); }

        // A change of one channel's settings made outside the screen.
        void edit (const juce::String& id, const std::function<void (XoverPanel::Settings&)>& change)
        {
            // Works on a copy and writes the whole entry back through the panel, so fields that
            // the change does not touch keep their values.
            auto s = settings (id);
            change (s);
            panel->setSettings (id, s);
        }

        // Buttons and channel ids share one index. The id must be in the catalogue: for an unknown
        // one, find returns the end and getUnchecked would be given an index one past the last
        // button.
        juce::TextButton& channelButton (const juce::String& id)
        {
            const auto& ids = panel->getChannelIds();
            const auto it = std::find (ids.begin(), ids.end(), id);
            return *panel->channelButtons.getUnchecked (static_cast<int> (it - ids.begin()));
        }

        // The synchronous notification runs the box's handler before this returns, so the next
        // line can check its effect. Choosing the id that is already selected runs no handler.
        static void choose (juce::ComboBox& box, int id) { box.setSelectedId (id, juce::sendNotificationSync); }

        // Demands exactly 0 dB at all 8193 points (16384 / 2 + 1). The size check matters because
        // all_of is true for an empty range, so a curve that was not computed would otherwise pass
        // as flat.
        bool curveIsFlat() const
        {
            const auto& db = panel->getCurveDb();
            return db.size() == 8193 && std::all_of (db.begin(), db.end(), [] (float v) { return v == 0.0f; });
        }

        // Reads the point nearest to hz. Point 0 is 0 Hz, so point 1 gives the spacing: at 48 kHz
        // it is 2.93 Hz, and 80 Hz becomes index 27, which lies at 79.1 Hz. There is no range
        // check, so the curve must be filled and hz must not exceed half the sample rate.
        float curveAt (float hz) const
        {
            const auto& f = panel->getCurveFreqs();
            const auto i = static_cast<size_t> (std::lround (hz / f[1]));
            return panel->getCurveDb()[i];
        }

        juce::StringArray rowLabels() const
        {
            juce::StringArray labels;
            for (auto* row : panel->peqRows)
                labels.add (row->label.getText());
            return labels;
        }
    };
}

TEST_F (XoverScreen, StartsOnTheFirstChannelWithEverythingOff)
{
    auto& p = *panel;
    const auto& catalogue = ChannelCatalogue::instance().channels;

    ASSERT_EQ (p.channelButtons.size(), static_cast<int> (catalogue.size()));
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        EXPECT_EQ (p.getChannelIds()[i], catalogue[i].id);
        EXPECT_EQ (p.channelButtons.getUnchecked (static_cast<int> (i))->getButtonText(), catalogue[i].name);
        EXPECT_TRUE (p.channelButtons.getUnchecked (static_cast<int> (i))->isVisible()) << "an empty selection shows every channel";
        // An entry exists for each channel from the start, which settings() relies on: its at()
        // throws for a missing id.
        EXPECT_EQ (p.channelSettings.count (catalogue[i].id), 1u);
    }

    EXPECT_EQ (p.getCurrentChannel(), "fl_tw");
    EXPECT_TRUE (channelButton ("fl_tw").getToggleState());
    EXPECT_FALSE (channelButton ("fr_tw").getToggleState());

    EXPECT_EQ (p.hpLabel.getText(), u8 ("HPF: 끔"));
    EXPECT_EQ (p.lpLabel.getText(), u8 ("LPF: 끔"));
    const juce::StringArray slopes { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct",
                                     "30 dB/oct", "36 dB/oct", "42 dB/oct", "48 dB/oct" };
    const juce::StringArray types { "Linkwitz-Riley", "Butterworth", "Bessel" };
    for (auto* box : { &p.hpSlopeBox, &p.lpSlopeBox })
    {
        EXPECT_EQ (itemTexts (*box), slopes);
        // Ids begin at 1 because a ComboBox uses 0 for no selection. The slopes rise in steps of 6
        // dB/oct, so id n means 6n dB/oct and the default id 4 is 24 dB/oct.
        EXPECT_EQ (box->getItemId (0), 1);
        EXPECT_EQ (box->getSelectedId(), 4);
    }
    for (auto* box : { &p.hpTypeBox, &p.lpTypeBox })
    {
        EXPECT_EQ (itemTexts (*box), types);
        EXPECT_EQ (box->getSelectedId(), 1);
    }

    EXPECT_EQ (p.resetButton.getButtonText(), u8 ("초기화"));
    EXPECT_EQ (p.addBandButton.getButtonText(), u8 ("+ EQ 밴드"));
    EXPECT_EQ (p.linkButton.getButtonText(), u8 ("L/R 연결"));
    EXPECT_EQ (p.previewButton.getButtonText(), u8 ("미리듣기"));
    EXPECT_TRUE (p.linkButton.isEnabled());
    EXPECT_TRUE (curveIsFlat());
    // The spacing comes from the rate the engine reports, not from a fixed 48 kHz, so this holds
    // at whatever rate the car runs.
    EXPECT_EQ (p.getCurveFreqs()[1], static_cast<float> (rig.engine.getSampleRate() / 16384.0));
}

TEST_F (XoverScreen, ControlsEditTheCurrentChannel)
{
    auto& p = *panel;
    int notifications = 0;
    size_t notifiedPoints = 0;
    p.onResponseChanged = [&] (const std::vector<float>& f, const std::vector<float>& db)
    {
        ++notifications;
        // Two vectors of different length are recorded as 0 points, which makes the count check
        // further down fail.
        notifiedPoints = f.size() == db.size() ? f.size() : 0;
    };

    p.hpSlider.setValue (80.0, juce::sendNotificationSync);
    EXPECT_EQ (p.hpLabel.getText(), "HPF: 80 Hz");
    EXPECT_EQ (settings ("fl_tw").hpfHz, 80.0f);
    // With the untouched defaults, 24 dB/oct Linkwitz-Riley, the corner passes two sections of Q
    // 0.7071 at -3.01 dB each, together -6.02 dB. The filters are prewarped, so the figure does
    // not depend on the car's rate.
    EXPECT_NEAR (highPassCascadeDb (80.0f, 80.0f, 24, lr, rig.engine.getSampleRate()), -6.02f, 0.01f);
    EXPECT_EQ (notifications, 1);
    EXPECT_EQ (notifiedPoints, 8193u);

    p.lpSlider.setValue (2500.0, juce::sendNotificationSync);
    EXPECT_EQ (p.lpLabel.getText(), "LPF: 2.5 kHz");
    // Box ids again: 8 is 48 dB/oct and 3 is 18 dB/oct, as the stored slopes below confirm.
    choose (p.hpSlopeBox, 8);
    choose (p.lpSlopeBox, 3);
    choose (p.hpTypeBox, 2);
    choose (p.lpTypeBox, 3);

    // settings() returns a copy whose life the reference extends, so s is a snapshot and does not
    // follow later edits.
    const auto& s = settings ("fl_tw");
    EXPECT_EQ (s.hpfSlope, 48);
    EXPECT_EQ (s.lpfSlope, 18);
    EXPECT_EQ (s.hpfType, bw);
    EXPECT_EQ (s.lpfType, 2);
    // One notification per change: two sliders and four boxes. A handler that announced twice, or
    // a box that triggered its neighbour, would show here.
    EXPECT_EQ (notifications, 6);

    // The labels read the frequency as every screen does, the slider's box the whole hertz typed.
    for (const auto& [hz, text] : { std::pair { 20000.0, "LPF: 20 kHz" }, { 3150.0, "LPF: 3.15 kHz" }, { 2500.0, "LPF: 2.5 kHz" } })
    {
        p.lpSlider.setValue (hz, juce::sendNotificationSync);
        EXPECT_EQ (p.lpLabel.getText(), text) << hz;
    }

    // The curve on screen is the model's for these settings.
    std::vector<float> freqs, db;
    // The snapshot s was taken before the loop above moved the low-pass. The comparison holds
    // because the loop ends on 2500 Hz, the value s carries, so keep that case last.
    crossoverResponseCurve (s, rig.engine.getSampleRate(), freqs, db);
    EXPECT_EQ (p.getCurveDb(), db);
    // A high-pass has no finite level in dB at 0 Hz. The curve puts 0 dB at that point instead,
    // even with the 80 Hz high-pass on.
    EXPECT_EQ (p.getCurveDb()[0], 0.0f);

    // Zero is the off position: the label changes from a frequency to the off text and the stored
    // frequency becomes 0.
    p.hpSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (p.hpLabel.getText(), u8 ("HPF: 끔"));
    EXPECT_EQ (settings ("fl_tw").hpfHz, 0.0f);

    // Other channels keep their own settings.
    EXPECT_EQ (settings ("fr_tw").lpfHz, 0.0f);
    EXPECT_EQ (settings ("fr_tw").hpfSlope, 24);
}

TEST_F (XoverScreen, ResetReturnsToTheDefaults)
{
    auto& p = *panel;
    p.hpSlider.setValue (80.0, juce::sendNotificationSync);
    choose (p.hpSlopeBox, 8);
    choose (p.lpTypeBox, 2);
    click (p.addBandButton);
    // The gain is what bends the curve for certain, since a new band starts at 0 dB.
    p.peqRows.getUnchecked (0)->gainSlider.setValue (6.0, juce::sendNotificationSync);
    // Makes sure there is something to reset; without it the flat curve after the click would
    // prove nothing.
    ASSERT_FALSE (curveIsFlat());

    click (p.resetButton);
    EXPECT_EQ (p.hpSlopeBox.getText(), "24 dB/oct");
    EXPECT_EQ (p.lpTypeBox.getSelectedId(), 1);
    EXPECT_TRUE (p.peqRows.isEmpty());
    EXPECT_TRUE (curveIsFlat());

    const auto& s = settings ("fl_tw");
    EXPECT_EQ (s.hpfHz, 0.0f);
    EXPECT_EQ (s.hpfSlope, 24);
    EXPECT_EQ (s.lpfType, lr);
    EXPECT_TRUE (s.peq.empty());

    // The slider's own handler, run asynchronously, rewrites its label.
    EXPECT_TRUE (pumpUntil ([&] { return p.hpLabel.getText() == u8 ("HPF: 끔"); }));
    EXPECT_EQ (p.hpSlider.getValue(), 0.0);
}

TEST_F (XoverScreen, SwitchingChannelsLoadsTheirSettings)
{
    auto& p = *panel;
    p.hpSlider.setValue (80.0, juce::sendNotificationSync);
    choose (p.hpSlopeBox, 2);
    // Two bands on the first channel and none on the next make it visible whether the rows are
    // rebuilt on each switch.
    click (p.addBandButton);
    click (p.addBandButton);
    ASSERT_EQ (p.peqRows.size(), 2);

    click (channelButton ("fl_mr"));
    EXPECT_EQ (p.getCurrentChannel(), "fl_mr");
    EXPECT_TRUE (channelButton ("fl_mr").getToggleState());
    EXPECT_FALSE (channelButton ("fl_tw").getToggleState());
    EXPECT_EQ (p.hpLabel.getText(), u8 ("HPF: 끔"));
    EXPECT_EQ (p.hpSlider.getValue(), 0.0);
    EXPECT_EQ (p.hpSlopeBox.getSelectedId(), 4);
    EXPECT_TRUE (p.peqRows.isEmpty());
    EXPECT_TRUE (curveIsFlat());
    EXPECT_EQ (settings ("fl_mr").hpfHz, 0.0f) << "loading is not editing";

    click (channelButton ("fl_tw"));
    EXPECT_EQ (p.hpLabel.getText(), "HPF: 80 Hz");
    EXPECT_EQ (p.hpSlopeBox.getSelectedId(), 2);
    EXPECT_EQ (p.peqRows.size(), 2);
    // The 12 dB/oct Linkwitz-Riley high-pass is at -6.02 dB at exactly 80 Hz. At 48 kHz the
    // nearest point is 79.1 Hz, where it is about -6.12 dB, hence the wide tolerance. The two
    // added bands are at 0 dB and contribute nothing.
    EXPECT_NEAR (curveAt (80.0f), -6.02f, 0.2f) << "the bin nearest the corner";

    // The link button follows whether the channel has a pair.
    click (channelButton ("ce_tw"));
    EXPECT_FALSE (p.linkButton.isEnabled());
    click (channelButton ("sub_r"));
    EXPECT_TRUE (p.linkButton.isEnabled());
}

TEST_F (XoverScreen, ParametricRows)
{
    auto& p = *panel;
    for (int i = 0; i < 3; ++i)
        click (p.addBandButton);

    ASSERT_EQ (p.peqRows.size(), 3);
    EXPECT_EQ (rowLabels(), juce::StringArray ({ "PEQ1", "PEQ2", "PEQ3" }));
    EXPECT_TRUE (curveIsFlat()) << "a new band is 1 kHz, 0 dB, Q 1";

    // Each row edits its own band.
    for (int i = 0; i < 3; ++i)
    {
        auto& row = *p.peqRows.getUnchecked (i);
        EXPECT_EQ (row.freqSlider.getValue(), 1000.0);
        EXPECT_EQ (row.qSlider.getValue(), 1.0);
        // The three rows get 500, 1000 and 1500 Hz with 1, 2 and 3 dB. As the values differ, a row
        // that edits the wrong band is noticed.
        row.freqSlider.setValue (500.0 * (i + 1), juce::sendNotificationSync);
        row.gainSlider.setValue (i + 1.0, juce::sendNotificationSync);
        row.qSlider.setValue (2.0, juce::sendNotificationSync);
    }

    // Fetches the bands anew at each call, because an edit replaces the model's settings and a
    // kept copy would be stale.
    const auto bands = [this] { return settings ("fl_tw").peq; };
    ASSERT_EQ (bands().size(), 3u);
    EXPECT_EQ (bands()[1].freqHz, 1000.0f);
    EXPECT_FLOAT_EQ (bands()[1].gainDb, 2.0f);
    EXPECT_EQ (bands()[1].q, 2.0f);
    const auto binHz = p.getCurveFreqs()[1];
    // Evaluates the bands at the frequency of the point that curveAt reads, not at 1500 Hz itself.
    // At 44.1 kHz that point lies at about 1499.2 Hz, and the tolerance below is too tight to
    // ignore the difference.
    const auto at1500 = binHz * std::round (1500.0f / binHz);
    float expected = 0.0f;
    for (const auto& band : bands())
        expected += peakingBandDb (at1500, band, rig.engine.getSampleRate());
    EXPECT_NEAR (curveAt (1500.0f), expected, 0.001f);
    // The third band alone gives about 3 dB at its centre. The boosts at 500 and 1000 Hz add to
    // it, so a sum above 3 shows that the bands are combined.
    EXPECT_GT (expected, 3.0f);

    // Deleting the first of three: the row whose handler runs is not deleted under it, the rest
    // are renumbered and keep their bands.
    auto* first = p.peqRows.getUnchecked (0);
    // A SafePointer turns null when its component is deleted, which a raw pointer could not tell.
    // It lets the test see that the row outlives its own click handler and is still freed
    // afterwards.
    juce::Component::SafePointer<juce::Component> firstRow (first);
    click (first->deleteButton);

    ASSERT_EQ (p.peqRows.size(), 2);
    EXPECT_EQ (rowLabels(), juce::StringArray ({ "PEQ1", "PEQ2" }));
    // The former second row now comes first with its 1000 Hz, and the 1500 Hz row follows: labels
    // are renumbered while the values move with their bands.
    EXPECT_EQ (p.peqRows.getUnchecked (0)->freqSlider.getValue(), 1000.0);
    EXPECT_EQ (p.peqRows.getUnchecked (1)->freqSlider.getValue(), 1500.0);
    ASSERT_EQ (bands().size(), 2u);
    EXPECT_EQ (bands()[0].freqHz, 1000.0f);
    EXPECT_EQ (bands()[1].freqHz, 1500.0f);
    EXPECT_TRUE (pumpUntil ([&] { return firstRow == nullptr; })) << "the retired row is deleted later";

    // Layouts move the rows, they do not replace them (a slider may be in a drag).
    auto* kept = p.peqRows.getUnchecked (1);
    p.setSize (1400, 800);
    // The size is already set, so this asks for one more layout at the same size; that one must
    // not replace the rows either.
    p.resized();
    EXPECT_EQ (p.peqRows.getUnchecked (1), kept);
    // Rows are 26 pixels apart below a margin of 2, so the second row starts at 28.
    EXPECT_EQ (kept->getY(), 2 + 26);
    // A row is as wide as the viewport less 4, but its width does not fall below 544 - 4 = 540.
    EXPECT_EQ (kept->getWidth(), std::max (p.peqViewport.getWidth(), 544) - 4);

    // A row handler whose band is gone does nothing.
    edit ("fl_tw", [] (XoverPanel::Settings& fl) { fl.peq.pop_back(); });
    // This row edits band index 1, and only index 0 is left. The handler must neither write past
    // the end nor add a band, so the count stays at 1.
    kept->gainSlider.setValue (-9.0, juce::sendNotificationSync);
    EXPECT_EQ (bands().size(), 1u);
}

TEST_F (XoverScreen, LinkCopiesTheCrossoverToThePairButNotTheBands)
{
    auto& p = *panel;
    // Gives the right channel a band of its own first, so that a copy which also overwrote the
    // bands would be noticed.
    edit ("fr_tw", [] (XoverPanel::Settings& fr) { fr.peq.push_back ({ 3000.0f, -3.0f, 2.0f }); });
    p.hpSlider.setValue (100.0, juce::sendNotificationSync);
    click (p.addBandButton);
    EXPECT_EQ (settings ("fr_tw").hpfHz, 0.0f) << "no copy while the link is off";

    // Switching the link on copies at once.
    click (p.linkButton);
    EXPECT_TRUE (p.isLinkOn());
    EXPECT_TRUE (p.linkButton.getToggleState());
    // Turning the link on copies from the current channel to its pair, so the channel on screen
    // decides which side's values win.
    EXPECT_EQ (settings ("fr_tw").hpfHz, 100.0f);

    p.hpSlider.setValue (120.0, juce::sendNotificationSync);
    choose (p.lpTypeBox, 2);
    EXPECT_EQ (settings ("fr_tw").hpfHz, 120.0f);
    EXPECT_EQ (settings ("fr_tw").lpfType, bw);
    ASSERT_EQ (settings ("fr_tw").peq.size(), 1u);
    EXPECT_EQ (settings ("fr_tw").peq[0].freqHz, 3000.0f) << "the pair keeps its own bands";
    EXPECT_EQ (settings ("fl_tw").peq.size(), 1u);

    // The other direction: editing the right channel overwrites the left one's crossover.
    click (channelButton ("fr_tw"));
    EXPECT_EQ (p.hpLabel.getText(), "HPF: 120 Hz");
    choose (p.hpSlopeBox, 6);
    EXPECT_EQ (settings ("fl_tw").hpfSlope, 36);
    EXPECT_EQ (settings ("fl_tw").peq.size(), 1u);
    // Both channels hold one band, so the count alone would not reveal a copy. The gain does: 0 dB
    // here against -3 dB on the right channel.
    EXPECT_EQ (settings ("fl_tw").peq[0].gainDb, 0.0f);

    // Off again: no more copies.
    click (p.linkButton);
    EXPECT_FALSE (p.linkButton.getToggleState());
    // Sets the right channel to 6 dB/oct. The left one keeps the 36 dB/oct it received while the
    // link was on.
    choose (p.hpSlopeBox, 1);
    EXPECT_EQ (settings ("fl_tw").hpfSlope, 36);
}

// Every edit lands in the model at once, the linked pair's copy too; the model's changes reach the
// screen, and a screen made on a model that holds settings and a selection shows them.
TEST_F (XoverScreen, TheSettingsAndTheSelectionAreTheModels)
{
    auto& p = *panel;
    // Reads the model directly, not through the panel, so these checks show that the edits really
    // arrived there.
    const auto held = [this] (const juce::String& id) { return model.getCrossovers().at (id); };

    click (p.linkButton);
    p.hpSlider.setValue (90.0, juce::sendNotificationSync);
    choose (p.lpTypeBox, 3);
    click (p.addBandButton);
    p.peqRows.getUnchecked (0)->gainSlider.setValue (-5.0, juce::sendNotificationSync);

    EXPECT_EQ (held ("fl_tw").hpfHz, 90.0f);
    EXPECT_EQ (held ("fl_tw").lpfType, 2);
    ASSERT_EQ (held ("fl_tw").peq.size(), 1u);
    EXPECT_FLOAT_EQ (held ("fl_tw").peq[0].gainDb, -5.0f);
    EXPECT_EQ (held ("fr_tw").hpfHz, 90.0f) << "the linked pair's copy";
    EXPECT_TRUE (held ("fr_tw").peq.empty());

    // What the screen draws is the model's entry.
    std::vector<float> freqs, db;
    crossoverResponseCurve (held ("fl_tw"), rig.engine.getSampleRate(), freqs, db);
    EXPECT_EQ (p.getCurveDb(), db);

    // Settings restored elsewhere reload the current channel's controls and curve.
    auto restored = model.getCrossovers();
    // A default entry drops the 90 Hz high-pass, the Bessel type and the band together. The other
    // channels keep their values, because the map started as a copy of the model's.
    restored["fl_tw"] = XoverPanel::Settings {};
    restored["fl_tw"].lpfHz = 4000.0f;
    model.setCrossovers (restored);
    EXPECT_EQ (p.lpLabel.getText(), "LPF: 4 kHz");
    EXPECT_EQ (p.hpLabel.getText(), u8 ("HPF: 끔"));
    EXPECT_TRUE (p.peqRows.isEmpty());
    // The default 24 dB/oct Linkwitz-Riley reads -6.02 dB at its corner. Had the earlier Bessel
    // type survived the restore, it would read -7.53 dB.
    EXPECT_NEAR (curveAt (4000.0f), -6.02f, 0.2f);

    // The selection written into the model by anyone decides the buttons.
    model.setEnabledChannels ({ "sub_l" });
    // The current channel was not in the new selection, so the screen moved to one that is shown.
    EXPECT_EQ (p.getCurrentChannel(), "sub_l");
    EXPECT_FALSE (channelButton ("fl_tw").isVisible());

    // A second screen on the same model takes over its settings and selection; building it must
    // not write defaults over them.
    XoverPanel later (rig.engine, model);
    EXPECT_EQ (later.getCurrentChannel(), "sub_l");
    EXPECT_EQ (later.getChannelIds().size(), static_cast<size_t> (later.channelButtons.size()));
    EXPECT_FALSE (later.channelButtons.getUnchecked (0)->isVisible());
    EXPECT_EQ (later.channelSettings.at ("fl_tw").lpfHz, 4000.0f) << "the model's settings kept";
}

TEST_F (XoverScreen, ChannelSelectionDecidesTheButtons)
{
    auto& p = *panel;
    // Walks the buttons in catalogue order, so the result does not depend on the order in which a
    // selection was written.
    const auto visibleIds = [&]
    {
        juce::StringArray ids;
        for (size_t i = 0; i < p.getChannelIds().size(); ++i)
            if (p.channelButtons.getUnchecked (static_cast<int> (i))->isVisible())
                ids.add (p.getChannelIds()[i]);
        return ids;
    };

    // A selection without the current channel moves to the first shown in catalogue order.
    p.setEnabledChannels ({ "sub_l", "fr_tw" });
    EXPECT_EQ (visibleIds(), juce::StringArray ({ "fr_tw", "sub_l" }));
    EXPECT_EQ (p.getCurrentChannel(), "fr_tw");
    // Slots go to the visible buttons, not to catalogue positions: with 2 of 19 shown, fr_tw takes
    // the first slot although fl_tw comes before it in the catalogue.
    EXPECT_EQ (channelButton ("fr_tw").getBounds(), XoverPanel::computeLayout (1080, 604, 19, 2).channelButtons[0]);

    p.setEnabledChannels ({ "sub_l", "fr_tw", "fl_tw" });
    EXPECT_EQ (p.getCurrentChannel(), "fr_tw") << "the current channel stays while it is shown";

    // Ids the catalogue lacks show nothing and leave the current channel alone.
    p.setEnabledChannels ({ "gone" });
    // A selection of unknown ids is not the same as an empty one: it hides every button, while the
    // empty selection below shows them all.
    EXPECT_TRUE (visibleIds().isEmpty());
    EXPECT_EQ (p.getCurrentChannel(), "fr_tw");

    p.setEnabledChannels ({});
    EXPECT_EQ (visibleIds().size(), static_cast<int> (p.getChannelIds().size()));
    EXPECT_EQ (p.getCurrentChannel(), "fr_tw");

    // A rebuild keeps the selection and the settings.
    p.setEnabledChannels ({ "sub_l" });
    edit ("sub_l", [] (XoverPanel::Settings& sub) { sub.lpfHz = 80.0f; });
    p.rebuildChannelButtons();
    EXPECT_EQ (visibleIds(), juce::StringArray ({ "sub_l" }));
    EXPECT_EQ (p.getCurrentChannel(), "sub_l");
    EXPECT_TRUE (channelButton ("sub_l").getToggleState());
    EXPECT_EQ (settings ("sub_l").lpfHz, 80.0f);

    ChannelTarget::Band band;
    EXPECT_TRUE (p.getBand ("sub_l", band));
    EXPECT_EQ (band.hpHz, 0.0f);
    EXPECT_EQ (band.lpHz, 80.0f);
    EXPECT_FALSE (p.getBand ("fl_mr", band));
    EXPECT_FALSE (p.getBand ("nobody", band));
    // Asking for the band of an unknown channel must not create an entry, as operator[] on a map
    // would.
    EXPECT_EQ (p.channelSettings.count ("nobody"), 0u);
}

TEST_F (XoverScreen, LayoutOfTheScreen)
{
    // No visible channel is a valid case: the column gets no slots, which must not lead to a
    // division by zero, and the rest of the screen is laid out as usual.
    const auto l = XoverPanel::computeLayout (1080, 604, 19, 0);
    ASSERT_EQ (l.channelButtons.size(), 0u);

    const auto four = XoverPanel::computeLayout (1080, 604, 19, 4);
    ASSERT_EQ (four.channelButtons.size(), 4u);
    EXPECT_EQ (four.channelButtons[0], juce::Rectangle<int> (7, 7, 138, 146)); // 592 / 4 = 148 per slot
    // The column starts at y 6 and each button is inset by 1 in its slot, so the fourth one starts
    // at 6 + 444 + 1 = 451.
    EXPECT_EQ (four.channelButtons[3].getY(), 6 + 3 * 148 + 1);

    // Nineteen buttons on 592 pixels: slots of 31.
    const auto all = XoverPanel::computeLayout (1080, 604, 19, 19);
    // 592 / 19 rounds down to 31, and the inset of 1 above and below leaves 29.
    EXPECT_EQ (all.channelButtons[0].getHeight(), 29);
    EXPECT_EQ (all.channelButtons[18].getBottom(), 6 + 19 * 31 - 1);

    // Thirty: slots of at least 24, the last ones squeezed by what is left of the column.
    const auto many = XoverPanel::computeLayout (1080, 604, 30, 30);
    EXPECT_EQ (many.channelButtons[23].getHeight(), 22);
    // 592 / 30 would be 19, so the minimum of 24 applies. The first 24 slots use 576 pixels, the
    // next gets the remaining 16 and its button is 14 high. The slots after it are empty.
    EXPECT_EQ (many.channelButtons[24].getHeight(), 592 - 24 * 24 - 2);
    EXPECT_EQ (many.channelButtons[29].getHeight(), 0);

    // The 220 pixels kept below the chart are 104 for the control rows and 116 for the band
    // viewport, which ends at 598, 6 above the bottom edge.
    EXPECT_EQ (l.chart, juce::Rectangle<int> (150, 6, 924, 592 - 220));
    EXPECT_EQ (l.hpLabel, juce::Rectangle<int> (152, 380, 86, 30));
    EXPECT_EQ (l.hpSlider, juce::Rectangle<int> (242, 380, 156, 30));
    EXPECT_EQ (l.hpType.getRight(), 150 + 490 - 2);
    EXPECT_EQ (l.lpLabel.getY(), 380 + 34);
    EXPECT_EQ (l.resetButton, juce::Rectangle<int> (152, 448, 76, 30));
    EXPECT_EQ (l.linkButton.getX(), 150 + 280 + 2);
    EXPECT_EQ (l.peqViewport, juce::Rectangle<int> (150, 6 + 372 + 104, 924, 116));

    // A narrow screen: cells shrink to what is left and never go negative.
    const auto narrow = XoverPanel::computeLayout (400, 300, 2, 2);
    // The slider is cut off at the right edge, 6 pixels of margin and 2 of inset from 400. That
    // leaves nothing for the slope and type boxes after it, so their width is 0.
    EXPECT_EQ (narrow.hpSlider.getRight(), 394 - 2);
    EXPECT_EQ (narrow.hpSlope.getWidth(), 0);
    EXPECT_EQ (narrow.hpType.getWidth(), 0);
}

//==================================================================================================
// The preview on the engine.

TEST_F (XoverScreen, PreviewPlaysTheCurrentChannelAndStopsWhatItStarted)
{
    auto& p = *panel;
    auto& engine = rig.engine;
    const auto& filters = engine.getOutputFilters();

    // Without the preview nothing reaches the engine.
    p.hpSlider.setValue (80.0, juce::sendNotificationSync);
    EXPECT_EQ (filters.getHighPassCount(), 0);
    ASSERT_FALSE (engine.isOutputOn());

    click (p.previewButton);
    EXPECT_TRUE (p.isPreviewOn());
    EXPECT_TRUE (p.previewButton.getToggleState());
    EXPECT_EQ (p.previewButton.getButtonText(), u8 ("미리듣기: 켬"));
    EXPECT_TRUE (engine.isCrossoverEnabled());
    EXPECT_TRUE (engine.isOutputOn());
    EXPECT_EQ (engine.getGeneratorMode(), AudioEngine::pinkNoise);
    // 24 dB/oct is a fourth-order filter, played as two second-order sections. The 80 Hz edit was
    // made before the preview, so starting it has to send the current settings.
    EXPECT_EQ (filters.getHighPassCount(), 2) << "sent when the preview starts";
    EXPECT_EQ (filters.getLowPassCount(), 0);

    // A channel switch re-sends at once; so does every edit.
    edit ("fl_mr", [] (XoverPanel::Settings& mr)
    {
        mr.lpfHz = 3000.0f;
        mr.lpfSlope = 18;
        mr.peq = { { 2000.0f, -4.0f, 3.0f } };
    });
    click (channelButton ("fl_mr"));
    EXPECT_EQ (filters.getHighPassCount(), 0);
    // 18 dB/oct is third order: one second-order section plus one first-order section, so again
    // two.
    EXPECT_EQ (filters.getLowPassCount(), 2);
    EXPECT_EQ (filters.getNumParametricSections(), 1);

    CascadeSections expected {};
    // Designs the same low-pass directly. Equal inputs give equal coefficients, so the checks
    // below can compare exactly, with one coefficient from each section.
    designCascade (expected, 3000.0f, 18, lr, false, engine.getSampleRate());
    EXPECT_EQ (filters.getCrossoverSections().lowPass[0].b0, expected[0].b0);
    EXPECT_EQ (filters.getCrossoverSections().lowPass[1].a1, expected[1].a1);

    choose (p.lpSlopeBox, 8);
    // 48 dB/oct is eighth order, hence four sections.
    EXPECT_EQ (filters.getLowPassCount(), 4);

    // The preview's output is heard: the device runs with it on.
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.1));

    click (p.previewButton);
    EXPECT_FALSE (p.isPreviewOn());
    EXPECT_FALSE (p.previewButton.getToggleState());
    EXPECT_EQ (p.previewButton.getButtonText(), u8 ("미리듣기"));
    EXPECT_FALSE (engine.isCrossoverEnabled());
    EXPECT_FALSE (engine.isOutputOn());

    // Leaving the screen does the same.
    click (p.previewButton);
    ASSERT_TRUE (engine.isOutputOn());
    p.deactivate();
    EXPECT_FALSE (p.isPreviewOn());
    EXPECT_FALSE (engine.isCrossoverEnabled());
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_EQ (p.previewButton.getButtonText(), u8 ("미리듣기"));

    // Leaving while the preview is off touches nothing of another screen's.
    engine.setCrossoverEnabled (true);
    p.deactivate();
    EXPECT_TRUE (engine.isCrossoverEnabled());
}

TEST_F (XoverScreen, PreviewLeavesOutputItDidNotStartRunning)
{
    auto& p = *panel;
    auto& engine = rig.engine;
    // The output is running before the preview starts, so the preview does not count it as its own
    // and must leave it on.
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));

    click (p.previewButton);
    EXPECT_TRUE (engine.isCrossoverEnabled());
    click (p.previewButton);
    EXPECT_FALSE (engine.isCrossoverEnabled());
    EXPECT_TRUE (engine.isOutputOn()) << "another screen's output keeps playing";

    click (p.previewButton);
    p.deactivate();
    EXPECT_TRUE (engine.isOutputOn());
    // Stops the output so that the next preview has to start it itself and therefore also has to
    // stop it.
    engine.stopOutput();

    // Destroying the screen with the preview on stops what the preview started.
    click (p.previewButton);
    ASSERT_TRUE (engine.isOutputOn());
    // The reference p is dangling from here on. The engine belongs to the fixture and is still
    // there to be checked.
    panel.reset();
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_FALSE (engine.isCrossoverEnabled());
}

TEST_F (XoverScreen, EmptyCatalogueShowsNoButtonsAndStillPreviews)
{
    auto& catalogue = ChannelCatalogue::instance();
    // Keeps a copy, since the catalogue is shared by the whole process and the tests that follow
    // need it complete.
    const auto saved = catalogue.channels;
    catalogue.channels.clear();

    SessionModel emptyModel;
    XoverPanel empty (rig.engine, emptyModel);
    empty.setSize (1080, 604);
    // Restored as soon as the screen is built and sized, before the first check, so a failing
    // check cannot leave the catalogue empty. The screen does not pick the channels up again, as
    // the checks below show.
    catalogue.channels = saved;

    EXPECT_TRUE (empty.channelButtons.isEmpty());
    EXPECT_TRUE (empty.getCurrentChannel().isEmpty());
    EXPECT_TRUE (empty.getCurveDb().empty());

    // Edits without a channel only move the labels.
    empty.hpSlider.setValue (90.0, juce::sendNotificationSync);
    EXPECT_EQ (empty.hpLabel.getText(), "HPF: 90 Hz");
    click (empty.addBandButton);
    EXPECT_TRUE (empty.peqRows.isEmpty());
    EXPECT_TRUE (empty.getCurveDb().empty());

    click (empty.previewButton);
    EXPECT_TRUE (rig.engine.isCrossoverEnabled());
    EXPECT_TRUE (rig.engine.isOutputOn());
    // The label reads 90 Hz, but without a channel there are no settings to send. The preview
    // therefore plays with no filter sections.
    EXPECT_EQ (rig.engine.getOutputFilters().getHighPassCount(), 0);
    EXPECT_EQ (rig.engine.getOutputFilters().getNumParametricSections(), 0);
    empty.deactivate();
    EXPECT_FALSE (rig.engine.isOutputOn());
}

} // namespace xover_panel_test
