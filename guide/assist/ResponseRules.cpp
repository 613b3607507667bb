/*
 * Judges the measured responses, room acoustics and distortion in the session and appends a card
 * for each problem it recognises. The rules share one signature, read the context without changing
 * it, and don't depend on one another's order. A rule that lacks its data returns or skips the
 * channel silently, so no card may also mean that nothing could be judged. narrowDip compares a
 * take with its own smoothing and needs no target, while broadPeak and broadDip both work from
 * residualAgainstTarget. addResponseRules enters the functions in the rule table under the ids
 * that their cards carry.
 */
#include "guide/assist/AssistRules.h"

#include "core/LevelText.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

// Rules 17 to 27: units cancelling at their crossover, the response against its own smoothing and
// against the target, the left/right level, the cabin's decay and clarity, and distortion.
namespace Assist::Rules
{
    namespace
    {
        using Context = AutoFlow::Context;
        using Items = std::vector<Item>;
        using Lines = std::vector<EvidenceLine>;

        // Frequency range in Hz that takes are resampled to before any response rule looks at
        // them.
        constexpr double gridLow = 30.0, gridHigh = 16000.0;
        // A resampled take with fewer points than this is passed over rather than judged.
        constexpr size_t minimumPoints = 64;

        juce::String fmt (float x, int n) { return formatNumber (static_cast<double> (x), n); }
        juce::String hz (float f) { return formatFrequency (static_cast<double> (f)); }

        // Walks ordered pairs: a gives the low-pass corner and b the high-pass corner, so a is the
        // lower unit of the two. Both orders have to be tried because the session list need not
        // run from low to high.
        void xoverPolarity (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            const auto& list = c.session.channels;
            for (size_t i = 0; i < list.size(); ++i)
            {
                for (size_t j = 0; j < list.size(); ++j)
                {
                    const auto& a = list[i];
                    const auto& b = list[j];
                    // Needs two finished takes with definite, opposite polarity. An uncertain
                    // reading could be wrong by a whole inversion, so it never accuses a pair.
                    if (i == j || ! hasResult (a) || ! hasResult (b) || ! a.polarityCertain || ! b.polarityCertain
                        || a.polarityPositive == b.polarityPositive)
                        continue;
                    const auto* defA = catalogue.findById (a.id);
                    const auto* defB = catalogue.findById (b.id);
                    // Units on different sides don't share a crossover. Ids the catalogue doesn't
                    // know have no side to compare and are skipped.
                    if (defA == nullptr || defB == nullptr || defA->side != defB->side)
                        continue;
                    const float lp = crossoverFor (c, a.id, catalogue).lpHz;
                    const float hp = crossoverFor (c, b.id, catalogue).hpHz;
                    // A corner of 0 means there is no such filter. Testing this first also keeps
                    // the division below from dividing by zero, and the negated form rejects NaN.
                    if (! (lp > 0.0f && hp > 0.0f))
                        continue;
                    const auto ratio = static_cast<double> (lp / hp);   // the ratio in single precision
                    // The limits are nearly reciprocal (1 / 0.7 is about 1.43), so the corners may
                    // lie about half an octave apart either way. A low-pass at 2500 Hz and a
                    // high-pass at 3000 Hz give 0.83 and meet; 80 Hz against 3000 Hz gives 0.03
                    // and doesn't.
                    if (! (ratio >= 0.7 && ratio <= 1.43))
                        continue;

                    const auto nameA = displayName (a, catalogue), nameB = displayName (b, catalogue);
                    // The flag is set for the inverted unit. As the two polarities differ, exactly
                    // one of the two lines carries it.
                    const auto state = [] (const Session::Measurement& m, const juce::String& name) -> EvidenceLine
                    {
                        return { name + (m.polarityPositive ? u8 (" 정상") : u8 (" 반대")), ! m.polarityPositive };
                    };

                    // The driver types' default bands tell which units meet, but only a crossover
                    // the installer set has a frequency to quote.
                    const bool bothSet = c.crossovers.count (a.id) != 0 && c.crossovers.count (b.id) != 0;
                    // The geometric mean is the midpoint on a logarithmic frequency axis: 2500 and
                    // 3000 Hz give about 2739 Hz.
                    const auto f = formatFrequency (std::sqrt (static_cast<double> (lp) * static_cast<double> (hp)));
                    const auto where = bothSet ? u8 ("가 ") + f + u8 (" 부근에서 상쇄돼요") : u8 ("가 만나는 대역에서 상쇄돼요");
                    const EvidenceLine crossover = bothSet ? EvidenceLine { u8 ("크로스오버 ") + f, false }
                                                           : EvidenceLine { u8 ("크로스오버 미설정"), true };
                    // Level 7 puts this among the things to fix in summaryFrom. The action leads
                    // to crossover alignment, because the sum of both units has to be checked
                    // after one is flipped.
                    items.push_back (makeItem ("xover_polarity", 7, nameA + u8 ("와 ") + nameB + where,
                                               u8 ("두 유닛이 만나는 크로스오버 대역에서 극성이 서로 반대예요. 이 대역이 움푹 꺼지는데, EQ로는 채워지지 않아요. "
                                                   "한쪽 극성을 바꾼 뒤 크로스오버 정렬에서 합산을 확인하세요."),
                                               { state (a, nameA), state (b, nameB), crossover },
                                               "크로스오버 정렬 열기", "xoveralign"));
                }
            }
        }

