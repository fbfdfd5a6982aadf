#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's named colours. Inline variables, so that every editor unit reads the same
    objects. */
namespace slvx4820::ui::palette
{

inline const juce::Colour ink { 0xff38332bu };       // dark text and outlines on light wells
inline const juce::Colour chip { 0xff2b2722u };      // raised chip body (lower end), popup menu body
inline const juce::Colour chipTop { 0xff3a352du };   // raised chip body (upper end), popup menu body
inline const juce::Colour cream { 0xffe9e2d2u };     // light text on chips, combo box and menu text
inline const juce::Colour emboss { 0xffe5dfd2u };    // light emboss under wells and lamps, text shadow
inline const juce::Colour lampAmber { 0xffe09a3eu }; // lit lamps, selection marks, focus rings
inline const juce::Colour lampOff { 0xff574a38u };   // body of an unlit lamp
inline const juce::Colour clipRed { 0xffc03a2bu };   // red lamps, clip lamps, warning outlines

} // namespace slvx4820::ui::palette

/** Colours used only by the painters, the widgets and the look and feel. */
namespace slvx4820::ui::detail::palette
{

inline const juce::Colour wellTop { 0xffaaa393u };    // top of a recessed well's gradient
inline const juce::Colour wellBottom { 0xffc4beafu }; // bottom of a recessed well's gradient
inline const juce::Colour chipRim { 0xff17140fu };    // chip outline, lamp bezel, popup menu outline

} // namespace slvx4820::ui::detail::palette
