#include "core/CrossoverModel.h"

#include "core/SpectrumAnalyser.h"
#include "core/TargetMatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace
{
    constexpr double twoPi = 2.0 * 3.14159265358979323846;
    constexpr double fallbackSampleRate = 48000.0;
    constexpr float thirdOctaveRatio = 1.259921f; // 2^(1/3)
    constexpr float scorePerDb = 8.333333f;       // 12 dB RMS takes the score from 100 to 0
    constexpr size_t maxSuggestions = 5;

    // How far the octave beyond a corner lies below the octave inside it, at least. An 18 dB/oct
    // filter drops about 11 dB there, a 24 dB/oct one about 14; the ripple of a car's reflections on
    // a flat speaker some 2 to 5.
    constexpr double edgeDropDb = 8.0;

    double magnitudeToDb (std::complex<double> h)
    {
        return 20.0 * std::log10 (std::abs (h) + 1.0e-30);
    }

    std::complex<double> unitDelay (double hz, double sampleRate)
    {
        return std::polar (1.0, -twoPi * hz / sampleRate);
    }

    // Grid point i of n log-spaced points from 20 Hz to 20 kHz, in single precision as the screens
    // draw them.
    float logGridHz (int i, int n)
    {
        return 20.0f * std::pow (1000.0f, static_cast<float> (i) / static_cast<float> (n - 1));
    }

    // Flat to 2 kHz, then -3 dB per octave: the target used before any curve was applied.
    double houseCurveDb (float hz)
    {
        return -3.0 * std::log2 (std::max (2000.0, static_cast<double> (hz)) / 2000.0);
    }
}

//==================================================================================================
ChannelTarget::Band defaultCrossoverForChannel (const juce::String& channelId)
{
    return defaultCrossoverForChannel (channelId, ChannelCatalogue::instance());
}

ChannelTarget::Band defaultCrossoverForChannel (const juce::String& channelId, const ChannelCatalogue& catalogue)
{
    ChannelTarget::Band band;
    const auto* channel = catalogue.findById (channelId);

    if (channel == nullptr)
        return band;

    switch (channel->driverType)
    {
        case 0: band.hpHz = 2500.0f; break;                        // tweeter
        case 1: band.hpHz = 300.0f; band.lpHz = 5000.0f; break;    // midrange
        case 2: band.hpHz = 70.0f;  band.lpHz = 3000.0f; break;    // midwoofer
        case 3: band.hpHz = 50.0f;  band.lpHz = 2000.0f; break;    // woofer
        case 4: band.lpHz = 80.0f; break;                          // subwoofer
        default: break;
    }

    return band;
}

bool estimateCrossoverFromSpectrum (const std::vector<float>& spectrumDb, double sampleRate, ChannelTarget::Band& band)
{
    band = {};

    if (spectrumDb.size() < 16 || ! (sampleRate > 0.0))
        return false;

    constexpr int numPoints = 160;
    const auto binHz = sampleRate / 2.0 / static_cast<double> (spectrumDb.size() - 1);

    std::array<float, numPoints> hz {};
    std::array<double, numPoints> level {};

    for (int i = 0; i < numPoints; ++i)
    {
        const auto index = static_cast<size_t> (i);
        hz[index] = logGridHz (i, numPoints);
        level[index] = static_cast<double> (bandLevelDb (spectrumDb, binHz, hz[index], 1.0f / 6.0f));
    }

    // The slope over about a third of an octave: wide enough to ride over ripple, narrow enough to
    // find a corner within a few grid points.
    const auto step = std::log2 (1000.0) / (numPoints - 1);
    const auto halfWidth = std::max (1, static_cast<int> (std::lround (0.333 / step * 0.5)));

    const auto slopeAt = [&] (int j)
    {
        const auto a = std::max (0, j - halfWidth);
        const auto b = std::min (j + halfWidth, numPoints - 1);
        return (level[static_cast<size_t> (b)] - level[static_cast<size_t> (a)]) / (static_cast<double> (b - a) * step);
    };

    // A steep stretch is a corner only where the response leaves its passband for good: the octave
    // beyond it lies well below the octave inside it. The slope alone also finds the ripple of a
    // cabin's reflections: a flat speaker in a car reads a few dB up and down at a sixth of an
    // octave, which over a third of an octave is 12 dB/oct and more. Medians, so that one narrow
    // dip or peak does not decide either side.
    const auto octave = static_cast<int> (std::lround (1.0 / step));
    const auto medianOver = [&level] (int from, int to)
    {
        std::vector<double> values (level.begin() + from, level.begin() + to + 1);
        const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    };
    const auto leavesPassband = [&] (int j, int outward)
    {
        const auto inside = outward < 0 ? medianOver (j + 1, std::min (j + octave, numPoints - 1))
                                        : medianOver (std::max (j - octave, 0), j - 1);
        const auto beyond = outward < 0 ? medianOver (std::max (j - octave, 0), j - 1)
                                        : medianOver (j + 1, std::min (j + octave, numPoints - 1));
        return inside - beyond >= edgeDropDb;
    };

    const auto peak = static_cast<int> (std::max_element (level.begin(), level.end()) - level.begin());

    for (int j = std::min (peak, numPoints - 2); j >= 1; --j)
    {
        if (slopeAt (j) >= 12.0 && leavesPassband (j, -1))
        {
            band.hpHz = hz[static_cast<size_t> (j)];
            break;
        }
    }

    for (int j = std::max (peak, 1); j <= numPoints - 2; ++j)
    {
        if (slopeAt (j) <= -12.0 && leavesPassband (j, +1))
        {
            band.lpHz = hz[static_cast<size_t> (j)];
            break;
        }
    }

    // Edges this close to the ends of the audio band are the microphone's or the room's, not a filter.
    if (band.hpHz < 22.0f)
        band.hpHz = 0.0f;

    if (band.lpHz > 19000.0f)
        band.lpHz = 0.0f;

    const bool narrowerThanAnOctave = band.hpHz > 0.0f && band.lpHz > 0.0f && 2.0f * band.hpHz > band.lpHz;
    return ! narrowerThanAnOctave;
}

