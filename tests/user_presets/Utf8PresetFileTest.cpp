// User preset files whose bytes are not UTF-8: every form that RFC 3629 does not allow, in a
// tag, an attribute value, text and after the root element of a real preset file, and the two
// documents that once hung and crashed the plug-in. Each fails to load with "Could not read the
// preset file." and changes nothing; the same file with well-formed UTF-8 in place of the fault
// loads as the preset it is.
#include "support/InvalidUtf8.h"
#include "user_presets/PresetFileFixture.h"

#include <string>

namespace
{

using namespace slvx4820::test;

class Utf8PresetFile : public PresetFileFixture, public ::testing::WithParamInterface<Utf8Case>
{
};

TEST_P (Utf8PresetFile, IsRefusedUnlessItIsUtf8)
{
    randomiseSound (71);
    juce::String error;
    ASSERT_TRUE (proc.saveUserPreset ("Other", error));
    const auto otherValues = allPlainValues (proc);
    const auto otherSound = presetFile ("Other").loadFileAsString().toStdString();
    ASSERT_NE (otherSound.find ("<PARAMETERS>"), std::string::npos);

    randomiseSound (72);
    const auto before = getState (proc);
    const auto generation = proc.getPresetStateGeneration();

    const auto file = writePresetBytes ("Hostile", GetParam().make (otherSound));
    const auto loaded = proc.loadUserPreset (file, error);

    if (GetParam().valid)
    {
        ASSERT_TRUE (loaded) << error;
        EXPECT_EQ (proc.getCurrentUserPresetName(), "Other");

        const auto ids = parameterIds (proc);
        const auto values = allPlainValues (proc);
        const juce::StringArray protectedIds { "input.trimDb", "output.trimDb", "global.bypass" };

        for (size_t i = 0; i < values.size(); ++i)
            if (! protectedIds.contains (ids[static_cast<int> (i)]))
                EXPECT_EQ (values[i], otherValues[i]) << ids[static_cast<int> (i)];
    }
    else
    {
        EXPECT_FALSE (loaded);
        EXPECT_EQ (error, "Could not read the preset file.");
        EXPECT_EQ (getState (proc), before) << "refused, nothing changed";
        EXPECT_EQ (proc.getPresetStateGeneration(), generation);
    }

    expectAudioFinite();
}

INSTANTIATE_TEST_SUITE_P (Files, Utf8PresetFile, ::testing::ValuesIn (utf8Cases ("<SLVX4820Preset name=\"x\" schemaVersion=\"2\">", "</SLVX4820Preset>")),
                          [] (const auto& info) { return info.param.name; });

} // namespace
