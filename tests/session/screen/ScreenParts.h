#pragma once

#include "session/SessionPanel.h"
#include "tests/support/UiTestSupport.h"

#include <vector>

// The session screen's parts as its tests reach them: the four job fields, the summary and the
// status line (by their order among the screen's children), and its buttons by their texts.
namespace sessiontest
{
    inline const char* const previewButton = "리포트 미리보기";
    inline const char* const pdfButton = "PDF로 저장...";
    inline const char* const saveButton = "세션 저장...";
    inline const char* const loadButton = "세션 불러오기...";
    inline const char* const htmlButton = "HTML 리포트 만들기...";
    inline const char* const csvButton = "CSV 내보내기...";

    template <typename T>
    std::vector<T*> childrenOf (juce::Component& parent)
    {
        std::vector<T*> found;
        for (auto* c : parent.getChildren())
            if (auto* t = dynamic_cast<T*> (c))
                found.push_back (t);
        return found;
    }

    // 0 title, 1 vehicle, 2 engineer, 3 notes.
    inline juce::TextEditor& jobField (SessionPanel& panel, size_t i) { return *childrenOf<juce::TextEditor> (panel).at (i); }
    inline juce::String summaryText (SessionPanel& panel) { return childrenOf<juce::Label> (panel).at (4)->getText(); }
    inline juce::String statusText (SessionPanel& panel) { return childrenOf<juce::Label> (panel).at (5)->getText(); }

    // Runs the message loop until the screen's job on its worker has landed (or none runs).
    inline ::testing::AssertionResult jobDone (SessionPanel& panel)
    {
        return testsupport::pumpUntil ([&panel] { return ! panel.isWorking(); });
    }

    inline void press (SessionPanel& panel, const char* text)
    {
        testsupport::click (testsupport::deref (testsupport::buttonIn (panel, testsupport::u8 (text))));
    }
}
