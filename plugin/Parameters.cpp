/*
 * Builds the plugin's parameter set and the conversions each parameter needs: knob position to
 * plain value, plain value to display text, and typed text back to a value. Range builders supply
 * the mapping and snapping, text functions the display and parsing, and the make functions join
 * both into JUCE parameter objects that createParameterLayout collects in a fixed order. Off
 * states of the optional filters are stored as 0 Hz, and the range, text and parsing functions
 * have to agree on that. The read functions at the end go the other way: they turn the raw atomic
 * values into float, bool or choice index, with a fallback for a null pointer or a non-finite
 * value.
 */
#include "plugin/Parameters.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

namespace slvx4820
{
namespace
{

using Range = juce::NormalisableRange<float>;
using ParameterPointer = std::unique_ptr<juce::RangedAudioParameter>;

// Display rounding rounds halves to even; frequency snapping rounds halves away from zero.
double roundHalfToEven (double value) noexcept
{
    // nearbyint follows the current rounding mode, so ties go to even only while that mode is the
    // default. Then 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint (value);
}

// A maximum length of zero or below means no limit.
juce::String cutToLength (const juce::String& text, int maximumLength)
{
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

//==============================================================================
// Range builders. JUCE passes the range's start and end to every remap function.

Range logarithmicFrequency (float minimumHz, float maximumHz)
{
    // Equal steps of travel multiply the frequency by equal factors, so the middle is the
    // geometric mean: 30..450 Hz gives about 116 Hz at 0.5. The start must be above zero, or the
    // logarithm has no meaning.
    auto fromNormalised = [] (float start, float end, float proportion)
    {
        return start * std::exp (std::log (end / start) * juce::jlimit (0.0f, 1.0f, proportion));
    };

    // Clamping before the logarithm keeps zero and negative values out of it and holds the
    // position within 0..1.
    auto toNormalised = [] (float start, float end, float value)
    {
        return std::log (juce::jlimit (start, end, value) / start) / std::log (end / start);
    };

    // Stored frequencies are whole Hz.
    auto snapToLegal = [] (float start, float end, float value)
    {
        return juce::jlimit (start, end, std::round (value));
    };

    return { minimumHz, maximumHz, fromNormalised, toNormalised, snapToLegal };
}

// Both ends must be above zero. For 0.3..5, position 0 gives 5, position 0.5 about 1.22 and
// position 1 gives 0.3.
Range invertedLogQ (float minimumQ, float maximumQ)
{
    // A higher knob position gives a lower Q (a wider bell).
    auto fromNormalised = [] (float start, float end, float proportion)
    {
        return end * std::exp (-std::log (end / start) * juce::jlimit (0.0f, 1.0f, proportion));
    };

    // Exact inverse of the mapping above: the default Q of 0.71 in a 0.3..5 range sits at about
    // 0.69 of the travel.
    auto toNormalised = [] (float start, float end, float q)
    {
        return std::log (end / juce::jlimit (start, end, q)) / std::log (end / start);
    };

    // Q is only clamped, not rounded, so it stays continuous.
    auto snapToLegal = [] (float start, float end, float q) { return juce::jlimit (start, end, q); };

    return { minimumQ, maximumQ, fromNormalised, toNormalised, snapToLegal };
}

// Lowest frequency that counts as on. The text functions use it for the optional lowpass too: they
// show anything below it as OFF and raise smaller typed values to it.
constexpr float optionalHighpassLowestHz = 20.0f;
// This exact position belongs to the "on" part: it maps to 20 Hz, and only positions below it are
// off.
constexpr float optionalHighpassOffBelow = 0.05f;
constexpr float optionalLowpassOffAbove = 0.95f;

// The range starts at 0 so that "off" is a legal value, but a logarithmic curve can't start there.
// The lambdas therefore ignore the range's start and use the 20 Hz constant instead.
Range optionalSidechainFrequency (float maximumHz)
{
    // The bottom 5 % of the travel is "off"; 20 Hz .. maximum spreads logarithmically above it.
    auto fromNormalised = [] (float, float end, float proportion)
    {
        const auto p = juce::jlimit (0.0f, 1.0f, proportion);

        if (p < optionalHighpassOffBelow)
            return 0.0f;

        // Rescales the remaining 95 % of the travel to 0..1 before the exponential. With a 400 Hz
        // maximum, position 0.05 gives 20 Hz, 0.525 about 89 Hz and 1 gives 400 Hz.
        return optionalHighpassLowestHz
             * std::exp (std::log (end / optionalHighpassLowestHz) * (p - optionalHighpassOffBelow) / (1.0f - optionalHighpassOffBelow));
    };

    auto toNormalised = [] (float, float end, float value)
    {
        // Zero has to be caught before the logarithm, and NaN or infinity is treated as off as
        // well.
        if (! std::isfinite (value) || value <= 0.0f)
            return 0.0f;

        // Values between 0 and 20 Hz take the position of 20 Hz, since the travel has no place for
        // them.
        if (value < optionalHighpassLowestHz)
            return optionalHighpassOffBelow;

        return optionalHighpassOffBelow
             + (1.0f - optionalHighpassOffBelow) * std::log (std::min (value, end) / optionalHighpassLowestHz)
                                                 / std::log (end / optionalHighpassLowestHz);
    };

    // Leaves no legal value between 0 and 20 Hz: 12 becomes 20, while 0 stays 0 and means off.
    auto snapToLegal = [] (float, float end, float value)
    {
        if (! std::isfinite (value) || value <= 0.0f)
            return 0.0f;

        return juce::jlimit (optionalHighpassLowestHz, end, std::round (value));
    };

    return { 0.0f, maximumHz, fromNormalised, toNormalised, snapToLegal };
}

// The value is not monotonic over the travel: it climbs to the maximum at position 0.95 and then
// drops to 0 for "off". Code that compares two values can't tell from them alone which knob
// position is higher.
Range optionalLowpassFrequency (float minimumHz, float maximumHz)
{
    // "Off" sits at the top 5 % of the travel, above the highest frequency.
    auto fromNormalised = [minimumHz] (float, float end, float proportion)
    {
        const auto p = juce::jlimit (0.0f, 1.0f, proportion);

        if (p > optionalLowpassOffAbove)
            return 0.0f;

        // Spreads minimum to maximum over positions 0..0.95. For 3000..20000 Hz, position 0.475
        // gives the geometric mean, about 7746 Hz.
        return minimumHz * std::exp (std::log (end / minimumHz) * p / optionalLowpassOffAbove);
    };

    auto toNormalised = [minimumHz] (float, float end, float value)
    {
        // Off maps to the very top, not the bottom, so the default of 0 shows the knob fully open.
        if (! std::isfinite (value) || value <= 0.0f)
            return 1.0f;

        return optionalLowpassOffAbove * std::log (juce::jlimit (minimumHz, end, value) / minimumHz)
                                       / std::log (end / minimumHz);
    };

    auto snapToLegal = [minimumHz] (float, float end, float value)
    {
        if (! std::isfinite (value) || value <= 0.0f)
            return 0.0f;

        // A positive value below the minimum is raised to it instead of switching the filter off:
        // with a 3000 Hz minimum, 500 becomes 3000.
        return juce::jlimit (minimumHz, end, std::round (value));
    };

    return { 0.0f, maximumHz, fromNormalised, toNormalised, snapToLegal };
}

// The centre must lie strictly between minimum and maximum, because the skew is derived from its
// relative position. For 0..24 with centre 9 that is 0.375, which the skew maps to 0.5. No step is
// set, so the interval stays 0 and values are continuous.
Range skewedAboutCentre (float minimum, float maximum, float centre)
{
    Range range (minimum, maximum);
    range.setSkewForCentre (centre);
    return range;
}

//==============================================================================
// Value texts.

juce::String frequencyToText (float value, int maximumLength)
{
    // Negative and non-finite values show as 0 Hz, which also keeps NaN out of the integer cast
    // below.
    const auto v = (std::isfinite (value) && value > 0.0f) ? value : 0.0f;
    juce::String text;

    // Two decimals below 10 kHz and one from there on: 2700 reads "2.70 kHz" and 12500 reads "12.5
    // kHz".
    if (v >= 1000.0f)
        text = formatFixedDecimals (v * 0.001, v < 10000.0f ? 2 : 1) + " kHz";
    else
        text = juce::String (static_cast<int> (roundHalfToEven (v))) + " Hz";

    return cutToLength (text, maximumLength);
}

juce::String optionalFrequencyToText (float value, int maximumLength)
{
    // Uses the same 20 Hz limit as the parser, so a text of "OFF" typed back in gives 0 again.
    if (! std::isfinite (value) || value < optionalHighpassLowestHz)
        return cutToLength ("OFF", maximumLength);

    return frequencyToText (value, maximumLength);
}

float frequencyFromText (const juce::String& input)
{
    // A comma is taken as a decimal point, never as a thousands separator, so "2,7 kHz" means 2700
    // Hz.
    const auto text = input.trim().toLowerCase().replaceCharacter (',', '.');
    // The unit is read before the letters are stripped. A trailing k is enough, so "2.7k" is 2700
    // while a bare "70" is 70 Hz.
    const auto multiplier = (text.contains ("khz") || text.endsWithChar ('k')) ? 1000.0f : 1.0f;
    // Stripping letters also removes an e, so no exponent reaches JUCE's reader and
    // withShortExponent isn't needed here. Text without a number gives 0, which the logarithmic
    // range then clamps to its minimum.
    const auto number = text.retainCharacters ("0123456789.+-").getFloatValue();
    return number * multiplier;
}

float optionalFrequencyFromText (const juce::String& input)
{
    const auto text = input.trim();

    // An empty field counts as off, and so does any text that contains "off" in any case.
    if (text.isEmpty() || text.containsIgnoreCase ("off"))
        return 0.0f;

    const auto hz = frequencyFromText (text);

    if (! std::isfinite (hz) || hz <= 0.0f)
        return 0.0f;

    // A typed 10 becomes 20, so a positive entry turns the filter on instead of landing in the gap
    // below 20 Hz.
    return std::max (hz, optionalHighpassLowestHz);
}

/** The text with the exponent of its leading number cut to four digits, which keeps its
    meaning (such a number is infinite or zero either way). JUCE's reader adds up exponent
    digits in an int, and a longer exponent would overflow it. */
juce::String withShortExponent (const juce::String& text)
{
    constexpr int maximumExponentDigits = 4;

    // Walk over the leading number as JUCE's reader would: blanks, a sign, digits and a point.
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '+' || *p == '-')
        ++p;

    // The terminating null is neither a digit nor one of the characters tested, so this and the
    // later walks stop at the end of the text.
    while (p.isDigit() || *p == '.')
        ++p;

    if (*p != 'e' && *p != 'E')
        return text;

    ++p;

    if (*p == '+' || *p == '-')
        ++p;

    // Leading zeros don't add to the exponent's size, so they aren't counted: "1e00005" has one
    // significant digit and passes unchanged.
    while (*p == '0')
        ++p;

    const auto digitsStart = p;
    int digits = 0;

    while (p.isDigit())
    {
        ++p;
        ++digits;
    }

    // Ordinary input returns here untouched.
    if (digits <= maximumExponentDigits)
        return text;

    // Keeps everything up to the first significant exponent digit, sign and zeros included, and
    // everything after the last one. "1e-0123456 dB" becomes "1e-09999 dB".
    return juce::String (text.getCharPointer(), digitsStart) + juce::String::repeatedString ("9", maximumExponentDigits)
         + juce::String (p);
}

/** A typed number: the text's leading number, 0 when there is none. JUCE reads "nan" as a
    number; like any other text that holds no number it counts as 0 here, so a host can never
    turn typed text into a NaN parameter value. */
float numberFromText (const juce::String& text)
{
    // Infinity still passes through, so a caller that does arithmetic on the result has to limit
    // it first.
    const auto value = withShortExponent (text).getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

// Precision follows magnitude: 0.02 shows as 0.020, 0.2 as 0.20 and 18 as 18.0. The limits sit
// just under 0.1 and 1, where rounding would carry into the next decade, so 0.996 reads 1.0 and
// not 1.00.
juce::String millisecondsToText (float value, int maximumLength)
{
    const auto v = std::isfinite (value) ? value : 0.0f;
    const auto magnitude = std::abs (v);
    const auto decimals = magnitude < 0.0995f ? 3 : (magnitude < 0.995f ? 2 : 1);
    return cutToLength (formatFixedDecimals (v, decimals), maximumLength);
}

//==============================================================================
/** Every on/off parameter: a continuous 0..1 float that reports two steps, so a host may store
    any value in between and still reads it the same way as the processor does (on at 0.5). */
class StateCoherentBoolParameter final : public juce::AudioParameterFloat
{
public:
    // The range has no step, so a stored value such as 0.3 is kept as it is and not snapped to 0
    // or 1.
    StateCoherentBoolParameter (const juce::ParameterID& parameterId, const juce::String& name, bool defaultOn)
        : juce::AudioParameterFloat (parameterId,
                                     name,
                                     Range (0.0f, 1.0f),
                                     defaultOn ? 1.0f : 0.0f,
                                     juce::AudioParameterFloatAttributes()
                                         .withStringFromValueFunction (boolToText)
                                         .withValueFromStringFunction (boolFromText))
    {
    }

    ~StateCoherentBoolParameter() override = default;

    // The base class is a float parameter, so without these three overrides a host would be told
    // this is a continuous control.
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }

private:
    static juce::String boolToText (float value, int)
    {
        // The 0.5 limit must match readBool, otherwise the host's text and the value read from the
        // state could disagree.
        return value >= 0.5f ? juce::translate ("On") : juce::translate ("Off");
    }

    static float boolFromText (const juce::String& text)
    {
        // Function-local statics: built once, thread-safe on first use.
        static const juce::StringArray onStrings { juce::translate ("on"), juce::translate ("yes"), juce::translate ("true") };
        // The translations in force at the first call stay in use for the rest of the process.
        // Matching is exact against lowered input, so translated words must be lower case to be
        // found.
        static const juce::StringArray offStrings { juce::translate ("off"), juce::translate ("no"), juce::translate ("false") };

        const auto lowered = text.toLowerCase();

        if (onStrings.contains (lowered))
            return 1.0f;

        if (offStrings.contains (lowered))
            return 0.0f;

        // Other text is read as a number: "1" is on, "0.3" is off, and an unknown word counts as 0
        // and so as off.
        return numberFromText (text) >= 0.5f ? 1.0f : 0.0f;
    }
};

//==============================================================================
// Parameter factories.

ParameterPointer makeBool (const char* id, const char* name, bool defaultOn, int versionHint)
{
    return std::make_unique<StateCoherentBoolParameter> (juce::ParameterID { id, versionHint }, name, defaultOn);
}

/** As many decimals as the range's step needs (7 without a step), as JUCE chooses them. */
int decimalsForStep (float step)
{
    // A step of 0 means a continuous range, as the skewed and logarithmic builders produce.
    if (step == 0.0f)
        return 7;

    // Whole steps need no decimals. Leaving here also keeps a step such as 1000 out of the scaling
    // below, where its product would not fit an int.
    if (step == std::floor (step))
        return 0;

    auto decimals = 7;

    // Each trailing zero of the step in ten-millionths saves one decimal. A step of 0.05 becomes
    // 500000, whose five zeros leave 2 decimals; 0.1 becomes 1000000 and leaves 1.
    for (auto digits = std::abs (juce::roundToInt (step * 1.0e7f)); digits % 10 == 0 && decimals > 0; digits /= 10)
        --decimals;

    return decimals;
}

ParameterPointer makeFloat (const char* id, const char* name, Range range, float defaultValue,
                            const juce::String& label, int versionHint)
{
    // JUCE's own number text follows the global C++ locale, which a host may have set to one
    // with decimal commas; the text here has a decimal point everywhere.
    auto toText = [decimals = decimalsForStep (range.interval)] (float value, int maximumLength)
    {
        return cutToLength (formatFixedDecimals (value, decimals), maximumLength);
    };

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name, range, defaultValue,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel (label)
                                                            .withStringFromValueFunction (toText)
                                                            .withValueFromStringFunction (numberFromText));
}

// The skewed time ranges have no step, so the text from makeFloat would show seven decimals;
// millisecondsToText picks the precision from the value instead.
ParameterPointer makeMilliseconds (const char* id, const char* name, Range range, float defaultValue, int versionHint)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name, range, defaultValue,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel ("ms")
                                                            .withStringFromValueFunction (millisecondsToText)
                                                            .withValueFromStringFunction (numberFromText));
}