        juce::String width (const Deviation& d) { return formatNumber (d.widthOct, 2) + " oct"; }

        // Finds dips too narrow for EQ by looking at what smoothing takes away from a take. It
        // covers channels in list order and stops after three cards, so these are the first three
        // found, not the deepest.
        void narrowDip (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            int found = 0;
            for (const auto& m : c.session.channels)
            {
                if (found >= 3)
                    break;
                const auto curve = resampleLog (m, gridLow, gridHigh);
                if (curve.freqs.size() < minimumPoints)
                    continue;
                // Half-octave smoothing follows tilt and broad humps, so those cancel in the
                // subtraction. A much narrower notch barely moves the smoothed curve and stays in
                // the residual as a clear negative value.
                const auto smooth = smoothOctave (curve.levels, 0.5);
                std::vector<double> residual (curve.levels.size());
                for (size_t i = 0; i < residual.size(); ++i)
                    residual[i] = curve.levels[i] - smooth[i];

                double low = 0.0, high = 0.0;
                usableBand (crossoverFor (c, m.id, catalogue), low, high);
                Deviation dip;
                // The search is held to the part of the channel's usable band between 80 Hz and 5
                // kHz: a usable band of 50 to 2500 Hz is searched from 80 to 2500 Hz. Outside its
                // band a unit rolls off by design, which is no dip to report. The -1 asks for
                // deviations below zero.
                if (! pickNarrowDip (findBroadDeviations (curve, residual, std::max (80.0, low), std::min (5000.0, high), 3.0, -1), dip))
                    continue;

                const auto f = formatFrequency (dip.freq);
                items.push_back (makeItem ("narrow_dip", 5, displayName (m, catalogue) + " " + f + u8 (" 딥은 EQ로 채우지 마세요"),
                                           u8 ("폭이 좁고 깊게 꺼진 곳은 반사나 위상으로 생긴 상쇄예요. EQ로 올려도 그 자리는 안 채워지고 앰프 출력과 왜율만 늘어요. "
                                               "유닛 위치·극성·도착 시간을 먼저 확인하세요."),
                                           { { f + " " + formatSignedDb (dip.deltaDb, 1) + u8 (" · 폭 ") + width (dip), true } },
                                           "크로스오버 정렬 열기", "xoveralign"));
                // Counted here, after the card, so channels without a dip don't use up the limit.
                ++found;
            }
        }

        // The take's 1/3-octave smoothed curve against what its crossover makes of the target, with
        // the median inside its usable band taken out. False when the take or the target is too short.
        struct TargetResidual
        {
            // The residual has one value per curve point, at the same index. The limits are the
            // channel's usable band in Hz, kept so that callers search the same range the median
            // was taken from.
            Curve curve;
            std::vector<double> residual;
            double low = 0.0, high = 0.0;
        };

