// AUTO mode as the main component drives it: starting afresh and resuming from the progress file,
// confirming steps whatever their checks say, the guide's choices, finishing, the bar, the badge and
// the flow bar's stage progress. The main component sits in a window on the (virtual) display, as
// in the program, since AUTO mode's windows open only for a component the user sees; each window is
// answered through its buttons.

#include "shell/MainComponent.h"
#include "guide/AutoMode.h"

#include "guide/AutoGuideContent.h"
#include "guide/AutoStatusBar.h"
#include "guide/AutoProgressFile.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/WindowedMainComponent.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace auto_driver_test
{

using testsupport::deref;
using testsupport::dialogTitled;
using testsupport::strings;
using shelltest::WindowedMainComponent;
using testsupport::pumpUntil;
using testsupport::runPendingMessages;
using testsupport::u8;

namespace
{
    const juce::String guideTitle = u8 ("AUTO 모드 안내");
    const juce::String listTitle = u8 ("AUTO 모드 — 전체 단계");

    int numSteps() { return static_cast<int> (AutoFlow::steps().size()); }

    int indexOf (const char* key)
    {
        const int i = AutoFlow::indexOf (key);
        EXPECT_GE (i, 0) << key;
        return i;
    }

    std::vector<int> unknownBut (std::initializer_list<std::pair<const char*, int>> set)
    {
        std::vector<int> states (AutoFlow::steps().size(), AutoFlow::Verdict::Unknown);
        for (const auto& [key, state] : set)
            states[static_cast<size_t> (indexOf (key))] = state;
        return states;
    }


    // The open guide's content, or null.
    AutoGuideContent* guide()
    {
        if (auto* window = dialogTitled (guideTitle))
            return dynamic_cast<AutoGuideContent*> (window->getContentComponent());
        return nullptr;
    }

    juce::StringArray visibleButtonTexts (juce::Component& parent)
    {
        juce::StringArray texts;
        testsupport::findInside<juce::Button> (parent, [&] (juce::Button& b)
        {
            if (b.isVisible())
                texts.add (b.getButtonText());
            return false;
        });
        return texts;
    }

    // Reads the progress file as a later run would.
    AutoProgressFile::Saved savedProgress()
    {
        const auto file = AutoProgressFile::open();
        return AutoProgressFile::read (*file);
    }

    bool hasSavedKeys()
    {
        const auto file = AutoProgressFile::open();
        return file->containsKey ("step") || file->containsKey ("states");
    }

    class AutoDriverOnDisplay : public shelltest::MainWindowOnDisplay
    {
    protected:
        // Waits for the guide of a step to open.
        static ::testing::AssertionResult guideOpensFor (MainComponent& mc, int step)
        {
            if (auto r = pumpUntil ([] { return guide() != nullptr; }); ! r)
                return ::testing::AssertionFailure() << "no guide window opened for step " << step << ": " << r.message();
            if (mc.getAutoMode().getStep() != step)
                return ::testing::AssertionFailure() << "the current step is " << mc.getAutoMode().getStep() << ", not " << step;
            return ::testing::AssertionSuccess();
        }

        // Clicks a button of the open guide and waits for the window to go (it closes before the
        // choice runs; the choice may open the next guide, which is then a new window).
        static ::testing::AssertionResult answerGuide (const juce::String& buttonText)
        {
            auto* window = dialogTitled (guideTitle);
            if (window == nullptr)
                return ::testing::AssertionFailure() << "no guide window is open";
            auto* button = testsupport::buttonIn (*window, buttonText);
            if (button == nullptr || ! button->isVisible())
                return ::testing::AssertionFailure() << "the guide has no button " << buttonText;

            juce::Component::SafePointer<juce::Component> closing (window);
            button->triggerClick();
            return pumpUntil ([&] { return closing == nullptr; });
        }

        // Escape-free closing of the guide without a choice: as the title bar's close does.
        static ::testing::AssertionResult dismissGuide()
        {
            auto* window = dialogTitled (guideTitle);
            if (window == nullptr)
                return ::testing::AssertionFailure() << "no guide window is open";
            juce::Component::SafePointer<juce::Component> closing (window);
            window->exitModalState (0);
            return pumpUntil ([&] { return closing == nullptr; });
        }

        static void clickBar (MainComponent& mc, const juce::String& text)
        {
            auto& button = deref (testsupport::buttonIn (deref (mc.getAutoMode().getBar()), text));
            ASSERT_TRUE (button.isEnabled()) << text;
            button.triggerClick();
            runPendingMessages();
            // A confirmation is judged on AUTO mode's worker; its verdict lands a moment later.
            ASSERT_TRUE (pumpUntil ([&mc] { return ! mc.getAutoMode().isJudging(); }));
        }

        shelltest::ScopedAnimations animations { false };
    };
}

//==================================================================================================
// Starting and resuming

TEST_F (AutoDriverOnDisplay, AFreshStartOverwritesSavedProgressAndOpensTheChecklistEvaluated)
{
    AutoProgressFile::write (*AutoProgressFile::open(), indexOf ("eq"), unknownBut ({ { "device", 0 }, { "polarity", 2 } }));

    WindowedMainComponent windowed;
    auto& mc = windowed.mc;
    EXPECT_EQ (mc.getAutoMode().getBar(), nullptr);

    mc.getAutoMode().start (0);

    ASSERT_TRUE (guideOpensFor (mc, 0));
    EXPECT_TRUE (mc.isAutoActive());
    EXPECT_TRUE (deref (mc.getAutoMode().getBar()).isVisible());

    // The first step is the checklist: judged on arrival, shown and not recorded.
    EXPECT_NE (guide()->getVerdict().state, AutoFlow::Verdict::Unknown);
    EXPECT_TRUE (guide()->getVerdict().headline.startsWith (u8 ("시작 전 점검: ")));
    EXPECT_EQ (mc.getAutoMode().getBar()->getState(), AutoFlow::Verdict::Unknown);

    // The file is rewritten at once: the first step and every state unknown.
    const auto saved = savedProgress();
    EXPECT_EQ (saved.step, 0);
    EXPECT_EQ (saved.states, unknownBut ({}));
    EXPECT_EQ (AutoProgressFile::open()->getValue ("step"), "prep");

    // "◀ 이전" is off on the first step, and asking for the step before it stays there.
    EXPECT_FALSE (deref (testsupport::buttonIn (*mc.getAutoMode().getBar(), u8 ("◀ 이전"))).isEnabled());
    ASSERT_TRUE (dismissGuide());
    mc.getAutoMode().goToStep (-1);
    ASSERT_TRUE (guideOpensFor (mc, 0));
    ASSERT_TRUE (dismissGuide());
}

TEST_F (AutoDriverOnDisplay, ResumingReopensTheStepAndStatesLeftAndAfterFinishingStartsAtTheFirst)
{
    const auto recorded = unknownBut ({ { "device", 0 }, { "reflevel", 1 }, { "channels", 2 } });

    {
        WindowedMainComponent windowed;
        auto& mc = windowed.mc;
        mc.getAutoMode().start (0);
        ASSERT_TRUE (guideOpensFor (mc, 0));
        ASSERT_TRUE (dismissGuide());

        auto progress = mc.getSessionModel().getAutoProgress();
        progress.states = recorded;
        mc.getSessionModel().setAutoProgress (progress);

        mc.getAutoMode().goToStep (7);
        ASSERT_TRUE (guideOpensFor (mc, 7));
        ASSERT_TRUE (dismissGuide());

        // "AUTO 종료": the mode ends, the progress stays.
        clickBar (mc, u8 ("AUTO 종료"));
        EXPECT_FALSE (mc.isAutoActive());
        EXPECT_FALSE (mc.getAutoMode().getBar()->isVisible());
        EXPECT_EQ (guide(), nullptr);
    }

    // A later run (a new main component) resumes where the installer left.
    {
        WindowedMainComponent windowed;
        auto& mc = windowed.mc;
        mc.getAutoMode().start (-1);
        ASSERT_TRUE (guideOpensFor (mc, 7));
        EXPECT_EQ (mc.getSessionModel().getAutoProgress().states, recorded);
        EXPECT_EQ (mc.getCurrentKey(), "sweep");
        ASSERT_TRUE (dismissGuide());

        // Going past the last step finishes the flow: the keys go, AUTO mode ends, the alert says so.
        mc.getAutoMode().goToStep (numSteps());
        EXPECT_FALSE (mc.isAutoActive());
        EXPECT_FALSE (hasSavedKeys());
        EXPECT_EQ (mc.getAutoMode().getStep(), numSteps() - 1);
        EXPECT_EQ (mc.getSessionModel().getAutoProgress().states, recorded); // kept in memory
        auto& alert = deref (mc.getAutoMode().getCompletionAlert());
        EXPECT_EQ (alert.getName(), u8 ("AUTO 모드 완료"));
        testsupport::click (deref (testsupport::buttonIn (alert, TRANS ("OK"))));
        ASSERT_TRUE (pumpUntil ([&] { return mc.getAutoMode().getCompletionAlert() == nullptr; }));

        // Resuming now finds nothing saved: the first step, every state unknown.
        mc.getAutoMode().start (-1);
        ASSERT_TRUE (guideOpensFor (mc, 0));
        EXPECT_EQ (mc.getSessionModel().getAutoProgress().states, unknownBut ({}));
        ASSERT_TRUE (dismissGuide());
    }
}

TEST_F (AutoDriverOnDisplay, ADamagedProgressFileResumesWithoutPassingAnyStep)
{
    struct Case
    {
        const char* step;
        const char* states;
        int expectedStep;
        std::vector<int> expectedStates;
    };

    const Case cases[] = {
        { "polarity", "polarity=7;device=-2;xover;bogus=1;;eq=x", indexOf ("polarity"), unknownBut ({}) },
        { "no_such_step", "device=0", 0, unknownBut ({}) },                       // a step that names none
        { "", "device=0", 0, unknownBut ({}) },                                   // no step at all
        { "xover", "device=0;channels=1", indexOf ("xover"), unknownBut ({ { "device", 0 }, { "channels", 1 } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.step) + " / " + c.states);
        {
            const auto file = AutoProgressFile::open();
            file->setValue ("step", c.step);
            file->setValue ("states", c.states);
            file->save();
        }

        WindowedMainComponent windowed;
        auto& mc = windowed.mc;
        // Channels enabled, so that the crossover screen opens without asking for them.
        mc.getSessionModel().setEnabledChannels ({ "fl_mw" });
        mc.getAutoMode().start (-1);
        ASSERT_TRUE (guideOpensFor (mc, c.expectedStep));
        EXPECT_EQ (mc.getSessionModel().getAutoProgress().states, c.expectedStates);
        ASSERT_TRUE (dismissGuide());
    }
}

//==================================================================================================
// Confirming a step

TEST_F (AutoDriverOnDisplay, AFailingRequiredStepIsRecordedAndOffersItsScreenThenTheNextStep)
{
    WindowedMainComponent windowed;
    auto& mc = windowed.mc;
    const int channels = indexOf ("channels");

    mc.getAutoMode().start (channels);
    ASSERT_TRUE (guideOpensFor (mc, channels));
    EXPECT_EQ (guide()->getVerdict().state, AutoFlow::Verdict::Unknown); // not judged on arrival
    ASSERT_TRUE (dismissGuide());

    // No channel is selected: the check fails, and the failure is recorded, saved and shown.
    mc.showPanel ("device");
    clickBar (mc, u8 ("확인하고 다음 ▶"));
    ASSERT_TRUE (guideOpensFor (mc, channels));
    EXPECT_EQ (guide()->getVerdict().state, AutoFlow::Verdict::Fail);
    EXPECT_EQ (guide()->getVerdict().headline, u8 ("선택된 채널이 없습니다."));
    EXPECT_EQ (mc.getAutoMode().getBar()->getState(), AutoFlow::Verdict::Fail);
    EXPECT_EQ (mc.getSessionModel().getAutoProgress().states, unknownBut ({ { "channels", 2 } }));
    EXPECT_EQ (savedProgress().states, unknownBut ({ { "channels", 2 } }));

    // Its screen, the next step, and no way back (the step has no back key).
    EXPECT_EQ (visibleButtonTexts (*guide()), strings ({ u8 ("이 화면으로 이동"), u8 ("나중에 (필수 단계)") }));
    ASSERT_TRUE (answerGuide (u8 ("이 화면으로 이동")));
    EXPECT_EQ (mc.getCurrentKey(), "channels");
    EXPECT_EQ (mc.getAutoMode().getStep(), channels);
    EXPECT_EQ (guide(), nullptr);

    // Confirmed again and put off: the next step becomes current with its own guide.
    clickBar (mc, u8 ("확인하고 다음 ▶"));
    ASSERT_TRUE (guideOpensFor (mc, channels));
    mc.getSessionModel().setEnabledChannels ({ "fl_mw" });   // so that the crossover screen opens
    ASSERT_TRUE (answerGuide (u8 ("나중에 (필수 단계)")));
    ASSERT_TRUE (guideOpensFor (mc, channels + 1));
    EXPECT_EQ (mc.getCurrentKey(), "xover");
    EXPECT_EQ (mc.getAutoMode().getBar()->getState(), AutoFlow::Verdict::Unknown);
    ASSERT_TRUE (dismissGuide());
}

TEST_F (AutoDriverOnDisplay, AFailingStepWithABackKeyOffersTheWayBack)
{
    WindowedMainComponent windowed;
    auto& mc = windowed.mc;
    mc.getSessionModel().setEnabledChannels ({ "fl_mw" });
    const int unitcheck = indexOf ("unitcheck");

    mc.getAutoMode().start (unitcheck);
    ASSERT_TRUE (guideOpensFor (mc, unitcheck));
    // Asked for, the guide shows the way back too.
    EXPECT_EQ (visibleButtonTexts (*guide()),
               strings ({ u8 ("이 화면으로 이동"), u8 ("나중에 (필수 단계)"), u8 ("크로스오버로 돌아가기") }));
    ASSERT_TRUE (dismissGuide());

    // Nothing measured on the distortion screen: a required step fails.
    clickBar (mc, u8 ("확인하고 다음 ▶"));
    ASSERT_TRUE (guideOpensFor (mc, unitcheck));
    EXPECT_EQ (guide()->getVerdict().state, AutoFlow::Verdict::Fail);
    ASSERT_TRUE (answerGuide (u8 ("크로스오버로 돌아가기")));
    ASSERT_TRUE (guideOpensFor (mc, indexOf ("xover")));
    EXPECT_EQ (mc.getCurrentKey(), "xover");
    EXPECT_EQ (mc.getSessionModel().getAutoProgress().states, unknownBut ({ { "unitcheck", 2 } }));
    ASSERT_TRUE (dismissGuide());
}

TEST_F (AutoDriverOnDisplay, AWarningGoesOnOrStaysToFixItWhileTheGuideAgainRecordsNothing)
{
    shelltest::KeptCalibration kept;
    ReferenceLevels::instance().micCalibrated = false;

    WindowedMainComponent windowed;
    auto& mc = windowed.mc;
    const int reflevel = indexOf ("reflevel");

    mc.getAutoMode().start (reflevel);
    ASSERT_TRUE (guideOpensFor (mc, reflevel));
    ASSERT_TRUE (dismissGuide());

    // Without a microphone calibration the reference step warns: the flow goes on, or the
    // installer stays on the screen to fix it.
    clickBar (mc, u8 ("확인하고 다음 ▶"));
    ASSERT_TRUE (guideOpensFor (mc, reflevel));
    EXPECT_EQ (guide()->getVerdict().state, AutoFlow::Verdict::Warn);
    EXPECT_EQ (mc.getAutoMode().getBar()->getState(), AutoFlow::Verdict::Warn);
    EXPECT_EQ (visibleButtonTexts (*guide()), strings ({ u8 ("다음 단계로"), u8 ("이 화면에서 고치기") }));
    mc.showPanel ("device");
    ASSERT_TRUE (answerGuide (u8 ("이 화면에서 고치기")));
    EXPECT_EQ (mc.getAutoMode().getStep(), reflevel);
    EXPECT_EQ (mc.getCurrentKey(), "reflevel");
    EXPECT_EQ (mc.getSessionModel().getAutoProgress().states, unknownBut ({ { "reflevel", 1 } }));
    clickBar (mc, u8 ("확인하고 다음 ▶"));
    ASSERT_TRUE (guideOpensFor (mc, reflevel));
    const auto file = AutoProgressFile::location();
    const auto writtenAt = file.getLastModificationTime();
    const auto fileText = file.loadFileAsString();
    ASSERT_TRUE (dismissGuide());

    // "안내 다시 보기": the guide again, unjudged; neither the states, the stripe nor the file change.
    clickBar (mc, u8 ("안내 다시 보기"));
    ASSERT_TRUE (guideOpensFor (mc, reflevel));
    EXPECT_EQ (guide()->getVerdict().state, AutoFlow::Verdict::Unknown);
    EXPECT_EQ (mc.getAutoMode().getBar()->getState(), AutoFlow::Verdict::Warn);
    EXPECT_EQ (mc.getSessionModel().getAutoProgress().states, unknownBut ({ { "reflevel", 1 } }));
    EXPECT_EQ (file.loadFileAsString(), fileText);
    EXPECT_EQ (file.getLastModificationTime(), writtenAt);
    ASSERT_TRUE (dismissGuide());

    // Confirmed again: "다음 단계로" goes on to the next step.
    clickBar (mc, u8 ("확인하고 다음 ▶"));
    ASSERT_TRUE (guideOpensFor (mc, reflevel));
    ASSERT_TRUE (answerGuide (u8 ("다음 단계로")));
    ASSERT_TRUE (guideOpensFor (mc, reflevel + 1));
    EXPECT_EQ (mc.getCurrentKey(), "soundmeter");
    ASSERT_TRUE (dismissGuide());
}

TEST_F (AutoDriverOnDisplay, AStepWithoutDataGoesOnWithoutAWindowAndTheLastOneFinishes)
{
    WindowedMainComponent windowed;
    auto& mc = windowed.mc;
    const int micNear = indexOf ("mic_near");

    mc.getAutoMode().start (micNear);
    ASSERT_TRUE (guideOpensFor (mc, micNear));
    ASSERT_TRUE (dismissGuide());

    // A step without a check: no verdict window, the next step and its own guide, unjudged.
    clickBar (mc, u8 ("확인하고 다음 ▶"));
    ASSERT_TRUE (guideOpensFor (mc, micNear + 1));
    EXPECT_EQ (guide()->getVerdict().state, AutoFlow::Verdict::Unknown);
    EXPECT_TRUE (guide()->getVerdict().headline.isEmpty());
    EXPECT_EQ (mc.getSessionModel().getAutoProgress().states, unknownBut ({}));
    EXPECT_EQ (savedProgress().step, micNear + 1);
    ASSERT_TRUE (dismissGuide());

    // The last step has no check either: confirming it finishes the flow.
    const int last = numSteps() - 1;
    mc.getAutoMode().goToStep (last);
    ASSERT_TRUE (guideOpensFor (mc, last));
    ASSERT_TRUE (dismissGuide());
    clickBar (mc, u8 ("확인하고 다음 ▶"));

    EXPECT_EQ (guide(), nullptr);
    EXPECT_FALSE (mc.isAutoActive());
    EXPECT_FALSE (hasSavedKeys());
    ASSERT_NE (mc.getAutoMode().getCompletionAlert(), nullptr);
    EXPECT_EQ (mc.getAutoMode().getCompletionAlert()->getName(), u8 ("AUTO 모드 완료"));
}

TEST_F (AutoDriverOnDisplay, TheStepListPicksAStepAndTheRailResumes)
{
    WindowedMainComponent windowed;
    auto& mc = windowed.mc;
    mc.getAutoMode().start (0);
    ASSERT_TRUE (guideOpensFor (mc, 0));
    ASSERT_TRUE (dismissGuide());

    clickBar (mc, u8 ("전체 단계"));
    ASSERT_TRUE (pumpUntil ([] { return dialogTitled (listTitle) != nullptr; }));
    auto* list = dialogTitled (listTitle);
    juce::Component::SafePointer<juce::Component> closing (list);

    // The row of step 13 makes it current; the list closed first.
    testsupport::click (deref (testsupport::buttonIn (*list, u8 ("13.  타임 얼라인먼트   (필수)"))));
    ASSERT_TRUE (pumpUntil ([&] { return closing == nullptr; }));
    const int timealign = indexOf ("timealign");
    ASSERT_TRUE (guideOpensFor (mc, timealign));
    EXPECT_EQ (mc.getCurrentKey(), "sweep");
    ASSERT_TRUE (dismissGuide());

    // Left, then resumed from the stage rail's AUTO item: back on step 13.
    clickBar (mc, u8 ("AUTO 종료"));
    ASSERT_FALSE (mc.isAutoActive());
    mc.getStageRail().onAutoClicked();
    ASSERT_TRUE (guideOpensFor (mc, timealign));
    EXPECT_TRUE (mc.isAutoActive());
    ASSERT_TRUE (dismissGuide());
}

//==================================================================================================
// Layout, badge and stage progress

TEST_F (AutoDriverOnDisplay, TheBarTakesTheBottomOfTheContentAreaAndTheBadgeCountsTheStep)
{
    WindowedMainComponent windowed;
    auto& mc = windowed.mc;
    mc.setSize (1440, 900);
    EXPECT_EQ (mc.contentBounds(), juce::Rectangle<int> (98, 110, 1320, 744));
    EXPECT_TRUE (mc.getTopBar().autoBadge.isEmpty());

    mc.getAutoMode().start (2);
    ASSERT_TRUE (guideOpensFor (mc, 2));
    ASSERT_TRUE (dismissGuide());

    EXPECT_EQ (mc.contentBounds(), juce::Rectangle<int> (98, 110, 1320, 680));
    EXPECT_EQ (mc.getCurrentPanel()->getBounds(), mc.contentBounds());
    EXPECT_EQ (mc.getAutoMode().getBar()->getBounds(), juce::Rectangle<int> (98, 798, 1320, 56));
    ASSERT_TRUE (pumpUntil ([&] { return mc.getTopBar().autoBadge == "AUTO 3/19"; }));

    // The picture for review: step 13 with its bar.
    mc.getAutoMode().goToStep (indexOf ("timealign"));
    ASSERT_TRUE (guideOpensFor (mc, indexOf ("timealign")));
    ASSERT_TRUE (dismissGuide());
    EXPECT_TRUE (viewpictures::savePicture (viewpictures::render (mc).image, "AutoModeStep13"));

    // A low window: the content area gives up what it has, never more.
    mc.setSize (1440, 200);
    EXPECT_EQ (mc.contentBounds().getHeight(), 0);
    mc.setSize (1440, 900);

    clickBar (mc, u8 ("AUTO 종료"));
    EXPECT_EQ (mc.contentBounds(), juce::Rectangle<int> (98, 110, 1320, 744));
    EXPECT_EQ (mc.getCurrentPanel()->getBounds(), mc.contentBounds());
    ASSERT_TRUE (pumpUntil ([&] { return mc.getTopBar().autoBadge.isEmpty(); }));
}

TEST_F (AutoDriverOnDisplay, StagesFillWithPassedAndWarnedStepsOnlyWhileAutoModeIsOn)
{
    WindowedMainComponent windowed;
    auto& mc = windowed.mc;
    mc.getSessionModel().setEnabledChannels ({ "fl_mw" });

    const auto fill = [&] (int cell) { return mc.getFlowBar().cells[static_cast<size_t> (cell)].target; };
    const auto marked = [&] (int stage)
    {
        const auto& flags = mc.getStageRail().completed;
        return stage < static_cast<int> (flags.size()) && flags[static_cast<size_t> (stage)];
    };
    const auto record = [&] (std::vector<int> states)
    {
        auto progress = mc.getSessionModel().getAutoProgress();
        progress.states = std::move (states);
        mc.getSessionModel().setAutoProgress (progress);
        mc.refreshNavigation();
    };

    mc.getAutoMode().start (0);
    ASSERT_TRUE (guideOpensFor (mc, 0));
    ASSERT_TRUE (dismissGuide());

    // Stage 0 counts four steps: three of them passed or warned.
    record (unknownBut ({ { "device", 0 }, { "reflevel", 0 }, { "channels", 1 }, { "polarity", 2 } }));
    EXPECT_FLOAT_EQ (fill (0), 0.75f);
    EXPECT_FALSE (marked (0));
    EXPECT_FLOAT_EQ (fill (2), 0.0f); // a failed step does not count

    record (unknownBut ({ { "device", 0 }, { "reflevel", 0 }, { "channels", 1 }, { "xover", 0 }, { "polarity", 0 } }));
    EXPECT_FLOAT_EQ (fill (0), 1.0f);
    EXPECT_TRUE (marked (0));
    EXPECT_GT (fill (2), 0.0f);

    // Leaving AUTO mode empties the bar and clears the marks.
    clickBar (mc, u8 ("AUTO 종료"));
    for (int cell = 0; cell < FlowBar::numCells; ++cell)
        EXPECT_FLOAT_EQ (fill (cell), 0.0f) << cell;
    EXPECT_FALSE (marked (0));
}

//==================================================================================================
// Without a window on screen (the capture mode's component) nothing opens

TEST (AutoDriver, OffScreenTheFlowRunsButOpensNoWindow)
{
    testsupport::useTemporarySettingsFolder();
    AutoProgressFile::location().deleteFile();

    MainComponent mc;
    ASSERT_FALSE (mc.isShowing());
    mc.getAutoMode().start (indexOf ("verify"));
    EXPECT_TRUE (mc.isAutoActive());
    EXPECT_EQ (guide(), nullptr);
    EXPECT_EQ (savedProgress().step, indexOf ("verify"));

    // Finishing ends the mode without the alert.
    mc.getAutoMode().goToStep (numSteps());
    EXPECT_FALSE (mc.isAutoActive());
    EXPECT_EQ (mc.getAutoMode().getCompletionAlert(), nullptr);
    EXPECT_FALSE (hasSavedKeys());
}

} // namespace auto_driver_test
