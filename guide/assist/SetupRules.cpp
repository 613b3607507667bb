/*
 * Checks whether the setup is ready to measure, whether the takes can be relied on, and what their
 * arrival times say about delays. The rules read the same context, append cards to the caller's
 * list and leave everything else untouched. Some gather all affected channels as evidence lines in
 * one card, others add a card per channel or left/right pair. The polarity and SNR rules divide
 * the takes by hasResult and polarityCertain, so one weak take isn't reported under several
 * headings. The delay rules treat a delay of zero or less as no arrival. addSetupRules registers
 * the functions by id.
 */
#include "guide/assist/AssistRules.h"

#include "core/DspDelays.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// Rules 1 to 16: the setup (device, crossovers, measurements, target, microphone, noise), the
// quality of the sweeps (overload, polarity, SNR) and the arrival times.
namespace Assist::Rules
{
    namespace
    {
        using Context = AutoFlow::Context;
        using Items = std::vector<Item>;
        using Lines = std::vector<EvidenceLine>;

        juce::String fmt (double x, int n) { return formatNumber (x, n); }
        juce::String fmt (float x, int n) { return formatNumber (static_cast<double> (x), n); }
        juce::String count (juce::int64 n) { return juce::String (n); }

        void deviceClosed (const Context& c, const ChannelCatalogue&, Items& items)
        {
            // Level 9 because nothing can be measured until a device is open. There is no evidence
            // to list, so the braces are empty.
            if (! c.deviceOpen)
                items.push_back (makeItem ("device_closed", 9, u8 ("오디오 장치가 열려 있지 않아요"),
                                           u8 ("장치 화면에서 출력 장치와 마이크 입력을 고르면 측정을 시작할 수 있어요."), {},
                                           "장치 화면 열기", "device"));
        }

        void xoverUnset (const Context& c, const ChannelCatalogue&, Items& items)
        {
            const juce::int64 e = c.enabledChannels, x = c.crossoverCount;
            // With no channel enabled there is nothing to warn about. Eight enabled and five set
            // up gives a count of 3 and the evidence "5 / 8".
            if (e > 0 && x < e)
                items.push_back (makeItem ("xover_unset", 8, u8 ("크로스오버가 없는 채널이 ") + count (e - x) + u8 ("개 있어요"),
                                           u8 ("필터 없이 스윕을 크게 틀면 트위터가 상할 수 있어요. 측정 전에 크로스오버부터 설정하세요."),
                                           { { count (x) + " / " + count (e) + u8 (" 채널 설정됨"), true } },
                                           "크로스오버 열기", "xover"));
        }

        void notMeasured (const Context& c, const ChannelCatalogue&, Items& items)
        {
            const juce::int64 e = c.enabledChannels, m = measuredCount (c);
            // A reminder of work left rather than a fault, hence level 2 and an unflagged line. It
            // disappears once the measured count reaches the enabled count.
            if (e > 0 && m < e)
                items.push_back (makeItem ("not_measured", 2, u8 ("아직 측정하지 않은 채널이 ") + count (e - m) + u8 ("개 있어요"),
                                           u8 ("켜 둔 채널을 모두 측정해야 지연값과 레벨을 한꺼번에 맞출 수 있어요."),
                                           { { count (m) + " / " + count (e) + u8 (" 측정됨"), false } },
                                           "타임 얼라인먼트 측정", "sweep"));
        }

        void targetUnset (const Context& c, const ChannelCatalogue&, Items& items)
        {
            // Held back until something is measured, because a target isn't needed before that. It
            // also explains to the user why broadPeak and broadDip have nothing to say.
            if (c.targetFreqs.empty() && measuredCount (c) > 0)
                items.push_back (makeItem ("target_unset", 1, u8 ("목표 곡선이 정해지지 않았어요"),
                                           u8 ("목표 곡선이 있어야 EQ로 줄일 곳과 둘 곳을 구분해 드릴 수 있어요."), {},
                                           "목표 곡선 열기", "target"));
        }

