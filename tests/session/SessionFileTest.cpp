/*
 * Tests the session file from both sides: the text that writing gives, the values that come back,
 * and what reading makes of older, damaged or wrongly typed files. The helpers build a record
 * whose values are hard to carry through text, write it to memory at a fixed time, and parse bytes
 * without touching the disk; save and load are run on files in a temporary folder. Python reads
 * one saved file as well, so that an error shared by writer and reader cannot hide. The time stamp
 * follows the local zone, so tests that compare its text set the zone first.
 */
#include "session/file/SessionFile.h"

#include "core/Utf8.h"
#include "tests/session/SessionCompare.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace
{
    // The 42 milliseconds are there to show that the stamp pads them to three digits.
    constexpr juce::int64 savedAtMillis = 1741912013042;   // 2025-03-14 00:26:53.042 UTC

    const juce::String saveFailed = u8 ("파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.");
    const juce::String notFound = u8 ("파일을 찾을 수 없습니다.");
    const juce::String notASessionFile = u8 ("측정 파일 형식이 아닙니다.");

    // The number in the message is the format as it was read, which is 0 when the file has none or
    // gives it as text.
    juce::String unsupported (int format)
    {
        return u8 ("이 버전에서 열 수 없는 측정 파일입니다 (형식 ") + juce::String (format) + ").";
    }

    // TZ for the lifetime of the object; the C library reads it again on both changes.
    class ScopedTimeZone
    {
    public:
        // The member is set before the body runs, so tzset already finds the new zone.
        explicit ScopedTimeZone (const char* tz) : env ("TZ", tz)   { ::tzset(); }
        ~ScopedTimeZone()                                           { ::tzset(); }

    private:
        testsupport::ScopedEnv env;
    };

    // The default time is fixed, so two records with the same content give the same text, stamp
    // included.
    std::string written (const Session::Data& data, juce::Time savedAt = juce::Time (savedAtMillis))
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (Session::write (data, out, savedAt));
        return out.toString().toStdString();
    }

    // Takes the bytes as they lie in the file; reading it as text could hide a byte-order mark or
    // a changed line end.
    std::string readBytes (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    void writeBytes (const juce::File& f, const std::string& bytes)
    {
        // A FileOutputStream opens an existing file at its end, so without the deletion the new
        // bytes would follow the old ones.
        f.deleteFile();
        juce::FileOutputStream out (f);
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_TRUE (out.openedOk() && out.write (bytes.data(), bytes.size()));
    }

    // Works each value out from its index, so rounding does not add up along the list. ramp (5,
    // -3.5f, 1.25f) gives -3.5, -2.25, -1, 0.25, 1.5, and a length of 0 gives an empty list.
    std::vector<float> ramp (size_t n, float start, float step)
    {
        std::vector<float> v (n);

        for (size_t i = 0; i < n; ++i)
            v[i] = start + step * static_cast<float> (i);

        return v;
    }

    // The seed shifts name, colour and figures, so takes with different seeds cannot be mistaken
    // for each other if a list comes back mixed up.
    Session::Measurement measurement (const juce::String& id, int seed)
    {
        Session::Measurement m;
        m.id = id;
        m.name = u8 ("프론트 좌측 \"미드\" ") + juce::String (seed);
        m.colour = 0xff4fd1ffu - static_cast<juce::uint32> (seed);
        // 37 floats are 148 bytes, one more than a multiple of 3, so this curve ends in base64
        // padding. The two curves of 129 floats (516 bytes) need none.
        m.ir = ramp (37, -1.0f, 0.0625f);
        // These four values get lost easily: a NaN and an infinity have no JSON number, a denormal
        // may be flushed to 0, and -0 may lose its sign. The curves have to keep their bits.
        m.ir[3] = std::numeric_limits<float>::quiet_NaN();
        m.ir[4] = std::numeric_limits<float>::denorm_min();
        m.ir[5] = -0.0f;
        m.ir[6] = std::numeric_limits<float>::infinity();
        m.magDb = ramp (129, -60.0f + static_cast<float> (seed), 0.3333333f);
        m.phaseDeg = ramp (129, -180.0f, 2.81f);
        m.sampleRate = 44100.0;
        m.delayMs = 2.5104166f + static_cast<float> (seed);
        m.snrDb = 61.7f;
        // Over the seeds 0 to 4 the flags take different combinations: 0 is positive and
        // uncertain, 1 is negative, certain and clipped, 3 is negative, uncertain and clipped.
        m.polarityPositive = seed % 2 == 0;
        m.polarityCertain = seed % 3 != 0;
        m.clipped = seed % 2 == 1;

        // Seed 1 leaves both figures unknown, so the full record also covers a take without them.
        if (seed != 1)
        {
            m.levelDb = 35.714285f - static_cast<float> (seed);
            m.latencyMs = 5.3333335f + static_cast<float> (seed);
        }

        return m;
    }

    // Every member filled, with values whose decimal forms are long.
    Session::Data fullRecord()
    {
        Session::Data d;
        d.title = u8 ("쏘나타 DN8 튜닝");
        d.vehicle = "Sonata\tDN8";
        d.engineer = u8 ("김 기사");
        // Holds a lone line feed, a backslash, quotes and a CR LF pair, each of which has to be
        // escaped in the file and come back unchanged.
        d.notes = u8 ("첫 줄\n둘째 줄 \\ \"따옴표\"\r\n끝");
        d.outputRefDBFS = -20.0f;
        d.targetSPL = 85.3f;
        d.inputTargetDBFS = -26.1f;
        d.micCalOffset = 120.000008f;
        d.micCalibrated = true;
        d.micCalFile = u8 ("마이크 7103.txt");
        // Seeds 0 to 4 are each used once over the two lists, so a take that lands in the wrong
        // list or place shows up.
        d.channels = { measurement ("fl_mw", 0), measurement ("fr_mw", 1) };
        d.baseline = { measurement ("fl_mw", 2), measurement ("fr_mw", 3), measurement (u8 ("내_트위터"), 4) };
        // The second entry has an empty channel name, which must survive as an entry.
        d.corrections.liveEq = { { "fl_mw", ramp (31, -6.0f, 0.4f) }, { "", ramp (31, 0.1f, 0.0f) } };
        d.corrections.liveEqOn = true;
        d.corrections.recommend = { { "*", ramp (31, 1.0f / 3.0f, -0.1f), 2 }, { "fl_mw+fr_mw", ramp (31, 0.0f, 0.05f), 7 } };
        d.autoProgress.step = 12;

        // The states run through 0 to 3 and start over: step_5 gets 1. Their order matters too, as
        // the reader must return them as they were written.
        for (int i = 0; i < 19; ++i)
            d.autoProgress.states.push_back ({ "step_" + juce::String (i), i % 4 });

        d.distortion.result.valid = true;
        d.distortion.channelName = u8 ("출력: 2");
        d.distortion.result.freqs = ramp (12, 100.0f, 123.4567f);
        d.distortion.sampleRate = 44100.0;
        d.distortion.sweepLengthMs = 4000;
        d.distortion.sweepStartHz = 20.0;
        d.distortion.sweepEndHz = 20000.0;
        d.distortion.result.thdPct = ramp (12, 0.01f, 0.0301f);
        // A point marked as unrated among rated ones, so the mark itself has to pass through the
        // file.
        d.distortion.result.thdPct[1] = Session::SweptDistortion::unratedMark;
        d.distortion.result.rubBuzzPct = ramp (12, 0.001f, 0.00017f);
        d.distortion.result.h2Pct = ramp (12, 0.008f, 0.0211f);
        d.distortion.result.h3Pct = ramp (12, 0.004f, 0.0107f);
        d.distortion.result.h4Pct = ramp (12, 0.002f, 0.0013f);
        d.distortion.result.h5Pct = ramp (12, 0.001f, 0.0007f);
        d.distortion.result.noiseThdPct = ramp (12, 0.0001f, 0.00003f);
        d.distortion.result.noiseRubPct = ramp (12, 0.00005f, 0.00001f);
        d.distortion.result.firstHz = 100.0f;
        d.distortion.result.lastHz = 1458.0f;
        d.distortion.result.displayFromHz = 223.4567f;
        d.distortion.result.worstThdPct = 0.3412f;
        d.distortion.result.worstThdHz = 1457.81f;
        d.distortion.result.worstRubPct = 0.00287f;
        d.distortion.result.worstRubHz = 1334.35f;
        d.distortion.result.noiseFloorPct = 1e-6f;
        // Filled by position: a member inserted into the type shifts the values behind it.
        d.acoustics = { true, 123.4f, 210.9f, 233.3f, 7.1f, 12.6f, 81.23f, 22.2f, 0.713f,
                        { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f }, { 301.0f, 0.0f, 240.5f, -1.0f, 190.25f }, true, 614.4f };
        d.app = "2.0.0";
        return d;
    }

    // What one parse gave: its result, its message and the record, kept together so a test can
    // look at all three.
    struct Loaded
    {
        bool ok = false;
        juce::String error;
        Session::Data data;
    };

    Loaded loadBytes (const std::string& bytes)
    {
        Loaded r;
        // Message and record start with text in them, so a blank one afterwards was blanked by the
        // parse and is not just left over from the start.
        r.error = "untouched";
        r.data.title = "before";
        r.ok = Session::parse (bytes.data(), bytes.size(), r.data, r.error);
        return r;
    }

    // Puts the members into the smallest file that holds them: format 2 with a single channel.
    std::string measurementJson (const std::string& members)
    {
        return "{\"format\": 2, \"channels\": [{" + members + "}]}";
    }
}

