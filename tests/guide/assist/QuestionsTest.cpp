/*
 * Checks how a typed question becomes an answer: the text is normalised, scored against the
 * keywords of each topic, and answered with the findings related to the winning topic, with the
 * topic's own card, or with three suggestions when nothing matches. The chips and the summary are
 * checked too, first from bare findings made of an id and a level, then through the real rules on
 * a snapshot. Many expectations depend on the order of the topic table, which settles ties, so
 * moving a topic can change results here. Most snapshots start from quiet(), so a finding comes
 * from what the test itself adds.
 */
#include "AssistTestSupport.h"

#include "guide/assist/AssistQuestions.h"

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace questions_test
{

using namespace AssistTest;

namespace
{
    // Sets just the id and level, which is all the chips and summary tests vary.
    Assist::Item finding (const char* id, int level)
    {
        Assist::Item item;
        item.id = id;
        item.level = level;
        return item;
    }

    std::vector<juce::String> idsOf (const std::vector<Assist::Item>& items)
    {
        std::vector<juce::String> ids;
        for (const auto& i : items)
            ids.push_back (i.id);
        return ids;
    }

    // Both overloads give the same vector type, so one comparison covers the number of texts,
    // their content and their order.
    std::vector<juce::String> strings (std::initializer_list<const char*> texts)
    {
        std::vector<juce::String> out;
        for (const auto* t : texts)
            out.push_back (u8 (t));
        return out;
    }

    std::vector<juce::String> strings (const juce::StringArray& texts)
    {
        return { texts.begin(), texts.end() };
    }

    // The reference points into the table that topics() hands out, so that table has to outlive
    // the call. An unknown id throws, which fails the test at once instead of comparing against
    // the wrong topic.
    const Assist::Topic& topicById (const char* id)
    {
        for (const auto& t : Assist::topics())
            if (t.id == id)
                return t;
        throw std::runtime_error (id);
    }

    // A take whose one oddity is its polarity.
    Session::Measurement inverted (const char* id)
    {
        auto m = take (id, 1.0f);
        m.polarityPositive = false;
        return m;
    }
}

TEST (AssistQuestions, NormalisingDropsBlanksAndAsciiPunctuationOnly)
{
    // Three marks beyond ASCII go as well: the middle dot, the ellipsis and the true minus sign.
    // Sign and decimal point are lost, so -3.5_dB becomes 35db: the result serves for finding
    // keywords, not for reading values.
    const std::pair<const char*, const char*> cases[] {
        { "볼륨 올리면 찌그러져요?", "볼륨올리면찌그러져요" },
        { "DSP에\t지연", "dsp에지연" },
        { "한\u3000쪽\u00A0으로\u2003쏠려", "한쪽으로쏠려" },            // ideographic, no-break and em spaces
        { "EQ·DSP…−3 dB!", "eqdsp3db" },                                   // U+00B7, U+2026, U+2212
        { "(200Hz) -3.5_dB/\"딥\"", "200hz35db딥" },
        { "「보정」 — 〈É〉", "「보정」—〈é〉" },                          // other punctuation stays; É lower-cased
        { " \n ", "" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (Assist::normalise (u8 (text)), u8 (expected)) << text;

    // Items are trimmed, the ideographic space included, and blank ones dropped, so neither the
    // empty second item nor the trailing comma adds an entry.
    EXPECT_EQ (strings (Assist::splitList (u8 (" a , ,b,\u3000 c ,"), ',')), strings ({ "a", "b", "c" }));
    EXPECT_TRUE (Assist::splitList ({}, '|').isEmpty());
}

TEST (AssistQuestions, TypedQuestionsMatchTheirTopicByKeywordLength)
{
    struct Case
    {
        const char* question;
        const char* topic;  // nullptr: no match
        int score;          // the matched topic's score, or the best score when none matched
    };
    // A score is the summed length of the keywords found in the normalised question, and a match
    // needs at least 2.
    const Case cases[] {
        { "보컬이 한쪽으로 쏠려요", "image_shift", 5 },            // 쏠 1 + 한쪽 2 + 보컬 2
        { "볼륨 올리면 찌그러져요", "distort_loud", 6 },           // 찌그 2 + 볼륨올리 4, found only without the blank
        { "DSP에 지연 어떻게 넣어요?", "delay_how", 5 },           // dsp 3 + 지연 2, the question in capitals
        { "점수가 낮아", "stage_low", 2 },                           // 낮아 2 ties 점수 2: the earlier topic wins
        { "쏘", nullptr, 1 },                                        // one character is never enough
        { "날씨가 좋네요", nullptr, 0 },
        { "  ?! ", nullptr, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.question);
        const auto q = Assist::normalise (u8 (c.question));
        const auto index = Assist::matchTopic (u8 (c.question));
        int best = 0;
        // The best score is worked out separately from matchTopic, so a case without a match also
        // shows how close it came: "쏘" reaches 1 and is still refused.
        for (const auto& t : Assist::topics())
            best = std::max (best, Assist::topicScore (t, q));
        EXPECT_EQ (best, c.score);
        if (c.topic == nullptr)
            EXPECT_EQ (index, -1);
        else
        {
            // Has to stop the test on -1, which the cast below would turn into a huge index.
            ASSERT_GE (index, 0);
            EXPECT_EQ (Assist::topics()[(size_t) index].id, juce::String (c.topic));
            // The chosen topic must hold the best score itself, not merely pass the threshold.
            EXPECT_EQ (Assist::topicScore (Assist::topics()[(size_t) index], q), c.score);
        }
    }

    // A keyword counts once however often it occurs; overlapping keywords each count.
    EXPECT_EQ (Assist::topicScore (topicById ("image_shift"), Assist::normalise (u8 ("보컬 보컬 보컬"))), 2);
    // The normalised text is 소리안나와요: both keywords use the same 안, and each still adds its full
    // three characters.
    EXPECT_EQ (Assist::topicScore (topicById ("no_signal"), Assist::normalise (u8 ("소리 안 나와요"))), 3 + 3);  // 소리안, 안나와
}

TEST (AssistQuestions, EveryTopicsOwnQuestionAnswersThatTopic)
{
    // What every chip sends. "목표 점수가 낮아요" scores 2 for "stage_low" (낮아) as for its own topic.
    const auto& table = Assist::topics();
    // An assertion on the count, so a topic added or removed shows up here first.
    ASSERT_EQ (table.size(), 25u);
    for (size_t i = 0; i < table.size(); ++i)
    {
        // Score alone would not do: a tie goes to the earlier topic, so a topic's own question has
        // to outrank an equal score elsewhere.
        EXPECT_EQ (Assist::matchTopic (table[i].question), (int) i) << table[i].question;
        // The added blank and question mark show that a topic's own question is recognised after
        // normalising, not by comparing the raw text.
        EXPECT_EQ (Assist::matchTopic (" " + table[i].question + "?"), (int) i) << table[i].question;
    }
    const auto reply = Assist::answer (u8 ("목표 점수가 낮아요"), quiet(), catalogue());
    EXPECT_TRUE (reply.text.startsWith (u8 ("‘목표 점수가 낮아요’")));
}

TEST (AssistQuestions, EveryRelatedIdNamesARuleAndEveryTopicHasAnAction)
{
    // A related id that names no rule would silently select nothing, so each one is looked up in
    // the list of rules.
    const auto rules = Assist::ruleIds();
    ASSERT_EQ (rules.size(), 27);
    juce::StringArray ids;
    for (const auto& t : Assist::topics())
    {
        SCOPED_TRACE (t.id);
        // Ids have to be unique because a lookup by id stops at the first hit.
        EXPECT_FALSE (ids.contains (t.id));
        ids.add (t.id);
        const auto related = Assist::splitList (t.related, ',');
        EXPECT_FALSE (related.isEmpty());
        for (const auto& r : related)
            EXPECT_TRUE (rules.contains (r)) << r;
        // A topic without a related finding is answered by a card made from its own fields, so an
        // empty one would leave a gap on that card.
        EXPECT_TRUE (t.actionScreen.isNotEmpty() && t.actionLabel.isNotEmpty());
        EXPECT_TRUE (t.question.isNotEmpty() && t.headline.isNotEmpty() && t.answer.isNotEmpty());
    }
}

TEST (AssistQuestions, AQuestionWithoutATopicOffersTheNearestThree)
{
    // A score too low to match still ranks: "쏘" puts its one-point topic first. The rest follow in
    // a fixed order, which the empty question shows by itself.
    const std::pair<const char*, std::vector<juce::String>> cases[] {
        { "쏘", strings ({ "고음이 쏘아요", "보컬이 한쪽으로 쏠려요", "저음이 부족해요" }) },
        { "", strings ({ "보컬이 한쪽으로 쏠려요", "저음이 부족해요", "서브가 따로 놀아요" }) },
        { "팬", strings ({ "시끄러운 곳에서 측정해도 되나요", "보컬이 한쪽으로 쏠려요", "저음이 부족해요" }) },
    };
    for (const auto& [question, suggestions] : cases)
    {
        SCOPED_TRACE (question);
        const auto reply = Assist::answer (u8 (question), quiet(), catalogue());
        EXPECT_FALSE (reply.matched);
        EXPECT_EQ (reply.question, u8 (question));
        EXPECT_EQ (reply.text, u8 ("이 질문에는 준비된 답이 없어요. 비슷한 증상을 골라 주시면 측정값으로 확인해 드릴게요."));
        EXPECT_TRUE (reply.items.empty());
        EXPECT_EQ (strings (reply.suggestions), suggestions);
    }
}

TEST (AssistQuestions, AMatchedTopicShowsItsRelatedFindingsOnly)
{
    // Both front tweeters inverted and a woofer clipped: two polarity cards, and no card for the
    // overload however severe, since it does not bear on the topic.
    auto c = quiet();
    auto clipped = take ("fl_mr", 1.0f);
    clipped.clipped = true;
    c.session.channels = { inverted ("fl_tw"), inverted ("fr_tw"), clipped };
    const auto all = idsOf (Assist::evaluate (c, catalogue()));
    // Shows that the overload really is found in this snapshot. Without this, its absence from the
    // reply could just mean that the rule had not fired.
    ASSERT_NE (std::find (all.begin(), all.end(), "overload"), all.end());

    const auto reply = Assist::answer (u8 ("보컬이 한쪽으로 쏠려요"), c, catalogue());
    EXPECT_TRUE (reply.matched);
    EXPECT_TRUE (reply.suggestions.isEmpty());
    EXPECT_EQ (reply.text, u8 ("‘보컬이 한쪽으로 쏠려요’ — 이 차의 측정값으로 확인한 내용이에요."));
    // The same id appears twice because the rule reports each inverted channel separately, in the
    // order of the takes.
    EXPECT_EQ (idsOf (reply.items), (std::vector<juce::String> { "polarity_inverted", "polarity_inverted" }));
    EXPECT_TRUE (reply.items[0].title.startsWith (u8 ("FL Tweeter")));
    EXPECT_TRUE (reply.items[1].title.startsWith (u8 ("FR Tweeter")));
    EXPECT_EQ (reply.items[0].detail, u8 (fixedParts().at ("polarity_inverted").detail));

    // Level-0 findings answer too: "quality_ok" bears on the report topic.
    c.session.channels = { take ("fl_tw", 1.0f) };
    const auto report = Assist::answer (u8 ("고객에게 결과를 설명하고 싶어요"), c, catalogue());
    const auto reportIds = idsOf (report.items);
    EXPECT_NE (std::find (reportIds.begin(), reportIds.end(), "quality_ok"), reportIds.end());
}

TEST (AssistQuestions, WithoutARelatedFindingTheTopicAnswersItself)
{
    const auto& polarity = topicById ("polarity_q");
    const auto lead = u8 ("‘극성이 맞는지 궁금해요’ — 지금 측정값에서는 원인이 보이지 않아요. 이렇게 확인해 보세요.");

    // Nothing is measured in quiet(), so no polarity finding can exist and the topic's own card
    // has to step in.
    const auto none = Assist::answer (u8 ("극성이 맞는지 궁금해요"), quiet(), catalogue());
    EXPECT_EQ (none.text, lead);
    ASSERT_EQ (none.items.size(), 1u);
    const auto& card = none.items[0];
    // The card is recognised by this id. It carries the topic's answer and action at level 0 and
    // has no evidence, since no measurement backs it.
    EXPECT_EQ (card.id, "fallback");
    EXPECT_EQ (card.title, u8 ("타임 얼라인먼트로 채널별 극성을 확인하세요"));
    EXPECT_EQ (card.detail, polarity.answer);
    EXPECT_EQ (card.actionScreen, "sweep");
    EXPECT_EQ (card.actionLabel, u8 ("타임 얼라인먼트 측정"));
    EXPECT_EQ (card.level, 0);
    EXPECT_TRUE (card.evidence.empty());

    // Measured channels, none inverted: the card no longer says nothing was measured.
    auto c = quiet();
    c.session.channels = { take ("fl_tw", 1.0f), take ("fr_tw", 1.0f) };
    const auto measured = Assist::answer (u8 ("극성이 맞는지 궁금해요"), c, catalogue());
    ASSERT_EQ (measured.items.size(), 1u);
    EXPECT_EQ (measured.items[0].id, "fallback");
    // Same card, different detail: once channels are measured, the text adds that they show no
    // polarity problem.
    EXPECT_EQ (measured.items[0].detail,
               u8 ("타임 얼라인먼트 측정을 하면 임펄스 첫 봉우리의 방향으로 채널마다 극성이 표시돼요. 측정한 채널에서는 극성 문제가 보이지 않아요."));

    // The other topics' answers do not depend on the measurement.
    const auto start = Assist::answer (u8 ("어디서부터 시작해야 하나요"), c, catalogue());
    // The same measured snapshot as above, yet the detail is still the table's text word for word.
    ASSERT_EQ (start.items.size(), 1u);
    EXPECT_EQ (start.items[0].detail, topicById ("where_start").answer);
    EXPECT_EQ (start.items[0].actionScreen, "auto");
}

TEST (AssistQuestions, ChipsFollowTheFiringRulesThenTheDefaults)
{
    struct Case
    {
        const char* what;
        std::vector<Assist::Item> findings;
        std::vector<juce::String> chips;
    };
    // Each firing rule gives one point to every topic related to it, and the four highest are
    // shown. In the fourth case, counting broad_peak twice would lift topics such as "EQ를 얼마나 해야
    // 하나요" to two points, ahead of those that lr_level alone brings in. Level 0 findings give no
    // points: quality_ok is related to the report topic, which is not among the chips.
    const Case cases[] {
        { "nothing", {}, strings ({ "어디서부터 시작해야 하나요", "보컬이 한쪽으로 쏠려요", "저음이 부족해요", "측정이 안 돼요" }) },
        { "good news only", { finding ("quality_ok", 0), finding ("reference_channel", 0) },
          strings ({ "어디서부터 시작해야 하나요", "보컬이 한쪽으로 쏠려요", "저음이 부족해요", "측정이 안 돼요" }) },
        { "broad_peak alone, topic 23 cut by the limit", { finding ("broad_peak", 4) },
          strings ({ "고음이 쏘아요", "EQ를 얼마나 해야 하나요", "울림이 심해요", "트위터 소리가 너무 커요" }) },
        { "one rule twice counts once", { finding ("broad_peak", 4), finding ("broad_peak", 4), finding ("lr_level", 2) },
          strings ({ "고음이 쏘아요", "트위터 소리가 너무 커요", "보컬이 한쪽으로 쏠려요", "무대가 낮게 들려요" }) },
        { "topics counting two come first", { finding ("lr_level", 4), finding ("lr_arrival", 5) },
          strings ({ "보컬이 한쪽으로 쏠려요", "소리가 좁게 퍼져요", "좌우 소리 크기가 달라요", "고음이 쏘아요" }) },
        { "defaults fill up without repeating a chip", { finding ("device_closed", 9) },
          strings ({ "측정이 안 돼요", "어디서부터 시작해야 하나요", "보컬이 한쪽으로 쏠려요", "저음이 부족해요" }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (strings (Assist::chipsFrom (c.findings)), c.chips) << c.what;

    // Through the rules: a closed device on an empty snapshot.
    AutoFlow::Context closed;
    // Index 5 is the device_closed case, so a case inserted before it would shift this comparison.
    EXPECT_EQ (strings (Assist::suggestChips (closed, catalogue())), cases[5].chips);
}

TEST (AssistQuestions, TheSummaryCountsWhatToFixAndWhatToRefine)
{
    struct Case
    {
        std::vector<int> levels;
        int measured;
        const char* text;
    };
    // Levels from 5 up are to be fixed first, 1 to 4 are to be refined, and 0 is neither: { 5, 5,
    // 0 } reads as 2 and 0, { 4, 1, 0 } as 0 and 2. With no channel measured, all findings are
    // counted together, level 0 included, so { 9, 2, 0 } gives 3. With no findings at all, the
    // measured count decides between the first two texts.
    const Case cases[] {
        { {}, 0, "아직 측정 결과가 없어요. 장치와 채널을 정하고 타임 얼라인먼트부터 측정하면, 여기서 결과를 읽고 다음 할 일을 알려 드려요." },
        { {}, 2, "측정값에서 문제가 보이지 않아요. 지금 상태로 다음 단계로 넘어가도 됩니다." },
        { { 9, 2, 0 }, 0, "아직 측정한 채널이 없어요. 측정 전에 확인할 것이 3개 있어요." },
        { { 7, 4 }, 3, "3개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 1개, 다듬을 곳이 1개 있어요." },
        { { 5, 5, 0 }, 12, "12개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 2개, 다듬을 곳이 0개 있어요." },
        { { 4, 1, 0 }, 2, "2개 채널 측정을 읽었어요. 큰 문제는 없고, 다듬을 곳이 2개 있어요." },
        { { 0, 0 }, 2, "측정 상태가 좋아요." },
    };
    for (const auto& c : cases)
    {
        std::vector<Assist::Item> findings;
        for (const auto level : c.levels)
            findings.push_back (finding ("x", level));
        const auto reply = Assist::summaryFrom (findings, c.measured);
        EXPECT_EQ (reply.text, u8 (c.text));
        // Level 0 findings are left out of the counts in the text but keep their cards.
        EXPECT_EQ (reply.items.size(), c.levels.size());
        EXPECT_TRUE (reply.question.isEmpty() && reply.matched && reply.suggestions.isEmpty());
    }

    // Through the rules: the summary's cards are every finding in evaluate's order.
    auto c = quiet();
    // Two takes, so the text has to count two channels, whatever number of findings they raise.
    c.session.channels = { inverted ("fl_tw"), take ("fr_tw", 1.0f) };
    const auto reply = Assist::summary (c, catalogue());
    EXPECT_EQ (idsOf (reply.items), idsOf (Assist::evaluate (c, catalogue())));
    EXPECT_TRUE (reply.text.startsWith (u8 ("2개 채널 측정을 읽었어요.")));
}

} // namespace questions_test
