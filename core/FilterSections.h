#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Second-order filter sections of the output chain (graphic EQ, crossover, parametric EQ) and the
// rules that design them. The crossover screen's predicted curves call the same design functions,
// so what is drawn is what the engine plays.

// One direct-form-I second-order section. The layout (nine floats in this order) is relied on by
// code that stores or copies sections as plain records.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f; // feed-forward
    float a1 = 0.0f, a2 = 0.0f;             // feedback, a0 normalised to 1
    float x1 = 0.0f, x2 = 0.0f;             // previous two inputs
    float y1 = 0.0f, y2 = 0.0f;             // previous two outputs

    float process (float x) noexcept
    {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // In place. Same arithmetic, in the same order, as process(), so both give identical samples;
    // the state lives in registers for the length of the block.
    void processBlock (float* block, int numSamples) noexcept
    {
        float sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = block[i];
            const float y = b0 * x + b1 * sx1 + b2 * sx2 - a1 * sy1 - a2 * sy2;
            sx2 = sx1;
            sx1 = x;
            sy2 = sy1;
            sy1 = y;
            block[i] = y;
        }

        x1 = sx1;
        x2 = sx2;
        y1 = sy1;
        y2 = sy2;
    }

    // The graphic and parametric stages skip a section for which this holds.
    bool isUnity() const noexcept { return b0 == 1.0f && b1 == 0.0f; }

    void setUnityCoefficients() noexcept
    {
        b0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
    }

    void resetState() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
};

static_assert (sizeof (Biquad) == 9 * sizeof (float), "Biquad must stay nine packed floats");

// One parametric EQ band as the crossover screen keeps it.
struct PeqBand
{
    float freqHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 1.0f;
};

static_assert (sizeof (PeqBand) == 3 * sizeof (float), "PeqBand must stay three packed floats");

// Filter family of a crossover cascade. Stored and passed as a plain 32-bit integer (the design
// functions take int); any value other than 0 and 1 is designed as Bessel.
enum class XoverType : std::int32_t
{
    linkwitzRiley = 0,
    butterworth = 1,
    bessel = 2
};

// The 31 ISO nominal third-octave centres, 20 Hz to 20 kHz. Graphic-EQ band i sits at entry i, and
// everything that indexes graphic gains uses this table.
const std::vector<float>& isoThirdOctaveCentres();

// A display grid of n frequencies: the ISO centres for n = 31, otherwise n log-spaced points from
// 20 Hz to 20 kHz. n = 1 gives {20}, n <= 0 an empty vector.
std::vector<float> bandFrequencies (int n);

//==================================================================================================
// Section design. Every design limits its frequency against the sample rate first (in single
// precision), then computes in double and stores single-precision coefficients.

// Highest corner frequency a section is designed at: max(1, 0.98 * fs/2).
float cornerFrequencyLimit (double sampleRate) noexcept;

// The frequency a section is actually designed at: 1 Hz below 1 Hz, the limit above it.
float limitCornerFrequency (float hz, double sampleRate) noexcept;

// Below this magnitude in dB a peaking section is left at unity and costs nothing.
constexpr float peakingUnityThresholdDb = 0.05f;

// Cookbook peaking section. Writes only the five coefficients, so a running section can be redesigned
// without a reset; a gain within +-0.05 dB gives unity coefficients. q must be positive.
void designPeaking (Biquad& section, float hz, float gainDb, float q, double sampleRate) noexcept;

// Cookbook second-order high-pass or low-pass at hz with quality q; the state is cleared.
void designSecondOrderCrossover (Biquad& section, float hz, float q, bool highPass, double sampleRate) noexcept;

// Bilinear first-order high-pass or low-pass at hz (b2 = a2 = 0); the state is cleared.
void designFirstOrderCrossover (Biquad& section, float hz, bool highPass, double sampleRate) noexcept;

//==================================================================================================
// Crossover cascades.

constexpr int maxCascadeSections = 4;
using CascadeSections = std::array<Biquad, maxCascadeSections>;

// Filter order of a slope in dB/oct: slope / 6, at least 1 (so 0 and 6 both give a first-order
// cascade). Not limited to 8; the section plan is.
int cascadeOrder (int slopeDbPerOct) noexcept;

// Which sections a cascade is made of: the Qs of its second-order sections, in the order they are
// placed, and whether a first-order section follows them. Every section has the cascade's corner
// frequency. The engine's design and the crossover screen's predicted response both use this plan.
struct CascadePlan
{
    int numSecondOrder = 0;
    std::array<float, maxCascadeSections> q {};
    bool firstOrder = false;

    int numSections() const noexcept { return numSecondOrder + (firstOrder ? 1 : 0); }
};

// Orders above 8 are designed as order 8 (four second-order sections, no first-order one).
//  - Butterworth: the Butterworth pole-pair Qs of the order, highest Q first.
//  - Bessel (any type other than 0 and 1): the Bessel table row of the order.
//  - Linkwitz-Riley, even order 2m: the Butterworth of order m squared, i.e. each Butterworth pole
//    pair twice (highest Q first) and, for odd m, its real pole doubled as a section of Q 0.5.
//    12 dB/oct = {0.5}, 24 = {0.7071, 0.7071}, 36 = {1, 1, 0.5}, 48 = {1.3066, 1.3066, 0.5412, 0.5412}.
//  - Linkwitz-Riley, odd order (6, 18, 30, 42 dB/oct): sections of Q 0.70710677 plus a first-order
//    section.
CascadePlan cascadePlan (int slopeDbPerOct, int type) noexcept;

// Designs a high-pass or low-pass cascade into sections and returns how many were written. A corner
// frequency of 0 or less switches the cascade off: 0 is returned and the sections are left untouched.
// Every written section starts from zero state.
int designCascade (CascadeSections& sections, float hz, int slopeDbPerOct, int type, bool highPass,
                   double sampleRate) noexcept;
