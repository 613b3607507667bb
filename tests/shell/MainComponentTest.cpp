#include "shell/MainComponent.h"
#include "shell/ScreenShots.h"
#include "guide/AutoMode.h"

#include "analysis/OscilloscopePanel.h"
#include "analysis/RTAPanel.h"
#include "analysis/SoundMeterPanel.h"
#include "analysis/SpectrogramPanel.h"
#include "core/ChannelCatalogue.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "levels/LRLevelPanel.h"
#include "levels/LevelMatchPanel.h"
#include "setup/ChannelsPanel.h"
#include "setup/DevicePanel.h"
#include "setup/ReferenceLevelPanel.h"
#include "session/SessionPanel.h"
#include "session/file/ReportPages.h"
#include "shell/Application.h"
#include "guide/AutoProgressFile.h"
#include "shell/Motion.h"
#include "shell/ScreenPlaceholder.h"
#include "shell/ScreenTable.h"
#include "shell/SoakRun.h"
#include "shell/SplashScreen.h"
#include "shell/Translations.h"
#include "timealign/ComparePanel.h"
#include "timealign/DelayCalcPanel.h"
#include "timealign/SweepPanel.h"
#include "timealign/WaterfallPanel.h"
#include "timealign/XoverAlignPanel.h"
#include "tuning/ChannelTargetPanel.h"
#include "tuning/LiveEQPanel.h"
#include "tuning/TargetPanel.h"
#include "tuning/XoverPanel.h"
#include "tests/session/PdfRenderCompare.h"
#include "tests/session/ReportFixtures.h"
#include "tests/shell/WindowedMainComponent.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/HeldJob.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace main_component_test
{

namespace
{
    // The reference level screen plays only on a running device; the main component's engine opens
    // the machine's default one, which a test may not have. This gives it a stand-in.
    ::testing::AssertionResult runOnAStandInDevice (AudioEngine& engine)
    {
        engine.getDeviceManager().addAudioDeviceType (std::make_unique<testsupport::FailingDeviceType>());
        engine.getDeviceManager().setCurrentAudioDeviceType (testsupport::FailingAudioDevice::typeName, true);
        engine.reinitialiseDevice();

        if (engine.isDeviceRunning())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the stand-in device did not start";
    }
    using testsupport::pump;
    using testsupport::pumpUntil;
    using testsupport::u8;

    struct ScopedAnimation
    {
        explicit ScopedAnimation (bool on) : was (Motion::animationsEnabled.exchange (on)) {}
        ~ScopedAnimation() { Motion::animationsEnabled.store (was); }
        bool was;
    };

    // The keys whose real screens are built; every other key still shows a placeholder. One key per
    // line: screens land one at a time.
    bool hasRealScreen (const juce::String& key)
    {
        static const std::set<juce::String> real {
            "device",
            "reflevel",
            "channels",
            "sweep",
            "spectrogram",
            "delay_calc",
            "xoveralign",
            "waterfall",
            "levelmatch",
            "lr_level",
            "dashpos",
            "pinknoise",
            "compare",
            "rta",
            "scope",
            "soundmeter",
            "spl",
            "target",
            "xover",
            "liveeq",
            "imaging",
            "eq_recommend",
            "thd",
            "distortion",
            "impedance",
            "channel_target",
            "channelcenter",
            "acoustics",
            "manual",
            "session",
        };

        return real.count (key) > 0;
    }

    template <typename ScreenType>
    ScreenType& realScreen (const MainComponent& mc, const juce::String& key)
    {
        if (auto* p = dynamic_cast<ScreenType*> (mc.findPanel (key)))
            return *p;

        throw std::runtime_error ("wrong screen class for " + key.toStdString());
    }

    using testsupport::press;

    ChannelBtn* channelButton (ChannelsPanel& panel, const juce::String& id)
    {
        for (auto* button : panel.getButtons())
            if (button->id == id)
                return button;

        return nullptr;
    }

    ScreenPlaceholder& placeholder (const MainComponent& mc, const juce::String& key)
    {
        if (auto* p = dynamic_cast<ScreenPlaceholder*> (mc.findPanel (key)))
            return *p;

        throw std::runtime_error ("no placeholder for " + key.toStdString());
    }

    juce::StringArray visibleScreenKeys (const MainComponent& mc)
    {
        juce::StringArray visible;

        for (const auto& key : ScreenKeys::all())
            if (mc.findPanel (key)->isVisible())
                visible.add (key);

        return visible;
    }

    juce::StringArray navigationKeys()
    {
        juce::StringArray keys;

        for (const auto& stage : navigationTable())
            for (const auto& group : stage.groups)
                for (const auto& item : group.items)
                    keys.add (item.screenKey);

        return keys;
    }

    using testsupport::buttonIn;



    struct PngInfo
    {
        int width = 0, height = 0;
        size_t colours = 0;
    };

    PngInfo readPng (const juce::File& file)
    {
        PngInfo info;
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return info;

        juce::PNGImageFormat png;
        const auto image = png.decodeImage (in);

        if (! image.isValid())
            return info;

        info.width = image.getWidth();
        info.height = image.getHeight();

        std::set<juce::uint32> colours;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                colours.insert (pixels.getPixelColour (x, y).getARGB());

        info.colours = colours.size();
        return info;
    }
}

//==================================================================================================
class MainComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::useTemporarySettingsFolder(); }

    ScopedAnimation animation { false };
};

TEST_F (MainComponentTest, StartsOnTheDeviceScreenWithOneScreenPerKey)
{
    MainComponent mc;

    EXPECT_EQ (mc.getWidth(), 1440);
    EXPECT_EQ (mc.getHeight(), 900);
    EXPECT_EQ (mc.getCurrentKey(), "device");
    EXPECT_EQ (mc.getCurrentPanel(), mc.findPanel ("device"));
    EXPECT_EQ (visibleScreenKeys (mc), juce::StringArray ("device"));

    // 30 distinct screens, each found by its own key and by no other text.
    std::set<juce::Component*> distinct;

    for (const auto& key : ScreenKeys::all())
    {
        auto* panel = mc.findPanel (key);
        ASSERT_NE (panel, nullptr) << key;
        EXPECT_EQ (panel->getParentComponent(), &mc);

        if (! hasRealScreen (key))
        {
            EXPECT_EQ (placeholder (mc, key).getKey(), key);
        }

        distinct.insert (panel);
    }

    EXPECT_EQ (distinct.size(), 30u);

    // The built screens are the real ones, each under its own key only.
    EXPECT_NE (dynamic_cast<DevicePanel*> (mc.findPanel ("device")), nullptr);
    EXPECT_NE (dynamic_cast<ReferenceLevelPanel*> (mc.findPanel ("reflevel")), nullptr);
    EXPECT_NE (dynamic_cast<ChannelsPanel*> (mc.findPanel ("channels")), nullptr);
    EXPECT_NE (dynamic_cast<SweepPanel*> (mc.findPanel ("sweep")), nullptr);
    EXPECT_NE (dynamic_cast<SpectrogramPanel*> (mc.findPanel ("spectrogram")), nullptr);
    EXPECT_NE (dynamic_cast<DelayCalcPanel*> (mc.findPanel ("delay_calc")), nullptr);
    EXPECT_NE (dynamic_cast<XoverAlignPanel*> (mc.findPanel ("xoveralign")), nullptr);
    EXPECT_NE (dynamic_cast<WaterfallPanel*> (mc.findPanel ("waterfall")), nullptr);
    EXPECT_NE (dynamic_cast<ComparePanel*> (mc.findPanel ("compare")), nullptr);
    EXPECT_NE (dynamic_cast<RTAPanel*> (mc.findPanel ("rta")), nullptr);
    EXPECT_NE (dynamic_cast<OscilloscopePanel*> (mc.findPanel ("scope")), nullptr);
    EXPECT_NE (dynamic_cast<SoundMeterPanel*> (mc.findPanel ("soundmeter")), nullptr);
    EXPECT_NE (dynamic_cast<TargetPanel*> (mc.findPanel ("target")), nullptr);
    EXPECT_NE (dynamic_cast<LiveEQPanel*> (mc.findPanel ("liveeq")), nullptr);

    for (const auto& key : ScreenKeys::all())
    {
        EXPECT_EQ (dynamic_cast<ScreenPlaceholder*> (mc.findPanel (key)) == nullptr, hasRealScreen (key)) << key;
    }

    // The channel screen shows the process-wide catalogue, nothing switched on yet.
    auto& channels = realScreen<ChannelsPanel> (mc, "channels");
    EXPECT_EQ (channels.getTotal(), static_cast<int> (ChannelCatalogue::instance().channels.size()));
    EXPECT_TRUE (channels.getEnabledChannels().empty());

    for (const auto* other : { "", "auto", "LIVEEQ", "liveeq ", "demo", "assistant" })
        EXPECT_EQ (mc.findPanel (other), nullptr) << other;

    // The navigation reaches exactly these screens.
    auto keys = ScreenKeys::all();
    auto nav = navigationKeys();
    keys.sort (false);
    nav.sort (false);
    EXPECT_EQ (keys, nav);

    // The first switch was recorded like any other.
    EXPECT_EQ (mc.getNavMemory().at ("0:0"), "device");
    EXPECT_EQ (mc.getNavMemory().at ("S0"), "0");
    EXPECT_EQ (mc.getTopBar().stage, 0);
    EXPECT_EQ (mc.getTopBar().group, 0);
    EXPECT_EQ (mc.getTopBar().item, 0);
}

