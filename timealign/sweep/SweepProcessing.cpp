/*
 * Takes one sweep pass from the request to a stored result. startMeasurement checks the device,
 * makes the sweep and gives it to the recorder, whose onFinished leads through passFinished to
 * processResult. There a capture is added to an averaging sum that asks for a further pass,
 * becomes the loopback calibration, or is stored as the channel's result with the latency taken
 * off. The sweep, preRoll and passDevice set at the start are read again by the analysis, so they
 * must not change while a pass is open. A running sequence is stopped when its pass fails and is
 * told of a stored result last.
 */
#include "timealign/sweep/SweepProcessing.h"

#include "core/DelayedCall.h"
#include "core/DeviceCheck.h"
#include "core/Utf8.h"
#include "timealign/sweep/SweepAnalysis.h"

#include <algorithm>
#include <cmath>

// No channel may use this as its id: comparing with it is how processResult tells a calibration
// from a channel.
const juce::String SweepProcessing::loopbackChannel { "__loopback_cal__" };

namespace
{
    // The averaging repeat follows the previous pass's result after this long.
    constexpr int averagingRepeatMs = 350;
}

//==================================================================================================
SweepProcessing::DeviceFacts SweepProcessing::DeviceFacts::of (juce::AudioDeviceManager& manager)
{
    // Without a device the defaults remain, and their rate of 0 is a value startMeasurement
    // refuses.
    DeviceFacts facts;

    if (auto* device = manager.getCurrentAudioDevice())
    {
        facts.typeName = device->getTypeName();
        facts.deviceName = device->getName();
        facts.sampleRate = device->getCurrentSampleRate();
        facts.bufferSize = device->getCurrentBufferSizeSamples();
        facts.inputLatency = device->getInputLatencyInSamples();
        facts.outputLatency = device->getOutputLatencyInSamples();
    }

    return facts;
}

bool SweepProcessing::LoopbackCalibration::appliesTo (const DeviceFacts& current) const
{
    // The reported latencies are left out of the test. A calibration at 48000 Hz still holds at
    // 48000.4 Hz, but not at 44100 Hz.
    return calibrated
        && current.typeName == device.typeName
        && current.deviceName == device.deviceName
        && std::abs (current.sampleRate - device.sampleRate) < 0.5
        && current.bufferSize == device.bufferSize;
}

//==================================================================================================
SweepProcessing::SweepProcessing (AudioEngine& engineToUse, SessionModel& model)
    : SweepStore (model), engine (engineToUse), recorder (engineToUse.getDeviceManager())
{
    recorder.onFinished = [this] { passFinished(); };
    engine.getDeviceManager().addChangeListener (this);
}

SweepProcessing::~SweepProcessing()
{
    // The listener and the callback are detached before cancel, so ending a pass here cannot lead
    // into passFinished on an object being destroyed.
    engine.getDeviceManager().removeChangeListener (this);
    recorder.onFinished = nullptr;
    recorder.cancel();
}

