/*
 * Draws one lane per channel with its impulse response, peak and time on a shared axis, and slides
 * the peaks between their measured and delayed places. The setters store state, set animation
 * targets and ask for a repaint; the ticker then moves delayBlend and each lane's reveal through
 * tick(). Painting derives the geometry afresh: plotArea() gives the plot, paintedAxis() fits the
 * axis to the peaks and the kept-clear area, and the plot's height is split evenly among the
 * lanes. The marker and label queries share these helpers with paint(), so their boxes match what
 * is drawn.
 */
#include "timealign/IRLanes.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    // Both colours are ARGB: the first byte is the alpha, so the tick lines are about 7 % opaque
    // and the measuring line about 70 %.
    const juce::Colour tickLine { 0x12ffffff };
    const juce::Colour measuringLine { 0xb24fd1ff };

    // applyRevealRule() writes this into each fresh lane, so it replaces the time constant that
    // Lane gives its reveal by default.
    constexpr float revealTimeConstant = 0.16f;
    constexpr float pointSpacing = 1.5f;
    // With the amplitude of 0.42 lane heights, a value of 1.2 reaches 0.504 lane heights from the
    // centre, so even a limited outlier hardly leaves its own lane.
    constexpr float valueLimit = 1.2f;
    constexpr float dotDiameter = 7.0f;

    // Room between a peak and an area kept clear: half the marker, the label right of it, a gap.
    constexpr float clearOfPeak = 8.0f + 80.0f + 8.0f;
    // The peaks never get less than this share of the plot, however much an area takes.
    constexpr float smallestPeakShare = 0.2f;

    juce::Font monospaced (float height, int style = juce::Font::plain)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
    }

    // A rate the owner could not give (none, or broken) counts as the default one.
    double usableRate (double rate) noexcept
    {
        // NaN already fails the first comparison; isfinite is there for infinity. tracePoints()
        // multiplies by the rate, so a zero here would draw one sample across the whole lane.
        return rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
    }

    void styleViewButton (juce::TextButton& b)
    {
        b.setRadioGroupId (IRLanes::radioGroup, juce::dontSendNotification);
        b.setColour (juce::TextButton::buttonColourId, Palette::secondaryFill);
        b.setColour (juce::TextButton::buttonOnColourId, Palette::accent);
        b.setColour (juce::TextButton::textColourOffId, Palette::labelText);
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }
}

// The ticker is the last member declared, so it is destroyed first, before the lanes and the blend
// that its callback works on.
IRLanes::IRLanes()
    : asMeasuredButton (u8 ("측정 그대로")),
      afterDelayButton (u8 ("지연 적용 후")),
      ticker (*this, [this] (double dt) { return tick (dt); })
{
    for (auto* b : { &asMeasuredButton, &afterDelayButton })
    {
        styleViewButton (*b);
        addAndMakeVisible (*b);
    }

    // Matches the initial state of afterDelay (false) and delayBlend (0).
    asMeasuredButton.setToggleState (true, juce::dontSendNotification);

    // The view is switched before the owner is told, so a callback that asks isAfterDelay() gets
    // the new answer. onViewChanged is called from the two click handlers only, which keeps
    // setAfterDelay() silent for the owner.
    asMeasuredButton.onClick = [this]
    {
        setAfterDelay (false);
        if (onViewChanged)
            onViewChanged (false);
    };
    afterDelayButton.onClick = [this]
    {
        setAfterDelay (true);
        if (onViewChanged)
            onViewChanged (true);
    };
}

//==================================================================================================
bool IRLanes::animates() const
{
    // Frames come only from the display refresh of a showing window; anywhere else a wipe would
    // stay where it started.
    return Motion::animationsEnabled.load() && isShowing();
}

