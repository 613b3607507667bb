/*
 * Tests the manual panel on its own: its chapters, the parser that turns help texts into blocks,
 * and the drawing of pictures and marks. Chapter contents are read as blocks, with no layout or
 * capture needed. For the pictures, a fake capture is installed as the panel's callback; it
 * records the requests and returns a plain coloured image with marks at known places. The chapter
 * is then rendered into an image, and the tests find the picture by its colour and the mark rings
 * by theirs. Both searches depend on the fake's colour and mark positions staying in step with the
 * helpers.
 */
#include "guide/flow/AutoFlow.h"
#include "help/ManualPanel.h"
#include "help/MenuHelp.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace manual_panel_test
{

namespace
{
using testsupport::u8;
using Block = ManualPanel::Block;

// Chapter indices (from 0) of the chapters these tests look at.
constexpr int referenceLevelsChapter = 3; // "4. 레벨 기준 잡기"
constexpr int deviceChapter = 7;          // "8. 장치 · 마이크"
// Chapters 4 and 11 picture the same screen, "reflevel", which lets the tests see how the two
// share one cached picture.
constexpr int refLevelScreenChapter = 10; // "11. 기준 레벨"

// The picture is located by this colour, so nothing else drawn in a chapter may come close to it.
const juce::Colour pictureColour (0xff204060);

// A stand-in for the main component's capture: a plain picture of the asked size and, for each
// label asked, a mark at a place of its own (the i-th label at x 100 + 250 i, y 300, 150 x 40).
struct FakeCapture
{
    struct Call
    {
        juce::String key;
        int width, height;
        juce::StringArray labels;
    };

    // One entry is added per request, so the size tells whether the panel asked again or used its
    // cache.
    std::vector<Call> calls;
    // When false, the shot has marks but an invalid image, which is how a capture that produced no
    // picture looks to the panel.
    bool withImage = true;

    // The marks do not overlap and stay inside a 1230 x 780 picture: index 0 spans x 100 to 250,
    // index 3 spans 850 to 1000, and all lie at y 300 to 340.
    static juce::Rectangle<int> markFor (int index) { return { 100 + 250 * index, 300, 150, 40 }; }

    void install (ManualPanel& panel)
    {
        // The callback keeps a pointer to this object, so the fake must stay alive and in place
        // for as long as the panel may capture.
        panel.capturePanel = [this] (const juce::String& key, int width, int height, const juce::StringArray& labels)
        {
            calls.push_back ({ key, width, height, labels });
            ManualPanel::PanelShot shot;

            if (withImage)
            {
                shot.image = juce::Image (juce::Image::ARGB, width, height, true);
                juce::Graphics (shot.image).fillAll (pictureColour);
            }

            for (int i = 0; i < labels.size(); ++i)
                shot.marks[labels[i]] = markFor (i);

            return shot;
        };
    }
};

juce::Image renderContent (ManualPanel& panel, int width)
{
    // Measures first, with no graphics, then paints at the same width. A different width in the
    // two calls would wrap the text differently and cut off the image or leave it too tall.
    const auto height = panel.renderChapter (nullptr, width);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // An opaque black ground, which neither colour test below accepts.
    g.fillAll (juce::Colours::black);
    panel.renderChapter (&g, width);
    return image;
}

bool isPictureColour (juce::Colour c)
{
    // Two steps of tolerance per channel allow for small rounding when the picture is scaled.
    return std::abs (c.getRed() - pictureColour.getRed()) <= 2 && std::abs (c.getGreen() - pictureColour.getGreen()) <= 2
        && std::abs (c.getBlue() - pictureColour.getBlue()) <= 2;
}

// Where the picture was drawn: the bounds of the pixels in the stand-in picture's colour.
juce::Rectangle<int> pictureArea (const juce::Image& image)
{
    // The limits start inside out, so the first matching pixel sets all four. If none matches,
    // right stays at -1 and the result is an empty rectangle.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isPictureColour (image.getPixelAt (x, y)))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    // The right and bottom edges of a rectangle are exclusive, hence the 1: pixels from x 22 to
    // 1061 give a width of 1040.
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

bool isAmber (juce::Colour c)
{
    // A range instead of one exact colour, since smoothing blends the thin ring with the picture
    // behind it.
    return c.getRed() > 200 && c.getGreen() > 140 && c.getGreen() < 200 && c.getBlue() < 110;
}

// Whether a mark ring is drawn around the stand-in mark of this index: its top edge, 2 px above the
// button scaled into the picture area.
bool hasMarkRing (const juce::Image& image, juce::Rectangle<int> area, int index)
{
    const auto mark = FakeCapture::markFor (index).toFloat();
    // The picture is 1230 wide before scaling. Drawn 1040 wide, the scale is about 0.846, so mark
    // 0 with its centre at x 175 and top at y 300 is probed about 148 right of the picture's left
    // edge and 252 below its top.
    const auto s = static_cast<float> (area.getWidth()) / 1230.0f;
    const auto x = juce::roundToInt (static_cast<float> (area.getX()) + (mark.getCentreX()) * s);
    const auto y = juce::roundToInt (static_cast<float> (area.getY()) + mark.getY() * s - 2.0f);

    // Four rows are tried, because rounding and the ring's thickness can move the amber by a pixel
    // or so.
    for (int dy = -2; dy <= 1; ++dy)
        if (isAmber (image.getPixelAt (x, y + dy)))
            return true;
    return false;
}

// Reduces the blocks to their kinds as integers, so a chapter's whole structure can be compared in
// one expectation.
std::vector<int> kindsOf (const std::vector<Block>& blocks)
{
    std::vector<int> kinds;
    for (const auto& block : blocks)
        kinds.push_back (block.kind);
    return kinds;
}
} // namespace

//==================================================================================================
// Chapters

TEST (ManualChapters, TheTableOfContentsListsThirtyFiveChaptersInOrder)
{
    ManualPanel panel;
    const std::vector<const char*> expected {
        "1. 시작하기", "2. AUTO 모드로 따라 하기", "3. 마이크 설치", "4. 레벨 기준 잡기", "5. 그래프 읽는 법", "6. 크로스오버 이해",
        "7. 타임 얼라인먼트", "8. 장치 · 마이크", "9. 채널 구성", "10. 크로스오버", "11. 기준 레벨", "12. 응답 분석 › 종합",
        "13. RTA › 핑크노이즈", "14. 레벨 매칭", "15. 레벨 매칭 › 좌우 비교", "16. 음상 · 센터 › 운전석 측정", "17. 음상 · 센터 › 대시보드 5지점",
        "18. 음상 · 센터 › 채널별 센터", "19. 타임 얼라인먼트", "20. 크로스오버 정렬", "21. 타임 얼라인먼트 › 거리로 계산", "22. 오실로스코프",
        "23. RTA", "24. 목표 곡선", "25. 목표 대비 점수 › 차 전체", "26. EQ › 자동 추천", "27. EQ › 실시간 보정", "28. 응답 분석 › 워터폴 · 위상",
        "29. RTA › 스펙트로그램", "30. 실내 음향", "31. 왜율 › 단일음 · IMD", "32. 왜율 › 전 대역", "33. 임피던스", "34. 저장 · 리포트",
        "35. 문제 해결"
    };

    // Stops the test on a different count, because the loop indexes both lists up to the expected
    // size.
    ASSERT_EQ (panel.getChapters().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (panel.getChapters()[i].title, u8 (expected[i])) << i;
        EXPECT_EQ (panel.getTocButton (static_cast<int> (i)).getButtonText(), u8 (expected[i]));
        // Before any selection the first chapter is the current one, so its button alone is on.
        EXPECT_EQ (panel.getTocButton (static_cast<int> (i)).getToggleState(), i == 0);
    }

    // Every chapter opens with its title block; the screens' chapters picture their screen next.
    for (const auto& chapter : panel.getChapters())
    {
        // Must hold before front() is called on the blocks.
        ASSERT_FALSE (chapter.blocks.empty());
        EXPECT_EQ (chapter.blocks.front().kind, ManualPanel::Title) << chapter.title;
    }
    // Index 22 is chapter 23. Its block 1, right after the title, is the picture and carries the
    // key of the screen to capture.
    EXPECT_EQ (panel.getChapters()[22].blocks[1].key, "rta");
    EXPECT_TRUE (panel.getChapters()[28].blocks[1].callouts.empty()) << "the spectrogram has no marks";
}

TEST (ManualChapters, TheDeviceChapterIsMadeFromItsHelpControlsAndExample)
{
    ManualPanel panel;
    const auto& chapter = panel.getChapters()[deviceChapter];
    using P = ManualPanel;

    // Fixes the order of the blocks, which the indices below rely on: the picture is block 1, the
    // steps are block 5, the note block 6 and the example block 7.
    EXPECT_EQ (kindsOf (chapter.blocks),
               (std::vector<int> { P::Title, P::Shot, P::Heading, P::Paragraph, P::Heading, P::Steps, P::Note, P::Example }));
    // The title block holds the bare screen name; the number "8." belongs to the chapter title in
    // the table of contents.
    EXPECT_EQ (chapter.blocks[0].text, u8 ("장치 · 마이크"));
    EXPECT_EQ (chapter.blocks[1].key, "device");
    ASSERT_EQ (chapter.blocks[1].callouts.size(), 2u);
    EXPECT_EQ (chapter.blocks[1].callouts[0].label, u8 ("루프백 사용 (레벨 모니터)"));
    EXPECT_EQ (chapter.blocks[1].callouts[1].label, u8 ("루프백 모니터"));
    EXPECT_EQ (chapter.blocks[2].text, u8 ("개요"));
    EXPECT_EQ (chapter.blocks[4].text, u8 ("측정법"));
    EXPECT_EQ (chapter.blocks[5].items.size(), 5);
    EXPECT_TRUE (chapter.blocks[5].items[0].startsWith (u8 ("드라이버 종류를 먼저"))) << "the step number is not part of the text";
    EXPECT_TRUE (chapter.blocks[6].text.contains ("루프백 보정") || chapter.blocks[6].text.contains (u8 ("루프백 보정")));
    EXPECT_EQ (chapter.blocks[7].text, u8 ("권장 예시) 드라이버 JACK, 샘플레이트 48 kHz, 버퍼 512 샘플.\n"
                                           "JACK이 없으면 ALSA를 쓰되, 버퍼를 512~1024로 키워 끊김을 막습니다."));
}

TEST (ManualChapters, TheAutoChapterTeachesTheNineteenStepsOfTheGuide)
{
    ManualPanel panel;
    const auto& chapter = panel.getChapters()[1];

    juce::StringArray titles;
    juce::String stepList;
    for (const auto& block : chapter.blocks)
    {
        // A chapter can hold more than one title block, so they are collected and searched
        // together.
        if (block.kind == ManualPanel::Title)
            titles.add (block.text);
        // The step list is recognised by its opening "1. ". If several blocks began that way, the
        // last one would be kept.
        if (block.text.startsWith ("1. "))
            stepList = block.text;
        // The outdated step count is looked for in each of its spellings, in every block of the
        // chapter.
        for (const auto* stale : { "17단계", "17 단계", "17개" })
            EXPECT_FALSE (block.text.contains (u8 (stale))) << block.text;
    }

    EXPECT_TRUE (titles.contains (u8 ("19단계")));

    const auto lines = juce::StringArray::fromLines (stepList);
    const auto& steps = AutoFlow::steps();
    // The flow itself is the reference, so adding, removing or renaming a step there fails this
    // test until the chapter's list is changed too.
    ASSERT_EQ (lines.size(), static_cast<int> (steps.size()));
    // Just the number and title at the start of a line are compared; what follows the title in the
    // manual is free.
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_TRUE (lines[static_cast<int> (i)].startsWith (juce::String (static_cast<int> (i) + 1) + ". " + u8 (steps[i].title)))
            << lines[static_cast<int> (i)];

    // A failed required step: the guide offers its screen or going on later.
    bool namesPostpone = false;
    for (const auto& block : chapter.blocks)
        namesPostpone = namesPostpone || block.text.contains (u8 ("'나중에 (필수 단계)'"));
    EXPECT_TRUE (namesPostpone);
}

TEST (ManualChapters, NoChapterSendsTheUserToWindows)
{
    ManualPanel panel;
    for (const auto& chapter : panel.getChapters())
        for (const auto& block : chapter.blocks)
        {
            // Joins everything a block can show, its text, steps and callouts, so one search
            // covers them.
            auto all = block.text + block.items.joinIntoString ("\n");
            for (const auto& callout : block.callouts)
                all << callout.text;
            for (const auto* foreign : { "ASIO", "WASAPI", "Windows", "고성능" })
                EXPECT_FALSE (all.contains (u8 (foreign))) << chapter.title << ": " << foreign;
        }
}

TEST (ManualChapters, ControlNotesAndExamplesCoverTheScreensTheyName)
{
    // The labels stand in callout order. The keys with an empty list, the empty key among them,
    // have to give no callouts at all.
    const std::vector<std::pair<const char*, std::vector<const char*>>> labels {
        { "device", { "루프백 사용 (레벨 모니터)", "루프백 모니터" } },
        { "channels", { "전체 켜기", "전체 끄기" } },
        { "xover", { "+ EQ 밴드", "미리듣기", "초기화" } },
        { "reflevel", { "기준 신호 재생", "마이크 모니터 시작", "마이크 보정" } },
        { "levelmatch", { "마이크 시작", "지우기" } },
        { "imaging", { "측정 시작", "양쪽" } },
        { "pinknoise", { "시작", "스냅샷" } },
        { "sweep", { "루프백 보정", "전 채널 연속 측정", "지연 적용 후" } },
        { "scope", { "연산", "커서", "잔상" } },
        { "soundmeter", { "시작", "보정...", "저장" } },
        { "rta", { "측정 시작", "피크 홀드", "5초", "보정" } },
        { "waterfall", { "새로고침" } },
        { "target", { "곡선 적용" } },
        { "spl", { "시작", "보정", "전달함수" } },
        { "liveeq", { "재생", "EQ: 끔", "자동 EQ", "크로스오버" } },
        { "acoustics", { "시작" } },
        { "thd", { "시작" } },
        { "impedance", { "측정" } },
        { "delay_calc", { "계산", "복사" } },
        { "eq_recommend", { "EQ 계산", "실시간 보정에 적용", "보정 포함 재측정" } },
        { "distortion", { "스윕 시작" } },
        { "xoveralign", { "자동 정렬", "채널 새로고침" } },
        { "session", { "리포트 미리보기", "PDF로 저장...", "세션 저장...", "세션 불러오기...", "HTML 리포트 만들기..." } },
        { "lr_level", {} }, { "dashpos", {} }, { "channelcenter", {} }, { "spectrogram", {} }, { "manual", {} }, { "", {} },
    };

    for (const auto& [key, expected] : labels)
    {
        const auto callouts = ManualPanel::menuControls (key);
        // The count must match before the loop indexes the callouts; it also catches a callout
        // added without being listed here.
        ASSERT_EQ (callouts.size(), expected.size()) << key;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (callouts[i].label, u8 (expected[i])) << key;
            EXPECT_TRUE (callouts[i].text.endsWith (u8 ("."))) << key << ": " << callouts[i].text;
        }
    }

    EXPECT_EQ (ManualPanel::menuControls ("reflevel")[2].text, u8 ("dBFS를 dB SPL로 바꾸는 오프셋을 계산합니다."));

    for (const auto* key : { "device", "xover", "levelmatch", "sweep", "rta", "spl", "distortion", "xoveralign", "session", "liveeq" })
        EXPECT_TRUE (ManualPanel::menuExample (key).isNotEmpty()) << key;
    // Screens without an example and unknown keys both give an empty text. "Device" shows that
    // keys are matched with their case.
    for (const auto* key : { "channels", "reflevel", "imaging", "thd", "", "Device" })
        EXPECT_TRUE (ManualPanel::menuExample (key).isEmpty()) << key;
    // The numbers agree with one another: 6.25 - 4.21 = 2.04 ms, and the delay goes to the nearer
    // left side, whose sound arrives first.
    EXPECT_EQ (ManualPanel::menuExample ("sweep"),
               u8 ("예시) 좌측 도어 4.21 ms, 우측 도어 6.25 ms로 측정되면 차이는 2.04 ms입니다. 가까운 좌측에 2.04 ms 딜레이를 넣습니다."));
}

//==================================================================================================
// Turning a help text into blocks

TEST (ManualParseHelpText, LabelsStepsTipsAndPlainLinesBecomeTheirBlocks)
{
    using P = ManualPanel;
    struct Case
    {
        const char* name;
        const char* text;
        // Runs in parallel with texts: every kind listed needs a text at the same index, since the
        // loop over the blocks reads both.
        std::vector<int> kinds;
        std::vector<const char*> texts; // the text of each block; a Steps block's items joined by "|"
    };

    // Three rules decide most cases. A step is one digit, a parenthesis and at least one more
    // character, so "1)" stays a paragraph while "2)x" gives the step "x", and "12)" fails because
    // its second character is a digit. Steps in a row gather in one block until another kind of
    // line comes. After a tip label, lines stay notes until the next label, and an empty line
    // merely starts a new note.
    const std::vector<Case> cases {
        { "a label gives its heading", "[개요]\n첫 줄\n둘째 줄", { P::Heading, P::Paragraph }, { "개요", "첫 줄\n둘째 줄" } },
        { "a tip is a note, also after an empty line", "[팁]\n하나\n\n둘\n[다음]\n셋",
          { P::Note, P::Note, P::Heading, P::Paragraph }, { "하나", "둘", "다음", "셋" } },
        { "a single digit and ) is a step", "[측정법]\n1) 가\n2)  나 \n머리말",
          { P::Heading, P::Steps, P::Paragraph }, { "측정법", "가|나", "머리말" } },
        { "a paragraph before steps ends there", "앞 문단\n3) 단계", { P::Paragraph, P::Steps }, { "앞 문단", "단계" } },
        { "two digits stay text", "12) 열둘\n1) 하나", { P::Paragraph, P::Steps }, { "12) 열둘", "하나" } },
        { "a step needs three characters", "1)\n2)x", { P::Paragraph, P::Steps }, { "1)", "x" } },
        { "inside a tip steps are text", "[팁]\n1) 하나\n2) 둘", { P::Note }, { "1) 하나\n2) 둘" } },
        { "text after the label starts the paragraph", "[Out: 이란] 출력 단자\n다음 줄",
          { P::Heading, P::Paragraph }, { "Out: 이란", "출력 단자\n다음 줄" } },
        { "line ends of every kind, blanks trimmed", "  [개요]  \r\n  가  \r나\n\n\n", { P::Heading, P::Paragraph }, { "개요", "가\n나" } },
        { "nothing gives nothing", "", {}, {} },
        { "an empty label and a tip with text after it", "[]\n[팁] 바로 뒤", { P::Heading, P::Note }, { "", "바로 뒤" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto blocks = ManualPanel::parseHelpText (c.text);
        // Asserted before the loop, which uses the block index to read the expected texts.
        ASSERT_EQ (kindsOf (blocks), c.kinds);

        for (size_t i = 0; i < blocks.size(); ++i)
        {
            const auto& b = blocks[i];
            // A steps block keeps its content in items instead of text, so the items are joined
            // with "|" for the comparison.
            EXPECT_EQ (b.kind == P::Steps ? b.items.joinIntoString ("|") : b.text, u8 (c.texts[i])) << i;
        }
    }
}

TEST (ManualParseHelpText, EveryScreenHelpGivesOneHeadingPerLabelAndNoEmptyBlock)
{
    for (const auto& entry : menuHelpTable())
    {
        const auto blocks = ManualPanel::parseHelpText (entry.text.toRawUTF8());
        int headings = 0, labels = 0;
        // A tip label gives a note and no heading, so it is left out of the count. Lines are not
        // trimmed here, so a label is counted when the bracket is the first character.
        for (const auto& line : juce::StringArray::fromLines (entry.text))
            if (line.startsWith ("[") && ! line.startsWith (u8 ("[팁]")))
                ++labels;
        for (const auto& b : blocks)
        {
            headings += b.kind == ManualPanel::Heading ? 1 : 0;
            // Steps are judged by their items, all other kinds by their text. The parser accepts
            // an empty label, but a help text containing one fails here.
            EXPECT_TRUE (b.kind == ManualPanel::Steps ? ! b.items.isEmpty() : b.text.isNotEmpty()) << entry.id;
        }
        EXPECT_EQ (headings, labels) << entry.id;
    }
}

//==================================================================================================
// Pictures

TEST (ManualPictures, AChapterIsCapturedOnceWithItsButtonsAndTheCacheIsKeyedByScreen)
{
    ManualPanel panel;
    FakeCapture capture;
    capture.install (panel);

    // The panel has no size yet: selecting a chapter with a picture captures it at once, without
    // waiting for a layout.
    panel.selectChapter (referenceLevelsChapter);
    ASSERT_EQ (capture.calls.size(), 1u);
    EXPECT_EQ (capture.calls[0].key, "reflevel");
    EXPECT_EQ (capture.calls[0].width, 1230);
    EXPECT_EQ (capture.calls[0].height, 780);
    // The labels asked for are the chapter's callouts in order, and the fake places its marks by
    // that order.
    EXPECT_EQ (capture.calls[0].labels.joinIntoString ("|"), u8 ("기준 신호 재생|마이크 모니터 시작|마이크 보정|기본값으로"));
    EXPECT_EQ (panel.getCurrentChapter(), referenceLevelsChapter);
    EXPECT_TRUE (panel.getTocButton (referenceLevelsChapter).getToggleState());
    EXPECT_FALSE (panel.getTocButton (0).getToggleState());

    // Neither selecting the same chapter again nor going to chapter 11 asks for a new picture,
    // since the cache goes by the screen's key and not by the chapter.
    panel.selectChapter (referenceLevelsChapter);
    panel.selectChapter (refLevelScreenChapter);
    EXPECT_EQ (capture.calls.size(), 1u) << "the screen's own chapter reuses the picture taken for chapter 4";
    // The cached shot still has the four marks asked for by chapter 4, although chapter 11 names
    // three.
    EXPECT_EQ (panel.getShots().at ("reflevel").marks.size(), 4u);

    // Out of range: ignored.
    panel.selectChapter (-1);
    // The last valid index is 34, so 35 is the first one past the end.
    panel.selectChapter (35);
    EXPECT_EQ (panel.getCurrentChapter(), refLevelScreenChapter);
}

TEST (ManualPictures, MarksFollowTheButtonsOfTheCachedPictureInEitherViewingOrder)
{
    // The screen's own chapter first: its three buttons are captured, so chapter 4's fourth has no mark.
    {
        ManualPanel panel;
        FakeCapture capture;
        capture.install (panel);
        panel.selectChapter (refLevelScreenChapter);
        ASSERT_EQ (capture.calls.size(), 1u);
        // This chapter asks for three buttons, and only these get marks in the cached shot.
        EXPECT_EQ (capture.calls[0].labels.size(), 3);

        panel.selectChapter (referenceLevelsChapter);
        // A chapter that names more buttons than the cached shot has marks for does not cause a
        // second capture.
        EXPECT_EQ (capture.calls.size(), 1u);

        const auto image = renderContent (panel, 1100);
        const auto area = pictureArea (image);
        // Asserted because the ring probe takes its scale from this width; a picture not found
        // would send every probe to the wrong place.
        ASSERT_EQ (area.getWidth(), 1040);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (hasMarkRing (image, area, i)) << i;
        EXPECT_FALSE (hasMarkRing (image, area, 3)) << "\"기본값으로\" was never looked for";
    }

    // Chapter 4 first: all four are marked, and the screen's own chapter marks its three.
    {
        ManualPanel panel;
        FakeCapture capture;
        capture.install (panel);
        panel.selectChapter (referenceLevelsChapter);
        auto image = renderContent (panel, 1100);
        auto area = pictureArea (image);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (hasMarkRing (image, area, i)) << i;

        panel.selectChapter (refLevelScreenChapter);
        image = renderContent (panel, 1100);
        area = pictureArea (image);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (hasMarkRing (image, area, i)) << i;
        // The shot has a mark for the fourth button from chapter 4's capture, but drawing goes by
        // the callouts of the chapter shown.
        EXPECT_FALSE (hasMarkRing (image, area, 3)) << "only the chapter's own callouts are marked";
        EXPECT_TRUE (viewpictures::savePicture (image, "help-manual-fake-marks"));
    }
}

TEST (ManualPictures, PicturesAndTextScaleWithTheContentWidth)
{
    ManualPanel panel;
    FakeCapture capture;
    capture.install (panel);
    panel.selectChapter (deviceChapter);

    struct Size
    {
        int contentWidth, pictureWidth, pictureHeight;
    };
    // The picture takes the content width less 44, up to 1040, and keeps the 1230 to 780 shape. A
    // width of 400 gives 356 and a height of 225.8, rounded to 226; 1100 would give 1056 and is
    // held at 1040, as is 1500.
    for (const auto& size : { Size { 1100, 1040, 660 }, Size { 1500, 1040, 660 }, Size { 400, 356, 226 }, Size { 164, 120, 76 } })
    {
        const auto area = pictureArea (renderContent (panel, size.contentWidth));
        // The found y is put into the expected rectangle, so the left edge and the size are
        // checked while the vertical place, which depends on the text above, is left open.
        EXPECT_EQ (area, juce::Rectangle<int> (22, area.getY(), size.pictureWidth, size.pictureHeight)) << size.contentWidth;
    }

    // At 164 or less the text widths stay at their least, so the chapter keeps its height.
    const auto narrow = panel.renderChapter (nullptr, 164);
    EXPECT_EQ (panel.renderChapter (nullptr, 100), narrow);
    EXPECT_EQ (panel.renderChapter (nullptr, 10), narrow);
    // Narrower text wraps into more lines, so the chapter grows taller.
    EXPECT_GT (narrow, panel.renderChapter (nullptr, 400));

    // The content is never narrower than 200, and at least as tall as its view.
    panel.setSize (300, 500);
    // The view left by a 300 wide panel is far narrower than 200, so the lower limit applies.
    EXPECT_EQ (panel.getContent().getWidth(), 200);
    // At this width the chapter is taller than the view, so its own height is used.
    EXPECT_EQ (panel.getContent().getHeight(), panel.renderChapter (nullptr, 200));

    panel.setSize (1320, 744);
    // The view starts at x 268 and leaves 10 free on the other three sides: 1320 - 268 - 10 = 1042
    // and 744 - 20 = 724.
    EXPECT_EQ (panel.getContentViewport().getBounds(), juce::Rectangle<int> (268, 10, 1042, 724));
    // The content is 20 narrower than its view: 1042 - 20 = 1022.
    EXPECT_EQ (panel.getContent().getWidth(), 1022);

    panel.selectChapter (0); // a chapter shorter than the view at this width is stretched to it
    EXPECT_GE (panel.getContent().getHeight(), 724);
}

TEST (ManualPictures, WithoutAPictureTheMessageShowsAndTheLegendStays)
{
    ManualPanel withoutCallback;
    withoutCallback.setSize (1320, 744);
    withoutCallback.selectChapter (referenceLevelsChapter);
    // With no callback set, selecting the chapter stores no shot, not even an empty one.
    EXPECT_TRUE (withoutCallback.getShots().empty()) << "nothing to capture with";

    ManualPanel panel;
    FakeCapture capture;
    capture.withImage = false;
    capture.install (panel);
    panel.setSize (1320, 744);
    panel.selectChapter (referenceLevelsChapter);
    // Leaves the chapter and comes back, which would trigger a second capture if the failed one
    // were not remembered.
    panel.selectChapter (0);
    panel.selectChapter (referenceLevelsChapter);
    EXPECT_EQ (capture.calls.size(), 1u) << "an empty result is kept, not asked for again";

    // Having no callback and getting no image must look the same to the reader: the two message
    // lines, with the legend still naming the buttons.
    for (auto* manual : { &withoutCallback, &panel })
    {
        const auto picture = viewpictures::render (manual->getContent());
        const auto all = picture.image.getBounds().toFloat();
        const auto drawn = picture.textIn (all);
        EXPECT_TRUE (drawn.contains (viewpictures::withoutBlanks (u8 ("화면 그림을 준비하지 못했습니다."))));
        EXPECT_TRUE (drawn.contains (viewpictures::withoutBlanks (u8 ("사이드바에서 해당 메뉴를 직접 열어 확인하세요."))));
        // The first and last of the chapter's four labels, in quotation marks as the legend draws
        // them.
        for (const auto* label : { "\"기준 신호 재생\"", "\"기본값으로\"" })
            EXPECT_TRUE (drawn.contains (viewpictures::withoutBlanks (u8 (label)))) << label;
    }
}

TEST (ManualPictures, TheFirstChapterIsPreparedAtTheFirstLayoutWithAWidth)
{
    ManualPanel panel;
    FakeCapture capture;
    capture.install (panel);

    // Chapter 1 pictures no screen; a current chapter that does is captured at the first real layout.
    panel.selectChapter (0);
    // A size without a width does not count as a layout, so it must not prepare anything.
    panel.setSize (0, 500);
    EXPECT_TRUE (capture.calls.empty());
    panel.setSize (800, 500);
    EXPECT_TRUE (capture.calls.empty());

    ManualPanel second;
    FakeCapture secondCapture;
    secondCapture.install (second);
    // Installing the callback alone asks for nothing; no chapter has been selected and no size
    // set.
    EXPECT_TRUE (secondCapture.calls.empty()) << "no capture before a layout";
}

} // namespace manual_panel_test
