/*
 * Draws a distortion result as a row of coloured bars under a title, each with its percentage
 * above and its order below. setBars() replaces the whole result and asks for a repaint; paint()
 * then works only from the stored members, taking positions and heights from the two static
 * helpers. An empty bar list brings back the hint.
 */
#include "distortion/THDBarDisplay.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>

const juce::uint32 THDBarDisplay::barColours[9] { 0xff4fc3f7, 0xfff59e0b, 0xffa78bfa, 0xff6bcb77, 0xfff87171,
                                                  0xff60a5fa, 0xff34d399, 0xfffbbf24, 0xffe879f9 };

void THDBarDisplay::setBars (std::vector<Bar> newBars, float newValue, const juce::String& newModeLabel,
                             const juce::String& newPrefix)
{
    bars = std::move (newBars);
    value = newValue;
    modeLabel = newModeLabel;
    prefix = newPrefix;
    repaint();
}

juce::String THDBarDisplay::hintText() const
{
    // The label given to setBars() picks the wording: exactly "IMD" asks for intermodulation,
    // anything else for harmonics.
    return u8 ("시작을 누르면 측정합니다: ") + (modeLabel == "IMD" ? u8 ("상호변조 성분") : u8 ("고조파"));
}

float THDBarDisplay::barCentreX (int i, int m, int width)
{
    // Dividing by m + 1 leaves a gap at both ends. With 9 bars in a width of 384, the first centre
    // is at 8 + 38.4 = 46.4.
    return 8.0f + static_cast<float> ((i + 1) * width) / static_cast<float> (m + 1);
}

float THDBarDisplay::barHeight (float levelDb, float chartHeight)
{
    // A level of -40 dB on a 200-pixel chart gives 200 * 40 / 80 * 0.85 = 85 pixels. At -80 dB or
    // below, 2 pixels remain so that the bar can still be seen.
    return std::max (2.0f, chartHeight * (std::clamp (levelDb, -80.0f, 0.0f) + 80.0f) / 80.0f * 0.85f);
}

void THDBarDisplay::paint (juce::Graphics& g)
{
    g.fillAll (Palette::plotBackground);

    if (bars.empty())
    {
        g.setColour (Palette::hintText);
        g.drawText (hintText(), getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    {
        const auto area = getLocalBounds().reduced (8);
        const int w = area.getWidth(), h = area.getHeight();
        // The title takes its height first, then the order labels, and the chart gets the rest;
        // the minimums keep all three from going negative in a low component.
        const int header = std::min (h, 24);
        const int strip = std::min (h - header, 16);
        const int chartHeight = h - header - strip;
        const float chartBottom = static_cast<float> (8 + header + chartHeight);
        const int stripTop = 8 + header + chartHeight;

        const int m = static_cast<int> (bars.size());
        const float barWidth = 0.65f * static_cast<float> (w) / static_cast<float> (m + 1);

        for (int i = 0; i < m; ++i)
        {
            const auto& bar = bars[static_cast<size_t> (i)];
            const float x = barCentreX (i, m, w);
            const float height = barHeight (bar.levelDb, static_cast<float> (chartHeight));
            const float top = chartBottom - height;
            const juce::Colour colour (barColours[i % 9]);

            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (x - 0.5f * barWidth, top, barWidth, height));

            g.setColour (Palette::hintText);
            g.setFont (9.0f);
            g.drawText (prefix + juce::String (bar.order), static_cast<int> (x - 16.0f), stripTop, 32, strip,
                        juce::Justification::centred);

            g.setColour (colour);
            g.setFont (10.0f);
            // The text sits 12 pixels above its bar but never climbs into the title, which a tall
            // bar in a low chart would otherwise cause.
            g.drawText (LevelText::percent (static_cast<double> (bar.percent)), static_cast<int> (x - 18.0f),
                        std::max (header + 8, static_cast<int> (top) - 12), 36, 12, juce::Justification::centred);
        }

        g.setColour (Palette::accent);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (modeLabel + " = " + LevelText::percent (static_cast<double> (value)), 12, 8, 240, header, juce::Justification::centredLeft);
    }

    g.setColour (Palette::outlineSoft);
    g.drawRect (1, 1, std::max (0, getWidth() - 2), std::max (0, getHeight() - 2), 1);
}
