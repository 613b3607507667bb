// The report pages as the installer reads them, on the fullest record a session makes: every page,
// at the PDF's 72 dpi and the preview's 150 dpi, with and without the chart pictures. Every text
// whole (not ended with an ellipsis, not squeezed narrower than its font), none drawn into
// another, the page's texts inside its margins and the footer in its own band below them, and the
// memo's every line there, in its box or over pages, none of it lost at a page break. The charts'
// own texts are pixels of their pictures, checked with the screens that paint them.

#include "session/charts/ReportCharts.h"

#include "core/ChannelCatalogue.h"
#include "guide/flow/AutoFlow.h"
#include "tests/guide/DrawnText.h"
#include "tests/session/ReportFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace report_pages_fit_test
{

using namespace reportfixtures;

namespace
{
    constexpr int bins = 4097;   // a deconvolution of 8192 points at 48 kHz

    // A catalogue channel with curves the chart pictures can draw: flat on its side of 2.5 kHz,
    // falling 24 dB per octave beyond it, its impulse peak 5 ms in.
    Session::Measurement measured (const ChannelDef& def, int index)
    {
        const bool lowPass = def.driverType >= 2;
        const float fi = static_cast<float> (index);
        auto m = channel (def.id, def.name, 1.05f + 0.73f * fi, index % 5 != 3, index % 3 != 1);
        m.colour = def.colour.getARGB();
        m.snrDb = index == 0 ? -20.0f : 118.5f - fi;       // the widest readings the table takes
        m.levelDb = 31.5f + 2.35f * fi;                   // up to twenty dB apart: every gain differs
        m.sampleRate = 48000.0;
        m.ir.assign (1200, 0.0f);
        m.ir[240] = m.polarityPositive ? 1.0f : -1.0f;
        m.ir[241] = m.polarityPositive ? -0.4f : 0.4f;

        for (int k = 0; k < bins; ++k)
        {
            const double hz = k * 48000.0 / 8192.0;
            const double octaves = hz > 0.0 ? std::log2 (lowPass ? hz / 2500.0 : 2500.0 / hz) : 10.0;
            m.magDb.push_back (static_cast<float> (octaves > 0.0 ? -24.0 * octaves : 0.0));
            m.phaseDeg.push_back (0.0f);
        }

        return m;
    }

    // Gains in every third-octave band, the widest texts ("-12.5", "+10.5") among them.
    std::vector<float> everyBand (float sign)
    {
        std::vector<float> g;
        for (int i = 0; i < 31; ++i)
            g.push_back (sign * (i % 2 == 0 ? -12.5f : 10.5f - 0.25f * static_cast<float> (i)));
        return g;
    }

    DistortionResult distortion()
    {
        DistortionResult r;
        r.valid = true;
        for (int i = 0; i < 60; ++i)
        {
            const float hz = 20.0f * std::pow (2.0f, static_cast<float> (i) / 6.0f);
            r.freqs.push_back (hz);
            r.thdPct.push_back (i == 50 ? 12.345f : 0.85f);
            r.h2Pct.push_back (0.8f);
            r.h3Pct.push_back (0.3f);
            r.h4Pct.push_back (0.05f);
            r.h5Pct.push_back (0.02f);
            r.rubBuzzPct.push_back (i == 40 ? 3.456f : 0.01f);
        }
        r.worstThdPct = 12.345f;
        r.worstThdHz = r.freqs[50];
        r.worstRubPct = 3.456f;
        r.worstRubHz = r.freqs[40];
        r.noiseFloorPct = 0.0125f;
        r.firstHz = r.freqs.front();
        r.lastHz = r.freqs.back();
        r.displayFromHz = 20.0f;
        return r;
    }

    // Every block of the report filled, with the longest texts a session puts there: channels of
    // the catalogue (its longest names; past its nineteen, the names again numbered "2"), live EQ
    // in every band of every channel, of a channel no longer in the catalogue and for all channels,
    // the recommendation's rounds, every required guided step failed, a title and an information
    // line that nearly fill their lines, a long microphone file name, and a memo of short lines and
    // long paragraphs.
    Session::Data worstCase (int channels, int memoLines)
    {
        auto d = dated();
        d.title = u8 ("한빛 카오디오 기아 쏘렌토 하이브리드 시그니처 DSP 튜닝");
        d.vehicle = u8 ("기아 쏘렌토 하이브리드 1.6T 시그니처 그래비티 AWD 2024");
        d.engineer = u8 ("김서준 (수석 엔지니어)");
        d.outputRefDBFS = -20.0f;
        d.targetSPL = 105.5f;
        d.inputTargetDBFS = -12.5f;
        d.micCalibrated = true;
        d.micCalOffset = 120.25f;
        d.micCalFile = "UMIK-1_7103946_90deg_calibration_2024-05-01.txt";

        const auto catalogue = ChannelCatalogue::defaultChannels();
        for (int i = 0; i < channels; ++i)
        {
            auto def = catalogue[(size_t) i % catalogue.size()];
            if (i >= static_cast<int> (catalogue.size()))
            {
                def.id << "_2";
                def.name << " 2";
            }
            d.channels.push_back (measured (def, i));
            d.corrections.liveEq.push_back ({ def.id, everyBand (i % 2 == 0 ? 1.0f : -1.0f) });
        }

        d.corrections.liveEq.push_back ({ "door_upper_left", everyBand (1.0f) });
        d.corrections.liveEq.push_back ({ {}, everyBand (-1.0f) });
        d.corrections.liveEqOn = true;
        d.corrections.recommend = { { "*", everyBand (1.0f), 12 }, { "fl_mw", everyBand (-1.0f), 7 } };

        d.autoProgress.step = 0;
        for (const auto& step : AutoFlow::steps())
            d.autoProgress.states.push_back ({ step.key, step.required ? 2 : 1, u8 (step.title), step.required });

        d.distortion.result = distortion();
        d.distortion.channelName = u8 ("출력: FL Midwoofer");
        d.distortion.sampleRate = 48000.0;

        d.acoustics.valid = true;
        d.acoustics.edtMs = 1280.0f;
        d.acoustics.t20Ms = 1135.0f;
        d.acoustics.t30Ms = 1190.0f;
        d.acoustics.c50Db = -12.5f;
        d.acoustics.c80Db = -10.5f;
        d.acoustics.d50Pct = 5.5f;
        d.acoustics.tsMs = 121.5f;
        d.acoustics.sti = 0.35f;
        d.acoustics.bandCentres = { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };
        d.acoustics.bandT20Ms = { 1450.0f, 1320.0f, 1210.0f, 1180.0f, 1105.0f, 1020.0f, 980.0f, 910.0f, 860.0f };

        // Every seventh line a paragraph that wraps over two lines; every eleventh a path and every
        // thirteenth a Korean sentence typed without blanks, wider than the line with nowhere to
        // break it.
        juce::StringArray memo;
        for (int i = 1; i <= memoLines; ++i)
            memo.add (i % 13 == 0 ? juce::String::repeatedString (u8 ("도어트림잡음재확인필요"), 7)
                      : i % 11 == 0 ? "/home/installer/ZEL/sessions/2024-05-01_kia_sorento_hybrid_signature/measurements/"
                                      "sweeps/front_left_midwoofer_after_eq_round_12_final.zel"
                      : i % 7 == 0 ? u8 ("서브우퍼 위상을 재확인하고 크로스오버 80 Hz 부근의 딥이 좌석 위치에 따라 달라지는지 운전석과 "
                                         "조수석에서 각각 세 번씩 측정해 비교할 것. 트렁크 패널의 공진이 63 Hz에서 들리면 흡음재를 덧대고 다시 측정.")
                                   : u8 ("점검 ") + juce::String (i) + u8 (": 도어 트림 잡음 확인 ✓, 리어 레벨 −2.5 dB 낮춤"));
        d.notes = memo.joinIntoString ("\n");
        return d;
    }

    // The catalogue's nineteen channels and a memo of three pages' length.
    Session::Data worstCase() { return worstCase (19, 150); }

    // The chart pictures as the program paints them from the record, in their report size.
    ReportPages::ChartList chartsOf (const Session::Data& d)
    {
        ReportPages::ChartList charts;
        for (const auto& [title, image] : Session::reportCharts (d))
            charts.push_back ({ title, image });
        return charts;
    }

    bool isFooter (const drawntext::Run& run)
    {
        return run.text == "ZEL - Kelvora"
            || (run.text.matchesWildcard ("* / *", false) && run.text.removeCharacters ("0123456789 /").isEmpty());
    }

    // What is wrong with a page's texts, one line each: shortened or squeezed, drawn into another,
    // ink outside the content area (the footer: outside its band under it).
    juce::StringArray faultsOf (const viewpictures::Rendered& page, int dpi)
    {
        const auto geo = ReportPages::geometryFor (dpi);
        const float s = geo.scale;
        const auto runs = drawntext::runsOf (page);
        auto faults = drawntext::shortened (runs);
        faults.addArray (drawntext::touching (runs, 3.0f * s));

        // Half a pixel for the rounding of text boxes and glyph outlines that reach the edge.
        const juce::Rectangle<float> content (geo.contentX, geo.contentY, geo.contentWidth, geo.contentHeight);
        const juce::Rectangle<float> footer (geo.contentX, geo.pageHeight - 34.0f * s, geo.contentWidth, 14.0f * s);

        for (const auto& run : runs)
        {
            const auto area = isFooter (run) ? footer : content;
            if (! run.ink.isEmpty() && ! area.expanded (0.5f).contains (run.ink))
                faults.add ("\"" + run.text + "\" " + run.ink.toString() + " outside " + area.toString());
        }

        return faults;
    }

    struct Case
    {
        const char* name;
        int channels;
        bool withCharts;
        int dpi;
        int atLeastPages;
    };
}

// Every page of the fullest record: each text whole, apart from the others and inside the margins.
// The catalogue's channels on one page with and without the charts; eight times the eight outputs
// carry the table over to a page of its own and the extras onto the next.
TEST (ReportPagesFit, EveryPageOfTheFullestRecordDrawsItsTextsWholeInsideTheMargins)
{
    for (const auto& c : { Case { "pdf", 19, false, 72, 7 }, Case { "pdf-charts", 19, true, 72, 9 },
                           Case { "preview", 19, false, 150, 7 }, Case { "preview-charts", 19, true, 150, 9 },
                           Case { "long-table", 64, false, 72, 12 }, Case { "long-table-preview", 64, false, 150, 12 } })
    {
        const auto d = worstCase (c.channels, 150);
        const auto list = c.withCharts ? chartsOf (d) : ReportPages::ChartList {};
        if (c.withCharts)
        {
            ASSERT_EQ (list.size(), 4u);   // time alignment, crossover, distortion, room acoustics
        }
        const int total = ReportPages::pageCount (d, list);
        ASSERT_GE (total, c.atLeastPages) << c.name;
        const auto model = ReportPages::buildModel (d);
        EXPECT_EQ (model.tableChunks.size() > 1, c.channels > 31) << c.name;
        EXPECT_EQ (model.extrasPage, static_cast<int> (model.tableChunks.size()) - (c.channels > 31 ? 0 : 1)) << c.name;

        for (int i = 0; i < total; ++i)
        {
            const auto name = juce::String ("report-fit-") + c.name + "-" + juce::String (i + 1);
            SCOPED_TRACE (name);
            const auto page = paintedPage (d, list, i, c.dpi);
            EXPECT_EQ (page.nonFiniteShapes, 0);
            const auto faults = faultsOf (page, c.dpi);
            EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
            if (c.dpi == 150)
            {
                EXPECT_TRUE (viewpictures::savePicture (page.image, name));
            }
        }
    }
}

// The memo in its box under the extras at the longest that still fits there (eight channels): the
// box's last line inside the margins, above the footer, every text whole.
TEST (ReportPagesFit, TheFullestMemoBoxStaysInsideTheMargins)
{
    int lines = 0;
    while (ReportPages::buildModel (worstCase (8, lines + 1)).memoFits)
        ++lines;
    ASSERT_GE (lines, 10);

    const auto d = worstCase (8, lines);
    const auto model = ReportPages::buildModel (d);
    const auto last = juce::StringArray::fromLines (d.notes).strings.getLast();

    for (int dpi : { 72, 150 })
    {
        SCOPED_TRACE (dpi);
        const auto page = paintedPage (d, {}, model.extrasPage, dpi);
        const auto faults = faultsOf (page, dpi);
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
        EXPECT_TRUE (shows (page, last)) << last;
        if (dpi == 150)
        {
            EXPECT_TRUE (viewpictures::savePicture (page.image, "report-fit-memo-box"));
        }
    }
}

// The memo over three pages: every line of it, long paragraphs wrapped, found whole in the text the
// pages draw; none dropped or cut at a page's end.
TEST (ReportPagesFit, TheMemoRunsOverPagesWithNoLineLost)
{
    const auto d = worstCase();
    ASSERT_FALSE (ReportPages::buildModel (d).memoFits);
    const int total = ReportPages::pageCount (d, {});
    const auto geo = ReportPages::geometryFor (72);
    const juce::Rectangle<float> aboveFooter (0.0f, 0.0f, geo.pageWidth, geo.pageHeight - 34.0f);
    juce::String drawn;
    int pagesWithMemo = 0;
    for (int i = 0; i < total; ++i)
    {
        const auto text = paintedPage (d, {}, i).textIn (aboveFooter);
        pagesWithMemo += text.contains (viewpictures::withoutBlanks (u8 ("도어 트림 잡음 확인"))) ? 1 : 0;
        drawn << text;
    }
    EXPECT_GE (pagesWithMemo, 3);

    for (const auto& line : juce::StringArray::fromLines (d.notes))
        EXPECT_TRUE (drawn.contains (viewpictures::withoutBlanks (line))) << line;
}

} // namespace report_pages_fit_test
