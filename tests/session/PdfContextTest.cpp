/*
 * Draws on PDF pages through juce::Graphics or its low-level context and checks the operators that
 * end up in the file. Each test passes a paint callback to pdftest::write, which calls it with the
 * page index, and then reads the page content, the object streams or the raw bytes from the
 * result. The first test is a table with one page per case, so graphics state set in one case
 * cannot reach the next. Other tests cover what spans several drawings: glyph forms shared between
 * pages, images stored per drawing, and the clip that the context reports back while painting.
 */
#include "tests/session/PdfTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

//==============================================================================
// What each graphics operation writes into a page, read back from the file through python3's zlib.

namespace
{
    // Fed into coordinates, transforms and opacity to check that such values never reach the page,
    // where a number has to be written in plain digits.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinite = std::numeric_limits<float>::infinity();

    juce::Image filledImage (int w, int h, juce::Colour c)
    {
        juce::Image image (juce::Image::ARGB, w, h, false);
        image.clear (image.getBounds(), c);
        return image;
    }

    // Asks the default font's typeface for the glyph number, which depends on the installed font
    // and so cannot be a constant here. The character must yield at least one glyph, as the first
    // one is returned.
    int glyphOf (juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        juce::Font().getTypefacePtr()->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        return glyphs[0];
    }

    // exact compares the whole page content and so also proves that nothing else was written.
    // prefix serves cases where only the colour and opacity matter, and contains those that look
    // at one curve inside a longer path.
    enum class Match { exact, prefix, contains };

    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> paint;
        Match match;
        std::string expected;  // in the page's content after the flipping line
    };

    // The path starts at the lower left corner, y = 20 + 40 = 60, and runs over the top left and
    // top right to the lower right. The values are JUCE's own, with y pointing down, because the
    // page has already been flipped.
    const std::string rect10 = "10 60 m\n10 20 l\n40 20 l\n40 60 l\nh\n";  // (10, 20, 30, 40)

    std::function<void (juce::Graphics&)> rectangleIn (juce::Colour c, float opacity = 1.0f)
    {
        return [c, opacity] (juce::Graphics& g)
        {
            // Goes straight to the context and is set before the colour: the colour that follows
            // must not reset it. With alpha 0x80 the two multiply, 128 / 255 * 0.5 = 0.251, which
            // selects /A25.
            g.getInternalContext().setOpacity (opacity);
            g.setColour (c);
            g.fillRect (juce::Rectangle<float> (10, 20, 30, 40));
        };
    }

    std::function<void (juce::Graphics&)> rectangleFilledWith (juce::FillType fill)
    {
        // The fill is captured by value, since the callback runs later, when the page is painted,
        // and the argument of this function is gone by then.
        return [fill] (juce::Graphics& g)
        {
            g.setFillType (fill);
            g.fillRect (juce::Rectangle<float> (10, 20, 30, 40));
        };
    }

    juce::FillType withOpacity (juce::FillType f, float opacity)
    {
        f.setOpacity (opacity);
        return f;
    }
}

