/*
 * Runs a fixed table of rules over one snapshot and returns their findings by urgency, next to the
 * helpers for reading measurements, pairing channels, interpolating a target and writing numbers.
 * The table is built on first use and shared by evaluate and ruleIds, so both follow the same
 * order. Each form without a catalogue hands the process catalogue to the form that takes one,
 * which does the work.
 */
#include "guide/assist/Assist.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "guide/assist/AssistRules.h"

#include <algorithm>
#include <cmath>

namespace Assist
{
    namespace
    {
        // Read by evaluate only; built once, never changed.
        const std::vector<Rules::Entry>& rules()
        {
            // The language runs this initialiser once, even if two threads arrive together. The
            // order of the two add calls fixes the table order, and with it the order of findings
            // of equal level.
            static const std::vector<Rules::Entry> table = []
            {
                std::vector<Rules::Entry> t;
                Rules::addSetupRules (t);
                Rules::addResponseRules (t);
                // Checked in debug builds only; adding or removing a rule means changing this
                // number too.
                jassert (t.size() == 27);
                return t;
            }();
            return table;
        }

        // A crafted file may hold any value: beyond this the integer conversion is not defined,
        // and no real number comes near it.
        constexpr double wholeLimit = 1.0e15;

        // A non-negative magnitude as a whole number, halves to even (the default rounding mode).
        juce::String wholeHalfEven (double magnitude)
        {
            // Written as a negation so that a NaN also takes this branch and never reaches the
            // integer conversion.
            if (! (magnitude < wholeLimit))
                return LevelText::fixed (magnitude, 0);
            // 2.5 becomes 2 and 3.5 becomes 4.
            return juce::String (static_cast<juce::int64> (std::nearbyint (magnitude)));
        }

        // |x| with n decimals; finite x only.
        juce::String magnitudeText (double x, int n)
        {
            return n <= 0 ? wholeHalfEven (std::abs (x)) : LevelText::fixed (std::abs (x), n);
        }

        const juce::String minus = u8 ("−");
    }

    std::vector<Item> evaluate (const AutoFlow::Context& context, const ChannelCatalogue& catalogue)
    {
        std::vector<Item> items;
        for (const auto& rule : rules())
            rule.second (context, catalogue, items);

        // A plain sort could reorder findings of equal level.
        std::stable_sort (items.begin(), items.end(), [] (const Item& a, const Item& b) { return a.level > b.level; });
        return items;
    }

    juce::StringArray ruleIds()
    {
        juce::StringArray ids;
        for (const auto& rule : rules())
            ids.add (rule.first);
        return ids;
    }

    std::vector<Item> evaluate (const AutoFlow::Context& context)
    {
        return evaluate (context, ChannelCatalogue::instance());
    }

    // The evidence is moved out of the caller's vector. The id and actionScreen are assigned as
    // plain char text, which JUCE expects to be ASCII, while actionLabel goes through u8 and may
    // hold Korean.
    Item makeItem (const char* id, int level, const juce::String& title, const juce::String& detail,
                   std::vector<EvidenceLine>&& evidence, const char* actionLabel, const char* actionScreen)
    {
        Item item;
        item.id = id;
        item.title = title;
        item.detail = detail;
        item.evidence = std::move (evidence);
        item.actionLabel = u8 (actionLabel);
        item.actionScreen = actionScreen;
        item.level = level;
        return item;
    }

    bool hasResult (const Session::Measurement& m)
    {
        return m.delayMs > 0.0f || ! m.ir.empty() || ! m.magDb.empty();
    }

    int measuredCount (const AutoFlow::Context& context)
    {
        return static_cast<int> (std::count_if (context.session.channels.begin(), context.session.channels.end(), hasResult));
    }

    bool isSubChannel (const juce::String& id, const ChannelCatalogue& catalogue)
    {
        // For an id the catalogue knows, the driver type alone decides, whatever the id looks
        // like. The text search, which ignores case, serves unknown ids only.
        if (const auto* def = catalogue.findById (id))
            return def->driverType == 4;
        return id.containsIgnoreCase ("sub");
    }

    bool isSubChannel (const juce::String& id) { return isSubChannel (id, ChannelCatalogue::instance()); }

    juce::String displayName (const Session::Measurement& m, const ChannelCatalogue& catalogue)
    {
        return channelDisplayName (m.id, m.name, catalogue);
    }

    juce::String displayName (const Session::Measurement& m) { return displayName (m, ChannelCatalogue::instance()); }

    bool bandLevel (const Session::Measurement& m, float& level)
    {
        return AutoFlow::bandLevel (m, level);
    }

