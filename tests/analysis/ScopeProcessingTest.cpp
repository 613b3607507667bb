// The oscilloscope's capture without a screen: its sizes and texts, the routing of the generator to
// the outputs and rings, the display tick's trigger on known signals fed by hand, the trigger
// modes, start and stop, and the same on the audio engine over the simulated car in process.

#include "analysis/scope/OscilloscopeProcessing.h"
#include "core/Utf8.h"
#include "tests/analysis/ScopeTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace scope_processing_test
{

using scopetest::Capture;
using scopetest::sine;

namespace
{
    // The Part's trigger rule, written out on its own: the latest start s in [1, n - a] whose
    // previous sample lies below the level and which reaches it; none when n - a <= 1.
    int latestCrossing (const std::vector<float>& x, std::size_t a, float level)
    {
        const auto n = x.size();
        if (n - std::min (a, n) <= 1)
            return -1;

        int found = -1;
        for (std::size_t s = 1; s <= n - a; ++s)
            if (x[s - 1] < level && level <= x[s])
                found = static_cast<int> (s);
        return found;
    }

    std::vector<float> slice (const std::vector<float>& x, std::size_t from, std::size_t count)
    {
        return { x.begin() + static_cast<std::ptrdiff_t> (from), x.begin() + static_cast<std::ptrdiff_t> (from + count) };
    }

    float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        float d = a.size() == b.size() ? 0.0f : 1e9f;
        for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            d = std::max (d, std::abs (a[i] - b[i]));
        return d;
    }

    using scopetest::setInputs;

    using scopetest::carWithPath;
}

//==================================================================================================
TEST (ScopeProcessing, TimeBasesAndRatesGiveTheirWindowsAndRings)
{
    struct Case
    {
        double rate;
        int timeIndex;
        int window;
        std::size_t ring;
    };

    const Case cases[] = {
        { 48000.0, 5, 4800, 192000 },   // 10 ms/div
        { 48000.0, 9, 96000, 192000 },  // 200 ms/div
        { 8000.0, 9, 16000, 48000 },    // the ring's minimum
        { 48000.0, 0, 48, 192000 },     // 100 us/div
        { 44100.0, 2, 441, 176400 },    // 1 ms/div
    };

    AudioEngine engine;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, time base " << c.timeIndex);
        Capture capture (engine);
        capture.prepare (c.rate, 256);
        capture.setTimeIndex (c.timeIndex);
        EXPECT_EQ (OscilloscopeProcessing::windowSamples (capture.getMsPerDiv(), c.rate), c.window);
        EXPECT_EQ (capture.ringSize(), c.ring);

        // A full ring of the generator, no inputs: both channels hand over windows of that length.
        capture.setGeneratorOn (true);
        capture.feedRange ({}, 0, c.ring + 1000, 512);
        capture.timerCallback();
        EXPECT_EQ (capture.getLastCh1().size(), static_cast<std::size_t> (c.window));
        EXPECT_EQ (capture.getLastCh2(), capture.getLastCh1());
    }
}

TEST (ScopeProcessing, TextsOfTheControlsAndTheReadout)
{
    const char* timeBases[] = { "100 us/div", "500 us/div", "1 ms/div", "2 ms/div", "5 ms/div",
                                "10 ms/div", "20 ms/div", "50 ms/div", "100 ms/div", "200 ms/div" };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (ScopeTexts::timeBaseText (i), timeBases[i]);

    const std::pair<float, const char*> frequencies[] = {
        { 440.0f, "440 Hz" }, { 20.0f, "20 Hz" }, { 999.0f, "999 Hz" }, { 1000.0f, "1 kHz" },
        { 1500.0f, "1.5 kHz" }, { 1050.0f, "1.05 kHz" }, { 20000.0f, "20 kHz" }
    };
    for (auto [hz, text] : frequencies)
        EXPECT_EQ (ScopeTexts::frequencyText (hz), text) << hz;

    EXPECT_EQ (ScopeTexts::voltsPerDivText (1), "0.05 V");
    EXPECT_EQ (ScopeTexts::voltsPerDivText (4), "0.50 V");
    EXPECT_EQ (ScopeTexts::voltsPerDivText (6), "2.00 V");

    EXPECT_EQ (ScopeTexts::readout ({ 1.0f, 0.35355f }, 10.0f), "CH1: Vpp=1.000  RMS=0.354  10.0ms/div");
    EXPECT_EQ (ScopeTexts::readout ({ 0.0f, 0.0f }, 0.1f), "CH1: Vpp=0.000  RMS=0.000  0.1ms/div");

    EXPECT_EQ (ScopeTexts::startButtonText (false), u8 ("시작"));
    EXPECT_EQ (ScopeTexts::startButtonText (true), u8 ("중지"));
    EXPECT_EQ (ScopeTexts::generatorButtonText (true), u8 ("발생기: 켬"));
    EXPECT_EQ (ScopeTexts::generatorButtonText (false), u8 ("발생기: 끔"));
    EXPECT_EQ (ScopeTexts::waveformNames().size(), 10);
    EXPECT_EQ (ScopeTexts::waveformNames()[6], u8 ("핑크노이즈"));
}

