#pragma once

#include "core/EqFit.h"
#include "core/SharedCurve.h"
#include "session/model/SessionModel.h"
#include "session/model/Takes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <map>
#include <type_traits>
#include <vector>

// The EQ recommendation ("eq_recommend") without its widgets: the channel choices built from the
// sweep screen's measurements, the power average of the chosen channels, the target, the fit of the
// live EQ's 31 bands, the rounds of correction and every text the screen shows or copies. The screen
// derives from EqRecommendAnalysis and reads its members; tests drive it without a screen.
//
// The applied rounds are the session model's (Part::recommendRounds), and the stored target is the
// model's applied one (Part::appliedTarget).
//
// Message thread only.
namespace EqRecommend
{
    enum class Side { none, left, right };

    struct SideName
    {
        juce::String base;
        Side side = Side::none;
    };

    // "Front Left" gives Front and left, "TW-R" TW and right; "Door좌" nothing, because a suffix
    // must follow a character that is not a letter (Hangul included, hence UnicodeText).
    SideName detectSide (const juce::String& name);

    // The target combo's ids.
    enum TargetChoice { harmanInCar = 1, flat = 2, currentTarget = 3 };

    // Band counts by the band-count combo's id - 1.
    inline constexpr std::array<int, 5> bandCounts { 5, 7, 10, 15, 31 };

    // Changes below this are the 0.1 dB rounding's, not a band's: such a band is neither listed nor copied.
    inline constexpr float shownGainDb = 0.05f;

    // The power average's grid: 20 Hz times 2^(k/48) up to 20 kHz (479 points).
    std::vector<float> averagingGrid();

    // The built-in targets on 20 Hz times 2^(k/12) up to 20 kHz (120 points): flat to 2 kHz, then
    // -3 dB per octave; or 0 dB everywhere.
    void harmanInCarTarget (std::vector<float>& freqs, std::vector<float>& db);
    void flatTarget (std::vector<float>& freqs, std::vector<float>& db);

    // The fit settings from the controls; the engine's rate when it has one, else 48 kHz.
    EQFitSettings makeSettings (int bandCountId, float minCorrectionDb, float maxCutDb, float maxBoostDb,
                                double engineSampleRate);

    // 20, 31.5, 125, 1k, 1.25k, 6.3k, 12.5k, 20k: LevelText::hertzShort.
    juce::String compactFrequency (float hz);

    // Up to six significant digits without trailing zeros, as printf's %g.
    juce::String generalNumber (double value);

    // "Freq(Hz),Gain(dB),Q\n" and one line per band whose gain is shownGainDb or more in magnitude.
    juce::String csvText (const GraphicEqGains& gains);

    // One row of the band table.
    struct BandRow
    {
        juce::String frequency;   // "1.25 kHz"
        juce::String gain;        // "+2.5 dB", "-3.0 dB"
        bool boost = false;
    };
    std::vector<BandRow> bandRows (const GraphicEqGains& gains);

    juce::String tableTitle();
    juce::String tableHint();
    juce::String rangeText (float fromHz, float toHz);
    // The range as the table shows it: widened to the centre of every band listed, since the fit may
    // set a band whose centre lies up to a sixth of an octave outside where the loudspeaker plays.
    juce::String rangeText (float fromHz, float toHz, const GraphicEqGains& gains);
    // The same where the crossover set for the chosen channels bounded the range.
    juce::String rangeText (float fromHz, float toHz, const GraphicEqGains& gains, bool crossoverBounded);
    juce::String nothingToCorrectText();
    juce::String boostLimitNote();
    juce::String dipNote (const EqFitResult::Dip& dip);

    // Where a channel plays by the crossover set for it on the crossover screen: from its high-pass
    // corner up to its low-pass corner, a corner of 0 being no limit on that side. A channel without
    // a crossover (or with both filters off) plays everywhere.
    struct PassBand
    {
        float fromHz = 0.0f;
        float toHz = 0.0f;

        bool contains (double hz) const noexcept;
        bool bounded() const noexcept { return fromHz > 0.0f || toHz > 0.0f; }
    };

    PassBand passBandOf (const XoverSettingsMap& crossovers, const juce::String& channelId);

    // The band the channels play in together: from the lowest high-pass to the highest low-pass, a
    // channel without a limit on a side leaving that side open. No ids: no limit.
    PassBand unitedPassBand (const XoverSettingsMap& crossovers, const juce::StringArray& channelIds);

