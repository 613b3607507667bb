/*
 * Arranges the screens into stages and groups once, then answers where a screen sits, which one to
 * reopen and how far the work stages have come. buildStages supplies the empty frame,
 * navigationTable has the screen table's rows placed into it, and the lookups read the finished
 * result. rememberScreen and stageCompletion both go through locateScreen, so a screen missing
 * from the table is neither remembered nor counted. The navigation memory belongs to the caller.
 */
#include "shell/NavigationTable.h"

#include "core/Utf8.h"
#include "shell/ScreenTable.h"

#include <initializer_list>

namespace
{
    NavStage makeStage (const char* name, const char* title, int icon, std::initializer_list<const char*> groupLabels)
    {
        NavStage s { u8 (name), u8 (title), icon, {} };

        for (const auto* label : groupLabels)
            s.groups.push_back ({ u8 (label), {} });

        return s;
    }

    // The stages and their groups; which screens a group holds, and in what order, the screen table
    // says.
    NavigationTable buildStages()
    {
        return {
            makeStage ("준비", "1단계 · 준비", 0, { "장치 · 마이크", "채널 구성", "크로스오버", "목표 곡선", "기준 레벨" }),
            makeStage ("레벨", "2단계 · 레벨", 1, { "레벨 매칭", "음상 · 센터" }),
            makeStage ("시간", "3단계 · 시간", 2, { "타임 얼라인먼트", "크로스오버 정렬" }),
            makeStage ("응답", "4단계 · 응답", 3, { "RTA", "EQ", "목표 대비 점수" }),
            makeStage ("검증", "5단계 · 검증", 4, { "전/후 비교", "응답 분석", "왜율", "실내 음향" }),
            makeStage ("리포트", "6단계 · 리포트", 5, { "저장 · 리포트" }),
            makeStage ("도구", "도구", 6, { "오실로스코프", "임피던스" }),
            makeStage ("도움말", "도움말", 7, { "사용설명서" }),
        };
    }

    // The signs are tested before the casts, because a negative index turned into size_t would
    // become a huge one, and the stage is tested before its groups are read.
    bool inTable (int stage, int group)
    {
        const auto& t = navigationTable();
        return stage >= 0 && stage < static_cast<int> (t.size())
            && group >= 0 && group < static_cast<int> (t[static_cast<size_t> (stage)].groups.size());
    }
}

const NavigationTable& navigationStages()
{
    static const NavigationTable stages = buildStages();
    return stages;
}

const NavigationTable& navigationTable()
{
    static const NavigationTable table = []
    {
        // jassert checks in debug builds only; a release build arranges the rows without it.
        jassert (screenTableFaults (screenTable(), navigationStages()).isEmpty());
        return arrangeScreens (navigationStages(), screenTable());
    }();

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

    // Two entries per screen: one shown in stage 1, group 0 stores its key under "1:0" and the
    // text "0" under "S1", so the stage later leads to the group and the group to the screen.
    memory[navGroupMemoryKey (loc.stage, loc.group)] = screenKey;
    memory[navStageMemoryKey (loc.stage)] = juce::String (loc.group);
}

int rememberedGroup (const NavMemory& memory, int stage)
{
    const auto it = memory.find (navStageMemoryKey (stage));
    // Text that does not start with a number reads as 0. The index is not compared with the table
    // here; rememberedScreen does that.
    return it != memory.end() ? it->second.getIntValue() : 0;
}

juce::String rememberedScreen (const NavMemory& memory, int stage, int group)
{
    if (! inTable (stage, group))
        return {};

    const auto it = memory.find (navGroupMemoryKey (stage, group));

    if (it != memory.end())
        return it->second;

    // Needs at least one item in the group: inTable has checked only the indices, and front() of
    // an empty vector is undefined.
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

        // Drops unknown keys (stage -1) and the screens of the tools and help stages, which have
        // no fraction.
        if (k < 0 || k >= numWorkStages)
            continue;

        const auto ks = static_cast<size_t> (k);
        ++total[ks];

        // 0 = pass, 1 = pass with a warning; a failed or unchecked step is not done.
        if (i < stepStates.size() && stepStates[i] >= 0 && stepStates[i] < 2)
            ++done[ks];
    }

    // A stage without steps keeps 0, which also avoids dividing by a zero total. Three steps of
    // one stage with the states 0, 1 and 2 count as two done, a fraction of 0.667.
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
