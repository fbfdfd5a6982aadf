#include "dsp/ToneSaturation.h"

#include "dsp/CpuDispatch.h"
#include "dsp/FiniteOrZero.h"
#include "dsp/FloatLanes.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/NearlyEqual.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace slvx4820::dsp
{

namespace
{
using lanes::Floats;

constexpr float tiltLimitDb = 6.0f;
constexpr float driveMaxDb = 24.0f;
constexpr float defaultCharacter = 0.35f;
constexpr float activityThreshold = 0.01f;
constexpr float outputCeiling = 8.0f;

constexpr int tiltControlBlock = 16;
constexpr int driveControlBlock = 32;
constexpr float tiltRedesignStepDb = 0.005f;

constexpr double pivotOmega = 4398.22971502571; // 2 pi 700 Hz
constexpr float maxDriveGain = 15.8489332f;     // 10^(24/20)
constexpr float driveSkew = 0.7066951f;         // puts 9 dB at mid travel

/** Recursive states are cleared when they blow up, and flushed when they become denormal-small. */
float sanitiseState (float x) noexcept
{
    // One range test covers both: NaN fails every comparison and infinity exceeds the largest float.
    const auto magnitude = std::abs (x);
    return (magnitude >= 1.0e-20f && magnitude <= std::numeric_limits<float>::max()) ? x : 0.0f;
}

/** 0 for a non-finite sample, else the sample limited to the stage's ±8 ceiling. */
float boundToCeiling (float x) noexcept
{
    return std::clamp (finiteOrZero (x), -outputCeiling, outputCeiling);
}

// The same two rules for lanes.
Floats sanitiseState (Floats x) noexcept
{
    const auto magnitude = lanes::abs (x);
    const auto keep = (magnitude >= 1.0e-20f) & (magnitude <= std::numeric_limits<float>::max());
    return lanes::select (keep, x, Floats {});
}

Floats boundToCeiling (Floats x) noexcept
{
    return lanes::select (lanes::isFinite (x),
                          lanes::clamp (x, lanes::splat (-outputCeiling), lanes::splat (outputCeiling)),
                          Floats {});
}

float smoothstep (float f) noexcept
{
    f = std::clamp (f, 0.0f, 1.0f);
    return (3.0f - 2.0f * f) * f * f;
}

float sanitiseParameter (float value, float fallback, float low, float high) noexcept
{
    return std::clamp (std::isfinite (value) ? value : fallback, low, high);
}

float onePoleForFrequency (double frequencyHz, double rate)
{
    const auto limited = std::min (0.45 * rate, frequencyHz);
    return std::clamp ((float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * limited / rate)), 0.0f, 1.0f);
}

float onePoleForTime (double seconds, double rate)
{
    return std::clamp ((float) (1.0 - std::exp (-1.0 / (seconds * rate))), 0.0f, 1.0f);
}

//==============================================================================
/** A linear ramp that reaches its target in a fixed number of samples. */
struct LinearRamp
{
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0, length = 0;

    void snapTo (float value) noexcept
    {
        current = target = value;
        step = 0.0f;
        remaining = 0;
    }

    void setTarget (float value) noexcept
    {
        if (nearlyEqual (value, target))
            return;

        if (length < 1)
        {
            snapTo (value);
            return;
        }

        target = value;
        remaining = length;
        step = (value - current) / (float) length;
    }

    float advance (int numSamples) noexcept
    {
        if (remaining - numSamples > 0)
        {
            current += (float) numSamples * step;
            remaining -= numSamples;
        }
        else
        {
            current = target;
            remaining = 0;
        }

        return current;
    }

    float next() noexcept
    {
        if (remaining > 0)
        {
            if (--remaining == 0)
                current = target;
            else
                current += step;
        }

        return current;
    }

    bool isPending() const noexcept { return remaining > 0; }
};

//==============================================================================
struct TiltSection
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f, x1 = 0.0f, y1 = 0.0f;

    float process (float input) noexcept
    {
        const auto x = finiteOrZero (input);
        const auto y = sanitiseState (b0 * x + b1 * x1 - a1 * y1);
        x1 = x;
        y1 = y;
        return y;
    }
};

