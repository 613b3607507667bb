/*
 * Measures how far the left and right outputs are from centre by playing the same bursts through
 * two sets of outputs in turn and subtracting the second reading from the first. A click starts
 * the first pass, and the timer then polls the recorder and moves the run through firstPass, pause
 * and secondPass back to idle. The subwoofer blend goes through the same passes with other
 * outputs, told apart by blendMode. One recorder, one state and one pending reading serve both
 * kinds of run, so a new run can start only from idle. Drawing reads the stored results and status
 * texts.
 */
#include "levels/ChannelCenterPanel.h"

#include "core/DeviceCheck.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::Font plainFont (float height) { return juce::Font (height); }
    juce::Font boldFont (float height) { return juce::Font (height, juce::Font::bold); }

    // Grid positions round halves to even (47.5 px to 48, 142.5 to 142), as the plot always has.
    int roundHalfEven (double v) { return static_cast<int> (std::nearbyint (v)); }
}

ChannelCenterPanel::ChannelCenterPanel (AudioEngine& e, SessionModel& m) : engine (e), model (m)
{
    mainViewport.setScrollBarsShown (true, false);

    introLabel.setText (u8 ("지금 위 좌우 출력에 물린 실제 채널이 그 자체로 중앙에 맞는지 확인합니다 -- 대시보드 5지점이 자리를 옮겨 가며 "
                            "귀로 듣는 화면이라면, 여기는 이 채널 하나를 정합 필터로 재는 화면입니다."),
                        juce::dontSendNotification);
    introLabel.setColour (juce::Label::textColourId, Palette::hintText);
    introLabel.setFont (plainFont (13.0f));
    introLabel.setJustificationType (juce::Justification::topLeft);
    holder.addAndMakeVisible (introLabel);

    for (auto* heading : { &leftHeading, &rightHeading })
    {
        heading->setText (heading == &leftHeading ? u8 ("왼쪽 출력") : u8 ("오른쪽 출력"), juce::dontSendNotification);
        heading->setColour (juce::Label::textColourId, Palette::labelText);
        heading->setFont (boldFont (13.0f));
        heading->setBorderSize ({});
        holder.addAndMakeVisible (*heading);
    }

    leftList.addTo (holder);
    rightList.addTo (holder);

    for (int r = 0; r < 4; ++r)
    {
        auto& button = rowButtons[static_cast<size_t> (r)];
        button.setButtonText (u8 ("재생"));
        styleAccentButton (button);
        // r is captured by value, so each button keeps its own row after the loop has ended.
        button.onClick = [this, r] { playDriver (r); };
        holder.addAndMakeVisible (button);
    }
    for (auto* label : { &rowStatusLabels[0], &rowStatusLabels[1], &rowStatusLabels[2], &rowStatusLabels[3], &blendStatusLabel })
    {
        label->setFont (plainFont (14.0f));
        label->setJustificationType (juce::Justification::centredLeft);
        label->setInterceptsMouseClicks (false, false);
        holder.addAndMakeVisible (*label);
    }
    blendButton.setButtonText (u8 ("재생"));
    styleAccentButton (blendButton);
    blendButton.onClick = [this] { playSubBlend(); };
    holder.addAndMakeVisible (blendButton);

    holder.painter = [this] (juce::Graphics& g) { paintContent (g); };
    // The false leaves ownership of holder with the panel; the viewport must not delete it. The
    // painter draws in holder's coordinates, so the drawn text scrolls together with the controls.
    mainViewport.setViewedComponent (&holder, false);
    addAndMakeVisible (mainViewport);

    // A burst has to be made here first: followDeviceRate returns without making one when there is
    // no device, or when the device already runs at the initial rate.
    burst = ChCenter::makeReferenceSignal (sampleRate);
    followDeviceRate();

    rebuildOutputToggles();
    stopMeasurement();
    startTimer (tickMs);
}

// The timer goes first, so that no further tick can start a second pass while the run is being
// ended.
ChannelCenterPanel::~ChannelCenterPanel()
{
    stopTimer();
    stopMeasurement();
}

//==================================================================================================
void ChannelCenterPanel::rebuildOutputToggles()
{
    const int count = OutputToggleList::toggleCount (engine);
    leftList.rebuild (count, 0);
    rightList.rebuild (count, 1);
    // The empty list leaves the subwoofer outputs unticked; followDeviceOutputs passes on the
    // current ticks instead.
    makeSubToggles (count, {});
    resized();
}

