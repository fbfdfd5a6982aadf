/*
 * Computes the tone stage's output for a whole signal from written-out formulas. The constructor
 * fixes the rates, ramp lengths and follower coefficients, then run walks the input in blocks.
 * Each block sets the ramp targets, tilts the signal at the base rate, doubles the rate, adds the
 * drive sample by sample, halves the rate again and mixes the result with a dry copy delayed by
 * the oversampler's latency. Filter and follower state lives in the members and carries over
 * between calls to run, so each independent signal needs its own instance.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace tone_test
{

using Channels = std::vector<std::vector<float>>;

/** A literal, sample-by-sample model of the tone stage while it is active (drive or tilt away
    from rest): the glides of tilt, drive and character, the tilt shelf and the drive road, each
    constant restated. The oversampler is JUCE's, built as the stage builds its own.
*/
class ReferenceToneSaturation
{
public:
    // Values outside the ranges are accepted here because run clamps them: tilt to ±6 dB, drive to
    // 0..24 dB and character to 0..1.
    struct Settings
    {
        float tiltDb, driveDb, character;
    };

    /** The settings for the block that starts at a sample index. */
    using Schedule = std::function<Settings (int blockStart)>;

    ReferenceToneSaturation (double sampleRate, int blockSize) : rate (sampleRate), block (blockSize)
    {
        // Two channels and a factor exponent of 1, which means twice the base rate.
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        // Whole-sample latency lets run delay the dry signal by indexing alone, with no
        // interpolation.
        oversampler->setUsingIntegerLatency (true);
        oversampler->initProcessing (static_cast<size_t> (blockSize));
        latency = static_cast<int> (std::lround (oversampler->getLatencyInSamples()));
        designFollowers();
        // Each length counts samples at the rate its ramp is advanced at. At 48 kHz that gives 960
        // for tilt and 720 for the mix, while drive and character move at the doubled rate and get
        // 2880.
        tiltRamp.length = (int) std::floor (0.02 * rate);
        activeRamp.length = (int) std::floor (0.015 * rate);
        driveRamp.length = characterRamp.length = (int) std::floor (0.03 * 2.0 * rate);
    }

    int getLatency() const { return latency; }

    // Needs one or two channels, each at least as long as the first, because the per-channel
    // states are arrays of two and the first channel sets the length.
    Channels run (const Channels& input, const Schedule& schedule)
    {
        const auto numChannels = static_cast<int> (input.size());
        const auto n = static_cast<int> (input[0].size());
        Channels output = input;
        juce::AudioBuffer<float> buffer (numChannels, block);

        for (int start = 0; start < n; start += block)
        {
            const auto count = std::min (block, n - start);
            const auto settings = schedule (start);
            const auto first = start == 0;
            tiltRamp.setTarget (std::clamp (settings.tiltDb, -6.0f, 6.0f), first);
            driveRamp.setTarget (std::clamp (settings.driveDb, 0.0f, 24.0f), first);
            characterRamp.setTarget (std::clamp (settings.character, 0.0f, 1.0f), first);
            activeRamp.setTarget (1.0f, first);

            for (int i = 0; i < count; i += 16)
            {
                // The glide moves in chunks of 16 counted from the start of the block, so the
                // block size affects where it steps. The shelf is redesigned only after more than
                // 0.005 dB of movement. A 6 dB glide over 960 samples moves 0.1 dB per chunk and
                // so redesigns on each one.
                tiltRamp.advance (std::min (16, count - i));
                if (std::abs (tiltRamp.current - lastTilt) > 0.005f)
                    designTilt (lastTilt = tiltRamp.current);

                for (int c = 0; c < numChannels; ++c)
                    for (int j = i; j < std::min (i + 16, count); ++j)
                        buffer.setSample (c, j, tiltSample (tiltStates[(size_t) c], input[(size_t) c][(size_t) (start + j)]));
            }

            juce::dsp::AudioBlock<const float> in (buffer.getArrayOfReadPointers(), (size_t) numChannels, (size_t) count);
            // The returned block points into the oversampler's own memory. The drive writes its
            // result there in place, and processSamplesDown reads it from there.
            auto up = oversampler->processSamplesUp (in);

            for (size_t i = 0; i < up.getNumSamples(); ++i)
            {
                // 32 samples here span the same time as 16 at the base rate. The constants are
                // designed from the ramp values at the end of the chunk and hold for all of it.
                if (i % 32 == 0)
                {
                    const auto k = (int) std::min ((size_t) 32, up.getNumSamples() - i);
                    driveRamp.advance (k);
                    characterRamp.advance (k);
                    designDriveConstants (driveRamp.current, characterRamp.current);
                }

                // Both inputs are read before the loop below overwrites them. Mono passes its one
                // channel twice, so it gets the same bias and gate as two identical channels.
                const auto x0 = up.getChannelPointer (0)[i];
                const auto x1 = up.getChannelPointer (numChannels > 1 ? 1 : 0)[i];
                const auto bias = analyse (x0, x1);

                for (size_t c = 0; c < (size_t) numChannels; ++c)
                    up.getChannelPointer (c)[i] = driveSample (driveStates[c], up.getChannelPointer (c)[i], bias);
            }

            juce::dsp::AudioBlock<float> down (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) count);
            oversampler->processSamplesDown (down);

            for (int j = 0; j < count; ++j)
            {
                activeRamp.advanceOne();

                for (int c = 0; c < numChannels; ++c)
                {
                    const auto index = start + j;
                    // The first latency samples have no delayed input yet, so silence stands in
                    // for them.
                    const auto dry = index >= latency ? input[(size_t) c][(size_t) (index - latency)] : 0.0f;
                    const auto wet = std::clamp (buffer.getSample (c, j), -8.0f, 8.0f);
                    output[(size_t) c][(size_t) index] = std::clamp (dry + (wet - dry) * activeRamp.current, -8.0f, 8.0f);
                }
            }
        }

