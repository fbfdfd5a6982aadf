#pragma once

// The musical EQ's coefficient design: one set of band settings becomes the 22 second-order
// sections that the audio path runs and the response function evaluates. Internal to the dsp
// library and its tests; every function is pure and allocates nothing.

#include "dsp/FilterDesign.h"
#include "dsp/MusicalEq.h"

#include <array>

namespace slvx4820::dsp::musicalEqDesign
{

//==============================================================================
inline constexpr std::array<float, 4> minimumFrequencies { 30.0f, 200.0f, 600.0f, 2000.0f };
inline constexpr std::array<float, 4> maximumFrequencies { 450.0f, 2500.0f, 7000.0f, 18000.0f };
inline constexpr std::array<float, 4> defaultFrequencies { 70.0f, 470.0f, 2700.0f, 10000.0f };
inline constexpr std::array<FilterShape, 4> primaryShapes { FilterShape::lowShelf, FilterShape::bell,
                                                            FilterShape::bell, FilterShape::highShelf };
inline constexpr std::array<float, 4> nobleBaseQ { 0.55f, 0.65f, 0.70f, 0.50f };
inline constexpr std::array<float, 4> phaseActivityWeights { 0.35f, 0.30f, 0.22f, 0.13f };

/** One anchor of a band's NOBLE profile: the companion bells' frequencies and strengths when
    the band sits at anchorHz.
*/
struct ProfileAnchor
{
    float anchorHz, companionAHz, companionARatio, companionBHz, companionBRatio;
};

inline constexpr std::array<std::array<ProfileAnchor, 3>, 4> profiles { {
    { { { 30.0f, 140.0f, 0.42f, 110.0f, 0.10f }, { 70.0f, 230.0f, 0.35f, 1800.0f, 0.10f }, { 130.0f, 300.0f, 0.28f, 1500.0f, 0.08f } } },
    { { { 220.0f, 120.0f, 0.20f, 1500.0f, 0.10f }, { 470.0f, 250.0f, 0.20f, 900.0f, 0.10f }, { 700.0f, 350.0f, 0.18f, 1500.0f, 0.20f } } },
    { { { 1200.0f, 3000.0f, 0.30f, 500.0f, 0.05f }, { 2700.0f, 5500.0f, 0.45f, 800.0f, 0.05f }, { 3700.0f, 7000.0f, 0.45f, 1000.0f, 0.05f } } },
    { { { 8000.0f, 4500.0f, 0.30f, 300.0f, 0.05f }, { 10000.0f, 4800.0f, 0.25f, 280.0f, 0.05f }, { 12000.0f, 5500.0f, 0.20f, 250.0f, 0.05f } } },
} };

/** The profile of one band at one frequency. */
struct NobleProfile
{
    float frequencyHz, companionAHz, companionARatio, companionBHz, companionBRatio;
};

/** The two companion bell gains of one band, in dB. */
struct CompanionValues
{
    float companionADb = 0.0f, companionBDb = 0.0f;
};

using CompanionValueSet = std::array<CompanionValues, 4>;

//==============================================================================
/** Positions of the sections within CoefficientSet::sections; add the band index to the first
    five.
*/
enum SectionIndex : int
{
    mainSection = 0,
    skirtSection = 4,
    correctionSection = 8,
    companionASection = 12,
    companionBSection = 16,
    foundationPhaseSection = 20,
    bodyPhaseSection = 21,
    numSections = 22
};

/** Everything the EQ runs for one character and one set of band settings. */
struct CoefficientSet
{
    std::array<BiquadCoefficients, numSections> sections {};

    /** One flag per auxiliary kind: skirt, correction, companion A, companion B. */
    std::array<bool, 4> companionEnabled {};

    /** Whether the two phase sections run. */
    bool extrasEnabled = false;

