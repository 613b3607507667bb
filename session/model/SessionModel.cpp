/*
 * Holds the session's current data and tells subscribers which part was replaced. Every setter
 * here stores first and then calls changed, which runs the interested functions on the caller's
 * thread before the setter returns; a notice carries only the part, so a subscriber reads the new
 * value back from the model. Results and baseline are maps from channel id to shared, constant
 * records, which lets the share and adopt methods pass curves along without copying them.
 */
#include "session/model/SessionModel.h"

#include <algorithm>

// The subscribers live in a block the subscriptions share with the model, so that a subscription
// that outlives its model (or is dropped inside a notice) never touches freed memory.
struct SessionModel::Subscription::Entry
{
    std::vector<Part> parts;                 // empty: every part
    // Null once the subscription is dropped; changed tests it before each call.
    std::function<void (Part)> changed;
    // Weak, because the subscribers' list already owns the entries: a shared pointer back would
    // form a cycle and neither would be freed.
    std::weak_ptr<Subscribers> owner;
};

struct SessionModel::Subscribers
{
    std::vector<std::shared_ptr<Subscription::Entry>> entries;   // in the order they subscribed
};

SessionModel::Subscription::~Subscription()
{
    // A moved-from subscription holds no entry and has nothing to take off the list.
    if (entry == nullptr)
        return;

    // Cleared as well as erased: changed may be walking its own copy of the list, which still
    // holds this entry after the erase below.
    entry->changed = nullptr;

    // The lock fails once the model is gone, and its list with it.
    if (auto owner = entry->owner.lock())
    {
        auto& list = owner->entries;
        list.erase (std::remove (list.begin(), list.end(), entry), list.end());
    }
}

SessionModel::Subscription::Subscription (Subscription&& other) noexcept
    : entry (std::move (other.entry))
{
}

SessionModel::Subscription& SessionModel::Subscription::operator= (Subscription&& other) noexcept
{
    // Without this test a self-assignment would move the entry into `dropped` and end the
    // subscription.
    if (this != &other)
    {
        // The old entry goes into a temporary whose destructor unsubscribes it at the end of this
        // block. Overwriting the pointer alone would leave the entry in the model's list, still
        // being called.
        Subscription dropped;
        dropped.entry = std::move (entry);
        entry = std::move (other.entry);
    }

    return *this;
}

SessionModel::SessionModel()
    : subscribers (std::make_shared<Subscribers>())
{
}

SessionModel::~SessionModel() = default;

// The returned object is the subscription's lifetime: a caller that lets it go hears nothing. An
// empty `parts` list hears every part.
SessionModel::Subscription SessionModel::subscribe (std::initializer_list<Part> parts, std::function<void (Part)> changedFn)
{
    Subscription s;
    s.entry = std::make_shared<Subscription::Entry>();
    s.entry->parts.assign (parts.begin(), parts.end());
    s.entry->changed = std::move (changedFn);
    s.entry->owner = subscribers;
    // The list and the returned subscription share this one entry, which is how clearing its
    // function from one side is seen from the other.
    subscribers->entries.push_back (s.entry);
    return s;
}

// Calls run in the order of subscribing. A subscriber added during a notice is not in the copy and
// first hears the next change; a setter called from a notice runs its whole round of calls before
// the outer one goes on.
void SessionModel::changed (Part part)
{
    // A copy: a notice may subscribe or unsubscribe. One that went meanwhile has no function left.
    const auto entries = subscribers->entries;

    for (const auto& e : entries)
    {
        const bool wanted = e->parts.empty() || std::find (e->parts.begin(), e->parts.end(), part) != e->parts.end();

        if (wanted && e->changed != nullptr)
            e->changed (part);
    }
}

//==================================================================================================
namespace
{
    using Takes = std::map<juce::String, std::shared_ptr<const Session::Measurement>>;

    // Copies each record with its curves, in the order of the ids rather than the order they were
    // set. sharedListOf gives the same order for the price of the pointers.
    std::vector<Session::Measurement> listOf (const Takes& byId)
    {
        std::vector<Session::Measurement> list;
        list.reserve (byId.size());
        for (const auto& [id, m] : byId)
            list.push_back (*m);
        return list;
    }

    std::vector<std::shared_ptr<const Session::Measurement>> sharedListOf (const Takes& byId)
    {
        std::vector<std::shared_ptr<const Session::Measurement>> list;
        list.reserve (byId.size());
        for (const auto& [id, m] : byId)
            list.push_back (m);
        return list;
    }

    // The pointer is borrowed from the map: it holds only as long as the record does, so setting
    // the same id again or replacing the list can leave it dangling. Callers that keep a record
    // longer need the shared list.
    const Session::Measurement* find (const Takes& byId, const juce::String& id)
    {
        const auto it = byId.find (id);
        return it == byId.end() ? nullptr : it->second.get();
    }

