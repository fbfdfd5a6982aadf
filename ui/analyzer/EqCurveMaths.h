#pragma once

#include "dsp/MusicalEq.h"

#include <array>
#include <cstddef>

namespace slvx4820::ui
{

//==============================================================================
/** The number crunching behind the EQ analyzer's curves and handles, kept free of any
    component so that it can be tested and measured on its own.
*/

/** Points per response curve, from 20 Hz to the top of the frequency axis. */
inline constexpr int curvePointCount = 385;

/** Number of EQ characters (NOBLE, CONSOLE, PURE). */
inline constexpr int eqCharacterCount = 3;

using ResponseCurve = std::array<float, (size_t) curvePointCount>;
using ResponseCurves = std::array<ResponseCurve, (size_t) eqCharacterCount>;

/** Doubles are equal when their difference is at most the smallest normal double or at most
    the larger magnitude times the double epsilon; a non-finite value equals only itself. */
bool nearlyEqualDouble (double a, double b) noexcept;

/** Right end of the analyzer's frequency axis: 0.49 x the rate, at most 20 kHz. */
float maxFrequencyForRate (double sampleRate) noexcept;

/** Frequency of curve point i (0..384) on the log axis 20 Hz .. maxFrequencyHz. */
float curveFrequencyHz (int pointIndex, float maxFrequencyHz) noexcept;

/** Half height of the EQ scale for the largest EQ excursion in dB: whole multiples of 6 dB,
    never below 18 dB nor above 72 dB. */
float dbRangeForPeak (float peakDb) noexcept;

//==============================================================================
/** What the displayed curves depend on. */
struct CurveSettings
{
    dsp::MusicalEqParameters eq;
    float hpfHz = 0.0f;
    float lpfHz = 0.0f;
    bool slope18 = false;
    bool globalBypass = false;
    double sampleRate = 48000.0;
    float maxFrequencyHz = 20000.0f;
    int currentMode = 0;
    bool compare = false;
};

/** Fills the curves of the current character (and, with compare, of all three) with the input
    filters' response plus the EQ's, each EQ value limited to -72..+72 dB (0 when not finite).
    Curves of characters not shown are left as they are.

    @returns the largest EQ excursion in dB, at least 18; the input filters do not count
*/
float computeResponseCurves (const CurveSettings& settings, ResponseCurves& curves) noexcept;

/** The gain of one band that moves the EQ's response at that band's frequency (at most
    maxFrequencyHz) by deltaDb, found by a 24-step scan over up to four times the requested
    change and 12 bisections. When the target cannot be bracketed the gain moves by deltaDb
    (doubled for the shelves LF and HF) within the range.

    @param parameters     the EQ settings, with the band's current gain and (new) frequency
    @param band           0..3 (foundation, body, focus, air)
    @param rangeStart     lowest gain of the band's parameter, in dB
    @param rangeEnd       highest gain of the band's parameter, in dB
*/
float gainForResponse (const dsp::MusicalEqParameters& parameters, size_t band, float deltaDb,
                       double sampleRate, float maxFrequencyHz,
                       float rangeStart, float rangeEnd) noexcept;

} // namespace slvx4820::ui
