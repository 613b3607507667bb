#pragma once

#include "core/SharedCurve.h"
#include "shell/Motion.h"

#include "shell/ChartViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The "채널별" view of the time-alignment screen: one lane per channel with its impulse response on
// a common time axis, its peak marked and its arrival time (or the delay to add) beside it. The two
// buttons switch between the peaks as measured and the peaks moved by their delays, where they all
// meet at one time. The switch, new results and the channel being measured are animated.
//
// The axis, the meeting time, the reveal rule, the labels and the trace points are static functions
// of the lanes, so that they can be checked without a window.
class IRLanes : public juce::Component
{
public:
    // One channel, filled by the owner.
    struct Lane
    {
        juce::String id;
        juce::String name;
        // Normalised: its largest absolute value is 1. The take's own curve, shared rather than
        // copied: replaced lanes may hold the last reference to a take.
        SharedCurve ir;
        double sampleRate = 48000.0;
        int peakIndex = 0;              // the first sample of largest absolute value
        float peakTimeMs = 0.0f;        // where the peak lies on the lanes' time axis
        float delayToAddMs = 0.0f;      // 0 for the channel that arrives last
        bool hasResult = false;
        bool inverted = false;
        bool uncertain = false;         // polarity undecided
        bool clipped = false;
        bool hidden = false;
        // The share of the lane's width the trace is drawn over; the owner leaves it alone.
        Motion::Value reveal { 0.0f, 0.0f, 0.12f };
    };

    IRLanes();

    // Returns the lanes replaced: their curves may be the last hold on their takes, which the owner
    // releases where freeing them costs nothing.
    std::vector<Lane> setLanes (std::vector<Lane> newLanes);
    void setAfterDelay (bool afterDelay);

    // An area of the lanes (their own coordinates) that something lies over, such as the screen's
    // DSP values card: the time axis is stretched so that every peak, its marker and its label stay
    // left of it. An empty area keeps the whole width for the peaks.
    void setKeepClear (juce::Rectangle<int> area);
    juce::Rectangle<int> getKeepClear() const noexcept { return keepClear; }
    // The screen calls it with the channel and 0 when a sweep starts, with the fraction and a text
    // while it runs, and with an empty id when it ends.
    void setProgress (const juce::String& channelId, float fraction, const juce::String& text);

    // The user switched the view (not called for setAfterDelay).
    std::function<void (bool afterDelay)> onViewChanged;

