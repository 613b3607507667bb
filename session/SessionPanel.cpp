/*
 * Each action follows one path: take the record or ask for a file on the message thread, do the
 * slow part on the worker, then land back on the message thread to show the outcome. PDF, session,
 * HTML and CSV share that path through writeAction and differ in their settings and writer, while
 * preview and load call startJob themselves. startJob raises `working` and endJob lowers it, which
 * keeps the screen to one job at a time, so a landing that never reached endJob would leave the
 * buttons off. Progress crosses threads through the atomic in jobProgress, which the timer copies
 * for the bar.
 */
#include "session/SessionPanel.h"

#include "core/OpenWithDesktop.h"
#include "core/Utf8.h"
#include "session/ReportNames.h"
#include "session/ReportPreview.h"
#include "session/SessionSummary.h"
#include "session/file/PdfVector.h"
#include "session/file/ReportPages.h"
#include "session/file/SessionCsv.h"
#include "session/file/SessionFile.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

namespace
{
    juce::String introText()
    {
        return u8 ("측정한 내용은 앱을 닫으면 사라집니다. 여기서 저장해 두면 다음에 그대로 불러오거나, "
                   "고객에게 줄 리포트로 만들 수 있습니다.");
    }

    // The two cards: the bounds inset by 6, split in halves, each inset by 4.
    std::pair<juce::Rectangle<int>, juce::Rectangle<int>> cards (juce::Rectangle<int> bounds)
    {
        auto area = bounds.reduced (6);
        // Half of the width left after the inset, cut before the inner margin. At a width of 1001
        // the area is 989 wide: the left card takes 494, the right one the remaining 495, and each
        // then loses 4 on every side. jmax keeps the width from going negative while the window
        // has no size yet.
        auto left = area.removeFromLeft (juce::jmax (0, (bounds.getWidth() - 12) / 2));
        return { left.reduced (4), area.reduced (4) };
    }

    // The part of a card below its heading. Inset 14 plus 26 puts the first control 40 below the
    // card's top, while paint draws the heading from 10 to 28, so changing either number means
    // checking the other.
    juce::Rectangle<int> content (juce::Rectangle<int> cardArea)
    {
        auto c = cardArea.reduced (14);
        c.removeFromTop (26);
        return c;
    }

    // The desktop's own dialog, held by the screen.
    class DesktopChoice
    {
    public:
        static void launch (std::unique_ptr<juce::FileChooser>& holder, const FileRequest& request, FileAnswer answer)
        {
            // The chooser has to outlive this call because launchAsync returns at once and the
            // dialog stays open, hence the holder owned by the screen. A later launch replaces the
            // chooser held there.
            holder = std::make_unique<juce::FileChooser> (request.title, request.start, request.pattern);
            const int flags = request.save
                                ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting
                                : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
            // A dismissed dialog also answers, with an empty File, so the callers test for that
            // before they go on.
            holder->launchAsync (flags, [answer = std::move (answer)] (const juce::FileChooser& fc) { answer (fc.getResult()); });
        }
    };
}

