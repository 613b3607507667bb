#pragma once

#include "core/LevelMeter.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "setup/ReferenceLevelAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The reference-level screen's microphone card: the input monitor with its level bar, the SPL
// calibration with an acoustic calibrator, the microphone's correction file and the recording-level
// target.
//
// The card keeps what is its own: the calibrator level and the input target (stored and saved as
// their controls move) and the correction file. The monitor, calibrating and clearing the calibration
// belong to the screen, which wires micMonitorButton, calibrateButton and clearCalibrationButton and
// tells the card what it measures. The level bar reads the screen's meter, whose readings are atomics.
// Message thread only.
class ReferenceMicCard : public juce::Component
{
public:
    ReferenceMicCard (ReferenceLevels& settings, MicCalibration& correction, const LevelMeter& meter);

    // A status line for the screen's footer (the correction file loaded, refused or removed).
    std::function<void (const juce::String&)> onStatus;

    // The monitor button's text and toggle state.
    void showMonitoring (bool on);

    // Whether the screen's audio callback is registered: only then does the bar show a level and a
    // peak.
    void setMeasuring (bool measuring);
    bool isMeasuring() const noexcept { return measuring; }

    // The readout and the input gain advice for the input measured now.
    void showInput (const ReferenceLevelAnalysis::Input& input, const ReferenceLevelAnalysis::Calibration& calibration);

    // The calibration line, from the settings.
    void updateCalibrationStatus();

    // The correction file's line and whether it can be removed, from the correction.
    void updateCalFileInfo();

    void chooseCalibrationFile();
    void loadCalibrationFile (const juce::File& file);

    // The level bar's area in this card; empty until the first layout.
    juce::Rectangle<int> getMeterArea() const noexcept { return meterArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Public so that the screen's captures and tests reach them as the user does.
    juce::TextButton micMonitorButton;
    juce::Label inputLevelLabel;
    juce::Label calibratorLabel;
    juce::ComboBox calibratorBox;
    juce::Slider calibratorSlider;
    juce::TextButton calibrateButton, clearCalibrationButton;
    juce::Label calibrationStatusLabel;
    juce::Label calFileLabel;
    juce::TextButton loadCalFileButton, removeCalFileButton;
    juce::Label calFileInfoLabel;
    std::unique_ptr<juce::FileChooser> calFileChooser;
    juce::Label inputTargetLabel;
    juce::Slider inputTargetSlider;
    juce::Label inputTargetHintLabel;

private:
    void setUpMonitor();
    void setUpCalibrator();
    void setUpCorrectionFile();
    void setUpInputTarget();
    void selectCalibratorItem();
    void removeCalibrationFile();
    void paintMeter (juce::Graphics& g, juce::Rectangle<int> bar) const;

    ReferenceLevels& settings;
    MicCalibration& correction;
    const LevelMeter& meter;

    juce::Rectangle<int> meterArea;
    bool measuring = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceMicCard)
};
