#pragma once

#include "core/AnalysisWorker.h"
#include "session/FileChoice.h"
#include "session/SaveFailureAlert.h"
#include "session/file/HtmlReport.h"
#include "session/file/SessionData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The report as it will be written, page by page, in a modal window from which the same report is
// saved as PDF or HTML. The pages are rendered once when the window opens (150 dpi); the PDF paints
// them again from the record (72 dpi, vector), so what is saved is what was previewed, whatever is
// measured meanwhile. The files are written on a worker of the window's own, the two save buttons
// off meanwhile; closing the window waits for a file being written. Message thread only.
class ReportPreview : public juce::Component
{
public:
    ReportPreview (Session::Data data, Session::ChartImages images);

    // The same window over pages rendered elsewhere, as given (a test's empty list: a report
    // always has a page).
    ReportPreview (Session::Data data, Session::ChartImages images, std::vector<juce::Image> renderedPages);
    ~ReportPreview() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Opens the preview in a modal dialog window that deletes it when closed, over pages rendered
    // beforehand (the session screen renders them on its worker).
    static void show (Session::Data data, Session::ChartImages images, std::vector<juce::Image> renderedPages);

    // Shows the page, limited to the pages there are; nothing happens without pages.
    void setPage (int index);

    // The stem of a report file's default name: the title made a plain file name (ReportNames), or
    // "ZEL report", then the date of today.
    static juce::String defaultFileName (const juce::String& title);

    // Who answers the file dialogs: null for the desktop's own dialog held in `chooser`.
    void setFileChoice (FileChoice* answerer) { fileChoice = answerer; }

    // Where the page image is drawn for the current size, empty without pages.
    juce::Rectangle<int> pageRectangle() const;

    // A PDF or HTML file is being written on the worker.
    bool isWorking() const noexcept { return working; }

    // The alert of a refused write: open until it is answered.
    const SaveFailureAlert& getFailureAlert() const noexcept { return failureAlert; }

private:
    Session::Data data;
    Session::ChartImages images;
    std::vector<juce::Image> pages;
    int page = 0;
    juce::TextButton prevButton, nextButton, pdfButton, htmlButton;
    juce::Label pageLabel, infoLabel;
    std::unique_ptr<juce::FileChooser> chooser;
    FileChoice* fileChoice = nullptr;
    bool working = false;
    SaveFailureAlert failureAlert;

    void build();
    void savePdf();
    void saveHtml();
    void saveAs (const juce::String& dialogTitle, const juce::String& extension, const juce::String& workingText,
                 std::function<bool (const juce::File&, juce::String& error)> write, const juce::String& success);

    // Last: destroyed first, it waits for a file still being written, whose writer reads the rest.
    AnalysisWorker worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReportPreview)
};