SessionPanel::SessionPanel()
{
    // The default for a hook that showPreview calls in its landing. The pages are taken by value
    // so that they can be moved on without copying the images.
    openPreview = [] (const Session::Data& d, const Session::ChartImages& charts, std::vector<juce::Image> pages)
    { ReportPreview::show (d, charts, std::move (pages)); };

    const std::pair<juce::Label*, const char*> labels[] = {
        { &titleLabel, "작업 제목" }, { &vehicleLabel, "차량" }, { &engineerLabel, "측정자" },
        { &notesLabel, "메모  (리포트에 그대로 실립니다)" }
    };
    for (auto& [label, text] : labels)
    {
        label->setText (u8 (text), juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, Palette::labelText);
        label->setFont (juce::Font (11.5f, juce::Font::bold));
        addAndMakeVisible (*label);
    }

    for (auto* editor : { &titleEditor, &vehicleEditor, &engineerEditor, &notesEditor })
    {
        const bool notes = editor == &notesEditor;
        // Only the notes take several lines and wrap; in the other three Return does not insert a
        // line break.
        editor->setMultiLine (notes, notes);
        editor->setReturnKeyStartsNewLine (notes);
        editor->setColour (juce::TextEditor::backgroundColourId, Palette::secondaryFill);
        editor->setColour (juce::TextEditor::textColourId, Palette::brightText);
        editor->setColour (juce::TextEditor::outlineColourId, Palette::outline);
        editor->setFont (juce::Font (13.0f));
        // setFont alone governs text inserted later; this call brings what is already in the
        // editor to the same font.
        editor->applyFontToAllText (juce::Font (13.0f));
    }
    titleEditor.setTextToShowWhenEmpty (u8 ("예: 홍길동 고객님 시공 후 튜닝"), Palette::hintText);
    vehicleEditor.setTextToShowWhenEmpty (u8 ("예: 쏘나타 / 2021년식"), Palette::hintText);
    for (auto* editor : { &titleEditor, &vehicleEditor, &engineerEditor, &notesEditor })
        addAndMakeVisible (*editor);

    previewButton.setButtonText (u8 ("리포트 미리보기"));
    pdfButton.setButtonText (u8 ("PDF로 저장..."));
    saveButton.setButtonText (u8 ("세션 저장..."));
    loadButton.setButtonText (u8 ("세션 불러오기..."));
    htmlButton.setButtonText (u8 ("HTML 리포트 만들기..."));
    csvButton.setButtonText (u8 ("CSV 내보내기..."));

    styleAccentButton (previewButton);
    previewButton.onClick = [this] { showPreview(); };
    addAndMakeVisible (previewButton);
    for (auto* b : { &pdfButton, &saveButton, &loadButton, &htmlButton, &csvButton })
    {
        styleSecondaryButton (*b);
        addAndMakeVisible (*b);
    }
    pdfButton.onClick = [this] { doPdf(); };
    saveButton.onClick = [this] { doSave(); };
    loadButton.onClick = [this] { doLoad(); };
    htmlButton.onClick = [this] { doReport(); };
    csvButton.onClick = [this] { doCsv(); };

    summaryLabel.setColour (juce::Label::textColourId, Palette::labelText);
    summaryLabel.setFont (juce::Font (12.5f));
    summaryLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (summaryLabel);
    statusLabel.setColour (juce::Label::textColourId, Palette::hintText);
    statusLabel.setFont (juce::Font (11.5f));
    statusLabel.setJustificationType (juce::Justification::topLeft);
    statusLabel.setText (introText(), juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    cancelButton.setButtonText (u8 ("취소"));
    styleSecondaryButton (cancelButton);
    cancelButton.onClick = [this] { cancelLoad(); };
    // Added as hidden children, the cancel button and the bar stay out of sight until startJob
    // shows them and endJob hides them again.
    addChildComponent (cancelButton);
    progressBar.setPercentageDisplay (false);
    addChildComponent (progressBar);
}

SessionPanel::~SessionPanel() = default;

// The buttons that startJob turns off and endJob turns on again. cancelButton is left out on
// purpose, since it must stay usable during a load; a new action belongs in this list or it could
// be pressed in the middle of a job.
std::vector<juce::Button*> SessionPanel::actionButtons()
{
    return { &previewButton, &pdfButton, &saveButton, &loadButton, &htmlButton, &csvButton };
}

bool SessionPanel::startJob (const juce::String& workingText, bool determinate, bool cancellable, AnalysisWorker::Job job)
{
    // Refused before anything is touched, so the running job keeps its progress, status text and
    // cancel button.
    if (working)
        return false;

    working = true;
    // A negative value makes the progress bar show activity without a share. The start value is
    // set before the job is submitted, so it cannot overwrite a share that the worker has already
    // reported.
    jobProgress->store (determinate ? 0.0 : -1.0);
    // Copied at once, so the bar does not show the last job's final value until the first timer
    // tick.
    shownProgress = jobProgress->load();
    for (auto* b : actionButtons())
        b->setEnabled (false);
    progressBar.setVisible (true);
    cancelButton.setVisible (cancellable);
    setStatus (workingText);
    startTimerHz (30);
    // Submitted last: by the time the job can run or land, the screen is already in its working
    // state.
    worker.submit (std::move (job));
    return true;
}

// Undoes what startJob did to the controls but leaves the status text alone, so the caller sets
// the outcome itself. It runs on the message thread, from a landing, from cancelLoad or from the
// message that applyLoaded posts.
void SessionPanel::endJob()
{
    working = false;
    stopTimer();
    for (auto* b : actionButtons())
        b->setEnabled (true);
    progressBar.setVisible (false);
    cancelButton.setVisible (false);
}

void SessionPanel::timerCallback()
{
    // The bar reads a plain double on the message thread, so the worker never writes to it
    // directly; this copy, 30 times a second, is the link between the two.
    shownProgress = jobProgress->load();
}

void SessionPanel::cancelLoad()
{
    if (! working)
        return;

    // A cancelled job does not land, so the clean-up its landing would have done has to happen
    // here.
    worker.cancel();
    endJob();
    setStatus (u8 ("불러오기를 취소했습니다."));
}

void SessionPanel::visibilityChanged()
{
    // Results may have changed while another screen was in front, so the summary is taken afresh
    // each time this one is shown, and no work is spent on it while hidden.
    if (isVisible())
        refreshSummary();
}

void SessionPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    // The same split that resized uses, which keeps the painted cards behind the controls placed
    // on them.
    const auto [left, right] = cards (getLocalBounds());
    const std::pair<juce::Rectangle<int>, const char*> both[] = { { left, "작업 정보" }, { right, "저장 · 리포트" } };
    for (const auto& [area, heading] : both)
    {
        const auto r = area.toFloat();
        g.setColour (Palette::cardFill);
        g.fillRoundedRectangle (r, 16.0f);
        g.setColour (Palette::outlineSoft);
        // Half a pixel inwards, so the one-pixel outline falls inside the card's edge instead of
        // straddling it.
        g.drawRoundedRectangle (r.reduced (0.5f), 16.0f, 1.0f);
        g.setColour (Palette::brightText);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        const juce::Rectangle<int> headingArea (area.getX() + 14, area.getY() + 10, juce::jmax (0, area.getWidth() - 28), 18);
        g.drawText (u8 (heading), headingArea, juce::Justification::centredLeft, true);
    }
}