TEST (ScopeProcessing, VoltScaleLabelsSitAtTheirDivisionsAndMoveWithTheOffset)
{
    // A plot 400 px high from y 8: the centre at 208, 50 px a division.
    auto texts = [] (const std::vector<ScopeTexts::ScaleLabel>& labels)
    {
        juce::StringArray t;
        for (auto& l : labels)
            t.add (l.text);
        return t;
    };

    const auto plain = ScopeTexts::voltScaleLabels (0.5f, 0.0f, 8, 400);
    EXPECT_EQ (texts (plain), juce::StringArray ({ "-2.00", "-1.50", "-1.00", "-0.50", "0.00", "0.50", "1.00", "1.50", "2.00" }));
    EXPECT_FLOAT_EQ (plain.front().y, 408.0f);
    EXPECT_FLOAT_EQ (plain[4].y, 208.0f);
    EXPECT_FLOAT_EQ (plain.back().y, 8.0f);

    // 1 V of offset at 0.5 V/div lifts everything two divisions: only -2.00 to 1.00 stay inside.
    const auto lifted = ScopeTexts::voltScaleLabels (0.5f, 1.0f, 8, 400);
    EXPECT_EQ (texts (lifted), juce::StringArray ({ "-2.00", "-1.50", "-1.00", "-0.50", "0.00", "0.50", "1.00" }));
    EXPECT_FLOAT_EQ (lifted.front().y, 308.0f);
    EXPECT_FLOAT_EQ (lifted.back().y, 8.0f);
}

//==================================================================================================
TEST (ScopeProcessing, TheGeneratorPlaysOnEveryOutputAndStandsInForMissingInputs)
{
    AudioEngine engine;
    Capture capture (engine);
    capture.prepare (48000.0, 64);     // a buffer of 128 samples: longer blocks come in pieces
    capture.setWaveform (ScopeGenerator::volcano);
    capture.setFrequency (440.0f);
    capture.setVibratoOn (true);
    capture.setGeneratorOn (true);

    ScopeGenerator reference;
    std::vector<float> expected (1000);
    reference.render (expected.data(), 1000, { ScopeGenerator::volcano, 440.0f, true, 48000.0 });

    // Three outputs and a channel the device left out (null): every output carries the generator,
    // unbroken across the pieces.
    std::vector<std::vector<float>> outs (3, std::vector<float> (1000, 7.0f));
    const std::vector<float> mic = sine (1000);
    capture.feed ({ mic }, 0, 1000, { outs[0].data(), nullptr, outs[1].data(), outs[2].data() });
    for (auto& out : outs)
        EXPECT_EQ (out, expected);

    // One input: CH1 is the input, CH2 the generator (the newest 48 samples: a level never reached).
    capture.setTimeIndex (0);
    capture.setTriggerLevel (1.0f);
    capture.timerCallback();
    EXPECT_EQ (capture.getLastCh1(), slice (mic, 952, 48));
    EXPECT_EQ (capture.getLastCh2(), slice (expected, 952, 48));

    // Generator off: silence on the outputs, and CH2 receives nothing new, so no CH2 window.
    capture.setGeneratorOn (false);
    capture.feed ({ mic }, 0, 100, { outs[0].data(), outs[1].data() });
    EXPECT_EQ (slice (outs[0], 0, 100), std::vector<float> (100, 0.0f));
    EXPECT_EQ (slice (outs[1], 0, 100), std::vector<float> (100, 0.0f));
    capture.timerCallback();
    EXPECT_EQ (capture.getLastCh1(), slice (mic, 52, 48));
    EXPECT_TRUE (capture.getLastCh2().empty());

    // No input and no generator: nothing is captured, nothing handed over.
    const auto shown = capture.windowsHandedOver;
    capture.feed ({}, 0, 256);
    capture.timerCallback();
    EXPECT_EQ (capture.windowsHandedOver, shown);
}

