#pragma once

// Internal to CompressorRack: the release lanes. The FET and TUBE reductions release with one
// shape and their own constants (slower with the reduction itself and with a program memory of
// how hard the character has been working), so both run side by side, FET in lane 0 and TUBE in
// lane 1 of a lanes::Doubles, each lane through exactly its character's scalar steps.

#include "dsp/FloatLanes.h"

namespace slvx4820::dsp::rackdetail
{

/** std::clamp (x, 0, high) of a finite x, else 0, lane by lane (finiteOr (x, 0) clamped). The
    finiteness test runs beside the clamp rather than before it: a detector waits on this. */
inline lanes::Doubles usableWithin (lanes::Doubles x, double high) noexcept
{
    return lanes::select (lanes::isFinite (x), lanes::min (lanes::max (x, lanes::splat (0.0)), lanes::splat (high)),
                          lanes::splat (0.0));
}

/** coefficientForSamples (samples) in the lanes where releasing holds, else attack. Every choice
    is made from what is known before the division (a quotient below 0 is a numerator below 0,
    as the denominator is positive for samples above 1/6), so only one pick waits on it. */
inline lanes::Doubles releaseOrAttackCoefficients (lanes::Doubles samples, lanes::DoubleMask releasing,
                                                   lanes::Doubles attack) noexcept
{
    const auto s2 = samples * samples;
    const auto numerator = (120.0 * samples - 60.0) * s2 + (12.0 * samples - 1.0);
    const auto denominator = (120.0 * samples + 60.0) * s2 + (12.0 * samples + 1.0);

    // Samples of 1/6 or less (NaN too) give 0, infinite samples 1.
    const auto aboveSixth = samples > 1.0 / 6.0;
    const auto finite = lanes::isFinite (samples);
    const auto quotientUsed = releasing & aboveSixth & finite & ~(numerator < 0.0);
    const auto releaseOtherwise = (lanes::Doubles) (aboveSixth & ~finite & (lanes::DoubleMask) lanes::splat (1.0));
    const auto otherwise = lanes::select (releasing, releaseOtherwise, attack);

    return lanes::select (quotientUsed, lanes::min (numerator / denominator, lanes::splat (1.0)), otherwise);
}

//==============================================================================
/** What the releases take from the controls, FET in lane 0 and TUBE in lane 1: the program
    memories' attack and release coefficients, the reductions' attack coefficients and the release
    controls (FET's scaled by its ratio) in samples. */
struct ReleaseSettings
{
    lanes::Doubles programAttack {}, programRelease {}, attack {}, releaseSamples {};
};

/** The smoothed reductions of FET (lane 0) and TUBE (lane 1) in dB and their program memories. */
struct ReleaseLanes
{
    /** One sample: the static reductions in dB (FET in lane 0, TUBE in lane 1) in, the smoothed
        reductions in dB out. Each lane goes through exactly its character's steps; what differs
        between them is a constant, except what the TUBE's program memory follows: the larger of its
        smoothed and static reduction, where the FET's follows its static reduction alone. */
    lanes::Doubles advance (lanes::Doubles staticReduction, const ReleaseSettings& s) noexcept
    {
        using lanes::Doubles;
        const auto one = lanes::splat (1.0);

        // Each step waits on the one before through the reduction and the program memory, so
        // the sums are arranged to put them last: the one-pole steps as target + c (state -
        // target), the release as base + base b memory. Smoothed and static reductions are
        // never below 0, so the shares taken of them need no lower limit.
        const auto tubeFollows = lanes::max (gainReductionDb, staticReduction);
        const auto followed = Doubles { staticReduction[0], tubeFollows[1] };
        const auto programTarget = lanes::min (followed * Doubles { 1.0 / 18.0, 1.0 / 16.0 }, one);
        const auto programCoefficient = lanes::select (programMemory < programTarget, s.programAttack, s.programRelease);
        const auto memory = programTarget + programCoefficient * (programMemory - programTarget);

        // The release slows with the reduction itself and with the program memory: at least
        // 0.45 (FET) and 0.58 (TUBE) of the set release.
        const auto y = lanes::min (gainReductionDb * Doubles { 1.0 / 18.0, 1.0 / 15.0 }, one);
        const auto base = s.releaseSamples * (Doubles { 2.35, 2.15 } - Doubles { 1.9, 1.57 } * y);
        const auto releaseSamples = base + base * (Doubles { 1.65, 1.45 } * (1.0 - y)) * memory;
        const auto c = releaseOrAttackCoefficients (releaseSamples, gainReductionDb >= staticReduction, s.attack);
        gainReductionDb = usableWithin (staticReduction + c * (gainReductionDb - staticReduction), 30.0);
        programMemory = usableWithin (memory, 1.0);
        return gainReductionDb;
    }

    lanes::Doubles programMemory {}, gainReductionDb {};
};

} // namespace slvx4820::dsp::rackdetail
