#include "dsp/CompressorRackEngines.h"

#include "dsp/CpuDispatch.h"
#include "dsp/FloatLanes.h"

#include <bit>
#include <cstdint>

namespace slvx4820::dsp::rackdetail
{
namespace
{

using lanes::Doubles;
using lanes::Floats;

/** The divider ratio at the largest channel resistance: dividing by it makes the rest gain 1. */
constexpr float dividerAtRest = 0.630222678f;

float oversampledRate (double sampleRate) noexcept
{
    return static_cast<float> (std::max (2.0 * sampleRate, 1000.0));
}

/** A first-order DC blocker at 2 Hz for the given rate. */
float dcBlockerCoefficient (float rate) noexcept
{
    return std::exp (-2.0f * static_cast<float> (twoPi) / rate);
}

/** What drivePower looks up: with u = 2^e m (m in 1..2), u^3.15 = 2^(3.15 e) m^3.15, the first
    factor per binade and the second from a cubic Taylor polynomial around the centre of each
    128th of 1..2 (remainder below 2e-11 of the value). The polynomial's variable is the distance
    from the centre in units of m's last bit, 2^-23, an integer worked out from u's bits without a
    conversion of m; each term k carries the 2^(-23 k) that this takes, a power of two, so the sums
    round as they would with the distance itself. */
struct DrivePowerTable
{
    std::array<double, 128> binade {}; // by float exponent field 1..127 (u up to 1)
    alignas (64) std::array<std::array<double, 4>, 128> intervals {};

    static constexpr long double exponent = 3.15L;

    DrivePowerTable()
    {
        for (int field = 1; field < 128; ++field)
            binade[(size_t) field] = static_cast<double> (std::exp2 (exponent * (field - 127)));

        for (int i = 0; i < 128; ++i)
        {
            const auto centre = 1.0L + (i + 0.5L) / 128.0L;
            auto coefficient = 1.0L; // exponent choose k, built up term by term

            for (int k = 0; k < 4; ++k)
            {
                const auto term = static_cast<double> (coefficient * std::pow (centre, exponent - k));
                intervals[(size_t) i][(size_t) k] = std::ldexp (term, -23 * k);
                coefficient *= (exponent - k) / (k + 1);
            }
        }
    }
};

const DrivePowerTable drivePowerTable;

/** u^3.15 for a gate drive u of 0..1 (1 above; 0 at 0 and for subnormal u, whose power is far
    below the smallest float; NaN stays NaN). The divider's Newton steps wait on it four times per
    oversampled sample, so it is a table and a short polynomial in double, not a log and an
    exponential: correctly rounded to float but for rare ties, where log2f and exp2f in float
    carried about 1e-6 of relative error. */
inline float drivePower (float u) noexcept
{
    const auto x = std::min (u, 1.0f);

    if (! (x >= std::numeric_limits<float>::min()))
        return x == x ? 0.0f : x;

    const auto bits = std::bit_cast<std::uint32_t> (x);
    const auto& t = drivePowerTable.intervals[(bits >> 16) & 127];
    // The low 16 mantissa bits place m within its 128th; the centre is at 2^15.
    const auto d = static_cast<double> (static_cast<std::int32_t> (bits & 0xffffu) - 0x8000);
    const auto power = (t[0] + t[1] * d) + d * d * (t[2] + t[3] * d);
    return static_cast<float> (drivePowerTable.binade[bits >> 23] * power);
}

/** FET channel resistance in ohms for a normalised gate drive u. */
inline float fetChannelResistance (float u) noexcept
{
    return u < 0.0f ? 2222222.25f : 1.6e6f / (1420.0f * drivePower (u) + 0.72f);
}

/** The reciprocal of fetChannelResistance with the resistance held to 620 Ohm..2.2 MOhm, without
    its division: the divider solves for the conductance anyway. The scale is folded into one
    product and one sum, as the divider's Newton steps wait on this. */
inline float fetChannelConductance (float u) noexcept
{
    constexpr auto lowest = 1.0f / 2.2e6f, highest = 1.0f / 620.0f;
    return u < 0.0f ? lowest : std::clamp (drivePower (u) * (1420.0f / 1.6e6f) + (0.72f / 1.6e6f), lowest, highest);
}

inline float sanitiseReduction (float g) noexcept
{
    return std::isfinite (g) ? std::clamp (g, 0.0f, largestGainReductionDb) : 0.0f;
}

/** Pointers to the oversampled channels, so the per-sample loops can run channel-inner. A mono
    block repeats its channel, so that both lanes can always be read. */
std::array<float*, 2> channelPointers (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    std::array<float*, 2> data {};

    for (int c = 0; c < 2; ++c)
        data[(size_t) c] = block.getChannelPointer ((size_t) std::min (c, numChannels - 1));

    return data;
}

/** Two channels' DC blockers side by side, lane c holding channel c. */
struct DcBlockerLanes
{
    DcBlockerLanes (const DcBlocker& left, const DcBlocker& right) noexcept
        : x1 { left.x1, right.x1 }, y1 { left.y1, right.y1 }, coefficient (left.coefficient)
    {
    }

