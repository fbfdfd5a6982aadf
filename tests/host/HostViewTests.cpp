/*
 * Checks what a VST3 host learns about the built bundle and what it can ask of it: description,
 * buses, parameters, texts, audio and reloading. The fixture loads a fresh instance before each
 * test, so a test may change layout or values without affecting the next. Expected parameter data
 * comes from a ParameterTreeHost built in this process, and the hosted side is matched to it by
 * position or by the number hashed from the parameter ID. Two parameterised suites send tables of
 * bus layouts and of rates and block sizes through the same instance calls.
 */
#include "host/HostedSelvaneTest.h"
#include "support/ParameterTreeHost.h"

#include <cmath>
#include <set>

namespace
{

using slvx4820::test::HostedSelvaneTest;
using slvx4820::test::ParameterTreeHost;

// Also the index of the client's bypass in the host's list, because the plug-in's own parameters
// take 0 to 50. Adding or removing a parameter means changing this number.
constexpr int numPluginParameters = 51;

class HostView : public HostedSelvaneTest
{
};

//==============================================================================
TEST_F (HostView, ScanDescribesTheProduct)
{
    EXPECT_EQ (description().name, "SELVANE");
    EXPECT_EQ (description().manufacturerName, "Orvalin");
    EXPECT_EQ (description().category, "Fx|Dynamics|EQ");
    EXPECT_EQ (description().version, "1.0.0");
    EXPECT_EQ (description().pluginFormatName, "VST3");
    EXPECT_FALSE (description().isInstrument);
    EXPECT_EQ (description().numInputChannels, 2);
    EXPECT_EQ (description().numOutputChannels, 2);

    // From here the questions go to the live instance, not to the description that came with the
    // bundle.
    EXPECT_EQ (plugin().getName(), "SELVANE");
    EXPECT_FALSE (plugin().acceptsMidi());
    EXPECT_FALSE (plugin().producesMidi());
    EXPECT_EQ (plugin().getTailLengthSeconds(), 0.0);
    EXPECT_GE (plugin().getLatencySamples(), 0);
}

TEST_F (HostView, BusesAreStereoWithADisabledSidechain)
{
    ASSERT_EQ (plugin().getBusCount (true), 2);
    ASSERT_EQ (plugin().getBusCount (false), 1);

    EXPECT_EQ (plugin().getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin().getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin().getBus (true, 1)->isEnabled());
    // The main bus alone accounts for these two channels: a disabled sidechain adds none, although
    // it still counts as a bus above.
    EXPECT_EQ (plugin().getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin().getTotalNumOutputChannels(), 2);
}

//==============================================================================
// Channel sets are made when a test runs: gtest keeps its parameters alive for good, and JUCE's
// leak detector would report the sets they hold.
using MakeSet = juce::AudioChannelSet (*)();
using Set = juce::AudioChannelSet;

// One requested arrangement and the answer expected. The sets are held as factory functions and
// called only in the test body.
struct HostLayoutCase
{
    const char* description;
    MakeSet input, output, sidechain;
    bool accepted;
};

// Accepted rows have equal mono or stereo input and output, with a sidechain that is disabled,
// mono or stereo. Each refused row breaks one of these conditions: unequal main buses, a surround
// main pair, or a four-channel sidechain.
const HostLayoutCase hostLayoutCases[] = {
    { "stereo", &Set::stereo, &Set::stereo, &Set::disabled, true },
    { "mono", &Set::mono, &Set::mono, &Set::disabled, true },
    { "mono_to_stereo", &Set::mono, &Set::stereo, &Set::disabled, false },
    { "surround", &Set::create5point1, &Set::create5point1, &Set::disabled, false },
    { "mono_sidechain", &Set::stereo, &Set::stereo, &Set::mono, true },
    { "stereo_sidechain", &Set::mono, &Set::mono, &Set::stereo, true },
    { "quad_sidechain", &Set::stereo, &Set::stereo, &Set::quadraphonic, false },
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo (const HostLayoutCase& c, std::ostream* os)
{
    *os << c.description;
}

class HostLayout : public HostedSelvaneTest, public ::testing::WithParamInterface<HostLayoutCase>
{
};

TEST_P (HostLayout, RequestIsAnsweredThroughTheVst3Arrangements)
{
    const auto& c = GetParam();

    // Position in inputBuses is the bus index, so the main input must be added before the
    // sidechain. The sidechain is added even when disabled, since the plug-in has two input buses
    // and the layout needs an entry for each.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input());
    layout.inputBuses.add (c.sidechain());
    layout.outputBuses.add (c.output());

    EXPECT_EQ (plugin().checkBusesLayoutSupported (layout), c.accepted);

    // A refused layout ends here, as there is nothing to apply or render.
    if (! c.accepted)
        return;

    // The check above only asks; this applies the layout, and it has to happen before rendering,
    // which uses the instance's current buses.
    ASSERT_TRUE (plugin().setBusesLayout (layout));

    // The instance processes with the new buses; the sidechain, when enabled, is fed silence.
    juce::AudioBuffer<float> input (c.input().size(), 2048);

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, 0.25f * std::sin (0.05f * static_cast<float> (i)));

    const auto output = render (input);
    ASSERT_EQ (output.getNumChannels(), c.output().size());
    EXPECT_EQ (plugin().getBus (true, 1)->isEnabled(), ! c.sidechain().isDisabled());
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
}

// The description becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Layouts, HostLayout, ::testing::ValuesIn (hostLayoutCases),
                          [] (const auto& info) { return std::string (info.param.description); });

