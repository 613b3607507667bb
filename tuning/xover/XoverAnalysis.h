#pragma once

#include "core/CrossoverModel.h"
#include "core/FilterSections.h"
#include "session/model/CrossoverSettings.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// The crossover screen's filter model. Every magnitude here is that of the section the engine
// designs for the same settings at the same rate (core/FilterSections.h: same plan, same corner
// limits, same single-precision coefficients), so the curve drawn is the one the preview plays and
// the one the channel-target prediction uses.


// The curve: the bins of a 16384-point transform, 0 Hz to fs/2.
constexpr int xoverCurveFftSize = 16384;
constexpr int xoverCurvePoints = xoverCurveFftSize / 2 + 1;

// The rate the curve is computed at when the engine reports none.
constexpr double xoverFallbackSampleRate = 48000.0;

// Q of second-order section `section` (0-based, in the order the engine places them) of a cascade
// of the given type and filter order, as the engine's section plan has it; 0 when the cascade has
// no such section (an order-1 cascade has none).
float crossoverSectionQ (int type, int order, int section) noexcept;

// Magnitude in dB at f of the high-pass or low-pass cascade the engine designs at sampleRate; 0 when
// cutoffHz is 0 or less.
float highPassCascadeDb (float f, float cutoffHz, int slope, int type, double sampleRate);
float lowPassCascadeDb (float f, float cutoffHz, int slope, int type, double sampleRate);

// Magnitude in dB at f of the engine's peaking section for one band (Q raised to the engine's
// minimum, a band within +-0.05 dB of 0 passing unchanged).
float peakingBandDb (float f, const PeqBand& band, double sampleRate);

// The channel's whole response at the bin frequencies f(i) = i * (fs / 16384), i = 0 .. 8192: both
// cascades and every parametric band. Point 0 (0 Hz) is 0 dB. A rate of 0 or less is taken as 48 kHz.
// The sections are designed once per call, so this is cheap enough for every slider step.
void crossoverResponseCurve (const XoverSettings& settings, double sampleRate,
                             std::vector<float>& freqsHz, std::vector<float>& levelsDb);

// The channel's crossover band for the per-channel target: false when the map has no entry for the
// id, or when neither filter is on (parametric bands do not count). Never adds an entry.
bool crossoverBandOf (const XoverSettingsMap& settings, const juce::String& channelId, ChannelTarget::Band& out);
