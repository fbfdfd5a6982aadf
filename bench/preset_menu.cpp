// The preset box with a large user preset library. Needs a display: run it as
//   xvfb-run -a build/release/bench/selvane_bench_preset_menu
// HOME points at a temporary folder whose preset folder holds 0, 20,000 or 60,000 preset files
// (the argument).
//
//   EditorOpen  the editor as a host opens it: constructed (which lists the presets and builds
//               the menu), put on the desktop and painted once
//   MenuOpen    a click on the preset box, with the editor open: the folder listed again, the
//               menu rebuilt, its window made and painted ("closeMs": closing it again)
//
// Target: with 20,000 files both within 300 ms of the figure with none.
#include "bench/GuiBenchSupport.h"
#include "plugin/UserPresetFiles.h"

#include <cstdlib>
#include <memory>

namespace
{

using namespace slvx4820::bench;

juce::File& temporaryHome()
{
    static juce::File folder;
    return folder;
}

/** Fills the preset folder with exactly count small preset files, named so that their listed
    order is their number. The folder is left alone when it already holds that many. */
void preparePresetFiles (int count)
{
    const auto folder = slvx4820::userPresetFolder();

    if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFiles) == count)
        return;

    folder.deleteRecursively();
    folder.createDirectory();

    for (int i = 1; i <= count; ++i)
    {
        const auto name = "User preset " + juce::String (i).paddedLeft ('0', 5);
        juce::FileOutputStream out (folder.getChildFile (name + slvx4820::userPresetFileExtension));
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SLVX4820Preset name=\"" << name
            << "\" schemaVersion=\"2\" pluginVersion=\"1.0.0\"><PARAMETERS><PARAM id=\"gate.thresholdDb\" value=\"-"
            << juce::String (i % 60) << "\"/></PARAMETERS></SLVX4820Preset>\n";
    }
}

juce::ComboBox* findPresetBox (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getName() == "Factory preset")
            return box;

        if (auto* box = findPresetBox (*child))
            return box;
    }

    return nullptr;
}

/** The open popup menu's window: a desktop window of JUCE's named "menu". */
juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->getName() == "menu" && window->isVisible())
            return window;

    return nullptr;
}

double millisecondsSince (double startMs)
{
    return juce::Time::getMillisecondCounterHiRes() - startMs;
}

void EditorOpen (benchmark::State& state)
{
    preparePresetFiles (static_cast<int> (state.range (0)));
    SLVX4820AudioProcessor processor;

    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto editor = std::make_unique<OpenEditor> (processor);
        state.SetIterationTime (millisecondsSince (start) * 0.001);

        editor.reset();
        dispatchPendingMessages();
    }
}

void MenuOpen (benchmark::State& state)
{
    preparePresetFiles (static_cast<int> (state.range (0)));
    SLVX4820AudioProcessor processor;
    OpenEditor editor (processor);
    dispatchPendingMessages();

    auto* box = findPresetBox (editor.component());

    if (box == nullptr)
    {
        state.SkipWithError ("no preset box");
        return;
    }

    double closeMs = 0.0;
    int menuRows = 0;

    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        box->showPopup();
        auto* menu = findMenuWindow();

        if (menu == nullptr)
        {
            state.SkipWithError ("the menu did not open");
            return;
        }

        if (auto* peer = menu->getPeer())
            peer->performAnyPendingRepaintsNow();

        state.SetIterationTime (millisecondsSince (start) * 0.001);
        menuRows = menu->getNumChildComponents();

        const auto closeStart = juce::Time::getMillisecondCounterHiRes();
        box->hidePopup();

        while (findMenuWindow() != nullptr || juce::Desktop::getInstance().getNumComponents() > 1)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                break;

        dispatchPendingMessages();
        closeMs += millisecondsSince (closeStart);
    }

    state.counters["closeMs"] = closeMs / static_cast<double> (state.iterations());
    state.counters["menuRows"] = menuRows;
}

} // namespace

BENCHMARK (EditorOpen)->Arg (0)->Arg (20000)->Arg (60000)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (MenuOpen)->Arg (0)->Arg (20000)->Arg (60000)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (1.0);

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/selvane-bench-home-XXXXXX";

    if (const auto* made = ::mkdtemp (pattern))
        temporaryHome() = juce::File (made);
    else
        return 2;

    // Before JUCE reads it: no benchmark touches the real preset folder.
    ::setenv ("HOME", temporaryHome().getFullPathName().toRawUTF8(), 1);

    const auto result = slvx4820::bench::runGuiBenchmarks (argc, argv);
    temporaryHome().deleteRecursively();
    return result;
}