void ChannelCenterPanel::followDeviceOutputs()
{
    // The leading :: selects the free function. Without it the name would mean this method, which
    // takes no arguments.
    if (! ::followDeviceOutputs (engine, leftList, rightList))
        return;

    // The subwoofer's outputs keep what was ticked among those that still exist.
    makeSubToggles (static_cast<int> (leftList.toggles.size()), selectedSubOutputs());
    resized();
}

// ticked has to be a copy made beforehand, since the toggles it was read from are destroyed before
// it is used. Indices are zero-based while the captions count from 1: with ticked { 1, 5 } and a
// count of 4, only the toggle captioned 2 comes back ticked and index 5 is dropped. The new
// toggles have no bounds until resized runs, so the callers call it afterwards.
void ChannelCenterPanel::makeSubToggles (int count, const std::vector<int>& ticked)
{
    for (auto& toggle : subToggles)
        holder.removeChildComponent (toggle.get());
    subToggles.clear();

    for (int k = 0; k < count; ++k)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (u8 ("출력 ") + juce::String (k + 1));
        toggle->setColour (juce::ToggleButton::textColourId, Palette::labelText);
        toggle->setToggleState (std::find (ticked.begin(), ticked.end(), k) != ticked.end(), juce::dontSendNotification);
        holder.addAndMakeVisible (*toggle);
        subToggles.push_back (std::move (toggle));
    }
}

std::vector<int> ChannelCenterPanel::selectedOutputs (bool left) const
{
    return (left ? leftList : rightList).selectedOutputs();
}

std::vector<int> ChannelCenterPanel::selectedSubOutputs() const
{
    std::vector<int> ticked;
    for (size_t k = 0; k < subToggles.size(); ++k)
        if (subToggles[k]->getToggleState())
            ticked.push_back (static_cast<int> (k));
    return ticked;
}

// Compares the recorded samples with the length of the whole stimulus, burstRepeats bursts. It
// therefore turns false once that many are in, even if the recorder goes on to the end of a longer
// take.
bool ChannelCenterPanel::isPlaying() const noexcept
{
    return recorder.isRunning() && recorder.getRecordedSamples() < ChCenter::burstRepeats * static_cast<int> (burst.size());
}

// Without a device, or with a rate within 0.5 Hz of the current one, the rate and burst stay as
// they are. Both play methods call this while still idle: finishPass measures the recording
// against burst and sampleRate, so changing either during a pass would set the recording against
// the wrong reference.
void ChannelCenterPanel::followDeviceRate()
{
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    if (rate <= 0.0 || std::abs (rate - sampleRate) <= 0.5)
        return;

    sampleRate = rate;
    burst = ChCenter::makeReferenceSignal (rate);
}

// Builds a filter for the current burst and capture length as a background job while the pass
// records. It does nothing when idle, so the play methods call it after startPass; if that start
// failed, endRun has already returned the state to idle and no job is submitted.
void ChannelCenterPanel::prepareFilter()
{
    const int m = static_cast<int> (burst.size());
    const int length = ChCenter::captureTargetLength (m, sampleRate);
    if (state == idle || filterWorker.isBusy() || matchedFilter->isPreparedFor (length, m))
        return;

    // The job works on its own copies of the lengths and on a new filter. The member is replaced
    // only in the returned Landing, so a filter in use is never prepared again in place.
    filterWorker.submit ([length, m, this] (const std::atomic<bool>&)
    {
        auto prepared = std::make_shared<ChCenter::MatchedFilter>();
        prepared->prepare (length, m);
        return AnalysisWorker::Landing ([this, prepared] { matchedFilter = prepared; });
    });
}

int ChannelCenterPanel::micInput() const
{
    // The engine's microphone among the device's active inputs; a device without any is refused by
    // the recorder, in its words.
    const auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    const int inputs = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    // The upper limit is the last active input: with 2 active inputs, channel 5 becomes 1. Without
    // a device or inputs the range shrinks to 0..0 and the result is 0.
    return std::clamp (engine.getInputChannel(), 0, std::max (0, inputs - 1));
}

//==================================================================================================
// The sequence