//==============================================================================
// Writing

TEST (SessionFileWriting, ADefaultRecordGivesExactlyTheShortFile)
{
    // With this zone the stamp ends in "Z", as the expected text has it.
    ScopedTimeZone utc ("UTC0");

    // The blocks for progress, distortion and acoustics are absent because a default record has
    // none, while empty lists and texts are still written. No line end follows the last brace.
    const std::string expected =
        "{\r\n"
        "  \"format\": 2,\r\n"
        "  \"app\": \"\",\r\n"
        "  \"createdAt\": \"2025-03-14T00:26:53.042Z\",\r\n"
        "  \"title\": \"\",\r\n"
        "  \"vehicle\": \"\",\r\n"
        "  \"engineer\": \"\",\r\n"
        "  \"notes\": \"\",\r\n"
        "  \"reference\": {\r\n"
        "    \"outputRefDBFS\": 0.0,\r\n"
        "    \"targetSPL\": 0.0,\r\n"
        "    \"inputTargetDBFS\": 0.0,\r\n"
        "    \"micCalOffset\": 0.0,\r\n"
        "    \"micCalibrated\": false,\r\n"
        "    \"micCalFile\": \"\"\r\n"
        "  },\r\n"
        "  \"baseline\": [],\r\n"
        "  \"corrections\": {\r\n"
        "    \"liveEq\": [],\r\n"
        "    \"liveEqOn\": false,\r\n"
        "    \"recommend\": []\r\n"
        "  },\r\n"
        "  \"channels\": []\r\n"
        "}";

    EXPECT_EQ (written (Session::Data()), expected);

    // The file itself: the same layout, no byte-order mark, and the framework's parser agrees.
    testsupport::TempFolder temp;
    // A save that succeeds must leave the message as it was.
    juce::String error = "kept";
    ASSERT_TRUE (Session::save (Session::Data(), temp.file ("a.zel"), error));
    EXPECT_EQ (error, "kept");
    const auto bytes = readBytes (temp.file ("a.zel"));
    EXPECT_EQ (bytes.substr (0, 3), "{\r\n");
    // The saved file carries the present time, so its text cannot equal the expected one. Its
    // stamp has the same length in this zone, which leaves the size to compare.
    EXPECT_EQ (bytes.size(), expected.size());
    EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()))).isObject());
}

