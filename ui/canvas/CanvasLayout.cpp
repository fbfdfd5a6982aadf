/*
 * Holds the table of knob and needle rectangles and converts them from bitmap pixels to canvas
 * positions. A caller finds a row by id with findLayout, shifts it with canvasBoundsOf and then
 * applies panelTransform, which enlarges the panel about a fixed point. The table's size is part
 * of its type, so adding a row also means changing the count in the header's declaration.
 */
#include "ui/canvas/CanvasLayout.h"

#include <cstring>

namespace slvx4820::ui::layout3d
{

// Rectangles are in pixels of panel_3d_png.
const std::array<Item, 33> items { {
    { "comp.makeupDb", 685, 322, 50, 50, "knob_comp_makeup_db_png" },
    { "comp.mix", 681, 453, 50, 50, "knob_comp_mix_png" },
    { "comp.scGainDb", 681, 639, 50, 50, "knob_comp_sc_gain_db_png" },
    { "comp.scHpfHz", 587, 639, 50, 50, "knob_comp_sc_hpf_hz_png" },
    { "comp.shared.attackMs", 587, 546, 50, 50, "knob_comp_shared_attack_ms_png" },
    { "comp.shared.ratio", 587, 453, 50, 50, "knob_comp_shared_ratio_png" },
    { "comp.shared.releaseMs", 681, 546, 50, 50, "knob_comp_shared_release_ms_png" },
    { "comp.thresholdDb", 572, 265, 90, 90, "knob_comp_threshold_db_png" },
    { "eq.air.amountDb", 786, 201, 66, 66, "knob_eq_air_amount_db_png" },
    { "eq.air.frequency", 855, 252, 50, 50, "knob_eq_air_frequency_png" },
    { "eq.body.amountDb", 786, 464, 66, 66, "knob_eq_body_amount_db_png" },
    { "eq.body.frequency", 855, 515, 50, 50, "knob_eq_body_frequency_png" },
    { "eq.body.q", 792, 548, 50, 50, "knob_eq_body_q_png" },
    { "eq.focus.amountDb", 786, 309, 66, 66, "knob_eq_focus_amount_db_png" },
    { "eq.focus.frequency", 855, 360, 50, 50, "knob_eq_focus_frequency_png" },
    { "eq.focus.q", 792, 393, 50, 50, "knob_eq_focus_q_png" },
    { "eq.foundation.amountDb", 786, 618, 66, 66, "knob_eq_foundation_amount_db_png" },
    { "eq.foundation.frequency", 855, 669, 50, 50, "knob_eq_foundation_frequency_png" },
    { "gate.attackMs", 382, 547, 50, 50, "knob_gate_attack_ms_png" },
    { "gate.holdMs", 476, 454, 50, 50, "knob_gate_hold_ms_png" },
    { "gate.rangeDb", 382, 454, 50, 50, "knob_gate_range_db_png" },
    { "gate.releaseMs", 476, 547, 50, 50, "knob_gate_release_ms_png" },
    { "gate.scHpfHz", 382, 639, 50, 50, "knob_gate_sc_hpf_hz_png" },
    { "gate.scLpfHz", 476, 639, 50, 50, "knob_gate_sc_lpf_hz_png" },
    { "gate.thresholdDb", 374, 265, 90, 90, "knob_gate_threshold_db_png" },
    { "input.hpfHz", 180, 510, 50, 50, "knob_input_hpf_hz_png" },
    { "input.lpfHz", 261, 510, 50, 50, "knob_input_lpf_hz_png" },
    { "input.trimDb", 191, 272, 112, 112, "knob_input_trim_db_png" },
    { "output.trimDb", 1130, 268, 84, 84, "knob_output_trim_db_png" },
    { "sat.character", 999, 577, 50, 50, "knob_sat_character_png" },
    { "sat.driveDb", 983, 444, 105, 87, "knob_sat_drive_db_png" },
    { "tone.tiltDb", 979, 263, 90, 90, "knob_tone_tilt_db_png" },
    { "meter.gr", 1266, 221, 160, 116, "meter_gr_needle_png" },
} };

juce::AffineTransform panelTransform() noexcept
{
    // The pivot (792, 446) stays where it is and everything else moves away from it: x = 0 lands
    // at 792 - 792 x 1.055 = -43.56, beyond the left edge.
    return juce::AffineTransform::scale (panelScale, panelScale, panelPivotX, panelPivotY);
}

juce::AffineTransform workspacePanelTransform() noexcept
{
    // The pivot is 52 higher in workspace coordinates, at y = 394, so both transforms agree on
    // screen. Workspace y 130 maps to 115.48, which is canvas 167.48, just where panelTransform
    // puts canvas y 182.
    return juce::AffineTransform::scale (panelScale, panelScale, panelPivotX, panelPivotY - static_cast<float> (headerHeight));
}

// For "comp.mix" at (681, 453) this gives (677, 465), with the size still 50 x 50.
juce::Rectangle<int> canvasBoundsOf (const Item& item) noexcept
{
    // The bitmap's pixel (panelSourceX, panelSourceY) is drawn at canvas (0, headerHeight).
    return { item.x - panelSourceX, item.y - panelSourceY + headerHeight, item.w, item.h };
}

} // namespace slvx4820::ui::layout3d

namespace slvx4820::ui::detail
{

const layout3d::Item* findLayout (const char* id) noexcept
{
    // strcmp must not be given a null pointer.
    if (id == nullptr)
        return nullptr;

    // The match is exact and case-sensitive. The returned pointer refers to the static table, so
    // it stays valid and the caller does not own it.
    for (const auto& item : layout3d::items)
        if (std::strcmp (item.id, id) == 0)
            return &item;

    // An unknown id is an ordinary result that callers test for; buildKnobs, for one, skips the
    // row.
    return nullptr;
}

} // namespace slvx4820::ui::detail
