// Opening the editor and leaving it open. Needs a display (run under xvfb-run -a).
//
//   FirstOpen   create the editor with no other editor of the process open: every picture is
//               decoded (target: under 250 ms)
//   WarmOpen    create a second editor while one is open: the pictures come from the shared
//               cache (target: under 100 ms)
//   IdleCpu     the message thread's CPU time per second of wall time with the editor on screen,
//               no audio running ("cpu%" counter; target: under 1 % of one core)
//   DecodeImages  the shared image cache on its own: the decoding part of FirstOpen
#include "bench/GuiBenchSupport.h"
#include "ui/style/UiImageResources.h"

#include <memory>

namespace
{

using namespace slvx4820::bench;

std::unique_ptr<juce::AudioProcessorEditor> openEditor (SLVX4820AudioProcessor& processor)
{
    return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
}

void FirstOpen (benchmark::State& state)
{
    SLVX4820AudioProcessor processor;
    double cpu = 0.0;

    for (auto _ : state)
    {
        const auto cpuStart = processCpuSeconds();
        auto editor = openEditor (processor);
        benchmark::DoNotOptimize (editor.get());
        cpu += processCpuSeconds() - cpuStart;

        state.PauseTiming();
        editor.reset(); // the last editor frees the cache: the next open decodes again
        state.ResumeTiming();
    }

    // CPU time of every thread (the pictures are decoded on several), per open.
    state.counters["cpuAllThreadsMs"] = 1000.0 * cpu / static_cast<double> (state.iterations());
}

void WarmOpen (benchmark::State& state)
{
    SLVX4820AudioProcessor first, second;
    auto alreadyOpen = openEditor (first);

    for (auto _ : state)
    {
        auto editor = openEditor (second);
        benchmark::DoNotOptimize (editor.get());

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

void DecodeImages (benchmark::State& state)
{
    for (auto _ : state)
    {
        slvx4820::ui::UiImageResources cache;
        benchmark::DoNotOptimize (cache.get ("panel_3d_png")); // the first get decodes them all
    }
}

void IdleCpu (benchmark::State& state)
{
    SLVX4820AudioProcessor processor;
    auto editor = openEditor (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessagesFor (0.5); // first paint and settling

    measureMessageLoopCpu (state, 2.0, processCpuSeconds);
    editor->removeFromDesktop();
}

} // namespace

int main (int argc, char** argv)
{
    return slvx4820::bench::runGuiBenchmarks (argc, argv);
}

BENCHMARK (FirstOpen)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (WarmOpen)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (DecodeImages)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (IdleCpu)->Unit (benchmark::kMillisecond)->Iterations (2);