std::vector<IRLanes::Lane> IRLanes::setLanes (std::vector<Lane> newLanes)
{
    // Asked once, so that the reveal rule and the snapping below act on the same answer.
    const bool animate = animates();
    // Must run before the exchange: it compares the old lanes with the new ones and carries
    // running wipes over by id.
    applyRevealRule (lanes, newLanes, animate);
    auto replaced = std::exchange (lanes, std::move (newLanes));

    // A wipe taken over from the old lanes would otherwise be left half way when no frame comes.
    if (! animate)
    {
        for (auto& lane : lanes)
            lane.reveal.current = lane.reveal.target;
        // The blend may also be under way from an earlier setAfterDelay() and needs the same
        // treatment.
        delayBlend.current = delayBlend.target;
    }

    ticker.start();
    repaint();
    return replaced;
}

// The flag changes at once, while the picture follows through delayBlend: 0 is as measured, 1 is
// with the full delay. A switch in the middle of the animation only turns the target round, so the
// peaks slide back from where they are.
void IRLanes::setAfterDelay (bool shouldBeAfterDelay)
{
    afterDelay = shouldBeAfterDelay;
    delayBlend.target = afterDelay ? 1.0f : 0.0f;

    if (! animates())
        delayBlend.current = delayBlend.target;

    // Without notification, as this also runs inside the buttons' own click handlers.
    asMeasuredButton.setToggleState (! afterDelay, juce::dontSendNotification);
    afterDelayButton.setToggleState (afterDelay, juce::dontSendNotification);
    ticker.start();
    repaint();
}

void IRLanes::setKeepClear (juce::Rectangle<int> area)
{
    if (area == keepClear)
        return;

    // Nothing else needs updating, because paintedAxis() works the share out from this area each
    // time it is asked.
    keepClear = area;
    repaint();
}

void IRLanes::setProgress (const juce::String& channelId, float fraction, const juce::String& text)
{
    // The fraction is kept as given; paintLane() limits it when drawing. An id that matches no
    // lane, such as the empty one, leaves only the status text to be shown.
    measuringId = channelId;
    progress = fraction;
    statusText = text;
    repaint();
}

bool IRLanes::tick (double dt)
{
    bool moving = delayBlend.advance (dt);

    // advance() stands left of the || on purpose: the other way round, the first moving value
    // would short-circuit the rest and those lanes would stand still.
    for (auto& lane : lanes)
        moving = lane.reveal.advance (dt) || moving;

    repaint();
    return moving;
}

//==================================================================================================
juce::Rectangle<int> IRLanes::plotArea (int width, int height) noexcept
{
    // The 78 px on the right are the label column and the 26 px below hold the tick texts. A
    // component of 600 x 300 gives a plot of 422 x 230 at (100, 44).
    return { laneLeft, lanesTop, std::max (0, std::max (0, width - laneLeft) - 78),
             std::max (0, std::max (0, height - lanesTop) - 26) };
}

std::vector<float> IRLanes::TimeAxis::ticks() const
{
    std::vector<float> values;
    // The first multiple of the step at or after t0: with t0 = 3 and a step of 2 the ticks start
    // at 4.
    const float first = std::ceil (t0 / step) * step;

    for (int k = 0;; ++k)
    {
        // Multiplied from the first tick rather than summed up, so rounding errors do not grow
        // along the axis.
        const float t = first + static_cast<float> (k) * step;

        // The small tolerance keeps a tick that should fall exactly on t1 but lands just past it
        // by rounding. Written as a negation, the test also ends the loop on NaN.
        if (! (t <= t1 + 0.001f))
            break;

        values.push_back (t);
    }

    return values;
}

