#include "bench/BenchTiming.h"
#include "core/EqFit.h"
#include "tuning/EQRecommendPanel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // The button handler's budget: the screen must answer well within a tenth of a second.
    constexpr double handlerBudgetSeconds = 0.1;

    // Two channels of a 4 s sweep at 48 kHz (262145 bins each): a resonance, a high-frequency
    // roll-off and a little bin-to-bin scatter, as a car's measurement looks.
    std::vector<EQRecommendPanel::Measured> twoChannels()
    {
        std::mt19937 rng (7);
        std::normal_distribution<float> scatter (0.0f, 1.0f);
        GraphicEqGains shape {};
        shape[11] = 6.0f;
        shape[28] = -4.0f;

        std::vector<EQRecommendPanel::Measured> channels;
        for (const char* id : { "fl", "fr" })
        {
            std::vector<float> magDb (262145);
            for (size_t i = 1; i < magDb.size(); ++i)
            {
                const double hz = static_cast<double> (i) * 24000.0 / 262144.0;
                magDb[i] = static_cast<float> (graphicEqResponseDb (shape, 48000.0, hz)) + scatter (rng);
            }
            EQRecommendPanel::Measured m { id, juce::String (id) == "fl" ? "Front L" : "Front R", std::move (magDb), 48000.0 };
            channels.push_back (std::move (m));
        }
        return channels;
    }

    // The whole of "EQ 계산" with 31 bands on the pair: refresh, average, target, fit, curves, chart.
    // "handlerShare" is the wall time over a tenth of a second.
    void eqRecommendCalculate (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        AudioEngine engine;
        SessionModel model;
        EQRecommendPanel panel (engine, model);
        std::vector<Session::Measurement> records;
        for (const auto& channel : twoChannels())
        {
            Session::Measurement r;
            r.id = channel.id;
            r.name = channel.name;
            r.magDb = channel.magDb;
            r.phaseDeg.assign (channel.magDb.size(), 0.0f);
            r.sampleRate = channel.sampleRate;
            records.push_back (std::move (r));
        }
        model.setResults (records);
        panel.setSize (1400, 800);
        panel.refreshChannels();
        panel.channelBox.setSelectedId (3, juce::dontSendNotification);   // the pair's average
        panel.bandBox.setSelectedId (5, juce::dontSendNotification);      // 31 bands
        panel.targetBox.setSelectedId (EqRecommend::flat, juce::dontSendNotification);

        benchtiming::timeAgainstPeriod (state, "handlerShare", handlerBudgetSeconds, [&]
        {
            panel.calculate();
            benchmark::DoNotOptimize (panel.result.gainsDb.data());
        });
    }

    // Its two heavy steps on their own: the power average of the pair, and the fit on the average.
    void eqRecommendAverage (benchmark::State& state)
    {
        SessionModel model;
        EqRecommendAnalysis calc (model);
        calc.measured = twoChannels();
        const EqRecommendAnalysis::Option pair { "Front", juce::StringArray ("fl", "fr") };
        std::vector<float> f, db;

        benchtiming::timeAgainstPeriod (state, "handlerShare", handlerBudgetSeconds, [&]
        {
            calc.averageResponse (pair, f, db);
            benchmark::DoNotOptimize (db.data());
        });
    }

    void eqRecommendFit (benchmark::State& state)
    {
        SessionModel model;
        EqRecommendAnalysis calc (model);
        calc.measured = twoChannels();
        std::vector<float> f, db, targetF, targetDb;
        calc.averageResponse ({ "Front", juce::StringArray ("fl", "fr") }, f, db);
        EqRecommend::flatTarget (targetF, targetDb);
        const auto settings = EqRecommend::makeSettings (5, 1.0f, 6.0f, 3.0f, 48000.0);

        benchtiming::timeAgainstPeriod (state, "handlerShare", handlerBudgetSeconds, [&]
        {
            auto r = fitEqToTarget (f, db, targetF, targetDb, settings);
            benchmark::DoNotOptimize (r.gainsDb.data());
        });
    }
}

BENCHMARK (eqRecommendCalculate)->Unit (benchmark::kMillisecond);
BENCHMARK (eqRecommendAverage)->Unit (benchmark::kMillisecond);
BENCHMARK (eqRecommendFit)->Unit (benchmark::kMillisecond);
