#include "core/AudioEngine.h"

#include "core/ReferenceLevels.h"
#include "core/Utf8.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#if defined(__linux__)
 #include <time.h>
#endif

#if ! JUCE_USE_MP3AUDIOFORMAT
 #error "MP3 files are played through JUCE's MP3 decoder: build JUCE with JUCE_USE_MP3AUDIOFORMAT=1"
#endif

namespace
{
    // Nobody sensible runs blocks this long; the cap only keeps a device reporting nonsense from
    // making the engine allocate gigabytes.
    constexpr int largestBlockEverPrepared = 1 << 16;

    // JUCE opens the first device type that lists devices. With a JACK server running, ALSA may list
    // the card JACK holds or its own bridge to JACK, and ALSA comes first in JUCE's list; putting JACK
    // first makes a running server the default, and ALSA the fallback when none answers.
    class EngineDeviceManager final : public juce::AudioDeviceManager
    {
    public:
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            juce::AudioDeviceManager::createAudioDeviceTypes (types);

            for (int i = 0; i < types.size(); ++i)
            {
                if (types.getUnchecked (i)->getTypeName() == "JACK")
                {
                    types.move (i, 0);
                    break;
                }
            }
        }
    };

    // Marks a stretch in which a thread other than the message thread may use the published file
    // playback; the count is odd inside it. Such stretches never overlap: the device runs blocks one
    // at a time and starts or stops only between them.
    class ScopedPlaybackUse
    {
    public:
        explicit ScopedPlaybackUse (std::atomic<std::uint64_t>& countToUse) noexcept : count (countToUse) { count.fetch_add (1); }
        ~ScopedPlaybackUse() { count.fetch_add (1); }

        ScopedPlaybackUse (const ScopedPlaybackUse&) = delete;
        ScopedPlaybackUse& operator= (const ScopedPlaybackUse&) = delete;

    private:
        std::atomic<std::uint64_t>& count;
    };

    // Times one device callback, however it returns, and records it against the block's length in
    // time, on the steady clock (read through the vDSO: no system call, nothing that waits). The
    // callback marks its sections on it, which the engine's CallbackSections keep while switched on.
    // No CPU clock is read here: that is a system call, and on a virtual machine its first one after
    // the thread woke held the callback for up to four periods while every other section took none.
    class ScopedCostMeasure
    {
    public:
        ScopedCostMeasure (CallbackCostHistogram& histogramToUse, CallbackSections& sectionsToUse,
                           int numSamples, double rate) noexcept
            : histogram (histogramToUse),
              periodSeconds (rate > 0.0 ? numSamples / rate : 0.0),
              sections (sectionsToUse, start)
        {
        }

        ~ScopedCostMeasure()
        {
            // Whatever the callback did after its last mark.
            sections.mark (CallbackSections::rest);
            const std::chrono::duration<double> cost = std::chrono::steady_clock::now() - start;
            histogram.record (cost.count(), periodSeconds);
            sections.finish (cost.count(), periodSeconds);
        }

        void mark (CallbackSections::Section ended) noexcept { sections.mark (ended); }

        ScopedCostMeasure (const ScopedCostMeasure&) = delete;
        ScopedCostMeasure& operator= (const ScopedCostMeasure&) = delete;

    private:
        CallbackCostHistogram& histogram;
        const double periodSeconds;
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        CallbackSections::Block sections;
    };

    int largestBlockOf (juce::AudioIODevice& device)
    {
        int largest = juce::jmax (device.getCurrentBufferSizeSamples(), AudioEngine::minimumPreparedBlock);

        for (const auto size : device.getAvailableBufferSizes())
            largest = juce::jmax (largest, size);

        return juce::jmin (largest, largestBlockEverPrepared);
    }
}

//==================================================================================================
float pinkNoiseReferenceRmsDb()
{
    static const float level = static_cast<float> (PinkNoise::rmsDb());
    return level;
}

