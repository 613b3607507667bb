// The EQ recommendation's rules without a screen: side detection, channel choices and keys, the
// power average, the targets, the settings, and the texts of the table and the copied CSV.

#include "core/EqFit.h"
#include "core/FilterSections.h"
#include "core/Utf8.h"
#include "session/model/SessionModel.h"
#include "tuning/eqrecommend/EqRecommendAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    using Side = EqRecommend::Side;
    using Calc = EqRecommendAnalysis;

    // A channel that reads levelDb at every bin, points bins over 0 .. 24 kHz.
    Calc::Measured flatChannel (const juce::String& id, const juce::String& name, float levelDb, size_t points = 4097)
    {
        return { id, name, std::vector<float> (points, levelDb), 48000.0 };
    }

    juce::StringArray labelsOf (const std::vector<Calc::Option>& options)
    {
        juce::StringArray labels;
        for (const auto& o : options)
            labels.add (o.label);
        return labels;
    }
}

//==================================================================================================
TEST (EqRecommendRules, SideDetection)
{
    struct Case { const char* name; const char* base; Side side; };
    const Case cases[] = {
        { "Front Left", "Front", Side::left },
        { "Front Right", "Front", Side::right },
        { "TW-R", "TW", Side::right },
        { "Front_L", "Front", Side::left },
        { "front r", "front", Side::right },              // case-insensitive
        { "  Mid - Left  ", "Mid", Side::left },          // trimmed, separators before the suffix dropped
        { "Ch1L", "Ch1", Side::left },                     // a digit is not a letter
        { "Door 좌", "Door", Side::left },
        { "Door_우", "Door", Side::right },
        { "Door좌", "Door좌", Side::none },                // the letter before the suffix
        { "앞좌", "앞좌", Side::none },                    // a Hangul letter counts as one
        { "Bright", "Bright", Side::none },                // "right" inside a word
        { "FL", "FL", Side::none },
        { "L", "L", Side::none },                          // not longer than the suffix
        { "Sub", "Sub", Side::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = EqRecommend::detectSide (u8 (c.name));
        EXPECT_EQ (s.base, u8 (c.base));
        EXPECT_EQ (s.side, c.side);
    }
}

TEST (EqRecommendRules, ChannelChoicesAndTheirKeys)
{
    // One channel: only itself.
    const auto one = Calc::buildOptions ({ flatChannel ("fl", "Front L", 0.0f) });
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0].label, "Front L");
    EXPECT_EQ (Calc::keyOf (&one[0]), "fl");

    // A pair: both channels, their average (left id first), every channel.
    const auto pair = Calc::buildOptions ({ flatChannel ("fr", "Front R", 0.0f), flatChannel ("fl", "Front L", 0.0f) });
    EXPECT_EQ (labelsOf (pair), juce::StringArray ("Front R", "Front L", u8 ("Front 좌우 평균"), u8 ("전체 채널 평균 (공통 EQ)")));
    EXPECT_EQ (pair[2].channelIds, juce::StringArray ("fl", "fr"));
    EXPECT_TRUE (pair[3].channelIds.isEmpty());
    EXPECT_EQ (Calc::keyOf (&pair[2]), "fl+fr");
    EXPECT_EQ (Calc::keyOf (&pair[3]), "*");
    EXPECT_EQ (Calc::keyOf (nullptr), "");

    // Bases compare case-sensitively; a left channel pairs with every right one of its base.
    const auto mixed = Calc::buildOptions ({ flatChannel ("a", "Door L", 0.0f), flatChannel ("b", "door R", 0.0f),
                                             flatChannel ("c", "Door-Right", 0.0f), flatChannel ("d", "Door R", 0.0f),
                                             flatChannel ("e", "Sub", 0.0f) });
    EXPECT_EQ (labelsOf (mixed), juce::StringArray ("Door L", "door R", "Door-Right", "Door R", "Sub", u8 ("Door 좌우 평균"),
                                                   u8 ("Door 좌우 평균"), u8 ("전체 채널 평균 (공통 EQ)")));
    EXPECT_EQ (mixed[5].channelIds, juce::StringArray ("a", "c"));
    EXPECT_EQ (mixed[6].channelIds, juce::StringArray ("a", "d"));

    EXPECT_TRUE (Calc::buildOptions ({}).empty());
}

