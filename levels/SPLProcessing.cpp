#include "levels/SPLProcessing.h"

#include "core/SpectrumAnalyser.h"
#include "core/TargetMatch.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace
{
    // New spectra weigh 0.2 per 200 ms tick: an old one falls below 1/e in about a second.
    constexpr float newWeight = 0.2f;
}

//==================================================================================================
SPLProcessing::SPLProcessing (AudioEngine& e, SessionModel& m, MicCalibration& c)
    : readoutText (u8 ("마이크: -- dBFS")),
      calibrationText (u8 ("보정 안 됨")),
      targetFreqs (m.getAppliedTarget().freqs),
      targetDb (m.getAppliedTarget().db),
      engine (e),
      model (m),
      correction (c)
{
    meter.reset (static_cast<int> (sampleRate.load()));
    // The program starts at a gain of 0.064, which the level slider's whole percents make 25 %.
    setOutputLevelPercent (std::round (gainToPercent (0.064)));
}

SPLProcessing::~SPLProcessing()
{
    stopRun();
}

void SPLProcessing::startRun()
{
    if (running)
        return;

    // The callback is not registered yet: nothing else touches these now.
    heardThisRun.store (false);
    readingThisRun = false;
    noticeText = {};

    // Registering calls audioDeviceAboutToStart when a device runs, which restarts the meter.
    engine.getDeviceManager().addAudioCallback (this);
    engine.setGain (SPLAnalysis::outputGainForPercent (outputPercent));
    engine.startOutput (AudioEngine::pinkNoise);

    if (transferMode)
        engine.acquireTransferAnalyser();

    savedEqEnabled = engine.isEQEnabled();
    savedCrossoverEnabled = engine.isCrossoverEnabled();
    engine.setEQEnabled (false);
    engine.setCrossoverEnabled (false);

    running = true;
}

void SPLProcessing::stopRun()
{
    if (! running)
        return;

    running = false;
    engine.getDeviceManager().removeAudioCallback (this);

    if (transferMode)
        engine.releaseTransferAnalyser();

    engine.stopOutput();
    engine.setEQEnabled (savedEqEnabled);
    engine.setCrossoverEnabled (savedCrossoverEnabled);
}

void SPLProcessing::setOutputLevelPercent (double percent)
{
    outputPercent = percent;
    engine.setGain (SPLAnalysis::outputGainForPercent (percent));
}

void SPLProcessing::setTransferMode (bool on)
{
    if (on == transferMode)
        return;

    transferMode = on;

    // The two views hold different quantities (the heard spectrum, the car's transfer): the
    // averages start again rather than blend one into the other.
    displayedDb.clear();
    displayedReferenceDb.clear();

    if (running)
    {
        if (on)
            engine.acquireTransferAnalyser();
        else
            engine.releaseTransferAnalyser();
    }
}

void SPLProcessing::setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db)
{
    model.setAppliedTarget ({ freqs, db });
}

void SPLProcessing::applyMicCalibration (float offsetDb, bool calibrated)
{
    micOffsetDb = calibrated ? offsetDb : 0.0f;
    micCalibrated = calibrated;
    calibrationText = SPLAnalysis::micCalibrationText (offsetDb, calibrated);
    calibrationTone = calibrated ? Tone::good : Tone::quiet;
}

bool SPLProcessing::calibrate (float calibratorDb)
{
    if (! running || ! readingThisRun || ! (lastDbfs > SPLAnalysis::calibrationFloorDbfs))
    {
        noticeText = SPLAnalysis::calibrationRefusedText (running);
        return false;
    }

    noticeText = {};
    micOffsetDb = calibratorDb - lastDbfs;
    micCalibrated = true;
    calibrationText = SPLAnalysis::ownCalibrationText (micOffsetDb);
    return true;
}

//==================================================================================================
void SPLProcessing::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate.store (device->getCurrentSampleRate());

    // One second of the newest microphone signal, the window the readout means.
    meter.restartWindow (static_cast<int> (sampleRate.load()));
}