void SessionPanel::resized()
{
    const auto [leftCard, rightCard] = cards (getLocalBounds());

    auto left = content (leftCard);
    // Each field takes 58 in height: 18 for the label, 30 for the editor and 10 for the gap. The
    // notes get whatever remains, so they are the part that shrinks in a low window.
    for (auto [label, editor] : { std::pair { &titleLabel, &titleEditor }, std::pair { &vehicleLabel, &vehicleEditor },
                                  std::pair { &engineerLabel, &engineerEditor } })
    {
        label->setBounds (left.removeFromTop (18));
        editor->setBounds (left.removeFromTop (30));
        left.removeFromTop (10);
    }
    notesLabel.setBounds (left.removeFromTop (18));
    notesEditor.setBounds (left);

    auto right = content (rightCard);
    // Takes a 36-high strip off the top of `right` by reference, so the calls have to stay in
    // their order on screen. With 170 and 150 the second button starts at 178, after the gap of 8.
    auto row = [&] (juce::TextButton& first, int firstWidth, juce::TextButton& second, int secondWidth)
    {
        auto strip = right.removeFromTop (36);
        first.setBounds (strip.removeFromLeft (firstWidth));
        strip.removeFromLeft (8);
        second.setBounds (strip.removeFromLeft (secondWidth));
    };
    row (previewButton, 170, pdfButton, 150);
    right.removeFromTop (10);
    row (saveButton, 150, loadButton, 170);
    right.removeFromTop (10);
    row (htmlButton, 210, csvButton, 170);
    right.removeFromTop (16);
    summaryLabel.setBounds (right.removeFromTop (110));
    right.removeFromTop (8);
    auto bar = right.removeFromTop (24);
    // Cut from the right before the bar gets the rest, so the bar keeps one width whether or not
    // the cancel button is visible.
    cancelButton.setBounds (bar.removeFromRight (70));
    bar.removeFromRight (8);
    progressBar.setBounds (bar);
    right.removeFromTop (6);
    // The status takes all the remaining height, as its texts can carry a full path or a writer's
    // error and need to wrap.
    statusLabel.setBounds (right);
}

