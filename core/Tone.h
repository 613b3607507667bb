#pragma once

// How a model's text or mark is coloured, decided where no GUI is: the view maps it onto the palette
// (Palette::colourOf), so a model says what a value means and never which colour shows it.
enum class Tone
{
    quiet,     // nothing to do, nothing measured, a secondary line
    plain,     // a value at rest, neither good nor bad
    accent,    // a reading, or a step the user is taking
    good,
    warning,
    bad,
    notice     // a change to notice that is neither good nor bad: a turned polarity
};
