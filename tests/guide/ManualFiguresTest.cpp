// The explanatory figures: heights and captions as tables, and the drawings themselves, painted
// through the recording context and kept as pictures for review.
#include "guide/ManualFigures.h"

#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

using testsupport::u8;

namespace
{
    // Draws one figure at the origin with no margin, so pixel positions in the tests are the
    // figure's own. Anything painted above the area is cut off, so a test that needs it renders
    // with a margin instead.
    viewpictures::Rendered figure (int kind, int w, int h)
    {
        return viewpictures::render (w, h, [&] (juce::Graphics& g) { ManualFigures::draw (g, kind, { 0, 0, w, h }); },
                                     juce::Colours::black);
    }

    // Each test compares the channels in proportion, so the darker edge pixels of an antialiased
    // stroke still count until the main channel falls to its floor. Red and amber part at half the
    // red value: (200, 90, 60) is red because 90 is under 100, while (200, 130, 50) is amber.
    bool isRed (juce::Colour c) { return c.getRed() > 120 && c.getGreen() < c.getRed() / 2 && c.getBlue() < c.getRed() * 6 / 10; }
    bool isGreen (juce::Colour c) { return c.getGreen() > 120 && c.getRed() < c.getGreen() * 45 / 100; }
    bool isAmber (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > c.getRed() / 2 && c.getBlue() < c.getRed() / 3; }
}

