#pragma once

#include "session/model/Measurement.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

// What the time-alignment screen keeps of its sweep measurements: the newest result of every
// channel, the first unclipped one of every channel (the take before any correction), its copy of
// the channel list and the set of channels switched on. The screen derives from it (through
// SweepMeasurement), so these are the screen's own members; other screens and the session file
// read and restore them through the exchange operations below.
//
// Message thread only. Every exported list runs in ascending code-point order of the channel id.
class SweepStore
{
public:
    // One channel's result as the screen keeps it.
    struct ChannelData
    {
        std::vector<float> ir;                  // as Session::Measurement::ir
        std::vector<float> displayMagnitudeDb;  // as the charts show it (smoothing applied)
        std::vector<float> displayPhaseDeg;     // as the charts show it
        std::vector<float> magnitudeDb;         // as measured; exported as magDb
        std::vector<float> phaseDeg;            // as measured; exported as phaseDeg
        float peakTimeMs = 0.0f;                // refined impulse peak inside ir, ms
        float delayMs = 0.0f;                   // arrival time, ms
        float snrDb = 0.0f;
        bool polarityPositive = true;
        float clarity = 0.0f;                   // 0..1; the polarity is certain above 0.25
        bool clipped = false;
        double sampleRate = 48000.0;
        bool visible = true;                    // its traces are shown on the charts
        std::optional<float> levelDb;           // as Session::Measurement::levelDb
    };

    struct ChannelEntry
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0;
    };

    // Above this peak clarity a polarity counts as certain.
    static constexpr float certainClarity = 0.25f;

    SweepStore() = default;
    virtual ~SweepStore() = default;

    SweepStore (const SweepStore&) = delete;
    SweepStore& operator= (const SweepStore&) = delete;

    //==============================================================================================
    // Exchange with the rest of the program

    // One record per result that has both curves, in id order.
    std::vector<Session::Measurement> getResults() const;

    // Copies of every baseline record, in id order.
    std::vector<Session::Measurement> getBaseline() const;

    // Replaces the results (a later record of an id replaces an earlier one), then applies the
    // display options to every entry and refreshes the charts, the delay table and the channel views.
    void setResults (const std::vector<Session::Measurement>& records);

    // Replaces the baseline with these records, clipped ones included. No view changes.
    void setBaseline (const std::vector<Session::Measurement>& records);

    // The baseline becomes every exported result that is not clipped.
    void resetBaselineToCurrent();

    // The channels switched on in the channel screen; rebuilds the channel views.
    void setEnabledChannels (const std::set<juce::String>& ids);

    // Refills the channel list from the process-wide catalogue, every channel in catalogue order.
    void reloadChannelList();

    // The exchange record of a result: name and colour from the channel list (the id itself and
    // white for a channel the list lacks), the curves as measured.
    Session::Measurement makeResult (const juce::String& id, const ChannelData& data) const;

    // The user's colour for the channel, else the list's, else 0xffffffff.
    juce::uint32 colourFor (const juce::String& id) const;

    // The name of the channel in the list, or the id when the list has no such channel.
    juce::String displayNameOf (const juce::String& id) const;

    // Stores a new result of a channel, replacing its earlier one; an unclipped result of a channel
    // without a baseline becomes its baseline.
    void storeResult (const juce::String& id, ChannelData data);

    // Called once per completed channel measurement (never for the loopback calibration) with the
    // impulse response, the sample rate and the curves as displayed.
    std::function<void (const std::vector<float>& ir, double sampleRate,
                        const std::vector<float>& magnitudeDb, const std::vector<float>& phaseDeg)> onResult;

    //==============================================================================================
    std::map<juce::String, ChannelData> results;
    std::map<juce::String, Session::Measurement> baseline;
    std::vector<ChannelEntry> channels;
    std::set<juce::String> enabledIds;
    std::map<juce::String, juce::uint32> colourOverrides;

    // The channel whose quality the gauges show.
    juce::String qualityChannel;

protected:
    // The screen's views. Without a screen the display curves are the measured ones and there is
    // nothing to refresh.
    virtual void applyDisplayOptions (ChannelData& data);
    virtual void refreshCharts() {}
    virtual void refreshDelayTable() {}
    virtual void refreshChannelViews() {}
};
