/*
 * Checks the vintage style by painting into small off-screen images and reading pixels back, with
 * no window and no stored reference pictures. The images start fully transparent, so a pixel with
 * zero alpha shows that nothing visible was drawn there. Font tests come first, then the free
 * painting functions, then the look and feel. Sample coordinates are worked out from the rectangle
 * or size given to the painter, so the two have to be changed together.
 */
#include "gui_support/GuiTestSupport.h"
#include "ui/style/Palette.h"
#include "ui/style/VintageFonts.h"
#include "ui/style/VintageLookAndFeel.h"
#include "ui/style/VintagePainters.h"

#include <gtest/gtest.h>

namespace
{

namespace gui = slvx4820::test::gui;
namespace ui = slvx4820::ui;

// The last constructor argument clears the pixels, which the alpha checks below depend on. A
// juce::Image is a reference-counted handle, so returning it does not copy the pixels.
juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    painter (g);
    return image;
}

// Compares exactly, with no tolerance, so it suits two pictures painted by the same code. Bounds
// come first because the loops take their limits from a and would read outside a smaller b.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

bool isClear (const juce::Image& image)
{
    return sameImages (image, juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true));
}

//==============================================================================
TEST (Fonts, EmbeddedTypefacesAreCabin)
{
    const ui::VintageFonts fonts;
    ASSERT_NE (fonts.getRegularTypeface(), nullptr);
    ASSERT_NE (fonts.getBoldTypeface(), nullptr);
    EXPECT_EQ (fonts.getRegularTypeface()->getName(), "Cabin");

    // Comparing typeface pointers proves that the font shares the face held by the fonts object; a
    // font with its own loaded copy would pass a name check but fail here.
    const auto bold = fonts.get (17.0f, true);
    EXPECT_EQ (bold.getTypefacePtr(), fonts.getBoldTypeface());
    EXPECT_FLOAT_EQ (bold.getHeight(), 17.0f);
    EXPECT_EQ (fonts.get (11.0f, false).getTypefacePtr(), fonts.getRegularTypeface());

    const auto fresh = ui::vintageFont (12.0f, true);
    EXPECT_EQ (fresh.getTypefaceName(), "Cabin");
    EXPECT_FLOAT_EQ (fresh.getHeight(), 12.0f);
}

TEST (Fonts, MissingTypefaceFallsBackToTheDefaultFaceInTheAskedStyle)
{
    const auto bold = ui::detail::fontForTypeface (nullptr, 13.0f, true);
    EXPECT_TRUE (bold.isBold());
    EXPECT_FLOAT_EQ (bold.getHeight(), 13.0f);
    EXPECT_FALSE (ui::detail::fontForTypeface (nullptr, 13.0f, false).isBold());
}

struct LabelFontCase
{
    float controlHeight;
    float fontHeight;
};

class LabelFont : public ::testing::TestWithParam<LabelFontCase>
{
};

// Traced through the rule: 25 gives 12.5, which is rounded to 13; 40 gives 20 and is cut to 15; 10
// gives 5 and 0 gives 0, and both are raised to 10. The zero case keeps a control without a size
// from getting a font of no height.
TEST_P (LabelFont, IsHalfTheControlWithinTenToFifteenPixels)
{
    const ui::VintageFonts fonts;
    const auto font = ui::detail::labelFont (GetParam().controlHeight, &fonts);
    EXPECT_FLOAT_EQ (font.getHeight(), GetParam().fontHeight);
    EXPECT_EQ (font.getTypefacePtr(), fonts.getBoldTypeface());

    // Without a fonts object the bold face is loaded for the call.
    const auto loaded = ui::detail::labelFont (GetParam().controlHeight, nullptr);
    EXPECT_FLOAT_EQ (loaded.getHeight(), GetParam().fontHeight);
    EXPECT_EQ (loaded.getTypefaceName(), "Cabin");
}

