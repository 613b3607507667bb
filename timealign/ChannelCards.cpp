/*
 * Draws a row of equally wide status cards and turns mouse events on them into callbacks that
 * carry a card's id. The owner supplies data through setCards, setMeasuring and setProgress;
 * painting reads it back through shownState, where the measured id overrides a card's own record.
 * The measured card is found by id, not by index, so the mark survives a new card list. While a
 * measurement is animated, the ticker calls tick, which moves the light's phase and asks for a
 * repaint. Painting and hit testing share cardWidth and gap and must stay in step.
 */
#include "timealign/ChannelCards.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    const juce::Colour redBorder { 0x8cff5d6c };
    const juce::Colour plainBorder { 0xb22a3644 };
    const juce::Colour doneBar { 0x993ddc97 };
    constexpr float cornerRadius = 12.0f;
    // Also the divisor of the light's fade in paintCard, so the brightest segment keeps alpha 0.9
    // if this count changes.
    constexpr int lightSegments = 28;
    constexpr float lightShare = 0.22f;       // of the outline's length
    constexpr float lightTolerance = 0.6f;    // flattening of the outline when it is measured

    juce::Font monoFont (float height, int style = juce::Font::plain)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
    }

    juce::Font badgeFont() { return juce::Font (11.0f, juce::Font::bold); }

    // The distance box's width for the "≈0.00 m" of a car.
    constexpr float distanceBoxWidth = 52.0f;

    // Relies on Waiting being the lowest and Overload the highest value of State; a state added
    // after Overload is drawn as waiting until this bound moves.
    bool isKnownState (int state) noexcept { return state >= ChannelCards::Waiting && state <= ChannelCards::Overload; }

    // The half-pixel inset centres a 1 px stroke on pixel centres for a card at whole coordinates:
    // a card 100 wide at x 8 gets a border 99 wide at x 8.5. The running light follows the same
    // outline.
    juce::Rectangle<float> borderRect (juce::Rectangle<float> card) noexcept
    {
        return { card.getX() + 0.5f, card.getY() + 0.5f, std::max (0.0f, card.getWidth() - 1.0f),
                 std::max (0.0f, card.getHeight() - 1.0f) };
    }
}

