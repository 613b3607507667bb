// How the time-alignment store makes its views of the model's takes: at once where it wrote the
// takes itself, on its worker where they changed elsewhere (a loaded session), and how views made
// there take the place of the kept ones.

#include "timealign/sweep/SweepStore.h"

#include "core/ParallelTasks.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace
{
    // Where the peak lies in a restored impulse, ms. Records carry no peak time of their own; the
    // measurement scales the peak to 1, so its largest absolute sample finds it again. A rate that is
    // not positive counts as 48 kHz.
    float peakTimeOf (int peakIndex, double sampleRate)
    {
        const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
        return static_cast<float> (static_cast<double> (peakIndex) * 1000.0 / rate);
    }
}

// Views given way. The last reference to a loaded session's takes (over 100 MB at 19 channels)
// may be in them, and freeing that much is no work for the message thread: every job of the
// store's worker drops what has come here before it starts on anything else.
struct SweepStore::Retired
{
    void add (Views views)
    {
        const std::lock_guard<std::mutex> hold (lock);
        waiting.push_back (std::move (views));
    }

    void add (std::vector<SharedCurve> released)
    {
        const std::lock_guard<std::mutex> hold (lock);
        curves.push_back (std::move (released));
    }

    bool holdsAny()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return ! waiting.empty() || ! baselines.empty() || ! curves.empty();
    }

    void add (std::vector<Session::Takes::Shared> takes)
    {
        const std::lock_guard<std::mutex> hold (lock);
        baselines.push_back (std::move (takes));
    }

    void drop()
    {
        std::vector<Views> going;
        std::vector<std::vector<Session::Takes::Shared>> goingBaselines;
        std::vector<std::vector<SharedCurve>> goingCurves;
        {
            const std::lock_guard<std::mutex> hold (lock);
            going.swap (waiting);
            goingBaselines.swap (baselines);
            goingCurves.swap (curves);
        }
        // Freed here, outside the lock.
    }

private:
    std::mutex lock;
    std::vector<Views> waiting;
    std::vector<std::vector<Session::Takes::Shared>> baselines;
    std::vector<std::vector<SharedCurve>> curves;
};

std::shared_ptr<SweepStore::Retired> SweepStore::makeRetired()
{
    return std::make_shared<Retired>();
}

//==================================================================================================
SweepStore::Views SweepStore::viewsOf (const std::vector<Session::Takes::Shared>& takes, const DisplayOptions& options,
                                       const std::atomic<bool>* cancelled)
{
    std::vector<Kept> made (takes.size());

    // The channels are independent: each smoothed on a thread of its own where one is free.
    ParallelTasks::run (takes.size(), [&] (std::size_t i)
    {
        if (cancelled != nullptr && cancelled->load())
            return;

        const auto& record = *takes[i];

        // The impulse is read where it lies; only the curves the options change are copied.
        ChannelData data;
        data.magnitudeDb = record.magDb;
        data.phaseDeg = record.phaseDeg;
        data.sampleRate = record.sampleRate;
        const auto peakIndex = peakIndexOf (record.ir);
        data.peakTimeMs = peakTimeOf (peakIndex, record.sampleRate);
        options (data);

        auto& kept = made[i];
        kept.take = takes[i];
        kept.view.displayMagnitudeDb = std::move (data.displayMagnitudeDb);
        kept.view.displayPhaseDeg = std::move (data.displayPhaseDeg);
        kept.view.peakTimeMs = data.peakTimeMs;
        kept.view.peakIndex = peakIndex;

        // Records keep only whether the polarity was certain; these two clarities give that back.
        kept.view.clarity = record.polarityCertain ? 1.0f : 0.0f;
        kept.view.visible = true;
    });

    Views views;

    for (auto& kept : made)
        if (kept.take != nullptr)
            views.insert_or_assign (kept.take->id, std::move (kept));

    return views;
}

std::map<juce::String, Session::Takes::Shared> SweepStore::modelTakes() const
{
    std::map<juce::String, Session::Takes::Shared> byId;

    for (auto& take : sessionModel.shareResults())
        byId.insert_or_assign (take->id, std::move (take));

    return byId;
}