/** Level and band followers shared by both channels; they drive the dynamic bias. */
struct SharedAnalysis
{
    float env = 0.0f, s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, t0 = 0.0f, t1 = 0.0f, t2 = 0.0f;
};

struct ChannelState
{
    float s4 = 0.0f, s5 = 0.0f, s6 = 0.0f, s7 = 0.0f, dcX1 = 0.0f, dcY1 = 0.0f;
};

struct Coefficients
{
    float a800 = 0.0f, a5500 = 0.0f, a190 = 0.0f, a2400 = 0.0f;
    float a2ms = 0.0f, a14ms = 0.0f, a20ms = 0.0f, a120ms = 0.0f, a340ms = 0.0f;
    float dcPole = 0.0f;
};

/** The shared analysis' result for one oversampled sample. */
struct BiasAndGate
{
    float bias = 0.0f; // added before the curves, so the even-order term follows the program
    float gate = 0.0f; // 0 for near-silent input, which then gets no added distortion
};

/** Everything the drive road needs that only changes once per control block. */
struct DriveConstants
{
    float gain = 1.0f, inverseGain = 1.0f, hotGain = 1.0f, compensation = 0.0f;
    float even = 0.0f, oddScale = 1.0f, biasLimit = 0.02f, post = 1.0f;
    float limitAmount = 0.0f, knee = 0.985f, width = 0.01f, ceiling = 1.0f;
};
} // namespace

//==============================================================================
class ToneSaturation::Impl
{
public:
    Impl() : driveRange (0.0f, driveMaxDb, 0.0f, driveSkew, false),
             hotStartDb (driveRange.convertFrom0to1 (0.6f))
    {
    }

    void prepare (double newSampleRate, int maximumBlockSize, int numChannels)
    {
        sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 48000.0;
        oversampledRate = 2.0 * sampleRate;
        channels = numChannels < 2 ? 1 : 2;
        maximumBlock = std::max (1, maximumBlockSize);

        oversampler.prepare (2, maximumBlock);
        latency = std::max (0, oversampler.getLatencySamples());

        for (auto& line : dryLines)
            line.assign ((size_t) latency + 1, 0.0f);

        dryWritePosition = 0;
        dryBuffer.setSize (2, maximumBlock);
        dryBuffer.clear();

        tiltRamp.length = (int) std::floor (0.02 * sampleRate);
        activeRamp.length = (int) std::floor (0.015 * sampleRate);
        driveRamp.length = (int) std::floor (0.03 * oversampledRate);
        characterRamp.length = (int) std::floor (0.03 * oversampledRate);

        computeCoefficients();
        prepared = true;
        reset();
    }

    void reset()
    {
        primed = false;

        oversampler.reset();

        for (auto& line : dryLines)
            std::fill (line.begin(), line.end(), 0.0f);

        dryWritePosition = 0;
        clearProcessingState();
        wasInactive = false;
        applyParameterTargets (true);
    }

    void setParameters (const ToneSaturationParameters& newParameters) noexcept { parameters = newParameters; }

    int getLatencySamples() const noexcept { return latency; }

