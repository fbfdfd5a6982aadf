#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace slvx4820
{

//==============================================================================
/** Parses a decimal number written as text, independent of the process locale.

    The whole text, after trimming white space at both ends, must be one decimal floating-point
    number (optional sign, digits with an optional '.', optional exponent); the value must be
    representable without overflow or underflow and finite.

    @returns true and stores the value in out when the text is such a number.
*/
bool parseFiniteNumber (const juce::String& text, double& out);

/** Reads a number kept in a state tree property or XML attribute.

    A double, int or int64 is used unchanged, a bool gives 1 or 0, a string is read with
    parseFiniteNumber; any other kind (void, object, array, method, binary) is refused.

    @returns true only when a finite number was read into out.
*/
bool readFiniteNumber (const juce::var& value, double& out);

/** Writes a number as the shortest decimal text that reads back to exactly the same double,
    independent of the process and C++ locales ("12.5", "-0.0001", "1e+300"). */
juce::String formatNumber (double value);

/** Returns a deep copy of tree in which every double property is replaced by its formatNumber
    text, so that writing the tree as XML never depends on a locale (JUCE's own number text
    follows the global C++ locale). */
juce::ValueTree withNumbersAsText (const juce::ValueTree& tree);

/** The nearest integer to a finite value, halves rounding to the even neighbour. */
double nearestIntegerHalfEven (double value) noexcept;

//==============================================================================
/** Rebuilds any incoming parameter tree into a complete "PARAMETERS" tree for the given
    parameter tree's parameters.

    The result holds one "PARAM" child {"id", "value"} per parameter of the processor that owns
    the parameter tree, in creation order, each value a plain value inside its range snapped to
    the range's legal values. Values that are missing, unreadable or not finite keep the
    parameter's default; IDs that name no parameter are dropped; a later duplicate of an ID wins.
    Trees written before the EQ frequencies were continuous (band frequency stored as index 0, 1
    or 2) are migrated, and trees written before "comp.preEq" existed keep the EQ before the
    compressor.

    Reads the parameters' ranges and defaults only; it neither reads nor changes current values.
*/
juce::ValueTree sanitiseParameterState (const juce::AudioProcessorValueTreeState& parameters,
                                        const juce::ValueTree& input);

/** A deep copy of a "PARAMETERS" tree with its "PARAM" children in the processor's parameter
    creation order (JUCE's parameter tree starts out ordered by ID); children that name no
    parameter follow in their own order. */
juce::ValueTree parameterTreeInCreationOrder (const juce::AudioProcessorValueTreeState& parameters,
                                              const juce::ValueTree& tree);

/** The normalised value to give parameter so that the plain value the parameter tree then holds
    equals plain exactly, or as nearly as the parameter's mapping allows.

    JUCE's parameters keep their plain value and the parameter tree reads it back through the
    0..1 mapping once more; in single precision a skewed or logarithmic mapping moves the value
    by a few units in the last place on each pass, so the plain value's own normalised form
    would not restore a stored value exactly. The few normalised values next to it are tried
    instead, so that a stored state restores to the same plain values.
*/
float normalisedValueForPlain (const juce::RangedAudioParameter& parameter, float plain);

/** Converts XML read from outside into a tree as juce::ValueTree::fromXml does, after removing
    the text and CDATA elements that a tree cannot hold (from xml itself). */
juce::ValueTree valueTreeFromXml (juce::XmlElement& xml);

} // namespace slvx4820
