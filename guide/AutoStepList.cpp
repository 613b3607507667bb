/*
 * Builds the list of all steps as a scrolling column of buttons with state dots, and opens it in a
 * dialog. createContent makes the rows and the viewport around them, and show only adds the
 * window, so the content can also be built without one. A row's button hands its step index to the
 * caller's callback by way of the window's closing.
 */
#include "guide/AutoStepList.h"

#include "core/Utf8.h"
#include "guide/AutoLook.h"
#include "shell/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    class Rows : public juce::Component
    {
    public:
        Rows (int currentStep, std::vector<AutoFlow::Verdict::State> stepStates, std::function<void (int)> pick)
            : current (currentStep), states (std::move (stepStates)), onPick (std::move (pick))
        {
            const auto& steps = AutoFlow::steps();

            for (size_t i = 0; i < steps.size(); ++i)
            {
                const int n = static_cast<int> (i);
                auto* b = buttons.add (new juce::TextButton (juce::String (n + 1) + ".  " + juce::String::fromUTF8 (steps[i].title)
                                                             + (steps[i].required ? u8 ("   (필수)") : juce::String())));
                b->setColour (juce::TextButton::buttonColourId, n == current ? Palette::accent.withAlpha (static_cast<juce::uint8> (0x47))
                                                                             : Palette::secondaryFill);
                b->setColour (juce::TextButton::textColourOffId, Palette::brightText);
                b->setColour (juce::TextButton::textColourOnId, Palette::brightText);
                // The function handed over holds its own copies of onPick and the index rather
                // than this, so running it does not depend on the row still existing once the
                // window is closed. Without a callback the click only closes the window.
                b->onClick = [this, n] { AutoLook::closeWindowThen (*this, onPick != nullptr ? std::function<void()> ([pick = onPick, n] { pick (n); })
                                                                                                : std::function<void()>()); };
                addAndMakeVisible (b);
            }

            // Has to come after the buttons are added: setting the size runs resized, which places
            // the buttons present at that moment. Ten steps give a height of 416.
            setSize (700, 16 + 40 * buttons.size());
        }

        void resized() override
        {
            for (int i = 0; i < buttons.size(); ++i)
                buttons[i]->setBounds (30, 40 * i + 8, getWidth() - 42, 34);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (AutoLook::windowBackground);

            for (int i = 0; i < buttons.size(); ++i)
            {
                const auto state = static_cast<size_t> (i) < states.size() ? states[static_cast<size_t> (i)] : AutoFlow::Verdict::Unknown;
                g.setColour (AutoLook::stateColour (state));
                // Each dot spans x from 10 to 20, in the margin left of the buttons, which start
                // at 30.
                g.fillEllipse (10.0f, static_cast<float> (40 * i + 23), 10.0f, 10.0f);
            }
        }

    private:
        int current;
        std::vector<AutoFlow::Verdict::State> states;
        std::function<void (int)> onPick;
        juce::OwnedArray<juce::TextButton> buttons;
    };
}

namespace AutoStepList
{
    std::unique_ptr<juce::Component> createContent (int current, const std::vector<AutoFlow::Verdict::State>& states,
                                                    std::function<void (int)> onPick)
    {
        auto rows = std::make_unique<Rows> (current, states, std::move (onPick));
        auto viewport = std::make_unique<juce::Viewport>();
        viewport->setScrollBarsShown (true, false);
        // Ten steps give 420 and need no scrolling; 19 steps would need 780, so the height stops
        // at 760 and the rows scroll. The 20 px beyond the rows' width leave room for the vertical
        // scroll bar.
        viewport->setSize (720, std::min (rows->getHeight() + 4, 760));
        // The true makes the viewport the owner of the rows, which is why they are released from
        // the unique_ptr here.
        viewport->setViewedComponent (rows.release(), true);
        return viewport;
    }

    void show (int current, const std::vector<AutoFlow::Verdict::State>& states, std::function<void (int)> onPick)
    {
        if (! AutoLook::canOpenWindows())
            return;

        auto viewport = createContent (current, states, std::move (onPick));

        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = u8 ("AUTO 모드 — 전체 단계");
        options.dialogBackgroundColour = AutoLook::windowBackground;
        // Ownership passes to the dialog, so nothing in this function may use the viewport
        // afterwards.
        options.content.setOwned (viewport.release());
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = true;
        options.launchAsync();
    }
}
