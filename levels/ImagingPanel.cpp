/*
 * Measures the left and then the right speaker outputs with a logarithmic sweep and shows where
 * the two differ in level. startMeasurement has sweepWorker build the signals, and their landing
 * starts the left take. From there timerCallback drives the run: it polls the recorder, hands a
 * finished take to worker through advance, and land stores the result and moves on to the right
 * side. Once both sides are in, their smoothed curves feed the difference chart, the list of
 * leaning bands, the stage marker and the verdict passed to the session model. A listed band can
 * also be auditioned as a sine, produced by this panel's own device callback while no run is
 * active. That callback shares atomics and two output lists with the message thread, the lists
 * being guarded by outputLock.
 */
#include "levels/ImagingPanel.h"

#include "core/DeviceCheck.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/ChartViewport.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Each number serves as both the text and the item id of its combo box, so getSelectedId gives
    // the seconds or the octave fraction directly. Ids must not be 0, which JUCE keeps for no
    // selection.
    constexpr int durations[] = { 2, 5, 10, 20, 30, 60 };
    constexpr int fractions[] = { 3, 6, 12, 24 };

    juce::Font plainFont (float height) { return juce::Font (height); }
    juce::Font boldFont (float height) { return juce::Font (height, juce::Font::bold); }

    // The difference chart's axes, within the limits of Imaging::zoomFrequency and zoomDbRange:
    // 10 Hz .. 24 kHz, and a level range r of 1 .. 48 dB either side of 0 dB.
    ChartViewport::Axis frequencyAxis()
    {
        // The opening range comes from a default FrequencyView, so the chart starts with the view
        // that Imaging itself defines.
        const Imaging::FrequencyView opening;
        return ChartViewport::Axis::logarithmicFrom (static_cast<double> (opening.lowHz), static_cast<double> (opening.highHz))
            .minWithin (10.0, 24000.0)
            .maxAtMost (24000.0);
    }

    ChartViewport::Axis levelAxis()
    {
        // The lower end stays at or below -1 dB and the upper at or above 1 dB, so 0 dB is inside
        // the view at every zoom. The closest zoom is thus -1 to 1, which is the 2 dB minimum
        // span.
        constexpr auto r = static_cast<double> (Imaging::defaultDbRange);
        return ChartViewport::Axis::linearFrom (-r, r).minWithin (-48.0, -1.0).maxWithin (1.0, 48.0).spanAtLeast (2.0);
    }
}

ImagingPanel::ImagingPanel (AudioEngine& engineToUse, SessionModel& modelToUse)
    : engine (engineToUse), model (modelToUse), chartView (frequencyAxis(), levelAxis())
{
    // A placeholder keeps the sweep pointer non-null before the first run, because isPlaying,
    // startSide and timerCallback dereference it without a check.
    SweepSignal none;
    none.sampleRate = 48000.0;
    none.durationSeconds = 1.0;
    none.startHz = 20.0;
    none.endHz = 20000.0;
    sweep = std::make_shared<const SweepSignal> (std::move (none));

    startButton.setButtonText (u8 ("측정 시작"));
    styleAccentButton (startButton);
    startButton.onClick = [this] { startMeasurement(); };
    addAndMakeVisible (startButton);

    stopButton.setButtonText (u8 ("중지"));
    styleDangerButton (stopButton);
    stopButton.onClick = [this] { cancelMeasurement(); };
    stopButton.setEnabled (false);
    addAndMakeVisible (stopButton);

    for (const int d : durations)
        durationBox.addItem (juce::String (d) + " s", d);
    durationBox.setSelectedId (5, juce::dontSendNotification);
    addAndMakeVisible (durationBox);

    for (const int b : fractions)
        smoothingBox.addItem ("1/" + juce::String (b) + u8 (" 옥타브"), b);
    smoothingBox.setSelectedId (3, juce::dontSendNotification);
    smoothingBox.onChange = [this] { setResolution (smoothingBox.getSelectedId()); };
    addAndMakeVisible (smoothingBox);

    colourBox.addItem (u8 ("단색"), 1);
    colourBox.addItem (u8 ("좌우 색"), 2);
    colourBox.addItem (u8 ("편차 색"), 3);
    colourBox.setSelectedId (2, juce::dontSendNotification);
    colourBox.onChange = [this]
    {
        // Ids 1 to 3 become modes 0 to 2: 0 draws one plain line, 1 colours by the louder side, 2
        // by the size of the deviation.
        colourMode = colourBox.getSelectedId() - 1;
        repaint();
    };
    addAndMakeVisible (colourBox);

    statusLabel.setColour (juce::Label::textColourId, Palette::labelText);
    statusLabel.setFont (plainFont (15.0f));
    addAndMakeVisible (statusLabel);

    hintLabel.setColour (juce::Label::textColourId, Palette::hintText);
    hintLabel.setFont (plainFont (13.0f));
    hintLabel.setJustificationType (juce::Justification::topLeft);
    hintLabel.setText (u8 ("마이크는 운전석 헤드레스트, 귀 높이에 두세요. 좌우 스피커에서 거리가 같은 곳이 아니라, "
                           "실제로 듣는 자리에서 재야 합니다."),
                       juce::dontSendNotification);
    addAndMakeVisible (hintLabel);

    for (auto* label : { &leftListLabel, &rightListLabel })
    {
        label->setColour (juce::Label::textColourId, Palette::labelText);
        label->setFont (boldFont (13.0f));
        addAndMakeVisible (*label);
    }
    leftListLabel.setText (u8 ("왼쪽 출력"), juce::dontSendNotification);
    rightListLabel.setText (u8 ("오른쪽 출력"), juce::dontSendNotification);

    leftList.addTo (*this);
    rightList.addTo (*this);

    // Must exist before setResolution is called below, which repaints the list through this
    // pointer.
    regionList = std::make_unique<RegionList> (*this);
    addAndMakeVisible (*regionList);

    auditionLabel.setColour (juce::Label::textColourId, Palette::labelText);
    auditionLabel.setFont (plainFont (13.0f));
    addAndMakeVisible (auditionLabel);

    auditionLeftButton.setButtonText (u8 ("왼쪽만"));
    auditionRightButton.setButtonText (u8 ("오른쪽만"));
    auditionBothButton.setButtonText (u8 ("양쪽"));
    auditionLeftButton.onClick = [this] { auditionBand (1); };
    auditionRightButton.onClick = [this] { auditionBand (2); };
    auditionBothButton.onClick = [this] { auditionBand (3); };
    auditionStopButton.setButtonText (u8 ("정지"));
    styleDangerButton (auditionStopButton);
    auditionStopButton.onClick = [this] { stopAudition(); };
    for (auto* b : { &auditionLeftButton, &auditionRightButton, &auditionBothButton, &auditionStopButton })
        addAndMakeVisible (*b);

    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float f) { zoomX (f); };
    zoom.onZoomY = [this] (float f) { zoomY (f); };

    // Fills the display grid from the box's selection. The selection above was made without
    // notification, so onChange has not done it.
    setResolution (smoothingBox.getSelectedId());
    rebuildOutputToggles();
    // With nothing running yet, this serves to put the state and the buttons into their idle form.
    stopMeasurement();
    // While this flag is down publishVerdict returns without touching the model. The setResolution
    // call above reaches it through findRegions, so the flag goes up after that call.
    publishing = true;
    startTimer (timerMs);
}

