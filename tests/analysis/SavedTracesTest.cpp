// The response analysis screen's saved traces, worked against charts that keep their overlays
// without drawing them: saving, names and colours, the swatch, show and hide, rename and delete, and
// the list's geometry.

#include "analysis/soundmeter/SavedTraces.h"
#include "core/Utf8.h"

#include <gtest/gtest.h>

namespace
{
    // A measurement whose five vectors tell apart where they went: every value carries the tag and
    // a per-vector offset, so a chart showing the wrong vector or an old save fails the comparison.
    SavedTraces::Measurement measurement (float tag)
    {
        // Building the same tag twice gives bit-identical floats, so a test can save one copy and
        // compare exactly against a freshly built one. The largest per-vector offset is 0.51, so
        // whole-number tags never produce overlapping values.
        SavedTraces::Measurement m;
        m.impulse = { tag + 0.1f, tag + 0.11f, tag + 0.12f };
        m.magnitudeDb = { tag + 0.2f, tag + 0.21f };
        m.phaseDeg = { tag + 0.3f, tag + 0.31f };
        m.coherence = { tag + 0.4f, tag + 0.41f };
        m.groupDelayMs = { tag + 0.5f, tag + 0.51f };
        // The timing fields move with the tag as well, so an overlay that kept an earlier save's
        // delay or peak would show up. The sample rate is the same for every tag and cannot tell
        // two saves apart.
        m.delayMs = 2.5f + tag;
        m.peakIndex = 120.0f + tag;
        m.sampleRate = 96000.0;
        return m;
    }

    juce::String saved (int n)
    {
        // The default name a save is expected to give, with n counted from one. The text is not
        // ASCII, so it goes through the u8 helper rather than straight into a juce::String.
        return u8 ("저장 ") + juce::String (n);
    }

    // The screen's three charts as the Part's examples have them: impulse, phase and magnitude.
    struct ThreeCharts
    {
        SMTraceStore impulse { SMChartType::Impulse };
        SMTraceStore phase { SMChartType::Phase };
        SMTraceStore magnitude { SMChartType::Magnitude };
        // Points at the three members above, so they must be declared before it and the struct has
        // to be handed around by reference: a copy's pointers would still lead to the charts of
        // the struct it was copied from.
        SavedTraces::Charts all { &impulse, &phase, &magnitude };
    };

    std::vector<juce::String> names (const SavedTraces& traces)
    {
        // Names in list order with repeats kept, which is how two entries sharing one name become
        // visible.
        std::vector<juce::String> result;
        for (const auto& t : traces.getSavedTraces())
            result.push_back (t.name);
        return result;
    }

    std::vector<juce::String> keys (const SMTraceStore& chart)
    {
        // Overlay names in the store's own iteration order. The expected lists are written in
        // ascending order of name, so these comparisons rely on the store iterating that way. A
        // name occurs once here however many list entries carry it.
        std::vector<juce::String> result;
        for (const auto& [name, trace] : chart.getTraces())
            result.push_back (name);
        return result;
    }
}

TEST (SavedTraces, SavingWithoutImpulseAndMagnitudeDoesNothing)
{
    struct Case
    {
        // The expected result drives the return value, the list size, the colour counter and the
        // phase overlay alike, because a refused save must leave all of them untouched.
        const char* what;
        bool keepImpulse, keepMagnitude, saves;
    };
    const Case cases[] = {
        { "no result yet", false, false, false },
        { "impulse only", true, false, true },
        { "magnitude only", false, true, true },
    };

    for (const auto& c : cases)
    {
        // Fresh charts and a fresh list per case, so that the counts below can be plain 0 or 1.
        ThreeCharts charts;
        SavedTraces traces;
        // Phase, coherence and group delay stay filled in every case, so the first one shows that
        // they are not enough for a save by themselves.
        auto m = measurement (1.0f);
        if (! c.keepImpulse)
            m.impulse.clear();
        if (! c.keepMagnitude)
            m.magnitudeDb.clear();

        EXPECT_EQ (traces.save (m, charts.all), c.saves) << c.what;
        EXPECT_EQ (traces.getSavedTraces().size(), c.saves ? 1u : 0u) << c.what;
        // A refused save must not use up a colour, or the next successful one would skip a palette
        // entry.
        EXPECT_EQ (traces.getTraceColourCounter(), c.saves ? 1 : 0) << c.what;
        // The phase chart has its vector in every case; it only gets it when the save happens.
        EXPECT_EQ (charts.phase.getTraces().size(), c.saves ? 1u : 0u) << c.what;
    }
}

