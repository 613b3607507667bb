// The level-matching screen in process: its rows, texts, colours and bars as tables, its buttons,
// and its device callback driven by hand (noise routing, no allocation) and on the simulated car.

#include "core/DeviceCheck.h"
#include "levels/LevelMatchPanel.h"
#include "shell/Palette.h"

#include "tests/levels/LevelScreens.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace level_match_panel_test
{

namespace
{
    using testsupport::u8;
    using Panel = levelscreens::MatchPanel;

    juce::uint32 argb (juce::Colour c) { return c.getARGB(); }

    // Runs the callback once with `outputs` output buffers of n samples; returns them.
    std::vector<std::vector<float>> runBlock (LevelNoiseProcessing& noise, int outputs, int n, const float* mic = nullptr)
    {
        std::vector<std::vector<float>> out (static_cast<size_t> (outputs), std::vector<float> (static_cast<size_t> (n), 1.0f));
        std::vector<float*> pointers;
        for (auto& o : out)
            pointers.push_back (o.data());
        const float* inputs[] = { mic };
        noise.audioDeviceIOCallbackWithContext (inputs, mic != nullptr ? 1 : 0, pointers.data(), outputs, n, {});
        return out;
    }

    double rmsDb (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (auto v : x)
            sum += static_cast<double> (v) * static_cast<double> (v);
        return 10.0 * std::log10 (sum / static_cast<double> (x.size()) + 1e-30);
    }

    bool silent (const std::vector<float>& x)
    {
        return std::all_of (x.begin(), x.end(), [] (float v) { return v == 0.0f; });
    }

    struct Fixture : public testing::Test
    {
        Fixture() { catalogue.channels = ChannelCatalogue::defaultChannels(); }

        ChannelCatalogue catalogue { juce::File() };
        AudioEngine engine;
        SessionModel model;
    };

    using LevelMatchRows = Fixture;
    using LevelMatchNoise = Fixture;
}

//==================================================================================================
// Every catalogue channel is listed until a selection arrives; then the enabled ones in catalogue
// order, whatever the set's order; a catalogue change is picked up by refresh.
TEST_F (LevelMatchRows, FollowTheSelectionInCatalogueOrder)
{
    Panel panel (engine, model, catalogue);
    panel.setSize (1000, 700);
    ASSERT_EQ (panel.getRows().size(), catalogue.channels.size());
    for (size_t i = 0; i < catalogue.channels.size(); ++i)
        EXPECT_EQ (panel.getRows()[i].id, catalogue.channels[i].id);

    const auto& c = catalogue.channels;
    ASSERT_GE (c.size(), 4u);
    panel.setEnabledChannels ({ c[3].id, c[0].id });
    ASSERT_EQ (panel.getRows().size(), 2u);
    EXPECT_EQ (panel.getRows()[0].id, c[0].id);
    EXPECT_EQ (panel.getRows()[1].id, c[3].id);
    EXPECT_EQ (panel.getRows()[0].playButton->getButtonText(), u8 ("재생"));
    EXPECT_EQ (panel.getRows()[0].saveButton->getButtonText(), u8 ("저장"));
    EXPECT_EQ (panel.getRows()[0].referenceButton->getButtonText(), u8 ("기준"));
    EXPECT_EQ (panel.getRows()[1].playButton->getParentComponent(), panel.list.get());

    catalogue.channels[0].name = "Renamed";
    catalogue.channels.erase (catalogue.channels.begin() + 3);
    panel.refresh();
    ASSERT_EQ (panel.getRows().size(), 1u);
    EXPECT_EQ (panel.getRows()[0].name, "Renamed");

    panel.setEnabledChannels ({});
    EXPECT_TRUE (panel.getRows().empty());
}

// The rows follow the session model's selection: the one it holds when the screen is made, every
// later change of it, whoever makes it, and the screen's own setter, which only writes the model.
TEST_F (LevelMatchRows, FollowTheSessionModelsSelection)
{
    const auto& c = catalogue.channels;
    ASSERT_GE (c.size(), 4u);
    model.setEnabledChannels ({ c[2].id });

    Panel panel (engine, model, catalogue);
    const auto rowIds = [&panel]
    {
        juce::StringArray ids;
        for (const auto& r : panel.getRows())
            ids.add (r.id);
        return ids;
    };
    EXPECT_EQ (rowIds(), juce::StringArray (c[2].id));

    model.setEnabledChannels ({ c[1].id, c[0].id });
    EXPECT_EQ (rowIds(), juce::StringArray (c[0].id, c[1].id));

    panel.setEnabledChannels ({ c[3].id });
    EXPECT_EQ (model.getEnabledChannels(), std::set<juce::String> { c[3].id });
    EXPECT_EQ (rowIds(), juce::StringArray (c[3].id));
}

// The saved levels reach the session on every save and clear, each with the output its level was
// read on. A new selection discards the rows' saved levels and so the session's; a rebuild with
// nothing saved leaves a list the session already held (restored before the screen saved any).
TEST_F (LevelMatchRows, SavedLevelsGoToTheSessionModel)
{
    const auto& c = catalogue.channels;
    ASSERT_GE (c.size(), 3u);
    const std::vector<Session::LevelReading> restored { { c[2].id, c[2].name, 4, -33.5f } };
    model.setLevelMatch (restored);

    Panel panel (engine, model, catalogue);
    panel.setEnabledChannels ({ c[0].id, c[1].id, c[2].id });
    panel.refresh();
    EXPECT_TRUE (levelscreens::holdsReadings (model.getLevelMatch(), restored));

    panel.row (0).currentDb = -30.0f;
    panel.row (1).currentDb = -36.5f;
    panel.row (1).currentOutput = 1;
    panel.outputBox.setSelectedId (4, juce::sendNotificationSync);   // "출력: 3": not where row 2 read its level
    panel.saveRow (c[1].id);
    EXPECT_TRUE (levelscreens::holdsReadings (model.getLevelMatch(), { { c[1].id, c[1].name, 1, -36.5f } }));

    panel.saveRow (c[0].id);
    EXPECT_TRUE (levelscreens::holdsReadings (model.getLevelMatch(), { { c[0].id, c[0].name, -1, -30.0f },
                                                                       { c[1].id, c[1].name, 1, -36.5f } }));

    panel.clearSaved();
    EXPECT_TRUE (model.getLevelMatch().empty());

    panel.saveRow (c[0].id);
    ASSERT_EQ (model.getLevelMatch().size(), 1u);
    model.setEnabledChannels ({ c[0].id });
    EXPECT_FALSE (panel.getRows()[0].hasSaved);
    EXPECT_TRUE (model.getLevelMatch().empty());
}

TEST_F (LevelMatchRows, LevelTextsAndBars)
{
    struct Case { float db; const char* text; bool fills; };
    for (const auto& c : { Case { -120.0f, "--", false }, Case { -119.0f, "--", false }, Case { -118.9f, "-118.9", false },
                           Case { -60.0f, "-60.0", false }, Case { -59.94f, "-59.9", false }, Case { -59.93f, "-59.9", true },
                           Case { -37.25f, "-37.3", true }, Case { 0.0f, "0.0", true }, Case { 3.0f, "3.0", true } })
    {
        SCOPED_TRACE (c.db);
        EXPECT_EQ (LevelMatchPanel::levelText (c.db), c.text);
        const float w = LevelMatchPanel::barFillWidth (c.db, 300.0f, 14.0f);
        EXPECT_EQ (w > 0.0f, c.fills);
    }

    // Just above the threshold the fill is a round dot as wide as the track is high; 0 dBFS and
    // above fill the whole bar; -20 dBFS two thirds.
    EXPECT_FLOAT_EQ (LevelMatchPanel::barFillWidth (-59.93f, 300.0f, 14.0f), 14.0f);
    EXPECT_FLOAT_EQ (LevelMatchPanel::barFillWidth (0.0f, 300.0f, 14.0f), 300.0f);
    EXPECT_FLOAT_EQ (LevelMatchPanel::barFillWidth (6.0f, 300.0f, 14.0f), 300.0f);
    EXPECT_FLOAT_EQ (LevelMatchPanel::barFillWidth (-20.0f, 300.0f, 14.0f), 200.0f);
}

// The difference column against a saved reference, its colours at the band edges, and "저장됨"
// where there is nothing to compare with.
TEST_F (LevelMatchRows, DifferencesToTheReference)
{
    Panel panel (engine, model, catalogue);
    panel.setSize (1000, 700);

    struct Case { float level; const char* text; juce::uint32 colour; };
    const Case cases[] = { { -30.0f, "+0.0", 0xff3ddc97 }, { -30.4f, "-0.4", 0xff3ddc97 }, { -29.5f, "+0.5", 0xffff9f43 },
                           { -32.9f, "-2.9", 0xffff9f43 }, { -27.0f, "+3.0", 0xffff5d6c }, { -36.0f, "-6.0", 0xffff5d6c } };
    ASSERT_GE (panel.getRows().size(), 7u);

    auto& reference = panel.row (0);
    reference.currentDb = -30.0f;
    for (int i = 0; i < 6; ++i)
        panel.row (i + 1).currentDb = cases[i].level;

    // Saved, no reference yet: "저장됨" in dim grey, plain.
    panel.saveRow (panel.row (1).id);
    auto d = panel.differenceText (1);
    EXPECT_EQ (d.text, u8 ("저장됨"));
    EXPECT_EQ (argb (d.colour), 0xff5e6b7b);
    EXPECT_FALSE (d.isDifference);
    EXPECT_TRUE (panel.differenceText (2).text.isEmpty());   // never saved: nothing

    // A reference that has not saved: still "저장됨"; once saved, the reference row itself too.
    panel.referenceRowClicked (reference.id);
    EXPECT_EQ (panel.getReferenceRow(), 0);
    EXPECT_TRUE (reference.referenceButton->getToggleState());
    EXPECT_EQ (panel.differenceText (1).text, u8 ("저장됨"));
    panel.saveRow (reference.id);
    EXPECT_EQ (panel.differenceText (0).text, u8 ("저장됨"));
    EXPECT_EQ (panel.referenceText(), u8 ("기준: ") + reference.name + "  -30.0 dBFS");

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (cases[i].text);
        panel.saveRow (panel.row (i + 1).id);
        d = panel.differenceText (i + 1);
        EXPECT_EQ (d.text, cases[i].text);
        EXPECT_EQ (argb (d.colour), cases[i].colour);
        EXPECT_TRUE (d.isDifference);
    }

    // The reference button again clears the reference; "지우기" clears every saved level and the
    // reference but keeps the live levels.
    panel.referenceRowClicked (reference.id);
    EXPECT_EQ (panel.getReferenceRow(), -1);
    EXPECT_EQ (panel.differenceText (1).text, u8 ("저장됨"));
    panel.referenceRowClicked (reference.id);
    panel.clearSaved();
    EXPECT_EQ (panel.getReferenceRow(), -1);
    EXPECT_FALSE (reference.referenceButton->getToggleState());
    for (size_t i = 0; i < panel.getRows().size(); ++i)
        EXPECT_FALSE (panel.getRows()[i].hasSaved);
    EXPECT_FLOAT_EQ (panel.shownLevel (1), -30.0f);
    EXPECT_TRUE (panel.referenceText().isEmpty());
}

