/*
 * Judges the steps of a guided car audio setup and turns each result into a state, a headline and
 * lines of Korean advice. evaluate() picks one check by the step's kind; the check reads the
 * Context, changes nothing in it and builds its answer through make(). Within a check the order of
 * the tests is the logic: missing or doubtful data is dealt with first, then limits are tried, and
 * what is left passes. Checks that name channels or sort them by side also take the catalogue. The
 * unit tone check gathers scores first and leaves the judging to unitTargetVerdict(), which can
 * also be called on its own.
 */
#include "guide/flow/AutoFlow.h"

#include "core/DspDelays.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "session/model/ChannelLevels.h"
#include "tuning/chtarget/ChannelTargetAnalysis.h"

#include <algorithm>
#include <cmath>

namespace AutoFlow
{
    namespace
    {
        using State = Verdict::State;

        juce::String fixed (double value, int decimals) { return LevelText::fixed (value, decimals); }
        // Without this overload a float argument would still convert, but the explicit cast keeps
        // the widening visible and lets both types share one formatter.
        juce::String fixed (float value, int decimals) { return LevelText::fixed (static_cast<double> (value), decimals); }

        // Halves away from zero. A value from a crafted file may be anything: converting a
        // non-finite or huge value to an integer is undefined, so it reads as LevelText writes it.
        juce::String rounded (double value)
        {
            // The finite test comes first and the limit lies well inside the 64-bit range, which
            // ends near 9.2e18, so the cast below cannot overflow. NaN and infinity leave here as
            // well.
            if (! std::isfinite (value) || std::abs (value) > 1.0e15)
                return LevelText::fixed (value, 0);
            // std::round gives 65 for 64.5 and for 64.6, and -3 for -2.5. The 64-bit type then
            // prints without a decimal point.
            return juce::String (static_cast<juce::int64> (std::round (value)));
        }

        juce::String rounded (float value) { return rounded (static_cast<double> (value)); }

        // Takes the lines by value: a caller's list is copied in and then moved into the verdict,
        // so callers may pass their own array or a braced list. Leaving lines out gives a verdict
        // with a headline only.
        Verdict make (State state, const juce::String& headline, juce::StringArray lines = {})
        {
            Verdict v;
            v.state = state;
            v.headline = headline;
            v.lines = std::move (lines);
            return v;
        }

        juce::String nameOf (const Session::Measurement& m, const ChannelCatalogue& catalogue)
        {
            return channelDisplayName (m.id, m.name, catalogue);
        }

        // An open device is tested before its inputs, so a closed device gets the advice to open
        // one and not a complaint about channels. An open device without inputs still fails, since
        // the measurements need a microphone.
        Verdict device (const Context& c)
        {
            if (! c.deviceOpen)
                return make (State::Fail, u8 ("오디오 장치가 열려 있지 않습니다."),
                             { u8 ("준비 › 장치·마이크에서 드라이버와 장치를 선택하세요.") });
            if (c.inputChannels < 1)
                return make (State::Fail, u8 ("입력 채널이 없습니다 — 마이크를 받을 수 없습니다."),
                             { u8 ("입력이 있는 장치를 고르고, 마이크가 꽂힌 채널을 활성화하세요.") });
            return make (State::Pass, c.deviceName + u8 ("  ·  ") + LevelText::hertz (c.sampleRate) + u8 ("  ·  ") + u8 ("입력 ")
                                          + juce::String (c.inputChannels) + u8 ("채널"));
        }

