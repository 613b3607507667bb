// The time-alignment screen inside the main component: the channel screen's selection and the
// catalogue reach it, leaving it stops what it runs, the capture's demonstration fills it, and a
// main component destroyed mid-pass with the screen's card menu or colour call-out open leaves
// nothing that can reach the destroyed screen.
//
// Passes run on the simulated car in process, put under the main component's own engine as the
// device chooser would put any device there.

#include "shell/MainComponent.h"
#include "shell/ScreenShots.h"
#include "shell/DemoSession.h"

#include "core/ChannelCatalogue.h"
#include "setup/ChannelsPanel.h"
#include "shell/Motion.h"
#include "timealign/SweepPanel.h"
#include "timealign/WaterfallPanel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/rig/VirtualCarDevice.h"
#include "tests/shell/EngineOnCar.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tests/timealign/SweepStoreSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <typeinfo>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_screen_wiring_test
{

namespace
{
    using testsupport::pump;
    using testsupport::pumpUntil;
    using testsupport::u8;

    struct ScopedAnimationsOff
    {
        ScopedAnimationsOff() : was (Motion::animationsEnabled.exchange (false)) {}
        ~ScopedAnimationsOff() { Motion::animationsEnabled.store (was); }
        bool was;
    };

    // Two speakers on outputs 1 and 2, 1.00 and 2.50 ms away, in a silent car.
    rig::CarConfig twoSpeakerCar()
    {
        rig::CarConfig car;
        car.numOutputs = 2;
        car.paths = { rigtest::speaker (0, 48.0), rigtest::speaker (1, 120.0) };
        return car;
    }

    using shelltest::putOnCar;

    // Listens to the car's microphone beside the engine: the loudest sample since the last reset,
    // and how many samples went by.
    class MicrophoneProbe : public juce::AudioIODeviceCallback
    {
    public:
        explicit MicrophoneProbe (juce::AudioDeviceManager& m) : manager (m) { manager.addAudioCallback (this); }
        ~MicrophoneProbe() override { manager.removeAudioCallback (this); }

        void reset()
        {
            samples.store (0);
            peak.store (0.0f);
        }

        std::atomic<float> peak { 0.0f };
        std::atomic<long long> samples { 0 };

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            if (numInputs > 0 && inputs[0] != nullptr)
            {
                float loudest = 0.0f;
                for (int i = 0; i < numSamples; ++i)
                    loudest = std::max (loudest, std::abs (inputs[0][i]));

                // Raised only, so that a reset from the message thread is never overwritten.
                for (auto seen = peak.load(); loudest > seen && ! peak.compare_exchange_weak (seen, loudest);) {}
            }

            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[c], numSamples);

            samples.fetch_add (numSamples);
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

    private:
        juce::AudioDeviceManager& manager;
    };

    template <typename ScreenType>
    ScreenType& realScreen (const MainComponent& mc, const juce::String& key)
    {
        return testsupport::deref (dynamic_cast<ScreenType*> (mc.findPanel (key)));
    }

    ChannelBtn& channelButton (ChannelsPanel& panel, const juce::String& id)
    {
        for (auto* button : panel.getButtons())
            if (button->id == id)
                return *button;

        throw std::runtime_error ("no channel button for " + id.toStdString());
    }

    std::vector<juce::String> cardIds (const SweepPanel& sweep)
    {
        std::vector<juce::String> ids;
        for (const auto& card : sweep.cards->getCards())
            ids.push_back (card.id);
        return ids;
    }

    bool listed (const SweepPanel& sweep, const juce::String& id)
    {
        return std::any_of (sweep.channels.begin(), sweep.channels.end(), [&] (const auto& c) { return c.id == id; });
    }

    class SweepScreenInMainComponent : public ::testing::Test
    {
    protected:
        void SetUp() override { testsupport::useTemporarySettingsFolder(); }

        ScopedAnimationsOff animationsOff;
    };
}

