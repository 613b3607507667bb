#include "core/TransferAnalyser.h"

#include "core/FastConversions.h"
#include "core/HannWindows.h"
#include "core/RealFft.h"
#include "core/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    constexpr int alignmentBlockMax = 4096;
    constexpr int alignmentBlockMin = 512;
    constexpr double alignmentSearchSeconds = 0.3;

    // Lags this close to the correlation peak belong to the peak (a fractional delay spreads it over
    // its neighbours), not to the floor it is compared with.
    constexpr int alignmentPeakHalfWidth = 2;

    constexpr auto maxWait = std::chrono::milliseconds (100);
    constexpr auto minWait = std::chrono::milliseconds (1);

    int orderOf (int powerOfTwo) noexcept
    {
        int order = 0;
        while ((1 << order) < powerOfTwo)
            ++order;
        return order;
    }

    size_t toSize (int n) noexcept { return static_cast<size_t> (n); }

    // Sum of squares in double, in four running sums: one sum's chain of additions was the slowest
    // part of a frame.
    double sumOfSquaresOf (const float* v, int n) noexcept
    {
        double sums[4] = {};
        int i = 0;
        for (; i + 4 <= n; i += 4)
            for (int j = 0; j < 4; ++j)
                sums[j] += static_cast<double> (v[i + j]) * static_cast<double> (v[i + j]);
        for (; i < n; ++i)
            sums[0] += static_cast<double> (v[i]) * static_cast<double> (v[i]);
        return (sums[0] + sums[1]) + (sums[2] + sums[3]);
    }

    // The impulse slice about a peak at p of an n-point response: pre samples before it and post
    // from it on, within the response. The fades taper the slice's ends and never reach the peak:
    // the fade-in covers only samples before it, the fade-out only samples after it. Otherwise a
    // peak at the very start (the usual case once the alignment is right) would be faded to zero.
    SliceCut sliceAbout (int p, int pre, int post, int n) noexcept
    {
        SliceCut cut;
        cut.start = p - pre > 0 ? p - pre : 0;
        cut.end = std::min (p + std::max (post, 1), n);   // the peak always stays in the slice
        const int length = cut.end - cut.start;
        const int peakInSlice = p - cut.start;
        cut.fadeIn = std::min ({ length / 8, pre, peakInSlice });
        cut.fadeOut = std::min ({ length / 4, post / 4, length - 1 - peakInSlice });
        return cut;
    }

    float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

    // trunc(ms * fs / 1000) kept within [0, limit]: a huge or non-finite window length cannot
    // overflow the int.
    int samplesFor (float ms, double sampleRate, int limit) noexcept
    {
        const double samples = static_cast<double> (ms) * sampleRate / 1000.0;
        if (! (samples > 0.0))
            return 0;
        if (samples >= static_cast<double> (limit))
            return limit;
        return static_cast<int> (samples);
    }

    void fillWindow (std::vector<float>& window, int n, int kind)
    {
        window.resize (toSize (n));
        const float twoPi = static_cast<float> (2.0 * pi);

        for (int j = 0; j < n; ++j)
        {
            const float phi = twoPi * static_cast<float> (j) / static_cast<float> (n);
            float g = 1.0f;

            switch (kind)
            {
                case 1:  g = 0.54f - 0.46f * std::cos (phi); break;
                case 2:  g = 0.42f - 0.5f * std::cos (phi) + 0.08f * std::cos (2.0f * phi); break;
                case 3:  g = 1.0f; break;
                default: g = (1.0f - std::cos (phi)) / 2.0f; break;
            }

            window[toSize (j)] = g;
        }
    }

    // The per-bin loops of a frame, each on its own so that each runs as vector code (see
    // VectorClones.h); the results are those of the same loops written inline.

    // out[j] = window[j] * in[j] for j in [0, count).
    ZEL_VECTOR_CLONES
    void applyWindow (const float* window, const float* in, float* out, int count) noexcept
    {
        for (int j = 0; j < count; ++j)
            out[j] = window[j] * in[j];
    }

    // The exponential averages of the cross and auto spectra, bins as (re, im) pairs.
    ZEL_VECTOR_CLONES
    void accumulateSpectra (const float* x, const float* y, size_t bins, double keep, double alpha,
                            double* crossRe, double* crossIm, double* referencePower, double* measurementPower) noexcept
    {
        for (size_t k = 0; k < bins; ++k)
        {
            const auto xr = static_cast<double> (x[2 * k]), xi = static_cast<double> (x[2 * k + 1]);
            const auto yr = static_cast<double> (y[2 * k]), yi = static_cast<double> (y[2 * k + 1]);

            crossRe[k] = keep * crossRe[k] + alpha * (xr * yr + xi * yi);
            crossIm[k] = keep * crossIm[k] + alpha * (xr * yi - xi * yr);
            referencePower[k] = keep * referencePower[k] + alpha * (xr * xr + xi * xi);
            measurementPower[k] = keep * measurementPower[k] + alpha * (yr * yr + yi * yi);
        }
    }

    // The transfer's parts (into re and im), its coherence, and the impulse response's bins.
    ZEL_VECTOR_CLONES
    void transferBins (const double* crossRe, const double* crossIm, const double* referencePower,
                       const double* measurementPower, size_t bins, float* re, float* im, float* coherenceOut,
                       float* impulseBins) noexcept
    {
        for (size_t k = 0; k < bins; ++k)
        {
            const double cr = crossRe[k], ci = crossIm[k];
            const double sxx = referencePower[k], syy = measurementPower[k];

            // One division for both denominators: the reciprocal of their product, multiplied by
            // each in turn. Divisions were the loop's bottleneck; this rounds differently from two
            // of them by a few units in the double's last place, far below the float results' step.
            // The product stays within the double's range: below 1e-40 it is never (each factor is at
            // least 1e-20), and powers of float transforms are far below 1e150.
            const double transferDenominator = sxx + 1.0e-20;
            const double coherenceDenominator = sxx * syy + 1.0e-20;
            const double both = 1.0 / (transferDenominator * coherenceDenominator);
            const double reciprocal = both * coherenceDenominator;
            const auto hr = static_cast<float> (cr * reciprocal);
            const auto hi = static_cast<float> (ci * reciprocal);
            const double ratio = (cr * cr + ci * ci) * (both * transferDenominator);
            const auto coherence = static_cast<float> (ratio < 0.0 ? 0.0 : (ratio > 1.0 ? 1.0 : ratio));

            re[k] = hr;
            im[k] = hi;
            coherenceOut[k] = coherence;

            // Weighting by coherence squared keeps incoherent bins (noise, reverberant tails the
            // frame cannot hold) out of the impulse response.
            const float weight = coherence * coherence;
            impulseBins[2 * k] = weight * hr;
            impulseBins[2 * k + 1] = weight * hi;
        }
    }

    // Group delay of bins 1 .. half - 1 from the phase step across their two neighbours.
    ZEL_VECTOR_CLONES
    void groupDelays (const float* phaseDeg, int half, double binWidth, float* groupDelayMs) noexcept
    {
        for (int k = 1; k < half; ++k)
        {
            // Selects, not branches: on a noisy phase the wraps come at random.
            const double raw = static_cast<double> (phaseDeg[k + 1]) - static_cast<double> (phaseDeg[k - 1]);
            const double step = raw > 180.0 ? raw - 360.0 : (raw < -180.0 ? raw + 360.0 : raw);

            groupDelayMs[k] = static_cast<float> (-(step * pi / 180.0) / (4.0 * pi * binWidth) * 1000.0);
        }
    }
}

