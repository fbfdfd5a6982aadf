// The rack's control path, run once per sub-block before the gain elements: the control
// smoothers' steps, the key road (input or sidechain, key gain and high-pass, into the key delay)
// and the three detectors with their gain computers, which fill the per-sample control arrays.
// The FET and TUBE releases run side by side (CompressorRackReleases.h).

#include "dsp/CompressorRack.h"

#include "dsp/CompressorRackImpl.h"
#include "dsp/CpuDispatch.h"
#include "dsp/FloatLanes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace slvx4820::dsp
{
namespace
{

using namespace rackdetail;
using lanes::Doubles;

/** a where the condition holds, else b, picked by a comparison mask rather than by a branch: the
    attack or release choices follow the signal from sample to sample, which no branch predictor
    guesses. */
inline double choose (bool condition, double a, double b) noexcept
{
    return condition ? a : b;
}

/** A mean square that is not finite or below 0 restarts from 0, lane by lane. */
inline Doubles usableMeanSquare (Doubles x) noexcept { return lanes::finiteNonNegativeOrZero (x); }

} // namespace

//==============================================================================
/** The key road, the delayed dry and key signals, the three detectors and the per-sample
    control arrays (the VCA reduction from vcaFirst on). */
SLVX4820_AVX2_FMA_CLONES
void CompressorRack::Impl::runControlPath (const juce::AudioBuffer<float>* sidechain, bool autoRelease, int ch,
                                           int offset, int count, int vcaFirst) noexcept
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
            const auto keyPeak =
                ch > 1 ? lanes::maxWithoutBranch (std::abs (key[0]), std::abs (key[1])) : std::abs (key[0]);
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
            chunk.vcaChannelLevels[n] =
                vcaLevel (chunk.keys[n], chunk.vcaFastMeanSquares[n], chunk.vcaSlowMeanSquares[n], ch);
        }

        for (int i = 0; i < length; ++i)
        {
            const auto& settings = steady ? steadySettings : chunk.settings[(size_t) i];
            chunk.levels[vcaIndex][(size_t) i] =
                advanceVcaEnvelopes (chunk.vcaChannelLevels[(size_t) i], settings, autoRelease);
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
            const auto smoothed = releases.advance (staticReduction, settings.releases);
            controlArrays[fetReduction][j] = static_cast<float> (smoothed[0]);
            controlArrays[tubeReduction][j] = static_cast<float> (smoothed[1]);

            if (static_cast<int> (j) >= vcaFirst)
                controlArrays[vcaReduction][j] = updateVcaReduction (chunk.levelsDb[vcaIndex][(size_t) i], settings);
        }
    }
}

inline CompressorRack::Impl::ControlValues CompressorRack::Impl::nextControlValues() noexcept
{
    ControlValues values;

    for (size_t k = 0; k < controls.size(); ++k)
        values.controls[k] = controls[k].next();

    for (size_t m = 0; m < modeSmoothers.size(); ++m)
        for (size_t k = 0; k < modeSmoothers[m].size(); ++k)
            values.modes[m][k] = modeSmoothers[m][k].next();

    return values;
}

inline bool CompressorRack::Impl::smoothersAtRest() const noexcept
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

inline CompressorRack::Impl::DetectorSettings CompressorRack::Impl::detectorSettings (const ControlValues& values) noexcept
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
    auto& r = s.releases;
    r.programAttack = Doubles { baseRate.ms70,
                                tubeDetector.programAttack.get (std::max (0.35 * tubeReleaseMs, 40.0), detectorRate) };
    r.programRelease = Doubles { fetDetector.programRelease.get (3.0 * fetReleaseMs + 160.0, detectorRate),
                                 tubeDetector.programRelease.get (3.2 * tubeReleaseMs, detectorRate) };
    r.attack = Doubles { fetDetector.attack.get (fetAttackMs, detectorRate),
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
    r.releaseSamples = Doubles { samplesForMs (fetReleaseMs * fetDetector.ratioTerms.releaseScale, detectorRate),
                                 samplesForMs (tubeReleaseMs, detectorRate) };
    return s;
}

/** The key of sample j of the sub-block, channel c in lane c (lane 1 is 0 for a mono key):
    the input or the sidechain blended by the external-key control, its gain and the optional
    high-pass; written into the key delay. Both channels run side by side, each lane through
    exactly the scalar steps. */
inline lanes::Floats CompressorRack::Impl::runKeyRoad (const KeyRoad& road, const ControlValues& values,
                                                       const juce::AudioBuffer<float>* sidechain, int sidechainSamples,
                                                       int ch, int offset, int j) noexcept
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
inline void CompressorRack::Impl::writeControlArrays (const ControlValues& values, int first, int count) noexcept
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

/** FET, first half: the peak envelope, whose level the caller reads in dB. */
inline double CompressorRack::Impl::measureFetLevel (float level, const DetectorSettings& s) noexcept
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
inline double CompressorRack::Impl::fetStaticReduction (double envelope, double envelopeDb,
                                                        const DetectorSettings& s) noexcept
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
inline Doubles CompressorRack::Impl::advanceTubeMeanSquare (Doubles x, int numChannels) noexcept
{
    auto& d = tubeDetector;
    const auto meanSquare = usableMeanSquare (baseRate.ms8 * d.meanSquare + (1.0 - baseRate.ms8) * x * x);
    d.meanSquare = numChannels > 1 ? meanSquare : Doubles { meanSquare[0], d.meanSquare[1] };
    return meanSquare;
}

