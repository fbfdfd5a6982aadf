// Cost of the input filters and the gate/expander per stereo sample, settled and while their
// settings glide, at 48 kHz and 384 kHz. Read the "per_stereo_sample" counter (seconds).

#include "dsp/GateExpander.h"
#include "dsp/InputFilters.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr int blockSize = 512;

/** One second of stereo noise whose level jumps every 20..80 ms, played block by block. */
class TestSignal
{
public:
    explicit TestSignal (double sampleRate)
    {
        std::mt19937 generator (11);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        std::uniform_int_distribution<int> segment ((int) (0.02 * sampleRate), (int) (0.08 * sampleRate));
        const float levels[] = { 0.5f, 0.003f, 0.05f, 0.0005f };

        const auto length = ((size_t) sampleRate / blockSize) * blockSize;
        left.resize (length);
        right.resize (length);

        size_t end = 0;
        float level = 0.0f;

        for (size_t i = 0, s = 0; i < length; ++i)
        {
            if (i == end)
            {
                level = levels[s++ % 4];
                end = i + (size_t) segment (generator);
            }

            left[i] = level * sample (generator);
            right[i] = level * sample (generator);
        }
    }

    /** Copies the next block into the work buffers and returns their channel pointers. */
    float* const* nextBlock()
    {
        std::copy_n (left.begin() + (long) position, blockSize, work[0].begin());
        std::copy_n (right.begin() + (long) position, blockSize, work[1].begin());
        position = (position + blockSize) % left.size();
        return channels.data();
    }

private:
    std::vector<float> left, right;
    size_t position = 0;
    std::array<std::array<float, blockSize>, 2> work {};
    std::array<float*, 2> channels { work[0].data(), work[1].data() };
};

void setPerStereoSampleCounter (benchmark::State& state)
{
    state.counters["per_stereo_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

//==============================================================================
// Both filters on at 18 dB/oct (the most work). Gliding: every block asks for other
// frequencies and the other slope, so the glides never settle and the coefficients are
// redesigned on every control block.
void inputFilters (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const bool gliding = state.range (1) != 0;

    slvx4820::dsp::InputFilters filters;
    slvx4820::dsp::prepareInputFilters (filters, sampleRate, 2);
    TestSignal signal (sampleRate);
    bool flip = false;

    for (auto _ : state)
    {
        if (gliding)
            flip = ! flip;

        filters.setParameters (flip ? 300.0f : 80.0f, flip ? 6000.0f : 12000.0f, ! flip);
        filters.process (signal.nextBlock(), 2, blockSize);
        benchmark::ClobberMemory();
    }

    setPerStereoSampleCounter (state);
}

// Expander with both sidechain filters in the key path (the most work). Gliding: threshold
// and range move on every block, so their ramps never settle.
void gateExpander (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const bool gliding = state.range (1) != 0;

    slvx4820::dsp::GateExpander gate;
    gate.prepare (sampleRate, blockSize, 2);
    TestSignal signal (sampleRate);

    slvx4820::dsp::GateExpanderParameters parameters;
    parameters.expanderMode = (int) state.range (2);
    parameters.bypass = false;
    parameters.scHpfHz = 100.0f;
    parameters.scLpfHz = 10000.0f;
    bool flip = false;

    for (auto _ : state)
    {
        if (gliding)
            flip = ! flip;

        parameters.thresholdDb = flip ? -30.0f : -40.0f;
        parameters.rangeDb = flip ? 40.0f : 24.0f;
        gate.setParameters (parameters);
        gate.process (signal.nextBlock(), 2, blockSize);
        benchmark::ClobberMemory();
    }

    setPerStereoSampleCounter (state);
}

} // namespace

BENCHMARK (inputFilters)
    ->ArgNames ({ "rate", "gliding" })
    ->ArgsProduct ({ { 48000, 384000 }, { 0, 1 } });

BENCHMARK (gateExpander)
    ->ArgNames ({ "rate", "gliding", "expander" })
    ->ArgsProduct ({ { 48000, 384000 }, { 0, 1 }, { 1, 0 } });
