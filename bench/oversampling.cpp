// One 2x up- and down-sampling round trip per block, stereo, in ns per stereo sample
// ("ns/sample"): JUCE's maximum-quality FIR oversampler against the own half-band oversampler
// with the same filters, at the block sizes the chain uses.

#include "dsp/HalfBandOversampler.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{

// The fixed seed gives both oversamplers identical input at a given block size, so their figures
// can be compared.
juce::AudioBuffer<float> makeNoise (int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::mt19937 generator (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, noise (generator));

    return buffer;
}

// The caller must have prepared the oversampler for two channels and blocks of blockSize; filter
// state carries over from one iteration to the next.
template <typename Oversampler>
void roundTrips (benchmark::State& state, Oversampler& oversampler, int blockSize)
{
    const auto source = makeNoise (blockSize);
    juce::AudioBuffer<float> output (2, blockSize);

    for (auto _ : state)
    {
        auto up = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (source));
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        // A named block, as the JUCE oversampler takes it by non-const reference; it only points
        // at output's memory, so the result lands there.
        juce::dsp::AudioBlock<float> down (output);
        oversampler.processSamplesDown (down);
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    // kIsRate divides by the elapsed seconds and kInvert takes the reciprocal: 1,000,000 blocks of
    // 256 in 0.512 s give 0.256 / 0.512 = 0.5, inverted to 2 ns. A left/right pair counts as one
    // sample.
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize * 1.0e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void juceOversampling (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    using Oversampling = juce::dsp::Oversampling<float>;
    // The factor is an exponent, so 1 means a single 2x stage; the flags ask for maximum quality
    // and whole-sample latency.
    Oversampling oversampler (2, 1, Oversampling::filterHalfBandFIREquiripple, true, true);
    oversampler.initProcessing (static_cast<size_t> (blockSize));
    roundTrips (state, oversampler, blockSize);
}

void halfBandOversampler (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    slvx4820::dsp::HalfBandOversampler oversampler;
    oversampler.prepare (2, blockSize);
    roundTrips (state, oversampler, blockSize);
}

} // namespace

BENCHMARK (juceOversampling)->Arg (1)->Arg (7)->Arg (256)->Arg (512);
BENCHMARK (halfBandOversampler)->Arg (1)->Arg (7)->Arg (256)->Arg (512);
