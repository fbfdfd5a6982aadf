// The compressor as the processor runs it: every compressor setting handed over from the host
// parameters to the rack, the makeup over its whole range and the mix as a blend of dry and
// compressed, each heard at the processor's output. Everything else in the chain stays at rest,
// which makes it an exact delay: the input filters off, the gate bypassed, the EQ flat, the tone
// stage with no tilt or drive, the trims at 0 dB.

#include "chain/ChainFixture.h"
#include "compressor/RackTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{

using selvane::test::ChainFixture;
using Audio = std::vector<std::vector<float>>;
using Rack = slvx4820::dsp::CompressorRack;
using Mode = Rack::Mode;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** How the processor hands the compressor's host parameters to the rack: each parameter's
    stored plain value, percent as a share, the bypass switch as its opposite. */
struct FloatHandOver
{
    const char* id;
    float Rack::Parameters::*field;
    float scale;
};

struct BoolHandOver
{
    const char* id;
    bool Rack::Parameters::*field;
    bool inverted;
};

const FloatHandOver floatHandOvers[] {
    { "comp.thresholdDb", &Rack::Parameters::thresholdDb, 1.0f },
    { "comp.makeupDb", &Rack::Parameters::makeupDb, 1.0f },
    { "comp.mix", &Rack::Parameters::mix, 0.01f },
    { "comp.scHpfHz", &Rack::Parameters::scHpfHz, 1.0f },
    { "comp.scGainDb", &Rack::Parameters::scGainDb, 1.0f },
    { "comp.fet.ratio", &Rack::Parameters::fetRatio, 1.0f },
    { "comp.fet.attackMs", &Rack::Parameters::fetAttackMs, 1.0f },
    { "comp.fet.releaseMs", &Rack::Parameters::fetReleaseMs, 1.0f },
    { "comp.tube.ratio", &Rack::Parameters::tubeRatio, 1.0f },
    { "comp.tube.attackMs", &Rack::Parameters::tubeAttackMs, 1.0f },
    { "comp.tube.releaseMs", &Rack::Parameters::tubeReleaseMs, 1.0f },
    { "comp.vca.ratio", &Rack::Parameters::vcaRatio, 1.0f },
    { "comp.vca.attackMs", &Rack::Parameters::vcaAttackMs, 1.0f },
    { "comp.vca.releaseMs", &Rack::Parameters::vcaReleaseMs, 1.0f },
};

const BoolHandOver boolHandOvers[] {
    { "comp.bypass", &Rack::Parameters::enabled, true },
    { "comp.externalSc", &Rack::Parameters::externalSc, false },
    { "comp.keyListen", &Rack::Parameters::keyListen, false },
    { "comp.vca.autoRelease", &Rack::Parameters::vcaAutoRelease, false },
};

/** The settings the rack should receive for the processor's current parameter values. */
Rack::Parameters expectedRackParameters (SLVX4820AudioProcessor& processor)
{
    const auto raw = [&processor] (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); };

    Rack::Parameters p {};
    p.mode = static_cast<Mode> (juce::roundToInt (raw ("comp.mode")));

    for (const auto& h : floatHandOvers)
        p.*h.field = raw (h.id) * h.scale;

    for (const auto& h : boolHandOvers)
        p.*h.field = (raw (h.id) >= 0.5f) != h.inverted;

    return p;
}

//==============================================================================
/** Bursts of a low and a mid tone on the main input, with a transient at each start so that
    attack times show, and quiet stretches between them so that release times show; the key
    input carries bursts of its own at other times. Main channels 0 and 1, key channels 2 and 3. */
Audio burstsWithKey (int length)
{
    Audio audio (4, std::vector<float> ((size_t) length));
    constexpr double twoPi = 2.0 * 3.14159265358979323846;
    const int burstLengths[] { 3600, 900, 6000, 1800 };

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto period = i / 9600;
        const auto intoBurst = i % 9600;
        const auto loud = intoBurst < burstLengths[period % 4];
        const auto transient = intoBurst < 48 ? 1.6 : 1.0;
        const auto level = loud ? transient : 0.03;

        for (int c = 0; c < 2; ++c)
            audio[(size_t) c][(size_t) i] = (float) (level * (0.3 * std::sin (twoPi * 90.0 * t)
                                                             + 0.2 * std::sin (twoPi * 1100.0 * t + c)));

        const auto keyLoud = (i + 4800) % 7200 < 2400;

        for (int c = 2; c < 4; ++c)
            audio[(size_t) c][(size_t) i] = (float) ((keyLoud ? 0.8 : 0.01) * std::sin (twoPi * 250.0 * t + c));
    }

    return audio;
}

