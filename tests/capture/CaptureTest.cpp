// The processor's output for a set of scenarios that together reach every path of the chain,
// compared sample by sample with recordings made before any speed work: the chain may get
// cheaper, but its sound may not move by more than 1e-6 (about -120 dB).
//
// To record the files again (only when the sound is meant to change), run this test with
// SLVX4820_RECORD_CAPTURES=1 in the environment; it then writes tests/capture/data instead of
// comparing.
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

// One parameter change. In a scenario's setup list the time is ignored and the order of the list
// counts.
struct Event
{
    double seconds;
    const char* id;
    // In the parameter's own units (dB, Hz, ms, or an index for a choice); setParameter converts
    // it to the host's 0 to 1 range.
    float value;
};

// Everything that decides a render. Changing a field of an existing scenario changes its output,
// so its recording no longer applies.
struct Scenario
{
    // Also the file name of the recording and the first word of its header. The header is split at
    // spaces, so a name must not contain one, and names must stay distinct once '-' has become '_'
    // in the test names.
    const char* name;
    double sampleRate;
    int blockSize;
    int channels;
    bool sidechain;
    double seconds;
    std::vector<Event> setup;      // before prepareToPlay
    std::vector<Event> automation; // applied at the first block that starts at or after the time
    // The start time of a block decides for the whole block. With both defaults at -1 the range is
    // empty, since no block starts before 0.
    double hostBypassFrom = -1.0;  // host bypass (processBlockBypassed) over [from, until)
    double hostBypassUntil = -1.0;
};

constexpr float tolerance = 1.0e-6f;

// Loud and quiet bursts of noise over a tone, so that the gate opens and closes and the
// compressor attacks and releases within a few tenths of a second.
std::vector<std::vector<float>> makeSignal (int channels, int length, double sampleRate, int seed, double burstSeconds)
{
    // A fixed seed makes the noise the same in each run, without which a recording could not be
    // compared.
    juce::Random random (seed);
    std::vector<std::vector<float>> signal ((size_t) channels, std::vector<float> ((size_t) length));
    // 0.04 s at 48 kHz gives bursts of 1920 samples. The lower limit of 1 keeps the division below
    // from dividing by zero.
    const auto burst = std::max (1, (int) (burstSeconds * sampleRate));

    for (int i = 0; i < length; ++i)
    {
        // Even bursts are loud and odd ones quiet: 0.7 against 0.004 is a step of about 45 dB.
        const auto level = (i / burst) % 2 == 0 ? 0.7f : 0.004f;

        // One random number is drawn per channel within each sample. Swapping the two loops would
        // deal the numbers out differently and invalidate the recordings of more than one channel.
        for (int c = 0; c < channels; ++c)
        {
            // The tone is 220 Hz in the first channel and 330 Hz in the second, so a mix-up of
            // channels shows in the output.
            const auto tone = std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * c) * i / sampleRate);
            // The weights 0.6 and 0.4 add up to 1, so the peak stays within level.
            signal[(size_t) c][(size_t) i] = level * (0.6f * (2.0f * random.nextFloat() - 1.0f) + 0.4f * (float) tone);
        }
    }

    return signal;
}

// Returns void because ASSERT_NE needs it. A failed assertion leaves this function only; the
// caller carries on with the parameter unchanged.
void setParameter (SLVX4820AudioProcessor& processor, const Event& event)
{
    auto* parameter = processor.getValueTreeState().getParameter (event.id);
    ASSERT_NE (parameter, nullptr) << event.id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (event.value));
}

