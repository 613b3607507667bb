/*
 * The screen plays pink noise through the chosen channels, averages the microphone's spectrum and
 * shows how close it comes to the target. Changes in the model and on the controls pass through
 * the handlers to updateScore, which packs the current state into a request; the worker scores it,
 * and showOutcome fills the chart, the dial, the labels and the advice card. The selection ties
 * the state together: live averages and target adjustments are both filed under its key. While
 * noise runs, the timer collects ambient frames first and then spectrum frames, and a changed
 * selection ends the run. Placement comes from computeLayout for both the widgets and the painted
 * cards, so the two agree.
 */
#include "tuning/ChannelTargetPanel.h"

#include "core/DeviceCheck.h"
#include "core/LevelText.h"
#include "core/SpectrumAnalyser.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"
#include "tuning/xover/XoverAnalysis.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Below this width the advice card would cut its rows to nothing.
    constexpr int minAdviceWidth = 201;

    // The control row at its roomy widths: 150 + 8 + 100 + 8 + 110 + 12 + 36 + 160 + 8 + 36 + 200 + 8 + 180.
    constexpr int roomyControlRowWidth = 1016;

    // The advice card's line for a selection whose name does not fit beside the title.
    constexpr int adviceNameLine = 16;

    // The rows under the group strip at their full heights: a card that holds the advice whole
    // (margins 24, title 26, the selection's own line, hint 22, gap 8, five suggestions of 34) and
    // the gaps, controls, info and status lines the layout keeps under it (166, with an 18 px unit line).
    constexpr int hintRows = 30 + 12;
    // The card part comes to 266 and the whole to 432. The 166 are 12 gap, 46 controls, 12 gap, 22
    // info, 8 gap, 40 status, 8 gap and 18 unit line, so a row changed in computeLayout must be
    // changed here too.
    constexpr int cardAndBelow = (24 + 26 + adviceNameLine + 22 + 8 + 5 * 34) + 166;

    void styleLabel (juce::Label& label, float height, bool bold, juce::Colour colour)
    {
        label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (juce::Justification::centredLeft);
    }

    // Rows off the top of what is left; none taller than what is left.
    struct Rows
    {
        // The top of the next row, and the height not yet handed out.
        int y = 0, left = 0;
        // Returns the top of the row and moves past it. With 20 px left, a request for 30 advances
        // by 20 and the rows after it get height 0.
        int take (int h)
        {
            const int taken = std::max (0, std::min (h, left));
            const int top = y;
            y += taken;
            left -= taken;
            return top;
        }
        // The height that take would hand out now. It must be asked before take, which lowers what
        // is left.
        int took (int h) { return std::max (0, std::min (h, left)); }
    };
}