//==============================================================================
TEST_F (HostView, ParametersArriveInHostOrderFollowedByTheClientsOwn)
{
    // The plug-in's own layout, built in this process, is what the host must see.
    ParameterTreeHost local;
    const auto& localParameters = local.getParameters();
    const auto& hostParameters = plugin().getParameters();
    ASSERT_EQ (localParameters.size(), numPluginParameters);

    // The client appends its bypass, then a program parameter when there is more than one program.
    const auto hasProgramParameter = plugin().getNumPrograms() > 1;
    // 52 entries with a single program, 53 with more.
    ASSERT_EQ (hostParameters.size(), numPluginParameters + 1 + (hasProgramParameter ? 1 : 0));

    for (int i = 0; i < numPluginParameters; ++i)
    {
        // The loop pairs entries by index, so a parameter out of order shows up as a wrong number
        // or name under the expected ID's trace.
        const auto& expected = *dynamic_cast<juce::RangedAudioParameter*> (localParameters[i]);
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (hostParameters[i]);
        ASSERT_NE (hosted, nullptr);
        SCOPED_TRACE (expected.getParameterID().toStdString());

        EXPECT_EQ (hosted->getParameterID(), juce::String (vst3ParameterNumber (expected.getParameterID())));
        EXPECT_EQ (hosted->getName (1024), expected.getName (1024));
        EXPECT_EQ (hosted->getLabel(), expected.getLabel());
        EXPECT_NEAR (hosted->getDefaultValue(), expected.getDefaultValue(), 1.0e-6f);
        // Holds only because the instance is new and nothing has set a value yet.
        EXPECT_NEAR (hosted->getValue(), expected.getDefaultValue(), 1.0e-6f);
        EXPECT_TRUE (hosted->isAutomatable());
        EXPECT_EQ (hosted->isDiscrete(), expected.isDiscrete());

        if (expected.isDiscrete())
            EXPECT_EQ (hosted->getNumSteps(), expected.getNumSteps());
    }

    auto* bypass = plugin().getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (hostParameters[numPluginParameters], bypass);
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);

    if (hasProgramParameter)
        EXPECT_EQ (hostParameters[numPluginParameters + 1]->getName (1024), "Program");
}

// The numbers are 31-bit hashes of the text IDs, so two different IDs could collide.
// hostedParameter returns the first match and would then silently give the wrong parameter.
TEST_F (HostView, Vst3ParameterNumbersAreUnique)
{
    std::set<juce::String> numbers;

    for (auto* parameter : plugin().getParameters())
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (hosted, nullptr);
        EXPECT_TRUE (numbers.insert (hosted->getParameterID()).second)
            << "duplicate VST3 parameter number " << hosted->getParameterID() << " (" << parameter->getName (64) << ")";
    }
}

