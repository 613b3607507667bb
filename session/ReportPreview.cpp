/*
 * Shows a session report as page images and writes the same record out as PDF or HTML. Each
 * constructor fills the page list and ends in build(), which wires the controls and selects the
 * first page. Buttons and mouse wheel change pages through setPage(), which keeps the index within
 * the list that painting reads. Each save passes through saveAs(): a dialog answer, a write on the
 * worker, then a landing that restores the buttons and reports the result.
 */
#include "session/ReportPreview.h"

#include "core/OpenWithDesktop.h"
#include "core/Utf8.h"
#include "session/ReportNames.h"
#include "session/file/PdfVector.h"
#include "session/file/ReportPages.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

namespace
{

    // The space for a page: 10 px free at each side, 56 above and 36 below (92 - 56). A 900 x 980
    // window leaves 880 x 888; jmax stops a tiny window from giving negative sizes.
    juce::Rectangle<int> pageArea (juce::Rectangle<int> bounds)
    {
        return { 10, 56, juce::jmax (0, bounds.getWidth() - 20), juce::jmax (0, bounds.getHeight() - 92) };
    }
}

ReportPreview::ReportPreview (Session::Data snapshot, Session::ChartImages charts)
    : data (std::move (snapshot)), images (std::move (charts))
{
    // Rendering must read the members, as the constructor's parameters have already been moved
    // from.
    pages = ReportPages::renderPage (data, images);
    build();
}

ReportPreview::ReportPreview (Session::Data snapshot, Session::ChartImages charts, std::vector<juce::Image> renderedPages)
    : data (std::move (snapshot)), images (std::move (charts)), pages (std::move (renderedPages))
{
    build();
}

void ReportPreview::build()
{
    prevButton.setButtonText (u8 ("◀ 이전"));
    nextButton.setButtonText (u8 ("다음 ▶"));
    htmlButton.setButtonText (u8 ("HTML로 저장..."));
    pdfButton.setButtonText (u8 ("PDF로 저장..."));
    for (auto* b : { &prevButton, &nextButton, &htmlButton })
        styleSecondaryButton (*b);
    styleAccentButton (pdfButton);

    // The handlers pass page - 1 or page + 1 unchecked, because setPage() limits the index.
    prevButton.onClick = [this] { setPage (page - 1); };
    nextButton.onClick = [this] { setPage (page + 1); };
    pdfButton.onClick = [this] { savePdf(); };
    htmlButton.onClick = [this] { saveHtml(); };
    for (auto* b : { &prevButton, &nextButton, &pdfButton, &htmlButton })
        addAndMakeVisible (*b);

    pageLabel.setColour (juce::Label::textColourId, Palette::labelText);
    pageLabel.setJustificationType (juce::Justification::centred);
    pageLabel.setFont (juce::Font (12.5f));
    addAndMakeVisible (pageLabel);
    infoLabel.setColour (juce::Label::textColourId, Palette::hintText);
    infoLabel.setFont (juce::Font (11.5f));
    infoLabel.setText (u8 ("아래 미리보기가 저장될 PDF와 동일한 내용입니다."), juce::dontSendNotification);
    addAndMakeVisible (infoLabel);

    setPage (0);
    setSize (900, 980);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::show (Session::Data data, Session::ChartImages images, std::vector<juce::Image> renderedPages)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = u8 ("리포트 미리보기");
    options.dialogBackgroundColour = Palette::background;
    options.content.setOwned (new ReportPreview (std::move (data), std::move (images), std::move (renderedPages)));
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    options.componentToCentreAround = nullptr;
    options.launchAsync();
}

juce::String ReportPreview::defaultFileName (const juce::String& title)
{
    // The name has no extension; saveAs() appends the one for its format.
    return ReportNames::reportStem (title, juce::Time::getCurrentTime());
}

void ReportPreview::setPage (int index)
{
    // An empty list would give jlimit an upper bound of -1, below its lower bound.
    if (pages.empty())
        return;

    const int count = static_cast<int> (pages.size());
    // With three pages, index 3 becomes 2 and the label reads "3 / 3".
    page = juce::jlimit (0, count - 1, index);
    pageLabel.setText (juce::String (page + 1) + " / " + juce::String (count), juce::dontSendNotification);
    prevButton.setEnabled (page > 0);
    nextButton.setEnabled (page < count - 1);
    repaint();
}

void ReportPreview::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One event turns at most one page however large its delta, and movements within 0.05 are
    // ignored rather than added up. A negative delta goes forward.
    if (wheel.deltaY < -0.05f)
        setPage (page + 1);
    else if (wheel.deltaY > 0.05f)
        setPage (page - 1);
}

void ReportPreview::resized()
{
    // getLocalBounds() returns a copy, so cutting the bar off the top does not affect the strip
    // taken from the bottom for infoLabel. The PDF button is cut from the right first and so ends
    // up outermost.
    auto bar = getLocalBounds().removeFromTop (40).reduced (10, 6);
    prevButton.setBounds (bar.removeFromLeft (80));
    bar.removeFromLeft (6);
    nextButton.setBounds (bar.removeFromLeft (80));
    bar.removeFromLeft (10);
    pageLabel.setBounds (bar.removeFromLeft (90));
    pdfButton.setBounds (bar.removeFromRight (130));
    bar.removeFromRight (8);
    htmlButton.setBounds (bar.removeFromRight (140));
    infoLabel.setBounds (getLocalBounds().removeFromBottom (24).reduced (12, 2));
}