TEST (PdfVectorContext, EachOperationWritesItsOperators)
{
    // Opacity is written as a whole percentage: alpha 0x02 is 0.8% and becomes /A1, while 0x01 is
    // 0.4%, rounds to zero and suppresses the drawing altogether. Colour components are divided by
    // 255 and kept to three decimals, so 0x1d gives 29 / 255 = 0.114. The exclusion case writes
    // the page's 595 by 842 rectangle first and the hole second, which the even-odd rule W* turns
    // into everything but the hole.
    const Case cases[] = {
        { "opaque black rectangle", rectangleIn (juce::Colour (0xff000000)), Match::exact, "0 0 0 rg /A100 gs\n" + rect10 + "f\n" },
        { "alpha 0x01 draws nothing", rectangleIn (juce::Colour (0x01000000)), Match::exact, "" },
        { "alpha 0x02 is /A1", rectangleIn (juce::Colour (0x02000000)), Match::exact, "0 0 0 rg /A1 gs\n" + rect10 + "f\n" },
        { "alpha 0x80 is /A50", rectangleIn (juce::Colour (0x80ff0000)), Match::prefix, "1 0 0 rg /A50 gs\n" },
        { "alpha 0x80 at opacity 0.5 is /A25", rectangleIn (juce::Colour (0x80ff0000), 0.5f), Match::prefix, "1 0 0 rg /A25 gs\n" },
        { "components over 255", rectangleIn (juce::Colour (0xff1d8040)), Match::prefix, "0.114 0.502 0.251 rg /A100 gs\n" },
        { "an image fill paints mid grey", rectangleFilledWith (juce::FillType (filledImage (4, 4, juce::Colours::red), {})),
          Match::prefix, "0.502 0.502 0.502 rg /A100 gs\n" },
        { "an image fill's own opacity counts", rectangleFilledWith (withOpacity (juce::FillType (filledImage (4, 4, juce::Colours::red), {}), 0.5f)),
          Match::prefix, "0.502 0.502 0.502 rg /A50 gs\n" },
        { "a layer's opacity multiplies",
          [] (juce::Graphics& g)
          {
              // The layer itself only adds the q and Q pair. Its 0.5 is multiplied into the
              // opacity of what is drawn inside, so the opaque black fill comes out as /A50.
              g.beginTransparencyLayer (0.5f);
              g.setColour (juce::Colours::black);
              g.fillRect (juce::Rectangle<float> (10, 20, 30, 40));
              g.endTransparencyLayer();
          },
          Match::exact, "q\n0 0 0 rg /A50 gs\n" + rect10 + "f\nQ\n" },
        { "an even-odd path fills with f*",
          [] (juce::Graphics& g)
          {
              juce::Path p;
              p.addRectangle (10, 20, 30, 40);
              // The winding rule belongs to the path, not to the graphics state, and is what turns
              // the closing operator from f into f*.
              p.setUsingNonZeroWinding (false);
              g.fillPath (p);
          },
          Match::exact, "0 0 0 rg /A100 gs\n" + rect10 + "f*\n" },
        { "the transform maps every point",
          [] (juce::Graphics& g)
          {
              // The scale is added last and so applies to the points first: x = 10 becomes 10 * 2
              // + 100 = 120 and y = 20 becomes 40. The page gets the mapped points themselves,
              // with no cm operator.
              g.setOrigin (100, 0);
              g.addTransform (juce::AffineTransform::scale (2.0f));
              g.fillRect (juce::Rectangle<float> (10, 20, 30, 40));
          },
          Match::exact, "0 0 0 rg /A100 gs\n120 120 m\n120 40 l\n180 40 l\n180 120 l\nh\nf\n" },
        { "a quadratic after a close starts at the closed subpath's start",
          [] (juce::Graphics& g)
          {
              juce::Path p;
              p.startNewSubPath (10, 10);
              p.lineTo (20, 10);
              p.lineTo (20, 20);
              p.closeSubPath();
              // PDF has only cubic curves, so each control point lies two thirds of the way from
              // an end to the quadratic's control point. From (10, 10) that gives (30, 10), and
              // from the end (10, 40) it gives (30, 20). Closing moved the current point back to
              // (10, 10); counting from the last corner (20, 20) would give another first control
              // point.
              p.quadraticTo (40, 10, 10, 40);
              g.fillPath (p);
          },
          Match::contains, "h\n30 10 30 20 10 40 c\n" },
        { "an image is placed first row on top, at the state's opacity",
          [] (juce::Graphics& g)
          {
              g.setOpacity (0.35f);
              // PDF places an image in a unit square with its first row at y = 1. The height of -4
              // and the offset 20 + 4 = 24 bring that row to y = 20 on the flipped page, so the
              // picture stands upright.
              g.drawImageAt (filledImage (8, 4, juce::Colours::red), 10, 20);
          },
          Match::exact, "q\n/A35 gs\n8 0 0 -4 10 24 cm /I0 Do\nQ\n" },
        { "an invalid image writes nothing",
          [] (juce::Graphics& g) { g.getInternalContext().drawImage (juce::Image(), {}); }, Match::exact, "" },
        { "restoreState without saveState writes nothing",
          [] (juce::Graphics& g) { g.getInternalContext().restoreState(); }, Match::exact, "" },
        { "saveState and restoreState pair up",
          [] (juce::Graphics& g) { g.getInternalContext().saveState(); g.getInternalContext().restoreState(); }, Match::exact, "q\nQ\n" },
        { "a clip rectangle is a clip path",
          [] (juce::Graphics& g) { g.reduceClipRegion (10, 20, 30, 40); }, Match::exact, rect10 + "W n\n" },
        { "an excluded rectangle cuts the clip bounds, even-odd",
          [] (juce::Graphics& g) { g.excludeClipRegion ({ 10, 20, 30, 40 }); },
          Match::exact, "0 842 m\n0 0 l\n595 0 l\n595 842 l\nh\n" + rect10 + "W* n\n" },
        { "a line is filled at thickness 1",
          [] (juce::Graphics& g) { g.getInternalContext().drawLine ({ 10, 20, 110, 20 }); },
          Match::exact, "0 0 0 rg /A100 gs\n10 20.5 m\n10 19.5 l\n110 19.5 l\n110 20.5 l\nh\nf\n" },
        { "a space draws nothing",
          [] (juce::Graphics& g) { g.getInternalContext().drawGlyph (glyphOf (' '), juce::AffineTransform::translation (50, 50)); },
          Match::exact, "" },
        { "operations with a number that is no number write nothing",
          [] (juce::Graphics& g)
          {
              // Each call has one bad value, in the shape or in the transform, and must be dropped
              // whole: part of a path or a lone q would already fail the exact comparison with an
              // empty page.
              auto& c = g.getInternalContext();
              c.fillRect (juce::Rectangle<float> (notANumber, 0, 10, 10));
              juce::Path p;
              p.addRectangle (0, 0, 10, 10);
              c.fillPath (p, juce::AffineTransform::scale (infinite));
              c.clipToPath (p, juce::AffineTransform::translation (notANumber, 0));
              c.drawImage (filledImage (2, 2, juce::Colours::red), juce::AffineTransform::scale (notANumber));
              c.drawGlyph (glyphOf ('A'), juce::AffineTransform::translation (infinite, 0));
              // The rectangle that follows is finite, so it is this opacity alone that has to keep
              // it off the page.
              c.setOpacity (notANumber);
              c.fillRect (juce::Rectangle<float> (0, 0, 10, 10));
          },
          Match::exact, "" },
    };

    // One page per case, read in one go.
    testsupport::TempFolder temp;
    // The page index doubles as the index into the table, which is why the number of pages is
    // taken from the table's size.
    const auto w = pdftest::write (temp.file ("cases.pdf"), static_cast<int> (std::size (cases)),
                                   [&cases] (juce::Graphics& g, int page) { cases[page].paint (g); });
    ASSERT_TRUE (w.ok && w.problems.isEmpty()) << w.error << w.problems;

    for (size_t page = 0; page < std::size (cases); ++page)
    {
        const auto& c = cases[page];
        SCOPED_TRACE (c.name);
        const auto content = w.pageContent (static_cast<int> (page));

        if (c.match == Match::exact)
            EXPECT_EQ (content, c.expected);
        else if (c.match == Match::prefix)
            EXPECT_EQ (content.substr (0, c.expected.size()), c.expected) << content;
        else
            EXPECT_NE (content.find (c.expected), std::string::npos) << content;

        // Checked for all cases, since a number that is not finite would be printed as one of
        // these words, and no PDF operator accepts them.
        EXPECT_EQ (content.find ("nan"), std::string::npos) << content;
        EXPECT_EQ (content.find ("inf"), std::string::npos) << content;
    }
}

