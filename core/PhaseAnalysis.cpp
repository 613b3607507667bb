#include "core/PhaseAnalysis.h"

#include "core/FastConversions.h"
#include "core/FractionalOctaveSmoothing.h"
#include "core/RealFft.h"
#include "core/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double degreesPerRadian = 180.0 / pi;

    // Beyond this the smoothing grid would only repeat bins; it keeps an absurdly narrow width from
    // asking for billions of points.
    constexpr int maxSmoothingPoints = 1 << 18;

    // std::fmod (x, 360), bit for bit, several times faster than the library's call for the
    // moderate x that phases are. With q the whole turns, 360 q is an integer (a multiple of 8) and
    // x - 360 q a multiple of x's last place no larger than 360, so both are exact in double, and
    // so is the correction when the division rounded q up to the next whole turn.
    double remainderOfTurns (double x)
    {
        constexpr double exactBelow = 4.0e15;   // 360 q stays an integer a double holds

        if (! (std::abs (x) < exactBelow))
            return std::fmod (x, 360.0);

        const auto q = static_cast<double> (static_cast<std::int64_t> (x / 360.0));
        const auto r = x - q * 360.0;

        if (x >= 0.0)
            return r < 0.0 ? r + 360.0 : r;

        return r > 0.0 ? r - 360.0 : r;
    }

    double wrapDegrees (double degrees)
    {
        auto r = remainderOfTurns (degrees + 180.0);

        if (r < 0.0)
            r += 360.0;

        return r - 180.0;
    }

    // A value just below +180 can round to 180 on the way to single precision; that is -180 here.
    float toWrappedFloat (double degrees)
    {
        const auto wrapped = static_cast<float> (wrapDegrees (degrees));
        return wrapped >= 180.0f ? -180.0f : wrapped;
    }

    // wrapPhaseDegrees, where the loops over bins can inline it.
    inline float wrappedInline (float degrees)
    {
        // Values already in range stay bit-exact; adding 180 in single precision could push one just
        // below 180 onto 360.
        if (degrees >= -180.0f && degrees < 180.0f)
            return degrees;

        return toWrappedFloat (static_cast<double> (degrees));
    }

    double binWidthHz (size_t numBins, double sampleRate)
    {
        return sampleRate / 2.0 / static_cast<double> (numBins - 1);
    }

    double coherenceWeight (const std::vector<float>& coherence, size_t bin)
    {
        if (bin >= coherence.size())
            return 1.0;

        const auto c = static_cast<double> (coherence[bin]);
        return c > 0.0 ? std::min (c, 1.0) : 0.0; // a coherence that is not a number carries no weight
    }

    // The smoothed phasor of every bin but bin 0, read off the grid by linear interpolation, and
    // whether it has any weight at all. The bins between two grid points lie in one run (binsFrom[j]
    // up to binsFrom[j + 1] for grid point j), so each run reads its two points once and its bins in
    // order: picking each bin's points out of the grid one by one cost more than the transforms.
    ZEL_VECTOR_CLONES
    void interpolatePhasors (const double* re, const double* im, const std::uint32_t* binsFrom, size_t runs,
                             const double* fraction, float* c, float* s, std::uint8_t* weightless) noexcept
    {
        for (size_t j = 0; j < runs; ++j)
        {
            const auto re0 = re[j], reStep = re[j + 1] - re[j];
            const auto im0 = im[j], imStep = im[j + 1] - im[j];

            for (auto k = binsFrom[j]; k < binsFrom[j + 1]; ++k)
            {
                const auto t = fraction[k];
                const auto ck = re0 + reStep * t;
                const auto sk = im0 + imStep * t;

                c[k] = static_cast<float> (ck);
                s[k] = static_cast<float> (sk);
                weightless[k] = std::abs (ck) < 1.0e-12 && std::abs (sk) < 1.0e-12 ? 1 : 0;
            }
        }
    }

    // Upper median: the element at count/2 in ascending order.
    float upperMedian (std::vector<float>& values)
    {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    }
}

float wrapPhaseDegrees (float degrees)
{
    return wrappedInline (degrees);
}

