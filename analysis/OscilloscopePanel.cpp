/*
 * Builds the oscilloscope screen and connects it: control events become calls on the display or on
 * the signal side, and captured data returns to the display. Settings that only affect drawing go
 * straight to the ScopeDisplay, while time base, trigger, generator and start go to
 * OscilloscopeProcessing. Captured windows, the readout text and the end of a capture arrive
 * through the three hooks. Zoom and wheel gestures on the display move the matching control
 * instead of the setting itself, so both follow one path. Selector ids start at 1 and most
 * settings count from 0, hence the +1 and -1 in the handlers.
 */
#include "analysis/OscilloscopePanel.h"

#include "core/AudioEngine.h"
#include "core/DeviceCheck.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"
#include "shell/ZELLookAndFeel.h"

#include <algorithm>
#include <initializer_list>

namespace
{
    constexpr int rowHeight = 36;
    constexpr int offsetSliderWidth = 20;
    constexpr int readoutHeight = 18;

    // The button flips its own state before onClick runs, so the handlers can read
    // getToggleState() as the new state.
    void makeToggle (juce::TextButton& button, const juce::String& text, bool on)
    {
        button.setButtonText (text);
        button.setClickingTogglesState (true);
        button.setToggleState (on, juce::dontSendNotification);
    }

    // Item ids run from 1 in list order, because JUCE keeps id 0 for "nothing selected". The
    // initial choice is silent, so no handler runs for it.
    void fill (juce::ComboBox& box, const juce::StringArray& items, int selectedId)
    {
        box.addItemList (items, 1);
        box.setSelectedId (selectedId, juce::dontSendNotification);
    }

    // voltsPerDivText counts from 1, like the ids of the selector, whereas timeBaseText below
    // counts from 0.
    juce::StringArray voltItems()
    {
        juce::StringArray items;
        for (int item = 1; item <= static_cast<int> (ScopeTexts::voltsPerDivValues.size()); ++item)
            items.add (ScopeTexts::voltsPerDivText (item));
        return items;
    }

    juce::StringArray timeBaseItems()
    {
        juce::StringArray items;
        for (int i = 0; i < static_cast<int> (ScopeTexts::msPerDivValues.size()); ++i)
            items.add (ScopeTexts::timeBaseText (i));
        return items;
    }

    // Maps a selector id to its value. The clamp keeps the index inside the table even for id 0,
    // which gives the first entry just as id 1 does.
    float voltsOfItem (int item)
    {
        const auto last = static_cast<int> (ScopeTexts::voltsPerDivValues.size());
        return ScopeTexts::voltsPerDivValues[static_cast<std::size_t> (juce::jlimit (1, last, item) - 1)];
    }

    // The slider works in steps of 0.01 around a centre of 0 and has no text box, as its column is
    // only 20 px wide.
    void makeOffsetSlider (juce::Slider& slider)
    {
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (-2.0, 2.0, 0.01);
        slider.setValue (0.0, juce::dontSendNotification);
    }

    constexpr int cellInset = 2;

    // A control's cell: the row's usual width for it, or more where the widest text the control
    // shows needs more, so that no choice or caption is squeezed.
    int cellFor (const juce::ComboBox& box, int usual)
    {
        // The inset is added on both sides because layRow takes it off again: a box that needs 97
        // px gets a 101 px cell, one that needs 60 keeps the usual 80.
        return std::max (usual, ZELLookAndFeel::comboBoxWidthToFit (box) + 2 * cellInset);
    }

    // A button's cell from every text the button shows in turn.
    int cellFor (const juce::StringArray& buttonTexts, int usual)
    {
        int cell = usual;
        // The height passed is the one layRow leaves the button, 36 - 2 * 2 = 32 px; the width has
        // to be measured for that height.
        for (const auto& text : buttonTexts)
            cell = std::max (cell, ZELLookAndFeel::textButtonWidthToFit (text, rowHeight - 2 * cellInset) + 2 * cellInset);
        return cell;
    }

