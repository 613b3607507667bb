#include "distortion/readings/SweptDistortionAnalysis.h"

#include "core/HarmonicDistortion.h"
#include "core/LogSweep.h"
#include "core/LevelText.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

namespace SweptDistortion
{
    int lengthMsForItem (int item)
    {
        static constexpr int lengths[] { 1000, 2000, 4000 };
        return lengths[std::clamp (item, 1, 3) - 1];
    }

    float amplitudeForItem (int item)
    {
        static constexpr float amplitudes[] { 0.1f, 0.25f, 0.5f };
        return amplitudes[std::clamp (item, 1, 3) - 1];
    }

    int outputIndexForItem (int item)
    {
        return item <= 1 ? -1 : item - 2;
    }

    SweepPlan planSweep (double sampleRate, int lengthMs)
    {
        SweepPlan plan;
        plan.sweepSamples = std::max (16, static_cast<int> (lengthMs / 1000.0 * sampleRate));
        plan.targetSamples = plan.sweepSamples + static_cast<int> (0.5 * sampleRate);
        plan.reservedSamples = plan.targetSamples + 4096;
        return plan;
    }

    double captureTimeoutSeconds (int lengthMs)
    {
        return lengthMs / 1000.0 + 2.0;
    }

    //==============================================================================================
    bool SweepFloor::isFor (double rate, int ms, double start, double end) const noexcept
    {
        return sampleRate == rate && lengthMs == ms && startHz == start && endHz == end;
    }

    namespace
    {
        float readingAt (const std::vector<float>& freqs, const std::vector<float>& values, float hz)
        {
            if (freqs.empty() || values.size() != freqs.size())
                return 0.0f;

            const auto above = std::lower_bound (freqs.begin(), freqs.end(), hz);
            auto best = above == freqs.end() ? above - 1 : above;
            if (above != freqs.begin() && std::abs (*(above - 1) - hz) < std::abs (*best - hz))
                best = above - 1;

            if (std::abs (*best - hz) > 0.01f * hz)
                return 0.0f;

            return values[static_cast<size_t> (best - freqs.begin())];
        }
    }

    float SweepFloor::thdAt (float hz) const noexcept { return readingAt (freqs, thdPct, hz); }
    float SweepFloor::rubAt (float hz) const noexcept { return readingAt (freqs, rubBuzzPct, hz); }
    float SweepFloor::noiseThdAt (float hz) const noexcept { return readingAt (freqs, noiseThdPct, hz); }
    float SweepFloor::noiseRubAt (float hz) const noexcept { return readingAt (freqs, noiseRubPct, hz); }

    SweepFloor measureSweepFloor (double sampleRate, int lengthMs, double startHz, double endHz)
    {
        SweepFloor floor;
        floor.sampleRate = sampleRate;
        floor.lengthMs = lengthMs;
        floor.startHz = startHz;
        floor.endHz = endHz;

        const auto sweep = generateLogSweep (sampleRate, lengthMs, startHz, endHz);
        auto recording = sweep.sweep;
        recording.resize (static_cast<size_t> (planSweep (sampleRate, lengthMs).targetSamples), 0.0f);

        const auto response = computeImpulseResponse (recording, sweep);
        const auto perfect = analyseHarmonicDistortion (response, sweep);
        floor.freqs = perfect.freqs;
        floor.thdPct = perfect.thdPct;
        floor.rubBuzzPct = perfect.rubBuzzPct;
        floor.noiseThdPct = perfect.noiseThdPct;
        floor.noiseRubPct = perfect.noiseRubPct;

        constexpr float startSpreadPct = 0.1f;
        for (size_t i = floor.freqs.size(); i-- > 0;)
        {
            if (floor.thdPct[i] > startSpreadPct)
                break;
            floor.resolvedFromHz = floor.freqs[i];
        }
        return floor;
    }

    bool aboveFloor (float reading, float floorReading) noexcept
    {
        return reading >= floorMargin * floorReading;
    }

    float thdFloorAt (const DistortionResult& result, const SweepFloor& floor, float hz) noexcept
    {
        return std::max (floor.thdAt (hz), result.noiseFloorPct);
    }

    float rubFloorAt (const DistortionResult& result, const SweepFloor& floor, float hz) noexcept
    {
        return std::max (floor.rubAt (hz), result.noiseFloorPct);
    }

    namespace
    {
        // The method's own reading adds to a real one in amplitude, not in power: a reading is only
        // stated where that can move it by a twentieth at most, half of what it may be off by.
        constexpr float resolvableShare = 0.05f;

