// The editor window: opening it (construction plus the first paint of the window), closing it,
// and the message thread's CPU while it sits open and idle. Needs a display: run it as
//   xvfb-run -a build/release/bench/selvane_bench_editor
// Targets: open under 150 ms at 100 % and under 300 ms at 200 %, close under 50 ms, idle under
// 1 % of one core.

#include "bench/GuiBenchSupport.h"

namespace
{

using namespace slvx4820::bench;

void BM_EditorOpenAndFirstPaint (benchmark::State& state)
{
    SLVX4820AudioProcessor processor;
    processor.setUiScalePercent (static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        auto editor = std::make_unique<OpenEditor> (processor);

        state.PauseTiming();
        editor.reset();
        dispatchPendingMessages();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_EditorOpenAndFirstPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->MinTime (2.0);

void BM_EditorClose (benchmark::State& state)
{
    SLVX4820AudioProcessor processor;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto editor = std::make_unique<OpenEditor> (processor);
        dispatchPendingMessages();
        state.ResumeTiming();

        editor.reset();
    }

    dispatchPendingMessages();
}
BENCHMARK (BM_EditorClose)->Unit (benchmark::kMillisecond)->MinTime (2.0);

/** Runs the message loop for two seconds, blocking between messages as a host's loop does, and
    returns the message thread's CPU time over that wall time in percent of one core. */
double messageThreadCpuPercent (double seconds = 2.0)
{
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = threadCpuSeconds();

    while (juce::Time::getMillisecondCounterHiRes() - wallStart < 1000.0 * seconds)
        juce::dispatchNextMessageOnSystemQueue (false);

    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    return 100.0 * (threadCpuSeconds() - cpuStart) / wallSeconds;
}

/** One iteration: the editor sits open and idle for two seconds, after it has settled (the
    window's expose repaint and the repaint manager's few seconds of image keeping). */
void BM_EditorIdleMessageThreadCpu (benchmark::State& state)
{
    SLVX4820AudioProcessor processor;
    OpenEditor editor (processor);
    messageThreadCpuPercent (4.0);

    double cpuPercent = 0.0;
    for (auto _ : state)
        cpuPercent = messageThreadCpuPercent();

    state.counters["cpu_percent_of_one_core"] = cpuPercent;
}
BENCHMARK (BM_EditorIdleMessageThreadCpu)->Iterations (1)->Unit (benchmark::kMillisecond);

/** The same two seconds with no editor open: what the loop itself costs. */
void BM_IdleMessageThreadCpuWithoutEditor (benchmark::State& state)
{
    SLVX4820AudioProcessor processor;
    dispatchPendingMessages();

    double cpuPercent = 0.0;
    for (auto _ : state)
        cpuPercent = messageThreadCpuPercent();

    state.counters["cpu_percent_of_one_core"] = cpuPercent;
}
BENCHMARK (BM_IdleMessageThreadCpuWithoutEditor)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
    return slvx4820::bench::runGuiBenchmarks (argc, argv);
}