void SPLProcessing::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                      float* const* outputChannelData, int numOutputChannels,
                                                      int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            std::fill (outputChannelData[c], outputChannelData[c] + numSamples, 0.0f);

    if (numInputChannels <= 0 || inputChannelData == nullptr)
        return;

    const auto* mic = inputChannelData[std::clamp (engine.getInputChannel(), 0, numInputChannels - 1)];
    if (mic == nullptr || numSamples <= 0)
        return;

    // The meter keeps a running sum over its fixed window: no lock, no allocation.
    meter.push (mic, numSamples);
    heardThisRun.store (true, std::memory_order_release);
}

//==================================================================================================
bool SPLProcessing::takeSpectrum (std::vector<float>& spectrum, std::vector<float>& reference)
{
    reference.clear();

    if (transferMode)
    {
        auto& transfer = engine.getTransferAnalyser();
        if (! transfer.hasNewResult())
            return false;

        auto result = transfer.getResult();
        if (! result.valid)
            return false;

        spectrum = std::move (result.magnitudeDb);
        if (engine.getInputAnalyser().getLatest (analyserScratch))
            alignToReferenceLevel (spectrum, result.sampleRate, analyserScratch, sampleRate.load());
        return true;
    }

    // The generator's own spectrum, so the score sees the car and not the pink slope: of the very
    // block the microphone spectrum is of, both taken in one read.
    if (engine.getPairAnalyser().getLatestPair (spectrum, reference))
        return true;

    // While the noise plays a heard spectrum waits for its own reference (a frame of both, a third
    // of a second after the start); with nothing playing there is none to pair it with.
    if (engine.isOutputOn() || ! engine.getInputAnalyser().getLatest (spectrum))
        return false;

    if (! engine.getOutputAnalyser().getLatest (reference))
        reference.clear();
    return true;
}

void SPLProcessing::average (std::vector<float>& into, const std::vector<float>& fresh)
{
    if (into.size() != fresh.size())
    {
        into = fresh;
        return;
    }

    for (size_t i = 0; i < into.size(); ++i)
        into[i] = newWeight * fresh[i] + (1.0f - newWeight) * into[i];
}

SPLProcessing::TickResult SPLProcessing::tick()
{
    TickResult changed;

    if (heardThisRun.load (std::memory_order_acquire))
    {
        lastDbfs = meter.getLevelDb();
        readingThisRun = true;
        readoutText = micCalibrated ? SPLAnalysis::readoutText (lastDbfs, micOffsetDb)
                                    : SPLAnalysis::uncalibratedReadoutText (lastDbfs);
        changed.readout = true;
    }

    if (! takeSpectrum (spectrumScratch, referenceScratch))
        return changed;

    const auto rate = sampleRate.load();
    correction.applyToSpectrum (spectrumScratch, rate);

    if (smoothingOctaves > 0.0f && spectrumScratch.size() >= 4)
    {
        SPLAnalysis::smoothFractionalOctave (spectrumScratch, rate, smoothingOctaves);
        if (referenceScratch.size() >= 4)
            SPLAnalysis::smoothFractionalOctave (referenceScratch, rate, smoothingOctaves);
    }

    average (displayedDb, spectrumScratch);

    if (transferMode)
        displayedReferenceDb.clear();
    else if (referenceScratch.size() == spectrumScratch.size())
        average (displayedReferenceDb, referenceScratch);

    changed.spectrum = true;

    Session::SplScore scored;

    if (! SPLAnalysis::isScored (lastDbfs))
    {
        statusText = SPLAnalysis::lowSignalText (lastDbfs);
        statusTone = Tone::warning;
    }
    else
    {
        // The transfer magnitude is the car's shape already; the microphone still carries the pink
        // slope of the generator, which its reference spectrum takes out.
        const auto& shape = transferMode ? displayedDb : transferShapeDb (displayedDb, displayedReferenceDb);
        scored = { true, SPLAnalysis::harmanScore (shape, rate, targetFreqs, targetDb) };
        statusText = SPLAnalysis::scoreText (scored.score);
        statusTone = Tone::quiet;
    }

    if (const auto& held = model.getSplScore(); held.valid != scored.valid || held.score != scored.score)
        model.setSplScore (scored);

    overlayDb = SPLAnalysis::targetOverlay (targetFreqs, targetDb, targetLevelDb);
    overlayFreqs = overlayDb.empty() ? std::vector<float> {} : targetFreqs;
    return changed;
}
