/*
 * Checks which channel layouts the processor accepts and whether it notices its sidechain bus. A
 * table of layouts drives two tests: one asks whether a layout is supported, the other applies it
 * as a host would and looks at the layout that results. The remaining tests cover the default
 * buses and switch the sidechain on and off, through a whole layout and directly on the bus.
 * Layouts are built from function pointers inside the running test, so no channel set lives in the
 * stored parameters.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using Set = juce::AudioChannelSet;

// Channel sets are made when a test runs: gtest keeps its parameters alive for good, and JUCE's
// leak detector would report the sets they hold.
using MakeSet = juce::AudioChannelSet (*)();

// Wraps the call because a MakeSet takes no arguments. The set has as many channels as stereo but
// no left and right, so a check by channel count alone would wrongly accept it.
Set discreteTwo()
{
    return Set::discreteChannels (2);
}

//==============================================================================
// Layouts a host may ask for, each answered with a plain yes or no.
struct LayoutCase
{
    const char* description;
    // One entry for each bus in order: main input first, then the sidechain. Set::disabled stands
    // for a bus that exists but is off, whereas a missing entry means no such bus.
    std::vector<MakeSet> inputs;
    std::vector<MakeSet> outputs;
    bool accepted;
};

// gtest finds this by argument type, so it must stay in the same namespace as LayoutCase; without
// it a failure would print the parameter as raw bytes.
void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.description;
}

// Main input and output must match and be mono or stereo. The sidechain may be missing, off, mono
// or stereo, whatever the main width is.
const LayoutCase layoutCases[] = {
    { "mono", { &Set::mono, &Set::disabled }, { &Set::mono }, true },
    { "stereo", { &Set::stereo, &Set::disabled }, { &Set::stereo }, true },
    { "stereo_without_sidechain_bus", { &Set::stereo }, { &Set::stereo }, true },
    { "mono_to_stereo", { &Set::mono, &Set::disabled }, { &Set::stereo }, false },
    { "stereo_to_mono", { &Set::stereo, &Set::disabled }, { &Set::mono }, false },
    { "surround", { &Set::create5point1, &Set::disabled }, { &Set::create5point1 }, false },
    { "quad_main", { &Set::quadraphonic, &Set::disabled }, { &Set::quadraphonic }, false },
    { "discrete_two", { &discreteTwo, &Set::disabled }, { &discreteTwo }, false },
    { "mono_sidechain", { &Set::stereo, &Set::mono }, { &Set::stereo }, true },
    { "stereo_sidechain", { &Set::stereo, &Set::stereo }, { &Set::stereo }, true },
    { "stereo_sidechain_mono_main", { &Set::mono, &Set::stereo }, { &Set::mono }, true },
    { "quad_sidechain", { &Set::stereo, &Set::quadraphonic }, { &Set::stereo }, false },
    { "surround_sidechain", { &Set::mono, &Set::create5point1 }, { &Set::mono }, false },
    { "sidechain_with_mismatched_main", { &Set::mono, &Set::stereo }, { &Set::stereo }, false },
    { "main_buses_disabled", { &Set::disabled, &Set::disabled }, { &Set::disabled }, false },
    { "no_buses", {}, {}, false },
    { "no_outputs", { &Set::stereo, &Set::disabled }, {}, false },
    { "no_inputs", {}, { &Set::stereo }, false },
};

class BusLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
protected:
    static juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
    {
        juce::AudioProcessor::BusesLayout layout;

        for (auto make : c.inputs)
            layout.inputBuses.add (make());

        for (auto make : c.outputs)
            layout.outputBuses.add (make());

        return layout;
    }

    // gtest builds a new fixture for each test, so a layout applied in one case cannot leak into
    // the next.
    std::unique_ptr<SLVX4820AudioProcessor> processor = std::make_unique<SLVX4820AudioProcessor>();
};

// Asks without applying anything, so layouts with missing buses can be tried here as well.
TEST_P (BusLayoutTest, IsAnsweredYesOrNo)
{
    const auto& c = GetParam();
    EXPECT_EQ (processor->isBusesLayoutSupported (makeLayout (c)), c.accepted);
}

TEST_P (BusLayoutTest, HostRequestAppliesOnlyAcceptedLayouts)
{
    const auto& c = GetParam();

    // A host can only ask for layouts with the processor's own three buses.
    if (c.inputs.size() != 2 || c.outputs.size() != 1)
        return;

    // Must be read before the request, since a refused layout has to leave exactly this one in
    // place.
    const auto before = processor->getBusesLayout();
    const auto applied = processor->setBusesLayout (makeLayout (c));

    EXPECT_EQ (applied, c.accepted);
    EXPECT_TRUE (processor->getBusesLayout() == (c.accepted ? makeLayout (c) : before));
}

// The descriptions become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Layouts, BusLayoutTest, ::testing::ValuesIn (layoutCases),
                          [] (const auto& info) { return std::string (info.param.description); });

//==============================================================================
TEST (Buses, DefaultBusesAreStereoWithADisabledStereoSidechain)
{
    SLVX4820AudioProcessor processor;

    // Stops here on a wrong bus count, because the loop below asks for buses by index.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);

    struct Expected { bool isInput; int index; const char* name; bool enabled; };

    for (const auto& e : { Expected { true, 0, "Input", true }, Expected { false, 0, "Output", true },
                           Expected { true, 1, "Sidechain", false } })
    {
        const auto* bus = processor.getBus (e.isInput, e.index);
        ASSERT_NE (bus, nullptr) << e.name;
        EXPECT_EQ (bus->getName(), e.name);
        // The sidechain is off but still has stereo as its default layout, which is what it gets
        // when it is enabled without naming one.
        EXPECT_EQ (bus->getDefaultLayout(), Set::stereo()) << e.name;
        EXPECT_EQ (bus->isEnabled(), e.enabled) << e.name;
        EXPECT_EQ (bus->isEnabledByDefault(), e.enabled) << e.name;
    }
}

struct SidechainCase
{
    const char* description;
    MakeSet sidechain;
    bool expected;
};

void PrintTo (const SidechainCase& c, std::ostream* os)
{
    *os << c.description;
}

class SidechainBusTest : public ::testing::TestWithParam<SidechainCase>
{
};

// Goes from the default state to the host's layout and back to a disabled sidechain on one
// processor, so a state remembered from the previous layout would be caught.
TEST_P (SidechainBusTest, FollowsTheHostsLayout)
{
    const auto& c = GetParam();
    SLVX4820AudioProcessor processor;
    // A new processor has its sidechain off, so the later result must come from the layout set
    // below.
    EXPECT_FALSE (processor.hasExternalSidechainBus());

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { Set::stereo(), c.sidechain() };
    layout.outputBuses = { Set::stereo() };
    ASSERT_TRUE (processor.setBusesLayout (layout));
    EXPECT_EQ (processor.hasExternalSidechainBus(), c.expected);

    // Turning the sidechain off again.
    layout.inputBuses.set (1, Set::disabled());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    EXPECT_FALSE (processor.hasExternalSidechainBus());
}

// The disabled case shows that a sidechain bus that merely exists in the layout does not count as
// an external sidechain.
INSTANTIATE_TEST_SUITE_P (Sidechain, SidechainBusTest,
                          ::testing::Values (SidechainCase { "disabled", &Set::disabled, false },
                                             SidechainCase { "mono", &Set::mono, true },
                                             SidechainCase { "stereo", &Set::stereo, true }),
                          [] (const auto& info) { return std::string (info.param.description); });

// Switches the bus itself instead of passing a whole layout, so the processor must not depend on
// setBusesLayout being called to notice the change.
TEST (Buses, EnablingTheSidechainBusDirectlyIsSeen)
{
    SLVX4820AudioProcessor processor;
    auto* sidechain = processor.getBus (true, 1);
    ASSERT_NE (sidechain, nullptr);

    ASSERT_TRUE (sidechain->enable());
    EXPECT_TRUE (processor.hasExternalSidechainBus());
    // Two main channels plus the sidechain's default two.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 4);

    ASSERT_TRUE (sidechain->enable (false));
    EXPECT_FALSE (processor.hasExternalSidechainBus());
}

} // namespace
