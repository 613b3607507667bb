#include "core/CrossoverModel.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "tuning/chtarget/ChannelTargetAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace channel_target_analysis_test
{

using namespace ChTarget;

namespace
{
    constexpr double fs = 48000.0;
    constexpr size_t bins = 8193;
    constexpr double binHz = fs / 2.0 / (bins - 1);
    constexpr int lr = static_cast<int> (XoverType::linkwitzRiley);

    std::vector<float> perBin (const std::function<double (double)>& shape)
    {
        std::vector<float> db (bins);
        for (size_t i = 0; i < bins; ++i)
            db[i] = static_cast<float> (shape (std::max (1.0, static_cast<double> (i) * binHz)));
        return db;
    }

    // The engine's own Linkwitz-Riley 24 band-pass, in dB (0 for a corner of 0).
    double bandDb (double f, float hp, float lp)
    {
        return crossoverMagnitudeDb (f, fs, hp, 24, lr, true) + crossoverMagnitudeDb (f, fs, lp, 24, lr, false);
    }

    ChannelTarget::Band band (float hp, float lp) { return { hp, lp, 24, 24, lr, lr }; }

    // A peaking dip of the cookbook form, dB at f.
    double dipDb (double f, double centre, double gainDb, double q)
    {
        const double a = std::pow (10.0, gainDb / 40.0);
        const double w0 = 2.0 * juce::MathConstants<double>::pi * centre / fs;
        const double alpha = std::sin (w0) / (2.0 * q);
        const double b0 = 1 + alpha * a, b1 = -2 * std::cos (w0), b2 = 1 - alpha * a;
        const double a0 = 1 + alpha / a, a1 = -2 * std::cos (w0), a2 = 1 - alpha / a;
        const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / fs);
        const auto h = (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z);
        return 20.0 * std::log10 (std::abs (h));
    }

    // The screen's state as a test sets it up; score() reads it through ScoreInputs.
    struct Screen
    {
        std::vector<ChannelEntry> channels;
        std::set<juce::String> selection;
        std::vector<Measured> measured;
        std::vector<float> targetHz { 20.0f, 20000.0f }, targetDb { 0.0f, 0.0f };   // flat
        std::map<juce::String, LiveEntry> live;
        std::map<juce::String, TargetAdjust> adjustments;
        std::map<juce::String, ChannelTarget::Band> crossovers;
        CrossoverProvider crossover = [this] (const juce::String& id, ChannelTarget::Band& b)
        {
            const auto it = crossovers.find (id);
            if (it == crossovers.end())
                return false;
            b = it->second;
            return true;
        };
        PinkSlope slope;
        bool running = false, ambientPhase = true, applyConnected = true;

        ScoreOutcome score()
        {
            ScoreInputs in { channels, selection, measured, targetHz, targetDb, live, adjustments, crossover, slope };
            in.running = running;
            in.ambientPhase = ambientPhase;
            in.applyConnected = applyConnected;
            return ChTarget::score (in);
        }

        void addChannel (const char* id, const char* name)
        {
            channels.push_back ({ id, u8 (name), 0xff112233, -1 });
        }

        // A sweep take as the sweep core stores it: 0 dB at the 1 kHz bin, the level it took away beside.
        void addSweep (const char* id, const std::vector<float>& trueDb, float snr = 40.0f, bool withLevel = true)
        {
            Measured m;
            m.id = id;
            const auto atOneK = trueDb[static_cast<size_t> (std::lround (1000.0 / binHz))];
            std::vector<float> magDb;
            for (auto v : trueDb)
                magDb.push_back (v - atOneK);
            m.magDb = magDb;
            m.snrDb = snr;
            if (withLevel)
                m.levelDb = atOneK;
            measured.push_back (m);
        }

        // A live average of the unit: dBFS per bin with the pink generator's fall, far below 0 dB.
        void addLive (const juce::String& key, const std::vector<float>& trueDb, float snr, float levelDbfs = -68.0f)
        {
            LiveEntry e;
            e.frames = 40;
            e.ambientFrames = 20;
            for (size_t i = 0; i < bins; ++i)
            {
                const auto f = std::max (1.0, static_cast<double> (i) * binHz);
                const auto pink = PinkSlope::filterDb (f, fs) - PinkSlope::filterDb (1000.0, fs);
                e.spectrum.push_back (static_cast<float> (static_cast<double> (trueDb[i]) + pink + static_cast<double> (levelDbfs)));
            }
            // The car's noise: the same shape, snr below, so every band sits exactly snr under.
            for (auto v : e.spectrum)
                e.ambient.push_back (v - snr);
            live[key] = e;
        }
    };

    const auto midrange = perBin ([] (double f) { return bandDb (f, 300.0f, 5000.0f); });
}

