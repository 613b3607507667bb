/*
 * Works out an equaliser recommendation for one channel, a left and right pair or all measured
 * channels, with its texts and chart. The free functions supply side names, targets, pass bands
 * and wording; the class turns the model's takes into options, averages the chosen ones, fits
 * gains to a target and keeps the result. calculateFor must succeed before resultStatus or
 * recordApplied, since both read what it stores. A recorded round can then seed the next
 * calculation for the same key. Outside changes to rounds or crossovers drop the result, while new
 * takes only refresh the measured curves.
 */
#include "tuning/eqrecommend/EqRecommendAnalysis.h"

#include "core/FilterSections.h"
#include "core/LevelText.h"
#include "core/TargetMatch.h"
#include "core/UnicodeText.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace EqRecommend
{
    namespace
    {
        bool isSeparator (juce::juce_wchar c)
        {
            return c == '-' || c == '_' || UnicodeText::isWhitespace (c);
        }

        juce::String withoutTrailingSeparators (juce::String text)
        {
            // Walks back from the end, so "Front - " becomes "Front"; a text of separators alone
            // becomes empty.
            int end = text.length();
            while (end > 0 && isSeparator (text[end - 1]))
                --end;
            return text.substring (0, end);
        }


        std::vector<float> octaveFractionGrid (int stepsPerOctave)
        {
            // Repeated multiplication in double, so the last point is the one the ratio reaches.
            std::vector<float> grid;
            // For 12 steps the ratio is about 1.0595, which gives 120 points from 20 Hz to about
            // 19.3 kHz; 20 kHz itself is not on the grid.
            const double ratio = std::pow (2.0, 1.0 / stepsPerOctave);
            for (double f = 20.0; f <= 20000.0; f *= ratio)
                grid.push_back (static_cast<float> (f));
            return grid;
        }
    }

    // Splits a channel name into a base and a side, so that buildOptions can match pairs by base.
    // "Front_L" gives "Front" and left, and "Ch1R" gives "Ch1" and right because a digit may stand
    // before the suffix. "FL" keeps its whole name with no side, since the F makes the L part of a
    // word.
    SideName detectSide (const juce::String& name)
    {
        struct Suffix { const char* text; Side side; };
        static const Suffix suffixes[] = {
            { "Left", Side::left }, { "Right", Side::right }, { "L", Side::left },
            { "R", Side::right }, { "\xec\xa2\x8c", Side::left }, { "\xec\x9a\xb0", Side::right },   // 좌, 우
        };

        const auto trimmed = UnicodeText::trim (name);

        for (const auto& suffix : suffixes)
        {
            // Decoded first, so that lengths count characters and not bytes; before is then a
            // valid index for the Korean suffixes too.
            const auto text = juce::String::fromUTF8 (suffix.text);
            const int before = trimmed.length() - text.length();

            // A name that is nothing but the suffix has no base to pair on, so at least one
            // character must come before it.
            if (before < 1 || ! trimmed.endsWithIgnoreCase (text))
                continue;

            // Any letter before the suffix (Latin or Hangul) makes it part of a word.
            if (UnicodeText::isLetter (trimmed[before - 1]))
                continue;

            return { withoutTrailingSeparators (trimmed.substring (0, before)), suffix.side };
        }

        return { trimmed, Side::none };
    }

    std::vector<float> averagingGrid() { return octaveFractionGrid (48); }

    // Flat at 0 dB up to 2 kHz, where the max holds the logarithm at zero, then 3 dB down per
    // octave: -3 dB at 4 kHz, -6 dB at 8 kHz.
    void harmanInCarTarget (std::vector<float>& freqs, std::vector<float>& db)
    {
        freqs = octaveFractionGrid (12);
        db.resize (freqs.size());
        for (size_t i = 0; i < freqs.size(); ++i)
            db[i] = static_cast<float> (-3.0 * std::log2 (std::max (static_cast<double> (freqs[i]), 2000.0) / 2000.0));
    }

    void flatTarget (std::vector<float>& freqs, std::vector<float>& db)
    {
        freqs = octaveFractionGrid (12);
        db.assign (freqs.size(), 0.0f);
    }

    EQFitSettings makeSettings (int bandCountId, float minCorrectionDb, float maxCutDb, float maxBoostDb,
                                double engineSampleRate)
    {
        EQFitSettings s;
        // Ids count from 1. The clamp keeps the index within 0 to 4, so id 0 takes the first entry
        // and id 9 the fifth.
        s.bandCount = bandCounts[static_cast<size_t> (std::clamp (bandCountId - 1, 0, 4))];
        s.minCorrectionDb = minCorrectionDb;
        s.maxCutDb = maxCutDb;
        s.maxBoostDb = maxBoostDb;
        // The widest range a fit starts from; withinPassBand can only narrow it to what the
        // crossovers let through.
        s.lowHz = 40.0f;
        s.highHz = 16000.0f;
        s.sampleRate = engineSampleRate > 0.0 ? engineSampleRate : 48000.0;
        return s;
    }

    juce::String generalNumber (double value) { return LevelText::general (value); }

    juce::String compactFrequency (float hz) { return LevelText::hertzShort (static_cast<double> (hz)); }

    juce::String csvText (const GraphicEqGains& gains)
    {
        const auto& centres = isoThirdOctaveCentres();
        const auto q = juce::String (defaultEqQ(), 2);
        juce::String text = "Freq(Hz),Gain(dB),Q\n";

        for (size_t band = 0; band < gains.size() && band < centres.size(); ++band)
        {
            // The same threshold as in bandRows and the range text, so the copied table, the shown
            // table and the range agree on which bands count.
            if (std::abs (gains[band]) < shownGainDb)
                continue;

            const auto hz = centres[band];
            // One decimal below 100 Hz keeps centres such as 31.5 exact.
            text << (hz < 100.0f ? juce::String (hz, 1) : generalNumber (hz)) << ","
                 << juce::String (gains[band], 1) << "," << q << "\n";
        }

        return text;
    }

    std::vector<BandRow> bandRows (const GraphicEqGains& gains)
    {
        const auto& centres = isoThirdOctaveCentres();
        std::vector<BandRow> rows;

        for (size_t band = 0; band < gains.size() && band < centres.size(); ++band)
        {
            const auto g = gains[band];
            if (std::abs (g) < shownGainDb)
                continue;

            // The last field marks a boost. A gain of exactly zero would count as a cut, with no
            // plus sign.
            rows.push_back ({ LevelText::hertz (static_cast<double> (centres[band])),
                              (g > 0.0f ? "+" : "") + LevelText::oneDecimal (static_cast<double> (g)) + " dB", g > 0.0f });
        }

        return rows;
    }

    juce::String tableTitle() { return u8 ("권장 EQ (실시간 보정 31밴드, Q ") + juce::String (defaultEqQ(), 2) + ")"; }

    juce::String tableHint()
    {
        return u8 ("채널을 고르고 [EQ 계산]을 누르세요.\n\n표의 값이 그대로 실시간 보정에 적용되고, 차량 DSP에 같은 값을 입력하면 됩니다.");
    }

    juce::String rangeText (float fromHz, float toHz)
    {
        return u8 ("보정 범위 ") + LevelText::hertzRange (static_cast<double> (fromHz), static_cast<double> (toHz))
             + u8 (" (스피커 재생 대역 밖은 건드리지 않음)");
    }

    // Widens the range to take in each band with a shown gain, so the text never names a range
    // narrower than the table. From 40 to 16000 Hz with a shown gain at 31.5 Hz, it starts at 31.5
    // Hz.
    juce::String rangeText (float fromHz, float toHz, const GraphicEqGains& gains)
    {
        const auto& centres = isoThirdOctaveCentres();
        for (size_t band = 0; band < gains.size() && band < centres.size(); ++band)
        {
            if (std::abs (gains[band]) < shownGainDb)
                continue;
            fromHz = std::min (fromHz, centres[band]);
            toHz = std::max (toHz, centres[band]);
        }
        return rangeText (fromHz, toHz);
    }

    juce::String rangeText (float fromHz, float toHz, const GraphicEqGains& gains, bool crossoverBounded)
    {
        if (! crossoverBounded)
            return rangeText (fromHz, toHz, gains);

        // Swaps the bracketed remark by cutting at the first " (". The two-argument form must keep
        // that space and bracket in front of its remark, or both remarks would appear.
        return rangeText (fromHz, toHz, gains).upToFirstOccurrenceOf (" (", false, false) + u8 (" (크로스오버 대역 밖은 건드리지 않음)");
    }

    bool PassBand::contains (double hz) const noexcept
    {
        // An edge of zero or less is open, and a set edge belongs to the band: from 80 to 0
        // contains 80 Hz and everything above, but not 79 Hz.
        return (fromHz <= 0.0f || hz >= static_cast<double> (fromHz)) && (toHz <= 0.0f || hz <= static_cast<double> (toHz));
    }

    PassBand passBandOf (const XoverSettingsMap& crossovers, const juce::String& channelId)
    {
        const auto found = crossovers.find (channelId);
        if (found == crossovers.end())
            return {};
        // Negative corners become 0, the value the other band functions read as an open edge.
        return { std::max (0.0f, found->second.hpfHz), std::max (0.0f, found->second.lpfHz) };
    }

    // The smallest single band that covers the bands of all the channels; a gap between two of
    // them is covered as well. With 80 to 3000 Hz and 2500 Hz to open, the result is 80 Hz to
    // open.
    PassBand unitedPassBand (const XoverSettingsMap& crossovers, const juce::StringArray& channelIds)
    {
        if (channelIds.isEmpty())
            return {};

        // Seeded from the first channel and not from a default band, whose open edges would keep
        // the union open whatever the channels have.
        PassBand united = passBandOf (crossovers, channelIds[0]);
        for (const auto& id : channelIds)
        {
            const auto band = passBandOf (crossovers, id);
            united.fromHz = band.fromHz <= 0.0f ? 0.0f : std::min (united.fromHz, band.fromHz);
            // An open upper edge must be tested on both sides, because max would close it again
            // with the next channel's corner. The lower edge needs only the new band's test, as
            // min keeps a 0 once it is there.
            united.toHz = (band.toHz <= 0.0f || united.toHz <= 0.0f) ? 0.0f : std::max (united.toHz, band.toHz);
        }
        return united;
    }

    // Moves the limits inwards only. The low limit can end above the high one: a band from 18000
    // Hz to open turns 40 to 16000 into 18000 to 16000, a case calculateFor handles when it names
    // the range.
    EQFitSettings withinPassBand (EQFitSettings settings, const PassBand& band)
    {
        if (band.fromHz > 0.0f)
            settings.lowHz = std::max (settings.lowHz, band.fromHz);
        if (band.toHz > 0.0f)
            settings.highHz = std::min (settings.highHz, band.toHz);
        return settings;
    }

    juce::String nothingToCorrectText() { return u8 ("보정할 대역이 없습니다 — 목표에 충분히 가깝습니다"); }

    juce::String boostLimitNote()
    {
        return u8 ("부스트 한도에 걸린 대역이 있습니다. 그만큼 모자란 곳은 EQ보다 위상·배치 문제일 가능성이 큽니다.");
    }

    juce::String dipNote (const EqFitResult::Dip& dip)
    {
        // The minus sign is part of the text, so depthDb is expected as a positive depth.
        return LevelText::hertz (static_cast<double> (dip.freqHz)) + u8 (" 좁은 딥 −") + LevelText::decibels (static_cast<double> (dip.depthDb))
             + u8 (" — EQ로 메우지 않음. 딜레이·극성·마이크 위치를 확인하세요.");
    }

    juce::String noChannelMeasuredText() { return u8 ("타임 얼라인먼트에서 채널을 먼저 측정하세요"); }
    juce::String noChannelToCalculateText() { return u8 ("측정된 채널이 없습니다. 타임 얼라인먼트에서 먼저 측정하세요."); }
    juce::String calculateFirstText() { return u8 ("먼저 EQ 계산을 누르세요"); }
    juce::String copiedText() { return u8 ("표를 클립보드에 복사했습니다"); }
    juce::String allChannelsLabel() { return u8 ("전체 채널 평균 (공통 EQ)"); }
    juce::String pairSuffix() { return u8 (" 좌우 평균"); }
}

