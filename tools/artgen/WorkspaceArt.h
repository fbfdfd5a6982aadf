#pragma once

#include "ControlArt.h"
#include "KnobScales.h"

namespace slvx4820::artgen
{
/** One band knob of the EQ workspace: the panel knob whose filmstrip it uses, its caption and
    its rectangle in workspace units. */
struct WorkspaceKnob
{
    juce::String layoutId;
    juce::String caption;
    juce::Rectangle<float> bounds;
};

/** The ten band knobs of the workspace in their order. */
const std::vector<WorkspaceKnob>& workspaceKnobs();

/** Workspace rectangles of the character switch and the three buttons. */
juce::Rectangle<float> workspaceModeSwitchBounds();
juce::Rectangle<float> workspaceButtonBounds (const juce::String& id);

/** Workspace units to workspace-panel pixels: the editor shows the picture's area from (8, 80)
    at half size. */
juce::AffineTransform workspaceToPixels();

/** The 3200 x 1700 workspace panel. */
juce::Image renderWorkspacePanel (const ArtFonts& fonts);

/** Character-switch art (opaque, over the panel's own background) with one character lit. */
juce::Image renderWorkspaceModeSwitch (const ArtFonts& fonts, const juce::Image& panel, int selected);

/** Button art (opaque) for "back", "compare" and "in". */
juce::Image renderWorkspaceButton (const ArtFonts& fonts, const juce::Image& panel, const juce::String& id,
                                   ButtonState state);

} // namespace slvx4820::artgen