ImagingPanel::~ImagingPanel()
{
    // The timer goes first so that no tick can carry a run forward during teardown.
    // stopMeasurement then cancels the workers, whose landings capture this panel. It leaves the
    // callback in place while an audition is on, hence the separate check, without which the
    // device manager would keep a pointer to a destroyed object.
    stopTimer();
    stopMeasurement();
    if (registered)
        unregisterCallback();
}

//==================================================================================================
// The sequence

void ImagingPanel::startMeasurement()
{
    // Both sides are checked before anything changes, so a refused start leaves the earlier
    // results and the current state as they were.
    const auto leftOutputs = selectedOutputs (true);
    const auto rightOutputs = selectedOutputs (false);
    if (leftOutputs.empty() || rightOutputs.empty())
    {
        statusLabel.setText (u8 ("양쪽 출력 채널을 각각 하나 이상 선택하세요."), juce::dontSendNotification);
        return;
    }

    // Before anything of the earlier run is put aside or the sweep is made for nothing.
    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        statusLabel.setText (why, juce::dontSendNotification);
        return;
    }

    engine.stopOutput();

    // Without a current device the last known rate stays. This value sets the sweep's rate, the
    // take's length and the time limit.
    if (auto* device = engine.getDeviceManager().getCurrentAudioDevice())
        sampleRate.store (device->getCurrentSampleRate());

    // An empty selection gives id 0, which becomes 2 seconds here.
    const int seconds = std::clamp (durationBox.getSelectedId(), 2, 60);

    // Set aside so that abandonRun can put them back if the run fails or times out.
    earlierLeft = left;
    earlierRight = right;
    left = {};
    right = {};
    // With both sides now empty this publishes a blank record, so the model does not go on showing
    // the former verdict during the run.
    publishVerdict();

    // The recorder plays the sweep; the screen's own callback is only for the band's sine.
    auditionTarget.store (0.0f);
    auditionMode.store (0);
    if (registered)
        unregisterCallback();

    recorder.cancel();
    worker.cancel();
    // Set before the sweep exists. Until it lands, timerCallback sees sweepWorker busy and
    // returns, so the recorder's state is not taken for that of the new take.
    state = measuringLeft;
    refreshAudition();
    startButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (u8 ("왼쪽 측정 중..."), juce::dontSendNotification);

    // A side's recording is reused only when nothing but the screen and its recorder holds it: an
    // analysis cancelled above may still be reading it, and then the worker makes a new one. Only
    // this thread adds holders, so a count seen down stays down; the fence orders that reader's last
    // reads before the writes below.
    std::array<std::shared_ptr<std::vector<float>>, 2> kept;
    for (size_t side = 0; side < kept.size(); ++side)
    {
        const auto& recording = recordings[side];
        // The panel's own pointer counts as one holder, and the recorder as a second if this is
        // the buffer it last used. With the recorder holding it, a count of 2 allows reuse, while
        // 3 means an analysis job still has it and the side gets a fresh buffer.
        const long holders = recording.get() == &recorder.getMic() ? 2 : 1;
        if (recording != nullptr && recording.use_count() <= holders)
            kept[side] = recording;
    }
   #if ! defined (__SANITIZE_THREAD__)
    // ThreadSanitizer takes no fences; under it the analysis that finished hands its result over
    // through the worker's queue, which it does follow.
    std::atomic_thread_fence (std::memory_order_acquire);
   #endif

    // A long sweep and its inverse filter take many frames to make: the left side's take starts
    // when they land, and stopping or leaving before then drops them.
    sweepWorker.submit ([this, rate = sampleRate.load(), seconds, kept] (const std::atomic<bool>&)
    {
        // The length goes in as milliseconds, so 5 s is passed as 5000. The job works from the
        // captured rate and seconds, not from members or widgets that could change meanwhile.
        auto made = std::make_shared<const SweepSignal> (generateLogSweep (rate, seconds * 1000, 20.0, 20000.0));
        // One copy for each side's take, so that the message thread copies none of it.
        auto scaled = std::make_shared<std::array<std::vector<float>, 2>>();
        // The amplitude is applied to the playback copies alone. The sweep kept for the analysis
        // stays at its original scale.
        for (auto& side : *scaled)
        {
            side.reserve (made->sweep.size());
            for (const float s : made->sweep)
                side.push_back (Imaging::sweepAmplitude * s);
        }

        // Each side's recording at the take's length, every page of it written here.
        auto sized = kept;
        const auto length = static_cast<size_t> (Imaging::captureTarget (static_cast<int> (made->sweep.size()), rate));
        for (auto& recording : sized)
        {
            if (recording == nullptr)
                recording = std::make_shared<std::vector<float>>();
            // A kept vector whose capacity is large enough is refilled in place without a new
            // allocation. Zeroing also removes the previous run's samples.
            recording->assign (length, 0.0f);
        }

        return AnalysisWorker::Landing ([this, made, scaled, sized]
        {
            // Sweep, stimuli and recordings are replaced together, before startSide reads them, so
            // a take cannot mix parts of two runs. A job dropped by cancel leaves the members as
            // they were.
            sweep = made;
            stimuli = std::move (*scaled);
            recordings = sized;
            startSide (true);
        });
    });
}

