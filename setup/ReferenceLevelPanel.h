#pragma once

#include "core/AudioEngine.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "setup/SplCalibration.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The "reflevel" screen: the two level references the rest of the program works with.
// - Output: the RMS level at which test signals leave the program and the SPL wanted at the
//   listening position. A pink-noise reference plays at exactly that level (graphic EQ and crossover
//   bypassed while it plays) so the installer can turn the head unit up until the measured SPL meets
//   the target.
// - Microphone: a monitor of the measurement input (half-second RMS, held peak, clipping) against a
//   recording-level target, the SPL calibration with an acoustic calibrator, and the microphone's
//   frequency-response correction file.
// Every change goes to ReferenceLevels and is saved at once.
//
// Threads: everything but the audio callback belongs to the message thread. The audio callback is
// registered on the engine's device manager only while the monitor runs or the reference plays; it
// reads the engine's input index and writes the RMS window and the level atomics, nothing else.
class ReferenceLevelPanel : public juce::Component,
                            public juce::AudioIODeviceCallback,
                            public PanelActivity,
                            private juce::Timer
{
public:
    // Called after a calibration, after the calibration is cleared and after the defaults are
    // restored, with the current offset (dB SPL = dBFS + offset) and whether it is calibrated. Never
    // for the correction file. Single slot; may be left empty.
    std::function<void (float offsetDb, bool calibrated)> onMicCalibrationChanged;

    // Works on ReferenceLevels::instance() and MicCalibration::instance().
    explicit ReferenceLevelPanel (AudioEngine& engine);

    // The same on the given settings and correction (tests keep their own files).
    ReferenceLevelPanel (AudioEngine& engine, ReferenceLevels& settings, MicCalibration& correction);

    // Stops the reference (restoring the EQ and crossover switches) and the monitor first.
    ~ReferenceLevelPanel() override;

    // Stops the reference and the monitor, removes the audio callback and clears the measurement.
    void deactivate() override;

    void startReference();
    void stopReference();

    // The engine gain that plays the pink reference at the output reference level.
    float referenceGain() const;

    // Calibrates from the current measurement, or refuses with a status text and changes nothing.
    void calibrate();

    // What the file chooser does with the chosen file; public so that a file can be applied without
    // the dialog.
    void loadCalibrationFile (const juce::File& file);

    bool isReferencePlaying() const noexcept { return referencePlaying; }
    bool isMicMonitoring() const noexcept { return micMonitoring; }
    bool isCallbackActive() const noexcept { return callbackActive; }
    float getInputRmsDb() const noexcept { return inputRmsDb.load(); }
    float getInputPeakDb() const noexcept { return inputPeakDb.load(); }
    bool isInputClipped() const noexcept { return inputClipped.load(); }
    int getTimerPeriodMs() const noexcept { return getTimerInterval(); }
    juce::Rectangle<int> getMeterArea() const noexcept { return meterArea; }

    // Pink noise peaks about 12 dB over its RMS: above -12 dBFS the output card warns of clipping.
    bool showsPeakWarning() const { return outputRefSlider.getValue() > -12.0; }

    struct Layout
    {
        juce::Rectangle<int> header, footer, outputCard, micCard;
    };

    // The screen's areas for a size; resized and paint both use it.
    static Layout computeLayout (int width, int height);

    // Sets the three readouts; the timer calls it every 250 ms idle and every 66 ms while measuring.
    void timerCallback() override;

    //==============================================================================================
    // juce::AudioIODeviceCallback: the input measurement.
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================================
    // The controls are public so that the main component's captures and the tests reach them as the
    // user does.
    juce::Label introLabel;

    juce::Label outputRefLabel, targetSplLabel;
    juce::Slider outputRefSlider, targetSplSlider;
    juce::TextButton referenceButton;
    juce::Label splReadoutLabel, usageLabel;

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

    juce::TextButton defaultsButton;
    juce::Label statusLabel;

private:
    void updateAudioCallback();
    void updateCalibrationStatus();
    void updateCalFileInfo();
    void notifyMicCalibrationChanged();
    void chooseCalibrationFile();
    void clearMeasurement();
    void selectCalibratorItem();
    void restoreDefaults();
    void clearCalibration();
    void toggleMicMonitor();

    static void drawCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title,
                          const juce::String& subtitle);

    AudioEngine& engine;
    ReferenceLevels* settings;
    MicCalibration& correction;

    juce::Rectangle<int> meterArea;

    bool referencePlaying = false;
    bool savedEqEnabled = false;
    bool savedCrossoverEnabled = false;
    bool micMonitoring = false;
    bool callbackActive = false;

    std::atomic<float> inputRmsDb { -120.0f };
    std::atomic<float> inputPeakDb { -120.0f };
    std::atomic<bool> inputClipped { false };

    // Whether input is really being measured: samples in the window (capped at its length), and when
    // the last block with input arrived (millisecond counter). Written by the audio callback, read by
    // the calibration.
    std::atomic<int> measuredSamples { 0 };
    std::atomic<int> windowSamples { 0 };
    std::atomic<juce::uint32> lastInputMs { 0 };
    std::atomic<bool> anyInput { false };

    // The RMS window: audio thread only once the callback is registered.
    std::vector<float> rmsWindow;
    int writePosition = 0;
    int sampleCount = 0;
    double sumOfSquares = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceLevelPanel)
};
