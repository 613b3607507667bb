// Design studies of sweep variants the program does not use, kept for the figures they give when the
// analysis changes: how the distortion analysis reads a perfectly linear path through the sweep as
// first written (no fade-out) against the program's faded sweep, and what fade-ins at the start
// would do. They print their figures and what they found; nothing here passes or fails a build.
// Run: bench/run-studies (or build/release/bench/zel_studies).

#include "tests/core/DistortionReference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace distortionref;

namespace
{
    // One claim the study makes about its figures: printed with whether this build bears it out.
    struct Findings
    {
        int held = 0, notHeld = 0;

        void claim (bool holds, const std::string& what)
        {
            ++(holds ? held : notHeld);
            std::printf ("[ study ]   %-14s %s\n", holds ? "holds:" : "DOES NOT HOLD:", what.c_str());
        }

        // A claim about every point of a range: how many points bear it out, and which do not.
        void claimAt (const std::vector<float>& failedAt, std::size_t points, const std::string& what)
        {
            std::string detail = what + " (" + std::to_string (points - failedAt.size()) + " of " + std::to_string (points) + " points";
            for (std::size_t i = 0; i < failedAt.size(); ++i)
                detail += (i == 0 ? "; not at " : ", ") + std::to_string (static_cast<int> (std::lround (failedAt[i]))) + " Hz";
            claim (failedAt.empty(), detail + ")");
        }
    };

