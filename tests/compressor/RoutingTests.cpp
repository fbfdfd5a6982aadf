#include "RackTestSupport.h"

#include <gtest/gtest.h>

using namespace rack_test;

namespace
{

const Mode allModes[] = { Mode::FET, Mode::TUBE, Mode::VCA };

/** Impulse response of the rack (impulse of the given height), normalised to the impulse. */
std::vector<double> impulseResponse (Rack& rack, const Rack::Parameters& p, int channels, int length, float height)
{
    const auto input = makeAudio (channels, length, [=] (int, int i) { return i == 0 ? height : 0.0f; });
    const auto output = render (rack, input, p, 256);
    std::vector<double> h;

    for (auto y : output[0])
        h.push_back (y / height);

    return h;
}

class Routing : public ::testing::TestWithParam<Mode>
{
};

std::string modeLabel (const ::testing::TestParamInfo<Mode>& info)
{
    return modeName (info.param);
}

} // namespace

//==============================================================================
// Every character's output lines up with the delayed dry signal: at 50 % mix with no reduction
// the sum is flat; a one-sample slip would notch it like a comb.
TEST_P (Routing, HalfMixWithoutReductionIsFlat)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        Rack rack;
        rack.prepare (rate, 256, 2);
        auto p = neutralParameters (GetParam());
        p.thresholdDb = 0.0f;
        p.mix = 0.5f;

        const auto h = impulseResponse (rack, p, 2, 1024, 0.01f);
        auto worst = 0.0;

        for (auto f = 20.0; f <= 0.4 * rate; f *= 1.02)
            worst = std::max (worst, std::abs (magnitudeDb (h, f, rate)));

        EXPECT_LT (worst, 0.01) << rate << " Hz";
        EXPECT_EQ (rack.getGainReductionDb(), 0.0f);
    }
}

// The reported latency is the oversamplers' and does not depend on the rate; an impulse through
// every character comes out at exactly that delay.
TEST_P (Routing, LatencyIsFixedAndMatchesAMeasuredImpulse)
{
    for (const auto rate : { 8000.0, 48000.0, 384000.0 })
    {
        Rack rack;
        EXPECT_EQ (rack.getLatencySamples(), 0);
        rack.prepare (rate, 128, 1);
        EXPECT_EQ (rack.getLatencySamples(), 49) << rate;

        auto p = neutralParameters (GetParam());
        p.thresholdDb = 0.0f;
        const auto h = impulseResponse (rack, p, 1, 256, 0.01f);
        const auto peak =
            std::max_element (h.begin(), h.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - h.begin(), rack.getLatencySamples()) << rate;
    }
}

// Bypassed by enable or by mix, the rack is a pure delay of the latency, although the detectors
// keep running underneath; with enable off both meters read 0.
TEST_P (Routing, EnableOffOrMixZeroGivesTheDelayedDryExactly)
{
    const auto input = noise (2, 6000, 1.0f, 11);

    for (const auto enableOff : { true, false })
    {
        Rack rack;
        rack.prepare (48000.0, 512, 2);
        auto p = neutralParameters (GetParam());
        p.thresholdDb = -50.0f;
        p.makeupDb = 6.0f;
        p.enabled = ! enableOff;
        p.mix = enableOff ? 1.0f : 0.0f;

        const auto output = render (rack, input, p, 512);
        const auto latency = rack.getLatencySamples();

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < input[c].size(); ++i)
                ASSERT_EQ (output[c][i], i < (size_t) latency ? 0.0f : input[c][i - (size_t) latency])
                    << (enableOff ? "enable off" : "mix 0") << ", channel " << c << ", sample " << i;

        if (enableOff)
        {
            EXPECT_EQ (rack.getGainReductionDb(), 0.0f);
            EXPECT_EQ (rack.getCurrentGainReductionDb(), 0.0f);
        }
        else
        {
            EXPECT_GT (rack.getGainReductionDb(), 10.0f) << "the detectors still run at mix 0";
        }
    }
}

// Key listen replaces the output with the key (after its gain), delayed like everything else,
// whatever enable and mix say.
TEST_P (Routing, KeyListenOutputsTheDelayedKey)
{
    const auto input = noise (2, 4000, 0.8f, 12);
    Rack rack;
    rack.prepare (48000.0, 512, 2);
    auto p = neutralParameters (GetParam());
    p.keyListen = true;
    p.enabled = false;
    p.mix = 0.3f;
    p.scGainDb = -6.0f;

    const auto output = render (rack, input, p, 512);
    const auto latency = (size_t) rack.getLatencySamples();
    const auto gain = dbToGain (-6.0);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = latency; i < input[c].size(); ++i)
            ASSERT_NEAR (output[c][i], input[c][i - latency] * gain, 1.0e-6f) << "channel " << c << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Characters, Routing, ::testing::ValuesIn (allModes), modeLabel);

