/*
 * Shows the manual as a contents list beside one scrolling page. A chapter is a run of typed
 * blocks, and renderChapter walks them with a running y: with no Graphics it only measures, with
 * one it also draws, so both passes share the same positions. Choosing a chapter stores its index,
 * fetches the screen pictures it lacks through capturePanel, and then sizes the page from the
 * measured height. Pictures stay in shots under their key, so a chapter opened again reuses them.
 * A change of the panel's size wraps the text anew and measures again.
 */
#include "help/ManualPanel.h"

#include "core/Utf8.h"
#include "guide/ManualFigures.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
// The text of paragraphs, steps and boxes; the accent of a note box and of the marks on a picture.
const auto bodyText = Palette::labelText;
const auto noteAccent = Palette::target;

// One text in one font and colour, wrapped to a width (at least 40), top-left, 5.5 px between lines.
juce::TextLayout layoutText (const juce::String& text, float fontHeight, bool bold, juce::Colour colour, int width)
{
    juce::AttributedString attributed;
    attributed.append (text, juce::Font (fontHeight, bold ? juce::Font::bold : juce::Font::plain), colour);
    attributed.setLineSpacing (5.5f);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    // The huge height limit keeps long text from being cut off; the real height is read from the
    // finished layout.
    layout.createLayout (attributed, static_cast<float> (std::max (width, 40)), 10000000.0f);
    return layout;
}

// Drops the fraction, so 41.8 becomes 41. The gap added after a block is several pixels and
// absorbs the difference.
int heightOf (const juce::TextLayout& layout)
{
    return static_cast<int> (layout.getHeight());
}

// Accepts a null Graphics so that the measuring pass can run the same calls as the drawing pass.
void drawLayout (juce::Graphics* g, const juce::TextLayout& layout, int x, int y)
{
    if (g != nullptr)
        layout.draw (*g, { static_cast<float> (x), static_cast<float> (y), layout.getWidth(), layout.getHeight() });
}

// The font height equals the radius, so the number takes up about half the disc's height: 11 px
// text in a 22 px disc.
void numberDisc (juce::Graphics& g, juce::Point<float> centre, float radius, int number, juce::Colour colour)
{
    const auto circle = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setColour (colour);
    g.fillEllipse (circle);
    // The cast selects the 0 to 255 overload of withAlpha; a plain integer would be ambiguous
    // between that and the 0.0 to 1.0 overload. 0xe6 is 230 of 255, about 90 % opaque.
    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0xe6)));
    g.drawEllipse (circle, 1.4f);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (radius, juce::Font::bold));
    g.drawText (juce::String (number), circle.toNearestInt(), juce::Justification::centred, false);
}

void setUpViewport (juce::Viewport& viewport, int thickness)
{
    // Vertical scrolling only: the viewed components are sized to fit the viewport's width, so
    // nothing needs to move sideways.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (thickness);
}
} // namespace

//==================================================================================================
ManualPanel::ManualPanel()
{
    buildChapters();

    for (int i = 0; i < static_cast<int> (chapters.size()); ++i)
    {
        // tocButtons owns the button. Its index in the array equals the chapter's index, which
        // selectChapter and resized rely on.
        auto* button = tocButtons.add (new juce::TextButton (chapters[static_cast<size_t> (i)].title));
        // A click flips the button's own state, so clicking the open chapter would switch its
        // highlight off; selectChapter then sets all the states again and restores it.
        button->setClickingTogglesState (true);
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::buttonOnColourId, Palette::accent.withAlpha (static_cast<juce::uint8> (0x38)));
        button->setColour (juce::TextButton::textColourOffId, bodyText);
        button->setColour (juce::TextButton::textColourOnId, Palette::brightText);
        button->setToggleState (i == 0, juce::dontSendNotification);
        button->onClick = [this, i] { selectChapter (i); };
        tocList.addAndMakeVisible (button);
    }

    setUpViewport (tocViewport, 10);
    // The false leaves ownership with this panel: tocList is a member and must not be deleted by
    // the viewport. The same holds for content below.
    tocViewport.setViewedComponent (&tocList, false);
    addAndMakeVisible (tocViewport);

    setUpViewport (contentViewport, 12);
    contentViewport.setViewedComponent (&content, false);
    addAndMakeVisible (contentViewport);
}

ManualPanel::~ManualPanel()
{
    // Detaches the viewed members first, so that tearing down the viewports doesn't depend on the
    // order in which the members are declared.
    contentViewport.setViewedComponent (nullptr, false);
    tocViewport.setViewedComponent (nullptr, false);
}

