/*
 * Ties each screen class to a key, a factory and a navigation place, and derives the navigation's
 * items and the key list from those rows. arrangeScreens lays rows into the groups by position,
 * while screenTableFaults examines the same kind of input and puts into words what arrangeScreens
 * passes over silently: skipped rows, overwritten positions and blank slots. Both use one bounds
 * test, so given the same stages they agree on which rows count as placed. The row table and the
 * key list are built on first use and then shared by reference.
 */
#include "shell/ScreenTable.h"

#include "analysis/OscilloscopePanel.h"
#include "analysis/RTAPanel.h"
#include "analysis/SoundMeterPanel.h"
#include "analysis/SpectrogramPanel.h"
#include "core/Utf8.h"
#include "distortion/AcousticsPanel.h"
#include "distortion/DistortionPanel.h"
#include "distortion/ImpedancePanel.h"
#include "distortion/THDPanel.h"
#include "help/ManualPanel.h"
#include "levels/ChannelCenterPanel.h"
#include "levels/DashPositionPanel.h"
#include "levels/ImagingPanel.h"
#include "levels/LRLevelPanel.h"
#include "levels/LevelMatchPanel.h"
#include "levels/PinkNoisePanel.h"
#include "levels/SPLPanel.h"
#include "setup/ChannelsPanel.h"
#include "setup/DevicePanel.h"
#include "setup/ReferenceLevelPanel.h"
#include "session/SessionPanel.h"
#include "shell/ScreenPlaceholder.h"
#include "timealign/ComparePanel.h"
#include "timealign/DelayCalcPanel.h"
#include "timealign/SweepPanel.h"
#include "timealign/WaterfallPanel.h"
#include "timealign/XoverAlignPanel.h"
#include "tuning/ChannelTargetPanel.h"
#include "tuning/EQRecommendPanel.h"
#include "tuning/LiveEQPanel.h"
#include "tuning/TargetPanel.h"
#include "tuning/XoverPanel.h"

#include <algorithm>
#include <map>
#include <set>

// Has the ScreenFactory signature, so a row can name it where makeScreen would stand. It uses
// neither engine nor model and notes nothing in the wired screens.
std::unique_ptr<juce::Component> makePlaceholder (AudioEngine&, SessionModel&, const juce::String& key, WiredScreens&)
{
    return std::make_unique<ScreenPlaceholder> (key);
}

// The enumerators count from prepare = 0, so their order has to match the order of the stages.
// With response = 3, the place { response, 1, 1 } of "liveeq" is the second tab in the second
// group of the fourth stage. Moving a row changes the creation and key order but not where its tab
// appears.
const ScreenTable& screenTable()
{
    // Stages of the navigation, by index.
    enum : int { prepare, levels, timing, response, verify, report, tools, help };

    // Rows in creation order: the main component makes the screens in it and destroys them in
    // reverse. Where a screen sits in the navigation is its place (stage, group, position).
    static const ScreenTable table {
        // key              factory                             stage    group position  tab label
        { "liveeq",         makeScreen<LiveEQPanel>,            { response, 1, 1 }, "실시간 보정" },
        { "rta",            makeScreen<RTAPanel>,               { response, 0, 0 }, "실시간" },
        { "scope",          makeScreen<OscilloscopePanel>,      { tools,    0, 0 }, "오실로스코프" },
        { "sweep",          makeScreen<SweepPanel>,             { timing,   0, 0 }, "측정" },
        { "levelmatch",     makeScreen<LevelMatchPanel>,        { levels,   0, 0 }, "채널별" },
        { "device",         makeScreen<DevicePanel>,            { prepare,  0, 0 }, "장치 · 마이크" },
        { "reflevel",       makeScreen<ReferenceLevelPanel>,    { prepare,  4, 0 }, "기준 레벨" },
        { "session",        makeScreen<SessionPanel>,           { report,   0, 0 }, "저장 · 리포트" },
        { "waterfall",      makeScreen<WaterfallPanel>,         { verify,   1, 1 }, "워터폴 · 위상" },
        { "thd",            makeScreen<THDPanel>,               { verify,   2, 1 }, "단일음 · IMD" },
        { "impedance",      makeScreen<ImpedancePanel>,         { tools,    1, 0 }, "임피던스" },
        { "distortion",     makeScreen<DistortionPanel>,        { verify,   2, 0 }, "전 대역" },
        { "target",         makeScreen<TargetPanel>,            { prepare,  3, 0 }, "목표 곡선" },
        { "xover",          makeScreen<XoverPanel>,             { prepare,  2, 0 }, "크로스오버" },
        { "spl",            makeScreen<SPLPanel>,               { response, 2, 0 }, "차 전체" },
        { "delay_calc",     makeScreen<DelayCalcPanel>,         { timing,   0, 1 }, "거리로 계산" },
        { "eq_recommend",   makeScreen<EQRecommendPanel>,       { response, 1, 0 }, "자동 추천" },
        { "channel_target", makeScreen<ChannelTargetPanel>,     { response, 2, 1 }, "유닛별" },
        { "pinknoise",      makeScreen<PinkNoisePanel>,         { response, 0, 1 }, "핑크노이즈" },
        { "lr_level",       makeScreen<LRLevelPanel>,           { levels,   0, 1 }, "좌우 비교" },
        { "imaging",        makeScreen<ImagingPanel>,           { levels,   1, 0 }, "운전석 측정" },
        { "dashpos",        makeScreen<DashPositionPanel>,      { levels,   1, 1 }, "대시보드 5지점" },
        { "channelcenter",  makeScreen<ChannelCenterPanel>,     { levels,   1, 2 }, "채널별 센터" },
        { "spectrogram",    makeScreen<SpectrogramPanel>,       { response, 0, 2 }, "스펙트로그램" },
        { "channels",       makeScreen<ChannelsPanel>,          { prepare,  1, 0 }, "채널 구성" },
        { "soundmeter",     makeScreen<SoundMeterPanel>,        { verify,   1, 0 }, "종합" },
        { "acoustics",      makeScreen<AcousticsPanel>,         { verify,   3, 0 }, "실내 음향" },
        { "compare",        makeScreen<ComparePanel>,           { verify,   0, 0 }, "전/후 비교" },
        { "xoveralign",     makeScreen<XoverAlignPanel>,        { timing,   1, 0 }, "크로스오버 정렬" },
        { "manual",         makeScreen<ManualPanel>,            { help,     0, 0 }, "사용설명서" },
    };

    return table;
}

