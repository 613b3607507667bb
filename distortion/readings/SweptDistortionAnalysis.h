#pragma once

#include "session/model/DistortionResult.h"
#include "session/model/SessionRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

// The swept distortion screen's arithmetic without GUI: what one sweep setting plays and records,
// the analysis's own floor for that setting and the rating of a result against it, and the texts
// of the headline, the octave table and the notes.
namespace SweptDistortion
{
    constexpr double sweepStartHz = 20.0;
    constexpr double sweepEndHz = 20000.0;

    // Box items (clamped to 1..3) to their values.
    int lengthMsForItem (int item);          // 1000, 2000, 4000
    float amplitudeForItem (int item);       // 0.1, 0.25, 0.5
    int outputIndexForItem (int item);       // item 1: -1 (all), item k: k - 2

    // What one sweep setting plays and records: the sweep's samples, the capture it waits for (the
    // sweep and half a second of its decay) and the room reserved beyond that so that the audio
    // thread does not grow the capture in a normal run.
    struct SweepPlan
    {
        int sweepSamples = 0;
        int targetSamples = 0;
        int reservedSamples = 0;
    };

    SweepPlan planSweep (double sampleRate, int lengthMs);

    // How long a run may wait for its capture before it is given up: the sweep plus two seconds.
    double captureTimeoutSeconds (int lengthMs);

    //==============================================================================================
    // The analysis reads a little distortion even for a perfect path, most near the sweep's start
    // (its abrupt first cycles spread into the harmonic windows): about 3 % at 24 Hz falling to
    // 0.1 % at 36 Hz for 20 Hz to 20 kHz. A reading is only believed when it stands 6 dB above what
    // the same setting reads for the sweep recorded unchanged.
    struct SweepFloor
    {
        double sampleRate = 0.0;
        int lengthMs = 0;
        double startHz = 0.0;
        double endHz = 0.0;
        std::vector<float> freqs;      // the analysis points of the perfect path
        std::vector<float> thdPct;
        std::vector<float> rubBuzzPct;
        std::vector<float> noiseThdPct;   // what its noise window reads: the sweep's own start, not noise
        std::vector<float> noiseRubPct;

        // Where the sweep's start ends: from the first point above which the perfect path reads
        // under 0.1 % everywhere. Below it, even a strong harmonic's reading carries the start's
        // spread in proportion to itself, so no reading there is stated. 0 for no floor.
        float resolvedFromHz = 0.0f;

        bool isFor (double rate, int ms, double start, double end) const noexcept;

        // The floor's reading at the point nearest to hz (within 1 %); 0 when there is none.
        float thdAt (float hz) const noexcept;
        float rubAt (float hz) const noexcept;
        float noiseThdAt (float hz) const noexcept;
        float noiseRubAt (float hz) const noexcept;
    };

    // Analyses the setting's own sweep, recorded unchanged and followed by the half second of
    // silence a capture holds. Costs one deconvolution; callers keep it per setting.
    SweepFloor measureSweepFloor (double sampleRate, int lengthMs, double startHz, double endHz);

    // A reading stands clear of the floor when it is at least twice (6 dB above) the floor there.
    constexpr float floorMargin = 2.0f;
    bool aboveFloor (float reading, float floorReading) noexcept;

    // The floor a reading at hz must clear: the larger of what the perfect path reads there and the
    // measurement's own noise floor (noiseFloorPct, below which the screen calls values the
    // measurement's limit). Above a few hundred hertz the perfect path reads next to nothing, and
    // the noise of any real take is what limits the reading.
    float thdFloorAt (const DistortionResult& result, const SweepFloor& floor, float hz) noexcept;
    float rubFloorAt (const DistortionResult& result, const SweepFloor& floor, float hz) noexcept;

    // What the screen states for point i, the same in the chart, the table, the headline and the
    // report: NaN (unrated, "-") outside the rated band, above 100 %, where the record marks it
    // unrated (a negative reading), below the floor's resolvedFromHz, or where the perfect path's
    // own reading is more than a twentieth of the reading (it adds in amplitude, so the method
    // cannot resolve that point to 10 %), or where the sweep's own spread fills the noise window
    // and the reading stands 6 dB clear neither of what that window showed nor of four times the
    // printed floor (the most the take's noise is taken to rise anywhere); 0 where the reading does
    // not stand 6 dB clear of the take's noise there (what its noise window reads less what a
    // perfect path reads in it); else the reading with that noise's power taken out. Rub&Buzz is
    // unrated wherever THD is.
    float ratedThdAt (const DistortionResult& result, const SweepFloor& floor, size_t i) noexcept;
    float ratedRubAt (const DistortionResult& result, const SweepFloor& floor, size_t i) noexcept;

    // The result as the record keeps it: the worst values the largest stated value (ratedThdAt,
    // ratedRubAt), 0 and 0 Hz when none is above 0; and each point's series marked as rated: where
    // THD is unrated, THD, H2 to H5 (and Rub&Buzz) carry Session::SweptDistortion::unratedMark,
    // where it is within the noise they are 0, and the same for Rub&Buzz on its own. The noise
    // series and every other field are kept. Rating the result again gives the same.
    DistortionResult rateAgainstFloor (DistortionResult result, const SweepFloor& floor);

    // What the chart draws: per point the stated THD and Rub&Buzz where they are above 0, and H2 to
    // H5 as read where THD is; NaN everywhere else.
    struct Stated
    {
        std::vector<float> thdPct, h2Pct, h3Pct, h4Pct, h5Pct, rubBuzzPct;
    };

    Stated statedSeries (const DistortionResult& result, const SweepFloor& floor);

    // The floor of the sweep a record was taken with, measured once per setting and kept (safe
    // from any thread); the empty floor for a record that does not know its sweep.
    std::shared_ptr<const SweepFloor> floorFor (const Session::SweptDistortion& record);

    //==============================================================================================
    // Texts.
    juce::String headlineText (const DistortionResult& result);

    // Three rows ("Hz     ", "THD%   ", "Rub%   ") of cells of 8 characters at 31.5 Hz .. 4 kHz; a
    // reading within the floor shows as 0.00, no reading or an unrated one as "-" (in both rows).
    juce::String tableText (const DistortionResult& result, const SweepFloor& floor);
    juce::String padCell (const juce::String& text);

    juce::String notesText (const DistortionResult& result);

    juce::String levelHintText();
    juce::String measuringText();
    juce::String progressText (int percent);
    juce::String deconvolutionFailedText();
    juce::String invalidResultText();
    juce::String noCaptureText();

    // Capture progress in whole percent, 0..100.
    int progressPercent (std::size_t captured, int target);
}
