// The guided mode's progress file: its two texts made and read, and the file written, read back
// and cleared.

#include "guide/AutoProgressFile.h"

#include "guide/flow/AutoFlow.h"
#include "shell/MainComponent.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace auto_progress_file_test
{

namespace
{
    int indexOf (const char* key)
    {
        const int i = AutoFlow::indexOf (key);
        EXPECT_GE (i, 0) << key;
        return i;
    }

    std::vector<int> unknownBut (std::initializer_list<std::pair<const char*, int>> set)
    {
        std::vector<int> states (AutoFlow::steps().size(), 3);
        for (const auto& [key, state] : set)
            states[static_cast<size_t> (indexOf (key))] = state;
        return states;
    }
}

TEST (AutoProgressFile, StatesTextsAreReadSoThatNothingDamagedPasses)
{
    struct Case
    {
        const char* text;
        std::vector<int> states;
    };

    const Case cases[] = {
        { "", unknownBut ({}) },
        { "polarity=7;device=-2;xover;bogus=1;;eq=x", unknownBut ({}) },     // every step unknown, none passed
        { "device=0;polarity=2;xover=1;eq=3", unknownBut ({ { "device", 0 }, { "polarity", 2 }, { "xover", 1 } }) },
        { "device=1;device=2", unknownBut ({ { "device", 2 } }) },           // the later piece wins
        { "device=", unknownBut ({}) },                                       // no value
        { "device=+1;polarity=-0;xover=2x", unknownBut ({ { "device", 1 }, { "polarity", 0 }, { "xover", 2 } }) },
        { "device=99999999999999999999;polarity=4", unknownBut ({}) },       // far out of range, no overflow
        { "Device=0;device =0; device=0", unknownBut ({}) },                 // keys compare exactly
        { "device=0=1", unknownBut ({ { "device", 0 } }) },                  // the key ends at the first "="
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (AutoProgressFile::statesFrom (c.text), c.states);
    }
}

TEST (AutoProgressFile, TextsAreMadeInStepOrderAndReadBack)
{
    const auto& steps = AutoFlow::steps();
    ASSERT_EQ (steps.size(), 19u);

    std::vector<int> states (19, 3);
    states[0] = 0;
    states[1] = 0;
    states[2] = 1;
    const auto text = AutoProgressFile::statesText (states);
    EXPECT_TRUE (text.startsWith (juce::String (steps[0].key) + "=0;" + steps[1].key + "=0;" + steps[2].key + "=1;" + steps[3].key + "=3;"));
    EXPECT_FALSE (text.endsWith (";"));
    EXPECT_EQ (juce::StringArray::fromTokens (text, ";", {}).size(), 19);
    EXPECT_EQ (AutoProgressFile::statesFrom (text), states);

    // As many pairs as there are both steps and states.
    EXPECT_EQ (AutoProgressFile::statesText ({ 2, 1 }), juce::String (steps[0].key) + "=2;" + steps[1].key + "=1");
    EXPECT_EQ (AutoProgressFile::statesText ({}), "");

    struct StepCase
    {
        int step;
        int readBack;
    };

    for (const auto c : { StepCase { 0, 0 }, StepCase { 7, 7 }, StepCase { 18, 18 }, StepCase { 40, 18 }, StepCase { -3, 0 } })
    {
        SCOPED_TRACE (c.step);
        EXPECT_EQ (AutoProgressFile::stepFrom (AutoProgressFile::stepText (c.step)), c.readBack);
    }

    EXPECT_EQ (AutoProgressFile::stepFrom (""), -1);
    EXPECT_EQ (AutoProgressFile::stepFrom ("no_such_step"), -1);
}

TEST (AutoProgressFile, WrittenReadBackAndCleared)
{
    testsupport::useTemporarySettingsFolder();
    AutoProgressFile::location().deleteFile();

    std::vector<int> states (19, 3);
    states[4] = 2;

    {
        auto file = AutoProgressFile::open();
        EXPECT_EQ (AutoProgressFile::read (*file).step, -1) << "nothing saved yet";
        AutoProgressFile::write (*file, 7, states);
    }

    ASSERT_TRUE (AutoProgressFile::location().existsAsFile()) << "saved at once";

    {
        auto file = AutoProgressFile::open();
        const auto saved = AutoProgressFile::read (*file);
        EXPECT_EQ (saved.step, 7);
        EXPECT_EQ (saved.states, states);

        AutoProgressFile::clear (*file);
    }

    auto file = AutoProgressFile::open();
    const auto cleared = AutoProgressFile::read (*file);
    EXPECT_EQ (cleared.step, -1);
    EXPECT_EQ (cleared.states, std::vector<int> (19, 3));
    EXPECT_FALSE (file->containsKey ("states"));
}

// Restoring a session that carries guided progress writes it to the file at once.
TEST (AutoProgressFile, ARestoredSessionsProgressIsSaved)
{
    testsupport::useTemporarySettingsFolder();
    AutoProgressFile::location().deleteFile();

    MainComponent mc;
    Session::Data d;
    d.autoProgress.step = 6;
    d.autoProgress.states = { { "device", 1 }, { "polarity", 9 } };
    mc.restoreSession (d);

    auto file = AutoProgressFile::open();
    const auto saved = AutoProgressFile::read (*file);
    EXPECT_EQ (saved.step, 6);
    EXPECT_EQ (saved.states, unknownBut ({ { "device", 1 } }));
}

} // namespace auto_progress_file_test
