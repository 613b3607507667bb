#include "setup/ReferenceLevelPanel.h"

#include "setup/LevelText.h"
#include "setup/SetupStyle.h"
#include "shell/SmallWidgets.h"

#include <algorithm>
#include <cmath>

namespace
{
    using setupstyle::accent;
    using setupstyle::background;
    using setupstyle::bad;
    using setupstyle::brightText;
    using setupstyle::cardOutline;
    using setupstyle::good;
    using setupstyle::hintText;
    using setupstyle::labelText;
    using setupstyle::track;
    using setupstyle::utf8;
    using setupstyle::warning;

    const juce::Colour targetMarker { 0xffffb547 };
    const juce::Colour peakMarker { 0xccecf1f6 };

    constexpr int idleTimerMs = 250;
    constexpr int measuringTimerMs = 66;

    // Input at or above this (linear) counts as clipped: the converter's last code.
    constexpr float clipLevel = 0.999f;

    // The RMS window of the input measurement, in seconds.
    constexpr double rmsWindowSeconds = 0.5;

    constexpr float defaultOutputRef = -20.0f;
    constexpr float defaultTargetSpl = 85.0f;
    constexpr float defaultCalibrator = 94.0f;
    constexpr float defaultInputTarget = -18.0f;

    juce::String db1 (double value) { return LevelText::oneDecimal (value); }
    juce::String db1 (float value) { return LevelText::oneDecimal (static_cast<double> (value)); }

    void styleField (juce::Label& label, const char* text)
    {
        label.setText (utf8 (text), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, labelText);
        label.setFont (juce::Font (11.5f, juce::Font::bold));
    }

    void styleHint (juce::Label& label, juce::Colour colour, float height)
    {
        label.setColour (juce::Label::textColourId, colour);
        label.setFont (juce::Font (height));
        label.setJustificationType (juce::Justification::topLeft);
    }

    void styleFlatButton (juce::TextButton& button, const char* text, juce::Colour fill, juce::Colour textColour)
    {
        button.setButtonText (utf8 (text));
        button.setColour (juce::TextButton::buttonColourId, fill);
        button.setColour (juce::TextButton::textColourOffId, textColour);
    }

    void setUpSlider (juce::Slider& slider, double lo, double hi, const char* suffix, float value)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 84, 22);
        slider.setTextBoxIsEditable (true);
        slider.setRange (lo, hi, 0.5);
        slider.setTextValueSuffix (suffix);
        slider.setColour (juce::Slider::textBoxTextColourId, brightText);
        slider.setColour (juce::Slider::textBoxBackgroundColourId, track);
        slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff2a3644));
        slider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x661592c8));
        slider.setWantsKeyboardFocus (true);
        // A stored value outside the range shows clamped; the setting keeps it until the slider moves.
        slider.setValue (static_cast<double> (value), juce::dontSendNotification);
    }

    float sliderValue (const juce::Slider& slider) { return static_cast<float> (slider.getValue()); }

    // Takes a fixed height off the top (or what is left of it).
    juce::Rectangle<int> take (juce::Rectangle<int>& area, int height) { return area.removeFromTop (height); }
}

//==================================================================================================
ReferenceLevelPanel::ReferenceLevelPanel (AudioEngine& e)
    : ReferenceLevelPanel (e, ReferenceLevels::instance(), MicCalibration::instance())
{
}

