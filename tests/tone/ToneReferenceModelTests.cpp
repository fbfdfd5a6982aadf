// The whole tone stage against a literal model on tone bursts: pins the tilt shelf, the drive
// road's constants (gains, followers, bias, hot gain, compensation, limiter, DC blocker).

#include "ReferenceToneSaturation.h"

#include "dsp/ToneSaturation.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using slvx4820::dsp::ToneSaturation;
using slvx4820::dsp::ToneSaturationParameters;
using tone_test::Channels;
using tone_test::ReferenceToneSaturation;

constexpr double pi = 3.14159265358979323846;

/** Bursts of two tones at stepped levels (from below the distortion gate to clipping) and a
    noise burst; the second channel differs so that the shared analysis sees both. */
Channels burstProgramme (int channels, double sampleRate, float peak)
{
    // The fixed seed repeats the same noise on each run. One generator serves the channels in
    // turn, so a second channel continues the sequence and its noise differs from the first.
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const auto length = static_cast<int> (0.6 * sampleRate);
    // Loud and quiet steps alternate, so the level followers have to rise and fall from burst to
    // burst. The two tones can add up to about 1.4 times the level, which takes the steps at 1.0
    // and 0.8 beyond full scale.
    const float levels[] = { 1.0f, 0.0003f, 0.3f, 0.002f, 0.06f, 0.8f };
    Channels x ((size_t) channels, std::vector<float> ((size_t) length));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / sampleRate;
            // Each level lasts 0.08 s, so the six of them end at 0.48 s, and the cap of 6 turns
            // the remaining 0.12 s into one noise burst. At t = 0.2 s the quotient is 2.5, which
            // picks levels[2] = 0.3. The segment test below keeps index 6 from reading past the
            // table.
            const auto segment = std::min (static_cast<int> (t / 0.08), 6);
            const auto tone = std::sin (2.0 * pi * (c == 0 ? 110.0 : 150.0) * t) + 0.4 * std::sin (2.0 * pi * 2300.0 * t);
            x[(size_t) c][(size_t) i] = segment < 6 ? peak * levels[segment] * static_cast<float> (tone) * (c == 0 ? 1.0f : 0.6f)
                                                    : peak * 0.5f * noise (generator);
        }

    return x;
}

struct DriveCase
{
    const char* name;
    double sampleRate;
    int channels;
    ToneSaturationParameters settings;
    // A negative drive marks the absence of a second setting; the drives in the table start at 0.
    ToneSaturationParameters later = { -1.0f, -1.0f, -1.0f }; // settings from changeAt on (if any)
    double changeAt = 1.0e9;                                   // seconds

    ToneSaturationParameters at (int sample) const
    {
        // The drive test has to come first: without a later setting changeAt is 1.0e9 s, and its
        // product with the rate would not fit an int. Callers ask once per block, so a change
        // waits for the next block start: 0.05 s at 48 kHz is sample 2400, which in blocks of 500
        // takes effect at 2500.
        return later.driveDb >= 0.0f && sample >= (int) (changeAt * sampleRate) ? later : settings;
    }
};

void PrintTo (const DriveCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.sampleRate << " Hz";
}

