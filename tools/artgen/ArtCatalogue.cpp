/*
 * Lists the images the editor embeds in one table that is built on first use, sorted by the bytes
 * of the file names and then only read. Lookups walk that same table and hand out pointers into
 * it, so a result stays valid until the program ends. The button and switch sizes repeat those of
 * the style tables in ControlArt.cpp and must change together with them.
 */
#include "ArtCatalogue.h"

#include <algorithm>

namespace slvx4820::artgen
{
namespace
{
    std::vector<ImageEntry> buildCatalogue()
    {
        std::vector<ImageEntry> list;

        // The height passed in is that of the whole strip, so a caller multiplies the frame height
        // by the frame count: the meter needle is 116 * 120 = 13920 pixels tall.
        auto add = [&list] (juce::String name, int w, int h, bool alpha, int frames = 1)
        { list.push_back ({ name + ".png", w, h, alpha, frames }); };

        add ("panel_3d", 1600, 850, false);
        add ("meter_gr_needle", 160, 116 * 120, true, 120);

        for (auto* name : { "knob_comp_makeup_db", "knob_comp_mix", "knob_comp_sc_gain_db", "knob_comp_sc_hpf_hz",
                            "knob_comp_shared_attack_ms", "knob_comp_shared_ratio", "knob_comp_shared_release_ms",
                            "knob_eq_air_frequency", "knob_eq_body_frequency", "knob_eq_body_q",
                            "knob_eq_focus_frequency", "knob_eq_focus_q", "knob_eq_foundation_frequency",
                            "knob_gate_attack_ms", "knob_gate_hold_ms", "knob_gate_range_db", "knob_gate_release_ms",
                            "knob_gate_sc_hpf_hz", "knob_gate_sc_lpf_hz", "knob_input_hpf_hz", "knob_input_lpf_hz",
                            "knob_sat_character" })
            add (name, 100, 100 * 73, true, 73);

        for (auto* name : { "knob_eq_air_amount_db", "knob_eq_body_amount_db", "knob_eq_focus_amount_db",
                            "knob_eq_foundation_amount_db" })
            add (name, 132, 132 * 73, true, 73);

        for (auto* name : { "knob_comp_threshold_db", "knob_gate_threshold_db", "knob_tone_tilt_db" })
            add (name, 180, 180 * 73, true, 73);

        add ("knob_input_trim_db", 224, 224 * 73, true, 73);
        add ("knob_output_trim_db", 168, 168 * 73, true, 73);
        // This frame is not square: 210 wide but 174 high, which gives a strip of 174 * 73 = 12702
        // pixels.
        add ("knob_sat_drive_db", 210, 174 * 73, true, 73);

        const std::pair<const char*, int> toggles[] = { { "gate_in", 45 }, { "eq_in", 45 }, { "comp_in", 44 },
                                                        { "ext_sc", 64 },  { "pre_eq", 65 }, { "auto_release", 64 },
                                                        { "polarity", 71 }, { "key_listen", 52 } };
        for (auto& [id, width] : toggles)
            for (auto* state : { "off", "on", "pressed" })
                add (juce::String ("button_") + id + "_" + state, width, 44, true);

        const struct { const char* id; int w, h, count; } switches[] = {
            { "gate_mode", 111, 44, 2 }, { "comp_mode", 148, 44, 3 }, { "slope", 82, 44, 2 }, { "eq_mode", 47, 84, 3 }
        };
        // The suffix is the index of the selected segment, counted from zero, so comp_mode yields
        // button_comp_mode_0.png to button_comp_mode_2.png.
        for (auto& s : switches)
            for (int i = 0; i < s.count; ++i)
                add (juce::String ("button_") + s.id + "_" + juce::String (i), s.w, s.h, true);

        add ("eq_workspace_panel", 3200, 1700, false);
        for (int i = 0; i < 3; ++i)
            add ("eq_workspace_mode_" + juce::String (i), 240, 276, false);

        const std::pair<const char*, int> buttons[] = { { "back", 268 }, { "compare", 248 }, { "in", 160 } };
        for (auto& [id, width] : buttons)
            for (auto* state : { "off", "on", "pressed" })
                add (juce::String ("eq_workspace_") + id + "_" + state, width, 84, false);

        // Comparing raw bytes keeps the order the same under every locale.
        std::sort (list.begin(), list.end(), [] (const ImageEntry& a, const ImageEntry& b)
                   { return std::strcmp (a.fileName.toRawUTF8(), b.fileName.toRawUTF8()) < 0; });
        return list;
    }
} // namespace

const std::vector<ImageEntry>& imageCatalogue()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const auto catalogue = buildCatalogue();
    return catalogue;
}

const ImageEntry* findImageEntry (const juce::String& fileName)
{
    // The match is case-sensitive and needs the ".png" ending that add appended.
    for (auto& entry : imageCatalogue())
        if (entry.fileName == fileName)
            return &entry;

    return nullptr;
}

} // namespace slvx4820::artgen