//==================================================================================================
AudioEngine::AudioEngine()
    : deviceManager (std::make_unique<EngineDeviceManager>()),
      outputAnalyser (std::make_unique<SpectrumAnalyser> (analyserSize)),
      inputAnalyser (std::make_unique<SpectrumAnalyser> (analyserSize)),
      pairAnalyser (std::make_unique<SpectrumAnalyser> (analyserSize, 2)),
      transferAnalyser (makeTransferAnalyser())
{
    transferAnalyser->averaging = transferAveraging;

    // WAV, AIFF, FLAC, Ogg Vorbis and, with JUCE_USE_MP3AUDIOFORMAT, MP3.
    formatManager.registerBasicFormats();

    if (formatManager.findFormatForFileExtension ("mp3") == nullptr)
        formatManager.registerFormat (new juce::MP3AudioFormat(), false);

    prepareBlocks (minimumPreparedBlock);
    readAheadThread.startThread();
}

AudioEngine::~AudioEngine()
{
    shutdownAudio();

    playback.store (nullptr);
    currentPlayback.reset();
    retiredPlayback.clear();
    readAheadThread.stopThread (2000);

    // The transfer analyser joins its worker on destruction.
    transferAnalyser.reset();
    pairAnalyser.reset();
    inputAnalyser.reset();
    outputAnalyser.reset();
}

//==================================================================================================
void AudioEngine::reinitialiseDevice()
{
    // The error text is not needed here: without a device the engine simply gets no callbacks, and
    // the device screen is where the user sees and changes the device.
    deviceManager->initialise (inputChannelsWanted, outputChannelsWanted, nullptr, true);

    setInputChannel (ReferenceLevels::instance().micInputChannel.load());
    deviceManager->addAudioCallback (this);

    for (auto* type : deviceManager->getAvailableDeviceTypes())
        type->addListener (this);

    listeningToDeviceTypes = true;

    deviceManager->addChangeListener (&deviceWatch);
    deviceWatch.startTimer (deviceCheckMs);
    checkDevice();
}

void AudioEngine::shutdownAudio()
{
    deviceWatch.stopTimer();
    deviceManager->removeChangeListener (&deviceWatch);

    // Only a manager that was set up has device types to leave; asking for them would scan for
    // devices (and probe for a JACK server) just to tear down.
    if (std::exchange (listeningToDeviceTypes, false))
        for (auto* type : deviceManager->getAvailableDeviceTypes())
            type->removeListener (this);

    deviceManager->removeAudioCallback (this);
    deviceManager->closeAudioDevice();
}

//==================================================================================================
AudioEngine::DeviceState AudioEngine::getDeviceState() const
{
    if (deviceFault.load() != 0)
        return DeviceState::stopped;

    if (deviceRunning.load() && deviceManager->getCurrentAudioDevice() != nullptr)
        return DeviceState::running;

    return DeviceState::closed;
}

juce::String AudioEngine::deviceStoppedText()
{
    return u8 ("장치가 멈췄습니다 -- 장치를 다시 연결하고 장치 화면에서 다시 고르세요");
}