TEST (SavedTraces, SavesAreNumberedByListLengthAndColouredByCounter)
{
    ThreeCharts charts;
    SavedTraces traces;
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE (traces.save (measurement (static_cast<float> (i)), charts.all));

    // Asserted rather than expected, since the loop below indexes three entries.
    ASSERT_EQ (names (traces), (std::vector<juce::String> { saved (1), saved (2), saved (3) }));
    const juce::uint32 firstColours[] = { 0xfffbbf24, 0xff34d399, 0xfff87171 };
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (traces.getSavedTraces()[k].colour, firstColours[k]) << k;
        EXPECT_TRUE (traces.getSavedTraces()[k].visible) << k;
    }

    // Deleting the first leaves two; the next save is numbered by the list's length again, so it
    // repeats the name of the last one, while its colour follows the counter, which a deletion
    // does not wind back.
    ASSERT_TRUE (traces.remove (0, charts.all));
    // The survivors keep the names they were given; a deletion does not renumber them.
    EXPECT_EQ (names (traces), (std::vector<juce::String> { saved (2), saved (3) }));
    EXPECT_EQ (traces.getTraceColourCounter(), 3);
    for (auto* chart : { &charts.impulse, &charts.phase, &charts.magnitude })
        EXPECT_EQ (keys (*chart), (std::vector<juce::String> { saved (2), saved (3) }));

    // Two entries remain, so the new one is numbered 2 + 1 = 3 and repeats an existing name. The
    // counter stands at 3, which picks the fourth palette colour, 0xffa78bfa, and then moves on to
    // 4.
    ASSERT_TRUE (traces.save (measurement (9.0f), charts.all));
    EXPECT_EQ (names (traces), (std::vector<juce::String> { saved (2), saved (3), saved (3) }));
    EXPECT_EQ (traces.getSavedTraces().back().colour, 0xffa78bfa);
    EXPECT_EQ (traces.getTraceColourCounter(), 4);

    // The shared name's overlay now shows the new data on every chart, in the new colour.
    const auto fresh = measurement (9.0f);
    // Pairs each chart with the vector its type draws. The pointers lead into fresh, which
    // therefore has to stay alive until the loop is done.
    const std::pair<const SMTraceStore*, const std::vector<float>*> expected[] = {
        { &charts.impulse, &fresh.impulse },
        { &charts.phase, &fresh.phaseDeg },
        { &charts.magnitude, &fresh.magnitudeDb },
    };
    for (const auto& [chart, data] : expected)
    {
        // Three list entries but two overlays: a chart stores overlays by name, so the second
        // holder of a name replaces the first one's overlay instead of adding another.
        ASSERT_EQ (chart->getTraces().size(), 2u);
        const auto& overlay = chart->getTraces().at (saved (3));
        EXPECT_EQ (overlay.data, *data);
        EXPECT_EQ (overlay.colour, 0xffa78bfa);
        EXPECT_EQ (overlay.peakMs, fresh.delayMs);
    }
}

TEST (SavedTraces, SaveColoursCycleEverySixSaves)
{
    // Thirteen counters cover both wraps: 6 and 12 each come back to the first colour.
    const juce::uint32 palette[] = { 0xfffbbf24, 0xff34d399, 0xfff87171, 0xffa78bfa, 0xff60a5fa, 0xfffd8c73 };
    for (int counter = 0; counter < 13; ++counter)
        EXPECT_EQ (SavedTraces::nextTraceColour (counter), palette[counter % 6]) << counter;

    ThreeCharts charts;
    SavedTraces traces;
    // The tag can stay the same because only names and colours are looked at. The seventh save
    // sees a counter of 6, and 6 % 6 = 0 gives the first colour again, while the number in the
    // name goes on to 7.
    for (int i = 0; i < 7; ++i)
        traces.save (measurement (0.0f), charts.all);
    EXPECT_EQ (traces.getSavedTraces()[6].colour, 0xfffbbf24);
    EXPECT_EQ (traces.getSavedTraces()[6].name, saved (7));
}

