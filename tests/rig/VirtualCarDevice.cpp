/*
 * Presents a CarModel to JUCE as a sound card, so that code written for an AudioDeviceManager
 * plays into the simulated car and records what it picks up. The device type keeps the car's
 * config and the pacing flag in shared objects and hands both to the devices it creates. A device
 * copies the config when it opens and builds its model from that copy; starting it launches a
 * thread that alternates between the client's callback and the model. Stopping joins that thread
 * before the model, buffers or channel sets may change, which is why the loop takes no lock.
 */
#include "tests/rig/VirtualCarDevice.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace rig
{
    namespace
    {
        constexpr int defaultBufferSize = 256;
        constexpr int minBufferSize = 64;
        constexpr int maxBufferSize = 4096;
        constexpr double defaultSampleRate = 48000.0;

        class VirtualCarDevice final : public juce::AudioIODevice,
                                       private juce::Thread
        {
        public:
            // The config is read through the car slot, so `car` must stay declared before
            // `config`: members are initialised in order of declaration. Reading it here lets the
            // channel names be asked for before the first open.
            VirtualCarDevice (std::shared_ptr<VirtualCarDeviceType::CarSlot> carSlot,
                              std::shared_ptr<std::atomic<bool>> realTimeFlag)
                : juce::AudioIODevice (VirtualCarDeviceType::deviceName, VirtualCarDeviceType::typeName),
                  juce::Thread ("Virtual Car"),
                  car (std::move (carSlot)),
                  config (currentCar()),
                  realTime (std::move (realTimeFlag))
            {
            }

            // Joins the thread while the members its loop uses still exist.
            ~VirtualCarDevice() override { close(); }

            juce::StringArray getOutputChannelNames() override
            {
                juce::StringArray names;
                // Follows the config this device copied last, so a car set on the type since then
                // shows its outputs only after the next open.
                for (int c = 1; c <= config.numOutputs; ++c)
                    names.add ("Out " + juce::String (c));
                return names;
            }

            juce::StringArray getInputChannelNames() override { return { "Mic", "Input 2" }; }
            juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
            juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512, 1024, 2048, 4096 }; }
            int getDefaultBufferSize() override { return defaultBufferSize; }

            juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                               double sampleRate, int bufferSizeSamples) override
            {
                // Must come first: it joins the thread that reads the config replaced below. It
                // also means that a failed open leaves the device closed, even if it was running
                // before.
                close();
                lastError.clear();
                config = currentCar();

                // Zero or less asks for the default, 48000 Hz here and 256 samples below.
                const double rate = sampleRate > 0.0 ? sampleRate : defaultSampleRate;
                const int size = bufferSizeSamples > 0 ? bufferSizeSamples : defaultBufferSize;

                // The rate must be one of those listed, but any block size within the limits will
                // do: 300 is accepted though it is not offered. The last branch stores the model's
                // own verdict on the config, where an empty string means no objection.
                if (! getAvailableSampleRates().contains (rate))
                    lastError = "Virtual Car runs at 44100, 48000 or 96000 Hz, not " + juce::String (rate);
                else if (size < minBufferSize || size > maxBufferSize)
                    lastError = "Virtual Car takes buffers of " + juce::String (minBufferSize) + " to "
                                + juce::String (maxBufferSize) + " samples, not " + juce::String (size);
                else
                    lastError = CarModel::checkConfig (config, rate);

                if (lastError.isNotEmpty())
                    return lastError;

                // Building the model can still throw after the check; the message then goes out as
                // the error string that open reports by, and the device stays closed.
                try
                {
                    model = std::make_unique<CarModel> (config, rate);
                }
                catch (const std::exception& e)
                {
                    lastError = e.what();
                    return lastError;
                }

                currentRate = rate;
                blockSize = size;
                activeInputs = inputChannels;
                // Clears every bit from the first channel the car lacks. The count may overshoot
                // harmlessly: with bit 7 as the highest it clears 8 bits from bit 2 on. An empty
                // set has a highest bit of -1, which makes the count 0.
                activeInputs.setRange (CarModel::numInputs, juce::jmax (0, activeInputs.getHighestBit() + 1), false);
                // As a sound card does, the device opens those of the asked channels it has.
                activeOutputs = outputChannels;
                activeOutputs.setRange (config.numOutputs, juce::jmax (0, activeOutputs.getHighestBit() + 1), false);

                // Sized for all of the car's channels, active or not, and allocated here so that
                // the audio loop need not.
                inputData.setSize (CarModel::numInputs, blockSize);
                outputData.setSize (config.numOutputs, blockSize);
                // Set last, so that start refuses a device whose open failed on the way.
                opened = true;
                return {};
            }

            void close() override
            {
                // The loop uses the model without checking it, so the thread has to end before the
                // model is released.
                stop();
                opened = false;
                model.reset();
            }

            bool isOpen() override { return opened; }

            void start (juce::AudioIODeviceCallback* newCallback) override
            {
                // Returns before the stop below, so a null callback leaves a running one playing.
                if (! opened || newCallback == nullptr)
                    return;

                // The previous callback hears that it has stopped before the new one is told to
                // prepare.
                stop();
                // Runs on the caller's thread before any audio does; rate, block size and active
                // channels are already settled and can be queried.
                newCallback->audioDeviceAboutToStart (this);

                // Every start is the same car from silence: runs are repeatable sample for sample.
                model->reset();
                inputData.clear();
                outputData.clear();
                // Has to be set before the thread starts, as the loop calls it without a null
                // check.
                callback = newCallback;
                startThread (juce::Thread::Priority::high);
            }

            void stop() override
            {
                if (isThreadRunning())
                {
                    signalThreadShouldExit();
                    // -1 waits without a time limit, so this returns only when the current
                    // callback and any pacing sleep are over.
                    stopThread (-1);
                }

                // After the join, so no audio block can follow the notice. Clearing the pointer
                // first means a second stop, such as the one in close, does not notify again.
                if (auto* stopped = std::exchange (callback, nullptr))
                    stopped->audioDeviceStopped();
            }

            bool isPlaying() override { return callback != nullptr && isThreadRunning(); }
            juce::String getLastError() override { return lastError; }
            int getCurrentBufferSizeSamples() override { return blockSize; }
            double getCurrentSampleRate() override { return currentRate; }
            int getCurrentBitDepth() override { return 32; }
            juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
            juce::BigInteger getActiveInputChannels() const override { return activeInputs; }

            // The loop's one block of round trip, reported on the output side so input + output
            // latency is what a measurement sees.
            int getOutputLatencyInSamples() override { return blockSize; }
            int getInputLatencyInSamples() override { return 0; }
            // Counts over the device's whole life: neither open nor start sets it back.
            int getXRunCount() const noexcept override { return xruns.load(); }

        private:
            void run() override
            {
                using Clock = std::chrono::steady_clock;
                // The time one block lasts: 256 samples at 48000 Hz are 5.33 ms.
                const auto period = std::chrono::duration_cast<Clock::duration> (
                    std::chrono::duration<double> (static_cast<double> (blockSize) / currentRate));

                // The car's arrays are indexed by channel, with null for an inactive output, while
                // the callback's are packed. With outputs 0 and 3 active, callbackOutputs[1] and
                // carOutputs[3] point at the same samples.
                const float* carOutputs[CarModel::maxOutputs] {};
                float* carInputs[CarModel::numInputs] {};
                const float* callbackInputs[CarModel::numInputs] {};
                float* callbackOutputs[CarModel::maxOutputs] {};
                int numCallbackInputs = 0, numCallbackOutputs = 0;

                for (int c = 0; c < CarModel::numInputs; ++c)
                {
                    // The car fills both inputs whether or not they are active; only the active
                    // ones are shown to the callback.
                    carInputs[c] = inputData.getWritePointer (c);
                    if (activeInputs[c])
                        callbackInputs[numCallbackInputs++] = inputData.getReadPointer (c);
                }

                for (int c = 0; c < config.numOutputs; ++c)
                    if (activeOutputs[c])
                    {
                        carOutputs[c] = outputData.getReadPointer (c);
                        callbackOutputs[numCallbackOutputs++] = outputData.getWritePointer (c);
                    }

                // The first block the program hears is the car before anything was played.
                const float* const silentOutputs[CarModel::maxOutputs] {};
                model->process (silentOutputs, carInputs, blockSize);

                const juce::AudioIODeviceCallbackContext context {};
                auto deadline = Clock::now();

                while (! threadShouldExit())
                {
                    // A callback that leaves a channel unwritten then plays silence instead of
                    // repeating its last block.
                    outputData.clear();
                    callback->audioDeviceIOCallbackWithContext (callbackInputs, numCallbackInputs,
                                                                callbackOutputs, numCallbackOutputs,
                                                                blockSize, context);

                    // What was just played is heard one cycle later: one block of loop latency.
                    model->process (carOutputs, carInputs, blockSize);

                    // Read on every cycle, so a change of the shared flag takes effect while the
                    // device runs.
                    if (realTime->load())
                    {
                        // Advanced from the last deadline and not from now, so that late wake-ups
                        // do not add up to a drift.
                        deadline += period;
                        const auto now = Clock::now();
                        if (now < deadline)
                            std::this_thread::sleep_until (deadline);
                        else if (now - deadline > period)
                        {
                            // Only a delay of more than one period counts. At 5.33 ms a block,
                            // being 3 ms late is made up by skipping sleep, while 6 ms is an xrun.
                            ++xruns;
                            deadline = now;  // late: carry on from here instead of rushing to catch up
                        }
                    }
                    else
                    {
                        // Keeps the deadline current while unpaced; otherwise a switch to real
                        // time would start from a stale one and could count an xrun at once.
                        deadline = Clock::now();
                    }
                }
            }

            CarConfig currentCar() const
            {
                // The copy is made under the lock, so a config being replaced at that moment
                // cannot be read half changed.
                const std::scoped_lock hold (car->lock);
                return car->config;
            }

            // Shared with the device type, so the slot stays alive even if the type is destroyed
            // before the device.
            std::shared_ptr<VirtualCarDeviceType::CarSlot> car;
            CarConfig config;   // the car of the last open; the audio thread reads it only while open
            std::shared_ptr<std::atomic<bool>> realTime;
            std::unique_ptr<CarModel> model;
            juce::AudioBuffer<float> inputData, outputData;
            juce::BigInteger activeInputs, activeOutputs;
            // Not owned. Set from start until stop, so it must outlive that span.
            juce::AudioIODeviceCallback* callback = nullptr;
            juce::String lastError;
            double currentRate = defaultSampleRate;
            int blockSize = defaultBufferSize;
            bool opened = false;
            // Atomic because the audio thread counts while other threads may ask.
            std::atomic<int> xruns { 0 };
        };
    }

    VirtualCarDeviceType::VirtualCarDeviceType (CarConfig configToUse, bool shouldPace)
        : juce::AudioIODeviceType (typeName),
          car (std::make_shared<CarSlot>()),
          realTime (std::make_shared<std::atomic<bool>> (shouldPace))
    {
        // No lock needed: no device can hold the slot yet.
        car->config = std::move (configToUse);
    }

    VirtualCarDeviceType::~VirtualCarDeviceType() = default;

    CarConfig VirtualCarDeviceType::getCarConfig() const
    {
        const std::scoped_lock hold (car->lock);
        return car->config;
    }

    // Leaves a device that is already open on its old car; the new one is picked up at its next
    // open.
    void VirtualCarDeviceType::setCarConfig (CarConfig newConfig)
    {
        const std::scoped_lock hold (car->lock);
        car->config = std::move (newConfig);
    }

    juce::StringArray VirtualCarDeviceType::getDeviceNames (bool) const
    {
        return { deviceName };
    }

    int VirtualCarDeviceType::getDefaultDeviceIndex (bool) const
    {
        return 0;
    }

    int VirtualCarDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
    {
        // Tells devices by class alone, so one created by another instance of this type also gets
        // 0. A null pointer gives -1.
        return dynamic_cast<VirtualCarDevice*> (device) != nullptr ? 0 : -1;
    }

    juce::AudioIODevice* VirtualCarDeviceType::createDevice (const juce::String& outputDeviceName,
                                                             const juce::String& inputDeviceName)
    {
        // An empty name means no choice was made for that direction and is accepted; one device
        // serves both directions.
        const auto known = [] (const juce::String& name) { return name.isEmpty() || name == deviceName; };
        if (! known (outputDeviceName) || ! known (inputDeviceName))
            return nullptr;

        // The caller takes ownership. Devices made here share the config and pacing flag, but each
        // builds a model of its own.
        return new VirtualCarDevice (car, realTime);
    }
}