//==================================================================================================
double firstOrderMagnitudeDb (const Biquad& section, double hz, double sampleRate)
{
    const auto z1 = unitDelay (hz, sampleRate);
    const auto numerator = static_cast<double> (section.b0) + static_cast<double> (section.b1) * z1;
    const auto denominator = 1.0 + static_cast<double> (section.a1) * z1;
    return magnitudeToDb (numerator / denominator);
}

double secondOrderMagnitudeDb (const Biquad& section, double hz, double sampleRate)
{
    const auto z1 = unitDelay (hz, sampleRate);
    const auto z2 = z1 * z1;
    const auto numerator = static_cast<double> (section.b0) + static_cast<double> (section.b1) * z1
                         + static_cast<double> (section.b2) * z2;
    const auto denominator = 1.0 + static_cast<double> (section.a1) * z1 + static_cast<double> (section.a2) * z2;
    return magnitudeToDb (numerator / denominator);
}

double crossoverMagnitudeDb (double hz, double sampleRate, float cornerHz, int slopeDbPerOct, int type, bool highPass)
{
    // The engine's own design, corner limits and coefficient rounding included, so the curve drawn
    // is the one played.
    CascadeSections sections {};
    const auto count = designCascade (sections, cornerHz, slopeDbPerOct, type, highPass, sampleRate);

    if (count == 0)
        return 0.0;

    const auto plan = cascadePlan (slopeDbPerOct, type);
    double db = 0.0;

    for (int k = 0; k < count; ++k)
    {
        const auto& section = sections[static_cast<size_t> (k)];
        const bool isFirstOrder = plan.firstOrder && k == plan.numSecondOrder;
        db += isFirstOrder ? firstOrderMagnitudeDb (section, hz, sampleRate)
                           : secondOrderMagnitudeDb (section, hz, sampleRate);
    }

    return db;
}

//==================================================================================================
void predictChannelResponse (const std::vector<float>& baseHz, const std::vector<float>& baseDb,
                             const ChannelTarget::Band& band, float tiltDbPerOctave, float tiltOffsetDb,
                             double sampleRate, std::vector<float>& freqsHz, std::vector<float>& levelsDb)
{
    freqsHz.resize (static_cast<size_t> (predictionGridSize));
    levelsDb.resize (static_cast<size_t> (predictionGridSize));

    const bool useBase = ! baseHz.empty() && baseHz.size() == baseDb.size();
    const auto fs = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;

    for (int i = 0; i < predictionGridSize; ++i)
    {
        const auto index = static_cast<size_t> (i);
        const auto f = logGridHz (i, predictionGridSize);
        const auto hz = static_cast<double> (f);

        const auto base = useBase ? static_cast<double> (interpolateLinear (baseHz, baseDb, f)) : houseCurveDb (f);
        const auto value = base
                         + crossoverMagnitudeDb (hz, fs, band.hpHz, band.hpSlope, band.hpType, true)
                         + crossoverMagnitudeDb (hz, fs, band.lpHz, band.lpSlope, band.lpType, false)
                         + static_cast<double> (tiltDbPerOctave) * std::log2 (hz / 1000.0)
                         + static_cast<double> (tiltOffsetDb);

        freqsHz[index] = f;
        levelsDb[index] = static_cast<float> (value);
    }
}

