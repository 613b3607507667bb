/*
 * Translates drawing calls into PDF operators while keeping a stack of states that mirrors the q/Q
 * nesting in the page text. Transforms stay in the state and are multiplied into the coordinates
 * or the placement matrix when something is drawn or clipped, so changing them writes nothing.
 * Fills pass through fillColour and then fillPath or drawGlyph, each bringing its own colour and
 * opacity, so none depends on what an earlier one left set. Operators are first built in an Ops
 * and reach the page only after its numbers have been checked. Glyph outlines, images and opacity
 * levels go into the shared Resources, and the page refers to them by name.
 */
#include "session/file/PdfVectorContext.h"

#include <cmath>

namespace PdfVector
{
    namespace
    {
        // Operator text under construction: an operation is appended to the page only when every
        // number in it was finite.
        struct Ops
        {
            std::string text;
            bool finite = true;

            Ops& num (double v)
            {
                // The flag stays false once cleared, so a caller can chain a whole operation and
                // check once at the end. The "0" that gets appended meanwhile is thrown away with
                // the rest of the text.
                if (! std::isfinite (v))
                    finite = false;

                appendNumber (text, v);
                text += ' ';
                return *this;
            }

            Ops& word (const char* w)
            {
                text += w;
                return *this;
            }

            // The six entries of a matrix in PDF order, then "cm ".
            Ops& matrix (const juce::AffineTransform& m)
            {
                // PDF lists a matrix column by column: both x factors, both y factors, then the
                // translation. Row order would swap the two shear entries.
                num (static_cast<double> (m.mat00)).num (static_cast<double> (m.mat10))
                    .num (static_cast<double> (m.mat01)).num (static_cast<double> (m.mat11))
                    .num (static_cast<double> (m.mat02)).num (static_cast<double> (m.mat12));
                return word ("cm ");
            }

            Ops& point (float x, float y, const juce::AffineTransform& m)
            {
                m.transformPoint (x, y);
                return num (static_cast<double> (x)).num (static_cast<double> (y));
            }

            // Every element of the path mapped through m. A quadratic becomes the cubic with the
            // same curve, computed in the path's own space; after a close the current point is the
            // closed subpath's start, as PDF defines it.
            Ops& path (const juce::Path& p, const juce::AffineTransform& m)
            {
                using E = juce::Path::Iterator::PathElementType;
                juce::Path::Iterator it (p);
                juce::Point<float> current, start;

                while (it.next())
                {
                    switch (it.elementType)
                    {
                        case E::startNewSubPath:
                            point (it.x1, it.y1, m).word ("m\n");
                            current = start = { it.x1, it.y1 };
                            break;
                        case E::lineTo:
                            point (it.x1, it.y1, m).word ("l\n");
                            current = { it.x1, it.y1 };
                            break;
                        case E::quadraticTo:
                        {
                            const juce::Point<float> q { it.x1, it.y1 }, end { it.x2, it.y2 };
                            // Each cubic control point lies two thirds of the way from an end
                            // point to the quadratic's control point. From (0, 0) over (3, 3) to
                            // (6, 0) they are (2, 2) and (4, 2). An affine map keeps such ratios,
                            // so mapping afterwards gives the same curve.
                            const auto c1 = current + (q - current) * (2.0f / 3.0f);
                            const auto c2 = end + (q - end) * (2.0f / 3.0f);
                            point (c1.x, c1.y, m).point (c2.x, c2.y, m).point (end.x, end.y, m).word ("c\n");
                            current = end;
                            break;
                        }
                        case E::cubicTo:
                            point (it.x1, it.y1, m).point (it.x2, it.y2, m).point (it.x3, it.y3, m).word ("c\n");
                            current = { it.x3, it.y3 };
                            break;
                        case E::closePath:
                            word ("h\n");
                            current = start;
                            break;
                        default:
                            break;
                    }
                }

                return *this;
            }
        };

        // Puts all rectangles into one path with non-zero winding, so a translucent fill covers
        // overlapping parts once instead of twice.
        juce::Path rectanglePath (const juce::RectangleList<float>& list)
        {
            juce::Path p;

            for (const auto& r : list)
                p.addRectangle (r);

            return p;
        }