        // Shared by broadPeak and broadDip. On false the output may be partly filled and must not
        // be read.
        bool residualAgainstTarget (const Context& c, const Session::Measurement& m, const ChannelCatalogue& catalogue, TargetResidual& out)
        {
            out.curve = resampleLog (m, gridLow, gridHigh);
            if (out.curve.freqs.size() < minimumPoints)
                return false;
            const auto band = crossoverFor (c, m.id, catalogue);
            std::vector<float> expectedHz, expectedDb;
            // The target is passed through the channel's own crossover first. Compared with the
            // bare target, a tweeter would look far too low in the bass it is never meant to play.
            predictChannelResponse (c.targetFreqs, c.targetDb, band, 0.0f, 0.0f, m.sampleRate, expectedHz, expectedDb);
            if (expectedHz.size() < 2)
                return false;

            // Third-octave smoothing removes fine ripple, so what remains are deviations broad
            // enough for an EQ band.
            const auto smooth = smoothOctave (out.curve.levels, 1.0 / 3.0);
            out.residual.resize (smooth.size());
            for (size_t i = 0; i < smooth.size(); ++i)
                out.residual[i] = smooth[i] - targetAt (expectedHz, expectedDb, out.curve.freqs[i]);

            usableBand (band, out.low, out.high);
            // A separate copy, because nth_element reorders what it works on and the residual must
            // stay in frequency order.
            std::vector<double> inside;
            for (size_t i = 0; i < out.residual.size(); ++i)
                if (out.curve.freqs[i] >= out.low && out.curve.freqs[i] <= out.high)
                    inside.push_back (out.residual[i]);
            // With so few points in the band the median would say little about the take's overall
            // level.
            if (inside.size() < 10)
                return false;
            // Picks the element at size / 2, the upper of the two middle ones for an even count:
            // with 10 values, the sixth smallest.
            const auto middle = inside.begin() + static_cast<std::ptrdiff_t> (inside.size() / 2);
            std::nth_element (inside.begin(), middle, inside.end());
            const double median = *middle;
            // Takes out the level difference between take and target, so a quiet take isn't read
            // as one long dip. Residuals of mostly -20 dB with a hump at -14 dB become 0 and +6
            // dB. The median is used since a strong peak would pull a mean towards itself.
            for (auto& r : out.residual)
                r -= median;
            return true;
        }

        // Suggests a cut for a wide hump above the target, on at most three channels in list
        // order.
        void broadPeak (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            // Without a target curve there is nothing to compare with. When it is empty and
            // channels are measured, targetUnset in the setup rules tells the user so.
            if (c.targetFreqs.size() < 2)
                return;
            int found = 0;
            for (const auto& m : c.session.channels)
            {
                if (found >= 3)
                    break;
                TargetResidual t;
                Deviation peak;
                // The order matters: the short circuit keeps the search away from a residual that
                // was not completed.
                if (! residualAgainstTarget (c, m, catalogue, t)
                    || ! pickBroadPeak (findBroadDeviations (t.curve, t.residual, t.low, t.high, 3.0, +1), peak))
                    continue;

                // Rounds to half decibels, then limits the cut to 6 dB. A hump of 4.3 dB gives
                // round(8.6) / 2 = 4.5, so -4.5 dB; one of 8.2 dB ends at -6 dB. The evidence line
                // still shows the unrounded deviation.
                const double cut = -std::min (std::round (2.0 * peak.deltaDb) / 2.0, 6.0);
                const auto f = formatFrequency (peak.freq);
                items.push_back (makeItem ("broad_peak", 4, displayName (m, catalogue) + " " + f + u8 (" 봉우리는 EQ로 줄이기 좋아요"),
                                           u8 ("넓고 완만하게 솟은 곳이라 한 밴드로 깔끔하게 줄어요. 줄이는 쪽(컷)이라 앰프 여유도 늘어납니다. 제안: ")
                                               + f + " " + formatSignedDb (cut, 1) + ", Q " + formatNumber (octavesToQ (peak.widthOct), 1),
                                           { { f + " " + formatSignedDb (peak.deltaDb, 1) + u8 (" · 목표 대비"), false }, { u8 ("폭 ") + width (peak), false } },
                                           "자동 추천 열기", "eq_recommend"));
                ++found;
            }
        }