        // Uncalibrated readings are dBFS and always negative, so "no reading" is a flag of its own,
        // and a reading taken while the response screen played its own generator is not the car's
        // noise (the context leaves noiseMeasured false then).
        //
        // The limits are the step's own guide's: 40 dB(A) or less is a good condition, 50 or less
        // measurable, above 60 not to be trusted. They hold for an A-weighted reading, so the text
        // names the weighting it was read with, and a C or Z reading is not judged against them.
        // The value is judged as it is shown, to a tenth: "40.0 dB(A)" is good, never "measurable".
        Verdict noise (const Context& c)
        {
            // Rounding before the comparisons keeps verdict and text in step. A reading of 60.04
            // becomes 60.0, which is not above 60, so it warns and does not fail; 60.06 becomes
            // 60.1 and fails.
            const auto n = std::round (static_cast<double> (c.noiseDb) * 10.0) / 10.0;
            // The test for a positive value applies to calibrated readings only, because dBFS
            // values are normally negative. Written as a negation it also catches NaN, which would
            // otherwise slip past the limits below and end as a good condition.
            if (! c.noiseMeasured || (c.micCalibrated && ! (n > 0.0)))
                return make (State::Unknown, u8 ("검증 › 응답 분석(종합)에서 '시작'을 눌러 몇 초 재면 여기서 판정합니다."));
            // Has to come before the weighting and the dB(A) limits: a dBFS value such as -55 is
            // below 40 and would pass as quiet.
            if (! c.micCalibrated)
                return make (State::Warn, u8 ("마이크 보정이 없어 절대 SPL로는 판정할 수 없습니다 (읽은 값 ") + fixed (n, 1) + " dBFS).",
                             { u8 ("귀로 판단하세요. 대화 소리가 편하게 들리는 정도면 측정 가능합니다.") });

            const auto reading = u8 ("배경 소음 ") + fixed (n, 1) + " dB(" + juce::String::charToString (static_cast<juce::juce_wchar> (c.noiseWeighting)) + ")";
            if (c.noiseWeighting != 'A')
                return make (State::Unknown, reading + u8 (" — 기준(40 dB(A) 이하 좋음, 50 dB(A) 이하 측정 가능)은 A 가중 값입니다."),
                             { u8 ("응답 분석(종합)의 가중치를 A로 두고 다시 재면 여기서 판정합니다.") });
            // The limits are tried from the loudest down, so each test may assume the ones before
            // it failed. After rounding, 60.0 falls to the warning, 50.0 to the measurable pass
            // and 40.0 to the good pass.
            if (n > 60.0)
                return make (State::Fail, reading + u8 (" — 60 dB(A)를 넘어 이 상태로는 측정값을 믿을 수 없습니다."),
                             { u8 ("엔진·공조를 껐는지, 문이 모두 닫혔는지 확인하세요."), u8 ("주변이 시끄러우면 조용한 곳으로 차를 옮기세요.") });
            if (n > 50.0)
                return make (State::Warn, reading + u8 (" — 50 dB(A)를 넘어 저역과 왜율 값이 흔들릴 수 있습니다."),
                             { u8 ("가능하면 더 조용한 곳에서 다시 하세요.") });
            if (n > 40.0)
                return make (State::Pass, reading + u8 (" — 측정할 수 있는 조건입니다 (40 dB(A) 이하면 좋은 조건)."),
                             { u8 ("엔진·공조를 끄고 문을 닫으면 더 낮출 수 있습니다.") });
            return make (State::Pass, reading + u8 (" — 측정하기 좋은 조건입니다."));
        }

        // Missing calibration only warns, because the later steps that compare channels work on
        // relative values. The range test is a negated "inside", so an offset of NaN is reported
        // as out of range too. The output reference and the correction curve are shown in the
        // passing text but do not affect the state.
        Verdict reference (const Context& c)
        {
            if (! c.micCalibrated)
                return make (State::Warn, u8 ("마이크 보정이 없습니다 — 절대 SPL은 믿을 수 없습니다."),
                             { u8 ("캘리브레이터가 있으면 준비 › 기준 레벨에서 '마이크 보정'을 누르세요."),
                               u8 ("없다면 이대로 진행해도 됩니다. 레벨 매칭·타임 얼라인·EQ는 상대값만으로 정확합니다.") });
            // 60..130 dB is accepted, wider than the 70..110 dB the line names as usual.
            if (! (c.micCalOffset >= 60.0f && c.micCalOffset <= 130.0f))
                return make (State::Warn, u8 ("마이크 보정값 ") + fixed (c.micCalOffset, 1) + u8 (" dB는 일반적인 측정 마이크의 범위를 벗어납니다."),
                             { u8 ("보통 70~110 dB 사이입니다. 캘리브레이터 레벨(94 dB)과 입력 게인을 확인하고 다시 보정하세요.") });
            return make (State::Pass, u8 ("출력 기준 ") + fixed (c.outputRefDBFS, 1) + u8 (" dBFS · 마이크 보정 ") + fixed (c.micCalOffset, 1) + " dB"
                                          + (c.micCurveLoaded ? u8 (" · 보정 곡선 적용됨") : u8 (" · 보정 곡선 없음")));
        }

