#pragma once

#include "plugin/Parameters.h"

#include <juce_core/juce_core.h>

namespace slvx4820::ui
{

/** Reads a frequency typed into an input-filter field.

    filterIndex 0 is the high-pass (clamped to 20..400 Hz), 1 the low-pass (3000..20000 Hz).
    Accepted: "off" or any entry worth 0 (the filter switches off, result 0), or one number with
    an optional "khz", "k" or "hz" suffix, in any case and with surrounding spaces. The number is
    read in the syntax of the C locale whatever the process's locale is, so "1.5k" means 1500 Hz
    in every host and "1,5k" is refused everywhere.

    Returns false and leaves hzOut untouched for anything else: no number, trailing text, a
    negative or non-finite value, or a number beyond the range of a double.
*/
bool parseTypedFrequency (const juce::String& text, int filterIndex, float& hzOut);

// Numbers on screen are written with a decimal point whatever the process's locale.
using slvx4820::formatFixedDecimals;

/** A frequency as the filter row and the analyzer show it: "80 Hz", "3.00 kHz", "12.0 kHz". */
juce::String formatFrequency (float hz);

} // namespace slvx4820::ui
