#include "analysis/rta/RtaGrid.h"
#include "analysis/rta/RtaProcessing.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "tests/support/FixedAudioDevice.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace rta_processing_test
{

namespace
{
    constexpr double fs = 48000.0;
    constexpr int bins = 8193;   // the engine's analysers: 16384-point FFT
    constexpr double binHz = fs / 2.0 / (bins - 1);

    // Records what the hooks hand to the widgets.
    class Probe : public RtaProcessing
    {
    public:
        using RtaProcessing::RtaProcessing;

        int currentCalls = 0, columns = 0, snapshots = 0, snapshotSlot = -1, transferSnapshotSlot = -1;
        std::vector<float> snapshot, bandLimits, bandValues, phase;
        double phaseRate = 0.0;

    protected:
        void currentChanged (const std::vector<float>&) override { ++currentCalls; }
        void spectrogramColumn (const std::vector<float>&) override { ++columns; }
        void octaveBandsChanged (const std::vector<float>& limits, const std::vector<float>& levels) override
        {
            bandLimits = limits;
            bandValues = levels;
        }
        void snapshotTaken (int slot, const std::vector<float>& s) override
        {
            ++snapshots;
            snapshotSlot = slot;
            snapshot = s;
        }
        void transferSnapshotTaken (int slot, const std::vector<float>&, juce::uint32, const juce::String&) override
        {
            ++snapshots;
            transferSnapshotSlot = slot;
        }
        void phaseChanged (const std::vector<float>& p, const std::vector<float>&, double rate) override
        {
            phase = p;
            phaseRate = rate;
        }
    };

    // An engine without a device and a correction curve of the test's own (none loaded).
    class RtaProcessingTest : public testing::Test
    {
    protected:
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };
        AudioEngine engine;
        Probe rta { engine, correction };
    };

    std::vector<float> flat (float db, int n = bins) { return std::vector<float> (static_cast<size_t> (n), db); }

    // A grid index near the frequency.
    int gridIndexNear (double hz)
    {
        return static_cast<int> (std::lround (std::log10 (hz / 20.0) / 3.0 * (RtaGrid::numPoints - 1)));
    }

    double powerSumDb (std::initializer_list<double> levelsDb)
    {
        double sum = 0.0;
        for (const auto l : levelsDb)
            sum += std::pow (10.0, l / 10.0);
        return 10.0 * std::log10 (sum);
    }
}

//==================================================================================================
// Octave bands are power sums of the bins from trunc(fc / sqrt 2 / df) to trunc(fc * sqrt 2 / df).
// At 48 kHz with 8193 bins (df = 2.93 Hz) the 63 Hz band ends at bin 30 (89.1 Hz) and the 125 Hz
// band starts there (88.4 Hz), so a tone in bin 30 raises both.
TEST_F (RtaProcessingTest, OctaveBandsArePowerSumsAndNeighboursShareAnEdgeBin)
{
    ASSERT_EQ (static_cast<int> (63.0 * std::sqrt (2.0) / binHz), 30);
    ASSERT_EQ (static_cast<int> (125.0 / std::sqrt (2.0) / binHz), 30);

    auto spectrum = flat (-300.0f);
    spectrum[30] = 0.0f;
    auto bands = rta.octaveBandLevels (spectrum);
    EXPECT_NEAR (bands[0], 0.0f, 1e-4f) << "63 Hz";
    EXPECT_NEAR (bands[1], 0.0f, 1e-4f) << "125 Hz";
    for (size_t b = 2; b < bands.size(); ++b)
        EXPECT_LT (bands[b], -190.0f) << RtaProcessing::bandCentres[b] << " Hz";

    // Two bins of the 1 kHz band (bins 241 .. 482) at -10 and -16 dB: their power sum, not a mean.
    spectrum = flat (-300.0f);
    spectrum[300] = -10.0f;
    spectrum[400] = -16.0f;
    bands = rta.octaveBandLevels (spectrum);
    EXPECT_NEAR (bands[4], powerSumDb ({ -10.0, -16.0 }), 1e-4);

    // No bands without bins or without a rate: all eight stay at -120 dB.
    for (const auto& [n, rate] : { std::pair { 3, fs }, std::pair { bins, 0.0 } })
    {
        rta.sampleRate = rate;
        for (const auto level : rta.octaveBandLevels (flat (0.0f, n)))
            EXPECT_EQ (level, -120.0f);
    }
}