TEST (PdfVectorContext, AGradientPaintsItsColourHalfWay)
{
    // Runs from x = 0 to 100 while the rectangle covers only 10 to 40. The expected half red, half
    // blue is therefore the middle of the gradient, not the colour at the rectangle's place.
    const juce::ColourGradient redToBlue (juce::Colours::red, 0, 0, juce::Colours::blue, 100, 0, false);
    testsupport::TempFolder temp;
    const auto paint = rectangleFilledWith (juce::FillType (redToBlue));
    const auto w = pdftest::write (temp.file ("page.pdf"), 1, [&paint] (juce::Graphics& g, int) { paint (g); });
    ASSERT_TRUE (w.ok && w.problems.isEmpty()) << w.error << w.problems;

    // The content opens with three colour components, then rg and the opacity name, so the indices
    // below follow that order.
    const auto words = juce::StringArray::fromTokens (juce::String (w.pageContent (0)), " \n", "");
    ASSERT_GE (words.size(), 5) << w.pageContent (0);
    EXPECT_EQ (words[3], "rg");
    EXPECT_EQ (words[4], "/A100");
    EXPECT_NEAR (words[0].getDoubleValue(), 0.5, 0.01);
    EXPECT_EQ (words[1], "0");
    EXPECT_NEAR (words[2].getDoubleValue(), 0.5, 0.01);
    // Allows for one step of an 8-bit component: 128 / 255 twice adds up to 1.004.
    EXPECT_NEAR (words[0].getDoubleValue() + words[2].getDoubleValue(), 1.0, 0.005);
}