//==================================================================================================
TEST (EqRecommendRules, PowerAverageOnTheGrid)
{
    SessionModel model;
    Calc calc { model };
    calc.measured = { flatChannel ("a", "A", 0.0f), flatChannel ("b", "B", -10.0f), flatChannel ("c", "C", 6.0f, 3) };
    std::vector<float> f, db;

    // The grid: 20 Hz times 2^(1/48) steps, up to 20 kHz.
    ASSERT_TRUE (calc.averageResponse ({ "A", juce::StringArray ("a") }, f, db));
    ASSERT_EQ (f.size(), 479u);
    EXPECT_FLOAT_EQ (f.front(), 20.0f);
    EXPECT_NEAR (f[48], 40.0f, 1e-3f);
    EXPECT_LE (f.back(), 20000.0f);
    EXPECT_GT (f.back() * std::pow (2.0f, 1.0f / 48.0f), 20000.0f);
    for (auto v : db)
        ASSERT_NEAR (v, 0.0f, 1e-4f);

    struct Case { juce::StringArray ids; float expectedDb; };
    const Case cases[] = {
        { juce::StringArray ("a", "b"), static_cast<float> (10.0 * std::log10 ((1.0 + 0.1) / 2.0)) },   // power, not dB, mean
        { juce::StringArray ("a", "c"), static_cast<float> (10.0 * std::log10 (0.5)) },                 // three points: divisor only
        { juce::StringArray(), static_cast<float> (10.0 * std::log10 ((1.0 + 0.1) / 3.0)) },              // every channel
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ids.joinIntoString ("+"));
        ASSERT_TRUE (calc.averageResponse ({ "x", c.ids }, f, db));
        EXPECT_NEAR (db[100], c.expectedDb, 1e-3f);
        EXPECT_NEAR (db[400], c.expectedDb, 1e-3f);
    }

    // Only short channels: the floor of 1e-30, -300 dB.
    ASSERT_TRUE (calc.averageResponse ({ "c", juce::StringArray ("c") }, f, db));
    EXPECT_NEAR (db[200], -300.0f, 1e-3f);

    // Nothing measured among the ids: false, and the output is left alone.
    f = { 1.0f };
    EXPECT_FALSE (calc.averageResponse ({ "z", juce::StringArray ("z") }, f, db));
    EXPECT_EQ (f, std::vector<float> { 1.0f });
}

// A channel with a step at 1 kHz: a grid point reads the power mean of the bins within 1/96
// octave of it, so it follows the measurement bin for bin where the bins are dense.
TEST (EqRecommendRules, AverageFollowsTheChannelsShape)
{
    SessionModel model;
    Calc calc { model };
    auto m = flatChannel ("a", "A", 0.0f, 65537);
    auto step = m.magDb.values();
    for (size_t i = 0; i < step.size(); ++i)
        step[i] = static_cast<double> (i) * 24000.0 / 65536.0 < 1000.0 ? -6.0f : 3.0f;
    m.magDb = step;
    calc.measured = { m };

    std::vector<float> f, db;
    ASSERT_TRUE (calc.averageResponse ({ "A", {} }, f, db));
    for (size_t k = 0; k < f.size(); ++k)
    {
        if (f[k] < 980.0f)
        {
            ASSERT_NEAR (db[k], -6.0f, 1e-4f) << f[k];
        }
        if (f[k] > 1020.0f)
        {
            ASSERT_NEAR (db[k], 3.0f, 1e-4f) << f[k];
        }
    }
}