ReferenceLevelPanel::ReferenceLevelPanel (AudioEngine& e, ReferenceLevels& s, MicCalibration& c)
    : engine (e), settings (&s), correction (c)
{
    introLabel.setText (utf8 ("앱이 차량 앰프/DSP로 보내는 출력 레벨과, 마이크 입력 레벨이 절대 dB SPL로 얼마인지를 정합니다.\n"
                              "절대 음압을 보여주는 모든 화면(목표 대비 점수, RTA, 응답 분석)이 여기서 정한 마이크 기준을 씁니다."),
                        juce::dontSendNotification);
    styleHint (introLabel, labelText, 11.5f);
    addAndMakeVisible (introLabel);

    // Output card.
    styleField (outputRefLabel, "출력 기준 레벨   (테스트 신호, dBFS RMS)");
    addAndMakeVisible (outputRefLabel);
    setUpSlider (outputRefSlider, -40.0, -6.0, " dBFS", settings->outputRefDBFS.load());
    outputRefSlider.onValueChange = [this]
    {
        settings->outputRefDBFS.store (sliderValue (outputRefSlider));
        if (referencePlaying)
            engine.setGain (referenceGain());
        settings->save();
        repaint();
    };
    addAndMakeVisible (outputRefSlider);

    styleField (targetSplLabel, "청취 위치 목표 SPL   (dB SPL)");
    addAndMakeVisible (targetSplLabel);
    setUpSlider (targetSplSlider, 50.0, 110.0, " dB", settings->targetSPL.load());
    targetSplSlider.onValueChange = [this]
    {
        settings->targetSPL.store (sliderValue (targetSplSlider));
        settings->save();
    };
    addAndMakeVisible (targetSplSlider);

    referenceButton.setButtonText (utf8 ("기준 신호 재생"));
    styleToggleButton (referenceButton);
    referenceButton.onClick = [this]
    {
        if (referencePlaying)
            stopReference();
        else
            startReference();
    };
    addAndMakeVisible (referenceButton);

    styleHint (splReadoutLabel, accent, 12.0f);
    addAndMakeVisible (splReadoutLabel);
    usageLabel.setText (utf8 ("사용법: 기준 신호를 재생한 뒤, 측정 SPL이 위 목표와 같아질 때까지 헤드유닛/DSP 마스터 볼륨을 "
                              "올리세요. 그 볼륨 위치를 기록해 두세요 -- 이후 모든 측정의 출발점입니다."),
                        juce::dontSendNotification);
    styleHint (usageLabel, hintText, 11.0f);
    addAndMakeVisible (usageLabel);

    // Microphone card.
    micMonitorButton.setButtonText (utf8 ("마이크 모니터 시작"));
    styleToggleButton (micMonitorButton);
    micMonitorButton.onClick = [this] { toggleMicMonitor(); };
    addAndMakeVisible (micMonitorButton);

    inputLevelLabel.setText (utf8 ("입력: -- dBFS"), juce::dontSendNotification);
    inputLevelLabel.setColour (juce::Label::textColourId, hintText);
    inputLevelLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::bold));
    addAndMakeVisible (inputLevelLabel);

    styleField (calibratorLabel, "기준기 음압   (dB SPL)");
    addAndMakeVisible (calibratorLabel);
    calibratorBox.addItem (utf8 ("94 dB SPL  (캘리브레이터, 1 kHz)"), 1);
    calibratorBox.addItem (utf8 ("114 dB SPL  (캘리브레이터, 1 kHz)"), 2);
    calibratorBox.addItem (utf8 ("직접 입력"), 3);
    calibratorBox.onChange = [this]
    {
        if (calibratorBox.getSelectedId() == 1)
            calibratorSlider.setValue (94.0, juce::sendNotificationSync);
        else if (calibratorBox.getSelectedId() == 2)
            calibratorSlider.setValue (114.0, juce::sendNotificationSync);
    };
    addAndMakeVisible (calibratorBox);
    setUpSlider (calibratorSlider, 50.0, 130.0, " dB", settings->micRefSPL.load());
    calibratorSlider.onValueChange = [this]
    {
        settings->micRefSPL.store (sliderValue (calibratorSlider));
        selectCalibratorItem();
        settings->save();
    };
    addAndMakeVisible (calibratorSlider);

    styleFlatButton (calibrateButton, "마이크 보정", accent, juce::Colours::white);
    calibrateButton.onClick = [this] { calibrate(); };
    addAndMakeVisible (calibrateButton);
    styleFlatButton (clearCalibrationButton, "지우기", track, labelText);
    clearCalibrationButton.onClick = [this] { clearCalibration(); };
    addAndMakeVisible (clearCalibrationButton);
    styleHint (calibrationStatusLabel, hintText, 11.5f);
    addAndMakeVisible (calibrationStatusLabel);

    styleField (calFileLabel, "마이크 보정 파일   (주파수 응답)");
    addAndMakeVisible (calFileLabel);
    styleFlatButton (loadCalFileButton, "보정 파일 불러오기...", track, brightText);
    loadCalFileButton.onClick = [this] { chooseCalibrationFile(); };
    addAndMakeVisible (loadCalFileButton);
    styleFlatButton (removeCalFileButton, "제거", track, labelText);
    removeCalFileButton.onClick = [this]
    {
        correction.clear();
        updateCalFileInfo();
        statusLabel.setText (utf8 ("마이크 보정 파일을 해제했습니다 -- 이제 마이크 자체의 응답 오차가 측정에 그대로 남습니다."),
                             juce::dontSendNotification);
    };
    addAndMakeVisible (removeCalFileButton);
    styleHint (calFileInfoLabel, hintText, 11.5f);
    calFileInfoLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (calFileInfoLabel);
    updateCalFileInfo();

    styleField (inputTargetLabel, "목표 입력 레벨   (마이크 녹음 레벨, dBFS RMS)");
    addAndMakeVisible (inputTargetLabel);
    setUpSlider (inputTargetSlider, -40.0, -3.0, " dBFS", settings->inputTargetDBFS.load());
    inputTargetSlider.onValueChange = [this]
    {
        settings->inputTargetDBFS.store (sliderValue (inputTargetSlider));
        settings->save();
        repaint();
    };
    addAndMakeVisible (inputTargetSlider);
    styleHint (inputTargetHintLabel, hintText, 11.0f);
    addAndMakeVisible (inputTargetHintLabel);

    // Footer.
    styleFlatButton (defaultsButton, "기본값으로", track, labelText);
    defaultsButton.onClick = [this] { restoreDefaults(); };
    addAndMakeVisible (defaultsButton);
    styleHint (statusLabel, hintText, 11.0f);
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setText (utf8 ("값은 자동 저장되고 다음 실행 때 복원됩니다."), juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    selectCalibratorItem();
    updateCalibrationStatus();
    startTimer (idleTimerMs);
}

