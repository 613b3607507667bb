#pragma once

#include "core/AnalysisWorker.h"
#include "core/AudioEngine.h"
#include "core/LogSweep.h"
#include "core/StimulusRecorder.h"
#include "levels/OutputToggleList.h"
#include "levels/imaging/ImagingAnalysis.h"
#include "session/model/SessionModel.h"
#include "shell/ChartViewport.h"
#include "shell/ChartZoom.h"
#include "shell/PanelActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The imaging screen ("imaging"): where the stereo image sits for the driver and which bands pull it
// aside. One sweep on the left outputs, half a second later the same sweep on the right outputs, the
// microphone recorded during each; the two impulse responses give the arrival difference, the
// smoothed curves the level difference and the biased bands, and a sine at a band's centre lets the
// installer hear the imbalance. The arithmetic is levels/imaging; this class plays, records, keeps
// the sequence and draws. Its verdict goes to the session model whenever the sides it is drawn
// from change (a run ends, a pass is given up, a new run starts, the smoothing changes).
//
// Threads: the message thread runs the controls, the timer and the drawing; a side's analysis (seconds
// for a long sweep) runs on the screen's worker and lands on the message thread, where the screen
// and the session model take it. Stopping, leaving or starting again drops it unfinished. Each side
// is one take of the screen's StimulusRecorder, which plays the sweep from the take's first sample
// and records alongside it, so no block plays without recording or records before the sweep starts;
// the screen reads the recording once the take has completed. The screen's own device callback only
// plays the band's sine: the output lists it reads sit behind a critical section the device thread
// only tries.
class ImagingPanel : public juce::Component,
                     public juce::Timer,
                     public juce::AudioIODeviceCallback,
                     public PanelActivity
{
public:
    using SideResult = Imaging::SideResult;
    using Region = Imaging::Region;
    using Verdict = Imaging::Verdict;

    enum MeasureState
    {
        idle = 0,
        measuringLeft = 1,
        switching = 2,
        measuringRight = 3,
        done = 4
    };

    ImagingPanel (AudioEngine& engine, SessionModel& model);
    ~ImagingPanel() override;

    void startMeasurement();
    void cancelMeasurement();
    void stopMeasurement();
    void deactivate() override;

    void setResolution (int b);
    void auditionBand (int mode);
    void stopAudition();
    void refreshAudition();
    std::vector<int> selectedOutputs (bool left) const;

    void timerCallback() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    // The screen's areas for a panel of width w and height h.
    struct Areas
    {
        juce::Rectangle<int> topRow, outputCard, hintRow, chart, bandList, auditionRow, stageBar, verdictText;
    };
    static Areas layoutAreas (int width, int height);

    void zoomX (float factor);
    void zoomY (float factor);

    // Results and state, as the screen shows them.
    const SideResult& getLeft() const noexcept { return left; }
    const SideResult& getRight() const noexcept { return right; }
    const std::vector<Region>& getRegions() const noexcept { return regions; }
    int getSelectedRegion() const noexcept { return selectedRegion; }
    const std::vector<float>& getGrid() const noexcept { return grid; }
    Verdict computeVerdict() const { return Imaging::computeVerdict (left, right, grid); }
    MeasureState getState() const noexcept { return state; }
    bool isPlaying() const noexcept;
    bool isCapturing() const noexcept { return recorder.isRunning(); }
    // Whether the screen has the device: for a whole run (its recorder joins it for each side) and
    // while the band's sine plays (its own callback).
    bool isRegistered() const noexcept { return registered || state != idle; }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    const SweepSignal& getSweep() const noexcept { return *sweep; }
    Imaging::FrequencyView getView() const noexcept;
    float getDbRange() const noexcept { return static_cast<float> (chartView.y().max); }

    // The level labels as painted inside the plot's left edge: a grid line keeps its label only
    // where it touches neither another label nor the zoom buttons in the plot's top-left corner.
    struct GridText
    {
        juce::String text;
        juce::Rectangle<float> box;
    };
    std::vector<GridText> levelTexts (juce::Rectangle<float> plot) const;
    int getColourMode() const noexcept { return colourMode; }
    int getAuditionMode() const noexcept { return auditionMode.load(); }
    float getAuditionFrequency() const noexcept { return auditionFrequency.load(); }
    int recordedSamples() const noexcept { return recorder.getRecordedSamples(); }

    // What records the sides, and the lock over the sine's output lists: for the tests that drive a
    // take by hand or hold the lock while the device runs.
    StimulusRecorder& getRecorder() noexcept { return recorder; }
    // What analyses the sides: for the tests that hold an analysis in the middle of its work.
    AnalysisWorker& getWorker() noexcept { return worker; }
    // What makes a run's sweep before its left side's take starts.
    AnalysisWorker& getSweepWorker() noexcept { return sweepWorker; }
    bool isPreparingSweep() const noexcept { return sweepWorker.isBusy(); }
    // Where the last run recorded its left (true) or right side: null before the first run.
    const std::vector<float>* getRecording (bool leftSide) const noexcept { return recordings[leftSide ? 0 : 1].get(); }
    juce::CriticalSection& getOutputLock() noexcept { return outputLock; }

    static constexpr int timerMs = 100;
    static constexpr int switchTicks = 5;

    class RegionList : public juce::Component
    {
    public:
        explicit RegionList (ImagingPanel& owner) : panel (owner) {}
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        ImagingPanel& panel;
    };

    juce::TextButton startButton, stopButton;
    juce::ComboBox durationBox, smoothingBox, colourBox;
    juce::Label statusLabel, hintLabel, leftListLabel, rightListLabel, auditionLabel;
    OutputToggleList leftList, rightList;
    std::unique_ptr<RegionList> regionList;
    juce::TextButton auditionLeftButton, auditionRightButton, auditionBothButton, auditionStopButton;
    ChartZoom zoom;

protected:
    // The clock a side's time limit is read on, in ms; tests give their own.
    virtual double nowMs() const;

    void selectRegion (int index);

private:
    friend class RegionList;

    void rebuildOutputToggles();
    void followDeviceOutputs();
    void startSide (bool leftSide);
    void advance (bool leftSide);
    void land (bool leftSide, SideResult result);
    void giveUpPass();
    void abandonRun (const juce::String& why);
    int micInput() const;
    void findRegions();
    void publishVerdict();
    void registerCallback();
    void unregisterCallback();

    void drawChart (juce::Graphics& g, juce::Rectangle<int> chartArea);
    float freqToX (float hz, juce::Rectangle<float> plot) const;
    float dbToY (float db, juce::Rectangle<float> plot) const;
    void fillDbBand (juce::Graphics& g, juce::Rectangle<float> plot, float db, juce::Colour colour) const;
    void drawStage (juce::Graphics& g, const Areas& areas) const;

    AudioEngine& engine;
    SessionModel& model;
    // False while the constructor sets the screen up: a screen with no run yet leaves a verdict the
    // model already holds alone.
    bool publishing = false;

    std::shared_ptr<const SweepSignal> sweep;
    std::array<std::vector<float>, 2> stimuli;   // the sweep at the take's level, for the left and the right take
    // Each side's recording, which its take records into and its analysis reads in place: sized and
    // written before the left take starts and kept from run to run, so that no side's end on the
    // message thread copies or first touches megabytes of it.
    std::array<std::shared_ptr<std::vector<float>>, 2> recordings;
    std::atomic<double> sampleRate { 48000.0 };
    int resolution = 3;
    std::vector<float> grid;
    SideResult left, right;
    SideResult earlierLeft, earlierRight;   // the last run's, put back when a pass is given up
    std::vector<Region> regions;
    int selectedRegion = -1;
    MeasureState state = idle;
    int countdown = 0;
    double passStartedMs = 0.0;     // the side's start, then the last time its recording grew
    int passRecorded = 0;           // samples the side had recorded then

    StimulusRecorder recorder { engine.getDeviceManager() };
    // Declared after everything a landing analysis touches, so that it goes first.
    AnalysisWorker worker;
    AnalysisWorker sweepWorker;

    juce::CriticalSection outputLock;
    std::vector<int> auditionLeftOutputs, auditionRightOutputs;

    std::atomic<int> auditionMode { 0 };
    std::atomic<float> auditionFrequency { 1000.0f };
    std::atomic<float> auditionTarget { 0.0f };
    float auditionAmplitude = 0.0f;   // device thread
    double auditionPhase = 0.0;       // device thread

    bool registered = false;

    int colourMode = 1;
    // The difference chart's view, -r .. +r dB over the frequency axis.
    ChartViewport chartView;
    bool hover = false;
    juce::Point<float> mousePosition;

    // The output lists follow the engine's device (declared after them, so it goes first).
    DeviceChangeWatch deviceWatch { engine, [this] { followDeviceOutputs(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImagingPanel)
};
