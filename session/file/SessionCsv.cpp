/*
 * Builds a session's tables as one CSV text in memory and saves that text with a single write.
 * csvText starts the string with the byte-order mark and passes it through three append helpers:
 * the channel table, the distortion curve and the failed guided steps. The last two add nothing,
 * not even their separating blank line, when they have no rows. Helpers end rows with a bare LF,
 * and withCrLf handles the whole text once at the end, so a new table needs no line-end care of
 * its own.
 */
#include "session/file/SessionCsv.h"

#include "core/DocumentFile.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "session/model/ChannelLevels.h"
#include "session/file/TextDocument.h"

#include <algorithm>
#include <optional>

namespace
{
    std::string fixed (double value, int decimals)
    {
        return LevelText::fixed (value, decimals).toStdString();
    }

    // A value of a parallel list, 0 where the list is shorter.
    double at (const std::vector<float>& values, size_t i)
    {
        return i < values.size() ? static_cast<double> (values[i]) : 0.0;
    }

    // Delays and levels come as lists beside the channels and are read by the same index, so both
    // must hold one entry per channel, in channel order.
    void appendChannels (std::string& out, const Session::Takes& channels)
    {
        out += u8 ("채널,도달시간(ms),추가지연(ms),레벨차(dB),DSP게인(dB),SNR(dB),극성\n").toStdString();
        const auto delaysToAdd = Session::delaysToAddMs (channels);
        const auto levels = ChannelLevels::entriesOf (channels);

        // A channel without a level leaves its two cells empty: no number stands in for one.
        const auto levelCell = [] (const std::optional<double>& db) { return db.has_value() ? fixed (*db, 1) : std::string(); };

        for (size_t i = 0; i < channels.size(); ++i)
        {
            const auto& m = channels[i];
            // A negative delay is shown as 0; a NaN also ends as 0, because the comparison inside
            // std::max is then false.
            const double toAdd = std::max (0.0, delaysToAdd[i]);
            // Certainty is tested first, so an uncertain take reads "판정불가" whatever its
            // polarityPositive holds.
            const char* polarity = ! m.polarityCertain ? "판정불가" : m.polarityPositive ? "정상" : "역상";

            // Doubling the inner quotes keeps the cell whole: A"B,C becomes "A""B,C" and its comma
            // starts no new column.
            out += "\"" + m.name.replace ("\"", "\"\"").toStdString() + "\",";
            out += fixed (static_cast<double> (m.delayMs), 2) + "," + fixed (toAdd, 2) + ",";
            out += levelCell (levels[i].aboveQuietestDb) + "," + levelCell (levels[i].gainDb) + ",";
            out += fixed (static_cast<double> (m.snrDb), 1) + ",";
            out += polarity;
            out += "\n";
        }
    }

    // A cell of the distortion table: empty where the record marks the point unrated (the
    // screen's "-"), the value as the rating left it otherwise (0 within the take's noise).
    std::string ratedCell (const std::vector<float>& values, size_t i)
    {
        const double value = at (values, i);
        // The mark is any negative value, so -1 gives an empty cell while 0 is still printed. NaN
        // fails the comparison and is left empty too.
        return value >= 0.0 ? fixed (value, 3) : std::string();
    }

    void appendDistortion (std::string& out, const DistortionResult& r)
    {
        if (! r.valid || r.freqs.empty())
            return;

        out += "\n";
        out += "주파수(Hz),THD(%),Rub & Buzz(%)\n";

        for (size_t i = 0; i < r.freqs.size(); ++i)
        {
            out += Session::wholeNumberText (static_cast<double> (r.freqs[i])).toStdString() + "," + ratedCell (r.thdPct, i) + ","
                 + ratedCell (r.rubBuzzPct, i) + "\n";
        }
    }

    // The required guided steps whose last check failed, one quoted name a row.
    void appendFailedSteps (std::string& out, const Session::SavedAutoProgress& progress)
    {
        const auto failed = Session::failedRequiredSteps (progress);

        if (failed.isEmpty())
            return;

        out += "\n";
        out += "AUTO 필수 단계,판정\n";

        for (const auto& name : failed)
            out += "\"" + name.replace ("\"", "\"\"").toStdString() + "\",실패\n";
    }
}

namespace Session
{
    std::string csvText (const Data& data)
    {
        std::string text = "\xEF\xBB\xBF";
        appendChannels (text, data.channels);
        appendDistortion (text, data.distortion.result);
        appendFailedSteps (text, data.autoProgress);
        return withCrLf (text);
    }

    bool writeCsv (const Data& data, const juce::File& target, juce::String& error)
    {
        const auto text = csvText (data);
        const auto outcome = DocumentFile::replaceFile (target, [&text] (juce::FileOutputStream& out)
        {
            return out.write (text.data(), text.size());
        });

        // The message is set on failure alone, so a successful save leaves the caller's text as it
        // was.
        if (outcome != DocumentFile::Outcome::written)
            error = refusalText (outcome, u8 ("CSV를"), u8 ("CSV를 저장할 수 없습니다."));

        return outcome == DocumentFile::Outcome::written;
    }
}
