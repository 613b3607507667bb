/*
 * Checks that settings live in ZEL under an absolute XDG_CONFIG_HOME, else under .config in HOME,
 * with both variables overridden per block.
 */
#include "core/SettingsFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST (SettingsFolder, FollowsXdgConfigHomeElseHomeConfig)
{
    {
        testsupport::ScopedEnv env ("XDG_CONFIG_HOME", "/tmp/zel-xdg");
        EXPECT_EQ (SettingsFolder::get().getFullPathName(), "/tmp/zel-xdg/ZEL");
        EXPECT_EQ (SettingsFolder::file ("channel_catalogue.json").getFullPathName(), "/tmp/zel-xdg/ZEL/channel_catalogue.json");
    }
    {
        testsupport::ScopedEnv home ("HOME", "/tmp/zel-home");
        // Set but not absolute, so it must count as unset for HOME to decide.
        testsupport::ScopedEnv xdg ("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ (SettingsFolder::get().getFullPathName(), "/tmp/zel-home/.config/ZEL");
    }
}
