/*
 * Lets the user pick the audio device and the microphone input, and shows the level of a loopback
 * input. The microphone choice goes to the settings and the engine together, and is worked out
 * again whenever the device manager or the engine reports a change. The loopback monitor registers
 * this panel as an audio callback, either on the engine's device manager or on a second manager
 * with a device of its own. The audio callback fills the meter; the timer and paint read it on the
 * message thread. Starting and stopping must use the same manager, and the callback must be
 * removed before the panel dies.
 */
#include "setup/DevicePanel.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "setup/SetupStyle.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>

namespace
{
    using Palette::accent;
    using Palette::background;
    using Palette::bad;
    using Palette::good;
    using Palette::hintText;
    using Palette::labelText;
    using Palette::warning;

    // ComboBox reserves id 0 for "nothing selected", so the placeholder takes 1 and device i gets
    // i + 2. An id of 2 or more therefore means a real device, which startLoopbackMonitor relies
    // on.
    constexpr int loopbackPlaceholderId = 1;
    constexpr int numLoopbackChannels = 8;
    // About 15 readings a second.
    constexpr int monitorPeriodMs = 66;

    void paintCardTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> area)
    {
        g.setColour (labelText);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (title, area, juce::Justification::centredLeft, true);
    }

    juce::Rectangle<int> slot (juce::Rectangle<int> r) { return r.reduced (4, 2); }

    // A function because two places need the text: the constructor, and showDeviceState when it
    // puts the hint back after a stop notice.
    juce::String micHint()
    {
        return u8 ("장치 목록에서 활성화한 입력만 표시됩니다. 모든 측정 화면이 이 채널을 사용합니다.");
    }

    // In the microphone card, right under the chooser where the device is chosen again.
    juce::String deviceStoppedNotice()
    {
        return u8 ("장치가 멈췄습니다. 장치를 다시 연결한 뒤 위에서 장치를 다시 고르세요 (출력과 입력이 따로 있으면 둘 다).");
    }

    juce::String noLoopbackReading() { return u8 ("루프백: -- dBFS"); }
}

DevicePanel::DevicePanel (AudioEngine& e) : DevicePanel (e, ReferenceLevels::instance()) {}

