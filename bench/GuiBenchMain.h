#pragma once

// The main of a benchmark that opens windows, and JUCE's message pump, for benchmarks that load
// the plug-in in-process and for those that load only the built bundle.

#include "tools/display/BareDisplay.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <functional>

namespace juce
{
// JUCE's own message pump on Linux; declared here because modal loops are off, which hides
// runDispatchLoopUntil.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace slvx4820::bench
{

/** The main of a benchmark that opens windows: a display prepared as a host's is, JUCE's GUI
    running around the benchmarks (it must shut down before the statics it relies on), and
    beforeShutdown run while JUCE still is. */
inline int runGuiBenchmarks (int argc, char** argv, const std::function<void()>& beforeShutdown = {})
{
    if (! slvx4820::display::prepareBareDisplay())
    {
        std::fprintf (stderr, "No display: run this benchmark under xvfb-run -a\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (beforeShutdown)
        beforeShutdown();

    return 0;
}

} // namespace slvx4820::bench