TEST (ManualFigures, HeightsFollowTheWidthWithinItsClampedRange)
{
    struct Case { int kind, width, height; };
    // Fractions of a pixel are dropped. Kind 1 gains 38 px between widths 520 and 900, a tenth of
    // the width, so width 899 comes to 249.9 and is expected as 249. Kinds outside 0 to 7 get a
    // flat 200.
    const Case cases[] = {
        { 0, 790, 229 }, { 0, 800, 230 }, { 0, 300, 202 }, { 0, 2000, 230 },
        { 1, 520, 212 }, { 1, 899, 249 }, { 1, 900, 250 },
        { 2, 799, 299 }, { 2, 800, 300 }, { 2, 520, 265 },
        { 3, 100, 210 }, { 3, 520, 210 }, { 3, 1100, 210 }, { 3, 5000, 210 },
        { 4, 899, 279 }, { 4, 900, 280 }, { 7, 600, 250 },
        { 5, 899, 299 }, { 5, 900, 300 }, { 6, 520, 262 },
        { 8, 800, 200 }, { -1, 800, 200 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ManualFigures::height (c.kind, c.width), c.height) << "kind " << c.kind << " at width " << c.width;

    // The loop goes one kind past each end, so the fallback height is held to the same limits. A
    // width under 520 counts as 520 and one over 1100 as 1100; some figures stop growing sooner,
    // such as kind 0, which holds 230 from width 800.
    for (int kind = -1; kind <= 8; ++kind)
    {
        EXPECT_EQ (ManualFigures::height (kind, 519), ManualFigures::height (kind, 520)) << "kind " << kind;
        EXPECT_EQ (ManualFigures::height (kind, 1100), ManualFigures::height (kind, 1200)) << "kind " << kind;
    }
}

TEST (ManualFigures, CaptionsAreTheEightFixedTexts)
{
    // The index is the kind, so the order matters. The last caption carries no figure number.
    const char* const expected[] = {
        "그림 1. 측정 신호가 지나가는 경로 -- 이 고리 중 한 곳이라도 끊기면 측정이 되지 않습니다.",
        "그림 2. 권장 작업 순서 -- 앞 단계를 건너뛰면 뒤 단계의 값이 전부 다시 틀어집니다.",
        "그림 3. 측정 마이크 설치 위치와 지켜야 할 조건.",
        "그림 4. 마이크 입력 레벨 구간과 권장 목표값.",
        "그림 5. 같은 차량의 보정 전/후 주파수 응답 예시 (주황 점선 = 목표 곡선).",
        "그림 6. 크로스오버가 겹치는 방식 (예: 2.5 kHz, Linkwitz-Riley 24 dB/oct).",
        "그림 7. 좌우 거리 차이로 지연값을 계산하는 방법.",
        "유닛별 확인용 근접 측정: 유닛 정면 30 cm, 축 위.",
    };

    for (int kind = 0; kind < 8; ++kind)
        EXPECT_EQ (ManualFigures::caption (kind), u8 (expected[kind])) << "kind " << kind;

    EXPECT_TRUE (ManualFigures::caption (8).isEmpty());
    EXPECT_TRUE (ManualFigures::caption (-1).isEmpty());
}

TEST (ManualFigures, AnUnknownKindLeavesTheTargetUntouched)
{
    // The last argument leaves the pixels unset, so the fill has to come first: the comparison at
    // the end needs a known value in every pixel.
    juce::Image image (juce::Image::ARGB, 200, 100, false);
    image.clear (image.getBounds(), juce::Colour (0xff123456));

    {
        // The Graphics object ends with this block, before the pixels are read, so a renderer that
        // finishes its work on destruction has done so by then.
        juce::Graphics g (image);
        ManualFigures::draw (g, 8, { 0, 0, 200, 100 });
        ManualFigures::draw (g, -1, { 0, 0, 200, 100 });
    }

    // An assertion, so the first changed pixel ends the test instead of reporting up to 20000 of
    // them.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0xff123456u) << x << ", " << y;
}

TEST (ManualFigures, AreasTooSmallForTheMarginsStillDrawTheFrameAndNothingOutOfShape)
{
    // These sizes turn negative once fixed borders come off: the before/after figure takes 36 px
    // from each dimension, which leaves 20 - 36 = -16.
    for (int kind = 0; kind < 8; ++kind)
        for (const auto size : { juce::Point<int> (20, 20), juce::Point<int> (31, 39), juce::Point<int> (60, 30) })
        {
            // Painted inside a larger picture, so that whatever leaves the area shows too.
            const auto r = viewpictures::render (size.x + 80, size.y + 80, [&] (juce::Graphics& g)
                                                 { ManualFigures::draw (g, kind, { 40, 40, size.x, size.y }); }, juce::Colours::black);
            // A collapsed size used as a divisor would show up here as a NaN or infinite
            // coordinate.
            EXPECT_EQ (r.nonFiniteShapes, 0) << "kind " << kind;

            // The frame's outline on the left edge half way down.
            EXPECT_GT (r.withoutText.getPixelAt (40, 40 + size.y / 2).getBrightness(),
                       juce::Colour (0xff0a0e13).getBrightness()) << "kind " << kind;
        }
}

TEST (ManualFigures, TheCrossoverDotSitsOneThirdDownWhereTheTwoCurvesCross)
{
    const auto r = figure (5, 800, 300);

    // The marker line is amber over the whole chart; the dot widens it over eight rows.
    double sumX = 0.0, sumY = 0.0, count = 0.0;

    // Finds the dot by its centre of gravity: rows that hold just the thin marker line are
    // skipped, and the amber pixels of the wider rows are averaged.
    for (int y = 40; y < 200; ++y)
    {
        int inRow = 0;
        for (int x = 530; x < 575; ++x)
            inRow += isAmber (r.withoutText.getPixelAt (x, y)) ? 1 : 0;

        if (inRow < 5)
            continue;

        for (int x = 530; x < 575; ++x)
        {
            const auto c = r.withoutText.getPixelAt (x, y);
            if (isAmber (c))
            {
                // Half a pixel is added because a pixel's centre lies there; without it both
                // averages would come out 0.5 too small.
                sumX += x + 0.5;
                sumY += y + 0.5;
                count += 1.0;
            }
        }
    }

    // Must hold before the averages below, which divide by count.
    ASSERT_GT (count, 0.0);
    EXPECT_NEAR (sumX / count, 551.2, 0.6);
    // A Linkwitz-Riley pair crosses at -6 dB, which is 12 dB below the +6 top of a 36 dB range,
    // hence one third: 20 + 190 / 3 = 83.3.
    EXPECT_NEAR (sumY / count, 83.3, 0.6);

    // Chart from y 20 to 210 (top +6, bottom -30): one third down.
    EXPECT_NEAR ((sumY / count - 20.0) / 190.0, 1.0 / 3.0, 0.004);

    // Both filter curves pass within a few pixels of the dot.
    const auto near = [&] (juce::Colour wanted)
    {
        // The dot covers the crossing itself, so the search takes in a box around it. The
        // brightness floor keeps out dark pixels that happen to share the hue.
        for (int y = 76; y <= 91; ++y)
            for (int x = 540; x <= 562; ++x)
                if (std::abs (r.withoutText.getPixelAt (x, y).getHue() - wanted.getHue()) < 0.03f
                    && r.withoutText.getPixelAt (x, y).getBrightness() > 0.6f)
                    return true;
        return false;
    };
    // The two hues are about 0.54 and 0.70, much further apart than the 0.03 tolerance, so one
    // curve cannot pass for both.
    EXPECT_TRUE (near (juce::Colour (0xff4fd1ff))) << "low-pass";
    EXPECT_TRUE (near (juce::Colour (0xff8c6bff))) << "high-pass";
}

TEST (ManualFigures, BeforeAndAfterCurvesStayInsideTheirCharts)
{
    for (const int w : { 520, 800, 1100 })
    {
        const int h = ManualFigures::height (4, w);
        const auto r = figure (4, w, h);

        // The panels' charts, as the figure lays them out; a 2 px stroke may reach a pixel past.
        const int iw = w - 36, half = iw / 2, ih = h - 36;
        // At width 520, iw is 484 and half is 242, so the charts span x 24 to 254 and 266 to 496.
        // This repeats the figure's layout by hand and has to change along with it.
        const juce::Rectangle<int> charts[] = { { 24, 18 + 20, half - 12, ih - 20 - 18 }, { 24 + half, 18 + 20, iw - half - 12, ih - 20 - 18 } };

        int outside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto c = r.withoutText.getPixelAt (x, y);
                if ((isRed (c) || isGreen (c)) && ! charts[0].expanded (2).contains (x, y) && ! charts[1].expanded (2).contains (x, y))
                    ++outside;
            }

        EXPECT_EQ (outside, 0) << "width " << w;

        // The before curve's bass hump reaches the top edge of its chart (the outline covers the
        // edge's own row).
        int highest = h;
        // Stops at the first row with a red pixel. If there is none, highest stays at h and the
        // check below fails.
        for (int y = 0; y < h && highest == h; ++y)
            for (int x = charts[0].getX(); x < charts[0].getRight(); ++x)
                if (isRed (r.withoutText.getPixelAt (x, y)))
                    highest = y;
        EXPECT_LE (highest, charts[0].getY() + 1) << "width " << w;
    }
}