// Peaks at 3.4 and 5.2 ms give floor (2.4) = 2 to ceil (9.2) = 10 ms, with a step of 1. With a
// peak share of 0.25 the latest peak needs ceil (3.2 / 0.25) = 13 ms, so the axis runs from 2 to
// 15 ms with a step of 2. Hidden lanes count too, so hiding a channel does not shift the axis.
IRLanes::TimeAxis IRLanes::timeAxis (const std::vector<Lane>& lanes, float peakShare)
{
    TimeAxis axis;
    bool any = false;
    float lo = 0.0f, hi = 0.0f;

    for (const auto& lane : lanes)
    {
        // A peak time that is no number would make the whole axis none.
        if (! lane.hasResult || ! std::isfinite (lane.peakTimeMs))
            continue;

        lo = any ? std::min (lo, lane.peakTimeMs) : lane.peakTimeMs;
        hi = any ? std::max (hi, lane.peakTimeMs) : lane.peakTimeMs;
        any = true;
    }

    if (any)
    {
        axis.t0 = std::floor (lo - 1.0f);
        axis.t1 = std::ceil (hi + 4.0f);

        // Applies when all peaks share one whole number: at 3 ms the axis would be 2 to 7, and
        // becomes 2 to 8.
        if (axis.t1 - axis.t0 < 6.0f)
            axis.t1 = axis.t0 + 6.0f;

        // The latest peak (hi, also where every peak meets after its delay) within the share.
        if (peakShare > 0.0f && peakShare < 1.0f)
            axis.t1 = std::max (axis.t1, axis.t0 + std::ceil ((hi - axis.t0) / peakShare));
    }

    const float span = axis.span();
    // The steps keep a span of up to 150 ms to 16 ticks at most. It is chosen last, since the peak
    // share may have lengthened the axis.
    axis.step = span <= 12.0f ? 1.0f : span <= 30.0f ? 2.0f : span <= 60.0f ? 5.0f : span <= 150.0f ? 10.0f : 50.0f;
    return axis;
}

float IRLanes::peakShareLeftOf (juce::Rectangle<int> area, juce::Rectangle<int> plot) noexcept
{
    // The plot's lanes reach up to the label column right of it.
    const auto lanesArea = plot.withRight (plot.getRight() + 78);

    if (area.isEmpty() || plot.getWidth() <= 0 || ! area.intersects (lanesArea))
        return 1.0f;

    // On a plot at x 100 and 422 px wide, an area starting at x 400 leaves 300 - 96 = 204 px, a
    // share of about 0.48. An area starting at x 150 leaves less than nothing and gets the
    // smallest share.
    const auto room = static_cast<float> (area.getX() - plot.getX()) - clearOfPeak;
    return juce::jlimit (smallestPeakShare, 1.0f, room / static_cast<float> (plot.getWidth()));
}

bool IRLanes::leavesRoomForPeaks (juce::Rectangle<int> area, juce::Rectangle<int> plot) noexcept
{
    const auto lanesArea = plot.withRight (plot.getRight() + 78);

    if (area.isEmpty() || plot.getWidth() <= 0 || ! area.intersects (lanesArea))
        return true;

    // The same room as in peakShareLeftOf(), but before the limiting, which would hide that the
    // room is too small. On a plot 422 px wide the area must start at least 84.4 + 96 = 180.4 px
    // right of the plot's left edge. Keep the two in step.
    return static_cast<float> (area.getX() - plot.getX()) - clearOfPeak >= smallestPeakShare * static_cast<float> (plot.getWidth());
}

IRLanes::TimeAxis IRLanes::paintedAxis (int width, int height) const
{
    return timeAxis (lanes, peakShareLeftOf (keepClear, plotArea (width, height)));
}

std::optional<juce::Rectangle<float>> IRLanes::peakMarker (const Lane& lane, const TimeAxis& axis, juce::Rectangle<int> plot,
                                                           float c, float laneHeight) const
{
    if (! lane.hasResult || lane.hidden || lane.ir.empty())
        return std::nullopt;

    const auto W = static_cast<float> (plot.getWidth());
    // Uses the current blend and not its target, so the marker travels with the trace during the
    // switch.
    const float peakX = axis.xFor (peakTime (lane, delayBlend.current), W);
    const float revealedTo = static_cast<float> (laneLeft) + W * lane.reveal.current;

    // A peak time or delay that is no finite number has no place for a marker.
    if (! std::isfinite (peakX) || revealedTo + 1.0f < peakX)
        return std::nullopt;

    // The 0.42 must equal the amplitude in paintLane(), or the marker leaves the line. peakValue()
    // keeps its sign, so a negative peak has its marker below the centre.
    const float y = c - peakValue (lane) * 0.42f * laneHeight;
    return juce::Rectangle<float> (peakX - dotDiameter / 2.0f, y - dotDiameter / 2.0f, dotDiameter, dotDiameter);
}