    // The fit's range narrowed to the band: never a correction outside where the channels play.
    EQFitSettings withinPassBand (EQFitSettings settings, const PassBand& band);

    juce::String noChannelMeasuredText();      // refresh
    juce::String noChannelToCalculateText();   // calculation
    juce::String calculateFirstText();         // apply
    juce::String copiedText();
    juce::String allChannelsLabel();
    juce::String pairSuffix();
}

class EqRecommendAnalysis
{
public:
    struct Measured
    {
        juce::String id;
        juce::String name;
        SharedCurve magDb;           // 0 Hz to sampleRate / 2, evenly: the take's own
        double sampleRate = 48000.0;
    };

    struct Option
    {
        juce::String label;
        juce::StringArray channelIds;   // empty: every measured channel
    };

    // An applied round as the model keeps it: the selection key, its gains and its number.
    using Round = Session::RecommendRound;
    static_assert (std::is_same_v<GraphicEqGains, Session::EqGains>);

    // What the chart shows after a calculation, on the averaged grid.
    struct Curves
    {
        std::vector<float> freqs, measured, eq, predicted;
        std::vector<float> targetFreqs, targetDb;
    };

    // The model must outlive this.
    explicit EqRecommendAnalysis (SessionModel& model);
    virtual ~EqRecommendAnalysis() = default;

    EqRecommendAnalysis (const EqRecommendAnalysis&) = delete;
    EqRecommendAnalysis& operator= (const EqRecommendAnalysis&) = delete;

    // One record per sweep result, in their order, as the sweep screen's results give them, the
    // curves shared with the takes rather than copied.
    static std::vector<Measured> measuredFrom (const Session::Takes& records);

    // Reads the model's sweep results into measured.
    void readMeasured();

    //==============================================================================================
    // State, under the screen's names.

    SessionModel& model;
    std::vector<Measured> measured;
    std::vector<Option> options;

    // The target screen's last applied curve, as the model holds it.
    const std::vector<float>& targetFreqs;
    const std::vector<float>& targetDb;

    bool hasResult = false;
    EqFitResult result;
    juce::String lastKey;
    int roundNumber = 0;
    float largestChange = 0.0f;
    bool continuing = false;                      // the last calculation continued a round
    EqRecommend::PassBand passBand;               // the crossover band the last calculation kept to
    Curves curves;

    //==============================================================================================
    // Steps.

    // One option per channel, then the left/right pairs, then all channels when there are two or more.
    static std::vector<Option> buildOptions (const std::vector<Measured>& channels);

    // Ids joined with "+", "*" for every channel; empty without an option.
    static juce::String keyOf (const Option* option);

    // The power average of the option's channels on the averaging grid. False when none is measured.
    // At each frequency only the channels whose crossover (the model's) lets it through are
    // averaged; where none does, all of them are.
    bool averageResponse (const Option& option, std::vector<float>& freqs, std::vector<float>& db) const;

    // The target by the target combo's id; "current" asks the provider, then the stored copy, then
    // falls back to the Harman in-car shape.
    bool targetFor (int targetChoice, const std::function<bool (std::vector<float>&, std::vector<float>&)>& provider,
                    std::vector<float>& freqs, std::vector<float>& db) const;

    // The fit and its round bookkeeping, for the option at index (a valid one). continueRound is the
    // "보정 포함 재측정" toggle. The fit keeps within the band the crossovers set for the option's
    // channels (the model's) let through. False when averageResponse finds nothing (no change then).
    bool calculateFor (size_t optionIndex, int targetChoice, const EQFitSettings& settings, bool continueRound,
                    const std::function<bool (std::vector<float>&, std::vector<float>&)>& targetProvider);

    // "오차 a → b dB RMS" with the round's words when it continued one.
    juce::String resultStatus (float minCorrectionDb) const;

    // Records the last result in the model as applied for its key and returns the status text for
    // the option's label.
    juce::String recordApplied (const Option& option);

    // The model's rounds in key order.
    std::vector<Round> getRounds() const;

    // Replaces the model's rounds; the last result is dropped (as on any change of them from elsewhere).
    void restoreRounds (const std::vector<Round>& rounds);

protected:
    // The last result was dropped: the rounds changed other than by recordApplied, or a crossover did.
    virtual void resultDropped() {}

private:
    bool recording = false;
    SessionModel::Subscription subscription;
};
