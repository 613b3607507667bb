/*
 * Runs the analyser's measurement: it turns input spectra or transfer results into traces, levels,
 * ratings and advice, and announces them through change hooks. analysisTick picks one of two paths
 * by transferMode; both write currentSpectrum, but only the RTA path feeds the display grid, level
 * history, averages and EQ advice. In that path the order matters, because the advice needs the
 * noise decision and the guide needs the advice. startRunning and stopRunning bracket a
 * measurement, and the device callback supplies the sample rate.
 */
#include "analysis/rta/RtaProcessing.h"

#include "analysis/rta/RtaGrid.h"
#include "core/FractionalOctaveSmoothing.h"
#include "core/LevelText.h"
#include "core/PhaseAnalysis.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    constexpr float floorDb = -120.0f;
    // A microphone offset no larger than this is not added at all, which spares two passes over
    // the frame when there is no calibration.
    constexpr float offsetThresholdDb = 0.001f;
    constexpr float adviceThresholdDb = 1.5f;
    constexpr float narrowOctaves = 0.25f;
    constexpr float adviceLowHz = 200.0f;
    constexpr float adviceHighHz = 8000.0f;

    juce::String fixed (double value, int decimals)
    {
        return LevelText::fixed (value, decimals, LevelText::NegativeZero::keepMinus);
    }

    // Works in double so that sums over many levels keep the small ones.
    double powerOf (float db) { return std::pow (10.0, static_cast<double> (db) / 10.0); }

    std::vector<float> toVector (const RtaProcessing::Bands& bands) { return { bands.begin(), bands.end() }; }
}

// The order carries meaning: ratings ascend because ncRatingFor returns the first curve that fits,
// and updateNc picks a curve by its position. The eight limits follow the order of bandCentres.
const std::array<RtaProcessing::NcCurve, 11> RtaProcessing::ncCurves { {
    { 15, { 47, 36, 29, 22, 17, 14, 12, 11 } },
    { 20, { 51, 40, 33, 26, 22, 19, 17, 16 } },
    { 25, { 54, 44, 37, 31, 27, 24, 22, 21 } },
    { 30, { 57, 48, 41, 35, 31, 29, 28, 27 } },
    { 35, { 60, 52, 45, 40, 36, 34, 33, 32 } },
    { 40, { 64, 56, 50, 45, 41, 39, 38, 37 } },
    { 45, { 67, 60, 54, 49, 46, 44, 43, 42 } },
    { 50, { 71, 64, 58, 54, 51, 49, 48, 47 } },
    { 55, { 74, 67, 62, 58, 56, 54, 53, 52 } },
    { 60, { 77, 71, 67, 63, 61, 59, 58, 57 } },
    { 65, { 80, 75, 71, 68, 66, 64, 63, 62 } },
} };

const RtaProcessing::Bands RtaProcessing::bandCentres { 63, 125, 250, 500, 1000, 2000, 4000, 8000 };

RtaProcessing::RtaProcessing (AudioEngine& e, MicCalibration& c)
    : engine (e), correction (c)
{
    bandLevels.fill (floorDb);
    ncLabelText = u8 ("측정 NC: --");
    calibrateButtonText = u8 ("보정");
    calibrationLabelText = u8 ("보정 안 됨 (dBFS)");
    calibrationLabelTone = Tone::quiet;
    unitLabel = "dBFS";
    updateGuide();

    // The spectra of both modes have the default frame's bins.
    const auto bins = static_cast<std::size_t> ((1 << TransferSettings {}.fftOrder) / 2 + 1);
    prepareTransferSmoothing (bins, static_cast<double> (smoothingOctaves));

    // The transfer frame's own results, sized and their pages touched now and left empty: the
    // first frame of a fresh process then costs what a later one does, not a fault per page.
    for (auto* v : { &currentSpectrum, &transferPhase })
    {
        v->assign (bins, 0.0f);
        v->clear();
    }

    // The RTA frame's running power sums and this thread's powers behind them, made at the frame's
    // size on silence: the next frame overwrites them whole.
    powerPrefixSums (std::vector<float> (bins, floorDb), powerSums);
}

RtaProcessing::~RtaProcessing()
{
    // The device must never call into a destroyed object; the screen removes it on deactivation,
    // this covers a screen destroyed while it measures.
    if (callbackAdded)
        engine.getDeviceManager().removeAudioCallback (this);
}