TEST (SessionFileWriting, EveryLineEndsInCrLfAndTextStaysRawUtf8)
{
    auto d = fullRecord();
    // Step 0 without states still counts as progress: the block is written with an empty "states".
    // The default progress at the end of this test leaves the block out.
    d.autoProgress = { 0, {} };
    // Shows that the colour is written in hex without leading zeros: 0 becomes "0" and not eight
    // digits.
    d.channels.edit (0).colour = 0;
    // The other takes stay at 44100, so the text holds both rates.
    d.channels.edit (0).sampleRate = 48000.0;
    // JSON has no way to write an infinity, so null must take its place.
    d.targetSPL = std::numeric_limits<float>::infinity();
    const auto text = written (d);

    // Checked from both sides, since a CR without LF and an LF without CR are separate faults.
    // Line breaks inside texts do not count here: they are written as escapes.
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r')
        {
            ASSERT_TRUE (i + 1 < text.size() && text[i + 1] == '\n') << "a lone CR at " << i;
        }
        else if (text[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "a lone LF at " << i;
        }
    }

    // Indentation and line end belong to each piece, so both are checked along with the value. The
    // colour of baseline[1] comes from seed 3: ff4fd1ff less 3 is ff4fd1fc.
    const char* const expectedLines[] = {
        "  \"title\": \"쏘나타 DN8 튜닝\",\r\n",
        "  \"vehicle\": \"Sonata\\tDN8\",\r\n",
        "  \"notes\": \"첫 줄\\n둘째 줄 \\\\ \\\"따옴표\\\"\\r\\n끝\",\r\n",
        "    \"targetSPL\": null,\r\n",                   // not finite
        "      \"colour\": \"0\",\r\n",                    // channels[0]
        "      \"colour\": \"ff4fd1fc\",\r\n",             // baseline[1]
        "      \"sampleRate\": 48000.0,\r\n",
        "      \"sampleRate\": 44100.0,\r\n",
        "  \"auto\": {\r\n    \"step\": 0,\r\n    \"states\": {\r\n    }\r\n  },\r\n",
    };

    for (const auto* line : expectedLines)
        EXPECT_NE (text.find (line), std::string::npos) << "missing: " << line;

    // The infinite level reads back as 0; step 0 without states comes back as it went.
    const auto back = loadBytes (text);
    // Stops here if the text did not parse, as the values below would then say nothing.
    ASSERT_TRUE (back.ok);
    EXPECT_EQ (back.data.targetSPL, 0.0f);
    EXPECT_EQ (back.data.autoProgress.step, 0);
    EXPECT_TRUE (back.data.autoProgress.states.empty());

    // No progress, no "auto".
    d.autoProgress = {};
    EXPECT_EQ (written (d).find ("\"auto\""), std::string::npos);
}

TEST (SessionFileWriting, TheTimeStampFollowsTheLocalZoneToTheMillisecond)
{
    // In TZ the sign counts hours west of UTC, the reverse of the stamp: "KST-9" is +09:00 and
    // "NST3:30" is -03:30. The last one also moves the date back, from 00:26 on the 14th to 20:56
    // on the 13th.
    const struct { const char* tz; const char* expected; } cases[] = {
        { "KST-9",   "2025-03-14T09:26:53.042+09:00" },
        { "UTC0",    "2025-03-14T00:26:53.042Z" },
        { "NST3:30", "2025-03-13T20:56:53.042-03:30" },
    };

    for (const auto& c : cases)
    {
        ScopedTimeZone zone (c.tz);
        EXPECT_EQ (Session::timeStampText (juce::Time (savedAtMillis)), c.expected) << c.tz;
        // 42 milliseconds earlier is a whole second, and ".000" must still be written out.
        EXPECT_EQ (Session::timeStampText (juce::Time (savedAtMillis - 42)), juce::String (c.expected).replace (".042", ".000")) << c.tz;
    }

    // A save stamps the time of saving.
    ScopedTimeZone korea ("KST-9");
    testsupport::TempFolder temp;
    juce::String error;
    // The clock is read before and after the save, and the stamp has to lie between the two. This
    // works to the millisecond because the stamp carries milliseconds.
    const auto before = juce::Time::getCurrentTime().toMilliseconds();
    ASSERT_TRUE (Session::save (fullRecord(), temp.file ("k.zel"), error));
    const auto after = juce::Time::getCurrentTime().toMilliseconds();
    Session::Data back;
    ASSERT_TRUE (Session::load (back, temp.file ("k.zel"), error));
    EXPECT_TRUE (back.createdAt.endsWith ("+09:00")) << back.createdAt;
    // Read back with its offset, so the comparison is between moments and not between local clock
    // times.
    const auto stamped = juce::Time::fromISO8601 (back.createdAt).toMilliseconds();
    EXPECT_GE (stamped, before);
    EXPECT_LE (stamped, after);
}