    void process (float* const* io, int numChannels, int numSamples) noexcept
    {
        if (numSamples <= 0 || numChannels <= 0 || ! prepared || numSamples > maximumBlock)
            return;

        const auto numToProcess = std::min (numChannels, 2);

        applyParameterTargets (! primed);
        primed = true;

        if (! activeRamp.isPending() && activeRamp.target <= 0.0f)
        {
            wasInactive = true;
            writeDry (io, numToProcess, numSamples);
            copyDryToOutput (io, numToProcess, 0, numSamples);
            return;
        }

        if (wasInactive)
        {
            // The wet path restarts from silence; the dry path kept running, so the fade-in
            // from the active ramp hides the restart.
            wasInactive = false;
            oversampler.reset();
            clearProcessingState();
        }

        writeDry (io, numToProcess, numSamples);
        applyTilt (io, numToProcess, numSamples);

        const auto upsampled = oversampler.processSamplesUp (
            juce::dsp::AudioBlock<const float> (io, (size_t) numToProcess, (size_t) numSamples));
        runDriveRoad (upsampled, numToProcess);

        juce::dsp::AudioBlock<float> outputBlock (io, (size_t) numToProcess, (size_t) numSamples);
        oversampler.processSamplesDown (outputBlock);

        crossfadeWithDry (io, numToProcess, numSamples);
    }

private:
    //==============================================================================
    void computeCoefficients()
    {
        const auto f = oversampledRate;
        coefficients.a800 = onePoleForFrequency (800.0, f);
        coefficients.a5500 = onePoleForFrequency (5500.0, f);
        coefficients.a190 = onePoleForFrequency (190.0, f);
        coefficients.a2400 = onePoleForFrequency (2400.0, f);
        coefficients.a2ms = onePoleForTime (0.002, f);
        coefficients.a14ms = onePoleForTime (0.014, f);
        coefficients.a20ms = onePoleForTime (0.02, f);
        coefficients.a120ms = onePoleForTime (0.12, f);
        coefficients.a340ms = onePoleForTime (0.34, f);

        const auto dcFrequency = std::min (0.45 * f, 5.0);
        coefficients.dcPole = (float) std::min (std::exp (-juce::MathConstants<double>::twoPi * dcFrequency / f), 0.999999);
    }

    void clearProcessingState() noexcept
    {
        for (auto& section : tiltSections)
            section.x1 = section.y1 = 0.0f;

        analysis = {};
        channelStates = {};
        lastTiltDb = 1.0e9f;
    }

    void applyParameterTargets (bool snap) noexcept
    {
        const auto tilt = sanitiseParameter (parameters.tiltDb, 0.0f, -tiltLimitDb, tiltLimitDb);
        const auto drive = sanitiseParameter (parameters.driveDb, 0.0f, 0.0f, driveMaxDb);
        const auto character = sanitiseParameter (parameters.character, defaultCharacter, 0.0f, 1.0f);
        const auto active = (std::abs (tilt) >= activityThreshold || drive >= activityThreshold) ? 1.0f : 0.0f;

        const std::array<std::pair<LinearRamp*, float>, 4> targets { { { &tiltRamp, tilt },
                                                                        { &activeRamp, active },
                                                                        { &driveRamp, drive },
                                                                        { &characterRamp, character } } };

        for (auto [ramp, value] : targets)
        {
            if (snap)
                ramp->snapTo (value);
            else
                ramp->setTarget (value);
        }
    }

    /** Keeps a copy of the input delayed by the latency, so the wet and dry paths line up. */
    void writeDry (const float* const* input, int numChannels, int numSamples) noexcept
    {
        if (latency == 0)
        {
            for (int c = 0; c < numChannels; ++c)
                for (int j = 0; j < numSamples; ++j)
                    dryBuffer.setSample (c, j, finiteOrZero (input[c][j]));
            return;
        }

        // Sample j leaves the line as the one written `latency` samples before it: the first
        // `latency` of a block come out of the line, the others straight from the block, and
        // only the newest lineLength samples of the block need to enter the line.
        const auto lineLength = latency + 1;
        const auto fromLine = std::min (numSamples, latency);
        const auto firstKept = std::max (0, numSamples - lineLength);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* line = dryLines[(size_t) c].data();
            auto* dry = dryBuffer.getWritePointer (c);
            const auto* samples = input[c];

            // The line is read and written in runs up to where it wraps, so each run is a
            // plain loop.
            for (int j = 0, position = dryWritePosition + 1 == lineLength ? 0 : dryWritePosition + 1; j < fromLine;)
            {
                const auto run = std::min (fromLine - j, lineLength - position);
                std::copy_n (line + position, run, dry + j);
                j += run;
                position = position + run == lineLength ? 0 : position + run;
            }

            for (int j = latency; j < numSamples; ++j)
                dry[j] = finiteOrZero (samples[j - latency]);

            for (int j = firstKept, position = (int) ((dryWritePosition + (long long) firstKept) % lineLength);
                 j < numSamples;)
            {
                const auto run = std::min (numSamples - j, lineLength - position);

                for (int k = 0; k < run; ++k)
                    line[position + k] = finiteOrZero (samples[j + k]);

                j += run;
                position = position + run == lineLength ? 0 : position + run;
            }
        }