//==================================================================================================
ChannelTargetPanel::ChannelTargetPanel (AudioEngine& e, SessionModel& m, ChannelCatalogue& c)
    : engine (e), model (m), catalogue (c)
{
    // False leaves ownership with the panel: content is a member, and the viewport must not delete
    // it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    chart = std::make_unique<SpectrumDisplay>();
    chart->setDbRange (-60.0f, 15.0f);
    content.addAndMakeVisible (*chart);
    gauge = std::make_unique<HarmanGaugeComponent>();
    content.addAndMakeVisible (*gauge);

    styleLabel (hintLabel, 16.0f, false, Palette::labelText);
    hintLabel.setText (u8 ("채널을 눌러 고르세요. 두 개 이상 고르면 함께 울려서 잽니다. 고른 뒤 핑크노이즈를 재생하면 목표에 얼마나 가까운지 점수로 나옵니다."),
                       juce::dontSendNotification);
    styleLabel (infoLabel, 12.0f, false, Palette::hintText);
    styleLabel (statusLabel, 16.0f, false, Palette::hintText);
    styleLabel (unitLabel, 16.0f, true, Palette::labelText);
    for (auto* l : { &hintLabel, &infoLabel, &statusLabel, &unitLabel })
        content.addAndMakeVisible (*l);

    // The ids stand for tilts: 1 for 0, 2 for +1 and 3 for -1 dB per octave. styleChosen and
    // selectionChanged translate in opposite directions, so a new entry needs both.
    styleBox.addItem (u8 ("기본"), 1);
    styleBox.addItem (u8 ("밝게 (+1dB/oct)"), 2);
    styleBox.addItem (u8 ("부드럽게 (-1dB/oct)"), 3);
    styleBox.setSelectedId (1, juce::dontSendNotification);
    styleBox.onChange = [this] { styleChosen(); };

    // Id 1 is all outputs and id n + 1 is output n. The stored index counts from 0, so "출력: 3" has
    // id 4 and index 2; all outputs is index -1.
    outputBox.addItem (u8 ("출력: 전체"), 1);
    for (int n = 1; n <= 8; ++n)
        outputBox.addItem (u8 ("출력: ") + juce::String (n), n + 1);
    outputBox.setSelectedId (1, juce::dontSendNotification);
    outputBox.setTooltip (outputChoiceTooltip());
    outputBox.onChange = [this] { outputChosen(); };

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setRange (-20.0, 20.0, 0.5);
    levelSlider.setValue (0.0, juce::dontSendNotification);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 28);
    levelSlider.setTextValueSuffix (" dB");
    levelSlider.onValueChange = [this] { levelMoved(); };

    styleCaption.setText (u8 ("성향"), juce::dontSendNotification);
    levelCaption.setText (u8 ("레벨"), juce::dontSendNotification);
    styleLabel (styleCaption, 12.0f, false, Palette::hintText);
    styleLabel (levelCaption, 12.0f, false, Palette::hintText);

    playButton.setButtonText (u8 ("핑크노이즈 재생"));
    styleToggleButton (playButton);
    // The state read here is the one after the click, so on means start. startPinkNoise puts the
    // button back when it cannot start.
    playButton.onClick = [this] { playButton.getToggleState() ? startPinkNoise() : stopPinkNoise(); };
    clearButton.setButtonText (u8 ("선택 해제"));
    clearButton.onClick = [this] { clearSelection(); };
    applyButton.setButtonText (u8 ("실시간 보정에 적용"));
    styleAccentButton (applyButton);
    applyButton.onClick = [this] { applyPressed(); };

    for (juce::Component* comp : std::initializer_list<juce::Component*> { &styleBox, &outputBox, &levelSlider, &styleCaption,
                                                                           &levelCaption, &playButton, &clearButton, &applyButton })
        content.addAndMakeVisible (comp);

    // Only the first two parts can change which channels are shown. Crossovers and the applied
    // target alter the judgement alone, so they rescore without rebuilding, which would stop
    // running noise.
    subscription = model.subscribe ({ SessionModel::Part::enabledChannels, SessionModel::Part::results,
                                      SessionModel::Part::crossovers, SessionModel::Part::appliedTarget },
                                    [this] (SessionModel::Part part)
                                    {
                                        if (part == SessionModel::Part::enabledChannels)
                                            rebuildChannels();
                                        else if (part == SessionModel::Part::results)
                                            refreshMeasured();
                                        else
                                            updateScore();
                                    });

    // A model that already holds a selection or results shows its channels at once.
    measured = std::make_shared<const std::vector<Measured>> (ChTarget::measuredFrom (model.shareResults()));
    if (! model.getEnabledChannels().empty() || ! measured->empty())
        rebuildChannels();
}

// The device manager keeps a plain pointer to the panel while callbackAdded is true, so the
// callback must come off before noise and the other members are destroyed.
ChannelTargetPanel::~ChannelTargetPanel()
{
    // Only the audio and the timer stop here: nothing is left to show a rescore.
    stopMeasurement (false);
}

//==================================================================================================
void ChannelTargetPanel::setTarget (const std::vector<float>& freqs, const std::vector<float>& db)
{
    // The panel keeps no copy of the target. updateScore reads it from the model, and the
    // subscription asks for the rescore.
    model.setAppliedTarget ({ freqs, db });
}

// Writes to the model alone; the buttons follow through the subscription, the same way as when
// another part of the program changes the set.
void ChannelTargetPanel::setEnabledChannels (const std::set<juce::String>& enabled)
{
    model.setEnabledChannels (enabled);
}

void ChannelTargetPanel::refreshMeasured()
{
    // A new vector replaces the old one instead of being edited in place, so whoever still holds
    // the earlier pointer goes on reading unchanged data.
    measured = std::make_shared<const std::vector<Measured>> (ChTarget::measuredFrom (model.shareResults()));
    rebuildChannels();
}

// The cancel has to come before the stop: stopMeasurement (true) submits a score of its own, which
// would otherwise be dropped along with the older ones.
void ChannelTargetPanel::deactivate()
{
    // What was asked for before leaving is not shown; the stopped state below is.
    scoreWorker.cancel();
    if (noise.running.load() || callbackAdded)
        stopMeasurement (true);
}

