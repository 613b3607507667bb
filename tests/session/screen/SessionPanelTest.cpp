/*
 * Drives the session screen on the message thread and checks what a user would see and get: dialog
 * requests, status texts, files on disk, previews and programs launched. A test sets the record
 * that getSessionData hands out, presses a button, then answers the held dialog. That starts a job
 * on the panel's worker, and the test pumps messages until it has landed before looking at any
 * result. The full-disk tests run the same path in a forked child on a small tmpfs and return
 * their findings as text, because the parent process does the reporting.
 */
#include "core/OpenWithDesktop.h"
#include "session/SessionPanel.h"
#include "session/file/SessionFile.h"
#include "tests/session/RefusedSave.h"
#include "tests/session/ReportFixtures.h"
#include "tests/session/screen/HeldChoice.h"
#include "tests/session/screen/ScreenParts.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace session_panel_test
{

using testsupport::u8;

namespace
{
    using sessiontest::HeldChoice;

    // The screen with its providers, a documents folder of its own and the opener recorded.
    struct ScreenFixture : ::testing::Test
    {
        testsupport::TempFolder config, documents;
        // Reads config, so it has to be declared after it: members are built in the order they are
        // declared.
        testsupport::ScopedEnv configHome { "XDG_CONFIG_HOME", config.get().getFullPathName() };
        Session::Data current;
        Session::ChartImages images;
        std::atomic<int> imageFetches { 0 };   // counted on the worker
        std::vector<Session::Data> loaded;
        HeldChoice dialogs;
        juce::StringArray opened;
        std::vector<std::pair<Session::Data, size_t>> previews;
        // Records a launch as one string, for example "xdg-open|/path/report.pdf", so a test can
        // compare a whole command line at once. It sits in an optional so that a test can drop it
        // and get the real opener back.
        std::optional<OpenWithDesktop::ScopedLauncher> launcher { std::in_place, [this] (const juce::StringArray& args)
                                                                  { opened.add (args.joinIntoString ("|")); return true; } };
        // Declared last and therefore destroyed first. Its callbacks and its worker use the
        // members above, which must all still exist while the panel shuts down.
        SessionPanel panel;

        ScreenFixture()
        {
            // The XDG user directories file decides what the documents folder is, so this points
            // the dialogs at the temporary folder. The panel member is already built by now, so
            // the tests rely on the folder being looked up later, when a dialog opens.
            config.file ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"" + documents.get().getFullPathName() + "\"\n");
            // Returns a copy of the record as it stands at the moment of the call; a test may
            // change current afterwards without touching what the panel already holds.
            panel.getSessionData = [this] { return current; };
            panel.onSessionLoaded = [this] (const Session::Data& d) { loaded.push_back (d); };
            panel.getReportImages = [this] (const Session::Data&) { ++imageFetches; return images; };
            panel.setFileChoice (&dialogs);
            // Keeps the record and the number of charts; the page images in the third argument are
            // dropped, as no test here looks at them.
            panel.openPreview = [this] (const Session::Data& d, const Session::ChartImages& charts, std::vector<juce::Image>)
            { previews.push_back ({ d, charts.size() }); };
            panel.setSize (1100, 640);
        }

        juce::TextEditor& editor (size_t i) { return sessiontest::jobField (panel, i); }
        juce::String summary() { return sessiontest::summaryText (panel); }
        juce::String status() { return sessiontest::statusText (panel); }
        void press (const char* text) { sessiontest::press (panel, text); }
        // Answers the open dialog and lets the job it starts land.
        void answer (const juce::File& file)
        {
            dialogs.answer (file);
            EXPECT_TRUE (sessiontest::jobDone (panel));
        }
    };

    const char* const pdf = sessiontest::pdfButton;
    const char* const save = sessiontest::saveButton;
    const char* const load = sessiontest::loadButton;
    const char* const html = sessiontest::htmlButton;
    const char* const csv = sessiontest::csvButton;
    const char* const preview = sessiontest::previewButton;
}

