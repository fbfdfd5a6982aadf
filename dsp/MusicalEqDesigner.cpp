/*
 * Turns one set of band settings into the full coefficient set through two levels of caching. A
 * call whose raw inputs match the previous call's returns the stored result at once; otherwise the
 * settings are sanitised and each band, profile, companion and phase section is looked up in its
 * own one-entry cache and redesigned only on a mismatch. The result is a member that is rewritten
 * in place, so each path through design has to fill all 22 sections, including those the current
 * mode leaves off.
 */
#include "dsp/MusicalEqDesigner.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace slvx4820::dsp
{

using namespace musicalEqDesign;

namespace
{
    // Comparing bits lets a NaN match itself, so a stuck NaN setting still hits the cache. 0.0 and
    // -0.0 count as different, which costs a redesign but cannot return a wrong section.
    bool sameBits (float a, float b) noexcept
    {
        return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
    }

    bool sameBits (double a, double b) noexcept
    {
        return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
    }

    bool sameBits (const std::array<float, 4>& a, const std::array<float, 4>& b) noexcept
    {
        return std::memcmp (a.data(), b.data(), sizeof (a)) == 0;
    }
} // namespace

bool MusicalEqDesigner::Inputs::isSameAs (const Inputs& other) const noexcept
{
    return sameBits (sampleRate, other.sampleRate) && mode == other.mode && sameBits (gainsDb, other.gainsDb)
        && sameBits (frequenciesHz, other.frequenciesHz) && sameBits (qScales, other.qScales);
}

// The key holds only the three numbers, not the design function, so a cache entry must be used
// with one function throughout.
template <typename Design>
const BiquadCoefficients& MusicalEqDesigner::reuseOrDesign (CachedSection& cache, double sampleRate, float frequencyHz,
                                                            float amount, Design&& designSection) noexcept
{
    if (! (cache.valid && sameBits (cache.sampleRate, sampleRate) && sameBits (cache.frequencyHz, frequencyHz)
           && sameBits (cache.amount, amount)))
    {
        cache.sampleRate = sampleRate;
        cache.frequencyHz = frequencyHz;
        cache.amount = amount;
        cache.section = designSection (sampleRate, frequencyHz, amount);
        cache.valid = true;
    }

    return cache.section;
}

const NobleProfile& MusicalEqDesigner::profileFor (int band, float frequencyHz) noexcept
{
    // The band indexes the array unchecked, so callers must pass 0..3. This member hides the
    // anchor table of the same name in musicalEqDesign.
    auto& cache = profiles[(size_t) band];

    if (! (cache.valid && sameBits (cache.frequencyHz, frequencyHz)))
    {
        cache.frequencyHz = frequencyHz;
        cache.profile = profileForFrequency (band, frequencyHz);
        cache.valid = true;
    }

    return cache.profile;
}

void MusicalEqDesigner::clear() noexcept
{
    // Without this, a repeat of the last settings would return the old result before any section
    // cache is consulted.
    hasResult = false;

    for (auto& p : profiles)
        p.valid = false;

    for (auto& b : bands)
        b.valid = false;

    for (auto* caches : { companionsA.data(), companionsB.data() })
        for (size_t i = 0; i < 4; ++i)
            caches[i].valid = false;

    for (auto& p : phaseSections)
        p.valid = false;
}

const CoefficientSet& MusicalEqDesigner::design (double sampleRate,
                                                 MusicalEqMode mode,
                                                 const std::array<float, 4>& gainsDb,
                                                 const std::array<float, 4>& frequenciesHz,
                                                 const std::array<float, 4>& qScales) noexcept
{
    const Inputs inputs { sampleRate, mode, gainsDb, frequenciesHz, qScales };

    if (hasResult && inputs.isSameAs (lastInputs))
        return result;

    lastInputs = inputs;
    hasResult = true;

    // The same steps as buildCoefficientSet, with each costly piece looked up first.
    const auto m = sanitiseMode (mode);
    const auto noble = m == MusicalEqMode::NOBLE;

    std::array<float, 4> gains, frequencies;
    for (size_t i = 0; i < 4; ++i)
    {
        gains[i] = sanitiseGainDb (gainsDb[i]);
        frequencies[i] = sanitiseFrequencyHz ((int) i, frequenciesHz[i]);
    }

    // NOBLE turns on all four auxiliary kinds, the other modes none.
    result.companionEnabled.fill (noble);

    // A weight of 0 turns the phase sections off, which covers the other modes and NOBLE at rates
    // up to 32 kHz.
    const auto rateWeight = noble ? getRateWeight (sampleRate) : 0.0f;
    result.extrasEnabled = rateWeight > 0.0f;

    if (result.extrasEnabled)
    {
        const auto amount = getPhaseAmount (gains, rateWeight);

        // Section 20 follows band 0's frequency and section 21 band 1's. Both share one amount
        // taken from all four gains, so a gain change on any band can redesign both.
        for (size_t i = 0; i < 2; ++i)
            result.sections[foundationPhaseSection + i] = reuseOrDesign (phaseSections[i], sampleRate, frequencies[i], amount, makePhaseSection);
    }
    else
    {
        // Overwrites what an earlier call with the extras on may have left here.
        result.sections[foundationPhaseSection] = {};
        result.sections[bodyPhaseSection] = {};
    }

    for (int i = 0; i < 4; ++i)
    {
        auto& cache = bands[(size_t) i];
        // Gains and frequencies are already sanitised at this point, while the Q scales are passed
        // on as received.
        const auto bandInputs = makeBandInputs (sampleRate, m, i, gains, frequencies, qScales, rateWeight, result.extrasEnabled);

        if (! (cache.valid && cache.inputs.isSameAs (bandInputs)))
        {
            cache.inputs = bandInputs;
            cache.sections = noble ? designBand (bandInputs, profileFor (i, frequencies[(size_t) i])) : designBand (bandInputs);
            cache.valid = true;
        }

        // The band index is added to each kind's first position: band 2 fills sections 2, 6 and
        // 10.
        result.sections[(size_t) (mainSection + i)] = cache.sections.main;
        result.sections[(size_t) (skirtSection + i)] = cache.sections.skirt;
        result.sections[(size_t) (correctionSection + i)] = cache.sections.correction;
    }

    if (noble)
    {
        std::array<NobleProfile, 4> bandProfiles;

        for (size_t i = 0; i < 4; ++i)
            bandProfiles[i] = profileFor ((int) i, frequencies[i]);

        // Companion gains depend on every band's gain, so they are recalculated here each time;
        // the bells below are redesigned only where the resulting gain or frequency differs.
        const auto companions = calculateNobleCompanionValuesForProfiles (gains, bandProfiles);

        for (size_t i = 0; i < 4; ++i)
        {
            const auto& p = bandProfiles[i];
            result.sections[companionASection + i] = reuseOrDesign (companionsA[i], sampleRate, p.companionAHz, companions[i].companionADb, makeCompanionA);
            result.sections[companionBSection + i] = reuseOrDesign (companionsB[i], sampleRate, p.companionBHz, companions[i].companionBDb, makeCompanionB);
        }
    }
    else
    {
        // Only the result is reset. The companion caches keep their entries, so a return to NOBLE
        // with the same settings can reuse them.
        for (size_t i = 0; i < 4; ++i)
        {
            result.sections[companionASection + i] = {};
            result.sections[companionBSection + i] = {};
        }
    }

    return result;
}

} // namespace slvx4820::dsp