//==================================================================================================
TransferSettings TransferSettings::sanitised() const noexcept
{
    TransferSettings s = *this;
    s.fftOrder = std::clamp (fftOrder, minFftOrder, maxFftOrder);
    s.averaging = std::clamp (finiteOr (averaging, 0.95f), 0.0f, 1.0f);
    s.minFrames = std::max (1, minFrames);
    s.irPreMs = std::max (0.0f, finiteOr (irPreMs, 0.0f));
    s.irPostMs = std::max (0.0f, finiteOr (irPostMs, 0.0f));
    s.windowType = (windowType >= 0 && windowType <= 3) ? windowType : 0;
    s.sampleRate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;
    return s;
}

//==================================================================================================
// Alignment: a phase-transform (whitened) cross-correlation of the oldest up to 4096 samples.
//
// Whether the delay is believable. Whitening gives every bin the same weight, so for unrelated
// signals (a delay beyond the block, no signal, a measurement of something else) every lag is
// about a zero-mean Gaussian with an RMS near 1/sqrt(M), and the largest of the M/2 searched lags
// stands only a few RMS above it: over 2000 pairs of white noise per block size (M = 512 .. 4096)
// the ratio of peak to floor averaged 3.2 to 3.9 and never passed 6.6. A real delay D gives a peak
// near the overlap of the two windowed blocks: at M = 4096 (frames of order 12 and up) the worst of
// 200 trials was 119 at D = 0.1 M, 16 at D = 0.4 M and 11 at D = 0.45 M, falling to about 7 at the
// far end of the range. A threshold of 8 keeps noise out with a wide margin and confirms delays up
// to about 0.45 M (38 ms at 48 kHz). Near the far end, and at small blocks where the range is
// short, the estimate stays unconfirmed: the peak cannot be told from noise there, and the frame's
// impulse response is left to find the delay. The floor is the RMS of the
// searched lags other than the peak and its neighbours, so neither the transform's scaling nor the
// signal level enters.
AlignmentEstimate estimateAlignment (const float* reference, const float* measurement, int length, double sampleRate)
{
    thread_local AlignmentScratch scratch;
    return estimateAlignment (reference, measurement, length, sampleRate, scratch);
}