//==================================================================================================
EqRecommendAnalysis::EqRecommendAnalysis (SessionModel& m)
    : model (m), targetFreqs (m.getAppliedTarget().freqs), targetDb (m.getAppliedTarget().db)
{
    // Rounds restored or replaced elsewhere make the last result's round bookkeeping stale; a
    // crossover changed makes its band stale.
    //
    // The measured curves are the takes' own: read again at every change of the results, so that
    // this never holds the last reference to takes replaced (a loaded session's), to be freed here
    // on the message thread whenever the screen is next shown.
    subscription = model.subscribe ({ SessionModel::Part::recommendRounds, SessionModel::Part::crossovers,
                                      SessionModel::Part::results }, [this] (SessionModel::Part part)
    {
        // New takes replace the curves that the next calculation reads; the last result and its
        // chart stay as they are.
        if (part == SessionModel::Part::results)
        {
            readMeasured();
            return;
        }

        // recordApplied sets recording around its own write, so applying a result does not drop
        // it. This works only for a notice that arrives before setRecommendRounds returns.
        if (recording && part == SessionModel::Part::recommendRounds)
            return;

        // The flag goes down before the callback, so whoever is told already finds no result.
        hasResult = false;
        resultDropped();
    });
}

std::vector<EqRecommendAnalysis::Measured> EqRecommendAnalysis::measuredFrom (const Session::Takes& records)
{
    std::vector<Measured> list;
    list.reserve (records.size());
    for (const auto& r : records.shared())
        list.push_back ({ r->id, r->name, SharedCurve::of (r, r->magDb), r->sampleRate });
    return list;
}