// The steady cases step the drive through 0, 0.3, 3, 11, 17.5 and 24 dB; the others change one or
// all settings on the way. The change times are spread over the bursts: 0.17 s lies in the third
// one at level 0.3 and 0.33 s in the fifth at 0.06, so glides are compared at low level too.
const DriveCase driveCases[] = {
    { "light drive, default character", 48000.0, 2, { 0.0f, 3.0f, 0.35f } },
    { "compensation fading in", 48000.0, 2, { 0.0f, 0.3f, 0.5f } },
    { "below the hot start, odd only", 44100.0, 2, { 0.0f, 11.0f, 0.0f } },
    { "hot half way, even heavy", 48000.0, 2, { 0.0f, 17.5f, 1.0f } },
    { "full drive with tilt up", 96000.0, 2, { 6.0f, 24.0f, 0.35f } },
    { "full drive mono with tilt down", 44100.0, 1, { -4.5f, 24.0f, 0.8f } },
    { "tilt alone", 48000.0, 2, { 3.0f, 0.0f, 0.35f } },
    { "drive glides up", 48000.0, 2, { 0.0f, 3.0f, 0.35f }, { 0.0f, 20.0f, 0.35f }, 0.05 },
    { "drive glides down, mono", 44100.0, 1, { 0.0f, 24.0f, 0.5f }, { 0.0f, 8.0f, 0.5f }, 0.4 },
    { "character glides", 48000.0, 2, { 0.0f, 14.0f, 0.0f }, { 0.0f, 14.0f, 1.0f }, 0.01 },
    { "tilt glides", 96000.0, 2, { -6.0f, 10.0f, 0.35f }, { 6.0f, 10.0f, 0.35f }, 0.33 },
    { "everything at once", 44100.0, 2, { 2.0f, 5.0f, 0.9f }, { -4.0f, 22.0f, 0.1f }, 0.17 },
};

class ToneReferenceModel : public ::testing::TestWithParam<DriveCase>
{
};

} // namespace

TEST_P (ToneReferenceModel, OutputMatchesTheModelSampleBySample)
{
    const auto& c = GetParam();
    constexpr int block = 500;
    const auto input = burstProgramme (c.channels, c.sampleRate, 1.0f);

    ReferenceToneSaturation reference (c.sampleRate, block);
    // The model asks for its settings by start sample and is answered by the same at() that feeds
    // the stage below, so both see a change at the same block. Its settings are a type of its own,
    // hence the copy field by field.
    const auto expected = reference.run (input,
                                         [&] (int start)
                                         {
                                             const auto s = c.at (start);
                                             return ReferenceToneSaturation::Settings { s.tiltDb, s.driveDb, s.character };
                                         });

    ToneSaturation stage;
    stage.prepare (c.sampleRate, block, c.channels);
    // Checked before any audio, because a different delay would otherwise show up only as a sample
    // mismatch that hides the cause.
    ASSERT_EQ (stage.getLatencySamples(), reference.getLatency());

    Channels output = input;
    juce::AudioBuffer<float> buffer (c.channels, block);
    const auto length = static_cast<int> (input[0].size());

    for (int start = 0; start < length; start += block)
    {
        const auto count = std::min (block, length - start);
        // The last block can be shorter, such as 300 samples out of 28800 at 48 kHz. The final
        // true lets the buffer shrink within its memory instead of reallocating.
        buffer.setSize (c.channels, count, false, false, true);
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, count);

        stage.setParameters (c.at (start));
        stage.process (buffer);

        for (int ch = 0; ch < c.channels; ++ch)
            std::copy_n (buffer.getReadPointer (ch), count, output[(size_t) ch].data() + start);
    }

    // Largest departure of the output from the delayed input. Without it a case would also pass if
    // stage and model both did nothing but delay the signal.
    double distortion = 0.0;
    for (int ch = 0; ch < c.channels; ++ch)
        for (size_t i = 0; i < input[0].size(); ++i)
        {
            ASSERT_NEAR (output[(size_t) ch][i], expected[(size_t) ch][i], 1.0e-5f) << "channel " << ch << ", sample " << i;
            // Earlier output has no input sample to be compared with, and the unsigned index would
            // wrap below zero.
            if (i >= (size_t) reference.getLatency())
                distortion = std::max (distortion, (double) std::abs (output[(size_t) ch][i] - input[(size_t) ch][i - (size_t) reference.getLatency()]));
        }

    EXPECT_GT (distortion, 1.0e-3) << "the case must change the signal audibly";
}

INSTANTIATE_TEST_SUITE_P (Settings, ToneReferenceModel, ::testing::ValuesIn (driveCases));

//==============================================================================
namespace
{

struct DriveGlideCase
{
    double sampleRate;
    float fromDb, toDb;
};

void PrintTo (const DriveGlideCase& c, std::ostream* os)
{
    *os << c.fromDb << " to " << c.toDb << " dB at " << c.sampleRate << " Hz";
}

class ToneDriveGlide : public ::testing::TestWithParam<DriveGlideCase>
{
};

} // namespace