AlignmentEstimate estimateAlignment (const float* reference, const float* measurement, int length, double sampleRate,
                                     AlignmentScratch& buffers)
{
    AlignmentEstimate estimate;
    const int blockLength = std::min (length, alignmentBlockMax);

    if (reference == nullptr || measurement == nullptr || blockLength < alignmentBlockMin)
        return estimate;

    int m = 1;
    while (m * 2 <= blockLength)
        m *= 2;

    const auto& transform = RealFft::transform (orderOf (m));

    if (buffers.size != m || buffers.window == nullptr)
    {
        buffers.size = m;
        buffers.window = HannWindows::periodic (m);
    }

    auto& a = buffers.a;
    auto& b = buffers.b;
    a.assign (toSize (2 * m), 0.0f);
    b.assign (toSize (2 * m), 0.0f);

    for (int j = 0; j < m; ++j)
    {
        const double w = (*buffers.window)[toSize (j)];
        a[toSize (j)] = static_cast<float> (w * static_cast<double> (reference[j]));
        b[toSize (j)] = static_cast<float> (w * static_cast<double> (measurement[j]));
    }

    transform.forward (a.data());
    transform.forward (b.data());

    // G = conj(A) B / (|A| |B|) for bins 0 .. M/2 - 1; the Nyquist bin stays 0.
    for (int k = 0; k < m / 2; ++k)
    {
        const auto ar = static_cast<double> (a[toSize (2 * k)]), ai = static_cast<double> (a[toSize (2 * k + 1)]);
        const auto br = static_cast<double> (b[toSize (2 * k)]), bi = static_cast<double> (b[toSize (2 * k + 1)]);
        const double norm = std::sqrt (ar * ar + ai * ai) * std::sqrt (br * br + bi * bi) + 1.0e-15;
        a[toSize (2 * k)] = static_cast<float> ((ar * br + ai * bi) / norm);
        a[toSize (2 * k + 1)] = static_cast<float> ((ar * bi - ai * br) / norm);
    }

    std::fill (a.begin() + m, a.end(), 0.0f);
    // The correlation goes where B was: only G is needed from here on.
    transform.inverse (a.data(), b.data());
    const float* const correlation = b.data();

    const double searchLimit = std::floor (sampleRate * alignmentSearchSeconds);
    const int search = searchLimit > 0.0 ? static_cast<int> (std::min (searchLimit, static_cast<double> (m / 2))) : 0;

    if (search <= 0)
        return estimate;

    // The largest magnitude, not the largest value: an inverted measurement (a speaker wired the
    // other way round, which is one of the things this tool is there to find) correlates
    // negatively, and its true lag would otherwise lose to the largest positive noise lag.
    float best = -1.0f;
    for (int lag = 0; lag < search; ++lag)
    {
        if (std::abs (correlation[lag]) > best)
        {
            best = std::abs (correlation[lag]);
            estimate.delay = lag;
        }
    }

    double sumOfSquares = 0.0;
    int count = 0;
    for (int lag = 0; lag < search; ++lag)
    {
        if (std::abs (lag - estimate.delay) > alignmentPeakHalfWidth)
        {
            sumOfSquares += static_cast<double> (correlation[lag]) * static_cast<double> (correlation[lag]);
            ++count;
        }
    }

    const double floorRms = count > 0 ? std::sqrt (sumOfSquares / count) : 0.0;

    if (best > 0.0f)
    {
        estimate.peakToFloor = floorRms > 0.0 ? static_cast<float> (static_cast<double> (best) / floorRms)
                                              : std::numeric_limits<float>::max();
        estimate.confirmed = estimate.peakToFloor >= alignmentPeakToFloorMin;
    }

    return estimate;
}

