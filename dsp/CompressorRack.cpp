#include "dsp/CompressorRack.h"

#include "dsp/CompressorRackEngines.h"
#include "dsp/CpuDispatch.h"
#include "dsp/FloatLanes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace slvx4820::dsp
{
namespace
{

using namespace rackdetail;
using lanes::DoubleMask;
using lanes::Doubles;

/** A character below this share restarts from cleared state when it is asked for again. */
constexpr float silentWeight = 1.0e-4f;

/** An engine is worth running while its share of the output is above this. */
constexpr float audibleWeight = 1.0e-5f;

/** a where the condition holds, else b, picked by a comparison mask rather than by a branch: the
    attack or release choices follow the signal from sample to sample, which no branch predictor
    guesses. */
inline double choose (bool condition, double a, double b) noexcept
{
    return condition ? a : b;
}

/** A soft knee of width kneeWidthDb around 0 dB of overshoot; curvature is 0.5 / kneeWidthDb
    (worked out once where the width rests: the detectors' divider is their busiest unit). */
inline double kneeDb (double overshootDb, double kneeWidthDb, double curvature) noexcept
{
    if (kneeWidthDb <= 1.0e-4)
        return std::max (overshootDb, 0.0);

    const auto half = 0.5 * kneeWidthDb;

    if (overshootDb <= -half)
        return 0.0;

    if (overshootDb >= half)
        return overshootDb;

    const auto x = overshootDb + half;
    return x * x * curvature;
}

/** Interpolates a per-ratio value between five anchors (ratios 1, 4, 8, 12, 20) along smoothstep
    segments; constant above 20. */
inline double ratioCurve (double ratio, const std::array<double, 5>& values) noexcept
{
    static constexpr std::array<double, 5> ratios { 1.0, 4.0, 8.0, 12.0, 20.0 };

    ratio = finiteOr (ratio, 1.0);

    for (size_t i = 1; i < ratios.size(); ++i)
    {
        if (ratio <= ratios[i])
        {
            const auto f = (ratio - ratios[i - 1]) / (ratios[i] - ratios[i - 1]);
            return values[i - 1] + (values[i] - values[i - 1]) * smoothstep (f);
        }
    }

    return values.back();
}

inline double fetKneeWidthDb (double ratio) noexcept
{
    return ratioCurve (ratio, { 4.0, 3.2, 2.6, 2.1, 1.5 });
}

inline double fetReleaseScale (double ratio) noexcept
{
    return ratioCurve (ratio, { 0.96, 1.0, 1.05, 1.12, 1.22 });
}

/** The threshold all three gain computers use. */
inline double usableThresholdDb (double thresholdDb) noexcept
{
    return std::clamp (finiteOr (thresholdDb, -18.0), -120.0, 24.0);
}

/** The TUBE gain computer's threshold, from any value. */
inline float tubeThresholdDb (float thresholdDb) noexcept
{
    return std::clamp (finiteOr (thresholdDb, -18.0f), -120.0f, 24.0f);
}

/** The TUBE gain computer's ratio term (ratio - 1, from a ratio limited to 1.2..20), from any
    ratio. */
inline float tubeRatioTerm (float ratio) noexcept
{
    ratio = finiteOr (ratio, 3.0f);
    return ratio < 1.2f ? 0.200000048f : std::min (ratio, 20.0f) - 1.0f;
}

/** The TUBE static curve for a usable threshold and ratio term (see tubeGainReductionDb). */
inline float tubeStaticReductionDb (float levelDb, float threshold, float ratioTerm, float limitDb) noexcept
{
    if (levelDb <= -119.0f)
        return 0.0f;

    const auto overshoot = static_cast<float> (kneeDb (static_cast<double> (levelDb - threshold), 6.0, 0.5 / 6.0));

    // Below the knee the curve below gives exactly 0 (its effective ratio is exactly 1 there).
    if (overshoot == 0.0f)
        return 0.0f;

    auto e = overshoot * (1.0f / 9.0f);

    if (! std::isfinite (e) || e < 0.0f)
        e = 0.0f;

    // The effective ratio rises from 1 towards the set ratio as the overshoot grows.
    const auto p = onePoleCoefficient (e);
    const auto result = overshoot * (1.0f - 1.0f / (1.0f + ratioTerm * (1.0f - p)));
    return std::isfinite (result) ? std::clamp (result, 0.0f, std::max (limitDb, 0.0f)) : 0.0f;
}

/** tubeStaticReductionDb of four levels at once (limit 30 dB), each lane through the steps of the
    scalar form (bit for bit where no multiply-adds are fused) and picked without branches:
    levels near the threshold cross the knee's edges at random, and the two divisions go four at
    a time. */
inline lanes::Floats tubeStaticReductionsDb (lanes::Floats levelDb, lanes::Floats threshold, lanes::Floats ratioTerm) noexcept
{
    using lanes::Floats;
    using lanes::Doubles4;
    const auto zero = Floats {};

    // kneeDb (levelDb - threshold, 6, 1/12) in double.
    const auto difference = __builtin_convertvector (levelDb - threshold, Doubles4);
    const auto shifted = difference + 3.0;
    const auto withinOrAbove = difference >= 3.0 ? difference : shifted * shifted * (0.5 / 6.0);
    const auto overshoot = __builtin_convertvector (difference <= -3.0 ? Doubles4 {} : withinOrAbove, Floats);

    // onePoleCoefficient (e) of e = overshoot / 9 (0 where that is not finite or below 0).
    auto e = overshoot * (1.0f / 9.0f);
    e = lanes::isFinite (e) & ~(e < 0.0f) ? e : zero;
    const auto e2 = e * e;
    const auto e3 = e2 * e;
    const auto numerator = 120.0f - 60.0f * e + 12.0f * e2 - e3;
    const auto denominator = lanes::max (120.0f + 60.0f * e + 12.0f * e2 + e3, lanes::splat (1.0e-6f));
    const auto r = numerator / denominator;
    const auto p = e >= 6.0f ? zero : (r < 0.0f ? zero : lanes::min (r, lanes::splat (1.0f)));

    const auto result = overshoot * (1.0f - 1.0f / (1.0f + ratioTerm * (1.0f - p)));
    const auto usable = lanes::isFinite (result) ? lanes::clamp (result, zero, lanes::splat (30.0f)) : zero;
    return ((levelDb <= -119.0f) | (overshoot == 0.0f)) ? zero : usable;
}

//==============================================================================
// The two key channels sit side by side in lanes::Doubles, lane c holding channel c, with the same
// IEEE double arithmetic per lane as one channel alone.

/** A mean square that is not finite or below 0 restarts from 0, lane by lane. */
inline Doubles usableMeanSquare (Doubles x) noexcept { return lanes::finiteNonNegativeOrZero (x); }

/** std::clamp (x, 0, high) of a finite x, else 0, lane by lane (finiteOr (x, 0) clamped). The
    finiteness test runs beside the clamp rather than before it: a detector waits on this. */
inline Doubles usableWithin (Doubles x, double high) noexcept
{
    return lanes::select (lanes::isFinite (x), lanes::min (lanes::max (x, lanes::splat (0.0)), lanes::splat (high)),
                          lanes::splat (0.0));
}

/** coefficientForSamples (samples) in the lanes where releasing holds, else attack. Every choice
    is made from what is known before the division (a quotient below 0 is a numerator below 0,
    as the denominator is positive for samples above 1/6), so only one pick waits on it. */
inline Doubles releaseOrAttackCoefficients (Doubles samples, DoubleMask releasing, Doubles attack) noexcept
{
    const auto s2 = samples * samples;
    const auto numerator = (120.0 * samples - 60.0) * s2 + (12.0 * samples - 1.0);
    const auto denominator = (120.0 * samples + 60.0) * s2 + (12.0 * samples + 1.0);

    // Samples of 1/6 or less (NaN too) give 0, infinite samples 1.
    const auto aboveSixth = samples > 1.0 / 6.0;
    const auto finite = lanes::isFinite (samples);
    const auto quotientUsed = releasing & aboveSixth & finite & ~(numerator < 0.0);
    const auto releaseOtherwise = (Doubles) (aboveSixth & ~finite & (DoubleMask) lanes::splat (1.0));
    const auto otherwise = lanes::select (releasing, releaseOtherwise, attack);

    return lanes::select (quotientUsed, lanes::min (numerator / denominator, lanes::splat (1.0)), otherwise);
}

/** decibelsToGainLimited (-reduction) of four reductions in dB. */
inline lanes::Floats gainsForReductions (lanes::Floats reductions) noexcept
{
    using lanes::Floats;
    const auto db = lanes::clamp (lanes::select (lanes::isFinite (reductions), -reductions, Floats {}),
                                  lanes::splat (-120.0f), lanes::splat (36.0f));
    return lanes::select (db == 0.0f, lanes::splat (1.0f), lanes::expOfFour (db * 0.115129255f));
}

/** sanitiseSample over a run of samples, four at a time. */
inline void sanitiseSamples (const float* source, float* destination, int count) noexcept
{
    auto j = 0;

    for (; j + 4 <= count; j += 4)
        lanes::store (destination + j, rackdetail::sanitiseSamples (lanes::load (source + j)));

    for (; j < count; ++j)
        destination[j] = sanitiseSample (source[j]);
}

/** Levels in dB of count linear detector values (count a multiple of 4): 20 log10 (x) with a
    floor of -120 dB, or silentDb where x is not above 1e-6 or not finite. The reading is a float
    log2 (it needs no more precision than that, only the detector states do): the mantissa is
    folded into sqrt(1/2)..sqrt(2) and its logarithm summed as 2 atanh ((m - 1) / (m + 1)) in
    double, whose error (below 1e-13) vanishes in the rounding to float. That is the library's
    log2f within its own rounding error, inline and four lanes at a time (one instruction each
    where the CPU has AVX2, two SSE2 halves elsewhere; the same IEEE operations per lane). */
inline void levelsDb (const double* linear, double* result, int count, double silentDb) noexcept
{
    using lanes::DoubleMask4;
    using lanes::Doubles4;
    using lanes::Floats;
    using lanes::Mask;
    constexpr Doubles4 ones { 1.0, 1.0, 1.0, 1.0 }, halves { 0.5, 0.5, 0.5, 0.5 };
    constexpr Doubles4 floorDb { -120.0, -120.0, -120.0, -120.0 };

    for (int first = 0; first + 3 < count; first += 4)
    {
        Doubles4 values;
        std::memcpy (&values, linear + first, sizeof (values));

        // The float of each value, or 1.0f where the value is not above 1e-6 or its float is
        // not finite (those lanes are replaced below).
        const auto bits = (Mask) __builtin_convertvector (values, Floats);
        const auto infiniteOrNaN = (bits & 0x7f800000) == 0x7f800000;
        const auto usable = __builtin_convertvector (values > 1.0e-6, Mask) & ~infiniteOrNaN;
        const auto chosen = (usable & bits) | (~usable & 0x3f800000);

        // Halved above sqrt(2) (exactly), chosen without a branch: the levels fall either side.
        const auto mantissa = __builtin_convertvector ((Floats) ((chosen & 0x007fffff) | 0x3f800000), Doubles4);
        const auto fold = mantissa > 1.4142135623730951;
        const auto exponents =
            __builtin_convertvector ((chosen >> 23) - 127, Doubles4) + (Doubles4) (fold & (DoubleMask4) ones);
        const auto mantissas = mantissa * (Doubles4) ((fold & (DoubleMask4) halves) | (~fold & (DoubleMask4) ones));

        const auto t = (mantissas - 1.0) / (mantissas + 1.0);
        const auto t2 = t * t;
        const auto t4 = t2 * t2;
        const auto series = (1.0 + t2 * (1.0 / 3.0)) + t4 * ((1.0 / 5.0 + t2 * (1.0 / 7.0))
                          + t4 * ((1.0 / 9.0 + t2 * (1.0 / 11.0)) + t4 * (1.0 / 13.0 + t2 * (1.0 / 15.0))));
        constexpr auto twoOverLn2 = 2.8853900817779268; // 2 / ln (2)
        const auto log2x = exponents + twoOverLn2 * t * series;
        const auto db = 6.020599913279624 * __builtin_convertvector (__builtin_convertvector (log2x, Floats), Doubles4);
        const auto belowFloor = db < -120.0;
        // std::max (db, -120)
        const auto floored = (Doubles4) ((belowFloor & (DoubleMask4) floorDb) | (~belowFloor & (DoubleMask4) db));

        // Most readings are usable, and then go out four at a time.
        if ((usable[0] & usable[1] & usable[2] & usable[3]) != 0)
        {
            std::memcpy (result + first, &floored, sizeof (floored));
            continue;
        }

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto value = linear[first + lane];

            if (usable[lane] != 0)
                result[first + lane] = floored[lane];
            else if (value > 1.0e-6 && std::isfinite (value)) // beyond a float's range
                result[first + lane] = std::max (6.020599913279624 * static_cast<double> (std::log2 (static_cast<float> (value))), -120.0);
            else
                result[first + lane] = silentDb;
        }
    }
}

/** A one-pole coefficient that is only worked out again when its time changes: most times only
    move while a control glides. */
struct CachedCoefficient
{
    double get (double timeMs, double sampleRate) noexcept { return forSamples (samplesForMs (timeMs, sampleRate)); }

    double forSamples (double samples) noexcept
    {
        if (samples != lastSamples)
        {
            lastSamples = samples;
            value = coefficientForSamples (samples);
        }

        return value;
    }

    double lastSamples = -1.0, value = 1.0;
};

/** What the FET gain computer derives from the ratio, kept until the ratio moves. */
struct FetRatioTerms
{
    void update (double ratio) noexcept
    {
        if (ratio == lastRatio)
            return;

        lastRatio = ratio;
        slope = 1.0 - 1.0 / ratio;
        kneeWidthDb = fetKneeWidthDb (ratio);
        kneeCurvature = 0.5 / kneeWidthDb;
        releaseScale = fetReleaseScale (ratio);
    }

    double lastRatio = -1.0, slope = 0.0, kneeWidthDb = 0.0, kneeCurvature = 0.0, releaseScale = 1.0;
};

//==============================================================================
/** A linear per-sample ramp towards the last target; used for every continuous control. */
struct ParamSmoother
{
    void configure (double newSampleRate, double milliseconds) noexcept
    {
        sampleRate = std::max (newSampleRate, 1000.0);
        length = std::max (1, static_cast<int> (std::lround (milliseconds * 0.001 * sampleRate)));
    }

    void snap (float value) noexcept
    {
        value = finiteOr (value, 0.0f);
        current = target = value;
        remaining = 0;
        step = 0.0f;
    }

    void setTarget (float value) noexcept
    {
        if (! std::isfinite (value))
            return;

        const auto tolerance = std::max ({ std::abs (target), std::abs (value), 1.0f }) * floatEpsilon;

        if (std::abs (value - target) <= tolerance)
            return;

        target = value;
        remaining = length;
        step = (target - current) / static_cast<float> (length);
    }

    float next() noexcept
    {
        if (remaining > 0)
        {
            current += step;

            if (--remaining == 0)
                current = target;
        }

        return std::isfinite (current) ? current : target;
    }

    double sampleRate = 48000.0;
    int length = 1;
    int remaining = 0;
    float current = 0.0f, target = 0.0f, step = 0.0f;
};

//==============================================================================
/** A multichannel delay of a fixed whole number of samples, worked a sub-block at a time: write
    the new samples through input, read as many delayed ones through output, then advance. The
    line is straight, the delayed samples in front of the new ones, so both sides are plain
    arrays; advance moves the last delaySamples to the front. */
struct FixedDelay
{
    void prepare (int channels, int newDelaySamples, int maximumBlockSize)
    {
        numChannels = channels < 2 ? 1 : 2;
        delaySamples = std::max (0, newDelaySamples);
        line.setSize (numChannels, delaySamples + std::max (1, maximumBlockSize));

        // A channel the delay was not prepared for shares the last prepared one.
        for (int c = 0; c < 2; ++c)
            channelData[(size_t) c] = line.getWritePointer (std::min (c, numChannels - 1));

        clear();
    }

    void clear() noexcept
    {
        // Written through raw pointers, the line's own "is clear" flag is not to be trusted.
        for (int c = 0; c < numChannels; ++c)
            std::fill (channelData[(size_t) c], channelData[(size_t) c] + line.getNumSamples(), 0.0f);
    }

    /** Where the next samples of a channel (0 .. prepared channels - 1) go. */
    float* input (int channel) noexcept { return channelData[(size_t) channel] + delaySamples; }

    /** The same number of samples, delaySamples earlier. */
    const float* output (int channel) const noexcept { return channelData[(size_t) channel]; }

    void advance (int count) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            std::memmove (channelData[(size_t) c], channelData[(size_t) c] + count, sizeof (float) * (size_t) delaySamples);
    }

    juce::AudioBuffer<float> line;
    std::array<float*, 2> channelData {};
    int numChannels = 1, delaySamples = 0;
};

