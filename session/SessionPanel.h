#pragma once

#include "session/FileChoice.h"
#include "session/file/HtmlReport.h"
#include "session/file/SessionData.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The session screen: the job fields that go into the report, a summary of what would be saved,
// and six actions (preview, PDF, save, load, HTML, CSV). It measures nothing: the shell hands it a
// snapshot of every result, takes loaded sessions back and supplies the chart images. Every writing
// action keeps the record taken when its button was pressed; the chart images are fetched once the
// file has been chosen. Message thread only.
class SessionPanel : public juce::Component,
                     public PanelActivity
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
    std::function<Session::ChartImages()> getReportImages;

    // Who answers the file dialogs: null (the default) for the desktop's own dialog held in
    // `chooser`; a test's own answerer otherwise. It must outlive its use here.
    void setFileChoice (FileChoice* answerer) { fileChoice = answerer; }

    // Opens the preview window with the record and the chart images: ReportPreview::show unless a
    // test records the call instead.
    std::function<void (const Session::Data&, const Session::ChartImages&)> openPreview;

private:
    juce::Label titleLabel, vehicleLabel, engineerLabel, notesLabel;
    juce::TextEditor titleEditor, vehicleEditor, engineerEditor, notesEditor;
    juce::TextButton previewButton, pdfButton, saveButton, loadButton, htmlButton, csvButton;
    juce::Label summaryLabel, statusLabel;
    std::unique_ptr<juce::FileChooser> chooser;
    FileChoice* fileChoice = nullptr;

    void showPreview();
    void doPdf();
    void doSave();
    void doLoad();
    void doReport();
    void doCsv();
    void finishLoad (const juce::File& chosen);

    Session::Data collectData() const;
    void refreshSummary();

    Session::ChartImages reportImages() const;
    void choose (const FileRequest& request, FileAnswer answer);
    // The common steps of the four writing actions: the precondition, the dialog, the extension,
    // then `write` with the copied record and the chosen file; it returns the success text or
    // leaves the writer's error.
    using Writer = std::function<bool (const Session::Data&, const juce::File&, juce::String& successText, juce::String& error)>;
    void writeAction (bool allowed, const juce::String& refusal, const juce::String& dialogTitle,
                      const juce::String& extension, const juce::File& start, const Session::Data& data,
                      bool openWhenWritten, Writer write);
    void setStatus (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionPanel)
};
