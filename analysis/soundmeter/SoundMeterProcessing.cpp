/*
 * Measures how a microphone hears a reference signal. The device callback makes noise, plays it,
 * writes the weighted microphone samples into a ring and pushes reference and raw microphone
 * blocks to the analyser. measurementTick works on the other side: it averages the input spectrum,
 * reads a level from the ring and turns a new analyser result into the vectors and texts, from
 * which liveTrace and currentMeasurement give out copies. The two sides meet in atomics, the ring
 * and the analyser. Settings go through writeAnalyserSettings, which empties the result vectors
 * when a setting has changed.
 */
#include "analysis/soundmeter/SoundMeterProcessing.h"

#include "analysis/soundmeter/SoundMeterAnalysis.h"
#include "core/FractionalOctaveSmoothing.h"
#include "core/LevelText.h"
#include "core/PhaseAnalysis.h"
#include "core/StimulusRecorder.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    // Masking equals a modulo for a power of two and also holds for negative numbers: -1 &
    // ringMask is the last slot. readLevel relies on this when its window begins before slot 0.
    constexpr int ringMask = SoundMeterProcessing::ringSize - 1;
    static_assert ((SoundMeterProcessing::ringSize & ringMask) == 0, "the ring is indexed with a mask");

    constexpr float offsetThresholdDb = 0.001f;
    constexpr float calibratorLevelDb = 94.0f;
    constexpr float silenceDb = -200.0f;

    constexpr juce::uint32 differenceSmall = 0xff34d399;
    constexpr juce::uint32 differenceLater = 0xfffbbf24;
    constexpr juce::uint32 differenceEarlier = 0xfff87171;

    juce::String fixed (double value, int decimals)
    {
        return LevelText::fixed (value, decimals, LevelText::NegativeZero::keepMinus);
    }

    juce::String decibelText (float db)
    {
        return fixed (static_cast<double> (db), 2) + "dB";
    }

    // Exact float comparison is enough here, since the values come from the same formulas each
    // time. A field added to the settings must be compared here as well, or a change of that field
    // alone would not reach the analyser.
    bool sameSettings (const TransferSettings& a, const TransferSettings& b) noexcept
    {
        return a.fftOrder == b.fftOrder && a.averaging == b.averaging && a.minFrames == b.minFrames
            && a.irPreMs == b.irPreMs && a.irPostMs == b.irPostMs && a.windowType == b.windowType
            && a.sampleRate == b.sampleRate;
    }

    int pointsPerOctave (int smoothingBoxId) noexcept
    {
        switch (smoothingBoxId)
        {
            case 2:  return 6;
            case 3:  return 12;
            case 4:  return 24;
            default: return 0;
        }
    }
}

//==================================================================================================
SoundMeterProcessing::SoundMeterProcessing (AudioEngine& e, MicCalibration& c)
    : engine (e), correction (c), levelRing (std::make_unique<LevelRing>()), analyser (makeTransferAnalyser())
{
    // readLevel may sum slots the callback has not yet written; zeros make them count as silence.
    for (auto& sample : levelRing->samples)
        sample.store (0.0f, std::memory_order_relaxed);

    levelText = noLevelText;
    delayButtonText = "---.--ms";
    delayDifferenceText = "---";
    magnitudeOffsetText = decibelText (0.0f);
    referenceTrimText = decibelText (0.0f);

    // Until the device says otherwise the analyser works at 48 kHz with the boxes' first choices.
    writeAnalyserSettings();

    // Runs after writeAnalyserSettings because it reads the order stored there. A real frame of
    // 2^12 points has 4096 / 2 + 1 = 2049 bins.
    if (const int ppo = pointsPerOctave (smoothingBoxId); ppo > 0)
        prepareTransferSmoothing (static_cast<std::size_t> ((1 << analyser->fftOrder.load()) / 2 + 1), 1.0 / ppo);
}

SoundMeterProcessing::~SoundMeterProcessing()
{
    // The device must never call into a destroyed object.
    stopMeasuring();
}

//==================================================================================================
void SoundMeterProcessing::startMeasuring()
{
    if (running)
        return;

    // The averages of an earlier run would otherwise blend into the first spectra of this one.
    lpfState.clear();
    fifoHistory.clear();

    // The callback is not registered: the count stands still until it is.
    measuringFrom = levelRingWritten.load (std::memory_order_acquire);

    analyser->sampleRate.store (sampleRate.load());
    // Cleared and enabled before the callback is registered, so no block of the new run is pushed
    // into old state or thrown away by this reset.
    analyser->reset();
    analyser->setEnabled (true);

    // With a device open this calls audioDeviceAboutToStart at once, so the rate below is the
    // device's.
    engine.getDeviceManager().addAudioCallback (this);
    running = true;

    writeAnalyserSettings();
}