// The text is set after stopMeasurement, which leaves the status label to its callers: a finished,
// a cancelled and a failed run each word it differently.
void ImagingPanel::cancelMeasurement()
{
    stopMeasurement();
    statusLabel.setText (u8 ("중지됨"), juce::dontSendNotification);
}

// Common end of each run, whether finished, cancelled or failed. It may be called when nothing is
// running, as the constructor and destructor do.
void ImagingPanel::stopMeasurement()
{
    recorder.cancel();
    worker.cancel();
    sweepWorker.cancel();
    state = idle;
    // A mode other than 0 means an audition is using the callback, so it stays registered.
    if (registered && auditionMode.load() == 0)
        unregisterCallback();
    startButton.setEnabled (true);
    stopButton.setEnabled (false);
    // Comes after the state change, because the audition buttons are enabled only in the idle
    // state.
    refreshAudition();
}

// Goes further than stopMeasurement: it also ends an audition and takes the callback off the
// device whatever the mode was, so the panel produces no sound once it has been left.
void ImagingPanel::deactivate()
{
    auditionTarget.store (0.0f);
    auditionMode.store (0);
    recorder.cancel();
    worker.cancel();
    sweepWorker.cancel();
    state = idle;
    if (registered)
        unregisterCallback();
    startButton.setEnabled (true);
    stopButton.setEnabled (false);
    refreshAudition();
    statusLabel.setText ({}, juce::dontSendNotification);
}

void ImagingPanel::startSide (bool leftSide)
{
    const auto n = static_cast<int> (sweep->sweep.size());

    // The sweep from the take's first sample on: the recording's sample k is what the microphone
    // heard k samples after the sweep began, so a side's arrival is its path and nothing else.
    StimulusRecorder::Take take;
    // The stimulus is moved out, so each landing of the sweep job provides for one take per side.
    // Starting a side again needs newly made stimuli.
    take.stimulus = std::move (stimuli[leftSide ? 0 : 1]);
    // The toggles are read as each side starts, so a change made during the left take still counts
    // for the right one.
    for (const int output : selectedOutputs (leftSide))
        take.outputs.setBit (output);
    take.silenceBefore = 0;
    // Computed as in the sweep job, so at an unchanged rate the recording already has this size
    // and need not grow during the take.
    take.length = Imaging::captureTarget (n, sampleRate.load());
    take.micInput = micInput();
    take.sampleRate = sweep->sampleRate;
    // The same buffer that advance later hands to the analysis for this side.
    take.micBuffer = recordings[leftSide ? 0 : 1];

    if (const auto started = recorder.start (std::move (take)); started.failed())
    {
        abandonRun (started.getErrorMessage());
        return;
    }

    // Starts the clock for the time limit. timerCallback moves it forward whenever the number of
    // recorded samples has changed.
    passStartedMs = nowMs();
    passRecorded = 0;

    startButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (u8 (leftSide ? "왼쪽 측정 중..." : "오른쪽 측정 중..."), juce::dontSendNotification);
}

// Drives the run by polling. Each tick takes at most one step, and in the idle state it does
// nothing.
void ImagingPanel::timerCallback()
{
    if (state == measuringLeft || state == measuringRight)
    {
        // The side's take is in and its analysis runs on the worker: the status still says the
        // side is being measured until the result lands.
        if (worker.isBusy() || sweepWorker.isBusy())
            return;

        // The order of these tests matters: a completed or failed take is settled first, then
        // progress resets the clock, and the time limit is considered only on a tick that brought
        // no new samples.
        const auto take = recorder.getState();
        if (take == StimulusRecorder::State::complete)
            advance (state == measuringLeft);
        else if (take == StimulusRecorder::State::failed)
            abandonRun (recorder.getFailureReason());
        else if (const auto recorded = recorder.getRecordedSamples(); recorded != passRecorded)
        {
            // Input is arriving, if more slowly than the clock (a loaded machine's late device
            // cycles): the time limit counts from the last samples that came in.
            passRecorded = recorded;
            passStartedMs = nowMs();
        }
        else if (nowMs() - passStartedMs > Imaging::passTimeLimitMs (static_cast<int> (sweep->sweep.size()), sampleRate.load()))
            giveUpPass();
    }
    else if (state == switching)
    {
        // land sets the countdown to switchTicks, so the pause between the sides lasts about that
        // many timer periods. A start value of 3 goes 2, 1, 0 and starts the right side on the
        // third tick.
        if (--countdown <= 0)
        {
            // Must come before startSide. If the recorder refuses the take, abandonRun sets the
            // state to idle, and assigning it afterwards would overwrite that.
            state = measuringRight;
            startSide (false);
        }
    }
}

// Sends one side's recording to the analysis. The state is left unchanged, and worker.isBusy keeps
// timerCallback from submitting the same take again before the result has landed.
void ImagingPanel::advance (bool leftSide)
{
    // The take has completed: the device thread no longer writes the recording. The worker shares
    // it, since the other side records into its own and the next run only into one nothing else
    // holds (startMeasurement), and the sweep, which a new run replaces rather than changes.
    auto job = [recording = std::shared_ptr<const std::vector<float>> (recordings[leftSide ? 0 : 1]), sharedSweep = sweep,
                rate = sampleRate.load(), b = resolution, points = grid, leftSide, this] (const std::atomic<bool>&)
    {
        // Uses the resolution and grid copied at submission, since setResolution may replace the
        // members on the message thread while this runs.
        auto result = Imaging::analyseSide (*recording, *sharedSweep, rate, b, points);
        return AnalysisWorker::Landing ([this, leftSide, b, result = std::move (result)]() mutable
        {
            // The smoothing may have changed while the side was analysed.
            if (b != resolution)
                Imaging::smoothSide (result, resolution, grid);
            land (leftSide, std::move (result));
        });
    };
    worker.submit (std::move (job));
}

