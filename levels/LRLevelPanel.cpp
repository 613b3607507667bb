/*
 * Plays noise to one speaker position at a time, shows the level the microphone reads for it, and
 * keeps one level per position for the session model. A row carries both a live level and a kept
 * one, and -120 dB stands for no reading in either. The timer moves readings from the base class
 * into the rows and refreshes the labels; button handlers change the rows between ticks. Kept
 * levels reach the model through publishKeptLevels. Painting and layout both take their row
 * positions from rowTop, so cards, bars and buttons stay aligned.
 */
#include "levels/LRLevelPanel.h"

#include "core/DeviceCheck.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "levels/LevelRows.h"
#include "shell/Palette.h"

#include <algorithm>

namespace
{
    // The name is UTF-8 bytes and must go through u8() before it becomes a juce::String; the
    // colour is 0xAARRGGBB.
    struct SpeakerRow { const char* id; const char* name; juce::uint32 colour; };
    // The order here is the row index that playingRow, a finished save and rowTop work with. The
    // layout takes its row count from the speakers vector filled from this table.
    const SpeakerRow speakerRows[] = {
        { "fl", "앞 왼쪽", 0xff5eead4 },
        { "fr", "앞 오른쪽", 0xfffbbf24 },
        { "rl", "뒤 왼쪽", 0xffa78bfa },
        { "rr", "뒤 오른쪽", 0xfff87171 },
        { "ce", "센터", 0xff34d399 },
        { "sub", "서브우퍼", 0xff60a5fa },
    };
}

LRLevelPanel::LRLevelPanel (AudioEngine& e, SessionModel& m) : LevelRowsPanel (e), model (m)
{
    addAndMakeVisible (micButton);

    clearButton.onClick = [this] { clearLevels(); };
    addAndMakeVisible (clearButton);

    outputBox.onChange = [this] { outputChanged(); };
    addAndMakeVisible (outputBox);

    statusLabel.setColour (juce::Label::textColourId, Palette::hintText);
    addAndMakeVisible (statusLabel);

    // The chart is a child of this panel, placed in resized and fed on each timer tick.
    chart = LevelRows::addSpectrum (*this);

    for (const auto& r : speakerRows)
    {
        Speaker s;
        s.id = r.id;
        s.name = u8 (r.name);
        s.colour = r.colour;
        s.playButton = std::make_unique<juce::TextButton>();
        LevelRows::showPlayButton (*s.playButton, false, s.name);
        s.saveButton = std::make_unique<juce::TextButton> (u8 ("저장"));
        s.valueLabel = std::make_unique<juce::Label> (juce::String(), "--");
        s.valueLabel->setColour (juce::Label::textColourId, juce::Colour (r.colour));
        s.valueLabel->setFont (juce::Font (17.0f, juce::Font::bold));
        s.valueLabel->setJustificationType (juce::Justification::centredRight);

        // The handlers capture a copy of the id, not a reference to s, because s is a local that
        // is moved into the vector below. The buttons sit behind unique_ptr, so that move, or a
        // later growth of the vector, leaves their addresses unchanged for the parent component.
        const juce::String id = r.id;
        s.playButton->onClick = [this, id] { playSpeaker (id); };
        s.saveButton->onClick = [this, id] { saveLevel (id); };
        addAndMakeVisible (*s.playButton);
        addAndMakeVisible (*s.saveButton);
        addAndMakeVisible (*s.valueLabel);
        speakers.push_back (std::move (s));
    }
}

LRLevelPanel::~LRLevelPanel()
{
    // Must run here: speakers is destroyed before the base class destructor starts, so stopping
    // the rows from there would come too late.
    deactivate();
}

//==================================================================================================
void LRLevelPanel::playSpeaker (const juce::String& id)
{
    // One button both starts and stops its row. An unknown id is ignored, a press on the row that
    // already plays stops it, and a press on another row moves the noise straight there without a
    // stop in between.
    const int index = LevelRows::findRow (speakers, id);
    if (index < 0)
        return;

    const auto& found = speakers[static_cast<size_t> (index)];
    clearNotice();
    if (playing.load() && playingRow.load() == index)
    {
        stopSpeaker();
        return;
    }

    if (! mayPlay())
    {
        // The click toggled the button on its way here: nothing plays, so it goes back off.
        found.playButton->setToggleState (false, juce::dontSendNotification);
        updatePlayButtons();
        return;
    }

    playingRow.store (index);
    playing.store (true);
    outputIndex.store (found.output);
    // Set silently, so that outputChanged does not run for a choice that comes from the row
    // itself.
    outputBox.setSelectedId (LevelRows::itemForOutput (found.output), juce::dontSendNotification);

    for (auto& s : speakers)
        s.playButton->setToggleState (s.id == id, juce::dontSendNotification);

    // triggerClick is asynchronous in JUCE: the microphone button's handler runs after this method
    // has returned.
    if (! isMicOn())
        micButton.triggerClick();

    updatePlayButtons();
}

