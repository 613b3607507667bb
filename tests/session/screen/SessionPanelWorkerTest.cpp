/*
 * Stops the session screen's worker at the start of a job and looks at the panel while it waits
 * there. The onJobStarting hook blocks the worker in a Gate; the test thread waits until the gate
 * is reached, checks the buttons, texts and progress bar, then releases it and pumps messages
 * until the result has landed. Other tests let jobs run freely and compare what they leave behind
 * with what the session's reader and writers give when called directly. A gate has to be released
 * before anything waits for its job, or that wait cannot end well.
 */
#include "core/OpenWithDesktop.h"
#include "session/SessionPanel.h"
#include "session/file/HtmlReport.h"
#include "session/file/SessionCsv.h"
#include "session/file/SessionFile.h"
#include "tests/session/ReportFixtures.h"
#include "tests/session/screen/HeldChoice.h"
#include "tests/session/screen/ScreenParts.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

// The session screen's jobs on its worker: the actions off while one runs, a cancelled or broken
// load changing nothing, and the files the same as the writers make them when called directly.
namespace session_panel_worker_test
{

using testsupport::u8;

namespace
{
    using sessiontest::HeldChoice;

    // Holds every job at its start until the test lets it go.
    struct Gate
    {
        // Guards both flags, which the worker and the test thread share. Neither flag is set back,
        // so a gate serves one job and each new job needs a new Gate.
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool reached = false;

        // Runs on the worker. It reports its arrival first and then sleeps, giving up the mutex so
        // that the test thread can read reached. If release() came earlier, open is already true
        // and it passes straight through.
        void wait()
        {
            std::unique_lock<std::mutex> lock (mutex);
            reached = true;
            changed.notify_all();
            changed.wait (lock, [this] { return open; });
        }

        // Runs on the test thread and blocks it without pumping messages, so no result can land on
        // the panel meanwhile. Returns false when 30 seconds pass without a job.
        bool waitReached()
        {
            std::unique_lock<std::mutex> lock (mutex);
            return changed.wait_for (lock, std::chrono::seconds (30), [this] { return reached; });   // hang guard
        }

        void release()
        {
            std::lock_guard<std::mutex> lock (mutex);
            open = true;
            // One condition variable carries both signals, arrival and release, so all waiters are
            // woken and each checks its own flag.
            changed.notify_all();
        }
    };

    struct WorkerFixture : ::testing::Test
    {
        testsupport::TempFolder config, documents;
        testsupport::ScopedEnv configHome { "XDG_CONFIG_HOME", config.get().getFullPathName() };
        Session::Data current = reportfixtures::fullSession();
        Session::ChartImages images = reportfixtures::solidCharts();
        std::vector<Session::Data> loaded;
        int previews = 0;
        HeldChoice dialogs;
        // Swallows every launch, so the reports written here start no viewer or browser.
        std::optional<OpenWithDesktop::ScopedLauncher> launcher { std::in_place, [] (const juce::StringArray&) { return true; } };
        // Destroyed first, before the callbacks' data and the dialogs that its worker may still
        // need.
        SessionPanel panel;

        WorkerFixture()
        {
            config.file ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"" + documents.get().getFullPathName() + "\"\n");
            panel.getSessionData = [this] { return current; };
            panel.onSessionLoaded = [this] (const Session::Data& d) { loaded.push_back (d); };
            panel.getReportImages = [this] (const Session::Data&) { return images; };
            panel.setFileChoice (&dialogs);
            panel.openPreview = [this] (const Session::Data&, const Session::ChartImages&, std::vector<juce::Image>) { ++previews; };
            panel.setSize (1100, 640);
            panel.setVisible (true);
        }

        juce::String status() { return sessiontest::statusText (panel); }

        juce::Button& button (const char* text) { return testsupport::deref (testsupport::buttonIn (panel, u8 (text))); }

        std::vector<juce::Button*> actions()
        {
            std::vector<juce::Button*> all;
            for (auto* text : { sessiontest::previewButton, sessiontest::pdfButton, sessiontest::saveButton,
                                sessiontest::loadButton, sessiontest::htmlButton, sessiontest::csvButton })
                all.push_back (&button (text));
            return all;
        }

        juce::ProgressBar* progressBar() { return sessiontest::childrenOf<juce::ProgressBar> (panel).at (0); }