TEST (ScopeProcessing, TheTickTakesTheLatestCrossingAsThePartSearchesTheWholeRing)
{
    std::mt19937 random (17);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    auto noise = [&] (std::size_t n)
    {
        std::vector<float> x (n);
        for (auto& v : x)
            v = uniform (random);
        return x;
    };
    auto farStep = []
    {
        // One rising edge, 75000 samples before the newest possible start: the search copies
        // piece after piece back to it.
        std::vector<float> x (100000, -0.5f);
        std::fill (x.begin() + 20000, x.begin() + 25000, 0.5f);
        return x;
    };

    struct Case
    {
        const char* name;
        std::vector<float> signal;
        int timeIndex;
        float level;
        bool triggers;
    };

    const Case cases[] = {
        { "sine through 0.25", sine (48000), 5, 0.25f, true },
        { "sine through -0.3", sine (48000), 5, -0.3f, true },
        { "sine, level never reached", sine (48000), 5, 0.8f, false },
        { "noise through 0", noise (60000), 5, 0.0f, true },
        { "one edge far back", farStep(), 5, 0.0f, true },
        { "fewer samples than ten divisions", sine (1000), 5, 0.25f, false },
        { "a wrapped ring at 200 ms/div", noise (300000), 9, 0.3f, true },
        { "level on a sample exactly", std::vector<float> { 0.0f, 0.25f, 0.25f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0, 0.25f, false },
    };

    AudioEngine engine;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Capture capture (engine);
        capture.prepare (48000.0, 256);
        capture.setTimeIndex (c.timeIndex);
        capture.setTriggerLevel (c.level);
        capture.feedRange ({ c.signal }, 0, c.signal.size(), 333);
        capture.timerCallback();

        // The ring's contents oldest first, and the window the rule picks from them.
        const auto held = std::min (c.signal.size(), capture.ringSize());
        const auto record = slice (c.signal, c.signal.size() - held, held);
        const auto a = std::min (held, static_cast<std::size_t> (OscilloscopeProcessing::windowSamples (capture.getMsPerDiv(), 48000.0)));
        const auto s = latestCrossing (record, a, c.level);
        const auto start = s >= 0 ? static_cast<std::size_t> (s) : (held - a > 1 ? held - a : 0);

        EXPECT_EQ (s >= 0, c.triggers);
        EXPECT_EQ (capture.wasLastWindowTriggered(), c.triggers);
        ASSERT_EQ (capture.getLastCh1().size(), a);
        EXPECT_EQ (capture.getLastCh1(), slice (record, start, a));
    }
}

TEST (ScopeProcessing, ATriggeredPictureStandsStillAndAFreeOneDrifts)
{
    AudioEngine engine;
    Capture capture (engine);
    capture.prepare (48000.0, 256);
    capture.setGeneratorOn (true);
    capture.setTriggerLevel (0.25f);

    capture.feedRange ({}, 0, 20000);
    capture.timerCallback();
    const auto first = capture.getLastCh1();
    ASSERT_EQ (first.size(), 4800u);
    EXPECT_GE (first[0], 0.25f);
    EXPECT_LT (first[47], 0.25f);     // one period on: the sample before the next crossing

    for (int take = 0; take < 5; ++take)
    {
        capture.feedRange ({}, 0, 1237 + 61 * static_cast<std::size_t> (take), 256);
        capture.timerCallback();
        EXPECT_LT (largestDifference (capture.getLastCh1(), first), 1e-3f) << take;
        EXPECT_TRUE (capture.wasLastWindowTriggered());
    }
    EXPECT_EQ (capture.getReadout(), "CH1: Vpp=1.000  RMS=0.354  10.0ms/div");
    EXPECT_EQ (capture.getLastCh2(), capture.getLastCh1());

    // Never reached: the newest samples, which move on with every block that is not whole periods.
    capture.setTriggerLevel (0.8f);
    capture.timerCallback();
    const auto freeRunning = capture.getLastCh1();
    capture.feedRange ({}, 0, 1000);
    capture.timerCallback();
    EXPECT_FALSE (capture.wasLastWindowTriggered());
    EXPECT_GT (largestDifference (capture.getLastCh1(), freeRunning), 0.1f);
}

