/*
 * Turns the comparison of two session records into a text that names each difference, one per
 * line, so a test can expect an empty string and a failure says where to look. The walk starts at
 * differences, which checks the plain members itself and passes the two lists of takes to compare,
 * which in turn compares them pair by pair. All of them write into one Differences object, so the
 * lines come in the order of the checks. Two further helpers run a python3 script on a file and
 * pick single lines out of what it printed.
 */
#pragma once

#include "session/file/SessionFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// For the session file tests: whole-record comparisons (every member, floats compared by their
// bits: a NaN equals the same NaN, 0 and -0 differ, and what differs named), and python3 as the
// independent reader of the files.
namespace sessiontest
{
    inline bool sameBits (float a, float b) noexcept
    {
        // With ==, two identical NaNs would be reported as different, and 0.0f (bits 00000000)
        // would pass for -0.0f (bits 80000000).
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    inline bool sameBits (const std::vector<float>& a, const std::vector<float>& b) noexcept
    {
        // The sizes go first, so memcmp cannot run past the shorter list. Two empty lists end
        // there too, because the data pointer of an empty vector may be null, which memcmp must
        // not be given even for a length of 0.
        return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
    }

    inline bool sameBits (const std::optional<float>& a, const std::optional<float>& b) noexcept
    {
        // Two empty optionals are the same and one empty against one filled differs. The values
        // are only taken out once both are known to be there.
        return a.has_value() == b.has_value() && (! a.has_value() || sameBits (*a, *b));
    }

    // Collects what failed and carries on, so a single run shows all the differences instead of
    // the first one.
    class Differences
    {
    public:
        // The newline ends each entry, so two failed checks read as two lines.
        void check (bool same, const std::string& what) { if (! same) text += what + "\n"; }

        // Stays empty as long as every check passed, which is what the tests expect.
        std::string text;
    };

    // Every member the session file carries.
    inline void compare (Differences& d, const Session::Measurement& a, const Session::Measurement& b, const std::string& where)
    {
        // The prefix holds the list and the index, so a difference reads for example
        // "baseline[2].id".
        d.check (a.id == b.id, where + ".id");
        d.check (a.name == b.name, where + ".name");
        d.check (a.colour == b.colour, where + ".colour");
        d.check (sameBits (a.ir, b.ir), where + ".ir");
        d.check (sameBits (a.magDb, b.magDb), where + ".magDb");
        d.check (sameBits (a.phaseDeg, b.phaseDeg), where + ".phaseDeg");
        // There is no sameBits for double, so the bytes are compared here directly, by the same
        // rule as for the floats.
        d.check (std::memcmp (&a.sampleRate, &b.sampleRate, sizeof (double)) == 0, where + ".sampleRate");
        d.check (sameBits (a.delayMs, b.delayMs), where + ".delayMs");
        d.check (sameBits (a.snrDb, b.snrDb), where + ".snrDb");
        d.check (a.polarityPositive == b.polarityPositive, where + ".polarityPositive");
        d.check (a.polarityCertain == b.polarityCertain, where + ".polarityCertain");
        d.check (a.clipped == b.clipped, where + ".clipped");
        d.check (sameBits (a.levelDb, b.levelDb), where + ".levelDb");
        d.check (sameBits (a.latencyMs, b.latencyMs), where + ".latencyMs");
    }

    inline void compare (Differences& d, const Session::Takes& a, const Session::Takes& b, const std::string& where)
    {
        // Lists of unequal length are compared over the shorter one. With 2 takes against 3, the
        // result has the line "channels count" and whatever differs in takes 0 and 1; the third
        // take is not looked at.
        d.check (a.size() == b.size(), where + " count");

        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            compare (d, a[i], b[i], where + "[" + std::to_string (i) + "]");
    }

    // Every member but createdAt and loadedFormat, which a save and a load set.
    inline std::string differences (const Session::Data& a, const Session::Data& b)
    {
        Differences d;
        d.check (a.title == b.title, "title");
        d.check (a.vehicle == b.vehicle, "vehicle");
        d.check (a.engineer == b.engineer, "engineer");
        d.check (a.notes == b.notes, "notes");
        d.check (sameBits (a.outputRefDBFS, b.outputRefDBFS), "outputRefDBFS");
        d.check (sameBits (a.targetSPL, b.targetSPL), "targetSPL");
        d.check (sameBits (a.inputTargetDBFS, b.inputTargetDBFS), "inputTargetDBFS");
        d.check (sameBits (a.micCalOffset, b.micCalOffset), "micCalOffset");
        d.check (a.micCalibrated == b.micCalibrated, "micCalibrated");
        d.check (a.micCalFile == b.micCalFile, "micCalFile");
        compare (d, a.channels, b.channels, "channels");
        compare (d, a.baseline, b.baseline, "baseline");

        d.check (a.corrections.liveEqOn == b.corrections.liveEqOn, "liveEqOn");
        d.check (a.corrections.liveEq.size() == b.corrections.liveEq.size(), "liveEq count");

        // The count was checked above, so stopping at the shorter list loses no difference and
        // keeps both indices in range.
        for (size_t i = 0; i < std::min (a.corrections.liveEq.size(), b.corrections.liveEq.size()); ++i)
        {
            d.check (a.corrections.liveEq[i].channel == b.corrections.liveEq[i].channel, "liveEq channel " + std::to_string (i));
            d.check (sameBits (a.corrections.liveEq[i].gains, b.corrections.liveEq[i].gains), "liveEq gains " + std::to_string (i));
        }

        d.check (a.corrections.recommend.size() == b.corrections.recommend.size(), "recommend count");

        for (size_t i = 0; i < std::min (a.corrections.recommend.size(), b.corrections.recommend.size()); ++i)
        {
            const auto& x = a.corrections.recommend[i];
            const auto& y = b.corrections.recommend[i];
            // One line stands for key, round and gains together; it tells which entry differs, not
            // which of the three.
            d.check (x.key == y.key && x.round == y.round && sameBits (x.gains, y.gains), "recommend " + std::to_string (i));
        }

        d.check (a.autoProgress.step == b.autoProgress.step, "auto step");
        d.check (a.autoProgress.states.size() == b.autoProgress.states.size(), "auto states count");

        for (size_t i = 0; i < std::min (a.autoProgress.states.size(), b.autoProgress.states.size()); ++i)
            d.check (a.autoProgress.states[i].key == b.autoProgress.states[i].key
                     && a.autoProgress.states[i].state == b.autoProgress.states[i].state, "auto state " + std::to_string (i));

        const auto& x = a.distortion.result;
        const auto& y = b.distortion.result;
        d.check (x.valid == y.valid, "distortion valid");
        d.check (a.distortion.channelName == b.distortion.channelName, "distortion channelName");
        // These four are compared with == and not by their bits, so a NaN on both sides would be
        // reported here as a difference.
        d.check (a.distortion.sampleRate == b.distortion.sampleRate && a.distortion.sweepLengthMs == b.distortion.sweepLengthMs
                 && a.distortion.sweepStartHz == b.distortion.sweepStartHz && a.distortion.sweepEndHz == b.distortion.sweepEndHz,
                 "distortion sweep");
        // Several lists share one name from here on: "distortion lists" means that at least one of
        // the three differs.
        d.check (sameBits (x.freqs, y.freqs) && sameBits (x.thdPct, y.thdPct) && sameBits (x.rubBuzzPct, y.rubBuzzPct), "distortion lists");
        d.check (sameBits (x.h2Pct, y.h2Pct) && sameBits (x.h3Pct, y.h3Pct) && sameBits (x.h4Pct, y.h4Pct)
                 && sameBits (x.h5Pct, y.h5Pct), "distortion harmonics");
        d.check (sameBits (x.noiseThdPct, y.noiseThdPct) && sameBits (x.noiseRubPct, y.noiseRubPct), "distortion noise shares");
        d.check (sameBits (x.firstHz, y.firstHz) && sameBits (x.lastHz, y.lastHz) && sameBits (x.displayFromHz, y.displayFromHz)
                 && x.tooFewPoints == y.tooFewPoints, "distortion range");
        d.check (sameBits (x.worstThdPct, y.worstThdPct) && sameBits (x.worstThdHz, y.worstThdHz)
                 && sameBits (x.worstRubPct, y.worstRubPct) && sameBits (x.worstRubHz, y.worstRubHz)
                 && sameBits (x.noiseFloorPct, y.noiseFloorPct), "distortion values");

        const auto& p = a.acoustics;
        const auto& q = b.acoustics;
        d.check (p.valid == q.valid, "acoustics valid");
        d.check (sameBits (p.edtMs, q.edtMs) && sameBits (p.t20Ms, q.t20Ms) && sameBits (p.t30Ms, q.t30Ms)
                 && sameBits (p.c50Db, q.c50Db) && sameBits (p.c80Db, q.c80Db) && sameBits (p.d50Pct, q.d50Pct)
                 && sameBits (p.tsMs, q.tsMs) && sameBits (p.sti, q.sti), "acoustics values");
        d.check (p.windowOutgrown == q.windowOutgrown && sameBits (p.t20AboveMs, q.t20AboveMs), "acoustics window outgrown");
        d.check (sameBits (p.bandCentres, q.bandCentres) && sameBits (p.bandT20Ms, q.bandT20Ms), "acoustics bands");

        d.check (a.app == b.app, "app");
        return d.text;
    }

    // Runs a python3 script (its text) on the file; its standard output and error, and whether it
    // ended with 0.
    inline std::pair<bool, juce::String> runPython (const juce::File& folder, const juce::String& script, const juce::File& file)
    {
        // A name not yet taken in the folder, so a second run there does not overwrite the script
        // of the first.
        const auto scriptFile = folder.getNonexistentChildFile ("reader", ".py");
        scriptFile.replaceWithText (script);
        juce::ChildProcess python;

        // The arguments go as a list and not as one command line, so blanks in a path need no
        // quoting.
        if (! python.start (juce::StringArray { "python3", scriptFile.getFullPathName(), file.getFullPathName() }))
            return { false, "python3 did not start" };

        // Reading comes before the exit code: it lasts until the script has closed its output, and
        // a process still running has no exit code to give.
        const auto output = python.readAllProcessOutput();
        return { python.getExitCode() == 0, output };
    }

    // The line of the output that starts with `start` and a blank, without them.
    inline juce::String lineAfter (const juce::String& output, const juce::String& start)
    {
        juce::StringArray lines;
        lines.addLines (output);

        // The blank after the start keeps "channels 1" from matching a line of "channels 10". The
        // first match wins, so a script that prints several lines with the same start must print
        // the wanted one first.
        for (const auto& l : lines)
            if (l.startsWith (start + " "))
                return l.substring (start.length() + 1);

        // Not an empty string, so a line that was never printed can be told from one with nothing
        // after its start.
        return "(missing)";
    }
}
