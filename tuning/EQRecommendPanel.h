#pragma once

#include "core/AudioEngine.h"
#include "shell/SpectrumDisplay.h"
#include "shell/TextClipboard.h"
#include "tuning/eqrecommend/EqRecommendAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The EQ recommendation screen ("eq_recommend"): the sweep screen's measurements averaged over the
// chosen channels, the live EQ's 31 bands fitted to a target within the band the channels'
// crossovers let through, the curves on a chart beside the table of gains, and the gains copied or
// handed to the live EQ, in rounds until they stop changing.
//
// The rules and every value shown are EqRecommendAnalysis's (tuning/eqrecommend/); this class
// owns the controls, lays the screen out and paints the table. It plays and records nothing.
//
// Message thread only.
class EQRecommendPanel : public juce::Component,
                         public EqRecommendAnalysis
{
public:
    // The engine and the model must outlive the screen.
    EQRecommendPanel (AudioEngine& engine, SessionModel& model, TextClipboard& clipboard = TextClipboard::system());
    ~EQRecommendPanel() override;

    //==============================================================================================
    // Hook, set by the main component. The screen reads the sweep results, the crossovers and the
    // curve the target screen shows ("현재 목표 곡선") from the model.

    std::function<void (const juce::StringArray& channelIds, const std::array<float, 31>& gains)> onApply;

    //==============================================================================================
    // Entry points and the buttons' actions.

    void refreshChannels();
    void calculate();
    void applyToLiveEQ();
    void copyCsv();
    using EqRecommendAnalysis::restoreRounds;
    using EqRecommendAnalysis::getRounds;

    // The steps of a calculation, by the controls.
    using EqRecommendAnalysis::averageResponse;
    bool buildTarget (std::vector<float>& freqs, std::vector<float>& db) const;
    bool modelTarget (std::vector<float>& freqs, std::vector<float>& db) const;
    EQFitSettings makeSettings() const;
    juce::String selectionKey() const;

    // The option the channel combo names, or null.
    const Option* selectedOption() const;

    //==============================================================================================
    // Where things go for a screen of width x height.
    struct Layout
    {
        juce::Rectangle<int> channelBox, targetBox, bandBox, calculateButton, applyButton, copyButton;
        std::array<juce::Rectangle<int>, 3> sliderCaptions, sliders;
        juce::Rectangle<int> toggle, status, chart, card;
    };

    static Layout computeLayout (int width, int height);

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    const SpectrumDisplay& getChart() const { return *chart; }

    //==============================================================================================
    // Controls (public for tests and the screen capture).

    AudioEngine& engine;
    TextClipboard& clipboard;
    std::unique_ptr<SpectrumDisplay> chart;
    juce::ComboBox channelBox, bandBox, targetBox;
    juce::Slider maxCutSlider, maxBoostSlider, minCorrectionSlider;
    juce::Label maxCutCaption, maxBoostCaption, minCorrectionCaption;
    juce::Label statusLabel;
    juce::ToggleButton continueToggle;
    juce::TextButton calculateButton, copyButton, applyButton;

protected:
    void resultDropped() override { repaint(); }

private:
    void setupSlider (juce::Slider& slider, juce::Label& caption, const juce::String& name, double lo, double hi, double value);
    void paintTable (juce::Graphics& g, juce::Rectangle<int> card) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQRecommendPanel)
};