        void micCurve (const Context& c, const ChannelCatalogue&, Items& items)
        {
            // Waits for a first measurement like targetUnset, so a new user isn't met with every
            // optional step at once.
            if (! c.micCurveLoaded && measuredCount (c) > 0)
                items.push_back (makeItem ("mic_curve", 1, u8 ("마이크 보정 파일이 없어요"),
                                           u8 ("UMIK-1처럼 개별 보정 파일이 있는 마이크라면 불러오세요. 마이크 자체의 고음 편차가 측정에서 빠집니다."), {},
                                           "장치 화면 열기", "device"));
        }

        // An uncalibrated reading is in dBFS, below 0: "a reading exists" is its own flag.
        void micSpl (const Context& c, const ChannelCatalogue&, Items& items)
        {
            // The opposite calibration state to the one noiseHigh requires, so a single reading
            // never produces both cards.
            if (c.noiseMeasured && ! c.micCalibrated)
                items.push_back (makeItem ("mic_spl", 1, u8 ("절대 음압 기준이 아직 없어요"),
                                           u8 ("기준 레벨에서 마이크 입력을 맞춰야 dB SPL 숫자를 다른 날과 비교할 수 있어요."), {},
                                           "기준 레벨 열기", "reflevel"));
        }

        // A reading taken while the response screen played its own generator is not the car's noise.
        void noiseHigh (const Context& c, const ChannelCatalogue&, Items& items)
        {
            const auto x = static_cast<double> (c.noiseDb);
            // The limits are meant for dB(A), so an uncalibrated reading or another weighting
            // can't be held against them. The negated comparison drops NaN as well.
            if (! c.noiseMeasured || ! c.micCalibrated || c.noiseWeighting != 'A' || ! (x > 50.0))
                return;
            // Two grades share one id: 55 dB(A) gives level 2 with mild advice, 65 gives level 4
            // with a flagged line, and exactly 60 still belongs to the lower grade.
            const bool loud = x > 60.0;
            items.push_back (makeItem ("noise_high", loud ? 4 : 2, u8 ("배경 소음이 커요"),
                                       loud ? u8 ("이 소음이면 저음과 잔향 측정을 믿기 어려워요. 엔진과 공조를 끄고 문을 닫은 뒤 다시 재 보세요. 40 dB(A) 이하면 좋은 조건이에요.")
                                            : u8 ("측정은 되지만 저음과 잔향이 흔들릴 수 있어요. 가능하면 엔진과 공조를 끄세요."),
                                       { { u8 ("배경 소음 ") + fmt (x, 1) + " dB(A)", loud } },
                                       "응답 분석 열기", "soundmeter"));
        }

        // Collects the clipped takes in one card. It doesn't ask for hasResult, so a take that
        // clipped and produced no usable result is listed too.
        void overload (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            Lines lines;
            for (const auto& m : c.session.channels)
                if (m.clipped)
                    lines.push_back ({ displayName (m, catalogue) + u8 (" · 입력 과부하"), true });
            if (! lines.empty())
                items.push_back (makeItem ("overload", 9, u8 ("마이크 입력이 찌그러진 측정이 있어요"),
                                           u8 ("과부하된 측정의 지연·응답·왜율은 믿을 수 없어요. 마이크 게인이나 출력 볼륨을 낮추고 그 채널을 다시 재 주세요."),
                                           std::move (lines), "다시 측정", "sweep"));
        }

        // One card per channel, since each has its own wiring to correct. A channel can also
        // appear in the xover_polarity card, which is about the pair.
        void polarityInverted (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            for (const auto& m : c.session.channels)
            {
                // Without a result there is no polarity to judge, and an uncertain one belongs to
                // polarityUncertain. What is left is definitely inverted.
                if (! hasResult (m) || ! m.polarityCertain || m.polarityPositive)
                    continue;
                const auto name = displayName (m, catalogue);
                items.push_back (makeItem ("polarity_inverted", 8, name + u8 (" 극성이 반대예요"),
                                           u8 ("임펄스 첫 봉우리가 아래로 향합니다. 이대로 지연값만 넣으면 짝을 이루는 유닛과 크로스오버 부근에서 서로 상쇄돼 소리가 비어요. "
                                               "스피커 선의 +/−를 바꾸거나 DSP에서 극성을 반전한 뒤 다시 재 보세요."),
                                           { { name + u8 (" · 첫 피크 −"), true }, { u8 ("도달 ") + fmt (m.delayMs, 2) + " ms", false } },
                                           "극성 바꾸고 다시 측정", "sweep"));
            }
        }