std::vector<juce::Rectangle<float>> IRLanes::peakMarkers (int width, int height) const
{
    std::vector<juce::Rectangle<float>> markers;
    const auto plot = plotArea (width, height);

    // paint() draws no lanes under the same condition. It also keeps the division below from a
    // count of zero.
    if (lanes.empty() || plot.getHeight() < 20)
        return markers;

    const auto axis = paintedAxis (width, height);
    const float laneHeight = static_cast<float> (plot.getHeight()) / static_cast<float> (lanes.size());

    for (size_t i = 0; i < lanes.size(); ++i)
        if (const auto marker = peakMarker (lanes[i], axis, plot, static_cast<float> (lanesTop) + (static_cast<float> (i) + 0.5f) * laneHeight, laneHeight))
            markers.push_back (*marker);

    return markers;
}

std::optional<float> IRLanes::meetingTime (const std::vector<Lane>& lanes)
{
    std::optional<float> meeting;

    // A clipped measurement's arrival time is not to be trusted; a hidden channel is still in the car.
    for (const auto& lane : lanes)
        if (lane.hasResult && ! lane.clipped)
            meeting = std::max (meeting.value_or (lane.peakTimeMs + lane.delayToAddMs), lane.peakTimeMs + lane.delayToAddMs);

    return meeting;
}

// The owner's reveal values are overwritten here. A change of name, delay, polarity or hidden flag
// does not start a wipe; only a first result, or another length or peak time of the response,
// does. The samples themselves are not compared.
void IRLanes::applyRevealRule (const std::vector<Lane>& previous, std::vector<Lane>& fresh, bool animate)
{
    for (auto& lane : fresh)
    {
        lane.reveal.timeConstant = revealTimeConstant;

        const auto old = std::find_if (previous.begin(), previous.end(), [&lane] (const Lane& o) { return o.id == lane.id; });
        const bool hadOld = old != previous.end();
        const bool changed = lane.hasResult
                          && (! hadOld || ! old->hasResult || old->ir.size() != lane.ir.size() || old->peakTimeMs != lane.peakTimeMs);

        if (changed && animate)
        {
            lane.reveal.current = 0.0f;
            lane.reveal.target = 1.0f;
        }
        else if (! lane.hasResult)
        {
            lane.reveal.current = lane.reveal.target = 0.0f;
        }
        else if (! hadOld || changed)
        {
            lane.reveal.current = lane.reveal.target = 1.0f;
        }
        else
        {
            // Copies current and target together, so a wipe at 0.4 goes on from 0.4 instead of
            // starting again.
            lane.reveal = old->reveal;
        }
    }
}

juce::String IRLanes::label (const Lane& lane, float blend)
{
    // The text changes from arrival time to delay halfway through the slide, in either direction.
    if (blend > 0.5f)
        return "+" + LevelText::fixed (static_cast<double> (lane.delayToAddMs), 2, LevelText::NegativeZero::keepMinus) + " ms";

    return LevelText::fixed (static_cast<double> (lane.peakTimeMs), 2, LevelText::NegativeZero::keepMinus) + " ms";
}

juce::Colour IRLanes::traceColour (const Lane& lane)
{
    if (lane.clipped)
        return Palette::warning;

    return lane.inverted ? Palette::bad : Palette::highlight;
}