void AudioEngine::checkDevice()
{
    // A device that runs with no input and no output left has lost what it was opened on: JUCE's
    // JACK device keeps running, silently and with no callbacks, when the client it was connected
    // to goes away while the server stays. Choosing the client again would change nothing while
    // this device is still the chosen one, so it counts as stopped and goes the way of the others.
    // A JACK device just opened has no channels either until the server has run a cycle with its
    // new connections and JUCE has heard of them on this thread; on a loaded machine a check can
    // come first. So the channels count as lost only once they have stayed away for a while: seconds,
    // since a busy machine has been seen to take more than three to run that cycle. A client that
    // leaves takes its ports along, which lostOfferedChannels sees at once.
    if (auto* device = deviceManager->getCurrentAudioDevice();
        device != nullptr && deviceRunning.load() && device->isPlaying()
        && device->getActiveInputChannels().isZero() && device->getActiveOutputChannels().isZero())
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (noChannelsSinceMs < 0.0)
            noChannelsSinceMs = now;
        if (now - noChannelsSinceMs >= noChannelsGraceMs)
            deviceFault.fetch_or (lostEveryChannel);
    }
    else
    {
        noChannelsSinceMs = -1.0;
    }

    if (auto* device = deviceManager->getCurrentAudioDevice();
        device != nullptr && deviceRunning.load() && device->isPlaying() && lostOfferedChannels (*device))
        deviceFault.fetch_or (lostItsPorts);

    if (auto* device = deviceManager->getCurrentAudioDevice();
        device != nullptr && deviceRunning.load() && deviceFault.load() == 0 && device->isPlaying()
        && device->getTypeName() == "JACK")
        reopenIfConnectedShort (*device);

    // JUCE's ALSA device, unplugged, fails a read or a write on its thread, which then simply ends:
    // the device still reports itself open and playing and tells no one. Its blocks come from a
    // thread of its own at the card's pace, so a second without one is a device that is gone.
    if (auto* device = deviceManager->getCurrentAudioDevice();
        device != nullptr && deviceRunning.load() && device->isPlaying() && device->getTypeName() == "ALSA")
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto blocks = blockCount.load();

        if (blocks != blocksSeen || blocksStillSinceMs < 0.0)
        {
            blocksSeen = blocks;
            blocksStillSinceMs = now;
        }
        else if (now - blocksStillSinceMs >= alsaSilenceMs)
        {
            deviceFault.fetch_or (stoppedCallingBack);
        }
    }
    else
    {
        blocksStillSinceMs = -1.0;
    }

    const auto fault = deviceFault.load();

    if (auto* device = deviceManager->getCurrentAudioDevice(); device != nullptr && fault != 0)
    {
        // A device that stopped by itself may still be finishing that on its own thread (JUCE's JACK
        // device marks itself closed last, after telling its callbacks): deleting it before then
        // would pull it from under that thread. One that only reported an error, or lost its
        // channels, is still the message thread's to close, which JUCE's close does properly.
        if ((fault & stoppedByItself) == 0 || ! device->isOpen())
        {
            // The dead device would stay the chooser's choice, and choosing it again would change
            // nothing; without it, the chooser offers it afresh. The chooser hears of it at once:
            // JUCE's device panel leaves an update of its rate box pending whenever it refreshes, and
            // that update, run after the close, would reopen the dead device by its old name.
            deviceManager->closeAudioDevice();
            deviceManager->sendSynchronousChangeMessage();
        }
    }

    // A device going away by itself may already report no rate before it tells its callback that
    // it stopped (JUCE's JACK device, a dummy one in the tests): a check in between would announce
    // it as running at no rate. The stop a moment later is what the listeners hear.
    if (const auto now = describeDevice(); now != published && ! (now.state == DeviceState::running && now.rate <= 0.0))
    {
        published = now;
        deviceStateChanges.sendSynchronousChangeMessage();
    }
}

bool AudioEngine::lostOfferedChannels (juce::AudioIODevice& device)
{
    const auto setup = deviceManager->getAudioDeviceSetup();
    const bool inputs = ! device.getInputChannelNames().isEmpty();
    const bool outputs = ! device.getOutputChannelNames().isEmpty();

    // Another device, even one at the old one's address, is another device when it was chosen by
    // other names. A side that listed nothing when first seen is taken as it comes.
    if (&device != offered.device || setup.inputDeviceName != offered.inputName || setup.outputDeviceName != offered.outputName)
        offered = { &device, setup.inputDeviceName, setup.outputDeviceName, false, false };

    const bool lost = (offered.inputs && ! inputs) || (offered.outputs && ! outputs);
    offered.inputs = offered.inputs || inputs;
    offered.outputs = offered.outputs || outputs;
    return lost;
}

