#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <complex>
#include <memory>
#include <vector>

// The simulated car: what the program's outputs become at the measurement microphone.
// Every measurement the program makes is checked against the known truth configured here.
namespace rig
{
    // One acoustic path from a program output to an input.
    struct PathConfig
    {
        int output = 0;                    // program output channel feeding this path (0-based)
        double delaySamples = 0.0;         // fractional delay, applied with a windowed-sinc interpolator
        double gainDb = 0.0;
        bool invert = false;               // polarity
        juce::File firFile;                // optional impulse response (WAV, first channel), convolved in
        std::array<double, 4> poly {};     // memoryless nonlinearity before the linear path: x + c2 x^2 + ... + c5 x^5
        double t60Seconds = 0.0;           // optional exponential reverberant tail (0 = none)
        double tailLevelDb = -20.0;        // tail amplitude at its start, relative to the direct sound
        juce::uint32 tailSeed = 1;
    };

    enum class NoiseType { white, pink };

    enum class SecondInput
    {
        none,      // input 2 is silent
        loopback,  // input 2 carries output 1 unchanged: the latency reference
        path       // input 2 is fed by its own path (secondPath)
    };

    // A sound-level calibrator held to the microphone: a steady sine added to input 1 on top of
    // whatever the paths and the noise put there.
    struct CalibratorConfig
    {
        bool enabled = false;
        double freqHz = 1000.0;
        double levelDbfs = -26.0;          // the sine's RMS, 0 dBFS = RMS 1.0 (its peak is 3.01 dB higher)
    };

    // A loudspeaker (or a plain resistor) on output 1 behind a series reference resistor, as the
    // voltage-divider impedance measurement wires it: Z(f) = Re + j2πf Le + Res / (1 + jQms (f/Fs - Fs/f)),
    // Res = Re Qms / Qes. Input 1 carries the voltage across the speaker, V Z / (Z + R_ref), input 2
    // the voltage across R_ref, V R_ref / (Z + R_ref). Without Fs, Qms and Qes (Res 0) it is Re + j2πf Le.
    struct ImpedanceConfig
    {
        bool enabled = false;
        double reOhms = 8.0;
        double leHenry = 0.0;
        double fsHz = 0.0;
        double qms = 0.0;
        double qes = 0.0;
        double refOhms = 10.0;

        double resOhms() const noexcept { return fsHz > 0.0 && qms > 0.0 && qes > 0.0 ? reOhms * qms / qes : 0.0; }
    };

    // The model's impedance at a frequency: the truth the impedance measurement is checked against.
    std::complex<double> impedanceAt (const ImpedanceConfig& config, double hz);

    // Both inputs of an impedance car share a delay of this many samples (and the one block every
    // device adds), so that the kernels' band-limiting above 20 kHz rings after time zero, not before.
    constexpr int impedanceDelaySamples = 256;

    struct CarConfig
    {
        int numOutputs = 2;                // program outputs the car offers, 1..CarModel::maxOutputs
        std::vector<PathConfig> paths;     // all summed into input 1, the microphone
        double noiseDbfs = -300.0;         // background noise RMS at the microphone (0 dBFS = RMS 1.0); below -200 means none
        NoiseType noiseType = NoiseType::pink;
        juce::uint32 noiseSeed = 1;
        SecondInput secondInput = SecondInput::loopback;
        PathConfig secondPath;             // used when secondInput == path
        CalibratorConfig calibrator;       // absent in the file: none
        ImpedanceConfig impedance;         // when enabled both inputs are the divider's and nothing else
    };

    // Reads a car from its JSON text (the format is laid out in CarConfig.cpp). Relative FIR file
    // names are resolved against baseFolder (the working directory when it is File()).
    // Returns false with a message naming the problem for bad JSON, unknown values or bad ranges.
    bool parseCarConfig (const juce::String& json, const juce::File& baseFolder, CarConfig& result, juce::String& error);

    // Reads a car from a JSON file; a missing or unreadable file is an error.
    bool loadCarConfig (const juce::File& file, CarConfig& result, juce::String& error);

    // Runs a car at one sample rate. Construction does all allocation and kernel building;
    // process() allocates nothing and accepts any block length.
    class CarModel
    {
    public:
        // A car offers as many program outputs as its file asks (CarConfig::numOutputs), up to as
        // many as the program drives, and always feeds two program inputs: microphone, second input.
        static constexpr int maxOutputs = 8;
        static constexpr int numInputs = 2;

        // What construction needs beyond a well-formed config: every FIR file readable as WAV and
        // recorded at this sample rate (an FIR is never resampled: a rate mismatch would silently
        // stretch it). Returns an empty string when the car can be built, else the reason.
        static juce::String checkConfig (const CarConfig& config, double sampleRate);

        // Throws std::invalid_argument with checkConfig's message when the car cannot be built.
        CarModel (const CarConfig& config, double sampleRate);
        ~CarModel();

        // outputs: the program's output blocks (getNumOutputs() pointers, any may be null = silence).
        // inputs: blocks to fill for the program's inputs (numInputs pointers, any may be null).
        void process (const float* const* outputs, float* const* inputs, int numSamples) noexcept;

        int getNumOutputs() const noexcept { return numOutputs; }

        // Back to silence and the noise generators' starting seeds.
        void reset() noexcept;

        double getSampleRate() const noexcept { return sampleRate; }

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
        double sampleRate;
        int numOutputs;
    };
}