//==================================================================================================
void TransferFrameAnalysis::FadeGains::prepare (int newLength, double sign)
{
    if (newLength == length)
        return;

    length = newLength;
    gains.resize (toSize (std::max (0, length)));
    for (int i = 0; i < length; ++i)
        gains[toSize (i)] = static_cast<float> ((1.0 + sign * std::cos (pi * i / length)) / 2.0);
}

void TransferFrameAnalysis::prepareFades (const SliceCut& cut)
{
    fadeInGains.prepare (cut.fadeIn, -1.0);
    fadeOutGains.prepare (cut.fadeOut, 1.0);
}

TransferFrameAnalysis::TransferFrameAnalysis()
{
    prepare (TransferSettings {});
}
TransferFrameAnalysis::~TransferFrameAnalysis() = default;

void TransferFrameAnalysis::restart() noexcept
{
    crossRe.clear();
    crossIm.clear();
    referencePower.clear();
    measurementPower.clear();
    frames = 0;
    delay = -1;
    impulsePeakToFloor = 0.0f;
}

void TransferFrameAnalysis::prepare (const TransferSettings& requested, TransferResult* result)
{
    const auto settings = requested.sanitised();
    prepareBuffers (settings);

    const int n = 1 << settings.fftOrder;
    const int bins = n / 2 + 1;

    // The alignment's transforms planned and its buffers made, on silence (which it finds no delay in).
    estimateAlignment (x.data(), y.data(), n, settings.sampleRate, alignment);

    prepareFades (sliceAbout (0, samplesFor (settings.irPreMs, settings.sampleRate, n),
                              samplesFor (settings.irPostMs, settings.sampleRate, n), n));

    if (result != nullptr)
    {
        for (auto* v : { &result->magnitudeDb, &result->phaseDeg, &result->coherence, &result->groupDelayMs })
            v->resize (toSize (bins));

        // The slice is at most a frame long; its first assignment then finds its pages in place.
        result->impulseResponse.resize (toSize (n));
        result->impulseResponse.clear();
    }
}

void TransferFrameAnalysis::prepareBuffers (const TransferSettings& settings)
{
    const int n = 1 << settings.fftOrder;

    if (fft == nullptr || order != settings.fftOrder)
    {
        order = settings.fftOrder;
        fft = &RealFft::transform (order);
        x.assign (toSize (2 * n), 0.0f);
        y.assign (toSize (2 * n), 0.0f);
        impulse.assign (toSize (2 * n), 0.0f);
        response.assign (toSize (n + 2), 0.0f);

        // Both transforms of the size run once, on silence: the first use of each plans it.
        fft->forward (x.data());
        fft->inverse (impulse.data(), response.data());

        // The averages of the new size start over; sized here, the first frame finds them in place.
        const auto bins = toSize (n / 2 + 1);
        for (auto* v : { &crossRe, &crossIm, &referencePower, &measurementPower })
            v->assign (bins, 0.0);
        frames = 0;
    }

    if (windowOrder != settings.fftOrder || windowKind != settings.windowType)
    {
        windowOrder = settings.fftOrder;
        windowKind = settings.windowType;
        fillWindow (window, n, windowKind);
    }
}

