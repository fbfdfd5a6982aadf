// What the level bars draw: each column its own level, from the bottom up to the level, in the
// segment colours, with the dim hold marker above a falling bar.

#include "gui_widgets/LevelBarsProbe.h"
#include "ui/widgets/LevelBars.h"

#include <vector>

namespace
{

namespace gui = slvx4820::test::gui;
namespace probe = slvx4820::test::levelbars;
using slvx4820::ui::detail::LevelBars;

struct BarsCase
{
    const char* name;
    std::array<float, 4> peakDb; // one tick at these levels (input left, input right, output left, output right)
    int quietTicks;              // then this many ticks at the floor
};

void PrintTo (const BarsCase& c, std::ostream* os) { *os << c.name; }

class LevelBarsPaint : public ::testing::TestWithParam<BarsCase>
{
};

TEST_P (LevelBarsPaint, EachColumnShowsItsOwnLevelAndHold)
{
    const auto& c = GetParam();

    LevelBars allLit;
    allLit.setBounds (0, 0, 80, 248);
    allLit.advance ({ 24.0f, 24.0f, 24.0f, 24.0f });

    LevelBars bars;
    bars.setBounds (0, 0, 80, 248);
    bars.advance (c.peakDb);

    for (int i = 0; i < c.quietTicks; ++i)
        bars.advance ({ -120.0f, -120.0f, -120.0f, -120.0f });

    // The bar falls 1.1 dB per tick, its hold marker 0.4 dB per tick.
    std::array<float, 4> levels {}, holds {};

    for (size_t k = 0; k < 4; ++k)
    {
        levels[k] = std::max (-120.0f, c.peakDb[k] - 1.1f * static_cast<float> (c.quietTicks));
        holds[k] = std::max (-120.0f, c.peakDb[k] - 0.4f * static_cast<float> (c.quietTicks));
        EXPECT_NEAR (bars.getState().levelDb[k], levels[k], 1.0e-3f) << probe::columnNames[k];
        EXPECT_NEAR (bars.getState().holdDb[k], holds[k], 1.0e-3f) << probe::columnNames[k];
    }

    juce::Image picture;
    gui::saveScreenshot (bars, juce::String ("level_bars_") + c.name, &picture);
    probe::expectBarsShow (picture, levels, holds, gui::renderComponent (allLit));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, LevelBarsPaint,
    ::testing::Values (BarsCase { "four_different_levels", { -1.0f, -13.3f, -31.2f, 3.0f }, 0 },
                       BarsCase { "only_the_left_input", { -6.0f, -120.0f, -120.0f, -120.0f }, 0 },
                       BarsCase { "only_the_right_output", { -120.0f, -120.0f, -120.0f, -0.4f }, 0 },
                       BarsCase { "holds_above_falling_bars", { -3.3f, -8.9f, -19.6f, -48.2f }, 10 },
                       BarsCase { "hold_in_the_top_segment", { 1.2f, -120.0f, -120.0f, -120.0f }, 2 }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