TEST (ManualFigures, TheWorkOrderNumbersItsBoxesLeftToRightRowByRow)
{
    for (const int w : { 520, 1100 })
    {
        const int h = ManualFigures::height (1, w);
        const auto r = figure (1, w, h);
        // Two outer margins of 16 and three gaps of 18 leave (520 - 32 - 54) / 4 = 108 px per box
        // at width 520, so the second badge starts at x 16 + 126 + 6 = 148.
        const int bw = (w - 32 - 54) / 4, bh = (h - 32 - 18) / 2;

        for (int n = 1; n <= 8; ++n)
        {
            const int column = (n - 1) % 4, row = (n - 1) / 4;
            const juce::Rectangle<float> badge (static_cast<float> (16 + column * (bw + 18) + 6), static_cast<float> (16 + row * (bh + 18) + 6),
                                                20.0f, 20.0f);
            EXPECT_EQ (r.textIn (badge), juce::String (n)) << "width " << w;
        }
    }
}

TEST (ManualFigures, EachFigureDrawsItsHangulAndIsKeptForReview)
{
    // One label per figure, in the order of the kinds.
    const char* const labels[] = { "테스트 신호 생성", "타임 얼라인먼트", "측정 마이크", "권장 범위",
                                   "보정 전 (나쁜 예)", "보라 곡선", "운전자 귀 위치", "도어 / 유닛" };

    for (int kind = 0; kind < 8; ++kind)
        for (const int w : { 520, 1100 })
        {
            const int h = ManualFigures::height (kind, w);
            // Figure 4's target label starts above the area: a margin shows it.
            const auto r = viewpictures::render (w, h + 20, [&] (juce::Graphics& g) { ManualFigures::draw (g, kind, { 0, 20, w, h }); },
                                                 juce::Colour (0xff070a0e));
            EXPECT_EQ (r.nonFiniteShapes, 0);
            EXPECT_TRUE (viewpictures::drewText (r, u8 (labels[kind]), r.image.getBounds().toFloat())) << "kind " << kind << " at " << w;
            EXPECT_TRUE (viewpictures::savePicture (r.image, "ManualFigure" + juce::String (kind + 1) + "-" + juce::String (w)));
        }
}
