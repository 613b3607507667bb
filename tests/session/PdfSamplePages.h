#pragma once

#include "core/Utf8.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

// Pages painted the way a report page is: in points on an A4 page, with text (Hangul, Latin and the
// symbols the Nanum faces lack), paths and strokes, gradients, clips, transparency and chart
// images. The PDF tests compare the written file with these pages painted into an image; the PDF
// benchmark writes them as a report would be written.
namespace pdfpages
{
    constexpr float pageWidth = 595.0f, pageHeight = 842.0f, margin = 46.0f;

    // A chart-like picture: a grid and a curve on a dark ground.
    inline juce::Image chartImage (int w, int h, float phase)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1b2230));
        g.setColour (juce::Colour (0xff3a4558));

        for (int x = 0; x < w; x += w / 10)
            g.drawVerticalLine (x, 0.0f, static_cast<float> (h));

        for (int y = 0; y < h; y += h / 6)
            g.drawHorizontalLine (y, 0.0f, static_cast<float> (w));

        juce::Path curve;

        for (int x = 0; x < w; ++x)
        {
            const float y = static_cast<float> (h) * (0.5f + 0.3f * std::sin (phase + 0.03f * static_cast<float> (x)) * std::exp (-0.002f * static_cast<float> (x)));
            x == 0 ? curve.startNewSubPath (0.0f, y) : curve.lineTo (static_cast<float> (x), y);
        }

        g.setColour (juce::Colour (0xff4fd1ff));
        g.strokePath (curve, juce::PathStrokeType (2.5f));
        return image;
    }

    // Text: a title, lines of Hangul with numbers and symbols, a small table. `dropWord` leaves out
    // one word of one line, `moveLine` moves one line down by that many points: the faults the
    // comparison with the rendered PDF must catch.
    inline void paintTextPage (juce::Graphics& g, bool dropWord = false, float moveLine = 0.0f)
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colour (0xff101820));
        g.setFont (juce::Font (22.0f, juce::Font::bold));
        g.drawText (u8 ("차량 음향 측정 리포트"), juce::Rectangle<float> (margin, margin, pageWidth - 2 * margin, 30), juce::Justification::centredLeft);

        const juce::String lines[] = {
            u8 ("좌측 앞 미드우퍼: 지연 +1.00 ms, 레벨 −2.5 dB, 극성 정상 ✓"),
            u8 ("우측 앞 미드우퍼: 기준 (0), 레벨 −1.0 dB, 역상"),
            u8 ("크로스오버 80 Hz / 24 dB/oct, 서브우퍼 위상 180°"),
            u8 ("측정 마이크 보정 파일 적용됨 ✓  — 주변 소음 38.2 dBA"),
            "Left tweeter: 3.2 kHz high pass, -4.5 dB, delay 0.35 ms",
            u8 ("다음 점검: 도어 진동, 킥패널 공진, 대시보드 반사"),
        };

        g.setFont (juce::Font (12.0f));
        float y = margin + 50.0f;

        for (size_t i = 0; i < std::size (lines); ++i)
        {
            auto text = lines[i];

            if (dropWord && i == 2)
                text = text.replace ("80 Hz", "");

            const float shift = (i == 3) ? moveLine : 0.0f;
            g.drawText (text, juce::Rectangle<float> (margin, y + shift, pageWidth - 2 * margin, 18), juce::Justification::centredLeft);
            y += 22.0f;
        }

        // A table with ruled lines.
        const float top = y + 20.0f, rowHeight = 20.0f;
        const juce::String cells[][3] = {
            { u8 ("채널"), u8 ("지연"), u8 ("레벨") },
            { "fl_mw", u8 ("기준 (0)"), u8 ("−2.5 dB") },
            { "fr_mw", "+1.00 ms", u8 ("−1.0 dB") },
            { "sub", "+3.25 ms", "+0.5 dB" },
        };

        g.setFont (juce::Font (11.0f));

        for (int r = 0; r < 4; ++r)
        {
            const auto row = static_cast<float> (r);
            if (r == 0)
            {
                g.setColour (juce::Colour (0xffe8eef5));
                g.fillRect (juce::Rectangle<float> (margin, top, pageWidth - 2 * margin, rowHeight));
            }

            g.setColour (juce::Colour (0xff101820));

            for (int c = 0; c < 3; ++c)
                g.drawText (cells[r][c], juce::Rectangle<float> (margin + 6 + static_cast<float> (c) * 160.0f, top + row * rowHeight, 150, rowHeight),
                            juce::Justification::centredLeft);

            g.setColour (juce::Colour (0xff9aa5b1));
            g.drawLine (margin, top + (row + 1) * rowHeight, pageWidth - margin, top + (row + 1) * rowHeight, 0.75f);
        }
    }

    // Shapes: strokes, rounded rectangles, ellipses, a gradient, a clip and transparency.
    inline void paintShapesPage (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::white);
        // The PDF paints a gradient in its middle colour: the report's gradients are shades this close.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a68dc), margin, 0, juce::Colour (0xff3070e2), pageWidth - margin, 0, false));
        g.fillRoundedRectangle (juce::Rectangle<float> (margin, margin, pageWidth - 2 * margin, 40), 8.0f);

        g.setColour (juce::Colour (0xffd0342c));
        g.drawRoundedRectangle (juce::Rectangle<float> (margin, 120, 200, 100), 12.0f, 3.0f);
        g.setColour (juce::Colour (0xff1f9d55));
        g.fillEllipse (juce::Rectangle<float> (300, 120, 150, 100));
        g.setColour (juce::Colour (0x802d6cdf));
        g.fillEllipse (juce::Rectangle<float> (360, 160, 150, 100));

        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (margin, 260, 250, 120);
            g.setColour (juce::Colour (0xfff2a900));
            g.fillEllipse (juce::Rectangle<float> (margin - 40, 230, 330, 200));
        }

        juce::Path wave;

        for (int i = 0; i <= 200; ++i)
        {
            const float x = margin + static_cast<float> (i) * 2.5f, y = 520.0f + 60.0f * std::sin (0.08f * static_cast<float> (i));
            i == 0 ? wave.startNewSubPath (x, y) : wave.lineTo (x, y);
        }

        g.setColour (juce::Colour (0xff101820));
        g.strokePath (wave, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        juce::Path curve;
        curve.startNewSubPath (margin, 700);
        curve.quadraticTo (200, 600, 300, 700);
        curve.cubicTo (350, 760, 450, 640, 549, 700);
        g.setColour (juce::Colour (0xff7a3fb8));
        g.strokePath (curve, juce::PathStrokeType (4.0f));
        g.drawArrow (juce::Line<float> (margin, 780, 300, 780), 2.0f, 12.0f, 12.0f);
    }

    // Images: two chart images and a half-transparent red square over which the page must show.
    inline void paintImagePage (juce::Graphics& g, const std::vector<juce::Image>& charts)
    {
        g.fillAll (juce::Colours::white);
        float y = margin;

        for (const auto& chart : charts)
        {
            g.drawImage (chart, juce::Rectangle<float> (margin, y, pageWidth - 2 * margin, 180.0f));
            y += 200.0f;

            if (y > 500.0f)
                break;
        }

        juce::Image halfRed (juce::Image::ARGB, 64, 64, false);
        halfRed.clear (halfRed.getBounds(), juce::Colour (0x80ff0000));
        g.drawImage (halfRed, juce::Rectangle<float> (margin, 640, 160, 160));
    }
}