// A row that never read a level saves nothing: no "저장됨" over "--", no difference of -90 dB, and
// the top bar says why (the device's refusal first, when there is none to read with).
TEST_F (LevelMatchRows, ARowThatNeverPlayedSavesNothing)
{
    Panel panel (engine, model, catalogue);
    panel.row (0).currentDb = -30.0f;
    panel.saveRow (panel.row (0).id);
    panel.referenceRowClicked (panel.row (0).id);
    panel.saveRow (panel.row (1).id);
    EXPECT_FALSE (panel.row (1).hasSaved);
    EXPECT_EQ (LevelMatchPanel::levelText (panel.shownLevel (1)), "--");
    EXPECT_TRUE (panel.differenceText (1).text.isEmpty());
    EXPECT_EQ (model.getLevelMatch().size(), 1u);
    EXPECT_EQ (panel.getNotice(), DeviceCheck::noDeviceText());

    ASSERT_TRUE (testsupport::openSilentStandIn (engine));
    panel.saveRow (panel.row (1).id);
    EXPECT_FALSE (panel.row (1).hasSaved);
    EXPECT_EQ (panel.getNotice(), LevelRowsPanel::nothingToSaveText());
}

TEST_F (LevelMatchRows, RowLayoutOfA900PixelRow)
{
    const auto l = LevelMatchPanel::rowLayout ({ 0, 56, 900, 52 });
    EXPECT_EQ (l.swatch, juce::Rectangle<int> (12, 68, 6, 28));
    EXPECT_EQ (l.name, juce::Rectangle<int> (30, 64, 150, 36));
    EXPECT_EQ (l.buttons, juce::Rectangle<int> (668, 64, 220, 36));
    EXPECT_EQ (l.differenceText, juce::Rectangle<int> (568, 64, 88, 36));
    EXPECT_EQ (l.levelText, juce::Rectangle<int> (472, 64, 96, 36));
    EXPECT_EQ (l.bar, juce::Rectangle<int> (188, 64, 276, 36));
}

