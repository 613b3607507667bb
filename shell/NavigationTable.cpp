#include "shell/NavigationTable.h"

#include <initializer_list>
#include <utility>

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    NavGroup group (const char* label, std::initializer_list<std::pair<const char*, const char*>> items)
    {
        NavGroup g;
        g.label = u8 (label);

        for (const auto& [key, itemLabel] : items)
            g.items.push_back ({ u8 (key), u8 (itemLabel) });

        return g;
    }

    // A group holding one screen, labelled like the group.
    NavGroup single (const char* key, const char* label) { return group (label, { { key, label } }); }

    NavigationTable buildTable()
    {
        NavigationTable t;

        t.push_back ({ u8 ("준비"), u8 ("1단계 · 준비"), 0,
                       { single ("device", "장치 · 마이크"),
                         single ("channels", "채널 구성"),
                         single ("xover", "크로스오버"),
                         single ("target", "목표 곡선"),
                         single ("reflevel", "기준 레벨") } });

        t.push_back ({ u8 ("레벨"), u8 ("2단계 · 레벨"), 1,
                       { group ("레벨 매칭", { { "levelmatch", "채널별" }, { "lr_level", "좌우 비교" } }),
                         group ("음상 · 센터", { { "imaging", "운전석 측정" },
                                                { "dashpos", "대시보드 5지점" },
                                                { "channelcenter", "채널별 센터" } }) } });

        t.push_back ({ u8 ("시간"), u8 ("3단계 · 시간"), 2,
                       { group ("타임 얼라인먼트", { { "sweep", "측정" }, { "delay_calc", "거리로 계산" } }),
                         single ("xoveralign", "크로스오버 정렬") } });

        t.push_back ({ u8 ("응답"), u8 ("4단계 · 응답"), 3,
                       { group ("RTA", { { "rta", "실시간" }, { "pinknoise", "핑크노이즈" }, { "spectrogram", "스펙트로그램" } }),
                         group ("EQ", { { "eq_recommend", "자동 추천" }, { "liveeq", "실시간 보정" } }),
                         group ("목표 대비 점수", { { "spl", "차 전체" }, { "channel_target", "유닛별" } }) } });

        t.push_back ({ u8 ("검증"), u8 ("5단계 · 검증"), 4,
                       { single ("compare", "전/후 비교"),
                         group ("응답 분석", { { "soundmeter", "종합" }, { "waterfall", "워터폴 · 위상" } }),
                         group ("왜율", { { "distortion", "전 대역" }, { "thd", "단일음 · IMD" } }),
                         single ("acoustics", "실내 음향") } });

        t.push_back ({ u8 ("리포트"), u8 ("6단계 · 리포트"), 5, { single ("session", "저장 · 리포트") } });

        t.push_back ({ u8 ("도구"), u8 ("도구"), 6,
                       { single ("scope", "오실로스코프"), single ("impedance", "임피던스") } });

        t.push_back ({ u8 ("도움말"), u8 ("도움말"), 7, { single ("manual", "사용설명서") } });

        return t;
    }

    bool inTable (int stage, int group)
    {
        const auto& t = navigationTable();
        return stage >= 0 && stage < static_cast<int> (t.size())
            && group >= 0 && group < static_cast<int> (t[static_cast<size_t> (stage)].groups.size());
    }
}

const NavigationTable& navigationTable()
{
    static const NavigationTable table = buildTable();
    return table;
}

NavLocation locateScreen (const juce::String& screenKey)
{
    const auto& t = navigationTable();

    for (size_t s = 0; s < t.size(); ++s)
        for (size_t g = 0; g < t[s].groups.size(); ++g)
        {
            const auto& items = t[s].groups[g].items;

            for (size_t i = 0; i < items.size(); ++i)
                // juce::String's == compares code points, which for UTF-8 storage is byte equality.
                if (items[i].screenKey == screenKey)
                    return { static_cast<int> (s), static_cast<int> (g), static_cast<int> (i) };
        }

    return {};
}

juce::String navGroupMemoryKey (int stage, int group)
{
    return juce::String (stage) + ":" + juce::String (group);
}

juce::String navStageMemoryKey (int stage)
{
    return "S" + juce::String (stage);
}

void rememberScreen (NavMemory& memory, const juce::String& screenKey)
{
    const auto loc = locateScreen (screenKey);

    if (! loc.isValid())
        return;

    memory[navGroupMemoryKey (loc.stage, loc.group)] = screenKey;
    memory[navStageMemoryKey (loc.stage)] = juce::String (loc.group);
}

int rememberedGroup (const NavMemory& memory, int stage)
{
    const auto it = memory.find (navStageMemoryKey (stage));
    return it != memory.end() ? it->second.getIntValue() : 0;
}

juce::String rememberedScreen (const NavMemory& memory, int stage, int group)
{
    if (! inTable (stage, group))
        return {};

    const auto it = memory.find (navGroupMemoryKey (stage, group));

    if (it != memory.end())
        return it->second;

    return navigationTable()[static_cast<size_t> (stage)].groups[static_cast<size_t> (group)].items.front().screenKey;
}

std::vector<float> stageCompletion (const std::vector<juce::String>& stepScreenKeys,
                                    const std::vector<int>& stepStates)
{
    std::vector<int> total (numWorkStages, 0), done (numWorkStages, 0);

    for (size_t i = 0; i < stepScreenKeys.size(); ++i)
    {
        // Steps without a screen (the microphone placements, the preparation list) belong to no stage.
        if (stepScreenKeys[i].isEmpty())
            continue;

        const int k = locateScreen (stepScreenKeys[i]).stage;

        if (k < 0 || k >= numWorkStages)
            continue;

        const auto ks = static_cast<size_t> (k);
        ++total[ks];

        // 0 = pass, 1 = pass with a warning; a failed or unchecked step is not done.
        if (i < stepStates.size() && stepStates[i] >= 0 && stepStates[i] < 2)
            ++done[ks];
    }

    std::vector<float> fractions (numWorkStages, 0.0f);

    for (size_t k = 0; k < fractions.size(); ++k)
        if (total[k] > 0)
            fractions[k] = static_cast<float> (done[k]) / static_cast<float> (total[k]);

    return fractions;
}

std::vector<bool> stageCompletedFlags (const std::vector<float>& fractions)
{
    std::vector<bool> flags (numWorkStages, false);

    for (size_t k = 0; k < flags.size() && k < fractions.size(); ++k)
        flags[k] = fractions[k] > 0.999f;

    return flags;
}
