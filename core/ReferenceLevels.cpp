#include "core/ReferenceLevels.h"

#include "core/SettingsFolder.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr const char* settingsFileName = "ZEL Reference Levels.settings";

    constexpr const char* keyOutputRefDBFS   = "outputRefDBFS";
    constexpr const char* keyTargetSPL       = "targetSPL";
    constexpr const char* keyMicRefSPL       = "micRefSPL";
    constexpr const char* keyMicCalOffset    = "micCalOffset";
    constexpr const char* keyMicCalibrated   = "micCalibrated";
    constexpr const char* keyInputTargetDBFS = "inputTargetDBFS";
    constexpr const char* keyMicInputChannel = "micInputChannel";
    constexpr const char* keyMicCalPath      = "micCalPath";

    constexpr float defaultOutputRefDBFS   = -20.0f;
    constexpr float defaultTargetSPL       = 85.0f;
    constexpr float defaultMicRefSPL       = 94.0f;
    constexpr float defaultMicCalOffset    = 0.0f;
    constexpr bool  defaultMicCalibrated   = false;
    constexpr float defaultInputTargetDBFS = -18.0f;
    constexpr int   defaultMicInputChannel = 0;

    // The old .bak is only replaced by a complete copy. When no copy can be made (the file cannot be
    // read, the disk is full) the file itself is renamed, which needs neither.
    bool keepAsBackup (const juce::File& file)
    {
        const auto backup = file.getSiblingFile (file.getFileName() + ".bak");

        {
            juce::TemporaryFile copy (backup);

            if (file.copyFileTo (copy.getFile()) && copy.overwriteTargetFileWithTemporary())
                return true;
        }

        return file.moveFileTo (backup);
    }

    // JUCE would read an unreadable file as empty and let the next save replace it, so it is kept
    // first; if it cannot be kept, this file object never writes.
    std::unique_ptr<juce::PropertiesFile> openSettings (const juce::File& file)
    {
        auto options = SettingsFolder::propertiesOptions ("ZEL Reference Levels");
        auto settings = std::make_unique<juce::PropertiesFile> (file, options);

        if (settings->isValidFile() || ! file.existsAsFile() || keepAsBackup (file))
            return settings;

        options.doNotSave = true;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    // Clamped in double so a huge value cannot overflow the float; a NaN has no nearest limit and
    // would pass any clamp, so it falls back to the default.
    float readLevel (const juce::PropertiesFile& settings, const char* key, float defaultValue, float lo, float hi)
    {
        if (! settings.containsKey (key))
            return defaultValue;

        const auto value = settings.getValue (key).getDoubleValue();

        if (std::isnan (value))
            return defaultValue;

        return static_cast<float> (std::clamp (value, static_cast<double> (lo), static_cast<double> (hi)));
    }

    // The leading integer of the text (after white space and an optional sign), as JUCE's
    // getIntValue reads it, but saturating: atoi wraps a long run of digits into any int, even a
    // negative or zero one.
    juce::int64 readLeadingInteger (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        juce::int64 value = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            if (value < 1000000000)
                value = value * 10 + (*p - '0');

        return negative ? -value : value;
    }

    juce::int64 readInteger (const juce::PropertiesFile& settings, const char* key, juce::int64 defaultValue)
    {
        return settings.containsKey (key) ? readLeadingInteger (settings.getValue (key)) : defaultValue;
    }
}

ReferenceLevels& ReferenceLevels::instance()
{
    static ReferenceLevels levels (defaultFile());
    return levels;
}

juce::File ReferenceLevels::defaultFile()
{
    return SettingsFolder::file (settingsFileName);
}

ReferenceLevels::ReferenceLevels (const juce::File& settingsFile)
    : settings (openSettings (settingsFile))
{
    const auto& s = *settings;
    outputRefDBFS   = readLevel (s, keyOutputRefDBFS,   defaultOutputRefDBFS,   -60.0f, 0.0f);
    targetSPL       = readLevel (s, keyTargetSPL,       defaultTargetSPL,       50.0f,  110.0f);
    micRefSPL       = readLevel (s, keyMicRefSPL,       defaultMicRefSPL,       50.0f,  130.0f);
    micCalOffset    = readLevel (s, keyMicCalOffset,    defaultMicCalOffset,    -60.0f, 200.0f);
    micCalibrated   = readInteger (s, keyMicCalibrated, defaultMicCalibrated ? 1 : 0) != 0;
    inputTargetDBFS = readLevel (s, keyInputTargetDBFS, defaultInputTargetDBFS, -60.0f, -3.0f);
    micInputChannel = static_cast<int> (std::clamp (readInteger (s, keyMicInputChannel, defaultMicInputChannel),
                                                    juce::int64 { 0 }, juce::int64 { 1 }));
}

ReferenceLevels::~ReferenceLevels() = default;

void ReferenceLevels::save()
{
    settings->setValue (keyOutputRefDBFS,   static_cast<double> (outputRefDBFS.load()));
    settings->setValue (keyTargetSPL,       static_cast<double> (targetSPL.load()));
    settings->setValue (keyMicRefSPL,       static_cast<double> (micRefSPL.load()));
    settings->setValue (keyMicCalOffset,    static_cast<double> (micCalOffset.load()));
    settings->setValue (keyMicCalibrated,   micCalibrated.load() ? 1 : 0);
    settings->setValue (keyInputTargetDBFS, static_cast<double> (inputTargetDBFS.load()));
    settings->setValue (keyMicInputChannel, micInputChannel.load());
    settings->saveIfNeeded();
}

void ReferenceLevels::setMicCalPath (const juce::String& path)
{
    if (path.isNotEmpty())
        settings->setValue (keyMicCalPath, path);
    else
        settings->removeValue (keyMicCalPath);

    settings->saveIfNeeded();
}

juce::String ReferenceLevels::getMicCalPath() const
{
    return settings->getValue (keyMicCalPath);
}

void ReferenceLevels::resetToDefaults()
{
    outputRefDBFS = defaultOutputRefDBFS;
    targetSPL = defaultTargetSPL;
    micRefSPL = defaultMicRefSPL;
    micCalOffset = defaultMicCalOffset;
    micCalibrated = defaultMicCalibrated;
    inputTargetDBFS = defaultInputTargetDBFS;
}

const juce::File& ReferenceLevels::getFile() const noexcept
{
    return settings->getFile();
}