        // Starts the action; answers its dialog with the file when it has one.
        void start (const char* action, const juce::File& file = {})
        {
            // Cleared first so that a pending dialog afterwards can only come from this press. The
            // preview opens none, and then the file is ignored.
            dialogs.pending = nullptr;
            sessiontest::press (panel, action);
            if (dialogs.pending != nullptr)
                dialogs.answer (file);
        }

        // Enters the job fields as the installer would.
        void type (const juce::String& title)
        {
            // The index is added to the text, so "same" gives same0 to same3 and two fields
            // swapped by mistake would show.
            for (size_t i = 0; i < 4; ++i)
                sessiontest::jobField (panel, i).setText (title + juce::String (static_cast<int> (i)));
        }

        juce::StringArray fields()
        {
            juce::StringArray texts;
            for (size_t i = 0; i < 4; ++i)
                texts.add (sessiontest::jobField (panel, i).getText());
            return texts;
        }
    };

    // A saved session's text with the time of saving taken out.
    juce::String withoutSaveTime (const juce::File& file)
    {
        auto text = file.loadFileAsString();
        // The marker is 14 characters long, so at + 14 is where the value begins and the search
        // from there finds its closing quote. The cut runs from the marker up to that quote, which
        // stays; both files being compared lose the same stretch. A text without the marker comes
        // back whole.
        const int at = text.indexOf ("\"createdAt\": \"");
        return at < 0 ? text : text.substring (0, at) + text.substring (text.indexOfChar (at + 14, '"'));
    }
}

