#include "guide/flow/AutoContext.h"

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "session/document/SessionDocument.h"
#include "session/model/SessionModel.h"
#include "tests/session/SessionCompare.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace auto_context_test
{

// The guided mode's context made from a session model, the reference levels, the microphone
// correction and a device description alone, and every one of the 19 steps judged on it: no window,
// no screen and no main component.

namespace
{
    using State = AutoFlow::Verdict::State;

    const ChannelCatalogue& catalogue()
    {
        static const ChannelCatalogue defaults { juce::File() };
        return defaults;
    }

    // A take as the sweep screen stores one at 48 kHz with a 32768-point deconvolution: an impulse
    // of the given sign, a response flat from 20 Hz to 20 kHz with a crossover hump where the unit
    // plays (so the per-unit check has a deviation to find), and the level its normalisation took.
    Session::Measurement take (const char* id, const char* name, float delayMs, float levelDb, bool positive,
                               float lowHz, float highHz)
    {
        constexpr size_t bins = 16385;
        constexpr double rate = 48000.0;

        Session::Measurement m;
        m.id = id;
        m.name = name;
        m.colour = 0xff40a0e0u;
        m.ir.assign (12240, 0.0f);
        m.ir[240] = positive ? 1.0f : -1.0f;
        m.ir[241] = positive ? -0.3f : 0.3f;
        m.magDb.resize (bins);
        m.phaseDeg.resize (bins);

        for (size_t k = 0; k < bins; ++k)
        {
            const auto hz = static_cast<float> (k) * static_cast<float> (rate) / 32768.0f;
            const bool inBand = hz >= lowHz && hz <= highHz;
            m.magDb[k] = inBand ? (hz > 1000.0f && hz < 2000.0f ? 4.0f : 0.0f) : -30.0f;
            m.phaseDeg[k] = std::fmod (hz * 0.36f, 360.0f) - 180.0f;
        }

        m.sampleRate = rate;
        m.delayMs = delayMs;
        m.latencyMs = 3.0f;
        m.snrDb = 42.0f;
        m.polarityPositive = positive;
        m.polarityCertain = true;
        m.levelDb = levelDb;
        return m;
    }

    class AutoContextOfModel : public ::testing::Test
    {
    protected:
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("levels.settings") };
        MicCalibration calibration { levels };
        SessionModel model;
        AutoFlow::DeviceInfo device;

        AutoFlow::Context context() const { return AutoFlow::contextOf (model, levels, calibration, device); }

        // The verdict of the step with this key on the context made now.
        AutoFlow::Verdict judge (const juce::String& key) const
        {
            const auto index = AutoFlow::indexOf (key);
            EXPECT_GE (index, 0) << key;
            return AutoFlow::evaluate (AutoFlow::steps()[static_cast<size_t> (index)], context(), catalogue());
        }

        // A car as an installer leaves it halfway: the device open, the microphone calibrated, four
        // front units measured with their crossovers set, the right tweeter inverted and 0.40 ms
        // late, the car's noise read, a distortion sweep taken.
        void fillCar()
        {
            device = { true, 2, "UMC", 48000.0 };

            levels.micCalibrated = true;
            levels.micCalOffset = 118.0f;
            levels.outputRefDBFS = -20.0f;

            const auto flTw = take ("fl_tw", "FL Tweeter", 2.10f, 35.0f, true, 3000.0f, 20000.0f);
            const auto frTw = take ("fr_tw", "FR Tweeter", 2.50f, 34.5f, false, 3000.0f, 20000.0f);
            const auto flMw = take ("fl_mw", "FL Midwoofer", 2.30f, 35.2f, true, 60.0f, 3000.0f);
            const auto frMw = take ("fr_mw", "FR Midwoofer", 2.20f, 34.9f, true, 60.0f, 3000.0f);
            model.setResults ({ flTw, frTw, flMw, frMw });
            model.setBaseline ({ flTw, frTw, flMw, frMw });
            model.setEnabledChannels ({ "fl_tw", "fr_tw", "fl_mw", "fr_mw" });

            XoverSettings tweeter, midwoofer;
            tweeter.hpfHz = 3000.0f;
            midwoofer.hpfHz = 60.0f;
            midwoofer.lpfHz = 3000.0f;
            model.setCrossovers ({ { "fl_tw", tweeter }, { "fr_tw", tweeter }, { "fl_mw", midwoofer }, { "fr_mw", midwoofer } });

            // The per-unit check judges against the applied curve, not the one the target screen
            // shows now.
            model.setTarget ({ { 20.0f, 20000.0f }, { 3.0f, -3.0f } });
            model.setAppliedTarget ({ { 20.0f, 1000.0f, 20000.0f }, { 0.0f, 0.0f, 0.0f } });
            model.setNoise ({ true, 38.0f, true, true });

            Session::SweptDistortion distortion;
            distortion.channelName = u8 ("출력: 1");
            distortion.result.valid = true;
            distortion.result.worstThdPct = 0.8f;
            distortion.result.worstThdHz = 120.0f;
            distortion.result.worstRubPct = 0.05f;
            distortion.result.worstRubHz = 900.0f;
            distortion.result.noiseFloorPct = 0.01f;
            model.setDistortion (distortion);
        }
    };
}