        bool isFinite (juce::Rectangle<float> r)
        {
            return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight());
        }
    }

    Context::Context (Resources& r, std::string& c, juce::Rectangle<float> pageClip) : resources (r), content (c)
    {
        // This bottom state is never popped, so state() has an entry to return for the context's
        // whole life.
        stack.emplace_back();
        stack.back().clip = pageClip;
    }

    void Context::setOrigin (juce::Point<int> o)
    {
        // The new step is applied to the coordinates first and the existing transform after it.
        // With a scale of 2 in force, an origin of (10, 5) puts the point (0, 0) at (20, 10) on
        // the page.
        state().transform = juce::AffineTransform::translation (o.toFloat()).followedBy (state().transform);
    }

    void Context::addTransform (const juce::AffineTransform& t)
    {
        state().transform = t.followedBy (state().transform);
    }

    float Context::getPhysicalPixelScaleFactor()
    {
        // The square root of the area factor gives one scale for uneven transforms: 2 across and 8
        // down give 4. The absolute value keeps mirrored transforms valid.
        return std::sqrt (std::abs (state().transform.getDeterminant()));
    }

    //==============================================================================================
    // Clipping

    void Context::narrowClip (juce::Rectangle<float> box)
    {
        auto& clip = state().clip;
        const auto left = std::max (clip.getX(), box.getX()), top = std::max (clip.getY(), box.getY());
        const auto right = std::min (clip.getRight(), box.getRight()), bottom = std::min (clip.getBottom(), box.getBottom());
        // Boxes that don't meet give an empty rectangle, not one with negative size: a clip ending
        // at 100 and a box starting at 120 have left 120 and right 100. Once empty, the clip stays
        // empty under further narrowing.
        clip = (right < left || bottom < top) ? juce::Rectangle<float>() : juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
    }

    // Writes the clip operators and narrows the tracked box together, or does neither, so the two
    // don't drift apart. `narrowBy` is in page space, while the path is still in the caller's. PDF
    // clips can only shrink; just the Q of an enclosing restoreState widens them again.
    void Context::writeClip (const juce::Path& p, const juce::AffineTransform& t, juce::Rectangle<float> narrowBy)
    {
        Ops ops;
        // W only marks the path as a clip; the n ends the path without painting it, which makes
        // the clip take effect.
        ops.path (p, t.followedBy (state().transform)).word (p.isUsingNonZeroWinding() ? "W n\n" : "W* n\n");

        if (! ops.finite || ! isFinite (narrowBy))
            return;

        content += ops.text;
        narrowClip (narrowBy);
    }

    bool Context::clipToRectangle (const juce::Rectangle<int>& r)
    {
        juce::Path p;
        p.addRectangle (r.toFloat());
        // Under a rotation the transformed rectangle is the box around the turned one, so the
        // tracked clip may be larger than the real one. The queries can then report too much area,
        // but don't hide something visible.
        writeClip (p, {}, r.toFloat().transformedBy (state().transform));
        return ! isClipEmpty();
    }

    bool Context::clipToRectangleList (const juce::RectangleList<int>& list)
    {
        juce::RectangleList<float> rects;

        for (const auto& r : list)
            rects.addWithoutMerging (r.toFloat());

        const auto p = rectanglePath (rects);
        writeClip (p, {}, p.getBounds().transformedBy (state().transform));
        return ! isClipEmpty();
    }

    void Context::excludeClipRectangle (const juce::Rectangle<int>& r)
    {
        // Cuts a hole with the even-odd rule: a point inside both rectangles is crossed twice and
        // drops out, one inside the outer rectangle alone stays. With a clip from 0 to 100 and r
        // from 20 to 40, 30 is out and 60 is in. Any part of r beyond the outer rectangle is
        // already cut off by the earlier clip.
        juce::Path p;
        p.addRectangle (state().clip.transformedBy (state().transform.inverted()));
        p.addRectangle (r.toFloat());
        p.setUsingNonZeroWinding (false);

        Ops ops;
        // The tracked box is left alone, since a box with a hole in it usually has the same
        // bounds.
        ops.path (p, state().transform).word ("W* n\n");

        if (ops.finite)
            content += ops.text;
    }

    void Context::clipToPath (const juce::Path& p, const juce::AffineTransform& t)
    {
        writeClip (p, t, p.getBounds().transformedBy (t.followedBy (state().transform)));
    }

    bool Context::clipRegionIntersects (const juce::Rectangle<int>& r)
    {
        const auto box = r.toFloat().transformedBy (state().transform);
        const auto& clip = state().clip;
        // Both boxes are in page space. The strict comparisons mean that boxes sharing just an
        // edge don't intersect.
        return box.getWidth() > 0 && box.getHeight() > 0 && clip.getWidth() > 0 && clip.getHeight() > 0
            && box.getX() < clip.getRight() && clip.getX() < box.getRight()
            && box.getY() < clip.getBottom() && clip.getY() < box.getBottom();
    }

    juce::Rectangle<int> Context::getClipBounds() const
    {
        // Callers expect their own coordinates, so the page-space box is mapped back and rounded
        // outwards to whole units, which keeps partly covered ones.
        return state().clip.transformedBy (state().transform.inverted()).getSmallestIntegerContainer();
    }

    bool Context::isClipEmpty() const
    {
        return state().clip.getWidth() <= 0 || state().clip.getHeight() <= 0;
    }

    //==============================================================================================
    // State

    void Context::saveState()
    {
        // The copy carries transform, fill, opacity, font and clip. Every push writes one q, and
        // every pop one Q.
        stack.push_back (state());
        content += "q\n";
    }

    void Context::restoreState()
    {
        // A restore without a matching save changes nothing and writes no Q, since an extra Q
        // would unbalance the page's operators.
        if (stack.size() > 1)
        {
            stack.pop_back();
            content += "Q\n";
        }
    }

    void Context::beginTransparencyLayer (float opacity)
    {
        saveState();
        // No PDF group is made; the layer's opacity is multiplied into the saved copy, and later
        // operations use the product. A layer of 0.5 inside an opacity of 0.8 gives 0.4, and
        // ending the layer brings back 0.8.
        state().opacity *= opacity;
    }

    void Context::endTransparencyLayer()
    {
        restoreState();
    }

    //==============================================================================================
    // Filling

    std::string Context::alphaState (float alpha)
    {
        // Whole percentages limit a file to 101 graphics states. An alpha of 0.456 becomes 46 and
        // the text "/A46 gs"; inserting the level is what gets that name defined in the resources.
        // Callers check that alpha is finite first, because converting a non-finite value to int
        // is undefined.
        const int n = juce::jlimit (0, 100, static_cast<int> (std::nearbyint (alpha * 100.0f)));
        resources.alphaLevels.insert (n);
        return "/A" + std::to_string (n) + " gs\n";
    }

    bool Context::fillColour (std::string& out)
    {
        const auto& fill = state().fill;
        auto colour = fill.colour;
        float alpha = state().opacity;

        // Gradients and tiled images are drawn as one flat colour: the gradient's middle colour,
        // or a mid grey for the tile.
        if (fill.isGradient())
            colour = fill.gradient->getColourAtPosition (0.5);
        else if (fill.isTiledImage())
            colour = juce::Colour (0xff808080);

        alpha *= colour.getFloatAlpha();

        // For a plain colour this alpha was already counted through the colour itself, so
        // multiplying again would square it. A gradient whose middle has alpha 0.5, with a fill
        // opacity of 0.8, gives 0.4 at full state opacity.
        if (fill.isGradient() || fill.isTiledImage())
            alpha *= fill.getOpacity();

        // An alpha of 1/255 is about 0.0039 and is dropped; 2/255 is about 0.0078 and is drawn as
        // /A1.
        if (! std::isfinite (alpha) || alpha <= 0.004f)
            return false;

        Ops ops;
        ops.num (static_cast<double> (colour.getFloatRed())).num (static_cast<double> (colour.getFloatGreen())).num (static_cast<double> (colour.getFloatBlue())).word ("rg ");
        out = ops.text + alphaState (alpha);
        return true;
    }

    void Context::fillPath (const juce::Path& p, const juce::AffineTransform& t)
    {
        if (p.isEmpty())
            return;

        std::string colour;

        if (! fillColour (colour))
            return;

        // The path's own winding rule picks the operator: f for non-zero, f* for even-odd. With
        // the wrong one, holes would fill up or overlaps would open.
        Ops ops;
        ops.path (p, t.followedBy (state().transform)).word (p.isUsingNonZeroWinding() ? "f\n" : "f*\n");

        if (ops.finite)
            content += colour + ops.text;
    }

    void Context::fillRect (const juce::Rectangle<int>& r, bool)
    {
        fillRect (r.toFloat());
    }

    void Context::fillRect (const juce::Rectangle<float>& r)
    {
        fillRectList (juce::RectangleList<float> (r));
    }

    void Context::fillRectList (const juce::RectangleList<float>& list)
    {
        fillPath (rectanglePath (list), {});
    }

    void Context::drawLine (const juce::Line<float>& line)
    {
        juce::Path p;
        // The line becomes a filled outline 1 unit thick in the caller's coordinates, so a scale
        // of 2 makes it 2 points wide and no stroke operator is needed.
        p.addLineSegment (line, 1.0f);
        fillPath (p, {});
    }

    //==============================================================================================
    // Images and glyphs

    void Context::drawImage (const juce::Image& image, const juce::AffineTransform& t)
    {
        if (! image.isValid())
            return;

        const auto w = static_cast<float> (image.getWidth()), h = static_cast<float> (image.getHeight());
        // PDF draws an image into the unit square with its top row at y 1, while here y runs down.
        // For a 200 x 100 image this sends (0, 1) to (0, 0) and (1, 0) to (200, 100), so the top
        // row ends up on top.
        const auto placement = juce::AffineTransform (w, 0, 0, 0, -h, h).followedBy (t).followedBy (state().transform);

        Ops ops;
        ops.matrix (placement);

        // Checked before encoding, so that a dropped operation doesn't leave an unused image in
        // the file.
        if (! ops.finite || ! std::isfinite (state().opacity))
            return;

        const int index = encodeJpeg (resources, image);

        // The q/Q pair keeps the placement matrix and the opacity from reaching later operations.
        if (index >= 0)
            content += "q\n" + alphaState (state().opacity) + ops.text + "/I" + std::to_string (index) + " Do\nQ\n";
    }

    int Context::formFor (juce::Typeface& typeface, int glyphNumber)
    {
        // The size is not part of the key: one outline serves every size and, as it holds no
        // colour operator, every colour. The map lives in the shared Resources, so a glyph met on
        // one page is reused on the next.
        const auto key = typeface.getName() + "|" + typeface.getStyle() + "|" + juce::String (glyphNumber);

        if (const auto found = resources.glyphForms.find (key); found != resources.glyphForms.end())
            return found->second;

        juce::Path outline;
        typeface.getOutlineForGlyph (glyphNumber, outline);

        FormXObject form;
        Ops ops;
        ops.path (outline, {});

        // A blank glyph, or one with a non-finite coordinate, is still registered but with empty
        // content. Later lookups then find it at once, and drawGlyph sees from the empty text that
        // there is nothing to draw.
        if (ops.finite && ! ops.text.empty())
        {
            form.content = ops.text + (outline.isUsingNonZeroWinding() ? "f\n" : "f*\n");
            const auto box = outline.getBounds();
            form.x = box.getX();
            form.y = box.getY();
            form.width = box.getWidth();
            form.height = box.getHeight();
        }

        resources.forms.push_back (std::move (form));
        const int index = static_cast<int> (resources.forms.size()) - 1;
        resources.glyphForms[key] = index;
        return index;
    }

    void Context::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
    {
        std::string colour;

        // Done first, so an invisible fill returns before a glyph form is registered for it.
        if (! fillColour (colour))
            return;

        const auto& font = state().font;
        const auto typeface = font.getTypefacePtr();

        if (typeface == nullptr)
            return;

        const int form = formFor (*typeface, glyphNumber);

        if (resources.forms[static_cast<size_t> (form)].content.empty())
            return;

        // Outlines are normalised to the font's height, as the framework's own renderers place them.
        const auto h = font.getHeight();
        Ops ops;
        // The outline is scaled to the font size before it is positioned: height 12 with a
        // horizontal scale of 0.5 gives factors of 6 across and 12 down. Then t places it in the
        // caller's space and the state's transform on the page.
        ops.word ("q ").matrix (juce::AffineTransform::scale (h * font.getHorizontalScale(), h).followedBy (t).followedBy (state().transform));

        // The colour is set before the form is called, because a form without colour operators
        // takes the fill colour in force at its Do.
        if (ops.finite)
            content += colour + ops.text + "/G" + std::to_string (form) + " Do Q\n";
    }
}
