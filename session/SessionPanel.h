#pragma once

#include "session/FileChoice.h"
#include "session/SaveFailureAlert.h"
#include "session/file/HtmlReport.h"
#include "core/AnalysisWorker.h"
#include "session/file/SessionData.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The session screen: the job fields that go into the report, a summary of what would be saved,
// and six actions (preview, PDF, save, load, HTML, CSV). It measures nothing: the shell hands it a
// snapshot of every result, takes loaded sessions back and supplies the chart images. Every writing
// action keeps the record taken when its button was pressed; the chart images are fetched once the
// file has been chosen.
//
// The files are written and read, and the preview's pages rendered, on a worker of the screen's
// own: the message thread only takes the record and the chart images (the two hooks are called
// there) and, at the end, hands a loaded record on. Meanwhile a progress bar shows (its share where
// the size of the work is known), the six actions are off and a load can be cancelled, which
// changes nothing. Closing the screen waits for a file being written, so none is left half done
// (the writers go through a temporary file). Message thread only.
class SessionPanel : public juce::Component,
                     public PanelActivity,
                     private juce::Timer
{
public:
    SessionPanel();
    ~SessionPanel() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void deactivate() override {}

    std::function<Session::Data()> getSessionData;
    std::function<void (const Session::Data&)> onSessionLoaded;
    // The report's pictures painted from the record a PDF, report or preview is made of. Called on
    // the worker, so it must read nothing but the record.
    std::function<Session::ChartImages (const Session::Data&)> getReportImages;

    // Who answers the file dialogs: null (the default) for the desktop's own dialog held in
    // `chooser`; a test's own answerer otherwise. It must outlive its use here.
    void setFileChoice (FileChoice* answerer) { fileChoice = answerer; }

    // Opens the preview window with the record, the chart images and the pages rendered from them:
    // ReportPreview::show unless a test records the call instead.
    std::function<void (const Session::Data&, const Session::ChartImages&, std::vector<juce::Image> pages)> openPreview;

    // A save, load, report or preview is under way on the worker.
    bool isWorking() const noexcept { return working; }

    // The alert of a refused save, PDF, report or CSV: open until it is answered.
    const SaveFailureAlert& getFailureAlert() const noexcept { return failureAlert; }

    // For the tests: called on the worker as each job starts (set it before the job is started).
    std::function<void()>& onJobStarting() { return worker.onJobStarting; }

private:
    juce::Label titleLabel, vehicleLabel, engineerLabel, notesLabel;
    juce::TextEditor titleEditor, vehicleEditor, engineerEditor, notesEditor;
    juce::TextButton previewButton, pdfButton, saveButton, loadButton, htmlButton, csvButton;
    juce::Label summaryLabel, statusLabel;
    juce::TextButton cancelButton;
    double shownProgress = 0.0;   // what the bar shows: a share, or -1 while the size is unknown
    juce::ProgressBar progressBar { shownProgress };
    std::shared_ptr<std::atomic<double>> jobProgress = std::make_shared<std::atomic<double>> (0.0);
    bool working = false;
    std::unique_ptr<juce::FileChooser> chooser;
    FileChoice* fileChoice = nullptr;
    SaveFailureAlert failureAlert;

    void showPreview();
    void doPdf();
    void doSave();
    void doLoad();
    void doReport();
    void doCsv();
    void finishLoad (const juce::File& chosen);
    std::vector<juce::Button*> actionButtons();

    Session::Data collectData() const;
    void refreshSummary();

    void choose (const FileRequest& request, FileAnswer answer);
    // The common steps of the four writing actions: the precondition, the dialog, the extension,
    // then `write` with the copied record and the chosen file; it returns the success text or
    // leaves the writer's error.
    // The writer runs on the worker with the record, the chart images (painted there from the
    // record when `withImages`) and a progress to report to.
    using Record = std::shared_ptr<const Session::Data>;
    using Writer = std::function<bool (const Session::Data&, const Session::ChartImages&, const juce::File&,
                                       const std::function<void (double)>& progress, juce::String& successText,
                                       juce::String& error)>;
    struct WriteSteps
    {
        juce::String dialogTitle, extension, workingText;
        bool openWhenWritten = false, withImages = false, determinate = false;
    };
    void writeAction (bool allowed, const juce::String& refusal, const WriteSteps& steps, const juce::File& start,
                      Record data, Writer write);
    void setStatus (const juce::String& text);

    // Starts a job on the worker with the actions off and the bar shown; false (nothing started)
    // while another runs. The job's landing must call endJob.
    bool startJob (const juce::String& workingText, bool determinate, bool cancellable, AnalysisWorker::Job job);
    void endJob();
    void cancelLoad();
    void applyLoaded (const Session::Data& data, const juce::File& chosen);
    void timerCallback() override;

    // Last: destroyed first, it waits for a job still running, whose landing touches the rest.
    AnalysisWorker worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionPanel)
};