TEST (SavedTraces, EachChartGetsTheVectorOfItsViewWithTheSavedTiming)
{
    // One store for each view, so that a single save shows the whole mapping from chart type to
    // vector.
    SMTraceStore impulse { SMChartType::Impulse }, magnitude { SMChartType::Magnitude }, phase { SMChartType::Phase },
        coherence { SMChartType::Coherence }, groupDelay { SMChartType::GroupDelay }, spectrum { SMChartType::Spectrum },
        spectrogram { SMChartType::Spectrogram };
    SavedTraces traces;
    const auto m = measurement (4.0f);
    ASSERT_TRUE (traces.save (m, { &impulse, &magnitude, &phase, &coherence, &groupDelay, &spectrum, &spectrogram }));

    struct Case
    {
        const char* view;
        const SMTraceStore* chart;
        const std::vector<float>* data;
    };
    // A measurement has five vectors for these seven views: spectrum and spectrogram have none of
    // their own and are both given the magnitude.
    const Case cases[] = {
        { "impulse", &impulse, &m.impulse },
        { "magnitude", &magnitude, &m.magnitudeDb },
        { "phase", &phase, &m.phaseDeg },
        { "coherence", &coherence, &m.coherence },
        { "group delay", &groupDelay, &m.groupDelayMs },
        { "spectrum", &spectrum, &m.magnitudeDb },
        { "spectrogram", &spectrogram, &m.magnitudeDb },
    };
    for (const auto& c : cases)
    {
        // Stops the test before at(), which would throw on a missing name.
        ASSERT_EQ (c.chart->getTraces().size(), 1u) << c.view;
        const auto& overlay = c.chart->getTraces().at (saved (1));
        EXPECT_EQ (overlay.data, *c.data) << c.view;
        // The flag is set for the impulse view alone; the other six, though fed by the same save,
        // must have it clear.
        EXPECT_EQ (overlay.isImpulse, c.chart == &impulse) << c.view;
        EXPECT_EQ (overlay.sampleRate, 96000.0) << c.view;
        EXPECT_EQ (overlay.peakMs, m.delayMs) << c.view;
        EXPECT_EQ (overlay.peakIndex, m.peakIndex) << c.view;
        EXPECT_EQ (overlay.colour, 0xfffbbf24) << c.view;
        EXPECT_EQ (overlay.label, saved (1)) << c.view;
        EXPECT_TRUE (overlay.visible) << c.view;
    }

    // The saved record keeps the whole measurement, whichever views the charts show.
    const auto& t = traces.getSavedTraces().front();
    // Read from the list, not from a chart. Coherence and group delay matter here because a screen
    // without those charts has no other place where they survive.
    EXPECT_EQ (t.impulse, m.impulse);
    EXPECT_EQ (t.magnitudeDb, m.magnitudeDb);
    EXPECT_EQ (t.phaseDeg, m.phaseDeg);
    EXPECT_EQ (t.coherence, m.coherence);
    EXPECT_EQ (t.groupDelayMs, m.groupDelayMs);
    EXPECT_EQ (t.delayMs, m.delayMs);
    EXPECT_EQ (t.peakIndex, m.peakIndex);
    EXPECT_EQ (t.sampleRate, m.sampleRate);
}