//==================================================================================================
void ChannelTargetPanel::rebuildChannels()
{
    // The chosen outputs live only in channelList, which is about to be cleared, so they are
    // carried over by id. A channel that drops out of the list loses its choice and comes back
    // with -1.
    std::map<juce::String, int> outputs;
    for (const auto& c : channelList)
        outputs[c.id] = c.outputIndex;
    channelList.clear();

    // A channel is shown when it is enabled or has a result. The set keeps one entry for an id
    // that is both.
    auto shown = model.getEnabledChannels();
    for (const auto& m : *measured)
        shown.insert (m.id);

    // Channels that are no longer shown leave the selection, since they would have no button to
    // deselect them with. erase returns the next iterator, which keeps the loop valid.
    for (auto it = selection.begin(); it != selection.end();)
        it = shown.count (*it) > 0 ? std::next (it) : selection.erase (it);

    channelButtons.clear();
    groupBoxes.clear();
    stripHeight = 0;

    // -1 stands for all outputs and is what a channel new to the list starts with.
    auto outputOf = [&outputs] (const juce::String& id)
    {
        const auto it = outputs.find (id);
        return it != outputs.end() ? it->second : -1;
    };

    // The ids that found a catalogue group; whatever is shown but not in here goes into the extra
    // box at the end.
    std::set<juce::String> placed;
    // The button's own state is only a picture of selection. The toggle's flag is ignored:
    // toggleChannel flips the set, and selectionChanged then writes every button's state back from
    // it.
    auto addButton = [this] (ChannelGroupBox& box, const juce::String& id, const juce::String& name,
                             juce::uint32 colour, const juce::String& bandLabel)
    {
        auto* button = channelButtons.add (new ChannelBtn (id, name, juce::Colour (colour), bandLabel));
        button->on = selection.count (id) > 0;
        button->repaint();
        button->onToggle = [this] (const juce::String& toggled, bool) { toggleChannel (toggled); };
        box.addChannel (button);
    };

    for (const auto& group : catalogue.getGroups())
    {
        std::vector<const ChannelDef*> inGroup;
        for (const auto& def : group.channels)
            if (shown.count (def.id) > 0)
                inGroup.push_back (&def);
        // A group with no shown channel gets no box, so the strip's width is divided among the
        // boxes that hold something.
        if (inGroup.empty())
            continue;

        auto* box = groupBoxes.add (new ChannelGroupBox (group));
        content.addAndMakeVisible (box);
        for (const auto* def : inGroup)
        {
            channelList.push_back ({ def->id, def->name, def->colour.getARGB(), outputOf (def->id) });
            addButton (*box, def->id, def->name, def->colour.getARGB(), def->bandLabel);
            placed.insert (def->id);
        }
        // The tallest box sets the strip's height: 36 px plus 44 for each channel, so three
        // channels need 168.
        stripHeight = std::max (stripHeight, static_cast<int> (inGroup.size()) * 44 + 36);
    }

    // placed only ever receives ids found in shown, so a smaller count means that at least one
    // shown id is in no catalogue group.
    if (placed.size() < shown.size())
    {
        auto* box = groupBoxes.add (new ChannelGroupBox (ChannelGroupDef { u8 ("기타"), {} }));
        content.addAndMakeVisible (box);
        int count = 0;
        for (const auto& id : shown)
        {
            if (placed.count (id) > 0)
                continue;
            // The palette's trace colour stands in for a channel that is enabled but has no
            // result. With several results under one id the last one's colour wins.
            juce::uint32 colour = Palette::trace.getARGB();
            for (const auto& m : *measured)
                if (m.id == id)
                    colour = m.colour;
            const auto name = channelDisplayName (id, {}, catalogue);
            channelList.push_back ({ id, name, colour, outputOf (id) });
            addButton (*box, id, name, colour, {});
            ++count;
        }
        stripHeight = std::max (stripHeight, count * 44 + 36);
    }

    // An empty selection falls back to the first channel in catalogue order, so a rebuild after
    // clearing the selection selects that channel again.
    if (selection.empty() && ! channelList.empty())
        selection.insert (channelList.front().id);

    // selectionChanged stops running noise, so every rebuild ends a measurement, also one caused
    // by new results. resized comes last because it needs the new boxes and stripHeight.
    selectionChanged();
    resized();
}

void ChannelTargetPanel::toggleChannel (const juce::String& id)
{
    // erase returns how many entries it removed: 0 means the channel was not selected, so this
    // press selects it.
    if (selection.erase (id) == 0)
        selection.insert (id);
    selectionChanged();
}

void ChannelTargetPanel::clearSelection()
{
    selection.clear();
    selectionChanged();
}

void ChannelTargetPanel::selectionChanged()
{
    // The timer files frames under the key of the current selection. If the noise ran on, frames
    // taken for the former channels would be averaged into the new selection's entry.
    if (noise.running.load())
        stopMeasurement (true);

    const auto key = ChTarget::selectionKey (selection);
    // find rather than the index operator, so that merely selecting channels does not create an
    // adjustment entry.
    const auto it = adjustments.find (key);
    const auto adjust = it != adjustments.end() ? it->second : TargetAdjust {};
    // The tilt is turned back into its item id, with 0.5 as the divide between the stored values
    // -1, 0 and +1. Both controls are set without notification; otherwise restoring them would run
    // styleChosen and levelMoved as if the user had moved them.
    styleBox.setSelectedId (adjust.tiltDbPerOct > 0.5f ? 2 : adjust.tiltDbPerOct < -0.5f ? 3 : 1, juce::dontSendNotification);
    levelSlider.setValue (static_cast<double> (adjust.levelDb), juce::dontSendNotification);

    for (auto* button : channelButtons)
    {
        button->on = selection.count (button->id) > 0;
        button->repaint();
    }

    // An output can be chosen for one channel at a time. With several selected the box is only a
    // summary.
    outputBox.setEnabled (selection.size() == 1);
    if (selection.size() == 1)
    {
        int index = -1;
        for (const auto& c : channelList)
            if (c.id == *selection.begin())
                index = c.outputIndex;
        outputBox.setSelectedId (index >= 0 ? index + 2 : 1, juce::dontSendNotification);
    }
    else if (selection.size() > 1)
    {
        // Counts the selected channels that have an output of their own: three selected, two of
        // them assigned, reads "출력 2개". With none assigned the text is the one for all outputs.
        int n = 0;
        for (const auto& c : channelList)
            if (selection.count (c.id) > 0 && c.outputIndex >= 0)
                ++n;
        outputBox.setText (n > 0 ? u8 ("출력 ") + juce::String (n) + u8 ("개") : u8 ("출력: 전체"), juce::dontSendNotification);
    }

    // The mask is derived from channelList and selection, so it has to be stored again whenever
    // either changes; outputChosen does the same.
    noise.outputMask.store (ChTarget::outputMask (channelList, selection));
    updateScore();
}

