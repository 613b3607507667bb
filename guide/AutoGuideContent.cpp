#include "guide/AutoGuideContent.h"

#include "core/Utf8.h"
#include "guide/AutoLook.h"
#include "guide/ManualFigures.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

namespace
{
    constexpr int headerHeight = 73;
    constexpr int footerHeight = 66;

    // Text laid out in a width, top-left, and the height of its first maxLines lines.
    struct Laid
    {
        juce::TextLayout layout;
        float height = 0.0f;

        Laid (const juce::String& text, const juce::Font& font, juce::Colour colour, float width, int maxLines)
        {
            juce::AttributedString s;
            s.append (text, font, colour);
            s.setJustification (juce::Justification::topLeft);
            layout.createLayout (s, std::max (1.0f, width));

            const int lines = std::min (layout.getNumLines(), maxLines);
            height = lines > 0 ? layout.getLine (lines - 1).getLineBoundsY().getEnd() : 0.0f;
        }

        void drawAt (juce::Graphics& g, float x, float y) const
        {
            layout.draw (g, { x, y, layout.getWidth(), height });
        }
    };

    juce::Font guideFont() { return juce::Font (18.0f, juce::Font::plain); }
    juce::Font headlineFont() { return juce::Font (18.0f, juce::Font::bold); }
}

void AutoGuideContent::show (const AutoFlow::Step& step, int index, int total, AutoFlow::Verdict verdict,
                             std::function<void()> onPrimary, std::function<void()> onSecondary, std::function<void()> onBack)
{
    if (! AutoLook::canOpenWindows())
        return;

    auto content = std::make_unique<AutoGuideContent> (step, index, total, std::move (verdict), std::move (onPrimary),
                                                       std::move (onSecondary), std::move (onBack));
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    content->setSize (sizeFor (display->userArea).getWidth(), sizeFor (display->userArea).getHeight());

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = u8 ("AUTO 모드 안내");
    options.dialogBackgroundColour = AutoLook::windowBackground;
    options.content.setOwned (content.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.launchAsync();
}

juce::Rectangle<int> AutoGuideContent::sizeFor (juce::Rectangle<int> userArea)
{
    return { juce::jlimit (760, 1020, userArea.getWidth() - 60), juce::jlimit (500, 860, userArea.getHeight() - 80) };
}

AutoGuideContent::AutoGuideContent (const AutoFlow::Step& s, int i, int t, AutoFlow::Verdict v,
                                    std::function<void()> primary, std::function<void()> secondary, std::function<void()> back)
    : onPrimary (std::move (primary)), onSecondary (std::move (secondary)), onBack (std::move (back)),
      step (&s), index (i), total (t), verdict (std::move (v))
{
    viewport.setViewedComponent (&body, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    primaryButton.setButtonText (juce::String (step->screen).isEmpty() ? u8 ("확인했습니다") : u8 ("이 화면으로 이동"));
    styleAccentButton (primaryButton);
    secondaryButton.setButtonText (step->required ? u8 ("나중에 (필수 단계)") : u8 ("건너뛰기"));
    AutoLook::styleSecondaryButton (secondaryButton);
    backButton.setButtonText (u8 ("크로스오버로 돌아가기"));
    AutoLook::styleSecondaryButton (backButton);

    const auto hookUp = [this] (juce::TextButton& b, std::function<void()> AutoGuideContent::* callback)
    {
        b.onClick = [this, callback] { AutoLook::closeWindowThen (*this, this->*callback); };
    };
    hookUp (primaryButton, &AutoGuideContent::onPrimary);
    hookUp (secondaryButton, &AutoGuideContent::onSecondary);
    hookUp (backButton, &AutoGuideContent::onBack);

    addAndMakeVisible (primaryButton);
    addAndMakeVisible (secondaryButton);
    addChildComponent (backButton);
    backButton.setVisible (step->back != nullptr);
}

AutoGuideContent::~AutoGuideContent()
{
    viewport.setViewedComponent (nullptr, false);
}

bool AutoGuideContent::showsVerdict() const
{
    return verdict.state != AutoFlow::Verdict::Unknown || verdict.headline.isNotEmpty();
}

int AutoGuideContent::bodyHeight (int bodyWidth) const
{
    const float d = static_cast<float> (std::max (0, bodyWidth - 48));
    const Laid text (juce::String::fromUTF8 (step->guide), guideFont(), Palette::brightText, d, 200);

    float h = step->showFigure ? text.height + static_cast<float> (ManualFigures::height (step->figure, static_cast<int> (d))) + 58.0f
                               : text.height + 24.0f;

    if (showsVerdict())
    {
        const Laid headline (verdict.headline, headlineFont(), Palette::brightText, static_cast<float> (bodyWidth - 76), 20);
        h += 27.0f * static_cast<float> (verdict.lines.size()) + headline.height + 40.0f;
    }

    return static_cast<int> (std::ceil (h + 20.0f));
}

void AutoGuideContent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (AutoLook::windowBackground);

    const int c = std::max (0, h < 72 ? h - 24 : 48);
    const int r = std::min (c, 20);

    g.setColour (Palette::accent);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (u8 ("단계 ") + juce::String (index + 1) + " / " + juce::String (total) + (step->required ? u8 ("   ·   필수") : juce::String()),
                juce::Rectangle<int> (22, 12, std::max (0, w - 44), r), juce::Justification::centredLeft, true);

    g.setColour (Palette::brightText);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 (step->title), juce::Rectangle<int> (22, 12 + r, std::max (0, w - 44), c - r),
                juce::Justification::centredLeft, true);

    g.setColour (Palette::outline);
    g.fillRect (0, 72, w, 1);
}

