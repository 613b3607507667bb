/*
 * Builds the live EQ screen and joins its widgets to the inherited processing. User actions run
 * from widget callbacks into inherited calls, while the methods ending in Shown and Drawn copy
 * state the other way, to the editor, buttons, chart and gauge. A timer started at the end of
 * construction refreshes the playback controls while the screen is visible and calls tick whether
 * it is or not. Output starts from the play button or from choosing a file, and the button shows
 * playing only after startOutput has succeeded.
 */
#include "tuning/LiveEQPanel.h"

#include "core/DeviceCheck.h"
#include "core/TargetMatch.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>
#include <cmath>

namespace
{
    void styleLabel (juce::Label& label, float height, juce::Colour colour)
    {
        label.setFont (juce::Font (height));
        label.setColour (juce::Label::textColourId, colour);
    }
}

LiveEQPanel::LiveEQPanel (AudioEngine& e, SessionModel& m, MicCalibration& correction)
    : LiveEqProcessing (e, m, correction),
      chart (std::make_unique<SpectrumDisplay>()),
      gauge (std::make_unique<HarmanGaugeComponent>()),
      transferButton (u8 ("전달함수")),
      phaseStrip (std::make_unique<PhaseCoherenceStrip>()),
      playButton (u8 ("재생")),
      barsButton (u8 ("막대")),
      crossoverButton (u8 ("크로스오버")),
      eqButton (u8 ("EQ: 끔")),
      autoButton (u8 ("자동 EQ")),
      resetButton (u8 ("초기화"))
{
    chart->setSampleRate (48000.0);
    chart->setBinCount (16384);
    chart->setDbRange (-90.0f, 15.0f);
    addAndMakeVisible (*chart);
    addAndMakeVisible (*gauge);

    // The button does not flip itself; transferPressed sets its state from transferView, so the
    // two cannot drift apart.
    transferButton.setClickingTogglesState (false);
    transferButton.onClick = [this] { transferPressed(); };
    addAndMakeVisible (transferButton);
    // Added hidden; transferPressed shows it along with the transfer view.
    addChildComponent (*phaseStrip);

    sourceBox.addItem (u8 ("핑크노이즈"), 1);
    sourceBox.addItem (u8 ("음원 파일"), 2);
    sourceBox.setSelectedId (1, juce::dontSendNotification);
    sourceBox.onChange = [this] { sourceChanged(); };
    addAndMakeVisible (sourceBox);

    browseButton.onClick = [this] { browseForFile(); };
    addAndMakeVisible (browseButton);

    fileLabel.setText (u8 ("불러온 파일 없음"), juce::dontSendNotification);
    styleLabel (fileLabel, 10.5f, Palette::hintText);
    addAndMakeVisible (fileLabel);

    volumeSlider.setRange (0.0, 100.0, 1.0);
    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.onValueChange = [this]
    {
        applyOutputGain (volumeSlider.getValue());
        volumeLabel.setText (formatLevelText (volumeSlider.getValue()), juce::dontSendNotification);
    };
    addAndMakeVisible (volumeSlider);
    styleLabel (volumeLabel, 10.5f, Palette::labelText);
    addAndMakeVisible (volumeLabel);

    styleLabel (noticeLabel, 13.0f, Palette::bad);
    noticeLabel.setJustificationType (juce::Justification::centredRight);
    addChildComponent (noticeLabel);

    styleToggleButton (playButton);
    // A press can be refused or lead to the file chooser, so the toggle state is left to
    // setPlayButton.
    playButton.setClickingTogglesState (false);
    playButton.onClick = [this] { playPressed(); };
    addAndMakeVisible (playButton);

    // The slider holds a fraction of the file, not seconds, so its range suits a file of any
    // length. One step of 0.0001 in a 200 s file is 0.02 s.
    positionSlider.setRange (0.0, 1.0, 0.0001);
    positionSlider.setValue (0.0, juce::dontSendNotification);
    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    positionSlider.setColour (juce::Slider::trackColourId, Palette::accent);
    // While this is set, updatePlaybackControls leaves the slider and the time text alone;
    // otherwise the timer would pull the handle back to the playing position.
    positionSlider.onDragStart = [this] { positionDragging = true; };
    positionSlider.onValueChange = [this]
    {
        // Dragging only previews the time: at 0.25 of a 240 s file the label shows the time for 60
        // s. The seek itself waits for the release.
        if (positionDragging)
        {
            const auto length = engine.getFileLength();
            timeLabel.setText (formatTime (positionSlider.getValue() * length) + " / " + formatTime (length),
                               juce::dontSendNotification);
        }
    };
    positionSlider.onDragEnd = [this]
    {
        positionDragging = false;
        const auto length = engine.getFileLength();
        // With no file length there is nothing to seek in, and the drag simply ends.
        if (length > 0.0)
            engine.seek (std::max (positionSlider.getValue() * length, 0.0));
    };
    addChildComponent (positionSlider);

    positionCaption.setText (u8 ("재생 위치"), juce::dontSendNotification);
    styleLabel (positionCaption, 13.0f, Palette::labelText);
    addChildComponent (positionCaption);

    timeLabel.setText ("0:00 / 0:00", juce::dontSendNotification);
    styleLabel (timeLabel, 12.5f, Palette::labelText);
    timeLabel.setJustificationType (juce::Justification::centredRight);
    addChildComponent (timeLabel);

    delayBox.addItem (u8 ("지연 없음"), 1);
    // Item ids are the index into graphDelays plus one; index 0 is the "no delay" item added
    // above.
    for (int i = 1; i < 9; ++i)
        delayBox.addItem (juce::String (graphDelays[i]) + " ms", i + 1);
    delayBox.setSelectedId (1, juce::dontSendNotification);
    delayBox.setTooltip (u8 ("마이크 신호는 변환 지연과 소리가 날아오는 시간 때문에 원본보다 늦게 도착합니다.\n"
                             "그만큼 원신호 그래프를 늦춰 그리면 두 곡선이 같은 순간을 가리킵니다.\n"
                             "소리와 측정값은 그대로이고 화면 표시만 늦춰집니다."));
    delayBox.onChange = [this] { setGraphDelayItem (delayBox.getSelectedId()); };
    addAndMakeVisible (delayBox);
    delayCaption.setText (u8 ("그래프 지연"), juce::dontSendNotification);
    styleLabel (delayCaption, 13.0f, Palette::labelText);
    delayCaption.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (delayCaption);

    smoothingBox.addItem ("1/3 oct", 1);
    smoothingBox.addItem ("1/6 oct", 2);
    smoothingBox.addItem ("1/12 oct", 3);
    smoothingBox.addItem ("1/24 oct", 4);
    smoothingBox.addItem (u8 ("FFT 원본"), 5);
    smoothingBox.setSelectedId (2, juce::dontSendNotification);
    smoothingBox.onChange = [this] { setSmoothingItem (smoothingBox.getSelectedId()); };
    addAndMakeVisible (smoothingBox);

    barsButton.onClick = [this]
    {
        // The chart holds the mode and the button mirrors it, so the state is read back after the
        // change.
        chart->setBarMode (! chart->isBarMode());
        chart->repaint();
        barsButton.setToggleState (chart->isBarMode(), juce::dontSendNotification);
    };
    addAndMakeVisible (barsButton);

    crossoverButton.onClick = [this] { crossoverPressed(); };
    addAndMakeVisible (crossoverButton);

    channelBox.onChange = [this] { selectChannelItem (channelBox.getSelectedId()); };
    addAndMakeVisible (channelBox);

    // The editor reports user edits only, never setGains, so gainsShown can push gains into it
    // without coming back here.
    editor.onGainChanged = [this] (int band, float gainDb) { moveBand (band, gainDb); };
    addAndMakeVisible (editor);

    eqButton.onClick = [this] { eqPressed(); };
    autoButton.onClick = [this] { autoPressed(); };
    resetButton.onClick = [this] { resetPressed(); };
    addAndMakeVisible (eqButton);
    addAndMakeVisible (autoButton);
    addAndMakeVisible (resetButton);

    // What the model already holds: the base could not show it before the widgets existed.
    rebuildChannelSelector();
    gainsShown();
    eqSwitchShown();
    if (! targetFreqs.empty())
        targetShown();

    // The asynchronous notification runs onValueChange later from the message loop, where it
    // applies the output gain and fills the volume label. A silent set would leave both undone.
    volumeSlider.setValue (gainToPercent (0.064), juce::sendNotificationAsync);
    startTimer (tickMs);
}

