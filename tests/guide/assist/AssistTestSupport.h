#pragma once

#include "guide/assist/Assist.h"
#include "tests/guide/assist/AssistSnapshots.h"

#include "core/Utf8.h"
#include "tests/support/LatinWords.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Snapshots made by hand and the findings expected of them, for the assistant's tests.
namespace AssistTest
{
    struct Line
    {
        const char* text;
        bool alert;
    };

    struct Finding
    {
        const char* id;
        int level;
        const char* title;
        std::vector<Line> evidence;
    };

    // Text, action and level of every rule whose text does not depend on the snapshot, keyed by id
    // (and by level where the level chooses the text).
    struct Fixed
    {
        const char* detail;
        const char* label;
        const char* screen;
    };

    const std::map<std::string, Fixed>& fixedParts();

    inline std::string key (const Assist::Item& item)
    {
        const auto id = item.id.toStdString();
        return id == "noise_high" || id == "reverb_long" ? id + "/" + std::to_string (item.level) : id;
    }

    // The words of the channels' own ids and names in a hand-made snapshot: channels the catalogue
    // does not know ("wf_x", "unit") are shown under what the take itself calls them.
    inline juce::StringArray ownNamesOf (const AutoFlow::Context& context)
    {
        juce::StringArray words;
        for (const auto& channel : context.session.channels)
            for (const auto& part : { channel.id, channel.name })
                for (const auto& word : latinwords::wordsOf (part))
                    words.addIfNotAlreadyThere (word);
        return words;
    }

    // The findings of the watched rules, in order, against the expected ones; every finding of the
    // whole run against its rule's fixed parts, and in Korean beside the installer's own names (and
    // the channels' own, ownNames).
    inline void expectFindings (const std::vector<Assist::Item>& items, const std::set<std::string>& watched,
                                const std::vector<Finding>& expected, const juce::StringArray& ownNames = {})
    {
        std::vector<const Assist::Item*> seen;
        for (const auto& item : items)
        {
            const auto fixed = fixedParts().find (key (item));
            if (fixed != fixedParts().end())
            {
                EXPECT_EQ (item.detail, u8 (fixed->second.detail)) << item.id;
                EXPECT_EQ (item.actionLabel, u8 (fixed->second.label)) << item.id;
                EXPECT_EQ (item.actionScreen, juce::String (fixed->second.screen)) << item.id;
            }
            if (watched.count (item.id.toStdString()) != 0)
                seen.push_back (&item);

            // Korean beside the installer's own names, whatever the finding.
            juce::String shown = item.title + "\n" + item.detail + "\n" + item.actionLabel;
            for (const auto& line : item.evidence)
                shown << "\n" << line.text;
            auto unexplained = latinwords::unexplainedWords (shown);
            for (const auto& word : ownNames)
                unexplained.removeString (word);
            EXPECT_EQ (unexplained, juce::StringArray()) << item.id << ": " << shown;
        }

        ASSERT_EQ (seen.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& got = *seen[i];
            const auto& want = expected[i];
            SCOPED_TRACE (want.id);
            EXPECT_EQ (got.id, juce::String (want.id));
            EXPECT_EQ (got.level, want.level);
            EXPECT_EQ (got.title, u8 (want.title));
            ASSERT_EQ (got.evidence.size(), want.evidence.size());
            for (size_t k = 0; k < want.evidence.size(); ++k)
            {
                EXPECT_EQ (got.evidence[k].text, u8 (want.evidence[k].text)) << "line " << k;
                EXPECT_EQ (got.evidence[k].alert, want.evidence[k].alert) << "line " << k;
            }
        }
    }

    struct Case
    {
        const char* what;
        std::function<void (AutoFlow::Context&)> setUp;
        std::set<std::string> watched;
        std::vector<Finding> expected;
    };

    inline void runCases (const std::vector<Case>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            auto context = quiet();
            c.setUp (context);
            expectFindings (Assist::evaluate (context, catalogue()), c.watched, c.expected, ownNamesOf (context));
        }
    }
}