void SoundMeterProcessing::stopMeasuring()
{
    // Not tied to running, because setGeneratorOn can enable the analyser without a measurement.
    analyser->setEnabled (false);

    if (running)
        engine.getDeviceManager().removeAudioCallback (this);

    running = false;
}

//==================================================================================================
void SoundMeterProcessing::measurementTick()
{
    // The averaging boxes are read once, so one tick never mixes two modes.
    const int modeId = averagingModeId;
    const int amountId = averagingAmountId;

    if (engine.getInputAnalyser().getLatest (tickSpectrum))
    {
        // The correction goes in before averaging, so lpfState and fifoHistory hold corrected
        // spectra, and in those two modes a changed correction shows gradually as older spectra
        // lose weight.
        correction.applyToSpectrum (tickSpectrum, sampleRate.load());
        averageSpectrum (tickSpectrum, modeId, amountId);
    }

    readLevel();

    if (analyser->hasNewResult())
    {
        analyser->getResult (transferResult);
        processTransferResult (transferResult);
    }

    // A new device rate is seen here: audioDeviceAboutToStart stored it.
    writeAnalyserSettings();
}

// Averages the decibel values themselves, not powers: -60 and -40 average to -50. Each mode
// touches its own history only, so returning to a mode continues from the spectra it held before,
// until startMeasuring clears them.
void SoundMeterProcessing::averageSpectrum (const std::vector<float>& newSpectrumDb, int modeId, int amountId)
{
    ++spectrumGeneration;

    if (modeId == SoundMeterAnalysis::lpf)
    {
        const float alpha = SoundMeterAnalysis::lpfAlpha (amountId);

        // The first spectrum seeds the state, so the average does not have to climb from an
        // arbitrary start. With amount 2 (alpha about 0.19) a bin at -60 that now reads -40 moves
        // to about -56.2. When the lengths differ, only the bins both have are updated.
        if (lpfState.empty())
            lpfState = newSpectrumDb;
        else
            for (std::size_t i = 0; i < std::min (lpfState.size(), newSpectrumDb.size()); ++i)
                lpfState[i] = (1.0f - alpha) * lpfState[i] + alpha * newSpectrumDb[i];

        spectrumDb = lpfState;
    }
    else if (modeId == SoundMeterAnalysis::fifo)
    {
        fifoHistory.push_back (newSpectrumDb);
        const auto length = static_cast<std::size_t> (SoundMeterAnalysis::fifoLength (amountId));
        // A loop rather than a single pop, since a smaller amount can drop many at once: going
        // from 64 spectra to a length of 4, 61 go after the push. The length is at least 4, so
        // front() below has an entry.
        while (fifoHistory.size() > length)
            fifoHistory.pop_front();

        // Each bin averages the spectra that have it, so a change of the FFT length mid-way leaves
        // no bin divided by spectra that never reached it.
        spectrumDb.assign (fifoHistory.front().size(), 0.0f);
        for (std::size_t i = 0; i < spectrumDb.size(); ++i)
        {
            float sum = 0.0f;
            int count = 0;
            for (const auto& entry : fifoHistory)
            {
                if (i < entry.size())
                {
                    sum += entry[i];
                    ++count;
                }
            }
            spectrumDb[i] = count > 0 ? sum / static_cast<float> (count) : 0.0f;
        }
    }
    else
    {
        spectrumDb = newSpectrumDb;
    }
}