ReferenceLevelPanel::~ReferenceLevelPanel()
{
    // The engine outlives this screen: its EQ and crossover must not stay bypassed, nor this object
    // stay registered as a callback.
    deactivate();
    stopTimer();
}

void ReferenceLevelPanel::deactivate()
{
    if (referencePlaying)
        stopReference();

    if (micMonitoring)
    {
        micMonitoring = false;
        micMonitorButton.setButtonText (utf8 ("마이크 모니터 시작"));
        micMonitorButton.setToggleState (false, juce::dontSendNotification);
    }

    updateAudioCallback();
}

//==================================================================================================
float ReferenceLevelPanel::referenceGain() const
{
    const auto d = outputRefSlider.getValue() - static_cast<double> (pinkNoiseReferenceRmsDb());
    return d > -100.0 ? static_cast<float> (std::pow (10.0, d / 20.0)) : 0.0f;
}

void ReferenceLevelPanel::startReference()
{
    if (referencePlaying)
        return;

    // With both stages off nothing but the gain changes the pink noise's level, so it leaves at
    // exactly the output reference.
    savedEqEnabled = engine.isEQEnabled();
    savedCrossoverEnabled = engine.isCrossoverEnabled();
    engine.setEQEnabled (false);
    engine.setCrossoverEnabled (false);
    engine.setGain (referenceGain());
    engine.startOutput (AudioEngine::pinkNoise);

    referencePlaying = true;
    referenceButton.setButtonText (utf8 ("중지"));
    referenceButton.setToggleState (true, juce::dontSendNotification);
    updateAudioCallback();
}

void ReferenceLevelPanel::stopReference()
{
    if (! referencePlaying)
        return;

    engine.stopOutput();
    engine.setEQEnabled (savedEqEnabled);
    engine.setCrossoverEnabled (savedCrossoverEnabled);

    referencePlaying = false;
    referenceButton.setButtonText (utf8 ("기준 신호 재생"));
    referenceButton.setToggleState (false, juce::dontSendNotification);
    updateAudioCallback();
}

