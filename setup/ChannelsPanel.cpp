/*
 * Turns the catalogue into boxes of toggle buttons and keeps a set of switched-on ids in step with
 * them. refreshChannels rebuilds everything, taking each new button's state from the set, so the
 * selection outlives the widgets. A click travels from the button through toggle into the set,
 * then updateCount and notifySelection pass the result on. The panel registers no listener on the
 * catalogue, so refreshChannels has to be called after the catalogue changes. Layout runs top down
 * in resized, which hands the scrolled part to layoutContent.
 */
#include "setup/ChannelsPanel.h"

#include "core/Utf8.h"
#include "setup/ChannelEditDialog.h"
#include "shell/Palette.h"

#include <algorithm>

namespace
{
    constexpr int minimumColumnWidth = 260;
}

ChannelsPanel::ChannelsPanel (AudioEngine& audioEngine, ChannelCatalogue& catalogueToShow)
    : engine (audioEngine), catalogue (catalogueToShow)
{
    hint.setText (u8 ("차에 실제로 장착된 스피커만 켜세요.\n켜 둔 채널이 모든 측정, EQ, 핑크노이즈에 쓰입니다."),
                  juce::dontSendNotification);
    hint.setColour (juce::Label::textColourId, Palette::hintText);
    hint.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (hint);

    allOnButton.setButtonText (u8 ("전체 켜기"));
    allOnButton.onClick = [this] { enableAll(); };
    addAndMakeVisible (allOnButton);

    allOffButton.setButtonText (u8 ("전체 끄기"));
    allOffButton.onClick = [this] { disableAll(); };
    addAndMakeVisible (allOffButton);

    editButton.setButtonText (u8 ("채널 편집"));
    editButton.onClick = [this] { openEditDialog(); };
    addAndMakeVisible (editButton);

    count.setFont (juce::Font (12.0f, juce::Font::bold));
    count.setColour (juce::Label::textColourId, Palette::accent);
    count.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (count);

    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    // onSelectionChanged is still empty here, so this first refresh reports to nobody. The panel
    // has no size yet either; the boxes get real bounds at the first resized.
    refreshChannels();
}

ChannelsPanel::~ChannelsPanel()
{
    for (auto& window : editWindows)
        ChannelEditDialog::closeNow (window);

    // Buttons before boxes: a box keeps plain pointers to its buttons.
    buttons.clear();
    groupBoxes.clear();
    // Members are destroyed in reverse order, content before viewport, so the viewport lets go of
    // it first.
    viewport.setViewedComponent (nullptr, false);
}

//==================================================================================================
void ChannelsPanel::refreshChannels()
{
    buttons.clear();
    groupBoxes.clear();

    // Ids found in this pass. They decide which enabled ids survive below, and as a set they count
    // an id once in the total.
    std::set<juce::String> valid;

    for (const auto& group : catalogue.getGroups())
    {
        auto* box = groupBoxes.add (new ChannelGroupBox (group));

        for (const auto& channel : group.channels)
        {
            valid.insert (channel.id);

            auto* button = buttons.add (new ChannelBtn (channel.id, channel.name, channel.colour, channel.bandLabel));
            button->on = enabled.count (channel.id) > 0;
            button->repaint();
            button->onToggle = [this] (const juce::String& id, bool on) { toggle (id, on); };
            box->addChannel (button);
        }

        content.addAndMakeVisible (box);
    }

    // Deleting a channel in the editor switches it off; a refresh never switches anything on.
    for (auto it = enabled.begin(); it != enabled.end();)
        it = valid.count (*it) > 0 ? std::next (it) : enabled.erase (it);

    total = static_cast<int> (valid.size());

    updateCount();
    notifySelection();
    // The panel's own size has not changed, so JUCE would not call this by itself and the new
    // boxes would stay without bounds.
    resized();
}

// Changes only the set, not the button's look.
void ChannelsPanel::toggle (const juce::String& id, bool on)
{
    if (on)
        enabled.insert (id);
    else
        enabled.erase (id);

    updateCount();
    notifySelection();
}

