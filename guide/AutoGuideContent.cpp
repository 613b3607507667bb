/*
 * Shows one guide step in a dialog: a painted header, a scrolling body and a row of buttons.
 * show() builds the content, sizes it and hands it to the dialog; sizing runs resized(), which
 * fits the body to the viewport's width and to the height its content needs there. layoutAt() is
 * the one source of the body's geometry: measuring, painting and the area queries each call it
 * with a width, so what is drawn matches what was measured. A button click passes its callback to
 * AutoLook, which closes the window before running it.
 */
#include "guide/AutoGuideContent.h"

#include "core/Utf8.h"
#include "guide/AutoLook.h"
#include "guide/ManualFigures.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

namespace
{
    constexpr int headerHeight = 73;
    constexpr int footerHeight = 66;
    constexpr int scrollBarWidth = 12;

    // Text laid out in a width, top-left, wrapped at word breaks, and its height.
    struct Laid
    {
        juce::TextLayout layout;
        float height = 0.0f;

        Laid() = default;

        // The width is held at 1 or more because callers subtract margins and may pass a negative
        // one. The height is the bottom edge of the last wrapped line, or 0 when the layout has no
        // lines.
        Laid (const juce::String& text, const juce::Font& font, juce::Colour colour, float width)
        {
            juce::AttributedString s;
            s.append (text, font, colour);
            s.setJustification (juce::Justification::topLeft);
            s.setWordWrap (juce::AttributedString::byWord);
            layout.createLayout (s, std::max (1.0f, width));

            const int lines = layout.getNumLines();
            height = lines > 0 ? layout.getLine (lines - 1).getLineBoundsY().getEnd() : 0.0f;
        }

        void drawAt (juce::Graphics& g, float x, float y) const
        {
            layout.draw (g, { x, y, layout.getWidth(), height });
        }
    };

    juce::Font guideFont() { return juce::Font (18.0f, juce::Font::plain); }
    juce::Font headlineFont() { return juce::Font (18.0f, juce::Font::bold); }
    juce::Font lineFont() { return juce::Font (17.0f, juce::Font::plain); }
    juce::Font captionFont() { return juce::Font (12.5f, juce::Font::plain); }

    // The guide's scroll bar as one the installer notices: the guide runs on below the window's
    // height on small displays, and the program's faint overlay thumb would hide that it does.
    struct ScrollBarLook : juce::LookAndFeel_V4
    {
        void drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                            int thumbStart, int thumbSize, bool isMouseOver, bool) override
        {
            const auto track = juce::Rectangle<int> (x, y, width, height).toFloat();
            // A quarter of the thickness comes off each side: a bar 12 wide draws a track 6 wide
            // with a radius of 3, so its ends are full half circles.
            const auto along = isVertical ? track.reduced (static_cast<float> (width) * 0.25f, 2.0f)
                                          : track.reduced (2.0f, static_cast<float> (height) * 0.25f);
            const float radius = std::min (along.getWidth(), along.getHeight()) / 2.0f;
            g.setColour (Palette::outline);
            g.fillRoundedRectangle (along, radius);

            const auto thumb = isVertical ? along.withY (static_cast<float> (y + thumbStart)).withHeight (static_cast<float> (thumbSize))
                                          : along.withX (static_cast<float> (x + thumbStart)).withWidth (static_cast<float> (thumbSize));
            g.setColour (isMouseOver ? Palette::brightText : Palette::labelText);
            g.fillRoundedRectangle (thumb.reduced (isVertical ? 0.0f : 2.0f, isVertical ? 2.0f : 0.0f), radius);
        }
    };
}

//==================================================================================================
// Where everything of the body lies at one width: the verdict box first, then the guide text, the
// figure and its caption, each text wrapped to the width so that none is cut.
struct AutoGuideContent::Layout
{
    float width = 0.0f;      // of the text, figure and box: the body's less 24 on either side

