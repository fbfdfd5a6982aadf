#pragma once

#include "user_presets/ProcessorInTemporaryHome.h"

#include <cmath>
#include <string>

namespace slvx4820::test
{

/** A processor in a temporary home, with preset files written byte for byte. */
class PresetFileFixture : public ::testing::Test, public ProcessorInTemporaryHome
{
protected:
    juce::File presetFile (const juce::String& fileName) const
    {
        return home.presetFolder().getChildFile (fileName + ".slvx4820preset");
    }

    /** Writes bytes, which need not be text, as the preset file fileName (without extension). */
    juce::File writePresetBytes (const juce::String& fileName, const std::string& bytes) const
    {
        const auto file = presetFile (fileName);
        EXPECT_TRUE (home.presetFolder().createDirectory());
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    }

    // A block of a sine through the prepared processor comes out finite.
    void expectAudioFinite()
    {
        constexpr int blockSize = 512;
        proc.setRateAndBufferSizeDetails (48000.0, blockSize);
        proc.prepareToPlay (48000.0, blockSize);

        juce::AudioBuffer<float> block (proc.getTotalNumInputChannels(), blockSize);

        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));

        juce::MidiBuffer midi;
        proc.processBlock (block, midi);

        for (int c = 0; c < proc.getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (c, i)));
    }
};

} // namespace slvx4820::test
