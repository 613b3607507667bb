/*
 * Opens the manual inside a real main component and holds its pictures against the live screens.
 * Selecting a chapter makes the manual capture the screen it describes, and the marks stored with
 * the picture are compared with button bounds worked out from that same screen at the picture's
 * size. Other tests ask the main component directly for captures, show the manual as the current
 * panel, and open the info card over another screen. Each test builds its own main component after
 * the fixture has switched the settings folder.
 */
#include "help/ManualPanel.h"
#include "help/MenuInfoPanel.h"
#include "setup/ReferenceMicCard.h"
#include "setup/ReferenceOutputCard.h"
#include "shell/MainComponent.h"
#include "shell/ScreenPlaceholder.h"
#include "shell/ScreenTable.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace manual_on_main_test
{

// The manual on the real main component: its pictures are the program's own screens, and its marks
// sit on the buttons the manual names.
namespace
{
using testsupport::u8;

// Chapter indices count from 0 while the titles count from 1, so chapter 4 is index 3.
constexpr int referenceLevelsChapter = 3; // "4. 레벨 기준 잡기"
constexpr int deviceChapter = 7;          // "8. 장치 · 마이크"

ManualPanel& manualOf (MainComponent& mc)
{
    return testsupport::deref (dynamic_cast<ManualPanel*> (mc.findPanel ("manual")));
}

// The first button with exactly this text, depth first in child order, in the screen's coordinates.
juce::Button* findButton (juce::Component& screen, const juce::String& text)
{
    return testsupport::findInside<juce::Button> (screen, [&] (juce::Button& b) { return b.getButtonText() == text; });
}

// Where the screen's buttons lie at the size a picture is taken at.
juce::Rectangle<int> boundsAtPictureSize (juce::Component& screen, juce::Component& part)
{
    // The marks are in the coordinates of a screen laid out at the picture's size, so the screen
    // takes that size for the moment of the measurement. Its own bounds go back afterwards;
    // otherwise the layout would stay changed for whatever the test looks at next.
    const auto bounds = screen.getBounds();
    screen.setBounds (0, 0, ManualPanel::shotWidth, ManualPanel::shotHeight);
    const auto area = screen.getLocalArea (&part, part.getLocalBounds());
    screen.setBounds (bounds);
    return area;
}

juce::Image renderChapter (ManualPanel& manual, int width)
{
    // The first pass has no graphics and just returns the height the chapter needs at this width;
    // the second, below, paints into an image of that height.
    juce::Image image (juce::Image::ARGB, width, manual.renderChapter (nullptr, width), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff0e131a));
    manual.renderChapter (&g, width);
    return image;
}

    // The screens show the labels the manual names in a fresh installation: a calibration another
    // test saved into the shared settings (the RTA's "보정" then reads "보정 지우기") must not reach them.
    struct ManualOnMain : ::testing::Test
    {
        // Runs before the test body, and so before the main component is built and can read any
        // settings.
        void SetUp() override { testsupport::useTemporarySettingsFolder(); }
    };
} // namespace

TEST_F (ManualOnMain, ChapterFourPicturesTheReferenceScreenWithAllFourMarksOnItsButtons)
{
    MainComponent mc;
    auto& manual = manualOf (mc);
    auto& screen = testsupport::deref (mc.findPanel ("reflevel"));
    // Taken before the chapter is selected, because the capture works on this live screen and has
    // to leave its size and visibility as they were.
    const auto boundsBefore = screen.getBounds();
    const auto visibleBefore = screen.isVisible();

    manual.selectChapter (referenceLevelsChapter);
    // Asserted first, since the lookup on the next line throws when the key is absent.
    ASSERT_EQ (manual.getShots().count ("reflevel"), 1u);
    const auto& shot = manual.getShots().at ("reflevel");
    ASSERT_TRUE (shot.image.isValid());
    EXPECT_EQ (shot.image.getBounds(), juce::Rectangle<int> (0, 0, 1230, 780));
    EXPECT_EQ (screen.getBounds(), boundsBefore) << "the pictured screen is back where it was";
    EXPECT_EQ (screen.isVisible(), visibleBefore);

    auto& outputCard = testsupport::deref (testsupport::findInside<ReferenceOutputCard> (screen, [] (auto&) { return true; }));
    auto& micCard = testsupport::deref (testsupport::findInside<ReferenceMicCard> (screen, [] (auto&) { return true; }));

    // Pairs each label with the card its button must lie in. A null card means that no containment
    // is asked for, as for the reset button.
    const std::vector<std::pair<const char*, juce::Component*>> expected {
        { "기준 신호 재생", &outputCard }, { "마이크 모니터 시작", &micCard }, { "마이크 보정", &micCard }, { "기본값으로", nullptr }
    };
    // With the sizes equal and each expected label found below, the picture can hold no extra
    // mark.
    ASSERT_EQ (shot.marks.size(), expected.size());

    for (const auto& [label, card] : expected)
    {
        SCOPED_TRACE (label);
        const auto found = shot.marks.find (u8 (label));
        // Ends the test on a missing label, so the iterator is not dereferenced at the end of the
        // map.
        ASSERT_NE (found, shot.marks.end());
        auto& button = testsupport::deref (findButton (screen, u8 (label)));
        // The expected place is computed from the live button, not written down as numbers, so a
        // changed screen layout does not break the test as long as the mark follows the button.
        EXPECT_EQ (found->second, boundsAtPictureSize (screen, button));
        EXPECT_FALSE (found->second.isEmpty());
        EXPECT_TRUE (shot.image.getBounds().contains (found->second));
        if (card != nullptr)
        {
            EXPECT_TRUE (boundsAtPictureSize (screen, *card).contains (found->second)) << "inside its card";
        }
    }

    EXPECT_TRUE (viewpictures::savePicture (renderChapter (manual, 1100), "help-manual-chapter4"));
}

