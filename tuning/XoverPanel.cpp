/*
 * Runs a screen on which each channel's high-pass, low-pass and parametric bands are edited, drawn
 * as a response curve and, during a preview, heard through the engine. The session model holds the
 * settings: a control's handler goes through editCurrent, which changes a copy of the whole map
 * and writes it back, and plotResponse then reads the stored result, draws it and calls
 * applyToEngine. Changes from elsewhere arrive through the subscription and reload the controls
 * without notifications, so loading does not write back. The writingSettings flag keeps the
 * screen's own writes from causing such a reload.
 */
#include "tuning/XoverPanel.h"

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Slope ids count in steps of 6 dB/oct, so id 8 is 48 dB/oct. fillSlopeBox and showSlope must
    // agree on this limit.
    constexpr int maxSlopeId = 8;

    // The bottom of the range, 0 Hz, stands for a filter that is off; showFrequencyLabel prints it
    // that way. The skew puts 1000 Hz at the middle of the track, which gives the low frequencies
    // usable travel.
    void styleFrequencySlider (juce::Slider& slider)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setRange (0.0, 20000.0, 1.0);
        slider.setSkewFactorFromMidPoint (1000.0);
        slider.setValue (0.0, juce::dontSendNotification);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 76, 24);   // "20000 Hz" with room to spare
        slider.setTextValueSuffix (" Hz");
        slider.setColour (juce::Slider::textBoxTextColourId, Palette::brightText);
        slider.setColour (juce::Slider::textBoxBackgroundColourId, Palette::secondaryFill);
        slider.setColour (juce::Slider::textBoxOutlineColourId, Palette::outline);
    }

    void fillSlopeBox (juce::ComboBox& box)
    {
        // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected". The id times 6 is
        // the slope, which comboChanged uses to turn a selection back into dB/oct.
        for (int id = 1; id <= maxSlopeId; ++id)
            box.addItem (juce::String (6 * id) + " dB/oct", id);
        // Id 4 is 24 dB/oct. It is set silently, as are the other starting values.
        box.setSelectedId (4, juce::dontSendNotification);
    }

    void fillTypeBox (juce::ComboBox& box)
    {
        box.addItem ("Linkwitz-Riley", 1);
        box.addItem ("Butterworth", 2);
        box.addItem ("Bessel", 3);
        box.setSelectedId (1, juce::dontSendNotification);
    }

    // Inverse of the 6 * id rule: a slope of 24 selects id 4, while 10 is no multiple of 6 and 54
    // lies above the last id, so both are ignored.
    void showSlope (juce::ComboBox& box, int slope)
    {
        // A slope the combo does not offer leaves its selection as it is.
        if (slope % 6 == 0 && slope >= 6 && slope <= 6 * maxSlopeId)
            box.setSelectedId (slope / 6, juce::dontSendNotification);
    }

    // Stored types count from 0 and combo ids from 1, so 0 shows id 1 and 1 shows id 2. Any other
    // value shows id 3. comboChanged goes the other way with id - 1.
    void showType (juce::ComboBox& box, int type)
    {
        box.setSelectedId (type == 0 ? 1 : (type == 1 ? 2 : 3), juce::dontSendNotification);
    }

    void styleRowSlider (juce::Slider& slider, double lo, double hi, double step, int textWidth)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setRange (lo, hi, step);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textWidth, 24);
    }

    // Each item takes its width from the left of the row, or what is left of it, reduced by 2.
    void placeCells (juce::Rectangle<int> row, std::initializer_list<std::pair<juce::Rectangle<int>*, int>> cells)
    {
        // The min keeps a narrow row from handing out more than it has. With 200 pixels and cells
        // of 90, 160 and 110, the widths before the reduction are 90, 110 and 0.
        for (const auto& [target, width] : cells)
            *target = row.removeFromLeft (std::min (width, row.getWidth())).reduced (2);
    }
}

