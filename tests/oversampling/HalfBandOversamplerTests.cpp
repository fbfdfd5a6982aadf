// The own half-band oversampler against JUCE's maximum-quality FIR oversampler, which it
// replaces: both are fed the same programme in the same block pattern, the oversampled samples
// are bent by the same nonlinearity in place, and every up-sampled and down-sampled sample
// must agree within 1e-6.

#include "dsp/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using slvx4820::dsp::HalfBandOversampler;
using JuceOversampler = juce::dsp::Oversampling<float>;

// Absolute, not relative: with sample peaks near 1 it allows a few float rounding steps, while in
// the quiet noise stretches of about 0.001 it is comparatively loose.
constexpr float tolerance = 1.0e-6f;

enum class Signal
{
    noise,
    impulses,
    twoTones
};

// One parameter set of the comparison. inputChannels must not exceed channels; when it is smaller,
// both oversamplers get a block narrower than they were prepared for.
struct Case
{
    const char* name;
    Signal signal;
    double sampleRate;
    int channels;      // prepared
    int inputChannels; // fed per block; the others run silent
    int maximumBlock;
    // Needs at least one entry, because the index is taken modulo its size, and every entry must
    // be positive, because a zero block would never advance the loop. Entries above maximumBlock
    // are cut to it.
    std::vector<int> blockPattern; // cycled
};

std::unique_ptr<JuceOversampler> makeJuceOversampler (int channels, int maximumBlock)
{
    // The 1 is an exponent, not a ratio: one stage, so twice the sample rate. The two flags ask
    // for maximum quality and a whole-sample latency.
    auto oversampler = std::make_unique<JuceOversampler> (static_cast<size_t> (channels), 1,
                                                          JuceOversampler::filterHalfBandFIREquiripple, true, true);
    // With integer latency JUCE pads its fractional filter delay up to a whole sample, so its
    // output can line up sample for sample with an oversampler that reports its latency as an int.
    oversampler->setUsingIntegerLatency (true);
    oversampler->initProcessing (static_cast<size_t> (maximumBlock));
    return oversampler;
}

// Fills the whole programme up front, so that the block pattern cuts a fixed signal and cannot
// influence its content.
juce::AudioBuffer<float> makeProgramme (Signal signal, double sampleRate, int channels, int length)
{
    juce::AudioBuffer<float> programme (channels, length);
    programme.clear();
    // The fixed seed repeats the same noise on every run, so a reported channel and sample can be
    // found again. Channels are filled one after the other from this one generator, which gives
    // each its own noise.
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < length; ++i)
        {
            auto& sample = programme.getWritePointer (c)[i];

            switch (signal)
            {
                case Signal::noise:
                    // Loud and quiet stretches, so both large and tiny sums are compared.
                    sample = noise (generator) * ((i / 500) % 2 == 0 ? 1.5f : 0.001f);
                    break;
                case Signal::impulses:
                    // One impulse every 97 samples, shifted by 3 per channel. As 97 is odd, the
                    // parity of i flips each time and the heights alternate: channel 0 gets 1.0 at
                    // 0, -0.5 at 97, 1.0 at 194; channel 1 starts with -0.5 at 3.
                    sample = (i % 97 == 3 * c) ? (i % 2 == 0 ? 1.0f : -0.5f) : 0.0f;
                    break;
                case Signal::twoTones:
                {
                    const auto t = static_cast<double> (i) / sampleRate;
                    // The second tone sits at 0.45 of the sample rate, just under the Nyquist
                    // limit of 0.5 (19845 Hz at 44.1 kHz), where a half-band filter is in its
                    // transition region. Only the 1 kHz tone is offset per channel, by c radians.
                    sample = static_cast<float> (0.6 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t + c)
                                                 + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 0.45 * sampleRate * t));
                    break;
                }
            }
        }
    }

    return programme;
}

/** A nonlinearity applied to the oversampled block, as the gain elements do. */
void bend (juce::dsp::AudioBlock<float> block, int channels)
{
    // The block is passed by value but only refers to its samples, so writing here changes the
    // oversampler's own buffer, which processSamplesDown then reads.
    for (int c = 0; c < channels; ++c)
    {
        auto* samples = block.getChannelPointer (static_cast<size_t> (c));

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            samples[i] = std::tanh (3.0f * samples[i]) * 0.7f;
    }
}

