// The tone stage's crossfade between its processed path and the latency-matched dry path when
// drive or tilt moves to or from zero: a straight line over floor(15 ms x rate) samples, from the
// first sample of the block that makes the change, without a step.
//
// The fade's weight is read off the output. A second stage is given the same settings except
// that a drive of 0 is raised to 0.01 dB, just enough to keep it from ever resting: its output is
// the processed signal the first one fades to or from. The input is a quiet tone, far below the
// saturation's gate, so the two processed paths differ only by a gain of about 1 + 1e-6; then
//     output - dry = weight x (processed - dry),
// solved per sample over both channels, which carry the tone in quadrature.

#include "dsp/ToneSaturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using slvx4820::dsp::ToneSaturation;
using slvx4820::dsp::ToneSaturationParameters;
using Signal = std::vector<std::vector<float>>; // channels of samples

constexpr double pi = 3.14159265358979323846;
constexpr int blockSize = 256;

int fadeLength (double sampleRate)
{
    return (int) std::floor (0.015 * sampleRate);
}

int latencyAt (double sampleRate)
{
    ToneSaturation stage;
    stage.prepare (sampleRate, blockSize, 2);
    return stage.getLatencySamples();
}

/** A tone in quadrature on the two channels. */
Signal quadratureTone (float amplitude, double frequencyHz, double sampleRate, int numSamples)
{
    Signal s (2, std::vector<float> ((size_t) numSamples));

    for (int i = 0; i < numSamples; ++i)
    {
        const auto phase = 2.0 * pi * frequencyHz * i / sampleRate;
        s[0][(size_t) i] = amplitude * (float) std::sin (phase);
        s[1][(size_t) i] = amplitude * (float) std::cos (phase);
    }

    return s;
}

/** The stage's output with one setting up to changeAt (a multiple of the block size), another
    from there on, and the first again from changeBackAt if that is given. */
Signal render (const Signal& input, double sampleRate, int changeAt, ToneSaturationParameters before,
               ToneSaturationParameters after, int changeBackAt = -1)
{
    const auto numChannels = (int) input.size();
    ToneSaturation stage;
    stage.prepare (sampleRate, blockSize, numChannels);

    Signal output = input;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    const auto numSamples = (int) input[0].size();

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto count = std::min (blockSize, numSamples - start);
        buffer.setSize (numChannels, count, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, count);

        stage.setParameters (start < changeAt || (changeBackAt >= 0 && start >= changeBackAt) ? before : after);
        stage.process (buffer);

        for (int c = 0; c < numChannels; ++c)
            std::copy_n (buffer.getReadPointer (c), count, output[(size_t) c].data() + start);
    }

    return output;
}

ToneSaturationParameters withLeastDrive (ToneSaturationParameters p, float leastDriveDb)
{
    p.driveDb = std::max (p.driveDb, leastDriveDb);
    return p;
}

/** The processed path for the settings of a case, from stages kept running by a drive of at
    least 0.01 and 0.02 dB, extrapolated to the case's own drive (a drive that changes by 0.01 dB
    changes the output by a small amount that grows evenly with it). */
Signal processedPath (const Signal& input, double sampleRate, int changeAt, ToneSaturationParameters before,
                      ToneSaturationParameters after)
{
    auto result = render (input, sampleRate, changeAt, withLeastDrive (before, 0.01f), withLeastDrive (after, 0.01f));
    const auto further = render (input, sampleRate, changeAt, withLeastDrive (before, 0.02f), withLeastDrive (after, 0.02f));

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < result[c].size(); ++i)
            result[c][i] = 2.0f * result[c][i] - further[c][i];

    return result;
}

struct FadeCase
{
    const char* name;
    double sampleRate;
    ToneSaturationParameters before, after;
    double toneHz;
};

void PrintTo (const FadeCase& c, std::ostream* os)
{
    *os << c.name;
}

/** Whether the settings leave the stage at rest (a pure delay). */
bool atRest (const ToneSaturationParameters& p)
{
    return std::abs (p.tiltDb) < 0.01f && p.driveDb < 0.01f;
}