// Stores a side's result and chooses the next step: a pause after the left side, the end of the
// run after the right.
void ImagingPanel::land (bool leftSide, SideResult result)
{
    if (leftSide)
    {
        left = std::move (result);
        state = switching;
        countdown = switchTicks;
        statusLabel.setText (u8 ("전환 중..."), juce::dontSendNotification);
    }
    else
    {
        right = std::move (result);
        state = done;
        // Goes before stopMeasurement, whose refreshAudition reads the regions and the selection.
        // The done state is brief, as stopMeasurement turns it into idle, which is what enables
        // the audition buttons.
        findRegions();
        stopMeasurement();
        statusLabel.setText (u8 ("측정 완료"), juce::dontSendNotification);
        regionList->repaint();
    }

    repaint();
}

void ImagingPanel::giveUpPass()
{
    abandonRun (u8 ("시간 초과: 마이크 입력이 들어오지 않아 측정을 멈췄습니다. 이전 결과를 그대로 둡니다."));
}

void ImagingPanel::abandonRun (const juce::String& why)
{
    // The run is stopped before the earlier results return, so that a pending landing cannot
    // replace them. findRegions then rebuilds the list and republishes the verdict from the
    // restored sides.
    stopMeasurement();
    left = std::move (earlierLeft);
    right = std::move (earlierRight);
    earlierLeft = {};
    earlierRight = {};
    findRegions();
    statusLabel.setText (why, juce::dontSendNotification);
    regionList->repaint();
    // stopMeasurement already refreshed the audition controls, but with the regions from before
    // findRegions ran.
    refreshAudition();
    repaint();
}

bool ImagingPanel::isPlaying() const noexcept
{
    // The stimulus begins at the take's first sample, so the recorded count doubles as the
    // position in the sweep. Once it reaches the sweep's length this is false, even if the take is
    // still recording what follows.
    return recorder.isRunning() && recorder.getRecordedSamples() < static_cast<int> (sweep->sweep.size());
}

int ImagingPanel::micInput() const
{
    // The engine's microphone among the device's active inputs; a device without any is refused by
    // the recorder, in its words.
    const auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    const int inputs = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    // With 2 active inputs, a channel of 5 becomes 1. With none, the inner max turns -1 into 0, so
    // the clamp's upper bound does not fall below its lower one.
    return std::clamp (engine.getInputChannel(), 0, std::max (0, inputs - 1));
}

double ImagingPanel::nowMs() const
{
    return juce::Time::getMillisecondCounterHiRes();
}

void ImagingPanel::registerCallback()
{
    // The flag is this panel's record of whether the device manager holds it. Callers test it
    // first, which pairs each registration with one removal.
    registered = true;
    engine.getDeviceManager().addAudioCallback (this);
}

void ImagingPanel::unregisterCallback()
{
    engine.getDeviceManager().removeAudioCallback (this);
    registered = false;
}

//==================================================================================================
// Analysis and audition

void ImagingPanel::setResolution (int b)
{
    // Smooths the stored sides again, so a new resolution needs no new measurement. The grid is
    // replaced first, because smoothed values and grid frequencies are matched by index in the
    // chart and in findRegions.
    resolution = b;
    grid = Imaging::displayGrid (b);
    Imaging::smoothSide (left, b, grid);
    Imaging::smoothSide (right, b, grid);
    findRegions();
    regionList->repaint();
    refreshAudition();
    repaint();
}

void ImagingPanel::findRegions()
{
    regions = Imaging::findRegions (left, right, grid);
    // The old index would refer to a different list, so the selection returns to the first region,
    // or to -1 if there is none.
    selectedRegion = regions.empty() ? -1 : 0;
    publishVerdict();
}

void ImagingPanel::publishVerdict()
{
    if (! publishing)
        return;

    // Stays in its default form unless both sides are valid, so a half-finished run does not
    // publish a verdict.
    Session::ImagingVerdict record;
    if (left.valid && right.valid)
    {
        const auto v = computeVerdict();
        record = { true, v.headline, v.detail, v.position };
    }
    model.setImaging (record);
}

// Does not retune an audition that is already sounding. The frequency is stored in auditionBand,
// so the new band is heard once a play button is pressed.
void ImagingPanel::selectRegion (int index)
{
    selectedRegion = index;
    refreshAudition();
    regionList->repaint();
}

void ImagingPanel::refreshAudition()
{
    const bool hasSelection = selectedRegion >= 0 && selectedRegion < static_cast<int> (regions.size());
    // Audition is limited to the idle state, because during a run the recorder uses the outputs
    // for the sweep.
    const bool enabled = hasSelection && state == idle;

    for (auto* b : { &auditionLeftButton, &auditionRightButton, &auditionBothButton })
        b->setEnabled (enabled);
    // Follows the audition mode rather than the selection, so a sounding tone can be stopped even
    // if the regions have since gone.
    auditionStopButton.setEnabled (auditionMode.load() != 0);

    auditionLabel.setText (Imaging::auditionLabel (enabled ? &regions[static_cast<size_t> (selectedRegion)] : nullptr),
                           juce::dontSendNotification);
}

// Mode 1 plays the left outputs, 2 the right and 3 both. Pressing another button during an
// audition just updates the shared values, as the callback is already registered.
void ImagingPanel::auditionBand (int mode)
{
    if (selectedRegion < 0 || selectedRegion >= static_cast<int> (regions.size()) || state != idle)
        return;

    {
        // One lock covers both lists, so the device thread cannot iterate a vector while it is
        // being replaced or pair a new list with an old one.
        const juce::ScopedLock sl (outputLock);
        auditionLeftOutputs = selectedOutputs (true);
        auditionRightOutputs = selectedOutputs (false);
    }

    // Stored before the mode. The device callback loads the mode first, so a block that sees the
    // new mode also sees this frequency.
    auditionFrequency.store (Imaging::bandCentreHz (regions[static_cast<size_t> (selectedRegion)]));
    auditionMode.store (mode);
    // A peak of 0.25 is about -12 dB relative to full scale.
    auditionTarget.store (0.25f);

    if (! registered)
        registerCallback();

    refreshAudition();
}