//==================================================================================================
void RtaProcessing::analysisTick()
{
    // Only the active mode's analyser is read, so a tick never mixes results of the two.
    if (transferMode)
        transferTick();
    else
        rtaTick();
}

void RtaProcessing::rtaTick()
{
    if (! engine.getInputAnalyser().getLatest (scratch))
        return;

    // The frame is passed by value: processing changes its own copy, and scratch keeps its storage
    // for the next tick.
    processRtaFrame (scratch);
}

void RtaProcessing::processRtaFrame (std::vector<float> spectrum)
{
    const double rate = sampleRate.load();
    const bool offsetApplies = std::abs (micOffsetDb) > offsetThresholdDb;

    // The correction comes first, so the total, the bands, the smoothing and the traces are all
    // based on the corrected spectrum.
    correction.applyToSpectrum (spectrum, rate);

    // Running power sums S(0) = 0, S(k + 1) = S(k) + 10^(dB_k / 10), once per frame: the total,
    // the bands and the smoothing each read a sum of bins as one difference.
    powerPrefixSums (spectrum, powerSums);
    // The total stays without the microphone offset, because calibratePressed derives that offset
    // from it. The added 1e-20 turns a zero sum into -200 dB instead of minus infinity.
    totalLevelDb = static_cast<float> (10.0 * std::log10 (powerSums.back() + 1e-20));

    // Taken from the power sums, which describe the spectrum before smoothing; smoothed bins would
    // leak energy between neighbouring bands.
    bandLevels = octaveBandLevels (powerSums, spectrum.size());
    if (offsetApplies)
        for (auto& level : bandLevels)
            level += micOffsetDb;

    ::smoothFractionalOctave (spectrum, static_cast<double> (smoothingOctaves), SmoothingBinZero::keep, powerSums);

    // Added only after smoothing, since powerSums were made without the offset and have to match
    // the spectrum they are used with.
    if (offsetApplies)
        for (auto& db : spectrum)
            db += micOffsetDb;

    // The frame is moved away here, so code below must read currentSpectrum or displaySpectrum,
    // not spectrum.
    currentSpectrum = std::move (spectrum);
    displaySpectrum = RtaGrid::fromBins (currentSpectrum, rate);
    currentChanged (displaySpectrum);

    if (displaySpectrum.size() >= 2)
        spectrogramColumn (displaySpectrum);

    // The history holds totals without the offset, so a calibration made during a run does not
    // disturb the comparison between loud and quiet moments.
    levelHistory.push_back (totalLevelDb);
    while (levelHistory.size() > static_cast<std::size_t> (levelHistoryLength))
        levelHistory.pop_front();

    // Averages powers, not decibels: -20 dB and -40 dB give about -23 dB, where the mean of the
    // decibels would be -30. A short loud moment therefore counts by its energy.
    double sum = 0.0;
    for (const auto level : levelHistory)
        sum += powerOf (level);
    recentLevelDb = static_cast<float> (10.0 * std::log10 (sum / static_cast<double> (levelHistory.size()) + 1e-20));

    // Only a full window may set the quietest level, or a few quiet frames at the start would
    // count as the noise. The first full window becomes its own quietest, so the difference starts
    // at 0 dB.
    if (levelHistory.size() == static_cast<std::size_t> (levelHistoryLength)
        && (! hasQuietest || recentLevelDb < quietestLevelDb))
    {
        quietestLevelDb = recentLevelDb;
        hasQuietest = true;
    }

    // Decided again with each frame: the advice goes away when the signal stops and comes back
    // when it is far enough above the quietest window again.
    clearOfNoise = levelHistory.size() == static_cast<std::size_t> (levelHistoryLength) && hasQuietest
                && recentLevelDb - quietestLevelDb >= usableSnrDb;

    // These levels already contain the microphone offset, as the NC limits are sound pressure
    // levels.
    updateNc (bandLevels);

    if (averaging)
    {
        accumulateAverage (displaySpectrum);
        averageChanged (averageSpectrum);
    }

    // The average is preferred because it is steadier. This has to follow the noise decision
    // above, which updateEqAdvice checks, and come before updateGuide, which reads its results.
    updateEqAdvice (averaging && ! averageSpectrum.empty() ? averageSpectrum : displaySpectrum);
    updateGuide();
}