//==================================================================================================
TEST (ChannelTargetTexts, NumbersSelectionKeysAndNames)
{
    EXPECT_EQ (formatGeneral (11.9f), "11.9");
    EXPECT_EQ (formatGeneral (15.0f), "15");

    std::vector<ChannelEntry> list { { "d", "D" }, { "b", "B" }, { "c", "C" }, { "a", "A" }, { "e", "E" } };
    EXPECT_EQ (selectionKey ({}), "");
    EXPECT_EQ (selectionKey ({ "b" }), "b");
    EXPECT_EQ (selectionKey ({ "c", "a", "b" }), "a+b+c");
    EXPECT_EQ (selectionDisplayName (list, {}), "");
    EXPECT_EQ (selectionDisplayName (list, { "c" }), "C");
    EXPECT_EQ (selectionDisplayName (list, { "x" }), "");
    EXPECT_EQ (selectionDisplayName (list, { "a", "c" }), "C + A");
    // Four: the first two in list order, then the rest counted.
    EXPECT_EQ (selectionDisplayName (list, { "a", "b", "c", "d" }), u8 ("D + B 외 2개"));
}

TEST (ChannelTargetTexts, ScoreColoursAndOutputMasks)
{
    const std::vector<std::pair<float, juce::uint32>> colours {
        { 100.0f, 0xff30d158 }, { 85.0f, 0xff30d158 }, { 84.9f, 0xffffd60a }, { 70.0f, 0xffffd60a }, { 69.9f, 0xffff453a }, { 0.0f, 0xffff453a },
    };
    for (const auto& [s, c] : colours)
        EXPECT_EQ (scoreColour (s), c) << s;

    std::vector<ChannelEntry> list { { "a", "A", 0, 2 }, { "b", "B", 0, -1 }, { "c", "C", 0, 40 }, { "d", "D", 0, 0 } };
    EXPECT_EQ (outputMask (list, { "a" }), 1 << 2);
    EXPECT_EQ (outputMask (list, { "b" }), -1);                       // nothing assigned: every output
    EXPECT_EQ (outputMask (list, { "a", "d" }), (1 << 2) | 1);
    EXPECT_EQ (outputMask (list, { "c" }), static_cast<int> (1u << 31));  // beyond 31 counts as 31
}

//==================================================================================================
TEST (ChannelTargetAnalysis, TheFirstStepsSayWhatIsMissing)
{
    Screen s;
    auto none = s.score();
    EXPECT_EQ (none.status, u8 (Text::noChannels));
    EXPECT_FALSE (none.keepUnitLine);
    EXPECT_TRUE (none.unitLine.isEmpty());
    EXPECT_FALSE (none.applyEnabled.has_value());
    EXPECT_FALSE (none.hasSpectrum);

    s.addChannel ("a", "A");
    s.addSweep ("a", midrange);
    auto empty = s.score();
    EXPECT_EQ (empty.status, u8 (Text::noSelection));
    EXPECT_TRUE (empty.keepUnitLine);
    EXPECT_TRUE (empty.info.isEmpty());

    // Three selected, one never measured: nothing to score.
    s.addChannel ("b", "B");
    s.addChannel ("c", "C");
    s.addSweep ("b", midrange);
    s.selection = { "a", "b", "c" };
    auto missing = s.score();
    EXPECT_FALSE (missing.hasSpectrum);
    EXPECT_FALSE (missing.result.valid);
    EXPECT_EQ (missing.status, u8 (Text::pressPlay));
    EXPECT_TRUE (missing.info.isEmpty());
    EXPECT_EQ (missing.applyEnabled, std::optional<bool> (false));
    // The units measured on their own still count.
    EXPECT_EQ (missing.unitCount, 2);

    // While measuring, the status says which phase.
    s.running = true;
    EXPECT_EQ (s.score().status, u8 (Text::ambient));
    s.ambientPhase = false;
    s.live["a+b+c"].frames = 12;
    EXPECT_EQ (s.score().status, u8 (Text::measuring));
}

