/*
 * Computes biquad coefficients for peaking bands and crossover filters, and supplies the band
 * frequencies they are used with. A crossover goes from slope to order, from order and type to a
 * plan of section Qs, and from the plan to one design call per section. Each design takes its
 * corner through the same limiter, so a frequency near or above half the sample rate still gives
 * usable coefficients. Coefficients are stored divided by a0. The crossover designs end with
 * resetState, while the peaking formula writes coefficients only.
 */
#include "core/FilterSections.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pi = 3.14159265358979323846f;
    constexpr float sqrtHalf = 0.70710677f;
    constexpr int maxPlannedOrder = 8;

    // Radian frequency of a section, from the limited corner.
    double sectionOmega (float hz, double sampleRate) noexcept
    {
        return static_cast<double> (limitCornerFrequency (hz, sampleRate)) * 2.0 * 3.14159265358979323846 / sampleRate;
    }

    // Q of Butterworth pole pair k (0 = highest Q) of a Butterworth filter of the given order. For an
    // odd order, k = order / 2 lands on the real pole and gives exactly 0.5.
    float butterworthQ (int k, int order) noexcept
    {
        // For k below order / 2 the angle lies between 90 and 180 degrees, so its cosine is
        // negative and the minus sign makes Q positive. Order 4 gives 112.5 degrees and Q 1.307
        // for k = 0, then 157.5 degrees and Q 0.541 for k = 1.
        const auto angle = pi * static_cast<float> (2 * (k + 1) + order - 1) / static_cast<float> (2 * order);
        return -1.0f / (2.0f * std::cos (angle));
    }

    // Bessel pole-pair Qs by order 1..8; order 1 is never asked for a second-order section.
    struct BesselRow
    {
        // Entries of q from this index on are zero and must not reach a design, which divides by
        // Q.
        int numEntries;
        std::array<float, maxCascadeSections> q;
    };

    // Indexed by order - 1. An odd order lists only its pole pairs; the real pole becomes the
    // plan's first-order section.
    constexpr std::array<BesselRow, maxPlannedOrder> besselTable { {
        { 1, { 0.5774f } },
        { 1, { 0.5774f } },
        { 1, { 0.691f } },
        { 2, { 0.5219f, 0.8055f } },
        { 2, { 0.5635f, 0.9165f } },
        { 3, { 0.5103f, 0.6112f, 1.0233f } },
        { 3, { 0.5324f, 0.6608f, 1.1262f } },
        { 4, { 0.506f, 0.5596f, 0.7109f, 1.2258f } },
    } };
}

const std::vector<float>& isoThirdOctaveCentres()
{
    // The position in this list is the band index that the graphic EQ uses, so reordering or
    // inserting entries moves bands.
    static const std::vector<float> centres {
        20.0f,   25.0f,   31.5f,   40.0f,   50.0f,   63.0f,   80.0f,   100.0f,  125.0f,  160.0f,  200.0f,
        250.0f,  315.0f,  400.0f,  500.0f,  630.0f,  800.0f,  1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f,
        3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f, 20000.0f
    };
    return centres;
}

std::vector<float> bandFrequencies (int n)
{
    // At this count the nominal centres are used instead of the computed series, whose values
    // differ slightly from them.
    if (n == static_cast<int> (isoThirdOctaveCentres().size()))
        return isoThirdOctaveCentres();

    if (n <= 0)
        return {};

    // Handled apart because the spacing below divides by n - 1.
    if (n == 1)
        return { 20.0f };

    std::vector<float> frequencies (static_cast<size_t> (n));
    const auto last = static_cast<float> (n - 1);

    // Equal frequency ratios from 20 Hz to 20 kHz: n = 4 gives 20, 200, 2000 and 20000 Hz.
    for (int i = 0; i < n; ++i)
        frequencies[static_cast<size_t> (i)] = 20.0f * std::pow (1000.0f, static_cast<float> (i) / last);

    return frequencies;
}

