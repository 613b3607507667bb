#pragma once

#include "core/DocumentFile.h"
#include "session/file/SessionJson.h"

#include <cmath>
#include <cstring>
#include <optional>

// The session reader's JSON against the framework's parser, which it follows: for the same text
// both fail, or both give the same tree, a curve block standing for the string it was read from.
namespace sessionjsontest
{
    inline bool sameValue (const juce::var& framework, const juce::var& ours)
    {
        if (auto* block = SessionJson::blockOf (ours))
        {
            const auto text = framework.toString();
            return framework.isString() && text.getNumBytesAsUTF8() == block->length
                && std::memcmp (text.toRawUTF8(), block->begin, block->length) == 0;
        }

        if (framework.isVoid() || framework.isBool() || framework.isString())
            return framework.hasSameTypeAs (ours) && framework == ours;

        if (framework.isInt() || framework.isInt64())
            return framework.hasSameTypeAs (ours) && static_cast<juce::int64> (framework) == static_cast<juce::int64> (ours);

        if (framework.isDouble())
        {
            const auto a = static_cast<double> (framework), b = static_cast<double> (ours);
            return ours.isDouble() && (a == b || (std::isnan (a) && std::isnan (b)));
        }

        if (auto* array = framework.getArray())
        {
            auto* other = ours.getArray();
            if (other == nullptr || other->size() != array->size())
                return false;
            for (int i = 0; i < array->size(); ++i)
                if (! sameValue (array->getReference (i), other->getReference (i)))
                    return false;
            return true;
        }

        if (auto* object = framework.getDynamicObject())
        {
            auto* other = ours.getDynamicObject();
            if (other == nullptr || ours.isArray())
                return false;
            const auto& a = object->getProperties();
            const auto& b = other->getProperties();
            if (a.size() != b.size())
                return false;
            for (int i = 0; i < a.size(); ++i)
                if (a.getName (i) != b.getName (i) || ! sameValue (a.getValueAt (i), b.getValueAt (i)))
                    return false;
            return true;
        }

        return false;
    }

    // Empty when both agree on the text; otherwise what differs. Only for text the session reader
    // takes to its parser at all: valid UTF-8 that the framework's parser is safe on.
    inline std::optional<std::string> disagreement (const char* text)
    {
        juce::var framework;
        const bool frameworkOk = juce::JSON::parse (juce::String::fromUTF8 (text), framework).wasOk()
                              && (framework.isObject() || framework.isArray());
        SessionJson::Tree ours;
        const bool oursOk = SessionJson::parse (text, ours) && (ours.root.isObject() || ours.root.isArray());

        if (frameworkOk != oursOk)
            return std::string ("the framework ") + (frameworkOk ? "reads" : "refuses") + " it, the session reader "
                 + (oursOk ? "reads" : "refuses") + " it";

        if (frameworkOk && ! sameValue (framework, ours.root))
            return std::string ("different trees: ") + juce::JSON::toString (framework, true).toStdString();

        return std::nullopt;
    }
}
