/*
 * Paints a rounded chip with one line of text centred in it. It starts hidden, and setText changes
 * the text, the title and the picture but not the visibility, so showing and placing the bubble is
 * left to its user.
 */
#include "ui/widgets/KnobBubble.h"

#include "ui/style/Palette.h"
#include "ui/style/VintageFonts.h"

#include <algorithm>

namespace slvx4820::ui::detail
{

KnobBubble::KnobBubble (const VintageFonts* fontsToUse)
    : fonts (fontsToUse)
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setVisible (false);
}

KnobBubble::~KnobBubble() = default;

bool KnobBubble::setText (const juce::String& newText)
{
    if (newText == text)
        return false;

    text = newText;
    setTitle (text);
    repaint();
    return true;
}

void KnobBubble::paint (juce::Graphics& g)
{
    // The margins hold the outline and the shadow: the shadow drops 1.6 pixels into the 2 left
    // below the body.
    const juce::Rectangle<float> body (1.0f, 2.0f, std::max ((float) getWidth() - 2.0f, 0.0f), std::max ((float) getHeight() - 4.0f, 0.0f));

    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.fillRoundedRectangle (body.translated (0.0f, 1.6f), 5.0f);

    g.setGradientFill (juce::ColourGradient::vertical (ui::palette::chipTop.brighter (0.15f), body.getY(), ui::palette::chip, body.getBottom()));
    g.fillRoundedRectangle (body, 5.0f);

    g.setColour (juce::Colour (0xff17140f));
    g.drawRoundedRectangle (body, 5.0f, 1.0f);

    g.setColour (ui::palette::cream);
    // The fonts object is not owned and must outlive the bubble.
    g.setFont (fonts != nullptr ? fonts->get (13.0f, true) : vintageFont (13.0f, true));
    g.drawText (text, body, juce::Justification::centred, true);
}

} // namespace slvx4820::ui::detail