TEST (SavedTraces, AChartWithoutItsVectorIsSkippedAndKeepsItsOverlayWhenItsViewChanges)
{
    ThreeCharts charts;
    SavedTraces traces;
    auto m = measurement (2.0f);
    // Only the phase is missing, so the save itself still goes ahead; an empty vector is a reason
    // to skip one chart, not to refuse the whole measurement.
    m.phaseDeg.clear();
    ASSERT_TRUE (traces.save (m, charts.all));

    EXPECT_TRUE (charts.phase.getTraces().empty());
    EXPECT_EQ (charts.impulse.getTraces().size(), 1u);
    EXPECT_EQ (charts.magnitude.getTraces().size(), 1u);

    // The impulse chart switched to a frequency view keeps the impulse it was given; the next save
    // gives it the magnitude under the new name.
    charts.impulse.setType (SMChartType::Magnitude);
    // This measurement has its phase, so the phase chart is filled too; what decides the vector
    // for the impulse chart is its type at the moment of the save.
    ASSERT_TRUE (traces.save (measurement (3.0f), charts.all));
    // Changing the type does not convert or drop what is already stored, so one chart can hold
    // overlays of both kinds.
    EXPECT_EQ (charts.impulse.getTraces().at (saved (1)).data, m.impulse);
    // The flag belongs to the overlay and not to the chart, which is how the two kinds in one
    // store stay distinguishable after the switch.
    EXPECT_TRUE (charts.impulse.getTraces().at (saved (1)).isImpulse);
    EXPECT_EQ (charts.impulse.getTraces().at (saved (2)).data, measurement (3.0f).magnitudeDb);
    EXPECT_FALSE (charts.impulse.getTraces().at (saved (2)).isImpulse);
}

TEST (SavedTraces, SwatchStepsThroughTenColoursAndStartsOverFromAnUnknownOne)
{
    // The swatch palette carries on where the save palette wraps: after 0xfffd8c73 a save goes
    // back to 0xfffbbf24, but a click goes on to 0xff2dd4bf. The lookup compares the full 32-bit
    // value, alpha included.
    const std::pair<juce::uint32, juce::uint32> steps[] = {
        { 0xfffbbf24, 0xff34d399 }, { 0xfffd8c73, 0xff2dd4bf }, { 0xff2dd4bf, 0xfffca5a5 }, { 0xffff6eb4, 0xffccff00 },
        { 0xffccff00, 0xfffbbf24 }, // the tenth wraps to the first
        { 0xff4fc3f7, 0xfffbbf24 }, // not in the palette (the live colour)
        { 0x80fbbf24, 0xfffbbf24 }, // the first's colour at another alpha is another colour
    };
    for (const auto& [from, to] : steps)
        EXPECT_EQ (SavedTraces::nextSwatchColour (from), to) << std::hex << from;

    // Ten clicks come back to the start.
    juce::uint32 colour = 0xfffbbf24;
    // This catches a palette of the wrong length: with nine colours, the tenth step would land on
    // the second one instead of the first.
    for (int i = 0; i < 10; ++i)
        colour = SavedTraces::nextSwatchColour (colour);
    EXPECT_EQ (colour, 0xfffbbf24u);
}

TEST (SavedTraces, SwatchClickRecoloursTheTraceOnEveryChart)
{
    ThreeCharts charts;
    SavedTraces traces;
    traces.save (measurement (1.0f), charts.all);
    traces.save (measurement (2.0f), charts.all);

    ASSERT_TRUE (traces.cycleColour (1, charts.all));
    // The step starts from the entry's current colour, not from the save counter.
    EXPECT_EQ (traces.getSavedTraces()[1].colour, 0xfff87171); // 0xff34d399's successor
    EXPECT_EQ (traces.getSavedTraces()[0].colour, 0xfffbbf24);
    for (auto* chart : { &charts.impulse, &charts.phase, &charts.magnitude })
    {
        EXPECT_EQ (chart->getTraces().at (saved (2)).colour, 0xfff87171);
        EXPECT_EQ (chart->getTraces().at (saved (1)).colour, 0xfffbbf24);
    }
    // Recolouring does not take a save colour.
    EXPECT_EQ (traces.getTraceColourCounter(), 2);
}

