// The imaging screen in process: its layout and output lists, a whole left/right run on the
// simulated car, the controls through the sequence, the audition, the time limit of a pass, the
// device policy of its takes, a device that never waits for the message thread and callbacks that
// allocate nothing at 64-sample blocks.

#include "levels/ImagingPanel.h"

#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/levels/LevelScreens.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace imaging_panel_test
{

namespace
{
    using testsupport::pumpUntil;

    // The panel on a clock the test moves, so that a pass's time limit can pass without waiting.
    class ClockedPanel : public ImagingPanel
    {
    public:
        using ImagingPanel::ImagingPanel;
        using ImagingPanel::selectRegion;

        double clockMs = 0.0;

    protected:
        double nowMs() const override { return clockMs; }
    };

    // Left door on output 1 and right door on output 2, 24 samples and 2 dB apart.
    rig::CarConfig doorsCar (double rightGainDb = -3.0, double rightDelay = 120.0)
    {
        rig::CarConfig car;
        car.paths.push_back ({});
        car.paths.back().output = 0;
        car.paths.back().delaySamples = 96.0;
        car.paths.back().gainDb = -1.0;
        car.paths.push_back ({});
        car.paths.back().output = 1;
        car.paths.back().delaySamples = rightDelay;
        car.paths.back().gainDb = rightGainDb;
        car.noiseDbfs = -90.0;
        return car;
    }

    // Whether the session holds the verdict the screen draws: valid exactly while both sides are.
    ::testing::AssertionResult sessionHoldsTheVerdict (const SessionModel& model, const ImagingPanel& panel)
    {
        const auto& held = model.getImaging();
        const bool measured = panel.getLeft().valid && panel.getRight().valid;
        if (held.valid != measured)
            return ::testing::AssertionFailure() << "the session's verdict is " << (held.valid ? "" : "in") << "valid";

        const auto shown = panel.computeVerdict();
        if (measured && (held.headline != shown.headline || held.detail != shown.detail || held.position != shown.position))
            return ::testing::AssertionFailure() << "the session holds \"" << held.headline << "\", \"" << held.detail << "\" at "
                                                 << held.position << "; the screen shows \"" << shown.headline << "\", \""
                                                 << shown.detail << "\" at " << shown.position;
        return ::testing::AssertionSuccess();
    }

    // Runs a whole measurement of 2 s sweeps and waits until the screen is idle again.
    ::testing::AssertionResult measure (ImagingPanel& panel)
    {
        panel.durationBox.setSelectedId (2, juce::dontSendNotification);
        panel.startButton.triggerClick();
        testsupport::runPendingMessages();
        if (panel.getState() == ImagingPanel::idle)
            return ::testing::AssertionFailure() << "did not start: " << panel.statusLabel.getText();
        return pumpUntil ([&] { return panel.getState() == ImagingPanel::idle; });
    }
}

TEST (ImagingPanel, AreasFollowTheWidth)
{
    // Inner width 968: the band list 380 wide, the chart the rest less 16.
    auto a = ImagingPanel::layoutAreas (1000, 700);
    EXPECT_EQ (a.topRow, juce::Rectangle<int> (16, 16, 968, 46));
    EXPECT_EQ (a.outputCard, juce::Rectangle<int> (16, 78, 968, 96));
    EXPECT_EQ (a.hintRow, juce::Rectangle<int> (16, 182, 968, 18));
    EXPECT_EQ (a.stageBar, juce::Rectangle<int> (16, 622, 968, 30));
    EXPECT_EQ (a.verdictText, juce::Rectangle<int> (16, 656, 968, 28));
    EXPECT_EQ (a.auditionRow, juce::Rectangle<int> (16, 568, 968, 46));
    EXPECT_EQ (a.bandList, juce::Rectangle<int> (604, 208, 380, 352));
    EXPECT_EQ (a.chart, juce::Rectangle<int> (16, 208, 572, 352));

    // Below 760 px of inner width the list takes half of it.
    a = ImagingPanel::layoutAreas (700, 700);
    EXPECT_EQ (a.bandList.getWidth(), 334);
    EXPECT_EQ (a.chart.getWidth(), 668 - 334 - 16);

    // Far too small: nothing negative.
    a = ImagingPanel::layoutAreas (20, 100);
    for (const auto& r : { a.topRow, a.outputCard, a.hintRow, a.chart, a.bandList, a.auditionRow, a.stageBar, a.verdictText })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}

// Without a device both lists hold outputs 1 and 2, the left ticking 1 and the right 2; six
// outputs give six toggles per list, in two rows in a list narrower than 576 px.
TEST (ImagingPanel, OutputListsFollowTheDevice)
{
    {
        AudioEngine engine;
        SessionModel model;
        ImagingPanel panel (engine, model);
        ASSERT_EQ (panel.leftList.toggles.size(), 2u);
        ASSERT_EQ (panel.rightList.toggles.size(), 2u);
        EXPECT_EQ (panel.leftList.toggles[1]->getButtonText(), u8 ("출력 2"));
        EXPECT_EQ (panel.selectedOutputs (true), std::vector<int> { 0 });
        EXPECT_EQ (panel.selectedOutputs (false), std::vector<int> { 1 });

        // Nothing ticked on one side: nothing starts.
        panel.rightList.toggles[1]->setToggleState (false, juce::dontSendNotification);
        panel.startMeasurement();
        EXPECT_EQ (panel.getState(), ImagingPanel::idle);
        EXPECT_FALSE (panel.isRegistered());
        EXPECT_EQ (panel.statusLabel.getText(), u8 ("양쪽 출력 채널을 각각 하나 이상 선택하세요."));
    }

    auto car = doorsCar();
    car.numOutputs = 6;
    harness::EngineOnCar rig (car);
    SessionModel model;
    ImagingPanel panel (rig.engine, model);
    panel.setSize (1000, 700);
    ASSERT_EQ (panel.leftList.toggles.size(), 6u);
    ASSERT_EQ (panel.rightList.toggles.size(), 6u);
    EXPECT_EQ (panel.leftList.viewport.getWidth(), 464);
    EXPECT_EQ (panel.leftList.toggles[3]->getBounds(), juce::Rectangle<int> (288, 0, 92, 24));
    EXPECT_EQ (panel.leftList.toggles[4]->getBounds(), juce::Rectangle<int> (0, 24, 92, 24));
    EXPECT_EQ (panel.leftList.content.getHeight(), panel.leftList.viewport.getHeight());   // two rows fit: 54 >= 48
}

// Both doors through the car: the left 96 samples late at -1 dB, the right 120 at -3 dB, with
// the device's one block of latency on both. The arrivals are exact to the sample, so no block
// was played without being recorded or recorded before its sweep; the controls follow the
// sequence, and the bands follow the smoothing.
TEST (ImagingPanel, ARunOnTheCarReadsBothDoors)
{
    harness::EngineOnCar rig (doorsCar());
    SessionModel model;
    ClockedPanel panel (rig.engine, model);
    panel.setSize (1000, 700);

    EXPECT_EQ (panel.computeVerdict().headline, u8 ("측정 전"));
    EXPECT_TRUE (panel.startButton.isEnabled());
    EXPECT_FALSE (panel.stopButton.isEnabled());
    EXPECT_FALSE (panel.auditionLeftButton.isEnabled());
    EXPECT_EQ (panel.auditionLabel.getText(), u8 ("목록에서 대역을 고르면 그 주파수를 들려줍니다"));

    rig.engine.startOutput (1);
    panel.durationBox.setSelectedId (2, juce::dontSendNotification);
    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.isPreparingSweep(); })) << "the sweep, made on the worker";
    EXPECT_FALSE (rig.engine.isOutputOn());
    EXPECT_EQ (panel.getSweep().sweep.size(), 96000u);
    EXPECT_FALSE (panel.startButton.isEnabled());
    EXPECT_TRUE (panel.stopButton.isEnabled());
    EXPECT_TRUE (panel.isRegistered());

    ASSERT_TRUE (pumpUntil ([&] { return panel.getState() == ImagingPanel::switching; }));
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("전환 중..."));
    EXPECT_TRUE (panel.getLeft().valid);
    ASSERT_TRUE (pumpUntil ([&] { return panel.getState() == ImagingPanel::idle; }));
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("측정 완료"));
    EXPECT_FALSE (panel.isRegistered());

    const int block = rig.device()->getCurrentBufferSizeSamples();
    ASSERT_TRUE (panel.getLeft().valid && panel.getRight().valid);
    EXPECT_NEAR (panel.getLeft().arrivalMs, (96.0 + block) / 48.0, 1e-3);
    EXPECT_NEAR (panel.getRight().arrivalMs, (120.0 + block) / 48.0, 1e-3);

    const auto v = panel.computeVerdict();
    std::cout << "[ figures  ] " << v.detail << ", position " << v.position << std::endl;
    EXPECT_EQ (v.headline, u8 ("왼쪽으로 치우쳐 있습니다"));
    EXPECT_EQ (v.detail, u8 ("레벨차 2.0 dB (왼쪽이 큼)   ·   도달차 0.50 ms (왼쪽이 빠름)"));
    EXPECT_NEAR (v.position, -0.5f / 0.7f - 0.2f, 1e-3f);
    EXPECT_TRUE (model.getImaging().valid);
    EXPECT_TRUE (sessionHoldsTheVerdict (model, panel));

    ASSERT_EQ (panel.getRegions().size(), 1u);
    EXPECT_EQ (panel.getSelectedRegion(), 0);
    EXPECT_LE (panel.getRegions()[0].fromHz, 100.0f);
    EXPECT_GE (panel.getRegions()[0].toHz, 10000.0f);
    EXPECT_TRUE (panel.auditionLeftButton.isEnabled());
    EXPECT_FALSE (panel.auditionStopButton.isEnabled());
    EXPECT_TRUE (panel.auditionLabel.getText().endsWith (u8 (" Hz 사인파로 듣기")));

    // A click in the band list's title strip selects nothing; one on the first row selects it.
    panel.selectRegion (-1);
    panel.regionList->mouseDown (testsupport::mouseAt (*panel.regionList, { 60.0f, 30.0f }));
    EXPECT_EQ (panel.getSelectedRegion(), -1);
    EXPECT_FALSE (panel.auditionLeftButton.isEnabled());
    panel.regionList->mouseDown (testsupport::mouseAt (*panel.regionList, { 60.0f, 40.0f }));
    EXPECT_EQ (panel.getSelectedRegion(), 0);
    EXPECT_TRUE (panel.auditionLeftButton.isEnabled());

    // Finer smoothing: the same sides smoothed again, the bands found again, the first selected.
    panel.selectRegion (-1);
    panel.smoothingBox.setSelectedId (12, juce::sendNotificationSync);
    EXPECT_EQ (panel.getGrid().size(), 120u);
    EXPECT_EQ (panel.getLeft().smoothed.size(), 120u);
    ASSERT_FALSE (panel.getRegions().empty());
    EXPECT_EQ (panel.getSelectedRegion(), 0);
    EXPECT_TRUE (sessionHoldsTheVerdict (model, panel)) << "the verdict of the sides smoothed again";

    // The sine of the band on both sides keeps the screen registered until it is stopped.
    panel.auditionBothButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_EQ (panel.getAuditionMode(), 3);
    EXPECT_NEAR (panel.getAuditionFrequency(), std::sqrt (panel.getRegions()[0].fromHz * panel.getRegions()[0].toHz), 1e-2f);
    EXPECT_TRUE (panel.isRegistered());
    EXPECT_TRUE (panel.auditionStopButton.isEnabled());
    panel.auditionStopButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_EQ (panel.getAuditionMode(), 0);
    EXPECT_FALSE (panel.isRegistered());

    // Leaving the screen keeps the results.
    panel.deactivate();
    EXPECT_TRUE (panel.getLeft().valid);
    EXPECT_TRUE (panel.statusLabel.getText().isEmpty());
}