bool TransferFrameAnalysis::analyse (const float* reference, int referenceHistory, const float* measurement,
                                     const TransferSettings& requested, TransferResult& out)
{
    const auto settings = requested.sanitised();
    prepareBuffers (settings);

    const int n = 1 << settings.fftOrder;
    const int bins = n / 2 + 1;

    if (delay < 0)
    {
        const auto estimate = estimateAlignment (reference, measurement, n, settings.sampleRate, alignment);
        // An unconfirmed lag is the largest of noise and means nothing; no shift leaves the whole
        // first half of the frame to the impulse response, which then finds a delay beyond the
        // estimator's reach (see impulsePeakToFloorMin).
        delay = estimate.confirmed ? estimate.delay : 0;
    }

    const int d = std::clamp (delay, 0, n / 2);

    // The reference moves d samples later so that it lines up with the measurement. Its first d
    // samples come from before the frame: zeros there would leave the start of the measurement
    // frame without its cause: uncorrelated content that scatters the low bins by tenths of a dB.
    const int zeros = std::max (0, d - std::max (0, referenceHistory));
    std::fill (x.begin(), x.begin() + zeros, 0.0f);
    applyWindow (window.data() + zeros, reference + (zeros - d), x.data() + zeros, n - zeros);
    applyWindow (window.data(), measurement, y.data(), n);

    // The transforms read N samples and write N + 2 floats: the rest of each buffer is never read.
    fft->forward (x.data());
    fft->forward (y.data());

    double alpha = 1.0;

    if (crossRe.size() != toSize (bins))
    {
        crossRe.assign (toSize (bins), 0.0);
        crossIm.assign (toSize (bins), 0.0);
        referencePower.assign (toSize (bins), 0.0);
        measurementPower.assign (toSize (bins), 0.0);
        frames = 0;
    }
    else if (frames < 2)
    {
        alpha = 1.0 / static_cast<double> (frames + 1);
    }
    else
    {
        alpha = 1.0 - static_cast<double> (settings.averaging);
    }

    const double keep = 1.0 - alpha;

    accumulateSpectra (x.data(), y.data(), toSize (bins), keep, alpha,
                       crossRe.data(), crossIm.data(), referencePower.data(), measurementPower.data());

    ++frames;

    if (frames < static_cast<std::uint64_t> (settings.minFrames))
        return false;

    buildResult (settings, d, out);
    return true;
}