void RtaProcessing::updateNc (const Bands& levels)
{
    // The limits mean nothing against uncalibrated levels, so the rating is then -1.
    ncRating = calibrated ? ncRatingFor (levels) : -1;

    if (ncBoxId <= 1)
    {
        ncLabelText = u8 ("측정 NC: --");
    }
    else
    {
        if (! calibrated)
            ncLabelText = u8 ("측정 NC: 보정 후 표시");
        else if (ncRating == 99)
            ncLabelText = u8 ("측정 NC: NC-65 초과");
        else
            ncLabelText = u8 ("측정 NC: NC-") + juce::String (ncRating);

        // Box id 2 is the first curve, NC-15, and id 12 the last, NC-65; higher ids are held at
        // the last. The curve and the levels are sent even without calibration, only the rating is
        // withheld.
        const auto curve = static_cast<std::size_t> (std::min (ncBoxId - 2, static_cast<int> (ncCurves.size()) - 1));
        octaveBandsChanged (toVector (ncCurves[curve].limits), toVector (levels));
    }

    ncLabelChanged();
}

// Returns the lowest rating whose limits hold in every band; a level equal to its limit still
// passes. With 18 dB at 1 kHz and 0 dB elsewhere, NC-15 fails on its limit of 17 and NC-20 passes
// with 22. Above NC-65 the result is 99, which updateNc shows as a text of its own.
int RtaProcessing::ncRatingFor (const Bands& levels)
{
    for (const auto& curve : ncCurves)
    {
        bool within = true;
        for (std::size_t b = 0; b < levels.size(); ++b)
            within = within && ! (levels[b] > curve.limits[b]);

        if (within)
            return curve.rating;
    }

    return 99;
}

//==================================================================================================
void RtaProcessing::transferTick()
{
    auto& analyser = engine.getTransferAnalyser();

    if (! analyser.hasNewResult())
        return;

    analyser.getResult (transferResult);
    processTransferResult (transferResult);
}

void RtaProcessing::processTransferResult (const TransferResult& result)
{
    // An invalid result leaves the previous spectrum and phase in place, and no hook is called.
    if (! result.valid)
        return;

    const double rate = result.sampleRate;

    // assign reuses the storage already held, so frames of an unchanged size allocate nothing
    // here. takeSnapshot later reads this same vector in transfer mode. Unlike in the RTA path,
    // the microphone offset is not added.
    currentSpectrum.assign (result.magnitudeDb.begin(), result.magnitudeDb.end());
    correction.applyToSpectrum (currentSpectrum, rate);
    smoothFractionalOctave (currentSpectrum, rate, smoothingOctaves);
    transferMagnitudeChanged (currentSpectrum, rate);

    // The analyser's phase is already that of the aligned transfer: its reference was moved by the
    // alignment delay before the spectra were taken, so what lags is only the aligned impulse
    // response's peak (peakMs). Taking out the whole delayMs would take the alignment out twice and
    // wind the phase round at every frequency. A flagged result vouches for no peak; its phase is
    // shown as measured.
    transferPhase.assign (result.phaseDeg.begin(), result.phaseDeg.end());
    if (! result.delayOutOfRange)
        applyDelayToPhase (transferPhase, rate, static_cast<double> (result.peakMs));
    // The delay has to be gone before smoothing. A lag of 1 ms turns the phase once per 1000 Hz,
    // and a third of an octave at 8 kHz spans about 1850 Hz, so the window would average over
    // nearly two turns.
    smoothPhaseFractionalOctave (transferPhase, rate, smoothingOctaves, result.coherence);
    phaseChanged (transferPhase, result.coherence, rate);
}

//==================================================================================================
void RtaProcessing::smoothFractionalOctave (std::vector<float>& spectrum, double /*rate*/, float widthOctaves)
{
    // The bins are spaced evenly from 0 Hz, so the windows do not depend on the rate.
    ::smoothFractionalOctave (spectrum, static_cast<double> (widthOctaves), SmoothingBinZero::keep);
}

RtaProcessing::Bands RtaProcessing::octaveBandLevels (const std::vector<float>& spectrum) const
{
    std::vector<double> sums;
    // For callers that have no running sums yet; processRtaFrame passes its own and saves this
    // pass.
    powerPrefixSums (spectrum, sums);
    return octaveBandLevels (sums, spectrum.size());
}

