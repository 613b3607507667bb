/*
 * Runs the live EQ's measurement, score and automatic steps between the audio engine and the
 * session model. Each tick reads the newest spectra, prepares the display curves, scores the
 * measurement and, when the automatic EQ may act, lets coherenceStep or averagedStep move
 * shownGains. Those gains go to the engine, while the model keeps one set per channel id, the
 * empty id standing for no selected channel. Most model writes go through writeLiveEq, whose flag
 * keeps the resulting notice from loading the gains again; restoreCorrections avoids it so that
 * the notice does load them.
 */
#include "tuning/liveeq/LiveEqProcessing.h"

#include "core/FilterSections.h"
#include "core/PhaseAnalysis.h"
#include "core/TargetMatch.h"

#include <algorithm>
#include <cmath>

LiveEqProcessing::LiveEqProcessing (AudioEngine& e, SessionModel& m, MicCalibration& correction)
    : engine (e), model (m), calibration (correction),
      targetFreqs (m.getAppliedTarget().freqs), targetValues (m.getAppliedTarget().db),
      enabledChannels (m.getEnabledChannels())
{
    // A model that already holds gain sets (a session restored before the screen was made) starts
    // the screen on them as a change made elsewhere would; an empty one leaves the engine alone.
    const auto& held = model.getLiveEq();
    if (held.on || ! held.gains.empty())
        showModelGains();

    // The enabled-channels notice brings no catalogue, so the list is rebuilt from
    // listedCatalogue, the last one given.
    subscription = model.subscribe ({ SessionModel::Part::liveEq, SessionModel::Part::enabledChannels, SessionModel::Part::appliedTarget },
                                    [this] (SessionModel::Part part)
                                    {
                                        if (part == SessionModel::Part::enabledChannels)
                                            rebuildChannelList (listedCatalogue);
                                        else if (part == SessionModel::Part::appliedTarget)
                                            targetShown();
                                        else if (! writingLiveEq)
                                            showModelGains();
                                    });
}

LiveEqProcessing::~LiveEqProcessing()
{
    if (holdsTransferAnalyser)
        engine.releaseTransferAnalyser();
}

float LiveEqProcessing::targetAt (float hz) const
{
    return LiveEq::targetDb (targetFreqs, targetValues, hz);
}

void LiveEqProcessing::applyOutputGain (double percent)
{
    // -100 dB and below count as silence and give exactly 0; above that dB becomes an amplitude
    // factor, such as 0.1 for -20 dB.
    const auto db = percentToDb (percent);
    engine.setGain (db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f);
}