//==============================================================================
// The key high-pass is a first-order high-pass at the set corner, heard through key listen. (As a
// one-pole low-pass subtracted from the key it keeps a little of its low-pass's top-end loss.)
TEST (KeyRoad, HighPassHasItsCornerWhereItIsSet)
{
    constexpr double rate = 48000.0;

    for (const auto cornerHz : { 20.0f, 100.0f, 400.0f })
    {
        Rack rack;
        rack.prepare (rate, 4096, 1);
        auto p = neutralParameters (Mode::VCA);
        p.keyListen = true;
        p.scHpfHz = cornerHz;

        const auto h = impulseResponse (rack, p, 1, 1 << 16, 0.5f);
        const auto latency = (size_t) rack.getLatencySamples();
        const std::vector<double> key (h.begin() + (std::ptrdiff_t) latency, h.end());

        EXPECT_NEAR (magnitudeDb (key, cornerHz, rate), -3.01, 0.3) << cornerHz;
        EXPECT_NEAR (magnitudeDb (key, cornerHz / 10.0, rate), -20.04, 0.3) << cornerHz;
        EXPECT_NEAR (magnitudeDb (key, cornerHz * 20.0, rate), 0.0, 0.3) << cornerHz;
    }
}

//==============================================================================
namespace
{

/** Quiet main input, loud external key. */
struct SidechainFixture : public ::testing::Test
{
    static constexpr double rate = 48000.0;
    static constexpr int length = 24000;

    Rack::Parameters parameters (bool external) const
    {
        auto p = neutralParameters (Mode::VCA);
        p.thresholdDb = -30.0f;
        p.vcaRatio = 4.0f;
        p.externalSc = external;
        return p;
    }

    float meterAfter (const Rack::Parameters& p, const Audio* key, int mainChannels = 2)
    {
        Rack rack;
        rack.prepare (rate, 512, mainChannels);
        const auto main = sine ((int) mainChannels, length, 440.0, rate, dbToGain (-50.0));
        const auto output = render (rack, main, p, 512, key);

        for (const auto& channel : output)
            for (auto y : channel)
                EXPECT_TRUE (std::isfinite (y));

        return rack.getCurrentGainReductionDb();
    }

    const Audio loudKey = makeAudio (2, length, [] (int, int) { return dbToGain (-10.0); });
};

} // namespace

TEST_F (SidechainFixture, ExternalKeyDrivesTheDetectorsInsteadOfTheInput)
{
    const auto keyed = meterAfter (parameters (true), &loudKey);
    EXPECT_NEAR (keyed, 0.75 * 20.0, 0.01) << "the loud key sets the reduction";
    EXPECT_EQ (meterAfter (parameters (false), &loudKey), 0.0f) << "external key off: the quiet input keys";
    EXPECT_EQ (meterAfter (parameters (true), nullptr), 0.0f) << "no sidechain buffer: the input keys";
}

TEST_F (SidechainFixture, MonoSidechainKeysAStereoInput)
{
    const Audio monoKey { loudKey[0] };
    EXPECT_NEAR (meterAfter (parameters (true), &monoKey), meterAfter (parameters (true), &loudKey), 1.0e-6);
    EXPECT_NEAR (meterAfter (parameters (true), &monoKey, 1), meterAfter (parameters (true), &loudKey, 1), 1.0e-6);
}

// Past the end of a short sidechain the key is silent.
TEST_F (SidechainFixture, ShortSidechainIsSilentPastItsEnd)
{
    auto p = parameters (true);
    p.keyListen = true;
    Rack rack;
    rack.prepare (rate, 512, 2);

    juce::AudioBuffer<float> main (2, 512), key (1, 100);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            main.setSample (c, i, 0.25f);

    for (int i = 0; i < 100; ++i)
        key.setSample (0, i, 0.5f);

    rack.process (main, &key, p);
    const auto latency = rack.getLatencySamples();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (main.getSample (c, i), i >= latency && i < latency + 100 ? 0.5f : 0.0f)
                << "channel " << c << ", sample " << i;
}

// Switching the key high-pass off fades it out at its last corner rather than sweeping back to
// some other frequency.
TEST (KeyRoad, HighPassSwitchedOffFadesOutAtItsLastCorner)
{
    constexpr double rate = 48000.0;
    constexpr int before = 47 * 1024, after = 3072;
    const auto input = sine (1, before + after, 100.0, rate, 0.5f);

    auto p = neutralParameters (Mode::VCA);
    p.keyListen = true;
    p.scHpfHz = 100.0f;

    Rack rack;
    rack.prepare (rate, 1024, 1);
    const auto output = render (rack, input, p, 1024, nullptr,
                                [&] (int start, Rack::Parameters& q)
                                {
                                    if (start == before)
                                        q.scHpfHz = 0.0f;
                                });

    // At the corner the key is 3 dB down; it comes back to full level linearly over 960 samples,
    // so halfway through the fade it sits between the two, not near a far-away corner's level.
    const auto latency = rack.getLatencySamples();
    const auto level = [&] (int end) { return gainToDb (rms (output[0], end - 480, end) / (0.5 / std::sqrt (2.0))); };
    EXPECT_NEAR (level (before + latency), -3.0, 0.2);
    EXPECT_NEAR (level (before + latency + 960 + 960), 0.0, 0.01);
    const auto middle = level (before + latency + 480 + 240);
    EXPECT_GT (middle, -2.6);
    EXPECT_LT (middle, -0.4);
}
