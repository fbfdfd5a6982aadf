/*
 * Paints a toggle button from its on, pressed, warning and enabled states, while juce::Button does
 * the clicking and toggling. Each paint chooses between bitmaps and vector drawing by whether both
 * the off and on images are valid. The vector path sizes a chip around the text and optional lamp,
 * then lays the content out inside it and keeps the chip rectangle for getChipBounds.
 */
#include "ui/widgets/StencilToggle.h"

#include "ui/style/Palette.h"
#include "ui/style/VintageFonts.h"
#include "ui/style/VintagePainters.h"

#include <algorithm>

namespace slvx4820::ui
{

namespace
{
    constexpr float maxChipHeight = 26.0f;
    constexpr float chipCorner = 4.5f;
    constexpr float contentInset = 4.0f;

    // A chip 20 high gets a lamp of 8.8; at 26 the share would be 11.44, so the limit of 9.5
    // applies.
    float lampDiameter (float chipHeight) { return std::min (9.5f, 0.44f * chipHeight); }
} // namespace

StencilToggle::StencilToggle (const juce::String& text, bool withLamp, const VintageFonts* fontsToUse)
    : juce::Button (text),
      hasLamp (withLamp),
      fonts (fontsToUse)
{
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

StencilToggle::~StencilToggle() = default;

void StencilToggle::setWarningState (bool shouldWarn)
{
    if (warning == shouldWarn)
        return;

    warning = shouldWarn;
    repaint();
}

void StencilToggle::setPhysicalArt (juce::Image off, juce::Image on, juce::Image pressed)
{
    artOff = std::move (off);
    artOn = std::move (on);
    artPressed = std::move (pressed);
    repaint();
}

bool StencilToggle::keyPressed (const juce::KeyPress&)
{
    return false;
}

void StencilToggle::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    if (artOff.isValid() && artOn.isValid())
        paintArt (g, isDown);
    else
        paintVector (g, isHighlighted, isDown);
}

void StencilToggle::paintArt (juce::Graphics& g, bool isDown)
{
    // The pressed image stands for both toggle states. Without one, a held button keeps showing
    // its on or off image.
    const auto& image = (isDown && artPressed.isValid()) ? artPressed : (getToggleState() ? artOn : artOff);

    const auto dimmed = ! isEnabled();
    if (dimmed)
        g.beginTransparencyLayer (0.5f);

    g.drawImage (image, getLocalBounds().toFloat());

    if (warning)
    {
        g.setColour (palette::clipRed.withAlpha (0.75f));
        // The outline has a fixed top and height and follows only the button's width.
        g.drawRoundedRectangle (juce::Rectangle<float> (2.0f, 3.0f, static_cast<float> (getWidth()) - 4.0f, 26.0f), 4.0f, 1.5f);
    }

    if (dimmed)
        g.endTransparencyLayer();
}

void StencilToggle::paintVector (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto on = getToggleState();

    // Tiny bounds must not give a negative chip.
    const auto ch = std::max (0.0f, std::min (h - 4.0f, maxChipHeight));
    const auto font = detail::labelFont (ch, fonts);
    const auto text = getButtonText().toUpperCase();
    const auto tw = detail::textWidth (font, text);

    const auto widthLamp = hasLamp ? lampDiameter (ch) : 0.0f;
    const auto widthGap = hasLamp ? 0.30f * ch : 0.0f;
    // For a lamp, a chip 26 high and text 60 wide this is 7.8 + 9.5 + 60 + 24 = 101.3. A button
    // narrower than 104.3 squeezes the chip to its own width less 3.
    const auto cw = std::max (0.0f, std::min (widthGap + widthLamp + tw + 24.0f, w - 3.0f));
    const juce::Rectangle<float> chip ((w - cw) / 2.0f, (h - ch) / 2.0f, cw, ch);
    // Only this path updates the stored rectangle; painting with bitmaps leaves the last one as it
    // was.
    chipBounds = chip;

    const auto dimmed = ! isEnabled();
    if (dimmed)
        g.beginTransparencyLayer (0.38f);

    // A press is shown by moving the raised chip down; the recessed well stays put and is darkened
    // further below instead.
    if (on)
        drawRaisedChip (g, isDown ? chip.translated (0.0f, 0.8f) : chip);
    else
        drawRecessedWell (g, chip);

    if (warning)
    {
        g.setColour (palette::clipRed.withAlpha (0.88f));
        g.drawRoundedRectangle (chip.reduced (0.8f), chipCorner, 1.6f);
    }

    if (isDown && ! on)
    {
        g.setColour (juce::Colours::black.withAlpha (0.10f));
        g.fillRoundedRectangle (chip, chipCorner);
    }

    // The content is laid out with a slightly wider gap than the chip width allowed for. Content
    // wider than the chip starts at the chip's left edge, so that the lamp and the start of the
    // text stay inside it and the ellipsis cuts the end.
    const auto d = hasLamp ? lampDiameter (ch) : 0.0f;
    const auto gap = hasLamp ? 0.34f * ch : 0.0f;
    // Continuing that example in a button 124 wide: the content is 60 + 8.84 + 9.5 = 78.34 wide,
    // so it starts at 62 - 39.17 = 22.83 and the text at 41.17.
    const auto x0 = std::max (chip.getX() + contentInset, chip.getCentreX() - (tw + gap + d) / 2.0f);
    // Lamp and text move by the same 0.8 as the raised chip, so the content stays fixed on it.
    const auto pressOffset = (isDown && on) ? 0.8f : 0.0f;

    auto textX = x0;
    if (hasLamp)
    {
        const auto lampColour = warning ? palette::clipRed : palette::lampAmber;
        // A warning lights the lamp even when the button is off; a disabled button has it dark in
        // either case.
        const auto lit = (on || warning) && isEnabled();
        detail::drawLamp (g, { x0, chip.getCentreY() + pressOffset - d / 2.0f, d, d }, lampColour, lit);
        textX = x0 + gap + d;
    }

    g.setColour (on ? palette::cream : (isHighlighted ? palette::ink : palette::ink.withAlpha (0.88f)));
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (textX, chip.getY() + pressOffset, chip.getRight() - textX, ch),
                juce::Justification::centredLeft, true);

    if (dimmed)
        g.endTransparencyLayer();
}

} // namespace slvx4820::ui