//==================================================================================================
void LiveEqProcessing::tick (std::int64_t nowMs)
{
    const auto fs = engine.getSampleRate();
    // The microphone and the reference of the same block, in one read. Without such a pair (nothing
    // plays, no microphone, or the first third of a second of playing) each is its own analyser's;
    // while the noise plays a reference is never drawn or scored beside a microphone spectrum of
    // another block.
    bool hasMicrophone = true, hasReference = true;

    if (! engine.getPairAnalyser().getLatestPair (microphone, reference))
    {
        hasMicrophone = engine.getInputAnalyser().getLatest (microphone);
        hasReference = ! (hasMicrophone && engine.isOutputOn()) && engine.getOutputAnalyser().getLatest (reference);
    }

    if (hasReference)
    {
        // Stored before the lookup below can replace reference, so the history holds undelayed
        // spectra. Entries older than 400 ms are dropped, but the newest stays.
        referenceHistory.push_back ({ nowMs, reference });

        while (referenceHistory.size() > 1 && nowMs - referenceHistory.front().timeMs > 400)
            referenceHistory.pop_front();

        // Searching back from the newest finds the latest spectrum at least graphDelayMs old: with
        // entries at 0, 50 and 100 ms, the time at 100 and a delay of 60, it is the one at 0. If
        // none is old enough, the current one stays. The delayed spectrum also feeds the score and
        // averagedStep, not just the graph.
        if (graphDelayMs > 0)
            for (auto it = referenceHistory.rbegin(); it != referenceHistory.rend(); ++it)
                if (it->timeMs <= nowMs - graphDelayMs)
                {
                    reference = it->spectrum;
                    break;
                }
    }

    // Stays in place without a microphone spectrum and, being below lowLevelDb, then blocks score
    // and steps.
    micLevelDb = -120.0f;

    if (hasMicrophone)
    {
        // Comes first because the level, the curves and the averaged step all read this spectrum.
        calibration.applyToSpectrum (microphone, fs);
        micLevelDb = LiveEq::totalPowerDb (microphone);
    }

    const bool lowLevel = micLevelDb < LiveEq::lowLevelDb;

    // A hidden screen leaves fresh transfer results to the screen that is shown.
    TransferResult result;
    bool hasResult = false;

    if (visible && transferView && engine.getTransferAnalyser().hasNewResult())
    {
        result = engine.getTransferAnalyser().getResult();
        hasResult = result.valid;
        resultsTaken += hasResult ? 1 : 0;
    }

    if (! visible)
        return; // nor does a hidden screen step: other screens bypass or change the EQ stage

    std::vector<float> smoothedReference;

    if (hasReference)
    {
        // Smoothed in a copy, since averagedStep takes the unsmoothed reference.
        smoothedReference = reference;
        LiveEq::smoothFractionalOctave (smoothedReference, smoothingOctaves);
        referenceDisplay = LiveEq::resampleToDisplay (smoothedReference, fs);
        referenceDrawn();
    }

    bool measured = false;

    if (transferView && hasResult)
    {
        // A copy, because coherenceStep reads the result's magnitudes without alignment or
        // smoothing. The curve goes with the result's own sample rate, which need not be fs.
        auto curve = result.magnitudeDb;

        if (hasMicrophone)
            alignToReferenceLevel (curve, result.sampleRate, microphone, fs);

        LiveEq::smoothFractionalOctave (curve, smoothingOctaves);
        measuredDisplay = LiveEq::resampleToDisplay (curve, result.sampleRate);
        measuredLabel = juce::String::fromUTF8 ("마이크 (H1)");
        measurementDrawn();

        auto phase = result.phaseDeg;
        applyDelayToPhase (phase, result.sampleRate, result.delayMs);
        smoothPhaseFractionalOctave (phase, result.sampleRate, smoothingOctaves, result.coherence);
        phaseDrawn (phase, result.coherence, result.sampleRate);

        measured = true;

        // An empty curve withdraws the score, so the next usable one starts afresh instead of
        // being blended with an old value.
        if (lowLevel)
            scoreCurve ({}, 0.0);
        else
            scoreCurve (curve, result.sampleRate);
    }
    else if (! transferView && hasMicrophone)
    {
        auto curve = microphone;
        LiveEq::smoothFractionalOctave (curve, smoothingOctaves);
        measuredDisplay = LiveEq::resampleToDisplay (curve, fs);
        measuredLabel = juce::String::fromUTF8 ("마이크");
        measurementDrawn();

        // Tells the check further down that this tick has a fresh curve. If the level is high
        // enough but there is no reference, the score is neither renewed nor withdrawn.
        measured = true;

        // The microphone hears the played noise's own slope; the score judges the car's share.
        if (lowLevel)
            scoreCurve ({}, 0.0);
        else if (hasReference)
            scoreCurve (transferShapeDb (curve, smoothedReference), fs);
    }

    // With the output off or the microphone too quiet, the errors would describe background sound
    // rather than the played signal.
    if (! measured || ! autoEq || ! engine.isOutputOn() || lowLevel)
        return;

    if (transferView)
    {
        if (hasResult)
            coherenceStep (result);
    }
    else if (hasReference)
    {
        averagedStep (microphone, reference);
    }
}

void LiveEqProcessing::scoreCurve (const std::vector<float>& curve, double sampleRate)
{
    if (curve.empty())
    {
        scoreValid = false;
        scoreShown();
        return;
    }

    const auto s = targetMatchScore (curve, sampleRate, [this] (float hz) { return targetAt (hz); });
    // smoothScore must see the old scoreValid; setting the flag first would blend the first score
    // with a stale one.
    score = LiveEq::smoothScore (score, scoreValid, s);
    scoreValid = true;
    scoreShown();
}