        // How far above the take's mean noise (the printed floor) its noise at one frequency may
        // lie: 12 dB, more than a car's noise rises towards the bass against the sweep.
        constexpr float localNoiseRise = 4.0f;

        // What the take's noise reads at point i, as its noise window shows it (raw) and with the
        // part a perfect path reads there taken out (real): near 12 times the sweep's start
        // frequency, and where a point's harmonics fall there, that window also holds the sweep's
        // own spread, which is no noise. Without the analysis's series (a record made elsewhere),
        // the one figure for the whole take serves as both.
        struct Noise
        {
            float raw = 0.0f, real = 0.0f;
        };

        Noise noiseAt (const DistortionResult& result, const std::vector<float>& noise, size_t i, float perfectPath)
        {
            if (noise.size() != result.freqs.size() || i >= noise.size())
                return { result.noiseFloorPct, result.noiseFloorPct };

            // Never below the printed floor: the notes call everything under it the measurement's limit.
            const float real = std::max (result.noiseFloorPct, std::sqrt (std::max (0.0f, noise[i] * noise[i] - perfectPath * perfectPath)));
            return { std::max (noise[i], real), real };
        }

        float statedReading (const DistortionResult& result, const std::vector<float>& values, size_t i, float methodFloor,
                             Noise noise, float resolvedFromHz)
        {
            constexpr float unrated = std::numeric_limits<float>::quiet_NaN();
            if (i >= result.freqs.size() || i >= values.size() || result.displayFromHz <= 0.0f
                || result.freqs[i] < result.displayFromHz)
                return unrated;

            // A record the rating already marked keeps its marks: an unrated point stays unrated.
            const float reading = values[i];
            if (! (reading <= 100.0f) || reading < 0.0f)
                return unrated;

            // Within the take's own noise: the measurement's limit, whatever else is there.
            if (! aboveFloor (reading, noise.real))
                return 0.0f;

            if (methodFloor > resolvableShare * reading || result.freqs[i] < resolvedFromHz)
                return unrated;

            // Where the sweep's own spread fills the noise window, the take's noise there cannot be
            // told from it: a reading under what the window showed is only believed when it stands
            // clear of the most the take's noise can be anywhere.
            if (! aboveFloor (reading, noise.raw)
                && ! (result.noiseFloorPct > 0.0f && aboveFloor (reading, localNoiseRise * result.noiseFloorPct)))
                return unrated;

            return std::sqrt (reading * reading - noise.real * noise.real);
        }

        // Distortion and rub & buzz are rated alike; they differ only in which of the take's series
        // and which of the floor's readings they use.
        using FloorReading = float (SweepFloor::*) (float) const noexcept;

        float ratedAt (const DistortionResult& result, const SweepFloor& floor, size_t i,
                       const std::vector<float>& values, const std::vector<float>& noise,
                       FloorReading methodAt, FloorReading noiseWindowAt) noexcept
        {
            if (i >= result.freqs.size())
                return std::numeric_limits<float>::quiet_NaN();

            const float hz = result.freqs[i];
            return statedReading (result, values, i, (floor.*methodAt) (hz), noiseAt (result, noise, i, (floor.*noiseWindowAt) (hz)),
                                  floor.resolvedFromHz);
        }
    }

    float ratedThdAt (const DistortionResult& result, const SweepFloor& floor, size_t i) noexcept
    {
        return ratedAt (result, floor, i, result.thdPct, result.noiseThdPct, &SweepFloor::thdAt, &SweepFloor::noiseThdAt);
    }

    float ratedRubAt (const DistortionResult& result, const SweepFloor& floor, size_t i) noexcept
    {
        // The high orders come from the same windows as the harmonics: where THD is not rated,
        // neither are they.
        if (std::isnan (ratedThdAt (result, floor, i)))
            return std::numeric_limits<float>::quiet_NaN();

        const float rated = ratedAt (result, floor, i, result.rubBuzzPct, result.noiseRubPct, &SweepFloor::rubAt, &SweepFloor::noiseRubAt);

        // Rub & buzz adds up many orders' windows, each as noisy as the next, and its noise window
        // holds as few: its noise at one point says less about the reading's own than the
        // harmonics' does (a linear path under -70 dBFS noise was once read at 0.05 % where its
        // window showed half that). A reading is stated only where it stands clear of the most the
        // take's noise can be anywhere.
        if (rated > 0.0f && result.noiseFloorPct > 0.0f && ! aboveFloor (result.rubBuzzPct[i], localNoiseRise * result.noiseFloorPct))
            return 0.0f;

        return rated;
    }

