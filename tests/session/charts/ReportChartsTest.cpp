// The report's chart pictures painted from a record alone: which pictures a record gets, that none
// of them asks the user to measure first, the crossover pair, and that the same record gives the
// same pixels after its file was read back and when painted on another thread.

#include "session/charts/ReportCharts.h"

#include "core/Utf8.h"
#include "distortion/BandRTStrip.h"
#include "distortion/DistortionChart.h"
#include "session/file/SessionFile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ViewPictures.h"
#include "timealign/IRLanes.h"
#include "timealign/XoverAlignChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace report_charts_test
{

namespace
{
    // Half the points plus one: the bins run from 0 Hz to 24 kHz, both ends included.
    constexpr int bins = 4097;   // a deconvolution of 8192 points at 48 kHz

    // A driver crossed at crossoverHz: flat on its side, falling 24 dB per octave beyond it; its
    // impulse peak 5 ms into the response, inverted when asked.
    Session::Measurement channel (const char* id, const char* name, float delayMs, float crossoverHz, bool lowPass,
                                  bool positive = true)
    {
        // delayMs is only stored: the impulse peak stays at sample 240 whatever delay is asked
        // for. The response is 1200 samples, or 25 ms, long.
        Session::Measurement m;
        m.id = id;
        m.name = u8 (name);
        m.colour = 0xff34d399;
        m.delayMs = delayMs;
        m.snrDb = 48.0f;
        m.polarityPositive = positive;
        m.sampleRate = 48000.0;
        m.levelDb = 35.0f;
        m.ir.assign (1200, 0.0f);
        // Inversion flips both samples, so the impulse itself agrees with the polarityPositive
        // flag.
        m.ir[240] = positive ? 1.0f : -1.0f;
        m.ir[241] = positive ? -0.4f : 0.4f;

        for (int k = 0; k < bins; ++k)
        {
            const double hz = k * 48000.0 / 8192.0;
            // Octaves count as positive beyond the crossover. For a low-pass at 3000 Hz, 6000 Hz
            // is 1 octave out and gets -24 dB, while 1500 Hz gives -1 and stays at 0 dB. The bin
            // at 0 Hz has no logarithm, so it is set to 10 octaves, a finite -240 dB for both
            // kinds of driver.
            const double octaves = hz > 0.0 ? std::log2 (lowPass ? hz / static_cast<double> (crossoverHz) : static_cast<double> (crossoverHz) / hz) : 10.0;
            m.magDb.push_back (static_cast<float> (octaves > 0.0 ? -24.0 * octaves : 0.0));
            m.phaseDeg.push_back (0.0f);
        }

        return m;
    }

    DistortionResult distortionResult()
    {
        DistortionResult r;
        r.valid = true;
        for (int i = 0; i < 40; ++i)
        {
            // Twelve points per octave from 100 Hz; the 40th lies 39/12 octaves up, at about 951
            // Hz.
            const float hz = 100.0f * std::pow (2.0f, static_cast<float> (i) / 12.0f);
            r.freqs.push_back (hz);
            r.thdPct.push_back (1.25f);
            r.h2Pct.push_back (1.2f);
            r.h3Pct.push_back (0.3f);
            r.h4Pct.push_back (0.0f);
            r.h5Pct.push_back (0.0f);
            r.rubBuzzPct.push_back (0.01f);
        }
        // The THD curve is flat, so all points tie for the worst and the first one, at 100 Hz, is
        // named. These summary fields are set by hand and must be kept in step with the curve
        // above.
        r.worstThdPct = 1.25f;
        r.worstThdHz = 100.0f;
        r.noiseFloorPct = 0.02f;
        r.firstHz = r.freqs.front();
        r.lastHz = r.freqs.back();
        r.displayFromHz = 100.0f;
        return r;
    }

    AcousticsResult acousticsResult()
    {
        AcousticsResult a;
        a.valid = true;
        a.edtMs = 280.0f;
        a.t20Ms = 300.0f;
        a.t30Ms = 0.0f;   // its fit failed
        a.c50Db = 3.2f;
        a.c80Db = 6.1f;
        a.d50Pct = 68.0f;
        a.tsMs = 21.5f;
        a.sti = 0.71f;
        a.bandCentres = { 125.0f, 250.0f, 500.0f, 1000.0f };
        // The 0 at 250 Hz is a band without a decay time, placed between bands that have one.
        a.bandT20Ms = { 410.0f, 0.0f, 300.0f, 260.0f };
        return a;
    }

    Session::Data everything()
    {
        // The first channel is inverted and arrives last, at 2.5 ms. The third, at 1.5 ms, would
        // need 1.00 ms added, and a later test relies on that value not being shown.
        Session::Data d;
        d.channels = { channel ("fl_mw", "좌측 미드우퍼", 2.5f, 3000.0f, true, false),
                       channel ("fl_tw", "좌측 트위터", 2.1f, 3000.0f, false),
                       channel ("fr_mw", "우측 미드우퍼", 1.5f, 3000.0f, true) };
        d.distortion = { distortionResult(), u8 ("출력: 1") };
        d.acoustics = acousticsResult();
        return d;
    }

    // Besides collecting titles in order, this checks that each picture has the default report
    // size, so it suits only charts made without a size of their own.
    juce::StringArray titlesOf (const Session::ChartImages& charts)
    {
        juce::StringArray titles;
        for (const auto& [title, image] : charts)
        {
            EXPECT_EQ (image.getWidth(), Session::reportChartWidth) << title;
            EXPECT_EQ (image.getHeight(), Session::reportChartHeight) << title;
            titles.add (title);
        }
        return titles;
    }

    ::testing::AssertionResult sameCharts (const Session::ChartImages& a, const Session::ChartImages& b)
    {
        // Order counts: pictures are compared index by index, title before pixels. The size check
        // comes first so that the loop can index both lists.
        if (a.size() != b.size())
            return ::testing::AssertionFailure() << a.size() << " pictures against " << b.size();
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (a[i].first != b[i].first)
                return ::testing::AssertionFailure() << a[i].first << " against " << b[i].first;
            if (auto same = viewpictures::samePixels (a[i].second, b[i].second); ! same)
                return same << " in " << a[i].first;
        }
        return ::testing::AssertionSuccess();
    }

    // Paints one chart through a recorder that keeps its text and shapes as well as its pixels. A
    // chart that declines to paint fails the test here instead of passing on as a blank picture.
    viewpictures::Rendered rendered (const Session::Data& d, Session::ReportChart which)
    {
        return viewpictures::render (Session::reportChartWidth, Session::reportChartHeight, [&] (juce::Graphics& g)
        {
            EXPECT_TRUE (Session::paintReportChart (g, d, which, Session::reportChartWidth, Session::reportChartHeight));
        }, Palette::background);
    }

    juce::String textOf (const viewpictures::Rendered& r)
    {
        // The area reaches one pixel past each edge, so text lying right on the border is still
        // picked up.
        return r.textIn ({ -1.0f, -1.0f, Session::reportChartWidth + 2.0f, Session::reportChartHeight + 2.0f });
    }
}