// Plays one scenario on a new processor in the order a host would use: layout, parameters,
// prepare, then blocks. Nothing carries over between scenarios, so they can run in any order.
std::vector<std::vector<float>> render (const Scenario& s)
{
    auto processor = std::make_unique<SLVX4820AudioProcessor>();
    auto layout = processor->getBusesLayout();
    const auto mainSet = s.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.getReference (0) = mainSet;
    layout.outputBuses.getReference (0) = mainSet;

    if (s.sidechain)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();

    // EXPECT and not ASSERT, because this function returns a value and the ASSERT macros need a
    // void function.
    EXPECT_TRUE (processor->setBusesLayout (layout)) << s.name;

    for (const auto& event : s.setup)
        setParameter (*processor, event);

    // prepareToPlay does not itself store the rate and block size in the JUCE base class, so they
    // are set first, as a host wrapper does.
    processor->setRateAndBufferSizeDetails (s.sampleRate, s.blockSize);
    processor->prepareToPlay (s.sampleRate, s.blockSize);

    const auto length = (int) std::lround (s.seconds * s.sampleRate);
    // The vector starts as the input and is overwritten block by block with the result. That works
    // because each stretch is copied into the block before its output is written back to the same
    // place.
    auto output = makeSignal (s.channels, length, s.sampleRate, 7, 0.04);
    // Another seed and a shorter burst than the main signal, so the loud parts of the key drift
    // against those of the main input and a compressor on the wrong detector input gives a
    // different result.
    const auto key = makeSignal (2, length, s.sampleRate, 11, 0.025);

    // A non-finite and a subnormal sample, which the chain must turn into silence.
    output[0][(size_t) length / 3] = std::numeric_limits<float>::quiet_NaN();
    // With 9600 samples the pair sits at 3200 and 3201 of the first channel, well inside the
    // signal, so the samples after it also show whether filter and detector state survived.
    output[0][(size_t) length / 3 + 1] = std::numeric_limits<float>::denorm_min();

    const auto sidechainChannels = s.sidechain ? 2 : 0;
    // The key channels follow the main ones in the same buffer: with a stereo main bus, channels 0
    // and 1 are main and 2 and 3 are the key.
    juce::AudioBuffer<float> block (s.channels + sidechainChannels, s.blockSize);
    juce::MidiBuffer midi;
    size_t nextEvent = 0;

    for (int start = 0; start < length; start += s.blockSize)
    {
        // The last block may be short: 9600 samples in blocks of 512 are 18 full blocks and one of
        // 384.
        const auto n = std::min (s.blockSize, length - start);
        const auto seconds = start / s.sampleRate;

        // The walk stops at the first event still to come, so an automation list must be sorted by
        // time. An event at 0.08 s at 48 kHz belongs to sample 3840; with blocks of 512 it takes
        // effect at the block starting at 4096. Events with equal times are applied in list order.
        while (nextEvent < s.automation.size() && s.automation[nextEvent].seconds <= seconds)
            setParameter (*processor, s.automation[nextEvent++]);

        // Keeps neither old content nor cleared space, since the copies below fill each channel;
        // the last argument avoids a new allocation when the block shrinks.
        block.setSize (s.channels + sidechainChannels, n, false, false, true);

        for (int c = 0; c < s.channels; ++c)
            block.copyFrom (c, 0, output[(size_t) c].data() + start, n);

        for (int c = 0; c < sidechainChannels; ++c)
            block.copyFrom (s.channels + c, 0, key[(size_t) c].data() + start, n);

        // From 0.17 to 0.21 s at 48 kHz with blocks of 512, this takes the four blocks starting at
        // samples 8192 to 9728.
        if (seconds >= s.hostBypassFrom && seconds < s.hostBypassUntil)
            processor->processBlockBypassed (block, midi);
        else
            processor->processBlock (block, midi);

        // The key channels are left behind: they are input, and recordings hold the main output
        // alone.
        for (int c = 0; c < s.channels; ++c)
            std::copy_n (block.getReadPointer (c), n, output[(size_t) c].data() + start);
    }

    return output;
}

//==============================================================================
// File format: one header line "<name> <channels> <frames>", then each channel as
// little-endian 32-bit floats in standard Base64, wrapped at 100 characters, ending with a line
// holding a single '.'.
juce::File captureFile (const Scenario& s)
{
    // The directory comes from the build as a macro, so the test finds its data whatever the
    // working directory is.
    return juce::File (SLVX4820_CAPTURE_DIR).getChildFile (juce::String (s.name) + ".txt");
}

void writeCapture (const Scenario& s, const std::vector<std::vector<float>>& output)
{
    juce::String text;
    // The frame count is taken from the first channel, as the channels of a render have equal
    // lengths.
    text << s.name << " " << (int) output.size() << " " << (int) output[0].size() << "\n";

    for (const auto& channel : output)
    {
        const auto encoded = juce::Base64::toBase64 (channel.data(), channel.size() * sizeof (float));

        // substring stops at the end of the text, so the last line may be shorter than 100
        // characters.
        for (int i = 0; i < encoded.length(); i += 100)
            text << encoded.substring (i, i + 100) << "\n";

        // '.' is not in the standard Base64 alphabet, so this line cannot be mistaken for data.
        text << ".\n";
    }

    ASSERT_TRUE (captureFile (s).replaceWithText (text)) << s.name;
}

