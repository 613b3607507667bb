/*
 * Keeps a list of channel rows, lets one at a time play noise, and turns the microphone's level
 * into live and saved readings per row. Channels are copied from the catalogue, filtered by the
 * model's selection and built into rows, and the timer then writes levels into the rows for
 * painting. The atomics playing, playingRow and outputIndex are shared with the audio callback,
 * while the rows themselves belong to the message thread. The playing row, the reference row and a
 * running save are all row indices, so a rebuild must reset them before the rows change. Saved
 * levels go back to the model as a whole list after a save, a clear, or a rebuild that discards
 * some.
 */
#include "levels/LevelMatchPanel.h"

#include "core/DeviceCheck.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "levels/LevelRows.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    using LevelRows::takeLeft;
    using LevelRows::takeRight;
}

//==================================================================================================
LevelMatchPanel::LevelMatchPanel (AudioEngine& e, SessionModel& m) : LevelMatchPanel (e, m, ChannelCatalogue::instance()) {}

LevelMatchPanel::LevelMatchPanel (AudioEngine& e, SessionModel& m, ChannelCatalogue& catalogueToUse)
    : LevelRowsPanel (e), model (m), catalogue (catalogueToUse)
{
    // The chart and the list must exist before rebuildChannelList runs below, because that ends in
    // resized(), which dereferences both.
    chart = LevelRows::addSpectrum (*this);

    list = std::make_unique<ListContent> (*this);
    // False leaves ownership with the unique_ptr; the viewport only shows the list.
    viewport.setViewedComponent (list.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    loadChannels();
    // A selection the model already holds counts as arrived, since no notice may follow for it.
    selectionArrived = ! model.getEnabledChannels().empty();
    rebuildChannelList();

    // A notice counts as an arrival even when the set is empty. From then on an empty set means no
    // rows, no longer every channel.
    selectionSubscription = model.subscribe ({ SessionModel::Part::enabledChannels }, [this] (SessionModel::Part)
    {
        selectionArrived = true;
        rebuildChannelList();
    });

    addAndMakeVisible (micButton);

    outputBox.onChange = [this] { outputChosen(); };
    addAndMakeVisible (outputBox);

    clearButton.onClick = [this] { clearSaved(); };
    addAndMakeVisible (clearButton);

    referenceLabel.setColour (juce::Label::textColourId, Palette::hintText);
    addAndMakeVisible (referenceLabel);
}

LevelMatchPanel::~LevelMatchPanel()
{
    // Done here while the rows still exist and virtual calls still reach this class; in the base
    // destructor both would be gone.
    deactivate();
    // The viewport lets go of the list before the members are destroyed, as the list goes first.
    viewport.setViewedComponent (nullptr, false);
}

//==================================================================================================
void LevelMatchPanel::setEnabledChannels (const std::set<juce::String>& enabled)
{
    model.setEnabledChannels (enabled);
}

// Rereads the catalogue before rebuilding, so renamed or recoloured channels show up. The rebuild
// also stops playback and drops saved levels.
void LevelMatchPanel::refresh()
{
    loadChannels();
    rebuildChannelList();
}

// Takes a copy of the catalogue's channels. A selection change rebuilds from this copy, so
// catalogue edits stay unseen until the next call.
void LevelMatchPanel::loadChannels()
{
    channelEntries.clear();
    for (const auto& def : catalogue.channels)
        channelEntries.push_back ({ def.id, def.name, def.colour });
}

bool LevelMatchPanel::isListed (const juce::String& id) const
{
    return ! selectionArrived || model.getEnabledChannels().count (id) != 0;
}

void LevelMatchPanel::rebuildChannelList()
{
    // The audio thread reads only these two, so the rows can go once it has been told.
    playing.store (false);
    playingRow.store (-1);
    // The reference and a save under way are indices into the old rows; left alone, they could
    // name a different channel after the rebuild.
    referenceRow = -1;
    cancelSave();
    // The selector is locked while a row plays, and nothing plays from here on.
    outputBox.setEnabled (true);

    // Saved levels go with their rows; the model keeps none the screen no longer shows. A rebuild
    // with nothing saved leaves the model alone, so a list restored there before the screen had
    // any survives the screen's first rebuilds.
    const bool discardsSaved = std::any_of (rows.begin(), rows.end(), [] (const Row& r) { return r.hasSaved; });
    rows.clear();

    // Rows follow the catalogue's order, whatever the order of the enabled set.
    for (const auto& entry : channelEntries)
    {
        if (! isListed (entry.id))
            continue;

        Row row;
        row.id = entry.id;
        row.name = entry.name;
        row.colour = entry.colour;
        row.playButton = std::make_unique<juce::TextButton>();
        row.saveButton = std::make_unique<juce::TextButton> (u8 ("저장"));
        row.referenceButton = std::make_unique<juce::TextButton> (u8 ("기준"));
        LevelRows::showPlayButton (*row.playButton, false);
        row.referenceButton->setColour (juce::TextButton::buttonOnColourId, Palette::reference);

        // The handlers capture the id, not an index or a reference, because the row is moved into
        // the vector below and may move again as it grows.
        const auto id = entry.id;
        row.playButton->onClick = [this, id] { playRow (id); };
        row.saveButton->onClick = [this, id] { saveRow (id); };
        row.referenceButton->onClick = [this, id] { referenceRowClicked (id); };

        // The list shows the buttons but the row owns them. Moving a row moves only the pointers,
        // so the components registered here keep their addresses.
        list->addAndMakeVisible (*row.playButton);
        list->addAndMakeVisible (*row.saveButton);
        list->addAndMakeVisible (*row.referenceButton);
        rows.push_back (std::move (row));
    }

    // No new row has a saved level, so this sends an empty list.
    if (discardsSaved)
        publishSavedLevels();

    // Called directly because the panel's own size has not changed, yet the new buttons need
    // bounds and the list a new height.
    resized();
    list->repaint();
}

// Sends every saved row each time, in row order, not just the one that changed.
void LevelMatchPanel::publishSavedLevels()
{
    std::vector<Session::LevelReading> readings;
    for (const auto& row : rows)
        if (row.hasSaved)
            readings.push_back ({ row.id, row.name, row.savedOutput, row.savedDb });
    model.setLevelMatch (readings);
}

//==================================================================================================
void LevelMatchPanel::playRow (const juce::String& id)
{
    const int index = LevelRows::findRow (rows, id);
    if (index < 0)
        return;

    clearNotice();
    // A second click on the playing row stops it. A click on another row falls through and moves
    // the noise there without a stop in between.
    if (playing.load() && playingRow.load() == index)
    {
        stopPlayback();
        return;
    }

    if (! mayPlay())
    {
        // The click toggled the button on its way here: nothing plays, so it goes back off.
        rows[static_cast<size_t> (index)].playButton->setToggleState (false, juce::dontSendNotification);
        updatePlayButtons();
        return;
    }

    // A level read on another output is no level of this row there.
    auto& row = rows[static_cast<size_t> (index)];
    // For example, a row read at -20 dB on output 2 and now played on output 4 goes back to -120
    // until the meter holds its noise there. Its saved level stays.
    if (row.currentOutput != outputIndex.load())
        row.currentDb = -120.0f;

    // The noise needs both playing and a row of 0 or more, so from a standstill nothing sounds
    // until both stores are done.
    playingRow.store (index);
    playing.store (true);
    for (auto& r : rows)
        r.playButton->setToggleState (r.id == id, juce::dontSendNotification);

    // The level comes from the microphone, so playing a row switches it on. triggerClick works
    // through a posted message, so the microphone comes on after this method has returned.
    if (! isMicOn())
        micButton.triggerClick();

    updatePlayButtons();
}

void LevelMatchPanel::stopPlayback()
{
    LevelRows::stopRows (*this, rows);
    // Follows the stop because it reads the playing flag to unlock the output selector.
    updatePlayButtons();
    repaint();
    list->repaint();
}

void LevelMatchPanel::saveRow (const juce::String& id)
{
    // The row that plays is measured anew and kept on a later tick (keepSaved); any other row keeps
    // the level it last read, on the output it read it on. A row that has read nothing saves
    // nothing: "--" is no level to set a gain from.
    clearNotice();
    const int index = LevelRows::findRow (rows, id);
    if (startSave (index))
    {
        list->repaint();
        return;
    }

    if (index < 0)
        return;

    auto& row = rows[static_cast<size_t> (index)];
    // The same limit as levelText, so a row showing "--" cannot be saved. A refusal by the device
    // is the more useful reason and is told first.
    if (row.currentDb <= -119.0f)
    {
        const auto why = DeviceCheck::refusal (engine);
        tell (why.isNotEmpty() ? why : nothingToSaveText());
        return;
    }

    row.savedDb = row.currentDb;
    row.hasSaved = true;
    // The output is kept with the level because the selector may change before the next save.
    row.savedOutput = row.currentOutput;
    publishSavedLevels();
    repaint();
    list->repaint();
}

// Stores the result of a measured save with the output it was measured on, not the one selected
// now. The index is checked because the result arrives on a later tick. Repainting is left to
// timerCallback.
void LevelMatchPanel::keepSaved (const FinishedSave& saved)
{
    if (saved.row < 0 || saved.row >= static_cast<int> (rows.size()))
        return;

    auto& row = rows[static_cast<size_t> (saved.row)];
    row.savedDb = saved.levelDb;
    row.hasSaved = true;
    row.savedOutput = saved.output;
    publishSavedLevels();
}

void LevelMatchPanel::referenceRowClicked (const juce::String& id)
{
    const int index = LevelRows::findRow (rows, id);
    if (index < 0)
        return;

    clearNotice();
    // Clicking the reference again clears it: with row 2 as reference, a click on row 2 gives -1
    // and the loop below turns every button off. A row without a saved level may be chosen, but
    // differences appear only once it has one.
    referenceRow = referenceRow == index ? -1 : index;

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].referenceButton->setToggleState (static_cast<int> (i) == referenceRow, juce::dontSendNotification);
    repaint();
    list->repaint();
}

