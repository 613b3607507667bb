/*
 * Builds named verdicts for one step by running the flow's own check on made-up contexts. casesFor
 * picks a branch by the step's check, starts from a default or a ready context, changes the fields
 * that check looks at, and stores what judge returns. Takes come from eightTakes and enter the
 * context through setChannels; the unit target branch instead feeds scores straight to
 * AutoFlow::unitTargetVerdict. The names are labels for the reader of a failure: nothing here
 * compares them with the verdict's state, so a changed limit in a check can leave a label behind.
 */
#pragma once

// Verdicts as the checks give them for each step, from snapshots that make every state the step's
// check can reach, on an eight-channel car (the longest channel names, the most lines): what the
// guide window must show whole.

#include "guide/flow/AutoFlow.h"

#include "core/Utf8.h"

#include <utility>
#include <vector>

namespace autoguideverdicts
{
    inline const ChannelCatalogue& catalogue()
    {
        // Built on the first call and kept for the whole run, so the returned reference stays
        // valid and later calls cost nothing.
        static const ChannelCatalogue defaults { juce::File() };
        return defaults;
    }

    // The order counts: eightTakes and the unit scores go by index 0 to 7, so "sub_r" is the last
    // take, the one whose SNR can be set apart. Their loops are written for eight entries.
    inline const char* const eightChannels[] = { "fl_tw", "fl_mr", "fl_mw", "fr_tw", "fr_mr", "fr_mw", "sub_l", "sub_r" };

    // A take with a flat curve whose 200 Hz .. 4 kHz level is levelDb.
    inline Session::Measurement take (const char* id, float delayMs, float levelDb, float snrDb = 40.0f)
    {
        Session::Measurement m;
        m.id = id;
        m.delayMs = delayMs;
        m.snrDb = snrDb;
        // 8193 bins at 48 kHz are 2.93 Hz apart. With 0 dB in each bin the power mean of the band
        // is 0 dB, so the take's band level is exactly levelDb.
        m.magDb.assign (8193, 0.0f);
        m.sampleRate = 48000.0;
        m.levelDb = levelDb;
        // Certain and positive by default, so that a take gives the polarity check no complaint
        // unless a case changes it.
        m.polarityCertain = true;
        m.polarityPositive = true;
        return m;
    }

    // Eight takes: arrival times spread over 3 ms, levels over `spreadDb`, the last one as quiet
    // in SNR as given.
    inline std::vector<Session::Measurement> eightTakes (float spreadDb, float lastSnrDb = 40.0f)
    {
        std::vector<Session::Measurement> list;
        // The delays run from 1.00 ms to 1 + 0.43 * 7 = 4.01 ms. The levels fall evenly from -20
        // dB: with spreadDb 6 the last take is at -26 dB, and with 0 they are all equal.
        for (int i = 0; i < 8; ++i)
            list.push_back (take (eightChannels[i], 1.0f + 0.43f * static_cast<float> (i), -20.0f - spreadDb * static_cast<float> (i) / 7.0f,
                                  i == 7 ? lastSnrDb : 40.0f));
        return list;
    }

    inline void setChannels (AutoFlow::Context& c, const std::vector<Session::Measurement>& list)
    {
        // Replaces the takes of an earlier case rather than adding to them, which lets one context
        // serve several cases.
        c.session.channels = Session::Takes (list);
    }

    struct Case
    {
        // Tells apart the states of one step; the same name may occur for different steps.
        juce::String name;
        AutoFlow::Verdict verdict;
    };

    inline AutoFlow::Verdict judge (const AutoFlow::Step& step, const AutoFlow::Context& c)
    {
        return AutoFlow::evaluate (step, c, catalogue());
    }

    inline AutoFlow::Context readyContext()
    {
        // Device, microphone and channel fields are filled in, but no takes, noise reading or
        // distortion result. The checks that need one of those therefore get their "nothing
        // measured" case from this context as it stands, and the other cases change a field of a
        // fresh copy.
        AutoFlow::Context c;
        c.deviceOpen = true;
        c.inputChannels = 2;
        c.deviceName = "Scarlett 2i2 USB";
        c.sampleRate = 48000.0;
        c.micCalibrated = true;
        c.micCalOffset = 112.4f;
        c.micCurveLoaded = true;
        c.outputRefDBFS = -20.0f;
        c.enabledChannels = 8;
        c.crossoverCount = 8;
        return c;
    }