// Reverses writeCapture. With no file or an empty one it returns no channels, which the test
// reports as a size mismatch.
std::vector<std::vector<float>> readCapture (const Scenario& s)
{
    juce::StringArray lines;
    captureFile (s).readLines (lines);
    lines.removeEmptyStrings();

    if (lines.isEmpty())
        return {};

    const auto header = juce::StringArray::fromTokens (lines[0], " ", "");
    // The channel count in the header is not used: the number of '.' lines decides it, and the
    // test compares that with the render.
    const auto frames = (size_t) header[2].getIntValue();
    std::vector<std::vector<float>> channels;
    juce::String encoded;

    for (int i = 1; i < lines.size(); ++i)
    {
        if (lines[i] != ".")
        {
            // Lines are joined before decoding, because 100 characters hold 75 bytes and a line
            // can therefore end in the middle of a float.
            encoded << lines[i];
            continue;
        }

        juce::MemoryOutputStream bytes;
        juce::Base64::convertFromBase64 (bytes, encoded);
        // The size comes from the header. The copy is limited to the smaller of the two sizes, so
        // longer data cannot write past the vector and shorter data leaves zeros at the end.
        std::vector<float> channel (frames, 0.0f);
        std::memcpy (channel.data(), bytes.getData(), std::min (bytes.getDataSize(), frames * sizeof (float)));
        channels.push_back (std::move (channel));
        encoded.clear();
    }

    return channels;
}

//==============================================================================
const std::vector<Event> everyModule {
    { 0, "input.hpfHz", 60.0f },       { 0, "input.lpfHz", 15000.0f },  { 0, "input.filterSlope", 1.0f },
    { 0, "input.trimDb", 3.0f },       { 0, "gate.bypass", 0.0f },      { 0, "gate.thresholdDb", -50.0f },
    { 0, "eq.foundation.amountDb", 4.0f }, { 0, "eq.body.amountDb", -3.0f }, { 0, "eq.focus.amountDb", 5.0f },
    { 0, "eq.air.amountDb", 6.0f },    { 0, "comp.mode", 0.0f },        { 0, "comp.thresholdDb", -24.0f },
    { 0, "comp.mix", 80.0f },          { 0, "tone.tiltDb", 2.0f },      { 0, "sat.driveDb", 9.0f },
    { 0, "output.trimDb", -2.0f },
};

// The additions come last, so one that names a parameter already in everyModule overrides the
// value there.
std::vector<Event> withEveryModule (std::vector<Event> more)
{
    auto events = everyModule;
    events.insert (events.end(), more.begin(), more.end());
    return events;
}