        return output;
    }

private:
    /** A linear ramp that jumps on the first block and otherwise glides over its length. */
    struct Ramp
    {
        // step is the change per sample and remaining counts the samples left until the ramp lands
        // on its target.
        float current = 0, target = 0, step = 0;
        int remaining = 0, length = 1;

        void setTarget (float value, bool snap)
        {
            if (snap)
            {
                current = target = value, step = 0, remaining = 0;
                return;
            }
            // A target equal to the present one within float precision leaves a running glide
            // alone. Without this, run would restart the glide at every block and stretch it out.
            const auto difference = std::abs (value - target);
            if (difference <= 1.1754944e-38f || difference <= 1.1920929e-7f * std::max (std::abs (value), std::abs (target)))
                return;
            target = value, remaining = length, step = (value - current) / (float) length;
        }

        void advance (int samples)
        {
            // The last chunk assigns the target instead of adding a step, so rounding errors do
            // not remain. With 960 samples and chunks of 16, 59 calls add and the 60th lands.
            if (remaining - samples > 0)
                current += (float) samples * step, remaining -= samples;
            else
                current = target, remaining = 0;
        }

        void advanceOne()
        {
            if (remaining <= 0)
                return;
            if (--remaining == 0)
                current = target;
            else
                current += step;
        }
    };

    static float smoothstep (float f)
    {
        f = std::clamp (f, 0.0f, 1.0f);
        return (3.0f - 2.0f * f) * f * f;
    }

    // Turns NaN, infinity and magnitudes below 1e-20 into zero, so a recursive filter cannot hold
    // on to them.
    static float sanitised (float state) { return std::isfinite (state) && std::abs (state) >= 1.0e-20f ? state : 0.0f; }

    //==============================================================================
    /** First-order shelf pivoting at 700 Hz: +tilt dB above, -tilt dB below (bilinear, prewarped). */
    void designTilt (float tilt)
    {
        // The analogue shelf has its zero at D * 700 Hz and its pole at 700 / D Hz. For +6 dB
        // these are about 351 and 1397 Hz, which gives unity gain at exactly 700 Hz.
        const auto g = std::pow (10.0, tilt / 20.0), D = std::pow (10.0, -tilt / 20.0);
        const auto w0 = 2.0 * juce::MathConstants<double>::pi * 700.0;
        const auto wz = D * w0, wp = w0 / std::max (D, 1.0e-9), K = w0 / std::tan (w0 / (2.0 * rate));
        a1 = static_cast<float> ((wp - K) / (wp + K));
        b0 = static_cast<float> (g * (K + wz) / (wp + K));
        b1 = static_cast<float> (g * (wz - K) / (wp + K));
    }

    struct TiltState
    {
        float x1 = 0, y1 = 0;
    };

    float tiltSample (TiltState& s, float x) const
    {
        // A non-finite input zeroes this output and, through x1, the next one, and then it has
        // left the filter.
        const auto y = sanitised (b0 * x + b1 * s.x1 - a1 * s.y1);
        s.x1 = x;
        s.y1 = y;
        return y;
    }

    //==============================================================================
    void designFollowers()
    {
        // These filters run at the doubled rate, and r keeps their corners below its Nyquist
        // limit. At f = 96000 the 800 Hz low-pass coefficient is about 0.051 and the 2 ms
        // follower's is about 0.0052.
        const auto f = 2.0 * rate, r = 0.45 * f;
        const auto lowPass = [&] (double hz) { return static_cast<float> (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * std::min (r, hz) / f)); };
        const auto follower = [&] (double seconds) { return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * f))); };
        a800 = lowPass (800.0);
        a5500 = lowPass (5500.0);
        a190 = lowPass (190.0);
        a2400 = lowPass (2400.0);
        a2ms = follower (0.002);
        a14ms = follower (0.014);
        a20ms = follower (0.02);
        a120ms = follower (0.12);
        a340ms = follower (0.34);
        dcPole = static_cast<float> (std::min (std::exp (-2.0 * juce::MathConstants<double>::pi * std::min (r, 5.0) / f), 0.999999));
    }

    void designDriveConstants (float d, float colour)
    {
        // The drive knob's range maps 0..1 to 0..24 dB with a skew of 0.7066951 (9 dB at mid travel).
        const auto skew = 0.7066951f;
        // The drive at which the knob reaches 0.6, about 11.65 dB. H stays at 1 up to there and
        // then rises to 7 dB at full drive. At 17.5 dB the knob is at 0.8, hot is 0.5 and H is
        // 1.75 dB.
        const auto hotStart = 24.0f * std::exp (std::log (0.6f) / skew);
        G = std::max (std::pow (10.0f, d / 20.0f), 1.0f);
        const auto dn = d / 24.0f;
        const auto knob = std::pow (d / 24.0f, skew);
        const auto hot = d <= hotStart ? 0.0f : std::clamp ((knob - 0.6f) / 0.4f, 0.0f, 1.0f);
        H = std::pow (10.0f, 7.0f * hot * hot / 20.0f);
        // The smoothstep fades the curve in over the first 0.5 dB of drive, so at drive 0 the odd
        // and even parts add nothing.
        compensation = 1.93f * std::pow (G / 15.8489332f, -0.65f) * smoothstep (std::clamp (2.0f * d, 0.0f, 1.0f));
        even = 0.126f * std::pow (colour, 1.5f);
        oddWeight = 1.0f - 0.3f * colour;
        biasLimit = 0.08f * colour + 0.02f;
        post = std::pow (10.0f, 0.55f * dn * (dn + 1.0f) / 20.0f);
        S = smoothstep (std::clamp (dn, 0.0f, 1.0f));
        kneePoint = 0.985f - 0.035f * S;
        kneeWidth = 0.01f + 0.02f * S;
        ceiling = 1.0f - 0.004f * S;
    }

    /** The level and band followers shared by both channels; returns the bias of this sample. */
    float analyse (float x0, float x1)
    {
        // The louder channel sets the level. env rises in 2 ms and falls in 20 ms, and it follows
        // the signal before G, so the gate does not depend on the drive.
        const auto pk = std::max (std::abs (x0), std::abs (x1));
        env = sanitised (env + (pk - env) * (pk <= env ? a20ms : a2ms));
        const auto mid = (x0 + x1) / 2.0f;
        s0 += a20ms * (pk * G - s0);
        s1 += a340ms * (pk * G - s1);
        s2 += a190 * (mid * G - s2);
        s3 += a2400 * (mid * G - s3);
        t0 += a14ms * (std::abs (s2) - t0);
        t1 += a14ms * (std::abs (s3 - s2) - t1);
        t2 += a14ms * (std::abs (mid * G - s3) - t2);
        // The bias grows when the fast level exceeds the slow one, as at an onset, or when the 190
        // to 2400 Hz band outweighs its neighbours.
        const auto delta = std::clamp (0.01f * (s0 - s1) + 0.024f * (t1 - 0.55f * (t0 + t2)), -biasLimit, biasLimit);
        // Shut up to a level of 0.0005 and fully open from 0.004.
        gate = smoothstep (std::clamp ((env - 0.0005f) / 0.0035f, 0.0f, 1.0f));
        return 0.4f * gate * delta;
    }

    struct DriveState
    {
        float s4 = 0, s5 = 0, s6 = 0, s7 = 0, dcX1 = 0, dcY1 = 0;
    };

    float driveSample (DriveState& s, float x, float bias) const
    {
        const auto u = G * x;
        s.s4 = sanitised (s.s4 + a800 * (u - s.s4));
        const auto v = 0.4f * s.s4 + bias;
        s.s5 = sanitised (s.s5 + a120ms * (v * v - s.s5));
        const auto a = v * H;
        // Only the deviation from a straight line is kept. The even part likewise loses its
        // running mean s5, which would otherwise add an offset.
        const auto odd = std::tanh (a) - a;
        const auto evenPart = (v * v - s.s5) * H * even;
        const auto sign = u >= 0.0f ? 1.0f : -1.0f;
        // Beyond 2.6 the driven signal is pulled 45% of the way to a soft limit. For u = 4 the
        // limit is about 3.096, so hard is about -0.407.
        const auto hard = std::abs (u) <= 2.6f ? 0.0f : ((2.6f + 0.5f * std::tanh (2.0f * (std::abs (u) - 2.6f))) * sign - u) * 0.45f;
        const auto core = ((odd * oddWeight / H + evenPart) * compensation + hard) * gate / G;
        s.s6 = sanitised (s.s6 + a5500 * (core - s.s6));
        s.s7 = sanitised (s.s7 + a5500 * (s.s6 - s.s7));
        auto o = (x + s.s7) * post;

        if (S > 1.0e-5f && std::abs (o) > kneePoint)
        {
            // At full drive the knee starts at 0.95 with a width of 0.03, so a peak of 1.0 comes
            // out at about 0.978.
            const auto limited = std::min (kneePoint + kneeWidth * std::tanh ((std::abs (o) - kneePoint) / kneeWidth), ceiling);
            o += ((o >= 0.0f ? limited : -limited) - o) * S;
        }

        // Only what the drive added passes through the DC blocker, so the input's own low
        // frequencies keep their level.
        const auto added = o - x * post;
        const auto dcy = sanitised (dcPole * s.dcY1 + (added - s.dcX1));
        s.dcX1 = added;
        s.dcY1 = dcy;
        return std::clamp (x * post + dcy, -8.0f, 8.0f);
    }

    double rate;
    int block, latency = 0;
    Ramp tiltRamp, activeRamp, driveRamp, characterRamp;
    // Far outside the tilt range, so the first chunk designs the shelf before any sample uses it.
    float lastTilt = 1.0e9f;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    float b0 = 1, b1 = 0, a1 = 0;
    std::array<TiltState, 2> tiltStates {};
    std::array<DriveState, 2> driveStates {};
    float a800 = 0, a5500 = 0, a190 = 0, a2400 = 0, a2ms = 0, a14ms = 0, a20ms = 0, a120ms = 0, a340ms = 0, dcPole = 0;
    float G = 1, H = 1, compensation = 0, even = 0, oddWeight = 1, biasLimit = 0, post = 1, S = 0;
    float kneePoint = 1, kneeWidth = 0, ceiling = 1;
    // Shared by both channels. analyse must run once per sample before driveSample, which reads
    // the gate it leaves here.
    float env = 0, s0 = 0, s1 = 0, s2 = 0, s3 = 0, t0 = 0, t1 = 0, t2 = 0, gate = 0;
};

} // namespace tone_test
