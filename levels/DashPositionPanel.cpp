/*
 * A click on a point or button ends in playSynth or playClip, which copy the ticked outputs, set
 * the start index, position and remaining count, raise a playing flag and join the device
 * callback. The callback then walks through the buffers sample by sample, moves on to the next
 * sound while the count lasts, and lowers the flag itself at the end. The buffers are rebuilt in
 * the background for the device's rate, and soundsRate at 0 tells the play methods to ask for them
 * again. Painting and mouse handling share the same geometry functions, so the drawn points and
 * the clickable ones coincide.
 */
#include "levels/DashPositionPanel.h"

#include "core/DeviceCheck.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/PixelColumns.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pointRadius = 15.0f;
    constexpr float haloRadius = 22.0f;
    // Larger than the 15 px disc, so a near miss still counts, and just inside the 22 px halo.
    constexpr float hitRadius = 21.0f;

    // A click flips the button's own state before onClick runs, so setSoundMode has to write both
    // buttons' states back to keep exactly one lit.
    void toggleRowStyle (juce::TextButton& b)
    {
        b.setClickingTogglesState (true);
        b.setColour (juce::TextButton::buttonColourId, Palette::toggleFill);
        b.setColour (juce::TextButton::textColourOffId, Palette::toggleText);
        b.setColour (juce::TextButton::buttonOnColourId, Palette::accent);
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }

    void styleListLabel (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, Palette::labelText);
        label.setFont (juce::Font (13.0f, juce::Font::bold));
    }
}

// The sound mode buttons start out matching soundMode's default, since setSoundMode is not called
// here. With no device open, sampleRate keeps its 48000 default until a device reports another
// rate.
DashPositionPanel::DashPositionPanel (AudioEngine& e, const DashPos::ClipTable& clipsToUse)
    : engine (e), clipTable (clipsToUse)
{
    midWooferButton.setButtonText (u8 ("미드우퍼 재생"));
    midrangeButton.setButtonText (u8 ("미드레인지 재생"));
    tweeterButton.setButtonText (u8 ("트위터 재생"));
    sequentialButton.setButtonText (u8 ("순차 재생"));
    midWooferButton.onClick = [this] { playBand (0); };
    midrangeButton.onClick = [this] { playBand (1); };
    tweeterButton.onClick = [this] { playBand (2); };
    sequentialButton.onClick = [this] { playSequential(); };

    syntheticButton.setButtonText (u8 ("합성음"));
    recordedButton.setButtonText (u8 ("리얼사운드"));
    toggleRowStyle (syntheticButton);
    toggleRowStyle (recordedButton);
    syntheticButton.setToggleState (true, juce::dontSendNotification);
    syntheticButton.onClick = [this] { setSoundMode (synthetic); };
    recordedButton.onClick = [this] { setSoundMode (recorded); };

    hintLabel.setText (u8 ("중앙은 앞유리 룸미러 위치입니다. 각 점은 좌우 -100%~+100% 패닝값이기도 합니다 -- 점을 클릭하면 "
                           "그 자리에 맞게 패닝된 소리가 바로 나갑니다. 합성음은 특정 대역만 다시 들으려면 아래 버튼을 쓰고, "
                           "리얼사운드는 그 자리에서 실제로 녹음된 소리를 그대로 재생합니다. 실제 채널 하나가 중앙에 맞는지는 "
                           "채널별 센터 화면에서 재보세요."),
                       juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, Palette::hintText);
    hintLabel.setFont (juce::Font (13.0f));
    hintLabel.setJustificationType (juce::Justification::topLeft);

    styleListLabel (leftListLabel, u8 ("왼쪽 출력"));
    styleListLabel (rightListLabel, u8 ("오른쪽 출력"));

    // The casts give the list one element type; pointers to buttons and labels would not deduce to
    // a common one.
    for (auto* c : { static_cast<juce::Component*> (&midWooferButton), static_cast<juce::Component*> (&midrangeButton),
                     static_cast<juce::Component*> (&tweeterButton), static_cast<juce::Component*> (&sequentialButton),
                     static_cast<juce::Component*> (&syntheticButton), static_cast<juce::Component*> (&recordedButton),
                     static_cast<juce::Component*> (&hintLabel), static_cast<juce::Component*> (&leftListLabel),
                     static_cast<juce::Component*> (&rightListLabel) })
        addAndMakeVisible (c);
    leftList.addTo (*this);
    rightList.addTo (*this);

    // Must come before startLoadingSounds, which copies sampleRate into its job; the other way
    // round the first sounds would be made at the default rate.
    if (auto* device = engine.getDeviceManager().getCurrentAudioDevice())
        sampleRate = device->getCurrentSampleRate();
    // Decoding the clips takes frames, and every screen is made as the program opens its window.
    startLoadingSounds();
    rebuildOutputToggles();
}