    // Of two records with the same id the later one wins, in this overload and the next.
    Takes byId (const std::vector<Session::Measurement>& records)
    {
        Takes map;
        for (const auto& r : records)
            map[r.id] = std::make_shared<const Session::Measurement> (r);
        return map;
    }

    // Null pointers are skipped, since the key is read from the record itself.
    Takes byId (const std::vector<std::shared_ptr<const Session::Measurement>>& records)
    {
        Takes map;
        for (const auto& r : records)
            if (r != nullptr)
                map[r->id] = r;
        return map;
    }
}

std::vector<Session::Measurement> SessionModel::getResults() const { return listOf (results); }
std::vector<std::shared_ptr<const Session::Measurement>> SessionModel::shareResults() const { return sharedListOf (results); }
const Session::Measurement* SessionModel::findResult (const juce::String& id) const { return find (results, id); }
std::vector<Session::Measurement> SessionModel::getBaseline() const { return listOf (baseline); }
std::vector<std::shared_ptr<const Session::Measurement>> SessionModel::shareBaseline() const { return sharedListOf (baseline); }
const Session::Measurement* SessionModel::findBaseline (const juce::String& id) const { return find (baseline, id); }

// Replaces the whole set: an id missing from `records` is gone afterwards. setResult touches one
// id and leaves the rest.
void SessionModel::setResults (const std::vector<Session::Measurement>& records)
{
    results = byId (records);
    changed (Part::results);
}

// Like setResults, but the map shares the caller's records instead of copying their curves.
void SessionModel::adoptResults (const std::vector<std::shared_ptr<const Session::Measurement>>& records)
{
    results = byId (records);
    changed (Part::results);
}

void SessionModel::setResult (const Session::Measurement& record)
{
    // A new record is put in place of the old one, never written into it, so lists handed out by
    // shareResults keep the values they had.
    results[record.id] = std::make_shared<const Session::Measurement> (record);
    changed (Part::results);
}

void SessionModel::setBaseline (const std::vector<Session::Measurement>& records)
{
    baseline = byId (records);
    changed (Part::baseline);
}

void SessionModel::adoptBaseline (const std::vector<std::shared_ptr<const Session::Measurement>>& records)
{
    baseline = byId (records);
    changed (Part::baseline);
}

// Tells of the baseline only; subscribers to the results alone are not called.
void SessionModel::setBaselineEntry (const Session::Measurement& record)
{
    baseline[record.id] = std::make_shared<const Session::Measurement> (record);
    changed (Part::baseline);
}

std::vector<Session::RecommendRound> SessionModel::getRecommendRounds() const
{
    std::vector<Session::RecommendRound> list;
    list.reserve (rounds.size());
    for (const auto& [key, r] : rounds)
        list.push_back (r);
    return list;
}

void SessionModel::setRecommendRounds (const std::vector<Session::RecommendRound>& value)
{
    // Cleared first, so that rounds absent from `value` do not linger. A key that comes twice
    // keeps its later round.
    rounds.clear();
    for (const auto& r : value)
        rounds[r.key] = r;
    changed (Part::recommendRounds);
}

// The plain parts: store, then tell.
#define ZEL_SESSION_SETTER(Name, member, part)                      \
    void SessionModel::Name (const decltype (member)& value)        \
    {                                                               \
        member = value;                                             \
        changed (Part::part);                                       \
    }

// decltype gives each setter its member's own type. The value is not compared with the stored one,
// so setting an equal value still notifies.
ZEL_SESSION_SETTER (setLiveEq, liveEq, liveEq)
ZEL_SESSION_SETTER (setCrossovers, crossovers, crossovers)
ZEL_SESSION_SETTER (setTarget, target, target)
ZEL_SESSION_SETTER (setAppliedTarget, appliedTarget, appliedTarget)
ZEL_SESSION_SETTER (setEnabledChannels, enabledChannels, enabledChannels)
ZEL_SESSION_SETTER (setDistortion, distortion, distortion)
ZEL_SESSION_SETTER (setAcoustics, acoustics, acoustics)
ZEL_SESSION_SETTER (setNoise, noise, noise)
ZEL_SESSION_SETTER (setImaging, imaging, imaging)
ZEL_SESSION_SETTER (setLevelMatch, levelMatch, levelMatch)
ZEL_SESSION_SETTER (setLrLevel, lrLevel, lrLevel)
ZEL_SESSION_SETTER (setImpedance, impedance, impedance)
ZEL_SESSION_SETTER (setToneDistortion, toneDistortion, toneDistortion)
ZEL_SESSION_SETTER (setChannelCentre, channelCentre, channelCentre)
ZEL_SESSION_SETTER (setSplScore, splScore, splScore)
ZEL_SESSION_SETTER (setAutoProgress, autoProgress, autoProgress)

#undef ZEL_SESSION_SETTER
