/*
 * Simulates a car as a measurement program meets it: the outputs it plays go in, and the two input
 * signals it would record come out. The constructor validates the config with checkConfig and
 * turns each path into one fixed kernel, so the audio call is left with shaping, convolving,
 * adding noise and a calibrator tone, and copying. Impl::process cuts each call at 256-sample
 * block boundaries shared by the convolvers, which keeps results independent of call size. In
 * impedance mode the paths give way to a voltage divider that feeds both inputs. Seeded noise and
 * reset make runs repeatable.
 */
#include "tests/rig/CarModel.h"

#include "tests/rig/ComplexFft.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace rig
{
    namespace
    {
        // Direct-convolution length and FFT partition size. The FFT stage starts at tap P and only
        // ever needs complete past input blocks, so it adds no latency at any call size.
        constexpr int partitionSize = 256;
        // P input samples times P taps give 2P - 1 = 511 output samples, which fit in a 512-point
        // transform without wrapping round. Changing partitionSize means changing this too, and
        // the assert below catches a mismatch.
        constexpr int fftOrder = 9;  // 2 * partitionSize
        static_assert ((1 << fftOrder) == 2 * partitionSize);

        // Fractional delays: Kaiser-windowed sinc reaching this many taps either side of the delay.
        constexpr int sincHalfWidth = 64;
        // A larger beta lowers the window's side lobes and widens its main lobe, so it trades
        // stop-band ripple against accuracy close to Nyquist.
        constexpr double kaiserBeta = 10.0;

        // The tail stops where its envelope is 90 dB under its start: 1.5 T60.
        constexpr double tailLengthInT60 = 1.5;
        // exp (-ln1000) is 1/1000, which is -60 dB, so an envelope of exp (-ln1000 * t / T60) has
        // fallen by 60 dB at T60 and by 90 dB at 1.5 T60.
        constexpr double ln1000 = 6.907755278982137;

        // Sanity limits: a typo must not allocate gigabytes.
        constexpr double maxDelaySamples = 1.0e6;
        constexpr double maxT60Seconds = 20.0;
        // 1 << 22 is 4194304 samples, about 87 seconds at 48 kHz. It also keeps the length well
        // inside an int, which readFir relies on when it casts.
        constexpr juce::int64 maxFirSamples = 1 << 22;

        constexpr double pi = 3.14159265358979323846;

        //==============================================================================================
        // Unit-variance Gaussian noise from a seeded mt19937. The engine's output sequence is fixed by
        // the standard and Box-Muller is done here, so the same seed gives the same samples on every
        // standard library (std::normal_distribution would not).
        class GaussianSource
        {
        public:
            explicit GaussianSource (juce::uint32 seedToUse) : seed (seedToUse), engine (seedToUse) {}

            // The spare has to be dropped as well as the engine reseeded; otherwise the first
            // sample after a reset could be left over from the old sequence and shift all that
            // follow.
            void reset() noexcept
            {
                engine.seed (seed);
                hasSpare = false;
            }

            // Each pair of engine draws gives two independent samples, the cosine one returned now
            // and the sine one kept for the next call. The engine therefore advances on every
            // second call.
            double next() noexcept
            {
                if (hasSpare)
                {
                    hasSpare = false;
                    return spare;
                }

                // The half step keeps u1 strictly between 0 and 1, so the logarithm below is
                // finite. The smallest u1 is 0.5 / 2^32, which caps the radius at about 6.76.
                const double u1 = (static_cast<double> (engine()) + 0.5) / 4294967296.0;
                const double u2 = (static_cast<double> (engine()) + 0.5) / 4294967296.0;
                const double radius = std::sqrt (-2.0 * std::log (u1));
                spare = radius * std::sin (2.0 * pi * u2);
                hasSpare = true;
                return radius * std::cos (2.0 * pi * u2);
            }

        private:
            juce::uint32 seed;
            std::mt19937 engine;
            double spare = 0.0;
            bool hasSpare = false;
        };

        //==============================================================================================
        // Pink (-3 dB/octave) from white: first-order pole/zero pairs, four per decade from 10 Hz up,
        // each zero half a step above its pole, so the alternating slopes average to -10 dB/decade.
        // Mapped with the matched z-transform, which keeps the pole and zero frequencies at any rate.
        class PinkFilter
        {
        public:
            explicit PinkFilter (double sampleRate)
            {
                // The step is 10^0.25, about 1.778, so the poles fall at 10, 17.8, 31.6, 56.2 and
                // 100 Hz and so on up to Nyquist. Each zero sits sqrt (step) higher: the first at
                // about 13.3 Hz.
                const double step = std::pow (10.0, 0.25);
                for (double pole = 10.0; pole < 0.5 * sampleRate; pole *= step)
                    sections.push_back ({ std::exp (-2.0 * pi * pole * std::sqrt (step) / sampleRate),
                                          std::exp (-2.0 * pi * pole / sampleRate), 0.0, 0.0 });

                // Power gain for unit-variance white input is the impulse response's energy; the
                // slowest pole (10 Hz) has decayed by e^-125 after two seconds.
                double energy = 0.0;
                const auto length = static_cast<int> (2.0 * sampleRate);
                // Measures the cascade with a unit impulse through filter, not process, because
                // the normalisation is what is being worked out here.
                for (int n = 0; n < length; ++n)
                {
                    const double y = filter (n == 0 ? 1.0 : 0.0);
                    energy += y * y;
                }
                // Scaling by one over the root of the energy brings the output variance to 1. The
                // impulse leaves values in the sections, so the reset after it is needed before
                // the first real sample.
                normalisation = 1.0 / std::sqrt (energy);
                reset();
            }

            void reset() noexcept
            {
                for (auto& s : sections)
                    s.x1 = s.y1 = 0.0;
            }

            // Unit-variance output for unit-variance white input.
            double process (double x) noexcept { return normalisation * filter (x); }

        private:
            double filter (double x) noexcept
            {
                // The sections run in series: each one's output becomes the next one's input
                // through x. x1 must take the section's input before x is overwritten.
                for (auto& s : sections)
                {
                    const double y = x - s.zero * s.x1 + s.pole * s.y1;
                    s.x1 = x;
                    s.y1 = y;
                    x = y;
                }
                return x;
            }

            // zero and pole are positions on the real axis of the z-plane, fixed at construction;
            // x1 and y1 are the section's previous input and output, which reset clears.
            struct Section
            {
                double zero, pole, x1, y1;
            };

            std::vector<Section> sections;
            double normalisation = 1.0;
        };

        //==============================================================================================
        // Exact, zero-latency convolution with a fixed kernel: direct for taps [0, P), uniformly
        // partitioned FFT overlap-add for the rest. Partition j (j >= 1) multiplies the spectra of
        // input blocks that are already complete when the output block that needs them begins.
        // The caller never crosses a block boundary within one call.
        class Convolver
        {
        public:
            // Splits the kernel into a direct head of P taps and FFT partitions for the rest, and
            // allocates every buffer here so that process does not have to. The FFT is kept by
            // reference, so it must outlive the convolver.
            Convolver (const std::vector<double>& kernel, const juce::dsp::FFT& fftToUse)
                : fft (fftToUse)
            {
                constexpr auto P = static_cast<size_t> (partitionSize);
                const auto headLength = std::min (kernel.size(), P);

                head.assign (P, 0.0f);
                for (size_t k = 0; k < headLength; ++k)
                    head[k] = static_cast<float> (kernel[k]);

                // Only the non-zero run of the head is worth multiplying: pure delays leave it empty.
                while (headBegin < headLength && head[headBegin] == 0.0f)
                    ++headBegin;
                headEnd = headLength;
                while (headEnd > headBegin && head[headEnd - 1] == 0.0f)
                    --headEnd;

                // Two blocks are needed because tap k reads k samples back: at the start of a
                // block, tap 255 reads history[1], which belongs to the previous block.
                history.assign (2 * P, 0.0f);
                blockOut.assign (P, 0.0f);
                tailOut.assign (P, 0.0f);
                overlap.assign (P, 0.0f);

                // Rounds up, so a short last piece still gets a partition. A kernel of 600 taps
                // gives 3: the head, taps 256..511 and taps 512..599, the last padded with zeros.
                // An empty stretch, as in a long pure delay, is skipped and costs nothing per
                // block.
                const auto numPartitions = (kernel.size() + P - 1) / P;
                for (size_t j = 1; j < numPartitions; ++j)
                {
                    const auto begin = j * P;
                    const auto end = std::min (kernel.size(), begin + P);
                    if (std::all_of (kernel.begin() + static_cast<std::ptrdiff_t> (begin),
                                     kernel.begin() + static_cast<std::ptrdiff_t> (end),
                                     [] (double v) { return v == 0.0; }))
                        continue;

                    Partition partition;
                    partition.index = j;
                    // JUCE's real-only transforms work in place on twice the FFT size in floats,
                    // so 512 points need 1024. Only the non-negative frequencies are kept
                    // afterwards, 257 complex bins or 514 floats.
                    partition.spectrum.assign (4 * P, 0.0f);
                    for (size_t k = begin; k < end; ++k)
                        partition.spectrum[k - begin] = static_cast<float> (kernel[k]);
                    fft.performRealOnlyForwardTransform (partition.spectrum.data(), true);
                    partition.spectrum.resize (2 * (P + 1));
                    partitions.push_back (std::move (partition));
                }

                if (! partitions.empty())
                {
                    // Partitions are added in rising order, so the last has the highest index. The
                    // ring must reach back that far even if earlier partitions were skipped: a
                    // lone partition 5 needs the block completed 4 blocks before the newest, hence
                    // 5 slots.
                    numSlots = partitions.back().index;
                    spectra.assign (numSlots * 2 * (P + 1), 0.0f);
                    accumulator.assign (2 * (P + 1), 0.0f);
                    work.assign (4 * P, 0.0f);
                }
            }

            // Clears the signal state and leaves the kernel data alone. blockOut, accumulator and
            // work are overwritten before they are read, so they need no clearing.
            void reset() noexcept
            {
                std::fill (history.begin(), history.end(), 0.0f);
                std::fill (tailOut.begin(), tailOut.end(), 0.0f);
                std::fill (overlap.begin(), overlap.end(), 0.0f);
                std::fill (spectra.begin(), spectra.end(), 0.0f);
                newestSlot = 0;
                position = 0;
            }

            // Adds the convolution of n new input samples into out; n <= samplesToBlockEnd().
            void process (const float* in, float* out, int n) noexcept
            {
                constexpr auto P = static_cast<size_t> (partitionSize);
                const auto count = static_cast<size_t> (n);
                const auto pos = static_cast<size_t> (position);
                // The current block occupies the upper half of history, so pointers up to P - 1
                // samples back from here stay inside the buffer.
                float* current = history.data() + P + pos;

                // The new samples must be in history before the tap loop, because tap 0 multiplies
                // the current sample itself.
                std::copy (in, in + count, current);
                // tailOut already holds the FFT part for this whole block, computed when the last
                // block ended, so the sum starts from it and the head's taps are added on top.
                std::copy (tailOut.begin() + static_cast<std::ptrdiff_t> (pos),
                           tailOut.begin() + static_cast<std::ptrdiff_t> (pos + count), blockOut.begin());

                // Tap-major so every output sample sums its taps in the same order whatever the call
                // size: 1, 37 or 4096 samples per call give bit-identical results.
                for (size_t k = headBegin; k < headEnd; ++k)
                {
                    const float tap = head[k];
                    const float* x = current - k;
                    for (size_t i = 0; i < count; ++i)
                        blockOut[i] += tap * x[i];
                }

                for (size_t i = 0; i < count; ++i)
                    out[i] += blockOut[i];

                position += n;
                // Equality is enough because n never exceeds the samples left in the block. A
                // longer call would write past history and miss this roll-over.
                if (position == partitionSize)
                    finishBlock();
            }

            int samplesToBlockEnd() const noexcept { return partitionSize - position; }

        private:
            // Runs once P input samples are complete and prepares tailOut for the next block. With
            // no partitions it just slides the history and restarts the position.
            void finishBlock() noexcept
            {
                constexpr auto P = static_cast<size_t> (partitionSize);
                constexpr auto bins = 2 * (P + 1);

                if (numSlots > 0)
                {
                    std::copy (history.begin() + static_cast<std::ptrdiff_t> (P), history.end(), work.begin());
                    // The zeroed upper half leaves room for the convolution's second half; without
                    // it the end of the result would wrap onto the start.
                    std::fill (work.begin() + static_cast<std::ptrdiff_t> (P), work.end(), 0.0f);
                    fft.performRealOnlyForwardTransform (work.data(), true);

                    newestSlot = (newestSlot + 1) % numSlots;
                    std::copy (work.begin(), work.begin() + static_cast<std::ptrdiff_t> (bins),
                               spectra.begin() + static_cast<std::ptrdiff_t> (newestSlot * bins));

                    // The next block needs partition j times the block completed j - 1 blocks ago.
                    std::fill (accumulator.begin(), accumulator.end(), 0.0f);
                    for (const auto& partition : partitions)
                    {
                        // Adding numSlots first keeps the unsigned subtraction from going below
                        // zero. With 3 slots and newestSlot 0, partition 3 reads (0 + 3 - 2) % 3 =
                        // slot 1, the block completed two blocks ago.
                        const auto slot = (newestSlot + numSlots - (partition.index - 1)) % numSlots;
                        const float* x = spectra.data() + slot * bins;
                        const float* h = partition.spectrum.data();
                        float* acc = accumulator.data();
                        // Bins are stored as real and imaginary pairs, so this is a complex
                        // multiply-add. Summing the partitions as spectra means one inverse
                        // transform per block, however long the kernel is.
                        for (size_t b = 0; b < bins; b += 2)
                        {
                            acc[b] += x[b] * h[b] - x[b + 1] * h[b + 1];
                            acc[b + 1] += x[b] * h[b + 1] + x[b + 1] * h[b];
                        }
                    }

                    std::copy (accumulator.begin(), accumulator.end(), work.begin());
                    fft.performRealOnlyInverseTransform (work.data());

                    // Each inverse result spans two blocks. The first half joins the half saved
                    // last time and is played in the next block; the second half waits for the
                    // block after it.
                    for (size_t i = 0; i < P; ++i)
                    {
                        tailOut[i] = work[i] + overlap[i];
                        overlap[i] = work[P + i];
                    }
                }

                // The block just completed becomes the previous one, for the head's taps that
                // reach back across the boundary.
                std::copy (history.begin() + static_cast<std::ptrdiff_t> (P), history.end(), history.begin());
                position = 0;
            }

            // One block of P taps in the frequency domain. index counts blocks from the start of
            // the kernel, so 0 would be the head and the values stored here start at 1.
            struct Partition
            {
                size_t index = 0;
                std::vector<float> spectrum;  // P + 1 interleaved complex bins
            };

            const juce::dsp::FFT& fft;
            std::vector<float> head;
            size_t headBegin = 0, headEnd = 0;
            std::vector<float> history;  // previous input block, then the current one
            std::vector<float> blockOut, tailOut, overlap;
            std::vector<Partition> partitions;
            size_t numSlots = 0, newestSlot = 0;
            std::vector<float> spectra;  // ring of the last numSlots input block spectra
            std::vector<float> accumulator, work;
            int position = 0;
        };

        //==============================================================================================
        double besselI0 (double x)
        {
            double sum = 1.0, term = 1.0;
            // Sums the power series of I0, whose terms are ((x / 2)^k / k!)^2, by multiplying each
            // term by (x / 2k)^2. It stops when a term no longer changes the sum at double
            // precision; the largest argument used here is kaiserBeta.
            for (int k = 1; k < 200 && term > 1.0e-17 * sum; ++k)
            {
                const double f = x / (2.0 * k);
                term *= f * f;
                sum += term;
            }
            return sum;
        }

        // The delay as a kernel starting at tap 0. Integer delays are one exact tap. Fractional ones
        // are a Kaiser-windowed sinc centred on the delay; near time 0 the window narrows so it stays
        // centred rather than being cut on one side (a one-sided cut would bend the phase), so delays
        // under 64 samples are less accurate close to Nyquist.
        std::vector<double> makeDelayKernel (double delay)
        {
            const double whole = std::floor (delay);
            const double fraction = delay - whole;
            const auto D = static_cast<int> (whole);

            // A delay of 7 gives seven zeros and a 1. This case also has to leave here because the
            // sinc below would divide by zero at the tap where t is 0.
            if (fraction == 0.0)
            {
                std::vector<double> kernel (static_cast<size_t> (D), 0.0);
                kernel.push_back (1.0);
                return kernel;
            }

            // Limiting the half width to D + 1 keeps first at 0 or above. A delay of 2.5 gives D =
            // 2, a half width of 3 and taps 0..5, centred on 2.5; a delay of 123.4 keeps the full
            // 64 and uses taps 60..187.
            const int halfWidth = std::min (sincHalfWidth, D + 1);
            const int first = D - halfWidth + 1;
            const int last = D + halfWidth;
            std::vector<double> kernel (static_cast<size_t> (last) + 1, 0.0);
            const double norm = besselI0 (kaiserBeta);
            double sum = 0.0;

            for (int n = std::max (0, first); n <= last; ++n)
            {
                const double t = static_cast<double> (n) - delay;
                const double r = t / static_cast<double> (halfWidth);
                // Each tap lies less than one half width from the delay, so r stays inside -1..1;
                // the max guards the square root against a tiny negative from rounding.
                const double window = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm;
                const double sinc = std::sin (pi * t) / (pi * t);
                kernel[static_cast<size_t> (n)] = window * sinc;
                sum += window * sinc;
            }

            // Exactly unity at DC, so a level measured at low frequency is the configured gain.
            for (auto& v : kernel)
                v /= sum;

            return kernel;
        }

        // First channel of a WAV file, which must be at the model's rate.
        bool readFir (const juce::File& file, double sampleRate, std::vector<double>* samples, juce::String& error)
        {
            // A null samples pointer asks for the checks without decoding, as checkConfig does. A
            // sampleRate of 0 or less skips the rate comparison. On failure error is set and the
            // result is false.
            auto stream = file.createInputStream();
            if (stream == nullptr)
            {
                error = "FIR file " + file.getFullPathName() + " cannot be opened";
                return false;
            }

            juce::WavAudioFormat wav;
            // The reader takes over the stream, and the true flag has it deleted if no reader can
            // be made, so ownership is given up before the call.
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
            if (reader == nullptr)
            {
                error = "FIR file " + file.getFullPathName() + " is not a readable WAV file";
                return false;
            }

            // These limits are checked before the cast to int and the buffer allocation below,
            // both of which depend on them.
            if (reader->lengthInSamples < 1 || reader->lengthInSamples > maxFirSamples || reader->numChannels < 1)
            {
                error = "FIR file " + file.getFullPathName() + " has no samples or is too long (max "
                        + juce::String (maxFirSamples) + " samples)";
                return false;
            }

            if (sampleRate > 0.0 && std::abs (reader->sampleRate - sampleRate) > 1.0e-6)
            {
                error = "FIR file " + file.getFullPathName() + " is at " + juce::String (reader->sampleRate)
                        + " Hz but the car runs at " + juce::String (sampleRate) + " Hz";
                return false;
            }

            if (samples != nullptr)
            {
                const auto length = static_cast<int> (reader->lengthInSamples);
                juce::AudioBuffer<float> buffer (1, length);
                if (! reader->read (&buffer, 0, length, 0, true, false))
                {
                    error = "FIR file " + file.getFullPathName() + " cannot be read";
                    return false;
                }
                samples->resize (static_cast<size_t> (length));
                for (int i = 0; i < length; ++i)
                    (*samples)[static_cast<size_t> (i)] = static_cast<double> (buffer.getSample (0, i));
            }

            return true;
        }

        // delay * FIR * (delta + tail) * gain * polarity, built once.
        std::vector<double> makePathKernel (const PathConfig& path, double sampleRate)
        {
            auto kernel = makeDelayKernel (path.delaySamples);

            // The checks in checkConfig do not decode the samples, and the file can change in
            // between, so a failure is still possible here and ends construction with an
            // exception.
            if (path.firFile != juce::File())
            {
                std::vector<double> fir;
                juce::String error;
                if (! readFir (path.firFile, sampleRate, &fir, error))
                    throw std::invalid_argument (error.toStdString());
                kernel = detail::convolve (kernel, fir);
            }

            if (path.t60Seconds > 0.0)
            {
                // For a T60 of 0.5 s at 48 kHz, decaySamples is 24000 and the tail is 36000 taps
                // long.
                const double decaySamples = path.t60Seconds * sampleRate;
                const auto length = static_cast<size_t> (std::ceil (tailLengthInT60 * decaySamples));
                const double level = std::pow (10.0, path.tailLevelDb / 20.0);
                std::vector<double> tail;
                tail.reserve (length + 1);
                // The leading 1 passes the direct sound through unchanged. The noise starts one
                // tap later, and tailLevelDb sets its starting RMS relative to that 1: -25 dB is
                // about 0.056.
                tail.push_back (1.0);
                GaussianSource noise (path.tailSeed);
                for (size_t k = 1; k <= length; ++k)
                    tail.push_back (noise.next() * level * std::exp (-ln1000 * static_cast<double> (k) / decaySamples));
                kernel = detail::convolve (kernel, tail);
            }

            const double gain = std::pow (10.0, path.gainDb / 20.0) * (path.invert ? -1.0 : 1.0);
            for (auto& v : kernel)
                v *= gain;

            // The FFT convolutions leave ~1e-17 dust where exact zeros were; keep pure delays sparse.
            double peak = 0.0;
            for (auto v : kernel)
                peak = std::max (peak, std::abs (v));
            // The zeros must be exact because Convolver compares with 0 to trim its head and to
            // skip whole partitions. The threshold is relative to the peak, so a very quiet path
            // keeps its response.
            for (auto& v : kernel)
                if (std::abs (v) < 1.0e-14 * peak)
                    v = 0.0;

            return kernel;
        }

        // The divider's two kernels, input 1 (across the speaker) and input 2 (across R_ref), by
        // frequency sampling in double precision. Both share a factor that is 1 up to 20.5 kHz (or 93 %
        // of Nyquist, whichever is lower) and falls smoothly to 0 at Nyquist, where Z is complex and a
        // real kernel cannot follow it: their ratio stays Z / R_ref at every frequency below, and the
        // kernels stay short. The transform grows until nothing is left in its middle half: the
        // response has died before it and the band limit's ringing ahead of the delay wraps behind it.
        std::array<std::vector<double>, 2> makeDividerKernels (const ImpedanceConfig& c, double sampleRate)
        {
            const double nyquist = 0.5 * sampleRate;
            // At 48 kHz, 93 % of Nyquist is 22320 Hz, so 20500 applies; at 32 kHz it is 14880 Hz,
            // which then sets the limit.
            const double taperStart = std::min (20500.0, 0.93 * nyquist);
            const auto taper = [&] (double f)
            {
                // Both ends are handled first because the formula below divides by x and by 1 - x.
                if (f <= taperStart)
                    return 1.0;
                if (f >= nyquist)
                    return 0.0;
                const double x = (f - taperStart) / (nyquist - taperStart);
                // Falls from 1 to 0 with a smooth join at either end; halfway, at x = 0.5, the two
                // fractions cancel and the factor is exactly 0.5.
                return 1.0 / (1.0 + std::exp (1.0 / (1.0 - x) - 1.0 / x));
            };

            std::array<std::vector<double>, 2> kernels;
            for (size_t size = size_t { 1 } << 16;; size <<= 1)
            {
                std::array<std::vector<std::complex<double>>, 2> spectra;
                for (auto& sp : spectra)
                    sp.assign (size, {});

                for (size_t b = 0; b <= size / 2; ++b)
                {
                    const double f = static_cast<double> (b) * sampleRate / static_cast<double> (size);
                    const auto z = impedanceAt (c, f);
                    // The common factor holds the taper, a pure delay written as a phase ramp, and
                    // the divider's denominator. The delay gives ringing ahead of the response
                    // room to exist as a causal kernel. Both inputs get the same delay, so it
                    // cancels in their ratio.
                    const auto common = taper (f) * std::polar (1.0, -2.0 * pi * f * impedanceDelaySamples / sampleRate)
                                        / (z + c.refOhms);
                    // The two spectra add up to the tapered, delayed source, because Z / (Z + R) +
                    // R / (Z + R) = 1: the two voltages share what the output plays.
                    spectra[0][b] = z * common;
                    spectra[1][b] = c.refOhms * common;
                    // Mirroring each bin as its conjugate makes the time signal real. The Nyquist
                    // bin is its own mirror, so it must be real itself, and bin 0 has no partner
                    // to fill.
                    for (auto& sp : spectra)
                    {
                        if (b == size / 2)
                            sp[b] = { sp[b].real(), 0.0 };
                        else if (b > 0)
                            sp[size - b] = std::conj (sp[b]);
                    }
                }

                double late = 0.0, total = 0.0;
                for (size_t k = 0; k < 2; ++k)
                {
                    detail::fft (spectra[k], true);
                    kernels[k].resize (size);
                    for (size_t n = 0; n < size; ++n)
                    {
                        const double v = spectra[k][n].real();
                        kernels[k][n] = v;
                        total += v * v;
                        // For a size of 65536 the middle half is samples 16384..49151.
                        if (n >= size / 4 && n < 3 * size / 4)
                            late += v * v;
                    }
                }

                // An energy ratio of 1e-18 is -180 dB. The size cap ends the loop even if a slowly
                // decaying resonance has not died away by then.
                if (late <= 1.0e-18 * total || size >= (size_t { 1 } << 22))
                    break;
            }

            // The first half holds the response; the end of the transform holds what the band limit
            // rings before the shared delay, far below the rounding of a float sample. Past the
            // response's ringing only rounding is left: cut it.
            for (auto& kernel : kernels)
            {
                double peak = 0.0;
                for (auto v : kernel)
                    peak = std::max (peak, std::abs (v));
                // Keeping at least one tap means a kernel never ends up empty. Values under 1e-10
                // of the peak are trimmed from the end only, so the timing is untouched.
                size_t length = kernel.size() / 2;
                while (length > 1 && std::abs (kernel[length - 1]) < 1.0e-10 * peak)
                    --length;
                kernel.resize (length);
            }

            return kernels;
        }

        // With all coefficients 0 the shaping polynomial is y = x, so Path can copy the samples
        // instead.
        bool hasPolynomial (const PathConfig& path)
        {
            return std::any_of (path.poly.begin(), path.poly.end(), [] (double c) { return c != 0.0; });
        }
    }

    //==================================================================================================
    struct CarModel::Impl
    {
        // One route from an output to an input: an optional memoryless polynomial followed by the
        // path's kernel. The shaping comes first, so its distortion products are delayed and
        // filtered along with the signal.
        struct Path
        {
            Path (const PathConfig& config, double sampleRate, const juce::dsp::FFT& fft)
                : output (config.output),
                  poly (config.poly),
                  nonlinear (hasPolynomial (config)),
                  convolver (makePathKernel (config, sampleRate), fft)
            {
            }

            // Adds this path's response to n samples of the program's outputs into out.
            void process (const float* const* outputs, float* shaped, float* out, int n) noexcept
            {
                const float* source = outputs[output];
                const auto count = static_cast<size_t> (n);

                // The convolver still has to run on silence: its earlier input goes on ringing,
                // and its block position must stay in step with the others.
                if (source == nullptr)
                    std::fill (shaped, shaped + count, 0.0f);
                else if (nonlinear)
                    for (size_t i = 0; i < count; ++i)
                    {
                        const double x = static_cast<double> (source[i]);
                        // Evaluates x + poly[0] x^2 + poly[1] x^3 + poly[2] x^4 + poly[3] x^5 in
                        // nested form. With coefficients 0.05 and 0.02, an input of 0.5 becomes
                        // 0.5 + 0.0125 + 0.0025 = 0.515.
                        const double y = x * (1.0 + x * (poly[0] + x * (poly[1] + x * (poly[2] + x * poly[3]))));
                        shaped[i] = static_cast<float> (y);
                    }
                else
                    std::copy (source, source + count, shaped);

                convolver.process (shaped, out, n);
            }

            int output;
            std::array<double, 4> poly;
            bool nonlinear;
            Convolver convolver;
        };

        // Expects a config that checkConfig has accepted. Noise under -200 dBFS counts as off. The
        // calibrator level is RMS, so a factor of sqrt (2) turns it into a sine's peak: -26 dBFS
        // is about 0.050 RMS and 0.071 peak.
        Impl (const CarConfig& config, double sampleRate)
            : fft (fftOrder),
              numOutputs (config.numOutputs),
              secondInput (config.secondInput),
              noiseEnabled (config.noiseDbfs >= -200.0),
              noiseRms (std::pow (10.0, config.noiseDbfs / 20.0)),
              pinkNoise (config.noiseType == NoiseType::pink),
              noise (config.noiseSeed),
              pink (sampleRate),
              calibratorEnabled (config.calibrator.enabled),
              calibratorAmplitude (std::sqrt (2.0) * std::pow (10.0, config.calibrator.levelDbfs / 20.0)),
              calibratorStep (2.0 * pi * config.calibrator.freqHz / sampleRate)
        {
            paths.reserve (config.paths.size());
            for (const auto& p : config.paths)
                paths.emplace_back (p, sampleRate, fft);

            if (secondInput == SecondInput::path)
                second = std::make_unique<Path> (config.secondPath, sampleRate, fft);

            if (config.impedance.enabled)
            {
                auto kernels = makeDividerKernels (config.impedance, sampleRate);
                acrossSpeaker = std::make_unique<Convolver> (kernels[0], fft);
                acrossReference = std::make_unique<Convolver> (kernels[1], fft);
            }

            // One block is enough for the scratch buffers, since process handles at most
            // partitionSize samples per step.
            shaped.assign (static_cast<size_t> (partitionSize), 0.0f);
            silence.assign (static_cast<size_t> (partitionSize), 0.0f);
            mic.assign (static_cast<size_t> (partitionSize), 0.0f);
            input2.assign (static_cast<size_t> (partitionSize), 0.0f);
        }

        // Brings back the state right after construction, so the same input gives the same output
        // again, noise included. The convolvers and blockPosition have to return to a block start
        // together.
        void reset() noexcept
        {
            for (auto& p : paths)
                p.convolver.reset();
            if (second != nullptr)
                second->convolver.reset();
            if (acrossSpeaker != nullptr)
            {
                acrossSpeaker->reset();
                acrossReference->reset();
            }
            noise.reset();
            pink.reset();
            calibratorPhase = 0.0;
            blockPosition = 0;
        }

        void process (const float* const* outputs, float* const* inputs, int numSamples) noexcept
        {
            // Splits the call at block boundaries. With blockPosition at 100, a call of 1000
            // samples runs as steps of 156, 256, 256, 256 and 76.
            int done = 0;
            while (done < numSamples)
            {
                // Never cross a partition boundary in one step: every convolver rolls over together.
                const int n = std::min (numSamples - done, partitionSize - blockPosition);
                const auto count = static_cast<size_t> (n);
                const auto offset = static_cast<size_t> (done);

                // Only the car's own outputs are read: a caller passes exactly that many pointers.
                const float* chunk[maxOutputs] {};
                // An output the caller leaves null is replaced by silence, so the code below can
                // read any of the car's outputs.
                for (int c = 0; c < numOutputs; ++c)
                    chunk[c] = outputs != nullptr && outputs[c] != nullptr ? outputs[c] + offset : silence.data();

                // The divider replaces everything that follows, noise included. Because of the
                // continue, this branch has to advance done and blockPosition itself.
                if (acrossSpeaker != nullptr)
                {
                    processDivider (chunk[0], inputs, offset, n);
                    done += n;
                    blockPosition = (blockPosition + n) % partitionSize;
                    continue;
                }

                std::fill (mic.begin(), mic.begin() + static_cast<std::ptrdiff_t> (count), 0.0f);
                for (auto& p : paths)
                    p.process (chunk, shaped.data(), mic.data(), n);

                if (noiseEnabled)
                    for (size_t i = 0; i < count; ++i)
                    {
                        // One draw is used per sample in order, so the noise sequence does not
                        // depend on how the calls are sized.
                        const double white = noise.next();
                        const double sample = pinkNoise ? pink.process (white) : white;
                        mic[i] += static_cast<float> (noiseRms * sample);
                    }

                if (calibratorEnabled)
                    for (size_t i = 0; i < count; ++i)
                    {
                        mic[i] += static_cast<float> (calibratorAmplitude * std::sin (calibratorPhase));
                        // Wrapped so the phase keeps full precision over hours of running.
                        calibratorPhase += calibratorStep;
                        // A single subtraction is enough: checkConfig keeps the tone below half
                        // the rate, so a step is less than pi.
                        if (calibratorPhase >= 2.0 * pi)
                            calibratorPhase -= 2.0 * pi;
                    }

                // Runs even when the caller wants no second input, so the path's convolver stays
                // in step. It may reuse shaped because the other paths have finished with it.
                if (second != nullptr)
                {
                    std::fill (input2.begin(), input2.begin() + static_cast<std::ptrdiff_t> (count), 0.0f);
                    second->process (chunk, shaped.data(), input2.data(), n);
                }

                if (inputs != nullptr && inputs[0] != nullptr)
                    std::copy (mic.begin(), mic.begin() + static_cast<std::ptrdiff_t> (count), inputs[0] + offset);

                if (inputs != nullptr && inputs[1] != nullptr)
                {
                    float* dest = inputs[1] + offset;
                    // Loopback is the first output copied sample for sample, with no delay or
                    // gain.
                    if (secondInput == SecondInput::loopback)
                        std::copy (chunk[0], chunk[0] + count, dest);
                    else if (secondInput == SecondInput::path)
                        std::copy (input2.begin(), input2.begin() + static_cast<std::ptrdiff_t> (count), dest);
                    else
                        std::fill (dest, dest + count, 0.0f);
                }

                done += n;
                blockPosition = (blockPosition + n) % partitionSize;
            }
        }

        // Output 1 through the divider: the speaker's voltage to input 1, R_ref's to input 2.
        void processDivider (const float* source, float* const* inputs, size_t offset, int n) noexcept
        {
            const auto count = static_cast<size_t> (n);
            // The buffers and convolvers are listed in the order of the input channels, so index k
            // picks matching ones.
            float* targets[] = { mic.data(), input2.data() };
            Convolver* convolvers[] = { acrossSpeaker.get(), acrossReference.get() };
            for (size_t k = 0; k < 2; ++k)
            {
                std::fill (targets[k], targets[k] + count, 0.0f);
                // The convolution runs before the null test, so an input nobody reads still keeps
                // its history and block position.
                convolvers[k]->process (source, targets[k], n);
                if (inputs != nullptr && inputs[k] != nullptr)
                    std::copy (targets[k], targets[k] + count, inputs[k] + offset);
            }
        }

        // Declared before the convolvers because they hold references to it: it has to be built
        // before them and destroyed after them.
        juce::dsp::FFT fft;
        int numOutputs;
        std::vector<Path> paths;
        std::unique_ptr<Convolver> acrossSpeaker, acrossReference;
        std::unique_ptr<Path> second;
        SecondInput secondInput;

        bool noiseEnabled;
        double noiseRms;
        bool pinkNoise;
        GaussianSource noise;
        PinkFilter pink;

        bool calibratorEnabled;
        double calibratorAmplitude;
        double calibratorStep;
        double calibratorPhase = 0.0;

        std::vector<float> shaped, silence, mic, input2;
        // Mirrors the position inside each convolver. If the two came apart, a step could cross a
        // convolver's block boundary.
        int blockPosition = 0;
    };

    // Voice coil resistance and inductance in series, plus a parallel resonance. At hz = fsHz the
    // bracket is 0 and the resonance adds its full resistance: with 3.2 and 25.6 Ohm, the real
    // part is 28.8.
    std::complex<double> impedanceAt (const ImpedanceConfig& c, double hz)
    {
        const std::complex<double> j (0.0, 1.0);
        auto z = c.reOhms + j * (2.0 * pi * hz * c.leHenry);
        const double res = c.resOhms();
        // The bracket divides by hz, so 0 Hz is left out; the resonance's share tends to 0 there
        // anyway, leaving the coil's resistance.
        if (res > 0.0 && hz > 0.0)
            z += res / (1.0 + j * c.qms * (hz / c.fsHz - c.fsHz / hz));
        return z;
    }

    // Returns an empty string if the car can run at this rate, or else a message for the first
    // problem met. The constructor relies on it for the limits that the kernel code takes for
    // granted.
    juce::String CarModel::checkConfig (const CarConfig& config, double sampleRate)
    {
        // Range tests here are written as a negated "inside", so a NaN, for which each comparison
        // is false, is refused too.
        if (! (sampleRate >= 1000.0 && sampleRate <= 1.0e6))
            return "the car cannot run at " + juce::String (sampleRate) + " Hz";

        // Comes before the path checks, which compare against numOutputs. The upper limit also
        // protects the fixed array of maxOutputs pointers in Impl::process.
        if (config.numOutputs < 1 || config.numOutputs > maxOutputs)
            return "the car has " + juce::String (config.numOutputs) + " outputs; it can have 1.." + juce::String (maxOutputs);

        auto checkPath = [sampleRate, &config] (const PathConfig& p, const juce::String& name) -> juce::String
        {
            if (p.output < 0 || p.output >= config.numOutputs)
                return name + ": output " + juce::String (p.output) + " does not exist (0-based, 0.."
                       + juce::String (config.numOutputs - 1) + ")";
            if (! (p.delaySamples >= 0.0 && p.delaySamples <= maxDelaySamples))
                return name + ": delay " + juce::String (p.delaySamples) + " is outside 0.." + juce::String (maxDelaySamples);
            if (! (p.t60Seconds >= 0.0 && p.t60Seconds <= maxT60Seconds))
                return name + ": T60 " + juce::String (p.t60Seconds) + " s is outside 0.." + juce::String (maxT60Seconds);
            if (! std::isfinite (p.gainDb) || ! std::isfinite (p.tailLevelDb))
                return name + ": gain and tail level must be finite";
            for (auto c : p.poly)
                if (! std::isfinite (c))
                    return name + ": polynomial coefficients must be finite";

            juce::String error;
            // Passing null checks that the file opens, its length and its rate without decoding
            // it.
            if (p.firFile != juce::File() && ! readFir (p.firFile, sampleRate, nullptr, error))
                return name + ": " + error;
            return {};
        };

        for (size_t i = 0; i < config.paths.size(); ++i)
        {
            // Path names in messages count from 1, while the output number inside them counts from
            // 0 and says so.
            auto error = checkPath (config.paths[i], "path " + juce::String (static_cast<int> (i) + 1));
            if (error.isNotEmpty())
                return error;
        }

        if (config.calibrator.enabled)
        {
            const auto& c = config.calibrator;
            if (! (c.freqHz > 0.0 && c.freqHz < 0.5 * sampleRate))
                return "calibrator: " + juce::String (c.freqHz) + " Hz is not between 0 and half the rate ("
                       + juce::String (0.5 * sampleRate) + " Hz)";
            if (! (c.levelDbfs >= -200.0 && c.levelDbfs <= 0.0))
                return "calibrator: level " + juce::String (c.levelDbfs) + " dBFS is outside -200..0";
        }

        if (config.impedance.enabled)
        {
            const auto& z = config.impedance;
            if (! (z.reOhms > 0.0 && z.reOhms <= 1.0e4 && z.refOhms > 0.0 && z.refOhms <= 1.0e4))
                return "impedance: Re and R_ref must be above 0 and at most 10 kOhm";
            if (! (z.leHenry >= 0.0 && z.leHenry <= 1.0 && z.fsHz >= 0.0 && z.fsHz < 0.5 * sampleRate
                   && z.qms >= 0.0 && z.qms <= 100.0 && z.qes >= 0.0 && z.qes <= 100.0))
                return "impedance: Le 0..1 H, Fs below half the rate, Qms and Qes 0..100";
            // Noise and loopback are not refused here, but in impedance mode process takes the
            // divider branch and neither is heard.
            if (! config.paths.empty() || config.calibrator.enabled || config.secondInput == SecondInput::path)
                return "impedance: both inputs are the divider's; a car in impedance mode has no paths, "
                       "second-input path or calibrator";
        }

        // The second path is checked just when it is selected, so leftover values in an unselected
        // one do not matter.
        if (config.secondInput == SecondInput::path)
            return checkPath (config.secondPath, "second input path");

        return {};
    }

    // Validation has to come before Impl, whose kernels are sized from the config. The values are
    // copied or turned into kernels, so the caller's config may go away afterwards.
    CarModel::CarModel (const CarConfig& config, double sampleRateToUse)
        : sampleRate (sampleRateToUse), numOutputs (config.numOutputs)
    {
        const auto error = checkConfig (config, sampleRateToUse);
        if (error.isNotEmpty())
            throw std::invalid_argument (error.toStdString());

        impl = std::make_unique<Impl> (config, sampleRateToUse);
    }

    // Defaulted here, where Impl is a complete type, because the unique_ptr needs its full
    // definition to delete it.
    CarModel::~CarModel() = default;

    // outputs must hold numOutputs pointers and inputs two; either array, or single entries in it,
    // may be null. A count of 0 or less does nothing.
    void CarModel::process (const float* const* outputs, float* const* inputs, int numSamples) noexcept
    {
        if (numSamples > 0)
            impl->process (outputs, inputs, numSamples);
    }

    void CarModel::reset() noexcept
    {
        impl->reset();
    }
}
