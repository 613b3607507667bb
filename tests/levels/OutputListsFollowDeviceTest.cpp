// The stage screens' output lists (imaging, dashboard position, channel centre) on a screen already
// built while the engine's device changes under it: the in-process car goes from two outputs to four
// and back, and then stops. The lists follow the device; what the user ticked stays ticked while
// that output exists.

#include "levels/ChannelCenterPanel.h"
#include "levels/DashPositionPanel.h"
#include "levels/ImagingPanel.h"

#include "session/model/SessionModel.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using testsupport::pumpUntil;

    rig::CarConfig carWithOutputs (int outputs)
    {
        rig::CarConfig car;
        car.numOutputs = outputs;
        car.noiseDbfs = -90.0;
        return car;
    }

    std::vector<juce::String> texts (const OutputToggleList& list)
    {
        std::vector<juce::String> t;
        for (const auto& toggle : list.toggles)
            t.push_back (toggle->getButtonText());
        return t;
    }

    std::vector<juce::String> outputNames (int n)
    {
        std::vector<juce::String> t;
        for (int k = 1; k <= n; ++k)
            t.push_back (testsupport::u8 ("출력 ") + juce::String (k));
        return t;
    }

    void tickOnly (OutputToggleList& list, int output)
    {
        for (size_t k = 0; k < list.toggles.size(); ++k)
            list.toggles[k]->setToggleState (static_cast<int> (k) == output, juce::dontSendNotification);
    }

    // A screen under test: the component and its two lists (and, for the channel centre, the
    // subwoofer's toggles, which follow as well).
    struct Screen
    {
        std::unique_ptr<juce::Component> component;
        OutputToggleList* left = nullptr;
        OutputToggleList* right = nullptr;
        std::vector<std::unique_ptr<juce::ToggleButton>>* subs = nullptr;
    };

    struct Case
    {
        const char* name;
        std::function<Screen (AudioEngine&, SessionModel&)> make;
    };

    const Case cases[] = {
        { "imaging", [] (AudioEngine& e, SessionModel& m)
          {
              auto p = std::make_unique<ImagingPanel> (e, m);
              Screen s { nullptr, &p->leftList, &p->rightList, nullptr };
              s.component = std::move (p);
              return s;
          } },
        { "dashboard position", [] (AudioEngine& e, SessionModel&)
          {
              auto p = std::make_unique<DashPositionPanel> (e);
              Screen s { nullptr, &p->leftList, &p->rightList, nullptr };
              s.component = std::move (p);
              return s;
          } },
        { "channel centre", [] (AudioEngine& e, SessionModel& m)
          {
              auto p = std::make_unique<ChannelCenterPanel> (e, m);
              Screen s { nullptr, &p->leftList, &p->rightList, &p->subToggles };
              s.component = std::move (p);
              return s;
          } },
    };

    ::testing::AssertionResult waitForOutputs (const OutputToggleList& list, size_t n)
    {
        if (pumpUntil ([&] { return list.toggles.size() == n; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "hang guard: the list never came to " << n << " outputs (has "
                                             << list.toggles.size() << ")";
    }
}

TEST (OutputListsFollowTheDevice, OnAScreenAlreadyBuiltAndKeepTheUsersChoiceWhileItExists)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        harness::EngineOnCar rig (carWithOutputs (2));
        SessionModel model;
        auto screen = c.make (rig.engine, model);
        screen.component->setSize (1100, 700);
        auto& left = *screen.left;
        auto& right = *screen.right;

        ASSERT_EQ (texts (left), outputNames (2));
        ASSERT_EQ (texts (right), outputNames (2));

        // The user puts the left side on output 2; then the car (the same device) opens with four
        // outputs.
        tickOnly (left, 1);
        ASSERT_TRUE (rig.changeCar (carWithOutputs (4)));
        ASSERT_TRUE (waitForOutputs (left, 4));
        EXPECT_EQ (texts (left), outputNames (4));
        EXPECT_EQ (texts (right), outputNames (4));
        EXPECT_EQ (left.selectedOutputs(), std::vector<int> { 1 });
        EXPECT_EQ (right.selectedOutputs(), std::vector<int> { 1 });
        if (screen.subs != nullptr)
        {
            EXPECT_EQ (screen.subs->size(), 4u);
        }

        // Every new toggle is laid out where it can be seen, inside its list.
        for (const auto& toggle : left.toggles)
            EXPECT_FALSE (toggle->getBounds().isEmpty());

        // The user takes output 4 for the left and output 3 for the subwoofer; back on two outputs
        // the left side, whose output is gone, is on the first again, the right keeps output 2, and
        // no subwoofer output is ticked.
        tickOnly (left, 3);
        if (screen.subs != nullptr)
        {
            (*screen.subs)[2]->setToggleState (true, juce::dontSendNotification);
        }
        ASSERT_TRUE (rig.changeCar (carWithOutputs (2)));
        ASSERT_TRUE (waitForOutputs (left, 2));
        EXPECT_EQ (left.selectedOutputs(), std::vector<int> { 0 });
        EXPECT_EQ (right.selectedOutputs(), std::vector<int> { 1 });
        if (screen.subs != nullptr)
        {
            ASSERT_EQ (screen.subs->size(), 2u);
            for (const auto& t : *screen.subs)
                EXPECT_FALSE (t->getToggleState());
        }

        // A device that stops leaves the lists as they were, for its return.
        tickOnly (left, 1);
        rig.manager().closeAudioDevice();
        ASSERT_TRUE (pumpUntil ([&] { return ! rig.engine.isDeviceRunning(); }));
        testsupport::runPendingMessages();
        EXPECT_EQ (texts (left), outputNames (2));
        EXPECT_EQ (left.selectedOutputs(), std::vector<int> { 1 });
    }
}