TEST (ReportCharts, APictureOnlyWhereTheRecordHasSomethingToShow)
{
    // Both channels keep their name, delay and impulse and lose only spectrum, so they still
    // belong in the time alignment picture but cannot make a crossover sum.
    auto noCurves = channel ("fr_mw", "FR", 1.5f, 3000.0f, true);
    noCurves.magDb.clear();
    auto threeBins = channel ("fr_tw", "FR TW", 1.2f, 3000.0f, false);
    threeBins.magDb.resize (3);
    threeBins.phaseDeg.resize (3);
    // The 40 points stay in place and only the flags change, which shows that the flags, not the
    // presence of data, decide whether there is a picture.
    auto tooFew = distortionResult();
    tooFew.valid = false;
    tooFew.tooFewPoints = true;

    const auto one = channel ("fl_mw", "FL", 2.5f, 3000.0f, true);
    const auto two = channel ("fl_tw", "FL TW", 2.1f, 3000.0f, false);

    struct Case
    {
        const char* what;
        Session::Data data;
        juce::StringArray titles;
    };

    const auto with = [] (std::vector<Session::Measurement> channels, Session::SweptDistortion distortion, AcousticsResult acoustics)
    {
        Session::Data d;
        d.channels = std::move (channels);
        d.distortion = std::move (distortion);
        d.acoustics = std::move (acoustics);
        return d;
    };

    // One channel is enough for time alignment, while the crossover needs two that can be summed.
    // Distortion and acoustics each stand on their own. The titles are compared in order, so the
    // full record also fixes the sequence of the pictures.
    const Case cases[] = {
        { "nothing measured", {}, {} },
        { "one channel: nothing to sum", with ({ one }, {}, {}), { u8 ("타임 얼라인먼트") } },
        { "a second channel without curves is no result", with ({ one, noCurves }, {}, {}), { u8 ("타임 얼라인먼트") } },
        { "a second channel too short to sum", with ({ one, threeBins }, {}, {}), { u8 ("타임 얼라인먼트") } },
        { "two channels", with ({ one, two }, {}, {}), { u8 ("타임 얼라인먼트"), u8 ("크로스오버 정렬") } },
        { "a distortion run of too few points", with ({}, { tooFew, u8 ("출력: 1") }, {}), {} },
        { "a distortion result alone", with ({}, { distortionResult(), u8 ("출력: 1") }, {}), { u8 ("전 대역 왜율") } },
        { "room acoustics alone", with ({}, {}, acousticsResult()), { u8 ("실내 음향") } },
        { "everything", everything(), { u8 ("타임 얼라인먼트"), u8 ("크로스오버 정렬"), u8 ("전 대역 왜율"), u8 ("실내 음향") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (titlesOf (Session::reportCharts (c.data)), c.titles);
    }

    // A width of 0 gives no pictures at all, even for a record that has something to show in each.
    EXPECT_TRUE (Session::reportCharts (everything(), 0, 700).empty());
}

TEST (ReportCharts, EveryPictureShowsItsResultsAndNoneAsksToMeasureFirst)
{
    const auto d = everything();

    // The hints come from the views themselves, so the check follows any change to their wording.
    const juce::String hints[] { IRLanes::noChannelsText(), IRLanes::measureHintText(), XoverAlignChart::emptyText(),
                                 DistortionChart::hintText(), BandRTStrip::hintText() };

    struct Case
    {
        Session::ReportChart which;
        std::vector<juce::String> shown;
    };

    // The expected texts trace back to the record: T20 of 300 ms reads "0.30 s", the failed T30 of
    // 0 reads "--", and the 125 Hz band's 410 ms reads "0.41".
    const Case cases[] = {
        { Session::ReportChart::timeAlignment, { d.channels[0].name, d.channels[1].name, d.channels[2].name, "2.50 ms", "1.50 ms" } },
        // The first two channels, B's delay and polarity as "자동 정렬" finds them.
        { Session::ReportChart::crossover, { u8 ("권장:"), d.channels[1].name, u8 ("합산") } },
        { Session::ReportChart::distortion, { u8 ("출력: 1"), SweptDistortion::headlineText (d.distortion.result) } },
        { Session::ReportChart::acoustics, { "EDT: 0.28 s", "T20: 0.30 s", "T30: --", u8 ("STI (근사): 0.71 - Good"), "0.41", "1k" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (Session::reportChartTitle (c.which));
        const auto picture = rendered (d, c.which);
        const auto text = textOf (picture);
        EXPECT_EQ (picture.nonFiniteShapes, 0);

        // The recorded text is matched with blanks removed, so expected strings need the same
        // treatment. In a check for absence, a blank left in would let the test pass whatever was
        // painted.
        for (const auto& shown : c.shown)
            EXPECT_TRUE (text.contains (viewpictures::withoutBlanks (shown))) << shown << " in " << text;

        for (const auto& hint : hints)
            EXPECT_FALSE (text.contains (viewpictures::withoutBlanks (hint))) << hint;

        EXPECT_TRUE (viewpictures::savePicture (picture.image, juce::String ("report-chart-") + Session::reportChartTitle (c.which)));
    }

    // The lanes as measured: the view's buttons say so, and no lane reads a delay to add.
    EXPECT_FALSE (textOf (rendered (d, Session::ReportChart::timeAlignment)).contains ("+1.00ms"));
}

// The room-acoustics picture of a decay that outgrew the window: its eight values as the screen
// withheld them, not a number among them, and no band time.
TEST (ReportCharts, TheAcousticsPictureWithholdsWhatTheRecordDidNotRead)
{
    // The reset clears the eight values, and valid is then set again because a picture must still
    // be painted. The bands keep their centres but have times of 0.
    auto d = everything();
    d.acoustics = {};
    d.acoustics.valid = true;
    d.acoustics.windowOutgrown = true;
    d.acoustics.bandCentres = { 125.0f, 250.0f };
    d.acoustics.bandT20Ms = { 0.0f, 0.0f };

    const auto picture = rendered (d, Session::ReportChart::acoustics);
    const auto text = textOf (picture);
    for (const auto* shown : { "EDT: --", "T20: --", "T30: --", "C50: --", "C80: --", "D50: --", "Ts: --", "STI (근사): --" })
        EXPECT_TRUE (text.contains (viewpictures::withoutBlanks (u8 (shown)))) << shown << " in " << text;
}

TEST (ReportCharts, TheCrossoverPairIsTheFirstTwoChannelsThatCanBeSummed)
{
    // Each of the two unusable channels fails for one reason only: this one has full curves but no
    // name, the next a name but three magnitude bins.
    auto nameless = channel ("a", "", 1.0f, 3000.0f, true);
    nameless.name = {};
    auto short3 = channel ("b", "B", 1.0f, 3000.0f, true);
    short3.magDb.resize (3);
    const auto c = channel ("c", "C", 1.0f, 3000.0f, true);
    const auto e = channel ("e", "E", 1.0f, 3000.0f, false);
    const auto f = channel ("f", "F", 1.0f, 3000.0f, false);

    struct Case
    {
        const char* what;
        std::vector<Session::Measurement> channels;
        std::vector<size_t> pair;
    };

    // The pair holds indices into the full channel list, not into the usable ones: with the
    // nameless channel at 0, the answer is 1 and 2. With fewer than two usable channels it is
    // empty, never a single index.
    const Case cases[] = {
        { "none", {}, {} },
        { "one", { c }, {} },
        { "the first two", { c, e, f }, { 0, 1 } },
        { "a channel without a name is not offered", { nameless, c, e }, { 1, 2 } },
        { "a channel of three bins cannot be summed", { c, short3, f }, { 0, 2 } },
        { "one usable channel left", { nameless, short3, f }, {} },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        EXPECT_EQ (Session::crossoverPair (k.channels), k.pair);
    }
}

TEST (ReportCharts, TheSamePixelsFromTheFileReadBackAndFromAnotherThread)
{
    const auto d = everything();
    // This first set is the reference for the three comparisons below. Painting the record again
    // on the same thread comes first, so that a later mismatch can be laid to the file or the
    // thread and not to painting that varies by itself.
    const auto here = Session::reportCharts (d);
    ASSERT_EQ (here.size(), 4u);

    EXPECT_TRUE (sameCharts (here, Session::reportCharts (d))) << "two paints of one record";

    testsupport::TempFolder temp;
    const auto file = temp.file ("charts.zel");
    juce::String error;
    ASSERT_TRUE (Session::save (d, file, error)) << error;
    Session::Data back;
    ASSERT_TRUE (Session::load (back, file, error)) << error;
    EXPECT_TRUE (sameCharts (here, Session::reportCharts (back))) << "the record read back from its file";

    Session::ChartImages there;
    // The worker only reads the record, and its result is read after join, so no lock is needed.
    std::thread worker ([&] { there = Session::reportCharts (d); });
    worker.join();
    EXPECT_TRUE (sameCharts (here, there)) << "painted on a worker thread";
}

} // namespace report_charts_test
