/*
 * Fits per-band gains so that the summed dB response of the peaking sections approaches a desired
 * curve at weighted frequencies. The grid is turned into unit-circle points once, and each section
 * is then evaluated on them directly from its biquad coefficients. refineEqGains works in place on
 * EqGainSolverState: the gains, the per-band responses and their sum must agree with each other
 * whenever an iteration starts. Each iteration measures slopes, solves for a step and keeps it
 * only if the weighted error does not grow. The single-frequency functions use the same section
 * design and power formula.
 */
#include "core/EqFitSolver.h"

#include "core/FilterSections.h"
#include "core/OutputFilters.h"

#include <algorithm>
#include <cmath>

// The graphic EQ's band responses, and the bounded Gauss-Newton solver that fits its gains.

namespace
{
    constexpr double pi = 3.14159265358979323846;
    // Wider than the unity threshold, so at gain 0 the probes at +0.1 and -0.1 dB are both real
    // sections. A smaller step could land both on unity and report a slope of zero, and the band
    // would never leave 0 dB.
    constexpr double sensitivityStepDb = 0.1;
    constexpr int maxSolverIterations = 30;
    constexpr int maxLineSearchTries = 6;
    constexpr std::size_t bandCount = static_cast<std::size_t> (numGraphicEqBands);

    static_assert (numGraphicEqBands == OutputFilters::numGraphicBands, "the fit must cover the engine's graphic EQ");

    using EqFit::UnitCirclePoint;

    UnitCirclePoint unitCirclePoint (double frequencyHz, double sampleRate) noexcept
    {
        // At 48 kHz a 30 kHz point is taken at 24 kHz, so w is pi and c1 is -1.
        const auto w = 2.0 * pi * std::min (frequencyHz, sampleRate / 2.0) / sampleRate;
        return { std::cos (w), std::sin (w), std::cos (2.0 * w), std::sin (2.0 * w) };
    }

    // |H|^2, not below (1e-12)^2.
    double sectionPower (const Biquad& s, const UnitCirclePoint& z) noexcept
    {
        const auto b0 = static_cast<double> (s.b0), b1 = static_cast<double> (s.b1), b2 = static_cast<double> (s.b2);
        const auto a1 = static_cast<double> (s.a1), a2 = static_cast<double> (s.a2);

        // The denominator starts at 1 because the coefficients are stored divided by a0. The sines
        // are added although e^-jw has a negative imaginary part: the sign flips both imaginary
        // sums and vanishes when they are squared.
        const auto numRe = b0 + b1 * z.c1 + b2 * z.c2;
        const auto numIm = b1 * z.s1 + b2 * z.s2;
        const auto denRe = 1.0 + a1 * z.c1 + a2 * z.c2;
        const auto denIm = a1 * z.s1 + a2 * z.s2;
        // The floor reads as -240 dB, which keeps the logarithm finite at an exact null.
        return std::max ((numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm), 1e-24);
    }

    // The logarithm is most of the fit's time; the natural one scaled is cheaper than log10.
    constexpr double dbPerNeperOfPower = 4.3429448190325182765; // 10 / ln 10

    double powerToDb (double power) noexcept { return dbPerNeperOfPower * std::log (power); }

    // Must stay the same test as the one in designPeaking, so that the shortcuts returning 0 dB
    // cover exactly the gains that design a unity section.
    bool isUnityGain (float gainDb) noexcept { return std::abs (gainDb) < peakingUnityThresholdDb; }

    // The section the engine plays for this band and gain (OutputFilters::setGraphicEQ designs it so).
    Biquad graphicSection (std::size_t band, float gainDb, double sampleRate) noexcept
    {
        Biquad section;
        designPeaking (section, isoThirdOctaveCentres()[band], gainDb, defaultEqQ(), sampleRate);
        return section;
    }