//==================================================================================================
// "재생" with the microphone off: the button reads "중지" in red at once and the microphone starts
// right after; a second play button moves the noise; a selection change stops it and empties the
// levels while the microphone keeps running; the same button again stops the noise only.
TEST_F (LevelMatchRows, PlayStartsTheMicrophoneAndSelectionChangesStopTheNoise)
{
    harness::EngineOnCar rig (levelscreens::doorCar());
    Panel panel (rig.engine, model, catalogue);
    panel.setSize (1000, 700);

    panel.row (0).playButton->triggerClick();
    testsupport::runPendingMessages();
    EXPECT_EQ (panel.row (0).playButton->getButtonText(), u8 ("중지"));
    EXPECT_EQ (argb (panel.row (0).playButton->findColour (juce::TextButton::buttonColourId)), 0xffff5d6c);
    EXPECT_TRUE (panel.isMicRunning());
    EXPECT_EQ (panel.micButton.getButtonText(), u8 ("마이크 중지"));
    EXPECT_TRUE (panel.playing.load());
    EXPECT_EQ (panel.playingRow.load(), 0);

    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.3));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.row (0).currentDb > -60.0f; }));

    panel.playRow (panel.row (1).id);
    EXPECT_EQ (panel.playingRow.load(), 1);
    EXPECT_EQ (panel.row (0).playButton->getButtonText(), u8 ("재생"));
    EXPECT_FALSE (panel.row (0).playButton->getToggleState());
    EXPECT_TRUE (panel.row (1).playButton->getToggleState());

    panel.playRow (panel.row (1).id);
    EXPECT_FALSE (panel.playing.load());
    EXPECT_TRUE (panel.isMicRunning());

    panel.playRow (panel.row (0).id);
    panel.setEnabledChannels ({ catalogue.channels[0].id, catalogue.channels[1].id });
    EXPECT_FALSE (panel.playing.load());
    EXPECT_EQ (panel.playingRow.load(), -1);
    EXPECT_TRUE (panel.isMicRunning());
    EXPECT_FLOAT_EQ (panel.getRows()[0].currentDb, -120.0f);

    panel.deactivate();
    EXPECT_FALSE (panel.isMicRunning());
    EXPECT_EQ (panel.micButton.getButtonText(), u8 ("마이크 시작"));
}