TEST (ChannelTargetAnalysis, BandsOfSeveralUnitsCombineTheirEdges)
{
    struct Case
    {
        ChannelTarget::Band first, second;
        juce::String hp;
        juce::String lp;
    };
    const std::vector<Case> cases {
        { band (80.0f, 3000.0f), band (0.0f, 5000.0f), u8 ("HPF 없음"), juce::String ("LPF 5 kHz") },
        { band (80.0f, 3000.0f), band (300.0f, 5000.0f), juce::String ("HPF 80 Hz"), juce::String ("LPF 5 kHz") },
        { band (200.0f, 0.0f), band (300.0f, 5000.0f), juce::String ("HPF 200 Hz"), u8 ("LPF 없음") },
    };

    for (const auto& c : cases)
    {
        Screen s;
        s.addChannel ("a", "A");
        s.addChannel ("b", "B");
        s.addSweep ("a", midrange);
        s.addSweep ("b", midrange);
        s.crossovers = { { "a", c.first }, { "b", c.second } };
        s.selection = { "a", "b" };
        const auto out = s.score();
        ASSERT_TRUE (out.hasSpectrum);
        EXPECT_TRUE (out.summedSweeps);
        EXPECT_TRUE (out.info.startsWith (u8 ("스윕 합산(추정) · 크로스오버 설정 기준   "))) << out.info;
        EXPECT_TRUE (out.info.contains (c.hp + u8 (" · ") + c.lp)) << out.info;
    }

    // One unit, no crossover settings, a spectrum without edges: the band read off it has none.
    Screen flat;
    flat.addChannel ("a", "A");
    flat.addSweep ("a", perBin ([] (double) { return 0.0; }));
    flat.selection = { "a" };
    const auto out = flat.score();
    EXPECT_EQ (out.bandSource, fromMeasurement);
    EXPECT_TRUE (out.info.startsWith (u8 ("스윕 측정값 · 측정에서 읽은 대역   HPF 없음 · LPF 없음   채점 구간 20 Hz ~ 20 kHz"))) << out.info;
}

//==================================================================================================
// Sweeps read 0 dB at 1 kHz and live spectra sit some 68 dB below the target: the level is taken out
// before judging, so a unit that matches its shaped target scores near 100 whichever way it was
// measured, and a tweeter whose 1 kHz reading lies far below its band is no exception.
TEST (ChannelTargetAnalysis, ALevelFarFromTheTargetIsNotAFault)
{
    struct Case
    {
        const char* name;
        float hp, lp;
        bool live;
    };
    const std::vector<Case> cases {
        { "midrange by sweep", 300.0f, 5000.0f, false },
        { "midrange live", 300.0f, 5000.0f, true },
        { "tweeter by sweep", 3000.0f, 0.0f, false },
        { "tweeter live", 3000.0f, 0.0f, true },
        { "subwoofer by sweep", 0.0f, 80.0f, false },
    };

    for (const auto& c : cases)
    {
        Screen s;
        s.addChannel ("u", "U");
        s.crossovers["u"] = band (c.hp, c.lp);
        const auto truth = perBin ([&c] (double f) { return bandDb (f, c.hp, c.lp); });
        if (c.live)
            s.addLive ("u", truth, 30.0f);
        else
            s.addSweep ("u", truth);
        s.selection = { "u" };

        const auto out = s.score();
        ASSERT_TRUE (out.result.valid) << c.name;
        EXPECT_GE (out.result.score, 98.0f) << c.name;
        EXPECT_TRUE (out.result.suggestions.empty()) << c.name;
        EXPECT_EQ (out.usingLive, c.live) << c.name;
        EXPECT_TRUE (out.showScore) << c.name;
        // The chart shows the spectrum as judged, on the target's level.
        const double probe = 2.0 * static_cast<double> (std::max (c.hp, 100.0f));
        EXPECT_NEAR (out.spectrumDb[static_cast<size_t> (std::lround (probe / binHz))], bandDb (probe, c.hp, c.lp), 0.8) << c.name;
        EXPECT_EQ (out.unitCount, 1) << c.name;
        EXPECT_EQ (out.unitLine, u8 ("유닛 평균 ") + juce::String (std::lround (out.result.score)) + u8 ("점  ·  측정된 유닛 1개"));
        EXPECT_EQ (out.unitColour, 0xff30d158u);
    }
}