    juce::Rectangle<float> box;
    Laid headline;
    float headlineY = 0.0f;
    std::vector<Laid> lines;
    std::vector<float> lineY;

    Laid text;
    float textY = 0.0f;

    juce::Rectangle<int> figure;
    Laid caption;
    float captionY = 0.0f;

    float height = 0.0f;

    // The box starts at left and its lines at lineLeft, 16 further in. layoutAt() wraps them to
    // the box width less 32, which leaves the same 16 at the right; changing one means changing
    // the other.
    static constexpr float left = 24.0f;
    static constexpr float lineLeft = 40.0f;
};

// Runs a cursor y down the body, each part starting below the one before. Nothing is cached, so a
// call wraps all the text again. Without a verdict the box stays empty, which Body::paint() takes
// as nothing to draw.
AutoGuideContent::Layout AutoGuideContent::layoutAt (int bodyWidth) const
{
    Layout l;
    // 24 on either side: a body 1008 wide gives 960. Below 48 it stays at 0 rather than going
    // negative.
    const float d = static_cast<float> (std::max (0, bodyWidth - 48));
    l.width = d;
    float y = 12.0f;

    if (showsVerdict())
    {
        const auto colour = AutoLook::stateColour (verdict.state);
        l.headline = Laid (verdict.headline, headlineFont(), colour, d - 28.0f);
        l.headlineY = y + 12.0f;
        // A second cursor for the inside of the box, still in body coordinates, which is why y is
        // subtracted when the box gets its height.
        float inner = l.headlineY + l.headline.height;

        if (! verdict.lines.isEmpty())
            inner += 10.0f;

        // Each line wraps inside the box: the longest channel names with their values stay whole.
        for (const auto& line : verdict.lines)
        {
            l.lines.emplace_back (u8 ("· ") + line, lineFont(), Palette::brightText, std::max (1.0f, d - 32.0f));
            l.lineY.push_back (inner);
            inner += l.lines.back().height + 8.0f;
        }

        // Each line already left 8 below itself, so 4 more makes a bottom padding of 12, the same
        // as under a headline without lines.
        l.box = { Layout::left, y, d, inner + (verdict.lines.isEmpty() ? 12.0f : 4.0f) - y };
        y = l.box.getBottom() + 20.0f;
    }

    l.text = Laid (juce::String::fromUTF8 (step->guide), guideFont(), Palette::brightText, d);
    l.textY = y;
    y += l.text.height + 14.0f;

    if (step->showFigure)
    {
        // Rounded to whole pixels for the figure's drawing; the caption is then placed from the
        // rounded bottom, not from y. With the 14 already added after the text, the figure starts
        // about 26 below it.
        l.figure = juce::Rectangle<float> (Layout::left, y + 12.0f, d, static_cast<float> (ManualFigures::height (step->figure, static_cast<int> (d))))
                       .toNearestInt();
        y = static_cast<float> (l.figure.getBottom()) + 8.0f;
        l.caption = Laid (ManualFigures::caption (step->figure), captionFont(), Palette::hintText, d);
        l.captionY = y;
        y += l.caption.height;
    }

    l.height = y + 20.0f;
    return l;
}