/** A chain with the sidechain bus on, everything but the compressor at rest. */
class CompressorThroughChain : public ChainFixture
{
protected:
    void useFreshProcessorWithSidechain()
    {
        processor = std::make_unique<SLVX4820AudioProcessor>();
        auto layout = processor->getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor->setBusesLayout (layout));
    }

    /** The main output of the processor for this input, with the parameters already set. */
    Audio renderChain (const Audio& input)
    {
        prepare (sampleRate, blockSize);
        auto out = runFixed (input, blockSize);
        out.resize (2);
        return out;
    }

    /** The rack alone with the given settings, delayed by the rest of the chain's latency (the
        tone stage at rest is a pure delay). */
    Audio renderRackAlone (const Audio& input, const Rack::Parameters& parameters)
    {
        Rack rack;
        rack.prepare (sampleRate, std::max (blockSize, 8192), 2);

        const Audio main { input[0], input[1] };
        const Audio key { input[2], input[3] };
        auto out = rack_test::render (rack, main, parameters, blockSize, &key);

        const auto restOfChain = processor->getLatencySamples() - rack.getLatencySamples();
        EXPECT_GE (restOfChain, 0);

        for (auto& channel : out)
        {
            channel.insert (channel.begin(), (size_t) restOfChain, 0.0f);
            channel.resize (input[0].size());
        }

        return out;
    }
};

float largestDifference (const Audio& a, const Audio& b)
{
    auto largest = 0.0f;

    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            largest = std::max (largest, std::abs (a[c][i] - b[c][i]));

    return largest;
}

//==============================================================================
struct SettingCase
{
    const char* id;
    float modeIndex; // the character the setting is heard in
    float first, second;
};

void PrintTo (const SettingCase& c, std::ostream* os)
{
    *os << c.id << " " << c.first << " / " << c.second << " in mode " << c.modeIndex;
}

const SettingCase settingCases[] {
    { "comp.mode", 0.0f, 0.0f, 1.0f },
    { "comp.mode", 2.0f, 2.0f, 1.0f },
    { "comp.bypass", 0.0f, 0.0f, 1.0f },
    { "comp.thresholdDb", 2.0f, -36.0f, -14.0f },
    { "comp.makeupDb", 1.0f, -6.0f, 15.0f },
    { "comp.mix", 0.0f, 35.0f, 100.0f },
    { "comp.scHpfHz", 1.0f, 0.0f, 300.0f },
    { "comp.scGainDb", 2.0f, -8.0f, 12.0f },
    { "comp.externalSc", 1.0f, 0.0f, 1.0f },
    { "comp.keyListen", 2.0f, 0.0f, 1.0f },
    { "comp.vca.autoRelease", 2.0f, 0.0f, 1.0f },
    { "comp.fet.ratio", 0.0f, 2.0f, 12.0f },
    { "comp.fet.attackMs", 0.0f, 0.03f, 0.8f },
    { "comp.fet.releaseMs", 0.0f, 60.0f, 900.0f },
    { "comp.tube.ratio", 1.0f, 1.5f, 10.0f },
    { "comp.tube.attackMs", 1.0f, 1.0f, 60.0f },
    { "comp.tube.releaseMs", 1.0f, 100.0f, 1500.0f },
    { "comp.vca.ratio", 2.0f, 1.5f, 10.0f },
    { "comp.vca.attackMs", 2.0f, 0.3f, 60.0f },
    { "comp.vca.releaseMs", 2.0f, 30.0f, 900.0f },
};

class CompressorSettingThroughChain : public CompressorThroughChain,
                                      public ::testing::WithParamInterface<SettingCase>
{
};

// Each setting, at two values that sound different, reaches the rack as the rack would be set
// by hand: a setting wired to the wrong field, left unscaled or given to another character's
// ratio or time makes the processor's output differ from the rack's.
TEST_P (CompressorSettingThroughChain, ReachesTheRackAsSet)
{
    const auto& setting = GetParam();
    const auto input = burstsWithKey (48000);
    Audio outputs[2];

    for (const auto value : { setting.first, setting.second })
    {
        SCOPED_TRACE (testing::Message() << setting.id << " = " << value);
        useFreshProcessorWithSidechain();
        setParameter ("comp.thresholdDb", -30.0f);
        setParameter ("comp.mode", setting.modeIndex);
        setParameter (setting.id, value);

        const auto parameters = expectedRackParameters (*processor);
        const auto chain = renderChain (input);
        const auto rack = renderRackAlone (input, parameters);

        EXPECT_LT (largestDifference (chain, rack), 1.0e-6f);
        outputs[value == setting.first ? 0 : 1] = chain;
    }

    EXPECT_GT (largestDifference (outputs[0], outputs[1]), 0.01f) << "the two values must sound different";
}