void ChannelCenterPanel::playDriver (int row)
{
    // A click during a run is ignored, whichever row or blend is being measured.
    if (row < 0 || row > 3 || state != idle)
        return;

    // A refusal is written as the row's status while the state is still idle. The row's stored
    // result is not changed, only hidden until the status is cleared.
    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        rowStatuses[static_cast<size_t> (row)] = why;
        showStatuses();
        return;
    }

    if (selectedOutputs (true).empty() || selectedOutputs (false).empty())
    {
        rowStatuses[static_cast<size_t> (row)] = ChCenter::Text::needBothSides();
        showStatuses();
        return;
    }

    engine.stopOutput();
    followDeviceRate();
    blendMode = false;
    currentRow = row;
    // The state must be set before startPass: a recorder that fails to start puts it back to idle
    // through failRun, and setting it afterwards would leave a run without a take. blendMode also
    // comes first, because startPass chooses the outputs by it.
    state = firstPass;
    startPass (true);
    prepareFilter();
}

void ChannelCenterPanel::playSubBlend()
{
    if (state != idle)
        return;

    // The first reason found is the one shown. Unlike a driver row, which needs outputs on both
    // sides, the blend accepts a single side, but it also needs a source row and a subwoofer
    // output.
    auto refusal = DeviceCheck::refusal (engine);
    if (refusal.isEmpty())
    {
        if (blendSourceRow() < 0)
            refusal = ChCenter::Text::needDriverRowFirst();
        else if (selectedOutputs (true).empty() && selectedOutputs (false).empty())
            refusal = ChCenter::Text::needLeftRight();
        else if (selectedSubOutputs().empty())
            refusal = ChCenter::Text::needSubwoofer();
    }

    if (refusal.isNotEmpty())
    {
        blendStatusText = refusal;
        showStatuses();
        return;
    }

    engine.stopOutput();
    followDeviceRate();
    blendMode = true;
    state = firstPass;
    startPass (true);
    prepareFilter();
}

// A driver row plays left, then right. The blend plays both sides together, then the same outputs
// with the subwoofer added, so that the difference between its passes is what the subwoofer
// contributes.
void ChannelCenterPanel::startPass (bool first)
{
    std::vector<int> outputs;
    if (blendMode)
        outputs = first ? ChCenter::mergeOutputs ({ selectedOutputs (true), selectedOutputs (false) })
                        : ChCenter::mergeOutputs ({ selectedOutputs (true), selectedOutputs (false), selectedSubOutputs() });
    else
        outputs = selectedOutputs (first);

    // The bursts from the take's first sample on, so the recording starts in the very block the
    // first burst starts in: a block between them would read the pass's arrival a block off.
    const auto n = burst.size();
    StimulusRecorder::Take take;
    take.stimulus.resize (static_cast<size_t> (ChCenter::burstRepeats) * n);
    // i % n lays the bursts end to end: with a burst of 1000 samples, sample 2500 is burst[500].
    // The gain goes into the played copy only; burst itself stays unscaled as the reference for
    // measure.
    for (size_t i = 0; i < take.stimulus.size(); ++i)
        take.stimulus[i] = burst[i % n] * ChCenter::playbackGain;
    for (const int output : outputs)
        take.outputs.setBit (output);
    take.silenceBefore = 0;
    const int length = ChCenter::captureTargetLength (static_cast<int> (n), sampleRate);
    take.length = length;
    take.micInput = micInput();
    take.sampleRate = sampleRate;

    if (const auto started = recorder.start (std::move (take)); started.failed())
    {
        failRun (started.getErrorMessage());
        return;
    }

    // length was kept as a local because take has been moved into the recorder by now. The two
    // counters start again for each pass, so the second pass gets a full time limit of its own.
    captureTarget = length;
    passTicks = 0;
    passRecorded = 0;

    targetStatus() = ChCenter::Text::measuring (blendMode, first);
    showStatuses();
}