class ToneEngageFade : public ::testing::TestWithParam<FadeCase>
{
};

} // namespace

TEST_P (ToneEngageFade, IsAStraightLineOverFifteenMilliseconds)
{
    const auto& c = GetParam();
    const auto length = fadeLength (c.sampleRate);
    const auto changeAt = blockSize * (int) (0.1 * c.sampleRate / blockSize);
    const auto numSamples = changeAt + length + 2000;
    const auto input = quadratureTone (1.0e-4f, c.toneHz, c.sampleRate, numSamples);

    const auto output = render (input, c.sampleRate, changeAt, c.before, c.after);
    const auto processed = processedPath (input, c.sampleRate, changeAt, c.before, c.after);

    const auto latency = latencyAt (c.sampleRate);

    const auto dry = [&] (size_t channel, int i) { return (double) input[channel][(size_t) (i - latency)]; };

    const auto weightAt = [&] (int i)
    {
        double along = 0.0, norm = 0.0;

        for (size_t ch = 0; ch < 2; ++ch)
        {
            along += ((double) output[ch][(size_t) i] - dry (ch, i)) * ((double) processed[ch][(size_t) i] - dry (ch, i));
            norm += std::pow ((double) processed[ch][(size_t) i] - dry (ch, i), 2.0);
        }

        return along / norm;
    };

    // Sample k of the fade (k = 0 at the change) has the weight (k + 1) / length, reaching the end
    // exactly at k = length - 1. The first quarter is left out: the processed path restarts from
    // silence there and the tilt or drive has hardly moved.
    const auto expectedAt = [&] (int k)
    {
        const auto rising = std::min (1.0, (double) (k + 1) / (double) length);
        return atRest (c.before) ? rising : 1.0 - rising;
    };

    for (auto k = length / 4; k < length + 500; ++k)
        ASSERT_NEAR (weightAt (changeAt + k), expectedAt (k), 2.0e-4) << "sample " << k << " of a fade of " << length;

    // Once faded out, the stage is the dry delay, bit for bit, from the fade's last sample on.
    if (! atRest (c.before))
    {
        for (auto i = changeAt + length - 1; i < numSamples; ++i)
            for (size_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ (output[ch][(size_t) i], input[ch][(size_t) (i - latency)]) << "sample " << i - changeAt << " of the fade";

        EXPECT_NE (output[0][(size_t) (changeAt + length - 2)], input[0][(size_t) (changeAt + length - 2 - latency)]);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, ToneEngageFade,
    ::testing::Values (FadeCase { "TiltUpEngagesAt48k", 48000.0, { 0.0f, 0.0f, 0.35f }, { 6.0f, 0.0f, 0.35f }, 5000.0 },
                       FadeCase { "TiltDownDisengagesAt48k", 48000.0, { -4.0f, 0.0f, 0.35f }, { 0.0f, 0.0f, 0.35f }, 5000.0 },
                       FadeCase { "DriveEngagesAt44k1", 44100.0, { 0.0f, 0.0f, 0.35f }, { 0.0f, 24.0f, 0.35f }, 700.0 },
                       FadeCase { "DriveDisengagesAt96k", 96000.0, { 0.0f, 18.0f, 0.8f }, { 0.0f, 0.0f, 0.8f }, 700.0 },
                       FadeCase { "TiltEngagesAt44k1", 44100.0, { 0.0f, 0.0f, 0.35f }, { -6.0f, 0.0f, 0.35f }, 150.0 },
                       FadeCase { "BothDisengageAt44k1", 44100.0, { 3.0f, 9.0f, 0.35f }, { 0.0f, 0.0f, 0.35f }, 3000.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{

struct StepCase
{
    const char* name;
    double sampleRate;
    ToneSaturationParameters before, after;
    int channels;
    double reverseAfterMs = -1.0; // goes back to the first settings this long after the change
};

void PrintTo (const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToneEngageStep : public ::testing::TestWithParam<StepCase>
{
};

/** A low tone with a little treble, loud enough to saturate; another low tone in a second channel. */
Signal programme (double sampleRate, int numSamples, int numChannels)
{
    Signal s ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        s[0][(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 80.0 * t) + 0.05 * std::sin (2.0 * pi * 1100.0 * t));

        if (numChannels > 1)
            s[1][(size_t) i] = (float) (0.4 * std::cos (2.0 * pi * 110.0 * t));
    }

    return s;
}

double largestMagnitude (const Signal& s)
{
    double largest = 0.0;

    for (const auto& channel : s)
        for (const auto x : channel)
            largest = std::max (largest, (double) std::abs (x));

    return largest;
}

double largestStep (const Signal& s, int from, int to)
{
    double largest = 0.0;

    for (const auto& channel : s)
        for (auto i = std::max (from, 1); i < to; ++i)
            largest = std::max (largest, (double) std::abs (channel[(size_t) i] - channel[(size_t) i - 1]));

    return largest;
}

} // namespace

// Fading in or out, the output moves from sample to sample by no more than it does in the steady
// states on either side: no click where the processed path starts or stops. Coming from rest,
// the processed path restarts from silence, so the programme's onset arrives in it after the
// oversampler's latency, under a fade weight of (latency + 1) / length at most: that much of the
// input's peak (and the filters' ringing) is allowed on top.
TEST_P (ToneEngageStep, LeavesNoStepInTheOutput)
{
    const auto& c = GetParam();
    const auto length = fadeLength (c.sampleRate);
    const auto changeAt = blockSize * (int) (0.2 * c.sampleRate / blockSize);
    const auto settled = changeAt + (int) (0.1 * c.sampleRate); // every glide is over
    const auto numSamples = settled + (int) (0.05 * c.sampleRate);
    const auto input = programme (c.sampleRate, numSamples, c.channels);

    const auto changeBackAt = c.reverseAfterMs < 0.0
                                ? -1
                                : changeAt + blockSize * (int) std::lround (0.001 * c.reverseAfterMs * c.sampleRate / blockSize);
    const auto output = render (input, c.sampleRate, changeAt, c.before, c.after, changeBackAt);
    const auto steady = std::max (largestStep (output, changeAt - (int) (0.05 * c.sampleRate), changeAt),
                                  largestStep (output, settled, numSamples));
    const auto duringFade = largestStep (output, changeAt, changeAt + length + 100);

    const auto onset = atRest (c.before) ? 1.2 * (latencyAt (c.sampleRate) + 1) / length * largestMagnitude (input) : 0.0;

    EXPECT_LE (duringFade, 1.05 * steady + onset) << "steady " << steady;
}

INSTANTIATE_TEST_SUITE_P (
    Table, ToneEngageStep,
    ::testing::Values (StepCase { "DriveEngages", 48000.0, { 0.0f, 0.0f, 0.35f }, { 0.0f, 18.0f, 0.35f }, 2 },
                       StepCase { "DriveDisengages", 48000.0, { 0.0f, 24.0f, 1.0f }, { 0.0f, 0.0f, 1.0f }, 2 },
                       StepCase { "TiltEngagesMono", 44100.0, { 0.0f, 0.0f, 0.35f }, { -6.0f, 0.0f, 0.35f }, 1 },
                       StepCase { "TiltDisengages", 96000.0, { 6.0f, 0.0f, 0.35f }, { 0.0f, 0.0f, 0.35f }, 2 },
                       StepCase { "BothEngageMono", 44100.0, { 0.0f, 0.0f, 0.35f }, { 4.0f, 12.0f, 0.6f }, 1 },
                       StepCase { "BothDisengage", 48000.0, { -5.0f, 20.0f, 0.2f }, { 0.0f, 0.0f, 0.2f }, 2 },
                       StepCase { "DriveTurnsBackHalfWayOut", 48000.0, { 0.0f, 16.0f, 0.5f }, { 0.0f, 0.0f, 0.5f }, 2, 5.0 },
                       StepCase { "TiltTurnsBackHalfWayIn", 48000.0, { 0.0f, 0.0f, 0.5f }, { 5.0f, 0.0f, 0.5f }, 2, 5.0 }),
    [] (const auto& info) { return std::string (info.param.name); });
