/*
 * Builds the bank of factory presets and the order in which they are stepped through. A preset
 * starts as a flat record of defaults, a small lambda overwrites the fields that differ, and the
 * record is then turned into a FactoryPreset holding parameter IDs with values. The bank is
 * assembled once, with "Default" and the categorised presets in front and the artist presets
 * behind them. A second table lists the bank indices in display order, and stepping to a neighbour
 * searches that table, so a bank index and a display position are different numbers.
 */
#include "plugin/FactoryPresets.h"

#include <algorithm>
#include <initializer_list>

namespace slvx4820
{
namespace
{

//==============================================================================
/** The flat record in which the 28 categorised presets are written. Every field starts at the
    parameter's default, so each preset only sets what it changes. It carries no trims and no
    global bypass: these presets leave the user's levels and bypass alone.
*/
struct PresetRecord
{
    // These three point at text and do not own it, so a setter must give them strings that live
    // until toFactoryPreset has run; the string literals used below last for the whole program. A
    // setter that leaves category alone produces an empty one, and nothing here reports it.
    const char* name = "";
    const char* category = "";
    const char* description = "";

    // Set to 1 by the three external sidechain presets only. The other 25 still list this 0, so
    // that choosing one of them after a ducking preset also takes the compressor off the external
    // key.
    float compExternalSc = 0.0f;
    float inputHpfHz = 0.0f;
    float inputLpfHz = 0.0f;
    // An index, not a number of dB. The filtered break preset sets 1 and describes it as 18
    // dB/oct. There is a single slope field for the high pass and the low pass.
    int inputFilterSlope = 0;
    float inputPolarityInvert = 0.0f;
    // With 1 the gate is bypassed. None of the 28 setters touches a gate field, so each of these
    // presets lists the gate as bypassed along with the defaults below, and carries a value for
    // each gate setting that the user may have changed.
    float gateBypass = 1.0f;
    int gateMode = 0;
    float gateThresholdDb = -40.0f;
    float gateRangeDb = 24.0f;
    float gateAttackMs = 1.0f;
    float gateHoldMs = 50.0f;
    float gateReleaseMs = 150.0f;
    float gateScHpfHz = 0.0f;
    float gateScLpfHz = 0.0f;
    // An index again. The two drum bus presets show the pairing: the one described as NOBLE leaves
    // 0, the one described as CONSOLE sets 1.
    int eqMode = 0;
    float eqBypass = 0.0f;
    // A band whose amount stays at 0 dB asks for neither boost nor cut, yet its frequency still
    // goes into the preset. That value counts as soon as the user turns the band up.
    float eqFoundationAmountDb = 0.0f;
    float eqFoundationFrequency = 70.0f;
    float eqBodyAmountDb = 0.0f;
    float eqBodyFrequency = 470.0f;
    float eqBodyQ = 0.71f;
    float eqFocusAmountDb = 0.0f;
    float eqFocusFrequency = 2700.0f;
    float eqFocusQ = 0.71f;
    float eqAirAmountDb = 0.0f;
    float eqAirFrequency = 10000.0f;
    float compBypass = 0.0f;
    // Decides which of the three groups of ratio, attack and release below matters: the setters
    // pair 0 with the compFet fields, 1 with the compTube fields and 2 with the compVca fields. A
    // setter that tunes the VCA can leave this out, but one that tunes FET or TUBE has to set it,
    // or its values belong to a mode that is not selected.
    int compMode = 2;
    float compThresholdDb = -10.0f;
    float compMakeupDb = 0.0f;
    // The wet share in percent, not a fraction from 0 to 1: the parallel drum preset sets 47 for
    // the 47% wet in its description.
    float compMix = 100.0f;
    float compScHpfHz = 0.0f;
    float compVcaAutoRelease = 0.0f;
    // All three groups are listed whatever compMode says. Switching the mode after loading a
    // preset therefore starts from that preset's values and not from leftovers of an earlier one.
    float compFetRatio = 4.0f;
    float compFetAttackMs = 0.2f;
    float compFetReleaseMs = 250.0f;
    float compTubeRatio = 3.0f;
    float compTubeAttackMs = 10.0f;
    float compTubeReleaseMs = 350.0f;
    float compVcaRatio = 3.0f;
    float compVcaAttackMs = 18.0f;
    float compVcaReleaseMs = 180.0f;
    float toneTiltDb = 0.0f;
    float satDriveDb = 0.0f;
    float satCharacter = 35.0f;
    // Each of the 28 setters overrides this with 0. A new categorised preset that forgets the line
    // gets 1 and differs from all its neighbours in this setting.
    float compPreEq = 1.0f;

    /** The preset with its 45 fixed values; withSidechain adds the external key switch and
        resets key listen and the sidechain gain, so that loading a preset never leaves the
        compressor listening to, or boosting, a key the preset did not ask for.
    */
    FactoryPreset toFactoryPreset (bool withSidechain) const
    {
        // The members are filled by name, so their order in FactoryPreset does not matter here. It
        // does matter for "Default" further down, which is initialised by position.
        FactoryPreset preset;
        preset.name = name;
        preset.category = category;
        preset.description = description;

        // The IDs are plain strings, so the compiler cannot catch one that is misspelt or left
        // out, and a field added to the record has no effect until it gets a line here. The int
        // fields are cast because int to float inside braces is a narrowing conversion, which C++
        // rejects for a variable; compMode 2 becomes 2.0f.
        preset.values = {
            { "input.polarityInvert", inputPolarityInvert },
            { "input.hpfHz", inputHpfHz },
            { "input.lpfHz", inputLpfHz },
            { "input.filterSlope", static_cast<float> (inputFilterSlope) },
            { "gate.bypass", gateBypass },
            { "gate.mode", static_cast<float> (gateMode) },
            { "gate.thresholdDb", gateThresholdDb },
            { "gate.rangeDb", gateRangeDb },
            { "gate.attackMs", gateAttackMs },
            { "gate.holdMs", gateHoldMs },
            { "gate.releaseMs", gateReleaseMs },
            { "gate.scHpfHz", gateScHpfHz },
            { "gate.scLpfHz", gateScLpfHz },
            { "eq.mode", static_cast<float> (eqMode) },
            { "eq.bypass", eqBypass },
            { "eq.foundation.amountDb", eqFoundationAmountDb },
            { "eq.foundation.frequency", eqFoundationFrequency },
            { "eq.body.amountDb", eqBodyAmountDb },
            { "eq.body.frequency", eqBodyFrequency },
            { "eq.body.q", eqBodyQ },
            { "eq.focus.amountDb", eqFocusAmountDb },
            { "eq.focus.frequency", eqFocusFrequency },
            { "eq.focus.q", eqFocusQ },
            { "eq.air.amountDb", eqAirAmountDb },
            { "eq.air.frequency", eqAirFrequency },
            { "comp.bypass", compBypass },
            { "comp.mode", static_cast<float> (compMode) },
            { "comp.thresholdDb", compThresholdDb },
            { "comp.makeupDb", compMakeupDb },
            { "comp.mix", compMix },
            { "comp.scHpfHz", compScHpfHz },
            { "comp.vca.autoRelease", compVcaAutoRelease },
            { "comp.fet.ratio", compFetRatio },
            { "comp.fet.attackMs", compFetAttackMs },
            { "comp.fet.releaseMs", compFetReleaseMs },
            { "comp.tube.ratio", compTubeRatio },
            { "comp.tube.attackMs", compTubeAttackMs },
            { "comp.tube.releaseMs", compTubeReleaseMs },
            { "comp.vca.ratio", compVcaRatio },
            { "comp.vca.attackMs", compVcaAttackMs },
            { "comp.vca.releaseMs", compVcaReleaseMs },
            { "tone.tiltDb", toneTiltDb },
            { "sat.driveDb", satDriveDb },
            { "sat.character", satCharacter },
            { "comp.preEq", compPreEq },
        };

        // makeMirvoPreset passes true, so each categorised preset ends up with 45 + 3 = 48 values.
        // The three go at the end and the 45 before them follow the order of the sections, so this
        // list is not sorted by ID.
        if (withSidechain)
        {
            // Of the three, only this one comes from the record. The two after it are constants,
            // and a setter has no field with which to change them.
            preset.values.push_back ({ "comp.externalSc", compExternalSc });
            preset.values.push_back ({ "comp.keyListen", 0.0f });
            preset.values.push_back ({ "comp.scGainDb", 0.0f });
        }

        return preset;
    }
};

// Builds one categorised preset in three steps whose order matters: a record full of defaults, the
// setter's changes on top of it, then the conversion. The record is created afresh in each call,
// so no value leaks from one preset into the next. Anything callable with a PresetRecord& will do
// as the setter.
template <typename SetFields>
FactoryPreset makeMirvoPreset (SetFields&& setFields)
{
    PresetRecord record;
    setFields (record);
    return record.toFactoryPreset (true);
}

//==============================================================================
/** The record of an artist preset: all 50 parameters but the global bypass, trims included.
    The artists' sessions stored values a hair away from the defaults (they came out of the
    parameters' normalised form), so the fields start at those stored values; the parameter
    ranges snap them back when the preset is applied.
*/
struct ArtistRecord
{
    // The only text in this record. Category and description are the same for each artist preset,
    // and toFactoryPreset fills them in.
    const char* name = "";

