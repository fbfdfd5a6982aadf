/*
 * Checks the whole processing chain from the outside: latency, bypass, independence of block
 * sizes, the fade on an order change, odd input, meters, sidechain, analyser frames and
 * allocation. The tests feed simple signals through ChainFixture and compare the output with
 * values worked out by hand or with a second render. Many first run a steady signal until the
 * chain has settled, then change one parameter and measure the next run, relying on state carried
 * from run to run.
 */
#include "chain/ChainFixture.h"
#include "support/AllocationCounter.h"

#include <cmath>

using namespace selvane::test;

namespace
{

constexpr double testRates[] { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };

// Returns the first index when several samples are equally large.
int indexOfLargestMagnitude (const std::vector<float>& signal)
{
    const auto it = std::max_element (signal.begin(), signal.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return static_cast<int> (it - signal.begin());
}

// Stops at the first bad sample of a signal. The assertion leaves this helper only, and the
// calling test goes on.
void expectAllFinite (const std::vector<std::vector<float>>& signal)
{
    for (const auto& channel : signal)
        for (size_t i = 0; i < channel.size(); ++i)
            ASSERT_TRUE (std::isfinite (channel[i])) << "sample " << i;
}

} // namespace

//==============================================================================
TEST_F (ChainFixture, LatencyIsKnownBeforePrepareAndTheSameAtEveryRate)
{
    // Read before any prepare, then used as the reference for each rate, so a latency that
    // depended on the sample rate would fail.
    const auto initialLatency = processor->getLatencySamples();
    EXPECT_GT (initialLatency, 0);

    for (auto rate : testRates)
    {
        prepare (rate, 512);
        EXPECT_EQ (processor->getLatencySamples(), initialLatency) << rate;
    }
}

// The two ways into bypass, the processor's own parameter and the host's separate process call,
// must give the same dry signal.
enum class BypassKind { none, globalParameter, hostBypass };

class ImpulseThroughNeutralChain : public ChainFixture,
                                   public ::testing::WithParamInterface<std::tuple<double, BypassKind>>
{
};

TEST_P (ImpulseThroughNeutralChain, ComesOutAtTheReportedLatencyWithUnitGain)
{
    const auto [rate, bypass] = GetParam();

    // Set before prepare, so the chain starts fully dry. A switch made while running would go
    // through a ramp and the exact comparison below would fail.
    if (bypass == BypassKind::globalParameter)
        setParameter ("global.bypass", 1.0f);

    prepare (rate, 256);
    const auto latency = processor->getLatencySamples();
    // Lies in the second block of 256, at offset 44, so the result also depends on state passing
    // correctly from block to block.
    constexpr int position = 300;
    constexpr float amplitude = 0.01f; // well below every threshold: no gain reduction

    const auto out = runFixed (impulse (2, 4096, amplitude, position), 256, bypass == BypassKind::hostBypass);

    for (const auto& channel : out)
    {
        EXPECT_EQ (indexOfLargestMagnitude (channel), position + latency);

        if (bypass == BypassKind::none)
        {
            // The wet path may differ by 1 %, from 0.0099 to 0.0101, while the bypassed path below
            // must match bit for bit.
            EXPECT_NEAR (channel[(size_t) (position + latency)], amplitude, amplitude * 0.01f);
        }
        else
        {
            // Fully dry from the first block: an exact, delayed copy.
            for (size_t i = 0; i < channel.size(); ++i)
                EXPECT_EQ (channel[i], i == (size_t) (position + latency) ? amplitude : 0.0f) << i;
        }
    }
}

// Six rates times three kinds of bypass make 18 tests.
INSTANTIATE_TEST_SUITE_P (RatesAndBypass, ImpulseThroughNeutralChain,
                          ::testing::Combine (::testing::ValuesIn (testRates),
                                              ::testing::Values (BypassKind::none, BypassKind::globalParameter, BypassKind::hostBypass)));

//==============================================================================
namespace
{

/** Every module engaged, so that block-size independence covers the whole chain. */
void engageEveryModule (const std::function<void (const char*, float)>& set)
{
    set ("input.hpfHz", 60.0f);
    set ("input.lpfHz", 15000.0f);
    set ("input.filterSlope", 1.0f);
    set ("input.trimDb", 3.0f);
    set ("gate.bypass", 0.0f);
    set ("gate.thresholdDb", -50.0f);
    set ("eq.foundation.amountDb", 4.0f);
    set ("eq.body.amountDb", -3.0f);
    set ("eq.focus.amountDb", 5.0f);
    set ("eq.air.amountDb", 6.0f);
    set ("comp.mode", 0.0f);
    set ("comp.thresholdDb", -24.0f);
    set ("comp.mix", 80.0f);
    set ("tone.tiltDb", 2.0f);
    set ("sat.driveDb", 9.0f);
    set ("output.trimDb", -2.0f);
}

} // namespace

class BlockSizeIndependence : public ::testing::TestWithParam<int>
{
};

// Renders the same noise with differing block sizes and demands identical samples, so neither
// parameter smoothing nor chunking may depend on where a block ends.
TEST_P (BlockSizeIndependence, OutputIsIdenticalWhateverTheHostBlockSizes)
{
    const auto preparedBlock = GetParam();
    const auto input = noise (2, 30000, 0.5f, 7);

    const auto render = [&] (std::function<int()> nextBlockSize)
    {
        // A local fixture gives each render a new processor with no leftover state. TestBody is
        // pure virtual in GoogleTest and needs a body before the struct can be instantiated.
        struct Runner : ChainFixture { void TestBody() override {} } runner;
        engageEveryModule ([&runner] (const char* id, float v) { runner.setParameter (id, v); });
        runner.prepare (48000.0, preparedBlock);
        return runner.run (input, std::move (nextBlockSize));
    };

    // With 256 prepared, even these blocks are twice the announced size; with 16384, each schedule
    // stays below it.
    const auto reference = render ([] { return 512; });

    // Lives outside the schedule, which holds a reference to it, so successive blocks get new
    // sizes from 1 to 9000.
    juce::Random random (3);
    const std::vector<std::pair<const char*, std::function<int()>>> schedules {
        { "1", [] { return 1; } },
        { "7", [] { return 7; } },
        { "64", [] { return 64; } },
        { "8192", [] { return 8192; } },
        { "8193", [] { return 8193; } },
        { "10000", [] { return 10000; } },
        { "random", [&random] { return 1 + random.nextInt (9000); } },
    };

    for (const auto& [name, schedule] : schedules)
    {
        const auto out = render (schedule);

        // Compares the vectors for equality, with no tolerance.
        for (size_t c = 0; c < 2; ++c)
            ASSERT_EQ (out[c], reference[c]) << "blocks of " << name << ", channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (PreparedBelowAndAbove, BlockSizeIndependence, ::testing::Values (256, 16384));

//==============================================================================
namespace
{

/** The pair's gain over time, seen through a chain that is otherwise an exact delay. */
std::vector<float> gainProfile (const std::vector<float>& output, float level)
{
    std::vector<float> gain (output.size());

    for (size_t i = 0; i < output.size(); ++i)
        gain[i] = output[i] / level;

    return gain;
}

// Finds the first sample with a gain clearly below 1, or returns gain.size() when there is none,
// which the tests use to state that no further fade follows. The margin absorbs rounding; the
// first step of a 240-sample fade, down to about 0.996, is far larger.
size_t firstDipStartingAt (const std::vector<float>& gain, size_t from)
{
    for (size_t i = from; i < gain.size(); ++i)
        if (gain[i] < 1.0f - 1.0e-6f)
            return i;

    return gain.size();
}

} // namespace

// The parameters are the sample rate and the length of one half of the fade in samples.
class OrderFade : public ChainFixture, public ::testing::WithParamInterface<std::pair<double, int>>
{
protected:
    static constexpr float level = 0.5f;

    void SetUp() override
    {
        setParameter ("comp.bypass", 1.0f); // the pair becomes an exact delay
        prepare (GetParam().first, 64);
        // Fills the delay of the chain with the constant, so the next run starts at full level and
        // a dip can come only from the fade.
        runFixed (constant (2, 8192, level), 64); // settle
    }
};

TEST_P (OrderFade, FadesOutThenInOverTheStatedLength)
{
    // At 44.1 kHz, 5 ms are 220.5 samples, which rounding half to even makes 220.
    const auto fadeLength = GetParam().second;

    setParameter ("comp.preEq", 0.0f);
    // At 48 kHz this is 2960 samples: room for the delay before the dip shows, for 480 samples of
    // fade, and for a stretch afterwards in which a second fade would be seen.
    const auto gain = gainProfile (runFixed (constant (2, 4 * fadeLength + 2000, level), 64)[0], level);

    const auto start = firstDipStartingAt (gain, 0);
    // Keeps the indexing below inside the vector, also when no dip was found and start equals
    // gain.size().
    ASSERT_LT (start + 2 * (size_t) fadeLength, gain.size());

    for (int k = 0; k < fadeLength; ++k)
    {
        // With a length of 240 the gain goes from 239/240 at k = 0 to exactly 0 at k = 239, then
        // from 1/240 back up to 1. The whole dip is therefore 480 samples long.
        EXPECT_NEAR (gain[start + (size_t) k], 1.0f - float (k + 1) / float (fadeLength), 1.0e-4f) << "fade out " << k;
        EXPECT_NEAR (gain[start + (size_t) (fadeLength + k)], float (k + 1) / float (fadeLength), 1.0e-4f) << "fade in " << k;
    }

    EXPECT_EQ (firstDipStartingAt (gain, start + 2 * (size_t) fadeLength), gain.size()) << "a single fade";
}

TEST_P (OrderFade, AChangeDuringTheFadeIsActedOnAfterTheFadeIn)
{
    const auto fadeLength = GetParam().second;

    setParameter ("comp.preEq", 0.0f);
    // At 48 kHz this runs 360 samples, one and a half halves of the fade. Blocks of 16 let the
    // order change be picked up close to that point.
    auto first = runFixed (constant (2, fadeLength + fadeLength / 2, level), 16)[0]; // into the fade-in
    setParameter ("comp.preEq", 1.0f);
    auto second = runFixed (constant (2, 4 * fadeLength + 2000, level), 16)[0];
    // The runs are one continuous stream to the processor, so they are joined before looking for
    // dips that may cross the seam.
    first.insert (first.end(), second.begin(), second.end());
    const auto gain = gainProfile (first, level);

    const auto firstDip = firstDipStartingAt (gain, 0);
    const auto secondDip = firstDipStartingAt (gain, firstDip + 2 * (size_t) fadeLength);
    // The first fade ends with a gain of 1 at its last sample, so the second must start on the
    // very next one: neither lost, nor cutting the first short, nor delayed.
    EXPECT_EQ (secondDip, firstDip + 2 * (size_t) fadeLength);
    EXPECT_EQ (firstDipStartingAt (gain, secondDip + 2 * (size_t) fadeLength), gain.size());
}

// 5 ms, rounded half to even, at least 16 samples.
INSTANTIATE_TEST_SUITE_P (Rates, OrderFade,
                          ::testing::Values (std::make_pair (48000.0, 240), std::make_pair (44100.0, 220),
                                             std::make_pair (8000.0, 40), std::make_pair (96000.0, 480)));

//==============================================================================
TEST_F (ChainFixture, GlobalBypassIsALinearRampWithNoStep)
{
    constexpr float level = 0.5f;
    setParameter ("comp.bypass", 1.0f);
    // Makes the wet level differ from the dry one, as the ramp between two equal levels could not
    // be seen.
    setParameter ("output.trimDb", -6.0f);
    prepare (48000.0, 128);
    runFixed (constant (2, 8192, level), 128);

    setParameter ("global.bypass", 1.0f);
    const auto out = runFixed (constant (2, 2048, level), 128)[0];

    // 0.5 lowered by 6 dB is about 0.2506. The ramp to 0.5 over 480 samples, 10 ms at 48 kHz,
    // rises by about 0.00052 per sample.
    const auto wet = level * std::pow (10.0f, -6.0f / 20.0f);
    const auto rampLength = 480;
    const auto expectedStep = (level - wet) / float (rampLength);

    // The first sample after the switch has already moved by one step, so sample 479 reaches the
    // dry level.
    EXPECT_NEAR (out[0], wet + expectedStep, 1.0e-6f);

    for (int i = 1; i < rampLength; ++i)
        EXPECT_NEAR (out[(size_t) i] - out[(size_t) i - 1], expectedStep, 1.0e-5f) << i;

    // Once the ramp is over the output must equal the dry signal exactly, with no wet remainder.
    for (size_t i = rampLength; i < out.size(); ++i)
        EXPECT_EQ (out[i], level) << i;
}

TEST_F (ChainFixture, NonFiniteAndSubnormalInputBecomesSilenceInTheWetAndDryPaths)
{
    for (const auto bypassOn : { false, true })
    {
        // A new processor for each pass, so the dry pass does not inherit state from the wet one.
        processor = std::make_unique<SLVX4820AudioProcessor>();
        engageEveryModule ([this] (const char* id, float v) { setParameter (id, v); });
        setParameter ("global.bypass", bypassOn ? 1.0f : 0.0f);
        prepare (48000.0, 512);

        auto input = noise (2, 20000, 0.5f, 11);
        // Both channels get bad samples at 1000 and 1001, which covers NaN, both infinities and a
        // subnormal; 1.0e-40 is below the smallest normal float of about 1.18e-38.
        input[0][1000] = std::numeric_limits<float>::quiet_NaN();
        input[1][1000] = std::numeric_limits<float>::infinity();
        input[0][1001] = -std::numeric_limits<float>::infinity();
        input[1][1001] = 1.0e-40f; // subnormal

        const auto out = runFixed (input, 512);
        expectAllFinite (out);

        // In bypass the output is a delayed copy, so each replaced sample can be looked up at its
        // place plus the latency. The wet path spreads samples in time, so there the check is
        // limited to finite values.
        if (bypassOn)
        {
            const auto latency = (size_t) processor->getLatencySamples();
            EXPECT_EQ (out[0][1000 + latency], 0.0f);
            EXPECT_EQ (out[1][1000 + latency], 0.0f);
            EXPECT_EQ (out[0][1001 + latency], 0.0f);
            EXPECT_EQ (out[1][1001 + latency], 0.0f);
        }
    }
}

TEST_F (ChainFixture, BlocksWithoutChannelsOrSamplesAreLeftAlone)
{
    prepare (48000.0, 512);

    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
    processor->processBlock (noSamples, midi);
    processor->processBlock (noChannels, midi);

    // Empty blocks must not count as processed either.
    EXPECT_EQ (processor->getProcessedBlockCount(), 0u);
}

TEST_F (ChainFixture, BlocksBeforePrepareAndAfterReleaseAreLeftUntouched)
{
    const auto input = noise (2, 1000, 0.5f, 5);

    // Equal to the input at the same index: an unprepared processor neither delays nor changes the
    // audio.
    EXPECT_EQ (runFixed (input, 1000), input);

    prepare (48000.0, 512);
    processor->releaseResources();
    // Switched on to show that an unprepared processor leaves meters and block count alone even
    // when the analyser is wanted.
    processor->setAnalyzerEnabled (true);

    EXPECT_EQ (runFixed (input, 1000), input);
    EXPECT_EQ (processor->getProcessedBlockCount(), 0u);
    EXPECT_EQ (processor->consumeOutputPeak (0), 0.0f);
}

TEST_F (ChainFixture, AnUnusableSampleRateIsTreatedAs48k)
{
    // NaN needs its own case: it compares false with any number, so a plain test for rate <= 0
    // would miss it.
    for (auto rate : { std::numeric_limits<double>::quiet_NaN(), 0.0, -44100.0 })
    {
        prepare (rate, 512);
        EXPECT_EQ (processor->getAnalyzerSampleRate(), 48000.0);
        expectAllFinite (runFixed (noise (2, 4096, 0.5f, 1), 512));
    }
}

//==============================================================================
TEST_F (ChainFixture, PeaksAreConsumedByTheRead)
{
    prepare (48000.0, 512);
    // 1 kHz at 48 kHz has 48 samples per cycle, so sample 12 hits the crest and the peak is 0.25.
    runFixed (sine (2, 8192, 0.25f, 1000.0, 48000.0), 512);

    EXPECT_NEAR (processor->consumeInputPeak (0), 0.25f, 0.01f);
    EXPECT_NEAR (processor->consumeOutputPeak (1), 0.25f, 0.02f);
    // The second read returns 0 because the first one took the peak and no block has run since.
    EXPECT_EQ (processor->consumeInputPeak (0), 0.0f);
    EXPECT_EQ (processor->consumeOutputPeak (1), 0.0f);
}

TEST_F (ChainFixture, MonoLeavesTheSecondMeterChannelAtZero)
{
    auto layout = processor->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor->setBusesLayout (layout));

    prepare (48000.0, 512);
    runFixed (sine (1, 8192, 0.25f, 1000.0, 48000.0), 512);

    EXPECT_GT (processor->consumeOutputPeak (0), 0.2f);
    EXPECT_EQ (processor->consumeOutputPeak (1), 0.0f);
    EXPECT_EQ (processor->consumeInputPeak (1), 0.0f);
}

TEST_F (ChainFixture, AStereoBlockAfterAMonoPrepareStaysInsideThePreparedBuffers)
{
    auto layout = processor->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    prepare (48000.0, 512);

    // The host changes the layout but does not prepare again.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor->setBusesLayout (layout));

    // Blocks of 700 also exceed the prepared 512, so channel count and length are both beyond what
    // was announced.
    const auto out = runFixed (noise (2, 20000, 0.5f, 9), 700);
    expectAllFinite (out);
    // The two inputs are different noise, so equal outputs show that one prepared channel was
    // processed and given to both.
    EXPECT_EQ (out[0], out[1]);
}

// Shows both directions: a loud key compresses a quiet main signal, and a silent key lets the
// reduction fall back.
TEST_F (ChainFixture, WithExternalSidechainTheGainReductionFollowsTheKey)
{
    auto layout = processor->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    ASSERT_TRUE (processor->hasExternalSidechainBus());

    setParameter ("comp.externalSc", 1.0f);
    setParameter ("comp.thresholdDb", -30.0f);
    prepare (48000.0, 512);

    // An amplitude of 0.001 is -60 dB, far below the threshold of -30 dB, so the main signal
    // cannot cause reduction itself; the key at 0.9 is about -1 dB.
    const auto quietMain = sine (2, 24000, 0.001f, 200.0, 48000.0);
    const auto loudKey = sine (2, 24000, 0.9f, 200.0, 48000.0);
    auto withKey = quietMain;
    // The key goes in as rows 2 and 3, behind the stereo main signal.
    withKey.insert (withKey.end(), loudKey.begin(), loudKey.end());

    runFixed (withKey, 512);
    EXPECT_GT (processor->getCompressorGainReductionDb(), 6.0f);

    // Two seconds of a silent key: the release has ended.
    const auto longQuietMain = sine (2, 96000, 0.001f, 200.0, 48000.0);
    auto silentKey = longQuietMain;
    silentKey.insert (silentKey.end(), longQuietMain.begin(), longQuietMain.end());
    for (auto c : { 2, 3 })
        std::fill (silentKey[(size_t) c].begin(), silentKey[(size_t) c].end(), 0.0f);

    runFixed (silentKey, 512);
    EXPECT_LT (processor->getCompressorGainReductionDb(), 0.1f);
}

//==============================================================================
class AnalyzerFrames : public ChainFixture
{
protected:
    using Frame = SLVX4820AudioProcessor::AnalyzerFrame;

    // Empties the queue, oldest frame first. The frame lives on the heap because it carries its
    // samples within it.
    std::vector<Frame> popAll()
    {
        std::vector<Frame> frames;
        auto frame = std::make_unique<Frame>();

        while (processor->popAnalyzerFrame (*frame))
            frames.push_back (*frame);

        return frames;
    }
};

TEST_F (AnalyzerFrames, NothingIsProducedWhileOff)
{
    prepare (48000.0, 512);
    runFixed (noise (2, 20000, 0.5f, 1), 512);
    EXPECT_TRUE (popAll().empty());
}

TEST_F (AnalyzerFrames, FramesOverlapByHalfAndAFullQueueDropsTheNewest)
{
    prepare (48000.0, 512);
    processor->setAnalyzerEnabled (true);
    // The state is 3 after the first switch-on and 7 after a further off and on, so its value
    // tells one period of use from the next.
    EXPECT_EQ (processor->getAnalyzerEnableState(), 3);

    // Frames of 4096 samples start every 2048, so the five end at samples 4096, 6144, 8192, 10240
    // and 12288. One block leaves no chance to read in between.
    const auto out = runFixed (noise (2, 12288, 0.5f, 2), 12288); // one block: five frames complete

    const auto frames = popAll();
    ASSERT_EQ (frames.size(), 4u);

    for (size_t k = 0; k < frames.size(); ++k)
    {
        const auto& frame = frames[k];
        EXPECT_EQ (frame.numChannels, 2);
        EXPECT_EQ (frame.enableState, 3u);
        EXPECT_EQ (frame.prepareGeneration, processor->getAnalyzerPrepareGeneration());
        EXPECT_EQ (frame.sampleRate, 48000.0);

        // Frame k must begin at output sample 2048 * k. This proves the overlap, that frames are
        // taken after the whole chain, and that the fifth frame was dropped and not the first.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < Frame::frameLength; ++i)
                ASSERT_EQ (frame.samples[c][i], out[(size_t) c][k * Frame::hopLength + (size_t) i]) << k << " " << c << " " << i;
    }
}

TEST_F (AnalyzerFrames, SwitchesAndPreparesMakeQueuedFramesStale)
{
    prepare (48000.0, 512);
    processor->setAnalyzerEnabled (true);
    runFixed (noise (2, 4096, 0.5f, 2), 64);

    processor->setAnalyzerEnabled (false);
    processor->setAnalyzerEnabled (true);
    EXPECT_EQ (processor->getAnalyzerEnableState(), 7);

    // One sample short of a frame. Samples collected before the switches must not count, so the
    // queue holds just the old frame, which its state marks as stale.
    runFixed (noise (2, 4095, 0.5f, 3), 64);
    auto frames = popAll();
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_EQ (frames[0].enableState, 3u) << "made before the switches";

    runFixed (noise (2, 1, 0.5f, 3), 1); // the 4096th new sample completes a fresh frame
    frames = popAll();
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_EQ (frames[0].enableState, 7u);

    const auto generation = processor->getAnalyzerPrepareGeneration();
    // One hop more completes another frame, which stays in the queue across the following prepare.
    // Its lower generation lets a reader recognise it as out of date.
    runFixed (noise (2, 2048, 0.5f, 4), 64);
    prepare (48000.0, 512);
    EXPECT_EQ (processor->getAnalyzerPrepareGeneration(), generation + 1);
    frames = popAll();
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_LT (frames[0].prepareGeneration, processor->getAnalyzerPrepareGeneration());
}

TEST_F (AnalyzerFrames, MonoFramesSayOneChannel)
{
    auto layout = processor->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    prepare (44100.0, 512);
    processor->setAnalyzerEnabled (true);
    // Exactly one frame's worth of samples, so one frame is expected.
    runFixed (noise (1, 4096, 0.5f, 2), 64);

    const auto frames = popAll();
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_EQ (frames[0].numChannels, 1);
    EXPECT_EQ (frames[0].sampleRate, 44100.0);
}

//==============================================================================
TEST_F (ChainFixture, ProcessingAllocatesNothing)
{
    auto layout = processor->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    engageEveryModule ([this] (const char* id, float v) { setParameter (id, v); });
    setParameter ("comp.externalSc", 1.0f);
    prepare (48000.0, 512);
    processor->setAnalyzerEnabled (true);

    // Four channels: the stereo main bus and the stereo key.
    juce::AudioBuffer<float> block (4, 10000); // larger than announced: processed in chunks
    juce::Random random (17);
    auto& state = processor->getValueTreeState();
    // Covers fades, mode switches and smoothed values, so the work done on a change is measured as
    // well as steady processing.
    const char* automated[] { "comp.preEq", "global.bypass", "comp.mode", "eq.mode", "eq.body.amountDb",
                              "input.trimDb", "sat.driveDb", "gate.thresholdDb", "input.polarityInvert" };

    const auto fill = [&]
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    };

    fill();
    // Anything set up once on the first block happens here, ahead of the count.
    processor->processBlock (block, midi); // warm-up

    // Declared after the buffer, the layout and the warm-up, which may allocate. From here on the
    // parameter changes and the refill are inside the measured stretch too, so they must not
    // allocate either.
    ScopedAllocationCounter allocations;

    for (int round = 0; round < 40; ++round)
    {
        // The random values are normalised, so choices and switches take changing settings from
        // round to round.
        for (auto* id : automated)
            state.getParameter (id)->setValueNotifyingHost (random.nextFloat());

        fill();

        // Rounds 4, 9 and so on up to 39, eight of the 40, take the host bypass path, so switching
        // between both calls is covered.
        if (round % 5 == 4)
            processor->processBlockBypassed (block, midi);
        else
            processor->processBlock (block, midi);
    }

    EXPECT_EQ (allocations.count(), 0);
}
