// The oversampled drive road: the quiet-signal gate, harmonic growth with drive and character,
// stereo/mono agreement and behaviour under extreme or non-finite input.

#include "dsp/ToneSaturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace
{
using slvx4820::dsp::ToneSaturation;
using slvx4820::dsp::ToneSaturationParameters;

constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
// One period is exactly 48 samples at this rate, so a window of 100 periods holds a whole number
// of cycles of every harmonic and none leaks into another.
constexpr double toneHz = 1000.0;
constexpr int block = 512;

std::vector<float> sine (int numSamples, float amplitude, double frequencyHz = toneHz)
{
    std::vector<float> x ((size_t) numSamples);

    for (int n = 0; n < numSamples; ++n)
        x[(size_t) n] = amplitude * (float) std::sin (2.0 * pi * frequencyHz * n / rate);

    return x;
}

/** Processes the channels in place in blocks of `block` samples on a freshly prepared stage. */
void process (std::vector<std::vector<float>>& channels, const ToneSaturationParameters& parameters, int preparedChannels = 2)
{
    // A new stage for each call, so no filter state or glide carries over from one signal to the
    // next.
    ToneSaturation stage;
    stage.prepare (rate, block, preparedChannels);
    stage.setParameters (parameters);

    const auto numChannels = (int) channels.size();
    const auto numSamples = (int) channels[0].size();
    juce::AudioBuffer<float> buffer (numChannels, block);

    for (int start = 0; start < numSamples; start += block)
    {
        const auto count = std::min (block, numSamples - start);
        // The last block may be shorter, and the final argument reuses the allocated memory for
        // it. 24000 samples make 46 full blocks and one of 448.
        buffer.setSize (numChannels, count, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, channels[(size_t) c].data() + start, count);

        stage.process (buffer);

        for (int c = 0; c < numChannels; ++c)
            std::copy_n (buffer.getReadPointer (c), count, channels[(size_t) c].data() + start);
    }
}

/** Amplitude of harmonic k of the test tone over the last 100 periods of y. */
double harmonicAmplitude (const std::vector<float>& y, int k)
{
    const auto length = (int) (100 * rate / toneHz);
    // The signal needs at least 4800 samples. Measuring at its end leaves the start-up of filters
    // and glides out of the result.
    const auto start = (int) y.size() - length;
    std::complex<double> sum;

    for (int n = 0; n < length; ++n)
        sum += (double) y[(size_t) (start + n)] * std::polar (1.0, -2.0 * pi * k * toneHz * n / rate);

    // A sine of amplitude 0.25 sums to a magnitude of 600 over 4800 samples, and this scaling
    // turns that back into 0.25.
    return 2.0 * std::abs (sum) / length;
}

struct Harmonics
{
    double oddDb;  // harmonics 3, 5, 7 relative to the fundamental
    double evenDb; // harmonics 2, 4, 6 relative to the fundamental
    double totalDb;
};

// Adds the squared amplitudes of harmonics 2 to 7, so the results are power ratios in dB. The
// fundamental must be present, because each ratio is divided by its square.
Harmonics measureHarmonics (const std::vector<float>& y)
{
    const auto fundamental = harmonicAmplitude (y, 1);
    double odd = 0.0, even = 0.0;

    for (int k = 2; k <= 7; ++k)
    {
        const auto a = harmonicAmplitude (y, k);
        (k % 2 == 0 ? even : odd) += a * a;
    }

    // The tiny offset turns a power of zero into -300 dB instead of minus infinity, so comparisons
    // and differences stay finite.
    auto toDb = [fundamental] (double power) { return 10.0 * std::log10 (power / (fundamental * fundamental) + 1.0e-30); };
    return { toDb (odd), toDb (even), toDb (odd + even) };
}

// Runs one second of the test tone through a stage prepared for mono, of which the last tenth is
// measured.
Harmonics harmonicsOfTone (const ToneSaturationParameters& parameters, float amplitude)
{
    std::vector<std::vector<float>> signal { sine ((int) rate, amplitude) };
    process (signal, parameters, 1);
    return measureHarmonics (signal[0]);
}

//==============================================================================
class ToneQuietInputTest : public ::testing::TestWithParam<float>
{
};

// The drives run from just above rest to the maximum.
INSTANTIATE_TEST_SUITE_P (Drives, ToneQuietInputTest, ::testing::Values (0.5f, 6.0f, 12.0f, 17.5f, 24.0f));

TEST_P (ToneQuietInputTest, PassesWithOnlyTiltAndPostGain)
{
    // About -70 dBFS: below the level where the distortion is gated in, but loud enough that
    // an open gate would add clearly measurable even-order products.
    const auto drive = GetParam();
    // The same post gain formula as in the reference model. At 17.5 dB of drive it comes to about
    // 0.69 dB.
    const auto dn = drive / 24.0f;
    const auto post = std::pow (10.0f, 0.55f * dn * (dn + 1.0f) / 20.0f);

    // Even the full 3 dB of tilt would lift 3e-4 only to about 4.2e-4, below the 5e-4 at which the
    // reference model's gate starts to open.
    std::vector<std::vector<float>> driven { sine (24000, 3.0e-4f), sine (24000, 2.0e-4f, 300.0) };
    // Copied before the first call, because process overwrites its input.
    auto tilted = driven;
    process (driven, { 3.0f, drive, 1.0f });
    process (tilted, { 3.0f, 0.0f, 1.0f });

    // The tolerance is 1e-5 of the louder tone's amplitude, so a distortion product 100 dB below
    // that tone already fails.
    for (size_t c = 0; c < 2; ++c)
        for (size_t n = 0; n < driven[c].size(); ++n)
            ASSERT_NEAR (driven[c][n], post * tilted[c][n], 3.0e-9) << c << " " << n;
}

TEST (ToneDrive, OneLoudChannelOpensTheSharedGateForBoth)
{
    // The same quiet tone as above on the left, but the right channel is loud: the level
    // analysis is shared, so the left channel now gets distortion products of its own.
    const auto drive = 18.0f;
    const auto dn = drive / 24.0f;
    const auto post = std::pow (10.0f, 0.55f * dn * (dn + 1.0f) / 20.0f);

    std::vector<std::vector<float>> driven { sine (24000, 3.0e-4f), sine (24000, 0.5f, 300.0) };
    // Takes the quiet channel alone and before it is processed, so the loud one has no part in the
    // comparison signal.
    std::vector<std::vector<float>> tilted { driven[0] };
    process (driven, { 3.0f, drive, 1.0f });
    process (tilted, { 3.0f, 0.0f, 1.0f }, 1);

    double largestDifference = 0.0;

    for (size_t n = 0; n < tilted[0].size(); ++n)
        largestDifference = std::max (largestDifference, (double) std::abs (driven[0][n] - post * tilted[0][n]));

    // The limit is more than 30 times the deviation allowed in the quiet test, so passing here
    // means the left channel did change.
    EXPECT_GT (largestDifference, 1.0e-7);
}

TEST (ToneDrive, HarmonicsGrowWithDrive)
{
    const auto clean = harmonicsOfTone ({ 0.0f, 0.0f, 0.35f }, 0.25f);
    EXPECT_LT (clean.totalDb, -100.0) << "drive 0 must add nothing below the clip point";

    // The undriven result is the first value to beat. Each drive must then exceed the one before
    // it by more than 1 dB, so a plateau fails as well as a drop.
    auto previous = clean.totalDb;

    for (auto drive : { 1.0f, 4.0f, 9.0f, 14.0f, 19.0f, 24.0f })
    {
        const auto h = harmonicsOfTone ({ 0.0f, drive, 0.35f }, 0.25f);
        EXPECT_GT (h.totalDb, previous + 1.0) << drive << " dB";
        previous = h.totalDb;
    }

    EXPECT_GT (previous, -40.0) << "full drive must be clearly audible";
}

// Drive stays at 12 dB so that only character changes. In the reference model the even weight
// grows by about 9 dB from character 0.5 to 1, while the odd weight falls by about 3 dB from 0 to
// 1. That is why the odd check asks only for a decrease.
TEST (ToneDrive, EvenHarmonicsRiseAndOddFallWithCharacter)
{
    const auto smooth = harmonicsOfTone ({ 0.0f, 12.0f, 0.0f }, 0.25f);
    const auto middle = harmonicsOfTone ({ 0.0f, 12.0f, 0.5f }, 0.25f);
    const auto rich = harmonicsOfTone ({ 0.0f, 12.0f, 1.0f }, 0.25f);

    EXPECT_GT (middle.evenDb, smooth.evenDb + 3.0);
    EXPECT_GT (rich.evenDb, middle.evenDb + 3.0);
    EXPECT_LT (rich.oddDb, smooth.oddDb);
}

TEST (ToneDrive, IdenticalChannelsMatchTheMonoResult)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (20000);

    // The noise drops by about 39 dB halfway, so the comparison also covers the followers as they
    // fall. 20000 samples end in a block of only 32, which tests a short block too.
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = dist (rng) * (n < 10000 ? 0.9f : 0.01f);

    const ToneSaturationParameters parameters { 2.5f, 20.0f, 0.7f };
    std::vector<std::vector<float>> stereo { x, x, x }; // the third channel must stay as it was
    std::vector<std::vector<float>> mono { x };
    std::vector<std::vector<float>> monoOnStereoStage { x };
    process (stereo, parameters);
    process (mono, parameters, 1);
    process (monoOnStereoStage, parameters, 2);

    // Exact equality is intended: a second channel, or room prepared for one, must not change a
    // single sample value.
    EXPECT_EQ (stereo[0], mono[0]);
    EXPECT_EQ (stereo[1], mono[0]);
    EXPECT_EQ (monoOnStereoStage[0], mono[0]);
    EXPECT_EQ (stereo[2], x);
    // Without this, a stage that passed its input through unchanged would meet all the checks
    // above.
    EXPECT_NE (mono[0], x);
}

