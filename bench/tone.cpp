// Cost of the tone/saturation stage per stereo sample, at rest (pure delay), with only the tilt
// shelf active and with the drive road active, at 48 kHz and 384 kHz in 512-sample blocks.
// Read the "stereoSample" counter: seconds per stereo sample (targets at 48 kHz: drive under
// 250 ns, at rest under 15 ns).

#include "dsp/ToneSaturation.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
using slvx4820::dsp::ToneSaturation;
using slvx4820::dsp::ToneSaturationParameters;

constexpr int blockSize = 512;

enum class Setting
{
    atRest,
    tiltOnly,
    driveActive
};

ToneSaturationParameters parametersFor (Setting setting)
{
    switch (setting)
    {
        case Setting::atRest:
            return { 0.0f, 0.0f, 0.35f };
        case Setting::tiltOnly:
            return { 3.0f, 0.0f, 0.35f };
        case Setting::driveActive:
            break;
    }

    return { -2.0f, 15.0f, 0.6f };
}

void toneSaturation (benchmark::State& state, Setting setting)
{
    const auto sampleRate = (double) state.range (0);

    ToneSaturation stage;
    stage.prepare (sampleRate, blockSize, 2);
    stage.setParameters (parametersFor (setting));

    // About -12 dBFS noise, enough to open the distortion's level gate.
    juce::AudioBuffer<float> source (2, blockSize);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.25f, 0.25f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (c, i, dist (rng));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        stage.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["stereoSample"] = benchmark::Counter ((double) blockSize,
                                                         benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE (toneSaturation, atRest, Setting::atRest)->Arg (48000)->Arg (384000);
BENCHMARK_CAPTURE (toneSaturation, tiltOnly, Setting::tiltOnly)->Arg (48000)->Arg (384000);
BENCHMARK_CAPTURE (toneSaturation, driveActive, Setting::driveActive)->Arg (48000)->Arg (384000);
