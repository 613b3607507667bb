#pragma once

// Shared by the device screen's and the reference-level screen's tests: the message loop, clicks as
// the user makes them, and the audio engine on the simulated car.

#include "core/AudioEngine.h"
#include "core/ReferenceLevels.h"
#include "tests/rig/VirtualCarDevice.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace levelscreens
{
    using testsupport::itemTexts;
    using testsupport::pump;
    using testsupport::pumpUntil;

    // A click as the user makes it: JUCE delivers it through the message loop, toggling a toggling
    // button first.
    inline void click (juce::Button& button)
    {
        button.triggerClick();
        pump (30);
    }

    // A user's choice in a combo box.
    inline void choose (juce::ComboBox& box, int itemId) { box.setSelectedId (itemId, juce::sendNotificationSync); }

    // The settings of one test: a file of its own, never the user's.
    struct OwnSettings
    {
        testsupport::TempFolder folder;
        juce::File file = folder.file ("ZEL Reference Levels.settings");
        std::unique_ptr<ReferenceLevels> levels = std::make_unique<ReferenceLevels> (file);

        // What the next start of the program would read.
        std::unique_ptr<ReferenceLevels> reread() const { return std::make_unique<ReferenceLevels> (file); }
    };

    // The real audio engine on the simulated car (in process), opened the way the program opens its
    // device. Not paced: the car runs as fast as the callbacks allow, sample-exact.
    struct EngineOnCar
    {
        // withSystemTypes: the framework's own device types (ALSA, JACK) are listed too, as in the
        // program, with the car chosen among them.
        explicit EngineOnCar (const rig::CarConfig& config, bool withSystemTypes = false)
        {
            auto& manager = engine.getDeviceManager();
            if (withSystemTypes)
                manager.getAvailableDeviceTypes();
            manager.addAudioDeviceType (std::make_unique<rig::VirtualCarDeviceType> (config, false));
            manager.setCurrentAudioDeviceType (rig::VirtualCarDeviceType::typeName, true);
            engine.reinitialiseDevice();
        }

        ~EngineOnCar() { engine.shutdownAudio(); }

        juce::AudioIODevice* device() { return engine.getDeviceManager().getCurrentAudioDevice(); }

        AudioEngine engine;
    };

    // Every combo box below a component, in tree order (the device chooser builds its own).
    inline void findComboBoxes (juce::Component& parent, juce::Array<juce::ComboBox*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                found.add (box);
            findComboBoxes (*child, found);
        }
    }

    inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}