//==================================================================================================
TEST (EqRecommendRules, TargetsAndTheirFallbacks)
{
    std::vector<float> f, db;
    EqRecommend::harmanInCarTarget (f, db);
    ASSERT_EQ (f.size(), 120u);
    ASSERT_EQ (db.size(), 120u);
    for (size_t k = 0; k < f.size(); ++k)
    {
        if (f[k] <= 2000.0f)
        {
            EXPECT_EQ (db[k], 0.0f) << f[k];
        }
        if (k >= 12 && f[k - 12] >= 2000.0f)
        {
            EXPECT_NEAR (db[k] - db[k - 12], -3.0f, 1e-4f) << f[k];   // 3 dB per octave
        }
    }
    EXPECT_NEAR (db.back(), -3.0f * std::log2 (f.back() / 2000.0f), 1e-4f);

    SessionModel model;
    Calc calc { model };
    const std::vector<float> screenF { 20.0f, 20000.0f }, screenDb { 1.0f, 2.0f };
    const std::vector<float> copyF { 100.0f, 1000.0f, 10000.0f }, copyDb { 4.0f, 5.0f, 6.0f };
    const auto fromScreen = [&] (std::vector<float>& a, std::vector<float>& b) { a = screenF; b = screenDb; return true; };
    const auto noCurve = [] (std::vector<float>& a, std::vector<float>& b) { a.clear(); b.clear(); return false; };
    const auto unequal = [] (std::vector<float>& a, std::vector<float>& b) { a = { 1.0f, 2.0f }; b = { 1.0f }; return true; };

    struct Case
    {
        const char* what;
        int choice;
        std::function<bool (std::vector<float>&, std::vector<float>&)> provider;
        bool storedCopy;
        size_t points;
        float firstDb;
    };
    const Case cases[] = {
        { "the target screen's curve", EqRecommend::currentTarget, fromScreen, true, 2, 1.0f },
        { "no curve there: the stored copy", EqRecommend::currentTarget, noCurve, true, 3, 4.0f },
        { "a curve of unequal vectors: the stored copy", EqRecommend::currentTarget, unequal, true, 3, 4.0f },
        { "no provider: the stored copy", EqRecommend::currentTarget, nullptr, true, 3, 4.0f },
        { "neither: the in-car shape", EqRecommend::currentTarget, noCurve, false, 120, 0.0f },
        { "Harman In-Car ignores the screen", EqRecommend::harmanInCar, fromScreen, true, 120, 0.0f },
        { "flat", EqRecommend::flat, fromScreen, true, 120, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model.setAppliedTarget (c.storedCopy ? Session::TargetCurve { copyF, copyDb } : Session::TargetCurve {});
        ASSERT_TRUE (calc.targetFor (c.choice, c.provider, f, db));
        EXPECT_EQ (f.size(), c.points);
        EXPECT_EQ (db.size(), c.points);
        EXPECT_EQ (db.front(), c.firstDb);
        if (c.choice == EqRecommend::flat)
        {
            EXPECT_EQ (db.back(), 0.0f);
        }
    }
}

TEST (EqRecommendRules, SettingsFromTheControls)
{
    struct Case { int id; int bands; };
    const Case cases[] = { { 1, 5 }, { 2, 7 }, { 3, 10 }, { 4, 15 }, { 5, 31 }, { 0, 5 }, { 9, 31 } };
    for (const auto& c : cases)
        EXPECT_EQ (EqRecommend::makeSettings (c.id, 1.0f, 6.0f, 3.0f, 48000.0).bandCount, c.bands) << c.id;

    const auto s = EqRecommend::makeSettings (3, 1.5f, 9.0f, 2.5f, 44100.0);
    EXPECT_EQ (s.minCorrectionDb, 1.5f);
    EXPECT_EQ (s.maxCutDb, 9.0f);
    EXPECT_EQ (s.maxBoostDb, 2.5f);
    EXPECT_EQ (s.lowHz, 40.0f);
    EXPECT_EQ (s.highHz, 16000.0f);
    EXPECT_EQ (s.sampleRate, 44100.0);
    EXPECT_EQ (EqRecommend::makeSettings (3, 1.0f, 6.0f, 3.0f, 0.0).sampleRate, 48000.0);
}

//==================================================================================================
TEST (EqRecommendRules, CompactFrequencies)
{
    struct Case { float hz; const char* text; };
    const Case cases[] = {
        { 20.0f, "20" }, { 31.5f, "31.5" }, { 99.9f, "99.9" }, { 100.0f, "100" }, { 125.0f, "125" }, { 630.0f, "630" },
        { 1000.0f, "1k" }, { 1250.0f, "1.25k" }, { 6300.0f, "6.3k" }, { 9990.0f, "9.99k" }, { 10000.0f, "10k" },
        { 12500.0f, "12.5k" }, { 15800.0f, "15.8k" }, { 20000.0f, "20k" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EqRecommend::compactFrequency (c.hz), c.text) << c.hz;

    EXPECT_EQ (EqRecommend::rangeText (40.0f, 16000.0f), u8 ("보정 범위 40 Hz ~ 16 kHz (스피커 재생 대역 밖은 건드리지 않음)"));
}

// The range above the table covers every band the table lists: a 16 kHz band set by a fit whose
// range ends at 15.8 kHz widens it to 16k; bands too small to be listed, and bands inside, do not.
TEST (EqRecommendRules, TheRangeCoversTheListedBands)
{
    const auto text = [] (const char* range) { return u8 ("보정 범위 ") + u8 (range) + u8 (" (스피커 재생 대역 밖은 건드리지 않음)"); };
    struct Case { const char* what; std::vector<std::pair<size_t, float>> bands; const char* range; };
    const Case cases[] = {
        { "no band", {}, "40 Hz ~ 15.8 kHz" },
        { "bands inside", { { 10, -3.0f }, { 20, 2.0f } }, "40 Hz ~ 15.8 kHz" },
        { "a 16 kHz band", { { 29, -2.5f } }, "40 Hz ~ 16 kHz" },
        { "31.5 Hz and 16 kHz", { { 2, 1.5f }, { 29, -2.5f } }, "31.5 Hz ~ 16 kHz" },
        { "too small to list", { { 2, 0.04f }, { 29, -0.04f } }, "40 Hz ~ 15.8 kHz" },
    };
    for (const auto& c : cases)
    {
        GraphicEqGains gains {};
        for (const auto& [band, db] : c.bands)
            gains[band] = db;
        EXPECT_EQ (EqRecommend::rangeText (40.0f, 15800.0f, gains), text (c.range)) << c.what;
    }
}

TEST (EqRecommendRules, CopiedTableAndBandRows)
{
    GraphicEqGains gains {};
    gains[0] = 0.1f;     // 20 Hz
    gains[2] = -2.5f;    // 31.5 Hz
    gains[10] = 0.04f;   // 200 Hz: below the shown step
    gains[17] = 1.0f;    // 1 kHz
    gains[18] = -0.05f;  // 1.25 kHz: exactly the shown step
    gains[30] = 3.0f;    // 20 kHz

    EXPECT_EQ (EqRecommend::csvText (gains), "Freq(Hz),Gain(dB),Q\n"
                                             "20.0,0.1,1.41\n"
                                             "31.5,-2.5,1.41\n"
                                             "1000,1.0,1.41\n"
                                             "1250,-0.1,1.41\n"   // -0.05 in single precision rounds away
                                             "20000,3.0,1.41\n");
    EXPECT_EQ (EqRecommend::csvText ({}), "Freq(Hz),Gain(dB),Q\n");

    const auto rows = EqRecommend::bandRows (gains);
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0].frequency, "20 Hz");
    EXPECT_EQ (rows[0].gain, "+0.1 dB");
    EXPECT_TRUE (rows[0].boost);
    EXPECT_EQ (rows[1].frequency, "31.5 Hz");
    EXPECT_EQ (rows[1].gain, "-2.5 dB");
    EXPECT_FALSE (rows[1].boost);
    EXPECT_EQ (rows[2].frequency, "1 kHz");
    EXPECT_EQ (rows[2].gain, "+1.0 dB");
    EXPECT_EQ (rows[4].frequency, "20 kHz");
    EXPECT_TRUE (EqRecommend::bandRows ({}).empty());

    EXPECT_EQ (EqRecommend::tableTitle(), u8 ("권장 EQ (실시간 보정 31밴드, Q 1.41)"));
    EXPECT_EQ (EqRecommend::dipNote ({ 1250.0f, 7.25f, 0.2f }),
               u8 ("1.25 kHz 좁은 딥 −7.3 dB — EQ로 메우지 않음. 딜레이·극성·마이크 위치를 확인하세요."));
    EXPECT_EQ (EqRecommend::dipNote ({ 63.0f, 12.0f, 0.2f }),
               u8 ("63 Hz 좁은 딥 −12.0 dB — EQ로 메우지 않음. 딜레이·극성·마이크 위치를 확인하세요."));
    // A dip the fit finds between grid points reads rounded, never with the float's own digits.
    EXPECT_EQ (EqRecommend::dipNote ({ 130.713f, 7.19522f, 0.2f }),
               u8 ("131 Hz 좁은 딥 −7.2 dB — EQ로 메우지 않음. 딜레이·극성·마이크 위치를 확인하세요."));
    EXPECT_EQ (EqRecommend::dipNote ({ 12500.0f, 3.0f, 0.2f }),
               u8 ("12.5 kHz 좁은 딥 −3.0 dB — EQ로 메우지 않음. 딜레이·극성·마이크 위치를 확인하세요."));
}

