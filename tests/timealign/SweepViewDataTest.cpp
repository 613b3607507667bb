// What the time-alignment screen's views show of its results (timealign/SweepViewData): the
// displayed curves, the records of the lanes, car plan, cards and DSP values card, and the charts'
// curves with the impulse chart's span.
#include "core/PhaseAnalysis.h"
#include "core/Utf8.h"
#include "tests/timealign/SweepStoreSupport.h"
#include "timealign/SweepViewData.h"
#include "timealign/sweep/SweepAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_view_data_test
{

namespace
{
    // The defaults make a take without any warning. Fields are filled by position, so a row that
    // changes a late one, such as snrDb, has to spell out those before it.
    struct Take
    {
        const char* id;
        float delayMs = 5.0f;
        float clarity = 0.9f;
        bool positive = true;
        bool clipped = false;
        bool visible = true;
        float snrDb = 40.0f;
    };

    // The round trip of the loopback calibration in use, which every take of a Store had taken off.
    constexpr float calibratedMs = 5.0f;

    // A store with these results; every channel is listed as "Ch <id>" and enabled.
    struct Store : sweeptest::OwnModel, SweepStore
    {
        // Bases are built in the order they are listed, so OwnModel's model exists by the time
        // SweepStore is handed it. With the two swapped, the store would get an object not yet
        // built.
        explicit Store (const std::vector<Take>& takes)
            : SweepStore (model)
        {
            for (const auto& t : takes)
            {
                ChannelData data;
                data.delayMs = t.delayMs;
                data.clarity = t.clarity;
                data.polarityPositive = t.positive;
                data.clipped = t.clipped;
                data.visible = t.visible;
                data.snrDb = t.snrDb;
                // The same value viewsOf passes as the calibration in use. A take with another
                // latency would show a request to measure again where the tests expect a distance.
                data.latencyMs = calibratedMs;
                storeResult (t.id, data);
                // A stored result alone reaches the charts; the cards, speakers and lanes need the
                // channel listed and enabled as well.
                list (t.id);
            }
        }

        void list (const char* id)
        {
            channels.push_back ({ id, "Ch " + juce::String (id), 0xff112233 });
            // The set is replaced as a whole, so the new id is added to a copy of the current one.
            // Setting just this id would switch off the channels listed before it.
            auto enabled = getEnabledChannels();
            enabled.insert (id);
            setEnabledChannels (enabled);
        }

        // The channel's take (a blank one when it has none) changed and stored again; the take as stored.
        ChannelData edit (const juce::String& id, const std::function<void (ChannelData&)>& change)
        {
            // Works on a copy, so a change counts only once it is stored again, and fields the
            // change leaves alone keep their values. An unknown id gets a result but is not
            // listed, which is how the tests make results that only the charts show.
            auto data = takeOf (id).value_or (ChannelData {});
            change (data);
            storeResult (id, data);
            return data;
        }
    };

    // Finds no channel, so the speakers take their fallback label, driver type and side.
    const SweepViewData::ChannelLookup noCatalogue = [] (const juce::String&) -> const ChannelDef* { return nullptr; };

    SweepViewData::ChannelViews viewsOf (const SweepStore& store, bool loopbackValid = true,
                                         const std::map<juce::String, int>& outputs = {})
    {
        // An invalid loopback is passed as no calibration at all, not as a latency of zero. The
        // time offset is zero here; tests that need another call channelViews themselves.
        return SweepViewData::channelViews (store, outputs, 0.0f, loopbackValid ? std::optional<float> (calibratedMs) : std::nullopt,
                                            noCatalogue);
    }

    // A curve of n bins that alternates between base + swing and base - swing.
    std::vector<float> zigzag (size_t n, float base, float swing)
    {
        std::vector<float> v (n);
        // Even bins lie above the base and odd ones below: a base of -10 with a swing of 3 gives
        // -7, -13, -7 and so on.
        for (size_t i = 0; i < n; ++i)
            v[i] = base + ((i % 2) == 0 ? swing : -swing);
        return v;
    }

    // The largest minus the smallest value of bins first..last.
    float spread (const std::vector<float>& v, size_t first, size_t last)
    {
        // The end iterator is exclusive, hence the + 1 that takes bin last in. The curve must have
        // more than last bins.
        const auto [lo, hi] = std::minmax_element (v.begin() + (long) first, v.begin() + (long) last + 1);
        return *hi - *lo;
    }

    float wrapDegrees (double deg)
    {
        // fmod keeps the sign of its input, so negative results are lifted by one turn. For -190
        // degrees: -190 + 180 = -10, lifted to 350, less 180 gives 170.
        double w = std::fmod (deg + 180.0, 360.0);
        if (w < 0.0)
            w += 360.0;
        return static_cast<float> (w - 180.0);
    }

    // The circular distance of two angles in degrees.
    float angleApart (float a, float b)
    {
        // The difference is wrapped before its size is taken, so 179 and -179 are 2 degrees apart,
        // not 358.
        return std::abs (wrapDegrees (static_cast<double> (a) - static_cast<double> (b)));
    }
}

//==================================================================================================
// Channel views

TEST (SweepViewData, CardsSpeakersAndLanesFollowEachResultsStateAndTheLatestArrival)
{
    Store store ({
        { "a", 5.00f },                                          // the latest arrival
        { "b", 3.75f, 0.9f, true, false, false, 41.5f },         // 1.25 ms earlier, curves hidden
        { "c", 4.00f, 0.25f, false },                            // exactly 0.25: uncertain, never inverted
        { "d", 4.50f, 0.26f, false },                            // certain and inverted
        { "e", 4.00f, 0.9f, true, true },                        // clipped
        { "f", 4.00f, 0.1f, false, true },                       // clipped and uncertain
    });
    store.list ("n");                                            // enabled, not measured

    // Switched off: drawn on the charts only, and it would be the latest arrival if it counted.
    store.edit ("z", [] (SweepStore::ChannelData& d) { d.delayMs = 9.0f; });
    // Pushed directly because list() would enable the channel too. If it counted, its 9 ms would
    // turn the +0.00 ms of channel a into +4.00 ms.
    store.channels.push_back ({ "z", "Ch z", 0 });

    struct Expected
    {
        const char* id;
        int card;
        const char* cardDelay;
        const char* snr;
        int speaker;
        const char* speakerDelay;
        bool inverted, uncertain, clipped, hidden;
    };

    // The delay to add is the latest enabled arrival less the channel's own: 5.00 - 4.50 = 0.50
    // for d. Clipping outranks polarity on the card and the speaker, so f reads as an overload,
    // while its lane still carries both flags. A clipped take shows no delay, as it has to be
    // measured again. Hiding the curves of b changes neither its state nor its delay.
    const Expected expected[] = {
        { "a", ChannelCards::Done, "+0.00 ms", "SNR 40 dB", CarPlanView::Done, "+0.00", false, false, false, false },
        { "b", ChannelCards::Done, "+1.25 ms", "SNR 42 dB", CarPlanView::Done, "+1.25", false, false, false, true },
        { "c", ChannelCards::CheckPolarity, "+1.00 ms", "SNR 40 dB", CarPlanView::Warning, "+1.00", false, true, false, false },
        { "d", ChannelCards::PolarityReversed, "+0.50 ms", "SNR 40 dB", CarPlanView::Reversed, "+0.50", true, false, false, false },
        { "e", ChannelCards::Overload, "재측정", "SNR 40 dB", CarPlanView::Warning, "", false, false, true, false },
        { "f", ChannelCards::Overload, "재측정", "SNR 40 dB", CarPlanView::Warning, "", false, true, true, false },
        { "n", ChannelCards::Waiting, "- ms", "누르면 측정", CarPlanView::None, "", false, false, false, false },
    };

    const auto views = viewsOf (store);
    // Seven channels: n counts although it has no take, z does not because it is switched off.
    const size_t count = std::size (expected);
    ASSERT_EQ (views.cards.size(), count);
    ASSERT_EQ (views.speakers.size(), count);
    ASSERT_EQ (views.lanes.size(), count);

    for (size_t i = 0; i < count; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        const auto& card = views.cards[i];
        const auto& speaker = views.speakers[i];
        const auto& lane = views.lanes[i];

        EXPECT_EQ (card.id, e.id);
        EXPECT_EQ (card.name, "Ch " + juce::String (e.id));
        EXPECT_EQ (card.state, e.card);
        EXPECT_EQ (card.delayText, u8 (e.cardDelay));
        EXPECT_EQ (card.snrText, u8 (e.snr));
        EXPECT_EQ (card.hidden, e.hidden);
        EXPECT_EQ (speaker.id, e.id);
        EXPECT_EQ (speaker.state, e.speaker);
        EXPECT_EQ (speaker.delayText, e.speakerDelay);
        EXPECT_EQ (lane.inverted, e.inverted);
        EXPECT_EQ (lane.uncertain, e.uncertain);
        EXPECT_EQ (lane.clipped, e.clipped);
        EXPECT_EQ (lane.hidden, e.hidden);
        // A channel without a take is the one case that waits; a clipped take still counts as a
        // result on its lane.
        EXPECT_EQ (lane.hasResult, e.card != ChannelCards::Waiting);
    }

    // The lane holds the delay as a number, which the card and the speaker show as text.
    EXPECT_FLOAT_EQ (views.lanes[1].delayToAddMs, 1.25f);

    // The DSP values card lists the measured enabled channels only.
    ASSERT_EQ (views.dspRows.size(), count - 1);
    // The rows keep the order of the channel list. Clipped takes have theirs too, so n alone is
    // missing, which makes one row fewer than there are cards.
    EXPECT_EQ (views.dspRows.front().name, "Ch a");
    EXPECT_EQ (views.dspRows.back().name, "Ch f");
}

TEST (SweepViewData, WithoutAnyResultEveryViewWaitsAndTheChartsAreEmpty)
{
    Store store ({});
    store.list ("a");
    store.list ("b");

    const auto views = viewsOf (store);
    ASSERT_EQ (views.cards.size(), 2u);

    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (views.cards[i].delayText, "- ms");
        EXPECT_EQ (views.cards[i].snrText, u8 ("누르면 측정"));
        EXPECT_TRUE (views.cards[i].distanceText.isEmpty());
        EXPECT_EQ (views.speakers[i].state, CarPlanView::None);
        EXPECT_FALSE (views.lanes[i].hasResult);
        EXPECT_TRUE (views.lanes[i].ir.empty());
        // There is no take to read a rate from, so the lane holds 48000.
        EXPECT_EQ (views.lanes[i].sampleRate, 48000.0);
        // With no arrival to compare with, the delay to add stays at zero.
        EXPECT_EQ (views.lanes[i].delayToAddMs, 0.0f);
    }

    EXPECT_TRUE (views.dspRows.empty());

    const auto curves = SweepViewData::chartCurves (store, 0.0f);
    EXPECT_TRUE (curves.impulse.empty());
    EXPECT_TRUE (curves.magnitude.empty());
    EXPECT_TRUE (curves.phase.empty());
    // No span at all rather than one from 0 to 0, which could be mistaken for an arrival at zero.
    EXPECT_FALSE (curves.timeSpan.has_value());
}

