/*
 * Plays pink noise at a chosen output level, measures the microphone, and stores the calibration
 * that turns dBFS into dB SPL. The microphone monitor and the reference share one audio callback:
 * either flag keeps it registered, so updateAudioCallback() has to run after a change to either.
 * The device thread pushes samples into micInput; the timer reads the levels back for both cards,
 * and calibrate() evaluates the same window and writes to the settings. While the reference plays,
 * the engine's EQ and crossover are off until stopReference() puts them back.
 */
#include "setup/ReferenceLevelPanel.h"

#include "core/Utf8.h"
#include "setup/ReferenceLevelStyle.h"
#include "setup/SplCalibrationAnalysis.h"
#include "shell/Palette.h"

#include <algorithm>

namespace
{
    // The timer also runs when nothing is measured, so that a change of device or calibration
    // still reaches the cards; while measuring it ticks about 15 times a second.
    constexpr int idleTimerMs = 250;
    constexpr int measuringTimerMs = 66;

    constexpr float defaultOutputRef = -20.0f;
    constexpr float defaultTargetSpl = 85.0f;
    constexpr float defaultCalibrator = 94.0f;
    constexpr float defaultInputTarget = -18.0f;
}

//==================================================================================================
ReferenceLevelPanel::ReferenceLevelPanel (AudioEngine& e)
    : ReferenceLevelPanel (e, ReferenceLevels::instance(), MicCalibration::instance())
{
}

