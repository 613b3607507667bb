/*
 * Times repeated lookups of one fixed file name; DoNotOptimize keeps each result from being
 * discarded.
 */
#include "core/SettingsFolder.h"

#include <benchmark/benchmark.h>

static void settingsFolderLookup (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (SettingsFolder::file ("ZEL Reference Levels.settings"));
}
BENCHMARK (settingsFolderLookup);
