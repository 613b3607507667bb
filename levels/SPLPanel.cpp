/*
 * Puts controls, a chart and a score dial around SPLProcessing, the base class that measures and
 * keeps the results as texts, tones and curves. Control handlers pass values down to the base; a
 * timer calls its tick during a run, and showTick copies only what the tick reports as changed
 * into the widgets. The score takes another path: the session model announces it and showScore
 * redraws the dial. startClicked and deactivate keep the run, the timer and the button's look in
 * step.
 */
#include "levels/SPLPanel.h"

#include "core/DeviceCheck.h"
#include "core/LevelText.h"
#include "core/TargetMatch.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>

namespace
{
    juce::String targetLevelTooltip()
    {
        return u8 ("그래프에서 목표 커브가 그려지는 높이만 바꾸는 표시용 값입니다.\n"
                   "Harman 점수는 실측과 목표를 각각의 1 kHz에 맞춘 뒤 모양만 비교합니다 —\n"
                   "이 값을 올리거나 내려도 점수는 바뀌지 않습니다.\n"
                   "점수가 낮으면 레벨이 아니라 주파수 밸런스가 다른 것입니다.");
    }

    void styleLabel (juce::Label& label, juce::Colour colour, const juce::String& text)
    {
        label.setColour (juce::Label::textColourId, colour);
        label.setText (text, juce::dontSendNotification);
    }

    // The sliders have no text box of their own; a label next to each shows the value, so a
    // handler has to write that label as well.
    void styleSlider (juce::Slider& slider, double lo, double hi, double step)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (lo, hi, step);
    }

    // Places controls from x 8 in slots of up to the given widths: each slot takes what is still
    // free when that is less, and its control is 4 px narrower.
    class Row
    {
    public:
        Row (int y, int slotHeight, int width) : top (y), height (std::max (slotHeight - 4, 0)), right (width) {}

        // With a width of 100, next (80) returns x 8 and 76 px, next (90) gets the 12 px left and
        // returns 8 px, and later calls return zero width at x 100. Neither the slot nor the
        // control can become negative.
        juce::Rectangle<int> next (int slotWidth)
        {
            const int slot = std::max (0, std::min (slotWidth, right - x));
            const juce::Rectangle<int> r (x, top, std::max (slot - 4, 0), height);
            x += slot;
            return r;
        }

        // The remainder also loses the 4 px, so the status is 4 px narrower than the free space.
        juce::Rectangle<int> rest() { return next (std::max (right - x, 0)); }

    private:
        int x = 8;
        const int top, height, right;
    };
}

//==================================================================================================
namespace
{
    // The width a status needs on the controls' second row: the refusal without a device whole.
    constexpr int minStatusWidth = 440;
}

// Works from the size alone and touches no widget. Heights are taken from the top down (first row,
// second row, perhaps a status line, gap), each limited to what is left, so the chart's height
// reaches 0 in a tiny panel but never goes below it.
SPLPanel::Layout SPLPanel::computeLayout (int width, int height)
{
    Layout l;
    const int c = std::max (height - 12, 0);
    const int d = std::max (width - 12, 0);

    // Both rows take their share from c, which is the height less 6 px at the top and the bottom.
    const int h1 = std::min (c, 38);
    Row first (8, h1, width);
    l.startButton = first.next (80);
    l.outputSlider = first.next (90);
    l.outputLabel = first.next (88);
    l.calibratorSlider = first.next (110);
    l.calibratorLabel = first.next (130);
    l.calibrateButton = first.next (90);
    l.calibrationLabel = first.next (120);

    const int h2 = std::min (c - h1, 30);
    Row second (h1 + 8, h2, width);
    l.readoutLabel = second.next (220);
    l.targetLevelSlider = second.next (110);
    l.targetLevelLabel = second.next (120);
    l.fitButton = second.next (48);
    // The smoothing box as wide as "1/12 oct" needs; the short "막대" gives it the room.
    l.smoothingBox = second.next (98);
    l.barsButton = second.next (52);
    l.transferButton = second.next (90);
    // The fixed slots of this row add up to 738 px, so the status starts at x 746.
    l.statusLabel = second.rest();

    // Where the rest of the row is too short for a status such as the refusal without a device
    // (the smallest window), the status takes a line of its own under the row, whole.
    int h3 = 0;
    // The status stays in the row from a width of 1190, where 1190 - 746 - 4 is exactly 440. At
    // 1189 it moves to y 76, below both rows, and the chart loses up to 22 px of height.
    if (l.statusLabel.getWidth() < minStatusWidth)
    {
        h3 = std::max (0, std::min (c - h1 - h2, 22));
        l.statusLabel = { 8, h1 + h2 + 8, std::max (0, width - 12), h3 };
    }

    const int r = c - h1 - h2 - h3;
    const int g = std::min (r, 4);
    // Two fifths of the smaller side of the remaining area, held between 170 and 260. In a 1200 x
    // 700 panel 616 px remain in height, which gives a dial 246 px wide.
    const int s = std::clamp (2 * std::min (r - g, d) / 5, 170, 260);

    // The dial stands in a column of its own right of the chart: over the chart it hid the curves'
    // top from 10 kHz up.
    const int column = std::min (d, s + 10);
    // For 1200 x 700 the chart is at (6, 78) with 932 x 616 px, and the dial is at (948, 88).
    l.chart = { 6, h1 + h2 + h3 + g + 6, d - column, r - g };
    l.gauge = { 6 + d - s, h1 + h2 + h3 + g + 16, s, HarmanGaugeComponent::heightFor (s) };
    return l;
}

