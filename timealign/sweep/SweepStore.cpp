/*
 * Keeps the model's take of a channel side by side with the view the screen shows of it, and holds
 * the two in step with the session model. The store writes results into the model while
 * writingResults is set, which makes its subscription pass over them; results written from
 * elsewhere have the views made again. While that is going on (remaking), the kept entries still
 * serve the screen, and storeResult and relabelResults note what they changed meanwhile. Names and
 * colours are worked out from the channel list and the colour overrides, with the record's own
 * label as the fallback.
 */
#include "timealign/sweep/SweepStore.h"

#include "core/ChannelCatalogue.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace
{
    // Opaque white as ARGB, used by colourFor when no override, list entry or record gives a
    // colour.
    constexpr juce::uint32 unlistedColour = 0xffffffff;
}

//==================================================================================================
SweepStore::SweepStore (SessionModel& model)
    : sessionModel (model), retired (makeRetired())
{
    // The views and the baseline are first taken from the model as it stands; the subscription
    // made next deals with later changes.
    rebuildViews();
    keptBaseline = sessionModel.shareBaseline();

    subscription = sessionModel.subscribe ({ SessionModel::Part::results, SessionModel::Part::enabledChannels,
                                             SessionModel::Part::baseline },
                                           [this] (SessionModel::Part part)
                                           {
                                               if (part == SessionModel::Part::enabledChannels)
                                               {
                                                   // Views being made refresh the channel views when they land
                                                   // (a loaded session switches its channels on as it lands).
                                                   if (! remaking)
                                                       refreshChannelViews();
                                               }
                                               else if (part == SessionModel::Part::baseline)
                                               {
                                                   baselineReplaced();
                                               }
                                               else if (! writingResults)
                                               {
                                                   // Every take is made a view of again, those the store
                                                   // wrote included; the screen refreshes when they land.
                                                   writtenWhileRemaking.clear();
                                                   remakeViews();
                                               }
                                           });
}

//==================================================================================================
std::vector<Session::Measurement> SweepStore::getResults() const
{
    // Built from the takes on show, not from the model, so while views are being remade the caller
    // gets what the screen displays. Takes without curves are left out.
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
    // Labelled before the write, so the model receives the names and colours of the current
    // channel list.
    std::vector<Session::Measurement> named;
    named.reserve (records.size());

    for (const auto& record : records)
        named.push_back (labelled (record));

    {
        // The flag covers the model's write alone and is restored at the end of the block. Without
        // it the subscription would start a second making of the views that are rebuilt just
        // below.
        const juce::ScopedValueSetter<bool> writing (writingResults, true);
        sessionModel.setResults (named);
    }

    rebuildViews();
    refreshCharts();
    refreshDelayTable();
    refreshChannelViews();
}

void SweepStore::setBaseline (const std::vector<Session::Measurement>& records)
{
    // Written without the flag: the subscription's baseline branch does not look at it and answers
    // this change through baselineReplaced.
    sessionModel.setBaseline (records);
}

void SweepStore::resetBaselineToCurrent()
{
    // A channel whose current take clipped is missing from the new baseline. If the model then
    // holds none for it, storeResult enters its next unclipped take.
    std::vector<Session::Measurement> unclipped;

    // getResults returns copies, so moving records out of them leaves the kept takes untouched.
    for (auto& record : getResults())
        if (! record.clipped)
            unclipped.push_back (std::move (record));

    sessionModel.setBaseline (unclipped);
}

void SweepStore::setEnabledChannels (const std::set<juce::String>& ids)
{
    // No refresh is needed here, since the subscription does it when the model reports the change.
    sessionModel.setEnabledChannels (ids);
}

void SweepStore::reloadChannelList()
{
    channels.clear();

    for (const auto& channel : ChannelCatalogue::instance().channels)
        channels.push_back ({ channel.id, channel.name, channel.colour.getARGB() });

    // Has to follow the refilling of the list, because the labels are looked up in it.
    relabelResults();
}

//==================================================================================================
const Session::Measurement* SweepStore::findResult (const juce::String& id) const
{
    // The pointer belongs to the shared take of the entry. Storing or relabelling the channel puts
    // another take there, so a caller should not hold it across such a call; shareResult gives one
    // that can be held.
    const auto found = kept.find (id);
    return found == kept.end() ? nullptr : found->second.take.get();
}

