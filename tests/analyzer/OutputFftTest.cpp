/*
 * Checks the smoothed output spectrum by feeding it made-up frames and reading its levels in dB.
 * The tests cover the calibration, the fast rise and slow fall, the channel average, the restart
 * on a new sample rate, and input that must be ignored or limited. processFrame keeps its smoothed
 * levels from one frame to the next, so the number and order of frames in a test matter. Its
 * return value tells whether the levels moved noticeably.
 */
#include "ui/analyzer/OutputSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using Frame = SLVX4820AudioProcessor::AnalyzerFrame;
using slvx4820::ui::OutputSpectrum;

constexpr int frameLength = Frame::frameLength;
constexpr int hopLength = Frame::hopLength;

/** Writes frame `index` of a continuous sine (frames overlap by a hop, as the processor makes them). */
void fillSineFrame (Frame& frame, int index, double hz, double rate, float amplitude, bool left, bool right)
{
    frame.sampleRate = rate;
    frame.numChannels = 2;

    for (int j = 0; j < frameLength; ++j)
    {
        // Sample position in the whole signal, not in the frame, so the overlapping parts of
        // neighbouring frames hold the same samples.
        const auto n = (double) index * hopLength + j;
        const auto s = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * n / rate);
        frame.samples[0][j] = left ? s : 0.0f;
        frame.samples[1][j] = right ? s : 0.0f;
    }
}

// Relies on a new Frame holding zero samples; only the rate is set.
std::unique_ptr<Frame> silentFrame (double rate)
{
    auto frame = std::make_unique<Frame>();
    frame->sampleRate = rate;
    return frame;
}

class OutputSpectrumTest : public ::testing::Test
{
protected:
    // Counts its frames from 0 on every call and does not reset the spectrum, so levels from
    // earlier frames carry over.
    void feedSine (int frames, double hz, double rate, bool left = true, bool right = true)
    {
        for (int i = 0; i < frames; ++i)
        {
            fillSineFrame (*frame, i, hz, rate, 1.0f, left, right);
            spectrum->processFrame (*frame);
        }
    }

    std::unique_ptr<OutputSpectrum> spectrum = std::make_unique<OutputSpectrum>();
    std::unique_ptr<Frame> frame = std::make_unique<Frame>();
};

// 1500 Hz at 48 kHz lies exactly on bin 128.
constexpr size_t sineBin = 128;

TEST_F (OutputSpectrumTest, StartsAtTheFloor)
{
    for (auto level : spectrum->smoothedDb)
        ASSERT_EQ (level, -120.0f);

    EXPECT_EQ (spectrum->sampleRate, 48000.0);
}

TEST_F (OutputSpectrumTest, FullScaleSineSettlesAtZeroDbAtItsBin)
{
    fillSineFrame (*frame, 0, 1500.0, 48000.0, 1.0f, true, true);
    EXPECT_TRUE (spectrum->processFrame (*frame));

    // The first frame rises by 120 dB x (1 - exp (-hop / 28 ms)).
    const auto expectedRise = 120.0 * (1.0 - std::exp (-(hopLength / 48000.0) / 0.028));
    EXPECT_NEAR (spectrum->smoothedDb[sineBin] + 120.0, expectedRise, 0.1);
    // Guards the formula itself: expectedRise is computed from hopLength, so a changed hop would
    // otherwise move both sides together and go unnoticed.
    EXPECT_NEAR (expectedRise, 94.0, 1.0);

    feedSine (40, 1500.0, 48000.0);
    EXPECT_NEAR (spectrum->smoothedDb[sineBin], 0.0f, 0.05f);

    // Far from the sine, the window's side lobes are deep.
    EXPECT_LT (spectrum->smoothedDb[sineBin * 4], -60.0f);

    // Settled: another frame of the same sine moves nothing by more than 0.02 dB.
    fillSineFrame (*frame, 41, 1500.0, 48000.0, 1.0f, true, true);
    EXPECT_FALSE (spectrum->processFrame (*frame));
}

TEST_F (OutputSpectrumTest, SineInOneOfTwoChannelsReadsThreeDbLower)
{
    feedSine (40, 1500.0, 48000.0, true, false);
    // Power is averaged over the two channels, so one full and one silent channel give half the
    // power: 10 x log10 (0.5) = -3.01 dB.
    EXPECT_NEAR (spectrum->smoothedDb[sineBin], -3.0103f, 0.05f);

    // Back to the floor, so the right channel has to build up the level by itself.
    spectrum->resetLevels();
    feedSine (40, 1500.0, 48000.0, false, true);
    EXPECT_NEAR (spectrum->smoothedDb[sineBin], -3.0103f, 0.05f);
}

TEST_F (OutputSpectrumTest, MonoFrameIgnoresTheSecondRow)
{
    for (int i = 0; i < 20; ++i)
    {
        fillSineFrame (*frame, i, 1500.0, 48000.0, 1.0f, true, false);
        // Must follow fillSineFrame, which sets two channels each time.
        frame->numChannels = 1;
        std::fill (std::begin (frame->samples[1]), std::end (frame->samples[1]), 0.9f);
        frame->samples[1][7] = std::numeric_limits<float>::quiet_NaN();
        spectrum->processFrame (*frame);
    }

    // One channel only, so no 3 dB loss, and the second row's content shows nowhere.
    EXPECT_NEAR (spectrum->smoothedDb[sineBin], 0.0f, 0.05f);
    // The constant 0.9 in the second row would show up here, in the bin for 0 Hz.
    EXPECT_LT (spectrum->smoothedDb[0], -60.0f);
}