void ChannelCenterPanel::finishPass (bool first)
{
    // The take has completed: the device thread no longer writes the recording.
    const auto r = matchedFilter->measure (recorder.getMic(), burst, sampleRate);
    passReadings[first ? 0 : 1] = r;
    ++finishedPasses;

    if (first)
    {
        pending = r.ok ? PairResult { r.levelDb, r.delayMs, true } : PairResult {};
        state = pause;
        pauseCountdown = pauseTicks;
        targetStatus() = ChCenter::Text::switching();
    }
    else
    {
        // A copy is needed, as endRun below clears pending.
        auto result = pending;
        if (result.valid && r.ok)
        {
            result.delayDiffMs -= r.delayMs;
            result.levelDiffDb -= r.levelDb;
        }
        else
        {
            result.valid = false;
        }
        // An invalid result is stored as well, so a repeat that fails replaces the earlier reading
        // instead of leaving it to look current.
        target() = result;
        endRun();
        targetStatus() = result.valid ? juce::String() : ChCenter::Text::failed();
        if (! blendMode)
            publishRows();
    }
    showStatuses();
}

// Sends the four rows together each time, those without a valid result marked as such, so the
// model receives the complete set. The blend is not part of it.
void ChannelCenterPanel::publishRows()
{
    std::vector<Session::CentreOffset> offsets;
    for (int row = 0; row < 4; ++row)
        offsets.push_back ({ ChCenter::driverName (row), rows[row].valid, rows[row].levelDiffDb, rows[row].delayDiffMs });
    model.setChannelCentre (offsets);
}

// No result is stored here, so an earlier reading of the same row or blend is kept and shows again
// once the status text is cleared.
void ChannelCenterPanel::timeOutPass()
{
    targetStatus() = ChCenter::Text::timedOut (blendMode);
    endRun();
    showStatuses();
}

void ChannelCenterPanel::failRun (const juce::String& why)
{
    endRun();
    targetStatus() = why;
    showStatuses();
}

// The common end of a run, whether it finished, failed, timed out or was stopped. It may also be
// called when idle, as the constructor does. Stored results and status texts are left alone, and
// so are blendMode and currentRow, which failRun relies on to put its message where the run
// belonged.
void ChannelCenterPanel::endRun()
{
    recorder.cancel();
    filterWorker.cancel();
    state = idle;
    pending = {};
}

void ChannelCenterPanel::timerCallback()
{
    switch (state)
    {
        case firstPass:
        case secondPass:
        {
            const auto take = recorder.getState();
            // Completion is tested before the time limit, so a take that completes on the very
            // tick the limit would fall is still measured. At 48000 Hz the quarter second below is
            // 12000 samples; smaller arrivals leave passRecorded unchanged and so add up over
            // several ticks.
            if (take == StimulusRecorder::State::complete)
                finishPass (state == firstPass);
            else if (take == StimulusRecorder::State::failed)
                failRun (recorder.getFailureReason());
            else if (const auto recorded = recorder.getRecordedSamples();
                     recorded - passRecorded >= static_cast<int> (sampleRate / 4.0))
            {
                // Input is arriving, if more slowly than the clock (a loaded machine's late device
                // cycles): the time limit counts from the last quarter second of it that came in.
                // A device far slower than that still runs out of it.
                passRecorded = recorded;
                passTicks = 0;
            }
            else if (++passTicks >= ChCenter::passTimeoutTicks (static_cast<int> (burst.size()), sampleRate, tickMs))
            {
                timeOutPass();
            }
            break;
        }

        case pause:
            // With a countdown of 3, two ticks return here and the third starts the second pass.
            // As in the play methods, the state changes before startPass so that a failed start
            // can end at idle.
            if (--pauseCountdown > 0)
                return;
            state = secondPass;
            startPass (false);
            break;

        default:
            break;
    }
}

void ChannelCenterPanel::stopMeasurement()
{
    endRun();
}

// Clears the texts but keeps the measured results, which are drawn again because no status hides
// them any more.
void ChannelCenterPanel::deactivate()
{
    stopMeasurement();
    for (auto& s : rowStatuses)
        s.clear();
    blendStatusText.clear();
    showStatuses();
}

//==================================================================================================
// Layout and drawing

std::array<int, 22> ChannelCenterPanel::layoutMetrics (int width) noexcept
{
    // Repeats positions that resized and paintContent hold as plain numbers, such as 66, 112, 134
    // and 212. A change there has to be made here too.
    return { width, 66, 130, 80, 112, 134, 212, 816, 228, 260, 310, 332, 400, 468, 536, 628, 658, 704, 794, 822, 190,
             minHolderHeight };
}

