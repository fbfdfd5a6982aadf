#include "dsp/CompressorRack.h"

#include "dsp/CompressorRackEngines.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <vector>

namespace slvx4820::dsp
{
namespace
{

using namespace rackdetail;

/** A character below this share restarts from cleared state when it is asked for again. */
constexpr float silentWeight = 1.0e-4f;

/** An engine is worth running while its share of the output is above this. */
constexpr float audibleWeight = 1.0e-5f;

/** A soft knee of width kneeDb around 0 dB of overshoot. */
inline double kneeDb (double overshootDb, double kneeWidthDb) noexcept
{
    if (kneeWidthDb <= 1.0e-4)
        return std::max (overshootDb, 0.0);

    const auto half = 0.5 * kneeWidthDb;

    if (overshootDb <= -half)
        return 0.0;

    if (overshootDb >= half)
        return overshootDb;

    const auto x = overshootDb + half;
    return x * x / (2.0 * kneeWidthDb);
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

/** log2 of a positive, normal, finite float, rounded to float: the mantissa is folded into
    sqrt(1/2)..sqrt(2) and its logarithm summed as 2 atanh ((m - 1) / (m + 1)) in double, whose
    error (below 1e-13) vanishes in the rounding. It gives the library's log2f (within its own
    rounding error of under one float step) inline, without the call; three detectors ask for
    it every sample. */
inline float log2OfNormalFloat (float x) noexcept
{
    const auto bits = std::bit_cast<std::uint32_t> (x);
    auto exponent = static_cast<int> (bits >> 23) - 127;
    auto mantissa = static_cast<double> (std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u));

    if (mantissa > 1.4142135623730951)
    {
        mantissa *= 0.5;
        ++exponent;
    }

    const auto t = (mantissa - 1.0) / (mantissa + 1.0);
    const auto t2 = t * t;
    const auto series =
        1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0 + t2 * (1.0 / 11.0 + t2 * (1.0 / 13.0 + t2 * (1.0 / 15.0)))))));
    constexpr auto twoOverLn2 = 2.8853900817779268; // 2 / ln (2)
    return static_cast<float> (static_cast<double> (exponent) + twoOverLn2 * t * series);
}

/** Level in dB of a linear detector value, with a floor of -120 dB. */
inline double levelDb (double linear, double silentDb) noexcept
{
    if (! (linear > 1.0e-6) || ! std::isfinite (linear))
        return silentDb;

    // 20 * log10 (x), through a float log2: the reading needs no more precision than that, only
    // the detector states do. Above 1e-6 the float is always normal; above the float range the
    // library's infinity is kept.
    const auto x = static_cast<float> (linear);
    const auto log2x = std::isfinite (x) ? log2OfNormalFloat (x) : std::log2 (x);
    return std::max (6.020599913279624 * static_cast<double> (log2x), -120.0);
}

/** A one-pole coefficient that is only worked out again when its time changes: most times only
    move while a control glides. */
struct CachedCoefficient
{
    double get (double timeMs, double sampleRate) noexcept
    {
        if (timeMs != lastTimeMs)
        {
            lastTimeMs = timeMs;
            value = coefficientForMs (timeMs, sampleRate);
        }

        return value;
    }

    double lastTimeMs = -1.0, value = 1.0;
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
        releaseScale = fetReleaseScale (ratio);
    }

    double lastRatio = -1.0, slope = 0.0, kneeWidthDb = 0.0, releaseScale = 1.0;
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
/** A multichannel delay of a fixed whole number of samples. Write every channel of a sample with
    push, then call advance once. */
struct FixedDelay
{
    void prepare (int channels, int newDelaySamples)
    {
        numChannels = channels < 2 ? 1 : 2;
        delaySamples = std::max (0, newDelaySamples);
        length = delaySamples + 1;

        if (ring.getNumChannels() != numChannels || ring.getNumSamples() != length)
            ring.setSize (numChannels, length);

        for (int c = 0; c < 2; ++c)
            channelData[(size_t) c] = ring.getWritePointer (std::min (c, numChannels - 1));

        clear();
    }