//==============================================================================
// Reading back

TEST (SessionFileRoundTrip, EveryMemberComesBackBitForBit)
{
    testsupport::TempFolder temp;
    const auto original = fullRecord();
    juce::String error;
    ASSERT_TRUE (Session::save (original, temp.file ("full.zel"), error)) << error;

    Session::Data back;
    // Loading must replace this; the comparison of records leaves createdAt and loadedFormat out,
    // so both are checked on their own below.
    back.createdAt = "old";
    ASSERT_TRUE (Session::load (back, temp.file ("full.zel"), error)) << error;

    EXPECT_EQ (sessiontest::differences (original, back), "");
    EXPECT_EQ (back.loadedFormat, 2);
    EXPECT_NE (back.createdAt, "old");
    // channels[1] was built with seed 1, whose level is unknown, and unknown must not come back as
    // 0.
    EXPECT_FALSE (back.channels[1].levelDb.has_value());
    // The curves are stored as bits, so a NaN comes back as a NaN, unlike the single figures,
    // where a value that is not finite is lost.
    EXPECT_TRUE (std::isnan (back.channels[0].ir[3]));

    // Saved again, the record gives the same text but for the time stamp.
    EXPECT_EQ (written (back), written (original));
}

TEST (SessionFileRoundTrip, Python3sJsonReadsTheFileInOrderAndTheCurvesSampleForSample)
{
    testsupport::TempFolder temp;
    const auto original = fullRecord();
    juce::String error;
    ASSERT_TRUE (Session::save (original, temp.file ("py.zel"), error));

    // The script prints the keys of each block in file order, then each curve as numbers. It
    // decodes the base64 strictly and unpacks the bytes as little-endian 32-bit floats, which pins
    // down the byte order. repr gives enough digits to restore each value exactly. The keys of a
    // take are printed before its curves, so a search for "channels 0" meets the keys first.
    const auto [ok, output] = sessiontest::runPython (temp.get(),
        "import base64, json, struct, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "keys = lambda o: ','.join(o.keys())\n"
        "print('top', keys(d))\n"
        "print('reference', keys(d['reference']))\n"
        "print('corrections', keys(d['corrections']), keys(d['corrections']['liveEq'][0]), keys(d['corrections']['recommend'][0]))\n"
        "print('auto', keys(d['auto']), keys(d['auto']['states']))\n"
        "print('distortion', keys(d['distortion']))\n"
        "print('acoustics', keys(d['acoustics']))\n"
        "for name in ('channels', 'baseline'):\n"
        "    for i, m in enumerate(d[name]):\n"
        "        print(name, i, keys(m))\n"
        "        for curve in ('ir', 'magDb', 'phaseDeg'):\n"
        "            raw = base64.b64decode(m[curve], validate=True)\n"
        "            values = struct.unpack('<%df' % (len(raw) // 4), raw)\n"
        "            print(name, i, curve, ' '.join(repr(v) for v in values))\n",
        temp.file ("py.zel"));
    ASSERT_TRUE (ok) << output;
    // The init capture is needed because output is a structured binding, which C++17 does not let
    // a lambda capture by its plain name.
    const auto line = [&output = output] (const juce::String& start) { return sessiontest::lineAfter (output, start); };

    // The order is part of the check: the short members come first and the long curves last.
    const juce::String measurementKeys = "id,name,colour,sampleRate,delayMs,snrDb,polarityPositive,polarityCertain,clipped,levelDb,latencyMs,ir,magDb,phaseDeg";
    EXPECT_EQ (line ("top"), "format,app,createdAt,title,vehicle,engineer,notes,reference,baseline,corrections,auto,channels,distortion,acoustics");
    EXPECT_EQ (line ("reference"), "outputRefDBFS,targetSPL,inputTargetDBFS,micCalOffset,micCalibrated,micCalFile");
    EXPECT_EQ (line ("corrections"), "liveEq,liveEqOn,recommend channel,gains key,gains,round");
    EXPECT_EQ (line ("auto"), "step,states step_0,step_1,step_2,step_3,step_4,step_5,step_6,step_7,step_8,step_9,step_10,step_11,step_12,step_13,step_14,step_15,step_16,step_17,step_18");
    EXPECT_EQ (line ("distortion"), "channelName,freqs,thdPct,h2Pct,h3Pct,h4Pct,h5Pct,rubBuzzPct,noiseThdPct,noiseRubPct,"
                                    "worstThdPct,worstThdHz,worstRubPct,worstRubHz,noiseFloorPct,firstHz,lastHz,displayFromHz,"
                                    "sampleRate,sweepLengthMs,sweepStartHz,sweepEndHz");
    EXPECT_EQ (line ("acoustics"), "edtMs,t20Ms,t30Ms,c50Db,c80Db,d50Pct,tsMs,sti,bandCentres,bandT20Ms,windowOutgrown,t20AboveMs");
    EXPECT_EQ (line ("channels 0"), measurementKeys);
    // An unknown level or latency is left out of the file altogether, not written as null, so the
    // two keys vanish from the expected list.
    EXPECT_EQ (line ("channels 1"), measurementKeys.replace ("clipped,levelDb,latencyMs", "clipped"));   // level and latency unknown

    const struct { const char* list; const Session::Takes& records; } lists[] = {
        { "channels", original.channels }, { "baseline", original.baseline } };

    for (const auto& list : lists)
    {
        // The index is the one the script printed, so each take is held against the record it was
        // written from.
        for (size_t i = 0; i < list.records.size(); ++i)
        {
            const auto& m = list.records[i];
            const std::pair<const char*, const std::vector<float>*> curves[] = { { "ir", &m.ir }, { "magDb", &m.magDb }, { "phaseDeg", &m.phaseDeg } };

            for (const auto& [name, curve] : curves)
            {
                const auto where = juce::String (list.list) + " " + juce::String (static_cast<int> (i)) + " " + name;
                juce::StringArray values;
                values.addTokens (line (where), " ", "");
                // Has to hold before the loop below, which uses the index of the one list in the
                // other.
                ASSERT_EQ (static_cast<size_t> (values.size()), curve->size()) << where;

                for (size_t k = 0; k < curve->size(); ++k)
                {
                    // A float turns into a double without loss, and Python printed that same
                    // double, so the comparison needs no tolerance.
                    const auto expected = static_cast<double> ((*curve)[k]);
                    // strtod also understands the "nan" and "inf" that Python prints.
                    const auto read = std::strtod (values[static_cast<int> (k)].toRawUTF8(), nullptr);

                    // A NaN is not equal to itself and needs its own check. 0 and -0 pass as equal
                    // here; the round trip above tells them apart by their bits.
                    if (std::isnan (expected))
                        EXPECT_TRUE (std::isnan (read)) << where << " sample " << k;
                    else
                        EXPECT_EQ (read, expected) << where << " sample " << k;
                }
            }
        }
    }
}