TEST_F (HostView, HostTextsAreThePluginsTexts)
{
    // Value texts and typed-text parsing reach the host through the controller unchanged.
    ParameterTreeHost local;

    for (auto* localParameter : local.getParameters())
    {
        const auto& expected = *dynamic_cast<juce::RangedAudioParameter*> (localParameter);
        auto* hosted = hostedParameter (expected.getParameterID());
        ASSERT_NE (hosted, nullptr) << expected.getParameterID();
        SCOPED_TRACE (expected.getParameterID().toStdString());

        // Besides the ends and quarters, 0.04 and 0.951 probe positions close to the ends, where
        // rounding in a text may show.
        for (const auto normalised : { 0.0f, 0.04f, 0.25f, 0.5f, 0.75f, 0.951f, 1.0f })
            EXPECT_EQ (hosted->getText (normalised, 1024), expected.getText (normalised, 1024)) << "at " << normalised;
    }

    struct Typed { const char* id; const char* text; };

    // Covers a word, a bare number, a decimal comma with a unit, and capitals. The test asks only
    // that both sides parse alike, not which value results.
    for (const auto& typed : { Typed { "input.hpfHz", "off" }, Typed { "input.hpfHz", "10" }, Typed { "eq.focus.frequency", "2,7 kHz" },
                               Typed { "global.bypass", "YES" }, Typed { "sat.driveDb", "50" }, Typed { "comp.mode", "TUBE" } })
    {
        auto* hosted = hostedParameter (typed.id);
        auto* expected = local.apvts.getParameter (typed.id);
        ASSERT_NE (hosted, nullptr) << typed.id;
        ASSERT_NE (expected, nullptr) << typed.id;
        EXPECT_NEAR (hosted->getValueForText (typed.text), expected->getValueForText (typed.text), 1.0e-6f)
            << typed.id << " typed \"" << typed.text << "\"";
    }
}

//==============================================================================
TEST_F (HostView, ProcessesAudio)
{
    slvx4820::hosting::AudioRun::Settings settings;
    settings.sineAmplitude = 0.25f;
    const auto run = slvx4820::hosting::AudioRun::processSine (plugin(), settings);

    ASSERT_TRUE (run.processed) << run.error;
    EXPECT_EQ (run.numInputChannels, 2);
    EXPECT_EQ (run.numOutputChannels, 2);
    EXPECT_TRUE (run.allFinite);
    // The default settings neither silence nor blow up a moderate sine.
    EXPECT_GT (run.outputPeak, 0.25f * 0.25f);
    // With an input peak of 0.25, the output peak must lie between 0.0625 and 1.0.
    EXPECT_LT (run.outputPeak, 0.25f * 4.0f);
}

// One sample rate and block size to run the plug-in at.
struct BlockCase
{
    double sampleRate;
    int blockSize;
};

void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, blocks of " << c.blockSize;
}

class HostBlocks : public HostedSelvaneTest, public ::testing::WithParamInterface<BlockCase>
{
};

TEST_P (HostBlocks, AnyBlockSizeAndRateGiveFiniteOutput)
{
    const auto& c = GetParam();
    slvx4820::hosting::AudioRun::Settings settings;
    settings.sampleRate = c.sampleRate;
    settings.blockSize = c.blockSize;
    // Aims at about 16384 samples whatever the block size: 37 gives 442 blocks and 4096 gives 4.
    // For 10000 the division gives 1, so the minimum of 2 applies and a second block still follows
    // the first.
    settings.numBlocks = std::max (2, 16384 / c.blockSize);

    const auto run = slvx4820::hosting::AudioRun::processSine (plugin(), settings);
    ASSERT_TRUE (run.processed) << run.error;
    EXPECT_TRUE (run.allFinite);
}

INSTANTIATE_TEST_SUITE_P (Blocks, HostBlocks,
                          ::testing::Values (BlockCase { 48000.0, 1 }, BlockCase { 44100.0, 37 }, BlockCase { 96000.0, 1024 },
                                             BlockCase { 8000.0, 256 }, BlockCase { 384000.0, 4096 }, BlockCase { 48000.0, 10000 }),
                          [] (const auto& info)
                          {
                              // Gives names such as 48000Hz_1; the block size keeps the two
                              // other-sized 48 kHz cases apart.
                              return std::to_string (static_cast<int> (info.param.sampleRate)) + "Hz_" + std::to_string (info.param.blockSize);
                          });

TEST_F (HostView, ReloadGivesAFreshInstance)
{
    auto* trim = hostedParameter ("input.trimDb");
    ASSERT_NE (trim, nullptr);
    trim->setValueNotifyingHost (0.75f);
    // Proves that the change took hold; otherwise the last check would pass even if reloading kept
    // the old value.
    EXPECT_NE (trim->getValue(), trim->getDefaultValue());

    reloadInstance();

    // Reloading destroys the old instance and its parameters, so the earlier pointer must be
    // looked up again before use.
    trim = hostedParameter ("input.trimDb");
    ASSERT_NE (trim, nullptr);
    EXPECT_NEAR (trim->getValue(), trim->getDefaultValue(), 1.0e-6f);
}

} // namespace