// Identical doors: the centre verdict and no band.
TEST (ImagingPanel, IdenticalDoorsAreCentred)
{
    harness::EngineOnCar rig (doorsCar (-1.0, 96.0));
    SessionModel model;
    ImagingPanel panel (rig.engine, model);
    ASSERT_TRUE (measure (panel));

    const auto v = panel.computeVerdict();
    EXPECT_EQ (v.headline, u8 ("중앙 - 대시보드 정중앙에서 들립니다"));
    EXPECT_EQ (Palette::colourOf (v.tone).getARGB(), 0xff3ddc97u);
    EXPECT_TRUE (panel.getRegions().empty());
    EXPECT_EQ (panel.getSelectedRegion(), -1);
    EXPECT_FALSE (panel.auditionLeftButton.isEnabled());
}

// A pass that does not end within its capture plus two seconds is given up: the screen returns to
// idle, says so, and shows the last complete run again. The device stays open and playing but
// delivers nothing; the screen's clock passes the limit long before the recorder would call the
// device silent.
TEST (ImagingPanel, APassWithoutInputIsGivenUpAndTheEarlierRunStays)
{
    harness::EngineOnCar rig (doorsCar());
    SessionModel model;
    ClockedPanel panel (rig.engine, model);
    ASSERT_TRUE (measure (panel));
    const auto before = panel.computeVerdict();
    ASSERT_EQ (before.headline, u8 ("왼쪽으로 치우쳐 있습니다"));

    ASSERT_TRUE (model.getImaging().valid);

    auto* device = levelscreens::useFailingDevice (rig.engine);
    ASSERT_NE (device, nullptr);
    device->fallSilent();
    ASSERT_TRUE (testsupport::waitFor ([&] { return device->isSilent(); })) << "hang guard";
    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.isPreparingSweep(); })) << "the sweep, made on the worker";
    ASSERT_EQ (panel.getState(), ImagingPanel::measuringLeft);
    EXPECT_FALSE (panel.getLeft().valid);
    EXPECT_FALSE (model.getImaging().valid) << "a new run takes the verdict it replaces away";

    // 2 s of sweep, 0.5 s after it, 2 s of grace.
    panel.clockMs += 4500.0;
    panel.timerCallback();
    EXPECT_EQ (panel.getState(), ImagingPanel::measuringLeft);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("왼쪽 측정 중..."));

    panel.clockMs += 1.0;
    panel.timerCallback();
    EXPECT_EQ (panel.getState(), ImagingPanel::idle);
    EXPECT_FALSE (panel.isCapturing());
    EXPECT_FALSE (panel.isRegistered());
    EXPECT_TRUE (panel.startButton.isEnabled());
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("시간 초과: 마이크 입력이 들어오지 않아 측정을 멈췄습니다. 이전 결과를 그대로 둡니다."));
    EXPECT_EQ (panel.computeVerdict().detail, before.detail);
    EXPECT_EQ (panel.getRegions().size(), 1u);
    EXPECT_EQ (panel.getSelectedRegion(), 0);
    EXPECT_TRUE (sessionHoldsTheVerdict (model, panel)) << "the earlier run's verdict back in the session";
}