void ReferenceLevelPanel::toggleMicMonitor()
{
    micMonitoring = ! micMonitoring;
    micMonitorButton.setButtonText (utf8 (micMonitoring ? "마이크 모니터 중지" : "마이크 모니터 시작"));
    micMonitorButton.setToggleState (micMonitoring, juce::dontSendNotification);
    updateAudioCallback();
}

void ReferenceLevelPanel::updateAudioCallback()
{
    const bool wanted = micMonitoring || referencePlaying;

    if (wanted == callbackActive)
        return;

    if (wanted)
    {
        engine.getDeviceManager().addAudioCallback (this);
        callbackActive = true;
    }
    else
    {
        engine.getDeviceManager().removeAudioCallback (this);
        callbackActive = false;
        clearMeasurement();
    }

    startTimer (callbackActive ? measuringTimerMs : idleTimerMs);
    repaint();
}

void ReferenceLevelPanel::clearMeasurement()
{
    // Only while the callback is not registered: the window belongs to the audio thread otherwise.
    std::fill (rmsWindow.begin(), rmsWindow.end(), 0.0f);
    writePosition = 0;
    sampleCount = 0;
    sumOfSquares = 0.0;
    inputRmsDb.store (-120.0f);
    inputPeakDb.store (-120.0f);
    inputClipped.store (false);
    measuredSamples.store (0);
    anyInput.store (false);
}

//==================================================================================================
void ReferenceLevelPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const auto length = std::max (1, static_cast<int> (rate * rmsWindowSeconds));

    rmsWindow.assign (static_cast<size_t> (length), 0.0f);
    writePosition = 0;
    sampleCount = 0;
    sumOfSquares = 0.0;
    windowSamples.store (length);
    measuredSamples.store (0);
}

void ReferenceLevelPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                            float* const* outputs, int numOutputs, int numSamples,
                                                            const juce::AudioIODeviceCallbackContext&)
{
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    if (numInputs <= 0 || inputs == nullptr || numSamples <= 0 || rmsWindow.empty())
        return;

    const int ch = juce::jlimit (0, numInputs - 1, engine.getInputChannel());
    const float* in = inputs[ch];

    if (in == nullptr)
        return;

    const int length = static_cast<int> (rmsWindow.size());
    float blockPeak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = in[i];
        auto& slot = rmsWindow[static_cast<size_t> (writePosition)];
        sumOfSquares += static_cast<double> (x) * static_cast<double> (x)
                        - static_cast<double> (slot) * static_cast<double> (slot);
        slot = x;

        if (++writePosition >= length)
            writePosition = 0;

        blockPeak = std::max (blockPeak, std::abs (x));
    }

    sampleCount = std::min (sampleCount + numSamples, length);
    const double meanSquare = std::max (sumOfSquares, 0.0) / static_cast<double> (std::max (sampleCount, 1));
    inputRmsDb.store (static_cast<float> (20.0 * std::log10 (std::sqrt (meanSquare) + 1e-10)));

    if (blockPeak >= clipLevel)
        inputClipped.store (true);

    const auto q = static_cast<float> (20.0 * std::log10 (static_cast<double> (blockPeak) + 1e-10));
    const auto held = inputPeakDb.load();
    inputPeakDb.store (held < q ? q : held - 0.5f);

    measuredSamples.store (sampleCount);
    lastInputMs.store (juce::Time::getMillisecondCounter());
    anyInput.store (true);
}

