#pragma once

#include "shell/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The row of per-channel status cards of the time-alignment screen: one card per enabled channel
// with its name, the delay to add in large figures, its SNR, an optional distance and output, a
// progress bar and a state badge. The card being measured is raised and circled by a running light.
// A left click on a card asks the screen to measure that channel, a right click asks for its menu.
class ChannelCards : public juce::Component
{
public:
    enum State
    {
        Waiting = 0,
        Measuring = 1,
        Done = 2,
        PolarityReversed = 3,
        CheckPolarity = 4,
        Overload = 5
    };

    struct Card
    {
        juce::String id;
        juce::String name;
        int state = Waiting;        // State
        juce::String delayText;     // the large figure
        juce::String snrText;       // the line under it
        juce::String distanceText;  // top right, may be empty
        juce::String outputText;    // bottom right, may be empty
        bool hidden = false;        // the channel's curves are hidden: the figure is drawn dimmer
    };

    ChannelCards();

    void setCards (std::vector<Card> newCards);
    const std::vector<Card>& getCards() const noexcept { return cards; }

    // The channel being measured; an empty id when none is.
    void setMeasuring (const juce::String& id);
    const juce::String& getMeasuringId() const noexcept { return measuringId; }

    // The running sweep's progress, clamped to 0..1 (NaN counts as 0).
    void setProgress (float fraction);
    float getProgress() const noexcept { return progress; }
    float getPhase() const noexcept { return phase; }
    int getHoverIndex() const noexcept { return hoverIndex; }

    // One animation frame of dt seconds; returns whether to keep ticking (while a card is measured).
    bool tick (double dt);

    std::function<void (const juce::String& id)> onCardClicked;
    std::function<void (const juce::String& id)> onCardMenu;

    //==============================================================================================
    // Texts, colours and geometry, public so that they can be checked without pixels.

    static juce::String badgeText (int state);
    static juce::Colour badgeColour (int state) noexcept;

    // The state a card is drawn with: Measuring for the measured card, whatever its record says.
    int shownState (size_t index) const noexcept;

    static constexpr float gap = 8.0f;
    static constexpr float minimumCardWidth = 132.0f;

    static float cardWidth (float width, size_t count) noexcept;
    static juce::Rectangle<float> cardBounds (size_t index, size_t count, float width, float height) noexcept;
    juce::Rectangle<float> cardBounds (size_t index) const noexcept;

    // The width the screen gives the cards inside its scrolling holder, so that none is narrower
    // than minimumCardWidth nor than the widest name needs beside its distance.
    int minimumWidth (int width) const;

    // The card width that shows a name whole beside the distance; at least minimumCardWidth.
    static float cardWidthFor (const juce::String& name, const juce::String& distance = {});
    static juce::Font nameFont();
    static juce::Font distanceFont();

    // The width of the distance box at the right of the name row: 52 px, more for a longer text
    // ("다시 측정하세요"), never more than the row.
    static float distanceWidth (const juce::String& distance, float rowWidth);

    // The index of the card under a point; -1 for none.
    int cardAt (juce::Point<float> point) const noexcept;

    // The rows inside a card's content area, from the top; a row without room is empty.
    struct Content
    {
        juce::Rectangle<float> area, nameRow, figureRow, snrRow, progressBar, bottomStrip;
    };
    static Content contentFor (juce::Rectangle<float> card) noexcept;

    // The badge in a bottom strip of content width for a text of the given width.
    static juce::Rectangle<float> badgeBounds (const Content& content, float textWidth) noexcept;

    // The running light: 28 segments along the card's rounded outline, each as its two ends.
    static std::vector<juce::Line<float>> runningLight (juce::Rectangle<float> card, float phase);

    //==============================================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    std::vector<Card> cards;
    juce::String measuringId;
    float progress = 0.0f;
    float phase = 0.0f;
    int hoverIndex = -1;
    Motion::Ticker ticker;

    void paintCard (juce::Graphics&, size_t index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelCards)
};
