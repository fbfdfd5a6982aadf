// The whole processing chain, in ns per stereo sample ("ns/sample" counter), for four
// settings: defaults, every module engaged and settled, the worst case (all EQ bands gliding
// while the compressor crossfades its character), and defaults with the global bypass on.
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

enum class Scenario { defaults, engaged, worstCase, bypassed };

void set (SLVX4820AudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void engage (SLVX4820AudioProcessor& p)
{
    set (p, "gate.bypass", 0.0f);
    set (p, "gate.thresholdDb", -60.0f);
    set (p, "eq.mode", 0.0f);
    set (p, "eq.foundation.amountDb", 6.0f);
    set (p, "eq.body.amountDb", -6.0f);
    set (p, "eq.focus.amountDb", 6.0f);
    set (p, "eq.air.amountDb", -6.0f);
    set (p, "comp.mode", 0.0f);
    set (p, "comp.thresholdDb", -20.0f); // about 6 dB of gain reduction on the test signal
    set (p, "sat.driveDb", 12.0f);
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));
}

void chain (benchmark::State& state)
{
    const auto scenario = static_cast<Scenario> (state.range (0));
    const auto sampleRate = static_cast<double> (state.range (1));
    const auto blockSize = static_cast<int> (state.range (2));

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<SLVX4820AudioProcessor>();

    if (scenario == Scenario::engaged || scenario == Scenario::worstCase)
        engage (*processor);

    if (scenario == Scenario::bypassed)
        set (*processor, "global.bypass", 1.0f);

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    // Every block starts from the same noise: processed in place and fed back, the signal would
    // drift with the settings (quieter under compression, unchanged when bypassed).
    juce::AudioBuffer<float> noise (2, blockSize), block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    fillNoise (noise, random);

    const auto processNoise = [&]
    {
        block.makeCopyOf (noise, true);
        processor->processBlock (block, midi);
    };

    // Settle ramps and detectors for one second.
    for (int done = 0; done < (int) sampleRate; done += blockSize)
        processNoise();

    int counter = 0;
    const auto switchEvery = std::max (1, (int) (0.05 * sampleRate) / blockSize); // longer than a crossfade

    for (auto _ : state)
    {
        if (scenario == Scenario::worstCase && ++counter % switchEvery == 0)
        {
            const auto step = (float) ((counter / switchEvery) % 2);
            set (*processor, "comp.mode", step);
            set (*processor, "eq.foundation.amountDb", step > 0 ? 6.0f : -6.0f);
            set (*processor, "eq.body.amountDb", step > 0 ? -6.0f : 6.0f);
            set (*processor, "eq.focus.amountDb", step > 0 ? 6.0f : -6.0f);
            set (*processor, "eq.air.amountDb", step > 0 ? -6.0f : 6.0f);
        }

        processNoise();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // Inverted rate of (samples / 1e9): nanoseconds per stereo sample.
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize * 1.0e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const char* labels[] { "defaults", "engaged", "worst", "bypassed" };
    state.SetLabel (labels[(int) scenario]);
}

} // namespace

BENCHMARK (chain)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 44100, 48000, 96000, 384000 }, { 32, 256, 4096 } })
    ->Unit (benchmark::kMicrosecond);
