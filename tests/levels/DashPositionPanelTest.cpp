// The dashboard position screen: its controls and clicks, its callback driven block by block, the
// rebuild at a new device rate, and the proof on the simulated car that exactly the right samples
// leave the right outputs (the car's input 2 carrying output 1 unchanged, then output 2 through a
// path without delay).

#include "levels/DashPositionPanel.h"

#include "tests/levels/WavInMemory.h"
#include "tests/support/CarHarness.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/FixedAudioDevice.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace dash_position_panel_test
{

namespace
{
    using testsupport::mouseAt;
    using testsupport::pumpUntil;
    using testsupport::runPendingMessages;
    using testsupport::u8;

    constexpr int panelWidth = 1000;
    constexpr int panelHeight = 620;

    using levelfiles::wavFile;

    // A short stereo clip of its own per position: a ramp with the clip's number in it, so that a
    // sample played from the wrong clip or the wrong channel shows.
    std::vector<float> ramp (int clip, int channel, int n)
    {
        std::vector<float> v (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            v[static_cast<std::size_t> (i)] = 0.01f * static_cast<float> (clip + 1) + (channel == 0 ? 0.001f : -0.002f) * static_cast<float> (i % 97);
        return v;
    }

    // Five small clips at 48 kHz (lengths 300, 301, ...), the one at `broken` (if any) bytes that no
    // format reads. The table points into `files`, which must outlive every panel made from it.
    struct SmallClips
    {
        explicit SmallClips (int broken = -1)
        {
            for (int k = 0; k < DashPos::numClips; ++k)
            {
                if (k == broken)
                    files.emplace_back (juce::MemoryBlock (512, true));
                else
                    files.push_back (wavFile ({ ramp (k, 0, 300 + k), ramp (k, 1, 300 + k) }, 48000.0));
                table[static_cast<std::size_t> (k)] = { files.back().getData(), files.back().getSize() };
            }
        }

        std::vector<juce::MemoryBlock> files;
        DashPos::ClipTable table;
    };

    // Runs the panel's callback on two outputs in blocks of `block` until it has made `length`
    // samples; returns both outputs. Output buffers start as garbage, so a sample it fails to clear
    // shows.
    struct Played
    {
        std::vector<float> left, right;
    };

    Played runCallback (DashPositionPanel& panel, int length, int block = 64, int numOutputs = 2)
    {
        Played p;
        std::vector<float> a (static_cast<std::size_t> (block)), b (static_cast<std::size_t> (block));
        for (int done = 0; done < length; done += block)
        {
            std::fill (a.begin(), a.end(), 7.0f);
            std::fill (b.begin(), b.end(), 7.0f);
            float* outputs[] = { a.data(), b.data() };
            panel.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, numOutputs, block, {});
            p.left.insert (p.left.end(), a.begin(), a.end());
            if (numOutputs > 1)
                p.right.insert (p.right.end(), b.begin(), b.end());
        }
        return p;
    }

    // What a synthetic playback puts on a side: 0.8 x each band in turn x the side's gain.
    std::vector<float> bandsTimes (const DashPositionPanel& panel, std::initializer_list<int> bands, float gain)
    {
        std::vector<float> v;
        for (const int b : bands)
            for (const float s : panel.getBandSound (b))
                v.push_back (0.8f * s * gain);
        return v;
    }

    std::vector<float> clipsTimes (const DashPositionPanel& panel, std::initializer_list<int> clips, int channel)
    {
        std::vector<float> v;
        for (const int k : clips)
        {
            const auto& c = panel.getClip (k);
            for (int i = 0; i < c.getNumSamples(); ++i)
                v.push_back (0.9f * c.getSample (channel, i));
        }
        return v;
    }

    // `played` starts with `expected` sample for sample and is silent after it.
    ::testing::AssertionResult playsExactly (const std::vector<float>& played, const std::vector<float>& expected)
    {
        if (played.size() < expected.size())
            return ::testing::AssertionFailure() << "only " << played.size() << " of " << expected.size() << " samples played";
        for (std::size_t i = 0; i < played.size(); ++i)
        {
            const float want = i < expected.size() ? expected[i] : 0.0f;
            if (played[i] != want)
                return ::testing::AssertionFailure() << "sample " << i << " is " << played[i] << ", expected " << want
                                                     << " (" << expected.size() << " expected in all)";
        }
        return ::testing::AssertionSuccess();
    }

    void click (DashPositionPanel& panel, juce::Point<float> at)
    {
        panel.mouseDown (mouseAt (panel, at));
    }

    juce::Point<float> centreOf (const DashPositionPanel& panel, int k)
    {
        return DashPositionPanel::pointCentres (DashPositionPanel::layoutAreas (panel.getWidth(), panel.getHeight()).stage)[static_cast<std::size_t> (k)];
    }
}

//==================================================================================================
// Controls

// The sounds and clips are made on the worker from the constructor on: the screen is made without
// decoding anything on the message thread, and they are there once the job has landed.
TEST (DashPositionPanel, StartsAtTheCentreInTheSyntheticModeAndSilent)
{
    AudioEngine engine;
    DashPositionPanel panel (engine);
    EXPECT_TRUE (panel.isLoadingSounds());
    EXPECT_TRUE (panel.getBandSound (1).empty()) << "made on the message thread";
    EXPECT_EQ (panel.getClip (2).getNumSamples(), 0) << "decoded on the message thread";
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";

    EXPECT_EQ (panel.getPosition(), 2);
    EXPECT_EQ (panel.getSoundMode(), DashPositionPanel::synthetic);
    EXPECT_TRUE (panel.syntheticButton.getToggleState());
    EXPECT_FALSE (panel.recordedButton.getToggleState());
    EXPECT_FALSE (panel.isSyntheticPlaying() || panel.isClipPlaying() || panel.isRegistered());
    EXPECT_EQ (panel.getSampleRate(), 48000.0);
    EXPECT_EQ (panel.getBandSound (1).size(), 23039u);
    EXPECT_EQ (panel.selectedOutputs (true), std::vector<int> { 0 });
    EXPECT_EQ (panel.selectedOutputs (false), std::vector<int> { 1 });
    EXPECT_EQ (panel.leftList.toggles.size(), 2u);
    EXPECT_EQ (panel.leftList.toggles[1]->getButtonText(), u8 ("출력 2"));
    for (int k = 0; k < 5; ++k)
        EXPECT_GT (panel.getClip (k).getNumSamples(), 100000) << k;

    const char* names[] = { "왼쪽", "좌중앙", "중앙", "우중앙", "오른쪽" };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (DashPositionPanel::positionName (k), u8 (names[k]));
}

// Clicks on the mode buttons as the user makes them: the buttons always show the current mode (a
// click on the one already chosen leaves it on); the recorded mode hides the three band buttons and
// keeps "순차 재생".
TEST (DashPositionPanel, ModeButtonsShowTheModeAndTheBandButtonsFollowIt)
{
    AudioEngine engine;
    DashPositionPanel panel (engine);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
    panel.setSize (panelWidth, panelHeight);

    struct Step { juce::TextButton* button; int mode; };
    const Step steps[] = {
        { &panel.syntheticButton, DashPositionPanel::synthetic },
        { &panel.recordedButton, DashPositionPanel::recorded },
        { &panel.recordedButton, DashPositionPanel::recorded },
        { &panel.syntheticButton, DashPositionPanel::synthetic },
    };
    int n = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (n++);
        s.button->triggerClick();
        runPendingMessages();
        const bool synth = s.mode == DashPositionPanel::synthetic;
        EXPECT_EQ (panel.getSoundMode(), s.mode);
        EXPECT_EQ (panel.syntheticButton.getToggleState(), synth);
        EXPECT_EQ (panel.recordedButton.getToggleState(), ! synth);
        for (auto* b : { &panel.midWooferButton, &panel.midrangeButton, &panel.tweeterButton })
            EXPECT_EQ (b->isVisible(), synth);
        EXPECT_TRUE (panel.sequentialButton.isVisible());
    }
}