// sums must hold bins + 1 entries, the first of them 0. Too few bins or a rate that is not
// positive leaves each band at floorDb.
RtaProcessing::Bands RtaProcessing::octaveBandLevels (const std::vector<double>& sums, std::size_t bins) const
{
    Bands levels;
    levels.fill (floorDb);

    const double rate = sampleRate.load();
    const auto n = static_cast<int> (bins);

    if (n < 4 || ! (rate > 0.0))
        return levels;
    const double spacing = (rate / 2.0) / std::max (n - 1, 1);
    // Bin 0 is left out so that a constant offset in the input adds nothing to a band. The upper
    // limit n - 1 keeps sums[hi + 1] inside the vector.
    const auto edge = [n] (double position)
    {
        return static_cast<std::size_t> (std::clamp (std::trunc (position), 1.0, static_cast<double> (n - 1)));
    };

    for (std::size_t b = 0; b < levels.size(); ++b)
    {
        const auto centre = static_cast<double> (bandCentres[b]);
        // The edges lie half an octave either side of the centre. With 16385 bins at 48 kHz the
        // spacing is 1.465 Hz, so the 1 kHz band, 707 to 1414 Hz, covers bins 482 to 965.
        const auto lo = edge (centre / std::sqrt (2.0) / spacing);
        const auto hi = edge (centre * std::sqrt (2.0) / spacing);

        // Both edge bins are included, so neighbouring bands can share one: bin 965 also opens the
        // 2 kHz band in that example. A band wholly above half the sample rate has both edges held
        // at n - 1 and stays at floorDb.
        if (lo < hi)
            levels[b] = static_cast<float> (10.0 * std::log10 (sums[hi + 1] - sums[lo] + 1e-20));
    }

    return levels;
}

//==================================================================================================
void RtaProcessing::accumulateAverage (const std::vector<float>& frame)
{
    // The cumulative average keeps one running sum instead of its frames, so its memory does not
    // grow however long the measurement lasts.
    if (averageCapacity >= cumulativeCapacity)
    {
        if (averageSum.size() < frame.size())
            averageSum.resize (frame.size(), 0.0);

        // Summed in double: in single precision a long run's sum would grow until new frames
        // hardly changed it.
        for (std::size_t j = 0; j < frame.size(); ++j)
            averageSum[j] += static_cast<double> (frame[j]);

        ++averageCount;

        averageSpectrum.assign (frame.size(), 0.0f);
        for (std::size_t j = 0; j < frame.size(); ++j)
            averageSpectrum[j] = static_cast<float> (averageSum[j] / static_cast<double> (averageCount));

        return;
    }

    averageHistory.push_back (frame);
    // At least one frame stays, so the division by count below never meets zero, even with a
    // capacity of 0.
    while (averageHistory.size() > static_cast<std::size_t> (std::max (averageCapacity, 1)))
        averageHistory.pop_front();

    // The mean of the dB values, not of the powers: the chart shows the typical level, and a
    // passing loud event moves it no more than its share of the frames.
    const auto count = static_cast<float> (averageHistory.size());
    averageSpectrum.assign (frame.size(), 0.0f);
    for (const auto& stored : averageHistory)
        for (std::size_t j = 0; j < std::min (stored.size(), averageSpectrum.size()); ++j)
            averageSpectrum[j] += stored[j] / count;
}

std::int64_t RtaProcessing::averagedFrames() const noexcept
{
    return averageCapacity >= cumulativeCapacity ? averageCount : static_cast<std::int64_t> (averageHistory.size());
}

// Empties the state of both averaging modes, then announces the empty average so that listeners do
// not keep the old one.
void RtaProcessing::clearAverage()
{
    averageHistory.clear();
    averageSpectrum.clear();
    averageSum.clear();
    averageCount = 0;
    averageChanged (averageSpectrum);
}

void RtaProcessing::setAveragingChoice (int index)
{
    averaging = index > 0;
    // Choice 0 turns averaging off, 2 averages without end, and 1 or any higher value uses the
    // last 150 frames. The average starts anew after each choice, because a window and a running
    // sum cannot be converted into each other.
    averageCapacity = index == 2 ? cumulativeCapacity : 150;
    clearAverage();
}