//==================================================================================================
// Output 1 of 2 carries the noise alone; output 3 of a two-output device plays nothing; every output
// carries it with "출력: 전체". Nothing plays without a playing row, and the outputs are cleared.
TEST_F (LevelMatchNoise, GoesToTheChosenOutputOnly)
{
    Panel panel (engine, model, catalogue);
    panel.audioDeviceAboutToStart (nullptr);

    auto out = runBlock (panel, 2, 256);
    EXPECT_TRUE (silent (out[0]) && silent (out[1]));

    struct Case { int item; bool first, second; };
    for (const auto& c : { Case { 1, true, true }, Case { 2, true, false }, Case { 3, false, true }, Case { 4, false, false } })
    {
        SCOPED_TRACE (c.item);
        // Chosen while no row plays: the box is locked while one does.
        panel.playing.store (false);
        panel.outputBox.setSelectedId (c.item, juce::sendNotificationSync);
        panel.playing.store (true);
        panel.playingRow.store (0);
        out = runBlock (panel, 2, 256);
        EXPECT_EQ (! silent (out[0]), c.first);
        EXPECT_EQ (! silent (out[1]), c.second);
    }
}

// The noise sits 20 dB below the engine's pink (-34.25 dBFS long-run), in blocks longer than any
// the device announced, and the callback allocates nothing on the way. The generator is seeded from
// the clock, and a run of this pink noise reads off its long-run level by 0.092 dB (one sigma) over
// 8.6 s, falling as one over the root of the length: 43 s scatter by 0.041 dB, so 0.2 dB is about
// five sigma while a wrong factor (0.11 instead of 0.1 is 0.8 dB) still fails.
TEST_F (LevelMatchNoise, LevelAndNoAllocationForLongBlocks)
{
    Panel panel (engine, model, catalogue);
    panel.audioDeviceAboutToStart (nullptr);
    panel.playing.store (true);
    panel.playingRow.store (0);

    const int longBlock = std::max (engine.getPreparedBlockSize(), 1024) * 2 + 17;
    std::vector<float> all;
    std::vector<float> mic (static_cast<size_t> (longBlock), 0.25f);
    std::vector<std::vector<float>> out (2, std::vector<float> (static_cast<size_t> (longBlock)));
    float* pointers[] = { out[0].data(), out[1].data() };
    const float* inputs[] = { mic.data() };

    long allocations = 0;
    for (int block = 0; block < 1000; ++block)
    {
        heapwatch::allocations = 0;
        heapwatch::watching = true;
        panel.audioDeviceIOCallbackWithContext (inputs, 1, pointers, 2, longBlock, {});
        heapwatch::watching = false;
        allocations += heapwatch::allocations;
        all.insert (all.end(), out[0].begin(), out[0].end());
        EXPECT_EQ (out[0], out[1]);
    }

    EXPECT_EQ (allocations, 0);
    std::cout << "[ figures  ] " << static_cast<double> (all.size()) / 48000.0 << " s of level-match noise at " << rmsDb (all) << " dBFS" << std::endl;
    EXPECT_NEAR (rmsDb (all), static_cast<double> (pinkNoiseReferenceRmsDb()) - 20.0, 0.2);
    EXPECT_NEAR (panel.getMicLevelDb(), 20.0 * std::log10 (0.25), 1e-3);
}