DevicePanel::DevicePanel (AudioEngine& e, ReferenceLevels& s) : engine (e), settings (s)
{
    auto& manager = engine.getDeviceManager();

    // The user may tick as many channels as the engine asks a device for: two inputs, eight outputs.
    deviceSelector = std::make_unique<juce::AudioDeviceSelectorComponent> (manager, 0, AudioEngine::inputChannelsWanted,
                                                                            0, AudioEngine::outputChannelsWanted,
                                                                            false, false, false, false);
    // False leaves ownership with deviceSelector; the viewport only shows it.
    deviceViewport.setViewedComponent (deviceSelector.get(), false);
    addAndMakeVisible (deviceViewport);

    micLabel.setText (u8 ("마이크 입력 채널"), juce::dontSendNotification);
    micLabel.setColour (juce::Label::textColourId, labelText);
    addAndMakeVisible (micLabel);

    micChannelBox.onChange = [this] { micChannelChosen(); };
    addAndMakeVisible (micChannelBox);

    micHintLabel.setText (micHint(), juce::dontSendNotification);
    micHintLabel.setColour (juce::Label::textColourId, hintText);
    micHintLabel.setFont (juce::Font (12.0f));
    addAndMakeVisible (micHintLabel);

    // Fills the box and gives the engine its input channel right away, without waiting for a first
    // change message.
    refreshMicChannels();
    manager.addChangeListener (this);
    engine.addDeviceStateListener (this);

    loopbackToggle.setButtonText (u8 ("루프백 사용 (레벨 모니터)"));
    loopbackToggle.setColour (juce::ToggleButton::textColourId, labelText);
    loopbackToggle.setToggleState (false, juce::dontSendNotification);
    loopbackToggle.onClick = [this] { loopbackToggleClicked(); };
    addAndMakeVisible (loopbackToggle);

    loopbackDeviceBox.addItem (u8 ("(루프백 장치 선택)"), loopbackPlaceholderId);
    // Lists the inputs of the device type in use. With no device open, the box holds just the
    // placeholder.
    if (manager.getCurrentAudioDevice() != nullptr)
        if (auto* type = manager.getCurrentDeviceTypeObject())
        {
            const auto names = type->getDeviceNames (true);
            for (int i = 0; i < names.size(); ++i)
                loopbackDeviceBox.addItem (names[i], i + 2);
        }
    loopbackDeviceBox.onChange = [this] { loopbackDeviceChosen(); };
    loopbackDeviceBox.setEnabled (false);
    addAndMakeVisible (loopbackDeviceBox);

    // Ids count from 1 as the user does, while the stored channel counts from 0: "채널 2" has id 2
    // and stores 1. The audio callback loads that value for each block, so a new choice works
    // without restarting the monitor.
    for (int n = 1; n <= numLoopbackChannels; ++n)
        loopbackChannelBox.addItem (u8 ("채널 ") + juce::String (n), n);
    loopbackChannelBox.setSelectedId (1, juce::dontSendNotification);
    loopbackChannelBox.onChange = [this] { loopbackChannel.store (std::max (0, loopbackChannelBox.getSelectedId() - 1)); };
    loopbackChannelBox.setEnabled (false);
    addAndMakeVisible (loopbackChannelBox);

    loopbackMonitorButton.setButtonText (u8 ("루프백 모니터"));
    styleToggleButton (loopbackMonitorButton);
    // Decides by loopbackRunning, not by the button's toggle state, which the click has already
    // flipped.
    loopbackMonitorButton.onClick = [this]
    {
        if (loopbackRunning)
            stopLoopbackMonitor();
        else
            startLoopbackMonitor();
    };
    loopbackMonitorButton.setEnabled (false);
    addAndMakeVisible (loopbackMonitorButton);

    loopbackHintLabel.setText (u8 ("루프백은 재생 신호를 디지털로 되받아 여기에 레벨을 보여줍니다.\n"
                                     "켜는 법: JACK은 출력 1을 입력 2에 연결하고 채널 2를 봅니다. ALSA는 커널 루프백 장치(snd-aloop)를 위에서 고릅니다."),
                               juce::dontSendNotification);
    loopbackHintLabel.setColour (juce::Label::textColourId, hintText);
    loopbackHintLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (loopbackHintLabel);

    loopbackLevelLabel.setText (noLoopbackReading(), juce::dontSendNotification);
    loopbackLevelLabel.setColour (juce::Label::textColourId, accent);
    loopbackLevelLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::bold));
    addAndMakeVisible (loopbackLevelLabel);

    // The engine's device may already be stopped when the panel is built, so the hint is set from
    // the current state.
    showDeviceState();
}

// Listeners go first, so no change message reaches a half-destroyed panel. The monitor must end
// here too, or the audio thread would go on calling into freed memory.
DevicePanel::~DevicePanel()
{
    engine.removeDeviceStateListener (this);
    engine.getDeviceManager().removeChangeListener (this);

    if (loopbackRunning)
        stopLoopbackMonitor();
}

// Ends a running monitor but leaves the tick, device and channel as chosen, so it can be started
// again with the same choice.
void DevicePanel::deactivate()
{
    if (loopbackRunning)
        stopLoopbackMonitor();
}

//==================================================================================================
juce::String DevicePanel::micEntryText (int deviceChannelIndex, const juce::String& channelName)
{
    auto name = channelName;

    if (name.startsWith ("Input channel "))
        name = u8 ("입력 ") + name.fromLastOccurrenceOf (" ", false, false);

    return juce::String (deviceChannelIndex + 1) + ": " + name;
}

juce::String DevicePanel::loopbackLevelText (float levelDb)
{
    return u8 ("루프백: ") + LevelText::oneDecimal (static_cast<double> (levelDb)) + " dBFS";
}