void SoundMeterProcessing::readLevel()
{
    const int n = SoundMeterAnalysis::levelWindowSamples (sampleRate.load());
    // The acquire pairs with the callback's release store, so the samples counted in written are
    // visible to this thread. The slot computed as end is the one after the newest sample.
    const auto written = levelRingWritten.load (std::memory_order_acquire);
    // Loaded after the count: a block written since can only move the mark later, never hide one.
    const auto heardUntil = generatorHeardUntil.load (std::memory_order_relaxed);
    const auto window = static_cast<std::uint64_t> (n);
    const int end = static_cast<int> (written & static_cast<std::uint64_t> (ringMask));

    float sum = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        // With end = 100 and n = 2400 the first index is -2300, which the mask turns into the slot
        // 2300 before the ring's end.
        const float x = levelRing->samples[static_cast<std::size_t> ((end - n + k) & ringMask)].load (std::memory_order_relaxed);
        sum += x * x;
    }

    // A reading counts as noise only while measuring, when samples have arrived since the last
    // reading, a full window has passed since the start and a full window since the generator was
    // last on. At 48 kHz the window is 2400 samples: with a mark at 100000, written has to reach
    // 102400.
    noiseReading = running && written > levelReadAt && written >= measuringFrom + window && heardUntil + window <= written;
    levelReadAt = written;

    // The 1e-10 keeps the logarithm off zero: digital silence reads -200 dB. The uncalibrated
    // value is stored apart because calibrate derives its offset from it.
    uncalibratedLevelDb = 20.0f * std::log10 (std::sqrt (sum / static_cast<float> (n)) + 1e-10f);
    levelDb = uncalibratedLevelDb + calibrationOffsetDb;

    static const char* const units[] = { " dB(Z)", " dB(A)", " dB(C)" };
    levelText = fixed (static_cast<double> (levelDb), 1) + units[std::clamp (weightingIndex.load(), 0, 2)];
}

void SoundMeterProcessing::processTransferResult (const TransferResult& result)
{
    // An invalid result leaves the last vectors, texts and generation as they are.
    if (! result.valid)
        return;

    ++transferGeneration;
    impulse.assign (result.impulseResponse.begin(), result.impulseResponse.end());
    delayMs = result.delayMs;
    peakIndex = result.irPeakIndex;
    delayTrusted = ! result.delayOutOfRange;

    const int ppo = pointsPerOctave (smoothingBoxId);
    const double rate = result.sampleRate;

    // Built afresh from the result each time, so smoothing and offset do not pile up. The offset
    // comes last and is a plain addition in dB; a changed offset therefore shows with the next
    // valid result.
    magnitudeDb.assign (result.magnitudeDb.begin(), result.magnitudeDb.end());
    correction.applyToSpectrum (magnitudeDb, rate);
    if (ppo > 0 && ! magnitudeDb.empty())
        smoothFractionalOctave (magnitudeDb, 1.0 / ppo, SmoothingBinZero::copyBinOne);
    if (std::abs (magnitudeOffsetDb) > offsetThresholdDb)
        for (auto& db : magnitudeDb)
            db += magnitudeOffsetDb;

    phaseDeg.assign (result.phaseDeg.begin(), result.phaseDeg.end());
    coherence.assign (result.coherence.begin(), result.coherence.end());
    if (! phaseDeg.empty())
    {
        // The analyser's phase is already that of the aligned transfer, so only the aligned impulse
        // peak's lag (peakMs) is taken out; the whole delayMs would take the alignment out twice. A
        // flagged result vouches for no peak, and its phase is shown as measured.
        if (delayTrusted)
            applyDelayToPhase (phaseDeg, rate, static_cast<double> (result.peakMs));
        // Smoothed only after a trusted delay is out: 1 ms turns the phase a full circle every 1
        // kHz, and such turns would blur the average across neighbouring bins. The coherence is
        // assigned earlier because it is passed in here.
        if (ppo > 0)
            smoothPhaseFractionalOctave (phaseDeg, rate, 1.0f / static_cast<float> (ppo), coherence);
    }

    groupDelayMs.assign (result.groupDelayMs.begin(), result.groupDelayMs.end());

    updateDelayTexts();
}

void SoundMeterProcessing::updateDelayTexts()
{
    // A delay the analyser does not vouch for is never shown as a number, nor compared.
    delayButtonText = delayTrusted ? fixed (static_cast<double> (delayMs), 2) + "ms" : juce::String ("---");

    if (referenceDelayMs < 0.0f)
        return;

    if (! delayTrusted)
    {
        delayDifferenceText = "---";
        delayDifferenceColour = quietText;
        return;
    }

    const float d = delayMs - referenceDelayMs;
    // Only the plus sign is added, as fixed writes the minus itself. A delay of 12.50 ms against a
    // reference of 12.30 ms gives "+0.20ms" in the later colour; under 0.1 ms either way takes the
    // small one.
    delayDifferenceText = (d >= 0.0f ? "+" : "") + fixed (static_cast<double> (d), 2) + "ms";
    delayDifferenceColour = std::abs (d) < 0.1f ? differenceSmall : d > 0.0f ? differenceLater : differenceEarlier;
}