//==================================================================================================
XoverPanel::PeqRow::PeqRow (int rowIndex) : index (rowIndex)
{
    // The index counts from 0 as the band does in the settings; the label counts from 1.
    label.setText ("PEQ" + juce::String (rowIndex + 1), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, Palette::labelText);
    label.setFont (juce::Font (9.5f));

    // JUCE sliders limit and snap a value to their range and step, so a stored band outside these
    // ranges is shown at the nearest value the slider allows.
    styleRowSlider (freqSlider, 20.0, 20000.0, 1.0, 56);
    freqSlider.setSkewFactorFromMidPoint (1000.0);
    styleRowSlider (gainSlider, -12.0, 12.0, 0.1, 48);
    styleRowSlider (qSlider, 0.3, 10.0, 0.1, 40);

    for (auto* c : std::initializer_list<juce::Component*> { &label, &freqSlider, &gainSlider, &qSlider, &deleteButton })
        addAndMakeVisible (c);
}

// Fixed positions that end at 516 + 24 = 540 pixels. layoutPEQRows keeps a row at least that wide,
// so the delete button stays inside it.
void XoverPanel::PeqRow::resized()
{
    label.setBounds (0, 0, 42, height);
    freqSlider.setBounds (44, 0, 190, height);
    gainSlider.setBounds (238, 0, 150, height);
    qSlider.setBounds (392, 0, 120, height);
    deleteButton.setBounds (516, 0, 24, height);
}

//==================================================================================================
XoverPanel::XoverPanel (AudioEngine& audioEngine, SessionModel& sessionModel)
    : channelSettings (sessionModel.getCrossovers()), engine (audioEngine), model (sessionModel)
{
    chart.setSampleRate (xoverFallbackSampleRate);
    chart.setBinCount (xoverCurveFftSize);
    chart.setDbRange (-60.0f, 10.0f);
    addAndMakeVisible (chart);

    for (auto* slider : { &hpSlider, &lpSlider })
    {
        styleFrequencySlider (*slider);
        addAndMakeVisible (slider);
    }

    hpLabel.setColour (juce::Label::textColourId, juce::Colour (0xff60a5fa));
    lpLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff87171));
    showFrequencyLabel (true, 0.0);
    showFrequencyLabel (false, 0.0);
    addAndMakeVisible (hpLabel);
    addAndMakeVisible (lpLabel);

    fillSlopeBox (hpSlopeBox);
    fillSlopeBox (lpSlopeBox);
    fillTypeBox (hpTypeBox);
    fillTypeBox (lpTypeBox);

    // The handler captures the pointer itself by value. The boxes are members, so the pointer is
    // good for as long as the handler can run.
    for (auto* box : { &hpSlopeBox, &lpSlopeBox, &hpTypeBox, &lpTypeBox })
    {
        box->onChange = [this, box] { comboChanged (*box); };
        addAndMakeVisible (box);
    }

    addBandButton.setButtonText (u8 ("+ EQ 밴드"));
    resetButton.setButtonText (u8 ("초기화"));
    linkButton.setButtonText (u8 ("L/R 연결"));
    previewButton.setButtonText (u8 ("미리듣기"));
    styleAccentButton (addBandButton);

    // The link and the preview show their flag; a click asks, the flag decides.
    for (auto* button : { &linkButton, &previewButton })
    {
        styleToggleButton (*button);
        button->setClickingTogglesState (false);
    }

    for (auto* button : { &addBandButton, &resetButton, &linkButton, &previewButton })
        addAndMakeVisible (button);

    // These fire on the user's changes and on the notifying setValue calls in resetClicked.
    // selectChannel sets the same sliders without notification and so bypasses them.
    hpSlider.onValueChange = [this] { frequencySliderMoved (true); };
    lpSlider.onValueChange = [this] { frequencySliderMoved (false); };
    resetButton.onClick = [this] { resetClicked(); };
    linkButton.onClick = [this] { linkClicked(); };
    addBandButton.onClick = [this] { addBandClicked(); };
    previewButton.onClick = [this] { previewClicked(); };

    // The false leaves ownership with this class: peqRowsHolder is a member and must not be
    // deleted by the viewport.
    peqViewport.setViewedComponent (&peqRowsHolder, false);
    peqViewport.setScrollBarsShown (true, false, false, false);
    // layoutPEQRows keeps this width while no channel is current; 544 is also its minimum once one
    // is.
    peqRowsHolder.setSize (544, 4);
    addAndMakeVisible (peqViewport);

    // Runs before the subscription is made, so a write of missing entries or a first selection
    // here does not come back as a change to show.
    rebuildChannelButtons();

    // This screen's own edits are on screen already; settings restored elsewhere reload the
    // current channel's controls.
    subscription = model.subscribe ({ SessionModel::Part::crossovers, SessionModel::Part::enabledChannels },
                                    [this] (SessionModel::Part part)
                                    {
                                        // A change of the enabled channels only affects which
                                        // buttons show, and possibly the selection. A crossover
                                        // change reloads the controls unless this screen is
                                        // writing it, because a reload rebuilds the band rows and
                                        // would take away a slider in the middle of a drag.
                                        if (part == SessionModel::Part::enabledChannels)
                                            showEnabledChannels();
                                        else if (! writingSettings && currentChannel.isNotEmpty())
                                            selectChannel (currentChannel);
                                    });
}

