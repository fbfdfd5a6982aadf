// User preset loading: the input is written as a preset file into the user preset folder of a
// temporary home folder and loaded into a processor in a known start state (a fresh processor's
// parameters with the session settings below).

#include "fuzz/FuzzSupport.h"

#include "plugin/UserPresetFiles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace selvane::fuzz;

// The settings that belong to the session, not to a preset, set away from their defaults so
// that a load that touched them would show.
constexpr std::pair<const char*, float> sessionSettings[] { { "input.trimDb", 3.5f }, { "output.trimDb", -6.2f },
                                                             { "global.bypass", 1.0f } };

const juce::StringArray loadErrors { "Preset file not found.", "Could not read the preset file.",
                                     "Not a SELVANE-compatible preset file.", "Preset file has an invalid schema version.",
                                     "Preset file is missing parameter data." };

juce::File temporaryHome;

void removeTemporaryHome()
{
    temporaryHome.deleteRecursively();
}

ReusedProcessor* run = nullptr;
CheckedStates* checkedStates = nullptr;

void applySessionSettings (SLVX4820AudioProcessor& processor)
{
    for (const auto& [id, plain] : sessionSettings)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
}

/** The one preset file every input is written to: the same file, overwritten in place. */
juce::File presetFile()
{
    return slvx4820::userPresetFolder().getChildFile ("fuzz.slvx4820preset");
}

// Written with the C library: JUCE's file streams sync every write to the disk, which would
// cost more than the whole load.
void writePresetFile (const std::uint8_t* data, size_t size)
{
    auto* file = std::fopen (presetFile().getFullPathName().toRawUTF8(), "wb");
    check (file != nullptr, "the preset file can be opened");
    const auto written = std::fwrite (data, 1, size, file);
    check (std::fclose (file) == 0 && written == size, "the preset file can be written");
}

bool isSessionSetting (const juce::String& id)
{
    for (const auto& setting : sessionSettings)
        if (id == setting.first)
            return true;

    return false;
}

/** Saves what was loaded under another name and loads that into the processor back in its
    start state: it must arrive with the same preset values. */
void checkResaveLoadsTheSameValues (SLVX4820AudioProcessor& processor)
{
    juce::String error;
    check (processor.saveUserPreset ("resaved", error), "a loaded preset can be saved again");
    const auto loaded = normalisedValues (processor);

    run->restart();
    check (processor.loadUserPreset (slvx4820::userPresetFolder().getChildFile ("resaved.slvx4820preset"), error),
           "the saved preset loads");
    const auto reloaded = normalisedValues (processor);

    for (size_t i = 0; i < loaded.size(); ++i)
        check (std::abs (reloaded[i] - loaded[i]) <= 1.0e-6f, "a resaved preset loads the same values");
}

void setUpTarget()
{
    // On a memory file system where there is one: saving a preset syncs the file to the disk.
    const juce::File memoryFolder ("/dev/shm");
    const auto scratch = memoryFolder.isDirectory() && memoryFolder.hasWriteAccess()
                             ? memoryFolder
                             : juce::File::getSpecialLocation (juce::File::tempDirectory);
    temporaryHome = scratch.getNonexistentChildFile ("slvx4820-fuzz-home-", {}, false);
    temporaryHome.createDirectory();
    std::atexit (removeTemporaryHome);

    ::setenv ("HOME", temporaryHome.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_DATA_HOME");
    check (slvx4820::userPresetFolder().createDirectory().wasOk(), "the preset folder can be made");

    run = new ReusedProcessor (applySessionSettings); // both kept for the life of the process
    checkedStates = new CheckedStates();

    // A failed load leaves the start state as it is, so its processing is checked once, here,
    // rather than for every failed load.
    prepareForProcessing (run->get());
    checkProcessing (run->get());
    run->restart();
}

void testOneInput (const std::uint8_t* data, size_t size)
{
    writePresetFile (data, size);

    auto& processor = run->get();
    const auto& before = run->getStartValues();
    const auto generation = processor.getPresetStateGeneration();

    juce::String error;
    const auto loaded = processor.loadUserPreset (presetFile(), error);

    run->checkParametersInRange();
    checkHeaderIsValid (processor);

    if (! loaded)
    {
        check (loadErrors.contains (error), "a failed load gives one of the fixed messages");
        run->checkUnchanged ("a failed load leaves the parameters and the preset header alone");
        check (processor.getPresetStateGeneration() == generation, "a failed load leaves the header alone");
        return;
    }

    check (error.isEmpty(), "a load that works gives no message");
    check (processor.getCurrentFactoryPresetIndex() == -1, "a user preset is current");
    check (processor.getCurrentUserPresetName().isNotEmpty(), "the loaded preset has a name");

    const auto after = normalisedValues (processor);
    const auto& parameters = processor.getParameters();

    for (size_t i = 0; i < after.size(); ++i)
        if (isSessionSetting (dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i])->getParameterID()))
            check (after[i] == before[i], "a preset never changes the trims or the global bypass");

    if (const auto saved = stateOf (processor); checkedStates->isNew (saved))
    {
        checkStateRoundTrip (*run, saved);
        checkResaveLoadsTheSameValues (processor);
        prepareForProcessing (processor);
        checkProcessing (processor);
    }

    run->restart();
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return initialiseStateTarget (setUpTarget);
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    return runStateInput (testOneInput, data, size);
}
