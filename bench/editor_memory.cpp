// Resident memory of a host that loads the SELVANE.vst3 bundle built in this tree (through JUCE's
// VST3 hosting, as tools/hostcheck does) and opens the plug-in's window. Needs a display:
//   xvfb-run -a build/release/bench/selvane_bench_editor_memory
//
// One run, in this order, each figure in MB (the counters):
//   aloneMB              the whole process with the processor alone (no editor opened yet)
//   open100MB            an editor open at 100 %, painted, above aloneMB
//   open100FileMB        the part of open100MB that is mapped from files: the plug-in's code and
//                        embedded picture bytes read so far, and the libraries the window loads
//   open200MB            the same editor resized by the host to 200 %, painted, above aloneMB
//   peakMB               the highest resident memory while opening and resizing, above aloneMB
//   closedMB             after the last editor closed, above aloneMB
//   closedFileMB         the part of closedMB mapped from files (as open100FileMB)
//   reopenClosedMB       after a second open and close, above aloneMB (nothing piles up)
//   firstOpenMs          opening the first editor until its window has its panel size
// Targets: open100MB at most 150; closedMB near closedFileMB (the memory the editor allocated
// is given back; mapped file pages stay until the system needs them); firstOpenMs under about
// 300.

#include "bench/GuiBenchMain.h"
#include "tools/hosting/HostWindow.h"
#include "tools/hosting/HostedBundle.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace
{

constexpr double megabyte = 1024.0 * 1024.0;

/** A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or 0. */
double statusKilobytes (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (field + ":", 0) == 0)
            return std::stod (line.substr (field.size() + 1));

    return 0.0;
}

double residentMegabytes() { return statusKilobytes ("VmRSS") / 1024.0; }
double fileBackedMegabytes() { return statusKilobytes ("RssFile") / 1024.0; }
double peakResidentMegabytes() { return statusKilobytes ("VmHWM") / 1024.0; }

/** Starts the peak (VmHWM) again from the current resident memory. */
void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

void pumpMessages (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool pumpUntil (const std::function<bool()>& done, double timeoutMs = 5000.0)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** The built bundle: SELVANE_BENCH_VST3_MODULE_DIR is its Contents/<arch> folder. */
juce::File builtBundle()
{
    return juce::File (SELVANE_BENCH_VST3_MODULE_DIR).getParentDirectory().getParentDirectory();
}

/** The plug-in's window open in a host window, sized by the plug-in and painted. */
class OpenView
{
public:
    explicit OpenView (juce::AudioPluginInstance& plugin)
        : start (juce::Time::getMillisecondCounterHiRes()),
          editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        window = std::make_unique<slvx4820::hosting::HostWindow> (*editor, juce::Rectangle<int> { 0, 0, 400, 300 });
        sized = pumpUntil ([this] { return editor->getWidth() == 1584 && editor->getHeight() == 840; });
        openMs = juce::Time::getMillisecondCounterHiRes() - start;
        pumpMessages (300); // the plug-in's first paint
    }

    ~OpenView()
    {
        window.reset();
        editor.reset();
        pumpMessages (200);
    }

    bool isOpen() const noexcept { return editor != nullptr && sized; }

    /** From asking the host for the view until the plug-in's window had its panel size. */
    double getOpenMs() const noexcept { return openMs; }

    /** Resizes the view as a host does when the user drags its window's corner. */
    bool resizeTo (int width, int height)
    {
        editor->setSize (width, height);
        return waitForSize (width, height);
    }

private:
    bool waitForSize (int width, int height)
    {
        const auto done = pumpUntil ([&] { return editor->getWidth() == width && editor->getHeight() == height; });
        pumpMessages (300); // the plug-in's first paint of the new size
        return done;
    }

    double start = 0.0, openMs = 0.0;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<slvx4820::hosting::HostWindow> window;
    bool sized = false;
};

void ResidentMemoryThroughTheBundle (benchmark::State& state)
{
    juce::String error;
    auto bundle = slvx4820::hosting::HostedBundle::load (builtBundle(), error);

    if (bundle == nullptr)
    {
        state.SkipWithError (("could not load the bundle: " + error).toRawUTF8());
        return;
    }

    auto& plugin = bundle->getInstance();
    plugin.prepareToPlay (48000.0, 512);
    pumpMessages (300);

    for (auto _ : state)
    {
        const auto alone = residentMegabytes();
        const auto fileBackedAlone = fileBackedMegabytes();
        resetPeakResident();

        double open100 = 0.0, fileBacked100 = 0.0, open200 = 0.0, firstOpenMs = 0.0;

        {
            OpenView view (plugin);
            firstOpenMs = view.getOpenMs();

            if (! view.isOpen())
            {
                state.SkipWithError ("the editor did not open at its panel size");
                return;
            }

            open100 = residentMegabytes();
            fileBacked100 = fileBackedMegabytes();

            if (! view.resizeTo (3168, 1680))
            {
                state.SkipWithError ("the editor did not take the 200 % size");
                return;
            }

            open200 = residentMegabytes();

            // Back to 100 %, so that the next open (the stored scale) starts there again.
            view.resizeTo (1584, 840);
        }

        const auto peak = peakResidentMegabytes();
        const auto closed = residentMegabytes();
        const auto fileBackedClosed = fileBackedMegabytes();

        {
            OpenView again (plugin);
        }

        const auto reopenClosed = residentMegabytes();

        state.counters["aloneMB"] = alone;
        state.counters["open100MB"] = open100 - alone;
        state.counters["open100FileMB"] = fileBacked100 - fileBackedAlone;
        state.counters["open200MB"] = open200 - alone;
        state.counters["peakMB"] = peak - alone;
        state.counters["closedMB"] = closed - alone;
        state.counters["closedFileMB"] = fileBackedClosed - fileBackedAlone;
        state.counters["reopenClosedMB"] = reopenClosed - alone;
        state.counters["firstOpenMs"] = firstOpenMs;
    }

    plugin.releaseResources();
}
BENCHMARK (ResidentMemoryThroughTheBundle)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
    return slvx4820::bench::runGuiBenchmarks (argc, argv);
}