// The record for one action: the shell's snapshot with the four fields typed here laid over it.
// Without a getSessionData hook it starts from an empty record, which the callers' result checks
// then refuse.
Session::Data SessionPanel::collectData() const
{
    auto data = getSessionData ? getSessionData() : Session::Data {};
    data.title = titleEditor.getText().trim();
    data.vehicle = vehicleEditor.getText().trim();
    data.engineer = engineerEditor.getText().trim();
    // Not trimmed, unlike the other three: blank lines and indentation in the notes are kept as
    // typed.
    data.notes = notesEditor.getText();
    data.app = "2.0.0";
    return data;
}

void SessionPanel::refreshSummary()
{
    // Asks for the snapshot directly instead of through collectData, since the summary text uses
    // none of the typed fields.
    summaryLabel.setText (SessionSummary::text (getSessionData ? getSessionData() : Session::Data {}),
                          juce::dontSendNotification);
}

void SessionPanel::setStatus (const juce::String& text)
{
    // The colour is set every time because a failed write leaves the label in the error colour;
    // without this the next ordinary message would appear as an error.
    statusLabel.setColour (juce::Label::textColourId, Palette::hintText);
    statusLabel.setText (text, juce::dontSendNotification);
}

void SessionPanel::choose (const FileRequest& request, FileAnswer answer)
{
    if (fileChoice != nullptr)
        fileChoice->choose (request, std::move (answer));
    else
        DesktopChoice::launch (chooser, request, std::move (answer));
}

// The answer arrives later, so everything the job needs is captured by value: the settings, the
// writer and a shared pointer to the constant record. Edits made in the fields while the dialog is
// open therefore do not reach the file.
void SessionPanel::writeAction (bool allowed, const juce::String& refusal, const WriteSteps& steps, const juce::File& start,
                                Record data, Writer write)
{
    // Checked before the dialog, so nobody picks a file name for a record that has nothing to
    // write.
    if (! allowed)
    {
        setStatus (refusal);
        return;
    }

    FileRequest request { true, steps.dialogTitle, "*." + steps.extension, start };
    choose (request, [safe = juce::Component::SafePointer<SessionPanel> (this), data, steps,
                      write = std::move (write)] (const juce::File& chosen)
    {
        auto* self = safe.getComponent();
        // Three reasons to stop: the screen was closed while the dialog was open, the dialog was
        // dismissed, or another job started in the meantime.
        if (self == nullptr || chosen == juce::File() || self->working)
            return;

        // Settled before the job starts, so the writer, the status text and the final open all use
        // the same path.
        const auto file = ReportNames::withExtension (chosen, steps.extension);
        // The hook is copied on the message thread, and the worker calls its own copy. Without
        // images it stays empty and the writer gets an empty set of charts.
        auto paint = steps.withImages ? self->getReportImages : nullptr;
        self->startJob (steps.workingText, steps.determinate, false,
                        [self, data, paint = std::move (paint), file, write, open = steps.openWhenWritten,
                         shared = self->jobProgress] (const std::atomic<bool>&)
        {
            const auto images = paint ? paint (*data) : Session::ChartImages {};
            juce::String success, error;
            // The writer fills `success` or `error`; which of the two is shown depends only on the
            // returned flag.
            const bool ok = write (*data, images, file, [shared] (double share) { shared->store (share); }, success, error);

            // Runs on the message thread only while the worker, and so the screen, exists.
            return AnalysisWorker::Landing ([self, ok, success, error, file, open]
            {
                self->endJob();
                if (! ok)
                {
                    // setStatus restores the ordinary colour, so the error colour has to follow
                    // it.
                    self->setStatus (error);
                    self->statusLabel.setColour (juce::Label::textColourId, Palette::bad);
                    self->failureAlert.show (*self, error);
                    return;
                }
                self->setStatus (success);
                // Opened only if the file is really there, after the status already names its
                // path.
                if (open && file.existsAsFile())
                    OpenWithDesktop::open (file.getFullPathName());
            });
        });
    });
}

