#pragma once

#include "core/ChannelCatalogue.h"
#include "core/CrossoverModel.h"
#include "guide/flow/AutoFlow.h"
#include "session/model/Measurement.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// The offline tuning assistant: 27 fixed rules read one state snapshot (AutoFlow::Context) and say,
// most urgent first, what to fix in this car, quoting its numbers. Pure functions on the message
// thread; nothing is kept between calls. Names and sides come from the given channel catalogue; the
// forms without one read the process catalogue.
namespace Assist
{
    struct EvidenceLine
    {
        juce::String text;
        bool alert = false;     // an out-of-bounds value (drawn in the warning colour), else context
    };

    // One finding. Its action exists only when both actionLabel and actionScreen are set.
    struct Item
    {
        juce::String id;        // the rule's id
        juce::String title;
        juce::String detail;
        std::vector<EvidenceLine> evidence;
        juce::String actionLabel;
        juce::String actionScreen;
        int level = 0;          // 0 (good news) .. 9 (most urgent)
    };

    // Every finding for the snapshot: the rules in table order, then a stable sort by level, highest first.
    std::vector<Item> evaluate (const AutoFlow::Context& context, const ChannelCatalogue& catalogue);
    std::vector<Item> evaluate (const AutoFlow::Context& context);

    // The 27 rule ids in table order.
    juce::StringArray ruleIds();

    Item makeItem (const char* id, int level, const juce::String& title, const juce::String& detail,
                   std::vector<EvidenceLine>&& evidence, const char* actionLabel, const char* actionScreen);

    // Measurement helpers.
    bool hasResult (const Session::Measurement& m);     // delay above 0, or an impulse response or a curve
    int measuredCount (const AutoFlow::Context& context);
    bool isSubChannel (const juce::String& id, const ChannelCatalogue& catalogue);
    bool isSubChannel (const juce::String& id);
    juce::String displayName (const Session::Measurement& m, const ChannelCatalogue& catalogue);
    juce::String displayName (const Session::Measurement& m);

    // The level between 200 Hz and 4 kHz at the take's true level, as the guided mode's checks read
    // it (AutoFlow::bandLevel): a curve alone reads 0 dB at 1 kHz, so a take without levelDb has none.
    bool bandLevel (const Session::Measurement& m, float& level);

    // Measured left/right partners of the catalogue, left first, in list order of the left channel.
    using Pair = std::pair<const Session::Measurement*, const Session::Measurement*>;
    std::vector<Pair> leftRightPairs (const AutoFlow::Context& context, const ChannelCatalogue& catalogue);
    std::vector<Pair> leftRightPairs (const AutoFlow::Context& context);

    // Crossover and target helpers.
    ChannelTarget::Band crossoverFor (const AutoFlow::Context& context, const juce::String& id, const ChannelCatalogue& catalogue);
    ChannelTarget::Band crossoverFor (const AutoFlow::Context& context, const juce::String& id);
    void usableBand (const ChannelTarget::Band& band, double& low, double& high);
    double targetAt (const std::vector<float>& freqs, const std::vector<float>& db, double f);
    double octavesToQ (double octaves);

    // Texts: a point as decimal mark, the minus sign U+2212. n decimals of 0 or less is a whole
    // number with halves to even; more is fixed-point with n digits. A value that is not finite reads "--".
    juce::String formatNumber (double x, int n);
    juce::String formatSignedDb (double x, int n);
    juce::String formatFrequency (double f);

    // A magnitude curve on a grid 1/48 octave apart.
    struct Curve
    {
        std::vector<double> freqs;
        std::vector<double> levels;
    };

    // One stretch of a residual beyond its threshold: its extreme point's frequency and signed
    // value, and its length in octaves (points / 48).
    struct Deviation
    {
        double freq = 0.0;
        double deltaDb = 0.0;
        double widthOct = 0.0;
    };

    // The take's magDb on the 1/48-octave grid from fmin up to min(fmax, 0.45 fs), each point the
    // power mean of the bins within 1/96 octave of it. Empty below 64 bins, for a rate that is not
    // positive, or for fmin not above 0.
    Curve resampleLog (const Session::Measurement& m, double fmin, double fmax);

    // Power mean over round(width * 24) points either side, fewer at the ends.
    std::vector<double> smoothOctave (const std::vector<double>& levels, double widthOct);

    // Stretches between fmin and fmax where sign * residual exceeds threshold, in frequency order.
    std::vector<Deviation> findBroadDeviations (const Curve& curve, const std::vector<double>& residual,
                                                double fmin, double fmax, double threshold, int sign);
}
