/*
 * Opens a borderless start-up window with two clickable cards and reports which one was picked. A
 * release over a card runs its onClick, which passes through choose to the content's onChoice;
 * show has wired that to a posted message, which deletes the window and then calls the caller's
 * function. A close request takes a separate path through the window's quit function. Painting and
 * layout both work from fixed offsets, so the numbers in paint and resized have to agree.
 */
#include "guide/ModeSelectDialog.h"

#include "core/Utf8.h"
#include "guide/AutoLook.h"
#include "shell/SplashScreen.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // The logo at the card's size, drawn once per process.
    constexpr juce::int64 iconCacheKey = 0x5a454c2d69636f6eLL;

    juce::Image modeIcon()
    {
        // JUCE's cache lets go of an image after a while once nobody else holds it, so the lookup
        // can miss again later and the logo is then redrawn.
        auto image = juce::ImageCache::getFromHashCode (iconCacheKey);

        if (! image.isValid())
        {
            image = SplashScreen::drawLogo (256);
            juce::ImageCache::addImageToCache (image, iconCacheKey);
        }

        return image;
    }

    class ModeCard : public juce::Component
    {
    public:
        // JUCE's plain char constructor for strings expects ASCII, so each text goes through u8
        // before it is stored, bullets included.
        ModeCard (const char* letterText, const char* badgeText, const char* titleText, const char* descriptionText,
                  std::initializer_list<const char*> bulletTexts, juce::Colour accentColour, const char* button)
            : letter (u8 (letterText)), badge (u8 (badgeText)), title (u8 (titleText)), description (u8 (descriptionText)),
              buttonText (u8 (button)), accent (accentColour)
        {
            for (auto* b : bulletTexts)
                bullets.add (u8 (b));

            setMouseCursor (juce::MouseCursor::PointingHandCursor);
        }

        // May stay empty, in which case mouseUp ignores the click. It is called as the last step
        // there, so nothing of the card is touched after the handler returns.
        std::function<void()> onClick;

        void mouseEnter (const juce::MouseEvent&) override { hover = true; repaint(); }
        void mouseExit (const juce::MouseEvent&) override { hover = false; pressed = false; repaint(); }
        void mouseDown (const juce::MouseEvent&) override { pressed = true; repaint(); }

        // JUCE sends no exit while a button is held, so a release is a click only over the card.
        void mouseUp (const juce::MouseEvent& e) override
        {
            pressed = false;
            repaint();

            if (hover && getLocalBounds().contains (e.getPosition()) && onClick != nullptr)
                onClick();
        }

        void paint (juce::Graphics& g) override
        {
            using R = juce::Rectangle<float>;
            const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
            // A pressed card shrinks by one pixel on each side: at 400 x 392 the body is 396 x 388
            // at rest and 394 x 386 while pressed.
            const auto body = pressed ? R (3.0f, 3.0f, w - 6.0f, h - 6.0f) : R (2.0f, 2.0f, w - 4.0f, h - 4.0f);

            if (hover)
            {
                g.setColour (accent.withAlpha (static_cast<juce::uint8> (0x29)));
                // The glow reaches 5 pixels past the body at the sides, 2 above and 8 below. What
                // falls outside the component's bounds is clipped, so only a thin rim of it shows.
                g.fillRoundedRectangle ({ body.getX() - 5.0f, body.getY() - 2.0f, body.getWidth() + 10.0f, body.getHeight() + 10.0f }, 20.0f);
            }

            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c1c21), 0.0f, body.getY(), juce::Colour (0xff141418), 0.0f, body.getBottom(), false));
            g.fillRoundedRectangle (body, 18.0f);
            g.setColour (hover ? accent.withAlpha (static_cast<juce::uint8> (0xd9)) : juce::Colour (0xff2e2e36));
            g.drawRoundedRectangle (body.reduced (0.5f), 18.0f, hover ? 1.8f : 1.2f);

            // Each removeFromTop below cuts its strip off this area, so the order of the calls is
            // the layout from top to bottom. In a card 392 high it starts at y = 26 and three
            // bullets end at 270, while the button starts at 324; a fifth bullet would end at 330
            // and run into it.
            auto area = body.reduced (26.0f, 24.0f);
            const auto row = area.removeFromTop (46.0f);

            const auto disc = row.withWidth (std::min (46.0f, row.getWidth()));
            g.setColour (accent.withAlpha (static_cast<juce::uint8> (0x2e)));
            g.fillEllipse (disc);
            g.setColour (accent);
            g.drawEllipse (disc.reduced (0.5f), 1.4f);
            g.setFont (juce::Font (20.0f, juce::Font::bold));
            g.drawText (letter, disc, juce::Justification::centred, false);

            if (badge.isNotEmpty())
            {
                // The centre lies half the pill's 62 pixels in from the right, which puts its
                // right edge flush with the row's.
                const auto pill = R (62.0f, 24.0f).withCentre ({ row.getRight() - 31.0f, row.getCentreY() });
                g.setColour (accent);
                g.fillRoundedRectangle (pill, 12.0f);
                g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0xd9)));
                g.setFont (juce::Font (12.0f, juce::Font::bold));
                g.drawText (badge, pill, juce::Justification::centred, false);
            }

            area.removeFromTop (16.0f);
            g.setColour (juce::Colour (0xfff2f2f5));
            g.setFont (juce::Font (23.0f, juce::Font::bold));
            g.drawText (title, area.removeFromTop (30.0f).toNearestInt(), juce::Justification::topLeft, true);

            area.removeFromTop (6.0f);
            g.setColour (juce::Colour (0xff9a9aa4));
            g.setFont (juce::Font (14.0f, juce::Font::plain));
            g.drawFittedText (description, area.removeFromTop (46.0f).toNearestInt(), juce::Justification::topLeft, 3);

            area.removeFromTop (10.0f);

            for (const auto& bullet : bullets)
            {
                const auto band = area.removeFromTop (30.0f);
                g.setColour (accent);
                // The dot covers pixels 1 to 7 of the band, clear of the text, which starts at 18.
                g.fillEllipse (R (6.0f, 6.0f).withCentre ({ band.getX() + 4.0f, band.getCentreY() }));
                g.setColour (juce::Colour (0xffd6d6dc));
                g.drawFittedText (bullet, band.withTrimmedLeft (18.0f).toNearestInt(), juce::Justification::centredLeft, 2);
            }

            // Placed from the card's full size and not from the body, so it stays put while the
            // card is pressed. It is only drawn: the whole card takes the click. The width is held
            // at 0 for a card narrower than 52 pixels.
            const R start (26.0f, h - 68.0f, std::max (0.0f, w - 52.0f), 44.0f);
            g.setColour (hover ? accent : accent.withAlpha (static_cast<juce::uint8> (0x4c)));
            g.fillRoundedRectangle (start, 11.0f);
            g.setColour (hover ? juce::Colours::black.withAlpha (static_cast<juce::uint8> (0xe0)) : juce::Colour (0xffe6e6ea));
            g.setFont (juce::Font (15.0f, juce::Font::bold));
            g.drawText (buttonText, start, juce::Justification::centred, true);
        }

    private:
        juce::String letter, badge, title, description, buttonText;
        juce::StringArray bullets;
        juce::Colour accent;
        bool hover = false, pressed = false;
    };

    // Paints the background, logo and texts itself and leaves the cards to child components. A
    // press on a card goes to that card, so only presses on the free background arrive here and
    // move the window.
    class ModeSelectContent : public juce::Component
    {
    public:
        ModeSelectContent()
        {
            // Keeping the image as a member also keeps the cached copy in use while the dialog is
            // open.
            icon = modeIcon();
            // The cards are members of this object, so their callbacks cannot outlive the pointer
            // they capture.
            autoCard.onClick = [this] { choose (true); };
            manualCard.onClick = [this] { choose (false); };
            addAndMakeVisible (autoCard);
            addAndMakeVisible (manualCard);
            // Calls resized, which lays out the cards, and gives the size that show later takes
            // for the window.
            setSize (900, 620);
        }

        std::function<void (bool)> onChoice;

        void mouseDown (const juce::MouseEvent& e) override
        {
            // The window has no title bar to grab, so the background stands in for it. The parent
            // is the component to move, and the dragger gets the event in that component's
            // coordinates.
            if (auto* window = getParentComponent())
                dragger.startDraggingComponent (window, e.getEventRelativeTo (window));
        }

        void mouseDrag (const juce::MouseEvent& e) override
        {
            // Without a constrainer the window may be dragged to any position.
            if (auto* window = getParentComponent())
                dragger.dragComponent (window, e.getEventRelativeTo (window), nullptr);
        }

        void paint (juce::Graphics& g) override
        {
            using R = juce::Rectangle<float>;
            const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());

            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff121216), 0.0f, 0.0f, juce::Colour (0xff08080b), 0.0f, h, false));
            // The corners outside the rounding stay unpainted; the window's transparent background
            // lets the desktop show through there.
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 22.0f);
            // The blue tint fades to nothing at 260 pixels, so the rounded lower corners of this
            // second fill do not show.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x330a84ff), 0.0f, 0.0f, juce::Colour (0x00000000), 0.0f, 260.0f, false));
            g.fillRoundedRectangle (R (0.0f, 0.0f, w, std::min (h, 260.0f)), 22.0f);
            g.setColour (juce::Colour (0xff2a2a32));
            g.drawRoundedRectangle (R (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f)), 22.0f, 1.0f);

            // The strips taken from here add up to 170 pixels, and resized starts the cards at
            // 176. Making a strip taller means moving the cards as well.
            auto bands = getLocalBounds().withTrimmedLeft (40).withTrimmedRight (40);
            bands.removeFromTop (36);
            const auto iconRow = bands.removeFromTop (44);
            bands.removeFromTop (18);
            const auto heading = bands.removeFromTop (40);
            bands.removeFromTop (8);
            const auto line = bands.removeFromTop (24);

            if (icon.isValid() && icon.getHeight() > 0)
            {
                // Keeps the image's proportions at 44 pixels high: one twice as wide as high
                // becomes 88 wide. The height test above prevents a division by zero.
                const int iconWidth = juce::roundToInt (44.0 * icon.getWidth() / icon.getHeight());
                g.drawImage (icon, iconRow.withWidth (iconWidth).toFloat(), juce::RectanglePlacement::centred);
            }

            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (30.0f, juce::Font::bold));
            g.drawText (u8 ("무엇부터 시작할까요?"), heading, juce::Justification::topLeft, true);

            g.setColour (juce::Colour (0xff8e8e98));
            g.setFont (juce::Font (15.0f, juce::Font::plain));
            g.drawText (u8 ("측정 순서를 안내받을지, 직접 고를지 정하세요. 나중에 바꿀 수 있습니다."), line, juce::Justification::topLeft, true);

            g.setColour (juce::Colour (0xff6e6e78));
            g.setFont (juce::Font (12.5f, juce::Font::plain));
            g.drawText (u8 ("AUTO 모드는 왼쪽 단계 레일 아래의 AUTO 버튼으로 언제든 시작하거나 이어서 할 수 있습니다."),
                        juce::Rectangle<int> (40, getHeight() - 32, std::max (0, getWidth() - 80), 20), juce::Justification::centredLeft, true);
        }

        void resized() override
        {
            // At 900 x 620 the area is 820 wide, so the cards are 400 wide at x = 40 and x = 460.
            // They are 392 high and end at 568, which leaves 20 pixels above the footer line that
            // paint puts at 588. The clamps keep sizes from going negative in a small window.
            const int areaWidth = std::max (0, getWidth() - 80);
            const int cardWidth = std::max (0, (areaWidth - 20) / 2);
            const int cardHeight = std::max (0, getHeight() - 228);
            autoCard.setBounds (40, 176, cardWidth, cardHeight);
            manualCard.setBounds (40 + cardWidth + 20, 176, cardWidth, cardHeight);
        }

    private:
        ModeCard autoCard { "A", "추천", "AUTO 모드", "카오디오 세팅 순서를 그대로 따라갑니다. 처음이거나, 한 대를 처음부터 끝까지 잡을 때.",
                            { "19단계를 순서대로 안내", "DSP에 넣을 값을 계산해 알려줌", "틀린 필수 단계는 끝에 다시 알려줌" },
                            juce::Colour (0xff34d399), "AUTO 모드로 시작  →" };
        ModeCard manualCard { "M", "", "메뉴얼 모드", "기존 방식 그대로입니다. 왼쪽 메뉴에서 원하는 측정을 직접 골라 진행합니다.",
                              { "측정 항목을 자유롭게 선택", "특정 항목만 다시 잴 때 편리", "AUTO는 나중에 언제든 시작 가능" },
                              juce::Colour (0xff0a84ff), "메뉴얼 모드로 시작  →" };
        juce::Image icon;
        juce::ComponentDragger dragger;
        // Never reset, so one content object delivers at most one choice.
        bool choiceOnItsWay = false;

        // A second click before the posted choice has run delivers nothing.
        void choose (bool autoMode)
        {
            // A click that comes while onChoice is still empty leaves the flag alone, so a later
            // click still counts.
            if (choiceOnItsWay || onChoice == nullptr)
                return;

            choiceOnItsWay = true;
            onChoice (autoMode);
        }
    };

    // Nobody keeps a pointer to this window after show returns. It is deleted either by the
    // message that delivers the choice or, if none was made, by JUCE's clean-up of
    // DeletedAtShutdown objects.
    class ModeWindow : public juce::DocumentWindow,
                       private juce::DeletedAtShutdown
    {
    public:
        // No name, a transparent background for the rounded corners, no title bar buttons, and
        // placed on the desktop at once.
        explicit ModeWindow (std::function<void()> quitFunction)
            : DocumentWindow ({}, juce::Colour (0x00000000), 0, true), quit (std::move (quitFunction))
        {
        }

        // Borderless: the content is the whole window.
        juce::BorderSize<int> getBorderThickness() override { return {}; }
        juce::BorderSize<int> getContentComponentBorder() override { return {}; }

        // Only asks for the quit and leaves the window standing. With neither a quit function nor
        // an application object, nothing happens.
        void closeButtonPressed() override
        {
            if (quit != nullptr)
                quit();
            else if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        }

    private:
        std::function<void()> quit;
    };
}