TEST_F (OutputSpectrumTest, SilenceFallsWithTheSlowTimeConstant)
{
    feedSine (40, 1500.0, 48000.0);
    const auto before = spectrum->smoothedDb[sineBin];

    const auto silence = silentFrame (48000.0);
    EXPECT_TRUE (spectrum->processFrame (*silence));

    // Falling uses 220 ms instead of the 28 ms of the rise, so one silent frame leaves most of the
    // distance to the floor in place.
    const auto fall = std::exp (-(hopLength / 48000.0) / 0.22);
    EXPECT_NEAR (spectrum->smoothedDb[sineBin], -120.0 + (before + 120.0) * fall, 0.01);

    int frames = 1;
    // Runs until a frame reports no noticeable change; the limit keeps a level that never settles
    // from hanging the test.
    while (spectrum->processFrame (*silence) && frames < 1000)
        ++frames;

    EXPECT_LT (frames, 1000);
    // The fall approaches the floor without quite reaching it. A frame covers about 18 % of the
    // remaining distance, so a step below 0.02 dB means that less than about 0.12 dB was left.
    for (auto level : spectrum->smoothedDb)
        ASSERT_NEAR (level, -120.0f, 0.2f);
}

TEST_F (OutputSpectrumTest, NewRateRestartsTheDisplay)
{
    feedSine (40, 1500.0, 48000.0);

    // Without the restart bin 128 would still be near -20 dB after one silent frame.
    const auto silence = silentFrame (44100.0);
    // The restart puts all levels at the floor and silence keeps them there, so nothing is
    // reported as changed.
    EXPECT_FALSE (spectrum->processFrame (*silence));
    EXPECT_EQ (spectrum->sampleRate, 44100.0);

    for (auto level : spectrum->smoothedDb)
        ASSERT_EQ (level, -120.0f);

    // Frames at the new rate then build up as usual.
    feedSine (40, 1500.0, 44100.0);
    // 1500 x 4096 / 44100 = 139.3, rounded to bin 139. The sine no longer sits on a bin centre and
    // spreads into its neighbours, hence the loose limit below.
    const auto bin = (size_t) std::lround (1500.0 * 4096.0 / 44100.0);
    EXPECT_GT (spectrum->smoothedDb[bin], -3.0f);
}

TEST_F (OutputSpectrumTest, ImpossibleRatesChangeNothing)
{
    feedSine (40, 1500.0, 48000.0);
    const auto levels = spectrum->smoothedDb;

    // Besides zero, negative and non-finite rates, the list holds values one hertz below 8000 and
    // one above 384000.
    for (const auto rate : { 0.0, -48000.0, 7999.0, 384001.0, 500000.0,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity() })
    {
        const auto silence = silentFrame (rate);
        EXPECT_FALSE (spectrum->processFrame (*silence)) << rate;
        // Silence at a usable rate would lower the sine's level, so unchanged levels show that the
        // frame was dropped as a whole.
        EXPECT_EQ (spectrum->smoothedDb, levels) << rate;
        EXPECT_EQ (spectrum->sampleRate, 48000.0) << rate;
    }
}

// Runs two spectra side by side: one gets the damaged samples, the other gets the values they
// should be replaced with, and both must end up identical.
TEST_F (OutputSpectrumTest, NonFiniteSamplesCountAsSilenceAndHugeOnesAreLimited)
{
    auto reference = std::make_unique<OutputSpectrum>();
    auto clean = std::make_unique<Frame>();

    for (int i = 0; i < 12; ++i)
    {
        fillSineFrame (*frame, i, 1500.0, 48000.0, 0.5f, true, true);
        *clean = *frame;

        for (int j : { 3, 900, 2048, 4095 })
        {
            frame->samples[0][j] = std::numeric_limits<float>::quiet_NaN();
            // Even positions get plus infinity and odd ones minus infinity, so both signs are
            // covered.
            frame->samples[1][j] = (j % 2 == 0) ? std::numeric_limits<float>::infinity()
                                                : -std::numeric_limits<float>::infinity();
            clean->samples[0][j] = 0.0f;
            clean->samples[1][j] = 0.0f;
        }

        // Finite but huge, so it is limited to 1.0e6 rather than silenced; position 100 is not
        // among the non-finite ones.
        frame->samples[0][100] = 1.0e30f;
        clean->samples[0][100] = 1.0e6f;

        spectrum->processFrame (*frame);
        reference->processFrame (*clean);
    }

    EXPECT_EQ (spectrum->smoothedDb, reference->smoothedDb);

    for (auto level : spectrum->smoothedDb)
    {
        ASSERT_TRUE (std::isfinite (level));
        // 120 dB corresponds to an amplitude of 1.0e6, the limit for a single sample.
        ASSERT_LE (level, 120.0f);
        ASSERT_GE (level, -120.0f);
    }
}

} // namespace
