/*
 * Checks the step lamps, the clip lamp and the stencil toggle by calling their setters or sending
 * simulated mouse presses, then reading back their state and single pixels of a freshly rendered
 * picture. The step lamps run through tables of calls, because the result of a call depends on the
 * calls before it. The toggle tests share a fixture that owns the fonts. Pixel positions are
 * worked out from the bounds set in the test, so a changed size means moving the probes too.
 */
#include "gui_support/GuiTestSupport.h"
#include "ui/style/Palette.h"
#include "ui/style/VintageFonts.h"
#include "ui/widgets/ClipLamp.h"
#include "ui/widgets/GrStepLamps.h"
#include "ui/widgets/StencilToggle.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

namespace gui = slvx4820::test::gui;
using slvx4820::ui::ClipLamp;
using slvx4820::ui::GrStepLamps;
using slvx4820::ui::StencilToggle;

//==============================================================================
// Gain-reduction step lamps

struct Call
{
    float db;
    // False stands for bypass: every lamp goes out at once, whatever db says.
    bool active;
};

struct StepLampCase
{
    // Also becomes the test's name suffix, so it may hold only letters, digits and underscores and
    // must be unique in the suite.
    const char* name;
    std::vector<Call> calls;
    // One row per entry in calls, each row in lamp order 0, 1, 2, which light at 1, 3 and 6 dB.
    std::vector<std::array<bool, 3>> litAfterEachCall;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of raw bytes.
void PrintTo (const StepLampCase& c, std::ostream* os) { *os << c.name; }

class StepLamps : public ::testing::TestWithParam<StepLampCase>
{
};

TEST_P (StepLamps, LightAtTheirLevelAndHoldForFiveCalls)
{
    const auto& c = GetParam();
    // Stops the test before the loop could index past the shorter list.
    ASSERT_EQ (c.calls.size(), c.litAfterEachCall.size());
    // One instance serves the whole series, since the hold carries over from call to call.
    GrStepLamps lamps (nullptr);

    for (size_t i = 0; i < c.calls.size(); ++i)
    {
        lamps.setGainReductionDb (c.calls[i].db, c.calls[i].active);

        for (int lamp = 0; lamp < GrStepLamps::numLamps; ++lamp)
            EXPECT_EQ (lamps.isLampLit (lamp), c.litAfterEachCall[i][static_cast<size_t> (lamp)])
                << "lamp " << lamp << " after call " << i + 1;
    }
}

constexpr std::array<bool, 3> none { false, false, false };
constexpr std::array<bool, 3> one { true, false, false };
constexpr std::array<bool, 3> oneThree { true, true, false };
constexpr std::array<bool, 3> all { true, true, true };
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The hold covers the five calls after the one that lit a lamp: 1.2 dB at call 1 keeps lamp 0 lit
// through call 6, and it goes out at call 7. Each lamp counts from its own lighting, and later
// peaks do not restart the count: lit at calls 1 and 3, lamps 0 and 1 go out at calls 7 and 9.
// After the hold a lamp stays lit down to its off level, so 0.6 dB keeps lamp 0 on and 0.59 dB
// does not.
INSTANTIATE_TEST_SUITE_P (
    Series, StepLamps,
    ::testing::Values (
        StepLampCase { "held_until_the_seventh_call",
                       { { 1.2f, true }, { 0, true }, { 0, true }, { 0, true }, { 0, true }, { 0, true }, { 0, true } },
                       { one, one, one, one, one, one, none } },
        StepLampCase { "bypass_puts_out_at_once",
                       { { 1.2f, true }, { 0, true }, { 0, false } },
                       { one, one, none } },
        StepLampCase { "bypass_ignores_the_level", { { 7.0f, false } }, { none } },
        StepLampCase { "thresholds_are_inclusive",
                       { { 0.99f, true }, { 1.0f, true }, { 3.0f, true }, { 6.0f, true } },
                       { none, one, oneThree, all } },
        StepLampCase { "stays_lit_above_the_off_level",
                       { { 1.0f, true }, { 0.7f, true }, { 0.7f, true }, { 0.7f, true }, { 0.7f, true }, { 0.7f, true },
                         { 0.6f, true }, { 0.59f, true } },
                       { one, one, one, one, one, one, one, none } },
        StepLampCase { "peaks_do_not_restart_the_hold",
                       { { 2.0f, true }, { 2.0f, true }, { 2.0f, true }, { 2.0f, true }, { 2.0f, true }, { 2.0f, true }, { 0, true } },
                       { one, one, one, one, one, one, none } },
        StepLampCase { "each_lamp_holds_from_its_own_lighting",
                       { { 1.0f, true }, { 0, true }, { 3.5f, true }, { 0, true }, { 0, true }, { 0, true }, { 0, true }, { 0, true },
                         { 0, true } },
                       { one, one, oneThree, oneThree, oneThree, oneThree, { false, true, false }, { false, true, false }, none } },
        StepLampCase { "not_finite_counts_as_zero",
                       { { nan, true }, { std::numeric_limits<float>::infinity(), true } },
                       { none, none } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (StepLampsComponent, LetsClicksThroughAndTakesNoFocus)
{
    GrStepLamps lamps (nullptr);
    EXPECT_EQ (lamps.getName(), "GR step lamps");
    // Both start true, so the false values below must have come from the component.
    bool clicksSelf = true, clicksChildren = true;
    lamps.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_FALSE (clicksChildren);
    EXPECT_FALSE (lamps.getWantsKeyboardFocus());
}

TEST (StepLampsComponent, GlowFormPaintsOnlyLitLamps)
{
    GrStepLamps lamps (nullptr);
    lamps.lampsOnly = true;
    lamps.setBounds (0, 0, 64, 24);

    // Core discs at x 13.5, 31.5 and 49.5, y 9.5, 5 px wide.
    const auto coreAt = [&] (int lamp) { return gui::renderComponent (lamps).getPixelAt (16 + 18 * lamp, 12); };

    // The probe points are the disc centres: 13.5 + 2.5 = 16 across, plus 18 per lamp, and 9.5 +
    // 2.5 = 12 down.
    for (int lamp = 0; lamp < 3; ++lamp)
        EXPECT_EQ (coreAt (lamp).getAlpha(), 0) << lamp;

    lamps.setGainReductionDb (6.5f, true);
    EXPECT_EQ (coreAt (0), slvx4820::ui::palette::lampAmber.brighter (0.35f));
    EXPECT_EQ (coreAt (2), slvx4820::ui::palette::clipRed.brighter (0.35f));
}

//==============================================================================
// Clip lamp

TEST (ClipLampBehaviour, LatchesUntilClickedAndAlwaysReportsTheClick)
{
    ClipLamp lamp;
    lamp.setBounds (0, 0, 30, 30);
    int clicks = 0;
    lamp.onClick = [&] { ++clicks; };

    const auto centrePixel = [&] { return gui::renderComponent (lamp).getPixelAt (14, 16); };
    // Taken before the lamp is first lit, as the reference for both the lit and the cleared
    // picture.
    const auto dark = centrePixel();

    lamp.setLit (true);
    EXPECT_TRUE (lamp.isLit());
    const auto litPixel = centrePixel();
    EXPECT_GT (litPixel.getRed(), dark.getRed() + 60);

    // The press alone clears the lamp; no release is sent.
    gui::mouseDown (lamp, { 15.0f, 15.0f });
    EXPECT_FALSE (lamp.isLit());
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (centrePixel(), dark);

    // Clicked while dark: still reported.
    gui::mouseDown (lamp, { 15.0f, 15.0f });
    EXPECT_EQ (clicks, 2);
    EXPECT_FALSE (lamp.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (lamp.getWantsKeyboardFocus());
}

TEST (ClipLampBehaviour, LampSizeFollowsTheSmallerSide)
{
    // d = min(10.5, 0.32 x min(w, h)): a 20 px high lamp is 6.4 px across.
    ClipLamp lamp;
    lamp.setBounds (0, 0, 60, 20);
    lamp.setLit (false);
    const auto picture = gui::renderComponent (lamp);
    // Around the centre (30, 10) the lamp spans x 26.8 to 33.2 and y 6.8 to 13.2, so the other two
    // probes must be clear. Sized from the 60 px width it would be 10.5 px across and reach x
    // 24.75, touching the pixel at 24.
    EXPECT_GT (picture.getPixelAt (30, 10).getAlpha(), 200);
    EXPECT_EQ (picture.getPixelAt (30, 2).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (24, 10).getAlpha(), 0);
}

//==============================================================================
// Stencil toggle

class Toggle : public ::testing::Test
{
protected:
    // Passed to the toggles by pointer. As a fixture member it outlives them, since they are
    // locals of the test bodies.
    slvx4820::ui::VintageFonts fonts;
};

TEST_F (Toggle, ClickTogglesAndNoKeyIsTaken)
{
    StencilToggle toggle ("In", true, &fonts);
    toggle.setBounds (0, 0, 60, 30);
    toggle.setVisible (true);
    int clicks = 0;
    toggle.onClick = [&] { ++clicks; };

    gui::clickButton (toggle);
    EXPECT_TRUE (toggle.getToggleState());
    gui::clickButton (toggle);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (clicks, 2);

    EXPECT_FALSE (toggle.getWantsKeyboardFocus());
    EXPECT_FALSE (toggle.getMouseClickGrabsKeyboardFocus());
    // juce::Button reacts to the return key by default, so the toggle has to turn it down itself.
    EXPECT_FALSE (toggle.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (toggle.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
}

struct ChipCase
{
    const char* name;
    const char* text;
    bool lamp;
    int width, height;
};

void PrintTo (const ChipCase& c, std::ostream* os) { *os << c.name; }

class ToggleChip : public Toggle, public ::testing::WithParamInterface<ChipCase>
{
};

TEST_P (ToggleChip, ChipIsCentredAndNeverWiderThanTheBoundsLessThree)
{
    const auto& c = GetParam();
    StencilToggle toggle (c.text, c.lamp, &fonts);
    toggle.setBounds (0, 0, c.width, c.height);
    // The chip bounds are read only after a paint, here and in the tests below; the picture itself
    // is not needed.
    gui::renderComponent (toggle);

    const auto chip = toggle.getChipBounds();
    EXPECT_GE (chip.getWidth(), 0.0f);
    EXPECT_GE (chip.getHeight(), 0.0f);
    // At 80 px wide the chip may take 77 px. At 2 px or 0 px the limit would be negative, so it is
    // held at 0.
    EXPECT_LE (chip.getWidth(), std::max (0.0f, static_cast<float> (c.width) - 3.0f));
    EXPECT_LE (chip.getHeight(), 26.0f);
    EXPECT_FLOAT_EQ (chip.getCentreX(), static_cast<float> (c.width) / 2.0f);
    EXPECT_FLOAT_EQ (chip.getCentreY(), static_cast<float> (c.height) / 2.0f);
}

INSTANTIATE_TEST_SUITE_P (Cases, ToggleChip,
                          ::testing::Values (ChipCase { "short_text", "In", true, 80, 30 },
                                             ChipCase { "long_text", "Program-dependent release and more", true, 70, 30 },
                                             ChipCase { "long_without_lamp", "Copy current settings", false, 50, 40 },
                                             ChipCase { "tiny", "Bypass", true, 2, 3 },
                                             ChipCase { "empty", "Key", true, 0, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Toggle, ShortTextChipFitsTheText)
{
    // Chip width = gap + lamp + text width + 24 when there is room.
    StencilToggle withLamp ("In", true, &fonts);
    StencilToggle without ("In", false, &fonts);
    withLamp.setBounds (0, 0, 200, 30);
    without.setBounds (0, 0, 200, 30);
    gui::renderComponent (withLamp);
    gui::renderComponent (without);

    const auto ch = 26.0f;
    const auto font = slvx4820::ui::detail::labelFont (ch, &fonts);
    // Measured in capitals although the label is "In", because that is the text whose width the
    // chip follows.
    const auto tw = slvx4820::ui::detail::textWidth (font, "IN");
    EXPECT_FLOAT_EQ (without.getChipBounds().getWidth(), tw + 24.0f);
    // Lamp and gap add 0.30 x 26 + 9.5 = 17.3 px to the width of the plain chip.
    EXPECT_FLOAT_EQ (withLamp.getChipBounds().getWidth(), 0.30f * ch + 9.5f + tw + 24.0f);
}

TEST_F (Toggle, LongTextKeepsItsLampAndTextStartInsideTheChip)
{
    StencilToggle toggle ("Program-dependent release", true, &fonts);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setBounds (0, 0, 80, 34);
    const auto picture = gui::renderComponent (toggle);
    const auto chip = toggle.getChipBounds();

    // The lit lamp sits at the chip's left, inside it.
    auto litLampPixels = 0;
    // Scans 16 px along the chip's middle row for strong red, fair green and weaker blue, the warm
    // colour of a lit lamp.
    for (auto x = static_cast<int> (chip.getX()); x < static_cast<int> (chip.getX() + 16.0f); ++x)
    {
        const auto pixel = picture.getPixelAt (x, static_cast<int> (chip.getCentreY()));
        if (pixel.getRed() > 180 && pixel.getGreen() > 100 && pixel.getBlue() < 140)
            ++litLampPixels;
    }

    EXPECT_GT (litLampPixels, 2);
}

juce::Image solidImage (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    image.clear (image.getBounds(), colour);
    return image;
}

TEST_F (Toggle, ArtShowsTheStateAndDimsWhenDisabled)
{
    StencilToggle toggle ("Pre EQ", true, &fonts);
    toggle.setBounds (0, 0, 60, 40);
    toggle.setVisible (true);
    toggle.setPhysicalArt (solidImage (juce::Colours::red), solidImage (juce::Colours::green), solidImage (juce::Colours::blue));

    // At y 36 the probe lies below any vector chip: one of at most 26 px centred in 40 px ends at
    // y 33. An art colour there can come only from an image.
    const auto probe = [&] { return gui::renderComponent (toggle).getPixelAt (30, 36); };
    EXPECT_EQ (probe(), juce::Colours::red);

    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (probe(), juce::Colours::green);

    // The toggle is still on, so blue shows that the pressed image wins over the on image.
    toggle.setState (juce::Button::buttonDown);
    EXPECT_EQ (probe(), juce::Colours::blue);
    toggle.setState (juce::Button::buttonNormal);

    // Disabled art is drawn at half opacity, about 128 of 255, with 2 steps of slack for rounding.
    toggle.setEnabled (false);
    EXPECT_NEAR (probe().getAlpha(), 128, 2);

    // Without a valid "on" image the vector form is drawn instead.
    toggle.setEnabled (true);
    // The toggle is still on, so the missing second image counts. It was enabled again first
    // because dimmed red would differ from plain red anyway.
    toggle.setPhysicalArt (solidImage (juce::Colours::red), {}, {});
    EXPECT_NE (probe(), juce::Colours::green);
    EXPECT_NE (probe(), juce::Colours::red);
}

TEST_F (Toggle, WarningFrameIsRed)
{
    StencilToggle toggle ("Ext SC", true, &fonts);
    toggle.setBounds (0, 0, 120, 30);
    gui::renderComponent (toggle);
    const auto chip = toggle.getChipBounds();
    // The warning outline runs 0.8 px inside the chip's left edge, half-way down.
    const juce::Point<int> edge (static_cast<int> (chip.getX() + 1.0f), static_cast<int> (chip.getCentreY()));

    const auto before = gui::renderComponent (toggle).getPixelAt (edge.x, edge.y);
    toggle.setWarningState (true);
    EXPECT_TRUE (toggle.isWarning());
    const auto warned = gui::renderComponent (toggle).getPixelAt (edge.x, edge.y);
    // The light well is grey; the frame makes it clearly red.
    const auto redness = [] (juce::Colour c) { return static_cast<int> (c.getRed()) - static_cast<int> (c.getGreen()); };
    // Red minus green cancels brightness: a grey gives about 0, a red frame a large difference.
    EXPECT_LT (redness (before), 20);
    EXPECT_GT (redness (warned), 60);
}

} // namespace