TEST_F (ScreenFixture, PreconditionsFollowWhatWasMeasured)
{
    // csvTable selects which of two preconditions the button follows, and refusal is the status
    // text expected when that precondition fails.
    struct Action { const char* button; const char* refusal; bool csvTable; };
    const Action actions[] = {
        { preview, "미리 볼 측정 결과가 없습니다. 먼저 측정을 하세요.", false },
        { pdf, "PDF로 만들 측정 결과가 없습니다.", false },
        { save, "저장할 측정 결과가 없습니다. 먼저 측정을 하세요.", false },
        { html, "리포트로 만들 측정 결과가 없습니다.", false },
        { csv, "내보낼 표가 없습니다.", true },
    };
    Session::Data nothing, acousticsOnly, distortionOnly;
    acousticsOnly.acoustics.valid = true;
    distortionOnly.distortion.result.valid = true;
    const std::pair<const char*, Session::Data> records[] = {
        { "nothing", nothing }, { "acoustics only", acousticsOnly }, { "distortion only", distortionOnly } };

    for (const auto& [name, record] : records)
        for (const auto& a : actions)
        {
            SCOPED_TRACE (juce::String (name) + " / " + u8 (a.button));
            current = record;
            dialogs.requests.clear();
            press (a.button);
            EXPECT_TRUE (sessiontest::jobDone (panel));
            // A table needs a valid distortion result or at least one channel; the other actions
            // need valid acoustics or valid distortion. So a record with acoustics alone and no
            // channels may be previewed, saved and reported, but its CSV is refused.
            const bool allowed = a.csvTable ? (record.distortion.result.valid || ! record.channels.empty())
                                            : (record.acoustics.valid || record.distortion.result.valid);
            // Comparing pointers is enough here, because the entry in the table was initialised
            // from this same constant.
            const bool opensDialog = a.button != preview;
            // The preview opens no file dialog even when it is allowed, so it expects 0 requests
            // in each case; the others expect 1 when allowed.
            EXPECT_EQ (dialogs.requests.size(), allowed && opensDialog ? 1u : 0u);
            if (! allowed)
            {
                EXPECT_EQ (status(), u8 (a.refusal));
                EXPECT_TRUE (previews.empty());
            }
            else if (! opensDialog)
            {
                EXPECT_EQ (status(), u8 ("미리보기 창에서 PDF 또는 HTML로 바로 저장할 수 있습니다."));
                EXPECT_EQ (previews.size(), 1u);
            }
            // The dialogs in this loop are left unanswered. Dropping the pending one and the
            // recorded previews lets the next pair start from nothing, so the counts of 0 and 1
            // above stay exact.
            previews.clear();
            dialogs.pending = nullptr;
        }

    current = nothing;
    dialogs.requests.clear();
    // Loading has no precondition: its dialog opens although nothing has been measured.
    press (load);
    ASSERT_EQ (dialogs.requests.size(), 1u);
    EXPECT_FALSE (dialogs.requests[0].save);
    EXPECT_EQ (dialogs.requests[0].title, u8 ("측정 세션 불러오기"));
    EXPECT_EQ (dialogs.requests[0].pattern, "*.zel");
    // An open dialog starts on the folder itself, whereas the save dialogs start on a suggested
    // file inside it.
    EXPECT_EQ (dialogs.requests[0].start, documents.get());
}

