/*
 * Designs filter coefficients on the message thread and runs them over audio blocks on the audio
 * thread, with one triple buffer per stage in between. A set call finishes its own copy of the
 * design first, then copies it whole into the write slot and publishes it. The graphic stage takes
 * only coefficients from the slot into sections it keeps, while the crossover stage filters with
 * the slot's own sections.
 */
#include "core/OutputFilters.h"

#include <algorithm>

void OutputFilters::setGraphicEQ (const GraphicGains& gainsDb)
{
    const auto fs = getSampleRate();
    const auto& centres = isoThirdOctaveCentres();

    for (size_t i = 0; i < designedGraphic.size(); ++i)
        designPeaking (designedGraphic[i], centres[i], gainsDb[i], graphicQ, fs);

    graphicHandover.writeSlot() = designedGraphic;
    graphicHandover.publish();
}

void OutputFilters::setCrossover (float hpHz, int hpSlope, int hpType, float lpHz, int lpSlope, int lpType,
                                  const std::vector<PeqBand>& bands)
{
    const auto fs = getSampleRate();
    auto& design = designedCrossover;

    design.highPassCount = designCascade (design.highPass, hpHz, hpSlope, hpType, true, fs);
    design.lowPassCount = designCascade (design.lowPass, lpHz, lpSlope, lpType, false, fs);

    // Replacing the whole list keeps section i tied to band i: going from 5 bands to 3 leaves 3
    // sections.
    design.parametric.assign (bands.size(), Biquad {});

    for (size_t i = 0; i < bands.size(); ++i)
        designPeaking (design.parametric[i], bands[i].freqHz, bands[i].gainDb,
                       std::max (bands[i].q, minParametricQ), fs);

    // Copy-assignment reuses the slot's vector capacity where it can; any allocation happens here,
    // on the message thread.
    crossoverHandover.writeSlot() = design;
    crossoverHandover.publish();
}

void OutputFilters::processGraphicEQ (float* block, int numSamples) noexcept
{
    if (graphicHandover.acquireNewest())
    {
        const auto& designed = graphicHandover.readSlot();

        for (size_t i = 0; i < liveGraphic.size(); ++i)
        {
            auto& live = liveGraphic[i];
            // Copied field by field, because assigning the whole section would also replace its
            // running state with the design's zero state.
            live.b0 = designed[i].b0;
            live.b1 = designed[i].b1;
            live.b2 = designed[i].b2;
            live.a1 = designed[i].a1;
            live.a2 = designed[i].a2;
        }
    }

    for (auto& section : liveGraphic)
        if (! section.isUnity())
            section.processBlock (block, numSamples);
}

void OutputFilters::processCrossover (float* block, int numSamples) noexcept
{
    // The result is not needed: without a new set, the slot adopted earlier goes on with the state
    // its sections have built up.
    crossoverHandover.acquireNewest();
    auto& sections = crossoverHandover.readSlot();

    for (int i = 0; i < sections.highPassCount; ++i)
        sections.highPass[static_cast<size_t> (i)].processBlock (block, numSamples);

    for (int i = 0; i < sections.lowPassCount; ++i)
        sections.lowPass[static_cast<size_t> (i)].processBlock (block, numSamples);

    for (auto& section : sections.parametric)
        if (! section.isUnity())
            section.processBlock (block, numSamples);
}
