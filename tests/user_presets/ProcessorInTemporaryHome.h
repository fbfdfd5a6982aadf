#pragma once

#include "state/ProcessorStateFixture.h"
#include "user_presets/TemporaryHome.h"

#include <memory>
#include <random>

namespace slvx4820::test
{

/** A processor whose home folder is a fresh temporary one, and preset files written into its
    preset folder as they stand. */
class ProcessorInTemporaryHome : protected ProcessorAccess
{
public:
    // HOME must point at the temporary folder before the processor looks anything up.
    TemporaryHome home;
    std::unique_ptr<SLVX4820AudioProcessor> processor = std::make_unique<SLVX4820AudioProcessor>();
    SLVX4820AudioProcessor& proc = *processor;

    /** Writes text as the preset file fileName (without extension); an empty file on failure. */
    juce::File writePresetFile (const juce::String& fileName, const juce::String& text) const
    {
        const auto file = home.presetFolder().getChildFile (fileName + ".slvx4820preset");

        if (! home.presetFolder().createDirectory() || ! file.replaceWithText (text))
            return {};

        return file;
    }

    /** Every parameter to a random position, as host automation would. */
    void randomiseSound (unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> position (0.0f, 1.0f);

        for (auto* parameter : proc.getParameters())
            parameter->setValueNotifyingHost (position (random));
    }
};

} // namespace slvx4820::test