// The offset counts from 0.001 dB on (above, strictly): 0.0005 dB leaves bins and bands as they
// were, 0.002 dB is added to both.
TEST_F (RtaProcessingTest, CalibrationOffsetCountsAboveAThousandthOfADb)
{
    auto spectrum = flat (-60.0f);
    spectrum[1000] = -20.0f;

    rta.processRtaFrame (spectrum);
    const auto plainBins = rta.currentSpectrum;
    const auto plainBands = rta.bandLevels;
    const auto plainTotal = rta.totalLevelDb;

    for (const float offset : { 0.0005f, 0.002f })
    {
        SCOPED_TRACE (offset);
        rta.setMicCalibration (true, offset);
        rta.processRtaFrame (spectrum);
        const float added = offset > 0.001f ? offset : 0.0f;

        EXPECT_EQ (rta.totalLevelDb, plainTotal) << "the total level stays in dBFS";
        for (size_t k : { size_t { 1 }, size_t { 1000 }, size_t { 5000 } })
            EXPECT_EQ (rta.currentSpectrum[k], plainBins[k] + added) << "bin " << k;
        for (size_t b = 0; b < plainBands.size(); ++b)
            EXPECT_EQ (rta.bandLevels[b], plainBands[b] + added) << "band " << b;
    }
}