void predictSystemResponse (const std::vector<float>& baseHz, const std::vector<float>& baseDb,
                            const std::vector<ChannelTarget::Band>& bands, float tiltDbPerOctave, float tiltOffsetDb,
                            double sampleRate, std::vector<float>& freqsHz, std::vector<float>& levelsDb)
{
    if (bands.empty())
    {
        freqsHz.clear();
        levelsDb.clear();
        return;
    }

    if (bands.size() == 1)
    {
        predictChannelResponse (baseHz, baseDb, bands.front(), tiltDbPerOctave, tiltOffsetDb, sampleRate, freqsHz, levelsDb);
        return;
    }

    std::vector<double> power (static_cast<size_t> (predictionGridSize), 0.0);
    std::vector<float> channelDb;

    for (const auto& band : bands)
    {
        predictChannelResponse (baseHz, baseDb, band, tiltDbPerOctave, tiltOffsetDb, sampleRate, freqsHz, channelDb);

        for (size_t i = 0; i < power.size(); ++i)
            power[i] += std::pow (10.0, static_cast<double> (channelDb[i]) / 10.0);
    }

    levelsDb.resize (power.size());

    for (size_t i = 0; i < power.size(); ++i)
        levelsDb[i] = static_cast<float> (10.0 * std::log10 (power[i] + 1.0e-30));
}

//==================================================================================================
TargetDeviation analyseTargetDeviation (const std::vector<float>& spectrumDb, double sampleRate,
                                        const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                        const ChannelTarget::Band& band)
{
    TargetDeviation result;

    if (spectrumDb.empty() || targetHz.empty() || targetHz.size() != targetDb.size() || ! (sampleRate > 0.0))
        return result;

    // A third of an octave inside each corner, where the filter's own roll-off has not begun to count.
    const auto from = band.hpHz > 0.0f ? band.hpHz * thirdOctaveRatio : 20.0f;
    const auto to = band.lpHz > 0.0f ? band.lpHz / thirdOctaveRatio : 20000.0f;
    result.fromHz = std::clamp (from, 20.0f, 20000.0f);
    result.toHz = std::clamp (to, 20.0f, 20000.0f);

    if (result.toHz < 2.0f * result.fromHz)
        return result;

    const auto binHz = sampleRate / 2.0 / static_cast<double> (std::max<size_t> (1, spectrumDb.size() - 1));

    constexpr int numPoints = 49;
    const auto ratio = static_cast<double> (result.toHz) / static_cast<double> (result.fromHz);
    double sumOfSquares = 0.0;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto f = static_cast<float> (static_cast<double> (result.fromHz)
                                           * std::pow (ratio, static_cast<double> (i) / (numPoints - 1)));
        const auto d = static_cast<double> (bandLevelDb (spectrumDb, binHz, f, 1.0f / 6.0f)
                                            - interpolateLinear (targetHz, targetDb, f));
        sumOfSquares += d * d;
    }

    result.rmsDb = static_cast<float> (std::sqrt (sumOfSquares / numPoints));
    result.score = std::clamp (100.0f - scorePerDb * result.rmsDb, 0.0f, 100.0f);

    for (const auto centre : isoThirdOctaveCentres())
    {
        if (centre < result.fromHz || centre > result.toHz)
            continue;

        const auto d = bandLevelDb (spectrumDb, binHz, centre, 1.0f / 3.0f) - interpolateLinear (targetHz, targetDb, centre);

        if (std::abs (d) < 1.0f)
            continue;

        // -d on a 0.5 dB step; std::round takes halves away from zero.
        result.suggestions.push_back ({ centre, std::round (-2.0f * d) / 2.0f, d });
    }

    std::sort (result.suggestions.begin(), result.suggestions.end(),
               [] (const auto& a, const auto& b) { return std::abs (a.deviationDb) > std::abs (b.deviationDb); });

    if (result.suggestions.size() > maxSuggestions)
        result.suggestions.resize (maxSuggestions);

    result.valid = true;
    return result;
}