TEST_F (MainComponentTest, ChromeAndContentFollowTheSize)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> content;
    };

    const Case cases[] = {
        { 1440, 900, { 98, 110, 1320, 744 } },
        { 1100, 700, { 98, 110, 980, 544 } },
        { 3840, 2160, { 98, 110, 3720, 2004 } },
        { 100, 100, { 98, 110, 0, 0 } },
    };

    MainComponent mc;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        mc.setSize (c.w, c.h);

        EXPECT_EQ (mc.contentBounds(), c.content);
        EXPECT_EQ (mc.getCurrentPanel()->getBounds(), c.content);
        EXPECT_EQ (mc.getStageRail().getBounds(), juce::Rectangle<int> (0, 0, 76, c.h - 34));
        EXPECT_EQ (mc.getTopBar().getBounds(), juce::Rectangle<int> (76, 0, c.w - 76, 64));
        EXPECT_EQ (mc.getFlowBar().getBounds(), juce::Rectangle<int> (76, 64, c.w - 76, 34));
        EXPECT_EQ (mc.getStatusBar().getBounds(), juce::Rectangle<int> (0, c.h - 34, c.w, 34));
    }

    // A screen shown after a resize takes the content area at the new size.
    mc.setSize (1200, 760);
    mc.showPanel ("rta");
    EXPECT_EQ (mc.getCurrentPanel()->getBounds(), juce::Rectangle<int> (98, 110, 1080, 604));
}

TEST_F (MainComponentTest, EveryNavigableKeySwitchesScreenChromeAndMemory)
{
    MainComponent mc;

    for (const auto& key : navigationKeys())
    {
        if (key == "xover")
            continue; // guarded while no channel is enabled (below)

        SCOPED_TRACE (key);
        mc.showPanel (key);

        const auto loc = locateScreen (key);
        ASSERT_TRUE (loc.isValid());

        EXPECT_EQ (mc.getCurrentKey(), key);
        EXPECT_EQ (mc.getCurrentPanel(), mc.findPanel (key));
        EXPECT_EQ (visibleScreenKeys (mc), juce::StringArray (key));
        EXPECT_EQ (mc.getCurrentPanel()->getBounds(), mc.contentBounds());

        EXPECT_EQ (mc.getStageRail().currentStage, loc.stage);
        EXPECT_EQ (mc.getFlowBar().currentStage, loc.stage);
        EXPECT_EQ (mc.getTopBar().stage, loc.stage);
        EXPECT_EQ (mc.getTopBar().group, loc.group);
        EXPECT_EQ (mc.getTopBar().item, loc.item);

        EXPECT_EQ (mc.getNavMemory().at (navGroupMemoryKey (loc.stage, loc.group)), key);
        EXPECT_EQ (mc.getNavMemory().at (navStageMemoryKey (loc.stage)), juce::String (loc.group));
    }

    // Outside AUTO mode no stage counts as done.
    for (const auto& cell : mc.getFlowBar().cells)
        EXPECT_EQ (cell.current, 0.0f);

    for (bool done : mc.getStageRail().completed)
        EXPECT_FALSE (done);
}

TEST_F (MainComponentTest, UnknownKeyShowsTheLiveEqScreenUnderItsOwnKey)
{
    MainComponent mc;
    mc.showPanel ("rta");
    const auto memoryBefore = mc.getNavMemory();

    for (const auto* key : { "no_such_screen", "", "LiveEQ", "auto" })
    {
        SCOPED_TRACE (key);
        mc.showPanel (key);

        EXPECT_EQ (mc.getCurrentKey(), juce::String (key));
        EXPECT_EQ (mc.getCurrentPanel(), mc.findPanel ("liveeq"));
        EXPECT_EQ (visibleScreenKeys (mc), juce::StringArray ("liveeq"));
        EXPECT_EQ (mc.getTopBar().stage, -1);
        EXPECT_EQ (mc.getTopBar().group, -1);
        EXPECT_EQ (mc.getNavMemory(), memoryBefore); // keys outside the table are not remembered
    }
}

TEST_F (MainComponentTest, OnlyTheScreenLeftIsDeactivated)
{
    // Two placeholder rows added through the table: one that is shown and left, one never shown.
    auto rows = screenTable();
    rows.push_back ({ "dummy", makePlaceholder, { 6, 0, 1 }, "Dummy" });
    rows.push_back ({ "idle", makePlaceholder, { 6, 1, 1 }, "Idle" });
    MainComponent mc (rows);
    ASSERT_TRUE (runOnAStandInDevice (mc.getEngine()));   // the screens start on a running device only
    auto& dummy = placeholder (mc, "dummy");
    auto& liveEq = realScreen<LiveEQPanel> (mc, "liveeq");

    mc.showPanel ("dummy");
    EXPECT_EQ (dummy.getDeactivationCount(), 0);

    // The manual runs nothing: switching to it and back stops the screen left and nothing else.
    mc.showPanel ("manual");
    EXPECT_EQ (dummy.getDeactivationCount(), 1);
    mc.showPanel ("dummy");
    EXPECT_EQ (dummy.getDeactivationCount(), 1);

    // Showing the current key again re-shows the screen without stopping it.
    mc.showPanel ("dummy");
    EXPECT_EQ (dummy.getDeactivationCount(), 1);
    EXPECT_TRUE (dummy.isVisible());

    // Leaving through a key that names no screen stops the screen left. The live EQ (the fallback)
    // plays meanwhile: deactivating it would stop its output.
    liveEq.playPressed();
    ASSERT_TRUE (mc.getEngine().isOutputOn());
    mc.showPanel ("nowhere");
    EXPECT_EQ (dummy.getDeactivationCount(), 2);
    EXPECT_TRUE (mc.getEngine().isOutputOn());
    EXPECT_EQ (liveEq.getPlayButtonText(), juce::String::fromUTF8 ("중지"));

    // A new key on the same fallback screen counts as leaving it.
    mc.showPanel ("liveeq");
    EXPECT_FALSE (mc.getEngine().isOutputOn());
    EXPECT_EQ (liveEq.getPlayButtonText(), juce::String::fromUTF8 ("재생"));

    // Hidden screens that were not left are never told anything.
    for (const auto& row : rows)
    {
        const juce::String key (row.key);
        if (key != "manual" && key != "dummy" && key != "liveeq" && ! hasRealScreen (key))
        {
            EXPECT_EQ (placeholder (mc, key).getDeactivationCount(), 0) << key;
        }
    }
}

TEST_F (MainComponentTest, BarsNavigateThroughRememberedGroupsAndScreens)
{
    MainComponent mc;
    ASSERT_TRUE (runOnAStandInDevice (mc.getEngine()));   // the screens start on a running device only
    auto& rail = mc.getStageRail();
    auto& top = mc.getTopBar();

    // Stage 1 opens its first group's first screen; the screen tab moves within the group.
    rail.onStageSelected (1);
    EXPECT_EQ (mc.getCurrentKey(), "levelmatch");
    top.onScreenSelected (1);
    EXPECT_EQ (mc.getCurrentKey(), "lr_level");

    // Away to stage 0 and back: stage 1 returns to the screen last shown there.
    mc.getFlowBar().onStageSelected (0);
    EXPECT_EQ (mc.getCurrentKey(), "device");
    rail.onStageSelected (1);
    EXPECT_EQ (mc.getCurrentKey(), "lr_level");

    // The second group, then back to the first group tab: its remembered screen again.
    top.onGroupSelected (1);
    EXPECT_EQ (mc.getCurrentKey(), "imaging");
    top.onGroupSelected (0);
    EXPECT_EQ (mc.getCurrentKey(), "lr_level");

    // Requests that lead nowhere change nothing: the shown screen is not even stopped (its
    // microphone runs on).
    auto& lrLevel = dynamic_cast<LRLevelPanel&> (*mc.findPanel ("lr_level"));
    lrLevel.toggleMicrophone();
    ASSERT_TRUE (lrLevel.isMicOn());

    rail.onStageSelected (1); // the stage already shown
    rail.onStageSelected (8);
    rail.onStageSelected (-1);
    top.onGroupSelected (2);
    top.onGroupSelected (-1);
    top.onScreenSelected (2);
    top.onScreenSelected (-1);

    EXPECT_EQ (mc.getCurrentKey(), "lr_level");
    EXPECT_TRUE (lrLevel.isMicOn());
    lrLevel.deactivate();

    // From a key outside the table the screen tabs have no group to pick from.
    mc.showPanel ("elsewhere");
    top.onScreenSelected (0);
    EXPECT_EQ (mc.getCurrentKey(), "elsewhere");
}