        void polarityUncertain (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            Lines lines;
            // The SNR is shown beside each name because a weak signal is the reason the card gives
            // for the unclear first peak.
            for (const auto& m : c.session.channels)
                if (hasResult (m) && ! m.polarityCertain)
                    lines.push_back ({ displayName (m, catalogue) + " SNR " + fmt (m.snrDb, 1) + " dB", true });
            if (! lines.empty())
                items.push_back (makeItem ("polarity_uncertain", 4, u8 ("극성을 판단할 수 없는 채널이 있어요"),
                                           u8 ("신호가 소음에 비해 작아서 첫 봉우리 방향이 분명하지 않아요. 출력을 조금 올려 다시 재 주세요."),
                                           std::move (lines), "다시 측정", "sweep"));
        }

        // Leaves out uncertain takes, which polarityUncertain already lists with the same SNR, so
        // a channel appears in one of the two cards. A value of 0 or below counts as no reading.
        // 14.9 dB is listed and 15 is not.
        void lowSnr (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            Lines lines;
            for (const auto& m : c.session.channels)
                if (hasResult (m) && m.polarityCertain && m.snrDb > 0.0f && m.snrDb < 15.0f)
                    lines.push_back ({ displayName (m, catalogue) + " SNR " + fmt (m.snrDb, 1) + " dB", true });
            if (! lines.empty())
                items.push_back (makeItem ("low_snr", 4, u8 ("신호 대 소음이 낮은 측정이 있어요"),
                                           u8 ("15 dB보다 낮으면 지연과 응답 값이 흔들릴 수 있어요. 출력 레벨을 올리거나 소음을 줄이고 다시 재 보세요."),
                                           std::move (lines), "기준 레벨 열기", "reflevel"));
        }

        // The one rule here that reports good news, so a single doubtful take has to be enough to
        // silence it.
        void qualityOk (const Context& c, const ChannelCatalogue&, Items& items)
        {
            juce::int64 k = 0;
            float lo = 0.0f, hi = 0.0f;
            for (const auto& m : c.session.channels)
            {
                // Takes without a result or a positive SNR neither count nor veto.
                if (! hasResult (m) || m.snrDb <= 0.0f)
                    continue;
                // Returns from the whole rule, not just this take. The limit of 25 dB is stricter
                // than lowSnr's 15, so at 20 dB neither card appears.
                if (m.clipped || ! m.polarityCertain || m.snrDb < 25.0f)
                    return;
                // The first accepted take sets both ends; starting from 0 would leave the lower
                // end stuck there. SNRs of 32, 41 and 28 dB are shown as "28~41 dB" with 3
                // channels.
                lo = k == 0 ? m.snrDb : std::min (lo, m.snrDb);
                hi = k == 0 ? m.snrDb : std::max (hi, m.snrDb);
                ++k;
            }
            if (k == 0)
                return;
            // Level 0 keeps this card out of the counts in summaryFrom and out of the topic
            // ranking in chipsFrom. The empty action strings mean there is no screen to open.
            items.push_back (makeItem ("quality_ok", 0, u8 ("측정 품질은 좋아요"),
                                       u8 ("모든 채널의 신호가 소음보다 충분히 크고 과부하도 없어서, 이 측정값은 믿어도 됩니다."),
                                       { { "SNR " + fmt (lo, 0) + "~" + fmt (hi, 0) + " dB", false }, { count (k) + u8 ("채널"), false } },
                                       "", ""));
        }

        // Lists the takes that have an arrival time, in session order. The pointers refer into the
        // context's channel list, so they hold just as long as that list is neither changed nor
        // destroyed.
        std::vector<const Session::Measurement*> withDelay (const Context& c)
        {
            std::vector<const Session::Measurement*> list;
            for (const auto& m : c.session.channels)
                if (m.delayMs > 0.0f)
                    list.push_back (&m);
            return list;
        }