    /** Blocks x; an output that is not finite becomes 0. */
    Floats process (Floats x) noexcept
    {
        auto d = coefficient * y1 + (x - x1);
        d = lanes::select (lanes::isFinite (d), d, Floats {});
        x1 = x;
        y1 = d;
        return d;
    }

    void storeInto (DcBlocker& left, DcBlocker& right, int numChannels) const noexcept
    {
        left.x1 = x1[0];
        left.y1 = y1[0];

        if (numChannels > 1)
        {
            right.x1 = x1[1];
            right.y1 = y1[1];
        }
    }

    Floats x1, y1;
    float coefficient;
};

} // namespace

float fetDrivePower (float u) noexcept { return drivePower (u); }

//==============================================================================
// The divider: a 27 kOhm series resistor against the FET channel in parallel with 47 kOhm.
float fetDividerGain (float c) noexcept
{
    const auto u = c < 0.0f ? 0.0285714f : (std::min (c, 1.0f) * 2.14f - 2.38f + 2.45f) / 2.45f;
    const auto channel = fetChannelResistance (u);
    // 611.927734 is 620 Ohm in parallel with 47 kOhm.
    const auto parallel = channel < 620.0f ? 611.927734f : 1.0f / (1.0f / std::min (channel, 2.2e6f) + 2.12765954e-5f);
    return std::clamp (parallel / (parallel + 27000.0f) / dividerAtRest, 1.0e-5f, 1.0f);
}

void buildFetTables (FetTable& controlTable, FetTable& correctionTable)
{
    for (int i = 0; i < fetTableSize; ++i)
    {
        const auto reductionDb = static_cast<float> (i) * largestGainReductionDb / 512.0f;
        const auto target = i == 0 ? 1.0f : std::pow (10.0f, -reductionDb / 20.0f);
        auto lo = 0.0f, hi = 1.0f;

        // The divider's gain falls monotonically with the control, so bisection finds it.
        for (int iteration = 0; iteration < 18; ++iteration)
        {
            const auto mid = (lo + hi) * 0.5f;

            if (fetDividerGain (mid) > target)
                lo = mid;
            else
                hi = mid;
        }

        const auto control = (lo + hi) * 0.5f;
        const auto reached = std::clamp (fetDividerGain (control), 1.0e-5f, 1.0f);
        controlTable[(size_t) i] = control;
        correctionTable[(size_t) i] = target / std::max (reached, 1.0e-5f);
    }
}

//==============================================================================
void OversampledStage::prepare (int numChannels, int maximumBlockSize)
{
    channels = numChannels;
    maximumBlock = maximumBlockSize;

    oversampler.prepare (channels, maximumBlock);

    engineBuffer.setSize (channels, maximumBlock);
    controlRing.assign (controlDelay, 0.0f);
    control.assign (static_cast<size_t> (2 * maximumBlock), 0.0f);
}

void OversampledStage::reset() noexcept
{
    oversampler.reset();

    engineBuffer.clear();
    std::fill (controlRing.begin(), controlRing.end(), 0.0f);
    std::fill (control.begin(), control.end(), 0.0f);
    ringPosition = 0;
}

int OversampledStage::getLatencySamples() const noexcept
{
    return oversampler.getLatencySamples();
}

juce::dsp::AudioBlock<float> OversampledStage::upsample (const juce::AudioBuffer<float>& input, int activeChannels,
                                                         int numSamples) noexcept
{
    const auto used = std::min (channels, activeChannels);

    for (int c = 0; c < channels; ++c)
    {
        if (c < used)
            engineBuffer.copyFrom (c, 0, input, c, 0, numSamples);
        else
            engineBuffer.clear (c, 0, numSamples);
    }

    const juce::dsp::AudioBlock<const float> block (
        engineBuffer.getArrayOfReadPointers(), static_cast<size_t> (channels), 0, static_cast<size_t> (numSamples));
    return oversampler.processSamplesUp (block);
}

void OversampledStage::fillControl (const float* gainReductionDb, int numSamples, int numOversampled) noexcept
{
    // The base sample of oversampled sample n is n * numSamples / numOversampled rounded down,
    // stepped along in integers: a float ratio rounds n * numSamples once it passes 2^24 and can
    // land on the sample before, and a division per sample costs more than the rest of the loop.
    auto k = 0, remainder = 0;

    for (int n = 0; n < numOversampled; ++n)
    {
        const auto g = finiteOr (gainReductionDb[std::clamp (k, 0, numSamples - 1)], 0.0f);
        remainder += numSamples;

        while (remainder >= numOversampled)
        {
            remainder -= numOversampled;
            ++k;
        }

        control[(size_t) n] = controlRing[(size_t) ringPosition];
        controlRing[(size_t) ringPosition] = std::clamp (g, 0.0f, largestGainReductionDb);
        ringPosition = ringPosition + 1 == controlDelay ? 0 : ringPosition + 1;
    }
}

void OversampledStage::downsample (juce::AudioBuffer<float>& output, int activeChannels, int numSamples) noexcept
{
    juce::dsp::AudioBlock<float> block (output.getArrayOfWritePointers(), static_cast<size_t> (channels), 0,
                                        static_cast<size_t> (numSamples));
    oversampler.processSamplesDown (block);

    for (int c = 0; c < std::min (channels, activeChannels); ++c)
    {
        auto* data = output.getWritePointer (c);

        for (int j = 0; j < numSamples; ++j)
            data[j] = sanitiseSample (data[j]);
    }
}

//==============================================================================
void FetCell::reset() noexcept
{
    dc.reset();
    s1 = s2 = 0.0f;
    s3 = 0.0;
}

namespace
{

/** Both channels' divider memories side by side, lane c holding channel c. */
struct DividerLanes
{
    DividerLanes (const std::array<FetCell, 2>& cells) noexcept
        : s1 { cells[0].s1, cells[1].s1 },
          s2 { cells[0].s2, cells[1].s2 },
          s3 { cells[0].s3, cells[1].s3 },
          dc (cells[0].dc, cells[1].dc)
    {
    }