        Verdict channels (const Context& c)
        {
            if (c.enabledChannels < 1)
                return make (State::Fail, u8 ("선택된 채널이 없습니다."), { u8 ("준비 › 채널 구성에서 이 차에 달린 유닛을 켜세요.") });
            return make (State::Pass, juce::String (c.enabledChannels) + u8 ("개 채널이 선택되었습니다."));
        }

        // Compares two counts and does not look at which channel lacks a filter, hence the general
        // hints about subwoofers and tweeters. With 6 channels and 4 crossovers it warns about 2.
        Verdict crossover (const Context& c)
        {
            const auto e = c.enabledChannels, x = c.crossoverCount;
            if (e < 1)
                return make (State::Fail, u8 ("채널을 먼저 선택하세요."));
            // The cast widens e before the subtraction, so the difference is taken in 64 bits and
            // cannot overflow an int even when the counts are extreme.
            if (x < e)
                return make (State::Warn, juce::String (static_cast<juce::int64> (e) - x) + u8 ("개 채널에 크로스오버가 설정되지 않았습니다."),
                             { u8 ("서브우퍼처럼 LPF만 쓰는 채널은 이대로도 됩니다."), u8 ("트위터에 HPF가 없다면 반드시 지금 거세요 — 유닛이 상합니다.") });
            return make (State::Pass, juce::String (x) + u8 ("개 채널에 크로스오버가 설정되었습니다."), { u8 ("같은 값을 DSP에도 넣었는지 확인하세요.") });
        }

        // One inverted or undecided channel is enough to fail the step, and an empty session fails
        // too. Channels in order add no line, so the list holds only those that need work.
        Verdict polarity (const Context& c, const ChannelCatalogue& catalogue)
        {
            const auto& list = c.session.channels;
            if (list.empty())
                return make (State::Fail, u8 ("측정된 채널이 없습니다. 타임 얼라인먼트 › 측정에서 채널별로 스윕을 재생하세요."));

            int inverted = 0, undeterminable = 0;
            juce::StringArray lines;
            for (const auto& m : list)
            {
                // Certainty is tested first because the sign means nothing without it. The else
                // also keeps a channel from being counted twice, so the two counters add up to the
                // number of lines.
                if (! m.polarityCertain)
                {
                    ++undeterminable;
                    lines.add (nameOf (m, catalogue) + u8 (" : 판정 불가 (SNR ") + fixed (m.snrDb, 1) + u8 (" dB) — 출력을 올리고 다시 측정"));
                }
                else if (! m.polarityPositive)
                {
                    ++inverted;
                    lines.add (nameOf (m, catalogue) + u8 (" : 역상 → DSP에서 이 채널의 극성을 반전하세요"));
                }
            }
            if (inverted + undeterminable > 0)
                return make (State::Fail, u8 ("역상 ") + juce::String (inverted) + u8 ("개, 판정 불가 ") + juce::String (undeterminable) + u8 ("개 — 고친 뒤 다시 측정하세요."),
                             lines);
            return make (State::Pass, juce::String (static_cast<int> (list.size())) + u8 ("개 채널 모두 정상 극성입니다."));
        }