// The list is built once, on the first call, so references into it stay valid for the rest of the
// run.
const std::vector<Scenario>& scenarios()
{
    // Scenario names state the sample rate and block size by convention; the fields after them are
    // what counts. In order-switches the last two changes are 4 ms apart, or 192 samples, less
    // than the 240 of an order fade-out at 48 kHz, so the second arrives while the first is still
    // being carried out.
    static const std::vector<Scenario> all {
        { "defaults-48k-512", 48000.0, 512, 2, false, 0.2, {}, {} },
        { "defaults-44k-1", 44100.0, 1, 2, false, 0.05, {}, {} },
        { "defaults-96k-7", 96000.0, 7, 2, false, 0.1, {}, {} },
        { "noble-glides-48k-7", 48000.0, 7, 2, false, 0.25,
          { { 0, "eq.mode", 0 }, { 0, "eq.foundation.amountDb", 6 }, { 0, "eq.body.amountDb", -4 },
            { 0, "eq.body.q", 2.0f }, { 0, "eq.focus.amountDb", 5 }, { 0, "eq.air.amountDb", 3 } },
          { { 0.06, "eq.foundation.amountDb", -8 }, { 0.06, "eq.focus.frequency", 1500 }, { 0.07, "eq.air.frequency", 6000 },
            { 0.09, "eq.body.q", 0.4f }, { 0.12, "eq.foundation.frequency", 200 }, { 0.15, "eq.body.amountDb", 0 },
            { 0.15, "eq.foundation.amountDb", 0 }, { 0.17, "eq.focus.amountDb", 0 }, { 0.17, "eq.air.amountDb", 0 },
            { 0.22, "eq.air.amountDb", 2 } } },
        { "console-glides-48k-512", 48000.0, 512, 2, false, 0.2,
          { { 0, "eq.mode", 1 }, { 0, "eq.foundation.amountDb", -5 }, { 0, "eq.body.amountDb", 7 },
            { 0, "eq.focus.amountDb", -6 }, { 0, "eq.focus.q", 3.0f }, { 0, "eq.air.amountDb", 9 } },
          { { 0.08, "eq.body.frequency", 1200 }, { 0.08, "eq.air.amountDb", -4 }, { 0.12, "eq.foundation.amountDb", 0 },
            { 0.14, "eq.body.amountDb", 0 }, { 0.16, "eq.focus.amountDb", 0 }, { 0.16, "eq.air.amountDb", 0 } } },
        { "pure-glides-44k-1", 44100.0, 1, 2, false, 0.06,
          { { 0, "eq.mode", 2 }, { 0, "eq.foundation.amountDb", 8 }, { 0, "eq.body.amountDb", -10 },
            { 0, "eq.body.q", 4.0f }, { 0, "eq.focus.amountDb", 4 }, { 0, "eq.air.amountDb", -6 } },
          { { 0.02, "eq.focus.frequency", 5000 }, { 0.025, "eq.body.amountDb", 3 }, { 0.04, "eq.air.amountDb", 0 } } },
        { "eq-switches-96k-512", 96000.0, 512, 2, false, 0.15,
          { { 0, "eq.foundation.amountDb", 5 }, { 0, "eq.body.amountDb", -5 }, { 0, "eq.focus.amountDb", 5 },
            { 0, "eq.air.amountDb", -5 } },
          { { 0.03, "eq.mode", 1 }, { 0.06, "eq.mode", 2 }, { 0.09, "eq.mode", 0 }, { 0.11, "eq.bypass", 1 },
            { 0.13, "eq.bypass", 0 } } },
        { "fet-48k-7", 48000.0, 7, 2, false, 0.2,
          { { 0, "comp.mode", 0 }, { 0, "comp.thresholdDb", -30 }, { 0, "comp.fet.ratio", 8 },
            { 0, "comp.fet.attackMs", 0.1f }, { 0, "comp.fet.releaseMs", 100 }, { 0, "comp.makeupDb", 4 },
            { 0, "comp.mix", 70 } },
          { { 0.1, "comp.thresholdDb", -20 }, { 0.1, "comp.mix", 100 }, { 0.15, "comp.makeupDb", -2 } } },
        { "tube-96k-512", 96000.0, 512, 2, false, 0.15,
          { { 0, "comp.mode", 1 }, { 0, "comp.thresholdDb", -28 }, { 0, "comp.tube.attackMs", 5 },
            { 0, "comp.tube.releaseMs", 150 }, { 0, "comp.scHpfHz", 150 }, { 0, "comp.scGainDb", 6 } },
          { { 0.07, "comp.scHpfHz", 0 }, { 0.07, "comp.scGainDb", -3 }, { 0.1, "comp.tube.ratio", 10 } } },
        { "vca-auto-release-44k-512", 44100.0, 512, 2, false, 0.2,
          { { 0, "comp.mode", 2 }, { 0, "comp.thresholdDb", -30 }, { 0, "comp.vca.autoRelease", 1 },
            { 0, "comp.vca.releaseMs", 100 }, { 0, "comp.vca.attackMs", 2 } },
          { { 0.1, "comp.vca.autoRelease", 0 }, { 0.1, "comp.vca.ratio", 6 } } },
        { "comp-switches-48k-512", 48000.0, 512, 2, false, 0.3,
          { { 0, "comp.thresholdDb", -25 }, { 0, "eq.body.amountDb", 4 } },
          { { 0.05, "comp.mode", 0 }, { 0.1, "comp.mode", 1 }, { 0.11, "comp.mode", 2 }, { 0.15, "comp.mode", 0 },
            { 0.2, "comp.bypass", 1 }, { 0.25, "comp.bypass", 0 } } },
        { "order-switches-48k-7", 48000.0, 7, 2, false, 0.15,
          { { 0, "eq.foundation.amountDb", 6 }, { 0, "eq.air.amountDb", -6 }, { 0, "comp.mode", 0 },
            { 0, "comp.thresholdDb", -25 } },
          { { 0.04, "comp.preEq", 0 }, { 0.08, "comp.preEq", 1 }, { 0.084, "comp.preEq", 0 } } },
        { "sidechain-key-48k-512", 48000.0, 512, 2, true, 0.2,
          { { 0, "comp.externalSc", 1 }, { 0, "comp.thresholdDb", -30 } },
          { { 0.08, "comp.keyListen", 1 }, { 0.14, "comp.keyListen", 0 }, { 0.17, "comp.externalSc", 0 } } },
        { "gate-expand-48k-512", 48000.0, 512, 2, false, 0.25,
          { { 0, "gate.bypass", 0 }, { 0, "gate.mode", 0 }, { 0, "gate.thresholdDb", -30 }, { 0, "gate.rangeDb", 30 },
            { 0, "gate.holdMs", 20 }, { 0, "gate.releaseMs", 50 } },
          { { 0.12, "gate.thresholdDb", -20 }, { 0.2, "gate.bypass", 1 } } },
        { "gate-gate-44k-7", 44100.0, 7, 2, false, 0.2,
          { { 0, "gate.bypass", 0 }, { 0, "gate.mode", 1 }, { 0, "gate.thresholdDb", -35 }, { 0, "gate.rangeDb", 60 },
            { 0, "gate.holdMs", 10 }, { 0, "gate.releaseMs", 30 }, { 0, "gate.scHpfHz", 200 }, { 0, "gate.scLpfHz", 5000 } },
          { { 0.1, "gate.attackMs", 10 }, { 0.15, "gate.mode", 0 } } },
        { "drive-tilt-96k-7", 96000.0, 7, 2, false, 0.12,
          { { 0, "sat.driveDb", 12 }, { 0, "sat.character", 70 }, { 0, "tone.tiltDb", 4 } },
          { { 0.04, "sat.driveDb", 0 }, { 0.04, "tone.tiltDb", -3 }, { 0.08, "sat.driveDb", 18 }, { 0.1, "tone.tiltDb", 0 } } },
        { "global-bypass-48k-512", 48000.0, 512, 2, false, 0.25, everyModule,
          { { 0.05, "global.bypass", 1 }, { 0.12, "global.bypass", 0 } }, 0.17, 0.21 },
        { "bypassed-from-start-44k-7", 44100.0, 7, 2, false, 0.15, withEveryModule ({ { 0, "global.bypass", 1 } }),
          { { 0.08, "global.bypass", 0 } } },
        { "input-stage-mono-48k-7", 48000.0, 7, 1, false, 0.15,
          { { 0, "input.trimDb", 6 }, { 0, "input.hpfHz", 120 }, { 0, "input.lpfHz", 8000 }, { 0, "output.trimDb", -3 } },
          { { 0.03, "input.polarityInvert", 1 }, { 0.06, "input.filterSlope", 1 }, { 0.09, "input.trimDb", -6 },
            { 0.11, "input.hpfHz", 0 }, { 0.12, "input.lpfHz", 0 } } },
        { "every-module-48k-1", 48000.0, 1, 2, true, 0.05, withEveryModule ({ { 0, "comp.externalSc", 1 } }),
          { { 0.02, "comp.mode", 1 }, { 0.03, "comp.preEq", 0 }, { 0.035, "eq.mode", 1 } } },
    };
    return all;
}