void DevicePanel::refreshMicChannels()
{
    // Read before the box is touched; it is a position among the active inputs, not a channel
    // number of the device.
    const int saved = settings.micInputChannel.load();

    juce::StringArray entries;

    if (auto* device = engine.getDeviceManager().getCurrentAudioDevice(); device != nullptr && device->isOpen())
    {
        const auto names = device->getInputChannelNames();
        const auto active = device->getActiveInputChannels();

        // Only the active inputs reach the callbacks, compacted in channel order: entry n is input
        // buffer n - 1 of every measuring callback.
        for (int i = 0; i < names.size(); ++i)
            if (active[i])
                entries.add (micEntryText (i, names[i]));
    }

    // This and the selections below send no notification. Otherwise micChannelChosen would run and
    // write a choice to disk that the user did not make.
    micChannelBox.clear (juce::dontSendNotification);

    if (entries.isEmpty())
    {
        // The stored choice is kept for when the device returns.
        micChannelBox.addItem (engine.getDeviceState() == AudioEngine::DeviceState::stopped ? u8 ("(장치 멈춤)")
                                                                                             : u8 ("(입력 없음)"),
                               1);
        // Id 1 is only a message here. The early return keeps it from being stored or sent to the
        // engine as input 0.
        micChannelBox.setSelectedId (1, juce::dontSendNotification);
        micChannelBox.setEnabled (false);
        return;
    }

    // Ids follow the compacted list. If device inputs 1 and 3 are active, their entries get ids 1
    // and 2, so choosing the one labelled "3:" stores index 1, the second buffer the callbacks
    // receive.
    for (int n = 0; n < entries.size(); ++n)
        micChannelBox.addItem (entries[n], n + 1);

    micChannelBox.setEnabled (entries.size() > 1);

    // A stored 1 with a single active input becomes 0, so the box and the engine name an input
    // that exists.
    const int chosen = juce::jlimit (0, entries.size() - 1, saved);
    micChannelBox.setSelectedId (chosen + 1, juce::dontSendNotification);

    // In memory only: a device that briefly offers fewer inputs must not overwrite the user's choice
    // on disk.
    settings.micInputChannel.store (chosen);
    engine.setInputChannel (chosen);
}

// Runs on a choice by the user, and unlike refreshMicChannels it also saves to disk. The clamp
// turns id 0, nothing selected, into the first input.
void DevicePanel::micChannelChosen()
{
    const int index = std::max (0, micChannelBox.getSelectedId() - 1);
    settings.micInputChannel.store (index);
    settings.save();
    engine.setInputChannel (index);
}

void DevicePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The device manager's changes and the engine's device state: either can be the one that
    // tells of a stop or a restart first.
    refreshMicChannels();
    showDeviceState();
}

// The microphone hint doubles as the stop notice: text and colour switch together and return once
// the engine reports another state.
void DevicePanel::showDeviceState()
{
    const bool stopped = engine.getDeviceState() == AudioEngine::DeviceState::stopped;

    micHintLabel.setText (stopped ? deviceStoppedNotice() : micHint(), juce::dontSendNotification);
    micHintLabel.setColour (juce::Label::textColourId, stopped ? warning : hintText);

    // A reading taken before the stop is no reading of anything now; a monitor on a device of its
    // own goes on showing what that device says.
    if (stopped && ! (loopbackRunning && loopbackOnOwnManager))
        loopbackLevelLabel.setText (noLoopbackReading(), juce::dontSendNotification);

    repaint();
}

//==================================================================================================
void DevicePanel::loopbackToggleClicked()
{
    loopbackEnabled = loopbackToggle.getToggleState();
    loopbackDeviceBox.setEnabled (loopbackEnabled);
    loopbackChannelBox.setEnabled (loopbackEnabled);
    loopbackMonitorButton.setEnabled (loopbackEnabled);
}

// The device is looked at only when the monitor starts, so a running one is stopped and started to
// move over. Going back to the placeholder moves it to the engine's device.
void DevicePanel::loopbackDeviceChosen()
{
    if (! loopbackRunning)
        return;

    stopLoopbackMonitor();
    startLoopbackMonitor();
}