    bool operator== (const CoefficientSet&) const = default;
};

//==============================================================================
/** Clamps a band index to foundation..air (0..3). */
int clampBandIndex (int band) noexcept;

/** CONSOLE and PURE stay; every other value becomes NOBLE. */
MusicalEqMode sanitiseMode (MusicalEqMode mode) noexcept;

/** Non-finite gains become 0 dB, then the gain is limited to -12..12 dB. */
float sanitiseGainDb (float gainDb) noexcept;

/** Non-finite frequencies become the band's default, then the band's range applies. */
float sanitiseFrequencyHz (int band, float frequencyHz) noexcept;

/** The smooth-step gain shape S: |g| / 6 up to 6 dB, then easing to 1.25 at 12 dB. */
float shapeSmooth (float gainDb) noexcept;

/** The tanh gain shape T: |g| / 6 up to 6 dB, then approaching 1.25 like tanh. */
float shapeTanh (float gainDb) noexcept;

/** The companion frequencies and ratios of a band at a frequency (band clamped to 0..3). */
NobleProfile profileForFrequency (int band, float frequencyHz) noexcept;

/** The NOBLE companion bell gains of all four bands, which depend on every band's gain. */
CompanionValueSet calculateNobleCompanionValues (const std::array<float, 4>& gainsDb,
                                                 const std::array<float, 4>& frequenciesHz) noexcept;

/** The same, from the bands' profiles (profileForFrequency of each band) worked out before. */
CompanionValueSet calculateNobleCompanionValuesForProfiles (const std::array<float, 4>& gainsDb,
                                                            const std::array<NobleProfile, 4>& profiles) noexcept;

/** The NOBLE phase sections' weight for a sample rate: 0 up to 32 kHz, 1 from 44.1 kHz. */
float getRateWeight (double sampleRate) noexcept;

/** The phase amount L for the (sanitised) band gains and the rate weight. */
float getPhaseAmount (const std::array<float, 4>& gainsDb, float rateWeight) noexcept;

/** The second-order all-pass at frequencyHz (Q 0.7) blended linearly with the identity:
    amount 0 is the identity, 1 the all-pass.
*/
BiquadCoefficients makePhaseSection (double sampleRate, float frequencyHz, float amount) noexcept;

/** Bilinear cookbook shelf with slope 1 used as a shelf band's level correction. */
BiquadCoefficients makeCorrectionShelf (double sampleRate, float frequencyHz, float gainDb, bool highShelf) noexcept;

//==============================================================================
/** Everything one band's main, skirt and correction sections depend on. Only NOBLE uses the
    last four fields; for the other characters they are zero, so that equal inputs compare
    equal.
*/
struct BandInputs
{
    double sampleRate = 44100.0;
    MusicalEqMode mode = MusicalEqMode::NOBLE;
    int band = 0;
    float gainDb = 0.0f;       // sanitised
    float frequencyHz = 0.0f;  // sanitised
    float qScale = 1.0f;       // finite
    float rateWeight = 0.0f;
    bool extrasEnabled = false;
    float foundationHz = 0.0f;
    float bodyHz = 0.0f;

    /** Bitwise equality, so that a cached design is reused only for identical inputs. */
    bool isSameAs (const BandInputs& other) const noexcept;
};

struct BandSections
{
    BiquadCoefficients main, skirt, correction;
};

/** The inputs of one band within a set (band settings already sanitised). */
BandInputs makeBandInputs (double sampleRate, MusicalEqMode mode, int band,
                           const std::array<float, 4>& gainsDb,
                           const std::array<float, 4>& frequenciesHz,
                           const std::array<float, 4>& qScales,
                           float rateWeight, bool extrasEnabled) noexcept;

/** One band's main section and, in NOBLE, its skirt and level-correction sections. */
BandSections designBand (const BandInputs& inputs) noexcept;

/** The same, with the band's profile (profileForFrequency (inputs.band, inputs.frequencyHz))
    worked out before; only NOBLE uses it. */
BandSections designBand (const BandInputs& inputs, const NobleProfile& profile) noexcept;

/** The companion bell of one kind for a band's profile frequency and companion gain. */
BiquadCoefficients makeCompanionA (double sampleRate, float companionHz, float gainDb) noexcept;
BiquadCoefficients makeCompanionB (double sampleRate, float companionHz, float gainDb) noexcept;

/** The complete set of sections for one character; mode values other than CONSOLE and PURE
    mean NOBLE. Gains, frequencies and Q scales are sanitised here.
*/
CoefficientSet buildCoefficientSet (double sampleRate,
                                    MusicalEqMode mode,
                                    const std::array<float, 4>& gainsDb,
                                    const std::array<float, 4>& frequenciesHz,
                                    const std::array<float, 4>& qScales) noexcept;

} // namespace slvx4820::dsp::musicalEqDesign