void LevelMatchPanel::clearSaved()
{
    clearNotice();
    // Cancelled first, or a save still counting down would put a level back after the clear.
    cancelSave();
    for (auto& row : rows)
    {
        // currentDb is left alone, so the row falls back to its last live reading instead of "--".
        row.hasSaved = false;
        row.savedDb = -120.0f;
        row.referenceButton->setToggleState (false, juce::dontSendNotification);
    }
    referenceRow = -1;
    publishSavedLevels();
    repaint();
    list->repaint();
}

void LevelMatchPanel::updatePlayButtons()
{
    LevelRows::showPlayButtons (*this, rows, false);
    outputBox.setEnabled (! playing.load());
}

void LevelMatchPanel::outputChosen()
{
    // Locked while a row plays (the box is disabled then; this keeps a change made anyway from
    // moving the row's noise to another speaker).
    if (playing.load() && playingRow.load() >= 0)
    {
        // Puts the selector back to the output in use. Without dontSendNotification this would
        // call outputChosen again.
        outputBox.setSelectedId (LevelRows::itemForOutput (outputIndex.load()), juce::dontSendNotification);
        tell (u8 ("재생 중에는 출력을 바꿀 수 없습니다 — 먼저 중지하세요."));
        return;
    }

    // The audio callback picks this up, a negative value meaning every output. Existing readings
    // are untouched; playRow compares their output when a row next starts.
    outputIndex.store (LevelRows::outputForItem (outputBox.getSelectedId()));
}

