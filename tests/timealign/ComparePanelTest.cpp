// The comparison screen: what it shows with and without takes, how it keeps the channel chosen, the
// target and its overlay, the baseline button, the table it paints; and the whole story on the
// simulated car in process, measured through the real time-alignment screen: three channels
// measured, the car corrected (one speaker rewired and moved, an EQ bump taken out), measured again,
// and the comparison telling what changed.

#include "core/ChannelCatalogue.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/timealign/CompareColours.h"
#include "tests/timealign/SweepScreenSupport.h"
#include "tests/support/ViewPictures.h"
#include "timealign/ComparePanel.h"
#include "timealign/SweepPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace compare_panel_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::runPendingMessages;

    constexpr int screenWidth = 1320, screenHeight = 744;   // what the main window gives a screen

    const juce::String nothingToCompare = u8 ("비교할 측정이 없습니다");
    const juce::String noRowsSummary = u8 ("타임 얼라인먼트에서 측정하면, 각 채널의 첫 측정이 '보정 전'으로 저장됩니다.");

    juce::String comparableSummary (int n)
    {
        return juce::String (n) + u8 ("개 채널 비교 가능 · 보정 후 다시 측정하면 '보정 후'가 갱신됩니다");
    }

    // A take of a flat response over 4097 bins at 48 kHz, with a level step that makes curves tell apart.
    Session::Measurement take (const juce::String& id, float delayMs, bool positive = true, float levelDb = 0.0f)
    {
        Session::Measurement t;
        t.id = id;
        t.name = "Channel " + id;
        t.colour = 0xff3366ff;
        t.magDb.assign (4097, levelDb);
        t.sampleRate = 48000.0;
        t.delayMs = delayMs;
        t.polarityPositive = positive;
        return t;
    }

    // A target as the target screen gives it: 301 points from 20 Hz to 20 kHz, here falling 2 dB per
    // decade from +3 dB at 20 Hz.
    float tiltDb (double hz) { return static_cast<float> (3.0 - 2.0 * std::log10 (hz / 20.0)); }

    void tiltedTarget (std::vector<float>& freqs, std::vector<float>& db)
    {
        for (int i = 0; i <= 300; ++i)
        {
            const auto hz = 20.0 * std::pow (1000.0, i / 300.0);
            freqs.push_back (static_cast<float> (hz));
            db.push_back (tiltDb (hz));
        }
    }

    // The error of a flat curve against the tilt over 40 Hz .. 16 kHz, worked out from the target's
    // closed form the way the error is defined: 1/24-octave steps, the median deviation between
    // 200 Hz and 4 kHz taken off, the RMS of the rest.
    double flatCurveErrorAgainstTilt()
    {
        std::vector<double> all, mid;
        for (int k = 0;; ++k)
        {
            const auto hz = 40.0 * std::exp2 (k / 24.0);
            if (hz > 16000.0 * 1.0001)
                break;
            all.push_back (-tiltDb (hz));
            if (hz >= 200.0 && hz <= 4000.0)
                mid.push_back (-tiltDb (hz));
        }

        std::sort (mid.begin(), mid.end());
        const auto offset = mid[mid.size() / 2];
        double sum = 0.0;
        for (const auto d : all)
            sum += (d - offset) * (d - offset);
        return std::sqrt (sum / static_cast<double> (all.size()));
    }

    // The screen at its size over a session model the test fills, hidden until a test shows it.
    struct Compare
    {
        Compare()
        {
            panel.setVisible (false);
            panel.setSize (screenWidth, screenHeight);
        }

        void setTakes (const std::vector<Session::Measurement>& baseline, const std::vector<Session::Measurement>& current)
        {
            model.setBaseline (baseline);
            model.setResults (current);
        }

        // As the main component shows a screen: it becomes visible.
        void show()
        {
            panel.setVisible (false);
            panel.setVisible (true);
        }

        SessionModel model;
        ComparePanel panel { model };
    };

    const SpectrumDisplay::Trace* shownTrace (ComparePanel& p, int slot)
    {
        const auto* t = p.chart->getTrace (slot);
        return t != nullptr && t->active ? t : nullptr;
    }
}

