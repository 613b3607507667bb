/*
 * Computes a made-up sweep result from fixed formulas, so equal arguments give the same curve each
 * time.
 */
#include "shell/DemoSession.h"

#include <algorithm>
#include <cmath>

Session::Measurement DemoSession::makeMeasurement (const juce::String& name, float bumpDb, float dipDb, float delayMs)
{
    constexpr int bins = 8192;

    Session::Measurement m;
    m.id = name;
    m.name = name;
    m.colour = 0;
    m.sampleRate = 48000.0;
    m.delayMs = delayMs;
    m.snrDb = 0.0f;
    m.polarityPositive = true;
    m.polarityCertain = true;
    m.clipped = false;
    m.levelDb = 0.0f;

    m.magDb.resize (bins);

    for (int i = 0; i < bins; ++i)
    {
        // Bins lie 24000 / 8192, about 2.93 Hz, apart. Bin 0 would be 0 Hz, so it is raised to 1
        // Hz to keep the logarithms below finite.
        const double f = std::max (i * 24000.0 / bins, 1.0);
        const double bump = static_cast<double> (bumpDb) * std::exp (-std::pow (std::log2 (f / 120.0) / 0.35, 2.0));
        // Flat up to 2 kHz, then 3 dB lower per octave: 8 kHz is two octaves up and gives -6 dB.
        const double treble = -3.0 * std::log2 (std::max (f, 2000.0) / 2000.0);
        const double dip = -static_cast<double> (dipDb) * std::exp (-std::pow (4.0 * std::log2 (f / 2500.0), 2.0));
        const double ripple = 1.5 * std::sin (0.37 * i);
        const double lowFall = f < 35.0 ? -12.0 * std::log2 (35.0 / f) : 0.0;

        m.magDb[static_cast<size_t> (i)] = static_cast<float> (bump + treble + dip + ripple + lowFall);
    }

    m.phaseDeg.assign (bins, 0.0f);
    m.ir.assign (4800, 0.0f);
    m.ir[240] = 1.0f;
    return m;
}