// The minimum must be above zero for the logarithmic range.
ParameterPointer makeFrequency (const char* id, const char* name, float minimumHz, float maximumHz, float defaultHz)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        logarithmicFrequency (minimumHz, maximumHz), defaultHz,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel ("Hz")
                                                            .withStringFromValueFunction (frequencyToText)
                                                            .withValueFromStringFunction (frequencyFromText));
}

ParameterPointer makeOptionalSidechainFrequency (const char* id, const char* name, float maximumHz, int versionHint)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                        optionalSidechainFrequency (maximumHz), 0.0f,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel ("Hz")
                                                            .withStringFromValueFunction (optionalFrequencyToText)
                                                            .withValueFromStringFunction (optionalFrequencyFromText));
}

// The minimum must be at least 20 Hz, or the shared text function would show active low settings
// as OFF. The default of 0 starts the filter switched off.
ParameterPointer makeOptionalLowpassFrequency (const char* id, const char* name, float minimumHz, float maximumHz, int versionHint)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                        optionalLowpassFrequency (minimumHz, maximumHz), 0.0f,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel ("Hz")
                                                            .withStringFromValueFunction (optionalFrequencyToText)
                                                            .withValueFromStringFunction (optionalFrequencyFromText));
}

ParameterPointer makeSaturationDrive()
{
    // The drive is stored in dB but shown as percent of knob travel.
    const auto range = skewedAboutCentre (0.0f, 24.0f, 9.0f);

    // The lambdas hold their own copies of the range because they outlive this function.
    auto toText = [range] (float value, int)
    {
        // A host may ask to show any value, NaN included; that shows as no drive.
        const auto position = range.convertTo0to1 (std::isfinite (value) ? juce::jlimit (0.0f, 24.0f, value) : 0.0f);
        // At 9 dB, the skew centre, this shows 50. The 0..24 clamp repeats the range's limits, so
        // the two have to change together.
        return juce::String (static_cast<int> (roundHalfToEven (position * 100.0)));
    };

    auto fromText = [range] (const juce::String& text)
    {
        // Limiting after rounding also handles an infinite entry, which becomes 0 or 100. A typed
        // 50 gives position 0.5 and so 9 dB.
        const auto percent = juce::jlimit (0.0, 100.0, roundHalfToEven (numberFromText (text)));
        return range.convertFrom0to1 (static_cast<float> (percent / 100.0));
    };

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "sat.driveDb", 2 }, "Sat Drive", range, 0.0f,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel ("%")
                                                            .withStringFromValueFunction (toText)
                                                            .withValueFromStringFunction (fromText));
}