// The callback captures this. The ticker is declared after the data that tick reads, so it is
// destroyed before that data.
ChannelCards::ChannelCards()
    : ticker (*this, [this] (double dt) { return tick (dt); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChannelCards::setCards (std::vector<Card> newCards)
{
    cards = std::move (newCards);

    // A shorter list can leave the hover index past its end. An index still in range is kept until
    // the next mouse event corrects it.
    if (hoverIndex >= static_cast<int> (cards.size()))
        hoverIndex = -1;

    repaint();
}

void ChannelCards::setMeasuring (const juce::String& id)
{
    // Setting the same id again must not throw away the progress of the sweep in hand.
    if (id == measuringId)
        return;

    measuringId = id;
    progress = 0.0f;

    // The ticker is not stopped here: once the id is empty, the next tick returns false. The phase
    // is not reset either, so the light goes on from where it last stood.
    if (Motion::animationsEnabled.load() && isShowing())
        ticker.start();

    repaint();
}

void ChannelCards::setProgress (float fraction)
{
    // NaN has to be caught first: it compares false with both bounds, so jlimit would let it
    // through into the bar's width.
    progress = std::isnan (fraction) ? 0.0f : juce::jlimit (0.0f, 1.0f, fraction);

    // A running ticker repaints on every tick anyway.
    if (! ticker.isRunning())
        repaint();
}

bool ChannelCards::tick (double dt)
{
    // Comes before the test below so that the tick that ends the animation still draws the last
    // state.
    repaint();

    if (measuringId.isEmpty())
        return false;

    // The light makes 0.55 laps a second, about 1.8 s a lap. Taking off the whole part keeps the
    // phase within one lap even after a long frame: 0.9 and a dt of 1 s give 1.45, stored as 0.45.
    const float next = phase + 0.55f * static_cast<float> (dt);
    phase = next - std::floor (next);
    return true;
}

//==================================================================================================
juce::String ChannelCards::badgeText (int state)
{
    switch (state)
    {
        case Measuring:        return u8 ("측정 중");
        case Done:             return u8 ("완료");
        case PolarityReversed: return u8 ("극성 반대");
        case CheckPolarity:    return u8 ("극성 확인");
        case Overload:         return u8 ("과부하");
        default:               return u8 ("대기");
    }
}

juce::Colour ChannelCards::badgeColour (int state) noexcept
{
    switch (state)
    {
        case Measuring:        return Palette::highlight;
        case Done:             return Palette::good;
        case PolarityReversed: return Palette::bad;
        case CheckPolarity:    return Palette::warning;
        case Overload:         return Palette::bad;
        default:               return Palette::hintText;
    }
}

int ChannelCards::shownState (size_t index) const noexcept
{
    if (index >= cards.size())
        return Waiting;

    const auto& card = cards[index];

    // Without the empty check, a card with an empty id would count as measured whenever nothing
    // is.
    if (measuringId.isNotEmpty() && card.id == measuringId)
        return Measuring;

    // A state the table does not know is drawn as waiting rather than as anything it might mean.
    return isKnownState (card.state) ? card.state : Waiting;
}

//==================================================================================================
float ChannelCards::cardWidth (float width, size_t count) noexcept
{
    // At least one card is assumed, so an empty list does not divide by zero. Five cards in 800 px
    // get (800 - 4 * 8) / 5 = 153.6 px. The result turns negative when the gaps alone exceed the
    // width; paintCard skips such cards and cardAt cannot hit them.
    const float n = static_cast<float> (std::max<size_t> (1, count));
    return (width - gap * (n - 1.0f)) / n;
}

juce::Rectangle<float> ChannelCards::cardBounds (size_t index, size_t count, float width, float height) noexcept
{
    const float cw = cardWidth (width, count);
    // The 2 px kept free above and below must match the limits tested in cardAt.
    return { static_cast<float> (index) * (cw + gap), 2.0f, cw, height - 4.0f };
}

juce::Rectangle<float> ChannelCards::cardBounds (size_t index) const noexcept
{
    return cardBounds (index, cards.size(), static_cast<float> (getWidth()), static_cast<float> (getHeight()));
}

int ChannelCards::minimumWidth (int width) const
{
    float widest = minimumCardWidth;
    for (const auto& card : cards)
        widest = std::max (widest, cardWidthFor (card.name, card.distanceText));

    const float n = static_cast<float> (std::max<size_t> (1, cards.size()));
    // The inverse of cardWidth: five cards of 132 px need 5 * 140 - 8 = 692 px, and cardWidth
    // gives 132 back for 692. Rounding up keeps a whole-pixel width from falling short.
    return std::max (width, static_cast<int> (std::ceil (n * (widest + gap) - gap)));
}

juce::Font ChannelCards::nameFont()
{
    return juce::Font (12.5f, juce::Font::plain);
}

juce::Font ChannelCards::distanceFont()
{
    return monoFont (10.5f);
}

float ChannelCards::distanceWidth (const juce::String& distance, float rowWidth)
{
    // An empty or short distance still reserves the full 52 px, so the room for the name does not
    // depend on it.
    const float wanted = std::max (distanceBoxWidth, std::ceil (distanceFont().getStringWidthFloat (distance)));
    return std::min (std::max (0.0f, rowWidth), wanted);
}

float ChannelCards::cardWidthFor (const juce::String& name, const juce::String& distance)
{
    // The content's 11-px margins, the distance box and 2 px so that no rounding cuts the name.
    const float box = distanceWidth (distance, std::numeric_limits<float>::max());
    // The unlimited row width above keeps the distance from being capped. A name 80 px wide with
    // no distance needs 80 + 22 + 52 + 2 = 156 px.
    return std::max (minimumCardWidth, std::ceil (nameFont().getStringWidthFloat (name)) + 22.0f + box + 2.0f);
}

int ChannelCards::cardAt (juce::Point<float> point) const noexcept
{
    if (cards.empty())
        return -1;

    const float h = static_cast<float> (getHeight());

    if (point.y < 2.0f || point.y >= h - 2.0f)
        return -1;

    const float cw = cardWidth (static_cast<float> (getWidth()), cards.size());

    for (size_t i = 0; i < cards.size(); ++i)
    {
        const float left = static_cast<float> (i) * (cw + gap);

        // The right edge is exclusive, and a point in the gap between two cards matches neither.
        if (point.x >= left && point.x < left + cw)
            return static_cast<int> (i);
    }

    return -1;
}

ChannelCards::Content ChannelCards::contentFor (juce::Rectangle<float> card) noexcept
{
    Content c;
    const float x0 = card.getX() + 11.0f;
    const float y0 = card.getY() + 9.0f;
    const float e = std::max (0.0f, card.getWidth() - 22.0f);
    const float v = std::max (0.0f, card.getHeight() - 18.0f);
    c.area = { x0, y0, e, v };

    float y = y0;
    float remaining = v;
    // Hands out rows from the top and shrinks them once the height runs out, so the order of the
    // calls is the layout. A card 50 px high has 32 px of content: the name takes 16, the gap 4,
    // the figure gets the last 12 and later rows are empty.
    const auto take = [&] (float height)
    {
        const float h = std::min (remaining, height);
        const juce::Rectangle<float> row { x0, y, e, h };
        y += h;
        remaining -= h;
        return row;
    };

    c.nameRow = take (16.0f);
    take (4.0f);
    c.figureRow = take (26.0f);
    c.snrRow = take (16.0f);
    take (4.0f);
    c.progressBar = take (3.0f);

    // The strip sits at the bottom edge, not under the bar. With 122 px of content the rows above
    // use 69, leaving 53, so the strip gets its full 20 and spare room falls between.
    const float strip = std::min (remaining, 20.0f);
    c.bottomStrip = { x0, y0 + v - strip, e, strip };
    return c;
}

juce::Rectangle<float> ChannelCards::badgeBounds (const Content& content, float textWidth) noexcept
{
    const auto strip = content.bottomStrip;
    const float w = textWidth + 16.0f;
    // A badge too wide for the strip is centred and overhangs equally: 56 px in a 40 px strip
    // starts 8 px to its left.
    const float x = w <= strip.getWidth() ? strip.getX() : strip.getX() + (strip.getWidth() - w) / 2.0f;
    return { x, strip.getCentreY() - 9.5f, w, 19.0f };
}

std::vector<juce::Line<float>> ChannelCards::runningLight (juce::Rectangle<float> card, float lightPhase)
{
    juce::Path outline;
    const auto r = borderRect (card);
    outline.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), cornerRadius);

    const float length = outline.getLength (juce::AffineTransform(), lightTolerance);
    std::vector<juce::Line<float>> segments;

    // Written as a negation so that NaN is refused as well as zero; fmod below needs a positive
    // length.
    if (! (length > 0.0f))
        return segments;

    const auto pointAt = [&] (int k)
    {
        // Spreads the points over 22 % of the outline, starting at the phase. The fmod carries the
        // light over the path's start: at phase 0.9 it runs from 0.9 through 1.0 to 0.12 of the
        // length. Length and points use the same tolerance so that their distances agree.
        const float d = std::fmod (static_cast<float> (k) * lightShare * length / lightSegments + lightPhase * length, length);
        return outline.getPointAlongPath (d, juce::AffineTransform(), lightTolerance);
    };

    segments.reserve (lightSegments);

    for (int k = 0; k < lightSegments; ++k)
        segments.emplace_back (pointAt (k), pointAt (k + 1));

    return segments;
}