    int cellFor (const juce::TextButton& button, int usual)
    {
        return cellFor (juce::StringArray { button.getButtonText() }, usual);
    }

    // Lays the components out from the left of a row, each in a cell of its width less 2 px a side.
    void layRow (juce::Rectangle<int> row, std::initializer_list<std::pair<juce::Component*, int>> cells)
    {
        // The row is a copy, so the caller's rectangle keeps its full width. A 52 px cell in a 36
        // px row gives a component of 48 x 32. When the row runs out, removeFromLeft hands out
        // only what is left, so the last controls shrink instead of leaving the row.
        for (auto [component, width] : cells)
            component->setBounds (row.removeFromLeft (width).reduced (cellInset));
    }
}

OscilloscopePanel::OscilloscopePanel (AudioEngine& engineToUse)
    : OscilloscopeProcessing (engineToUse),
      display (std::make_unique<ScopeDisplay>())
{
    // Row 1: the channels and the math trace.
    makeToggle (ch1Button, "CH1", true);
    makeToggle (ch2Button, "CH2", true);
    makeToggle (mathButton, u8 ("연산"), false);
    // Both channels start at item 4, set before any handler is attached. The display is not told,
    // so a new starting item here needs the same starting scale there.
    fill (ch1VoltsBox, voltItems(), 4);
    fill (ch2VoltsBox, voltItems(), 4);
    fill (mathModeBox, { "CH1-CH2", "CH1+CH2", "CH1xCH2" }, 1);

    ch1Button.onClick = [this] { display->setCh1Visible (ch1Button.getToggleState()); };
    ch2Button.onClick = [this] { display->setCh2Visible (ch2Button.getToggleState()); };
    mathButton.onClick = [this] { display->setMathOn (mathButton.getToggleState()); };
    ch1VoltsBox.onChange = [this] { display->setCh1VoltsPerDiv (voltsOfItem (ch1VoltsBox.getSelectedId())); };
    ch2VoltsBox.onChange = [this] { display->setCh2VoltsPerDiv (voltsOfItem (ch2VoltsBox.getSelectedId())); };
    // Ids 1 to 3 become modes 0 to 2, so the order of the three names above must stay the order
    // the display counts its modes in.
    mathModeBox.onChange = [this] { display->setMathMode (mathModeBox.getSelectedId() - 1); };

    // Row 2: time base, trigger, display options and the start button.
    earlierButton.setButtonText ("<");
    laterButton.setButtonText (">");
    // The default is an index from 0 and the box needs an id from 1; setTimeIndex below gets the
    // reverse conversion.
    fill (timeBaseBox, timeBaseItems(), ScopeTexts::defaultTimeIndex + 1);
    fill (triggerModeBox, ScopeTexts::triggerModeNames(), autoMode + 1);

    triggerLevelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    triggerLevelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    triggerLevelSlider.setRange (-1.0, 1.0, 0.01);
    triggerLevelSlider.setValue (0.0, juce::dontSendNotification);
    levelLabel.setText ("T:0.00", juce::dontSendNotification);
    levelLabel.setColour (juce::Label::textColourId, Palette::warning);

    makeToggle (cursorsButton, u8 ("커서"), false);
    makeToggle (persistenceButton, u8 ("잔상"), false);
    snapshotButton.setButtonText (u8 ("스냅"));
    clearSnapshotsButton.setButtonText (u8 ("스냅 지우기"));
    startButton.setButtonText (ScopeTexts::startButtonText (false));
    styleToggleButton (startButton);

    earlierButton.onClick = [this] { stepTimeBase (-1); };
    laterButton.onClick = [this] { stepTimeBase (1); };
    timeBaseBox.onChange = [this] { setTimeIndex (timeBaseBox.getSelectedId() - 1); };
    triggerModeBox.onChange = [this] { setTriggerMode (triggerModeBox.getSelectedId() - 1); };
    // The single route for a new trigger level, whether the user drags the slider or turns the
    // wheel over the display. The level is read back from the processing, so marker and label show
    // what the trigger really uses.
    triggerLevelSlider.onValueChange = [this]
    {
        setTriggerLevel (static_cast<float> (triggerLevelSlider.getValue()));
        display->setTriggerMarkerLevel (getTriggerLevel());
        levelLabel.setText ("T:" + LevelText::fixed (static_cast<double> (getTriggerLevel()), 2), juce::dontSendNotification);
    };
    cursorsButton.onClick = [this] { display->setCursorsOn (cursorsButton.getToggleState()); };
    persistenceButton.onClick = [this] { display->setPersistence (persistenceButton.getToggleState()); };
    snapshotButton.onClick = [this] { takeSnapshot(); };
    clearSnapshotsButton.onClick = [this] { clearSnapshots(); };
    startButton.onClick = [this]
    {
        // A refusal blocks only a start. While a capture runs the click means stop, and that must
        // work even if the device has since become unusable.
        if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty() && ! isRunning())
        {
            noticeLabel.setText (why, juce::dontSendNotification);
            // The click has already lit the button, so a refused start has to put it out again;
            // silently, or the handler would run once more.
            startButton.setToggleState (false, juce::dontSendNotification);
            return;
        }

        // An earlier refusal no longer applies once a click gets this far.
        noticeLabel.setText ({}, juce::dontSendNotification);
        startClicked();

        // The click has toggled the button already; stopping lets captureStopped set it back.
        startButton.setToggleState (isRunning(), juce::dontSendNotification);
        // The caption follows isRunning() and not the click, so it is right whichever way
        // startClicked went.
        startButton.setButtonText (ScopeTexts::startButtonText (isRunning()));
    };

    // Row 3: the generator.
    fill (waveformBox, ScopeTexts::waveformNames(), ScopeGenerator::sine + 1);
    frequencySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    frequencySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    frequencySlider.setRange (20.0, 20000.0, 1.0);
    // Puts 1000 Hz at the middle of the travel. On a linear scale from 20 to 20000 it would sit
    // about 5 % from the left, with the low octaves crushed together.
    frequencySlider.setSkewFactorFromMidPoint (1000.0);
    frequencyLabel.setText (ScopeTexts::frequencyText (1000.0f), juce::dontSendNotification);
    frequencyLabel.setColour (juce::Label::textColourId, Palette::labelText);
    makeToggle (vibratoButton, u8 ("비브라토"), false);
    makeToggle (generatorButton, ScopeTexts::generatorButtonText (false), false);

    waveformBox.onChange = [this] { setWaveform (waveformBox.getSelectedId() - 1); };
    frequencySlider.onValueChange = [this]
    {
        const auto hz = static_cast<float> (frequencySlider.getValue());
        setFrequency (hz);
        frequencyLabel.setText (ScopeTexts::frequencyText (hz), juce::dontSendNotification);
    };
    vibratoButton.onClick = [this] { setVibratoOn (vibratoButton.getToggleState()); };
    generatorButton.onClick = [this]
    {
        // The caption is taken from isGeneratorOn() after the call, so it names the state the
        // processing is in.
        setGeneratorOn (generatorButton.getToggleState());
        generatorButton.setButtonText (ScopeTexts::generatorButtonText (isGeneratorOn()));
    };

    // The offsets beside the display, the readout below it.
    makeOffsetSlider (ch1OffsetSlider);
    makeOffsetSlider (ch2OffsetSlider);
    ch1OffsetSlider.onValueChange = [this] { display->setCh1Offset (static_cast<float> (ch1OffsetSlider.getValue())); };
    ch2OffsetSlider.onValueChange = [this] { display->setCh2Offset (static_cast<float> (ch2OffsetSlider.getValue())); };

    noticeLabel.setColour (juce::Label::textColourId, Palette::warning);
    noticeLabel.setFont (juce::Font (13.0f));
    noticeLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (noticeLabel);

    readoutLabel.setColour (juce::Label::textColourId, Palette::hintText);
    readoutLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.5f, juce::Font::plain));

    // Only the direction of the zoom counts: a factor below 1 goes one step down the list,
    // anything else one step up, however large the factor is.
    display->onTimeZoom = [this] (float factor) { stepTimeBase (factor < 1.0f ? -1 : 1); };
    display->onVoltZoom = [this] (float factor) { stepVoltsPerDiv (factor < 1.0f ? -1 : 1); };
    // Synchronous, so level, marker and label are up to date when the wheel event returns. The
    // slider limits the value to its range of -1 to 1 and rounds it to 0.01 first.
    display->onTriggerLevelWheel = [this] (float volts) { triggerLevelSlider.setValue (volts, juce::sendNotificationSync); };

    for (auto* c : std::initializer_list<juce::Component*> {
             &ch1Button, &ch1VoltsBox, &ch2Button, &ch2VoltsBox, &mathButton, &mathModeBox,
             &earlierButton, &timeBaseBox, &laterButton, &triggerModeBox, &triggerLevelSlider, &levelLabel,
             &cursorsButton, &persistenceButton, &snapshotButton, &clearSnapshotsButton, &startButton,
             &waveformBox, &frequencySlider, &frequencyLabel, &vibratoButton, &generatorButton,
             &ch1OffsetSlider, &ch2OffsetSlider, &readoutLabel, display.get() })
        addAndMakeVisible (c);

    // Asynchronously, as the slider notifies by default: the label takes its "kHz" form once the
    // message loop has run.
    frequencySlider.setValue (1000.0);
}