INSTANTIATE_TEST_SUITE_P (EveryCompressorSetting, CompressorSettingThroughChain, ::testing::ValuesIn (settingCases),
                          [] (const auto& info)
                          {
                              return juce::String (info.param.id).fromFirstOccurrenceOf (".", false, false)
                                         .replaceCharacter ('.', '_').toStdString()
                                   + "_" + std::to_string (info.index);
                          });

//==============================================================================
double rmsDb (const std::vector<float>& x, size_t start)
{
    double sum = 0.0;

    for (size_t i = start; i < x.size(); ++i)
        sum += (double) x[i] * x[i];

    return 10.0 * std::log10 (sum / (double) (x.size() - start));
}

class CompressorMakeupThroughChain : public CompressorThroughChain,
                                     public ::testing::WithParamInterface<std::tuple<float, float>>
{
};

// Below the threshold the compressor only applies its makeup, up to the top of its range.
TEST_P (CompressorMakeupThroughChain, RaisesTheOutputByTheSetAmount)
{
    const auto [modeIndex, makeupDb] = GetParam();
    useFreshProcessorWithSidechain();
    setParameter ("comp.mode", modeIndex);
    setParameter ("comp.thresholdDb", 0.0f);
    setParameter ("comp.makeupDb", makeupDb);

    auto input = selvane::test::sine (2, 24000, 0.01f, 1000.0, sampleRate); // -40 dBFS
    input.resize (4, std::vector<float> (input[0].size(), 0.0f));
    const auto out = renderChain (input);

    const auto settled = (size_t) processor->getLatencySamples() + 2400;

    for (size_t c = 0; c < 2; ++c)
        EXPECT_NEAR (rmsDb (out[c], settled) - rmsDb (input[c], settled), makeupDb, 0.02) << "channel " << c;

    EXPECT_EQ (processor->getCompressorGainReductionDb(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (ModesAndMakeups, CompressorMakeupThroughChain,
                          ::testing::Combine (::testing::Values (0.0f, 1.0f, 2.0f),
                                              ::testing::Values (-12.0f, 0.0f, 6.0f, 12.0f, 13.5f, 15.0f, 16.5f, 18.0f)));

//==============================================================================
class CompressorMixThroughChain : public CompressorThroughChain, public ::testing::WithParamInterface<float>
{
};

// A part-way mix is the straight blend of the dry signal (mix 0) and the compressed one
// (mix 100), sample by sample; the detectors do not depend on the mix.
TEST_P (CompressorMixThroughChain, IsTheBlendOfDryAndCompressed)
{
    const auto modeIndex = GetParam();
    const auto input = burstsWithKey (24000);

    const auto renderAt = [&] (float mixPercent)
    {
        useFreshProcessorWithSidechain();
        setParameter ("comp.mode", modeIndex);
        setParameter ("comp.thresholdDb", -30.0f);
        setParameter ("comp.makeupDb", 4.0f);
        setParameter ("comp.mix", mixPercent);
        return renderChain (input);
    };

    const auto dry = renderAt (0.0f);
    const auto compressed = renderAt (100.0f);

    // Mix 0 is the input itself, delayed by the latency.
    const auto latency = (size_t) processor->getLatencySamples();

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = latency; i < dry[c].size(); ++i)
            ASSERT_NEAR (dry[c][i], input[c][i - latency], 1.0e-6f) << "channel " << c << ", sample " << i;

    ASSERT_GT (largestDifference (dry, compressed), 0.1f) << "the compressed signal must differ from the dry one";

    for (const auto mixPercent : { 10.0f, 35.0f, 50.0f, 80.0f })
    {
        const auto blended = renderAt (mixPercent);
        const auto share = mixPercent / 100.0f;
        auto largestError = 0.0f;

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < dry[c].size(); ++i)
                largestError = std::max (largestError, std::abs (blended[c][i] - (dry[c][i] + share * (compressed[c][i] - dry[c][i]))));

        EXPECT_LT (largestError, 1.0e-5f) << "mix " << mixPercent << " %";
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, CompressorMixThroughChain, ::testing::Values (0.0f, 1.0f, 2.0f));

} // namespace