TEST_F (AutoContextOfModel, EveryStepIsJudgedOnTheModelAlone)
{
    // What each step says of a fresh model and of the car above: a step whose check reads a part of
    // the model changes its verdict once that part is filled, so a part the context misses shows.
    // The car's headlines carry the model's own numbers.
    struct Case
    {
        const char* key;
        State fresh;
        State car;
        const char* carHeadline;
    };

    const Case cases[] = {
        { "prep", State::Warn, State::Warn, "시작 전 점검: 5 / 6 — 부족한 항목은 해당 단계에서 채웁니다." },
        { "device", State::Fail, State::Pass, "UMC  ·  48 kHz  ·  입력 2채널" },
        { "reflevel", State::Warn, State::Pass, "출력 기준 -20.0 dBFS · 마이크 보정 118.0 dB · 보정 곡선 없음" },
        { "noise", State::Unknown, State::Pass, "배경 소음 38.0 dB(A) — 측정하기 좋은 조건입니다." },
        { "channels", State::Fail, State::Pass, "4개 채널이 선택되었습니다." },
        { "xover", State::Fail, State::Pass, "4개 채널에 크로스오버가 설정되었습니다." },
        { "mic_near", State::Unknown, State::Unknown, "" },
        { "polarity", State::Fail, State::Fail, "역상 1개, 판정 불가 0개 — 고친 뒤 다시 측정하세요." },
        { "unitcheck", State::Fail, State::Pass, "왜율 정상 — 다음 채널로 넘어가세요." },
        { "mic_seat", State::Unknown, State::Unknown, "" },
        { "levelmatch", State::Warn, State::Pass, "채널 간 차이 7.0 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다)." },
        { "chtarget", State::Warn, State::Pass, "평균 87점. 유닛별 음색은 맞았습니다." },
        { "timealign", State::Fail, State::Warn, "아래 값을 DSP에 넣고, 넣은 뒤 다시 한 번 측정해 확인하세요." },
        { "chcenter", State::Unknown, State::Unknown, "" },
        { "xoversum", State::Unknown, State::Unknown, "" },
        { "leftright", State::Unknown, State::Pass, "좌/우 평균 레벨 차이 0.4 dB — 3 dB 안쪽입니다." },
        { "eq", State::Unknown, State::Unknown, "" },
        { "listen", State::Unknown, State::Unknown, "" },
        { "verify", State::Unknown, State::Unknown, "" },
    };

    ASSERT_EQ (AutoFlow::steps().size(), std::size (cases));

    std::vector<State> fresh;
    for (const auto& c : cases)
        fresh.push_back (judge (c.key).state);

    fillCar();

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.key);
        EXPECT_EQ (juce::String (AutoFlow::steps()[i].key), c.key) << "the table runs in step order";
        EXPECT_EQ (fresh[i], c.fresh);

        const auto v = judge (c.key);
        EXPECT_EQ (v.state, c.car);
        EXPECT_EQ (v.headline, u8 (c.carHeadline));
    }

    // The values to type come from the takes: the inverted right tweeter, and each unit delayed to
    // the right tweeter, the furthest (2.50 ms).
    EXPECT_EQ (judge ("polarity").lines, juce::StringArray (u8 ("FR Tweeter : 역상 → DSP에서 이 채널의 극성을 반전하세요")));
    EXPECT_EQ (judge ("timealign").lines,
               juce::StringArray (u8 ("기준(가장 먼 유닛): FR Tweeter  —  지연 0 ms 유지"),
                                  u8 ("FL Midwoofer : DSP 지연 0.20 ms 입력   (거리차 6.9 cm)"),
                                  u8 ("FL Tweeter : DSP 지연 0.40 ms 입력   (거리차 13.7 cm)"),
                                  u8 ("FR Midwoofer : DSP 지연 0.30 ms 입력   (거리차 10.3 cm)")));
}

