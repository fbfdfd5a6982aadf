#include "dsp/MusicalEq.h"
#include "dsp/MusicalEqDesign.h"
#include "dsp/MusicalEqDesigner.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

// The musical EQ's cost: processing per stereo sample in each character (settled, with one or
// all four bands gliding, during a crossfade), one coefficient rebuild, and one editor curve.
//
// processStereo arguments: rate in Hz, mode 0 NOBLE / 1 CONSOLE / 2 PURE, scenario 0 settled /
// 1 one band gliding / 2 all four bands gliding / 3 crossfading. Its counter
// ns_per_stereo_sample is CPU nanoseconds per stereo sample (printed with an "s" suffix).

namespace
{
using slvx4820::dsp::MusicalEq;
using slvx4820::dsp::MusicalEqMode;
using slvx4820::dsp::MusicalEqParameters;

constexpr int blockSize = 512;

enum Scenario
{
    settled,
    oneBandGliding,
    allBandsGliding,
    crossfading
};

MusicalEqParameters makeSettings (MusicalEqMode mode, std::array<float, 4> gains, std::array<float, 4> frequencies)
{
    MusicalEqParameters p;
    p.mode = mode;
    for (size_t i = 0; i < 4; ++i)
        p.bands[i] = { gains[i], frequencies[i], i == 1 ? 1.4f : 1.0f };
    return p;
}

const auto settingsA = [] (MusicalEqMode mode) { return makeSettings (mode, { 4.0f, -5.0f, 6.0f, 3.0f }, { 80.0f, 600.0f, 3000.0f, 9000.0f }); };
const auto settingsB = [] (MusicalEqMode mode) { return makeSettings (mode, { -3.0f, 7.0f, -4.0f, 8.0f }, { 160.0f, 900.0f, 2000.0f, 12000.0f }); };

/** Each block gets the settings for its scenario, chosen so that the ramps (or the crossfade)
    never come to rest: the targets alternate faster than a glide takes.
*/
MusicalEqParameters settingsForBlock (Scenario scenario, MusicalEqMode mode, int block)
{
    const auto odd = block % 2 == 1;

    switch (scenario)
    {
        case oneBandGliding:
        {
            auto p = settingsA (mode);
            p.bands[1].amountDb = odd ? 7.0f : -5.0f;
            return p;
        }
        case allBandsGliding:
            return odd ? settingsB (mode) : settingsA (mode);
        case crossfading:
        {
            // Alternate with the next character: a change requested during a crossfade
            // starts the next one as soon as it ends.
            const auto other = static_cast<MusicalEqMode> ((static_cast<int> (mode) + 1) % 3);
            return settingsA (odd ? other : mode);
        }
        case settled:
        default:
            return settingsA (mode);
    }
}

void processStereo (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    const auto mode = static_cast<MusicalEqMode> (state.range (1));
    const auto scenario = static_cast<Scenario> (state.range (2));

    MusicalEq eq;
    eq.prepare (sampleRate, blockSize, 2);

    juce::AudioBuffer<float> buffer (2, blockSize);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> input (blockSize);
    for (auto& x : input)
        x = noise (random);

    // Let the first settings and any start-up glide pass.
    int block = 0;
    for (; block < (int) (0.1 * sampleRate) / blockSize + 2; ++block)
    {
        eq.setParameters (settingsForBlock (scenario, mode, block));
        eq.process (buffer);
    }

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data(), blockSize);

        eq.setParameters (settingsForBlock (scenario, mode, block++));
        eq.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_stereo_sample"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize) * 1.0e-9,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "mode", "scenario" });
    for (const auto rate : { 48000, 384000 })
        for (const auto mode : { 0, 1, 2 })
            for (const auto scenario : { settled, oneBandGliding, allBandsGliding, crossfading })
                b->Args ({ rate, mode, scenario });
}

BENCHMARK (processStereo)->Apply (processArguments);

//==============================================================================
void rebuildFromScratch (benchmark::State& state)
{
    const auto mode = static_cast<MusicalEqMode> (state.range (0));
    std::array<float, 4> gains { 4.0f, -5.0f, 6.0f, 3.0f };
    const std::array<float, 4> frequencies { 80.0f, 600.0f, 3000.0f, 9000.0f };
    const std::array<float, 4> qScales { 1.0f, 1.4f, 1.0f, 1.0f };

    for (auto _ : state)
    {
        gains[1] = gains[1] == -5.0f ? -5.001f : -5.0f;
        benchmark::DoNotOptimize (slvx4820::dsp::musicalEqDesign::buildCoefficientSet (48000.0, mode, gains, frequencies, qScales));
    }
}

BENCHMARK (rebuildFromScratch)->ArgName ("mode")->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);

// What a glide of one band's gain costs per rebuild once the other bands' designs are cached.
void rebuildOneBandChanged (benchmark::State& state)
{
    const auto mode = static_cast<MusicalEqMode> (state.range (0));
    std::array<float, 4> gains { 4.0f, -5.0f, 6.0f, 3.0f };
    const std::array<float, 4> frequencies { 80.0f, 600.0f, 3000.0f, 9000.0f };
    const std::array<float, 4> qScales { 1.0f, 1.4f, 1.0f, 1.0f };
    slvx4820::dsp::MusicalEqDesigner designer;

    for (auto _ : state)
    {
        gains[1] = gains[1] == -5.0f ? -5.001f : -5.0f;
        benchmark::DoNotOptimize (designer.design (48000.0, mode, gains, frequencies, qScales));
    }
}

BENCHMARK (rebuildOneBandChanged)->ArgName ("mode")->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);

//==============================================================================
std::vector<float> curveFrequencies()
{
    std::vector<float> f (385);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = 20.0f * std::pow (1000.0f, (float) i / 384.0f);
    return f;
}

// Each curve follows a small change of one gain, as while the user drags a band.
void curveBatch (benchmark::State& state)
{
    auto p = settingsA (static_cast<MusicalEqMode> (state.range (0)));
    const auto frequencies = curveFrequencies();
    std::vector<float> curve (frequencies.size());

    for (auto _ : state)
    {
        p.bands[2].amountDb = p.bands[2].amountDb == 6.0f ? 6.01f : 6.0f;
        MusicalEq::evaluateCombinedResponseDb (p, 48000.0, frequencies, curve);
        benchmark::DoNotOptimize (curve.data());
    }
}

void curvePointByPoint (benchmark::State& state)
{
    auto p = settingsA (static_cast<MusicalEqMode> (state.range (0)));
    const auto frequencies = curveFrequencies();
    std::vector<float> curve (frequencies.size());

    for (auto _ : state)
    {
        p.bands[2].amountDb = p.bands[2].amountDb == 6.0f ? 6.01f : 6.0f;
        for (size_t i = 0; i < frequencies.size(); ++i)
            curve[i] = MusicalEq::evaluateCombinedResponseDb (p, 48000.0, frequencies[i]);
        benchmark::DoNotOptimize (curve.data());
    }
}

BENCHMARK (curveBatch)->ArgName ("mode")->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (curvePointByPoint)->ArgName ("mode")->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);

} // namespace