//==================================================================================================
void ChannelTargetPanel::outputChosen()
{
    if (selection.size() != 1)
        return;

    const int id = outputBox.getSelectedId();
    // Id 4, "출력: 3", gives index 2. Id 1 gives -1, and so does 0, which the combo box reports when
    // no item is selected.
    const int index = id <= 1 ? -1 : id - 2;
    for (auto& c : channelList)
        if (c.id == *selection.begin())
            c.outputIndex = index;
    noise.outputMask.store (ChTarget::outputMask (channelList, selection));
}

void ChannelTargetPanel::styleChosen()
{
    if (! selection.empty())
    {
        const int id = styleBox.getSelectedId();
        // The adjustment belongs to the selection as a whole, not to each channel in it. The index
        // operator creates the entry on first use and leaves its level at the default.
        adjustments[ChTarget::selectionKey (selection)].tiltDbPerOct = id == 2 ? 1.0f : id == 3 ? -1.0f : 0.0f;
    }
    updateScore();
}

void ChannelTargetPanel::levelMoved()
{
    if (! selection.empty())
        adjustments[ChTarget::selectionKey (selection)].levelDb = static_cast<float> (levelSlider.getValue());
    updateScore();
}

void ChannelTargetPanel::applyPressed()
{
    // Hands over the corrections of the outcome now on the screen; no new score is taken for it.
    if (onApplyEq && ! scored.result.suggestions.empty())
        onApplyEq (ChTarget::corrections (scored.result));
}

