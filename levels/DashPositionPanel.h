#pragma once

#include "core/AnalysisWorker.h"
#include "core/AudioEngine.h"
#include "levels/OutputToggleList.h"
#include "levels/dashpos/DashSounds.h"
#include "shell/PanelActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

// The dashboard position screen ("dashpos"): a listening test of the stereo stage. Five points
// across the dashboard (left, left-centre, centre, right-centre, right, also the pans -100 % .. +100 %);
// a click plays the three synthetic band sounds panned to that point, or the clip recorded for that
// place, so the installer hears whether the car puts a sound where it belongs. Nothing is measured.
// The sounds and the pan law are levels/dashpos; this class plays, lays out and draws.
//
// Threads: the message thread starts playback and owns the controls; the device thread runs the
// callback. Flags, indices, positions and gains are atomics; the output lists the callback reads sit
// behind a critical section that the device thread only tries (a busy lock silences that block and
// leaves the position where it was). The band sounds and the clips are made on the screen's worker,
// from the constructor and after a change of rate: they land on the message thread and are swapped
// in under that same lock, the callback maybe running. Until they land they are empty, so a click
// plays nothing, as when no clip decoded.
class DashPositionPanel : public juce::Component,
                          public juce::AudioIODeviceCallback,
                          public PanelActivity
{
public:
    enum SoundMode : int
    {
        synthetic = 0,
        recorded = 1
    };

    static constexpr int numPositions = 5;

    // `clips` is the table the clips are decoded from: the program's embedded five, or a test's own.
    explicit DashPositionPanel (AudioEngine& engine, const DashPos::ClipTable& clips = DashPos::embeddedClips());
    ~DashPositionPanel() override;

    static juce::String positionName (int position);
    static float panOf (int position) { return -100.0f + 50.0f * static_cast<float> (position); }
    static DashPos::PanGains panGains (float pan) { return DashPos::panGains (pan); }
    static std::vector<float> makeBandSound (int band, double rate) { return DashPos::makeBandSound (band, rate); }

    void playBand (int band);
    void playSequence();
    void playClip (int clip, bool sequential);
    void playSequential();
    void setSoundMode (int mode);
    void deactivate() override;

    // Rebuilds the five clips from the table at `targetRate`, at once.
    void loadClips (double targetRate);

    std::vector<int> selectedOutputs (bool left) const;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    struct Areas
    {
        juce::Rectangle<int> stage, hintRow, modeRow, bandRow, outputLists;
    };
    static Areas layoutAreas (int width, int height);
    static std::array<juce::Point<float>, numPositions> pointCentres (juce::Rectangle<int> stage);

    int getPosition() const noexcept { return position; }
    int getSoundMode() const noexcept { return soundMode; }
    bool isSyntheticPlaying() const noexcept { return synthPlaying.load(); }
    bool isClipPlaying() const noexcept { return clipPlaying.load(); }
    bool isRegistered() const noexcept { return registered; }
    double getSampleRate() const noexcept { return sampleRate; }
    const std::vector<float>& getBandSound (int band) const { return bandSounds[static_cast<std::size_t> (band)]; }
    const juce::AudioBuffer<float>& getClip (int clip) const { return clips[static_cast<std::size_t> (clip)]; }
    DashPos::PanGains getGains() const noexcept { return { gainLeft.load(), gainRight.load() }; }
    // The sounds and clips at the device's rate are being made on the worker and have not landed yet.
    bool isLoadingSounds() const noexcept { return soundWorker.isBusy(); }
    AnalysisWorker& getSoundWorker() noexcept { return soundWorker; }

    juce::TextButton midWooferButton, midrangeButton, tweeterButton, sequentialButton;
    juce::TextButton syntheticButton, recordedButton;
    juce::Label hintLabel, leftListLabel, rightListLabel;
    OutputToggleList leftList, rightList;

private:
    void rebuildOutputToggles();
    void followDeviceOutputs();
    bool anyPlaying() const noexcept { return synthPlaying.load() || clipPlaying.load(); }
    void takeOutputs();
    void registerCallback();
    struct Sounds
    {
        std::array<std::vector<float>, 3> bands;
        DashPos::Clips clips;
    };
    // Empties the sounds and clips and makes them at the current rate on the worker.
    void startLoadingSounds();
    void swapSounds (Sounds& other);

    // Plays band `firstBand`'s sound and then the `bandsAfter` bands after it, from the current
    // position; nothing while anything plays.
    void playSynth (int firstBand, int bandsAfter);
    // Says why nothing can play, and true, while the engine has no running device.
    bool refusedWithoutDevice();

    AudioEngine& engine;
    const DashPos::ClipTable clipTable;

    int position = 2;
    int soundMode = synthetic;

    std::array<std::vector<float>, 3> bandSounds;
    DashPos::Clips clips;

    std::atomic<bool> synthPlaying { false };
    std::atomic<int> synthBand { 0 };
    std::atomic<int> synthPos { 0 };
    std::atomic<int> synthRemaining { 0 };
    std::atomic<float> gainLeft { 1.0f };
    std::atomic<float> gainRight { 1.0f };

    std::atomic<bool> clipPlaying { false };
    std::atomic<int> clipIndex { 2 };
    std::atomic<int> clipPos { 0 };
    std::atomic<int> clipRemaining { 0 };

    juce::CriticalSection outputLock;
    std::vector<int> leftOutputs, rightOutputs;

    double sampleRate = 48000.0;
    double soundsRate = 0.0;   // the rate the sounds and clips were made at; 0 while they are missing
    bool registered = false;

    // The output lists follow the engine's device (declared after them, so it goes first).
    DeviceChangeWatch deviceWatch { engine, [this] { followDeviceOutputs(); } };

    // Last, so that it ends (waiting for a job that runs) before anything the job's landing touches.
    // Below the message thread: the screen is made as the window opens, and its first paints must
    // not wait behind the decoding.
    AnalysisWorker soundWorker { 10 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DashPositionPanel)
};