//==================================================================================================
namespace
{
    // The stage is checked before the group because the group test indexes with it. The item has
    // no upper limit here, since groups grow to fit their rows; only a negative one is refused.
    bool placedInStages (const NavLocation& place, const NavigationTable& stages)
    {
        return place.stage >= 0 && place.stage < static_cast<int> (stages.size())
            && place.group >= 0 && place.group < static_cast<int> (stages[static_cast<size_t> (place.stage)].groups.size())
            && place.item >= 0;
    }

    juce::String describe (const ScreenRow& row)
    {
        return "\"" + juce::String (row.key) + "\"";
    }
}

// Works on a copy of the stages, so the caller's table stays unchanged. Rows may come in any
// order: "liveeq" asks for position 1 before "eq_recommend" asks for position 0 of the same group,
// so the group first grows to two slots and the earlier one is filled later.
NavigationTable arrangeScreens (const NavigationTable& stages, const ScreenTable& rows)
{
    auto table = stages;

    for (const auto& row : rows)
    {
        if (! placedInStages (row.place, table))
            continue;

        auto& items = table[static_cast<size_t> (row.place.stage)].groups[static_cast<size_t> (row.place.group)].items;
        const auto position = static_cast<size_t> (row.place.item);

        // Growing only when needed keeps items already set by earlier rows. A position that no row
        // claims remains a default-made item.
        if (items.size() <= position)
            items.resize (position + 1);

        // When two rows claim one position, the later row replaces the earlier one without notice;
        // screenTableFaults reports that case.
        items[position] = { u8 (row.key), u8 (row.tabLabel) };
    }

    return table;
}

// Collects faults instead of stopping at the first. The first pass judges rows one by one and
// gathers their positions by group; the second judges each group, which is only possible once all
// rows have been seen.
juce::StringArray screenTableFaults (const ScreenTable& rows, const NavigationTable& stages)
{
    juce::StringArray faults;
    std::set<juce::String> keys;
    std::map<std::pair<int, int>, std::vector<int>> positions; // (stage, group) -> positions placed there

    for (const auto& row : rows)
    {
        const juce::String key (row.key);

        // insert() returns false in second for a key already in the set, so the first row with a
        // key passes and each repeat is reported.
        if (key.isEmpty())
            faults.add ("a row without a key");
        else if (! keys.insert (key).second)
            faults.add ("key " + describe (row) + " appears more than once");

        if (row.create == nullptr)
            faults.add (describe (row) + " has no factory");

        // A row with a bad key or no factory still counts as placed, so its group is not also
        // reported as empty or gapped.
        if (placedInStages (row.place, stages))
            positions[{ row.place.stage, row.place.group }].push_back (row.place.item);
        else
            faults.add (describe (row) + " is placed outside the navigation (stage " + juce::String (row.place.stage)
                        + ", group " + juce::String (row.place.group) + ", position " + juce::String (row.place.item) + ")");
    }

    for (size_t s = 0; s < stages.size(); ++s)
        for (size_t g = 0; g < stages[s].groups.size(); ++g)
        {
            const auto where = "stage " + juce::String (static_cast<int> (s)) + ", group " + juce::String (static_cast<int> (g));
            // Looking up a group without rows yields an empty list, which the next test reports.
            // The list is a copy, so sorting leaves the map as it was.
            auto placed = positions[{ static_cast<int> (s), static_cast<int> (g) }];

            if (placed.empty())
            {
                faults.add (where + " holds no screen");
                continue;
            }

            // After sorting, a complete group reads 0, 1, 2 and so on, so each value must equal
            // its index. Positions 0 and 2 fail at index 1 (a gap); 0, 1, 1 fail at index 2 (a
            // repeat).
            std::sort (placed.begin(), placed.end());

            for (size_t i = 0; i < placed.size(); ++i)
                if (placed[i] != static_cast<int> (i))
                {
                    faults.add (where + ": positions are not 0.." + juce::String (static_cast<int> (placed.size()) - 1)
                                + " each once");
                    // One text covers the whole group, as a single gap would shift every later
                    // position and repeat the message.
                    break;
                }
        }

    return faults;
}

const juce::StringArray& ScreenKeys::all()
{
    // The lambda runs once, on the first call, and builds the row table too if nothing has asked
    // for it yet.
    static const juce::StringArray keys = []
    {
        juce::StringArray k;

        for (const auto& row : screenTable())
            k.add (row.key);

        return k;
    }();

    return keys;
}
