#pragma once

// What the channel target screen's tests on the simulated car share, in process and over JACK: the
// midrange the car plays (the engine's own crossover sections, optionally a dip), the screen with the
// crossover and target screens joined as the main component joins them, a sweep of the channel as
// the sweep screen measures it, and the live measurement ticked by audio.

#include "core/FilterSections.h"
#include "core/LogSweep.h"
#include "core/SpectrumAnalyser.h"
#include "core/TargetMatch.h"
#include "core/StimulusRecorder.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "timealign/sweep/SweepAnalysis.h"
#include "tuning/ChannelTargetPanel.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"
#include "tuning/XoverPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace chtargetcar
{
    constexpr double fs = 48000.0;
    constexpr long long samplesPerTick = 1584;   // 33 ms
    constexpr double tickSeconds = static_cast<double> (samplesPerTick) / fs;
    inline const juce::String midId { "mid" };

    // The engine's Linkwitz-Riley 24 high-pass at 300 Hz and low-pass at 5 kHz run over an impulse,
    // with a -6 dB, Q 2 peaking dip at 2 kHz when asked.
    inline std::vector<float> midrangeImpulse (bool dip)
    {
        constexpr int lr = static_cast<int> (XoverType::linkwitzRiley);
        CascadeSections hp, lp;
        const int nh = designCascade (hp, 300.0f, 24, lr, true, fs);
        const int nl = designCascade (lp, 5000.0f, 24, lr, false, fs);
        Biquad peak;
        designPeaking (peak, 2000.0f, -6.0f, 2.0f, fs);

        std::vector<float> ir (8192);
        for (size_t n = 0; n < ir.size(); ++n)
        {
            float x = n == 0 ? 1.0f : 0.0f;
            for (int i = 0; i < nh; ++i)
                x = hp[static_cast<size_t> (i)].process (x);
            for (int i = 0; i < nl; ++i)
                x = lp[static_cast<size_t> (i)].process (x);
            if (dip)
                x = peak.process (x);
            ir[n] = x;
        }
        return ir;
    }

    // The midrange on output 1 into the microphone, 2 ms away, over the car's pink noise.
    inline rig::CarConfig midrangeCar (const juce::File& fir, double noiseDbfs)
    {
        rig::CarConfig car;
        auto path = rigtest::speaker (0, 96.0);
        path.firFile = fir;
        car.paths.push_back (path);
        car.noiseDbfs = noiseDbfs;
        return car;
    }

    // A flat tweeter on output 1 as the shipped two-speaker car has it: 2.5 ms away, 3 dB down, a
    // faint 0.1 s cabin tail, the car's pink noise at -70 dBFS. Its sixth-octave levels ripple by
    // -4.8 .. +1.9 dB; read by slope alone that ripple made a band-pass of 77 .. 209 Hz.
    inline rig::CarConfig flatTweeterCar()
    {
        rig::CarConfig car;
        auto path = rigtest::speaker (0, 120.0, -3.0);
        path.t60Seconds = 0.1;
        path.tailLevelDb = -36.0;
        path.tailSeed = 1;
        car.paths.push_back (path);
        car.noiseDbfs = -70.0;
        return car;
    }

    // The screen on the model of a crossover screen that has the midrange's band and of a target
    // screen that applied "평탄", as the main component joins them.
    struct Screens
    {
        explicit Screens (AudioEngine& engine, ChannelCatalogue& catalogue)
            : panel (engine, model, catalogue), xover (engine, model), target (engine, model)
        {
            constexpr int lr = static_cast<int> (XoverType::linkwitzRiley);
            XoverSettings band;
            band.hpfHz = 300.0f;
            band.hpfSlope = 24;
            band.hpfType = lr;
            band.lpfHz = 5000.0f;
            band.lpfSlope = 24;
            band.lpfType = lr;
            xover.setSettings (midId, band);
            target.onTargetChanged = [this] (const std::vector<float>& f, const std::vector<float>& db) { panel.setTarget (f, db); };
            target.presetBox.setSelectedId (TargetCurves::flat, juce::sendNotificationSync);
            target.applyButton.triggerClick();
            testsupport::runPendingMessages();
            panel.setSize (1400, 860);
        }

        SessionModel model;   // the main component's, shared by its screens
        ChannelTargetPanel panel;
        XoverPanel xover;
        TargetPanel target;
    };

    // One sweep of an output (0-based, output 1 unless asked) as the sweep screen makes and analyses
    // it, as it stores the result in the model.
    inline std::optional<Session::Measurement> measureSweep (juce::AudioDeviceManager& manager, const juce::String& id = midId,
                                                             int output = 0)
    {
        constexpr int durationMs = 2000;
        const auto sweep = generateLogSweep (fs, durationMs, SweepAnalysis::startHz, SweepAnalysis::endHz);
        StimulusRecorder recorder (manager);
        StimulusRecorder::Take take;
        for (auto v : sweep.sweep)
            take.stimulus.push_back (v * SweepAnalysis::playbackAmplitude);
        take.outputs.setBit (output);
        take.silenceBefore = SweepAnalysis::preRollSamples (fs);
        take.length = SweepAnalysis::captureLength (fs, durationMs);
        take.micInput = 0;
        take.sampleRate = fs;
        if (! harness::record (recorder, take))
            return std::nullopt;

        const auto r = SweepAnalysis::analyse (recorder.getMic(), sweep, take.silenceBefore, true);
        if (! r.valid)
            return std::nullopt;

        Session::Measurement m;
        m.id = id;
        m.name = "Mid";
        m.colour = 0xfffbbf24;
        m.magDb = r.magnitudeDb;
        m.phaseDeg = r.phaseDeg;
        m.sampleRate = fs;
        m.snrDb = r.snrDb;
        m.levelDb = r.levelDb;
        return m;
    }

    // Runs the message loop until the screen's last rescore has landed.
    inline ::testing::AssertionResult scoreLanded (ChannelTargetPanel& panel)
    {
        return testsupport::landed (panel.getScoreWorker());
    }

    // Ticks the screen after every 33 ms of audio.
    inline ::testing::AssertionResult play (juce::AudioDeviceManager& manager, ChannelTargetPanel& panel, double seconds)
    {
        const auto ticks = static_cast<long long> (std::ceil (seconds / tickSeconds - 1e-9));
        for (long long t = 0; t < ticks; ++t)
        {
            if (auto r = harness::runDevice (manager, samplesPerTick); ! r)
                return r;
            panel.timerCallback();
        }
        return ::testing::AssertionSuccess();
    }

    // Presses play as a click does (the toggle flips, then its action) and stops the screen's own
    // timer at once: a click through the message loop could let that timer tick in between when
    // the machine is slow, and every frame must be one of the test's ticks.
    inline void pressPlay (ChannelTargetPanel& panel)
    {
        auto& button = panel.getPlayButton();
        button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
        button.onClick();
        panel.stopTimer();
    }

    // Play pressed, then ticks until the live entry of the selection has 36 frames: 20 of the car
    // alone and a little over the 30 the scoring needs.
    inline ::testing::AssertionResult measureLive (juce::AudioDeviceManager& manager, ChannelTargetPanel& panel)
    {
        pressPlay (panel);
        if (! panel.isRunning())
            return ::testing::AssertionFailure() << "the measurement did not start";

        const auto key = ChTarget::selectionKey (panel.getSelection());
        for (int tick = 0; tick < 200; ++tick)
        {
            if (auto r = play (manager, panel, tickSeconds); ! r)
                return r;
            const auto it = panel.getLiveEntries().find (key);
            if (it != panel.getLiveEntries().end() && it->second.frames >= 36)
                return scoreLanded (panel);
        }
        return ::testing::AssertionFailure() << "no 36 live frames in 200 ticks";
    }

    // How far the chart's trace strays from its overlay: the largest difference of their third-octave
    // levels from 100 Hz to 10 kHz; 1000 without a trace or an overlay.
    inline float traceOffTargetDb (const ChannelTargetPanel& panel)
    {
        const auto& chart = panel.getChart();
        const auto* trace = chart.getTrace (0);
        if (trace == nullptr || ! trace->active || trace->db.size() < 2 || ! chart.hasOverlay())
            return 1000.0f;
        const auto binHz = chart.getSampleRate() * 0.5 / static_cast<double> (trace->db.size() - 1);
        float worst = 0.0f;
        for (int i = 0; i <= 20; ++i)
        {
            const auto f = static_cast<float> (100.0 * std::pow (100.0, i / 20.0));
            const auto d = bandLevelDb (trace->db, binHz, f, 1.0f / 3.0f) - interpolateLinear (chart.getOverlayFreqs(), chart.getOverlayDb(), f);
            worst = std::max (worst, std::abs (d));
        }
        return worst;
    }

    inline viewpictures::Rendered savePicture (ChannelTargetPanel& panel, const char* name)
    {
        return viewpictures::saveScreenPicture (panel, name);
    }

    // In process: the engine on the car, the screens on the engine.
    struct Bench
    {
        explicit Bench (const rig::CarConfig& car) : rig (car), screens (rig.engine, catalogue), panel (screens.panel) {}

        ::testing::AssertionResult tick() { return chtargetcar::play (rig.manager(), panel, tickSeconds); }
        ::testing::AssertionResult play (double seconds) { return chtargetcar::play (rig.manager(), panel, seconds); }
        ::testing::AssertionResult measureLive() { return chtargetcar::measureLive (rig.manager(), panel); }
        std::optional<Session::Measurement> measureSweep (const juce::String& id = midId, int output = 0)
        {
            return chtargetcar::measureSweep (rig.manager(), id, output);
        }

        // Runs the device until the engine's input analyser holds a full frame, as it has long before
        // anyone presses play in the program, so that every tick from then on reads a spectrum. A
        // test that starts at once would miss its first ticks on a machine that starved the device
        // while the screens were being made.
        ::testing::AssertionResult analyserFilled()
        {
            return harness::runDevice (rig.manager(), AudioEngine::analyserSize + AudioEngine::analyserHop);
        }

        ChannelCatalogue catalogue { juce::File() };
        harness::EngineOnCar rig;
        Screens screens;
        ChannelTargetPanel& panel;
    };
}
