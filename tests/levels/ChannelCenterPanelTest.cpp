// The channel centre screen on the simulated car, in process: pans of known pairs, the subwoofer
// blend, the 96 kHz case of a fractional arrival difference, the sequence's refusals, ignored clicks,
// interruption and time-out, the device policy of its takes, a device that never waits for the
// message thread, the callbacks' allocations at 64-sample blocks, the layout, and a picture after
// the blend for review.

#include "levels/ChannelCenterPanel.h"

#include "shell/MainComponent.h"
#include "shell/Palette.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/levels/LevelScreens.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace channel_center_panel_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;

    // A left speaker on output 1 and a right one on output 2, a quiet cabin.
    rig::CarConfig pairCar (double leftDelay, double leftGainDb, double rightDelay, double rightGainDb, int outputs = 2)
    {
        rig::CarConfig car;
        car.numOutputs = outputs;
        rig::PathConfig left, right;
        left.output = 0;
        left.delaySamples = leftDelay;
        left.gainDb = leftGainDb;
        right.output = 1;
        right.delaySamples = rightDelay;
        right.gainDb = rightGainDb;
        car.paths = { left, right };
        car.noiseDbfs = -90.0;
        return car;
    }

    void tick (OutputToggleList& list, std::initializer_list<int> outputs)
    {
        for (size_t k = 0; k < list.toggles.size(); ++k)
            list.toggles[k]->setToggleState (std::find (outputs.begin(), outputs.end(), static_cast<int> (k)) != outputs.end(),
                                             juce::dontSendNotification);
    }

    // Waits while the screen runs its two passes on the free-running car.
    ::testing::AssertionResult runToIdle (ChannelCenterPanel& panel)
    {
        if (pumpUntil ([&] { return panel.getState() == ChannelCenterPanel::idle; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "hang guard: the measurement never ended (state " << panel.getState() << ")";
    }

    ::testing::AssertionResult measureRow (ChannelCenterPanel& panel, int row)
    {
        panel.playDriver (row);
        if (panel.getState() != ChannelCenterPanel::firstPass)
            return ::testing::AssertionFailure() << "the row did not start: " << panel.rowStatus (row);
        return runToIdle (panel);
    }

    bool setDevice (juce::AudioDeviceManager& manager, double sampleRate, int blockSize)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.sampleRate = sampleRate;
        setup.bufferSize = blockSize;
        return manager.setAudioDeviceSetup (setup, true).isEmpty() && manager.getCurrentAudioDevice() != nullptr
            && manager.getCurrentAudioDevice()->getCurrentSampleRate() == sampleRate
            && manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples() == blockSize;
    }

    // What the microphone receives of the burst played on one output: the path's broadband energy
    // (in dB), the car's own model run offline without noise.
    double receivedEnergyDb (rig::CarConfig car, int output, const std::vector<float>& burst, double sampleRate)
    {
        car.noiseDbfs = -300.0;
        rig::CarModel model (car, sampleRate);
        std::vector<float> played (burst.size() + 4096, 0.0f), silence (played.size(), 0.0f), mic (played.size()), second (played.size());
        std::copy (burst.begin(), burst.end(), played.begin());
        std::vector<const float*> outputs (static_cast<size_t> (model.getNumOutputs()), silence.data());
        outputs[static_cast<size_t> (output)] = played.data();
        float* inputs[] = { mic.data(), second.data() };
        model.process (outputs.data(), inputs, static_cast<int> (played.size()));
        double energy = 0.0;
        for (const float v : mic)
            energy += static_cast<double> (v) * static_cast<double> (v);
        return 10.0 * std::log10 (energy);
    }

    constexpr int carBlock = 256;   // the car's default block, which the loop adds to every path

    // Whether the session holds the four rows as the screen shows them, in row order.
    ::testing::AssertionResult sessionHoldsTheRows (const SessionModel& model, const ChannelCenterPanel& panel)
    {
        const auto& held = model.getChannelCentre();
        if (held.size() != 4)
            return ::testing::AssertionFailure() << held.size() << " rows in the session";

        for (int row = 0; row < 4; ++row)
        {
            const auto& h = held[static_cast<size_t> (row)];
            const auto& shown = panel.rowResult (row);
            if (h.label != ChannelCenterPanel::driverName (row) || h.valid != shown.valid
                || (shown.valid && (h.levelDiffDb != shown.levelDiffDb || h.delayDiffMs != shown.delayDiffMs)))
                return ::testing::AssertionFailure() << "row " << row << ": the session holds \"" << h.label << "\" "
                                                     << (h.valid ? "valid " : "invalid ") << h.levelDiffDb << " dB, "
                                                     << h.delayDiffMs << " ms";
        }
        return ::testing::AssertionSuccess();
    }
}

//==================================================================================================
// The three pans of the pair, each read from two passes on the car: the difference of arrival and
// level of the two paths, and every pass's own arrival exactly the path's delay and one block (the
// recording starts in the block the burst starts in).
TEST (ChannelCenterOnCar, ReadsThePanOfAPair)
{
    struct Case
    {
        double leftDelay, leftGainDb, rightDelay, rightGainDb;
        const char* text;
        juce::uint32 colour;
    };

    for (const auto& c : { Case { 110.0, -3.0, 100.0, -3.0, "+30%", 0xffff9f43 },
                           Case { 100.0, -1.0, 100.0, -6.0, "-50%", 0xffff5d6c },
                           Case { 100.0, -3.0, 100.0, -3.0, "+0%", 0xff3ddc97 } })
    {
        SCOPED_TRACE (c.text);
        harness::EngineOnCar rig (pairCar (c.leftDelay, c.leftGainDb, c.rightDelay, c.rightGainDb));
        SessionModel model;
        ChannelCenterPanel panel (rig.engine, model);
        ASSERT_EQ (panel.getSampleRate(), 48000.0);

        ASSERT_TRUE (measureRow (panel, 0));
        const auto& r = panel.rowResult (0);
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (panel.rowStatus (0), "");
        EXPECT_FALSE (panel.isCallbackAdded());

        const double fs = 48000.0;
        EXPECT_NEAR (r.delayDiffMs, (c.leftDelay - c.rightDelay) * 1000.0 / fs, 0.001);
        EXPECT_NEAR (r.levelDiffDb, c.leftGainDb - c.rightGainDb, 0.05);
        EXPECT_NEAR (panel.lastPassReading (true).delayMs, (c.leftDelay + carBlock) * 1000.0 / fs, 0.001);
        EXPECT_NEAR (panel.lastPassReading (false).delayMs, (c.rightDelay + carBlock) * 1000.0 / fs, 0.001);

        const float pan = ChannelCenterPanel::panPosition (r);
        EXPECT_EQ (ChCenter::panText (pan), c.text);
        EXPECT_EQ (ChannelCenterPanel::panColour (pan), c.colour);
        std::cout << "[ figures  ] pan " << c.text << ": " << r.delayDiffMs << " ms, " << r.levelDiffDb << " dB" << std::endl;

        // The other rows untouched.
        for (int row = 1; row < 4; ++row)
            EXPECT_FALSE (panel.rowResult (row).valid);
        EXPECT_TRUE (sessionHoldsTheRows (model, panel));
    }
}

// The matched filter is planned and mapped on the screen's worker while the first pass plays and
// taken over ready; the passes read with it what a filter made afresh reads on the same recording.
// Stopping or leaving while it is prepared returns with the preparation still held, and the
// prepared filter never lands.
TEST (ChannelCenterOnCar, TheFilterIsPreparedOffTheMessageThreadAndDroppedWithTheRun)
{
    {
        // Paced as a sound card is: the pass's 2.1 s, not the preparation, set when the pass ends.
        harness::EngineOnCar rig (pairCar (110.0, -3.0, 100.0, -3.0), harness::realTime);
        SessionModel model;
        ChannelCenterPanel panel (rig.engine, model);
        const auto* before = &panel.getMatchedFilter();
        panel.playDriver (0);
        ASSERT_EQ (panel.getState(), ChannelCenterPanel::firstPass);
        EXPECT_TRUE (panel.getFilterWorker().isBusy());
        ASSERT_TRUE (pumpUntil ([&] { return panel.getState() == ChannelCenterPanel::pause; }));
        EXPECT_NE (&panel.getMatchedFilter(), before) << "the first pass was read with a filter not prepared";

        const auto fresh = ChCenter::measureOffset (panel.getRecorder().getMic(), ChCenter::makeReferenceSignal (48000.0), 48000.0);
        ASSERT_TRUE (fresh.ok);
        EXPECT_EQ (panel.lastPassReading (true).delayMs, fresh.delayMs);
        EXPECT_EQ (panel.lastPassReading (true).levelDb, fresh.levelDb);
        panel.stopMeasurement();

        // The next run finds it ready.
        const auto* ready = &panel.getMatchedFilter();
        panel.playDriver (0);
        EXPECT_FALSE (panel.getFilterWorker().isBusy());
        panel.stopMeasurement();
        EXPECT_EQ (&panel.getMatchedFilter(), ready);
    }

    const std::pair<const char*, std::function<void (ChannelCenterPanel&)>> ways[] = {
        { "stopping", [] (ChannelCenterPanel& p) { p.stopMeasurement(); } },
        { "leaving the screen", [] (ChannelCenterPanel& p) { p.deactivate(); } },
    };
    for (const auto& [name, stop] : ways)
    {
        SCOPED_TRACE (name);
        harness::EngineOnCar rig (pairCar (110.0, -3.0, 100.0, -3.0));
        SessionModel model;
        ChannelCenterPanel panel (rig.engine, model);
        const auto* before = &panel.getMatchedFilter();
        testsupport::HeldJob held (panel.getFilterWorker());
        panel.playDriver (0);
        ASSERT_TRUE (held.waitUntilHeld());

        stop (panel);
        EXPECT_TRUE (panel.getFilterWorker().isRunningJob()) << "returned only once the filter was prepared";
        EXPECT_FALSE (panel.getFilterWorker().isBusy());
        EXPECT_EQ (panel.getState(), ChannelCenterPanel::idle);

        held.release();
        ASSERT_TRUE (testsupport::waitFor ([&] { return ! panel.getFilterWorker().isRunningJob(); })) << "hang guard";
        testsupport::runPendingMessages();
        EXPECT_EQ (&panel.getMatchedFilter(), before) << "the dropped filter landed";
    }
}

// At 96 kHz a right side half a sample later and 6 dB quieter: its correlation peak splits over two
// samples, and the largest of them alone would read it 3.9 dB quieter still (-100 % instead of
// about -61 %). Read at the refined peak, both levels are the paths' own.
TEST (ChannelCenterOnCar, AFractionalArrivalDifferenceKeepsTheLevelsAt96kHz)
{
    const auto car = pairCar (200.0, 0.0, 200.5, -6.0);
    harness::EngineOnCar rig (car);
    ASSERT_TRUE (setDevice (rig.manager(), 96000.0, 256));
    SessionModel model;
    ChannelCenterPanel panel (rig.engine, model);
    ASSERT_EQ (panel.getSampleRate(), 96000.0);
    ASSERT_EQ (panel.getBurst().size(), 57600u);

    ASSERT_TRUE (measureRow (panel, 1));
    const auto& r = panel.rowResult (1);
    ASSERT_TRUE (r.valid) << panel.rowStatus (1);

    // The paths' true levels: 6 dB apart in their gains, and a little more in what reaches the
    // microphone, since the half-sample delay of the right path gives up the last few per cent of
    // the band below 48 kHz.
    const auto burst = panel.getBurst();
    const double trueLevelDb = receivedEnergyDb (car, 0, burst, 96000.0) - receivedEnergyDb (car, 1, burst, 96000.0);
    const double trueDelayMs = -0.5 * 1000.0 / 96000.0;
    const float truePan = ChCenter::panPosition ({ static_cast<float> (trueLevelDb), static_cast<float> (trueDelayMs), true });
    std::cout << "[ figures  ] 96 kHz, half a sample: " << r.levelDiffDb << " dB (received " << trueLevelDb << ", gains 6), "
              << r.delayDiffMs * 96.0f << " samples (true -0.5), pan " << ChCenter::panText (ChannelCenterPanel::panPosition (r))
              << " (true " << ChCenter::panText (truePan) << ")" << std::endl;
    EXPECT_NEAR (r.levelDiffDb, trueLevelDb, 0.03);
    EXPECT_NEAR (r.levelDiffDb, 6.0, 0.15);
    EXPECT_NEAR (r.delayDiffMs * 96.0f, -0.5, 0.05);
    EXPECT_NEAR (ChannelCenterPanel::panPosition (r), truePan, 0.005);
}

//==================================================================================================
// After the midwoofer row was measured with both sides on output 1, the blend plays output 1, then
// outputs 1 and 2: the subwoofer on output 2 (same delay, -7.69 dB) raises the level by 3.0 dB, half
// way to the front, at the midwoofer's centre. The refusals come first; the picture after it.
TEST (ChannelCenterOnCar, SubwooferBlendRisesHalfWayAtTheMidwooferPosition)
{
    harness::EngineOnCar rig (pairCar (100.0, -3.0, 100.0, -3.0 - 7.69));
    SessionModel model;
    ChannelCenterPanel panel (rig.engine, model);

    panel.playSubBlend();
    EXPECT_EQ (panel.blendStatus(), u8 ("먼저 미드우퍼 또는 우퍼를 좌우 측정하세요."));
    EXPECT_EQ (panel.getState(), ChannelCenterPanel::idle);

    // The tweeter row as wired (left output 1, right output 2), then the midwoofer with both on 1.
    ASSERT_TRUE (measureRow (panel, 0));
    tick (panel.rightList, { 0 });
    ASSERT_TRUE (measureRow (panel, 2));
    ASSERT_TRUE (panel.rowResult (2).valid);
    EXPECT_EQ (ChCenter::panText (ChannelCenterPanel::panPosition (panel.rowResult (2))), "+0%");
    EXPECT_EQ (panel.blendSourceRow(), 2);

    tick (panel.leftList, {});
    tick (panel.rightList, {});
    panel.playSubBlend();
    EXPECT_EQ (panel.blendStatus(), u8 ("좌우 출력 채널을 선택하세요."));
    tick (panel.leftList, { 0 });
    panel.playSubBlend();
    EXPECT_EQ (panel.blendStatus(), u8 ("서브우퍼 출력 채널을 선택하세요."));
    EXPECT_EQ (panel.getState(), ChannelCenterPanel::idle);
    EXPECT_FALSE (panel.isCallbackAdded());

    panel.subToggles[1]->setToggleState (true, juce::dontSendNotification);
    panel.blendButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (panel.isBlendMode());
    ASSERT_TRUE (runToIdle (panel));

    const auto& blend = panel.blendResult();
    ASSERT_TRUE (blend.valid);
    EXPECT_EQ (panel.blendStatus(), "");
    const float rise = ChCenter::blendRiseDb (blend);
    std::cout << "[ figures  ] blend rise " << rise << " dB, front " << ChCenter::frontFraction (rise) << std::endl;
    EXPECT_NEAR (rise, 20.0 * std::log10 (1.0 + std::pow (10.0, -7.69 / 20.0)), 0.02);
    EXPECT_NEAR (rise, 3.0, 0.1);
    EXPECT_NEAR (ChCenter::frontFraction (rise), 0.5f, 0.02f);
    EXPECT_EQ (ChCenter::blendLabel (ChCenter::blendPan ({ panel.rowResult (0), panel.rowResult (1), panel.rowResult (2), panel.rowResult (3) }), rise),
               "+0%, +3.0dB");
    EXPECT_TRUE (sessionHoldsTheRows (model, panel)) << "the tweeter and midwoofer rows; the blend is no row";

    // The picture: tweeter far left (7.69 dB louder on the left), midwoofer centred, the blend's dot
    // half-way up the plot.
    ZELLookAndFeel lookAndFeel;
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (MainComponent::standardWidth - MainComponent::railWidth - 2 * MainComponent::contentInsetX, 720);
    const auto r = viewpictures::render (panel.holder);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "channelcenter-after-blend"));
    panel.setLookAndFeel (nullptr);

    EXPECT_EQ (r.nonFiniteShapes, 0);
    const float trackRight = static_cast<float> (panel.holder.getWidth() - 364 + 232);
    const auto rowText = [&] (int row) { return juce::Rectangle<float> (trackRight + 8.0f, static_cast<float> (ChannelCenterPanel::rowTops[row]) + 19.0f, 90.0f, 30.0f); };
    EXPECT_TRUE (viewpictures::drewText (r, "-77%", rowText (0)));
    EXPECT_TRUE (viewpictures::drewText (r, "-", rowText (1)));
    EXPECT_TRUE (viewpictures::drewText (r, "+0%", rowText (2)));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("미드우퍼"), { 30.0f, 468.0f, 190.0f, 30.0f }));
    EXPECT_TRUE (viewpictures::drewText (r, "+0%, +3.0dB", { 232.0f, 860.0f, static_cast<float> (panel.holder.getWidth() - 264), 140.0f }));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("서브우퍼 블렌드 (앞/뒤)"), { 30.0f, 626.0f, 400.0f, 26.0f }));
}