TEST_F (MainComponentTest, CrossoverNeedsAChannelAndNeverSwitchesWithoutOne)
{
    // From a screen whose microphone runs: the refused switch must not stop it.
    MainComponent mc;
    ASSERT_TRUE (runOnAStandInDevice (mc.getEngine()));   // the screens start on a running device only
    mc.showPanel ("levelmatch");
    auto& levelMatch = dynamic_cast<LevelMatchPanel&> (*mc.findPanel ("levelmatch"));
    levelMatch.micButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (levelMatch.isMicRunning());

    EXPECT_TRUE (mc.enabledChannels().empty());

    mc.showPanel ("xover");

    EXPECT_EQ (mc.getCurrentKey(), "levelmatch");
    EXPECT_EQ (mc.getCurrentPanel(), mc.findPanel ("levelmatch"));
    EXPECT_EQ (visibleScreenKeys (mc), juce::StringArray ("levelmatch"));
    EXPECT_TRUE (levelMatch.isMicRunning());
    levelMatch.deactivate();
    EXPECT_EQ (mc.getTopBar().group, locateScreen ("levelmatch").group);
    EXPECT_FALSE (mc.getNavMemory().count (navGroupMemoryKey (0, 2)) > 0);
}

// The live EQ takes the applied target, the crossover screen's response and the channel selection.
TEST_F (MainComponentTest, LiveEqReceivesTheTargetTheCrossoverResponseAndTheSelection)
{
    MainComponent mc;
    auto& liveEq = realScreen<LiveEQPanel> (mc, "liveeq");
    auto& target = realScreen<TargetPanel> (mc, "target");
    auto& channels = realScreen<ChannelsPanel> (mc, "channels");
    ASSERT_GE (channels.getButtons().size(), 1);
    EXPECT_TRUE (liveEq.targetValues.empty());

    target.applyButton.onClick();
    std::vector<float> freqs, db;
    target.getTarget (freqs, db);
    EXPECT_EQ (liveEq.targetFreqs, freqs);
    EXPECT_EQ (liveEq.targetValues, db);

    ASSERT_TRUE (realScreen<XoverPanel> (mc, "xover").onResponseChanged);
    realScreen<XoverPanel> (mc, "xover").onResponseChanged ({}, { -3.0f, -6.0f });
    EXPECT_EQ (liveEq.crossoverValues, (std::vector<float> { -3.0f, -6.0f }));

    // Every channel is listed while none is enabled; then only the enabled one.
    EXPECT_EQ (liveEq.channelIds.size(), ChannelCatalogue::instance().channels.size());
    auto& first = *channels.getButtons()[0];
    press (first);
    EXPECT_EQ (liveEq.enabledChannels, std::set<juce::String> { first.id });
    EXPECT_EQ (liveEq.channelIds, std::vector<juce::String> { first.id });
}

// The per-channel target screen: its channels follow the channel screen (not at start-up) and the
// session's sweep results, it judges with the crossover screen's bands, keeps the applied target
// and hands its corrections to the live EQ, which is shown.
TEST_F (MainComponentTest, ChannelTargetIsWiredToTheChannelsCrossoverTargetAndLiveEq)
{
    auto& catalogue = ChannelCatalogue::instance();
    MainComponent mc;
    auto& screen = realScreen<ChannelTargetPanel> (mc, "channel_target");
    auto& channels = realScreen<ChannelsPanel> (mc, "channels");
    ASSERT_GE (channels.getButtons().size(), 1);
    EXPECT_TRUE (screen.getChannels().empty());
    EXPECT_TRUE (screen.getChannelButtons().isEmpty());

    auto& first = *channels.getButtons()[0];
    press (first);
    // The channel screen makes its buttons again on a catalogue edit below: keep the id, not the button.
    const juce::String firstId = first.id;
    ASSERT_EQ (screen.getChannels().size(), 1u);
    EXPECT_EQ (screen.getChannels().front().id, firstId);

    // A sweep result stored in the session is listed.
    Session::Measurement swept;
    swept.id = "swept_only";
    swept.magDb.assign (8193, 0.0f);
    swept.phaseDeg.assign (8193, 0.0f);
    mc.getSessionModel().setResult (swept);
    mc.showPanel ("channel_target");
    EXPECT_EQ (mc.getCurrentKey(), "channel_target");
    EXPECT_EQ (screen.getChannels().back().id, "swept_only");

    // A catalogue edit keeps it, after the channel screen has pruned the selection.
    const auto id = catalogue.addChannel ("Test Door Panel", "Rear", 2, 0);
    catalogue.removeChannel (id);
    EXPECT_EQ (screen.getChannels().back().id, "swept_only");

    // The crossover screen's band of a measured channel is the one it is judged in.
    swept.id = firstId;
    mc.getSessionModel().setResult (swept);
    auto& xover = realScreen<XoverPanel> (mc, "xover");
    auto edited = xover.channelSettings.at (firstId);
    edited.hpfHz = 300.0f;
    xover.setSettings (firstId, edited);
    ASSERT_TRUE (testsupport::landed (screen.getScoreWorker()));
    ASSERT_EQ (screen.getSelection(), std::set<juce::String> { firstId });
    EXPECT_EQ (screen.getOutcome().bandSource, ChTarget::fromCrossover);
    EXPECT_EQ (screen.getOutcome().band.hpHz, 300.0f);

    // The applied target.
    auto& target = realScreen<TargetPanel> (mc, "target");
    target.applyButton.onClick();
    std::vector<float> freqs, db;
    target.getTarget (freqs, db);
    EXPECT_EQ (screen.getTargetFreqs(), freqs);
    EXPECT_EQ (screen.getTargetDb(), db);

    // Corrections to the live EQ, which is shown.
    ASSERT_TRUE (screen.onApplyEq);
    screen.onApplyEq ({ { 2000.0f, 4.5f }, { 1600.0f, 2.5f } });
    EXPECT_EQ (mc.getCurrentKey(), "liveeq");
    auto& liveEq = realScreen<LiveEQPanel> (mc, "liveeq");
    EXPECT_EQ (liveEq.gains[20], 4.5f);   // 2 kHz
    EXPECT_EQ (liveEq.gains[19], 2.5f);   // 1.6 kHz
}

TEST_F (MainComponentTest, ChannelScreenSelectionOpensTheCrossover)
{
    MainComponent mc;
    auto& channels = realScreen<ChannelsPanel> (mc, "channels");
    ASSERT_GE (channels.getButtons().size(), 2);

    auto& first = *channels.getButtons()[0];
    auto& second = *channels.getButtons()[1];

    mc.showPanel ("channels");

    // One channel switched on by the user is enough for the crossover.
    press (first);
    EXPECT_EQ (mc.enabledChannels(), std::set<juce::String> { first.id });

    mc.showPanel ("xover");
    EXPECT_EQ (mc.getCurrentKey(), "xover");
    EXPECT_EQ (mc.getCurrentPanel(), mc.findPanel ("xover"));
    EXPECT_EQ (visibleScreenKeys (mc), juce::StringArray ("xover"));
    EXPECT_EQ (mc.getChannelAlert(), nullptr);

    const auto loc = locateScreen ("xover");
    EXPECT_EQ (mc.getTopBar().group, loc.group);
    EXPECT_EQ (mc.getNavMemory().at (navGroupMemoryKey (loc.stage, loc.group)), "xover");

    // Every way the set changes reaches the guard: a second press, switching one off, all off, all
    // on.
    mc.showPanel ("target");
    press (second);
    EXPECT_EQ (mc.enabledChannels(), (std::set<juce::String> { first.id, second.id }));
    press (first);
    EXPECT_EQ (mc.enabledChannels(), std::set<juce::String> { second.id });

    channels.getAllOffButton().onClick();
    EXPECT_TRUE (mc.enabledChannels().empty());
    mc.showPanel ("xover");
    EXPECT_EQ (mc.getCurrentKey(), "target");

    channels.getAllOnButton().onClick();
    EXPECT_EQ (static_cast<int> (mc.enabledChannels().size()), channels.getTotal());
    EXPECT_EQ (mc.enabledChannels(), channels.getEnabledChannels());
    mc.showPanel ("xover");
    EXPECT_EQ (mc.getCurrentKey(), "xover");
}

