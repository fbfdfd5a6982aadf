// The editor window: opening it (construction plus the first paint of the window), closing it,
// and the message thread's CPU while it sits open and idle. Needs a display: run it as
//   xvfb-run -a build/release/bench/selvane_bench_editor
// Targets: open under 150 ms at 100 % and under 300 ms at 200 %, close under 50 ms, idle under
// 1 % of one core.

#include "plugin/PluginProcessor.h"
#include "tools/display/BareDisplay.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <ctime>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

/** The editor as a host shows it: a window on the desktop, painted. */
class OpenEditor
{
public:
    explicit OpenEditor (SLVX4820AudioProcessor& p)
        : processor (p),
          editor (processor.createEditorIfNeeded())
    {
        editor->addToDesktop (0);
        editor->setVisible (true);

        if (auto* peer = editor->getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    ~OpenEditor()
    {
        editor->removeFromDesktop();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

private:
    SLVX4820AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void dispatchPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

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
    if (! slvx4820::display::prepareBareDisplay())
    {
        std::fprintf (stderr, "No display: run this benchmark under xvfb-run -a\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