// A crossover narrower than an octave leaves nothing to score, but the live spectrum is still drawn
// on the target's level, not at its dBFS far below the chart.
TEST (ChannelTargetAnalysis, ABandTooNarrowToScoreStillPlacesTheLiveSpectrum)
{
    for (const float lp : { 3000.0f, 3800.0f })    // edges that cross once moved in a third; that do not
    {
        Screen s;
        s.addChannel ("u", "U");
        s.crossovers["u"] = band (2000.0f, lp);
        s.addLive ("u", perBin ([lp] (double f) { return bandDb (f, 2000.0f, lp); }), 30.0f);
        s.selection = { "u" };

        const auto out = s.score();
        EXPECT_FALSE (out.result.valid) << lp;
        EXPECT_FALSE (out.showScore) << lp;
        ASSERT_TRUE (out.hasSpectrum) << lp;
        EXPECT_NEAR (out.spectrumDb[static_cast<size_t> (std::lround (2500.0 / binHz))], bandDb (2500.0, 2000.0f, lp), 0.8) << lp;
    }
}

// Four units measured, one too quiet to judge: the line counts the four measured and says that one
// was left out of the average of three.
TEST (ChannelTargetAnalysis, TheUnitLineCountsEveryUnitMeasured)
{
    struct Case { const char* name; float quietSnr; int averaged; const char* tail; };
    for (const auto& c : { Case { "all judged", 40.0f, 4, "점  ·  측정된 유닛 4개" },
                           Case { "one under the noise limit", 11.9f, 3, "점  ·  측정된 유닛 4개 (1개는 평균에서 제외)" } })
    {
        Screen s;
        for (const char* id : { "a", "b", "c", "d" })
        {
            s.addChannel (id, id);
            s.crossovers[id] = band (300.0f, 5000.0f);
            s.addSweep (id, midrange, juce::String (id) == "d" ? c.quietSnr : 40.0f);
        }
        s.selection = { "a" };

        const auto out = s.score();
        EXPECT_EQ (out.unitCount, c.averaged) << c.name;
        EXPECT_EQ (out.measuredUnitCount, 4) << c.name;
        EXPECT_TRUE (out.unitLine.startsWith (u8 ("유닛 평균 "))) << out.unitLine;
        EXPECT_TRUE (out.unitLine.endsWith (u8 (c.tail))) << out.unitLine;
    }
}

// The "레벨" adjustment moves the target after the alignment; the unit average ignores it.
TEST (ChannelTargetAnalysis, TheLevelAdjustmentAppliesAfterTheAlignment)
{
    Screen s;
    s.addChannel ("u", "U");
    s.crossovers["u"] = band (300.0f, 5000.0f);
    s.addSweep ("u", midrange);
    s.selection = { "u" };
    const auto plain = s.score();
    EXPECT_FALSE (plain.info.contains (u8 ("목표 레벨")));

    s.adjustments["u"] = { 0.0f, 0.5f };
    const auto half = s.score();
    EXPECT_TRUE (half.info.endsWith (u8 ("   ·  목표 레벨 +0.5 dB"))) << half.info;
    EXPECT_EQ (half.unitAverage, plain.unitAverage);

    s.adjustments["u"] = { 0.0f, 3.0f };
    const auto up = s.score();
    EXPECT_NEAR (up.result.rmsDb, 3.0f, 0.3f);
    ASSERT_FALSE (up.result.suggestions.empty());
    for (const auto& sg : up.result.suggestions)
        EXPECT_NEAR (sg.gainDb, 3.0f, 0.51f) << sg.freqHz;
    EXPECT_EQ (up.unitAverage, plain.unitAverage);
    EXPECT_NEAR (up.targetDb[120] - plain.targetDb[120], 3.0f, 1e-4f);

    s.adjustments["u"] = { 0.0f, -2.0f };
    EXPECT_TRUE (s.score().info.endsWith (u8 ("   ·  목표 레벨 -2.0 dB")));
}

