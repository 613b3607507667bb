#include "timealign/sweep/SweepSequenceProcessing.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::String idleButtonText()    { return u8 ("전 채널 연속 측정"); }
    juce::String runningButtonText() { return u8 ("측정 중지"); }
}

SweepSequenceProcessing::SweepSequenceProcessing (AudioEngine& engineToUse, SessionModel& model)
    : SweepProcessing (engineToUse, model),
      sequenceButtonText (idleButtonText())
{
}

//==================================================================================================
int SweepSequenceProcessing::outputFor (const juce::String& channelId) const
{
    if (const auto assigned = outputAssignments.find (channelId); assigned != outputAssignments.end())
        return assigned->second;

    return outputChoiceId < 2 ? -1 : outputChoiceId - 2;
}

bool SweepSequenceProcessing::measureChannel (const juce::String& channelId)
{
    outputChannel = outputFor (channelId);
    return startMeasurement (channelId);
}

bool SweepSequenceProcessing::passRunning() const noexcept
{
    // Between the passes of an averaging series nothing records, but the series' next pass is
    // already on its way.
    return isMeasuring() || isAveragingSeries();
}

//==================================================================================================
void SweepSequenceProcessing::startSequence()
{
    if (passRunning() || sequenceRunning)
        return;

    // Without a running device no channel can be measured: the user is not asked to set up the DSP
    // for a pass that would be refused.
    if (const auto why = deviceRefusal(); why.isNotEmpty())
    {
        showHint (why);
        return;
    }

    sequenceQueue.clear();

    const auto& enabled = getEnabledChannels();

    for (const auto& channel : channels)
        if (enabled.count (channel.id) > 0)
            sequenceQueue.push_back (channel.id);

    if (sequenceQueue.empty())
    {
        showHint (u8 ("켜진 채널이 없습니다. 채널 구성에서 측정할 채널을 켜세요."));
        return;
    }

    ++sequenceGeneration;
    sequenceRunning = true;
    sequencePaused = false;
    sequenceIndex = 0;

    // The delays shown would mix takes from before and during the sequence until it has finished.
    showDspValues (false);
    showLanesAfterDelay (false);
    showStopButton (true);
    layOutAgain();

    sequenceStep (false);
}

void SweepSequenceProcessing::sequenceStep (bool resume)
{
    if (! sequenceRunning)
        return;

    const auto queueSize = static_cast<int> (sequenceQueue.size());

    if (sequenceIndex < queueSize)
    {
        const auto& id = sequenceQueue[static_cast<size_t> (sequenceIndex)];
        const auto name = displayNameOf (id);

        // Without an output of its own the sweep reaches every channel the DSP lets through; only
        // the user can make the car play this one alone. A lone channel needs no such care.
        if (! resume && outputAssignments.count (id) == 0 && queueSize > 1)
        {
            // A device that went away since the last channel ends the sequence before the pause.
            if (const auto why = deviceRefusal(); why.isNotEmpty())
            {
                stopSequence();
                showHint (why);
                return;
            }

            sequencePaused = true;
            setSequenceButton (u8 ("계속 — ") + name, ButtonStyle::accent);
            showHint (u8 ("DSP에서 ") + name
                      + u8 ("만 소리 나게 한 뒤 '계속'을 누르세요. 카드를 오른쪽 클릭해 출력 번호를 지정하면 다음부터 멈추지 않습니다."));
            return;
        }

        setSequenceButton (runningButtonText(), ButtonStyle::danger);
        showHint (u8 ("연속 측정 ") + juce::String (sequenceIndex + 1) + " / " + juce::String (queueSize) + " : " + name);

        if (! measureChannel (id))
        {
            // Going on would leave this channel unmeasured, or measure silence as it; the user
            // must see why the device refused before anything else happens.
            const auto refusal = hintText;
            stopSequence();
            showHint (refusal);
        }

        return;
    }

    sequenceRunning = false;
    sequencePaused = false;
    setSequenceButton (idleButtonText(), ButtonStyle::accent);
    showStopButton (false);
    layOutAgain();
    refreshChannelViews();

    if (hasResults())
    {
        showDspValues (true);
        showLanesAfterDelay (true);
    }

    showHint (u8 ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요."));
}

void SweepSequenceProcessing::stopSequence()
{
    const bool ran = sequenceRunning;

    ++sequenceGeneration;
    sequenceRunning = false;
    sequencePaused = false;
    setSequenceButton (idleButtonText(), ButtonStyle::accent);
    showStopButton (false);

    if (ran)
    {
        layOutAgain();
        showHint (u8 ("연속 측정을 멈췄습니다."));
    }
}

void SweepSequenceProcessing::sequenceResultStored()
{
    ++sequenceIndex;

    // The generation keeps a continuation of a stopped sequence from stepping a new one that the
    // user started within the delay.
    callNoEarlierThan (continuationDelayMs, [generation = sequenceGeneration] (SweepProcessing& self)
    {
        auto& sequence = static_cast<SweepSequenceProcessing&> (self);

        if (sequence.sequenceRunning && sequence.sequenceGeneration == generation && ! sequence.passRunning())
            sequence.sequenceStep (false);
    });
}

//==================================================================================================
void SweepSequenceProcessing::setSequenceButton (const juce::String& text, ButtonStyle style)
{
    sequenceButtonText = text;
    sequenceButtonStyle = style;
    sequenceButtonChanged();
}

void SweepSequenceProcessing::showStopButton (bool shown)
{
    stopButtonShown = shown;
    stopButtonChanged();
}

void SweepSequenceProcessing::showHint (const juce::String& text)
{
    hintText = text;
    hintChanged();
}
