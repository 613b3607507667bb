// The distortion screens end to end over a real JACK server (dummy backend, 48 kHz, period 256)
// with the simulated car as a JACK client: one door speaker on output 1 carrying the polynomial
// y = x + 0.05 x^2 + 0.02 x^3. The tone screen reads its closed form at 1 kHz, THD at -6 and -12 dBFS
// and IMD 1000/60 Hz at -12 dBFS; one sweep at -6 dBFS and 2 s reads 1.25 % from 100 Hz to 4 kHz.

#include "tests/distortion/DistortionSteps.h"

#include "tests/support/JackHarness.h"

#include <gtest/gtest.h>

#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace distortion_jack_test
{

namespace
{
    using DistortionOverJack = harness::EngineOverJackTest;
}

TEST_F (DistortionOverJack, ToneThdAndImdReadTheClosedForm)
{
    ASSERT_TRUE (startCar (car, distortiontest::polyCarJson));
    ASSERT_TRUE (openEngineOn (car));

    SessionModel model;
    THDPanel panel (engine, model);
    auto& manager = engine.getDeviceManager();

    ASSERT_TRUE (distortiontest::readTone (panel, manager, 1, 0));
    const auto t6 = distortiontest::thdTruth (0.5);
    ASSERT_EQ (panel.display->getBars().size(), 9u);
    EXPECT_NEAR (panel.display->getValue(), t6.thd, 0.01);
    EXPECT_NEAR (panel.display->getBars()[0].percent, t6.h2, 0.01);
    EXPECT_NEAR (panel.display->getBars()[1].percent, t6.h3, 0.01);
    // The closed form, 1.2515 %, reads in hundredths as every screen writes a THD.
    const auto label = panel.resultLabel.getText();
    EXPECT_EQ (label, "THD = 1.25%  |  -38.1 dB");
    std::cout << "[ figures  ] over JACK, THD -6 dBFS: " << panel.display->getValue() << " % (H2 "
              << panel.display->getBars()[0].percent << ", H3 " << panel.display->getBars()[1].percent << "), closed form "
              << t6.thd << std::endl;

    ASSERT_TRUE (distortiontest::readTone (panel, manager, 2, 0));
    EXPECT_NEAR (panel.display->getValue(), distortiontest::thdTruth (0.25).thd, 0.01);
    std::cout << "[ figures  ] over JACK, THD -12 dBFS: " << panel.display->getValue() << " %" << std::endl;

    ASSERT_TRUE (distortiontest::readTone (panel, manager, 2, 1));
    const auto imd = distortiontest::imdTruth (0.25);
    ASSERT_EQ (panel.display->getBars().size(), 4u);
    EXPECT_NEAR (panel.display->getValue(), imd.imd, 0.01);
    EXPECT_NEAR (panel.display->getBars()[0].percent, imd.im1, 0.01);
    EXPECT_NEAR (panel.display->getBars()[1].percent, imd.im2, 0.01);
    std::cout << "[ figures  ] over JACK, IMD -12 dBFS: " << panel.display->getValue() << " % (IM1 "
              << panel.display->getBars()[0].percent << ", IM2 " << panel.display->getBars()[1].percent << ")" << std::endl;

    panel.deactivate();
}

TEST_F (DistortionOverJack, OneSweepReadsThePolynomial)
{
    ASSERT_TRUE (startCar (car, distortiontest::polyCarJson));
    ASSERT_TRUE (openEngineOn (car));

    SessionModel model;
    DistortionPanel panel (engine, model);
    panel.setSize (1230, 700);
    ASSERT_TRUE (distortiontest::sweepOnce (panel, 3, 2));
    distortiontest::expectPolynomialSweep (panel);
}

} // namespace distortion_jack_test