// A pink live average falls 3 dB/oct per bin; a sweep of the same unit does not. With the generator's
// fall taken out both score alike.
TEST (ChannelTargetAnalysis, LiveAndSweepOfOneUnitScoreAlike)
{
    // The filter's fall is pink: 10 dB per decade within the audio band.
    EXPECT_NEAR (PinkSlope::filterDb (100.0, fs) - PinkSlope::filterDb (1000.0, fs), 10.0, 0.6);
    EXPECT_NEAR (PinkSlope::filterDb (1000.0, fs) - PinkSlope::filterDb (10000.0, fs), 10.0, 0.6);

    // A unit with a 6 dB dip at 2 kHz: the same score and the same first suggestion both ways.
    const auto dipped = perBin ([] (double f) { return bandDb (f, 300.0f, 5000.0f) + dipDb (f, 2000.0, -6.0, 2.0); });
    Screen s;
    s.addChannel ("u", "U");
    s.crossovers["u"] = band (300.0f, 5000.0f);
    s.addSweep ("u", dipped);
    s.selection = { "u" };
    const auto sweep = s.score();
    s.addLive ("u", dipped, 40.0f);
    const auto live = s.score();

    ASSERT_TRUE (sweep.result.valid && live.result.valid);
    EXPECT_TRUE (live.usingLive);
    EXPECT_NEAR (live.result.score, sweep.result.score, 1.0f);
    ASSERT_FALSE (live.result.suggestions.empty());
    EXPECT_EQ (live.result.suggestions.front().freqHz, 2000.0f);
    EXPECT_EQ (sweep.result.suggestions.front().freqHz, 2000.0f);
    EXPECT_NEAR (live.result.suggestions.front().gainDb, sweep.result.suggestions.front().gainDb, 0.51f);
    EXPECT_TRUE (live.info.startsWith (u8 ("핑크노이즈 실시간 · 크로스오버 설정 기준   HPF 300 Hz · LPF 5 kHz   채점 구간 378 Hz ~ 3.97 kHz   ")))
        << live.info;
}

// At most five suggestions, largest deviation first, each the deviation reversed on a 0.5 dB step.
TEST (ChannelTargetAnalysis, SuggestionsAreTheLargestFiveOnHalfDecibelSteps)
{
    const auto bumpy = perBin ([] (double f)
    {
        return dipDb (f, 250.0, -5.0, 3.0) + dipDb (f, 800.0, 4.0, 3.0) + dipDb (f, 2000.0, -7.0, 3.0)
             + dipDb (f, 5000.0, 3.0, 3.0) + dipDb (f, 10000.0, -3.5, 3.0) + dipDb (f, 125.0, 6.0, 3.0);
    });
    Screen s;
    s.addChannel ("u", "U");
    s.crossovers["u"] = band (0.0f, 0.0f);
    s.addSweep ("u", bumpy);
    s.selection = { "u" };
    const auto out = s.score();
    ASSERT_TRUE (out.result.valid);
    ASSERT_EQ (out.result.suggestions.size(), 5u);
    for (size_t i = 0; i < out.result.suggestions.size(); ++i)
    {
        const auto& sg = out.result.suggestions[i];
        EXPECT_EQ (sg.gainDb, std::roundf (-2.0f * sg.deviationDb) * 0.5f);
        if (i > 0)
        {
            EXPECT_GE (std::abs (out.result.suggestions[i - 1].deviationDb), std::abs (sg.deviationDb));
        }
    }
    EXPECT_EQ (out.result.suggestions.front().freqHz, 2000.0f);
    EXPECT_EQ (out.applyEnabled, std::optional<bool> (true));
    EXPECT_EQ (corrections (out.result).front(), std::make_pair (2000.0f, out.result.suggestions.front().gainDb));

    s.applyConnected = false;
    EXPECT_EQ (s.score().applyEnabled, std::optional<bool> (false));
}

