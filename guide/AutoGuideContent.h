#pragma once

#include "guide/flow/AutoFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The guide window's content ("AUTO 모드 안내") for one step: its number and title, its guide text,
// its figure with caption, the verdict of its check and up to three choices. Each button closes
// the window first and then runs its callback; closing the window any other way runs none.
class AutoGuideContent : public juce::Component
{
public:
    // Opens the guide window and returns at once; the window deletes itself, with this content,
    // when it closes. Nothing opens without a display.
    static void show (const AutoFlow::Step& step, int index, int total, AutoFlow::Verdict verdict,
                      std::function<void()> onPrimary, std::function<void()> onSecondary, std::function<void()> onBack);

    // The content's size on a display with this user area: its width less 60 within 760..1020,
    // its height less 80 within 500..860.
    static juce::Rectangle<int> sizeFor (juce::Rectangle<int> userArea);

    AutoGuideContent (const AutoFlow::Step& step, int index, int total, AutoFlow::Verdict verdict,
                      std::function<void()> onPrimary, std::function<void()> onSecondary, std::function<void()> onBack);
    ~AutoGuideContent() override;

    std::function<void()> onPrimary;    // "이 화면으로 이동", or "확인했습니다" for a step without a screen
    std::function<void()> onSecondary;  // "나중에 (필수 단계)" for a required step, else "건너뛰기"
    std::function<void()> onBack;       // "크로스오버로 돌아가기", only for the step with a back key

    // The scrolled part: guide text, figure, caption and verdict box.
    class Body : public juce::Component
    {
    public:
        explicit Body (AutoGuideContent& content) : owner (content) {}

        // Where the verdict box lies in the body at its present size; empty when there is none (a
        // verdict not known and without a headline).
        juce::Rectangle<float> verdictBox() const;

        void paint (juce::Graphics&) override;

    private:
        AutoGuideContent& owner;

        float boxTop() const;
    };

    Body& getBody() noexcept { return body; }
    const AutoFlow::Verdict& getVerdict() const noexcept { return verdict; }

    // The height the body needs at width bodyWidth, so that the viewport scrolls what is taller.
    int bodyHeight (int bodyWidth) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    const AutoFlow::Step* step;
    int index;
    int total;
    AutoFlow::Verdict verdict;
    juce::Viewport viewport;
    Body body { *this };
    juce::TextButton primaryButton, secondaryButton, backButton;

    bool showsVerdict() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoGuideContent)
};