void AutoGuideContent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int header = std::min (h, headerHeight);
    const int footer = std::min (h - header, footerHeight);
    viewport.setBounds (0, header, w, h - header - footer);

    auto row = juce::Rectangle<int> (22, h - footerHeight + 12, std::max (0, w - 44), footerHeight - 24);
    primaryButton.setBounds (row.removeFromRight (190));
    row.removeFromRight (10);

    if (backButton.isVisible())
    {
        backButton.setBounds (row.removeFromRight (200));
        row.removeFromRight (10);
    }

    secondaryButton.setBounds (row.removeFromLeft (190));

    const int bodyWidth = std::max (0, w - 12);
    body.setSize (bodyWidth, bodyHeight (bodyWidth));
}

//==================================================================================================
float AutoGuideContent::Body::boxTop() const
{
    const auto& step = *owner.step;
    const float d = static_cast<float> (std::max (0, getWidth() - 48));
    const float R = static_cast<float> (std::max (0, getHeight() - 24));

    const Laid text (juce::String::fromUTF8 (step.guide), guideFont(), Palette::brightText, d, 200);
    const float A = std::min (R, text.height + 14.0f);

    if (! step.showFigure)
        return A + 12.0f;

    const float F = std::min (R - A, static_cast<float> (ManualFigures::height (step.figure, static_cast<int> (d))));
    const float R2 = R - A - F;
    const float K = std::min (R2, 20.0f);
    return A + F + K + 12.0f + std::min (R2 - K, 10.0f);
}

juce::Rectangle<float> AutoGuideContent::Body::verdictBox() const
{
    if (! owner.showsVerdict())
        return {};

    const float d = static_cast<float> (std::max (0, getWidth() - 48));
    const auto& v = owner.verdict;
    const Laid headline (v.headline, headlineFont(), Palette::brightText, d - 28.0f, 20);
    const int n = v.lines.size();
    const float boxHeight = std::max (0.0f, headline.height + 27.0f * static_cast<float> (n) + (n > 0 ? 32.0f : 24.0f));
    return { 24.0f, boxTop(), d, boxHeight };
}

void AutoGuideContent::Body::paint (juce::Graphics& g)
{
    const auto& step = *owner.step;
    const float d = static_cast<float> (std::max (0, getWidth() - 48));
    const float R = static_cast<float> (std::max (0, getHeight() - 24));

    const Laid text (juce::String::fromUTF8 (step.guide), guideFont(), Palette::brightText, d, 200);
    text.drawAt (g, 24.0f, 12.0f);
    const float A = std::min (R, text.height + 14.0f);

    if (step.showFigure)
    {
        const float F = std::min (R - A, static_cast<float> (ManualFigures::height (step.figure, static_cast<int> (d))));
        ManualFigures::draw (g, step.figure, juce::Rectangle<float> (24.0f, A + 12.0f, d, std::max (0.0f, F)).toNearestInt());

        const float K = std::min (R - A - F, 20.0f);
        g.setColour (Palette::hintText);
        g.setFont (juce::Font (12.5f, juce::Font::plain));
        g.drawText (ManualFigures::caption (step.figure), juce::Rectangle<float> (24.0f, A + F + 12.0f, d, std::max (0.0f, K)),
                    juce::Justification::centredLeft, true);
    }

    const auto box = verdictBox();

    if (box.isEmpty() && ! owner.showsVerdict())
        return;

    const auto& v = owner.verdict;
    const auto colour = AutoLook::stateColour (v.state);
    g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x1f)));
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x8c)));
    g.drawRoundedRectangle ({ box.getX() + 0.5f, box.getY() + 0.5f, std::max (0.0f, box.getWidth() - 1.0f), std::max (0.0f, box.getHeight() - 1.0f) },
                            12.0f, 1.2f);

    const Laid headline (v.headline, headlineFont(), colour, d - 28.0f, 20);
    headline.drawAt (g, 38.0f, box.getY() + 12.0f);

    g.setColour (Palette::brightText);
    g.setFont (juce::Font (17.0f, juce::Font::plain));

    for (int i = 0; i < v.lines.size(); ++i)
        g.drawText (u8 ("· ") + v.lines[i],
                    juce::Rectangle<float> (40.0f, box.getY() + headline.height + 20.0f + 27.0f * static_cast<float> (i),
                                            std::max (0.0f, static_cast<float> (getWidth()) - 80.0f), 25.0f),
                    juce::Justification::centredLeft, true);
}