// The parameter is an index into scenarios(), which both the test body and the name generator look
// up.
class Capture : public ::testing::TestWithParam<size_t>
{
};

TEST_P (Capture, OutputMatchesTheRecording)
{
    const auto& s = scenarios()[GetParam()];
    const auto output = render (s);

    // Recording returns before any comparison, so a passing run in this mode says nothing about
    // the sound. Values other than "1" compare as usual.
    if (const auto* record = std::getenv ("SLVX4820_RECORD_CAPTURES"); record != nullptr && std::string (record) == "1")
    {
        writeCapture (s, output);
        return;
    }

    const auto recorded = readCapture (s);
    // Stops here on a mismatch, since the loop below indexes recorded by the channels of output;
    // the length check does the same for samples.
    ASSERT_EQ (recorded.size(), output.size()) << s.name << ": no recording, or one with other channels";

    for (size_t c = 0; c < output.size(); ++c)
    {
        ASSERT_EQ (recorded[c].size(), output[c].size()) << s.name;

        for (size_t i = 0; i < output[c].size(); ++i)
        {
            const auto difference = std::abs (output[c][i] - recorded[c][i]);

            // Written as a negation so that NaN fails: a comparison with NaN is false, and
            // difference > tolerance would let it pass. FAIL leaves the test, so one sample is
            // reported and not thousands.
            if (! (difference <= tolerance))
                FAIL() << s.name << ": channel " << c << " moved first at sample " << i << " (" << output[c][i]
                       << " instead of " << recorded[c][i] << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Scenarios, Capture, ::testing::Range<size_t> (0, scenarios().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info)
                          {
                              auto name = std::string (scenarios()[info.param].name);
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names: defaults-48k-512 becomes defaults_48k_512.
                              std::replace (name.begin(), name.end(), '-', '_');
                              return name;
                          });

} // namespace
