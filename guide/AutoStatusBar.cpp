/*
 * Builds, lays out and paints the AUTO mode bar. The constructor ties each button to one of the
 * public callbacks; setStep and setState then push in what to show, and the bar holds no step
 * index of its own. Only the state is kept, because paint needs it for the stripe.
 */
#include "guide/AutoStatusBar.h"

#include "core/Utf8.h"
#include "guide/AutoLook.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

AutoStatusBar::AutoStatusBar()
{
    stepLabel.setColour (juce::Label::textColourId, Palette::accent);
    stepLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, Palette::brightText);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    addAndMakeVisible (stepLabel);
    addAndMakeVisible (titleLabel);

    // The callback is passed as a pointer to member and looked up at click time, so the owner may
    // assign or replace it after the bar is built.
    const auto button = [this] (juce::TextButton& b, const char* text, std::function<void()> AutoStatusBar::* callback)
    {
        b.setButtonText (u8 (text));
        b.onClick = [this, callback]
        {
            if (auto& f = this->*callback; f != nullptr)
                f();
        };
        addAndMakeVisible (b);
    };

    button (previousButton, "◀ 이전", &AutoStatusBar::onPrevious);
    button (confirmButton, "확인하고 다음 ▶", &AutoStatusBar::onConfirmNext);
    button (guideButton, "안내 다시 보기", &AutoStatusBar::onShowGuide);
    button (stepsButton, "전체 단계", &AutoStatusBar::onShowSteps);
    button (exitButton, "AUTO 종료", &AutoStatusBar::onExit);

    styleAccentButton (confirmButton);
    for (auto* b : { &previousButton, &guideButton, &stepsButton, &exitButton })
        AutoLook::styleSecondaryButton (*b);
}

void AutoStatusBar::setStep (int index, int total, const juce::String& title, bool required)
{
    stepLabel.setText (u8 ("단계 ") + juce::String (index + 1) + " / " + juce::String (total) + (required ? u8 ("  ·  필수") : juce::String()),
                       juce::dontSendNotification);
    titleLabel.setText (title, juce::dontSendNotification);
    previousButton.setEnabled (index > 0);
    repaint();
}

void AutoStatusBar::setState (AutoFlow::Verdict::State newState)
{
    state = newState;
    repaint();
}

void AutoStatusBar::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    g.setColour (Palette::outline);
    // The half-pixel inset keeps the whole 1 px stroke inside the bounds.
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, w - 1.0f, h - 1.0f), 12.0f, 1.0f);
    g.setColour (AutoLook::stateColour (state));
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 8.0f, 4.0f, std::max (0.0f, h - 16.0f)), 2.0f);
}

void AutoStatusBar::resized()
{
    // Buttons are cut from the right at fixed widths, 634 px with their gaps, then 140 px for the
    // step label; the title gets what is left. A bar 1000 px wide has a row of 968 and a title of
    // 194; at 806 or less the title has no width.
    auto row = juce::Rectangle<int> (16, 8, std::max (0, getWidth() - 32), std::max (0, getHeight() - 16));

    exitButton.setBounds (row.removeFromRight (104));
    row.removeFromRight (6);
    confirmButton.setBounds (row.removeFromRight (170));
    row.removeFromRight (6);
    guideButton.setBounds (row.removeFromRight (136));
    row.removeFromRight (6);
    stepsButton.setBounds (row.removeFromRight (100));
    row.removeFromRight (6);
    previousButton.setBounds (row.removeFromRight (86));
    row.removeFromRight (14);

    stepLabel.setBounds (row.removeFromLeft (140));
    titleLabel.setBounds (row);
}
