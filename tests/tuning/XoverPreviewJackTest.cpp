// The crossover screen's preview over a real JACK server (dummy backend) with the simulated car as a
// JACK client: what the preview plays is what the screen draws.

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tuning/XoverPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace xover_preview_jack_test
{

namespace
{
    using XoverPreviewOverJack = harness::EngineOverJackTest;

    constexpr double fs = 48000.0; // the dummy servers run at 48 kHz

    size_t binOf (double hz) { return static_cast<size_t> (std::lround (hz * AudioEngine::analyserSize / fs)); }
}

TEST_F (XoverPreviewOverJack, TheEngineResponseIsThePlottedCurve)
{
    // One flat path: whatever the microphone hears beyond the generator is the preview's filters.
    ASSERT_TRUE (startCar (car, R"({ "paths": [ { "output": 1 } ] })"));
    ASSERT_TRUE (openEngineOn (car));
    ASSERT_EQ (engine.getSampleRate(), fs);
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();

    const auto& catalogue = ChannelCatalogue::instance().channels;
    ASSERT_FALSE (catalogue.empty());
    const auto channel = catalogue.front().id;

    SessionModel model;
    auto panel = std::make_unique<XoverPanel> (engine, model);
    panel->setSize (1080, 604);
    panel->setEnabledChannels ({ channel });
    ASSERT_EQ (panel->getCurrentChannel(), channel);

    // The values as the user sets them on the screen.
    panel->hpSlider.setValue (80.0, juce::sendNotificationSync);
    panel->hpSlopeBox.setSelectedId (4, juce::sendNotificationSync); // 24 dB/oct
    panel->hpTypeBox.setSelectedId (1, juce::sendNotificationSync);  // Linkwitz-Riley
    panel->lpSlider.setValue (3000.0, juce::sendNotificationSync);
    panel->lpSlopeBox.setSelectedId (3, juce::sendNotificationSync); // 18 dB/oct
    panel->lpTypeBox.setSelectedId (2, juce::sendNotificationSync);  // Butterworth
    panel->addBandButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel->peqRows.size() == 1; }));
    auto& row = *panel->peqRows.getUnchecked (0);
    row.freqSlider.setValue (2000.0, juce::sendNotificationSync);
    row.gainSlider.setValue (-4.0, juce::sendNotificationSync);
    row.qSlider.setValue (3.0, juce::sendNotificationSync);

    const auto& s = panel->channelSettings.at (channel);
    ASSERT_EQ (s.hpfHz, 80.0f);
    ASSERT_EQ (s.lpfSlope, 18);
    ASSERT_EQ (s.lpfType, 1);
    ASSERT_EQ (s.peq.size(), 1u);
    ASSERT_FLOAT_EQ (s.peq[0].gainDb, -4.0f);

    panel->previewButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel->isPreviewOn(); }));
    ASSERT_TRUE (engine.isOutputOn());
    ASSERT_TRUE (engine.isCrossoverEnabled());

    const auto curve = panel->getCurveDb();
    ASSERT_EQ (curve.size(), static_cast<size_t> (AudioEngine::analyserSize / 2 + 1));

    // Let the filters' start settle before the analyser's first frame.
    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.3));

    // As the engine's own transfer tests measure: until the analyser has a result, again when JACK
    // reported xruns meanwhile (up to three times), the last one checked either way. Across the
    // steep skirts of the high-pass each bin's estimate mixes its neighbours through the window
    // (some 2 dB apart at 44 Hz), and that error only averages away over many frames. The worst
    // bin, always below 65 Hz, was 0.19 to 0.26 dB off with 80 frames at 0.95 (the engine's EQ
    // transfer test) or 120 at 0.97, and 0.31-0.32 dB with xruns in every attempt on a loaded
    // machine; 300 at 0.99 brought it to 0.16 dB even with xruns, but took 50 s. 200 frames at 0.98
    // (about 99 kept, the first ones weighing under 2 %) are the middle ground, and a bin may be off
    // by 0.3 dB plus a tenth of the step to its neighbours: nothing on a flat stretch or at the dip,
    // 0.2 dB on the skirt at 44 Hz, where a wrong slope or corner would be off by several dB.
    engine.getTransferAnalyser().averaging = 0.98f;
    engine.getTransferAnalyser().minFrames = 200;
    TransferResult result;
    int xruns = 0;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto xrunsBefore = device->getXRunCount();
        engine.acquireTransferAnalyser();

        bool ready = false;
        const auto hangGuard = juce::Time::getMillisecondCounterHiRes() + 3 * harness::hangGuardMs;
        while (! ready && juce::Time::getMillisecondCounterHiRes() < hangGuard
               && harness::runDevice (engine.getDeviceManager(), AudioEngine::analyserSize))
            ready = engine.getTransferAnalyser().hasNewResult();

        result = engine.getTransferAnalyser().getResult();
        engine.releaseTransferAnalyser();
        ASSERT_TRUE (ready) << "no transfer result before the device stopped or the hang guard (three minutes) passed";

        xruns = device->getXRunCount() - xrunsBefore;
        if (xruns == 0)
            break;
    }

    RecordProperty ("xruns during the last measurement", xruns);
    ASSERT_TRUE (result.valid);
    ASSERT_EQ (result.magnitudeDb.size(), curve.size());

    int compared = 0;
    double worst = 0.0, worstHz = 0.0;
    juce::String outside;

    for (auto k = binOf (40.0); k <= binOf (10000.0); ++k)
    {
        if (curve[k] <= -30.0f)
            continue;

        const auto error = static_cast<double> (result.magnitudeDb[k] - curve[k]);
        const auto step = std::abs (static_cast<double> (curve[k + 1] - curve[k - 1])) / 2.0;
        const auto allowed = 0.3 + 0.1 * step;
        if (std::abs (error) > worst)
        {
            worst = std::abs (error);
            worstHz = static_cast<double> (k) * fs / AudioEngine::analyserSize;
        }
        ++compared;

        if (std::abs (error) > allowed)
            outside << juce::String (static_cast<double> (k) * fs / AudioEngine::analyserSize, 1) << " Hz: "
                    << juce::String (curve[k], 2) << " drawn, " << juce::String (result.magnitudeDb[k], 2)
                    << " played, " << juce::String (allowed, 2) << " dB allowed\n";
    }

    EXPECT_TRUE (outside.isEmpty()) << outside;
    RecordProperty ("largest deviation from the curve, milli-dB", static_cast<int> (std::lround (worst * 1000.0)));
    RecordProperty ("where, Hz", static_cast<int> (std::lround (worstHz)));
    EXPECT_GT (compared, 1500) << "most of 40 Hz to 10 kHz lies above -30 dB";

    // The band itself is heard: the dip at 2 kHz.
    EXPECT_NEAR (result.magnitudeDb[binOf (2000.0)], curve[binOf (2000.0)], 0.3);
    EXPECT_LT (curve[binOf (2000.0)], -4.0f);

    panel->deactivate();
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_FALSE (engine.isCrossoverEnabled());
    panel.reset();
}

} // namespace xover_preview_jack_test
