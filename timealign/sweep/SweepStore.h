#pragma once

#include "session/model/Measurement.h"
#include "session/model/SessionModel.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

// What the time-alignment screen keeps of its sweep measurements. The results themselves (the
// newest take of every channel), the baseline (the first unclipped take of every channel: the take
// before any correction) and the set of channels switched on live in the session model; the store
// writes a take there the moment it has one, reads them back for its views and keeps beside them
// only what the views draw and the records cannot carry: the displayed curves, the peak time, the
// peak clarity and whether a channel's traces are shown. It also keeps its copy of the channel list
// and the user's trace colours.
//
// The views follow the model: a change of the results made elsewhere (a restored session) rebuilds
// them as setResults does, a change of the enabled set rebuilds the channel views. The screen
// derives from this class (through SweepProcessing).
//
// Message thread only. Every exported list runs in ascending code-point order of the channel id.
class SweepStore
{
public:
    // One channel's take as a measurement makes it: its record's values and the screen's view of it.
    struct ChannelData
    {
        std::vector<float> ir;                  // as Session::Measurement::ir
        std::vector<float> displayMagnitudeDb;  // as the charts show it (smoothing applied)
        std::vector<float> displayPhaseDeg;     // as the charts show it
        std::vector<float> magnitudeDb;         // as measured; exported as magDb
        std::vector<float> phaseDeg;            // as measured; exported as phaseDeg
        float peakTimeMs = 0.0f;                // refined impulse peak inside ir, ms
        float delayMs = 0.0f;                   // arrival time, ms
        std::optional<float> latencyMs;         // as Session::Measurement::latencyMs
        float snrDb = 0.0f;
        bool polarityPositive = true;
        float clarity = 0.0f;                   // 0..1; the polarity is certain above 0.25
        bool clipped = false;
        double sampleRate = 48000.0;
        bool visible = true;                    // its traces are shown on the charts
        std::optional<float> levelDb;           // as Session::Measurement::levelDb
    };

    // What the store keeps of a result besides its record in the model.
    struct ChannelView
    {
        std::vector<float> displayMagnitudeDb;
        std::vector<float> displayPhaseDeg;
        float peakTimeMs = 0.0f;
        float clarity = 0.0f;                   // the record keeps only whether it is above certainClarity
        bool visible = true;
    };

    // A result as the views use it. Both point into their owners: valid until the next change of
    // the results.
    struct Shown
    {
        const juce::String& id;
        const Session::Measurement& record;
        const ChannelView& view;
    };

    struct ChannelEntry
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0;
    };

    // Above this peak clarity a polarity counts as certain.
    static constexpr float certainClarity = 0.25f;

    // The model must outlive the store. Views are made for the results the model already holds.
    explicit SweepStore (SessionModel& model);
    virtual ~SweepStore() = default;

    SweepStore (const SweepStore&) = delete;
    SweepStore& operator= (const SweepStore&) = delete;

    //==============================================================================================
    // Exchange with the rest of the program

    // One record per result that has both curves, in id order, named and coloured from the channel
    // list as it is now (a channel the list lacks keeps the record's own name and colour).
    std::vector<Session::Measurement> getResults() const;

    // The model's baseline.
    std::vector<Session::Measurement> getBaseline() const;

    // Replaces the results in the model (a later record of an id replaces an earlier one); the
    // views follow: the display options applied to every entry, the charts, the delay table and
    // the channel views refreshed.
    void setResults (const std::vector<Session::Measurement>& records);

    // Replaces the model's baseline with these records, clipped ones included. No view changes.
    void setBaseline (const std::vector<Session::Measurement>& records);

    // The baseline becomes every exported result that is not clipped.
    void resetBaselineToCurrent();

    // The channels switched on in the channel screen, into the model; the channel views follow.
    void setEnabledChannels (const std::set<juce::String>& ids);

    const std::set<juce::String>& getEnabledChannels() const noexcept { return sessionModel.getEnabledChannels(); }

    // Refills the channel list from the process-wide catalogue, every channel in catalogue order;
    // the results in the model take the names and colours it gives.
    void reloadChannelList();

    // The exchange record of a result: name and colour as displayNameOf and colourFor give them,
    // the curves as measured.
    Session::Measurement makeResult (const juce::String& id, const ChannelData& data) const;

    // The user's colour for the channel, else the list's, else its result's in the model, else
    // 0xffffffff.
    juce::uint32 colourFor (const juce::String& id) const;

    // The name of the channel in the list, else its result's in the model, else the id.
    juce::String displayNameOf (const juce::String& id) const;

    // Stores a new result of a channel in the model, replacing its earlier one; an unclipped result
    // of a channel without a baseline becomes its baseline.
    void storeResult (const juce::String& id, ChannelData data);

    //==============================================================================================
    // The results as the views read them

    bool hasResults() const noexcept { return ! keptViews.empty(); }
    std::size_t numResults() const noexcept { return keptViews.size(); }
    bool hasResult (const juce::String& id) const { return keptViews.count (id) > 0; }

    // The channel's record in the model, or nullptr.
    const Session::Measurement* findResult (const juce::String& id) const;

    // What the store keeps of the channel's result, or nullptr.
    const ChannelView* findView (const juce::String& id) const;

    // Every result in id order.
    std::vector<Shown> shownResults() const;

    // The take of a channel put together again from its record and its view; none without a result.
    std::optional<ChannelData> takeOf (const juce::String& id) const;

    // Called once per completed channel measurement (never for the loopback calibration) with the
    // impulse response, the sample rate and the curves as displayed.
    std::function<void (const std::vector<float>& ir, double sampleRate,
                        const std::vector<float>& magnitudeDb, const std::vector<float>& phaseDeg)> onResult;

    //==============================================================================================
    std::vector<ChannelEntry> channels;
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

    // Applies the display options to every result again (after the options changed).
    void reapplyDisplayOptions();

    // Shows or hides a result's traces; false when the channel has no result.
    bool setTraceShown (const juce::String& id, bool shown);

    // Empties the results and the baseline in the model; the views follow.
    void clearResults();

    // Gives the model's results the names and colours of the channel list and the user's colours,
    // where they differ.
    void relabelResults();

    SessionModel& sessionModel;

private:
    // The record under the list's name and colour (the user's colour first). A channel the list
    // lacks keeps the record's own name (the id when it has none) and colour: a session from
    // another installation names channels this one never had.
    Session::Measurement labelled (Session::Measurement record) const;
    const ChannelEntry* listed (const juce::String& id) const;

    // The views made again from the model's results, as a restored record has them: the peak found
    // again, a clarity of 1 or 0 for a certain or an uncertain polarity, every trace shown.
    void rebuildViews();

    std::map<juce::String, ChannelView> keptViews;

    // Set while the store writes results it has already made the views of.
    bool writingResults = false;

    SessionModel::Subscription subscription;
};