//==================================================================================================
// A save of the row that plays, the callback driven by hand at 48 kHz in blocks of 1234 samples
// (never a divisor of the times below), the microphone a known level per sample.
namespace
{
    constexpr auto settleSamples = static_cast<long long> (LevelNoiseProcessing::settleSeconds * 48000.0);
    constexpr auto readingSamples = static_cast<long long> (LevelNoiseProcessing::readingSeconds * 48000.0);

    // Runs the callback block by block; the microphone's sample n (counted over the whole run) is
    // level (n). Counts what the callback allocates.
    struct HandDevice
    {
        explicit HandDevice (LevelNoiseProcessing& n) : noise (n) {}

        void run (long long samples, const std::function<float (long long)>& level)
        {
            for (long long done = 0; done < samples;)
            {
                const auto n = static_cast<int> (std::min<long long> (blockSize, samples - done));
                for (int i = 0; i < n; ++i)
                    mic[static_cast<size_t> (i)] = level (position + i);

                const float* inputs[] = { mic.data() };
                float* outputs[] = { out[0].data(), out[1].data() };
                heapwatch::allocations = 0;
                heapwatch::watching = true;
                noise.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, n, {});
                heapwatch::watching = false;
                allocations += heapwatch::allocations;
                position += n;
                done += n;
            }
        }