//==================================================================================================
TEST (ComparePanel, WithNothingMeasuredExplainsWhereTheBaselineComesFrom)
{
    SessionModel empty;
    ComparePanel p { empty };
    p.setSize (screenWidth, screenHeight);
    p.refresh();     // an empty session: nothing to show, nothing fails

    EXPECT_TRUE (p.rows.empty());
    EXPECT_EQ (p.channelBox.getNumItems(), 0);
    EXPECT_EQ (p.channelBox.getTextWhenNothingSelected(), nothingToCompare);
    EXPECT_EQ (p.channelBox.getTextWhenNoChoicesAvailable(), nothingToCompare);
    EXPECT_EQ (p.summaryLabel.getText(), noRowsSummary);
    EXPECT_EQ (shownTrace (p, 0), nullptr);
    EXPECT_EQ (shownTrace (p, 1), nullptr);
    EXPECT_FALSE (p.chart->hasOverlay());

    EXPECT_EQ (p.baselineButton.getButtonText(), u8 ("지금 측정을 '보정 전'으로"));
    EXPECT_EQ (p.baselineButton.getTooltip(),
               u8 ("마이크 위치를 바꿨거나 처음부터 다시 비교하려면, 현재 측정을 새 기준(보정 전)으로 삼습니다."));
    EXPECT_EQ (p.chart->getMinDb(), -30.0f);
    EXPECT_EQ (p.chart->getMaxDb(), 12.0f);
    EXPECT_EQ (p.chart->getMaxDbLimit(), 30.0f);

    // The layout: the top row, the chart, and the table's panel right of it.
    EXPECT_EQ (p.channelBox.getBounds(), juce::Rectangle<int> (8, 8, 240, 44));
    EXPECT_EQ (p.baselineButton.getBounds(), juce::Rectangle<int> (256, 8, 230, 44));
    EXPECT_EQ (p.summaryLabel.getBounds(), juce::Rectangle<int> (498, 8, 814, 44));
    EXPECT_EQ (p.chart->getBounds(), juce::Rectangle<int> (8, 60, 858, 676));
    EXPECT_EQ (ComparePanel::tablePanelBounds (screenWidth, screenHeight), juce::Rectangle<int> (878, 60, 434, 676));

    // Too small for anything: every size clamps at zero instead of turning negative.
    for (const auto& size : { juce::Point<int> (16, 16), juce::Point<int> (200, 30), juce::Point<int> (330, 500) })
    {
        p.setSize (size.x, size.y);
        for (auto* c : { static_cast<juce::Component*> (p.chart.get()), static_cast<juce::Component*> (&p.channelBox),
                         static_cast<juce::Component*> (&p.baselineButton), static_cast<juce::Component*> (&p.summaryLabel) })
        {
            EXPECT_GE (c->getWidth(), 0) << size.toString();
            EXPECT_GE (c->getHeight(), 0) << size.toString();
        }
        EXPECT_GE (ComparePanel::tablePanelBounds (size.x, size.y).getWidth(), 0) << size.toString();
        EXPECT_GE (p.visibleRowCapacity(), 0) << size.toString();
        const auto r = viewpictures::render (p);
        EXPECT_EQ (r.nonFiniteShapes, 0) << size.toString();
    }
}