    // The pairs point into the snapshot's channel list, so they are valid only as long as that
    // list lives and is not changed.
    std::vector<Pair> leftRightPairs (const AutoFlow::Context& context, const ChannelCatalogue& catalogue)
    {
        std::vector<Pair> pairs;
        const auto& list = context.session.channels;
        for (const auto& left : list)
        {
            const auto* def = catalogue.findById (left.id);
            if (def == nullptr || def->side != 0 || def->pairId.isEmpty())
                continue;
            // A left channel whose partner was not measured gives no pair; if the partner's id
            // occurs twice, the first one is taken.
            const auto right = std::find_if (list.begin(), list.end(), [&] (const Session::Measurement& m) { return m.id == def->pairId; });
            if (right != list.end())
                pairs.emplace_back (&left, &*right);
        }
        return pairs;
    }

    std::vector<Pair> leftRightPairs (const AutoFlow::Context& context)
    {
        return leftRightPairs (context, ChannelCatalogue::instance());
    }

    ChannelTarget::Band crossoverFor (const AutoFlow::Context& context, const juce::String& id, const ChannelCatalogue& catalogue)
    {
        const auto found = context.crossovers.find (id);
        // An entry in the snapshot replaces the default as a whole. Its fields are not merged, so
        // a corner of 0 there stays 0.
        return found != context.crossovers.end() ? found->second : defaultCrossoverForChannel (id, catalogue);
    }

    ChannelTarget::Band crossoverFor (const AutoFlow::Context& context, const juce::String& id)
    {
        return crossoverFor (context, id, ChannelCatalogue::instance());
    }

    // Stays about half an octave inside each corner: 80 and 2500 Hz give 112 and about 1786 Hz. A
    // corner of 0 or less counts as absent and gets the fixed limit. The ends are worked out
    // separately, so corners of 2000 and 2500 Hz give 2800 and 1786, with low above high.
    void usableBand (const ChannelTarget::Band& band, double& low, double& high)
    {
        low = band.hpHz > 0.0f ? static_cast<double> (band.hpHz) * 1.4 : 40.0;
        high = band.lpHz > 0.0f ? static_cast<double> (band.lpHz) / 1.4 : 12000.0;
    }

    // Interpolates in dB over the logarithm of frequency and holds the end values outside the
    // range. With 0 dB at 100 Hz and -6 dB at 400 Hz, 200 Hz gives -3 dB. The frequencies must be
    // in ascending order; with no points the result is 0 dB.
    double targetAt (const std::vector<float>& freqs, const std::vector<float>& db, double f)
    {
        const auto count = std::min (freqs.size(), db.size());
        if (count == 0)
            return 0.0;
        if (f <= static_cast<double> (freqs.front()))
            return static_cast<double> (db.front());
        if (f >= static_cast<double> (freqs[count - 1]))
            return static_cast<double> (db[count - 1]);

        const auto single = static_cast<float> (f);
        size_t k = 1;
        while (k < count && ! (freqs[k] > single))
            ++k;
        if (k >= count)     // f not comparable, or equal to the last point in single precision
            return static_cast<double> (db[count - 1]);

        const double f0 = static_cast<double> (freqs[k - 1]), f1 = static_cast<double> (freqs[k]);
        const double d0 = static_cast<double> (db[k - 1]), d1 = static_cast<double> (db[k]);
        // The lower bound on the divisor keeps the division defined if the two logarithms nearly
        // coincide.
        return d0 + (std::log (f) - std::log (f0)) / std::max (std::log (f1) - std::log (f0), 1e-12) * (d1 - d0);
    }

    // Bandwidth to Q as sqrt(2^n) / (2^n - 1), held between 0.5 and 4. One octave gives 1.41, a
    // third of an octave 4.32 and so 4, three octaves 0.40 and so 0.5. Widths under 0.1 count as
    // 0.1, which keeps the divisor above zero.
    double octavesToQ (double octaves)
    {
        const double n = std::max (octaves, 0.1);
        const double r = std::pow (2.0, n);
        const double q = std::sqrt (r) / (r - 1.0);
        return q < 0.5 ? 0.5 : std::min (q, 4.0);
    }

    juce::String formatNumber (double x, int n)
    {
        if (! std::isfinite (x))
            return "--";
        const auto text = magnitudeText (x, n);
        // The sign depends on the rounded text: -0.3 as a whole number reads "0", without a minus.
        return x < 0.0 && text != "0" ? minus + text : text;
    }

    juce::String formatSignedDb (double x, int n)
    {
        if (! std::isfinite (x))
            return "-- dB";
        // Here the sign follows the value and not the text, and zero takes the plus.
        return (x < 0.0 ? minus : juce::String ("+")) + magnitudeText (x, n) + " dB";
    }

    juce::String formatFrequency (double f)
    {
        // As every screen writes a frequency; the sign as every assistant number writes it.
        if (! std::isfinite (f))
            return "-- Hz";
        const auto text = LevelText::hertz (std::abs (f));
        if (text == "--")
            return "-- Hz";
        // A negative value that rounds to zero loses its sign, as in formatNumber.
        return (f < 0.0 && ! text.startsWith ("0 ") ? minus + text : text);
    }
}