//==================================================================================================
void AutoGuideContent::show (const AutoFlow::Step& step, int index, int total, AutoFlow::Verdict verdict, AutoFlow::GuideButtons buttons,
                             std::function<void()> onPrimary, std::function<void()> onSecondary, std::function<void()> onBack)
{
    // The primary display is dereferenced below, so this check must come first. When it returns
    // here, none of the callbacks runs.
    if (! AutoLook::canOpenWindows())
        return;

    auto content = std::make_unique<AutoGuideContent> (step, index, total, std::move (verdict), std::move (buttons), std::move (onPrimary),
                                                       std::move (onSecondary), std::move (onBack));
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Must come before the launch: the dialog takes its first size from its content.
    content->setSize (sizeFor (display->userArea).getWidth(), sizeFor (display->userArea).getHeight());

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = u8 ("AUTO 모드 안내");
    options.dialogBackgroundColour = AutoLook::windowBackground;
    // Ownership passes to the options here and on to the window at launch, so content must not be
    // used after this line.
    options.content.setOwned (content.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.launchAsync();
}

juce::Rectangle<int> AutoGuideContent::sizeFor (juce::Rectangle<int> userArea)
{
    // The limits win over the user area: 1280 by 680 gives 1020 by 600, while 640 by 480 gives 760
    // by 500, larger than the area itself.
    return { juce::jlimit (760, 1020, userArea.getWidth() - 60), juce::jlimit (500, 860, userArea.getHeight() - 80) };
}

// The step is kept by address, not copied, so it must outlive the window. The verdict and
// callbacks are moved in and belong to the content.
AutoGuideContent::AutoGuideContent (const AutoFlow::Step& s, int i, int t, AutoFlow::Verdict v, AutoFlow::GuideButtons buttons,
                                    std::function<void()> primary, std::function<void()> secondary, std::function<void()> back)
    : onPrimary (std::move (primary)), onSecondary (std::move (secondary)), onBack (std::move (back)),
      step (&s), index (i), total (t), verdict (std::move (v)), scrollBarLook (std::make_unique<ScrollBarLook>())
{
    // False because the body is a member: the viewport must not delete it.
    viewport.setViewedComponent (&body, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarWidth);
    viewport.getVerticalScrollBar().setLookAndFeel (scrollBarLook.get());
    addAndMakeVisible (viewport);

    primaryButton.setButtonText (buttons.primary.text);
    styleAccentButton (primaryButton);
    secondaryButton.setButtonText (buttons.secondary.text);
    AutoLook::styleSecondaryButton (secondaryButton);
    backButton.setButtonText (buttons.back.has_value() ? buttons.back->text : juce::String());
    AutoLook::styleSecondaryButton (backButton);

    // Takes a pointer to the member, not its value, so the callback is read at the click and a
    // later change to the public field counts. closeWindowThen() gets its own copy, which survives
    // the deletion of this content.
    const auto hookUp = [this] (juce::TextButton& b, std::function<void()> AutoGuideContent::* callback)
    {
        b.onClick = [this, callback] { AutoLook::closeWindowThen (*this, this->*callback); };
    };
    hookUp (primaryButton, &AutoGuideContent::onPrimary);
    hookUp (secondaryButton, &AutoGuideContent::onSecondary);
    hookUp (backButton, &AutoGuideContent::onBack);

    addAndMakeVisible (primaryButton);
    addAndMakeVisible (secondaryButton);
    addChildComponent (backButton);
    // Set before the first sizing, since resized() reserves room for this button only when it is
    // visible.
    backButton.setVisible (buttons.back.has_value());
}

AutoGuideContent::~AutoGuideContent()
{
    // The scroll bar does not own its look, so it lets go of it before the members are destroyed.
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    // The body is declared after the viewport and so is destroyed before it; detaching it first
    // keeps the viewport from dealing with a view that is going.
    viewport.setViewedComponent (nullptr, false);
}

bool AutoGuideContent::showsVerdict() const
{
    // An unknown state with a headline still gets a box, in the colour for unknown.
    return verdict.state != AutoFlow::Verdict::Unknown || verdict.headline.isNotEmpty();
}

int AutoGuideContent::bodyHeight (int bodyWidth) const
{
    // Rounded up so that the last fraction of a pixel is not cut: 612.3 needs 613.
    return static_cast<int> (std::ceil (layoutAt (bodyWidth).height));
}

void AutoGuideContent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (AutoLook::windowBackground);

    // c is the height for both header texts and r the first row's share. Normally 48 splits into
    // 20 and 28, ending at 60, 12 above the rule. At a height of 50, c is 26 and the title gets 6;
    // at 24 or less both are 0.
    const int c = std::max (0, h < 72 ? h - 24 : 48);
    const int r = std::min (c, 20);

    g.setColour (Palette::accent);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (u8 ("단계 ") + juce::String (index + 1) + " / " + juce::String (total) + (step->required ? u8 ("   ·   필수") : juce::String()),
                juce::Rectangle<int> (22, 12, std::max (0, w - 44), r), juce::Justification::centredLeft, true);

    g.setColour (Palette::brightText);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 (step->title), juce::Rectangle<int> (22, 12 + r, std::max (0, w - 44), c - r),
                juce::Justification::centredLeft, true);

    g.setColour (Palette::outline);
    // The rule fills the last pixel row of the 73 high header, so the viewport starts directly
    // below it.
    g.fillRect (0, 72, w, 1);
}