DashPositionPanel::~DashPositionPanel()
{
    // The device manager holds a plain pointer to this panel, so it must be gone before the
    // members the callback reads are destroyed. After deactivate there is nothing left to remove.
    if (registered)
        engine.getDeviceManager().removeAudioCallback (this);
}

juce::String DashPositionPanel::positionName (int index)
{
    static const char* const names[] = { "왼쪽", "좌중앙", "중앙", "우중앙", "오른쪽" };
    // An index out of range is clamped to the nearest end, so -1 gives the first name and 7 the
    // last.
    return u8 (names[juce::jlimit (0, numPositions - 1, index)]);
}

void DashPositionPanel::loadClips (double targetRate)
{
    // A background job still under way was started for the clips this call is about to replace, so
    // it is called off first.
    soundWorker.cancel();
    auto loaded = DashPos::loadClips (clipTable, targetRate);
    {
        // Decoding is done before the lock is taken, so the device thread can miss a block only
        // for the length of five swaps. The old clips end up in `loaded` and are freed after this
        // scope has released the lock.
        const juce::ScopedLock sl (outputLock);
        for (std::size_t k = 0; k < loaded.size(); ++k)
            std::swap (clips[k], loaded[k]);
    }
    soundsRate = targetRate;
}

// Exchanges the live buffers with those in `other`, which holds the previous ones afterwards. Both
// the emptying and the landing of new sounds go through here.
void DashPositionPanel::swapSounds (Sounds& other)
{
    // Swapping buffers allocates nothing; the old ones are freed by the caller, outside the lock.
    const juce::ScopedLock sl (outputLock);
    for (std::size_t b = 0; b < other.bands.size(); ++b)
        bandSounds[b].swap (other.bands[b]);
    for (std::size_t k = 0; k < other.clips.size(); ++k)
        std::swap (clips[k], other.clips[k]);
}

void DashPositionPanel::startLoadingSounds()
{
    // Swapping in an empty set silences the old sounds at once, so none made for a previous rate
    // can be started while the new ones are in the making. The old buffers are freed when `none`
    // goes out of scope.
    Sounds none;
    swapSounds (none);
    soundsRate = 0.0;

    const double rate = sampleRate;
    // The job gets its own copies of the table and the rate and fills a fresh Sounds, so the
    // worker thread reads no member that the message thread may be changing.
    soundWorker.submit ([this, table = clipTable, rate] (const std::atomic<bool>&)
    {
        auto made = std::make_shared<Sounds>();
        for (int b = 0; b < 3; ++b)
            made->bands[static_cast<std::size_t> (b)] = DashPos::makeBandSound (b, rate);
        made->clips = DashPos::loadClips (table, rate);
        // The shared pointer carries the finished set from the worker to the landing. After the
        // swap it holds the replaced buffers, which go with it.
        return AnalysisWorker::Landing ([this, made, rate]
        {
            swapSounds (*made);
            // Uses the rate the job was given, not sampleRate, which may have moved on since.
            soundsRate = rate;
        });
    });
}

void DashPositionPanel::rebuildOutputToggles()
{
    const int count = OutputToggleList::toggleCount (engine);
    leftList.rebuild (count, 0);
    rightList.rebuild (count, 1);
}

