/*
 * Runs audio through the EQ and checks what comes out: the measured response against the designed
 * one, exact copies when nothing is active, the timing of glides and crossfades, and robustness to
 * bad samples and settings. EqRunner carries most of this; it prepares an EQ once, and successive
 * calls to run continue the same stream, so a test changes settings by calling run again with
 * other parameters. Many comparisons demand bit-equal output, which works because the noise is
 * seeded and the instances compared see the same samples. The response tests at the end query the
 * static evaluation alone, with no audio.
 */
#include "EqTestHelpers.h"
#include "support/AllocationCounter.h"

#include "dsp/MusicalEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace slvx4820::dsp
{
namespace
{
    using test::allModes;
    using test::makeParameters;
    using test::modeName;

    using Signal = std::vector<float>;

    // The same seed gives the same signal within a build, so two instances can be compared sample
    // by sample. Tests use different seeds for the lead-in and the signal to keep the two
    // unrelated.
    Signal makeNoise (size_t length, unsigned seed, float amplitude = 0.5f)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
        Signal s (length);
        for (auto& x : s)
            x = distribution (random);
        return s;
    }

    // The first signal is taken by value, so the caller's copy is not extended.
    Signal concatenate (Signal a, const Signal& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    /** Drives one EQ with a signal in blocks, setting the parameters before every block, as the
        processor does. Both channels get the signal (the right one inverted); returns the
        left channel and checks that the right one mirrors it.
    */
    class EqRunner
    {
    public:
        // Prepares for blocks of 512, yet several tests run with 1000, 4096 or 8192 samples per
        // block, so process is also exercised with blocks larger than announced.
        explicit EqRunner (double sampleRate, int channels = 2) : numChannels (channels)
        {
            eq.prepare (sampleRate, 512, channels);
        }

        // Filter states and running glides carry over from one call to the next. Only a new
        // runner, or a reset of its EQ, starts from silent filters.
        Signal run (const Signal& input, const MusicalEqParameters& p, int blockSize = 512)
        {
            // Sized for a full block first; the last argument lets the later calls shrink the
            // buffer for a short tail without reallocating it.
            buffer.setSize (numChannels, blockSize, false, false, true);
            Signal output (input.size());

            for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
            {
                // The last block may be short: 6000 samples in blocks of 512 are eleven full
                // blocks and one of 368.
                const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
                buffer.setSize (numChannels, n, false, false, true);

                for (int i = 0; i < n; ++i)
                    for (int ch = 0; ch < numChannels; ++ch)
                        buffer.setSample (ch, i, ch == 0 ? input[start + (size_t) i] : -input[start + (size_t) i]);

                eq.setParameters (p);
                eq.process (buffer);

                for (int i = 0; i < n; ++i)
                {
                    output[start + (size_t) i] = buffer.getSample (0, i);
                    if (numChannels == 2)
                    {
                        // Negating the input of a linear filter negates every intermediate result
                        // exactly, so no tolerance is needed. A NaN would fail here too, as it
                        // equals nothing.
                        EXPECT_EQ (buffer.getSample (1, i), -buffer.getSample (0, i));
                    }
                }
            }

            return output;
        }

        MusicalEq eq;

    private:
        int numChannels;
        juce::AudioBuffer<float> buffer;
    };

    // The magnitude in dB of an impulse response at one frequency (a single DFT bin).
    double measuredLevelDb (const Signal& impulseResponse, double sampleRate, double hz)
    {
        // Each sample is multiplied by a phasor that turns by one fixed step per sample, which
        // saves a sine and cosine per sample. Double precision keeps the accumulated rounding
        // small over the longest response, 0.4 s at 384 kHz or 153600 samples.
        const auto rotation = std::polar (1.0, -2.0 * std::numbers::pi * hz / sampleRate);
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

        for (const auto h : impulseResponse)
        {
            sum += (double) h * phasor;
            phasor *= rotation;
        }

        return 20.0 * std::log10 (std::abs (sum));
    }

    // All four bands have a gain, with both signs, and two have a Q scale other than 1. The mode
    // is the one thing that differs between two results of this function, so switching between
    // them starts no glide.
    const auto allBandsActive = [] (MusicalEqMode mode)
    {
        return makeParameters (mode, { 4.5f, -6.0f, 7.5f, -3.5f }, { 90.0f, 650.0f, 3200.0f, 9000.0f }, { 1.0f, 1.6f, 0.7f, 1.0f });
    };

    //==============================================================================
    struct ResponseCase
    {
        double sampleRate;
        MusicalEqMode mode;
    };

    void PrintTo (const ResponseCase& c, std::ostream* os)
    {
        *os << modeName (c.mode) << " at " << c.sampleRate << " Hz";
    }

    class MeasuredResponseTest : public ::testing::TestWithParam<ResponseCase>
    {
    protected:
        void expectResponseMatches (const Signal& impulseResponse, const MusicalEqParameters& p) const
        {
            const auto fs = GetParam().sampleRate;

            // The grid stops at 0.48 of the rate, just below Nyquist. Its steps of 30 % can pass
            // over a narrow peak, which is why the band frequencies are measured separately below.
            for (auto hz = 20.0; hz < 0.48 * fs; hz *= 1.3)
                EXPECT_NEAR (measuredLevelDb (impulseResponse, fs, hz), MusicalEq::evaluateCombinedResponseDb (p, fs, (float) hz), 0.01)
                    << hz << " Hz";

            for (const auto& band : p.bands)
                EXPECT_NEAR (measuredLevelDb (impulseResponse, fs, band.frequencyHz),
                             MusicalEq::evaluateCombinedResponseDb (p, fs, band.frequencyHz), 0.01)
                    << band.frequencyHz << " Hz";
        }

        // The length grows with the rate so that the time stays 0.4 s: 19200 samples at 48 kHz.
        // The single 1 at the start makes the output the impulse response itself.
        Signal makeImpulse() const
        {
            // Long enough for the lowest poles (tens of Hz) to ring out far below 0.01 dB.
            Signal impulse ((size_t) (0.4 * GetParam().sampleRate));
            impulse[0] = 1.0f;
            return impulse;
        }
    };

    TEST_P (MeasuredResponseTest, FirstSettingsApplyAtOnce)
    {
        const auto p = allBandsActive (GetParam().mode);
        EqRunner runner (GetParam().sampleRate);
        // The impulse is the very first sample after prepare. If the first settings glided in from
        // some default, the coefficients would change during the response and the levels would not
        // match.
        expectResponseMatches (runner.run (makeImpulse(), p, 4096), p);
    }

    TEST_P (MeasuredResponseTest, GlidesSettleOnTheDesignedResponse)
    {
        const auto fs = GetParam().sampleRate;
        const auto p = allBandsActive (GetParam().mode);

        // Start elsewhere (another character too), then glide and crossfade to p.
        auto start = makeParameters (GetParam().mode == MusicalEqMode::PURE ? MusicalEqMode::NOBLE : MusicalEqMode::PURE,
                                     { -3.0f, 5.0f, 0.0f, 6.0f }, { 200.0f, 300.0f, 5000.0f, 4000.0f });
        EqRunner runner (fs);
        runner.run (makeNoise (100, 1), start);
        // The 60 ms outlast both the 40 ms glide of gain and Q and the 20 ms of the frequency
        // glide and the crossfade: at 48 kHz 2880 samples against 1920.
        runner.run (makeNoise ((size_t) (0.06 * fs), 2), p);
        // Clears the noise still ringing in the filters, which would otherwise add to the impulse
        // response. The settings reached by the glide must survive this.
        runner.eq.reset();

        expectResponseMatches (runner.run (makeImpulse(), p, 4096), p);
    }

    // The generated names may hold letters, digits and underscores only, so the rate is cast to
    // int; as a double it would be written with a decimal point.
    INSTANTIATE_TEST_SUITE_P (Rates, MeasuredResponseTest,
                              ::testing::Values (ResponseCase { 44100.0, MusicalEqMode::NOBLE }, ResponseCase { 44100.0, MusicalEqMode::CONSOLE },
                                                 ResponseCase { 44100.0, MusicalEqMode::PURE }, ResponseCase { 48000.0, MusicalEqMode::NOBLE },
                                                 ResponseCase { 48000.0, MusicalEqMode::CONSOLE }, ResponseCase { 48000.0, MusicalEqMode::PURE },
                                                 ResponseCase { 96000.0, MusicalEqMode::NOBLE }, ResponseCase { 96000.0, MusicalEqMode::CONSOLE },
                                                 ResponseCase { 96000.0, MusicalEqMode::PURE }, ResponseCase { 384000.0, MusicalEqMode::NOBLE },
                                                 ResponseCase { 384000.0, MusicalEqMode::CONSOLE }, ResponseCase { 384000.0, MusicalEqMode::PURE }),
                              [] (const auto& testInfo)
                              { return std::string (modeName (testInfo.param.mode)) + "_" + std::to_string ((int) testInfo.param.sampleRate); });

    //==============================================================================
    TEST (MusicalEq, BypassAndZeroGainsGiveAnExactCopyOnceTheRampsEnd)
    {
        const auto fs = 48000.0;
        const auto input = makeNoise (6000, 3);
        const auto active = allBandsActive (MusicalEqMode::NOBLE);

        struct Case
        {
            const char* what;
            MusicalEqParameters settings;
            size_t rampSamples;
        };

        auto bypassed = active;
        bypassed.bypass = true;
        // At 48 kHz the ramps are 10 ms for bypass (480 samples) and 40 ms for the gains (1920
        // samples).
        const Case cases[] { { "bypass", bypassed, 480 }, { "zero gains", makeParameters (MusicalEqMode::NOBLE, { 0, 0, 0, 0 }), 1920 } };

        for (const auto& c : cases)
        {
            EqRunner runner (fs);
            // Gives the EQ active settings and filters that are already ringing, so the change
            // that follows has something to fade from.
            runner.run (makeNoise (1000, 4), active);
            const auto output = runner.run (input, c.settings, 64);

            // The change fades: halfway through, the output is neither the old nor the copy.
            EXPECT_NE (output[c.rampSamples / 2], input[c.rampSamples / 2]) << c.what;

            // From here on equality is exact: the samples must pass through untouched, not merely
            // through filters that are nearly flat.
            for (auto i = c.rampSamples + 1; i < input.size(); ++i)
                ASSERT_EQ (output[i], input[i]) << c.what << " at sample " << i;
        }

        // Bypassed from the first block: a copy at once.
        EqRunner fresh (fs);
        // No sound has been processed yet, so there is nothing to fade from and even the first
        // sample must be a copy.
        EXPECT_EQ (fresh.run (input, bypassed), input);
    }

    TEST (MusicalEq, HostBlockSizeDoesNotChangeTheOutput)
    {
        const auto fs = 48000.0;
        const auto lead = makeNoise (300, 5);
        // At 48 kHz this is a third of a second, so the stream holds the whole transition and a
        // long settled part after it.
        const auto input = makeNoise (16000, 6);
        const auto before = allBandsActive (MusicalEqMode::NOBLE);

        // Gains, frequencies and Q glide and the character crossfades within the stream.
        const auto after = makeParameters (MusicalEqMode::CONSOLE, { -7.0f, 3.0f, -2.0f, 9.0f }, { 150.0f, 900.0f, 2000.0f, 12000.0f }, { 1.0f, 0.5f, 3.0f, 1.0f });

        Signal reference;
        // The runner sets the parameters before every block, so a size of 1 repeats the same
        // settings 16000 times. A glide that restarted on each call, or advanced once per block,
        // would give a different output here.
        for (const auto blockSize : { 8192, 7, 1 })
        {
            EqRunner runner (fs);
            runner.run (lead, before, 300);
            const auto output = runner.run (input, after, blockSize);

            if (reference.empty())
                reference = output;
            else
                EXPECT_EQ (output, reference) << "block size " << blockSize;
        }
    }

    //==============================================================================
    class CharacterChangeTest : public ::testing::Test
    {
    protected:
        static constexpr double fs = 48000.0;
        static constexpr size_t fadeSamples = 960; // 20 ms
        static constexpr size_t switchAt = 2000;

        // Both settings share gains, frequencies and Q scales and differ in mode alone, so what
        // these tests see is the crossfade with no glide mixed in.
        const MusicalEqParameters noble = allBandsActive (MusicalEqMode::NOBLE);
        const MusicalEqParameters pure = allBandsActive (MusicalEqMode::PURE);
        const Signal history = makeNoise (switchAt, 7);
        const Signal signal = makeNoise (4000, 8);

        // An instance that runs the given character from the start, fed silence until the
        // sample `silentUntil` (counted from the switch) and the signal after it.
        Signal freshInstance (const MusicalEqParameters& p, size_t silentUntil) const
        {
            // The silent lead-in is as long as the history of the switching instance, so both
            // stand at the same place in the stream, while these filters are still at zero when
            // the signal begins.
            EqRunner runner (fs);
            runner.run (Signal (switchAt), p, 1000);
            auto input = signal;
            std::fill (input.begin(), input.begin() + (long) silentUntil, 0.0f);
            return runner.run (input, p, 1000);
        }
    };

    TEST_F (CharacterChangeTest, CrossfadesLinearlyIntoAFreshCascade)
    {
        EqRunner switching (fs);
        switching.run (history, noble, 1000);
        const auto output = switching.run (signal, pure, 1000);

        EqRunner staying (fs);
        // A second instance gets the same history but never switches. It shows what the old
        // cascade would have gone on playing, which is one end of the crossfade.
        staying.run (history, noble, 1000);
        const auto old = staying.run (signal, noble, 1000);
        const auto incoming = freshInstance (pure, 0);

        // During the 20 ms the output moves linearly from the old cascade to the new one,
        // whose filters started from silence at the switch.
        for (size_t i = 0; i < fadeSamples; ++i)
        {
            // The weight is already 1 / 960 on the first sample and reaches 1 on the last. At i =
            // 479 it is 480 / 960, so the output must lie midway between the two cascades.
            const auto t = (float) (i + 1) / (float) fadeSamples;
            EXPECT_NEAR (output[i], old[i] + t * (incoming[i] - old[i]), 1.0e-4f) << "sample " << i;
        }

        // Afterwards the output is exactly that of an instance in the new character.
        for (auto i = fadeSamples; i < signal.size(); ++i)
            ASSERT_EQ (output[i], incoming[i]) << "sample " << i;
    }

    TEST_F (CharacterChangeTest, ChangeDuringACrossfadeFollowsOnceItEnds)
    {
        EqRunner switching (fs);
        switching.run (history, noble, 1000);
        const auto first = switching.run (Signal (signal.begin(), signal.begin() + 480), pure, 480);
        // The return to NOBLE is requested after 480 samples, halfway through the 960 of the first
        // crossfade, and has to wait until that one is done.
        const auto rest = switching.run (Signal (signal.begin() + 480, signal.end()), noble, 480);
        const auto output = concatenate (first, rest);

        // The switch back starts when the first crossfade ends, from silence, and ends 20 ms
        // later.
        const auto back = freshInstance (noble, fadeSamples);
        // At sample 1440 the second crossfade is half done, so the output must still differ. If
        // the return had been immediate, or dropped its fade, it would already match.
        EXPECT_NE (output[fadeSamples + fadeSamples / 2], back[fadeSamples + fadeSamples / 2]);
        for (auto i = 2 * fadeSamples; i < signal.size(); ++i)
            ASSERT_EQ (output[i], back[i]) << "sample " << i;
    }

    TEST_F (CharacterChangeTest, FirstSettingsAfterPrepareSwitchWithoutACrossfade)
    {
        EqRunner runner (fs);
        // These settings are replaced before any block is processed. The run below sets PURE ahead
        // of its first block, so the NOBLE cascade is never heard and needs no fade.
        runner.eq.setParameters (noble);
        const auto output = runner.run (signal, pure, 1000);

        EqRunner reference (fs);
        EXPECT_EQ (output, reference.run (signal, pure, 1000));

        // Reset only clears the filters: the character and the settings stay.
        runner.eq.reset();
        // Equal output for the same input shows both halves at once: the filters start from zero
        // again, and no new fade or glide begins.
        EXPECT_EQ (runner.run (signal, pure, 1000), output);
    }

    //==============================================================================
    TEST (MusicalEq, GainAndQGlideFor40MsAndFrequencyFor20Ms)
    {
        const auto fs = 48000.0;
        const auto signal = makeNoise (2000, 9);

        // Glide while silent (the filter states stay at zero), then play the signal: equal
        // outputs mean equal coefficients.
        const auto afterGlide = [&] (const MusicalEqParameters& from, const MusicalEqParameters& to, size_t glideSamples)
        {
            // The first 100 silent samples make the starting settings current, since first
            // settings apply at once. The next run then begins a real glide towards the target,
            // cut off after the given number of samples.
            EqRunner runner (fs);
            runner.run (Signal (100), from, 100);
            runner.run (Signal (glideSamples), to, 64);
            return runner.run (signal, to, 64);
        };
        const auto maxDifference = [] (const Signal& a, const Signal& b)
        {
            // Compares as many samples as the first signal has; the second must be at least that
            // long.
            auto d = 0.0f;
            for (size_t i = 0; i < a.size(); ++i)
                d = std::max (d, std::abs (a[i] - b[i]));
            return d;
        };

        const auto silent = makeParameters (MusicalEqMode::NOBLE, { 0, 0, 0, 0 });
        const auto boosted = makeParameters (MusicalEqMode::NOBLE, { 0, 6, 0, 0 }, { 70, 470, 2700, 10000 }, { 1, 2, 1, 1 });
        // 20000 samples are far beyond the glide's end, so this output serves as the settled
        // reference for the two checks that follow.
        const auto gainSettled = afterGlide (silent, boosted, 20000);
        // 40 ms are 1920 samples at 48 kHz, with 8 more as slack. The next check stops at 1800 and
        // must still differ, so the end is bracketed from both sides.
        EXPECT_EQ (afterGlide (silent, boosted, 1920 + 8), gainSettled);
        EXPECT_GT (maxDifference (afterGlide (silent, boosted, 1800), gainSettled), 1.0e-3f);

        auto moved = boosted;
        // Only one frequency moves, from 470 to 1500 Hz, so the shorter glide is measured by
        // itself: 20 ms or 960 samples, with 900 as the point where it must still be under way.
        moved.bands[1].frequencyHz = 1500.0f;
        const auto frequencySettled = afterGlide (boosted, moved, 20000);
        EXPECT_EQ (afterGlide (boosted, moved, 960 + 8), frequencySettled);
        EXPECT_GT (maxDifference (afterGlide (boosted, moved, 900), frequencySettled), 1.0e-3f);

        // The glides land on their targets (frequencies within float rounding of the log).
        EqRunner settled (fs);
        // This instance has the target from its first sample and never glides. The 100 silent
        // samples in front are cut off again before the comparison.
        const auto fresh = settled.run (concatenate (Signal (100), signal), moved, 64);
        EXPECT_LT (maxDifference (frequencySettled, Signal (fresh.begin() + 100, fresh.end())), 1.0e-5f);
    }

    //==============================================================================
    TEST (MusicalEq, NoSubnormalOutputAfterALoudBurst)
    {
        // High Q scales and low frequencies make the filters ring for long. During the two seconds
        // of silence after the burst their output decays towards zero, passing through the range
        // below about 1.2e-38 where floats become subnormal and many processors slow down.
        const auto p = makeParameters (MusicalEqMode::NOBLE, { 12.0f, -12.0f, 12.0f, 12.0f }, { 30.0f, 200.0f, 600.0f, 2000.0f }, { 1.0f, 10.0f, 10.0f, 1.0f });
        EqRunner runner (48000.0);
        const auto output = runner.run (concatenate (makeNoise (4800, 10, 8.0f), Signal (96000)), p);

        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_NE (std::fpclassify (output[i]), FP_SUBNORMAL) << "sample " << i;
    }

    TEST (MusicalEq, NonFiniteInputCountsAsSilence)
    {
        const auto p = allBandsActive (MusicalEqMode::NOBLE);
        auto clean = makeNoise (3000, 11);
        auto dirty = clean;

        for (const auto i : { 100, 101, 1500, 2999 })
        {
            // Even positions get NaN and odd ones infinity, so 100 and 101 place the two side by
            // side, and 2999 is the last sample. The clean signal has a zero wherever the dirty
            // one is not finite.
            dirty[(size_t) i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
            clean[(size_t) i] = 0.0f;
        }
        dirty[2000] = -std::numeric_limits<float>::infinity();
        clean[2000] = 0.0f;

        EqRunner a (48000.0), b (48000.0);
        // Equality over the whole output shows that a bad sample leaves no trace in the filter
        // states either; otherwise all later samples would differ.
        EXPECT_EQ (a.run (dirty, p), b.run (clean, p));
    }

    TEST (MusicalEq, RandomSettingsEveryBlockStayFinite)
    {
        for (const auto fs : { 8000.0, 384000.0 })
        {
            std::mt19937 random (12);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            const float wild[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };

            const auto randomValue = [&] (float low, float high)
            {
                // One value in twenty is replaced by NaN, an infinity or a huge number. The others
                // are spread over ranges that reach a little beyond the usable ones.
                return unit (random) < 0.05f ? wild[random() % 5] : low + (high - low) * unit (random);
            };

            MusicalEq eq;
            eq.prepare (fs, 1024, 2);
            juce::AudioBuffer<float> buffer (2, 1024);

            for (int block = 0; block < 400; ++block)
            {
                MusicalEqParameters p;
                // Values inside braces are evaluated from left to right, so the three draws take
                // their numbers from the generator in a fixed order.
                for (auto& band : p.bands)
                    band = { randomValue (-15.0f, 15.0f), randomValue (10.0f, 25000.0f), randomValue (0.05f, 12.0f) };
                // Gives raw modes from -1 to 4, some of which name no mode. The cast to a signed
                // type comes before the subtraction, because an unsigned 0 - 1 would wrap to a
                // huge number.
                p.mode = static_cast<MusicalEqMode> ((std::int64_t) (random() % 6) - 1);
                p.bypass = random() % 10 == 0;

                const auto n = 1 + (int) (random() % 1024);
                // Shrinks or grows within the 1024 samples allocated at the start, and the old
                // content is overwritten below.
                buffer.setSize (2, n, false, false, true);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, randomValue (-1.0f, 1.0f));

                eq.setParameters (p);
                eq.process (buffer);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << fs << " Hz, block " << block;
            }
        }
    }

    TEST (MusicalEq, ProcessesMonoAndIgnoresExtraChannels)
    {
        const auto p = allBandsActive (MusicalEqMode::CONSOLE);
        const auto input = makeNoise (2000, 13);

        EqRunner mono (48000.0, 1), stereo (48000.0, 2);
        EXPECT_EQ (mono.run (input, p), stereo.run (input, p));

        // Prepared for one channel, a second channel passes untouched.
        MusicalEq eq;
        // The EQ is told of one channel but handed two, so it must go by the prepared count and
        // not by the buffer's. The second channel has to come back bit for bit.
        eq.prepare (48000.0, 512, 1);
        eq.setParameters (p);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data(), 512);
        eq.process (buffer);
        for (int i = 0; i < 512; ++i)
            EXPECT_EQ (buffer.getSample (1, i), input[(size_t) i]);

        // An empty block has to be accepted without touching any sample; reaching the end of the
        // test is the check.
        juce::AudioBuffer<float> empty (2, 0);
        eq.process (empty);
    }

    // A section whose output leaves the float range is cleared on that very sample. Mono runs
    // check every sample; a stereo run checks the run as a whole and goes over it again, checked,
    // only when something left the range: both must clear exactly the same samples.
    TEST (MusicalEq, OutputBeyondTheFloatRangeIsClearedAlikeInMonoAndStereo)
    {
        const auto p = makeParameters (MusicalEqMode::NOBLE, { 12.0f, 12.0f, 12.0f, 12.0f }, { 70.0f, 470.0f, 2700.0f, 10000.0f }, { 1.0f, 1.0f, 1.0f, 1.0f });
        auto input = makeNoise (6000, 14);

        // The samples alternate near the largest float, about 3.4e38, which makes a tone at
        // Nyquist. The air shelf raises that by 12 dB, about four times, and so out of range. With
        // blocks of 256 the whole burst falls into the one from 1792 to 2047.
        for (size_t i = 2000; i < 2040; ++i)
            input[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 3.0e38f;

        EqRunner mono (48000.0, 1), stereo (48000.0, 2);
        const auto monoOutput = mono.run (input, p, 256);
        const auto stereoOutput = stereo.run (input, p, 256);
        EXPECT_EQ (monoOutput, stereoOutput);

        // Counts the zeros left by clearing. Without at least one, the mono and stereo runs would
        // agree without the case in question having occurred.
        auto cleared = 0;
        for (size_t i = 2000; i < 2040; ++i)
            cleared += monoOutput[i] == 0.0f ? 1 : 0;

        EXPECT_GT (cleared, 0) << "the burst never left the float range";

        for (const auto y : stereoOutput)
            ASSERT_TRUE (std::isfinite (y));
    }

    TEST (MusicalEq, ProcessingAllocatesNothing)
    {
        MusicalEq eq;
        eq.prepare (48000.0, 512, 2);
        juce::AudioBuffer<float> buffer (2, 512);
        const auto noise = makeNoise (512, 14);
        std::vector<MusicalEqParameters> settings;
        for (const auto mode : allModes)
            settings.push_back (allBandsActive (mode));
        settings.push_back (makeParameters (MusicalEqMode::NOBLE, { 0, 0, 0, 0 }));

        // Created after the buffer, the noise and the settings, so their allocations are not
        // counted. What remains is setting parameters, processing and the reset.
        selvane::test::ScopedAllocationCounter allocations;

        for (int block = 0; block < 200; ++block)
        {
            // Processing is in place, so the noise has to be written again before each block;
            // otherwise the EQ would filter its own output over and over.
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise.data(), 512);

            // Each setting is kept for ten blocks, 5120 samples, which is longer than the glides
            // and the crossfade. Both moving and settled states are thus covered before the next
            // change.
            eq.setParameters (settings[(size_t) (block / 10) % settings.size()]);
            eq.process (buffer);
        }
        eq.reset();

        EXPECT_EQ (allocations.count(), 0);
    }

    //==============================================================================
    TEST (MusicalEqResponse, DegenerateRequestsGiveZero)
    {
        const auto p = allBandsActive (MusicalEqMode::NOBLE);
        auto bypassed = p;
        bypassed.bypass = true;

        // Shows that these settings do have a response at 1 kHz, so the zeros expected below come
        // from the request and not from a flat EQ.
        EXPECT_NE (MusicalEq::evaluateCombinedResponseDb (p, 48000.0, 1000.0f), 0.0f);
        EXPECT_EQ (MusicalEq::evaluateCombinedResponseDb (bypassed, 48000.0, 1000.0f), 0.0f);
        for (const auto hz : { 0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
            EXPECT_EQ (MusicalEq::evaluateCombinedResponseDb (p, 48000.0, hz), 0.0f) << hz;

        // Gains this small count as zero, so the result must be exactly 0 and not a tiny
        // remainder.
        for (const auto mode : allModes)
            EXPECT_EQ (MusicalEq::evaluateCombinedResponseDb (makeParameters (mode, { 5.0e-8f, -5.0e-8f, 0, 0 }), 48000.0, 70.0f), 0.0f);

        // Above Nyquist the response is that at Nyquist; an unusable rate means 44.1 kHz.
        EXPECT_EQ (MusicalEq::evaluateCombinedResponseDb (p, 48000.0, 30000.0f), MusicalEq::evaluateCombinedResponseDb (p, 48000.0, 24000.0f));
        EXPECT_EQ (MusicalEq::evaluateCombinedResponseDb (p, 0.0, 15000.0f), MusicalEq::evaluateCombinedResponseDb (p, 44100.0, 15000.0f));
        EXPECT_EQ (MusicalEq::evaluateCombinedResponseDb (p, std::numeric_limits<double>::quiet_NaN(), 15000.0f),
                   MusicalEq::evaluateCombinedResponseDb (p, 44100.0, 15000.0f));
    }

    TEST (MusicalEqResponse, BatchEvaluationMatchesSinglePoints)
    {
        std::vector<float> frequencies;
        // Spaces 385 points evenly in ratio from 20 Hz to 20 kHz; the middle one, i = 192, is 20 *
        // sqrt (1000), about 632 Hz.
        for (int i = 0; i < 385; ++i)
            frequencies.push_back (20.0f * std::pow (1000.0f, (float) i / 384.0f));
        // Two unusable frequencies in the middle of the list check that the batch gives them the
        // same answer as a single request and carries on with the points after them.
        frequencies[7] = 0.0f;
        frequencies[8] = std::numeric_limits<float>::quiet_NaN();

        std::vector<MusicalEqParameters> settings { makeParameters (MusicalEqMode::NOBLE, { 0, 0, 0, 0 }) };
        for (const auto mode : allModes)
        {
            settings.push_back (allBandsActive (mode));
            settings.push_back (makeParameters (mode, { -12.0f, 0.0f, 3.0f, 12.0f }, { 30.0f, 470.0f, 7000.0f, 18000.0f }));
        }

        // At 32 kHz Nyquist is 16 kHz, so the upper points of the list lie above it and the batch
        // has to limit them just as the single evaluation does.
        for (const auto fs : { 32000.0, 48000.0, 96000.0 })
            for (const auto& p : settings)
            {
                // The fill value is far from any real level, so an entry the batch failed to write
                // would stand out.
                std::vector<float> batch (frequencies.size(), -999.0f);
                MusicalEq::evaluateCombinedResponseDb (p, fs, frequencies, batch);

                for (size_t i = 0; i < frequencies.size(); ++i)
                    ASSERT_EQ (batch[i], MusicalEq::evaluateCombinedResponseDb (p, fs, frequencies[i])) << modeName (p.mode) << " at " << frequencies[i] << " Hz";
            }

        // Only as many results as both spans hold are written.
        std::vector<float> shortOutput (3, -999.0f);
        // Two frequencies meet room for three results, so the first two entries are written and
        // the third must keep its fill value.
        MusicalEq::evaluateCombinedResponseDb (settings[1], 48000.0, std::span<const float> (frequencies.data(), 2), shortOutput);
        EXPECT_NE (shortOutput[0], -999.0f);
        EXPECT_EQ (shortOutput[2], -999.0f);
    }
} // namespace
} // namespace slvx4820::dsp
