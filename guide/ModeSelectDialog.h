#pragma once

#include <functional>

// The start-up question before the main window exists: guided AUTO mode or free manual mode. A
// borderless, rounded window of 900 x 620 with two cards; clicking a card closes the window and
// then calls onChosen once (true for AUTO). The window's close request (the system's close
// command: it shows no buttons) delivers no choice and calls quit instead; without one given, the
// application's systemRequestedQuit. Nothing opens without a display.
class ModeSelectDialog
{
public:
    static void show (std::function<void (bool autoMode)> onChosen, std::function<void()> quit = {});

    ModeSelectDialog() = delete;
};