TEST (SavedTraces, RenameTrimsRestoresBlankTextAndMovesTheOverlays)
{
    ThreeCharts charts;
    SavedTraces traces;
    traces.save (measurement (1.0f), charts.all);
    traces.save (measurement (2.0f), charts.all);

    using Outcome = SavedTraces::RenameOutcome;
    // Expected outcome for a typed text. Blank text and an unchanged name both leave everything as
    // it was, but they are reported differently so the caller can tell when the old name has to be
    // put back.
    struct Case
    {
        juce::String text;
        Outcome outcome;
    };
    // Trimming comes before both decisions: tabs and line breaks count as blank, and the old name
    // padded with spaces still counts as the old name.
    const Case unchanging[] = {
        { "", Outcome::restoreOldName },
        { "   ", Outcome::restoreOldName },
        { "\t\n ", Outcome::restoreOldName },
        { saved (1), Outcome::unchanged },
        { "  " + saved (1) + " ", Outcome::unchanged },
    };
    for (const auto& c : unchanging)
    {
        // All cases share one list, which works because none of them may change it; a case that
        // did would break the name checks that follow.
        EXPECT_EQ (traces.rename (0, c.text, charts.all), c.outcome) << c.text;
        EXPECT_EQ (names (traces), (std::vector<juce::String> { saved (1), saved (2) })) << c.text;
        EXPECT_EQ (keys (charts.magnitude), (std::vector<juce::String> { saved (1), saved (2) })) << c.text;
    }

    const auto newName = u8 ("앞 도어");
    EXPECT_EQ (traces.rename (0, "  " + newName + "\t", charts.all), Outcome::renamed);
    EXPECT_EQ (names (traces), (std::vector<juce::String> { newName, saved (2) }));
    for (auto* chart : { &charts.impulse, &charts.phase, &charts.magnitude })
    {
        // The overlay must exist under the new name before at() is used on it. Together with the
        // next check this shows a move, not a copy.
        ASSERT_EQ (chart->getTraces().count (newName), 1u);
        EXPECT_EQ (chart->getTraces().count (saved (1)), 0u);
        // The label is stored separately from the key, so a rename has to update both.
        EXPECT_EQ (chart->getTraces().at (newName).label, newName);
        EXPECT_EQ (chart->getTraces().at (newName).colour, 0xfffbbf24);
    }
    EXPECT_EQ (charts.phase.getTraces().at (newName).data, measurement (1.0f).phaseDeg);

    // The renamed trace's actions follow its new name.
    ASSERT_TRUE (traces.setVisible (0, false, charts.all));
    // Actions find the overlay through the entry's present name, so key and entry must change
    // together for this to reach it.
    EXPECT_FALSE (charts.magnitude.getTraces().at (newName).visible);
}

TEST (SavedTraces, RenamingOntoAnotherTracesNameLeavesTheOverlaysAlone)
{
    ThreeCharts charts;
    SavedTraces traces;
    traces.save (measurement (1.0f), charts.all);
    traces.save (measurement (2.0f), charts.all);

    // The entry takes the new name even though the charts refuse to move its overlay, so the
    // outcome speaks for the list and not for the charts.
    EXPECT_EQ (traces.rename (0, saved (2), charts.all), SavedTraces::RenameOutcome::renamed);
    EXPECT_EQ (names (traces), (std::vector<juce::String> { saved (2), saved (2) }));
    for (auto* chart : { &charts.impulse, &charts.phase, &charts.magnitude })
    {
        EXPECT_EQ (keys (*chart), (std::vector<juce::String> { saved (1), saved (2) }));
        EXPECT_EQ (chart->getTraces().at (saved (1)).label, saved (1));
    }
    // Comparing the data shows that neither overlay was overwritten, which matching keys alone
    // would not prove.
    EXPECT_EQ (charts.magnitude.getTraces().at (saved (1)).data, measurement (1.0f).magnitudeDb);
    EXPECT_EQ (charts.magnitude.getTraces().at (saved (2)).data, measurement (2.0f).magnitudeDb);

    // Both entries now address the second save's overlay.
    traces.setVisible (0, false, charts.all);
    EXPECT_FALSE (charts.magnitude.getTraces().at (saved (2)).visible);
    EXPECT_TRUE (charts.magnitude.getTraces().at (saved (1)).visible);
}