//==================================================================================================
bool SweepProcessing::startMeasurement (const juce::String& channelId)
{
    // Tested before currentChannel is set, so a request for another channel cannot rename the
    // capture under way.
    if (passOpen)
        return true;

    currentChannel = channelId;

    // An averaging repeat arrives with the channel already held here and so keeps its sum. A
    // different channel drops the unfinished series, and so does the first pass after a finished
    // one, which left averageChannel empty.
    if (channelId != averageChannel)
    {
        resetAveraging();
        averageChannel = channelId;
    }

    // Everything that depends on the device is read from it now, before the sweep is made: a rate
    // changed since the last pass must not give a sweep for the old rate.
    auto& manager = engine.getDeviceManager();
    passDevice = DeviceFacts::of (manager);

    const auto refuse = [this] (const juce::String& why)
    {
        // A refused pass also ends its series, so a later start for the same channel does not add
        // to an old sum.
        resetAveraging();
        setHint (why);
        return false;
    };

    auto* device = manager.getCurrentAudioDevice();

    // A device that stopped by itself is named as such, so the user knows to choose it again.
    if (device == nullptr || ! device->isPlaying() || passDevice.sampleRate <= 0.0)
        return refuse (deviceRefusal().isNotEmpty() ? deviceRefusal() : DeviceCheck::noDeviceText());

    // Active channels are counted, so the microphone and output indices below run over the active
    // channels.
    const int numInputs = device->getActiveInputChannels().countNumberOfSetBits();
    const int numOutputs = device->getActiveOutputChannels().countNumberOfSetBits();

    if (numInputs == 0)
        return refuse (u8 ("장치에 켜진 입력이 없어 마이크를 녹음할 수 없습니다 — 장치 화면에서 입력을 켜세요."));

    if (numOutputs == 0)
        return refuse (u8 ("장치에 켜진 출력이 없어 스윕을 내보낼 수 없습니다 — 장치 화면에서 출력을 켜세요."));

    const double rate = passDevice.sampleRate;
    sweep = generateLogSweep (rate, sweepLengthMs, SweepAnalysis::startHz, SweepAnalysis::endHz);
    preRoll = SweepAnalysis::preRollSamples (rate);

    StimulusRecorder::Take take;
    // The recorder gets its own copy, scaled to the playback level; the sweep member keeps its
    // full amplitude for the analysis.
    take.stimulus = sweep.sweep;
    juce::FloatVectorOperations::multiply (take.stimulus.data(), SweepAnalysis::playbackAmplitude,
                                           static_cast<int> (take.stimulus.size()));

    if (outputChannel < 0)
        take.outputs.setRange (0, numOutputs, true);
    else
        take.outputs.setBit (outputChannel);

    take.silenceBefore = preRoll;
    take.length = SweepAnalysis::captureLength (rate, sweepLengthMs);
    // An input chosen on a larger device is brought into range: input 5 on a device with 2 active
    // inputs becomes 1. numInputs is at least 1 here, so the upper bound cannot be negative.
    take.micInput = juce::jlimit (0, numInputs - 1, engine.getInputChannel());
    take.sampleRate = rate;

    if (const auto started = recorder.start (std::move (take)); started.failed())
        return refuse (started.getErrorMessage());

    // Set only once the recorder has accepted the take; after a refusal above, isMeasuring stays
    // false and the next request is not ignored.
    passOpen = true;

    const bool isLoopback = channelId == loopbackChannel;

    // A calibration belongs to no channel on the screen, so the hook gets an empty id.
    measurementStarted (isLoopback ? juce::String() : channelId);

    // A sequence has already written its own progress line, which this text would replace.
    if (! isSequenceRunning())
        setHint (SweepTexts::measuring (displayNameOf (channelId), isLoopback));

    return true;
}

void SweepProcessing::stopMeasurement()
{
    // Read before cancel changes the recorder's state. Between two averaging passes it is false,
    // so the series ends without the stopped text.
    const bool wasMeasuring = recorder.isRunning();

    passOpen = false;
    resetAveraging();
    recorder.cancel();
    clearMeasuringMarks();

    if (wasMeasuring)
        setHint (SweepTexts::stopped());
}

float SweepProcessing::measurementProgress() const
{
    // An empty sweep would make the division below one by zero.
    if (sweep.sweep.empty() || recorder.getState() == StimulusRecorder::State::idle)
        return 0.0f;

    // With a pre-roll of 14400 samples and a sweep of 48000, 38400 recorded samples give 0.5. The
    // count is negative during the pre-roll and passes 1 in the tail, hence the limits.
    const auto done = static_cast<float> (recorder.getRecordedSamples() - preRoll);
    return juce::jlimit (0.0f, 1.0f, done / static_cast<float> (sweep.sweep.size()));
}

void SweepProcessing::resetAveraging()
{
    // Clearing the channel is what disarms a repeat already queued, because that call compares its
    // own channel with this one.
    averageChannel = {};
    averageSum.clear();
    averagePassesDone = 0;
    averageClipped = false;
}

//==================================================================================================
void SweepProcessing::passFinished()
{
    // Cleared before the result is handled, so a start made from a hook or from onResult is not
    // ignored as if a pass were still open.
    passOpen = false;

    if (recorder.getState() == StimulusRecorder::State::complete)
    {
        processResult (currentChannel);
        return;
    }

    // The device stopped, changed or stalled: nothing was measured, and an averaging series cannot
    // go on from a sum that lacks this pass.
    clearMeasuringMarks();
    resetAveraging();

    if (isSequenceRunning())
    {
        // Stopping a sequence writes a hint of its own, so the reason is set after it and is the
        // text that stays.
        stopSequence();
        setHint (SweepTexts::sequenceCaptureIncomplete());
    }
    else
    {
        setHint (recorder.getFailureReason());
    }
}

