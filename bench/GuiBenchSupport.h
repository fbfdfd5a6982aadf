#pragma once

// What the benchmarks that open the editor share: the message loop run as a host runs it, CPU
// clocks, audio played through a processor in real time, and a main that needs a display.

#include "bench/GuiBenchMain.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace slvx4820::bench
{

/** Delivers every message that is waiting, without blocking. */
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Runs the message loop as a host does: blocked until the next event. */
inline void pumpMessagesFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** CPU seconds of the calling thread. */
inline double threadCpuSeconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

/** CPU seconds of the whole process, every thread included. */
inline double processCpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** Each iteration runs the message loop for windowSeconds; the "cpu%" counter is the given
    clock's CPU time per second of wall time. */
inline void measureMessageLoopCpu (benchmark::State& state, double windowSeconds, double (*cpuSeconds)() = threadCpuSeconds)
{
    double cpu = 0.0, wall = 0.0;

    for (auto _ : state)
    {
        const auto cpuStart = cpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        pumpMessagesFor (windowSeconds);
        cpu += cpuSeconds() - cpuStart;
        wall += (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    }

    state.counters["cpu%"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
}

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

    juce::Component& component() { return *editor; }

private:
    SLVX4820AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Plays audio through a prepared processor in real time on its own thread, 512-sample blocks
    at 48 kHz; fill writes each block, given the time of its first sample in seconds. */
class RealTimeAudio
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    using Fill = std::function<void (juce::AudioBuffer<float>&, double startSeconds)>;

    RealTimeAudio (SLVX4820AudioProcessor& p, Fill fillBlock) : processor (p), fill (std::move (fillBlock))
    {
        thread = std::thread ([this] { run(); });
    }

    ~RealTimeAudio()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;
        const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        double time = 0.0;

        while (running)
        {
            fill (buffer, time);
            time += blockSize / sampleRate;
            processor.processBlock (buffer, midi);

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
            std::this_thread::sleep_until (next);
        }
    }

    SLVX4820AudioProcessor& processor;
    Fill fill;
    std::atomic<bool> running { true };
    std::thread thread;
};

} // namespace slvx4820::bench