/** Returns an empty string when the blocks agree, else where they first differ. */
std::string firstDifference (const juce::dsp::AudioBlock<float>& expected, const juce::dsp::AudioBlock<float>& actual,
                             int channels, const char* stage, int blockStart)
{
    // The full channel counts must match, even though only the first `channels` channels are
    // compared sample by sample below.
    if (expected.getNumSamples() != actual.getNumSamples() || expected.getNumChannels() != actual.getNumChannels())
        return std::string (stage) + ": block shapes differ";

    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < expected.getNumSamples(); ++i)
        {
            const auto e = expected.getSample (c, static_cast<int> (i));
            const auto a = actual.getSample (c, static_cast<int> (i));

            // Written as a negated "within tolerance" so that a NaN on either side counts as a
            // difference; a plain "greater than" would be false for NaN and let it pass.
            if (! (std::abs (e - a) <= tolerance))
                return std::string (stage) + " channel " + std::to_string (c) + " sample " + std::to_string (i)
                     + " of the block at " + std::to_string (blockStart) + ": JUCE " + std::to_string (e) + ", own "
                     + std::to_string (a);
        }

    return {};
}

class MatchesJuceOversampler : public ::testing::TestWithParam<Case>
{
};

TEST_P (MatchesJuceOversampler, UpAndDownSampledSamplesAgree)
{
    const auto& testCase = GetParam();
    constexpr int length = 6000;
    const auto programme = makeProgramme (testCase.signal, testCase.sampleRate, testCase.inputChannels, length);

    auto reference = makeJuceOversampler (testCase.channels, testCase.maximumBlock);
    HalfBandOversampler own;
    own.prepare (testCase.channels, testCase.maximumBlock);
    // Stops the test at once, since a differing latency would shift one output against the other
    // and make every later comparison meaningless.
    ASSERT_EQ (own.getLatencySamples(), juce::roundToInt (reference->getLatencyInSamples()));

    juce::AudioBuffer<float> referenceOut (testCase.inputChannels, testCase.maximumBlock);
    juce::AudioBuffer<float> ownOut (testCase.inputChannels, testCase.maximumBlock);
    bool resetDone = false;

    for (int start = 0, block = 0; start < length; ++block)
    {
        // The last block is cut to what is left. With the pattern 7, 1, 13, 37, 3, 29 (90 samples
        // a round), 66 rounds and four more blocks reach 5998, so the next entry, 3, becomes 2.
        const auto n = std::min ({ testCase.blockPattern[(size_t) block % testCase.blockPattern.size()],
                                   testCase.maximumBlock, length - start });

        // Half-way through, both restart from cleared histories.
        if (! resetDone && start >= length / 2)
        {
            // Happens at the first block start at or past sample 3000, for example 3072 with
            // blocks of 512. Both must be reset before the same block, or their filter histories
            // would no longer correspond.
            reference->reset();
            own.reset();
            resetDone = true;
        }

        // A read-only view into the programme at this block's offset, so both oversamplers read
        // the very same samples.
        const juce::dsp::AudioBlock<const float> input (programme.getArrayOfReadPointers(),
                                                        static_cast<size_t> (testCase.inputChannels),
                                                        static_cast<size_t> (start), static_cast<size_t> (n));
        auto referenceUp = reference->processSamplesUp (input);
        auto ownUp = own.processSamplesUp (input);
        const auto upDifference = firstDifference (referenceUp, ownUp, testCase.inputChannels, "up", start);
        ASSERT_TRUE (upDifference.empty()) << upDifference;

        // Bending comes after the up comparison and before the down call. It adds harmonics above
        // the original band, which the down-sampling filter then has to remove.
        bend (referenceUp, testCase.inputChannels);
        bend (ownUp, testCase.inputChannels);

        // The output buffers hold maximumBlock samples, but the views cover only the n samples of
        // this block, which sets how many come back down.
        juce::dsp::AudioBlock<float> referenceDown (referenceOut.getArrayOfWritePointers(),
                                                    static_cast<size_t> (testCase.inputChannels), static_cast<size_t> (n));
        juce::dsp::AudioBlock<float> ownDown (ownOut.getArrayOfWritePointers(),
                                              static_cast<size_t> (testCase.inputChannels), static_cast<size_t> (n));
        reference->processSamplesDown (referenceDown);
        own.processSamplesDown (ownDown);
        const auto downDifference = firstDifference (referenceDown, ownDown, testCase.inputChannels, "down", start);
        ASSERT_TRUE (downDifference.empty()) << downDifference;

        start += n;
    }
}

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (
    SignalsBlocksAndRates, MatchesJuceOversampler,
    ::testing::Values (Case { "noiseStereo48kBlock512", Signal::noise, 48000.0, 2, 2, 512, { 512 } },
                       Case { "noiseStereoSingleSamples", Signal::noise, 48000.0, 2, 2, 8, { 1 } },
                       Case { "noiseStereoOddBlocks", Signal::noise, 44100.0, 2, 2, 37, { 7, 1, 13, 37, 3, 29 } },
                       Case { "noiseMonoIntoStereo", Signal::noise, 96000.0, 2, 1, 64, { 17, 64, 5 } },
                       Case { "noiseMono", Signal::noise, 8000.0, 1, 1, 100, { 100, 99, 1 } },
                       Case { "impulsesStereoOddBlocks", Signal::impulses, 48000.0, 2, 2, 256, { 7, 256, 19, 2 } },
                       Case { "impulsesMonoSingleSamples", Signal::impulses, 44100.0, 1, 1, 1, { 1 } },
                       Case { "tonesStereo96k", Signal::twoTones, 96000.0, 2, 2, 4096, { 4096, 333 } },
                       Case { "tonesStereo384kOddBlocks", Signal::twoTones, 384000.0, 2, 2, 1023, { 1023, 15 } },
                       Case { "tonesMono44k", Signal::twoTones, 44100.0, 1, 1, 48, { 48, 47, 46 } }),
    [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

// The round trip delays by the reported latency: an impulse comes back with its largest
// sample exactly that many samples later.
TEST (HalfBandOversampler, ImpulsePeaksAfterTheReportedLatency)
{
    HalfBandOversampler oversampler;
    oversampler.prepare (1, 256);
    EXPECT_EQ (oversampler.getLatencySamples(), 49);

    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    juce::dsp::AudioBlock<float> block (buffer);
    // The same block is source and destination: the up call reads it, the down call overwrites it
    // with the round trip.
    oversampler.processSamplesUp (block);
    oversampler.processSamplesDown (block);

    const auto* samples = buffer.getReadPointer (0);
    // Compares magnitudes, so a larger negative sample would be found too and then fail the
    // positive check below.
    const auto peak = std::max_element (samples, samples + 256, [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - samples, 10 + 49);
    EXPECT_GT (*peak, 0.95f); // a band-limited impulse
}

// Before prepare there is nothing to oversample into.
TEST (HalfBandOversampler, UnpreparedReturnsAnEmptyBlock)
{
    // prepare is left out on purpose; the up call must cope with that and the latency must read 0.
    HalfBandOversampler oversampler;
    juce::AudioBuffer<float> buffer (1, 16);
    buffer.clear();
    const auto up = oversampler.processSamplesUp (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_EQ (up.getNumSamples(), 0u);
    EXPECT_EQ (oversampler.getLatencySamples(), 0);
}

} // namespace

// Both versions of the filter kernel (SSE2 everywhere, AVX where the CPU has it) add up every
// output exactly like the plain loop, for every length and therefore every tail.
TEST (HalfBandKernel, EveryVersionGivesThePlainSums)
{
    // Equals 2 * 30 - 1 for the 30 taps: tap 0 pairs samples i and i + 59, tap 29 the neighbours i
    // + 29 and i + 30. The last of 200 outputs reaches index 199 + 59 = 258, exactly the window's
    // end.
    constexpr int span = 59;
    std::mt19937 generator (9);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> taps (30), window (span + 200);

    for (auto& tap : taps)
        tap = noise (generator) * 0.3f;

    for (auto& sample : window)
        sample = noise (generator);

    for (int n = 0; n <= 200; ++n)
    {
        // Each kernel output has one extra element holding 7.0 as a guard behind the n results;
        // for n = 0 it is the only element.
        std::vector<float> expected ((size_t) n), sse2 ((size_t) n + 1, 7.0f), avx ((size_t) n + 1, 7.0f);

        for (int i = 0; i < n; ++i)
        {
            auto sum = 0.0f;

            // The comparison below is exact, so the order of operations matters: add the pair,
            // multiply, then accumulate from tap 0 upwards. Regrouping the sums or fusing multiply
            // and add could round differently and fail.
            for (int j = 0; j < (int) taps.size(); ++j)
                sum += (window[(size_t) (i + j)] + window[(size_t) (i + span - j)]) * taps[(size_t) j];

            expected[(size_t) i] = sum;
        }

        slvx4820::dsp::halfband::symmetricSumsSse2 (window.data(), span, taps.data(), (int) taps.size(), sse2.data(), n);

        // Running AVX instructions on a CPU without them would crash the test. The buffer then
        // keeps its 7.0 fill, so the guard check at the end still holds.
        if (slvx4820::dsp::halfband::cpuHasAvx())
            slvx4820::dsp::halfband::symmetricSumsAvx (window.data(), span, taps.data(), (int) taps.size(), avx.data(), n);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (sse2[(size_t) i], expected[(size_t) i]) << "SSE2, " << n << " outputs, output " << i;

            if (slvx4820::dsp::halfband::cpuHasAvx())
            {
                ASSERT_EQ (avx[(size_t) i], expected[(size_t) i]) << "AVX, " << n << " outputs, output " << i;
            }
        }

        // Nothing is written past the last output.
        ASSERT_EQ (sse2[(size_t) n], 7.0f);
        ASSERT_EQ (avx[(size_t) n], 7.0f);
    }
}
