/*
 * Holds a table of hand-made snapshots and the exact verdict expected for each, and runs the table
 * through AutoFlow::evaluate in a single test. A row carries a check kind and a function that
 * fills a default AutoFlow::Context; the test applies that function, wraps the kind in a minimal
 * step and compares the state, headline and lines that come back. The small builders above the
 * table make measurements that are good by default, so a row spells out only what it wants to be
 * different. The rows share nothing but a constant channel catalogue, so they can be added,
 * removed or reordered freely. The wording is compared character for character, so a changed
 * message or rounding rule has to be changed here too.
 */
#include "guide/flow/AutoFlow.h"

#include "core/Utf8.h"
#include "tests/support/LatinWords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace auto_checks_test
{

// Every check kind on hand-made snapshots: the state, the headline and every line, exactly, since
// the installer types the numbers into the car's DSP.

namespace
{
    using State = AutoFlow::Verdict::State;

    // Built on the first call and then shared by the rows as a const reference, so no row can
    // alter the names another one sees. Expected lines such as "FL Midwoofer" for the id fl_mw
    // depend on these names.
    const ChannelCatalogue& catalogue()
    {
        // Constructed from a default juce::File, which names no file, so the expected names do not
        // depend on a catalogue saved on the machine running the test.
        static const ChannelCatalogue defaults { juce::File() };
        return defaults;
    }

    // Evaluates one check kind without the real step list. The step's texts are the same for every
    // row, so a difference between two verdicts can come only from the kind and the context.
    AutoFlow::Verdict run (int kind, const AutoFlow::Context& c)
    {
        // The empty braces give the fields not assigned below a defined value, so the verdict
        // cannot depend on leftover memory.
        AutoFlow::Step step {};
        step.key = "test";
        step.title = "";
        step.screen = "";
        step.guide = "";
        step.check = kind;
        return AutoFlow::evaluate (step, c, catalogue());
    }

    // A good take unless told otherwise: 40 dB SNR, no delay, and the polarity flags as
    // Measurement initialises them. The "all positive" row relies on those defaults meaning a
    // certain, positive polarity. The name is left unset too, so a row whose id is outside the
    // catalogue has to set one itself.
    Session::Measurement take (const char* id, float delayMs = 0.0f, float snrDb = 40.0f)
    {
        Session::Measurement m;
        m.id = id;
        m.delayMs = delayMs;
        m.snrDb = snrDb;
        return m;
    }

    // A flat curve whose 200 Hz .. 4 kHz level, at its true level, is levelDb: shown by the curve
    // reading `shape` dB and the take's own level making up the rest.
    Session::Measurement levelled (const char* id, float levelDb, float shape = 0.0f)
    {
        // Starts from a good take, so SNR and polarity cannot influence the level rows.
        auto m = take (id);
        // All points hold the same value, so the average over any band is exactly `shape`,
        // whichever points a check picks.
        m.magDb.assign (8193, shape);
        m.sampleRate = 48000.0;
        // Curve and level must add up to levelDb. With levelDb -12 and shape 33.5 the curve reads
        // 33.5 and the level becomes -45.5; with shape 0 they are 0 and -12. Both takes are truly
        // at -12 dB, so the row that pairs them expects a spread of 0.0 dB, which a check reading
        // the curves alone would miss by 33.5 dB.
        m.levelDb = levelDb - shape;
        return m;
    }
}

namespace
{
    // One row: what to set up and everything the verdict must then say. The fields are filled by
    // position in the table, so a new field belongs at the end, or all rows need editing. Texts
    // are kept as plain UTF-8 literals and pass through u8() only when they are compared.
    struct Case
    {
        // Shown by SCOPED_TRACE when the row fails, so it should be distinct enough to find the
        // row by.
        const char* what;
        int kind;
        // Receives a freshly constructed context and changes it in place. An empty lambda
        // therefore tests the default snapshot, and a plain function such as ready fits as well.
        std::function<void (AutoFlow::Context&)> setUp;
        State state;
        const char* headline;
        // The complete list in display order. Empty braces mean that the verdict must have no
        // lines, not that they go unchecked.
        std::vector<const char*> lines;
    };

    // Five floats in a row that the compiler cannot tell apart: each peak comes before its own
    // frequency, and the noise floor is last. A peak of 0 stands for nothing found above the
    // floor, which the expected lines word as being below the measuring limit instead of as 0.00%.
    void distortionResult (AutoFlow::Context& c, float thd, float thdHz, float rub, float rubHz, float floorPct)
    {
        // A reference, so the assignments land in the caller's context and not in a copy.
        auto& d = c.session.distortion;
        d.channelName = u8 ("출력: 2");
        d.result.valid = true;
        d.result.worstThdPct = thd;
        d.result.worstThdHz = thdHz;
        d.result.worstRubPct = rub;
        d.result.worstRubHz = rubHz;
        d.result.noiseFloorPct = floorPct;
    }

    // Fills what the six items of the preparation check look at. It serves directly as the set-up
    // of the "all six ready" row, and as a starting point for a row that then takes items away.
    void ready (AutoFlow::Context& c)
    {
        // The open device and the input count make up a single item: the "nothing ready" row has
        // two inputs but no open device, and still expects that item to be missing.
        c.deviceOpen = true;
        c.inputChannels = 2;
        c.micCurveLoaded = true;
        c.micCalibrated = true;
        // Any value used here must differ from 0, because a reference of 0 dBFS is expected to
        // count as not set.
        c.outputRefDBFS = -20.0f;
        c.enabledChannels = 4;
        // Equal to the channel count, so no channel lacks a filter. With enabledChannels set to 0
        // afterwards, the crossover item is expected to fail as well, although this count is still
        // 4; together with a reference of 0 that leaves 3 of 6.
        c.crossoverCount = 4;
    }


    // Rows are grouped by check kind, and many come in pairs on either side of a limit: an offset
    // of 59.9 warns where 60.0 passes, and Rub & Buzz of 3.01% fails where 3.00% passes. Noise is
    // judged as displayed, so 40.04 shows as 40.0 and still counts as good. In the distortion rows
    // the order of the tests matters too: a THD of 0.30% over a floor of 0.20% is too close to
    // judge, and that verdict wins even with Rub & Buzz at 5%.
    std::vector<Case> cases()
    {
        // How the expected numbers come about: distances are the delay times 34.3 cm per ms, so
        // 1.10 ms gives 37.73, shown as 37.7 cm. Level matching only turns down, towards the
        // quietest channel: for -10.0, -14.2 and -14.0 the first gets -4.2 dB, while the last,
        // only 0.2 dB above the quietest, stays as it is. Sides are compared by averaging
        // decibels: -19 and -21 give -20, which is 4.5 dB above -24.5; the centre subwoofer and
        // the unknown id in that row must not enter either average.
        return {
            // Kinds without a check.
            { "kind 0", 0, [] (auto&) {}, State::Unknown, "", {} },
            { "kind 13", 13, [] (auto&) {}, State::Unknown, "", {} },
            { "kind -1", -1, [] (auto&) {}, State::Unknown, "", {} },

            // 1 Device
            { "no device", 1, [] (auto&) {}, State::Fail, "오디오 장치가 열려 있지 않습니다.", { "준비 › 장치·마이크에서 드라이버와 장치를 선택하세요." } },
            { "open device without inputs", 1, [] (auto& c) { c.deviceOpen = true; c.sampleRate = 48000.0; },
              State::Fail, "입력 채널이 없습니다 — 마이크를 받을 수 없습니다.", { "입력이 있는 장치를 고르고, 마이크가 꽂힌 채널을 활성화하세요." } },
            { "44.1 kHz device", 1, [] (auto& c) { c.deviceOpen = true; c.inputChannels = 2; c.deviceName = "UMC"; c.sampleRate = 44100.0; },
              State::Pass, "UMC  ·  44.1 kHz  ·  입력 2채널", {} },
            { "48 kHz device", 1, [] (auto& c) { c.deviceOpen = true; c.inputChannels = 1; c.deviceName = "hw:1"; c.sampleRate = 48000.0; },
              State::Pass, "hw:1  ·  48 kHz  ·  입력 1채널", {} },

            // 2 Noise: a reading counts only when the screen took one with its generator off.
            { "no reading", 2, [] (auto& c) { c.micCalibrated = true; c.noiseDb = 45.0f; },
              State::Unknown, "검증 › 응답 분석(종합)에서 '시작'을 눌러 몇 초 재면 여기서 판정합니다.", {} },
            { "calibrated reading of exactly 0", 2, [] (auto& c) { c.micCalibrated = true; c.noiseMeasured = true; },
              State::Unknown, "검증 › 응답 분석(종합)에서 '시작'을 눌러 몇 초 재면 여기서 판정합니다.", {} },
            { "uncalibrated reading in dBFS", 2, [] (auto& c) { c.noiseMeasured = true; c.noiseDb = -80.0f; },
              State::Warn, "마이크 보정이 없어 절대 SPL로는 판정할 수 없습니다 (읽은 값 -80.0 dBFS).", { "귀로 판단하세요. 대화 소리가 편하게 들리는 정도면 측정 가능합니다." } },
            // The limits are the step's guide's, for an A-weighted reading, judged on the tenth shown.
            { "40.0 dB(A)", 2, [] (auto& c) { c.micCalibrated = true; c.noiseMeasured = true; c.noiseDb = 40.04f; },
              State::Pass, "배경 소음 40.0 dB(A) — 측정하기 좋은 조건입니다.", {} },
            { "40.1 dB(A)", 2, [] (auto& c) { c.micCalibrated = true; c.noiseMeasured = true; c.noiseDb = 40.1f; },
              State::Pass, "배경 소음 40.1 dB(A) — 측정할 수 있는 조건입니다 (40 dB(A) 이하면 좋은 조건).", { "엔진·공조를 끄고 문을 닫으면 더 낮출 수 있습니다." } },
            { "46 dB(A) is measurable, not good", 2, [] (auto& c) { c.micCalibrated = true; c.noiseMeasured = true; c.noiseDb = 46.0f; },
              State::Pass, "배경 소음 46.0 dB(A) — 측정할 수 있는 조건입니다 (40 dB(A) 이하면 좋은 조건).", { "엔진·공조를 끄고 문을 닫으면 더 낮출 수 있습니다." } },
            { "50.0 dB(A)", 2, [] (auto& c) { c.micCalibrated = true; c.noiseMeasured = true; c.noiseDb = 50.0f; },
              State::Pass, "배경 소음 50.0 dB(A) — 측정할 수 있는 조건입니다 (40 dB(A) 이하면 좋은 조건).", { "엔진·공조를 끄고 문을 닫으면 더 낮출 수 있습니다." } },
            { "50.1 dB(A)", 2, [] (auto& c) { c.micCalibrated = true; c.noiseMeasured = true; c.noiseDb = 50.1f; },
              State::Warn, "배경 소음 50.1 dB(A) — 50 dB(A)를 넘어 저역과 왜율 값이 흔들릴 수 있습니다.", { "가능하면 더 조용한 곳에서 다시 하세요." } },
            { "60.0 dB(A)", 2, [] (auto& c) { c.micCalibrated = true; c.noiseMeasured = true; c.noiseDb = 60.0f; },
              State::Warn, "배경 소음 60.0 dB(A) — 50 dB(A)를 넘어 저역과 왜율 값이 흔들릴 수 있습니다.", { "가능하면 더 조용한 곳에서 다시 하세요." } },
            { "60.1 dB(A)", 2, [] (auto& c) { c.micCalibrated = true; c.noiseMeasured = true; c.noiseDb = 60.1f; },
              State::Fail, "배경 소음 60.1 dB(A) — 60 dB(A)를 넘어 이 상태로는 측정값을 믿을 수 없습니다.",
              { "엔진·공조를 껐는지, 문이 모두 닫혔는지 확인하세요.", "주변이 시끄러우면 조용한 곳으로 차를 옮기세요." } },
            { "a C-weighted reading is not judged against A limits", 2,
              [] (auto& c) { c.micCalibrated = true; c.noiseMeasured = true; c.noiseDb = 38.0f; c.noiseWeighting = 'C'; },
              State::Unknown, "배경 소음 38.0 dB(C) — 기준(40 dB(A) 이하 좋음, 50 dB(A) 이하 측정 가능)은 A 가중 값입니다.",
              { "응답 분석(종합)의 가중치를 A로 두고 다시 재면 여기서 판정합니다." } },

            // 3 Reference: 60 and 130 dB themselves are accepted; uncalibrated ignores the offset.
            { "uncalibrated", 3, [] (auto& c) { c.micCalOffset = 500.0f; },
              State::Warn, "마이크 보정이 없습니다 — 절대 SPL은 믿을 수 없습니다.",
              { "캘리브레이터가 있으면 준비 › 기준 레벨에서 '마이크 보정'을 누르세요.", "없다면 이대로 진행해도 됩니다. 레벨 매칭·타임 얼라인·EQ는 상대값만으로 정확합니다." } },
            { "offset 60.0", 3, [] (auto& c) { c.micCalibrated = true; c.micCalOffset = 60.0f; c.outputRefDBFS = -20.0f; },
              State::Pass, "출력 기준 -20.0 dBFS · 마이크 보정 60.0 dB · 보정 곡선 없음", {} },
            { "offset 130.0 with a curve", 3, [] (auto& c) { c.micCalibrated = true; c.micCalOffset = 130.0f; c.micCurveLoaded = true; c.outputRefDBFS = -18.25f; },
              State::Pass, "출력 기준 -18.3 dBFS · 마이크 보정 130.0 dB · 보정 곡선 적용됨", {} },
            { "offset 59.9", 3, [] (auto& c) { c.micCalibrated = true; c.micCalOffset = 59.9f; },
              State::Warn, "마이크 보정값 59.9 dB는 일반적인 측정 마이크의 범위를 벗어납니다.", { "보통 70~110 dB 사이입니다. 캘리브레이터 레벨(94 dB)과 입력 게인을 확인하고 다시 보정하세요." } },
            { "offset 130.1", 3, [] (auto& c) { c.micCalibrated = true; c.micCalOffset = 130.1f; },
              State::Warn, "마이크 보정값 130.1 dB는 일반적인 측정 마이크의 범위를 벗어납니다.", { "보통 70~110 dB 사이입니다. 캘리브레이터 레벨(94 dB)과 입력 게인을 확인하고 다시 보정하세요." } },

            // 4 Channels, 5 Crossover
            { "no channel", 4, [] (auto&) {}, State::Fail, "선택된 채널이 없습니다.", { "준비 › 채널 구성에서 이 차에 달린 유닛을 켜세요." } },
            { "three channels", 4, [] (auto& c) { c.enabledChannels = 3; }, State::Pass, "3개 채널이 선택되었습니다.", {} },
            { "crossovers without channels", 5, [] (auto& c) { c.crossoverCount = 2; }, State::Fail, "채널을 먼저 선택하세요.", {} },
            { "3 of 4 with filters", 5, [] (auto& c) { c.enabledChannels = 4; c.crossoverCount = 3; },
              State::Warn, "1개 채널에 크로스오버가 설정되지 않았습니다.",
              { "서브우퍼처럼 LPF만 쓰는 채널은 이대로도 됩니다.", "트위터에 HPF가 없다면 반드시 지금 거세요 — 유닛이 상합니다." } },
            { "more filters than channels", 5, [] (auto& c) { c.enabledChannels = 4; c.crossoverCount = 6; },
              State::Pass, "6개 채널에 크로스오버가 설정되었습니다.", { "같은 값을 DSP에도 넣었는지 확인하세요." } },

            // 6 Polarity
            { "nothing measured", 6, [] (auto&) {}, State::Fail, "측정된 채널이 없습니다. 타임 얼라인먼트 › 측정에서 채널별로 스윕을 재생하세요.", {} },
            { "uncertain and inverted counts as uncertain only", 6,
              [] (auto& c)
              {
                  // 7.25 has an exact binary value, so it is a true half at one decimal. The
                  // expected 7.3 fixes the rounding as away from zero; rounding to even would
                  // print 7.2.
                  auto m = take ("fl_mw", 0.0f, 7.25f);
                  m.polarityCertain = false;
                  // Set in addition to the uncertain flag on purpose: a direction that cannot be
                  // trusted must not be reported as inverted, so the headline expects 0 inverted
                  // and 1 uncertain.
                  m.polarityPositive = false;
                  c.session.channels = { m, take ("fr_mw") };
              },
              State::Fail, "역상 0개, 판정 불가 1개 — 고친 뒤 다시 측정하세요.", { "FL Midwoofer : 판정 불가 (SNR 7.3 dB) — 출력을 올리고 다시 측정" } },
            { "two inverted, one uncertain, named by catalogue or own name", 6,
              [] (auto& c)
              {
                  // Two kinds of name meet here: fl_tw is shown by its catalogue name, while
                  // door_x is expected to appear under the name set on the take itself.
                  auto a = take ("fl_tw"), b = take ("door_x"), u = take ("fr_tw", 0.0f, 3.0f);
                  a.polarityPositive = false;
                  b.polarityPositive = false;
                  b.name = u8 ("도어 추가");
                  // Only the certainty is withdrawn; together with the low SNR of 3.0 dB this
                  // gives the line that asks for more output instead of a polarity change.
                  u.polarityCertain = false;
                  // The good fl_mw sits between the faulty channels to show that it gets no line
                  // and is not counted.
                  c.session.channels = { a, take ("fl_mw"), b, u };
              },
              State::Fail, "역상 2개, 판정 불가 1개 — 고친 뒤 다시 측정하세요.",
              { "FL Tweeter : 역상 → DSP에서 이 채널의 극성을 반전하세요", "도어 추가 : 역상 → DSP에서 이 채널의 극성을 반전하세요",
                "FR Tweeter : 판정 불가 (SNR 3.0 dB) — 출력을 올리고 다시 측정" } },
            { "all positive", 6, [] (auto& c) { c.session.channels = { take ("fl_mw"), take ("fr_mw") }; }, State::Pass, "2개 채널 모두 정상 극성입니다.", {} },

            // 7 Time alignment
            { "one channel", 7, [] (auto& c) { c.session.channels = { take ("fl_mw", 3.0f) }; }, State::Fail, "최소 두 개 채널을 측정해야 지연을 계산할 수 있습니다.", {} },
            { "3.20 and 2.10 ms", 7, [] (auto& c) { c.session.channels = { take ("fl_mw", 3.20f), take ("fr_mw", 2.10f) }; },
              State::Warn, "아래 값을 DSP에 넣고, 넣은 뒤 다시 한 번 측정해 확인하세요.",
              { "기준(가장 먼 유닛): FL Midwoofer  —  지연 0 ms 유지", "FR Midwoofer : DSP 지연 1.10 ms 입력   (거리차 37.7 cm)" } },
            { "reference later in the list, tie goes to the first", 7,
              [] (auto& c) { c.session.channels = { take ("fl_tw", 1.0f), take ("fl_mw", 2.5f), take ("fr_mw", 2.5f) }; },
              State::Warn, "아래 값을 DSP에 넣고, 넣은 뒤 다시 한 번 측정해 확인하세요.",
              { "기준(가장 먼 유닛): FL Midwoofer  —  지연 0 ms 유지", "FL Tweeter : DSP 지연 1.50 ms 입력   (거리차 51.5 cm)",
                "FR Midwoofer : DSP 지연 0.00 ms 입력   (거리차 0.0 cm)" } },
            { "9.5 ms is 325.85 cm, a half read away from zero", 7, [] (auto& c) { c.session.channels = { take ("fl_mw", 10.0f), take ("fr_mw", 19.5f) }; },
              State::Warn, "아래 값을 DSP에 넣고, 넣은 뒤 다시 한 번 측정해 확인하세요.",
              { "기준(가장 먼 유닛): FR Midwoofer  —  지연 0 ms 유지", "FL Midwoofer : DSP 지연 9.50 ms 입력   (거리차 325.9 cm)" } },
            { "equal delays", 7, [] (auto& c) { c.session.channels = { take ("fl_mw", 2.0f), take ("fr_mw", 2.0f) }; },
              State::Pass, "모든 채널의 도달 시간이 0.05 ms 안으로 맞았습니다. 정렬 완료입니다.",
              { "기준(가장 먼 유닛): FL Midwoofer  —  지연 0 ms 유지", "FR Midwoofer : DSP 지연 0.00 ms 입력   (거리차 0.0 cm)" } },
            { "a noisy channel fails although the delays agree", 7, [] (auto& c) { c.session.channels = { take ("fl_mw", 2.0f), take ("fr_mw", 2.0f, 9.9f) }; },
              State::Fail, "SNR이 9.9 dB까지 떨어진 채널이 있습니다 — 이 값은 믿을 수 없습니다.",
              { "출력을 올리거나 주변 소음을 줄이고 다시 측정하세요.", "기준(가장 먼 유닛): FL Midwoofer  —  지연 0 ms 유지",
                "FR Midwoofer : DSP 지연 0.00 ms 입력   (거리차 0.0 cm)" } },
            { "re-measurement 1.20 -> 0.30", 7,
              [] (auto& c)
              {
                  // The earlier run has a spread of 3.20 - 2.00 = 1.20 ms, the first number in the
                  // expected headline.
                  c.session.baseline = { take ("fl_mw", 3.20f), take ("fr_mw", 2.00f) };
                  // Now 3.20 - 2.90 = 0.30 ms remains. Since the delay already entered is part of
                  // this measurement, the line must say to add 0.30 to the present value; entering
                  // 0.30 in its place would undo the earlier correction.
                  c.session.channels = { take ("fl_mw", 3.20f), take ("fr_mw", 2.90f) };
              },
              State::Warn, "재측정: 정렬 오차 1.20 → 0.30 ms. 남은 값만 지금 값에 더하고 한 번 더 측정하세요.",
              { "기준(가장 먼 유닛): FL Midwoofer  —  지연 0 ms 유지", "FR Midwoofer : 현재 DSP 지연에 +0.30 ms 입력   (거리차 10.3 cm)" } },
            { "1.16 against 1.20 is no re-measurement", 7,
              [] (auto& c)
              {
                  // The same baseline as in the row above, so the two rows differ only in how much
                  // the new run has improved.
                  c.session.baseline = { take ("fl_mw", 3.20f), take ("fr_mw", 2.00f) };
                  // The spread goes from 1.20 to 3.16 - 2.00 = 1.16 ms. A gain of 0.04 ms is too
                  // small to show that a delay was entered, so the full 1.16 ms is expected as a
                  // value to enter, not as one to add.
                  c.session.channels = { take ("fl_mw", 3.16f), take ("fr_mw", 2.00f) };
              },
              State::Warn, "아래 값을 DSP에 넣고, 넣은 뒤 다시 한 번 측정해 확인하세요.",
              { "기준(가장 먼 유닛): FL Midwoofer  —  지연 0 ms 유지", "FR Midwoofer : DSP 지연 1.16 ms 입력   (거리차 39.8 cm)" } },

            // 8 Level match, at the takes' true levels.
            { "levels -10.0, -14.2, -14.0", 8,
              [] (auto& c) { c.session.channels = { levelled ("fl_tw", -10.0f), levelled ("fl_mw", -14.2f), levelled ("fr_mw", -14.0f) }; },
              State::Pass, "채널 간 차이 4.2 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).",
              { "FL Tweeter : DSP 게인 -4.2 dB", "FL Midwoofer : 그대로 (기준)", "FR Midwoofer : 그대로 (기준)" } },
            { "equal levels whose curves were normalised differently", 8,
              [] (auto& c) { c.session.channels = { levelled ("fl_tw", -12.0f, 33.5f), levelled ("fl_mw", -12.0f, 0.0f) }; },
              State::Pass, "채널 간 차이 0.0 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).",
              { "FL Tweeter : 그대로 (기준)", "FL Midwoofer : 그대로 (기준)" } },
            { "spread above 10 dB", 8, [] (auto& c) { c.session.channels = { levelled ("fl_mw", -3.0f), levelled ("fr_mw", -13.5f) }; },
              State::Warn, "채널 간 차이가 10.5 dB입니다 — 10 dB가 넘으면 DSP 게인만으로 맞추기보다 앰프 게인이나 유닛 배치를 먼저 확인하세요.",
              { "FL Midwoofer : DSP 게인 -10.5 dB", "FR Midwoofer : 그대로 (기준)" } },
            { "a take without its level is left out", 8,
              [] (auto& c)
              {
                  // At -30 dB this channel would be 27 dB below the other one, so if it were
                  // counted the verdict would be the warning about a spread above 10 dB.
                  auto old = levelled ("fr_mw", -30.0f);
                  // Empties the optional level but keeps the curve, which shows that a curve alone
                  // does not make a take usable for level matching.
                  old.levelDb.reset();
                  // Leaves one usable channel, and a single level has nothing to be matched to,
                  // hence the verdict that there is no data yet.
                  c.session.channels = { levelled ("fl_mw", -3.0f), old };
              },
              State::Warn, "자동 계산할 스윕 데이터가 아직 없습니다.",
              { "레벨 매칭 › 채널별 화면의 미터를 보며 직접 맞춰도 됩니다.",
                "타임 얼라인먼트 단계에서 채널별 스윕을 측정하고 나면, 이 단계로 돌아왔을 때 넣을 값을 자동으로 계산해 줍니다." } },

            // 9 Left/right
            { "left only", 9, [] (auto& c) { c.session.channels = { levelled ("fl_mw", -20.0f), levelled ("fl_tw", -20.0f) }; },
              State::Unknown, "좌/우 채널이 모두 측정되면 여기서 자동으로 비교합니다.", {} },
            { "left 4.5 dB louder", 9,
              [] (auto& c) { c.session.channels = { levelled ("fl_mw", -19.0f), levelled ("fl_tw", -21.0f), levelled ("fr_mw", -24.5f), levelled ("sub_c", 0.0f), levelled ("x_unknown", 10.0f) }; },
              State::Warn, "좌/우 평균 레벨 차이가 4.5 dB입니다.",
              { "왼쪽이 더 큽니다 — DSP에서 왼쪽 그룹을 4.5 dB 내리세요.", "레벨을 맞춰도 남는 차이는 유닛 위치와 반사 때문입니다. 좁은 딥은 EQ로 메우지 마세요." } },
            { "right louder", 9, [] (auto& c) { c.session.channels = { levelled ("fl_mw", -24.0f), levelled ("fr_mw", -20.0f) }; },
              State::Warn, "좌/우 평균 레벨 차이가 4.0 dB입니다.",
              { "오른쪽이 더 큽니다 — DSP에서 오른쪽 그룹을 4.0 dB 내리세요.", "레벨을 맞춰도 남는 차이는 유닛 위치와 반사 때문입니다. 좁은 딥은 EQ로 메우지 마세요." } },
            { "exactly 3.0 dB", 9, [] (auto& c) { c.session.channels = { levelled ("fl_mw", -20.0f), levelled ("fr_mw", -23.0f) }; },
              State::Pass, "좌/우 평균 레벨 차이 3.0 dB — 3 dB 안쪽입니다.", {} },

            // 11 Distortion
            { "no result", 11, [] (auto&) {}, State::Fail, "왜율 측정 결과가 없습니다. 왜율 › 전 대역에서 채널별로 측정하세요.", {} },
            { "near the floor wins over rub & buzz", 11, [] (auto& c) { distortionResult (c, 0.30f, 1250.0f, 5.0f, 523.25f, 0.20f); },
              State::Warn, "왜율이 측정 한계(0.20%)에 가깝습니다 — 이 값으로는 판단할 수 없습니다.",
              { "측정 채널: 출력: 2", "최대 THD 0.30% @ 1.25 kHz", "Rub & Buzz 5.00% @ 523 Hz", "출력을 올리거나 마이크를 유닛에 더 가까이 두고 다시 측정하세요." } },
            { "rub & buzz of exactly 3.00 does not fail", 11, [] (auto& c) { distortionResult (c, 2.0f, 80.0f, 3.0f, 2000.0f, 0.1f); },
              State::Pass, "왜율 정상 — 다음 채널로 넘어가세요.", { "측정 채널: 출력: 2", "최대 THD 2.00% @ 80 Hz", "Rub & Buzz 3.00% @ 2 kHz" } },
            { "rub & buzz above 3", 11, [] (auto& c) { distortionResult (c, 2.0f, 80.0f, 3.01f, 2000.0f, 0.1f); },
              State::Fail, "Rub & Buzz가 3.01%입니다 — 유닛이나 트림에서 물리적인 잡음이 납니다.",
              { "측정 채널: 출력: 2", "최대 THD 2.00% @ 80 Hz", "Rub & Buzz 3.01% @ 2 kHz", "해당 주파수를 재생하며 도어 트림·그릴·배선을 손으로 눌러 확인하세요.",
                "유닛 자체 문제라면 크로스오버를 올려도 사라지지 않습니다." } },
            { "THD of exactly 10.00 passes", 11, [] (auto& c) { distortionResult (c, 10.0f, 60.0f, 1.0f, 100.0f, 0.1f); },
              State::Pass, "왜율 정상 — 다음 채널로 넘어가세요.", { "측정 채널: 출력: 2", "최대 THD 10.00% @ 60 Hz", "Rub & Buzz 1.00% @ 100 Hz" } },
            { "THD above 10", 11, [] (auto& c) { distortionResult (c, 12.5f, 60.0f, 1.0f, 100.0f, 0.1f); },
              State::Warn, "최대 THD 12.50% — 유닛이 무리하고 있습니다.",
              { "측정 채널: 출력: 2", "최대 THD 12.50% @ 60 Hz", "Rub & Buzz 1.00% @ 100 Hz", "크로스오버 단계로 돌아가 이 채널의 크로스오버를 올리거나 슬로프를 가파르게 하고 다시 측정하세요." } },
            { "clean: nothing above a low floor", 11, [] (auto& c) { distortionResult (c, 0.0f, 0.0f, 0.0f, 0.0f, 0.35f); },
              State::Pass, "왜율이 측정 한계(0.35%) 아래입니다 — 다음 채널로 넘어가세요.",
              { "측정 채널: 출력: 2", "최대 THD 측정 한계 이하", "Rub & Buzz 측정 한계 이하" } },
            { "clean at a floor of exactly 1 %", 11, [] (auto& c) { distortionResult (c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f); },
              State::Pass, "왜율이 측정 한계(1.00%) 아래입니다 — 다음 채널로 넘어가세요.",
              { "측정 채널: 출력: 2", "최대 THD 측정 한계 이하", "Rub & Buzz 측정 한계 이하" } },
            { "nothing above a high floor", 11, [] (auto& c) { distortionResult (c, 0.0f, 0.0f, 0.0f, 0.0f, 1.5f); },
              State::Warn, "왜율이 측정 한계(1.50%)에 가깝습니다 — 이 값으로는 판단할 수 없습니다.",
              { "측정 채널: 출력: 2", "최대 THD 측정 한계 이하", "Rub & Buzz 측정 한계 이하", "출력을 올리거나 마이크를 유닛에 더 가까이 두고 다시 측정하세요." } },

            // 12 Preparation
            { "all six ready", 12, ready, State::Pass, "시작 전 점검: 6 / 6 — 바로 측정할 수 있습니다.",
              { "[준비됨] 오디오 장치와 마이크 입력 준비됨", "[준비됨] 마이크 보정 파일 적용됨", "[준비됨] 마이크 감도(SPL) 보정됨", "[준비됨] 출력 기준 레벨 정해짐",
                "[준비됨] 측정할 채널 지정됨", "[준비됨] 모든 채널에 크로스오버 설정됨" } },
            { "0 dBFS is no reference; no channels misses items 5 and 6", 12,
              [] (auto& c) { ready (c); c.outputRefDBFS = 0.0f; c.enabledChannels = 0; },
              State::Warn, "시작 전 점검: 3 / 6 — 부족한 항목은 해당 단계에서 채웁니다.",
              { "[준비됨] 오디오 장치와 마이크 입력 준비됨", "[준비됨] 마이크 보정 파일 적용됨", "[준비됨] 마이크 감도(SPL) 보정됨", "[필요] 출력 기준 레벨 미설정",
                "[필요] 켜진 채널 없음 — 채널 구성에서 켭니다", "[필요] 크로스오버 없는 채널 있음 — 트위터는 반드시 먼저" } },
            { "nothing ready", 12, [] (auto& c) { c.inputChannels = 2; },
              State::Warn, "시작 전 점검: 0 / 6 — 부족한 항목은 해당 단계에서 채웁니다.",
              { "[필요] 오디오 장치/마이크 입력 없음 — 다음 단계에서 고릅니다", "[필요] 마이크 보정 파일 없음 — 보정 파일이 함께 온 마이크라면 불러오세요", "[필요] 마이크 감도 미보정 — 상대 측정만 가능",
                "[필요] 출력 기준 레벨 미설정", "[필요] 켜진 채널 없음 — 채널 구성에서 켭니다", "[필요] 크로스오버 없는 채널 있음 — 트위터는 반드시 먼저" } },
        };
    }

    // Brings the expected lines into the form in which the test compares them: one string, so a
    // single comparison covers the wording, the order and the number of lines, and a failure
    // prints both texts whole.
    juce::String joined (const std::vector<const char*>& lines)
    {
        juce::StringArray a;
        for (auto* l : lines)
            a.add (u8 (l));
        // The separator has to be the one the test uses to join the verdict's lines. An empty list
        // gives an empty string.
        return a.joinIntoString ("\n");
    }
}

// Uses EXPECT throughout, so a failing row does not stop the rows after it and one run reports all
// mismatches.
TEST (AutoChecks, GiveTheExactVerdictForEachSnapshot)
{
    // The table is a temporary that lives until the loop ends, so the reference to each row stays
    // valid inside the body.
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.what);
        // Created anew for each row, so nothing set by one row reaches the next.
        AutoFlow::Context context;
        c.setUp (context);
        const auto v = run (c.kind, context);
        // Compared as integers, so a failure prints the two positions in State as plain numbers.
        EXPECT_EQ (static_cast<int> (v.state), static_cast<int> (c.state));
        EXPECT_EQ (v.headline, u8 (c.headline));
        EXPECT_EQ (v.lines.joinIntoString ("\n"), joined (c.lines));

        // Korean beside the installer's own names; the device's name is the system's.
        const auto shown = (v.headline + "\n" + v.lines.joinIntoString ("\n")).replace (context.deviceName, "");
        // The list has to be empty; otherwise the failure prints the words found, followed by the
        // full text they came from. This covers the verdict of every row, so a new message with a
        // Latin word in it is checked without any extra test.
        EXPECT_EQ (latinwords::unexplainedWords (shown), juce::StringArray()) << shown;
    }
}

} // namespace auto_checks_test
