// The SPL screen's rules without a device: its texts, the low-signal limit, the score's independence
// of level, the overlay's height, and the transfer shape that takes the generator's slope out of the
// microphone view.

#include "core/TargetMatch.h"
#include "core/Utf8.h"
#include "levels/SPLAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace spl_analysis_test
{

namespace
{
    constexpr double rate = 48000.0;
    constexpr size_t bins = 8193;

    double binHz() { return rate * 0.5 / static_cast<double> (bins - 1); }

    // A spectrum over 0 .. fs/2 from a level per frequency (bin 0 takes bin 1's frequency).
    template <typename Shape>
    std::vector<float> spectrumOf (Shape shape)
    {
        std::vector<float> db (bins);
        for (size_t k = 0; k < bins; ++k)
            db[k] = shape (static_cast<float> (std::max<size_t> (k, 1)) * static_cast<float> (binHz()));
        return db;
    }

    // The engine's pink noise: 3 dB less per octave in every bin.
    float pinkSlope (float hz) { return -10.0f * std::log10 (hz / 1000.0f) - 40.0f; }

    // A car that is not flat: a low-frequency lift, a dip at 2.5 kHz, a falling top.
    float lumpyCar (float hz)
    {
        const auto octavesFrom2k5 = std::log2 (hz / 2500.0f);
        return 6.0f / (1.0f + (hz / 120.0f) * (hz / 120.0f)) - 5.0f * std::exp (-octavesFrom2k5 * octavesFrom2k5 * 4.0f)
             - (hz > 6000.0f ? 4.0f * std::log2 (hz / 6000.0f) : 0.0f);
    }

    // The target screen's grid: 301 points from 20 Hz to 20 kHz.
    void targetGrid (std::vector<float>& freqs, std::vector<float>& db, float (*shape) (float))
    {
        freqs.clear();
        db.clear();
        for (int i = 0; i <= 300; ++i)
        {
            freqs.push_back (20.0f * std::pow (1000.0f, static_cast<float> (i) / 300.0f));
            db.push_back (shape (freqs.back()));
        }
    }
}

//==================================================================================================
TEST (SPLAnalysis, TextsOfTheReadoutScoreAndWarning)
{
    EXPECT_EQ (SPLAnalysis::readoutText (-41.3f, 120.0f), "SPL: 78.7 dBSPL  (-41.3 dBFS)");
    EXPECT_EQ (SPLAnalysis::readoutText (-26.04f, 0.0f), "SPL: -26.0 dBSPL  (-26.0 dBFS)");
    EXPECT_EQ (SPLAnalysis::uncalibratedReadoutText (-38.94f), u8 ("마이크: -38.9 dBFS (보정 안 됨)"));
    EXPECT_EQ (SPLAnalysis::scoreText (87.9f), u8 ("Harman 점수: 87 / 100"));
    EXPECT_EQ (SPLAnalysis::scoreText (100.0f), u8 ("Harman 점수: 100 / 100"));
    EXPECT_EQ (SPLAnalysis::scoreText (0.4f), u8 ("Harman 점수: 0 / 100"));
    EXPECT_EQ (SPLAnalysis::lowSignalText (-50.1f), u8 ("신호가 너무 작습니다 (-50.1 dBFS) — 볼륨을 올리세요"));
    EXPECT_EQ (SPLAnalysis::micCalibrationText (120.04f, true), u8 ("보정 오프셋: 120.0 dB  (기준 레벨)"));
    EXPECT_EQ (SPLAnalysis::micCalibrationText (120.0f, false), u8 ("보정 안 됨"));
    EXPECT_EQ (SPLAnalysis::ownCalibrationText (135.25f), u8 ("보정 오프셋: 135.3 dB"));
}

TEST (SPLAnalysis, TheLowSignalLimit)
{
    struct Case
    {
        float dbfs;
        bool scored;
    };

    for (const auto& c : { Case { -50.0f, true }, Case { -50.1f, false }, Case { -49.9f, true }, Case { -120.0f, false },
                           Case { 0.0f, true }, Case { std::nanf (""), true } })
    {
        SCOPED_TRACE (c.dbfs);
        EXPECT_EQ (SPLAnalysis::isScored (c.dbfs), c.scored);
    }
}

TEST (SPLAnalysis, SmoothingChoicesAndOutputGain)
{
    const std::vector<std::pair<int, float>> table { { 0, 1.0f / 3.0f }, { 1, 1.0f / 3.0f }, { 2, 1.0f / 6.0f },
                                                     { 3, 1.0f / 12.0f }, { 4, 1.0f / 24.0f }, { 5, 0.0f }, { 9, 0.0f } };
    for (const auto& [id, octaves] : table)
        EXPECT_FLOAT_EQ (SPLAnalysis::smoothingOctavesForId (id), octaves) << "id " << id;

    EXPECT_FLOAT_EQ (SPLAnalysis::outputGainForPercent (25.0), 0.0625f);
    EXPECT_FLOAT_EQ (SPLAnalysis::outputGainForPercent (100.0), 1.0f);
    EXPECT_EQ (SPLAnalysis::outputGainForPercent (0.0), 0.0f);
    EXPECT_EQ (formatLevelText (25.0), "25%  -24.1 dB");
}

//==================================================================================================
TEST (SPLAnalysis, DefaultTargetShelf)
{
    EXPECT_EQ (SPLAnalysis::defaultTargetDb (0.0f), 0.0f);
    EXPECT_EQ (SPLAnalysis::defaultTargetDb (2000.0f), 0.0f);
    EXPECT_FLOAT_EQ (SPLAnalysis::defaultTargetDb (4000.0f), -3.0f);
    EXPECT_FLOAT_EQ (SPLAnalysis::defaultTargetDb (16000.0f), -9.0f);
}

// Neither a constant offset of the spectrum, nor the target level, nor the calibration changes the
// score: it compares shapes referenced at 1 kHz.
TEST (SPLAnalysis, ScoreIgnoresLevelTargetLevelAndCalibration)
{
    std::vector<float> freqs, target;
    targetGrid (freqs, target, [] (float hz) { return SPLAnalysis::defaultTargetDb (hz) + (hz < 200.0f ? 4.0f : 0.0f); });

    const auto car = spectrumOf (lumpyCar);
    const auto score = SPLAnalysis::harmanScore (car, rate, freqs, target);
    ASSERT_GT (score, 5.0f);
    ASSERT_LT (score, 95.0f);

    for (const float offset : { -60.0f, -7.5f, 3.0f, 120.0f })
    {
        auto shifted = car;
        for (auto& v : shifted)
            v += offset;
        EXPECT_NEAR (SPLAnalysis::harmanScore (shifted, rate, freqs, target), score, 1e-3f) << "offset " << offset;
    }

    // A target handed over at another level scores the same.
    auto raisedTarget = target;
    for (auto& v : raisedTarget)
        v += 11.0f;
    EXPECT_NEAR (SPLAnalysis::harmanScore (car, rate, freqs, raisedTarget), score, 1e-3f);
}

TEST (SPLAnalysis, ScoreUsesTheHandedOverTargetOrTheBuiltInShelf)
{
    std::vector<float> freqs, target;
    targetGrid (freqs, target, lumpyCar);
    const auto car = spectrumOf (lumpyCar);

    EXPECT_GT (SPLAnalysis::harmanScore (car, rate, freqs, target), 99.0f);
    EXPECT_LT (SPLAnalysis::harmanScore (car, rate, {}, {}), 90.0f);
    EXPECT_GT (SPLAnalysis::harmanScore (spectrumOf (SPLAnalysis::defaultTargetDb), rate, {}, {}), 99.0f);

    // Unequal vectors are no target: the shelf scores instead.
    auto shorter = freqs;
    shorter.pop_back();
    EXPECT_FLOAT_EQ (SPLAnalysis::harmanScore (car, rate, shorter, target), SPLAnalysis::harmanScore (car, rate, {}, {}));
}

TEST (SPLAnalysis, OverlayPutsTheTargetsOneKilohertzPointAtTheTargetLevel)
{
    std::vector<float> freqs, target;
    targetGrid (freqs, target, [] (float hz) { return 7.0f + SPLAnalysis::defaultTargetDb (hz) + (hz < 100.0f ? 5.0f : 0.0f); });

    for (const float level : { -10.0f, -37.5f, 12.0f })
    {
        const auto overlay = SPLAnalysis::targetOverlay (freqs, target, level);
        ASSERT_EQ (overlay.size(), freqs.size());
        EXPECT_NEAR (interpolateLinear (freqs, overlay, 1000.0f), level, 1e-4f);
        // The shape is the target's.
        EXPECT_NEAR (overlay.front() - overlay.back(), target.front() - target.back(), 1e-4f);
    }

    EXPECT_TRUE (SPLAnalysis::targetOverlay ({}, {}, -10.0f).empty());
    EXPECT_TRUE (SPLAnalysis::targetOverlay ({ 100.0f }, {}, -10.0f).empty());
}

//==================================================================================================
// The microphone hears pink noise shaped by the car. Scored as it is, the pink slope counts as the
// car's; less the generator's spectrum it is the car's shape, and a car shaped as the target scores
// as it does in the transfer view.
TEST (SPLAnalysis, TransferShapeTakesThePinkSlopeOut)
{
    const auto reference = spectrumOf (pinkSlope);

    struct Case
    {
        const char* name;
        float (*car) (float);
    };

    for (const auto& c : { Case { "flat", [] (float) { return -3.0f; } },
                           Case { "target-shaped", SPLAnalysis::defaultTargetDb },
                           Case { "lumpy", lumpyCar } })
    {
        SCOPED_TRACE (c.name);
        const auto microphone = spectrumOf ([&] (float hz) { return pinkSlope (hz) + c.car (hz); });
        const auto transferView = spectrumOf (c.car);

        const auto shape = transferShapeDb (microphone, reference);
        const auto shapeScore = SPLAnalysis::harmanScore (shape, rate, {}, {});
        const auto transferScore = SPLAnalysis::harmanScore (transferView, rate, {}, {});
        const auto rawScore = SPLAnalysis::harmanScore (microphone, rate, {}, {});
        std::cout << "[ figures  ] " << c.name << ": microphone as heard " << rawScore << ", transfer shape "
                  << shapeScore << ", transfer view " << transferScore << std::endl;
        EXPECT_NEAR (shapeScore, transferScore, 0.01f);
    }

    const auto targetShaped = transferShapeDb (spectrumOf ([] (float hz) { return pinkSlope (hz) + SPLAnalysis::defaultTargetDb (hz); }),
                                               reference);
    EXPECT_GE (SPLAnalysis::harmanScore (targetShaped, rate, {}, {}), 90.0f);

    // Nothing to take out without a reference of the same bins.
    const std::vector<float> mic { 1.0f, 2.0f, 3.0f };
    EXPECT_EQ (transferShapeDb (mic, {}), mic);
    EXPECT_EQ (transferShapeDb (mic, { 0.0f, 0.0f }), mic);
    EXPECT_EQ (transferShapeDb (mic, { 1.0f, 1.0f, 1.0f }), (std::vector<float> { 0.0f, 1.0f, 2.0f }));
}

TEST (SPLAnalysis, SmoothingKeepsBinZeroAndNeedsFourBins)
{
    std::vector<float> few { -10.0f, 0.0f, -30.0f };
    SPLAnalysis::smoothFractionalOctave (few, rate, 1.0f / 3.0f);
    EXPECT_EQ (few, (std::vector<float> { -10.0f, 0.0f, -30.0f }));

    // Alternate bins at 0 and -100 dB: a third of an octave high up averages them to about -3 dB.
    std::vector<float> comb (bins);
    for (size_t k = 0; k < bins; ++k)
        comb[k] = (k % 2 == 0) ? 0.0f : -100.0f;
    comb[0] = 5.0f;
    auto smoothed = comb;
    SPLAnalysis::smoothFractionalOctave (smoothed, rate, 1.0f / 3.0f);
    EXPECT_EQ (smoothed[0], 5.0f);
    EXPECT_NEAR (smoothed[4000], -3.01f, 0.05f);

    auto off = comb;
    SPLAnalysis::smoothFractionalOctave (off, rate, SPLAnalysis::smoothingOctavesForId (5));
    EXPECT_EQ (off, comb);
}

} // namespace spl_analysis_test
