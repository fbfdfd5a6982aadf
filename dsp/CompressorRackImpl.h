#pragma once

// Internal to CompressorRack: its implementation object, shared by the files that hold its parts,
// and the small pieces it is made of (the control smoothers, the alignment delays, the cached
// coefficients). CompressorRack.cpp holds the rack itself, CompressorRackDetectors.cpp its control
// path, CompressorRackEngines.cpp the FET and TUBE gain elements. Nothing outside the rack uses
// this header.

#include "dsp/CompressorRack.h"
#include "dsp/CompressorRackCurves.h"
#include "dsp/CompressorRackEngines.h"
#include "dsp/CompressorRackReleases.h"
#include "dsp/FloatLanes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace slvx4820::dsp
{
namespace rackdetail
{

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

} // namespace rackdetail

//==============================================================================
struct CompressorRack::Impl
{
    using CachedCoefficient = rackdetail::CachedCoefficient;
    using Doubles = lanes::Doubles;
    using FetEngine = rackdetail::FetEngine;
    using FetRatioTerms = rackdetail::FetRatioTerms;
    using FixedDelay = rackdetail::FixedDelay;
    using ParamSmoother = rackdetail::ParamSmoother;
    using ReleaseLanes = rackdetail::ReleaseLanes;
    using ReleaseSettings = rackdetail::ReleaseSettings;
    using TubeEngine = rackdetail::TubeEngine;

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

    /** The share of each character in the output: FET, TUBE, VCA. */
    using Weights = std::array<float, numModes>;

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

    /** One step of every control smoother. */
    struct ControlValues
    {
        std::array<float, numControls> controls {};
        std::array<std::array<float, numModeControls>, numModes> modes {};
    };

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
        ReleaseSettings releases;
    };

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

    //==============================================================================
    // Every function but runControlPath is defined inline in the one file that calls it: the
    // compiler then weighs each for inlining as one written in the class, and the control path's
    // two compiled forms (the AVX2 one with fused multiply-adds) take the detectors' steps in.

    // The rack (CompressorRack.cpp): its lifecycle, the order of a sub-block, the character
    // crossfade, the VCA path and the mix.
    inline Impl();
    inline void prepare (double newSampleRate, int maximumBlockSize, int numChannels);
    inline void reset() noexcept;
    inline void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain,
                         const Parameters& parameters);
    inline void setTargets (const Parameters& p, bool externalKeyAvailable, bool snap) noexcept;
    inline void requestMode (Mode mode) noexcept;
    inline void settleOnMode (Mode mode) noexcept;
    inline Weights goalWeights() const noexcept;
    inline const Weights& advanceCrossfade() noexcept;
    inline bool engineRuns (int modeIndex) const noexcept;
    inline void processSubBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain,
                                 bool autoRelease, int ch, int offset, int count) noexcept;
    inline int firstVcaSampleNeeded (int count) const noexcept;
    inline void runVcaPath (int ch, int first, int count) noexcept;
    inline void mixOutput (juce::AudioBuffer<float>& buffer, int ch, int offset, int count) noexcept;
    inline void configureSmoothers() noexcept;
    inline void snapSmoothersToInitialValues() noexcept;
    int getLatency() const noexcept { return latency.load (std::memory_order_relaxed); }

    // The control path (CompressorRackDetectors.cpp): the control smoothers' steps, the key road
    // and the three detectors, which fill the control arrays of a sub-block.
    void runControlPath (const juce::AudioBuffer<float>* sidechain, bool autoRelease, int ch, int offset, int count,
                         int vcaFirst) noexcept;
    inline ControlValues nextControlValues() noexcept;
    inline bool smoothersAtRest() const noexcept;
    inline DetectorSettings detectorSettings (const ControlValues& values) noexcept;
    inline lanes::Floats runKeyRoad (const KeyRoad& road, const ControlValues& values,
                                     const juce::AudioBuffer<float>* sidechain, int sidechainSamples, int ch,
                                     int offset, int j) noexcept;
    inline void writeControlArrays (const ControlValues& values, int first, int count) noexcept;
    inline double measureFetLevel (float level, const DetectorSettings& s) noexcept;
    static inline double fetStaticReduction (double envelope, double envelopeDb, const DetectorSettings& s) noexcept;
    inline Doubles advanceTubeMeanSquare (Doubles x, int numChannels) noexcept;
    static inline double tubeLevel (Doubles x, Doubles meanSquare, int numChannels) noexcept;
    static inline void tubeStaticReductions (DetectorChunk& chunk, int first, int length,
                                             const DetectorSettings* settings) noexcept;
    inline void advanceVcaMeanSquares (Doubles x, int numChannels, Doubles& fast, Doubles& slow) noexcept;
    static inline double vcaLevel (Doubles x, Doubles fast, Doubles slow, int numChannels) noexcept;
    inline double advanceVcaEnvelopes (double level, const DetectorSettings& s, bool autoRelease) noexcept;
    inline float updateVcaReduction (double levelDbValue, const DetectorSettings& s) noexcept;

    //==============================================================================
    double sampleRate = 48000.0;
    int maximumBlock = 1;
    int channels = 1;
    int modeFadeLength = 1;
    bool prepared = false;
    bool primed = false;

    Mode targetMode = Mode::FET;
    Weights weights { 1.0f, 0.0f, 0.0f };
    Weights startWeights { 1.0f, 0.0f, 0.0f };
    Weights sampleWeights { 1.0f, 0.0f, 0.0f };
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
    ReleaseLanes releases;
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

} // namespace slvx4820::dsp
