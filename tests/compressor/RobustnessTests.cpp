/*
 * Checks how the rack copes with what a host may do to it: odd or oversized blocks, mode switches,
 * bad samples and settings, unexpected channel counts, repeated preparation, and calls that must
 * not allocate. Most tests render the same material through two racks, one under the condition in
 * question and one given the plain equivalent, and compare the results with exact float equality.
 * Both racks must therefore start from the same state, and the test signals come from fixed seeds
 * or formulas.
 */
#include "RackTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace rack_test;

namespace
{

constexpr double rate = 48000.0;
const Mode allModes[] = { Mode::FET, Mode::TUBE, Mode::VCA };

// Switches on the optional parts together (makeup, partial mix, key high-pass, external key) with
// a low threshold, so that a difference in one of them can reach the output. Tests that pass no
// key either clear externalSc or leave the rack to cope with its absence.
Rack::Parameters busyParameters (Mode mode)
{
    auto p = neutralParameters (mode);
    p.thresholdDb = -40.0f;
    p.makeupDb = 4.0f;
    p.mix = 0.8f;
    p.scHpfHz = 120.0f;
    p.externalSc = true;
    return p;
}

// Noise gated between 0.02 and 0.9: samples 0 to 2999 are quiet, 3000 to 5999 loud, and so on.
// That is a step of 33 dB after each 62.5 ms at 48 kHz, so the detectors keep moving between
// attack and release.
Audio bursts (int channels, int length, unsigned seed)
{
    const auto carrier = noise (channels, length, 1.0f, seed);
    return makeAudio (channels, length,
                      [&] (int c, int i)
                      { return carrier[(size_t) c][(size_t) i] * (((i / 3000) % 2) != 0 ? 0.9f : 0.02f); });
}

struct BlockCase
{
    Mode mode;
    int blockSize;
};

void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << modeName (c.mode) << " in blocks of " << c.blockSize;
}

class BlockSizes : public ::testing::TestWithParam<BlockCase>
{
};

} // namespace

// The host's block size must not change a single sample, including blocks longer than the rack
// was prepared for.
TEST_P (BlockSizes, OutputIsIdenticalWhateverTheBlockSize)
{
    const auto& c = GetParam();
    // Of the block sizes used here, 10000 is a multiple of 1 alone, so the other renderings end on
    // a partial block.
    constexpr int length = 10000;
    const auto input = bursts (2, length, 31);
    const auto key = bursts (2, length, 32);

    Rack reference, rack;
    reference.prepare (rate, 512, 2);
    rack.prepare (rate, 512, 2);

    const auto expected = render (reference, input, busyParameters (c.mode), 512, &key);
    // Vector equality is exact for each float, with no tolerance: state carried from block to
    // block must not depend on where the cuts fall.
    EXPECT_EQ (render (rack, input, busyParameters (c.mode), c.blockSize, &key), expected);
}

INSTANTIATE_TEST_SUITE_P (Characters, BlockSizes,
                          ::testing::Values (BlockCase { Mode::FET, 1 }, BlockCase { Mode::FET, 67 },
                                             BlockCase { Mode::FET, 1500 }, BlockCase { Mode::TUBE, 1 },
                                             BlockCase { Mode::TUBE, 333 }, BlockCase { Mode::TUBE, 4000 },
                                             BlockCase { Mode::VCA, 1 }, BlockCase { Mode::VCA, 129 },
                                             BlockCase { Mode::VCA, 2048 }));