void EqRecommendAnalysis::readMeasured()
{
    measured = measuredFrom (model.shareResults());
}

// Lists the single channels first, then the pairs, then the average of all. "Front L", "Front R"
// and "Sub" give five options: three singles, one pair and the average.
std::vector<EqRecommendAnalysis::Option> EqRecommendAnalysis::buildOptions (const std::vector<Measured>& channels)
{
    using namespace EqRecommend;
    std::vector<Option> result;

    for (const auto& m : channels)
        result.push_back ({ m.name, juce::StringArray (m.id) });

    // Runs parallel to channels, so one index serves both lists below.
    std::vector<SideName> sides;
    for (const auto& m : channels)
        sides.push_back (detectSide (m.name));

    for (size_t l = 0; l < channels.size(); ++l)
    {
        if (sides[l].side != Side::left)
            continue;

        // Bases must match exactly, including case, although the suffixes ignore it: "front L" and
        // "Front R" make no pair. Two right channels with the same base give two pairs.
        for (size_t r = 0; r < channels.size(); ++r)
            if (r != l && sides[r].side == Side::right && sides[r].base == sides[l].base)
                result.push_back ({ sides[l].base + pairSuffix(), juce::StringArray (channels[l].id, channels[r].id) });
    }

    // The empty id list stands for all channels, and keyOf, averageResponse and calculateFor each
    // test for it. With a single channel the average would only repeat that channel's own option.
    if (channels.size() >= 2)
        result.push_back ({ allChannelsLabel(), {} });

    return result;
}