void LevelMatchPanel::releaseRows()
{
    LevelRows::stopRows (*this, rows);
}

//==================================================================================================
void LevelMatchPanel::timerCallback()
{
    // Taken before the texts and repaints below, so a finished save shows on this same tick.
    if (const auto saved = takeFinishedSave())
        keepSaved (*saved);

    // Only a meter that holds the playing row's noise alone, on its output, reads that row.
    const int row = playingRow.load();
    // Loaded once, so the output checked by meterHolds is the one stored with the level.
    const int output = outputIndex.load();
    if (playing.load() && row >= 0 && row < static_cast<int> (rows.size()) && meterHolds (row, output))
    {
        auto& r = rows[static_cast<size_t> (row)];
        // Updated even when the row has a saved level, which stays the one shown.
        r.currentDb = getMicLevelDb();
        r.currentOutput = output;
    }

    // A notice takes the reference text's place for as long as there is one.
    referenceLabel.setText (getNotice().isNotEmpty() ? getNotice() : referenceText(), juce::dontSendNotification);

    LevelRows::showMicSpectrum (engine, *chart, getSampleRate());

    list->repaint();
    repaint();
}

juce::String LevelMatchPanel::referenceText() const
{
    if (referenceRow < 0 || referenceRow >= static_cast<int> (rows.size()))
        return {};

    const auto& r = rows[static_cast<size_t> (referenceRow)];
    const float v = r.hasSaved ? r.savedDb : r.currentDb;
    return u8 ("기준: ") + r.name + "  " + LevelText::oneDecimal (v) + " dBFS";
}

//==================================================================================================
juce::String LevelMatchPanel::levelText (float db)
{
    return db <= -119.0f ? juce::String ("--") : LevelText::oneDecimal (db);
}

