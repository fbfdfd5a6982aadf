/*
 * Feeds identical random audio and parameter changes to MusicalEq and to ReferenceMusicalEq, then
 * requires equal output after each block. Both instances live through a whole session, so filter
 * state and unfinished transitions carry over from block to block, and a divergence can surface
 * later than the change that caused it.
 */
#include "EqTestHelpers.h"
#include "ReferenceMusicalEq.h"

#include "dsp/MusicalEq.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace slvx4820::dsp
{
namespace
{
    // Random sessions: settings that stay, glide, jump between characters, bypass, with odd
    // block sizes and the occasional non-finite sample. The EQ must match the literal model
    // bit for bit on both channels.
    void compareWithModel (double sampleRate, unsigned seed, int numBlocks)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        MusicalEq eq;
        test::ReferenceMusicalEq model;
        eq.prepare (sampleRate, 2048, 2);
        model.prepare (sampleRate, 2);

        juce::AudioBuffer<float> buffer (2, 2048), expected (2, 2048);
        MusicalEqParameters p;

        for (int block = 0; block < numBlocks; ++block)
        {
            switch (random() % 6)
            {
                case 0: // glide one band
                {
                    auto& band = p.bands[random() % 4];
                    // Frequency is scaled by 0.5 to 1.5 from its current value, so repeated picks
                    // compound and nothing here bounds the result.
                    band = { -12.0f + 24.0f * unit (random), band.frequencyHz * (0.5f + unit (random)), 0.2f + 3.0f * unit (random) };
                    break;
                }
                case 1: p.mode = static_cast<MusicalEqMode> (random() % 3); break;
                case 2: p.bypass = random() % 4 == 0; break;
                case 3:
                    for (auto& band : p.bands)
                        band.amountDb = unit (random) < 0.3f ? 0.0f : -12.0f + 24.0f * unit (random);
                    break;
                default: break;
            }

            // No size may exceed the 2048 samples given to prepare().
            const auto n = std::array<int, 5> { 1, 7, 64, 333, 2048 }[random() % 5];
            // The last argument keeps the existing allocation; old contents need no clearing
            // because every sample is overwritten below.
            buffer.setSize (2, n, false, false, true);
            expected.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    // One draw feeds both buffers; a full stereo block of 4096 samples averages
                    // about four NaNs.
                    const auto x = unit (random) < 0.001f ? std::numeric_limits<float>::quiet_NaN() : unit (random) - 0.5f;
                    buffer.setSample (ch, i, x);
                    expected.setSample (ch, i, x);
                }

            eq.setParameters (p);
            eq.process (buffer);
            model.setParameters (p);
            model.process (expected.getArrayOfWritePointers(), 2, n);

            // ASSERT_EQ compares with ==, so a NaN reaching the output fails even when both sides
            // produce it.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i))
                        << sampleRate << " Hz, block " << block << ", channel " << ch << ", sample " << i;
        }
    }

    TEST (MusicalEqModel, MatchesTheLiteralModelBitForBit)
    {
        // A failed assertion only leaves compareWithModel, so the remaining rates still run.
        compareWithModel (48000.0, 21, 300);
        compareWithModel (44100.0, 22, 300);
        compareWithModel (8000.0, 23, 200);
        compareWithModel (384000.0, 24, 200);
    }
} // namespace
} // namespace slvx4820::dsp