void LiveEqProcessing::coherenceStep (const TransferResult& result)
{
    const auto m = result.magnitudeDb.size();
    // The bins include both 0 Hz and half the rate, hence the count less one. Raising the count to
    // 2 first avoids wrapping below zero and dividing by zero.
    const auto w = (result.sampleRate / 2.0) / static_cast<double> (std::max<size_t> (m, 2) - 1);
    const auto target = [this] (float hz) { return targetAt (hz); };

    // Renewed for each result handed in, even when the wait below holds the step back.
    lastErrors = LiveEq::computeBandErrors (result.magnitudeDb, w, target);
    ++errorRounds;

    // A restarted analyser (fewer frames than at the step) holds nothing from before it.
    const auto frames = static_cast<std::uint64_t> (engine.getTransferAnalyser().getFramesAveraged());
    // After a step the average still contains frames heard with the old gains, so the next step
    // waits for framesBetweenSteps more. If a step came at frame 40 and the wait were 20, counts
    // 40 to 59 would return here and 60 would go on.
    if (stepPending && frames >= framesAtStep && frames < framesAtStep + framesBetweenSteps)
        return;

    const auto rho = LiveEq::bandCoherence (result.coherence, w);
    // False when no band moved, in which case the next result is judged without a wait.
    stepPending = LiveEq::applySteps (shownGains, lastErrors, &rho);

    if (stepPending)
    {
        framesAtStep = frames;
        gainsChanged();
    }
}

// Collects averagedTicks spectra of each kind over successive calls, then takes one step from the
// difference of their means.
void LiveEqProcessing::averagedStep (const std::vector<float>& mic, const std::vector<float>& ref)
{
    micHistory.push_back (mic);
    refHistory.push_back (ref);

    while (micHistory.size() > averagedTicks)
        micHistory.pop_front();
    while (refHistory.size() > averagedTicks)
        refHistory.pop_front();

    if (micHistory.size() < averagedTicks)
        return;

    const auto n = mic.size();
    const auto average = [n] (const std::deque<std::vector<float>>& history)
    {
        std::vector<double> sum (n, 0.0);

        for (const auto& entry : history)
            for (size_t k = 0; k < std::min (n, entry.size()); ++k)
                sum[k] += static_cast<double> (entry[k]);

        std::vector<float> mean (n);
        for (size_t k = 0; k < n; ++k)
            mean[k] = static_cast<float> (sum[k] / static_cast<double> (history.size()));
        return mean;
    };

    const auto micMean = average (micHistory);
    const auto refMean = average (refHistory);
    // Emptied even when the reference turns out too quiet, so no spectrum counts towards two
    // means.
    micHistory.clear();
    refHistory.clear();

    // With even the loudest averaged bin at -80 dB or below, the reference is as good as silent
    // and the difference would say nothing about the response.
    if (refMean.empty() || *std::max_element (refMean.begin(), refMean.end()) <= -80.0f)
        return;

    std::vector<float> difference (n);
    // Subtracting dB gives the level at the microphone relative to the played signal: -40 less -30
    // is -10 dB. A constant offset drops out in computeBandErrors.
    for (size_t k = 0; k < n; ++k)
        difference[k] = micMean[k] - refMean[k];

    const auto w = engine.getSampleRate() / static_cast<double> (engine.getOutputAnalyser().getSize());
    lastErrors = LiveEq::computeBandErrors (difference, w, [this] (float hz) { return targetAt (hz); });
    ++errorRounds;

    // No coherence goes with these averages, so each band takes its unweighted step.
    if (LiveEq::applySteps (shownGains, lastErrors))
        gainsChanged();
}

void LiveEqProcessing::gainsChanged()
{
    ++stepsTaken;
    gainsShown();
    engine.setGraphicEQ (shownGains);
    storeGains();
}

//==================================================================================================
// The gain sets live in the model. This screen's own writes leave its notice alone: what they
// change is on screen already. A change from elsewhere is shown as restoreCorrections shows one.

void LiveEqProcessing::writeLiveEq (const Session::LiveEq& value)
{
    // Covers only notices delivered during setLiveEq; the old value returns when the scope ends.
    const juce::ScopedValueSetter<bool> own (writingLiveEq, true);
    model.setLiveEq (value);
}

// A channel without a stored set is shown flat, and nothing is written for it. The gains reach the
// engine before the switch, so an EQ being switched on does not start with the previous set.
void LiveEqProcessing::showModelGains()
{
    const auto& held = model.getLiveEq();
    const auto found = held.gains.find (currentChannel);
    shownGains = found != held.gains.end() ? found->second : Gains {};
    gainsShown();
    engine.setGraphicEQ (shownGains);

    engine.setEQEnabled (held.on);
    eqSwitchShown();
}

