// libFuzzer target for the microphone calibration file reader: any bytes must give either a clean
// refusal with a message, or a curve that the rest of the program can rely on without checking.
#include "core/MicCalibration.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    void require (bool condition)
    {
        if (! condition)
            __builtin_trap();
    }

    void checkCurve (const MicCalibrationParse& result)
    {
        const auto& freq = result.curve.frequencies;
        const auto& corr = result.curve.corrections;

        require (result.error.isEmpty());
        require (freq.size() == corr.size());
        require (freq.size() >= MicCalibrationFile::minPoints);
        require (std::isfinite (result.sensitivity));
        require (result.hasSensitivity || result.sensitivity == 0.0f);

        float lowest = corr.front();
        float highest = corr.front();

        for (std::size_t i = 0; i < freq.size(); ++i)
        {
            require (freq[i] > 0.0f && freq[i] < 200000.0f);
            require (std::abs (corr[i]) <= 60.0f);
            require (i == 0 || freq[i - 1] <= freq[i]);
            lowest = std::min (lowest, corr[i]);
            highest = std::max (highest, corr[i]);
        }

        // Interpolation never leaves the span of the corrections, at the points, between them and
        // beyond both ends.
        const auto inSpan = [&] (float f)
        {
            const float c = MicCalibrationFile::correctionAt (result.curve, f);
            // One rounding of c0 + t (c1 - c0) may land an ulp past an end point.
            require (std::isfinite (c) && c >= lowest - 1.0e-4f && c <= highest + 1.0e-4f);
        };

        inSpan (0.0f);
        inSpan (1.0e9f);

        for (std::size_t i = 0; i < freq.size() && i < 64; ++i)
        {
            inSpan (freq[i]);
            inSpan (std::nextafter (freq[i], 0.0f));
            inSpan (std::nextafter (freq[i], 1.0e9f));

            if (i + 1 < freq.size())
                inSpan (std::sqrt (freq[i] * freq[i + 1]));
        }

        require (MicCalibrationFile::rangeText (freq).isNotEmpty());
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto result = MicCalibrationFile::parse (data, size);

    if (result.ok)
    {
        checkCurve (result);
    }
    else
    {
        require (result.curve.frequencies.empty() && result.curve.corrections.empty());
        require (! result.hasSensitivity && result.sensitivity == 0.0f);
        require (result.error == MicCalibrationFile::noDataMessage() || result.error == MicCalibrationFile::tooLargeMessage());
    }

    return 0;
}