        // The counterpart of broadPeak for regions below the target, with a lower level and at
        // most two cards, since boosting is the less welcome remedy.
        void broadDip (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            if (c.targetFreqs.size() < 2)
                return;
            int found = 0;
            for (const auto& m : c.session.channels)
            {
                if (found >= 2)
                    break;
                TargetResidual t;
                Deviation dip;
                if (! residualAgainstTarget (c, m, catalogue, t)
                    || ! pickBroadDip (findBroadDeviations (t.curve, t.residual, t.low, t.high, 3.0, -1), dip))
                    continue;

                // The dip is negative, so it is negated and then limited: -4.5 dB asks for 4.5 and
                // gets 3. The text sends larger shortfalls to level or placement instead.
                const double boost = std::min (-dip.deltaDb, 3.0);
                const auto f = formatFrequency (dip.freq);
                items.push_back (makeItem ("broad_dip", 3, displayName (m, catalogue) + " " + f + u8 (" 대역이 목표보다 낮아요"),
                                           u8 ("넓게 낮은 곳이라 EQ로 올릴 수는 있지만, 부스트는 ") + formatSignedDb (boost, 0)
                                               + u8 ("까지만 하세요. 그 이상 모자라면 EQ보다 그 유닛의 레벨이나 위치를 다시 보는 게 맞아요."),
                                           { { f + " " + formatSignedDb (dip.deltaDb, 1) + u8 (" · 목표 대비"), true }, { u8 ("폭 ") + width (dip), false } },
                                           "자동 추천 열기", "eq_recommend"));
                ++found;
            }
        }

        // Levels at the takes' true levels (levelDb added), as the guided mode's left/right check
        // compares them; a take without one has no level and its pair is skipped.
        void lrLevel (const Context& c, const ChannelCatalogue& catalogue, Items& items)
        {
            for (const auto& [left, right] : leftRightPairs (c, catalogue))
            {
                float l = 0.0f, r = 0.0f;
                // Both sides must yield a level, or the difference would compare a reading with
                // the initial 0.
                if (! bandLevel (*left, l) || ! bandLevel (*right, r))
                    continue;
                const float d = l - r;
                // Written as a negation so that a NaN difference is skipped too. Levels of -20 and
                // -22 dB differ by 2 dB and report the left channel; a difference of 1.4 dB stays
                // silent.
                if (! (std::abs (d) >= 1.5f))
                    continue;
                // The card names the louder side and prints the absolute difference, as the advice
                // is to lower that side rather than raise the other.
                const auto& louder = d > 0.0f ? *left : *right;
                items.push_back (makeItem ("lr_level", 4, displayName (louder, catalogue) + u8 ("가 ") + formatSignedDb (static_cast<double> (std::abs (d)), 1) + u8 (" 더 커요"),
                                           u8 ("200 Hz~4 kHz 평균 음량 차이예요. 1 dB만 달라도 음상이 큰 쪽으로 움직여요. 큰 쪽 채널의 게인을 차이만큼 낮추세요."),
                                           { { displayName (*left, catalogue) + " " + fmt (l, 1) + " dB", false },
                                             { displayName (*right, catalogue) + " " + fmt (r, 1) + " dB", false } },
                                           "좌우 비교 열기", "lr_level"));
            }
        }

