#pragma once

#include "core/TransferAnalyser.h"
#include "levels/chcenter/CenterAnalysis.h"
#include "session/file/SessionData.h"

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

    // A report as an installer ends a long day with: title, vehicle, engineer, a memo, `channels`
    // channels with arrivals, SNR and mixed polarities, an EQ of 12 bands for each, distortion and
    // room acoustics with six bands.
    inline Session::Data report (int channels)
    {
        Session::Data d;
        d.title = juce::String::fromUTF8 ("한빛 카오디오 쏘렌토 튜닝");
        d.vehicle = juce::String::fromUTF8 ("기아 쏘렌토 2023");
        d.engineer = juce::String::fromUTF8 ("김서준");
        d.createdAt = "2024-05-01T13:45:10.000+09:00";
        d.app = "2.0.0";
        d.notes = juce::String::fromUTF8 ("도어 트림 잡음 확인\n서브 위상 재확인 필요\n트렁크 우퍼 박스 고정 상태 양호");
        d.micCalibrated = true;
        d.micCalOffset = 94.0f;

        for (int c = 0; c < channels; ++c)
        {
            Session::Measurement m;
            m.id = "ch" + juce::String (c).paddedLeft ('0', 2);
            m.name = juce::String::fromUTF8 ("채널 ") + juce::String (c + 1);
            m.delayMs = 1.0f + 0.137f * static_cast<float> (c);
            m.snrDb = 45.0f;
            m.polarityCertain = c % 7 != 3;
            m.polarityPositive = c % 5 != 2;
            d.channels.push_back (m);

            std::vector<float> gains (31, 0.0f);

            for (int b = 0; b < 12; ++b)
                gains[(size_t) (4 + 2 * b)] = (b % 2 == 0 ? 1.0f : -1.5f) * static_cast<float> (1 + c % 4);

            d.corrections.liveEq.push_back ({ m.id, gains });
        }

        d.distortion.result.valid = true;
        d.distortion.result.worstThdPct = 0.42f;
        d.distortion.result.worstThdHz = 80.0f;
        d.distortion.channelName = juce::String::fromUTF8 ("출력: 전체");
        d.acoustics.valid = true;
        d.acoustics.t20Ms = 180.0f;
        d.acoustics.bandCentres = { 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f };
        d.acoustics.bandT20Ms = { 220.0f, 190.0f, 160.0f, 140.0f, 120.0f, 100.0f };
        return d;
    }

    // A whole car's session: every channel and its baseline with a 12240-sample impulse response
    // and `bins` points of magnitude and phase (131073 for 1 s sweeps, 262145 for 4 s), at 48 kHz.
    inline Session::Data car (size_t channels, size_t bins)
    {
        Session::Data d;
        d.title = "bench";

        auto curve = [] (size_t n, float scale)
        {
            std::vector<float> v (n);

            for (size_t i = 0; i < n; ++i)
                v[i] = scale * std::sin (0.001f * static_cast<float> (i)) + 1.0e-3f * static_cast<float> (i % 97);

            return v;
        };

        for (size_t c = 0; c < channels; ++c)
        {
            Session::Measurement m;
            m.id = "ch" + juce::String (static_cast<int> (c));
            m.name = m.id;
            m.colour = 0xff4fd1ff;
            m.ir = curve (12240, 1.0f);
            m.magDb = curve (bins, 20.0f);
            m.phaseDeg = curve (bins, 180.0f);
            m.delayMs = 1.25f;
            m.levelDb = 35.7f;
            d.channels.push_back (m);
            d.baseline.push_back (m);
        }

        return d;
    }
}