    DistortionResult rateAgainstFloor (DistortionResult result, const SweepFloor& floor)
    {
        result.worstThdPct = result.worstThdHz = 0.0f;
        result.worstRubPct = result.worstRubHz = 0.0f;

        const auto n = result.freqs.size();
        if (result.thdPct.size() != n || result.rubBuzzPct.size() != n)
            return result;

        // Every point is rated from the readings as analysed before any of them is marked.
        std::vector<float> thd (n), rub (n);
        for (size_t i = 0; i < n; ++i)
        {
            thd[i] = ratedThdAt (result, floor, i);
            rub[i] = ratedRubAt (result, floor, i);
        }

        constexpr float mark = Session::SweptDistortion::unratedMark;
        for (size_t i = 0; i < n; ++i)
        {
            if (thd[i] > result.worstThdPct)   // NaN compares false: unrated points are never the worst
            {
                result.worstThdPct = thd[i];
                result.worstThdHz = result.freqs[i];
            }

            if (rub[i] > result.worstRubPct)
            {
                result.worstRubPct = rub[i];
                result.worstRubHz = result.freqs[i];
            }

            // The harmonics make up THD: unrated where it is, nothing where it is within the noise.
            const bool thdRead = thd[i] > 0.0f;
            if (! thdRead)
            {
                result.thdPct[i] = std::isnan (thd[i]) ? mark : 0.0f;
                for (auto* h : { &result.h2Pct, &result.h3Pct, &result.h4Pct, &result.h5Pct })
                    if (i < h->size())
                        (*h)[i] = result.thdPct[i];
            }

            if (! (rub[i] > 0.0f))
                result.rubBuzzPct[i] = std::isnan (rub[i]) ? mark : 0.0f;
        }

        return result;
    }

    Stated statedSeries (const DistortionResult& result, const SweepFloor& floor)
    {
        Stated s;
        const auto n = result.freqs.size();
        constexpr float none = std::numeric_limits<float>::quiet_NaN();
        for (auto* v : { &s.thdPct, &s.h2Pct, &s.h3Pct, &s.h4Pct, &s.h5Pct, &s.rubBuzzPct })
            v->assign (n, none);

        if (result.thdPct.size() != n || result.rubBuzzPct.size() != n)
            return s;

        const std::pair<std::vector<float> Stated::*, const std::vector<float> DistortionResult::*> harmonics[] {
            { &Stated::h2Pct, &DistortionResult::h2Pct }, { &Stated::h3Pct, &DistortionResult::h3Pct },
            { &Stated::h4Pct, &DistortionResult::h4Pct }, { &Stated::h5Pct, &DistortionResult::h5Pct },
        };

        for (size_t i = 0; i < n; ++i)
        {
            const float thd = ratedThdAt (result, floor, i), rub = ratedRubAt (result, floor, i);
            if (thd > 0.0f)
            {
                s.thdPct[i] = thd;
                for (const auto& [stated, read] : harmonics)
                    if (i < (result.*read).size() && (result.*read)[i] > 0.0f)
                        (s.*stated)[i] = (result.*read)[i];
            }

            if (rub > 0.0f)
                s.rubBuzzPct[i] = rub;
        }

        return s;
    }

    std::shared_ptr<const SweepFloor> floorFor (const Session::SweptDistortion& record)
    {
        if (! record.knowsSweep())
            return std::make_shared<const SweepFloor>();

        // A few settings exist (three lengths at the device's rate); each is analysed once.
        static std::mutex lock;
        static std::map<std::tuple<double, int, double, double>, std::shared_ptr<const SweepFloor>> floors;
        const auto key = std::make_tuple (record.sampleRate, record.sweepLengthMs, record.sweepStartHz, record.sweepEndHz);

        const std::lock_guard<std::mutex> held (lock);
        if (const auto found = floors.find (key); found != floors.end())
            return found->second;

        if (floors.size() >= 8)
            floors.clear();

        auto floor = std::make_shared<const SweepFloor> (
            measureSweepFloor (record.sampleRate, record.sweepLengthMs, record.sweepStartHz, record.sweepEndHz));
        floors.emplace (key, floor);
        return floor;
    }

