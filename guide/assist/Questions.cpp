/*
 * Matches a question to one entry of the topic table and answers it with the measurement findings
 * that topic lists as related. Question and keywords go through normalise first, so spacing, case
 * and punctuation don't affect a match. The entry points that take a Context run the rules through
 * evaluate and hand the findings to answerFrom, chipsFrom or summaryFrom, which work on plain
 * findings and never touch the session. Overloads without a catalogue pass in
 * ChannelCatalogue::instance(). No state is kept between calls; the shared link is the topic
 * table, addressed by index, and the finding ids that its related lists name.
 */
#include "guide/assist/AssistQuestions.h"

#include "core/UnicodeText.h"
#include "core/Utf8.h"

#include <algorithm>
#include <utility>

namespace Assist
{
    namespace
    {
        // Below 0x80 just letters and digits survive. Above it everything is kept, Hangul
        // included, except whitespace and the middle dot, ellipsis and minus sign tested last.
        bool isDropped (juce::juce_wchar c)
        {
            if (UnicodeText::isWhitespace (c))
                return true;
            if (c < 0x80)
                return ! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
            return c == 0x00B7 || c == 0x2026 || c == 0x2212;
        }

        // Every topic's score, highest first, table order among equal scores.
        std::vector<std::pair<int, int>> rankedTopics (const juce::String& normalisedQuestion)
        {
            // Pairs are (score, table index), so a caller can get back to the topic after sorting.
            std::vector<std::pair<int, int>> ranked;
            const auto& table = topics();
            for (int i = 0; i < static_cast<int> (table.size()); ++i)
                ranked.emplace_back (topicScore (table[(size_t) i], normalisedQuestion), i);
            // The comparison looks at the score alone, so the sort has to be stable: with
            // std::sort, topics that tie could swap and the same question could get another
            // answer.
            std::stable_sort (ranked.begin(), ranked.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
            return ranked;
        }

        // Finds the topic whose own wording is the question, as when a suggestion or chip is sent
        // back. Returns the first such index, or -1.
        int ownTopic (const juce::String& normalisedQuestion)
        {
            const auto& table = topics();
            for (int i = 0; i < static_cast<int> (table.size()); ++i)
                if (normalise (table[(size_t) i].question) == normalisedQuestion)
                    return i;
            return -1;
        }

        // Topic 13's answer ends by saying nothing can be judged yet; once channels are measured
        // that is no longer true, and the card says what the measurement did show instead.
        juce::String fallbackDetail (const Topic& topic, int measured)
        {
            if (topic.id != "polarity_q" || measured == 0)
                return topic.answer;
            // The cut keeps the ". " itself, so the new sentence follows with its space. If the
            // answer holds no ". ", JUCE returns the whole text and the sentence is added at its
            // end.
            const auto firstSentence = topic.answer.upToFirstOccurrenceOf (". ", true, false);
            return firstSentence + u8 ("측정한 채널에서는 극성 문제가 보이지 않아요.");
        }
    }

    // "EQ가 뭐예요?" becomes "eq가뭐예요". Both sides of a comparison must pass through here, since a raw
    // keyword with a space or capital would never be found in a normalised question.
    juce::String normalise (const juce::String& text)
    {
        juce::String out;
        out.preallocateBytes (text.getNumBytesAsUTF8());
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (! isDropped (c))
                out += juce::String::charToString (UnicodeText::toLowerCase (c));
        }
        return out;
    }