TEST (SessionFileReading, FailuresGiveTheirTextAndLeaveTheRecordAlone)
{
    testsupport::TempFolder temp;

    // Text the framework's parser cannot take safely: nesting deeper than it recurses safely, and
    // an integer its int64 accumulator would overflow in.
    const std::string deep = "{\"format\": 2, \"title\": " + std::string (200, '[') + std::string (200, ']') + "}";
    // 30 digits, where an int64 holds at most 19.
    const std::string longInteger = "{\"format\": 2, \"step\": 123456789012345678901234567890}";

    // Two kinds of failure: text that is not a JSON object gets the general message, while an
    // object with another format gets the one that names it. A missing format or one given as text
    // counts as 0, and -1e12 is limited to the smallest int. The NUL case passes its length of 14,
    // the 13 characters and the NUL, since the literal would otherwise end before it.
    const struct { const char* name; std::string bytes; juce::String error; } cases[] = {
        { "a JSON array",        "[{\"format\": 2}]",                    notASessionFile },
        { "an empty file",       "",                                     notASessionFile },
        { "only blanks",         " \r\n",                                notASessionFile },
        { "invalid UTF-8",       "{\"format\": 2, \"title\": \"\xc3\x28\"}", notASessionFile },
        { "a NUL byte",          std::string ("{\"format\": 2}\0", 14),  notASessionFile },
        { "broken JSON",         "{\"format\": 2,",                      notASessionFile },
        { "a number",            "2",                                    notASessionFile },
        { "too deep",            deep,                                   notASessionFile },
        { "a huge integer",      longInteger,                            notASessionFile },
        { "no format",           "{\"title\": \"x\"}",                   unsupported (0) },
        { "format 3",            "{\"format\": 3}",                      unsupported (3) },
        { "format 0",            "{\"format\": 0}",                      unsupported (0) },
        { "format as text",      "{\"format\": \"2\"}",                  unsupported (0) },
        { "format -1e12",        "{\"format\": -1e12}",                  unsupported (INT_MIN) },
    };

    for (const auto& c : cases)
    {
        const auto file = temp.file ("case.zel");
        writeBytes (file, c.bytes);
        // The record and the message start with known values, so the checks below can tell that a
        // failed load changed the message and nothing else.
        Session::Data out;
        out.title = "before";
        out.loadedFormat = 7;
        juce::String error = "untouched";
        EXPECT_FALSE (Session::load (out, file, error)) << c.name;
        EXPECT_EQ (error, c.error) << c.name;
        EXPECT_EQ (out.title, "before") << c.name;
        EXPECT_EQ (out.loadedFormat, 7) << c.name;
    }

    Session::Data out;
    juce::String error;
    EXPECT_FALSE (Session::load (out, temp.file ("missing.zel"), error));
    EXPECT_EQ (error, notFound);
    // A folder does exist but is not a file, so it gets the same message as a missing one.
    EXPECT_FALSE (Session::load (out, temp.get(), error)) << "a folder";
    EXPECT_EQ (error, notFound);

    // An existing file whose reading fails (at address 0 of this process's memory, even for root).
    error = {};
    EXPECT_FALSE (Session::load (out, juce::File ("/proc/self/mem"), error));
    EXPECT_EQ (error, notASessionFile);
}