// While another character is chosen the VCA's weight is 0, and its gained audio only matters for
// what its delay hands on to the next block. Blocks of one sample are all inside that delay, so
// nothing is left out there: a switch to VCA must come out the same from any block size.
TEST (BlockSizes, SwitchToVcaIsIdenticalWhateverTheBlockSize)
{
    // switchAt has to be a multiple of the block sizes 1, 8 and 500, because the callback acts
    // only when a block starts exactly there. 4000 is 500 blocks of 8 or 8 blocks of 500; with a
    // size of 7 the switch would never happen.
    constexpr int switchAt = 4000, length = switchAt + 3000;
    const auto input = bursts (2, length, 33);

    for (const auto from : { Mode::FET, Mode::TUBE })
    {
        const auto switchToVca = [] (int start, Rack::Parameters& q)
        {
            if (start == switchAt)
                q.mode = Mode::VCA;
        };

        Rack reference;
        reference.prepare (rate, 512, 2);
        const auto expected = render (reference, input, busyParameters (from), 1, nullptr, switchToVca);

        for (const auto blockSize : { 8, 500 })
        {
            Rack rack;
            rack.prepare (rate, 512, 2);
            EXPECT_EQ (render (rack, input, busyParameters (from), blockSize, nullptr, switchToVca), expected)
                << modeName (from) << " in blocks of " << blockSize;
        }
    }
}

// With long sub-blocks the up-sampled gain reduction must still come from the right base sample
// (an index worked out in float would slip by one once n * length passes 2^24).
TEST (BlockSizes, LongOddSubBlocksKeepTheGainReductionAligned)
{
    // Sizes chosen for the index arithmetic: 24690 up-sampled positions times 12345 is about
    // 3.05e8, past the 16777216 up to which float holds whole numbers exactly. In pieces of 100
    // the same product stays at 20000 or less.
    constexpr int maximumBlock = 12345, length = 2 * maximumBlock;

    for (const auto mode : { Mode::FET, Mode::TUBE })
    {
        // A 382 Hz tone under an envelope of about 5 Hz at 48 kHz. The level keeps moving, so the
        // reduction changes along the signal and reading the wrong base sample alters the output.
        const auto input = makeAudio (
            1, length,
            [] (int, int i) { return 0.8f * static_cast<float> (std::sin (0.05 * i) * std::sin (0.0007 * i)); });
        auto p = neutralParameters (mode);
        p.thresholdDb = -30.0f;
        setRatio (p, mode, 10.0f);

        Rack whole, pieces;
        whole.prepare (rate, maximumBlock, 1);
        pieces.prepare (rate, maximumBlock, 1);
        EXPECT_EQ (render (whole, input, p, maximumBlock), render (pieces, input, p, 100)) << modeName (mode);
    }
}

//==============================================================================
namespace
{

class BadInput : public ::testing::TestWithParam<Mode>
{
};

// GoogleTest builds the test names from this and accepts only letters, digits and underscores,
// without duplicates. A modeName containing a space would be rejected.
std::string modeLabel (const ::testing::TestParamInfo<Mode>& info)
{
    return modeName (info.param);
}

float sanitised (float x)
{
    // Finiteness is tested first because clamping would turn infinity into 64 and let NaN through.
    // So inf gives 0, while 1.0e30f is finite and gives 64.
    return std::isfinite (x) ? std::clamp (x, -64.0f, 64.0f) : 0.0f;
}

} // namespace

// Non-finite samples count as 0 and huge ones as +-64, on the input and on the key: the output is
// exactly that of the cleaned-up signal, so nothing poisons the states.
TEST_P (BadInput, BadSamplesActLikeTheirSanitisedValues)
{
    constexpr int length = 20000;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const float specials[] = { nan, inf, -inf, 1.0e6f, -1.0e6f, 1.0e30f, 70.0f };

    auto input = bursts (2, length, 41);
    auto key = bursts (2, length, 42);

    // The stride is odd, so the hits alternate between the channels, and as there are seven
    // specials each one lands in both channels in turn. Hit 0 puts NaN at sample 0 of channel 0,
    // hit 1 puts inf at sample 97 of channel 1, and hit 7 puts NaN in channel 1.
    for (int i = 0; i < length; i += 97)
        input[(size_t) (i % 2)][(size_t) i] = specials[(size_t) (i / 97) % std::size (specials)];

    // Another start and stride, so bad key samples mostly fall at other places than bad input
    // samples.
    for (int i = 50; i < length; i += 131)
        key[(size_t) (i % 2)][(size_t) i] = specials[(size_t) (i / 131) % std::size (specials)];

    auto cleanInput = input, cleanKey = key;

    for (auto* audio : { &cleanInput, &cleanKey })
        for (auto& channel : *audio)
            for (auto& x : channel)
                x = sanitised (x);

    for (const auto external : { false, true })
    {
        auto p = busyParameters (GetParam());
        // With external false the key is passed all the same, so bad values in an unused key are
        // covered too.
        p.externalSc = external;
        // 18 dB is a factor of 7.94, so an input clamped to 64 could reach about 508. The bound
        // below therefore depends on the output being limited too.
        p.makeupDb = 18.0f;

        Rack rack, clean;
        rack.prepare (rate, 512, 2);
        clean.prepare (rate, 512, 2);
        const auto output = render (rack, input, p, 512, &key);

        // Checked sample by sample ahead of the comparison, so a failure names the offending value
        // as well as showing two long vectors.
        for (const auto& channel : output)
            for (auto y : channel)
                ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 64.0f) << y;

        EXPECT_EQ (output, render (clean, cleanInput, p, 512, &cleanKey))
            << (external ? "external key" : "internal key");
        EXPECT_TRUE (std::isfinite (rack.getGainReductionDb()));
    }
}

