// AUTO mode of the main component in a window, on the simulated car in process, with one speaker
// wired inverted: the polarity step's check fails on what the time-alignment screen measured, the
// installer postpones it ("나중에 (필수 단계)") and goes on to the end. The end names the step still
// failed instead of "모든 단계를 마쳤습니다", and the session's reports list it.

#include "shell/MainComponent.h"
#include "guide/AutoMode.h"

#include "guide/AutoGuideContent.h"
#include "session/file/HtmlReport.h"
#include "session/file/ReportPages.h"
#include "session/file/SessionCsv.h"
#include "tests/guide/car/MeasuredCar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/WindowedMainComponent.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace AutoPostponedFailureThroughCarTest_test
{

using testsupport::deref;
using testsupport::dialogTitled;
using testsupport::pumpUntil;
using testsupport::u8;
using State = AutoFlow::Verdict::State;

namespace
{
    const juce::String guideTitle = u8 ("AUTO 모드 안내");

    AutoGuideContent* guide()
    {
        if (auto* window = dialogTitled (guideTitle))
            return dynamic_cast<AutoGuideContent*> (window->getContentComponent());
        return nullptr;
    }

    // The guide of a step open (a new window each time), or why not.
    ::testing::AssertionResult guideOpensFor (MainComponent& mc, int step)
    {
        if (auto r = pumpUntil ([] { return guide() != nullptr; }); ! r)
            return ::testing::AssertionFailure() << "no guide window opened for step " << step << ": " << r.message();
        if (mc.getAutoMode().getStep() != step)
            return ::testing::AssertionFailure() << "the current step is " << mc.getAutoMode().getStep() << ", not " << step;
        return ::testing::AssertionSuccess();
    }

    // A button of the open guide clicked, and the window gone.
    ::testing::AssertionResult answerGuide (const juce::String& text)
    {
        auto* window = dialogTitled (guideTitle);
        if (window == nullptr)
            return ::testing::AssertionFailure() << "no guide window is open";
        auto* button = testsupport::buttonIn (*window, text);
        if (button == nullptr || ! button->isVisible())
            return ::testing::AssertionFailure() << "the guide has no button " << text;
        juce::Component::SafePointer<juce::Component> closing (window);
        button->triggerClick();
        return pumpUntil ([&] { return closing == nullptr; });
    }

    class AutoPostponedFailureThroughCarOnDisplay : public shelltest::MainWindowOnDisplay
    {
    protected:
        measuredcar::UncalibratedMicrophone microphone;
        shelltest::ScopedAnimations still { false };
    };
}

TEST_F (AutoPostponedFailureThroughCarOnDisplay, TheEndNamesTheRequiredStepLeftFailedAndTheReportsListIt)
{
    shelltest::WindowedMainComponent window;
    auto& mc = window.mc;
    ASSERT_TRUE (measuredcar::measureOn (mc, measuredcar::faultyCar()));   // the left speaker inverted

    auto& mode = mc.getAutoMode();
    const int polarity = AutoFlow::indexOf ("polarity");
    mode.start (polarity);
    ASSERT_TRUE (guideOpensFor (mc, polarity));
    ASSERT_TRUE (answerGuide (u8 ("이 화면으로 이동")));

    // "확인하고 다음 ▶": the check reads the inverted speaker and fails; the guide offers the screen
    // or postponing.
    mode.confirm();
    ASSERT_TRUE (guideOpensFor (mc, polarity));
    EXPECT_EQ (guide()->getVerdict().state, State::Fail);
    EXPECT_EQ (mc.getSessionModel().getAutoProgress().states.at (static_cast<size_t> (polarity)), State::Fail);
    ASSERT_TRUE (answerGuide (u8 ("나중에 (필수 단계)")));
    ASSERT_TRUE (guideOpensFor (mc, polarity + 1));
    ASSERT_TRUE (answerGuide (u8 ("이 화면으로 이동")));

    // On past the last step: the flow ends, and says which required step is still failed.
    mode.goToStep (static_cast<int> (AutoFlow::steps().size()));
    EXPECT_FALSE (mc.isAutoActive());
    auto& alert = deref (mode.getCompletionAlert());
    EXPECT_EQ (alert.getName(), u8 ("AUTO 모드 완료"));
    const auto message = alert.getDescription();
    EXPECT_TRUE (message.contains (u8 ("통과하지 못한 필수 단계가 있습니다:\n8. 채널별 극성 확인\n"))) << message;
    EXPECT_FALSE (message.contains (u8 ("모든 단계를 마쳤습니다"))) << message;
    alert.exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&] { return mode.getCompletionAlert() == nullptr; }));

    // The session saved now carries the failure, and each report lists it.
    const auto data = mc.sessionSnapshot();
    const auto html = juce::String::fromUTF8 (Session::htmlReportText (data, {}, juce::Time::getCurrentTime()).c_str());
    EXPECT_TRUE (html.contains (u8 ("<li>8. 채널별 극성 확인</li>")));
    const auto csv = juce::String::fromUTF8 (Session::csvText (data).c_str());
    EXPECT_TRUE (csv.contains (u8 ("AUTO 필수 단계,판정\r\n\"8. 채널별 극성 확인\",실패\r\n"))) << csv;

    juce::StringArray sheet;
    for (const auto& row : ReportPages::buildSheetRows (data, ReportPages::buildModel (data)))
        sheet.add (row.cells[0]);
    EXPECT_TRUE (sheet.contains (u8 ("8. 채널별 극성 확인"))) << sheet.joinIntoString (" | ");
}

} // namespace AutoPostponedFailureThroughCarTest_test