//==================================================================================================
void ChannelTargetPanel::startPinkNoise()
{
    // Kept in a member because showOutcome puts it ahead of each score's status text. It stays
    // until the next start finds the device acceptable.
    refusal = DeviceCheck::refusal (engine);
    if (refusal.isNotEmpty())
    {
        statusLabel.setText (refusal, juce::dontSendNotification);
        // The click has already switched the button on. It goes back without notification, as
        // nothing was started that would need stopping.
        playButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    if (selection.empty())
    {
        playButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    // Registered once per run, which callbackAdded guards. JUCE calls audioDeviceAboutToStart from
    // addAudioCallback when a device is open, so noise is prepared before its first block.
    if (! callbackAdded)
    {
        engine.getDeviceManager().addAudioCallback (this);
        callbackAdded = true;
    }

    // Each start discards the earlier averages of this selection. The higher liveRun marks scores
    // still under way from the previous run, so that their band is not copied into the fresh
    // entry.
    live[ChTarget::selectionKey (selection)] = LiveEntry {};
    ++liveRun;

    // The mask and the phase are stored before running, so an audio callback that sees the run
    // begin also finds the right outputs and the ambient phase.
    noise.outputMask.store (ChTarget::outputMask (channelList, selection));
    noise.ambientPhase.store (true);
    noise.running.store (true);
    playButton.setToggleState (true, juce::dontSendNotification);
    startTimer (tickMs);
}

void ChannelTargetPanel::stopPinkNoise()
{
    stopMeasurement (true);
}

// Ends the run but keeps the averages in live, so the last measurement can still be scored. The
// rescore comes last because updateScore copies the running flag into its request, and the outcome
// has to describe the stopped state.
void ChannelTargetPanel::stopMeasurement (bool rescore)
{
    noise.running.store (false);
    noise.ambientPhase.store (true);
    playButton.setToggleState (false, juce::dontSendNotification);
    if (callbackAdded)
    {
        engine.getDeviceManager().removeAudioCallback (this);
        callbackAdded = false;
    }
    stopTimer();
    if (rescore)
        updateScore();
}

//==================================================================================================
void ChannelTargetPanel::timerCallback()
{
    // A tick with no run or no selection has no entry to write to.
    if (! noise.running.load() || selection.empty())
        return;

    if (! engine.getInputAnalyser().getLatest (latestFrame) || latestFrame.empty())
        return;

    // startPinkNoise made this entry, and the key holds through the run because a changed
    // selection stops it.
    auto& entry = live[ChTarget::selectionKey (selection)];
    entry.sampleRate = noise.getSampleRate();
    // Each new frame counts for a tenth: an average of 1.0 and a new value of 2.0 give 1.1. The
    // ambient and the spectrum averages use the same weights.
    constexpr float keep = 0.9f;
    constexpr float weight = 1.0f - keep;   // 0.100000024 in single precision, as the average always was

    if (noise.ambientPhase.load())
    {
        // Covers the first frame and a change of the analyser's frame size: bins of different
        // widths cannot be averaged, so the average starts over from this frame.
        if (entry.ambient.size() != latestFrame.size())
        {
            entry.ambient = latestFrame;
            entry.ambientFrames = 1;
        }
        else
        {
            for (size_t i = 0; i < latestFrame.size(); ++i)
                entry.ambient[i] = keep * entry.ambient[i] + weight * latestFrame[i];
            // Once enough frames are in, the phase ends and the next tick starts filling the
            // spectrum. The ambient average then stays as it is for the rest of the run.
            if (++entry.ambientFrames >= ambientFramesNeeded)
                noise.ambientPhase.store (false);
        }

        // The text is renewed on every fifth frame. It is the mean of 13 third-octave levels
        // spaced evenly in pitch: i = 0 gives 100 Hz, 6 gives 1 kHz and 12 gives 10 kHz.
        if (entry.ambientFrames % 5 == 0)
        {
            const auto n = entry.ambient.size();
            // n bins span 0 Hz to half the sample rate in n - 1 steps. The lower limit of 1 keeps
            // a frame of a single bin from dividing by zero.
            const auto binHz = entry.sampleRate * 0.5 / static_cast<double> (std::max<size_t> (1, n - 1));
            double sum = 0.0;
            for (int i = 0; i <= 12; ++i)
                sum += static_cast<double> (bandLevelDb (entry.ambient, binHz, static_cast<float> (100.0 * std::pow (100.0, i / 12.0)), 1.0f / 3.0f));
            statusLabel.setText (u8 (ChTarget::Text::ambient) + "   " + LevelText::oneDecimal (sum / 13.0) + " dBFS", juce::dontSendNotification);
            repaint();
        }
        // Ambient frames end here, so none of them enters the spectrum that is scored.
        return;
    }

    // As with the ambient average, the first frame or a new frame size starts over, and a single
    // frame is not scored yet.
    if (entry.spectrum.size() != latestFrame.size())
    {
        entry.spectrum = latestFrame;
        entry.frames = 1;
        return;
    }

    for (size_t i = 0; i < latestFrame.size(); ++i)
        entry.spectrum[i] = keep * entry.spectrum[i] + weight * latestFrame[i];
    // Scores at frames 3, 6, 9 and so on, which spares the worker a request for every frame.
    if (++entry.frames % 3 == 0)
        updateScore();
}

// Gathers everything the score depends on into one request and submits it. Callers change their
// state first and call this last, because what changes afterwards is not in the request.
void ChannelTargetPanel::updateScore()
{
    const auto& target = model.getAppliedTarget();
    const ChTarget::CrossoverProvider crossover = [this] (const juce::String& id, ChannelTarget::Band& band)
    {
        return crossoverBandOf (model.getCrossovers(), id, band);
    };
    auto request = std::make_shared<ChTarget::ScoreRequest> (
        ChTarget::makeRequest (channelList, selection, measured, target.freqs, target.db, live, adjustments, crossover));
    // Read here, so that the score is judged by the phase in force when it was asked for, even if
    // the noise stops meanwhile.
    request->running = noise.running.load();
    request->ambientPhase = noise.ambientPhase.load();
    request->applyConnected = static_cast<bool> (onApplyEq);

    // The scoring step works on request and s alone; live, the labels and the chart are touched
    // only in the landing it returns. run records which start the request belongs to.
    scoreWorker.submit ([this, request, s = scorer, run = liveRun] (const std::atomic<bool>&)
    {
        auto outcome = s->score (*request);
        return AnalysisWorker::Landing ([this, request, run, outcome = std::move (outcome)]() mutable
        {
            // A band read off the live spectrum holds until the next start.
            const auto key = ChTarget::selectionKey (request->selection);
            const auto judged = request->live.find (key);
            const auto kept = live.find (key);
            // Suppose a score asked for in run 4 lands after a restart made it run 5. The entry
            // under the same key now holds a new measurement, so the old band is left out. Within
            // one run the first band found stays.
            if (run == liveRun && judged != request->live.end() && judged->second.bandCached
                && kept != live.end() && ! kept->second.bandCached)
            {
                kept->second.bandCached = true;
                kept->second.cachedBand = judged->second.cachedBand;
            }
            showOutcome (std::move (outcome));
        });
    });
}

void ChannelTargetPanel::showOutcome (ChTarget::ScoreOutcome outcome)
{
    // Kept beyond this call: applyPressed sends its corrections and drawAdvice paints its
    // suggestions.
    scored = std::move (outcome);

    chart->clearAllTraces();
    if (scored.hasSpectrum)
    {
        chart->setSampleRate (scored.sampleRate);
        chart->setSpectrum (0, scored.spectrumDb, juce::Colour (scored.traceColour), scored.traceLabel, false, true);
        chart->setOverlay (scored.targetHz, scored.targetDb);
        chart->overlayToleranceDb = ChTarget::toleranceDb;
    }
    else
    {
        chart->clearOverlay();
    }
    chart->repaint();

    if (scored.showScore)
        gauge->setGaugeValue (scored.result.score);
    else
        gauge->clearGaugeValue();

    infoLabel.setText (scored.info, juce::dontSendNotification);
    statusLabel.setText (refusal.isNotEmpty() ? refusal : scored.status, juce::dontSendNotification);
    // An outcome can leave the unit line as it stands. The colour changes only when there are
    // units to judge, so a line without any keeps the previous colour.
    if (! scored.keepUnitLine)
    {
        unitLabel.setText (scored.unitLine, juce::dontSendNotification);
        if (scored.unitCount > 0)
            unitLabel.setColour (juce::Label::textColourId, juce::Colour (scored.unitColour));
    }
    // Without a value the button keeps its present state.
    if (scored.applyEnabled.has_value())
        applyButton.setEnabled (*scored.applyEnabled);
    // The advice card is painted from scored rather than built of components, so it needs a
    // repaint to follow the new outcome.
    repaint();
}

//==================================================================================================
void ChannelTargetPanel::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                           int numOutputChannels, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    // Runs on the audio thread, so nothing here may lock, allocate or touch a component. The input
    // is ignored: the frames that are judged come from the engine's analyser, read by the timer.
    noise.process (outputChannelData, numOutputChannels, numSamples);
}

void ChannelTargetPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The engine is the device's first callback, so it has prepared for this start already; a JACK
    // period longer than 2048 samples must find the block ready rather than grow it on the audio thread.
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 48000.0;
    const int deviceBlock = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    // The largest of the three sizes counts: 512 prepared with a device block of 1024 gives 2048,
    // and a device block of 4096 gives 4096.
    noise.prepare (rate, std::max ({ engine.getPreparedBlockSize(), deviceBlock, 2048 }));
}

