#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace slvx4820::ui::layout3d
{

/** One control drawn on the panel bitmap: its rectangle in the bitmap's own pixels and the
    embedded image that draws it. */
struct Item
{
    const char* id;
    int x, y, w, h;
    const char* image;
};

/** Every knob of the panel and the gain-reduction needle, sorted by id, the needle last. */
extern const std::array<Item, 33> items;

/** A rectangle in canvas units. Plain and constexpr, unlike juce::Rectangle. */
struct Rect
{
    int x, y, w, h;

    juce::Rectangle<int> toRectangle() const noexcept { return { x, y, w, h }; }
};

// The canvas shows the panel bitmap from this bitmap pixel on, at canvas (0, headerHeight).
inline constexpr int panelSourceX = 4;
inline constexpr int panelSourceY = 40;

inline constexpr int canvasWidth = 1584;
inline constexpr int canvasHeight = 840;
inline constexpr int headerHeight = 52;

// The panel bitmap and every panel control are enlarged together about one point, so that the
// art fills the window edge to edge; the header strip stays as it is.
inline constexpr float panelScale = 1.055f;
inline constexpr float panelPivotX = 792.0f;
inline constexpr float panelPivotY = 446.0f;

/** The area of the canvas that shows the panel (below the header strip). */
inline constexpr Rect panelArea { 0, headerHeight, canvasWidth, canvasHeight - headerHeight };

/** The transform shared by the panel bitmap and every panel control. */
juce::AffineTransform panelTransform() noexcept;

/** The same transform for a component placed in the EQ workspace, whose origin is the canvas
    point (0, headerHeight). */
juce::AffineTransform workspacePanelTransform() noexcept;

/** A layout row's rectangle in canvas units, before the panel transform. */
juce::Rectangle<int> canvasBoundsOf (const Item& item) noexcept;

//==============================================================================
// Rectangles of the canvas's other controls, in canvas units. Panel controls are placed through
// panelTransform(); header controls are not transformed.
namespace rects
{
    inline constexpr Rect grStepLamps { 670, 272, 66, 24 };
    inline constexpr Rect gateModeSwitch { 371, 185, 111, 44 };
    inline constexpr Rect gateInToggle { 489, 185, 45, 44 };
    inline constexpr Rect compModeSwitch { 557, 185, 148, 44 };
    inline constexpr Rect compInToggle { 704, 185, 44, 44 };
    inline constexpr Rect extScToggle { 559, 222, 64, 44 };
    inline constexpr Rect preEqToggle { 622, 222, 65, 44 };
    inline constexpr Rect autoReleaseToggle { 686, 222, 64, 44 };
    inline constexpr Rect eqInToggle { 885, 156, 45, 44 };
    inline constexpr Rect polarityToggle { 205, 420, 71, 44 };
    inline constexpr Rect slopeSwitch { 201, 604, 82, 44 };
    inline constexpr Rect eqModeSwitch { 885, 191, 47, 84 };
    inline constexpr Rect keyListenToggle { 1143, 196, 52, 44 };
    inline constexpr Rect gateKeyMeter { 472, 260, 64, 145 };
    // The clip lamps sit on the art's lamp centres, 1123.077 and 1176.39 in bitmap pixels.
    inline constexpr Rect inputClipLamp { 1123 - panelSourceX, 379, 44, 44 };
    inline constexpr Rect outputClipLamp { 1176 - panelSourceX, 379, 44, 44 };
    inline constexpr Rect levelBars { 1128, 417, 80, 248 };
    inline constexpr Rect eqAnalyzerCompact { 1250, 536, 185, 165 };

    inline constexpr Rect bypassToggle { 330, 4, 96, 44 };
    inline constexpr Rect previousPresetButton { 592, 4, 44, 44 };
    inline constexpr Rect presetBox { 640, 4, 336, 44 };
    inline constexpr Rect nextPresetButton { 980, 4, 44, 44 };
    inline constexpr Rect abSwitch { 1060, 4, 74, 44 };
    inline constexpr Rect copyButton { 1140, 4, 68, 44 };
    inline constexpr Rect undoButton { 1216, 4, 66, 44 };
    inline constexpr Rect redoButton { 1288, 4, 66, 44 };
    inline constexpr Rect sizeBox { 1362, 4, 92, 44 };

    inline constexpr Rect eqWorkspace { 0, headerHeight, canvasWidth, canvasHeight - headerHeight };
    inline constexpr Rect eqAnalyzerExpanded { 164, 130, 1032, 370 };
} // namespace rects

} // namespace slvx4820::ui::layout3d

namespace slvx4820::ui::detail
{

/** The layout row with exactly this id, or nullptr. */
const layout3d::Item* findLayout (const char* id) noexcept;

} // namespace slvx4820::ui::detail