void AudioEngine::reopenIfConnectedShort (juce::AudioIODevice& device)
{
    const auto setup = deviceManager->getAudioDeviceSetup();
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (setup.inputDeviceName != shortOpen.inputName || setup.outputDeviceName != shortOpen.outputName)
        shortOpen = { setup.inputDeviceName, setup.outputDeviceName };

    if (&device != shortOpen.device)
    {
        // A device opened by anyone else than this watch is a choice made afresh.
        if (! std::exchange (shortOpen.reopening, false))
            shortOpen.reopens = 0;

        shortOpen.device = &device;
        shortOpen.openedMs = now;
        shortOpen.shortSinceMs = -1.0;
    }

    // What the manager asks of a device on the default channels: that many of the first channels
    // the device lists. A device with no channel at all has lost its peer, or has not heard of its
    // connections yet: checkDevice's grace is for that.
    const auto wanted = [] (bool byDefault, int asked, int listed) { return byDefault ? std::min (asked, listed) : 0; };
    const int inputs = device.getActiveInputChannels().countNumberOfSetBits();
    const int outputs = device.getActiveOutputChannels().countNumberOfSetBits();
    const bool isShort = inputs + outputs > 0
                      && (inputs < wanted (setup.useDefaultInputChannels, inputChannelsWanted, device.getInputChannelNames().size())
                          || outputs < wanted (setup.useDefaultOutputChannels, outputChannelsWanted, device.getOutputChannelNames().size()));

    if (! isShort)
    {
        shortOpen.shortSinceMs = -1.0;
        return;
    }

    if (shortOpen.shortSinceMs < 0.0)
        shortOpen.shortSinceMs = now;

    if (now - shortOpen.shortSinceMs < shortGraceMs || now - shortOpen.openedMs > shortWindowMs
        || shortOpen.reopens >= maxReopens)
        return;

    // The device opened again may come to the old one's address: it counts as new all the same.
    ++shortOpen.reopens;
    shortOpen.reopening = true;
    shortOpen.device = nullptr;
    deviceManager->closeAudioDevice();
    deviceManager->restartLastAudioDevice();
}

AudioEngine::PublishedDevice AudioEngine::describeDevice() const
{
    PublishedDevice d;
    d.state = getDeviceState();

    if (d.state == DeviceState::running)
    {
        if (auto* device = deviceManager->getCurrentAudioDevice())
        {
            d.device = device;
            d.inputs = device->getActiveInputChannels().countNumberOfSetBits();
            d.outputs = device->getActiveOutputChannels().countNumberOfSetBits();
            d.rate = device->getCurrentSampleRate();
        }
    }

    return d;
}

//==================================================================================================
bool AudioEngine::startOutput (int mode)
{
    reclaimRetiredPlayback();

    if (mode == filePlayback && currentPlayback == nullptr)
        return false;

    generatorMode.store (mode);
    resetAnalysers();

    if (mode == filePlayback)
    {
        pendingSeek.store (-1.0);
        currentPlayback->setRunning (true);
    }

    outputOn.store (true);
    return true;
}

void AudioEngine::stopOutput()
{
    outputOn.store (false);

    if (currentPlayback != nullptr)
        currentPlayback->setRunning (false);

    reclaimRetiredPlayback();
}

void AudioEngine::setGraphicEQ (const OutputFilters::GraphicGains& gainsDb)
{
    filters.setGraphicEQ (gainsDb);
}

void AudioEngine::setCrossover (float hpHz, int hpSlope, int hpType, float lpHz, int lpSlope, int lpType,
                                const std::vector<PeqBand>& bands)
{
    filters.setCrossover (hpHz, hpSlope, hpType, lpHz, lpSlope, lpType, bands);
}

//==================================================================================================
bool AudioEngine::loadFile (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr)
        return false;

    auto next = std::make_unique<FilePlayback> (std::move (reader), readAheadThread);
    next->prepare (juce::jmax (preparedBlockSize.load(), minimumPreparedBlock), sampleRate.load());

    // The old file goes quiet first and the new one arrives stopped, so whichever of the two the
    // audio thread holds during the swap, it plays silence.
    if (currentPlayback != nullptr)
        currentPlayback->setRunning (false);

    auto previous = std::exchange (currentPlayback, std::move (next));
    playback.store (currentPlayback.get());

    if (previous != nullptr)
        retiredPlayback.push_back ({ std::move (previous), blockCount.load() });

    fileName = file.getFileName();
    fileChannels.store (juce::jlimit (1, 2, currentPlayback->getNumChannels()));
    fileLength.store (currentPlayback->getLengthSeconds());
    filePosition.store (0.0);
    pendingSeek.store (-1.0);

    reclaimRetiredPlayback();
    return true;
}

void AudioEngine::reclaimRetiredPlayback()
{
    const auto now = blockCount.load();

    retiredPlayback.erase (std::remove_if (retiredPlayback.begin(), retiredPlayback.end(),
                                           [now] (const RetiredPlayback& r)
                                           {
                                               return r.blockCountAtSwap % 2 == 0 || r.blockCountAtSwap != now;
                                           }),
                           retiredPlayback.end());
}

