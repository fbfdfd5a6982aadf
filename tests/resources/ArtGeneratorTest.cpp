#include "SLVX4820UiAssets.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
/** The art generator of this build tree (built before the images it draws are embedded). */
juce::File artGenerator()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile ("tools")
        .getChildFile ("artgen")
        .getChildFile ("selvane_artgen");
}

/** Runs the generator for a few images into a fresh folder; returns its exit code. */
int runGenerator (const juce::File& folder, const juce::StringArray& images, juce::String& output)
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { artGenerator().getFullPathName(), folder.getFullPathName(), "--only",
                                             images.joinIntoString (",") }))
        return -1;

    output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    return (int) process.getExitCode();
}

TEST (ArtGenerator, RedrawsEmbeddedImagesByteForByte)
{
    ASSERT_TRUE (artGenerator().existsAsFile()) << artGenerator().getFullPathName();

    // One image of every kind the generator draws: panel, knob families with and without
    // lamps, needle, toggle, switch, and the workspace's opaque art.
    const juce::StringArray sample { "panel_3d.png",         "knob_input_trim_db.png",   "knob_sat_drive_db.png",
                                     "knob_gate_hold_ms.png", "meter_gr_needle.png",      "button_polarity_on.png",
                                     "button_eq_mode_1.png",  "eq_workspace_mode_2.png",  "eq_workspace_in_pressed.png" };

    juce::TemporaryFile folder;
    juce::String output;
    ASSERT_EQ (runGenerator (folder.getFile(), sample, output), 0) << output;

    for (auto& fileName : sample)
    {
        const auto resourceName = fileName.replace (".png", "_png");
        int size = 0;
        const auto* embedded = SLVX4820UiAssets::getNamedResource (resourceName.toRawUTF8(), size);
        ASSERT_NE (embedded, nullptr) << resourceName;

        juce::MemoryBlock redrawn;
        ASSERT_TRUE (folder.getFile().getChildFile (fileName).loadFileAsData (redrawn)) << fileName;
        EXPECT_TRUE (redrawn.matches (embedded, (size_t) size)) << fileName << " differs from the build's run";
    }

    folder.getFile().deleteRecursively();
}

TEST (ArtGenerator, RefusesUnknownImageNames)
{
    ASSERT_TRUE (artGenerator().existsAsFile());

    juce::TemporaryFile folder;
    juce::String output;
    EXPECT_EQ (runGenerator (folder.getFile(), { "panel_3d_png" }, output), 2);
    EXPECT_TRUE (output.contains ("not an editor image"));
    folder.getFile().deleteRecursively();
}

} // namespace