//==================================================================================================
void ReferenceLevelPanel::calibrate()
{
    SplCalibration::Measurement m;
    m.callbackActive = callbackActive;
    m.referencePlaying = referencePlaying;
    m.inputArriving = callbackActive && anyInput.load()
                      && juce::Time::getMillisecondCounter() - lastInputMs.load() <= SplCalibration::staleInputMs;
    m.windowFull = windowSamples.load() > 0 && measuredSamples.load() >= windowSamples.load();
    m.inputRmsDb = inputRmsDb.load();

    const auto calibrator = sliderValue (calibratorSlider);
    const auto result = SplCalibration::evaluate (m, calibrator);

    if (result.outcome == SplCalibration::Outcome::calibrated)
    {
        settings->micCalOffset.store (result.offsetDb);
        settings->micCalibrated.store (true);
        settings->save();
        updateCalibrationStatus();
        notifyMicCalibrationChanged();
    }

    statusLabel.setText (SplCalibration::statusText (result, calibrator), juce::dontSendNotification);
}

void ReferenceLevelPanel::clearCalibration()
{
    settings->micCalOffset.store (0.0f);
    settings->micCalibrated.store (false);
    settings->save();
    updateCalibrationStatus();
    notifyMicCalibrationChanged();
    statusLabel.setText (utf8 ("마이크 보정을 지웠습니다 -- 다시 dBFS 원값으로 표시됩니다."), juce::dontSendNotification);
}

void ReferenceLevelPanel::restoreDefaults()
{
    settings->outputRefDBFS.store (defaultOutputRef);
    settings->targetSPL.store (defaultTargetSpl);
    settings->micRefSPL.store (defaultCalibrator);
    settings->micCalOffset.store (0.0f);
    settings->micCalibrated.store (false);
    settings->inputTargetDBFS.store (defaultInputTarget);

    outputRefSlider.setValue (static_cast<double> (defaultOutputRef), juce::dontSendNotification);
    targetSplSlider.setValue (static_cast<double> (defaultTargetSpl), juce::dontSendNotification);
    inputTargetSlider.setValue (static_cast<double> (defaultInputTarget), juce::dontSendNotification);
    calibratorSlider.setValue (static_cast<double> (defaultCalibrator), juce::sendNotificationSync);

    settings->save();
    updateCalibrationStatus();
    notifyMicCalibrationChanged();
    statusLabel.setText (utf8 ("기본값으로 되돌렸습니다."), juce::dontSendNotification);
    repaint();
}

void ReferenceLevelPanel::notifyMicCalibrationChanged()
{
    if (onMicCalibrationChanged)
        onMicCalibrationChanged (settings->micCalOffset.load(), settings->micCalibrated.load());
}

void ReferenceLevelPanel::selectCalibratorItem()
{
    const auto value = calibratorSlider.getValue();
    const int id = std::abs (value - 94.0) <= 0.01 ? 1 : std::abs (value - 114.0) <= 0.01 ? 2 : 3;

    if (calibratorBox.getSelectedId() != id)
        calibratorBox.setSelectedId (id, juce::dontSendNotification);
}

void ReferenceLevelPanel::updateCalibrationStatus()
{
    if (settings->micCalibrated.load())
    {
        const auto offset = settings->micCalOffset.load();
        const auto text = db1 (offset);
        calibrationStatusLabel.setText (utf8 ("보정됨:   오프셋 ") + (offset > 0.0f ? "+" : "") + text
                                            + utf8 (" dB      0 dBFS = ") + text + " dB SPL",
                                        juce::dontSendNotification);
        calibrationStatusLabel.setColour (juce::Label::textColourId, good);
    }
    else
    {
        calibrationStatusLabel.setText (utf8 ("보정 안 됨 -- SPL 값이 dBFS 원값으로 표시됩니다."), juce::dontSendNotification);
        calibrationStatusLabel.setColour (juce::Label::textColourId, hintText);
    }
}