const SweepStore::ChannelView* SweepStore::findView (const juce::String& id) const
{
    const auto found = kept.find (id);
    return found == kept.end() ? nullptr : &found->second.view;
}

std::vector<SweepStore::Shown> SweepStore::shownResults() const
{
    std::vector<Shown> shown;
    shown.reserve (kept.size());

    // The take is dereferenced without a test, so an entry in kept must hold one.
    for (const auto& [id, result] : kept)
        shown.push_back ({ id, *result.take, result.view });

    return shown;
}

std::optional<SweepStore::ChannelData> SweepStore::takeOf (const juce::String& id) const
{
    const auto* record = findResult (id);
    const auto* view = findView (id);

    if (record == nullptr || view == nullptr)
        return std::nullopt;

    // Joins the record and its view into the form a measurement delivers. The curves are copied,
    // so changes to the returned data do not reach the store.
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
void SweepStore::reapplyDisplayOptions()
{
    for (auto& [id, result] : kept)
    {
        // Brings the measured curves along with the display ones, so the options can start from
        // the measurement again and need not process an already smoothed curve.
        auto data = takeOf (id);

        if (! data.has_value())
            continue;

        applyDisplayOptions (*data);
        // Only the two display curves go back; the take, the peak and the visibility stay as they
        // were.
        result.view.displayMagnitudeDb = std::move (data->displayMagnitudeDb);
        result.view.displayPhaseDeg = std::move (data->displayPhaseDeg);
    }

    // Views still being made would land with the options they started with.
    if (remaking)
        remakeViews();
}

bool SweepStore::setTraceShown (const juce::String& id, bool shown)
{
    const auto found = kept.find (id);

    if (found == kept.end())
        return false;

    // Visibility lives in the view alone and is not part of the record, so hiding a trace does not
    // write to the model.
    found->second.view.visible = shown;
    return true;
}

void SweepStore::clearResults()
{
    {
        const juce::ScopedValueSetter<bool> writing (writingResults, true);
        sessionModel.setResults ({});
    }

    // With the baseline gone too, the next unclipped take stored for a channel becomes its new
    // take before correction.
    sessionModel.setBaseline ({});
    rebuildViews();
    refreshCharts();
    refreshDelayTable();
    refreshChannelViews();
}

void SweepStore::relabelResults()
{
    // Only a take whose label changes is copied; the others stay shared.
    auto takes = sessionModel.shareResults();
    bool differs = false;

    for (auto& take : takes)
    {
        auto named = labelled (*take);

        // The label alone is compared, as labelled changes nothing else in a record.
        if (named.name != take->name || named.colour != take->colour)
        {
            // Takes are shared as const, so a new one replaces the pointer in this list. Whoever
            // still holds the old take keeps it with its old label.
            take = std::make_shared<const Session::Measurement> (std::move (named));
            differs = true;
        }
    }

    // Without a changed label the model is not written, and its subscribers have nothing to react
    // to.
    if (! differs)
        return;

    {
        // The same takes under new labels: the views stay as they are.
        const juce::ScopedValueSetter<bool> writing (writingResults, true);
        sessionModel.adoptResults (takes);
    }

    // Views being made point at the model's takes when they land; until then the kept ones are
    // those of the views shown.
    if (remaking)
    {
        relabelledWhileRemaking = true;
        return;
    }

    // The kept entries still point at the takes with the old labels; without this step findResult
    // would go on returning them. An entry the model has no take for keeps its own.
    const auto now = modelTakes();

    for (auto& [id, result] : kept)
        if (const auto found = now.find (id); found != now.end())
            result.take = found->second;
}

//==================================================================================================
Session::Measurement SweepStore::makeResult (const juce::String& id, const ChannelData& data) const
{
    // The display curves, the peak time and the visibility are not recorded, and of the clarity
    // only the verdict on the polarity remains.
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
    // The comparison is strict: a clarity equal to the limit does not count as certain.
    record.polarityCertain = data.clarity > certainClarity;
    record.levelDb = data.levelDb;
    return record;
}

// Reads no member, only its arguments, so it can work on copies of the list and the colours. An
// override wins over the list's colour, and the list over the record's. A record "x1" that is not
// listed and has no name is named "x1" and keeps its own colour unless one was chosen for it.
std::pair<juce::String, juce::uint32> SweepStore::labelIn (const Session::Measurement& record, const std::vector<ChannelEntry>& list,
                                                           const std::map<juce::String, juce::uint32>& colours)
{
    const ChannelEntry* channel = nullptr;

    for (const auto& entry : list)
    {
        // The first entry with the id decides if the list holds it twice.
        if (entry.id == record.id)
        {
            channel = &entry;
            break;
        }
    }

    auto name = channel != nullptr ? channel->name : (record.name.isEmpty() ? record.id : record.name);

    if (const auto chosen = colours.find (record.id); chosen != colours.end())
        return { name, chosen->second };

    return { name, channel != nullptr ? channel->colour : record.colour };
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
    // labelIn returns its pair by value, so the old name and colour have been read before the
    // assignment replaces them.
    std::tie (record.name, record.colour) = labelIn (record, channels, colourOverrides);
    return record;
}

juce::uint32 SweepStore::colourFor (const juce::String& id) const
{
    // The same precedence as in labelIn, for a caller that has an id but no record.
    if (const auto chosen = colourOverrides.find (id); chosen != colourOverrides.end())
        return chosen->second;

    if (const auto* channel = listed (id))
        return channel->colour;

    // The record shown first; a channel with none yet (its views still being made) has the model's.
    if (const auto* record = findResult (id))
        return record->colour;

    if (const auto* record = sessionModel.findResult (id))
        return record->colour;

    return unlistedColour;
}

Session::Takes::Shared SweepStore::shareResult (const juce::String& id) const
{
    // The shared pointer keeps the take alive for its holder even after the channel gets a new
    // one; it is null for a channel without a result.
    const auto found = kept.find (id);
    return found == kept.end() ? nullptr : found->second.take;
}

int SweepStore::peakIndexOf (const std::vector<float>& ir)
{
    std::size_t best = 0;

    // Compares magnitudes and needs a strictly larger one to move on, so the earliest of equal
    // peaks wins: 0.1, -0.8, 0.8 gives index 1. An empty response gives 0, which is then no valid
    // index.
    for (std::size_t k = 1; k < ir.size(); ++k)
        if (std::abs (ir[k]) > std::abs (ir[best]))
            best = k;

    return static_cast<int> (best);
}

juce::String SweepStore::displayNameOf (const juce::String& id) const
{
    if (const auto* channel = listed (id))
        return channel->name;

    const auto* record = findResult (id);

    // A take already in the model may have no kept entry yet while its view is being made.
    if (record == nullptr)
        record = sessionModel.findResult (id);

    // A record with an empty name falls through to the id, so the text shown is not blank.
    if (record != nullptr && record->name.isNotEmpty())
        return record->name;

    return id;
}

void SweepStore::storeResult (const juce::String& id, ChannelData data)
{
    // Made first, while data is whole: it copies the measured curves, and the display curves are
    // moved out afterwards.
    auto record = makeResult (id, data);

    ChannelView view;
    view.displayMagnitudeDb = std::move (data.displayMagnitudeDb);
    view.displayPhaseDeg = std::move (data.displayPhaseDeg);
    view.peakTimeMs = data.peakTimeMs;
    view.peakIndex = peakIndexOf (record.ir);
    view.clarity = data.clarity;
    view.visible = data.visible;

    {
        const juce::ScopedValueSetter<bool> writing (writingResults, true);
        sessionModel.setResult (record);
    }

    // The take as the model shares it, beside the view the measurement made of it.
    const auto now = modelTakes();
    const auto take = now.find (id);
    // setResult must have put the take into the model under this same id, because the next line
    // uses what was found.
    jassert (take != now.end());
    // The whole entry is replaced, view included, so whether the trace shows now follows the new
    // data and not an earlier setTraceShown.
    kept.insert_or_assign (id, Kept { take->second, std::move (view) });

    // The remake under way began before this take, so the id is noted as written since. The
    // subscription empties the set when results from elsewhere start the views over.
    if (remaking)
        writtenWhileRemaking.insert (id);

    // The first unclipped take of a channel is its take before correction; later ones never replace it.
    if (! record.clipped && sessionModel.findBaseline (id) == nullptr)
        sessionModel.setBaselineEntry (record);
}

// Returns the work as a function that captures nothing, so it can run apart from the store. This
// one shows the curves exactly as measured, leaving the originals in place beside the display
// copies.
SweepStore::DisplayOptions SweepStore::displayOptions() const
{
    return [] (ChannelData& data)
    {
        data.displayMagnitudeDb = data.magnitudeDb;
        data.displayPhaseDeg = data.phaseDeg;
    };
}
