#pragma once

class AssistantDrawer;
class MainComponent;
class SessionModel;

// How the screens of a main component talk to each other (ScreenWiring.cpp): their callback
// members, set once the screens exist, and the process catalogue's notice, taken back when the
// wiring goes. The main component makes it after its screens and lets it go before them.
class ScreenWiring
{
public:
    // The main component, its screens and the assistant must outlive the wiring.
    ScreenWiring (MainComponent& main, AssistantDrawer& assistant);
    ~ScreenWiring();

    ScreenWiring (const ScreenWiring&) = delete;
    ScreenWiring& operator= (const ScreenWiring&) = delete;

private:
    // An added, edited or removed channel: every screen that lists channels is refreshed.
    void channelCatalogueChanged();

    MainComponent& main;
    SessionModel& model;
};
