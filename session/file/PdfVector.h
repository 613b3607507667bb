#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// The program's own PDF writer: any routine that paints into a juce::Graphics becomes a vector PDF,
// one page per call of the routine. Text becomes filled glyph outlines (one form XObject per
// distinct glyph, no fonts and no text operators), paths become PDF paths, images become JPEG image
// XObjects, opacity becomes named graphics states. The report writes its pages through it:
//
//     juce::String error;
//     if (! PdfVector::writePdf (count, 595.0f, 842.0f,
//                                [&] (juce::Graphics& g, int page) { paintPage (g, page, 72.0f); },
//                                file, error))
//         showRefusal (error);
//
// The whole file is assembled in memory and written in one piece through the checked writer, so a
// refused write leaves an existing file as it was.
namespace PdfVector
{
    // One glyph outline in glyph units (normalised to the font height): its operators and its box.
    struct FormXObject
    {
        std::string content;
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    };

    struct ImageXObject
    {
        juce::MemoryBlock jpeg;
        int width = 0, height = 0;
    };

    // What the pages of one file share, filled by the drawing context of every page.
    struct Resources
    {
        std::map<juce::String, int> glyphForms;  // "typeface|style|glyph" to form index
        std::vector<FormXObject> forms;
        std::vector<ImageXObject> images;
        std::set<int> alphaLevels;  // opacity percentages 0 .. 100
    };

    // The file being assembled: the byte offset of every object (entry n - 1 for object n).
    struct Writer
    {
        std::vector<std::int64_t> offsets;
        juce::MemoryOutputStream out { 256 };

        void beginObject (int n);
        // The body of a stream object, from "<< " to "endobj"; the object was begun before.
        void writeStreamObject (const juce::String& entries, const void* data, size_t size);
    };

    using PagePainter = std::function<void (juce::Graphics&, int page)>;

    // Paints pages 0 .. pageCount - 1 of width x height points and writes them as one PDF file. One
    // unit of the painting routine is one point, its origin the page's top-left corner. False with
    // a Korean message in `error` when there is no page or the file cannot be written (an existing
    // file is then left as it was); on success `error` is left untouched.
    bool writePdf (int pageCount, float width, float height, const PagePainter& paintPage,
                   const juce::File& target, juce::String& error);

    // The text of a number in operators and dictionaries: at most 3 decimals, trailing zeros and a
    // trailing point removed, "0" below 0.0005 in magnitude. Never an exponent, "nan" or "inf":
    // a number that is no number gives "0" (the drawing context writes no operation holding one).
    juce::String formatNumber (double value);

    // zlib format (RFC 1950), level 9, window bits 15.
    juce::MemoryBlock deflate (const std::string& text);

    // Encodes the image as a JPEG at quality 0.9, composited onto the white page first, and
    // registers it; returns its index, or -1 for an invalid image (nothing registered).
    int encodeJpeg (Resources& resources, const juce::Image& image);
}