float LevelMatchPanel::barFillFraction (float db)
{
    // For example, -20 dB gives 40 / 60 = 0.67; -75 dB is held at 0 and +3 dB at 1.
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

float LevelMatchPanel::barFillWidth (float db, float barWidth, float trackHeight)
{
    // A visible fill is at least as wide as the track is high, so its rounded ends keep their
    // shape. On a bar 200 wide and 14 high, -58 dB would give 6.7 and is widened to 14.
    return db > noFillAtOrBelowDb ? std::max (barFillFraction (db) * barWidth, trackHeight) : 0.0f;
}

// The index must be valid. Once a level is saved, the bar and number stand still even while the
// row plays.
float LevelMatchPanel::shownLevel (int rowIndex) const
{
    const auto& r = rows[static_cast<size_t> (rowIndex)];
    return r.hasSaved ? r.savedDb : r.currentDb;
}

LevelMatchPanel::DifferenceText LevelMatchPanel::differenceText (int rowIndex) const
{
    // The countdown comes first, so it also replaces an older difference while the row is measured
    // anew.
    if (rowIndex == getSavingRow())
        return { savingText(), Palette::brightText, false, true };

    const auto& r = rows[static_cast<size_t> (rowIndex)];
    if (! r.hasSaved)
        return {};

    // The reference row is no reference to itself: it reads "저장됨", not "+0.0".
    const bool referenceUsable = referenceRow >= 0 && referenceRow < static_cast<int> (rows.size())
                              && referenceRow != rowIndex && rows[static_cast<size_t> (referenceRow)].hasSaved;

    if (! referenceUsable)
        return { u8 ("저장됨"), Palette::hintText, false };

    // Saved at -18.0 against a reference of -20.5, d is +2.5 and takes the warning colour; +0.3
    // would be good, and exactly 3.0 is already bad.
    const float d = r.savedDb - rows[static_cast<size_t> (referenceRow)].savedDb;
    const float size = std::abs (d);
    const auto colour = size < 0.5f ? Palette::good : (size < 3.0f ? Palette::warning : Palette::bad);
    return { (d >= 0.0f ? "+" : "") + LevelText::oneDecimal (d), colour, true };
}

// Cuts fixed columns off both ends and leaves the bar the rest, so the bar alone takes up a change
// in width. A row 800 wide at x 0 has its name at 30, its bar at 188 and 176 wide, then the level,
// difference and button columns.
LevelMatchPanel::RowLayout LevelMatchPanel::rowLayout (juce::Rectangle<int> row)
{
    RowLayout l;
    const int x = row.getX(), y = row.getY(), w = row.getWidth(), h = row.getHeight();
    const int inner = std::max (w - 24, 0);

    l.card = row;
    l.swatch = { x + 12, y + 12, std::min (inner, 6), std::max (h - 24, 0) };

    juce::Rectangle<int> free (x + 12 + l.swatch.getWidth(), y + 8, inner - l.swatch.getWidth(), std::max (h - 16, 0));
    takeLeft (free, 12);
    l.name = takeLeft (free, 150);
    takeLeft (free, 8);

    l.buttons = takeRight (free, 220);
    takeRight (free, 12);
    l.differenceText = takeRight (free, 88);
    l.levelText = takeRight (free, 96);
    takeRight (free, 8);
    l.bar = free;
    return l;
}

void LevelMatchPanel::drawLevelBar (juce::Graphics& g, juce::Rectangle<int> bar, float db, juce::Colour colour)
{
    // The track is at most 14 high and centred in its cell, so a taller row does not thicken it.
    const float h = static_cast<float> (std::min (bar.getHeight(), 14));
    const auto width = static_cast<float> (bar.getWidth());
    const juce::Rectangle<float> trackArea (static_cast<float> (bar.getX()), static_cast<float> (bar.getCentreY()) - h / 2.0f, width, h);

    g.setColour (Palette::trackFill);
    g.fillRoundedRectangle (trackArea, h / 2.0f);

    if (const float fill = barFillWidth (db, width, h); fill > 0.0f)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (trackArea.withWidth (fill), h / 2.0f);
    }

    // The mark at two thirds of the track is -20 dBFS on the 60 dB scale. It is drawn last to stay
    // visible over the fill, and reaches 3 px beyond the track above and below.
    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x4c)));
    g.fillRect (juce::Rectangle<float> (trackArea.getX() + width * 2.0f / 3.0f, trackArea.getY() - 3.0f, 1.0f, h + 6.0f));
}

