/*
 * Renders the panel's toggle buttons and segment switches, one image for each state or selected
 * segment. A render function clears an image to transparent, has the chip or the segments painted
 * into it and then adds the footer text underneath where the layout has one. Labels are measured
 * before they are placed, because lamp and text are centred as one group. Ids and sizes in the
 * style tables must agree with the entries in ArtCatalogue.cpp.
 */
#include "ControlArt.h"

namespace slvx4820::artgen
{
namespace
{
    constexpr float lampSize = 7.5f;
    constexpr float lampGap = 4.5f;

    juce::Colour labelColour (ButtonState state)
    {
        return state == ButtonState::off ? colours::ink.withAlpha (0.88f) : colours::cream;
    }
} // namespace

const std::vector<ToggleStyle>& panelToggles()
{
    static const std::vector<ToggleStyle> toggles {
        { "gate_in", "IN", true, 45, {}, 11.0f },        { "eq_in", "IN", true, 45, {}, 11.0f },
        { "comp_in", "IN", true, 44, {}, 11.0f },        { "ext_sc", "EXT SC", true, 64, {}, 11.0f },
        { "pre_eq", "PRE EQ", true, 65, {}, 11.0f },     { "auto_release", "AUTO", true, 64, {}, 11.0f },
        { "polarity", juce::String (juce::CharPointer_UTF8 ("\xc3\x98")), true, 71, "POLARITY", 14.5f },
        { "key_listen", "KEY", true, 52, "LISTEN", 11.0f },
    };
    return toggles;
}

const std::vector<SwitchStyle>& panelSwitches()
{
    static const std::vector<SwitchStyle> switches {
        { "gate_mode", { "EXPAND", "GATE" }, 111, 44, false, {} },
        { "comp_mode", { "FET", "TUBE", "VCA" }, 148, 44, false, {} },
        { "slope", { "-12", "-18" }, 82, 44, false, "dB / OCT" },
        { "eq_mode", { "NOBLE", "CONSL", "PURE" }, 47, 84, true, {} },
    };
    return switches;
}

// The chip spans y = 3 to 29 in an image 44 high, which leaves space for its shadow and for a
// footer from y = 30 or 31. A width of 45 gives a chip 41 wide.
juce::Rectangle<float> toggleChipBounds (int width)
{
    return { 2.0f, 3.0f, (float) width - 4.0f, 26.0f };
}

void drawButtonFace (juce::Graphics& g, const ArtFonts& fonts, juce::Rectangle<float> r, const juce::String& text,
                     bool lamp, ButtonState state, float fontHeight)
{
    switch (state)
    {
        case ButtonState::off: drawRecessedWell (g, r); break;
        case ButtonState::on: drawRaisedChip (g, r); break;
        case ButtonState::pressed: drawPressedChip (g, r); break;
    }

    const auto font = fonts.get (fontHeight, true).withExtraKerningFactor (0.04f);
    const auto width = textWidth (font, text);
    // The lamp shrinks with low chips. At a height of 26 the share is 9.36, so the limit of 7.5
    // applies, while a chip 15 high gets a lamp of 5.4.
    const auto d = lamp ? juce::jmin (lampSize, 0.36f * r.getHeight()) : 0.0f;
    const auto gap = lamp ? lampGap : 0.0f;
    const auto contentWidth = width + gap + d;
    const auto press = state == ButtonState::pressed ? 1.0f : 0.0f;
    // A label 20 wide makes a group of 20 + 4.5 + 7.5 = 32, so in a chip centred on 22.5 the lamp
    // starts at 6.5 and the text at 18.5.
    auto x = r.getCentreX() - contentWidth / 2.0f;
    const auto cy = r.getCentreY() + press;

    if (lamp)
    {
        // A pressed button shows its lamp unlit. Both on and pressed have a dark chip, so only the
        // off state gets the light ring around the bezel.
        drawLamp (g, juce::Rectangle<float> (d, d).withCentre ({ x + d / 2.0f, cy }), colours::lampAmber,
                  state == ButtonState::on, state != ButtonState::off);
        x += d + gap;
    }

    // The six spare pixels keep the last letter from being cut off when the measured width is
    // slightly short. The text is left-aligned, so they do not shift it.
    const auto textBox = juce::Rectangle<float> (x, r.getY() + press, width + 6.0f, r.getHeight());

    // The light well takes engraved ink, while the dark chips below need cream text with a dark
    // edge above it.
    if (state == ButtonState::off)
    {
        drawEngravedText (g, text, textBox, font, juce::Justification::centredLeft);
        return;
    }

    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawText (text, textBox.translated (0.0f, -1.0f), juce::Justification::centredLeft, false);
    g.setColour (labelColour (state).withAlpha (state == ButtonState::pressed ? 0.78f : 1.0f));
    g.drawText (text, textBox, juce::Justification::centredLeft, false);
}

// The selected index must lie between 0 and the number of labels minus one. It is not checked, and
// another value would place the chip outside the well.
void drawSegments (juce::Graphics& g, const ArtFonts& fonts, juce::Rectangle<float> well,
                   const juce::StringArray& labels, bool vertical, int selected, float fontHeight, bool lamps)
{
    // The minimum of one avoids a division by zero when there are no labels.
    const auto count = juce::jmax (1, labels.size());
    drawRecessedWell (g, well);

    // Segments share the well equally. The comp_mode image is 148 wide, its well 144, so the three
    // segments are 48 wide and start at x = 2, 50 and 98.
    auto segment = [&] (int i)
    {
        return vertical ? well.withHeight (well.getHeight() / (float) count)
                              .translated (0.0f, well.getHeight() * (float) i / (float) count)
                        : well.withWidth (well.getWidth() / (float) count)
                              .translated (well.getWidth() * (float) i / (float) count, 0.0f);
    };

    const auto font = fonts.get (fontHeight, true).withExtraKerningFactor (0.03f);

    // Counting from 1 puts dividers only between segments, not on the outer edge.
    for (int i = 1; i < count; ++i)
    {
        const auto s = segment (i);
        g.setColour (juce::Colours::black.withAlpha (0.22f));
        if (vertical)
        {
            // Rounding to a whole pixel keeps the one-pixel line sharp where the segment height is
            // a fraction, as with 80 / 3 in eq_mode.
            const auto y = std::round (s.getY());
            g.fillRect (s.getX() + 3.0f, y, s.getWidth() - 6.0f, 1.0f);
            g.setColour (colours::emboss.withAlpha (0.45f));
            g.fillRect (s.getX() + 3.0f, y + 1.0f, s.getWidth() - 6.0f, 1.0f);
        }
        else
        {
            const auto x = std::round (s.getX());
            g.fillRect (x, s.getY() + 3.0f, 1.0f, s.getHeight() - 6.0f);
            g.setColour (colours::emboss.withAlpha (0.45f));
            g.fillRect (x + 1.0f, s.getY() + 3.0f, 1.0f, s.getHeight() - 6.0f);
        }
    }

    for (int i = 0; i < count; ++i)
    {
        const auto s = segment (i);

        // The selected label is drawn later on its chip, which would cover anything painted here.
        if (i == selected)
            continue;

        g.setFont (font);
        g.setColour (colours::emboss.withAlpha (0.5f));
        g.drawText (labels[i], s.translated (0.0f, 1.0f), juce::Justification::centred, false);
        g.setColour (colours::ink.withAlpha (0.78f));
        g.drawText (labels[i], s, juce::Justification::centred, false);
    }

    // The chip comes after the dividers and hides their ends where it overlaps them. The inset
    // leaves a rim of the well visible: a segment of 48 by 26 holds a chip of 44.8 by 23.2.
    const auto chip = segment (selected).reduced (1.6f, 1.4f);
    drawRaisedChip (g, chip, 3.5f);

    auto textArea = chip;
    if (lamps)
    {
        const auto d = juce::jmin (6.5f, 0.3f * chip.getHeight());
        const auto labelWidth = textWidth (font, labels[selected]);
        const auto contentWidth = d + 4.0f + labelWidth;
        const auto x = chip.getCentreX() - contentWidth / 2.0f;
        drawLamp (g, juce::Rectangle<float> (d, d).withCentre ({ x + d / 2.0f, chip.getCentreY() }),
                  colours::lampAmber, true, true);
        // With a lamp the text starts right after it and is left-aligned, because centring it in
        // the chip would run it into the lamp.
        textArea = juce::Rectangle<float> (x + d + 4.0f, chip.getY(), labelWidth + 4.0f, chip.getHeight());
        g.setFont (font);
        g.setColour (colours::cream);
        g.drawText (labels[selected], textArea, juce::Justification::centredLeft, false);
        return;
    }

    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawText (labels[selected], textArea.translated (0.0f, -1.0f), juce::Justification::centred, false);
    g.setColour (colours::cream);
    g.drawText (labels[selected], textArea, juce::Justification::centred, false);
}

juce::Image renderToggle (const ArtFonts& fonts, const ToggleStyle& style, ButtonState state)
{
    // The image starts fully transparent, so the area around the rounded chip keeps its alpha.
    juce::Image image (juce::Image::ARGB, style.width, 44, true);
    juce::Graphics g (image);
    drawButtonFace (g, fonts, toggleChipBounds (style.width), style.text, style.lamp, state, style.textHeight);

    if (style.footer.isNotEmpty())
        drawEngravedText (g, style.footer, { 0.0f, 31.0f, (float) style.width, 12.0f },
                          fonts.get (10.0f, true).withExtraKerningFactor (0.06f), juce::Justification::centred);

    return image;
}

juce::Image renderSegmentSwitch (const ArtFonts& fonts, const SwitchStyle& style, int selected)
{
    juce::Image image (juce::Image::ARGB, style.width, style.height, true);
    juce::Graphics g (image);

    // A vertical switch uses the full height less a margin of 2 pixels, so no footer is drawn for
    // it even if the style has one.
    if (style.vertical)
    {
        drawSegments (g, fonts, juce::Rectangle<float> (2.0f, 2.0f, (float) style.width - 4.0f,
                                                        (float) style.height - 4.0f),
                      style.labels, true, selected, 10.0f, false);
        return image;
    }

    drawSegments (g, fonts, toggleChipBounds (style.width), style.labels, false, selected, 11.0f, false);

    if (style.footer.isNotEmpty())
        drawEngravedText (g, style.footer, { 0.0f, 30.0f, (float) style.width, 12.0f }, fonts.get (10.0f, true),
                          juce::Justification::centred);

    return image;
}

} // namespace slvx4820::artgen