TEST (SavedTraces, LiveSwitchHidesTheLiveTraceEverywhereAndLeavesTheOverlays)
{
    ThreeCharts charts;
    SavedTraces traces;
    traces.save (measurement (1.0f), charts.all);
    EXPECT_TRUE (traces.isLiveShown());

    traces.setShowLive (false, charts.all);
    EXPECT_FALSE (traces.isLiveShown());
    for (auto* chart : { &charts.impulse, &charts.phase, &charts.magnitude })
    {
        // The live switch is a separate flag on each chart, so turning it off must not touch the
        // visible flag of an overlay or of a list entry.
        EXPECT_FALSE (chart->isLiveShown());
        EXPECT_TRUE (chart->getTraces().at (saved (1)).visible);
    }
    EXPECT_TRUE (traces.getSavedTraces()[0].visible);

    traces.setShowLive (true, charts.all);
    for (auto* chart : { &charts.impulse, &charts.phase, &charts.magnitude })
        EXPECT_TRUE (chart->isLiveShown());
}

TEST (SavedTraces, ShowToggleOfASavedRowHidesOnlyThatTrace)
{
    ThreeCharts charts;
    SavedTraces traces;
    traces.save (measurement (1.0f), charts.all);
    traces.save (measurement (2.0f), charts.all);

    ASSERT_TRUE (traces.setVisible (0, false, charts.all));
    // Visibility is kept twice, in the list entry and in each chart's overlay, and both have to
    // change in the same call.
    EXPECT_FALSE (traces.getSavedTraces()[0].visible);
    EXPECT_TRUE (traces.getSavedTraces()[1].visible);
    for (auto* chart : { &charts.impulse, &charts.phase, &charts.magnitude })
    {
        EXPECT_FALSE (chart->getTraces().at (saved (1)).visible);
        EXPECT_TRUE (chart->getTraces().at (saved (2)).visible);
        EXPECT_TRUE (chart->isLiveShown());
    }

    ASSERT_TRUE (traces.setVisible (0, true, charts.all));
    EXPECT_TRUE (charts.phase.getTraces().at (saved (1)).visible);
}

TEST (SavedTraces, ActionsOutsideTheListDoNothing)
{
    ThreeCharts charts;
    SavedTraces traces;
    traces.save (measurement (1.0f), charts.all);

    // With one entry the only valid index is 0, so 1 is the first position past the end and -1 the
    // last one before the start.
    for (int index : { -1, 1, 1000 })
    {
        EXPECT_FALSE (traces.cycleColour (index, charts.all)) << index;
        EXPECT_FALSE (traces.setVisible (index, false, charts.all)) << index;
        // The text is a perfectly usable name, so the outcome can only come from the index. It has
        // its own value, apart from the one for blank text.
        EXPECT_EQ (traces.rename (index, "x", charts.all), SavedTraces::RenameOutcome::outsideList) << index;
        EXPECT_FALSE (traces.remove (index, charts.all)) << index;
    }
    // Guards the indexing below, and shows that none of the refused removals took the entry.
    ASSERT_EQ (traces.getSavedTraces().size(), 1u);
    EXPECT_EQ (traces.getSavedTraces()[0].name, saved (1));
    EXPECT_EQ (traces.getSavedTraces()[0].colour, 0xfffbbf24);
    EXPECT_TRUE (traces.getSavedTraces()[0].visible);
    for (auto* chart : { &charts.impulse, &charts.phase, &charts.magnitude })
    {
        ASSERT_EQ (keys (*chart), (std::vector<juce::String> { saved (1) }));
        EXPECT_TRUE (chart->getTraces().at (saved (1)).visible);
        EXPECT_EQ (chart->getTraces().at (saved (1)).colour, 0xfffbbf24);
    }
}

TEST (SavedTraces, DeletingMovesLaterTracesUp)
{
    ThreeCharts charts;
    SavedTraces traces;
    for (int i = 1; i <= 3; ++i)
        traces.save (measurement (static_cast<float> (i)), charts.all);

    // Removes the middle entry, so the third moves from index 1 + 1 = 2 to index 1 and brings its
    // own measurement along.
    ASSERT_TRUE (traces.remove (1, charts.all));
    EXPECT_EQ (names (traces), (std::vector<juce::String> { saved (1), saved (3) }));
    EXPECT_EQ (traces.getSavedTraces()[1].magnitudeDb, measurement (3.0f).magnitudeDb);
    EXPECT_EQ (keys (charts.impulse), (std::vector<juce::String> { saved (1), saved (3) }));

    // The same index now hits the former third entry; after that only index 0 is left.
    ASSERT_TRUE (traces.remove (1, charts.all));
    ASSERT_TRUE (traces.remove (0, charts.all));
    EXPECT_TRUE (traces.getSavedTraces().empty());
    EXPECT_TRUE (charts.magnitude.getTraces().empty());
    // The counter stays at three even with an empty list, so the next save would take the fourth
    // colour.
    EXPECT_EQ (traces.getTraceColourCounter(), 3);
}

