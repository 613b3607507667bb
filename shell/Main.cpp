#include "shell/KoreanFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    const juce::Colour background { 0xff070a0e };

    // Placeholder content until the main component exists: the product name on the dark background.
    struct WelcomeComponent final : juce::Component
    {
        WelcomeComponent() { setSize (1280, 800); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (background);
            g.setColour (juce::Colour (0xffecf1f6));
            g.setFont (juce::Font (28.0f, juce::Font::bold));
            g.drawText ("ZEL - Kelvora", getLocalBounds().withTrimmedBottom (60), juce::Justification::centred);
            g.setColour (juce::Colour (0xff93a0b0));
            g.setFont (juce::Font (16.0f));
            g.drawText (juce::String::fromUTF8 ("카오디오 측정 및 튜닝 워크벤치"),
                        getLocalBounds().withTrimmedTop (40), juce::Justification::centred);
        }
    };
}

class ZELApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "ZEL - Kelvora"; }
    const juce::String getApplicationVersion() override { return "2.0.0"; }
    bool moreThanOneInstanceAllowed() override          { return false; }

    void initialise (const juce::String&) override
    {
        KoreanFonts::installAsDefaults();
        mainWindow = std::make_unique<MainWindow> (getApplicationName());
    }

    void shutdown() override { mainWindow = nullptr; }

    void systemRequestedQuit() override { quit(); }

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name)
            : DocumentWindow (name, background, DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new WelcomeComponent(), true);
            setResizable (true, true);
            setResizeLimits (1100, 700, 3840, 2160);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (ZELApplication)