// A click within 21 px of a point's centre selects that point and plays; 22 px from every centre
// nothing happens. Positions checked from the centre and around the outer points.
TEST (DashPositionPanel, ClicksCountWithin21PixelsOfAPoint)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen plays on a running device only
    DashPositionPanel panel (engine);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
    panel.setSize (panelWidth, panelHeight);

    struct Case { int point; float dx, dy; bool counts; };
    const Case cases[] = {
        { 0, 0.0f, 0.0f, true }, { 4, 21.0f, 0.0f, true }, { 1, 0.0f, -21.0f, true }, { 3, 14.8f, 14.8f, true },
        { 0, -22.0f, 0.0f, false }, { 4, 0.0f, 22.0f, false }, { 1, 15.6f, -15.6f, false }, { 2, 0.0f, -60.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "point " << c.point << " + (" << c.dx << ", " << c.dy << ")");
        panel.deactivate();
        const int before = panel.getPosition();
        click (panel, centreOf (panel, c.point) + juce::Point<float> (c.dx, c.dy));
        EXPECT_EQ (panel.getPosition(), c.counts ? c.point : before);
        EXPECT_EQ (panel.isSyntheticPlaying(), c.counts);
        EXPECT_EQ (panel.isRegistered(), c.counts);
    }
    panel.deactivate();
}

