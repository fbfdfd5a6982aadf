/*
 * Compares the built-in preset bank with a second copy of its values written as compact text.
 * parseSheetValues turns a text line into full parameter IDs and floats, expectedValues lays them
 * over the defaults read from a live parameter host, and expectValuesMatch compares the result
 * with the bank entry. Values named in the text must match exactly, the others only within
 * rounding. Further tests check ranges, sidechain settings, the display order and stepping between
 * neighbours. Indices are bank positions throughout: 0 is Default, 1 to 28 the categorised
 * presets, 29 to 38 the artist presets.
 */
#include "plugin/FactoryPresets.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace
{

using slvx4820::FactoryPreset;

//==============================================================================
// A second, independent transcription of the bank in its compact written form: each line lists
// only the values that differ from the parameter defaults, grouped by the first part of the ID
// ("eq body.q 0.9" is "eq.body.q" 0.9). The bank in the plug-in is written as field
// assignments; comparing the two catches a typo in either.

struct CategorisedSheetRow
{
    // Position in factoryPresets(), not in this table. Default is 0 and has no row, so the first
    // row is 1.
    int index;
    const char* name;
    const char* category;
    const char* description;
    const char* values;
};

// A value left out of a line is still checked, against the parameter's default. Row 24 has no
// input group, so its filter settings must all be at their defaults. To change a preset on
// purpose, edit both its row here and the bank.
constexpr CategorisedSheetRow categorisedSheet[] = {
    { 1, "Vocal - Level Control", "VOCAL",
      "Fuller, forward lead vocal with TUBE leveling. Set THRESHOLD for 3-5 dB GR; match level with MAKEUP.",
      "input hpfHz 90; eq body.amountDb -2.5, body.frequency 320, body.q 0.9, focus.amountDb 2.5, focus.frequency 3000, focus.q 0.9, air.amountDb 1.5, mode 2; comp mode 1, thresholdDb -21, makeupDb 3, tube.releaseMs 180, preEq 0; sat driveDb 5, character 60" },
    { 2, "Vocal - Peak Tamer", "VOCAL",
      "Firm FET peak control with added body and articulation. Set THRESHOLD for 3-6 dB peak GR; adjust MAKEUP.",
      "input hpfHz 80; eq foundation.amountDb 1.5, foundation.frequency 160, body.amountDb -2, body.frequency 400, focus.amountDb 2, focus.frequency 3800, focus.q 1.1, mode 2; comp mode 0, thresholdDb -14, makeupDb 3, fet.ratio 8, fet.attackMs 0.3, fet.releaseMs 80, preEq 0; sat driveDb 7" },
    { 3, "Vocal - Low Mid Cleanup", "VOCAL",
      "Clear a cloudy vocal: low-mid cut with presence and air. Sweep BODY around the voice's boxiness; reduce its cut if thin.",
      "input hpfHz 100; eq foundation.amountDb -1.5, foundation.frequency 140, body.amountDb -4.5, body.frequency 320, body.q 0.9, focus.amountDb 2.5, focus.frequency 3800, focus.q 1, air.amountDb 2, mode 2; comp bypass 1, preEq 0" },
    { 4, "Vocal - Gentle Top", "VOCAL",
      "Round off a sharp vocal while keeping warmth. Static upper-mid and high-shelf cuts, not dynamic de-essing. Adjust FOCUS.",
      "input hpfHz 80, lpfHz 14000; eq foundation.amountDb 1.5, foundation.frequency 160, body.amountDb -1.5, body.frequency 700, focus.amountDb -4, focus.frequency 5000, focus.q 1.2, air.amountDb -2.5, mode 2; comp bypass 1, preEq 0; sat driveDb 3, character 70" },
    { 5, "Vocal - Presence Lift", "VOCAL",
      "Bring a dull vocal forward with a 5 kHz lift, low-mid cleanup and air. Reduce FOCUS or AIR if consonants become sharp.",
      "input hpfHz 90; eq body.amountDb -2.5, body.frequency 350, body.q 0.9, focus.amountDb 3.5, focus.frequency 5000, focus.q 1.3, air.amountDb 2, mode 2; comp bypass 1, preEq 0; sat driveDb 4, character 40" },
    { 6, "Vocal - Radio Tone", "VOCAL",
      "Narrow, driven vocal effect: 400 Hz / 6.7 kHz filters, nasal mids and FET density. Adjust SAT and FOCUS for attitude.",
      "input hpfHz 400, lpfHz 6700, filterSlope 1; eq foundation.amountDb -6, foundation.frequency 450, body.amountDb -3, body.frequency 800, focus.amountDb 5, focus.frequency 1800, focus.q 1.2, air.amountDb -3, air.frequency 6000, mode 2; comp mode 0, thresholdDb -25, makeupDb 5, fet.attackMs 0.6, fet.releaseMs 100, preEq 0; sat driveDb 15, character 20" },
    { 7, "Backing - Vocal Space", "VOCAL",
      "On backing instruments: recess the mids and upper edge to leave the lead vocal forward. Adjust BODY/FOCUS in the full mix.",
      "input hpfHz 120, lpfHz 12000; eq body.amountDb -4, body.frequency 750, body.q 0.8, focus.amountDb -2.5, focus.frequency 3000, focus.q 0.8, air.amountDb -1.5, mode 2; comp bypass 1, preEq 0" },
    { 8, "Guitar - Smooth Edge", "GUITAR",
      "Thicken a brittle electric guitar and round its pick edge. Sweep FOCUS around the harsh range; raise LPF for more openness.",
      "input hpfHz 80, lpfHz 9000; eq foundation.amountDb 2, foundation.frequency 180, body.amountDb -2, body.frequency 500, focus.amountDb -4, focus.frequency 3000, focus.q 1.4, air.amountDb -2, air.frequency 8000, mode 2; comp bypass 1, preEq 0; sat driveDb 5, character 65" },
    { 9, "Acoustic - Mix Fit", "GUITAR",
      "Lean, defined backing acoustic: 300 Hz / 7 kHz filters, cleaned low mids and pick detail. Lower HPF for exposed parts; target 2-4 dB GR.",
      "input hpfHz 300, lpfHz 7000; eq body.amountDb -2.5, body.frequency 450, focus.amountDb 3, focus.frequency 2200, focus.q 0.9, air.amountDb -1.5, air.frequency 6500, mode 2; comp thresholdDb -24, makeupDb 2, vca.ratio 2, vca.attackMs 20, vca.releaseMs 140, preEq 0" },
    { 10, "Piano - Body & Clarity", "KEYS & STRINGS",
      "Weight in the left hand, cleaner low mids and a clearer hammer. FOUNDATION sets body; FOCUS sets definition.",
      "input hpfHz 70; eq foundation.amountDb 3, foundation.frequency 140, body.amountDb -3, body.frequency 450, body.q 0.8, focus.amountDb 2.5, focus.frequency 3200, focus.q 0.9, air.amountDb 1.5; comp bypass 1, preEq 0; sat driveDb 4, character 60" },
    { 11, "Piano - Light Comping", "KEYS & STRINGS",
      "Make accompaniment piano lighter and set it behind the lead. 250 Hz HPF, lean low mids and softer air; target 2-4 dB GR.",
      "input hpfHz 250, lpfHz 12000; eq body.amountDb -2.5, body.frequency 650, focus.amountDb 2, focus.frequency 2400, air.amountDb -2, mode 2; comp thresholdDb -24, makeupDb 1.5, vca.ratio 2, vca.attackMs 25, vca.releaseMs 130, preEq 0" },
    { 12, "Keys - Soft Top", "KEYS & STRINGS",
      "Warm, rounded keys with less glassy attack. LPF and upper-mid cuts soften the top; TUBE holds the body. Target 2-4 dB GR.",
      "input hpfHz 60, lpfHz 6500; eq foundation.amountDb 2.5, foundation.frequency 180, body.amountDb -2, body.frequency 500, focus.amountDb -3, focus.frequency 3200, air.amountDb -3, air.frequency 8000, mode 2; comp mode 1, thresholdDb -24, makeupDb 1.5, tube.ratio 2, tube.attackMs 20, tube.releaseMs 220, preEq 0; sat driveDb 6, character 70" },
    { 13, "Strings & Keys - Warm Body", "KEYS & STRINGS",
      "Fill out thin strings or electric piano with broad body, softened highs and warm SAT. Set TUBE for 2-4 dB GR.",
      "input hpfHz 60; eq foundation.amountDb 3, foundation.frequency 180, body.amountDb -1.5, body.frequency 700, focus.amountDb -2, focus.frequency 3000, air.amountDb -2, air.frequency 9000; comp mode 1, thresholdDb -21, makeupDb 2, tube.ratio 2.5, tube.attackMs 15, tube.releaseMs 200, preEq 0; sat driveDb 11.65, character 65" },
    { 14, "Piano - Steady Touch", "KEYS & STRINGS",
      "Steady the player's touch while adding body and hammer detail. VCA target 4-6 dB GR; lengthen ATTACK for a sharper strike.",
      "input hpfHz 80; eq foundation.amountDb 1.5, foundation.frequency 160, body.amountDb -2.5, body.frequency 400, focus.amountDb 2, focus.frequency 3000, air.amountDb 1.5, mode 2; comp thresholdDb -21, makeupDb 2.5, vca.ratio 4, vca.attackMs 10, vca.releaseMs 150, preEq 0" },
    { 15, "Bass - Sub Companion", "BASS & LOW END",
      "Upper bass layer for use WITH a separate sub: 100 Hz / 3 kHz filters, midrange bite and SAT. Target 4-6 dB GR; not for the only bass track.",
      "input hpfHz 100, lpfHz 3000; eq foundation.amountDb -2.5, foundation.frequency 140, body.amountDb 3, body.frequency 600, body.q 0.9, focus.amountDb 3, focus.frequency 1500, focus.q 0.9, mode 2; comp thresholdDb -23, makeupDb 3, vca.ratio 4, vca.attackMs 20, vca.releaseMs 150, preEq 0; sat driveDb 14, character 55" },
    { 16, "Low End - Weight & Definition", "BASS & LOW END",
      "More bass weight with less bloom and a clearer note. FOUNDATION adds 60 Hz weight; BODY removes 250 Hz congestion.",
      "input hpfHz 25; eq foundation.amountDb 4, foundation.frequency 60, body.amountDb -3, body.frequency 250, body.q 0.7, focus.amountDb 2, focus.frequency 1200, focus.q 0.9; comp bypass 1, preEq 0; sat driveDb 7, character 55" },
    { 17, "Bass - Driven Presence", "BASS & LOW END",
      "A gritty bass with audible note detail and less wool. SAT and 1.4 kHz emphasis reveal the line; VCA target 3-5 dB GR.",
      "input hpfHz 40, lpfHz 6500; eq foundation.amountDb 2, foundation.frequency 90, body.amountDb -3, body.frequency 350, focus.amountDb 4, focus.frequency 1400, focus.q 0.9, mode 2; comp thresholdDb -22, makeupDb 2, vca.attackMs 20, vca.releaseMs 130, preEq 0; sat driveDb 16.8, character 60" },
    { 18, "Percussion - Even Hits", "DRUMS & PERCUSSION",
      "Bring quiet hits forward with VCA, clearer strike and less low-mid clutter. Target 4-6 dB GR; adjust ATTACK to preserve the mallet.",
      "input hpfHz 100, lpfHz 12000; eq foundation.amountDb 1.5, foundation.frequency 180, body.amountDb -2, body.frequency 500, focus.amountDb 2.5, focus.frequency 3200, mode 2; comp thresholdDb -21, makeupDb 3, vca.ratio 4, vca.attackMs 5, vca.releaseMs 100, preEq 0" },
    { 19, "Drum Bus - Gentle Glue", "DRUMS & PERCUSSION",
      "A fuller, more connected kit with open cymbals. Broad NOBLE tone and 2:1 VCA; target 2-3 dB GR. Keep MAKEUP level-matched.",
      "input hpfHz 30; eq foundation.amountDb 2, foundation.frequency 80, body.amountDb -2, body.frequency 350, focus.amountDb 1.5, focus.frequency 4500, air.amountDb 1.5; comp thresholdDb -21, makeupDb 1.5, scHpfHz 80, vca.ratio 2, vca.attackMs 30, preEq 0; sat driveDb 5, character 50" },
    { 20, "Drums - Parallel Punch", "DRUMS & PERCUSSION",
      "Dense, forward drums with dry attack blended at 47% wet. FET target 6-10 dB GR on the wet path; MIX controls the crush.",
      "input hpfHz 30; eq foundation.amountDb 3, foundation.frequency 80, body.amountDb -3, body.frequency 350, focus.amountDb 3, focus.frequency 4500, air.amountDb 1.5, mode 2; comp mode 0, thresholdDb -15, makeupDb 5, mix 47, fet.ratio 20, fet.attackMs 0.02, fet.releaseMs 100, preEq 0; sat driveDb 8, character 40" },
    { 21, "Drum Bus - Punch & Glue", "DRUMS & PERCUSSION",
      "Firm low end and sharper snare with CONSOLE tone, 4:1 VCA and 80% wet mix. Target 3-5 dB GR; 30 ms attack keeps impact.",
      "input hpfHz 30; eq foundation.amountDb 3, body.amountDb -3, body.frequency 300, focus.amountDb 2.5, focus.frequency 4000, air.amountDb 2, mode 1; comp thresholdDb -21, makeupDb 2, mix 80, scHpfHz 140, vca.ratio 4, vca.attackMs 30, vca.releaseMs 120, preEq 0; sat driveDb 7, character 40" },
    { 22, "Drums - Saturation Punch", "DRUMS & PERCUSSION",
      "Gritty, compact drums with forward attack and less boxiness. Strong SAT shapes the peaks; compressor stays off. Match OUTPUT.",
      "input hpfHz 35; eq foundation.amountDb 2, foundation.frequency 80, body.amountDb -3, body.frequency 350, focus.amountDb 3, focus.frequency 2500, air.amountDb -1.5, mode 2; comp bypass 1, preEq 0; sat driveDb 17.5, character 30" },
    { 23, "Loops - Filtered Breaks", "LOOPS",
      "A narrow, gritty break with low-mid weight and dark cymbals. 120 Hz / 4 kHz at 18 dB/oct. Sweep LPF for movement.",
      "input hpfHz 120, lpfHz 4000, filterSlope 1; eq foundation.amountDb 3, foundation.frequency 200, body.amountDb -3, body.frequency 650, focus.amountDb 3, focus.frequency 2000, air.amountDb -2, air.frequency 8000, mode 2; comp bypass 1, preEq 0; sat driveDb 12, character 25" },
    { 24, "Mix Bus - Console Finish", "MIX BUS",
      "Broad weight and air with less low-mid cloud and console color. Use before the final limiter; compare at matched loudness.",
      "eq foundation.amountDb 2, body.amountDb -1.5, body.frequency 300, body.q 0.7, focus.amountDb 0.75, focus.frequency 3500, air.amountDb 2, air.frequency 12000; comp bypass 1, preEq 0; sat driveDb 6, character 60" },
    { 25, "Reverb - Clean Return", "REVERB",
      "Insert AFTER a reverb on its wet return. Remove low haze and push the bright tail behind the dry sound. Does not generate reverb.",
      "input hpfHz 400, lpfHz 10000; eq body.amountDb -3.5, body.frequency 600, focus.amountDb -2, focus.frequency 3000, air.amountDb -2, mode 2; comp bypass 1, preEq 0" },
    { 26, "Bass - Kick Duck", "EXTERNAL SIDECHAIN",
      "REQUIRES kick routed to external sidechain. Shaped, defined bass ducks around the kick; target 3-5 dB GR and time RELEASE to the groove.",
      "input hpfHz 30; eq foundation.amountDb 2, foundation.frequency 80, body.amountDb -2, body.frequency 300, focus.amountDb 2, focus.frequency 1400, mode 2; comp thresholdDb -14, externalSc 1, vca.ratio 6, vca.attackMs 1, vca.releaseMs 120, preEq 0" },
    { 27, "Synth - Kick Pump", "EXTERNAL SIDECHAIN",
      "REQUIRES kick routed to external sidechain. A bright, lean synth pumps around the beat; target 6-10 dB GR, then time RELEASE.",
      "input hpfHz 120, lpfHz 12000; eq foundation.amountDb -2, foundation.frequency 180, body.amountDb -2, body.frequency 500, focus.amountDb 2, focus.frequency 2200, air.amountDb 2, mode 2; comp thresholdDb -18, externalSc 1, vca.ratio 8, vca.attackMs 1, vca.releaseMs 250, preEq 0" },
    { 28, "Reverb - Ducking Space", "EXTERNAL SIDECHAIN",
      "REQUIRES dry source routed to external sidechain. Insert AFTER reverb: a darker, leaner tail returns between phrases. Target 3-6 dB GR.",
      "input hpfHz 300, lpfHz 8500; eq body.amountDb -3, body.frequency 600, focus.amountDb -2, focus.frequency 3000, air.amountDb -2, mode 2; comp thresholdDb -17, externalSc 1, vca.ratio 4, vca.attackMs 5, vca.releaseMs 250, preEq 0" },
};

// Has no category or description because the artist presets share the same ones, which
// ArtistPresetTest checks as constants.
struct ArtistSheetRow
{
    int index;
    const char* name;
    const char* values;
};

// Values every artist preset stores unless its own line says otherwise.
constexpr const char* artistSharedValues =
    "input trimDb 3.5762787e-7; output trimDb 3.5762787e-7; gate holdMs 49.999996; "
    "eq foundation.amountDb 1.7881393e-7, body.amountDb 1.7881393e-7, body.q 0.7099999, focus.amountDb 1.7881393e-7, "
    "focus.q 0.7099999, air.amountDb 1.7881393e-7; comp scGainDb 2.9802322e-7, tube.ratio 3.0000002, "
    "vca.ratio 3.0000002, vca.attackMs 18.000002";

// Each line is laid over artistSharedValues and wins where both name an ID: row 34 replaces the
// shared output trim with -2.1999996. The long decimals must not be rounded, because listed values
// are compared exactly. 3.0000002 is the next float above 3, so writing 3 would fail.
constexpr ArtistSheetRow artistSheet[] = {
    { 29, "Mirvo Vocal", "input hpfHz 100; eq body.amountDb -1.6499999, body.frequency 351, focus.amountDb 2.5500002, focus.frequency 5875, air.amountDb 1.2500002, air.frequency 10025, mode 1; comp mode 1, thresholdDb -24.699999, makeupDb 5.0000005; tone tiltDb 1.0000001; sat driveDb 16.580263, character 53" },
    { 30, "Mirvo E.guitar", "input hpfHz 108, lpfHz 8913; eq foundation.frequency 98, body.frequency 469.99997, focus.amountDb -2.55, focus.frequency 3402, focus.q 1.0282106; comp mode 1, thresholdDb -32.2, makeupDb 3.7000003, tube.ratio 2.5793686, tube.attackMs 14.152272, tube.releaseMs 102.917206, preEq 0; tone tiltDb 8.940697e-8; sat driveDb 14.488358, character 41" },
    { 31, "Mirvo Keys", "input hpfHz 138, lpfHz 7413; eq body.frequency 469.99997, air.frequency 15007; comp mode 1, thresholdDb -20.199999, makeupDb 4.3, preEq 0; tone tiltDb 8.940697e-8; sat driveDb 11.648955" },
    { 32, "Mirvo Synthe Lead", "input hpfHz 215, lpfHz 11025, filterSlope 1; eq focus.amountDb 1.8000002, focus.frequency 2598, focus.q 1.484397; comp mode 1, thresholdDb -25.9, makeupDb 5.0000005, tube.ratio 2.6149664, tube.attackMs 6.847281, tube.releaseMs 117.98146; tone tiltDb 1.5500001; sat driveDb 24, character 20.5" },
    { 33, "Mirvo Bell", "input hpfHz 340, lpfHz 7649; eq body.frequency 469.99997; comp mode 1, thresholdDb -14.999999, makeupDb 4.5000005, tube.attackMs 1.9506946, tube.releaseMs 88.470955, preEq 0; tone tiltDb 8.940697e-8; sat driveDb 24, character 75.5" },
    { 34, "Mirvo Horns", "input hpfHz 145, lpfHz 20000; output trimDb -2.1999996; comp thresholdDb -28.5, makeupDb 3.0000002, preEq 0; tone tiltDb 2; sat driveDb 24, character 81" },
    { 35, "Mirvo Bass", "input hpfHz 20, lpfHz 7996; eq foundation.amountDb 6.4500003, foundation.frequency 80, body.frequency 469.99997, mode 1; comp mode 0, thresholdDb -13.9, makeupDb 4.2000003, mix 59.3, fet.ratio 3.0000002, fet.attackMs 0.087570004, fet.releaseMs 58.745544; tone tiltDb -0.99999994; sat driveDb 7.2703505, character 100" },
    { 36, "Mirvo Kick", "eq foundation.amountDb 1.3000002, foundation.frequency 97, body.amountDb 1.1500002, body.frequency 990, body.q 1.50895, focus.frequency 5798, air.amountDb 3.0000002, air.frequency 10010; comp mode 0, thresholdDb -19.8, makeupDb 5.0000005, fet.ratio 3.0000002, fet.releaseMs 50; tone tiltDb -1.55; sat driveDb 4.999084, character 48" },
    { 37, "Mirvo Snare", "input hpfHz 82; eq body.amountDb 1.9500002, body.frequency 207, body.q 2.4975755, focus.frequency 3393, air.amountDb 1.7500002, air.frequency 8206; comp mode 0, thresholdDb -15.299999, makeupDb 5.5000005, fet.ratio 3.0000002, fet.releaseMs 147.33238, preEq 0; tone tiltDb 8.940697e-8; sat driveDb 6.5631337, character 93" },
    { 38, "Mirvo Hat", "input hpfHz 171; eq body.frequency 406, focus.amountDb 1.0000002, focus.frequency 5067, focus.q 0.75227284, air.frequency 8001; comp mode 0, thresholdDb -31.699999, makeupDb 5.0000005, fet.ratio 3.0000002, fet.attackMs 0.103756934, fet.releaseMs 90.38543; tone tiltDb 8.940697e-8; sat driveDb 24" },
};

// Readable names for failing cases instead of gtest's byte dump.
void PrintTo (const CategorisedSheetRow& row, std::ostream* os) { *os << row.index << " \"" << row.name << '"'; }
// googletest finds PrintTo by argument-dependent lookup, so both overloads have to stay in the
// same namespace as the row types.
void PrintTo (const ArtistSheetRow& row, std::ostream* os) { *os << row.index << " \"" << row.name << '"'; }

using ValueMap = std::map<std::string, float>;

/** Parses "section name value, name value; section name value" into full IDs and values. */
ValueMap parseSheetValues (const char* text)
{
    // As an example, "eq body.amountDb -2.5, body.q 0.9; comp mode 1" becomes three entries:
    // eq.body.amountDb = -2.5, eq.body.q = 0.9 and comp.mode = 1.
    ValueMap values;

    for (const auto& group : juce::StringArray::fromTokens (text, ";", {}))
    {
        // Every group after the first starts with the space that follows the semicolon. Untrimmed,
        // the text before the first space would be empty and the section name lost.
        const auto trimmed = group.trim();
        const auto section = trimmed.upToFirstOccurrenceOf (" ", false, false);

        // The section applies to the whole group, so it is cut off first and only the rest is
        // split at the commas.
        for (const auto& item : juce::StringArray::fromTokens (trimmed.fromFirstOccurrenceOf (" ", false, false), ",", {}))
        {
            const auto entry = item.trim();
            // Only the section is added in front; dots within the name stay. In the comp group,
            // "tube.releaseMs 180" gives comp.tube.releaseMs.
            const auto id = section + "." + entry.upToFirstOccurrenceOf (" ", false, false);
            // strtof rounds the decimal text exactly as the compiler rounds a float literal.
            const auto valueText = entry.fromFirstOccurrenceOf (" ", false, false).trim().toStdString();
            // If a line names an ID twice, the later value replaces the earlier one. Text without
            // a number would be read as 0.
            values[id.toStdString()] = std::strtof (valueText.c_str(), nullptr);
        }
    }

    return values;
}

// These are the two IDs that artist presets store and categorised presets leave out, which makes
// the difference between 50 and 48 values.
bool isTrim (const std::string& id) { return id == "input.trimDb" || id == "output.trimDb"; }

/** The values a preset must hold: every parameter but the global bypass (and the trims unless
    withTrims) at its default, overlaid by the sheet's values in order. Also reports which IDs
    the sheet lists, since those must match to the last bit. */
ValueMap expectedValues (const slvx4820::test::ParameterTreeHost& host, bool withTrims,
                         std::initializer_list<const char*> sheetLines, std::set<std::string>& listed)
{
    ValueMap expected;

    // Starts from the host's own parameters, so a parameter newly added to the plug-in is expected
    // in the presets at once and fails these tests until the bank stores it.
    for (auto* hostParameter : host.getParameters())
    {
        // The list holds base class pointers. The parameter ID and the conversion to real units
        // are reached through RangedAudioParameter, so parameters of other types are passed over.
        auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (hostParameter);
        if (parameter == nullptr)
            continue;

        const auto id = parameter->getParameterID().toStdString();

        // Left out of the map altogether, not set to a default: a preset that stores one of these
        // IDs is then reported as holding an unexpected ID.
        if (id == "global.bypass" || (isTrim (id) && ! withTrims))
            continue;

        // getDefaultValue() is normalised to 0..1, while presets store real units such as Hz or
        // dB. The conversion can lose the last bits, which is why defaults are compared with a
        // tolerance later.
        expected[id] = parameter->convertFrom0to1 (parameter->getDefaultValue());
    }

    // The order of the lines matters, since a later line overwrites an earlier one. Shared values
    // must therefore come before a preset's own.
    for (const auto* line : sheetLines)
    {
        for (const auto& [id, value] : parseSheetValues (line))
        {
            // Must run before the assignment below, which would add a misspelled ID to the map and
            // so hide the mistake from this check. It also reports a trim listed for a preset that
            // should not have one.
            EXPECT_TRUE (expected.count (id) == 1) << "the sheet names an unexpected ID " << id;
            expected[id] = value;
            // Only ever added to, so the caller must pass an empty set for each preset. An ID
            // found in both the shared and the preset's own line counts once.
            listed.insert (id);
        }
    }

    return expected;
}

/** Compares a preset's values with the expected map: same IDs, each once, listed values exact,
    defaults within float rounding of the parameter's own default. */
void expectValuesMatch (const FactoryPreset& preset, const ValueMap& expected, const std::set<std::string>& listed)
{
    // Records each ID the preset holds, to find duplicates during the loop and missing IDs after
    // it.
    std::set<std::string> seen;

    for (const auto& entry : preset.values)
    {
        const std::string id = entry.parameterId;
        // insert() returns false in second if the ID was already there. The check does not stop
        // the loop, so one run reports all the problems of a preset.
        EXPECT_TRUE (seen.insert (id).second) << preset.name << ": " << id << " occurs twice";

        // Uses find() because the map is const, and because an unknown ID has to be reported
        // rather than looked up as some value.
        const auto found = expected.find (id);
        // The continue is needed: without an entry in the map, found->second below must not be
        // read.
        if (found == expected.end())
        {
            ADD_FAILURE() << preset.name << ": unexpected ID " << id;
            continue;
        }

        // Tiny listed values need the exact comparison: 1.7881393e-7 would pass for 0 under the
        // tolerance. The tolerance is 1e-5 up to a magnitude of 1 and grows in proportion above
        // it, so a default of 1000 may differ by 0.01. The lower bound of 1 keeps it from
        // shrinking to nothing for a default of 0.
        if (listed.count (id) != 0)
            EXPECT_EQ (entry.value, found->second) << preset.name << ": " << id;
        else
            EXPECT_NEAR (entry.value, found->second, 1.0e-5f * std::max (1.0f, std::abs (found->second)))
                << preset.name << ": " << id << " should hold its default";
    }

    // seen also contains unexpected IDs, so one missing and one unexpected ID could cancel out
    // here. The unexpected one has then already failed in the loop.
    EXPECT_EQ (seen.size(), expected.size()) << preset.name << ": missing IDs";
}

// The lookup is unchecked, so callers must keep the index between 0 and 38. The returned reference
// points into the shared bank and needs no copy.
const FactoryPreset& bankPreset (int index) { return slvx4820::factoryPresets()[static_cast<size_t> (index)]; }

//==============================================================================
TEST (FactoryPresetBank, HoldsDefaultThenTheCategorisedThenTheArtistPresets)
{
    const auto& bank = slvx4820::factoryPresets();
    // 1 Default, 28 categorised and 10 artist presets make 39. It is an assertion because front()
    // below is not valid on an empty bank.
    ASSERT_EQ (bank.size(), 39u);

    const auto& defaultPreset = bank.front();
    EXPECT_EQ (defaultPreset.name, "Default");
    EXPECT_TRUE (defaultPreset.category.isEmpty());
    // Default stores no values at all, unlike the others with 48 or 50. Code that looks up a
    // stored value must therefore leave index 0 out.
    EXPECT_TRUE (defaultPreset.values.empty());
    EXPECT_EQ (defaultPreset.description, "Neutral starting point. Input/output trims and bypass are preserved.");

    // Compares addresses, not contents. References into the bank, such as those from bankPreset,
    // rely on both calls returning the same object.
    EXPECT_EQ (&bank, &slvx4820::factoryPresets()) << "the bank is built once and shared";
}

//==============================================================================
class CategorisedPresetTest : public ::testing::TestWithParam<CategorisedSheetRow>
{
protected:
    // googletest builds a new fixture for each row, so every row reads its defaults from a fresh
    // host.
    slvx4820::test::ParameterTreeHost host;
};

TEST_P (CategorisedPresetTest, MatchesTheSheetAndLeavesTrimsAndBypassAlone)
{
    const auto& row = GetParam();
    // Stops the test before bankPreset would read past the end of the bank.
    ASSERT_LT (row.index, 39);
    const auto& preset = bankPreset (row.index);

    EXPECT_EQ (preset.name, row.name);
    EXPECT_EQ (preset.category, row.category);
    EXPECT_EQ (preset.description, row.description);
    // The 50 values of an artist preset less the two trims. Given as a number so that a change in
    // the parameter set is noticed here even if host and bank change together.
    EXPECT_EQ (preset.values.size(), 48u);

    std::set<std::string> listed;
    // expectedValues fills listed while the arguments are being evaluated. This works in any
    // evaluation order because expectValuesMatch takes the set by reference; taken by value, it
    // might be copied while still empty, and listed values would then only be checked with the
    // tolerance.
    expectValuesMatch (preset, expectedValues (host, false, { row.values }, listed), listed);
}

// Names each test after the bank index, so a failure in "Preset24" points straight to the row with
// index 24.
INSTANTIATE_TEST_SUITE_P (Bank, CategorisedPresetTest, ::testing::ValuesIn (categorisedSheet),
                          [] (const auto& testInfo) { return "Preset" + std::to_string (testInfo.param.index); });

//==============================================================================
class ArtistPresetTest : public ::testing::TestWithParam<ArtistSheetRow>
{
protected:
    // Declared again here because TestWithParam is tied to one row type, so the two sheets need
    // separate fixtures.
    slvx4820::test::ParameterTreeHost host;
};

TEST_P (ArtistPresetTest, MatchesTheSheetWithTrimsInIdOrder)
{
    const auto& row = GetParam();
    ASSERT_LT (row.index, 39);
    const auto& preset = bankPreset (row.index);

    EXPECT_EQ (preset.name, row.name);
    EXPECT_EQ (preset.category, "MIRVOSOUND");
    EXPECT_EQ (preset.description, "Created by Mirvosound. Includes the artist's input/output levels.");
    // All 50 include input.trimDb and output.trimDb, so these presets bring their own levels
    // along.
    EXPECT_EQ (preset.values.size(), 50u);

    std::set<std::string> listed;
    // Passing true puts the trims into the expected map, which the shared line needs because it
    // lists both. The shared line goes first so that the row can override it: row 29 replaces the
    // shared eq.body.amountDb with -1.6499999.
    expectValuesMatch (preset, expectedValues (host, true, { artistSharedValues, row.values }, listed), listed);

    // Wrapping the IDs in std::string compares them character by character. eq.air.amountDb must
    // come before eq.body.amountDb, although the sheet writes body first. Equal neighbours would
    // pass here, but expectValuesMatch has already reported duplicates.
    const auto ascending = std::is_sorted (preset.values.begin(), preset.values.end(), [] (const auto& a, const auto& b)
                                           { return std::string (a.parameterId) < std::string (b.parameterId); });
    EXPECT_TRUE (ascending) << preset.name << ": values are not in ascending ID order";
}

INSTANTIATE_TEST_SUITE_P (Bank, ArtistPresetTest, ::testing::ValuesIn (artistSheet),
                          [] (const auto& testInfo) { return "Preset" + std::to_string (testInfo.param.index); });

//==============================================================================
TEST (FactoryPresetBank, EveryValueNamesAParameterAndLiesInItsRange)
{
    // One host serves all presets, since only its parameter ranges are read and nothing is loaded
    // into it.
    slvx4820::test::ParameterTreeHost host;

    for (const auto& preset : slvx4820::factoryPresets())
    {
        for (const auto& entry : preset.values)
        {
            // getParameter() returns null for an unknown ID, so the assertion has to come before
            // the range is read. Default adds nothing to this loop, as its value list is empty.
            auto* parameter = host.apvts.getParameter (entry.parameterId);
            ASSERT_NE (parameter, nullptr) << preset.name << ": " << entry.parameterId;

            const auto& range = parameter->getNormalisableRange();
            // Reported separately so that a NaN is recognisable as such; it would otherwise show
            // up only as two failed range comparisons.
            EXPECT_TRUE (std::isfinite (entry.value)) << preset.name << ": " << entry.parameterId;
            // Both ends of the range are allowed, so a preset may sit exactly on a limit.
            EXPECT_GE (entry.value, range.start) << preset.name << ": " << entry.parameterId;
            EXPECT_LE (entry.value, range.end) << preset.name << ": " << entry.parameterId;
        }
    }
}

// Finds a value by a linear search and returns the first match. The ID is compared as text through
// std::string.
float storedValue (const FactoryPreset& preset, const char* id)
{
    for (const auto& entry : preset.values)
        if (std::string (entry.parameterId) == id)
            return entry.value;

    // The -1 differs from the 0 and 1 that the caller expects, so a missing ID also fails the
    // caller's own check instead of passing as "off".
    ADD_FAILURE() << preset.name << " does not hold " << id;
    return -1.0f;
}

TEST (FactoryPresetBank, CategorisedPresetsPutTheEqFirstAndOnlyTheDuckingOnesListenToTheKey)
{
    // Starts at 1 because Default stores no values and each lookup in it would fail. The artist
    // presets, 29 to 38, are included for the two sidechain checks.
    for (int index = 1; index <= 38; ++index)
    {
        const auto& preset = bankPreset (index);
        // These are the three rows of the "EXTERNAL SIDECHAIN" category. Moving presets within the
        // bank means adjusting these numbers too.
        const auto usesKey = index >= 26 && index <= 28;

        EXPECT_EQ (storedValue (preset, "comp.externalSc"), usesKey ? 1.0f : 0.0f) << preset.name;
        // No sheet line names this ID, so the sheet comparison only holds it to the parameter's
        // default. This check fixes the value itself at 0.
        EXPECT_EQ (storedValue (preset, "comp.keyListen"), 0.0f) << preset.name;

        // Limited to the categorised presets because the artist presets vary: row 30 sets preEq to
        // 0, while row 29 leaves it at the default.
        if (index <= 28)
            EXPECT_EQ (storedValue (preset, "comp.preEq"), 0.0f) << preset.name;
    }
}

//==============================================================================
TEST (FactoryPresetDisplayOrder, ListsDefaultThenArtistsThenCategories)
{
    // Builds the order as 0, then 29 to 38, then 1 to 28, which covers all 39 bank indices once.
    // The artist presets are stored last in the bank but shown right after Default.
    std::vector<int> expected { 0 };
    for (int i = 29; i <= 38; ++i)
        expected.push_back (i);
    for (int i = 1; i <= 28; ++i)
        expected.push_back (i);

    EXPECT_EQ (slvx4820::factoryPresetDisplayOrder(), expected);
}

struct AdjacentCase
{
    // A bank index, as is expected below, while the step between them is taken in the display
    // order.
    int current;
    // 1 for the next preset and -1 for the previous one; other values have no neighbour.
    int direction;
    // -1 means there is no preset to go to, so callers must check for it before using the result
    // as an index.
    int expected;
};

class AdjacentFactoryPresetTest : public ::testing::TestWithParam<AdjacentCase>
{
};

TEST_P (AdjacentFactoryPresetTest, StepsThroughTheDisplayOrderWithoutWrapping)
{
    const auto& c = GetParam();
    EXPECT_EQ (slvx4820::adjacentFactoryPresetIndex (c.current, c.direction), c.expected)
        << "current " << c.current << ", direction " << c.direction;
}

// The steps at the joins show the display order at work: from 0 the next is 29, and from 38 it is
// 1. Within a block the neighbours are consecutive, as with 5 and 6. Going back from 0 or on from
// 28 gives -1 instead of wrapping. Directions 2 and 0 and the indices 39 and -1, both outside the
// bank, give -1 as well.
INSTANTIATE_TEST_SUITE_P (Bank, AdjacentFactoryPresetTest,
                          ::testing::Values (AdjacentCase { 0, 1, 29 }, AdjacentCase { 0, -1, -1 },
                                             AdjacentCase { 29, -1, 0 }, AdjacentCase { 38, 1, 1 },
                                             AdjacentCase { 1, -1, 38 }, AdjacentCase { 5, 1, 6 },
                                             AdjacentCase { 5, -1, 4 }, AdjacentCase { 28, 1, -1 },
                                             AdjacentCase { 5, 2, -1 }, AdjacentCase { 5, 0, -1 },
                                             AdjacentCase { 39, 1, -1 }, AdjacentCase { -1, 1, -1 }));

} // namespace