// The takes' device policy, as the screen shows it: a run the device cannot serve is refused at
// once in the recorder's words, and a device that goes away in the middle of a side ends the run
// with its reason instead of waiting out the time limit. Either way the earlier run stays, in the
// screen and in the session.
TEST (ImagingPanel, ADeviceThatCannotServeOrGoesAwayEndsTheRunInTheRecordersWords)
{
    struct Case
    {
        const char* what;
        bool goesAwayMidSide;
        const char* says;
    };

    for (const auto& c : { Case { "no device open", false, "오디오 장치가 열려 있지 않습니다 — 장치 화면에서 오디오 장치를 고르세요." },
                           Case { "the device goes away", true, "측정 중에 오디오 장치가 멈췄습니다 — 장치 연결을 확인하고 다시 측정하세요." } })
    {
        SCOPED_TRACE (c.what);
        harness::EngineOnCar rig (doorsCar());
        SessionModel model;
        ImagingPanel panel (rig.engine, model);
        ASSERT_TRUE (measure (panel));
        const auto before = panel.computeVerdict();

        testsupport::FailingAudioDevice* device = nullptr;
        if (c.goesAwayMidSide)
            ASSERT_NE (device = levelscreens::useFailingDevice (rig.engine), nullptr);
        else
            rig.manager().closeAudioDevice();

        panel.startButton.triggerClick();
        testsupport::runPendingMessages();
        ASSERT_TRUE (pumpUntil ([&] { return ! panel.isPreparingSweep(); })) << "the sweep, made on the worker";
        if (c.goesAwayMidSide)
        {
            ASSERT_EQ (panel.getState(), ImagingPanel::measuringLeft) << panel.statusLabel.getText();
            ASSERT_TRUE (pumpUntil ([&] { return panel.recordedSamples() > 0; }));
            device->failAsAServerThatWentAway();
            ASSERT_TRUE (pumpUntil ([&] { return panel.getState() == ImagingPanel::idle; }));
        }

        EXPECT_EQ (panel.getState(), ImagingPanel::idle);
        EXPECT_EQ (panel.statusLabel.getText(), u8 (c.says));
        EXPECT_FALSE (panel.isRegistered());
        EXPECT_FALSE (panel.isCapturing());
        EXPECT_TRUE (panel.startButton.isEnabled());
        EXPECT_EQ (panel.computeVerdict().detail, before.detail);
        EXPECT_TRUE (sessionHoldsTheVerdict (model, panel));
    }
}

