#include "shell/NavigationTable.h"

#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    struct ExpectedGroup
    {
        const char* label;
        std::vector<std::pair<const char*, const char*>> items;
    };

    struct ExpectedStage
    {
        const char* name;
        const char* title;
        int icon;
        std::vector<ExpectedGroup> groups;
    };

    const std::vector<ExpectedStage>& expectedTable()
    {
        static const std::vector<ExpectedStage> t {
            { "준비", "1단계 · 준비", 0,
              { { "장치 · 마이크", { { "device", "장치 · 마이크" } } },
                { "채널 구성", { { "channels", "채널 구성" } } },
                { "크로스오버", { { "xover", "크로스오버" } } },
                { "목표 곡선", { { "target", "목표 곡선" } } },
                { "기준 레벨", { { "reflevel", "기준 레벨" } } } } },
            { "레벨", "2단계 · 레벨", 1,
              { { "레벨 매칭", { { "levelmatch", "채널별" }, { "lr_level", "좌우 비교" } } },
                { "음상 · 센터", { { "imaging", "운전석 측정" }, { "dashpos", "대시보드 5지점" }, { "channelcenter", "채널별 센터" } } } } },
            { "시간", "3단계 · 시간", 2,
              { { "타임 얼라인먼트", { { "sweep", "측정" }, { "delay_calc", "거리로 계산" } } },
                { "크로스오버 정렬", { { "xoveralign", "크로스오버 정렬" } } } } },
            { "응답", "4단계 · 응답", 3,
              { { "RTA", { { "rta", "실시간" }, { "pinknoise", "핑크노이즈" }, { "spectrogram", "스펙트로그램" } } },
                { "EQ", { { "eq_recommend", "자동 추천" }, { "liveeq", "실시간 보정" } } },
                { "목표 대비 점수", { { "spl", "차 전체" }, { "channel_target", "유닛별" } } } } },
            { "검증", "5단계 · 검증", 4,
              { { "전/후 비교", { { "compare", "전/후 비교" } } },
                { "응답 분석", { { "soundmeter", "종합" }, { "waterfall", "워터폴 · 위상" } } },
                { "왜율", { { "distortion", "전 대역" }, { "thd", "단일음 · IMD" } } },
                { "실내 음향", { { "acoustics", "실내 음향" } } } } },
            { "리포트", "6단계 · 리포트", 5, { { "저장 · 리포트", { { "session", "저장 · 리포트" } } } } },
            { "도구", "도구", 6, { { "오실로스코프", { { "scope", "오실로스코프" } } }, { "임피던스", { { "impedance", "임피던스" } } } } },
            { "도움말", "도움말", 7, { { "사용설명서", { { "manual", "사용설명서" } } } } },
        };
        return t;
    }

    // The 30 screens the main component creates.
    const std::set<juce::String> allScreens {
        "liveeq", "rta", "scope", "sweep", "levelmatch", "device", "reflevel", "session", "waterfall", "thd",
        "impedance", "distortion", "target", "xover", "spl", "delay_calc", "eq_recommend", "channel_target",
        "pinknoise", "lr_level", "imaging", "dashpos", "channelcenter", "spectrogram", "channels", "soundmeter",
        "acoustics", "compare", "xoveralign", "manual"
    };

    // Screen keys of the 19 AUTO steps in flow order; three steps have no screen.
    const std::vector<juce::String> autoStepScreens {
        "", "device", "reflevel", "soundmeter", "channels", "xover", "", "sweep", "distortion", "",
        "levelmatch", "channel_target", "sweep", "channelcenter", "xoveralign", "rta", "eq_recommend",
        "liveeq", "session"
    };

    constexpr int pass = 0, warn = 1, fail = 2, unknown = 3;
}