/** The TUBE level of a sample: the RMS with a peak floor, the louder channel; the caller reads
    it in dB. */
inline double CompressorRack::Impl::tubeLevel (Doubles x, Doubles meanSquare, int numChannels) noexcept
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
inline void CompressorRack::Impl::tubeStaticReductions (DetectorChunk& chunk, int first, int length,
                                                        const DetectorSettings* settings) noexcept
{
    lanes::Floats levelsDbValue, thresholds, ratioTerms;

    for (int k = 0; k < 4; ++k)
    {
        const auto n = (size_t) (first + k);
        const auto highest = chunk.levels[tubeIndex][n];
        const auto& s = settings != nullptr ? *settings : chunk.settings[(size_t) std::min (first + k, length - 1)];

        // The TUBE detector reads 2.4 dB high.
        const auto readable = highest > 1.0e-6 && std::isfinite (highest);
        levelsDbValue[k] = static_cast<float> (readable ? chunk.levelsDb[tubeIndex][n] + 2.4 : -117.6);
        thresholds[k] = s.tubeThresholdDb;
        ratioTerms[k] = s.tubeRatioTerm;
    }

    lanes::store (chunk.tubeStaticReductions.data() + first, tubeStaticReductionsDb (levelsDbValue, thresholds, ratioTerms));
}

/** VCA, first half: the fast and slow mean squares of each key channel (both at once; a mono
    key leaves the second lanes' state as it was). */
inline void CompressorRack::Impl::advanceVcaMeanSquares (Doubles x, int numChannels, Doubles& fast, Doubles& slow) noexcept
{
    auto& d = vcaDetector;
    fast = usableMeanSquare (baseRate.ms10 * d.fastMeanSquare + (1.0 - baseRate.ms10) * x * x);
    slow = usableMeanSquare (baseRate.ms72 * d.slowMeanSquare + (1.0 - baseRate.ms72) * x * x);
    d.fastMeanSquare = numChannels > 1 ? fast : Doubles { fast[0], d.fastMeanSquare[1] };
    d.slowMeanSquare = numChannels > 1 ? slow : Doubles { slow[0], d.slowMeanSquare[1] };
}

/** The VCA's crest-weighted RMS/peak level of a sample, the louder channel. */
inline double CompressorRack::Impl::vcaLevel (Doubles x, Doubles fast, Doubles slow, int numChannels) noexcept
{
    const auto absX = lanes::abs (x);
    const auto rmsFast = lanes::sqrt (fast); // the root of a usable mean square of 0 is 0
    const auto rmsSlow = lanes::sqrt (slow);
    const auto m = lanes::max (rmsFast, lanes::splat (1.0e-6));
    const auto inverseM = 1.0 / m;

    // Peaky material (high crest factor against the fast RMS, or a burst against the slow
    // RMS) leans the detector towards the peak.
    const auto crest =
        lanes::min (lanes::max ((absX * inverseM - 1.6) * (1.0 / 5.4), lanes::splat (0.0)), lanes::splat (1.0));
    const auto burst =
        lanes::select (rmsSlow * inverseM < 0.12, lanes::splat (3.2318842), (m / rmsSlow - 0.9) * (1.0 / 2.3));
    const auto weight =
        lanes::select (burst < 0.0, lanes::splat (0.13), 0.13 + 0.11 * lanes::min (burst, lanes::splat (1.0)));
    const auto peakShare = 0.44 + crest * weight;
    const auto channelLevel =
        lanes::max (lanes::max (peakShare * absX + (1.0 - peakShare) * rmsFast, 0.88 * rmsSlow), rmsFast);
    auto level = lanes::maxWithoutBranch (0.0, channelLevel[0]);

    if (numChannels > 1)
        level = lanes::maxWithoutBranch (level, channelLevel[1]);

    return level;
}

/** The VCA's envelopes of the level, with an optional program-dependent release; returns the
    detected level. */
inline double CompressorRack::Impl::advanceVcaEnvelopes (double level, const DetectorSettings& s, bool autoRelease) noexcept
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
inline float CompressorRack::Impl::updateVcaReduction (double levelDbValue, const DetectorSettings& s) noexcept
{
    auto& d = vcaDetector;
    auto reduction = 0.0;

    if (s.vcaRatio > 1.0001 && levelDbValue > -119.0)
        reduction = s.vcaSlope * kneeDb (levelDbValue - s.thresholdDb, 8.0, 0.5 / 8.0);

    d.gainReductionDb = std::clamp (finiteOr (reduction, 0.0), 0.0, 30.0);
    return static_cast<float> (d.gainReductionDb);
}

//==============================================================================
float CompressorRack::tubeGainReductionDb (float levelDb, float thresholdDb, float ratio, float limitDb)
{
    return tubeStaticReductionDb (finiteOr (levelDb, -120.0f), tubeThresholdDb (thresholdDb), tubeRatioTerm (ratio),
                            finiteOr (limitDb, 30.0f));
}

} // namespace slvx4820::dsp
