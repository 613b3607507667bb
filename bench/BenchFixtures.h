#pragma once

#include "core/TransferAnalyser.h"
#include "levels/chcenter/CenterAnalysis.h"

#include <cmath>
#include <random>
#include <vector>

// Inputs that several benchmarks time the same screen's work on.
namespace BenchFixtures
{
    // What the analyser hands the room acoustics screen: a 20 ms lead, then an exponential decay of
    // 0.6 s in seeded noise over a floor 90 dB down, irPostMs long.
    inline TransferResult roomResult (double sampleRate, float irPostMs)
    {
        TransferResult r;
        r.valid = true;
        r.sampleRate = sampleRate;
        const auto pre = static_cast<size_t> (0.020 * sampleRate);
        const auto post = static_cast<size_t> (static_cast<double> (irPostMs) * sampleRate / 1000.0);
        r.impulseResponse.assign (pre + post, 0.0f);
        r.irPeakIndex = static_cast<float> (pre);
        std::mt19937 rng (9);
        std::normal_distribution<double> noise;
        const double k = std::log (1000.0) / (0.6 * sampleRate);
        r.impulseResponse[pre] = 1.0f;
        for (size_t i = pre + 1; i < r.impulseResponse.size(); ++i)
            r.impulseResponse[i] = static_cast<float> (0.1 * noise (rng) * (std::exp (-k * static_cast<double> (i - pre)) + 3e-5));
        return r;
    }

    // One channel-centre pass as the microphone hears it: the three bursts 5 ms late at -12 dB over
    // seeded noise, as long as the screen records.
    inline std::vector<float> centrePassRecording (const std::vector<float>& burst, double fs)
    {
        const int n = static_cast<int> (burst.size());
        std::vector<float> recording (static_cast<size_t> (ChCenter::captureTargetLength (n, fs)));
        std::mt19937 engine (1);
        std::normal_distribution<float> noise (0.0f, 0.001f);
        const int delay = static_cast<int> (0.005 * fs);
        for (size_t i = 0; i < recording.size(); ++i)
        {
            const long long j = static_cast<long long> (i) - delay;
            recording[i] = (j >= 0 && j < 3LL * n ? 0.25f * burst[static_cast<size_t> (j % n)] : 0.0f) + noise (engine);
        }
        return recording;
    }
}