        dryWritePosition = (int) ((dryWritePosition + (long long) numSamples) % lineLength);
    }

    void copyDryToOutput (float* const* io, int numChannels, int start, int end) const noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* dry = dryBuffer.getReadPointer (c);

            for (int j = start; j < end; ++j)
                io[c][j] = boundToCeiling (dry[j]);
        }
    }

    //==============================================================================
    void designTilt (float tiltDb) noexcept
    {
        const auto g = std::pow (10.0, tiltDb / 20.0);
        const auto d = std::pow (10.0, -tiltDb / 20.0);
        const auto omegaZero = d * pivotOmega;
        const auto omegaPole = pivotOmega / std::max (d, 1.0e-9);
        const auto k = pivotOmega / std::tan (pivotOmega / (2.0 * sampleRate));

        auto a1 = (omegaPole - k) / (omegaPole + k);
        auto b0 = g * (k + omegaZero) / (omegaPole + k);
        auto b1 = g * (omegaZero - k) / (omegaPole + k);

        if (! std::isfinite (a1))
            a1 = 0.0;

        if (! std::isfinite (b0) || ! std::isfinite (b1))
        {
            b0 = 1.0;
            b1 = 0.0;
        }

        for (auto& section : tiltSections)
        {
            section.b0 = (float) b0;
            section.b1 = (float) b1;
            section.a1 = (float) a1;
        }
    }

    void applyTilt (float* const* io, int numChannels, int numSamples) noexcept
    {
        for (int start = 0; start < numSamples; start += tiltControlBlock)
        {
            const auto count = std::min (tiltControlBlock, numSamples - start);
            const auto tiltDb = tiltRamp.advance (count);

            if (std::abs (tiltDb - lastTiltDb) > tiltRedesignStepDb)
            {
                designTilt (tiltDb);
                lastTiltDb = tiltDb;
            }

            for (int c = 0; c < numChannels; ++c)
            {
                auto section = tiltSections[(size_t) c]; // a local copy stays in registers
                auto* samples = io[c];

                for (int j = start; j < start + count; ++j)
                    samples[j] = section.process (samples[j]);

                tiltSections[(size_t) c] = section;
            }
        }
    }

    //==============================================================================
    DriveConstants computeDriveConstants (float driveDb, float character) const noexcept
    {
        DriveConstants k;
        const auto dn = driveDb / driveMaxDb;

        k.gain = std::max (std::pow (10.0f, driveDb / 20.0f), 1.0f);
        k.inverseGain = 1.0f / k.gain;

        // Only the top of the knob's travel pushes the signal harder into the odd-order curve.
        const auto hot = driveDb <= hotStartDb
                           ? 0.0f
                           : std::clamp ((driveRange.convertTo0to1 (driveDb) - 0.6f) / 0.4f, 0.0f, 1.0f);
        k.hotGain = std::pow (10.0f, 7.0f * hot * hot / 20.0f);

        // Fades in over the first half dB so that a drive of 0 adds nothing at all.
        k.compensation = 1.93f * std::pow (k.gain / maxDriveGain, -0.65f) * smoothstep (2.0f * driveDb);

        k.even = 0.126f * std::pow (character, 1.5f);
        k.oddScale = (1.0f - 0.3f * character) / k.hotGain; // the odd weight, undoing the hot gain
        k.biasLimit = 0.08f * character + 0.02f;
        k.post = std::pow (10.0f, 0.55f * dn * (dn + 1.0f) / 20.0f);

        k.limitAmount = smoothstep (dn);
        k.knee = 0.985f - 0.035f * k.limitAmount;
        k.width = 0.01f + 0.02f * k.limitAmount;
        k.ceiling = 1.0f - 0.004f * k.limitAmount;
        return k;
    }

    // The drive road only ever sees samples within the stage's ceiling. Anything louder would
    // come out clamped anyway, but a huge finite glitch would load the slow memories (the
    // 120 ms square mean, the 340 ms level, the 5 Hz blocker) with values that take seconds to
    // decay, muting the stage long after the glitch has passed.

    // Both channels run side by side in the lanes of one vector (lane 0 left, lane 1 right),
    // and so do the shared followers; each lane does exactly the scalar operations, so the
    // result is the same, at about half the instructions. Only tanh goes lane by lane.

    /** The shared followers as lanes: the peak and band followers s0..s3, and t0, t1, t2 with
        the level envelope. */
    struct AnalysisLanes
    {
        Floats followers, bands;
    };

    /** Each channel's drive-road memories, one lane per channel. */
    struct ChannelLanes
    {
        Floats s4, s5, s6, s7, dcX1, dcY1;
    };

    /** Updates the shared followers from both channels' bounded samples (lanes 0 and 1). */
    static BiasAndGate analyse (Floats x, AnalysisLanes& a, Floats followerRates, const Coefficients& co,
                                const DriveConstants& k) noexcept
    {
        const auto peak = std::max (std::abs (x[0]), std::abs (x[1]));
        const auto mid = 0.5f * (x[0] + x[1]);
        const auto drivenPeak = peak * k.gain;
        const auto drivenMid = mid * k.gain;

        // Every follower is sanitised: a huge finite input can overflow one of them, and an
        // infinite state would otherwise pin the bias and silence the distortion until a reset.
        a.followers = sanitiseState (a.followers
                                     + followerRates * (Floats { drivenPeak, drivenPeak, drivenMid, drivenMid } - a.followers));
        const auto s2 = a.followers[2], s3 = a.followers[3];

        // t0, t1, t2 follow the three bands' levels, the envelope the peak (quickly up, slowly down).
        const auto bandInputs = lanes::abs (Floats { s2, s3, drivenMid, peak } - Floats { 0.0f, s2, s3, 0.0f });
        const Floats bandRates { co.a14ms, co.a14ms, co.a14ms, peak <= a.bands[3] ? co.a20ms : co.a2ms };
        a.bands = sanitiseState (a.bands + bandRates * (bandInputs - a.bands));

        const auto bias = std::clamp (0.01f * (a.followers[0] - a.followers[1])
                                          + 0.024f * (a.bands[1] - 0.55f * (a.bands[0] + a.bands[2])),
                                      -k.biasLimit,
                                      k.biasLimit);
        const auto gate = smoothstep ((a.bands[3] - 0.0005f) / 0.0035f);
        return { finiteOrZero (0.4f * gate * bias), gate };
    }

    // A control block runs in three passes: everything up to the odd curve's argument, then
    // tanh for all of its samples back to back, then the rest. The tanh of one sample waits on
    // nothing from the others, so its pass runs at full throughput, while the passes around it
    // keep their recursive states in registers.

    /** One control block between its passes, per oversampled sample. */
    struct DriveBlock
    {
        std::array<Floats, driveControlBlock> x, u, a, even, curve;
        std::array<BiasAndGate, driveControlBlock> shared;
    };

    /** First pass for sample n of the block, with x the bounded samples of the channels (lanes):
        the shared analysis and each channel's road up to the curve. */
    static void shapeForCurve (int n, Floats x, AnalysisLanes& analysisLanes, Floats followerRates, ChannelLanes& st,
                               DriveBlock& block, const Coefficients& co, const DriveConstants& k) noexcept
    {
        const auto shared = analyse (x, analysisLanes, followerRates, co, k);
        const auto u = k.gain * x;
        st.s4 = sanitiseState (st.s4 + co.a800 * (u - st.s4));
        const auto v = 0.4f * st.s4 + shared.bias;
        st.s5 = sanitiseState (st.s5 + co.a120ms * (v * v - st.s5));

        block.x[(size_t) n] = x;
        block.u[(size_t) n] = u;
        block.shared[(size_t) n] = shared;
        block.a[(size_t) n] = v * k.hotGain;
        block.even[(size_t) n] = (v * v - st.s5) * k.hotGain * k.even;
    }

    /** Second pass: the odd curve of every sample of the block. */
    static void applyCurve (DriveBlock& block, int count, const DriveConstants& k) noexcept
    {
        for (int n = 0; n < count; ++n)
            block.curve[(size_t) n] = block.a[(size_t) n];

        // At a drive of 0 the compensation is 0 and the odd term (finite, whatever it is) ends
        // as +0 in the core, so tanh can be skipped without changing a bit.
        if (k.compensation == 0.0f)
            return;

        // A single channel's second lane holds that channel again: worked out, never used. Two
        // samples' channels go through one four-lane tanh.
        auto n = 0;

        for (; n + 2 <= count; n += 2)
        {
            const auto first = block.a[(size_t) n], second = block.a[(size_t) n + 1];
            const auto curves = lanes::tanhOfFour (Floats { first[0], first[1], second[0], second[1] });
            block.curve[(size_t) n] = Floats { curves[0], curves[1], first[2], first[3] };
            block.curve[(size_t) n + 1] = Floats { curves[2], curves[3], second[2], second[3] };
        }

        for (; n < count; ++n)
            block.curve[(size_t) n] = lanes::tanhOfFirstTwo (block.a[(size_t) n]);
    }

    /** Last pass for sample n of the block: the core, its low-pass, the limiter and the DC
        blocker; returns the channels' output samples (lanes). */
    static Floats finishSaturation (int n, int numChannels, const DriveBlock& block, ChannelLanes& st,
                                    const Coefficients& co, const DriveConstants& k) noexcept
    {
        const auto x = block.x[(size_t) n];
        const auto u = block.u[(size_t) n];
        const auto shared = block.shared[(size_t) n];
        const auto odd = block.curve[(size_t) n] - block.a[(size_t) n];

        Floats hard {};
        const auto magnitude = lanes::abs (u);

        if (lanes::any (magnitude > 2.6f))
        {
            for (int c = 0; c < numChannels; ++c)
            {
                if (magnitude[c] > 2.6f)
                {
                    const auto sign = u[c] >= 0.0f ? 1.0f : -1.0f;
                    hard[c] = ((2.6f + 0.5f * std::tanh (2.0f * (magnitude[c] - 2.6f))) * sign - u[c]) * 0.45f;
                }
            }
        }

        const auto core =
            ((odd * k.oddScale + block.even[(size_t) n]) * k.compensation + hard) * shared.gate * k.inverseGain;

        // Two-pole low-pass keeps the added distortion out of the top octave.
        st.s6 = sanitiseState (st.s6 + co.a5500 * (core - st.s6));
        st.s7 = sanitiseState (st.s7 + co.a5500 * (st.s6 - st.s7));

        const auto clean = x * k.post;
        auto o = (x + st.s7) * k.post;

        if (k.limitAmount > 1.0e-5f && lanes::any (lanes::abs (o) > k.knee))
        {
            for (int c = 0; c < numChannels; ++c)
            {
                if (std::abs (o[c]) > k.knee)
                {
                    const auto limited =
                        std::min (k.knee + k.width * std::tanh ((std::abs (o[c]) - k.knee) / k.width), k.ceiling);
                    o[c] += ((o[c] >= 0.0f ? limited : -limited) - o[c]) * k.limitAmount;
                }
            }
        }

        // Only the added part is DC-blocked, so the clean signal keeps its low end untouched.
        const auto added = o - clean;
        const auto dcY = sanitiseState (co.dcPole * st.dcY1 + (added - st.dcX1));
        st.dcX1 = added;
        st.dcY1 = dcY;

        return boundToCeiling (clean + dcY);
    }

    SLVX4820_AVX2_FMA_CLONES
    void runDriveRoad (juce::dsp::AudioBlock<float> block, int numChannels) noexcept
    {
        const auto numOversampled = (int) block.getNumSamples();
        auto* left = block.getChannelPointer (0);
        auto* right = numChannels > 1 ? block.getChannelPointer (1) : left;

        // Local copies let the compiler keep the recursive states in registers; members could
        // alias the audio block and would be re-read after every write to it.
        const auto co = coefficients;
        const Floats followerRates { co.a20ms, co.a340ms, co.a190, co.a2400 };
        AnalysisLanes shared { { analysis.s0, analysis.s1, analysis.s2, analysis.s3 },
                               { analysis.t0, analysis.t1, analysis.t2, analysis.env } };
        const auto& l = channelStates[0];
        const auto& r = channelStates[1];
        ChannelLanes state { { l.s4, r.s4 }, { l.s5, r.s5 }, { l.s6, r.s6 },
                             { l.s7, r.s7 }, { l.dcX1, r.dcX1 }, { l.dcY1, r.dcY1 } };
        DriveBlock work;

        for (int start = 0; start < numOversampled; start += driveControlBlock)
        {
            const auto count = std::min (driveControlBlock, numOversampled - start);
            const auto driveDb = driveRamp.advance (count);
            const auto character = characterRamp.advance (count);

            // The constants are a pure function of drive and character (compared bit for bit),
            // which rest most of the time.
            if (std::bit_cast<std::uint32_t> (driveDb) != std::bit_cast<std::uint32_t> (constantsDriveDb)
                || std::bit_cast<std::uint32_t> (character) != std::bit_cast<std::uint32_t> (constantsCharacter))
            {
                constants = computeDriveConstants (driveDb, character);
                constantsDriveDb = driveDb;
                constantsCharacter = character;
            }

            const auto k = constants;

            // With one channel, it is also the analysis' second input.
            for (int n = 0; n < count; ++n)
                shapeForCurve (n, boundToCeiling (Floats { left[start + n], right[start + n] }), shared, followerRates,
                               state, work, co, k);

            applyCurve (work, count, k);

            for (int n = 0; n < count; ++n)
            {
                const auto y = finishSaturation (n, numChannels, work, state, co, k);
                left[start + n] = y[0];

                if (numChannels > 1)
                    right[start + n] = y[1];
            }
        }

        analysis = { shared.bands[3], shared.followers[0], shared.followers[1], shared.followers[2],
                     shared.followers[3], shared.bands[0], shared.bands[1], shared.bands[2] };

        for (int c = 0; c < numChannels; ++c)
            channelStates[(size_t) c] = { state.s4[c], state.s5[c], state.s6[c], state.s7[c], state.dcX1[c], state.dcY1[c] };
    }

    void crossfadeWithDry (float* const* io, int numChannels, int numSamples) noexcept
    {
        for (int j = 0; j < numSamples; ++j)
        {
            const auto alpha = activeRamp.next();

            for (int c = 0; c < numChannels; ++c)
            {
                const auto dry = dryBuffer.getSample (c, j);

                if (alpha <= 0.0f)
                {
                    io[c][j] = boundToCeiling (dry);
                    continue;
                }

                const auto wet = boundToCeiling (io[c][j]);
                io[c][j] = boundToCeiling (dry + (wet - dry) * alpha);
            }
        }
    }

    //==============================================================================
    double sampleRate = 48000.0, oversampledRate = 96000.0;
    int channels = 2, maximumBlock = 0, latency = 0;

    juce::NormalisableRange<float> driveRange;
    float hotStartDb;

    ToneSaturationParameters parameters;
    HalfBandOversampler oversampler;
    bool prepared = false;

    std::array<std::vector<float>, 2> dryLines;
    int dryWritePosition = 0;
    juce::AudioBuffer<float> dryBuffer;

    LinearRamp tiltRamp, activeRamp, driveRamp, characterRamp;
    std::array<TiltSection, 2> tiltSections;
    float lastTiltDb = 1.0e9f;

    SharedAnalysis analysis;
    std::array<ChannelState, 2> channelStates;

    /** The drive road's constants and the drive and character they were computed for (NaN:
        none yet). */
    DriveConstants constants;
    float constantsDriveDb = std::numeric_limits<float>::quiet_NaN();
    float constantsCharacter = std::numeric_limits<float>::quiet_NaN();
    Coefficients coefficients;

    bool wasInactive = false;
    bool primed = false;
};

//==============================================================================
ToneSaturation::ToneSaturation() : impl (std::make_unique<Impl>()) {}

ToneSaturation::~ToneSaturation() = default;

void ToneSaturation::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    impl->prepare (sampleRate, maximumBlockSize, numChannels);
}

void ToneSaturation::reset() { impl->reset(); }

void ToneSaturation::setParameters (const ToneSaturationParameters& parameters) { impl->setParameters (parameters); }

void ToneSaturation::process (juce::AudioBuffer<float>& buffer)
{
    impl->process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

int ToneSaturation::getLatencySamples() const { return impl->getLatencySamples(); }

} // namespace slvx4820::dsp