//==================================================================================================
SPLPanel::SPLPanel (AudioEngine& e, SessionModel& m) : SPLPanel (e, m, MicCalibration::instance()) {}

// The other constructor passes the shared microphone correction to this one; a caller may hand in
// its own instead. The base is constructed first, so its texts are ready for the labels below.
SPLPanel::SPLPanel (AudioEngine& e, SessionModel& m, MicCalibration& micCorrection)
    : SPLProcessing (e, m, micCorrection),
      calibrateButton (u8 ("보정")),
      barsButton (u8 ("막대")),
      transferButton (u8 ("전달함수")),
      fitButton (u8 ("맞춤"))
{
    // Starting values for the empty chart; showTick sets the real rate with each new spectrum.
    chart.setSampleRate (48000.0);
    chart.setBinCount (16384);
    chart.setDbRange (-90.0f, 15.0f);
    addAndMakeVisible (chart);

    styleSlider (calibratorSlider, 50.0, 110.0, 0.5);
    calibratorSlider.onValueChange = [this]
    {
        calibratorLabel.setText (u8 ("기준 SPL: ") + LevelText::oneDecimal (calibratorSlider.getValue()) + " dBSPL",
                                 juce::dontSendNotification);
    };
    addAndMakeVisible (calibratorSlider);

    styleLabel (calibratorLabel, Palette::labelText, u8 ("기준 SPL: 94.0 dBSPL"));
    styleLabel (readoutLabel, Palette::accent, readoutText);
    styleLabel (calibrationLabel, Palette::hintText, calibrationText);
    addAndMakeVisible (calibratorLabel);
    addAndMakeVisible (readoutLabel);
    addAndMakeVisible (calibrationLabel);

    // calibrate leaves its outcome in the base's text, tone and notice, so showCalibration has to
    // follow it to make either success or refusal visible.
    calibrateButton.onClick = [this]
    {
        calibrate (static_cast<float> (calibratorSlider.getValue()));
        showCalibration();
    };
    addAndMakeVisible (calibrateButton);

    styleSlider (targetLevelSlider, -60.0, 15.0, 0.5);
    targetLevelSlider.setTooltip (targetLevelTooltip());
    // Changing the slider is the one route by which this panel sets the target level, so the fit
    // button moves the slider rather than calling setTargetLevelDb itself.
    targetLevelSlider.onValueChange = [this]
    {
        setTargetLevelDb (static_cast<float> (targetLevelSlider.getValue()));
        targetLevelLabel.setText (u8 ("목표 레벨: ") + LevelText::oneDecimal (targetLevelSlider.getValue()) + " dB",
                                  juce::dontSendNotification);
    };
    addAndMakeVisible (targetLevelSlider);

    fitButton.setTooltip (targetLevelTooltip());
    fitButton.onClick = [this]
    {
        // Without a displayed spectrum there is nothing to fit to, and fitLevelDb would return 0
        // and move the target there. The slider limits the result to -60 .. 15 and rounds it to
        // 0.5 dB: -32.3 becomes -32.5. The synchronous notification updates the base and the label
        // before the click ends.
        if (! displayedDb.empty())
            targetLevelSlider.setValue (SPLAnalysis::fitLevelDb (displayedDb, getSampleRate()), juce::sendNotificationSync);
    };
    addAndMakeVisible (fitButton);

    styleLabel (targetLevelLabel, Palette::target, u8 ("목표 레벨: -10.0 dB"));
    addAndMakeVisible (targetLevelLabel);

    styleSlider (outputSlider, 5.0, 100.0, 1.0);
    outputSlider.onValueChange = [this]
    {
        setOutputLevelPercent (outputSlider.getValue());
        outputLabel.setText (formatLevelText (outputSlider.getValue()), juce::dontSendNotification);
    };
    addAndMakeVisible (outputSlider);
    outputLabel.setFont (juce::Font (10.5f));
    styleLabel (outputLabel, Palette::labelText, {});
    addAndMakeVisible (outputLabel);

    smoothingBox.addItem ("1/3 oct", 1);
    smoothingBox.addItem ("1/6 oct", 2);
    smoothingBox.addItem ("1/12 oct", 3);
    smoothingBox.addItem ("1/24 oct", 4);
    smoothingBox.addItem (u8 ("끔"), 5);
    // Selected without a notification, so setSmoothingOctaves is not called here. The base's
    // starting width has to agree with item 2, 1/6 octave.
    smoothingBox.setSelectedId (2, juce::dontSendNotification);
    smoothingBox.onChange = [this] { setSmoothingOctaves (SPLAnalysis::smoothingOctavesForId (smoothingBox.getSelectedId())); };
    addAndMakeVisible (smoothingBox);

    // The highlight is read back from the chart after the change, so it shows the mode in force
    // and not the number of clicks.
    barsButton.setClickingTogglesState (false);
    barsButton.onClick = [this]
    {
        chart.setBarMode (! chart.isBarMode());
        chart.repaint();
        barsButton.setToggleState (chart.isBarMode(), juce::dontSendNotification);
    };
    addAndMakeVisible (barsButton);

    transferButton.onClick = [this]
    {
        // Flips the mode held by the base and then reads it back for the button, so the highlight
        // follows the base.
        setTransferMode (! isTransferMode());
        transferButton.setToggleState (isTransferMode(), juce::dontSendNotification);
    };
    addAndMakeVisible (transferButton);

    startButton.setButtonText (u8 ("시작"));
    styleToggleButton (startButton);
    // The button's state follows the run, not the click.
    startButton.setClickingTogglesState (false);
    startButton.onClick = [this] { startClicked(); };
    addAndMakeVisible (startButton);

    styleLabel (statusLabel, Palette::hintText, {});
    addAndMakeVisible (statusLabel);

    addAndMakeVisible (gauge);
    // Gives the dial its first state; after that the subscription redraws it whenever the model
    // reports a change of the score.
    showScore();
    scoreSubscription = model.subscribe ({ SessionModel::Part::splScore }, [this] (SessionModel::Part) { showScore(); });

    // The slider's step makes 25 % of the 0.064 the program starts at; the engine plays 0.0625.
    // Each slider's handler runs once more after construction, as its value arrives.
    calibratorSlider.setValue (94.0, juce::sendNotificationAsync);
    targetLevelSlider.setValue (-10.0, juce::sendNotificationAsync);
    outputSlider.setValue (gainToPercent (0.064), juce::sendNotificationAsync);
    // The handlers queued above have not run yet, so the label and the output gain are set
    // directly. A start right after construction then plays at the level the slider shows.
    outputLabel.setText (formatLevelText (outputSlider.getValue()), juce::dontSendNotification);
    setOutputLevelPercent (outputSlider.getValue());
}

