// The rack itself: parameter sanitising, prepare and reset, the smoothers' targets, the order of
// a sub-block (control path, VCA path, FET and TUBE elements, mix), the character crossfade, the
// VCA gain path and the output mix with its meter; and the public face, which forwards to it.

#include "dsp/CompressorRack.h"

#include "dsp/CompressorRackImpl.h"
#include "dsp/CpuDispatch.h"
#include "dsp/FloatLanes.h"

#include <algorithm>
#include <array>
#include <atomic>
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
inline CompressorRack::Impl::Impl()
{
    configureSmoothers();
    snapSmoothersToInitialValues();
}

inline void CompressorRack::Impl::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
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

inline void CompressorRack::Impl::reset() noexcept
{
    fetEngine.reset();
    tubeEngine.reset();
    dryDelay.clear();
    keyDelay.clear();
    vcaDelay.clear();

    keyLowPass = Doubles {};
    fetDetector = {};
    tubeDetector = {};
    releases = {};
    vcaDetector = {};
    lastKeyHighPassHz = -1.0f;
    lastMakeupDb = 0.0f;
    makeupLinear = 1.0f;

    snapSmoothersToInitialValues();
    settleOnMode (Mode::FET);
    primed = false;
    gainReductionDb.store (0.0f, std::memory_order_relaxed);
}

inline void CompressorRack::Impl::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain,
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

inline void CompressorRack::Impl::setTargets (const Parameters& p, bool externalKeyAvailable, bool snap) noexcept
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

inline void CompressorRack::Impl::requestMode (Mode mode) noexcept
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
inline void CompressorRack::Impl::settleOnMode (Mode mode) noexcept
{
    targetMode = static_cast<Mode> (std::clamp (static_cast<int> (mode), 0, numModes - 1));
    weights = goalWeights();
    startWeights = weights;
    fadePosition = modeFadeLength;
    fading = false;
}

inline CompressorRack::Impl::Weights CompressorRack::Impl::goalWeights() const noexcept
{
    Weights goal {};
    goal[(size_t) targetMode] = 1.0f;
    return goal;
}

/** Moves the character crossfade on by one sample and returns the weights for that sample. */
inline const CompressorRack::Impl::Weights& CompressorRack::Impl::advanceCrossfade() noexcept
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

inline bool CompressorRack::Impl::engineRuns (int modeIndex) const noexcept
{
    return weights[(size_t) modeIndex] > audibleWeight
        || (fading && startWeights[(size_t) modeIndex] > audibleWeight)
        || static_cast<int> (targetMode) == modeIndex;
}

inline void CompressorRack::Impl::processSubBlock (juce::AudioBuffer<float>& buffer,
                                                   const juce::AudioBuffer<float>* sidechain, bool autoRelease, int ch,
                                                   int offset, int count) noexcept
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
inline int CompressorRack::Impl::firstVcaSampleNeeded (int count) const noexcept
{
    if (fading || targetMode == Mode::VCA)
        return 0;

    return std::max (0, count - vcaDelay.delaySamples);
}

/** The VCA character: a clean gain at the base rate, delayed to the rack's latency; samples
    first .. count - 1 of the sub-block. */
SLVX4820_AVX2_FMA_CLONES
inline void CompressorRack::Impl::runVcaPath (int ch, int first, int count) noexcept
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
inline void CompressorRack::Impl::mixOutput (juce::AudioBuffer<float>& buffer, int ch, int offset, int count) noexcept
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

    const auto meterSample = [&] (int j, const Weights& w)
    {
        lastReadingDb =
            (fetReductionDb[j] * w[fetIndex] + tubeReductionDb[j] * w[tubeIndex] + vcaReductionDb[j] * w[vcaIndex])
            * enabled[j];
        peakReductionDb = std::max (peakReductionDb, lastReadingDb);
    };

    // The blend before sanitising.
    const auto blendSample = [&] (size_t c, int j, const Weights& w)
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

inline void CompressorRack::Impl::configureSmoothers() noexcept
{
    for (auto& mode : modeSmoothers)
        for (auto& smoother : mode)
            smoother.configure (sampleRate, 20.0);

    for (size_t k = 0; k < controls.size(); ++k)
        controls[k].configure (sampleRate, controlLengthsMs[k]);
}

inline void CompressorRack::Impl::snapSmoothersToInitialValues() noexcept
{
    for (size_t m = 0; m < modeSmoothers.size(); ++m)
        for (size_t k = 0; k < modeSmoothers[m].size(); ++k)
            modeSmoothers[m][k].snap (modeInitialValues[m][k]);

    for (size_t k = 0; k < controls.size(); ++k)
        controls[k].snap (controlInitialValues[k]);
}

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

} // namespace slvx4820::dsp