void DashPositionPanel::followDeviceOutputs()
{
    // The leading :: picks the free function; without it the name would find this method. The
    // layout is redone only when that function returns true.
    if (::followDeviceOutputs (engine, leftList, rightList))
        resized();
}

std::vector<int> DashPositionPanel::selectedOutputs (bool left) const
{
    return (left ? leftList : rightList).selectedOutputs();
}

//==================================================================================================
// Playback

void DashPositionPanel::takeOutputs()
{
    engine.stopOutput();
    auto left = selectedOutputs (true);
    auto right = selectedOutputs (false);
    const juce::ScopedLock sl (outputLock);
    leftOutputs.swap (left);
    rightOutputs.swap (right);
}

// The callback stays joined after a sound ends, putting out silence, until deactivate or the
// destructor removes it. While a device is open, joining makes JUCE call audioDeviceAboutToStart
// first, so a rate that changed while the panel was not joined is noticed here: the playback just
// set up is then stopped and the sounds are remade.
void DashPositionPanel::registerCallback()
{
    if (registered)
        return;
    registered = true;
    engine.getDeviceManager().addAudioCallback (this);
}

void DashPositionPanel::playSequence()
{
    // Starts at band 0 with two to follow, so bands 0, 1 and 2 play in turn.
    playSynth (0, 2);
}

bool DashPositionPanel::refusedWithoutDevice()
{
    const auto why = DeviceCheck::refusal (engine);
    if (why.isEmpty())
        return false;

    // The reason takes the place of the hint text, in the warning colour.
    hintLabel.setText (why, juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, Palette::warning);
    return true;
}

void DashPositionPanel::playBand (int band)
{
    playSynth (band, 0);
}

// Playback parameters are fixed here: the gains come from the position at the start, so choosing
// another point during a sound does not move it.
void DashPositionPanel::playSynth (int firstBand, int bandsAfter)
{
    if (anyPlaying() || refusedWithoutDevice())
        return;
    // Sounds whose making was cancelled by leaving the screen are made again; they play once landed.
    if (soundsRate <= 0.0 && ! soundWorker.isBusy())
        startLoadingSounds();
    if (bandSounds[static_cast<std::size_t> (juce::jlimit (0, 2, firstBand))].empty())
        return;

    takeOutputs();
    // Position 1, for example, stands for pan -50 and position 4 for +100.
    const auto gains = panGains (panOf (position));
    gainLeft = gains.left;
    gainRight = gains.right;
    synthBand = firstBand;
    synthPos = 0;
    synthRemaining = bandsAfter;
    // Raised last: the callback may already be running from an earlier sound, and it must not see
    // the flag before the band, position, count and gains are in place.
    synthPlaying = true;
    registerCallback();
}

// Takes no gains from the chosen position, as the clip's two channels already hold the left and
// right sound. An index out of range or an empty clip plays nothing.
void DashPositionPanel::playClip (int clip, bool sequential)
{
    if (anyPlaying() || refusedWithoutDevice())
        return;
    if (soundsRate <= 0.0 && ! soundWorker.isBusy())
        startLoadingSounds();
    if (clip < 0 || clip >= numPositions || clips[static_cast<std::size_t> (clip)].getNumSamples() == 0)
        return;

    takeOutputs();
    clipIndex = clip;
    clipPos = 0;
    // The number of clips after this one: starting at 0 leaves 4 to follow, starting at 3 leaves
    // 1. A single clip leaves none.
    clipRemaining = sequential ? numPositions - 1 - clip : 0;
    clipPlaying = true;
    registerCallback();
}

void DashPositionPanel::playSequential()
{
    if (soundMode == recorded)
        playClip (0, true);
    else
        playSequence();
}

// Leaves playback stopped and the panel off the device. Sounds that have already landed are kept,
// so coming back needs no new decoding.
void DashPositionPanel::deactivate()
{
    synthPlaying = false;
    clipPlaying = false;
    if (soundWorker.isBusy())
    {
        soundWorker.cancel();
        // Marks the sounds as missing, so that the next play request submits the job again.
        soundsRate = 0.0;
    }
    if (registered)
    {
        engine.getDeviceManager().removeAudioCallback (this);
        registered = false;
    }
}