TEST (ScopeProcessing, TriggerModesAutoNormalAndSingle)
{
    AudioEngine engine;
    Capture capture (engine);
    capture.prepare (48000.0, 256);
    capture.setGeneratorOn (true);
    capture.setTriggerLevel (0.25f);

    // NORMAL shows nothing until ten divisions and a crossing before them have been captured.
    capture.setTriggerMode (OscilloscopeProcessing::normalMode);
    capture.feedRange ({}, 0, 4800);
    capture.timerCallback();
    EXPECT_EQ (capture.windowsHandedOver, 0);
    EXPECT_TRUE (capture.getReadout().isEmpty());

    capture.feedRange ({}, 0, 4800);
    capture.timerCallback();
    EXPECT_EQ (capture.windowsHandedOver, 1);
    const auto triggered = capture.getLastCh1();
    const auto readout = capture.getReadout();

    // NORMAL with no crossing keeps its last triggered window and readout, tick after tick.
    capture.setTriggerLevel (0.8f);
    for (int tick = 0; tick < 3; ++tick)
    {
        capture.feedRange ({}, 0, 1000);
        capture.timerCallback();
    }
    EXPECT_EQ (capture.windowsHandedOver, 1);
    EXPECT_EQ (capture.getLastCh1(), triggered);
    EXPECT_EQ (capture.getReadout(), readout);

    // AUTO shows a window every tick, free-running without a crossing.
    capture.setTriggerMode (OscilloscopeProcessing::autoMode);
    capture.timerCallback();
    capture.timerCallback();
    EXPECT_EQ (capture.windowsHandedOver, 3);

    // SINGLE: one window, then the picture freezes however much arrives.
    capture.setTriggerMode (OscilloscopeProcessing::singleMode);
    capture.timerCallback();
    EXPECT_EQ (capture.windowsHandedOver, 4);
    EXPECT_TRUE (capture.isSingleDone());
    const auto single = capture.getLastCh1();
    for (int tick = 0; tick < 3; ++tick)
    {
        capture.feedRange ({}, 0, 1000);
        capture.timerCallback();
    }
    EXPECT_EQ (capture.windowsHandedOver, 4);
    EXPECT_EQ (capture.getLastCh1(), single);

    // AUTO and SINGLE again: exactly one more.
    capture.setTriggerMode (OscilloscopeProcessing::autoMode);
    capture.setTriggerMode (OscilloscopeProcessing::singleMode);
    capture.feedRange ({}, 0, 1000);
    capture.timerCallback();
    capture.timerCallback();
    EXPECT_EQ (capture.windowsHandedOver, 5);
}

TEST (ScopeProcessing, StartStopAndTheGeneratorSwitchTheRegistration)
{
    AudioEngine engine;   // no device: registration is bookkeeping only
    Capture capture (engine);

    // The generator alone: registered, but no tick.
    capture.setGeneratorOn (true);
    EXPECT_TRUE (capture.isCallbackRegistered());
    EXPECT_FALSE (capture.isRunning());
    EXPECT_FALSE (capture.isTimerRunning());

    capture.setGeneratorOn (false);
    EXPECT_FALSE (capture.isCallbackRegistered());

    // Start: running and ticking; the generator joins without touching either.
    capture.startClicked();
    EXPECT_TRUE (capture.isRunning());
    EXPECT_TRUE (capture.isCallbackRegistered());
    EXPECT_EQ (capture.getTimerInterval(), OscilloscopeProcessing::tickMs);
    capture.setGeneratorOn (true);
    EXPECT_TRUE (capture.isTimerRunning());

    // Start again while running: capture and generator stop together.
    capture.startClicked();
    EXPECT_FALSE (capture.isRunning());
    EXPECT_FALSE (capture.isGeneratorOn());
    EXPECT_FALSE (capture.isCallbackRegistered());
    EXPECT_FALSE (capture.isTimerRunning());
    EXPECT_EQ (capture.stops, 1);

    // Leaving an idle screen changes nothing and tells nobody.
    capture.deactivate();
    EXPECT_EQ (capture.stops, 1);

    capture.setGeneratorOn (true);
    capture.deactivate();
    EXPECT_FALSE (capture.isGeneratorOn());
    EXPECT_FALSE (capture.isCallbackRegistered());
    EXPECT_EQ (capture.stops, 2);
}

//==================================================================================================
// The same through the real audio engine on the in-process car.