TEST_F (ScreenFixture, DialogsStartOnTrimmedTitlesInTheDocumentsFolder)
{
    // One channel is enough to meet the precondition of every button in the table, so each press
    // reaches its dialog.
    current = reportfixtures::withChannels (1);
    const auto today = juce::Time::getCurrentTime().formatted ("%Y%m%d");
    struct Case { const char* title; const char* button; juce::String dialog, pattern, name; };
    // name is a prefix of the suggested file name. Outer spaces go and each slash becomes an
    // underscore, so "../../x" gives ".._.._x" and cannot lead out of the folder. An empty title
    // falls back to a ZEL name, and the CSV name ignores the title. Session names stop at the
    // hyphen, because the time after it depends on the clock.
    const Case cases[] = {
        { "  Kim tuning  ", pdf, u8 ("PDF로 저장"), "*.pdf", "Kim tuning " + today + ".pdf" },
        { "", pdf, u8 ("PDF로 저장"), "*.pdf", "ZEL report " + today + ".pdf" },
        { "", html, u8 ("HTML 리포트 저장"), "*.html", "ZEL report " + today + ".html" },
        { "../../x", html, u8 ("HTML 리포트 저장"), "*.html", ".._.._x " + today + ".html" },
        { "Kim", csv, u8 ("CSV 내보내기"), "*.csv", "ZEL.csv" },
        { "", save, u8 ("측정 세션 저장"), "*.zel", "ZEL measurement " + today + "-" },
        { " a/b ", save, u8 ("측정 세션 저장"), "*.zel", "a_b " + today + "-" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + " / " + u8 (c.button));
        editor (0).setText (c.title);
        dialogs.requests.clear();
        press (c.button);
        ASSERT_EQ (dialogs.requests.size(), 1u);
        const auto& r = dialogs.requests[0];
        EXPECT_TRUE (r.save);
        EXPECT_EQ (r.title, c.dialog);
        EXPECT_EQ (r.pattern, c.pattern);
        // Together with the prefix check this shows that no part of a title was taken for a
        // folder.
        EXPECT_EQ (r.start.getParentDirectory(), documents.get());
        EXPECT_TRUE (r.start.getFileName().startsWith (c.name)) << r.start.getFileName();
        if (std::strcmp (c.button, save) == 0)
        {
            // "20250314-0926.zel": the date, a hyphen, hour and minute.
            const auto tail = r.start.getFileName().getLastCharacters (17);
            // The tail has 8 + 1 + 4 + 4 = 17 characters: positions 0 to 8 are the date and
            // hyphen, 9 to 12 the time, 13 to 16 the extension. The end of substring is exclusive.
            // The time is checked for digits only, since the minute may change during the test.
            EXPECT_EQ (tail.substring (0, 9), today + "-");
            EXPECT_TRUE (tail.substring (9, 13).containsOnly ("0123456789")) << tail;
            EXPECT_TRUE (tail.endsWith (".zel"));
        }
    }
}

TEST_F (ScreenFixture, WritesTheRecordOfThePressAndOpensOnlyReports)
{
    current = reportfixtures::fullSession();
    images = reportfixtures::solidCharts();
    // The outer spaces of the title are trimmed before it is stored, while the notes below keep
    // theirs, as the file read back has to show.
    editor (0).setText (u8 ("  쏘렌토 튜닝 "));
    editor (3).setText (u8 ("  첫 줄\n  둘째 줄  "));

    // The session: a measurement made while the dialog is open does not reach the file.
    press (save);
    // Leaves two channels in current. The file must still hold three, which shows that the record
    // was taken at the press and not read again at the answer.
    current.channels.pop_back();
    // A name without an extension gets the one of its format, here job.zel.
    answer (documents.file ("job"));
    const auto zel = documents.file ("job.zel");
    EXPECT_EQ (status(), u8 ("저장했습니다: ") + zel.getFullPathName());
    Session::Data back;
    juce::String error;
    ASSERT_TRUE (Session::load (back, zel, error)) << error;
    EXPECT_EQ (back.channels.size(), 3u);
    EXPECT_EQ (back.title, u8 ("쏘렌토 튜닝"));
    EXPECT_EQ (back.notes, u8 ("  첫 줄\n  둘째 줄  "));
    EXPECT_EQ (back.app, "2.0.0");

    // The PDF: images fetched after the choice, the page count in the text, the file opened.
    current = reportfixtures::fullSession();
    press (pdf);
    EXPECT_EQ (imageFetches.load(), 0);
    // The extension is recognised whatever its case, so "report.PDF" keeps its name and gains no
    // second ".pdf".
    answer (documents.file ("report.PDF"));
    EXPECT_EQ (imageFetches.load(), 1);
    const auto pdfFile = documents.file ("report.PDF");
    // The expected count is worked out by the page builder from the same measurements and charts,
    // so a change of layout does not break this test.
    const int pages = ReportPages::pageCount (current, images);
    EXPECT_EQ (status(), u8 ("PDF를 저장했습니다 (") + juce::String (pages) + u8 ("페이지): ") + pdfFile.getFullPathName());
    EXPECT_TRUE (pdfFile.loadFileAsString().startsWith ("%PDF-"));

    press (html);
    // A foreign extension is replaced and not added to: "report.txt" becomes "report.html".
    answer (documents.file ("report.txt"));
    const auto htmlFile = documents.file ("report.html");
    EXPECT_EQ (status(), u8 ("리포트를 만들었습니다: ") + htmlFile.getFullPathName()
                             + u8 ("   (브라우저에서 열고 인쇄 → PDF로 저장하면 됩니다)"));

    press (csv);
    answer (documents.file ("table"));
    EXPECT_EQ (status(), u8 ("CSV를 저장했습니다: ") + documents.file ("table.csv").getFullPathName());

    // Only the two reports were launched, in the order they were made; the session and the CSV
    // file were written without opening anything.
    juce::StringArray expected;
    expected.add ("xdg-open|" + pdfFile.getFullPathName());
    expected.add ("xdg-open|" + htmlFile.getFullPathName());
    EXPECT_EQ (opened, expected);
}