//==================================================================================================
// The first curve none of whose limits a band exceeds; a band equal to its limit passes.
TEST (RtaNoiseCriterion, RatingIsTheFirstCurveNoBandExceeds)
{
    const auto& curves = RtaProcessing::ncCurves;
    ASSERT_EQ (curves.front().rating, 15);
    ASSERT_EQ (curves.back().rating, 65);

    auto raised = [] (RtaProcessing::Bands b, size_t band, float by) { b[band] += by; return b; };
    RtaProcessing::Bands quiet;
    quiet.fill (-50.0f);

    struct Case { const char* what; RtaProcessing::Bands levels; int rating; };
    const Case cases[] = {
        { "far below NC-15", quiet, 15 },
        { "equal to every NC-30 limit", curves[3].limits, 30 },
        { "equal to every NC-65 limit", curves[10].limits, 65 },
        { "one band a hair above NC-30", raised (curves[3].limits, 5, 0.01f), 35 },
        { "one 8 kHz band above NC-15 only", raised (quiet, 7, 50.0f + 11.5f), 20 },
        { "above NC-65", raised (curves[10].limits, 0, 0.01f), 99 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (RtaProcessing::ncRatingFor (c.levels), c.rating) << c.what;
}

// The NC result label through the tick: off, uncalibrated (also with a curve chosen), a rating,
// and above NC-65; with a curve chosen the chart gets its limits and the frame's bands.
TEST_F (RtaProcessingTest, NcLabelSaysWhatTheRatingIs)
{
    // Each band's power sits in one bin at its centre.
    auto bandSpectrum = [] (float levelDbfs)
    {
        auto s = flat (-300.0f);
        for (const auto fc : RtaProcessing::bandCentres)
            s[static_cast<size_t> (static_cast<double> (fc) / binHz)] = levelDbfs;
        return s;
    };

    EXPECT_EQ (rta.ncLabelText, u8 ("측정 NC: --"));

    // 20 dB SPL in every band exceeds NC-15 (17 dB at 1 kHz) and NC-20 (17 dB at 4 kHz) and lies
    // within NC-25 (21 dB at 8 kHz is its lowest limit).
    struct Case { const char* what; int box; bool calibrated; float levelDbSpl; int rating; const char* label; };
    const Case cases[] = {
        { "box off", 1, true, 20.0f, 25, "측정 NC: --" },
        { "not calibrated", 4, false, 20.0f, -1, "측정 NC: 보정 후 표시" },
        { "a rating", 4, true, 20.0f, 25, "측정 NC: NC-25" },
        { "above NC-65", 12, true, 90.0f, 99, "측정 NC: NC-65 초과" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rta.setMicCalibration (c.calibrated, 100.0f);
        rta.ncBoxId = c.box;
        rta.bandLimits.clear();
        rta.processRtaFrame (bandSpectrum (c.levelDbSpl - (c.calibrated ? 100.0f : 0.0f)));

        EXPECT_EQ (rta.ncLabelText, u8 (c.label));
        EXPECT_EQ (rta.ncRating, c.rating);

        if (c.box > 1)
        {
            const auto& curve = RtaProcessing::ncCurves[static_cast<size_t> (c.box - 2)];
            EXPECT_EQ (rta.bandLimits, std::vector<float> (curve.limits.begin(), curve.limits.end()));
            ASSERT_EQ (rta.bandValues.size(), 8u);
            EXPECT_NEAR (rta.bandValues[4], c.levelDbSpl, 1e-3f) << (c.calibrated ? "dB SPL" : "dBFS");
        }
        else
        {
            EXPECT_TRUE (rta.bandLimits.empty()) << "with the box off the overlays are left alone";
        }
    }
}

//==================================================================================================
// The quietest level waits for a full history of 15 totals and is then their power mean; it only
// ever falls.
TEST_F (RtaProcessingTest, QuietestLevelIsSetOnTheFifteenthTick)
{
    std::vector<double> totals;
    for (int tick = 1; tick <= 15; ++tick)
    {
        rta.processRtaFrame (flat (-70.0f + static_cast<float> (tick % 4)));
        totals.push_back (static_cast<double> (rta.totalLevelDb));
        EXPECT_EQ (rta.hasQuietest, tick == 15) << "tick " << tick;
    }

    double power = 0.0;
    for (const auto t : totals)
        power += std::pow (10.0, t / 10.0);
    const auto mean = 10.0 * std::log10 (power / 15.0);
    EXPECT_NEAR (rta.quietestLevelDb, mean, 1e-4);
    EXPECT_NEAR (rta.recentLevelDb, mean, 1e-4);

    rta.processRtaFrame (flat (-40.0f));
    EXPECT_NEAR (rta.quietestLevelDb, mean, 1e-4) << "a louder history leaves it";
    EXPECT_GT (rta.recentLevelDb, rta.quietestLevelDb);
    EXPECT_EQ (rta.levelHistory.size(), 15u);

    for (int tick = 0; tick < 15; ++tick)
        rta.processRtaFrame (flat (-90.0f));
    EXPECT_NEAR (rta.quietestLevelDb, -90.0 + 10.0 * std::log10 (bins), 1e-3) << "a quieter one lowers it";
}

//==================================================================================================
// "5초" keeps the newest 150 frames; both choices average the dB values (0 and -20 give -10, where
// a power mean would give -2.6).
TEST_F (RtaProcessingTest, AveragesAreMeansOfDbValues)
{
    const auto frame = [] (float v) { return std::vector<float> (RtaGrid::numPoints, v); };

    for (const int choice : { 1, 2 })
    {
        SCOPED_TRACE (choice);
        rta.setAveragingChoice (choice);
        rta.accumulateAverage (frame (0.0f));
        rta.accumulateAverage (frame (-20.0f));
        ASSERT_EQ (rta.averageSpectrum.size(), static_cast<size_t> (RtaGrid::numPoints));
        EXPECT_FLOAT_EQ (rta.averageSpectrum[100], -10.0f);
    }

    rta.setAveragingChoice (1);
    EXPECT_TRUE (rta.averageSpectrum.empty()) << "a new choice starts afresh";
    for (int k = 0; k < 200; ++k)
        rta.accumulateAverage (frame (static_cast<float> (k)));
    EXPECT_EQ (rta.averageHistory.size(), 150u);
    EXPECT_EQ (rta.averageHistory.front()[0], 50.0f);
    EXPECT_NEAR (rta.averageSpectrum[479], (50.0 + 199.0) / 2.0, 1e-3);
}

// "누적" keeps a running sum: no frames are stored, and past the 100000 frames the stored history
// used to be capped at, the mean still covers the whole run: a first frame of -100 dB among
// 100000 silent 0 dB frames still counts.
TEST_F (RtaProcessingTest, CumulativeAverageCoversTheWholeRun)
{
    rta.setAveragingChoice (2);
    EXPECT_TRUE (rta.averaging);

    const std::vector<float> first (RtaGrid::numPoints, -100.0f), rest (RtaGrid::numPoints, 0.0f);
    rta.accumulateAverage (first);
    const int later = RtaProcessing::cumulativeCapacity + 10;
    for (int k = 0; k < later; ++k)
        rta.accumulateAverage (rest);

    EXPECT_TRUE (rta.averageHistory.empty());
    EXPECT_EQ (rta.averagedFrames(), later + 1);
    EXPECT_NEAR (rta.averageSpectrum[240], -100.0 / (later + 1), 1e-7);

    rta.setAveragingChoice (0);
    EXPECT_FALSE (rta.averaging);
    EXPECT_EQ (rta.averagedFrames(), 0);
    EXPECT_TRUE (rta.averageSpectrum.empty());
}

//==================================================================================================
// Deviation and advice against a flat target. The biggest difference is taken after removing the
// mean offset over 200 Hz .. 8 kHz; its run spans the neighbours of the same sign deeper than half.
TEST_F (RtaProcessingTest, AdviceNeedsOneAndAHalfDbAndReadsTheWidth)
{
    rta.setTargetCurve ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    ASSERT_EQ (rta.targetOnGrid.size(), static_cast<size_t> (RtaGrid::numPoints));
    rta.clearOfNoise = true;   // advice is given only on a signal clear of the noise

    const int at = gridIndexNear (1000.0);
    const int far1 = gridIndexNear (300.0), far2 = gridIndexNear (5000.0);

    // One point at -x and two far points at +x/2: the mean offset is exactly 0.
    for (const float x : { 1.5f, 1.49f })
    {
        SCOPED_TRACE (x);
        std::vector<float> s (RtaGrid::numPoints, 0.0f);
        s[static_cast<size_t> (at)] = -x;
        s[static_cast<size_t> (far1)] = s[static_cast<size_t> (far2)] = x / 2.0f;
        rta.updateEqAdvice (s);

        EXPECT_TRUE (rta.hasDeviation);
        EXPECT_EQ (rta.biggestDifferenceDb, -x);
        EXPECT_EQ (rta.biggestFrequencyHz, RtaGrid::frequency (at));
        EXPECT_EQ (rta.hasBiggest, x >= 1.5f);
        EXPECT_EQ (rta.highlight.shown, x >= 1.5f);
        EXPECT_EQ (rta.adviceLabel.isEmpty(), x < 1.5f);
    }

    // Flat runs of 10 and 14 grid steps (0.21 and 0.29 octave) around 1 kHz.
    const double step = std::log2 (1000.0) / (RtaGrid::numPoints - 1);
    struct Case { float depth; int points; const char* advice; };
    const Case cases[] = {
        { -6.0f, 10, "EQ보다 위치·위상 확인" },
        { -6.0f, 14, "넓은 딥 · 부스트는 +3 dB 이내로" },
        { 6.0f, 10, "좁은 봉우리 · 공진 확인 후 좁은 컷" },
        { 6.0f, 14, "EQ로 줄이기 좋음" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.depth << " dB over " << c.points);
        std::vector<float> s (RtaGrid::numPoints, 0.0f);
        for (int i = at; i < at + c.points; ++i)
            s[static_cast<size_t> (i)] = c.depth;
        rta.updateEqAdvice (s);

        ASSERT_TRUE (rta.hasBiggest);
        EXPECT_NEAR (rta.biggestWidthOctaves, c.points * step, 1e-4);
        EXPECT_EQ (rta.biggestFrequencyHz, RtaGrid::frequency (at)) << "equal differences: the lowest frequency";
        EXPECT_EQ (rta.adviceLabel, u8 (c.advice));
        EXPECT_EQ (Palette::colourOf (rta.highlight.tone).getARGB(), 0xffff9f43u);
        EXPECT_EQ (rta.highlight.levelDb, c.depth);
        EXPECT_TRUE (rta.highlight.label.endsWith (u8 (" dB · ") + u8 (c.advice))) << rta.highlight.label;
    }

    // No target, or a spectrum that is not on the grid: nothing is advised.
    rta.updateEqAdvice (std::vector<float> (100, 0.0f));
    EXPECT_FALSE (rta.hasDeviation || rta.hasBiggest || rta.highlight.shown);
}

// The gate that keeps advice off the background noise keeps the deviation, the biggest difference
// and the deviation gauge off it too; the same spectrum read clear of the noise has all three.
TEST_F (RtaProcessingTest, NoDeviationIsReadWhileTheSignalIsNotClearOfTheNoise)
{
    rta.setTargetCurve ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    std::vector<float> s (RtaGrid::numPoints, 0.0f);
    for (int i = gridIndexNear (1000.0); i < gridIndexNear (2000.0); ++i)
        s[static_cast<size_t> (i)] = 6.0f;
    rta.displaySpectrum = s;

    for (const bool clear : { true, false, true })
    {
        SCOPED_TRACE (clear);
        rta.clearOfNoise = clear;
        rta.updateEqAdvice (s);
        rta.updateGuide();

        EXPECT_EQ (rta.hasDeviation, clear);
        EXPECT_EQ (rta.hasBiggest, clear);
        EXPECT_EQ (rta.highlight.shown, clear);
        EXPECT_EQ (rta.adviceLabel.isNotEmpty(), clear);
        EXPECT_EQ (rta.deviationGauge.shown, clear);
    }
}

TEST (RtaTexts, SignedDecibelsAndFrequencies)
{
    const juce::String minus = juce::String::charToString (static_cast<juce::juce_wchar> (0x2212));
    struct Db { float value; juce::String text; };
    for (const auto& c : { Db { 0.0f, "+0.0" }, Db { 2.34f, "+2.3" }, Db { -1.5f, minus + "1.5" }, Db { -0.04f, minus + "0.0" } })
        EXPECT_EQ (RtaProcessing::formatSignedDb (c.value), c.text) << c.value;

    struct Hz { float value; const char* text; };
    for (const auto& c : { Hz { 1200.0f, "1.2 kHz" }, Hz { 12000.0f, "12 kHz" }, Hz { 1000.0f, "1 kHz" },
                           Hz { 999.4f, "999 Hz" }, Hz { 63.0f, "63 Hz" }, Hz { 15500.0f, "15.5 kHz" } })
        EXPECT_EQ (RtaProcessing::formatFrequency (c.value), c.text) << c.value;
}

//==================================================================================================
TEST_F (RtaProcessingTest, SnapshotBeforeAnyFrameAsksToStart)
{
    for (const bool transfer : { false, true })
    {
        rta.transferMode = transfer;
        rta.ncLabelText = {};
        rta.takeSnapshot (0);
        EXPECT_EQ (rta.ncLabelText, u8 ("먼저 측정을 시작하세요"));
        EXPECT_EQ (rta.snapshots, 0);
    }

    rta.transferMode = false;
    rta.processRtaFrame (flat (-50.0f));
    rta.takeSnapshot (1);
    EXPECT_EQ (rta.snapshotSlot, 1);
    EXPECT_EQ (rta.snapshot, rta.displaySpectrum);

    // With averaging the snapshot is the average.
    rta.setAveragingChoice (1);
    rta.processRtaFrame (flat (-50.0f));
    rta.processRtaFrame (flat (-40.0f));
    rta.takeSnapshot (0);
    EXPECT_EQ (rta.snapshotSlot, 0);
    EXPECT_EQ (rta.snapshot, rta.averageSpectrum);
    EXPECT_NE (rta.snapshot, rta.displaySpectrum);

    rta.transferMode = true;
    rta.takeSnapshot (1);
    EXPECT_EQ (rta.transferSnapshotSlot, 4) << "B goes to the transfer chart's slot 4";
}

// The first matching row of the guide table decides the text, the screen it links to and the
// button's text.
TEST_F (RtaProcessingTest, GuideRowsAndTheirLinks)
{
    struct Case
    {
        const char* what;
        std::function<void (RtaProcessing&)> state;
        const char* text;
        const char* link;
        const char* button;
    };

    // Measured with the signal clear of the noise, where the guide may advise.
    const auto measured = [] (RtaProcessing& r) { r.displaySpectrum.assign (RtaGrid::numPoints, 0.0f); r.targetOnGrid.assign (RtaGrid::numPoints, 0.0f); r.clearOfNoise = true; };
    const Case cases[] = {
        { "transfer mode", [] (RtaProcessing& r) { r.transferMode = true; },
          "전달함수 모드는 핑크노이즈를 재생하며 응답·위상·코히런스를 봅니다.", "", "" },
        { "nothing measured", [] (RtaProcessing&) {}, "측정 시작을 누르면 결과와 다음 할 일을 알려 드려요.", "", "" },
        { "no target", [] (RtaProcessing& r) { r.displaySpectrum.assign (RtaGrid::numPoints, 0.0f); },
          "목표 곡선이 없어 편차를 계산할 수 없어요. 목표 곡선을 먼저 고르세요.", "target", "목표 곡선 고르기 →" },
        { "a narrow dip", [&] (RtaProcessing& r) { measured (r); r.hasBiggest = true; r.biggestDifferenceDb = -4.0f; r.biggestWidthOctaves = 0.2f; r.hasDeviation = true; r.deviationDb = 5.0f; },
          "가장 큰 차이가 좁고 깊은 딥이에요. EQ보다 타임 얼라인먼트에서 극성과 도달 시간을 먼저 확인하세요.", "sweep", "타임 얼라인먼트 열기 →" },
        { "a wide dip, 3.04 dB off", [&] (RtaProcessing& r) { measured (r); r.hasBiggest = true; r.biggestDifferenceDb = -4.0f; r.biggestWidthOctaves = 0.3f; r.hasDeviation = true; r.deviationDb = 3.04f; },
          "목표와 평균 3.0 dB 차이예요. EQ 자동 추천으로 넓은 차이부터 맞춰 보세요.", "eq_recommend", "EQ 자동 추천 열기 →" },
        { "3 dB off exactly", [&] (RtaProcessing& r) { measured (r); r.hasDeviation = true; r.deviationDb = 3.0f; },
          "목표 곡선에 잘 맞아요 (평균 3.0 dB). 목표 대비 점수에서 최종 확인하세요.", "spl", "목표 대비 점수 열기 →" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Probe r { engine, correction };
        c.state (r);
        r.updateGuide();
        EXPECT_EQ (r.guideText, u8 (c.text));
        EXPECT_EQ (r.guideLink, juce::String (c.link));
        EXPECT_EQ (r.guideButtonText, u8 (c.button));
    }
}

//==================================================================================================
// Start and stop as far as the engine goes: RTA mode asks for a missing target once and registers
// the device callback; transfer mode plays pink noise and holds the transfer analyser.
TEST_F (RtaProcessingTest, StartAndStopInBothModes)
{
    int asked = 0;
    rta.getTargetCurve = [&] (std::vector<float>& f, std::vector<float>& db)
    {
        ++asked;
        f = { 100.0f, 1000.0f };
        db = { 3.0f, 0.0f };
        return true;
    };

    rta.levelHistory.assign (15, -50.0f);
    rta.hasQuietest = true;
    rta.startRunning();
    EXPECT_TRUE (rta.running);
    EXPECT_TRUE (rta.levelHistory.empty() && ! rta.hasQuietest);
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (rta.targetOnGrid.size(), static_cast<size_t> (RtaGrid::numPoints));
    rta.stopRunning();
    rta.startRunning();
    EXPECT_EQ (asked, 1) << "a target on the grid is not asked for again";
    rta.stopRunning();
    EXPECT_FALSE (rta.running);

    rta.transferMode = true;
    rta.startRunning();
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 1);
    EXPECT_EQ (engine.getGeneratorMode(), static_cast<int> (AudioEngine::pinkNoise));
    rta.stopRunning();
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
}

// The screen's own callback adds silence to the device's output and reports the device's rate.
TEST_F (RtaProcessingTest, DeviceCallbackWritesSilenceAndTakesTheRate)
{
    testsupport::FixedAudioDevice device (96000.0, 256, 1, 2);
    rta.audioDeviceAboutToStart (&device);
    EXPECT_EQ (rta.sampleRate.load(), 96000.0);

    std::vector<float> left (256, 0.5f), right (256, -0.5f);
    float* outputs[] = { left.data(), right.data() };
    rta.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 256, {});
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (left[i] == 0.0f && right[i] == 0.0f) << i;
}

// In RTA mode the tick takes the engine's input analyser's newest spectrum, and nothing before
// the analyser has one.
TEST_F (RtaProcessingTest, TickTakesTheInputAnalysersFrame)
{
    rta.analysisTick();
    EXPECT_EQ (rta.currentCalls, 0);
    EXPECT_TRUE (rta.displaySpectrum.empty());
    EXPECT_EQ (rta.totalLevelDb, -120.0f);

    std::vector<float> tone (16384);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float> (0.5 * std::sin (2.0 * 3.14159265358979 * 1000.0 * static_cast<double> (i) / fs));
    engine.getInputAnalyser().push (tone.data(), static_cast<int> (tone.size()));

    rta.analysisTick();
    EXPECT_EQ (rta.currentCalls, 1);
    EXPECT_EQ (rta.columns, 1);
    ASSERT_EQ (rta.currentSpectrum.size(), static_cast<size_t> (bins));
    ASSERT_EQ (rta.displaySpectrum.size(), static_cast<size_t> (RtaGrid::numPoints));
    const auto loudest = std::max_element (rta.displaySpectrum.begin(), rta.displaySpectrum.end()) - rta.displaySpectrum.begin();
    EXPECT_NEAR (RtaGrid::frequency (static_cast<int> (loudest)), 1000.0f, 20.0f);
}

// Transfer mode shows the magnitude smoothed and the phase with the aligned peak's lag taken out
// (the analyser has already taken out the alignment, which the rest of delayMs is); a result that
// is not valid changes nothing, and a flagged one keeps its phase as measured.
TEST_F (RtaProcessingTest, TransferResultPhaseLosesItsDelay)
{
    TransferResult r;
    r.sampleRate = fs;
    r.magnitudeDb.assign (bins, -6.0f);
    r.coherence.assign (bins, 1.0f);
    r.peakMs = 2.5f;
    r.delayMs = 9.0f;    // 6.5 ms of alignment, already out of the phase, and the peak's 2.5 ms
    r.phaseDeg.resize (bins);
    for (size_t k = 0; k < r.phaseDeg.size(); ++k)
    {
        const double turns = -static_cast<double> (k) * binHz * 0.0025;
        r.phaseDeg[k] = static_cast<float> (360.0 * (turns - std::floor (turns + 0.5)));
    }

    rta.transferMode = true;
    rta.processTransferResult (r);
    EXPECT_TRUE (rta.currentSpectrum.empty() && rta.phase.empty()) << "not valid";

    r.valid = true;
    rta.processTransferResult (r);
    ASSERT_EQ (rta.currentSpectrum.size(), static_cast<size_t> (bins));
    EXPECT_NEAR (rta.currentSpectrum[4000], -6.0f, 1e-4f);
    EXPECT_EQ (rta.phaseRate, fs);
    ASSERT_EQ (rta.phase.size(), static_cast<size_t> (bins));
    for (size_t k : { size_t { 10 }, size_t { 1000 }, size_t { 8000 } })
        EXPECT_NEAR (rta.phase[k], 0.0f, 0.05f) << "bin " << k;

    EXPECT_TRUE (rta.displaySpectrum.empty() && rta.levelHistory.empty()) << "the RTA readings are not touched";

    r.delayOutOfRange = true;
    rta.setSmoothingChoice (4);   // unsmoothed, so the phase shown is the phase taken
    rta.processTransferResult (r);
    ASSERT_EQ (rta.phase.size(), static_cast<size_t> (bins));
    for (size_t k : { size_t { 10 }, size_t { 1000 }, size_t { 8000 } })
        EXPECT_NEAR (rta.phase[k], r.phaseDeg[k], 1e-3f) << "bin " << k << ": nothing taken out of a flagged result";
}

// Smoothing is the shared rule with bin 0 left alone; a width of 0 ("FFT") changes nothing.
TEST (RtaSmoothing, BinZeroIsNeverChanged)
{
    std::vector<float> s (1000);
    for (size_t k = 0; k < s.size(); ++k)
        s[k] = (k % 2 == 0) ? 0.0f : -20.0f;
    s[0] = 7.0f;

    auto unsmoothed = s;
    RtaProcessing::smoothFractionalOctave (unsmoothed, fs, 0.0f);
    EXPECT_EQ (unsmoothed, s);

    RtaProcessing::smoothFractionalOctave (s, fs, 1.0f / 3.0f);
    EXPECT_EQ (s[0], 7.0f);
    EXPECT_EQ (s[1], -20.0f) << "a window of one bin keeps its value";
    // Bin 500's window, bins 445 .. 561, holds 58 even bins at 0 dB and 59 odd ones at -20 dB.
    EXPECT_NEAR (s[500], 10.0 * std::log10 ((58.0 + 59.0 * 0.01) / 117.0), 1e-4);
}

//==================================================================================================
// The device thread stores the rate while the message thread's ticks read it (run under
// ThreadSanitizer too).
TEST_F (RtaProcessingTest, SampleRateCrossesFromTheDeviceThreadWithoutARace)
{
    testsupport::FixedAudioDevice device (44100.0, 256, 1, 2);
    std::atomic<bool> stop { false };
    std::atomic<int> starts { 0 };

    std::thread deviceThread ([&]
    {
        while (! stop.load())
        {
            rta.audioDeviceAboutToStart (&device);
            starts.fetch_add (1);
        }
    });

    const auto spectrum = flat (-40.0f);
    int ticks = 0;
    while (ticks < 200 || starts.load() < 200)
    {
        rta.processRtaFrame (spectrum);
        ++ticks;
    }

    stop = true;
    deviceThread.join();
    EXPECT_EQ (rta.sampleRate.load(), 44100.0);
}

} // namespace rta_processing_test