float cornerFrequencyLimit (double sampleRate) noexcept
{
    // At 48 kHz this is 23520 Hz. Staying below half the rate keeps sin (w0) above zero and tan
    // (w0 / 2) finite; at exactly half, the filters would degenerate.
    return std::max (1.0f, 0.98f * static_cast<float> (sampleRate / 2.0));
}

float limitCornerFrequency (float hz, double sampleRate) noexcept
{
    if (hz < 1.0f)
        return 1.0f;

    return std::min (hz, cornerFrequencyLimit (sampleRate));
}

// The designs compute in double and store single-precision coefficients: with sin, cos and tan of a
// small w0 taken in float, a 20 Hz corner at 48 kHz misses its -3.01 dB by 0.3 dB (0.9 dB at 96 kHz).
void designPeaking (Biquad& section, float hz, float gainDb, float q, double sampleRate) noexcept
{
    if (std::abs (gainDb) < peakingUnityThresholdDb)
    {
        section.setUnityCoefficients();
        return;
    }

    const auto w0 = sectionOmega (hz, sampleRate);
    // The square root of the amplitude gain, because it enters twice: alpha * a in the numerator
    // and alpha / a in the denominator, which makes a * a at the centre. For +12 dB, a is 1.995
    // and the centre gain 3.98. Negating the gain swaps numerator and denominator, so a cut
    // exactly undoes the equal boost.
    const auto a = std::pow (10.0, static_cast<double> (gainDb) / 40.0);
    const auto alpha = std::sin (w0) / (2.0 * static_cast<double> (q));
    const auto a0 = 1.0 + alpha / a;

    section.b0 = static_cast<float> ((1.0 + alpha * a) / a0);
    section.b1 = static_cast<float> (-2.0 * std::cos (w0) / a0);
    section.b2 = static_cast<float> ((1.0 - alpha * a) / a0);
    section.a1 = section.b1;
    section.a2 = static_cast<float> ((1.0 - alpha / a) / a0);
}

void designSecondOrderCrossover (Biquad& section, float hz, float q, bool highPass, double sampleRate) noexcept
{
    const auto w0 = sectionOmega (hz, sampleRate);
    const auto alpha = std::sin (w0) / (2.0 * static_cast<double> (q));
    const auto c = std::cos (w0);
    const auto a0 = 1.0 + alpha;

    // The high-pass numerator sums to zero at 0 Hz, the low-pass one at half the sample rate. At
    // the corner the gain of either equals q, so 0.7071 gives -3.01 dB.
    if (highPass)
    {
        section.b0 = static_cast<float> ((1.0 + c) / 2.0 / a0);
        section.b1 = static_cast<float> (-(1.0 + c) / a0);
    }
    else
    {
        section.b0 = static_cast<float> ((1.0 - c) / 2.0 / a0);
        section.b1 = static_cast<float> ((1.0 - c) / a0);
    }

    section.b2 = section.b0;
    section.a1 = static_cast<float> (-2.0 * c / a0);
    section.a2 = static_cast<float> ((1.0 - alpha) / a0);
    section.resetState();
}

void designFirstOrderCrossover (Biquad& section, float hz, bool highPass, double sampleRate) noexcept
{
    // The tangent compensates for the frequency warping of the bilinear transform, so the -3.01 dB
    // point falls on the limited corner. At a quarter of the sample rate k is 1, which gives a
    // low-pass with b0 = b1 = 0.5 and a1 = 0.
    const auto k = std::tan (sectionOmega (hz, sampleRate) / 2.0);

    if (highPass)
    {
        section.b0 = static_cast<float> (1.0 / (k + 1.0));
        section.b1 = static_cast<float> (-1.0 / (k + 1.0));
    }
    else
    {
        section.b0 = static_cast<float> (k / (k + 1.0));
        section.b1 = section.b0;
    }

    section.a1 = static_cast<float> ((k - 1.0) / (k + 1.0));
    // Cleared explicitly because the section may still hold a second-order design.
    section.b2 = 0.0f;
    section.a2 = 0.0f;
    section.resetState();
}