        static constexpr int blockSize = 1234;
        LevelNoiseProcessing& noise;
        long long position = 0;
        long allocations = 0;
        std::vector<float> mic = std::vector<float> (blockSize);
        std::vector<std::vector<float>> out = std::vector<std::vector<float>> (2, std::vector<float> (blockSize));
    };

    struct LevelMatchSave : public Fixture
    {
        LevelMatchSave()
        {
            panel.setSize (1000, 700);
            // The microphone starts on a running device only; this one is silent, and the
            // callback is driven by hand.
            EXPECT_TRUE (testsupport::openSilentStandIn (engine));
            panel.toggleMicrophone();
            panel.audioDeviceAboutToStart (nullptr);
        }

        ~LevelMatchSave() override { panel.deactivate(); }

        Panel panel { engine, model, catalogue };
        HandDevice device { panel };
    };

    const float quarterDb = static_cast<float> (20.0 * std::log10 (0.25));
}

// Pressed as row 1 starts: the reading leaves out the settling time (the microphone still silent,
// as before the noise arrives) and takes exactly LevelNoiseProcessing::readingSeconds after it (full scale
// once they are over), counting the seconds down in the row's difference column. Meanwhile another
// row's "저장" keeps its last level at once. Nothing is allocated on the way.
TEST_F (LevelMatchSave, IntegratesTheReadingTimeAfterTheNoiseSettles)
{
    panel.playRow (panel.row (0).id);
    panel.row (1).currentDb = -40.0f;
    panel.saveRow (panel.row (0).id);
    EXPECT_EQ (panel.getSavingRow(), 0);
    EXPECT_FALSE (panel.row (0).hasSaved);
    EXPECT_EQ (panel.differenceText (0).text, u8 ("측정 중... 20초"));
    // Read from a step away, not hinted: bright, bold, as large as the levels beside it.
    EXPECT_EQ (argb (panel.differenceText (0).colour), argb (Palette::brightText));
    EXPECT_FALSE (panel.differenceText (0).isDifference);
    EXPECT_TRUE (panel.differenceText (0).isCountdown);

    const auto level = [] (long long n) { return n < settleSamples ? 0.0f : (n < settleSamples + readingSamples ? 0.25f : 1.0f); };

    device.run (settleSamples + readingSamples / 2 + 24000, level);
    panel.timerCallback();
    EXPECT_EQ (panel.getSavingRow(), 0);
    EXPECT_EQ (panel.differenceText (0).text, u8 ("측정 중... 10초"));   // 9.5 s to go

    panel.saveRow (panel.row (1).id);
    EXPECT_TRUE (panel.row (1).hasSaved);
    EXPECT_FLOAT_EQ (panel.row (1).savedDb, -40.0f);
    EXPECT_EQ (panel.getSavingRow(), 0);

    device.run (settleSamples + readingSamples - 1 - device.position, level);
    panel.timerCallback();
    EXPECT_EQ (panel.getSavingRow(), 0);
    EXPECT_EQ (panel.differenceText (0).text, u8 ("측정 중... 1초"));

    device.run (2 * HandDevice::blockSize, level);
    panel.timerCallback();
    EXPECT_EQ (panel.getSavingRow(), -1);
    ASSERT_TRUE (panel.row (0).hasSaved);
    EXPECT_NEAR (panel.row (0).savedDb, quarterDb, 1e-4f);
    EXPECT_EQ (panel.differenceText (0).text, u8 ("저장됨"));
    EXPECT_TRUE (levelscreens::holdsReadings (model.getLevelMatch(), { { panel.row (0).id, panel.row (0).name, -1, panel.row (0).savedDb },
                                                                       { panel.row (1).id, panel.row (1).name, -1, -40.0f } }));
    EXPECT_EQ (device.allocations, 0);
}

