// The frequency each input filter comes back at when its button switches it on: 80 Hz for the
// high-pass and 12 kHz for the low-pass in a fresh row, otherwise the last frequency the row saw
// for that filter, never the other filter's.

#include "WorkspaceTestSupport.h"

#include "ui/workspace/InputFilterControls.h"

#include <vector>

namespace
{

using slvx4820::test::findNamed;
using slvx4820::ui::InputFilterControls;
namespace gui = slvx4820::test::gui;

struct Filter
{
    const char* parameterId;
    const char* buttonName;
    const char* onText;
};

const Filter filters[] { { "input.hpfHz", "Expanded HPF enabled", "HPF ON" },
                         { "input.lpfHz", "Expanded LPF enabled", "LPF ON" } };

struct RecallCase
{
    const char* name;
    int filter;                   // 0 HPF, 1 LPF: the filter the host moves, then switches off
    std::vector<float> hostHz;    // frequencies the row sees for it, in this order
    float recalledHz;             // where its button switches it back on
    const char* shown;            // and what its field shows then
    float otherRecalledHz;        // where the other filter's button switches that one on
};

void PrintTo (const RecallCase& c, std::ostream* os) { *os << c.name; }

class InputFilterRecall : public slvx4820::test::ProcessorFixture,
                          public ::testing::WithParamInterface<RecallCase>
{
protected:
    InputFilterRecall() { row.setBounds (0, 0, 939, 44); }

    slvx4820::ui::VintageFonts fonts;
    InputFilterControls row { *processor, fonts };
};

TEST_P (InputFilterRecall, TheButtonSwitchesEachFilterOnAtItsOwnLastFrequency)
{
    const auto& c = GetParam();
    const auto& moved = filters[c.filter];
    const auto& other = filters[1 - c.filter];

    for (auto hz : c.hostHz)
    {
        setFromHost (moved.parameterId, hz);
        row.refresh();
    }

    setFromHost (moved.parameterId, 0.0f);
    row.refresh();
    ASSERT_FLOAT_EQ (plain (other.parameterId), 0.0f) << "both filters start off";

    auto& movedButton = findNamed<juce::Button> (row, moved.buttonName);
    gui::clickButton (movedButton);
    EXPECT_FLOAT_EQ (plain (moved.parameterId), c.recalledHz);
    EXPECT_EQ (row.frequencyLabel (c.filter).getText(), juce::String (c.shown));
    EXPECT_EQ (movedButton.getButtonText(), juce::String (moved.onText));
    EXPECT_TRUE (movedButton.getToggleState());

    gui::clickButton (findNamed<juce::Button> (row, other.buttonName));
    EXPECT_FLOAT_EQ (plain (other.parameterId), c.otherRecalledHz);
    EXPECT_FLOAT_EQ (plain (moved.parameterId), c.recalledHz) << "switching the other filter leaves this one";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, InputFilterRecall,
    ::testing::Values (RecallCase { "hpf_in_a_fresh_row", 0, {}, 80.0f, "80 Hz", 12000.0f },
                       RecallCase { "lpf_in_a_fresh_row", 1, {}, 12000.0f, "12.0 kHz", 80.0f },
                       RecallCase { "hpf_after_the_host_set_250_Hz", 0, { 250.0f }, 250.0f, "250 Hz", 12000.0f },
                       RecallCase { "lpf_after_the_host_set_6_kHz", 1, { 6000.0f }, 6000.0f, "6.00 kHz", 80.0f },
                       RecallCase { "lpf_keeps_the_last_of_several", 1, { 4000.0f, 15000.0f }, 15000.0f, "15.0 kHz", 80.0f },
                       RecallCase { "hpf_keeps_the_last_of_several", 0, { 300.0f, 45.0f }, 45.0f, "45 Hz", 12000.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