// The device never waits for the message thread. Held through a whole run, the lock over the
// sine's outputs touches neither side: the sides are the recorder's takes, and both doors read to
// the sample. Held while the sine plays, with the message thread out of the loop and reading the
// last side's recording all the while, it costs the sine its blocks but never the device one: the
// blocks keep coming, and the sine sounds again once the lock is let go.
TEST (ImagingPanel, TheDeviceNeverWaitsForTheMessageThread)
{
    harness::EngineOnCar rig (doorsCar());
    SessionModel model;
    ImagingPanel panel (rig.engine, model);
    {
        const juce::ScopedLock held (panel.getOutputLock());
        ASSERT_TRUE (measure (panel));
    }
    const int block = rig.device()->getCurrentBufferSizeSamples();
    ASSERT_TRUE (panel.getLeft().valid && panel.getRight().valid) << panel.statusLabel.getText();
    EXPECT_NEAR (panel.getLeft().arrivalMs, (96.0 + block) / 48.0, 1e-3);
    EXPECT_NEAR (panel.getRight().arrivalMs, (120.0 + block) / 48.0, 1e-3);
    ASSERT_FALSE (panel.getRegions().empty());

    // What the microphone hears, loudest sample since it was last reset.
    struct MicPeak final : juce::AudioIODeviceCallback
    {
        std::atomic<float> peak { 0.0f };
        std::atomic<int> blocks { 0 };
        std::atomic<bool> startAfresh { false };   // the next block forgets the peak so far

        void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOut; ++c)
                if (out[c] != nullptr)
                    std::fill (out[c], out[c] + n, 0.0f);
            float m = startAfresh.exchange (false) ? 0.0f : peak.load();
            if (numIn > 0 && in[0] != nullptr)
                for (int i = 0; i < n; ++i)
                    m = std::max (m, std::abs (in[0][i]));
            peak.store (m);
            ++blocks;
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    } mic;
    const harness::ScopedCallback listening (rig.manager(), mic);

    panel.auditionBand (3);
    {
        const juce::ScopedLock held (panel.getOutputLock());
        // The sine played before the lock was taken still reaches the microphone a block and the
        // path's delay later: four blocks counted from here, then the peak starts afresh.
        const int lockedAt = mic.blocks.load();
        ASSERT_TRUE (testsupport::waitFor ([&] { return mic.blocks.load() >= lockedAt + 4; })) << "hang guard";
        mic.startAfresh.store (true);
        ASSERT_TRUE (testsupport::waitFor ([&] { return ! mic.startAfresh.load(); })) << "hang guard";

        // A second of audio with the message thread away from the loop, as a long reading would keep it.
        const auto& recording = panel.getRecorder().getMic();
        double energy = 0.0;
        const int target = mic.blocks.load() + 48000 / block;
        ASSERT_TRUE (testsupport::waitFor ([&]
        {
            for (const float v : recording)
                energy += static_cast<double> (v) * static_cast<double> (v);
            return mic.blocks.load() >= target;
        }, testsupport::hangGuardMs, 0)) << "hang guard: the device stopped";
        EXPECT_GT (energy, 0.0);
        EXPECT_LT (mic.peak.load(), 0.001f) << "no sine while the lock is held";
    }

    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.2));
    EXPECT_GT (mic.peak.load(), 0.05f) << "the sine once the lock is let go";
    panel.stopAudition();
}