    //==============================================================================================
    juce::String headlineText (const DistortionResult& result)
    {
        if (result.worstThdPct <= 0.0f && result.worstRubPct <= 0.0f)
            return u8 ("최대 THD (사용 대역) 측정 한계 이하 — 측정 한계보다 큰 왜율이 없습니다");

        auto text = u8 ("최대 THD (사용 대역) ")
                  + (result.worstThdPct > 0.0f ? LevelText::percent (static_cast<double> (result.worstThdPct)) + " @ "
                                                    + LevelText::hertz (static_cast<double> (result.worstThdHz))
                                               : u8 ("측정 한계 이하"));

        if (result.worstRubPct > 0.0f)
            text += "      Rub&Buzz " + LevelText::percent (static_cast<double> (result.worstRubPct)) + " @ "
                  + LevelText::hertz (static_cast<double> (result.worstRubHz));

        return text;
    }

    juce::String padCell (const juce::String& text)
    {
        return text.paddedLeft (' ', 8);
    }

    juce::String tableText (const DistortionResult& result, const SweepFloor& floor)
    {
        static constexpr float columns[] { 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f };

        juce::String hz ("Hz     "), thd ("THD%   "), rub ("Rub%   ");
        const auto n = result.freqs.size();

        for (const float column : columns)
        {
            hz += padCell (LevelText::hertzShort (static_cast<double> (column)));

            size_t nearest = n;
            for (size_t i = 0; i < n; ++i)
                if (nearest == n || std::abs (result.freqs[i] - column) < std::abs (result.freqs[nearest] - column))
                    nearest = i;

            const bool shown = nearest < n && std::abs (result.freqs[nearest] - column) < 0.25f * column
                            && (result.displayFromHz <= 0.0f || column >= result.displayFromHz);

            const auto cell = [&] (float stated)
            {
                // The percentage as every screen writes it; the row's heading carries the sign.
                return padCell (shown && ! std::isnan (stated) ? LevelText::percent (static_cast<double> (stated)).trimCharactersAtEnd ("%")
                                                               : juce::String ("-"));
            };

            thd += cell (shown ? ratedThdAt (result, floor, nearest) : 0.0f);
            rub += cell (shown ? ratedRubAt (result, floor, nearest) : 0.0f);
        }

        return hz + "\n" + thd + "\n" + rub;
    }

    juce::String notesText (const DistortionResult& result)
    {
        auto text = u8 ("대표값 기준 대역 ") + LevelText::hertz (static_cast<double> (result.displayFromHz))
                  + u8 (" 이상 (유닛이 제 출력을 내는 구간)") + "\n"
                  + u8 ("표시 구간 ") + LevelText::hertzRange (static_cast<double> (result.firstHz), static_cast<double> (result.lastHz))
                  + u8 ("   (기본파가 주변 소음보다 12 dB 이상 높은 구간만 표시합니다 — 스피커가 내지 못하는 대역에서는 왜율 비율 자체가 의미를 잃습니다)")
                  + "\n" + u8 ("측정 노이즈 플로어 ") + LevelText::percent (static_cast<double> (result.noiseFloorPct))
                  + u8 (" — 이보다 낮은 값은 측정 한계입니다.");

        if (result.worstRubPct > 1.0f && result.worstRubPct > 0.5f * result.worstThdPct)
            text += u8 ("   ※ 고차 왜율이 높습니다 — 트림 떨림·그릴 접촉·보이스코일 마찰을 의심하세요.");

        return text;
    }

    juce::String levelHintText()
    {
        return u8 ("측정 레벨은 실제 청취 음량 근처로 두세요 — 왜율은 레벨에 따라 크게 달라집니다.");
    }

    juce::String measuringText()
    {
        return u8 ("측정 중... 차 안에서 조용히 해주세요.");
    }

    juce::String progressText (int percent)
    {
        return u8 ("측정 중... ") + juce::String (percent) + "%";
    }

    juce::String deconvolutionFailedText()
    {
        return u8 ("측정 실패 — 마이크 입력이 없거나 신호가 너무 약합니다.");
    }

    juce::String invalidResultText()
    {
        return u8 ("왜율을 계산할 수 없습니다 — 마이크에 들어온 신호가 주변 소음보다 충분히 크지 않습니다. 재생 레벨을 올리거나, 스윕 길이를 늘리거나, 마이크를 스피커에 더 가까이 두고 다시 측정하세요.");
    }

    juce::String noCaptureText()
    {
        return u8 ("측정 실패 — 녹음이 끝나지 않았습니다. 오디오 장치와 마이크 입력을 확인하고 다시 측정하세요. 결과는 저장되지 않았습니다.");
    }

    int progressPercent (std::size_t captured, int target)
    {
        if (target <= 0)
            return 0;

        const double percent = static_cast<double> (captured) * 100.0 / static_cast<double> (target);
        return std::clamp (static_cast<int> (percent), 0, 100);
    }
}
