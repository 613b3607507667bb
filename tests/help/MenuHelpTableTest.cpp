/*
 * Checks the help texts behind menuHelpTable and findMenuHelp against a second, independent list
 * kept here. expectedTable states for each screen the id, the title, the section labels and some
 * phrases of the body; labelsOf extracts the real labels from a body so that the two can be
 * compared. One test walks both tables side by side by index, so order matters there, while the
 * next ones go through findMenuHelp by id. The last test reads the real table directly and looks
 * for words that must not occur. A change to a help's title, headings or listed figures therefore
 * has to be made in both places.
 */
#include "core/Utf8.h"
#include "help/MenuHelp.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One expected row. The ids are plain ASCII and go straight into juce::String; the other strings
// may hold Korean text or symbols and pass through u8 before they are compared.
struct ExpectedEntry
{
    const char* id;
    const char* title;
    std::vector<const char*> labels;  // every section label, in order
    // Searched as case-sensitive substrings anywhere in the body, so unlike the labels their order
    // here is free.
    std::vector<const char*> figures; // numbers and names the body must carry
};

// The rows stand in the order of menuHelpTable, because the first test compares them by index. A
// new screen needs its row at the same position, and the two counts of 30 raised.
const std::vector<ExpectedEntry>& expectedTable()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for every test.
    static const std::vector<ExpectedEntry> rows {
        { "device", "장치 · 마이크", { "[개요]", "[측정법]", "[팁]" }, { "JACK", "ALSA", "snd-aloop", "측정 마이크", "루프백 설정", "루프백 보정" } },
        { "channels", "채널 구성", { "[개요]", "[측정법]", "[팁]" }, { "FL/FR Tweeter", "Sub Center" } },
        { "xover", "크로스오버", { "[개요]", "[측정법]", "[팁]" }, { "Linkwitz-Riley", "Butterworth", "Bessel", "+ EQ 밴드", "미리듣기", "dB/oct" } },
        { "reflevel", "기준 레벨", { "[개요]", "[측정법 - 출력 기준]", "[측정법 - 마이크 입력 기준]", "[팁]" },
          { "-20 dBFS", "85 dB SPL", "94 또는 114 dB SPL", "-18 dBFS", "기준 신호 재생", "마이크 모니터 시작", "마이크 보정", "기준기 음압" } },
        { "levelmatch", "레벨 매칭", { "[개요]", "[측정법]", "[팁]" }, { "기준", "재생", "저장", "지우기" } },
        { "lr_level", "레벨 매칭 › 좌우 비교", { "[개요]", "[측정법]", "[출력: 이란]", "[팁]" }, { "마이크 시작", "출력:", "재생 [그룹]", "전체" } },
        { "imaging", "음상 · 센터 › 운전석 측정",
          { "[개요]", "[마이크는 운전석에 둡니다 -- 가운데가 아닙니다]", "[다만 알아 둘 것]", "[측정법]", "[그래프 읽는 법]", "[치우친 대역 목록]",
            "[사인파로 확인]", "[판정 기준]", "[아래 막대기]", "[바로잡는 순서]", "[0Hz가 아닌 이유]" },
          { "20 Hz~20 kHz", "±1 dB", "±3 dB", "1.5 dB", "200 Hz", "0.05 ms", "100 Hz~10 kHz", "10 dB", "0.7 ms", "25 Hz", "출력 1 / 출력 2" } },
        { "dashpos", "음상 · 센터 › 대시보드 5지점",
          { "[개요]", "[중앙 = 룸미러, 그리고 각 자리는 패닝값이기도 합니다]", "[듣기: 미드우퍼 · 미드레인지 · 트위터]", "[좌우 출력]" },
          { "-100%", "-50%", "0%", "+50%", "+100%", "146.8 Hz", "55 Hz", "440 Hz", "3.8 kHz" } },
        { "channelcenter", "음상 · 센터 › 채널별 센터", { "[개요]", "[좌우 출력]", "[채널별 좌우 센터]", "[서브우퍼 블렌드 -- 서브가 앞에 붙는가]" },
          { "-100%", "+100%", "서브우퍼 출력" } },
        { "pinknoise", "RTA › 핑크노이즈", { "[개요]", "[측정법]", "[팁]" }, { "시작", "스냅샷" } },
        { "sweep", "타임 얼라인먼트", { "[개요]", "[측정법]", "[팁]", "[극성 판정]", "[위상 보기]" },
          { "ESS", "루프백 보정", "전 채널 연속 측정", "누르면 측정", "기준 대비", "판정 불가", "도달시간 제거", "원본", "5 ms", "200 Hz" } },
        { "scope", "오실로스코프", { "[개요]", "[측정법]", "[팁]" }, { "시작" } },
        { "soundmeter", "응답 분석 › 종합", { "[개요]", "[측정법]", "[팁]" }, { "3개", "군지연" } },
        { "rta", "RTA", { "[개요]", "[측정법]", "[팁]" }, { "1/3, 1/6, 1/12, 1/24", "측정 시작", "해상도", "피크 홀드", "누적", "곡선 적용" } },
        { "compare", "검증 › 전/후 비교", { "[개요]", "[측정법]", "[팁]" }, { "보정 전", "보정 후", "dB RMS", "15 dB", "지금 측정을 '보정 전'으로" } },
        { "acoustics", "실내 음향", { "[개요]", "[측정법]", "[팁]", "[옥타브 밴드별 잔향]" },
          { "ISO 3382-1", "IEC 60268-16", "EDT", "T20", "T30", "C50", "C80", "D50", "Ts", "-60 dB", "63 Hz", "8 kHz", "0.35 s", "0.6 s" } },
        { "waterfall", "응답 분석 › 워터폴 · 위상", { "[개요]", "[측정법]", "[위상 종류]", "[팁]" },
          { "CSD", "새로고침", "측정 위상", "최소위상", "초과위상", "지연 보정", "2.5 kHz", "24 dB/oct", "0.18 ms" } },
        { "spectrogram", "RTA › 스펙트로그램", { "[개요]", "[색이 뜻하는 것]", "[쓰임새]", "[측정법]", "[핑크노이즈 재생]" },
          { "[시작]", "[정지]", "[지우기]" } },
        { "channel_target", "목표 대비 점수 › 유닛별",
          { "[개요]", "[측정법]", "[여러 개 묶어서 재기]", "[묶었을 때의 목표]", "[채점 구간]", "[소리가 충분히 커야 합니다]", "[그래프 보는 법]",
            "[점수 읽는 법]", "[성향 · 레벨]", "[팁]" },
          { "100점", "100 Hz", "40 dB", "1 s", "85점", "0.7 s", "12 dB", "20 dB", "±20 dB", "+6", "+3 dB", "0 Hz", "20 kHz",
            "이렇게 맞추세요", "크로스오버 설정 기준", "측정에서 읽은 대역" } },
        { "target", "목표 곡선", { "[개요]", "[측정법]", "[팁]" }, { "10가지", "곡선 적용", "사용자 지정 (편집 가능)", "31밴드", "0 dB", "초기화" } },
        { "spl", "목표 대비 점수 › 차 전체", { "[개요]", "[측정법]", "[주의]", "[팁]" },
          { "0-100", "목표 레벨", "맞춤", "중지", "1/3 ~ 1/24 oct", "막대", "1 kHz", "-50 dBFS", "신호가 너무 작습니다", "100 Hz~10 kHz" } },
        { "thd", "왜율 › 단일음 · IMD", { "[개요]", "[측정법]", "[팁]" }, { "THD", "IMD-SMPTE", "THD%", "IMD%" } },
        { "impedance", "임피던스", { "[개요]", "[측정법]", "[팁]" }, { "기준 저항", "10옴", "측정", "20 kHz", "20 Hz", "공진 없음" } },
        { "delay_calc", "타임 얼라인먼트 › 거리로 계산", { "[개요]", "[측정법]", "[팁]" }, { "cm", "343 m/s" } },
        { "eq_recommend", "EQ › 자동 추천", { "[개요]", "[측정법]", "[안전 규칙]", "[팁]" },
          { "31밴드", "Q 1.41", "보정 후 예상", "EQ 계산", "실시간 보정에 적용", "보정 포함 재측정", "수렴", "+3 dB", "6 dB" } },
        { "liveeq", "EQ › 실시간 보정", { "[개요]", "[측정법]", "[자동 EQ]", "[팁]" },
          { "31밴드", "100밴드", "100%", "0 dB", "50%", "-12 dB", "자동 EQ", "EQ: 켬", "70%", "5 s" } },
        { "distortion", "왜율 › 전 대역", { "[개요]", "[측정법]", "[판단 기준]", "[팁]" },
          { "20 Hz", "Rub & Buzz", "2 s", "4 s", "스윕 시작", "1%", "3%", "50 Hz", "5-10%" } },
        { "xoveralign", "크로스오버 정렬", { "[개요]", "[측정법]", "[그래프 읽는 법]", "[팁]" },
          { "채널 새로고침", "자동 정렬", "±3 ms", "0.01 ms", "LR 12 dB/oct", "180도" } },
        { "session", "저장 · 리포트", { "[개요]", "[사용법]", "[팁]" },
          { "세션 저장", ".zel", "세션 불러오기", "리포트 미리보기", "PDF로 저장", "A4", "HTML 리포트 만들기", "CSV 내보내기" } },
        { "manual", "사용설명서", { "[개요]", "[사용법]", "[팁]" }, { "1. 시작하기", "7. 타임 얼라인먼트", "문제 해결" } },
    };
    return rows;
}

