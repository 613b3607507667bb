#pragma once

#include "guide/flow/AutoChoices.h"
#include "guide/flow/AutoFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The guide window's content ("AUTO 모드 안내") for one step: its number and title, the verdict of
// its check when there is one, its guide text, its figure with caption, and up to three choices
// named for what they do (AutoFlow::guideButtons). Each button closes the window first and then runs
// its callback; closing the window any other way runs none.
//
// The verdict comes first: it is what the installer confirmed the step for, and its lines carry
// the values to type into the DSP, so it is on screen as the window opens whatever the guide's
// length. What runs below the window's height scrolls, with a scroll bar that shows.
class AutoGuideContent : public juce::Component
{
public:
    // Opens the guide window and returns at once; the window deletes itself, with this content,
    // when it closes. Nothing opens without a display.
    static void show (const AutoFlow::Step& step, int index, int total, AutoFlow::Verdict verdict, AutoFlow::GuideButtons buttons,
                      std::function<void()> onPrimary, std::function<void()> onSecondary, std::function<void()> onBack);

    // The content's size on a display with this user area: its width less 60 within 760..1020,
    // its height less 80 within 500..860.
    static juce::Rectangle<int> sizeFor (juce::Rectangle<int> userArea);

    AutoGuideContent (const AutoFlow::Step& step, int index, int total, AutoFlow::Verdict verdict, AutoFlow::GuideButtons buttons,
                      std::function<void()> onPrimary, std::function<void()> onSecondary, std::function<void()> onBack);
    ~AutoGuideContent() override;

    std::function<void()> onPrimary;    // the accent button at the right
    std::function<void()> onSecondary;  // the button at the left
    std::function<void()> onBack;       // "크로스오버로 돌아가기", only for the step with a back key

    // The scrolled part: verdict box, guide text, figure and caption.
    class Body : public juce::Component
    {
    public:
        explicit Body (AutoGuideContent& content) : owner (content) {}

        // Where the verdict box lies in the body at its present width; empty when there is none (a
        // verdict not known and without a headline).
        juce::Rectangle<float> verdictBox() const;

        // Where the figure lies; empty for a step that shows none.
        juce::Rectangle<int> figureArea() const;

        void paint (juce::Graphics&) override;

    private:
        AutoGuideContent& owner;
    };

    Body& getBody() noexcept { return body; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    const AutoFlow::Verdict& getVerdict() const noexcept { return verdict; }

    // The height the body needs at width bodyWidth, so that the viewport scrolls what is taller.
    int bodyHeight (int bodyWidth) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Layout;

    const AutoFlow::Step* step;
    int index;
    int total;
    AutoFlow::Verdict verdict;
    std::unique_ptr<juce::LookAndFeel> scrollBarLook;
    juce::Viewport viewport;
    Body body { *this };
    juce::TextButton primaryButton, secondaryButton, backButton;

    bool showsVerdict() const;
    Layout layoutAt (int bodyWidth) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoGuideContent)
};