juce::String EqRecommendAnalysis::keyOf (const Option* option)
{
    if (option == nullptr)
        return {};
    // This text is the key under which the model's rounds are found again: "*" for all channels,
    // the ids joined by "+" otherwise, left before right for a pair. With another format, rounds
    // recorded earlier would no longer match.
    return option->channelIds.isEmpty() ? juce::String ("*") : option->channelIds.joinIntoString ("+");
}

// Averages power and not decibels, so louder channels weigh more: 80 dB and 86 dB give about 84
// dB, not 83. Returns false, with the outputs untouched, when no measured channel belongs to the
// option.
bool EqRecommendAnalysis::averageResponse (const Option& option, std::vector<float>& freqs, std::vector<float>& db) const
{
    std::vector<const Measured*> selected;
    for (const auto& m : measured)
        if (option.channelIds.isEmpty() || option.channelIds.contains (m.id))
            selected.push_back (&m);

    if (selected.empty())
        return false;

    freqs = EqRecommend::averagingGrid();

    // Each channel's power on the grid (none for a channel of 3 points or fewer, which counts in the
    // divisor all the same) and the band its crossover lets through.
    std::vector<std::vector<double>> powers (selected.size());
    std::vector<EqRecommend::PassBand> bands (selected.size());

    for (size_t c = 0; c < selected.size(); ++c)
    {
        const auto* m = selected[c];
        bands[c] = EqRecommend::passBandOf (model.getCrossovers(), m->id);
        const auto count = m->magDb.size();
        if (count <= 3)
            continue;

        std::vector<float> axis (count);
        // The points run evenly from 0 Hz to half the sample rate, both ends included. At 48000
        // Hz, 1025 points lie 24000 / 1024 = 23.4375 Hz apart.
        const double step = m->sampleRate * 0.5 / static_cast<double> (count - 1);
        for (size_t i = 0; i < count; ++i)
            axis[i] = static_cast<float> (static_cast<double> (i) * step);

        CurveReader reader (axis, m->magDb);
        powers[c].resize (freqs.size());
        // A 96th of an octave to each side makes each band as wide as the grid's spacing, so
        // neighbouring bands meet without a gap. Decibels become power here for the sum below.
        for (size_t k = 0; k < freqs.size(); ++k)
            powers[c][k] = std::pow (10.0, reader.averageLevelInBand (freqs[k], 1.0 / 96.0) / 10.0);
    }

    db.resize (freqs.size());
    for (size_t k = 0; k < freqs.size(); ++k)
    {
        // A channel whose crossover stops this frequency will not play it once the crossover is in
        // the car: what it measured there says nothing about what the others need.
        size_t playing = 0;
        for (const auto& band : bands)
            if (band.contains (freqs[k]))
                ++playing;

        // With one channel ending at 80 Hz and another starting there, 50 Hz reads the first alone
        // and 80 Hz reads both. Where no crossover lets the frequency through, all channels count,
        // so the curve has a value at every grid point.
        double sum = 0.0;
        for (size_t c = 0; c < selected.size(); ++c)
            if ((playing == 0 || bands[c].contains (freqs[k])) && ! powers[c].empty())
                sum += powers[c][k];

        const auto divisor = static_cast<double> (playing == 0 ? selected.size() : playing);
        // The floor keeps the logarithm away from zero; a point without any power reads -300 dB.
        db[k] = static_cast<float> (10.0 * std::log10 (std::max (sum / divisor, 1e-30)));
    }

    return true;
}