//==================================================================================================
ChannelTargetPanel::Layout ChannelTargetPanel::computeLayout (int width, int height, int numBoxes, int groupStripHeight)
{
    // Depends on its arguments alone, so resized and paintContent get the same rectangles when
    // they pass the same sizes. Every row is cut from what is left, so a small window yields empty
    // rectangles, not negative ones.
    Layout l;
    const int x0 = 16;
    const int W = std::max (0, width - 32);
    const int H = std::max (0, height - 32);
    Rows rows { 16, H };

    auto row = [&rows, x0, W] (int h)
    {
        const int taken = rows.took (h);
        const int top = rows.take (h);
        return juce::Rectangle<int> (x0, top, W, taken);
    };

    l.hint = row (30);
    row (12);

    if (numBoxes > 0)
    {
        const auto strip = row (groupStripHeight);
        // Whole pixels: 1000 px for three boxes give 333 each, and the last pixel stays free.
        // Taking 4 px off both sides leaves 8 between neighbours.
        const int slot = W / numBoxes;
        for (int i = 0; i < numBoxes; ++i)
        {
            const int x = i * slot;
            const int w = std::max (0, std::min (slot, W - x));
            l.boxes.push_back (juce::Rectangle<int> (x0 + x, strip.getY(), w, strip.getHeight()).reduced (4, 0));
        }
        row (12);
    }

    // The card takes what the rows below do not need, at least 220 where that much is left. With
    // 432 left it gets 266; with 300 it gets 220, and the lower rows share the remaining 80.
    const int cardHeight = std::min (rows.left, std::max (220, rows.left - 166));
    // The chart card takes 62 percent, rounded down: of 1000 px it gets 620, the gap 12 and the
    // advice card 368.
    const int C = std::min (W, static_cast<int> (std::floor (0.62 * W)));
    const auto cardRow = row (cardHeight);
    l.chartCard = { x0, cardRow.getY(), C, cardRow.getHeight() };
    l.chart = l.chartCard.reduced (8);
    {
        // The score dial stands in a column of its own at the card's right, beside the plot: on the
        // plot it hid the tweeters' band, 2 to 10 kHz.
        const int gh = HarmanGaugeComponent::heightFor (128);
        const auto inner = l.chartCard.reduced (8);
        l.gauge = { inner.getRight() - 128, inner.getY() + 8, 128, std::min (gh, std::max (0, inner.getHeight() - 8)) };
        // The plot gives up the dial's 128 px and a gap of 8. A card 620 wide has 604 inside, of
        // which the plot keeps 468.
        l.chart = inner.withTrimmedRight (std::min (inner.getWidth(), 128 + 8));
    }
    const int g = std::min (W - C, 12);
    l.adviceCard = { x0 + C + g, l.chartCard.getY(), W - C - g, l.chartCard.getHeight() };
    // With these shares the card reaches its minimum at W = 558, a content width of 590.
    l.adviceDrawn = l.adviceCard.getWidth() >= minAdviceWidth;

    row (12);
    const auto controls = row (46);
    {
        int x = x0;
        const int right = x0 + W;
        // Hands out widths from left to right and returns the start and the width granted. The
        // narrow set adds up to 926, so at W = 900 the apply button, the last in the row, gets 124
        // of its 150.
        auto next = [&x, right] (int w) { const int taken = std::max (0, std::min (w, right - x)); const int at = x; x += taken; return std::make_pair (at, taken); };
        const int top = controls.getY() + 4;
        const int h = std::max (0, controls.getHeight() - 8);
        auto control = [&] (int w) { const auto p = next (w); return juce::Rectangle<int> (p.first, top, p.second, h); };
        auto caption = [&] (int w) { const auto p = next (w); return juce::Rectangle<int> (p.first, controls.getY(), p.second, controls.getHeight()); };
        // The style box holds "부드럽게 (-1dB/oct)" whole. Where the roomy widths do not fit the row,
        // the buttons and the slider give up their slack, never their texts: the narrow set still
        // holds each button's text at its font and the level's value box.
        const bool roomy = W >= roomyControlRowWidth;
        l.play = control (roomy ? 150 : 130);
        next (8);
        l.clear = control (roomy ? 100 : 90);
        next (8);
        l.output = control (110);
        next (12);
        l.styleCaption = caption (36);
        l.style = control (160);
        next (8);
        l.levelCaption = caption (36);
        l.level = control (roomy ? 200 : 170);
        next (8);
        l.apply = control (roomy ? 180 : 150);
    }

    row (12);
    l.info = row (22);
    row (8);
    l.status = row (40);
    const int unitHeight = std::min (std::max (0, rows.left - 8), 30);
    l.unitLine = { x0, 16 + H - unitHeight, W, unitHeight };
    return l;
}

