/*
 * Turns a distance per channel, an air temperature and a chosen reference channel into a table of
 * delays. The calculate button, the temperature slider, the distance sliders and the reference
 * combo all end in recalculate(), which reads the rows, combo and slider afresh and writes each
 * delay back into its row, label and tone. refreshChannels() rebuilds the rows from the catalogue,
 * then lays them out and recalculates. The combo's item ids are row index + 1, a link that the
 * rebuild and referenceRow() both rely on. Copying uses the delays stored by the last
 * recalculation.
 */
#include "timealign/DelayCalcPanel.h"

#include "core/Utf8.h"
#include "shell/Palette.h"
#include "timealign/sweep/DelayCalcAnalysis.h"

#include <algorithm>
#include <map>

namespace
{
    constexpr int margin = 8;
    constexpr int topRowHeight = 36;
    constexpr int gapBelowTopRow = 4;
    constexpr int minRowHeight = 22;

    // The top row from the left; the speed line takes what the combo leaves (see resized).
    constexpr int calculateWidth = 90;
    constexpr int copyWidth = 72;
    constexpr int temperatureSliderWidth = 120;
    constexpr int temperatureLineWidth = 100;
    constexpr int speedLineMinWidth = 110;
    // The fixed controls take 382 px of the top row. A panel 800 wide has 784 inside the margins,
    // leaving 402: 252 for the speed line and 150 for the combo. At 600 wide only 202 remain, so
    // the speed line holds its minimum of 110 and the combo shrinks to 92.
    constexpr int comboMaxWidth = 150;

    // A row from the left; the delay text takes the rest.
    constexpr int nameWidth = 130;
    constexpr int distanceSliderWidth = 180;

    // Call this before setValue: a slider limits its value to the range in force, so a distance
    // set earlier would be cut to the slider's default range.
    void makeHorizontalSlider (juce::Slider& slider, double min, double max, double step)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (min, max, step);
    }

    void setTextColour (juce::Label& label, juce::Colour colour)
    {
        label.setColour (juce::Label::textColourId, colour);
    }
}

DelayCalcPanel::DelayCalcPanel (AudioEngine& engineToKeep, ChannelCatalogue& catalogueToUse, TextClipboard& clipboardToUse)
    : engine (engineToKeep), catalogue (catalogueToUse), clipboard (clipboardToUse)
{
    calculateButton.setButtonText (u8 ("계산"));
    calculateButton.onClick = [this] { recalculate(); };
    addAndMakeVisible (calculateButton);

    copyButton.setButtonText (u8 ("복사"));
    copyButton.onClick = [this] { copyTable(); };
    addAndMakeVisible (copyButton);

    makeHorizontalSlider (temperatureSlider, DelayCalcAnalysis::minTemperatureC, DelayCalcAnalysis::maxTemperatureC, DelayCalcAnalysis::temperatureStepC);
    temperatureSlider.setValue (DelayCalcAnalysis::defaultTemperatureC, juce::dontSendNotification);
    temperatureSlider.onValueChange = [this] { temperatureChanged(); };
    addAndMakeVisible (temperatureSlider);

    temperatureLine.setText (DelayCalcAnalysis::temperatureText (temperature()), juce::dontSendNotification);
    setTextColour (temperatureLine, Palette::labelText);
    addAndMakeVisible (temperatureLine);

    // Stays on screen only while there are no rows, because recalculate() returns early then; with
    // rows, the refresh at the end of the constructor replaces it.
    speedLine.setText (DelayCalcAnalysis::initialSpeedText(), juce::dontSendNotification);
    setTextColour (speedLine, Palette::accent);
    addAndMakeVisible (speedLine);

    referenceCombo.onChange = [this] { recalculate(); };
    addAndMakeVisible (referenceCombo);

    // Comes last because it lays out and fills in the controls set up above.
    refreshChannels();
}

float DelayCalcPanel::temperature() const
{
    return static_cast<float> (temperatureSlider.getValue());
}

void DelayCalcPanel::temperatureChanged()
{
    temperatureLine.setText (DelayCalcAnalysis::temperatureText (temperature()), juce::dontSendNotification);
    // Needed for an empty table, where recalculate() returns before it reaches the speed line.
    // With rows, recalculate() writes the line again with the hint added.
    speedLine.setText (DelayCalcAnalysis::speedText (temperature()), juce::dontSendNotification);
    recalculate();
}

// Finds the row by channel id, so the slider callback does not depend on the row's position.
void DelayCalcPanel::distanceChanged (const juce::String& id, float distanceCm)
{
    for (auto& row : rows)
        if (row.id == id)
        {
            row.distanceCm = distanceCm;
            break;
        }

    recalculate();
}

