// A user preset without a name of its own shows its file name, cleaned as every other name is
// (control characters dropped, blanks trimmed), so that saving, restoring and saving the session
// again keeps it.
#include "user_presets/PresetFileFixture.h"

namespace
{

using namespace slvx4820::test;

struct FileNameCase
{
    const char* name;
    const char* fileName;
    const char* shownName;
};

std::ostream& operator<< (std::ostream& out, const FileNameCase& c) { return out << c.name; }

const FileNameCase fileNameCases[] {
    { "Blanks", "   ", "" },
    { "ControlCharacters", "\x01\x1f", "" },
    { "BlanksAndControlCharacters", " \t\x7f ", "" },
    { "ControlCharactersInAName", "\x02" "Bass Take\x03", "Bass Take" },
};

class PresetNamedAfterItsFile : public PresetFileFixture, public ::testing::WithParamInterface<FileNameCase>
{
};

TEST_P (PresetNamedAfterItsFile, ShowsTheCleanedFileNameThroughASaveAndRestore)
{
    randomiseSound (81);
    juce::String error;
    ASSERT_TRUE (proc.saveUserPreset ("Source", error));
    const auto text = presetFile ("Source").loadFileAsString().replace ("name=\"Source\" ", "");
    ASSERT_FALSE (text.contains ("name="));

    const auto file = writePresetBytes (GetParam().fileName, text.toStdString());
    ASSERT_EQ (file.getFileNameWithoutExtension(), juce::String (GetParam().fileName));
    ASSERT_TRUE (proc.loadUserPreset (file, error)) << error;
    EXPECT_EQ (proc.getCurrentUserPresetName(), GetParam().shownName);

    const auto saved = getState (proc);
    const auto restored = std::make_unique<SLVX4820AudioProcessor>();
    setState (*restored, saved);
    EXPECT_EQ (restored->getCurrentUserPresetName(), GetParam().shownName);
    EXPECT_EQ (getState (*restored), saved);
}

INSTANTIATE_TEST_SUITE_P (Files, PresetNamedAfterItsFile, ::testing::ValuesIn (fileNameCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