// The stored value is the entry's index, in presets as well, so reordering the entries changes
// what existing settings mean.
ParameterPointer makeChoice (const char* id, int versionHint, const char* name, const juce::StringArray& entries, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, versionHint }, name, entries, defaultIndex);
}

// The step does double duty: it sets the snapping grid and, through decimalsForStep, the number of
// decimals shown.
Range linear (float minimum, float maximum, float step)
{
    return { minimum, maximum, step };
}

// A ratio of 4 sits at half travel, which gives the 1..4 span as much knob movement as 4..20.
Range ratioRange()
{
    return skewedAboutCentre (1.0f, 20.0f, 4.0f);
}

} // namespace

//==============================================================================
juce::String formatFixedDecimals (double value, int decimals)
{
    // The longest fixed text of a double has 309 digits before the point; with a sign, the point
    // and 17 decimals that is 328 characters, so finite values fit.
    char buffer[400] {};
    // to_chars ignores the locale, which is what keeps the decimal point a point in every host.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer) - 1, value, std::chars_format::fixed,
                                       juce::jlimit (0, 17, decimals));

    if (result.ec != std::errc())
        return {};

    // to_chars writes no terminator, so the length comes from its end pointer.
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<ParameterPointer> p;
    // Matches the number of parameters added below. It only avoids reallocation, so a different
    // count would still work.
    p.reserve (51);

    // The ID strings are the keys that presets and the read functions use, so renaming one cuts it
    // off from both. The second text is only the display name.
    p.push_back (makeBool ("global.bypass", "Global Bypass", false, 1));
    p.push_back (makeBool ("input.polarityInvert", "Polarity Invert", false, 2));
    p.push_back (makeOptionalSidechainFrequency ("input.hpfHz", "Input HPF", 400.0f, 2));
    p.push_back (makeOptionalLowpassFrequency ("input.lpfHz", "Input LPF", 3000.0f, 20000.0f, 2));
    p.push_back (makeChoice ("input.filterSlope", 2, "Filter Slope", { "-12dB/oct", "-18dB/oct" }, 0));
    p.push_back (makeFloat ("input.trimDb", "Input Trim", linear (-24.0f, 24.0f, 0.1f), 0.0f, "dB", 1));
    p.push_back (makeFloat ("output.trimDb", "Output Trim", linear (-24.0f, 24.0f, 0.1f), 0.0f, "dB", 1));

    p.push_back (makeBool ("gate.bypass", "Gate Bypass", true, 1));
    p.push_back (makeChoice ("gate.mode", 1, "Gate Mode", { "EXPAND", "GATE" }, 0));
    p.push_back (makeFloat ("gate.thresholdDb", "Gate Threshold", linear (-80.0f, 0.0f, 0.1f), -40.0f, "dB", 1));
    p.push_back (makeFloat ("gate.rangeDb", "Gate Range", linear (0.0f, 80.0f, 0.1f), 24.0f, "dB", 1));
    // This and the other millisecond parameters have their default at the skew centre, so they
    // start at half travel.
    p.push_back (makeMilliseconds ("gate.attackMs", "Gate Attack", skewedAboutCentre (0.01f, 100.0f, 1.0f), 1.0f, 1));
    p.push_back (makeMilliseconds ("gate.holdMs", "Gate Hold", skewedAboutCentre (0.0f, 500.0f, 50.0f), 50.0f, 1));
    p.push_back (makeMilliseconds ("gate.releaseMs", "Gate Release", skewedAboutCentre (5.0f, 1000.0f, 150.0f), 150.0f, 1));
    p.push_back (makeOptionalSidechainFrequency ("gate.scHpfHz", "Gate SC HPF", 1000.0f, 1));
    p.push_back (makeOptionalLowpassFrequency ("gate.scLpfHz", "Gate SC LPF", 1000.0f, 20000.0f, 2));

    p.push_back (makeBool ("eq.bypass", "EQ Bypass", false, 1));
    p.push_back (makeFloat ("eq.foundation.amountDb", "Foundation Amount", linear (-12.0f, 12.0f, 0.05f), 0.0f, "dB", 1));
    p.push_back (makeFrequency ("eq.foundation.frequency", "Foundation Frequency", 30.0f, 450.0f, 70.0f));
    p.push_back (makeFloat ("eq.body.amountDb", "Body Amount", linear (-12.0f, 12.0f, 0.05f), 0.0f, "dB", 1));
    p.push_back (makeFrequency ("eq.body.frequency", "Body Frequency", 200.0f, 2500.0f, 470.0f));
    p.push_back (makeFloat ("eq.body.q", "Body Q", invertedLogQ (0.3f, 5.0f), 0.71f, {}, 2));
    p.push_back (makeFloat ("eq.focus.amountDb", "Focus Amount", linear (-12.0f, 12.0f, 0.05f), 0.0f, "dB", 1));
    p.push_back (makeFrequency ("eq.focus.frequency", "Focus Frequency", 600.0f, 7000.0f, 2700.0f));
    p.push_back (makeFloat ("eq.focus.q", "Focus Q", invertedLogQ (0.3f, 5.0f), 0.71f, {}, 2));
    p.push_back (makeFloat ("eq.air.amountDb", "Air Amount", linear (-12.0f, 12.0f, 0.05f), 0.0f, "dB", 1));
    p.push_back (makeFrequency ("eq.air.frequency", "Air Frequency", 2000.0f, 18000.0f, 10000.0f));

    p.push_back (makeBool ("comp.bypass", "Compressor Bypass", false, 1));
    // Default index 2 selects VCA. Each of the three modes has its own ratio, attack and release
    // parameters below, so changing the mode leaves the settings of the other two untouched.
    p.push_back (makeChoice ("comp.mode", 1, "Compressor Mode", { "FET", "TUBE", "VCA" }, 2));
    p.push_back (makeFloat ("comp.thresholdDb", "Compressor Threshold", linear (-60.0f, 0.0f, 0.1f), -10.0f, "dB", 1));
    p.push_back (makeFloat ("comp.makeupDb", "Compressor Makeup", linear (-12.0f, 18.0f, 0.1f), 0.0f, "dB", 1));
    p.push_back (makeFloat ("comp.mix", "Compressor Mix", linear (0.0f, 100.0f, 0.1f), 100.0f, "%", 1));
    p.push_back (makeOptionalSidechainFrequency ("comp.scHpfHz", "Compressor SC HPF", 400.0f, 1));
    p.push_back (makeFloat ("comp.scGainDb", "Sidechain Gain", linear (-20.0f, 20.0f, 0.1f), 0.0f, "dB", 2));
    p.push_back (makeBool ("comp.vca.autoRelease", "VCA Auto Release", false, 2));
    p.push_back (makeBool ("comp.externalSc", "External Sidechain", false, 1));
    p.push_back (makeBool ("comp.keyListen", "Key Listen", false, 1));
    p.push_back (makeFloat ("comp.fet.ratio", "FET Ratio", ratioRange(), 4.0f, ":1", 1));
    p.push_back (makeMilliseconds ("comp.fet.attackMs", "FET Attack", skewedAboutCentre (0.02f, 0.8f, 0.2f), 0.2f, 1));
    p.push_back (makeMilliseconds ("comp.fet.releaseMs", "FET Release", skewedAboutCentre (50.0f, 1100.0f, 250.0f), 250.0f, 1));
    // A default of 3 lies below the skew centre of 4, at about 0.43 of the travel; the FET ratio
    // starts exactly at the centre.
    p.push_back (makeFloat ("comp.tube.ratio", "TUBE Ratio", ratioRange(), 3.0f, ":1", 1));
    p.push_back (makeMilliseconds ("comp.tube.attackMs", "TUBE Attack", skewedAboutCentre (0.5f, 80.0f, 10.0f), 10.0f, 1));
    p.push_back (makeMilliseconds ("comp.tube.releaseMs", "TUBE Release", skewedAboutCentre (80.0f, 2000.0f, 350.0f), 350.0f, 1));
    p.push_back (makeFloat ("comp.vca.ratio", "VCA Ratio", ratioRange(), 3.0f, ":1", 1));
    p.push_back (makeMilliseconds ("comp.vca.attackMs", "VCA Attack", skewedAboutCentre (0.1f, 100.0f, 18.0f), 18.0f, 1));
    p.push_back (makeMilliseconds ("comp.vca.releaseMs", "VCA Release", skewedAboutCentre (20.0f, 1200.0f, 180.0f), 180.0f, 1));

    p.push_back (makeFloat ("tone.tiltDb", "Tone Tilt", linear (-6.0f, 6.0f, 0.05f), 0.0f, "dB", 2));
    p.push_back (makeSaturationDrive());
    p.push_back (makeFloat ("sat.character", "Sat Character", linear (0.0f, 100.0f, 0.5f), 35.0f, "%", 2));
    p.push_back (makeBool ("comp.preEq", "Comp Pre EQ", true, 2));
    p.push_back (makeChoice ("eq.mode", 2, "EQ Mode", { "NOBLE", "CONSOLE", "PURE" }, 0));

    // The layout moves the pointers out of the vector and takes ownership of the parameters.
    return { p.begin(), p.end() };
}