juce::String ManualPanel::noPictureMessage()
{
    // Two lines of text, matching the limit of two lines given to drawFittedText where this is
    // shown.
    return u8 ("화면 그림을 준비하지 못했습니다.\n사이드바에서 해당 메뉴를 직접 열어 확인하세요.");
}

//==================================================================================================
// Blocks

ManualPanel::Block ManualPanel::title (const juce::String& text)     { Block b; b.kind = Title; b.text = text; return b; }
ManualPanel::Block ManualPanel::heading (const juce::String& text)   { Block b; b.kind = Heading; b.text = text; return b; }
ManualPanel::Block ManualPanel::paragraph (const juce::String& text) { Block b; b.kind = Paragraph; b.text = text; return b; }
// Stores the items without numbers; renderChapter counts from 1 within each block.
ManualPanel::Block ManualPanel::steps (const juce::StringArray& items) { Block b; b.kind = Steps; b.items = items; return b; }
ManualPanel::Block ManualPanel::note (const juce::String& text)      { Block b; b.kind = Note; b.text = text; return b; }
ManualPanel::Block ManualPanel::example (const juce::String& text)   { Block b; b.kind = Example; b.text = text; return b; }
ManualPanel::Block ManualPanel::figureBlock (int kind)               { Block b; b.kind = Figure; b.figure = kind; return b; }

// The order of the callouts gives the numbers used both on the picture and in the list below it. A
// block with an empty key is passed over by prepareShots and shows the message in place of a
// picture.
ManualPanel::Block ManualPanel::shot (const juce::String& key, std::vector<Callout> callouts)
{
    Block b;
    b.kind = Shot;
    b.key = key;
    b.callouts = std::move (callouts);
    return b;
}

// Reads help text line by line into blocks. "[A]" makes a heading, a digit with ")" makes a step,
// other lines gather into a paragraph, and a blank line closes what is open. The lines "[A]", "1)
// x", "2) y", "", "z" give the heading A, one Steps block with x and y, and the paragraph z.
// Starting a step closes the paragraph and the reverse, so only one of the two buffers holds text
// at a time and the blocks keep the order of the source. Null text gives no blocks.
std::vector<ManualPanel::Block> ManualPanel::parseHelpText (const char* text)
{
    std::vector<Block> blocks;
    juce::String pendingParagraph;
    juce::StringArray pendingSteps;
    // Stays set until the next line that starts with "[". Meanwhile numbered lines count as
    // ordinary text, and a blank line splits the tip into separate note boxes.
    bool inTip = false;

    const auto flushSteps = [&]
    {
        if (! pendingSteps.isEmpty())
            blocks.push_back (steps (pendingSteps));
        pendingSteps.clear();
    };

    // Reads inTip at the moment of flushing, so pending text must be flushed before that flag
    // changes.
    const auto flushParagraph = [&]
    {
        const auto trimmed = pendingParagraph.trim();
        if (trimmed.isNotEmpty())
            blocks.push_back (inTip ? note (trimmed) : paragraph (trimmed));
        pendingParagraph.clear();
    };

    // Line feed, carriage return or both end a line.
    const auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (text == nullptr ? "" : text)
                                                         .replace ("\r\n", "\n").replace ("\r", "\n"));

    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();

        if (line.isEmpty())
        {
            flushSteps();
            flushParagraph();
        }
        else if (line.startsWithChar ('['))
        {
            // Both flushes come before inTip is updated; otherwise a paragraph before a tip would
            // turn into a note, and the last text of a tip into a paragraph.
            flushSteps();
            flushParagraph();
            inTip = line.startsWith (u8 ("[팁]"));

            // "[A] b" gives the label A. Without a closing bracket the whole rest of the line
            // becomes the label and there is no body text.
            const auto label = line.upToFirstOccurrenceOf ("]", false, false).substring (1);
            // The tip's label is dropped because a note box draws a heading of its own.
            if (! inTip)
                blocks.push_back (heading (label));

            // Text after the bracket opens the paragraph, and the lines that follow are joined to
            // it.
            if (line.contains ("]"))
                pendingParagraph = line.fromFirstOccurrenceOf ("]", false, false).trim();
        }
        else if (! inTip && line.length() >= 3 && juce::CharacterFunctions::isDigit (line[0]) && line[1] == ')')
        {
            flushParagraph();
            // The typed digit is discarded, as the page numbers steps by position; a list that
            // resumes after a blank line is a new block and starts at 1 again. The test above
            // accepts one digit before the bracket, so "10) x" is read as paragraph text.
            pendingSteps.add (line.fromFirstOccurrenceOf (")", false, false).trim());
        }
        else
        {
            flushSteps();
            // Keeps the source's line breaks inside a paragraph instead of running the lines
            // together.
            pendingParagraph = pendingParagraph.isEmpty() ? line : pendingParagraph + "\n" + line;
        }
    }

    // The last block usually has no blank line after it to close it.
    flushSteps();
    flushParagraph();
    return blocks;
}

