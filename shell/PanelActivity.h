#pragma once

// A screen that runs something of its own (a test signal, a capture, a monitor). The main component
// tells the screen being left to stop, so that nothing keeps playing on a screen nobody sees; hidden
// screens that do not implement this keep running whatever they run.
class PanelActivity
{
public:
    virtual ~PanelActivity() = default;

    // Stops whatever the screen runs and returns its controls to the idle state.
    virtual void deactivate() = 0;
};