    const std::vector<Lane>& getLanes() const noexcept { return lanes; }
    bool isAfterDelay() const noexcept { return afterDelay; }
    const Motion::Value& getDelayBlend() const noexcept { return delayBlend; }
    const juce::String& getMeasuringId() const noexcept { return measuringId; }
    float getProgress() const noexcept { return progress; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    juce::TextButton& getAsMeasuredButton() noexcept { return asMeasuredButton; }
    juce::TextButton& getAfterDelayButton() noexcept { return afterDelayButton; }

    // One animation frame of dt seconds; true while anything still moves.
    bool tick (double dt);

    //==============================================================================================
    // The rules, as functions of the lanes.

    static constexpr int laneLeft = 100;
    static constexpr int lanesTop = 44;
    static constexpr int radioGroup = 9123;

    // x 100, y 44, width w - 178, height h - 70, never negative.
    static juce::Rectangle<int> plotArea (int width, int height) noexcept;

    // The lanes whose names are drawn, with each name's centre: on lanes too low for a name each,
    // every other lane (or fewer) keeps its name rather than printing names over each other.
    static constexpr float nameHeight = 16.0f;
    static std::vector<ChartViewport::PlacedLabel> namedLanes (size_t laneCount, juce::Rectangle<int> plot);

    struct TimeAxis
    {
        float t0 = 0.0f, t1 = 10.0f;
        float step = 1.0f;  // between ticks, ms

        float span() const noexcept { return t1 - t0; }
        float xFor (float t, float plotWidth) const noexcept { return static_cast<float> (laneLeft) + (t - t0) / span() * plotWidth; }
        std::vector<float> ticks() const;
    };

    // Around the peaks of the lanes with a result (1 ms before, 4 ms after, at least 6 ms); 0..10 ms
    // with none. With a peak share below 1 the axis runs on until the latest peak lies within that
    // share of the plot's width from its left edge.
    static TimeAxis timeAxis (const std::vector<Lane>& lanes, float peakShare = 1.0f);

    // The share of a plot's width the peaks may take so that their markers and labels stay left of
    // an area kept clear; 1 when the area does not lie over the plot.
    static float peakShareLeftOf (juce::Rectangle<int> keepClear, juce::Rectangle<int> plot) noexcept;

    // Whether that share is a real one: the peaks with their markers and labels find room left of
    // the area at the smallest share the lanes draw them in, or the area does not lie over the plot.
    static bool leavesRoomForPeaks (juce::Rectangle<int> keepClear, juce::Rectangle<int> plot) noexcept;

    // The axis as painted at a size: timeAxis with the share the kept-clear area leaves.
    TimeAxis paintedAxis (int width, int height) const;

    // Where each shown lane's peak marker is painted at a size, in the lanes' coordinates (lanes
    // without a result, hidden or not yet revealed up to their peak have none).
    std::vector<juce::Rectangle<float>> peakMarkers (int width, int height) const;

    // Where each shown lane's "+x.xx ms" label is painted at a size, in the lanes' coordinates: the
    // lanes with a result that are not hidden.
    std::vector<juce::Rectangle<float>> peakLabels (int width, int height) const;

    // Where the peaks meet after their delays: over the lanes with a result that did not clip,
    // hidden ones included; none without such a lane.
    static std::optional<float> meetingTime (const std::vector<Lane>& lanes);

    // Sets each fresh lane's reveal from the lane of the same id it replaces: a new or changed
    // result wipes in from the left when the lanes animate, else shows at once; an unchanged lane
    // keeps its running wipe; a lane without a result shows nothing.
    static void applyRevealRule (const std::vector<Lane>& previous, std::vector<Lane>& fresh, bool animate);

    // The arrival time ("3.40 ms"), or the delay to add ("+1.25 ms") once the blend is past 0.5.
    static juce::String label (const Lane& lane, float blend);

    // Orange when clipped, else red when inverted, else the live-data blue (full alpha).
    static juce::Colour traceColour (const Lane& lane);

    // The trace's polyline for a lane centred at centreY in a plot, amplitude pixels for a value of
    // 1: one point every 1.5 px up to the revealed share of the width, the response around the peak
    // moved by the blended delay, and the peak sample itself where it falls between two points.
    // Empty for a plot without width.
    static std::vector<juce::Point<float>> tracePoints (const Lane& lane, const TimeAxis& axis, juce::Rectangle<int> plot,
                                                        float centreY, float amplitude, float blend);

    // The peak of a lane: its time with the blended delay, and its value (1 when the index lies
    // outside the response).
    static float peakTime (const Lane& lane, float blend) noexcept;
    static float peakValue (const Lane& lane) noexcept;

    // The box of the lane's label: right of the peak, or left of it where it would pass the edge.
    static juce::Rectangle<float> labelBox (float peakX, float centreY, float laneHeight, int componentWidth) noexcept;

    static juce::String titleText();
    static juce::String noChannelsText();
    static juce::String measureHintText();
    static juce::String meetingText();
    static juce::String hiddenSuffix();

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::vector<Lane> lanes;
    juce::String measuringId;
    float progress = 0.0f;
    juce::String statusText;
    bool afterDelay = false;
    juce::Rectangle<int> keepClear;
    Motion::Value delayBlend { 0.0f, 0.0f, 0.22f };
    juce::TextButton asMeasuredButton, afterDelayButton;
    Motion::Ticker ticker;

    bool animates() const;
    void paintLane (juce::Graphics&, const Lane&, const TimeAxis&, juce::Rectangle<int> plot, float centreY, float laneHeight) const;
    void paintName (juce::Graphics&, const Lane&, float centreY) const;

    // The marker of a lane's peak, if it is drawn.
    std::optional<juce::Rectangle<float>> peakMarker (const Lane&, const TimeAxis&, juce::Rectangle<int> plot, float centreY,
                                                      float laneHeight) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRLanes)
};