TEST (NavigationTable, ContentIsExactlyTheEightStages)
{
    const auto& table = navigationTable();
    const auto& expected = expectedTable();
    ASSERT_EQ (table.size(), expected.size());

    for (size_t s = 0; s < expected.size(); ++s)
    {
        SCOPED_TRACE ("stage " + std::to_string (s));
        const auto& st = table[s];
        const auto& ex = expected[s];
        EXPECT_EQ (st.name, u8 (ex.name));
        EXPECT_EQ (st.title, u8 (ex.title));
        EXPECT_EQ (st.iconIndex, ex.icon);
        ASSERT_EQ (st.groups.size(), ex.groups.size());

        for (size_t g = 0; g < ex.groups.size(); ++g)
        {
            SCOPED_TRACE ("group " + std::to_string (g));
            EXPECT_EQ (st.groups[g].label, u8 (ex.groups[g].label));
            ASSERT_EQ (st.groups[g].items.size(), ex.groups[g].items.size());

            for (size_t i = 0; i < ex.groups[g].items.size(); ++i)
            {
                EXPECT_EQ (st.groups[g].items[i].screenKey, u8 (ex.groups[g].items[i].first));
                EXPECT_EQ (st.groups[g].items[i].label, u8 (ex.groups[g].items[i].second));
            }
        }
    }

    // Built once: every call hands out the same table.
    EXPECT_EQ (&navigationTable(), &table);
}

TEST (NavigationTable, EveryScreenOccursExactlyOnce)
{
    std::multiset<juce::String> keys;

    for (const auto& st : navigationTable())
        for (const auto& g : st.groups)
            for (const auto& it : g.items)
                keys.insert (it.screenKey);

    EXPECT_EQ (keys.size(), 30u);
    EXPECT_EQ (std::set<juce::String> (keys.begin(), keys.end()), allScreens);

    for (const auto& k : allScreens)
        EXPECT_EQ (keys.count (k), 1u) << k;
}

TEST (NavigationTable, LocateFindsEveryItemWhereItSits)
{
    const auto& table = navigationTable();

    for (size_t s = 0; s < table.size(); ++s)
        for (size_t g = 0; g < table[s].groups.size(); ++g)
            for (size_t i = 0; i < table[s].groups[g].items.size(); ++i)
            {
                const auto& key = table[s].groups[g].items[i].screenKey;
                EXPECT_EQ (locateScreen (key), (NavLocation { static_cast<int> (s), static_cast<int> (g), static_cast<int> (i) })) << key;
            }

    struct Case { const char* key; NavLocation loc; };
    const Case cases[] = {
        { "xover",    { 0, 2, 0 } },
        { "thd",      { 4, 2, 1 } },
        { "manual",   { 7, 0, 0 } },
        { "lr_level", { 1, 0, 1 } },
        { "auto",     { -1, -1, -1 } },
        { "",         { -1, -1, -1 } },
        { "XOVER",    { -1, -1, -1 } }, // keys are case-sensitive
        { "xover ",   { -1, -1, -1 } },
        { "demo",     { -1, -1, -1 } },
    };

    for (const auto& c : cases)
    {
        const auto loc = locateScreen (c.key);
        EXPECT_EQ (loc.stage, c.loc.stage) << c.key;
        EXPECT_EQ (loc.group, c.loc.group) << c.key;
        EXPECT_EQ (loc.item, c.loc.item) << c.key;
    }
}

TEST (NavigationMemory, KeyFormats)
{
    EXPECT_EQ (navGroupMemoryKey (1, 0), "1:0");
    EXPECT_EQ (navGroupMemoryKey (4, 3), "4:3");
    EXPECT_EQ (navGroupMemoryKey (12, 10), "12:10");
    EXPECT_EQ (navStageMemoryKey (3), "S3");
    EXPECT_EQ (navStageMemoryKey (0), "S0");
}

TEST (NavigationMemory, RemembersLastScreenOfGroupAndLastGroupOfStage)
{
    NavMemory memory;

    // The first screen at start-up.
    rememberScreen (memory, "device");
    EXPECT_EQ (memory, (NavMemory { { "0:0", "device" }, { "S0", "0" } }));

    // Screens outside the table leave no trace.
    rememberScreen (memory, "auto");
    rememberScreen (memory, "");
    EXPECT_EQ (memory.size(), 2u);

    // From "lr_level" to stage 0 and back to stage 1 returns to "lr_level"; so does its group tab.
    rememberScreen (memory, "lr_level");
    EXPECT_EQ (memory["1:0"], "lr_level");
    EXPECT_EQ (memory["S1"], "0");

    ASSERT_EQ (rememberedGroup (memory, 0), 0);
    const auto stage0Screen = rememberedScreen (memory, 0, rememberedGroup (memory, 0));
    EXPECT_EQ (stage0Screen, "device");
    rememberScreen (memory, stage0Screen);

    EXPECT_EQ (rememberedScreen (memory, 1, rememberedGroup (memory, 1)), "lr_level");
    EXPECT_EQ (rememberedScreen (memory, 1, 0), "lr_level");

    // A later group of the same stage becomes the stage's remembered group.
    rememberScreen (memory, "channelcenter");
    EXPECT_EQ (rememberedGroup (memory, 1), 1);
    EXPECT_EQ (rememberedScreen (memory, 1, 1), "channelcenter");
    EXPECT_EQ (rememberedScreen (memory, 1, 0), "lr_level");
}