void ReferenceLevelPanel::updateCalFileInfo()
{
    const bool loaded = correction.hasCurve();

    if (loaded)
    {
        auto text = correction.getFileName() + "   " + correction.getRangeText();

        if (correction.hasSensitivity())
            text << utf8 ("  ·  감도 ") << LevelText::fixed (static_cast<double> (correction.getSensitivity()), 3) << " dB";

        calFileInfoLabel.setText (text, juce::dontSendNotification);
        calFileInfoLabel.setColour (juce::Label::textColourId, good);
    }
    else
    {
        calFileInfoLabel.setText (utf8 ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다."), juce::dontSendNotification);
        calFileInfoLabel.setColour (juce::Label::textColourId, hintText);
    }

    removeCalFileButton.setEnabled (loaded);
}

void ReferenceLevelPanel::chooseCalibrationFile()
{
    calFileChooser = std::make_unique<juce::FileChooser> (utf8 ("마이크 보정 파일 선택 (UMIK-1 등)"),
                                                          juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                          "*.txt;*.cal;*.frd;*.csv");

    // The chooser belongs to this screen and is destroyed with it, so the callback never outlives it.
    calFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                 [this] (const juce::FileChooser& chooser)
                                 {
                                     const auto file = chooser.getResult();
                                     if (file != juce::File())
                                         loadCalibrationFile (file);
                                 });
}

void ReferenceLevelPanel::loadCalibrationFile (const juce::File& file)
{
    juce::String error;

    if (correction.loadFromFile (file, error))
        statusLabel.setText (utf8 ("마이크 보정 파일을 적용했습니다: ") + file.getFileName(), juce::dontSendNotification);
    else
        statusLabel.setText (error, juce::dontSendNotification);

    updateCalFileInfo();
}

//==================================================================================================
void ReferenceLevelPanel::timerCallback()
{
    const auto r = inputRmsDb.load();
    const auto p = inputPeakDb.load();
    const bool calibrated = settings->micCalibrated.load();
    const auto offset = settings->micCalOffset.load();
    const bool clipped = inputClipped.load();

    if (callbackActive)
    {
        auto text = utf8 ("입력: ") + db1 (r) + utf8 (" dBFS    피크 ") + db1 (p) + " dBFS";
        if (calibrated)
            text << "    =  " << db1 (r + offset) << " dB SPL";
        if (clipped)
            text << utf8 ("    클리핑");
        inputLevelLabel.setText (text, juce::dontSendNotification);
        inputLevelLabel.setColour (juce::Label::textColourId, clipped ? bad : accent);
    }
    else
    {
        inputLevelLabel.setText (utf8 ("입력: -- dBFS   (모니터 꺼짐)"), juce::dontSendNotification);
        inputLevelLabel.setColour (juce::Label::textColourId, hintText);
    }

    const auto t = sliderValue (inputTargetSlider);
    juce::String hint;
    juce::Colour hintColour;

    if (! callbackActive)
    {
        hint = utf8 ("마이크 모니터를 켜고 기준 신호를 재생한 뒤, 입력 레벨이 위 목표에 닿을 때까지 오디오 인터페이스의 입력 게인을 "
                     "조절하세요. 그래야 피크에 여유를 남기면서 작은 소리가 변환기 잡음에 묻히지 않습니다.");
        hintColour = hintText;
    }
    else if (r < SplCalibration::inputFloorDb)
    {
        hint = utf8 ("쓸 수 있는 입력 신호가 없습니다 -- 마이크, 케이블, 팬텀 전원을 확인하세요.");
        hintColour = warning;
    }
    else if (clipped)
    {
        hint = utf8 ("입력이 클리핑됩니다 -- 인터페이스 입력 게인을 낮추고 모니터를 다시 켜세요.");
        hintColour = bad;
    }
    else if (std::abs (t - r) <= 1.5f)
    {
        hint = utf8 ("입력 레벨이 목표에 맞습니다.");
        hintColour = good;
    }
    else
    {
        hint = utf8 ("목표 입력 레벨이 되도록 입력 게인을 ") + db1 (std::abs (t - r))
               + utf8 (t > r ? " dB 올리세요." : " dB 낮추세요.");
        hintColour = warning;
    }

    inputTargetHintLabel.setText (hint, juce::dontSendNotification);
    inputTargetHintLabel.setColour (juce::Label::textColourId, hintColour);

    const auto outputRef = db1 (outputRefSlider.getValue());
    juce::String readout;
    juce::Colour readoutColour;

    if (! referencePlaying)
    {
        readout = utf8 ("기준 신호를 멈췄습니다.");
        readoutColour = hintText;
    }
    else if (! calibrated)
    {
        readout = utf8 ("핑크노이즈 재생 중: ") + outputRef
                  + utf8 (" dBFS.\n마이크가 보정되지 않았습니다 -- 목표 SPL과 비교하려면 오른쪽에서 보정하세요.");
        readoutColour = warning;
    }
    else
    {
        const auto s = r + offset;
        readout = utf8 ("재생 레벨 ") + outputRef + utf8 (" dBFS   ->   측정 ") + db1 (s) + " dB SPL\n";
        const auto target = sliderValue (targetSplSlider);

        if (r < SplCalibration::inputFloorDb)
        {
            readout << utf8 ("마이크에 신호가 없습니다 -- 앰프가 켜져 있고 마이크가 청취 위치에 있는지 확인하세요.");
            readoutColour = warning;
        }
        else if (std::abs (target - s) <= 1.0f)
        {
            readout << utf8 ("목표에 맞습니다 -- 지금 헤드유닛 볼륨 위치를 기록해 두세요.");
            readoutColour = good;
        }
        else
        {
            readout << utf8 ("헤드유닛 볼륨을 ") << db1 (std::abs (target - s))
                    << utf8 (target > s ? " dB 올리세요." : " dB 낮추세요.");
            readoutColour = accent;
        }
    }

    splReadoutLabel.setText (readout, juce::dontSendNotification);
    splReadoutLabel.setColour (juce::Label::textColourId, readoutColour);

    if (callbackActive)
        repaint();
}