        // Works out the delay each channel still needs relative to the furthest unit, then judges
        // the largest one. The lines are built before the judging because each later result shows
        // them. Two channels are the minimum, as a delay is a difference.
        Verdict timeAlignment (const Context& c, const ChannelCatalogue& catalogue)
        {
            const auto& list = c.session.channels;
            if (list.size() < 2)
                return make (State::Fail, u8 ("최소 두 개 채널을 측정해야 지연을 계산할 수 있습니다."));

            std::vector<DspDelays::Arrival> arrivals;
            // Starts far above a real SNR so that the first channel replaces it.
            float lowestSnr = 1e9f;
            for (const auto& m : list)
            {
                // Arrivals are pushed in list order, so index i means the same channel in list,
                // arrivals and delaysToAdd.
                arrivals.push_back ({ m.delayMs });
                lowestSnr = std::min (lowestSnr, m.snrDb);
            }

            const auto furthest = DspDelays::furthestOf (arrivals);
            const auto delaysToAdd = DspDelays::delaysToAdd (arrivals, furthest);
            // If no furthest index is given, the first channel serves as reference; it exists
            // because shorter lists have already returned.
            const size_t reference = furthest.index.value_or (0);

            juce::StringArray lines;
            lines.add (u8 ("기준(가장 먼 유닛): ") + nameOf (list[reference], catalogue) + u8 ("  —  지연 0 ms 유지"));
            double remaining = 0.0;
            for (size_t i = 0; i < list.size(); ++i)
            {
                if (i == reference)
                    continue;
                const double d = delaysToAdd[i];
                // The fragment " : DSP 지연 " is searched for and replaced further down when a
                // second round is recognised. Change the two together, or the advice to add to the
                // present delay will not appear. The reference line is worded differently and
                // stays untouched by that replacement.
                lines.add (nameOf (list[i], catalogue) + u8 (" : DSP 지연 ") + fixed (d, 2) + u8 (" ms 입력   (거리차 ")
                           + fixed (DspDelays::centimetresFor (d), 1) + " cm)");
                // Keeps the largest magnitude: with 0.30 and 1.20 ms still to enter it ends at
                // 1.20, so one late channel is enough to hold back the pass.
                remaining = std::max (remaining, std::abs (d));
            }

            // Comes before the alignment test, since arrival times read from a weak signal could
            // look aligned by chance. The advice is inserted at the top, above the channel values.
            // Exactly 10 dB is accepted.
            if (lowestSnr < 10.0f)
            {
                lines.insert (0, u8 ("출력을 올리거나 주변 소음을 줄이고 다시 측정하세요."));
                return make (State::Fail, u8 ("SNR이 ") + fixed (lowestSnr, 1) + u8 (" dB까지 떨어진 채널이 있습니다 — 이 값은 믿을 수 없습니다."), lines);
            }
            if (remaining < 0.05)
                return make (State::Pass, u8 ("모든 채널의 도달 시간이 0.05 ms 안으로 맞았습니다. 정렬 완료입니다."), lines);

            const auto& baseline = c.session.baseline;
            const auto before = static_cast<double> (delaySpread (baseline));
            const auto now = static_cast<double> (delaySpread (list));
            // Treats this as a second round only if the spread shrank by more than 0.05 ms against
            // the baseline. From 1.20 to 0.30 ms it does, as 1.15 > 0.30; from 0.32 to 0.30 it
            // does not, and the plain instruction below is given. The baseline needs two channels
            // to have a spread at all.
            if (baseline.size() >= 2 && before - 0.05 > now)
            {
                // The delays were entered once already: what is left is added to the present delays.
                for (auto& line : lines)
                    line = line.replace (u8 (" : DSP 지연 "), u8 (" : 현재 DSP 지연에 +"));
                return make (State::Warn, u8 ("재측정: 정렬 오차 ") + fixed (before, 2) + u8 (" → ") + fixed (now, 2) + u8 (" ms. 남은 값만 지금 값에 더하고 한 번 더 측정하세요."),
                             lines);
            }
            return make (State::Warn, u8 ("아래 값을 DSP에 넣고, 넣은 뒤 다시 한 번 측정해 확인하세요."), lines);
        }