void ChannelCenterPanel::layoutOutputList (OutputToggleList& list, int x, int width)
{
    list.layout ({ x, 134, width, 48 }, 48);
}

void ChannelCenterPanel::resized()
{
    mainViewport.setBounds (getLocalBounds());
    // The scroll bar's width is set aside whether or not the bar is showing, so the columns do not
    // shift when it appears. Below minHolderHeight the holder stays taller than the panel, which
    // is what makes it scroll.
    const int cw = std::max (0, getWidth() - mainViewport.getScrollBarThickness());
    holder.setSize (cw, std::max (getHeight(), minHolderHeight));

    introLabel.setBounds (16, 16, std::max (0, cw - 32), 34);
    // At a cw of 792, half is 380 and column 358. The left column starts at 30 and the right one
    // spans 404 to 762, each 14 px inside the card, which runs from 16 to 776.
    const int half = (cw - 32) / 2;
    const int column = std::max (0, half - 22);
    leftHeading.setBounds (30, 112, column, 18);
    rightHeading.setBounds (half + 24, 112, column, 18);
    layoutOutputList (leftList, 30, column);
    layoutOutputList (rightList, half + 24, column);

    // Must equal T in paintContent, and the 232 and 27 below must match the track drawn there;
    // otherwise the status labels drift away from their tracks.
    const auto trackWidth = static_cast<float> (std::max (0, cw - 364));
    for (size_t r = 0; r < rowButtons.size(); ++r)
    {
        rowButtons[r].setBounds (32, rowTops[r] + 30, 188, 32);
        rowStatusLabels[r].setBounds (rowStatusArea ({ 232.0f, static_cast<float> (rowTops[r] + 27), trackWidth, 14.0f }).toNearestInt());
    }
    blendStatusLabel.setBounds (blendStatusArea (cw));
    blendButton.setBounds (32, 750, 188, 32);
    for (size_t i = 0; i < subToggles.size(); ++i)
        subToggles[i]->setBounds (232 + 92 * static_cast<int> (i), 724, 88, 24);
}

void ChannelCenterPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

juce::Rectangle<float> ChannelCenterPanel::rowStatusArea (juce::Rectangle<float> track) noexcept
{
    // Under the track, beside the row's button and the next row's name, above the next row's track:
    // two lines, which the recorder's words about a device gone silent take on the smallest window.
    return { track.getX() - 2.0f, track.getBottom() + 3.0f, track.getWidth() + 2.0f, 34.0f };
}

juce::Rectangle<int> ChannelCenterPanel::blendStatusArea (int width) noexcept
{
    // Ends at width - 32, level with the right edge of the plot, and fits between the button,
    // which ends at 782, and the plot's top at 822.
    return { 230, 790, std::max (0, width - 262), 24 };
}

// Only the row or blend being measured gets the normal text colour; refusals, failures and
// timeouts appear as warnings. The repaint is needed beyond the labels, because drawPanRow shows
// or hides a row's result according to its status.
void ChannelCenterPanel::showStatuses()
{
    const auto show = [] (juce::Label& label, const juce::String& text, bool running)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, running ? Palette::labelText : Palette::warning);
    };

    const bool running = state != idle;
    for (size_t r = 0; r < rowStatusLabels.size(); ++r)
        show (rowStatusLabels[r], rowStatuses[r], running && ! blendMode && currentRow == static_cast<int> (r));
    show (blendStatusLabel, blendStatusText, running && blendMode);
    repaint();
}