// Full-scale abuse: a signal far beyond the clamp keeps the output within +-64.
TEST_P (BadInput, HugeInputStaysWithinTheClamp)
{
    // Two samples in three are negative, so the signal also carries a constant offset of about
    // -3.3e5. The channels are one sample apart and thus differ in sign at times.
    const auto input = makeAudio (2, 8000, [] (int c, int i) { return ((i + c) % 3 == 0 ? 1.0e6f : -1.0e6f); });
    auto p = neutralParameters (GetParam());
    p.makeupDb = 18.0f;
    p.thresholdDb = 0.0f;
    p.mix = 0.5f;

    Rack rack;
    rack.prepare (rate, 256, 2);
    const auto output = render (rack, input, p, 256);
    auto largest = 0.0f;

    for (const auto& channel : output)
        for (auto y : channel)
        {
            ASSERT_TRUE (std::isfinite (y));
            largest = std::max (largest, std::abs (y));
        }

    EXPECT_LE (largest, 64.0f);
    // Silence would satisfy the upper bound, so a real output is required as well.
    EXPECT_GT (largest, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Characters, BadInput, ::testing::ValuesIn (allModes), modeLabel);

//==============================================================================
namespace
{

// Two edits of the same base settings that must lead to the same audio. As plain function pointers
// they take lambdas without captures, so the values they share live at namespace scope, as
// notANumber and infinity do.
struct ParameterCase
{
    const char* name;
    void (*bad) (Rack::Parameters&);
    void (*equivalent) (Rack::Parameters&);
};

void PrintTo (const ParameterCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParameterSanitising : public ::testing::TestWithParam<ParameterCase>
{
};

constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

} // namespace

// A non-finite setting falls back to the rack's own default; an out-of-range one is clamped.
TEST_P (ParameterSanitising, BadValueActsLikeItsReplacement)
{
    const auto& c = GetParam();
    const auto input = bursts (2, 4096, 51);

    // Fields of one character are tried under the others too. The two mode cases overwrite the
    // loop's mode, so they repeat one comparison three times.
    for (const auto mode : allModes)
    {
        auto bad = busyParameters (mode);
        auto good = bad;
        // No key is passed to render, yet the key high-pass and key gain cases need a key to act
        // on, so the input serves as one.
        bad.externalSc = good.externalSc = false;
        c.bad (bad);
        c.equivalent (good);

        Rack rack, reference;
        rack.prepare (rate, 512, 2);
        reference.prepare (rate, 512, 2);
        EXPECT_EQ (render (rack, input, bad, 512), render (reference, input, good, 512)) << modeName (mode);
    }
}

// The expected values double as a record of the rack's defaults and limits, so a change to either
// must be made here as well. For the key high-pass 0 means off: 1.0e-8f becomes 0, whereas 3 Hz is
// raised to the lowest working cutoff of 20 Hz.
INSTANTIATE_TEST_SUITE_P (
    Fields, ParameterSanitising,
    ::testing::Values (ParameterCase { "threshold NaN", [] (Rack::Parameters& p) { p.thresholdDb = notANumber; },
                                       [] (Rack::Parameters& p) { p.thresholdDb = -18.0f; } },
                       ParameterCase { "threshold too low", [] (Rack::Parameters& p) { p.thresholdDb = -90.0f; },
                                       [] (Rack::Parameters& p) { p.thresholdDb = -60.0f; } },
                       ParameterCase { "makeup inf", [] (Rack::Parameters& p) { p.makeupDb = infinity; },
                                       [] (Rack::Parameters& p) { p.makeupDb = 0.0f; } },
                       ParameterCase { "makeup too high", [] (Rack::Parameters& p) { p.makeupDb = 40.0f; },
                                       [] (Rack::Parameters& p) { p.makeupDb = 18.0f; } },
                       ParameterCase { "mix NaN", [] (Rack::Parameters& p) { p.mix = notANumber; },
                                       [] (Rack::Parameters& p) { p.mix = 1.0f; } },
                       ParameterCase { "mix negative", [] (Rack::Parameters& p) { p.mix = -2.0f; },
                                       [] (Rack::Parameters& p) { p.mix = 0.0f; } },
                       ParameterCase { "key high-pass tiny", [] (Rack::Parameters& p) { p.scHpfHz = 1.0e-8f; },
                                       [] (Rack::Parameters& p) { p.scHpfHz = 0.0f; } },
                       ParameterCase { "key high-pass NaN", [] (Rack::Parameters& p) { p.scHpfHz = notANumber; },
                                       [] (Rack::Parameters& p) { p.scHpfHz = 0.0f; } },
                       ParameterCase { "key high-pass low", [] (Rack::Parameters& p) { p.scHpfHz = 3.0f; },
                                       [] (Rack::Parameters& p) { p.scHpfHz = 20.0f; } },
                       ParameterCase { "key high-pass high", [] (Rack::Parameters& p) { p.scHpfHz = 5000.0f; },
                                       [] (Rack::Parameters& p) { p.scHpfHz = 400.0f; } },
                       ParameterCase { "key gain NaN", [] (Rack::Parameters& p) { p.scGainDb = notANumber; },
                                       [] (Rack::Parameters& p) { p.scGainDb = 0.0f; } },
                       ParameterCase { "key gain high", [] (Rack::Parameters& p) { p.scGainDb = 50.0f; },
                                       [] (Rack::Parameters& p) { p.scGainDb = 20.0f; } },
                       ParameterCase { "mode above range", [] (Rack::Parameters& p) { p.mode = static_cast<Mode> (7); },
                                       [] (Rack::Parameters& p) { p.mode = Mode::VCA; } },
                       ParameterCase { "mode below range",
                                       [] (Rack::Parameters& p) { p.mode = static_cast<Mode> (-3); },
                                       [] (Rack::Parameters& p) { p.mode = Mode::FET; } },
                       ParameterCase { "FET times NaN",
                                       [] (Rack::Parameters& p)
                                       {
                                           p.fetRatio = notANumber;
                                           p.fetAttackMs = notANumber;
                                           p.fetReleaseMs = notANumber;
                                       },
                                       [] (Rack::Parameters& p)
                                       {
                                           p.fetRatio = 4.0f;
                                           p.fetAttackMs = 0.2f;
                                           p.fetReleaseMs = 250.0f;
                                       } },
                       ParameterCase { "FET out of range",
                                       [] (Rack::Parameters& p)
                                       {
                                           p.fetRatio = 100.0f;
                                           p.fetAttackMs = 0.0f;
                                           p.fetReleaseMs = 9000.0f;
                                       },
                                       [] (Rack::Parameters& p)
                                       {
                                           p.fetRatio = 20.0f;
                                           // An attack of 0 is finite, so it is raised to the
                                           // limit of 0.02 ms and not replaced by the 0.2 ms
                                           // default.
                                           p.fetAttackMs = 0.02f;
                                           p.fetReleaseMs = 1100.0f;
                                       } },
                       ParameterCase { "TUBE NaN",
                                       [] (Rack::Parameters& p)
                                       {
                                           p.tubeRatio = notANumber;
                                           // Infinity of either sign counts as non-finite, so this
                                           // becomes the default 10 ms and is not clamped to the
                                           // shortest attack.
                                           p.tubeAttackMs = -infinity;
                                           p.tubeReleaseMs = notANumber;
                                       },
                                       [] (Rack::Parameters& p)
                                       {
                                           p.tubeRatio = 3.0f;
                                           p.tubeAttackMs = 10.0f;
                                           p.tubeReleaseMs = 350.0f;
                                       } },
                       ParameterCase { "TUBE out of range",
                                       [] (Rack::Parameters& p)
                                       {
                                           p.tubeRatio = 0.5f;
                                           p.tubeAttackMs = 500.0f;
                                           p.tubeReleaseMs = 1.0f;
                                       },
                                       [] (Rack::Parameters& p)
                                       {
                                           p.tubeRatio = 1.0f;
                                           // Both times end at 80, for opposite reasons: it is the
                                           // longest attack and the shortest release.
                                           p.tubeAttackMs = 80.0f;
                                           p.tubeReleaseMs = 80.0f;
                                       } },
                       ParameterCase { "VCA NaN",
                                       [] (Rack::Parameters& p)
                                       {
                                           p.vcaRatio = infinity;
                                           p.vcaAttackMs = notANumber;
                                           p.vcaReleaseMs = notANumber;
                                       },
                                       [] (Rack::Parameters& p)
                                       {
                                           p.vcaRatio = 2.0f;
                                           p.vcaAttackMs = 18.0f;
                                           p.vcaReleaseMs = 180.0f;
                                       } },
                       ParameterCase { "VCA out of range",
                                       [] (Rack::Parameters& p)
                                       {
                                           p.vcaRatio = -4.0f;
                                           p.vcaAttackMs = 0.0f;
                                           p.vcaReleaseMs = 5000.0f;
                                       },
                                       [] (Rack::Parameters& p)
                                       {
                                           p.vcaRatio = 1.0f;
                                           p.vcaAttackMs = 0.1f;
                                           p.vcaReleaseMs = 1200.0f;
                                       } }));

//==============================================================================
// Channels beyond the prepared count are neither read nor left with stale audio: the prepared
// channels come out as from a buffer of their own, the others silent.
TEST (Channels, ExtraChannelsAreClearedAndTheRestUnaffected)
{
    const struct
    {
        int prepared, given;
    } cases[] = { { 2, 3 }, { 1, 2 }, { 1, 4 } };

    for (const auto& c : cases)
    {
        const auto input = bursts (c.given, 6000, 61);
        // The reference sees just the prepared channels, cut from the same buffer, so a trace of
        // the surplus ones in the shared detector would show as a difference.
        const Audio preparedPart (input.begin(), input.begin() + c.prepared);

        Rack rack, reference;
        rack.prepare (rate, 256, c.prepared);
        reference.prepare (rate, 256, c.prepared);
        const auto output = render (rack, input, busyParameters (Mode::FET), 256);
        const auto expected = render (reference, preparedPart, busyParameters (Mode::FET), 256);

        for (int ch = 0; ch < c.given; ++ch)
            EXPECT_EQ (output[(size_t) ch], ch < c.prepared ? expected[(size_t) ch] : std::vector<float> (6000, 0.0f))
                << "prepared " << c.prepared << ", given " << c.given << ", channel " << ch;
    }
}

// A mono buffer through a stereo-prepared rack is processed as mono.
TEST (Channels, FewerChannelsThanPreparedAreProcessed)
{
    const auto input = bursts (1, 6000, 62);
    Rack stereo, mono;
    stereo.prepare (rate, 256, 2);
    mono.prepare (rate, 256, 1);

    for (const auto mode : allModes)
    {
        // One pair of racks serves the three modes, so both are reset first. Otherwise state from
        // the mode before would carry over into the next comparison.
        stereo.reset();
        mono.reset();
        auto p = busyParameters (mode);
        p.externalSc = false;
        EXPECT_EQ (render (stereo, input, p, 256), render (mono, input, p, 256)) << modeName (mode);
    }
}

// Before prepare, or with nothing to do, the rack leaves the buffer alone and meters nothing.
TEST (Lifecycle, UnpreparedOrEmptyBuffersAreLeftUntouched)
{
    Rack rack;
    juce::AudioBuffer<float> buffer (2, 64);

    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.5f), buffer.setSample (1, i, -0.5f);

    const juce::AudioBuffer<float> original (buffer);
    rack.process (buffer, nullptr, busyParameters (Mode::VCA));
    EXPECT_EQ (std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 64),
               std::vector<float> (original.getReadPointer (0), original.getReadPointer (0) + 64));
    EXPECT_EQ (rack.getGainReductionDb(), 0.0f);
    EXPECT_EQ (rack.getLatencySamples(), 0);

    rack.prepare (rate, 64, 2);
    // The two ways of having nothing to do: channels without samples, and samples without
    // channels.
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
    rack.process (empty, nullptr, busyParameters (Mode::VCA));
    rack.process (noChannels, nullptr, busyParameters (Mode::VCA));
    EXPECT_EQ (rack.getGainReductionDb(), 0.0f);
}

