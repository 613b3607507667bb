#pragma once

#include "guide/assist/Assist.h"

// The assistant's side of a conversation: 25 question topics matched by keywords in free Korean
// text, the replies built from the findings that bear on a topic, the suggestion chips and the
// opening summary. Every call evaluates the rules afresh on the snapshot it is given; nothing is kept.
namespace Assist
{
    // One question topic; its texts never change.
    struct Topic
    {
        juce::String id;
        juce::String question;      // as the user would ask it: a chip's text, quoted in replies
        juce::String keywords;      // separated by '|', each matched inside the normalised question
        juce::String related;       // ids of the rules whose findings answer it, separated by ','
        juce::String headline;      // the title of the topic's own card
        juce::String answer;        // the body of that card
        juce::String actionScreen;  // a screen key, or "auto" to start or resume AUTO mode
        juce::String actionLabel;
    };

    // What the assistant says in one turn.
    struct Reply
    {
        juce::String question;          // as typed; empty for the summary
        juce::String text;              // the lead sentence
        std::vector<Item> items;        // the cards under it
        bool matched = true;            // false only when a question matched no topic
        juce::StringArray suggestions;  // chips offered when matched is false
    };

    // The 25 topics in table order (ties in matching and in the chips go to the earlier one).
    const std::vector<Topic>& topics();

    // Lower case, without blanks of any kind, ASCII punctuation, U+00B7, U+2026 and U+2212.
    juce::String normalise (const juce::String& text);

    // The text cut at every separator, pieces trimmed, empty ones dropped.
    juce::StringArray splitList (const juce::String& text, juce::juce_wchar separator);

    // The summed length in code points of the topic's keywords found in the normalised question.
    int topicScore (const Topic& topic, const juce::String& normalisedQuestion);

    // The topic whose own question this is (what a chip sends), else the first with the highest
    // score of at least 2; -1 for none.
    int matchTopic (const juce::String& question);

    Reply answer (const juce::String& question, const AutoFlow::Context& context, const ChannelCatalogue& catalogue);
    Reply answer (const juce::String& question, const AutoFlow::Context& context);

    // Exactly 4 topic questions: those whose related rules fire most, then the defaults.
    juce::StringArray suggestChips (const AutoFlow::Context& context, const ChannelCatalogue& catalogue);
    juce::StringArray suggestChips (const AutoFlow::Context& context);

    // The drawer's first message: every finding, with a sentence counting what to fix and to refine.
    Reply summary (const AutoFlow::Context& context, const ChannelCatalogue& catalogue);
    Reply summary (const AutoFlow::Context& context);

    // The same replies from findings already evaluated (most urgent first) and the number of
    // measured channels, so that the rules can run once, away from the message thread.
    Reply answerFrom (const juce::String& question, const std::vector<Item>& findings, int measured);
    juce::StringArray chipsFrom (const std::vector<Item>& findings);
    Reply summaryFrom (std::vector<Item> findings, int measured);
}
