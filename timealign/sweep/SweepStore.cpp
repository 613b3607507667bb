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
std::vector<Session::Measurement> SweepStore::getResults() const
{
    std::vector<Session::Measurement> records;

    for (const auto& [id, data] : results)
        if (! data.magnitudeDb.empty() && ! data.phaseDeg.empty())
            records.push_back (makeResult (id, data));

    return records;
}

std::vector<Session::Measurement> SweepStore::getBaseline() const
{
    std::vector<Session::Measurement> records;
    records.reserve (baseline.size());

    for (const auto& entry : baseline)
        records.push_back (entry.second);

    return records;
}

void SweepStore::setResults (const std::vector<Session::Measurement>& records)
{
    results.clear();

    for (const auto& record : records)
    {
        ChannelData data;
        data.ir = record.ir;
        data.magnitudeDb = record.magDb;
        data.displayMagnitudeDb = record.magDb;
        data.phaseDeg = record.phaseDeg;
        data.displayPhaseDeg = record.phaseDeg;
        data.sampleRate = record.sampleRate;
        data.delayMs = record.delayMs;
        data.snrDb = record.snrDb;
        data.polarityPositive = record.polarityPositive;
        data.clipped = record.clipped;
        data.levelDb = record.levelDb;

        // Records keep only whether the polarity was certain; these two clarities give that back.
        data.clarity = record.polarityCertain ? 1.0f : 0.0f;
        data.visible = true;
        data.peakTimeMs = peakTimeOf (record.ir, record.sampleRate);

        results.insert_or_assign (record.id, std::move (data));
    }

    for (auto& entry : results)
        applyDisplayOptions (entry.second);

    refreshCharts();
    refreshDelayTable();

    // The cards, lanes, car plan and DSP values would otherwise go on showing the takes replaced
    // (a loaded session's delays beside the old ones) until something else refreshed them.
    refreshChannelViews();
}

void SweepStore::setBaseline (const std::vector<Session::Measurement>& records)
{
    baseline.clear();

    for (const auto& record : records)
        baseline.insert_or_assign (record.id, record);
}

void SweepStore::resetBaselineToCurrent()
{
    baseline.clear();

    for (auto& record : getResults())
        if (! record.clipped)
            baseline.insert_or_assign (record.id, std::move (record));
}

void SweepStore::setEnabledChannels (const std::set<juce::String>& ids)
{
    if (&ids != &enabledIds)
        enabledIds = ids;

    refreshChannelViews();
}

void SweepStore::reloadChannelList()
{
    channels.clear();

    for (const auto& channel : ChannelCatalogue::instance().channels)
        channels.push_back ({ channel.id, channel.name, channel.colour.getARGB() });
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
    record.snrDb = data.snrDb;
    record.clipped = data.clipped;
    record.polarityPositive = data.polarityPositive;
    record.polarityCertain = data.clarity > certainClarity;
    record.levelDb = data.levelDb;
    return record;
}

juce::uint32 SweepStore::colourFor (const juce::String& id) const
{
    if (const auto chosen = colourOverrides.find (id); chosen != colourOverrides.end())
        return chosen->second;

    for (const auto& channel : channels)
        if (channel.id == id)
            return channel.colour;

    return unlistedColour;
}

juce::String SweepStore::displayNameOf (const juce::String& id) const
{
    for (const auto& channel : channels)
        if (channel.id == id)
            return channel.name;

    return id;
}

void SweepStore::storeResult (const juce::String& id, ChannelData data)
{
    const auto& stored = results.insert_or_assign (id, std::move (data)).first->second;

    // The first unclipped take of a channel is its take before correction; later ones never replace it.
    if (! stored.clipped && baseline.count (id) == 0)
        baseline.emplace (id, makeResult (id, stored));
}

void SweepStore::applyDisplayOptions (ChannelData& data)
{
    data.displayMagnitudeDb = data.magnitudeDb;
    data.displayPhaseDeg = data.phaseDeg;
}