INSTANTIATE_TEST_SUITE_P (Heights, LabelFont,
                          ::testing::Values (LabelFontCase { 19.0f, 10.0f }, LabelFontCase { 10.0f, 10.0f }, LabelFontCase { 25.0f, 13.0f },
                                             LabelFontCase { 40.0f, 15.0f }, LabelFontCase { 0.0f, 10.0f }));

TEST (Fonts, TextWidthCountsWhitespace)
{
    const ui::VintageFonts fonts;
    const auto font = fonts.get (14.0f, true);
    const auto word = ui::detail::textWidth (font, "GATE");
    EXPECT_GT (word, 10.0f);
    EXPECT_GT (ui::detail::textWidth (font, "GATE   "), word + 5.0f);
    EXPECT_EQ (ui::detail::textWidth (font, ""), 0.0f);
}

//==============================================================================
TEST (Painters, UnlitLampIgnoresItsColourAndLitLampGlows)
{
    const auto lamp = [] (juce::Colour colour, bool lit)
    {
        return paintInto (40, 40, [&] (juce::Graphics& g) { ui::detail::drawLamp (g, { 15.0f, 15.0f, 10.0f, 10.0f }, colour, lit); });
    };

    // Equal pictures show that the unlit lamp does not depend on the colour; the lit pair shows
    // that the comparison can tell these two colours apart.
    EXPECT_TRUE (sameImages (lamp (ui::palette::clipRed, false), lamp (ui::palette::lampAmber, false)));
    EXPECT_FALSE (sameImages (lamp (ui::palette::clipRed, true), lamp (ui::palette::lampAmber, true)));

    // The halo reaches about 1.5 lamp widths from the centre; an unlit lamp has none.
    EXPECT_GT (lamp (ui::palette::clipRed, true).getPixelAt (20, 8).getAlpha(), 0);
    // The lamp is centred at (20, 20) with a radius of 5. Row 8 is about 12 pixels above the
    // centre, so it lies outside the lamp but within the halo's reach of 1.5 x 10 = 15.
    EXPECT_EQ (lamp (ui::palette::clipRed, false).getPixelAt (20, 8).getAlpha(), 0);

    // The bezel ring is the near-black chip rim colour.
    EXPECT_LT (lamp (ui::palette::clipRed, false).getPixelAt (16, 20).getBrightness(), 0.15f);
}

TEST (Painters, EmptyRectanglesDrawNothing)
{
    const juce::Rectangle<float> empty (10.0f, 10.0f, 0.0f, 0.0f);
    EXPECT_TRUE (isClear (paintInto (30, 30, [&] (juce::Graphics& g) { ui::drawRecessedWell (g, empty); })));
    EXPECT_TRUE (isClear (paintInto (30, 30, [&] (juce::Graphics& g) { ui::drawRaisedChip (g, empty); })));
    EXPECT_TRUE (isClear (paintInto (30, 30, [&] (juce::Graphics& g) { ui::detail::drawLamp (g, empty, ui::palette::clipRed, true); })));
}

TEST (Painters, WellIsLightWithAShadedTop)
{
    const auto well = paintInto (60, 40, [] (juce::Graphics& g) { ui::drawRecessedWell (g, { 5.0f, 5.0f, 50.0f, 30.0f }); });

    const auto top = well.getPixelAt (30, 7);
    const auto bottom = well.getPixelAt (30, 32);
    EXPECT_EQ (bottom.getAlpha(), 255);
    EXPECT_LT (top.getBrightness(), bottom.getBrightness());
    // Near the bottom the body is close to the well's lower colour.
    EXPECT_NEAR (bottom.getRed(), ui::detail::palette::wellBottom.getRed(), 12);

    // A well narrower than its shaded band still draws, without a negative outline.
    const auto narrow = paintInto (20, 40, [] (juce::Graphics& g) { ui::drawRecessedWell (g, { 9.0f, 5.0f, 1.5f, 30.0f }); });
    EXPECT_FALSE (isClear (narrow));
}