//==================================================================================================
// The crossovers set on the crossover screen: where each channel plays, the band a choice of
// channels plays in together, and the fit's range kept inside it.
TEST (EqRecommendRules, PassBandsFromTheCrossoversSet)
{
    XoverSettingsMap crossovers;
    crossovers["tw"].hpfHz = 3000.0f;
    crossovers["wf"].hpfHz = 50.0f;
    crossovers["wf"].lpfHz = 2200.0f;
    crossovers["sub"].lpfHz = 80.0f;
    crossovers["off"] = {};   // both filters off: plays everywhere

    struct Case { const char* what; juce::StringArray ids; float from, to; };
    const Case cases[] = {
        { "a tweeter's high-pass", juce::StringArray ("tw"), 3000.0f, 0.0f },
        { "a woofer's two corners", juce::StringArray ("wf"), 50.0f, 2200.0f },
        { "a channel without a crossover", juce::StringArray ("none"), 0.0f, 0.0f },
        { "both filters off", juce::StringArray ("off"), 0.0f, 0.0f },
        { "woofer and tweeter: the tweeter leaves the top open", juce::StringArray ("wf", "tw"), 50.0f, 0.0f },
        { "sub and woofer", juce::StringArray ("sub", "wf"), 0.0f, 2200.0f },
        { "one without a crossover opens both sides", juce::StringArray ("tw", "none"), 0.0f, 0.0f },
        { "no channel", juce::StringArray(), 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto band = EqRecommend::unitedPassBand (crossovers, c.ids);
        EXPECT_EQ (band.fromHz, c.from);
        EXPECT_EQ (band.toHz, c.to);
        EXPECT_EQ (band.bounded(), c.from > 0.0f || c.to > 0.0f);
    }

    const auto settings = EqRecommend::makeSettings (3, 1.0f, 6.0f, 3.0f, 48000.0);
    const auto tweeter = EqRecommend::withinPassBand (settings, { 3000.0f, 0.0f });
    EXPECT_EQ (tweeter.lowHz, 3000.0f);
    EXPECT_EQ (tweeter.highHz, 16000.0f);
    const auto sub = EqRecommend::withinPassBand (settings, { 10.0f, 80.0f });
    EXPECT_EQ (sub.lowHz, 40.0f);   // never below the fit's own range
    EXPECT_EQ (sub.highHz, 80.0f);

    EXPECT_EQ (EqRecommend::rangeText (3000.0f, 16000.0f, GraphicEqGains {}, true),
               u8 ("보정 범위 3 ~ 16 kHz (크로스오버 대역 밖은 건드리지 않음)"));
    EXPECT_EQ (EqRecommend::rangeText (40.0f, 16000.0f, GraphicEqGains {}, false), EqRecommend::rangeText (40.0f, 16000.0f));
}

// At each frequency the average takes only the channels whose crossover lets it through: a
// tweeter measured before its high-pass was in the car says nothing about the bass.
TEST (EqRecommendRules, AverageKeepsEachChannelToItsPassBand)
{
    SessionModel model;
    XoverSettingsMap crossovers;
    crossovers["tw"].hpfHz = 3000.0f;
    crossovers["wf"].lpfHz = 2200.0f;
    model.setCrossovers (crossovers);

    Calc calc { model };
    calc.measured = { flatChannel ("tw", "Tweeter", 10.0f), flatChannel ("wf", "Woofer", 0.0f), flatChannel ("fr", "Full", -10.0f) };
    std::vector<float> f, db;

    const auto at = [&] (float hz)
    {
        size_t best = 0;
        for (size_t k = 0; k < f.size(); ++k)
            if (std::abs (std::log2 (f[k] / hz)) < std::abs (std::log2 (f[best] / hz)))
                best = k;
        return db[best];
    };
    const auto mean = [] (std::initializer_list<double> levels)
    {
        double sum = 0.0;
        for (auto l : levels)
            sum += std::pow (10.0, l / 10.0);
        return static_cast<float> (10.0 * std::log10 (sum / static_cast<double> (levels.size())));
    };

    ASSERT_TRUE (calc.averageResponse ({ "x", juce::StringArray ("tw", "wf") }, f, db));
    EXPECT_NEAR (at (100.0f), 0.0f, 1e-3f);                    // the woofer alone
    EXPECT_NEAR (at (6000.0f), 10.0f, 1e-3f);                  // the tweeter alone
    EXPECT_NEAR (at (2500.0f), mean ({ 10.0, 0.0 }), 1e-3f);   // neither: both

    // A channel without a crossover plays everywhere.
    ASSERT_TRUE (calc.averageResponse ({ "x", {} }, f, db));
    EXPECT_NEAR (at (100.0f), mean ({ 0.0, -10.0 }), 1e-3f);
    EXPECT_NEAR (at (6000.0f), mean ({ 10.0, -10.0 }), 1e-3f);
    EXPECT_NEAR (at (2500.0f), -10.0f, 1e-3f);
}

// A tweeter with a bass resonance, a broad dip at 1 kHz and a peak at 6.3 kHz, measured before its
// 3 kHz high-pass was in the car: with the crossover set, only the peak is corrected.
TEST (EqRecommendRules, NoCorrectionOutsideTheCrossoverBand)
{
    GraphicEqGains shape {};
    shape[7] = 6.0f;     // 100 Hz
    shape[17] = -5.0f;   // 1 kHz
    shape[25] = 5.0f;    // 6.3 kHz
    auto tweeter = flatChannel ("tw", "Tweeter", 0.0f, 8193);
    auto shaped = tweeter.magDb.values();
    for (size_t i = 0; i < shaped.size(); ++i)
        shaped[i] = static_cast<float> (graphicEqResponseDb (shape, 48000.0, static_cast<double> (std::max<size_t> (i, 1)) * 24000.0 / 8192.0));
    tweeter.magDb = shaped;

    const auto settings = EqRecommend::makeSettings (3, 1.0f, 6.0f, 3.0f, 48000.0);
    const auto& centres = isoThirdOctaveCentres();
    for (const float hp : { 0.0f, 3000.0f })
    {
        SCOPED_TRACE (hp);
        SessionModel model;
        XoverSettingsMap crossovers;
        crossovers["tw"].hpfHz = hp;
        model.setCrossovers (crossovers);
        Calc calc { model };
        calc.measured = { tweeter };
        calc.options = Calc::buildOptions (calc.measured);
        ASSERT_TRUE (calc.calculateFor (0, EqRecommend::flat, settings, false, {}));

        const auto& gains = calc.result.gainsDb;
        EXPECT_LT (gains[25], -2.0f);
        if (hp > 0.0f)
        {
            for (size_t band = 0; band < gains.size(); ++band)
            {
                if (centres[band] < hp)
                {
                    EXPECT_EQ (gains[band], 0.0f) << centres[band] << " Hz";
                }
            }
            EXPECT_GE (calc.result.fromHz, hp);
            EXPECT_TRUE (calc.passBand.bounded());
        }
        else
        {
            // Without it the bass and the dip below the tweeter's band are corrected.
            EXPECT_LT (gains[7], -2.0f);
            EXPECT_GT (gains[17], 1.0f);
            EXPECT_FALSE (calc.passBand.bounded());
        }
    }
}

//==================================================================================================
// The sweep screen's records as the recommendation reads them: one per record, in order, each
// curve the take's own.
TEST (EqRecommendRules, MeasuredFromSweepRecords)
{
    Session::Measurement a;
    a.id = "fl";
    a.name = "Front L";
    a.magDb = { -1.0f, 0.0f, 2.0f };
    a.sampleRate = 44100.0;
    Session::Measurement b;
    b.id = "fr";

    const Session::Takes takes { a, b };
    const auto list = Calc::measuredFrom (takes);
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].magDb.data(), takes[0].magDb.data()) << "a copy of the curve";
    EXPECT_EQ (list[0].id, "fl");
    EXPECT_EQ (list[0].name, "Front L");
    EXPECT_EQ (list[0].magDb, a.magDb);
    EXPECT_EQ (list[0].sampleRate, 44100.0);
    EXPECT_EQ (list[1].id, "fr");
    EXPECT_TRUE (Calc::measuredFrom ({}).empty());
}

// The measured curves follow the model's results at once, hidden screen or not: takes the model
// replaced (a loaded session's) are never held here, to be freed whenever the screen is next shown.
TEST (EqRecommendRules, MeasuredFollowsTheResultsAndHoldsNoTakeReplaced)
{
    Session::Measurement a;
    a.id = "fl";
    a.magDb = { -1.0f, 0.0f, 2.0f };
    SessionModel model;
    model.setResults ({ a });
    Calc calc { model };
    calc.readMeasured();
    const std::weak_ptr<const Session::Measurement> first = model.shareResults().front();

    a.id = "fr";
    model.setResults ({ a });
    EXPECT_TRUE (first.expired());
    ASSERT_EQ (calc.measured.size(), 1u);
    EXPECT_EQ (calc.measured[0].id, "fr");
}
