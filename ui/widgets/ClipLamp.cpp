/*
 * Shows a latched red lamp centred in its component, and passes clicks on to its owner.
 */
#include "ui/widgets/ClipLamp.h"

#include "ui/style/Palette.h"
#include "ui/style/VintagePainters.h"

#include <algorithm>

namespace slvx4820::ui
{

ClipLamp::ClipLamp()
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

ClipLamp::~ClipLamp() = default;

void ClipLamp::setLit (bool shouldBeLit)
{
    if (lit == shouldBeLit)
        return;

    lit = shouldBeLit;
    repaint();
}

void ClipLamp::mouseDown (const juce::MouseEvent&)
{
    // Cleared before the callback, so `onClick` sees the lamp dark and may light it again.
    setLit (false);

    if (onClick != nullptr)
        onClick();
}

void ClipLamp::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // At 0.32 of the shorter side the halo, 3.1 lamp widths across, just fits.
    const auto d = std::min (10.5f, 0.32f * std::min (bounds.getWidth(), bounds.getHeight()));
    detail::drawLamp (g, juce::Rectangle<float> (d, d).withCentre (bounds.getCentre()), palette::clipRed, lit);
}

bool ClipLamp::keyPressed (const juce::KeyPress&)
{
    return false;
}

} // namespace slvx4820::ui
