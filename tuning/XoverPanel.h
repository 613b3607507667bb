#pragma once

#include "shell/PanelActivity.h"
#include "session/model/SessionModel.h"
#include "shell/SpectrumDisplay.h"
#include "tuning/xover/XoverAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

class AudioEngine;

// The crossover screen (key "xover"): a high-pass, a low-pass and any number of parametric bands
// per channel, the channel's response on a chart and, while the preview is on, the same filters on
// the engine's output so the installer hears what the values do. The values are meant to be typed
// into the car's DSP.
//
// The filter model and the curve are tuning/xover's (XoverAnalysis.h); this class owns the controls
// and talks to the engine's generator and crossover stage. The per-channel settings are the session
// model's (Part::crossovers): every edit is written there at once, and a change made elsewhere is
// shown. The enabled channels are the model's too. It has no audio callback of its own. Message
// thread only.
class XoverPanel : public juce::Component,
                   public PanelActivity
{
public:
    using Settings = XoverSettings;

    // The response curve (8193 bin frequencies and levels) after every plot; set by the main
    // component.
    std::function<void (const std::vector<float>& freqs, const std::vector<float>& dB)> onResponseChanged;

    // The engine and the model must outlive the screen.
    XoverPanel (AudioEngine& engine, SessionModel& model);
    ~XoverPanel() override;

    //==============================================================================================
    // Entry points of the main component.

    // One button per catalogue channel, in catalogue order.
    void rebuildChannelButtons();

    // Writes the channel screen's selection into the model. Only the model's enabled channels'
    // buttons show; an empty set shows all.
    void setEnabledChannels (const std::set<juce::String>& ids);

    // Makes the channel current and loads its settings into the controls.
    void selectChannel (const juce::String& id);

    // False for an unknown channel or one with neither filter on; never adds an entry.
    bool getBand (const juce::String& channelId, ChannelTarget::Band& out) const;

    // Switches the preview off: the crossover stage goes off, and output the preview started stops.
    void deactivate() override;

    //==============================================================================================
    // What the screen does on its own; public so that tests can drive each step.

    // Computes and shows the current channel's curve, sends it to the engine while previewing and
    // notifies onResponseChanged. Nothing without a current channel.
    void plotResponse();

    // The current channel's filters to the engine, while the preview is on.
    void applyToEngine();

    // With the link on, the current channel's pair takes its crossover (not its parametric bands).
    void syncLinkedPair();

    // One row per parametric band of the current channel. The old rows are retired, not deleted
    // here: the row whose "x" asked for this may still be inside its own click handler.
    void rebuildPEQRows();

    const juce::String& getCurrentChannel() const noexcept { return currentChannel; }
    const std::vector<juce::String>& getChannelIds() const noexcept { return channelIds; }
    bool isPreviewOn() const noexcept { return previewOn; }
    bool isLinkOn() const noexcept { return linkOn; }
    const std::vector<float>& getCurveFreqs() const noexcept { return curveFreqs; }
    const std::vector<float>& getCurveDb() const noexcept { return curveDb; }

    // Per channel id, as the model holds them: every catalogue channel has an entry (the defaults
    // until edited) and none is removed. Read by the main component for the AUTO context.
    const XoverSettingsMap& channelSettings;

    // One channel's settings into the model as they are (no copy to a linked pair), shown as a
    // change made elsewhere: the controls follow when it is the current channel.
    void setSettings (const juce::String& id, const Settings& settings);

    //==============================================================================================
    // One parametric band's controls.
    class PeqRow : public juce::Component
    {
    public:
        explicit PeqRow (int index);

        void resized() override;

        const int index;
        juce::Label label;
        juce::Slider freqSlider, gainSlider, qSlider;
        juce::TextButton deleteButton { "x" };

        static constexpr int height = 24;
    };

    //==============================================================================================
    // Where things go, for a screen of the given size with this many channel buttons showing (the
    // total count when none shows).
    struct Layout
    {
        juce::Rectangle<int> buttonColumn, chart, block;
        std::vector<juce::Rectangle<int>> channelButtons; // one per showing button, in order
        juce::Rectangle<int> hpLabel, hpSlider, hpSlope, hpType;
        juce::Rectangle<int> lpLabel, lpSlider, lpSlope, lpType;
        juce::Rectangle<int> resetButton, addBandButton, previewButton, linkButton;
        juce::Rectangle<int> peqViewport;
    };

    static Layout computeLayout (int width, int height, int numButtonSlots, int numShowingButtons);

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================================
    // Controls and widgets, public for the tests and the shell's pictures.

    SpectrumDisplay chart;
    juce::OwnedArray<juce::TextButton> channelButtons; // parallel to getChannelIds()
    juce::Slider hpSlider, lpSlider;
    juce::Label hpLabel, lpLabel;
    juce::ComboBox hpSlopeBox, lpSlopeBox, hpTypeBox, lpTypeBox;
    juce::TextButton addBandButton, resetButton, linkButton, previewButton;
    juce::Viewport peqViewport;
    juce::Component peqRowsHolder;
    juce::OwnedArray<PeqRow> peqRows;

private:
    AudioEngine& engine;
    SessionModel& model;
    std::vector<juce::String> channelIds;
    juce::String currentChannel;
    bool linkOn = false;
    bool previewOn = false;
    bool previewStartedOutput = false;
    std::vector<float> curveFreqs, curveDb;
    bool writingSettings = false;

    // Rows replaced by the last rebuild, deleted once the message loop is back outside their handlers.
    juce::OwnedArray<PeqRow> retiredRows;

    SessionModel::Subscription subscription;

    // Applies change to a copy of the current channel's settings (the linked pair taking a changed
    // crossover) and writes the copy into the model. Nothing without a current channel.
    void editCurrent (const std::function<void (Settings&)>& change, bool crossoverChanged);
    Settings settingsOf (const juce::String& id) const;   // the defaults for an id without an entry
    void writeSettings (const XoverSettingsMap& settings);
    bool copyToPair (XoverSettingsMap& settings) const;
    void showEnabledChannels();
    void frequencySliderMoved (bool highPass);
    void comboChanged (juce::ComboBox& box);
    void resetClicked();
    void linkClicked();
    void addBandClicked();
    void previewClicked();
    void rowEdited (int index);
    void rowDeleted (int index);
    void showFrequencyLabel (bool highPass, double hz);
    void layoutPEQRows();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XoverPanel)
};
