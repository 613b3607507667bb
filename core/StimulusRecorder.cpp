#include "core/StimulusRecorder.h"

#include "core/DeviceCheck.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    // How often the message thread looks for the end of a take; the screens' own timers are slower.
    constexpr int pollIntervalMs = 10;

    juce::Result refused (const juce::String& why)
    {
        return juce::Result::fail (why);
    }

    juce::String number (int n)
    {
        return juce::String (n);
    }
}

//==================================================================================================
StimulusRecorder::StimulusRecorder (juce::AudioDeviceManager& managerToUse) : manager (managerToUse) {}

StimulusRecorder::~StimulusRecorder()
{
    cancel();
}

//==================================================================================================
juce::String StimulusRecorder::missingOutputMessage (int outputIndex, int activeOutputs)
{
    return u8 ("출력 ") + number (outputIndex + 1) + u8 ("번으로 내보내야 하는데 장치에 켜진 출력은 ") + number (activeOutputs)
         + u8 ("개입니다 — 장치 화면에서 출력을 켜세요.");
}

juce::Result StimulusRecorder::start (Take take)
{
    if (isRunning())
        return refused (u8 ("측정이 이미 진행 중입니다."));

    if (take.silenceBefore < 0 || take.length <= 0)
        return refused (u8 ("녹음 길이가 잘못되었습니다: 앞 무음 ") + number (take.silenceBefore) + u8 (" 샘플, 녹음 ")
                        + number (take.length) + u8 (" 샘플."));

    const auto needed = static_cast<long long> (take.silenceBefore) + static_cast<long long> (take.stimulus.size());

    if (take.length < needed)
        return refused (u8 ("녹음 길이 ") + number (take.length) + u8 (" 샘플이 측정 신호(앞 무음 포함 ")
                        + juce::String (needed) + u8 (" 샘플)보다 짧습니다."));

    if (take.micInput < 0)
        return refused (u8 ("마이크 입력 번호가 잘못되었습니다: ") + number (take.micInput) + ".");

    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr || ! device->isPlaying())
        return refused (DeviceCheck::noDeviceText());

    const int numOutputs = device->getActiveOutputChannels().countNumberOfSetBits();
    const int numInputs = device->getActiveInputChannels().countNumberOfSetBits();

    if (take.outputs.getHighestBit() >= numOutputs)
        return refused (missingOutputMessage (take.outputs.getHighestBit(), numOutputs));

    if (take.micInput >= numInputs)
        return refused (u8 ("마이크 입력 ") + number (take.micInput + 1) + u8 ("번을 녹음해야 하는데 장치에 켜진 입력은 ")
                        + number (numInputs) + u8 ("개입니다 — 장치 화면에서 입력을 켜세요."));

    if (take.secondInput >= numInputs)
        return refused (u8 ("두 번째 입력 ") + number (take.secondInput + 1) + u8 ("번을 녹음해야 하는데 장치에 켜진 입력은 ")
                        + number (numInputs) + u8 ("개입니다 — 장치 화면에서 입력을 켜세요."));

    const auto rate = device->getCurrentSampleRate();

    if (take.sampleRate > 0.0 && std::abs (take.sampleRate - rate) >= 0.5)
        return refused (u8 ("측정 신호는 ") + number (juce::roundToInt (take.sampleRate)) + u8 (" Hz용인데 장치가 ")
                        + number (juce::roundToInt (rate)) + u8 (" Hz로 동작합니다 — 다시 측정하세요."));

    // The previous take may have ended without the timer having taken the recorder off the device
    // yet; off it, the audio thread no longer reads what is replaced below.
    leaveDevice();

    stimulus = std::move (take.stimulus);
    outputs = take.outputs;
    highestOutput = outputs.getHighestBit();
    silenceBefore = take.silenceBefore;
    micInput = take.micInput;
    secondInput = juce::jmax (-1, take.secondInput);
    givenMic = std::move (take.micBuffer);
    mic = givenMic != nullptr ? givenMic.get() : &ownMic;
    if (givenMic == nullptr)
        ownMic.assign (static_cast<size_t> (take.length), 0.0f);
    else if (givenMic->size() != static_cast<size_t> (take.length))
        givenMic->assign (static_cast<size_t> (take.length), 0.0f);
    second.assign (secondInput >= 0 ? static_cast<size_t> (take.length) : 0, 0.0f);

    sampleRate = rate;
    inputLatency = device->getInputLatencyInSamples();
    outputLatency = device->getOutputLatencyInSamples();

    // Running before it joins, so that a device stopping in between already fails the take; the
    // start call that joining itself makes is not a restart.
    recorded.store (0, std::memory_order_relaxed);
    phase.store (phaseRunning, std::memory_order_release);
    joining.store (true);
    manager.addAudioCallback (this);
    joining.store (false);

    // A device that went away from another thread (a JACK server shutting down) before the recorder
    // had joined it will never call back.
    if (manager.getCurrentAudioDevice() != device || ! device->isPlaying())
        endRunningTake (phaseDeviceStopped);

    // The take's time to deliver its first block starts now that it is on the device.
    recordedWhenSeen = 0;
    seenAtMs = nowMs();

    startTimer (pollIntervalMs);
    return juce::Result::ok();
}

void StimulusRecorder::cancel()
{
    endRunningTake (phaseCancelled);
    leaveDevice();
}

