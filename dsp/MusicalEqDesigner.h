#pragma once

#include "dsp/MusicalEqDesign.h"

namespace slvx4820::dsp
{

/** Produces the same coefficient set as musicalEqDesign::buildCoefficientSet, but redesigns
    only the sections whose inputs changed since the previous call.

    While one band glides, the other bands' matched sections (the costly part of a NOBLE
    design) are reused; equality of inputs is bitwise, so a reused section is exactly the
    section a fresh design would give. Holds its cache inline and never allocates.
*/
class MusicalEqDesigner
{
public:
    /** Returns the set for these settings (sanitised here like buildCoefficientSet). The
        reference stays valid until the next call.
    */
    const musicalEqDesign::CoefficientSet& design (double sampleRate,
                                                   MusicalEqMode mode,
                                                   const std::array<float, 4>& gainsDb,
                                                   const std::array<float, 4>& frequenciesHz,
                                                   const std::array<float, 4>& qScales) noexcept;

    /** Forgets every cached section, so the next design starts from scratch. */
    void clear() noexcept;

private:
    struct CachedBand
    {
        musicalEqDesign::BandInputs inputs;
        musicalEqDesign::BandSections sections;
        bool valid = false;
    };

    // A section that depends on a sample rate, a frequency and one amount (gain or blend).
    struct CachedSection
    {
        double sampleRate = 0.0;
        float frequencyHz = 0.0f, amount = 0.0f;
        BiquadCoefficients section;
        bool valid = false;
    };

    struct Inputs
    {
        double sampleRate = 0.0;
        MusicalEqMode mode = MusicalEqMode::NOBLE;
        std::array<float, 4> gainsDb {}, frequenciesHz {}, qScales {};

        bool isSameAs (const Inputs& other) const noexcept;
    };

    template <typename Design>
    static const BiquadCoefficients& reuseOrDesign (CachedSection& cache, double sampleRate, float frequencyHz,
                                                    float amount, Design&& designSection) noexcept;

    // A band's NOBLE profile, which depends on its frequency only.
    struct CachedProfile
    {
        float frequencyHz = 0.0f;
        musicalEqDesign::NobleProfile profile {};
        bool valid = false;
    };

    const musicalEqDesign::NobleProfile& profileFor (int band, float frequencyHz) noexcept;

    Inputs lastInputs;
    bool hasResult = false;
    std::array<CachedProfile, 4> profiles;
    std::array<CachedBand, 4> bands;
    std::array<CachedSection, 4> companionsA, companionsB;
    std::array<CachedSection, 2> phaseSections;
    musicalEqDesign::CoefficientSet result;
};

} // namespace slvx4820::dsp
