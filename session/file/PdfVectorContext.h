#pragma once

// Private to the PDF writer (PdfVector.cpp): the drawing context behind each page.

#include "session/file/PdfVector.h"

namespace PdfVector
{
    // formatNumber's text appended to a byte string, the form every operator is built in.
    void appendNumber (std::string& out, double value);

    // Turns every graphics operation of a page into content-stream operators appended to `content`,
    // in page space (origin top-left, y down, 1 unit = 1 point; the writer puts the flip in front).
    // Paths are written already transformed; glyphs and images are placed with "cm" inside q/Q.
    // The clip is written as PDF clip paths; its bounding box is tracked alongside for the queries.
    // An operation holding a number that is no number (a coordinate, a matrix entry, the opacity)
    // writes nothing at all, so the file never holds "nan" or "inf".
    class Context final : public juce::LowLevelGraphicsContext
    {
    public:
        Context (Resources& resources, std::string& content, juce::Rectangle<float> pageClip);

        bool isVectorDevice() const override { return true; }
        void setOrigin (juce::Point<int>) override;
        void addTransform (const juce::AffineTransform&) override;
        float getPhysicalPixelScaleFactor() override;

        bool clipToRectangle (const juce::Rectangle<int>&) override;
        bool clipToRectangleList (const juce::RectangleList<int>&) override;
        void excludeClipRectangle (const juce::Rectangle<int>&) override;
        void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
        void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}

        bool clipRegionIntersects (const juce::Rectangle<int>&) override;
        juce::Rectangle<int> getClipBounds() const override;
        bool isClipEmpty() const override;

        void saveState() override;
        void restoreState() override;
        void beginTransparencyLayer (float opacity) override;
        void endTransparencyLayer() override;

        void setFill (const juce::FillType& f) override { state().fill = f; }
        void setOpacity (float o) override { state().opacity = o; }
        void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

        void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
        void fillRect (const juce::Rectangle<float>&) override;
        void fillRectList (const juce::RectangleList<float>&) override;
        void fillPath (const juce::Path&, const juce::AffineTransform&) override;
        void drawImage (const juce::Image&, const juce::AffineTransform&) override;
        void drawLine (const juce::Line<float>&) override;

        void setFont (const juce::Font& f) override { state().font = f; }
        const juce::Font& getFont() override { return state().font; }
        void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

    private:
        struct State
        {
            juce::AffineTransform transform;
            juce::FillType fill { juce::Colour (0xff000000) };
            float opacity = 1.0f;
            juce::Font font;
            juce::Rectangle<float> clip;
        };

        Resources& resources;
        std::string& content;
        std::vector<State> stack;

        State& state() { return stack.back(); }
        const State& state() const { return stack.back(); }

        // The fill's colour and opacity operators, or false when the fill is too transparent to
        // draw or its opacity is no number.
        bool fillColour (std::string& out);
        std::string alphaState (float alpha);
        void writeClip (const juce::Path&, const juce::AffineTransform&, juce::Rectangle<float> narrowBy);
        void narrowClip (juce::Rectangle<float> box);
        int formFor (juce::Typeface& typeface, int glyphNumber);
    };
}