void RtaProcessing::setSmoothingChoice (int index)
{
    static constexpr float widths[] = { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };
    // An index outside 0..4 takes the nearest end, so -1 gives a third of an octave. The new width
    // applies from the next frame; spectra already shown are not smoothed again.
    smoothingOctaves = widths[std::clamp (index, 0, 4)];
}

//==================================================================================================
void RtaProcessing::setHighlight (Highlight h)
{
    // An empty Highlight removes the mark. Listeners are told even when nothing was shown before.
    highlight = std::move (h);
    highlightChanged (highlight);
}

void RtaProcessing::updateEqAdvice (const std::vector<float>& s)
{
    // Reset before the checks, so that an early return leaves no result of an older spectrum for
    // updateGuide to show.
    hasDeviation = false;
    hasBiggest = false;
    adviceLabel = {};

    const auto size = static_cast<std::size_t> (RtaGrid::numPoints);

    // The spectrum of the car's noise alone is no response: compared with the target it would read
    // as a deviation, a biggest difference and a gauge as confidently as a measurement does.
    if (targetOnGrid.size() != size || s.size() != size || ! clearOfNoise)
    {
        setHighlight ({});
        return;
    }

    std::vector<int> band;
    for (int i = 0; i < RtaGrid::numPoints; ++i)
    {
        const auto f = RtaGrid::frequency (i);
        // Only 200 Hz to 8 kHz is judged. Differences outside that range affect neither the
        // deviation nor the choice of the biggest one.
        if (f >= adviceLowHz && f <= adviceHighHz)
            band.push_back (i);
    }

    if (band.empty())
    {
        setHighlight ({});
        return;
    }

    const auto at = [] (int i) { return static_cast<std::size_t> (i); };

    // The mean difference is taken out so that only the shape counts: a spectrum lying 10 dB above
    // the target at each point has a deviation of 0. Playing louder therefore does not change the
    // advice.
    double offset = 0.0;
    for (const auto i : band)
        offset += static_cast<double> (s[at (i)] - targetOnGrid[at (i)]);
    offset /= static_cast<double> (band.size());

    std::vector<float> d (size, 0.0f);
    double squares = 0.0;
    for (const auto i : band)
    {
        d[at (i)] = static_cast<float> (static_cast<double> (s[at (i)] - targetOnGrid[at (i)]) - offset);
        squares += static_cast<double> (d[at (i)]) * static_cast<double> (d[at (i)]);
    }

    // The root mean square of what is left: +2 dB on one half of the points and -2 dB on the other
    // gives 2 dB.
    deviationDb = static_cast<float> (std::sqrt (squares / static_cast<double> (band.size())));
    hasDeviation = true;

    int largest = band.front();
    // Only a strictly larger value replaces the choice, so of two equal differences the lower
    // frequency wins.
    for (const auto i : band)
        if (std::abs (d[at (i)]) > std::abs (d[at (largest)]))
            largest = i;

    const float m = d[at (largest)];
    // A run keeps the sign of the biggest difference and more than half its size: around a dip of
    // -6 dB it goes on while the points lie below -3 dB. The range is tested first, because the
    // loops below step one point past the band and d must not be read there.
    const auto sameRun = [&] (int i)
    {
        return i >= band.front() && i <= band.back() && (d[at (i)] < 0.0f) == (m < 0.0f)
            && std::abs (d[at (i)]) > std::abs (m) / 2.0f;
    };

    int left = largest, right = largest;
    while (sameRun (left - 1))
        --left;
    while (sameRun (right + 1))
        ++right;

    biggestFrequencyHz = RtaGrid::frequency (largest);
    biggestDifferenceDb = m;
    // Measured to the point after the run, so that a single point is one grid step wide, about
    // 0.021 octaves, and not zero. Runs of up to 12 points count as narrow.
    biggestWidthOctaves = std::log2 (RtaGrid::frequency (right + 1) / RtaGrid::frequency (left));
    // A difference under 1.5 dB is not worth a mark, but deviationDb stays valid for the gauge and
    // the guide.
    hasBiggest = std::abs (m) >= adviceThresholdDb;

    if (! hasBiggest)
    {
        setHighlight ({});
        return;
    }

    const bool narrow = biggestWidthOctaves < narrowOctaves;
    if (m < 0.0f)
        adviceLabel = narrow ? u8 ("EQ보다 위치·위상 확인") : u8 ("넓은 딥 · 부스트는 +3 dB 이내로");
    else
        adviceLabel = narrow ? u8 ("좁은 봉우리 · 공진 확인 후 좁은 컷") : u8 ("EQ로 줄이기 좋음");

    Highlight h;
    h.shown = true;
    h.frequencyHz = biggestFrequencyHz;
    // The measured level, not the difference, so that the mark lies on the spectrum it was taken
    // from.
    h.levelDb = s[at (largest)];
    h.tone = Tone::warning;
    h.label = formatFrequency (biggestFrequencyHz) + " " + formatSignedDb (m) + u8 (" dB · ") + adviceLabel;
    setHighlight (std::move (h));
}