XoverPanel::~XoverPanel()
{
    // The engine outlives the screen: what the preview switched on must not keep playing.
    deactivate();
    // Members are destroyed in reverse order of declaration, so peqRowsHolder goes before
    // peqViewport. Detaching it first means the viewport no longer refers to it by then.
    peqViewport.setViewedComponent (nullptr, false);
}

//==================================================================================================
XoverPanel::Settings XoverPanel::settingsOf (const juce::String& id) const
{
    // find is used rather than operator[], since reading must not add an entry and the map is
    // const here.
    const auto found = channelSettings.find (id);
    return found != channelSettings.end() ? found->second : Settings {};
}

// The flag is up only while setCrossovers runs, so it hides the notifications that arrive before
// that call returns. The scoped setter restores the earlier value on every way out.
void XoverPanel::writeSettings (const XoverSettingsMap& settings)
{
    const juce::ScopedValueSetter<bool> own (writingSettings, true);
    model.setCrossovers (settings);
}

void XoverPanel::setSettings (const juce::String& id, const Settings& settings)
{
    // channelSettings is a read-only view of the model's map, so the change is made on a copy and
    // the whole map handed back.
    auto all = channelSettings;
    all[id] = settings;
    model.setCrossovers (all);   // not as the screen's own edit: the notice shows it
}

void XoverPanel::editCurrent (const std::function<void (Settings&)>& change, bool crossoverChanged)
{
    if (currentChannel.isEmpty())
        return;

    // The order matters: the edit comes first and copyToPair second, so the linked channel takes
    // the new values. Both land in one map and go to the model in a single write.
    auto settings = channelSettings;
    change (settings[currentChannel]);

    if (crossoverChanged)
        copyToPair (settings);

    writeSettings (settings);
}

void XoverPanel::rebuildChannelButtons()
{
    // The buttons and the ids are cleared together because the loops elsewhere use one index for
    // both lists.
    channelButtons.clear();
    channelIds.clear();

    // Missing entries are gathered in a copy and written once after the loop, and only if there
    // were any.
    auto settings = channelSettings;
    bool added = false;

    for (const auto& channel : ChannelCatalogue::instance().channels)
    {
        channelIds.push_back (channel.id);

        auto* button = channelButtons.add (new juce::TextButton (channel.name));
        button->setClickingTogglesState (false);
        button->setColour (juce::TextButton::buttonOnColourId, Palette::accent);
        // A few buttons share the column's height; the look's round ends would make them ovals.
        button->getProperties().set ("cornerRadius", 6.0);
        // A rebuild that does not select again still shows which channel is current.
        button->setToggleState (channel.id == currentChannel, juce::dontSendNotification);
        button->onClick = [this, id = channel.id] { selectChannel (id); };
        addAndMakeVisible (button);

        // try_emplace leaves an existing entry alone. It must stand on the left of the ||: with
        // added first, the short circuit would skip the insertion for the channels after the first
        // new one.
        added = settings.try_emplace (channel.id).second || added;
    }

    if (added)
        writeSettings (settings);

    // With a selection of enabled channels in force, showEnabledChannels takes over. It picks a
    // visible channel if the current one is hidden, and does the layout.
    if (! model.getEnabledChannels().empty())
    {
        showEnabledChannels();
        return;
    }

    if (! channelIds.empty())
    {
        // Keeps the current channel if the catalogue still has it, and otherwise falls back to the
        // first.
        const bool stillThere = std::find (channelIds.begin(), channelIds.end(), currentChannel) != channelIds.end();
        selectChannel (stillThere ? currentChannel : channelIds.front());
    }

    resized();
}

void XoverPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    model.setEnabledChannels (ids);
}

void XoverPanel::showEnabledChannels()
{
    const auto& ids = model.getEnabledChannels();

    for (size_t i = 0; i < channelIds.size(); ++i)
        channelButtons.getUnchecked (static_cast<int> (i))->setVisible (ids.empty() || ids.count (channelIds[i]) > 0);

    // An empty currentChannel is not in the set either, so this also makes the first selection. If
    // no catalogue channel is in the set, the loop finds no visible button and the current channel
    // stays.
    if (! ids.empty() && ids.count (currentChannel) == 0)
    {
        for (size_t i = 0; i < channelIds.size(); ++i)
            if (channelButtons.getUnchecked (static_cast<int> (i))->isVisible())
            {
                selectChannel (channelIds[i]);
                break;
            }
    }

    // The number of visible buttons sets their height, so a change of visibility needs a new
    // layout.
    resized();
}

void XoverPanel::selectChannel (const juce::String& id)
{
    // The id may be currentChannel itself, as when the subscription reloads it; assigning a string
    // to itself leaves it unchanged.
    currentChannel = id;

    for (size_t i = 0; i < channelIds.size(); ++i)
        channelButtons.getUnchecked (static_cast<int> (i))->setToggleState (channelIds[i] == id, juce::dontSendNotification);

    const auto s = settingsOf (id);
    // The controls are set without notifications. Otherwise each would run its handler and write a
    // partly loaded channel back to the model.
    hpSlider.setValue (s.hpfHz, juce::dontSendNotification);
    lpSlider.setValue (s.lpfHz, juce::dontSendNotification);
    showFrequencyLabel (true, s.hpfHz);
    showFrequencyLabel (false, s.lpfHz);
    showSlope (hpSlopeBox, s.hpfSlope);
    showSlope (lpSlopeBox, s.lpfSlope);
    showType (hpTypeBox, s.hpfType);
    showType (lpTypeBox, s.lpfType);

    // Only the button follows the channel. linkOn keeps its value across selections, and
    // copyToPair checks for a pair again on its own.
    const auto* def = ChannelCatalogue::instance().findById (id);
    linkButton.setEnabled (def != nullptr && def->pairId.isNotEmpty());

    rebuildPEQRows();
    plotResponse();
}

bool XoverPanel::getBand (const juce::String& channelId, ChannelTarget::Band& out) const
{
    return crossoverBandOf (channelSettings, channelId, out);
}

//==================================================================================================
void XoverPanel::showFrequencyLabel (bool highPass, double hz)
{
    const auto text = hz <= 0.0 ? u8 ("끔") : LevelText::hertz (hz);
    (highPass ? hpLabel : lpLabel).setText ((highPass ? "HPF: " : "LPF: ") + text, juce::dontSendNotification);
}

// The label follows the slider even without a current channel; the model is written only with one.
// The value is captured as a float, and true lets a linked pair take it.
void XoverPanel::frequencySliderMoved (bool highPass)
{
    auto& slider = highPass ? hpSlider : lpSlider;
    showFrequencyLabel (highPass, slider.getValue());

    if (currentChannel.isEmpty())
        return;

    const auto hz = static_cast<float> (slider.getValue());
    editCurrent ([highPass, hz] (Settings& s) { (highPass ? s.hpfHz : s.lpfHz) = hz; }, true);
    plotResponse();
}

// The four boxes share this handler and are told apart by address. Slope id 4 stores 24, type id 2
// stores 1.
void XoverPanel::comboChanged (juce::ComboBox& box)
{
    if (currentChannel.isEmpty())
        return;

    const auto id = box.getSelectedId();
    editCurrent ([this, &box, id] (Settings& s)
                 {
                     if (&box == &hpSlopeBox)
                         s.hpfSlope = 6 * id;
                     else if (&box == &lpSlopeBox)
                         s.lpfSlope = 6 * id;
                     else if (&box == &hpTypeBox)
                         s.hpfType = id - 1;
                     else
                         s.lpfType = id - 1;
                 },
                 true);
    plotResponse();
}