//==================================================================================================
void ChannelCards::mouseMove (const juce::MouseEvent& e)
{
    const int index = cardAt (e.position);

    if (index != hoverIndex)
    {
        hoverIndex = index;
        repaint();
    }
}

void ChannelCards::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void ChannelCards::mouseUp (const juce::MouseEvent& e)
{
    const int index = cardAt (e.position);

    if (index < 0)
        return;

    const auto& id = cards[static_cast<size_t> (index)].id;
    // Any button other than the right one counts as a click.
    auto& callback = e.mods.isRightButtonDown() ? onCardMenu : onCardClicked;

    if (callback != nullptr)
        callback (id);
}

void ChannelCards::paint (juce::Graphics& g)
{
    for (size_t i = 0; i < cards.size(); ++i)
        paintCard (g, i);
}

void ChannelCards::paintCard (juce::Graphics& g, size_t index) const
{
    const auto& card = cards[index];
    const int state = shownState (index);
    // A record may say Measuring by itself, so the raise, the light and the progress follow the id
    // and not the state.
    const bool isMeasured = measuringId.isNotEmpty() && card.id == measuringId;
    auto bounds = cardBounds (index);

    // A view narrower than its gaps leaves no room for any card.
    if (! (bounds.getWidth() > 0.0f) || ! (bounds.getHeight() > 0.0f))
        return;

    // Lifts the card 3 px, from y 2 to -1. This happens before the other geometry is derived, so
    // the contents move along.
    if (isMeasured)
        bounds.setY (-1.0f);

    g.setColour (static_cast<int> (index) == hoverIndex ? Palette::secondaryFill : Palette::cardFill);
    g.fillRoundedRectangle (bounds, cornerRadius);
    g.setColour (state == PolarityReversed || state == Overload ? redBorder : plainBorder);
    g.drawRoundedRectangle (borderRect (bounds), cornerRadius, 1.0f);

    if (isMeasured)
    {
        const auto segments = runningLight (bounds, phase);

        for (size_t k = 0; k < segments.size(); ++k)
        {
            // Alpha climbs from about 0.03 at the first segment to 0.9 at the last. As the phase
            // grows, the last segment leads, so the light trails a fading tail.
            g.setColour (Palette::highlight.withAlpha (static_cast<float> (k + 1) * 0.9f / lightSegments));
            g.drawLine (segments[k], 2.0f);
        }
    }

    const auto content = contentFor (bounds);
    const float e = content.area.getWidth();

    auto nameRow = content.nameRow;
    const float box = distanceWidth (card.distanceText, e);
    const auto distanceBox = nameRow.removeFromRight (box);
    g.setFont (nameFont());
    g.setColour (Palette::labelText);
    g.drawText (card.name, content.nameRow.withWidth (std::max (0.0f, e - box)), juce::Justification::centredLeft, true);
    g.setFont (distanceFont());
    g.setColour (Palette::hintText);
    g.drawText (card.distanceText, distanceBox, juce::Justification::centredRight, true);

    g.setFont (monoFont (20.0f, juce::Font::bold));
    // Waiting and Measuring win over hidden: their figure takes the hint colour either way.
    g.setColour (state == Waiting || state == Measuring ? Palette::hintText
                 : card.hidden                          ? Palette::labelText
                                                        : Palette::brightText);
    g.drawFittedText (card.delayText, content.figureRow.toNearestInt(), juce::Justification::centredLeft, 1);

    g.setFont (monoFont (11.0f));
    g.setColour (Palette::hintText);
    g.drawText (card.snrText, content.snrRow, juce::Justification::centredLeft, true);

    const auto bar = content.progressBar;

    if (bar.getHeight() > 0.0f)
    {
        g.setColour (Palette::trackFill);
        g.fillRoundedRectangle (bar, 1.5f);

        if (isMeasured && progress > 0.0f)
        {
            g.setColour (Palette::highlight);
            g.fillRoundedRectangle (bar.withWidth (e * progress), 1.5f);
        }
        else if (! isMeasured && state >= Done)
        {
            // Reached for the states from Done upwards, so a reversed, undecided or overloaded
            // take also shows a full bar. This depends on the order of the State values.
            g.setColour (doneBar);
            g.fillRoundedRectangle (bar, 1.5f);
        }
    }

    const auto strip = content.bottomStrip;

    if (strip.getHeight() > 0.0f)
    {
        const auto text = badgeText (state);
        const auto font = badgeFont();
        const auto badge = badgeBounds (content, font.getStringWidthFloat (text));
        const auto colour = badgeColour (state);

        // The cast selects the overload that takes 0 to 255, where 0x26 is about 15 %; a plain int
        // would be ambiguous with the float one.
        g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x26)));
        g.fillRoundedRectangle (badge, 9.5f);
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, badge, juce::Justification::centred, false);

        // The output text gets what the badge leaves. Capping at the content width gives it an
        // empty box when the badge is wider than the strip.
        const float taken = std::min (e, badge.getWidth());
        g.setFont (monoFont (10.5f));
        g.setColour (Palette::hintText);
        g.drawText (card.outputText, strip.withTrimmedLeft (taken), juce::Justification::centredRight, true);
    }
}
