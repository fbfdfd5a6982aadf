// Opening the editor and leaving it open. Needs a display (run under xvfb-run -a).
//
//   FirstOpen   create the editor with no other editor of the process open: every picture is
//               decoded (target: under 250 ms)
//   WarmOpen    create a second editor while one is open: the pictures come from the shared
//               cache (target: under 100 ms)
//   IdleCpu     the message thread's CPU time per second of wall time with the editor on screen,
//               no audio running ("cpu%" counter; target: under 1 % of one core)
//   DecodeImages  the shared image cache on its own: the decoding part of FirstOpen
#include "plugin/PluginProcessor.h"
#include "tools/display/BareDisplay.h"
#include "ui/UiImageResources.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

std::unique_ptr<juce::AudioProcessorEditor> openEditor (SLVX4820AudioProcessor& processor)
{
    return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
}

double processCpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** Runs the message loop as a host does: blocked until the next event (the canvas's timer
    wakes it 60 times a second). */
void pumpMessagesFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

//==============================================================================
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
        benchmark::DoNotOptimize (&cache);
    }
}

void IdleCpu (benchmark::State& state)
{
    SLVX4820AudioProcessor processor;
    auto editor = openEditor (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessagesFor (0.5); // first paint and settling

    constexpr double window = 2.0;
    double cpu = 0.0, wall = 0.0;

    for (auto _ : state)
    {
        const auto cpuStart = processCpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        pumpMessagesFor (window);
        cpu += processCpuSeconds() - cpuStart;
        wall += (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    }

    state.counters["cpu%"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
    editor->removeFromDesktop();
}

} // namespace

// JUCE is initialised around the benchmarks, not in a static object: it must shut down before
// the statics it relies on are destroyed.
int main (int argc, char** argv)
{
    if (! slvx4820::display::prepareBareDisplay())
        return 1;

    juce::ScopedJuceInitialiser_GUI gui;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

BENCHMARK (FirstOpen)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (WarmOpen)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (DecodeImages)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (IdleCpu)->Unit (benchmark::kMillisecond)->Iterations (2);
