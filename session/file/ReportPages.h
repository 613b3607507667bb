#pragma once

#include "session/file/SessionData.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

// The report as A4 pages: the header and reference levels, the channel table, the extras (delay
// note, distortion, room acoustics, memo), the DSP input sheet and the chart pages, two charts a
// page. One painter serves the preview (150 dpi images) and the PDF (72 dpi, one point a unit): it
// paints into any juce::Graphics and opens no window. Every length below is in points at scale 1;
// a page painted at `dpi` multiplies them by dpi / 72.
//
// Stateless: every call rebuilds the model, the sheet rows and their pagination from its
// arguments, so painting P pages lays the text out P + 1 times. Any thread (the session screen
// renders and writes on its worker): the fonts are served by KoreanFonts, which is safe on any.
namespace ReportPages
{
    using Chart = std::pair<juce::String, juce::Image>;   // title, picture (may be invalid)
    using ChartList = std::vector<Chart>;

    struct PageGeometry
    {
        float scale = 1.0f;
        float pageX = 0.0f, pageY = 0.0f;
        float pageWidth = 595.0f, pageHeight = 842.0f;
        float contentX = 46.0f, contentY = 46.0f;
        float contentWidth = 503.0f, contentHeight = 750.0f;
        float cursorY = 46.0f;    // where the next block is drawn; every drawing step moves it down
    };

    // The geometry of an A4 page at `dpi` (below 1 counts as 1).
    PageGeometry geometryFor (int dpi);

    // The section pages: which rows of the channel table each carries, which carries the extras,
    // and whether the memo fits there (otherwise it opens the sheet flow).
    struct Model
    {
        std::vector<std::pair<int, int>> tableChunks { { 0, 0 } };   // (first row, row count)
        int extrasPage = 0;
        int sectionPages = 1;
        bool memoFits = true;
    };

    enum class RowKind
    {
        Heading = 0,
        Paragraph = 1,
        HeaderRow = 2,
        TableRow = 3,
        TextLine = 4
    };

    // One row of the sheet flow. Headings, paragraphs and text lines use the first cell only;
    // widths are fractions of the content width; empty colours mean the default cell colours.
    struct SheetRow
    {
        RowKind kind = RowKind::TextLine;
        juce::StringArray cells;
        std::vector<float> widths;
        std::vector<juce::Colour> colours;
        bool keepWithNext = false;
        float height = 0.0f;      // what pagination counts, points at scale 1
    };

    struct WrappedLines
    {
        juce::StringArray lines;
        float lineHeight = 0.0f;
    };

    //==============================================================================================
    // The page plan

    int pageCount (const Session::Data& data, const ChartList& charts);

    Model buildModel (const Session::Data& data);
    std::vector<SheetRow> buildSheetRows (const Session::Data& data, const Model& model);

    // Row ranges [begin, end), one per sheet page; keepWithNext chains move to the next page whole
    // unless the page is still empty.
    std::vector<std::pair<int, int>> paginateRows (const std::vector<SheetRow>& rows);

    // The height of a paragraph at font height h laid out 503 wide, with the 9 points around it
    // that paintParagraph adds (scale 1).
    float measureParagraph (const juce::String& text, float fontHeight);

    // The text as the layout wraps it at that width, one entry per line, trailing blanks removed;
    // lineHeight is at least 1.45 x the font height.
    WrappedLines wrapLines (const juce::String& text, float fontHeight, float width);

    // The paragraphs whose heights the plan counts.
    juce::String delayNote();
    juce::String sheetIntro();

    //==============================================================================================
    // Painting

    // Page `pageIndex` (clamped to the pages there are) with its top-left corner at the origin.
    void paintPage (juce::Graphics& g, const Session::Data& data, const ChartList& charts, int pageIndex, int dpi);

    // Every page at 150 dpi, as the preview shows them: 1240 x 1755 RGB images.
    std::vector<juce::Image> renderPage (const Session::Data& data, const ChartList& charts);

    void paintSectionHeading (juce::Graphics& g, PageGeometry& geo, const juce::String& text);
    void paintTableRow (juce::Graphics& g, PageGeometry& geo, const juce::StringArray& cells,
                        const std::vector<float>& widths, bool headerRow,
                        const std::vector<juce::Colour>& colours = {});
    void paintParagraph (juce::Graphics& g, PageGeometry& geo, const juce::String& text, float fontHeight);
    void paintFooter (juce::Graphics& g, PageGeometry& geo, int pageIndex, int total);

    //==============================================================================================
    // Texts

    // "2024-05-01T13:45:10.000+09:00" → "2024-05-01 13:45"; empty → the local time now; anything
    // else as it is.
    juce::String dateText (const juce::String& createdAt);

    juce::String polarityText (const Session::Measurement& m);     // 정상 / 역상 / 판정 불가
    juce::Colour polarityColour (const Session::Measurement& m);

    // 1000 → "1k", 1250 → "1.25k", 12500 → "12.5k", 63 → "63", 31.5 → "31.5".
    juce::String frequencyLabel (float hz);

    // Gains of at least 0.05 dB either way.
    int countActiveBands (const std::vector<float>& gains);
}