//==============================================================================
CompressorRack::Parameters sanitiseParameters (const CompressorRack::Parameters& p) noexcept
{
    const auto clampOr = [] (float value, float fallback, float lo, float hi)
    { return std::clamp (finiteOr (value, fallback), lo, hi); };

    auto s = p;
    s.mode = static_cast<CompressorRack::Mode> (std::clamp (static_cast<int> (p.mode), 0, 2));
    s.thresholdDb = clampOr (p.thresholdDb, -18.0f, -60.0f, 0.0f);
    s.makeupDb = clampOr (p.makeupDb, 0.0f, -12.0f, 18.0f);
    s.mix = clampOr (p.mix, 1.0f, 0.0f, 1.0f);

    // Anything that is not clearly a frequency switches the key high-pass off.
    s.scHpfHz = finiteOr (p.scHpfHz, 0.0f);
    s.scHpfHz = std::abs (s.scHpfHz) < floatEpsilon ? 0.0f : std::clamp (s.scHpfHz, 20.0f, 400.0f);

    s.scGainDb = clampOr (p.scGainDb, 0.0f, -20.0f, 20.0f);
    s.fetRatio = clampOr (p.fetRatio, 4.0f, 1.0f, 20.0f);
    s.fetAttackMs = clampOr (p.fetAttackMs, 0.2f, 0.02f, 0.8f);
    s.fetReleaseMs = clampOr (p.fetReleaseMs, 250.0f, 50.0f, 1100.0f);
    s.tubeRatio = clampOr (p.tubeRatio, 3.0f, 1.0f, 20.0f);
    s.tubeAttackMs = clampOr (p.tubeAttackMs, 10.0f, 0.5f, 80.0f);
    s.tubeReleaseMs = clampOr (p.tubeReleaseMs, 350.0f, 80.0f, 2000.0f);
    s.vcaRatio = clampOr (p.vcaRatio, 2.0f, 1.0f, 20.0f);
    s.vcaAttackMs = clampOr (p.vcaAttackMs, 18.0f, 0.1f, 100.0f);
    s.vcaReleaseMs = clampOr (p.vcaReleaseMs, 180.0f, 20.0f, 1200.0f);
    return s;
}

} // namespace