        // Uses the channels for which bandLevel yields a level and leaves the rest out without a
        // message. Too few levels only warn, because the match can also be done by eye on the
        // meters.
        Verdict levelMatch (const Context& c, const ChannelCatalogue& catalogue)
        {
            juce::StringArray names;
            std::vector<float> levels;
            for (const auto& m : c.session.channels)
            {
                float level = 0.0f;
                if (bandLevel (m, level))
                {
                    // Names and levels grow together, so the same index fits both, and the gains
                    // computed from levels follow that order as well.
                    names.add (nameOf (m, catalogue));
                    levels.push_back (level);
                }
            }
            if (levels.size() < 2)
                return make (State::Warn, u8 ("자동 계산할 스윕 데이터가 아직 없습니다."),
                             { u8 ("레벨 매칭 › 채널별 화면의 미터를 보며 직접 맞춰도 됩니다."),
                               u8 ("타임 얼라인먼트 단계에서 채널별 스윕을 측정하고 나면, 이 단계로 돌아왔을 때 넣을 값을 자동으로 계산해 줍니다.") });

            const auto lmin = static_cast<double> (*std::min_element (levels.begin(), levels.end()));
            const auto lmax = static_cast<double> (*std::max_element (levels.begin(), levels.end()));
            const auto gains = ChannelLevels::gainsToEnter (levels);
            juce::StringArray lines;
            for (size_t i = 0; i < levels.size(); ++i)
            {
                const double g = gains[i];
                // The " dB" belongs to the second branch of the conditional only; a channel left
                // as it is gets no number.
                lines.add (names[static_cast<int> (i)] + " : " + (ChannelLevels::leftAsItIs (g) ? u8 ("그대로 (기준)") : u8 ("DSP 게인 ") + fixed (g, 1) + " dB"));
            }
            // The spread between loudest and quietest decides, not the gains. Levels of -18 and
            // -29 give 11 dB and a warning. A pass allows up to and including 10 dB and still
            // lists gains to enter, so it does not mean the levels are already equal.
            const double spread = lmax - lmin;
            if (spread > 10.0)
                return make (State::Warn, u8 ("채널 간 차이가 ") + fixed (spread, 1) + u8 (" dB입니다 — 10 dB가 넘으면 DSP 게인만으로 맞추기보다 앰프 게인이나 유닛 배치를 먼저 확인하세요."),
                             lines);
            return make (State::Pass, u8 ("채널 간 차이 ") + fixed (spread, 1) + u8 (" dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다)."), lines);
        }

        Verdict leftRight (const Context& c, const ChannelCatalogue& catalogue)
        {
            std::vector<float> left, right;
            for (const auto& m : c.session.channels)
            {
                float level = 0.0f;
                if (! bandLevel (m, level))
                    continue;
                // A channel that is neither left nor right in the catalogue joins no group, so it
                // does not pull the comparison to one side.
                if (isLeftChannel (m.id, catalogue))
                    left.push_back (level);
                else if (isRightChannel (m.id, catalogue))
                    right.push_back (level);
            }
            // Guards the two averages below against an empty group, and leaves the step undecided
            // rather than failed while one side is unmeasured.
            if (left.empty() || right.empty())
                return make (State::Unknown, u8 ("좌/우 채널이 모두 측정되면 여기서 자동으로 비교합니다."));

            // Positive means the left is louder. With -20 on the left and -24.5 on the right, d is
            // 4.5, so the advice is to lower the left by 4.5 dB. The other branch prints -d to
            // keep the amount positive. A difference of exactly 3 dB passes.
            const double d = static_cast<double> (mean (left)) - static_cast<double> (mean (right));
            if (std::abs (d) > 3.0)
                return make (State::Warn, u8 ("좌/우 평균 레벨 차이가 ") + fixed (std::abs (d), 1) + u8 (" dB입니다."),
                             { d > 0 ? u8 ("왼쪽이 더 큽니다 — DSP에서 왼쪽 그룹을 ") + fixed (d, 1) + u8 (" dB 내리세요.")
                                     : u8 ("오른쪽이 더 큽니다 — DSP에서 오른쪽 그룹을 ") + fixed (-d, 1) + u8 (" dB 내리세요."),
                               u8 ("레벨을 맞춰도 남는 차이는 유닛 위치와 반사 때문입니다. 좁은 딥은 EQ로 메우지 마세요.") });
            return make (State::Pass, u8 ("좌/우 평균 레벨 차이 ") + fixed (std::abs (d), 1) + u8 (" dB — 3 dB 안쪽입니다."));
        }