// The section labels of a body: the bracketed text that opens a line, in order.
juce::StringArray labelsOf (const juce::String& body)
{
    juce::StringArray labels;

    // A bracket in the middle of a line is not a label, nor is a line that opens one without
    // closing it. Text after the first "]" is dropped: "[팁] abc" gives "[팁]". The spectrogram help
    // must mention "[시작]" without listing it as a label, so that word may not open a line there.
    for (const auto& line : juce::StringArray::fromLines (body))
        if (line.startsWith ("[") && line.contains ("]"))
            labels.add (line.upToFirstOccurrenceOf ("]", true, false));

    return labels;
}
} // namespace

TEST (MenuHelpTable, HoldsTheThirtyScreensInOrderWithTheirTitles)
{
    const auto& table = menuHelpTable();
    const auto& expected = expectedTable();
    // Both sizes are asserted before the loop, since a shorter table would be indexed past its
    // end.
    ASSERT_EQ (table.size(), 30u);
    ASSERT_EQ (expected.size(), 30u);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Adds the row's id to any failure message from this pass of the loop.
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (table[i].id, juce::String (expected[i].id));
        EXPECT_EQ (table[i].title, u8 (expected[i].title));
    }
}

TEST (MenuHelpTable, EachBodyHoldsItsSectionLabelsInOrderAndItsFigures)
{
    for (const auto& row : expectedTable())
    {
        SCOPED_TRACE (row.id);
        const auto* entry = findMenuHelp (row.id);
        // Ends the whole test, not just this row, because entry is dereferenced below.
        ASSERT_NE (entry, nullptr);

        juce::StringArray expectedLabels;
        for (const auto* label : row.labels)
            expectedLabels.add (u8 (label));

        // Compared as one string, such as "[개요] | [측정법] | [팁]", so a missing, extra or swapped
        // label fails and the message shows both lists in full.
        EXPECT_EQ (labelsOf (entry->text).joinIntoString (" | "), expectedLabels.joinIntoString (" | "));

        for (const auto* figure : row.figures)
            EXPECT_TRUE (entry->text.contains (u8 (figure))) << figure;

        // Sections are apart by exactly one empty line; none is empty and nothing trails.
        EXPECT_FALSE (entry->text.contains ("\n\n\n"));
        EXPECT_FALSE (entry->text.endsWithChar ('\n'));
    }
}