// With a device chosen, opens it on loopbackManager; otherwise joins the device the engine already
// has open. The callback is registered only after opening has succeeded, so a failure leaves
// nothing to undo. The check on loopbackRunning prevents a second registration.
void DevicePanel::startLoopbackMonitor()
{
    if (loopbackRunning)
        return;

    const bool ownDevice = loopbackDeviceBox.getSelectedId() >= 2;

    if (ownDevice)
    {
        const auto name = loopbackDeviceBox.getText();

        // Devices come and go (a JACK client, a USB interface): look again before choosing.
        for (auto* type : loopbackManager.getAvailableDeviceTypes())
            type->scanForDevices();

        // Asks for two inputs and no outputs, with no saved state, and returns an empty string on
        // success. The fallback to a default device is allowed, which is why the name is compared
        // afterwards.
        auto error = loopbackManager.initialise (2, 0, nullptr, true, name);

        // Asked for a name it no longer knows, the framework opens some other default device without
        // complaint; its level would pass for the chosen one's.
        if (error.isEmpty() && (loopbackManager.getCurrentAudioDevice() == nullptr
                                || loopbackManager.getAudioDeviceSetup().inputDeviceName != name))
        {
            // Closes the substitute device, so it is not held open while the panel reports a
            // failure.
            loopbackManager.closeAudioDevice();
            error = u8 ("'") + name + u8 ("' 입력 장치를 찾을 수 없습니다.");
        }

        if (error.isNotEmpty())
        {
            loopbackLevelLabel.setText (u8 ("루프백: 열 수 없음 ") + error, juce::dontSendNotification);
            // The click already turned the button on; it stays the start button.
            showMonitorStopped();
            return;
        }
    }

    // Cleared while no callback of this screen can push; registering prepares it again for the
    // device's rate.
    loopbackMeter.reset (1);

    // If a device is open, adding the callback calls audioDeviceAboutToStart first, which sets the
    // meter's rate and the running flag. With none open, the flag stays false and the label shows
    // no value.
    if (ownDevice)
        loopbackManager.addAudioCallback (this);
    else
        engine.getDeviceManager().addAudioCallback (this);

    // Remembered because the combo may show another device by the time the monitor stops, and the
    // callback has to come off the manager it was added to.
    loopbackOnOwnManager = ownDevice;
    loopbackRunning = true;
    loopbackMonitorButton.setButtonText (u8 ("모니터 중지"));
    loopbackMonitorButton.setToggleState (true, juce::dontSendNotification);
    startTimer (monitorPeriodMs);
}

// Removes the callback before closing the device. Only the monitor's own device is closed; the
// engine's stays open for its other users. When nothing runs, this just resets the button.
void DevicePanel::stopLoopbackMonitor()
{
    if (loopbackRunning)
    {
        if (loopbackOnOwnManager)
        {
            loopbackManager.removeAudioCallback (this);
            loopbackManager.closeAudioDevice();
        }
        else
        {
            engine.getDeviceManager().removeAudioCallback (this);
        }
    }

    showMonitorStopped();
}

// Shared by a normal stop and a failed start. It touches only the timer, the flag and the display,
// so the callback must already be removed or never have been added.
void DevicePanel::showMonitorStopped()
{
    stopTimer();
    loopbackRunning = false;
    loopbackMonitorButton.setButtonText (u8 ("루프백 모니터"));
    loopbackMonitorButton.setToggleState (false, juce::dontSendNotification);
    repaint();
}

// Polls the meter so that the audio thread never touches a label. The repaint redraws the bar from
// the same meter.
void DevicePanel::timerCallback()
{
    loopbackLevelLabel.setText (monitorDeviceRunning.load() ? loopbackLevelText (loopbackMeter.getLevelDb()) : noLoopbackReading(),
                                juce::dontSendNotification);
    repaint();
}

//==================================================================================================
void DevicePanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                    float* const* outputs, int numOutputs, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    // The device manager mixes the outputs of its callbacks, and the buffers may hold old data.
    // Writing silence keeps this callback from adding noise to what the engine plays.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    // A channel beyond the device's last input falls back to the last one: with 2 inputs, a stored
    // 7 reads input 1. With no inputs the result is -1 and the block is skipped.
    const int ch = std::min (numInputs - 1, loopbackChannel.load());

    if (ch >= 0 && inputs != nullptr && inputs[ch] != nullptr)
        loopbackMeter.push (inputs[ch], numSamples);
}

// A missing device or a rate of 0 still gives the meter a rate of 1. The meter is reset before the
// flag is set, so a level from the previous run is not shown as current.
void DevicePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    loopbackMeter.reset (std::max (1, static_cast<int> (rate)));
    monitorDeviceRunning.store (true);
}

// The monitor itself counts as running still: the label shows no value until the device starts
// again and audioDeviceAboutToStart sets the flag back.
void DevicePanel::audioDeviceStopped()
{
    monitorDeviceRunning.store (false);
}