    float compBypass = 0.0f;
    // None of the ten artist setters changes this, compKeyListen or compScGainDb, so each artist
    // preset lists the external key and key listen as off and the sidechain gain as practically 0
    // dB.
    float compExternalSc = 0.0f;
    float compFetAttackMs = 0.2f;
    float compFetRatio = 4.0f;
    float compFetReleaseMs = 250.0f;
    float compKeyListen = 0.0f;
    float compMakeupDb = 0.0f;
    float compMix = 100.0f;
    // Pairs with the ratio and time fields just as in PresetRecord. Five artist presets set 1,
    // four set 0, and only the horns keep this 2.
    int compMode = 2;
    // Five of the ten artist presets keep this 1 and five set 0, while the categorised presets all
    // set 0. Do not assume one value for the whole bank.
    float compPreEq = 1.0f;
    // About 0.0000003 dB, which nobody can tell from 0 dB. Code or tests that compare such a field
    // need a tolerance, as an exact comparison with 0 fails.
    float compScGainDb = 2.9802322e-7f;
    float compScHpfHz = 0.0f;
    float compThresholdDb = -10.0f;
    float compTubeAttackMs = 10.0f;
    float compTubeRatio = 3.0000002f;
    float compTubeReleaseMs = 350.0f;
    float compVcaAttackMs = 18.000002f;
    float compVcaAutoRelease = 0.0f;
    float compVcaRatio = 3.0000002f;
    float compVcaReleaseMs = 180.0f;
    float eqAirAmountDb = 1.7881393e-7f;
    float eqAirFrequency = 10000.0f;
    float eqBodyAmountDb = 1.7881393e-7f;
    float eqBodyFrequency = 470.0f;
    float eqBodyQ = 0.7099999f;
    float eqBypass = 0.0f;
    float eqFocusAmountDb = 1.7881393e-7f;
    float eqFocusFrequency = 2700.0f;
    float eqFocusQ = 0.7099999f;
    float eqFoundationAmountDb = 1.7881393e-7f;
    float eqFoundationFrequency = 70.0f;
    int eqMode = 0;
    float gateAttackMs = 1.0f;
    float gateBypass = 1.0f;
    // PresetRecord writes 50.0f for the same parameter. The two agree only after the snapping
    // described above, so compare presets of the two kinds after they are applied, not by their
    // raw values.
    float gateHoldMs = 49.999996f;
    int gateMode = 0;
    float gateRangeDb = 24.0f;
    float gateReleaseMs = 150.0f;
    float gateScHpfHz = 0.0f;
    float gateScLpfHz = 0.0f;
    float gateThresholdDb = -40.0f;
    int inputFilterSlope = 0;
    float inputHpfHz = 0.0f;
    float inputLpfHz = 0.0f;
    float inputPolarityInvert = 0.0f;
    // The trims exist in this record only. Both go into each artist preset, so loading one
    // replaces the user's input and output levels, which a categorised preset leaves out. Of the
    // ten, only the horns move a trim; the other nine ask for 0 dB within rounding.
    float inputTrimDb = 3.5762787e-7f;
    float outputTrimDb = 3.5762787e-7f;
    float satCharacter = 35.0f;
    float satDriveDb = 0.0f;
    float toneTiltDb = 0.0f;

