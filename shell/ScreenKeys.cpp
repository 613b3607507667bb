/*
 * Holds the list of screen keys as a function-local static, so later calls share one array by
 * reference.
 */
#include "shell/ScreenKeys.h"

const juce::StringArray& ScreenKeys::all()
{
    static const juce::StringArray keys {
        "liveeq", "rta", "scope", "sweep", "levelmatch", "device", "reflevel", "session",
        "waterfall", "thd", "impedance", "distortion", "target", "xover", "spl", "delay_calc",
        "eq_recommend", "channel_target", "pinknoise", "lr_level", "imaging", "dashpos",
        "channelcenter", "spectrogram", "channels", "soundmeter", "acoustics", "compare",
        "xoveralign", "manual"
    };

    // Adding or removing a key means changing count as well, or debug builds stop here.
    jassert (keys.size() == count);
    return keys;
}