void LRLevelPanel::stopSpeaker()
{
    LevelRows::stopRows (*this, speakers);
    updatePlayButtons();
    repaint();
}

void LRLevelPanel::saveLevel (const juce::String& id)
{
    // The position that plays is measured anew and kept on a later tick; any other keeps the level
    // it last read, unless it has read none.
    clearNotice();
    const int index = LevelRows::findRow (speakers, id);
    if (startSave (index))
    {
        statusLabel.setText (savingText(), juce::dontSendNotification);
        return;
    }

    if (index < 0)
        return;

    auto& s = speakers[static_cast<size_t> (index)];
    // The limit sits 1 dB above the -120 marker, which avoids comparing floats for equality: a row
    // at -120 is refused, one at -118.5 is kept. A reason from the device takes precedence over
    // the plain message that there is nothing to save.
    if (s.levelDb <= -119.0f)
    {
        const auto why = DeviceCheck::refusal (engine);
        tell (why.isNotEmpty() ? why : nothingToSaveText());
        return;
    }

    s.savedDb = s.levelDb;
    s.savedOutput = s.output;
    s.hasSaved = true;
    publishKeptLevels();
    repaint();
}

void LRLevelPanel::clearLevels()
{
    clearNotice();
    // A save still being measured is dropped as well, otherwise a later tick could put a level
    // back into a cleared row. The rows keep their output assignment, and a row that is playing
    // gets a new live level at the next metered tick.
    cancelSave();
    statusLabel.setText ({}, juce::dontSendNotification);
    for (auto& s : speakers)
    {
        s.hasSaved = false;
        s.savedDb = -120.0f;
        s.levelDb = -120.0f;
        s.valueLabel->setText ("--", juce::dontSendNotification);
    }
    publishKeptLevels();
    repaint();
}

void LRLevelPanel::publishKeptLevels()
{
    // The model is handed the whole list each time, in row order and without the rows that have
    // nothing kept, so after clearLevels it receives an empty one. The output sent is the one the
    // level was measured on: a row saved on output 0 and later moved to 2 is still reported with
    // 0.
    std::vector<Session::LevelReading> readings;
    for (const auto& s : speakers)
        if (s.hasSaved)
            readings.push_back ({ s.id, s.name, s.savedOutput, s.savedDb });
    model.setLrLevel (readings);
}

void LRLevelPanel::outputChanged()
{
    // Without a valid playing row only outputIndex changes, and no row's own output is touched.
    const int output = LevelRows::outputForItem (outputBox.getSelectedId());
    outputIndex.store (output);

    // The playing position moves to the new output: what it read on the old one is not its level
    // there.
    const int row = playingRow.load();
    if (row >= 0 && row < static_cast<int> (speakers.size()))
    {
        auto& s = speakers[static_cast<size_t> (row)];
        if (s.output != output)
            s.levelDb = -120.0f;
        s.output = output;
    }
}

void LRLevelPanel::updatePlayButtons()
{
    LevelRows::showPlayButtons (*this, speakers, true);
}

void LRLevelPanel::releaseRows()
{
    LevelRows::stopRows (*this, speakers);
    // A save in progress has priority over the last notice, the same order the timer uses.
    statusLabel.setText (savingText().isNotEmpty() ? savingText() : getNotice(), juce::dontSendNotification);
}

//==================================================================================================
float LRLevelPanel::displayedLevel (int rowIndex) const
{
    if (rowIndex < 0 || rowIndex >= static_cast<int> (speakers.size()))
        return -120.0f;

    // The playing row shows its live level even when it has a kept one; the others prefer the kept
    // level. With -20 dB kept and -26 dB live, the row reads -26 while it plays and -20 once it
    // stops.
    const auto& s = speakers[static_cast<size_t> (rowIndex)];
    if (playing.load() && playingRow.load() == rowIndex)
        return s.levelDb;
    return s.hasSaved ? s.savedDb : s.levelDb;
}

juce::String LRLevelPanel::valueText (float db)
{
    return db <= -119.0f ? juce::String ("--") : LevelText::oneDecimal (db) + " dB";
}