// A second click during playback moves the highlight only: the gains stay those of the first point
// and the sound goes on from where it was; any other start is refused as well.
TEST (DashPositionPanel, ASecondStartDuringPlaybackMovesOnlyTheHighlight)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen plays on a running device only
    DashPositionPanel panel (engine);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
    panel.setSize (panelWidth, panelHeight);

    click (panel, centreOf (panel, 2));
    const auto centre = DashPositionPanel::panGains (0.0f);
    EXPECT_EQ (panel.getGains().left, centre.left);
    const auto first = runCallback (panel, 640);

    click (panel, centreOf (panel, 0));
    EXPECT_EQ (panel.getPosition(), 0);
    panel.playBand (2);
    panel.playClip (1, false);
    panel.playSequential();
    EXPECT_EQ (panel.getGains().left, centre.left);
    EXPECT_EQ (panel.getGains().right, centre.right);
    EXPECT_FALSE (panel.isClipPlaying());

    const auto second = runCallback (panel, 640);
    auto expected = bandsTimes (panel, { 0 }, centre.right);
    expected.resize (1280);
    EXPECT_TRUE (playsExactly (first.right, { expected.begin(), expected.begin() + 640 }));
    for (std::size_t i = 0; i < 640; ++i)
        ASSERT_EQ (second.right[i], expected[640 + i]) << i;
    panel.deactivate();
}

//==================================================================================================
// Playback, block by block

// A band button plays that band alone; a side without a ticked output stays silent while the
// playback runs to its end; an output the device does not have is skipped.
TEST (DashPositionPanel, OneBandPlaysAloneAndAnEmptySideStaysSilent)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen plays on a running device only
    DashPositionPanel panel (engine);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
    panel.rightList.toggles[1]->setToggleState (false, juce::dontSendNotification);

    panel.midrangeButton.triggerClick();
    runPendingMessages();
    ASSERT_TRUE (panel.isSyntheticPlaying());
    const auto g = DashPositionPanel::panGains (0.0f);
    const auto p = runCallback (panel, 23039 + 640);
    EXPECT_TRUE (playsExactly (p.left, bandsTimes (panel, { 1 }, g.left)));
    EXPECT_TRUE (playsExactly (p.right, {}));
    EXPECT_FALSE (panel.isSyntheticPlaying());
    EXPECT_TRUE (panel.isRegistered()) << "stays registered after the sound until the screen is left";

    // On a one-output device the right list's output 2 does not exist.
    panel.rightList.toggles[1]->setToggleState (true, juce::dontSendNotification);
    panel.playBand (2);
    const auto mono = runCallback (panel, 26400 + 64, 64, 1);
    EXPECT_TRUE (playsExactly (mono.left, bandsTimes (panel, { 2 }, g.left)));
    panel.deactivate();
    EXPECT_FALSE (panel.isRegistered());
}

