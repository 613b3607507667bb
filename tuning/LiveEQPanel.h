#pragma once

#include "shell/HarmanGauge.h"
#include "shell/PanelActivity.h"
#include "shell/PhaseCoherenceStrip.h"
#include "shell/SpectrumDisplay.h"
#include "tuning/EQ31Display.h"
#include "tuning/liveeq/LiveEqProcessing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>
#include <vector>

// The live equaliser screen ("liveeq"): the engine's pink noise or a music file through the 31-band
// graphic EQ, shaped by hand or automatically, one gain set per car channel, the measured response
// live with a score against the target curve.
//
// What a tick measures and decides, and the gain sets, are LiveEqProcessing's (tuning/liveeq/); this
// class owns the controls and widgets, wires the user's actions to it, lays the screen out and hands
// the widgets what the hooks say changed. It plays through the engine's own generator and never
// registers an audio callback.
//
// Message thread only.
class LiveEQPanel : public juce::Component,
                    public juce::Timer,
                    public LiveEqProcessing,
                    public PanelActivity
{
public:
    // The engine and the model must outlive the screen.
    LiveEQPanel (AudioEngine& engine, SessionModel& model, MicCalibration& correction = MicCalibration::instance());
    ~LiveEQPanel() override;

    //==============================================================================================
    // Entry points for the main component.

    void setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& values);
    void setEnabledChannels (const std::set<juce::String>& enabled);   // writes the model
    void rebuildChannelSelector();

    void deactivate() override;

    //==============================================================================================
    // User actions, as the controls call them (public for tests).

    void playPressed();
    void transferPressed();
    void crossoverPressed();
    void eqPressed();
    void autoPressed();
    void resetPressed();
    void sourceChanged();

    // The file dialog's answer: an empty file is a cancelled dialog.
    void fileChosen (const juce::File& file);

    // Position, time and file name of the file transport.
    void updatePlaybackControls();

    static juce::String formatTime (double seconds) { return LiveEq::formatTime (seconds); }

    //==============================================================================================
    // What the controls show, for tests and pictures.

    juce::String getVolumeText() const { return volumeLabel.getText(); }
    juce::String getFileLabelText() const { return fileLabel.getText(); }
    juce::String getNoticeText() const { return noticeLabel.getText(); }   // why play was refused; empty when not
    juce::Colour getFileLabelColour() const { return fileLabel.findColour (juce::Label::textColourId); }
    juce::String getTimeText() const { return timeLabel.getText(); }
    double getPositionValue() const { return positionSlider.getValue(); }
    juce::String getPlayButtonText() const { return playButton.getButtonText(); }
    juce::String getEqButtonText() const { return eqButton.getButtonText(); }
    juce::String getAutoButtonText() const { return autoButton.getButtonText(); }
    juce::String getChannelText() const { return channelBox.getText(); }
    int getChannelItemCount() const { return channelBox.getNumItems(); }
    bool isPositionRowVisible() const { return positionSlider.isVisible(); }
    const HarmanGaugeComponent& getGauge() const { return *gauge; }
    const EQ31Display& getEditor() const { return editor; }
    const SpectrumDisplay& getChart() const { return *chart; }

    juce::ComboBox& getSourceBox() { return sourceBox; }
    juce::ComboBox& getChannelBox() { return channelBox; }
    juce::ComboBox& getSmoothingBox() { return smoothingBox; }
    juce::ComboBox& getDelayBox() { return delayBox; }
    juce::Slider& getVolumeSlider() { return volumeSlider; }

    static constexpr int tickMs = 33;

    //==============================================================================================
    // Where things go for a screen of width x height.
    struct Layout
    {
        juce::Rectangle<int> sourceBox, browseButton, volumeSlider, volumeLabel, playButton;
        juce::Rectangle<int> delayBox, delayCaption, smoothingBox, barsButton, crossoverButton, transferButton;
        juce::Rectangle<int> fileLabel;
        bool fileLabelShown = false;
        juce::Rectangle<int> notice;                                        // empty without one
        juce::Rectangle<int> positionCaption, positionSlider, timeLabel;   // empty outside file mode
        juce::Rectangle<int> chart, phaseStrip, gauge;                      // phaseStrip empty without the transfer view
        juce::Rectangle<int> eqButton, autoButton, resetButton, channelBox;
        juce::Rectangle<int> editor;
    };

    // With a notice, a line under the top row says why play was refused, ending under the play button.
    static Layout computeLayout (int width, int height, bool fileMode, bool transferView, bool notice = false);

    void timerCallback() override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    void gainsShown() override;
    void eqSwitchShown() override;
    void channelSelectionShown() override;
    void referenceDrawn() override;
    void measurementDrawn() override;
    void phaseDrawn (const std::vector<float>& phaseDeg, const std::vector<float>& coherence, double rate) override;
    void scoreShown() override;
    void targetShown() override;

private:
    bool fileMode() const { return sourceBox.getSelectedId() == 2; }
    void startOutputPressed();
    void browseForFile();
    void showCrossoverTrace();
    void setPlayButton (bool playing);
    void showNotice (const juce::String& text);

    std::unique_ptr<SpectrumDisplay> chart;
    std::unique_ptr<HarmanGaugeComponent> gauge;
    juce::TextButton transferButton;
    std::unique_ptr<PhaseCoherenceStrip> phaseStrip;

    juce::ComboBox sourceBox;
    juce::TextButton browseButton { "..." };
    juce::Label fileLabel;
    juce::Slider volumeSlider;
    juce::Label volumeLabel;
    juce::TextButton playButton;
    juce::Label noticeLabel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Slider positionSlider;
    juce::Label positionCaption;
    juce::Label timeLabel;
    bool positionDragging = false;
    juce::ComboBox delayBox;
    juce::Label delayCaption;
    juce::ComboBox smoothingBox;
    juce::TextButton barsButton;
    juce::TextButton crossoverButton;
    bool crossoverShown = false;
    juce::ComboBox channelBox;

    EQ31Display editor { LiveEq::numBands, LiveEq::gainLimitDb };
    juce::TextButton eqButton, autoButton, resetButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveEQPanel)
};