TEST (ComparePanel, RefreshesWhenShownAndKeepsTheChosenChannelWhileItExists)
{
    shelltest::ScopedAnimations animations { false };
    Compare c;
    c.setTakes ({ take ("a", 1.2f, true, -3.0f), take ("c", 0.5f) }, { take ("a", 1.0f), take ("b", 2.0f, false) });
    auto& p = c.panel;
    EXPECT_TRUE (p.rows.empty());    // nothing read before it is shown

    c.show();
    EXPECT_EQ (p.rows.size(), 3u);

    // The current takes' channels first, then the one with only a baseline.
    EXPECT_EQ (testsupport::itemTexts (p.channelBox), juce::StringArray ({ "Channel a", "Channel b", "Channel c" }));
    EXPECT_EQ (p.channelBox.getSelectedId(), 1);
    EXPECT_EQ (p.summaryLabel.getText(), comparableSummary (1));

    // The first channel has both curves, in their colours and under their labels.
    ASSERT_NE (shownTrace (p, 0), nullptr);
    ASSERT_NE (shownTrace (p, 1), nullptr);
    const auto& before = testsupport::deref (shownTrace (p, 0));
    const auto& after = testsupport::deref (shownTrace (p, 1));
    EXPECT_EQ (before.colour, juce::Colour (0xff5e6b7b));
    EXPECT_EQ (before.label, u8 ("보정 전"));
    EXPECT_EQ (before.db, p.rows[0].beforeDb);
    EXPECT_EQ (after.colour, juce::Colour (0xff4fd1ff));
    EXPECT_EQ (after.label, u8 ("보정 후"));
    EXPECT_EQ (after.freqs.size(), static_cast<size_t> (CompareAnalysis::gridPoints));
    EXPECT_EQ (after.db, p.rows[0].afterDb);

    // Choosing the channel with only a current take: the baseline slot empties.
    p.channelBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (p.selectedRow(), 1);
    EXPECT_EQ (shownTrace (p, 0), nullptr);
    ASSERT_NE (shownTrace (p, 1), nullptr);

    // New takes do not reach an open screen; showing it again reads them, and the choice stays.
    c.model.setResult (take ("d", 3.0f));
    EXPECT_EQ (p.rows.size(), 3u);
    c.show();
    EXPECT_EQ (p.rows.size(), 4u);
    EXPECT_EQ (p.channelBox.getSelectedId(), 2);

    // A choice beyond the rows falls back to the first channel.
    p.channelBox.setSelectedId (4, juce::sendNotificationSync);
    c.setTakes ({ take ("a", 1.0f) }, { take ("a", 1.0f) });
    c.show();
    EXPECT_EQ (p.rows.size(), 1u);
    EXPECT_EQ (p.channelBox.getSelectedId(), 1);

    // A channel measured once is its own baseline: comparable, the same on both sides.
    EXPECT_EQ (p.summaryLabel.getText(), comparableSummary (1));
    EXPECT_EQ (CompareAnalysis::delayLine (p.rows[0]), u8 ("1.00 → 1.00 ms"));
    EXPECT_EQ (p.rows[0].beforeDb, p.rows[0].afterDb);

    // Everything gone: the list empties and the chart with it.
    c.setTakes ({}, {});
    c.show();
    EXPECT_EQ (p.channelBox.getNumItems(), 0);
    EXPECT_EQ (p.channelBox.getSelectedId(), 0);
    EXPECT_EQ (shownTrace (p, 0), nullptr);
    EXPECT_EQ (shownTrace (p, 1), nullptr);
    EXPECT_EQ (p.summaryLabel.getText(), noRowsSummary);
}

TEST (ComparePanel, DrawsTheTargetWhileThereIsOneAndTheBaselineButtonResetsBeforeItRefreshes)
{
    Compare c;
    c.setTakes ({ take ("a", 1.0f) }, { take ("a", 1.0f) });
    auto& p = c.panel;

    Session::TargetCurve tilt;
    tiltedTarget (tilt.freqs, tilt.db);
    c.model.setTarget (tilt);

    c.show();
    ASSERT_TRUE (p.chart->hasOverlay());
    EXPECT_EQ (p.chart->getOverlayFreqs().size(), 301u);
    EXPECT_EQ (p.chart->getOverlayFreqs(), p.targetFreqs);
    EXPECT_NEAR (p.rows[0].afterErrorDb, flatCurveErrorAgainstTilt(), 0.05);

    // A target without levels is no target, and the overlay of the earlier target goes with it;
    // so does an empty one.
    c.model.setTarget ({ tilt.freqs, {} });
    c.show();
    EXPECT_TRUE (p.targetFreqs.empty());
    EXPECT_TRUE (p.targetDb.empty());
    EXPECT_FALSE (p.chart->hasOverlay());
    EXPECT_NEAR (p.rows[0].afterErrorDb, 0.0f, 1e-3);
    c.model.setTarget ({});
    c.show();
    EXPECT_TRUE (p.targetFreqs.empty());
    EXPECT_FALSE (p.chart->hasOverlay());

    // The button: the main component's reset first, then a refresh that reads its result (the
    // rows show the new baseline on both sides).
    std::vector<juce::String> events;
    p.onMakeBaseline = [&]
    {
        events.push_back ("reset");
        c.model.setBaseline (c.model.getResults());
    };
    c.model.setResults ({ take ("a", 2.0f, false) });
    p.baselineButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (events, (std::vector<juce::String> { "reset" }));
    EXPECT_EQ (CompareAnalysis::delayLine (p.rows[0]), u8 ("2.00 → 2.00 ms"));

    // Without the hook the button still refreshes: a new take shows at once.
    p.onMakeBaseline = nullptr;
    c.model.setResults ({ take ("a", 2.5f, false) });
    p.baselineButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (events.size(), 1u);
    EXPECT_EQ (CompareAnalysis::delayLine (p.rows[0]), u8 ("2.00 → 2.50 ms"));
}