    // Pieces are trimmed and blank ones left out, so "a| b||c" gives a, b, c and an empty text
    // gives an empty list. Order and duplicates are kept.
    juce::StringArray splitList (const juce::String& text, juce::juce_wchar separator)
    {
        juce::StringArray pieces;
        juce::String piece;
        const auto flush = [&]
        {
            const auto trimmed = UnicodeText::trim (piece);
            if (trimmed.isNotEmpty())
                pieces.add (trimmed);
            piece.clear();
        };
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (c == separator)
                flush();
            else
                piece += juce::String::charToString (c);
        }
        // The last piece has no separator after it and would be lost without this call.
        flush();
        return pieces;
    }

    // Adds up the lengths of the keywords found, so a long, specific keyword outweighs a short
    // one. A keyword counts once however often it occurs, but overlapping ones add up: "저음" and
    // "저음이" both occur in "저음이약해요" and give 2 + 3 = 5.
    int topicScore (const Topic& topic, const juce::String& normalisedQuestion)
    {
        int score = 0;
        for (const auto& keyword : splitList (topic.keywords, '|'))
        {
            const auto k = normalise (keyword);
            if (k.isNotEmpty() && normalisedQuestion.contains (k))
                score += k.length();
        }
        return score;
    }

    // Returns an index into topics(), or -1 when the question is empty after normalising or scores
    // too low.
    int matchTopic (const juce::String& question)
    {
        const auto q = normalise (question);
        if (q.isEmpty())
            return -1;
        // Tried before the scores, because another topic's keywords could outscore a topic on its
        // own question.
        if (const auto own = ownTopic (q); own >= 0)
            return own;

        const auto best = rankedTopics (q).front();
        // One keyword of a single character scores 1 and is too little to go on; a two-character
        // keyword is enough. front() relies on the table not being empty.
        return best.first >= 2 ? best.second : -1;
    }

    Reply answer (const juce::String& question, const AutoFlow::Context& context, const ChannelCatalogue& catalogue)
    {
        // A question that matches nothing is answered without running the rules.
        if (matchTopic (question) < 0)
            return answerFrom (question, {}, 0);
        return answerFrom (question, evaluate (context, catalogue), measuredCount (context));
    }

    // Takes findings already evaluated. The measured count matters just for the fallback card's
    // detail, which is why the unmatched path can pass 0.
    Reply answerFrom (const juce::String& question, const std::vector<Item>& findings, int measured)
    {
        Reply reply;
        reply.question = question;

        const auto index = matchTopic (question);
        if (index < 0)
        {
            reply.matched = false;
            reply.text = u8 ("이 질문에는 준비된 답이 없어요. 비슷한 증상을 골라 주시면 측정값으로 확인해 드릴게요.");
            const auto ranked = rankedTopics (normalise (question));
            // Scores below the threshold still decide the order here. When nothing scores at all,
            // the ties leave the table's first three topics. The loop reads three entries, so the
            // table must hold at least that many.
            for (size_t i = 0; i < 3; ++i)
                reply.suggestions.add (topics()[(size_t) ranked[i].second].question);
            return reply;
        }

        const auto& topic = topics()[(size_t) index];
        const auto related = splitList (topic.related, ',');
        // Cards follow the order of the findings, not of the related list, and level 0 findings
        // are let through too.
        for (const auto& item : findings)
            if (related.contains (item.id))
                reply.items.push_back (item);

        const auto quoted = u8 ("‘") + topic.question + u8 ("’ — ");
        if (! reply.items.empty())
        {
            reply.text = quoted + u8 ("이 차의 측정값으로 확인한 내용이에요.");
            return reply;
        }

        reply.text = quoted + u8 ("지금 측정값에서는 원인이 보이지 않아요. 이렇게 확인해 보세요.");
        // No related rule fired, so the topic's own headline, answer and action stand in as a
        // single card. Its id matches no rule.
        Item card;
        card.id = "fallback";
        card.title = topic.headline;
        card.detail = fallbackDetail (topic, measured);
        card.actionLabel = topic.actionLabel;
        card.actionScreen = topic.actionScreen;
        reply.items.push_back (std::move (card));
        return reply;
    }

    Reply answer (const juce::String& question, const AutoFlow::Context& context)
    {
        return answer (question, context, ChannelCatalogue::instance());
    }

    juce::StringArray suggestChips (const AutoFlow::Context& context, const ChannelCatalogue& catalogue)
    {
        return chipsFrom (evaluate (context, catalogue));
    }

    // Offers up to four questions, those touching the most firing rules first. A topic whose
    // related list names two firing ids comes before one that names one; a topic with none is left
    // to the fixed list below.
    juce::StringArray chipsFrom (const std::vector<Item>& findings)
    {
        juce::StringArray firing;
        // Level 0 is good news and should not steer the user to a symptom. An id that fired for
        // several channels is kept once, so three channels with a narrow dip weigh no more than
        // one.
        for (const auto& item : findings)
            if (item.level > 0)
                firing.addIfNotAlreadyThere (item.id);

        std::vector<std::pair<int, int>> counts;
        const auto& table = topics();
        for (int i = 0; i < static_cast<int> (table.size()); ++i)
        {
            juce::StringArray related = splitList (table[(size_t) i].related, ',');
            // An id listed twice in a topic would otherwise count twice and lift the topic
            // unfairly.
            related.removeDuplicates (false);
            int count = 0;
            for (const auto& id : related)
                count += firing.contains (id) ? 1 : 0;
            counts.emplace_back (count, i);
        }
        std::stable_sort (counts.begin(), counts.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

        juce::StringArray chips;
        for (const auto& [count, index] : counts)
            if (count > 0 && chips.size() < 4)
                chips.add (table[(size_t) index].question);

        // Fills the free places in this order of ids, not in table order. Questions already chosen
        // are passed over, and the result is shorter than four if too few of these ids are in the
        // table.
        for (const char* id : { "where_start", "image_shift", "bass_weak", "no_signal" })
            for (const auto& topic : table)
                if (topic.id == id && chips.size() < 4)
                    chips.addIfNotAlreadyThere (topic.question);
        return chips;
    }

    juce::StringArray suggestChips (const AutoFlow::Context& context)
    {
        return suggestChips (context, ChannelCatalogue::instance());
    }

    Reply summary (const AutoFlow::Context& context, const ChannelCatalogue& catalogue)
    {
        return summaryFrom (evaluate (context, catalogue), measuredCount (context));
    }

    // Takes the findings by value so that they can be moved into the reply unsorted and
    // unfiltered; the text is just a headline above them.
    Reply summaryFrom (std::vector<Item> findings, int measured)
    {
        Reply reply;
        reply.items = std::move (findings);

        if (reply.items.empty())
        {
            reply.text = measured > 0 ? u8 ("측정값에서 문제가 보이지 않아요. 지금 상태로 다음 단계로 넘어가도 됩니다.")
                                      : u8 ("아직 측정 결과가 없어요. 장치와 채널을 정하고 타임 얼라인먼트부터 측정하면, 여기서 결과를 읽고 다음 할 일을 알려 드려요.");
            return reply;
        }

        // Levels from 5 up need fixing, 1 to 4 are tuning, and 0 falls in neither count. Levels 9,
        // 5, 4 and 0 give fix = 2 and tune = 1.
        const auto fix = std::count_if (reply.items.begin(), reply.items.end(), [] (const Item& i) { return i.level >= 5; });
        const auto tune = std::count_if (reply.items.begin(), reply.items.end(), [] (const Item& i) { return i.level >= 1 && i.level <= 4; });
        const auto n = [] (auto x) { return juce::String (static_cast<int> (x)); };

        // Has to be tested first: without a measured channel the findings are about the setup, and
        // the other texts would claim that measurements had been read. This count takes in all
        // items, whatever their level.
        if (measured == 0)
            reply.text = u8 ("아직 측정한 채널이 없어요. 측정 전에 확인할 것이 ") + n (reply.items.size()) + u8 ("개 있어요.");
        else if (fix > 0)
            reply.text = n (measured) + u8 ("개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 ") + n (fix)
                         + u8 ("개, 다듬을 곳이 ") + n (tune) + u8 ("개 있어요.");
        else if (tune > 0)
            reply.text = n (measured) + u8 ("개 채널 측정을 읽었어요. 큰 문제는 없고, 다듬을 곳이 ") + n (tune) + u8 ("개 있어요.");
        else
            reply.text = u8 ("측정 상태가 좋아요.");
        return reply;
    }

    Reply summary (const AutoFlow::Context& context)
    {
        return summary (context, ChannelCatalogue::instance());
    }
}
