/*
 * Draws a car seen from above with its speakers and a microphone, and reports a click on a speaker
 * by its id. setSpeakers stores the list and derives one plan position per entry, and the painting
 * and hit testing rely on both lists sharing the same index. Positions are kept in plan
 * coordinates and turned into pixels through carRect and toPixel whenever they are drawn or
 * hit-tested, so a resize needs no new layout. Measuring is a separate state: setMeasuring names
 * the speaker and starts the ticker, and tick advances pulseTime, from which paintSpeakers
 * computes the moving rings.
 */
#include "timealign/CarPlanView.h"

#include "core/Utf8.h"
#include "shell/ChartViewport.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    // These three are ARGB values whose first byte is the opacity: 0x8c is 140 of 255, about 55 %,
    // and 0x29 is 41 of 255, about 16 %, so what lies beneath still shows through.
    const juce::Colour dashedLine { 0x8c4fd1ff };
    const juce::Colour resultLine { 0x2993a0b0 };
    const juce::Colour microphoneHalo { 0x29ffb547 };

    juce::Font monoFont (float height) { return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain); }

    // The factor for the x coordinates in positionFor: side 0 mirrors them to the negative half,
    // side 1 keeps them, and any other side gives 0, which puts the speaker on the centre line.
    float sideSign (int side) noexcept
    {
        return side == 0 ? -1.0f : side == 1 ? 1.0f : 0.0f;
    }

    // The default branch covers None as well as any number that is not a listed state, so an
    // unknown state is drawn like a speaker without a result.
    juce::Colour ringColour (int state) noexcept
    {
        switch (state)
        {
            case CarPlanView::Measuring: return Palette::highlight;
            case CarPlanView::Done:      return Palette::good;
            case CarPlanView::Reversed:  return Palette::bad;
            case CarPlanView::Warning:   return Palette::warning;
            default:                     return Palette::outline;
        }
    }

    // The rectangle between two corners given in plan coordinates.
    juce::Rectangle<float> planArea (juce::Rectangle<float> car, juce::Point<float> a, juce::Point<float> b) noexcept
    {
        return juce::Rectangle<float> (CarPlanView::toPixel (car, a), CarPlanView::toPixel (car, b));
    }
}

