#pragma once

// Internal to CompressorRack: the sample helpers the rack shares with its two oversampled gain
// elements, and the FET and TUBE elements themselves. Nothing outside the rack (and its tests)
// uses this header.

#include "dsp/FloatLanes.h"
#include "dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace slvx4820::dsp::rackdetail
{

//==============================================================================
// Audio inside the rack never leaves -64..64, so one bad sample cannot blow up a filter or an
// oversampler state.
constexpr float audioLimit = 64.0f;
constexpr float floatEpsilon = 1.1920929e-7f;
constexpr float largestGainReductionDb = 30.0f;
constexpr double twoPi = 6.283185307179586;

/** Gain reductions below this count as "no reduction" in the gain elements. */
constexpr float idleGainReductionDb = 1.0e-5f;

inline float sanitiseSample (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -audioLimit, audioLimit) : 0.0f;
}

/** sanitiseSample for each lane. */
inline lanes::Floats sanitiseSamples (lanes::Floats x) noexcept
{
    return lanes::select (lanes::isFinite (x), lanes::clamp (x, lanes::splat (-audioLimit), lanes::splat (audioLimit)),
                          lanes::Floats {});
}

template <typename FloatType>
FloatType finiteOr (FloatType value, FloatType fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

template <typename FloatType>
FloatType smoothstep (FloatType f) noexcept
{
    f = std::clamp (f, FloatType (0), FloatType (1));
    return (FloatType (3) - FloatType (2) * f) * f * f;
}

/** dB to linear gain with the exponent limited to -120..36 dB; exactly 1 at 0 dB so that an idle
    path stays bit-transparent. */
inline float decibelsToGainLimited (float db) noexcept
{
    db = std::clamp (finiteOr (db, 0.0f), -120.0f, 36.0f);
    // 10^(db/20), as an exponential, which is cheaper than pow.
    return db == 0.0f ? 1.0f : std::exp (db * 0.115129255f);
}

//==============================================================================
/** The [3/3] Padé approximant of e^-x: the coefficient of a one-pole smoother whose time constant
    is 1/x samples, cheap enough to evaluate per sample where a time constant moves. Non-finite or
    negative x counts as 0 (the smoother holds); x of 6 or more gives 0.

    The rack's detector states are double, and so are their coefficients: close to 1 a float
    coefficient is quantised in steps of 6e-8, which shifts a long release by several percent.
*/
template <typename FloatType>
FloatType onePoleCoefficient (FloatType x) noexcept
{
    if (! std::isfinite (x) || x < FloatType (0))
        x = FloatType (0);

    if (x >= FloatType (6))
        return FloatType (0);

    const auto x2 = x * x;
    const auto x3 = x2 * x;
    const auto numerator = FloatType (120) - FloatType (60) * x + FloatType (12) * x2 - x3;
    const auto denominator =
        std::max (FloatType (120) + FloatType (60) * x + FloatType (12) * x2 + x3, FloatType (1.0e-6));
    const auto r = numerator / denominator;
    return r < FloatType (0) ? FloatType (0) : std::min (r, FloatType (1));
}

/** Coefficient of a one-pole smoother with a time constant of samples (at the rate it runs at):
    onePoleCoefficient (1 / samples), written in the number of samples so that it costs one
    division instead of two. 1/6 sample or less gives 0, non-finite gives 1. */
template <typename FloatType>
FloatType coefficientForSamples (FloatType samples) noexcept
{
    if (! (samples > FloatType (1) / FloatType (6)))
        return FloatType (0);

    if (! std::isfinite (samples))
        return FloatType (1);

    // The [3/3] Pade approximant of e^(-1/samples), numerator and denominator times samples^3,
    // each as (a s + b) s^2 + (c s + d): the parts run side by side, and a detector whose release
    // follows its own reduction waits on this every sample.
    const auto s2 = samples * samples;
    const auto numerator = (FloatType (120) * samples - FloatType (60)) * s2 + (FloatType (12) * samples - FloatType (1));
    const auto denominator = (FloatType (120) * samples + FloatType (60)) * s2 + (FloatType (12) * samples + FloatType (1));
    const auto r = numerator / denominator;
    return r < FloatType (0) ? FloatType (0) : std::min (r, FloatType (1));
}

/** The length in samples of timeMs (non-finite counts as 1 ms) at sampleRate (Hz). */
template <typename FloatType>
FloatType samplesForMs (FloatType timeMs, FloatType sampleRate) noexcept
{
    return std::max (FloatType (0.001) * finiteOr (timeMs, FloatType (1)), FloatType (1.0e-6)) * sampleRate;
}

/** Coefficient of a one-pole smoother with a time constant of timeMs at sampleRate (Hz). */
template <typename FloatType>
FloatType coefficientForMs (FloatType timeMs, FloatType sampleRate) noexcept
{
    return coefficientForSamples (samplesForMs (timeMs, sampleRate));
}

//==============================================================================
/** The FET divider model: gain (1e-5..1, 1 at rest) for a gate control c of nominally 0..1. It
    reaches at most 21.52 dB of reduction. */
float fetDividerGain (float c) noexcept;

/** u^3.15, the FET channel's law, for a gate drive u of 0..1 (1 above, 0 at 0; NaN stays NaN). */
float fetDrivePower (float u) noexcept;

constexpr int fetTableSize = 513;
using FetTable = std::array<float, fetTableSize>;

/** Fills the gate control for reductions 0, 30/512, ... 30 dB (the control that makes the divider
    give that reduction) and the gain correction that supplies what the divider cannot reach. */
void buildFetTables (FetTable& controlTable, FetTable& correctionTable);

//==============================================================================
/** What FET and TUBE share: a 2x oversampler, the base-rate buffer it reads, and the ring that
    delays the gain reduction to line it up with the up-sampled audio. */
struct OversampledStage
{
    /** Oversampled samples between a gain reduction and the up-sampled audio it acts on. */
    static constexpr int controlDelay = 59;

    void prepare (int numChannels, int maximumBlockSize);
    void reset() noexcept;

    /** The oversampler's latency in base-rate samples (0 before prepare). */
    int getLatencySamples() const noexcept;

    /** Copies the first activeChannels channels of input into the engine and up-samples numSamples
        of them; the other engine channels run silent. */
    juce::dsp::AudioBlock<float> upsample (const juce::AudioBuffer<float>& input, int activeChannels,
                                           int numSamples) noexcept;

    /** Fills `control` with the gain reduction for each oversampled sample, through the ring. */
    void fillControl (const float* gainReductionDb, int numSamples, int numOversampled) noexcept;

    /** Down-samples into output and keeps its active channels finite and within range. */
    void downsample (juce::AudioBuffer<float>& output, int activeChannels, int numSamples) noexcept;

    HalfBandOversampler oversampler;
    juce::AudioBuffer<float> engineBuffer;
    std::vector<float> controlRing, control;
    int ringPosition = 0;
    int channels = 1, maximumBlock = 1;
};

/** The state of a first-order DC blocker, d = coefficient * y1 + (x - x1) (the engines run two
    of them side by side). */
struct DcBlocker
{
    void reset() noexcept { x1 = y1 = 0.0f; }

    float x1 = 0.0f, y1 = 0.0f, coefficient = 0.0f;
};

//==============================================================================
/** One channel of the FET divider at the oversampled rate. */
struct FetCell
{
    void reset() noexcept;

    DcBlocker dc;
    float s1 = 0.0f, s2 = 0.0f;
    double s3 = 0.0;
    float c0 = 0.0f, c1 = 0.0f;
    double c2 = 0.0, c3 = 0.0;
};

/** The FET character's gain element: the divider model at twice the sample rate, with its gate
    control read from tables. */
struct FetEngine
{
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);
    void reset() noexcept;

    /** Runs numSamples of the first activeChannels channels of input through the divider into
        output, driven by one FET gain reduction (dB) per base-rate sample. */
    void process (const juce::AudioBuffer<float>& input, int activeChannels, const float* gainReductionDb,
                  juce::AudioBuffer<float>& output, int numSamples) noexcept;

    OversampledStage stage;
    FetTable controlTable {}, correctionTable {};
    std::array<FetCell, 2> cells;
};

//==============================================================================
/** The TUBE character's gain element: a gain stage with a biased tanh curve at twice the sample
    rate, blended in with the gain reduction. */
struct TubeEngine
{
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);
    void reset() noexcept;

    /** As FetEngine::process, with the TUBE gain reduction. */
    void process (const juce::AudioBuffer<float>& input, int activeChannels, const float* gainReductionDb,
                  juce::AudioBuffer<float>& output, int numSamples) noexcept;

    OversampledStage stage;
    std::array<DcBlocker, 2> dcBlockers;
};

} // namespace slvx4820::dsp::rackdetail
