/*
 * Turns measured results into what the screen's widgets draw, with no widget involved.
 * applyDisplayOptions derives the displayed curves from the stored ones, and chartCurves later
 * reads those displayed curves, so the options must be applied before the charts are built.
 * channelViews walks the enabled channels twice, first to gather arrivals and then to fill the
 * lane, speaker and card of each channel from one shared set of flags. Lanes and impulse traces
 * both subtract the same reference offset from a take's arrival, which keeps their time axes in
 * step.
 */
#include "timealign/SweepViewData.h"

#include "core/DspDelays.h"
#include "core/LevelText.h"
#include "core/PhaseAnalysis.h"
#include "core/Utf8.h"
#include "timealign/sweep/DelayTableAnalysis.h"
#include "timealign/sweep/SweepAnalysis.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Every time-alignment number keeps its minus when it rounds to zero: a hair early reads "-0.00".
    juce::String fixed (double value, int decimals)
    {
        return LevelText::fixed (value, decimals, LevelText::NegativeZero::keepMinus);
    }
}

namespace SweepViewData
{
    void applyDisplayOptions (SweepStore::ChannelData& data, double smoothingOctaves, int phaseModeId)
    {
        // Starting again from the stored curves keeps repeated calls from smoothing an already
        // smoothed curve, and lets a width of 0 bring the unsmoothed one back.
        data.displayMagnitudeDb = data.magnitudeDb;
        data.displayPhaseDeg = data.phaseDeg;

        const bool smooth = smoothingOctaves > 0.0;

        if (phaseModeId == phaseAsMeasured)
        {
            // The phase as recorded, arrival rotation included: smoothing it would only average
            // that rotation away, so it stays as it is.
            applyDelayToPhase (data.displayPhaseDeg, data.sampleRate, -static_cast<double> (data.peakTimeMs));

            if (smooth)
                SweepAnalysis::smoothFractionalOctave (data.displayMagnitudeDb, smoothingOctaves);

            return;
        }

        // Any id other than phaseAsMeasured ends up here, including the 0 a JUCE combo gives when
        // nothing is selected.
        if (smooth)
        {
            SweepAnalysis::smoothFractionalOctave (data.displayMagnitudeDb, smoothingOctaves);
            smoothPhaseFractionalOctave (data.displayPhaseDeg, data.sampleRate, static_cast<float> (smoothingOctaves));
        }
    }

    ChannelLookup lookupIn (const ChannelCatalogue& catalogue)
    {
        return [&catalogue] (const juce::String& id) { return catalogue.findById (id); };
    }