// The gains on screen as the current channel's set, the EQ switched on when switchOn; one write.
void LiveEqProcessing::commitGains (bool switchOn)
{
    // Works on a copy and writes it back once, so that the set and the switch change in the model
    // together.
    auto value = model.getLiveEq();
    value.gains[currentChannel] = shownGains;
    // Must be worked out before value.on changes. With switchOn false the switch stays as it is,
    // on or off.
    const bool switching = switchOn && ! value.on;
    value.on = value.on || switchOn;
    writeLiveEq (value);

    if (switching)
    {
        engine.setEQEnabled (true);
        eqSwitchShown();
    }
}

// The gains on screen into the model, unless it holds them already.
void LiveEqProcessing::storeGains()
{
    const auto& sets = model.getLiveEq().gains;
    const auto found = sets.find (currentChannel);

    // A channel without a set gets one even if it is flat; an equal set causes no write and so no
    // notice.
    if (found == sets.end() || found->second != shownGains)
        commitGains (false);
}

void LiveEqProcessing::moveBand (int band, float gainDb)
{
    // A band outside 0 to 30 is ignored. Unlike the other gain changes, this method does not call
    // gainsShown.
    if (band < 0 || band >= LiveEq::numBands)
        return;

    shownGains[static_cast<size_t> (band)] = std::clamp (gainDb, -LiveEq::gainLimitDb, LiveEq::gainLimitDb);
    engine.setGraphicEQ (shownGains);
    storeGains();
}

LiveEqProcessing::GainMap LiveEqProcessing::getCorrections() const
{
    return correctionsIn (model.getLiveEq().gains);
}

LiveEqProcessing::GainMap LiveEqProcessing::correctionsIn (const GainMap& sets)
{
    GainMap kept;

    // One band at or above the threshold, boost or cut, keeps the whole set with its small values;
    // a set without one is left out.
    for (const auto& [id, set] : sets)
        if (std::any_of (set.begin(), set.end(), [] (float g) { return std::abs (g) >= peakingUnityThresholdDb; }))
            kept.emplace (id, set);

    return kept;
}

void LiveEqProcessing::restoreCorrections (const GainMap& map, bool enableEq)
{
    // Cleared before the write, because showModelGains, run by the notice, looks up the set of
    // currentChannel.
    currentChannel.clear();
    channelSelectionShown();

    // Not this screen's own write: its notice shows the restored sets.
    model.setLiveEq ({ map, enableEq });
}

// Gives all ids the same gains in one write, then shows the first id if it is listed, otherwise no
// channel.
void LiveEqProcessing::applyRecommendation (const juce::StringArray& ids, const Gains& newGains)
{
    auto value = model.getLiveEq();
    for (const auto& id : ids)
        value.gains[id] = newGains;

    writeLiveEq (value);

    const bool listed = ! ids.isEmpty() && std::find (channelIds.begin(), channelIds.end(), ids[0]) != channelIds.end();
    currentChannel = listed ? ids[0] : juce::String();
    channelSelectionShown();

    shownGains = newGains;
    gainsShown();
    engine.setGraphicEQ (shownGains);
    // A second write, which also switches the EQ on. If the first id is not listed, or there are
    // no ids, it stores the gains under the empty id.
    commitGains (true);
}

void LiveEqProcessing::applyCorrection (const std::vector<std::pair<float, float>>& corrections)
{
    // The corrections replace the gains on screen rather than add to them.
    shownGains = {};

    for (const auto& [hz, db] : corrections)
    {
        // Corrections nearest to the same band add up, with the limit applied after each one: +8,
        // +7 and -3 dB lead to 8, 12 and then 9 dB, so their order can matter.
        auto& band = shownGains[static_cast<size_t> (LiveEq::nearestBand (hz))];
        band = std::clamp (band + db, -LiveEq::gainLimitDb, LiveEq::gainLimitDb);
    }

    gainsShown();
    engine.setGraphicEQ (shownGains);
    commitGains (true);
}

void LiveEqProcessing::selectChannelItem (int itemId)
{
    // Item 1 means no channel and item 2 is the first listed one, so item 3 gives index 1. Ids out
    // of range also mean no channel.
    const auto index = itemId - 2;
    currentChannel = index >= 0 && index < static_cast<int> (channelIds.size()) ? channelIds[static_cast<size_t> (index)]
                                                                                  : juce::String();

    // Selecting a channel only reads the model: one without a set is shown flat and still has none
    // afterwards.
    const auto& sets = model.getLiveEq().gains;
    const auto found = sets.find (currentChannel);
    shownGains = found != sets.end() ? found->second : Gains {};
    gainsShown();
    engine.setGraphicEQ (shownGains);
}