//==================================================================================================
ReferenceLevelPanel::Layout ReferenceLevelPanel::computeLayout (int width, int height)
{
    Layout layout;
    auto area = juce::Rectangle<int> (0, 0, width, height).reduced (4);
    layout.header = area.removeFromTop (46);
    layout.footer = area.removeFromBottom (34);
    area.removeFromTop (4);

    if (area.getWidth() >= 860)
    {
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

    // Inside a card: the top 44 hold the painted title and subtitle, the bottom 14 stay free.
    auto inner = [] (juce::Rectangle<int> card)
    {
        return juce::Rectangle<int> (card.getX() + 14, card.getY() + 44, card.getWidth() - 28,
                                     std::max (0, card.getHeight() - 44 - 14));
    };

    auto out = inner (layout.outputCard);
    outputRefLabel.setBounds (take (out, 18));
    outputRefSlider.setBounds (take (out, 28));
    take (out, 10);
    targetSplLabel.setBounds (take (out, 18));
    targetSplSlider.setBounds (take (out, 28));
    take (out, 14);
    referenceButton.setBounds (take (out, 34).withWidth (std::min (200, out.getWidth())));
    take (out, 10);
    splReadoutLabel.setBounds (take (out, 46));
    take (out, 6);
    usageLabel.setBounds (out);

    auto mic = inner (layout.micCard);
    auto row = take (mic, 34);
    micMonitorButton.setBounds (row.removeFromLeft (std::min (170, row.getWidth())));
    row.removeFromLeft (10);
    inputLevelLabel.setBounds (row);
    take (mic, 4);
    meterArea = take (mic, 20);
    take (mic, 12);
    calibratorLabel.setBounds (take (mic, 18));
    row = take (mic, 28);
    calibratorBox.setBounds (row.removeFromLeft (std::min (220, row.getWidth() / 2)));
    row.removeFromLeft (10);
    calibratorSlider.setBounds (row);
    take (mic, 8);
    row = take (mic, 32);
    calibrateButton.setBounds (row.removeFromLeft (std::min (140, row.getWidth())));
    row.removeFromLeft (8);
    clearCalibrationButton.setBounds (row.removeFromLeft (std::min (80, row.getWidth())));
    take (mic, 6);
    calibrationStatusLabel.setBounds (take (mic, 22));
    take (mic, 12);
    calFileLabel.setBounds (take (mic, 18));
    row = take (mic, 30);
    loadCalFileButton.setBounds (row.removeFromLeft (std::min (140, row.getWidth())));
    row.removeFromLeft (8);
    removeCalFileButton.setBounds (row.removeFromLeft (std::min (84, row.getWidth())));
    row.removeFromLeft (10);
    calFileInfoLabel.setBounds (row);
    take (mic, 12);
    inputTargetLabel.setBounds (take (mic, 18));
    inputTargetSlider.setBounds (take (mic, 28));
    take (mic, 6);
    inputTargetHintLabel.setBounds (mic);

    const auto& footer = layout.footer;
    const int buttonWidth = std::min (150, footer.getWidth() - 20);
    defaultsButton.setBounds (footer.getX() + 10, footer.getY() + 4, buttonWidth, footer.getHeight() - 8);
    const int statusX = footer.getX() + 10 + buttonWidth + 12;
    statusLabel.setBounds (statusX, footer.getY() + 2, std::max (0, footer.getRight() - 10 - statusX), footer.getHeight() - 4);
}

void ReferenceLevelPanel::drawCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title,
                                    const juce::String& subtitle)
{
    setupstyle::paintCard (g, card);

    g.setColour (brightText);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (title, card.getX() + 14, card.getY() + 8, card.getWidth() - 28, 18, juce::Justification::centredLeft, true);

    g.setColour (hintText);
    g.setFont (juce::Font (10.5f));
    g.drawText (subtitle, card.getX() + 14, card.getY() + 26, card.getWidth() - 28, 14, juce::Justification::centredLeft, true);
}

