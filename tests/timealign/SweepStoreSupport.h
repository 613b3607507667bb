#pragma once

// The session model behind the time-alignment screen's store, as its tests reach it: a model of a
// store's own, and a channel's result read back from the model the way a map's at would give it.

#include "core/ChannelCatalogue.h"
#include "session/model/SessionModel.h"
#include "timealign/sweep/SweepStore.h"

#include <map>
#include <set>
#include <stdexcept>

namespace sweeptest
{
    // A model for a store or screen of its own. Derive from it first, so that the model exists
    // before the store that refers to it and goes after it.
    struct OwnModel
    {
        SessionModel model;
    };

    // A small record of a channel's take: a three-sample impulse, its curves, the arrival time.
    inline Session::Measurement smallRecord (const juce::String& id, float delayMs, bool clipped = false)
    {
        Session::Measurement m;
        m.id = id;
        m.name = id;
        m.ir = { 0.25f, 1.0f, -0.5f };
        m.magDb = { -6.0f, 0.0f, 1.5f };
        m.phaseDeg = { 0.0f, -45.0f, 170.0f };
        m.delayMs = delayMs;
        m.clipped = clipped;
        return m;
    }

    // The channel's record in the store's model; std::out_of_range without one.
    inline const Session::Measurement& resultOf (const SweepStore& store, const juce::String& id)
    {
        if (const auto* record = store.findResult (id))
            return *record;

        throw std::out_of_range ("no result of " + id.toStdString());
    }

    // What the store keeps of the channel's result beside the record; std::out_of_range without one.
    inline const SweepStore::ChannelView& viewOf (const SweepStore& store, const juce::String& id)
    {
        if (const auto* view = store.findView (id))
            return *view;

        throw std::out_of_range ("no result of " + id.toStdString());
    }

    // The channel's take as the screen has it, put together from its record and its view;
    // std::out_of_range without one.
    inline SweepStore::ChannelData takeAt (const SweepStore& store, const juce::String& id)
    {
        if (auto take = store.takeOf (id))
            return std::move (*take);

        throw std::out_of_range ("no result of " + id.toStdString());
    }

    // Every take, by channel id.
    inline std::map<juce::String, SweepStore::ChannelData> takesOf (const SweepStore& store)
    {
        std::map<juce::String, SweepStore::ChannelData> takes;

        for (const auto& shown : store.shownResults())
            takes.emplace (shown.id, takeAt (store, shown.id));

        return takes;
    }

    // Every channel of the catalogue switched on in the model, as the channel screen's "all on" leaves it.
    inline void enableEveryChannel (SessionModel& model)
    {
        std::set<juce::String> ids;

        for (const auto& channel : ChannelCatalogue::instance().channels)
            ids.insert (channel.id);

        model.setEnabledChannels (ids);
    }
}