        // A decay that outgrew the screen's window has no T20, but is longer than the longest the
        // window could read: where even that is long for a car, the room is; otherwise all that is
        // known is that the window was too short.
        void reverbLong (const Context& c, const ChannelCatalogue&, Items& items)
        {
            const auto& a = c.session.acoustics;
            if (! a.valid)
                return;

            const auto detail = u8 ("소리가 뭉치고 답답하게 들릴 수 있어요. 시트·매트 같은 흡음이 적거나 마이크 주변이 단단한 면이면 이렇게 나와요.");
            const auto lengthenWindow = u8 ("잔향이 창보다 깁니다 — 창 길이를 늘리세요");
            // t20Ms is read just on this branch, when the decay fitted the window. A T20 of 300 ms
            // gives a card, and one of 250 ms or less gives none.
            if (! a.windowOutgrown)
            {
                if (a.t20Ms > 250.0f)
                    items.push_back (makeItem ("reverb_long", 2, u8 ("잔향이 차 안치고 길어요"), detail,
                                               { { "T20 " + fmt (a.t20Ms, 0) + " ms", true } }, "실내 음향 열기", "acoustics"));
            }
            else if (a.t20AboveMs > 250.0f)
            {
                // Here the value is a lower bound, so it is printed as "or more". A bound of 280
                // ms already proves a long decay, even though its true length is unknown.
                items.push_back (makeItem ("reverb_long", 2, u8 ("잔향이 차 안치고 길어요"), detail,
                                           { { "T20 " + fmt (a.t20AboveMs, 0) + u8 (" ms 이상"), true }, { lengthenWindow, false } },
                                           "실내 음향 열기", "acoustics"));
            }
            else
            {
                // A bound of 180 ms could belong to a normal or a long decay, so this asks for a
                // longer window at level 1 and gives no number.
                items.push_back (makeItem ("reverb_long", 1, lengthenWindow,
                                           u8 ("분석 창이 잔향을 다 담지 못해 잔향 시간을 읽지 못했어요. 실내 음향 화면에서 분석 창 길이(ms)나 FFT 크기를 늘리고 다시 재 보세요."),
                                           { { "T20 --", true } }, "실내 음향 열기", "acoustics"));
            }
        }

        // Compares the longest low-band decay with the average of the mid bands. Centres and decay
        // times are parallel arrays, so unequal sizes end the rule.
        void reverbLf (const Context& c, const ChannelCatalogue&, Items& items)
        {
            const auto& a = c.session.acoustics;
            if (! a.valid || a.bandCentres.empty() || a.bandCentres.size() != a.bandT20Ms.size())
                return;
            int lowCount = 0, midCount = 0;
            float lowT20 = 0.0f, lowCentre = 0.0f;
            double midSum = 0.0;
            for (size_t i = 0; i < a.bandCentres.size(); ++i)
            {
                const float centre = a.bandCentres[i], t20 = a.bandT20Ms[i];
                // A band without a positive T20 has no reading. Counting it would pull the mid
                // average down and make the bass look worse than it is.
                if (! (t20 > 0.0f))
                    continue;
                // Bands up to 125 Hz count as low and those from 500 to 2000 Hz as mid. A band
                // between or above, such as 250 Hz or 4 kHz, is left out of both.
                if (centre <= 125.0f)
                {
                    // Keeps the worst low band together with its centre, because the card names
                    // the frequency that rings.
                    if (lowCount++ == 0 || t20 > lowT20)
                    {
                        lowT20 = t20;
                        lowCentre = centre;
                    }
                }
                else if (centre >= 500.0f && centre <= 2000.0f)
                {
                    ++midCount;
                    midSum += static_cast<double> (t20);
                }
            }
            // Also keeps the division below from dividing by zero.
            if (lowCount == 0 || midCount == 0)
                return;
            const double midMean = midSum / midCount;
            // With 420 ms at 63 Hz, 300 ms at 125 Hz and mids of 180, 200 and 190 ms, the average
            // is 190 and the limit 380, so 63 Hz is reported.
            if (! (static_cast<double> (lowT20) >= 2.0 * midMean))
                return;
            items.push_back (makeItem ("reverb_lf", 3, hz (lowCentre) + u8 (" 대역이 오래 울려요"),
                                       u8 ("저음이 중음보다 두 배 넘게 오래 남아요. 부밍(웅웅거림)으로 들리고, 이 대역의 넓은 봉우리는 EQ 컷이 잘 듣습니다."),
                                       { { hz (lowCentre) + " T20 " + fmt (lowT20, 0) + " ms", true }, { u8 ("중음 평균 ") + formatNumber (midMean, 0) + " ms", false } },
                                       "실내 음향 열기", "acoustics"));
        }