LiveEQPanel::~LiveEQPanel()
{
    // The timer goes first so that no tick follows the shutdown. The output is stopped here in the
    // body, while the play button that deactivate may update still exists.
    stopTimer();
    deactivate();
}

//==================================================================================================
void LiveEQPanel::setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& values)
{
    // The base goes first because the trace is drawn from the inherited crossoverValues.
    LiveEqProcessing::setCrossoverCurve (freqs, values);

    if (crossoverShown)
        showCrossoverTrace();
}

void LiveEQPanel::setEnabledChannels (const std::set<juce::String>& enabled)
{
    LiveEqProcessing::setEnabledChannels (enabled, ChannelCatalogue::instance().channels);
}

void LiveEQPanel::rebuildChannelSelector()
{
    rebuildChannelList (ChannelCatalogue::instance().channels);
}

void LiveEQPanel::deactivate()
{
    if (stopOutput())
        setPlayButton (false);
}

//==================================================================================================
void LiveEQPanel::playPressed()
{
    // The engine is asked rather than the button, so a press acts on the real output state.
    if (engine.isOutputOn())
        deactivate();
    else
        startOutputPressed();
}

void LiveEQPanel::startOutputPressed()
{
    // The checks run in order: a refusal by the device check is shown as a notice and ends the
    // attempt, and file mode without a file opens the chooser instead. In that case fileChosen
    // starts the output once a file has loaded.
    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        showNotice (why);
        setPlayButton (false);
        return;
    }

    showNotice ({});

    if (fileMode() && ! engine.hasFile())
    {
        browseForFile();
        return;
    }

    // The gain is set before the output starts, so that playback begins at the slider's level.
    applyOutputGain (volumeSlider.getValue());

    if (startOutput (fileMode() ? AudioEngine::filePlayback : AudioEngine::pinkNoise))
        setPlayButton (true);
}