        juce::String correctionNote (const TargetDeviation::Suggestion& s)
        {
            // The plus is added by hand for a boost only; a cut brings its own sign from the
            // number formatting, and zero gets none.
            const auto f = static_cast<double> (s.freqHz), g = static_cast<double> (s.gainDb);
            return LevelText::hertz (f) + " " + (g > 0.0 ? "+" : "") + fixed (g, 1) + " dB";
        }

        // Each unit's tone inside its own band, judged as the channel target screen judges it (the
        // same function, against the same applied target): the level is taken out first, since a
        // curve reads 0 dB at 1 kHz, which for a tweeter or a subwoofer lies outside its band, and
        // this step judges tone only.
        Verdict unitTarget (const Context& c, const ChannelCatalogue& catalogue)
        {
            std::vector<UnitScore> kept;
            // Counts only channels dropped for low SNR. Those without a curve or without a valid
            // result are skipped uncounted, so the message about quiet measurements appears just
            // when it applies.
            int excluded = 0;

            for (const auto& m : c.session.channels)
            {
                if (m.magDb.empty())
                    continue;
                // Only values strictly between 0 and 12 dB are dropped: 11.9 is excluded, while 12
                // is scored.
                if (m.snrDb > 0.0f && m.snrDb < 12.0f)
                {
                    ++excluded;
                    continue;
                }

                // Stays empty when no crossover is stored for this channel. The catalogue's
                // default for the channel is passed beside it in either case.
                std::optional<ChannelTarget::Band> crossover;
                if (const auto it = c.crossovers.find (m.id); it != c.crossovers.end())
                    crossover = it->second;

                const auto t = ChTarget::judgeUnit (m.magDb, m.sampleRate, crossover, defaultCrossoverForChannel (m.id, catalogue),
                                                    c.appliedTargetFreqs, c.appliedTargetDb).result;
                if (! t.valid)
                    continue;

                UnitScore u;
                u.name = nameOf (m, catalogue);
                u.score = t.score;
                // Only the first suggestion is kept, so the line names a single correction to
                // start with. Without one the optional stays empty, and the verdict then says
                // there is nothing to adjust.
                if (! t.suggestions.empty())
                    u.firstCorrection = t.suggestions.front();
                kept.push_back (std::move (u));
            }
            return unitTargetVerdict (std::move (kept), excluded);
        }

