/*
 * Finds when and how loudly a known noise burst reached the microphone, and turns differences
 * between two such measurements into a stereo image position, a blend rise and the texts for them.
 * makeReferenceSignal builds the burst, captureTargetLength says how much to record, and
 * MatchedFilter correlates the recording with the burst. Both rest on the same layout:
 * burstRepeats copies back to back with no gap, then a tail. A MatchedFilter keeps its transform
 * and scratch buffers between calls, so one object serves one measurement at a time. The remaining
 * functions are stateless and work on PairResult values that the caller has filled.
 */
#include "levels/chcenter/CenterAnalysis.h"

#include "core/Utf8.h"
#include "levels/LateralPosition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace ChCenter
{
    namespace
    {
        // A length in samples from a duration given as a single-precision constant, multiplied in
        // double precision and truncated: 0.02 s gives 959 samples at 48 kHz, not 960, as the
        // burst has always been built.
        int samplesFor (double sampleRate, float seconds) noexcept
        {
            return static_cast<int> (sampleRate * static_cast<double> (seconds));
        }

        // Rises from 0 at i = 0 towards 1 at i = length, so length must not be 0; fadeLength
        // guarantees that.
        float hannRise (int i, int length) noexcept
        {
            return 0.5f * (1.0f - std::cos (juce::MathConstants<float>::pi * static_cast<float> (i) / static_cast<float> (length)));
        }

        // Never less than 1, which keeps hannRise from dividing by zero. A fade of one sample just
        // mutes that sample, since hannRise (0, 1) is 0.
        int fadeLength (double sampleRate, float seconds) noexcept
        {
            const int length = samplesFor (sampleRate, seconds);
            return length < 2 ? 1 : length;
        }

        // The correlation between its samples, band-limited (a Hann-windowed sinc of 32 taps).
        double interpolatedMagnitude (const float* q, int size, double t) noexcept
        {
            constexpr int halfTaps = 16;
            const double pi = juce::MathConstants<double>::pi;
            const int base = static_cast<int> (std::floor (t));
            double sum = 0.0;
            // Covers floor(t) - 15 to floor(t) + 16, cut off at the ends of the array; samples
            // outside it count as zero.
            for (int k = std::max (0, base - halfTaps + 1); k <= std::min (size - 1, base + halfTaps); ++k)
            {
                const double x = t - k;
                // The sinc is 0/0 at its centre, so its limit of 1 is used there. At a whole t the
                // other taps all but vanish and the result is the magnitude of that sample.
                const double sinc = std::abs (x) < 1e-9 ? 1.0 : std::sin (pi * x) / (pi * x);
                // Here |x| is at most 16, so dividing by 17 keeps the outermost tap's weight just
                // above zero instead of wasting it.
                const double window = 0.5 + 0.5 * std::cos (pi * x / (halfTaps + 1));
                sum += static_cast<double> (q[k]) * sinc * window;
            }
            return std::abs (sum);
        }

        // Where the correlation peaks between its samples. A parabola through the three largest
        // samples is biased towards the largest one by up to a quarter of a sample for a full-band
        // burst (its peak is a sinc, not a parabola); the band-limited correlation's own maximum,
        // found within half a sample of the largest sample, is not.
        double refinedPeak (const float* q, int size, int p) noexcept
        {
            // Golden-section search: the ratio is about 0.618, and its square equals 1 - ratio, so
            // one inner point of each interval is also an inner point of the next. Every step then
            // costs one new interpolation instead of two.
            const double ratio = 0.5 * (std::sqrt (5.0) - 1.0);
            // The bracket must hold a single maximum. For p = 100 it is 99.4 to 100.6 with the
            // first inner points near 99.86 and 100.14; 40 steps shrink its width of 1.2 to
            // roughly 5e-9 samples.
            double lo = p - 0.6, hi = p + 0.6;
            double x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo);
            double f1 = interpolatedMagnitude (q, size, x1), f2 = interpolatedMagnitude (q, size, x2);
            for (int i = 0; i < 40; ++i)
            {
                if (f1 < f2)
                {
                    // The right point is higher, so the peak cannot lie left of x1. The old x2
                    // becomes the new x1 and must be copied before x2 is recomputed.
                    lo = x1;
                    x1 = x2;
                    f1 = f2;
                    x2 = lo + ratio * (hi - lo);
                    f2 = interpolatedMagnitude (q, size, x2);
                }
                else
                {
                    hi = x2;
                    x2 = x1;
                    f2 = f1;
                    x1 = hi - ratio * (hi - lo);
                    f1 = interpolatedMagnitude (q, size, x1);
                }
            }
            return 0.5 * (lo + hi);
        }
    }

    std::vector<float> makeReferenceSignal (double sampleRate)
    {
        const int n = samplesFor (sampleRate, 0.6f);
        // A rate too low for even one sample yields a single zero, so the caller never gets an
        // empty burst.
        if (n < 1)
            return std::vector<float> (1, 0.0f);

        std::vector<float> burst (static_cast<size_t> (n));
        constexpr std::uint64_t mask = (std::uint64_t { 1 } << 48) - 1;
        // The generator restarts from the same seed on each call, so equal rates give identical
        // bursts and a burst built again still matches an earlier recording.
        std::uint64_t x = static_cast<std::uint64_t> (burstSeed);
        for (auto& s : burst)
        {
            // Only the low 48 bits are kept, so the wrap of the 64-bit product does no harm.
            x = (x * 25214903917ULL + 11ULL) & mask;
            // Takes the upper 32 of the 48 state bits as a fraction. Converting a value near 2^32
            // to float can round up to 2^32 itself and give exactly 1, which the min on the next
            // line catches.
            const float u = static_cast<float> (static_cast<std::uint32_t> (x >> 16)) * (1.0f / 4294967296.0f);
            // Maps the fraction to -0.85 up to just under 0.85; 0.25, for example, becomes -0.425.
            s = (2.0f * std::min (u, 0.9999999f) - 1.0f) * 0.85f;
        }

        const int fadeIn = fadeLength (sampleRate, 0.004f);
        for (int i = 0; i < std::min (fadeIn, n); ++i)
            burst[static_cast<size_t> (i)] *= hannRise (i, fadeIn);

        const int fadeOut = fadeLength (sampleRate, 0.02f);
        // Counted back from the end, so the very last sample is 0 and the repeats join without a
        // click. The min keeps both fades inside a burst shorter than they are.
        for (int i = 0; i < std::min (fadeOut, n); ++i)
            burst[static_cast<size_t> (n - 1 - i)] *= hannRise (i, fadeOut);

        return burst;
    }

    int captureTargetLength (int burstLength, double sampleRate) noexcept
    {
        // The extra 0.3 s (14400 samples at 48 kHz) lets the last repeat arrive that late and
        // still be recorded whole.
        return burstRepeats * burstLength + static_cast<int> (0.3 * sampleRate);
    }

    int passTimeoutTicks (int burstLength, double sampleRate, int tickMs) noexcept
    {
        // The pass's own duration plus two seconds of grace, rounded up to whole ticks: a 1500 ms
        // pass on a 200 ms timer gives 3500 / 200 = 17.5, so 18 ticks. The two max calls keep a
        // zero rate or tick from dividing by zero.
        const double passMs = 1000.0 * captureTargetLength (burstLength, sampleRate) / std::max (1.0, sampleRate);
        return static_cast<int> (std::ceil ((passMs + 2000.0) / std::max (1, tickMs)));
    }

    MatchedFilter::MatchedFilter() = default;
    MatchedFilter::~MatchedFilter() = default;

    int MatchedFilter::orderFor (int captureLength, int referenceLength) noexcept
    {
        // The smallest power of two that holds the full correlation of captureLength +
        // referenceLength - 1 samples; anything smaller would wrap its end onto its start. A
        // capture of 72000 and a reference of 28800 need 100799, hence order 17 (131072). The
        // 64-bit arithmetic keeps the sum from overflowing.
        int order = 0;
        while ((1LL << order) < static_cast<long long> (captureLength) + referenceLength - 1)
            ++order;
        return order;
    }

    int MatchedFilter::sizeFor (int order)
    {
        const int N = 1 << order;
        if (fft == nullptr || fftOrder != order)
        {
            // The transform is shared and not owned here; only the pointer is kept.
            fft = &RealFft::transform (order);
            fftOrder = order;
        }

        // Clearing is essential: measure writes only the signals' own lengths, and the rest must
        // be zero padding, not leftovers of the last correlation. Repeating a size reuses the
        // memory already held.
        X.assign (2 * static_cast<size_t> (N), 0.0f);
        R.assign (2 * static_cast<size_t> (N), 0.0f);
        return N;
    }

    void MatchedFilter::prepare (int captureLength, int referenceLength)
    {
        if (captureLength < referenceLength || referenceLength <= 0)
            return;

        // The shared transform plans each direction on its first use: run both once on the
        // scratch, which every measure fills afresh.
        sizeFor (orderFor (captureLength, referenceLength));
        fft->forward (X.data());
        fft->inverse (X.data(), R.data());
    }

    bool MatchedFilter::isPreparedFor (int captureLength, int referenceLength) const noexcept
    {
        // Compares transform sizes, not exact lengths, so any pair of lengths needing the same
        // order counts as prepared.
        return fft != nullptr && captureLength >= referenceLength && referenceLength > 0
               && fftOrder == orderFor (captureLength, referenceLength)
               && X.size() == 2 * (size_t { 1 } << fftOrder);
    }

    OffsetResult MatchedFilter::measure (const float* capture, int captureLength, const float* reference, int referenceLength,
                                         double sampleRate)
    {
        const int L = captureLength, m = referenceLength;
        if (L < m || m <= 0 || sampleRate <= 0.0)
            return {};

        const int N = sizeFor (orderFor (L, m));
        std::copy (capture, capture + std::min (L, N), X.begin());
        // The reference goes in backwards, which turns the convolution done by the spectral
        // product into a correlation. A burst starting at sample s therefore peaks at s + m - 1.
        for (int j = 0; j < std::min (m, N); ++j)
            R[static_cast<size_t> (j)] = reference[m - 1 - j];
        fft->forward (X.data());
        fft->forward (R.data());

        // The product into X; the Nyquist bin and above stay empty.
        for (int k = 0; k < N / 2; ++k)
        {
            // Both parts are read before either is written, since the product replaces X in place.
            const float xr = X[2 * static_cast<size_t> (k)], xi = X[2 * static_cast<size_t> (k) + 1];
            const float rr = R[2 * static_cast<size_t> (k)], ri = R[2 * static_cast<size_t> (k) + 1];
            X[2 * static_cast<size_t> (k)] = xr * rr - xi * ri;
            X[2 * static_cast<size_t> (k) + 1] = xr * ri + xi * rr;
        }
        std::fill (X.begin() + N, X.end(), 0.0f);
        fft->inverse (X.data(), R.data());          // R's spectrum is spent: it takes the correlation
        const float* q = R.data();

        const int c = m / 2;
        double lagSum = 0.0, levelSum = 0.0;
        int counted = 0;
        for (int k = 0; k < burstRepeats; ++k)
        {
            // Where repeat k would peak with no delay. With m = 28800 the centres are 28799, 57599
            // and so on, each searched 14400 samples either way, which is 300 ms at 48 kHz;
            // neighbouring windows meet but do not compete.
            const long long centre = (m - 1) + static_cast<long long> (k) * m;
            // Both ends are held within 1 to N - 2. A window wholly beyond the buffer collapses to
            // one point and is skipped, so it does not enter the averages.
            const int lo = centre - c <= 0 ? 1 : static_cast<int> (std::min<long long> (N - 2, centre - c));
            const int hi = centre + c <= 0 ? 1 : static_cast<int> (std::min<long long> (N - 2, centre + c));
            if (lo >= hi)
                continue;

            int p = lo;
            // Magnitudes are compared, so a speaker wired in reverse polarity is found as well. Of
            // equal peaks the earliest wins.
            for (int j = lo + 1; j <= hi; ++j)
                if (std::abs (q[j]) > std::abs (q[p]))
                    p = j;

            lagSum += refinedPeak (q, N, p) - static_cast<double> (centre);

            // The level is the root of the energy around the peak, not the peak sample alone, so a
            // peak falling between samples or spread over a few is not read low.
            double energy = 0.0;
            for (int j = std::max (0, p - lobeHalfWidth); j <= std::min (N - 1, p + lobeHalfWidth); ++j)
                energy += static_cast<double> (q[j]) * static_cast<double> (q[j]);
            levelSum += std::sqrt (energy);
            ++counted;
        }

        if (counted == 0)
            return {};

        OffsetResult r;
        r.ok = true;
        // The mean lag in samples becomes milliseconds: 48 samples at 48 kHz are 1 ms. A negative
        // value means earlier than the nominal position.
        r.delayMs = static_cast<float> (lagSum / counted * 1000.0 / sampleRate);
        // The floor turns silence into -180 dB instead of minus infinity. The reference's own
        // energy is not divided out, so levels compare only between measurements made with the
        // same burst.
        r.levelDb = static_cast<float> (20.0 * std::log10 (std::max (levelSum / counted, 1e-9)));
        return r;
    }

    OffsetResult MatchedFilter::measure (const std::vector<float>& capture, const std::vector<float>& reference, double sampleRate)
    {
        return measure (capture.data(), static_cast<int> (capture.size()), reference.data(), static_cast<int> (reference.size()),
                        sampleRate);
    }

    OffsetResult measureOffset (const std::vector<float>& capture, const std::vector<float>& reference, double sampleRate)
    {
        // A filter made for one call allocates its buffers each time; repeated measurements are
        // cheaper on a kept and prepared MatchedFilter.
        MatchedFilter filter;
        return filter.measure (capture, reference, sampleRate);
    }

    float panPosition (const PairResult& pair) noexcept
    {
        return lateralImagePosition (pair.delayDiffMs, pair.levelDiffDb);
    }

    Tone panTone (float pan) noexcept
    {
        // Left and right are judged alike, and each limit belongs to the worse tone: exactly 0.15
        // is already a warning and exactly 0.45 is bad.
        const float magnitude = std::abs (pan);
        if (magnitude < 0.15f)
            return Tone::good;
        if (magnitude < 0.45f)
            return Tone::warning;
        return Tone::bad;
    }

    // The sign goes with the figure shown, not with the value before rounding: two sides equal to
    // the last float bit read a pan of -1e-6 or +1e-6 at random, and both are "+0%".
    juce::String panText (float pan)
    {
        const int percent = juce::roundToInt (pan * 100.0f);
        return (percent >= 0 ? "+" : "") + juce::String (percent) + "%";
    }

    float blendRiseDb (const PairResult& blend) noexcept
    {
        // The blend's first pass is the one without the subwoofer, so a difference of -4 dB reads
        // as a rise of 4 dB.
        return -blend.levelDiffDb;
    }

    float frontFraction (float riseDb) noexcept
    {
        // A rise of 3 dB gives 0.5; 6 dB or more gives 1, and a drop gives 0.
        return std::clamp (riseDb / 6.0f, 0.0f, 1.0f);
    }

    juce::String blendLabel (float pan, float riseDb)
    {
        // Rounded before the sign is chosen, so sign and figure agree. A rise of -0.04 rounds to
        // negative zero, which the next line swaps for plain zero to show "+0.0dB".
        const float shown = std::round (riseDb * 10.0f) / 10.0f;
        return panText (pan) + ", " + (shown >= 0.0f ? "+" : "") + juce::String (shown == 0.0f ? 0.0f : shown, 1) + "dB";
    }

    int blendSourceRow (const PairResult (&rows)[4]) noexcept
    {
        // The midwoofer row is preferred and the woofer row stands in for it; the indices follow
        // driverName. With neither measured the result is -1, which must not be used as an index.
        if (rows[2].valid)
            return 2;
        if (rows[3].valid)
            return 3;
        return -1;
    }

    float blendPan (const PairResult (&rows)[4]) noexcept
    {
        const int row = blendSourceRow (rows);
        // Zero also means a centred image, so a caller that must tell the two apart has to check
        // blendSourceRow.
        return row < 0 ? 0.0f : panPosition (rows[row]);
    }

    juce::String driverName (int row)
    {
        switch (row)
        {
            case 0: return u8 ("트위터");
            case 1: return u8 ("미드레인지");
            case 2: return u8 ("미드우퍼");
            case 3: return u8 ("우퍼");
            default: return {};
        }
    }

    std::vector<int> mergeOutputs (std::initializer_list<std::vector<int>> lists)
    {
        std::vector<int> merged;
        for (const auto& list : lists)
            merged.insert (merged.end(), list.begin(), list.end());
        // unique drops only adjacent duplicates, so the sort has to come first: {2, 0} and {0, 1}
        // merge to {0, 1, 2}.
        std::sort (merged.begin(), merged.end());
        merged.erase (std::unique (merged.begin(), merged.end()), merged.end());
        return merged;
    }

    namespace Text
    {
        juce::String needBothSides() { return u8 ("좌우 출력 채널을 각각 하나 이상 선택하세요."); }
        juce::String needDriverRowFirst() { return u8 ("먼저 미드우퍼 또는 우퍼를 좌우 측정하세요."); }
        juce::String needLeftRight() { return u8 ("좌우 출력 채널을 선택하세요."); }
        juce::String needSubwoofer() { return u8 ("서브우퍼 출력 채널을 선택하세요."); }

        juce::String measuring (bool blend, bool first)
        {
            // The flag first means the pass without the subwoofer for a blend, and the left side
            // for a driver row.
            if (blend)
                return first ? u8 ("서브 없이 측정 중...") : u8 ("서브 포함 측정 중...");
            return (first ? u8 ("왼쪽") : u8 ("오른쪽")) + u8 (" 측정 중...");
        }

        juce::String switching() { return u8 ("전환 중..."); }
        juce::String failed() { return u8 ("측정 실패 -- 다시 시도하세요"); }

        // A row has 160 px beside its track, so its text stays short; the blend's line is wide.
        juce::String timedOut (bool blend)
        {
            // Both wordings promise that the previous result stays, so a timeout must not clear
            // it.
            if (blend)
                return u8 ("시간 초과: 녹음이 끝나지 않았습니다 -- 오디오 장치와 마이크 입력을 확인하세요. 이전 결과는 그대로입니다.");
            return u8 ("시간 초과 - 이전 결과 유지");
        }
    }
}