void LiveEQPanel::showNotice (const juce::String& text)
{
    // An unchanged text returns early, which spares a new layout when the same notice is shown
    // again.
    if (text == noticeLabel.getText())
        return;
    noticeLabel.setText (text, juce::dontSendNotification);
    resized();
}

void LiveEQPanel::setPlayButton (bool playing)
{
    playButton.setButtonText (playing ? u8 ("중지") : u8 ("재생"));
    playButton.setToggleState (playing, juce::dontSendNotification);
}

void LiveEQPanel::transferPressed()
{
    // The button, the strip and the layout all read transferView after this call, so it has to
    // come first.
    setTransferView (! transferView);
    transferButton.setToggleState (transferView, juce::dontSendNotification);
    phaseStrip->setVisible (transferView);
    resized();
}

void LiveEQPanel::crossoverPressed()
{
    crossoverShown = ! crossoverShown;
    crossoverButton.setToggleState (crossoverShown, juce::dontSendNotification);

    // Switched on without a curve, the trace stays empty, but crossoverShown remains set, so
    // setCrossoverCurve draws the curve as soon as one arrives.
    if (crossoverShown && ! crossoverValues.empty())
        showCrossoverTrace();
    else
        chart->clearTrace (2);
}

void LiveEQPanel::showCrossoverTrace()
{
    // The trace is passed without frequencies of its own; the chart first gets the engine's
    // current rate in place of the 48000 set at construction.
    chart->setSampleRate (engine.getSampleRate());
    chart->setTrace (2, {}, crossoverValues, juce::Colour (0xfffbbf24), u8 ("크로스오버"), false, true);
}

void LiveEQPanel::eqPressed()
{
    // The button is not touched here; eqSwitchShown sets its text and state from isEqEnabled.
    setEqOn (! isEqEnabled());
}

void LiveEQPanel::autoPressed()
{
    setAutoEq (! autoEq);
    autoButton.setToggleState (autoEq, juce::dontSendNotification);
    autoButton.setButtonText (autoEq ? u8 ("자동: 켬") : u8 ("자동 EQ"));
}

void LiveEQPanel::resetPressed()
{
    resetGains();
    editor.repaint();
}

void LiveEQPanel::sourceChanged()
{
    // The chooser opens asynchronously, so the lines below run at once and show the file controls
    // while it is still open.
    if (fileMode() && ! engine.hasFile())
        browseForFile();

    updatePlaybackControls();
    resized();
}

void LiveEQPanel::browseForFile()
{
    // Kept in a member because the chooser must outlive this call; if it were destroyed on return,
    // the dialog would go with it.
    fileChooser = std::make_unique<juce::FileChooser> (u8 ("재생할 음원 파일을 고르세요"), juce::File(),
                                                       "*.wav;*.aiff;*.aif;*.flac;*.mp3;*.ogg");
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<LiveEQPanel> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (auto* self = safe.getComponent())
                                      self->fileChosen (chooser.getResult());
                              });
}

void LiveEQPanel::fileChosen (const juce::File& file)
{
    // A cancelled dialog yields an empty File. The source returns to pink noise only when the
    // engine has no file; otherwise the loaded one stays selected.
    if (file == juce::File())
    {
        if (! engine.hasFile())
            sourceBox.setSelectedId (1, juce::dontSendNotification);
        return;
    }

    if (! engine.loadFile (file))
    {
        fileLabel.setText (u8 ("불러오기 실패: ") + file.getFileName(), juce::dontSendNotification);
        fileLabel.setColour (juce::Label::textColourId, Palette::bad);
        return;
    }

    // Set silently, since sourceChanged would only repeat the control update and layout done
    // below.
    sourceBox.setSelectedId (2, juce::dontSendNotification);
    fileLabel.setText (engine.getFileName(), juce::dontSendNotification);
    fileLabel.setColour (juce::Label::textColourId, Palette::labelText);
    applyOutputGain (volumeSlider.getValue());
    updatePlaybackControls();
    resized();

    if (startOutput (AudioEngine::filePlayback))
        setPlayButton (true);
}

