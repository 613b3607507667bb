#pragma once

// What the level screens' tests share: the screens opened up for the tests (their rows, their timer
// ticks) and the cars they run on.

#include "levels/LRLevelPanel.h"
#include "levels/LevelMatchPanel.h"
#include "levels/PinkNoisePanel.h"

#include "session/model/SessionModel.h"
#include "tests/rig/VirtualCarDevice.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace levelscreens
{
    // A screen that counts its timer's ticks, so that a test can wait for a reading taken after the
    // audio it ran.
    template <typename Panel>
    class Ticking : public Panel
    {
    public:
        using Panel::Panel;

        int ticks = 0;
        void timerCallback() override
        {
            Panel::timerCallback();
            ++ticks;
        }
    };

    // The level-matching screen with its rows at hand.
    class MatchPanel : public Ticking<LevelMatchPanel>
    {
    public:
        using Ticking::Ticking;
        Row& row (int i) { return rows[static_cast<size_t> (i)]; }
    };

    // The left/right level screen, the same way.
    class LRPanel : public Ticking<LRLevelPanel>
    {
    public:
        using Ticking::Ticking;
        Speaker& row (int i) { return speakers[static_cast<size_t> (i)]; }
    };

    // The pink-noise analyser with its timer's work on a call: the test decides when readings happen.
    struct PinkPanel : public PinkNoisePanel
    {
        using PinkNoisePanel::PinkNoisePanel;
        void tick() { PinkNoisePanel::timerCallback(); }
        void timerCallback() override {}
    };

    // Waits while the screen's save of the row that plays integrates: LevelNoiseProcessing::readingSeconds of
    // the device's audio, which runs on its own meanwhile, and a tick after it.
    template <typename Screen>
    ::testing::AssertionResult waitForSave (Screen& screen)
    {
        if (testsupport::pumpUntil ([&] { return screen.getSavingRow() < 0; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "hang guard: the save still integrates (" << screen.savingText() << ")";
    }

    // Gives the engine testsupport::FailingAudioDevice in place of its device (two inputs, two outputs,
    // 48 kHz, playing), for a test that has it fall silent, slow down or go away under a screen that
    // measured on the car before. Null when it does not open and play.
    inline testsupport::FailingAudioDevice* useFailingDevice (AudioEngine& engine)
    {
        auto& manager = engine.getDeviceManager();
        manager.closeAudioDevice();   // closed first: changing the type of an open device waits 1.5 s
        manager.addAudioDeviceType (std::make_unique<testsupport::FailingDeviceType>());
        manager.setCurrentAudioDeviceType (testsupport::FailingAudioDevice::typeName, true);
        auto* device = dynamic_cast<testsupport::FailingAudioDevice*> (manager.getCurrentAudioDevice());
        return device != nullptr && device->isPlaying() ? device : nullptr;
    }

    // Whether a level list of the session model holds exactly these readings, in this order.
    inline ::testing::AssertionResult holdsReadings (const std::vector<Session::LevelReading>& held,
                                                     const std::vector<Session::LevelReading>& expected)
    {
        if (held.size() != expected.size())
            return ::testing::AssertionFailure() << held.size() << " readings instead of " << expected.size();

        for (size_t i = 0; i < held.size(); ++i)
        {
            const auto& h = held[i];
            const auto& e = expected[i];
            if (h.id != e.id || h.name != e.name || h.output != e.output || h.levelDb != e.levelDb)
                return ::testing::AssertionFailure() << "reading " << i << " is " << h.id << " \"" << h.name << "\" on "
                                                     << h.output << " at " << h.levelDb << " dB; expected " << e.id << " \""
                                                     << e.name << "\" on " << e.output << " at " << e.levelDb << " dB";
        }
        return ::testing::AssertionSuccess();
    }

    // One door speaker on output 1 behind a flat -6 dB path, a quiet cabin.
    inline rig::CarConfig doorCar()
    {
        rig::CarConfig car;
        rig::PathConfig door;
        door.gainDb = -6.0;
        car.paths.push_back (door);
        car.noiseDbfs = -100.0;
        return car;
    }

    // Front left on output 1 behind -3 dB, front right on output 2 behind -9 dB: 6 dB apart.
    inline rig::CarConfig frontPairCar()
    {
        rig::CarConfig car;
        rig::PathConfig left, right;
        left.output = 0;
        left.gainDb = -3.0;
        right.output = 1;
        right.gainDb = -9.0;
        car.paths = { left, right };
        car.noiseDbfs = -90.0;
        return car;
    }
}