void TransferFrameAnalysis::buildResult (const TransferSettings& settings, int d, TransferResult& out)
{
    const int n = 1 << settings.fftOrder;
    const int bins = n / 2 + 1;
    const double fs = settings.sampleRate;

    out.magnitudeDb.resize (toSize (bins));
    out.phaseDeg.resize (toSize (bins));
    out.coherence.resize (toSize (bins));
    out.groupDelayMs.resize (toSize (bins));

    // The transfer's parts wait in the inverse transform's output buffer (N + 2 floats: the real
    // parts, then the imaginary) until the conversions below; the transform overwrites them later.
    float* const re = response.data();
    float* const im = response.data() + bins;
    transferBins (crossRe.data(), crossIm.data(), referencePower.data(), measurementPower.data(), toSize (bins),
                  re, im, out.coherence.data(), impulse.data());

    // In vector code: the library's atan2 and log10 per bin cost more than the frame's transforms.
    FastConversions::dbAndDegreesFromComponents (re, im, out.magnitudeDb.data(), out.phaseDeg.data(), toSize (bins), 1.0e-10f);

    // Group delay from the phase step across two bins.
    const double binWidth = (fs / 2.0) / static_cast<double> (n / 2);
    const int half = n / 2;

    groupDelays (out.phaseDeg.data(), half, binWidth, out.groupDelayMs.data());

    out.groupDelayMs[0] = out.groupDelayMs[1];
    out.groupDelayMs[toSize (half)] = out.groupDelayMs[toSize (half - 1)];

    // Impulse response.
    fft->inverse (impulse.data(), response.data());
    float* v = response.data();

    // The first sample of the largest magnitude: the largest found in vector code, then its place.
    const auto extremes = juce::FloatVectorOperations::findMinAndMax (v, n);
    const float largest = std::max (-extremes.getStart(), extremes.getEnd());
    int p = 0;
    if (largest > 0.0f)
        while (p < n - 1 && std::abs (v[p]) != largest)
            ++p;

    // How clearly the peak stands out of the rest of the response: the peak over the RMS of every
    // sample further than alignmentPeakHalfWidth from it (circularly: a peak at 0 spreads into the
    // end of the array). See impulsePeakToFloorMin.
    {
        // The samples outside the peak's neighbourhood lie in at most two runs, [0, a) and [b, c).
        const int near = alignmentPeakHalfWidth;
        int a = std::max (0, p - near), b = std::min (n, p + near + 1), c = n;
        if (p - near < 0)            // the neighbourhood wraps round to the end
        {
            a = 0;
            c = n + p - near;
        }
        else if (p + near >= n)      // ... or round to the start
        {
            b = p + near + 1 - n;
            c = p - near;
            a = 0;
        }

        const double sumOfSquares = sumOfSquaresOf (v, a) + sumOfSquaresOf (v + b, std::max (0, c - b));
        const int count = a + std::max (0, c - b);

        const double floorRms = count > 0 ? std::sqrt (sumOfSquares / count) : 0.0;
        impulsePeakToFloor = largest <= 0.0f ? 0.0f
                           : floorRms > 0.0 ? static_cast<float> (static_cast<double> (largest) / floorRms)
                                            : std::numeric_limits<float>::max();
    }

    // The response scaled to its peak: only the samples read below (the peak's neighbours, the
    // slice) are scaled, each exactly as the whole response would have been.
    const float toPeak = largest > 0.0f ? 1.0f / largest : 1.0f;

    double refinedPeak = static_cast<double> (p);
    if (p > 0 && p < n - 1)
    {
        const auto before = static_cast<double> (std::abs (v[p - 1] * toPeak));
        const auto at = static_cast<double> (std::abs (v[p] * toPeak));
        const auto after = static_cast<double> (std::abs (v[p + 1] * toPeak));
        const double curvature = before - 2.0 * at + after;

        if (std::abs (curvature) > 1.0e-12)
            refinedPeak = static_cast<double> (p) + 0.5 * (before - after) / curvature;
    }

    const int pre = samplesFor (settings.irPreMs, fs, n);
    const int post = samplesFor (settings.irPostMs, fs, n);
    const auto cut = sliceAbout (p, pre, post, n);
    const int length = cut.end - cut.start;

    out.impulseResponse.assign (v + cut.start, v + cut.end);
    float* slice = out.impulseResponse.data();
    if (largest > 0.0f)
        juce::FloatVectorOperations::multiply (slice, toPeak, length);

    prepareFades (cut);
    juce::FloatVectorOperations::multiply (slice, fadeInGains.gains.data(), cut.fadeIn);
    juce::FloatVectorOperations::multiply (slice + length - cut.fadeOut, fadeOutGains.gains.data(), cut.fadeOut);

    float sliceLargest = 0.0f;
    for (int i = 0; i < length; ++i)
        sliceLargest = std::max (sliceLargest, std::abs (slice[i]));

    if (sliceLargest > 0.0f)
        juce::FloatVectorOperations::multiply (slice, 1.0f / sliceLargest, length);

    out.delayMs = static_cast<float> (static_cast<double> (p + d) * 1000.0 / fs);
    out.peakMs = static_cast<float> (refinedPeak * 1000.0 / fs);
    out.irPeakIndex = static_cast<float> (p - cut.start);
    out.sampleRate = fs;
    out.valid = true;
    out.delayOutOfRange = p >= n / 2 || impulsePeakToFloor < impulsePeakToFloorMin;
}

//==================================================================================================
std::unique_ptr<TransferAnalyser> makeTransferAnalyser()
{
    return std::unique_ptr<TransferAnalyser> (new TransferAnalyser());
}

TransferAnalyser::TransferAnalyser()
    : referenceRing (new std::atomic<float>[toSize (ringSize)]),
      measurementRing (new std::atomic<float>[toSize (ringSize)])
{
    for (size_t i = 0; i < toSize (ringSize); ++i)
    {
        referenceRing[i].store (0.0f, std::memory_order_relaxed);
        measurementRing[i].store (0.0f, std::memory_order_relaxed);
    }

    const auto largestFrame = toSize (1 << TransferSettings::maxFftOrder);
    referenceFrame.reserve (largestFrame + largestFrame / 2);
    measurementFrame.reserve (largestFrame);

    // Here, where the screen is made: the worker's first frame would otherwise plan its transforms.
    readyFor (readSettings());

    // Last: the worker may use every member from its first instruction on.
    worker = std::thread ([this] { workerLoop(); });
}