// What drops a save under way: its row stops, another row plays, the noise moves to another output
// (the box is locked while a row plays; the processing drops the save all the same), "지우기", the
// microphone goes off. The row keeps what it had (here nothing), the countdown goes, the top bar
// says why the save was dropped (not for "지우기", which the user asked for), and the dropped
// reading's answer never lands, however long the row plays afterwards.
TEST_F (LevelMatchSave, IsDroppedWhenWhatItMeasuresGoes)
{
    struct Case { const char* what; std::function<void (Panel&)> act; const char* why; };
    const Case cases[] = {
        { "the row stops", [] (Panel& p) { p.playRow (p.row (0).id); }, "재생이 멈췄습니다" },
        { "another row plays", [] (Panel& p) { p.playRow (p.row (1).id); }, "다른 스피커가 재생됩니다" },
        { "another output", [] (Panel& p) { p.outputIndex.store (1); }, "출력이 바뀌었습니다" },
        { "지우기", [] (Panel& p) { p.clearSaved(); }, nullptr },
        { "microphone off", [] (Panel& p) { p.deactivate(); }, "마이크가 꺼졌습니다" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Panel p (engine, model, catalogue);
        p.toggleMicrophone();
        p.audioDeviceAboutToStart (nullptr);
        HandDevice d (p);
        const auto level = [] (long long) { return 0.25f; };

        p.playRow (p.row (0).id);
        d.run (settleSamples, level);
        p.saveRow (p.row (0).id);
        d.run (readingSamples / 2, level);
        c.act (p);
        p.timerCallback();
        EXPECT_EQ (p.getSavingRow(), -1);
        EXPECT_TRUE (p.differenceText (0).text.isEmpty());
        const auto said = c.why != nullptr ? LevelRowsPanel::droppedSaveText (u8 (c.why)) : juce::String();
        EXPECT_EQ (p.getNotice(), said);
        EXPECT_EQ (p.referenceLabel.getText(), said);

        // The row and its output again, for longer than the reading: nothing is kept.
        p.outputIndex.store (-1);
        if (! p.isMicRunning())
            p.toggleMicrophone();
        if (p.playingRow.load() != 0)
            p.playRow (p.row (0).id);
        d.run (settleSamples + readingSamples + HandDevice::blockSize, level);
        p.timerCallback();
        EXPECT_FALSE (p.row (0).hasSaved);
        EXPECT_TRUE (model.getLevelMatch().empty());
        p.deactivate();
    }
}

// What starts a save's reading again: a break in its row's noise between two ticks (stopped and
// played again), "저장" pressed again, the device starting again. Only what follows counts: the
// microphone reads -6 dBFS before and -12 dBFS after, and the save takes the full time again (after
// the settling time where the noise itself starts again).
TEST_F (LevelMatchSave, StartsAgainAfterABreak)
{
    struct Case { const char* what; std::function<void (Panel&, HandDevice&)> act; bool settles; };
    const Case cases[] = {
        { "a break in the noise", [] (Panel& p, HandDevice& d)
          {
              p.playing.store (false);
              d.run (HandDevice::blockSize, [] (long long) { return 0.0f; });
              p.playing.store (true);
          }, true },
        { "저장 again", [] (Panel& p, HandDevice&) { p.saveRow (p.row (0).id); }, false },
        { "the device starts again", [] (Panel& p, HandDevice&) { p.audioDeviceAboutToStart (nullptr); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Panel p (engine, model, catalogue);
        p.toggleMicrophone();
        p.audioDeviceAboutToStart (nullptr);
        HandDevice d (p);

        p.playRow (p.row (0).id);
        d.run (settleSamples, [] (long long) { return 0.5f; });
        p.saveRow (p.row (0).id);
        d.run (readingSamples / 2, [] (long long) { return 0.5f; });
        c.act (p, d);

        const auto needed = (c.settles ? settleSamples : 0) + readingSamples;
        d.run (needed - HandDevice::blockSize, [] (long long) { return 0.25f; });
        p.timerCallback();
        EXPECT_EQ (p.getSavingRow(), 0);
        EXPECT_FALSE (p.row (0).hasSaved);

        d.run (HandDevice::blockSize, [] (long long) { return 0.25f; });
        p.timerCallback();
        EXPECT_EQ (p.getSavingRow(), -1);
        ASSERT_TRUE (p.row (0).hasSaved);
        EXPECT_NEAR (p.row (0).savedDb, quarterDb, 1e-4f);
        p.deactivate();
    }
}

} // namespace level_match_panel_test