TEST (SMTraceStore, RenameNeverMergesOrLosesAnOverlay)
{
    // Builds a new two-overlay store for each call, with every label equal to its key. The loop
    // below depends on that to notice a rename that changes one without the other.
    const auto make = [] {
        SMTraceStore store { SMChartType::Magnitude };
        SMTrace a, b;
        a.data = { 1.0f };
        a.label = "a";
        b.data = { 2.0f };
        b.label = "b";
        store.setTrace ("a", a);
        store.setTrace ("b", b);
        return store;
    };

    struct Case
    {
        const char* from;
        const char* to;
        std::vector<juce::String> keysAfter;
    };
    // Only the last case may change anything. In the third, moving would destroy b's overlay, so
    // the store must refuse it and keep both.
    const Case cases[] = {
        { "a", "a", { "a", "b" } }, // same name
        { "zz", "c", { "a", "b" } }, // absent
        { "a", "b", { "a", "b" } }, // onto an existing name
        { "a", "c", { "b", "c" } },
    };
    for (const auto& c : cases)
    {
        auto store = make();
        store.renameTrace (c.from, c.to);
        EXPECT_EQ (keys (store), c.keysAfter) << c.from << " -> " << c.to;
        for (const auto& [name, trace] : store.getTraces())
            EXPECT_EQ (trace.label, name) << c.from << " -> " << c.to;
    }

    auto store = make();
    store.renameTrace ("a", "c");
    // The overlay's contents must travel with it to the new key.
    EXPECT_EQ (store.getTraces().at ("c").data, std::vector<float> { 1.0f });

    // Colour and visibility of an absent name add nothing.
    store.setTraceColour ("nope", 0xff000000);
    store.setTraceVisible ("nope", false);
    EXPECT_EQ (keys (store), (std::vector<juce::String> { "b", "c" }));
}

TEST (TraceList, RowsStackUnderTheLiveRowAndTheContentGrowsWithThem)
{
    struct Case
    {
        int viewportWidth, viewportHeight, saved;
        int rowWidth, contentHeight;
    };
    // Row width is the viewport's less 8: 170 gives 162, and 11 gives 3, the narrowest accepted.
    // Height is the larger of the viewport's and 48 + 40 per saved row, so 8 rows need 368 and
    // stay at 400, while 10 rows need 448.
    const Case cases[] = {
        { 170, 400, 0, 162, 400 },
        { 170, 400, 8, 162, 400 },  // 48 + 320 still fits
        { 170, 400, 10, 162, 448 }, // 48 + 400
        { 170, 0, 0, 162, 48 },
        { 11, 300, 1, 3, 300 },
        { 10, 300, 1, 154, 300 }, // narrower than 11 px: the list's first width
        { 0, 0, 2, 154, 128 },
    };
    for (const auto& c : cases)
    {
        const auto l = TraceList::layout (c.viewportWidth, c.viewportHeight, c.saved);
        EXPECT_EQ (l.rowWidth, c.rowWidth) << c.viewportWidth;
        EXPECT_EQ (l.contentWidth, c.rowWidth) << c.viewportWidth;
        EXPECT_EQ (l.contentHeight, c.contentHeight) << c.viewportHeight << " " << c.saved;
        // The live row covers 4 to 42, and the first saved row starts 2 further down at 44. It
        // does not depend on the viewport's height or on the number of saves.
        EXPECT_EQ (l.liveRow.y, 4);
        EXPECT_EQ (l.liveRow.height, 38);
        EXPECT_EQ (l.liveRow.width, c.rowWidth);
        ASSERT_EQ (l.savedRows.size(), static_cast<size_t> (c.saved));
        for (int k = 0; k < c.saved; ++k)
        {
            const auto& row = l.savedRows[static_cast<size_t> (k)];
            EXPECT_EQ (row.x, 0);
            // The step of 40 is a 38 high row plus a gap of 2. With ten rows the last one starts
            // at 44 + 40 * 9 = 404 and ends at 442, leaving 6 below it in a content height of 448.
            EXPECT_EQ (row.y, 44 + 40 * k) << k;
            EXPECT_EQ (row.width, c.rowWidth);
            EXPECT_EQ (row.height, 38);
        }
    }
}

