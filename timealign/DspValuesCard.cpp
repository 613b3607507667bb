/*
 * Shows a table of channel, polarity and delay texts as a fading card and copies the same rows as
 * tab-separated text. setShown() sets the opacity's target, and the ticker then drives tick(),
 * which moves the opacity, applies it as the component's alpha and hides the card once a fade-out
 * has ended. Where no frames can be expected, setShown() jumps straight to the end state. Painting
 * and its geometry functions share firstRowY and rowHeight, so a change of either moves the drawn
 * rows and their cells together.
 */
#include "timealign/DspValuesCard.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>

namespace
{
    const juce::Colour cardFill { 0xf70e131a };
    const juce::Colour cardOutline { 0x664fd1ff };

    // Besides the ASCII characters this covers Unicode's next line, line separator and paragraph
    // separator.
    bool isTabOrLineBreak (juce::juce_wchar c) noexcept
    {
        return c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'
            || c == 0x85 || c == 0x2028 || c == 0x2029;
    }

    // A spreadsheet reads a tab as the next column and a line break as the next row, so a name
    // holding one would shift every cell after it. A carriage return and line feed pair is one
    // break and becomes one space. Cells without such characters are copied unchanged.
    juce::String cellText (const juce::String& text)
    {
        bool clean = true;
        for (auto p = text.getCharPointer(); ! p.isEmpty() && clean; ++p)
            clean = ! isTabOrLineBreak (*p);

        if (clean)
            return text;

        juce::String out;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            // After getAndAdvance, p is already on the following character. "A\r\nB" drops the
            // carriage return here and turns the line feed into a space, giving "A B". A carriage
            // return at the very end sees the terminator instead and becomes a space itself.
            if (c == '\r' && *p == '\n')
                continue;

            // The cast keeps both arms of the conditional a juce_wchar. With a plain ' ' the
            // result could promote to int, and += would then append a number in digits instead of
            // a character.
            out += isTabOrLineBreak (c) ? juce::juce_wchar (' ') : c;
        }
        return out;
    }

    juce::Font plainFont (float height) { return juce::Font (height, juce::Font::plain); }
    juce::Font boldFont (float height) { return juce::Font (height, juce::Font::bold); }
    juce::Font monoBoldFont (float height) { return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::bold); }
}

DspValuesCard::DspValuesCard (TextClipboard& clipboardToUse)
    : clipboard (clipboardToUse),
      ticker (*this, [this] (double dt) { return tick (dt); })
{
    copyButton.setButtonText (copyText());
    copyButton.onClick = [this] { copyToClipboard(); };
    addAndMakeVisible (copyButton);
    applyOpacity();
}

juce::String DspValuesCard::titleText() { return u8 ("DSP 입력값 · 타임 얼라인먼트"); }
juce::String DspValuesCard::copyText() { return u8 ("복사"); }
juce::String DspValuesCard::copiedText() { return u8 ("복사됨"); }

// Leaves the card's size alone; when the number of rows changes, the owner has to size it again
// from preferredHeight().
void DspValuesCard::setRows (std::vector<Row> newRows)
{
    rows = std::move (newRows);
    repaint();
}

int DspValuesCard::preferredHeightFor (size_t rowCount) noexcept
{
    // 58 is the 44 px above the first row plus 14 px below the last. Five rows need 168, the last
    // one ending at 154.
    return static_cast<int> (rowCount) * rowHeight + 58;
}

void DspValuesCard::setShown (bool shouldBeShown)
{
    shown = shouldBeShown;
    opacity.target = shown ? 1.0f : 0.0f;

    // Must come before the isShowing() test, which is false for an invisible component and would
    // skip every fade-in. For a fade-out the card stays visible until tick() hides it.
    if (shown)
        setVisible (true);

    // Frames arrive only while the card is on a real screen; anywhere else the fade would never end.
    if (Motion::animationsEnabled.load() && isShowing())
    {
        ticker.start();
        return;
    }

    opacity.current = opacity.target;
    applyOpacity();

    if (! shown)
        setVisible (false);
}

