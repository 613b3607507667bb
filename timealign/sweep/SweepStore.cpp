#include "timealign/sweep/SweepStore.h"

#include "core/ChannelCatalogue.h"

#include <cmath>
#include <utility>

namespace
{
    constexpr juce::uint32 unlistedColour = 0xffffffff;

    // Where the largest absolute sample lies in a restored impulse (the first of equal maxima), ms.
    // Records carry no peak time of their own; the measurement scales the peak to 1, so this finds
    // it again. A rate that is not positive counts as 48 kHz.
    float peakTimeOf (const std::vector<float>& ir, double sampleRate)
    {
        if (ir.empty())
            return 0.0f;

        std::size_t peak = 0;
        float largest = std::abs (ir[0]);

        for (std::size_t i = 1; i < ir.size(); ++i)
        {
            if (std::abs (ir[i]) > largest)
            {
                largest = std::abs (ir[i]);
                peak = i;
            }
        }

        const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
        return static_cast<float> (static_cast<double> (peak) * 1000.0 / rate);
    }
}

//==================================================================================================
SweepStore::SweepStore (SessionModel& model)
    : sessionModel (model)
{
    rebuildViews();

    subscription = sessionModel.subscribe ({ SessionModel::Part::results, SessionModel::Part::enabledChannels },
                                           [this] (SessionModel::Part part)
                                           {
                                               if (part == SessionModel::Part::enabledChannels)
                                               {
                                                   refreshChannelViews();
                                               }
                                               else if (! writingResults)
                                               {
                                                   rebuildViews();
                                                   refreshCharts();
                                                   refreshDelayTable();

                                                   // The cards, lanes, car plan and DSP values would otherwise go on
                                                   // showing the takes replaced (a loaded session's delays beside the
                                                   // old ones) until something else refreshed them.
                                                   refreshChannelViews();
                                               }
                                           });
}

//==================================================================================================
std::vector<Session::Measurement> SweepStore::getResults() const
{
    std::vector<Session::Measurement> records;

    // The list of the moment names and colours the record, whoever wrote it into the model.
    for (const auto& shown : shownResults())
        if (Session::hasCurves (shown.record))
            records.push_back (labelled (shown.record));

    return records;
}

std::vector<Session::Measurement> SweepStore::getBaseline() const
{
    return sessionModel.getBaseline();
}

void SweepStore::setResults (const std::vector<Session::Measurement>& records)
{
    std::vector<Session::Measurement> named;
    named.reserve (records.size());

    for (const auto& record : records)
        named.push_back (labelled (record));

    // The model's notice rebuilds the views and refreshes the screen.
    sessionModel.setResults (named);
}

void SweepStore::setBaseline (const std::vector<Session::Measurement>& records)
{
    sessionModel.setBaseline (records);
}

void SweepStore::resetBaselineToCurrent()
{
    std::vector<Session::Measurement> unclipped;

    for (auto& record : getResults())
        if (! record.clipped)
            unclipped.push_back (std::move (record));

    sessionModel.setBaseline (unclipped);
}

void SweepStore::setEnabledChannels (const std::set<juce::String>& ids)
{
    sessionModel.setEnabledChannels (ids);
}

void SweepStore::reloadChannelList()
{
    channels.clear();

    for (const auto& channel : ChannelCatalogue::instance().channels)
        channels.push_back ({ channel.id, channel.name, channel.colour.getARGB() });

    relabelResults();
}

//==================================================================================================
const Session::Measurement* SweepStore::findResult (const juce::String& id) const
{
    return keptViews.count (id) > 0 ? sessionModel.findResult (id) : nullptr;
}

const SweepStore::ChannelView* SweepStore::findView (const juce::String& id) const
{
    const auto found = keptViews.find (id);
    return found == keptViews.end() ? nullptr : &found->second;
}

std::vector<SweepStore::Shown> SweepStore::shownResults() const
{
    std::vector<Shown> shown;
    shown.reserve (keptViews.size());

    for (const auto& [id, view] : keptViews)
        if (const auto* record = sessionModel.findResult (id))
            shown.push_back ({ id, *record, view });

    return shown;
}

std::optional<SweepStore::ChannelData> SweepStore::takeOf (const juce::String& id) const
{
    const auto* record = findResult (id);
    const auto* view = findView (id);

    if (record == nullptr || view == nullptr)
        return std::nullopt;

    ChannelData data;
    data.ir = record->ir;
    data.magnitudeDb = record->magDb;
    data.phaseDeg = record->phaseDeg;
    data.sampleRate = record->sampleRate;
    data.delayMs = record->delayMs;
    data.latencyMs = record->latencyMs;
    data.snrDb = record->snrDb;
    data.polarityPositive = record->polarityPositive;
    data.clipped = record->clipped;
    data.levelDb = record->levelDb;
    data.displayMagnitudeDb = view->displayMagnitudeDb;
    data.displayPhaseDeg = view->displayPhaseDeg;
    data.peakTimeMs = view->peakTimeMs;
    data.clarity = view->clarity;
    data.visible = view->visible;
    return data;
}

