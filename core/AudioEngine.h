#pragma once

#include "core/CallbackCostHistogram.h"
#include "core/CallbackSections.h"
#include "core/FilePlayback.h"
#include "core/OutputFilters.h"
#include "core/PinkNoise.h"
#include "core/SpectrumAnalyser.h"
#include "core/TransferAnalyser.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The program's one permanent audio path. Every block it reads the measurement microphone into the
// input analyser and the peak meter; while output is on it generates pink noise or plays the loaded
// file (mixed to mono), applies the gain, runs the output chain (graphic EQ, crossover, parametric
// bands) and writes the result to every active output; and it feeds the generator signal (after the
// gain, before the EQ) and the microphone to its transfer analyser.
//
// Screens that play a stimulus of their own add further callbacks to getDeviceManager() while they
// measure.
//
// Threads: everything but the device callbacks belongs to the message thread. The audio callback
// takes no lock of its own, allocates nothing (see audioDeviceAboutToStart) and never logs; its
// only waits are inside JUCE's file transport, bounded as FilePlayback::render says.
class AudioEngine : public juce::AudioIODeviceCallback,
                    public juce::AudioIODeviceType::Listener
{
public:
    static constexpr int analyserSize = 16384;

    // The two spectrum analysers are fed in pieces of at least this many samples, so that their
    // spectra move on once a hop whatever the device's block: the readers, who run the transforms
    // (SpectrumAnalyser::getLatest), make at most one per hop however often they ask. 1024 samples is
    // 21 ms at 48 kHz: a spectrum is never older than that, and no screen reads them faster than
    // every 33 ms.
    static constexpr int analyserHop = 1024;
    static constexpr float transferAveraging = 0.85f;
    static constexpr double defaultSampleRate = 48000.0;

    // Blocks the callback is ready for whatever the device says: JACK can change its period while a
    // client runs (up to 8192 frames in JACK2) without restarting it.
    static constexpr int minimumPreparedBlock = 8192;

    enum GeneratorMode
    {
        pinkNoise = 1,
        filePlayback = 2
    };

    // Opens no device.
    AudioEngine();
    ~AudioEngine() override;

    AudioEngine (const AudioEngine&) = delete;
    AudioEngine& operator= (const AudioEngine&) = delete;

    //==============================================================================================
    // Device

    // What reinitialiseDevice asks a device for: the microphone and a second input (a loopback
    // reference), and every output a measuring screen offers.
    static constexpr int inputChannelsWanted = 2;
    static constexpr int outputChannelsWanted = 8;

    // Opens the default device for 2 inputs and 8 outputs (an error is ignored: with no device the
    // engine simply gets no callbacks), takes the microphone channel from ReferenceLevels, and
    // registers the engine as the device manager's callback and as a listener of every device type.
    //
    // The default device is JACK's when a JACK server answers, else ALSA's. A device type added to
    // getDeviceManager() and selected before this call (the simulated car in tests, say) is kept.
    //
    // Eight outputs is what the measuring screens offer. It is a request, not a condition: JUCE's
    // device manager asks the device for channels 1..8, and every device type opens those of them
    // it has, so a two-output device opens with its two. ALSA clamps the count to the PCM's channel
    // range (a device whose minimum is above eight opens all its channels); JACK connects as many of
    // the chosen client's ports as exist, and its active channels are the connected ports. Choosing
    // a device in the device screen asks for the same number again, unless the user has ticked
    // channels in its lists since: JUCE then asks the next device for as many as were ticked, the
    // first ones (outputs 3, 6 and 7 ticked open outputs 1 to 3 of the next device).
    void reinitialiseDevice();

    // Undoes reinitialiseDevice and closes the device. Safe to call twice.
    void shutdownAudio();

    juce::AudioDeviceManager& getDeviceManager() noexcept { return *deviceManager; }

    // Rate of the last device started; 48000 until then.
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // The longest block the callback handles without allocating (set when a device starts).
    int getPreparedBlockSize() const noexcept { return preparedBlockSize.load(); }

    // closed: no device runs and none was lost (none chosen, none could be opened, every channel
    // switched off). running: the engine's device runs. stopped: the device stopped or failed by
    // itself (a JACK server that went away, a driver's error), lost every channel it had, or lost
    // what it was opened on (the JACK client chosen for its input or output is gone from the
    // server, closed or killed, while the server stays), and no device has started since.
    // A stopped device is closed as soon as it has let go of itself, so the chooser shows no device
    // and choosing the same one again opens it anew.
    enum class DeviceState
    {
        closed,
        running,
        stopped
    };

    // Message thread. Read live, so a poll sees a stop as soon as the device has reported it.
    DeviceState getDeviceState() const;
    bool isDeviceRunning() const { return getDeviceState() == DeviceState::running; }

    // Listeners hear on the message thread of every change of getDeviceState(), and of every change
    // of the running device itself (another device, other active inputs or outputs, another rate):
    // at once when the device manager reports the change, else within deviceCheckMs. A screen that
    // lists the device's outputs rebuilds its list here. The source they are given is none of the
    // device manager's.
    void addDeviceStateListener (juce::ChangeListener* listener) { deviceStateChanges.addChangeListener (listener); }
    void removeDeviceStateListener (juce::ChangeListener* listener) { deviceStateChanges.removeChangeListener (listener); }

    // What a screen says while the device is stopped: that it stopped, and what to do.
    static juce::String deviceStoppedText();

    static constexpr int deviceCheckMs = 200;

    //==============================================================================================
    // Generator and output chain

    // 1 = pink noise, 2 = the loaded file (false, and nothing changes, when none is loaded). Resets
    // both spectrum analysers. Mode 2 drops a pending seek and resumes the file where it stopped.
    bool startOutput (int mode);
    void stopOutput();
    bool isOutputOn() const noexcept { return outputOn.load(); }
    int getGeneratorMode() const noexcept { return generatorMode.load(); }

    void setGain (float linearGain) noexcept { gain.store (linearGain); }
    float getGain() const noexcept { return gain.load(); }

    void setEQEnabled (bool shouldBeOn) noexcept { eqOn.store (shouldBeOn); }
    bool isEQEnabled() const noexcept { return eqOn.load(); }
    void setCrossoverEnabled (bool shouldBeOn) noexcept { crossoverOn.store (shouldBeOn); }
    bool isCrossoverEnabled() const noexcept { return crossoverOn.load(); }

    // Designs at the current sample rate; the audio thread picks the new sections up at its next block.
    void setGraphicEQ (const OutputFilters::GraphicGains& gainsDb);
    void setCrossover (float hpHz, int hpSlope, int hpType, float lpHz, int lpSlope, int lpType,
                       const std::vector<PeqBand>& bands);
    const OutputFilters& getOutputFilters() const noexcept { return filters; }

    //==============================================================================================
    // File playback

    // Loads a file for mode 2 (WAV, AIFF, FLAC, Ogg Vorbis, MP3). Returns false for a file no format
    // reads, keeping the loaded one. A successful load leaves output and mode as they are but stops
    // the file: a file that was playing falls silent until startOutput (2).
    bool loadFile (const juce::File& file);
    bool hasFile() const noexcept { return playback.load() != nullptr; }
    juce::String getFileName() const { return fileName; }
    double getFileLength() const noexcept { return fileLength.load(); }
    int getFileChannels() const noexcept { return fileChannels.load(); }
    double getFilePosition() const noexcept { return filePosition.load(); }

    // Applied by the audio thread at its next file block; negative means none.
    void seek (double seconds) noexcept { pendingSeek.store (seconds); }

    //==============================================================================================
    // Measurement

    // Index of the microphone among the device's active inputs; the callback limits it to the last.
    void setInputChannel (int index) noexcept { inputChannel.store (index); }
    int getInputChannel() const noexcept { return inputChannel.load(); }

    // The largest absolute microphone sample since the previous call.
    float getAndResetPeak() noexcept { return peak.exchange (0.0f); }

    SpectrumAnalyser& getOutputAnalyser() noexcept { return *outputAnalyser; }
    SpectrumAnalyser& getInputAnalyser() noexcept { return *inputAnalyser; }

    // The microphone (first stream) and the generated signal as the output analyser takes it
    // (second stream) of the same device blocks, read together with SpectrumAnalyser::getLatestPair:
    // what a screen compares the heard sound with the played one on. Fed only while both exist
    // (the output on and a microphone channel there); when either stops it starts over, so that its
    // frames always hold N consecutive samples of both.
    SpectrumAnalyser& getPairAnalyser() noexcept { return *pairAnalyser; }
    TransferAnalyser& getTransferAnalyser() noexcept { return *transferAnalyser; }

    // Use counting: the analyser is reset and enabled by the first user and disabled (its last result
    // kept) when the last one releases it. A release without a matching acquire does nothing.
    void acquireTransferAnalyser();
    void releaseTransferAnalyser();
    int getTransferAnalyserUsers() const noexcept { return transferUsers; }

    // What each of this engine's device callbacks cost against its block's length in time, from its
    // first instruction to its last (other callbacks on the device are not in it). Wall-clock time:
    // a thread the system preempts inside the callback is late all the same. One reader only: taking
    // a snapshot starts the counts again.
    CallbackCostHistogram& getCallbackCosts() noexcept { return callbackCosts; }

    // Which part of a long callback took its time (off until switched on; a soak switches it on).
    CallbackSections& getCallbackSections() noexcept { return callbackSections; }

    //==============================================================================================
    // juce::AudioIODeviceCallback and juce::AudioIODeviceType::Listener

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    // Prepares for blocks up to the device's largest possible size (at least minimumPreparedBlock),
    // so the callback never allocates.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;

    // Output off; the file transport's buffers are released until the next start. A stop the
    // program did not ask for (reported off the message thread) marks the device stopped.
    void audioDeviceStopped() override;

    // Marks the device stopped.
    void audioDeviceError (const juce::String& errorMessage) override;

    // With no device open, asks the device manager to reopen the last one.
    void audioDeviceListChanged() override;

    // The pink generator's filter (core/PinkNoise.h). Every screen that plays pink noise of its own
    // keeps one of these and a juce::Random of its own.
    using PinkNoiseFilter = PinkNoise::Filter;

private:
    struct RetiredPlayback
    {
        std::unique_ptr<FilePlayback> playback;
        std::uint64_t blockCountAtSwap = 0;
    };

    // The device manager's change messages and a slow timer, both on the message thread: whether
    // the device has stopped by itself, closing it once that is safe, and telling the listeners.
    class DeviceWatch final : public juce::ChangeListener,
                              public juce::Timer
    {
    public:
        explicit DeviceWatch (AudioEngine& e) : engine (e) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { engine.checkDevice(); }
        void timerCallback() override { engine.checkDevice(); }

    private:
        AudioEngine& engine;
    };

    // Why the device counts as stopped; bits of deviceFault.
    enum DeviceFault : int
    {
        stoppedByItself = 1,
        reportedError = 2,
        lostEveryChannel = 4,
        lostItsPorts = 8,
        stoppedCallingBack = 16
    };

    // What the running device offered when the watch first saw it: whether it listed input and
    // output channels, for the device it was (its address and the names it was chosen by).
    struct OfferedChannels
    {
        const juce::AudioIODevice* device = nullptr;
        juce::String inputName, outputName;
        bool inputs = false, outputs = false;
    };

    // Whether the running device still lists the channels it offered: a JACK device lists the ports
    // of the clients it was chosen for, read from the server's graph, so a client that is gone
    // leaves its list empty. JUCE's device keeps its own ports and may hear of no disconnection at
    // all when the client was killed. Message thread; reads shared memory, never waits on the server.
    bool lostOfferedChannels (juce::AudioIODevice& device);

    // JUCE's JACK device connects its ports once, as it opens, and forgets a connection the server
    // refused (a busy server times requests out): the device then runs on fewer channels than were
    // asked for and says nothing. Shortly after such an open the device is opened once more, as the
    // user would by choosing it again; a choice that stays short after that is left as it is.
    // Channels the user picked by hand are theirs: only a device on the default channels is judged.
    // Message thread.
    void reopenIfConnectedShort (juce::AudioIODevice& device);

    // What the listeners were last told: the state, and for a running device which one it is.
    struct PublishedDevice
    {
        DeviceState state = DeviceState::closed;
        const juce::AudioIODevice* device = nullptr;
        int inputs = 0, outputs = 0;
        double rate = 0.0;

        bool operator== (const PublishedDevice& o) const noexcept
        {
            return state == o.state && device == o.device && inputs == o.inputs && outputs == o.outputs && rate == o.rate;
        }
        bool operator!= (const PublishedDevice& o) const noexcept { return ! operator== (o); }
    };

    PublishedDevice describeDevice() const;

    void checkDevice();
    void prepareBlocks (int numSamples);

    // Gathers device blocks for one analyser until a hop is full (see analyserHop). Audio thread
    // only; its buffer is allocated and touched when it is made.
    class AnalyserFeed
    {
    public:
        AnalyserFeed();

        // Samples gathered before the engine's reset count changed are dropped (and the analyser
        // reset once more): they belong to what was measured before the analyser was reset. A
        // second signal (for a two-stream analyser) is gathered beside the first, hop for hop.
        void push (SpectrumAnalyser& analyser, const float* samples, const float* second, int n, std::uint32_t resets) noexcept;

        // The signals stopped: what was gathered is dropped and the analyser starts over, so that
        // no frame joins samples from before the gap to samples after it. Once per gap.
        void interrupt (SpectrumAnalyser& analyser) noexcept;

    private:
        std::vector<float> gathered, gatheredSecond;
        int count = 0;
        std::uint32_t seenResets = 0;
        bool feeding = false;
    };

    // Resets the analysers and raises analyserResets, so the feeds drop what they gathered for them.
    void resetAnalysers() noexcept;
    void generatePink (float* block, int n) noexcept;
    void generateFile (FilePlayback& file, float* block, int n) noexcept;
    void reclaimRetiredPlayback();

    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readAheadThread { "ZEL Audio File Reader" };

    // The loaded file. The message thread owns it (currentPlayback) and publishes it to the audio
    // thread (playback). A replaced one waits in retiredPlayback until the audio thread is provably
    // done with it: blockCount is odd while a block (or a device start or stop) uses the published
    // pointer, so one that could have seen the old pointer has ended once the count differs from its
    // value right after the swap, or that value was even. The message thread deletes it then; the
    // audio thread never frees or waits.
    std::unique_ptr<FilePlayback> currentPlayback;
    std::atomic<FilePlayback*> playback { nullptr };
    std::vector<RetiredPlayback> retiredPlayback;
    std::atomic<std::uint64_t> blockCount { 0 };

    juce::String fileName;

    std::unique_ptr<SpectrumAnalyser> outputAnalyser;
    std::unique_ptr<SpectrumAnalyser> inputAnalyser;
    std::unique_ptr<SpectrumAnalyser> pairAnalyser;
    std::unique_ptr<TransferAnalyser> transferAnalyser;
    int transferUsers = 0;
    bool listeningToDeviceTypes = false;

    // The device callbacks only store these; the message thread reads them (checkDevice). JUCE
    // stops a device on the message thread when the program asks (a new setup, a close, a callback
    // removed), so a stop reported on any other thread is the device's own.
    std::atomic<bool> deviceRunning { false };
    std::atomic<int> deviceFault { 0 };
    // Message thread (checkDevice): since when the running device has had no channel at all (a
    // millisecond counter), or -1; and how long that may last before the channels count as lost.
    double noChannelsSinceMs = -1.0;
    OfferedChannels offered;
    static constexpr double noChannelsGraceMs = 10000.0;
    // Message thread (reopenIfConnectedShort): the choice watched (by its names), the device of it
    // seen last and since when, since when it has run short (or -1), and how often it was reopened.
    struct ShortOpen
    {
        juce::String inputName, outputName;
        const juce::AudioIODevice* device = nullptr;
        double openedMs = 0.0, shortSinceMs = -1.0;
        int reopens = 0;
        bool reopening = false;
    };
    ShortOpen shortOpen;
    static constexpr double shortGraceMs = 1500.0, shortWindowMs = 15000.0;
    static constexpr int maxReopens = 2;
    // Message thread (checkDevice): the block count last seen on an ALSA device, since when it has
    // stood (a millisecond counter, or -1), and how long it may stand before the device counts as
    // gone.
    std::uint64_t blocksSeen = 0;
    double blocksStillSinceMs = -1.0;
    static constexpr double alsaSilenceMs = 1000.0;
    const juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();
    PublishedDevice published;
    juce::ChangeBroadcaster deviceStateChanges;
    DeviceWatch deviceWatch { *this };

    std::atomic<bool> outputOn { false };
    std::atomic<bool> eqOn { false };
    std::atomic<float> gain { 1.0f };
    std::atomic<int> generatorMode { 0 };
    std::atomic<int> fileChannels { 2 };
    std::atomic<double> fileLength { 0.0 };
    std::atomic<double> filePosition { 0.0 };
    std::atomic<double> pendingSeek { -1.0 };
    std::atomic<double> sampleRate { defaultSampleRate };
    std::atomic<int> preparedBlockSize { 0 };
    std::atomic<int> inputChannel { 0 };
    std::atomic<float> peak { 0.0f };
    std::atomic<bool> crossoverOn { false };

    OutputFilters filters;

    CallbackCostHistogram callbackCosts;
    std::atomic<std::uint32_t> analyserResets { 0 };
    AnalyserFeed inputFeed, outputFeed, pairFeed;
    CallbackSections callbackSections;

    // Audio thread only (and audioDeviceAboutToStart, which runs while no block does).
    PinkNoiseFilter pink;
    // Per engine rather than process-wide: two engines (tests, a second window) would otherwise share
    // a generator's state across two audio threads. Seeded from the time, so noise differs per run.
    juce::Random pinkRandom;
    std::vector<float> generatedBlock;
    std::vector<float> processedBlock;
    juce::AudioBuffer<float> fileMix;

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                   && std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<FilePlayback*>::is_always_lock_free);
};

// Long-run RMS level in dBFS (0 dBFS = RMS 1.0) of the engine's pink generator at gain 1: -14.250
// (PinkNoise::rmsDb). Worked out from the filter's coefficients rather than from a run of noise,
// whose level scatters by about 0.1 dB over a couple of seconds.
float pinkNoiseReferenceRmsDb();