// Fills the outputs on every path and returns true. The current target comes from the provider if
// it delivers two filled lists of equal length, otherwise from the applied target taken in the
// constructor. If neither is usable, or another choice is given, the in-car curve is used.
bool EqRecommendAnalysis::targetFor (int targetChoice,
                                     const std::function<bool (std::vector<float>&, std::vector<float>&)>& provider,
                                     std::vector<float>& freqs, std::vector<float>& db) const
{
    using namespace EqRecommend;

    if (targetChoice == flat)
    {
        flatTarget (freqs, db);
        return true;
    }

    if (targetChoice == currentTarget)
    {
        if (provider)
        {
            std::vector<float> f, d;
            if (provider (f, d) && ! f.empty() && f.size() == d.size())
            {
                freqs = std::move (f);
                db = std::move (d);
                return true;
            }
        }

        if (! targetFreqs.empty() && targetFreqs.size() == targetDb.size())
        {
            freqs = targetFreqs;
            db = targetDb;
            return true;
        }
    }

    harmanInCarTarget (freqs, db);
    return true;
}

// Averages the option's channels, fits the gains within their joint pass band and stores the
// result, round data and chart curves. A false return, for an index out of range or an option with
// no measured channel, leaves the previous result standing.
bool EqRecommendAnalysis::calculateFor (size_t optionIndex, int targetChoice, const EQFitSettings& settings, bool continueRound,
                                        const std::function<bool (std::vector<float>&, std::vector<float>&)>& targetProvider)
{
    if (optionIndex >= options.size())
        return false;

    const auto& option = options[optionIndex];
    std::vector<float> avgFreqs, avgDb;
    if (! averageResponse (option, avgFreqs, avgDb))
        return false;

    std::vector<float> tFreqs, tDb;
    targetFor (targetChoice, targetProvider, tFreqs, tDb);
    const auto key = keyOf (&option);

    // The ids are spelled out because the option for all channels has an empty list, for which
    // unitedPassBand would return an unlimited band.
    juce::StringArray ids;
    for (const auto& m : measured)
        if (option.channelIds.isEmpty() || option.channelIds.contains (m.id))
            ids.add (m.id);
    const auto united = EqRecommend::unitedPassBand (model.getCrossovers(), ids);
    const auto fitSettings = EqRecommend::withinPassBand (settings, united);

    const auto& rounds = model.recommendRoundsByKey();
    const auto previous = rounds.find (key);
    // A round continues only if one is recorded under this key; otherwise the fit starts afresh as
    // round 1, even when a continuation was asked for.
    const bool continues = continueRound && previous != rounds.end();
    const GraphicEqGains* previousGains = continues ? &previous->second.gains : nullptr;

    result = fitEqToTarget (avgFreqs, avgDb, tFreqs, tDb, fitSettings, previousGains);
    if (result.toHz <= 0.0f)
    {
        // A band too narrow to fit leaves nothing to correct; the range still names it.
        result.fromHz = fitSettings.lowHz;
        result.toHz = std::max (fitSettings.lowHz, fitSettings.highHz);
    }
    passBand = united;
    // Kept for recordApplied, which files the gains under this key.
    lastKey = key;
    continuing = continues;

    roundNumber = continues ? previous->second.round + 1 : 1;
    largestChange = 0.0f;
    // The new gains replace the previous ones and are not added to them, so the difference is what
    // the user has to alter: from 3.0 to 3.4 dB is a change of 0.4 dB.
    if (continues)
        for (size_t band = 0; band < result.gainsDb.size(); ++band)
            largestChange = std::max (largestChange, std::abs (result.gainsDb[band] - previous->second.gains[band]));

    hasResult = true;

    // The chart: the measurement smoothed to a sixth of an octave at the target's level, the EQ,
    // and what the car will play with it (a continuing round's measurement holds the previous EQ).
    CurveReader reader (avgFreqs, avgDb);
    curves.freqs = avgFreqs;
    curves.measured.resize (avgFreqs.size());
    curves.eq.resize (avgFreqs.size());
    curves.predicted.resize (avgFreqs.size());

    for (size_t k = 0; k < avgFreqs.size(); ++k)
    {
        const double f = avgFreqs[k];
        const double level = reader.averageLevelInBand (f, 1.0 / 12.0) - static_cast<double> (result.levelOffsetDb);
        const double eq = graphicEqResponseDb (result.gainsDb, settings.sampleRate, f);
        double predicted = level + eq;
        // Takes out the EQ already present in the measurement, which would otherwise count twice.
        // A level of 1 dB measured with -3 dB in place, and a new EQ of -4 dB, predicts 1 - 4 + 3
        // = 0 dB.
        if (previousGains != nullptr)
            predicted -= graphicEqResponseDb (*previousGains, settings.sampleRate, f);

        curves.measured[k] = static_cast<float> (level);
        curves.eq[k] = static_cast<float> (eq);
        curves.predicted[k] = static_cast<float> (predicted);
    }

    // Moved only at the end, because the fit above still reads both lists.
    curves.targetFreqs = std::move (tFreqs);
    curves.targetDb = std::move (tDb);
    return true;
}

