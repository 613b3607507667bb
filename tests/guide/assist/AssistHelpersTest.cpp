#include "AssistTestSupport.h"

#include <cmath>
#include <limits>

// The helpers the rules share and the order of the findings.

using namespace AssistTest;

namespace
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST (AssistText, NumbersAndFrequenciesRoundAsTheAssistantWritesThem)
{
    struct Row
    {
        double x;
        int n;
        const char* text;
    };
    const Row numbers[] {
        { -0.004, 2, "−0.00" }, { -0.4, 0, "0" }, { 3.456, 1, "3.5" }, { -0.3, 0, "0" }, { -0.3, 1, "−0.3" },
        { 1.5, 2, "1.50" }, { 14.96, 1, "15.0" }, { 0.5, 0, "0" }, { 1.5, 0, "2" }, { 2.5, 0, "2" }, { -2.5, 0, "−2" },
        { -3.5, -1, "−4" }, { 12.0, 2, "12.00" }, { 0.0, 1, "0.0" },
        // Crafted values: no integer conversion of a non-finite or huge value.
        { notANumber, 0, "--" }, { infinity, 2, "--" }, { -infinity, 0, "--" }, { 1.0e300, 0, "100000000000000000" },
    };
    for (const auto& r : numbers)
        EXPECT_EQ (Assist::formatNumber (r.x, r.n), u8 (r.text)) << r.x << " with " << r.n;

    const Row signedDb[] { { 0.0, 1, "+0.0 dB" }, { -2.5, 1, "−2.5 dB" }, { 3.0, 0, "+3 dB" }, { -0.04, 1, "−0.0 dB" }, { 6.0, 1, "+6.0 dB" }, { notANumber, 1, "-- dB" } };
    for (const auto& r : signedDb)
        EXPECT_EQ (Assist::formatSignedDb (r.x, r.n), u8 (r.text)) << r.x;

    const Row frequencies[] {
        // As every screen writes a frequency (LevelText::hertz), with the assistant's minus sign.
        { 63.0, 0, "63 Hz" }, { 62.5, 0, "62.5 Hz" }, { 999.4, 0, "999 Hz" }, { 999.5, 0, "1 kHz" }, { 1000.0, 0, "1 kHz" },
        { 2500.0, 0, "2.5 kHz" }, { 2236.07, 0, "2.24 kHz" }, { 9999.0, 0, "10 kHz" }, { 10000.0, 0, "10 kHz" },
        { 12500.0, 0, "12.5 kHz" }, { 13500.0, 0, "13.5 kHz" }, { -40.0, 0, "−40 Hz" }, { -0.01, 0, "0 Hz" },
        { notANumber, 0, "-- Hz" }, { infinity, 0, "-- Hz" }, { 1.0e300, 0, "-- Hz" },
    };
    for (const auto& r : frequencies)
        EXPECT_EQ (Assist::formatFrequency (r.x), u8 (r.text)) << r.x;

    // Never the ASCII hyphen for a negative number.
    EXPECT_FALSE (Assist::formatNumber (-7.25, 2).containsChar ('-'));
}

TEST (AssistHelpers, BandwidthToQAndUsableBand)
{
    const std::pair<double, double> q[] { { 1.0, 1.4142 }, { 0.05, 4.0 }, { 0.1, 4.0 }, { 3.0, 0.5 }, { 0.5, 2.8710 }, { 16.0 / 48.0, 4.0 } };
    for (const auto& [octaves, expected] : q)
        EXPECT_NEAR (Assist::octavesToQ (octaves), expected, 1e-4) << octaves;
    EXPECT_EQ (Assist::formatNumber (Assist::octavesToQ (0.5), 1), "2.9");

    struct Row
    {
        float hp, lp;
        double low, high;
    };
    const Row bands[] { { 0.0f, 0.0f, 40.0, 12000.0 }, { 2500.0f, 0.0f, 3500.0, 12000.0 }, { 70.0f, 3000.0f, 98.0, 3000.0 / 1.4 }, { 0.0f, 80.0f, 40.0, 80.0 / 1.4 } };
    for (const auto& r : bands)
    {
        double low = -1.0, high = -1.0;
        Assist::usableBand ({ r.hp, r.lp, 24, 24, 0, 0 }, low, high);
        EXPECT_DOUBLE_EQ (low, r.low) << r.hp;
        EXPECT_DOUBLE_EQ (high, r.high) << r.lp;
    }
}