TEST_F (ScreenFixture, CancelAndRefusedWritesLeaveTheRest)
{
    current = reportfixtures::withChannels (2);
    press (pdf);
    // Taken after the press, so it includes whatever opening the dialog did to the status line;
    // the cancel alone must change nothing.
    const auto before = status();
    // An empty File is how a cancelled dialog answers.
    answer ({});
    EXPECT_EQ (status(), before);
    EXPECT_EQ (imageFetches.load(), 0);
    EXPECT_TRUE (panel.getFailureAlert().message().isEmpty()) << "a cancelled dialog is no failure";

    // A plain file where the folder should be: the writer's own text for an alert (raised where the
    // screen is on show: SessionPanelOnDisplay) and in the status line, nothing opened.
    documents.file ("plain").replaceWithText ("x");
    press (html);
    // A path below a plain file cannot be created by anyone. Taking away write permission would
    // not do, because root passes over it and the test would then fail for root.
    answer (documents.file ("plain").getChildFile ("report.html"));
    const auto refusal = u8 ("리포트를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.");
    EXPECT_EQ (status(), refusal);
    EXPECT_TRUE (opened.isEmpty());
    // The alert keeps its text apart from its window: message() is set here although get() has no
    // window to return.
    EXPECT_EQ (panel.getFailureAlert().message(), refusal);
    EXPECT_EQ (panel.getFailureAlert().get(), nullptr) << "a screen that is not on show puts nothing on the desktop";

}

TEST_F (ScreenFixture, LoadingFillsTheFieldsAndHandsTheRecordOn)
{
    auto saved = reportfixtures::withChannels (2);
    saved.title = "Kim";
    saved.vehicle = "K5 / 2021";
    saved.engineer = "Lee";
    saved.notes = "a\n b ";
    juce::String error;
    const auto file = documents.file ("old.zel");
    // Written by calling the writer directly, so only the load goes through the panel.
    ASSERT_TRUE (Session::save (saved, file, error));

    panel.setVisible (true);
    press (load);
    answer (file);
    EXPECT_EQ (editor (0).getText(), "Kim");
    EXPECT_EQ (editor (1).getText(), "K5 / 2021");
    EXPECT_EQ (editor (2).getText(), "Lee");
    EXPECT_EQ (editor (3).getText(), "a\n b ");
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].channels.size(), 2u);
    // Compares up to the measuring date, which differs from run to run.
    EXPECT_TRUE (status().startsWith (u8 ("불러왔습니다: old.zel   측정 채널 2개   (측정일 ")));
    EXPECT_FALSE (status().contains ("1.x"));

    // A file that is no session: the reader's text, nothing handed on, the summary as it was.
    current = reportfixtures::withChannels (4);
    const auto broken = documents.file ("broken.zel");
    broken.replaceWithText ("not json");
    editor (0).setText ("typed");
    // current has four channels by now while the last load brought two, so a summary rebuilt from
    // it during the failed load could be told from this text.
    const auto summaryNow = summary();
    press (load);
    answer (broken);
    Session::Data ignored;
    juce::String readerText;
    // The reader is asked directly for its text, so the check follows its wording instead of
    // repeating it.
    ASSERT_FALSE (Session::load (ignored, broken, readerText));
    EXPECT_EQ (status(), readerText);
    EXPECT_EQ (loaded.size(), 1u);
    EXPECT_EQ (editor (0).getText(), "typed");
    EXPECT_EQ (summary(), summaryNow);
}