void SweepProcessing::processResult (const juce::String& channelId)
{
    const auto& mic = recorder.getMic();
    // The count is held between 0 and the buffer's size, so the copy below stays within the
    // recorded samples.
    const auto recordedCount = std::min (mic.size(), static_cast<size_t> (std::max (0, recorder.getRecordedSamples())));
    std::vector<float> recording (mic.begin(), mic.begin() + static_cast<std::ptrdiff_t> (recordedCount));

    clearMeasuringMarks();

    // The tail may be cut short, but the pre-roll and the whole sweep must be there: with 14400
    // and 48000 samples, at least 62400.
    if (recording.size() < sweep.sweep.size() + static_cast<size_t> (preRoll))
    {
        if (isSequenceRunning())
        {
            stopSequence();
            setHint (SweepTexts::sequenceCaptureIncomplete());
        }

        return;
    }

    const bool isLoopback = channelId == loopbackChannel;
    // The larger magnitude of the two extremes counts: a range of -0.9 to 0.7 gives a peak of 0.9.
    const auto peak = juce::FloatVectorOperations::findMinAndMax (recording.data(), static_cast<int> (recording.size()));
    bool clipped = std::max (-peak.getStart(), peak.getEnd()) > SweepAnalysis::overloadThreshold;

    // Averaging: the passes of a series are summed sample by sample (each recording starts with its
    // sweep's pre-roll, so they line up) and the last one analyses the mean.
    const int passes = std::max (1, averagingPasses);

    if (passes >= 2 && ! isLoopback)
    {
        // True on the first pass, when the sum is empty, and when a new sweep length or rate gives
        // a capture of another size. Captures of unequal length cannot be added, so the series
        // starts again from this one.
        if (averageSum.size() != recording.size())
        {
            averageSum.assign (recording.size(), 0.0f);
            averagePassesDone = 0;
            averageClipped = false;
        }

        juce::FloatVectorOperations::add (averageSum.data(), recording.data(), static_cast<int> (recording.size()));
        averageClipped = averageClipped || clipped;
        ++averagePassesDone;

        // With 4 passes set, the first capture announces pass 2 of 4 and returns before the
        // analysis. Nothing is stored and a sequence is not told, so it stays on this channel
        // until the series is done.
        if (averagePassesDone < passes)
        {
            setHint (SweepTexts::averagingPass (averagePassesDone + 1, passes));

            callNoEarlierThan (averagingRepeatMs, [channelId] (SweepProcessing& self)
            {
                // A stop, a refusal or a start for another channel during the wait has changed
                // averageChannel, and the repeat then does nothing.
                if (self.averageChannel == channelId)
                    self.startMeasurement (channelId);
            });

            return;
        }

        // Turns the sum into the mean: samples of 0.4 and 0.6 from two passes give 0.5. The sweep
        // keeps its level, while noise that differs from pass to pass falls by about 3 dB for each
        // doubling of the passes.
        juce::FloatVectorOperations::multiply (averageSum.data(), 1.0f / static_cast<float> (passes),
                                               static_cast<int> (averageSum.size()));
        recording.swap (averageSum);
        clipped = averageClipped;
        averageSum.clear();
        // Reset before the result is stored, because a sequence does not go on while
        // isAveragingSeries is true.
        averagePassesDone = 0;
        averageChannel = {};
    }

    auto analysis = SweepAnalysis::analyse (recording, sweep, preRoll, ! isLoopback);

    if (! analysis.valid)
    {
        if (isSequenceRunning())
            stopSequence();

        setHint (u8 ("녹음을 분석할 수 없습니다 — 다시 측정하세요."));
        return;
    }

    // Silence or noise alone (a dead input, a silent path, a device gone without a word) would give
    // a delay from wherever the noise peaked: nothing of it is stored, the previous result stays.
    if (! SweepAnalysis::hasUsableSignal (analysis))
    {
        // The sequence ends at this channel; going on would leave a gap among its results.
        if (isSequenceRunning())
            stopSequence();

        setHint (SweepTexts::noUsableSignal (displayNameOf (channelId), analysis.snrDb, isLoopback));
        return;
    }

    // The analysis's own overload test sees the mean of an averaged series; the series counts as
    // clipped when any pass was.
    analysis.clipped = clipped;

    if (isLoopback)
    {
        loopback.calibrated = true;
        loopback.latencyMs = analysis.rawDelayMs;
        loopback.clipped = clipped;
        // The device of the pass is kept, not the current one. If the device has changed since,
        // the label made next says that the calibration does not apply.
        loopback.device = passDevice;
        updateLoopbackText();
        setHint (SweepTexts::loopbackDone (loopback.latencyMs));
        return;
    }

    // The round trip the calibration measured, while it holds for the device the pass ran on;
    // otherwise what the device says of itself.
    const double latencyMs = loopback.appliesTo (passDevice)
                                 ? static_cast<double> (loopback.latencyMs)
                                 : (passDevice.inputLatency + passDevice.outputLatency) * 1000.0 / passDevice.sampleRate;

    ChannelData d;
    d.ir = std::move (analysis.ir);
    d.magnitudeDb = std::move (analysis.magnitudeDb);
    d.phaseDeg = std::move (analysis.phaseDeg);
    d.peakTimeMs = analysis.peakTimeMs;
    // A raw delay of 25 ms with reported latencies of 240 + 240 samples at 48000 Hz, which is 10
    // ms, is stored as 15 ms.
    d.delayMs = static_cast<float> (static_cast<double> (analysis.rawDelayMs) - latencyMs);
    d.latencyMs = static_cast<float> (latencyMs);
    d.snrDb = analysis.snrDb;
    d.polarityPositive = analysis.polarityPositive;
    d.clarity = analysis.clarity;
    d.clipped = clipped;
    d.sampleRate = passDevice.sampleRate;
    d.levelDb = analysis.levelDb;
    // Works on the curves in d, so it has to follow their move from the analysis.
    applyDisplayOptions (d);
    d.visible = true;

    // Taken out now because d is moved into the store before the hint needs the value.
    const float delayMs = d.delayMs;
    storeResult (channelId, std::move (d));

    qualityChannel = channelId;
    refreshCharts();
    refreshDelayTable();
    refreshChannelViews();

    setHint (SweepTexts::completion (displayNameOf (channelId), delayMs, clipped, analysis.advice, analysis.bandSnrDb));

    if (onResult != nullptr)
    {
        if (const auto* record = findResult (channelId))
        {
            // Not null here: findResult and findView look up the same entry, and the record was
            // found.
            const auto* view = findView (channelId);
            onResult (record->ir, record->sampleRate, view->displayMagnitudeDb, view->displayPhaseDeg);
        }
    }

    if (isSequenceRunning())
        sequenceResultStored();
}