    // d(band dB)/d(gain dB) by central difference over +-0.1 dB: the difference of the two responses
    // in dB, taken as one logarithm of their power ratio.
    void bandSensitivity (std::size_t band, double gainDb, double sampleRate, const std::vector<UnitCirclePoint>& points,
                          std::vector<double>& out)
    {
        // A gain within +-0.05 dB designs a unity section, whose power is exactly 1.
        const auto sectionAbove = graphicSection (band, static_cast<float> (gainDb + sensitivityStepDb), sampleRate);
        const auto sectionBelow = graphicSection (band, static_cast<float> (gainDb - sensitivityStepDb), sampleRate);
        out.resize (points.size());

        // At a band's own centre, going from 5.9 to 6.1 dB gives a power ratio of 0.2 dB, and 0.2
        // / 0.2 is a slope of 1.
        for (std::size_t j = 0; j < points.size(); ++j)
            out[j] = powerToDb (sectionPower (sectionAbove, points[j]) / sectionPower (sectionBelow, points[j]))
                   / (2.0 * sensitivityStepDb);
    }

    // Takes its length from desired, so the other two vectors must be at least as long. The ridge
    // term of the solver is not part of this cost.
    double weightedSquares (const std::vector<double>& desired, const std::vector<double>& current,
                            const std::vector<double>& w)
    {
        auto cost = 0.0;

        for (std::size_t j = 0; j < desired.size(); ++j)
        {
            const auto r = desired[j] - current[j];
            cost += w[j] * r * r;
        }

        return cost;
    }

    // Sections in series multiply their responses, so their dB values add. The sum is rebuilt from
    // zero rather than adjusted by differences, so rounding errors do not build up over the
    // iterations. currentDb must already have the grid's size.
    void sumBands (EqGainSolverState& state)
    {
        std::fill (state.currentDb.begin(), state.currentDb.end(), 0.0);

        for (const auto& band : state.bandResponsesDb)
            for (std::size_t j = 0; j < band.size(); ++j)
                state.currentDb[j] += band[j];
    }

    // Leaves currentDb stale: call sumBands after the last changed band and before reading the
    // total.
    void recomputeBand (EqGainSolverState& state, std::size_t k, const std::vector<UnitCirclePoint>& points)
    {
        EqFit::bandResponse (k, static_cast<float> (state.gains[k]), state.sampleRate, points, state.bandResponsesDb[k]);
    }

    // Solves M x = rhs (M row-major, size x size) by elimination without pivoting. M is a Gram matrix
    // plus a positive diagonal, so it is symmetric positive definite and every pivot is positive.
    std::vector<double> solveNormalEquations (std::vector<double> m, std::vector<double> rhs, std::size_t size)
    {
        // Forward elimination clears the column below each pivot; both arguments are by-value
        // copies used as workspace. With M = [4 2; 2 3] and rhs = [8 7] the factor is 0.5, which
        // leaves the second row as [0 2] with 3 on the right.
        for (std::size_t p = 0; p < size; ++p)
        {
            const auto pivot = m[p * size + p];

            for (std::size_t r = p + 1; r < size; ++r)
            {
                const auto factor = m[r * size + p] / pivot;

                for (std::size_t c = p; c < size; ++c)
                    m[r * size + c] -= factor * m[p * size + c];

                rhs[r] -= factor * rhs[p];
            }
        }

        std::vector<double> x (size, 0.0);

        // Back substitution, last unknown first. The decrement inside the condition lets an
        // unsigned index run down to 0 and stop. In the example above x[1] = 3 / 2 = 1.5, then
        // x[0] = (8 - 2 * 1.5) / 4 = 1.25.
        for (std::size_t p = size; p-- > 0;)
        {
            auto sum = rhs[p];

            for (std::size_t c = p + 1; c < size; ++c)
                sum -= m[p * size + c] * x[c];

            x[p] = sum / m[p * size + p];
        }

        return x;
    }
}

//==================================================================================================

std::vector<UnitCirclePoint> EqFit::unitCirclePoints (const std::vector<double>& freqsHz, double sampleRate)
{
    std::vector<UnitCirclePoint> points;
    points.reserve (freqsHz.size());

    for (const auto f : freqsHz)
        points.push_back (unitCirclePoint (f, sampleRate));

    return points;
}