OscilloscopePanel::~OscilloscopePanel()
{
    // Has to happen here: stopping can call captureStopped, which touches the buttons and the
    // display. Once this destructor has finished, those members are gone and the call would no
    // longer reach this class.
    deactivate();
}

void OscilloscopePanel::deactivate()
{
    // The qualified name picks the base's version; a plain deactivate() would call this function
    // again without end. The buttons are reset in captureStopped, not here.
    OscilloscopeProcessing::deactivate();
}

//==================================================================================================
void OscilloscopePanel::windowsCaptured (const std::vector<float>& window1, const std::vector<float>& window2)
{
    // Both channels go over in one call, so the display gets them as a pair from the same capture.
    display->pushFrames (window1, window2);
}

void OscilloscopePanel::readoutChanged()
{
    readoutLabel.setText (getReadout(), juce::dontSendNotification);
}

// Returns the controls to idle after a capture ends. The button states are set silently, as a
// notification would run the click handlers and could start things again. Snapshots are left
// alone; only the display's persistence is emptied.
void OscilloscopePanel::captureStopped()
{
    generatorButton.setToggleState (false, juce::dontSendNotification);
    generatorButton.setButtonText (ScopeTexts::generatorButtonText (false));
    startButton.setToggleState (false, juce::dontSendNotification);
    startButton.setButtonText (ScopeTexts::startButtonText (false));
    display->clearPersistence();
}

