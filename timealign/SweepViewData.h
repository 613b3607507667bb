#pragma once

#include "core/ChannelCatalogue.h"
#include "timealign/CarPlanView.h"
#include "timealign/ChannelCards.h"
#include "timealign/DspValuesCard.h"
#include "timealign/IRLanes.h"
#include "timealign/SweepChart.h"
#include "timealign/sweep/SweepStore.h"

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// What the time-alignment screen's views show of its results, made from the store alone: the
// displayed curves of a result, the records of the lanes, car plan, cards and DSP values card, and
// the three charts' curves. The screen only hands these to its widgets, so every state, text and
// point can be checked without a screen.
namespace SweepViewData
{
    // The phase combo's items.
    inline constexpr int phaseWithoutArrival = 1;   // "위상: 도달시간 제거"
    inline constexpr int phaseAsMeasured = 2;       // "위상: 원본"

    // Fills the displayed magnitude and phase of a result from its stored curves: the smoothing
    // width in octaves (0 for none) and the phase combo's item id. The stored phase has the peak
    // time taken out; "위상: 원본" puts it back and leaves the phase unsmoothed.
    void applyDisplayOptions (SweepStore::ChannelData& data, double smoothingOctaves, int phaseModeId);

    // The catalogue record of a channel id, or nullptr when the catalogue has none (an ordinary case).
    using ChannelLookup = std::function<const ChannelDef* (const juce::String& id)>;

    // A lookup into a catalogue that must outlive it.
    ChannelLookup lookupIn (const ChannelCatalogue& catalogue);

    struct ChannelViews
    {
        std::vector<IRLanes::Lane> lanes;
        std::vector<CarPlanView::Speaker> speakers;
        std::vector<ChannelCards::Card> cards;
        std::vector<DspValuesCard::Row> dspRows;
    };

    // One record per enabled channel, in channel-list order (the DSP rows only for those with a
    // result), with the delay to add against the latest arrival among them. calibrationMs: the
    // round trip of the loopback calibration that holds for the device in use (none when none
    // does); a card's distance is DspDelays::distanceOf its take against it, "다시 측정하세요"
    // for a take that had another latency taken off.
    ChannelViews channelViews (const SweepStore& store,
                               const std::map<juce::String, int>& outputAssignments,
                               float referenceOffsetMs,
                               std::optional<float> calibrationMs,
                               const ChannelLookup& lookup);

    using KeyedTrace = std::pair<juce::String, SweepChart::Trace>;

    struct ChartCurves
    {
        // Every result in key order, enabled or not; a chart gets a curve only when it has points.
        std::vector<KeyedTrace> impulse;
        std::vector<KeyedTrace> magnitude;
        std::vector<KeyedTrace> phase;

        // The impulse chart's span to show: the earliest and latest arrival less the offset among
        // the visible results; none when no result is visible.
        std::optional<std::pair<float, float>> timeSpan;
    };

    ChartCurves chartCurves (const SweepStore& store, float referenceOffsetMs);

    // The same of results handed over with their labels (any thread: it reads only these).
    ChartCurves chartCurves (const std::vector<SweepStore::Labelled>& results, float referenceOffsetMs);
}
