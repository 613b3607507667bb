#pragma once

#include "core/AudioEngine.h"
#include "session/model/SessionModel.h"
#include "shell/SpectrumDisplay.h"
#include "tuning/EQ31Display.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The target-curve screen ("target"): the response the car is tuned towards, one of ten preset
// shapes or a curve drawn by hand, tilted about 1 kHz. The curve is the program's one target: the
// curve shown is the session model's Part::target, written whenever it changes; the main
// component's providers read it at any time (getTarget), and "곡선 적용" hands it on
// (onTargetChanged). The shapes themselves are TargetCurves'.
//
// It plays and records nothing; the engine is kept only because every screen is built on it.
class TargetPanel : public juce::Component
{
public:
    // The grid and the values, only when the user presses "곡선 적용".
    std::function<void (const std::vector<float>& freqs, const std::vector<float>& db)> onTargetChanged;

    // The model must outlive the screen. A model that already holds a curve keeps it and shows it.
    TargetPanel (AudioEngine& engine, SessionModel& model);
    ~TargetPanel() override;

    // The curve shown now, applied or not: the model's. The grid is never empty.
    void getTarget (std::vector<float>& freqs, std::vector<float>& db) const;

    // Recomputes the values from the preset, the tilt and the hand-drawn curve, writes them into the
    // model and shows them.
    void rebuildCurve();

    // The Harman in-car curve over the grid, tilt included.
    std::vector<float> harmanCurve (float tiltDbPerOct) const;

    //==============================================================================================
    // Where things go, for a screen of width x height, with or without the hand-drawn curve's band.
    struct Layout
    {
        juce::Rectangle<int> presetBox, tiltSlider, tiltLabel, applyButton, statusLabel;
        juce::Rectangle<int> resetButton, editor; // empty without the editor band
        juce::Rectangle<int> chart;
    };

    static constexpr int editorBandHeight = 190;

    static Layout computeLayout (int width, int height, bool showEditor);
    const Layout& getLayout() const noexcept { return layout; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    [[maybe_unused]] AudioEngine& engine;
    SessionModel& model;

public:
    // Controls and widgets, public for the tests and the shell's pictures.
    std::unique_ptr<SpectrumDisplay> chart;
    juce::ComboBox presetBox;
    juce::Slider tiltSlider;
    juce::Label tiltLabel;
    juce::Label statusLabel;
    juce::TextButton applyButton;
    std::unique_ptr<EQ31Display> editor;
    juce::TextButton resetButton;

private:
    std::vector<float> grid;
    Layout layout;
    bool writingTarget = false;

    SessionModel::Subscription subscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetPanel)
};
