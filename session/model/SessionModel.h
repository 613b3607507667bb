#pragma once

#include "session/model/SessionRecords.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <vector>

// Every result of a session, in one place: what the screens measured and set that the session
// file, the reports, the guided mode and the assistant read, and the two inputs many screens share
// (the enabled channels and the target curve). The screens write their results here and read the
// shared inputs from here; none keeps a second copy of them.
//
// One model per main window, made by its owner and handed to the screens; a test makes as many as
// it likes. Every part has a getter, a setter and a change notice: a setter stores the value, then
// tells every subscriber of that part once, in the order they subscribed.
//
// Threads: the message thread only. Nothing here is touched by an audio callback; a screen hands
// its device thread's results to the message thread first.
class SessionModel
{
public:
    enum class Part
    {
        results,            // the sweep screen's newest result of every channel
        baseline,           // every channel's take before the corrections
        liveEq,             // the live EQ's gains per channel and its switch
        recommendRounds,    // the applied EQ recommendation rounds
        distortion,         // the swept distortion result
        acoustics,          // the room-acoustics result
        crossovers,         // the crossover settings per channel
        target,             // the curve the target screen shows
        appliedTarget,      // the curve the target screen last handed out ("곡선 적용")
        enabledChannels,    // the channel ids the measuring screens work on
        noise,              // the response screen's latest level reading
        autoProgress,       // the guided mode's progress
        imaging,            // the imaging verdict
        levelMatch,         // the level-matching screen's saved readings
        lrLevel,            // the left/right screen's saved readings
        impedance,          // the impedance screen's last sweep
        toneDistortion,     // the tone THD/IMD screen's last reading
        channelCentre,      // the channel-centre screen's results per row
        splScore            // the whole-car response score
    };

    // A subscription: while it exists, its function runs after every change of its parts.
    class Subscription
    {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription (Subscription&&) noexcept;
        Subscription& operator= (Subscription&&) noexcept;
        Subscription (const Subscription&) = delete;
        Subscription& operator= (const Subscription&) = delete;

    private:
        friend class SessionModel;
        struct Entry;
        std::shared_ptr<Entry> entry;
    };

    SessionModel();
    ~SessionModel();
    SessionModel (const SessionModel&) = delete;
    SessionModel& operator= (const SessionModel&) = delete;

    // Calls `changed` with the part after every change of one of `parts` (every part when empty),
    // until the subscription goes. A subscription may outlive the model: it then does nothing.
    [[nodiscard]] Subscription subscribe (std::initializer_list<Part> parts, std::function<void (Part)> changed);

    //==============================================================================================
    // Sweep measurements. Lists run in ascending text order of the channel id, one record per id.

    std::vector<Session::Measurement> getResults() const;
    // The same takes shared, not copied, for a reader on another thread: a take is never changed
    // once stored (a setter replaces it), so what is shared stays as it was when taken.
    std::vector<std::shared_ptr<const Session::Measurement>> shareResults() const;
    const Session::Measurement* findResult (const juce::String& id) const;
    bool hasResults() const noexcept { return ! results.empty(); }
    void setResults (const std::vector<Session::Measurement>& records);   // a later record of an id wins
    void setResult (const Session::Measurement& record);                  // adds or replaces one
    // The same as setResults with takes already shared (a loaded session's): kept, not copied.
    void adoptResults (const std::vector<std::shared_ptr<const Session::Measurement>>& records);

    std::vector<Session::Measurement> getBaseline() const;
    std::vector<std::shared_ptr<const Session::Measurement>> shareBaseline() const;
    const Session::Measurement* findBaseline (const juce::String& id) const;
    void setBaseline (const std::vector<Session::Measurement>& records);
    void setBaselineEntry (const Session::Measurement& record);
    void adoptBaseline (const std::vector<std::shared_ptr<const Session::Measurement>>& records);

    //==============================================================================================
    // Equalisation

    const Session::LiveEq& getLiveEq() const noexcept { return liveEq; }
    void setLiveEq (const Session::LiveEq& value);

    // In key order.
    std::vector<Session::RecommendRound> getRecommendRounds() const;
    const std::map<juce::String, Session::RecommendRound>& recommendRoundsByKey() const noexcept { return rounds; }
    void setRecommendRounds (const std::vector<Session::RecommendRound>& value);   // a later key wins

    const XoverSettingsMap& getCrossovers() const noexcept { return crossovers; }
    void setCrossovers (const XoverSettingsMap& value);

    const Session::TargetCurve& getTarget() const noexcept { return target; }
    void setTarget (const Session::TargetCurve& value);

    const Session::TargetCurve& getAppliedTarget() const noexcept { return appliedTarget; }
    void setAppliedTarget (const Session::TargetCurve& value);

    //==============================================================================================
    // Channels

    const std::set<juce::String>& getEnabledChannels() const noexcept { return enabledChannels; }
    void setEnabledChannels (const std::set<juce::String>& ids);

    //==============================================================================================
    // Checks

    const Session::SweptDistortion& getDistortion() const noexcept { return distortion; }
    void setDistortion (const Session::SweptDistortion& value);

    const AcousticsResult& getAcoustics() const noexcept { return acoustics; }
    void setAcoustics (const AcousticsResult& value);

    const Session::NoiseReading& getNoise() const noexcept { return noise; }
    void setNoise (const Session::NoiseReading& value);

    const Session::ImagingVerdict& getImaging() const noexcept { return imaging; }
    void setImaging (const Session::ImagingVerdict& value);

    const std::vector<Session::LevelReading>& getLevelMatch() const noexcept { return levelMatch; }
    void setLevelMatch (const std::vector<Session::LevelReading>& value);

    const std::vector<Session::LevelReading>& getLrLevel() const noexcept { return lrLevel; }
    void setLrLevel (const std::vector<Session::LevelReading>& value);

    const Session::ImpedanceSummary& getImpedance() const noexcept { return impedance; }
    void setImpedance (const Session::ImpedanceSummary& value);

    const Session::ToneDistortion& getToneDistortion() const noexcept { return toneDistortion; }
    void setToneDistortion (const Session::ToneDistortion& value);

    const std::vector<Session::CentreOffset>& getChannelCentre() const noexcept { return channelCentre; }
    void setChannelCentre (const std::vector<Session::CentreOffset>& value);

    const Session::SplScore& getSplScore() const noexcept { return splScore; }
    void setSplScore (const Session::SplScore& value);

    //==============================================================================================
    // Guided mode (driven by the shell)

    const Session::AutoProgress& getAutoProgress() const noexcept { return autoProgress; }
    void setAutoProgress (const Session::AutoProgress& value);

private:
    void changed (Part part);

    // Shared with readers on other threads (shareResults), so never written in place.
    std::map<juce::String, std::shared_ptr<const Session::Measurement>> results, baseline;
    Session::LiveEq liveEq;
    std::map<juce::String, Session::RecommendRound> rounds;
    XoverSettingsMap crossovers;
    Session::TargetCurve target, appliedTarget;
    std::set<juce::String> enabledChannels;
    Session::SweptDistortion distortion;
    AcousticsResult acoustics;
    Session::NoiseReading noise;
    Session::ImagingVerdict imaging;
    std::vector<Session::LevelReading> levelMatch, lrLevel;
    Session::ImpedanceSummary impedance;
    Session::ToneDistortion toneDistortion;
    std::vector<Session::CentreOffset> channelCentre;
    Session::SplScore splScore;
    Session::AutoProgress autoProgress;

    struct Subscribers;
    std::shared_ptr<Subscribers> subscribers;
};