void ModeSelectDialog::show (std::function<void (bool)> onChosen, std::function<void()> quit)
{
    // Returns before anything is created, so neither callback is called and a caller waiting for
    // an answer gets none.
    if (! AutoLook::canOpenWindows())
        return;

    auto* content = new ModeSelectContent();
    auto* window = new ModeWindow (std::move (quit));
    window->setUsingNativeTitleBar (false);
    window->setTitleBarHeight (0);
    window->setDropShadowEnabled (true);
    // The window takes ownership of the content and resizes itself to fit it. With no borders and
    // no title bar, both end up the same size.
    window->setContentOwned (content, true);
    window->centreWithSize (content->getWidth(), content->getHeight());
    window->setVisible (true);
    window->toFront (true);

    // The window goes from a message of its own, never from inside the card's mouse handler; the
    // choice is delivered once it is gone.
    content->onChoice = [onChosen = std::move (onChosen), safe = juce::Component::SafePointer<juce::Component> (window)] (bool autoMode)
    {
        // The message carries its own copy of onChosen, since deleting the window also destroys
        // the content and the onChoice that holds the original. If the window is already gone when
        // the message runs, the safe pointer is null and the choice is still delivered.
        juce::MessageManager::callAsync ([onChosen, safe, autoMode]
        {
            if (auto* w = safe.getComponent())
                delete w;

            if (onChosen != nullptr)
                onChosen (autoMode);
        });
    };
}