//==================================================================================================
// Signal against noise: below 12 dB nothing is judged, below 20 dB the status says it is close.
TEST (ChannelTargetAnalysis, TheNoiseGateWithholdsAndWarns)
{
    const auto dipped = perBin ([] (double f) { return bandDb (f, 300.0f, 5000.0f) + dipDb (f, 2000.0, -6.0, 2.0); });
    const auto quiet = u8 ("소리가 너무 작습니다 — 소음보다 11.9 dB 클 뿐입니다 (채점에는 12 dB 이상 필요). 출력을 올리고 다시 재세요.");
    const auto notice = u8 ("신호가 소음보다 15.0 dB 큽니다. 점수는 나오지만, 출력을 조금 더 올리면 더 정확합니다.");

    struct Case
    {
        const char* name;
        bool live;
        float snr;
        bool judged;
        juce::String status;
    };
    const std::vector<Case> cases {
        { "live 11.9", true, 11.9f, false, quiet },
        { "live 15", true, 15.0f, true, notice },
        { "live 20", true, 20.0f, true, {} },
        { "live 40", true, 40.0f, true, {} },
        { "sweep 11.9", false, 11.9f, false, quiet },
        { "sweep 15", false, 15.0f, true, notice },
        { "sweep unknown", false, 0.0f, true, {} },
    };

    for (const auto& c : cases)
    {
        Screen s;
        s.addChannel ("u", "U");
        s.crossovers["u"] = band (300.0f, 5000.0f);
        if (c.live)
            s.addLive ("u", dipped, c.snr, -68.0f);
        else
            s.addSweep ("u", dipped, c.snr);
        s.selection = { "u" };
        const auto out = s.score();

        ASSERT_TRUE (out.result.valid) << c.name;
        EXPECT_EQ (out.tooQuiet, ! c.judged) << c.name;
        EXPECT_EQ (out.showScore, c.judged) << c.name;
        EXPECT_EQ (out.result.suggestions.empty(), ! c.judged) << c.name;
        EXPECT_EQ (out.status, c.status) << c.name;
        EXPECT_NEAR (out.snrDb, c.snr, 1e-3f) << c.name;
        // The unit average leaves out what is not judged.
        EXPECT_EQ (out.unitCount, c.judged ? 1 : 0) << c.name;
        if (c.live)
        {
            // The level on the spectrum as measured, not as judged.
            EXPECT_LT (out.levelDbfs, -60.0f) << c.name;
            EXPECT_TRUE (out.info.contains (u8 ("  ·  신호 대 잡음 ") + LevelText::oneDecimal (static_cast<double> (out.snrDb)) + " dB")) << out.info;
        }
        else
        {
            EXPECT_EQ (out.levelDbfs, -120.0f);
            EXPECT_FALSE (out.info.contains ("dBFS"));
        }
    }
}

// A measured ratio reads with one decimal, as every level on the screen, in the info line and in
// the status: never the float's own digits ("30.0414").
TEST (ChannelTargetAnalysis, SignalToNoiseReadsWithOneDecimal)
{
    const auto dipped = perBin ([] (double f) { return bandDb (f, 300.0f, 5000.0f) + dipDb (f, 2000.0, -6.0, 2.0); });

    struct Case { float snr; const char* info; const char* status; };
    const Case cases[] = {
        { 30.0414f, "  ·  신호 대 잡음 30.0 dB", "" },
        { 11.8734f, "  ·  신호 대 잡음 11.9 dB", "소리가 너무 작습니다 — 소음보다 11.9 dB 클 뿐입니다" },
        { 16.25f, "  ·  신호 대 잡음 16.3 dB", "신호가 소음보다 16.3 dB 큽니다." },
    };

    for (const auto& c : cases)
    {
        Screen s;
        s.addChannel ("u", "U");
        s.crossovers["u"] = band (300.0f, 5000.0f);
        s.addLive ("u", dipped, c.snr, -68.0f);
        s.selection = { "u" };
        const auto out = s.score();

        EXPECT_TRUE (out.info.contains (u8 (c.info))) << out.info;
        EXPECT_TRUE (out.status.startsWith (u8 (c.status))) << out.status;
    }
}

