// Which folder entries the preset listing keeps, and their order: it reads the entry types the
// folder listing gives and follows links, so a link to a preset file is listed and a link to a
// folder is not; names sort ignoring case.
#include "plugin/UserPresetFiles.h"

#include "user_presets/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{

using slvx4820::test::TemporaryHome;

#if JUCE_LINUX || JUCE_BSD
TEST (UserPresetListingEntries, FollowsLinksKeepsPlainNamesAndMatchesTheExtensionExactly)
{
    TemporaryHome home;
    const auto folder = home.presetFolder();
    ASSERT_TRUE (folder.createDirectory());

    const auto elsewhere = home.get().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("target.slvx4820preset").replaceWithText ("<x/>"));

    ASSERT_TRUE (folder.getChildFile ("real.slvx4820preset").replaceWithText ("<x/>"));
    ASSERT_TRUE (folder.getChildFile ("Middle.slvx4820preset").replaceWithText ("<x/>"));
    ASSERT_TRUE (juce::File (folder.getFullPathName() + "/~tilde.slvx4820preset").replaceWithText ("<x/>"));
    ASSERT_TRUE (folder.getChildFile ("Upper.SLVX4820PRESET").replaceWithText ("<x/>"));
    ASSERT_TRUE (elsewhere.getChildFile ("target.slvx4820preset").createSymbolicLink (folder.getChildFile ("linked.slvx4820preset"), false));
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder.getChildFile ("folder link.slvx4820preset"), false));

    juce::StringArray names;

    for (const auto& file : slvx4820::findUserPresetFiles (folder))
    {
        names.add (file.getFileNameWithoutExtension());
        EXPECT_EQ (file.getParentDirectory(), folder) << file.getFullPathName();
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    }

    EXPECT_EQ (names, juce::StringArray ({ "linked", "Middle", "real", "~tilde" }));
}
#endif

} // namespace