TEST (SessionFileReading, AFormatOneFileLoadsWithoutCorrectionsOrLevels)
{
    // Has no "app", "baseline", "corrections" or "auto", and its second channel has only an id, so
    // the defaults of both the record and a take are put to the test.
    const std::string format1 =
        "{\"format\": 1, \"title\": \"t\", \"vehicle\": \"v\", \"engineer\": \"e\", \"notes\": \"n\",\r\n"
        " \"reference\": {\"outputRefDBFS\": -20.0, \"targetSPL\": 85.0, \"inputTargetDBFS\": -26.0,\r\n"
        "                \"micCalOffset\": 118.5, \"micCalibrated\": true, \"micCalFile\": \"m.txt\"},\r\n"
        " \"channels\": [{\"id\": \"fl_tw\", \"name\": \"FL Tweeter\", \"colour\": \"ff5eead4\", \"delayMs\": 1.25,\r\n"
        "               \"ir\": \"AACAPwAAAEA=\"}, {\"id\": \"fr_tw\"}]}";

    auto r = loadBytes (format1);
    r.error = "kept";
    // Parses a second time into the record already filled. The count of two channels below shows
    // that a parse replaces the takes and does not add to them.
    ASSERT_TRUE (Session::parse (format1.data(), format1.size(), r.data, r.error));
    EXPECT_EQ (r.error, "kept");
    const auto& d = r.data;
    EXPECT_EQ (d.loadedFormat, 1);
    // Joined into one text, so a single line checks all four members and that none was swapped
    // with another.
    EXPECT_EQ (d.title + d.vehicle + d.engineer + d.notes, "tven");
    EXPECT_EQ (d.outputRefDBFS, -20.0f);
    EXPECT_EQ (d.micCalOffset, 118.5f);
    EXPECT_TRUE (d.micCalibrated);
    EXPECT_EQ (d.micCalFile, "m.txt");
    EXPECT_TRUE (d.baseline.empty());
    EXPECT_TRUE (d.corrections.liveEq.empty() && d.corrections.recommend.empty() && ! d.corrections.liveEqOn);
    // -1 stands for no progress, as against step 0, which is a step.
    EXPECT_EQ (d.autoProgress.step, -1);
    EXPECT_FALSE (d.distortion.result.valid || d.acoustics.valid);
    EXPECT_EQ (d.app, "");
    ASSERT_EQ (d.channels.size(), 2u);
    EXPECT_EQ (d.channels[0].colour, 0xff5eead4u);
    EXPECT_EQ (d.channels[0].delayMs, 1.25f);
    // The eight bytes 00 00 80 3f 00 00 00 40 are the floats 1 and 2.
    EXPECT_EQ (d.channels[0].ir, (std::vector<float> { 1.0f, 2.0f }));
    EXPECT_EQ (d.channels[1].colour, 0xffffffffu);   // missing
    EXPECT_EQ (d.channels[1].sampleRate, 48000.0);

    for (const auto& m : d.channels)
        EXPECT_FALSE (m.levelDb.has_value());
}

// A file of an earlier version: takes without their latency, and a distortion block with the
// totals only, which shows from its first point to its last.
TEST (SessionFileReading, AnEarlierDistortionBlockShowsOverItsOwnPoints)
{
    // Gives neither a displayed range nor harmonics, noise shares or a sweep, so the reader has to
    // fill these in or leave them empty.
    const std::string earlier =
        "{\"format\": 2, \"channels\": [{\"id\": \"fl_tw\", \"levelDb\": 35.5}],\r\n"
        " \"distortion\": {\"channelName\": \"FL\", \"freqs\": [100, 200, 400, 800, 1600],\r\n"
        "                \"thdPct\": [1, 0.5, 0.25, 0.2, 0.1], \"rubBuzzPct\": [0.1, 0.1, 0.1, 0.1, 0.1],\r\n"
        "                \"worstThdPct\": 1, \"worstThdHz\": 100}}";

    const auto r = loadBytes (earlier);
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_FALSE (r.data.channels.empty());
    const auto& m = r.data.channels[0];
    EXPECT_EQ (m.levelDb, std::optional<float> (35.5f));
    // Unknown and not 0: a missing figure must stay distinguishable from a measured one.
    EXPECT_FALSE (m.latencyMs.has_value());

    const auto& x = r.data.distortion.result;
    EXPECT_TRUE (x.valid);
    // The range is taken from the list of frequencies: the first is 100, the last 1600, and the
    // display starts at the first.
    EXPECT_EQ (x.firstHz, 100.0f);
    EXPECT_EQ (x.lastHz, 1600.0f);
    EXPECT_EQ (x.displayFromHz, 100.0f);
    EXPECT_TRUE (x.h2Pct.empty() && x.h5Pct.empty() && x.noiseThdPct.empty() && x.noiseRubPct.empty());
    EXPECT_FALSE (r.data.distortion.knowsSweep());   // rated against its own noise, as it was shown
    EXPECT_EQ (r.data.distortion.sweepLengthMs, 0);
}

// A room-acoustics block of an earlier version does not say whether its decay outgrew the window:
// its figures read as they were shown then. The mark, where a file has it, is read as written.
TEST (SessionFileReading, AnEarlierAcousticsBlockReadsItsFiguresAsRead)
{
    // Appends the mark as raw JSON, so it must start with a comma or be empty.
    const auto block = [] (const char* mark)
    {
        return std::string ("{\"format\": 2, \"acoustics\": {\"edtMs\": 480, \"t20Ms\": 500, \"t30Ms\": 0, \"c50Db\": 0,\r\n"
                            "                \"c80Db\": 2.5, \"d50Pct\": 51, \"tsMs\": 60, \"sti\": 0.55") + mark + "}}";
    };

    const auto earlier = loadBytes (block (""));
    ASSERT_TRUE (earlier.ok) << earlier.error;
    const auto& a = earlier.data.acoustics;
    EXPECT_TRUE (a.valid);
    // Without the mark the decay counts as having stayed inside the window, and the clarity
    // figures are shown.
    EXPECT_FALSE (a.windowOutgrown);
    EXPECT_TRUE (a.clarityRead());
    // A 0 in the file is a figure like any other and does not make the block invalid.
    EXPECT_EQ (a.c50Db, 0.0f);
    EXPECT_EQ (a.c80Db, 2.5f);

    struct Case { const char* mark; bool outgrown; };
    // The third case has the number 1, which does not count as true: a flag is only taken from a
    // JSON true or false.
    for (const auto c : { Case { ", \"windowOutgrown\": true", true }, Case { ", \"windowOutgrown\": false", false },
                          Case { ", \"windowOutgrown\": 1", false } })
    {
        SCOPED_TRACE (c.mark);
        const auto r = loadBytes (block (c.mark));
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.data.acoustics.windowOutgrown, c.outgrown);
        EXPECT_EQ (r.data.acoustics.clarityRead(), ! c.outgrown);
    }
}