    // The verdicts a step's guide window may show: the one of a guide opened without a check (no
    // box), then one per state (and per kind of text) its check gives.
    inline std::vector<Case> casesFor (const AutoFlow::Step& step)
    {
        std::vector<Case> cases { { "unjudged", {} } };
        // Judges at once and keeps the verdict, not the context, so a branch may go on changing
        // the same context after adding a case.
        const auto add = [&] (const char* name, const AutoFlow::Context& c) { cases.push_back ({ name, judge (step, c) }); };

        switch (step.check)
        {
            case AutoFlow::Preparation:
                add ("warn", AutoFlow::Context {});
                add ("pass", readyContext());
                break;

            case AutoFlow::Device:
            {
                add ("fail", AutoFlow::Context {});
                auto noInput = readyContext();
                // The device stays open, which separates this text from the one for no device at
                // all.
                noInput.inputChannels = 0;
                add ("fail-no-input", noInput);
                add ("pass", readyContext());
                break;
            }

            case AutoFlow::Reference:
            {
                auto uncalibrated = readyContext();
                uncalibrated.micCalibrated = false;
                add ("warn", uncalibrated);
                auto odd = readyContext();
                // Still calibrated, only with an offset far from the 112.4 of the ready context.
                odd.micCalOffset = 140.0f;
                add ("warn-offset", odd);
                add ("pass", readyContext());
                break;
            }

            case AutoFlow::Noise:
            {
                // Has to be judged before noiseMeasured is set: the ready context leaves it
                // untouched.
                add ("unknown", readyContext());
                auto c = readyContext();
                c.noiseMeasured = true;
                for (const auto& [name, db] : { std::pair<const char*, float> { "pass", 38.2f }, { "warn", 55.0f }, { "fail", 66.6f } })
                {
                    c.noiseDb = db;
                    add (name, c);
                }
                // The same measured context without a calibration, so the reading is a negative
                // level instead of one like the three above.
                c.micCalibrated = false;
                c.noiseDb = -62.0f;
                add ("warn-uncalibrated", c);
                break;
            }

            case AutoFlow::Channels:
            {
                add ("fail", AutoFlow::Context {});
                add ("pass", readyContext());
                break;
            }

            case AutoFlow::Crossover:
            {
                add ("fail", AutoFlow::Context {});
                auto some = readyContext();
                // Five crossovers for eight enabled channels: begun but not complete.
                some.crossoverCount = 5;
                add ("warn", some);
                add ("pass", readyContext());
                break;
            }

            case AutoFlow::Polarity:
            {
                add ("fail-none", readyContext());
                auto c = readyContext();
                auto list = eightTakes (0.0f);
                // The two remainders mix the flags so that all four pairs occur: takes 0 and 6 are
                // positive but uncertain, 3 is negative and uncertain, 2 and 4 are positive and
                // certain, 1, 5 and 7 negative and certain. The SNR is lowered for all eight.
                for (size_t i = 0; i < list.size(); ++i)
                {
                    list[i].polarityPositive = i % 2 == 0;
                    list[i].polarityCertain = i % 3 != 0;
                    list[i].snrDb = 8.4f;
                }
                setChannels (c, list);
                add ("fail", c);
                setChannels (c, eightTakes (0.0f));
                add ("pass", c);
                break;
            }

            case AutoFlow::TimeAlignment:
            {
                add ("fail-none", readyContext());
                auto c = readyContext();
                setChannels (c, eightTakes (0.0f));
                add ("warn", c);
                // The delays are those of the case before; only the last take's SNR drops, from 40
                // to 8 dB.
                setChannels (c, eightTakes (0.0f, 8.0f));
                add ("fail-snr", c);
                auto aligned = eightTakes (0.0f);
                // One common arrival time makes the spread zero, whatever the time itself is.
                for (auto& m : aligned)
                    m.delayMs = 3.5f;
                setChannels (c, aligned);
                add ("pass", c);
                auto baseline = eightTakes (0.0f);
                auto closer = eightTakes (0.0f);
                // Shrinks the distances to a tenth: 1.00 to 4.01 ms becomes 3.00 to 3.301 ms.
                // Against the baseline set below, the spread has gone from 3.01 to 0.301 ms, which
                // is improved but not zero.
                for (auto& m : closer)
                    m.delayMs = 3.0f + 0.1f * (m.delayMs - 1.0f);
                setChannels (c, closer);
                c.session.baseline = Session::Takes (baseline);
                add ("warn-remeasured", c);
                break;
            }

            case AutoFlow::LevelMatch:
            {
                add ("warn-none", readyContext());
                auto c = readyContext();
                // 6 dB between loudest and quietest here, 14 dB in the next case.
                setChannels (c, eightTakes (6.0f));
                add ("pass", c);
                setChannels (c, eightTakes (14.0f));
                add ("warn", c);
                break;
            }

            case AutoFlow::LeftRight:
            {
                add ("unknown", readyContext());
                auto c = readyContext();
                // No two takes are more than 1 dB apart, so neither side can lead by more than
                // that.
                setChannels (c, eightTakes (1.0f));
                add ("pass", c);
                auto louder = eightTakes (0.0f);
                // From equal levels, the left channels rise to -15.4 dB while the others stay at
                // -20 dB. Reading levelDb without a test is fine because take() has filled it.
                for (auto& m : louder)
                    if (AutoFlow::isLeftChannel (m.id, catalogue()))
                        m.levelDb = *m.levelDb + 4.6f;
                setChannels (c, louder);
                add ("warn-left", c);
                // Works on the already raised list: taking off twice 4.6 dB leaves the left
                // channels at -24.6 dB, as far below the others as they were above.
                for (auto& m : louder)
                    if (AutoFlow::isLeftChannel (m.id, catalogue()))
                        m.levelDb = *m.levelDb - 9.2f;
                setChannels (c, louder);
                add ("warn-right", c);
                break;
            }

            case AutoFlow::UnitTarget:
            {
                add ("warn-none", readyContext());
                // Scores climb by 3 from the lowest, so 58 gives 58, 61, 64 and so on up to 79.
                // The lowest one belongs to the first channel.
                const auto scores = [] (float lowest)
                {
                    std::vector<AutoFlow::UnitScore> list;
                    for (int i = 0; i < 8; ++i)
                    {
                        AutoFlow::UnitScore u;
                        u.name = channelDisplayName (eightChannels[i], {}, catalogue());
                        u.score = lowest + 3.0f * static_cast<float> (i);
                        // Units 3 and 7 get no suggestion, so the lines with and without a
                        // correction both appear in one verdict.
                        if (i % 4 != 3)
                            u.firstCorrection = TargetDeviation::Suggestion { 1250.0f * static_cast<float> (i + 1), -2.5f, 2.6f };
                        list.push_back (u);
                    }
                    return list;
                };
                // This verdict is made from scores, not from a context, so it bypasses judge.
                cases.push_back ({ "fail", AutoFlow::unitTargetVerdict (scores (58.0f), 1) });
                cases.push_back ({ "warn", AutoFlow::unitTargetVerdict (scores (72.0f), 0) });
                cases.push_back ({ "pass", AutoFlow::unitTargetVerdict (scores (82.0f), 0) });
                break;
            }

            case AutoFlow::Distortion:
            {
                add ("fail-none", readyContext());
                auto c = readyContext();
                // A reference into c: each call of set below changes what the next add judges. The
                // channel name and the valid flag are written once and hold for all four cases.
                auto& d = c.session.distortion;
                d.channelName = u8 ("출력 3 · 프론트 좌측 미드레인지");
                d.result.valid = true;
                const auto set = [&] (float thd, float thdHz, float rub, float rubHz, float floorPct)
                {
                    d.result.worstThdPct = thd;
                    d.result.worstThdHz = thdHz;
                    d.result.worstRubPct = rub;
                    d.result.worstRubHz = rubHz;
                    d.result.noiseFloorPct = floorPct;
                };
                // THD of 0.3 % is barely above the 0.2 % noise floor; the later cases lower the
                // floor to 0.1 % and keep their THD well clear of it.
                set (0.3f, 2500.0f, 4.0f, 315.0f, 0.2f);
                add ("warn-floor", c);
                set (4.2f, 2500.0f, 5.25f, 315.0f, 0.1f);
                add ("fail", c);
                set (12.5f, 1587.4f, 1.25f, 315.0f, 0.1f);
                add ("warn", c);
                set (1.5f, 1587.4f, 0.4f, 315.0f, 0.1f);
                add ("pass", c);
                break;
            }

            // A step with any other check value keeps just the "unjudged" entry.
            default:
                break;
        }

        return cases;
    }
}