juce::String EqRecommendAnalysis::resultStatus (float minCorrectionDb) const
{
    auto text = u8 ("오차 ") + LevelText::oneDecimal (static_cast<double> (result.errorBeforeDb)) + u8 (" → ")
              + LevelText::oneDecimal (static_cast<double> (result.errorAfterDb))
              + " dB RMS";

    if (continuing)
    {
        text << u8 (" · ") << roundNumber << u8 ("회차");
        // Converged means that no band moved by as much as the smallest correction: a largest
        // change of 0.4 dB against a minimum of 0.5 dB ends the rounds.
        if (largestChange < minCorrectionDb)
            text << u8 (" · 수렴 — 더 바꿀 필요 없음");
        else
            text << u8 (" · 최대 변화 ") << LevelText::oneDecimal (static_cast<double> (largestChange)) << " dB";
    }

    return text;
}

// Files the last result as a round, from which calculateFor can continue with the next number. The
// key and gains come from the last calculation and the option gives only the label, so it must be
// the option that was calculated.
juce::String EqRecommendAnalysis::recordApplied (const Option& option)
{
    auto rounds = model.getRecommendRounds();
    rounds.push_back ({ lastKey, result.gainsDb, roundNumber });   // replaces the key's earlier round
    {
        // Restores the flag when the block ends, so later changes from elsewhere drop the result
        // again.
        const juce::ScopedValueSetter<bool> own (recording, true);
        model.setRecommendRounds (rounds);
    }

    return option.label + u8 (" — ") + juce::String (result.bandsUsed) + u8 ("밴드 적용 (") + juce::String (roundNumber) + u8 ("회차)");
}

std::vector<EqRecommendAnalysis::Round> EqRecommendAnalysis::getRounds() const
{
    return model.getRecommendRounds();
}

void EqRecommendAnalysis::restoreRounds (const std::vector<Round>& rounds)
{
    // Not a round of this calculation: the notice drops the last result.
    model.setRecommendRounds (rounds);
}