TEST (PdfVectorContext, EachGlyphIsOneSharedForm)
{
    testsupport::TempFolder temp;
    const auto w = pdftest::write (temp.file ("text.pdf"), 2, [] (juce::Graphics& g, int page)
    {
        g.setFont (20.0f);
        g.drawSingleLineText ("AB", 50, 100);

        if (page == 0)
        {
            g.drawSingleLineText ("AB", 50, 200);
            // Drawn only here. It leaves no operator on the page, yet the glyph still gets a form,
            // which makes the third one counted below.
            g.getInternalContext().drawGlyph (glyphOf (' '), juce::AffineTransform::translation (50, 300));
        }
    });
    ASSERT_TRUE (w.ok && w.problems.isEmpty()) << w.error << w.problems;

    // Forms A, B and the space; no fonts, no text operators.
    EXPECT_EQ (pdftest::count (w.bytes, "/Subtype /Form"), 3);
    EXPECT_EQ (pdftest::count (w.bytes, "/Font"), 0);
    const auto page0 = w.pageContent (0);
    // Searching backwards from position 0 can only match at the start. The expected text stops
    // before the x position of B, because the advance of A depends on the font. The colour is
    // written again for each glyph, and the font height of 20 is the scale in the matrix.
    EXPECT_EQ (page0.rfind ("0 0 0 rg /A100 gs\nq 20 0 0 20 50 100 cm /G0 Do Q\n0 0 0 rg /A100 gs\nq 20 0 0 20 ", 0), 0u) << page0;
    EXPECT_EQ (pdftest::count (page0, "/G0 Do Q\n"), 2);
    EXPECT_EQ (pdftest::count (page0, "/G1 Do Q\n"), 2);
    // Two lines of two letters; the space would have made it five.
    EXPECT_EQ (pdftest::count (page0, " Do Q\n"), 4);
    EXPECT_EQ (pdftest::count (w.pageContent (1), "/G0 Do Q\n"), 1);

    // A glyph's form holds its outline filled, in units of the font height; the space's is empty
    // with the unit box.
    const auto& formA = w.streams.at (8);
    // Object 8 is the form of A and object 10 that of the space. The numbers hold for this
    // document only: other pages or another order of drawing can move them.
    EXPECT_EQ (formA.substr (formA.size() - 4), "h\nf\n") << formA;
    EXPECT_EQ (w.streams.at (10), "");
    EXPECT_NE (w.bytes.find ("10 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode"), std::string::npos);

    // Finds object 8, then its /BBox, skips the seven characters of the opening and cuts the text
    // at the closing bracket, which leaves left, lower y, right and upper y.
    const auto box = juce::StringArray::fromTokens (juce::String (w.bytes.substr (w.bytes.find ("/BBox [", w.bytes.find ("8 0 obj\n")) + 7, 40)).upToFirstOccurrenceOf ("]", false, false), " ", "");
    ASSERT_EQ (box.size(), 4);
    EXPECT_LT (box[0].getDoubleValue(), box[2].getDoubleValue());
    EXPECT_LT (box[1].getDoubleValue(), box[3].getDoubleValue());
    EXPECT_GT (box[1].getDoubleValue(), -1.0);  // glyph units: the height is 1
    EXPECT_LT (box[3].getDoubleValue(), 1.0);
}

