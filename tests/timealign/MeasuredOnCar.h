#pragma once

#include "session/file/SessionData.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/timealign/SweepScreenSupport.h"
#include "tests/timealign/SweepStoreSupport.h"
#include "timealign/SweepPanel.h"

#include <gtest/gtest.h>

#include <vector>

// Two channels measured in process on the simulated car through the time-alignment screen, as the
// AUTO checks, the session record and the report read them.
namespace carsession
{
    constexpr int loopbackInput = 1;        // the car's second input carries output 1 unchanged

    inline const std::vector<sweeptest::CarPath> paths {
        { "fl_mw", 0, 120.0, -3.0, true },  // 2.50 ms at 48 kHz
        { "fr_mw", 1, 72.0, -1.0, false },  // 1.50 ms
    };

    // Both paths measured on the sweep screen, loopback-calibrated; `into` gets the screen's
    // channels and baseline.
    inline ::testing::AssertionResult measure (Session::Data& into)
    {
        shelltest::ScopedAnimations animations { false };
        harness::EngineOnCar rig (sweeptest::carOf (paths));
        SessionModel model;
        sweeptest::enableEveryChannel (model);
        SweepPanel panel (rig.engine, model);
        panel.setSize (1320, 744);

        if (auto measured = sweeptest::measureEveryPath (panel, rig.engine, paths, loopbackInput); ! measured)
            return measured;

        into.channels = panel.getResults();
        into.baseline = panel.getBaseline();
        return ::testing::AssertionSuccess();
    }
}