    /** The preset with its 50 values in ascending order of the parameter ID. */
    FactoryPreset toFactoryPreset() const
    {
        FactoryPreset preset;
        preset.name = name;
        // Shared by all ten artist presets. The second sentence of the description tells the user
        // that levels will change, so it has to go if the two trim lines ever leave the list
        // below.
        preset.category = "MIRVOSOUND";
        preset.description = "Created by Mirvosound. Includes the artist's input/output levels.";

        // Sorted as plain text compares: "comp.vca.attackMs" stands before "comp.vca.autoRelease",
        // since t comes before u. A new parameter belongs at its sorted place. The record's fields
        // follow the same order, so the two lists can be checked side by side. The count is the 48
        // parameters of a categorised preset plus the two trims.
        preset.values = {
            { "comp.bypass", compBypass },
            { "comp.externalSc", compExternalSc },
            { "comp.fet.attackMs", compFetAttackMs },
            { "comp.fet.ratio", compFetRatio },
            { "comp.fet.releaseMs", compFetReleaseMs },
            { "comp.keyListen", compKeyListen },
            { "comp.makeupDb", compMakeupDb },
            { "comp.mix", compMix },
            { "comp.mode", static_cast<float> (compMode) },
            { "comp.preEq", compPreEq },
            { "comp.scGainDb", compScGainDb },
            { "comp.scHpfHz", compScHpfHz },
            { "comp.thresholdDb", compThresholdDb },
            { "comp.tube.attackMs", compTubeAttackMs },
            { "comp.tube.ratio", compTubeRatio },
            { "comp.tube.releaseMs", compTubeReleaseMs },
            { "comp.vca.attackMs", compVcaAttackMs },
            { "comp.vca.autoRelease", compVcaAutoRelease },
            { "comp.vca.ratio", compVcaRatio },
            { "comp.vca.releaseMs", compVcaReleaseMs },
            { "eq.air.amountDb", eqAirAmountDb },
            { "eq.air.frequency", eqAirFrequency },
            { "eq.body.amountDb", eqBodyAmountDb },
            { "eq.body.frequency", eqBodyFrequency },
            { "eq.body.q", eqBodyQ },
            { "eq.bypass", eqBypass },
            { "eq.focus.amountDb", eqFocusAmountDb },
            { "eq.focus.frequency", eqFocusFrequency },
            { "eq.focus.q", eqFocusQ },
            { "eq.foundation.amountDb", eqFoundationAmountDb },
            { "eq.foundation.frequency", eqFoundationFrequency },
            { "eq.mode", static_cast<float> (eqMode) },
            { "gate.attackMs", gateAttackMs },
            { "gate.bypass", gateBypass },
            { "gate.holdMs", gateHoldMs },
            { "gate.mode", static_cast<float> (gateMode) },
            { "gate.rangeDb", gateRangeDb },
            { "gate.releaseMs", gateReleaseMs },
            { "gate.scHpfHz", gateScHpfHz },
            { "gate.scLpfHz", gateScLpfHz },
            { "gate.thresholdDb", gateThresholdDb },
            { "input.filterSlope", static_cast<float> (inputFilterSlope) },
            { "input.hpfHz", inputHpfHz },
            { "input.lpfHz", inputLpfHz },
            { "input.polarityInvert", inputPolarityInvert },
            { "input.trimDb", inputTrimDb },
            { "output.trimDb", outputTrimDb },
            { "sat.character", satCharacter },
            { "sat.driveDb", satDriveDb },
            { "tone.tiltDb", toneTiltDb },
        };

        return preset;
    }
};

// Takes the same three steps as makeMirvoPreset, on an ArtistRecord. There is no sidechain flag to
// pass, because the artist list contains those three parameters in any case.
template <typename SetFields>
FactoryPreset makeArtistPreset (SetFields&& setFields)
{
    ArtistRecord record;
    setFields (record);
    return record.toFactoryPreset();
}

//==============================================================================
/** "Default" followed by the 28 categorised presets: the part of the bank that the host also
    sees as its program list.
*/
const std::vector<FactoryPreset>& buildMirvoPresets()
{
    // Built on the first call and kept from then on; C++ runs this initialisation once even when
    // several threads arrive together. The place in the list is the bank index: "Default" is 0,
    // the first vocal preset 1 and the last ducking preset 28. "Default" has an empty category and
    // an empty value list where the others carry 48 values, so code that uses the bank cannot
    // count on finding values in each entry.
    static const std::vector<FactoryPreset> presets {
        FactoryPreset { "Default", {}, {}, "Neutral starting point. Input/output trims and bypass are preserved." },
        makeMirvoPreset ([] (PresetRecord& p)
        {
            // Sixteen parameters are set here. The rest of the 48 values come from the record's
            // defaults and toFactoryPreset, so changing a default in PresetRecord changes each
            // preset that does not set that field.
            p.name = "Vocal - Level Control";
            p.category = "VOCAL";
            p.description = "Fuller, forward lead vocal with TUBE leveling. Set THRESHOLD for 3-5 dB GR; match level with MAKEUP.";
            p.inputHpfHz = 90.0f;
            p.eqBodyAmountDb = -2.5f;
            p.eqBodyFrequency = 320.0f;
            p.eqBodyQ = 0.9f;
            p.eqFocusAmountDb = 2.5f;
            p.eqFocusFrequency = 3000.0f;
            p.eqFocusQ = 0.9f;
            p.eqAirAmountDb = 1.5f;
            p.eqMode = 2;
            // With the tube selected, ratio 3 and attack 10 ms come from the record's defaults,
            // and only the release is shortened, from 350 to 180 ms.
            p.compMode = 1;
            // A starting point only. Gain reduction depends on how loud the track comes in, so the
            // preset cannot fix the 3-5 dB in the description, and the user sets it with the
            // threshold. The same goes for the other dB GR targets in this list.
            p.compThresholdDb = -21.0f;
            p.compMakeupDb = 3.0f;
            p.compTubeReleaseMs = 180.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 5.0f;
            p.satCharacter = 60.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Vocal - Peak Tamer";
            p.category = "VOCAL";
            p.description = "Firm FET peak control with added body and articulation. Set THRESHOLD for 3-6 dB peak GR; adjust MAKEUP.";
            p.inputHpfHz = 80.0f;
            p.eqFoundationAmountDb = 1.5f;
            p.eqFoundationFrequency = 160.0f;
            p.eqBodyAmountDb = -2.0f;
            p.eqBodyFrequency = 400.0f;
            p.eqFocusAmountDb = 2.0f;
            p.eqFocusFrequency = 3800.0f;
            p.eqFocusQ = 1.1f;
            p.eqMode = 2;
            p.compMode = 0;
            p.compThresholdDb = -14.0f;
            p.compMakeupDb = 3.0f;
            // At 8:1, leaving knee and timing aside, a peak 8 dB over the -14 dB threshold comes
            // out 1 dB over it, which is 7 dB of gain reduction. The default 4:1 would leave it 2
            // dB over.
            p.compFetRatio = 8.0f;
            p.compFetAttackMs = 0.3f;
            p.compFetReleaseMs = 80.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 7.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Vocal - Low Mid Cleanup";
            p.category = "VOCAL";
            p.description = "Clear a cloudy vocal: low-mid cut with presence and air. Sweep BODY around the voice's boxiness; reduce its cut if thin.";
            p.inputHpfHz = 100.0f;
            p.eqFoundationAmountDb = -1.5f;
            p.eqFoundationFrequency = 140.0f;
            p.eqBodyAmountDb = -4.5f;
            p.eqBodyFrequency = 320.0f;
            p.eqBodyQ = 0.9f;
            p.eqFocusAmountDb = 2.5f;
            p.eqFocusFrequency = 3800.0f;
            p.eqFocusQ = 1.0f;
            p.eqAirAmountDb = 2.0f;
            p.eqMode = 2;
            // Bypassing the compressor does not take its settings out of the preset: mode 2,
            // threshold -10 dB and makeup 0 dB are still listed. A user who switches it on starts
            // from those, not from the preset loaded before.
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Vocal - Gentle Top";
            p.category = "VOCAL";
            p.description = "Round off a sharp vocal while keeping warmth. Static upper-mid and high-shelf cuts, not dynamic de-essing. Adjust FOCUS.";
            p.inputHpfHz = 80.0f;
            // One of the low passes that the setters add to soften the top. Most of the softening
            // aimed at sharp consonants comes from the 5 kHz cut below, which lies well inside the
            // range this filter lets through.
            p.inputLpfHz = 14000.0f;
            p.eqFoundationAmountDb = 1.5f;
            p.eqFoundationFrequency = 160.0f;
            p.eqBodyAmountDb = -1.5f;
            p.eqBodyFrequency = 700.0f;
            p.eqFocusAmountDb = -4.0f;
            p.eqFocusFrequency = 5000.0f;
            p.eqFocusQ = 1.2f;
            p.eqAirAmountDb = -2.5f;
            p.eqMode = 2;
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 3.0f;
            p.satCharacter = 70.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Vocal - Presence Lift";
            p.category = "VOCAL";
            p.description = "Bring a dull vocal forward with a 5 kHz lift, low-mid cleanup and air. Reduce FOCUS or AIR if consonants become sharp.";
            p.inputHpfHz = 90.0f;
            p.eqBodyAmountDb = -2.5f;
            p.eqBodyFrequency = 350.0f;
            p.eqBodyQ = 0.9f;
            p.eqFocusAmountDb = 3.5f;
            p.eqFocusFrequency = 5000.0f;
            p.eqFocusQ = 1.3f;
            p.eqAirAmountDb = 2.0f;
            p.eqMode = 2;
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 4.0f;
            p.satCharacter = 40.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Vocal - Radio Tone";
            p.category = "VOCAL";
            p.description = "Narrow, driven vocal effect: 400 Hz / 6.7 kHz filters, nasal mids and FET density. Adjust SAT and FOCUS for attitude.";
            // The two filters leave a band from 400 Hz to 6.7 kHz, about four octaves, since 6700
            // / 400 is close to 16. The EQ bands below work inside that band.
            p.inputHpfHz = 400.0f;
            p.inputLpfHz = 6700.0f;
            p.inputFilterSlope = 1;
            p.eqFoundationAmountDb = -6.0f;
            p.eqFoundationFrequency = 450.0f;
            p.eqBodyAmountDb = -3.0f;
            p.eqBodyFrequency = 800.0f;
            p.eqFocusAmountDb = 5.0f;
            p.eqFocusFrequency = 1800.0f;
            p.eqFocusQ = 1.2f;
            p.eqAirAmountDb = -3.0f;
            // At the default 10 kHz this band would sit above the 6.7 kHz low pass, where little
            // is left to cut. At 6 kHz the -3 dB still acts on sound that gets through.
            p.eqAirFrequency = 6000.0f;
            p.eqMode = 2;
            p.compMode = 0;
            p.compThresholdDb = -25.0f;
            p.compMakeupDb = 5.0f;
            p.compFetAttackMs = 0.6f;
            p.compFetReleaseMs = 100.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 15.0f;
            p.satCharacter = 20.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Backing - Vocal Space";
            p.category = "VOCAL";
            p.description = "On backing instruments: recess the mids and upper edge to leave the lead vocal forward. Adjust BODY/FOCUS in the full mix.";
            p.inputHpfHz = 120.0f;
            p.inputLpfHz = 12000.0f;
            p.eqBodyAmountDb = -4.0f;
            p.eqBodyFrequency = 750.0f;
            p.eqBodyQ = 0.8f;
            p.eqFocusAmountDb = -2.5f;
            p.eqFocusFrequency = 3000.0f;
            p.eqFocusQ = 0.8f;
            p.eqAirAmountDb = -1.5f;
            p.eqMode = 2;
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Guitar - Smooth Edge";
            p.category = "GUITAR";
            p.description = "Thicken a brittle electric guitar and round its pick edge. Sweep FOCUS around the harsh range; raise LPF for more openness.";
            p.inputHpfHz = 80.0f;
            p.inputLpfHz = 9000.0f;
            p.eqFoundationAmountDb = 2.0f;
            p.eqFoundationFrequency = 180.0f;
            p.eqBodyAmountDb = -2.0f;
            p.eqBodyFrequency = 500.0f;
            p.eqFocusAmountDb = -4.0f;
            p.eqFocusFrequency = 3000.0f;
            p.eqFocusQ = 1.4f;
            p.eqAirAmountDb = -2.0f;
            p.eqAirFrequency = 8000.0f;
            p.eqMode = 2;
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 5.0f;
            p.satCharacter = 65.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Acoustic - Mix Fit";
            p.category = "GUITAR";
            p.description = "Lean, defined backing acoustic: 300 Hz / 7 kHz filters, cleaned low mids and pick detail. Lower HPF for exposed parts; target 2-4 dB GR.";
            // The description repeats both filter frequencies, so a change here has to be made in
            // that text too. The same holds for the other presets whose text quotes a frequency, a
            // ratio or a mix value.
            p.inputHpfHz = 300.0f;
            p.inputLpfHz = 7000.0f;
            p.eqBodyAmountDb = -2.5f;
            p.eqBodyFrequency = 450.0f;
            p.eqFocusAmountDb = 3.0f;
            p.eqFocusFrequency = 2200.0f;
            p.eqFocusQ = 0.9f;
            p.eqAirAmountDb = -1.5f;
            p.eqAirFrequency = 6500.0f;
            p.eqMode = 2;
            p.compThresholdDb = -24.0f;
            p.compMakeupDb = 2.0f;
            // No compMode line is needed, as the record already starts with the VCA. At 2:1 a
            // signal 4 dB over the threshold comes out 2 dB over; the default 3:1 would leave
            // about 1.3 dB.
            p.compVcaRatio = 2.0f;
            p.compVcaAttackMs = 20.0f;
            p.compVcaReleaseMs = 140.0f;
            p.compPreEq = 0.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Piano - Body & Clarity";
            p.category = "KEYS & STRINGS";
            p.description = "Weight in the left hand, cleaner low mids and a clearer hammer. FOUNDATION sets body; FOCUS sets definition.";
            p.inputHpfHz = 70.0f;
            // This setter has no eqMode line and so stays at mode 0. Of the 28 presets five do
            // that, one sets 1 and the other 22 set 2, so check the mode when copying bands from
            // one preset to another.
            p.eqFoundationAmountDb = 3.0f;
            p.eqFoundationFrequency = 140.0f;
            p.eqBodyAmountDb = -3.0f;
            p.eqBodyFrequency = 450.0f;
            p.eqBodyQ = 0.8f;
            p.eqFocusAmountDb = 2.5f;
            p.eqFocusFrequency = 3200.0f;
            p.eqFocusQ = 0.9f;
            p.eqAirAmountDb = 1.5f;
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 4.0f;
            p.satCharacter = 60.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Piano - Light Comping";
            p.category = "KEYS & STRINGS";
            p.description = "Make accompaniment piano lighter and set it behind the lead. 250 Hz HPF, lean low mids and softer air; target 2-4 dB GR.";
            p.inputHpfHz = 250.0f;
            p.inputLpfHz = 12000.0f;
            p.eqBodyAmountDb = -2.5f;
            p.eqBodyFrequency = 650.0f;
            p.eqFocusAmountDb = 2.0f;
            p.eqFocusFrequency = 2400.0f;
            p.eqAirAmountDb = -2.0f;
            p.eqMode = 2;
            p.compThresholdDb = -24.0f;
            p.compMakeupDb = 1.5f;
            p.compVcaRatio = 2.0f;
            p.compVcaAttackMs = 25.0f;
            p.compVcaReleaseMs = 130.0f;
            p.compPreEq = 0.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Keys - Soft Top";
            p.category = "KEYS & STRINGS";
            p.description = "Warm, rounded keys with less glassy attack. LPF and upper-mid cuts soften the top; TUBE holds the body. Target 2-4 dB GR.";
            p.inputHpfHz = 60.0f;
            p.inputLpfHz = 6500.0f;
            p.eqFoundationAmountDb = 2.5f;
            p.eqFoundationFrequency = 180.0f;
            p.eqBodyAmountDb = -2.0f;
            p.eqBodyFrequency = 500.0f;
            p.eqFocusAmountDb = -3.0f;
            p.eqFocusFrequency = 3200.0f;
            p.eqAirAmountDb = -3.0f;
            p.eqAirFrequency = 8000.0f;
            p.eqMode = 2;
            p.compMode = 1;
            p.compThresholdDb = -24.0f;
            p.compMakeupDb = 1.5f;
            // All three tube fields are set here, so this preset does not depend on the record's
            // tube defaults. The first vocal preset does, for its ratio and attack.
            p.compTubeRatio = 2.0f;
            p.compTubeAttackMs = 20.0f;
            p.compTubeReleaseMs = 220.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 6.0f;
            p.satCharacter = 70.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Strings & Keys - Warm Body";
            p.category = "KEYS & STRINGS";
            p.description = "Fill out thin strings or electric piano with broad body, softened highs and warm SAT. Set TUBE for 2-4 dB GR.";
            p.inputHpfHz = 60.0f;
            p.eqFoundationAmountDb = 3.0f;
            p.eqFoundationFrequency = 180.0f;
            p.eqBodyAmountDb = -1.5f;
            p.eqBodyFrequency = 700.0f;
            p.eqFocusAmountDb = -2.0f;
            p.eqFocusFrequency = 3000.0f;
            p.eqAirAmountDb = -2.0f;
            p.eqAirFrequency = 9000.0f;
            p.compMode = 1;
            p.compThresholdDb = -21.0f;
            p.compMakeupDb = 2.0f;
            p.compTubeRatio = 2.5f;
            p.compTubeAttackMs = 15.0f;
            p.compTubeReleaseMs = 200.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 11.65f;
            p.satCharacter = 65.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Piano - Steady Touch";
            p.category = "KEYS & STRINGS";
            p.description = "Steady the player's touch while adding body and hammer detail. VCA target 4-6 dB GR; lengthen ATTACK for a sharper strike.";
            p.inputHpfHz = 80.0f;
            p.eqFoundationAmountDb = 1.5f;
            p.eqFoundationFrequency = 160.0f;
            p.eqBodyAmountDb = -2.5f;
            p.eqBodyFrequency = 400.0f;
            p.eqFocusAmountDb = 2.0f;
            p.eqFocusFrequency = 3000.0f;
            p.eqAirAmountDb = 1.5f;
            p.eqMode = 2;
            p.compThresholdDb = -21.0f;
            p.compMakeupDb = 2.5f;
            p.compVcaRatio = 4.0f;
            // Shorter than the default 18 ms, so the compressor catches more of the strike. The
            // description sends the user the other way, to a longer attack, for a sharper hammer.
            p.compVcaAttackMs = 10.0f;
            p.compVcaReleaseMs = 150.0f;
            p.compPreEq = 0.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Bass - Sub Companion";
            p.category = "BASS & LOW END";
            p.description = "Upper bass layer for use WITH a separate sub: 100 Hz / 3 kHz filters, midrange bite and SAT. Target 4-6 dB GR; not for the only bass track.";
            // Takes out the range that the separate sub is there to fill. On the only bass track
            // the low end would simply be missing, hence the warning in the description.
            p.inputHpfHz = 100.0f;
            p.inputLpfHz = 3000.0f;
            p.eqFoundationAmountDb = -2.5f;
            p.eqFoundationFrequency = 140.0f;
            p.eqBodyAmountDb = 3.0f;
            p.eqBodyFrequency = 600.0f;
            p.eqBodyQ = 0.9f;
            p.eqFocusAmountDb = 3.0f;
            p.eqFocusFrequency = 1500.0f;
            p.eqFocusQ = 0.9f;
            p.eqMode = 2;
            p.compThresholdDb = -23.0f;
            p.compMakeupDb = 3.0f;
            p.compVcaRatio = 4.0f;
            p.compVcaAttackMs = 20.0f;
            p.compVcaReleaseMs = 150.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 14.0f;
            p.satCharacter = 55.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Low End - Weight & Definition";
            p.category = "BASS & LOW END";
            p.description = "More bass weight with less bloom and a clearer note. FOUNDATION adds 60 Hz weight; BODY removes 250 Hz congestion.";
            // Low enough to stay clear of the 60 Hz boost that follows. A filter set near 60 Hz
            // would take away the weight that FOUNDATION adds.
            p.inputHpfHz = 25.0f;
            p.eqFoundationAmountDb = 4.0f;
            p.eqFoundationFrequency = 60.0f;
            p.eqBodyAmountDb = -3.0f;
            p.eqBodyFrequency = 250.0f;
            p.eqBodyQ = 0.7f;
            p.eqFocusAmountDb = 2.0f;
            p.eqFocusFrequency = 1200.0f;
            p.eqFocusQ = 0.9f;
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 7.0f;
            p.satCharacter = 55.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Bass - Driven Presence";
            p.category = "BASS & LOW END";
            p.description = "A gritty bass with audible note detail and less wool. SAT and 1.4 kHz emphasis reveal the line; VCA target 3-5 dB GR.";
            p.inputHpfHz = 40.0f;
            p.inputLpfHz = 6500.0f;
            p.eqFoundationAmountDb = 2.0f;
            p.eqFoundationFrequency = 90.0f;
            p.eqBodyAmountDb = -3.0f;
            p.eqBodyFrequency = 350.0f;
            p.eqFocusAmountDb = 4.0f;
            p.eqFocusFrequency = 1400.0f;
            p.eqFocusQ = 0.9f;
            p.eqMode = 2;
            p.compThresholdDb = -22.0f;
            p.compMakeupDb = 2.0f;
            // Only attack and release are set. The ratio is the record's 3:1, so this preset
            // follows if that default changes.
            p.compVcaAttackMs = 20.0f;
            p.compVcaReleaseMs = 130.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 16.8f;
            p.satCharacter = 60.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Percussion - Even Hits";
            p.category = "DRUMS & PERCUSSION";
            p.description = "Bring quiet hits forward with VCA, clearer strike and less low-mid clutter. Target 4-6 dB GR; adjust ATTACK to preserve the mallet.";
            p.inputHpfHz = 100.0f;
            p.inputLpfHz = 12000.0f;
            p.eqFoundationAmountDb = 1.5f;
            p.eqFoundationFrequency = 180.0f;
            p.eqBodyAmountDb = -2.0f;
            p.eqBodyFrequency = 500.0f;
            p.eqFocusAmountDb = 2.5f;
            p.eqFocusFrequency = 3200.0f;
            p.eqMode = 2;
            p.compThresholdDb = -21.0f;
            p.compMakeupDb = 3.0f;
            p.compVcaRatio = 4.0f;
            // With 5 ms in place of 18, less of each hit passes before the gain drops. Loud hits
            // come down, and the 3 dB of makeup then lifts the quiet ones along with everything
            // else.
            p.compVcaAttackMs = 5.0f;
            p.compVcaReleaseMs = 100.0f;
            p.compPreEq = 0.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Drum Bus - Gentle Glue";
            p.category = "DRUMS & PERCUSSION";
            p.description = "A fuller, more connected kit with open cymbals. Broad NOBLE tone and 2:1 VCA; target 2-3 dB GR. Keep MAKEUP level-matched.";
            p.inputHpfHz = 30.0f;
            p.eqFoundationAmountDb = 2.0f;
            p.eqFoundationFrequency = 80.0f;
            p.eqBodyAmountDb = -2.0f;
            p.eqBodyFrequency = 350.0f;
            p.eqFocusAmountDb = 1.5f;
            p.eqFocusFrequency = 4500.0f;
            p.eqAirAmountDb = 1.5f;
            p.compThresholdDb = -21.0f;
            p.compMakeupDb = 1.5f;
            // Only the two drum bus presets use this, 80 Hz here and 140 Hz in the punchier one.
            // Filtering the lows out of a compressor's sidechain keeps the kick from pulling down
            // the whole kit with each beat.
            p.compScHpfHz = 80.0f;
            p.compVcaRatio = 2.0f;
            p.compVcaAttackMs = 30.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 5.0f;
            p.satCharacter = 50.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Drums - Parallel Punch";
            p.category = "DRUMS & PERCUSSION";
            p.description = "Dense, forward drums with dry attack blended at 47% wet. FET target 6-10 dB GR on the wet path; MIX controls the crush.";
            p.inputHpfHz = 30.0f;
            p.eqFoundationAmountDb = 3.0f;
            p.eqFoundationFrequency = 80.0f;
            p.eqBodyAmountDb = -3.0f;
            p.eqBodyFrequency = 350.0f;
            p.eqFocusAmountDb = 3.0f;
            p.eqFocusFrequency = 4500.0f;
            p.eqAirAmountDb = 1.5f;
            p.eqMode = 2;
            p.compMode = 0;
            p.compThresholdDb = -15.0f;
            p.compMakeupDb = 5.0f;
            // The rest of the blend is dry sound, so the original attacks survive next to a
            // heavily squeezed wet path. The 20:1 ratio below turns 20 dB over the threshold into
            // 1 dB over it, which would be far harsher at the default mix of 100.
            p.compMix = 47.0f;
            p.compFetRatio = 20.0f;
            p.compFetAttackMs = 0.02f;
            p.compFetReleaseMs = 100.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 8.0f;
            p.satCharacter = 40.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Drum Bus - Punch & Glue";
            p.category = "DRUMS & PERCUSSION";
            p.description = "Firm low end and sharper snare with CONSOLE tone, 4:1 VCA and 80% wet mix. Target 3-5 dB GR; 30 ms attack keeps impact.";
            p.inputHpfHz = 30.0f;
            // Only the amount is given, so the boost sits at the record's default of 70 Hz. The
            // mix bus preset relies on the same default.
            p.eqFoundationAmountDb = 3.0f;
            p.eqBodyAmountDb = -3.0f;
            p.eqBodyFrequency = 300.0f;
            p.eqFocusAmountDb = 2.5f;
            p.eqFocusFrequency = 4000.0f;
            p.eqAirAmountDb = 2.0f;
            p.eqMode = 1;
            p.compThresholdDb = -21.0f;
            p.compMakeupDb = 2.0f;
            p.compMix = 80.0f;
            p.compScHpfHz = 140.0f;
            p.compVcaRatio = 4.0f;
            p.compVcaAttackMs = 30.0f;
            p.compVcaReleaseMs = 120.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 7.0f;
            p.satCharacter = 40.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Drums - Saturation Punch";
            p.category = "DRUMS & PERCUSSION";
            p.description = "Gritty, compact drums with forward attack and less boxiness. Strong SAT shapes the peaks; compressor stays off. Match OUTPUT.";
            p.inputHpfHz = 35.0f;
            p.eqFoundationAmountDb = 2.0f;
            p.eqFoundationFrequency = 80.0f;
            p.eqBodyAmountDb = -3.0f;
            p.eqBodyFrequency = 350.0f;
            p.eqFocusAmountDb = 3.0f;
            p.eqFocusFrequency = 2500.0f;
            p.eqAirAmountDb = -1.5f;
            p.eqMode = 2;
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
            // The highest drive among the categorised presets; some artist presets go to 24. The
            // output trim is not part of this record, so any change in loudness is left for the
            // user to match, as the description asks.
            p.satDriveDb = 17.5f;
            p.satCharacter = 30.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Loops - Filtered Breaks";
            p.category = "LOOPS";
            p.description = "A narrow, gritty break with low-mid weight and dark cymbals. 120 Hz / 4 kHz at 18 dB/oct. Sweep LPF for movement.";
            p.inputHpfHz = 120.0f;
            p.inputLpfHz = 4000.0f;
            p.inputFilterSlope = 1;
            p.eqFoundationAmountDb = 3.0f;
            p.eqFoundationFrequency = 200.0f;
            p.eqBodyAmountDb = -3.0f;
            p.eqBodyFrequency = 650.0f;
            p.eqFocusAmountDb = 3.0f;
            p.eqFocusFrequency = 2000.0f;
            p.eqAirAmountDb = -2.0f;
            p.eqAirFrequency = 8000.0f;
            p.eqMode = 2;
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 12.0f;
            p.satCharacter = 25.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Mix Bus - Console Finish";
            p.category = "MIX BUS";
            p.description = "Broad weight and air with less low-mid cloud and console color. Use before the final limiter; compare at matched loudness.";
            // The preset acts on a whole mix, where each EQ move reaches all instruments at once:
            // none here exceeds 2 dB, and the input filters keep their default of 0.
            p.eqFoundationAmountDb = 2.0f;
            p.eqBodyAmountDb = -1.5f;
            p.eqBodyFrequency = 300.0f;
            p.eqBodyQ = 0.7f;
            p.eqFocusAmountDb = 0.75f;
            p.eqFocusFrequency = 3500.0f;
            p.eqAirAmountDb = 2.0f;
            p.eqAirFrequency = 12000.0f;
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
            p.satDriveDb = 6.0f;
            p.satCharacter = 60.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Reverb - Clean Return";
            p.category = "REVERB";
            p.description = "Insert AFTER a reverb on its wet return. Remove low haze and push the bright tail behind the dry sound. Does not generate reverb.";
            p.inputHpfHz = 400.0f;
            p.inputLpfHz = 10000.0f;
            p.eqBodyAmountDb = -3.5f;
            p.eqBodyFrequency = 600.0f;
            p.eqFocusAmountDb = -2.0f;
            p.eqFocusFrequency = 3000.0f;
            p.eqAirAmountDb = -2.0f;
            p.eqMode = 2;
            p.compBypass = 1.0f;
            p.compPreEq = 0.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Bass - Kick Duck";
            p.category = "EXTERNAL SIDECHAIN";
            p.description = "REQUIRES kick routed to external sidechain. Shaped, defined bass ducks around the kick; target 3-5 dB GR and time RELEASE to the groove.";
            p.inputHpfHz = 30.0f;
            p.eqFoundationAmountDb = 2.0f;
            p.eqFoundationFrequency = 80.0f;
            p.eqBodyAmountDb = -2.0f;
            p.eqBodyFrequency = 300.0f;
            p.eqFocusAmountDb = 2.0f;
            p.eqFocusFrequency = 1400.0f;
            p.eqMode = 2;
            // The makeup gain stays at 0 in all three sidechain presets, so between two kicks the
            // sound returns to its own level and not above it.
            p.compThresholdDb = -14.0f;
            // This line turns an ordinary VCA setting into a ducking one: toFactoryPreset passes
            // it on as comp.externalSc, and the compressor reacts to the routed kick in place of
            // the bass itself. The description starts with REQUIRES because the routing is up to
            // the user.
            p.compExternalSc = 1.0f;
            p.compVcaRatio = 6.0f;
            p.compVcaAttackMs = 1.0f;
            p.compVcaReleaseMs = 120.0f;
            p.compPreEq = 0.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Synth - Kick Pump";
            p.category = "EXTERNAL SIDECHAIN";
            p.description = "REQUIRES kick routed to external sidechain. A bright, lean synth pumps around the beat; target 6-10 dB GR, then time RELEASE.";
            p.inputHpfHz = 120.0f;
            p.inputLpfHz = 12000.0f;
            p.eqFoundationAmountDb = -2.0f;
            p.eqFoundationFrequency = 180.0f;
            p.eqBodyAmountDb = -2.0f;
            p.eqBodyFrequency = 500.0f;
            p.eqFocusAmountDb = 2.0f;
            p.eqFocusFrequency = 2200.0f;
            p.eqAirAmountDb = 2.0f;
            p.eqMode = 2;
            p.compThresholdDb = -18.0f;
            p.compExternalSc = 1.0f;
            p.compVcaRatio = 8.0f;
            p.compVcaAttackMs = 1.0f;
            // At 120 BPM the beats are 500 ms apart, so a release of 250 ms takes up about half of
            // the gap and is heard as pumping. The bass preset above uses 120 ms, about a quarter
            // of it, and recovers sooner.
            p.compVcaReleaseMs = 250.0f;
            p.compPreEq = 0.0f;
        }),
        makeMirvoPreset ([] (PresetRecord& p)
        {
            p.name = "Reverb - Ducking Space";
            p.category = "EXTERNAL SIDECHAIN";
            p.description = "REQUIRES dry source routed to external sidechain. Insert AFTER reverb: a darker, leaner tail returns between phrases. Target 3-6 dB GR.";
            p.inputHpfHz = 300.0f;
            p.inputLpfHz = 8500.0f;
            p.eqBodyAmountDb = -3.0f;
            p.eqBodyFrequency = 600.0f;
            p.eqFocusAmountDb = -2.0f;
            p.eqFocusFrequency = 3000.0f;
            p.eqAirAmountDb = -2.0f;
            p.eqMode = 2;
            p.compThresholdDb = -17.0f;
            p.compExternalSc = 1.0f;
            p.compVcaRatio = 4.0f;
            p.compVcaAttackMs = 5.0f;
            p.compVcaReleaseMs = 250.0f;
            p.compPreEq = 0.0f;
        }),
    };

    return presets;
}

// Builds the ten artist presets and returns them by value. Unlike buildMirvoPresets it keeps no
// static copy, so factoryPresets, its one caller, owns the result and can move the entries out of
// it. Their order here is their order in the bank and, as a block, in the display order.
std::vector<FactoryPreset> buildArtistPresets()
{
    return {
        makeArtistPreset ([] (ArtistRecord& p)
        {
            p.name = "Mirvo Vocal";
            p.inputHpfHz = 100.0f;
            // Read such a number as the short one beside it: -1.6499999 is -1.65 dB, and 2.5500002
            // below is 2.55 dB.
            p.eqBodyAmountDb = -1.6499999f;
            p.eqBodyFrequency = 351.0f;
            p.eqFocusAmountDb = 2.5500002f;
            p.eqFocusFrequency = 5875.0f;
            p.eqAirAmountDb = 1.2500002f;
            p.eqAirFrequency = 10025.0f;
            p.eqMode = 1;
            p.compMode = 1;
            p.compThresholdDb = -24.699999f;
            p.compMakeupDb = 5.0000005f;
            p.toneTiltDb = 1.0000001f;
            // Not every long number is a rounding remainder. This one, like the tube ratio
            // 2.5793686 of the next preset, is not close to any short value, so shortening it
            // would change the setting.
            p.satDriveDb = 16.580263f;
            p.satCharacter = 53.0f;
        }),
        makeArtistPreset ([] (ArtistRecord& p)
        {
            p.name = "Mirvo E.guitar";
            p.inputHpfHz = 108.0f;
            p.inputLpfHz = 8913.0f;
            // A frequency without an amount: this band's gain stays at practically 0 dB, so 98 Hz
            // only comes into play once the user turns the band up. The keys, kick, snare and hat
            // presets set frequencies in this way too.
            p.eqFoundationFrequency = 98.0f;
            // Differs from the record's 470 by rounding only, and appears again in the keys, bell
            // and bass presets.
            p.eqBodyFrequency = 469.99997f;
            p.eqFocusAmountDb = -2.55f;
            p.eqFocusFrequency = 3402.0f;
            p.eqFocusQ = 1.0282106f;
            p.compMode = 1;
            p.compThresholdDb = -32.2f;
            p.compMakeupDb = 3.7000003f;
            p.compTubeRatio = 2.5793686f;
            p.compTubeAttackMs = 14.152272f;
            p.compTubeReleaseMs = 102.917206f;
            p.compPreEq = 0.0f;
            // Practically 0 dB. The record starts the tilt at an exact 0, so the presets whose
            // stored tilt is this tiny remainder have to set it themselves.
            p.toneTiltDb = 8.940697e-8f;
            p.satDriveDb = 14.488358f;
            p.satCharacter = 41.0f;
        }),
        makeArtistPreset ([] (ArtistRecord& p)
        {
            p.name = "Mirvo Keys";
            p.inputHpfHz = 138.0f;
            p.inputLpfHz = 7413.0f;
            p.eqBodyFrequency = 469.99997f;
            p.eqAirFrequency = 15007.0f;
            p.compMode = 1;
            p.compThresholdDb = -20.199999f;
            p.compMakeupDb = 4.3f;
            p.compPreEq = 0.0f;
            p.toneTiltDb = 8.940697e-8f;
            p.satDriveDb = 11.648955f;
        }),
        makeArtistPreset ([] (ArtistRecord& p)
        {
            p.name = "Mirvo Synthe Lead";
            p.inputHpfHz = 215.0f;
            p.inputLpfHz = 11025.0f;
            p.inputFilterSlope = 1;
            p.eqFocusAmountDb = 1.8000002f;
            p.eqFocusFrequency = 2598.0f;
            p.eqFocusQ = 1.484397f;
            p.compMode = 1;
            p.compThresholdDb = -25.9f;
            p.compMakeupDb = 5.0000005f;
            p.compTubeRatio = 2.6149664f;
            p.compTubeAttackMs = 6.847281f;
            p.compTubeReleaseMs = 117.98146f;
            p.toneTiltDb = 1.5500001f;
            // The highest drive in the bank, shared with the bell, horns and hat presets.
            p.satDriveDb = 24.0f;
            p.satCharacter = 20.5f;
        }),
        makeArtistPreset ([] (ArtistRecord& p)
        {
            p.name = "Mirvo Bell";
            p.inputHpfHz = 340.0f;
            p.inputLpfHz = 7649.0f;
            p.eqBodyFrequency = 469.99997f;
            p.compMode = 1;
            p.compThresholdDb = -14.999999f;
            p.compMakeupDb = 4.5000005f;
            p.compTubeAttackMs = 1.9506946f;
            p.compTubeReleaseMs = 88.470955f;
            p.compPreEq = 0.0f;
            p.toneTiltDb = 8.940697e-8f;
            p.satDriveDb = 24.0f;
            p.satCharacter = 75.5f;
        }),
        makeArtistPreset ([] (ArtistRecord& p)
        {
            p.name = "Mirvo Horns";
            p.inputHpfHz = 145.0f;
            p.inputLpfHz = 20000.0f;
            // The one trim in the bank that is moved, to about -2.2 dB. Loading this preset puts
            // that in place of the output level the user had set.
            p.outputTrimDb = -2.1999996f;
            // There is no compMode line here, so the horns go through the VCA with the record's
            // 3:1, 18 ms and 180 ms, and only threshold and makeup are their own.
            p.compThresholdDb = -28.5f;
            p.compMakeupDb = 3.0000002f;
            p.compPreEq = 0.0f;
            p.toneTiltDb = 2.0f;
            p.satDriveDb = 24.0f;
            p.satCharacter = 81.0f;
        }),
        makeArtistPreset ([] (ArtistRecord& p)
        {
            p.name = "Mirvo Bass";
            p.inputHpfHz = 20.0f;
            p.inputLpfHz = 7996.0f;
            p.eqFoundationAmountDb = 6.4500003f;
            p.eqFoundationFrequency = 80.0f;
            p.eqBodyFrequency = 469.99997f;
            p.eqMode = 1;
            p.compMode = 0;
            p.compThresholdDb = -13.9f;
            p.compMakeupDb = 4.2000003f;
            p.compMix = 59.3f;
            p.compFetRatio = 3.0000002f;
            // In milliseconds, so the attack is about 88 microseconds, less than half of the
            // default 0.2 ms.
            p.compFetAttackMs = 0.087570004f;
            p.compFetReleaseMs = 58.745544f;
            p.toneTiltDb = -0.99999994f;
            p.satDriveDb = 7.2703505f;
            p.satCharacter = 100.0f;
        }),
        makeArtistPreset ([] (ArtistRecord& p)
        {
            p.name = "Mirvo Kick";
            p.eqFoundationAmountDb = 1.3000002f;
            p.eqFoundationFrequency = 97.0f;
            p.eqBodyAmountDb = 1.1500002f;
            p.eqBodyFrequency = 990.0f;
            p.eqBodyQ = 1.50895f;
            p.eqFocusFrequency = 5798.0f;
            p.eqAirAmountDb = 3.0000002f;
            p.eqAirFrequency = 10010.0f;
            p.compMode = 0;
            p.compThresholdDb = -19.8f;
            p.compMakeupDb = 5.0000005f;
            p.compFetRatio = 3.0000002f;
            p.compFetReleaseMs = 50.0f;
            p.toneTiltDb = -1.55f;
            p.satDriveDb = 4.999084f;
            p.satCharacter = 48.0f;
        }),
        makeArtistPreset ([] (ArtistRecord& p)
        {
            p.name = "Mirvo Snare";
            p.inputHpfHz = 82.0f;
            p.eqBodyAmountDb = 1.9500002f;
            p.eqBodyFrequency = 207.0f;
            // The highest Q in the bank and so the narrowest band: by the usual definition, 207 Hz
            // / 2.5 gives a width of about 83 Hz around the boost.
            p.eqBodyQ = 2.4975755f;
            p.eqFocusFrequency = 3393.0f;
            p.eqAirAmountDb = 1.7500002f;
            p.eqAirFrequency = 8206.0f;
            p.compMode = 0;
            p.compThresholdDb = -15.299999f;
            p.compMakeupDb = 5.5000005f;
            p.compFetRatio = 3.0000002f;
            p.compFetReleaseMs = 147.33238f;
            p.compPreEq = 0.0f;
            p.toneTiltDb = 8.940697e-8f;
            p.satDriveDb = 6.5631337f;
            p.satCharacter = 93.0f;
        }),
        makeArtistPreset ([] (ArtistRecord& p)
        {
            p.name = "Mirvo Hat";
            p.inputHpfHz = 171.0f;
            p.eqBodyFrequency = 406.0f;
            p.eqFocusAmountDb = 1.0000002f;
            p.eqFocusFrequency = 5067.0f;
            p.eqFocusQ = 0.75227284f;
            p.eqAirFrequency = 8001.0f;
            p.compMode = 0;
            p.compThresholdDb = -31.699999f;
            p.compMakeupDb = 5.0000005f;
            p.compFetRatio = 3.0000002f;
            p.compFetAttackMs = 0.103756934f;
            p.compFetReleaseMs = 90.38543f;
            p.toneTiltDb = 8.940697e-8f;
            p.satDriveDb = 24.0f;
        }),
    };
}

} // namespace

//==============================================================================
const std::vector<FactoryPreset>& factoryPresets()
{
    // A lambda called on the spot fills the vector, so the finished bank can be const. It runs on
    // the first call only; later calls return the same object, and references and indices into it
    // stay valid while the program runs.
    static const std::vector<FactoryPreset> bank = []
    {
        // Plain auto drops the const reference, so this is a copy of the 29 entries that may grow.
        // The static vector inside buildMirvoPresets keeps its size, and factoryPresetDisplayOrder
        // relies on that to find where the artist presets start.
        auto presets = buildMirvoPresets();

        // The loop keeps the returned vector alive until it ends, so its entries can be moved
        // instead of copied. Appending gives the artists the indices 29 to 38 and leaves 0 to 28
        // as they are in the host's program list. A preset inserted anywhere but at the end of the
        // bank shifts the index of each one behind it.
        for (auto& artistPreset : buildArtistPresets())
            presets.push_back (std::move (artistPreset));

        return presets;
    }();

    return bank;
}

// Lists each bank index once, in the order for display. The position in this vector is the place
// on display; the value stored there is the index to use with factoryPresets.
const std::vector<int>& factoryPresetDisplayOrder()
{
    // Worked out once, on the first call, which also builds the bank if that has not happened yet.
    // factoryPresets must therefore not call this function: entering a static local again while it
    // is being initialised is undefined behaviour.
    static const std::vector<int> order = []
    {
        // "Default" first, then the artist presets, then the categorised ones, so that the
        // menu and the arrows reach the artists' sounds before the long category lists.
        const auto numMirvo = static_cast<int> (buildMirvoPresets().size());
        // With the present lists numMirvo is 29 and this is 39. Both are taken from the vectors,
        // so a preset added to either list finds its place in the order without a change here.
        const auto numTotal = static_cast<int> (factoryPresets().size());

        // The result is 0, then 29 to 38, then 1 to 28. Position 1 thus holds index 29, and
        // position 11 holds index 1.
        std::vector<int> indices { 0 };

        for (int i = numMirvo; i < numTotal; ++i)
            indices.push_back (i);

        // Starts at 1 because index 0 is already in front. Starting at 0 would list "Default"
        // twice, and the search below would only ever find its first place.
        for (int i = 1; i < numMirvo; ++i)
            indices.push_back (i);

        return indices;
    }();

    return order;
}

// Finds the preset one step after (1) or before (-1) currentIndex in display order and returns its
// bank index, or -1 when there is none. Forward from 0 gives 29 and forward from 38 gives 1;
// backward from 0 and forward from 28 give -1, as the steps do not wrap round. A caller has to
// check for -1 before using the result as an index.
int adjacentFactoryPresetIndex (int currentIndex, int direction)
{
    // Only single steps are accepted. Without this test a direction of 0 would return the current
    // preset as its own neighbour, and 2 would jump over one.
    if (direction != 1 && direction != -1)
        return -1;

    const auto& order = factoryPresetDisplayOrder();
    // The search goes by value because a bank index is not a position: 29 stands at position 1.
    // Adding the direction straight to currentIndex would walk through the bank order instead.
    const auto found = std::find (order.begin(), order.end(), currentIndex);

    // Covers negative indices and those past the end of the bank alike. A -1 from an earlier call
    // that is passed in again gives -1 once more.
    if (found == order.end())
        return -1;

    const auto position = static_cast<int> (std::distance (order.begin(), found));
    // Cannot overflow: position is at least 0 and below the length of the list, and direction is 1
    // or -1 by now.
    const auto target = position + direction;

    // Stops at both ends of the list. The test has to come before the cast to size_t below, which
    // would turn -1 into a huge index.
    if (target < 0 || target >= static_cast<int> (order.size()))
        return -1;

    return order[static_cast<size_t> (target)];
}

} // namespace slvx4820