// A verdict the session already holds (a restored session) stays when a screen with no run of its
// own is made on it.
TEST (ImagingPanel, ANewScreenLeavesTheSessionsVerdict)
{
    AudioEngine engine;
    SessionModel model;
    model.setImaging ({ true, "headline", "detail", 0.25f });

    ImagingPanel panel (engine, model);
    EXPECT_TRUE (model.getImaging().valid);
    EXPECT_EQ (model.getImaging().headline, "headline");
    EXPECT_EQ (model.getImaging().position, 0.25f);
}

// Every block that plays the sweep also records: the first block of a pass carries the sweep's
// first samples on the left outputs only and is the recording's first block. The device is open
// but silent, and the test runs the take's callback itself.
TEST (ImagingPanel, TheFirstPlayingBlockIsTheFirstRecordedBlock)
{
    testsupport::EngineOnFailingDevice rig;
    auto& device = testsupport::deref (rig.device());
    device.fallSilent();
    ASSERT_TRUE (testsupport::waitFor ([&] { return device.isSilent(); })) << "hang guard";

    SessionModel model;
    ImagingPanel panel (rig.engine, model);
    panel.durationBox.setSelectedId (2, juce::dontSendNotification);
    panel.startMeasurement();
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.isPreparingSweep(); })) << "the sweep, made on the worker";
    ASSERT_TRUE (panel.isPlaying() && panel.isCapturing());
    EXPECT_EQ (panel.recordedSamples(), 0);

    constexpr int b = 64;
    std::vector<float> in (b, 0.25f), out0 (b, 9.0f), out1 (b, 9.0f);
    const float* inputs[] = { in.data() };
    float* outputs[] = { out0.data(), out1.data() };
    auto& take = panel.getRecorder();
    take.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, b, {});

    for (int i = 0; i < b; ++i)
    {
        EXPECT_EQ (out0[static_cast<size_t> (i)], 0.7f * panel.getSweep().sweep[static_cast<size_t> (i)]);
        EXPECT_EQ (out1[static_cast<size_t> (i)], 0.0f);
    }
    EXPECT_EQ (panel.recordedSamples(), b);

    panel.cancelMeasurement();
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("중지됨"));
    take.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, b, {});
    for (int i = 0; i < b; ++i)
        EXPECT_EQ (out0[static_cast<size_t> (i)], 0.0f);
}

// The band's sine, driven block by block with the device closed: it rises at full scale per 10 ms
// to 0.25 on the chosen side's outputs only, follows a press of another side at once, and falls
// silent with the stop.
TEST (ImagingPanel, TheBandSineRisesOnTheChosenSide)
{
    harness::EngineOnCar rig (doorsCar());
    SessionModel model;
    ClockedPanel panel (rig.engine, model);
    ASSERT_TRUE (measure (panel));
    ASSERT_FALSE (panel.getRegions().empty());
    rig.manager().closeAudioDevice();

    constexpr int b = 64;
    std::vector<float> in (b, 0.0f), out0 (b), out1 (b);
    const float* inputs[] = { in.data() };
    float* outputs[] = { out0.data(), out1.data() };
    const auto peak = [] (const std::vector<float>& x)
    {
        float m = 0.0f;
        for (const float v : x)
            m = std::max (m, std::abs (v));
        return m;
    };

    panel.auditionLeftButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_EQ (panel.getAuditionMode(), 1);
    EXPECT_TRUE (panel.auditionStopButton.isEnabled());

    panel.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, b, {});
    EXPECT_NEAR (peak (out0), static_cast<float> (b) / 480.0f, 0.01f);   // 480 samples from 0 to 1
    EXPECT_LE (peak (out0), static_cast<float> (b) / 480.0f);
    for (int block = 0; block < 2; ++block)
        panel.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, b, {});
    EXPECT_NEAR (peak (out0), 0.25f, 0.005f);
    EXPECT_EQ (peak (out1), 0.0f);

    panel.auditionBothButton.triggerClick();
    testsupport::runPendingMessages();
    panel.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, b, {});
    EXPECT_NEAR (peak (out0), 0.25f, 0.005f);
    EXPECT_EQ (out0, out1);

    // Nothing ticked on the left: the left sine plays nowhere, and can still be stopped.
    panel.leftList.toggles[0]->setToggleState (false, juce::dontSendNotification);
    panel.auditionLeftButton.triggerClick();
    testsupport::runPendingMessages();
    panel.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, b, {});
    EXPECT_EQ (peak (out0), 0.0f);
    EXPECT_EQ (peak (out1), 0.0f);
    EXPECT_TRUE (panel.auditionStopButton.isEnabled());

    panel.auditionBothButton.triggerClick();
    testsupport::runPendingMessages();
    panel.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, b, {});
    panel.stopAudition();
    EXPECT_FALSE (panel.isRegistered());
    panel.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, b, {});
    EXPECT_EQ (peak (out0), 0.0f);
    EXPECT_EQ (peak (out1), 0.0f);
}