void AutoGuideContent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int header = std::min (h, headerHeight);
    // The header takes its height first, then the footer, and the viewport gets the rest, never
    // less than 0: at a height of 100 that is 73, 27 and 0.
    const int footer = std::min (h - header, footerHeight);
    viewport.setBounds (0, header, w, h - header - footer);

    // The order of the cuts sets the places: primary at the far right, back beside it, secondary
    // at the left. At the least width of 760 the row is 716 wide and the three buttons with two
    // gaps need 600.
    auto row = juce::Rectangle<int> (22, h - footerHeight + 12, std::max (0, w - 44), footerHeight - 24);
    primaryButton.setBounds (row.removeFromRight (190));
    row.removeFromRight (10);

    if (backButton.isVisible())
    {
        backButton.setBounds (row.removeFromRight (200));
        row.removeFromRight (10);
    }

    secondaryButton.setBounds (row.removeFromLeft (190));

    // The scroll bar's width is taken off whether or not the bar shows, so the wrapping, and with
    // it the height, does not depend on the bar.
    const int bodyWidth = std::max (0, w - scrollBarWidth);
    body.setSize (bodyWidth, bodyHeight (bodyWidth));
}

//==================================================================================================
juce::Rectangle<float> AutoGuideContent::Body::verdictBox() const
{
    return owner.layoutAt (getWidth()).box;
}

juce::Rectangle<int> AutoGuideContent::Body::figureArea() const
{
    return owner.layoutAt (getWidth()).figure;
}

void AutoGuideContent::Body::paint (juce::Graphics& g)
{
    const auto& step = *owner.step;
    // Laid out at the body's present width, the one resized() measured the height for.
    const auto l = owner.layoutAt (getWidth());

    if (! l.box.isEmpty())
    {
        const auto colour = AutoLook::stateColour (owner.verdict.state);
        const auto& box = l.box;
        // The fill has an alpha of 31 of 255, about 12 percent, and the outline 140, about 55
        // percent, so both keep the state's hue while the text stays readable.
        g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x1f)));
        g.fillRoundedRectangle (box, 12.0f);
        g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x8c)));
        g.drawRoundedRectangle ({ box.getX() + 0.5f, box.getY() + 0.5f, std::max (0.0f, box.getWidth() - 1.0f), std::max (0.0f, box.getHeight() - 1.0f) },
                                12.0f, 1.2f);

        // 38 is 14 inside the box's left edge; the headline was wrapped to the box width less 28,
        // leaving 14 at the right too.
        l.headline.drawAt (g, 38.0f, l.headlineY);

        // lines and lineY are filled together in layoutAt(), so one index serves both.
        for (size_t i = 0; i < l.lines.size(); ++i)
            l.lines[i].drawAt (g, Layout::lineLeft, l.lineY[i]);
    }

    l.text.drawAt (g, Layout::left, l.textY);

    // The same condition as in layoutAt(): without a figure its area and caption were never set.
    if (step.showFigure)
    {
        ManualFigures::draw (g, step.figure, l.figure);
        l.caption.drawAt (g, Layout::left, l.captionY);
    }
}
