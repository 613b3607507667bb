#pragma once

#include "core/AudioEngine.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "setup/MicInputProcessing.h"
#include "setup/ReferenceMicCard.h"
#include "setup/ReferenceOutputCard.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The "reflevel" screen: the two level references the rest of the program works with.
// - Output: the RMS level at which test signals leave the program and the SPL wanted at the
//   listening position. A pink-noise reference plays at exactly that level (graphic EQ and crossover
//   bypassed while it plays) so the installer can turn the head unit up until the measured SPL meets
//   the target.
// - Microphone: a monitor of the measurement input (half-second RMS, held peak, clipping) against a
//   recording-level target, the SPL calibration with an acoustic calibrator, and the microphone's
//   frequency-response correction file.
// Every change goes to ReferenceLevels and is saved at once. Each card is a component of its own
// (ReferenceOutputCard, ReferenceMicCard) and what the screen advises is decided in
// ReferenceLevelAnalysis; this class runs the reference, the input measurement and the calibration.
//
// Threads: everything but the audio callback belongs to the message thread. The audio callback is
// registered on the engine's device manager only while the monitor runs or the reference plays; it
// reads the engine's input index and feeds the input measurement, nothing else.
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
    float getInputRmsDb() const noexcept { return micInput.getMeter().getLevelDb(); }
    float getInputPeakDb() const noexcept { return micInput.getMeter().getPeakDb(); }
    bool isInputClipped() const noexcept { return micInput.getMeter().isClipped(); }
    int getTimerPeriodMs() const noexcept { return getTimerInterval(); }

    // The input level bar, in this screen's coordinates; empty until the first layout.
    juce::Rectangle<int> getMeterArea() const noexcept { return micCard.getMeterArea() + micCard.getPosition(); }

    // Pink noise peaks about 12 dB over its RMS: above -12 dBFS the output card warns of clipping.
    bool showsPeakWarning() const { return outputCard.showsPeakWarning(); }

    struct Layout
    {
        juce::Rectangle<int> header, footer, outputCard, micCard;
    };

    // The screen's areas for a size, as resized lays them out.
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

private:
    AudioEngine& engine;
    ReferenceLevels* settings;

    // Fed by the audio callback; read by the timer, the calibration and the microphone card's level
    // bar. Declared before the card, which keeps a reference to its meter.
    MicInputProcessing micInput;

public:
    //==============================================================================================
    // The controls are public so that the main component's captures and the tests reach them as the
    // user does; each card holds its own.
    juce::Label introLabel;
    ReferenceOutputCard outputCard;
    ReferenceMicCard micCard;
    juce::TextButton defaultsButton;
    juce::Label statusLabel;

private:
    void updateAudioCallback();
    void notifyMicCalibrationChanged();
    void restoreDefaults();
    void clearCalibration();
    void toggleMicMonitor();
    void wireCards();
    ReferenceLevelAnalysis::Input currentInput() const;
    ReferenceLevelAnalysis::Device currentDevice() const;

    // With no running device: says why on the status line and returns true.
    bool refuseStartWithoutDevice();
    ReferenceLevelAnalysis::Calibration currentCalibration() const;

    bool referencePlaying = false;
    bool savedEqEnabled = false;
    bool savedCrossoverEnabled = false;
    bool micMonitoring = false;
    bool callbackActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceLevelPanel)
};