int cascadeOrder (int slopeDbPerOct) noexcept
{
    // Whole-number division: 24 dB per octave is order 4, 20 is cut down to order 3, and anything
    // below 12 becomes order 1.
    return std::max (1, slopeDbPerOct / 6);
}

CascadePlan cascadePlan (int slopeDbPerOct, int type) noexcept
{
    const auto order = cascadeOrder (slopeDbPerOct);
    // The real order sets the section counts below, while this capped one chooses the Qs, since
    // the table ends at order 8.
    const auto plannedOrder = std::min (order, maxPlannedOrder);

    CascadePlan plan;
    plan.numSecondOrder = std::min (order / 2, maxCascadeSections);
    // The real pole needs a slot of its own and is dropped when the pole pairs already fill the
    // cascade.
    plan.firstOrder = (order % 2 == 1) && plan.numSecondOrder < maxCascadeSections;

    const auto sections = static_cast<size_t> (plan.numSecondOrder);

    if (type == static_cast<int> (XoverType::linkwitzRiley))
    {
        if (plannedOrder % 2 == 1)
        {
            // Odd orders have no squared-Butterworth form; they keep Q 0.7071 pairs and a real pole.
            std::fill_n (plan.q.begin(), sections, sqrtHalf);
            return plan;
        }

        // Butterworth of half the order, squared: every pole appears twice. A doubled real pole is a
        // second-order section of Q 0.5, so an order-2m Linkwitz-Riley is m second-order sections.
        const auto half = plannedOrder / 2;
        size_t next = 0;

        // Order 4 has half = 2 and yields Q 0.7071 twice. Order 6 has half = 3 and yields Q 1
        // twice, then 0.5 from the step below. Order 2 skips this loop and gets the single 0.5.
        for (int k = 0; k < half / 2; ++k)
        {
            const auto q = butterworthQ (k, half);
            plan.q[next++] = q;
            plan.q[next++] = q;
        }

        if (half % 2 == 1)
            plan.q[next++] = 0.5f;

        // Replaces the counts set above, so that they match the number of Qs just written.
        plan.numSecondOrder = half;
        plan.firstOrder = false;
        return plan;
    }

    if (type == static_cast<int> (XoverType::butterworth))
    {
        for (size_t k = 0; k < sections; ++k)
            plan.q[k] = butterworthQ (static_cast<int> (k), plannedOrder);

        return plan;
    }

    // Any type value other than the two handled above ends up here.
    const auto& row = besselTable[static_cast<size_t> (plannedOrder - 1)];

    // Sections beyond the row's entries repeat its last Q instead of reading an unused zero.
    for (size_t k = 0; k < sections; ++k)
        plan.q[k] = row.q[std::min (k, static_cast<size_t> (row.numEntries - 1))];

    return plan;
}

int designCascade (CascadeSections& sections, float hz, int slopeDbPerOct, int type, bool highPass,
                   double sampleRate) noexcept
{
    // Zero or less means no filter: the sections stay untouched and the count is 0. Without this
    // test the limiter would turn it into a 1 Hz corner.
    if (hz <= 0.0f)
        return 0;

    const auto plan = cascadePlan (slopeDbPerOct, type);

    for (size_t k = 0; k < static_cast<size_t> (plan.numSecondOrder); ++k)
        designSecondOrderCrossover (sections[k], hz, plan.q[k], highPass, sampleRate);

    // Goes directly behind the pole pairs, so the sections in use stay contiguous from index 0.
    // Those past the returned count keep their earlier contents, so the caller must run only that
    // many.
    if (plan.firstOrder)
        designFirstOrderCrossover (sections[static_cast<size_t> (plan.numSecondOrder)], hz, highPass, sampleRate);

    return plan.numSections();
}