// getMeter() is called on micInput during initialisation, so micInput must be declared ahead of
// micCard in the class.
ReferenceLevelPanel::ReferenceLevelPanel (AudioEngine& e, ReferenceLevels& s, MicCalibration& c)
    : engine (e), settings (&s), outputCard (s), micCard (s, c, micInput.getMeter())
{
    introLabel.setText (u8 ("앱이 차량 앰프/DSP로 보내는 출력 레벨과, 마이크 입력 레벨이 절대 dB SPL로 얼마인지를 정합니다.\n"
                            "절대 음압을 보여주는 모든 화면(목표 대비 점수, RTA, 응답 분석)이 여기서 정한 마이크 기준을 씁니다."),
                        juce::dontSendNotification);
    RefLevelStyle::styleHint (introLabel, Palette::labelText, 11.5f);
    addAndMakeVisible (introLabel);

    addAndMakeVisible (outputCard);
    addAndMakeVisible (micCard);
    wireCards();

    RefLevelStyle::styleFlatButton (defaultsButton, u8 ("기본값으로"), Palette::secondaryFill, Palette::labelText);
    defaultsButton.onClick = [this] { restoreDefaults(); };
    addAndMakeVisible (defaultsButton);
    RefLevelStyle::styleHint (statusLabel, Palette::hintText, 11.0f);
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setText (u8 ("값은 자동 저장되고 다음 실행 때 복원됩니다."), juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    startTimer (idleTimerMs);
}

void ReferenceLevelPanel::wireCards()
{
    // A slider move reaches the engine only while the reference plays. Otherwise the engine's gain
    // is left alone, and startReference() works it out from the slider when it is needed.
    outputCard.onOutputLevelChanged = [this]
    {
        if (referencePlaying)
            engine.setGain (referenceGain());
    };
    outputCard.referenceButton.onClick = [this]
    {
        if (referencePlaying)
            stopReference();
        else
            startReference();
    };

    micCard.micMonitorButton.onClick = [this] { toggleMicMonitor(); };
    micCard.calibrateButton.onClick = [this] { calibrate(); };
    micCard.clearCalibrationButton.onClick = [this] { clearCalibration(); };
    micCard.onStatus = [this] (const juce::String& text) { statusLabel.setText (text, juce::dontSendNotification); };
}

ReferenceLevelPanel::~ReferenceLevelPanel()
{
    // The engine outlives this screen: its EQ and crossover must not stay bypassed, nor this object
    // stay registered as a callback.
    deactivate();
    // Comes after deactivate(), whose updateAudioCallback() starts the timer again when it removes
    // the callback.
    stopTimer();
}

// Ends both uses of the audio callback. A second call finds both flags false and changes nothing,
// so the destructor can call it after the screen has already been left.
void ReferenceLevelPanel::deactivate()
{
    if (referencePlaying)
        stopReference();

    if (micMonitoring)
    {
        micMonitoring = false;
        micCard.showMonitoring (false);
    }

    // If the monitor was on, stopReference() left the callback registered for it; only now, with
    // both flags false, is it removed.
    updateAudioCallback();
}

//==================================================================================================
float ReferenceLevelPanel::referenceGain() const
{
    return ReferenceLevelAnalysis::referenceGain (outputCard.outputRefSlider.getValue(), pinkNoiseReferenceRmsDb());
}

ReferenceLevelAnalysis::Device ReferenceLevelPanel::currentDevice() const
{
    switch (engine.getDeviceState())
    {
        case AudioEngine::DeviceState::running: return ReferenceLevelAnalysis::Device::running;
        case AudioEngine::DeviceState::stopped: return ReferenceLevelAnalysis::Device::stopped;
        case AudioEngine::DeviceState::closed:  break;
    }

    // A closed device ends up here, as would a state the switch does not list.
    return ReferenceLevelAnalysis::Device::none;
}

// True means the start must not go ahead; the reason is then already in the status line.
bool ReferenceLevelPanel::refuseStartWithoutDevice()
{
    const auto refusal = ReferenceLevelAnalysis::startRefusal (currentDevice());

    if (refusal.isNotEmpty())
        statusLabel.setText (refusal, juce::dontSendNotification);

    return refusal.isNotEmpty();
}

void ReferenceLevelPanel::startReference()
{
    // A second start would save the EQ and crossover states as already switched off, and
    // stopReference() would then leave them off for good.
    if (referencePlaying)
        return;

    // Refused before the engine is touched, so there is nothing to put back.
    if (refuseStartWithoutDevice())
    {
        outputCard.showReferencePlaying (false);
        outputCard.showRefusal (ReferenceLevelAnalysis::startRefusal (currentDevice()));
        return;
    }

    // With both stages off nothing but the gain changes the pink noise's level, so it leaves at
    // exactly the output reference.
    savedEqEnabled = engine.isEQEnabled();
    savedCrossoverEnabled = engine.isCrossoverEnabled();
    engine.setEQEnabled (false);
    engine.setCrossoverEnabled (false);
    // Set before the output starts, so that the noise does not begin at whatever gain the engine
    // had.
    engine.setGain (referenceGain());
    engine.startOutput (AudioEngine::pinkNoise);

    referencePlaying = true;
    outputCard.showReferencePlaying (true);
    updateAudioCallback();
}

void ReferenceLevelPanel::stopReference()
{
    if (! referencePlaying)
        return;

    // The noise is stopped before the EQ and crossover return, so the reference is not meant to be
    // heard through them.
    engine.stopOutput();
    engine.setEQEnabled (savedEqEnabled);
    engine.setCrossoverEnabled (savedCrossoverEnabled);

    referencePlaying = false;
    outputCard.showReferencePlaying (false);
    updateAudioCallback();
}

void ReferenceLevelPanel::toggleMicMonitor()
{
    // Only switching on needs a device; the monitor can still be switched off after the device has
    // gone.
    if (! micMonitoring && refuseStartWithoutDevice())
    {
        micCard.showMonitoring (false);
        return;
    }

    micMonitoring = ! micMonitoring;
    micCard.showMonitoring (micMonitoring);
    updateAudioCallback();
}

void ReferenceLevelPanel::updateAudioCallback()
{
    const bool wanted = micMonitoring || referencePlaying;

    // Keeps the callback from being registered twice. It also lets a measurement run on when one
    // of its two users ends: stopping the reference with the monitor on keeps the window, the held
    // peak and the clip flag.
    if (wanted == callbackActive)
        return;

    if (wanted)
    {
        // With a device open, JUCE calls audioDeviceAboutToStart() from within this call, so the
        // window is prepared before the first block.
        engine.getDeviceManager().addAudioCallback (this);
        callbackActive = true;
    }
    else
    {
        engine.getDeviceManager().removeAudioCallback (this);
        callbackActive = false;
        micInput.clear();   // only now: the measurement belongs to the audio thread while registered
    }

    // The callback can stay registered while no device runs, so the flag alone does not count as
    // measuring. timerCallback() keeps this up to date when the device changes later.
    micCard.setMeasuring (callbackActive && currentDevice() == ReferenceLevelAnalysis::Device::running);
    startTimer (callbackActive ? measuringTimerMs : idleTimerMs);
}

//==================================================================================================
void ReferenceLevelPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // At 48000 Hz the window is 24000 samples. A missing device gives a rate of 0, which prepare()
    // turns into a window of one sample.
    micInput.prepare (device != nullptr ? device->getCurrentSampleRate() : 0.0);
}

void ReferenceLevelPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                            float* const* outputs, int numOutputs, int numSamples,
                                                            const juce::AudioIODeviceCallbackContext&)
{
    // The device manager adds the outputs of its callbacks together, so this one hands back
    // silence to leave the engine's sound unchanged. It comes before the early returns below
    // because the buffers must be filled even when there is no input.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    if (numInputs <= 0 || inputs == nullptr || numSamples <= 0 || ! micInput.isPrepared())
        return;

    // The engine's channel choice may exceed what this device delivers: channel 3 on a device with
    // two inputs reads channel 1, the last one.
    const int ch = juce::jlimit (0, numInputs - 1, engine.getInputChannel());
    const float* in = inputs[ch];

    if (in == nullptr)
        return;

    micInput.push (in, numSamples);
}

//==================================================================================================
void ReferenceLevelPanel::calibrate()
{
    // Gathers everything the decision needs into one struct and leaves the verdict to evaluate().
    // With any outcome but calibrated, the stored calibration stays as it was.
    SplCalibrationAnalysis::Measurement m;
    m.callbackActive = callbackActive;
    m.referencePlaying = referencePlaying;
    m.inputArriving = callbackActive && micInput.isInputArriving();
    m.windowFull = micInput.isWindowFull();
    m.inputRmsDb = micInput.getMeter().getLevelDb();

    // This is a copy, so the tone check can work through it on the message thread while the audio
    // thread goes on writing.
    const auto window = micInput.recentSamples();
    m.tone = SplCalibrationAnalysis::checkCalibratorTone (window.data(), window.size(), micInput.getSampleRate());

    const auto calibrator = static_cast<float> (micCard.calibratorSlider.getValue());
    const auto result = SplCalibrationAnalysis::evaluate (m, calibrator);

    if (result.outcome == SplCalibrationAnalysis::Outcome::calibrated)
    {
        // The offset is stored before the flag, so a reader that finds micCalibrated newly set
        // also finds the offset belonging to it. An input at -26 dBFS under a 94 dB calibrator,
        // for example, calls for an offset of 120.
        settings->micCalOffset.store (result.offsetDb);
        settings->micCalibrated.store (true);
        settings->save();
        micCard.updateCalibrationStatus();
        notifyMicCalibrationChanged();
    }

    statusLabel.setText (SplCalibrationAnalysis::statusText (result, calibrator), juce::dontSendNotification);
}

void ReferenceLevelPanel::clearCalibration()
{
    settings->micCalOffset.store (0.0f);
    settings->micCalibrated.store (false);
    settings->save();
    micCard.updateCalibrationStatus();
    notifyMicCalibrationChanged();
    statusLabel.setText (u8 ("마이크 보정을 지웠습니다 -- 다시 dBFS 원값으로 표시됩니다."), juce::dontSendNotification);
}

void ReferenceLevelPanel::restoreDefaults()
{
    // Settings and sliders are both written here, because the sliders set without a notification
    // do not pass their values on.
    settings->outputRefDBFS.store (defaultOutputRef);
    settings->targetSPL.store (defaultTargetSpl);
    settings->micRefSPL.store (defaultCalibrator);
    settings->micCalOffset.store (0.0f);
    settings->micCalibrated.store (false);
    settings->inputTargetDBFS.store (defaultInputTarget);

    // A playing reference keeps its gain until the slider moves or the reference restarts.
    outputCard.outputRefSlider.setValue (static_cast<double> (defaultOutputRef), juce::dontSendNotification);
    outputCard.targetSplSlider.setValue (static_cast<double> (defaultTargetSpl), juce::dontSendNotification);
    micCard.inputTargetSlider.setValue (static_cast<double> (defaultInputTarget), juce::dontSendNotification);
    // The one slider set with a notification: if its value changes, its listeners run within this
    // call, before the settings are saved.
    micCard.calibratorSlider.setValue (static_cast<double> (defaultCalibrator), juce::sendNotificationSync);

    settings->save();
    micCard.updateCalibrationStatus();
    notifyMicCalibrationChanged();
    statusLabel.setText (u8 ("기본값으로 되돌렸습니다."), juce::dontSendNotification);
    repaint();
}

