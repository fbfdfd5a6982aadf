#include "state/ProcessorStateFixture.h"

#include <optional>
#include <string>

namespace
{

using slvx4820::test::ProcessorStateTest;

//==============================================================================
// A state whose three parameter trees and headers all differ: the live parameters and the root
// header (factory preset 7, modified), side A (preset 5) and side B (preset 3), each with its
// own "Compressor Makeup". The A/B flag decides which side the root header and the live
// parameters belong to, and so which side a switch brings back.
juce::String stateWithActiveFlag (const std::optional<juce::String>& snapshotAActive)
{
    const auto parameters = [] (int makeupDb)
    {
        return "<PARAMETERS><PARAM id=\"comp.makeupDb\" value=\"" + juce::String (makeupDb) + "\"/></PARAMETERS>";
    };

    const auto flag = snapshotAActive ? " snapshotAActive=\"" + *snapshotAActive + "\"" : juce::String();

    return "<SLVX4820State schemaVersion=\"2\" factoryPresetBank=\"mirvo-proposals-v2\" factoryPresetIndex=\"7\""
           " factoryPresetDirty=\"1\" userPresetName=\"\"" + flag + ">"
         + parameters (7)
         + "<SnapshotA factoryPresetBank=\"mirvo-proposals-v2\" factoryPresetIndex=\"5\" factoryPresetDirty=\"0\" userPresetName=\"\">"
         + parameters (5) + "</SnapshotA>"
         + "<SnapshotB factoryPresetBank=\"mirvo-proposals-v2\" factoryPresetIndex=\"3\" factoryPresetDirty=\"0\" userPresetName=\"\">"
         + parameters (3) + "</SnapshotB>"
         + "</SLVX4820State>";
}

struct ActiveSideCase
{
    const char* name;
    std::optional<juce::String> flag; // none: the attribute is missing
    bool aActive;
};

// The flag is written as 1 or 0; a state without it was written with A active.
const ActiveSideCase activeSideCases[] = {
    { "Missing", std::nullopt, true },
    { "One", juce::String ("1"), true },
    { "Zero", juce::String ("0"), false },
    { "True", juce::String ("true"), true },
    { "False", juce::String ("false"), false },
};

std::ostream& operator<< (std::ostream& out, const ActiveSideCase& c) { return out << c.name; }

class ActiveSnapshotSide : public ProcessorStateTest, public ::testing::WithParamInterface<ActiveSideCase>
{
};

TEST_P (ActiveSnapshotSide, RestoresOnTheFlaggedSideAndSwitchesToTheOther)
{
    const auto& c = GetParam();

    // Start on B, so that a restore that kept the side it found would show.
    proc.toggleAB();
    ASSERT_FALSE (proc.isSnapshotAActive());

    setState (proc, wrap (stateWithActiveFlag (c.flag)));

    // The live parameters and the root header belong to the active side, whichever it is.
    EXPECT_EQ (proc.isSnapshotAActive(), c.aActive);
    EXPECT_EQ (plain (proc, "comp.makeupDb"), 7.0f);
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), 7);
    EXPECT_TRUE (proc.isFactoryPresetDirty());

    // A switch brings the other side's slot.
    proc.toggleAB();
    EXPECT_EQ (proc.isSnapshotAActive(), ! c.aActive);
    EXPECT_EQ (plain (proc, "comp.makeupDb"), c.aActive ? 3.0f : 5.0f);
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), c.aActive ? 3 : 5);
    EXPECT_FALSE (proc.isFactoryPresetDirty());

    // And back: the side the state was restored on, with its header.
    proc.toggleAB();
    EXPECT_EQ (proc.isSnapshotAActive(), c.aActive);
    EXPECT_EQ (plain (proc, "comp.makeupDb"), 7.0f);
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), 7);
    EXPECT_TRUE (proc.isFactoryPresetDirty());
}

INSTANTIATE_TEST_SUITE_P (Flags, ActiveSnapshotSide, ::testing::ValuesIn (activeSideCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