bool DspValuesCard::tick (double dt)
{
    const bool moving = opacity.advance (dt);
    applyOpacity();

    // Testing shown as well keeps the card visible if it was shown again during its fade-out.
    if (! moving && ! shown)
        setVisible (false);

    return moving;
}

void DspValuesCard::applyOpacity()
{
    setAlpha (juce::jlimit (0.0f, 1.0f, opacity.current));
}

juce::String DspValuesCard::clipboardText (const std::vector<Row>& rowsToCopy)
{
    juce::String text = u8 ("채널\t극성\t지연\n");

    for (const auto& row : rowsToCopy)
        text << cellText (row.name) << '\t' << cellText (row.polarityText) << '\t' << cellText (row.delayText) << '\n';

    return text;
}

void DspValuesCard::copyToClipboard()
{
    // With clicks at 0 and 1000 ms, the first click's action restores the button text at about
    // 1400 ms, the second's at about 2400 ms.
    clipboard.copyText (clipboardText (rows));
    copyButton.setButtonText (copiedText());

    // Every click brings the text back after its own delay: a second click does not postpone the
    // first one's. The card may be gone by then.
    if (callAfterDelay != nullptr)
        callAfterDelay (copiedTextMs, [card = juce::Component::SafePointer<DspValuesCard> (this)]
                        {
                            if (card != nullptr)
                                card->copyButton.setButtonText (copyText());
                        });
}

juce::Rectangle<int> DspValuesCard::copyButtonBounds (int width) noexcept { return { width - 72, 8, 62, 26 }; }
// Ends at width - 76, 4 px short of the copy button.
juce::Rectangle<int> DspValuesCard::titleBounds (int width) noexcept { return { 14, 12, width - 90, 18 }; }
juce::Rectangle<int> DspValuesCard::nameBounds (int row) noexcept { return { 14, firstRowY + row * rowHeight, 120, rowHeight }; }
juce::Rectangle<int> DspValuesCard::polarityBounds (int row) noexcept { return { 136, firstRowY + row * rowHeight, 72, rowHeight }; }

// Anchored to the right edge, unlike the name and polarity cells. Polarity ends at 208, so the two
// columns stay apart from a width of 318 upwards.
juce::Rectangle<int> DspValuesCard::delayBounds (int row, int width) noexcept
{
    return { width - 110, firstRowY + row * rowHeight, 96, rowHeight };
}

void DspValuesCard::paint (juce::Graphics& g)
{
    const int w = getWidth();
    // The half-pixel inset puts the 1 px outline on whole pixels and inside the bounds; the max
    // calls keep the size from going negative on an empty card.
    const auto card = juce::Rectangle<float> (0.5f, 0.5f, static_cast<float> (std::max (0, w - 1)),
                                              static_cast<float> (std::max (0, getHeight() - 1)));
    g.setColour (cardFill);
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (cardOutline);
    g.drawRoundedRectangle (card, 12.0f, 1.0f);

    g.setColour (Palette::hintText);
    g.setFont (boldFont (12.0f));
    g.drawText (titleText(), titleBounds (w), juce::Justification::centredLeft, true);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const int index = static_cast<int> (i);
        const int y = firstRowY + index * rowHeight;

        // The separator is inset 14 px on both sides, so at 28 px or less it has no width left.
        if (w > 28)
        {
            g.setColour (Palette::edge);
            g.fillRect (14, y, w - 28, 1);
        }

        g.setFont (plainFont (12.5f));
        g.setColour (Palette::labelText);
        g.drawText (row.name, nameBounds (index), juce::Justification::centredLeft, true);
        g.setColour (row.warn ? Palette::bad : Palette::labelText);
        g.drawText (row.polarityText, polarityBounds (index), juce::Justification::centredLeft, true);

        g.setFont (monoBoldFont (12.0f));
        g.setColour (Palette::brightText);
        g.drawText (row.delayText, delayBounds (index, w), juce::Justification::centredRight, true);
    }
}

void DspValuesCard::resized()
{
    copyButton.setBounds (copyButtonBounds (getWidth()));
}
