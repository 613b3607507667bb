#pragma once

#include "core/CrossoverModel.h"
#include "core/SharedCurve.h"
#include "session/model/Measurement.h"
#include "session/model/Takes.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// What the channel target screen decides, without drawing: the spectrum of the selected units (a
// live pink-noise average or their sweeps), the band they are judged in, their target, the score
// with its suggestions, the signal-to-noise gate, the three text lines with their colours and the
// average over every unit with usable data. The screen (tuning/ChannelTargetPanel) owns the state,
// calls score() and hands the widgets what it returns.
//
// Two measurements of the same unit must score alike, so before judging:
//   - a live spectrum gets the pink generator's own fall added back (per FFT bin pink noise falls
//     3 dB/oct, a sweep does not);
//   - the level is taken out: the median of measured minus target over the scoring points is
//     removed, since live spectra are dBFS per bin and sweeps read 0 dB at 1 kHz, which for a
//     tweeter or a subwoofer lies outside its band. The "레벨" adjustment applies after that;
//   - units summed from their sweeps are summed at their true relative levels (the level each
//     take's normalisation took away) where the takes carry it.
//
// score() runs where its inputs are not written meanwhile: the screen hands a copied ScoreRequest to
// its worker. Nothing here allocates on, or is called from, the audio thread.
namespace ChTarget
{
    // A sweep result of one channel, as the main component builds it from the time-alignment screen.
    struct Measured
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0;
        SharedCurve magDb;              // dB per FFT bin over 0 .. sampleRate / 2, 0 dB at 1 kHz: the take's own
        double sampleRate = 48000.0;
        float snrDb = 0.0f;             // 0 or less: unknown
        std::optional<float> levelDb;   // what the 1 kHz normalisation took away; unknown for old takes
    };

    // One record per sweep result, in their order, as the sweep screen's results give them. The
    // curves are the takes' own, shared: a results notice costs a list of pointers, not a copy of
    // every take's magnitude.
    std::vector<Measured> measuredFrom (const Session::Takes& records);

    struct ChannelEntry
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xff4fd1ff;
        int outputIndex = -1;           // device output, 0-based; -1 none
    };

    struct LiveEntry
    {
        std::vector<float> spectrum;        // dBFS per bin with pink noise playing, as the analyser gives it
        std::vector<float> ambient;         // the same with the car alone
        double sampleRate = 48000.0;
        int frames = 0;
        int ambientFrames = 0;
        bool bandCached = false;
        ChannelTarget::Band cachedBand { 0.0f, 0.0f, 24, 24, 0, 0 };
    };

    struct TargetAdjust
    {
        float tiltDbPerOct = 0.0f;
        float levelDb = 0.0f;
    };

    using CrossoverProvider = std::function<bool (const juce::String& channelId, ChannelTarget::Band&)>;

    // A live average counts as data from this many frames on.
    inline constexpr int liveFramesNeeded = 30;
    // Below this signal-to-noise ratio nothing is judged; below noticeSnrDb the status says it is close.
    inline constexpr float minSnrDb = 12.0f;
    inline constexpr float noticeSnrDb = 20.0f;
    // The chart's band around the target.
    inline constexpr float toleranceDb = 3.6f;

    // Band sources, in rising order of doubt.
    enum BandSource : int { fromCrossover = 0, fromMeasurement = 1, fromDefaults = 2 };

    //==============================================================================================
    // Selection texts.

    // The selected ids in set order joined by "+".
    juce::String selectionKey (const std::set<juce::String>& selection);

    // One channel: its name in the list; several: the first two selected names in list order joined
    // by " + ", then " 외 N개" for the rest; empty for no selection.
    juce::String selectionDisplayName (const std::vector<ChannelEntry>& channels, const std::set<juce::String>& selection);


    // Six significant digits at most, without trailing zeros: 15, 11.9, 23.4567. The screen's
    // levels and signal-to-noise ratios are written with one decimal instead (LevelText).
    juce::String formatGeneral (float value);

    // Green from 85, yellow from 70, else red.
    juce::uint32 scoreColour (float score);

    // Bit min(output, 31) of every selected entry with an output; -1 (every output) when none has one.
    int outputMask (const std::vector<ChannelEntry>& channels, const std::set<juce::String>& selection);

    //==============================================================================================
    // The band of one channel: the crossover screen's, else read off the given spectrum, else off the
    // channel's sweeps, else the default for its driver type. kind receives the BandSource.
    ChannelTarget::Band bandForChannel (const juce::String& id, int& kind, const std::vector<float>* spectrum,
                                        double sampleRate, const std::vector<Measured>& measured,
                                        const CrossoverProvider& crossover);

    // The level of Kellet's pink filter at each bin of an n-bin spectrum (0 .. fs/2) relative to its
    // level at 1 kHz, negated: adding it to a live spectrum takes out the generator's own fall.
    // The last answer is kept, since the screen asks again every tick for the same size.
    class PinkSlope
    {
    public:
        const std::vector<float>& compensationDb (size_t bins, double sampleRate);

        // The generators' magnitude in dB at hz (double precision): PinkNoise::responseDb.
        static double filterDb (double hz, double sampleRate);

    private:
        std::vector<float> cache;
        double cachedRate = 0.0;
    };

    // The unit average's results for units scored from their sweeps, which stay the same from one
    // live frame to the next: without them every rescore (about every 100 ms) would judge every
    // sweep again, some 7 ms each for a 4 s sweep. An entry holds while the record (the same data
    // at the same place), its band and the target are unchanged; the owner clears it whenever it
    // takes a new measured list.
    struct UnitCache
    {
        void clear()
        {
            entries.clear();
            summed = {};
            scored = {};
        }

        struct Entry
        {
            const float* data = nullptr;
            size_t size = 0;
            double sampleRate = 0.0;
            bool fromCrossover = false;
            ChannelTarget::Band band;
            bool computed = false;
            TargetDeviation result;
        };

        std::map<juce::String, Entry> entries;
        std::vector<float> targetHz, targetDb;

        // The power sum of the selected units' sweeps (some 100 ms for many units of 4 s sweeps),
        // which holds while the same records (the same data at the same places, the same levels)
        // are summed.
        struct Summed
        {
            std::vector<const float*> data;
            std::vector<std::optional<float>> levels;
            size_t size = 0;
            std::vector<float> spectrumDb;
        } summed;

        // The selection's score on sweeps (its spectrum judged bin by bin, some 20 ms for many
        // units), which holds while the same records are judged in the same band against the same
        // target at the same level.
        struct Scored
        {
            std::vector<const float*> data;
            std::vector<std::optional<float>> levels;
            size_t size = 0;
            double sampleRate = 0.0;
            ChannelTarget::Band band;
            std::vector<float> targetHz, targetDb;
            float levelDb = 0.0f;
            TargetDeviation result;
            std::vector<float> alignedDb;
        } scored;
    };

    // The median of spectrum minus target over the 49 points analyseTargetDeviation scores for this
    // band (1/6-octave levels against the interpolated target), also where the band is too narrow to
    // score (the whole audio band when its edges cross); 0 when an input is empty.
    float medianOffsetDb (const std::vector<float>& spectrumDb, double sampleRate,
                          const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                          const ChannelTarget::Band& band);

    // Scores spectrum against target (target already carrying its tilt but not its level) with the
    // level taken out, then levelDb applied. alignedDb receives the spectrum as it was judged.
    TargetDeviation scoreAligned (const std::vector<float>& spectrumDb, double sampleRate,
                                  const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                  float levelDb, const ChannelTarget::Band& band, std::vector<float>* alignedDb = nullptr);

    // One unit judged on its own: the band it is judged in (the crossover screen's when it has one,
    // else read off this spectrum, else the driver type's default), its target (the base curve
    // shaped by that band, with the tilt of adjust) and the score with the level taken out and
    // adjust's level applied. The screen's score of one channel from its sweep, its unit average
    // and the guided mode's per-unit check all judge a unit here, so that they give one score and
    // one first correction for the same take, band and target.
    struct UnitJudgement
    {
        ChannelTarget::Band band;
        int bandSource = fromDefaults;
        std::vector<float> targetHz, targetDb;  // without adjust's level
        TargetDeviation result;
    };

    UnitJudgement judgeUnit (const std::vector<float>& spectrumDb, double sampleRate,
                             const std::optional<ChannelTarget::Band>& crossover, const ChannelTarget::Band& defaultBand,
                             const std::vector<float>& baseHz, const std::vector<float>& baseDb,
                             TargetAdjust adjust = {}, std::vector<float>* alignedDb = nullptr);

    // The same in a band already chosen.
    TargetDeviation judgeInBand (const std::vector<float>& spectrumDb, double sampleRate, const ChannelTarget::Band& band,
                                 const std::vector<float>& baseHz, const std::vector<float>& baseDb, TargetAdjust adjust,
                                 std::vector<float>& targetHz, std::vector<float>& targetDb, std::vector<float>* alignedDb = nullptr);

    //==============================================================================================
    // Everything score() reads. The live entries are written only in their band cache.
    struct ScoreInputs
    {
        const std::vector<ChannelEntry>& channels;
        const std::set<juce::String>& selection;
        const std::vector<Measured>& measured;
        const std::vector<float>& targetHz;
        const std::vector<float>& targetDb;
        std::map<juce::String, LiveEntry>& live;
        const std::map<juce::String, TargetAdjust>& adjustments;
        const CrossoverProvider& crossover;
        PinkSlope& pinkSlope;
        UnitCache* unitCache = nullptr;
        bool running = false;           // a live measurement is under way
        bool ambientPhase = true;       // ... and still listening to the car alone
        bool applyConnected = false;    // the screen can hand corrections to the live EQ
    };

    struct ScoreOutcome
    {
        TargetDeviation result;
        int bandSource = fromDefaults;
        ChannelTarget::Band band { 0.0f, 0.0f, 24, 24, 0, 0 };
        bool usingLive = false;
        bool summedSweeps = false;
        bool relativeLevelUnknown = false;  // a summed take had no level: summed as stored
        bool tooQuiet = false;
        float levelDbfs = -120.0f;
        float snrDb = 0.0f;

        // The chart. Without a spectrum every trace, the overlay and the dial are cleared.
        bool hasSpectrum = false;
        std::vector<float> spectrumDb;      // as judged: pink fall taken out, level aligned to the target
        double sampleRate = 48000.0;
        juce::uint32 traceColour = 0xff4fd1ff;
        juce::String traceLabel;
        std::vector<float> targetHz, targetDb;  // the overlay, with the "레벨" adjustment

        bool showScore = false;             // the dial holds result.score

        juce::String info;
        juce::String status;

        // The unit-average line: rewritten unless keepUnitLine; recoloured only when unitCount > 0.
        bool keepUnitLine = false;
        juce::String unitLine;
        juce::uint32 unitColour = 0xff93a0b0;
        float unitAverage = 0.0f;
        int unitCount = 0;           // in the average: judged, clear of the noise
        int measuredUnitCount = 0;   // with data, whether judged or not

        // The apply button: left as it was when not set.
        std::optional<bool> applyEnabled;
    };

    ScoreOutcome score (ScoreInputs& in);

    // The unit average alone (step of score()): every listed channel with usable data, judged on its
    // own against the untilted, unlevelled target.
    void unitAverage (ScoreInputs& in, ScoreOutcome& out);

    //==============================================================================================
    // A rescore off the message thread: what score() reads, copied on the message thread (the
    // crossover screen's bands asked for there, once per listed channel), so that the rescore can
    // run where nothing else writes its inputs.
    struct ScoreRequest
    {
        std::vector<ChannelEntry> channels;
        std::set<juce::String> selection;
        // Shared, never written: a list of 4 s sweeps is tens of megabytes, and the kept unit results
        // are keyed on where its records lie.
        std::shared_ptr<const std::vector<Measured>> measured;
        std::vector<float> targetHz, targetDb;
        std::map<juce::String, LiveEntry> live;
        std::map<juce::String, TargetAdjust> adjustments;
        std::map<juce::String, ChannelTarget::Band> crossoverBands;  // only the channels that have one
        bool running = false;
        bool ambientPhase = true;
        bool applyConnected = false;
    };

    ScoreRequest makeRequest (const std::vector<ChannelEntry>& channels, const std::set<juce::String>& selection,
                              std::shared_ptr<const std::vector<Measured>> measured,
                              const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                              const std::map<juce::String, LiveEntry>& live,
                              const std::map<juce::String, TargetAdjust>& adjustments,
                              const CrossoverProvider& crossover);

    // What stays between rescores (the pink fall, the unit results of the sweeps), used by one
    // thread at a time. The kept results go with the list they were made from: a request with
    // another list starts afresh.
    class Scorer
    {
    public:
        // The request's live entries receive their band cache, as score() writes it.
        ScoreOutcome score (ScoreRequest& request);

    private:
        PinkSlope pinkSlope;
        UnitCache unitCache;
        std::shared_ptr<const std::vector<Measured>> cachedFor;   // kept alive, so its records stay where they were
    };

    // The corrections the apply button hands over, in result order.
    std::vector<std::pair<float, float>> corrections (const TargetDeviation& result);

    //==============================================================================================
    // Fixed texts.
    namespace Text
    {
        inline const char* const noChannels = "채널 구성 화면에서 채널을 먼저 선택해 주세요.";
        inline const char* const noSelection = "잴 채널을 하나 이상 눌러 주세요. 두 개 이상 고르면 함께 울려서 잽니다.";
        inline const char* const ambient = "차 안 소음을 먼저 재고 있습니다. 조용히 해주세요...";
        inline const char* const measuring = "측정 중입니다. 잠시만 기다려 주세요...";
        inline const char* const pressPlay = "'핑크노이즈 재생'을 눌러 고른 채널을 측정하세요.";
        inline const char* const relativeLevelUnknown = "   ·  유닛 간 레벨 모름 (각 1 kHz 기준 합산)";
    }
}