ZEL_VECTOR_CLONES
void applyDelayToPhase (std::vector<float>& phaseDeg, double sampleRate, double delayMs)
{
    const auto n = phaseDeg.size();

    if (n < 2 || ! (sampleRate > 0.0))
        return;

    const auto binHz = binWidthHz (n, sampleRate);
    const auto seconds = delayMs / 1000.0;

    // Bins counted in int, whose conversion to double vector code has (size_t's it has not). A
    // spectrum of 2^31 bins would be 8 GB.
    float* const phase = phaseDeg.data();
    const auto count = static_cast<int> (std::min<size_t> (n, static_cast<size_t> (std::numeric_limits<int>::max())));
    const auto degreesAt = [phase, binHz, seconds] (int i)
    {
        return static_cast<double> (phase[i]) + static_cast<double> (i) * binHz * 360.0 * seconds;
    };

    // Phases beyond 4e15 degrees (or not numbers) go through toWrappedFloat, bin by bin. Phases
    // and a delay's turns below 1e15 each cannot add up to that: the largest phase's bits (a NaN's
    // lie above infinity's) settle it for nearly every spectrum without a pass in double.
    constexpr double exactBelow = 4.0e15;
    constexpr double surelyBelow = 1.0e15;
    std::uint32_t largestBits = 0;
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, phase + i, sizeof bits);
        largestBits = std::max (largestBits, bits & 0x7fffffffu);
    }

    float largestPhase;
    std::memcpy (&largestPhase, &largestBits, sizeof largestPhase);
    const double largestTurns = std::abs (static_cast<double> (count) * binHz * 360.0 * seconds);

    int beyond = 0;
    if (! (largestBits < 0x7f800000u && static_cast<double> (largestPhase) < surelyBelow && largestTurns < surelyBelow))
        for (int i = 0; i < count; ++i)
            beyond += std::abs (degreesAt (i) + 180.0) < exactBelow ? 0 : 1;

    if (beyond > 0)
    {
        for (int i = 0; i < count; ++i)
            phase[i] = toWrappedFloat (degreesAt (i));
        return;
    }

    // Otherwise toWrappedFloat's wrap without a branch or an integer conversion, so that it runs in
    // vector code: with q the nearest whole number of turns (or one off at a tie), y - 360 q is exact as in
    // remainderOfTurns, and adding one turn to a negative remainder gives the same exactly
    // representable remainder that fmod gives: bit for bit toWrappedFloat's result.
    constexpr double roundingBias = 6755399441055744.0;   // 1.5 * 2^52
    for (int i = 0; i < count; ++i)
    {
        const auto y = degreesAt (i) + 180.0;
        const auto q = (y * (1.0 / 360.0) + roundingBias) - roundingBias;
        const auto r = y - q * 360.0;
        const auto wrapped = static_cast<float> ((r < 0.0 ? r + 360.0 : r) - 180.0);
        phase[i] = wrapped >= 180.0f ? -180.0f : wrapped;
    }
}