// The least height at which computeLayout shortens no row. Without boxes it is 32 + 42 + 432 =
// 506; a strip of 124, for two channels, brings it to 642.
int ChannelTargetPanel::contentHeight (int numBoxes, int groupStripHeight) noexcept
{
    return 32 + hintRows + (numBoxes > 0 ? groupStripHeight + 12 : 0) + cardAndBelow;
}

void ChannelTargetPanel::resized()
{
    // A window too low for every row scrolls rather than squeezing the controls and texts to
    // slivers; the scroll bar's width comes off the content, so nothing needs scrolling sideways.
    const int needed = contentHeight (groupBoxes.size(), stripHeight);
    // A panel 600 high that needs 642 scrolls by 42. From 642 upwards the content is as high as
    // the panel, and the cards take the extra.
    const bool scrolls = getHeight() < needed;
    viewport.setBounds (getLocalBounds());
    content.setSize (std::max (0, getWidth() - (scrolls ? viewport.getScrollBarThickness() : 0)), std::max (getHeight(), needed));

    // Uses the content's size, not the panel's, because the scroll bar may have taken some of the
    // width. The box count passed here also guarantees one rectangle per box for the loop below.
    const auto l = computeLayout (content.getWidth(), content.getHeight(), groupBoxes.size(), stripHeight);
    hintLabel.setBounds (l.hint);
    for (int i = 0; i < groupBoxes.size(); ++i)
        groupBoxes[i]->setBounds (l.boxes[static_cast<size_t> (i)]);
    chart->setBounds (l.chart);
    gauge->setBounds (l.gauge);
    playButton.setBounds (l.play);
    clearButton.setBounds (l.clear);
    outputBox.setBounds (l.output);
    styleCaption.setBounds (l.styleCaption);
    styleBox.setBounds (l.style);
    levelCaption.setBounds (l.levelCaption);
    levelSlider.setBounds (l.level);
    applyButton.setBounds (l.apply);
    infoLabel.setBounds (l.info);
    statusLabel.setBounds (l.status);
    unitLabel.setBounds (l.unitLine);
}

void ChannelTargetPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void ChannelTargetPanel::paintContent (juce::Graphics& g)
{
    // The same four inputs as in resized, so the painted cards lie exactly behind the widgets
    // placed there.
    const auto l = computeLayout (content.getWidth(), content.getHeight(), groupBoxes.size(), stripHeight);
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (l.chartCard.toFloat(), 16.0f);
    if (l.adviceDrawn)
        drawAdvice (g, l.adviceCard);
}

