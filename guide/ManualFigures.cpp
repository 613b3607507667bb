/*
 * Draws eight explanatory figures on measuring and tuning car audio with plain JUCE graphics
 * calls, and supplies a caption and a preferred height for each. A number from 0 to 7 selects the
 * figure in height, draw and caption, so their three switches have to stay in step. A figure lays
 * itself out from the area it is given: it paints the shared backdrop, then places shapes and text
 * by fractions of the inner size or by fixed offsets. No state is carried from one drawing to the
 * next, and later shapes cover earlier ones, so the order of the calls matters.
 */
#include "guide/ManualFigures.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Rect = juce::Rectangle<float>;
    using Point = juce::Point<float>;

    // The figures draw in the palette's colours; these are the few shades of them they share, and
    // the crossover figure's two series.
    namespace Ink
    {
        // The cast selects the overload of withAlpha that takes 0 to 255; there is also one for a
        // float from 0 to 1, and a plain int would be ambiguous between them. 0xb2 is 178 of 255,
        // about 70 % opaque.
        const auto frame = Palette::outline.withAlpha (static_cast<juce::uint8> (0xb2));
        const auto lineStrong = Palette::outline.withAlpha (static_cast<juce::uint8> (0xcc));  // the car's body, a chart's frame
        const auto grid = Palette::outline.withAlpha (static_cast<juce::uint8> (0x66));
        const auto targetCurve = Palette::target.withAlpha (static_cast<juce::uint8> (0xe6));
        // In the crossover figure this colour goes on the curve that falls above 2.5 kHz, and
        // lowPass on the one that falls below it. The text under that figure calls them blue and
        // purple, so a change of hue needs a change of wording.
        const juce::Colour highPass { 0xff4fd1ff };
        const juce::Colour lowPass { 0xff8c6bff };
    }

    juce::Font plain (float h) { return juce::Font (h, juce::Font::plain); }
    juce::Font bold (float h) { return juce::Font (h, juce::Font::bold); }

    int whole (float v) { return static_cast<int> (v); }  // the integer part

    // The area reduced by m on every side, never to a negative size.
    struct Inner
    {
        // The origin moves in by the margin even when no size is left: an area 100 wide with a
        // margin of 16 gives w = 68, one 20 wide gives w = 0 with x0 still 16 further in.
        float x0, y0, w, h;

        Inner (juce::Rectangle<int> a, int m)
            : x0 (static_cast<float> (a.getX() + m)), y0 (static_cast<float> (a.getY() + m)),
              w (static_cast<float> (std::max (0, a.getWidth() - 2 * m))),
              h (static_cast<float> (std::max (0, a.getHeight() - 2 * m)))
        {
        }

        Rect rect() const { return { x0, y0, w, h }; }
    };

    Rect nonNegative (float x, float y, float w, float h) { return { x, y, std::max (0.0f, w), std::max (0.0f, h) }; }

    juce::Rectangle<int> intRect (int x, int y, int w, int h) { return { x, y, std::max (0, w), std::max (0, h) }; }

    // Text too long for its box ends in an ellipsis, so a box has to be at least as wide as the
    // text measures.
    void singleLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Colour c,
                     const juce::Font& f, juce::Justification j)
    {
        g.setColour (c);
        g.setFont (f);
        g.drawText (text, r, j, true);
    }

    // Unlike singleLine this may wrap, up to maxLines, and may squeeze the letters horizontally to
    // make the text fit.
    void fitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Colour c,
                 const juce::Font& f, juce::Justification j, int maxLines)
    {
        g.setColour (c);
        g.setFont (f);
        g.drawFittedText (text, r, j, maxLines);
    }

    // Plain text of several lines, each allowed to wrap once.
    void textBlock (juce::Graphics& g, const juce::StringArray& lines, juce::Rectangle<int> r, juce::Colour c,
                    juce::Justification j, float height)
    {
        // The limit holds for the block as a whole: three lines allow six, so one line may take
        // three as long as the others take fewer.
        fitted (g, lines.joinIntoString ("\n"), r, c, plain (height), j, 2 * lines.size());
    }

    void frame (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto a = area.toFloat();
        g.setColour (Palette::plotBackground);
        g.fillRoundedRectangle (a, 12.0f);
        g.setColour (Ink::frame);
        // Inset by half a pixel so that the 1 px outline falls inside the area; nonNegative covers
        // an area smaller than that stroke.
        g.drawRoundedRectangle (nonNegative (a.getX() + 0.5f, a.getY() + 0.5f, a.getWidth() - 1.0f, a.getHeight() - 1.0f), 12.0f, 1.0f);
    }

    void labelledBox (juce::Graphics& g, Rect b, const juce::String& title, const juce::String& subtitle,
                      juce::Colour c, float s)
    {
        g.setColour (c.withAlpha (static_cast<juce::uint8> (0x29)));
        g.fillRoundedRectangle (b, 8.0f);
        g.setColour (c);
        g.drawRoundedRectangle (b.reduced (0.5f), 8.0f, 1.4f);

        // With a subtitle the inner box is halved, the title resting on the middle line and the
        // subtitle hanging from it: a box 46 high leaves 38, so 19 for each. A title on its own
        // gets the full height and may take two lines.
        auto t = b.reduced (6.0f, 4.0f).toNearestInt();

        if (subtitle.isNotEmpty())
        {
            fitted (g, title, t.removeFromTop (t.getHeight() / 2), Palette::brightText, bold (s), juce::Justification::centredBottom, 1);
            fitted (g, subtitle, t, Palette::labelText, plain (s - 2.0f), juce::Justification::centredTop, 1);
        }
        else
        {
            fitted (g, title, t, Palette::brightText, bold (s), juce::Justification::centred, 2);
        }
    }

    // Draws a line from a to b with a filled triangular head whose tip is exactly at b, so callers
    // pull b back from whatever the arrow points at.
    void arrow (juce::Graphics& g, Point a, Point b, juce::Colour c, float thickness)
    {
        g.setColour (c);
        g.drawLine ({ a, b }, thickness);

        // The angle runs clockwise from straight up, with y growing downwards. For an arrow to the
        // right theta is 90 degrees and the spread 147.6, which puts the two rear corners about
        // 6.8 px behind the tip and 4.3 px to either side of it.
        const double theta = std::atan2 (static_cast<double> (b.x - a.x), static_cast<double> (a.y - b.y));
        const double spread = 0.82 * juce::MathConstants<double>::pi;
        const auto corner = [&] (double angle)
        {
            return b + Point (static_cast<float> (8.0 * std::sin (angle)), static_cast<float> (-8.0 * std::cos (angle)));
        };

        juce::Path head;
        head.addTriangle (b, corner (theta - spread), corner (theta + spread));
        g.fillPath (head);
    }

    void seat (juce::Graphics& g, Rect s, const juce::String& label)
    {
        g.setColour (Palette::cardFill);
        g.fillRoundedRectangle (s, 8.0f);
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (s.reduced (0.5f), 8.0f, 1.0f);
        fitted (g, label, s.reduced (4.0f).toNearestInt(), Palette::labelText, plain (12.0f), juce::Justification::centredBottom, 1);
    }

    // The label's box starts 8 px below the centre, 2 px clear of the dot's radius of 6. An empty
    // label leaves just the dot.
    void speakerDot (juce::Graphics& g, Point p, const juce::String& label)
    {
        g.setColour (Palette::target);
        g.fillEllipse (Rect (12.0f, 12.0f).withCentre (p));

        if (label.isNotEmpty())
            singleLine (g, label, intRect (whole (p.x - 40.0f), whole (p.y + 8.0f), 80, 14), Palette::labelText, plain (10.0f),
                        juce::Justification::centred);
    }

    // A dot with its label beside it: the label's box ends at dx from the dot for a right-aligned
    // label, starts there for a left-aligned one and is centred on it otherwise, so that the text
    // keeps clear of the dot it names.
    void labelledDot (juce::Graphics& g, Point p, juce::Colour c, const juce::String& label, juce::Justification j,
                      float dx, float dy)
    {
        g.setColour (c);
        g.fillEllipse (Rect (14.0f, 14.0f).withCentre (p));

        // With the dot at x = 200, a right-aligned label and dx = -12 get a box from 8 to 188; a
        // left-aligned one with dx = 12 gets 212 to 392.
        const float anchor = p.x + dx;
        const float left = j.testFlags (juce::Justification::right) ? anchor - 180.0f
                         : j.testFlags (juce::Justification::left)  ? anchor
                                                                    : anchor - 90.0f;
        singleLine (g, label, intRect (whole (left), whole (p.y + dy), 180, 16), c, bold (11.5f), j);
    }

    // A log-frequency chart from 20 Hz to 20 kHz over a dB range, with the grid of figures 5 and 6.
    struct Chart
    {
        // The dB range is given as top, then bottom, with top the greater; y divides by their
        // difference, so the two must not be equal.
        Rect area;
        float top, bottom;

        // Equal ratios of frequency take equal widths. The span is three decades, so 200 Hz lies
        // at one third of the width and 2 kHz at two thirds; frequencies outside the range land on
        // the nearer edge.
        float x (double f) const
        {
            const double span = std::log10 (20000.0) - std::log10 (20.0);
            const double t = (std::log10 (juce::jlimit (20.0, 20000.0, f)) - std::log10 (20.0)) / span;
            return area.getX() + static_cast<float> (static_cast<double> (area.getWidth()) * t);
        }

        // With a range of 12 to -18, 0 dB lies at 12 / 30 = 0.4 of the height from the top. Values
        // outside the range are held to the edge, so a curve runs along it rather than leaving the
        // chart.
        float y (double db) const
        {
            const double t = juce::jlimit (0.0, 1.0, (static_cast<double> (top) - db) / static_cast<double> (top - bottom));
            return area.getY() + static_cast<float> (static_cast<double> (area.getHeight()) * t);
        }

        // Draws a vertical line per listed frequency, the labels there is room for and the 0 dB
        // line. The labels hang below the area, from 2 to 16 px under it, so the caller has to
        // keep that strip free.
        void drawGrid (juce::Graphics& g) const
        {
            // Both lists are indexed with the length of this one, so an entry added here needs its
            // label at the same place in the next.
            static const int freqs[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
            static const char* const labels[] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
            constexpr size_t n = std::size (freqs);
            const auto font = plain (10.5f);

            // Where each label's text lies: the end labels inside the chart's width (two charts side
            // by side would run "20k" into "20"), the others centred on their line.
            Rect text[n];
            for (size_t i = 0; i < n; ++i)
            {
                // Cut to a whole pixel in the same way as the grid line further down, so that
                // label and line agree.
                const float fx = static_cast<float> (whole (x (freqs[i])));
                const float w = font.getStringWidthFloat (labels[i]);
                const float left = i == 0 ? fx : i + 1 == n ? fx - w : fx - w / 2.0f;
                text[i] = { left, static_cast<float> (whole (area.getBottom()) + 2), w, 14.0f };
            }

            // A narrow chart has no room for every label: one that would touch its neighbour is
            // left out, the two ends always kept.
            constexpr float gap = 6.0f;
            // Labels are taken from left to right, each measured against the last one kept rather
            // than against its direct neighbour. If that one ends at x = 46, the next may begin at
            // 52 or later, and it must also end 6 px before the last label.
            bool shown[n] = {};
            shown[0] = shown[n - 1] = true;
            float lastRight = text[0].getRight();
            for (size_t i = 1; i + 1 < n; ++i)
                if (text[i].getX() >= lastRight + gap && text[i].getRight() + gap <= text[n - 1].getX())
                {
                    shown[i] = true;
                    lastRight = text[i].getRight();
                }

            for (size_t i = 0; i < n; ++i)
            {
                // The line is drawn for every frequency, including those whose label was left out.
                if (area.getHeight() > 0.0f)
                {
                    g.setColour (Ink::grid);
                    g.fillRect (Rect (static_cast<float> (whole (x (freqs[i]))), area.getY(), 1.0f, area.getHeight()));
                }

                // The box is widened by 2 px on each side because the text was measured to an
                // exact fit, and singleLine would shorten it with an ellipsis after the slightest
                // rounding.
                if (shown[i])
                    singleLine (g, labels[i], text[i].expanded (2.0f, 0.0f).getSmallestIntegerContainer(), Palette::hintText, font,
                                juce::Justification::centred);
            }

            // The only horizontal grid line is 0 dB. The chart's range has to include 0, or y
            // would hold the line to an edge and it would mark the wrong level.
            if (area.getWidth() > 0.0f)
            {
                g.setColour (Ink::grid);
                g.fillRect (Rect (area.getX(), static_cast<float> (whole (y (0.0))), area.getWidth(), 1.0f));
            }
        }

        // A curve through n points f_i = 20 x 1000^(i / (n - 1)), dashed when asked.
        template <typename Gain>
        void drawCurve (juce::Graphics& g, int n, Gain gain, juce::Colour c, float width, bool dashed = false) const
        {
            juce::Path p;

            for (int i = 0; i < n; ++i)
            {
                // The points are evenly spaced on the logarithmic axis: with n = 61, point 0 is 20
                // Hz, point 20 is 200 Hz and point 60 is 20 kHz. n must be at least 2, since n - 1
                // is the divisor.
                const double f = 20.0 * std::pow (1000.0, static_cast<double> (i) / static_cast<double> (n - 1));
                // gain receives the index as well as the frequency, so that a curve can carry a
                // ripple tied to its points.
                const Point point (x (f), y (gain (i, f)));

                if (i == 0)
                    p.startNewSubPath (point);
                else
                    p.lineTo (point);
            }

            g.setColour (c);
            const juce::PathStrokeType stroke (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

            if (dashed)
            {
                const float dashes[] = { 5.0f, 4.0f };
                juce::Path dashedPath;
                // The dashes, 5 px drawn and 4 px skipped, come back as a finished outline, hence
                // the fill below instead of another stroke.
                stroke.createDashedStroke (dashedPath, p, dashes, 2);
                g.fillPath (dashedPath);
            }
            else
            {
                g.strokePath (p, stroke);
            }
        }
    };

    //==============================================================================================
    void signalPath (juce::Graphics& g, juce::Rectangle<int> area)
    {
        // Shows the signal's round trip: four boxes left to right on top, three right to left at
        // the bottom, joined by one arrow from the last upper box down to the last lower one.
        const Inner in (area, 16);
        frame (g, area);

        struct Box { const char* title; const char* subtitle; juce::Colour colour; };
        const Box upper[] = { { "노트북 (ZEL)", "테스트 신호 생성", Palette::accent },
                              { "오디오 인터페이스", "출력 (RCA/AUX)", Palette::accent },
                              { "헤드유닛 / DSP", "볼륨 · 크로스오버", Palette::target },
                              { "앰프 → 스피커", "차량 실내로 재생", Palette::target } };
        const Box lower[] = { { "노트북 (ZEL)", "분석 · 그래프 표시", Palette::good },
                              { "인터페이스 입력", "게인 트림 · 팬텀", Palette::good },
                              { "측정 마이크", "청취 위치에 설치", Palette::good } };

        // Four boxes with three gaps of 22 px, 66 in all: an inner width of 488 gives boxes of
        // 105.5.
        const float bw = std::max (0.0f, (in.w - 66.0f) / 4.0f);
        Rect top[4];

        for (int i = 0; i < 4; ++i)
        {
            top[i] = { in.x0 + static_cast<float> (i) * (bw + 22.0f), in.y0, bw, 46.0f };
            labelledBox (g, top[i], u8 (upper[i].title), u8 (upper[i].subtitle), upper[i].colour, 13.0f);
        }

        // Each arrow keeps 3 px clear of both boxes, so it is 16 px long in the 22 px gap, and
        // runs at half the box height of 46.
        for (int i = 0; i < 3; ++i)
            arrow (g, { top[i].getRight() + 3.0f, in.y0 + 23.0f }, { top[i + 1].getX() - 3.0f, in.y0 + 23.0f }, Palette::labelText, 2.0f);

        // The bottom row is set from the lower edge: 68 px are cut off there and 22 of them
        // dropped, leaving the 46 of a box. With an inner height of 198 the row starts 152 below
        // the top and ends exactly at the bottom.
        auto rest = in.rect();
        rest.removeFromTop (64.0f);
        auto strip = rest.removeFromBottom (68.0f);
        strip.removeFromTop (22.0f);
        const float y2 = strip.getY();

        const float bw2 = std::max (0.0f, (in.w - 44.0f) / 3.0f);
        Rect bottom[3];

        for (int i = 0; i < 3; ++i)
        {
            bottom[i] = { in.x0 + static_cast<float> (i) * (bw2 + 22.0f), y2, bw2, 46.0f };
            labelledBox (g, bottom[i], u8 (lower[i].title), u8 (lower[i].subtitle), lower[i].colour, 13.0f);
        }

        // Counts down because the lower row is read from the microphone on the right back to the
        // laptop on the left.
        for (int i = 2; i > 0; --i)
            arrow (g, { bottom[i].getX() - 3.0f, y2 + 23.0f }, { bottom[i - 1].getRight() + 3.0f, y2 + 23.0f }, Palette::good, 2.0f);

        const Point linkFrom { top[3].getCentreX(), in.y0 + 48.0f }, linkTo { bottom[2].getCentreX(), y2 - 2.0f };
        arrow (g, linkFrom, linkTo, Palette::warning, 2.0f);

        // The label ends left of the arrow at its own height, so that the arrow does not run
        // through it.
        const float labelMid = in.y0 + 61.0f;
        // How far down the arrow the label's middle lies. With the inner height of 198 the arrow
        // runs from 48 to 150 and the label's middle is at 61, so 13 / 102, about 0.13. When the
        // arrow does not point downwards the test avoids a division by zero and its start is used.
        const float along = linkTo.y > linkFrom.y ? juce::jlimit (0.0f, 1.0f, (labelMid - linkFrom.y) / (linkTo.y - linkFrom.y)) : 0.0f;
        const float arrowX = linkFrom.x + along * (linkTo.x - linkFrom.x);
        const float left = bottom[1].getX();
        // The box starts at the middle lower box's left edge and stops 10 px short of the arrow;
        // on a narrow figure intRect holds its width at 0.
        textBlock (g, { u8 ("실제 소리 (공기 전달)") },
                   intRect (whole (left), whole (in.y0 + 52.0f), whole (arrowX - 10.0f - left), 18),
                   Palette::warning, juce::Justification::centredRight, 12.0f);
    }

    void workOrder (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const Inner in (area, 16);
        frame (g, area);

        static const char* const steps[8][2] = { { "장치 · 마이크", "장치 · 샘플레이트" }, { "기준 레벨", "출력 / 입력 기준" },
                                                 { "채널 구성", "장착 스피커 선택" }, { "크로스오버", "HPF · LPF 설계" },
                                                 { "타임 얼라인먼트", "거리 · 지연 보정" }, { "레벨 매칭", "채널 레벨 정렬" },
                                                 { "RTA · 점수", "현재 응답 확인" }, { "EQ", "최종 EQ 보정" } };

        // Whole-pixel boxes: three gaps of 18 px across and one between the rows. An inner width
        // of 488 gives (488 - 54) / 4 = 108, the remainder staying unused at the right.
        const int bw = std::max (0, (static_cast<int> (in.w) - 54) / 4);
        const int bh = std::max (0, (static_cast<int> (in.h) - 18) / 2);
        const auto fw = static_cast<float> (bw), fh = static_cast<float> (bh);

        for (int n = 1; n <= 8; ++n)
        {
            // Step 5 becomes column 0 of row 1, which starts the second row; the colour changes at
            // the same place.
            const int column = (n - 1) % 4, row = (n - 1) / 4;
            const Rect box (in.x0 + static_cast<float> (column) * (fw + 18.0f), in.y0 + static_cast<float> (row) * (fh + 18.0f), fw, fh);
            const auto colour = n <= 4 ? Palette::accent : Palette::good;

            labelledBox (g, box, u8 (steps[n - 1][0]), u8 (steps[n - 1][1]), colour, 13.5f);

            const Rect badge (box.getX() + 6.0f, box.getY() + 6.0f, 20.0f, 20.0f);
            g.setColour (colour);
            g.fillEllipse (badge);
            singleLine (g, juce::String (n), badge.toNearestInt(), Palette::background, bold (11.5f), juce::Justification::centred);

            // The last box of a row has no neighbour to point at; the first row is linked to the
            // second by the long arrow after the loop.
            if (column < 3)
                arrow (g, { box.getRight() + 2.0f, box.getY() + fh / 2.0f }, { box.getRight() + 16.0f, box.getY() + fh / 2.0f },
                       Palette::hintText, 1.6f);
        }

        const float innerRight = area.getWidth() > 32 ? static_cast<float> (area.getRight() - 16) : static_cast<float> (area.getX() + 16);
        const auto y = static_cast<float> (area.getY());
        // Runs from the right end of the first row back to the left of the second, through the 18
        // px between them: it starts 4 px under the upper boxes and ends 4 px above the lower
        // ones.
        arrow (g, { innerRight - 6.0f, y + fh + 20.0f }, { in.x0 + 6.0f, y + fh + 30.0f }, Palette::hintText, 1.6f);
    }

    void micPlacement (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const Inner in (area, 20);
        frame (g, area);

        // The car takes 70 % of the width, and the notes get the rest less a gap of 20. The 28 px
        // kept below it hold the line naming the car's left side, whose 14 px box starts 14 px
        // under the car.
        const float cw = std::max (0.0f, in.w - 0.3f * in.w), ch = std::max (0.0f, in.h - 28.0f);
        const Rect car (in.x0, in.y0, cw, ch);
        g.setColour (Palette::secondaryFill);
        g.fillRoundedRectangle (car, 26.0f);
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (car.reduced (0.5f), 26.0f, 1.4f);

        g.setColour (Ink::lineStrong);
        g.drawLine ({ in.x0 + 0.3f * cw, in.y0 + 8.0f, in.x0 + 0.3f * cw, in.y0 + ch - 8.0f }, 1.2f);

        singleLine (g, u8 ("← 차량 앞"), intRect (whole (in.x0 + 8.0f), whole (in.y0 + 0.5f * ch) - 8, 80, 16), Palette::hintText, bold (11.0f),
                    juce::Justification::centredLeft);
        singleLine (g, u8 ("차량 좌측 (운전석 쪽)"), intRect (whole (in.x0), whole (in.y0 + ch) + 14, whole (cw), 14), Palette::hintText,
                    bold (11.0f), juce::Justification::centred);

        // The car is seen from above with its front to the left, so seats of the same row share an
        // x and differ in y. The driver's side is the lower half, matching the text under the car.
        const float sw = 0.16f * cw, sh = 0.3f * ch;
        const Rect driver (in.x0 + 0.4f * cw, in.y0 + 0.54f * ch, sw, sh);
        seat (g, driver, u8 ("운전석"));
        seat (g, { in.x0 + 0.4f * cw, in.y0 + 0.16f * ch, sw, sh }, u8 ("조수석"));
        seat (g, { in.x0 + 0.66f * cw, in.y0 + 0.54f * ch, sw, sh }, u8 ("뒷좌석 L"));
        seat (g, { in.x0 + 0.66f * cw, in.y0 + 0.16f * ch, sw, sh }, u8 ("뒷좌석 R"));

        speakerDot (g, { in.x0 + 0.34f * cw, in.y0 + ch - 6.0f }, u8 ("트위터 L"));
        speakerDot (g, { in.x0 + 0.34f * cw, in.y0 + 6.0f }, u8 ("트위터 R"));
        // The two further dots get no label, only the tweeters being named.
        speakerDot (g, { in.x0 + 0.46f * cw, in.y0 + 2.0f }, {});
        speakerDot (g, { in.x0 + 0.46f * cw, in.y0 + ch - 2.0f }, {});

        // The microphone sits in the upper part of the driver's seat, at 35 % of its height, since
        // the seat's own name is written at the bottom.
        const Point mic (driver.getX() + 0.5f * sw, driver.getY() + 0.35f * sh);
        g.setColour (Palette::accent.withAlpha (static_cast<juce::uint8> (0x40)));
        g.fillEllipse (Rect (40.0f, 40.0f).withCentre (mic));
        g.setColour (Palette::accent);
        g.fillEllipse (Rect (14.0f, 14.0f).withCentre (mic));
        // The text box ends 24 px above the microphone's centre, which is 4 px above the halo of
        // radius 20.
        singleLine (g, u8 ("측정 마이크"), intRect (whole (mic.x - 60.0f), whole (mic.y - 40.0f), 120, 16), Palette::accent, bold (12.0f),
                    juce::Justification::centred);

        // The same instructions as the guide's step "마이크를 청취 위치로": pointing up, one fixed
        // position for every later step (delays and levels are compared between takes).
        static const char* const notes[] = { "· 마이크는 운전자 귀 높이, 머리가 있던 자리에 둡니다.",
                                             "· 무지향 마이크의 끝은 천장을 향하게 세웁니다.",
                                             "· 삼각대나 헤드레스트 고정을 쓰고, 손으로 들지 않습니다.",
                                             "· 차 안의 사람은 되도록 적게 -- 사람도 소리를 반사합니다.",
                                             "· 정한 위치와 방향은 측정 내내 그대로 둡니다.",
                                             "· 문과 창문은 닫고, 공조와 시동은 끄고 측정합니다.",
                                             "※ 국내 차량(좌핸들) 기준 그림입니다 -- 운전석이 차량 왼쪽." };
        // Each note wrapped at full size in the column, one under the other: a narrow column takes
        // more lines rather than squeezing the letters.
        const float nx = static_cast<float> (juce::roundToInt (in.x0 + cw + 20.0f));
        // For a figure 800 px wide the inner width is 760 and the car 532, which leaves a column
        // of 208.
        const float nw = static_cast<float> (juce::roundToInt (std::max (0.0f, in.w - cw - 20.0f)));
        const auto font = plain (12.0f);
        float ny = static_cast<float> (juce::roundToInt (in.y0) + 4);
        // Set once for the whole loop, because drawing a glyph arrangement uses the current colour
        // of the graphics context.
        g.setColour (Palette::labelText);

        for (auto* note : notes)
        {
            juce::GlyphArrangement lines;
            // The y passed here is the baseline of the first line, so the ascent is added to make
            // ny the top of the note. The wrapping width is held to at least 1 px for a column
            // that has shrunk to nothing.
            lines.addJustifiedText (font, u8 (note), nx, ny + font.getAscent(), std::max (1.0f, nw), juce::Justification::left);
            lines.draw (g);
            // The next note starts 8 px below the glyphs just laid out, so its place depends on
            // how many lines the previous one took.
            ny = lines.getBoundingBox (0, -1, false).getBottom() + 8.0f;
        }
    }

    void levelTarget (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const Inner in (area, 20);
        frame (g, area);

        const float bh = std::min (in.h, 38.0f);
        // Maps -60 to 0 dBFS linearly onto the bar: -18 gives 42 / 60, so the target line stands
        // at 70 % of the width.
        const auto X = [&] (float db) { return in.x0 + in.w * juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f); };

        struct Zone { float from, to; juce::Colour colour; const char* label; };
        // Each zone begins where the one before it ends; a changed limit has to be changed in both
        // neighbours, or the bar shows a hole or an overlap.
        const Zone zones[] = { { -60.0f, -30.0f, Palette::bad, "너무 낮음" }, { -30.0f, -10.0f, Palette::good, "권장 범위" },
                               { -10.0f, -3.0f, Palette::warning, "높음" }, { -3.0f, 0.0f, Palette::bad, "클리핑" } };

        const float tx = X (-18.0f);

        for (const auto& zone : zones)
        {
            const Rect r (X (zone.from), in.y0, X (zone.to) - X (zone.from), bh);
            g.setColour (zone.colour.withAlpha (static_cast<juce::uint8> (0x4c)));
            g.fillRect (r);

            // The label keeps clear of the target line that crosses its zone; a zone too narrow
            // for it has it above the bar, ending at the zone's right end.
            auto room = r;
            // Applies to the zone from -30 to -10 only. On a bar 600 px wide it runs from 300 to
            // 500 with the target at 420, so the label is left the 116 px up to 416.
            if (tx > r.getX() && tx < r.getRight())
                room = room.withRight (tx - 4.0f);

            const auto font = bold (11.5f);
            const auto label = u8 (zone.label);
            // The 8 px are breathing space around the text. The last zone covers 3 of 60 dB, 30 px
            // on a bar of 600, so its label stays inside only if it measures 22 px or less.
            if (font.getStringWidthFloat (label) + 8.0f <= room.getWidth())
                singleLine (g, label, room.toNearestInt(), zone.colour, font, juce::Justification::centred);
            else
                singleLine (g, label, intRect (whole (r.getRight() - 120.0f), whole (in.y0) - 18, 120, 16), zone.colour, font,
                            juce::Justification::centredRight);
        }

        // Drawn after the zones, whose fills would otherwise cover the outline.
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (Rect (in.x0, in.y0, in.w, bh).reduced (0.5f), 8.0f, 1.0f);

        for (int db = -60; db <= 0; db += 10)
            singleLine (g, juce::String (db), intRect (whole (X (static_cast<float> (db)) - 20.0f), whole (in.y0 + bh) + 2, 40, 16),
                        Palette::hintText, plain (11.0f), juce::Justification::centred);

        g.setColour (Palette::target);
        g.drawLine ({ tx, in.y0 - 12.0f, tx, in.y0 + bh + 2.0f }, 2.0f);
        singleLine (g, u8 ("목표 -18 dBFS"), intRect (whole (tx - 70.0f), whole (in.y0 - 30.0f), 140, 16), Palette::target, bold (12.0f),
                    juce::Justification::centred);

        // The scale's numbers take the strip from 2 to 18 px under the bar, so the text starts 24
        // px below it when the height allows, and with less room the gap is cut down first.
        const float rest = in.h - bh, gap = std::min (rest, 24.0f);
        textBlock (g,
                   { u8 ("핑크노이즈를 재생한 상태에서 인터페이스의 입력 게인 노브를 돌려 -18 dBFS 근처에 맞춥니다."),
                     u8 ("예시) 현재 -27.4 dBFS로 표시되면 게인을 약 9 dB 올립니다. 반대로 -6 dBFS면 12 dB 내립니다."),
                     u8 ("너무 낮으면 잔향·저음이 노이즈에 묻히고, 너무 높으면 피크에서 잘려 THD·위상 측정이 모두 틀어집니다.") },
                   nonNegative (in.x0, in.y0 + bh + gap, in.w, rest - gap).toNearestInt(), Palette::labelText,
                   juce::Justification::topLeft, 12.5f);
    }

    // The example target: 4 dB up to 100 Hz, -4 dB from 10 kHz, and a fall of 4 dB per decade
    // between them. 1 kHz gives 4 - 4 x 1 = 0, and the slope meets both flat parts without a jump.
    double targetDb (double f)
    {
        if (f < 100.0)
            return 4.0;
        if (f > 10000.0)
            return -4.0;
        return 4.0 - 4.0 * std::log10 (f / 100.0);
    }

    // A bell over the logarithm of the frequency, 1 at fc and 1/e, about 0.37, at a distance of s
    // decades. With fc = 60 and s = 0.22 that point is near 100 Hz. logF has to be a base 10
    // logarithm already, while fc is in Hz.
    double bump (double logF, double fc, double s)
    {
        const double d = (logF - std::log10 (fc)) / s;
        return std::exp (-d * d);
    }

    void beforeAfter (juce::Graphics& g, juce::Rectangle<int> area)
    {
        frame (g, area);

        // The two panels end up with 24 px outside them and 12 px between them: a width of 836
        // gives iw = 800 and panels from 24 to 412 and from 424 to 812. An odd pixel goes to the
        // right panel.
        const int iw = std::max (0, area.getWidth() - 36), ih = std::max (0, area.getHeight() - 36);
        const int half = iw / 2;
        const juce::Rectangle<int> panels[] = { intRect (area.getX() + 24, area.getY() + 18, half - 12, ih),
                                                intRect (area.getX() + 24 + half, area.getY() + 18, iw - half - 12, ih) };

        for (int p = 0; p < 2; ++p)
        {
            const bool after = p == 1;
            const auto colour = after ? Palette::good : Palette::bad;
            const auto panel = panels[p].toFloat();

            const float th = std::min (panel.getHeight(), 20.0f);
            singleLine (g, after ? u8 ("보정 후 (좋은 예)") : u8 ("보정 전 (나쁜 예)"), panel.withHeight (th).toNearestInt(), colour,
                        bold (13.0f), juce::Justification::centredLeft);

            const float r = panel.getHeight() - th;
            // Of the panel's height 20 px go to the title above and 18 to the frequency labels
            // that drawGrid hangs below the chart. Both are cut down when the panel is lower than
            // that.
            const Chart chart { { panel.getX(), panel.getY() + th, panel.getWidth(), r - std::min (r, 18.0f) }, 12.0f, -18.0f };
            g.setColour (Palette::background);
            g.fillRect (chart.area);
            chart.drawGrid (g);

            // Dashed, as the caption names it.
            chart.drawCurve (g, 61, [] (int, double f) { return targetDb (f); }, Ink::targetCurve, 1.6f, true);
            chart.drawCurve (g, 121, [after] (int j, double f)
            {
                const double l = std::log10 (f), jd = static_cast<double> (j);

                // The corrected curve follows the target within 1.2 dB. The ripple depends on the
                // point's index, so another number of points would change its look; being
                // computed, it is the same at every repaint.
                if (after)
                    return targetDb (f) + 1.2 * std::sin (0.7 * jd);

                // Peaks at 60 Hz and 3.2 kHz, dips at 220 Hz and 14 kHz, and a coarser ripple on
                // top of the target. At 60 Hz this is about 4 + 7 = 11 dB before the ripple, close
                // to the chart's upper limit of 12, so a taller peak would be flattened at the
                // edge.
                return targetDb (f) + 7.0 * bump (l, 60.0, 0.22) - 9.0 * bump (l, 220.0, 0.16) + 6.5 * bump (l, 3200.0, 0.14)
                       - 5.0 * bump (l, 14000.0, 0.25) + 1.8 * std::sin (1.9 * jd);
            }, colour, 2.0f);

            // The chart's border comes last, over the grid and the curves that reach the edge.
            g.setColour (Ink::lineStrong);
            g.drawRect (chart.area, 1.0f);
        }
    }

    void crossoverOverlap (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const Inner in (area, 20);
        frame (g, area);

        const float tb = std::min (in.h, 52.0f);
        // From the bottom up, 52 px are kept for the text and 18 for the frequency labels; the
        // chart takes what remains, down to nothing.
        const float ch = (in.h - tb) - std::min (in.h - tb, 18.0f);
        const Chart chart { { in.x0, in.y0, in.w, ch }, 6.0f, -30.0f };
        chart.drawGrid (g);

        constexpr double fc = 2500.0;
        // The level of a fourth-order Linkwitz-Riley filter at a ratio r to the crossover
        // frequency: r = 1 gives -20 log10 (2), about -6 dB, and r = 2 gives -20 log10 (17), about
        // -24.6 dB.
        const auto lr4 = [] (double r) { return -20.0 * std::log10 (1.0 + r * r * r * r); };
        // Swapping the ratio mirrors the filter: f / fc grows with frequency, so this curve falls
        // above 2.5 kHz, and fc / f in the next call makes the other fall below it. This one
        // reaches the chart's floor of -30 dB near 5.9 kHz and runs along it from there.
        chart.drawCurve (g, 161, [&] (int, double f) { return lr4 (f / fc); }, Ink::highPass, 2.2f);
        chart.drawCurve (g, 161, [&] (int, double f) { return lr4 (fc / f); }, Ink::lowPass, 2.2f);

        // The marker line starts under its label rather than running through it.
        const float mx = chart.x (fc);
        g.setColour (Palette::target);
        g.drawLine ({ mx, std::min (in.y0 + 22.0f, in.y0 + ch), mx, in.y0 + ch }, 1.4f);
        // The dot marks where the curves cross, at -6 dB, which in the range of 6 to -30 is one
        // third of the way down.
        g.fillEllipse (Rect (8.0f, 8.0f).withCentre ({ mx, chart.y (-6.0) }));
        singleLine (g, "2.5 kHz / -6 dB", intRect (whole (mx - 80.0f), whole (in.y0 + 4.0f), 160, 16), Palette::target, bold (12.0f),
                    juce::Justification::centred);

        g.setColour (Ink::lineStrong);
        g.drawRect (chart.area, 1.0f);

        textBlock (g,
                   { u8 ("파란 곡선 = 미드에 걸린 LPF, 보라 곡선 = 트위터에 걸린 HPF (예: LR 24 dB/oct)."),
                     u8 ("두 곡선이 만나는 지점이 크로스오버 주파수이고, LR 필터는 이 지점이 각각 -6 dB입니다 --"),
                     u8 ("두 유닛이 합쳐졌을 때 정확히 원래 크기로 복원되는 조합입니다.") },
                   Rect (in.x0, in.y0 + in.h - tb, in.w, tb).toNearestInt(), Palette::labelText, juce::Justification::topLeft, 12.5f);
    }

    void delayFromDistance (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const Inner in (area, 20);
        frame (g, area);

        const float tb = std::min (in.h, 74.0f);
        const float cw = std::max (0.0f, in.w - 0.06f * in.w);
        const float ch = (in.h - tb) - std::min (in.h - tb, 10.0f);
        const Rect car (in.x0, in.y0, cw, ch);
        g.setColour (Palette::secondaryFill);
        g.fillRoundedRectangle (car, 22.0f);
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (car.reduced (0.5f), 22.0f, 1.2f);

        // Both speakers share an x and sit 10 px inside opposite edges of the car, while the ear
        // is at 66 % of its height and so nearer to the lower one. The drawing is not to scale:
        // with cw = 500 and ch = 150 the paths are about 146 and 166 px long, whatever distances
        // are written on them.
        const Point near (in.x0 + 0.3f * cw, in.y0 + ch - 10.0f);
        const Point far (in.x0 + 0.3f * cw, in.y0 + 10.0f);
        const Point ear (in.x0 + 0.58f * cw, in.y0 + 0.66f * ch);

        // The speakers' labels left of their dots, the ear's right of it: the two paths arrive at
        // the ear from the left.
        labelledDot (g, near, Palette::target, u8 ("좌측 도어 스피커 (가까움)"), juce::Justification::centredRight, -12.0f, -22.0f);
        labelledDot (g, far, Palette::target, u8 ("우측 도어 스피커 (멀다)"), juce::Justification::centredRight, -12.0f, 6.0f);
        labelledDot (g, ear, Palette::accent, u8 ("운전자 귀 위치"), juce::Justification::centredLeft, 12.0f, -8.0f);

        singleLine (g, u8 ("← 차량 앞"), intRect (whole (in.x0 + 8.0f), whole (in.y0 + 0.5f * ch) - 8, 80, 16), Palette::hintText, bold (11.0f),
                    juce::Justification::centredLeft);

        g.setColour (Palette::good);
        g.drawLine ({ near, ear }, 1.8f);
        g.setColour (Palette::bad);
        g.drawLine ({ far, ear }, 1.8f);

        // Each distance on the outer side of its path, beside the middle: the far path falls to the
        // right, so its label sits above it; the near one rises, so its label sits below.
        const auto nearMid = (near + ear) * 0.5f, farMid = (far + ear) * 0.5f;
        // The distances are fixed texts, not derived from the points. The calculation below
        // repeats them, so 0.65 and 1.35 have to be changed together with the difference of 0.70 m
        // and the delay, 0.70 / 343 s, about 2.04 ms.
        singleLine (g, "0.65 m", intRect (whole (nearMid.x + 6.0f), whole (nearMid.y + 4.0f), 80, 16), Palette::good, bold (12.0f),
                    juce::Justification::centredLeft);
        singleLine (g, "1.35 m", intRect (whole (farMid.x + 6.0f), whole (farMid.y - 20.0f), 80, 16), Palette::bad, bold (12.0f),
                    juce::Justification::centredLeft);

        textBlock (g,
                   { u8 ("거리 차 = 1.35 m - 0.65 m = 0.70 m.  소리는 상온에서 약 343 m/s로 이동하므로,"),
                     u8 ("지연 = 0.70 / 343 = 0.00204 초 = 약 2.04 ms.  가까운 쪽(좌측)에 이 지연을 걸어"),
                     u8 ("두 스피커의 소리가 귀에 동시에 도착하게 만드는 것이 타임 얼라인먼트입니다.") },
                   Rect (in.x0, in.y0 + in.h - tb, in.w, tb).toNearestInt(), Palette::labelText, juce::Justification::topLeft, 12.5f);
    }

    void nearField (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const Inner in (area, 20);
        frame (g, area);

        // The common axis: speaker, microphone and the dashed distance line are all placed on this
        // height, so they move together.
        const float my = in.y0 + 0.45f * in.h;
        const float pw = 0.16f * in.w;
        const auto panel = nonNegative (in.x0, in.y0 + 10.0f, pw, in.h - 50.0f);
        g.setColour (Palette::secondaryFill);
        g.fillRoundedRectangle (panel, 6.0f);
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (panel.reduced (0.5f), 6.0f, 1.2f);

        const float R = std::min (34.0f, 0.72f * pw);
        // The unit's centre lies 0.35 R inside the panel's right edge, so the circle stands out of
        // the door by 0.65 R. With pw = 100, R is 34 and it protrudes by about 22 px.
        const float ux = in.x0 + pw - 0.35f * R;
        const Rect unit = Rect (2.0f * R, 2.0f * R).withCentre ({ ux, my });
        g.setColour (Palette::highlight.withAlpha (static_cast<juce::uint8> (0x33)));
        g.fillEllipse (unit);
        g.setColour (Palette::highlight);
        g.drawEllipse (unit, 1.6f);
        g.drawEllipse (Rect (0.64f * R, 0.64f * R).withCentre ({ ux, my }), 1.2f);

        const float mx = in.x0 + 0.62f * in.w;
        const float floorY = in.y0 + in.h - 26.0f;
        g.setColour (Palette::labelText);
        // The microphone's body reaches 26 px above and below the axis, and the stand starts where
        // it ends; a change of its height has to be followed there and in the head above.
        g.fillRoundedRectangle ({ mx - 5.0f, my - 26.0f, 10.0f, 52.0f }, 5.0f);
        g.setColour (Palette::accent);
        g.fillEllipse ({ mx - 7.0f, my - 34.0f, 14.0f, 14.0f });
        g.setColour (Palette::outline);
        g.drawLine ({ mx, my + 26.0f, mx, floorY }, 1.6f);
        g.drawLine ({ mx - 22.0f, floorY, mx + 22.0f, floorY }, 2.0f);

        const float dashes[] = { 5.0f, 4.0f };
        g.setColour (Palette::accent.withAlpha (static_cast<juce::uint8> (0xd9)));
        // Runs from the unit's outer rim to 3 px short of the microphone's body, whose left side
        // is at mx - 5.
        g.drawDashedLine ({ ux + R, my, mx - 8.0f, my }, dashes, 2, 1.6f);

        // The length of that gap serves as the width of both texts, centring them on it. It turns
        // negative when the figure is very narrow, and intRect then makes it 0.
        const int span = whole (mx - ux - R);
        singleLine (g, "30 cm", intRect (whole (ux + R), whole (my - 26.0f), span, 16), Palette::brightText, bold (13.0f), juce::Justification::centred);
        singleLine (g, u8 ("유닛 정면(축 위)"), intRect (whole (ux + R), whole (my + 8.0f), span, 14), Palette::hintText, plain (11.0f),
                    juce::Justification::centred);

        const juce::StringArray notes { u8 ("· 트위터는 돔 정중앙을 겨냥"), u8 ("· 스탠드 사용, 손으로 들지 않기"),
                                        u8 ("· 대시보드·시트·노트북에 닿지 않게"), u8 ("  (닿으면 진동이 그대로 실립니다)"),
                                        u8 ("· 이 위치는 유닛 확인 전용입니다."), u8 ("  레벨·타임·EQ는 청취 위치에서.") };
        // Six notes with room for eight lines, so two of them may wrap before the letters are
        // squeezed. The column starts 30 px right of the microphone's axis, past the foot of the
        // stand, which reaches 22.
        fitted (g, notes.joinIntoString ("\n"), intRect (whole (mx + 30.0f), whole (in.y0), whole (in.x0 + in.w - mx - 30.0f), whole (in.h)),
                Palette::labelText, plain (11.5f), juce::Justification::centredLeft, 8);

        // The y is the panel's lower edge plus 8 px, and the box is 40 px wider than the panel
        // because the text may be longer than the door is wide.
        singleLine (g, u8 ("도어 / 유닛"), intRect (whole (in.x0), whole (in.y0 + 10.0f + in.h - 50.0f) + 8, whole (pw + 40.0f), 14), Palette::hintText,
                    bold (11.0f), juce::Justification::centredLeft);
    }
}

