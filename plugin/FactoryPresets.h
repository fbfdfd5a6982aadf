#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace slvx4820
{

//==============================================================================
/** One stored setting of a factory preset: a parameter ID and its plain value (a choice's
    index, 0 or 1 for a bool, otherwise in the parameter's own unit).
*/
struct PresetValue
{
    /** One of the parameter IDs; always a string literal with static lifetime. */
    const char* parameterId;

    /** The plain value; the parameter's range snaps it when the preset is applied. */
    float value;
};

//==============================================================================
/** An immutable factory preset as the menus show it and the processor applies it. */
struct FactoryPreset
{
    /** The name shown in menus and reported to the host as a program name. */
    juce::String name;

    /** The menu heading; empty for "Default". */
    juce::String category;

    /** The stored values in a fixed order; no parameter ID occurs twice. */
    std::vector<PresetValue> values;

    /** One or two sentences the editor shows for the preset. */
    juce::String description;
};

//==============================================================================
/** The shared bank of 39 factory presets: "Default" (index 0), 28 presets in nine categories
    (1..28) and the ten artist presets (29..38).

    Built once per process on the first call (thread-safe) and never changed afterwards, so it
    can be read from any thread without a lock.
*/
const std::vector<FactoryPreset>& factoryPresets();

/** The order in which menus list the bank, as bank indices: "Default", the ten artist presets,
    then presets 1..28. Built once on the first call.
*/
const std::vector<int>& factoryPresetDisplayOrder();

/** Steps through the display order without wrapping around.

    @param currentIndex  a bank index (0..38)
    @param direction     -1 for the previous preset, +1 for the next
    @returns the bank index before or after currentIndex in display order, or -1 when there is
             none, when currentIndex is not in the bank or when direction is not -1 or +1
*/
int adjacentFactoryPresetIndex (int currentIndex, int direction);

} // namespace slvx4820