//==============================================================================
struct ExtremeInputCase
{
    const char* name;
    float value;
};

constexpr auto inf = std::numeric_limits<float>::infinity();

const ExtremeInputCase extremeInputs[] = {
    { "plus 1000", 1000.0f },   { "minus 1000", -1000.0f }, { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "plus inf", inf },        { "minus inf", -inf },      { "1e30", 1.0e30f },
    { "largest finite", std::numeric_limits<float>::max() },
};

// Covers both ends of the tilt range, with and without drive, and finally tilt and drive both at
// zero.
const ToneSaturationParameters extremeSettings[] = {
    { 6.0f, 24.0f, 1.0f },
    { -6.0f, 9.0f, 0.0f },
    { 6.0f, 0.0f, 0.35f },
    { 0.0f, 0.0f, 0.35f },
};

TEST (ToneExtremeInput, OutputStaysFiniteWithinEightAndTheDistortionRecovers)
{
    // 76800 samples put the measuring window at sample 72000, which is 65000 samples after the
    // burst ends at 7000.
    const auto numSamples = (int) (1.6 * rate);
    const auto burstStart = 4000, burstEnd = 4000 + 3000;
    const auto tone = sine (numSamples, 0.25f);

    for (const auto& settings : extremeSettings)
    {
        // The same tone and settings without a burst give the values that the disturbed signal
        // must return to.
        std::vector<std::vector<float>> reference { tone, tone };
        process (reference, settings);
        const auto expected = measureHarmonics (reference[0]);

        for (const auto& input : extremeInputs)
        {
            std::vector<std::vector<float>> signal { tone, tone };

            // A steady burst, one that alternates in sign, and a single sample on the other channel.
            for (auto n = burstStart; n < burstEnd; ++n)
            {
                // Samples 4000 to 5499 hold the value, which loads the slow followers. From 5500
                // to 6999 its sign flips on each sample, the fastest change the rate allows.
                signal[0][(size_t) n] = n < 5500 ? input.value : ((n & 1) != 0 ? input.value : -input.value);
                // Channel 1 gets one bad sample while channel 0 is still in its burst, so the
                // shared analysis sees both at once.
                signal[1][(size_t) n] = n == 6000 ? input.value : signal[1][(size_t) n];
            }

            process (signal, settings);

            for (const auto& channel : signal)
                for (auto y : channel)
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 8.0f) << input.name << " gave " << y;

            // Nothing may stay stuck: a second and a half after the burst the tone is distorted as before.
            const auto after = measureHarmonics (signal[0]);
            // Checks the level as well as the distortion, since a stage left at the wrong gain
            // could still show the right harmonic ratios.
            EXPECT_NEAR (harmonicAmplitude (signal[0], 1), harmonicAmplitude (reference[0], 1), 0.01) << input.name;
            EXPECT_NEAR (after.totalDb, expected.totalDb, 3.0) << input.name << ", drive " << settings.driveDb;
        }
    }
}

} // namespace
