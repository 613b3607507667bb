// The reports of a session measured through the main component on the simulated car in process
// (four channels on the time-alignment screen, a distortion sweep, room acoustics), made before the
// session is saved and again after it was loaded into a fresh main component: the HTML, the CSV
// and the PDF are the same bytes, whichever screens were opened or left on which tab. The
// crossover screen is never opened, and its picture still sums two measured channels.

#include "shell/MainComponent.h"

#include "distortion/AcousticsPanel.h"
#include "distortion/DistortionPanel.h"
#include "session/charts/ReportCharts.h"
#include "session/file/HtmlReport.h"
#include "session/file/PdfVector.h"
#include "session/file/ReportPages.h"
#include "session/file/SessionCsv.h"
#include "session/file/SessionFile.h"
#include "tests/distortion/DistortionSteps.h"
#include "tests/guide/car/MeasuredCar.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/shell/EngineOnCar.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "timealign/SweepPanel.h"
#include "timealign/XoverAlignChart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace report_charts_through_car_test
{

namespace
{
    using testsupport::u8;

    const juce::String ids[] { "fl_tw", "fl_mw", "fr_tw", "fr_mw" };

    // Four speakers on four outputs; the left tweeter bends its sound (y = x + 0.05 x^2 + 0.02 x^3)
    // for the distortion sweep on output 1, the left mid-woofer rings on with a 0.12 s tail for the
    // room acoustics (the screen's frames of 2^14 below hold decays up to 0.15 s: a longer one
    // outgrows them, and its band times and STI are never read).
    rig::CarConfig car()
    {
        rig::CarConfig config;
        config.numOutputs = 4;
        auto tweeter = rigtest::speaker (0, 100.0, -3.0);
        tweeter.poly = { 0.05, 0.02 };
        auto woofer = rigtest::speaker (1, 120.0, -3.0, true);
        woofer.t60Seconds = 0.12;
        woofer.tailLevelDb = -20.0;
        woofer.tailSeed = 3;
        config.paths = { tweeter, woofer, rigtest::speaker (2, 60.0, -1.0), rigtest::speaker (3, 72.0, -1.0) };
        config.noiseDbfs = -110.0;
        config.noiseType = rig::NoiseType::white;
        config.noiseSeed = 4;
        return config;
    }

    ::testing::AssertionResult measureEverything (MainComponent& mc)
    {
        if (auto onCar = shelltest::putOnCar (mc.getEngine(), car()); ! onCar)
            return onCar;

        auto& sweep = mc.sweep();
        auto& model = mc.getSessionModel();
        sweep.sweepLengthMs = 500;

        for (int k = 0; k < 4; ++k)
        {
            testsupport::press (measuredcar::channelButton (mc.channels(), ids[k]));
            sweep.cardMenuChosen (ids[k], SweepPanel::firstOutputItem + k);
        }

        for (const auto& id : ids)
        {
            if (! sweep.measureChannel (id))
                return ::testing::AssertionFailure() << "the sweep of " << id << " did not start";

            // Hang guard only: a half-second sweep on the car takes about a second.
            if (auto done = testsupport::pumpUntil ([&] { return sweep.isIdle() && model.findResult (id) != nullptr; }); ! done)
                return done << " (no result for " << id << ")";
        }

        // "-6 dBFS", "1s", "출력: 1".
        if (auto swept = distortiontest::sweepOnce (mc.distortion(), 3, 1, 2); ! swept)
            return swept << " (distortion)";

        // Until the octave bands and the STI have been computed once; a hang guard only, and a long
        // one, as for the screen's own tests.
        // Frames of 2^14 ("FFT 16384"): the band times come several times sooner than at the default.
        auto& acoustics = mc.acoustics();
        acoustics.fftBox.setSelectedId (3, juce::sendNotificationSync);
        acoustics.startStop();
        auto read = testsupport::pumpUntil ([&] { return ! model.getAcoustics().bandCentres.empty(); },
                                                  5 * testsupport::hangGuardMs);
        acoustics.deactivate();
        if (! read)
            return read << " (room acoustics)";

        return ::testing::AssertionSuccess();
    }

    // What the session screen adds to a snapshot before any report.
    Session::Data withJobFields (Session::Data d, const juce::String& createdAt)
    {
        d.title = u8 ("리포트 비교");
        d.vehicle = "Car";
        d.engineer = "Kim";
        d.notes = u8 ("메모\n둘째 줄");
        d.app = "2.0.0";
        d.createdAt = createdAt;
        return d;
    }

    struct Reports
    {
        std::string html, csv, pdf;
        std::vector<juce::Image> pages;
        Session::ChartImages charts;
    };

    Reports reportsOf (const Session::Data& d, const Session::ChartImages& charts, const juce::File& pdfFile)
    {
        Reports r;
        r.charts = charts;
        r.html = Session::htmlReportText (d, charts, juce::Time (2026, 11, 17, 3, 30));
        r.csv = Session::csvText (d);
        juce::String error;
        const int pages = ReportPages::pageCount (d, charts);
        EXPECT_TRUE (PdfVector::writePdf (pages, 595.0f, 842.0f,
                                          [&] (juce::Graphics& g, int page) { ReportPages::paintPage (g, d, charts, page, 72); },
                                          pdfFile, error)) << error;
        juce::MemoryBlock bytes;
        pdfFile.loadFileAsData (bytes);
        r.pdf.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
        r.pages = ReportPages::renderPage (d, charts);
        return r;
    }

    juce::String crossoverText (const Session::Data& d)
    {
        const auto picture = viewpictures::render (Session::reportChartWidth, Session::reportChartHeight, [&] (juce::Graphics& g)
        {
            EXPECT_TRUE (Session::paintReportChart (g, d, Session::ReportChart::crossover, Session::reportChartWidth,
                                                    Session::reportChartHeight));
        }, Palette::background);
        return picture.textIn ({ -1.0f, -1.0f, Session::reportChartWidth + 2.0f, Session::reportChartHeight + 2.0f });
    }
}

TEST (ReportChartsThroughCar, ReportsAfterALoadAreTheBytesOfTheReportsBeforeTheSave)
{
    measuredcar::UncalibratedMicrophone microphone;
    shelltest::ScopedAnimations still { false };
    testsupport::TempFolder temp;
    const auto file = temp.file ("car.zel");

    Reports before;
    Session::Data saved;
    {
        MainComponent mc;
        ASSERT_TRUE (measureEverything (mc));

        // Four channels measured and the crossover screen never opened: its picture sums the first
        // two, at the alignment found, and asks for nothing.
        EXPECT_FALSE (mc.findPanel ("xoveralign")->isVisible());
        saved = mc.sessionSnapshot();
        ASSERT_EQ (saved.channels.size(), 4u);
        ASSERT_TRUE (saved.distortion.result.valid);
        ASSERT_TRUE (saved.acoustics.valid);
        const auto text = crossoverText (saved);
        EXPECT_TRUE (text.contains (viewpictures::withoutBlanks (u8 ("권장:")))) << text;
        EXPECT_FALSE (text.contains (viewpictures::withoutBlanks (XoverAlignChart::emptyText()))) << text;

        // The time-alignment picture is one view, whichever tab the screen was left on.
        std::vector<juce::Image> pictures;
        for (const int tab : { 1, 2, 3, 4 })
        {
            mc.sweep().selectTab (tab);
            const auto charts = mc.reportImages();
            ASSERT_EQ (charts.size(), 4u);
            EXPECT_EQ (charts[0].first, u8 ("타임 얼라인먼트"));
            pictures.push_back (charts[0].second);
        }
        for (size_t k = 1; k < pictures.size(); ++k)
            EXPECT_TRUE (viewpictures::samePixels (pictures[0], pictures[k])) << "tab " << (k + 1);

        // What the pictures cost, for whoever moves the reports off the message thread.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto charts = Session::reportCharts (saved);
        std::printf ("[ figures  ] four report charts of four channels painted in %.0f ms\n",
                     juce::Time::getMillisecondCounterHiRes() - started);
        EXPECT_EQ (charts.size(), 4u);

        juce::String error;
        ASSERT_TRUE (Session::save (withJobFields (saved, {}), file, error)) << error;
        before = reportsOf (withJobFields (mc.sessionSnapshot(), "-"), mc.reportImages(), temp.file ("before.pdf"));
        EXPECT_TRUE (viewpictures::savePicture (before.pages.back(), "report-charts-car-last-page"));
    }

    Session::Data loaded;
    juce::String error;
    ASSERT_TRUE (Session::load (loaded, file, error)) << error;

    MainComponent fresh;
    fresh.restoreSession (loaded);
    const auto after = reportsOf (withJobFields (fresh.sessionSnapshot(), "-"), fresh.reportImages(), temp.file ("after.pdf"));

    ASSERT_EQ (before.charts.size(), 4u);
    size_t embedded = 0;
    for (auto at = before.html.find ("data:image/png;base64,"); at != std::string::npos; at = before.html.find ("data:image/png;base64,", at + 1))
        ++embedded;
    EXPECT_EQ (embedded, 4u) << "the HTML report's pictures";
    ASSERT_EQ (after.charts.size(), before.charts.size());
    for (size_t i = 0; i < before.charts.size(); ++i)
    {
        EXPECT_EQ (after.charts[i].first, before.charts[i].first);
        EXPECT_TRUE (viewpictures::samePixels (after.charts[i].second, before.charts[i].second)) << before.charts[i].first;
    }

    EXPECT_TRUE (after.html == before.html) << "the HTML report";
    EXPECT_TRUE (after.csv == before.csv) << "the CSV";
    EXPECT_TRUE (after.pdf == before.pdf) << "the PDF";
    ASSERT_EQ (after.pages.size(), before.pages.size());
    for (size_t p = 0; p < before.pages.size(); ++p)
        EXPECT_TRUE (viewpictures::samePixels (after.pages[p], before.pages[p])) << "page " << (p + 1);
}

} // namespace report_charts_through_car_test