    void clear() noexcept
    {
        // Written through raw pointers, the ring's own "is clear" flag is not to be trusted.
        for (int c = 0; c < ring.getNumChannels(); ++c)
            std::fill (ring.getWritePointer (c), ring.getWritePointer (c) + ring.getNumSamples(), 0.0f);

        writeIndex = 0;
    }

    /** Returns the sample written delaySamples pushes ago on this channel (0 or 1; a channel the
        delay was not prepared for shares the last prepared one). */
    float push (int channel, float x) noexcept
    {
        if (delaySamples == 0)
            return x;

        auto* data = channelData[(size_t) channel];
        const auto readIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;
        const auto delayed = data[readIndex];
        data[writeIndex] = x;
        return delayed;
    }

    void advance() noexcept
    {
        if (delaySamples > 0)
            writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;
    }

    juce::AudioBuffer<float> ring;
    std::array<float*, 2> channelData {};
    int numChannels = 1, delaySamples = 0, length = 1, writeIndex = 0;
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
        double envelope = 0.0, programMemory = 0.0, gainReductionDb = 0.0;
        CachedCoefficient envelopeAttack, envelopeRelease, programRelease, attack;
        FetRatioTerms ratioTerms;
    };

    struct TubeDetector
    {
        std::array<double, 2> meanSquare {};
        double programMemory = 0.0, gainReductionDb = 0.0;
        CachedCoefficient programAttack, programRelease, attack;
    };

    struct VcaDetector
    {
        std::array<double, 2> fastMeanSquare {}, slowMeanSquare {};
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

        for (auto* scratch : { &inputCopy, &dry, &delayedKey, &fetOutput, &tubeOutput, &vcaOutput })
            scratch->setSize (channels, maximumBlock);

        for (size_t a = 0; a < controlArrays.size(); ++a)
            controlArrays[a].assign (static_cast<size_t> (maximumBlock), controlArrayInitialValues[a]);

        const auto delaySamples = getLatency();
        dryDelay.prepare (channels, delaySamples);
        keyDelay.prepare (channels, delaySamples);
        vcaDelay.prepare (channels, delaySamples);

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

        keyLowPass = {};
        fetDetector = {};
        tubeDetector = {};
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
        for (auto* scratch : { &inputCopy, &dry, &delayedKey, &fetOutput, &tubeOutput, &vcaOutput })
            scratch->clear (0, count);

        for (int c = 0; c < ch; ++c)
        {
            const auto* source = buffer.getReadPointer (c, offset);
            auto* destination = inputCopy.getWritePointer (c);

            for (int j = 0; j < count; ++j)
                destination[j] = sanitiseSample (source[j]);
        }

        runControlPath (sidechain, autoRelease, ch, offset, count);
        runVcaPath (ch, count);

        if (engineRuns (fetIndex))
            fetEngine.process (inputCopy, ch, controlArrays[fetReduction].data(), fetOutput, count);

        if (engineRuns (tubeIndex))
            tubeEngine.process (inputCopy, ch, controlArrays[tubeReduction].data(), tubeOutput, count);

        mixOutput (buffer, ch, offset, count);
    }

    /** The key road, the delayed dry and key signals, the three detectors and the per-sample
        control arrays. */
    void runControlPath (const juce::AudioBuffer<float>* sidechain, bool autoRelease, int ch, int offset,
                         int count) noexcept
    {
        const auto rate = static_cast<float> (sampleRate);
        const auto sidechainSamples = sidechain != nullptr ? sidechain->getNumSamples() : 0;
        std::array<const float*, 2> input {}, keySource {};
        std::array<float*, 2> dryOut {}, keyOut {};

        for (int c = 0; c < ch; ++c)
        {
            input[(size_t) c] = inputCopy.getReadPointer (c);
            dryOut[(size_t) c] = dry.getWritePointer (c);
            keyOut[(size_t) c] = delayedKey.getWritePointer (c);

            // A sidechain with fewer channels than the input keys every channel from its last one.
            if (sidechain != nullptr)
                keySource[(size_t) c] = sidechain->getReadPointer (std::min (c, sidechain->getNumChannels() - 1));
        }

        auto* fetReductionDb = controlArrays[fetReduction].data();
        auto* tubeReductionDb = controlArrays[tubeReduction].data();
        auto* vcaReductionDb = controlArrays[vcaReduction].data();
        auto* makeupGains = controlArrays[makeupGain].data();
        auto* mixAmounts = controlArrays[mixAmount].data();
        auto* enabledAmounts = controlArrays[enabledAmount].data();
        auto* keyListenAmounts = controlArrays[keyListenAmount].data();

        // A smoother at rest gives the same value on every step without changing, so over a
        // sub-block where all of them rest one step serves every sample.
        const auto steady = smoothersAtRest();
        auto values = steady ? nextControlValues() : ControlValues {};

        for (int j = 0; j < count; ++j)
        {
            if (! steady)
                values = nextControlValues();

            const auto e = values.controls[externalKeyControl];
            const auto g = values.controls[keyGainControl];
            const auto f = values.controls[keyHighPassFrequencyControl];
            const auto h = values.controls[keyHighPassOnControl];
            const auto threshold = values.controls[thresholdControl];
            const auto makeup = values.controls[makeupControl];
            const auto mix = values.controls[mixControl];
            const auto enabled = values.controls[enabledControl];
            const auto keyListen = values.controls[keyListenControl];

            if (f != lastKeyHighPassHz)
            {
                lastKeyHighPassHz = f;
                keyHighPassCoefficient =
                    onePoleCoefficient (static_cast<double> (static_cast<float> (twoPi) * f / rate));
            }

            std::array<float, 2> key {};

            for (int c = 0; c < ch; ++c)
            {
                const auto x = input[(size_t) c][j];
                auto s = x;

                if (sidechain != nullptr)
                    s = offset + j < sidechainSamples ? sanitiseSample (keySource[(size_t) c][offset + j]) : 0.0f;

                const auto k0 = (x + (s - x) * e) * g;
                auto& lp = keyLowPass[(size_t) c];
                lp += (k0 - lp) * (1.0 - keyHighPassCoefficient);

                if (! std::isfinite (lp))
                    lp = 0.0;

                key[(size_t) c] = sanitiseSample (static_cast<float> (k0 - h * lp));

                // Both delays only ever hold sanitised audio, so what comes out needs no second check.
                dryOut[(size_t) c][j] = dryDelay.push (c, x);
                keyOut[(size_t) c][j] = keyDelay.push (c, key[(size_t) c]);
            }

            dryDelay.advance();
            keyDelay.advance();

            const auto& modeValues = values.modes;
            const auto keyPeak = ch > 1 ? std::max (std::abs (key[0]), std::abs (key[1])) : std::abs (key[0]);
            const auto& fet = modeValues[fetIndex];
            const auto& tube = modeValues[tubeIndex];
            const auto& vca = modeValues[vcaIndex];

            fetReductionDb[j] =
                updateFetDetector (keyPeak, threshold, fet[ratioControl], fet[attackControl], fet[releaseControl]);
            tubeReductionDb[j] =
                updateTubeDetector (key, ch, threshold, tube[ratioControl], tube[attackControl], tube[releaseControl]);
            vcaReductionDb[j] = updateVcaDetector (key, ch, threshold, vca[ratioControl], vca[attackControl],
                                                   vca[releaseControl], autoRelease);

            if (makeup != lastMakeupDb)
            {
                lastMakeupDb = makeup;
                makeupLinear = decibelsToGainLimited (makeup);
            }

            makeupGains[j] = makeupLinear;
            mixAmounts[j] = mix;
            enabledAmounts[j] = enabled;
            keyListenAmounts[j] = keyListen;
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

    //==============================================================================
    double coefficient (double timeMs) const noexcept { return coefficientForMs (timeMs, detectorRate); }

    /** Peak detector with a program-dependent release; returns the smoothed reduction in dB. */
    float updateFetDetector (float level, float thresholdDb, float ratio, float attackMs, float releaseMs) noexcept
    {
        auto& d = fetDetector;
        const auto attack = static_cast<double> (attackMs);
        const auto release = static_cast<double> (releaseMs);

        const auto envelopeCoefficient = d.envelope < level
                                           ? d.envelopeAttack.get (std::max (0.42 * attack, 0.01), detectorRate)
                                           : d.envelopeRelease.get (std::max (0.48 * release, 12.0), detectorRate);
        d.envelope = envelopeCoefficient * d.envelope + (1.0 - envelopeCoefficient) * level;

        // The FET detector reads 1.6 dB low.
        const auto levelDbValue =
            d.envelope > 1.0e-6 && std::isfinite (d.envelope) ? levelDb (d.envelope, -120.0) - 1.6 : -121.6;
        const auto r = std::max (finiteOr (static_cast<double> (ratio), 1.0), 1.0);
        d.ratioTerms.update (r);
        auto staticReduction = 0.0;

        if (r > 1.0001 && levelDbValue > -119.0)
            staticReduction =
                d.ratioTerms.slope * kneeDb (levelDbValue - usableThresholdDb (thresholdDb), d.ratioTerms.kneeWidthDb);

        staticReduction = std::clamp (finiteOr (staticReduction, 0.0), 0.0, 30.0);

        const auto programTarget = std::clamp (staticReduction / 18.0, 0.0, 1.0);
        const auto programCoefficient = d.programMemory < programTarget
                                          ? baseRate.ms70
                                          : d.programRelease.get (3.0 * release + 160.0, detectorRate);
        d.programMemory = programCoefficient * d.programMemory + (1.0 - programCoefficient) * programTarget;

        double c;

        if (d.gainReductionDb >= staticReduction)
        {
            const auto y = std::clamp (d.gainReductionDb / 18.0, 0.0, 1.0);
            c = coefficient (release * d.ratioTerms.releaseScale * (2.35 - 1.9 * y)
                             * (1.0 + 1.65 * d.programMemory * (1.0 - y)));
        }
        else
        {
            c = d.attack.get (attack, detectorRate);
        }

        d.gainReductionDb = c * d.gainReductionDb + (1.0 - c) * staticReduction;

        d.envelope = std::max (finiteOr (d.envelope, 0.0), 0.0);
        d.programMemory = std::clamp (finiteOr (d.programMemory, 0.0), 0.0, 1.0);
        d.gainReductionDb = std::clamp (finiteOr (d.gainReductionDb, 0.0), 0.0, 30.0);
        return static_cast<float> (d.gainReductionDb);
    }

    /** RMS detector with a peak floor, a program-dependent ratio and release. */
    float updateTubeDetector (const std::array<float, 2>& key, int numChannels, float thresholdDb, float ratio,
                              float attackMs, float releaseMs) noexcept
    {
        auto& d = tubeDetector;
        auto levelDbValue = -117.6;

        if (numChannels > 0)
        {
            auto highest = 0.0;

            for (int i = 0; i < std::min (numChannels, 2); ++i)
            {
                const auto x = static_cast<double> (key[(size_t) i]);
                auto& meanSquare = d.meanSquare[(size_t) i];
                meanSquare = baseRate.ms8 * meanSquare + (1.0 - baseRate.ms8) * x * x;

                if (! std::isfinite (meanSquare) || meanSquare < 0.0)
                    meanSquare = 0.0;

                highest = std::max (highest, std::max (0.32 * std::abs (x), std::sqrt (meanSquare)));
            }

            // The TUBE detector reads 2.4 dB high.
            if (highest > 1.0e-6 && std::isfinite (highest))
                levelDbValue = levelDb (highest, -120.0) + 2.4;
        }

        const auto staticReduction = static_cast<double> (
            CompressorRack::tubeGainReductionDb (static_cast<float> (levelDbValue), thresholdDb, ratio, 30.0f));
        const auto release = static_cast<double> (releaseMs);

        const auto programTarget = std::clamp (std::max (d.gainReductionDb, staticReduction) / 16.0, 0.0, 1.0);
        const auto programCoefficient = programTarget > d.programMemory
                                          ? d.programAttack.get (std::max (0.35 * release, 40.0), detectorRate)
                                          : d.programRelease.get (3.2 * release, detectorRate);
        d.programMemory = programCoefficient * d.programMemory + (1.0 - programCoefficient) * programTarget;

        double c;

        if (d.gainReductionDb >= staticReduction)
        {
            const auto y = std::clamp (d.gainReductionDb / 15.0, 0.0, 1.0);
            c = coefficient (release * (2.15 - 1.57 * y) * (1.0 + 1.45 * d.programMemory * (1.0 - y)));
        }
        else
        {
            c = d.attack.get (static_cast<double> (attackMs), detectorRate);
        }

        d.gainReductionDb = c * d.gainReductionDb + (1.0 - c) * staticReduction;

        d.programMemory = std::clamp (finiteOr (d.programMemory, 0.0), 0.0, 1.0);
        d.gainReductionDb = std::clamp (finiteOr (d.gainReductionDb, 0.0), 0.0, 30.0);
        return static_cast<float> (d.gainReductionDb);
    }

    /** Crest-weighted RMS/peak detector with an optional program-dependent release; the gain
        reduction follows the detected level directly. */
    float updateVcaDetector (const std::array<float, 2>& key, int numChannels, float thresholdDb, float ratio,
                             float attackMs, float releaseMs, bool autoRelease) noexcept
    {
        auto& d = vcaDetector;
        auto level = 0.0;

        for (int i = 0; i < std::min (numChannels, 2); ++i)
        {
            const auto x = static_cast<double> (key[(size_t) i]);
            const auto absX = std::abs (x);
            auto& fast = d.fastMeanSquare[(size_t) i];
            auto& slow = d.slowMeanSquare[(size_t) i];
            fast = baseRate.ms10 * fast + (1.0 - baseRate.ms10) * x * x;
            slow = baseRate.ms72 * slow + (1.0 - baseRate.ms72) * x * x;

            if (! std::isfinite (fast) || fast < 0.0)
                fast = 0.0;

            if (! std::isfinite (slow) || slow < 0.0)
                slow = 0.0;

            const auto rmsFast = fast > 0.0 ? std::sqrt (fast) : 0.0;
            const auto rmsSlow = slow > 0.0 ? std::sqrt (slow) : 0.0;
            const auto m = std::max (rmsFast, 1.0e-6);
            const auto inverseM = 1.0 / m;

            // Peaky material (high crest factor against the fast RMS, or a burst against the slow
            // RMS) leans the detector towards the peak.
            const auto crest = std::clamp ((absX * inverseM - 1.6) / 5.4, 0.0, 1.0);
            const auto burst = rmsSlow * inverseM < 0.12 ? 3.2318842 : (m / rmsSlow - 0.9) / 2.3;
            const auto weight = burst < 0.0 ? 0.13 : 0.13 + 0.11 * std::min (burst, 1.0);
            const auto peakShare = 0.44 + crest * weight;

            level = std::max ({ level, peakShare * absX + (1.0 - peakShare) * rmsFast, 0.88 * rmsSlow, rmsFast });
        }

        auto fastCoefficient = baseRate.ms60;

        if (level > d.fastEnvelope)
            fastCoefficient = d.attack.get (static_cast<double> (attackMs), detectorRate);
        else if (! autoRelease)
            fastCoefficient = d.release.get (static_cast<double> (releaseMs), detectorRate);
        d.fastEnvelope = fastCoefficient * d.fastEnvelope + (1.0 - fastCoefficient) * level;

        const auto slowCoefficient = level > d.slowEnvelope ? baseRate.ms250 : baseRate.ms1200;
        d.slowEnvelope = slowCoefficient * d.slowEnvelope + (1.0 - slowCoefficient) * level;

        const auto detected = autoRelease ? std::max (0.94 * d.slowEnvelope, d.fastEnvelope) : d.fastEnvelope;
        const auto levelDbValue = levelDb (detected, -120.0);
        const auto r = std::max (finiteOr (static_cast<double> (ratio), 1.0), 1.0);
        auto reduction = 0.0;

        if (r > 1.0001 && levelDbValue > -119.0)
            reduction = (1.0 - 1.0 / r) * kneeDb (levelDbValue - usableThresholdDb (thresholdDb), 8.0);

        d.gainReductionDb = std::clamp (finiteOr (reduction, 0.0), 0.0, 30.0);
        d.fastEnvelope = std::max (finiteOr (d.fastEnvelope, 0.0), 0.0);
        d.slowEnvelope = std::clamp (finiteOr (d.slowEnvelope, 0.0), 0.0, 1.0);
        return static_cast<float> (d.gainReductionDb);
    }

    //==============================================================================
    /** The VCA character: a clean gain at the base rate, delayed to the rack's latency. */
    void runVcaPath (int ch, int count) noexcept
    {
        const auto* reduction = controlArrays[vcaReduction].data();
        std::array<const float*, 2> input {};
        std::array<float*, 2> output {};

        for (int c = 0; c < ch; ++c)
        {
            input[(size_t) c] = inputCopy.getReadPointer (c);
            output[(size_t) c] = vcaOutput.getWritePointer (c);
        }

        for (int j = 0; j < count; ++j)
        {
            const auto gain = decibelsToGainLimited (-finiteOr (reduction[j], 0.0f));

            // The delay holds sanitised samples only (and passes them straight on at latency 0).
            for (int c = 0; c < ch; ++c)
                output[(size_t) c][j] = vcaDelay.push (c, sanitiseSample (input[(size_t) c][j] * gain));

            vcaDelay.advance();
        }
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
            vca[(size_t) c] = vcaOutput.getReadPointer (c);
            dryData[(size_t) c] = dry.getReadPointer (c);
            keyData[(size_t) c] = delayedKey.getReadPointer (c);
            out[(size_t) c] = buffer.getWritePointer (c, offset);
        }

        for (int j = 0; j < count; ++j)
        {
            const auto& w = advanceCrossfade();
            const auto reduction =
                (fetReductionDb[j] * w[fetIndex] + tubeReductionDb[j] * w[tubeIndex] + vcaReductionDb[j] * w[vcaIndex])
                * enabled[j];
            callPeakReductionDb = std::max (callPeakReductionDb, reduction);
            lastReductionDb = reduction;

            const auto blend = mix[j] * enabled[j];

            for (size_t c = 0; c < (size_t) ch; ++c)
            {
                const auto d = dryData[c][j];
                const auto wet =
                    (fet[c][j] * w[fetIndex] + tube[c][j] * w[tubeIndex] + vca[c][j] * w[vcaIndex]) * makeup[j];
                auto o = d + (wet - d) * blend;
                o += (keyData[c][j] - o) * keyListen[j];
                out[c][j] = sanitiseSample (o);
            }
        }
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

    std::array<double, 2> keyLowPass {};
    float lastKeyHighPassHz = -1.0f;
    double keyHighPassCoefficient = 1.0;
    float lastMakeupDb = 0.0f, makeupLinear = 1.0f;

    FetDetector fetDetector;
    TubeDetector tubeDetector;
    VcaDetector vcaDetector;

    FetEngine fetEngine;
    TubeEngine tubeEngine;
    FixedDelay dryDelay, keyDelay, vcaDelay;
    juce::AudioBuffer<float> inputCopy, dry, delayedKey, fetOutput, tubeOutput, vcaOutput;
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
    levelDb = finiteOr (levelDb, -120.0f);
    ratio = finiteOr (ratio, 3.0f);
    limitDb = finiteOr (limitDb, 30.0f);

    if (levelDb <= -119.0f)
        return 0.0f;

    const auto threshold = std::clamp (finiteOr (thresholdDb, -18.0f), -120.0f, 24.0f);
    const auto overshoot = static_cast<float> (kneeDb (static_cast<double> (levelDb - threshold), 6.0));

    auto e = overshoot / 9.0f;

    if (! std::isfinite (e) || e < 0.0f)
        e = 0.0f;

    // The effective ratio rises from 1 towards the set ratio as the overshoot grows.
    const auto p = onePoleCoefficient (e);
    const auto k = ratio < 1.2f ? 0.200000048f : std::min (ratio, 20.0f) - 1.0f;
    const auto result = overshoot * (1.0f - 1.0f / (1.0f + k * (1.0f - p)));
    return std::isfinite (result) ? std::clamp (result, 0.0f, std::max (limitDb, 0.0f)) : 0.0f;
}

} // namespace slvx4820::dsp