//==================================================================================================
void SweepStore::rebuildViews()
{
    // Views still being made are of older results.
    ++resultsGeneration;

    if (remaking)
        viewWorker.cancel();

    remaking = false;
    writtenWhileRemaking.clear();
    relabelledWhileRemaking = false;
    replaceViews (viewsOf (sessionModel.shareResults(), displayOptions()));
}

void SweepStore::remakeViews()
{
    const auto generation = ++resultsGeneration;
    remaking = true;
    relabelledWhileRemaking = false;   // the job takes the labels of the moment

    // The job reads only what it is handed: the takes shared and the options as values. Its views
    // land through the worker, which never calls a landing once it is destroyed with the store.
    viewWorker.submit ([this, generation, takes = sessionModel.shareResults(), options = displayOptions(), charts = chartWork(),
                        list = channels, colours = colourOverrides, bin = retired]
                       (const std::atomic<bool>& cancelled) -> AnalysisWorker::Landing
    {
        bin->drop();
        auto made = std::make_shared<Views> (viewsOf (takes, options, &cancelled));

        if (cancelled.load())
            return {};

        // The charts' curves of these views, worked out here too: tens of milliseconds at 19
        // channels of 4 s sweeps.
        std::function<void()> showCharts;

        if (charts != nullptr)
        {
            std::vector<Labelled> labelled;
            labelled.reserve (made->size());

            for (const auto& [id, result] : *made)
            {
                auto [name, colour] = labelIn (*result.take, list, colours);
                labelled.push_back ({ id, *result.take, result.view, colour, std::move (name) });
            }

            showCharts = charts (labelled);
        }

        if (cancelled.load())
            return {};

        return [this, generation, made, showCharts = std::move (showCharts)]
        {
            viewsMade (generation, std::move (*made), showCharts);
        };
    });
}

void SweepStore::viewsMade (std::uint64_t generation, Views made, std::function<void()> showCharts)
{
    // A newer change of the results came meanwhile: its own views follow.
    if (generation != resultsGeneration)
        return;

    remaking = false;

    // The model may have changed since the job read it only through the store's own writes (any
    // other change started a newer job): a take measured meanwhile keeps the view the measurement
    // made, and takes given new labels are the same curves the job made views of. So every take is
    // the model's as it is now.
    Views views;

    for (auto& [id, take] : modelTakes())
    {
        if (writtenWhileRemaking.count (id) > 0)
        {
            if (const auto written = kept.find (id); written != kept.end())
            {
                views.insert_or_assign (id, Kept { take, std::move (written->second.view) });
                continue;
            }
        }

        if (const auto found = made.find (id); found != made.end())
            views.insert_or_assign (id, Kept { take, std::move (found->second.view) });
    }

    // The charts worked out on the worker hold while nothing the store wrote meanwhile changed them.
    const bool chartsHold = showCharts != nullptr && writtenWhileRemaking.empty() && ! relabelledWhileRemaking;
    writtenWhileRemaking.clear();
    relabelledWhileRemaking = false;
    replaceViews (std::move (views));

    if (chartsHold)
        showCharts();
    else
        refreshCharts();

    refreshDelayTable();

    // The cards, lanes, car plan and DSP values would otherwise go on showing the takes replaced (a
    // loaded session's delays beside the old ones) until something else refreshed them.
    refreshChannelViews();
}

void SweepStore::replaceViews (Views views)
{
    std::swap (kept, views);

    if (! views.empty())
        retired->add (std::move (views));

    // A baseline given way while the views were made may wait here too.
    if (retired->holdsAny())
        dropRetired();
}

void SweepStore::baselineReplaced()
{
    auto previous = std::exchange (keptBaseline, sessionModel.shareBaseline());

    if (previous.empty())
        return;

    retired->add (std::move (previous));
    dropRetired();
}

void SweepStore::dropLater (std::vector<SharedCurve> curves)
{
    if (curves.empty())
        return;

    retired->add (std::move (curves));
    dropRetired();
}

void SweepStore::dropRetired()
{
    // A job making views drops them before its own work, or they go with the job after its
    // landing; the job must not be replaced by this one.
    if (remaking)
        return;

    // At most an earlier job like this one waits, which this one replaces.
    viewWorker.submit ([bin = retired] (const std::atomic<bool>&)
                       {
                           bin->drop();
                           return AnalysisWorker::Landing ([] {});
                       });
}
