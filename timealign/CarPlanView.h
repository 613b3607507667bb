#pragma once

#include "core/ChannelCatalogue.h"
#include "shell/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The "차량 평면도" panel of the time-alignment screen: the car seen from above, every enabled
// channel as a speaker at the place such a speaker is usually mounted, and the measurement
// microphone at the driver's seat. A speaker's ring tells its measurement state; the speaker being
// measured sends rings towards the microphone. Clicking a speaker asks the screen to measure it.
//
// Plan coordinates are normalised: x from -1 (the car's left side) to +1 (right), y from -1 (rear)
// to +1 (front); the car body spans exactly -1..1 both ways.
class CarPlanView : public juce::Component
{
public:
    enum SpeakerState
    {
        None = 0,       // no result
        Measuring = 1,
        Done = 2,
        Reversed = 3,   // polarity reversed
        Warning = 4     // polarity undecided, or the take clipped
    };

    enum Zone
    {
        Front = 0,
        Centre = 1,
        Rear = 2,
        Sub = 3
    };

    struct Speaker
    {
        juce::String id;
        juce::String label;       // speakerLabel of the channel
        int driverType = 5;       // as ChannelDef: 0 tweeter ... 4 subwoofer, 5 other
        int side = 3;             // as ChannelDef: 0 left, 1 right, 2 centre, 3 none
        juce::String group;
        int state = None;         // SpeakerState
        juce::String delayText;   // "+0.42", or empty
    };

    CarPlanView();

    void setSpeakers (std::vector<Speaker> newSpeakers);
    const std::vector<Speaker>& getSpeakers() const noexcept { return speakers; }
    const std::vector<juce::Point<float>>& getPositions() const noexcept { return positions; }

    // The channel being measured; an empty id when none is.
    void setMeasuring (const juce::String& id);
    const juce::String& getMeasuringId() const noexcept { return measuringId; }
    int getHoverIndex() const noexcept { return hoverIndex; }
    double getPulseTime() const noexcept { return pulseTime; }

    // One animation frame of dt seconds; returns whether to keep ticking (while a speaker is measured).
    bool tick (double dt);

    // Called with the id of a clicked speaker.
    std::function<void (const juce::String& id)> onSpeakerClicked;

    //==============================================================================================
    // Placement and labels, also used by the screen.

    static Zone zoneOf (int driverType, const juce::String& group);
    static juce::String speakerLabel (const ChannelDef& channel);

    // The typical mounting position of a speaker, before overlapping speakers are moved apart.
    static juce::Point<float> positionFor (Zone zone, int driverType, int side) noexcept;

    // The positions of all speakers in list order: a speaker that would lie closer than
    // overlapDistance to one already placed moves down by overlapStep, at most maxOverlapSteps times.
    static std::vector<juce::Point<float>> layoutSpeakers (const std::vector<Speaker>& speakers);

    static constexpr float overlapDistance = 0.07f;
    static constexpr float overlapStep = 0.08f;
    static constexpr int maxOverlapSteps = 8;

    //==============================================================================================
    // Geometry in pixels, for a view of the given size or of the current one.

    static juce::Rectangle<float> carRect (int width, int height) noexcept;
    static juce::Point<float> toPixel (juce::Rectangle<float> car, juce::Point<float> normalised) noexcept;
    juce::Rectangle<float> carRect() const noexcept { return carRect (getWidth(), getHeight()); }
    juce::Point<float> toPixel (juce::Point<float> normalised) const noexcept { return toPixel (carRect(), normalised); }

    // The first speaker in list order whose centre lies closer than hitRadius; -1 for none.
    int speakerAt (juce::Point<float> pixel) const noexcept;
    static constexpr float hitRadius = 14.0f;

    static constexpr juce::Point<float> microphonePosition { -0.4f, 0.02f };

    // Where a speaker's label goes and how it is aligned, from its pixel and normalised positions.
    struct LabelPlace
    {
        juce::Rectangle<float> box;
        juce::Justification justification { juce::Justification::centred };
    };
    static LabelPlace labelPlace (juce::Point<float> pixel, juce::Point<float> normalised) noexcept;

    // Every speaker's label as painted, in the speakers' order: from labelPlace, a centre label
    // that would lie on another centre speaker's circle moved above its own speaker, the labels of
    // each side moved apart along the view's height so that none touches another, then each side
    // label moved outward past the circles of its side and the microphone's text it would cover.
    std::vector<LabelPlace> labelPlaces() const;
    static constexpr float labelHeight = 14.0f;

    // The text next to a speaker: its label, then two spaces and its delay when it has one.
    static juce::String labelText (const Speaker& speaker);

    static juce::String titleText();
    static juce::String subtitleText();
    static juce::String frontText();
    static juce::String microphoneText();

    //==============================================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::vector<Speaker> speakers;
    std::vector<juce::Point<float>> positions;
    juce::String measuringId;
    int hoverIndex = -1;
    double pulseTime = 0.0;
    Motion::Ticker ticker;

    void paintCar (juce::Graphics&, juce::Rectangle<float> car) const;
    void paintSpeakers (juce::Graphics&, juce::Rectangle<float> car) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CarPlanView)
};
