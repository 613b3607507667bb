#pragma once

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/MicCalibration.h"
#include "core/TransferAnalyser.h"
#include "session/model/SessionModel.h"
#include "tuning/liveeq/LiveEqAnalysis.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

// The measuring and deciding half of the live EQ screen ("liveeq"), without its widgets: the 33 ms
// tick (traces, score, automatic EQ), the per-channel gain sets and the hooks other screens call.
// The screen derives from this class, calls tick from its timer and overrides the hooks to show
// what changed. Every value the screen shows is a member here, so tests read it without a screen.
//
// The gain sets and the EQ switch are the session model's (Part::liveEq): every change of them (a
// band moved by hand or by the automatic EQ, a recommendation or correction applied, a reset) is
// written there as it happens, so the model is current at any moment and nobody has to ask this
// screen for its gains first; a change made elsewhere (a restored session) is shown. The gains on
// screen are the current channel's set in the model, or flat when it holds none. The enabled
// channels and the applied target are read from the model too; their setters only write it.
//
// Threads: the message thread only. The gains reach the audio thread through
// AudioEngine::setGraphicEQ; the engine's switches are atomics.
class LiveEqProcessing
{
public:
    using Gains = LiveEq::Gains;

    // Channel id to that channel's 31 gains; the empty id holds the gains used with no channel.
    using GainMap = std::map<juce::String, Gains>;

    // The correction is the process-wide microphone curve; tests hand in their own. The model must
    // outlive this.
    LiveEqProcessing (AudioEngine& engine, SessionModel& model, MicCalibration& correction = MicCalibration::instance());
    virtual ~LiveEqProcessing();

    LiveEqProcessing (const LiveEqProcessing&) = delete;
    LiveEqProcessing& operator= (const LiveEqProcessing&) = delete;

    //==============================================================================================
    // State, under the screen's names

    AudioEngine& engine;
    SessionModel& model;
    MicCalibration& calibration;

    // The screen sets this from its own visibility before every tick: traces, score, transfer
    // results and automatic steps belong to the screen the installer is looking at.
    bool visible = false;

    bool transferView = false;
    bool autoEq = false;
    float smoothingOctaves = 1.0f / 6.0f;
    int graphDelayMs = 0;

    struct HistoryEntry
    {
        std::int64_t timeMs = 0;
        std::vector<float> spectrum;
    };
    std::deque<HistoryEntry> referenceHistory;

    // The applied target, as the model holds it.
    const std::vector<float>& targetFreqs;
    const std::vector<float>& targetValues;
    std::vector<float> crossoverFreqs, crossoverValues;

    float score = 0.0f;
    bool scoreValid = false;

    static constexpr size_t averagedTicks = 30;

    // Frames the transfer analyser averages after a step before the next: it weighs each new frame
    // 0.15, so after 15 the frames from before the step weigh under 10 %. Stepping on every result
    // instead chases a response that still lags the gains, and the loop rings.
    static constexpr std::uint64_t framesBetweenSteps = 15;
    std::deque<std::vector<float>> micHistory, refHistory;

    // On screen and in the engine: the current channel's set, written to the model with every change
    // (read-only here; moveBand and the operations below change it).
    const Gains& gains { shownGains };
    juce::String currentChannel;

    // The channel chooser: ids behind items 2, 3, ... (item 1 is "(채널 없음)"), and their names
    // (an empty name shows no item but keeps its id). The enabled set is the model's.
    const std::set<juce::String>& enabledChannels;
    std::vector<juce::String> channelIds;
    std::vector<juce::String> channelNames;

    //==============================================================================================
    // What the last tick drew and decided

    std::vector<float> referenceDisplay;    // 100 points, empty until a reference was drawn
    std::vector<float> measuredDisplay;     // 100 points, empty until a measurement was drawn
    juce::String measuredLabel;
    float micLevelDb = -120.0f;
    Gains lastErrors {};                    // the band errors of the latest automatic step's look
    int errorRounds = 0;                    // how many times lastErrors was worked out
    std::int64_t stepsTaken = 0;            // automatic steps that changed a gain
    int resultsTaken = 0;                   // valid transfer results the screen took

    //==============================================================================================
    // Operations

    // One refresh at wall-clock time nowMs.
    void tick (std::int64_t nowMs);

