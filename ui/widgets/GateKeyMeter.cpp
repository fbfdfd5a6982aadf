/*
 * Draws two matching columns of round lamps from the bit mask held in state. Each advance call
 * hands the tick to advanceGateKeyState, which updates state and reports whether the mask changed;
 * if it did, a repaint is requested and paint reads the mask back, sizing the lamps to fit the
 * component.
 */
#include "ui/widgets/GateKeyMeter.h"

#include <algorithm>

namespace slvx4820::ui::detail
{

namespace
{
constexpr int lampsPerColumn = 10;

const juce::Colour lampRim { 0xff17140f };
const juce::Colour litGreen { 0xff5fd867 };
const juce::Colour unlitTop { 0xff1d3a22 };
const juce::Colour unlitBottom { 0xff112315 };

void drawGateLamp (juce::Graphics& g, juce::Point<float> centre, float diameter, bool lit)
{
    const auto lamp = juce::Rectangle<float> (diameter, diameter).withCentre (centre);

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillEllipse (lamp.getX() - 0.5f, lamp.getY() + 1.1f, diameter + 1.0f, diameter + 1.0f);

    // The rim is 2.4 pixels wider than the lamp and the body 1.2 narrower, so this disc must come
    // before the body to leave a dark ring round it.
    g.setColour (lampRim);
    g.fillEllipse (lamp.expanded (1.2f));

    const auto body = lamp.reduced (0.6f);
    const auto size = body.getWidth();
    const auto bx = body.getCentreX();
    const auto by = body.getCentreY();

    if (lit)
    {
        juce::ColourGradient glow (litGreen.brighter (0.8f), bx - 0.12f * size, by - 0.14f * size,
                                   litGreen.darker (0.5f), body.getX(), body.getBottom(), true);
        glow.addColour (0.6, litGreen);
        g.setGradientFill (glow);
        g.fillEllipse (body);

        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.fillEllipse (juce::Rectangle<float> (0.28f * size, 0.24f * size).withCentre ({ bx - 0.12f * size, by - 0.16f * size }));
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (unlitTop, bx, body.getY(), unlitBottom, bx, body.getBottom(), false));
        g.fillEllipse (body);

        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillEllipse (juce::Rectangle<float> (0.3f * size, 0.2f * size).withCentre ({ bx - 0.1f * size, by - 0.18f * size }));
    }
}
} // namespace

GateKeyMeter::GateKeyMeter()
{
    setInterceptsMouseClicks (false, false);
}

GateKeyMeter::~GateKeyMeter() = default;

void GateKeyMeter::advance (bool gateEnabled, float gainReductionDb)
{
    // The held reduction moves on even when this returns false: a fall from 10 to 8.9 dB stays
    // between the 8 and 11 dB lamps, so nothing is redrawn.
    if (advanceGateKeyState (state, gateEnabled, gainReductionDb))
        repaint();
}

void GateKeyMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> area (7.0f, 9.0f, std::max (w - 14.0f, 0.0f), std::max (h - 18.0f, 0.0f));
    const auto pitch = area.getHeight() / (float) lampsPerColumn;
    // Taking 3 off the pitch keeps neighbouring rims at least 0.6 pixels apart. A 54 x 158
    // component gives pitch 14 and diameter 11; a height of 48 or less gives 0.
    const auto diameter = std::max (0.0f, std::min (0.38f * area.getWidth(), std::min (pitch - 3.0f, 11.0f)));

    if (diameter <= 0.0f)
        return;

    const float columns[] { area.getX() + 0.27f * area.getWidth(), area.getRight() - 0.27f * area.getWidth() };

    // Bit 0 lands half a pitch above the bottom edge, and both columns read the same mask.
    for (const auto x : columns)
        for (int i = 0; i < lampsPerColumn; ++i)
            drawGateLamp (g, { x, area.getBottom() - ((float) i + 0.5f) * pitch }, diameter, (state.litMask >> i) & 1u);
}

} // namespace slvx4820::ui::detail