        Verdict distortion (const Context& c)
        {
            const auto& r = c.session.distortion.result;
            if (! r.valid)
                return make (State::Fail, u8 ("왜율 측정 결과가 없습니다. 왜율 › 전 대역에서 채널별로 측정하세요."));

            // A worst value of 0 at 0 Hz is no reading: nothing stood clear of the measurement's limit.
            const auto worst = [] (float pct, float hz)
            {
                // Both values must be zero or less to read as below the limit; a zero percentage
                // with a real frequency is still printed as a reading.
                return pct <= 0.0f && hz <= 0.0f ? u8 ("측정 한계 이하") : LevelText::percent (static_cast<double> (pct)) + " @ " + LevelText::hertz (static_cast<double> (hz));
            };
            juce::StringArray lines { u8 ("측정 채널: ") + c.session.distortion.channelName,
                                      u8 ("최대 THD ") + worst (r.worstThdPct, r.worstThdHz),
                                      "Rub & Buzz " + worst (r.worstRubPct, r.worstRubHz) };

            // The distortion screen rates worst values only where a reading stands clear of its own
            // floor: 0 % at 0 Hz on a valid result means nothing rose above it. With a low floor
            // that is a clean unit, not a doubtful reading.
            const bool nothingAboveFloor = r.worstThdPct == 0.0f && r.worstThdHz == 0.0f;
            // A floor of 0.8 % passes here. With a floor of 2 % the same empty reading goes on to
            // the next test, where 4 > 0 turns it into a warning, because distortion below such a
            // floor could still matter.
            if (nothingAboveFloor && r.noiseFloorPct <= 1.0f)
                return make (State::Pass, u8 ("왜율이 측정 한계(") + LevelText::percent (static_cast<double> (r.noiseFloorPct)) + u8 (") 아래입니다 — 다음 채널로 넘어가세요."), lines);
            // The worst THD must be at least twice the floor to count. With a floor of 0.4 %, a
            // reading of 0.7 % is doubtful and 0.8 % or clearly more is judged. This stands before
            // the two limits below so that they work on usable readings.
            if (2.0f * r.noiseFloorPct > r.worstThdPct)
            {
                lines.add (u8 ("출력을 올리거나 마이크를 유닛에 더 가까이 두고 다시 측정하세요."));
                return make (State::Warn, u8 ("왜율이 측정 한계(") + LevelText::percent (static_cast<double> (r.noiseFloorPct)) + u8 (")에 가깝습니다 — 이 값으로는 판단할 수 없습니다."), lines);
            }
            // Tested before THD: a mechanical noise is a failure that a steeper crossover will not
            // cure, so its advice must win when both limits are exceeded.
            if (r.worstRubPct > 3.0f)
            {
                lines.add (u8 ("해당 주파수를 재생하며 도어 트림·그릴·배선을 손으로 눌러 확인하세요."));
                lines.add (u8 ("유닛 자체 문제라면 크로스오버를 올려도 사라지지 않습니다."));
                return make (State::Fail, u8 ("Rub & Buzz가 ") + LevelText::percent (static_cast<double> (r.worstRubPct)) + u8 ("입니다 — 유닛이나 트림에서 물리적인 잡음이 납니다."), lines);
            }
            if (r.worstThdPct > 10.0f)
            {
                lines.add (u8 ("크로스오버 단계로 돌아가 이 채널의 크로스오버를 올리거나 슬로프를 가파르게 하고 다시 측정하세요."));
                return make (State::Warn, u8 ("최대 THD ") + LevelText::percent (static_cast<double> (r.worstThdPct)) + u8 (" — 유닛이 무리하고 있습니다."), lines);
            }
            return make (State::Pass, u8 ("왜율 정상 — 다음 채널로 넘어가세요."), lines);
        }

        // A summary of what is in place before the start. The worst state is a warning, since the
        // later steps are where the gaps get filled.
        Verdict preparation (const Context& c)
        {
            struct Item
            {
                bool ready;
                const char* readyText;
                const char* missingText;
            };
            // Each row pairs a condition with its two texts. The last condition also asks for at
            // least one enabled channel; otherwise 0 crossovers for 0 channels would count as
            // complete.
            const Item items[] {
                { c.deviceOpen && c.inputChannels > 0, "오디오 장치와 마이크 입력 준비됨", "오디오 장치/마이크 입력 없음 — 다음 단계에서 고릅니다" },
                { c.micCurveLoaded, "마이크 보정 파일 적용됨", "마이크 보정 파일 없음 — 보정 파일이 함께 온 마이크라면 불러오세요" },
                { c.micCalibrated, "마이크 감도(SPL) 보정됨", "마이크 감도 미보정 — 상대 측정만 가능" },
                { c.outputRefDBFS < 0.0f, "출력 기준 레벨 정해짐", "출력 기준 레벨 미설정" },
                { c.enabledChannels > 0, "측정할 채널 지정됨", "켜진 채널 없음 — 채널 구성에서 켭니다" },
                { c.enabledChannels > 0 && c.crossoverCount >= c.enabledChannels, "모든 채널에 크로스오버 설정됨", "크로스오버 없는 채널 있음 — 트위터는 반드시 먼저" },
            };
            juce::StringArray lines;
            int ready = 0;
            for (const auto& item : items)
            {
                ready += item.ready ? 1 : 0;
                lines.add (item.ready ? u8 ("[준비됨] ") + juce::String::fromUTF8 (item.readyText) : u8 ("[필요] ") + juce::String::fromUTF8 (item.missingText));
            }
            // The 6 here and the one in the headline are the number of rows in items. Both have to
            // follow when a row is added or removed, or the step could not be judged complete
            // correctly.
            const bool all = ready == 6;
            return make (all ? State::Pass : State::Warn,
                         u8 ("시작 전 점검: ") + juce::String (ready) + " / " + juce::String (6)
                             + (all ? u8 (" — 바로 측정할 수 있습니다.") : u8 (" — 부족한 항목은 해당 단계에서 채웁니다.")),
                         lines);
        }
    }