// The cases are tested in order: a measurement that is too quiet comes first, so that no
// suggestions are drawn from it; then suggestions, then a valid result with nothing to correct,
// and last the call to start the noise. y and h follow the space left in the card.
void ChannelTargetPanel::drawAdvice (juce::Graphics& g, juce::Rectangle<int> r)
{
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (r.toFloat(), 16.0f);

    const int x0 = r.getX() + 16;
    const int w = std::max (0, r.getWidth() - 32);
    int y = r.getY() + 12;
    int h = std::max (0, r.getHeight() - 24);

    auto text = [&g] (const juce::String& s, float size, bool bold, juce::Colour colour, juce::Rectangle<int> area,
                      juce::Justification just = juce::Justification::centredLeft)
    {
        g.setFont (juce::Font (size, bold ? juce::Font::bold : juce::Font::plain));
        g.setColour (colour);
        g.drawText (s, area, just, true);
    };

    // The selection's name at the title's right where it fits there, else whole on a line of its own.
    const auto title = u8 ("이렇게 맞추세요");
    const auto name = ChTarget::selectionDisplayName (channelList, selection);
    // Measured with the same font the title is drawn in, plus 12 px of air. The name is likewise
    // measured at its drawn size of 12, so a change of either font has to be made in both places.
    const int titleWidth = std::min (w, juce::roundToInt (std::ceil (juce::Font (20.0f, juce::Font::bold).getStringWidthFloat (title))) + 12);
    const bool nameBeside = juce::Font (12.0f).getStringWidthFloat (name) <= static_cast<float> (w - titleWidth);
    const int t = std::min (h, 26);
    text (title, 20.0f, true, Palette::brightText, { x0, y, titleWidth, t });
    if (name.isNotEmpty() && nameBeside)
        text (name, 12.0f, false, Palette::hintText, { x0 + titleWidth, y, w - titleWidth, t }, juce::Justification::centredRight);
    y += t;
    h -= t;
    if (name.isNotEmpty() && ! nameBeside)
    {
        const int line = std::min (h, adviceNameLine);
        text (name, 12.0f, false, Palette::hintText, { x0, y, w, line });
        y += line;
        h -= line;
    }

    const auto& result = scored.result;
    if (scored.tooQuiet)
    {
        const int first = std::min (h, 28);
        text (u8 ("측정이 너무 조용해서 무엇을 고쳐야 할지 알 수 없습니다."), 16.0f, true, Palette::scorePoor, { x0, y, w, first });
        y += first + 12;
        h = std::max (0, h - first - 12);
        text (u8 ("출력이나 앰프 게인을 올려 신호가 차 안 소음보다 충분히 커지게 한 뒤 다시 재세요."), 16.0f, false, Palette::hintText, { x0, y, w, std::min (h, 26) });
        return;
    }

    if (result.valid && ! result.suggestions.empty())
    {
        const int hintHeight = std::min (h, 22);
        // For several channels the corrections are common to all of them, so the hint says how to
        // look into a single unit.
        text (selection.size() < 2 ? u8 ("DSP에서 이 채널의 아래 밴드를 그만큼 올리거나 내리세요. 고칠 때마다 점수가 바로 움직입니다.")
                                   : u8 ("고른 채널들에 공통으로 걸 보정입니다. 한 유닛만의 문제라면 그 유닛만 골라 다시 재세요."),
              12.0f, false, Palette::hintText, { x0, y, w, hintHeight });
        y += hintHeight;
        h -= hintHeight;
        const int gap = std::min (h, 8);
        y += gap;
        h -= gap;

        int number = 1;
        for (const auto& s : result.suggestions)
        {
            // A suggestion is drawn with its full row or not at all. In the lowest card, 266 high,
            // the margins, title, name line, hint and gap leave 170, exactly five rows.
            if (h < 34)
                break;
            int x = x0;
            int left = w;
            // Cuts the row's columns from the left, each limited to what remains. With w = 336 the
            // fixed ones take 24, 90 and 90, and the closing text gets 132.
            auto column = [&x, &left, y] (int width)
            {
                const int taken = std::max (0, std::min (width, left));
                const juce::Rectangle<int> area (x, y, taken, 34);
                x += taken;
                left -= taken;
                return area;
            };
            text (juce::String (number++), 16.0f, false, Palette::hintText, column (24));
            text (LevelText::hertz (static_cast<double> (s.freqHz)), 16.0f, true, Palette::brightText, column (90));
            // A negative gain is a cut for a band that is too loud and a positive one a boost for
            // a band that is too weak; the colour and the text after it follow the same sign. The
            // plus is added by hand so that a boost is plain to see.
            text ((s.gainDb > 0.0f ? "+" : "") + LevelText::oneDecimal (static_cast<double> (s.gainDb)) + " dB", 16.0f, true,
                  s.gainDb < 0.0f ? Palette::scoreGood : Palette::scoreFair, column (90));
            text (s.gainDb < 0.0f ? u8 ("지금 이 대역이 큽니다") : u8 ("지금 이 대역이 작습니다"), 12.0f, false, Palette::hintText, column (left));
            y += 34;
            h -= 34;
        }
        return;
    }

    if (result.valid)
    {
        text (u8 ("고칠 곳이 없습니다. 이대로 두세요."), 16.0f, true, Palette::scoreGood, { x0, y, w, std::min (h, 30) });
        return;
    }

    text (u8 ("핑크노이즈를 재생하면 고칠 곳이 여기에 나옵니다."), 16.0f, false, Palette::hintText, { x0, y, w, h });
}
