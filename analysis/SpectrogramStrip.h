#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// The small scrolling spectrogram under the real-time analyser's chart. Each analysis frame the
// screen hands it the live spectrum on the chart's 480-point display grid; the picture moves one
// pixel to the left and the new spectrum becomes its rightmost column, 96 rows from 20 kHz at the
// top to 20 Hz at the bottom, coloured by level against a reference that jumps up to every new
// maximum and falls slowly otherwise. At the screen's 33 ms frames the 240 columns span about
// eight seconds.
//
// A push costs the same whatever the strip's size on screen: one pixel of scroll and 96 pixels in a
// fixed 240 x 96 picture, scaled when painted. What a column becomes (the next reference, the row
// levels, the colours) is static, so that the rules are checked without painting.
class SpectrogramStrip : public juce::Component
{
public:
    static constexpr int numColumns = 240;
    static constexpr int numRows = 96;
    static constexpr float initialReference = -200.0f;
    static constexpr float referenceFallPerColumn = 0.2f;
    static constexpr float scaleSpanDb = 40.0f;

    SpectrogramStrip();

    // Forgets the picture and the reference.
    void clear();

    // One column; fewer than two values change nothing.
    void pushColumn (const std::vector<float>& displayDb);

    const juce::Image& getImage() const noexcept { return image; }
    float getLevelReference() const noexcept { return levelReference; }
    int getColumnCount() const noexcept { return columnCount; }

    // The reference after a column: up to the column's largest value at once, else 0.2 dB lower
    // than before. Values that are no finite number do not count (one infinite value would pin the
    // reference, and blank the picture, for good).
    static float nextReference (float reference, const std::vector<float>& displayDb) noexcept;

    // The column's level on the colour scale (0..1) in each row, top row first: row r takes the
    // value nearest (1 - r / 95) of the way through the vector, by index, whatever its length.
    static std::array<float, numRows> rowLevels (const std::vector<float>& displayDb, float reference) noexcept;

    // The colour scale from an almost black blue (0) to orange (1); a value that is no number
    // counts as 0.
    static juce::Colour colourFor (float v);

    // Where the picture is drawn: x 48, y 32, width w - 62, height h - 42, never negative.
    static juce::Rectangle<int> pictureArea (int width, int height) noexcept;
    // The box of a frequency label at 100, 1000 or 10000 Hz beside a picture area.
    static juce::Rectangle<float> frequencyLabelBox (float hz, juce::Rectangle<int> area) noexcept;

    static juce::String titleText();
    static juce::String captionText();
    static juce::String emptyText();

    void paint (juce::Graphics&) override;

private:
    juce::Image image { juce::Image::RGB, numColumns, numRows, true };
    float levelReference = initialReference;
    int columnCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramStrip)
};