TEST (AssistHelpers, TargetInterpolatesInLogFrequency)
{
    const std::vector<float> hz { 100.0f, 200.0f, 200.0f, 400.0f }, db { -2.0f, 1.0f, 5.0f, 9.0f };
    EXPECT_EQ (Assist::targetAt ({}, {}, 300.0), 0.0);
    EXPECT_EQ (Assist::targetAt (hz, db, 50.0), -2.0);        // below the first point: its level exactly
    EXPECT_EQ (Assist::targetAt (hz, db, 100.0), -2.0);
    EXPECT_EQ (Assist::targetAt (hz, db, 1000.0), 9.0);
    EXPECT_NEAR (Assist::targetAt (hz, db, std::sqrt (2.0) * 100.0), -0.5, 1e-9);  // half way in log frequency
    // At a repeated frequency the later of its points holds, and the step between them divides by
    // nothing smaller than 1e-12.
    EXPECT_NEAR (Assist::targetAt (hz, db, 200.0), 5.0, 1e-9);
    EXPECT_NEAR (Assist::targetAt (hz, db, std::sqrt (2.0) * 200.0), 7.0, 1e-9);
    EXPECT_TRUE (std::isfinite (Assist::targetAt ({ 100.0f, 100.0f }, { 0.0f, 4.0f }, 100.0)));
    EXPECT_EQ (Assist::targetAt (hz, db, notANumber), 9.0);
}

TEST (AssistHelpers, BandLevelAveragesBins68To1365AtTheTakesTrueLevel)
{
    // At 48 kHz with 8193 bins (2.93 Hz apart), 200 Hz..4 kHz are bins 68..1365: loud bins just
    // outside must not count, and the level is the curve's plus what its normalisation took away.
    Session::Measurement m;
    m.sampleRate = 48000.0;
    m.magDb.assign (8193, -100.0f);
    for (size_t i = 68; i <= 1365; ++i)
        m.magDb[i] = 0.0f;
    m.magDb[67] = m.magDb[1366] = 40.0f;
    m.levelDb = 35.7f;

    float level = -1.0f;
    ASSERT_TRUE (Assist::bandLevel (m, level));
    EXPECT_NEAR (level, 35.7f, 1e-4f);

    auto short7 = m;
    short7.magDb.resize (7);
    auto noRate = m;
    noRate.sampleRate = 0.0;
    auto noLevel = m;
    noLevel.levelDb.reset();    // a curve alone reads 0 dB at 1 kHz: no level to compare
    for (const auto* failing : { &short7, &noRate, &noLevel })
    {
        level = -1.0f;
        EXPECT_FALSE (Assist::bandLevel (*failing, level));
        EXPECT_EQ (level, -1.0f);
    }
}

