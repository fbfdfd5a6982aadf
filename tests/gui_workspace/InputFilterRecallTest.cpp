// What belongs to each of the two input filters in the EQ workspace's filter row, the high-pass
// and the low-pass side by side: the frequency its button switches it on at (80 Hz and 12 kHz in
// a fresh row, otherwise the last frequency the row saw for that filter, never the other
// filter's), and the range its field takes and names.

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

class FilterRow : public slvx4820::test::ProcessorFixture
{
protected:
    FilterRow() { row.setBounds (0, 0, 939, 44); }

    slvx4820::ui::VintageFonts fonts;
    InputFilterControls row { *processor, fonts };
};

class InputFilterRecall : public FilterRow,
                          public ::testing::WithParamInterface<RecallCase>
{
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

//==============================================================================
struct FilterRange
{
    int filter;
    const char* title;      // of its frequency field
    const char* rangeText;  // as its field's tooltip names it
    float lowestHz, highestHz;
};

TEST_F (FilterRow, EachFrequencyFieldTakesAndNamesItsOwnFiltersRange)
{
    const FilterRange ranges[] { { 0, "HPF frequency", "20-400 Hz.", 20.0f, 400.0f },
                                 { 1, "LPF frequency", "3-20 kHz.", 3000.0f, 20000.0f } };

    for (const auto& range : ranges)
    {
        SCOPED_TRACE (range.title);
        auto& field = row.frequencyLabel (range.filter);
        EXPECT_EQ (field.getTitle(), juce::String (range.title));
        EXPECT_TRUE (field.getTooltip().contains (range.rangeText)) << field.getTooltip();

        // Typed values outside the range are brought to its nearer end.
        for (const auto& [typed, expected] : { std::pair { "5", range.lowestHz }, std::pair { "50k", range.highestHz } })
        {
            float hz = -1.0f;
            EXPECT_TRUE (InputFilterControls::parseFrequency (typed, range.filter, hz)) << typed;
            EXPECT_FLOAT_EQ (hz, expected) << typed;
        }
    }
}

} // namespace
