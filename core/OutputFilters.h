#pragma once

#include "core/FilterSections.h"
#include "core/TripleBuffer.h"

#include <array>
#include <atomic>
#include <vector>

// The output chain's filter stages: the 31-band graphic EQ, then the crossover high-pass and
// low-pass cascades and the parametric sections. The audio engine owns one.
//
// Designs are made on the message thread and handed to the audio thread through triple buffers:
// a set call designs a complete set and publishes it, and the audio thread adopts the newest set at
// the start of its next block of that stage. The audio thread never waits, locks or allocates, and a
// block is always filtered by one complete set.
//
// Threads: setSampleRate, setGraphicEQ, setCrossover and the accessors belong to one thread (the
// message thread); processGraphicEQ and processCrossover to another (the audio thread).
class OutputFilters
{
public:
    static constexpr int numGraphicBands = 31;
    static constexpr float graphicQ = 1.41f;
    static constexpr float minParametricQ = 0.05f;
    static constexpr double defaultSampleRate = 48000.0;

    using GraphicGains = std::array<float, numGraphicBands>;
    using GraphicSections = std::array<Biquad, numGraphicBands>;

    struct CrossoverSections
    {
        CascadeSections highPass {};
        CascadeSections lowPass {};
        int highPassCount = 0;
        int lowPassCount = 0;
        std::vector<Biquad> parametric; // one per band, in band order
    };

    OutputFilters() = default;
    OutputFilters (const OutputFilters&) = delete;
    OutputFilters& operator= (const OutputFilters&) = delete;

    // The rate the next designs are made for. Changing it does not redesign anything: sections keep
    // the design of the previous rate until the next setGraphicEQ or setCrossover.
    void setSampleRate (double newSampleRate) noexcept { sampleRate.store (newSampleRate); }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // Gains in dB per ISO band (band 0 = 20 Hz), applied without limit. Only the coefficients change:
    // the running sections keep their state, so the EQ changes without a click.
    void setGraphicEQ (const GraphicGains& gainsDb);

    // Corner frequencies in Hz (0 or less = that cascade off), slopes in dB/oct, types as XoverType,
    // and one parametric section per band (q limited to at least 0.05). The crossover and parametric
    // sections restart from zero state.
    void setCrossover (float hpHz, int hpSlope, int hpType, float lpHz, int lpSlope, int lpType,
                       const std::vector<PeqBand>& bands);

    // Audio thread, in place. Sections at unity are skipped (their state does not advance).
    void processGraphicEQ (float* block, int numSamples) noexcept;

    // Audio thread, in place: high-pass cascade, low-pass cascade (never skipped), then the parametric
    // sections in band order, skipping those at unity.
    void processCrossover (float* block, int numSamples) noexcept;

    // The latest designs as the message thread made them (coefficients; zero state).
    const GraphicSections& getGraphicSections() const noexcept { return designedGraphic; }
    const CrossoverSections& getCrossoverSections() const noexcept { return designedCrossover; }
    int getHighPassCount() const noexcept { return designedCrossover.highPassCount; }
    int getLowPassCount() const noexcept { return designedCrossover.lowPassCount; }
    int getNumParametricSections() const noexcept { return static_cast<int> (designedCrossover.parametric.size()); }

private:
    std::atomic<double> sampleRate { defaultSampleRate };

    // Message thread: the newest designs, copied into the handover slots on every set call (a slot
    // the writer gets back may hold a design two calls old).
    GraphicSections designedGraphic {};
    CrossoverSections designedCrossover;

    // The graphic handover carries coefficients only; the running state stays in liveGraphic, which
    // belongs to the audio thread. The crossover slots are run in place: adopting one is the reset.
    TripleBuffer<GraphicSections> graphicHandover;
    GraphicSections liveGraphic {};
    TripleBuffer<CrossoverSections> crossoverHandover;
};
