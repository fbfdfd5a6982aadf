#pragma once

#include "dsp/GateExpander.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace selvane::test
{

constexpr float silenceDb = -1000.0f;

inline float dbToAmplitude (float db)
{
    return db <= silenceDb ? 0.0f : std::pow (10.0f, db / 20.0f);
}

inline float amplitudeToDb (float gain)
{
    return 20.0f * std::log10 (gain);
}

/** Stereo signal as two channels of equal length. */
struct Stereo
{
    std::vector<float> left, right;

    size_t size() const { return left.size(); }

    void append (const Stereo& other)
    {
        left.insert (left.end(), other.left.begin(), other.left.end());
        right.insert (right.end(), other.right.begin(), other.right.end());
    }
};

/** Constant (DC) levels: a steady detector level without ripple. */
inline Stereo steadyLevel (float leftDb, float rightDb, double seconds, double sampleRate)
{
    const auto length = (size_t) std::lround (seconds * sampleRate);
    return { std::vector<float> (length, dbToAmplitude (leftDb)), std::vector<float> (length, dbToAmplitude (rightDb)) };
}

inline Stereo sineInBoth (float levelDb, double frequencyHz, double seconds, double sampleRate)
{
    const auto length = (size_t) std::lround (seconds * sampleRate);
    Stereo s { std::vector<float> (length), {} };

    for (size_t i = 0; i < length; ++i)
        s.left[i] = dbToAmplitude (levelDb) * (float) std::sin (2.0 * M_PI * frequencyHz * (double) i / sampleRate);

    s.right = s.left;
    return s;
}

/** Noise whose level jumps between loud, quiet and silent every few tens of milliseconds. */
inline Stereo noiseBursts (double seconds, double sampleRate, unsigned seed = 7)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::uniform_int_distribution<int> segmentLength (100, (int) (0.08 * sampleRate));
    const float levels[] = { 0.5f, 0.02f, 0.003f, 0.0f, 0.1f };

    const auto length = (size_t) std::lround (seconds * sampleRate);
    Stereo s { std::vector<float> (length), std::vector<float> (length) };
    size_t segmentEnd = 0;
    float level = 0.0f;
    int segment = 0;

    for (size_t i = 0; i < length; ++i)
    {
        if (i == segmentEnd)
        {
            level = levels[segment++ % 5];
            segmentEnd = i + (size_t) segmentLength (generator);
        }

        s.left[i] = level * sample (generator);
        s.right[i] = 0.5f * level * sample (generator);
    }

    return s;
}

/** A prepared gate/expander with its settings, fed in host-sized blocks. */
class GateRig
{
public:
    explicit GateRig (double rate = 48000.0, int channels = 2) : sampleRate (rate)
    {
        parameters.bypass = false;
        gate.prepare (sampleRate, 512, channels);
    }

    /** Processes the signal in place, calling setParameters before every block. */
    void process (Stereo& signal, int blockSize = 512)
    {
        for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        {
            const auto length = std::min ((size_t) blockSize, signal.size() - start);
            float* channels[] = { signal.left.data() + start, signal.right.data() + start };
            gate.setParameters (parameters);
            gate.process (channels, 2, (int) length);
        }
    }

    /** Processes a signal whose output is not needed (to bring the gate into a state). */
    void run (Stereo signal, int blockSize = 512)
    {
        process (signal, blockSize);
    }

    /** Processes the signal and returns the gain applied to each sample of the left channel
        (the right one where the left is silent).
    */
    std::vector<float> gains (Stereo signal, int blockSize = 512)
    {
        const auto input = signal;
        process (signal, blockSize);

        std::vector<float> result (signal.size());

        for (size_t i = 0; i < signal.size(); ++i)
            result[i] = input.left[i] != 0.0f ? signal.left[i] / input.left[i] : signal.right[i] / input.right[i];

        return result;
    }

    double sampleRate;
    slvx4820::dsp::GateExpanderParameters parameters;
    slvx4820::dsp::GateExpander gate;
};

} // namespace selvane::test