//==================================================================================================
void AudioEngine::acquireTransferAnalyser()
{
    if (++transferUsers == 1)
    {
        transferAnalyser->reset();
        transferAnalyser->setEnabled (true);
    }
}

void AudioEngine::releaseTransferAnalyser()
{
    if (transferUsers == 0)
        return;

    if (--transferUsers == 0)
        transferAnalyser->setEnabled (false);
}

//==================================================================================================
void AudioEngine::prepareBlocks (int numSamples)
{
    const auto n = static_cast<size_t> (juce::jmax (1, numSamples));
    generatedBlock.assign (n, 0.0f);
    processedBlock.assign (n, 0.0f);
    fileMix.setSize (2, static_cast<int> (n));
    fileMix.clear();
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    const auto rate = device->getCurrentSampleRate();

    if (rate > 0.0)
    {
        sampleRate.store (rate);
        filters.setSampleRate (rate);
    }

    const auto fs = sampleRate.load();
    const auto largestBlock = largestBlockOf (*device);

    resetAnalysers();
    transferAnalyser->sampleRate = fs;
    transferAnalyser->reset();

    pink = {};
    prepareBlocks (largestBlock);
    preparedBlockSize.store (largestBlock);

    deviceFault.store (0);
    deviceRunning.store (true);

    const ScopedPlaybackUse use (blockCount);

    if (auto* file = playback.load())
        file->prepare (largestBlock, fs);
}

void AudioEngine::audioDeviceStopped()
{
    outputOn.store (false);
    deviceRunning.store (false);

    // Stores only: this may run on the device's own thread, and the message thread finds out from
    // the device manager's change message or the watch's next tick.
    if (juce::Thread::getCurrentThreadId() != messageThread)
        deviceFault.fetch_or (stoppedByItself);

    // A JACK server that goes away stops the device from one of its own threads, so this may run
    // beside the message thread: the playback is held as the audio thread holds it.
    const ScopedPlaybackUse use (blockCount);

    if (auto* file = playback.load())
        file->release();
}

void AudioEngine::audioDeviceError (const juce::String&)
{
    deviceFault.fetch_or (reportedError);
}

void AudioEngine::audioDeviceListChanged()
{
    if (deviceManager->getCurrentAudioDevice() != nullptr)
        return;

    // JUCE can only restart a device it has opened before (it asserts otherwise).
    const auto setup = deviceManager->getAudioDeviceSetup();

    if (setup.inputDeviceName.isNotEmpty() || setup.outputDeviceName.isNotEmpty())
        deviceManager->restartLastAudioDevice();
}

//==================================================================================================
AudioEngine::AnalyserFeed::AnalyserFeed()
    // Room for a hop less one sample gathered plus a block shorter than a hop.
    : gathered (static_cast<size_t> (2 * analyserHop), 0.0f),
      gatheredSecond (static_cast<size_t> (2 * analyserHop), 0.0f)
{
}

void AudioEngine::AnalyserFeed::push (SpectrumAnalyser& analyser, const float* samples, const float* second, int n,
                                      std::uint32_t resets) noexcept
{
    feeding = true;

    if (resets != seenResets)
    {
        // The analyser is reset again from here: the message thread may have reset it between this
        // block's reading of the count and the push below, which would put old samples into the
        // fresh analyser. A reset applies at the next push, on this thread, and clears them again.
        seenResets = resets;
        count = 0;
        analyser.reset();
    }

    if (n >= analyserHop)
    {
        // A block of a hop or more goes on at once, after whatever was gathered before it.
        if (count > 0)
            analyser.push (gathered.data(), second != nullptr ? gatheredSecond.data() : nullptr, count);

        count = 0;
        analyser.push (samples, second, n);
        return;
    }

    std::copy (samples, samples + n, gathered.data() + count);

    if (second != nullptr)
        std::copy (second, second + n, gatheredSecond.data() + count);

    count += n;

    if (count >= analyserHop)
    {
        analyser.push (gathered.data(), second != nullptr ? gatheredSecond.data() : nullptr, count);
        count = 0;
    }
}