void StimulusRecorder::leaveDevice()
{
    stopTimer();

    // Returns only once the audio thread is out of the callback: the manager calls it under the
    // same lock.
    manager.removeAudioCallback (this);
}

bool StimulusRecorder::endRunningTake (Phase how) noexcept
{
    int expected = phaseRunning;
    return phase.compare_exchange_strong (expected, how, std::memory_order_acq_rel);
}

void StimulusRecorder::timerCallback()
{
    auto ended = phase.load (std::memory_order_acquire);

    if (ended == phaseRunning)
    {
        if (! deviceFellSilent())
            return;

        // The audio thread may have completed the take meanwhile; then that is how it ended.
        endRunningTake (phaseDeviceSilent);
        ended = phase.load (std::memory_order_acquire);
    }

    leaveDevice();

    if (ended != phaseCancelled && onFinished != nullptr)
        onFinished();
}

namespace
{
    // How far advanceClockForTests has moved the recorders' clock; read and written on the message thread.
    double clockAdvanceMs = 0.0;
}

void StimulusRecorder::advanceClockForTests (double ms) noexcept
{
    clockAdvanceMs += ms;
}

double StimulusRecorder::nowMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes() + clockAdvanceMs;
}

bool StimulusRecorder::deviceFellSilent()
{
    // Every block of a running take records at least one sample, so a count that moved means a block
    // arrived. The time is taken when the count is first seen moved: a message thread kept busy
    // meanwhile only gives the device longer, never less.
    const auto now = nowMs();
    const auto count = recorded.load (std::memory_order_acquire);

    if (count != recordedWhenSeen)
    {
        recordedWhenSeen = count;
        seenAtMs = now;
        return false;
    }

    return now - seenAtMs >= silenceLimitMs;
}

//==================================================================================================
StimulusRecorder::State StimulusRecorder::getState() const noexcept
{
    switch (phase.load (std::memory_order_acquire))
    {
        case phaseRunning:    return State::running;
        case phaseComplete:   return State::complete;
        case phaseCancelled:  return State::cancelled;
        case phaseDeviceStopped:
        case phaseDeviceChanged:
        case phaseDeviceSilent:   return State::failed;
        default:              return State::idle;
    }
}

juce::String StimulusRecorder::getFailureReason() const
{
    switch (phase.load (std::memory_order_acquire))
    {
        case phaseDeviceStopped:
            return u8 ("측정 중에 오디오 장치가 멈췄습니다 — 장치 연결을 확인하고 다시 측정하세요.");
        case phaseDeviceChanged:
            return u8 ("측정 중에 오디오 장치가 다시 시작되었거나 설정이 바뀌었습니다 — 다시 측정하세요.");
        case phaseDeviceSilent:
            static_assert (silenceLimitMs % 1000 == 0, "the text names whole seconds");
            return u8 ("오디오 장치가 ") + number (silenceLimitMs / 1000)
                   + u8 ("초 동안 오디오 데이터를 보내지 않아 측정을 멈췄습니다 — 장치가 멈춘 것 같습니다. "
                         "장치 연결을 확인하고 장치 화면에서 장치를 다시 고른 뒤 다시 측정하세요.");
        default:
            return {};
    }
}

//==================================================================================================
void StimulusRecorder::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    if (! joining.load())
        endRunningTake (phaseDeviceChanged);
}

void StimulusRecorder::audioDeviceStopped()
{
    endRunningTake (phaseDeviceStopped);
}

void StimulusRecorder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                         float* const* outputChannelData, int numOutputChannels,
                                                         int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The device manager hands further callbacks one scratch buffer in turn and adds each one's
    // contents into the device's outputs, so every channel of it is cleared, the ones this take does
    // not play included: whatever the previous callback left there would otherwise be added twice.
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);

    if (numSamples <= 0 || phase.load (std::memory_order_acquire) != phaseRunning)
        return;

    const float* micIn = micInput < numInputChannels ? inputChannelData[micInput] : nullptr;
    const float* secondIn = secondInput >= 0 && secondInput < numInputChannels ? inputChannelData[secondInput] : nullptr;

    if (micIn == nullptr || (secondInput >= 0 && secondIn == nullptr) || highestOutput >= numOutputChannels)
    {
        endRunningTake (phaseDeviceChanged);
        return;
    }

    const int done = recorded.load (std::memory_order_relaxed);
    const int length = static_cast<int> (mic->size());
    const int count = juce::jmin (numSamples, length - done);

    // The stimulus sample due at this block's first sample, and the part of the block it covers.
    const int at = done - silenceBefore;
    const int from = juce::jmax (0, -at);
    const int to = juce::jmin (numSamples, static_cast<int> (stimulus.size()) - at);

    if (from < to)
        for (int c = 0; c <= highestOutput; ++c)
            if (outputs[c] && outputChannelData[c] != nullptr)
                juce::FloatVectorOperations::copy (outputChannelData[c] + from, stimulus.data() + at + from, to - from);

    juce::FloatVectorOperations::copy (mic->data() + done, micIn, count);

    if (secondIn != nullptr)
        juce::FloatVectorOperations::copy (second.data() + done, secondIn, count);

    recorded.store (done + count, std::memory_order_release);

    if (done + count >= length)
        endRunningTake (phaseComplete);
}