void XoverPanel::resetClicked()
{
    if (currentChannel.isEmpty())
        return;

    // Replaces the whole entry, parametric bands included. With the link on, the pair takes the
    // reset crossover but keeps its own bands.
    editCurrent ([] (Settings& s) { s = Settings {}; }, true);
    // The sliders' own handlers rewrite the labels when their values change.
    hpSlider.setValue (0.0, juce::sendNotificationAsync);
    lpSlider.setValue (0.0, juce::sendNotificationAsync);
    // Set silently, so comboChanged does not run: type id 1 is Linkwitz-Riley and slope id 4 is 24
    // dB/oct.
    hpTypeBox.setSelectedId (1, juce::dontSendNotification);
    lpTypeBox.setSelectedId (1, juce::dontSendNotification);
    hpSlopeBox.setSelectedId (4, juce::dontSendNotification);
    lpSlopeBox.setSelectedId (4, juce::dontSendNotification);
    rebuildPEQRows();
    // The curve is computed from the model, not from the sliders, so it need not wait for their
    // asynchronous handlers.
    plotResponse();
}

// Switching the link on copies at once from the current channel to its pair. Switching it off
// leaves both as they are.
void XoverPanel::linkClicked()
{
    linkOn = ! linkOn;
    linkButton.setToggleState (linkOn, juce::dontSendNotification);

    if (linkOn)
        syncLinkedPair();
}

void XoverPanel::syncLinkedPair()
{
    auto settings = channelSettings;

    if (copyToPair (settings))
        writeSettings (settings);
}

// Works on the caller's copy of the map and reports whether a pair was written, so the caller can
// skip a needless model write. The fields are copied one by one to leave the pair's parametric
// bands alone.
bool XoverPanel::copyToPair (XoverSettingsMap& settings) const
{
    if (! linkOn || currentChannel.isEmpty())
        return false;

    const auto* def = ChannelCatalogue::instance().findById (currentChannel);

    if (def == nullptr || def->pairId.isEmpty())
        return false;

    // Taken by value, so the entry that the next operator[] may insert has no bearing on it.
    const auto source = settings[currentChannel];
    auto& pair = settings[def->pairId];
    pair.hpfHz = source.hpfHz;
    pair.hpfSlope = source.hpfSlope;
    pair.hpfType = source.hpfType;
    pair.lpfHz = source.lpfHz;
    pair.lpfSlope = source.lpfSlope;
    pair.lpfType = source.lpfType;
    return true;
}

void XoverPanel::addBandClicked()
{
    if (currentChannel.isEmpty())
        return;

    // A new band starts at 1000 Hz, 0 dB and Q 1. Bands are not part of what a linked pair shares,
    // hence the false.
    editCurrent ([] (Settings& s) { s.peq.push_back ({ 1000.0f, 0.0f, 1.0f }); }, false);
    rebuildPEQRows();
    plotResponse();
}

// The index must exist both in the stored bands and among the rows. All three values are read from
// the row, so moving one slider also stores the other two as they are shown. The rows are not
// rebuilt, because the slider may still be in a drag.
void XoverPanel::rowEdited (int index)
{
    if (currentChannel.isEmpty() || index < 0 || index >= static_cast<int> (settingsOf (currentChannel).peq.size())
        || index >= peqRows.size())
        return;

    const auto& row = *peqRows.getUnchecked (index);
    const PeqBand band { static_cast<float> (row.freqSlider.getValue()), static_cast<float> (row.gainSlider.getValue()),
                         static_cast<float> (row.qSlider.getValue()) };
    editCurrent ([index, band] (Settings& s) { s.peq[static_cast<size_t> (index)] = band; }, false);
    plotResponse();
}

void XoverPanel::rowDeleted (int index)
{
    if (currentChannel.isEmpty() || index < 0 || index >= static_cast<int> (settingsOf (currentChannel).peq.size()))
        return;

    // Erasing moves the later bands down by one: of bands 0, 1 and 2, deleting 1 turns 2 into 1.
    // The rebuild that follows gives each row its new index.
    editCurrent ([index] (Settings& s) { s.peq.erase (s.peq.begin() + index); }, false);
    rebuildPEQRows();
    plotResponse();
}