//==================================================================================================
void LevelMatchPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void LevelMatchPanel::resized()
{
    const int a = std::max (getWidth() - 24, 0);
    const int b = std::max (getHeight() - 24, 0);
    const int t = std::min (b, 46);

    layoutTopBar ({ 12, 12, a, t }, referenceLabel);

    // The min calls here and below keep heights from going negative in a tiny window. At a height
    // of 624, b is 600, t 46, r 542 and c 128: the viewport spans 70 to 472 and the chart starts
    // at 484.
    const int gap = std::min (b - t, 12);
    const int r = b - t - gap;
    // At least 128 px: a plot of 80 px, room for three of its level labels; the rows scroll.
    const int c = std::min (r, juce::jlimit (128, 200, r / 5));
    chart->setBounds (12, b - c + 12, a, c);
    viewport.setBounds (12, t + gap + 12, a, r - c - std::min (r - c, 12));

    // The visible width leaves out the scroll bar, so the buttons at the right end are not covered
    // by it.
    const int listWidth = std::max (1, viewport.getMaximumVisibleWidth());
    // At least as tall as the viewport, and taller once the rows need scrolling.
    list->setSize (listWidth, std::max (rowPitch * static_cast<int> (rows.size()), viewport.getHeight()));

    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The same rowLayout call as in ListContent::paint, so the buttons meet the painted cells;
        // change both together. The three buttons and their gaps take 212 of the 220 px.
        auto area = rowLayout ({ 0, rowPitch * static_cast<int> (i), listWidth, rowHeight }).buttons;
        auto& row = rows[i];
        row.playButton->setBounds (takeLeft (area, 72));
        takeLeft (area, 8);
        row.saveButton->setBounds (takeLeft (area, 66));
        takeLeft (area, 8);
        row.referenceButton->setBounds (takeLeft (area, 58));
    }
}

void LevelMatchPanel::ListContent::paint (juce::Graphics& g)
{
    const auto& rows = panel.rows;
    // Loaded once, so the highlight and the bold name agree within one paint.
    const int playingIndex = panel.playingRow.load();
    const juce::Font mono (juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::bold);

    for (size_t index = 0; index < rows.size(); ++index)
    {
        const auto i = static_cast<int> (index);
        const auto& row = rows[index];
        const auto l = rowLayout ({ 0, rowPitch * i, getWidth(), rowHeight });
        const auto cardArea = l.card.toFloat();

        g.setColour (Palette::cardFill);
        g.fillRoundedRectangle (cardArea, 12.0f);

        if (i == playingIndex)
        {
            g.setColour (row.colour.withAlpha (static_cast<juce::uint8> (0x24)));
            g.fillRoundedRectangle (cardArea, 12.0f);
            g.setColour (row.colour.withAlpha (static_cast<juce::uint8> (0xb2)));
            g.drawRoundedRectangle (cardArea.reduced (0.5f), 12.0f, 1.4f);
        }

        g.setColour (row.colour);
        g.fillRoundedRectangle (l.swatch.toFloat(), 3.0f);

        g.setColour (Palette::brightText);
        g.setFont (juce::Font (15.0f, i == playingIndex || i == panel.referenceRow ? juce::Font::bold : juce::Font::plain));
        g.drawText (row.name, l.name, juce::Justification::centredLeft, true);

        if (i == panel.referenceRow)
        {
            g.setColour (Palette::accent);
            g.setFont (juce::Font (12.0f, juce::Font::bold));
            // The tag sits at the bottom of the card's lower half, below the centred name.
            // Subtracting the half from the height gives an odd pixel to the lower part.
            const int top = l.card.getY() + l.card.getHeight() / 2;
            g.drawText (u8 ("기준"), juce::Rectangle<int> (l.name.getX(), top, l.name.getWidth(), l.card.getHeight() - l.card.getHeight() / 2),
                        juce::Justification::bottomLeft, true);
        }

        // One value feeds both bar and number, so they cannot disagree. The number is bright when
        // saved and dimmer when live.
        const float v = panel.shownLevel (i);
        drawLevelBar (g, l.bar, v, row.colour);

        g.setColour (row.hasSaved ? Palette::brightText : Palette::labelText);
        g.setFont (mono);
        g.drawText (levelText (v), l.levelText, juce::Justification::centredRight, false);

        const auto diff = panel.differenceText (i);
        if (diff.isCountdown)
        {
            // The 20 s the installer waits for: as large as the levels beside it, squeezed rather
            // than cut where the column is narrow.
            g.setColour (diff.colour);
            g.setFont (juce::Font (14.0f, juce::Font::bold));
            g.drawFittedText (diff.text, l.differenceText, juce::Justification::centredRight, 1, 0.8f);
        }
        else if (diff.text.isNotEmpty())
        {
            g.setColour (diff.colour);
            g.setFont (diff.isDifference ? juce::Font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::bold)
                                         : juce::Font (12.0f));
            g.drawText (diff.text, l.differenceText, juce::Justification::centredRight, false);
        }
    }
}

void LevelMatchPanel::showRefusal (const juce::String& why)
{
    // Shown at once, but the next timer tick writes the label again, with the notice or the
    // reference text.
    referenceLabel.setText (why, juce::dontSendNotification);
}