    std::string number (double value, int decimals, const char* unit)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f %s", decimals, value, unit);
        return text;
    }

    bool wellFormed (const DistortionResult& r, const std::vector<float>& freqs)
    {
        const auto n = r.freqs.size();
        return r.valid && n == 89 && r.freqs == freqs && r.thdPct.size() == n && r.h2Pct.size() == n && r.h3Pct.size() == n
               && r.rubBuzzPct.size() == n;
    }

    void falseDistortionBeforeAndAfterTheFadeOut (Findings& findings)
    {
        // A perfectly linear path must read no distortion. The unfaded sweep ends mid-cycle in a step
        // whose deconvolution lands where harmonic k shows endHz / k: false readings around
        // endHz / k^2 (800, 1250, 2200 Hz) and in Rub&Buzz between 190 and 560 Hz. The fade-out
        // removes them; what stays, below the onset's reach, belongs to the sweep starting at 20 Hz.
        const auto before = unfadedSweep (fs, 2000, 20.0, 20000.0);
        const auto& after = twoSecondSweep();
        const auto lin0 = analyseRecording (throughPolynomial (before, 0.0, 0.0), before);
        const auto lin1 = analyseRecording (throughPolynomial (after, 0.0, 0.0), after);
        const auto nl0 = analyseRecording (throughPolynomial (before, c2, c3), before);
        const auto nl1 = analyseRecording (throughPolynomial (after, c2, c3), after);

        for (const auto* r : { &lin0, &lin1, &nl0, &nl1 })
            if (! wellFormed (*r, lin0.freqs))
            {
                std::printf ("[ study ] cannot compare: an analysis did not give the 89 points of the 2 s sweep\n");
                ++findings.notHeld;
                return;
            }

        const double reach = onsetReachHz (after);
        std::printf ("[ study ] false distortion on a linear path, 2 s sweep 20 Hz..20 kHz at 48 kHz (onset reach %.1f Hz)\n", reach);
        std::printf ("[ study ]    f (Hz) | unfaded THD %%  Rub&Buzz %% | faded THD %%  Rub&Buzz %% | "
                     "x+0.05x^2+0.02x^3 H2, H3 change (dB)\n");

        double worstAbove = 0.0, worstChange = 0.0;
        float falseAt800 = 0.0f, falseAt1250 = 0.0f, falseAt2200 = 0.0f, falseRub = 0.0f;
        std::vector<float> fadedNotClean, realReadingMoved, lowEndChanged;
        std::size_t above = 0, alreadyRight = 0;

        for (std::size_t i = 0; i < lin0.freqs.size(); ++i)
        {
            const float f = lin0.freqs[i];
            const double h2Change = dB (static_cast<double> (nl1.h2Pct[i])) - dB (static_cast<double> (nl0.h2Pct[i]));
            const double h3Change = dB (static_cast<double> (nl1.h3Pct[i])) - dB (static_cast<double> (nl0.h3Pct[i]));
            std::printf ("[ study ]   %7.1f |     %8.4f    %8.4f  |   %8.4f    %8.4f  | %+6.2f %+6.2f\n",
                         static_cast<double> (f), static_cast<double> (lin0.thdPct[i]), static_cast<double> (lin0.rubBuzzPct[i]),
                         static_cast<double> (lin1.thdPct[i]), static_cast<double> (lin1.rubBuzzPct[i]), h2Change, h3Change);

            if (f > 700.0f && f < 900.0f) falseAt800 = std::max (falseAt800, lin0.thdPct[i]);
            if (f > 1100.0f && f < 1400.0f) falseAt1250 = std::max (falseAt1250, lin0.thdPct[i]);
            if (f > 2000.0f && f < 2500.0f) falseAt2200 = std::max (falseAt2200, lin0.thdPct[i]);
            if (f > 150.0f && f < 700.0f) falseRub = std::max (falseRub, lin0.rubBuzzPct[i]);

            if (static_cast<double> (f) > reach)
            {
                ++above;
                worstAbove = std::max (worstAbove, static_cast<double> (std::max (lin1.thdPct[i], lin1.rubBuzzPct[i])));
                if (! (lin1.thdPct[i] < 0.1f && lin1.rubBuzzPct[i] < 0.1f))
                    fadedNotClean.push_back (f);

                // Where the unfaded reading was already right, the fade-out leaves a real distortion
                // measurement alone.
                if (lin0.thdPct[i] < 0.1f && lin0.rubBuzzPct[i] < 0.1f)
                {
                    ++alreadyRight;
                    worstChange = std::max ({ worstChange, std::abs (h2Change), std::abs (h3Change) });
                    if (! (std::abs (h2Change) < 0.5 && std::abs (h3Change) < 0.5))
                        realReadingMoved.push_back (f);
                }
            }
            else if (std::abs (lin1.thdPct[i] - lin0.thdPct[i]) > 0.01f * lin0.thdPct[i])
            {
                lowEndChanged.push_back (f);
            }
        }

        std::printf ("[ study ]   above %.1f Hz the faded sweep reads at most %.4f %% on the linear path; "
                     "the distortion reading moved by at most %.3f dB\n", reach, worstAbove, worstChange);

        findings.claimAt (fadedNotClean, above, "above the onset's reach the faded sweep reads under 0.1 % THD and Rub&Buzz");
        findings.claimAt (realReadingMoved, alreadyRight, "where the unfaded reading was right, the fade-out moves H2 and H3 by under 0.5 dB");
        findings.claimAt (lowEndChanged, lin0.freqs.size() - above, "below the onset's reach the fade-out changes THD by under 1 %");

        // The fault the fade-out mends, as the unfaded sweep shows it.
        findings.claim (falseAt800 > 0.5f, "the unfaded sweep reads over 0.5 % THD around 800 Hz: " + number (static_cast<double> (falseAt800), 3, "%"));
        findings.claim (falseAt1250 > 0.5f, "the unfaded sweep reads over 0.5 % THD around 1250 Hz: " + number (static_cast<double> (falseAt1250), 3, "%"));
        findings.claim (falseAt2200 > 0.5f, "the unfaded sweep reads over 0.5 % THD around 2200 Hz: " + number (static_cast<double> (falseAt2200), 3, "%"));
        findings.claim (falseRub > 0.5f, "the unfaded sweep reads over 0.5 % Rub&Buzz between 150 and 700 Hz: " + number (static_cast<double> (falseRub), 3, "%"));
        findings.claim (lin0.worstThdPct > 2.0f, "the unfaded sweep's worst THD is over 2 %: " + number (static_cast<double> (lin0.worstThdPct), 3, "%"));
        findings.claim (lin0.thdPct.front() > 2.0f, "the onset reads over 2 % THD at 24 Hz: " + number (static_cast<double> (lin0.thdPct.front()), 3, "%"));
    }

    void onsetFloorAgainstFadeIns (Findings& findings)
    {
        // The false readings from 24 to 36 Hz are the sweep's onset at 20 Hz seen through 60 ms
        // windows. A fade-in can only soften that onset over the time the sweep spends below the
        // lowest analysis frequency, L ln(24 / 20) = 53 ms, while the splatter sits about 20 Hz above
        // the start: a fade that short leaves percent-level readings. Fades long enough to matter
        // (100 ms and more) lower the excitation of the lowest points themselves, and the windows
        // carry that into real distortion readings well above the onset's reach.
        const auto& plain = twoSecondSweep();
        const auto reach = onsetReachHz (plain);
        const double belowLowest = layoutOf (plain).timeConstant * std::log (1.2);

        const auto withFadeIn = [&plain] (double seconds)
        {
            auto s = plain;
            const auto n = s.sweep.size();
            const auto length = static_cast<std::size_t> (seconds * s.sampleRate);
            for (std::size_t i = 0; i < length; ++i)
            {
                const float gain = static_cast<float> (0.5 * (1.0 - std::cos (pi * static_cast<double> (i) / static_cast<double> (length))));
                s.sweep[i] *= gain;
                s.inverse[n - 1 - i] *= gain;
            }
            return s;
        };

        std::printf ("[ study ] raised-cosine fade-ins on the 2 s sweep: linear-path false THD %% at 24, 30, 36 Hz; "
                     "largest H2/H3 error (dB) of x+0.05x^2+0.02x^3 above %.1f Hz\n", reach);

        double worstErrorWithout = 0.0;
        for (const double seconds : { 0.0, 0.01, 0.03, belowLowest, 0.1, 0.15, 0.2 })
        {
            const auto s = withFadeIn (seconds);
            const auto linear = analyseRecording (throughPolynomial (s, 0.0, 0.0), s);
            const auto distorted = analyseRecording (throughPolynomial (s, c2, c3), s);
            if (linear.freqs.size() != 89 || distorted.freqs.size() != 89)
            {
                std::printf ("[ study ]   %5.1f ms: cannot compare, the analysis did not give 89 points\n", seconds * 1000.0);
                ++findings.notHeld;
                continue;
            }

            double worstError = 0.0;
            for (std::size_t i = 0; i < distorted.freqs.size(); ++i)
                if (static_cast<double> (distorted.freqs[i]) > reach)
                    worstError = std::max ({ worstError, std::abs (dB (static_cast<double> (distorted.h2Pct[i])) - dB (trueH2Pct)),
                                             std::abs (dB (static_cast<double> (distorted.h3Pct[i])) - dB (trueH3Pct)) });

            std::printf ("[ study ]   %5.1f ms (to %4.1f Hz): %6.3f %6.3f %6.3f | %.2f dB\n", seconds * 1000.0,
                         20.0 * std::exp (seconds / layoutOf (s).timeConstant), static_cast<double> (linear.thdPct[0]),
                         static_cast<double> (linear.thdPct[4]), static_cast<double> (linear.thdPct[7]), worstError);

            const auto label = number (seconds * 1000.0, 1, "ms");
            if (seconds == 0.0)
                worstErrorWithout = worstError;
            else if (seconds <= belowLowest)
                findings.claim (linear.thdPct[0] > 0.5f,
                                "a fade-in inside 20..24 Hz (" + label + ") leaves the onset's reading over 0.5 % at 24 Hz");
            else
                findings.claim (worstError > worstErrorWithout + 0.2,
                                "a longer fade-in (" + label + ") moves real readings by over 0.2 dB more than none");
        }

        findings.claim (worstErrorWithout < 0.5, "without a fade-in, H2 and H3 above the onset's reach are within 0.5 dB: "
                                                     + number (worstErrorWithout, 2, "dB"));
    }
}

int main()
{
    Findings findings;
    falseDistortionBeforeAndAfterTheFadeOut (findings);
    onsetFloorAgainstFadeIns (findings);
    std::printf ("[ study ] %d findings hold, %d do not\n", findings.held, findings.notHeld);
    return 0;
}