void smoothPhaseFractionalOctave (std::vector<float>& phaseDeg, double sampleRate, float widthOctaves,
                                  const std::vector<float>& coherence)
{
    const auto n = phaseDeg.size();

    if (! (widthOctaves > 0.0f) || n < 4 || ! (sampleRate > 0.0))
        return;

    // A log-spaced grid from bin 1 to the top bin, with at least 64 points and about one per
    // smoothing width.
    const auto range = static_cast<double> (n - 1);
    const auto pointsPerWidth = std::log2 (range) / static_cast<double> (widthOctaves);
    const auto numPoints = std::clamp (static_cast<int> (std::min (pointsPerWidth, static_cast<double> (maxSmoothingPoints))),
                                       64, maxSmoothingPoints);
    const auto count = static_cast<size_t> (numPoints);
    const auto lastPoint = static_cast<double> (numPoints - 1);

    // Where every bin falls on the grid, and which bin every grid point samples, depend only on the
    // bin count and the number of points: kept per thread for the next frame, which smooths the
    // same count, with the sums' buffers.
    struct GridPositions
    {
        size_t bins = 0, points = 0;
        std::vector<std::uint32_t> binsFrom;   // the first bin of each grid point's run, and n
        std::vector<double> fraction;
        std::vector<float> c, s, degrees;
        std::vector<std::uint8_t> weightless;
        std::vector<std::uint32_t> pointBins;
        std::vector<double> sumRe, sumIm, re, im;
    };
    thread_local GridPositions grid;

    if (grid.bins != n || grid.points != count)
    {
        grid.bins = n;
        grid.points = count;
        grid.binsFrom.assign (count, static_cast<std::uint32_t> (n));
        grid.fraction.assign (n, 0.0);
        grid.c.assign (n, 0.0f);
        grid.s.assign (n, 0.0f);
        grid.degrees.assign (n, 0.0f);
        grid.weightless.assign (n, 0);
        grid.pointBins.resize (count);
        grid.sumRe.assign (count + 1, 0.0);
        grid.sumIm.assign (count + 1, 0.0);
        grid.re.assign (count, 0.0);
        grid.im.assign (count, 0.0);

        for (size_t i = 0; i < count; ++i)
        {
            const auto position = std::pow (range, static_cast<double> (i) / lastPoint);
            grid.pointBins[i] = static_cast<std::uint32_t> (std::clamp (position, 0.0, range));
        }

        // A bin's grid point never falls as the bin rises, so every point's bins form one run.
        const auto logRange = std::log (range);
        size_t nextPoint = 0;
        for (size_t k = 1; k < n; ++k)
        {
            const auto p = std::log (static_cast<double> (k)) / logRange * lastPoint;
            const auto j = static_cast<size_t> (std::clamp (p, 0.0, lastPoint - 1.0));
            grid.fraction[k] = p - static_cast<double> (j);

            for (; nextPoint <= j; ++nextPoint)
                grid.binsFrom[nextPoint] = static_cast<std::uint32_t> (k);
        }
    }

    // Prefix sums of the weighted phasors, so each point's mean over its neighbourhood is one
    // difference.
    auto& sumRe = grid.sumRe;
    auto& sumIm = grid.sumIm;

    for (size_t i = 0; i < count; ++i)
    {
        const size_t bin = grid.pointBins[i];
        const auto weight = coherenceWeight (coherence, bin);
        const auto radians = static_cast<double> (phaseDeg[bin]) / degreesPerRadian;

        sumRe[i + 1] = sumRe[i] + std::cos (radians) * weight;
        sumIm[i + 1] = sumIm[i] + std::sin (radians) * weight;
    }

    // Half the smoothing width, in points.
    const auto halfWidth = static_cast<size_t> (std::max (1, static_cast<int> (static_cast<double> (numPoints) / pointsPerWidth * 0.5)));

    auto& re = grid.re;
    auto& im = grid.im;

    for (size_t i = 0; i < count; ++i)
    {
        const auto first = i >= halfWidth ? i - halfWidth : 0;
        const auto last = std::min (i + halfWidth, count - 1);
        const auto members = static_cast<double> (last - first + 1);

        re[i] = (sumRe[last + 1] - sumRe[first]) / members;
        im[i] = (sumIm[last + 1] - sumIm[first]) / members;
    }

    interpolatePhasors (re.data(), im.data(), grid.binsFrom.data(), count - 1, grid.fraction.data(),
                        grid.c.data(), grid.s.data(), grid.weightless.data());

    FastConversions::degreesFromComponents (grid.s.data() + 1, grid.c.data() + 1, grid.degrees.data() + 1, n - 1);

    for (size_t k = 1; k < n; ++k)
    {
        // Nothing with any weight nearby: there is no direction to take, so the bin keeps its own.
        // An angle of +180 is -180 here, as everywhere.
        const auto degrees = grid.degrees[k];
        phaseDeg[k] = grid.weightless[k] != 0 ? phaseDeg[k] : (degrees >= 180.0f ? -180.0f : degrees);
    }
}

void prepareTransferSmoothing (std::size_t bins, double widthOctaves)
{
    // Both smoothings build their tables from the bin count and the width alone: silence will do.
    std::vector<float> level (bins, 0.0f), phase (bins, 0.0f), coherence (bins, 1.0f);
    smoothFractionalOctave (level, widthOctaves, SmoothingBinZero::keep);
    smoothPhaseFractionalOctave (phase, 48000.0, static_cast<float> (widthOctaves), coherence);
}

