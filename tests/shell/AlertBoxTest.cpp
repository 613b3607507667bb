// The program's alerts (AUTO mode's end, the channel question) as the look and feel draws them: the
// icon whole inside the window, none of the text over it.
#include "core/Utf8.h"
#include "guide/flow/AutoFlow.h"
#include "shell/Palette.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <memory>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace alert_box_test
{

namespace
{
    // An alert is a window of its own: it is made only where there is a display.
    struct AlertBoxOnDisplay : viewpictures::OnDisplay
    {
    };

    bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) < 40;
    }
}

TEST_F (AlertBoxOnDisplay, DrawsItsIconWholeBesideTheText)
{
    ZELLookAndFeel lookAndFeel;

    // AUTO mode's end with every required step through, and with one still failed (the longer text).
    std::vector<int> failed (AutoFlow::steps().size(), 0);
    failed[static_cast<size_t> (AutoFlow::indexOf ("polarity"))] = 2;

    struct Case
    {
        juce::MessageBoxIconType type;
        juce::Colour icon;
        juce::String message;
        const char* name;
    };
    const Case cases[] = { { juce::MessageBoxIconType::InfoIcon, Palette::accent, AutoFlow::completionMessage ({}), "info" },
                           { juce::MessageBoxIconType::WarningIcon, Palette::warning, AutoFlow::completionMessage (failed), "warning" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<juce::AlertWindow> alert (lookAndFeel.createAlertWindow (u8 ("AUTO 모드 완료"), c.message, u8 ("확인"), {}, {},
                                                                                 c.type, 1, nullptr));
        alert->setLookAndFeel (&lookAndFeel);
        const auto r = viewpictures::render (*alert, juce::Colours::transparentBlack);

        // Where the icon's colour lies: all of the icon's area, none of it at the window's edge.
        juce::Rectangle<int> iconPixels;
        for (int y = 0; y < r.withoutText.getHeight(); ++y)
            for (int x = 0; x < r.withoutText.getWidth(); ++x)
                if (near (r.withoutText.getPixelAt (x, y), c.icon))
                    iconPixels = iconPixels.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : iconPixels.getUnion ({ x, y, 1, 1 });

        const auto icon = ZELLookAndFeel::alertIconArea();
        EXPECT_TRUE (icon.expanded (1.0f).contains (iconPixels.toFloat())) << iconPixels.toString();
        // The warning triangle's rounded corners stop a few pixels short of its square.
        EXPECT_GE (iconPixels.getWidth(), static_cast<int> (icon.getWidth()) - 6) << iconPixels.toString();
        EXPECT_GE (iconPixels.getHeight(), static_cast<int> (icon.getHeight()) - 6) << iconPixels.toString();
        EXPECT_TRUE (alert->getLocalBounds().reduced (4).contains (iconPixels)) << iconPixels.toString();

        // The title and message right of it.
        EXPECT_TRUE (viewpictures::drewText (r, u8 ("AUTO 모드 완료"), { icon.getRight() + 4.0f, 0.0f, 2000.0f, 2000.0f }));
        // Only the icon's own mark, in the window's background colour, lies on it.
        for (const auto& g : r.glyphs)
            EXPECT_TRUE (g.colour == Palette::background || ! icon.contains (g.origin)) << "a glyph at " << g.origin.toString();

        EXPECT_TRUE (viewpictures::savePicture (r.image, juce::String ("AlertBox-") + c.name));
        alert->setLookAndFeel (nullptr);
    }
}

} // namespace alert_box_test