//==============================================================================
struct CompressorRack::Impl
{
    //==============================================================================
    // Smoother slots, grouped per character (ratio, attack, release) and for the shared controls.
    enum ModeControl
    {
        ratioControl,
        attackControl,
        releaseControl,
        numModeControls
    };

    enum Control
    {
        thresholdControl,
        makeupControl,
        mixControl,
        enabledControl,
        externalKeyControl,
        keyListenControl,
        keyHighPassFrequencyControl,
        keyHighPassOnControl,
        keyGainControl,
        numControls
    };

    static constexpr int numModes = 3;
    static constexpr int fetIndex = static_cast<int> (Mode::FET);
    static constexpr int tubeIndex = static_cast<int> (Mode::TUBE);
    static constexpr int vcaIndex = static_cast<int> (Mode::VCA);

    // Control arrays per sample of a sub-block.
    enum ControlArray
    {
        fetReduction,
        tubeReduction,
        vcaReduction,
        makeupGain,
        mixAmount,
        enabledAmount,
        keyListenAmount,
        numControlArrays
    };

    static constexpr std::array<std::array<float, numModeControls>, numModes> modeInitialValues {
        { { 4.0f, 0.2f, 250.0f }, { 3.0f, 10.0f, 350.0f }, { 2.0f, 18.0f, 180.0f } }
    };
    // In the order of Control: threshold, makeup, mix, enabled, external key, key listen, key
    // high-pass frequency, key high-pass on, key gain.
    static constexpr std::array<float, numControls> controlInitialValues {
        -18.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 80.0f, 0.0f, 1.0f
    };
    static constexpr std::array<double, numControls> controlLengthsMs {
        20.0, 20.0, 20.0, 10.0, 20.0, 8.0, 20.0, 20.0, 20.0
    };

    // In the order of ControlArray.
    static constexpr std::array<float, numControlArrays> controlArrayInitialValues {
        0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f
    };

    //==============================================================================
    // Detector states are double: in float, a long release at a high rate stops a few tenths of
    // a dB short of its target once each step falls below the state's precision.
    struct FetDetector
    {
        double envelope = 0.0;
        CachedCoefficient envelopeAttack, envelopeRelease, programRelease, attack;
        FetRatioTerms ratioTerms;
    };

    struct TubeDetector
    {
        Doubles meanSquare {}; // per key channel
        CachedCoefficient programAttack, programRelease, attack;
    };

    /** The smoothed reductions of FET (lane 0) and TUBE (lane 1) and their program memories:
        the two releases have one shape with their own constants, so they step side by side. */
    struct SmoothedReductions
    {
        Doubles programMemory {}, gainReductionDb {};
    };

    struct VcaDetector
    {
        Doubles fastMeanSquare {}, slowMeanSquare {}; // per key channel
        double fastEnvelope = 0.0, slowEnvelope = 0.0, gainReductionDb = 0.0;
        CachedCoefficient attack, release;
    };

    /** The fixed one-pole coefficients at the base rate, in double like the detector states. */
    struct BaseRateCoefficients
    {
        double ms8 = 0.0, ms10 = 0.0, ms72 = 0.0, ms60 = 0.0, ms250 = 0.0, ms1200 = 0.0, ms70 = 0.0;
    };

    //==============================================================================
    Impl()
    {
        configureSmoothers();
        snapSmoothersToInitialValues();
    }

    //==============================================================================
    void prepare (double newSampleRate, int maximumBlockSize, int numChannels)
    {
        sampleRate = std::clamp (finiteOr (newSampleRate, 48000.0), 1000.0, 768000.0);
        maximumBlock = std::max (1, maximumBlockSize);
        channels = numChannels < 2 ? 1 : 2;

        fetEngine.prepare (channels, maximumBlock, sampleRate);
        tubeEngine.prepare (channels, maximumBlock, sampleRate);
        latency.store (std::max (fetEngine.stage.getLatencySamples(), tubeEngine.stage.getLatencySamples()),
                       std::memory_order_relaxed);

        for (auto* scratch : { &inputCopy, &fetOutput, &tubeOutput })
            scratch->setSize (channels, maximumBlock);

        for (size_t a = 0; a < controlArrays.size(); ++a)
            controlArrays[a].assign (static_cast<size_t> (maximumBlock), controlArrayInitialValues[a]);

        const auto delaySamples = getLatency();
        dryDelay.prepare (channels, delaySamples, maximumBlock);
        keyDelay.prepare (channels, delaySamples, maximumBlock);
        vcaDelay.prepare (channels, delaySamples, maximumBlock);

        configureSmoothers();

        // The detectors' time constants are worked out from the rate as a float, like every other
        // one-pole coefficient of the rack.
        const auto rate = static_cast<double> (static_cast<float> (sampleRate));
        detectorRate = rate;
        baseRate.ms8 = coefficientForMs (8.0, rate);
        baseRate.ms10 = coefficientForMs (10.0, rate);
        baseRate.ms72 = coefficientForMs (72.0, rate);
        baseRate.ms60 = coefficientForMs (60.0, rate);
        baseRate.ms250 = coefficientForMs (250.0, rate);
        baseRate.ms1200 = coefficientForMs (1200.0, rate);
        baseRate.ms70 = coefficientForMs (70.0, rate);

        modeFadeLength = std::max (1, static_cast<int> (std::lround (0.02 * sampleRate)));
        prepared = true;
        reset();
    }