void ReferenceLevelPanel::paint (juce::Graphics& g)
{
    g.fillAll (background);

    const auto layout = computeLayout (getWidth(), getHeight());
    drawCard (g, layout.outputCard, utf8 ("출력 기준   (차량 앰프 / DSP로)"),
              utf8 ("앱이 재생하는 테스트 신호 레벨과 운전석에서 나와야 할 SPL"));
    drawCard (g, layout.micCard, utf8 ("마이크 입력 기준"), utf8 ("마이크 입력 레벨을 절대 dB SPL로 환산하는 값과 게인 목표"));

    if (meterArea.getWidth() > 0 && meterArea.getHeight() > 0)
    {
        const auto area = meterArea.toFloat();
        const auto fraction = [] (float v) { return juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 60.0f); };
        const auto xOf = [&] (float v) { return area.getX() + 2.0f + (area.getWidth() - 4.0f) * fraction (v); };

        g.setColour (track);
        g.fillRoundedRectangle (area, 8.0f);

        const auto rms = inputRmsDb.load();
        if (callbackActive && rms > -60.0f)
        {
            const auto f = fraction (rms);
            const auto left = area.getX() + 2.0f;
            g.setColour (f < 0.7f ? good : f < 0.9f ? warning : bad);
            g.fillRoundedRectangle (left, area.getY() + 2.0f, std::max (1.0f, xOf (rms) - left),
                                    area.getHeight() - 4.0f, 8.0f);
        }

        g.setColour (targetMarker);
        g.fillRect (xOf (sliderValue (inputTargetSlider)) - 1.0f, area.getY(), 2.0f, area.getHeight());

        const auto peak = inputPeakDb.load();
        if (callbackActive && peak > -60.0f)
        {
            g.setColour (peakMarker);
            g.fillRect (xOf (peak) - 1.0f, area.getY() + 2.0f, 2.0f, area.getHeight() - 4.0f);
        }

        g.setColour (cardOutline);
        g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, std::max (0.0f, area.getWidth() - 1.0f),
                                std::max (0.0f, area.getHeight() - 1.0f), 8.0f, 1.0f);
    }

    if (showsPeakWarning())
    {
        const auto& card = layout.outputCard;
        g.setColour (warning);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (utf8 ("피크가 클리핑될 수 있습니다 (핑크노이즈 피크는 RMS보다 약 12 dB 높음)"),
                    card.getX() + 14, card.getY() + 26, card.getWidth() - 28, 14, juce::Justification::centredRight, true);
    }
}