float IRLanes::peakTime (const Lane& lane, float blend) noexcept
{
    // A peak at 3.40 ms with 1.25 ms to add lies at 4.025 ms when the blend is 0.5.
    return lane.peakTimeMs + lane.delayToAddMs * blend;
}

float IRLanes::peakValue (const Lane& lane) noexcept
{
    // The sign is tested first, because a negative index cast to size_t would become a huge
    // number.
    if (lane.peakIndex < 0 || static_cast<size_t> (lane.peakIndex) >= lane.ir.size())
        return 1.0f;

    const float v = lane.ir[static_cast<size_t> (lane.peakIndex)];
    return std::isnan (v) ? 1.0f : juce::jlimit (-valueLimit, valueLimit, v);
}

// Works backwards from the screen: each x becomes a time, each time a place between two samples,
// and the value there is interpolated linearly. Outside the response the line runs along the
// centre.
std::vector<juce::Point<float>> IRLanes::tracePoints (const Lane& lane, const TimeAxis& axis, juce::Rectangle<int> plot,
                                                      float centreY, float amplitude, float blend)
{
    std::vector<juce::Point<float>> points;
    const auto width = static_cast<float> (plot.getWidth());

    if (! (width > 0.0f) || lane.ir.empty())
        return points;

    const auto left = static_cast<float> (laneLeft);
    const float end = left + width * juce::jlimit (0.0f, 1.0f, lane.reveal.current);
    const double rate = usableRate (lane.sampleRate);
    const double peak = static_cast<double> (peakTime (lane, blend));
    const std::vector<float>& ir = lane.ir;
    // Interpolation reads samples i and i + 1, so a place must stay below size - 1. A response of
    // one sample gives 0 here and is drawn by the peak point alone.
    const double lastStart = static_cast<double> (ir.size()) - 1.0;

    for (int k = 0;; ++k)
    {
        const float x = left + static_cast<float> (k) * pointSpacing;

        if (! (x <= end))
            break;

        const double t = static_cast<double> (axis.t0 + (x - left) / width * axis.span());
        // The peak sample is pinned to the peak's time. At 48 kHz with peakIndex 480, a point 0.5
        // ms after the peak reads sample 24 + 480 = 504. Doubles keep the fraction exact enough on
        // long responses.
        const double s = (t - peak) * rate / 1000.0 + static_cast<double> (lane.peakIndex);
        float value = 0.0f;

        if (s >= 0.0 && s < lastStart)
        {
            const auto i = static_cast<size_t> (s);
            const auto frac = static_cast<float> (s - static_cast<double> (i));
            const float v = ir[i] + frac * (ir[i + 1] - ir[i]);
            // A broken sample draws as silence rather than as a point nowhere.
            value = std::isnan (v) ? 0.0f : juce::jlimit (-valueLimit, valueLimit, v);
        }

        points.push_back ({ x, centreY - value * amplitude });
    }

    // Points 1.5 px apart step over a peak one sample wide whenever it falls between two of them,
    // and the line would stop short of the peak's marker. The peak sample itself goes in between.
    const bool peakInside = lane.peakIndex >= 0 && static_cast<size_t> (lane.peakIndex) < lane.ir.size()
                         && ! std::isnan (lane.ir[static_cast<size_t> (lane.peakIndex)]);
    const float peakX = axis.xFor (peakTime (lane, blend), width);

    // Being strictly inside the first and last point means lower_bound() finds neither begin nor
    // end, so both next and next - 1 can be read. A NaN peakX fails the comparisons, and a peak
    // the wipe has not reached is left out.
    if (peakInside && points.size() >= 2 && peakX > points.front().x && peakX < points.back().x)
    {
        const auto next = std::lower_bound (points.begin(), points.end(), peakX,
                                            [] (juce::Point<float> p, float x) { return p.x < x; });

        // A point already within 0.01 px of the peak serves as its top; a second one would add a
        // segment of almost no length.
        if (std::abs (next->x - peakX) > 0.01f && std::abs ((next - 1)->x - peakX) > 0.01f)
            points.insert (next, { peakX, centreY - peakValue (lane) * amplitude });
    }

    return points;
}