TEST (Painters, ChipIsDarkWithAShadowBelow)
{
    // The chip covers y from 5 to 29, with its centre at (30, 17). Row 31 is below the body, where
    // the shadow alone can reach, and row 1 is above it and must stay clear.
    const auto chip = paintInto (60, 40, [] (juce::Graphics& g) { ui::drawRaisedChip (g, { 5.0f, 5.0f, 50.0f, 24.0f }); });

    const auto body = chip.getPixelAt (30, 17);
    EXPECT_EQ (body.getAlpha(), 255);
    EXPECT_LT (body.getBrightness(), 0.3f);

    // Shadow under the chip: translucent black.
    const auto shadow = chip.getPixelAt (30, 31);
    EXPECT_GT (shadow.getAlpha(), 0);
    EXPECT_LT (shadow.getAlpha(), 128);
    EXPECT_EQ (chip.getPixelAt (30, 1).getAlpha(), 0);
}

//==============================================================================
class LookAndFeel : public ::testing::Test
{
protected:
    // fonts is declared before lookAndFeel, which is built with a pointer to it. Members are
    // destroyed in reverse order, so the fonts outlive their user.
    ui::VintageFonts fonts;
    ui::VintageLookAndFeel lookAndFeel { &fonts };
    juce::PopupMenu::Options options;
};

TEST_F (LookAndFeel, FontsAreTheBoldFace)
{
    juce::ComboBox box;
    const auto comboFont = lookAndFeel.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (comboFont.getHeight(), 14.0f);
    EXPECT_EQ (comboFont.getTypefacePtr(), fonts.getBoldTypeface());
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 13.5f);

    ui::VintageLookAndFeel withoutFonts (nullptr);
    EXPECT_EQ (withoutFonts.getPopupMenuFont().getTypefaceName(), "Cabin");
}

TEST_F (LookAndFeel, ComboBoxTextSitsLeftOfTheArrowInCream)
{
    juce::ComboBox box;
    box.setBounds (0, 0, 120, 30);
    juce::Label label;
    lookAndFeel.positionComboBoxText (box, label);

    // The text ends at 10 + 86 = 96, which leaves 24 of the 120 pixels for the arrow. Vertically 3
    // + 24 + 3 = 30, so the label is centred in the box.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (10, 3, 86, 24));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), ui::palette::cream);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);
}

TEST_F (LookAndFeel, ComboBoxChipAndArrowOfATwentyPixelBox)
{
    // Chip 14 px high from y 3; arrow area 12.6 - 2 x 3.64 = 5.32 wide and 6.72 high.
    const auto area = ui::VintageLookAndFeel::comboBoxArrowArea (100, 20);
    EXPECT_NEAR (area.getWidth(), 5.32f, 1.0e-4f);
    EXPECT_NEAR (area.getHeight(), 6.72f, 1.0e-4f);
    // The chip ends at 1.5 + 97 = 98.5 and the arrow area 3.64 before that, at 94.86. With a width
    // of 5.32 its centre is near x 92, the column sampled for the arrow below.
    EXPECT_NEAR (area.getRight(), 1.5f + 97.0f - 3.64f, 1.0e-4f);

    juce::ComboBox box;
    const auto up = paintInto (100, 20, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 100, 20, false, 0, 0, 0, 0, box); });
    EXPECT_EQ (up.getPixelAt (40, 1).getAlpha(), 0);  // above the chip
    EXPECT_LT (up.getPixelAt (40, 10).getBrightness(), 0.3f); // chip body
    const auto arrow = up.getPixelAt (static_cast<int> (area.getCentreX()), static_cast<int> (area.getCentreY()) - 1);
    EXPECT_GT (arrow.getRed(), 180);
    EXPECT_GT (arrow.getRed(), arrow.getBlue() + 80);

    // Pressed: the chip moves down, the arrow stays.
    const auto down = paintInto (100, 20, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 100, 20, true, 0, 0, 0, 0, box); });
    const auto pressedArrow = down.getPixelAt (static_cast<int> (area.getCentreX()), static_cast<int> (area.getCentreY()) - 1);
    EXPECT_NEAR (pressedArrow.getRed(), arrow.getRed(), 3);
    EXPECT_NEAR (pressedArrow.getGreen(), arrow.getGreen(), 3);
    // Row 3 is the top row of the raised chip, so a shift downwards is sure to show there, while
    // the middle of the chip could look alike in both pictures.
    EXPECT_NE (down.getPixelAt (40, 3), up.getPixelAt (40, 3));
}