// prepare may be repeated with other settings; the rack then behaves as if prepared only once.
TEST (Lifecycle, RepeatedPrepareEqualsASinglePrepare)
{
    const auto input = bursts (2, 8000, 63);
    Rack reused, fresh;
    reused.prepare (rate, 1, 2); // as the processor does while it is being constructed
    // Leaves used TUBE state behind, so the later comparison can show whether prepare clears it.
    render (reused, input, busyParameters (Mode::TUBE), 1);
    // Another rate, an odd block and one channel, so whatever depends on these has to be set up
    // anew by the prepare that follows.
    reused.prepare (96000.0, 333, 1);
    reused.prepare (rate, 512, 2);
    fresh.prepare (rate, 512, 2);

    EXPECT_EQ (render (reused, input, busyParameters (Mode::FET), 512),
               render (fresh, input, busyParameters (Mode::FET), 512));
}

//==============================================================================
// Nothing in process touches the heap: every mode, a crossfade, an external key, long buffers
// split into sub-blocks, extra channels.
TEST (Realtime, ProcessDoesNotAllocate)
{
    Rack rack;
    rack.prepare (rate, 256, 2);
    // 1000 samples against a prepared 256 need at least four pieces, the third channel is surplus,
    // and the key is mono and 300 samples shorter than the buffer.
    juce::AudioBuffer<float> buffer (3, 1000), key (1, 700);
    const auto input = bursts (3, 1000, 71);

    for (int c = 0; c < 3; ++c)
        buffer.copyFrom (c, 0, input[(size_t) c].data(), 1000);

    key.copyFrom (0, 0, input[0].data(), 700);

    // Created after the buffers are filled, so the test's own allocations stay out of the count.
    // From here to the check nothing may allocate, and that includes code added to the loop.
    const selvane::test::ScopedAllocationCounter allocations;

    for (int call = 0; call < 40; ++call)
    {
        // The mode changes after three calls, which gives both changes to cross-fade and calls
        // that stay in one mode: calls 0 to 2 are FET, 3 to 5 TUBE, 6 to 8 VCA, then FET again.
        auto p = busyParameters (allModes[(call / 3) % 3]);
        // Calls 0, 7 and 14 fall in FET, VCA and TUBE, so listening to the key is tried in each
        // mode.
        p.keyListen = call % 7 == 0;
        p.makeupDb = static_cast<float> (call % 5);
        // externalSc stays on while the odd calls pass no key, so the change between a key and
        // none is covered too.
        rack.process (buffer, call % 2 == 0 ? &key : nullptr, p);
        juce::ignoreUnused (rack.getGainReductionDb(), rack.getCurrentGainReductionDb());
    }

    rack.reset();
    rack.process (buffer, &key, busyParameters (Mode::TUBE));

    EXPECT_EQ (allocations.count(), 0);
}