// At 64-sample blocks nothing on the device thread allocates through both sides and a sine.
TEST (ImagingPanel, CallbackAllocatesNothingAt64SampleBlocks)
{
    harness::EngineOnCar rig (doorsCar());
    ASSERT_TRUE (harness::useBlockSize (rig.manager(), 64));

    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    SessionModel model;
    ImagingPanel panel (rig.engine, model);
    ASSERT_TRUE (measure (panel));
    ASSERT_TRUE (panel.getRight().valid);
    ASSERT_FALSE (panel.getRegions().empty());

    panel.auditionBand (3);
    ASSERT_TRUE (watch.runFor (200));
    panel.stopAudition();

    std::cout << "[ figures  ] " << watch.cyclesRun() << " device cycles of 64 samples watched" << std::endl;
    EXPECT_EQ (watch.allocationsCounted(), 0);
}

// A difference beyond the chart's range draws at the plot's edge while the read-out says the true
// value; zoomed out far enough, the curve comes back inside.
TEST (ImagingPanel, ALargeDifferenceIsClampedButReadTrue)
{
    harness::EngineOnCar rig (doorsCar (-21.0, 96.0));
    SessionModel model;
    ImagingPanel panel (rig.engine, model);
    ZELLookAndFeel lookAndFeel;
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (1000, 700);
    ASSERT_TRUE (measure (panel));

    const auto chart = ImagingPanel::layoutAreas (1000, 700).chart;
    const float x1k = static_cast<float> (chart.getX()) + static_cast<float> (chart.getWidth()) * static_cast<float> (std::log10 (50.0) / 3.0);
    panel.mouseMove (testsupport::mouseAt (panel, { x1k, static_cast<float> (chart.getCentreY()) }));

    auto r = viewpictures::render (panel);
    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (r.textIn (chart.toFloat()).contains ("+20.0dB")) << r.textIn (chart.toFloat());
    // The dot at the plot's top edge (the read-out box flipped below it).
    const int dotX = static_cast<int> (std::lround (x1k));
    bool dotAtTop = false;
    for (int dx = -4; dx <= 4 && ! dotAtTop; ++dx)
        dotAtTop = r.image.getPixelAt (dotX + dx, chart.getY() + 1) == juce::Colour (0xff4fd1ff);
    EXPECT_TRUE (dotAtTop);

    panel.zoomY (1.25f);
    panel.zoomY (1.25f);   // 18.75 dB
    panel.zoomY (1.25f);   // 23.4 dB
    EXPECT_NEAR (panel.getDbRange(), 23.4375f, 1e-4f);
    r = viewpictures::render (panel);
    EXPECT_TRUE (r.textIn (chart.toFloat()).contains ("+20.0dB"));
    EXPECT_TRUE (viewpictures::savePicture (r.image, "imaging-twenty-db-zoomed-out"));
    panel.setLookAndFeel (nullptr);
}

// The sides are analysed on the screen's worker and land on the message thread: the right side as
// shown is the analysis of its recording, smoothed as the screen smooths when the box changed while
// it ran.
TEST (ImagingPanel, TheSidesAnalysedOffTheMessageThreadReadAsTheirRecordings)
{
    harness::EngineOnCar rig (doorsCar());
    SessionModel model;
    ImagingPanel panel (rig.engine, model);
    ASSERT_TRUE (measure (panel));

    const auto direct = Imaging::analyseSide (panel.getRecorder().getMic(), panel.getSweep(), panel.getSampleRate(), 3, panel.getGrid());
    ASSERT_TRUE (direct.valid);
    EXPECT_EQ (panel.getRight().arrivalMs, direct.arrivalMs);
    EXPECT_EQ (panel.getRight().power, direct.power);
    EXPECT_EQ (panel.getRight().smoothed.size(), direct.smoothed.size());
    for (size_t i = 0; i < direct.smoothed.size(); ++i)
    {
        if (! std::isnan (direct.smoothed[i]))
        {
            EXPECT_EQ (panel.getRight().smoothed[i], direct.smoothed[i]) << "grid point " << i;
        }
    }
    EXPECT_TRUE (sessionHoldsTheVerdict (model, panel));

    // Again, with the right side held in its analysis while the smoothing goes to 1/12 octave.
    testsupport::HeldJob held (panel.getWorker());
    panel.startButton.triggerClick();
    ASSERT_TRUE (held.waitUntilHeld());
    held.release();
    ASSERT_TRUE (pumpUntil ([&] { return panel.getState() == ImagingPanel::switching; }));
    testsupport::HeldJob heldRight (panel.getWorker());
    ASSERT_TRUE (heldRight.waitUntilHeld());
    EXPECT_EQ (panel.getState(), ImagingPanel::measuringRight);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("오른쪽 측정 중...")) << "the screen says it is still at the side";
    panel.smoothingBox.setSelectedId (12, juce::sendNotificationSync);
    heldRight.release();
    ASSERT_TRUE (pumpUntil ([&] { return panel.getState() == ImagingPanel::idle; }));

    auto resmoothed = Imaging::analyseSide (panel.getRecorder().getMic(), panel.getSweep(), panel.getSampleRate(), 3, Imaging::displayGrid (3));
    Imaging::smoothSide (resmoothed, 12, panel.getGrid());
    ASSERT_EQ (panel.getRight().smoothed.size(), 120u);
    for (size_t i = 0; i < resmoothed.smoothed.size(); ++i)
    {
        if (! std::isnan (resmoothed.smoothed[i]))
        {
            EXPECT_EQ (panel.getRight().smoothed[i], resmoothed.smoothed[i]) << "grid point " << i;
        }
    }
    EXPECT_TRUE (sessionHoldsTheVerdict (model, panel));
}