TEST_F (ScreenFixture, AWrittenReportIsOpenedWithItsPathAsOneArgument)
{
    // The real opener, with a stand-in xdg-open first on PATH that writes its arguments.
    launcher.reset();
    testsupport::TempFolder bin;
    const auto log = bin.file ("arguments");
    const auto stub = bin.file ("xdg-open");
    // The script writes the argument count and then one argument per line. It writes to a .tmp
    // file and renames it, so the log appears complete and waiting for its existence is enough.
    // The plain "\n" line ending is needed because a carriage return after /bin/sh would break the
    // first line.
    ASSERT_TRUE (stub.replaceWithText ("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" + log.getFullPathName()
                                       + ".tmp\"\nmv \"" + log.getFullPathName() + ".tmp\" \"" + log.getFullPathName() + "\"\n",
                                       false, false, "\n"));
    ASSERT_TRUE (stub.setExecutePermission (true));
    // The old PATH stays behind the new entry, since the script itself needs mv.
    const testsupport::ScopedEnv path ("PATH", bin.get().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", ""));
    // A command run by accident from the file name would create "pwned" in the working directory.
    // Moving that into the temporary folder keeps it away from the real one, and both are checked
    // below.
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    documents.get().setAsCurrentWorkingDirectory();

    current = reportfixtures::withChannels (1);
    press (pdf);
    // A file name may legally hold a quote, backquotes and $(...), and a shell would act on each
    // of them. The path must reach the program as plain text.
    const auto chosen = documents.file ("q\"b`touch pwned`$(touch pwned).pdf");
    answer (chosen);
    const bool ran = testsupport::pumpUntil ([&] { return log.existsAsFile(); });
    // Put back before the first ASSERT, which would leave the test at once and keep the whole
    // process in a folder about to be deleted.
    previousFolder.setAsCurrentWorkingDirectory();

    ASSERT_TRUE (chosen.existsAsFile());
    ASSERT_TRUE (ran) << "the stand-in never ran (hang guard)";
    // The leading 1 is the argument count: the path was not split, and nothing was added to it.
    EXPECT_EQ (log.loadFileAsString(), "1\n" + chosen.getFullPathName() + "\n");
    EXPECT_FALSE (documents.file ("pwned").exists());
    EXPECT_FALSE (previousFolder.getChildFile ("pwned").exists());
}

namespace
{
    // A session of about 21 KB: more than the 8 KiB a nearly full disk leaves.
    Session::Data sessionOfTwentyKilobytes()
    {
        auto record = reportfixtures::withChannels (2);
        // This curve gives the file its bulk: at four bytes a value, 4000 values are 16,000 bytes,
        // about twice the 8192 that are left.
        record.channels.edit (0).magDb.assign (4000, -3.25f);
        return record;
    }

    // The screen on its own, its dialog answered by the test. Made inside the forked child once its
    // mounts are its own: the screen's worker thread, which writes the file, must see them too.
    struct FullDiskScreen
    {
        testsupport::TempFolder config;
        testsupport::ScopedEnv configHome { "XDG_CONFIG_HOME", config.get().getFullPathName() };
        sessiontest::HeldChoice dialogs;
        // Last for the same reason as in ScreenFixture: it must be gone before the dialogs it
        // points to.
        SessionPanel panel;

        FullDiskScreen()
        {
            panel.getSessionData = [] { return sessionOfTwentyKilobytes(); };
            panel.setFileChoice (&dialogs);
            panel.setSize (1100, 640);
        }

        // Saves into the folder, whose disk has 8 KiB left; what went wrong, one line each.
        std::string saveInto (const juce::File& folder, testsupport::Problems& p)
        {
            // A returned text means the disk could not be prepared and the caller has to stop.
            // Faults of the save itself gather in p, and the return is then empty.
            if (! refusedsave::fillLeaving (folder.getChildFile ("filler"), 8192))
                return "cannot fill the small tmpfs\n";

            sessiontest::press (panel, sessiontest::saveButton);
            dialogs.answer (folder.getChildFile ("session"));
            // Checks go into p and not through EXPECT, because a gtest failure noted in a forked
            // child is lost to the parent process.
            p.check (static_cast<bool> (sessiontest::jobDone (panel)), "the save never landed (hang guard)");
            p.check (! folder.getChildFile ("session.zel").exists(), "a file was left");
            return {};
        }
    };

    const char* const fullDiskText = "디스크 공간이 부족해 파일을 저장할 수 없습니다. 공간을 비우거나 다른 위치에 저장하세요.";
}

// A save onto a disk with too little room left names the full disk, for the alert as in the status
// line, and leaves no file behind. The disk is a real one: a 64 KiB tmpfs of a forked child's own,
// filled with all but 8 KiB.
TEST (SessionPanelFullDisk, ASaveOntoAFullDiskSaysTheDiskIsFull)
{
    const auto outcome = refusedsave::runOnSmallTmpfs ([] (const juce::File& folder)
    {
        testsupport::Problems p;
        FullDiskScreen screen;

        if (const auto why = screen.saveInto (folder, p); ! why.empty())
            return why;

        p.check (screen.panel.getFailureAlert().message() == u8 (fullDiskText),
                 "the alert's text: " + screen.panel.getFailureAlert().message().toStdString());
        p.check (sessiontest::statusText (screen.panel) == u8 (fullDiskText),
                 "the status line says: " + sessiontest::statusText (screen.panel).toStdString());
        return p.text;
    });

    // Without a namespace of its own the child has no small disk to fill, so the test counts as
    // skipped and not as passed.
    if (outcome == refusedsave::Outcome::noNamespace)
        GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
}

//==================================================================================================
class SessionPanelOnDisplay : public viewpictures::OnDisplay {};

// On show, a refused write is a modal alert over the window, gone once answered: here a save onto
// a full disk, which the alert names.
TEST_F (SessionPanelOnDisplay, ARefusedWriteIsAModalAlertUntilAnswered)
{
    const auto outcome = refusedsave::runOnSmallTmpfs ([] (const juce::File& folder)
    {
        testsupport::Problems p;
        FullDiskScreen screen;
        // The panel must be on show before the save, or no alert window is raised. Declared after
        // the screen, this is destroyed first, while the panel still exists.
        viewpictures::OnScreen shown (screen.panel, 1100, 640);

        if (const auto why = screen.saveInto (folder, p); ! why.empty())
            return why;

        auto* alert = screen.panel.getFailureAlert().get();

        // Stops here because each check below goes through the pointer.
        if (alert == nullptr)
            return p.text + "no alert\n";

        p.check (alert->getName() == u8 ("저장하지 못했습니다"), "the alert is titled " + alert->getName().toStdString());
        p.check (alert->isCurrentlyModal() && alert->isOnDesktop(), "the alert is not a modal window on the desktop");
        p.check (screen.panel.getFailureAlert().message() == u8 (fullDiskText),
                 "the alert says: " + screen.panel.getFailureAlert().message().toStdString());
        p.check (alert->getNumButtons() == 1, "the alert has other buttons than 확인");

        if (auto* ok = testsupport::buttonIn (*alert, u8 ("확인")))
            testsupport::click (*ok);
        else
            p.check (false, "no 확인 button");

        // The window may go only once messages have run, so the panel is asked again until it has
        // none. The alert pointer may be dangling after the click and is not used any more.
        p.check (static_cast<bool> (testsupport::pumpUntil ([&] { return screen.panel.getFailureAlert().get() == nullptr; })),
                 "the answered alert stays (hang guard)");
        return p.text;
    });

    if (outcome == refusedsave::Outcome::noNamespace)
        GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
}

} // namespace session_panel_test