// In the recorded mode a click plays only its point's clip, channel 0 on the left outputs and
// channel 1 on the right, at 0.9; "순차 재생" plays the five from left to right, and stops at a clip
// that did not decode.
TEST (DashPositionPanel, ClipsPlayAloneOrInSequenceUntilAnEmptyOne)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen plays on a running device only
    {
        SmallClips small;
        DashPositionPanel panel (engine, small.table);
        ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
        panel.setSize (panelWidth, panelHeight);
        panel.setSoundMode (DashPositionPanel::recorded);

        click (panel, centreOf (panel, 3));
        ASSERT_TRUE (panel.isClipPlaying());
        auto p = runCallback (panel, 640);
        EXPECT_TRUE (playsExactly (p.left, clipsTimes (panel, { 3 }, 0)));
        EXPECT_TRUE (playsExactly (p.right, clipsTimes (panel, { 3 }, 1)));
        EXPECT_FALSE (panel.isClipPlaying());

        panel.sequentialButton.triggerClick();
        runPendingMessages();
        p = runCallback (panel, 5 * 302 + 256);
        EXPECT_TRUE (playsExactly (p.left, clipsTimes (panel, { 0, 1, 2, 3, 4 }, 0)));
        EXPECT_TRUE (playsExactly (p.right, clipsTimes (panel, { 0, 1, 2, 3, 4 }, 1)));
        panel.deactivate();
    }
    {
        SmallClips broken (2);
        DashPositionPanel panel (engine, broken.table);
        ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
        panel.setSize (panelWidth, panelHeight);
        panel.setSoundMode (DashPositionPanel::recorded);
        EXPECT_EQ (panel.getClip (2).getNumSamples(), 0);

        click (panel, centreOf (panel, 2));
        EXPECT_EQ (panel.getPosition(), 2);
        EXPECT_FALSE (panel.isClipPlaying()) << "an empty clip plays nothing";
        EXPECT_FALSE (panel.isRegistered());
        panel.playClip (5, false);
        EXPECT_FALSE (panel.isClipPlaying());

        panel.playSequential();
        const auto p = runCallback (panel, 1024);
        EXPECT_TRUE (playsExactly (p.left, clipsTimes (panel, { 0, 1 }, 0)));
        EXPECT_FALSE (panel.isClipPlaying());
        panel.deactivate();
    }
}

// A new device rate rebuilds the sounds and clips at it and stops both playbacks: a position reached
// in the old sounds must not index the new, shorter ones. A rate within 0.5 Hz changes nothing.
TEST (DashPositionPanel, ANewRateRebuildsTheSoundsAndStopsPlayback)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen plays on a running device only
    DashPositionPanel panel (engine);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";

    panel.playBand (0);
    runCallback (panel, 38400);   // past the end of the mid-woofer at 44.1 kHz (37485 samples)

    testsupport::FixedAudioDevice nearlySame (48000.4, 64, 2, 2);
    panel.audioDeviceAboutToStart (&nearlySame);
    EXPECT_TRUE (panel.isSyntheticPlaying());
    EXPECT_EQ (panel.getBandSound (0).size(), 40800u);

    testsupport::FixedAudioDevice slower (44100.0, 64, 2, 2);
    panel.audioDeviceAboutToStart (&slower);
    EXPECT_FALSE (panel.isSyntheticPlaying());
    EXPECT_EQ (panel.getSampleRate(), 44100.0);
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.isLoadingSounds(); })) << "the sounds at the new rate";
    EXPECT_EQ (panel.getBandSound (0).size(), 37485u);
    EXPECT_EQ (panel.getClip (0).getNumSamples(), panel.getClip (2).getNumSamples());
    EXPECT_TRUE (playsExactly (runCallback (panel, 256).left, {}));

    panel.setSoundMode (DashPositionPanel::recorded);
    panel.playClip (4, false);
    runCallback (panel, 100000);
    ASSERT_TRUE (panel.isClipPlaying());
    testsupport::FixedAudioDevice faster (96000.0, 64, 2, 2);
    panel.audioDeviceAboutToStart (&faster);
    EXPECT_FALSE (panel.isClipPlaying());
    EXPECT_TRUE (playsExactly (runCallback (panel, 256).right, {}));
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.isLoadingSounds(); })) << "the sounds at the new rate";

    // A new start plays the rebuilt sound from its beginning.
    panel.setSoundMode (DashPositionPanel::synthetic);
    panel.playBand (0);
    const auto g = DashPositionPanel::panGains (0.0f);
    EXPECT_TRUE (playsExactly (runCallback (panel, 81600 + 64).left, bandsTimes (panel, { 0 }, g.left)));
    panel.deactivate();
}