void ImagingPanel::stopAudition()
{
    auditionTarget.store (0.0f);
    auditionMode.store (0);
    refreshAudition();

    if (registered && state == idle)
        unregisterCallback();
}

std::vector<int> ImagingPanel::selectedOutputs (bool leftSide) const
{
    return (leftSide ? leftList : rightList).selectedOutputs();
}

void ImagingPanel::rebuildOutputToggles()
{
    const int count = OutputToggleList::toggleCount (engine);
    leftList.rebuild (count, 0);
    rightList.rebuild (count, 1);
    resized();
}

void ImagingPanel::followDeviceOutputs()
{
    // The leading :: selects the free function. Without it the name would resolve to this member,
    // which takes no arguments. The layout is redone only when that function reports a change.
    if (::followDeviceOutputs (engine, leftList, rightList))
        resized();
}

//==================================================================================================
// Device thread

void ImagingPanel::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                     float* const* outputChannelData, int numOutputChannels,
                                                     int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // JUCE does not promise cleared output buffers, so silence is written first and the sine is
    // added on top. Inactive channels may come as null pointers.
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            std::fill (outputChannelData[c], outputChannelData[c] + numSamples, 0.0f);

    // Read once, so the whole block goes to the same sides even if a button is pressed meanwhile.
    const int mode = auditionMode.load();
    if (mode != 0 || auditionAmplitude > 1e-5f)
    {
        // The message thread holds the lock only while it replaces the lists; a block that finds it
        // busy goes without the sine rather than keep the device waiting for that thread.
        const juce::ScopedTryLock sl (outputLock);
        if (sl.isLocked())
        {
            const double rate = sampleRate.load();
            const double f = static_cast<double> (auditionFrequency.load());
            const float target = auditionTarget.load();
            // The ramp covers a full-scale change in 10 ms. At 48 kHz the step is 1/480, so the
            // rise from 0 to 0.25 takes 120 samples, or 2.5 ms, which softens the onset. The max
            // keeps the divisor at 1 or more.
            const auto step = static_cast<float> (1.0 / std::max (1.0, 0.01 * rate));
            // At 1000 Hz and 48 kHz this is about 0.131 radians, which makes 48 samples a cycle.
            const double phaseStep = juce::MathConstants<double>::twoPi * f / rate;

            for (int i = 0; i < numSamples; ++i)
            {
                // min and max stop the ramp exactly on the target, so it does not oscillate around
                // it by a step.
                if (auditionAmplitude < target)
                    auditionAmplitude = std::min (target, auditionAmplitude + step);
                else if (auditionAmplitude > target)
                    auditionAmplitude = std::max (target, auditionAmplitude - step);

                const float v = static_cast<float> (std::sin (auditionPhase)) * auditionAmplitude;
                // The phase is a member and carries over between blocks, which keeps the wave
                // continuous. One subtraction is enough to wrap it while the frequency is below
                // the sample rate.
                auditionPhase += phaseStep;
                if (auditionPhase > juce::MathConstants<double>::twoPi)
                    auditionPhase -= juce::MathConstants<double>::twoPi;

                if (mode == 1 || mode == 3)
                    addToOutputs (auditionLeftOutputs, outputChannelData, numOutputChannels, i, v);
                if (mode == 2 || mode == 3)
                    addToOutputs (auditionRightOutputs, outputChannelData, numOutputChannels, i, v);
            }
        }
    }
}

void ImagingPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // A missing device or a zero rate leaves the last good value, since the callback divides by
    // it.
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate.store (device->getCurrentSampleRate());
}

//==================================================================================================
// Layout

ImagingPanel::Areas ImagingPanel::layoutAreas (int width, int height)
{
    // The one source of geometry for resized, paint and the mouse handlers, so what is drawn and
    // what is hit agree. Strips are cut from the top and the bottom and the middle keeps the rest:
    // at a height of 700 the fixed parts and margins take 348 and the chart gets 352. JUCE's
    // removeFrom calls stop at the space available, so a small window gives empty areas rather
    // than negative ones.
    Areas a;
    juce::Rectangle<int> rest (16, 16, std::max (0, width - 32), std::max (0, height - 32));
    const int w = rest.getWidth();

    a.topRow = rest.removeFromTop (46);
    rest.removeFromTop (16);
    a.outputCard = rest.removeFromTop (96);
    rest.removeFromTop (8);
    a.hintRow = rest.removeFromTop (18);
    rest.removeFromTop (8);

    auto block = rest.removeFromBottom (62);
    a.stageBar = block.removeFromTop (30);
    block.removeFromTop (4);
    a.verdictText = block;
    rest.removeFromBottom (8);
    a.auditionRow = rest.removeFromBottom (46);
    rest.removeFromBottom (8);

    // The list takes 380 pixels or half the width, whichever is less. A panel 1000 wide leaves 968
    // inside the margins: 380 for the list, 16 for the gap and 572 for the chart. At 600 wide the
    // list gets 284 and the chart 268.
    a.bandList = rest.removeFromRight (std::min (380, w / 2));
    rest.removeFromRight (16);
    a.chart = rest;
    return a;
}

void ImagingPanel::resized()
{
    const auto a = layoutAreas (getWidth(), getHeight());

    auto top = a.topRow;
    startButton.setBounds (top.removeFromLeft (130));
    top.removeFromLeft (8);
    stopButton.setBounds (top.removeFromLeft (90));
    top.removeFromLeft (16);
    durationBox.setBounds (top.removeFromLeft (86));
    top.removeFromLeft (8);
    smoothingBox.setBounds (top.removeFromLeft (128));
    top.removeFromLeft (8);
    colourBox.setBounds (top.removeFromLeft (110));
    top.removeFromLeft (16);
    // Takes what is left of the row. The controls and gaps before it use 600 pixels, so a panel
    // 1000 wide leaves 368 for the status.
    statusLabel.setBounds (top);

    layoutListPair (a.outputCard.reduced (12), leftListLabel, leftList, rightListLabel, rightList);

    hintLabel.setBounds (a.hintRow);
    regionList->setBounds (a.bandList);

    auto row = a.auditionRow;
    auditionLabel.setBounds (row.removeFromLeft (250));
    row.removeFromLeft (8);
    auditionLeftButton.setBounds (row.removeFromLeft (90));
    row.removeFromLeft (4);
    auditionRightButton.setBounds (row.removeFromLeft (90));
    row.removeFromLeft (4);
    auditionBothButton.setBounds (row.removeFromLeft (80));
    row.removeFromLeft (8);
    auditionStopButton.setBounds (row.removeFromLeft (70));

    auto plot = a.chart;
    // The same 20 pixels that drawChart reserves for the frequency labels, so the zoom buttons are
    // laid out against the plot itself.
    plot.removeFromBottom (20);
    zoom.layout (plot);
}