TEST (SessionFileReading, WrongTypesAndNonFiniteNumbersReadAsDefaults)
{
    // Each member gets a value of the wrong kind or out of range, and the file must still load.
    // 1e400 is beyond a double and becomes infinite; 1e39 fits a double but not a float, whose
    // largest value is about 3.4e38.
    const std::string text =
        "{\"format\": 2.0, \"title\": 12, \"vehicle\": true, \"engineer\": null, \"notes\": [\"x\"], \"app\": {},\r\n"
        " \"reference\": {\"outputRefDBFS\": \"-20\", \"targetSPL\": 1e400, \"inputTargetDBFS\": null, \"micCalOffset\": 1e39,\r\n"
        "                \"micCalibrated\": 1, \"micCalFile\": 5},\r\n"
        " \"auto\": {\"step\": 1e12, \"states\": {\"a\": -1e12, \"b\": \"2\", \"c\": 99}},\r\n"
        " \"corrections\": {\"liveEq\": [{\"channel\": 3, \"gains\": [1, null, \"2\", 1e400, 0.5]}, 7],\r\n"
        "                  \"liveEqOn\": \"true\", \"recommend\": [{\"key\": \"*\", \"gains\": {}, \"round\": 1e400}]},\r\n"
        " \"distortion\": {\"freqs\": \"100\", \"worstThdHz\": -1e400},\r\n"
        " \"acoustics\": [],\r\n"
        " \"baseline\": {\"id\": \"x\"},\r\n"
        " \"channels\": [5, {\"colour\": null, \"sampleRate\": 1e400, \"delayMs\": \"3\", \"snrDb\": 1e400,\r\n"
        "                    \"polarityPositive\": 0, \"polarityCertain\": null, \"clipped\": \"true\", \"levelDb\": 1e400,\r\n"
        "                    \"ir\": [1, 2], \"magDb\": 7, \"phaseDeg\": null},\r\n"
        "               {\"levelDb\": null}, {\"levelDb\": \"3\"}, {\"levelDb\": -7}, {\"colour\": 12345678}]}";

    const auto r = loadBytes (text);
    ASSERT_TRUE (r.ok) << r.error;
    const auto& d = r.data;

    // Written as 2.0 in the text, which is accepted as format 2.
    EXPECT_EQ (d.loadedFormat, 2);
    EXPECT_EQ (d.title, "12");          // text members take the text of numbers and flags
    EXPECT_EQ (d.vehicle, "1");         // the framework's text of true
    EXPECT_EQ (d.engineer, "");
    EXPECT_EQ (d.notes, "");
    EXPECT_EQ (d.app, "");
    EXPECT_EQ (d.outputRefDBFS, 0.0f);
    EXPECT_EQ (d.targetSPL, 0.0f);
    EXPECT_EQ (d.inputTargetDBFS, 0.0f);
    EXPECT_EQ (d.micCalOffset, 0.0f);   // beyond the float range
    EXPECT_FALSE (d.micCalibrated);
    EXPECT_EQ (d.micCalFile, "5");

    // 1e12 does not fit an int and is limited to the largest one; the state of -1e12 is limited to
    // the smallest in the same way.
    EXPECT_EQ (d.autoProgress.step, INT_MAX);
    ASSERT_EQ (d.autoProgress.states.size(), 3u);
    EXPECT_EQ (d.autoProgress.states[0].state, INT_MIN);
    // Numbers given as text are not converted: "2" reads as 0.
    EXPECT_EQ (d.autoProgress.states[1].state, 0);
    EXPECT_EQ (d.autoProgress.states[2].state, 99);   // not limited to a range here

    // The entry 7 is not an object but keeps its place as an empty entry, so the entries behind it
    // would not move up.
    ASSERT_EQ (d.corrections.liveEq.size(), 2u);
    EXPECT_EQ (d.corrections.liveEq[0].channel, "3");
    // A bad gain becomes 0 in its place. Dropping it would move the gains behind it to other
    // bands: 0.5 has to stay the fifth.
    EXPECT_EQ (d.corrections.liveEq[0].gains, (std::vector<float> { 1.0f, 0.0f, 0.0f, 0.0f, 0.5f }));
    EXPECT_EQ (d.corrections.liveEq[1].channel, "");
    EXPECT_TRUE (d.corrections.liveEq[1].gains.empty());
    EXPECT_FALSE (d.corrections.liveEqOn);
    ASSERT_EQ (d.corrections.recommend.size(), 1u);
    EXPECT_TRUE (d.corrections.recommend[0].gains.empty());
    EXPECT_EQ (d.corrections.recommend[0].round, 0);

    // The block is an object, which is enough to make it valid even though none of its values
    // could be used. The acoustics are an array and therefore count as absent.
    EXPECT_TRUE (d.distortion.result.valid);
    EXPECT_TRUE (d.distortion.result.freqs.empty());
    EXPECT_EQ (d.distortion.result.worstThdHz, 0.0f);
    EXPECT_FALSE (d.acoustics.valid);
    // An object where a list belongs gives an empty list, not a list with one take.
    EXPECT_TRUE (d.baseline.empty());

    // The number 5 also counts as a take, with defaults throughout, so the indices below match the
    // positions in the text.
    ASSERT_EQ (d.channels.size(), 6u);
    const auto& defaults = d.channels[0];   // not an object
    EXPECT_EQ (defaults.colour, 0xffffffffu);
    EXPECT_EQ (defaults.sampleRate, 48000.0);
    EXPECT_TRUE (defaults.polarityPositive && defaults.polarityCertain && ! defaults.clipped);

    const auto& wrong = d.channels[1];
    EXPECT_EQ (wrong.colour, 0xffffffffu);
    EXPECT_EQ (wrong.sampleRate, 48000.0);
    EXPECT_EQ (wrong.delayMs, 0.0f);
    EXPECT_EQ (wrong.snrDb, 0.0f);
    // The flags keep their own defaults, which are not all false: the 0 and the null leave the two
    // polarity flags true, and the text "true" leaves clipped false.
    EXPECT_TRUE (wrong.polarityPositive);
    EXPECT_TRUE (wrong.polarityCertain);
    EXPECT_FALSE (wrong.clipped);
    EXPECT_TRUE (wrong.ir.empty() && wrong.magDb.empty() && wrong.phaseDeg.empty());

    // An infinite level, a null and a text, in this order: all three read as unknown and not as 0.
    for (size_t i : { 1u, 2u, 3u })
        EXPECT_FALSE (d.channels[i].levelDb.has_value()) << i;

    EXPECT_EQ (d.channels[4].levelDb, std::optional<float> (-7.0f));
    // The colour is a number in the file, but its digits are read as hex like those of a text,
    // hence 0x12345678.
    EXPECT_EQ (d.channels[5].colour, 0x12345678u);
}