SPLPanel::~SPLPanel()
{
    // Ends a run while the widgets and the base still exist, since deactivate uses both.
    deactivate();
}

// Takes an offset measured elsewhere. The base must apply it first, because showCalibration only
// displays the text and tone that result.
void SPLPanel::setMicCalibration (float offsetDb, bool calibrated)
{
    applyMicCalibration (offsetDb, calibrated);
    showCalibration();
}

void SPLPanel::setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db)
{
    // The base's name is needed: an unqualified call would call this method again without end. The
    // chart is not redrawn here; showTick passes on the overlay together with the next spectrum.
    SPLProcessing::setTargetCurve (freqs, db);
}

void SPLPanel::showScore()
{
    // Without a valid score the dial is emptied rather than set to 0, which would read as a very
    // bad result.
    if (isScoreShown())
        gauge.setGaugeValue (getScore());
    else
        gauge.clearGaugeValue();
}

void SPLPanel::showCalibration()
{
    calibrationLabel.setText (calibrationText, juce::dontSendNotification);
    calibrationLabel.setColour (juce::Label::textColourId, Palette::colourOf (calibrationTone));

    // A refusal says why in the status line, where the score would be.
    if (noticeText.isNotEmpty())
    {
        statusLabel.setText (noticeText, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, Palette::warning);
    }
}

