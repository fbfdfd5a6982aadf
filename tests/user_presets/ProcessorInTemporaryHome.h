#pragma once

#include "state/ProcessorStateFixture.h"
#include "user_presets/TemporaryHome.h"

#include <memory>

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
};

} // namespace slvx4820::test
