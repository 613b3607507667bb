#pragma once

#include "core/Tone.h"

#include <juce_graphics/juce_graphics.h>

// The colours of the program's dark blue-grey look, named by what they are used for. Every screen,
// bar and widget takes its colours from here, an element's own exact colour too; a chart's series
// colours and the splash's artwork stay with their widget. A GUI-free model gives a Tone instead.
//
// Defined in the header as inline variables: a namespace-scope constant of another file that is
// initialised from one of these is initialised after it, because the header comes first.
namespace Palette
{
    // Surfaces, darkest first.
    inline const juce::Colour background       { 0xff070a0e };  // screens, and the window colour of the look and feel
    inline const juce::Colour windowBackground { 0xff080d14 };  // the top-level windows' own background
    inline const juce::Colour plotBackground   { 0xff0a0e13 };  // a chart's plot area
    inline const juce::Colour cardFill         { 0xff0e131a };  // cards, menus, segmented rows, badges, stage cells
    inline const juce::Colour secondaryFill    { 0xff141b24 };  // buttons, boxes, editors, lists; the setup level bars' track
    inline const juce::Colour trackFill        { 0xff1c2530 };  // slider and meter tracks, a switch that is off, the selected segment or tab

    // Lines.
    inline const juce::Colour edge         { 0xff1f2833 };  // edges of bars and containers, the outline of a button in the secondary fill
    inline const juce::Colour outline      { 0xff2a3644 };  // fields, menus, badges and tabs
    inline const juce::Colour outlineSoft  { 0x992a3644 };  // the outline at 0.6: setup cards, channel boxes, chart frames, gauge rims
    inline const juce::Colour outlineFaint { 0x8c2a3644 };  // the outline at 0.55: the cards of fillCardBackground

    // Text.
    inline const juce::Colour hintText   { 0xff5e6b7b };  // hints, axis labels, anything secondary
    inline const juce::Colour labelText  { 0xff93a0b0 };  // labels and text of controls at rest
    inline const juce::Colour brightText { 0xffecf1f6 };  // titles, values, text of selected controls

    // Hover: the bright text colour laid faintly over a surface.
    inline const juce::Colour hoverFill { 0x0decf1f6 };

    // Signals.
    inline const juce::Colour accent    { 0xff1592c8 };  // main actions, focus, sliders' values
    inline const juce::Colour highlight { 0xff4fd1ff };  // where the user is: the current stage, tab and cell
    inline const juce::Colour good      { 0xff3ddc97 };
    inline const juce::Colour warning   { 0xffff9f43 };
    inline const juce::Colour bad       { 0xffff5d6c };  // also the danger button and the peak-hold line
    inline const juce::Colour target    { 0xffffb547 };  // target curves and target marks

    // Curves of a chart that every screen draws alike.
    inline const juce::Colour trace        { 0xff4fd1ff };  // the measured or live curve
    inline const juce::Colour averageTrace { 0xff3ddc97 };  // the averaged curve, and the predicted one beside the measured
    inline const juce::Colour firstSide    { 0xff4fd1ff };  // of two sides compared: the left door, where the left is louder
    inline const juce::Colour secondSide   { 0xffffb547 };  // the right door, where the right is louder

    // The per-channel target screen's own grades for its score and its advice: brighter than good,
    // warning and bad.
    inline const juce::Colour scoreGood { 0xff30d158 };
    inline const juce::Colour scoreFair { 0xffffd60a };
    inline const juce::Colour scorePoor { 0xffff453a };

    // The state of an AUTO step (pass, warning, fail, not known): its dot, stripe and verdict box,
    // in AUTO mode's windows and in the assistant. Not the good, warning and bad above.
    inline const juce::Colour stepPass    { 0xff34d399 };
    inline const juce::Colour stepWarn    { 0xfffbbf24 };
    inline const juce::Colour stepFail    { 0xfff87171 };
    inline const juce::Colour stepUnknown { 0xff5e6b7b };

    // Controls that more than one screen styles alike.
    inline const juce::Colour toggleFill { 0xff0d5e81 };  // a toggling row button that is off (play buttons, the dash position list)
    inline const juce::Colour toggleText { 0xff5db3d9 };  // its text
    inline const juce::Colour softText   { 0xffb8cce0 };  // text laid over a chart: the zoom buttons, the sound meter's toggle
    inline const juce::Colour reference  { 0xff8c6bff };  // the channel others are matched against
    inline const juce::Colour assistant  { 0xff8c6bff };  // the assistant's: its button in the top bar, its drawer, its replies' marks

    // Elements with a colour of their own, kept exact.
    inline const juce::Colour statusBarFill     { 0xff0b0e12 };
    inline const juce::Colour stageRailFill     { 0xff0b1016 };
    inline const juce::Colour channelOnFill     { 0xff091a16 };  // a channel button that is on
    inline const juce::Colour channelOffFill    { 0xff0f1319 };  // a channel button that is off
    inline const juce::Colour channelOnText     { 0xffe6e9f0 };
    inline const juce::Colour channelOffText    { 0xff9ba8bf };
    inline const juce::Colour channelBandText   { 0xff5a6580 };  // the band label at a channel button's right
    inline const juce::Colour channelGroupFill  { 0xff0d1520 };  // the box of one catalogue group

    // The colour of a model's tone.
    inline juce::Colour colourOf (Tone tone)
    {
        switch (tone)
        {
            case Tone::quiet:   return hintText;
            case Tone::plain:   return labelText;
            case Tone::accent:  return accent;
            case Tone::good:    return good;
            case Tone::warning: return warning;
            case Tone::bad:     return bad;
            case Tone::notice:  return target;
        }

        return hintText;
    }
}