//==================================================================================================
void OscilloscopePanel::stepTimeBase (int step)
{
    const auto last = static_cast<int> (ScopeTexts::msPerDivValues.size()) - 1;
    // The clamp makes a step past either end land on the current index, and the check below then
    // leaves everything untouched. With last = 9, a step of 1 from index 9 stays at 9.
    const auto index = juce::jlimit (0, last, getTimeIndex() + step);

    // The selector's handler sets the time base, as a choice in the selector does.
    if (index != getTimeIndex())
        timeBaseBox.setSelectedId (index + 1, juce::sendNotificationSync);
}

// Each channel steps from its own item, so different scales stay apart: items 4 and 6 become 5 and
// 7. A channel already at the end of the list stays there while the other still moves. The
// synchronous notification runs each box's handler, which tells the display.
void OscilloscopePanel::stepVoltsPerDiv (int step)
{
    const auto last = static_cast<int> (ScopeTexts::voltsPerDivValues.size());
    for (auto* box : { &ch1VoltsBox, &ch2VoltsBox })
        box->setSelectedId (juce::jlimit (1, last, box->getSelectedId() + step), juce::sendNotificationSync);

    // The math trace has no scale selector, so it takes CH1's. This must come after the loop, or
    // it would get the scale from before the step.
    display->setMathVoltsPerDiv (voltsOfItem (ch1VoltsBox.getSelectedId()));
}