// Does not start or stop anything; callers use it so that text and highlight always change
// together.
void SPLPanel::setRunningLook (bool on)
{
    startButton.setButtonText (on ? u8 ("중지") : u8 ("시작"));
    startButton.setToggleState (on, juce::dontSendNotification);
}

void SPLPanel::startClicked()
{
    // One button does both jobs, and the base's running flag decides which.
    if (isRunning())
    {
        deactivate();
        return;
    }

    // Checked before startRun, so a refusal leaves no run to undo. The reason stays in the status
    // line, as no timer is running to overwrite it.
    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        statusLabel.setText (why, juce::dontSendNotification);
        setRunningLook (false);
        return;
    }

    // The run is started before the timer, so the first tick already finds it active.
    startRun();
    setRunningLook (true);
    startTimer (tickMs);
}

void SPLPanel::deactivate()
{
    // A repeated call, such as the destructor's after a manual stop, returns here and changes
    // nothing.
    if (! isRunning())
        return;

    setRunningLook (false);
    // Ticks come on the message thread, as does this call, so none can fall between stopping the
    // run and stopping the timer. The last curve and status stay on screen.
    stopRun();
    stopTimer();
}

void SPLPanel::timerCallback()
{
    showTick (tick());
}

void SPLPanel::showTick (const TickResult& changed)
{
    // The level readout and the spectrum are reported separately: a tick may bring a new level
    // alone, and then the chart and the status line keep what they show.
    if (changed.readout)
        readoutLabel.setText (readoutText, juce::dontSendNotification);

    if (! changed.spectrum)
        return;

    // Set before the spectrum, since the chart needs the rate to place the bins on its frequency
    // axis and the device may not run at 48 kHz.
    chart.setSampleRate (getSampleRate());
    chart.setSpectrum (0, displayedDb, Palette::trace, "SPL", true);

    statusLabel.setText (statusText, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, Palette::colourOf (statusTone));

    // An empty overlay means there is no usable target, and then nothing is passed to the chart.
    if (! overlayDb.empty())
        chart.setOverlay (overlayFreqs, overlayDb);
}

void SPLPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void SPLPanel::resized()
{
    // All positions come from computeLayout; a new control needs a field there and a line here, or
    // it keeps empty bounds and stays invisible.
    const auto l = computeLayout (getWidth(), getHeight());
    startButton.setBounds (l.startButton);
    outputSlider.setBounds (l.outputSlider);
    outputLabel.setBounds (l.outputLabel);
    calibratorSlider.setBounds (l.calibratorSlider);
    calibratorLabel.setBounds (l.calibratorLabel);
    calibrateButton.setBounds (l.calibrateButton);
    calibrationLabel.setBounds (l.calibrationLabel);
    readoutLabel.setBounds (l.readoutLabel);
    targetLevelSlider.setBounds (l.targetLevelSlider);
    targetLevelLabel.setBounds (l.targetLevelLabel);
    fitButton.setBounds (l.fitButton);
    smoothingBox.setBounds (l.smoothingBox);
    barsButton.setBounds (l.barsButton);
    transferButton.setBounds (l.transferButton);
    statusLabel.setBounds (l.statusLabel);
    chart.setBounds (l.chart);
    gauge.setBounds (l.gauge);
}
