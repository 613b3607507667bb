#include "guide/flow/AutoFlow.h"
#include "core/Utf8.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace AutoCompletionTest_test
{

// What the end of AUTO mode says after the installer went through the steps: a required step
// postponed with its check failed is named, never passed over as "모든 단계를 마쳤습니다".

using State = AutoFlow::Verdict::State;

namespace
{
    std::vector<int> statesWith (std::initializer_list<std::pair<const char*, int>> set, int others = State::Pass)
    {
        std::vector<int> states (AutoFlow::steps().size(), others);
        for (const auto& [key, state] : set)
            states.at (static_cast<size_t> (AutoFlow::indexOf (key))) = state;
        return states;
    }

    const juce::String saveHint = u8 ("리포트 › 저장 · 리포트에서 세션과 PDF 리포트를 저장해 두면 다음 작업 때 오늘과 비교할 수 있습니다.");
    const juce::String allDone = u8 ("모든 단계를 마쳤습니다. ") + saveHint;
}

TEST (AutoCompletion, NamesEveryRequiredStepStillFailedAndNothingElse)
{
    struct Case
    {
        const char* what;
        std::vector<int> states;
        std::vector<const char*> named;   // "" for the plain completion
    };

    const Case cases[] = {
        { "every step passed", statesWith ({}), {} },
        { "nothing checked (steps confirmed without a check, or a fresh start)", statesWith ({}, State::Unknown), {} },
        { "warnings only", statesWith ({ { "polarity", State::Warn }, { "timealign", State::Warn } }), {} },
        { "an optional step failed", statesWith ({ { "noise", State::Fail }, { "chtarget", State::Fail } }), {} },
        { "the polarity check failed and was postponed", statesWith ({ { "polarity", State::Fail } }), { "8. 채널별 극성 확인" } },
        { "two required failures, an optional one between",
          statesWith ({ { "levelmatch", State::Fail }, { "noise", State::Fail }, { "device", State::Fail } }),
          { "2. 마이크와 인터페이스 선택", "11. 채널별 레벨 측정과 매칭" } },
        { "a short list of states (a record of fewer steps)", { State::Pass, State::Fail }, { "2. 마이크와 인터페이스 선택" } },
        { "no states at all", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = AutoFlow::completionMessage (c.states);

        std::vector<int> expected;
        for (auto* name : c.named)
            expected.push_back (u8 (name).getIntValue() - 1);
        EXPECT_EQ (AutoFlow::failedRequired (c.states), expected);

        if (c.named.empty())
        {
            EXPECT_EQ (text, allDone);
            continue;
        }

        EXPECT_FALSE (text.contains (u8 ("모든 단계를 마쳤습니다")));
        juce::String list;
        for (auto* name : c.named)
            list << u8 (name) << "\n";
        EXPECT_EQ (text, u8 ("마지막 단계까지 왔지만 통과하지 못한 필수 단계가 있습니다:\n") + list
                             + u8 ("그 단계를 고친 뒤 다시 확인하세요. 리포트에도 통과하지 못한 필수 단계로 남습니다. ") + saveHint);
    }
}

} // namespace AutoCompletionTest_test
