/*
 * Draws combo boxes and popup menus in the panel's style. Both take their lettering from one bold
 * typeface through boldFont, and the box body is delegated to drawRaisedChip. The box's chip,
 * arrow and label are laid out separately from the same width and height, so their fixed margins
 * have to be changed together. Menu rows share two helpers, which keep highlight, tick dot, item
 * text and section headers aligned. The object's own state is just a borrowed font pointer.
 */
#include "ui/style/VintageLookAndFeel.h"

#include "ui/style/Palette.h"
#include "ui/style/VintageFonts.h"
#include "ui/style/VintagePainters.h"

#include <algorithm>

namespace slvx4820::ui
{

namespace
{
    constexpr float comboBoxFontHeight = 14.0f;
    constexpr float popupMenuFontHeight = 13.5f;
    constexpr float chipX = 1.5f;
    constexpr float chipY = 3.0f;

    // Insets a row by 4 px at the sides and half a pixel above and below, so the highlights of
    // neighbouring rows stay 1 px apart.
    juce::Rectangle<float> menuItemArea (const juce::Rectangle<int>& area)
    {
        return area.toFloat().reduced (4.0f, 0.5f);
    }

    // Leaves 20 px on the left for the tick dot, which spans 6 to 12 px from the row's edge. The
    // width stops at zero for rows narrower than that.
    juce::Rectangle<float> menuTextArea (juce::Rectangle<float> r)
    {
        return { r.getX() + 20.0f, r.getY(), std::max (0.0f, r.getWidth() - 20.0f), r.getHeight() };
    }
} // namespace

// The pointer is kept, not owned, and is read whenever a font is needed, so a non-null
// `fontsToUse` has to outlive the use of this object.
VintageLookAndFeel::VintageLookAndFeel (const VintageFonts* fontsToUse)
    : fonts (fontsToUse)
{
    // Only the rounded background drawn below shows; the window behind it stays clear.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
}

VintageLookAndFeel::~VintageLookAndFeel() = default;

juce::Font VintageLookAndFeel::boldFont (float height) const
{
    const auto typeface = fonts != nullptr ? fonts->getBoldTypeface() : detail::createEmbeddedTypeface (true);
    return detail::fontForTypeface (typeface, height, true);
}

//==============================================================================
juce::Rectangle<float> VintageLookAndFeel::comboBoxArrowArea (int width, int height)
{
    // Repeats the chip size used in drawComboBox. A 100 x 26 box has a 97 x 20 chip; the arrow's
    // cell is 18 px wide at its right end, from x = 80.5, and the 5.2 px inset leaves an area of
    // 7.6 x 9.6 at (85.7, 8.2).
    const auto cw = std::max (0.0f, static_cast<float> (width) - 3.0f);
    const auto ch = std::max (0.0f, static_cast<float> (height) - 6.0f);
    const auto aw = std::min (cw, 0.9f * ch);
    const auto inset = 0.26f * ch;
    return juce::Rectangle<float> (chipX + cw - aw, chipY, aw, ch).reduced (inset);
}

// Ignores the button rectangle JUCE passes in; the arrow is placed by comboBoxArrowArea instead.
void VintageLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                       int, int, int, int, juce::ComboBox&)
{
    const auto cw = std::max (0.0f, static_cast<float> (width) - 3.0f);
    const auto ch = std::max (0.0f, static_cast<float> (height) - 6.0f);
    // A pressed chip moves down 0.8 px at unchanged size.
    drawRaisedChip (g, { chipX, isButtonDown ? 3.8f : chipY, cw, ch });

    // The arrow stays put while the button is down.
    const auto area = comboBoxArrowArea (width, height);
    const auto cy = area.getCentreY();
    juce::Path arrow;
    // The arrow's width follows the box, but its height is fixed at 6 px, from 2 px above the
    // centre to 4 px below.
    arrow.addTriangle (area.getX(), cy - 2.0f, area.getRight(), cy - 2.0f, area.getCentreX(), cy + 4.0f);
    g.setColour (palette::lampAmber.withAlpha (0.9f));
    g.fillPath (arrow);
}

juce::Font VintageLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return boldFont (comboBoxFontHeight);
}

void VintageLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 24 px before the box's right edge, which keeps the text off the arrow: in a
    // box 100 px wide it covers x = 10 to 76. Its top and height match the unpressed chip.
    label.setBounds (10, 3, box.getWidth() - 34, box.getHeight() - 6);
    label.setFont (getComboBoxFont (box));
    label.setColour (juce::Label::textColourId, palette::cream);
    label.setJustificationType (juce::Justification::centredLeft);
}

void VintageLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // JUCE's default dims this text to half alpha in its own default colour and places it by the
    // label's local bounds, so an edited preset's name ("Default *") would read as disabled and
    // sit off the place of a selected name. It is the box's current text, not a placeholder.
    const auto font = getLabelFont (label);
    // The label is a child of the box and `g` draws in the box's coordinates, so the label's
    // bounds in its parent are the right ones here.
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getBounds());

    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (font);
    // Allows as many lines as fit by whole font heights, but at least one: 20 px of height with a
    // 14 px font gives one line.
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      std::max (1, static_cast<int> (static_cast<float> (area.getHeight()) / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

//==============================================================================
juce::Font VintageLookAndFeel::getPopupMenuFont()
{
    // JUCE's default item sizing measures with this font too, so the menu's width follows the text
    // that is drawn.
    return boldFont (popupMenuFontHeight);
}

void VintageLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    // The half-pixel inset keeps nearly all of the 1.2 px rim, which is centred on this edge,
    // inside the window.
    const auto r = juce::Rectangle<float> (w, h).reduced (0.5f);

    g.setGradientFill (juce::ColourGradient (palette::chipTop, w / 2.0f, 0.0f,
                                             palette::chip.darker (0.15f), w / 2.0f, h, false));
    g.fillRoundedRectangle (r, 5.0f);

    g.setColour (detail::palette::chipRim);
    g.drawRoundedRectangle (r, 5.0f, 1.2f);
}

void VintageLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    const auto r = menuItemArea (area);

    if (item.isSeparator)
    {
        g.setColour (palette::cream.withAlpha (0.14f));
        g.fillRect (juce::Rectangle<float> (r.getX(), r.getY() + r.getHeight() / 2.0f, r.getWidth(), 1.0f));
        return;
    }

    if (isHighlighted && item.isEnabled)
    {
        g.setColour (palette::lampAmber.withAlpha (0.2f));
        g.fillRoundedRectangle (r, 4.0f);
    }

    if (item.isTicked)
    {
        g.setColour (palette::lampAmber);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ r.getX() + 9.0f, r.getCentreY() }));
    }

    // Disabled takes precedence over ticked for the text, while the tick dot above keeps its full
    // amber either way.
    const auto textColour = ! item.isEnabled ? palette::cream.withAlpha (0.35f)
                                             : (item.isTicked ? palette::lampAmber.brighter (0.4f) : palette::cream);
    g.setColour (textColour);
    g.setFont (getPopupMenuFont());
    g.drawText (item.text, menuTextArea (r), juce::Justification::centredLeft, true);
}

void VintageLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    const auto r = menuItemArea (area);
    // Made from the bold typeface at the smaller height; a style flag would drop the typeface.
    g.setFont (boldFont (popupMenuFontHeight * 0.82f));
    g.setColour (palette::cream.withAlpha (0.5f));
    // Sits at the bottom of its row, close to the items it heads, and starts at the same x as
    // their text.
    g.drawText (sectionName.toUpperCase(), menuTextArea (r), juce::Justification::bottomLeft, true);
}

} // namespace slvx4820::ui