juce::Rectangle<int> ReportPreview::pageRectangle() const
{
    if (pages.empty())
        return {};

    const auto area = pageArea (getLocalBounds());
    const auto& image = pages[static_cast<size_t> (page)];
    const double aspect = image.getWidth() / static_cast<double> (juce::jmax (image.getHeight(), 1));
    int w = 0, h = 0;
    // Fits the page inside the area with its proportions kept: width limits when the full height
    // would make the page too wide, otherwise height does. In an 880 x 888 area, a 1240 x 1754
    // image takes the second branch and becomes 627 x 888, with its left edge at 10 + 440 - 313 =
    // 137.
    if (area.getHeight() * aspect > area.getWidth())
    {
        w = area.getWidth();
        h = static_cast<int> (area.getWidth() / aspect);
    }
    else
    {
        h = area.getHeight();
        w = static_cast<int> (area.getHeight() * aspect);
    }
    return { 10 + area.getWidth() / 2 - w / 2, 56, w, h };
}

void ReportPreview::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    if (pages.empty())
    {
        g.setColour (Palette::hintText);
        g.drawText (u8 ("표시할 페이지가 없습니다."), pageArea (getLocalBounds()), juce::Justification::centred, true);
        return;
    }

    const auto r = pageRectangle();
    g.setColour (juce::Colour (0x73000000));
    // The shadow reaches 3 px past each side and 6 px below; the page drawn afterwards covers the
    // rest.
    g.fillRoundedRectangle (juce::Rectangle<int> (r.getX() - 3, r.getY(), r.getWidth() + 6, r.getHeight() + 6).toFloat(), 4.0f);
    // The translucent shadow colour also sets the opacity for images, so without this reset the
    // page would be drawn faded.
    g.setOpacity (1.0f);
    g.drawImage (pages[static_cast<size_t> (page)], r.toFloat());
    g.setColour (Palette::outline);
    g.drawRect (r, 1);
}

void ReportPreview::saveAs (const juce::String& dialogTitle, const juce::String& extension, const juce::String& workingText,
                            std::function<bool (const juce::File&, juce::String& error)> write, const juce::String& success)
{
    // For an empty title and "pdf", the dialog starts on a name such as "ZEL report 20250314.pdf"
    // in the documents folder.
    const FileRequest request { true, dialogTitle, "*." + extension,
                                documentsFolder().getChildFile (defaultFileName (data.title) + "." + extension) };
    // The window may be closed before the dialog is answered, hence the SafePointer instead of a
    // plain this.
    FileAnswer answer = [safe = juce::Component::SafePointer<ReportPreview> (this), extension, workingText,
                         write = std::move (write), success] (const juce::File& chosen)
    {
        auto* self = safe.getComponent();
        // Ends here when the window is gone, the dialog was cancelled (an empty File), or another
        // write is still running.
        if (self == nullptr || chosen == juce::File() || self->working)
            return;

        const auto file = ReportNames::withExtension (chosen, extension);
        // Set before the job is submitted and cleared in its landing, on success and failure
        // alike, so one write runs at a time.
        self->working = true;
        self->pdfButton.setEnabled (false);
        self->htmlButton.setEnabled (false);
        self->infoLabel.setText (workingText, juce::dontSendNotification);

        // The writer reads the record, the images and the page count, which nothing changes.
        self->worker.submit ([self, file, write, success] (const std::atomic<bool>&)
        {
            juce::String error;
            const bool ok = write (file, error);
            // The job itself touches no component; label, button and alert changes wait for the
            // landing.
            return AnalysisWorker::Landing ([self, file, ok, error, success]
            {
                self->working = false;
                self->pdfButton.setEnabled (true);
                self->htmlButton.setEnabled (true);
                if (! ok)
                {
                    // The label keeps the error readable after the alert has been answered.
                    self->infoLabel.setText (error, juce::dontSendNotification);
                    self->failureAlert.show (*self, error);
                    return;
                }
                self->infoLabel.setText (success + file.getFullPathName(), juce::dontSendNotification);
                if (file.existsAsFile())
                    OpenWithDesktop::open (file.getFullPathName());
            });
        });
    };

    if (fileChoice != nullptr)
    {
        fileChoice->choose (request, std::move (answer));
        return;
    }
    // The chooser is held in a member because it must outlive this call until its callback has
    // run.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.pattern);
    // A cancelled dialog gives an empty File here, which the answer ignores.
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [answer = std::move (answer)] (const juce::FileChooser& fc) { answer (fc.getResult()); });
}

void ReportPreview::savePdf()
{
    saveAs (u8 ("PDF로 저장"), "pdf", u8 ("PDF를 만드는 중..."),
            [this] (const juce::File& file, juce::String& error)
            {
                // The page is 595 x 842 points, A4 at 72 per inch, which matches the 72 passed to
                // paintPage(). The rendered images supply only the page count; the content is
                // painted again from data and images.
                return PdfVector::writePdf (static_cast<int> (pages.size()), 595.0f, 842.0f,
                                            [this] (juce::Graphics& g, int index)
                                            { ReportPages::paintPage (g, data, images, index, 72); },
                                            file, error);
            },
            u8 ("PDF를 저장했습니다: "));
}

void ReportPreview::saveHtml()
{
    // Works from the record and the chart images, without using the rendered pages.
    saveAs (u8 ("HTML로 저장"), "html", u8 ("리포트를 만드는 중..."),
            [this] (const juce::File& file, juce::String& error) { return Session::writeHtmlReport (data, file, images, error); },
            u8 ("HTML을 저장했습니다: "));
}
