#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

// The few level settings that tie the program's numbers to the real world, persisted in
// "ZEL Reference Levels.settings" in the settings folder. Levels in dB SPL are dBFS + micCalOffset
// once the microphone is calibrated.
//
// The members are read lock-free by timers and audio callbacks while the message thread writes them;
// a writer stores a value and then calls save(). The settings file itself is touched only on the
// message thread.
class ReferenceLevels
{
public:
    // The process-wide instance, created on first call from any thread, living until exit. Its file is
    // defaultFile() as it was at that first call.
    static ReferenceLevels& instance();

    // "ZEL Reference Levels.settings" in the settings folder, as it is now.
    static juce::File defaultFile();

    // Reads the values from the given file; a missing or unreadable file gives the defaults. An
    // unreadable file is kept beside it as "<name>.bak" before anything can be saved over it.
    explicit ReferenceLevels (const juce::File& settingsFile);
    ~ReferenceLevels();

    ReferenceLevels (const ReferenceLevels&) = delete;
    ReferenceLevels& operator= (const ReferenceLevels&) = delete;

    // Writes all seven values into the file and saves it at once if anything changed. Failures are
    // not reported; micCalPath is left as it is.
    void save();

    // A non-empty path is stored, an empty one removes the entry; the file is then saved if needed.
    void setMicCalPath (const juce::String& path);
    juce::String getMicCalPath() const;

    // The defaults for the first six members; micInputChannel and micCalPath stay, nothing is saved.
    void resetToDefaults();

    const juce::File& getFile() const noexcept;

    // RMS level in dBFS at which reference signals are played.
    std::atomic<float> outputRefDBFS { -20.0f };
    // Target listening level, dB SPL.
    std::atomic<float> targetSPL { 85.0f };
    // Level of the acoustic calibrator used to calibrate the microphone, dB SPL.
    std::atomic<float> micRefSPL { 94.0f };
    // dB SPL = dBFS + this offset.
    std::atomic<float> micCalOffset { 0.0f };
    // An SPL calibration has been made.
    std::atomic<bool> micCalibrated { false };
    // Wanted recording level of the microphone input, dBFS.
    std::atomic<float> inputTargetDBFS { -18.0f };
    // Index of the measurement input among the device's active inputs.
    std::atomic<int> micInputChannel { 0 };

private:
    std::unique_ptr<juce::PropertiesFile> settings;
};
