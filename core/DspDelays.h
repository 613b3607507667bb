#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// The delay an installer enters into the car's DSP for each channel, so that every channel arrives
// together with the furthest one: the latest arrival minus the channel's own. The time-alignment
// screen (lanes, car plan, cards, DSP values card, table and instructions), the reports, the AUTO
// checks and the assistant all count it here, so the same take reads the same number everywhere.
//
// Which records take part is the caller's choice (the enabled channels with a result, every
// result, every channel of the session, those with a positive arrival); the arithmetic is not.
//
//     std::vector<DspDelays::Arrival> records { { 2.00f }, { 3.05f }, { 3.00f } };
//     const auto furthest = DspDelays::furthestOf (records);        // index 1, 3.05 ms
//     const auto toAdd = DspDelays::delaysToAdd (records, furthest); // 1.05, 0, 0.05 ms
namespace DspDelays
{
    // Sound in air at room temperature, for turning a time difference into a distance wherever no
    // temperature is given. The distance calculator works from its own temperature instead
    // (331.3 + 0.606 T m/s: 343.42 at its default 20 °C).
    inline constexpr double speedOfSoundMetresPerSecond = 343.0;

    // The reference's arrival when no record takes part.
    inline constexpr double noArrivalMs = -1.0e9;

    // One channel as the computation sees it: its arrival time, and whether it takes part. A record
    // that does not take part (no result, not trusted) neither becomes the reference nor gets a delay.
    struct Arrival
    {
        float ms = 0.0f;
        bool counts = true;
    };

    // The channel every other one waits for.
    struct Reference
    {
        std::optional<std::size_t> index;   // into the records; none when no record takes part
        double arrivalMs = noArrivalMs;
    };

    // The latest arrival among the records that take part, the first of equals. An arrival that is
    // not a number never becomes the reference.
    Reference furthestOf (const std::vector<Arrival>& records) noexcept;

    // The reference's arrival minus each record's own, in double precision, one per record in the
    // same order (0 for the reference itself); 0 for a record that does not take part. Not clamped:
    // against the furthest of the same records no delay is negative, and how a caller writes one
    // that is not a number is its own text.
    std::vector<double> delaysToAdd (const std::vector<Arrival>& records, const Reference& reference);

    // delaysToAdd against furthestOf the same records.
    std::vector<double> delaysToAdd (const std::vector<Arrival>& records);

    // The path difference that a time difference stands for at speedOfSoundMetresPerSecond. The
    // product with the speed is exact for a difference of two arrivals, and the one division rounds
    // correctly, so a printed distance that lies on a half reads rounded away from zero as every
    // other number: 9.5 ms is 325.85 cm and reads "325.9" (times 34.3, which no double holds, it
    // would read "325.8").
    constexpr double metresFor (double ms) noexcept { return ms * speedOfSoundMetresPerSecond / 1000.0; }
    constexpr double centimetresFor (double ms) noexcept { return ms * speedOfSoundMetresPerSecond / 10.0; }

    //==============================================================================================
    // A channel's arrival as a distance from the microphone. An arrival is a flight time only when
    // the latency taken off it is the round trip that the loopback calibration in use measured: a
    // take made before that calibration (the driver's own figure taken off) or under another one is
    // off by the difference of the two latencies, metres where the driver leaves out its
    // converters. Two latencies (or arrivals) are the same when they differ by less than
    // sameLatencyMs, 1.7 cm of path: a calibration made again on the same device matches, and the
    // before/after comparison calls a calibration changed from the same figure on.
    inline constexpr float sameLatencyMs = 0.05f;

    // Beyond this arrival a reading is more likely a reflection than a speaker inside the car.
    inline constexpr double longestInCarArrivalMs = 20.0;

    struct Distance
    {
        enum class State
        {
            none,           // no calibration in use, or an arrival outside the car: nothing to say
            measureAgain,   // the take had another latency taken off than the calibration in use
            metres          // a flight time inside the car
        };

        State state = State::none;
        double metres = 0.0;        // metresFor the arrival when state is metres
    };

    // arrivalMs had latencyTakenOffMs taken off (unknown for a take that never recorded it);
    // calibrationMs is the round trip of the loopback calibration that holds for the device in use,
    // none when no calibration does.
    Distance distanceOf (double arrivalMs, std::optional<float> latencyTakenOffMs,
                         std::optional<float> calibrationMs) noexcept;
}
