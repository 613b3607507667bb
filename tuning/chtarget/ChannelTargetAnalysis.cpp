/*
 * Scores measured spectra against a target curve and words the result. makeRequest snapshots the
 * inputs, and Scorer::score wraps them and keeps the caches between calls. ChTarget::score then
 * picks the selection's spectrum (live, a stored sweep or a power sum of sweeps), finds the band,
 * shapes the target, aligns the two by a median offset and has the deviation judged. It ends with
 * unitAverage, which judges the channels that have data one by one. Cached results are recognised
 * by the address of the sweep data, so the cache must be cleared when the list of sweeps is
 * replaced.
 */
#include "tuning/chtarget/ChannelTargetAnalysis.h"

#include "core/LevelText.h"
#include "core/PinkNoise.h"
#include "core/SpectrumAnalyser.h"
#include "core/TargetMatch.h"
#include "core/Utf8.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace ChTarget
{
    namespace
    {
        // As analyseTargetDeviation places its scoring points: a third of an octave inside each
        // corner, 49 points log-spaced between.
        constexpr float thirdOctaveRatio = 1.259921f;
        // An odd count has a single middle element, index 24, which medianOffsetDb takes as the
        // median.
        constexpr int scoringPoints = 49;

        // Corners of 0 Hz mean an open edge; the slopes are 24 and the types 0.
        ChannelTarget::Band startingBand() { return { 0.0f, 0.0f, 24, 24, 0, 0 }; }

        // The bins run from 0 Hz to half the sample rate, both included, so there is one step
        // fewer than there are bins: 8193 bins at 48000 Hz give 24000 / 8192, about 2.93 Hz. With
        // 0 or 1 bins the divisor is held at 1.
        double binWidth (double sampleRate, size_t bins)
        {
            return sampleRate * 0.5 / static_cast<double> (std::max<size_t> (1, bins > 0 ? bins - 1 : 0));
        }

        // There is no early exit on purpose of the rule: the last entry with data for the id wins.
        // The pointer refers into the given vector and lasts only as long as that does.
        const Measured* lastMeasuredWithData (const std::vector<Measured>& measured, const juce::String& id)
        {
            const Measured* found = nullptr;
            for (const auto& m : measured)
                if (m.id == id && ! m.magDb.empty())
                    found = &m;
            return found;
        }

        // Null for a missing entry and also for one with too few frames, so callers can treat both
        // as "no live data".
        const LiveEntry* liveData (const std::map<juce::String, LiveEntry>& live, const juce::String& key)
        {
            const auto it = live.find (key);
            return it != live.end() && it->second.frames >= liveFramesNeeded ? &it->second : nullptr;
        }

        // A live spectrum as a sweep of the same unit would read it.
        std::vector<float> withoutPinkFall (const std::vector<float>& raw, double sampleRate, PinkSlope& slope)
        {
            // The reference points into the slope's cache and holds until the next call with
            // another size or rate. The corrected values therefore go into a vector of their own.
            const auto& comp = slope.compensationDb (raw.size(), sampleRate);
            std::vector<float> out (raw.size());
            for (size_t i = 0; i < raw.size(); ++i)
                out[i] = raw[i] + comp[i];
            return out;
        }

        // Mean over points of the 1/3-octave level of a minus that of b (b may be null: a alone).
        float meanBandLevel (const std::vector<float>& a, const std::vector<float>* b, double binHz,
                             float loHz, float hiHz, int points)
        {
            // The points are spaced evenly in log frequency with both ends included, so at least 2
            // are needed. From 100 to 1600 Hz, 13 points step by 16^(1/12), a third of an octave:
            // 100, 126, 159 and so on. The result is a mean of dB values, not of powers.
            double sum = 0.0;
            const auto ratio = static_cast<double> (hiHz) / static_cast<double> (loHz);
            for (int i = 0; i < points; ++i)
            {
                const auto f = static_cast<float> (static_cast<double> (loHz) * std::pow (ratio, static_cast<double> (i) / (points - 1)));
                sum += static_cast<double> (bandLevelDb (a, binHz, f, 1.0f / 3.0f));
                if (b != nullptr)
                    sum -= static_cast<double> (bandLevelDb (*b, binHz, f, 1.0f / 3.0f));
            }
            return static_cast<float> (sum / points);
        }

        juce::String oneDecimal (float v) { return LevelText::oneDecimal (static_cast<double> (v)); }

        // Compares floats exactly, because it decides whether a cached result still fits: the
        // smallest change has to count.
        bool sameBand (const ChannelTarget::Band& a, const ChannelTarget::Band& b)
        {
            return a.hpHz == b.hpHz && a.lpHz == b.lpHz && a.hpSlope == b.hpSlope && a.lpSlope == b.lpSlope
                   && a.hpType == b.hpType && a.lpType == b.lpType;
        }
    }

    // Keeps the order of the takes, which matters to lastMeasuredWithData, where a later entry for
    // the same id wins.
    std::vector<Measured> measuredFrom (const Session::Takes& records)
    {
        std::vector<Measured> list;
        list.reserve (records.size());
        for (const auto& r : records.shared())
            list.push_back ({ r->id, r->name, r->colour, SharedCurve::of (r, r->magDb), r->sampleRate, r->snrDb, r->levelDb });
        return list;
    }

    //==============================================================================================
    juce::String selectionKey (const std::set<juce::String>& selection)
    {
        // A std::set iterates in sorted order, so the same selection gives the same key however it
        // was clicked together. For a single channel the key is the plain id, which lets
        // unitAverage find live data by channel id.
        juce::StringArray ids;
        for (const auto& id : selection)
            ids.add (id);
        return ids.joinIntoString ("+");
    }

    juce::String selectionDisplayName (const std::vector<ChannelEntry>& channels, const std::set<juce::String>& selection)
    {
        if (selection.empty())
            return {};

        if (selection.size() == 1)
        {
            for (const auto& c : channels)
                if (c.id == *selection.begin())
                    return c.name;
            return {};
        }

        // Names follow the channel list, not the sorted set, and ids missing from the list are not
        // counted.
        juce::StringArray names;
        for (const auto& c : channels)
            if (selection.count (c.id) > 0)
                names.add (c.name);

        juce::String text;
        if (names.size() > 0)
            text = names[0];
        if (names.size() > 1)
            text << " + " << names[1];
        // From three names on, two are written out and the rest become a number: five names show
        // two and a count of 3.
        if (names.size() > 2)
            text << u8 (" 외 ") << juce::String (names.size() - 2) << u8 ("개");
        return text;
    }

    juce::String formatGeneral (float value) { return LevelText::general (static_cast<double> (value)); }

    // The limits belong to the better colour: exactly 85 is still green and exactly 70 still
    // yellow. The values are ARGB.
    juce::uint32 scoreColour (float score)
    {
        if (score >= 85.0f)
            return 0xff30d158;
        if (score >= 70.0f)
            return 0xffffd60a;
        return 0xffff453a;
    }

    // Sets one bit per output of a selected channel, so outputs 0 and 2 give 5. Channels with a
    // negative index are skipped, and -1 is returned when no bit was set.
    int outputMask (const std::vector<ChannelEntry>& channels, const std::set<juce::String>& selection)
    {
        unsigned mask = 0;
        // The index is capped at 31 because shifting a 32-bit value by 32 or more is undefined in
        // C++.
        for (const auto& c : channels)
            if (c.outputIndex >= 0 && selection.count (c.id) > 0)
                mask |= 1u << std::min (c.outputIndex, 31);
        return mask == 0 ? -1 : static_cast<int> (mask);
    }

    //==============================================================================================
    ChannelTarget::Band bandForChannel (const juce::String& id, int& kind, const std::vector<float>* spectrum,
                                        double sampleRate, const std::vector<Measured>& measured,
                                        const CrossoverProvider& crossover)
    {
        // Tries the sources in a fixed order: the crossover settings, the given spectrum, the
        // stored sweeps, and last the defaults for the channel. kind tells the caller which one
        // supplied the band.
        auto band = startingBand();

        // An empty std::function counts as false, so the provider is optional.
        if (crossover && crossover (id, band))
        {
            kind = fromCrossover;
            return band;
        }

        if (spectrum != nullptr && estimateCrossoverFromSpectrum (*spectrum, sampleRate, band))
        {
            kind = fromMeasurement;
            return band;
        }

        // Takes the first stored sweep of this channel, in list order, from which corners can be
        // read.
        for (const auto& m : measured)
        {
            if (m.id == id && ! m.magDb.empty() && estimateCrossoverFromSpectrum (m.magDb, m.sampleRate, band))
            {
                kind = fromMeasurement;
                return band;
            }
        }

        kind = fromDefaults;
        return defaultCrossoverForChannel (id);
    }

    //==============================================================================================
    double PinkSlope::filterDb (double hz, double sampleRate)
    {
        return PinkNoise::responseDb (hz, sampleRate);
    }

    // The correction is recomputed only when the size or the rate changes. The returned reference
    // is to the cache, so a later call with other values changes what the caller sees.
    const std::vector<float>& PinkSlope::compensationDb (size_t bins, double sampleRate)
    {
        if (cache.size() != bins || cachedRate != sampleRate)
        {
            cache.assign (bins, 0.0f);
            cachedRate = sampleRate;
            // Without a valid rate the cache stays at zeros and the correction leaves a spectrum
            // as it is.
            if (sampleRate > 0.0)
            {
                // The correction is measured from 1 kHz, so it is 0 dB there and elsewhere equals
                // how far the noise filter's response has fallen or risen against that point.
                const auto atOneK = filterDb (1000.0, sampleRate);
                const auto binHz = binWidth (sampleRate, bins);
                for (size_t i = 0; i < bins; ++i)
                    cache[i] = static_cast<float> (atOneK - filterDb (static_cast<double> (i) * binHz, sampleRate));
            }
        }
        return cache;
    }

    //==============================================================================================
    float medianOffsetDb (const std::vector<float>& spectrumDb, double sampleRate,
                          const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                          const ChannelTarget::Band& band)
    {
        // Written as a negated comparison so that a NaN rate is refused too. A return of 0 leaves
        // the spectrum where it is.
        if (spectrumDb.empty() || targetHz.empty() || targetHz.size() != targetDb.size() || ! (sampleRate > 0.0))
            return 0.0f;

        // A band too narrow to score still places the spectrum: a live one is dBFS per bin, which
        // unaligned lies far below the chart.
        auto from = std::clamp (band.hpHz > 0.0f ? band.hpHz * thirdOctaveRatio : 20.0f, 20.0f, 20000.0f);
        // Corners of 80 and 2500 Hz give a range of about 101 to 1984 Hz. An open corner of 0
        // becomes 20 or 20000 Hz.
        auto to = std::clamp (band.lpHz > 0.0f ? band.lpHz / thirdOctaveRatio : 20000.0f, 20.0f, 20000.0f);
        // Corners closer than two thirds of an octave cross over once moved inwards: 1000 and 1200
        // Hz become about 1260 and 952. The full range is used then.
        if (! (to > from))
        {
            from = 20.0f;
            to = 20000.0f;
        }

        const auto binHz = binWidth (sampleRate, spectrumDb.size());
        const auto ratio = static_cast<double> (to) / static_cast<double> (from);
        std::array<float, scoringPoints> d {};
        for (int i = 0; i < scoringPoints; ++i)
        {
            const auto f = static_cast<float> (static_cast<double> (from) * std::pow (ratio, static_cast<double> (i) / (scoringPoints - 1)));
            // Each value is how far the spectrum, averaged over a sixth of an octave, lies above
            // the target at that frequency.
            d[static_cast<size_t> (i)] = bandLevelDb (spectrumDb, binHz, f, 1.0f / 6.0f) - interpolateLinear (targetHz, targetDb, f);
        }

        const auto mid = d.begin() + scoringPoints / 2;
        // Only the middle value is needed, so a partial sort is enough. A median lets a few deep
        // notches or peaks pass without moving the whole alignment, which a mean would not.
        std::nth_element (d.begin(), mid, d.end());
        return *mid;
    }

    TargetDeviation scoreAligned (const std::vector<float>& spectrumDb, double sampleRate,
                                  const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                  float levelDb, const ChannelTarget::Band& band, std::vector<float>* alignedDb)
    {
        // The offset is found before the level adjustment comes in. Otherwise the alignment would
        // cancel the adjustment.
        const auto offset = medianOffsetDb (spectrumDb, sampleRate, targetHz, targetDb, band);

        // The target is moved rather than the spectrum: the same differences for 240 points
        // instead of every bin.
        auto shifted = targetDb;
        // With an offset of -60 and a level of +3, a target point of 2 dB moves to -55, beside a
        // spectrum that is still at its measured level.
        for (auto& v : shifted)
            v += offset + levelDb;

        // The curve for display is moved by the offset alone. The level adjustment shows up on the
        // target instead, where score() adds it.
        if (alignedDb != nullptr)
        {
            alignedDb->resize (spectrumDb.size());
            for (size_t i = 0; i < spectrumDb.size(); ++i)
                (*alignedDb)[i] = spectrumDb[i] - offset;
        }

        return analyseTargetDeviation (spectrumDb, sampleRate, targetHz, shifted, band);
    }

    TargetDeviation judgeInBand (const std::vector<float>& spectrumDb, double sampleRate, const ChannelTarget::Band& band,
                                 const std::vector<float>& baseHz, const std::vector<float>& baseDb, TargetAdjust adjust,
                                 std::vector<float>& targetHz, std::vector<float>& targetDb, std::vector<float>* alignedDb)
    {
        // Writes the band-shaped target into targetHz and targetDb. adjust.levelDb is not part of
        // it; scoreAligned adds that to its own copy, so callers get the target without the level.
        predictChannelResponse (baseHz, baseDb, band, adjust.tiltDbPerOct, 0.0f, sampleRate, targetHz, targetDb);
        return scoreAligned (spectrumDb, sampleRate, targetHz, targetDb, adjust.levelDb, band, alignedDb);
    }

    UnitJudgement judgeUnit (const std::vector<float>& spectrumDb, double sampleRate,
                             const std::optional<ChannelTarget::Band>& crossover, const ChannelTarget::Band& defaultBand,
                             const std::vector<float>& baseHz, const std::vector<float>& baseDb,
                             TargetAdjust adjust, std::vector<float>* alignedDb)
    {
        // Same order of sources as bandForChannel, but the estimate is made from the judged
        // spectrum alone and no other sweeps are searched.
        UnitJudgement j;
        if (crossover.has_value())
        {
            j.band = *crossover;
            j.bandSource = fromCrossover;
        }
        else if (estimateCrossoverFromSpectrum (spectrumDb, sampleRate, j.band))
        {
            j.bandSource = fromMeasurement;
        }
        else
        {
            // Overwrites whatever the failed estimate may have left in the band.
            j.band = defaultBand;
            j.bandSource = fromDefaults;
        }

        j.result = judgeInBand (spectrumDb, sampleRate, j.band, baseHz, baseDb, adjust, j.targetHz, j.targetDb, alignedDb);
        return j;
    }

    std::vector<std::pair<float, float>> corrections (const TargetDeviation& result)
    {
        std::vector<std::pair<float, float>> pairs;
        for (const auto& s : result.suggestions)
            pairs.emplace_back (s.freqHz, s.gainDb);
        return pairs;
    }

    //==============================================================================================
    void unitAverage (ScoreInputs& in, ScoreOutcome& out)
    {
        double sum = 0.0;
        int count = 0;
        int measured = 0;   // with data, judged or not: the line counts what the installer measured

        // The cached unit results were judged against this target, so a change to either of its
        // lists voids them all.
        if (in.unitCache != nullptr && (in.unitCache->targetHz != in.targetHz || in.unitCache->targetDb != in.targetDb))
        {
            in.unitCache->clear();
            in.unitCache->targetHz = in.targetHz;
            in.unitCache->targetDb = in.targetDb;
        }

        for (const auto& entry : in.channels)
        {
            // Live data with enough frames takes precedence over a sweep, and the sweep is not
            // even looked up then.
            const auto* live = liveData (in.live, entry.id);
            const Measured* sweep = live == nullptr ? lastMeasuredWithData (in.measured, entry.id) : nullptr;
            if (live == nullptr && sweep == nullptr)
                continue;
            // Counted ahead of the checks below, which can still keep the unit out of the average.
            ++measured;

            const auto fs = live != nullptr ? live->sampleRate : sweep->sampleRate;

            // The provider is asked even when a cached result may exist, because its answer is
            // part of what the cache is compared on.
            auto band = startingBand();
            const bool fromCrossover = in.crossover && in.crossover (entry.id, band);

            UnitCache::Entry* cached = nullptr;
            // Only sweeps are cached. A live spectrum keeps changing, so its result would not be
            // reused.
            if (sweep != nullptr && in.unitCache != nullptr)
            {
                auto& e = in.unitCache->entries[entry.id];
                // Sweep data is compared by address, size and rate, not by content. The band takes
                // part only when it came from the crossover: otherwise the entry holds the band
                // that was derived from the sweep, which is not comparable with the starting band
                // here.
                const bool same = e.data == sweep->magDb.data() && e.size == sweep->magDb.size() && e.sampleRate == fs
                                  && e.fromCrossover == fromCrossover
                                  && (! fromCrossover || sameBand (e.band, band));
                if (! same)
                    e = { sweep->magDb.data(), sweep->magDb.size(), fs, fromCrossover, band, false, {} };
                else
                    band = e.band;
                cached = &e;
            }

            TargetDeviation r;
            if (cached != nullptr && cached->computed)
            {
                r = cached->result;
            }
            else
            {
                // Only the live spectrum comes from pink noise and needs its slope taken out; a
                // sweep is judged as stored.
                const auto judged = live != nullptr ? withoutPinkFall (live->spectrum, fs, in.pinkSlope) : sweep->magDb.values();
                // Without a crossover band, nullopt makes judgeUnit estimate one or fall back to
                // the default. The adjustments kept for selections play no part in the unit
                // average.
                const auto j = judgeUnit (judged, fs, fromCrossover ? std::optional (band) : std::nullopt,
                                          defaultCrossoverForChannel (entry.id), in.targetHz, in.targetDb);
                r = j.result;
                // Invalid results are stored as well, so a sweep that cannot be judged is not
                // judged again on each call.
                if (cached != nullptr)
                {
                    cached->band = j.band;
                    cached->computed = true;
                    cached->result = r;
                }
            }

            if (! r.valid)
                continue;

            if (live != nullptr)
            {
                // The ambient spectrum can be compared only if it has frames and the same number
                // of bins. Without one, the unit is counted with no noise check.
                if (live->ambientFrames > 0 && live->ambient.size() == live->spectrum.size())
                {
                    const auto binHz = binWidth (fs, live->spectrum.size());
                    // Both spectra are uncorrected here. The pink slope would add the same amount
                    // to each and drop out of the difference.
                    if (meanBandLevel (live->spectrum, &live->ambient, binHz, r.fromHz, r.toHz, 13) < minSnrDb)
                        continue;
                }
            }
            else if (sweep->snrDb > 0.0f && sweep->snrDb < minSnrDb)
            {
                continue;
            }

            sum += static_cast<double> (r.score);
            ++count;
        }

        out.unitCount = count;
        out.measuredUnitCount = measured;
        out.keepUnitLine = false;

        // Guards the division. When units have data but none passes the checks, the line is empty,
        // not a score of zero.
        if (count > 0)
        {
            out.unitAverage = static_cast<float> (sum / count);
            out.unitLine = u8 ("유닛 평균 ") + juce::String (std::llround (static_cast<double> (out.unitAverage)))
                           + u8 ("점  ·  측정된 유닛 ") + juce::String (measured) + u8 ("개");
            // With five units measured and four counted, the line names 5 and adds that 1 was left
            // out.
            if (measured > count)
                out.unitLine += u8 (" (") + juce::String (measured - count) + u8 ("개는 평균에서 제외)");
            out.unitColour = scoreColour (out.unitAverage);
        }
        else
        {
            out.unitAverage = 0.0f;
            out.unitLine = {};
        }
    }

    //==============================================================================================
    ScoreOutcome score (ScoreInputs& in)
    {
        ScoreOutcome out;

        if (in.channels.empty())
        {
            out.status = u8 (Text::noChannels);
            return out;
        }

        // Returns before unitAverage runs, so out carries no unit figures; keepUnitLine says that
        // the line already shown should stay.
        if (in.selection.empty())
        {
            out.status = u8 (Text::noSelection);
            out.keepUnitLine = true;
            return out;
        }

        // The spectrum of the selection.
        const auto key = selectionKey (in.selection);
        const auto liveIt = in.live.find (key);
        // Kept even when it has too few frames, since the status line below needs to tell
        // "measuring" from "not started". It is not const because the band read from it is stored
        // in it.
        LiveEntry* liveEntry = liveIt != in.live.end() ? &liveIt->second : nullptr;

        std::vector<float> raw;
        double fs = 48000.0;
        float measuredSnr = 0.0f;
        // Which sweep records raw was made of, and at which levels: what a kept score is keyed on.
        std::vector<const float*> rawData;
        std::vector<std::optional<float>> rawLevels;

        // Live data comes first, then a single unit's last sweep, then the sum of several sweeps.
        // If none applies, raw stays empty and only the status and the unit average are filled in.
        if (liveEntry != nullptr && liveEntry->frames >= liveFramesNeeded)
        {
            raw = liveEntry->spectrum;
            fs = liveEntry->sampleRate;
            out.usingLive = true;
        }
        else if (in.selection.size() == 1)
        {
            if (const auto* m = lastMeasuredWithData (in.measured, *in.selection.begin()))
            {
                raw = m->magDb;
                fs = m->sampleRate;
                measuredSnr = m->snrDb;
                // rawData and rawLevels identify the sweeps without copying them. They stay empty
                // for live data, which is never looked up in the kept score.
                rawData = { m->magDb.data() };
                rawLevels = { m->levelDb };
            }
        }
        else
        {
            std::vector<const Measured*> counted;
            size_t length = 0;
            for (const auto& id : in.selection)
            {
                for (const auto& m : in.measured)
                {
                    if (m.id != id || m.magDb.empty())
                        continue;
                    // The first take found sets the length and the rate. Takes of another length
                    // are passed over, as their bins could not be added one to one.
                    if (counted.empty())
                    {
                        length = m.magDb.size();
                        fs = m.sampleRate;
                    }
                    if (m.magDb.size() == length)
                        counted.push_back (&m);
                }
            }

            // Nothing is summed unless there are exactly as many usable takes as selected units.
            if (counted.size() == in.selection.size() && length > 0)
            {
                // Each take reads 0 dB at its own 1 kHz bin; summed so, a midrange and a tweeter
                // would sit on each other at 1 kHz whatever their real balance.
                const bool levelsKnown = std::all_of (counted.begin(), counted.end(), [] (auto* m) { return m->levelDb.has_value(); });
                // The weakest signal-to-noise figure among the takes stands for the sum.
                measuredSnr = counted.front()->snrDb;
                for (const auto* m : counted)
                    measuredSnr = std::min (measuredSnr, m->snrDb);

                std::vector<const float*> data;
                std::vector<std::optional<float>> levels;
                for (const auto* m : counted)
                {
                    data.push_back (m->magDb.data());
                    levels.push_back (m->levelDb);
                }
                rawData = data;
                rawLevels = levels;

                // Summing needs a power and a logarithm per bin, so the last sum is kept and
                // reused while it is made of the same takes at the same levels.
                auto* kept = in.unitCache != nullptr ? &in.unitCache->summed : nullptr;
                if (kept != nullptr && kept->size == length && kept->data == data && kept->levels == levels)
                {
                    raw = kept->spectrumDb;
                }
                else
                {
                    std::vector<double> acc (length, 0.0);
                    for (const auto* m : counted)
                    {
                        // One missing level makes all of them count as 0, since levels for only
                        // some of the units would skew the balance between them.
                        // relativeLevelUnknown reports this.
                        const double level = levelsKnown ? static_cast<double> (*m->levelDb) : 0.0;
                        // Adds powers, not dB: two units at 0 dB give 1 + 1 = 2, which is about 3
                        // dB.
                        for (size_t i = 0; i < length; ++i)
                            acc[i] += std::pow (10.0, (static_cast<double> (m->magDb[i]) + level) / 10.0);
                    }

                    raw.resize (length);
                    // The tiny addend keeps the logarithm finite for a bin without power, which
                    // then reads -300 dB.
                    for (size_t i = 0; i < length; ++i)
                        raw[i] = static_cast<float> (10.0 * std::log10 (acc[i] + 1e-30));

                    // data and levels are moved from here and must not be read afterwards; rawData
                    // and rawLevels already hold copies.
                    if (kept != nullptr)
                        *kept = { std::move (data), std::move (levels), length, raw };
                }
                out.summedSweeps = true;
                out.relativeLevelUnknown = ! levelsKnown;
            }
        }

        const auto adjustIt = in.adjustments.find (key);
        const auto adjust = adjustIt != in.adjustments.end() ? adjustIt->second : TargetAdjust {};

        if (! raw.empty())
        {
            const auto judged = out.usingLive ? withoutPinkFall (raw, fs, in.pinkSlope) : raw;

            // The scoring band spans every selected unit.
            const bool single = in.selection.size() == 1;
            bool first = true;
            // The largest kind among the units stands for the whole selection, so the order of the
            // enumerators decides which source the info line names.
            int source = fromCrossover;
            auto band = startingBand();
            for (const auto& id : in.selection)
            {
                int kind = fromDefaults;
                // Only a single unit passes its spectrum. In a sum, the corners belong to several
                // units and would be read as those of each one.
                const auto b = bandForChannel (id, kind, single ? &judged : nullptr, fs, in.measured, in.crossover);
                source = std::max (source, kind);
                if (first)
                {
                    band = b;
                    first = false;
                    continue;
                }
                // An open edge in one unit opens the whole band; otherwise the outer corner wins.
                // A unit from 300 to 3000 Hz with one from 3000 Hz upwards gives 300 Hz and no
                // low-pass. The slopes and types stay those of the first unit.
                band.hpHz = band.hpHz <= 0.0f || b.hpHz <= 0.0f ? 0.0f : std::min (band.hpHz, b.hpHz);
                band.lpHz = band.lpHz <= 0.0f || b.lpHz <= 0.0f ? 0.0f : std::max (band.lpHz, b.lpHz);
            }

            // A band read off the live spectrum stays as first read until the next start.
            if (source == fromMeasurement && out.usingLive && liveEntry != nullptr)
            {
                // Reading the corners anew on each update could shift the scored range, and with
                // it the score, while the same unit keeps playing.
                if (liveEntry->bandCached)
                    band = liveEntry->cachedBand;
                else
                {
                    liveEntry->cachedBand = band;
                    liveEntry->bandCached = true;
                }
            }

            // The target: each unit's shaped target, summed in power when several play together.
            std::vector<float> tHz, tDb;
            if (single)
            {
                // Needed at this point because the kept score is compared with this target. If
                // that does not match, judgeInBand computes the same curve again.
                predictChannelResponse (in.targetHz, in.targetDb, band, adjust.tiltDbPerOct, 0.0f, fs, tHz, tDb);
            }
            else
            {
                std::vector<double> power;
                for (const auto& id : in.selection)
                {
                    int ignored = 0;
                    // The source was settled in the loop above, so the kind is discarded here.
                    // Each unit's target uses its own band, not the joint one.
                    const auto b = bandForChannel (id, ignored, nullptr, fs, in.measured, in.crossover);
                    std::vector<float> hz, db;
                    predictChannelResponse (in.targetHz, in.targetDb, b, adjust.tiltDbPerOct, 0.0f, fs, hz, db);
                    // The first unit's curve sets the frequencies and the length of the sum.
                    if (power.empty())
                    {
                        power.assign (db.size(), 0.0);
                        tHz = hz;
                    }
                    for (size_t i = 0; i < std::min (power.size(), db.size()); ++i)
                        power[i] += std::pow (10.0, static_cast<double> (db[i]) / 10.0);
                }
                tDb.resize (power.size());
                // Targets of 0 dB and -10 dB add up to 10 * log10(1.1), about 0.4 dB.
                for (size_t i = 0; i < power.size(); ++i)
                    tDb[i] = static_cast<float> (10.0 * std::log10 (power[i] + 1e-30));
            }

            // Null for live data and without a cache, which turns off both the lookup and the
            // storing below.
            auto* kept = ! out.usingLive && in.unitCache != nullptr && ! rawData.empty() ? &in.unitCache->scored : nullptr;
            // The tilt needs no comparison of its own because it is already contained in tDb. The
            // level is not, so it is compared separately.
            if (kept != nullptr && kept->data == rawData && kept->levels == rawLevels && kept->size == raw.size()
                && kept->sampleRate == fs && sameBand (kept->band, band) && kept->targetHz == tHz && kept->targetDb == tDb
                && kept->levelDb == adjust.levelDb)
            {
                out.result = kept->result;
                out.spectrumDb = kept->alignedDb;
            }
            else
            {
                // One unit is judged as the unit average and the guided mode judge it.
                out.result = single ? judgeInBand (judged, fs, band, in.targetHz, in.targetDb, adjust, tHz, tDb, &out.spectrumDb)
                                    : scoreAligned (judged, fs, tHz, tDb, adjust.levelDb, band, &out.spectrumDb);
                if (kept != nullptr)
                    *kept = { rawData, rawLevels, raw.size(), fs, band, tHz, tDb, adjust.levelDb, out.result, out.spectrumDb };
            }
            out.bandSource = source;
            out.band = band;

            // Signal against the car's own noise, on the spectrum as measured.
            if (out.result.valid)
            {
                // Needs ambient frames with as many bins as the spectrum. Otherwise no noise
                // figure is set for live data and the score is not held back for it.
                if (out.usingLive && liveEntry != nullptr && liveEntry->ambient.size() == raw.size() && liveEntry->ambientFrames > 0)
                {
                    const auto binHz = binWidth (fs, raw.size());
                    // Uses raw, not judged, so the level is the one actually measured and not the
                    // one after the pink correction.
                    out.levelDbfs = meanBandLevel (raw, nullptr, binHz, out.result.fromHz, out.result.toHz, 25);
                    out.snrDb = meanBandLevel (raw, &liveEntry->ambient, binHz, out.result.fromHz, out.result.toHz, 25);
                    out.tooQuiet = out.snrDb < minSnrDb;
                }
                else if (! out.usingLive && measuredSnr > 0.0f)
                {
                    out.snrDb = measuredSnr;
                    out.tooQuiet = out.snrDb < minSnrDb;
                }

                // Corrections read from noise would be misleading. Clearing them also keeps
                // applyEnabled false at the end, while the result itself stays valid so that the
                // status can give the reason.
                if (out.tooQuiet)
                    out.result.suggestions.clear();
            }

            out.hasSpectrum = true;
            out.sampleRate = fs;
            // A group takes the colour of its first id in the set's sorted order.
            for (const auto& c : in.channels)
                if (c.id == *in.selection.begin())
                    out.traceColour = c.colour;
            out.traceLabel = selectionDisplayName (in.channels, in.selection);
            out.targetHz = tHz;
            out.targetDb = tDb;
            // Adds the level that scoreAligned used for judging. out.spectrumDb is aligned without
            // it, so the distance on the chart matches the one that was scored.
            for (auto& v : out.targetDb)
                v += adjust.levelDb;
            out.showScore = out.result.valid && ! out.tooQuiet;

            // The info line.
            auto& info = out.info;
            info = u8 (out.usingLive ? "핑크노이즈 실시간" : out.summedSweeps ? "스윕 합산(추정)" : "스윕 측정값");
            info << u8 (" · ") << u8 (source == fromCrossover ? "크로스오버 설정 기준"
                                      : source == fromMeasurement ? "측정에서 읽은 대역" : "기본값 기준");
            info << "   " << (band.hpHz > 0.0f ? "HPF " + LevelText::hertz (static_cast<double> (band.hpHz)) : u8 ("HPF 없음"));
            info << u8 (" · ") << (band.lpHz > 0.0f ? "LPF " + LevelText::hertz (static_cast<double> (band.lpHz)) : u8 ("LPF 없음"));
            if (out.result.valid)
                info << "   " << u8 ("채점 구간 ") << LevelText::hertzRange (static_cast<double> (out.result.fromHz), static_cast<double> (out.result.toHz));
            // levelDbfs is assigned above only for live data with an ambient spectrum, and snrDb
            // is set along with it.
            if (out.levelDbfs > -119.0f)
                info << "   " << oneDecimal (out.levelDbfs) << " dBFS" << u8 ("  ·  신호 대 잡음 ") << oneDecimal (out.snrDb) << " dB";
            // Adjustments of 0.05 dB or less are left out, being too small for the single decimal
            // shown. Only a plus sign has to be added; a minus comes with the number.
            if (std::abs (adjust.levelDb) > 0.05f)
                info << u8 ("   ·  목표 레벨 ") << (adjust.levelDb > 0.0f ? "+" : "") << oneDecimal (adjust.levelDb) << " dB";
            if (out.relativeLevelUnknown)
                info << u8 (Text::relativeLevelUnknown);
        }

        // The status line.
        if (! out.result.valid)
        {
            // Covers both a missing spectrum and one that could not be judged. The ambient phase
            // is asked about first, then whether frames are still being collected, and anything
            // else invites the user to start.
            if (in.running && in.ambientPhase)
                out.status = u8 (Text::ambient);
            else if (in.running && liveEntry != nullptr && liveEntry->frames < liveFramesNeeded)
                out.status = u8 (Text::measuring);
            else
                out.status = u8 (Text::pressPlay);
        }
        else if (out.tooQuiet)
        {
            out.status = u8 ("소리가 너무 작습니다 — 소음보다 ") + oneDecimal (out.snrDb)
                         + u8 (" dB 클 뿐입니다 (채점에는 ") + juce::String (static_cast<int> (minSnrDb))
                         + u8 (" dB 이상 필요). 출력을 올리고 다시 재세요.");
        }
        else if (out.snrDb > 0.0f && out.snrDb < noticeSnrDb)
        {
            out.status = u8 ("신호가 소음보다 ") + oneDecimal (out.snrDb)
                         + u8 (" dB 큽니다. 점수는 나오지만, 출력을 조금 더 올리면 더 정확합니다.");
        }

        // Runs whatever became of the selection, so the unit line appears even when the selected
        // channels have no data.
        unitAverage (in, out);
        // Evaluated after the suggestions may have been cleared for a quiet signal.
        out.applyEnabled = ! out.result.suggestions.empty() && in.applyConnected;
        return out;
    }
    //==============================================================================================
    ScoreRequest makeRequest (const std::vector<ChannelEntry>& channels, const std::set<juce::String>& selection,
                              std::shared_ptr<const std::vector<Measured>> measured,
                              const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                              const std::map<juce::String, LiveEntry>& live,
                              const std::map<juce::String, TargetAdjust>& adjustments,
                              const CrossoverProvider& crossover)
    {
        // Copies the inputs and asks the crossover provider now, so that scoring later works from
        // the request and does not call back into the caller's provider. The sweeps are shared
        // rather than copied.
        ScoreRequest r;
        r.channels = channels;
        r.selection = selection;
        // A null list becomes an empty one because Scorer::score dereferences the pointer without
        // a check.
        r.measured = measured != nullptr ? std::move (measured) : std::make_shared<const std::vector<Measured>>();
        r.targetHz = targetHz;
        r.targetDb = targetDb;
        r.live = live;
        r.adjustments = adjustments;

        if (crossover)
        {
            auto ask = [&r, &crossover] (const juce::String& id)
            {
                // A band already recorded is not asked for again. An id the provider declines gets
                // no entry, and the scorer reads that absence as "no crossover".
                if (r.crossoverBands.count (id) > 0)
                    return;
                auto band = startingBand();
                if (crossover (id, band))
                    r.crossoverBands[id] = band;
            };
            for (const auto& c : channels)
                ask (c.id);
            // The selection may name ids that are not in the channel list, so it is asked for as
            // well.
            for (const auto& id : selection)
                ask (id);
        }
        return r;
    }

    ScoreOutcome Scorer::score (ScoreRequest& request)
    {
        // Compares the pointers, so a new list clears the cache even if its contents are equal.
        // Holding on to the old list keeps its memory from being reused, which matters because
        // cached entries are recognised by data address.
        if (cachedFor != request.measured)
        {
            unitCache.clear();
            cachedFor = request.measured;
        }

        const auto& bands = request.crossoverBands;
        // Presents the recorded bands as a provider. The band is written only when an entry
        // exists, so a caller's starting band survives a refusal. It refers to the request and is
        // used only within this call.
        const CrossoverProvider crossover = [&bands] (const juce::String& id, ChannelTarget::Band& band)
        {
            const auto it = bands.find (id);
            if (it == bands.end())
                return false;
            band = it->second;
            return true;
        };

        ScoreInputs in { request.channels, request.selection, *request.measured, request.targetHz, request.targetDb,
                         request.live, request.adjustments, crossover, pinkSlope };
        // Handing in the cache is what lets results carry over from one call to the next; with a
        // null pointer, scoring works but computes everything again.
        in.unitCache = &unitCache;
        in.running = request.running;
        in.ambientPhase = request.ambientPhase;
        in.applyConnected = request.applyConnected;
        return ChTarget::score (in);
    }
}
