/*
 * Shows one stored sweep result in three views: a magnitude curve, a phase strip and a waterfall.
 * setMeasurement copies its inputs into the panel's fields and then redraws from them, and the
 * combo boxes and the refresh button later work from the same stored copies. Changing the phase
 * mode redraws the strip at once. The step and length boxes get no handler here, so a new choice
 * takes effect at the next computeWaterfall call, from the refresh button or a new measurement.
 */
#include "timealign/WaterfallPanel.h"

#include "core/LevelText.h"
#include "core/PhaseAnalysis.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/ZELLookAndFeel.h"

#include <algorithm>

WaterfallPanel::WaterfallPanel (AudioEngine& e)
    : engine (e)
{
    juce::ignoreUnused (engine);

    display = std::make_unique<WaterfallDisplay>();
    response = std::make_unique<SpectrumDisplay>();
    response->setSampleRate (48000.0);
    response->setDbRange (-60.0f, 10.0f);
    phaseStrip = makePhaseCoherenceStrip();
    phaseStrip->setShowCoherence (false);

    phaseModeBox.addItem (u8 ("측정 위상"), measuredPhase);
    phaseModeBox.addItem (u8 ("최소위상"), minimumPhase);
    phaseModeBox.addItem (u8 ("초과위상"), excessPhase);
    // Selected silently and before onChange is set, so construction triggers no redraw.
    phaseModeBox.setSelectedId (measuredPhase, juce::dontSendNotification);
    phaseModeBox.onChange = [this] { updatePhaseStrip(); };

    delayLabel.setFont (juce::Font (13.0f));
    delayLabel.setColour (juce::Label::textColourId, Palette::hintText);

    // The same ids 1 to 4 serve as combo item ids and as the argument of stepMsForId and
    // lengthMsForId, so computeWaterfall can hand the selected id straight back. They start at 1
    // because JUCE keeps 0 for "nothing selected".
    for (int id = 1; id <= 4; ++id)
    {
        stepBox.addItem (LevelText::general (static_cast<double> (WaterfallAnalysis::stepMsForId (id))) + " ms", id);
        lengthBox.addItem (LevelText::general (static_cast<double> (WaterfallAnalysis::lengthMsForId (id))) + " ms", id);
    }
    stepBox.setSelectedId (WaterfallAnalysis::defaultStepId, juce::dontSendNotification);
    lengthBox.setSelectedId (WaterfallAnalysis::defaultLengthId, juce::dontSendNotification);

    infoLabel.setColour (juce::Label::textColourId, Palette::hintText);
    infoLabel.setText (u8 ("타임 얼라인먼트 측정 결과 불러오기"), juce::dontSendNotification);

    channelLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    channelLabel.setColour (juce::Label::textColourId, Palette::brightText);
    channelLabel.setJustificationType (juce::Justification::centred);
    // The label lies over the response chart, so clicks must pass through it to the chart
    // underneath.
    channelLabel.setInterceptsMouseClicks (false, false);

    refreshButton.setButtonText (u8 ("새로고침"));
    refreshButton.onClick = [this] { computeWaterfall(); };

    // Later children are drawn in front of earlier ones, so channelLabel comes last to stay above
    // the response chart. The casts give the braced list a single element type.
    for (juce::Component* c : { static_cast<juce::Component*> (&refreshButton), static_cast<juce::Component*> (&stepBox),
                                static_cast<juce::Component*> (&lengthBox), static_cast<juce::Component*> (&phaseModeBox),
                                static_cast<juce::Component*> (&delayLabel), static_cast<juce::Component*> (&infoLabel),
                                static_cast<juce::Component*> (response.get()), static_cast<juce::Component*> (phaseStrip.get()),
                                static_cast<juce::Component*> (display.get()), static_cast<juce::Component*> (&channelLabel) })
        addAndMakeVisible (c);
}

void WaterfallPanel::setChannelName (const juce::String& name)
{
    channelLabel.setText (name.isEmpty() ? juce::String() : u8 ("채널: ") + name, juce::dontSendNotification);
}

WaterfallPanel::~WaterfallPanel() = default;

