#pragma once

#include "core/AnalysisWorker.h"
#include "core/SharedCurve.h"
#include "session/model/Measurement.h"
#include "session/model/SessionModel.h"
#include "session/model/Takes.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// What the time-alignment screen keeps of its sweep measurements. The results themselves (the
// newest take of every channel), the baseline (the first unclipped take of every channel: the take
// before any correction) and the set of channels switched on live in the session model; the store
// writes a take there the moment it has one, reads them back for its views and keeps beside them
// only what the views draw and the records cannot carry: the displayed curves, the peak time, the
// peak clarity and whether a channel's traces are shown. It also keeps its copy of the channel list
// and the user's trace colours.
//
// The views follow the model. A change of the results made elsewhere (a restored session) makes
// them again on the store's worker: the smoothing of 19 channels of 4 s sweeps costs several
// frames, too long for the message thread. Until they land, the store goes on showing the views it
// had together with the takes they were made from (it holds them shared, beside the views), never
// a new record beside an old view; when they land, the charts, the delay table and the channel
// views are refreshed. A newer change meanwhile drops the older views. What the store writes
// itself (setResults, a measurement, new labels) changes the views at once. A change of the
// enabled set rebuilds the channel views (while views are being made, when they land). A baseline
// replaced, like views replaced, is freed on the worker: the store holds the one it last saw. The
// screen derives from this class (through SweepProcessing).
//
// Message thread only, but for the view jobs on the worker, which read only the takes and the
// display options handed to them. Every exported list runs in ascending code-point order of the
// channel id.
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
        int peakIndex = 0;                      // the impulse response's peakIndexOf, found when the view is made
        float clarity = 0.0f;                   // the record keeps only whether it is above certainClarity
        bool visible = true;
    };

    // A result as the views use it. Both point into the store's kept results: valid until its views
    // change (a take written, or views made again landing).
    struct Shown
    {
        const juce::String& id;
        const Session::Measurement& record;
        const ChannelView& view;
    };

    // A result with the name and colour the store gives it (displayNameOf, colourFor).
    struct Labelled
    {
        const juce::String& id;
        const Session::Measurement& record;
        const ChannelView& view;
        juce::uint32 colour = 0;
        juce::String name;
    };

    struct ChannelEntry
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0;
    };

    // The first sample of largest magnitude in an impulse response; 0 for an empty one.
    static int peakIndexOf (const std::vector<float>& ir);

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
    // views follow at once: the display options applied to every entry, the charts, the delay
    // table and the channel views refreshed.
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

    bool hasResults() const noexcept { return ! kept.empty(); }
    std::size_t numResults() const noexcept { return kept.size(); }
    bool hasResult (const juce::String& id) const { return kept.count (id) > 0; }

    // The channel's record, as the views were made from it, or nullptr.
    const Session::Measurement* findResult (const juce::String& id) const;

    // The channel's take itself, shared, as the views were made from it; null without a result.
    // Views that draw its curves hold it rather than copies (SharedCurve::of).
    Session::Takes::Shared shareResult (const juce::String& id) const;

    // What the store keeps of the channel's result, or nullptr.
    const ChannelView* findView (const juce::String& id) const;

    // Every result in id order.
    std::vector<Shown> shownResults() const;

    // The take of a channel put together again from its record and its view; none without a result.
    std::optional<ChannelData> takeOf (const juce::String& id) const;

    // The views are being made again for results changed elsewhere; until they land, every reader
    // above gets the views and takes from before the change.
    bool isRemakingViews() const noexcept { return remaking; }

    // The worker that makes the views again (for the tests: to hold a job or wait for it).
    AnalysisWorker& getViewWorker() noexcept { return viewWorker; }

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
    // Fills a take's display curves from its measured ones (and its peak time and rate). Called on
    // the store's worker too, so it holds copies of the settings it applies and never refers to the
    // screen.
    using DisplayOptions = std::function<void (ChannelData&)>;

    // The screen's display options of the moment, as a value. Without a screen the display curves
    // are the measured ones.
    virtual DisplayOptions displayOptions() const;

    // The display options of the moment applied to one take.
    void applyDisplayOptions (ChannelData& data) const { displayOptions() (data); }

    // The charts' share of views made on the worker, worked out there too: given the results as
    // they will be shown, labelled as the channel list and colours were when the job started, it
    // returns the call that hands its outcome to the charts when the views land, in place of
    // refreshCharts. It runs on the worker, so it reads only what it is handed and the values it
    // holds. None (the default): refreshCharts when the views land.
    using ChartWork = std::function<std::function<void()> (const std::vector<Labelled>&)>;
    virtual ChartWork chartWork() { return {}; }

    // The screen's views; without a screen there is nothing to refresh.
    virtual void refreshCharts() {}
    virtual void refreshDelayTable() {}
    virtual void refreshChannelViews() {}

    // Applies the display options to every result again (after the options changed).
    void reapplyDisplayOptions();

    // Shows or hides a result's traces; false when the channel has no result.
    bool setTraceShown (const juce::String& id, bool shown);

    // Curves the screen's views let go of, released on the store's worker: they may hold the last
    // reference to takes a loaded session replaced.
    void dropLater (std::vector<SharedCurve> curves);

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

    // The name and colour of a record under this list and these colours, as labelled gives them.
    static std::pair<juce::String, juce::uint32> labelIn (const Session::Measurement& record, const std::vector<ChannelEntry>& list,
                                                         const std::map<juce::String, juce::uint32>& colours);

    // A result as the views read it: the take, shared with the model (or, while new views are
    // made, the one the model held before), and the view made from it.
    struct Kept
    {
        Session::Takes::Shared take;
        ChannelView view;
    };

    using Views = std::map<juce::String, Kept>;

    // The views of these takes, as a restored record has them: the peak found again, a clarity of
    // 1 or 0 for a certain or an uncertain polarity, every trace shown. Any thread; stops early,
    // with what it has, once cancelled is set.
    static Views viewsOf (const std::vector<Session::Takes::Shared>& takes, const DisplayOptions& options,
                          const std::atomic<bool>* cancelled = nullptr);

    // The views made again from the model's results, here and now.
    void rebuildViews();

    // The views made again from the model's results on the worker; the older job, if any, dropped.
    void remakeViews();

    // The worker's views replace the kept ones, unless a newer change of the results came since.
    void viewsMade (std::uint64_t generation, Views made, std::function<void()> showCharts);

    // The kept views give way to these; the old ones are dropped on the worker (a loaded session's
    // last reference to its takes may be here).
    void replaceViews (Views views);

    // A job that drops what was given way, unless a job making views will (it drops them first).
    void dropRetired();

    // The model's takes, by id.
    std::map<juce::String, Session::Takes::Shared> modelTakes() const;

    Views kept;

    // Set while the store writes results it has already made the views of.
    bool writingResults = false;

    // Counts the changes of the results; a job's views land only while it is still the count it
    // started at.
    std::uint64_t resultsGeneration = 0;
    bool remaking = false;

    // The channels whose takes the store wrote while a job was making views: the views kept for
    // them are newer than the job's.
    std::set<juce::String> writtenWhileRemaking;

    // The labels changed while a job was making views: the charts it worked out carry the old ones.
    bool relabelledWhileRemaking = false;

    // The model's baseline as the store last saw it, so that a baseline replaced (a loaded
    // session's) is dropped on the worker too rather than in the model's notice.
    std::vector<Session::Takes::Shared> keptBaseline;
    void baselineReplaced();

    // Views and baselines given way, until a job on the worker drops them.
    struct Retired;
    static std::shared_ptr<Retired> makeRetired();
    std::shared_ptr<Retired> retired;

    SessionModel::Subscription subscription;

    // Last: destroyed first, so that no job runs and no view lands once the rest is going.
    AnalysisWorker viewWorker;
};