    void reset() noexcept
    {
        fetEngine.reset();
        tubeEngine.reset();
        dryDelay.clear();
        keyDelay.clear();
        vcaDelay.clear();

        keyLowPass = Doubles {};
        fetDetector = {};
        tubeDetector = {};
        smoothedReductions = {};
        vcaDetector = {};
        lastKeyHighPassHz = -1.0f;
        lastMakeupDb = 0.0f;
        makeupLinear = 1.0f;

        snapSmoothersToInitialValues();
        settleOnMode (Mode::FET);
        primed = false;
        gainReductionDb.store (0.0f, std::memory_order_relaxed);
    }

    //==============================================================================
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain,
                  const Parameters& parameters)
    {
        juce::ScopedNoDenormals noDenormals;

        const auto numSamples = buffer.getNumSamples();
        const auto ch = std::min (buffer.getNumChannels(), channels);

        if (! prepared || numSamples < 1 || ch < 1)
        {
            gainReductionDb.store (0.0f, std::memory_order_relaxed);
            return;
        }

        const auto p = sanitiseParameters (parameters);
        const auto externalKeyAvailable =
            sidechain != nullptr && sidechain->getNumChannels() > 0 && sidechain->getNumSamples() > 0;
        const auto snap = ! primed;

        if (snap)
            settleOnMode (p.mode);

        setTargets (p, externalKeyAvailable, snap);
        primed = true;

        callPeakReductionDb = 0.0f;
        lastReductionDb = 0.0f;

        // While the external key is fully faded out it contributes nothing, so it is not read.
        const auto& externalKey = controls[externalKeyControl];
        const auto keyInUse = externalKeyAvailable && (externalKey.current != 0.0f || externalKey.target != 0.0f);

        for (int offset = 0; offset < numSamples; offset += maximumBlock)
        {
            const auto count = std::min (numSamples - offset, maximumBlock);
            processSubBlock (buffer, keyInUse ? sidechain : nullptr, p.vcaAutoRelease, ch, offset, count);
        }

        // Channels the rack was not prepared for get a defined result: silence.
        for (int c = ch; c < buffer.getNumChannels(); ++c)
            buffer.clear (c, 0, numSamples);

        gainReductionDb.store (finiteOr (callPeakReductionDb, 0.0f), std::memory_order_relaxed);
        currentGainReductionDb.store (finiteOr (lastReductionDb, 0.0f), std::memory_order_relaxed);
    }

    //==============================================================================
    void setTargets (const Parameters& p, bool externalKeyAvailable, bool snap) noexcept
    {
        const auto apply = [snap] (ParamSmoother& smoother, float value)
        {
            if (snap)
                smoother.snap (value);
            else
                smoother.setTarget (value);
        };

        const std::array<std::array<float, numModeControls>, numModes> modeValues {
            { { p.fetRatio, p.fetAttackMs, p.fetReleaseMs },
              { p.tubeRatio, p.tubeAttackMs, p.tubeReleaseMs },
              { p.vcaRatio, p.vcaAttackMs, p.vcaReleaseMs } }
        };

        for (size_t m = 0; m < modeValues.size(); ++m)
            for (size_t k = 0; k < modeValues[m].size(); ++k)
                apply (modeSmoothers[m][k], modeValues[m][k]);

        apply (controls[thresholdControl], p.thresholdDb);
        apply (controls[makeupControl], p.makeupDb);
        apply (controls[mixControl], p.mix);
        apply (controls[enabledControl], p.enabled ? 1.0f : 0.0f);
        apply (controls[externalKeyControl], p.externalSc && externalKeyAvailable ? 1.0f : 0.0f);
        apply (controls[keyListenControl], p.keyListen ? 1.0f : 0.0f);

        // Switching the key high-pass off leaves its frequency alone, so it fades out where it was.
        if (p.scHpfHz > 0.0f)
            apply (controls[keyHighPassFrequencyControl], p.scHpfHz);

        apply (controls[keyHighPassOnControl], p.scHpfHz > 0.0f ? 1.0f : 0.0f);
        apply (controls[keyGainControl], std::pow (10.0f, p.scGainDb / 20.0f));

        requestMode (p.mode);
    }

    void requestMode (Mode mode) noexcept
    {
        const auto index = std::clamp (static_cast<int> (mode), 0, numModes - 1);

        if (index == static_cast<int> (targetMode))
            return;

        startWeights = weights;
        targetMode = static_cast<Mode> (index);
        fadePosition = 0;
        fading = true;

        // A character that has been silent starts from cleared state rather than from whatever
        // it held when it faded out.
        if (index == fetIndex && weights[fetIndex] < silentWeight)
            fetEngine.reset();

        if (index == tubeIndex && weights[tubeIndex] < silentWeight)
            tubeEngine.reset();
    }

    /** Puts the crossfade to rest with the whole weight on one mode. */
    void settleOnMode (Mode mode) noexcept
    {
        targetMode = static_cast<Mode> (std::clamp (static_cast<int> (mode), 0, numModes - 1));
        weights = goalWeights();
        startWeights = weights;
        fadePosition = modeFadeLength;
        fading = false;
    }

    std::array<float, numModes> goalWeights() const noexcept
    {
        std::array<float, numModes> goal {};
        goal[(size_t) targetMode] = 1.0f;
        return goal;
    }

    /** Moves the character crossfade on by one sample and returns the weights for that sample. */
    const std::array<float, numModes>& advanceCrossfade() noexcept
    {
        if (! fading)
            return weights;

        const auto shape = smoothstep (static_cast<float> (fadePosition) / static_cast<float> (modeFadeLength));
        const auto goal = goalWeights();

        for (size_t m = 0; m < weights.size(); ++m)
            weights[m] = startWeights[m] + (goal[m] - startWeights[m]) * shape;

        sampleWeights = weights;

        if (++fadePosition >= modeFadeLength)
        {
            fading = false;
            weights = goal;
        }

        return sampleWeights;
    }

    bool engineRuns (int modeIndex) const noexcept
    {
        return weights[(size_t) modeIndex] > audibleWeight
            || (fading && startWeights[(size_t) modeIndex] > audibleWeight)
            || static_cast<int> (targetMode) == modeIndex;
    }

    //==============================================================================
    void processSubBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain, bool autoRelease,
                          int ch, int offset, int count) noexcept
    {
        // The other scratch buffers are written in full below; an engine that does not run
        // leaves silence in its output.
        for (auto* scratch : { &fetOutput, &tubeOutput })
            scratch->clear (0, count);

        for (int c = 0; c < ch; ++c)
            sanitiseSamples (buffer.getReadPointer (c, offset), inputCopy.getWritePointer (c), count);

        const auto vcaFirst = firstVcaSampleNeeded (count);
        runControlPath (sidechain, autoRelease, ch, offset, count, vcaFirst);
        runVcaPath (ch, vcaFirst, count);

        if (engineRuns (fetIndex))
            fetEngine.process (inputCopy, ch, controlArrays[fetReduction].data(), fetOutput, count);

        if (engineRuns (tubeIndex))
            tubeEngine.process (inputCopy, ch, controlArrays[tubeReduction].data(), tubeOutput, count);

        mixOutput (buffer, ch, offset, count);

        dryDelay.advance (count);
        keyDelay.advance (count);
        vcaDelay.advance (count);
    }

    /** The first sample of the sub-block whose VCA gain anyone reads. Outside a crossfade and with
        another character chosen, the VCA's weight is exactly 0, so its reduction and its gained
        audio count only for the samples its delay hands on to later sub-blocks, where a crossfade
        towards it may start. Its detector's level and envelopes still run on every sample; the
        reduction follows from them sample by sample and keeps no state of its own. Delayed
        samples left out stay finite (the line holds sanitised audio only), so their zero weight
        removes them exactly. */
    int firstVcaSampleNeeded (int count) const noexcept
    {
        if (fading || targetMode == Mode::VCA)
            return 0;

        return std::max (0, count - vcaDelay.delaySamples);
    }

    /** The key road, the delayed dry and key signals, the three detectors and the per-sample
        control arrays (the VCA reduction from vcaFirst on). */
    SLVX4820_AVX2_FMA_CLONES
    void runControlPath (const juce::AudioBuffer<float>* sidechain, bool autoRelease, int ch, int offset,
                         int count, int vcaFirst) noexcept
    {
        const auto sidechainSamples = sidechain != nullptr ? sidechain->getNumSamples() : 0;
        KeyRoad road;

        for (int c = 0; c < ch; ++c)
        {
            road.input[(size_t) c] = inputCopy.getReadPointer (c);
            road.keyIn[(size_t) c] = keyDelay.input (c);
            std::copy_n (road.input[(size_t) c], count, dryDelay.input (c));

            // A sidechain with fewer channels than the input keys every channel from its last one.
            if (sidechain != nullptr)
                road.keySource[(size_t) c] = sidechain->getReadPointer (std::min (c, sidechain->getNumChannels() - 1));
        }

        // A smoother at rest gives the same value on every step without changing, so over a
        // sub-block where all of them rest one step serves every sample.
        const auto steady = smoothersAtRest();
        auto values = steady ? nextControlValues() : ControlValues {};
        const auto steadySettings = steady ? detectorSettings (values) : DetectorSettings {};

        if (steady)
            writeControlArrays (values, 0, count);

        // The detectors run a chunk at a time, in three passes: each detector's level, sample by
        // sample; the dB readings of the whole chunk, four samples of one detector at a time, and
        // the TUBE static curve four samples at a time; each detector's reduction, sample by
        // sample. Every value is worked out as in one loop over everything (bit for bit where no
        // multiply-adds are fused), and the short passes let the processor overlap one sample's
        // recursions with the next one's independent work.
        auto& chunk = detectorChunk;

        for (int start = 0; start < count; start += detectorChunkLength)
        {
            const auto length = std::min (detectorChunkLength, count - start);

            for (int i = 0; i < length; ++i)
            {
                const auto j = start + i;

                if (! steady)
                {
                    values = nextControlValues();
                    chunk.settings[(size_t) i] = detectorSettings (values);
                    writeControlArrays (values, j, 1);
                }

                const auto& settings = steady ? steadySettings : chunk.settings[(size_t) i];
                const auto key = runKeyRoad (road, values, sidechain, sidechainSamples, ch, offset, j);
                const auto keyPeak = ch > 1 ? lanes::maxWithoutBranch (std::abs (key[0]), std::abs (key[1])) : std::abs (key[0]);
                const auto x = Doubles { static_cast<double> (key[0]), static_cast<double> (key[1]) };

                chunk.levels[fetIndex][(size_t) i] = measureFetLevel (keyPeak, settings);
                chunk.keys[(size_t) i] = x;
                chunk.tubeMeanSquares[(size_t) i] = advanceTubeMeanSquare (x, ch);
                advanceVcaMeanSquares (x, ch, chunk.vcaFastMeanSquares[(size_t) i], chunk.vcaSlowMeanSquares[(size_t) i]);
            }

            // The levels from the mean squares depend on nothing but this sample's values, so
            // their square roots and divisions overlap from sample to sample here.
            for (int i = 0; i < length; ++i)
            {
                const auto n = (size_t) i;
                chunk.levels[tubeIndex][n] = tubeLevel (chunk.keys[n], chunk.tubeMeanSquares[n], ch);
                chunk.vcaChannelLevels[n] = vcaLevel (chunk.keys[n], chunk.vcaFastMeanSquares[n], chunk.vcaSlowMeanSquares[n], ch);
            }

            for (int i = 0; i < length; ++i)
            {
                const auto& settings = steady ? steadySettings : chunk.settings[(size_t) i];
                chunk.levels[vcaIndex][(size_t) i] = advanceVcaEnvelopes (chunk.vcaChannelLevels[(size_t) i], settings, autoRelease);
            }

            // A length that is not a multiple of four is padded with silent levels, unused.
            const auto paddedLength = (length + 3) & ~3;
            const auto vcaReadings = start + length > vcaFirst;

            for (auto m = 0; m < numModes; ++m)
            {
                if (m == vcaIndex && ! vcaReadings)
                    continue;

                std::fill (chunk.levels[(size_t) m].begin() + length, chunk.levels[(size_t) m].begin() + paddedLength, 0.0);
                levelsDb (chunk.levels[(size_t) m].data(), chunk.levelsDb[(size_t) m].data(), paddedLength, -120.0);
            }

            // The TUBE static curve depends on nothing but each sample's reading and settings,
            // so it goes four samples at a time as well.
            for (int i = 0; i < paddedLength; i += 4)
                tubeStaticReductions (chunk, i, length, steady ? &steadySettings : nullptr);

            for (int i = 0; i < length; ++i)
            {
                const auto& settings = steady ? steadySettings : chunk.settings[(size_t) i];
                const auto j = static_cast<size_t> (start + i);

                const auto staticReduction = Doubles {
                    fetStaticReduction (chunk.levels[fetIndex][(size_t) i], chunk.levelsDb[fetIndex][(size_t) i], settings),
                    static_cast<double> (chunk.tubeStaticReductions[(size_t) i])
                };
                const auto smoothed = smoothReductions (staticReduction, settings);
                controlArrays[fetReduction][j] = static_cast<float> (smoothed[0]);
                controlArrays[tubeReduction][j] = static_cast<float> (smoothed[1]);

                if (static_cast<int> (j) >= vcaFirst)
                    controlArrays[vcaReduction][j] = updateVcaReduction (chunk.levelsDb[vcaIndex][(size_t) i], settings);
            }
        }
    }

    /** One step of every control smoother. */
    struct ControlValues
    {
        std::array<float, numControls> controls {};
        std::array<std::array<float, numModeControls>, numModes> modes {};
    };

    ControlValues nextControlValues() noexcept
    {
        ControlValues values;

        for (size_t k = 0; k < controls.size(); ++k)
            values.controls[k] = controls[k].next();

        for (size_t m = 0; m < modeSmoothers.size(); ++m)
            for (size_t k = 0; k < modeSmoothers[m].size(); ++k)
                values.modes[m][k] = modeSmoothers[m][k].next();

        return values;
    }

    bool smoothersAtRest() const noexcept
    {
        for (const auto& smoother : controls)
            if (smoother.remaining > 0)
                return false;

        for (const auto& mode : modeSmoothers)
            for (const auto& smoother : mode)
                if (smoother.remaining > 0)
                    return false;

        return true;
    }

    /** What the detectors derive from the control values of one step: the fixed-time
        coefficients, the gain computers' threshold, the FET ratio terms, the VCA slope and the
        FET and TUBE release times. While every smoother rests they are the same for every sample,
        so they are worked out once per sub-block. */
    struct DetectorSettings
    {
        double thresholdDb = 0.0;
        double fetEnvelopeAttack = 0.0, fetEnvelopeRelease = 0.0;
        double vcaAttack = 0.0, vcaRelease = 0.0;
        double fetRatio = 1.0, vcaRatio = 1.0, vcaSlope = 0.0;
        double fetSlope = 0.0, fetKneeWidthDb = 0.0, fetKneeCurvature = 0.0; // the FET ratio's terms
        float tubeThresholdDb = 0.0f, tubeRatioTerm = 0.0f;
        // FET in lane 0, TUBE in lane 1: the program memories' coefficients, the reductions'
        // attack coefficients and the release controls (FET's scaled by its ratio) in samples.
        Doubles programAttack {}, programRelease {}, attack {}, releaseSamples {};
    };

    DetectorSettings detectorSettings (const ControlValues& values) noexcept
    {
        const auto& fet = values.modes[fetIndex];
        const auto& tube = values.modes[tubeIndex];
        const auto& vca = values.modes[vcaIndex];
        const auto fetAttackMs = static_cast<double> (fet[attackControl]);
        const auto fetReleaseMs = static_cast<double> (fet[releaseControl]);
        const auto tubeReleaseMs = static_cast<double> (tube[releaseControl]);

        DetectorSettings s;
        s.thresholdDb = usableThresholdDb (values.controls[thresholdControl]);
        s.fetEnvelopeAttack = fetDetector.envelopeAttack.get (std::max (0.42 * fetAttackMs, 0.01), detectorRate);
        s.fetEnvelopeRelease = fetDetector.envelopeRelease.get (std::max (0.48 * fetReleaseMs, 12.0), detectorRate);
        s.programAttack = Doubles { baseRate.ms70,
                                    tubeDetector.programAttack.get (std::max (0.35 * tubeReleaseMs, 40.0), detectorRate) };
        s.programRelease = Doubles { fetDetector.programRelease.get (3.0 * fetReleaseMs + 160.0, detectorRate),
                                     tubeDetector.programRelease.get (3.2 * tubeReleaseMs, detectorRate) };
        s.attack = Doubles { fetDetector.attack.get (fetAttackMs, detectorRate),
                             tubeDetector.attack.get (static_cast<double> (tube[attackControl]), detectorRate) };
        s.vcaAttack = vcaDetector.attack.get (static_cast<double> (vca[attackControl]), detectorRate);
        s.vcaRelease = vcaDetector.release.get (static_cast<double> (vca[releaseControl]), detectorRate);
        s.fetRatio = std::max (finiteOr (static_cast<double> (fet[ratioControl]), 1.0), 1.0);
        fetDetector.ratioTerms.update (s.fetRatio);
        s.fetSlope = fetDetector.ratioTerms.slope;
        s.fetKneeWidthDb = fetDetector.ratioTerms.kneeWidthDb;
        s.fetKneeCurvature = fetDetector.ratioTerms.kneeCurvature;
        s.vcaRatio = std::max (finiteOr (static_cast<double> (vca[ratioControl]), 1.0), 1.0);
        s.vcaSlope = 1.0 - 1.0 / s.vcaRatio;
        s.tubeThresholdDb = tubeThresholdDb (values.controls[thresholdControl]);
        s.tubeRatioTerm = tubeRatioTerm (tube[ratioControl]);
        s.releaseSamples = Doubles { samplesForMs (fetReleaseMs * fetDetector.ratioTerms.releaseScale, detectorRate),
                                     samplesForMs (tubeReleaseMs, detectorRate) };
        return s;
    }

    static constexpr int detectorChunkLength = 32;

    /** One chunk of the detectors' passes: each sample's settings (while controls glide), each
        detector's linear level and its reading in dB, and the TUBE static reductions. Three more
        entries than samples pad a chunk to whole groups of four. */
    struct DetectorChunk
    {
        std::array<DetectorSettings, detectorChunkLength> settings;
        std::array<std::array<double, detectorChunkLength + 3>, numModes> levels, levelsDb;
        std::array<float, detectorChunkLength + 3> tubeStaticReductions;
        std::array<Doubles, detectorChunkLength> keys, tubeMeanSquares, vcaFastMeanSquares, vcaSlowMeanSquares;
        std::array<double, detectorChunkLength> vcaChannelLevels;
    };

    /** Where the key road reads and writes for a sub-block. */
    struct KeyRoad
    {
        std::array<const float*, 2> input {}, keySource {};
        std::array<float*, 2> keyIn {};
    };

    /** The key of sample j of the sub-block, channel c in lane c (lane 1 is 0 for a mono key):
        the input or the sidechain blended by the external-key control, its gain and the optional
        high-pass; written into the key delay. Both channels run side by side, each lane through
        exactly the scalar steps. */
    lanes::Floats runKeyRoad (const KeyRoad& road, const ControlValues& values, const juce::AudioBuffer<float>* sidechain,
                              int sidechainSamples, int ch, int offset, int j) noexcept
    {
        using lanes::Floats;

        const auto e = values.controls[externalKeyControl];
        const auto g = values.controls[keyGainControl];
        const auto f = values.controls[keyHighPassFrequencyControl];
        const auto h = values.controls[keyHighPassOnControl];

        if (f != lastKeyHighPassHz)
        {
            lastKeyHighPassHz = f;
            keyHighPassCoefficient =
                onePoleCoefficient (static_cast<double> (static_cast<float> (twoPi) * f / static_cast<float> (sampleRate)));
        }

        // A mono key reads its one channel into both lanes and keeps only the first.
        const auto second = ch > 1 ? 1 : 0;
        const Floats x { road.input[0][j], road.input[(size_t) second][j] };
        auto s = x;

        if (sidechain != nullptr)
            s = offset + j < sidechainSamples
                  ? sanitiseSamples (Floats { road.keySource[0][offset + j], road.keySource[(size_t) second][offset + j] })
                  : Floats {};

        const auto k0 = (x + (s - x) * e) * g;
        const auto k0Wide = Doubles { static_cast<double> (k0[0]), static_cast<double> (k0[1]) };
        auto lp = keyLowPass + (k0Wide - keyLowPass) * (1.0 - keyHighPassCoefficient);
        lp = lanes::select (lanes::isFinite (lp), lp, lanes::splat (0.0));
        keyLowPass = ch > 1 ? lp : Doubles { lp[0], keyLowPass[1] };

        const auto highPassed = k0Wide - static_cast<double> (h) * lp;
        auto key = sanitiseSamples (Floats { static_cast<float> (highPassed[0]), static_cast<float> (highPassed[1]) });

        // The delays only ever hold sanitised audio, so what comes out needs no second check.
        road.keyIn[0][j] = key[0];

        if (ch > 1)
            road.keyIn[1][j] = key[1];
        else
            key[1] = 0.0f;

        return key;
    }

    /** Makeup, mix, enabled and key listen of samples first .. first + count - 1, all at the
        same control values. */
    void writeControlArrays (const ControlValues& values, int first, int count) noexcept
    {
        const auto makeup = values.controls[makeupControl];

        if (makeup != lastMakeupDb)
        {
            lastMakeupDb = makeup;
            makeupLinear = decibelsToGainLimited (makeup);
        }

        const auto fill = [first, count] (std::vector<float>& array, float value)
        { std::fill_n (array.begin() + first, count, value); };

        fill (controlArrays[makeupGain], makeupLinear);
        fill (controlArrays[mixAmount], values.controls[mixControl]);
        fill (controlArrays[enabledAmount], values.controls[enabledControl]);
        fill (controlArrays[keyListenAmount], values.controls[keyListenControl]);
    }

    //==============================================================================

    /** FET, first half: the peak envelope, whose level the caller reads in dB. */
    double measureFetLevel (float level, const DetectorSettings& s) noexcept
    {
        auto& d = fetDetector;
        const auto envelopeCoefficient = choose (d.envelope < level, s.fetEnvelopeAttack, s.fetEnvelopeRelease);
        d.envelope = level + envelopeCoefficient * (d.envelope - level);
        const auto measured = d.envelope;
        d.envelope = std::max (finiteOr (d.envelope, 0.0), 0.0);
        return measured;
    }

    /** FET, second half: the static reduction of the peak envelope in dB. envelopeDb is
        levelsDb of the envelope. */
    static double fetStaticReduction (double envelope, double envelopeDb, const DetectorSettings& s) noexcept
    {
        // The FET detector reads 1.6 dB low.
        const auto levelDbValue = envelope > 1.0e-6 && std::isfinite (envelope) ? envelopeDb - 1.6 : -121.6;
        auto staticReduction = 0.0;

        if (s.fetRatio > 1.0001 && levelDbValue > -119.0)
            staticReduction =
                s.fetSlope * kneeDb (levelDbValue - s.thresholdDb, s.fetKneeWidthDb, s.fetKneeCurvature);

        return std::clamp (finiteOr (staticReduction, 0.0), 0.0, 30.0);
    }

    /** TUBE, first half: the mean square of each key channel (both at once; a mono key leaves the
        second lane's state as it was). */
    Doubles advanceTubeMeanSquare (Doubles x, int numChannels) noexcept
    {
        auto& d = tubeDetector;
        const auto meanSquare = usableMeanSquare (baseRate.ms8 * d.meanSquare + (1.0 - baseRate.ms8) * x * x);
        d.meanSquare = numChannels > 1 ? meanSquare : Doubles { meanSquare[0], d.meanSquare[1] };
        return meanSquare;
    }

    /** The TUBE level of a sample: the RMS with a peak floor, the louder channel; the caller reads
        it in dB. */
    static double tubeLevel (Doubles x, Doubles meanSquare, int numChannels) noexcept
    {
        const auto peakOrRms = lanes::max (0.32 * lanes::abs (x), lanes::sqrt (meanSquare));
        auto highest = lanes::maxWithoutBranch (0.0, peakOrRms[0]);

        if (numChannels > 1)
            highest = lanes::maxWithoutBranch (highest, peakOrRms[1]);

        return highest;
    }

    /** TUBE, second half: the static reductions in dB, with their program-dependent ratio, of
        samples first .. first + 3 of a chunk of the given length (samples past it are padding
        and take the last sample's settings). settings is null where each sample has its own. */
    static void tubeStaticReductions (DetectorChunk& chunk, int first, int length, const DetectorSettings* settings) noexcept
    {
        lanes::Floats levelsDbValue, thresholds, ratioTerms;

        for (int k = 0; k < 4; ++k)
        {
            const auto n = (size_t) (first + k);
            const auto highest = chunk.levels[tubeIndex][n];
            const auto& s = settings != nullptr ? *settings : chunk.settings[(size_t) std::min (first + k, length - 1)];

            // The TUBE detector reads 2.4 dB high.
            levelsDbValue[k] = static_cast<float> (highest > 1.0e-6 && std::isfinite (highest) ? chunk.levelsDb[tubeIndex][n] + 2.4 : -117.6);
            thresholds[k] = s.tubeThresholdDb;
            ratioTerms[k] = s.tubeRatioTerm;
        }

        lanes::store (chunk.tubeStaticReductions.data() + first, tubeStaticReductionsDb (levelsDbValue, thresholds, ratioTerms));
    }

    /** FET and TUBE, last step: the program-dependent releases of both reductions, FET in lane 0
        and TUBE in lane 1 of the static reductions; returns the smoothed reductions in dB. Each
        lane goes through exactly its character's steps; what differs between them is a
        constant, except what the TUBE's program memory follows: the larger of its smoothed and
        static reduction, where the FET's follows its static reduction alone. */
    Doubles smoothReductions (Doubles staticReduction, const DetectorSettings& s) noexcept
    {
        auto& d = smoothedReductions;
        const auto one = lanes::splat (1.0);

        // Each step waits on the one before through the reduction and the program memory, so
        // the sums are arranged to put them last: the one-pole steps as target + c (state -
        // target), the release as base + base b memory. Smoothed and static reductions are
        // never below 0, so the shares taken of them need no lower limit.
        const auto tubeFollows = lanes::max (d.gainReductionDb, staticReduction);
        const auto followed = Doubles { staticReduction[0], tubeFollows[1] };
        const auto programTarget = lanes::min (followed * Doubles { 1.0 / 18.0, 1.0 / 16.0 }, one);
        const auto programCoefficient = lanes::select (d.programMemory < programTarget, s.programAttack, s.programRelease);
        const auto programMemory = programTarget + programCoefficient * (d.programMemory - programTarget);

        // The release slows with the reduction itself and with the program memory: at least
        // 0.45 (FET) and 0.58 (TUBE) of the set release.
        const auto y = lanes::min (d.gainReductionDb * Doubles { 1.0 / 18.0, 1.0 / 15.0 }, one);
        const auto base = s.releaseSamples * (Doubles { 2.35, 2.15 } - Doubles { 1.9, 1.57 } * y);
        const auto releaseSamples = base + base * (Doubles { 1.65, 1.45 } * (1.0 - y)) * programMemory;
        const auto c = releaseOrAttackCoefficients (releaseSamples, d.gainReductionDb >= staticReduction, s.attack);
        d.gainReductionDb = usableWithin (staticReduction + c * (d.gainReductionDb - staticReduction), 30.0);
        d.programMemory = usableWithin (programMemory, 1.0);
        return d.gainReductionDb;
    }

    /** VCA, first half: the fast and slow mean squares of each key channel (both at once; a mono
        key leaves the second lanes' state as it was). */
    void advanceVcaMeanSquares (Doubles x, int numChannels, Doubles& fast, Doubles& slow) noexcept
    {
        auto& d = vcaDetector;
        fast = usableMeanSquare (baseRate.ms10 * d.fastMeanSquare + (1.0 - baseRate.ms10) * x * x);
        slow = usableMeanSquare (baseRate.ms72 * d.slowMeanSquare + (1.0 - baseRate.ms72) * x * x);
        d.fastMeanSquare = numChannels > 1 ? fast : Doubles { fast[0], d.fastMeanSquare[1] };
        d.slowMeanSquare = numChannels > 1 ? slow : Doubles { slow[0], d.slowMeanSquare[1] };
    }

    /** The VCA's crest-weighted RMS/peak level of a sample, the louder channel. */
    static double vcaLevel (Doubles x, Doubles fast, Doubles slow, int numChannels) noexcept
    {
        const auto absX = lanes::abs (x);
        const auto rmsFast = lanes::sqrt (fast); // the root of a usable mean square of 0 is 0
        const auto rmsSlow = lanes::sqrt (slow);
        const auto m = lanes::max (rmsFast, lanes::splat (1.0e-6));
        const auto inverseM = 1.0 / m;

        // Peaky material (high crest factor against the fast RMS, or a burst against the slow
        // RMS) leans the detector towards the peak.
        const auto crest = lanes::min (lanes::max ((absX * inverseM - 1.6) * (1.0 / 5.4), lanes::splat (0.0)), lanes::splat (1.0));
        const auto burst = lanes::select (rmsSlow * inverseM < 0.12, lanes::splat (3.2318842), (m / rmsSlow - 0.9) * (1.0 / 2.3));
        const auto weight = lanes::select (burst < 0.0, lanes::splat (0.13), 0.13 + 0.11 * lanes::min (burst, lanes::splat (1.0)));
        const auto peakShare = 0.44 + crest * weight;
        const auto channelLevel = lanes::max (lanes::max (peakShare * absX + (1.0 - peakShare) * rmsFast, 0.88 * rmsSlow), rmsFast);
        auto level = lanes::maxWithoutBranch (0.0, channelLevel[0]);

        if (numChannels > 1)
            level = lanes::maxWithoutBranch (level, channelLevel[1]);

        return level;
    }

    /** The VCA's envelopes of the level, with an optional program-dependent release; returns the
        detected level. */
    double advanceVcaEnvelopes (double level, const DetectorSettings& s, bool autoRelease) noexcept
    {
        auto& d = vcaDetector;
        const auto releaseCoefficient = autoRelease ? baseRate.ms60 : s.vcaRelease;
        const auto fastCoefficient = choose (level > d.fastEnvelope, s.vcaAttack, releaseCoefficient);
        d.fastEnvelope = level + fastCoefficient * (d.fastEnvelope - level);

        const auto slowCoefficient = choose (level > d.slowEnvelope, baseRate.ms250, baseRate.ms1200);
        d.slowEnvelope = level + slowCoefficient * (d.slowEnvelope - level);

        const auto detected = autoRelease ? std::max (0.94 * d.slowEnvelope, d.fastEnvelope) : d.fastEnvelope;
        d.fastEnvelope = std::max (finiteOr (d.fastEnvelope, 0.0), 0.0);
        d.slowEnvelope = std::clamp (finiteOr (d.slowEnvelope, 0.0), 0.0, 1.0);
        return detected;
    }

    /** VCA, second half: the reduction follows the detected level (levelDbValue, from levelsDb)
        directly. */
    float updateVcaReduction (double levelDbValue, const DetectorSettings& s) noexcept
    {
        auto& d = vcaDetector;
        auto reduction = 0.0;

        if (s.vcaRatio > 1.0001 && levelDbValue > -119.0)
            reduction = s.vcaSlope * kneeDb (levelDbValue - s.thresholdDb, 8.0, 0.5 / 8.0);

        d.gainReductionDb = std::clamp (finiteOr (reduction, 0.0), 0.0, 30.0);
        return static_cast<float> (d.gainReductionDb);
    }

    //==============================================================================
    /** The VCA character: a clean gain at the base rate, delayed to the rack's latency; samples
        first .. count - 1 of the sub-block. */
    SLVX4820_AVX2_FMA_CLONES
    void runVcaPath (int ch, int first, int count) noexcept
    {
        const auto* reduction = controlArrays[vcaReduction].data();
        std::array<const float*, 2> input {};
        std::array<float*, 2> output {};

        for (int c = 0; c < ch; ++c)
        {
            input[(size_t) c] = inputCopy.getReadPointer (c);
            output[(size_t) c] = vcaDelay.input (c);
        }

        // The reduction moves from sample to sample while the VCA works, so its gains are worked
        // out four at a time (the last group padded with no reduction, unused).
        for (int j = first; j < count; j += 4)
        {
            const auto groupLength = std::min (4, count - j);
            std::array<float, 4> padded {};

            if (groupLength < 4)
                std::copy_n (reduction + j, groupLength, padded.data());

            const auto gains = gainsForReductions (lanes::load (groupLength == 4 ? reduction + j : padded.data()));

            for (int k = 0; k < groupLength; ++k)
                for (int c = 0; c < ch; ++c)
                    output[(size_t) c][j + k] = input[(size_t) c][j + k] * gains[k];
        }

        // The delay holds sanitised samples only (and passes them straight on at latency 0).
        for (int c = 0; c < ch; ++c)
            sanitiseSamples (output[(size_t) c] + first, output[(size_t) c] + first, count - first);
    }

    /** Blends the weighted characters with makeup against the delayed dry signal, then the key
        for listening, and tracks the metered gain reduction. */
    void mixOutput (juce::AudioBuffer<float>& buffer, int ch, int offset, int count) noexcept
    {
        const auto* fetReductionDb = controlArrays[fetReduction].data();
        const auto* tubeReductionDb = controlArrays[tubeReduction].data();
        const auto* vcaReductionDb = controlArrays[vcaReduction].data();
        const auto* makeup = controlArrays[makeupGain].data();
        const auto* mix = controlArrays[mixAmount].data();
        const auto* enabled = controlArrays[enabledAmount].data();
        const auto* keyListen = controlArrays[keyListenAmount].data();

        std::array<const float*, 2> fet {}, tube {}, vca {}, dryData {}, keyData {};
        std::array<float*, 2> out {};

        for (int c = 0; c < ch; ++c)
        {
            fet[(size_t) c] = fetOutput.getReadPointer (c);
            tube[(size_t) c] = tubeOutput.getReadPointer (c);
            vca[(size_t) c] = vcaDelay.output (c);
            dryData[(size_t) c] = dryDelay.output (c);
            keyData[(size_t) c] = keyDelay.output (c);
            out[(size_t) c] = buffer.getWritePointer (c, offset);
        }

        // The meter's readings live in locals while the loops run: the audio written there
        // could alias the members, which would be stored and read back on every sample.
        auto peakReductionDb = callPeakReductionDb, lastReadingDb = lastReductionDb;

        const auto meterSample = [&] (int j, const std::array<float, numModes>& w)
        {
            lastReadingDb =
                (fetReductionDb[j] * w[fetIndex] + tubeReductionDb[j] * w[tubeIndex] + vcaReductionDb[j] * w[vcaIndex])
                * enabled[j];
            peakReductionDb = std::max (peakReductionDb, lastReadingDb);
        };

        // The blend before sanitising.
        const auto blendSample = [&] (size_t c, int j, const std::array<float, numModes>& w)
        {
            const auto d = dryData[c][j];
            const auto wet = (fet[c][j] * w[fetIndex] + tube[c][j] * w[tubeIndex] + vca[c][j] * w[vcaIndex]) * makeup[j];
            auto o = d + (wet - d) * (mix[j] * enabled[j]);
            o += (keyData[c][j] - o) * keyListen[j];
            return o;
        };

        // Outside a crossfade the weights hold still, so the meter and each channel run as plain
        // loops, and each channel is sanitised as a whole.
        if (! fading)
        {
            const auto w = weights;

            for (int j = 0; j < count; ++j)
                meterSample (j, w);

            callPeakReductionDb = peakReductionDb;
            lastReductionDb = lastReadingDb;

            for (size_t c = 0; c < (size_t) ch; ++c)
            {
                for (int j = 0; j < count; ++j)
                    out[c][j] = blendSample (c, j, w);

                sanitiseSamples (out[c], out[c], count);
            }

            return;
        }

        for (int j = 0; j < count; ++j)
        {
            const auto& w = advanceCrossfade();
            meterSample (j, w);

            for (size_t c = 0; c < (size_t) ch; ++c)
                out[c][j] = sanitiseSample (blendSample (c, j, w));
        }

        callPeakReductionDb = peakReductionDb;
        lastReductionDb = lastReadingDb;
    }

    //==============================================================================
    int getLatency() const noexcept { return latency.load (std::memory_order_relaxed); }

    void configureSmoothers() noexcept
    {
        for (auto& mode : modeSmoothers)
            for (auto& smoother : mode)
                smoother.configure (sampleRate, 20.0);

        for (size_t k = 0; k < controls.size(); ++k)
            controls[k].configure (sampleRate, controlLengthsMs[k]);
    }

    void snapSmoothersToInitialValues() noexcept
    {
        for (size_t m = 0; m < modeSmoothers.size(); ++m)
            for (size_t k = 0; k < modeSmoothers[m].size(); ++k)
                modeSmoothers[m][k].snap (modeInitialValues[m][k]);

        for (size_t k = 0; k < controls.size(); ++k)
            controls[k].snap (controlInitialValues[k]);
    }

    //==============================================================================
    double sampleRate = 48000.0;
    int maximumBlock = 1;
    int channels = 1;
    int modeFadeLength = 1;
    bool prepared = false;
    bool primed = false;

    Mode targetMode = Mode::FET;
    std::array<float, numModes> weights { 1.0f, 0.0f, 0.0f };
    std::array<float, numModes> startWeights { 1.0f, 0.0f, 0.0f };
    std::array<float, numModes> sampleWeights { 1.0f, 0.0f, 0.0f };
    int fadePosition = 1;
    bool fading = false;

    std::array<std::array<ParamSmoother, numModeControls>, numModes> modeSmoothers;
    std::array<ParamSmoother, numControls> controls;
    BaseRateCoefficients baseRate;
    double detectorRate = 48000.0;

    Doubles keyLowPass {}; // the key high-pass's low-pass state, channel c in lane c
    float lastKeyHighPassHz = -1.0f;
    double keyHighPassCoefficient = 1.0;
    float lastMakeupDb = 0.0f, makeupLinear = 1.0f;

    FetDetector fetDetector;
    TubeDetector tubeDetector;
    SmoothedReductions smoothedReductions;
    VcaDetector vcaDetector;
    DetectorChunk detectorChunk; // scratch of the detectors' passes, written before it is read

    FetEngine fetEngine;
    TubeEngine tubeEngine;
    FixedDelay dryDelay, keyDelay, vcaDelay;
    juce::AudioBuffer<float> inputCopy, fetOutput, tubeOutput;
    std::array<std::vector<float>, numControlArrays> controlArrays;

    float callPeakReductionDb = 0.0f;
    float lastReductionDb = 0.0f;

    std::atomic<int> latency { 0 };
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> currentGainReductionDb { 0.0f };
};

//==============================================================================
CompressorRack::CompressorRack()
    : impl (std::make_unique<Impl>())
{
}

CompressorRack::~CompressorRack() = default;

void CompressorRack::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    impl->prepare (sampleRate, maximumBlockSize, numChannels);
}

void CompressorRack::reset()
{
    impl->reset();
}

void CompressorRack::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain,
                              const Parameters& parameters)
{
    impl->process (buffer, sidechain, parameters);
}

int CompressorRack::getLatencySamples() const noexcept
{
    return impl->latency.load (std::memory_order_relaxed);
}

float CompressorRack::getGainReductionDb() const noexcept
{
    return impl->gainReductionDb.load (std::memory_order_relaxed);
}

float CompressorRack::getCurrentGainReductionDb() const noexcept
{
    return impl->currentGainReductionDb.load (std::memory_order_relaxed);
}

float CompressorRack::tubeGainReductionDb (float levelDb, float thresholdDb, float ratio, float limitDb)
{
    return tubeStaticReductionDb (finiteOr (levelDb, -120.0f), tubeThresholdDb (thresholdDb), tubeRatioTerm (ratio),
                            finiteOr (limitDb, 30.0f));
}

} // namespace slvx4820::dsp
