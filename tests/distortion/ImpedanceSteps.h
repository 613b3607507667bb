#pragma once

// What the impedance screen's end-to-end tests share, in process and over JACK: the cars (an 8 Ohm
// resistor and a woofer behind the 10 Ohm reference), one measurement waited for until it has been
// analysed, and the readings each car must give.

#include "core/LevelText.h"
#include "distortion/ImpedancePanel.h"
#include "tests/distortion/TestCars.h"
#include "tests/rig/CarModel.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace impedancetest
{
    inline const char* resistorCarJson = R"({ "impedance": { "reOhms": 8, "refOhms": 10 } })";

    // Qts = Qms Qes / (Qms + Qes) = 0.44; Res = Re Qms / Qes = 25.6 Ohm.
    inline const char* wooferCarJson = R"({
        "impedance": { "reOhms": 3.2, "leMh": 0.5, "fsHz": 45, "qms": 4, "qes": 0.5, "refOhms": 10 }
    })";

    using testcars::car;

    // One measurement, waited for until the screen has stopped; it must have analysed unless told
    // it cannot.
    inline ::testing::AssertionResult measureOnce (ImpedancePanel& panel, bool analyses = true)
    {
        const int before = panel.analysesDone();
        panel.measureButton.triggerClick();
        testsupport::runPendingMessages();
        if (! panel.isRunning())
            return ::testing::AssertionFailure() << "the screen did not start";
        if (auto done = testsupport::pumpUntil ([&] { return ! panel.isRunning(); }); ! done)
            return done;
        if (panel.analysesDone() != before + (analyses ? 1 : 0))
            return ::testing::AssertionFailure() << "the run ended without an analysis: " << panel.statusLabel.getText();
        return ::testing::AssertionSuccess();
    }

    // The worst |Z| error against the model in percent and the worst phase error in degrees over a band.
    struct Errors
    {
        double worstPct = 0.0, worstPctHz = 0.0, worstDegrees = 0.0, worstDegreesHz = 0.0;
        int points = 0;
    };

    inline Errors errorsAgainst (const ImpedanceDisplay& display, const rig::ImpedanceConfig& truth, double loHz, double hiHz)
    {
        Errors e;
        const auto& f = display.getFreqs();
        for (size_t i = 0; i < f.size(); ++i)
        {
            if (static_cast<double> (f[i]) < loHz || static_cast<double> (f[i]) > hiHz)
                continue;
            const auto z = rig::impedanceAt (truth, static_cast<double> (f[i]));
            const double pct = 100.0 * std::abs (static_cast<double> (display.getOhms()[i]) / std::abs (z) - 1.0);
            double degrees = static_cast<double> (display.getDegrees()[i]) - std::arg (z) * 180.0 / 3.14159265358979323846;
            degrees = std::abs (std::remainder (degrees, 360.0));
            if (pct > e.worstPct)
                e = { pct, static_cast<double> (f[i]), e.worstDegrees, e.worstDegreesHz, e.points };
            if (degrees > e.worstDegrees)
            {
                e.worstDegrees = degrees;
                e.worstDegreesHz = static_cast<double> (f[i]);
            }
            ++e.points;
        }
        return e;
    }

    inline void expectResistor (const ImpedancePanel& panel, const char* where)
    {
        const auto& d = *panel.display;
        ASSERT_FALSE (d.getOhms().empty());
        float lo = 1.0e9f, hi = 0.0f, phase = 0.0f;
        for (size_t i = 0; i < d.getOhms().size(); ++i)
        {
            lo = std::min (lo, d.getOhms()[i]);
            hi = std::max (hi, d.getOhms()[i]);
            phase = std::max (phase, std::abs (d.getDegrees()[i]));
        }
        EXPECT_NEAR (lo, 8.0f, 0.05f);
        EXPECT_NEAR (hi, 8.0f, 0.05f);
        EXPECT_LE (phase, 0.5f);
        EXPECT_EQ (panel.resultLabel.getText(), juce::String::fromUTF8 ("Fs: 측정 범위 안에 공진 없음  |  최소 임피던스 8.0 Ω"));
        EXPECT_EQ (panel.statusLabel.getText(), Impedance::doneText());
        EXPECT_FLOAT_EQ (d.getAutoTop(), 32.0f);
        std::cout << "[ figures  ] " << where << " 8 Ohm resistor: |Z| " << lo << " .. " << hi << " Ohm, |phase| <= " << phase
                  << " deg over " << d.getOhms().size() << " points" << std::endl;
    }

    // The model's summary of the last sweep is the curve the display shows and the line under it.
    inline void expectModelHoldsTheSweep (const SessionModel& model, const ImpedancePanel& panel)
    {
        const auto& held = model.getImpedance();
        const auto& d = *panel.display;
        ASSERT_TRUE (held.valid);
        ASSERT_FALSE (d.getOhms().empty());
        EXPECT_EQ (held.refOhms, panel.getRefOhms());
        EXPECT_EQ (held.reOhms, *std::min_element (d.getOhms().begin(), d.getOhms().end()));
        EXPECT_EQ (held.maxOhms, *std::max_element (d.getOhms().begin(), d.getOhms().end()));
        EXPECT_EQ (held.fromHz, d.getFreqs().front());
        EXPECT_EQ (held.toHz, d.getFreqs().back());

        Impedance::Summary shown;
        shown.valid = true;
        shown.zMinOhms = held.reOhms;
        shown.resonanceHz = held.fsHz;
        EXPECT_EQ (Impedance::resultText (shown), panel.resultLabel.getText());
    }

    inline void expectWoofer (const ImpedancePanel& panel, const char* where)
    {
        const auto truth = car (wooferCarJson).impedance;
        const auto& d = *panel.display;
        ASSERT_FALSE (d.getOhms().empty());

        const auto low = errorsAgainst (d, truth, 20.0, 10000.0);
        const auto high = errorsAgainst (d, truth, 10000.0, 20000.0);
        EXPECT_LT (low.worstPct, 1.0) << "at " << low.worstPctHz << " Hz";
        EXPECT_LT (high.worstPct, 2.5) << "at " << high.worstPctHz << " Hz";

        const auto& s = panel.getSummary();
        EXPECT_NEAR (s.resonanceHz, 45.0f, 0.5f);
        EXPECT_NEAR (s.zMinOhms, 3.23f, 0.03f);
        // The resonance as every frequency reads (three digits, no trailing zero) and the minimum
        // in ohms with the ohm sign.
        EXPECT_EQ (panel.resultLabel.getText(), "Fs = " + LevelText::hertz (static_cast<double> (s.resonanceHz))
                                                    + juce::String::fromUTF8 ("  |  최소 임피던스 3.2 Ω"));
        EXPECT_TRUE (panel.resultLabel.getText().startsWith ("Fs = 4")) << panel.resultLabel.getText();
        const float largest = *std::max_element (d.getOhms().begin(), d.getOhms().end());
        EXPECT_FLOAT_EQ (d.getAutoTop(), 1.1f * largest);
        EXPECT_NEAR (d.getAutoTop(), 69.0f, 1.0f);
        // Its axis in round steps: 0, 10, 20 .. 60 ohms, not 0, 8.5, 17, 26 .. 68.
        EXPECT_DOUBLE_EQ (ImpedanceDisplay::valueStep (static_cast<double> (d.getAutoTop())), 10.0);

        std::cout << "[ figures  ] " << where << " woofer: |Z| worst " << low.worstPct << " % at " << low.worstPctHz
                  << " Hz up to 10 kHz, " << high.worstPct << " % at " << high.worstPctHz << " Hz above; phase worst "
                  << low.worstDegrees << " deg at " << low.worstDegreesHz << " Hz up to 10 kHz, " << high.worstDegrees
                  << " deg above; Fs " << s.resonanceHz << " Hz, Z_min " << s.zMinOhms << " Ohm, axis top "
                  << d.getAutoTop() << " Ohm; \"" << panel.resultLabel.getText() << "\"" << std::endl;
    }
}