// The two ways a run ends early: the stop button, and leaving the screen.
const std::pair<const char*, std::function<void (ImagingPanel&)>> waysToStop[] = {
    { "the stop button", [] (ImagingPanel& p) { p.stopButton.triggerClick(); testsupport::runPendingMessages(); } },
    { "leaving the screen", [] (ImagingPanel& p) { p.deactivate(); } },
};

// Stopping or leaving while a side is analysed returns without waiting for the
// analysis (it is still held when the call returns), and what the analysis finds never lands.
TEST (ImagingPanel, StoppingOrLeavingDuringAnAnalysisDropsIt)
{
    for (const auto& [name, stop] : waysToStop)
    {
        SCOPED_TRACE (name);
        harness::EngineOnCar rig (doorsCar());
        SessionModel model;
        ImagingPanel panel (rig.engine, model);
        testsupport::HeldJob held (panel.getWorker());

        panel.durationBox.setSelectedId (2, juce::dontSendNotification);
        panel.startButton.triggerClick();
        ASSERT_TRUE (held.waitUntilHeld());
        EXPECT_EQ (panel.getState(), ImagingPanel::measuringLeft);
        EXPECT_TRUE (panel.getWorker().isBusy());

        stop (panel);
        EXPECT_TRUE (panel.getWorker().isRunningJob()) << "returned only once the analysis had ended";
        EXPECT_FALSE (panel.getWorker().isBusy());
        EXPECT_EQ (panel.getState(), ImagingPanel::idle);
        EXPECT_TRUE (panel.startButton.isEnabled());

        held.release();
        ASSERT_TRUE (testsupport::waitFor ([&] { return ! panel.getWorker().isRunningJob(); })) << "hang guard";
        testsupport::runPendingMessages();
        EXPECT_FALSE (panel.getLeft().valid) << "the dropped analysis landed";
        EXPECT_EQ (panel.getState(), ImagingPanel::idle);
        EXPECT_FALSE (model.getImaging().valid);
    }
}

// The run's sweep is made on the worker before the left side's take: the screen says it measures
// the left side meanwhile and plays nothing, and the sweep it then plays is the one made directly.
// Stopping or leaving while it is made returns with the job still held, and no take starts after.
TEST (ImagingPanel, StoppingOrLeavingWhileTheSweepIsMadeDropsIt)
{
    for (const auto& [name, stop] : waysToStop)
    {
        SCOPED_TRACE (name);
        harness::EngineOnCar rig (doorsCar());
        SessionModel model;
        ImagingPanel panel (rig.engine, model);
        panel.durationBox.setSelectedId (2, juce::dontSendNotification);

        {
            testsupport::HeldJob held (panel.getSweepWorker());
            panel.startButton.triggerClick();
            ASSERT_TRUE (held.waitUntilHeld());
            EXPECT_EQ (panel.getState(), ImagingPanel::measuringLeft);
            EXPECT_EQ (panel.statusLabel.getText(), u8 ("왼쪽 측정 중..."));
            EXPECT_FALSE (panel.startButton.isEnabled());
            EXPECT_FALSE (panel.isCapturing()) << "no take before its sweep";
            held.release();
            ASSERT_TRUE (pumpUntil ([&] { return panel.isCapturing(); }));
        }
        const auto direct = generateLogSweep (panel.getSampleRate(), 2000, 20.0, 20000.0);
        EXPECT_EQ (panel.getSweep().sweep, direct.sweep);
        EXPECT_EQ (panel.getSweep().inverse, direct.inverse);
        panel.cancelMeasurement();

        testsupport::HeldJob held (panel.getSweepWorker());
        panel.startButton.triggerClick();
        ASSERT_TRUE (held.waitUntilHeld());
        stop (panel);
        EXPECT_TRUE (panel.getSweepWorker().isRunningJob()) << "returned only once the sweep was made";
        EXPECT_FALSE (panel.isPreparingSweep());
        EXPECT_EQ (panel.getState(), ImagingPanel::idle);
        EXPECT_TRUE (panel.startButton.isEnabled());

        held.release();
        ASSERT_TRUE (testsupport::waitFor ([&] { return ! panel.getSweepWorker().isRunningJob(); })) << "hang guard";
        testsupport::runPendingMessages();
        EXPECT_FALSE (panel.isCapturing()) << "the dropped sweep started a take";
        EXPECT_EQ (panel.getState(), ImagingPanel::idle);
    }
}