        void referenceChannel (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            const auto list = withDelay (c);
            // A reference needs at least one other channel to be compared with.
            if (list.size() < 2)
                return;

            std::vector<DspDelays::Arrival> arrivals;
            // Built in the order of list, so the index of the furthest arrival and the positions
            // in toAdd can be used on list directly.
            for (const auto* m : list)
                arrivals.push_back ({ m->delayMs });
            const auto furthest = DspDelays::furthestOf (arrivals);
            const auto toAdd = DspDelays::delaysToAdd (arrivals, furthest);
            // The index is optional; 0 is a valid position because the list holds at least two
            // takes.
            const size_t reference = furthest.index.value_or (0);
            const auto* g = list[reference];

            // Earliest arrival first, the channel that needs the most added; stable, so equal delays
            // keep list order and the evidence reads the same on every run.
            std::vector<size_t> order (list.size());
            // Sorts positions instead of the takes themselves, so list and toAdd stay aligned.
            std::iota (order.begin(), order.end(), size_t { 0 });
            std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return list[a]->delayMs < list[b]->delayMs; });

            const auto name = displayName (*g, catalogue);
            // The reference comes first with its absolute arrival, while the lines after it show
            // delays to add. Arrivals of 3.10, 5.40 and 4.00 ms make the second the reference,
            // followed by +2.30 and then +1.40.
            Lines lines { { u8 ("기준 ") + name + " " + fmt (g->delayMs, 2) + " ms", false } };
            for (const auto k : order)
            {
                // Stops at four lines, which is the reference and the three channels that need the
                // most delay.
                if (lines.size() >= 4)
                    break;
                if (k != reference)
                    lines.push_back ({ displayName (*list[k], catalogue) + " +" + fmt (toAdd[k], 2) + " ms", false });
            }
            items.push_back (makeItem ("reference_channel", 3, name + u8 ("가 가장 늦게 도착해서 기준이 돼요"),
                                       u8 ("기준 채널은 0 ms로 두고, 나머지 채널에 기준과의 차이만큼 지연을 넣으세요. 가장 많이 늦춰야 하는 채널부터 보여 드려요."),
                                       std::move (lines), "DSP 입력값 보기", "sweep"));
        }

        void lrArrival (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            for (const auto& [left, right] : leftRightPairs (c, catalogue))
            {
                // A missing arrival on either side would make the other side's whole delay look
                // like a difference.
                if (! (left->delayMs > 0.0f && right->delayMs > 0.0f))
                    continue;
                // Positive when the left side arrives first. With 3.20 ms left and 4.05 ms right
                // this is 0.85, so the left channel is named as 0.85 ms early.
                const float d = right->delayMs - left->delayMs;
                // Differences under 0.1 ms are let pass. The negated test also skips NaN.
                if (! (std::abs (static_cast<double> (d)) >= 0.1))
                    continue;
                const auto& earlier = d > 0.0f ? *left : *right;
                items.push_back (makeItem ("lr_arrival", 5,
                                           displayName (earlier, catalogue) + u8 (" 소리가 ") + fmt (std::abs (d), 2) + " ms" + u8 (" 먼저 도착해요"),
                                           u8 ("먼저 도착하는 쪽으로 소리가 쏠려 들려요. 운전석이 그쪽 스피커에 더 가깝기 때문이고, 그 쪽 채널에 차이만큼 지연을 넣으면 가운데로 모입니다."),
                                           { { displayName (*left, catalogue) + " " + fmt (left->delayMs, 2) + " ms", false },
                                             { displayName (*right, catalogue) + " " + fmt (right->delayMs, 2) + " ms", false } },
                                           "타임 얼라인먼트 보기", "sweep"));
            }
        }

        // Measures the lag between the latest subwoofer and the earliest other channel, which is
        // the largest gap the delays have to close.
        void subLate (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            const Session::Measurement* sub = nullptr;
            const Session::Measurement* earliest = nullptr;
            for (const auto* m : withDelay (c))
            {
                if (isSubChannel (m->id, catalogue))
                {
                    // With several subwoofers the latest decides, since the others need less
                    // waiting for. On a tie the first one stays.
                    if (sub == nullptr || m->delayMs > sub->delayMs)
                        sub = m;
                }
                else if (earliest == nullptr || m->delayMs < earliest->delayMs)
                {
                    earliest = m;
                }
            }
            // A system without a subwoofer, or with nothing else measured, has no gap to judge.
            if (sub == nullptr || earliest == nullptr)
                return;
            const float lag = sub->delayMs - earliest->delayMs;
            // At 11.50 ms against 3.20 ms the lag is 8.30 ms and gets a card; below 2 ms there is
            // none. The level stays at 3 because the text treats the lag as normal and something
            // to align.
            if (! (lag >= 2.0f))
                return;
            const auto name = displayName (*sub, catalogue);
            items.push_back (makeItem ("sub_late", 3, name + u8 ("가 앞 스피커보다 ") + fmt (lag, 2) + " ms" + u8 (" 늦게 도착해요"),
                                       u8 ("거리에 저음 필터의 지연까지 더해져 생기는 정상적인 차이예요. 서브를 당길 수는 없으니, 앞쪽 채널을 늦춰서 맞추세요. 맞추지 않으면 저음이 뒤에서 따로 들려요."),
                                       { { name + " " + fmt (sub->delayMs, 2) + " ms", false },
                                         { u8 ("가장 빠른 앞 채널 ") + fmt (earliest->delayMs, 2) + " ms", false } },
                                       "크로스오버 정렬 열기", "xoveralign"));
        }

        // Looks for a spread too large to come from distances inside a car, which points to a
        // wrong take rather than a delay to enter.
        void delayOutlier (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            const auto list = withDelay (c);
            if (list.empty())
                return;
            // Both ends start from the first take, so a single take has a spread of 0 and gives no
            // card.
            const Session::Measurement* latest = list.front();
            float earliest = list.front()->delayMs;
            for (const auto* m : list)
            {
                if (m->delayMs > latest->delayMs)
                    latest = m;
                earliest = std::min (earliest, m->delayMs);
            }
            const float spread = latest->delayMs - earliest;
            // Sound travels roughly 4 m in 12 ms. Arrivals of 3 and 16 ms are 13 apart, so the
            // latest channel is named. Subwoofers are included, so this card can stand beside
            // sub_late.
            if (! (spread >= 12.0f))
                return;
            items.push_back (makeItem ("delay_outlier", 5, displayName (*latest, catalogue) + u8 (" 도달 시간이 비정상적으로 늦어요"),
                                       u8 ("차 안에서 스피커 사이 거리 차이는 보통 몇 ms 안쪽이에요. 반사음을 잡았거나 다른 채널 소리가 났을 수 있으니 출력 채널을 확인하고 다시 재 주세요."),
                                       { { u8 ("최대 차이 ") + fmt (spread, 2) + " ms", true } },
                                       "다시 측정", "sweep"));
        }
    }

    // Appends the setup rules after whatever the table already holds. The ids must match those in
    // the cards, because related lists find the findings by them.
    void addSetupRules (std::vector<Entry>& table)
    {
        table.emplace_back ("device_closed", deviceClosed);
        table.emplace_back ("xover_unset", xoverUnset);
        table.emplace_back ("not_measured", notMeasured);
        table.emplace_back ("target_unset", targetUnset);
        table.emplace_back ("mic_curve", micCurve);
        table.emplace_back ("mic_spl", micSpl);
        table.emplace_back ("noise_high", noiseHigh);
        table.emplace_back ("overload", overload);
        table.emplace_back ("polarity_inverted", polarityInverted);
        table.emplace_back ("polarity_uncertain", polarityUncertain);
        table.emplace_back ("low_snr", lowSnr);
        table.emplace_back ("quality_ok", qualityOk);
        table.emplace_back ("reference_channel", referenceChannel);
        table.emplace_back ("lr_arrival", lrArrival);
        table.emplace_back ("sub_late", subLate);
        table.emplace_back ("delay_outlier", delayOutlier);
    }
}
