#pragma once

#include "shell/NavigationTable.h"
#include "shell/WiredScreens.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <type_traits>
#include <vector>

class AudioEngine;
class SessionModel;

// Every screen of the program in one table: its key, how it is made and where the navigation shows
// it. The main component creates its screens from this table in row order, the navigation table
// takes its items from it, and the capture mode's default order follows from that. A new screen is
// one row here (plus its wiring, if it talks to other screens).

// Makes one screen. The key is the row's own, for screens that show it (the placeholder); a screen
// the main component talks to is noted in `wired`.
using ScreenFactory = std::unique_ptr<juce::Component> (*) (AudioEngine&, SessionModel&, const juce::String& key, WiredScreens& wired);

// A screen class's factory: the class gets the engine and the session model as far as its
// constructor takes them, and is noted in its slot of `wired` when it has one.
template <typename ScreenType>
std::unique_ptr<juce::Component> makeScreen (AudioEngine& engine, SessionModel& model, const juce::String&, WiredScreens& wired)
{
    std::unique_ptr<ScreenType> screen;

    if constexpr (std::is_constructible_v<ScreenType, AudioEngine&, SessionModel&>)
        screen = std::make_unique<ScreenType> (engine, model);
    else if constexpr (std::is_constructible_v<ScreenType, AudioEngine&>)
        screen = std::make_unique<ScreenType> (engine);
    else if constexpr (std::is_constructible_v<ScreenType, SessionModel&>)
        screen = std::make_unique<ScreenType> (model);
    else
        screen = std::make_unique<ScreenType>();

    wired.note (screen.get());
    return screen;
}

// The stand-in for a screen still to be built (ScreenPlaceholder), showing its key.
std::unique_ptr<juce::Component> makePlaceholder (AudioEngine&, SessionModel&, const juce::String& key, WiredScreens&);

struct ScreenRow
{
    const char* key;         // lower-case, ASCII
    ScreenFactory create;
    NavLocation place;       // stage, group and position in the group of the navigation table
    const char* tabLabel;    // UTF-8: the screen tab's text
};

using ScreenTable = std::vector<ScreenRow>;

// The program's screens in creation order, built once.
const ScreenTable& screenTable();

// The navigation table: the stages and group labels given, each group filled with the rows placed
// in it, by position. Rows placed outside the stages are left out.
NavigationTable arrangeScreens (const NavigationTable& stages, const ScreenTable& rows);

// What keeps a table from making a sound navigation over these stages, one text per fault: an empty
// or repeated key, a row without a factory, a place outside the stages, a group whose positions
// are not 0..n-1 (a gap or a repeat) and a group no screen is placed in. Empty when all is well.
juce::StringArray screenTableFaults (const ScreenTable& rows, const NavigationTable& stages);

namespace ScreenKeys
{
    // The keys of the program's screens in creation order.
    const juce::StringArray& all();

    // The screen shown for any key that names no screen.
    inline constexpr const char* fallback = "liveeq";

    // The screen the program opens on.
    inline constexpr const char* first = "device";
}