TEST_F (WorkerFixture, EveryJobTurnsTheActionsOffUntilItLands)
{
    // Written beforehand, because the load case below needs a real session to read.
    const juce::File saved = documents.file ("first.zel");
    juce::String error;
    ASSERT_TRUE (Session::save (current, saved, error));

    // An empty file marks the action that has no dialog. Only the load can be cancelled, so only
    // there may the cancel button appear.
    struct Case { const char* action; juce::File file; const char* working; bool cancellable; };
    const Case cases[] = {
        { sessiontest::previewButton, {}, "미리보기를 만드는 중...", false },
        { sessiontest::pdfButton, documents.file ("r.pdf"), "PDF를 만드는 중...", false },
        { sessiontest::saveButton, documents.file ("s.zel"), "저장하는 중...", false },
        { sessiontest::loadButton, saved, "불러오는 중...", true },
        { sessiontest::htmlButton, documents.file ("r.html"), "리포트를 만드는 중...", false },
        { sessiontest::csvButton, documents.file ("t.csv"), "CSV를 만드는 중...", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (u8 (c.action));
        Gate gate;
        // The hook refers to a gate that lives for this one pass, so the job has to land and the
        // hook has to be cleared before the pass ends.
        panel.onJobStarting() = [&gate] { gate.wait(); };
        start (c.action, c.file);
        ASSERT_TRUE (gate.waitReached()) << "the job never started (hang guard)";

        // The worker is standing in the gate now, so the state checked from here to the release
        // cannot change under the test.
        EXPECT_TRUE (panel.isWorking());
        for (auto* b : actions())
            EXPECT_FALSE (b->isEnabled()) << b->getButtonText();
        EXPECT_TRUE (progressBar()->isVisible());
        EXPECT_EQ (button ("취소").isVisible(), c.cancellable);
        EXPECT_EQ (status(), u8 (c.working));

        // A second action cannot start meanwhile.
        dialogs.pending = nullptr;
        sessiontest::press (panel, sessiontest::csvButton);
        EXPECT_EQ (dialogs.pending, nullptr);
        EXPECT_EQ (status(), u8 (c.working));

        gate.release();
        ASSERT_TRUE (sessiontest::jobDone (panel));
        for (auto* b : actions())
            EXPECT_TRUE (b->isEnabled()) << b->getButtonText();
        EXPECT_FALSE (progressBar()->isVisible());
        EXPECT_FALSE (button ("취소").isVisible());
        // Whatever the outcome says, the text for work in progress must have been replaced.
        EXPECT_NE (status(), u8 (c.working));
        if (c.file != juce::File())
        {
            EXPECT_TRUE (c.file.existsAsFile());
        }
        panel.onJobStarting() = nullptr;
    }
    // One of each over all six cases: the press made during every job started nothing of its own.
    EXPECT_EQ (previews, 1);
    EXPECT_EQ (loaded.size(), 1u);
}

TEST_F (WorkerFixture, ACancelledLoadChangesNothing)
{
    const auto file = documents.file ("big.zel");
    juce::String error;
    ASSERT_TRUE (Session::save (reportfixtures::withChannels (4), file, error));
    type ("typed");
    // Taken after typing, so the comparison at the end covers the load alone.
    const auto summaryBefore = sessiontest::summaryText (panel);

    Gate gate;
    panel.onJobStarting() = [&gate] { gate.wait(); };
    start (sessiontest::loadButton, file);
    ASSERT_TRUE (gate.waitReached()) << "the load never started (hang guard)";
    viewpictures::saveScreenPicture (panel, "session-screen-loading");
    testsupport::click (button ("취소"));
    // The panel is free at once, although the worker still stands in the gate with the cancelled
    // load. Cancelling does not wait for the job to end.
    EXPECT_FALSE (panel.isWorking());
    EXPECT_EQ (status(), u8 ("불러오기를 취소했습니다."));
    for (auto* b : actions())
        EXPECT_TRUE (b->isEnabled());
    gate.release();

    // The worker runs one job at a time: once the next one has landed, the cancelled load is over.
    panel.onJobStarting() = nullptr;
    // Also shows that the panel takes new work after a cancel. A late result of the load would
    // have to show by the time this one has landed, so the checks come after it.
    start (sessiontest::csvButton, documents.file ("after.csv"));
    ASSERT_TRUE (sessiontest::jobDone (panel));
    EXPECT_EQ (status(), u8 ("CSV를 저장했습니다: ") + documents.file ("after.csv").getFullPathName());
    EXPECT_TRUE (loaded.empty());
    EXPECT_EQ (fields(), juce::StringArray ({ "typed0", "typed1", "typed2", "typed3" }));
    EXPECT_EQ (sessiontest::summaryText (panel), summaryBefore);
}

TEST_F (WorkerFixture, ABrokenFileGivesTheReadersTextAndChangesNothing)
{
    const auto good = documents.file ("good.zel");
    auto record = reportfixtures::withChannels (2);
    // Long curves make sure that the offsets used below fall inside the first one.
    for (size_t i = 0; i < record.channels.size(); ++i)
        record.channels.edit (i).magDb.assign (1000, 1.5f);
    juce::String error;
    ASSERT_TRUE (Session::save (record, good, error));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // The marker has 10 characters, so + 12 is two characters into the curve's text. The cut at
    // curve + 40 then leaves 42 characters of it, and the bad byte at curve + 8 is its eleventh. A
    // character index serves as a byte offset here, which holds as long as the text before it is
    // ASCII.
    const int curve = text.indexOf ("\"magDb\": \"") + 12;

    struct Case { const char* name; juce::MemoryBlock content; };
    std::vector<Case> cases;
    cases.push_back ({ "cut in half", juce::MemoryBlock (bytes.getData(), bytes.getSize() / 2) });
    cases.push_back ({ "cut inside a curve", juce::MemoryBlock (bytes.getData(), static_cast<size_t> (curve + 40)) });
    auto badByte = bytes;
    // The byte 0xff occurs nowhere in valid UTF-8, so this one change makes the text invalid while
    // its length stays the same.
    static_cast<char*> (badByte.getData())[curve + 8] = static_cast<char> (0xff);
    cases.push_back ({ "a byte that is no UTF-8 inside a curve", badByte });
    // The 200 brackets are balanced and the JSON is otherwise well formed, so the depth is the
    // only thing to refuse.
    auto deep = juce::String ("{\"format\": 2, \"x\": ") + juce::String::repeatedString ("[", 200) + juce::String::repeatedString ("]", 200) + "}";
    cases.push_back ({ "nested too deep", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()) });
    cases.push_back ({ "empty", juce::MemoryBlock() });

    type ("kept");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto broken = documents.file ("broken.zel");
        // create() leaves an existing file as it is, so the content of the previous case has to go
        // first.
        broken.deleteFile();
        // The empty case needs create(), because JUCE's replaceWithData deletes the file when
        // given no bytes.
        ASSERT_TRUE (c.content.getSize() == 0 ? broken.create().wasOk()
                                              : broken.replaceWithData (c.content.getData(), c.content.getSize()));
        start (sessiontest::loadButton, broken);
        ASSERT_TRUE (sessiontest::jobDone (panel));
        EXPECT_EQ (status(), u8 ("측정 파일 형식이 아닙니다."));
        EXPECT_TRUE (loaded.empty());
        EXPECT_EQ (fields(), juce::StringArray ({ "kept0", "kept1", "kept2", "kept3" }));
    }

    // A file gone between the dialog and the worker.
    start (sessiontest::loadButton, documents.file ("gone.zel"));
    ASSERT_TRUE (sessiontest::jobDone (panel));
    // A missing file has its own text, unlike the broken ones above, which share one.
    EXPECT_EQ (status(), u8 ("파일을 찾을 수 없습니다."));
    EXPECT_TRUE (loaded.empty());
}