float LRLevelPanel::barWidth (float db, float trackWidth)
{
    // Maps -60..0 dB onto the track: -30 dB on a 300 px track gives 150 px. A visible bar is at
    // least 18 px wide, as wide as the track is high, so that its 9 px corners still form a full
    // round.
    const float f = juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
    return db > noBarAtOrBelowDb ? std::max (f * trackWidth, 18.0f) : 0.0f;
}

juce::String LRLevelPanel::keptText (int output)
{
    // Outputs count from 0 inside and from 1 on the screen, so 2 reads as 3; a negative output
    // means all of them.
    return u8 ("저장됨  출력 ") + (output < 0 ? u8 ("전체") : juce::String (output + 1));
}

juce::String LRLevelPanel::liveText (int output)
{
    return u8 ("실시간  출력 ") + (output < 0 ? u8 ("전체") : juce::String (output + 1));
}

juce::String LRLevelPanel::captionText (int rowIndex) const
{
    if (rowIndex < 0 || rowIndex >= static_cast<int> (speakers.size()))
        return {};

    const auto& s = speakers[static_cast<size_t> (rowIndex)];
    if (playing.load() && playingRow.load() == rowIndex)
        return liveText (s.output);
    return s.hasSaved ? keptText (s.savedOutput) : juce::String();
}

void LRLevelPanel::timerCallback()
{
    // Stored before the labels are written further down, so the kept level shows on this same
    // tick.
    if (const auto saved = takeFinishedSave(); saved.has_value() && saved->row < static_cast<int> (speakers.size()))
    {
        auto& s = speakers[static_cast<size_t> (saved->row)];
        s.savedDb = saved->levelDb;
        s.savedOutput = saved->output;
        s.hasSaved = true;
        publishKeptLevels();
    }
    // Rewritten on each tick, so a text set directly on the label lasts only until the next one
    // unless the notice or a running save backs it.
    statusLabel.setText (getSavingRow() >= 0 ? savingText() : getNotice(), juce::dontSendNotification);

    // Only a meter that holds the playing position's noise alone, on its output, reads it.
    const int row = playingRow.load();
    if (playing.load() && row >= 0 && row < static_cast<int> (speakers.size())
        && meterHolds (row, speakers[static_cast<size_t> (row)].output))
        speakers[static_cast<size_t> (row)].levelDb = getMicLevelDb();

    for (size_t i = 0; i < speakers.size(); ++i)
        speakers[i].valueLabel->setText (valueText (displayedLevel (static_cast<int> (i))), juce::dontSendNotification);

    LevelRows::showMicSpectrum (engine, *chart, getSampleRate());

    repaint();
}

//==================================================================================================
int LRLevelPanel::spectrumHeight (int below) const
{
    // 46 % of the height under the top bar and at least 200 px, but never at the rows' expense: on
    // the smallest window every row stays on the screen and the spectrum keeps 100 px.
    const int rows = 16 + 8 + rowPitch (below) * static_cast<int> (speakers.size());
    const int wanted = std::min (below, std::max (200, static_cast<int> (static_cast<float> (below) * 0.46f)));
    return std::max (0, std::min (wanted, std::max (100, below - rows)));
}

int LRLevelPanel::rowPitch (int below) const
{
    // Where the rows would leave the spectrum too low to label three of its levels (a plot of 80 px
    // under a chart of 128), they close up towards 52 px, 2 px between their 50-px cards.
    constexpr int readableSpectrum = 128;
    const int n = static_cast<int> (speakers.size());
    if (n == 0)
        return 58;
    // With six rows the pitch is the full 58 from 500 px upwards, 55 at 482, and 52 from 464
    // downwards.
    return juce::jlimit (52, 58, (below - readableSpectrum - 16 - 8) / n);
}

int LRLevelPanel::rowTop (int i) const
{
    // Repeats the vertical split of resized: 58 is the 46 px top bar plus its 12 px gap, so rest
    // here equals below there, and the two must change together. The result is the top of the
    // row's controls, 8 px inside its card. At a panel height of 700 the spectrum is 246 px high
    // and row 0 starts at 340.
    const int d = std::max (0, getHeight() - 24);
    const int h0 = std::min (d, 58);
    const int rest = d - h0;
    const int s = spectrumHeight (rest);
    const int g = std::min (rest - s, 16);
    return 12 + h0 + s + g + 8 + rowPitch (rest) * i;
}