//==================================================================================================
void SoundMeterProcessing::setGeneratorOn (bool on)
{
    generatorOn.store (on);

    // Starting afresh keeps earlier frames out of the new average. Switching off resets nothing:
    // the callback merely stops pushing, and the last result stays in place.
    if (on)
    {
        analyser->reset();
        analyser->setEnabled (true);
    }
}

bool SoundMeterProcessing::chooseOutput (int channel)
{
    if (channel < 0)
    {
        outputChannel.store (-1);
        noticeText = {};
        return true;
    }

    // Counts the active outputs, which are the channels the callback receives; without a device
    // the count is 0 and a single channel is refused. A refusal leaves the former choice in
    // outputChannel.
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    const int outputs = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 0;

    // Playing into an output that is not there would measure the room's own noise as the response.
    if (channel >= outputs)
    {
        noticeText = StimulusRecorder::missingOutputMessage (channel, outputs);
        return false;
    }

    outputChannel.store (channel);
    noticeText = {};
    return true;
}

void SoundMeterProcessing::setReferenceTrim (float db)
{
    const auto trim = SoundMeterAnalysis::referenceTrim (db);
    referenceTrimDb = trim.trimDb;
    referenceGain.store (trim.gain);
    referenceTrimText = trim.text;
}

void SoundMeterProcessing::stepMagnitudeOffset (float stepDb)
{
    magnitudeOffsetDb = std::clamp (magnitudeOffsetDb + stepDb, minMagnitudeOffsetDb, maxMagnitudeOffsetDb);
    magnitudeOffsetText = decibelText (magnitudeOffsetDb);
}

bool SoundMeterProcessing::setMagnitudeOffsetFromText (const juce::String& text)
{
    const double typed = text.replace ("dB", "").getDoubleValue();

    // Clamped in double: a typed 1e300 is no float at all, and 1e400 reads as infinity.
    const double kept = std::isnan (typed) ? 0.0 : std::clamp (typed, double (minMagnitudeOffsetDb), double (maxMagnitudeOffsetDb));
    // NaN differs from everything, itself included, so it too counts as clamped and the text is
    // rewritten.
    const bool clamped = kept != typed;

    magnitudeOffsetDb = static_cast<float> (kept);
    magnitudeOffsetText = clamped ? decibelText (magnitudeOffsetDb) : text;
    return clamped;
}

// Sets the offset that makes the current reading 94 dB: an uncalibrated -30 gives 124. The negated
// comparison also refuses NaN. The same offset replaces magnitudeOffsetDb, and levelDb is updated
// at once, while levelText waits for the next readLevel.
bool SoundMeterProcessing::calibrate()
{
    // Without a running measurement, or in silence, there is no calibrator to take a level from:
    // the offset would come out near 294 dB.
    if (! running || ! (uncalibratedLevelDb >= calibrationFloorDbfs))
    {
        noticeText = u8 ("기준 신호를 먼저 재생하세요 (입력 없음)");
        return false;
    }

    calibrationOffsetDb = calibratorLevelDb - uncalibratedLevelDb;
    offsetCalibrated = true;
    magnitudeOffsetDb = calibrationOffsetDb;
    magnitudeOffsetText = decibelText (magnitudeOffsetDb);
    levelDb = uncalibratedLevelDb + calibrationOffsetDb;
    noticeText = {};
    return true;
}

void SoundMeterProcessing::setMicCalibration (float offsetDb, bool calibrated)
{
    const float offset = calibrated ? offsetDb : 0.0f;
    calibrationOffsetDb = offset;
    offsetCalibrated = calibrated;
    magnitudeOffsetDb = offset;
    magnitudeOffsetText = decibelText (offset);
}

float SoundMeterProcessing::toggleReferenceDelay()
{
    if (referenceDelayMs >= 0.0f)
    {
        referenceDelayMs = -1.0f;
        delayButtonColour = delayIdleButton;
        delayButtonTextColour = delayIdleText;
        delayDifferenceText = "---";
        delayDifferenceColour = quietText;
        return referenceDelayMs;
    }

    // Only a delay the analyser vouches for can serve as the reference.
    if (! delayTrusted)
        return referenceDelayMs;

    referenceDelayMs = delayMs;
    delayButtonColour = delayHeldButton;
    delayButtonTextColour = delayHeldText;
    delayDifferenceText = "+0.00ms";
    delayDifferenceColour = differenceSmall;
    return referenceDelayMs;
}