void SessionPanel::showPreview()
{
    // Shared because both the worker's job and its landing use the record; a copy in each lambda
    // would duplicate all the measurements.
    auto data = std::make_shared<const Session::Data> (collectData());
    if (! SessionSummary::hasResults (*data))
    {
        setStatus (u8 ("미리 볼 측정 결과가 없습니다. 먼저 측정을 하세요."));
        return;
    }
    startJob (u8 ("미리보기를 만드는 중..."), false, false, [this, data, paint = getReportImages] (const std::atomic<bool>&)
    {
        const auto images = paint ? paint (*data) : Session::ChartImages {};
        // Behind a shared pointer because the landing's captures are constant: the vector it
        // points to can still be moved into the preview.
        auto pages = std::make_shared<std::vector<juce::Image>> (ReportPages::renderPage (*data, images));
        return AnalysisWorker::Landing ([this, data, images, pages]
        {
            // The buttons come back before the preview hook is called, so they are usable whatever
            // that hook does.
            endJob();
            if (openPreview)
                openPreview (*data, images, std::move (*pages));
            setStatus (u8 ("미리보기 창에서 PDF 또는 HTML로 바로 저장할 수 있습니다."));
        });
    });
}

void SessionPanel::doPdf()
{
    auto data = std::make_shared<const Session::Data> (collectData());
    const auto start = documentsFolder().getChildFile (ReportPreview::defaultFileName (data->title) + ".pdf");
    // The three flags are, in order: open when written, with images, known share. A PDF sets all
    // of them.
    writeAction (SessionSummary::hasResults (*data), u8 ("PDF로 만들 측정 결과가 없습니다."),
                 { u8 ("PDF로 저장"), "pdf", u8 ("PDF를 만드는 중..."), true, true, true }, start, data,
                 [] (const Session::Data& d, const Session::ChartImages& images, const juce::File& file,
                     const std::function<void (double)>& progress, juce::String& success, juce::String& error)
                 {
                     const int pages = ReportPages::pageCount (d, images);
                     const bool ok = PdfVector::writePdf (pages, 595.0f, 842.0f,
                                                          [&] (juce::Graphics& g, int page)
                                                          {
                                                              ReportPages::paintPage (g, d, images, page, 72);
                                                              // Pages count from 0, so with 4 pages the first one
                                                              // reports 0.25 and the last 1.0. The cast matters:
                                                              // in whole numbers 1 / 4 would be 0.
                                                              progress ((page + 1) / static_cast<double> (pages));
                                                          },
                                                          file, error);
                     success = u8 ("PDF를 저장했습니다 (") + juce::String (pages) + u8 ("페이지): ") + file.getFullPathName();
                     return ok;
                 });
}

void SessionPanel::doSave()
{
    auto data = std::make_shared<const Session::Data> (collectData());
    const auto start = documentsFolder().getChildFile (ReportNames::sessionFileName (data->title, juce::Time::getCurrentTime()));
    // Only the last flag is set: a session file is not opened afterwards and carries no chart
    // images, but its writer reports a share.
    writeAction (SessionSummary::hasResults (*data), u8 ("저장할 측정 결과가 없습니다. 먼저 측정을 하세요."),
                 { u8 ("측정 세션 저장"), "zel", u8 ("저장하는 중..."), false, false, true }, start, data,
                 [] (const Session::Data& d, const Session::ChartImages&, const juce::File& file,
                     const std::function<void (double)>& progress, juce::String& success, juce::String& error)
                 {
                     success = u8 ("저장했습니다: ") + file.getFullPathName();
                     // The second entry is the cancel flag that a load passes; null here because
                     // writing jobs are started without a cancel button.
                     return Session::save (d, file, error, { progress, nullptr });
                 });
}