namespace ManualFigures
{
    // Gives the height to reserve for a figure, growing by about 1 px for every 10 px of width (8
    // px for kind 2) up to a fixed maximum. Each limit continues the slope: kind 0 gives 220 at a
    // width of 700, 229 at 799 and 230 from 800 on. Widths below 520 or above 1100 count as those
    // values.
    int height (int kind, int width)
    {
        const int w = juce::jlimit (520, 1100, width);
        const int c = w / 10;

        switch (kind)
        {
            case 0: return c < 80 ? c + 150 : 230;
            case 1: return c < 90 ? c + 160 : 250;
            case 2: return w < 800 ? w / 8 + 200 : 300;
            case 3: return 210;
            case 4:
            case 7: return c < 90 ? c + 190 : 280;
            case 5:
            case 6: return c < 90 ? c + 210 : 300;
            default: return 200;
        }
    }

    // An unknown kind draws nothing, not even the backdrop, although height still answers 200 for
    // it and caption an empty text.
    void draw (juce::Graphics& g, int kind, juce::Rectangle<int> area)
    {
        switch (kind)
        {
            case 0: signalPath (g, area); break;
            case 1: workOrder (g, area); break;
            case 2: micPlacement (g, area); break;
            case 3: levelTarget (g, area); break;
            case 4: beforeAfter (g, area); break;
            case 5: crossoverOverlap (g, area); break;
            case 6: delayFromDistance (g, area); break;
            case 7: nearField (g, area); break;
            default: break;
        }
    }

