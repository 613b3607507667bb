#pragma once

// The texts of a picture as the eye groups them: runs of glyphs drawn one after the other on one
// baseline in one font and colour, with where their ink lies. For the checks that no text is drawn
// over another, over a figure's marks, squeezed or shortened.

#include "tests/support/ViewPictures.h"

#include <vector>

namespace drawntext
{
    struct Run
    {
        juce::String text;                 // its characters, blanks included
        juce::Rectangle<float> ink;        // where its glyphs' outlines lie
        bool squeezed = false;             // a glyph was drawn narrower than the font's own
    };

    // Where one glyph's outline lies in the picture; empty for a blank.
    inline juce::Rectangle<float> inkOf (const viewpictures::DrawnGlyph& g)
    {
        juce::Path outline;
        auto typeface = g.font.getTypefacePtr();
        if (typeface == nullptr || ! typeface->getOutlineForGlyph (g.glyph, outline) || outline.isEmpty())
            return {};

        const float h = g.font.getHeight();
        return outline.getBoundsTransformed (juce::AffineTransform::scale (h * g.font.getHorizontalScale(), h).translated (g.origin));
    }

    inline float advanceOf (const viewpictures::DrawnGlyph& g)
    {
        return g.font.getStringWidthFloat (juce::String::charToString (static_cast<juce::juce_wchar> (g.glyph)));
    }

    // A run ends where the next glyph changes font or colour, leaves the baseline, steps back, or
    // starts more than half an em after the previous one ended (a text of its own).
    inline std::vector<Run> runsOf (const viewpictures::Rendered& r)
    {
        std::vector<Run> runs;
        const viewpictures::DrawnGlyph* previous = nullptr;

        for (const auto& g : r.glyphs)
        {
            const bool continues = previous != nullptr && previous->font == g.font && previous->colour == g.colour
                                && std::abs (previous->origin.y - g.origin.y) < 0.5f && g.origin.x > previous->origin.x
                                && g.origin.x - (previous->origin.x + advanceOf (*previous)) < 0.5f * g.font.getHeight();

            if (! continues)
                runs.push_back ({});

            auto& run = runs.back();
            if (continues && g.origin.x - (previous->origin.x + advanceOf (*previous)) > 0.15f * g.font.getHeight())
                run.text << " ";
            run.text << juce::String::charToString (static_cast<juce::juce_wchar> (g.glyph));
            const auto ink = inkOf (g);
            if (! ink.isEmpty())
                run.ink = run.ink.isEmpty() ? ink : run.ink.getUnion (ink);
            run.squeezed = run.squeezed || g.font.getHorizontalScale() < 0.999f;
            previous = &g;
        }

        return runs;
    }

    // Every pair of runs drawn into each other, as text for a failure: side by side (sharing most
    // of their height) closer than `gap` pixels, which reads as one word ("20k20"); one above the
    // other with their ink overlapping. Lines of one paragraph sit apart by their line spacing.
    inline juce::StringArray touching (const std::vector<Run>& runs, float gap)
    {
        const auto clash = [gap] (juce::Rectangle<float> a, juce::Rectangle<float> b)
        {
            const float shared = std::min (a.getBottom(), b.getBottom()) - std::max (a.getY(), b.getY());
            const bool sideBySide = shared > 0.5f * std::min (a.getHeight(), b.getHeight());
            return sideBySide ? a.expanded (gap / 2.0f, 0.0f).intersects (b.expanded (gap / 2.0f, 0.0f)) : a.intersects (b);
        };

        juce::StringArray found;
        for (size_t i = 0; i < runs.size(); ++i)
            for (size_t j = i + 1; j < runs.size(); ++j)
                if (! runs[i].ink.isEmpty() && ! runs[j].ink.isEmpty() && clash (runs[i].ink, runs[j].ink))
                    found.add ("\"" + runs[i].text + "\" " + runs[i].ink.toString() + " and \"" + runs[j].text + "\" " + runs[j].ink.toString());
        return found;
    }

    // Runs squeezed or ended with an ellipsis: text the user does not read whole.
    inline juce::StringArray shortened (const std::vector<Run>& runs)
    {
        juce::StringArray found;
        for (const auto& run : runs)
            if (run.squeezed || run.text.containsChar (0x2026) || run.text.contains ("..."))
                found.add ("\"" + run.text + "\"" + (run.squeezed ? " squeezed" : " shortened"));
        return found;
    }
}