// The sounds and clips at a new rate are made on the worker: until they land the screen plays
// nothing new (as when no clip decoded); what lands is what making them at that rate gives. Leaving
// while they are made returns with the job still held and nothing lands after it; a click then makes
// them again.
TEST (DashPositionPanel, SoundsAtANewRateLandFromTheWorkerAndLeavingDropsThem)
{
    AudioEngine engine;
    SmallClips small;
    DashPositionPanel panel (engine, small.table);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
    // The screen plays on a running device only. This one opens after the screen took its first
    // rate, and runs at the rate the test moves to first, so that joining it starts no other rate.
    ASSERT_TRUE (testsupport::openSilentStandIn (engine, 44100.0));
    panel.setSize (panelWidth, panelHeight);
    panel.setSoundMode (DashPositionPanel::recorded);
    const auto expected = DashPos::loadClips (small.table, 44100.0);

    auto sameAsExpected = [&]
    {
        for (int k = 0; k < DashPos::numClips; ++k)
        {
            const auto& c = panel.getClip (k);
            const auto& e = expected[static_cast<std::size_t> (k)];
            if (c.getNumSamples() != e.getNumSamples() || c.getNumChannels() != e.getNumChannels())
                return false;
            for (int ch = 0; ch < c.getNumChannels(); ++ch)
                if (! std::equal (c.getReadPointer (ch), c.getReadPointer (ch) + c.getNumSamples(), e.getReadPointer (ch)))
                    return false;
        }
        return true;
    };

    testsupport::FixedAudioDevice slower (44100.0, 64, 2, 2);
    {
        testsupport::HeldJob held (panel.getSoundWorker());
        panel.audioDeviceAboutToStart (&slower);
        ASSERT_TRUE (held.waitUntilHeld());
        EXPECT_TRUE (panel.isLoadingSounds());
        for (int b = 0; b < 3; ++b)
            EXPECT_TRUE (panel.getBandSound (b).empty()) << b;
        for (int k = 0; k < DashPos::numClips; ++k)
            EXPECT_EQ (panel.getClip (k).getNumSamples(), 0) << k;
        click (panel, centreOf (panel, 1));
        EXPECT_FALSE (panel.isClipPlaying()) << "no clip before they land";
        panel.playSequential();
        panel.setSoundMode (DashPositionPanel::synthetic);
        panel.playSequential();
        EXPECT_FALSE (panel.isClipPlaying() || panel.isSyntheticPlaying()) << "no sound before they land";
        EXPECT_TRUE (playsExactly (runCallback (panel, 256).left, {}));
        panel.setSoundMode (DashPositionPanel::recorded);
        held.release();
        ASSERT_TRUE (pumpUntil ([&] { return ! panel.isLoadingSounds(); }));
    }
    EXPECT_TRUE (sameAsExpected());
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (panel.getBandSound (b), DashPos::makeBandSound (b, 44100.0)) << b;
    click (panel, centreOf (panel, 1));
    ASSERT_TRUE (panel.isClipPlaying());
    EXPECT_TRUE (playsExactly (runCallback (panel, 1024).left, clipsTimes (panel, { 1 }, 0)));

    // Leaving while a decode is held: it returns at once, and nothing lands after the job ends.
    testsupport::FixedAudioDevice faster (96000.0, 64, 2, 2);
    {
        testsupport::HeldJob held (panel.getSoundWorker());
        panel.audioDeviceAboutToStart (&faster);
        ASSERT_TRUE (held.waitUntilHeld());
        panel.deactivate();
        EXPECT_FALSE (panel.isLoadingSounds());
        EXPECT_TRUE (panel.getSoundWorker().isRunningJob()) << "left without waiting for the job";
        held.release();
        ASSERT_TRUE (pumpUntil ([&] { return ! panel.getSoundWorker().isRunningJob(); }));
        runPendingMessages();
        EXPECT_TRUE (panel.getBandSound (0).empty()) << "landed after leaving";
        for (int k = 0; k < DashPos::numClips; ++k)
            EXPECT_EQ (panel.getClip (k).getNumSamples(), 0) << "landed after leaving: clip " << k;
    }

    // Back on the screen, a click makes them again at 96 kHz and plays once they are there (on a
    // device of that rate, which joining it then keeps).
    ASSERT_TRUE (testsupport::reopenSilentStandInAt (engine, 96000.0));
    click (panel, centreOf (panel, 3));
    EXPECT_FALSE (panel.isClipPlaying());
    EXPECT_TRUE (panel.isLoadingSounds());
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.isLoadingSounds(); }));
    EXPECT_EQ (panel.getBandSound (0).size(), 81600u);
    const auto at96 = DashPos::loadClips (small.table, 96000.0);
    EXPECT_EQ (panel.getClip (3).getNumSamples(), at96[3].getNumSamples());
    click (panel, centreOf (panel, 3));
    EXPECT_TRUE (panel.isClipPlaying());
    panel.deactivate();
}