//==================================================================================================
// A midrange and a tweeter that together sit on the target: each take reads 0 dB at its own 1 kHz
// bin, so summed as stored the tweeter stands some 38 dB too loud. Summed at their true levels the
// pair scores as it sounds.
TEST (ChannelTargetAnalysis, UnitsSummedFromSweepsKeepTheirRelativeLevels)
{
    const auto mid = perBin ([] (double f) { return bandDb (f, 300.0f, 3000.0f); });
    const auto tweeter = perBin ([] (double f) { return bandDb (f, 3000.0f, 0.0f); });

    auto pair = [&] (bool withLevels)
    {
        Screen s;
        s.addChannel ("mid", "Mid");
        s.addChannel ("tw", "Tweeter");
        s.crossovers = { { "mid", band (300.0f, 3000.0f) }, { "tw", band (3000.0f, 0.0f) } };
        s.addSweep ("mid", mid, 40.0f, withLevels);
        s.addSweep ("tw", tweeter, 40.0f, withLevels);
        s.selection = { "mid", "tw" };
        return s.score();
    };

    const auto true_ = pair (true);
    ASSERT_TRUE (true_.result.valid);
    EXPECT_TRUE (true_.summedSweeps);
    EXPECT_GE (true_.result.score, 99.0f);
    EXPECT_TRUE (true_.result.suggestions.empty());
    EXPECT_FALSE (true_.info.contains (u8 (Text::relativeLevelUnknown)));

    // Takes without their level (older sessions) are summed as stored, and the info line says so.
    const auto stored = pair (false);
    ASSERT_TRUE (stored.result.valid);
    EXPECT_TRUE (stored.relativeLevelUnknown);
    EXPECT_TRUE (stored.info.endsWith (u8 (Text::relativeLevelUnknown)));
    EXPECT_LT (stored.result.score, 50.0f);
}

// A band read off the live spectrum is frozen until the entry is reset.
TEST (ChannelTargetAnalysis, ABandReadOffALiveSpectrumStaysUntilTheNextStart)
{
    Screen s;
    s.addChannel ("u", "U");
    s.addLive ("u", midrange, 40.0f);
    s.selection = { "u" };
    const auto first = s.score();
    EXPECT_EQ (first.bandSource, fromMeasurement);
    ASSERT_TRUE (s.live["u"].bandCached);
    EXPECT_GT (s.live["u"].cachedBand.hpHz, 150.0f);

    s.live["u"].cachedBand = band (100.0f, 8000.0f);
    const auto cached = s.score();
    EXPECT_EQ (cached.band.hpHz, 100.0f);
    EXPECT_EQ (cached.band.lpHz, 8000.0f);
}

// The sweep units' results kept between rescores give the unit average an uncached pass gives,
// whatever changed meanwhile: the band, the target, the record.
TEST (ChannelTargetAnalysis, KeptUnitResultsFollowBandTargetAndRecord)
{
    Screen s;
    s.addChannel ("a", "A");
    s.addChannel ("b", "B");
    const auto dipped = perBin ([] (double f) { return bandDb (f, 300.0f, 5000.0f) + dipDb (f, 2000.0, -6.0, 2.0); });
    s.addSweep ("a", dipped);
    s.addSweep ("b", midrange);
    s.crossovers = { { "a", band (300.0f, 5000.0f) }, { "b", band (300.0f, 5000.0f) } };
    s.selection = { "a" };

    UnitCache cache;
    auto average = [&s, &cache] (bool kept)
    {
        ScoreInputs in { s.channels, s.selection, s.measured, s.targetHz, s.targetDb, s.live, s.adjustments, s.crossover, s.slope };
        if (kept)
            in.unitCache = &cache;
        return ChTarget::score (in).unitAverage;
    };

    const auto first = average (true);
    EXPECT_EQ (average (true), first);
    EXPECT_EQ (average (false), first);

    s.crossovers["a"] = band (1000.0f, 5000.0f);          // the band moved past the dip's lower half
    EXPECT_NE (average (false), first);
    EXPECT_EQ (average (true), average (false));

    s.targetHz = { 20.0f, 1000.0f, 20000.0f };
    s.targetDb = { 3.0f, 0.0f, -6.0f };
    EXPECT_EQ (average (true), average (false));

    s.measured[0].magDb = s.measured[1].magDb;             // the same record, other data
    cache.clear();                                         // as the screen does on a new list
    EXPECT_EQ (average (true), average (false));
}