void DelayCalcPanel::refreshChannels()
{
    // Distances and the reference id must be saved before the rows and the combo are cleared,
    // since both are looked up through the old rows.
    std::map<juce::String, float> keptDistances;
    for (const auto& row : rows)
        keptDistances.emplace (row.id, row.distanceCm);

    const int selected = referenceCombo.getSelectedId();
    const auto keptReference = selected >= 1 && selected <= static_cast<int> (rows.size())
                                   ? rows[static_cast<size_t> (selected - 1)].id
                                   : juce::String();

    // Destroying the rows also destroys their sliders and labels, which removes them from this
    // component. The combo is cleared silently so that its onChange cannot recalculate from a
    // half-built table.
    rows.clear();
    referenceCombo.clear (juce::dontSendNotification);

    // Item ids start at 1 because a combo box reserves 0 for "nothing selected". Unnamed channels
    // leave a gap rather than shift the ids: if the second of three has no name, the items are 1
    // and 3, and 3 still means rows[2].
    int selection = 1;
    const auto& channels = catalogue.channels;

    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto& channel = channels[i];
        const int position = static_cast<int> (i);

        // A channel without a name has nothing to show in the combo and cannot be the reference.
        if (channel.name.isNotEmpty())
            referenceCombo.addItem (channel.name, position + 1);

        if (keptReference.isNotEmpty() && channel.id == keptReference)
            selection = position + 1;

        Row row;
        row.id = channel.id;
        row.name = channel.name;
        const auto kept = keptDistances.find (channel.id);
        row.distanceCm = kept != keptDistances.end() ? kept->second : DelayCalcAnalysis::defaultDistanceCm (position);

        row.slider = std::make_unique<juce::Slider>();
        makeHorizontalSlider (*row.slider, 0.0, DelayCalcAnalysis::maxDistanceCm, 1.0);
        row.slider->setValue (row.distanceCm, juce::dontSendNotification);
        // The captured slider pointer survives the move of the row into the vector and any later
        // growth of it, because the row owns the slider through a unique_ptr and its address stays
        // put. The callback is attached after the value is set.
        row.slider->onValueChange = [this, id = channel.id, slider = row.slider.get()]
        {
            distanceChanged (id, static_cast<float> (slider->getValue()));
        };
        addAndMakeVisible (*row.slider);

        row.nameLabel = std::make_unique<juce::Label>();
        row.nameLabel->setText (channel.name, juce::dontSendNotification);
        setTextColour (*row.nameLabel, Palette::labelText);
        addAndMakeVisible (*row.nameLabel);

        row.delayLabel = std::make_unique<juce::Label>();
        row.delayLabel->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), "Regular", 10.5f));
        setTextColour (*row.delayLabel, Palette::colourOf (DelayCalcAnalysis::pendingTone));
        addAndMakeVisible (*row.delayLabel);

        rows.push_back (std::move (row));
    }

    referenceCombo.setSelectedId (selection, juce::dontSendNotification);
    // The panel's own size has not changed, so nothing else would give the new sliders and labels
    // their bounds.
    resized();
    recalculate();
}

// Without a selection the id is 0 and the index -1, which falls back to row 0. The result is also
// 0 when there are no rows, so check for that before indexing with it.
int DelayCalcPanel::referenceRow() const
{
    const int index = referenceCombo.getSelectedId() - 1;
    return index >= 0 && index < static_cast<int> (rows.size()) ? index : 0;
}

void DelayCalcPanel::recalculate()
{
    if (rows.empty())
        return;

    std::vector<float> distances;
    distances.reserve (rows.size());
    for (const auto& row : rows)
        distances.push_back (row.distanceCm);

    // Distances go in and delays come out in row order; the loop below pairs them by index and
    // needs one delay per row.
    const auto result = DelayCalcAnalysis::calculate (distances, referenceRow(), temperature());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        row.delayMs = result.delaysMs[i];
        row.delayLabel->setText (DelayCalcAnalysis::delayText (row.distanceCm, row.delayMs), juce::dontSendNotification);
        setTextColour (*row.delayLabel, Palette::colourOf (DelayCalcAnalysis::delayTone (row.delayMs)));
    }

    // The hint is joined to the speed in one text, so it disappears as soon as a recalculation
    // finds the reference farthest.
    speedLine.setText (DelayCalcAnalysis::speedText (temperature()) + (result.referenceIsFarthest ? juce::String() : DelayCalcAnalysis::notFarthestHint()),
                       juce::dontSendNotification);
    repaint();
}

// Uses the stored delays instead of calculating again, so the copied values are the ones behind
// the labels.
juce::String DelayCalcPanel::tableText() const
{
    std::vector<DelayCalcAnalysis::CsvRow> table;
    table.reserve (rows.size());
    for (const auto& row : rows)
        table.push_back ({ row.name, row.distanceCm, row.delayMs });

    return DelayCalcAnalysis::csv (table);
}

void DelayCalcPanel::copyTable()
{
    clipboard.copyText (tableText());
}

void DelayCalcPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (4.0f), 16.0f);
}

void DelayCalcPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);

    auto top = area.removeFromTop (topRowHeight);
    calculateButton.setBounds (top.removeFromLeft (calculateWidth).reduced (2));
    copyButton.setBounds (top.removeFromLeft (copyWidth).reduced (2));
    temperatureSlider.setBounds (top.removeFromLeft (temperatureSliderWidth).reduced (2));
    temperatureLine.setBounds (top.removeFromLeft (temperatureLineWidth).reduced (2));

    // The speed line carries the reference hint, a long sentence: it gets every pixel the combo
    // does not need rather than a width that would cut the hint off.
    const int speedWidth = std::max (speedLineMinWidth, top.getWidth() - comboMaxWidth);
    speedLine.setBounds (top.removeFromLeft (speedWidth).reduced (2));
    referenceCombo.setBounds (top.removeFromLeft (std::min (comboMaxWidth, top.getWidth())).reduced (2));

    area.removeFromTop (gapBelowTopRow);

    if (rows.empty())
        return;

    // The empty check above protects this division. With 244 px left, 5 rows get 48 each; 20 rows
    // would get 12, so they are raised to 22, the first 11 fit and the other 9 get no height.
    const int rowHeight = std::max (minRowHeight, area.getHeight() / static_cast<int> (rows.size()));

    for (auto& row : rows)
    {
        // Rows that no longer fit are left without height.
        auto r = area.getHeight() >= rowHeight ? area.removeFromTop (rowHeight) : area.withHeight (0);
        row.nameLabel->setBounds (r.removeFromLeft (nameWidth).reduced (1));
        row.slider->setBounds (r.removeFromLeft (distanceSliderWidth).reduced (1));
        row.delayLabel->setBounds (r.reduced (1));
    }
}
