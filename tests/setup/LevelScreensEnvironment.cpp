// The process-wide settings (ReferenceLevels::instance, read by the engine when it opens a device)
// live in a temporary folder for the whole test program, never in the user's; and JUCE's JACK type
// never starts a server of its own behind a test's back.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    class IsolatedSettings final : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            testsupport::useTemporarySettingsFolder();
            noJackStart = std::make_unique<testsupport::ScopedEnv> ("JACK_NO_START_SERVER", "1");
        }

        void TearDown() override { noJackStart.reset(); }

    private:
        std::unique_ptr<testsupport::ScopedEnv> noJackStart;
    };

    [[maybe_unused]] const auto* const isolatedSettings = ::testing::AddGlobalTestEnvironment (new IsolatedSettings);
}
