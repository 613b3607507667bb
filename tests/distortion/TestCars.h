#pragma once

#include "tests/rig/CarModel.h"

#include <gtest/gtest.h>

namespace testcars
{
    // The car a test describes in JSON; a description the rig cannot read fails the test.
    inline rig::CarConfig car (const char* json)
    {
        rig::CarConfig config;
        juce::String error;
        if (! rig::parseCarConfig (json, {}, config, error))
            ADD_FAILURE() << error;
        return config;
    }
}