// Runs from the timer and after changes of source or file. The position widgets appear in file
// mode even with nothing loaded, but the slider is then disabled and reset to zero.
void LiveEQPanel::updatePlaybackControls()
{
    const bool inFileMode = fileMode();
    const bool loaded = inFileMode && engine.hasFile();

    positionSlider.setVisible (inFileMode);
    positionCaption.setVisible (inFileMode);
    timeLabel.setVisible (inFileMode);
    positionSlider.setEnabled (loaded);

    if (! loaded)
    {
        positionSlider.setValue (0.0, juce::dontSendNotification);
        timeLabel.setText (u8 ("파일 없음"), juce::dontSendNotification);
        return;
    }

    if (positionDragging)
        return;

    const auto name = engine.getFileName();
    if (name.isNotEmpty() && name != fileLabel.getText())
    {
        fileLabel.setText (name, juce::dontSendNotification);
        fileLabel.setColour (juce::Label::textColourId, Palette::labelText);
    }

    const auto length = engine.getFileLength();
    const auto position = engine.getFilePosition();
    const auto ratio = length > 0.0 ? position / length : 0.0;
    // Keeps the slider within 0 to 1: 30 s of a 120 s file gives 0.25, and a position past the end
    // gives 1. The test for greater than zero also turns a NaN ratio into 0, since comparisons
    // with NaN are false.
    positionSlider.setValue (ratio > 0.0 ? std::min (ratio, 1.0) : 0.0, juce::dontSendNotification);
    timeLabel.setText (formatTime (position) + " / " + formatTime (length), juce::dontSendNotification);
}

//==================================================================================================
void LiveEQPanel::timerCallback()
{
    // Recorded before tick so that the processing works with the current visibility in the same
    // round.
    visible = isVisible();

    if (visible)
        updatePlaybackControls();

    tick (juce::Time::currentTimeMillis());
}

void LiveEQPanel::visibilityChanged()
{
    if (isVisible())
    {
        // Brings the output gain back to this screen's slider each time it is shown, whatever the
        // gain was set to meanwhile.
        applyOutputGain (volumeSlider.getValue());
        updatePlaybackControls();
    }
}

//==================================================================================================
void LiveEQPanel::gainsShown()
{
    // The editor keeps its own copy and ignores a list whose length differs from its band count,
    // so gains must hold one value per band.
    editor.setGains (std::vector<float> (gains.begin(), gains.end()));
    editor.repaint();
}

void LiveEQPanel::eqSwitchShown()
{
    const bool on = isEqEnabled();
    eqButton.setButtonText (on ? u8 ("EQ: 켬") : u8 ("EQ: 끔"));
    eqButton.setToggleState (on, juce::dontSendNotification);
}

void LiveEQPanel::channelSelectionShown()
{
    channelBox.clear (juce::dontSendNotification);
    channelBox.addItem (u8 ("(채널 없음)"), 1);

    // Id 1 is the "no channel" item, so channel k gets id k + 2. A nameless channel is left out,
    // yet its id is not reused: id 5 means index 3 even when an earlier channel is missing from
    // the list.
    for (size_t k = 0; k < channelIds.size(); ++k)
        if (channelNames[k].isNotEmpty())
            channelBox.addItem (channelNames[k], static_cast<int> (k) + 2);

    // Silent, so that rebuilding the list does not select a channel again through onChange.
    channelBox.setSelectedId (currentChannelItem(), juce::dontSendNotification);
}

void LiveEQPanel::referenceDrawn()
{
    // The chart's trace slots are fixed across this class: 0 for the reference, 1 for the
    // measurement, 2 for the crossover. The first two share the display grid, so their values must
    // match it point for point.
    chart->setTrace (0, LiveEq::displayGrid(), referenceDisplay, Palette::trace, u8 ("원신호"), true);
}

void LiveEQPanel::measurementDrawn()
{
    chart->setTrace (1, LiveEq::displayGrid(), measuredDisplay, juce::Colour (0xffffd60a), measuredLabel, false);
}

void LiveEQPanel::phaseDrawn (const std::vector<float>& phaseDeg, const std::vector<float>& coherence, double rate)
{
    phaseStrip->setData (phaseDeg, coherence, rate);
}

void LiveEQPanel::targetShown()
{
    chart->setOverlay (targetFreqs, targetValues);
}

void LiveEQPanel::scoreShown()
{
    // Without a valid score the gauge is emptied, so an old number does not linger.
    if (scoreValid)
        gauge->setGaugeValue (score);
    else
        gauge->clearGaugeValue();
}