void EqFit::bandResponse (std::size_t band, float gainDb, double sampleRate, const std::vector<UnitCirclePoint>& points,
                          std::vector<double>& out)
{
    out.resize (points.size());

    // A unity section is 0 dB everywhere, so the logarithms can be skipped. The band index is not
    // checked here, unlike in peakingBandResponseDb.
    if (isUnityGain (gainDb))
    {
        std::fill (out.begin(), out.end(), 0.0);
        return;
    }

    const auto section = graphicSection (band, gainDb, sampleRate);

    for (std::size_t j = 0; j < points.size(); ++j)
        out[j] = powerToDb (sectionPower (section, points[j]));
}

float defaultEqQ() noexcept
{
    return OutputFilters::graphicQ;
}

double peakingBandResponseDb (int bandIndex, float gainDb, double frequencyHz, double sampleRate) noexcept
{
    // The negated comparison also turns away a NaN sample rate, which sampleRate <= 0.0 would let
    // through.
    if (bandIndex < 0 || bandIndex >= numGraphicEqBands || ! (sampleRate > 0.0) || isUnityGain (gainDb))
        return 0.0;

    const auto section = graphicSection (static_cast<std::size_t> (bandIndex), gainDb, sampleRate);
    return powerToDb (sectionPower (section, unitCirclePoint (frequencyHz, sampleRate)));
}

double graphicEqResponseDb (const GraphicEqGains& gainsDb, double sampleRate, double frequencyHz) noexcept
{
    auto sum = 0.0;

    for (int k = 0; k < numGraphicEqBands; ++k)
        sum += peakingBandResponseDb (k, gainsDb[static_cast<std::size_t> (k)], frequencyHz, sampleRate);

    return sum;
}

//==================================================================================================