TEST (TraceList, DelayAndToggleTexts)
{
    // Two decimals, rounded rather than cut: the float nearest to 12.345 lies slightly above it
    // and so gives 12.35. A small negative delay keeps its sign even when its digits round to
    // zero.
    const std::pair<float, const char*> delays[] = {
        { 2.5f, "2.50ms" }, { 7.8349f, "7.83ms" }, { 0.0f, "0.00ms" }, { -0.001f, "-0.00ms" }, { -12.345f, "-12.35ms" },
    };
    for (const auto& [ms, text] : delays)
        EXPECT_EQ (TraceList::delayText (ms), juce::String (text)) << ms;

    EXPECT_EQ (TraceList::toggleTextColour (0xfffbbf24, true), 0xfffbbf24u);
    // A hidden trace keeps its red, green and blue and has its alpha replaced by 0x80, about half;
    // a shown one passes through unchanged.
    EXPECT_EQ (TraceList::toggleTextColour (0xfffbbf24, false), 0x80fbbf24u);
    EXPECT_EQ (TraceList::toggleTextColour (SavedTraces::liveColour, false), 0x804fc3f7u);
}

TEST (SavedTraces, DeletingOneOfTwoNamesakesKeepsTheOtherDrawn)
{
    // Three saves, the first deleted, a fourth save: two entries named "저장 3" share one overlay.
    const auto twoNamesakes = [] (ThreeCharts& charts, SavedTraces& traces)
    {
        // The tags tell the namesakes apart afterwards: index 1 holds the third save with tag 3,
        // and index 2 the fourth with tag 4. The shared overlay shows tag 4, because that save
        // came last.
        for (int i = 1; i <= 3; ++i)
            traces.save (measurement (static_cast<float> (i)), charts.all);
        traces.remove (0, charts.all);
        traces.save (measurement (4.0f), charts.all);
        // A failed assertion here returns from the lambda only, not from the test, and it needs
        // the lambda to return void.
        ASSERT_EQ (names (traces), (std::vector<juce::String> { saved (2), saved (3), saved (3) }));
    };

    struct Case
    {
        int deleted;
        float remainingTag;
    };

    // Deleting index 2 takes away the entry whose data is on the charts, so the overlay has to be
    // refilled from tag 3. Deleting index 1 leaves tag 4, already drawn, and the overlay must not
    // vanish with its namesake.
    for (const auto c : { Case { 2, 3.0f }, Case { 1, 4.0f } })
    {
        ThreeCharts charts;
        SavedTraces traces;
        twoNamesakes (charts, traces);

        ASSERT_TRUE (traces.remove (c.deleted, charts.all));
        // Index 1 is right in both cases: either the later namesake went, or the earlier one did
        // and the later moved up from index 2.
        const auto& remaining = traces.getSavedTraces()[1];
        ASSERT_EQ (remaining.name, saved (3));
        EXPECT_EQ (remaining.magnitudeDb, measurement (c.remainingTag).magnitudeDb) << c.deleted;

        // Still drawn on every chart, with the remaining entry's own data and colour.
        EXPECT_EQ (keys (charts.impulse), (std::vector<juce::String> { saved (2), saved (3) })) << c.deleted;
        EXPECT_EQ (charts.magnitude.getTraces().at (saved (3)).data, remaining.magnitudeDb) << c.deleted;
        EXPECT_EQ (charts.phase.getTraces().at (saved (3)).data, remaining.phaseDeg) << c.deleted;
        // The namesakes were saved with different colours, the third and the fourth of the
        // palette, so a refill that restored only the data would fail here.
        EXPECT_EQ (charts.impulse.getTraces().at (saved (3)).colour, remaining.colour) << c.deleted;
    }
}