//==================================================================================================
// Through the simulated car

namespace
{
    // Records the device's second input, whole blocks from the moment it is armed, into memory set
    // aside beforehand, and keeps the largest magnitude it saw. Plays silence.
    class InputTwoRecorder final : public juce::AudioIODeviceCallback
    {
    public:
        explicit InputTwoRecorder (std::size_t capacity) : samples (capacity, 0.0f) {}

        void arm() { armed = true; }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    std::fill (outputs[c], outputs[c] + numSamples, 0.0f);

            if (! armed.load() || numInputs < 2 || inputs[1] == nullptr)
                return;

            blockSize = numSamples;
            const auto at = filled.load();
            const auto n = std::min (static_cast<std::size_t> (numSamples), samples.size() - at);
            std::copy (inputs[1], inputs[1] + n, samples.begin() + static_cast<std::ptrdiff_t> (at));
            filled = at + n;
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::vector<float> recording() const { return { samples.begin(), samples.begin() + static_cast<std::ptrdiff_t> (filled.load()) }; }
        std::size_t count() const { return filled.load(); }
        int block() const { return blockSize.load(); }

    private:
        std::vector<float> samples;
        std::atomic<bool> armed { false };
        std::atomic<std::size_t> filled { 0 };
        std::atomic<int> blockSize { 0 };
    };

    rig::CarConfig carForOutput (int output)
    {
        rig::CarConfig car;
        if (output == 1)
        {
            car.secondInput = rig::SecondInput::path;
            car.secondPath.output = 1;
            car.secondPath.delaySamples = 0.0;
        }
        return car;
    }

    std::size_t firstNonZero (const std::vector<float>& v)
    {
        return static_cast<std::size_t> (std::find_if (v.begin(), v.end(), [] (float x) { return x != 0.0f; }) - v.begin());
    }

    // Starts a playback with `start`, records input 2 until the playback has ended and two more
    // blocks have come back, and checks the recording: silence, then `expected` from a block's first
    // sample (the playback starts at a block, the loop adds one), then silence.
    ::testing::AssertionResult carriesExactly (harness::EngineOnCar& rig, DashPositionPanel& panel,
                                               const std::function<void()>& start, const std::vector<float>& expected)
    {
        InputTwoRecorder recorder (expected.size() + 10 * 48000);
        harness::ScopedCallback recording (rig.manager(), recorder);
        recorder.arm();
        start();
        if (! panel.isSyntheticPlaying() && ! panel.isClipPlaying())
            return ::testing::AssertionFailure() << "nothing started";
        if (! testsupport::waitFor ([&] { return ! panel.isSyntheticPlaying() && ! panel.isClipPlaying(); }))
            return ::testing::AssertionFailure() << "hang guard: the playback never ended";
        const auto after = recorder.count() + 2 * static_cast<std::size_t> (recorder.block());
        if (! testsupport::waitFor ([&] { return recorder.count() >= after; }))
            return ::testing::AssertionFailure() << "hang guard: the device stopped";

        const auto got = recorder.recording();
        const auto r0 = firstNonZero (got), e0 = firstNonZero (expected);
        if (e0 == expected.size())
        {
            if (r0 != got.size())
                return ::testing::AssertionFailure() << "expected silence, sample " << r0 << " is " << got[r0];
            return ::testing::AssertionSuccess();
        }
        if (r0 < e0 || (r0 - e0) % static_cast<std::size_t> (recorder.block()) != 0)
            return ::testing::AssertionFailure() << "the sound does not start at a block: first sound at " << r0
                                                 << ", expected " << e0 << " samples into the playback";
        const auto offset = r0 - e0;
        std::cout << "[ figures  ] playback started " << offset << " samples into the recording (blocks of "
                  << recorder.block() << ")" << std::endl;
        return playsExactly ({ got.begin() + static_cast<std::ptrdiff_t> (offset), got.end() }, expected);
    }
}