void AudioEngine::AnalyserFeed::interrupt (SpectrumAnalyser& analyser) noexcept
{
    if (! feeding)
        return;

    feeding = false;
    count = 0;
    analyser.reset();   // lock-free: a request the next push carries out
}

void AudioEngine::resetAnalysers() noexcept
{
    analyserResets.fetch_add (1);
    outputAnalyser->reset();
    inputAnalyser->reset();
    pairAnalyser->reset();
}

//==================================================================================================
void AudioEngine::generatePink (float* block, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        block[i] = pink.next (2.0 * pinkRandom.nextDouble() - 1.0);
}

void AudioEngine::generateFile (FilePlayback& file, float* block, int n) noexcept
{
    file.render (fileMix, n, pendingSeek.exchange (-1.0));

    const auto channels = fileChannels.load();
    const int c = channels > 0 ? juce::jmin (channels, fileMix.getNumChannels()) : 1;

    if (c == 1)
    {
        juce::FloatVectorOperations::copy (block, fileMix.getReadPointer (0), n);
    }
    else
    {
        const auto* left = fileMix.getReadPointer (0);
        const auto* right = fileMix.getReadPointer (1);

        for (int i = 0; i < n; ++i)
            block[i] = (left[i] + right[i]) / 2.0f;
    }

    filePosition.store (file.getPositionSeconds());
}

void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                    float* const* outputChannelData, int numOutputChannels,
                                                    int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    ScopedCostMeasure measure (callbackCosts, callbackSections, numSamples, sampleRate.load());

    // The filters' recursions decay into denormals in silence, which costs the FPU dearly.
    const juce::ScopedNoDenormals noDenormals;
    const ScopedPlaybackUse use (blockCount);

    const int n = numSamples;

    if (n <= 0)
        return;

    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], n);

    const float* mic = nullptr;

    if (numInputChannels > 0 && inputChannelData[0] != nullptr)
    {
        mic = inputChannelData[juce::jlimit (0, numInputChannels - 1, inputChannel.load())];

        if (mic != nullptr)
        {
            inputFeed.push (*inputAnalyser, mic, nullptr, n, analyserResets.load());

            const auto range = juce::FloatVectorOperations::findMinAndMax (mic, n);
            const auto blockPeak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
            auto stored = peak.load();

            while (blockPeak > stored && ! peak.compare_exchange_weak (stored, blockPeak))
            {
            }
        }
    }

    measure.mark (CallbackSections::inputs);

    if (! outputOn.load())
    {
        pairFeed.interrupt (*pairAnalyser);
        return;
    }

    // Only a block longer than any the device said it could deliver gets here.
    if (generatedBlock.size() < static_cast<size_t> (n))
        prepareBlocks (n);

    auto* generated = generatedBlock.data();
    juce::FloatVectorOperations::clear (generated, n);

    const auto mode = generatorMode.load();

    if (mode == pinkNoise)
        generatePink (generated, n);
    else if (mode == filePlayback)
        if (auto* file = playback.load())
            generateFile (*file, generated, n);

    juce::FloatVectorOperations::multiply (generated, gain.load(), n);
    measure.mark (CallbackSections::generator);
    outputFeed.push (*outputAnalyser, generated, nullptr, n, analyserResets.load());

    // The heard and the played signal of this very block, for the screens that compare them.
    if (mic != nullptr)
        pairFeed.push (*pairAnalyser, mic, generated, n, analyserResets.load());
    else
        pairFeed.interrupt (*pairAnalyser);

    measure.mark (CallbackSections::feeds);
    auto* processed = processedBlock.data();
    juce::FloatVectorOperations::copy (processed, generated, n);

    if (eqOn.load())
        filters.processGraphicEQ (processed, n);

    if (crossoverOn.load())
        filters.processCrossover (processed, n);

    measure.mark (CallbackSections::filters);

    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::copy (outputChannelData[c], processed, n);

    measure.mark (CallbackSections::outputs);

    if (mic != nullptr)
        transferAnalyser->push (generated, mic, n);

    measure.mark (CallbackSections::transfer);
}