CarPlanView::CarPlanView()
    : ticker (*this, [this] (double dt) { return tick (dt); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String CarPlanView::titleText() { return u8 ("차량 평면도"); }
juce::String CarPlanView::subtitleText() { return u8 ("운전석 기준 · 스피커를 누르면 측정"); }
juce::String CarPlanView::frontText() { return u8 ("앞"); }
juce::String CarPlanView::microphoneText() { return u8 ("마이크 · 운전석"); }

void CarPlanView::setSpeakers (std::vector<Speaker> newSpeakers)
{
    // The layout reads the member, so the list has to be moved in first. Both vectors must be
    // replaced together, because speakerAt returns an index into positions that mouseUp uses on
    // speakers.
    speakers = std::move (newSpeakers);
    positions = layoutSpeakers (speakers);

    // The hover is remembered by index, not by id. With index 5 hovered and a new list of four
    // speakers it is dropped; an index still in range stays until the mouse next moves.
    if (hoverIndex >= static_cast<int> (speakers.size()))
        hoverIndex = -1;

    repaint();
}

void CarPlanView::setMeasuring (const juce::String& id)
{
    // Naming the same speaker again must not reset pulseTime, or the rings would jump back to
    // their start.
    if (id == measuringId)
        return;

    measuringId = id;
    pulseTime = 0.0;

    // An empty id also passes here, which ends the measurement on the next tick. While the ticker
    // does not run, pulseTime stays 0 and the three rings are drawn standing still at 0, 1/3 and
    // 2/3 of their way.
    if (Motion::animationsEnabled.load() && isShowing())
        ticker.start();

    repaint();
}

bool CarPlanView::tick (double dt)
{
    // Repainting comes before the check so that the tick that ends the animation still draws the
    // plan once without rings.
    repaint();

    if (measuringId.isEmpty())
        return false;

    pulseTime += dt;
    return true;
}

//==================================================================================================
CarPlanView::Zone CarPlanView::zoneOf (int driverType, const juce::String& group)
{
    if (driverType == 4 || group.containsIgnoreCase ("sub"))
        return Sub;

    if (group.containsIgnoreCase ("rear"))
        return Rear;

    if (group.containsIgnoreCase ("center") || group.containsIgnoreCase ("ctr") || group.containsIgnoreCase ("centre"))
        return Centre;

    return Front;
}

// Joins a driver abbreviation and a side. Type 0 on side 0 gives "TW L", and "TW RL" when its
// group is a rear one. A driver type outside 0 to 4 has no entry in the table and uses the first
// three letters of the channel's name in capitals.
juce::String CarPlanView::speakerLabel (const ChannelDef& channel)
{
    static const char* const abbreviations[] = { "TW", "MR", "MW", "WF", "SUB" };

    const juce::String abbreviation = channel.driverType >= 0 && channel.driverType <= 4
                                          ? juce::String (abbreviations[channel.driverType])
                                          : channel.name.substring (0, 3).toUpperCase();

    juce::String sideText = channel.side == 0 ? "L" : channel.side == 1 ? "R" : channel.side == 2 ? "C" : "";
    const auto zone = zoneOf (channel.driverType, channel.group);

    // A side that is neither left, right nor centre stays empty here, so no lone "R" appears that
    // would read as the right side. In the centre zone the stored side is ignored and "C" is
    // shown.
    if (zone == Rear && sideText.isNotEmpty())
        sideText = "R" + sideText;
    else if (zone == Centre && channel.driverType != 4)
        sideText = "C";

    // A subwoofer in the middle is labelled just "SUB"; one on side 0 keeps its letter, as "SUB
    // L".
    if (channel.driverType == 4 && channel.side == 2)
        sideText.clear();

    return sideText.isEmpty() ? abbreviation : abbreviation + " " + sideText;
}

// Gives the nominal place in plan coordinates: x runs from -1 at the left edge of the car to 1 at
// the right, y from -1 at the rear to 1 at the front. A front driver of type 0 on side 0 gets
// (-0.66, 0.47). The centre zone ignores the side.
juce::Point<float> CarPlanView::positionFor (Zone zone, int driverType, int side) noexcept
{
    const float s = sideSign (side);

    switch (zone)
    {
        case Centre:
            return { 0.0f, driverType == 0 ? 0.47f : 0.40f };
        case Rear:
            if (driverType == 0) return { 0.78f * s, -0.30f };
            if (driverType == 1) return { 0.84f * s, -0.38f };
            return { 0.88f * s, -0.47f };
        case Sub:
            return { 0.32f * s, -0.86f };
        case Front:
        default:
            break;
    }

    switch (driverType)
    {
        case 0:  return { 0.66f * s, 0.47f };
        case 1:  return { 0.56f * s, 0.38f };
        case 2:  return { 0.90f * s, 0.18f };
        case 3:  return { 0.90f * s, 0.06f };
        default: return { 0.75f * s, 0.24f };
    }
}

// Places the speakers in list order and returns one point per entry at the same index. Each is
// compared only with those placed before it, so the first of a kind keeps its nominal place and
// later ones move towards the rear; a different list order gives a different picture.
std::vector<juce::Point<float>> CarPlanView::layoutSpeakers (const std::vector<Speaker>& list)
{
    std::vector<juce::Point<float>> placed;
    placed.reserve (list.size());

    const auto overlaps = [&placed] (juce::Point<float> p)
    {
        return std::any_of (placed.begin(), placed.end(),
                            [p] (juce::Point<float> q) { return p.getDistanceFrom (q) < overlapDistance; });
    };

    for (const auto& speaker : list)
    {
        auto p = positionFor (zoneOf (speaker.driverType, speaker.group), speaker.driverType, speaker.side);

        // Speakers of the same kind on the same side would sit on top of each other: stack them
        // downwards. The limit keeps a long list inside the car; past it they may overlap again.
        for (int step = 0; step < maxOverlapSteps && overlaps (p); ++step)
            p.y -= overlapStep;

        placed.push_back (p);
    }

    return placed;
}

//==================================================================================================
juce::Rectangle<float> CarPlanView::carRect (int width, int height) noexcept
{
    const float available = static_cast<float> (std::max (0, height - 86));
    const float across = static_cast<float> (std::max (0, width - 16));
    float carWidth = available / 2.3f;
    float carLength = available;

    // A narrow view keeps 60 px beside the car for the labels, and the car itself stays
    // recognisable: it may then run past the bottom of the view.
    if (carWidth > across - 120.0f)
    {
        // With a view 216 px wide, across is 200 and the car shrinks from 200 to 80 px, its length
        // to 184. The centre computed below does not change with it.
        carWidth = std::max (across - 120.0f, 40.0f);
        carLength = 2.3f * carWidth;
    }

    return juce::Rectangle<float> (carWidth, carLength).withCentre ({ 8.0f + across / 2.0f, 62.0f + available / 2.0f });
}

// Pixel y grows downwards while plan y grows towards the front, hence the minus. In a car of 200
// by 460 centred at (200, 292), the point (0.66, 0.47) lands at about (266, 184).
juce::Point<float> CarPlanView::toPixel (juce::Rectangle<float> car, juce::Point<float> p) noexcept
{
    const auto centre = car.getCentre();
    return { centre.x + p.x * car.getWidth() / 2.0f, centre.y - p.y * car.getHeight() / 2.0f };
}

// Returns the first speaker in list order within hitRadius, not the nearest, or -1 for none. Where
// two circles overlap the earlier entry wins.
int CarPlanView::speakerAt (juce::Point<float> pixel) const noexcept
{
    const auto car = carRect();

    for (size_t i = 0; i < positions.size(); ++i)
        if (toPixel (car, positions[i]).getDistanceFrom (pixel) < hitRadius)
            return static_cast<int> (i);

    return -1;
}

// Side labels lie outward of their speaker with a gap of 16 px from its centre: at pixel x 266 on
// the right the box spans 282 to 392. The 0.15 limit must agree with onCentreLine and the side
// test in labelPlaces, or a label would be adjusted by the wrong rule.
CarPlanView::LabelPlace CarPlanView::labelPlace (juce::Point<float> pixel, juce::Point<float> normalised) noexcept
{
    if (normalised.x < -0.15f)
        return { { pixel.x - 126.0f, pixel.y - 7.0f, 110.0f, 14.0f }, juce::Justification::centredRight };

    if (normalised.x > 0.15f)
        return { { pixel.x + 16.0f, pixel.y - 7.0f, 110.0f, 14.0f }, juce::Justification::centredLeft };

    return { { pixel.x - 55.0f, pixel.y + 13.0f, 110.0f, 14.0f }, juce::Justification::centred };
}

// Starts from the default boxes of labelPlace, one per position, then resolves collisions: first
// on the centre line, then for the left and the right side separately. The result keeps the order
// of positions, which paintSpeakers relies on.
std::vector<CarPlanView::LabelPlace> CarPlanView::labelPlaces() const
{
    const auto car = carRect();
    std::vector<juce::Point<float>> pixels;
    std::vector<LabelPlace> places;
    for (const auto& p : positions)
    {
        pixels.push_back (toPixel (car, p));
        places.push_back (labelPlace (pixels.back(), p));
    }

    constexpr float circleReach = 11.0f + 2.0f;   // a hovered circle's radius and a margin
    // Treats the circle as its bounding square, which is a little stricter at the corners. Edges
    // that merely touch do not count, so a box moved exactly to circleReach is clear.
    const auto meetsCircle = [] (juce::Rectangle<float> box, juce::Point<float> c)
    {
        return ! (c.y + circleReach <= box.getY() || c.y - circleReach >= box.getBottom()
                  || c.x + circleReach <= box.getX() || c.x - circleReach >= box.getRight());
    };

    // A centre speaker's label lies below it unless another speaker of the centre line sits there
    // (the centre tweeter just above the centre woofer): then above it.
    const auto onCentreLine = [this] (size_t i) { return std::abs (positions[i].x) <= 0.15f; };
    for (size_t i = 0; i < positions.size(); ++i)
    {
        if (! onCentreLine (i))
            continue;
        auto& box = places[i].box;
        // Example: the woofer sits 16 px below the tweeter. The tweeter's label covers 13 to 27 px
        // below its centre and the woofer's square 3 to 29, so the label goes above. The woofer's
        // own label stays below, as the tweeter is on its other side.
        for (size_t j = 0; j < positions.size(); ++j)
            if (j != i && onCentreLine (j) && meetsCircle (box, pixels[j]))
            {
                box.setY (pixels[i].y - 13.0f - labelHeight);
                break;
            }
    }

    // The microphone's text, which side labels keep clear of like the circles.
    const auto mic = toPixel (car, microphonePosition);
    // Has to use the same font, text and vertical place as the drawing at the end of
    // paintSpeakers, 15 to 29 px below the microphone; otherwise the labels would avoid the wrong
    // area.
    const float micTextWidth = juce::Font (12.0f, juce::Font::plain).getStringWidthFloat (microphoneText()) + 4.0f;
    const auto micText = juce::Rectangle<float> (micTextWidth, 14.0f).withCentre ({ mic.x, mic.y + 22.0f });

    for (const float side : { -1.0f, 1.0f })
    {
        std::vector<size_t> members;
        std::vector<float> centres;
        for (size_t i = 0; i < positions.size(); ++i)
            if (positions[i].x * side > 0.15f)
            {
                members.push_back (i);
                centres.push_back (places[i].box.getCentreY());
            }

        // Below the title row where the view has the room for the side's labels there.
        const float height = static_cast<float> (getHeight());
        // The top edge gives way from 30 px towards 0 as the labels need more height: in a view
        // 200 px high, labels needing 180 px together start at 20.
        const float top = juce::jlimit (0.0f, 30.0f, height - static_cast<float> (members.size()) * (labelHeight + 1.0f));
        const auto spread = ChartViewport::spreadLabels (centres, labelHeight, 1.0f, top, height);
        for (size_t k = 0; k < members.size(); ++k)
        {
            auto& box = places[members[k]].box;
            // spread[k] is taken as the new centre for members[k], so both lists must keep the
            // same order. From here on the boxes move only sideways, which preserves the vertical
            // spacing just obtained.
            box.setY (spread[k].centre - labelHeight / 2.0f);

            // Outward past each circle of the side the box meets and past the microphone's text;
            // once more for an obstacle the first move brought it onto.
            for (int pass = 0; pass < 2; ++pass)
            {
                for (const auto j : members)
                    if (j != members[k] && meetsCircle (box, pixels[j]))
                        box.setX (side < 0.0f ? pixels[j].x - circleReach - box.getWidth() : pixels[j].x + circleReach);

                // Taking the minimum or maximum means the box only ever moves outwards here, never
                // back over a circle it has already cleared.
                if (box.intersects (micText))
                    box.setX (side < 0.0f ? std::min (box.getX(), micText.getX() - box.getWidth()) : std::max (box.getX(), micText.getRight()));
            }
        }
    }
    return places;
}

juce::String CarPlanView::labelText (const Speaker& speaker)
{
    return speaker.delayText.isEmpty() ? speaker.label : speaker.label + "  " + speaker.delayText;
}

//==================================================================================================
void CarPlanView::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the hovered speaker changes, since this runs for every mouse movement
    // over the view.
    const int index = speakerAt (e.position);

    if (index != hoverIndex)
    {
        hoverIndex = index;
        repaint();
    }
}

void CarPlanView::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

// Acts on release and looks only at where the button was let go: a press elsewhere in the view
// that ends on a speaker counts, and a press dragged off a speaker does nothing.
void CarPlanView::mouseUp (const juce::MouseEvent& e)
{
    const int index = speakerAt (e.position);

    if (index >= 0 && onSpeakerClicked != nullptr)
        onSpeakerClicked (speakers[static_cast<size_t> (index)].id);
}

void CarPlanView::resized()
{
    repaint();
}

void CarPlanView::paint (juce::Graphics& g)
{
    const float w = static_cast<float> (getWidth());

    g.setColour (Palette::brightText);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (titleText(), juce::Rectangle<float> (16.0f, 8.0f, 140.0f, 22.0f), juce::Justification::centredLeft, true);

    g.setColour (Palette::hintText);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    // The width ends the subtitle 12 px before the right edge and is held at 0 in views narrower
    // than 124 px, where it would turn negative.
    g.drawText (subtitleText(), juce::Rectangle<float> (112.0f, 8.0f, std::max (0.0f, w - 124.0f), 22.0f),
                juce::Justification::centredLeft, true);

    const auto car = carRect();
    paintCar (g, car);
    paintSpeakers (g, car);
}

// All body sizes are shares of the car's width and length, so the drawing scales with carRect. The
// two tinted strips lie near the front and the rear.
void CarPlanView::paintCar (juce::Graphics& g, juce::Rectangle<float> car) const
{
    const float cw = car.getWidth();
    const float cl = car.getHeight();

    g.setColour (Palette::plotBackground);
    g.fillRoundedRectangle (car, 0.3f * cw);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (car, 0.3f * cw, 1.5f);

    g.setColour (Palette::highlight.withAlpha (0.08f));
    g.fillRoundedRectangle (planArea (car, { -0.84f, 0.68f }, { 0.84f, 0.50f }), 0.1f * cw);
    g.setColour (Palette::highlight.withAlpha (0.05f));
    g.fillRoundedRectangle (planArea (car, { -0.80f, -0.66f }, { 0.80f, -0.78f }), 0.1f * cw);

    // k and j are the seat's width and length in plan units, where the whole car measures 2; hence
    // the halving. In a car of 200 by 460, 0.56 and 0.2 give 56 by 46 px, and the rear bench with
    // 1.4 is 140 px wide.
    struct Seat { juce::Point<float> centre; float k, j; };
    const Seat seats[] = { { { -0.4f, 0.02f }, 0.56f, 0.2f }, { { 0.4f, 0.02f }, 0.56f, 0.2f }, { { 0.0f, -0.4f }, 1.4f, 0.16f } };

    for (const auto& seat : seats)
    {
        const auto r = juce::Rectangle<float> (seat.k * cw / 2.0f, seat.j * cl / 2.0f).withCentre (toPixel (car, seat.centre));
        g.setColour (Palette::secondaryFill);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (Palette::edge);
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    }

    g.setColour (Palette::hintText);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.drawText (frontText(), juce::Rectangle<float> (car.getX() + cw / 2.0f - 20.0f, car.getY() - 18.0f, 40.0f, 16.0f),
                juce::Justification::centred, false);
}

// Paints from back to front: paths, microphone, circles with their labels, and the microphone's
// text last. Changing the order would let lines cross the circles.
void CarPlanView::paintSpeakers (juce::Graphics& g, juce::Rectangle<float> car) const
{
    const auto mic = toPixel (car, microphonePosition);
    const bool measuring = measuringId.isNotEmpty();
    const auto pulse = static_cast<float> (pulseTime);

    // Paths to the microphone first, so that the speakers and the microphone cover their ends.
    for (size_t i = 0; i < speakers.size(); ++i)
    {
        const auto& speaker = speakers[i];
        const auto p = toPixel (car, positions[i]);

        if (measuring && speaker.id == measuringId)
        {
            const float reach = p.getDistanceFrom (mic);

            for (int k = 0; k < 3; ++k)
            {
                // Three rings a third of a cycle apart, each growing from 8 px to reach + 8 px
                // while fading out. With pulse 1 the ring k = 1 has phase 1.233, so v is 0.233; at
                // a reach of 100 px its radius is about 31 px and its opacity 0.42.
                const float phase = static_cast<float> (k) / 3.0f + 0.9f * pulse;
                const float v = phase - std::floor (phase);
                const float radius = v * reach + 8.0f;
                g.setColour (Palette::highlight.withAlpha (0.55f * (1.0f - v)));
                g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (p), 2.0f);
            }

            const float dashes[] = { 3.0f, 4.0f };
            g.setColour (dashedLine);
            g.drawDashedLine ({ p, mic }, dashes, 2, 1.2f);
        }
        else if (speaker.state != None)
        {
            g.setColour (resultLine);
            g.drawLine ({ p, mic }, 1.0f);
        }
    }

    // The halo swings by 15 % either way during a measurement, between 23.8 and 32.2 px across,
    // and rests at 28 px otherwise.
    const float f = measuring ? 1.0f + 0.15f * std::sin (6.0f * pulse) : 1.0f;
    g.setColour (microphoneHalo);
    g.fillEllipse (juce::Rectangle<float> (28.0f * f, 28.0f * f).withCentre (mic));
    g.setColour (Palette::target);
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (mic));

    g.setFont (monoFont (11.0f));
    const auto places = labelPlaces();

    for (size_t i = 0; i < speakers.size(); ++i)
    {
        const auto& speaker = speakers[i];
        const auto p = toPixel (car, positions[i]);
        const bool isMeasured = measuring && speaker.id == measuringId;
        // A running measurement overrides the colour of an earlier result, so a speaker measured
        // again does not still look done or faulty.
        const auto ring = isMeasured ? Palette::highlight : ringColour (speaker.state);
        // The hovered radius of 11 px is also the basis of circleReach in labelPlaces; enlarging
        // it here alone would let circles run into labels.
        const float r = static_cast<int> (i) == hoverIndex ? 11.0f : 9.0f;
        const auto disc = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (p);

        g.setColour (Palette::cardFill);
        g.fillEllipse (disc);
        g.setColour (ring);
        g.drawEllipse (disc, 2.0f);

        // A speaker without a result stays a hollow ring; the dot marks one that has a result or
        // is being measured.
        if (speaker.state != None || isMeasured)
            g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (p));

        const auto place = i < places.size() ? places[i] : labelPlace (p, positions[i]);
        g.setColour (speaker.state != None ? Palette::labelText : Palette::hintText);
        g.drawText (labelText (speaker), place.box, place.justification, false);
    }

    // Over the circles: in a short car the rear speakers sit right under the microphone.
    g.setColour (Palette::target);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.drawText (microphoneText(), juce::Rectangle<float> (mic.x - 55.0f, mic.y + 15.0f, 110.0f, 14.0f),
                juce::Justification::centred, false);
}
