// The spectrogram strip under the analyser's chart: the falling reference and its rules, rows by
// index, the colour scale against the HSL rule worked out here, the scroll, and the painted strip
// with its texts for review.

#include "analysis/RtaChart.h"
#include "analysis/SpectrogramStrip.h"
#include "core/Utf8.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    using viewpictures::drewText;

    constexpr size_t gridSize = static_cast<size_t> (RtaChart::numPoints);
    const juce::Colour background { 0xff0a0e13 };

    std::vector<float> flat (float db, size_t n = gridSize)
    {
        return std::vector<float> (n, db);
    }

    // The textbook HSL to RGB conversion, written out independently of the framework's.
    juce::Colour hsl (double hueDegrees, double s, double l)
    {
        const double c = (1.0 - std::abs (2.0 * l - 1.0)) * s;
        const double h = hueDegrees / 60.0;
        const double x = c * (1.0 - std::abs (std::fmod (h, 2.0) - 1.0));
        double r = 0, g = 0, b = 0;
        if (h < 1) { r = c; g = x; }
        else if (h < 2) { r = x; g = c; }
        else if (h < 3) { g = c; b = x; }
        else if (h < 4) { g = x; b = c; }
        else if (h < 5) { r = x; b = c; }
        else { r = c; b = x; }
        const double m = l - c / 2.0;
        const auto byte = [m] (double v) { return static_cast<juce::uint8> (std::lround ((v + m) * 255.0)); };
        return juce::Colour (byte (r), byte (g), byte (b));
    }

    ::testing::AssertionResult closeColour (juce::Colour actual, juce::Colour expected)
    {
        const auto off = [] (juce::uint8 a, juce::uint8 b) { return std::abs (static_cast<int> (a) - static_cast<int> (b)); };
        if (off (actual.getRed(), expected.getRed()) <= 1 && off (actual.getGreen(), expected.getGreen()) <= 1
            && off (actual.getBlue(), expected.getBlue()) <= 1 && actual.getAlpha() == 255)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
    }

    juce::Colour pixel (const SpectrogramStrip& strip, int column, int row)
    {
        return strip.getImage().getPixelAt (column, row);
    }

    // Level of a grid point that moves through the band over time, over a quieter floor.
    std::vector<float> sweepingTone (int column)
    {
        std::vector<float> db (gridSize);
        const double centre = 40.0 + 400.0 * (0.5 + 0.5 * std::sin (column / 30.0));
        for (size_t i = 0; i < gridSize; ++i)
        {
            const double d = (static_cast<double> (i) - centre) / 12.0;
            db[i] = static_cast<float> (-70.0 + 8.0 * std::sin (static_cast<double> (i) / 23.0) + 45.0 * std::exp (-d * d)
                                        + (i < 60 ? 20.0 : 0.0));
        }
        return db;
    }
}