TransferAnalyser::~TransferAnalyser()
{
    {
        const std::lock_guard<std::mutex> lock (wakeMutex);
        running.store (false);
    }

    wakeUp.notify_all();

    if (worker.joinable())
        worker.join();
}

void TransferAnalyser::setEnabled (bool shouldBeEnabled)
{
    enabled.store (shouldBeEnabled);

    // Spares the first frame up to one idle wait of the worker. Never called on the audio thread.
    if (shouldBeEnabled)
    {
        {
            const std::lock_guard<std::mutex> lock (wakeMutex);
            nudged = true;
        }

        wakeUp.notify_one();
    }
}

void TransferAnalyser::push (const float* reference, const float* measurement, int n) noexcept
{
    if (! enabled.load (std::memory_order_relaxed) || reference == nullptr || measurement == nullptr || n <= 0)
        return;

    // Only this thread writes the count. Of a block longer than the ring only the newest ringSize
    // samples would survive, so only those are written.
    const auto start = writeCount.load (std::memory_order_relaxed);
    const int first = n > ringSize ? n - ringSize : 0;
    constexpr std::uint64_t mask = ringSize - 1;

    for (int i = first; i < n; ++i)
    {
        const std::size_t index = (start + static_cast<std::uint64_t> (i)) & mask;
        referenceRing[index].store (reference[i], std::memory_order_relaxed);
        measurementRing[index].store (measurement[i], std::memory_order_relaxed);
    }

    // Release: a worker that reads this count also sees every sample below it.
    writeCount.store (start + static_cast<std::uint64_t> (n), std::memory_order_release);
}

void TransferAnalyser::reset() noexcept
{
    resetOrigin.store (writeCount.load (std::memory_order_acquire));
    resetGeneration.fetch_add (1);
}

bool TransferAnalyser::hasNewResult() const noexcept
{
    // A result counts only if it was computed after the latest reset: a frame that was already
    // running when reset was called may still publish, but not as new.
    return fresh.load() && publishedGeneration.load() == resetGeneration.load();
}

TransferResult TransferAnalyser::getResult()
{
    const std::lock_guard<std::mutex> lock (resultMutex);
    fresh.store (false);
    return result;
}

void TransferAnalyser::getResult (TransferResult& into)
{
    const std::lock_guard<std::mutex> lock (resultMutex);
    fresh.store (false);
    into = result;
}

int TransferAnalyser::getFramesAveraged() const noexcept
{
    const auto packed = progress.load();
    if (static_cast<std::uint32_t> (packed >> 32) != resetGeneration.load())
        return 0;

    return static_cast<int> (std::min<std::uint64_t> (packed & 0xffffffffu, static_cast<std::uint64_t> (std::numeric_limits<int>::max())));
}

TransferSettings TransferAnalyser::readSettings() const noexcept
{
    TransferSettings s;
    s.fftOrder = fftOrder.load();
    s.averaging = averaging.load();
    s.minFrames = minFrames.load();
    s.irPreMs = irPreMs.load();
    s.irPostMs = irPostMs.load();
    s.windowType = windowType.load();
    s.sampleRate = sampleRate.load();
    return s.sanitised();
}

void TransferAnalyser::reportProgress (std::uint32_t generation, std::uint64_t framesAveraged) noexcept
{
    const auto clamped = std::min<std::uint64_t> (framesAveraged, 0xffffffffu);
    progress.store ((static_cast<std::uint64_t> (generation) << 32) | clamped);
}

void TransferAnalyser::applyPendingReset() noexcept
{
    const auto generation = resetGeneration.load();
    if (generation == appliedGeneration)
        return;

    origin = resetOrigin.load();
    frameMark = origin;
    analysis.restart();
    appliedGeneration = generation;
    reportProgress (generation, 0);
}

void TransferAnalyser::workerLoop()
{
    std::chrono::steady_clock::duration wait = maxWait;

    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (wakeMutex);
            const auto deadline = std::chrono::steady_clock::now() + wait;
            wakeUp.wait_until (lock, deadline, [this] { return ! running.load() || nudged; });
            nudged = false;
        }

        if (! running.load())
            break;

        wait = runOnce();
    }

    running.store (false);
}