//==================================================================================================
// Drawing

void ImagingPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);

    const auto a = layoutAreas (getWidth(), getHeight());
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (a.outputCard.toFloat(), 12.0f);

    drawChart (g, a.chart);
    drawStage (g, a);
}

void ImagingPanel::drawStage (juce::Graphics& g, const Areas& a) const
{
    const auto bar = a.stageBar;
    const float x = static_cast<float> (bar.getX()), y = static_cast<float> (bar.getY());
    const float w = static_cast<float> (bar.getWidth()), h = static_cast<float> (bar.getHeight());
    const int cx = bar.getX() + bar.getWidth() / 2;

    g.setColour (Palette::secondaryFill);
    g.fillRoundedRectangle (bar.toFloat(), 8.0f);
    g.setColour (Palette::good.withAlpha (0.18f));
    // The centre zone is 8 % of the bar's width, 4 % to each side. On the marker's scale that is a
    // position between -0.08 and 0.08.
    g.fillRect (juce::Rectangle<float> (static_cast<float> (cx) - 0.04f * w, y, 0.08f * w, h));

    g.setColour (Palette::hintText);
    g.setFont (plainFont (12.0f));
    g.drawText (u8 ("좌"), juce::Rectangle<float> (x + 6.0f, y, 30.0f, h), juce::Justification::centredLeft);
    g.drawText (u8 ("우"), juce::Rectangle<float> (x + w - 36.0f, y, 30.0f, h), juce::Justification::centredRight);
    g.drawText (u8 ("대시보드 정중앙"), bar.toFloat(), juce::Justification::centred);

    // Computed even without results, because its headline and detail are drawn in either case.
    // Only the marker waits for both sides.
    const auto verdict = computeVerdict();
    if (left.valid && right.valid)
    {
        g.setColour (Palette::colourOf (verdict.tone));
        // Position 0 is the middle of the bar and -1 and 1 are its ends. On a bar 968 wide, 0.5
        // puts the marker 242 pixels right of the centre; the 3 subtracted is half its own width.
        g.fillRoundedRectangle (static_cast<float> (cx) + verdict.position * 0.5f * w - 3.0f, y + 3.0f, 6.0f,
                                std::max (0.0f, h - 6.0f), 3.0f);
    }

    auto text = a.verdictText;
    g.setColour (Palette::colourOf (verdict.tone));
    g.setFont (boldFont (17.0f));
    g.drawText (verdict.headline, text.removeFromTop (16), juce::Justification::centredLeft, true);
    g.setColour (Palette::labelText);
    g.setFont (plainFont (12.0f));
    g.drawText (verdict.detail, text, juce::Justification::centredLeft, true);
}

float ImagingPanel::freqToX (float hz, juce::Rectangle<float> plot) const
{
    // The floor of 1 Hz keeps the logarithmic axis away from zero and negative input.
    return chartView.xToPixel (static_cast<double> (std::max (hz, 1.0f)), plot);
}

float ImagingPanel::dbToY (float db, juce::Rectangle<float> plot) const
{
    return chartView.yToPixel (static_cast<double> (db), plot);
}

void ImagingPanel::fillDbBand (juce::Graphics& g, juce::Rectangle<float> plot, float db, juce::Colour colour) const
{
    // Pixel y grows downwards, so the positive level gives the upper edge and the height comes out
    // positive.
    const float top = dbToY (db, plot), bottom = dbToY (-db, plot);
    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (plot.getX(), top, plot.getWidth(), bottom - top));
}

std::vector<ImagingPanel::GridText> ImagingPanel::levelTexts (juce::Rectangle<float> plot) const
{
    const auto lines = Imaging::dbGridLines (getDbRange());
    std::vector<float> positions;
    for (const int d : lines)
        positions.push_back (dbToY (static_cast<float> (d), plot));

    std::vector<ChartViewport::Span> keepClear;
    // Level labels give way to the zoom buttons. A button counts only while visible and a direct
    // child of this panel, as its coordinates are otherwise not comparable with the plot's.
    for (const auto* b : { &zoom.getButton (ChartZoom::Button::yIn), &zoom.getButton (ChartZoom::Button::yOut) })
        if (b->isVisible() && b->getParentComponent() == this)
            keepClear.push_back ({ static_cast<float> (b->getY()), static_cast<float> (b->getBottom()) });

    std::vector<GridText> texts;
    // Thinning can drop labels, so each survivor finds its level through its index into lines, not
    // through its place in the result.
    for (const auto& label : ChartViewport::thinnedLabels (positions, 16.0f, 0.0f, plot.getY(), plot.getBottom(), keepClear))
        texts.push_back ({ juce::String (lines[label.index]), { plot.getX() + 4.0f, label.centre - 8.0f, 34.0f, 16.0f } });
    return texts;
}

