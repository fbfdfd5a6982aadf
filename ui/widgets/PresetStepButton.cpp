/*
 * Draws a triangle in a recessed well and leaves clicks to juce::Button, whose own toggling and
 * key handling are switched off. Painting derives the well from the current bounds and the
 * triangle from the well, so nothing is cached between paints.
 */
#include "ui/widgets/PresetStepButton.h"

#include "ui/style/Palette.h"
#include "ui/style/VintagePainters.h"

#include <algorithm>

namespace slvx4820::ui::detail
{

PresetStepButton::PresetStepButton (const juce::String& name, bool pointsForward)
    : juce::Button (name), isNext (pointsForward)
{
    setClickingTogglesState (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

PresetStepButton::~PresetStepButton() = default;

bool PresetStepButton::keyPressed (const juce::KeyPress&)
{
    return false;
}

bool PresetStepButton::keyStateChanged (bool)
{
    return false;
}

void PresetStepButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> well (5.0f, 7.0f, std::max (w - 10.0f, 0.0f), std::max (h - 14.0f, 0.0f));

    const bool dimmed = ! isEnabled();

    // The layer fades well and arrow as one picture; it needs the matching endTransparencyLayer at
    // the end under the same condition.
    if (dimmed)
        g.beginTransparencyLayer (0.38f);

    drawRecessedWell (g, well);

    auto shift = 0.0f;

    if (shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.fillRoundedRectangle (well, 4.5f);
        shift = 0.8f;
    }

    // The shares 0.3 + 0.4 + 0.3 across and 0.22 + 0.56 + 0.22 down centre the arrow. A 40 by 40
    // button has a 30 by 26 well, so the arrow runs from x 14 to 26, or 14.8 to 26.8 while
    // pressed.
    const auto arrowWidth = std::max (0.4f * well.getWidth(), 0.0f);
    const auto arrowHeight = std::max (0.56f * well.getHeight(), 0.0f);
    const auto left = well.getX() + 0.3f * well.getWidth() + shift;
    const auto right = left + arrowWidth;
    const auto top = well.getY() + 0.22f * well.getHeight();
    const auto bottom = top + arrowHeight;
    const auto middle = top + arrowHeight * 0.5f;

    juce::Path arrow;

    if (isNext)
        arrow.addTriangle (left, top, left, bottom, right, middle);
    else
        arrow.addTriangle (right, top, right, bottom, left, middle);

    g.setColour (ui::palette::ink.withAlpha (0.88f));
    g.fillPath (arrow);

    if (dimmed)
        g.endTransparencyLayer();
}

} // namespace slvx4820::ui::detail