//==================================================================================================
void SweepProcessing::callNoEarlierThan (int delayMs, std::function<void (SweepProcessing&)> call)
{
    ::callNoEarlierThan (delayMs, [target = juce::WeakReference<SweepProcessing> (this), call = std::move (call)]
    {
        if (target != nullptr)
            call (*target);
    });
}

void SweepProcessing::setHint (const juce::String& text)
{
    // The text is set before the hook runs, so an override can read it from hintText.
    hintText = text;
    hintChanged();
}

void SweepProcessing::updateLoopbackText()
{
    if (! loopback.calibrated)
        loopbackText = {};
    else if (loopbackApplies())
        loopbackText = SweepTexts::loopbackLabel (loopback.latencyMs, loopback.clipped);
    else
        loopbackText = SweepTexts::loopbackNotApplying();

    loopbackLabelChanged();
}

bool SweepProcessing::loopbackApplies() const
{
    // Tests the device as it is now, whereas processResult tests the one its pass ran on.
    return loopback.appliesTo (DeviceFacts::of (engine.getDeviceManager()));
}

std::optional<float> SweepProcessing::calibrationInUseMs() const
{
    if (loopback.calibrated && loopbackApplies())
        return loopback.latencyMs;

    return std::nullopt;
}

void SweepProcessing::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A device change does not discard the calibration, only renews its label, so returning to the
    // calibrated device and settings makes it apply again.
    if (loopback.calibrated)
        updateLoopbackText();
}

SweepProcessing::QualityReadings SweepProcessing::qualityReadings() const
{
    const auto* record = findResult (qualityChannel);

    if (record == nullptr)
        return {};

    // Both gauges come from one entry of the store, so the view exists whenever the record does.
    return { SweepTexts::snrGauge (record->snrDb, record->clipped),
             SweepTexts::clarityGauge (findView (qualityChannel)->clarity) };
}

juce::String SweepProcessing::deviceRefusal() const
{
    return DeviceCheck::refusal (engine);
}
