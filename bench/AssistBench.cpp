#include "bench/BenchTiming.h"
#include "core/CrossoverModel.h"
#include "guide/assist/AssistRules.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>

// The assistant's evaluation as the drawer runs it on the message thread, twice per question: all
// 27 rules on a snapshot with a target curve, "frames" being the time of one evaluation in 60 Hz
// frames (16.7 ms). Arguments: the number of channels (6 or 19, the built-in channels in catalogue
// order) and the sweep length in seconds (1 or 4), which sets the bins of every curve (2^17 + 1 or
// 2^18 + 1 at 48 kHz, as the deconvolution of the sweep with its pre-roll and tail needs).
// "responseShare" is the part of that time taken by the three curve rules (narrow dip, broad peak,
// broad dip), timed on their own.
namespace
{
    constexpr double benchRate = 48000.0;

    AutoFlow::Context snapshot (const ChannelCatalogue& catalogue, int channels, int sweepSeconds)
    {
        const size_t bins = (sweepSeconds >= 4 ? (1u << 18) : (1u << 17)) + 1;
        AutoFlow::Context c;
        c.deviceOpen = true;
        c.micCalibrated = true;
        c.micCurveLoaded = true;
        c.enabledChannels = channels;
        c.crossoverCount = channels;
        c.targetFreqs = { 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f };
        c.targetDb = { 6.0f, 4.0f, 0.0f, -3.0f, -6.0f };

        const double binHz = benchRate / 2.0 / static_cast<double> (bins - 1);
        for (int u = 0; u < channels; ++u)
        {
            const auto& def = catalogue.channels[static_cast<size_t> (u)];
            const auto band = defaultCrossoverForChannel (def.id, catalogue);
            Session::Measurement m;
            m.id = def.id;
            m.sampleRate = benchRate;
            m.delayMs = 1.0f + 0.3f * static_cast<float> (u);
            m.snrDb = 40.0f;
            m.levelDb = 30.0f + static_cast<float> (u % 3);
            m.magDb.resize (bins);
            for (size_t i = 0; i < bins; ++i)
            {
                const double f = std::max (1.0, static_cast<double> (i) * binHz);
                m.magDb[i] = static_cast<float> (crossoverMagnitudeDb (f, benchRate, band.hpHz, 24, 0, true)
                                                 + crossoverMagnitudeDb (f, benchRate, band.lpHz, 24, 0, false)
                                                 + 2.0 * std::sin (std::log2 (f) * 5.0 + u));
            }
            c.session.channels.push_back (std::move (m));
        }
        return c;
    }

    void assistEvaluate (benchmark::State& state)
    {
        static const ChannelCatalogue catalogue { juce::File() };
        const auto context = snapshot (catalogue, static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));

        std::vector<Assist::Rules::Entry> table;
        Assist::Rules::addResponseRules (table);
        std::vector<Assist::Rules::Body> curveRules;
        for (const auto& [id, body] : table)
            if (std::strcmp (id, "narrow_dip") == 0 || std::strcmp (id, "broad_peak") == 0 || std::strcmp (id, "broad_dip") == 0)
                curveRules.push_back (body);

        // The curve rules first, on the side, then the whole evaluation as the measured loop.
        double curveSeconds = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            std::vector<Assist::Item> items;
            for (const auto& rule : curveRules)
                rule (context, catalogue, items);
            benchmark::DoNotOptimize (items.data());
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            curveSeconds = i == 0 ? elapsed.count() : std::min (curveSeconds, elapsed.count());
        }

        benchtiming::timeAgainstPeriod (state, "frames", 1.0 / 60.0, [&]
        {
            auto items = Assist::evaluate (context, catalogue);
            benchmark::DoNotOptimize (items.data());
        });
        state.counters["responseShare"] = curveSeconds / (state.counters["frames"].value / 60.0);
        state.SetLabel (std::to_string (state.range (0)) + " channels, " + std::to_string (state.range (1)) + " s sweeps");
    }
}

BENCHMARK (assistEvaluate)->Args ({ 6, 1 })->Args ({ 19, 4 })->Unit (benchmark::kMillisecond);