void WaterfallPanel::setMeasurement (const std::vector<float>& impulse, double rate,
                                     const std::vector<float>& magnitude, const std::vector<float>& phase)
{
    // Copies are kept because the phase mode box and the refresh button recompute from them long
    // after this call has returned.
    ir = impulse;
    sampleRate = rate;
    magDb = magnitude;
    phaseDeg = phase;

    response->setSampleRate (rate);
    if (! magDb.empty())
        response->setSpectrum (0, magDb, Palette::highlight, u8 ("주파수 응답"));

    // Both calls read the fields, so they come after all four have been replaced.
    updatePhaseStrip();
    computeWaterfall();
}

void WaterfallPanel::computeWaterfall()
{
    if (ir.empty())
    {
        infoLabel.setText (u8 ("임펄스 데이터가 없습니다. 타임 얼라인먼트를 먼저 측정하세요."), juce::dontSendNotification);
        return;
    }

    auto map = WaterfallAnalysis::compute (ir, sampleRate, WaterfallAnalysis::stepMsForId (stepBox.getSelectedId()),
                                           WaterfallAnalysis::lengthMsForId (lengthBox.getSelectedId()));
    // The text has to be made before the next line, which moves the rows and frequencies out of
    // map.
    infoLabel.setText (WaterfallAnalysis::infoText (map), juce::dontSendNotification);
    display->setData (std::move (map.rows), std::move (map.frequencies), map.stepMs);
}

void WaterfallPanel::updatePhaseStrip()
{
    if (phaseDeg.empty())
    {
        // The label is emptied with the strip, so no delay from an earlier result stays beside an
        // empty strip.
        phaseStrip->clear();
        delayLabel.setText ({}, juce::dontSendNotification);
        return;
    }

    if (magDb.empty() || magDb.size() != phaseDeg.size())
    {
        // Curves that do not belong together cannot be split; the label keeps what it said.
        phaseStrip->setData (phaseDeg, {}, sampleRate);
        return;
    }

    const auto split = splitMinimumExcessPhase (magDb, phaseDeg, sampleRate);
    const int mode = phaseModeBox.getSelectedId();

    // When the split is not valid, the measured phase is drawn whatever mode is selected, and the
    // delay label is emptied with it.
    if (split.valid && mode != measuredPhase)
    {
        phaseStrip->setData (mode == minimumPhase ? split.minimumPhaseDeg : split.excessPhaseDeg, {}, sampleRate);
        delayLabel.setText (WaterfallAnalysis::delayText (static_cast<double> (split.medianExcessDelayMs)), juce::dontSendNotification);
    }
    else
    {
        phaseStrip->setData (phaseDeg, {}, sampleRate);
        delayLabel.setText ({}, juce::dontSendNotification);
    }
}

void WaterfallPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void WaterfallPanel::resized()
{
    auto area = getLocalBounds().reduced (6);

    auto top = area.removeFromTop (std::min (38, area.getHeight()));
    // Slots are cut from the left, so the order of the calls is the order on screen, and infoLabel
    // gets what is left. A slot of 90 px gives a control 86 px wide.
    auto place = [&top] (juce::Component& c, int width) { c.setBounds (top.removeFromLeft (width).reduced (2)); };
    // A box's slot: its usual width, or wider where its widest choice needs it.
    const auto boxSlot = [] (const juce::ComboBox& box, int usual) { return std::max (usual, ZELLookAndFeel::comboBoxWidthToFit (box) + 4); };
    place (refreshButton, 90);
    place (stepBox, boxSlot (stepBox, 90));
    place (lengthBox, boxSlot (lengthBox, 90));
    place (phaseModeBox, boxSlot (phaseModeBox, 120));
    place (delayLabel, 130);
    infoLabel.setBounds (top.reduced (2));

    area.removeFromTop (4);
    // Each share is taken from the height still left, not from the whole. With 600 px here the
    // response gets 204, the strip 133 (0.34 of 392), and the waterfall the last 255.
    response->setBounds (area.removeFromTop (juce::roundToInt (area.getHeight() * 0.34)));
    // Derived from the response chart's bounds, so those must be set first. The side inset is a
    // quarter of the chart's width, at most 120 px: a chart 400 px wide leaves the label 200.
    channelLabel.setBounds (response->getBounds().withHeight (22).reduced (std::min (120, response->getWidth() / 4), 2));
    area.removeFromTop (4);
    phaseStrip->setBounds (area.removeFromTop (juce::roundToInt (area.getHeight() * 0.34)));
    area.removeFromTop (4);
    display->setBounds (area);
}