    void storeInto (std::array<FetCell, 2>& cells, int numChannels) const noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto& cell = cells[(size_t) c];
            cell.s1 = s1[c];
            cell.s2 = s2[c];
            cell.s3 = s3[c];
        }

        dc.storeInto (cells[0].dc, cells[1].dc, numChannels);
    }

    Floats s1, s2;
    Doubles s3;
    DcBlockerLanes dc;
};

/** Solves the dividers of numChannels channels (lanes) for their node voltages: two Newton steps
    each, all with the memories from before this sample. */
[[gnu::always_inline]] inline Floats solveDividers (const DividerLanes& cells, Floats x, int numChannels, float ctl, float depth) noexcept
{
    const Floats slowEnvelope { static_cast<float> (cells.s3[0]), static_cast<float> (cells.s3[1]) };
    const auto fast = cells.s1;

    // Each step waits on the one before, and every sample on the memories of the last. The drive
    // is the control's part plus the memories' and v's, each with its factor; the sums are
    // arranged so that what comes last to a step enters last, through as few steps as it can:
    // the memories in the first step (its v is the input's), v in the second.
    const auto driveOfControl = (2.45f + 2.14f * ctl - 2.38f) * (1.0f / 2.45f);
    const auto driveForFast = depth * (0.004f / 2.45f);
    const auto driveForSlow = ctl * (0.01f / 2.45f);
    const auto driveForV = depth * (0.01f / 2.45f);
    constexpr auto driveForAbsV = 0.02f / 2.45f;

    const auto newtonStep = [&] (Floats v, Floats drive)
    {
        Floats channel {};

        for (int c = 0; c < numChannels; ++c)
            channel[c] = fetChannelConductance (drive[c]);

        const auto absV = lanes::abs (v);
        const auto modulation = 1.0f + depth * (0.004f * fast + 0.014f * absV + 0.01f * ctl * v);
        const auto conductance = modulation * channel;
        // 5.83136316e-5 is 1/47000 + 1/27000.
        const auto current = conductance * v + (v * 5.83136316e-5f - x * (1.0f / 27000.0f));
        const auto sigma = lanes::select (v >= 0.0f, lanes::splat (0.014f), lanes::splat (-0.014f));
        const auto slope = lanes::max (conductance * (v * depth * (0.01f * ctl + sigma) + 1.0f) + 5.83136316e-5f,
                                       lanes::splat (1.0e-7f));
        return v - current / slope;
    };

    const auto atRest = dividerAtRest * x;
    const auto driveOfInput = (driveOfControl + atRest * driveForV) - lanes::abs (atRest) * driveForAbsV;
    const auto first = newtonStep (atRest, (driveOfInput + driveForFast * fast) + driveForSlow * slowEnvelope);

    const auto driveOfMemories = (driveOfControl + driveForFast * fast) + driveForSlow * slowEnvelope;
    return newtonStep (first, (driveOfMemories + first * driveForV) - lanes::abs (first) * driveForAbsV);
}