//==================================================================================================
void XoverPanel::rebuildPEQRows()
{
    for (int i = 0; i < peqRows.size(); ++i)
    {
        auto* row = peqRows.getUnchecked (i);
        peqRowsHolder.removeChildComponent (row);
        // A retired row lives on for a while with an index that may now belong to another band, so
        // its handlers are removed.
        row->freqSlider.onValueChange = nullptr;
        row->gainSlider.onValueChange = nullptr;
        row->qSlider.onValueChange = nullptr;
        row->deleteButton.onClick = nullptr;
        retiredRows.add (row);
    }

    // The false clears the list without deleting. retiredRows has owned the rows since the loop
    // above.
    peqRows.clear (false);

    // The SafePointer turns null if the panel is deleted before the message arrives; the rows then
    // go with retiredRows. After several rebuilds in a row, the first message empties the list and
    // the later ones find nothing.
    if (! retiredRows.isEmpty())
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<XoverPanel> (this)]
                                         {
                                             if (auto* self = safe.getComponent())
                                                 self->retiredRows.clear();
                                         });

    if (currentChannel.isNotEmpty())
    {
        const auto s = settingsOf (currentChannel);

        for (size_t i = 0; i < s.peq.size(); ++i)
        {
            const auto index = static_cast<int> (i);
            const auto& band = s.peq[i];
            auto* row = peqRows.add (new PeqRow (index));
            row->freqSlider.setValue (band.freqHz, juce::dontSendNotification);
            row->gainSlider.setValue (band.gainDb, juce::dontSendNotification);
            row->qSlider.setValue (band.q, juce::dontSendNotification);

            // Attached after the values are set, and with the index by value, so filling a row
            // does not count as an edit.
            for (auto* slider : { &row->freqSlider, &row->gainSlider, &row->qSlider })
                slider->onValueChange = [this, index] { rowEdited (index); };

            row->deleteButton.onClick = [this, index] { rowDeleted (index); };
            peqRowsHolder.addAndMakeVisible (row);
        }
    }

    layoutPEQRows();
}

void XoverPanel::layoutPEQRows()
{
    // Rows are only moved here, never rebuilt: a layout can come while a row's slider is dragged.
    if (currentChannel.isEmpty())
    {
        peqRowsHolder.setSize (peqRowsHolder.getWidth(), 4);
        return;
    }

    const auto width = std::max (peqViewport.getWidth(), 544);
    // Each row takes 24 pixels and a gap of 2. Three rows lie at 2, 28 and 54 and need a holder of
    // 2 + 26 * 3 = 80.
    peqRowsHolder.setSize (width, std::max (4, 2 + 26 * peqRows.size()));

    for (int i = 0; i < peqRows.size(); ++i)
        peqRows.getUnchecked (i)->setBounds (2, 2 + 26 * i, std::max (width - 4, 400), PeqRow::height);
}

//==================================================================================================
void XoverPanel::plotResponse()
{
    if (currentChannel.isEmpty())
        return;

    // The engine may report no rate yet; the curve then uses the fallback rate, and so does the
    // chart's axis.
    const auto rate = engine.getSampleRate();
    const auto fs = rate > 0.0 ? rate : xoverFallbackSampleRate;
    crossoverResponseCurve (settingsOf (currentChannel), fs, curveFreqs, curveDb);

    chart.setSampleRate (fs);
    chart.setSpectrum (0, curveDb, Palette::accent, u8 ("필터 응답"));

    // Edits that change the filters end in plotResponse, so this one call keeps a running preview
    // up to date.
    applyToEngine();

    if (onResponseChanged)
        onResponseChanged (curveFreqs, curveDb);
}

void XoverPanel::applyToEngine()
{
    if (! previewOn || currentChannel.isEmpty())
        return;

    const auto s = settingsOf (currentChannel);
    engine.setCrossover (s.hpfHz, s.hpfSlope, s.hpfType, s.lpfHz, s.lpfSlope, s.lpfType, s.peq);
}

