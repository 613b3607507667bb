/*
 * Turns the preset, tilt and band controls into one curve, draws it and stores it in the session
 * model. A control change runs rebuildCurve, which computes the values, hands them to the chart
 * and then writes the model. Curves written to the model elsewhere come back through the
 * subscription and go straight to the chart. The writingTarget flag tells the two directions
 * apart, and reads of the target go to the model, not to the controls.
 */
#include "tuning/TargetPanel.h"

#include "core/Utf8.h"
#include "shell/Palette.h"
#include "tuning/TargetCurves.h"

#include <algorithm>

namespace
{
    constexpr int margin = 6;
    constexpr int topRowHeight = 38;
    constexpr int gap = 4;
    constexpr int resetRowHeight = 22;
    constexpr int resetRowGap = 2;
    constexpr int resetButtonWidth = 80;
    constexpr int cellInset = 2;

    // Cells of the top row from the left; the status label takes the rest.
    constexpr int presetCell = 200, tiltSliderCell = 140, tiltLabelCell = 120, applyCell = 110;

    // Every receiver interpolates on the grid; the chart only needs a rate and a bin count to map
    // frequencies, since it never shows a spectrum here.
    constexpr double chartRate = 48000.0;
    constexpr int chartBins = 16384;
    constexpr float chartMinDb = -20.0f, chartMaxDb = 20.0f;

    constexpr int customBands = 31;
    constexpr float customLimitDb = 15.0f;
}

// The order matters: the controls get their starting values without notifications, then the
// callbacks are attached, then the model is subscribed to. Only after that may the first curve be
// computed, because rebuildCurve reads the preset, the slider and the editor.
TargetPanel::TargetPanel (AudioEngine& audioEngine, SessionModel& sessionModel)
    : engine (audioEngine),
      model (sessionModel),
      chart (std::make_unique<SpectrumDisplay>()),
      editor (std::make_unique<EQ31Display> (customBands, customLimitDb)),
      grid (TargetCurves::frequencyGrid())
{
    chart->setSampleRate (chartRate);
    chart->setBinCount (chartBins);
    chart->setDbRange (chartMinDb, chartMaxDb);
    addAndMakeVisible (*chart);

    for (const auto& item : TargetCurves::presets())
        presetBox.addItem (u8 (item.label), item.id);
    presetBox.setSelectedId (TargetCurves::harman, juce::dontSendNotification);
    addAndMakeVisible (presetBox);

    tiltSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    tiltSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // At the upper end, 3 dB/oct, the tilt moves 20 Hz by about -16.9 dB and 20 kHz by about +13
    // dB; the lower end mirrors this.
    tiltSlider.setRange (-3.0, 3.0, 0.1);
    tiltSlider.setValue (0.0, juce::dontSendNotification);
    addAndMakeVisible (tiltSlider);

    tiltLabel.setColour (juce::Label::textColourId, Palette::labelText);
    tiltLabel.setText (TargetCurves::tiltText (0.0), juce::dontSendNotification);
    addAndMakeVisible (tiltLabel);

    statusLabel.setColour (juce::Label::textColourId, Palette::accent);
    addAndMakeVisible (statusLabel);

    applyButton.setButtonText (u8 ("곡선 적용"));
    addAndMakeVisible (applyButton);

    addChildComponent (*editor);

    resetButton.setButtonText (u8 ("초기화"));
    addChildComponent (resetButton);

    presetBox.onChange = [this]
    {
        // The curve alone does not change the screen's size, so resized is called by hand to show
        // or hide the editor band for the new preset.
        rebuildCurve();
        resized();
    };

    tiltSlider.onValueChange = [this]
    {
        tiltLabel.setText (TargetCurves::tiltText (tiltSlider.getValue()), juce::dontSendNotification);
        rebuildCurve();
    };

    applyButton.onClick = [this]
    {
        // Calling an empty std::function throws, so a screen without a handler skips the call.
        if (onTargetChanged)
        {
            // A copy: the handler writes the model, which may tell this screen to change its curve.
            const auto shown = model.getTarget();
            onTargetChanged (shown.freqs, shown.db);
        }

        statusLabel.setText (u8 ("RTA와 EQ에 목표 곡선을 적용했습니다"), juce::dontSendNotification);
    };

    editor->onGainChanged = [this] (int, float) { rebuildCurve(); };

    resetButton.onClick = [this]
    {
        // The explicit rebuild keeps the curve in step with the cleared bands whether or not
        // resetGains reports them through onGainChanged.
        editor->resetGains();
        rebuildCurve();
    };

    // A curve set elsewhere (a restored session) is shown as it is; the controls cannot say how it
    // was made.
    subscription = model.subscribe ({ SessionModel::Part::target }, [this] (SessionModel::Part)
    {
        // During the screen's own write the chart already has the curve, so only changes from
        // elsewhere are drawn here.
        if (! writingTarget)
            chart->setOverlay (model.getTarget().freqs, model.getTarget().db);
    });

    // An empty model receives the default curve, Harman without tilt. A curve already there is
    // only drawn, and stays until a control is next used, which recomputes the target from the
    // controls.
    if (model.getTarget().isEmpty())
        rebuildCurve();
    else
        chart->setOverlay (model.getTarget().freqs, model.getTarget().db);
}