// A click on the centre point in the synthetic mode puts 0.8 x 0.7071 x the three band sounds back
// to back on each output; a click on the left point puts them on output 1 alone.
TEST (DashPositionThroughCar, SyntheticClicksPutTheBandsOnTheirOutputs)
{
    // Paced: unpaced, a loaded message thread notices the end of the playback only after the car has
    // run through the recorder's ten seconds of spare room, and the recording can grow no further.
    harness::EngineOnCar rig (carForOutput (0), harness::realTime);
    DashPositionPanel panel (rig.engine);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
    panel.setSize (panelWidth, panelHeight);

    for (const int output : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << "output " << output + 1);
        if (output == 1)
        {
            ASSERT_TRUE (rig.changeCar (carForOutput (1)));
        }

        for (const int point : { 2, 0 })
        {
            SCOPED_TRACE (testing::Message() << "point " << point);
            const auto g = DashPositionPanel::panGains (DashPositionPanel::panOf (point));
            EXPECT_TRUE (carriesExactly (rig, panel, [&] { click (panel, centreOf (panel, point)); },
                                         bandsTimes (panel, { 0, 1, 2 }, output == 0 ? g.left : g.right)));
        }
    }
    panel.deactivate();
}

// "순차 재생" in the recorded mode puts 0.9 x channel 0 of the five embedded clips back to back on
// output 1 and channel 1 on output 2.
TEST (DashPositionThroughCar, RecordedSequencePutsTheFiveClipsOnTheirSides)
{
    // Paced: unpaced, the car runs as many samples as its callbacks allow while the message thread
    // starts the sequence, and with a cheap engine callback that outruns the recorder's spare room.
    harness::EngineOnCar rig (carForOutput (0), harness::realTime);
    DashPositionPanel panel (rig.engine);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
    panel.setSoundMode (DashPositionPanel::recorded);

    for (const int output : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << "output " << output + 1);
        if (output == 1)
        {
            ASSERT_TRUE (rig.changeCar (carForOutput (1)));
        }
        EXPECT_TRUE (carriesExactly (rig, panel, [&] { panel.sequentialButton.triggerClick(); runPendingMessages(); },
                                     clipsTimes (panel, { 0, 1, 2, 3, 4 }, output)));
    }
    panel.deactivate();
}

// Leaving the screen stops the sound at the next block: once deactivate returns the panel is no
// longer a callback of the device, so after the one block the loop still holds, input 2 is silent.
TEST (DashPositionThroughCar, LeavingTheScreenSilencesAtTheNextBlockAndUnregisters)
{
    // Paced, so that the 4096 samples below are what the device runs, not whatever an unpaced car
    // gets through (the whole sequence, with a cheap engine callback) while the counter is attached.
    harness::EngineOnCar rig (carForOutput (0), harness::realTime);
    DashPositionPanel panel (rig.engine);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";

    panel.playSequence();
    ASSERT_TRUE (panel.isRegistered());
    ASSERT_TRUE (harness::runDevice (rig.manager(), 4096));
    ASSERT_TRUE (panel.isSyntheticPlaying());

    panel.deactivate();
    EXPECT_FALSE (panel.isRegistered());
    EXPECT_FALSE (panel.isSyntheticPlaying());

    InputTwoRecorder recorder (48000);
    harness::ScopedCallback recording (rig.manager(), recorder);
    recorder.arm();
    ASSERT_TRUE (testsupport::waitFor ([&] { return recorder.count() >= 48000; })) << "hang guard: the device stopped";
    const auto got = recorder.recording();
    const auto block = static_cast<std::size_t> (recorder.block());
    EXPECT_TRUE (playsExactly ({ got.begin() + static_cast<std::ptrdiff_t> (block), got.end() }, {}));
}

// At 64-sample blocks nothing on the device thread allocates through a synthetic sequence and the
// recorded clips.
TEST (DashPositionThroughCar, CallbackAllocatesNothingAt64SampleBlocks)
{
    harness::EngineOnCar rig (carForOutput (0));
    ASSERT_TRUE (harness::useBlockSize (rig.manager(), 64));

    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    DashPositionPanel panel (rig.engine);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
    panel.playSequence();
    ASSERT_TRUE (watch.runFor (1500));   // all three bands: 90239 samples
    ASSERT_TRUE (testsupport::waitFor ([&] { return ! panel.isSyntheticPlaying(); })) << "hang guard";

    panel.setSoundMode (DashPositionPanel::recorded);
    panel.playSequential();
    ASSERT_TRUE (watch.runFor (2000));
    panel.deactivate();

    std::cout << "[ figures  ] " << watch.cyclesRun() << " device cycles of 64 samples watched" << std::endl;
    EXPECT_EQ (watch.allocationsCounted(), 0);
}

} // namespace dash_position_panel_test
