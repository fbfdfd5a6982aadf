// The editor's message-thread cost while audio plays. Needs a display (run under xvfb-run -a):
//
//   xvfb-run -a build/release/bench/selvane_bench_editor_meters
//
//   MessageThreadWithAudio/<scale>   the editor on screen at <scale> percent while another
//       thread feeds the processor in real time with noise whose level moves like music; the
//       "cpu%" counter is the message thread's CPU time per second of wall time (meters, needle,
//       lamps, header checks, the EQ analyzer's spectrum and all the painting they cause).
//       Targets: under 5 % of one core at 100 %, under 10 % at 200 %.
//   MessageThreadWithAudio/<scale>/analyzer:0   the same with the EQ analyzer hidden (and so
//       switched off): the meters' own share.
#include "plugin/PluginProcessor.h"
#include "tools/display/BareDisplay.h"
#include "ui/EqAnalyzer.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

double threadCpuSeconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

/** Runs the message loop as a host does: blocked until the next event. */
void pumpMessagesFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** Plays noise through the processor in real time on its own thread, 512-sample blocks at
    48 kHz, with a level that swells and fades (0.05 to 0.9 peak) over a few seconds and a faster
    flutter on top, so that the meters, the needle and the lamps keep moving. */
class RealTimeAudio
{
public:
    explicit RealTimeAudio (SLVX4820AudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (sampleRate, blockSize);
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
        juce::Random random (1234);
        const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        double time = 0.0;

        while (running)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = time + i / sampleRate;
                const auto swell = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.23 * t);
                const auto flutter = 0.7 + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 3.1 * t);
                const auto level = (float) (0.05 + 0.85 * swell * flutter);

                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
            }

            time += blockSize / sampleRate;
            processor.processBlock (buffer, midi);

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    SLVX4820AudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

void hideEqAnalyzer (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<slvx4820::ui::EqAnalyzer*> (child) != nullptr)
            child->setVisible (false);
        else
            hideEqAnalyzer (*child);
    }
}

void MessageThreadWithAudio (benchmark::State& state)
{
    SLVX4820AudioProcessor processor;
    processor.setUiScalePercent (static_cast<int> (state.range (0)));

    // The compressor and the gate working, so that the needle and the gate lamps move too.
    const auto set = [&processor] (const char* id, float plain)
    {
        if (auto* parameter = processor.getValueTreeState().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    set ("comp.thresholdDb", -24.0f);
    set ("gate.bypass", 0.0f);
    set ("gate.thresholdDb", -20.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);

    if (state.range (1) == 0)
        hideEqAnalyzer (*editor);

    RealTimeAudio audio (processor);
    pumpMessagesFor (0.5); // first paint and settling

    constexpr double window = 3.0;
    double cpu = 0.0, wall = 0.0;

    for (auto _ : state)
    {
        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        pumpMessagesFor (window);
        cpu += threadCpuSeconds() - cpuStart;
        wall += (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    }

    state.counters["cpu%"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
    state.counters["blocks"] = static_cast<double> (processor.getProcessedBlockCount());
    editor->removeFromDesktop();
}

} // namespace

// JUCE is initialised around the benchmarks, not in a static object: it must shut down before
// the statics it relies on are destroyed.
int main (int argc, char** argv)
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
    return 0;
}

BENCHMARK (MessageThreadWithAudio)
    ->ArgNames ({ "scale", "analyzer" })
    ->ArgsProduct ({ { 100, 200 }, { 1, 0 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (2);
