#pragma once

#include "core/DelayedCall.h"
#include "shell/Motion.h"
#include "shell/TextClipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The summary card of the time-alignment screen, "DSP 입력값 · 타임 얼라인먼트": one row per measured
// channel with the polarity to set and the delay to enter into the car's DSP, and a "복사" button
// that puts the table on the clipboard as tab-separated text for a spreadsheet or the DSP's own
// software. The screen fills the rows and decides when the card is shown; the card fades in and out.
class DspValuesCard : public juce::Component
{
public:
    struct Row
    {
        juce::String name;          // the channel's display name
        juce::String polarityText;  // "정상", "극성 반전" or "판정 불가"
        juce::String delayText;     // "+0.42 ms", or "재측정 필요" for a clipped take
        bool warn = false;          // the polarity cell is drawn red
    };

    // Runs an action once, the given milliseconds later, on the message thread.
    using DelayedCall = std::function<void (int milliseconds, std::function<void()> action)>;

    explicit DspValuesCard (TextClipboard& clipboard = TextClipboard::system());

    void setRows (std::vector<Row> newRows);
    const std::vector<Row>& getRows() const noexcept { return rows; }

    // The height that shows every row; the screen sizes the card with it.
    int preferredHeight() const noexcept { return preferredHeightFor (rows.size()); }
    static int preferredHeightFor (size_t rowCount) noexcept;

    // Fades the card in (true) or out (false). It becomes visible at once when shown, and invisible
    // once it has faded out; without animations, or when it is not on screen, the fade is skipped.
    void setShown (bool shouldBeShown);
    bool isShown() const noexcept { return shown; }
    const Motion::Value& getOpacity() const noexcept { return opacity; }

    // One animation frame of dt seconds; returns whether the opacity still moves.
    bool tick (double dt);

    // The copy button's action: the table to the clipboard, and "복사됨" on the button for a while.
    void copyToClipboard();

    // The clipboard text of a set of rows: the header line, then one line per row, cells separated
    // by tabs, every line ended by a line feed. A tab or line break inside a cell becomes a space so
    // that it cannot move the following cells into another column or row.
    static juce::String clipboardText (const std::vector<Row>& rows);

    // How copyToClipboard waits before the button reads "복사" again; the program's is
    // callNoEarlierThan, so the confirmation never ends early. Tests put their own clock here.
    DelayedCall callAfterDelay = callNoEarlierThan;

    juce::TextButton& getCopyButton() noexcept { return copyButton; }

    // Texts and geometry, public so that they can be checked without pixels.
    static constexpr int copiedTextMs = 1400;
    static constexpr int firstRowY = 44;
    static constexpr int rowHeight = 22;
    static juce::String titleText();
    static juce::String copyText();
    static juce::String copiedText();
    static juce::Rectangle<int> copyButtonBounds (int width) noexcept;
    static juce::Rectangle<int> titleBounds (int width) noexcept;
    static juce::Rectangle<int> nameBounds (int row) noexcept;
    static juce::Rectangle<int> polarityBounds (int row) noexcept;
    static juce::Rectangle<int> delayBounds (int row, int width) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::vector<Row> rows;
    bool shown = false;
    Motion::Value opacity { 0.0f, 0.0f, 0.18f };
    juce::TextButton copyButton;
    TextClipboard& clipboard;
    Motion::Ticker ticker;

    void applyOpacity();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspValuesCard)
};