TEST (ScopeProcessingOnCar, WithoutInputsTheGeneratorIsCapturedOnBothChannels)
{
    harness::EngineOnCar rig (carWithPath (0.0));
    ASSERT_TRUE (setInputs (rig.manager(), 0));

    Capture capture (rig.engine);
    capture.setGeneratorOn (true);
    capture.startClicked();
    scopetest::HeldDevice device (rig.manager(), 0.5);
    ASSERT_TRUE (device.waitUntilHeld());
    capture.timerCallback();

    EXPECT_EQ (capture.getReadout(), "CH1: Vpp=1.000  RMS=0.354  10.0ms/div");
    EXPECT_EQ (capture.getLastCh1().size(), 4800u);
    EXPECT_EQ (capture.getLastCh2(), capture.getLastCh1());
}

TEST (ScopeProcessingOnCar, WithOneInputCh1IsTheInputAndCh2TheGenerator)
{
    harness::EngineOnCar rig (carWithPath (-6.0));
    ASSERT_TRUE (setInputs (rig.manager(), 1));

    Capture capture (rig.engine);
    capture.setGeneratorOn (true);
    capture.startClicked();
    {
        scopetest::HeldDevice device (rig.manager(), 0.5);
        ASSERT_TRUE (device.waitUntilHeld());
        capture.timerCallback();
    }

    // The microphone hears the generator 6 dB down; CH2 is the generator itself.
    EXPECT_EQ (capture.getReadout(), "CH1: Vpp=0.501  RMS=0.177  10.0ms/div");
    const auto ch2 = ScopeTexts::measure (capture.getLastCh2());
    EXPECT_NEAR (ch2.vpp, 1.0f, 1e-3f);
    EXPECT_NEAR (ch2.rms, 0.3536f, 1e-3f);

    // Generator off: CH2 receives nothing new; CH1 goes on with the (now silent) microphone, whose
    // newest samples show with a level that nothing reaches (at 0 the last crossing would be the
    // sine's end, still in the ring).
    capture.setGeneratorOn (false);
    capture.setTriggerLevel (1.0f);
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.2));
    capture.timerCallback();
    EXPECT_TRUE (capture.getLastCh2().empty());
    EXPECT_EQ (capture.getReadout(), "CH1: Vpp=0.000  RMS=0.000  10.0ms/div");

    // A new start begins with empty rings at the device's rate.
    capture.deactivate();
    EXPECT_EQ (capture.stops, 1);
    EXPECT_FALSE (capture.isCallbackRegistered());
    ASSERT_TRUE (setInputs (rig.manager(), 2));
    capture.startClicked();
    {
        // Held while the tick copies: the unpaced car would otherwise go round the 4 s rings
        // during the copy on a busy machine, and the tick rightly drops a window overwritten.
        scopetest::HeldDevice device (rig.manager(), 0.2);
        ASSERT_TRUE (device.waitUntilHeld());
        capture.timerCallback();
    }
    EXPECT_EQ (capture.getLastCh2().size(), 4800u);   // input 2 now: the car's loopback of output 1 (silent)
}

TEST (ScopeProcessingOnCar, TheDeviceThreadAllocatesNothingWhileTheTickCopies)
{
    harness::EngineOnCar rig (carWithPath (0.0));
    Capture capture (rig.engine);
    capture.setWaveform (ScopeGenerator::pinkNoise);
    capture.setVibratoOn (true);
    capture.setGeneratorOn (true);
    capture.setTimeIndex (9);
    capture.startClicked();

    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    // Ticks as fast as this thread goes while the device runs its cycles.
    const auto target = watch.cyclesRun() + 400;
    ASSERT_TRUE (testsupport::waitFor ([&]
    {
        capture.timerCallback();
        return watch.cyclesRun() >= target;
    }, testsupport::hangGuardMs, 0)) << "hang guard";

    EXPECT_EQ (watch.allocationsCounted(), 0);
    EXPECT_GT (capture.windowsHandedOver, 0);
}

TEST (ScopeProcessingOnCar, TheDeviceNeverWaitsForTheRingsMutex)
{
    harness::EngineOnCar rig (carWithPath (0.0));
    ASSERT_TRUE (setInputs (rig.manager(), 0));
    Capture capture (rig.engine);
    capture.setGeneratorOn (true);      // registered and capturing, no timer of its own
    scopetest::HeldDevice device (rig.manager(), 1.0);

    {
        // Held for a second of audio: were the device callback to take it, the device would stop
        // here and the hang guard would end the wait.
        const std::lock_guard<std::mutex> held (capture.mutexOfTheRings());
        ASSERT_TRUE (device.waitUntilHeld());
    }

    capture.timerCallback();
    EXPECT_EQ (capture.getReadout(), "CH1: Vpp=1.000  RMS=0.354  10.0ms/div");
}

} // namespace scope_processing_test