TEST_F (MainComponentTest, CatalogueEditsReachTheChannelScreenAndPruneTheSelection)
{
    auto& catalogue = ChannelCatalogue::instance();
    MainComponent mc;
    auto& channels = realScreen<ChannelsPanel> (mc, "channels");
    const int totalBefore = channels.getTotal();

    const auto id = catalogue.addChannel ("Test Kick Panel", "Rear", 3, 1);
    EXPECT_EQ (channels.getTotal(), totalBefore + 1);

    auto* added = channelButton (channels, id);
    ASSERT_NE (added, nullptr);
    ASSERT_NE (channels.getButtons()[0], added);
    const auto kept = channels.getButtons()[0]->id;

    press (*added);
    press (*channelButton (channels, kept));
    EXPECT_EQ (mc.enabledChannels(), (std::set<juce::String> { id, kept }));

    // An edit that keeps the channel keeps the selection.
    catalogue.updateChannel (id, "Test Kick Panel 2", {}, 3, 1);
    EXPECT_EQ (mc.enabledChannels(), (std::set<juce::String> { id, kept }));

    // The removed channel leaves the set that guards the crossover; the other stays on.
    catalogue.removeChannel (id);
    EXPECT_EQ (channels.getTotal(), totalBefore);
    EXPECT_EQ (channelButton (channels, id), nullptr);
    EXPECT_EQ (mc.enabledChannels(), std::set<juce::String> { kept });

    mc.showPanel ("xover");
    EXPECT_EQ (mc.getCurrentKey(), "xover");
}

TEST_F (MainComponentTest, LeavingTheReferenceLevelScreenStopsItsReference)
{
    struct Case
    {
        const char* to;
        bool enableChannel; // so that "xover" is allowed
        bool stops;
    };

    const Case cases[] = {
        { "rta", false, true },
        { "device", false, true },
        { "no_such_screen", false, true }, // the fallback screen
        { "xover", true, true },
        { "xover", false, false },         // refused: the screen is never left
        { "reflevel", false, false },      // shown again, not left
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.to) + (c.enableChannel ? " with a channel" : ""));

        MainComponent mc;
        auto& engine = mc.getEngine();
        auto& refLevel = realScreen<ReferenceLevelPanel> (mc, "reflevel");

        ASSERT_TRUE (runOnAStandInDevice (engine));

        if (c.enableChannel)
            realScreen<ChannelsPanel> (mc, "channels").getAllOnButton().onClick();

        engine.setEQEnabled (true);
        engine.setCrossoverEnabled (true);

        mc.showPanel ("reflevel");
        refLevel.startReference();
        ASSERT_TRUE (refLevel.isReferencePlaying());
        ASSERT_TRUE (engine.isOutputOn());
        ASSERT_FALSE (engine.isEQEnabled()); // bypassed while the reference plays

        mc.showPanel (c.to);

        EXPECT_EQ (refLevel.isReferencePlaying(), ! c.stops);
        EXPECT_EQ (engine.isOutputOn(), ! c.stops);
        EXPECT_EQ (mc.getCurrentKey(), c.stops ? juce::String (c.to) : juce::String ("reflevel"));

        if (c.stops)
        {
            // The switches the reference bypassed are back as they were.
            EXPECT_TRUE (engine.isEQEnabled());
            EXPECT_TRUE (engine.isCrossoverEnabled());
            EXPECT_FALSE (refLevel.isMicMonitoring());
            EXPECT_FALSE (refLevel.isCallbackActive());
        }
    }
}

TEST_F (MainComponentTest, LeavingTheSpectrogramStopsItAndItsPinkNoise)
{
    MainComponent mc;
    ASSERT_TRUE (runOnAStandInDevice (mc.getEngine()));   // the screens start on a running device only
    auto& engine = mc.getEngine();
    auto& spectrogram = realScreen<SpectrogramPanel> (mc, "spectrogram");

    mc.showPanel ("spectrogram");
    spectrogram.startButton.onClick();
    spectrogram.pinkButton.onClick();
    ASSERT_TRUE (spectrogram.isRunning());
    ASSERT_TRUE (engine.isOutputOn());

    // Shown again, not left: nothing stops.
    mc.showPanel ("spectrogram");
    EXPECT_TRUE (spectrogram.isRunning());
    EXPECT_TRUE (engine.isOutputOn());

    mc.showPanel ("rta");
    EXPECT_FALSE (spectrogram.isRunning());
    EXPECT_FALSE (spectrogram.isTimerRunning());
    EXPECT_FALSE (engine.isOutputOn());

    // On return the screen is as it was left: stopped, the button ready to play again.
    mc.showPanel ("spectrogram");
    EXPECT_FALSE (spectrogram.isRunning());
    EXPECT_EQ (spectrogram.pinkButton.getButtonText(), u8 ("핑크노이즈 재생"));
    EXPECT_EQ (spectrogram.statusLabel.getText(), u8 ("정지됨"));
}

TEST_F (MainComponentTest, LeavingTheScopeStopsCaptureAndGeneratorAndKeepsItsSnapshots)
{
    MainComponent mc;
    ASSERT_TRUE (runOnAStandInDevice (mc.getEngine()));   // the screens start on a running device only
    auto& scope = realScreen<OscilloscopePanel> (mc, "scope");
    auto& display = scope.getDisplay();

    mc.showPanel ("scope");
    scope.generatorButton.triggerClick();
    scope.startButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (scope.isRunning());
    ASSERT_TRUE (scope.isGeneratorOn());

    // Windows and a snapshot as the display holds them (whatever device the machine has, if any,
    // plays meanwhile).
    display.pushFrames ({ 0.1f, 0.2f }, { 0.3f, 0.4f });
    display.setSnapshots ({ { { 0.5f, 0.6f }, 0xfff59e0b } });
    ASSERT_FALSE (display.getCh1History().empty());

    // Shown again, not left: nothing stops.
    mc.showPanel ("scope");
    EXPECT_TRUE (scope.isRunning());
    EXPECT_TRUE (scope.isGeneratorOn());

    mc.showPanel ("spectrogram");
    EXPECT_FALSE (scope.isRunning());
    EXPECT_FALSE (scope.isGeneratorOn());
    EXPECT_FALSE (scope.isTimerRunning());
    EXPECT_FALSE (scope.isCallbackRegistered());
    EXPECT_TRUE (display.getCh1History().empty());
    EXPECT_TRUE (display.getCh2History().empty());
    EXPECT_EQ (display.getSnapshots().size(), 1u);

    // On return the buttons are idle.
    mc.showPanel ("scope");
    EXPECT_EQ (scope.startButton.getButtonText(), u8 ("시작"));
    EXPECT_FALSE (scope.startButton.getToggleState());
    EXPECT_EQ (scope.generatorButton.getButtonText(), u8 ("발생기: 끔"));
    EXPECT_FALSE (scope.generatorButton.getToggleState());
}

TEST_F (MainComponentTest, BadgeTimerShowsTheCalibrationFile)
{
    testsupport::TempFolder temp;
    const auto calFile = temp.file ("mic.cal.txt");
    ASSERT_TRUE (calFile.replaceWithText ("20 1.5\n100 0.5\n1000 0\n10000 -1\n20000 -2\n"));

    auto& calibration = MicCalibration::instance();
    calibration.clear();

    MainComponent mc;
    auto& top = mc.getTopBar();

    juce::String error;
    ASSERT_TRUE (calibration.loadFromFile (calFile, error)) << error;

    // Picked up by the 500 ms timer, not by the load itself.
    EXPECT_TRUE (pumpUntil ([&] { return top.micLoaded; }));
    EXPECT_EQ (top.micName, "mic.cal");
    EXPECT_EQ (top.autoBadge, "");

    calibration.clear();
    EXPECT_TRUE (pumpUntil ([&] { return ! top.micLoaded; }));
    EXPECT_EQ (top.micName, "");
}