// Each side records into a buffer of its own that its analysis reads in place and the next run
// records into again: run after run, on a car whose right door changes between the runs, each side
// reads as its own take of that run (its arrival, and its analysis equal to that of its own
// recording), never as the other side's or the last run's.
TEST (ImagingPanel, EachSideReadsAsItsOwnTakeRunAfterRun)
{
    harness::EngineOnCar rig (doorsCar());
    SessionModel model;
    ImagingPanel panel (rig.engine, model);
    const int block = rig.device()->getCurrentBufferSizeSamples();

    const struct
    {
        double rightGainDb, rightDelay;
    } runs[] = { { -3.0, 120.0 }, { 2.0, 40.0 }, { -3.0, 120.0 } };

    const std::vector<float>* kept[2] = { nullptr, nullptr };
    for (size_t r = 0; r < std::size (runs); ++r)
    {
        SCOPED_TRACE ("run " + std::to_string (r + 1));
        ASSERT_TRUE (rig.changeCar (doorsCar (runs[r].rightGainDb, runs[r].rightDelay)));
        ASSERT_TRUE (measure (panel));
        ASSERT_TRUE (panel.getLeft().valid && panel.getRight().valid) << panel.statusLabel.getText();

        EXPECT_NEAR (panel.getLeft().arrivalMs, (96.0 + block) / 48.0, 1e-3);
        EXPECT_NEAR (panel.getRight().arrivalMs, (runs[r].rightDelay + block) / 48.0, 1e-3);

        const auto* leftRecording = panel.getRecording (true);
        const auto* rightRecording = panel.getRecording (false);
        ASSERT_TRUE (leftRecording != nullptr && rightRecording != nullptr);
        EXPECT_NE (leftRecording, rightRecording);
        EXPECT_EQ (&panel.getRecorder().getMic(), rightRecording) << "the right take recorded into the right side's buffer";
        if (r > 0)
        {
            EXPECT_EQ (leftRecording, kept[0]) << "the left side's buffer was made again";
            EXPECT_EQ (rightRecording, kept[1]) << "the right side's buffer was made again";
        }
        kept[0] = leftRecording;
        kept[1] = rightRecording;

        for (const bool leftSide : { true, false })
        {
            const auto own = Imaging::analyseSide (*panel.getRecording (leftSide), panel.getSweep(), panel.getSampleRate(), 3, panel.getGrid());
            const auto& shown = leftSide ? panel.getLeft() : panel.getRight();
            EXPECT_EQ (shown.arrivalMs, own.arrivalMs) << (leftSide ? "left" : "right");
            EXPECT_EQ (shown.power, own.power) << (leftSide ? "left" : "right");
        }
        EXPECT_TRUE (sessionHoldsTheVerdict (model, panel));
    }
}

// A side's analysis stopped while it runs still reads its recording: the next run records that side
// into a new buffer and leaves the one being read as it was, then keeps the new one.
TEST (ImagingPanel, ARecordingStillAnalysedIsNotRecordedOver)
{
    harness::EngineOnCar rig (doorsCar());
    SessionModel model;
    ImagingPanel panel (rig.engine, model);
    ASSERT_TRUE (measure (panel));

    testsupport::HeldJob held (panel.getWorker());
    panel.startButton.triggerClick();
    ASSERT_TRUE (held.waitUntilHeld());
    ASSERT_EQ (panel.getState(), ImagingPanel::measuringLeft);
    const auto* read = panel.getRecording (true);
    ASSERT_NE (read, nullptr);
    const auto before = *read;
    panel.stopButton.triggerClick();

    // The new run's left take ends while the stopped analysis still holds the worker.
    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (pumpUntil ([&]
    {
        return ! panel.isPreparingSweep() && panel.getRecorder().getState() == StimulusRecorder::State::complete;
    }));
    EXPECT_NE (panel.getRecording (true), read);
    EXPECT_TRUE (*read == before) << "the recording under analysis was recorded over";
    const auto* made = panel.getRecording (true);

    held.release();
    ASSERT_TRUE (pumpUntil ([&] { return panel.getState() == ImagingPanel::idle; }));
    ASSERT_TRUE (panel.getLeft().valid && panel.getRight().valid) << panel.statusLabel.getText();
    EXPECT_NEAR (panel.getLeft().arrivalMs, (96.0 + rig.device()->getCurrentBufferSizeSamples()) / 48.0, 1e-3);
    EXPECT_EQ (panel.getRecording (true), made);
}

} // namespace imaging_panel_test