std::vector<juce::Rectangle<float>> IRLanes::peakLabels (int width, int height) const
{
    std::vector<juce::Rectangle<float>> boxes;
    const auto plot = plotArea (width, height);

    if (lanes.empty() || plot.getHeight() < 20)
        return boxes;

    const auto axis = paintedAxis (width, height);
    const float laneHeight = static_cast<float> (plot.getHeight()) / static_cast<float> (lanes.size());

    for (size_t i = 0; i < lanes.size(); ++i)
    {
        const auto& lane = lanes[i];
        const float peakX = axis.xFor (peakTime (lane, delayBlend.current), static_cast<float> (plot.getWidth()));
        // Unlike the markers, labels do not wait for the wipe: they are there as soon as the lane
        // has a result.
        if (! lane.hasResult || lane.hidden || lane.ir.empty() || ! std::isfinite (peakX))
            continue;
        boxes.push_back (labelBox (peakX, static_cast<float> (lanesTop) + (static_cast<float> (i) + 0.5f) * laneHeight, laneHeight, width));
    }

    return boxes;
}

juce::Rectangle<float> IRLanes::labelBox (float peakX, float centreY, float laneHeight, int componentWidth) noexcept
{
    // In a component 600 px wide the label moves to the left side once the peak is past x 512. The
    // 88 px are the 8 px gap and the 80 px box.
    const float x = peakX + 88.0f > static_cast<float> (componentWidth) ? peakX - 88.0f : peakX + 8.0f;
    return { x, centreY - 0.18f * laneHeight - 8.0f, 80.0f, 16.0f };
}

juce::String IRLanes::titleText()       { return u8 ("임펄스 응답 · 채널별"); }
juce::String IRLanes::noChannelsText()  { return u8 ("채널 구성에서 측정할 채널을 켜세요."); }
juce::String IRLanes::measureHintText() { return u8 ("'전 채널 연속 측정'을 누르거나, 아래 카드·차량의 스피커를 눌러 한 채널씩 측정하세요."); }
juce::String IRLanes::meetingText()     { return u8 ("모든 채널이 여기서 만남"); }
juce::String IRLanes::hiddenSuffix()    { return u8 (" (숨김)"); }

//==================================================================================================
void IRLanes::resized()
{
    const int w = getWidth();
    const int buttonHeight = std::max (0, std::min (getHeight(), 30) - 2);
    const int afterWidth = std::min (w, 112);
    // The right button takes its width first and the left one gets what remains, down to 0. At a
    // width of 400 they cover 288 to 400 and 182 to 286.
    const int asMeasuredRight = w - afterWidth - 2;
    const int asMeasuredWidth = std::min (104, std::max (0, asMeasuredRight));

    afterDelayButton.setBounds (w - afterWidth, 1, afterWidth, buttonHeight);
    asMeasuredButton.setBounds (asMeasuredRight - asMeasuredWidth, 1, asMeasuredWidth, buttonHeight);
}