    ChannelViews channelViews (const SweepStore& store,
                               const std::map<juce::String, int>& outputAssignments,
                               float referenceOffsetMs,
                               std::optional<float> calibrationMs,
                               const ChannelLookup& lookup)
    {
        // The two lists grow together, so index k means the same channel in enabled, arrivals and
        // delaysToAdd. The pointers refer into store.channels, which must not change during the
        // call.
        std::vector<const SweepStore::ChannelEntry*> enabled;
        std::vector<DspDelays::Arrival> arrivals;
        const auto& enabledIds = store.getEnabledChannels();

        for (const auto& entry : store.channels)
        {
            // Skipping here also keeps a disabled channel's arrival out of the delays worked out
            // for the others.
            if (enabledIds.count (entry.id) == 0)
                continue;

            enabled.push_back (&entry);

            // Only a channel with a result counts towards the furthest; one without gets nothing to add.
            const auto* record = store.findResult (entry.id);
            arrivals.push_back ({ record != nullptr ? record->delayMs : 0.0f, record != nullptr });
        }

        // Each delay is taken against the latest arrival, so all arrivals must be known before the
        // first view can be filled; hence the second loop.
        const auto delaysToAdd = DspDelays::delaysToAdd (arrivals);

        ChannelViews views;
        views.lanes.reserve (enabled.size());
        views.speakers.reserve (enabled.size());
        views.cards.reserve (enabled.size());

        for (size_t k = 0; k < enabled.size(); ++k)
        {
            const auto* entry = enabled[k];
            const auto* data = store.findResult (entry->id);
            const auto* view = store.findView (entry->id);
            const auto name = store.displayNameOf (entry->id);

            // Both the record and its view must exist. The flags below test this first, which is
            // what keeps them from dereferencing a null pointer.
            const bool measured = data != nullptr && view != nullptr;
            const bool uncertain = measured && ! DelayTableAnalysis::isCertain (view->clarity);
            // Inverted is claimed only for a certain polarity, so inverted and uncertain are never
            // both true and their order in the state choices below does not matter.
            const bool inverted = measured && ! uncertain && ! data->polarityPositive;
            const bool clipped = measured && data->clipped;
            const bool hidden = measured && ! view->visible;
            const double delayToAdd = measured ? delaysToAdd[k] : 0.0;

            IRLanes::Lane lane;
            lane.id = entry->id;
            lane.name = name;
            lane.hasResult = measured;
            lane.inverted = inverted;
            lane.uncertain = uncertain;
            lane.clipped = clipped;
            lane.hidden = hidden;

            if (measured)
            {
                // The take's own curve and the peak its view found: nothing here runs over the
                // samples, so a landing of 19 long takes costs the message thread no more than 19 short.
                lane.ir = SharedCurve::of (store.shareResult (entry->id), data->ir);
                lane.sampleRate = data->sampleRate;
                lane.peakIndex = view->peakIndex;
                // An arrival of 7.5 ms with an offset of 2.0 ms puts the peak at 5.5 ms, the same
                // figure chartCurves uses for the impulse trace.
                lane.peakTimeMs = data->delayMs - referenceOffsetMs;
                lane.delayToAddMs = static_cast<float> (delayToAdd);
            }

            views.lanes.push_back (std::move (lane));

            CarPlanView::Speaker speaker;
            speaker.id = entry->id;

            // An empty lookup is allowed; it is tested first because calling an empty
            // std::function throws.
            if (const auto* def = lookup ? lookup (entry->id) : nullptr)
            {
                speaker.label = CarPlanView::speakerLabel (*def);
                speaker.driverType = def->driverType;
                speaker.side = def->side;
                speaker.group = def->group;
            }
            else
            {
                // A channel the catalogue does not know still gets a speaker, under its display
                // name and with fixed codes, while its group keeps the default.
                speaker.label = name;
                speaker.driverType = 5;
                speaker.side = 3;
            }

            if (measured)
            {
                // Clipping outranks a reversed polarity, so a take that is both shows Warning here
                // and Overload on its card.
                speaker.state = (uncertain || clipped) ? CarPlanView::Warning
                              : inverted               ? CarPlanView::Reversed
                                                       : CarPlanView::Done;

                // The arrival of a clipped take is not offered as a delay to enter, so its text
                // stays empty.
                if (! clipped)
                    speaker.delayText = "+" + fixed (delayToAdd, 2);
            }

            views.speakers.push_back (std::move (speaker));

            ChannelCards::Card card;
            card.id = entry->id;
            card.name = name;
            card.hidden = hidden;

            if (! measured)
            {
                card.state = ChannelCards::Waiting;
                card.delayText = "- ms";
                card.snrText = u8 ("누르면 측정");
            }
            else
            {
                // The first match wins, with clipping ahead of both polarity states.
                card.state = clipped   ? ChannelCards::Overload
                           : inverted  ? ChannelCards::PolarityReversed
                           : uncertain ? ChannelCards::CheckPolarity
                                       : ChannelCards::Done;
                // A delay of 1.234 ms reads "+1.23 ms"; a clipped take asks for a new measurement
                // instead.
                card.delayText = clipped ? u8 ("재측정") : "+" + fixed (delayToAdd, 2) + " ms";
                card.snrText = "SNR " + fixed (data->snrDb, 0) + " dB";

                // Worked from the arrival itself, not from the lane's peak time, so moving the
                // reference offset leaves the distance alone. Any state other than the two below
                // leaves the text empty.
                const auto distance = DspDelays::distanceOf (data->delayMs, data->latencyMs, calibrationMs);

                if (distance.state == DspDelays::Distance::State::metres)
                    card.distanceText = u8 ("≈") + fixed (distance.metres, 2) + " m";
                else if (distance.state == DspDelays::Distance::State::measureAgain)
                    card.distanceText = u8 ("다시 측정하세요");
            }

            // Outputs are stored from 0 and shown from 1, so a stored 0 reads "Out 1". This
            // applies to channels not yet measured too.
            if (const auto assigned = outputAssignments.find (entry->id); assigned != outputAssignments.end())
                card.outputText = "Out " + juce::String (assigned->second + 1);

            views.cards.push_back (std::move (card));
        }

        // These rows come from a walk of their own over the store, so row k here need not belong
        // to card k.
        for (auto& row : DelayTableAnalysis::cardRows (store))
            views.dspRows.push_back ({ std::move (row.name), std::move (row.polarityText),
                                       std::move (row.delayText), row.warn });

        return views;
    }