void DashPositionPanel::setSoundMode (int mode)
{
    // Set before the early return on purpose: clicking the lit button has just switched it off,
    // and this lights it again although the mode does not change. No notification is sent, as the
    // state is being set from code.
    syntheticButton.setToggleState (mode == synthetic, juce::dontSendNotification);
    recordedButton.setToggleState (mode == recorded, juce::dontSendNotification);
    if (mode == soundMode)
        return;

    soundMode = mode;
    const bool bands = mode == synthetic;
    // Single bands exist only for the synthetic sounds. The sequential button stays visible
    // because it serves both modes.
    midWooferButton.setVisible (bands);
    midrangeButton.setVisible (bands);
    tweeterButton.setVisible (bands);
}

//==================================================================================================
// Audio thread

void DashPositionPanel::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                          int numOutputs, int numSamples,
                                                          const juce::AudioIODeviceCallbackContext&)
{
    // JUCE does not promise cleared buffers, so silence is written first. The early returns below
    // and the outputs that are not ticked rely on it. An inactive channel may be a null pointer.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    // Positions are compared with >= because a rebuild at another rate may leave a sound shorter
    // than a position reached before it; the rebuild also stops both playbacks.
    if (synthPlaying.load())
    {
        const juce::ScopedTryLock sl (outputLock);
        if (! sl.isLocked())
            return;

        // Band and position are worked on as local copies during the block; the position is stored
        // back after the loop so the next block continues from it.
        int b = juce::jlimit (0, 2, synthBand.load());
        int pos = synthPos.load();
        const float gl = gainLeft.load();
        const float gr = gainRight.load();

        for (int i = 0; i < numSamples; ++i)
        {
            // The end is tested before reading, so the next band's first sample follows directly
            // on the last one's, within the same block. With 100 samples left of band 0 in a
            // 512-sample block, samples 100 to 511 come from band 1.
            if (pos >= static_cast<int> (bandSounds[static_cast<std::size_t> (b)].size()))
            {
                if (synthRemaining.load() < 1)
                {
                    // The rest of the block keeps the silence written at the top.
                    synthPlaying = false;
                    break;
                }
                synthRemaining -= 1;
                b = std::min (b + 1, 2);
                pos = 0;
                synthBand = b;
            }

            const float v = 0.8f * bandSounds[static_cast<std::size_t> (b)][static_cast<std::size_t> (pos)];
            addToOutputs (leftOutputs, outputs, numOutputs, i, v * gl);
            addToOutputs (rightOutputs, outputs, numOutputs, i, v * gr);
            ++pos;
        }
        synthPos = pos;
    }
    else if (clipPlaying.load())
    {
        const juce::ScopedTryLock sl (outputLock);
        if (! sl.isLocked())
            return;

        int c = juce::jlimit (0, numPositions - 1, clipIndex.load());
        int pos = clipPos.load();

        for (int i = 0; i < numSamples; ++i)
        {
            if (pos >= clips[static_cast<std::size_t> (c)].getNumSamples())
            {
                // Stays false when no clip is left or the next one is empty, and both end the run.
                // If clip 2 failed to decode, a sequence from 0 plays clips 0 and 1 and stops
                // there.
                bool goesOn = false;
                if (clipRemaining.load() > 0)
                {
                    clipRemaining -= 1;
                    c = std::min (c + 1, numPositions - 1);
                    pos = 0;
                    clipIndex = c;
                    goesOn = clips[static_cast<std::size_t> (c)].getNumSamples() > 0;
                }
                if (! goesOn)
                {
                    clipPlaying = false;
                    break;
                }
            }

            const auto& clip = clips[static_cast<std::size_t> (c)];
            // Channel 0 goes to the left outputs and channel 1 to the right.
            addToOutputs (leftOutputs, outputs, numOutputs, i, 0.9f * clip.getSample (0, pos));
            addToOutputs (rightOutputs, outputs, numOutputs, i, 0.9f * clip.getSample (1, pos));
            ++pos;
        }
        clipPos = pos;
    }
}