/** Completes one oversampled sample x of the channels (lanes) whose divider nodes have
    settled at v, with gate control ctl, table correction, modulation depth (0..1) and gain
    reduction g in dB: updates the memories and returns the output. */
[[gnu::always_inline]] inline Floats finishDividers (DividerLanes& cells, const FetCell& constants, Floats x, Floats v, float ctl,
                       float correction, float depth, float g) noexcept
{
    // v less the updated memory is c1 (v - s2) before the update: y need not wait for it.
    const auto y = v - 0.008f * depth * ctl * constants.c1 * (v - cells.s2);
    cells.s2 = constants.c1 * cells.s2 + (1.0f - constants.c1) * v;

    // The slow envelope follows over 18/180 ms at twice the sample rate; in double it reaches its
    // target instead of stalling a few float steps short of it. The next sample's solve waits on
    // it, so both followers are worked out and one kept, instead of the step waiting for the
    // choice; and as the envelope stays within 0..1, it is finite exactly when its target is.
    const auto target = lanes::clamp (lanes::abs (y) * (0.72f * ctl) + 0.16f * ctl, Floats {}, lanes::splat (1.0f));
    const auto z = Doubles { static_cast<double> (target[0]), static_cast<double> (target[1]) };
    auto& s3 = cells.s3;
    const auto rising = constants.c2 * s3 + (1.0 - constants.c2) * z;
    const auto falling = constants.c3 * s3 + (1.0 - constants.c3) * z;
    s3 = lanes::select (lanes::isFinite (z), lanes::select (z > s3, rising, falling), Doubles {});

    cells.s1 = constants.c0 * cells.s1 + (1.0f - constants.c0) * y;
    cells.s1 = lanes::select (lanes::isFinite (cells.s1), cells.s1, Floats {});
    cells.s2 = lanes::select (lanes::isFinite (cells.s2), cells.s2, Floats {});

    const auto out = y * (1.0f / dividerAtRest) * correction;
    const auto blocked = cells.dc.process (out);

    // Idle, the audio passes untouched while the memories keep tracking it.
    if (g < idleGainReductionDb)
        return x;

    return out + (blocked - out) * std::clamp (2.0f * g, 0.0f, 1.0f);
}

} // namespace

//==============================================================================
void FetEngine::prepare (int numChannels, int maximumBlockSize, double sampleRate)
{
    stage.prepare (numChannels, maximumBlockSize);
    buildFetTables (controlTable, correctionTable);

    const auto rate = oversampledRate (sampleRate);

    for (auto& cell : cells)
    {
        cell.dc.coefficient = dcBlockerCoefficient (rate);
        cell.c0 = onePoleCoefficient (1.0f / (0.00032f * rate));
        cell.c1 = onePoleCoefficient (1.0f / (0.000018f * rate));
        cell.c2 = onePoleCoefficient (1.0 / (0.018 * static_cast<double> (rate)));
        cell.c3 = onePoleCoefficient (1.0 / (0.18 * static_cast<double> (rate)));
    }

    reset();
}

void FetEngine::reset() noexcept
{
    stage.reset();

    for (auto& cell : cells)
        cell.reset();
}

