// MainComponent::capturePanel: a screen pictured off the window at a given size, with the bounds
// of the buttons asked for, and the screen left as it was.

#include "shell/MainComponent.h"

#include "shell/ScreenTable.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using testsupport::u8;

    constexpr juce::uint32 backgroundArgb = 0xff203040;
    constexpr juce::uint32 swatchArgb = 0xffd02020;

    struct Swatch : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (swatchArgb)); }
    };

    // Two buttons with one text, the first nested one level down, a button laid out from the
    // bottom-right corner (so its mark shows the size the screen was laid out at), a label whose
    // text is a button text elsewhere, and a patch of colour that only a child can have painted.
    class MarkedScreen : public juce::Component
    {
    public:
        MarkedScreen()
        {
            group.addAndMakeVisible (nested);
            addAndMakeVisible (group);
            addAndMakeVisible (topLevel);
            addAndMakeVisible (corner);
            addAndMakeVisible (label);
            addAndMakeVisible (swatch);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (backgroundArgb)); }

        void resized() override
        {
            group.setBounds (40, 30, 200, 100);
            nested.setBounds (10, 20, 80, 24);
            topLevel.setBounds (300, 30, 80, 24);
            corner.setBounds (getWidth() - 110, getHeight() - 40, 100, 30);
            label.setBounds (400, 30, 80, 24);
            swatch.setBounds (500, 200, 50, 50);
        }

        juce::Component group;
        juce::TextButton nested { u8 ("열기") }, topLevel { u8 ("열기") }, corner { u8 ("저장") };
        juce::Label label { {}, u8 ("닫기") };
        Swatch swatch;
    };

    ScreenTable tableWithMarkedScreen()
    {
        auto rows = screenTable();
        rows.push_back ({ "marked", makeScreen<MarkedScreen>, {}, "" });
        return rows;
    }
}

class CapturePanelTest : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::useTemporarySettingsFolder(); }
};

TEST_F (CapturePanelTest, RefusedRequestsGiveNothingAndTouchNoScreen)
{
    MainComponent mc;
    auto* shown = mc.getCurrentPanel();
    ASSERT_NE (shown, nullptr);
    const auto shownBounds = shown->getBounds();

    struct Case
    {
        const char* key;
        int width, height;
    };

    const Case cases[] = {
        { "manual", 1230, 780 },      // the manual does not picture itself
        { "no_such_screen", 1230, 780 },
        { "", 1230, 780 },
        { "Device", 1230, 780 },      // keys are case-sensitive
        { "device", 0, 780 },
        { "device", 1230, 0 },
        { "device", -1, 780 },
        { "device", 1230, -700 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " " + juce::String (c.width) + "x" + juce::String (c.height));
        const auto shot = mc.capturePanel (c.key, c.width, c.height, { u8 ("시작") });

        EXPECT_TRUE (shot.image.isNull());
        EXPECT_TRUE (shot.marks.empty());
        EXPECT_EQ (mc.getCurrentPanel(), shown);
        EXPECT_TRUE (shown->isVisible());
        EXPECT_EQ (shown->getBounds(), shownBounds);
    }
}

TEST_F (CapturePanelTest, PicturesTheScreenAtTheAskedSizeWithItsChildrenAndMarksTheFirstButtonDepthFirst)
{
    MainComponent mc (tableWithMarkedScreen());
    auto* screen = mc.findPanel ("marked");
    ASSERT_NE (screen, nullptr);
    screen->setBounds (1, 2, 3, 4);

    const auto shot = mc.capturePanel ("marked", 1230, 780,
                                       { u8 ("열기"), u8 ("저장"), u8 ("닫기"), u8 ("열 기"), u8 ("저장") });

    ASSERT_TRUE (shot.image.isValid());
    EXPECT_EQ (shot.image.getWidth(), 1230);
    EXPECT_EQ (shot.image.getHeight(), 780);

    // The screen's own paint fills the whole picture, including far outside its old 3 x 4 bounds,
    // and its children are painted at the positions the picture's size gave them.
    EXPECT_EQ (shot.image.getPixelAt (2, 2).getARGB(), backgroundArgb);
    EXPECT_EQ (shot.image.getPixelAt (1229, 500).getARGB(), backgroundArgb);
    EXPECT_EQ (shot.image.getPixelAt (525, 225).getARGB(), swatchArgb);

    // The nested button comes first in child order, so it is the one marked, in the screen's
    // coordinates; a label is no button, and a text that no button shows exactly is left out. The
    // repeated text gives one entry.
    const std::map<juce::String, juce::Rectangle<int>> expected {
        { u8 ("열기"), { 50, 50, 80, 24 } },
        { u8 ("저장"), { 1230 - 110, 780 - 40, 100, 30 } },
    };
    EXPECT_EQ (shot.marks, expected);

    // Put back as it was: hidden, at its old bounds.
    EXPECT_FALSE (screen->isVisible());
    EXPECT_EQ (screen->getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

TEST_F (CapturePanelTest, TheVisibleScreenIsShownAgainWhereItWas)
{
    MainComponent mc (tableWithMarkedScreen());
    mc.showPanel ("marked");
    auto* screen = mc.findPanel ("marked");
    ASSERT_EQ (mc.getCurrentPanel(), screen);
    ASSERT_EQ (screen->getBounds(), mc.contentBounds());

    const auto shot = mc.capturePanel ("marked", 640, 480, { u8 ("저장") });

    ASSERT_TRUE (shot.image.isValid());
    EXPECT_EQ (shot.marks.at (u8 ("저장")), juce::Rectangle<int> (640 - 110, 480 - 40, 100, 30));

    EXPECT_TRUE (screen->isVisible());
    EXPECT_EQ (screen->getBounds(), mc.contentBounds());
    EXPECT_EQ (mc.getCurrentKey(), "marked");

    // Laid out again at its own size once the picture is taken.
    auto* marked = dynamic_cast<MarkedScreen*> (screen);
    ASSERT_NE (marked, nullptr);
    EXPECT_EQ (marked->corner.getRight(), mc.contentBounds().getWidth() - 10);
}

TEST_F (CapturePanelTest, ProgramScreensArePicturedWithTheirButtons)
{
    MainComponent mc;

    // The distortion screen is hidden; its start button is found whatever screen shows.
    const auto shot = mc.capturePanel ("distortion", 1230, 700, { u8 ("스윕 시작") });
    ASSERT_TRUE (shot.image.isValid());
    EXPECT_EQ (shot.image.getWidth(), 1230);
    EXPECT_EQ (shot.image.getHeight(), 700);
    ASSERT_EQ (shot.marks.count (u8 ("스윕 시작")), 1u);
    const auto mark = shot.marks.at (u8 ("스윕 시작"));
    EXPECT_FALSE (mark.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (1230, 700).contains (mark));
    EXPECT_FALSE (mc.findPanel ("distortion")->isVisible());
    EXPECT_EQ (mc.getCurrentKey(), "device");
}