//==============================================================================
// Float32 blocks

TEST (SessionFileBlocks, DecodingIsStrict)
{
    // 1.0f is 00 00 80 3f, 2.0f is 00 00 00 40.
    const struct { const char* name; const char* text; std::vector<float> expected; } cases[] = {
        { "empty",                        "",                    {} },
        { "two floats, 8 bytes",          "AACAPwAAAEA=",        { 1.0f, 2.0f } },
        { "10 bytes, padded \"==\"",      "AACAPwAAAEAAAA==",    { 1.0f, 2.0f } },
        { "a padded group, then more",    "AA==AIA/",            { 1.0f } },   // 1 + 3 bytes
        { "decoding goes on after \"=\"", "AAA=gD8AAABA",        { 1.0f, 2.0f } },
        { "a line break",                 "AACAPwAA\nAEA=",      {} },
        { "a blank",                      "AACAPwAA AEA=",       {} },
        { "a non-ASCII character",        "AACAPwAAAE\xc3\xa9",  {} },
        { "\"=\" first in a group",       "=AAAAACAPw==",        {} },
        { "\"=\" second in a group",      "A=AAAACAPw==",        {} },
        { "\"=\" third, not fourth",      "AACAPwAA=E==",        {} },
        { "ends inside a group",          "AACAPwAAAE",          {} },
        { "the URL-safe alphabet",        "AACAPwAAAE_-",        {} },
    };

    // Bytes are gathered over all groups and only then cut into floats: "AAA=" gives 00 00, "gD8A"
    // gives 80 3f 00 and "AABA" gives 00 00 40, together the floats 1 and 2. Bytes left over at
    // the end are dropped, as with the last 2 of 10. One character out of place empties the whole
    // result, so no half curve comes back.
    for (const auto& c : cases)
        EXPECT_EQ (Session::floatsFromBase64 (juce::String::fromUTF8 (c.text)), c.expected) << c.name;

    // Every length of the last group, and every bit pattern, through the encoder and back.
    for (size_t n = 0; n < 5; ++n)
    {
        // The lengths 0 to 4 give 0, 4, 8, 12 and 16 bytes, which leave 0, 1 and 2 over a multiple
        // of 3, so each form of padding occurs.
        auto values = ramp (n, -3.5f, 1.25f);

        // Index 2 exists from three values on.
        if (n > 2)
            values[2] = std::numeric_limits<float>::quiet_NaN();

        const auto text = Session::floatsToBase64 (values);
        // The encoder always fills its last group, as the decoder refuses a text that ends inside
        // one.
        EXPECT_EQ (text.size() % 4, 0u);
        // Compared by bits, since == on the lists would fail at the NaN.
        EXPECT_TRUE (sessiontest::sameBits (Session::floatsFromBase64 (text), values)) << n;
    }
}

TEST (SessionFileBlocks, ABrokenCurveLosesOnlyThatCurve)
{
    // Two of the three curves are broken in different ways: "ir" is an array instead of a text,
    // and the doubled backslash leaves a JSON escape that the parser turns into a real line break
    // inside the base64.
    const auto r = loadBytes (measurementJson ("\"id\": \"fl_tw\", \"delayMs\": 1.5, \"levelDb\": 30.25, \"ir\": [1.0, 2.0],"
                                               " \"magDb\": \"AACAPwAA\\nAEA=\", \"phaseDeg\": \"AACAPwAAAEA=\""));
    ASSERT_TRUE (r.ok);
    ASSERT_EQ (r.data.channels.size(), 1u);
    const auto& m = r.data.channels[0];
    EXPECT_TRUE (m.ir.empty());
    EXPECT_TRUE (m.magDb.empty());
    // The curve after the two broken ones still reads in full, so a failure does not end the
    // reading of the take.
    EXPECT_EQ (m.phaseDeg, (std::vector<float> { 1.0f, 2.0f }));
    EXPECT_EQ (m.id, "fl_tw");
    EXPECT_EQ (m.delayMs, 1.5f);
    // The single figures are kept as well: a take without curves still has its delay and level.
    EXPECT_EQ (m.levelDb, std::optional<float> (30.25f));
}