// The selection's sum of sweeps and its score kept between rescores give what an uncached pass
// gives, whatever changed meanwhile: the selection, a unit's level, the band, the target, the
// "레벨" adjustment.
TEST (ChannelTargetAnalysis, AKeptSumAndScoreFollowWhatTheyAreMadeOf)
{
    Screen s;
    s.addChannel ("mid", "Mid");
    s.addChannel ("tw", "Tweeter");
    s.addChannel ("b", "B");
    s.addSweep ("mid", perBin ([] (double f) { return bandDb (f, 300.0f, 3000.0f) + dipDb (f, 1000.0, -5.0, 2.0); }), 40.0f, true);
    s.addSweep ("tw", perBin ([] (double f) { return bandDb (f, 3000.0f, 0.0f); }), 40.0f, true);
    s.addSweep ("b", midrange, 40.0f, true);
    s.crossovers = { { "mid", band (300.0f, 3000.0f) }, { "tw", band (3000.0f, 0.0f) }, { "b", band (300.0f, 5000.0f) } };
    s.selection = { "mid", "tw" };

    UnitCache cache;
    auto scored = [&s, &cache] (bool kept)
    {
        ScoreInputs in { s.channels, s.selection, s.measured, s.targetHz, s.targetDb, s.live, s.adjustments, s.crossover, s.slope };
        if (kept)
            in.unitCache = &cache;
        return ChTarget::score (in);
    };
    auto sameAsUncached = [&] (const char* step)
    {
        SCOPED_TRACE (step);
        const auto kept = scored (true);
        const auto fresh = scored (false);
        ASSERT_TRUE (fresh.result.valid);
        EXPECT_EQ (kept.result.score, fresh.result.score);
        EXPECT_EQ (kept.result.suggestions.size(), fresh.result.suggestions.size());
        EXPECT_EQ (kept.spectrumDb, fresh.spectrumDb);
        EXPECT_EQ (kept.info, fresh.info);
        EXPECT_EQ (kept.unitAverage, fresh.unitAverage);
    };

    sameAsUncached ("first");
    sameAsUncached ("kept");
    s.adjustments[selectionKey (s.selection)].levelDb = 2.0f;
    sameAsUncached ("level adjusted");
    s.crossovers["tw"] = band (4000.0f, 0.0f);
    sameAsUncached ("band moved");
    s.targetHz = { 20.0f, 1000.0f, 20000.0f };
    s.targetDb = { 3.0f, 0.0f, -6.0f };
    sameAsUncached ("target changed");
    s.selection = { "mid", "tw", "b" };
    sameAsUncached ("a unit added");
    s.selection = { "mid" };
    sameAsUncached ("one unit");
    s.selection = { "mid", "tw" };
    s.measured[1].levelDb = *s.measured[1].levelDb - 6.0f;
    sameAsUncached ("a unit's level");
}

//==================================================================================================
// One record per sweep result, in order, each field carried over; an unknown level stays unknown.
// The curve is the take's own, which the list keeps alive.
TEST (ChannelTargetMeasured, SweepRecordsCarryTheirFields)
{
    Session::Measurement a;
    a.id = "fl_mr";
    a.name = "FL Mid";
    a.colour = 0xff112233;
    a.magDb = { 1.0f, 2.0f, 3.0f };
    a.phaseDeg = { 9.0f };
    a.sampleRate = 44100.0;
    a.snrDb = 37.5f;
    a.levelDb = 35.7f;
    Session::Measurement b;
    b.id = "sub_l";

    std::vector<Measured> list;
    std::weak_ptr<const Session::Measurement> take;
    {
        const Session::Takes takes { a, b };
        take = takes.shared()[0];
        list = measuredFrom (takes);
        ASSERT_EQ (list.size(), 2u);
        EXPECT_EQ (list[0].magDb.data(), takes[0].magDb.data()) << "a copy of the curve";
    }
    EXPECT_FALSE (take.expired());
    EXPECT_EQ (list[0].id, "fl_mr");
    EXPECT_EQ (list[0].name, "FL Mid");
    EXPECT_EQ (list[0].colour, 0xff112233u);
    EXPECT_EQ (list[0].magDb, a.magDb);
    EXPECT_EQ (list[0].sampleRate, 44100.0);
    EXPECT_EQ (list[0].snrDb, 37.5f);
    EXPECT_EQ (list[0].levelDb, std::optional<float> (35.7f));
    EXPECT_EQ (list[1].id, "sub_l");
    EXPECT_FALSE (list[1].levelDb.has_value());
    EXPECT_TRUE (measuredFrom ({}).empty());
}

} // namespace channel_target_analysis_test
