#pragma once

// Shared by the device screen's and the reference-level screen's tests: clicks and choices as the
// user makes them, settings of each test's own, and the audio engine on the simulated car (the
// harness's, in process).

#include "core/AudioEngine.h"
#include "core/ReferenceLevels.h"
#include "tests/support/CarHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace levelscreens
{
    using harness::EngineOnCar;
    using testsupport::itemTexts;
    using testsupport::pump;
    using testsupport::pumpUntil;
    using testsupport::u8;

    using testsupport::click;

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
}