TEST_F (MainComponentTest, StartUpRestoresOrForgetsTheStoredCalibration)
{
    testsupport::TempFolder temp;
    const auto calFile = temp.file ("measurement-mic.txt");
    ASSERT_TRUE (calFile.replaceWithText ("20 1\n200 0\n2000 0\n20000 1\n"));

    auto& calibration = MicCalibration::instance();
    auto& levels = ReferenceLevels::instance();

    calibration.clear();
    levels.setMicCalPath (calFile.getFullPathName());
    {
        MainComponent mc;
        EXPECT_TRUE (calibration.hasCurve());
        EXPECT_EQ (calibration.getFileName(), "measurement-mic.txt");
    }

    calibration.clear();
    levels.setMicCalPath (temp.file ("gone.txt").getFullPathName());
    {
        MainComponent mc;
        EXPECT_FALSE (calibration.hasCurve());
        EXPECT_EQ (levels.getMicCalPath(), "");
    }
}

TEST_F (MainComponentTest, CatalogueNotificationEndsWithItsComponent)
{
    auto& catalogue = ChannelCatalogue::instance();

    auto first = std::make_unique<MainComponent>();
    ASSERT_TRUE (catalogue.onChanged != nullptr);

    // A second main component takes the notification over; the first one leaving must not
    // take it away from the second.
    auto second = std::make_unique<MainComponent>();
    first.reset();
    EXPECT_TRUE (catalogue.onChanged != nullptr);

    // Edits run the notification synchronously while the second one lives, and reach its channel
    // screen.
    auto& channels = realScreen<ChannelsPanel> (*second, "channels");
    const int total = channels.getTotal();
    const auto id = catalogue.addChannel ("Test Door", "Front", 2, 0);
    EXPECT_EQ (channels.getTotal(), total + 1);
    channels.enableAll();
    catalogue.removeChannel (id);
    EXPECT_EQ (channels.getTotal(), total);
    EXPECT_EQ (second->enabledChannels().count (id), 0u);

    second.reset();
    EXPECT_TRUE (catalogue.onChanged == nullptr);

    // Edits after every main component has gone reach nothing: add, update and remove.
    const auto id2 = catalogue.addChannel ("Test Door", "Front", 2, 0);
    catalogue.updateChannel (id2, "Test Door 2", {}, 2, 0);
    catalogue.removeChannel (id2);

    // Timers that were due when the components went must not fire into them.
    pump (700);
}

TEST_F (MainComponentTest, QuietWithoutAnAudioDevice)
{
    // Whatever the machine offers (no sound card, or a JACK server), construction, the meter and
    // the status line work, and shutting the device twice is harmless.
    MainComponent mc;
    testsupport::runPendingMessages();

    auto& status = mc.getStatusBar();
    status.timerCallback();
    EXPECT_EQ (status.history.size(), static_cast<size_t> (StatusBar::historyLength));
    EXPECT_FALSE (status.deviceText.isEmpty());

    if (mc.getEngine().getDeviceManager().getCurrentAudioDevice() == nullptr)
    {
        EXPECT_EQ (status.deviceText, u8 ("오디오 장치 없음"));
    }

    mc.getEngine().shutdownAudio();
}

//==================================================================================================
// Screen capture

class ScreenCaptureTest : public MainComponentTest
{
protected:
    testsupport::TempFolder temp;
    juce::File folder = temp.file ("shots");

    juce::StringArray filesIn (const juce::File& f) const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (f, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }
};

TEST_F (ScreenCaptureTest, OnePictureOfTheWholeWindowPerKey)
{
    MainComponent mc;
    ScopedAnimation on (true);

    const juce::StringArray keys { "device", "thd", "not_a_screen", "assistant" };
    const auto report = ScreenShots (mc).write (folder, keys);

    EXPECT_TRUE (report.succeeded()) << report.errors.joinIntoString ("\n");
    EXPECT_EQ (report.written, juce::StringArray ("device.png", "thd.png", "not_a_screen.png", "assistant.png"));
    EXPECT_EQ (filesIn (folder), juce::StringArray ("assistant.png", "device.png", "not_a_screen.png", "thd.png"));

    for (const auto& name : report.written)
    {
        SCOPED_TRACE (name);
        const auto png = readPng (folder.getChildFile (name));
        EXPECT_EQ (png.width, 1440);
        EXPECT_EQ (png.height, 900);
        EXPECT_GT (png.colours, 50u); // chrome, gradient and text, not a flat fill
    }

    // The capture leaves the last key shown; the unknown key pictured the live-EQ screen, and
    // "assistant" the sweep screen.
    EXPECT_EQ (mc.getCurrentKey(), "sweep");
    EXPECT_FALSE (Motion::animationsEnabled.load());
}

TEST_F (ScreenCaptureTest, PicturesShowTheirScreen)
{
    MainComponent mc;
    const auto report = ScreenShots (mc).write (folder, { "device", "thd", "device" });
    ASSERT_TRUE (report.succeeded());

    // Different screens give different pictures; the same screen twice gives the same picture.
    const auto device = folder.getChildFile ("device.png");
    const auto thd = folder.getChildFile ("thd.png");

    juce::MemoryBlock a, b;
    ASSERT_TRUE (device.loadFileAsData (a));
    ASSERT_TRUE (thd.loadFileAsData (b));
    EXPECT_NE (a, b);

    const auto again = ScreenShots (mc).write (temp.file ("again"), { "device" });
    juce::MemoryBlock c;
    ASSERT_TRUE (temp.file ("again").getChildFile ("device.png").loadFileAsData (c));
    EXPECT_EQ (a, c);
}

TEST_F (ScreenCaptureTest, NoKeysMeansEveryNavigationKeyInTableOrder)
{
    MainComponent mc;
    const auto report = ScreenShots (mc).write (folder, {});

    EXPECT_TRUE (report.succeeded()) << report.errors.joinIntoString ("\n");

    juce::StringArray expected;
    for (const auto& key : navigationKeys())
        expected.add (key + ".png");

    // Then the AUTO guide's window for each step, as it opens and with its check, at the size it
    // opens with on a 1440 x 900 display.
    juce::StringArray guides;
    for (int step = 1; step <= 19; ++step)
        for (const auto* suffix : { "", "-check" })
            guides.add ("guide-" + juce::String (step).paddedLeft ('0', 2) + suffix + ".png");

    juce::StringArray all (expected);
    all.addArray (guides);
    EXPECT_EQ (report.written, all);
    EXPECT_EQ (filesIn (folder).size(), 30 + 38);

    for (const auto& name : all)
    {
        const auto png = readPng (folder.getChildFile (name));
        const bool guide = guides.contains (name);
        EXPECT_EQ (png.width, guide ? 1020 : 1440) << name;
        EXPECT_EQ (png.height, guide ? 820 : 900) << name;
        EXPECT_GT (png.colours, 50u) << name;
    }
}

TEST_F (ScreenCaptureTest, ExistingFileIsReplacedNotAppended)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("device.png");

    // Larger than any capture, so leftover bytes would show in the size.
    juce::MemoryBlock junk (4 * 1024 * 1024, true);
    ASSERT_TRUE (file.replaceWithData (junk.getData(), junk.getSize()));

    MainComponent mc;
    const auto report = ScreenShots (mc).write (folder, { "device", "device" });

    EXPECT_TRUE (report.succeeded());
    EXPECT_EQ (report.written.size(), 2);
    EXPECT_LT (file.getSize(), 1024 * 1024);

    // Exactly one PNG: the file ends with the PNG end chunk.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    ASSERT_GT (data.getSize(), 12u);
    EXPECT_EQ (juce::String (reinterpret_cast<const char*> (bytes + data.getSize() - 8), 4), "IEND");
    EXPECT_EQ (readPng (file).width, 1440);
}

TEST_F (ScreenCaptureTest, KeysThatAreNoPlainFileNameAreRefused)
{
    const auto outside = temp.get();
    const juce::StringArray refused {
        "../x", "..", ".", "", "a/b", "sub/../../y", outside.getChildFile ("abs").getFullPathName(),
        "~root", "~/z", "a\\b", "line\nbreak", juce::String ("tab\there"),
    };

    juce::StringArray keys (refused);
    keys.insert (3, "device");

    MainComponent mc;
    const auto report = ScreenShots (mc).write (folder, keys);

    EXPECT_FALSE (report.succeeded());
    EXPECT_EQ (report.errors.size(), refused.size());
    EXPECT_EQ (report.written, juce::StringArray ("device.png"));

    // Nothing but the one good picture, inside the folder or next to it.
    EXPECT_EQ (filesIn (folder), juce::StringArray ("device.png"));
    EXPECT_EQ (filesIn (outside), juce::StringArray ("shots"));
    EXPECT_FALSE (juce::File ("/root.png").exists());

    // Names that merely look odd are still plain file names.
    for (const auto& fine : juce::StringArray { "a..b", "...", "x.y", u8 ("화면"), "with space", "\"quoted\"" })
        EXPECT_TRUE (ScreenShots::isSafeName (fine)) << fine;
}

