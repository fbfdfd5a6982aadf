// Cost of the compressor rack per stereo sample, in the states a session can put it in: each
// character settled, the character crossfade (all three characters running at once) and keyed
// from an external sidechain. Every case compresses a loud noise programme, so the gain elements
// do their full work.

#include "dsp/CompressorRack.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{

using Rack = slvx4820::dsp::CompressorRack;
using Mode = Rack::Mode;

constexpr int blockSize = 512;
constexpr int programmeLength = 1 << 15;

juce::AudioBuffer<float> makeProgramme (unsigned seed)
{
    juce::AudioBuffer<float> programme (2, programmeLength);
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < programmeLength; ++i)
            programme.setSample (c, i, noise (generator) * (((i / 4096) % 2) != 0 ? 0.9f : 0.2f));

    return programme;
}

Rack::Parameters compressing (Mode mode)
{
    Rack::Parameters p {};
    p.mode = mode;
    p.enabled = true;
    p.thresholdDb = -30.0f;
    p.makeupDb = 6.0f;
    p.mix = 0.8f;
    p.scHpfHz = 90.0f;
    return p;
}

/** Processes the programme block by block, with the parameters chosen per block, and reports the
    time per stereo sample. */
template <typename ChooseParameters>
void run (benchmark::State& state, bool externalKey, ChooseParameters&& choose)
{
    const auto sampleRate = static_cast<double> (state.range (1));
    const auto programme = makeProgramme (1);
    const auto keyProgramme = makeProgramme (2);

    Rack rack;
    rack.prepare (sampleRate, blockSize, 2);
    juce::AudioBuffer<float> buffer (2, blockSize), key (2, blockSize);
    int position = 0;
    long block = 0;

    const auto processNextBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
        {
            buffer.copyFrom (c, 0, programme, c, position, blockSize);
            key.copyFrom (c, 0, keyProgramme, c, position, blockSize);
        }

        auto p = choose (block++);
        p.externalSc = externalKey;
        rack.process (buffer, externalKey ? &key : nullptr, p);
        position = (position + blockSize) % programmeLength;
    };

    // Settle the smoothers and detectors first.
    for (int i = 0; i < 64; ++i)
        processNextBlock();

    for (auto _ : state)
    {
        processNextBlock();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::DoNotOptimize (rack.getGainReductionDb());
    }

    state.counters["per_stereo_sample"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void settled (benchmark::State& state)
{
    const auto mode = static_cast<Mode> (state.range (0));
    run (state, false, [mode] (long) { return compressing (mode); });
}

void externalSidechain (benchmark::State& state)
{
    const auto mode = static_cast<Mode> (state.range (0));
    run (state, true, [mode] (long) { return compressing (mode); });
}

// A new character every block: each request interrupts the running 20 ms fade, so all three
// characters stay audible and both oversampled elements run all the time (the worst case).
void crossfade (benchmark::State& state)
{
    run (state, false, [] (long block) { return compressing (static_cast<Mode> (block % 3)); });
}

void modesAndRates (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "mode", "rate" });

    for (const auto rate : { 48000, 384000 })
        for (const auto mode : { 0, 1, 2 })
            b->Args ({ mode, rate });
}

} // namespace

BENCHMARK (settled)->Apply (modesAndRates);
BENCHMARK (externalSidechain)->Apply (modesAndRates);
BENCHMARK (crossfade)->ArgNames ({ "mode", "rate" })->Args ({ 0, 48000 })->Args ({ 0, 384000 });