void SoundMeterProcessing::setAveraging (int modeId, int amountId)
{
    averagingModeId = modeId;
    averagingAmountId = amountId;
    // The mode also selects the analyser's averaging constant; the amount affects the spectrum
    // alone, so a new amount by itself ends at the early return.
    writeAnalyserSettings();
}

void SoundMeterProcessing::setAnalysisSettings (int sizeBoxId, int windowBoxId)
{
    // The id becomes a power of two through fftOrder = id + 11, so the clamp keeps frames at 4096
    // to 65536 points. The window id is clamped in analyserSettings.
    fftSizeId = std::clamp (sizeBoxId, 1, 5);
    windowId = windowBoxId;
    writeAnalyserSettings();
}

void SoundMeterProcessing::writeAnalyserSettings()
{
    const auto settings = SoundMeterAnalysis::analyserSettings (fftSizeId, averagingModeId, windowId, sampleRate.load());

    // measurementTick comes here on every call, so the early return is needed for more than speed:
    // the code below empties the result vectors, and without it no result would outlive its tick.
    if (settingsWritten && sameSettings (settings, writtenSettings))
        return;

    analyser->fftOrder.store (settings.fftOrder);
    analyser->averaging.store (settings.averaging);
    analyser->minFrames.store (settings.minFrames);
    analyser->irPreMs.store (settings.irPreMs);
    analyser->irPostMs.store (settings.irPostMs);
    analyser->windowType.store (settings.windowType);
    analyser->sampleRate.store (settings.sampleRate);

    // The results of a frame of this size, sized and their pages touched now and left empty, as the
    // analyser prepares its own: a fresh process's first frame then costs what a later one does.
    const auto n = std::size_t { 1 } << settings.fftOrder;
    for (auto* v : { &impulse, &magnitudeDb, &phaseDeg, &coherence, &groupDelayMs })
    {
        v->assign (v == &impulse ? n : n / 2 + 1, 0.0f);
        v->clear();
    }

    writtenSettings = settings;
    settingsWritten = true;
}

//==================================================================================================
bool SoundMeterProcessing::liveTrace (SMChartType type, SMTrace& trace) const
{
    const std::vector<float>* source = nullptr;

    switch (type)
    {
        case SMChartType::Impulse:     source = &impulse; break;
        case SMChartType::Magnitude:   source = &magnitudeDb; break;
        case SMChartType::Phase:       source = &phaseDeg; break;
        case SMChartType::Coherence:   source = &coherence; break;
        case SMChartType::GroupDelay:  source = &groupDelayMs; break;
        case SMChartType::Spectrum:    source = &spectrumDb; break;
        case SMChartType::Spectrogram: return false;
    }

    if (source == nullptr || source->empty())
        return false;

    trace.data = *source;
    trace.sampleRate = sampleRate.load();
    trace.peakMs = delayMs;
    trace.peakIndex = peakIndex;
    trace.colour = SavedTraces::liveColour;
    trace.label = u8 ("측정");
    trace.visible = true;
    trace.isImpulse = type == SMChartType::Impulse;
    return true;
}

std::uint64_t SoundMeterProcessing::liveGeneration (SMChartType type) const noexcept
{
    return type == SMChartType::Spectrum || type == SMChartType::Spectrogram ? spectrumGeneration : transferGeneration;
}

SavedTraces::Measurement SoundMeterProcessing::currentMeasurement() const
{
    // The vectors already carry correction, smoothing and offset, so a saved trace keeps the ones
    // in force when it was computed.
    SavedTraces::Measurement m;
    m.impulse = impulse;
    m.magnitudeDb = magnitudeDb;
    m.phaseDeg = phaseDeg;
    m.coherence = coherence;
    m.groupDelayMs = groupDelayMs;
    m.delayMs = delayMs;
    m.peakIndex = peakIndex;
    m.sampleRate = sampleRate.load();
    return m;
}

//==================================================================================================
void SoundMeterProcessing::generateReference (int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // juce::Random's step gives the state's upper 32 bits; as unsigned they map onto [-1, 1).
        const auto u = static_cast<juce::uint32> (random.nextInt());
        const double white = static_cast<double> (u) * (1.0 / 4294967296.0) * 2.0 - 1.0;
        scratch[static_cast<std::size_t> (i)] = pink.next (white) * generatorLevel;
    }
}