void refineEqGains (EqGainSolverState& state)
{
    const auto n = state.freqsHz.size();

    // Mismatched sizes return before anything is written, so the results of an earlier run stay in
    // the state.
    if (state.weights.size() != n || state.desiredDb.size() != n)
        return;

    const auto points = EqFit::unitCirclePoints (state.freqsHz, state.sampleRate);

    state.bandResponsesDb.resize (bandCount);
    state.currentDb.assign (n, 0.0);

    // Excluded bands are evaluated too: their gains stay fixed, but they still shape the total
    // that the other bands have to complete. The gains passed in are the starting point of the
    // fit.
    for (std::size_t k = 0; k < bandCount; ++k)
        recomputeBand (state, k, points);

    sumBands (state);

    state.pinned = {};
    state.iterations = 0;

    // Grows with the number of points, as the weighted sums in the matrix do, so the ridge keeps
    // its relative strength on any grid. 200 points give 2e-4.
    const auto lambda = 1e-6 * static_cast<double> (n);
    std::vector<double> residual (n);
    std::vector<std::vector<double>> sensitivity (bandCount);

    for (int iteration = 0; iteration < maxSolverIterations; ++iteration)
    {
        ++state.iterations;

        for (std::size_t j = 0; j < n; ++j)
            residual[j] = state.desiredDb[j] - state.currentDb[j];

        // Sensitivities and gradient; a band at a bound that the gradient pushes outwards sits this
        // iteration out.
        std::array<double, numGraphicEqBands> gradient {};
        std::vector<std::size_t> active;
        // Rebuilt in each iteration, so a pinned band rejoins as soon as its gradient points back
        // inside. After the solver returns, the flags describe the gains at the start of the last
        // iteration.
        state.pinned = {};

        for (std::size_t k = 0; k < bandCount; ++k)
        {
            // An excluded band is neither active nor pinned. Its sensitivity is never filled,
            // which is fine because the matrix below reads only active bands.
            if (state.excluded[k])
                continue;

            const auto g = state.gains[k];
            auto& jk = sensitivity[k];
            bandSensitivity (k, g, state.sampleRate, points, jk);
            auto gk = 0.0;

            for (std::size_t j = 0; j < n; ++j)
                gk += jk[j] * state.weights[j] * residual[j];

            gradient[k] = gk;

            // With an upper bound of 12, a band at 12 dB is pinned while gk > 0 but stays active
            // when gk < 0, since it then wants to come down. The 0.0001 dB margin allows for gains
            // that stop just short of the bound.
            if ((g >= state.upper[k] - 0.0001 && gk > 0.0) || (g <= state.lower[k] + 0.0001 && gk < 0.0))
                state.pinned[k] = true;
            else
                active.push_back (k);
        }

        if (active.empty())
            break;

        // Normal equations with a small ridge, which keeps them solvable when a band barely reaches
        // any weighted point.
        const auto m = active.size();
        std::vector<double> matrix (m * m, 0.0), rhs (m, 0.0);

        for (std::size_t a = 0; a < m; ++a)
        {
            const auto& ja = sensitivity[active[a]];

            // The matrix is symmetric, so only the upper triangle is summed and then mirrored.
            for (std::size_t b = a; b < m; ++b)
            {
                const auto& jb = sensitivity[active[b]];
                auto sum = 0.0;

                for (std::size_t j = 0; j < n; ++j)
                    sum += ja[j] * state.weights[j] * jb[j];

                matrix[a * m + b] = sum;
                matrix[b * m + a] = sum;
            }

            matrix[a * m + a] += lambda;
            // Subtracting lambda times the gain makes the ridge penalise the resulting gain, not
            // just the step, so a band with almost no influence drifts towards 0 dB.
            rhs[a] = gradient[active[a]] - lambda * state.gains[active[a]];
        }

        const auto delta = solveNormalEquations (std::move (matrix), std::move (rhs), m);
        // Must be taken before the line search, which overwrites currentDb.
        const auto cost0 = weightedSquares (state.desiredDb, state.currentDb, state.weights);

        // Halving line search: the band responses are not linear in the gains, and the bounds clip
        // the step, so the full step may fit worse.
        const auto oldGains = state.gains;
        // Only active bands move, so only their responses need saving for a rollback.
        std::vector<std::vector<double>> oldResponses;
        oldResponses.reserve (m);

        for (const auto k : active)
            oldResponses.push_back (state.bandResponsesDb[k]);

        auto factor = 1.0;
        auto largestChange = 0.0;
        auto accepted = false;

        // Tries factors 1, 1/2, 1/4 down to 1/32, each measured from oldGains and not from the
        // previous attempt.
        for (int attempt = 0; attempt < maxLineSearchTries; ++attempt, factor *= 0.5)
        {
            largestChange = 0.0;

            for (std::size_t a = 0; a < m; ++a)
            {
                const auto k = active[a];
                // Each band is clipped on its own, and largestChange counts the move that remains.
                // From 10 dB with a step of 4 and a bound of 12, the change is 2.
                const auto g = std::clamp (oldGains[k] + factor * delta[a], state.lower[k], state.upper[k]);
                largestChange = std::max (largestChange, std::abs (g - oldGains[k]));
                state.gains[k] = g;
                recomputeBand (state, k, points);
            }

            sumBands (state);

            // An equal cost is accepted, so a step of zero ends through the largestChange test
            // below. A NaN cost fails the comparison and counts as a rejected attempt.
            if (weightedSquares (state.desiredDb, state.currentDb, state.weights) <= cost0)
            {
                accepted = true;
                break;
            }
        }

        // Gains, responses and sum all hold the last failed attempt here, so all three go back
        // together. The same step would fail again, hence the end of the loop.
        if (! accepted)
        {
            state.gains = oldGains;

            for (std::size_t a = 0; a < m; ++a)
                state.bandResponsesDb[active[a]] = std::move (oldResponses[a]);

            sumBands (state);
            break;
        }

        // Measured on the step as shortened and clipped, so a heavily halved step can also end the
        // fit.
        if (largestChange < 0.005)
            break;
    }
}