TEST (SweepViewData, DistanceOnlyForAMeasuredArrivalInsideTheCarWithAValidLoopback)
{
    struct Case
    {
        float delayMs;
        bool loopbackValid;
        const char* text;
    };

    // Sound covers 0.343 m in a millisecond: 10 ms gives 3.43 m, and 19.99 ms gives 6.857, shown
    // as 6.86. Both limits are exclusive, so 0 and 20 ms show nothing.
    const Case cases[] = {
        { 10.0f, true, "≈3.43 m" },
        { 10.0f, false, "" },
        { 0.0f, true, "" },
        { 20.0f, true, "" },
        { 19.99f, true, "≈6.86 m" },
        { -0.5f, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.delayMs) + (c.loopbackValid ? " valid" : " invalid"));
        Store store ({ { "a", c.delayMs } });
        EXPECT_EQ (viewsOf (store, c.loopbackValid).cards.front().distanceText, u8 (c.text));
    }
}

// A distance only from a take whose delay had the calibration in use taken off: a take made before
// it (the driver's latency taken off), under another calibration or with an unknown latency asks to
// be measured again; without a calibration in use no card says anything of distance.
TEST (SweepViewData, DistanceOnlyFromATakeMeasuredWithTheCalibrationInUse)
{
    const auto again = u8 ("다시 측정하세요");
    struct Case
    {
        const char* what;
        std::optional<float> takenOffMs, calibrationMs;
        float delayMs;
        juce::String text;
    };

    // The latency taken off must match the calibration within a tolerance, which the rows pin
    // between 0.04 and 0.06 ms. This is checked before the range: 25 ms under no calibration asks
    // for a new measurement instead of staying blank. Without the check, 6.12 ms would pass for
    // 2.10 m, although 5.333 ms of it is latency and the true 0.787 ms is about 0.27 m.
    const Case cases[] = {
        { "the calibration in use", calibratedMs, calibratedMs, 0.79f, u8 ("≈0.27 m") },
        { "the same calibration made again", calibratedMs + 0.04f, calibratedMs, 0.79f, u8 ("≈0.27 m") },
        { "before the calibration", 0.0f, 5.333f, 6.12f, again },
        { "under another calibration", calibratedMs, calibratedMs + 0.06f, 0.79f, again },
        { "latency unknown", std::nullopt, calibratedMs, 0.79f, again },
        { "before the calibration, out of the car", 0.0f, 5.333f, 25.0f, again },
        { "no calibration in use", 0.0f, std::nullopt, 6.12f, "" },
        { "no calibration, latency unknown", std::nullopt, std::nullopt, 6.12f, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Store store ({ { "a", c.delayMs } });
        // The Store constructor gives its takes the calibration in use, so the row's latency, or
        // its absence, has to be written afterwards.
        store.edit ("a", [&] (SweepStore::ChannelData& d) { d.latencyMs = c.takenOffMs; });
        const auto views = SweepViewData::channelViews (store, {}, 0.0f, c.calibrationMs, noCatalogue);
        EXPECT_EQ (views.cards.front().distanceText, c.text);
        // A lone channel is its own latest arrival, so nothing is added whatever its latency.
        EXPECT_EQ (views.cards.front().delayText, "+0.00 ms") << "the delay to add is the table's, as before";
    }
}

TEST (SweepViewData, OutputAssignmentReadsOneBased)
{
    Store store ({ { "a" }, { "b" } });
    store.list ("n");

    // The map counts outputs from zero, so 2 reads "Out 3". Output 0 is a real assignment and
    // reads "Out 1"; a missing entry, as for a, leaves the text empty. The entry for "gone"
    // matches no listed channel and has no effect.
    const auto views = viewsOf (store, true, { { "b", 2 }, { "n", 0 }, { "gone", 5 } });
    EXPECT_EQ (views.cards[0].outputText, "");
    EXPECT_EQ (views.cards[1].outputText, "Out 3");
    EXPECT_EQ (views.cards[2].outputText, "Out 1");
}

TEST (SweepViewData, SpeakersTakeTheirPlaceFromTheCatalogueAndFallBackToTheName)
{
    Store store ({ { "tw_l" }, { "mystery" } });

    ChannelDef def;
    def.id = "tw_l";
    def.name = "Tweeter L";
    def.group = "Rear Left";
    def.driverType = 0;
    def.side = 0;
    // Hands out a pointer to the local def, which therefore has to outlive the channelViews call.
    const SweepViewData::ChannelLookup lookup = [&def] (const juce::String& id) { return id == def.id ? &def : nullptr; };
    const auto views = SweepViewData::channelViews (store, {}, 0.0f, calibratedMs, lookup);
    ASSERT_EQ (views.speakers.size(), 2u);

    const auto& known = views.speakers[0];
    // Compared with CarPlanView's own result: the test pins that the catalogue entry is used, not
    // how a label is worded.
    EXPECT_EQ (known.label, CarPlanView::speakerLabel (def));
    EXPECT_EQ (known.driverType, 0);
    EXPECT_EQ (known.side, 0);
    EXPECT_EQ (known.group, "Rear Left");

    const auto& unknown = views.speakers[1];
    EXPECT_EQ (unknown.label, "Ch mystery");
    // The fallback numbers differ from the zeros of the known speaker, so an unknown channel
    // cannot pass for driver type 0 on side 0.
    EXPECT_EQ (unknown.driverType, 5);
    EXPECT_EQ (unknown.side, 3);
    EXPECT_TRUE (unknown.group.isEmpty());
}

TEST (SweepViewData, LaneCarriesTheResponseItsFirstLargestPeakAndTheArrivalLessTheOffset)
{
    Store store ({ { "a", 12.0f } });
    const auto data = store.edit ("a", [] (SweepStore::ChannelData& d)
    {
        // The peak is found by size without sign: -1.0 at index 1 ties with 1.0 at index 2, and
        // the earlier one wins.
        d.ir = { 0.2f, -1.0f, 1.0f, 0.0f };
        d.sampleRate = 44100.0;
    });

    const auto lanes = SweepViewData::channelViews (store, {}, 2.5f, calibratedMs, noCatalogue).lanes;
    ASSERT_EQ (lanes.size(), 1u);
    EXPECT_EQ (lanes[0].ir, data.ir);
    // Compared with the store's own take, because data is the copy edit returned and has storage
    // of its own.
    EXPECT_EQ (lanes[0].ir.data(), sweeptest::resultOf (store, "a").ir.data()) << "a copy of the take's curve";
    EXPECT_EQ (lanes[0].sampleRate, 44100.0);
    EXPECT_EQ (lanes[0].peakIndex, 1);
    // The arrival of 12.0 ms less the offset of 2.5 ms. The peak's index plays no part in its
    // time.
    EXPECT_FLOAT_EQ (lanes[0].peakTimeMs, 9.5f);
}

//==================================================================================================
// Displayed curves

TEST (SweepViewData, WithoutSmoothingTheArrivalFreeModeShowsTheStoredCurves)
{
    SweepStore::ChannelData data;
    data.magnitudeDb = zigzag (512, -10.0f, 3.0f);
    data.phaseDeg = zigzag (512, 100.0f, 20.0f);
    // Not zero, so a phase rotated by the arrival by mistake would differ from the stored one.
    data.peakTimeMs = 3.0f;
    // One value against 512 bins: the old curve must be replaced in length as well as in content.
    data.displayMagnitudeDb = { 1.0f };   // left from an earlier choice

    SweepViewData::applyDisplayOptions (data, 0.0, SweepViewData::phaseWithoutArrival);
    EXPECT_EQ (data.displayMagnitudeDb, data.magnitudeDb);
    EXPECT_EQ (data.displayPhaseDeg, data.phaseDeg);
}

TEST (SweepViewData, SmoothingFlattensBothCurvesInTheArrivalFreeMode)
{
    SweepStore::ChannelData data;
    data.magnitudeDb = zigzag (4097, -10.0f, 3.0f);
    data.phaseDeg = zigzag (4097, 100.0f, 20.0f);
    data.peakTimeMs = 3.0f;

    SweepViewData::applyDisplayOptions (data, 1.0 / 6.0, SweepViewData::phaseWithoutArrival);

    // Far up, a sixth of an octave spans hundreds of bins: the magnitude's +-3 dB zigzag flattens,
    // and the phase moves inside its own +-20 degree band (averaged, not rotated by the arrival).
    EXPECT_LT (spread (data.displayMagnitudeDb, 2500, 3500), 1.0f);

    // An untouched phase would pass the band check below, as its values lie exactly 20 degrees
    // from 100. Counting the bins that changed shows that smoothing took place, and more than 500
    // of the 1001 have to.
    size_t phaseMoved = 0;
    for (size_t i = 2500; i <= 3500; ++i)
    {
        // The extra 0.01 degree leaves room for float rounding at the edge of the band.
        EXPECT_LE (angleApart (data.displayPhaseDeg[i], 100.0f), 20.01f) << "bin " << i;
        if (data.displayPhaseDeg[i] != data.phaseDeg[i])
            ++phaseMoved;
    }
    EXPECT_GT (phaseMoved, 500u);
}

TEST (SweepViewData, MeasuredPhaseModePutsThePeakRotationBackAndSmoothsOnlyTheMagnitude)
{
    // The phase must come out the same with and without smoothing; the magnitude alone follows the
    // octaves.
    for (const double octaves : { 0.0, 1.0 / 6.0 })
    {
        SCOPED_TRACE (octaves);
        SweepStore::ChannelData data;
        data.sampleRate = 48000.0;
        data.magnitudeDb = zigzag (4097, -10.0f, 3.0f);
        data.phaseDeg = zigzag (4097, 100.0f, 20.0f);
        data.peakTimeMs = 1.3f;

        SweepViewData::applyDisplayOptions (data, octaves, SweepViewData::phaseAsMeasured);

        // The peak time lags bin i by 360 * f_i * t degrees; the zigzag survives unsmoothed.
        const size_t n = data.phaseDeg.size();
        ASSERT_EQ (data.displayPhaseDeg.size(), n);
        // The first and last bins with some between, odd and even, so both levels of the zigzag
        // are met. For bin 1000, f is 5859.375 Hz and the lag 2742.19 degrees; 120 less that wraps
        // to -102.19.
        for (const size_t i : { size_t { 1 }, size_t { 37 }, size_t { 1000 }, size_t { 3001 }, n - 1 })
        {
            const double f = static_cast<double> (i) * 24000.0 / static_cast<double> (n - 1);
            const float expected = wrapDegrees (static_cast<double> (data.phaseDeg[i]) - 360.0 * f * 1.3e-3);
            // Measured around the circle, since an angle near the wrap may come out as close to
            // 180 or to -180.
            EXPECT_LT (angleApart (data.displayPhaseDeg[i], expected), 1e-2f) << "bin " << i;
        }

        if (octaves == 0.0)
            EXPECT_EQ (data.displayMagnitudeDb, data.magnitudeDb);
        else
            EXPECT_LT (spread (data.displayMagnitudeDb, 2500, 3500), 1.0f);
    }
}

//==================================================================================================
// Chart curves

TEST (SweepViewData, ImpulsePeakSitsAtTheArrivalLessTheOffset)
{
    Store store ({ { "a", 7.0f } });
    const auto data = store.edit ("a", [] (SweepStore::ChannelData& d)
    {
        d.sampleRate = 48000.0;
        d.ir = { 0.0f, 0.3f, -1.0f, 0.5f, 1.0f, 0.0f };     // the first of the two largest is index 2
    });

    // The peak belongs at 7.0 - 1.5 = 5.5 ms, and the other samples are placed around it.
    const auto curves = SweepViewData::chartCurves (store, 1.5f);
    ASSERT_EQ (curves.impulse.size(), 1u);
    const auto& trace = curves.impulse[0].second;
    ASSERT_EQ (trace.xs.size(), data.ir.size());
    EXPECT_EQ (trace.ys, data.ir);
    EXPECT_FLOAT_EQ (trace.xs[2], 5.5f);
    // At 48 samples per millisecond, index 0 lies two samples before the peak, at 5.458 ms, and
    // index 5 three after it, at 5.5625 ms.
    EXPECT_FLOAT_EQ (trace.xs[0], 5.5f - 2.0f / 48.0f);
    EXPECT_FLOAT_EQ (trace.xs[5], 5.5f + 3.0f / 48.0f);
}

TEST (SweepViewData, FrequencyCurvesStartAtBinOneAndShareTheMagnitudesBinWidth)
{
    Store store ({ { "a" } });
    store.edit ("a", [] (SweepStore::ChannelData& d)
    {
        d.sampleRate = 48000.0;
        d.displayMagnitudeDb = { 99.0f, 1.0f, 2.0f, 3.0f, 4.0f };    // bin width 48000 / 2 / 4 = 6000 Hz
        // Shorter than the magnitude on purpose: a bin width from its own length would be 12000 Hz
        // and put the value 10 at 12000 instead of 6000. The 99 in bin 0 of both curves would show
        // up if that bin were drawn.
        d.displayPhaseDeg = { 99.0f, 10.0f, 20.0f };
    });

    const auto curves = SweepViewData::chartCurves (store, 0.0f);
    ASSERT_EQ (curves.magnitude.size(), 1u);
    ASSERT_EQ (curves.phase.size(), 1u);
    EXPECT_TRUE (curves.impulse.empty());   // no impulse response, no curve

    const auto& mag = curves.magnitude[0].second;
    EXPECT_EQ (mag.xs, (std::vector<float> { 6000.0f, 12000.0f, 18000.0f, 24000.0f }));
    EXPECT_EQ (mag.ys, (std::vector<float> { 1.0f, 2.0f, 3.0f, 4.0f }));

    const auto& phase = curves.phase[0].second;
    EXPECT_EQ (phase.xs, (std::vector<float> { 6000.0f, 12000.0f }));
    EXPECT_EQ (phase.ys, (std::vector<float> { 10.0f, 20.0f }));
}

TEST (SweepViewData, EveryResultIsDrawnInKeyOrderWithItsColourNameAndVisibility)
{
    // Stored as b before a, so the expected order can come from the keys and not from the order of
    // storing.
    Store store ({ { "b" }, { "a", 5.0f, 0.9f, true, false, false } });
    store.edit ("off", [] (SweepStore::ChannelData& d) { d.delayMs = 1.0f; });   // switched off and not in the list: still drawn
    store.colourOverrides["a"] = 0xff00ff00;

    for (const auto* id : { "a", "b", "off" })
    {
        // edit starts from the stored take, so a stays hidden while it gets its curves.
        store.edit (id, [] (SweepStore::ChannelData& d)
        {
            d.ir = { 1.0f, 0.5f };
            // Two bins are the least that draw a point, as bin 0 is left out.
            d.displayMagnitudeDb = { 0.0f, 1.0f };
        });
    }

    const auto curves = SweepViewData::chartCurves (store, 0.0f);
    ASSERT_EQ (curves.impulse.size(), 3u);
    ASSERT_EQ (curves.magnitude.size(), 3u);

    EXPECT_EQ (curves.magnitude[0].first, "a");
    EXPECT_EQ (curves.magnitude[1].first, "b");
    EXPECT_EQ (curves.magnitude[2].first, "off");

    const auto& a = curves.magnitude[0].second;
    // The override wins over the 0xff112233 the channel was listed with.
    EXPECT_EQ (a.colour, 0xff00ff00u);
    EXPECT_EQ (a.name, "Ch a");
    EXPECT_FALSE (a.visible);
    // There is no list entry to take a name from, so the id stands in for it.
    EXPECT_EQ (curves.impulse[2].second.name, "off");
    EXPECT_TRUE (curves.impulse[2].second.visible);
}

TEST (SweepViewData, TimeSpanCoversTheVisibleArrivalsLessTheOffset)
{
    struct Case
    {
        const char* what;
        std::vector<Take> takes;
        float offset;
        std::optional<std::pair<float, float>> span;
    };

    // The span runs from the earliest to the latest visible arrival, both less the offset: 12 - 10
    // = 2 and 140 - 10 = 130. The hidden take at 5 ms does not pull the start below 30. One
    // visible take gives a span of no width, so whoever draws it has to add the margin.
    const Case cases[] = {
        { "two visible", { { "a", 12.0f }, { "b", 140.0f } }, 10.0f, std::make_pair (2.0f, 130.0f) },
        { "one visible", { { "a", 200.0f } }, 0.0f, std::make_pair (200.0f, 200.0f) },
        { "hidden left out", { { "a", 5.0f, 0.9f, true, false, false }, { "b", 30.0f }, { "c", 40.0f } }, 0.0f,
          std::make_pair (30.0f, 40.0f) },
        { "none visible", { { "a", 5.0f, 0.9f, true, false, false } }, 0.0f, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Store store (c.takes);
        EXPECT_EQ (SweepViewData::chartCurves (store, c.offset).timeSpan, c.span);
    }
}

} // namespace sweep_view_data_test