void SoundMeterProcessing::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                             float* const* outputChannelData, int numOutputChannels,
                                                             int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    if (numSamples <= 0)
        return;

    const auto blockLength = static_cast<std::size_t> (numSamples);
    if (scratch.size() < blockLength)
        scratch.resize (blockLength, 0.0f);

    // Read once, so a switch in mid-block cannot make the playing, the mark and the push below
    // disagree.
    const bool on = generatorOn.load();
    const int chosen = outputChannel.load();

    // The device manager adds every callback's outputs together; silence here leaves the others'.
    for (int ch = 0; ch < numOutputChannels; ++ch)
        if (outputChannelData[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[ch], numSamples);

    // Whether the reference went out: an output the device has not (or no longer) got plays
    // nothing, and then nothing is measured either.
    bool played = false;

    if (on)
    {
        generateReference (numSamples);

        for (int ch = 0; ch < numOutputChannels; ++ch)
        {
            if (outputChannelData[ch] != nullptr && (chosen < 0 || ch == chosen))
            {
                juce::FloatVectorOperations::copy (outputChannelData[ch], scratch.data(), numSamples);
                played = true;
            }
        }

        // Every output asked for on a device without outputs still feeds the analyser (a reference
        // input may stand in for what is played).
        played = played || chosen < 0;
    }

    if (numInputChannels <= 0 || inputChannelData == nullptr)
        return;

    const int micIndex = std::clamp (engine.getInputChannel(), 0, numInputChannels - 1);
    const float* mic = inputChannelData[micIndex];
    if (mic == nullptr)
        return;

    auto& weighting = weightingFilters[static_cast<std::size_t> (std::clamp (weightingIndex.load(), 0, 2))];
    const auto written = levelRingWritten.load (std::memory_order_relaxed);
    const int writePos = static_cast<int> (written & static_cast<std::uint64_t> (ringMask));
    // Only the ring gets the weighted signal; the analyser is pushed the raw microphone block.
    for (int i = 0; i < numSamples; ++i)
        levelRing->samples[static_cast<std::size_t> ((writePos + i) & ringMask)].store (weighting.process (mic[i]),
                                                                                        std::memory_order_relaxed);

    const auto writtenNow = written + static_cast<std::uint64_t> (numSamples);
    // The mark is stored before the release of the count, so a reader that sees these samples
    // counted also sees that the generator was on.
    if (on)
        generatorHeardUntil.store (writtenNow, std::memory_order_relaxed);
    levelRingWritten.store (writtenNow, std::memory_order_release);

    if (! on || ! played)
        return;

    const float* reference = scratch.data();

    if (useReferenceInput.load())
    {
        const int index = std::clamp (referenceChannel.load(), 0, std::max (numInputChannels - 1, 0));
        if (inputChannelData[index] != nullptr)
            reference = inputChannelData[index];
    }

    const float gain = referenceGain.load();
    // Scaled into a buffer of its own, because the reference may be the device's read-only input.
    // The trim does not touch what is played, which was copied to the outputs before. A gain of 1
    // skips the copy.
    if (std::abs (gain - 1.0f) > 1e-6f)
    {
        if (scaledReference.size() < blockLength)
            scaledReference.resize (blockLength, 0.0f);
        juce::FloatVectorOperations::multiply (scaledReference.data(), reference, gain, numSamples);
        reference = scaledReference.data();
    }

    analyser->push (reference, mic, numSamples);
    analyserFeedCount.fetch_add (1, std::memory_order_relaxed);
}

void SoundMeterProcessing::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    const double rate = device->getCurrentSampleRate();
    sampleRate.store (rate);
    analyser->sampleRate.store (rate);

    // Sized before the first block, so the callback allocates nothing at this block size.
    const auto length = static_cast<std::size_t> (std::max (1024, device->getCurrentBufferSizeSamples()));
    scratch.assign (length, 0.0f);
    scaledReference.assign (length, 0.0f);

    // Filter coefficients hold for one sample rate, so A and C are designed anew for the device's
    // rate.
    weightingFilters[WeightingFilter::z] = WeightingFilter {};
    weightingFilters[WeightingFilter::a].design (WeightingFilter::a, rate);
    weightingFilters[WeightingFilter::c].design (WeightingFilter::c, rate);
}