TEST (MenuHelpTable, LookupIsExactAndCaseSensitive)
{
    for (const auto& row : expectedTable())
    {
        const auto* entry = findMenuHelp (row.id);
        ASSERT_NE (entry, nullptr) << row.id;
        // A non-null result is not enough: the row found must carry the id that was asked for.
        EXPECT_EQ (entry->id, juce::String (row.id));
    }

    // Near misses of real ids: other case, a space before or after, a mere prefix, and "장치", which
    // begins the device screen's title but is no id.
    for (const auto* absent : { "", "Device", "DEVICE", "Sweep", "device ", " device", "dev", "liveEQ", "unknown", "장치" })
        EXPECT_EQ (findMenuHelp (u8 (absent)), nullptr) << absent;

    // The table is built once: every lookup hands out the same rows.
    EXPECT_EQ (&menuHelpTable(), &menuHelpTable());
    // Compares addresses, so the lookup must return the table's own row and not a copy. Index 10
    // is the zero-based place of "sweep"; a row inserted before it moves this number.
    EXPECT_EQ (findMenuHelp ("sweep"), &menuHelpTable()[10]);
}

// Goes over the real table instead of expectedTable, so each row in it is searched for each of the
// foreign words.
TEST (MenuHelpTable, TheGuidanceFitsThisPlatform)
{
    // The device screen offers JACK and ALSA; no help may send the user to Windows drivers or settings.
    for (const auto& entry : menuHelpTable())
        for (const auto* foreign : { "ASIO", "WASAPI", "Windows", "고성능" })
            EXPECT_FALSE (entry.text.contains (u8 (foreign))) << entry.id << ": " << foreign;

    const auto& device = findMenuHelp ("device")->text;
    // indexOf gives the first position, or -1 for a word that is absent, so this line checks order
    // alone. That both words occur is checked through the device row's figures.
    EXPECT_LT (device.indexOf ("JACK"), device.indexOf ("ALSA")) << "JACK is named first";
}