//==================================================================================================
TEST_F (SweepScreenInMainComponent, FollowsTheChannelSelectionAndTheCatalogue)
{
    auto& catalogue = ChannelCatalogue::instance();
    MainComponent mc;
    auto& channels = realScreen<ChannelsPanel> (mc, "channels");
    auto& sweep = realScreen<SweepPanel> (mc, "sweep");

    // The channel screen starts with nothing switched on, and so does the sweep screen: no cards.
    EXPECT_TRUE (sweep.getEnabledChannels().empty());
    EXPECT_TRUE (sweep.cards->getCards().empty());
    ASSERT_EQ (sweep.channels.size(), catalogue.channels.size());

    // Switched on out of catalogue order, the cards still follow the catalogue.
    testsupport::press (channelButton (channels, "sub_c"));
    testsupport::press (channelButton (channels, "fl_tw"));
    EXPECT_EQ (sweep.getEnabledChannels(), (std::set<juce::String> { "fl_tw", "sub_c" }));
    EXPECT_EQ (cardIds (sweep), (std::vector<juce::String> { "fl_tw", "sub_c" }));

    channels.getAllOnButton().onClick();
    EXPECT_EQ (sweep.getEnabledChannels(), channels.getEnabledChannels());
    EXPECT_EQ (static_cast<int> (sweep.cards->getCards().size()), channels.getTotal());

    channels.getAllOffButton().onClick();
    EXPECT_TRUE (sweep.cards->getCards().empty());

    // A channel added to the catalogue joins the list; switched on, it gets a card under its name.
    const auto id = catalogue.addChannel ("Test Kick Panel", "Rear", 3, 1);
    EXPECT_TRUE (listed (sweep, id));
    EXPECT_EQ (sweep.displayNameOf (id), "Test Kick Panel");
    EXPECT_TRUE (sweep.cards->getCards().empty());

    testsupport::press (channelButton (channels, id));
    testsupport::press (channelButton (channels, "fl_tw"));
    ASSERT_EQ (cardIds (sweep), (std::vector<juce::String> { "fl_tw", id }));
    EXPECT_EQ (sweep.cards->getCards()[1].name, "Test Kick Panel");

    catalogue.updateChannel (id, "Test Kick Panel 2", {}, 3, 1);
    ASSERT_EQ (sweep.cards->getCards().size(), 2u);
    EXPECT_EQ (sweep.cards->getCards()[1].name, "Test Kick Panel 2");

    // Removed, it leaves the list, the enabled set and the cards; the other channel stays.
    catalogue.removeChannel (id);
    EXPECT_FALSE (listed (sweep, id));
    EXPECT_EQ (sweep.getEnabledChannels(), std::set<juce::String> { "fl_tw" });
    EXPECT_EQ (cardIds (sweep), std::vector<juce::String> { "fl_tw" });
}

// Leaving the screen in the middle of a sequence's pass: the sequence and the pass end, the sweep
// leaves the device (the car's microphone hears nothing from then on), and no later step of the
// sequence starts another pass.
TEST_F (SweepScreenInMainComponent, LeavingTheScreenStopsTheSequenceAndThePass)
{
    MainComponent mc;
    ASSERT_TRUE (putOnCar (mc.getEngine(), twoSpeakerCar()));
    auto& channels = realScreen<ChannelsPanel> (mc, "channels");
    auto& sweep = realScreen<SweepPanel> (mc, "sweep");
    MicrophoneProbe probe (mc.getEngine().getDeviceManager());

    testsupport::press (channelButton (channels, "fl_tw"));
    testsupport::press (channelButton (channels, "fr_wf"));
    sweep.cardMenuChosen ("fl_tw", SweepPanel::firstOutputItem);
    sweep.cardMenuChosen ("fr_wf", SweepPanel::firstOutputItem + 1);

    mc.showPanel ("sweep");

    // Nothing plays yet: the microphone is silent.
    ASSERT_TRUE (pumpUntil ([&] { return probe.samples.load() >= 4800; }));
    ASSERT_EQ (probe.peak.load(), 0.0f);

    sweep.sequenceButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return sweep.measurementProgress() > 0.1f; }));
    ASSERT_TRUE (sweep.sequenceRunning);
    ASSERT_TRUE (sweep.isMeasuring());
    ASSERT_TRUE (pumpUntil ([&] { return probe.peak.load() > 0.1f; })) << "the car never heard the sweep";

    mc.showPanel ("device");

    EXPECT_FALSE (sweep.sequenceRunning);
    EXPECT_FALSE (sweep.isMeasuring());
    EXPECT_TRUE (sweep.isIdle());
    EXPECT_EQ (sweep.sequenceButton.getButtonText(), u8 ("전 채널 연속 측정"));
    EXPECT_FALSE (sweep.stopButton.isVisible());

    // A second of audio later (longer than the 450 ms to a next channel): silence, no result, no
    // new pass. The block under way at the stop, and the sweep's last samples still inside the car's
    // paths, are let by first.
    probe.reset();
    ASSERT_TRUE (pumpUntil ([&] { return probe.samples.load() >= 2048; }));
    probe.reset();
    ASSERT_TRUE (pumpUntil ([&] { return probe.samples.load() >= 48000; }));
    EXPECT_EQ (probe.peak.load(), 0.0f);
    EXPECT_FALSE (sweep.hasResults());
    EXPECT_TRUE (sweep.isIdle());
}