TEST (ComparePanel, PaintsEachRowsLinesInTheirColoursAndMarksTheChosenChannel)
{
    Compare c;
    c.setTakes ({ take ("a", 2.5f, true), take ("b", 1.0f, true) },
                { take ("a", 3.0f, false), take ("b", 1.0f, false),
                  take ("only", 0.7f, false) });   // inverted, but nothing to compare with
    ZELLookAndFeel lookAndFeel;
    c.panel.setLookAndFeel (&lookAndFeel);
    c.show();
    auto& p = c.panel;

    const auto r = viewpictures::render (p);
    p.setLookAndFeel (nullptr);
    EXPECT_EQ (r.nonFiniteShapes, 0);

    const auto area = [] (juce::Rectangle<int> a) { return a.toFloat(); };
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("채널별 변화"), area (p.tableTitleArea())));

    struct Expected
    {
        const char* name;
        const char* delay;
        juce::uint32 delayColour;
    };

    const Expected rows[] = {
        { "Channel a", "2.50 → 3.00 ms · 극성 바뀜", comparetest::polarityColour },
        { "Channel b", "1.00 → 1.00 ms · 극성 바뀜", comparetest::polarityColour },
        { "Channel only", "- → 0.70 ms", comparetest::neutralColour },
    };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto areas = p.rowAreas (i);
        EXPECT_EQ (r.textIn (area (areas.name)), viewpictures::withoutBlanks (rows[i].name));
        EXPECT_EQ (r.textIn (area (areas.delayLine)), viewpictures::withoutBlanks (u8 (rows[i].delay)));
        EXPECT_EQ (r.colourIn (area (areas.delayLine)), juce::Colour (rows[i].delayColour));
        EXPECT_EQ (r.colourIn (area (areas.errorLine)), juce::Colour (comparetest::neutralColour));
    }

    EXPECT_TRUE (viewpictures::drewText (r, u8 ("2.50 → 3.00 ms · 극성 바뀜"), area (p.rowAreas (0).delayLine)));

    // The chosen row has the alternate-row background behind it; the others keep the card fill.
    const auto behind = [&] (int row) { return r.withoutText.getPixelAt (p.rowAreas (row).background.getRight() - 8, p.rowAreas (row).background.getY() + 4); };
    EXPECT_EQ (behind (0), juce::Colour (0xff141b24));
    EXPECT_EQ (behind (1), juce::Colour (0xff0e131a));
}

//==================================================================================================
// On the car: the time-alignment screen measures, the comparison reads its baseline and latest
// takes exactly as the main component wires it.
namespace
{
    constexpr double rate = 48000.0;
    constexpr int loopbackInput = 1;        // the car's second input carries output 1 unchanged

    const juce::String tweeter { "fl_tw" }, woofer { "fr_wf" }, sub { "sub_l" };
    const juce::String channelIds[] = { tweeter, woofer, sub };   // on outputs 1, 2, 3; also the key order

    const juce::String finishedHint = u8 ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요.");