void XoverPanel::previewClicked()
{
    if (previewOn)
    {
        deactivate();
        return;
    }

    // Must be set before applyToEngine below, which does nothing while the flag is off.
    previewOn = true;
    previewButton.setToggleState (true, juce::dontSendNotification);
    previewButton.setButtonText (u8 ("미리듣기: 켬"));
    engine.setCrossoverEnabled (true);
    // Read before startOutput, to remember whether the preview itself turned the output on.
    // deactivate stops the output only in that case and leaves alone what was already playing.
    previewStartedOutput = ! engine.isOutputOn();

    if (previewStartedOutput)
        engine.startOutput (AudioEngine::pinkNoise);

    applyToEngine();
}

// May be called repeatedly: with the preview off it returns at once, which the destructor relies
// on.
void XoverPanel::deactivate()
{
    if (! previewOn)
        return;

    previewOn = false;
    previewButton.setToggleState (false, juce::dontSendNotification);
    previewButton.setButtonText (u8 ("미리듣기"));
    engine.setCrossoverEnabled (false);

    if (previewStartedOutput)
    {
        engine.stopOutput();
        previewStartedOutput = false;
    }
}

//==================================================================================================
void XoverPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void XoverPanel::resized()
{
    // Hidden buttons take no slot, so the layout is asked for the visible ones and next advances
    // only on those.
    int showing = 0;

    for (auto* button : channelButtons)
        if (button->isVisible())
            ++showing;

    const auto layout = computeLayout (getWidth(), getHeight(), channelButtons.size(), showing);

    size_t next = 0;
    for (auto* button : channelButtons)
        if (button->isVisible() && next < layout.channelButtons.size())
            button->setBounds (layout.channelButtons[next++]);

    chart.setBounds (layout.chart);
    hpLabel.setBounds (layout.hpLabel);
    hpSlider.setBounds (layout.hpSlider);
    hpSlopeBox.setBounds (layout.hpSlope);
    hpTypeBox.setBounds (layout.hpType);
    lpLabel.setBounds (layout.lpLabel);
    lpSlider.setBounds (layout.lpSlider);
    lpSlopeBox.setBounds (layout.lpSlope);
    lpTypeBox.setBounds (layout.lpType);
    resetButton.setBounds (layout.resetButton);
    addBandButton.setBounds (layout.addBandButton);
    previewButton.setBounds (layout.previewButton);
    linkButton.setBounds (layout.linkButton);
    peqViewport.setBounds (layout.peqViewport);

    // Comes after the viewport has its bounds, since the row width is taken from the viewport.
    layoutPEQRows();
}

XoverPanel::Layout XoverPanel::computeLayout (int width, int height, int numButtons, int numShowingButtons)
{
    Layout l;
    auto work = juce::Rectangle<int> (0, 0, width, height).reduced (6);

    l.buttonColumn = work.removeFromLeft (140);
    const auto slots = numShowingButtons > 0 ? numShowingButtons : numButtons;

    if (slots > 0)
    {
        // Buttons share the column evenly but get at least 24 pixels. In a column of 588, eight
        // get 73 each. With 30 the share would be 19, so 24 get the minimum, the next takes the
        // remaining 12 and the others come out empty.
        const auto slotHeight = std::max (24, l.buttonColumn.getHeight() / slots);
        auto column = l.buttonColumn;

        for (int i = 0; i < numShowingButtons; ++i)
            l.channelButtons.push_back (column.removeFromTop (std::min (slotHeight, column.getHeight())).reduced (1));
    }

    work.removeFromLeft (4);
    // The block's 220 pixels hold three control rows of 34 and a gap of 2, which leaves 116 for
    // the band list. The chart takes what remains above.
    l.block = work.removeFromBottom (220);
    l.chart = work;

    auto block = l.block;
    placeCells (block.removeFromTop (34), { { &l.hpLabel, 90 }, { &l.hpSlider, 160 }, { &l.hpSlope, 110 }, { &l.hpType, 130 } });
    placeCells (block.removeFromTop (34), { { &l.lpLabel, 90 }, { &l.lpSlider, 160 }, { &l.lpSlope, 110 }, { &l.lpType, 130 } });
    placeCells (block.removeFromTop (34), { { &l.resetButton, 80 }, { &l.addBandButton, 100 }, { &l.previewButton, 100 },
                                            { &l.linkButton, 100 } });
    block.removeFromTop (2);
    l.peqViewport = block;
    return l;
}