    // Adds each result's colour and name, then leaves the curves to the overload below, which
    // chartWork calls directly; both routes therefore give the same points.
    ChartCurves chartCurves (const SweepStore& store, float referenceOffsetMs)
    {
        std::vector<SweepStore::Labelled> results;

        for (const auto& [id, record, view] : store.shownResults())
            results.push_back ({ id, record, view, store.colourFor (id), store.displayNameOf (id) });

        return chartCurves (results, referenceOffsetMs);
    }

    ChartCurves chartCurves (const std::vector<SweepStore::Labelled>& results, float referenceOffsetMs)
    {
        ChartCurves curves;
        float earliest = 0.0f, latest = 0.0f;
        bool anyVisible = false;

        for (const auto& result : results)
        {
            const auto& id = result.id;
            const auto& data = result.record;
            const auto& view = result.view;
            SweepChart::Trace base;
            base.colour = result.colour;
            base.name = result.name;
            // A hidden result still gets its traces, marked as not visible; only the time span
            // leaves it out.
            base.visible = view.visible;

            const float arrival = data.delayMs - referenceOffsetMs;

            if (! data.ir.empty())
            {
                auto trace = base;
                const auto k0 = view.peakIndex;
                const auto n = data.ir.size();
                trace.xs.resize (n);
                trace.ys = data.ir;

                // With the peak at sample 480, a rate of 48000 and an arrival of 5.0 ms, sample
                // 480 lands at 5.0 ms, sample 528 at 6.0 and sample 0 at -5.0. The index becomes a
                // double before the subtraction, so samples ahead of the peak go negative instead
                // of wrapping round.
                for (size_t k = 0; k < n; ++k)
                    trace.xs[k] = static_cast<float> ((static_cast<double> (k) - k0) * 1000.0 / data.sampleRate
                                                      + static_cast<double> (arrival));

                curves.impulse.emplace_back (id, std::move (trace));
            }

            // Bin 0 is left out: the frequency axes are logarithmic.
            // The phase shares the magnitude's bin width, as both come from the same transform.
            const auto bins = view.displayMagnitudeDb.size();
            // The bins run from 0 Hz to half the sample rate inclusive: 1025 bins at 48000 Hz are
            // 24000 / 1024 = 23.4375 Hz apart. Below two bins the divisor is 1, which avoids a
            // division by zero and an unsigned wrap.
            const double binWidth = data.sampleRate / 2.0 / static_cast<double> (bins < 2 ? 1 : bins - 1);

            const auto fromBinOne = [&] (const std::vector<float>& values, std::vector<KeyedTrace>& into)
            {
                // Two values are the least that leave a point once bin 0 is dropped, so no empty
                // trace is added.
                if (values.size() < 2)
                    return;

                auto trace = base;

                for (size_t i = 1; i < values.size(); ++i)
                {
                    trace.xs.push_back (static_cast<float> (static_cast<double> (i) * binWidth));
                    trace.ys.push_back (values[i]);
                }

                into.emplace_back (id, std::move (trace));
            };

            fromBinOne (view.displayMagnitudeDb, curves.magnitude);
            fromBinOne (view.displayPhaseDeg, curves.phase);

            if (view.visible)
            {
                // The first visible arrival replaces the initial zeros instead of being compared
                // with them; otherwise arrivals of 3 and 5 ms would give a span starting at 0.
                earliest = anyVisible ? std::min (earliest, arrival) : arrival;
                latest = anyVisible ? std::max (latest, arrival) : arrival;
                anyVisible = true;
            }
        }

        // Without a visible result the span stays unset, and showChartCurves then leaves the
        // impulse chart's time range as it was.
        if (anyVisible)
            curves.timeSpan = std::make_pair (earliest, latest);

        return curves;
    }
}