    // A peaking EQ of +6 dB at 1 kHz (Q 1, the usual biquad), as the impulse response the car convolves.
    std::vector<float> bumpAt1kHz()
    {
        const double a = std::pow (10.0, 6.0 / 40.0);
        const double w0 = 2.0 * rigtest::pi * 1000.0 / rate;
        const double alpha = std::sin (w0) / 2.0;
        const double a0 = 1.0 + alpha / a;
        const double b[] = { (1.0 + alpha * a) / a0, -2.0 * std::cos (w0) / a0, (1.0 - alpha * a) / a0 };
        const double d[] = { -2.0 * std::cos (w0) / a0, (1.0 - alpha / a) / a0 };

        std::vector<float> ir (4096);
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t n = 0; n < ir.size(); ++n)
        {
            const double x = n == 0 ? 1.0 : 0.0;
            const double y = b[0] * x + b[1] * x1 + b[2] * x2 - d[0] * y1 - d[1] * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            ir[n] = static_cast<float> (y);
        }
        return ir;
    }

    // Before: 1.00, 2.50 and 3.70 ms, all the right way round, the third speaker behind an EQ bump.
    // After: the second speaker rewired and 0.5 ms further, the bump taken out.
    rig::CarConfig carBefore (const juce::File& bumpFile)
    {
        rig::CarConfig car;
        car.numOutputs = 3;
        car.noiseDbfs = -60.0;
        car.paths = { rigtest::speaker (0, 48.0, -6.0), rigtest::speaker (1, 120.0, -6.0), rigtest::speaker (2, 177.6, -6.0) };
        car.paths[2].firFile = bumpFile;
        return car;
    }

    rig::CarConfig carAfter()
    {
        rig::CarConfig car;
        car.numOutputs = 3;
        car.noiseDbfs = -60.0;
        car.paths = { rigtest::speaker (0, 48.0, -6.0), rigtest::speaker (1, 144.0, -6.0, true), rigtest::speaker (2, 177.6, -6.0) };
        return car;
    }

    using sweeptest::choose;
    using sweeptest::click;

    // Both screens on the car over one session model; the comparison's baseline hook as the main component sets it.
    struct Bench
    {
        explicit Bench (const juce::File& bumpFile) : rig (carBefore (bumpFile))
        {
            sweep = std::make_unique<SweepPanel> (rig.engine, model);
            sweep->setSize (screenWidth, screenHeight);

            compare.setVisible (false);
            compare.setSize (screenWidth, screenHeight);
            compare.onMakeBaseline = [this] { sweep->resetBaselineToCurrent(); };
        }

        ::testing::AssertionResult prepare()
        {
            for (const auto& id : channelIds)
                if (ChannelCatalogue::instance().findById (id) == nullptr)
                    return ::testing::AssertionFailure() << "the catalogue lacks " << id;

            sweep->setEnabledChannels ({ tweeter, woofer, sub });
            choose (sweep->lengthCombo, 1);     // "0.5초"

            for (int output = 0; output < 3; ++output)
                sweep->cardMenuChosen (channelIds[output], SweepPanel::firstOutputItem + output);

            return ::testing::AssertionSuccess();
        }

        // The loopback button with output 1 looped back to the device's second input.
        ::testing::AssertionResult calibrate() { return sweeptest::calibrateOnScreen (*sweep, rig.engine, loopbackInput); }

        ::testing::AssertionResult measureAll()
        {
            auto& p = *sweep;
            click (p.sequenceButton);

            if (auto done = pumpUntil ([&] { return ! p.sequenceRunning && p.isIdle(); }); ! done)
                return done;

            if (p.hintLabel.getText() != finishedHint)
                return ::testing::AssertionFailure() << "the sequence did not finish: " << p.hintLabel.getText();

            return ::testing::AssertionSuccess();
        }

        void show()
        {
            compare.setVisible (false);
            compare.setVisible (true);
        }

        const ComparePanel::Row& row (const juce::String& id) const
        {
            const ComparePanel::Row* found = nullptr;
            for (const auto& r : compare.rows)
                if (r.id == id)
                    found = &r;
            return testsupport::deref (found);
        }

        shelltest::ScopedAnimations animations { false };
        harness::EngineOnCar rig;
        SessionModel model;
        std::unique_ptr<SweepPanel> sweep;
        ComparePanel compare { model };
    };

    juce::String twoDecimals (float v) { return LevelText::fixed (static_cast<double> (v), 2, LevelText::NegativeZero::keepMinus); }
}