// A channel measured on the sweep screen reaches the waterfall through the main component's hook:
// the same impulse response, rate and curves, a heat map made from them, and the channel's name.
TEST_F (SweepScreenInMainComponent, AMeasuredChannelReachesTheWaterfall)
{
    MainComponent mc;
    ASSERT_TRUE (putOnCar (mc.getEngine(), twoSpeakerCar()));
    auto& channels = realScreen<ChannelsPanel> (mc, "channels");
    auto& sweep = realScreen<SweepPanel> (mc, "sweep");
    auto& waterfall = realScreen<WaterfallPanel> (mc, "waterfall");
    EXPECT_TRUE (waterfall.display->getSlices().empty());

    testsupport::press (channelButton (channels, "fr_wf"));
    sweep.cardMenuChosen ("fr_wf", SweepPanel::firstOutputItem + 1);
    sweep.sweepLengthMs = 500;
    ASSERT_TRUE (sweep.measureChannel ("fr_wf"));
    ASSERT_TRUE (pumpUntil ([&] { return sweep.hasResult ("fr_wf") && sweep.isIdle(); }));

    const auto result = sweeptest::takeAt (sweep, "fr_wf");
    EXPECT_EQ (waterfall.getImpulse(), result.ir);
    EXPECT_EQ (waterfall.getSampleRate(), result.sampleRate);
    EXPECT_EQ (waterfall.getMagnitude(), result.displayMagnitudeDb);
    EXPECT_EQ (waterfall.getPhase(), result.displayPhaseDeg);
    EXPECT_EQ (waterfall.display->getSlices().size(), 26u);
    EXPECT_EQ (waterfall.infoLabel.getText(), u8 ("26개 구간  |  10 ms/구간  |  2048점 창 (46.9 Hz 최소)"));
    // It says whose result it shows: the channel's name, not its key.
    EXPECT_EQ (waterfall.channelLabel.getText(), u8 ("채널: ") + sweep.displayNameOf ("fr_wf"));
    EXPECT_NE (sweep.displayNameOf ("fr_wf"), "fr_wf");
}

// The capture's demonstration: two channels with their baselines, at level 0, with the curve the
// capture describes.
TEST_F (SweepScreenInMainComponent, CaptureDemoFillsTheScreenWithResultsAndBaselines)
{
    testsupport::TempFolder temp;
    MainComponent mc;
    auto& sweep = realScreen<SweepPanel> (mc, "sweep");

    ASSERT_TRUE (ScreenShots (mc).write (temp.file ("shots"), { "demo" }).succeeded());

    const auto results = sweep.getResults();
    const auto baseline = sweep.getBaseline();
    ASSERT_EQ (results.size(), 2u);
    ASSERT_EQ (baseline.size(), 2u);

    const char* const names[] = { "Front L", "Front R" };
    const float delays[] = { 1.2f, 0.0f };

    for (size_t k = 0; k < 2; ++k)
    {
        for (const auto* m : { &results[k], &baseline[k] })
        {
            EXPECT_EQ (m->id, names[k]);
            EXPECT_EQ (m->levelDb, std::optional<float> (0.0f)) << names[k];
            EXPECT_EQ (m->magDb.size(), 8192u);
        }

        EXPECT_EQ (results[k].name, names[k]);
        EXPECT_FLOAT_EQ (results[k].delayMs, delays[k]);
        EXPECT_FLOAT_EQ (baseline[k].delayMs, 0.0f);
    }

    // The curve: 12 dB per octave below 35 Hz, so -61.55 dB at the first bin (1 Hz); around 1 kHz
    // only the ripple of +-1.5 dB, whatever the bump and the dip.
    for (const auto& m : { DemoSession::makeMeasurement ("a", 2.0f, 1.5f, 1.2f),
                           DemoSession::makeMeasurement ("b", 7.5f, 4.0f, 0.0f) })
    {
        EXPECT_NEAR (m.magDb.front(), -61.55f, 0.01f);

        const auto bin1k = static_cast<size_t> (std::lround (1000.0 * 8192.0 / 24000.0));
        EXPECT_NEAR (m.magDb[bin1k], 1.5 * std::sin (0.37 * static_cast<double> (bin1k)), 0.01);

        for (size_t i = bin1k - 20; i <= bin1k + 20; ++i)
            EXPECT_LE (std::abs (m.magDb[i]), 1.51f) << i;
    }
}

//==================================================================================================
// The main component destroyed in a window while a pass runs and the card menu or the colour call-out
// is open. These need a display and run under Xvfb (ctest shell.WindowedUnitTests).

namespace
{