// The subscription is the last member declared and so the first destroyed, while the chart its
// callback draws on still exists.
TargetPanel::~TargetPanel() = default;

void TargetPanel::getTarget (std::vector<float>& freqs, std::vector<float>& db) const
{
    const auto& shown = model.getTarget();

    if (&freqs != &shown.freqs)
        freqs = shown.freqs;

    if (&db != &shown.db)
        db = shown.db;
}

void TargetPanel::rebuildCurve()
{
    // Nothing chosen leaves the curve as it is.
    Session::TargetCurve curve { grid, {} };
    // The editor's gains are passed for every preset but count only for the custom one. On failure
    // the return comes before the chart or the model is touched.
    if (! TargetCurves::computeCurve (presetBox.getSelectedId(), static_cast<float> (tiltSlider.getValue()), grid,
                                      editor->getBandFrequencies(), editor->getGains(), curve.db))
        return;

    chart->setOverlay (curve.freqs, curve.db);

    // The setter puts the flag back when the scope ends, even if setTarget throws, so later
    // outside changes are not ignored.
    const juce::ScopedValueSetter<bool> own (writingTarget, true);
    model.setTarget (curve);
}

// Uses the caller's tilt; the chooser and the slider play no part.
std::vector<float> TargetPanel::harmanCurve (float tiltDbPerOct) const
{
    return TargetCurves::harmanCurve (grid, tiltDbPerOct);
}

//==================================================================================================
TargetPanel::Layout TargetPanel::computeLayout (int width, int height, bool showEditor)
{
    Layout l;
    auto content = juce::Rectangle<int> (0, 0, std::max (0, width), std::max (0, height)).reduced (margin);

    auto top = content.removeFromTop (topRowHeight);
    // Each call cuts its width off the left of the shared row, so the call order is the order on
    // screen and the status label must come last. A 200 px cell holds a 196 px control.
    auto cell = [&top] (int w) { return top.removeFromLeft (w).reduced (cellInset); };
    l.presetBox = cell (presetCell);
    l.tiltSlider = cell (tiltSliderCell);
    l.tiltLabel = cell (tiltLabelCell);
    l.applyButton = cell (applyCell);
    l.statusLabel = top.reduced (cellInset);
    content.removeFromTop (gap);

    if (showEditor)
    {
        // Of the 190 px band, the button row takes 22 and its gap 2, leaving 166 for the editor.
        // Without the band the chart takes this height too.
        auto band = content.removeFromTop (editorBandHeight);
        l.resetButton = band.removeFromTop (resetRowHeight).removeFromLeft (resetButtonWidth).reduced (cellInset);
        band.removeFromTop (resetRowGap);
        l.editor = band;
        content.removeFromTop (gap);
    }

    l.chart = content;
    return l;
}

void TargetPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void TargetPanel::resized()
{
    const bool custom = presetBox.getSelectedId() == TargetCurves::custom;
    layout = computeLayout (getWidth(), getHeight(), custom);

    presetBox.setBounds (layout.presetBox);
    tiltSlider.setBounds (layout.tiltSlider);
    tiltLabel.setBounds (layout.tiltLabel);
    applyButton.setBounds (layout.applyButton);
    statusLabel.setBounds (layout.statusLabel);

    // Both start hidden and appear only with the custom preset; otherwise their rectangles are
    // empty and the old bounds are left alone.
    editor->setVisible (custom);
    resetButton.setVisible (custom);
    if (custom)
    {
        editor->setBounds (layout.editor);
        resetButton.setBounds (layout.resetButton);
    }

    chart->setBounds (layout.chart);
}