void ChannelCenterPanel::drawPanRow (const juce::String& status, juce::Graphics& g, juce::Rectangle<float> track,
                                     const PairResult& result)
{
    const float x = track.getX(), y = track.getY(), w = track.getWidth(), h = track.getHeight();
    g.setColour (Palette::secondaryFill);
    g.fillRoundedRectangle (track, 4.0f);

    // Marks the quarters of the track. The middle one, the centre position, is stronger and
    // reaches 5 px past the track instead of 2.
    for (int i = 0; i < 5; ++i)
    {
        const float tx = x + static_cast<float> (juce::roundToInt (w * static_cast<float> (i) / 4.0f));
        if (i == 2)
        {
            g.setColour (Palette::outline);
            g.fillRect (tx, y - 5.0f, 1.0f, h + 10.0f);
        }
        else
        {
            g.setColour (Palette::outline.withAlpha (static_cast<juce::uint8> (0x73)));
            g.fillRect (tx, y - 2.0f, 1.0f, h + 4.0f);
        }
    }

    // A status (its label, under the track) stands for the result while it is there.
    const juce::Rectangle<float> textBox { x + w + 10.0f, y - 8.0f, 80.0f, h + 16.0f };
    if (status.isNotEmpty())
        return;

    if (result.valid)
    {
        const float p = ChCenter::panPosition (result);
        const juce::Colour colour (Palette::colourOf (ChCenter::panTone (p)));
        g.setColour (colour);
        // Maps p from -1..1 onto the track: with p = 0.5 and a width of 400 the marker is centred
        // 300 px from the left. The 2.5 is half the marker's width.
        g.fillRect (juce::Rectangle<float> (x + (p * 0.5f + 0.5f) * w - 2.5f, y - 7.0f, 5.0f, h + 14.0f));
        g.setFont (boldFont (13.0f));
        g.drawText (ChCenter::panText (p), textBox, juce::Justification::centredLeft, true);
        return;
    }

    g.setColour (Palette::hintText);
    g.setFont (plainFont (13.0f));
    g.drawText ("-", textBox, juce::Justification::centredLeft, true);
}