TEST (ComparePanelOnTheCar, ShowsWhatTheCorrectionChangedAndTheBaselineButtonStartsAfresh)
{
    const juce::TemporaryFile bump (".wav");
    rigtest::writeWav (bump.getFile(), bumpAt1kHz(), rate);

    Bench b (bump.getFile());
    ASSERT_TRUE (b.prepare());
    ASSERT_TRUE (b.calibrate());
    ASSERT_TRUE (b.measureAll());

    // The corrected car, in the same device: the calibration still holds.
    ASSERT_TRUE (b.rig.changeCar (carAfter()));
    ASSERT_TRUE (b.sweep->loopbackApplies());
    ASSERT_TRUE (b.measureAll());

    b.show();
    auto& p = b.compare;
    ASSERT_EQ (p.rows.size(), 3u);
    EXPECT_EQ (p.summaryLabel.getText(), comparableSummary (3));

    // The rewired speaker: half a millisecond later and the other way round, flagged in amber.
    const auto& moved = b.row (woofer);
    EXPECT_NEAR (moved.beforeDelayMs, 2.5f, 0.01f);
    EXPECT_NEAR (moved.afterDelayMs, 3.0f, 0.01f);
    EXPECT_TRUE (moved.beforePolarityPositive);
    EXPECT_FALSE (moved.afterPolarityPositive);
    EXPECT_EQ (CompareAnalysis::delayLine (moved), twoDecimals (moved.beforeDelayMs) + u8 (" → ") + twoDecimals (moved.afterDelayMs) + u8 (" ms · 극성 바뀜"));
    EXPECT_EQ (comparetest::delayColour (moved), comparetest::polarityColour);

    // The bump taken out: the error against a flat line falls, in green.
    const auto& flattened = b.row (sub);
    EXPECT_GT (flattened.beforeErrorDb, 1.0f);
    EXPECT_LT (flattened.afterErrorDb, 0.5f);
    EXPECT_EQ (comparetest::errorColour (flattened), comparetest::betterColour);
    EXPECT_NEAR (flattened.beforeDelayMs, flattened.afterDelayMs, 0.05f);

    // The untouched speaker stays as it was.
    const auto& same = b.row (tweeter);
    EXPECT_NEAR (same.beforeDelayMs, 1.0f, 0.01f);
    EXPECT_NEAR (same.afterDelayMs, 1.0f, 0.01f);
    EXPECT_EQ (comparetest::delayColour (same), comparetest::neutralColour);
    EXPECT_EQ (comparetest::errorColour (same), comparetest::neutralColour);

    // What the user reads, where they read it, in those colours.
    ZELLookAndFeel lookAndFeel;
    p.setLookAndFeel (&lookAndFeel);
    const auto index = [&] (const juce::String& id) { return static_cast<int> (&b.row (id) - p.rows.data()); };
    const auto area = [] (juce::Rectangle<int> a) { return a.toFloat(); };

    p.channelBox.setSelectedId (index (sub) + 1, juce::sendNotificationSync);     // the curves that differ
    auto r = viewpictures::render (p);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "compare-screen-1-after-correction"));
    EXPECT_TRUE (viewpictures::drewText (r, CompareAnalysis::delayLine (moved), area (p.rowAreas (index (woofer)).delayLine)));
    EXPECT_EQ (r.colourIn (area (p.rowAreas (index (woofer)).delayLine)), juce::Colour (0xffffb547));
    EXPECT_EQ (r.colourIn (area (p.rowAreas (index (sub)).errorLine)), juce::Colour (0xff3ddc97));
    EXPECT_TRUE (viewpictures::drewText (r, comparableSummary (3), p.summaryLabel.getBounds().toFloat()));

    // A target in the session: drawn, and the flat speaker now scores its distance from it.
    Session::TargetCurve tilt;
    tiltedTarget (tilt.freqs, tilt.db);
    b.model.setTarget (tilt);
    b.show();
    ASSERT_TRUE (p.chart->hasOverlay());
    EXPECT_EQ (p.chart->getOverlayDb(), tilt.db);
    EXPECT_NEAR (b.row (sub).afterErrorDb, flatCurveErrorAgainstTilt(), 0.3);
    EXPECT_EQ (p.selectedRow(), index (sub));

    // The baseline button: every channel becomes its own baseline, both sides equal.
    click (p.baselineButton);
    ASSERT_EQ (p.rows.size(), 3u);
    EXPECT_EQ (p.summaryLabel.getText(), comparableSummary (3));
    for (const auto& row : p.rows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_EQ (row.beforeDelayMs, row.afterDelayMs);
        EXPECT_EQ (row.beforePolarityPositive, row.afterPolarityPositive);
        EXPECT_EQ (row.beforeErrorDb, row.afterErrorDb);
        EXPECT_EQ (row.beforeDb, row.afterDb);
        EXPECT_EQ (comparetest::delayColour (row), comparetest::neutralColour);
        EXPECT_EQ (comparetest::errorColour (row), comparetest::neutralColour);
    }
    EXPECT_EQ (CompareAnalysis::delayLine (b.row (woofer)), twoDecimals (b.row (woofer).afterDelayMs) + u8 (" → ")
                                                         + twoDecimals (b.row (woofer).afterDelayMs) + " ms");

    r = viewpictures::render (p);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "compare-screen-2-new-baseline"));
    EXPECT_EQ (r.nonFiniteShapes, 0);
    p.setLookAndFeel (nullptr);
}

} // namespace compare_panel_test