    // The target T(f) the score and the automatic EQ aim at.
    float targetAt (float hz) const;

    // Output gain from the volume slider's percent.
    void applyOutputGain (double percent);

    //----------------------------------------------------------------------------------------------
    // Gain sets

    // One band moved by hand (the editor shows it already): kept within the gain limit, played and
    // written to the model as the current channel's set. A band outside 0..30 is ignored.
    void moveBand (int band, float gainDb);

    // Every set in the model that is not flat.
    GainMap getCorrections() const;

    // The sets of a map that are not flat: at least one band at 0.05 dB or more either way.
    static GainMap correctionsIn (const GainMap& sets);
    const GainMap& gainSets() const noexcept { return model.getLiveEq().gains; }
    bool isEqEnabled() const noexcept { return model.getLiveEq().on; }

    // Replaces the sets and the switch in the model and shows the empty id's set with no channel chosen.
    void restoreCorrections (const GainMap& map, bool enableEq);
    void applyRecommendation (const juce::StringArray& ids, const Gains& newGains);
    void applyCorrection (const std::vector<std::pair<float, float>>& corrections);

    // The chooser's item for a channel: loads the chosen channel's gains (flat for one never
    // touched); the gains left are in the model already. Item 1 and items beyond the list select no
    // channel.
    void selectChannelItem (int itemId);

    // Item id of the current channel: k + 2 for list entry k, 1 when none.
    int currentChannelItem() const;

    // Rebuilds the chooser from the catalogue (enabled channels only, all when none is enabled). The
    // catalogue is kept for the rebuild a change of the enabled set in the model makes.
    void rebuildChannelList (const std::vector<ChannelDef>& catalogue);

    // Writes the enabled set into the model, the chooser then rebuilt from this catalogue.
    void setEnabledChannels (const std::set<juce::String>& enabled, const std::vector<ChannelDef>& catalogue);

    // "초기화": flat gains, and the current channel's set forgotten.
    void resetGains();

    void setEqOn (bool on);
    void setAutoEq (bool on);
    void setTransferView (bool on);

    // Graph delay by the delay chooser's item id 1 .. 9 (clamped); empties the reference history.
    void setGraphDelayItem (int itemId);

    // Smoothing by the chooser's item id 1 .. 5 (clamped): 1/3, 1/6, 1/12, 1/24 octave, none.
    void setSmoothingItem (int itemId);

    // Writes the applied target into the model.
    void setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& values);
    void setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& values);

    // Starts the engine's output in mode 1 (pink) or 2 (file), taking the transfer analyser when
    // the transfer view is on. False when the engine refused.
    bool startOutput (int mode);

    // Stops the output when it runs (releasing the transfer analyser first). True when it ran.
    bool stopOutput();

    static constexpr int graphDelays[] = { 0, 20, 40, 60, 80, 100, 150, 200, 300 };
    static constexpr float smoothingWidths[] = { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };

protected:
    //==============================================================================================
    // Hooks for the screen; the defaults show nothing.

    virtual void gainsShown() {}               // the editor should show gains
    virtual void eqSwitchShown() {}            // the EQ button follows isEqEnabled()
    virtual void channelSelectionShown() {}    // the chooser follows channelIds / currentChannel
    virtual void referenceDrawn() {}           // referenceDisplay is new
    virtual void measurementDrawn() {}         // measuredDisplay and measuredLabel are new
    virtual void phaseDrawn (const std::vector<float>&, const std::vector<float>&, double) {}
    virtual void scoreShown() {}               // score / scoreValid changed
    virtual void targetShown() {}              // targetFreqs / targetValues changed

private:
    void gainsChanged();
    void writeLiveEq (const Session::LiveEq& value);
    void commitGains (bool switchOn);
    void storeGains();
    void showModelGains();
    void coherenceStep (const TransferResult& result);
    void averagedStep (const std::vector<float>& mic, const std::vector<float>& reference);
    void scoreCurve (const std::vector<float>& curve, double sampleRate);

    Gains shownGains {};
    bool holdsTransferAnalyser = false;
    std::uint64_t framesAtStep = 0;
    bool stepPending = false;
    std::vector<float> reference, microphone;
    std::vector<ChannelDef> listedCatalogue;
    bool writingLiveEq = false;

    SessionModel::Subscription subscription;
};
