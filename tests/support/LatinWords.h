#pragma once

// The Latin-letter words of a Korean text that the installer would not find in his own trade: an
// English screen or button name, an internal name, a sentence left in English. The program speaks
// Korean; what stays in Latin letters is a short list of names the installer uses as they are
// (units, the DSP's own abbreviations, formats and programs) and the names of his channels.
//
// A word is a run of two or more Latin letters. A letter alone is a symbol (L/R, A/B, Q, the T of
// T20); a run right after a dot is a file's extension (".zel", "*.txt").

#include "core/ChannelCatalogue.h"

#include <juce_core/juce_core.h>

#include <set>

namespace latinwords
{
    inline bool isLatinLetter (juce::juce_wchar c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    // Every word of the text, in order, repeated as often as it occurs; extensions left out.
    inline juce::StringArray wordsOf (const juce::String& text)
    {
        juce::StringArray words;
        juce::String word;
        juce::juce_wchar before = 0;   // the character before the current word

        const auto end = [&]
        {
            if (word.length() >= 2 && before != '.')
                words.add (word);
            word.clear();
        };

        juce::juce_wchar previous = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (isLatinLetter (c))
            {
                if (word.isEmpty())
                    before = previous;
                word += juce::String::charToString (c);
            }
            else
            {
                end();
            }
            previous = c;
        }
        end();
        return words;
    }

    // The names the installer uses in Latin letters, by why.
    inline const std::set<juce::String>& allowedWords()
    {
        static const std::set<juce::String> words = []
        {
            std::set<juce::String> w {
                // Units as every meter and DSP writes them.
                "dB", "dBFS", "dBSPL", "Hz", "kHz", "ms", "cm", "oct", "Ohm",
                // The trade's abbreviations, as DSP software and measuring programs print them; they
                // have no Korean form.
                "DSP", "EQ", "PEQ", "HPF", "LPF", "LR", "RTA", "FFT", "THD", "IMD", "SMPTE", "SPL", "SNR", "RMS",
                "NC", "EDT", "STI", "Ts", "CSD", "ESS", "Fs",
                // Names of people, standards and test methods that name a filter, a curve or a reading.
                "Linkwitz", "Riley", "Butterworth", "Bessel", "Hann", "Hamming", "Blackman", "Harman", "Bruel", "Kjaer",
                "Schroeder", "ISO", "IEC", "Rub", "Buzz",
                // The program's mode, the system, its audio servers and loopback driver, plugs, keys
                // and file formats.
                "AUTO", "Linux", "JACK", "ALSA", "snd", "aloop", "MIDI", "USB", "AUX", "RCA", "Ctrl", "PDF", "HTML", "CSV",
                // The program and its maker, and a measuring microphone the installer knows by name.
                "ZEL", "Kelvora", "UMIK",
            };

            // The channels as the installer named them: the catalogue's built-in names and groups,
            // and the car plan's short names of the drivers (tweeter, midrange, midwoofer, woofer,
            // subwoofer).
            for (const char* driver : { "TW", "MR", "MW", "WF", "SUB" })
                w.insert (driver);
            for (const auto& c : ChannelCatalogue::defaultChannels())
                for (const auto& part : { c.name, c.group })
                    for (const auto& word : wordsOf (part))
                        w.insert (word);

            return w;
        }();
        return words;
    }

    // The words of the text that the list does not hold, each once, in order.
    inline juce::StringArray unexplainedWords (const juce::String& text)
    {
        juce::StringArray found;
        for (const auto& word : wordsOf (text))
            if (allowedWords().count (word) == 0)
                found.addIfNotAlreadyThere (word);
        return found;
    }
}
