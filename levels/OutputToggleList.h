#pragma once

#include "core/AudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The stage screens (imaging, dashboard position, channel centre) choose which device outputs carry
// the left and the right side with two of these lists: toggles "출력 1" … "출력 n" in a viewport that
// scrolls vertically, toggle k standing for device output k (0-based). Message thread.
//
// The audio thread never reads the toggles. A screen copies the ticked indices into vectors of its
// own that are guarded by a juce::CriticalSection: the message thread takes the lock to replace them,
// the audio thread only tries it and leaves its block silent when it is busy (addToOutputs below
// writes one sample through such a vector).
class OutputToggleList
{
public:
    OutputToggleList();

    // How many toggles a list gets: the active outputs of the engine's current device, at least 2,
    // and 2 when no device is open.
    static int toggleCount (AudioEngine& engine);

    // Deletes the toggles and makes `count` new ones ("출력 1" …), ticking the one for output
    // `tickedOutput` (without notification; none when it is out of range).
    void rebuild (int count, int tickedOutput);

    // Makes the list `count` toggles long, as a device with another number of outputs asks. What the
    // user ticked stays ticked while that output still exists; a list left with nothing ticked ticks
    // `defaultOutput`. False, and nothing changes, when the list already has `count` toggles.
    bool follow (int count, int defaultOutput);

    // The ticked outputs, in toggle order.
    std::vector<int> selectedOutputs() const;

    // Places the viewport at `bounds` and the toggles in columns of 96 px (92 x 24 each, rows of 24
    // px, at least one column). The viewed component keeps its position and becomes as wide as the
    // viewport and as tall as its rows, but never less than `minContentHeight`.
    void layout (juce::Rectangle<int> bounds, int minContentHeight);

    // Adds the list to `parent` (the viewport; the viewed component is inside it).
    void addTo (juce::Component& parent);

    juce::Viewport viewport;
    juce::Component content;   // viewed by the viewport, not owned by it
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;

    static constexpr int columnWidth = 96;
    static constexpr int toggleWidth = 92;
    static constexpr int rowHeight = 24;
};

// Calls `onChange` on the message thread whenever the engine's device changes (another device,
// other outputs, a stop: AudioEngine::addDeviceStateListener), for as long as it lives. A screen
// whose lists follow the device declares it after them.
class DeviceChangeWatch final : private juce::ChangeListener
{
public:
    DeviceChangeWatch (AudioEngine& engine, std::function<void()> onChange);
    ~DeviceChangeWatch() override;

    DeviceChangeWatch (const DeviceChangeWatch&) = delete;
    DeviceChangeWatch& operator= (const DeviceChangeWatch&) = delete;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    AudioEngine& engine;
    std::function<void()> onChange;
};

// The left and the right list made as long as the outputs of the engine's running device (the left
// one ticking output 1, the right output 2 when nothing they had ticked is left): true when either
// changed, for the screen to lay them out again. A device that is not running changes nothing, so
// the lists wait as they were for its return.
bool followDeviceOutputs (AudioEngine& engine, OutputToggleList& left, OutputToggleList& right);

// The left and the right list side by side inside `area`, each under its 18-px label: the left one
// takes half the width less 8 px, 16 px part them, the right one takes the rest.
void layoutListPair (juce::Rectangle<int> area, juce::Label& leftLabel, OutputToggleList& left,
                     juce::Label& rightLabel, OutputToggleList& right);

// Adds v to sample i of every listed output that the block has (index below numOutputs, buffer
// present). The caller holds the lock that guards `outputs`; allocates nothing.
inline void addToOutputs (const std::vector<int>& outputs, float* const* buffers, int numOutputs, int i, float v) noexcept
{
    for (const int c : outputs)
        if (c >= 0 && c < numOutputs && buffers[c] != nullptr)
            buffers[c][i] += v;
}