// Differences up to 0.5 Hz count as the same rate and leave sounds and playback alone; so does a
// null device.
void DashPositionPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr || std::abs (device->getCurrentSampleRate() - sampleRate) <= 0.5)
        return;

    // A position reached in the old sounds means nothing in the new ones, which may be shorter.
    synthPlaying = false;
    clipPlaying = false;
    // Set before the loading starts, since the job is given this value.
    sampleRate = device->getCurrentSampleRate();
    // Making the sounds and decoding the clips takes frames: it must not hold the message thread.
    startLoadingSounds();
}

//==================================================================================================
// Layout, mouse and drawing

DashPositionPanel::Areas DashPositionPanel::layoutAreas (int width, int height)
{
    juce::Rectangle<int> rest (16, 16, std::max (0, width - 32), std::max (0, height - 32));
    Areas a;
    a.stage = rest.removeFromTop (200);
    rest.removeFromTop (8);
    a.hintRow = rest.removeFromTop (44);   // three lines of 13 px: the hint wraps on the smallest window
    rest.removeFromTop (12);
    a.modeRow = rest.removeFromTop (46);
    rest.removeFromTop (8);
    a.bandRow = rest.removeFromTop (46);
    rest.removeFromTop (16);
    // Two rows of toggles under their labels, as on the imaging screen: eight outputs take two rows
    // on every window, and a row cut in half would hide that there is more.
    a.outputLists = rest.removeFromTop (96);
    return a;
}

// Spreads the points evenly between margins of 12 % of the stage's width. A stage at x 16, y 16,
// 1000 wide and 200 high gives x 136, 326, 516, 706 and 896, with y at 150.
std::array<juce::Point<float>, DashPositionPanel::numPositions> DashPositionPanel::pointCentres (juce::Rectangle<int> stage)
{
    const auto x = static_cast<float> (stage.getX());
    const auto w = static_cast<float> (stage.getWidth());
    const float m = 0.12f * w;
    const float x0 = x + m;
    const float x1 = x + w - m;
    const auto y = static_cast<float> (stage.getY() + stage.getHeight() / 2 + 34);

    std::array<juce::Point<float>, numPositions> centres;
    for (int k = 0; k < numPositions; ++k)
        centres[static_cast<std::size_t> (k)] = { x0 + (x1 - x0) * static_cast<float> (k) / 4.0f, y };
    return centres;
}

// The first point within reach takes the click, and a click elsewhere does nothing. During
// playback the mark still moves to the new point, but no new sound starts.
void DashPositionPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto centres = pointCentres (layoutAreas (getWidth(), getHeight()).stage);
    const auto at = e.position;

    for (int k = 0; k < numPositions; ++k)
    {
        if (centres[static_cast<std::size_t> (k)].getDistanceFrom (at) > hitRadius)
            continue;

        // Must precede playSequence, which takes its pan from this value.
        position = k;
        repaint();
        if (soundMode == synthetic)
            playSequence();
        else
            playClip (k, false);
        return;
    }
}

void DashPositionPanel::resized()
{
    const auto a = layoutAreas (getWidth(), getHeight());

    hintLabel.setBounds (a.hintRow);

    auto modes = a.modeRow;
    syntheticButton.setBounds (modes.removeFromLeft (100));
    modes.removeFromLeft (8);
    recordedButton.setBounds (modes.removeFromLeft (120));

    auto bands = a.bandRow;
    midWooferButton.setBounds (bands.removeFromLeft (110));
    bands.removeFromLeft (8);
    midrangeButton.setBounds (bands.removeFromLeft (140));   // "미드레인지 재생" whole at the row's 17 px
    bands.removeFromLeft (8);
    tweeterButton.setBounds (bands.removeFromLeft (100));
    bands.removeFromLeft (16);
    sequentialButton.setBounds (bands.removeFromLeft (110));

    // The 12 px inset leaves 72 of the area's 96 px in height for the labels and their lists.
    layoutListPair (a.outputLists.reduced (12), leftListLabel, leftList, rightListLabel, rightList);
}

void DashPositionPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);

    // Each shape is filled inside a clip of its own surroundings: the renderer's table for a shape
    // is as tall as the clip, and a few shapes in a screen-high clip cost the screen's first paint
    // megabytes of fresh memory. A clip that holds the whole shape leaves its pixels as they were.
    const auto stage = layoutAreas (getWidth(), getHeight()).stage;
    g.setColour (Palette::cardFill);
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (stage.expanded (2));
        g.fillRoundedRectangle (stage.toFloat(), 12.0f);
    }

    const auto centres = pointCentres (stage);
    const float x0 = centres[0].x;
    const float x1 = centres[numPositions - 1].x;
    // Reference height for the arc and the mirror. With the stage at y 16 it is 50: the arc runs
    // from y 80 up to 58 in the middle, and the mirror fills y 44 to 54, just above it.
    const auto top = static_cast<float> (stage.getY() + 34);
    const float cx = (x0 + x1) / 2.0f;

    juce::Path dashboard;
    dashboard.startNewSubPath (x0, top + 30.0f);
    dashboard.quadraticTo (cx, top - 14.0f, x1, top + 30.0f);
    g.setColour (Palette::outline);
    // In bands of its own rows: stroked whole, the arc across the stage costs the screen's first
    // paint a table of the renderer's as tall as the screen.
    PixelColumns::strokeInBands (g, dashboard, juce::PathStrokeType (2.0f));

    g.setColour (Palette::hintText);
    {
        const juce::Graphics::ScopedSaveState state (g);
        const juce::Rectangle<float> mirror (cx - 16.0f, top - 6.0f, 32.0f, 10.0f);
        g.reduceClipRegion (mirror.getSmallestIntegerContainer().expanded (2));
        g.fillRoundedRectangle (mirror, 4.0f);
    }
    g.setFont (juce::Font (12.0f));
    g.drawText (u8 ("룸미러"), juce::Rectangle<int> (static_cast<int> (cx - 40.0f), static_cast<int> (top - 26.0f), 80, 16),
                juce::Justification::centred, false);

    for (int k = 0; k < numPositions; ++k)
    {
        const auto c = centres[static_cast<std::size_t> (k)];
        const bool selected = k == position;
        {
            const juce::Graphics::ScopedSaveState state (g);
            // Sized for the halo even when there is none. The two extra pixels keep the smoothed
            // edges from being cut.
            g.reduceClipRegion (juce::Rectangle<float> (c.x - haloRadius, c.y - haloRadius, 2.0f * haloRadius, 2.0f * haloRadius)
                                    .getSmallestIntegerContainer().expanded (2));
            // Drawn before the disc, which then covers its middle and leaves a ring showing.
            if (selected)
            {
                g.setColour (juce::Colour (0x4c1592c8));
                g.fillEllipse (c.x - haloRadius, c.y - haloRadius, 2.0f * haloRadius, 2.0f * haloRadius);
            }

            const juce::Rectangle<float> disc (c.x - pointRadius, c.y - pointRadius, 2.0f * pointRadius, 2.0f * pointRadius);
            g.setColour (Palette::secondaryFill);
            g.fillEllipse (disc);
            g.setColour (selected ? Palette::accent : Palette::outline);
            g.drawEllipse (disc, selected ? 2.0f : 1.0f);
        }

        // The name is drawn after the clip has been restored, because it reaches below the halo's
        // square and would be cut off inside it.
        g.setColour (selected ? Palette::brightText : Palette::labelText);
        g.setFont (juce::Font (13.0f, selected ? juce::Font::bold : juce::Font::plain));
        g.drawText (positionName (k),
                    juce::Rectangle<int> (static_cast<int> (c.x - 40.0f), static_cast<int> (c.y + pointRadius + 6.0f), 80, 16),
                    juce::Justification::centred, false);
    }
}