juce::Rectangle<int> LRLevelPanel::barCell (int i) const
{
    const int o = std::max (0, getWidth() - 48);
    // What is left between the buttons: 192, 96 and 162 are the widths of the play button, value
    // label and save button from resized, each with a 12 px gap. A panel 800 px wide gives a bar
    // cell from 216 to 518, with the save button at 530; at 498 px or less the cell has no width.
    const int t = std::max (0, o - std::min (o, 192) - 96 - 162);
    return { 24 + std::min (o, 192), rowTop (i), t, 34 };
}

void LRLevelPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    const int w = getWidth();

    for (size_t index = 0; index < speakers.size(); ++index)
    {
        const auto i = static_cast<int> (index);
        const auto& s = speakers[index];
        const int cardTop = rowTop (i) - 8;
        const float cardWidth = static_cast<float> (std::max (0, w - 24));

        g.setColour (Palette::cardFill);
        g.fillRoundedRectangle (12.0f, static_cast<float> (cardTop), cardWidth, 50.0f, 12.0f);
        g.setColour (Palette::outlineFaint);
        // The half-pixel offset puts the 1 px outline on pixel centres, which keeps it sharp and
        // inside the fill.
        g.drawRoundedRectangle (12.5f, static_cast<float> (cardTop) + 0.5f, cardWidth - 1.0f, 49.0f, 12.0f, 1.0f);

        const auto cell = barCell (i).toFloat();
        const juce::Rectangle<float> trackArea (cell.getX(), cell.getY() + 8.0f, cell.getWidth(), 18.0f);
        g.setColour (Palette::trackFill);
        g.fillRoundedRectangle (trackArea, 9.0f);

        const auto colour = juce::Colour (s.colour);
        if (const float bw = barWidth (displayedLevel (i), cell.getWidth()); bw > 0.0f)
        {
            const auto left = colour.withMultipliedBrightness (0.85f);
            const auto right = colour.withBrightness (std::min (1.0f, colour.getBrightness() * 1.15f));
            g.setGradientFill (juce::ColourGradient (left, trackArea.getX(), 0.0f, right, trackArea.getX() + bw, 0.0f, false));
            g.fillRoundedRectangle (trackArea.withWidth (bw), 9.0f);
        }

        // Two thirds of the track is where a bar of -20 dB ends on the -60..0 scale, so this line
        // marks that level.
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x59)));
        g.fillRect (juce::Rectangle<float> (trackArea.getX() + cell.getWidth() * 2.0f / 3.0f, trackArea.getY() - 3.0f, 1.0f, 24.0f));

        if (const auto caption = captionText (i); caption.isNotEmpty())
        {
            const auto label = s.valueLabel->getBounds();
            // The same test as in captionText, so the live caption gets the accent colour and a
            // kept one the other.
            g.setColour (playing.load() && playingRow.load() == i ? Palette::accent : Palette::good);
            g.setFont (juce::Font (11.5f));
            // Under the level's digits but inside the card: the label's own box reaches to 8 px
            // above the card's bottom edge, and a line below the box would cross that edge.
            g.drawText (caption, label.getX(), label.getBottom() - 8, label.getWidth(), 14, juce::Justification::centredRight, false);
        }
    }
}

void LRLevelPanel::resized()
{
    const int w = getWidth();
    const int a = std::max (0, w - 24);
    const int d = std::max (0, getHeight() - 24);
    const int r = std::min (d, 46);

    layoutTopBar ({ 12, 12, a, r }, statusLabel);

    const int g = std::min (d - r, 12);
    const int below = d - r - g;
    chart->setBounds (12, 12 + r + g, a, spectrumHeight (below));

    const int o = std::max (0, w - 48);
    // Widths are handed out in the order play button, value label, gap, save button, so a narrow
    // panel squeezes the save button first: at 300 px the label still has 72 px and the save
    // button none.
    const int u = std::min (o, 180);
    const int A = std::min (o - u, 84);
    const int C = std::min (o - u - A, 12);
    const int B = std::min (o - u - A - C, 150);

    for (size_t i = 0; i < speakers.size(); ++i)
    {
        const int t = rowTop (static_cast<int> (i));
        speakers[i].playButton->setBounds (24, t, u, 34);
        speakers[i].valueLabel->setBounds (w - 24 - A, t, A, 34);
        speakers[i].saveButton->setBounds (w - 24 - A - C - B, t, B, 34);
    }
}

void LRLevelPanel::showRefusal (const juce::String& why)
{
    statusLabel.setText (why, juce::dontSendNotification);
}
