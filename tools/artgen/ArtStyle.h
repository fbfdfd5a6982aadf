#pragma once

#include <juce_graphics/juce_graphics.h>

namespace slvx4820::artgen
{
//==============================================================================
/** The editor's colours, as the vector painters of the editor use them, plus the plate
    colours that only the bitmaps need. */
namespace colours
{
    inline const juce::Colour ink { 0xff38332b };
    inline const juce::Colour chip { 0xff2b2722 };
    inline const juce::Colour chipTop { 0xff3a352d };
    inline const juce::Colour cream { 0xffe9e2d2 };
    inline const juce::Colour emboss { 0xffe5dfd2 };
    inline const juce::Colour lampAmber { 0xffe09a3e };
    inline const juce::Colour lampOff { 0xff574a38 };
    inline const juce::Colour clipRed { 0xffc03a2b };
    inline const juce::Colour wellTop { 0xffaaa393 };
    inline const juce::Colour wellBottom { 0xffc4beaf };
    inline const juce::Colour chipRim { 0xff17140f };

    inline const juce::Colour plateTop { 0xffd6d0c2 };
    inline const juce::Colour plateBottom { 0xffc3bcad };
    inline const juce::Colour windowDark { 0xff171512 };
    inline const juce::Colour meterFace { 0xffeee2bf };
} // namespace colours

//==============================================================================
/** The two embedded Cabin typefaces. */
class ArtFonts
{
public:
    ArtFonts();

    /** A font of the given pixel height (ascent plus descent), bold or regular. */
    juce::Font get (float height, bool bold) const;

private:
    juce::Typeface::Ptr regular, bold;
};

//==============================================================================
/** Light recessed well with an emboss line under it (the look of an unlit switch). */
void drawRecessedWell (juce::Graphics& g, juce::Rectangle<float> r, float corner = 4.5f);

/** Dark raised chip with a soft shadow and a top highlight (the look of a lit switch). */
void drawRaisedChip (juce::Graphics& g, juce::Rectangle<float> r, float corner = 4.5f);

/** Dark chip pushed into the panel: no outer shadow, darker body, inner shade at the top. */
void drawPressedChip (juce::Graphics& g, juce::Rectangle<float> r, float corner = 4.5f);

/** Round indicator lamp with bezel; lit lamps glow in their colour. The light emboss ring under
    the bezel is left out on dark chips, where it would read as a stray outline. */
void drawLamp (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, bool lit, bool onDarkChip = false);

/** Dark ink text with a one-pixel light emboss under it, as engraved into the plate.
    @param scale  pixels per panel unit of the target image (the emboss offset follows it) */
void drawEngravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                       const juce::Font& font, juce::Justification justification,
                       float scale = 1.0f, juce::Colour inkColour = colours::ink);

/** Section title: cream text on a small dark raised plate. */
void drawNamePlate (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> plate, const juce::Font& font);

/** Screw head with a slot at the given angle (radians), diameter d. */
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float d, float slotAngle);

/** Width of a single line of text in the given font. */
float textWidth (const juce::Font& font, const juce::String& text);

/** Deterministic pseudo-random value in [0, 1) for an integer seed. */
float hashNoise (int seed);

} // namespace slvx4820::artgen