std::chrono::steady_clock::duration TransferAnalyser::runOnce()
{
    applyPendingReset();

    if (! enabled.load())
        return maxWait;

    const auto settings = readSettings();
    const auto generation = appliedGeneration;
    const int n = 1 << settings.fftOrder;
    const auto frameLength = static_cast<std::uint64_t> (n);
    const auto hop = frameLength / 4;

    // How long until the given number of further samples has arrived at the configured rate. A rate
    // that differs from the real one only shifts when the worker looks.
    const auto waitFor = [&settings] (std::uint64_t missing)
    {
        const std::chrono::duration<double> seconds (static_cast<double> (missing) / settings.sampleRate);
        return std::clamp (std::chrono::duration_cast<std::chrono::steady_clock::duration> (seconds),
                           std::chrono::steady_clock::duration (minWait),
                           std::chrono::steady_clock::duration (maxWait));
    };

    // Unsigned differences: right across a wrap of the counters.
    const auto written = writeCount.load (std::memory_order_acquire);
    const auto available = written - frameMark;

    if (available < frameLength + hop)
    {
        // A frame size set since the last frame is made ready while its samples arrive (a frame of
        // 2^17 waits 1.7 s for them), so that its first frame costs what the next ones do.
        readyFor (settings);
        return waitFor (frameLength + hop - available);
    }

    // The measurement frame is the newest N samples. The reference frame reaches back another N/2
    // (the largest alignment delay), so the shifted reference has real samples where the
    // measurement's start needs them; samples from before the reset count as silence.
    const auto oldest = written - frameLength;
    const auto history = std::min<std::uint64_t> (frameLength / 2, oldest - origin);
    const auto historySpace = toSize (n / 2);
    referenceFrame.assign (historySpace - history, 0.0f);
    referenceFrame.resize (historySpace + toSize (n));
    measurementFrame.resize (toSize (n));
    constexpr std::uint64_t mask = ringSize - 1;

    for (size_t i = historySpace - history; i < referenceFrame.size(); ++i)
        referenceFrame[i] = referenceRing[(oldest - historySpace + i) & mask].load (std::memory_order_relaxed);

    for (size_t i = 0; i < toSize (n); ++i)
        measurementFrame[i] = measurementRing[(oldest + i) & mask].load (std::memory_order_relaxed);

    // The writer had a margin of ringSize - 1.5 N samples before reaching the copied region. If
    // this thread stalled for half of it in the middle of the copy, the frame may mix old and new
    // samples: drop it, the next one is already due.
    if (writeCount.load (std::memory_order_acquire) - written > (static_cast<std::uint64_t> (ringSize) - frameLength - frameLength / 2) / 2)
        return std::chrono::steady_clock::duration::zero();

    frameMark = written - frameLength + hop;

    // Progress after publication: whoever sees frame k counted also finds its result published.
    if (analysis.analyse (referenceFrame.data() + historySpace, static_cast<int> (history), measurementFrame.data(), settings, scratch))
        publish (generation);

    reportProgress (generation, analysis.getFramesAveraged());

    const auto next = frameMark + frameLength + hop;
    const auto now = writeCount.load (std::memory_order_acquire);
    return now - frameMark >= frameLength + hop ? std::chrono::steady_clock::duration::zero() : waitFor (next - now);
}

void TransferAnalyser::readyFor (const TransferSettings& settings)
{
    if (settings.fftOrder == readyOrder)
        return;

    readyOrder = settings.fftOrder;
    analysis.prepare (settings, &scratch);

    // The frames' pages touched at their new length, here rather than in the frame's copy.
    const auto n = toSize (1 << settings.fftOrder);
    referenceFrame.assign (n + n / 2, 0.0f);
    measurementFrame.assign (n, 0.0f);
}

void TransferAnalyser::publish (std::uint32_t generation)
{
    const std::lock_guard<std::mutex> lock (resultMutex);

    // A reset since this frame began makes it stale: keep the older result rather than publish
    // one computed from samples the caller asked to forget.
    if (resetGeneration.load() != generation)
        return;

    // The previous result's vectors come back in scratch and are reused for the next frame.
    std::swap (result, scratch);
    publishedGeneration.store (generation);
    fresh.store (true);
}