TEST (PdfVectorContext, EveryDrawnImageIsItsOwnObject)
{
    testsupport::TempFolder temp;
    const auto image = filledImage (6, 3, juce::Colours::green);
    const auto w = pdftest::write (temp.file ("images.pdf"), 1, [&image] (juce::Graphics& g, int)
    {
        g.drawImageAt (image, 0, 0);
        g.drawImageAt (image, 20, 0);
    });
    ASSERT_TRUE (w.ok && w.problems.isEmpty()) << w.error << w.problems;

    EXPECT_EQ (pdftest::count (w.bytes, "/Subtype /Image"), 2);
    // The same image drawn twice is stored twice with equal data, unlike glyphs, which share one
    // form.
    EXPECT_EQ (w.streams.at (6), w.streams.at (7));
    EXPECT_NE (w.pageContent (0).find ("/I0 Do\nQ\n"), std::string::npos);
    // The second matrix differs only in its x offset of 20; the y offset is 0 plus the image
    // height of 3.
    EXPECT_NE (w.pageContent (0).find ("6 0 0 -3 20 3 cm /I1 Do\nQ\n"), std::string::npos);
}

TEST (PdfVectorContext, TheClipIsTrackedForTheQueries)
{
    testsupport::TempFolder temp;
    // The flags start as the opposite of what is expected, so a query that was never made fails
    // the test instead of passing by chance.
    struct { bool outside = true, emptyAfter = false, nearInside = false, farInside = true; juce::Rectangle<int> bounds, excluded; } seen;

    const auto w = pdftest::write (temp.file ("clip.pdf"), 1, [&seen] (juce::Graphics& g, int)
    {
        auto& c = g.getInternalContext();
        c.saveState();
        c.clipToRectangle ({ 10, 10, 100, 100 });
        c.addTransform (juce::AffineTransform::scale (2.0f));
        // The bounds are reported in the scaled coordinates, so the clip from 10 to 110 becomes 5
        // to 55. Likewise the rectangle at 40 covers 80 to 100 on the page and lies inside, while
        // the one at 60 starts at 120, beyond the edge.
        seen.bounds = c.getClipBounds();
        seen.nearInside = c.clipRegionIntersects ({ 40, 40, 10, 10 });
        seen.farInside = c.clipRegionIntersects ({ 60, 60, 10, 10 });
        // Cuts only a corner off the clip. What remains still has the same bounding box, so the
        // reported bounds must not change.
        c.excludeClipRectangle ({ 0, 0, 20, 20 });
        seen.excluded = c.getClipBounds();
        // Brings back the full page and removes the scale; the next rectangle is meant in page
        // coordinates and must lie outside 595 by 842.
        c.restoreState();

        seen.outside = c.clipToRectangle ({ 700, 900, 10, 10 });
        seen.emptyAfter = c.isClipEmpty();
    });
    ASSERT_TRUE (w.ok && w.problems.isEmpty()) << w.error << w.problems;

    EXPECT_EQ (seen.bounds, juce::Rectangle<int> (5, 5, 50, 50));
    EXPECT_TRUE (seen.nearInside);
    EXPECT_FALSE (seen.farInside);
    EXPECT_EQ (seen.excluded, seen.bounds);
    EXPECT_FALSE (seen.outside);
    EXPECT_TRUE (seen.emptyAfter);
    // A clip that leaves nothing visible is still written, directly after the Q of the restored
    // state, so the file agrees with what the queries answered.
    EXPECT_NE (w.pageContent (0).find ("Q\n700 910 m\n700 900 l\n710 900 l\n710 910 l\nh\nW n\n"), std::string::npos) << w.pageContent (0);
}