TEST_F (ScreenCaptureTest, FolderThatCannotBeMadeIsAnError)
{
    const auto plainFile = temp.file ("not-a-folder");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));

    MainComponent mc;

    for (const auto& bad : { plainFile, plainFile.getChildFile ("below") })
    {
        SCOPED_TRACE (bad.getFullPathName());
        const auto report = ScreenShots (mc).write (bad, { "device" });

        EXPECT_FALSE (report.succeeded());
        EXPECT_TRUE (report.written.isEmpty());
        ASSERT_EQ (report.errors.size(), 1);
        EXPECT_TRUE (report.errors[0].contains (bad.getFullPathName()));
    }

    EXPECT_EQ (plainFile.loadFileAsString(), "x");
}

TEST_F (ScreenCaptureTest, PictureThatCannotBeWrittenIsAnErrorAndTheRestGoOn)
{
    // A folder where thd.png should go: the file cannot be opened for writing.
    ASSERT_TRUE (folder.getChildFile ("thd.png").createDirectory());

    MainComponent mc;
    const auto report = ScreenShots (mc).write (folder, { "device", "thd", "impedance" });

    EXPECT_FALSE (report.succeeded());
    ASSERT_EQ (report.errors.size(), 1);
    EXPECT_TRUE (report.errors[0].contains ("thd.png"));
    EXPECT_EQ (report.written, juce::StringArray ("device.png", "impedance.png"));
    EXPECT_EQ (readPng (folder.getChildFile ("impedance.png")).width, 1440);
}

TEST_F (ScreenCaptureTest, DemoPicturesTheRecommendationAndComparisonAtTheEnd)
{
    MainComponent mc;
    const auto report = ScreenShots (mc).write (folder, { "demo", "thd", "demo", "compare" });

    EXPECT_TRUE (report.succeeded());
    EXPECT_EQ (report.written, juce::StringArray ("thd.png", "compare.png", "eq_recommend.png", "compare.png"));
    EXPECT_FALSE (folder.getChildFile ("demo.png").exists());

    // The report of the demonstration, with one EQ per channel and the memo in the sheet flow.
    const auto pdf = folder.getChildFile ("demo-report.pdf").loadFileAsString();
    EXPECT_TRUE (pdf.startsWith ("%PDF-"));
    auto data = mc.session().getSessionData();
    ASSERT_EQ (data.corrections.liveEq.size(), 2u);
    EXPECT_TRUE (data.corrections.liveEqOn);
    data.title = u8 ("샘플 차량: 현대 쏘나타 2021년식");
    for (int n = 1; n <= 40; ++n)
        data.notes << u8 ("메모 줄 ") << juce::String (n)
                   << u8 (": 운전석 기준 튜닝, 우측 미드 딜레이 재확인 필요. 서브 레벨 +2 dB 고객 요청.\n");
    const int pages = ReportPages::pageCount (data, {});
    EXPECT_FALSE (ReportPages::buildModel (data).memoFits);
    EXPECT_TRUE (pdf.contains ("/Type /Pages /Count " + juce::String (pages) + " ")) << pages;

    // Poppler's page 1 is the preview's image of the same snapshot (the version is the one the
    // capture gives without an application object), whose channel table holds the demo's delays:
    // rows of 16 pt from 215 pt.
    data.app = "2.0.0";
    const auto file = folder.getChildFile ("demo-report.pdf");
    EXPECT_EQ (pdftest::readersComplaints (file, pages), "");
    const auto renders = pdftest::rendered (file);
    ASSERT_EQ (static_cast<int> (renders.size()), pages);
    for (size_t i = 0; i < renders.size(); ++i)
        viewpictures::savePicture (renders[i], "demo-report-page-" + juce::String (static_cast<int> (i + 1)));
    const auto differing = pdftest::differingPixels (renders[0], ReportPages::renderPage (data, {})[0]);
    std::printf ("[ measured ] demo report page 1: %d differing pixels\n", differing);
    EXPECT_LE (differing, pdftest::samePageLimit);

    const auto page = reportfixtures::paintedPage (data, {}, 0);
    const std::pair<const char*, const char*> rows[] = { { "Front L", "기준 (0)" }, { "Front R", "+1.20 ms" } };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto text = page.textIn ({ 46.0f, 215.0f + 16.0f * static_cast<float> (i), 503.0f, 16.0f });
        EXPECT_TRUE (text.startsWith (viewpictures::withoutBlanks (rows[i].first))) << text;
        EXPECT_TRUE (text.contains (viewpictures::withoutBlanks (u8 (rows[i].second)))) << text;
    }
}

TEST_F (ScreenCaptureTest, ADemoReportThatCannotBeWrittenIsAnError)
{
    // A folder of that name with something in it cannot be replaced by the file.
    ASSERT_TRUE (folder.getChildFile ("demo-report.pdf").getChildFile ("keep").create().wasOk());
    MainComponent mc;
    const auto report = ScreenShots (mc).write (folder, { "demo" });

    EXPECT_FALSE (report.succeeded());
    ASSERT_EQ (report.errors.size(), 1);
    EXPECT_TRUE (report.errors[0].endsWith (folder.getChildFile ("demo-report.pdf").getFullPathName() + ")")) << report.errors[0];
    EXPECT_EQ (report.written, juce::StringArray ("eq_recommend.png", "compare.png"));
}

//==================================================================================================
// Start-up: command line, window size, translations

TEST (LaunchRequest, CaptureModeOnlyForShotWithAFolder)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    struct Case
    {
        const char* commandLine;
        bool capture;
        juce::String folder;
        juce::StringArray keys;
    };

    const Case cases[] = {
        { "", false, {}, {} },
        { "--shot", false, {}, {} },
        { "   --shot   ", false, {}, {} },
        { "--SHOT /tmp/a", false, {}, {} },
        { "-shot /tmp/a", false, {}, {} },
        { "/tmp/a --shot", false, {}, {} },
        { "--shot /tmp/a", true, "/tmp/a", {} },
        { " \t--shot \r\n /tmp/a   device\trta  ", true, "/tmp/a", { "device", "rta" } },
        { "--shot \"/tmp/with blank\" device", true, "/tmp/with blank", { "device" } },
        { "--shot '/tmp/with blank' device", true, "/tmp/with", { "blank'", "device" } },
        { "--shot '/tmp/single'", true, "/tmp/single", {} },
        { "--shot shots device device", true, cwd.getChildFile ("shots").getFullPathName(), { "device", "device" } },
        { "--shot /tmp/a \"odd key\" ../x", true, "/tmp/a", { "\"odd key\"", "../x" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine);
        const auto r = LaunchRequest::parse (c.commandLine);
        EXPECT_EQ (r.capture, c.capture);

        if (c.capture)
        {
            EXPECT_EQ (r.folder.getFullPathName(), c.folder);
            EXPECT_EQ (r.keys, c.keys);
        }
    }
}

TEST (LaunchRequest, SoakTakesANameAndAnOptionalDevice)
{
    struct Case
    {
        const char* commandLine;
        bool soak;
        juce::String name, device;
    };

    const Case cases[] = {
        { "--soak", false, {}, {} },
        { "--soak rta-transfer", true, "rta-transfer", {} },
        { " --soak device\tvirtual-car ", true, "device", "virtual-car" },
        { "--soak rta \"car with blank\"", true, "rta", "car with blank" },
        { "--shot /tmp/a --soak", false, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine);
        const auto r = LaunchRequest::parse (c.commandLine);
        EXPECT_EQ (r.soak, c.soak);
        EXPECT_FALSE (r.soak && r.capture);

        if (c.soak)
        {
            EXPECT_EQ (r.soakName, c.name);
            EXPECT_EQ (r.soakDevice, c.device);
        }
    }
}