void ChannelCenterPanel::paintContent (juce::Graphics& g)
{
    const int W = holder.getWidth();
    // T is the width of the pan tracks and P that of the plot, which starts at 232 and ends at W -
    // 32. Both stop at 0 when the panel is very narrow.
    const float T = static_cast<float> (std::max (0, W - 364));
    const int P = std::max (0, W - 264);
    const auto bright = Palette::brightText, hint = Palette::hintText;

    fillCardBackground (g, juce::Rectangle<int> (16, 66, W - 32, 130).toFloat(), 16.0f);
    g.setColour (bright);
    g.setFont (boldFont (20.0f));
    g.drawText (u8 ("좌우 출력"), juce::Rectangle<int> (30, 80, W - 60, 22), juce::Justification::centredLeft, true);

    fillCardBackground (g, juce::Rectangle<int> (16, 212, W - 32, 816).toFloat(), 16.0f);
    g.setColour (bright);
    g.drawText (u8 ("채널별 좌우 센터"), juce::Rectangle<int> (32, 228, W - 64, 24), juce::Justification::centredLeft, true);

    g.setColour (hint);
    g.setFont (plainFont (13.0f));
    g.drawFittedText (u8 ("재생을 누르면 위 좌우 출력으로 정합 신호를 왼쪽, 이어서 오른쪽 순서로 내보내 정위를 잽니다. "
                          "실제로 어느 드라이버가 답하는지는 차량 크로스오버가 정합니다."),
                      juce::Rectangle<int> (32, 260, W - 64, 34), juce::Justification::topLeft, 2, 1.0f);

    g.setFont (plainFont (12.0f));
    const juce::Rectangle<float> header { 232.0f, 310.0f, T, 22.0f };
    g.drawText (u8 ("왼쪽"), header, juce::Justification::centredLeft, true);
    g.drawText (u8 ("중앙"), header, juce::Justification::centred, true);
    g.drawText (u8 ("오른쪽"), header, juce::Justification::centredRight, true);

    for (int r = 0; r < 4; ++r)
    {
        const int y = rowTops[r];
        g.setColour (bright);
        g.setFont (boldFont (17.0f));
        g.drawText (ChCenter::driverName (r), juce::Rectangle<int> (32, y + 4, 188, 22), juce::Justification::centredLeft, true);
        drawPanRow (rowStatuses[static_cast<size_t> (r)], g, { 232.0f, static_cast<float> (y + 27), T, 14.0f }, rows[r]);
    }

    if (W - 32 > 32)
    {
        g.setColour (Palette::outline.withAlpha (static_cast<juce::uint8> (128)));
        g.fillRect (32, 616, W - 64, 1);
    }

    g.setColour (bright);
    g.setFont (boldFont (20.0f));
    g.drawText (u8 ("서브우퍼 블렌드 (앞/뒤)"), juce::Rectangle<int> (32, 628, W - 64, 22), juce::Justification::centredLeft, true);
    g.setColour (hint);
    g.setFont (plainFont (13.0f));
    g.drawFittedText (u8 ("먼저 미드우퍼 또는 우퍼를 위에서 측정해 두세요 -- 이 행은 그 결과의 좌우 위치를 그대로 가져다 쓰고, "
                          "서브우퍼를 더했을 때 음압이 얼마나 오르는지로 앞/뒤를 봅니다."),
                      juce::Rectangle<int> (32, 658, W - 64, 34), juce::Justification::topLeft, 2, 1.0f);

    g.setColour (bright);
    g.setFont (boldFont (17.0f));
    g.drawText (u8 ("우퍼 + 서브우퍼 또는"), juce::Rectangle<int> (32, 704, 188, 20), juce::Justification::centredLeft, true);
    g.drawText (u8 ("미드우퍼 + 서브우퍼"), juce::Rectangle<int> (32, 724, 188, 20), juce::Justification::centredLeft, true);
    g.setColour (hint);
    g.setFont (plainFont (12.0f));
    g.drawText (u8 ("서브우퍼 출력"), juce::Rectangle<int> (232, 704, 200, 16), juce::Justification::centredLeft, true);


    // The front/back plot.
    g.setColour (Palette::secondaryFill);
    g.fillRoundedRectangle (juce::Rectangle<int> (232, 822, P, 190).toFloat(), 12.0f);
    g.setFont (plainFont (12.0f));
    for (int i = 0; i < 5; ++i)
    {
        const bool middle = i == 2;
        // Counts up from the plot's bottom edge at 1012: i = 1 gives 47.5, rounded to 48, so y =
        // 964, and i = 3 gives 142.5, rounded to 142, so y = 870. The labels run from 0.0dB at the
        // bottom to 6.0dB at the top.
        const int y = 1012 - roundHalfEven (190.0 * i / 4.0);
        // From 265 on the plot is at least 1 px wide; below that the grid lines are left out.
        if (W >= 265)
        {
            g.setColour (Palette::outline.withAlpha (static_cast<juce::uint8> (middle ? 0xff : 0x59)));
            g.fillRect (232, y, W - 32 - 232, 1);
        }
        g.setColour (Palette::hintText.withAlpha (static_cast<juce::uint8> (middle ? 0xff : 0xb2)));
        g.drawText (juce::String (i * 1.5, 1) + "dB", juce::Rectangle<int> (W < 265 ? 184 : W - 80, y - 8, 44, 16),
                    juce::Justification::centredRight, true);
    }
    for (int j = 0; j < 5; ++j)
    {
        g.setColour (Palette::outline.withAlpha (static_cast<juce::uint8> (j == 2 ? 0xff : 0x59)));
        g.fillRect (232 + roundHalfEven (P * j / 4.0), 822, 1, 190);
    }
    g.setColour (hint);
    g.drawText (u8 ("앞"), juce::Rectangle<int> (242, 828, 40, 18), juce::Justification::centredLeft, true);
    g.drawText (u8 ("뒤"), juce::Rectangle<int> (242, 988, 40, 18), juce::Justification::centredLeft, true);

    if (blend.valid)
    {
        // The sideways position comes from the driver rows and only the height from the blend, so
        // measuring a driver row again can move the dot without a new blend run.
        const float pan = ChCenter::blendPan (rows);
        const float rise = ChCenter::blendRiseDb (blend);
        const float x = 232.0f + (pan * 0.5f + 0.5f) * static_cast<float> (P);
        // A fraction of 0 lies on the bottom edge (back), 1 on the top edge (front) and 0.5 at y =
        // 917.
        const float y = 1012.0f - 190.0f * ChCenter::frontFraction (rise);
        g.setColour (Palette::accent);
        g.fillEllipse (x - 9.0f, y - 9.0f, 18.0f, 18.0f);
        g.setColour (bright);
        g.setFont (boldFont (13.0f));
        // The label normally sits above the dot, but goes below it near the plot's top: at y = 900
        // it starts at 872, at y = 840 it starts at 852.
        g.drawText (ChCenter::blendLabel (pan, rise),
                    juce::Rectangle<float> (static_cast<float> (static_cast<int> (x) - 70), y < 850.0f ? y + 12.0f : y - 28.0f, 140.0f, 16.0f),
                    juce::Justification::centred, true);
    }
}
