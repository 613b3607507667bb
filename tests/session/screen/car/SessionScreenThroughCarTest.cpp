// The session screen of the main component, after two mid-woofers and a distortion sweep were
// measured on the simulated car in process: its six actions write their files into a temporary
// documents folder, and independent readers (python3's json and csv, Chromium's DOM, qpdf and
// pdfinfo, poppler's renders) read in them what the car was built with. The session file then
// loaded into a fresh main component gives the sweep screen's DSP values and the job fields back.

#include "shell/MainComponent.h"

#include "core/OpenWithDesktop.h"
#include "distortion/DistortionPanel.h"
#include "session/ReportPreview.h"
#include "session/SessionPanel.h"
#include "session/file/ReportPages.h"
#include "session/file/SessionFile.h"
#include "setup/ChannelsPanel.h"
#include "tests/distortion/DistortionSteps.h"
#include "tests/session/PdfRenderCompare.h"
#include "tests/session/SessionCompare.h"
#include "tests/session/browser/HeadlessChromium.h"
#include "tests/session/screen/HeldChoice.h"
#include "tests/session/screen/ScreenParts.h"
#include "tests/shell/EngineOnCar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tests/timealign/MeasuredOnCar.h"
#include "timealign/SweepPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using testsupport::u8;

namespace
{
    using sessiontest::HeldChoice;

    // The member order title, vehicle, engineer, notes is also the order of the panel's fields 0
    // to 3. The aggregate initialisers of jobFieldsOf and of the typed constant depend on it, so
    // reordering the members would swap texts without a compile error.
    struct JobFields
    {
        juce::String title, vehicle, engineer, notes;
        bool operator== (const JobFields& o) const
        {
            return title == o.title && vehicle == o.vehicle && engineer == o.engineer && notes == o.notes;
        }
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace
    // as JobFields. Without it a failed comparison prints raw bytes instead of the four texts.
    std::ostream& operator<< (std::ostream& out, const JobFields& f)
    {
        return out << "{" << f.title << " | " << f.vehicle << " | " << f.engineer << " | " << f.notes << "}";
    }

    JobFields jobFieldsOf (SessionPanel& panel)
    {
        return { sessiontest::jobField (panel, 0).getText(), sessiontest::jobField (panel, 1).getText(),
                 sessiontest::jobField (panel, 2).getText(), sessiontest::jobField (panel, 3).getText() };
    }

    // Holds the texts as displayed, not numbers, so two rows are equal only when the screen would
    // show exactly the same thing, rounding included.
    struct DspRow
    {
        juce::String name, polarity, delay;
        bool operator== (const DspRow& o) const { return name == o.name && polarity == o.polarity && delay == o.delay; }
    };

    std::ostream& operator<< (std::ostream& out, const DspRow& r)
    {
        return out << "{" << r.name << ", " << r.polarity << ", " << r.delay << "}";
    }

    // Copies the texts out of the card, so the rows stay usable after the main component they came
    // from is destroyed.
    std::vector<DspRow> dspRowsOf (MainComponent& mc)
    {
        std::vector<DspRow> rows;
        for (const auto& r : mc.sweep().dspCard->getRows())
            rows.push_back ({ r.name, r.polarityText, r.delayText });
        return rows;
    }

    // The page count a success text "PDF를 저장했습니다 (N페이지): <path>" reports; 0 without one.
    int reportedPages (const juce::String& status)
    {
        const auto prefix = u8 ("PDF를 저장했습니다 (");
        if (! status.startsWith (prefix))
            return 0;
        // For "PDF를 저장했습니다 (3페이지): /x/car.pdf" the part after the prefix is "3페이지): /x/car.pdf",
        // cut at "페이지)" to "3", which gives 3.
        return status.substring (prefix.length()).upToFirstOccurrenceOf (u8 ("페이지)"), false, false).getIntValue();
    }

    // The settings and the documents folder of the test's own, the openers recorded instead of run.
    class SessionScreenThroughCar : public ::testing::Test
    {
    protected:
        SessionScreenThroughCar()
        {
            // The members are constructed before this body runs, so XDG_CONFIG_HOME already points
            // at the config folder when the entry naming the temporary documents folder is written
            // into it.
            config.file ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"" + documents.get().getFullPathName() + "\"\n");
            kept.levels.micCalibrated.store (false);
        }