//==================================================================================================
void RtaProcessing::clearResults()
{
    // Forgets measured data only: the target, the calibration, the averaging choice and the NC
    // choice remain. The data is emptied before the hooks run, so a listener that reads back sees
    // the cleared state, and updateGuide comes last because it depends on all of it.
    currentSpectrum.clear();
    displaySpectrum.clear();
    levelHistory.clear();
    hasQuietest = false;
    clearOfNoise = false;
    totalLevelDb = recentLevelDb = floorDb;
    bandLevels.fill (floorDb);
    hasDeviation = false;
    hasBiggest = false;
    adviceLabel = {};

    currentChanged (displaySpectrum);
    clearAverage();
    setHighlight ({});
    ncRating = -1;
    ncLabelText = u8 ("측정 NC: --");
    ncLabelChanged();
    octaveBandsChanged ({}, {});
    updateGuide();
}

//==================================================================================================
void RtaProcessing::takeSnapshot (int slot)
{
    if (transferMode)
    {
        // In this mode slot 0 is one snapshot and any other slot the second. With no result yet,
        // control falls through to the message at the end.
        if (! currentSpectrum.empty())
        {
            if (slot == 0)
                transferSnapshotTaken (3, currentSpectrum, 0xff8c6bff, "Snap A");
            else
                transferSnapshotTaken (4, currentSpectrum, 0xff93a0b0, "Snap B");
            return;
        }
    }
    else
    {
        // Takes the same spectrum the EQ advice is based on: the average if there is one, else the
        // latest frame.
        const auto& source = averaging && ! averageSpectrum.empty() ? averageSpectrum : displaySpectrum;
        if (! source.empty())
        {
            snapshotTaken (slot, source);
            return;
        }
    }

    // The hint borrows the NC label, and the next RTA frame's updateNc writes over it.
    ncLabelText = u8 ("먼저 측정을 시작하세요");
    ncLabelChanged();
}

//==================================================================================================
void RtaProcessing::setTargetCurve (const std::vector<float>& frequencies, const std::vector<float>& levelsDb)
{
    // The grid copy serves the comparison, while the hook below receives the points as they were
    // given. A curve of fewer than two points clears the target on the grid.
    targetOnGrid = frequencies.size() > 1 && levelsDb.size() > 1 ? RtaGrid::fromCurve (frequencies, levelsDb)
                                                                 : std::vector<float> {};
    targetChanged (frequencies, levelsDb);

    // The last spectrum outlives stopRunning, so a target chosen after a measurement is compared
    // with it at once instead of waiting for another frame.
    if (! displaySpectrum.empty())
        updateEqAdvice (averaging && ! averageSpectrum.empty() ? averageSpectrum : displaySpectrum);

    updateGuide();
}

void RtaProcessing::fetchTargetIfMissing()
{
    // A target already set is kept, and without a source function there is nothing to ask.
    if (! targetOnGrid.empty() || ! getTargetCurve)
        return;

    std::vector<float> frequencies, levels;
    if (getTargetCurve (frequencies, levels) && ! frequencies.empty())
        setTargetCurve (frequencies, levels);
}

