/*
 * Draws a card that names a screen, says it is not built yet and shows its key. The key given at
 * construction drives everything: title() looks it up in the navigation table on each paint, so a
 * changed tab label needs no change here.
 */
#include "shell/ScreenPlaceholder.h"

#include "core/Utf8.h"
#include "shell/NavigationTable.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

ScreenPlaceholder::ScreenPlaceholder (const juce::String& screenKey) : key (screenKey)
{
    setName (screenKey);
}

juce::String ScreenPlaceholder::notBuiltText()
{
    return u8 ("이 화면은 아직 만들어지지 않았습니다");
}

juce::String ScreenPlaceholder::title() const
{
    const auto loc = locateScreen (key);

    // The location must be tested first, because its fields index the table below without a bounds
    // check.
    if (! loc.isValid())
        return key;

    const auto& stage = navigationTable()[static_cast<size_t> (loc.stage)];
    return stage.groups[static_cast<size_t> (loc.group)].items[static_cast<size_t> (loc.item)].label;
}

void ScreenPlaceholder::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();

    if (area.isEmpty())
        return;

    fillCardBackground (g, area, 12.0f);

    // A dashed frame inside the card, so that a placeholder is never taken for a finished screen
    // that happens to be empty.
    juce::Path frame;
    frame.addRoundedRectangle (area.reduced (10.0f), 10.0f);
    const float dashes[] = { 8.0f, 6.0f };
    juce::Path dashed;
    // The 2 is the length of dashes: 8 px drawn, then 6 px skipped.
    juce::PathStrokeType (1.5f).createDashedStroke (dashed, frame, dashes, 2);
    g.setColour (Palette::outline);
    g.fillPath (dashed);

    // At a width of 1440 the block is 720 wide; below 800 it keeps 40 px each side. Each
    // removeFromTop takes its strip off the block, so the three lines stack in call order and use
    // 106 of the 150 px.
    auto text = getLocalBounds().reduced (40).withSizeKeepingCentre (std::min (getWidth() - 80, 720), 150);

    g.setColour (Palette::brightText);
    g.setFont (juce::Font (26.0f, juce::Font::bold));
    g.drawFittedText (title(), text.removeFromTop (40), juce::Justification::centred, 1);

    g.setColour (Palette::warning);
    g.setFont (juce::Font (16.0f));
    g.drawFittedText (notBuiltText(), text.removeFromTop (36), juce::Justification::centred, 1);

    g.setColour (Palette::hintText);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    g.drawFittedText (u8 ("화면 키: ") + key, text.removeFromTop (30),
                      juce::Justification::centred, 1);
}