void ChannelsPanel::enableAll()
{
    // Walks the buttons, not the catalogue, so it covers the channels of the last refresh. The
    // receiver hears once, after the loop, with the full set.
    for (auto* button : buttons)
    {
        button->on = true;
        button->repaint();
        enabled.insert (button->id);
    }

    updateCount();
    notifySelection();
}

void ChannelsPanel::disableAll()
{
    for (auto* button : buttons)
    {
        button->on = false;
        button->repaint();
    }

    // Clears the whole set instead of erasing per button, because the set is public and may hold
    // ids without a button.
    enabled.clear();
    updateCount();
    notifySelection();
}

void ChannelsPanel::updateCount()
{
    count.setText (u8 ("사용 중: ") + juce::String (static_cast<int> (enabled.size())) + " / " + juce::String (total),
                   juce::dontSendNotification);
}

void ChannelsPanel::notifySelection()
{
    // A copy: the receiver may replace the slot while it runs.
    if (auto callback = onSelectionChanged)
        callback (enabled);
}

//==================================================================================================
void ChannelsPanel::openEditDialog()
{
    // Drops pointers to windows that have closed, so the list does not grow with each opening.
    // Windows still open stay, and several can be open together.
    editWindows.erase (std::remove_if (editWindows.begin(), editWindows.end(),
                                       [] (const auto& w) { return w.getComponent() == nullptr; }),
                       editWindows.end());

    editWindows.push_back (ChannelEditDialog::show (catalogue));
}

// The plain pointers do not notice a window closing; use them at once and do not store them.
std::vector<juce::DocumentWindow*> ChannelsPanel::getOpenEditWindows() const
{
    std::vector<juce::DocumentWindow*> open;

    for (const auto& w : editWindows)
        if (auto* window = w.getComponent())
            open.push_back (window);

    return open;
}

//==================================================================================================
void ChannelsPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void ChannelsPanel::resized()
{
    // An unsized panel would give -20 here; the clamp makes it an empty area.
    const auto w = std::max (getWidth() - 20, 0);
    const auto h = std::max (getHeight() - 20, 0);
    juce::Rectangle<int> area (10, 10, w, h);

    hint.setBounds (area.removeFromTop (46));
    area.removeFromTop (6);

    auto row = area.removeFromTop (34);
    allOnButton.setBounds (row.removeFromLeft (90).reduced (2));
    allOffButton.setBounds (row.removeFromLeft (90).reduced (2));
    editButton.setBounds (row.removeFromLeft (110).reduced (2));
    count.setBounds (row.reduced (2));

    area.removeFromTop (8);
    viewport.setBounds (area);

    layoutContent (w);
}

void ChannelsPanel::layoutContent (int workWidth)
{
    // A width of 800 gives 3 columns of 266 px. Below 260 the division yields 0, and the clamp
    // keeps one column of the full width.
    const auto columns = std::max (workWidth / minimumColumnWidth, 1);
    const auto columnWidth = workWidth / columns;

    int lineTop = 0;
    int lineHeight = 0;

    for (int i = 0; i < groupBoxes.size(); ++i)
    {
        auto* box = groupBoxes.getUnchecked (i);
        const auto column = i % columns;

        // A new line starts below the tallest box of the line before, plus a 10 px gap. With 3
        // columns, box index 3 opens the second line.
        if (column == 0 && i > 0)
        {
            lineTop += lineHeight + 10;
            lineHeight = 0;
        }

        const auto height = ChannelGroupBox::preferredHeight (static_cast<int> (box->getButtons().size()));
        box->setBounds (columnWidth * column + 4, lineTop, std::max (columnWidth - 8, 0), height);
        lineHeight = std::max (lineHeight, height);
    }

    // setSize keeps the viewport's scroll position (clamped to the new height).
    content.setSize (workWidth, groupBoxes.isEmpty() ? 0 : lineTop + lineHeight);
}