void RtaProcessing::setMicCalibration (bool isCalibrated, float offsetDb)
{
    calibrated = isCalibrated;
    // Without calibration the offset is forced to 0, so later frames return to plain dBFS whatever
    // value was passed.
    micOffsetDb = isCalibrated ? offsetDb : 0.0f;

    calibrateButtonText = calibrated ? u8 ("보정 지우기") : u8 ("보정");
    if (calibrated)
    {
        calibrationLabelText = u8 ("보정값 ") + fixed (static_cast<double> (micOffsetDb), 1) + u8 (" dB  (dB SPL)");
        calibrationLabelTone = Tone::good;
    }
    else
    {
        calibrationLabelText = u8 ("보정 안 됨 (dBFS)");
        calibrationLabelTone = Tone::quiet;
    }

    unitLabel = calibrated ? "dB SPL" : "dBFS";
    calibrationChanged();

    // The averaged frames contain the old offset; mixing them with new ones would give levels on
    // neither scale.
    clearAverage();
    updateGuide();
}

void RtaProcessing::calibratePressed (float referenceLevelDb)
{
    // The button works both ways: on a calibrated screen it removes the calibration and needs no
    // signal for that.
    if (calibrated)
    {
        setMicCalibration (false, 0.0f);
        return;
    }

    // Below -80 dB there is no real reference tone, and an offset taken from it would lift the
    // noise to the reference level. The label explains the refusal and the calibration state stays
    // as it was.
    if (! running || totalLevelDb < -80.0f)
    {
        calibrationLabelText = u8 ("기준 신호를 먼저 재생하세요 (입력 없음)");
        calibrationLabelTone = Tone::warning;
        calibrationChanged();
        return;
    }

    // With a reference of 94 dB and a measured total of -26 dB the offset is 120 dB, which makes
    // the same tone read 94 afterwards.
    setMicCalibration (true, referenceLevelDb - totalLevelDb);
}

//==================================================================================================
void RtaProcessing::updateGuide()
{
    // Gauges start out empty on each call, so one whose condition no longer holds disappears
    // instead of keeping an old value.
    snrGauge = {};
    inputGauge = {};
    deviationGauge = {};

    // The level gauges need a full window from a running measurement, the same condition under
    // which the noise decision can hold.
    if (running && ! transferMode && levelHistory.size() == static_cast<std::size_t> (levelHistoryLength))
    {
        if (hasQuietest)
        {
            const float s = std::max (recentLevelDb - quietestLevelDb, 0.0f);
            // 40 dB fills the gauge, so a difference of 20 dB fills half of it.
            snrGauge = { true, s / 40.0f, fixed (static_cast<double> (s), 0), s >= goodSnrDb ? Tone::good : s >= usableSnrDb ? Tone::warning : Tone::bad };
        }

        const float level = recentLevelDb;
        // -60 dB is the empty end and 0 dB the full one, so -30 dB reads 0.5. Both directions are
        // marked: over -1 dB is bad, while over -6 dB or under -50 dB is a warning.
        inputGauge = { true, (level + 60.0f) / 60.0f, fixed (static_cast<double> (level), 0),
                       level > -1.0f ? Tone::bad : (level > -6.0f || level < -50.0f) ? Tone::warning : Tone::good };
    }

    if (hasDeviation && ! transferMode)
    {
        const float d = deviationDb;
        // A smaller deviation fills more: 3 dB gives 0.67. The lower limit of 0.08 keeps a sliver
        // visible when the deviation is 9 dB or more.
        deviationGauge = { true, std::max (1.0f - d / 9.0f, 0.08f), fixed (static_cast<double> (d), 1),
                           d <= 3.0f ? Tone::good : d <= 6.0f ? Tone::warning : Tone::bad };
    }

    const auto d = fixed (static_cast<double> (deviationDb), 1);

    // The first case that applies wins, and the order follows what the later ones need: a
    // spectrum, then a target, then enough signal over the noise. Only after these do the
    // deviation and the biggest difference hold values worth wording.
    if (transferMode)
    {
        guideText = u8 ("전달함수 모드는 핑크노이즈를 재생하며 응답·위상·코히런스를 봅니다.");
        guideLink = {};
        guideButtonText = {};
    }
    else if (displaySpectrum.empty())
    {
        guideText = u8 ("측정 시작을 누르면 결과와 다음 할 일을 알려 드려요.");
        guideLink = {};
        guideButtonText = {};
    }
    else if (targetOnGrid.empty())
    {
        guideText = u8 ("목표 곡선이 없어 편차를 계산할 수 없어요. 목표 곡선을 먼저 고르세요.");
        guideLink = "target";
        guideButtonText = u8 ("목표 곡선 고르기 →");
    }
    else if (! clearOfNoise)
    {
        // The gauge takes the quietest moment of this run as the noise: a run started with the
        // signal already playing reads no difference, hence the order of the two steps.
        guideText = u8 ("신호 대 소음이 ") + fixed (static_cast<double> (usableSnrDb), 0)
                  + u8 (" dB 미만이라 조언하지 않아요. 조용할 때 시작한 뒤 핑크노이즈를 재생하세요.");
        guideLink = {};
        guideButtonText = {};
    }
    else if (hasBiggest && biggestDifferenceDb < 0.0f && biggestWidthOctaves < narrowOctaves)
    {
        // Comes before the general advice on deviation, so a large mean deviation does not send
        // the user to the equaliser while a narrow dip is the biggest difference.
        guideText = u8 ("가장 큰 차이가 좁고 깊은 딥이에요. EQ보다 타임 얼라인먼트에서 극성과 도달 시간을 먼저 확인하세요.");
        guideLink = "sweep";
        guideButtonText = u8 ("타임 얼라인먼트 열기 →");
    }
    else if (hasDeviation && deviationDb > 3.0f)
    {
        guideText = u8 ("목표와 평균 ") + d + u8 (" dB 차이예요. EQ 자동 추천으로 넓은 차이부터 맞춰 보세요.");
        guideLink = "eq_recommend";
        guideButtonText = u8 ("EQ 자동 추천 열기 →");
    }
    else
    {
        guideText = u8 ("목표 곡선에 잘 맞아요 (평균 ") + d + u8 (" dB). 목표 대비 점수에서 최종 확인하세요.");
        guideLink = "spl";
        guideButtonText = u8 ("목표 대비 점수 열기 →");
    }

    guideChanged();
}