//==================================================================================================
void SweepStore::rebuildViews()
{
    keptViews.clear();

    // The model's takes as they are, shared: the views copy only what they keep.
    for (const auto& take : sessionModel.shareResults())
    {
        const auto& record = *take;
        ChannelData data;
        data.ir = record.ir;
        data.magnitudeDb = record.magDb;
        data.phaseDeg = record.phaseDeg;
        data.sampleRate = record.sampleRate;
        data.peakTimeMs = peakTimeOf (record.ir, record.sampleRate);
        applyDisplayOptions (data);

        ChannelView view;
        view.displayMagnitudeDb = std::move (data.displayMagnitudeDb);
        view.displayPhaseDeg = std::move (data.displayPhaseDeg);
        view.peakTimeMs = data.peakTimeMs;

        // Records keep only whether the polarity was certain; these two clarities give that back.
        view.clarity = record.polarityCertain ? 1.0f : 0.0f;
        view.visible = true;

        keptViews.insert_or_assign (record.id, std::move (view));
    }
}

void SweepStore::reapplyDisplayOptions()
{
    for (auto& [id, view] : keptViews)
    {
        auto data = takeOf (id);

        if (! data.has_value())
            continue;

        applyDisplayOptions (*data);
        view.displayMagnitudeDb = std::move (data->displayMagnitudeDb);
        view.displayPhaseDeg = std::move (data->displayPhaseDeg);
    }
}

bool SweepStore::setTraceShown (const juce::String& id, bool shown)
{
    const auto found = keptViews.find (id);

    if (found == keptViews.end())
        return false;

    found->second.visible = shown;
    return true;
}

void SweepStore::clearResults()
{
    sessionModel.setResults ({});
    sessionModel.setBaseline ({});
}

void SweepStore::relabelResults()
{
    auto records = sessionModel.getResults();
    bool differs = false;

    for (auto& record : records)
    {
        auto named = labelled (record);
        differs = differs || record.name != named.name || record.colour != named.colour;
        record = std::move (named);
    }

    if (! differs)
        return;

    // The same takes under new labels: the views stay as they are.
    const juce::ScopedValueSetter<bool> writing (writingResults, true);
    sessionModel.setResults (records);
}

//==================================================================================================
Session::Measurement SweepStore::makeResult (const juce::String& id, const ChannelData& data) const
{
    Session::Measurement record;
    record.id = id;
    record.name = displayNameOf (id);
    record.colour = colourFor (id);

    // The curves as measured: the display copies carry the screen's smoothing.
    record.ir = data.ir;
    record.magDb = data.magnitudeDb;
    record.phaseDeg = data.phaseDeg;

    record.sampleRate = data.sampleRate;
    record.delayMs = data.delayMs;
    record.latencyMs = data.latencyMs;
    record.snrDb = data.snrDb;
    record.clipped = data.clipped;
    record.polarityPositive = data.polarityPositive;
    record.polarityCertain = data.clarity > certainClarity;
    record.levelDb = data.levelDb;
    return record;
}

const SweepStore::ChannelEntry* SweepStore::listed (const juce::String& id) const
{
    for (const auto& channel : channels)
        if (channel.id == id)
            return &channel;

    return nullptr;
}

Session::Measurement SweepStore::labelled (Session::Measurement record) const
{
    if (const auto* channel = listed (record.id))
        record.name = channel->name;
    else if (record.name.isEmpty())
        record.name = record.id;

    if (const auto chosen = colourOverrides.find (record.id); chosen != colourOverrides.end())
        record.colour = chosen->second;
    else if (const auto* channel = listed (record.id))
        record.colour = channel->colour;

    return record;
}

juce::uint32 SweepStore::colourFor (const juce::String& id) const
{
    if (const auto chosen = colourOverrides.find (id); chosen != colourOverrides.end())
        return chosen->second;

    if (const auto* channel = listed (id))
        return channel->colour;

    if (const auto* record = sessionModel.findResult (id))
        return record->colour;

    return unlistedColour;
}

juce::String SweepStore::displayNameOf (const juce::String& id) const
{
    if (const auto* channel = listed (id))
        return channel->name;

    if (const auto* record = sessionModel.findResult (id); record != nullptr && record->name.isNotEmpty())
        return record->name;

    return id;
}

void SweepStore::storeResult (const juce::String& id, ChannelData data)
{
    auto record = makeResult (id, data);

    ChannelView view;
    view.displayMagnitudeDb = std::move (data.displayMagnitudeDb);
    view.displayPhaseDeg = std::move (data.displayPhaseDeg);
    view.peakTimeMs = data.peakTimeMs;
    view.clarity = data.clarity;
    view.visible = data.visible;
    keptViews.insert_or_assign (id, std::move (view));

    {
        const juce::ScopedValueSetter<bool> writing (writingResults, true);
        sessionModel.setResult (record);
    }

    // The first unclipped take of a channel is its take before correction; later ones never replace it.
    if (! record.clipped && sessionModel.findBaseline (id) == nullptr)
        sessionModel.setBaselineEntry (record);
}

void SweepStore::applyDisplayOptions (ChannelData& data)
{
    data.displayMagnitudeDb = data.magnitudeDb;
    data.displayPhaseDeg = data.phaseDeg;
}