// Every soak shows the screen it names and leaves it measuring: the RTA's two modes as the start
// button starts them (its own callback on the device, or the engine's pink noise and transfer
// analyser). A name that is no soak is refused with the names there are, and nothing starts.
TEST_F (MainComponentTest, SoakStartsTheNamedScreensMeasurement)
{
    for (const auto& start : SoakRun::starts())
        EXPECT_TRUE (ScreenKeys::all().contains (start.screenKey)) << start.name;

    {
        MainComponent mc;
        SoakRun soak (mc);
        const auto error = soak.begin ("rta-sweep", {});
        EXPECT_TRUE (error.contains ("rta-transfer")) << error;
        EXPECT_EQ (mc.getCurrentKey(), "device");
        EXPECT_FALSE (mc.getEngine().isOutputOn());
    }

    struct Case
    {
        const char* name;
        bool outputOn;
        int transferUsers;
    };

    const Case cases[] = {
        { "device", false, 0 },
        { "rta", false, 0 },
        { "rta-transfer", true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MainComponent mc;
        auto& engine = mc.getEngine();
        SoakRun soak (mc);
        ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screens start on a running device only

        ASSERT_EQ (soak.begin (c.name, {}), juce::String());
        testsupport::runPendingMessages();  // the start button's click arrives as the user's would

        const auto* start = &SoakRun::starts().front();
        for (const auto& s : SoakRun::starts())
            if (juce::String (s.name) == c.name)
                start = &s;

        EXPECT_EQ (mc.getCurrentKey(), start->screenKey);
        EXPECT_EQ (engine.isOutputOn(), c.outputOn);
        EXPECT_EQ (engine.getTransferAnalyserUsers(), c.transferUsers);

        if (c.outputOn)
        {
            EXPECT_EQ (engine.getGeneratorMode(), static_cast<int> (AudioEngine::pinkNoise));
        }

        if (juce::String (c.name).startsWith ("rta"))
        {
            EXPECT_TRUE (realScreen<RTAPanel> (mc, "rta").startButton.getToggleState());
        }
    }
}

// A memory soak alternates screens as a user would: a list of soaks starts the first, and each
// switch leaves the screen (stopping what it measured) and starts the next, round the list. A list
// with one wrong name starts nothing.
TEST_F (MainComponentTest, SoakListSwitchesScreensRoundTheList)
{
    {
        MainComponent mc;
        SoakRun soak (mc);
        const auto error = soak.begin ("rta-transfer,rta-sweep", {});
        EXPECT_TRUE (error.contains ("rta-sweep")) << error;
        EXPECT_EQ (mc.getCurrentKey(), "device");
        EXPECT_FALSE (mc.getEngine().isOutputOn());
    }

    MainComponent mc;
    auto& engine = mc.getEngine();
    SoakRun soak (mc);
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));

    ASSERT_EQ (soak.begin ("rta-transfer,device,rta", {}), juce::String());
    testsupport::runPendingMessages();

    struct Step
    {
        const char* name;
        const char* key;
        bool outputOn;
        int transferUsers;
        bool rtaRunning;
    };

    const Step steps[] = {
        { "device",       "device", false, 0, false },
        { "rta",          "rta",    false, 0, true },
        { "rta-transfer", "rta",    true,  1, true },   // round the list: the same screen, another mode
        { "device",       "device", false, 0, false },
    };

    EXPECT_EQ (engine.getTransferAnalyserUsers(), 1);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        EXPECT_EQ (soak.next(), juce::String (step.name));
        testsupport::runPendingMessages();

        EXPECT_EQ (mc.getCurrentKey(), step.key);
        EXPECT_EQ (engine.isOutputOn(), step.outputOn);
        EXPECT_EQ (engine.getTransferAnalyserUsers(), step.transferUsers);
        EXPECT_EQ (realScreen<RTAPanel> (mc, "rta").startButton.getToggleState(), step.rtaRunning);
    }
}

TEST (MainWindowSize, WorkAreaLessFortyWithinLimits)
{
    struct Case
    {
        int areaW, areaH, w, h;
    };

    const Case cases[] = {
        { 1200, 720, 1160, 700 },
        { 2560, 1400, 1440, 900 },
        { 1024, 600, 1100, 700 },
        { 1300, 820, 1260, 780 },
        { 1480, 940, 1440, 900 },
        { 1481, 941, 1440, 900 },
    };

    for (const auto& c : cases)
    {
        const auto size = initialMainWindowSize ({ 0, 0, c.areaW, c.areaH });
        EXPECT_EQ (size, juce::Point<int> (c.w, c.h)) << c.areaW << "x" << c.areaH;
    }
}

TEST (Translations, FrameworkTextsInKoreanMatchedExactly)
{
    Translations::installKorean();

    auto* current = juce::LocalisedStrings::getCurrentMappings();
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->getLanguageName(), "Korean");
    EXPECT_EQ (current->getCountryCodes(), juce::StringArray ("kr"));
    EXPECT_EQ (current->getMappings().size(), 50);

    // The long one, the ones with an apostrophe, brackets or dots, the short ones.
    EXPECT_EQ (TRANS ("Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel"),
               u8 ("오디오 인터페이스를 다시 엽니다. 제어판에서 설정을 바꾼 뒤 필요할 수 있습니다"));
    EXPECT_EQ (TRANS ("Opens the device's own control panel"), u8 ("장치 제조사의 설정 창을 엽니다"));
    EXPECT_EQ (TRANS ("(no audio input channels found)"), u8 ("(입력 채널이 없습니다)"));
    EXPECT_EQ (TRANS ("Show advanced settings..."), u8 ("고급 설정 보기..."));
    EXPECT_EQ (TRANS ("Audio device type:"), u8 ("오디오 드라이버:"));
    EXPECT_EQ (TRANS ("OK"), u8 ("확인"));
    EXPECT_EQ (TRANS ("No"), u8 ("아니오"));
    EXPECT_EQ (TRANS ("none"), u8 ("없음"));
    EXPECT_EQ (TRANS ("There's already a file called: FLNM").replace ("FLNM", "a.zel"), u8 ("이미 있는 파일입니다: a.zel"));

    // Case matters, and texts outside the table pass through.
    EXPECT_EQ (TRANS ("cancel"), "cancel");
    EXPECT_EQ (TRANS ("CANCEL"), "CANCEL");
    EXPECT_EQ (TRANS ("Cancel"), u8 ("취소"));
    EXPECT_EQ (TRANS ("Something else"), "Something else");

    // Installing again replaces the table rather than adding to it.
    Translations::installKorean();
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings()->getMappings().size(), 50);
}

TEST (SplashScreen, LogoIsDrawnOnceAndShared)
{
    const auto a = SplashScreen::logo();
    const auto b = SplashScreen::logo();

    ASSERT_TRUE (a.isValid());
    EXPECT_EQ (a.getPixelData(), b.getPixelData());

    // Not an empty square.
    int opaque = 0;
    for (int y = 0; y < a.getHeight(); y += 8)
        for (int x = 0; x < a.getWidth(); x += 8)
            opaque += a.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;

    EXPECT_GT (opaque, 1000);
}

//==================================================================================================
// Windows: these need a display and run under Xvfb (ctest shell.WindowedUnitTests); without one
// they are skipped.

class OnDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewpictures::skipWithoutDisplay();
        if (IsSkipped() || HasFailure())
            return;

        testsupport::tolerateXErrors();
        testsupport::useTemporarySettingsFolder();
    }

    ScopedAnimation animation { false };
};


using shelltest::WindowedMainComponent;

using ChannelQuestionOnDisplay = OnDisplay;

TEST_F (ChannelQuestionOnDisplay, ConfirmOpensTheChannelScreen)
{
    WindowedMainComponent windowed;
    auto& mc = windowed.mc;
    ASSERT_TRUE (mc.isShowing());

    ASSERT_TRUE (testsupport::openSilentStandIn (mc.getEngine()));   // the microphone starts on a running device only
    mc.showPanel ("levelmatch");
    auto& levelMatch = dynamic_cast<LevelMatchPanel&> (*mc.findPanel ("levelmatch"));
    levelMatch.micButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return levelMatch.isMicRunning(); }));
    mc.showPanel ("xover");

    auto* alert = mc.getChannelAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->isCurrentlyModal());
    EXPECT_TRUE (alert->isOnDesktop());
    EXPECT_EQ (alert->getName(), u8 ("채널 선택 필요"));
    EXPECT_EQ (alert->getNumButtons(), 2);
    ASSERT_NE (buttonIn (*alert, u8 ("확인")), nullptr);
    ASSERT_NE (buttonIn (*alert, u8 ("취소")), nullptr);
    EXPECT_EQ (mc.getCurrentKey(), "levelmatch");

    // Asking again while the question is open keeps the one question.
    mc.showPanel ("xover");
    EXPECT_EQ (mc.getChannelAlert(), alert);

    // The answer arrives asynchronously, like the user's click would.
    buttonIn (*alert, u8 ("확인"))->triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return mc.getCurrentKey() == "channels"; }));
    EXPECT_EQ (mc.getChannelAlert(), nullptr);
    EXPECT_EQ (visibleScreenKeys (mc), juce::StringArray ("channels"));
    EXPECT_FALSE (levelMatch.isMicRunning());   // left, so stopped
}