        void clarityLow (const Context& c, const ChannelCatalogue&, Items& items)
        {
            const auto& a = c.session.acoustics;
            // C50 compares the energy of the first 50 ms with what follows, in decibels. Below 0
            // the later part is the stronger one; exactly 0 gives no card.
            if (a.clarityRead() && a.c50Db < 0.0f)
                items.push_back (makeItem ("clarity_low", 2, u8 ("말소리 명료도가 낮아요"),
                                           u8 ("초반 50 ms 안의 소리보다 그 뒤 소리가 더 커요. 보컬이 흐리게 들릴 수 있어요."),
                                           { { "C50 " + formatSignedDb (static_cast<double> (a.c50Db), 1), true } }, "실내 음향 열기", "acoustics"));
        }

        void thdHigh (const Context& c, const ChannelCatalogue&, Items& items)
        {
            const auto& d = c.session.distortion;
            // Looks at the worst point of the sweep alone, so there is one card however many
            // frequencies exceed 3 %. The channel name is given as evidence because the result
            // belongs to one channel.
            if (d.result.valid && d.result.worstThdPct > 3.0f)
                items.push_back (makeItem ("thd_high", 4, hz (d.result.worstThdHz) + u8 ("에서 왜율이 높아요"),
                                           u8 ("이 주파수에서 소리가 깨지기 시작해요. 그 대역의 EQ 부스트를 줄이거나, 크로스오버를 조금 올려 유닛 부담을 덜어 주세요."),
                                           { { "THD " + LevelText::percent (static_cast<double> (d.result.worstThdPct)) + " @ " + hz (d.result.worstThdHz), true }, { d.channelName, false } },
                                           "전 대역 왜율 열기", "distortion"));
        }

        void rubBuzz (const Context& c, const ChannelCatalogue&, Items& items)
        {
            const auto& d = c.session.distortion;
            // Judged separately from thdHigh with a stricter limit of 1 %. Both cards can come
            // from the same sweep and name different frequencies.
            if (d.result.valid && d.result.worstRubPct > 1.0f)
                items.push_back (makeItem ("rubbuzz", 4, hz (d.result.worstRubHz) + u8 ("에서 떨림 성분이 있어요"),
                                           u8 ("6~10차 고조파가 튀는 건 도어 트림이나 패널이 떠는 소리일 가능성이 커요. 그 주파수의 톤을 틀어 놓고 떨리는 곳을 손으로 눌러 찾아 보세요."),
                                           { { "Rub & Buzz " + LevelText::percent (static_cast<double> (d.result.worstRubPct)) + " @ " + hz (d.result.worstRubHz), true } },
                                           "전 대역 왜율 열기", "distortion"));
        }

        void distortionFloor (const Context& c, const ChannelCatalogue&, Items& items)
        {
            const auto& d = c.session.distortion;
            // Concerns the measurement, not the speaker: distortion smaller than the floor can't
            // be told from noise. Hence level 1 and an unflagged evidence line.
            if (d.result.valid && d.result.noiseFloorPct > 1.0f)
                items.push_back (makeItem ("distortion_floor", 1, u8 ("왜율 측정의 바닥이 높아요"),
                                           u8 ("소음 때문에 이보다 작은 왜율은 구분할 수 없어요. 출력을 올리거나 조용한 곳에서 다시 재면 더 작은 값까지 볼 수 있어요."),
                                           { { u8 ("측정 한계 ") + LevelText::percent (static_cast<double> (d.result.noiseFloorPct)), false } },
                                           "전 대역 왜율 열기", "distortion"));
        }
    }

    // Appends to the table and leaves earlier entries in place. An id here should equal the one
    // its function gives to makeItem, since topics refer to findings by that id.
    void addResponseRules (std::vector<Entry>& table)
    {
        table.emplace_back ("xover_polarity", xoverPolarity);
        table.emplace_back ("narrow_dip", narrowDip);
        table.emplace_back ("broad_peak", broadPeak);
        table.emplace_back ("broad_dip", broadDip);
        table.emplace_back ("lr_level", lrLevel);
        table.emplace_back ("reverb_long", reverbLong);
        table.emplace_back ("reverb_lf", reverbLf);
        table.emplace_back ("clarity_low", clarityLow);
        table.emplace_back ("thd_high", thdHigh);
        table.emplace_back ("rubbuzz", rubBuzz);
        table.emplace_back ("distortion_floor", distortionFloor);
    }
}