SLVX4820_AVX2_FMA_CLONES
void FetEngine::process (const juce::AudioBuffer<float>& input, int activeChannels, const float* gainReductionDb,
                         juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    auto block = stage.upsample (input, activeChannels, numSamples);
    const auto numOversampled = static_cast<int> (block.getNumSamples());
    stage.fillControl (gainReductionDb, numSamples, numOversampled);

    const auto numChannels = std::min (stage.channels, static_cast<int> (block.getNumChannels()));
    const auto data = channelPointers (block, numChannels);

    // The control holds each base-rate value for two oversampled samples, so the table look-up
    // is only redone when it changes.
    auto g = -1.0f, ctl = 0.0f, correction = 1.0f, depth = 0.0f;
    DividerLanes work (cells);

    for (int n = 0; n < numOversampled; ++n)
    {
        if (const auto next = sanitiseReduction (stage.control[(size_t) n]); next != g)
        {
            g = next;

            // Linear interpolation between the table rows around g.
            const auto position = g * 512.0f / largestGainReductionDb;
            const auto whole = static_cast<int> (position);
            const auto i = std::clamp (whole, 0, 512);
            const auto j = std::min (std::max (whole, 0), 511) + 1;
            const auto f = position - static_cast<float> (i);
            ctl = controlTable[(size_t) i] + (controlTable[(size_t) j] - controlTable[(size_t) i]) * f;
            correction = correctionTable[(size_t) i] + (correctionTable[(size_t) j] - correctionTable[(size_t) i]) * f;
            depth = std::min (g / 12.0f, 1.0f);
        }

        // The channels run side by side in lanes: each lane does exactly the scalar operations,
        // and only the channel conductance (a table look-up) goes lane by lane.
        const auto x = sanitiseSamples (Floats { data[0][n], data[1][n] });
        const auto v = solveDividers (work, x, numChannels, ctl, depth);
        const auto y = sanitiseSamples (finishDividers (work, cells[0], x, v, ctl, correction, depth, g));

        for (int c = 0; c < numChannels; ++c)
            data[(size_t) c][n] = y[c];
    }

    work.storeInto (cells, numChannels);
    stage.downsample (output, activeChannels, numSamples);
}

//==============================================================================
void TubeEngine::prepare (int numChannels, int maximumBlockSize, double sampleRate)
{
    stage.prepare (numChannels, maximumBlockSize);

    for (auto& blocker : dcBlockers)
        blocker.coefficient = dcBlockerCoefficient (oversampledRate (sampleRate));

    reset();
}

void TubeEngine::reset() noexcept
{
    stage.reset();

    for (auto& blocker : dcBlockers)
        blocker.reset();
}

SLVX4820_AVX2_FMA_CLONES
void TubeEngine::process (const juce::AudioBuffer<float>& input, int activeChannels, const float* gainReductionDb,
                          juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    auto block = stage.upsample (input, activeChannels, numSamples);
    const auto numOversampled = static_cast<int> (block.getNumSamples());
    stage.fillControl (gainReductionDb, numSamples, numOversampled);

    const auto numChannels = std::min (stage.channels, static_cast<int> (block.getNumChannels()));
    const auto data = channelPointers (block, numChannels);

    // The curve's terms only change with the control, which holds each base-rate value for two
    // oversampled samples.
    auto g = -1.0f, gain = 1.0f, depth = 0.0f, bias = 0.0f, restOutput = 0.0f, drive = 0.0f, norm = 1.0f,
         blockedShare = 0.0f;

    DcBlockerLanes blockers (dcBlockers[0], dcBlockers[1]);

    for (int n = 0; n < numOversampled; ++n)
    {
        if (const auto next = sanitiseReduction (stage.control[(size_t) n]); next != g)
        {
            g = next;
            gain = decibelsToGainLimited (-g);
            depth = std::min (g / 12.0f, 1.0f);
            bias = 0.08f * depth + 0.03f;
            restOutput = std::tanh (bias);
            drive = 0.32f * depth + 0.22f;
            // Normalises the biased curve to unit slope at rest, so only its bend is blended in.
            norm = std::max ((1.0f - restOutput * restOutput) * drive, 1.0e-4f);
            blockedShare = std::min (2.0f * g, 1.0f);
        }

        // The channels run side by side in lanes, as in the FET engine.
        const auto x = sanitiseSamples (Floats { data[0][n], data[1][n] });
        auto o = x;

        if (g >= idleGainReductionDb)
        {
            const auto w = x * gain;
            const auto curve = lanes::tanhOfFirstTwo (drive * w + bias);
            o = w + ((curve - restOutput) / norm - w) * depth;
        }

        const auto blocked = blockers.process (o);

        // Idle, the audio passes untouched while the blockers keep tracking it.
        const auto y = g < idleGainReductionDb ? x : sanitiseSamples (o + (blocked - o) * blockedShare);

        for (int c = 0; c < numChannels; ++c)
            data[(size_t) c][n] = y[c];
    }

    blockers.storeInto (dcBlockers[0], dcBlockers[1], numChannels);

    stage.downsample (output, activeChannels, numSamples);
}

} // namespace slvx4820::dsp::rackdetail