TEST_F (ChannelQuestionOnDisplay, CancelPutsTheBarsBackOnTheCurrentScreen)
{
    WindowedMainComponent windowed;
    auto& mc = windowed.mc;

    mc.showPanel ("reflevel");
    auto& refLevel = realScreen<ReferenceLevelPanel> (mc, "reflevel");
    ASSERT_TRUE (runOnAStandInDevice (mc.getEngine()));
    refLevel.startReference();
    ASSERT_TRUE (refLevel.isReferencePlaying());

    mc.showPanel ("xover");
    ASSERT_NE (mc.getChannelAlert(), nullptr);

    // As if the top bar had already been moved to the crossover tab.
    const auto xoverLoc = locateScreen ("xover");
    mc.getTopBar().setLocation (xoverLoc.stage, xoverLoc.group, xoverLoc.item);

    auto* cancel = buttonIn (*mc.getChannelAlert(), u8 ("취소"));
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return mc.getChannelAlert() == nullptr; }));

    const auto loc = locateScreen ("reflevel");
    EXPECT_EQ (mc.getCurrentKey(), "reflevel");
    EXPECT_EQ (mc.getTopBar().group, loc.group);
    EXPECT_EQ (mc.getTopBar().item, loc.item);
    // The refused switch never left the screen: its reference still plays.
    EXPECT_TRUE (refLevel.isReferencePlaying());
    refLevel.stopReference();
}

TEST_F (ChannelQuestionOnDisplay, NotAskedOffScreenAsInCaptureMode)
{
    testsupport::TempFolder temp;
    MainComponent mc;
    const auto report = ScreenShots (mc).write (temp.file ("shots"), { "target", "xover" });

    // Refused all the same: the crossover picture shows the screen before it.
    EXPECT_EQ (mc.getCurrentKey(), "target");
    EXPECT_EQ (mc.getChannelAlert(), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (report.written, juce::StringArray ("target.png", "xover.png"));
}

TEST_F (ChannelQuestionOnDisplay, ClosingTheWindowWithTheQuestionOpenIsSafe)
{
    auto window = std::make_unique<juce::DocumentWindow> ("main", juce::Colours::black, 0);
    auto* mc = new MainComponent();
    window->setContentOwned (mc, true);
    window->setVisible (true);

    mc->showPanel ("xover");
    ASSERT_NE (mc->getChannelAlert(), nullptr);
    juce::Component::SafePointer<juce::AlertWindow> alert (mc->getChannelAlert());

    // The catalogue notification, the badge timer and the question's answer are all pending when
    // the window goes; none of them may reach the destroyed component.
    pump (50);
    window.reset();

    EXPECT_EQ (alert.getComponent(), nullptr);
    EXPECT_TRUE (ChannelCatalogue::instance().onChanged == nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    pump (700);
}

using SplashScreenOnDisplay = OnDisplay;

TEST_F (SplashScreenOnDisplay, RunsOutAfterNinetyTicksAndCallsOnFinishedOnce)
{
    auto* splash = new SplashScreen();
    juce::Component::SafePointer<SplashScreen> alive (splash);
    int finished = 0;
    splash->onFinished = [&] { ++finished; };

    EXPECT_EQ (splash->getWidth(), 480);
    EXPECT_EQ (splash->getHeight(), 320);
    EXPECT_TRUE (splash->isOnDesktop());
    EXPECT_EQ (splash->getName(), "ZEL");

    for (int i = 1; i < 80; ++i)
        splash->tick();

    EXPECT_EQ (splash->getTicks(), 79);
    EXPECT_FLOAT_EQ (splash->getProgress(), 79.0f / 80.0f);

    for (int i = 80; i < 90; ++i)
        splash->tick();

    EXPECT_FLOAT_EQ (splash->getProgress(), 1.0f);
    EXPECT_EQ (finished, 0);
    ASSERT_NE (alive.getComponent(), nullptr);

    splash->tick();
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (alive.getComponent(), nullptr);
}

TEST_F (SplashScreenOnDisplay, CloseRequestFromTheWindowSystemStillGoesOn)
{
    auto* splash = new SplashScreen();
    juce::Component::SafePointer<SplashScreen> alive (splash);
    int finished = 0;
    splash->onFinished = [&] { ++finished; };

    pump (100);
    ASSERT_NE (alive.getComponent(), nullptr);

    // What the window system's close request calls.
    splash->userTriedToCloseWindow();

    EXPECT_EQ (finished, 1);
    EXPECT_EQ (alive.getComponent(), nullptr);

    pump (100); // no timer of the deleted splash fires
    EXPECT_EQ (finished, 1);
}

TEST_F (SplashScreenOnDisplay, ItsOwnTimerEndsItAfterAboutThreeSeconds)
{
    auto* splash = new SplashScreen();
    juce::Component::SafePointer<SplashScreen> alive (splash);
    int finished = 0;
    splash->onFinished = [&] { ++finished; };

    // Ninety ticks of its 30 ms timer: never sooner than 2.7 s. How much later depends on the
    // machine's load, so only the hang guard bounds it.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (pumpUntil ([&] { return finished > 0; }));
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (finished, 1);
    EXPECT_EQ (alive.getComponent(), nullptr);
    EXPECT_GT (took, 2600.0);
}

TEST_F (SplashScreenOnDisplay, DeletedFromOutsideItOpensNothing)
{
    auto* splash = new SplashScreen();
    int finished = 0;
    splash->onFinished = [&] { ++finished; };

    delete splash; // the application quitting during the splash
    pump (100);
    EXPECT_EQ (finished, 0);
}

using MainWindowOnDisplay = OnDisplay;

TEST_F (MainWindowOnDisplay, OpensAtTheWorkAreaSizeWithItsLimits)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const int peersBefore = juce::ComponentPeer::getNumPeers();

    ZELApplication::MainWindow window ("ZEL - Kelvora", false);

    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), peersBefore + 1);
    EXPECT_EQ (window.getName(), "ZEL - Kelvora");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xff080d14));

    auto* limits = window.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 1100);
    EXPECT_EQ (limits->getMinimumHeight(), 700);
    EXPECT_EQ (limits->getMaximumWidth(), 3840);
    EXPECT_EQ (limits->getMaximumHeight(), 2160);

    // Xvfb's screen is 1440 x 900 without a task bar: 1400 x 860, centred.
    const auto size = initialMainWindowSize (display->userArea);
    EXPECT_EQ (window.getWidth(), size.x);
    EXPECT_EQ (window.getHeight(), size.y);
    EXPECT_EQ (window.getBounds().getCentre(), display->userArea.getCentre());

    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getBounds(), window.getLocalBounds());
    EXPECT_EQ (content->getCurrentKey(), "device");
    EXPECT_EQ (content->getCurrentPanel()->getBounds(), content->contentBounds());
}

namespace
{
    // The dialogs on the desktop; with a title, only those of that title.
    std::vector<juce::DialogWindow*> dialogsOnDesktop (const juce::String& title = {})
    {
        std::vector<juce::DialogWindow*> found;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)); d != nullptr && (title.isEmpty() || d->getName() == title))
                found.push_back (d);

        return found;
    }

    // Closes, when it goes, every dialog still open (a failed expectation included), so that no
    // modal window outlives the test.
    struct ClosesDialogs
    {
        ~ClosesDialogs()
        {
            for (auto* d : dialogsOnDesktop())
                d->exitModalState (0);
            testsupport::runPendingMessages();
        }
    };
}

TEST_F (MainWindowOnDisplay, InAutoModeStartsAtTheFirstStepOnceItsPostedCallRuns)
{
    ClosesDialogs closes;
    AutoProgressFile::location().deleteFile();

    ZELApplication::MainWindow window ("ZEL - Kelvora", true);
    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);

    // Posted: nothing has started while the window was made.
    EXPECT_FALSE (content->isAutoActive());
    EXPECT_TRUE (dialogsOnDesktop().empty());

    ASSERT_TRUE (pumpUntil ([&] { return content->isAutoActive(); }));
    EXPECT_EQ (content->getAutoMode().getStep(), 0);
    EXPECT_EQ (AutoProgressFile::read (*AutoProgressFile::open()).step, 0);

    // Step 1's guide opens over the window, once.
    EXPECT_TRUE (pumpUntil ([] { return ! dialogsOnDesktop (u8 ("AUTO 모드 안내")).empty(); }));
    EXPECT_EQ (dialogsOnDesktop().size(), 1u);
}

TEST_F (MainWindowOnDisplay, InAutoModeGoneBeforeItsPostedCallRunsStartsNothing)
{
    ClosesDialogs closes;
    AutoProgressFile::location().deleteFile();

    {
        ZELApplication::MainWindow window ("ZEL - Kelvora", true);
    }

    // The posted start finds no window: no guide, no modal state, no progress saved.
    testsupport::runPendingMessages();
    EXPECT_TRUE (dialogsOnDesktop().empty());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE (AutoProgressFile::location().existsAsFile());
}

} // namespace main_component_test