    // The open pop-up menu window, or null.
    juce::Component* openMenuWindow()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible()
                                                     && juce::String (typeid (*c).name()).contains ("MenuWindow"))
                return c;

        return nullptr;
    }

    juce::CallOutBox* openCallOut()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                return box;

        return nullptr;
    }

    juce::ColourSelector* selectorIn (juce::CallOutBox* box)
    {
        if (box != nullptr)
            for (auto* child : box->getChildren())
                if (auto* selector = dynamic_cast<juce::ColourSelector*> (child))
                    return selector;

        return nullptr;
    }

    // The card menu's last item, "그래프 색 바꾸기...", chosen with the keyboard as the user can.
    void chooseLastMenuItem (juce::Component& menu)
    {
        menu.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
        menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    class SweepScreenOnDisplay : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            viewpictures::skipWithoutDisplay();
            if (IsSkipped() || HasFailure())
                return;

            testsupport::tolerateXErrors();
            testsupport::useTemporarySettingsFolder();

            window = std::make_unique<juce::DocumentWindow> ("main", juce::Colours::black, 0);
            mc = new MainComponent();
            window->setContentOwned (mc, true);
            window->setVisible (true);
        }

        void TearDown() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            window.reset();
            pump (100);
        }

        // A 4 s pass on the first speaker, started from its card as the user starts it.
        ::testing::AssertionResult startAPass()
        {
            if (auto ok = putOnCar (mc->getEngine(), twoSpeakerCar()); ! ok)
                return ok;

            auto& sweep = realScreen<SweepPanel> (*mc, "sweep");
            testsupport::press (channelButton (realScreen<ChannelsPanel> (*mc, "channels"), "fl_tw"));
            mc->showPanel ("sweep");
            sweep.lengthCombo.setSelectedId (4, juce::sendNotificationSync);
            sweep.cardClicked ("fl_tw");

            if (! sweep.isMeasuring())
                return ::testing::AssertionFailure() << "no pass started: " << sweep.hintLabel.getText();

            return pumpUntil ([&] { return sweep.measurementProgress() > 0.0f; });
        }

        void destroyMainComponent()
        {
            window->clearContentComponent();
            mc = nullptr;
        }

        ScopedAnimationsOff animationsOff;
        std::unique_ptr<juce::DocumentWindow> window;
        MainComponent* mc = nullptr;
    };
}

// With the screen alive, the keyboard choice in the open card menu opens the colour call-out (which
// shows that the choice reaches the menu's callback); with the main component destroyed under the
// menu, the same choice opens nothing.
TEST_F (SweepScreenOnDisplay, CardMenuChoiceAfterTheMainComponentWentDoesNothing)
{
    for (const bool destroyFirst : { false, true })
    {
        SCOPED_TRACE (destroyFirst ? "destroyed under the menu" : "screen alive");

        if (mc == nullptr)
        {
            mc = new MainComponent();
            window->setContentOwned (mc, true);
        }

        ASSERT_TRUE (startAPass());
        realScreen<SweepPanel> (*mc, "sweep").showCardMenu ("fl_tw");
        ASSERT_TRUE (pumpUntil ([] { return openMenuWindow() != nullptr; }));

        if (destroyFirst)
            destroyMainComponent();

        chooseLastMenuItem (testsupport::deref (openMenuWindow()));
        pump (300);

        EXPECT_EQ (openMenuWindow(), nullptr);
        EXPECT_EQ (openCallOut() != nullptr, ! destroyFirst);

        if (auto* box = openCallOut())
        {
            juce::Component::SafePointer<juce::CallOutBox> safe (box);
            box->dismiss();
            ASSERT_TRUE (pumpUntil ([&] { return safe == nullptr; }));
        }

        if (! destroyFirst)
            destroyMainComponent();
    }
}

// The colour call-out opened from the card menu while a pass runs; the main component goes. The
// call-out closes with the screen, and a colour sent from its selector before it has gone reaches
// nobody.
TEST_F (SweepScreenOnDisplay, ColourCallOutClosesWithTheScreen)
{
    ASSERT_TRUE (startAPass());
    auto& sweep = realScreen<SweepPanel> (*mc, "sweep");
    sweep.cardMenuChosen ("fl_tw", SweepPanel::colourItem);
    ASSERT_TRUE (pumpUntil ([] { return selectorIn (openCallOut()) != nullptr; }));

    // The selector reports to the screen while the screen lives.
    selectorIn (openCallOut())->setCurrentColour (juce::Colours::orange);
    ASSERT_TRUE (pumpUntil ([&] { return sweep.colourFor ("fl_tw") == juce::Colours::orange.getARGB(); }));

    juce::Component::SafePointer<juce::ColourSelector> selector (selectorIn (openCallOut()));
    destroyMainComponent();

    if (auto* stillOpen = selector.getComponent())
        stillOpen->setCurrentColour (juce::Colours::red);

    ASSERT_TRUE (pumpUntil ([] { return openCallOut() == nullptr; }));
    EXPECT_EQ (selector.getComponent(), nullptr);
    pump (300);
}

} // namespace sweep_screen_wiring_test