// Below the distortion gate the stage only applies its output gain, 0.55 dn (dn + 1) dB with
// dn = drive / 24, so a quiet DC level shows the drive as it glides. The drive recovered from
// the output moves linearly and covers the middle half of its way in half of 30 ms.
TEST_P (ToneDriveGlide, DriveGlidesLinearlyOverThirtyMilliseconds)
{
    const auto& c = GetParam();
    constexpr int block = 64;
    constexpr float level = 1.0e-4f; // far below the gate
    ToneSaturation stage;
    stage.prepare (c.sampleRate, block, 1);
    // Rounded down to whole blocks so that the change falls on a block start: at 44.1 kHz the 4410
    // samples become 68 blocks, or 4352.
    const auto settle = block * (int) (0.1 * c.sampleRate / block);
    // The glide is counted in whole steps at twice the sample rate and then halved to output
    // samples, which gives 1440 at 48 kHz and 1323 at 44.1 kHz.
    const auto glideSamples = std::floor (0.03 * 2.0 * c.sampleRate) / 2.0;
    const auto total = settle + block * (int) (2.0 * glideSamples / block);

    std::vector<float> output ((size_t) total);
    juce::AudioBuffer<float> buffer (1, block);

    for (int start = 0; start < total; start += block)
    {
        stage.setParameters ({ 0.0f, start < settle ? c.fromDb : c.toDb, 0.35f });
        // The stage writes its output into this buffer, so the level has to be filled in again for
        // each block.
        for (int j = 0; j < block; ++j)
            buffer.setSample (0, j, level);
        stage.process (buffer);
        std::copy_n (buffer.getReadPointer (0), block, output.data() + start);
    }

    // The oversampler's DC gain differs from 1 by its passband ripple: calibrate on the level
    // before the change.
    const auto postDb = [] (double drive) { const auto dn = drive / 24.0; return 0.55 * dn * (dn + 1.0); };
    const auto offsetDb = 20.0 * std::log10 (output[(size_t) settle - 1] / level) - postDb (c.fromDb);
    const auto driveAt = [&] (int i)
    {
        const auto db = 20.0 * std::log10 (output[(size_t) i] / level) - offsetDb;
        // Solves db = 0.55 dn (dn + 1) for the positive dn. At 1.1 dB the square root is 3, so dn
        // = (3 - 1) / 2 = 1 and the drive is 24 dB.
        return 24.0 * (-1.0 + std::sqrt (1.0 + 4.0 * db / 0.55)) / 2.0;
    };

    EXPECT_NEAR (driveAt (total - 1), c.toDb, 0.01);

    // Finds the first sample at which the drive has gone the given fraction of its way; from 24 to
    // 3 dB the quarter mark is 18.75 dB. Comparing the two conditions turns the search round for a
    // falling glide, which looks for the first value below the mark. A mark that is not reached
    // gives -1.
    const auto crossing = [&] (double fraction)
    {
        const auto mark = c.fromDb + fraction * (c.toDb - c.fromDb);
        for (int i = settle; i < total; ++i)
            if ((c.toDb > c.fromDb) == (driveAt (i) >= mark))
                return (double) i;
        return -1.0;
    };

    const auto t25 = crossing (0.25), t50 = crossing (0.5), t75 = crossing (0.75);
    // Differences between crossings cancel the latency, which shifts all three alike. At 48 kHz
    // the middle half must last 720 samples, give or take 28.8. The second check wants its two
    // quarters equally long, which a one-sided curve such as an exponential would fail.
    EXPECT_NEAR (t75 - t25, 0.5 * glideSamples, 0.02 * glideSamples);
    EXPECT_NEAR (t50 - t25, t75 - t50, 0.02 * glideSamples);
}

INSTANTIATE_TEST_SUITE_P (Rates, ToneDriveGlide,
                          ::testing::Values (DriveGlideCase { 48000.0, 1.0f, 24.0f }, DriveGlideCase { 44100.0, 24.0f, 3.0f },
                                             DriveGlideCase { 96000.0, 6.0f, 18.0f }));
