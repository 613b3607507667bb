#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <mutex>
#include <vector>

class ReferenceLevels;

// A microphone correction curve: frequencies in Hz, ascending (equal frequencies may repeat), and
// at each the correction in dB to add to a measured level, i.e. the negated deviation the maker lists.
struct MicCalibrationCurve
{
    std::vector<float> frequencies;
    std::vector<float> corrections;
};

// What one calibration file yields. On failure the curve is empty, the sensitivity 0 and error holds
// the message for the user.
struct MicCalibrationParse
{
    bool ok = false;
    MicCalibrationCurve curve;
    float sensitivity = 0.0f;
    bool hasSensitivity = false;
    juce::String error;
};

// The calibration file format and the curve arithmetic, free of any state, so the loader, the tests
// and the fuzz target share exactly one reading of a file.
namespace MicCalibrationFile
{
    // Larger files are refused before they are read: no microphone is listed at a million points.
    constexpr std::size_t maxBytes = 4194304;

    // A curve needs this many usable points to be accepted.
    constexpr std::size_t minPoints = 4;

    juce::String notFoundMessage();
    juce::String tooLargeMessage();
    juce::String noDataMessage();

    // Reads the raw bytes of a calibration file. Text is expected in UTF-8 (with or without a byte
    // order mark) or an 8-bit code page; UTF-16 with a byte order mark is read as well. Bytes holding
    // a NUL are taken for a binary file and give the no-data message like any other unusable file.
    MicCalibrationParse parse (const void* bytes, std::size_t numBytes);
    MicCalibrationParse parse (const juce::String& text);

    // The correction at frequency f: clamped to the end values outside the curve, linear in ln f
    // between points, 0 without a curve (fewer than 2 points).
    float correctionAt (const MicCalibrationCurve& curve, float f);

    // "<lowest>Hz ~ <highest>  ·  <n>점" for the user; empty without points.
    juce::String rangeText (const std::vector<float>& ascendingFrequencies);
}

// The process-wide microphone correction. Every screen that shows a microphone spectrum adds it with
// applyToSpectrum, so all measurements share one correction. The path of the loaded file is kept in
// the reference-level settings and reloaded at start-up.
//
// One mutex guards the curve; a load parses without it and takes it only to swap the new curve in, so
// readers never wait for file input. Meant for the message thread; nothing here is real-time safe.
class MicCalibration
{
public:
    // The one instance, created empty on first call, storing its path in ReferenceLevels::instance().
    static MicCalibration& instance();

    // An instance that stores its path in the given settings (tests use their own settings file).
    explicit MicCalibration (ReferenceLevels& settings);

    MicCalibration (const MicCalibration&) = delete;
    MicCalibration& operator= (const MicCalibration&) = delete;

    // Reads a calibration file and, on success, replaces the curve, the sensitivity and the path, and
    // stores the path in the settings. On failure puts the user's message into error, changes nothing
    // and returns false; on success error is left alone.
    bool loadFromFile (const juce::File& file, juce::String& error);

    // Empties the curve and removes the path from the settings.
    void clear();

    // Loads the file named in the settings, if any; when it cannot be loaded the path is removed
    // from the settings and the curve stays as it was.
    void reloadFromSettings();

    float correctionAt (float frequency) const;

    // Adds the correction to every bin of a dB spectrum whose bins span 0 .. sampleRate / 2; bin 0
    // (no frequency of its own) takes the corrected value of bin 1.
    void applyToSpectrum (std::vector<float>& spectrumDB, double sampleRate) const;

    bool hasCurve() const;
    MicCalibrationCurve getCurve() const;

    // Full path of the loaded file; empty when none.
    juce::String getPath() const;

    // The loaded file's name; empty when none is loaded or the file no longer exists.
    juce::String getFileName() const;

    juce::String getRangeText() const;
    float getSensitivity() const;
    bool hasSensitivity() const;

private:
    ReferenceLevels& settings;

    mutable std::mutex lock;
    MicCalibrationCurve curve;
    juce::String path;
    juce::String rangeText;
    float sensitivity = 0.0f;
    bool sensitivityKnown = false;
};
