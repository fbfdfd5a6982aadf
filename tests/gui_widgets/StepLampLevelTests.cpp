// Each gain-reduction step lamp against its own on and off levels: it lights at its level, holds
// for five further meter ticks, stays lit while the reduction lies between its off and on
// levels, and goes out below the off level. Checked on the lamp state and on both painted forms.

#include "gui_support/GuiTestSupport.h"
#include "ui/style/Palette.h"
#include "ui/widgets/GrStepLamps.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

namespace gui = slvx4820::test::gui;
namespace palette = slvx4820::ui::palette;
using slvx4820::ui::GrStepLamps;

struct LampLevels
{
    const char* name;
    int lamp;       // 0, 1, 2: the "1", "3" and "6" lamp
    float onDb;     // lights at this reduction or more
    float offDb;    // may go out below this once held
    juce::Colour colour;
    float glowCoreX; // left of the 5 px core disc in the glow form (y 9.5)
    float lampX;     // left of the 9 px lamp in the full form (y 22.5)
};

void PrintTo (const LampLevels& c, std::ostream* os) { *os << c.name; }

/** One call of the meter tick and what the lamp under test must show after it. */
struct Step
{
    float db;
    bool lit;
};

/** The tick series every lamp goes through, from its own levels: just below the on level,
    the on level, five calls held at the off level, ten more there (between off and on the lamp
    stays lit as long as the reduction stays), just below the off level; then lit again and
    dropped to nothing: it holds for five calls and goes out on the sixth. */
std::vector<Step> seriesFor (const LampLevels& levels)
{
    std::vector<Step> steps { { levels.onDb - 0.01f, false }, { levels.onDb, true } };

    for (int i = 0; i < 15; ++i)
        steps.push_back ({ levels.offDb, true });

    steps.push_back ({ levels.offDb - 0.01f, false });
    steps.push_back ({ levels.onDb + 0.5f, true });

    for (int i = 0; i < 5; ++i)
        steps.push_back ({ 0.0f, true });

    steps.push_back ({ 0.0f, false });
    return steps;
}

class StepLampLevels : public ::testing::TestWithParam<LampLevels>
{
};

TEST_P (StepLampLevels, LightAtTheOnLevelAndGoOutBelowTheOffLevelAfterTheHold)
{
    const auto& levels = GetParam();

    GrStepLamps glow (nullptr);
    glow.lampsOnly = true;
    glow.setBounds (0, 0, 66, 24);

    GrStepLamps full (nullptr);
    full.setBounds (0, 0, 104, 52);

    const auto steps = seriesFor (levels);

    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE ("call " + std::to_string (i + 1) + " at " + std::to_string (steps[i].db) + " dB");
        glow.setGainReductionDb (steps[i].db, true);
        full.setGainReductionDb (steps[i].db, true);

        EXPECT_EQ (glow.isLampLit (levels.lamp), steps[i].lit);

        // Glow form, as the panel draws it over its art: the core disc in the lamp's colour, or nothing.
        const auto core = gui::renderComponent (glow).getPixelAt (juce::roundToInt (levels.glowCoreX + 2.5f), 12);

        if (steps[i].lit)
            EXPECT_EQ (core, levels.colour.brighter (0.35f));
        else
            EXPECT_EQ (core.getAlpha(), 0);

        // Full form: the lamp's body glows in its colour when lit and is a dark bead otherwise.
        const auto bead = gui::renderComponent (full).getPixelAt (juce::roundToInt (levels.lampX + 4.5f), 27);
        const auto colourDistance = std::abs (bead.getHue() - levels.colour.getHue());

        if (steps[i].lit)
        {
            EXPECT_GT (bead.getBrightness(), 0.6f) << bead.toDisplayString (true);
            EXPECT_LT (std::min (colourDistance, 1.0f - colourDistance), 0.05f) << bead.toDisplayString (true);
        }
        else
        {
            EXPECT_LT (bead.getBrightness(), 0.45f) << bead.toDisplayString (true);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Lamps, StepLampLevels,
                          ::testing::Values (LampLevels { "lamp_1dB", 0, 1.0f, 0.6f, palette::lampAmber, 13.5f, 25.5f },
                                             LampLevels { "lamp_3dB", 1, 3.0f, 2.6f, palette::lampAmber, 31.5f, 47.5f },
                                             LampLevels { "lamp_6dB", 2, 6.0f, 5.6f, palette::clipRed, 49.5f, 69.5f }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