//==============================================================================
float readFloat (const std::atomic<float>* rawValue, float fallback) noexcept
{
    if (rawValue == nullptr)
        return fallback;

    // One load into a local makes the finite test and the result use the same value, even if
    // another thread writes in between.
    const auto value = rawValue->load();
    return std::isfinite (value) ? value : fallback;
}

bool readBool (const std::atomic<float>* rawValue, bool fallback) noexcept
{
    if (rawValue == nullptr)
        return fallback;

    const auto value = rawValue->load();
    // NaN would compare as false, so without the finite test it would read as off instead of
    // giving the fallback.
    return std::isfinite (value) ? value >= 0.5f : fallback;
}

int readChoice (const std::atomic<float>* rawValue, int fallback) noexcept
{
    if (rawValue == nullptr)
        return fallback;

    const auto value = rawValue->load();
    // Rounds to the nearest index instead of truncating, so 1.9999 reads as 2. The result isn't
    // checked against the number of entries.
    return std::isfinite (value) ? juce::roundToInt (value) : fallback;
}

float readFloat (const juce::AudioProcessorValueTreeState& state, const char* parameterId, float fallback) noexcept
{
    // Looks the parameter up by its ID on each call and gets a null pointer for an unknown ID,
    // which ends in the fallback. For frequent reads, keep the raw pointer and use the overload
    // that takes it.
    return readFloat (state.getRawParameterValue (parameterId), fallback);
}

bool readBool (const juce::AudioProcessorValueTreeState& state, const char* parameterId, bool fallback) noexcept
{
    return readBool (state.getRawParameterValue (parameterId), fallback);
}

int readChoice (const juce::AudioProcessorValueTreeState& state, const char* parameterId, int fallback) noexcept
{
    return readChoice (state.getRawParameterValue (parameterId), fallback);
}

} // namespace slvx4820