TEST_F (AutoContextOfModel, TheSnapshotIsTheSessionsAndTheRestComesFromTheModelAndTheDevice)
{
    fillCar();
    levels.targetSPL = 82.0f;

    const auto c = context();
    EXPECT_EQ (sessiontest::differences (c.session, Session::snapshot (model, levels, calibration)), "");
    EXPECT_EQ (c.session.channels.size(), 4u);
    EXPECT_EQ (c.session.baseline.size(), 4u);

    EXPECT_TRUE (c.deviceOpen);
    EXPECT_EQ (c.inputChannels, 2);
    EXPECT_EQ (c.deviceName, "UMC");
    EXPECT_EQ (c.sampleRate, 48000.0);
    EXPECT_TRUE (c.noiseMeasured);
    EXPECT_EQ (c.noiseDb, 38.0f);
    EXPECT_TRUE (c.micCalibrated);
    EXPECT_EQ (c.micCalOffset, 118.0f);
    EXPECT_FALSE (c.micCurveLoaded);
    EXPECT_EQ (c.outputRefDBFS, -20.0f);
    EXPECT_EQ (c.enabledChannels, 4);
    EXPECT_EQ (c.crossoverCount, 4);
    EXPECT_EQ (c.crossovers.size(), 4u);
    EXPECT_EQ (c.targetFreqs, (std::vector<float> { 20.0f, 20000.0f }));
    EXPECT_EQ (c.targetDb, (std::vector<float> { 3.0f, -3.0f }));
    EXPECT_EQ (c.appliedTargetFreqs, (std::vector<float> { 20.0f, 1000.0f, 20000.0f }));
    EXPECT_EQ (c.appliedTargetDb, (std::vector<float> { 0.0f, 0.0f, 0.0f }));

    // A device that is not open reports nothing of itself, whatever the description holds.
    device.open = false;
    const auto closed = context();
    EXPECT_FALSE (closed.deviceOpen);
    EXPECT_EQ (closed.inputChannels, 0);
    EXPECT_TRUE (closed.deviceName.isEmpty());
    EXPECT_EQ (closed.sampleRate, 0.0);
}

// The worker's half: sources taken now make the context of now, on any thread, whatever the model
// is told afterwards.
TEST_F (AutoContextOfModel, SourcesKeepTheModelAsItWasWhenTaken)
{
    fillCar();
    const auto before = context();
    const auto sources = AutoFlow::sourcesOf (model, levels, calibration, device);

    // The installer measures again, switches a channel off and clears the baseline meanwhile.
    auto again = *model.findResult ("fr_tw");
    again.polarityPositive = true;
    again.magDb.assign (again.magDb.size(), -3.0f);
    model.setResult (again);
    model.setEnabledChannels ({ "fl_tw" });
    model.setBaseline ({});
    model.setNoise ({});

    AutoFlow::Context onWorker;
    std::thread worker ([&] { onWorker = AutoFlow::contextOf (*sources); });
    worker.join();

    EXPECT_EQ (sessiontest::differences (onWorker.session, before.session), "");
    EXPECT_EQ (onWorker.enabledChannels, 4);
    EXPECT_TRUE (onWorker.noiseMeasured);
    EXPECT_EQ (AutoFlow::evaluate (AutoFlow::steps()[static_cast<size_t> (AutoFlow::indexOf ("polarity"))], onWorker, catalogue()).state,
               State::Fail);

    // And sources taken now see the new take.
    const auto after = context();
    ASSERT_EQ (after.session.channels.size(), 4u);
    EXPECT_TRUE (after.session.channels[3].polarityPositive);
    EXPECT_TRUE (after.session.baseline.empty());
    EXPECT_EQ (after.enabledChannels, 1);
}

} // namespace auto_context_test
