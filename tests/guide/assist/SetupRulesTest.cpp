/*
 * Checks the assistant's setup, measurement-quality and arrival-time advice against tables of
 * cases handed to runCases. A case's lambda edits a Context and states just what that case needs,
 * so the rest, such as a calibrated microphone, comes from the context it is given. The small
 * helpers build that state: one fills the channel list, one sets a noise reading, one alters a
 * copy of a take. An empty list of findings is a check too: none of the watched rules may then
 * speak. Most cases sit on either side of a threshold, so changing a limit in a rule shows up here
 * as a changed row.
 */
#include "AssistTestSupport.h"

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace setup_rules_test
{

// Rules 1 to 16 on hand-made snapshots: each case names the rules it watches and every finding
// they must give, title, evidence and level; the fixed texts and actions are checked on every
// finding of every case.

using namespace AssistTest;

namespace
{
    using Context = AutoFlow::Context;

    // Replaces the whole channel list, so a second call in one case would discard the first. The
    // list order matters: it settles ties between equal delays and the order of several findings
    // or evidence lines. enabledChannels is left alone, so cases that count unmeasured channels
    // set it themselves.
    void measured (Context& c, std::vector<Session::Measurement> list) { c.session.channels = std::move (list); }

    // Sets level, reading flag and calibration together, as a taken reading would. The two cases
    // that expect silence at 70 dB assign noiseDb directly instead, because this helper would mark
    // the reading as taken.
    void noise (Context& c, float db, bool calibrated)
    {
        c.noiseDb = db;
        c.noiseMeasured = true;
        c.micCalibrated = calibrated;
    }

    // Takes the measurement by value, so the change touches a copy and the result can be passed
    // on. Calls therefore nest: with (with (take, undecided), inverted) carries both marks. The
    // function must not be empty, or calling it throws std::bad_function_call.
    Session::Measurement with (Session::Measurement m, std::function<void (Session::Measurement&)> change)
    {
        change (m);
        return m;
    }

    const auto clipped = [] (Session::Measurement& m) { m.clipped = true; };
    // Leaves polarityCertain as it was: an inverted finding needs a polarity that is certain and a
    // delay above 0. The inverted take with delay 0.0 in the quality cases gives none.
    const auto inverted = [] (Session::Measurement& m) { m.polarityPositive = false; };
    // Outranks the sign and the SNR rule: a take that is undecided, inverted and at 8 dB appears
    // under polarity_uncertain alone, not under polarity_inverted or low_snr.
    const auto undecided = [] (Session::Measurement& m) { m.polarityCertain = false; };
}

// The counts are differences: 3 enabled less 2 with a crossover leaves 1, and 3 less 1 measured
// leaves 2. Noise limits are strict: 50.0 is silent, 50.1 gives level 2, 60.0 is still level 2 and
// 60.1 gives level 4 with an alert. Uncalibrated, even 70 gives no noise finding, just the missing
// SPL reference. The target and microphone-curve rules wait for a measured channel, and a delay of
// 0.0 does not make one.
TEST (AssistSetupRules, SetupAndMicrophone)
{
    // A finding reads as rule id, level, title, then evidence lines, each a text with its alert
    // mark. Levels and alerts are compared as well as words, so a rule that keeps its text but
    // changes its weight still fails.
    runCases ({
        { "three enabled, two with a crossover, one measured",
          [] (Context& c) { c.enabledChannels = 3; c.crossoverCount = 2; measured (c, { take ("fl_tw", 1.0f) }); },
          { "xover_unset", "not_measured" },
          { { "xover_unset", 8, "크로스오버가 없는 채널이 1개 있어요", { { "2 / 3 채널 설정됨", true } } },
            { "not_measured", 2, "아직 측정하지 않은 채널이 2개 있어요", { { "1 / 3 측정됨", false } } } } },
        { "no channel enabled, nothing set or measured",
          [] (Context& c) { c.crossoverCount = 0; c.targetFreqs.clear(); c.micCurveLoaded = false; },
          { "xover_unset", "not_measured", "target_unset", "mic_curve" }, {} },
        { "a curve or an impulse response alone counts as measured",
          [] (Context& c) { c.enabledChannels = 3; c.crossoverCount = 3;
                            // One point at 0 dB and no delay given: it is the presence of a curve
                            // that counts, not its values.
                            auto a = take ("fl_tw"); a.magDb = { 0.0f };
                            auto b = take ("fr_tw"); b.ir = { 1.0f };
                            // The third take has neither curve, impulse response nor a stated
                            // delay, so 2 of 3 count as measured and 1 remains.
                            measured (c, { a, b, take ("rl_tw") }); },
          { "not_measured" },
          { { "not_measured", 2, "아직 측정하지 않은 채널이 1개 있어요", { { "2 / 3 측정됨", false } } } } },
        { "no target and no microphone curve once something is measured",
          [] (Context& c) { c.targetFreqs.clear(); c.micCurveLoaded = false; measured (c, { take ("fl_tw", 1.0f) }); },
          { "target_unset", "mic_curve" },
          { { "target_unset", 1, "목표 곡선이 정해지지 않았어요", {} }, { "mic_curve", 1, "마이크 보정 파일이 없어요", {} } } },
        { "no target and no microphone curve before anything is measured",
          [] (Context& c) { c.targetFreqs.clear(); c.micCurveLoaded = false; measured (c, { take ("fl_tw", 0.0f) }); },
          { "target_unset", "mic_curve" }, {} },
        { "noise 50.0 dB SPL", [] (Context& c) { noise (c, 50.0f, true); }, { "noise_high", "mic_spl" }, {} },
        { "noise 50.1 dB SPL",
          [] (Context& c) { noise (c, 50.1f, true); }, { "noise_high", "mic_spl" },
          { { "noise_high", 2, "배경 소음이 커요", { { "배경 소음 50.1 dB(A)", false } } } } },
        { "noise 60.0 dB SPL is not yet loud",
          [] (Context& c) { noise (c, 60.0f, true); }, { "noise_high" },
          { { "noise_high", 2, "배경 소음이 커요", { { "배경 소음 60.0 dB(A)", false } } } } },
        { "noise 60.1 dB SPL",
          [] (Context& c) { noise (c, 60.1f, true); }, { "noise_high", "mic_spl" },
          { { "noise_high", 4, "배경 소음이 커요", { { "배경 소음 60.1 dB(A)", true } } } } },
        // Uncalibrated, the reading is in dBFS and below 0: a reading exists all the same.
        { "an uncalibrated reading",
          [] (Context& c) { noise (c, -42.0f, false); }, { "noise_high", "mic_spl" },
          { { "mic_spl", 1, "절대 음압 기준이 아직 없어요", {} } } },
        { "uncalibrated and loud", [] (Context& c) { noise (c, 70.0f, false); }, { "noise_high", "mic_spl" },
          { { "mic_spl", 1, "절대 음압 기준이 아직 없어요", {} } } },
        { "no reading taken", [] (Context& c) { c.micCalibrated = false; c.noiseDb = 70.0f; }, { "noise_high", "mic_spl" }, {} },
        { "a calibrated reading taken with the generator on",
          [] (Context& c) { c.noiseDb = 70.0f; c.noiseMeasured = false; }, { "noise_high", "mic_spl" }, {} },
    });
}

// low_snr lists readings above 0 and below 15, compared before rounding: 14.96 is listed although
// it prints as 15.0. quality_ok needs 25 dB or more from the takes it counts, and it skips those
// without a delay or without an SNR. In the clean case 40.4 and 25.0 count, the 0.0 reading and
// the 10 dB take with no delay do not, which gives "25~40 dB" and 2 channels.
TEST (AssistSetupRules, MeasurementQuality)
{
    runCases ({
        { "a clipped take without delay or curve is still listed",
          [] (Context& c) { measured (c, { with (take ("fl_tw", 1.0f), clipped), take ("fr_tw", 1.0f), with (take ("rl_tw", 0.0f, 0.0f), clipped) }); },
          { "overload", "quality_ok" },
          { { "overload", 9, "마이크 입력이 찌그러진 측정이 있어요",
              { { "FL Tweeter · 입력 과부하", true }, { "RL Tweeter · 입력 과부하", true } } } } },
        { "inverted channels, one item each in list order",
          [] (Context& c) { measured (c, { with (take ("fr_mw", 2.5f), inverted), take ("fl_tw", 1.0f), with (take ("fl_mw", 1.25f), inverted),
                                           with (take ("rl_tw", 0.0f), inverted) /* no result */ }); },
          { "polarity_inverted" },
          { { "polarity_inverted", 8, "FR Midwoofer 극성이 반대예요", { { "FR Midwoofer · 첫 피크 −", true }, { "도달 2.50 ms", false } } },
            { "polarity_inverted", 8, "FL Midwoofer 극성이 반대예요", { { "FL Midwoofer · 첫 피크 −", true }, { "도달 1.25 ms", false } } } } },
        { "undecided and inverted: uncertain only, never low SNR",
          [] (Context& c) { measured (c, { with (with (take ("fl_tw", 1.0f, 8.0f), undecided), inverted), with (take ("fr_tw", 1.0f, 14.96f), undecided) }); },
          { "polarity_inverted", "polarity_uncertain", "low_snr" },
          { { "polarity_uncertain", 4, "극성을 판단할 수 없는 채널이 있어요",
              { { "FL Tweeter SNR 8.0 dB", true }, { "FR Tweeter SNR 15.0 dB", true } } } } },
        { "SNR 15 is enough, 14.96 is not, 0 is no reading",
          [] (Context& c) { measured (c, { take ("fl_tw", 1.0f, 15.0f), take ("fr_tw", 1.0f, 14.96f), take ("rl_tw", 1.0f, 0.0f), take ("rr_tw", 1.0f, 0.1f) }); },
          { "low_snr", "quality_ok" },
          { { "low_snr", 4, "신호 대 소음이 낮은 측정이 있어요", { { "FR Tweeter SNR 15.0 dB", true }, { "RR Tweeter SNR 0.1 dB", true } } } } },
        { "clean takes",
          [] (Context& c) { measured (c, { take ("fl_tw", 1.0f, 40.4f), take ("fr_tw", 1.0f, 25.0f), take ("rl_tw", 1.0f, 0.0f), take ("rr_tw", 0.0f, 10.0f) }); },
          { "quality_ok" },
          { { "quality_ok", 0, "측정 품질은 좋아요", { { "SNR 25~40 dB", false }, { "2채널", false } } } } },
        { "one take at 24.9 dB spoils it",
          [] (Context& c) { measured (c, { take ("fl_tw", 1.0f, 40.0f), take ("fr_tw", 1.0f, 24.9f), take ("rl_tw", 1.0f, 40.0f) }); },
          { "quality_ok" }, {} },
        { "nothing with a positive SNR", [] (Context& c) { measured (c, { take ("fl_tw", 1.0f, 0.0f) }); }, { "quality_ok" }, {} },
    });
}

// The reference line is followed by at most three others, sorted by how far they precede it, ties
// keeping list order. With the reference at 5.25, a channel at 1.00 leads with +4.25 and pushes
// out the one at 4.00 (+1.25). A left and right pair is silent at 0.09 ms apart and reported at
// 0.15, left first in the evidence whatever the list order. The spread rule fires at exactly 12 ms
// (13.0 - 1.0) and names the first of two equally late channels.
TEST (AssistSetupRules, ArrivalTimes)
{
    // The 0.375 case depends on float rounding: 20/48 is stored slightly low and 4/96 slightly
    // high, so their difference in double is about 0.37499999 and prints as 0.37. Subtracted in
    // float it would round to exactly 0.375, which can print as 0.38. Keep the subtraction in
    // double, or the text parts from the reports.
    runCases ({
        { "the latest channel is the reference, the most delayed others first",
          [] (Context& c) { measured (c, { take ("ce_tw", 3.10f), take ("ce_wf", 2.00f), take ("fl_tw", 5.25f), take ("rl_tw", 4.00f) }); },
          { "reference_channel" },
          { { "reference_channel", 3, "FL Tweeter가 가장 늦게 도착해서 기준이 돼요",
              { { "기준 FL Tweeter 5.25 ms", false }, { "Ctr Woofer +3.25 ms", false }, { "Ctr Tweeter +2.15 ms", false }, { "RL Tweeter +1.25 ms", false } } } } },
        { "a fifth, earlier channel pushes out the 4.00 ms one",
          [] (Context& c) { measured (c, { take ("ce_tw", 3.10f), take ("ce_wf", 2.00f), take ("fl_tw", 5.25f), take ("rl_tw", 4.00f), take ("rl_mr", 1.00f) }); },
          { "reference_channel" },
          { { "reference_channel", 3, "FL Tweeter가 가장 늦게 도착해서 기준이 돼요",
              { { "기준 FL Tweeter 5.25 ms", false }, { "RL Midrange +4.25 ms", false }, { "Ctr Woofer +3.25 ms", false }, { "Ctr Tweeter +2.15 ms", false } } } } },
        { "equal delays: the first is the reference, the rest in list order",
          [] (Context& c) { measured (c, { take ("ce_tw", 2.0f), take ("rl_tw", 3.0f), take ("ce_wf", 2.0f), take ("fl_tw", 3.0f) }); },
          { "reference_channel" },
          { { "reference_channel", 3, "RL Tweeter가 가장 늦게 도착해서 기준이 돼요",
              { { "기준 RL Tweeter 3.00 ms", false }, { "Ctr Tweeter +1.00 ms", false }, { "Ctr Woofer +1.00 ms", false }, { "FL Tweeter +0.00 ms", false } } } } },
        { "the difference of the two arrivals as the reports count it, not rounded to a float first (0.375)",
          [] (Context& c) { measured (c, { take ("ce_tw", 4.0f / 96.0f), take ("fl_tw", 20.0f / 48.0f) }); },
          { "reference_channel" },
          { { "reference_channel", 3, "FL Tweeter가 가장 늦게 도착해서 기준이 돼요",
              { { "기준 FL Tweeter 0.42 ms", false }, { "Ctr Tweeter +0.37 ms", false } } } } },
        { "one delay only", [] (Context& c) { measured (c, { take ("fl_tw", 1.0f), take ("fr_tw", 0.0f) }); }, { "reference_channel", "delay_outlier", "lr_arrival" }, {} },
        { "left 1.20, right 1.29 ms", [] (Context& c) { measured (c, { take ("fl_tw", 1.20f), take ("fr_tw", 1.29f) }); }, { "lr_arrival" }, {} },
        { "left 1.20, right 1.35 ms",
          [] (Context& c) { measured (c, { take ("fr_tw", 1.35f), take ("fl_tw", 1.20f) }); }, { "lr_arrival" },
          { { "lr_arrival", 5, "FL Tweeter 소리가 0.15 ms 먼저 도착해요", { { "FL Tweeter 1.20 ms", false }, { "FR Tweeter 1.35 ms", false } } } } },
        { "right earlier, one item per pair",
          [] (Context& c) { measured (c, { take ("fl_mw", 3.0f), take ("fr_mw", 2.0f), take ("fl_tw", 1.0f), take ("fr_tw", 1.0f), take ("rl_tw", 2.0f), take ("rr_tw", 0.0f) }); },
          { "lr_arrival" },
          { { "lr_arrival", 5, "FR Midwoofer 소리가 1.00 ms 먼저 도착해요", { { "FL Midwoofer 3.00 ms", false }, { "FR Midwoofer 2.00 ms", false } } } } },
        { "a subwoofer 1.99 ms behind", [] (Context& c) { measured (c, { take ("fl_tw", 1.0f), take ("sub_c", 2.99f) }); }, { "sub_late" }, {} },
        { "only subwoofers", [] (Context& c) { measured (c, { take ("sub_l", 1.0f), take ("sub_c", 9.0f) }); }, { "sub_late" }, {} },
        { "the latest subwoofer against the earliest other channel, an unknown SUB counting as one",
          [] (Context& c) { measured (c, { take ("fl_tw", 2.0f), take ("SUB_REAR", 6.5f), take ("fr_tw", 1.5f), take ("sub_c", 6.5f) }); },
          { "sub_late" },
          { { "sub_late", 3, "SUB_REAR가 앞 스피커보다 5.00 ms 늦게 도착해요", { { "SUB_REAR 6.50 ms", false }, { "가장 빠른 앞 채널 1.50 ms", false } } } } },
        { "a spread of 12 ms",
          [] (Context& c) { measured (c, { take ("fl_tw", 1.0f), take ("rl_tw", 13.0f), take ("fr_tw", 13.0f) }); }, { "delay_outlier" },
          { { "delay_outlier", 5, "RL Tweeter 도달 시간이 비정상적으로 늦어요", { { "최대 차이 12.00 ms", true } } } } },
        { "a spread just under 12 ms", [] (Context& c) { measured (c, { take ("fl_tw", 1.0f), take ("rl_tw", 12.99f) }); }, { "delay_outlier" }, {} },
    });
}

} // namespace setup_rules_test