void IRLanes::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const auto plot = plotArea (w, getHeight());
    const auto W = static_cast<float> (plot.getWidth());
    const auto H = static_cast<float> (plot.getHeight());

    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.setColour (Palette::brightText);
    g.drawText (titleText(), 0, 0, 180, 30, juce::Justification::centredLeft);

    if (statusText.isNotEmpty())
    {
        g.setFont (monospaced (12.0f));
        g.setColour (Palette::highlight);
        // The text ends at w - 230, which is 12 px before the left button at w - 218.
        g.drawText (statusText, 184, 0, std::max (w - 414, 10), 30, juce::Justification::centredLeft, true);
    }

    if (lanes.empty() || H < 20.0f)
    {
        g.setFont (juce::Font (15.0f));
        g.setColour (Palette::hintText);
        g.drawFittedText (noChannelsText(), getLocalBounds(), juce::Justification::centred, 2);
        return;
    }

    const auto axis = paintedAxis (w, getHeight());

    const auto tickFont = monospaced (11.0f);
    g.setFont (tickFont);

    // On a narrow plot the ticks' texts would run into each other: every line, but only every
    // second (third, ...) tick labelled.
    const auto ticks = axis.ticks();
    float widestText = 0.0f;
    for (const float t : ticks)
        widestText = std::max (widestText, tickFont.getStringWidthFloat (juce::String (juce::roundToInt (t)) + " ms"));
    const float tickSpacing = axis.step / axis.span() * W;
    // A widest text of 40 px on ticks 20 px apart gives ceil (48 / 20) = 3, so every third tick is
    // labelled. A plot without width has a spacing of 0 and would divide by it.
    const int labelStride = tickSpacing > 0.0f ? std::max (1, static_cast<int> (std::ceil ((widestText + 8.0f) / tickSpacing))) : 1;

    for (size_t k = 0; k < ticks.size(); ++k)
    {
        const float t = ticks[k];
        const float x = axis.xFor (t, W);
        g.setColour (tickLine);
        g.fillRect (juce::Rectangle<float> (x, 38.0f, 1.0f, H + 6.0f));
        if (k % static_cast<size_t> (labelStride) != 0)
            continue;
        g.setColour (Palette::hintText);
        g.drawText (juce::String (juce::roundToInt (t)) + " ms", juce::Rectangle<float> (x - 30.0f, H + 50.0f, 60.0f, 16.0f),
                    juce::Justification::centred);
    }

    const bool anyResult = std::any_of (lanes.begin(), lanes.end(), [] (const Lane& l) { return l.hasResult; });

    if (! anyResult && measuringId.isEmpty())
    {
        // On two lines where the plot is too narrow for one (the smallest window).
        const juce::Font hintFont (13.0f);
        const bool oneLine = hintFont.getStringWidthFloat (measureHintText()) <= W;
        g.setFont (hintFont);
        g.setColour (Palette::hintText);
        g.drawFittedText (measureHintText(), juce::Rectangle<float> (100.0f, 44.0f, W, std::min (H, oneLine ? 24.0f : 40.0f)).toNearestInt(),
                          juce::Justification::centred, oneLine ? 1 : 2);
    }

    const float blend = delayBlend.current;
    const auto meeting = meetingTime (lanes);

    const float meetingX = meeting.has_value() ? axis.xFor (*meeting, W) : 0.0f;

    // The line stands at the final meeting time from the start and fades in with the blend, while
    // the peaks slide towards it.
    if (blend > 0.02f && meeting.has_value() && std::isfinite (meetingX))
    {
        const float x = meetingX;
        juce::Path line, dashed;
        line.startNewSubPath (x, 36.0f);
        line.lineTo (x, H + 44.0f);
        const float dashes[] = { 5.0f, 5.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (Palette::good.withAlpha (0.7f * blend));
        g.fillPath (dashed);

        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.setColour (Palette::good.withAlpha (blend));
        g.drawText (meetingText(), juce::Rectangle<float> (x - 110.0f, 18.0f, 220.0f, 16.0f), juce::Justification::centred);
    }

    const float laneHeight = H / static_cast<float> (lanes.size());

    for (size_t i = 0; i < lanes.size(); ++i)
        paintLane (g, lanes[i], axis, plot, static_cast<float> (lanesTop) + (static_cast<float> (i) + 0.5f) * laneHeight, laneHeight);

    for (const auto& name : namedLanes (lanes.size(), plot))
        paintName (g, lanes[name.index], name.centre);
}