//==================================================================================================
// Clicks while a run is under way are ignored, in a pass and in the pause; leaving the screen in
// the pause or the second pass unregisters the screen, empties the texts and leaves no one-sided
// result: a fresh row stays without a result, a measured one keeps its earlier reading.
TEST (ChannelCenterOnCar, IgnoredClicksAndInterruptedRuns)
{
    harness::EngineOnCar rig (pairCar (110.0, -3.0, 100.0, -3.0));
    SessionModel model;
    ChannelCenterPanel panel (rig.engine, model);

    tick (panel.leftList, {});
    panel.playDriver (3);
    EXPECT_EQ (panel.rowStatus (3), u8 ("좌우 출력 채널을 각각 하나 이상 선택하세요."));
    EXPECT_FALSE (panel.isCallbackAdded());
    tick (panel.leftList, { 0 });

    panel.playDriver (1);
    EXPECT_EQ (panel.rowStatus (1), u8 ("왼쪽 측정 중..."));
    EXPECT_TRUE (panel.isCallbackAdded());
    panel.playDriver (0);
    panel.playSubBlend();
    EXPECT_EQ (panel.getCurrentRow(), 1);
    EXPECT_EQ (panel.rowStatus (0), "");

    ASSERT_TRUE (pumpUntil ([&] { return panel.getState() == ChannelCenterPanel::pause; })) << "hang guard: no pause";
    EXPECT_EQ (panel.rowStatus (1), u8 ("전환 중..."));
    EXPECT_TRUE (panel.isCallbackAdded());
    panel.playDriver (2);
    EXPECT_EQ (panel.getCurrentRow(), 1);
    EXPECT_EQ (panel.getState(), ChannelCenterPanel::pause);

    panel.deactivate();
    EXPECT_EQ (panel.getState(), ChannelCenterPanel::idle);
    EXPECT_FALSE (panel.isCallbackAdded());
    EXPECT_FALSE (panel.isPlaying());
    EXPECT_FALSE (panel.isCapturing());
    EXPECT_EQ (panel.rowStatus (1), "");
    EXPECT_EQ (panel.rowStatus (3), "");
    EXPECT_FALSE (panel.rowResult (1).valid) << "one side alone is no result";
    EXPECT_TRUE (model.getChannelCentre().empty()) << "nor anything for the session";

    // Measured, then run again and left during the second pass: the earlier reading stays.
    ASSERT_TRUE (measureRow (panel, 1));
    const auto earlier = panel.rowResult (1);
    ASSERT_TRUE (earlier.valid);
    panel.playDriver (1);
    ASSERT_TRUE (pumpUntil ([&] { return panel.getState() == ChannelCenterPanel::secondPass; })) << "hang guard: no second pass";
    panel.deactivate();
    EXPECT_FALSE (panel.isCallbackAdded());
    EXPECT_TRUE (panel.rowResult (1).valid);
    EXPECT_EQ (panel.rowResult (1).delayDiffMs, earlier.delayDiffMs);
    EXPECT_EQ (panel.rowResult (1).levelDiffDb, earlier.levelDiffDb);
    EXPECT_TRUE (sessionHoldsTheRows (model, panel));
}

