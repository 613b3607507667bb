#include "shell/KoreanFonts.h"
#include "tests/support/CrashReport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testsupport::installCrashReport();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    KoreanFonts::installAsDefaults();
    return RUN_ALL_TESTS();
}
