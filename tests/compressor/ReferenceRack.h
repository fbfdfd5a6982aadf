/*
 * Turns an input buffer into the output and the per-sample gain reduction that a rack with fixed
 * settings should give. The constructor sets up rates, oversampler, latency and FET tables; run
 * then works in two passes. The first filters the key and lets the detector of the chosen mode
 * fill gainReductionDb; the second has the VCA, FET or TUBE path read that array while it
 * processes the audio. Makeup and the delayed dry signal are mixed in last. Filter, detector and
 * oversampler states are members that run doesn't clear, so a run from rest needs a new object.
 */
#pragma once

#include "RackTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace rack_test
{

/** A literal, sample-by-sample model of the rack running one character with fixed settings
    (no ramps, no crossfade, internal key). It is written from the rack's rules alone, one
    statement per rule, so that every constant of the detectors and of the gain elements is
    stated a second time here. The detectors run in double precision (the ideal the rack's own
    arithmetic approaches), the gain elements in single precision as specified for them. The
    oversampler is JUCE's, built as the rack builds its own.
*/
class ReferenceRack
{
public:
    ReferenceRack (double sampleRate, int channels, int blockSize, const Rack::Parameters& settings)
        : p (settings), numChannels (channels), block (blockSize)
    {
        R = static_cast<float> (sampleRate);
        X = static_cast<float> (2.0 * sampleRate);
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            static_cast<size_t> (channels), 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        // Must come before the latency is read: JUCE then pads the filter delay to a whole number
        // of samples, so the rounding below loses nothing and the dry signal can be delayed by
        // exactly that much.
        oversampler->setUsingIntegerLatency (true);
        oversampler->initProcessing (static_cast<size_t> (blockSize));
        latency = static_cast<int> (std::lround (oversampler->getLatencyInSamples()));
        buildFetTables();
    }

    int getLatency() const { return latency; }

    /** Gain reduction in dB of every sample of the last run. */
    std::vector<float> gainReductionDb;

    Audio run (const Audio& input)
    {
        const auto n = static_cast<int> (input[0].size());
        gainReductionDb.assign (static_cast<size_t> (n), 0.0f);
        const auto keyGain = std::pow (10.0f, p.scGainDb / 20.0f);
        const auto keyHighPass = p.scHpfHz > 0.0f ? onePole (2.0 * juce::MathConstants<double>::pi * p.scHpfHz / R) : 0.0;

        for (int j = 0; j < n; ++j)
        {
            std::array<float, 2> key {};

            for (int c = 0; c < numChannels; ++c)
            {
                const auto k0 = input[(size_t) c][(size_t) j] * keyGain;
                keyLowPass[(size_t) c] += (k0 - keyLowPass[(size_t) c]) * (1.0 - keyHighPass);
                // The high-pass is the key minus its one-pole low-pass. With the filter off
                // keyHighPass is 0 and the low-pass equals k0, so the subtraction has to be
                // bypassed or the key would vanish.
                key[(size_t) c] = static_cast<float> (p.scHpfHz > 0.0f ? k0 - keyLowPass[(size_t) c] : k0);
            }

            float peak = 0.0f;
            for (int c = 0; c < numChannels; ++c)
                peak = std::max (peak, std::abs (key[(size_t) c]));

            gainReductionDb[(size_t) j] = p.mode == Mode::FET    ? fetDetector (peak)
                                          : p.mode == Mode::TUBE ? tubeDetector (key)
                                                                 : vcaDetector (key);
        }

        Audio wet = p.mode == Mode::VCA ? vcaPath (input) : oversampledPath (input);
        const auto makeup = std::pow (10.0f, p.makeupDb / 20.0f);
        Audio output = wet;

        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < n; ++j)
            {
                const auto dry = j >= latency ? input[(size_t) c][(size_t) (j - latency)] : 0.0f;
                output[(size_t) c][(size_t) j] = dry + (wet[(size_t) c][(size_t) j] * makeup - dry) * p.mix;
            }

        return output;
    }

    //==============================================================================
    static double onePole (double x)
    {
        // The result is a rational approximation of exp(-x): for x = 1 it gives 71 / 193 =
        // 0.36788. Written as a negated comparison, the test also catches NaN. A coefficient of 0
        // means the state jumps straight to its target.
        if (! (x > 0.0))
            return 0.0;
        if (x >= 6.0)
            return 0.0;
        const auto r = (120.0 - 60.0 * x + 12.0 * x * x - x * x * x) / (120.0 + 60.0 * x + 12.0 * x * x + x * x * x);
        return std::clamp (r, 0.0, 1.0);
    }

    static double knee (double d, double width)
    {
        if (d <= -width / 2.0)
            return 0.0;
        if (d >= width / 2.0)
            return d;
        // The parabola joins both straight parts: with width 6 it gives 0 at d = -3, 0.75 at 0 and
        // 3 at d = 3.
        return (d + width / 2.0) * (d + width / 2.0) / (2.0 * width);
    }

    static double smoothstep (double f)
    {
        f = std::clamp (f, 0.0, 1.0);
        return (3.0 - 2.0 * f) * f * f;
    }

    /** A value that moves between anchors at ratios 1, 4, 8, 12 and 20 along smoothsteps. */
    static double byRatio (double ratio, const std::array<double, 5>& values)
    {
        const std::array<double, 5> ratios { 1.0, 4.0, 8.0, 12.0, 20.0 };
        if (ratio > 20.0)
            return values[4];
        // Picks the anchor pair around the ratio. Ratio 6 lies halfway between 4 and 8, so the FET
        // knee width lands halfway between 3.2 and 2.6, at 2.9. Below ratio 1 smoothstep's clamp
        // holds the first value.
        size_t i = ratio <= 4.0 ? 0 : ratio <= 8.0 ? 1 : ratio <= 12.0 ? 2 : 3;
        return values[i] + (values[i + 1] - values[i]) * smoothstep ((ratio - ratios[i]) / (ratios[i + 1] - ratios[i]));
    }

    static double tubeComputer (double levelDb, double thresholdDb, double ratio)
    {
        if (levelDb <= -119.0)
            return 0.0;
        const auto d = knee (levelDb - thresholdDb, 6.0);
        // memory falls from 1 towards 0 as the overshoot grows, so compression starts soft and
        // approaches the set ratio. At 9 dB over with ratio 3, memory is 0.368, k is 2, and the
        // reduction is 9 * (1 - 1 / 2.264), about 5.03 dB.
        const auto memory = onePole (d / 9.0);
        // Ratios below 1.2 still compress like 1.2, so ratio 1 is not a bypass.
        const auto k = ratio < 1.2 ? 0.2 : std::min (ratio, 20.0) - 1.0;
        return std::clamp (d * (1.0 - 1.0 / (1.0 + k * (1.0 - memory))), 0.0, 30.0);
    }

private:
    // Turns a time constant in ms into a coefficient at the base rate: 10 ms at 48 kHz is 480
    // samples, giving exp(-1/480), about 0.9979. The floor of 1e-6 s keeps a time of 0 from
    // dividing by zero.
    double coeff (double ms) const { return onePole (1.0 / (std::max (0.001 * ms, 1.0e-6) * R)); }

    template <typename T>
    static T smooth (T state, T target, T c) { return c * state + (1 - c) * target; }

    float fetDetector (double level)
    {
        fetE = smooth (fetE, level, fetE < level ? coeff (std::max (0.42 * p.fetAttackMs, 0.01))
                                                  : coeff (std::max (0.48 * p.fetReleaseMs, 12.0)));
        const auto L = fetE <= 1.0e-6 ? -121.6 : std::max (20.0 * std::log10 (fetE), -120.0) - 1.6;
        const auto width = byRatio (p.fetRatio, { 4.0, 3.2, 2.6, 2.1, 1.5 });
        const auto r = std::max (static_cast<double> (p.fetRatio), 1.0);
        const auto G = (r <= 1.0001 || L <= -119.0) ? 0.0
                                                      : std::clamp ((1.0 - 1.0 / r) * knee (L - p.thresholdDb, width), 0.0, 30.0);
        const auto target = std::clamp (G / 18.0, 0.0, 1.0);
        // fetP remembers how hard the FET has been working and aims for 1 from 18 dB up. It fills
        // with 70 ms but empties far more slowly: a release of 250 ms gives 910 ms.
        fetP = smooth (fetP, target, fetP < target ? coeff (70.0) : coeff (3.0 * p.fetReleaseMs + 160.0));
        const auto scale = byRatio (p.fetRatio, { 0.96, 1.0, 1.05, 1.12, 1.22 });

        if (fetW >= G)
        {
            const auto Y = std::clamp (fetW / 18.0, 0.0, 1.0);
            // Release is fast while reduction is deep and slows near the end, more so after
            // sustained work. With 100 ms at ratio 4 the time constant is 45 ms at 18 dB; near 0
            // dB it is 235 ms with fetP at 0 but 623 ms with fetP at 1.
            fetW = smooth (fetW, G, coeff (p.fetReleaseMs * scale * (2.35 - 1.9 * Y) * (1.0 + 1.65 * fetP * (1.0 - Y))));
        }
        else
        {
            fetW = smooth (fetW, G, coeff (p.fetAttackMs));
        }

        fetW = std::clamp (fetW, 0.0, 30.0);
        return static_cast<float> (fetW);
    }

    float tubeDetector (const std::array<float, 2>& key)
    {
        const auto c8 = coeff (8.0);
        double h = 0.0;

        for (size_t i = 0; i < (size_t) numChannels; ++i)
        {
            tubeM[i] = c8 * tubeM[i] + (1.0 - c8) * static_cast<double> (key[i]) * key[i];
            // The scaled peak catches hits the average is too slow for: at 48 kHz a first sample
            // of 1 lifts the 8 ms RMS to about 0.051, while the peak term gives 0.32 at once.
            h = std::max (h, std::max (0.32 * std::abs (key[i]), std::sqrt (tubeM[i])));
        }

        const auto L = h <= 1.0e-6 ? -117.6 : std::max (20.0 * std::log10 (h), -120.0) + 2.4;
        const auto G = tubeComputer (L, p.thresholdDb, p.tubeRatio);
        const auto memory = std::clamp (std::max (tubeW, G) / 16.0, 0.0, 1.0);
        tubeP = smooth (tubeP, memory, memory > tubeP ? coeff (std::max (0.35 * p.tubeReleaseMs, 40.0))
                                                       : coeff (3.2 * p.tubeReleaseMs));

        if (tubeW >= G)
        {
            const auto Y = std::clamp (tubeW / 15.0, 0.0, 1.0);
            tubeW = smooth (tubeW, G, coeff (p.tubeReleaseMs * (2.15 - 1.57 * Y) * (1.0 + 1.45 * tubeP * (1.0 - Y))));
        }
        else
        {
            tubeW = smooth (tubeW, G, coeff (p.tubeAttackMs));
        }

        tubeW = std::clamp (tubeW, 0.0, 30.0);
        return static_cast<float> (tubeW);
    }

    // Unlike the other two, this smooths the level ahead of the gain curve and returns the curve's
    // result unsmoothed, so attack and release act on the level and not on the reduction in dB.
    float vcaDetector (const std::array<float, 2>& key)
    {
        const auto c10 = coeff (10.0), c72 = coeff (72.0);
        double level = 0.0;

        for (size_t i = 0; i < (size_t) numChannels; ++i)
        {
            const auto x = key[i];
            vcaFast[i] = c10 * vcaFast[i] + (1.0 - c10) * static_cast<double> (x) * x;
            vcaSlow[i] = c72 * vcaSlow[i] + (1.0 - c72) * static_cast<double> (x) * x;
            const auto rF = std::sqrt (vcaFast[i]), rS = std::sqrt (vcaSlow[i]);
            const auto m = std::max (rF, 1.0e-6);
            const auto crest = std::clamp ((std::abs (x) / m - 1.6) / 5.4, 0.0, 1.0);
            // Compares the fast average with the slow one. The constant is (1 / 0.12 - 0.9) / 2.3,
            // the formula's value at the limit, and the branch also avoids dividing by an rS of 0.
            const auto H = rS / m < 0.12 ? 3.2318842 : (m / rS - 0.9) / 2.3;
            const auto w = H < 0.0 ? 0.13 : 0.13 + 0.11 * std::min (H, 1.0);
            const auto I = 0.44 + crest * w;
            // For a steady full-scale sine rF is 0.707 and crest 0 at the peak, so the blend gives
            // 0.44 + 0.56 * 0.707 = 0.836. Carrying level through max links the channels.
            level = std::max ({ level, I * std::abs (x) + (1.0 - I) * rF, 0.88 * rS, rF });
        }

        const auto fastRelease = p.vcaAutoRelease ? coeff (60.0) : coeff (p.vcaReleaseMs);
        vcaF = smooth (vcaF, level, level > vcaF ? coeff (p.vcaAttackMs) : fastRelease);
        vcaS = std::clamp (smooth (vcaS, level, level > vcaS ? coeff (250.0) : coeff (1200.0)), 0.0, 1.0);
        // With auto release the slow follower holds the level up after long loud passages, while a
        // short hit barely charges it and falls with the 60 ms of vcaF.
        const auto D = p.vcaAutoRelease ? std::max (0.94 * vcaS, vcaF) : vcaF;
        const auto L = D <= 1.0e-6 ? -120.0 : std::max (20.0 * std::log10 (D), -120.0);
        const auto r = std::max (static_cast<double> (p.vcaRatio), 1.0);

        if (r <= 1.0001 || L <= -119.0)
            return 0.0;
        return std::clamp ((1.0 - 1.0 / r) * knee (L - p.thresholdDb, 8.0), 0.0, 30.0);
    }

    //==============================================================================
    Audio vcaPath (const Audio& input) const
    {
        Audio out = input;

        for (size_t c = 0; c < out.size(); ++c)
            for (size_t j = 0; j < out[c].size(); ++j)
            {
                const auto source = static_cast<long> (j) - latency;
                out[c][j] = source < 0 ? 0.0f
                                       : input[c][(size_t) source] * std::pow (10.0f, -gainReductionDb[(size_t) source] / 20.0f);
            }

        return out;
    }

    /** The FET voltage divider: gain for a gate control 0..1, 1 at rest. */
    static float dividerGain (float control)
    {
        const auto u = control < 0.0f ? 0.0285714f : (std::min (control, 1.0f) * 2.14f - 2.38f + 2.45f) / 2.45f;
        const auto channel = u < 0.0f ? 2222222.25f : 1.6e6f / (1420.0f * std::pow (std::min (u, 1.0f), 3.15f) + 0.72f);
        const auto parallel = channel < 620.0f ? 611.927734f : 1.0f / (1.0f / std::min (channel, 2.2e6f) + 1.0f / 47000.0f);
        // 0.630222678 is the divider's ratio with the channel at 2.2e6, so dividing by it brings
        // the gain at rest to 1.
        return std::clamp (parallel / (parallel + 27000.0f) / 0.630222678f, 1.0e-5f, 1.0f);
    }

    void buildFetTables()
    {
        for (size_t i = 0; i <= 512; ++i)
        {
            const auto target = i == 0 ? 1.0f : std::pow (10.0f, -(static_cast<float> (i) * 30.0f / 512.0f) / 20.0f);
            float lo = 0.0f, hi = 1.0f;

            for (int step = 0; step < 18; ++step)
            {
                const auto mid = (lo + hi) * 0.5f;
                (dividerGain (mid) > target ? lo : hi) = mid;
            }

            controlTable[i] = (lo + hi) * 0.5f;
            // At control 1 the divider gives only about 21.5 dB of reduction. Deeper targets leave
            // the search at its upper end and are made up here: the 30 dB entry is 0.0316 /
            // 0.0839, about 0.377.
            correctionTable[i] = target / std::max (dividerGain (controlTable[i]), 1.0e-5f);
        }
    }

    // x1 and y1 are the DC blocker's last input and output, s1 to s3 the lagging states of the FET
    // node. The TUBE path uses x1 and y1 alone.
    struct FetCell
    {
        float x1 = 0, y1 = 0, s1 = 0, s2 = 0, s3 = 0;
    };

    float fetSample (FetCell& cell, float x, float g) const
    {
        const auto c0 = static_cast<float> (onePole (1.0f / (0.00032f * X)));
        const auto c1 = static_cast<float> (onePole (1.0f / (0.000018f * X)));
        const auto c2 = static_cast<float> (onePole (1.0f / (0.018f * X)));
        const auto c3 = static_cast<float> (onePole (1.0f / (0.18f * X)));
        const auto position = g * 512.0f / 30.0f;
        const auto i = std::clamp (static_cast<int> (position), 0, 512);
        // Table steps are 30 / 512 dB: 6 dB is position 102.4, between entries 102 and 103 with f
        // = 0.4. At 30 dB both indices are 512, so nothing is read past the end.
        const auto j = std::min (std::max (static_cast<int> (position), 0), 511) + 1;
        const auto f = position - static_cast<float> (i);
        const auto ctl = controlTable[(size_t) i] + (controlTable[(size_t) j] - controlTable[(size_t) i]) * f;
        const auto corr = correctionTable[(size_t) i] + (correctionTable[(size_t) j] - correctionTable[(size_t) i]) * f;
        const auto U = std::min (g / 12.0f, 1.0f);
        auto v = 0.630222678f * x;

        // Two Newton steps approach the v at which the currents through the channel, the 47000
        // load and the 27000 series resistor balance. s1 and s3 must still hold the previous
        // sample's values here, so they are updated after the loop.
        for (int step = 0; step < 2; ++step)
        {
            const auto u = (2.45f + 2.14f * ctl - 2.38f + 0.01f * ctl * cell.s3 + U * (0.01f * v + 0.004f * cell.s1) - 0.02f * std::abs (v)) / 2.45f;
            auto channel = u < 0.0f ? 2222222.25f : 1.6e6f / (1420.0f * std::pow (std::min (u, 1.0f), 3.15f) + 0.72f);
            channel = std::clamp (channel, 620.0f, 2.2e6f);
            const auto G = (1.0f + U * (0.004f * cell.s1 + 0.014f * std::abs (v) + 0.01f * ctl * v)) / channel;
            const auto F = v * G + v / 47000.0f + (v - x) / 27000.0f;
            const auto sigma = v >= 0.0f ? 0.014f : -0.014f;
            // 5.83136316e-5 is 1 / 47000 + 1 / 27000, the slope of the two linear terms. The
            // channel is treated as constant, and the floor keeps the division defined.
            const auto slope = std::max (v * U * G * (0.01f * ctl + sigma) + G + 5.83136316e-5f, 1.0e-7f);
            v -= F / slope;
        }

        cell.s2 = c1 * cell.s2 + (1.0f - c1) * v;
        const auto y = v - 0.008f * U * ctl * (v - cell.s2);
        const auto z = std::clamp ((0.72f * std::abs (y) + 0.16f) * ctl, 0.0f, 1.0f);
        cell.s3 = smooth (cell.s3, z, z > cell.s3 ? c2 : c3);
        cell.s1 = c0 * cell.s1 + (1.0f - c0) * y;
        const auto out = y / 0.630222678f * corr;
        const auto d = std::exp (-4.0f * juce::MathConstants<float>::pi / X) * cell.y1 + (out - cell.x1);
        cell.x1 = out;
        cell.y1 = d;
        // The DC-blocked signal fades in over the first 0.5 dB, half of it at 0.25 dB. Without
        // reduction x passes unchanged, though the states above have still moved on.
        return g < 1.0e-5f ? x : out + (d - out) * std::clamp (2.0f * g, 0.0f, 1.0f);
    }

    float tubeSample (FetCell& blocker, float x, float g) const
    {
        const auto coefficient = std::exp (-4.0f * juce::MathConstants<float>::pi / X);
        const auto gain = std::pow (10.0f, -g / 20.0f);

        if (g < 1.0e-5f)
        {
            // The blocker keeps tracking while the element is bypassed, so its state fits when
            // reduction begins.
            blocker.y1 = coefficient * blocker.y1 + (x - blocker.x1);
            blocker.x1 = x;
            return x;
        }

        const auto U = std::min (g / 12.0f, 1.0f);
        const auto b = 0.08f * U + 0.03f;
        const auto t0 = std::tanh (b);
        const auto k = 0.32f * U + 0.22f;
        // norm is the slope of the curve at w = 0 and t0 its offset there, so the shaped signal
        // keeps unit gain for small signals and maps 0 to 0.
        const auto norm = std::max ((1.0f - t0 * t0) * k, 1.0e-4f);
        const auto w = x * gain;
        const auto o = w + ((std::tanh (k * w + b) - t0) / norm - w) * U;
        const auto d = coefficient * blocker.y1 + (o - blocker.x1);
        blocker.x1 = o;
        blocker.y1 = d;
        return o + (d - o) * std::min (2.0f * g, 1.0f);
    }

    /** Up-samples, applies the FET or TUBE element with its control 59 oversampled samples
        late, and down-samples, block by block as the rack does. */
    Audio oversampledPath (const Audio& input)
    {
        const auto n = static_cast<int> (input[0].size());
        Audio out = input;
        std::array<FetCell, 2> cells {};
        juce::AudioBuffer<float> buffer (numChannels, block);

        auto control = [this] (long oversampledIndex)
        {
            // The sign is tested before halving, since -1 / 2 is 0 in C++ and would read a
            // reduction too early. Indices 59 and 60 read base sample 0, 61 reads sample 1.
            const auto source = oversampledIndex - 59;
            return source < 0 ? 0.0f : gainReductionDb[(size_t) (source / 2)];
        };

        for (int start = 0; start < n; start += block)
        {
            const auto count = std::min (block, n - start);
            for (int c = 0; c < numChannels; ++c)
                buffer.copyFrom (c, 0, input[(size_t) c].data() + start, count);

            juce::dsp::AudioBlock<const float> in (buffer.getArrayOfReadPointers(), (size_t) numChannels, (size_t) count);
            auto up = oversampler->processSamplesUp (in);

            for (size_t c = 0; c < (size_t) numChannels; ++c)
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                {
                    const auto g = control (2L * start + (long) i);
                    auto& sample = up.getChannelPointer (c)[i];
                    sample = p.mode == Mode::FET ? fetSample (cells[c], sample, g) : tubeSample (cells[c], sample, g);
                }

            juce::dsp::AudioBlock<float> down (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) count);
            oversampler->processSamplesDown (down);

            for (int c = 0; c < numChannels; ++c)
                std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + count, out[(size_t) c].begin() + start);
        }

        return out;
    }

    Rack::Parameters p;
    int numChannels, block, latency = 0;
    float R = 48000.0f, X = 96000.0f;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::array<float, 513> controlTable {}, correctionTable {};
    std::array<double, 2> keyLowPass {};
    double fetE = 0, fetP = 0, fetW = 0, tubeP = 0, tubeW = 0, vcaF = 0, vcaS = 0;
    std::array<double, 2> tubeM {}, vcaFast {}, vcaSlow {};
};

} // namespace rack_test