std::vector<ChartViewport::PlacedLabel> IRLanes::namedLanes (size_t laneCount, juce::Rectangle<int> plot)
{
    if (laneCount == 0)
        return {};

    const float laneHeight = static_cast<float> (plot.getHeight()) / static_cast<float> (laneCount);
    std::vector<float> centres;
    for (size_t i = 0; i < laneCount; ++i)
        centres.push_back (static_cast<float> (lanesTop) + (static_cast<float> (i) + 0.5f) * laneHeight);

    // The names may reach half a lane above the first lane and below the last.
    const float lo = static_cast<float> (lanesTop) - std::max (0.0f, nameHeight / 2.0f - laneHeight / 2.0f);
    const float hi = static_cast<float> (lanesTop + plot.getHeight()) + std::max (0.0f, nameHeight / 2.0f - laneHeight / 2.0f);
    return ChartViewport::thinnedLabels (centres, nameHeight, 1.0f, lo, hi);
}

void IRLanes::paintName (juce::Graphics& g, const Lane& lane, float c) const
{
    g.setFont (juce::Font (12.5f));
    g.setColour (lane.hasResult ? Palette::labelText : Palette::hintText);
    g.drawText (lane.hidden ? lane.name + hiddenSuffix() : lane.name, juce::Rectangle<float> (0.0f, c - nameHeight / 2.0f, 90.0f, nameHeight),
                juce::Justification::centredRight);
}

void IRLanes::paintLane (juce::Graphics& g, const Lane& lane, const TimeAxis& axis, juce::Rectangle<int> plot,
                         float c, float laneHeight) const
{
    const auto left = static_cast<float> (laneLeft);
    const auto W = static_cast<float> (plot.getWidth());

    g.setColour (Palette::outline.withAlpha (static_cast<juce::uint8> (0x80)));
    g.fillRect (juce::Rectangle<float> (left, std::floor (c), W, 1.0f));

    // The first test keeps a lane with an empty id from counting as measured while no sweep runs.
    const bool measuring = measuringId.isNotEmpty() && lane.id == measuringId;

    if (measuring)
    {
        // A NaN fraction shows no progress rather than a line to nowhere.
        const float shown = progress > 0.0f ? std::min (progress, 1.0f) : 0.0f;
        const float end = left + W * shown;
        g.setColour (measuringLine);
        g.drawLine (left, c, end, c, 2.0f);
        g.setColour (Palette::highlight);
        g.fillEllipse (end - dotDiameter / 2.0f, c - dotDiameter / 2.0f, dotDiameter, dotDiameter);
    }

    // Comes after the progress line, so a channel without a result yet, or a hidden one, still
    // shows its sweep.
    if (! lane.hasResult || lane.hidden || lane.ir.empty())
        return;

    // The trace of the lane being measured again is dimmed until its new result arrives.
    const float opacity = measuring ? 0.35f : 1.0f;
    const auto colour = traceColour (lane);
    const float blend = delayBlend.current;
    const float amplitude = 0.42f * laneHeight;
    const auto points = tracePoints (lane, axis, plot, c, amplitude, blend);

    // At the start of a wipe there is just the point at the left edge, which makes no line.
    if (points.size() >= 2)
    {
        juce::Path path;
        path.startNewSubPath (points.front());

        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (points[i]);

        // A wide faint stroke first, then the thin one on top, gives the trace its glow.
        g.setColour (colour.withAlpha (0.16f * opacity));
        g.strokePath (path, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colour.withAlpha (opacity));
        g.strokePath (path, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float peakX = axis.xFor (peakTime (lane, blend), W);

    // A peak time or delay that is no finite number has no place for a marker or a label.
    if (! std::isfinite (peakX))
        return;

    if (const auto marker = peakMarker (lane, axis, plot, c, laneHeight))
    {
        g.setColour ((lane.uncertain ? Palette::warning : colour).withAlpha (opacity));
        g.fillEllipse (*marker);
    }

    g.setFont (monospaced (11.5f, juce::Font::bold));
    g.setColour (Palette::brightText.withAlpha (opacity));
    g.drawText (label (lane, blend), labelBox (peakX, c, laneHeight, getWidth()), juce::Justification::centredLeft);
}