void ImagingPanel::drawChart (juce::Graphics& g, juce::Rectangle<int> chartArea)
{
    const auto c = chartArea.toFloat();
    g.setColour (Palette::plotBackground);
    g.fillRoundedRectangle (c, 12.0f);

    // Trims no more than the height there is, so a very short chart gives an empty plot and the
    // check below returns.
    const auto plot = c.withTrimmedBottom (std::min (20.0f, c.getHeight()));
    if (plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return;

    // The wider band is painted first, so the ±1 dB band lies on top of the ±3 dB one.
    fillDbBand (g, plot, 3.0f, Palette::warning.withAlpha (0.06f));
    fillDbBand (g, plot, 1.0f, Palette::good.withAlpha (0.09f));

    const auto view = getView();
    // Grid lines, labels and curve points outside the zoomed range are left out, not pushed to the
    // plot's edges.
    const auto inView = [&view] (float hz) { return hz >= view.lowHz && hz <= view.highHz; };

    g.setColour (Palette::outline.withAlpha (0.5f));
    for (const float hz : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
        if (inView (hz))
            g.drawVerticalLine (static_cast<int> (freqToX (hz, plot)), plot.getY(), plot.getBottom());

    g.setColour (Palette::hintText);
    g.setFont (plainFont (12.0f));
    const std::pair<float, const char*> labels[] = { { 20.0f, "20" }, { 100.0f, "100" }, { 1000.0f, "1k" },
                                                     { 10000.0f, "10k" }, { 20000.0f, "20k" } };
    for (const auto& [hz, text] : labels)
        if (inView (hz))
            g.drawText (text, juce::Rectangle<float> (freqToX (hz, plot) - 20.0f, plot.getBottom() + 2.0f, 40.0f, 14.0f),
                        juce::Justification::centred);

    g.setColour (Palette::outline.withAlpha (0.35f));
    // Truncating puts the one-pixel line on a whole pixel, which keeps it from blurring over two
    // rows.
    for (const int d : Imaging::dbGridLines (getDbRange()))
        g.fillRect (juce::Rectangle<float> (plot.getX(), std::trunc (dbToY (static_cast<float> (d), plot)), plot.getWidth(), 1.0f));

    g.setColour (Palette::hintText);
    for (const auto& label : levelTexts (plot))
        g.drawText (label.text, label.box, juce::Justification::centredLeft);

    g.setColour (Palette::labelText);
    g.fillRect (juce::Rectangle<float> (plot.getX(), dbToY (0.0f, plot), plot.getWidth(), 1.0f));

    if (! left.valid || ! right.valid)
    {
        g.setColour (Palette::hintText);
        g.setFont (plainFont (15.0f));
        g.drawText (u8 ("좌우 출력을 고르고 [측정 시작]을 누르세요."),
                    plot.withHeight (plot.getHeight() - plot.getHeight() / 2.0f), juce::Justification::centred);
        return;
    }

    struct Point
    {
        // Pixel position, plus the difference in dB and its frequency. The index refers to the
        // grid and the smoothed curves, because skipped grid points make a point's place in this
        // list differ from its place there.
        float x, y, d, hz;
        size_t index;
    };
    std::vector<Point> points;

    // The shortest of the three bounds the loop, so curves and grid of unequal length are not read
    // past their end.
    const size_t count = std::min ({ grid.size(), left.smoothed.size(), right.smoothed.size() });
    for (size_t i = 0; i < count; ++i)
    {
        const float l = left.smoothed[i], r = right.smoothed[i];
        // A grid point without a value on either side is passed over, so the curve joins its
        // neighbours directly.
        if (std::isnan (l) || std::isnan (r) || ! inView (grid[i]))
            continue;

        // Positive means the left side is louder: -18 dB against -21 dB gives +3. Only y is
        // clamped to the plot, so the readout still gives the true difference for a point beyond
        // the edge.
        const float d = l - r;
        points.push_back ({ freqToX (grid[i], plot), std::clamp (dbToY (d, plot), plot.getY(), plot.getBottom()), d, grid[i], i });
    }

    const float zeroY = dbToY (0.0f, plot);

    if (colourMode == 0)
    {
        juce::Path path;
        for (size_t k = 0; k < points.size(); ++k)
        {
            if (k == 0)
                path.startNewSubPath (points[k].x, points[k].y);
            else
                path.lineTo (points[k].x, points[k].y);
        }
        g.setColour (Palette::accent);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
    else
    {
        // Written as k + 1 < size because size - 1 would wrap around for an empty list.
        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            const auto& p = points[k];
            const auto& q = points[k + 1];
            // Each segment takes one colour from the mean of its ends: +1 and -3 dB average to -1,
            // so the whole segment counts as the right side's.
            const float m = (p.d + q.d) / 2.0f;
            const juce::Colour colour = colourMode == 1 ? (m >= 0.0f ? Palette::firstSide : Palette::secondSide)
                                                        : Palette::colourOf (Imaging::deviationTone (m));

            juce::Path area;
            // Fills between the segment and the 0 dB line. When the ends lie on opposite sides of
            // zero the outline crosses itself and fills as two triangles.
            area.startNewSubPath (p.x, zeroY);
            area.lineTo (p.x, p.y);
            area.lineTo (q.x, q.y);
            area.lineTo (q.x, zeroY);
            area.closeSubPath();
            // The cast selects the overload that takes alpha as 0 to 255. 0x4c is 76, or about 30
            // % opacity.
            g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x4c)));
            g.fillPath (area);
            g.setColour (colour);
            g.drawLine (p.x, p.y, q.x, q.y, 1.6f);
        }
    }

    g.setColour (Palette::hintText);
    g.setFont (plainFont (12.0f));
    g.drawText (u8 ("위 = 왼쪽이 큼"), juce::Rectangle<float> (plot.getX() + 50.0f, plot.getY() + 4.0f, 200.0f, 14.0f),
                juce::Justification::centredLeft);
    g.drawText (u8 ("아래 = 오른쪽이 큼"), juce::Rectangle<float> (plot.getX() + 50.0f, plot.getBottom() - 32.0f, 200.0f, 14.0f),
                juce::Justification::centredLeft);

    const juce::Point<int> mouse (static_cast<int> (mousePosition.x), static_cast<int> (mousePosition.y));
    // The empty check also protects the search below, whose result is dereferenced.
    if (! hover || points.empty() || ! plot.contains (mouse.toFloat()))
        return;

    // Compares horizontal distance alone, so the readout follows the curve wherever the pointer is
    // in the plot's height.
    const auto nearest = std::min_element (points.begin(), points.end(), [&] (const Point& a, const Point& b)
    {
        return std::abs (a.x - static_cast<float> (mouse.x)) < std::abs (b.x - static_cast<float> (mouse.x));
    });

    const auto& p = *nearest;
    const juce::Colour dotColour = p.d >= 0.0f ? Palette::firstSide : Palette::secondSide;

    g.setColour (Palette::hintText.withAlpha (static_cast<juce::uint8> (0x99)));
    g.fillRect (juce::Rectangle<float> (p.x, plot.getY(), 1.0f, plot.getHeight()));
    g.setColour (dotColour);
    g.fillEllipse (p.x - 3.5f, p.y - 3.5f, 7.0f, 7.0f);
    g.setColour (Palette::background);
    g.drawEllipse (p.x - 3.5f, p.y - 3.5f, 7.0f, 7.0f, 1.2f);

    const auto corner = Imaging::readoutBoxCorner (p.x, p.y, plot.getY(), plot.getRight());
    const juce::Rectangle<float> box (corner.x, corner.y, Imaging::readoutWidth, Imaging::readoutHeight);
    g.setColour (juce::Colour (0xf50e131a));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    g.setFont (boldFont (12.0f));
    g.setColour (Palette::brightText);
    g.drawText (LevelText::hertz (static_cast<double> (p.hz)), juce::Rectangle<float> (box.getX() + 8.0f, box.getY() + 4.0f, 102.0f, 16.0f),
                juce::Justification::centredLeft);
    g.setColour (dotColour);
    g.drawText ((p.d >= 0.0f ? "+" : "") + LevelText::oneDecimal (static_cast<double> (p.d)) + " dB",
                juce::Rectangle<float> (box.getX() + 8.0f, box.getY() + 20.0f, 102.0f, 14.0f), juce::Justification::centredLeft);
    g.setColour (Palette::hintText);
    g.drawText (LevelText::oneDecimal (static_cast<double> (left.smoothed[p.index])) + " / "
                    + LevelText::oneDecimal (static_cast<double> (right.smoothed[p.index])) + " dB",
                juce::Rectangle<float> (box.getX() + 8.0f, box.getY() + 34.0f, 102.0f, 14.0f), juce::Justification::centredLeft);
}

void ImagingPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto chart = layoutAreas (getWidth(), getHeight()).chart;
    // Covers the whole chart area, including the strip of frequency labels. drawChart tests the
    // position again against the plot alone before it shows the readout.
    hover = chart.contains (e.getPosition());
    mousePosition = e.position;
    repaint (chart);
}

void ImagingPanel::mouseExit (const juce::MouseEvent&)
{
    // Repaints only if a readout may have been showing.
    if (hover)
    {
        hover = false;
        repaint (layoutAreas (getWidth(), getHeight()).chart);
    }
}

// The buttons zoom the chart about its centre, so the level range stays even about 0 dB.
void ImagingPanel::zoomX (float factor) { chartView.zoomX (factor); repaint(); }
void ImagingPanel::zoomY (float factor) { chartView.zoomY (factor); repaint(); }

Imaging::FrequencyView ImagingPanel::getView() const noexcept
{
    // The viewport holds the zoom state, and this converts its limits to the float range that
    // drawChart filters with.
    return { static_cast<float> (chartView.x().min), static_cast<float> (chartView.x().max) };
}

//==================================================================================================
// The band list

void ImagingPanel::RegionList::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int iw = std::max (0, w - 24), ih = std::max (0, h - 24);

    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    g.setColour (Palette::brightText);
    g.setFont (boldFont (15.0f));
    const int titleHeight = std::min (20, ih);
    g.drawText (u8 ("치우친 대역"), juce::Rectangle<int> (12, 12, iw, titleHeight), juce::Justification::centredLeft);

    // The first row starts at 36 when the title has its full height: a margin of 12, the title's
    // 20 and a gap of 4. mouseDown finds rows through Imaging::regionRowAt, so a change here has
    // to be matched there.
    int rowTop = 12 + titleHeight + 4;
    const int bottom = 12 + ih;
    const auto& regions = panel.regions;

    if (regions.empty())
    {
        g.setColour (Palette::hintText);
        g.setFont (plainFont (13.0f));
        // An empty list has two meanings, told apart here: both sides measured with no band
        // leaning far enough, or no complete measurement yet.
        const bool measured = panel.left.valid && panel.right.valid;
        g.drawFittedText (u8 (measured ? "1.5 dB 넘게 치우친 대역이 없습니다." : "측정하면 여기에 표시됩니다."),
                          juce::Rectangle<int> (12, rowTop, iw, std::max (0, bottom - rowTop)), juce::Justification::topLeft, 3);
        return;
    }

    // Draws whole rows only and stops when the next would not fit, so later regions stay unlisted.
    // At a height of 200 the bottom is 188, which leaves 152 pixels below the title for rows.
    for (size_t k = 0; k < regions.size() && bottom - rowTop >= Imaging::regionRowHeight; ++k, rowTop += Imaging::regionRowHeight)
    {
        const auto& region = regions[k];
        if (static_cast<int> (k) == panel.selectedRegion)
        {
            g.setColour (juce::Colour (0x291592c8));
            g.fillRoundedRectangle (juce::Rectangle<int> (12, rowTop, iw, Imaging::regionRowHeight).toFloat(), 8.0f);
        }

        // Uses the chart's side colours: a positive mean difference is a band where the left is
        // louder.
        g.setColour (region.meanDifferenceDb > 0.0f ? Palette::firstSide : Palette::secondSide);
        g.setFont (boldFont (13.0f));
        g.drawText (Imaging::regionRangeText (region), juce::Rectangle<int> (20, rowTop + 2, std::max (0, w - 40), 16),
                    juce::Justification::centredLeft);

        g.setColour (Palette::labelText);
        g.setFont (plainFont (12.0f));
        g.drawText (Imaging::regionAdviceText (region), juce::Rectangle<int> (20, rowTop + 18, std::max (0, w - 40), 18),
                    juce::Justification::topLeft);
    }
}

void ImagingPanel::RegionList::mouseDown (const juce::MouseEvent& e)
{
    // A negative result means the click hit no row and leaves the selection alone. Otherwise it is
    // an index into panel.regions, the same one paint highlights.
    const int k = Imaging::regionRowAt (e.getPosition().y, getHeight(), static_cast<int> (panel.regions.size()));
    if (k >= 0)
        panel.selectRegion (k);
}
