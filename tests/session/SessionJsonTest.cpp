#include "core/Utf8.h"
#include "session/file/SessionFile.h"
#include "session/file/SessionJson.h"
#include "tests/session/SessionJsonCompare.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cmath>

// The session reader's own JSON parser against the framework's, the curves it keeps in the text,
// and a load that reports its progress and stops when told.
namespace session_json_test
{

namespace
{
    std::vector<float> ramp (size_t n, float scale)
    {
        std::vector<float> v (n);
        for (size_t i = 0; i < n; ++i)
            v[i] = scale * std::sin (0.01f * static_cast<float> (i)) + 1.0e-4f * static_cast<float> (i);
        return v;
    }

    // Two channels with curves, the second one's magnitude ten million floats long when `large`
    // (a file of about 55 MB, read in several pieces).
    Session::Data withCurves (bool large)
    {
        Session::Data d;
        d.title = u8 ("곡선");
        for (int c = 0; c < 2; ++c)
        {
            Session::Measurement m;
            m.id = "ch" + juce::String (c);
            m.name = m.id;
            m.ir = ramp (1000, 1.0f);
            m.magDb = ramp (large && c == 1 ? 10'000'000 : 3001, 20.0f);
            m.phaseDeg = ramp (3001, 180.0f);
            d.channels.push_back (m);
        }
        return d;
    }

    std::string bytesOf (const Session::Data& d)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (Session::write (d, out, juce::Time (1741912013042)));
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    }
}

TEST (SessionJson, ReadsEveryTextAsTheFrameworkDoes)
{
    // The framework's quirks, kept: single quotes, "\a", a blank after a minus, text after the
    // root ignored, the last of two members of one name at the first one's place, int/int64/double.
    const char* const texts[] = {
        "{}", "[]", "", "   ", "x", "{\"a\": 1,}", "[1, 2,]", "{\"a\" 1}", "{'a': 1}", "{\"\": 1}",
        "{\"a\": 'single', \"b\": \"\\a\\b\\f\\n\\r\\t\\/\\\\\\\"\\'\\q\"}",
        "{\"a\": - 5, \"b\": -0, \"c\": 2147483647, \"d\": 2147483648, \"e\": -2147483648, \"f\": 123456789012345678}",
        "{\"a\": 1.5, \"b\": 1e3, \"c\": 1E-3, \"d\": 0.1000000014901161, \"e\": 1e400, \"f\": 1.}",
        "{\"a\": 12abc}", "{\"a\": tru}", "{\"a\": nul}", "{\"a\": true, \"b\": false, \"c\": null}",
        "{\"a\": \"\\u00e9\\uD800\\uffff\"}", "{\"a\": \"\\u12\"}", "{\"a\": \"\\u0000\"}", "{\"a\": \"open",
        "{\"a\": 1, \"b\": 2, \"a\": 3}", "{\"ir\": \"AAAA\", \"ir\": \"AACAPw==\"}",
        "{\"ir\": \"AACAPw==\"} trailing", "{\"ir\": 'AACAPw=='}", "{\"ir\": \"AAC\\/Pw==\"}", "{\"ir\": \"AACAPw==",
        "{\"magDb\": [1, 2], \"phaseDeg\": 5, \"ir\": {\"ir\": \"\"}}", "[\"ir\", {\"phaseDeg\": \"QUJD\"}]",
        "{\"a\": [[[[]]]], \"b\": {\"c\": {\"d\": {}}}}", "{\"a\":\t\r\n 1 }", "{\"\xea\xb3\xa1\": \"\xec\x84\xa0\"}",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (DocumentFile::isSafeForFrameworkParser (text));
        const auto differs = sessionjsontest::disagreement (text);
        EXPECT_FALSE (differs.has_value()) << *differs;
    }

    // And a whole file as the program writes it.
    const auto file = bytesOf (withCurves (false));
    const auto differs = sessionjsontest::disagreement (file.c_str());
    EXPECT_FALSE (differs.has_value()) << *differs;
}

TEST (SessionJson, CurvesStayInTheTextUntilDecoded)
{
    const auto record = withCurves (false);
    const auto text = bytesOf (record);
    SessionJson::Tree tree;
    ASSERT_TRUE (SessionJson::parse (text.c_str(), tree));
    ASSERT_EQ (tree.blocks.size(), 6u);
    for (size_t i = 1; i < tree.blocks.size(); ++i)
        EXPECT_LT (tree.blocks[i - 1]->begin, tree.blocks[i]->begin);
    ASSERT_TRUE (SessionJson::decodeCurves (tree, nullptr, nullptr, {}));
    EXPECT_EQ (tree.blocks[0]->floats, record.channels[0].ir);
    EXPECT_EQ (tree.blocks[1]->floats, record.channels[0].magDb);
    EXPECT_EQ (tree.blocks[5]->floats, record.channels[1].phaseDeg);

    // A curve written with an escaped slash is an ordinary string, and still reads.
    auto escaped = juce::String (text);
    const int slash = escaped.indexOfChar (escaped.indexOf ("\"magDb\""), '/');
    ASSERT_GT (slash, 0);
    escaped = escaped.substring (0, slash) + "\\/" + escaped.substring (slash + 1);
    Session::Data back;
    juce::String error;
    ASSERT_TRUE (Session::parse (escaped.toRawUTF8(), escaped.getNumBytesAsUTF8(), back, error)) << error;
    EXPECT_EQ (back.channels[0].magDb, record.channels[0].magDb);
    EXPECT_EQ (back.channels[1].phaseDeg, record.channels[1].phaseDeg);
}

TEST (SessionJson, ALoadReportsItsProgressAndStopsWhenCancelled)
{
    testsupport::TempFolder folder;
    const auto file = folder.file ("large.zel");
    const auto record = withCurves (true);
    juce::String error;
    ASSERT_TRUE (Session::save (record, file, error));

    // A whole load: the bytes' shares first, the decoding's (from several threads) up to 1.
    std::vector<double> shares;
    std::mutex sharesLock;
    Session::Data back;
    ASSERT_TRUE (Session::load (back, file, error, { [&] (double s) { std::lock_guard<std::mutex> l (sharesLock); shares.push_back (s); }, nullptr }));
    EXPECT_EQ (back.channels[1].magDb, record.channels[1].magDb);
    ASSERT_GT (shares.size(), 4u);
    EXPECT_DOUBLE_EQ (*std::max_element (shares.begin(), shares.end()), 1.0);
    EXPECT_LT (shares.front(), 0.5);

    // Cancelled while reading the bytes, and while decoding the curves: false, nothing touched.
    for (const double at : { 0.0, 0.7 })
    {
        SCOPED_TRACE (at);
        std::atomic<bool> cancelled { false };
        Session::Data out;
        out.title = "untouched";
        juce::String kept = "kept";
        const Session::FileWork work { [&] (double s) { if (s > at) cancelled = true; }, &cancelled };
        EXPECT_FALSE (Session::load (out, file, kept, work));
        EXPECT_TRUE (cancelled.load());
        EXPECT_EQ (out.title, "untouched");
        EXPECT_TRUE (out.channels.empty());
        EXPECT_EQ (kept, "kept");
    }

    // The saving side: shares that never go back and reach 1 at the end.
    double last = 0.0;
    bool backwards = false;
    ASSERT_TRUE (Session::save (record, folder.file ("again.zel"), error,
                                { [&] (double s) { backwards = backwards || s < last; last = s; }, nullptr }));
    EXPECT_FALSE (backwards);
    EXPECT_GT (last, 0.9);
}

} // namespace session_json_test