// Called after the settings have been saved, and reads the values back from them, so the listener
// gets what was stored. Having no listener is allowed.
void ReferenceLevelPanel::notifyMicCalibrationChanged()
{
    if (onMicCalibrationChanged)
        onMicCalibrationChanged (settings->micCalOffset.load(), settings->micCalibrated.load());
}

void ReferenceLevelPanel::loadCalibrationFile (const juce::File& file)
{
    micCard.loadCalibrationFile (file);
}

//==================================================================================================
ReferenceLevelAnalysis::Input ReferenceLevelPanel::currentInput() const
{
    const auto& meter = micInput.getMeter();
    ReferenceLevelAnalysis::Input input;
    // Follows the callback, not the monitor flag: a playing reference measures the microphone too,
    // even with the monitor off.
    input.measuring = callbackActive;
    input.rmsDb = meter.getLevelDb();
    input.peakDb = meter.getPeakDb();
    input.clipped = meter.isClipped();
    input.device = currentDevice();
    return input;
}

ReferenceLevelAnalysis::Calibration ReferenceLevelPanel::currentCalibration() const
{
    return { settings->micCalibrated.load(), settings->micCalOffset.load() };
}

void ReferenceLevelPanel::timerCallback()
{
    // One snapshot serves both cards and the level bar, so they cannot disagree when the device
    // stops during an update.
    const auto input = currentInput();
    const auto calibration = currentCalibration();

    micCard.showInput (input, calibration);
    outputCard.showReadout (referencePlaying, input, calibration);

    // The level bar shows only a reading: a device gone leaves it empty.
    if (micCard.isMeasuring() != input.hasReading())
        micCard.setMeasuring (input.hasReading());
    else if (callbackActive)
        micCard.repaint();
}

//==================================================================================================
ReferenceLevelPanel::Layout ReferenceLevelPanel::computeLayout (int width, int height)
{
    // For 1000 by 600 the margin leaves 992 by 592; header, footer and gap take 84 of the height,
    // leaving 508 for the cards.
    Layout layout;
    auto area = juce::Rectangle<int> (0, 0, width, height).reduced (4);
    layout.header = area.removeFromTop (46);
    layout.footer = area.removeFromBottom (34);
    area.removeFromTop (4);

    if (area.getWidth() >= 860)
    {
        // At 1000 wide each half is 496, or 488 inside its margin. The limit of 860 applies after
        // the outer margin, so the columns appear from a panel width of 868; below that the cards
        // are stacked, each with half the height.
        layout.outputCard = area.removeFromLeft (area.getWidth() / 2).reduced (4);
        layout.micCard = area.reduced (4);
    }
    else
    {
        layout.outputCard = area.removeFromTop (area.getHeight() / 2).reduced (4);
        layout.micCard = area.reduced (4);
    }

    return layout;
}

void ReferenceLevelPanel::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight());

    introLabel.setBounds (layout.header.reduced (10, 2));
    outputCard.setBounds (layout.outputCard);
    micCard.setBounds (layout.micCard);

    const auto& footer = layout.footer;
    // At a panel width of 1000 the button is 150 wide from x = 14, and the status text starts at
    // 176 with 810 left. In a narrow panel the button shrinks, and the text's width stops at zero
    // instead of turning negative.
    const int buttonWidth = std::min (150, footer.getWidth() - 20);
    defaultsButton.setBounds (footer.getX() + 10, footer.getY() + 4, buttonWidth, footer.getHeight() - 8);
    const int statusX = footer.getX() + 10 + buttonWidth + 12;
    statusLabel.setBounds (statusX, footer.getY() + 2, std::max (0, footer.getRight() - 10 - statusX), footer.getHeight() - 4);
}

void ReferenceLevelPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}