//==================================================================================================
void DevicePanel::resized()
{
    // The two cards take fixed heights from the bottom and the device chooser gets the rest. A
    // panel 600 px high has 588 inside the margin, which leaves 588 - 195 - 88 = 305 for the
    // chooser.
    auto area = getLocalBounds().reduced (6);
    auto loopbackArea = area.removeFromBottom (195);
    auto micArea = area.removeFromBottom (88);
    deviceViewport.setBounds (area);
    // Sets only the width. The chooser's height stays its own, and the viewport scrolls when it
    // does not fit.
    deviceSelector->setSize (deviceViewport.getMaximumVisibleWidth(), deviceSelector->getHeight());

    // Kept in a member because paint draws the card from it. The 18 px removed below leave room
    // for the title painted there.
    micCardArea = micArea.reduced (0, 5);
    auto card = micCardArea.reduced (10, 8);
    card.removeFromTop (18);
    auto row = card.removeFromTop (30);
    micLabel.setBounds (row.removeFromLeft (120));
    micChannelBox.setBounds (row.removeFromLeft (260).reduced (0, 1));
    // The written rows (18 + 30 + 18) are 4 px taller than the card's inner area; the hint keeps
    // its 18 px and reaches into the card's bottom padding.
    micHintLabel.setBounds (card.getX(), card.getY(), card.getWidth(), 18);

    // Leaves room for the card title, which paint places by its distance from the bottom edge.
    // Changing these heights means changing the numbers in paint too.
    loopbackArea.removeFromTop (32);
    loopbackToggle.setBounds (slot (loopbackArea.removeFromTop (34)));
    auto controls = loopbackArea.removeFromTop (34);
    loopbackDeviceBox.setBounds (slot (controls.removeFromLeft (260)));
    loopbackChannelBox.setBounds (slot (controls.removeFromLeft (120)));
    loopbackMonitorButton.setBounds (slot (controls.removeFromLeft (130)));
    loopbackHintLabel.setBounds (slot (loopbackArea.removeFromTop (50)));
    loopbackLevelLabel.setBounds (slot (loopbackArea.removeFromTop (24)));
}

void DevicePanel::paint (juce::Graphics& g)
{
    g.fillAll (background);

    const int w = getWidth();
    const int h = getHeight();

    // The area is empty until the first resized with enough room, and then there is no card to
    // draw.
    if (micCardArea.getWidth() > 0 && micCardArea.getHeight() > 0)
    {
        SetupStyle::paintCard (g, micCardArea);
        paintCardTitle (g, u8 ("측정 마이크"),
                        { micCardArea.getX() + 10, micCardArea.getY() + 6, micCardArea.getWidth() - 20, 18 });
    }

    SetupStyle::paintCard (g, { 6, h - 194, w - 12, 188 });
    paintCardTitle (g, u8 ("루프백 설정 (레벨 모니터)"), { 16, h - 186, w - 32, 20 });

    if (! loopbackRunning)
        return;

    const auto fw = static_cast<float> (w);
    const auto fh = static_cast<float> (h);
    g.setColour (Palette::secondaryFill);
    g.fillRoundedRectangle (16.0f, fh - 34.0f, fw - 32.0f, 20.0f, 8.0f);

    // A stopped device gives no reading: the track stays empty.
    const float fraction = monitorDeviceRunning.load() ? juce::jlimit (0.0f, 1.0f, (loopbackMeter.getLevelDb() + 60.0f) / 60.0f)
                                                       : 0.0f;
    // The bar maps -60..0 dBFS to 0..1 and changes colour at -24 and -9 dBFS. So -30 fills half in
    // the good colour, -15 gives 0.75 and the warning colour, and -6 gives 0.9 and the bad one.
    g.setColour (fraction < 0.6f ? good : fraction < 0.85f ? warning : bad);
    g.fillRoundedRectangle (18.0f, fh - 32.0f, (fw - 36.0f) * fraction, 16.0f, 8.0f);

    g.setColour (Palette::outlineSoft);
    // The half-pixel offset centres the 1 px line on a pixel row, which keeps it sharp and inside
    // the filled track.
    g.drawRoundedRectangle (16.5f, fh - 33.5f, fw - 33.0f, 19.0f, 8.0f, 1.0f);
}

// Fits the chooser to the visible width whenever the viewport's visible area changes. Resizing the
// content can lead back into this method; the width comparison ends that loop, because the second
// call finds the widths equal.
void DevicePanel::ChooserViewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    // A vertical scroll bar takes its width from what the content may use.
    if (auto* content = getViewedComponent(); content != nullptr && content->getWidth() != getMaximumVisibleWidth())
        content->setSize (getMaximumVisibleWidth(), content->getHeight());
}
