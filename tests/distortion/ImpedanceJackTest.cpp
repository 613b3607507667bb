// The impedance screen end to end over a real JACK server (dummy backend, 48 kHz, period 256) with
// the simulated car as a JACK client in impedance mode, R_ref 10 Ohm: an 8 Ohm resistor and a woofer
// (Re 3.2 Ohm, Le 0.5 mH, Fs 45 Hz, Qms 4, Qes 0.5).

#include "tests/distortion/ImpedanceSteps.h"

#include "tests/support/JackHarness.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace impedance_jack_test
{

namespace
{
    using ImpedanceOverJack = harness::EngineOverJackTest;
}

TEST_F (ImpedanceOverJack, ReadsAnEightOhmResistor)
{
    ASSERT_TRUE (startCar (car, impedancetest::resistorCarJson));
    ASSERT_TRUE (openEngineOn (car));

    SessionModel model;
    ImpedancePanel panel (engine, model);
    panel.setSize (1230, 700);
    ASSERT_TRUE (impedancetest::measureOnce (panel));
    impedancetest::expectResistor (panel, "over JACK");
}

TEST_F (ImpedanceOverJack, ReadsTheWoofersCurveResonanceAndMinimum)
{
    ASSERT_TRUE (startCar (car, impedancetest::wooferCarJson));
    ASSERT_TRUE (openEngineOn (car));

    SessionModel model;
    ImpedancePanel panel (engine, model);
    panel.setSize (1230, 700);
    ASSERT_TRUE (impedancetest::measureOnce (panel));
    impedancetest::expectWoofer (panel, "over JACK");
}

} // namespace impedance_jack_test