TEST (SpectrogramStrip, StartsClearAndTakesNoClicks)
{
    SpectrogramStrip strip;
    EXPECT_EQ (strip.getLevelReference(), -200.0f);
    EXPECT_EQ (strip.getColumnCount(), 0);
    EXPECT_EQ (strip.getImage().getWidth(), 240);
    EXPECT_EQ (strip.getImage().getHeight(), 96);
    EXPECT_EQ (pixel (strip, 0, 0), background);
    EXPECT_EQ (pixel (strip, 239, 95), background);

    bool self = true, children = true;
    strip.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (SpectrogramStrip, ReferenceJumpsUpAtOnceAndFalls02DbPerColumn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        float reference;
        std::vector<float> column;
        float expected;
    };
    const Case cases[] = {
        { "the first column sets it to its maximum", -200.0f, { -70.0f, -30.0f, -50.0f }, -30.0f },
        { "a louder column raises it", -30.0f, { -10.0f, -80.0f }, -10.0f },
        { "a quieter one lets it fall", -30.0f, { -60.0f, -80.0f }, -30.2f },
        { "but not below the column's maximum", -30.0f, { -30.1f, -80.0f }, -30.1f },
        { "values below -200 dB count as -200", -200.0f, { -300.0f, -250.0f }, -200.0f },
        { "no number and infinity do not count", -30.0f, { nan, inf, -inf, -50.0f }, -30.2f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (SpectrogramStrip::nextReference (c.reference, c.column), c.expected, 1e-5f) << c.what;
}

TEST (SpectrogramStrip, ASteadySignalAfterALoudFrameBrightensBackIn200Columns)
{
    // Everything at S = -50 dB, after one frame 40 dB louder.
    constexpr float steady = -50.0f;
    SpectrogramStrip strip;

    strip.pushColumn (flat (steady));
    EXPECT_EQ (strip.getLevelReference(), steady);
    EXPECT_EQ (SpectrogramStrip::rowLevels (flat (steady), strip.getLevelReference())[0], 1.0f)
        << "the first column's maximum is the top of the scale";

    strip.pushColumn (flat (steady + 40.0f));
    EXPECT_EQ (strip.getLevelReference(), steady + 40.0f);

    for (int k = 1; k <= 200; ++k)
    {
        strip.pushColumn (flat (steady));
        const auto levels = SpectrogramStrip::rowLevels (flat (steady), strip.getLevelReference());
        ASSERT_NEAR (levels[50], 0.005f * static_cast<float> (k), 1e-4f) << "column " << k << " after the loud one";
        ASSERT_TRUE (closeColour (pixel (strip, 239, 50), SpectrogramStrip::colourFor (levels[50]))) << k;
    }
    EXPECT_NEAR (strip.getLevelReference(), steady, 1e-3f);

    strip.pushColumn (flat (steady));
    EXPECT_EQ (strip.getLevelReference(), steady) << "back at the signal, it stays there";
    EXPECT_EQ (strip.getColumnCount(), 203);
}

TEST (SpectrogramStrip, RowsTakeValuesByIndexTopRowLastValue)
{
    // Each value its own index: row r shows the index it took (levels against a reference that puts
    // index j at j / 40 on the scale, for small vectors).
    const auto indexOfRow = [] (size_t n, int row)
    {
        std::vector<float> column (n);
        for (size_t j = 0; j < n; ++j)
            column[j] = static_cast<float> (j);
        return SpectrogramStrip::rowLevels (column, 40.0f)[static_cast<size_t> (row)] * 40.0f;
    };

    struct Case
    {
        size_t n;
        int row;
        float index;
    };
    const Case cases[] = {
        { 2, 0, 1.0f }, { 2, 47, 1.0f }, { 2, 48, 0.0f }, { 2, 95, 0.0f },
        { 3, 0, 2.0f }, { 3, 23, 2.0f }, { 3, 24, 1.0f }, { 3, 71, 1.0f }, { 3, 72, 0.0f }, { 3, 95, 0.0f },
        { 40, 0, 39.0f }, { 40, 95, 0.0f }, { 40, 50, 18.0f },   // (1 - 50/95) * 39 = 18.47
    };
    for (const auto& c : cases)
        EXPECT_NEAR (indexOfRow (c.n, c.row), c.index, 1e-4f) << c.n << " values, row " << c.row;

    // On the display grid: row 0 is 20 kHz (point 479), row 95 is 20 Hz (point 0).
    std::vector<float> column (gridSize, -60.0f);
    column[479] = 0.0f;
    column[0] = -20.0f;
    const auto levels = SpectrogramStrip::rowLevels (column, 0.0f);
    EXPECT_EQ (levels[0], 1.0f);
    EXPECT_EQ (levels[95], 0.5f);
    EXPECT_EQ (levels[47], 0.0f);
}

TEST (SpectrogramStrip, ColourScaleFromDarkBlueToOrange)
{
    struct Case
    {
        float v;
        juce::Colour expected;
    };
    const Case cases[] = {
        { 0.0f, hsl (200.0, 0.85, 0.06) },
        { 0.5f, hsl (117.5, 0.85, 0.31) },
        { 1.0f, hsl (35.0, 0.85, 0.56) },
        { -3.0f, hsl (200.0, 0.85, 0.06) },
        { 7.0f, hsl (35.0, 0.85, 0.56) },
        { std::numeric_limits<float>::quiet_NaN(), hsl (200.0, 0.85, 0.06) },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (closeColour (SpectrogramStrip::colourFor (c.v), c.expected)) << c.v;

}

TEST (SpectrogramStrip, PushScrollsOneColumnAndShortPushesChangeNothing)
{
    SpectrogramStrip strip;
    strip.pushColumn (flat (0.0f));    // every row at the top of the scale
    strip.pushColumn (flat (-41.0f));  // over 40 dB below the reference (-0.2 by now): the bottom

    const auto top = SpectrogramStrip::colourFor (1.0f);
    const auto bottom = SpectrogramStrip::colourFor (0.0f);
    for (int row : { 0, 47, 95 })
    {
        EXPECT_TRUE (closeColour (pixel (strip, 238, row), top)) << row;
        EXPECT_TRUE (closeColour (pixel (strip, 239, row), bottom)) << row;
        EXPECT_EQ (pixel (strip, 237, row), background) << row;
    }

    const auto before = strip.getImage().createCopy();
    for (const auto& tooShort : { std::vector<float>(), std::vector<float> { 10.0f } })
    {
        strip.pushColumn (tooShort);
        EXPECT_TRUE (shelltest::samePixels (strip.getImage(), before)) << tooShort.size() << " values";
        EXPECT_EQ (strip.getColumnCount(), 2);
        EXPECT_EQ (strip.getLevelReference(), -0.2f);
    }

    // 240 columns later the first two are gone and no background is left.
    for (int i = 0; i < 240; ++i)
        strip.pushColumn (flat (-20.0f));
    for (int column : { 0, 120, 239 })
        EXPECT_NE (pixel (strip, column, 40), background) << column;

    strip.clear();
    EXPECT_EQ (strip.getColumnCount(), 0);
    EXPECT_EQ (strip.getLevelReference(), -200.0f);
    for (int column : { 0, 120, 239 })
        EXPECT_EQ (pixel (strip, column, 40), background) << column;
}

TEST (SpectrogramStrip, PictureAreaAndLabels)
{
    EXPECT_EQ (SpectrogramStrip::pictureArea (900, 150), juce::Rectangle<int> (48, 32, 838, 108));
    EXPECT_TRUE (SpectrogramStrip::pictureArea (62, 150).isEmpty());
    EXPECT_TRUE (SpectrogramStrip::pictureArea (900, 42).isEmpty());
    EXPECT_FALSE (SpectrogramStrip::pictureArea (63, 43).isEmpty());

    // 100 Hz lies 0.233 of the way up three decades, 1 kHz 0.566, 10 kHz 0.9.
    const juce::Rectangle<int> area { 48, 32, 838, 300 };
    EXPECT_NEAR (SpectrogramStrip::frequencyLabelBox (100.0f, area).getCentreY(), 332.0f - std::log10 (5.0f) / 3.0f * 300.0f, 1e-3f);
    EXPECT_NEAR (SpectrogramStrip::frequencyLabelBox (1000.0f, area).getCentreY(), 332.0f - std::log10 (50.0f) / 3.0f * 300.0f, 1e-3f);
    EXPECT_NEAR (SpectrogramStrip::frequencyLabelBox (10000.0f, area).getCentreY(), 332.0f - std::log10 (500.0f) / 3.0f * 300.0f, 1e-3f);
    EXPECT_EQ (SpectrogramStrip::frequencyLabelBox (1000.0f, area).getX(), 4.0f);
}

TEST (SpectrogramStrip, PictureWhileWaitingAndAfterEightSeconds)
{
    SpectrogramStrip strip;
    strip.setSize (900, 150);
    const auto area = SpectrogramStrip::pictureArea (900, 150).toFloat();
    const juce::Rectangle<float> titleBox { 16.0f, 8.0f, 120.0f, 18.0f };
    const juce::Rectangle<float> captionBox { 120.0f, 8.0f, 260.0f, 18.0f };

    const auto waiting = viewpictures::render (strip);
    EXPECT_TRUE (viewpictures::savePicture (waiting.image, "SpectrogramStripWaiting"));
    EXPECT_TRUE (drewText (waiting, u8 ("스펙트로그램"), titleBox));
    EXPECT_EQ (waiting.colourIn (titleBox.withWidth (100.0f)), juce::Colour (0xffecf1f6));   // the caption starts at 120
    EXPECT_TRUE (drewText (waiting, u8 ("지난 8초 · 오른쪽이 지금"), captionBox));
    EXPECT_EQ (waiting.colourIn (captionBox), juce::Colour (0xff5e6b7b));
    EXPECT_TRUE (drewText (waiting, u8 ("측정을 시작하면 시간에 따른 변화가 흐릅니다"), area));

    for (int column = 0; column < 300; ++column)
        strip.pushColumn (sweepingTone (column));

    const auto running = viewpictures::render (strip);
    EXPECT_TRUE (viewpictures::savePicture (running.image, "SpectrogramStrip"));
    EXPECT_TRUE (drewText (running, u8 ("스펙트로그램"), titleBox));
    EXPECT_TRUE (drewText (running, u8 ("지난 8초 · 오른쪽이 지금"), captionBox));
    EXPECT_TRUE (running.textIn (area).isEmpty()) << "the hint goes with the first column";
    for (const auto& [hz, text] : { std::pair { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } })
        EXPECT_EQ (running.textIn (SpectrogramStrip::frequencyLabelBox (hz, SpectrogramStrip::pictureArea (900, 150))), text);

    // The picture fills its area from end to end.
    for (const auto& at : { area.getTopLeft() + juce::Point<float> (8.0f, 8.0f), area.getCentre(),
                            area.getBottomRight() - juce::Point<float> (8.0f, 8.0f) })
        EXPECT_NE (running.image.getPixelAt (static_cast<int> (at.x), static_cast<int> (at.y)), juce::Colour (0xff0e131a));

    // Too short for a picture: the titles stay, nothing else is drawn.
    strip.setSize (900, 42);
    const auto flatStrip = viewpictures::render (strip);
    EXPECT_TRUE (drewText (flatStrip, u8 ("스펙트로그램"), titleBox));
    EXPECT_TRUE (drewText (flatStrip, u8 ("지난 8초 · 오른쪽이 지금"), captionBox));
    EXPECT_EQ (flatStrip.textIn ({ 0.0f, 27.0f, 900.0f, 15.0f }), "");
    strip.clear();
    EXPECT_EQ (viewpictures::render (strip).textIn ({ 0.0f, 27.0f, 900.0f, 15.0f }), "");
}
