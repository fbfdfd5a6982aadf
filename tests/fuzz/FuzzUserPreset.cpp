// User preset loading: the input is written as a preset file into the user preset folder of a
// temporary home folder and loaded into a fresh processor.

#include "fuzz/FuzzSupport.h"

#include "plugin/UserPresetFiles.h"

#include <cmath>
#include <cstdint>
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

std::unique_ptr<SLVX4820AudioProcessor> makeSessionProcessor()
{
    auto processor = makeProcessor();

    for (const auto& [id, plain] : sessionSettings)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    return processor;
}

bool isSessionSetting (const juce::String& id)
{
    for (const auto& setting : sessionSettings)
        if (id == setting.first)
            return true;

    return false;
}

/** Saves what was loaded under another name and loads that into a fresh processor: it must
    arrive with the same preset values. */
void checkResaveLoadsTheSameValues (SLVX4820AudioProcessor& processor)
{
    juce::String error;
    check (processor.saveUserPreset ("resaved", error), "a loaded preset can be saved again");

    auto reloaded = makeSessionProcessor();
    check (reloaded->loadUserPreset (slvx4820::userPresetFolder().getChildFile ("resaved.slvx4820preset"), error),
           "the saved preset loads");

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        auto* other = reloaded->getValueTreeState().getParameter (ranged->getParameterID());
        check (std::abs (ranged->getValue() - other->getValue()) <= 1.0e-6f, "a resaved preset loads the same values");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuce();

    temporaryHome = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("slvx4820-fuzz-home-", {}, false);
    temporaryHome.createDirectory();
    std::atexit (removeTemporaryHome);

    ::setenv ("HOME", temporaryHome.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_DATA_HOME");
    check (slvx4820::userPresetFolder().createDirectory().wasOk(), "the preset folder can be made");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto file = slvx4820::userPresetFolder().getChildFile ("fuzz.slvx4820preset");
    check (file.replaceWithData (data, size), "the preset file can be written");

    auto processor = makeSessionProcessor();
    const auto before = normalisedValues (*processor);
    const auto stateBefore = stateOf (*processor);
    const auto generation = processor->getPresetStateGeneration();

    juce::String error;
    const auto loaded = processor->loadUserPreset (file, error);

    checkParametersInRange (*processor);
    checkHeaderIsValid (*processor);

    if (! loaded)
    {
        check (loadErrors.contains (error), "a failed load gives one of the fixed messages");
        check (normalisedValues (*processor) == before, "a failed load leaves the parameters alone");
        check (stateOf (*processor) == stateBefore, "a failed load leaves the whole state alone");
        check (processor->getPresetStateGeneration() == generation, "a failed load leaves the header alone");
    }
    else
    {
        check (error.isEmpty(), "a load that works gives no message");
        check (processor->getCurrentFactoryPresetIndex() == -1, "a user preset is current");
        check (processor->getCurrentUserPresetName().isNotEmpty(), "the loaded preset has a name");

        const auto after = normalisedValues (*processor);
        const auto& parameters = processor->getParameters();

        for (size_t i = 0; i < after.size(); ++i)
            if (isSessionSetting (dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i])->getParameterID()))
                check (after[i] == before[i], "a preset never changes the trims or the global bypass");

        checkStateRoundTrip (*processor);
        checkResaveLoadsTheSameValues (*processor);
    }

    checkProcessing (*processor);
    return 0;
}