        // Declaration order matters: configHome reads the path of config while it is constructed,
        // and it is destroyed before the folder it points to.
        testsupport::TempFolder config, documents;
        testsupport::ScopedEnv configHome { "XDG_CONFIG_HOME", config.get().getFullPathName() };
        shelltest::ScopedAnimations still { false };
        shelltest::KeptCalibration kept;
        juce::StringArray opened;
        // Each launch becomes one entry with its arguments joined by "|", such as
        // "xdg-open|/x/car.pdf", and true is returned without starting anything. The lambda
        // appends to opened, so opened must be declared before launcher and outlive it.
        OpenWithDesktop::ScopedLauncher launcher { [this] (const juce::StringArray& args)
                                                   { opened.add (args.joinIntoString ("|")); return true; } };
    };

    // The notes hold a line break, an indented second line and a trailing space on purpose of the
    // exact comparison after the load: trimming or joining lines anywhere on the way to the file
    // and back would show.
    const JobFields typed { u8 ("김 튜닝 2호차"), u8 ("쏘나타 DN8 / 2021"), u8 ("이하늘"), u8 ("좌측 미드 극성 확인\n  우측 딜레이 +1 ms ") };
}

TEST_F (SessionScreenThroughCar, TheSixActionsWriteWhatTheCarGaveAndALoadBringsItBack)
{
    // These two outlive the block below: the rows are what the loaded session is compared with,
    // and the file is what it is loaded from.
    std::vector<DspRow> measuredRows;
    juce::File zel;

    {
        // This component is destroyed at the end of the block, before the fresh one is built, so
        // the two never exist together and the second cannot read its values from the first.
        MainComponent mc;
        mc.setSize (1440, 900);
        auto& engine = mc.getEngine();
        // The car is built from carsession::paths, and the same table supplies the expected delays
        // and polarities further down, so a change to a path moves both sides of those checks.
        ASSERT_TRUE (shelltest::putOnCar (engine, sweeptest::carOf (carsession::paths)));
        ASSERT_TRUE (sweeptest::measureEveryPath (mc.sweep(), engine, carsession::paths, carsession::loopbackInput));
        ASSERT_EQ (mc.sweep().getResults().size(), 2u);

        // The distortion sweep: the shortest one at -12 dBFS on output 1, the left speaker.
        ASSERT_TRUE (distortiontest::sweepOnce (mc.distortion(), 2, 1, 2));
        // The preview's record and its third chart depend on this result, so a failed sweep stops
        // the test here instead of showing up later as a missing chart.
        ASSERT_TRUE (mc.distortion().getResult().valid);

        measuredRows = dspRowsOf (mc);
        for (const auto& r : measuredRows)
            std::printf ("[ measured ] DSP values: %s  %s  %s\n", r.name.toRawUTF8(), r.polarity.toRawUTF8(), r.delay.toRawUTF8());
        // Asserted rather than expected because the next lines index both rows.
        ASSERT_EQ (measuredRows.size(), 2u);
        // The left mid-woofer arrives last, so it is the reference with nothing to add. The right
        // one arrives 1 ms earlier, which is 48 samples at 48 samples per millisecond, and has to
        // be delayed by that much.
        EXPECT_EQ (measuredRows[0].polarity, u8 ("극성 반전"));
        EXPECT_EQ (measuredRows[0].delay, "+0.00 ms");
        EXPECT_EQ (measuredRows[1].polarity, u8 ("정상"));
        EXPECT_EQ (measuredRows[1].delay, "+1.00 ms");

        mc.showPanel ("session");
        auto& panel = mc.session();
        // Stands in for the file dialogs: a press leaves a request here, and the action goes on
        // only when the test answers it with a file.
        HeldChoice dialogs;
        panel.setFileChoice (&dialogs);
        // Keeps copies of the record and the charts, because the last part of this block builds a
        // ReportPreview from them long after the callback has returned. The page images passed
        // along are dropped.
        std::vector<std::pair<Session::Data, Session::ChartImages>> previews;
        panel.openPreview = [&previews] (const Session::Data& d, const Session::ChartImages& charts, std::vector<juce::Image>)
        { previews.push_back ({ d, charts }); };

        sessiontest::jobField (panel, 0).setText (typed.title);
        sessiontest::jobField (panel, 1).setText (typed.vehicle);
        sessiontest::jobField (panel, 2).setText (typed.engineer);
        sessiontest::jobField (panel, 3).setText (typed.notes);

        // Runs one file action from the press to its end. Clearing the old requests first makes
        // the count of one belong to this press alone. An ASSERT in here returns only from the
        // lambda, so after a failure the test carries on with the next statement.
        const auto choose = [&] (const char* button, const juce::File& file)
        {
            dialogs.requests.clear();
            sessiontest::press (panel, button);
            ASSERT_EQ (dialogs.requests.size(), 1u) << sessiontest::statusText (panel);
            EXPECT_EQ (dialogs.requests[0].start.getParentDirectory(), documents.get());
            dialogs.answer (file);
            ASSERT_TRUE (sessiontest::jobDone (panel));
        };

        // The preview: the record and the chart images of what was measured.
        sessiontest::press (panel, sessiontest::previewButton);
        ASSERT_TRUE (sessiontest::jobDone (panel));
        ASSERT_EQ (previews.size(), 1u);
        {
            const auto& [data, charts] = previews[0];
            EXPECT_EQ (data.channels.size(), 2u);
            EXPECT_TRUE (data.distortion.result.valid);
            juce::StringArray titles;
            for (const auto& c : charts)
                titles.add (c.first);
            // The order counts as well as the titles. These three charts also decide how many
            // chart pages the preview's PDF is expected to have.
            EXPECT_EQ (titles, juce::StringArray (u8 ("타임 얼라인먼트"), u8 ("크로스오버 정렬"), u8 ("전 대역 왜율")));
        }

        // The chosen name has no extension, and the file is then looked for as car.pdf. The other
        // actions get the same base name, so each must add its own extension to end up in a file
        // of its own.
        choose (sessiontest::pdfButton, documents.file ("car"));
        const auto pdf = documents.file ("car.pdf");
        // The number is taken from the status text and then checked against the file itself by the
        // PDF readers, so the panel cannot simply report a wrong count.
        const int pages = reportedPages (sessiontest::statusText (panel));
        EXPECT_GT (pages, 0) << sessiontest::statusText (panel);
        EXPECT_EQ (sessiontest::statusText (panel), u8 ("PDF를 저장했습니다 (") + juce::String (pages) + u8 ("페이지): ") + pdf.getFullPathName());
        EXPECT_EQ (pdftest::readersComplaints (pdf, pages), "");
        std::printf ("[ measured ] the session screen's PDF: %d pages\n", pages);

        choose (sessiontest::saveButton, documents.file ("car"));
        zel = documents.file ("car.zel");
        EXPECT_EQ (sessiontest::statusText (panel), u8 ("저장했습니다: ") + zel.getFullPathName());

        choose (sessiontest::htmlButton, documents.file ("car"));
        const auto html = documents.file ("car.html");
        // Only the start is compared; whatever the status says after the path is left unchecked.
        EXPECT_TRUE (sessiontest::statusText (panel).startsWith (u8 ("리포트를 만들었습니다: ") + html.getFullPathName()));

        choose (sessiontest::csvButton, documents.file ("car"));
        const auto csv = documents.file ("car.csv");
        EXPECT_EQ (sessiontest::statusText (panel), u8 ("CSV를 저장했습니다: ") + csv.getFullPathName());

        // Only the reports are opened.
        EXPECT_EQ (opened, juce::StringArray ("xdg-open|" + pdf.getFullPathName(), "xdg-open|" + html.getFullPathName()));

        // The session file as python3's json reads it: arrivals, polarities, levels 2.0 dB apart.
        {
            // Prints one line per channel, starting with its id, so the checks below find a
            // channel by id and do not depend on the order in the file. Python prints the JSON
            // booleans as True and False.
            const auto [ok, output] = sessiontest::runPython (documents.get(),
                "import json, sys\n"
                "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                "print('job', d['title'], '|', d['vehicle'], '|', d['engineer'])\n"
                "for m in d['channels']:\n"
                "    print(m['id'], '%.4f' % m['delayMs'], m['polarityPositive'], m['levelDb'])\n",
                zel);
            ASSERT_TRUE (ok) << output;
            // The notes are not printed here, since their line break would split the line; they
            // are compared after the load into the fresh component.
            EXPECT_EQ (sessiontest::lineAfter (output, "job"), typed.title + " | " + typed.vehicle + " | " + typed.engineer);
            double levels[2] = {};
            for (size_t i = 0; i < 2; ++i)
            {
                const auto& p = carsession::paths[i];
                juce::StringArray fields;
                fields.addTokens (sessiontest::lineAfter (output, p.id), " ", "");
                ASSERT_EQ (fields.size(), 3) << output;
                // Dividing by 48 turns samples at 48 kHz into milliseconds. The tolerance of 0.01
                // ms is just under half a sample.
                EXPECT_NEAR (fields[0].getDoubleValue(), p.delaySamples / 48.0, 0.01) << p.id;
                EXPECT_EQ (fields[1], p.inverted ? "False" : "True") << p.id;
                levels[i] = fields[2].getDoubleValue();
                std::printf ("[ measured ] %s: delayMs %s, levelDb %s\n", p.id.toRawUTF8(), fields[0].toRawUTF8(), fields[2].toRawUTF8());
            }
            // Only the difference between the second and the first path is checked, not the
            // absolute levels.
            EXPECT_NEAR (levels[1] - levels[0], 2.0, 0.1);
        }

        // The CSV as python's csv reads it: the delay to add is the third field.
        {
            // The utf-8-sig codec drops a leading byte order mark, which would otherwise stick to
            // the first header field. The slice takes at most two data rows, so a further row
            // would go unnoticed here.
            const auto [ok, output] = sessiontest::runPython (documents.get(),
                "import csv, sys\n"
                "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))\n"
                "print('header', rows[0][2])\n"
                "for r in rows[1:3]:\n"
                "    print('row', r[0], '|', r[2], '|', r[6])\n",
                csv);
            ASSERT_TRUE (ok) << output;
            EXPECT_EQ (sessiontest::lineAfter (output, "header"), u8 ("추가지연(ms)"));
            juce::StringArray rows;
            // Drops the header line by starting at the first "row ", and the final newline with
            // trimEnd, leaving one entry per channel.
            rows.addLines (output.fromFirstOccurrenceOf ("row ", true, false).trimEnd());
            Session::Data back;
            juce::String error;
            ASSERT_TRUE (Session::load (back, zel, error)) << error;
            ASSERT_EQ (back.channels.size(), 2u);
            // The CSV words these values differently from the screen: "0.00" without sign or unit,
            // and "역상" where the sweep screen shows "극성 반전".
            EXPECT_EQ (rows, juce::StringArray ("row " + back.channels[0].name + u8 (" | 0.00 | 역상"),
                                                "row " + back.channels[1].name + u8 (" | 1.00 | 정상")));
        }

        // The HTML as Chromium's DOM holds it: fr_mw 1.00 ms to add, fl_mw the reference and inverted.
        {
            const auto run = headlesschromium::dumpDom (html);
            ASSERT_FALSE (run.notInstalled()) << "chromium is not installed (scripts/setup installs it)";
            ASSERT_TRUE (run.exitCode.has_value()) << "hang guard: chromium did not end and was killed";
            ASSERT_EQ (*run.exitCode, 0) << run.err;
            // A flat list of all table cells in document order, so the cells of one channel's row
            // follow its name directly.
            const auto cells = headlesschromium::elementTexts (run.out, "td");
            Session::Data back;
            juce::String error;
            ASSERT_TRUE (Session::load (back, zel, error)) << error;

            // The index is the channel's position in the loaded session, which supplies the name
            // to search for.
            const struct { size_t index; const char* delay; const char* polarity; } expected[] = {
                { 0, "기준 (0)", "역상" },    // fl_mw
                { 1, "+1.00 ms", "정상" },    // fr_mw
            };
            for (const auto& e : expected)
            {
                const auto name = back.channels[e.index].name.toStdString();
                SCOPED_TRACE (name);
                const auto at = std::find (cells.begin(), cells.end(), name);
                ASSERT_NE (at, cells.end());
                // Guards the reads at offsets 2 and 6 below, which would run past the end if the
                // name were found among the last cells.
                ASSERT_GE (std::distance (at, cells.end()), 7);   // name, arrival, delay, level, gain, SNR, polarity
                EXPECT_EQ (*(at + 2), u8 (e.delay).toStdString());
                EXPECT_EQ (*(at + 6), u8 (e.polarity).toStdString());
            }
        }

        // The preview's own PDF: as many pages as it shows, each rendered by poppler as the preview
        // painted it.
        {
            const auto& [data, charts] = previews[0];
            ReportPreview preview (data, charts);
            HeldChoice previewDialogs;
            preview.setFileChoice (&previewDialogs);
            testsupport::click (testsupport::deref (testsupport::buttonIn (preview, u8 ("PDF로 저장..."))));
            previewDialogs.answer (documents.file ("preview"));
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! preview.isWorking(); }));
            const auto saved = documents.file ("preview.pdf");
            // Rendered anew from the same record and charts, these images give both the expected
            // page count and the expected look of each page.
            const auto images = ReportPages::renderPage (data, charts);
            EXPECT_EQ (pdftest::readersComplaints (saved, static_cast<int> (images.size())), "");

            const auto renders = pdftest::rendered (saved);
            ASSERT_EQ (renders.size(), images.size());
            // The charts fill the last pages, two to a page with an odd one on its own: three
            // charts give (3 + 1) / 2 = 2 chart pages, so in a report of four pages they start at
            // index 2. Chart pages are held to their own pixel limit.
            const auto firstChartPage = images.size() - (charts.size() + 1) / 2;
            for (size_t i = 0; i < renders.size(); ++i)
            {
                const auto differing = pdftest::differingPixels (renders[i], images[i]);
                std::printf ("[ measured ] the preview's PDF of the car, page %d: %d differing pixels\n", static_cast<int> (i + 1), differing);
                EXPECT_LE (differing, i < firstChartPage ? pdftest::samePageLimit : pdftest::chartPageLimit) << "page " << i + 1;
                viewpictures::savePicture (renders[i], "session-car-preview-pdf-page-" + juce::String (i + 1));
            }
        }
    }

    // A fresh main component loads the file: the sweep screen's DSP values and the job fields. A
    // load leaves the channel selection alone and the DSP values list only chosen channels, so the
    // installer chooses the two on the channel screen first, as the measuring program had them.
    MainComponent fresh;
    fresh.setSize (1440, 900);
    // Presses the button of each measured path by id, and the count below confirms that exactly
    // two channels ended up chosen.
    for (const auto& p : carsession::paths)
        for (auto* button : fresh.channels().getButtons())
            if (button->id == p.id)
                testsupport::press (*button);
    ASSERT_EQ (fresh.getSessionModel().getEnabledChannels().size(), 2u);
    fresh.showPanel ("session");
    auto& panel = fresh.session();
    HeldChoice dialogs;
    panel.setFileChoice (&dialogs);
    // With the channels chosen but nothing loaded the list is still empty, so the rows found later
    // must come from the load.
    ASSERT_TRUE (dspRowsOf (fresh).empty());
    sessiontest::press (panel, sessiontest::loadButton);
    dialogs.answer (zel);
    ASSERT_TRUE (sessiontest::jobDone (panel));
    // The text goes on with the measurement date, which differs from run to run, so the comparison
    // stops before it.
    EXPECT_TRUE (sessiontest::statusText (panel).startsWith (u8 ("불러왔습니다: car.zel   측정 채널 2개   (측정일 ")))
        << sessiontest::statusText (panel);
    EXPECT_EQ (jobFieldsOf (panel), typed);
    // The time-alignment screen makes its views of the loaded takes on its worker.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return dspRowsOf (fresh) == measuredRows; }));
    // Repeats the comparison because the wait above yields only true or false; on failure this one
    // prints both lists.
    EXPECT_EQ (dspRowsOf (fresh), measuredRows);
}
