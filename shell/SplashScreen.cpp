#include "shell/SplashScreen.h"

#include "core/Utf8.h"

#include <cmath>

namespace
{
    const juce::Colour background { 0xff08101c };

    // Key of the logo in the image cache: drawn once per process, however often a splash opens.
    constexpr juce::int64 logoCacheKey = 0x5a454c2d6c6f676fLL;
}

SplashScreen::SplashScreen()
    : DocumentWindow ("ZEL", background, 0, true)
{
    logoImage = logo();

    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setResizable (false, false);
    centreWithSize (width, height);
    setVisible (true);
    toFront (true);
    startTimer (tickMs);
}

SplashScreen::~SplashScreen()
{
    stopTimer();
}

juce::Image SplashScreen::logo()
{
    auto image = juce::ImageCache::getFromHashCode (logoCacheKey);

    if (! image.isValid())
    {
        image = drawLogo (512);
        juce::ImageCache::addImageToCache (image, logoCacheKey);
    }

    return image;
}

void SplashScreen::tick()
{
    // A held splash with its bar full only waits for the close request.
    if (ending != Ending::notYet || (held && ticks >= endTick))
        return;

    ++ticks;
    progress = std::min (static_cast<float> (ticks) / static_cast<float> (fullAtTick), 1.0f);
    repaint();

    if (ticks >= endTick)
    {
        if (held)
            stopTimer();
        else
            finish (Ending::ranOut);
    }
}

juce::String SplashScreen::describeEnding() const
{
    switch (ending)
    {
        case Ending::ranOut:         return "ZEL splash ended: ran out after " + juce::String (ticks) + " ticks";
        case Ending::closeRequested: return "ZEL splash ended: closed on request at tick " + juce::String (ticks);
        case Ending::notYet:         break;
    }

    return "ZEL splash has not ended";
}

void SplashScreen::closeButtonPressed()
{
    // A close request from the window system (the splash has no buttons of its own) ends the
    // splash early, and the program carries on as if it had run out. The splash disappears at
    // once, as asked, rather than waiting for the main window to be built.
    setVisible (false);
    finish (Ending::closeRequested);
}

void SplashScreen::finish (Ending why)
{
    if (ending != Ending::notYet)
        return;

    ending = why;
    stopTimer();

    if (auto callback = std::move (onFinished))
    {
        onFinished = nullptr;
        callback();
    }

    delete this;
}

void SplashScreen::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);

    if (logoImage.isValid())
        g.drawImage (logoImage, juce::Rectangle<float> (160.0f, 30.0f, 160.0f, 160.0f));

    g.setColour (juce::Colour (0xffe8f0ff));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText ("ZEL - Kelvora", juce::Rectangle<int> (0, 200, 480, 28), juce::Justification::centred, true);

    g.setColour (juce::Colour (0xff4a6a9a));
    g.setFont (juce::Font (11.0f));
    g.drawText (u8 ("버전 2.0.0"), juce::Rectangle<int> (0, 230, 480, 18), juce::Justification::centred, true);

    g.setColour (juce::Colour (0xff3a5a8a));
    g.setFont (juce::Font (10.5f));
    g.drawText (u8 ("개발: ZEL 팀"), juce::Rectangle<int> (0, 250, 480, 16), juce::Justification::centred, true);

    const juce::Rectangle<float> track (80.0f, 282.0f, 320.0f, 6.0f);
    g.setColour (juce::Colour (0xff1a2a40));
    g.fillRoundedRectangle (track, 3.0f);

    if (progress > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (logoTeal, 80.0f, 282.0f, logoViolet, 400.0f, 282.0f, false));
        g.fillRoundedRectangle (track.withWidth (progress * 320.0f), 3.0f);
    }

    g.setColour (juce::Colour (0xff1e2a42));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 16.0f, 1.0f);
}