void OscilloscopePanel::takeSnapshot()
{
    // Without a captured window there is nothing to keep, and an empty snapshot would still use up
    // a colour.
    if (getLastCh1().empty())
        return;

    // Colours are dealt out in turn and start over after the last: with four colours, the fifth
    // snapshot would get the first again.
    const auto colour = ScopeDisplay::snapshotColours[static_cast<std::size_t> (snapshotCount) % ScopeDisplay::snapshotColours.size()];
    snapshots.push_back ({ getLastCh1(), colour });
    ++snapshotCount;
    // The display holds its own copy, so each change to the list has to be sent to it.
    display->setSnapshots (snapshots);
}

void OscilloscopePanel::clearSnapshots()
{
    snapshots.clear();
    // Back to zero so that the next snapshot starts with the first colour again.
    snapshotCount = 0;
    display->setSnapshots (snapshots);
}

//==================================================================================================
void OscilloscopePanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

// Cuts the area from the outside in: three control rows from the top, then the sliders, then the
// readout, and the display takes what is left. The order of the cuts decides who gets which space.
void OscilloscopePanel::resized()
{
    auto area = getLocalBounds().reduced (4);

    layRow (area.removeFromTop (rowHeight), { { &ch1Button, cellFor (ch1Button, 52) }, { &ch1VoltsBox, cellFor (ch1VoltsBox, 80) },
                                              { &ch2Button, cellFor (ch2Button, 52) }, { &ch2VoltsBox, cellFor (ch2VoltsBox, 80) },
                                              { &mathButton, cellFor (mathButton, 60) }, { &mathModeBox, cellFor (mathModeBox, 100) } });
    // Fixed widths are for controls whose width does not depend on a caption. The start button is
    // measured with both of its captions, so switching between them neither squeezes the text nor
    // requires a new layout.
    layRow (area.removeFromTop (rowHeight), { { &earlierButton, 28 }, { &timeBaseBox, cellFor (timeBaseBox, 100) }, { &laterButton, 28 },
                                              { &triggerModeBox, cellFor (triggerModeBox, 88) }, { &triggerLevelSlider, 100 }, { &levelLabel, 56 },
                                              { &cursorsButton, cellFor (cursorsButton, 68) },
                                              { &persistenceButton, cellFor (persistenceButton, 68) },
                                              { &snapshotButton, cellFor (snapshotButton, 58) },
                                              { &clearSnapshotsButton, cellFor (clearSnapshotsButton, 72) },
                                              { &startButton, cellFor (juce::StringArray { ScopeTexts::startButtonText (false), ScopeTexts::startButtonText (true) }, 76) } });
    // Kept in a variable because the notice below shares this row. layRow works on a copy, so the
    // free part is found from the generator button's right edge.
    auto generatorRow = area.removeFromTop (rowHeight);
    layRow (generatorRow, { { &waveformBox, cellFor (waveformBox, 110) }, { &frequencySlider, 150 }, { &frequencyLabel, 68 },
                            { &vibratoButton, cellFor (vibratoButton, 76) },
                            { &generatorButton, cellFor (juce::StringArray { ScopeTexts::generatorButtonText (false),
                                                                             ScopeTexts::generatorButtonText (true) }, 84) } });
    // The rest of that row, under the start button at the end of the row above.
    noticeLabel.setBounds (generatorRow.withLeft (generatorButton.getRight() + 8).reduced (cellInset));

    area.removeFromTop (2);
    // The offset sliders are cut before the readout, so they run to the bottom edge and the
    // readout sits between them, exactly as wide as the display.
    ch1OffsetSlider.setBounds (area.removeFromLeft (offsetSliderWidth));
    ch2OffsetSlider.setBounds (area.removeFromRight (offsetSliderWidth));
    readoutLabel.setBounds (area.removeFromBottom (readoutHeight));
    display->setBounds (area);
}