TEST_F (LookAndFeel, PopupMenuBackgroundIsClearOutsideItsRoundedBody)
{
    // JUCE makes a menu window opaque when this colour is opaque, and the corners outside the
    // rounded body could then not show what lies behind the menu.
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colours::transparentBlack);

    const auto menu = paintInto (120, 80, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackgroundWithOptions (g, 120, 80, options); });
    EXPECT_EQ (menu.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (menu.getPixelAt (119, 79).getAlpha(), 0);
    EXPECT_EQ (menu.getPixelAt (60, 40).getAlpha(), 255);
    EXPECT_LT (menu.getPixelAt (60, 40).getBrightness(), 0.3f);
}

TEST_F (LookAndFeel, DisabledTickedItemHasAFullDotAndFaintText)
{
    juce::PopupMenu::Item item ("Vocal Glue");
    item.isTicked = true;
    item.isEnabled = false;
    const juce::Rectangle<int> area (0, 0, 160, 24);

    // The call passes true for highlighted, so the clear pixel at (150, 3) shows that the disabled
    // state wins over that flag.
    const auto picture = paintInto (160, 24, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuItemWithOptions (g, area, true, item, options); });
    // Dot centred at (r.x + 9, r.centre y) = (13, 12).
    EXPECT_EQ (picture.getPixelAt (13, 12), ui::palette::lampAmber);
    // A disabled item is never highlighted.
    EXPECT_EQ (picture.getPixelAt (150, 3).getAlpha(), 0);

    // Its text is faint: no text pixel is more than a third opaque.
    int strongest = 0;
    // The scan starts at x 24 to leave out the opaque dot around x 13.
    for (int y = 0; y < 24; ++y)
        for (int x = 24; x < 160; ++x)
            strongest = std::max (strongest, static_cast<int> (picture.getPixelAt (x, y).getAlpha()));
    // Without this check the limit below would also pass if no text had been drawn. 92 of 255 is
    // about 36 percent, slightly above an exact third, which is 85.
    EXPECT_GT (strongest, 0);
    EXPECT_LE (strongest, 92);
}

TEST_F (LookAndFeel, HighlightAndSeparator)
{
    juce::PopupMenu::Item item ("Default");
    const juce::Rectangle<int> area (0, 0, 160, 24);
    const auto highlighted = paintInto (160, 24, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuItemWithOptions (g, area, true, item, options); });
    // 51 is a fifth of 255, so the highlight is a 20 percent overlay, sampled to the right of the
    // short text.
    EXPECT_NEAR (highlighted.getPixelAt (150, 3).getAlpha(), 51, 2);

    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    const auto line = paintInto (160, 24, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuItemWithOptions (g, area, true, separator, options); });
    // The line sits at half of the 24 pixel height. Row 6 is clear although highlighted was passed
    // as true, so a separator takes no highlight.
    EXPECT_GT (line.getPixelAt (80, 12).getAlpha(), 0);
    EXPECT_EQ (line.getPixelAt (80, 6).getAlpha(), 0);
}

TEST_F (LookAndFeel, SectionHeadersAreShownInCapitals)
{
    const juce::Rectangle<int> area (0, 0, 160, 22);
    const auto header = [&] (const juce::String& name)
    {
        return paintInto (160, 22, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuSectionHeaderWithOptions (g, area, name, options); });
    };

    // Equal pictures would also come from a header that draws nothing or ignores its name; the two
    // checks that follow rule out these cases.
    EXPECT_TRUE (sameImages (header ("factory"), header ("FACTORY")));
    EXPECT_FALSE (isClear (header ("FACTORY")));
    EXPECT_FALSE (sameImages (header ("vocals"), header ("FACTORY")));
}

} // namespace
