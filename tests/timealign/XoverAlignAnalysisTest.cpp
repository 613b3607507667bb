// The crossover alignment's analysis (timealign/sweep/XoverAlignAnalysis) without a screen: records made
// from closed-form responses (Linkwitz-Riley pairs of Butterworth sections squared, pure delays and
// inversions), so that the expected sums, bands and recommendations are known independently of the
// code under test.
#include "core/Utf8.h"
#include "timealign/sweep/XoverAlignAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <optional>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace xover_align_analysis_test
{

namespace
{
    using namespace XoverAlignAnalysis;
    using Response = std::function<std::complex<double> (double hz)>;

    constexpr double pi = 3.14159265358979323846;
    constexpr double fs = 48000.0;
    constexpr size_t bins = 8193;               // an FFT of 16384: bins 2.93 Hz apart
    const std::complex<double> j (0.0, 1.0);

    // Second-order Butterworth low-pass at fc, squared: one side of a 24 dB/oct Linkwitz-Riley pair.
    std::complex<double> lowPass4 (double hz, double fc)
    {
        const auto s = j * hz / fc;
        const auto b2 = 1.0 / (s * s + std::sqrt (2.0) * s + 1.0);
        return b2 * b2;
    }

    std::complex<double> highPass4 (double hz, double fc)
    {
        const auto s = j * hz / fc;
        return lowPass4 (hz, fc) * s * s * s * s;
    }

    double binHz (size_t k) { return static_cast<double> (k) * fs / 2.0 / static_cast<double> (bins - 1); }

    // A record as the sweep stores it: 0 dB at its 1 kHz bin, the level taken away there kept in
    // levelDb (with the offset a unity path reads) unless the take is an old one without it.
    Measured recordOf (const juce::String& name, const Response& response, bool withLevel = true)
    {
        Measured m;
        m.id = name.toLowerCase();
        m.name = name;
        m.sampleRate = fs;

        const auto at1k = 20.0 * std::log10 (std::abs (response (binHz (static_cast<size_t> (std::lround (1000.0 / binHz (1)))))));

        for (size_t k = 0; k < bins; ++k)
        {
            const auto h = response (std::max (binHz (k), 1.0e-3));
            m.magDb.push_back (static_cast<float> (20.0 * std::log10 (std::abs (h) + 1.0e-30) - at1k));
            m.phaseDeg.push_back (static_cast<float> (std::arg (h) * 180.0 / pi));
        }

        if (withLevel)
            m.levelDb = static_cast<float> (at1k + 35.7);

        return m;
    }

    std::complex<double> delayed (std::complex<double> h, double hz, double ms)
    {
        return h * std::exp (-j * 2.0 * pi * hz * ms * 0.001);
    }

    double gridHz (int i) { return static_cast<double> (gridFrequency (i)); }

    // The frequency of the bin a grid point takes its value from.
    double binOf (float gridHz) { return binHz (static_cast<size_t> (std::lround (static_cast<double> (gridHz) / binHz (1)))); }

    size_t nearestGridPoint (double hz)
    {
        int best = 0;
        for (int i = 1; i < gridPoints; ++i)
            if (std::abs (std::log (gridHz (i) / hz)) < std::abs (std::log (gridHz (best) / hz)))
                best = i;
        return static_cast<size_t> (best);
    }

    const Trace& traceNamed (const View& view, const juce::String& name)
    {
        for (const auto& t : view.traces)
            if (t.name == name)
                return t;

        throw std::runtime_error ("no trace " + name.toStdString());
    }
}

TEST (XoverAlignAnalysis, GridAndCurves)
{
    EXPECT_FLOAT_EQ (gridFrequency (0), 20.0f);
    EXPECT_NEAR (gridFrequency (gridPoints - 1), 20000.0f, 0.01f);
    EXPECT_NEAR (gridFrequency (230), 2910.98f, 0.01f);

    // The nearest bin without interpolation, never bin 0; levels as linear amplitudes.
    Measured steps;
    steps.sampleRate = 1000.0;                  // 5 bins, 125 Hz apart: all but bin 1 out of reach below
    steps.magDb = { 60.0f, -20.0f, 0.0f, 6.0f, 20.0f };
    steps.phaseDeg = { 0.0f, 90.0f, 180.0f, -90.0f, 45.0f };

    const auto curve = makeCurve (steps);
    ASSERT_EQ (curve.freqHz.size(), static_cast<size_t> (gridPoints));
    EXPECT_FLOAT_EQ (curve.mag.front(), 0.1f);                     // 20 Hz rounds to bin 0, taken as bin 1
    EXPECT_NEAR (curve.phaseRad.front(), pi / 2.0, 1e-6);
    EXPECT_FLOAT_EQ (curve.mag.back(), 10.0f);                     // clamped to the last bin
    EXPECT_NEAR (curve.phaseRad.back(), pi / 4.0, 1e-6);

    // 4 bins are enough; 3 (in the shorter of the two curves) are not.
    steps.phaseDeg.resize (4);
    EXPECT_EQ (makeCurve (steps).freqHz.size(), static_cast<size_t> (gridPoints));
    steps.phaseDeg.resize (3);
    EXPECT_TRUE (makeCurve (steps).empty());
}

// The Part's cases of the search: the same curves under another id, inverted, 1 ms late.
TEST (XoverAlignAnalysis, SearchFindsTheDelayAndPolarityOfKnownPairs)
{
    const auto woofer = [] (double f) { return lowPass4 (f, 1000.0); };

    struct Case
    {
        const char* what;
        Response b;
        float delayMs;
        const char* delay;
        bool inverted;
    };

    const Case cases[] = {
        { "B equal to A", woofer, 0.0f, "0.00", false },
        { "B inverted", [&] (double f) { return -woofer (f); }, 0.0f, "0.00", true },
        { "B 1 ms late", [&] (double f) { return delayed (woofer (f), f, 1.0); }, -1.0f, "-1.00", false },
        { "B 0.37 ms early and inverted", [&] (double f) { return -delayed (woofer (f), f, -0.37); }, 0.37f, "0.37", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::vector<Measured> records { recordOf ("Woofer", woofer), recordOf ("Other", c.b) };
        const auto found = autoAlign (records, 1, 2);

        ASSERT_EQ (found.outcome, Alignment::Outcome::found);
        EXPECT_EQ (found.evaluations, 1202);
        EXPECT_NEAR (found.delayMs, c.delayMs, 1e-5f);
        EXPECT_EQ (found.inverted, c.inverted);

        // The recommendation restores the sum of two equal curves: twice one of them.
        const auto a = makeCurve (records[0]);
        EXPECT_NEAR (found.best / bandSumLevel (a, a, 0.0f, false, found.band.lo, found.band.hi), 1.0, 1e-3);

        const auto line = recommendationLine ("Other", found);
        EXPECT_TRUE (line.startsWith (u8 ("권장: Other 에 지연 ") + c.delay + " ms" + (c.inverted ? u8 (" + 극성 반전") : u8 (" (극성 그대로)"))))
            << line;
    }
}

// B equal to A: the band spans the grid points within 15 dB of the common maximum, the search
// keeps 0.00 ms and the polarity, and the gain over the plain sum is +0.0 dB. Inverted, the plain
// sum cancels across the band.
TEST (XoverAlignAnalysis, EqualAndInvertedPairs)
{
    const auto woofer = [] (double f) { return lowPass4 (f, 1000.0); };
    const std::vector<Measured> same { recordOf ("A", woofer), recordOf ("B", woofer) };

    // |LR4 low-pass| = 1 / (1 + (f/fc)^4) reaches -15 dB at fc * (10^0.75 - 1)^(1/4).
    const auto edgeHz = 1000.0 * std::pow (std::pow (10.0, 0.75) - 1.0, 0.25);
    int lastInside = 0;
    while (gridHz (lastInside + 1) < edgeHz)
        ++lastInside;

    const auto found = autoAlign (same, 1, 2);
    EXPECT_FLOAT_EQ (found.band.lo, 20.0f);
    EXPECT_FLOAT_EQ (found.band.hi, gridFrequency (lastInside));
    EXPECT_EQ (recommendationLine ("B", found),
               u8 ("권장: B 에 지연 0.00 ms (극성 그대로)   →  겹침 대역 ") + bandText (found.band) + u8 (" 합산 +0.0 dB"));

    const auto view = recompute (same, 1, 2, 0.0f, false);
    ASSERT_EQ (view.kind, View::Kind::analysed);
    EXPECT_EQ (view.resultLine, u8 ("겹침 대역 ") + bandText (found.band) + u8 ("      현재 설정 합산 이득 0.0 dB"));
    EXPECT_TRUE (bandText (found.band).startsWith ("20 Hz ~ ")) << bandText (found.band);

    const std::vector<Measured> inverted { recordOf ("A", woofer), recordOf ("B", [&] (double f) { return -woofer (f); }) };
    const auto flipped = recompute (inverted, 1, 2, 0.0f, false);
    const auto& plain = traceNamed (flipped, u8 ("보정 전 합"));
    const auto& alone = traceNamed (flipped, "A");

    for (size_t i = 0; i < plain.x.size(); ++i)
    {
        if (plain.x[i] >= flipped.band.lo && plain.x[i] <= flipped.band.hi)
        {
            EXPECT_LT (plain.y[i], alone.y[i] - 60.0f) << plain.x[i] << " Hz";
        }
    }

    EXPECT_EQ (flipped.resultLine.fromLastOccurrenceOf (" ", false, false), "dB");
    EXPECT_TRUE (flipped.resultLine.contains ("-0.0 dB") || flipped.resultLine.contains (u8 ("이득 0.0 dB"))) << flipped.resultLine;

    // With B inverted by hand the sum is whole again, the gain large and without a plus sign.
    const auto corrected = recompute (inverted, 1, 2, 0.0f, true);
    EXPECT_TRUE (corrected.resultLine.endsWith (u8 (" dB  (B 극성 반전)"))) << corrected.resultLine;
    EXPECT_FALSE (corrected.resultLine.contains ("+")) << corrected.resultLine;
}

// The four traces in drawing order, with their colours, names and widths; the sums as complex sums.
TEST (XoverAlignAnalysis, TracesAreTheChannelsAndBothSums)
{
    const std::vector<Measured> records { recordOf ("Mid", [] (double f) { return lowPass4 (f, 1000.0); }),
                                          recordOf ("Tweeter", [] (double f) { return highPass4 (f, 1000.0); }) };
    const auto view = recompute (records, 1, 2, 0.25f, false);
    ASSERT_EQ (view.traces.size(), 4u);

    const struct { const char* name; juce::uint32 colour; float width; } expected[] = {
        { "보정 전 합", 0x8c5e6b7b, 1.2f }, { "Mid", 0xff4fd1ff, 1.5f }, { "Tweeter", 0xffffb547, 1.5f }, { "합산", 0xff3ddc97, 2.6f } };

    for (size_t t = 0; t < 4; ++t)
    {
        EXPECT_EQ (view.traces[t].name, u8 (expected[t].name));
        EXPECT_EQ (view.traces[t].colour, expected[t].colour);
        EXPECT_FLOAT_EQ (view.traces[t].width, expected[t].width);
        ASSERT_EQ (view.traces[t].x.size(), static_cast<size_t> (gridPoints));
        ASSERT_EQ (view.traces[t].y.size(), static_cast<size_t> (gridPoints));
    }

    // The Linkwitz-Riley pair sums flat at 0 ms; 0.25 ms on B bends the corrected sum away from it
    // by what the closed form says.
    for (const double hz : { 300.0, 1000.0, 3000.0 })
    {
        const auto i = nearestGridPoint (hz);
        const double f = binOf (view.traces[0].x[i]);
        const auto truePlain = lowPass4 (f, 1000.0) + highPass4 (f, 1000.0);
        const auto trueCorrected = lowPass4 (f, 1000.0) + delayed (highPass4 (f, 1000.0), f, 0.25);
        const auto at1k = 20.0 * std::log10 (std::abs (lowPass4 (1000.0, 1000.0)));

        EXPECT_NEAR (view.traces[0].y[i], 20.0 * std::log10 (std::abs (truePlain)) - at1k, 0.05) << hz;
        EXPECT_NEAR (view.traces[3].y[i], 20.0 * std::log10 (std::abs (trueCorrected)) - at1k, 0.05) << hz;
    }
}

// Exactly one grid point qualifies: no band, in recompute and in the search.
TEST (XoverAlignAnalysis, OneQualifyingPointIsNoBand)
{
    // Both channels at 0 dB in the bins nearest grid point 150 only, 40 dB down everywhere else.
    const auto f150 = static_cast<double> (gridFrequency (150));
    const auto lonely = [f150] (double f) { return std::complex<double> (std::abs (f - f150) < 4.0 ? 1.0 : 0.01); };
    const std::vector<Measured> records { recordOf ("A", lonely), recordOf ("B", lonely) };

    const auto band = findOverlapBand (makeCurve (records[0]), makeCurve (records[1]));
    EXPECT_FLOAT_EQ (band.lo, gridFrequency (150));
    EXPECT_FLOAT_EQ (band.hi, gridFrequency (150));
    EXPECT_FALSE (band.exists());

    const auto view = recompute (records, 1, 2, 0.0f, false);
    EXPECT_EQ (view.kind, View::Kind::analysed);
    EXPECT_EQ (view.traces.size(), 4u);
    EXPECT_EQ (view.resultLine, u8 ("두 채널이 겹치는 대역이 없습니다 — 크로스오버가 서로 떨어져 있으면 정합할 것이 없습니다."));

    const auto found = autoAlign (records, 1, 2);
    EXPECT_EQ (found.outcome, Alignment::Outcome::noBand);
    EXPECT_EQ (found.evaluations, 0);
    EXPECT_EQ (cannotAlignText(), u8 ("겹치는 대역이 없어 자동 정합을 할 수 없습니다."));

    // And the band helper itself: nothing inside, different lengths, empty curves.
    const auto a = makeCurve (records[0]);
    EXPECT_EQ (bandSumLevel (a, a, 0.0f, false, 30000.0f, 40000.0f), -1.0e9f);
    EXPECT_EQ (bandSumLevel (a, Curve {}, 0.0f, false, 20.0f, 20000.0f), -1.0e9f);
    auto shorter = a;
    shorter.freqHz.pop_back();
    shorter.mag.pop_back();
    shorter.phaseRad.pop_back();
    EXPECT_EQ (bandSumLevel (a, shorter, 0.0f, false, 20.0f, 20000.0f), -1.0e9f);
}

TEST (XoverAlignAnalysis, SelectionsThatCannotBeAnalysed)
{
    const auto woofer = [] (double f) { return lowPass4 (f, 1000.0); };
    const std::vector<Measured> two { recordOf ("A", woofer), recordOf ("B", woofer) };
    auto stub = two;
    stub[1].magDb.resize (3);

    struct Case
    {
        const char* what;
        std::vector<Measured> records;
        int idA, idB;
        View::Kind kind;
        juce::String line;
    };

    const Case cases[] = {
        { "no records", {}, 0, 0, View::Kind::noSelection, u8 ("타임 얼라인먼트 › 측정에서 두 개 이상의 채널을 측정하세요.") },
        { "one record", { two[0] }, 1, 0, View::Kind::noSelection, u8 ("타임 얼라인먼트 › 측정에서 두 개 이상의 채널을 측정하세요.") },
        { "the same record twice", two, 2, 2, View::Kind::noSelection, u8 ("서로 다른 두 채널을 선택하세요.") },
        { "nothing selected in B", two, 1, 0, View::Kind::noSelection, u8 ("서로 다른 두 채널을 선택하세요.") },
        { "an id past the list", two, 1, 3, View::Kind::noSelection, u8 ("서로 다른 두 채널을 선택하세요.") },
        { "a record of 3 bins", stub, 1, 2, View::Kind::unchanged, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto view = recompute (c.records, c.idA, c.idB, 0.0f, false);
        EXPECT_EQ (view.kind, c.kind);
        EXPECT_EQ (view.resultLine, c.line);
        EXPECT_TRUE (view.traces.empty());
        EXPECT_EQ (autoAlign (c.records, c.idA, c.idB).outcome, Alignment::Outcome::nothing);
    }
}

TEST (XoverAlignAnalysis, NumberFormatsOfTheTexts)
{
    // The band reads as every frequency range; the gain line never carries a plus sign, the
    // recommendation does for a gain of zero or more, and a negative value that rounds to zero
    // keeps its minus.
    EXPECT_EQ (bandText ({ 999.999f, 2000.0f }), "1 ~ 2 kHz");

    const Band band { 452.3f, 2910.98f };
    EXPECT_EQ (gainLine (band, 3.04f, false), u8 ("겹침 대역 452 Hz ~ 2.91 kHz      현재 설정 합산 이득 3.0 dB"));
    EXPECT_EQ (gainLine (band, -0.04f, true), u8 ("겹침 대역 452 Hz ~ 2.91 kHz      현재 설정 합산 이득 -0.0 dB  (B 극성 반전)"));

    const auto withGain = [&] (float delayMs, bool inverted, float best, float plain)
    {
        Alignment a;
        a.outcome = Alignment::Outcome::found;
        a.delayMs = delayMs;
        a.inverted = inverted;
        a.best = best;
        a.plain = plain;
        a.band = band;
        return recommendationLine (u8 ("트위터"), a);
    };

    EXPECT_EQ (withGain (-1.2f, true, 2.0f, 1.0f), u8 ("권장: 트위터 에 지연 -1.20 ms + 극성 반전   →  겹침 대역 452 Hz ~ 2.91 kHz 합산 +6.0 dB"));
    EXPECT_EQ (withGain (0.0f, false, 1.0f, 1.0f), u8 ("권장: 트위터 에 지연 0.00 ms (극성 그대로)   →  겹침 대역 452 Hz ~ 2.91 kHz 합산 +0.0 dB"));
    EXPECT_EQ (withGain (-0.001f, false, 0.5f, 1.0f), u8 ("권장: 트위터 에 지연 -0.00 ms (극성 그대로)   →  겹침 대역 452 Hz ~ 2.91 kHz 합산 -6.0 dB"));
}

// The mend: a tweeter crossed at 3 kHz and 4 dB below the mid. Each take is stored at 0 dB at its
// own 1 kHz bin, where the tweeter is some 40 dB down; summed as stored it would stand tens of dB
// too loud. With the levels restored the curves and the sum are the true ones, up to one common
// offset: the louder take at 1 kHz (the mid) keeps its stored curve.
TEST (XoverAlignAnalysis, TakesAreSummedAtTheirRecordedLevels)
{
    const auto mid = [] (double f) { return lowPass4 (f, 3000.0); };
    const auto tweeter = [] (double f) { return highPass4 (f, 3000.0) * std::pow (10.0, -4.0 / 20.0); };
    const std::vector<Measured> records { recordOf ("Mid", mid), recordOf ("Tweeter", tweeter) };

    const auto offsets = levelOffsets (records[0], records[1]);
    ASSERT_TRUE (offsets.known);
    EXPECT_EQ (offsets.a, 0.0f);
    EXPECT_LT (offsets.b, -30.0f);

    const auto view = recompute (records, 1, 2, 0.0f, false);
    ASSERT_EQ (view.kind, View::Kind::analysed);
    EXPECT_TRUE (view.levelsKnown);

    const auto at1kMid = 20.0 * std::log10 (std::abs (mid (1000.0)));
    const auto trueDb = [&] (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h)) - at1kMid; };

    for (const double hz : { 300.0, 3000.0, 8000.0 })
    {
        const auto i = nearestGridPoint (hz);
        const double f = binOf (view.traces[0].x[i]);
        EXPECT_NEAR (traceNamed (view, "Mid").y[i], trueDb (mid (f)), 0.05) << hz;
        EXPECT_NEAR (traceNamed (view, "Tweeter").y[i], trueDb (tweeter (f)), 0.05) << hz;
        EXPECT_NEAR (traceNamed (view, u8 ("합산")).y[i], trueDb (mid (f) + tweeter (f)), 0.05) << hz;
    }

    // The gains are ratios of sums, so the common offset leaves them alone.
    auto louder = records;
    for (auto& r : louder)
        *r.levelDb += 12.0f;
    EXPECT_EQ (recompute (louder, 1, 2, 0.3f, true).resultLine, recompute (records, 1, 2, 0.3f, true).resultLine);

    // A take without the level: both summed as stored, and the screen says so.
    for (const int without : { 0, 1 })
    {
        SCOPED_TRACE (without);
        auto old = records;
        old[static_cast<size_t> (without)].levelDb.reset();

        EXPECT_FALSE (levelOffsets (old[0], old[1]).known);
        const auto stored = recompute (old, 1, 2, 0.0f, false);
        ASSERT_EQ (stored.kind, View::Kind::analysed);
        EXPECT_FALSE (stored.levelsKnown);

        const auto i = nearestGridPoint (3000.0);
        const auto bin = static_cast<size_t> (std::lround (static_cast<double> (stored.traces[0].x[i]) / binHz (1)));
        EXPECT_NEAR (traceNamed (stored, "Tweeter").y[i], old[1].magDb[bin], 1e-4f);
        EXPECT_GT (traceNamed (stored, "Tweeter").y[i] - traceNamed (view, "Tweeter").y[i], 30.0f);
    }

    EXPECT_TRUE (levelNote (false).contains (u8 ("상대 레벨을 알 수 없습니다")));
    EXPECT_NE (levelNote (true), levelNote (false));
}

TEST (XoverAlignAnalysis, RecordsFromTheSweepResults)
{
    Session::Measurement m;
    m.id = "fl_tw";
    m.name = u8 ("프론트 좌측 트위터");
    m.colour = 0xff5eead4;
    m.ir = { 1.0f, 0.5f };
    m.magDb = { 0.0f, 1.0f, 2.0f, 3.0f };
    m.phaseDeg = { 10.0f, 20.0f, 30.0f, 40.0f };
    m.sampleRate = 44100.0;
    m.delayMs = 1.25f;
    m.levelDb = 31.5f;

    auto old = m;
    old.id = "fl_mw";
    old.levelDb.reset();

    const auto records = fromResults ({ m, old });
    ASSERT_EQ (records.size(), 2u);
    EXPECT_EQ (records[0].id, m.id);
    EXPECT_EQ (records[0].name, m.name);
    EXPECT_EQ (records[0].colour, m.colour);
    EXPECT_EQ (records[0].magDb, m.magDb);
    EXPECT_EQ (records[0].phaseDeg, m.phaseDeg);
    EXPECT_EQ (records[0].sampleRate, m.sampleRate);
    EXPECT_EQ (records[0].delayMs, m.delayMs);
    EXPECT_EQ (records[0].levelDb, std::optional<float> (31.5f));
    EXPECT_EQ (records[1].id, "fl_mw");
    EXPECT_FALSE (records[1].levelDb.has_value());
}

} // namespace xover_align_analysis_test