// A device that delivers its input far slower than it should never completes a pass: after the
// pass's length and two seconds more the run is given up, the screen says so and the earlier reading
// stays. Its blocks come a second apart, so the recorder, which only calls a device silent after
// three seconds without one, lets the screen's own limit decide.
TEST (ChannelCenterOnCar, APassWithoutInputTimesOut)
{
    harness::EngineOnCar rig (pairCar (110.0, -3.0, 100.0, -3.0));
    SessionModel model;
    ChannelCenterPanel panel (rig.engine, model);
    ASSERT_TRUE (measureRow (panel, 0));
    const auto earlier = panel.rowResult (0);
    ASSERT_TRUE (earlier.valid);

    auto* device = levelscreens::useFailingDevice (rig.engine);
    ASSERT_NE (device, nullptr);
    device->setBlockInterval (StimulusRecorder::silenceLimitMs / 3);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    panel.playDriver (0);
    ASSERT_EQ (panel.getState(), ChannelCenterPanel::firstPass);
    ASSERT_TRUE (runToIdle (panel));
    const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - started;
    std::cout << "[ figures  ] time-out after " << waitedMs << " ms" << std::endl;

    EXPECT_EQ (panel.rowStatus (0), ChCenter::Text::timedOut (false));
    EXPECT_FALSE (panel.isCallbackAdded());
    EXPECT_FALSE (panel.isCapturing());
    EXPECT_TRUE (panel.rowResult (0).valid);
    EXPECT_EQ (panel.rowResult (0).levelDiffDb, earlier.levelDiffDb);
    EXPECT_GE (waitedMs, 3000.0) << "given up well before the pass's length and two seconds (4.1 s)";

    // The notice reads whole under the row's track, in the warning colour.
    panel.setSize (1000, 700);
    const auto r = viewpictures::render (panel.holder);
    const auto notice = viewpictures::area (panel.rowStatusLabels[0], panel.holder);
    EXPECT_GT (notice.getY(), static_cast<float> (ChannelCenterPanel::rowTops[0] + 27 + 14 - 1));
    EXPECT_TRUE (viewpictures::drewText (r, ChCenter::Text::timedOut (false), notice));
    EXPECT_EQ (r.colourIn (notice), Palette::warning);

    // Leaving the screen clears the notice like any other status.
    panel.deactivate();
    EXPECT_EQ (panel.rowStatus (0), "");

    // A device a few times slower than its clock but steady (a loaded machine's late cycles) is
    // waited for past the time limit: the pass ends with its recording, not with the time-out.
    device->setBlockInterval (20);
    const auto slowStarted = juce::Time::getMillisecondCounterHiRes();
    panel.playDriver (0);
    ASSERT_EQ (panel.getState(), ChannelCenterPanel::firstPass);
    ASSERT_TRUE (pumpUntil ([&] { return panel.getState() != ChannelCenterPanel::firstPass; }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - slowStarted, 4200.0) << "the pass was not slower than its limit";
    EXPECT_NE (panel.rowStatus (0), ChCenter::Text::timedOut (false));
    panel.stopMeasurement();
}

// The takes' device policy, as a row shows it: a device without an input for the microphone is
// refused at once in the recorder's words, and one that goes away in the middle of a pass ends the
// run with its reason instead of waiting out the time limit. Either way the run leaves no one-sided
// result and the earlier reading stays.
TEST (ChannelCenterOnCar, ADeviceThatCannotServeOrGoesAwayEndsTheRunInTheRecordersWords)
{
    struct Case
    {
        const char* what;
        bool goesAwayMidPass;
        const char* says;
    };

    for (const auto& c : { Case { "no input", false, "마이크 입력 1번을 녹음해야 하는데 장치에 켜진 입력은 0개입니다 — 장치 화면에서 입력을 켜세요." },
                           Case { "the device goes away", true, "측정 중에 오디오 장치가 멈췄습니다 — 장치 연결을 확인하고 다시 측정하세요." } })
    {
        SCOPED_TRACE (c.what);
        harness::EngineOnCar rig (pairCar (110.0, -3.0, 100.0, -3.0));
        SessionModel model;
        ChannelCenterPanel panel (rig.engine, model);
        ASSERT_TRUE (measureRow (panel, 0));
        const auto earlier = panel.rowResult (0);

        testsupport::FailingAudioDevice* device = nullptr;
        if (c.goesAwayMidPass)
        {
            ASSERT_NE (device = levelscreens::useFailingDevice (rig.engine), nullptr);
        }
        else
        {
            auto setup = rig.manager().getAudioDeviceSetup();
            setup.useDefaultInputChannels = false;
            setup.inputChannels.clear();
            ASSERT_EQ (rig.manager().setAudioDeviceSetup (setup, true), "");
        }

        panel.playDriver (0);
        if (c.goesAwayMidPass)
        {
            ASSERT_EQ (panel.getState(), ChannelCenterPanel::firstPass) << panel.rowStatus (0);
            ASSERT_TRUE (pumpUntil ([&] { return panel.getRecorder().getRecordedSamples() > 0; }));
            device->failAsAServerThatWentAway();
            ASSERT_TRUE (runToIdle (panel));
        }

        EXPECT_EQ (panel.getState(), ChannelCenterPanel::idle);
        EXPECT_EQ (panel.rowStatus (0), u8 (c.says));
        EXPECT_FALSE (panel.isCallbackAdded());
        EXPECT_FALSE (panel.isCapturing());
        EXPECT_EQ (panel.rowResult (0).levelDiffDb, earlier.levelDiffDb);
        EXPECT_EQ (panel.rowResult (0).delayDiffMs, earlier.delayDiffMs);
        EXPECT_TRUE (sessionHoldsTheRows (model, panel));
    }
}

// The device never waits for the message thread. The message thread stays away from the loop while
// a pass is recorded, and the take completes on the device alone; in the pause it keeps the first
// pass's recording, reading it, for a second of audio while the device runs on. The row then reads
// its pair as it would have, every pass's arrival exact to the sample.
TEST (ChannelCenterOnCar, TheDeviceNeverWaitsForTheMessageThread)
{
    harness::EngineOnCar rig (pairCar (110.0, -3.0, 100.0, -3.0));
    SessionModel model;
    ChannelCenterPanel panel (rig.engine, model);

    heapwatch::DeviceThreadWatch watch;
    const harness::ScopedCallback attached (rig.manager(), watch);

    // Meanwhile the message thread asks what the screen's readers ask, as fast as it can: each used to
    // take a lock the device thread took too.
    panel.playDriver (0);
    ASSERT_EQ (panel.getState(), ChannelCenterPanel::firstPass);
    size_t asked = 0;
    ASSERT_TRUE (testsupport::waitFor ([&]
    {
        asked += panel.getCaptureCapacity() + panel.getBurst().size();
        return panel.getRecorder().getState() != StimulusRecorder::State::running;
    }, testsupport::hangGuardMs, 0)) << "hang guard: the take never ended";
    EXPECT_GT (asked, 0u);
    ASSERT_EQ (panel.getRecorder().getState(), StimulusRecorder::State::complete);

    ASSERT_TRUE (pumpUntil ([&] { return panel.getState() == ChannelCenterPanel::pause; }));
    {
        const auto& recording = panel.getRecorder().getMic();
        double energy = 0.0;
        const int target = watch.cyclesRun() + 48000 / carBlock;
        ASSERT_TRUE (testsupport::waitFor ([&]
        {
            for (const float v : recording)
                energy += static_cast<double> (v) * static_cast<double> (v);
            return watch.cyclesRun() >= target;
        }, testsupport::hangGuardMs, 0)) << "hang guard: the device stopped";
        EXPECT_GT (energy, 0.0);
    }

    ASSERT_TRUE (runToIdle (panel));
    ASSERT_TRUE (panel.rowResult (0).valid) << panel.rowStatus (0);
    EXPECT_NEAR (panel.rowResult (0).delayDiffMs, 10.0 * 1000.0 / 48000.0, 0.001);
    EXPECT_NEAR (panel.lastPassReading (true).delayMs, (110.0 + carBlock) * 1000.0 / 48000.0, 0.001);
    EXPECT_NEAR (panel.lastPassReading (false).delayMs, (100.0 + carBlock) * 1000.0 / 48000.0, 0.001);
}

//==================================================================================================
// At 64-sample blocks, a whole row measured: the device thread allocates nothing (the recording was
// reserved in full before each pass).
TEST (ChannelCenterOnCar, TheCallbackAllocatesNothingAt64SampleBlocks)
{
    harness::EngineOnCar rig (pairCar (110.0, -3.0, 100.0, -3.0));
    ASSERT_TRUE (setDevice (rig.manager(), 48000.0, 64));
    SessionModel model;
    ChannelCenterPanel panel (rig.engine, model);

    heapwatch::DeviceThreadWatch watch;
    const harness::ScopedCallback attached (rig.manager(), watch);
    ASSERT_TRUE (watch.runFor (20)) << "hang guard";

    ASSERT_TRUE (measureRow (panel, 0));
    ASSERT_TRUE (watch.runFor (20)) << "hang guard";
    EXPECT_EQ (watch.allocationsCounted(), 0);
    EXPECT_GT (watch.cyclesRun(), 2 * 100800 / 64);
    EXPECT_TRUE (panel.rowResult (0).valid);
    EXPECT_GE (panel.getCaptureCapacity(), static_cast<size_t> (panel.getCaptureTarget()));
    EXPECT_EQ (ChCenter::panText (ChannelCenterPanel::panPosition (panel.rowResult (0))), "+30%");
}

//==================================================================================================
TEST (ChannelCenterScreen, LayoutOfTheOutputListsAndButtons)
{
    // Eight outputs and a column of 200 px: two toggles a row in four rows, a list 96 px high in a
    // 48 px viewport.
    harness::EngineOnCar rig (pairCar (100.0, 0.0, 100.0, 0.0, 8));
    SessionModel model;
    ChannelCenterPanel panel (rig.engine, model);
    const int contentWidth = 2 * (200 + 22) + 32;
    panel.setSize (contentWidth + panel.mainViewport.getScrollBarThickness(), 600);

    EXPECT_EQ (panel.holder.getWidth(), contentWidth);
    EXPECT_EQ (panel.holder.getHeight(), ChannelCenterPanel::minHolderHeight);
    for (auto* list : { &panel.leftList, &panel.rightList })
    {
        ASSERT_EQ (list->toggles.size(), 8u);
        EXPECT_EQ (list->viewport.getHeight(), 48);
        EXPECT_EQ (list->content.getWidth(), 200);
        EXPECT_EQ (list->content.getHeight(), 96);
        EXPECT_EQ (list->toggles[3]->getBounds(), juce::Rectangle<int> (96, 24, 92, 24));
        EXPECT_EQ (list->toggles[7]->getBounds(), juce::Rectangle<int> (96, 72, 92, 24));
    }
    EXPECT_EQ (panel.leftList.viewport.getBounds(), juce::Rectangle<int> (30, 134, 200, 48));
    EXPECT_EQ (panel.rightList.viewport.getBounds(), juce::Rectangle<int> (222 + 24, 134, 200, 48));
    EXPECT_TRUE (panel.leftList.toggles[0]->getToggleState());
    EXPECT_TRUE (panel.rightList.toggles[1]->getToggleState());
    EXPECT_EQ (panel.selectedOutputs (true), std::vector<int> { 0 });
    EXPECT_EQ (panel.selectedOutputs (false), std::vector<int> { 1 });
    ASSERT_EQ (panel.subToggles.size(), 8u);
    EXPECT_TRUE (panel.selectedSubOutputs().empty());
    EXPECT_EQ (panel.subToggles[2]->getBounds(), juce::Rectangle<int> (232 + 184, 724, 88, 24));
    EXPECT_EQ (panel.subToggles[0]->getButtonText(), u8 ("출력 1"));
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ (panel.rowButtons[static_cast<size_t> (r)].getBounds(), juce::Rectangle<int> (32, ChannelCenterPanel::rowTops[r] + 30, 188, 32));
    EXPECT_EQ (panel.blendButton.getBounds(), juce::Rectangle<int> (32, 750, 188, 32));
    EXPECT_EQ (panel.rowButtons[0].getButtonText(), u8 ("재생"));

    // A row button starts its row.
    panel.rowButtons[2].triggerClick();
    testsupport::runPendingMessages();
    EXPECT_EQ (panel.getCurrentRow(), 2);
    EXPECT_EQ (panel.rowStatus (2), u8 ("왼쪽 측정 중..."));
    panel.deactivate();

    // Narrow: the pan track and the plot collapse without drawing anything that is not a number.
    panel.setSize (250, 600);
    const auto r = viewpictures::render (panel.holder);
    EXPECT_EQ (r.nonFiniteShapes, 0);
}

TEST (ChannelCenterScreen, OneOutputOrNoDeviceStillGivesTwoTogglesAndTheBurstAt48kHz)
{
    rig::CarConfig mono;
    mono.numOutputs = 1;
    mono.paths = { rig::PathConfig {} };
    harness::EngineOnCar rig (mono);
    ASSERT_EQ (rig.device()->getActiveOutputChannels().countNumberOfSetBits(), 1);
    {
        SessionModel model;
        ChannelCenterPanel panel (rig.engine, model);
        EXPECT_EQ (panel.leftList.toggles.size(), 2u);
        EXPECT_EQ (panel.rightList.toggles.size(), 2u);
        EXPECT_EQ (panel.subToggles.size(), 2u);
        EXPECT_EQ (panel.rightList.toggles[1]->getButtonText(), u8 ("출력 2"));
    }

    rig.manager().closeAudioDevice();
    SessionModel model;
    ChannelCenterPanel panel (rig.engine, model);
    EXPECT_EQ (panel.getSampleRate(), 48000.0);
    EXPECT_EQ (panel.getBurst().size(), 28800u);
    EXPECT_EQ (panel.leftList.toggles.size(), 2u);
    EXPECT_EQ (panel.getState(), ChannelCenterPanel::idle);
    EXPECT_FALSE (panel.isCallbackAdded());
}

} // namespace channel_center_panel_test