//==================================================================================================
// Pictures and chapters

void ManualPanel::prepareShots (const Chapter& chapter)
{
    // Without a capture callback nothing is stored, so the keys stay open and a later call can
    // still fetch them.
    if (! capturePanel)
        return;

    for (const auto& block : chapter.blocks)
    {
        if (block.kind != Shot || block.key.isEmpty() || shots.count (block.key) != 0)
            continue;

        // The labels tell the capture which controls to locate; renderChapter looks up the
        // returned marks by the same texts.
        juce::StringArray labels;
        for (const auto& callout : block.callouts)
            labels.add (callout.label);

        // Stored whatever it holds: a screen that could not be pictured is not asked again.
        shots[block.key] = capturePanel (block.key, shotWidth, shotHeight, labels);
    }
}

void ManualPanel::selectChapter (int index)
{
    // An index out of range leaves the current page untouched.
    if (index < 0 || index >= static_cast<int> (chapters.size()))
        return;

    currentChapter = index;

    // Sets each button, so exactly one is lit, and sends no notification, so these changes don't
    // act as further clicks.
    for (int i = 0; i < tocButtons.size(); ++i)
        tocButtons[i]->setToggleState (i == index, juce::dontSendNotification);

    // The pictures have to be in shots before the repaint below, or the page would first show the
    // message instead.
    prepareShots (chapters[static_cast<size_t> (index)]);
    contentViewport.setViewPosition (0, 0);
    sizeContent();
    // Two chapters can measure the same size, in which case setSize changes nothing and would not
    // trigger a repaint.
    content.repaint();
}

//==================================================================================================
// Layout and painting

void ManualPanel::sizeContent()
{
    // Leaves out the 12 px scroll bar and 8 px of spare room, so text doesn't run under the bar: a
    // 700 px viewport gives a 680 px page.
    const auto width = std::max (200, contentViewport.getWidth() - 12 - 8);
    // The measuring pass supplies the height; a short chapter is stretched to fill the viewport.
    content.setSize (width, std::max (renderChapter (nullptr, width), contentViewport.getHeight()));
}

void ManualPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto t = std::min (w, tocWidth);

    // Reserves up to 36 px above the list for its caption. At a height of 600 the list starts at y
    // = 40 and is 556 px high, ending at the card's lower edge of 596.
    const auto hh = std::max (0, h - 8);
    const auto m = std::min (hh, 36);
    tocViewport.setBounds (12, 4 + m, std::max (0, t - 24), std::max (0, hh - m));

    const auto listWidth = std::max (50, tocViewport.getWidth() - 10);
    // Rows are 34 px apart and buttons 32 px high, which leaves a 2 px gap. With 35 chapters the
    // list is 34 * 35 + 8 = 1198 px high and scrolls.
    tocList.setSize (listWidth, 34 * tocButtons.size() + 8);
    for (int i = 0; i < tocButtons.size(); ++i)
        tocButtons[i]->setBounds (0, 34 * i, listWidth, 32);

    contentViewport.setBounds (t + 10, 10, std::max (0, w - t - 20), std::max (0, h - 20));

    // Waits for the first layout with a real width and runs once; after that, selectChapter
    // fetches pictures as chapters are opened.
    if (! shotsPrepared && w > 0 && ! chapters.empty())
    {
        prepareShots (chapters[static_cast<size_t> (std::clamp (currentChapter, 0, static_cast<int> (chapters.size()) - 1))]);
        shotsPrepared = true;
    }

    // Runs on each resize, since a new width wraps the text differently and changes the page's
    // height.
    sizeContent();
}

void ManualPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The same limit as in resized, so that the cards lie behind the viewports placed there.
    const auto t = std::min (w, tocWidth);

    g.fillAll (Palette::background);

    const auto card = [&g] (juce::Rectangle<float> area)
    {
        g.setColour (Palette::cardFill);
        g.fillRoundedRectangle (area, 16.0f);
        g.setColour (Palette::outlineSoft);
        // Moving the outline in by half a pixel puts the 1 px line fully on one row of pixels
        // instead of blurring it over two.
        g.drawRoundedRectangle (area.reduced (0.5f), 16.0f, 1.0f);
    };

    card ({ 4.0f, 4.0f, static_cast<float> (std::max (0, t - 8)), static_cast<float> (std::max (0, h - 8)) });

    g.setColour (Palette::hintText);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (u8 ("목차"), juce::Rectangle<int> (18, 12, std::max (0, t - 36), 18), juce::Justification::centredLeft, false);

    card ({ static_cast<float> (t + 4), 4.0f, static_cast<float> (std::max (0, w - t - 8)), static_cast<float> (std::max (0, h - 8)) });
}

// Returns the height of the current chapter at the given width. Drawing is guarded by g, while
// each change of y happens in both passes; a y step made only when drawing would make the page
// taller or shorter than measured.
int ManualPanel::renderChapter (juce::Graphics* g, int width)
{
    if (chapters.empty())
        return 0;

    const auto& chapter = chapters[static_cast<size_t> (std::clamp (currentChapter, 0, static_cast<int> (chapters.size()) - 1))];

    // 18 px above and 24 px below, the same result the walk would give with no blocks.
    if (chapter.blocks.empty())
        return 42;

    // The side margins are 22 px each. Numbered text starts at x = 56 and box text at x = 36, so
    // their widths are 34 and 28 px less than d: a page of 680 gives d = 636, wl = 602 and wb =
    // 608. Below the limit, d stays at 120 and the others at 86 and 92, which keeps the same
    // differences.
    const bool wide = width - 44 > 120;
    const int d = std::max (width - 44, 120);
    const int wl = wide ? width - 78 : 86;
    const int wb = wide ? width - 72 : 92;
    int y = 18;

    const auto numberedLine = [&] (const juce::String& text, float fontHeight, int number, juce::Colour discColour)
    {
        const auto layout = layoutText (text, fontHeight, false, bodyText, wl);
        drawLayout (g, layout, 56, y);
        // The disc reaches from y to y + 22 and from x = 23 to 45, clear of the text at 56.
        if (g != nullptr)
            numberDisc (*g, { 34.0f, static_cast<float> (y + 11) }, 11.0f, number, discColour);
        y += heightOf (layout) + 8;
    };

    for (const auto& block : chapter.blocks)
    {
        switch (block.kind)
        {
            case Title:
            {
                const auto layout = layoutText (block.text, 26.0f, true, Palette::brightText, d);
                const auto h = heightOf (layout);
                drawLayout (g, layout, 22, y);
                if (g != nullptr)
                {
                    g->setColour (Palette::accent.withAlpha (static_cast<juce::uint8> (0x8c)));
                    g->fillRect (22, y + h + 8, std::min (d, 120), 3);
                }
                // Covers the text, 8 px of space, the 3 px bar and 15 px below it.
                y += h + 26;
                break;
            }

            case Heading:
            {
                const auto layout = layoutText (block.text, 19.0f, true, Palette::accent, d);
                drawLayout (g, layout, 22, y + 8);
                // 8 px above the heading, as used in the line before, and 10 px below it.
                y += heightOf (layout) + 18;
                break;
            }

            case Paragraph:
            {
                const auto layout = layoutText (block.text, 16.0f, false, bodyText, d);
                drawLayout (g, layout, 22, y);
                y += heightOf (layout) + 14;
                break;
            }

            case Steps:
            {
                for (int i = 0; i < block.items.size(); ++i)
                    numberedLine (block.items[i], 16.0f, i + 1, Palette::accent.withAlpha (static_cast<juce::uint8> (0xd9)));
                y += 8;
                break;
            }

            case Note:
            case Example:
            {
                const auto boxAccent = block.kind == Note ? noteAccent : Palette::good;
                const auto heading = layoutText (block.kind == Note ? u8 ("알아두기") : u8 ("예시"), 15.5f, true, boxAccent, wb);
                const auto body = layoutText (block.text, 15.5f, false, bodyText, wb);
                // The heights are added before the fraction is dropped, so only one rounding loss
                // enters the box height. The 34 px are 14 above, 6 between heading and body, and
                // 14 below; the later step of u + 50 adds 16 px after the box.
                const auto u = static_cast<int> (heading.getHeight() + body.getHeight());
                const auto boxHeight = u + 34;

                if (g != nullptr)
                {
                    g->setColour (boxAccent.withAlpha (static_cast<juce::uint8> (0x1a)));
                    g->fillRoundedRectangle (juce::Rectangle<int> (22, y, d, boxHeight).toFloat(), 12.0f);
                    g->setColour (boxAccent.withAlpha (static_cast<juce::uint8> (0xd9)));
                    g->fillRoundedRectangle (juce::Rectangle<int> (22, y, 4, boxHeight).toFloat(), 2.0f);
                    heading.draw (*g, { 36.0f, static_cast<float> (y + 14), heading.getWidth(), heading.getHeight() });
                    body.draw (*g, { 36.0f, static_cast<float> (y + 14) + heading.getHeight() + 6.0f, body.getWidth(), body.getHeight() });
                }

                y += u + 50;
                break;
            }

            case Figure:
            {
                // The height is asked for at the same width in both passes, since the caption and
                // the blocks below are placed from it.
                const auto fh = ManualFigures::height (block.figure, d);
                if (g != nullptr)
                    ManualFigures::draw (*g, block.figure, { 22, y, d, fh });

                const auto caption = layoutText (ManualFigures::caption (block.figure), 13.0f, false, Palette::hintText, d);
                drawLayout (g, caption, 22, y + fh + 6);
                y += fh + heightOf (caption) + 26;
                break;
            }

            case Shot:
            {
                const auto pw = std::min (d, 1040);
                // Follows the proportions of the capture and not those of the image received, so
                // the page has the same height whether or not a picture was made.
                const auto ph = static_cast<int> (std::lround (pw * static_cast<double> (shotHeight) / shotWidth));
                const juce::Rectangle<int> area (22, y, pw, ph);

                const auto found = shots.find (block.key);
                // An entry may exist with an invalid image, because failed captures are stored
                // too; both cases lead to the message.
                const bool hasPicture = found != shots.end() && found->second.image.isValid();

                if (g != nullptr)
                {
                    if (hasPicture)
                    {
                        g->setOpacity (1.0f); // images take the opacity of the colour set last
                        g->drawImage (found->second.image, area.toFloat());
                    }
                    else
                    {
                        g->setColour (Palette::secondaryFill);
                        g->fillRoundedRectangle (area.toFloat(), 12.0f);
                        g->setColour (Palette::hintText);
                        g->setFont (juce::Font (16.0f));
                        g->drawFittedText (noPictureMessage(), area, juce::Justification::centred, 2);
                    }

                    g->setColour (Palette::outline);
                    g->drawRoundedRectangle (22.5f, static_cast<float> (y) + 0.5f, static_cast<float> (pw - 1), static_cast<float> (ph - 1), 12.0f, 1.0f);

                    if (hasPicture)
                    {
                        // Marks are in the capture's pixels, and this factor brings them to the
                        // drawn size. One factor serves both directions because ph keeps the
                        // proportions.
                        const auto s = static_cast<float> (pw) / static_cast<float> (shotWidth);

                        for (size_t i = 0; i < block.callouts.size(); ++i)
                        {
                            const auto mark = found->second.marks.find (block.callouts[i].label);
                            // Skipping a mark doesn't shift the others: the number comes from i,
                            // so a disc on the picture still matches its line below.
                            if (mark == found->second.marks.end() || mark->second.getWidth() <= 0 || mark->second.getHeight() <= 0)
                                continue;

                            const auto r = mark->second.toFloat();
                            // The ring stands 2 px outside the control on each side. With s = 0.5,
                            // a mark at x = 100 and 50 wide starts at 22 + 50 - 2 = 70 and is 29
                            // wide.
                            const juce::Rectangle<float> ring (22.0f + r.getX() * s - 2.0f, static_cast<float> (y) + r.getY() * s - 2.0f,
                                                               std::max (0.0f, r.getWidth() * s + 4.0f), std::max (0.0f, r.getHeight() * s + 4.0f));
                            g->setColour (noteAccent);
                            g->drawRoundedRectangle (ring, 8.0f, 2.0f);
                            numberDisc (*g, ring.getTopLeft(), 13.0f, static_cast<int> (i) + 1, noteAccent);
                        }
                    }
                }

                y += ph + 12;

                // Lists the callouts even when the picture or a mark is absent, so the
                // explanations stay readable on their own.
                for (size_t i = 0; i < block.callouts.size(); ++i)
                    numberedLine ("\"" + block.callouts[i].label + "\"  -  " + block.callouts[i].text, 15.5f, static_cast<int> (i) + 1,
                                  noteAccent.withAlpha (static_cast<juce::uint8> (0xe6)));

                y += 12;
                break;
            }
        }
    }

    // Adds the bottom margin; sizeContent uses the result as the page's height.
    return y + 24;
}