std::vector<float> minimumPhaseFromMagnitude (const std::vector<float>& magnitudeDb)
{
    const auto n = magnitudeDb.size();

    if (n <= 3)
        return {};

    int order = 1;
    while ((size_t { 1 } << order) < 2 * n - 2)
        ++order;

    if (order > RealFft::maxOrder)
        return {};

    const auto size = size_t { 1 } << order;

    auto maximum = -1.0e30f;
    for (const auto level : magnitudeDb)
        if (std::isfinite (level) && level > maximum)
            maximum = level;

    if (maximum < -1.0e29f)
        return {};

    // Deep notches and silent bins (-inf) would make the log magnitude unbounded; 320 dB below the
    // peak is far below anything measurable and keeps the cepstrum finite.
    const auto floorDb = maximum - 320.0f;
    const auto nepersPerDb = static_cast<float> (std::log (10.0) / 20.0);

    // The log magnitude over the whole circle is real and even, and so is its cepstrum: real
    // transforms of bins 0 .. N/2 give what complex ones of all N would. Buffers of 2N floats, as
    // the transforms want them; imaginary parts stay 0.
    // Kept per thread for the next curve: the screens split curves of one length again and again.
    thread_local std::vector<float> logMagnitude, cepstrum;
    logMagnitude.assign (2 * size, 0.0f);
    cepstrum.assign (2 * size, 0.0f);

    for (size_t j = 0; j <= size / 2; ++j)
    {
        const auto level = magnitudeDb[std::min (j, n - 1)];
        const auto usable = std::isfinite (level) && level >= floorDb ? level : floorDb;
        logMagnitude[2 * j] = nepersPerDb * usable;
    }

    const auto& fft = RealFft::transform (order);
    fft.inverse (logMagnitude.data(), cepstrum.data());

    // Folding the real cepstrum onto positive quefrencies makes it causal: the log spectrum of the
    // minimum-phase system with this magnitude, whose imaginary part is its phase.
    for (size_t j = 1; j < size / 2; ++j)
        cepstrum[j] *= 2.0f;

    std::fill (cepstrum.begin() + static_cast<std::ptrdiff_t> (size / 2 + 1), cepstrum.end(), 0.0f);
    fft.forward (cepstrum.data());

    // n - 1 <= N/2: every wanted bin is among those the forward transform gives.
    std::vector<float> phase (n);
    for (size_t j = 0; j < n; ++j)
        phase[j] = cepstrum[2 * j + 1];

    return phase;
}

PhaseSplit splitMinimumExcessPhase (const std::vector<float>& magnitudeDb, const std::vector<float>& phaseDeg,
                                    double sampleRate)
{
    const auto n = phaseDeg.size();

    if (n < 8 || magnitudeDb.size() != n || ! (sampleRate > 0.0))
        return {};

    const auto minimumPhase = minimumPhaseFromMagnitude (magnitudeDb);

    if (minimumPhase.empty())
        return {};

    PhaseSplit split;
    split.minimumPhaseDeg.assign (n, 0.0f);
    split.excessPhaseDeg.assign (n, 0.0f);
    split.excessDelayMs.assign (n, 0.0f);

    for (size_t k = 0; k < n; ++k)
    {
        const auto m = static_cast<float> (static_cast<double> (minimumPhase[k]) * degreesPerRadian);
        split.minimumPhaseDeg[k] = wrappedInline (m);
        split.excessPhaseDeg[k] = wrappedInline (phaseDeg[k] - m);
    }

    // Kept per thread with the buffer below: freeing and growing them again on every call made the
    // allocator hand memory back to the system and fault it in afresh each time.
    thread_local std::vector<double> unwrapped;
    thread_local std::vector<float> midBand;
    unwrapped.resize (n);

    // Wrapped steps lie within +-360, so one correction brings each into [-180, 180]. The unwrapped
    // phase is the wrapped one plus the whole turns those corrections add up to: a running count
    // of integers rather than a running sum of doubles, whose chain of additions was the slowest
    // part of the split.
    const float* excess = split.excessPhaseDeg.data();
    double* u = unwrapped.data();
    u[0] = static_cast<double> (excess[0]);
    int turns = 0;

    for (size_t k = 1; k < n; ++k)
    {
        const auto raw = static_cast<double> (excess[k]) - static_cast<double> (excess[k - 1]);
        turns += raw > 180.0 ? -1 : (raw < -180.0 ? 1 : 0);
        u[k] = static_cast<double> (excess[k]) + 360.0 * static_cast<double> (turns);
    }

    // The slope over a few bins at high resolutions, so one noisy bin does not make the delay jump.
    const auto binHz = binWidthHz (n, sampleRate);
    const auto span = std::max<size_t> (1, n / 512);
    float* delay = split.excessDelayMs.data();

    for (size_t k = 0; k < n; ++k)
    {
        const auto lo = k >= span ? k - span : 0;
        const auto hi = std::min (k + span, n - 1);
        const auto widthHz = static_cast<double> (hi - lo) * binHz;

        delay[k] = widthHz > 0.0 ? static_cast<float> (-(u[hi] - u[lo]) / 360.0 / widthHz * 1000.0) : 0.0f;
    }

    // The bins from 200 Hz to 5 kHz, one run of them since the frequency rises with the bin.
    midBand.clear();
    for (size_t k = 0; k < n; ++k)
    {
        const auto hz = static_cast<double> (k) * binHz;
        if (hz > 5000.0)
            break;
        if (hz >= 200.0)
            midBand.push_back (delay[k]);
    }

    split.medianExcessDelayMs = midBand.empty() ? 0.0f : upperMedian (midBand);
    split.valid = true;
    return split;
}
