#pragma once

#include "core/SeededNoise.h"
#include "tests/rig/CarModel.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

// Small helpers shared by the rig's tests.
namespace rigtest
{
    constexpr double pi = 3.14159265358979323846;

    struct CarRecording
    {
        std::vector<float> mic, input2;
    };

    // Runs signals through a car in blocks of blockSize (the last block may be shorter).
    inline CarRecording runCar (rig::CarModel& car, const std::vector<float>& out1, const std::vector<float>& out2,
                                int blockSize)
    {
        const auto length = std::max (out1.size(), out2.size());
        std::vector<float> a (out1), b (out2);
        a.resize (length, 0.0f);
        b.resize (length, 0.0f);

        CarRecording rec;
        rec.mic.assign (length, 0.0f);
        rec.input2.assign (length, 0.0f);

        for (size_t start = 0; start < length; start += static_cast<size_t> (blockSize))
        {
            const auto n = std::min (static_cast<size_t> (blockSize), length - start);
            const float* outs[] = { a.data() + start, b.data() + start };
            float* ins[] = { rec.mic.data() + start, rec.input2.data() + start };
            car.process (outs, ins, static_cast<int> (n));
        }
        return rec;
    }

    // The same for a car of any number of outputs: one signal per output of the car (all the same
    // length), in blocks of blockSize (the last block may be shorter).
    inline CarRecording runCar (rig::CarModel& car, const std::vector<std::vector<float>>& outputs, int blockSize)
    {
        const auto length = outputs.empty() ? size_t { 0 } : outputs.front().size();
        CarRecording rec;
        rec.mic.assign (length, 0.0f);
        rec.input2.assign (length, 0.0f);

        std::vector<const float*> outs (outputs.size());
        for (size_t start = 0; start < length; start += static_cast<size_t> (blockSize))
        {
            const auto n = std::min (static_cast<size_t> (blockSize), length - start);
            for (size_t c = 0; c < outputs.size(); ++c)
                outs[c] = outputs[c].data() + start;
            float* ins[] = { rec.mic.data() + start, rec.input2.data() + start };
            car.process (outs.data(), ins, static_cast<int> (n));
        }
        return rec;
    }

    // A loudspeaker on a program output (0-based): its delay in samples, level and polarity.
    inline rig::PathConfig speaker (int output, double delaySamples, double gainDb = 0.0, bool invert = false)
    {
        rig::PathConfig p;
        p.output = output;
        p.delaySamples = delaySamples;
        p.gainDb = gainDb;
        p.invert = invert;
        return p;
    }

    // One loudspeaker that the microphone hears over white background noise; no second input.
    inline rig::CarConfig oneSpeakerCar (const rig::PathConfig& speaker, double noiseDbfs, juce::uint32 noiseSeed)
    {
        rig::CarConfig config;
        config.paths.push_back (speaker);
        config.noiseDbfs = noiseDbfs;
        config.noiseType = rig::NoiseType::white;
        config.noiseSeed = noiseSeed;
        config.secondInput = rig::SecondInput::none;
        return config;
    }

    // What the microphone picks up while output 1 plays a signal in blocks of blockSize (the last
    // may be shorter); output 2 and the second input are absent.
    inline std::vector<float> microphoneHearing (rig::CarModel& car, const std::vector<float>& output1, size_t blockSize)
    {
        std::vector<float> mic (output1.size(), 0.0f);
        for (size_t pos = 0; pos < output1.size(); pos += blockSize)
        {
            const float* outputs[rig::CarModel::maxOutputs] = { output1.data() + pos };
            float* inputs[rig::CarModel::numInputs] = { mic.data() + pos, nullptr };
            car.process (outputs, inputs, static_cast<int> (std::min (blockSize, output1.size() - pos)));
        }
        return mic;
    }

    // A fresh car on one config: the common case.
    inline CarRecording runCar (const rig::CarConfig& config, double fs, const std::vector<float>& out1,
                                const std::vector<float>& out2 = {}, int blockSize = 256)
    {
        rig::CarModel car (config, fs);
        return runCar (car, out1, out2, blockSize);
    }

    inline std::vector<float> padded (std::vector<float> v, size_t before, size_t after)
    {
        v.insert (v.begin(), before, 0.0f);
        v.insert (v.end(), after, 0.0f);
        return v;
    }

    // Magnitude of the DFT of x[start, start + length) at an exact bin, normalised so a sine of
    // amplitude A on that bin reads A.
    inline double binAmplitude (const std::vector<float>& x, size_t start, size_t length, double bin)
    {
        std::complex<double> sum;
        for (size_t n = 0; n < length; ++n)
            sum += static_cast<double> (x[start + n])
                   * std::polar (1.0, -2.0 * pi * bin * static_cast<double> (n) / static_cast<double> (length));
        return 2.0 * std::abs (sum) / static_cast<double> (length);
    }

    inline double rmsDb (const std::vector<float>& x, size_t start = 0)
    {
        double sum = 0.0;
        for (size_t i = start; i < x.size(); ++i)
            sum += static_cast<double> (x[i]) * static_cast<double> (x[i]);
        return 10.0 * std::log10 (sum / static_cast<double> (x.size() - start));
    }

    // The level of the analogue second-order Butterworth high-pass with its corner (-3 dB) at
    // cornerHz: |H|^2 = x^4 / (1 + x^4), x = hz / cornerHz. The truth a measurement of
    // butterworthHighPass is held to.
    inline double butterworthHighPassDb (double hz, double cornerHz)
    {
        const auto x4 = std::pow (hz / cornerHz, 4.0);
        return 10.0 * std::log10 (x4 / (1.0 + x4));
    }

    // The impulse response (length samples at fs) of that filter made digital by the bilinear
    // transform, pre-warped so the corner is exact. The warping moves the other frequencies by a
    // factor of 1 + (pi f / fs)^2 / 3 against the corner's: below 0.0001 dB of level from 20 Hz to
    // 1 kHz for corners of 30 to 60 Hz at 44.1 kHz and above. Give it to a path as its `fir`
    // (writeWav); a length of a third of a second leaves the response 90 dB below its peak for a
    // corner of 20 Hz or more.
    inline std::vector<float> butterworthHighPass (double cornerHz, double fs, size_t length)
    {
        const double k = std::tan (pi * cornerHz / fs);   // the analogue prototype at s = (1 - z^-1) / (1 + z^-1) / k
        const double root2 = std::sqrt (2.0);
        const double norm = 1.0 / (1.0 + root2 * k + k * k);
        const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
        const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - root2 * k + k * k) * norm;

        std::vector<float> h (length);
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (size_t n = 0; n < length; ++n)
        {
            const double x = n == 0 ? 1.0 : 0.0;
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            h[n] = static_cast<float> (y);
        }
        return h;
    }

    // 32-bit float mono WAV, so the samples read back exactly. Fails (and writes nothing) when the file
    // cannot be opened for writing.
    inline ::testing::AssertionResult writeWav (const juce::File& file, const std::vector<float>& samples, double fs)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return ::testing::AssertionFailure() << "cannot write " << file.getFullPathName();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fs, 1, 32, {}, 0));
        if (writer == nullptr)
            return ::testing::AssertionFailure() << "cannot write " << file.getFullPathName();

        stream.release();   // the writer owns it now
        const float* channels[] = { samples.data() };
        writer->writeFromFloatArrays (channels, 1, static_cast<int> (samples.size()));
        return ::testing::AssertionSuccess();
    }
}
