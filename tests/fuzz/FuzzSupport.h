#pragma once

#include "plugin/PluginProcessor.h"

#include <memory>
#include <vector>

/** Helpers shared by the libFuzzer targets: each target checks what must hold after its call
    and stops the run with a message when it does not, so that libFuzzer keeps the input. */
namespace selvane::fuzz
{

/** Prints what went wrong and aborts; libFuzzer saves the input that led here. */
[[noreturn]] void fail (const char* what);

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** Starts JUCE once for the whole process, as a host does before it creates plug-ins. */
void initialiseJuce();

/** A processor as a host would create it. */
std::unique_ptr<SLVX4820AudioProcessor> makeProcessor();

/** Every host parameter's normalised value, in parameter order. */
std::vector<float> normalisedValues (SLVX4820AudioProcessor& processor);

/** Checks that every parameter's value is finite and inside its range. */
void checkParametersInRange (SLVX4820AudioProcessor& processor);

/** Checks the preset header the editor would show: a valid factory index, a cleaned user preset
    name and a stored scale of 75..200 %. */
void checkHeaderIsValid (SLVX4820AudioProcessor& processor);

/** The host state blob as bytes. */
juce::MemoryBlock stateOf (SLVX4820AudioProcessor& processor);

/** Saves the state, restores it into a fresh processor and checks that this one has the same
    parameters and saves the same state again (numbers equal up to single-precision rounding). */
void checkStateRoundTrip (SLVX4820AudioProcessor& processor);

/** Prepares the processor and runs a block of noise with non-finite samples through it; every
    output sample must be finite and within the chain's limits. */
void checkProcessing (SLVX4820AudioProcessor& processor);

} // namespace selvane::fuzz
