#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvane::test
{

/** Test audio whose character changes every few tenths of a second: silence, full-scale noise,
    DC, impulses, noise with NaN or infinite samples, denormal-level noise, and noise with huge
    finite spikes. The sequence depends only on the seed and the sample rate, so a run can be
    replayed exactly. */
class SoakSignalSource
{
public:
    enum class Kind
    {
        silence,
        noise,
        dc,
        impulses,
        withNaN,
        withInfinity,
        denormal,
        hugeSpikes
    };

    explicit SoakSignalSource (juce::int64 seed) : random (seed) {}

    /** Restarts the sequence from seed, with segment lengths measured at sampleRate (Hz). */
    void restart (juce::int64 seed, double sampleRate)
    {
        random.setSeed (seed);
        rate = sampleRate;
        remaining = 0;
    }

    /** Fills the first numSamples samples of each of numChannels channels. */
    void fill (float* const* channels, int numChannels, int numSamples)
    {
        for (int pos = 0; pos < numSamples;)
        {
            if (remaining <= 0)
                startSegment();

            const auto n = std::min (numSamples - pos, remaining);

            for (int c = 0; c < numChannels; ++c)
                render (channels[c] + pos, n);

            pos += n;
            remaining -= n;
        }
    }

private:
    void startSegment()
    {
        // Weights favour ordinary programme material; every hostile kind still comes up often.
        static constexpr Kind kinds[] { Kind::noise,    Kind::noise,        Kind::noise,    Kind::silence,
                                        Kind::silence,  Kind::dc,           Kind::impulses, Kind::impulses,
                                        Kind::withNaN,  Kind::withInfinity, Kind::denormal, Kind::hugeSpikes };

        kind = kinds[random.nextInt ((int) std::size (kinds))];
        remaining = std::max (1, (int) (rate * (0.02 + 1.2 * random.nextDouble())));
        dcLevel = (random.nextBool() ? 1.0f : -1.0f) * (random.nextInt (4) == 0 ? 1.0f : 0.1f + 0.9f * random.nextFloat());
        impulseChance = 1.0f / (float) (1 + random.nextInt (4000));
        denormalLevel = random.nextBool() ? 1.0e-39f : 1.0e-30f;
    }

    float bipolar() { return 2.0f * random.nextFloat() - 1.0f; }

    void render (float* out, int n)
    {
        constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
        constexpr auto infinity = std::numeric_limits<float>::infinity();

        switch (kind)
        {
            case Kind::silence:
                std::fill_n (out, n, 0.0f);
                break;

            case Kind::noise:
                for (int i = 0; i < n; ++i)
                    out[i] = bipolar();
                break;

            case Kind::dc:
                std::fill_n (out, n, dcLevel);
                break;

            case Kind::impulses:
                for (int i = 0; i < n; ++i)
                    out[i] = random.nextFloat() < impulseChance ? (random.nextBool() ? 1.0f : -1.0f) : 0.0f;
                break;

            case Kind::withNaN:
                for (int i = 0; i < n; ++i)
                    out[i] = random.nextInt (100) == 0 ? nan : bipolar();
                break;

            case Kind::withInfinity:
                for (int i = 0; i < n; ++i)
                    out[i] = random.nextInt (100) == 0 ? (random.nextBool() ? infinity : -infinity) : bipolar();
                break;

            case Kind::denormal:
                for (int i = 0; i < n; ++i)
                    out[i] = denormalLevel * bipolar();
                break;

            case Kind::hugeSpikes:
                // Spikes from 2^10 up to the largest float, so that any gain overflows them.
                for (int i = 0; i < n; ++i)
                    out[i] = random.nextInt (500) == 0 ? std::ldexp (bipolar() < 0.0f ? -1.0f : 1.0f, 10 + random.nextInt (118))
                                                       : 0.5f * bipolar();
                break;
        }
    }

    juce::Random random;
    double rate = 48000.0;
    Kind kind = Kind::silence;
    int remaining = 0;
    float dcLevel = 0.0f;
    float impulseChance = 0.0f;
    float denormalLevel = 0.0f;
};

} // namespace selvane::test