void SessionPanel::doReport()
{
    auto data = std::make_shared<const Session::Data> (collectData());
    const auto start = documentsFolder().getChildFile (ReportPreview::defaultFileName (data->title) + ".html");
    // Opened afterwards and given images, but without a known share: the writer ignores its
    // progress argument, so the bar stays at -1.
    writeAction (SessionSummary::hasResults (*data), u8 ("리포트로 만들 측정 결과가 없습니다."),
                 { u8 ("HTML 리포트 저장"), "html", u8 ("리포트를 만드는 중..."), true, true, false }, start, data,
                 [] (const Session::Data& d, const Session::ChartImages& images, const juce::File& file,
                     const std::function<void (double)>&, juce::String& success, juce::String& error)
                 {
                     success = u8 ("리포트를 만들었습니다: ") + file.getFullPathName()
                               + u8 ("   (브라우저에서 열고 인쇄 → PDF로 저장하면 됩니다)");
                     return Session::writeHtmlReport (d, file, images, error);
                 });
}

void SessionPanel::doCsv()
{
    auto data = std::make_shared<const Session::Data> (collectData());
    // A narrower test than the other writers use: a record holding only room acoustics can be
    // saved or reported, yet is refused here.
    writeAction (SessionSummary::hasCsvTable (*data), u8 ("내보낼 표가 없습니다."),
                 { u8 ("CSV 내보내기"), "csv", u8 ("CSV를 만드는 중..."), false, false, false },
                 documentsFolder().getChildFile ("ZEL.csv"), data,
                 [] (const Session::Data& d, const Session::ChartImages&, const juce::File& file,
                     const std::function<void (double)>&, juce::String& success, juce::String& error)
                 {
                     success = u8 ("CSV를 저장했습니다: ") + file.getFullPathName();
                     return Session::writeCsv (d, file, error);
                 });
}

void SessionPanel::doLoad()
{
    FileRequest request { false, u8 ("측정 세션 불러오기"), "*.zel", documentsFolder() };
    choose (request, [safe = juce::Component::SafePointer<SessionPanel> (this)] (const juce::File& chosen)
    {
        // No check of `working` is needed, since startJob refuses a second job and then nothing is
        // loaded.
        if (auto* self = safe.getComponent(); self != nullptr && chosen != juce::File())
            self->finishLoad (chosen);
    });
}

void SessionPanel::finishLoad (const juce::File& chosen)
{
    startJob (u8 ("불러오는 중..."), true, true, [this, chosen, shared = jobProgress] (const std::atomic<bool>& cancelled)
    {
        // Loaded into a fresh record that the screen does not see until the landing, so a failed
        // or cancelled load leaves the fields and the shell's results as they were.
        auto data = std::make_shared<Session::Data>();
        juce::String error;
        // The reader gets both the progress target and the address of the worker's cancel flag, so
        // it can notice a cancel while it is still reading.
        const Session::FileWork work { [shared] (double share) { shared->store (share); }, &cancelled };
        const bool ok = Session::load (*data, chosen, error, work);

        // Not after a cancel: the worker drops this call then, and nothing changes.
        return AnalysisWorker::Landing ([this, ok, data, error, chosen]
        {
            if (! ok)
            {
                // A failed load ends the job here; a successful one leaves that to applyLoaded,
                // which ends it one message later.
                endJob();
                setStatus (error);
                return;
            }
            applyLoaded (*data, chosen);
        });
    });
}

void SessionPanel::applyLoaded (const Session::Data& data, const juce::File& chosen)
{
    cancelButton.setVisible (false);   // too late for a cancel now
    // Set without a change notification, as this is not typing by the user.
    titleEditor.setText (data.title, false);
    vehicleEditor.setText (data.vehicle, false);
    engineerEditor.setText (data.engineer, false);
    notesEditor.setText (data.notes, false);
    // Before the summary is refreshed: that asks the shell for its snapshot, which should already
    // reflect the loaded record.
    if (onSessionLoaded)
        onSessionLoaded (data);
    setStatus (SessionSummary::loadedText (data, chosen));

    // The summary takes a snapshot of its own, as large as the record: in a message of its own, so
    // the window repaints between the two copies of a large session. The job ends with it.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SessionPanel> (this)]
    {
        if (auto* self = safe.getComponent())
        {
            self->refreshSummary();
            self->endJob();
        }
    });
}