//==================================================================================================
void RtaProcessing::startRunning()
{
    // A second start would add the callback or take hold of the transfer analyser again, while
    // stopRunning gives it back once.
    if (running)
        return;

    running = true;

    if (transferMode)
    {
        engine.startOutput (AudioEngine::pinkNoise);
        engine.acquireTransferAnalyser();
    }
    else
    {
        // The quietest level belongs to one run; one kept from an earlier run could make plain
        // noise look like a signal. It is cleared before the new run's first frame arrives.
        levelHistory.clear();
        hasQuietest = false;
        clearOfNoise = false;
        fetchTargetIfMissing();
        // The device manager calls audioDeviceAboutToStart at once if a device is already open,
        // and that brings in the sample rate the frames need.
        engine.getDeviceManager().addAudioCallback (this);
        callbackAdded = true;
    }
}

void RtaProcessing::stopRunning()
{
    // transferMode must still have the value it had in startRunning; otherwise the wrong half is
    // undone, and the output or the callback stays active.
    if (! running)
        return;

    running = false;

    if (transferMode)
    {
        engine.stopOutput();
        engine.releaseTransferAnalyser();
    }
    else if (callbackAdded)
    {
        engine.getDeviceManager().removeAudioCallback (this);
        callbackAdded = false;
    }

    // With running now false the two level gauges go out, while the spectrum, the deviation and
    // the advice remain readable.
    updateGuide();
}

//==================================================================================================
juce::String RtaProcessing::formatFrequency (float hz)
{
    return LevelText::hertz (static_cast<double> (hz));
}

juce::String RtaProcessing::formatSignedDb (float db)
{
    // The sign is written separately and the number formatted from its absolute value, so it never
    // carries two signs. Zero reads +0.0.
    return (db >= 0.0f ? juce::String ("+") : u8 ("\xe2\x88\x92")) + fixed (std::abs (static_cast<double> (db)), 1);
}

//==================================================================================================
void RtaProcessing::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                      int numOutputChannels, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext&)
{
    // The device manager mixes every callback's output; silence here leaves the engine's alone.
    for (int ch = 0; ch < numOutputChannels; ++ch)
        if (outputChannelData[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[ch], numSamples);
}

void RtaProcessing::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Stored atomically, as the device side writes it while the analysis reads it. Each frame
    // loads it again, so a device restarted at another rate is followed without restarting the
    // measurement.
    if (device != nullptr)
        sampleRate.store (device->getCurrentSampleRate());
}