    // The numbers in the captions run one ahead of kind, and kind 7 has none, so inserting a
    // figure means renumbering the texts after it.
    juce::String caption (int kind)
    {
        switch (kind)
        {
            case 0: return u8 ("그림 1. 측정 신호가 지나가는 경로 -- 이 고리 중 한 곳이라도 끊기면 측정이 되지 않습니다.");
            case 1: return u8 ("그림 2. 권장 작업 순서 -- 앞 단계를 건너뛰면 뒤 단계의 값이 전부 다시 틀어집니다.");
            case 2: return u8 ("그림 3. 측정 마이크 설치 위치와 지켜야 할 조건.");
            case 3: return u8 ("그림 4. 마이크 입력 레벨 구간과 권장 목표값.");
            // The text describes the target curve by colour and dashes, so it depends on
            // Ink::targetCurve and on the dashed call in beforeAfter.
            case 4: return u8 ("그림 5. 같은 차량의 보정 전/후 주파수 응답 예시 (주황 점선 = 목표 곡선).");
            case 5: return u8 ("그림 6. 크로스오버가 겹치는 방식 (예: 2.5 kHz, Linkwitz-Riley 24 dB/oct).");
            case 6: return u8 ("그림 7. 좌우 거리 차이로 지연값을 계산하는 방법.");
            case 7: return u8 ("유닛별 확인용 근접 측정: 유닛 정면 30 cm, 축 위.");
            default: return {};
        }
    }
}