TEST (NavigationMemory, DefaultsAndOutOfRangeRequests)
{
    const NavMemory empty;

    EXPECT_EQ (rememberedGroup (empty, 3), 0);
    EXPECT_EQ (rememberedScreen (empty, 3, 1), "eq_recommend"); // first item of a group never visited
    EXPECT_EQ (rememberedScreen (empty, 4, 3), "acoustics");

    struct Case { int stage, group; };
    for (const auto c : { Case { -1, 0 }, Case { 8, 0 }, Case { 0, -1 }, Case { 0, 5 }, Case { 7, 1 } })
        EXPECT_TRUE (rememberedScreen (empty, c.stage, c.group).isEmpty()) << c.stage << ":" << c.group;
}

TEST (StageCompletion, CountsAutoStepsPerWorkStage)
{
    // Everything passed: every stage with steps is complete. The counts per stage are 4, 2, 3, 4, 2
    // and 1, which shows as 3/4 once one of stage 0's steps is taken back.
    std::vector<int> states (autoStepScreens.size(), pass);
    EXPECT_EQ (stageCompletion (autoStepScreens, states), (std::vector<float> { 1, 1, 1, 1, 1, 1 }));

    states[5] = unknown; // "xover"
    EXPECT_FLOAT_EQ (stageCompletion (autoStepScreens, states)[0], 0.75f);

    states.assign (autoStepScreens.size(), fail);
    states[7] = warn; // one of the two "sweep" steps
    const auto f = stageCompletion (autoStepScreens, states);
    EXPECT_FLOAT_EQ (f[2], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (f[0], 0.0f);

    // Steps without a screen count nowhere: passing only them changes nothing.
    states.assign (autoStepScreens.size(), unknown);
    states[0] = states[6] = states[9] = pass;
    EXPECT_EQ (stageCompletion (autoStepScreens, states), std::vector<float> (6, 0.0f));
}

TEST (StageCompletion, Stage0FillsAsItsStepsAreConfirmed)
{
    std::vector<int> states (autoStepScreens.size(), unknown);
    states[1] = pass; // device
    states[2] = pass; // reflevel
    states[4] = warn; // channels

    auto f = stageCompletion (autoStepScreens, states);
    EXPECT_FLOAT_EQ (f[0], 0.75f);
    EXPECT_FALSE (stageCompletedFlags (f)[0]);

    states[5] = pass; // xover
    f = stageCompletion (autoStepScreens, states);
    EXPECT_FLOAT_EQ (f[0], 1.0f);
    EXPECT_EQ (stageCompletedFlags (f), (std::vector<bool> { true, false, false, false, false, false }));
}

TEST (StageCompletion, ShortOrMissingStatesAndForeignScreens)
{
    // No states recorded yet: nothing is done, nothing divides by zero.
    EXPECT_EQ (stageCompletion (autoStepScreens, {}), std::vector<float> (6, 0.0f));
    EXPECT_EQ (stageCompletion ({}, {}), std::vector<float> (6, 0.0f));

    // States only for the first two steps: the rest count as not done.
    const auto f = stageCompletion (autoStepScreens, { pass, pass });
    EXPECT_FLOAT_EQ (f[0], 0.25f);

    // Tools, help and unknown screens count nowhere; out-of-range states are not done.
    const auto g = stageCompletion ({ "scope", "manual", "nowhere", "session", "xover" }, { pass, pass, pass, -1, 7 });
    EXPECT_EQ (g, std::vector<float> (6, 0.0f));
}

TEST (StageCompletion, CompletedFlagsNeedMoreThan0999)
{
    EXPECT_EQ (stageCompletedFlags ({ 0.999f, 0.9991f, 1.0f, 0.0f, 0.5f, 1.0f }),
               (std::vector<bool> { false, true, true, false, false, true }));
    EXPECT_EQ (stageCompletedFlags ({ 1.0f }), (std::vector<bool> { true, false, false, false, false, false }));
}