TEST_F (WorkerFixture, TheFilesAreTheOnesTheWritersMake)
{
    type ("same");
    // Builds by hand the record the panel is expected to write: the measurements, the four typed
    // fields and the application's version.
    auto record = current;
    record.title = "same0";
    record.vehicle = "same1";
    record.engineer = "same2";
    record.notes = "same3";
    record.app = "2.0.0";

    start (sessiontest::saveButton, documents.file ("panel.zel"));
    // Each job has to land before the next press, because the buttons are off while one runs.
    ASSERT_TRUE (sessiontest::jobDone (panel));
    start (sessiontest::csvButton, documents.file ("panel.csv"));
    ASSERT_TRUE (sessiontest::jobDone (panel));
    start (sessiontest::htmlButton, documents.file ("panel.html"));
    ASSERT_TRUE (sessiontest::jobDone (panel));

    juce::String error;
    ASSERT_TRUE (Session::save (record, documents.file ("direct.zel"), error));
    ASSERT_TRUE (Session::writeCsv (record, documents.file ("direct.csv"), error));
    ASSERT_TRUE (Session::writeHtmlReport (record, documents.file ("direct.html"), images, error));

    // Only the session file carries its time of saving; with that cut out the rest must match. The
    // CSV and the report are compared byte for byte.
    EXPECT_EQ (withoutSaveTime (documents.file ("panel.zel")), withoutSaveTime (documents.file ("direct.zel")));
    EXPECT_TRUE (documents.file ("panel.csv").hasIdenticalContentTo (documents.file ("direct.csv")));
    // The record carries its date, so the report holds no time of writing.
    EXPECT_TRUE (documents.file ("panel.html").hasIdenticalContentTo (documents.file ("direct.html")));

    // And loading the panel's session through the worker hands on what the direct load reads.
    start (sessiontest::loadButton, documents.file ("panel.zel"));
    ASSERT_TRUE (sessiontest::jobDone (panel));
    Session::Data direct;
    ASSERT_TRUE (Session::load (direct, documents.file ("direct.zel"), error));
    ASSERT_EQ (loaded.size(), 1u);
    juce::MemoryOutputStream a, b;
    // One fixed time for both writes, so that the moment of writing cannot make them differ.
    // Comparing the written bytes covers everything the format stores without naming each field.
    const juce::Time at (1741912013042);
    ASSERT_TRUE (Session::write (loaded[0], a, at));
    ASSERT_TRUE (Session::write (direct, b, at));
    EXPECT_TRUE (a.getMemoryBlock() == b.getMemoryBlock());
}

TEST_F (WorkerFixture, ClosingDuringASaveLeavesTheWholeFileAndNoTemporary)
{
    const auto file = documents.file ("closing.zel");
    {
        // Declared before the panel, so it outlives the worker that waits on it.
        Gate gate;
        auto closing = std::make_unique<SessionPanel>();
        closing->getSessionData = [this] { return current; };
        closing->setFileChoice (&dialogs);
        closing->onJobStarting() = [&gate] { gate.wait(); };
        dialogs.pending = nullptr;
        sessiontest::press (*closing, sessiontest::saveButton);
        dialogs.answer (file);
        ASSERT_TRUE (gate.waitReached()) << "the save never started (hang guard)";
        // Has to come before the reset: the destructor waits for the worker, and a gate still shut
        // would keep both waiting for ever.
        gate.release();
        closing.reset();   // waits for the save on the worker
    }
    Session::Data back;
    juce::String error;
    ASSERT_TRUE (Session::load (back, file, error)) << error;
    EXPECT_EQ (back.channels.size(), current.channels.size());
    EXPECT_EQ (documents.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // This count takes in hidden files too, which the one before leaves out. The folder settings
    // file lies in config, so the session is the only entry expected here.
    EXPECT_EQ (documents.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "a temporary file was left";
}

} // namespace session_panel_worker_test