    // Judges the step by its weakest unit; the average appears in the text only. Scores of 66 and
    // 90 average 78 but warn because of the 66. It takes the list by value because it sorts it. An
    // empty list returns first, which makes the later front() valid.
    Verdict unitTargetVerdict (std::vector<UnitScore> kept, int excluded)
    {
        if (kept.empty())
            return make (State::Warn, excluded > 0 ? u8 ("측정이 너무 조용해서 채점할 수 없습니다 — 출력을 올리고 다시 재세요.")
                                                   : u8 ("채점할 측정 데이터가 없습니다 — 타임 얼라인먼트에서 채널을 먼저 재세요."));

        juce::StringArray lines;
        if (excluded > 0)
            lines.add (juce::String (excluded) + u8 ("개 채널은 소음 대비 신호가 작아 채점에서 뺐습니다 — 출력을 올려 다시 재세요."));

        // Stable: equal scores keep list order, so the texts are the same on every run.
        std::stable_sort (kept.begin(), kept.end(), [] (const UnitScore& a, const UnitScore& b) { return a.score < b.score; });
        std::vector<float> scores;
        for (const auto& k : kept)
        {
            scores.push_back (k.score);
            lines.add (k.name + " : " + rounded (k.score) + u8 ("점")
                       + (k.firstCorrection ? u8 ("  → 먼저 ") + correctionNote (*k.firstCorrection) : u8 ("  (손댈 곳 없음)")));
        }
        // Judged on the unrounded scores: 64.6 fails although it reads 65.
        const auto lowest = kept.front().score;
        const auto average = mean (scores);
        // The limits apply to the lowest score: under 65 fails, under 80 warns, 80 and up passes.
        // As with 64.6, a lowest score of 79.6 is shown as 80 and still warns.
        if (lowest < 65.0f)
            return make (State::Fail, u8 ("가장 낮은 채널이 ") + rounded (lowest) + u8 ("점입니다. 아래 값을 DSP에 넣고 다시 측정해 주세요."), lines);
        if (lowest < 80.0f)
            return make (State::Warn, u8 ("평균 ") + rounded (average) + u8 ("점, 가장 낮은 채널 ") + rounded (lowest) + u8 ("점. 아래 값을 넣으면 더 좋아집니다."), lines);
        return make (State::Pass, u8 ("평균 ") + rounded (average) + u8 ("점. 유닛별 음색은 맞았습니다."), lines);
    }

    // The catalogue is a parameter so that a caller can judge against one other than the shared
    // instance. A new kind of check needs a case here; without one it gets a default-constructed
    // Verdict with no advice.
    Verdict evaluate (const Step& step, const Context& context, const ChannelCatalogue& catalogue)
    {
        switch (step.check)
        {
            case Device: return device (context);
            case Noise: return noise (context);
            case Reference: return reference (context);
            case Channels: return channels (context);
            case Crossover: return crossover (context);
            case Polarity: return polarity (context, catalogue);
            case TimeAlignment: return timeAlignment (context, catalogue);
            case LevelMatch: return levelMatch (context, catalogue);
            case LeftRight: return leftRight (context, catalogue);
            case UnitTarget: return unitTarget (context, catalogue);
            case Distortion: return distortion (context);
            case Preparation: return preparation (context);
            default: return {};
        }
    }

    // Shorthand that uses the program's shared catalogue and adds no rule of its own.
    Verdict evaluate (const Step& step, const Context& context)
    {
        return evaluate (step, context, ChannelCatalogue::instance());
    }
}