TEST_F (ManualOnMain, ChapterEightMarksTheLoopbackControlsOfTheDeviceScreen)
{
    MainComponent mc;
    auto& manual = manualOf (mc);
    auto& screen = testsupport::deref (mc.findPanel ("device"));
    // Here the pictured screen is also the one on display, so the capture must neither hide it nor
    // leave it at the picture's size.
    ASSERT_TRUE (screen.isVisible()) << "the device screen is the one shown at start";
    const auto boundsBefore = screen.getBounds();

    manual.selectChapter (deviceChapter);
    const auto& shot = manual.getShots().at ("device");
    ASSERT_TRUE (shot.image.isValid());
    for (const auto* label : { "루프백 사용 (레벨 모니터)", "루프백 모니터" })
    {
        const auto found = shot.marks.find (u8 (label));
        ASSERT_NE (found, shot.marks.end()) << label;
        EXPECT_EQ (found->second, boundsAtPictureSize (screen, testsupport::deref (findButton (screen, u8 (label))))) << label;
    }

    EXPECT_TRUE (screen.isVisible());
    EXPECT_EQ (screen.getBounds(), boundsBefore);
    EXPECT_TRUE (viewpictures::savePicture (renderChapter (manual, 1100), "help-manual-chapter8"));
}

TEST_F (ManualOnMain, EveryButtonTheManualNamesIsOnItsScreen)
{
    MainComponent mc;

    for (const auto& key : ScreenKeys::all())
    {
        // Screens without callouts name no button, so there is nothing to look for on them.
        const auto callouts = ManualPanel::menuControls (key);
        if (callouts.empty())
            continue;

        // A screen still to be built has no buttons to find; its own tests will take this over.
        if (dynamic_cast<ScreenPlaceholder*> (mc.findPanel (key)) != nullptr)
        {
            std::cerr << "not checked yet, the screen is a placeholder: " << key << "\n";
            continue;
        }

        juce::StringArray labels;
        for (const auto& callout : callouts)
            labels.add (callout.label);

        // Goes straight to the main component's capture with the labels from the manual's table.
        // That reaches screens without opening their chapters, and a label that differs from the
        // button's text shows up as a missing mark.
        const auto shot = mc.capturePanel (key, ManualPanel::shotWidth, ManualPanel::shotHeight, labels);
        EXPECT_TRUE (shot.image.isValid()) << key;

        for (const auto& label : labels)
            EXPECT_EQ (shot.marks.count (label), 1u) << key << ": no button \"" << label << "\"";
    }
}

TEST_F (ManualOnMain, TheManualIsARealScreenWithoutActivityAndItsFirstChapterShowsTheFigures)
{
    MainComponent mc;
    mc.showPanel ("manual");
    auto& manual = manualOf (mc);
    EXPECT_EQ (mc.getCurrentPanel(), &manual);
    // The manual fills the content area like any other current panel.
    EXPECT_EQ (manual.getBounds(), mc.contentBounds());
    EXPECT_TRUE (manual.getShots().empty()) << "chapter 1 pictures no screen";

    // Renders the content component, not the whole panel, so the text searched is the chapter's.
    // The expected captions lose their blanks before they are looked up in the drawn text.
    const auto picture = viewpictures::render (manual.getContent());
    const auto text = picture.textIn (picture.image.getBounds().toFloat());
    EXPECT_TRUE (text.contains (viewpictures::withoutBlanks (u8 ("그림 1."))));
    EXPECT_TRUE (text.contains (viewpictures::withoutBlanks (u8 ("그림 2."))));
    EXPECT_TRUE (viewpictures::savePicture (viewpictures::render (manual).image, "help-manual-chapter1"));
}

TEST_F (ManualOnMain, TheInfoCardOverTheImagingScreenScrolls)
{
    MainComponent mc;
    mc.showPanel ("imaging");
    // Calls the top bar's callback directly, which stands for a click on its info button.
    mc.getTopBar().onInfoClicked();
    auto& info = mc.getMenuInfo();
    ASSERT_TRUE (info.isVisible());
    // A visible bar means the help text is taller than the card, so the rest can be reached by
    // scrolling.
    EXPECT_TRUE (info.getViewport().getVerticalScrollBar().isVisible());

    const auto picture = viewpictures::render (mc);
    // The search is limited to the top 46 pixels of the card, so the screen's name has to stand in
    // its heading and not somewhere in the body.
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("음상 · 센터 › 운전석 측정"), info.getBounds().toFloat().withHeight (46.0f)));
    EXPECT_TRUE (viewpictures::savePicture (picture.image, "help-info-imaging"));
}

} // namespace manual_on_main_test
