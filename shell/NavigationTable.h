#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// The fixed arrangement of the program's screens: eight stages, each with groups of screens. The
// stage rail, the top bar, the flow bar and the capture mode all read it; the main component uses
// it to find where the current screen sits and to remember the last screen of every group.

struct NavItem
{
    juce::String screenKey;
    juce::String label;
};

struct NavGroup
{
    juce::String label;
    std::vector<NavItem> items;
};

struct NavStage
{
    juce::String name;  // under the rail icon and on the flow bar
    juce::String title; // small heading of the top bar
    int iconIndex = 0;
    std::vector<NavGroup> groups;
};

using NavigationTable = std::vector<NavStage>;

struct NavLocation
{
    int stage = -1;
    int group = -1;
    int item = -1;

    bool isValid() const noexcept { return stage >= 0; }
    bool operator== (const NavLocation& o) const noexcept { return stage == o.stage && group == o.group && item == o.item; }
    bool operator!= (const NavLocation& o) const noexcept { return ! operator== (o); }
};

// Stages 0..5 are the numbered work stages (flow bar, AUTO progress); 6 and 7 are tools and help.
constexpr int numWorkStages = 6;

// Built once on first use, never changed. The items come from the screen table (ScreenTable.h).
const NavigationTable& navigationTable();

// The stages with their names, titles, icons and group labels, every group still empty: what the
// screen table's rows are placed into.
const NavigationTable& navigationStages();

// The first item whose screen key equals the key byte for byte; all -1 when there is none.
NavLocation locateScreen (const juce::String& screenKey);

//==================================================================================================
// Navigation memory: the last screen shown in every group and the last group used in every stage.

using NavMemory = std::map<juce::String, juce::String>;

// "1:0" for stage 1, group 0; holds a screen key.
juce::String navGroupMemoryKey (int stage, int group);

// "S3" for stage 3; holds the decimal group index.
juce::String navStageMemoryKey (int stage);

// Records a screen just shown. Keys outside the table leave the memory unchanged.
void rememberScreen (NavMemory& memory, const juce::String& screenKey);

// The group to open when a stage is chosen: the remembered one, else 0.
int rememberedGroup (const NavMemory& memory, int stage);

// The screen to open when a group is chosen: the remembered one, else the group's first item.
// Empty when stage or group lies outside the table.
juce::String rememberedScreen (const NavMemory& memory, int stage, int group);

//==================================================================================================
// AUTO progress per work stage.

// One fraction per work stage (numWorkStages values): among the AUTO steps whose screen key lies in
// that stage, the share recorded as passed (0) or passed with a warning (1). stepScreenKeys holds
// every step's screen key in step order (empty for steps without a screen); stepStates the recorded
// states in the same order, which may be shorter (missing entries count as not done).
std::vector<float> stageCompletion (const std::vector<juce::String>& stepScreenKeys,
                                    const std::vector<int>& stepStates);

// The stage rail's completion marks: true where a fraction is above 0.999.
std::vector<bool> stageCompletedFlags (const std::vector<float>& fractions);