int LiveEqProcessing::currentChannelItem() const
{
    if (currentChannel.isEmpty())
        return 1;

    // The reverse of selectChannelItem, except that a channel with an empty name counts as not
    // listed and gives item 1.
    for (size_t k = 0; k < channelIds.size(); ++k)
        if (channelIds[k] == currentChannel && channelNames[k].isNotEmpty())
            return static_cast<int> (k) + 2;

    return 1;
}

void LiveEqProcessing::rebuildChannelList (const std::vector<ChannelDef>& catalogue)
{
    if (&catalogue != &listedCatalogue)
        listedCatalogue = catalogue;

    channelIds.clear();
    channelNames.clear();

    // An empty set of enabled channels means no restriction, not an empty list.
    for (const auto& channel : listedCatalogue)
        if (enabledChannels.empty() || enabledChannels.count (channel.id) > 0)
        {
            channelIds.push_back (channel.id);
            channelNames.push_back (channel.name);
        }

    // Item 1 means here that the selected channel is no longer listed, or that none was selected;
    // a stale id would go on receiving gains.
    if (currentChannelItem() == 1)
        currentChannel.clear();

    channelSelectionShown();
}

void LiveEqProcessing::setEnabledChannels (const std::set<juce::String>& enabled, const std::vector<ChannelDef>& catalogue)
{
    // Stored first, because the model's notice rebuilds the list from listedCatalogue.
    listedCatalogue = catalogue;
    model.setEnabledChannels (enabled);
}

void LiveEqProcessing::resetGains()
{
    shownGains = {};
    gainsShown();
    engine.setGraphicEQ (shownGains);

    auto value = model.getLiveEq();
    // Erases the set instead of storing a flat one, and leaves the EQ switch as it is.
    value.gains.erase (currentChannel);
    writeLiveEq (value);
}

void LiveEqProcessing::setEqOn (bool on)
{
    auto value = model.getLiveEq();
    value.on = on;
    writeLiveEq (value);

    engine.setEQEnabled (on);
    eqSwitchShown();
}

void LiveEqProcessing::setAutoEq (bool on)
{
    autoEq = on;

    // The steps act through the EQ stage, so it has to be on. Turning the automatic EQ off leaves
    // the stage on.
    if (on && ! isEqEnabled())
        setEqOn (true);
}

void LiveEqProcessing::setTransferView (bool on)
{
    transferView = on;

    // With the output off only the choice is kept, and startOutput acquires the analyser later.
    // While it runs, holdsTransferAnalyser keeps repeated calls from acquiring or releasing twice.
    if (! engine.isOutputOn())
        return;

    if (on && ! holdsTransferAnalyser)
    {
        engine.acquireTransferAnalyser();
        holdsTransferAnalyser = true;
    }
    else if (! on && holdsTransferAnalyser)
    {
        engine.releaseTransferAnalyser();
        holdsTransferAnalyser = false;
    }
}

void LiveEqProcessing::setGraphDelayItem (int itemId)
{
    graphDelayMs = graphDelays[static_cast<size_t> (std::clamp (itemId, 1, 9) - 1)];
    // The lookup starts over: until a stored spectrum is old enough again, tick uses the current
    // one.
    referenceHistory.clear();
}

void LiveEqProcessing::setSmoothingItem (int itemId)
{
    smoothingOctaves = smoothingWidths[static_cast<size_t> (std::clamp (itemId, 1, 5) - 1)];
}

void LiveEqProcessing::setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& values)
{
    model.setAppliedTarget ({ freqs, values });
}

void LiveEqProcessing::setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& values)
{
    crossoverFreqs = freqs;
    crossoverValues = values;
}

bool LiveEqProcessing::startOutput (int mode)
{
    if (! engine.startOutput (mode))
        return false;

    if (transferView && ! holdsTransferAnalyser)
    {
        engine.acquireTransferAnalyser();
        holdsTransferAnalyser = true;
    }

    return true;
}

bool LiveEqProcessing::stopOutput()
{
    if (! engine.isOutputOn())
        return false;

    // Released before the output stops. transferView is left alone, so the next startOutput
    // acquires the analyser again.
    if (holdsTransferAnalyser)
    {
        engine.releaseTransferAnalyser();
        holdsTransferAnalyser = false;
    }

    engine.stopOutput();
    return true;
}
