/*
 * Keeps a scrolling grid of toggles, one per output, in step with the running device and reports
 * which are ticked. followDeviceOutputs passes the device's output count to both lists, and a list
 * whose count differs rebuilds its toggles and carries the ticks over. The choice lives only in
 * the buttons' toggle states, so it has to be read before a rebuild destroys them. New toggles
 * have no bounds until layout runs, so the caller lays out again after a change. DeviceChangeWatch
 * works apart from the lists and forwards the engine's device-state messages to a function.
 */
#include "levels/OutputToggleList.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>
#include <utility>

OutputToggleList::OutputToggleList()
{
    // Passing false keeps the viewport from deleting `content`, which it does not own.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
}

namespace
{
    void layoutUnderLabel (juce::Rectangle<int> area, juce::Label& label, OutputToggleList& list)
    {
        label.setBounds (area.removeFromTop (18));
        list.layout (area, area.getHeight());
    }
}

void layoutListPair (juce::Rectangle<int> area, juce::Label& leftLabel, OutputToggleList& left,
                     juce::Label& rightLabel, OutputToggleList& right)
{
    // 400 pixels give 192 to each list around the gap of 16. Below 16 pixels the left width turns
    // negative, and the next line makes it 0.
    const int leftWidth = std::min (area.getWidth() / 2 - 8, area.getWidth());
    layoutUnderLabel (area.removeFromLeft (std::max (0, leftWidth)), leftLabel, left);
    area.removeFromLeft (16);
    layoutUnderLabel (area, rightLabel, right);
}

bool followDeviceOutputs (AudioEngine& engine, OutputToggleList& left, OutputToggleList& right)
{
    // Without a running device the lists keep their toggles and ticks instead of shrinking to
    // toggleCount's fallback of 2.
    if (! engine.isDeviceRunning())
        return false;

    const int count = OutputToggleList::toggleCount (engine);
    // Both calls run before their results are joined; inside one || expression, a change on the
    // left would skip the right list.
    const bool leftChanged = left.follow (count, 0);
    const bool rightChanged = right.follow (count, 1);
    return leftChanged || rightChanged;
}

int OutputToggleList::toggleCount (AudioEngine& engine)
{
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    if (device == nullptr)
        return 2;
    // At least 2 even for a mono device, so that the default outputs 0 and 1 both have a toggle.
    return std::max (2, device->getActiveOutputChannels().countNumberOfSetBits());
}

void OutputToggleList::rebuild (int count, int tickedOutput)
{
    content.removeAllChildren();
    toggles.clear();

    for (int k = 0; k < count; ++k)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (u8 ("출력 ") + juce::String (k + 1));
        toggle->setColour (juce::ToggleButton::textColourId, Palette::labelText);
        toggle->setToggleState (k == tickedOutput, juce::dontSendNotification);
        content.addAndMakeVisible (*toggle);
        toggles.push_back (std::move (toggle));
    }
}

bool OutputToggleList::follow (int count, int defaultOutput)
{
    if (static_cast<int> (toggles.size()) == count)
        return false;

    const auto ticked = selectedOutputs();
    rebuild (count, -1);

    bool any = false;
    // Going from 8 outputs to 4 with 1 and 5 ticked keeps 1; with 5 alone, nothing is left and the
    // default below steps in.
    for (const int k : ticked)
    {
        if (k < count)
        {
            toggles[static_cast<size_t> (k)]->setToggleState (true, juce::dontSendNotification);
            any = true;
        }
    }

    // The first fill comes here too, and so does a list the user had emptied, once the count
    // changes.
    if (! any && defaultOutput >= 0 && defaultOutput < count)
        toggles[static_cast<size_t> (defaultOutput)]->setToggleState (true, juce::dontSendNotification);

    return true;
}

std::vector<int> OutputToggleList::selectedOutputs() const
{
    std::vector<int> ticked;
    for (size_t k = 0; k < toggles.size(); ++k)
        if (toggles[k]->getToggleState())
            ticked.push_back (static_cast<int> (k));
    return ticked;
}

void OutputToggleList::layout (juce::Rectangle<int> bounds, int minContentHeight)
{
    viewport.setBounds (bounds);

    // At least one column, since the column count is a divisor below.
    const int columns = std::max (1, bounds.getWidth() / columnWidth);
    for (size_t k = 0; k < toggles.size(); ++k)
    {
        const int i = static_cast<int> (k);
        toggles[k]->setBounds (columnWidth * (i % columns), rowHeight * (i / columns), toggleWidth, rowHeight);
    }

    // Rounded up: 5 toggles in 2 columns need 3 rows.
    const int rows = (static_cast<int> (toggles.size()) + columns - 1) / columns;
    content.setSize (bounds.getWidth(), std::max (minContentHeight, rowHeight * rows));
}

void OutputToggleList::addTo (juce::Component& parent)
{
    parent.addAndMakeVisible (viewport);
}

//==================================================================================================
DeviceChangeWatch::DeviceChangeWatch (AudioEngine& e, std::function<void()> f) : engine (e), onChange (std::move (f))
{
    engine.addDeviceStateListener (this);
}

DeviceChangeWatch::~DeviceChangeWatch()
{
    // The destructor still calls the engine, so the engine must outlive the watch.
    engine.removeDeviceStateListener (this);
}

void DeviceChangeWatch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (onChange != nullptr)
        onChange();
}