TEST (AssistHelpers, PairsAndSubwoofersFollowTheCatalogue)
{
    ChannelCatalogue own { juce::File() };
    own.channels.push_back ({ "subtle_tw", "Subtle", "Front Left", "", {}, 0, 0, "", });
    own.channels.push_back ({ "door_l", "Door L", "Door Left", "", {}, 2, 0, "ghost", });

    EXPECT_TRUE (Assist::isSubChannel ("sub_c", own));
    EXPECT_TRUE (Assist::isSubChannel ("SubL", own));          // unknown to the catalogue: by its name
    EXPECT_FALSE (Assist::isSubChannel ("subtle_tw", own));    // known, a tweeter
    EXPECT_FALSE (Assist::isSubChannel ("fl_wf", own));

    AutoFlow::Context c;
    c.session.channels = { take ("fr_mw"), take ("door_l"), take ("fl_tw"), take ("fl_mw"), take ("xx_l"), take ("rl_tw"), take ("sub_l"), take ("sub_r") };
    const auto pairs = Assist::leftRightPairs (c, own);
    ASSERT_EQ (pairs.size(), 2u);   // fl_tw has no partner measured, door_l's partner is not in the list, xx_l is unknown
    EXPECT_EQ (pairs[0].first->id, "fl_mw");
    EXPECT_EQ (pairs[0].second->id, "fr_mw");
    EXPECT_EQ (pairs[1].first->id, "sub_l");
    EXPECT_EQ (pairs[1].second->id, "sub_r");

    // Crossovers: the snapshot's own, else the default of the unit's type.
    c.crossovers["fl_tw"] = { 3000.0f, 0.0f, 24, 24, 0, 0 };
    EXPECT_EQ (Assist::crossoverFor (c, "fl_tw", own).hpHz, 3000.0f);
    EXPECT_EQ (Assist::crossoverFor (c, "fr_tw", own).hpHz, 2500.0f);
    EXPECT_EQ (Assist::crossoverFor (c, "xx_l", own).lpHz, 0.0f);
}

TEST (AssistEvaluate, MostUrgentFirstAndTableOrderAmongEquals)
{
    AutoFlow::Context c;
    c.enabledChannels = 5;
    c.crossoverCount = 5;
    c.micCalibrated = true;
    c.micCurveLoaded = true;
    c.targetFreqs = { 20.0f, 20000.0f };
    c.targetDb = { 0.0f, 0.0f };
    auto inverted = [] (const char* id, float delay)
    {
        auto m = take (id, delay, 40.0f);
        m.polarityPositive = false;
        return m;
    };
    auto clipped = take ("fl_mr", 0.0f, 0.0f);
    clipped.clipped = true;
    c.session.channels = { inverted ("fr_tw", 1.0f), clipped, inverted ("fl_tw", 1.05f), take ("rl_tw", 1.2f) };

    const auto items = Assist::evaluate (c, catalogue());
    std::vector<juce::String> ids;
    for (const auto& i : items)
        ids.push_back (i.id + (i.id == "polarity_inverted" ? " " + i.title.upToFirstOccurrenceOf (" ", false, false) : ""));
    const std::vector<juce::String> expected {
        "device_closed", "overload", "polarity_inverted FR", "polarity_inverted FL",
        "reference_channel", "not_measured", "quality_ok",
    };
    ASSERT_EQ (ids, expected);
    EXPECT_TRUE (items[2].title.startsWith (u8 ("FR Tweeter")));   // list order, not name order
    EXPECT_TRUE (items[3].title.startsWith (u8 ("FL Tweeter")));

    // The same snapshot twice: the same findings, word for word.
    const auto again = Assist::evaluate (c, catalogue());
    ASSERT_EQ (again.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (again[i].title, items[i].title);
        ASSERT_EQ (again[i].evidence.size(), items[i].evidence.size());
        for (size_t k = 0; k < items[i].evidence.size(); ++k)
            EXPECT_EQ (again[i].evidence[k].text, items[i].evidence[k].text);
    }
}

TEST (AssistEvaluate, NothingOpenNothingMeasured)
{
    AutoFlow::Context c;
    c.enabledChannels = 2;
    runCases ({ { "device closed first, not_measured too", [] (AutoFlow::Context& x) { x.deviceOpen = false; x.enabledChannels = 2; },
                  { "device_closed", "not_measured" },
                  { { "device_closed", 9, "오디오 장치가 열려 있지 않아요", {} },
                    { "not_measured", 2, "아직 측정하지 않은 채널이 2개 있어요", { { "0 / 2 측정됨", false } } } } } });
    const auto items = Assist::evaluate (c, catalogue());
    ASSERT_FALSE (items.empty());
    EXPECT_EQ (items.front().id, "device_closed");
}
