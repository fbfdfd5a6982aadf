#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace slvx4820
{

/** Builds the 51 host parameters in host order. Called once by each processor, which hands the
    layout to its parameter tree. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** value with a fixed number of decimals and a decimal point, whatever the process's locale
    ("0.71", "-2.0"). juce::String (value, decimals) follows the global C++ locale instead. */
juce::String formatFixedDecimals (double value, int decimals);

//==============================================================================
/** Reads a parameter's plain value by ID: the fallback when the ID is missing or the value is
    not finite. Lock-free and allocation-free: callable from the audio thread. */
float readFloat (const juce::AudioProcessorValueTreeState& state, const char* parameterId, float fallback) noexcept;

/** Reads a bool parameter: on at 0.5 or more; the fallback when missing or not finite. */
bool readBool (const juce::AudioProcessorValueTreeState& state, const char* parameterId, bool fallback) noexcept;

/** Reads a choice parameter's index, rounded half to even and not clamped; the fallback when
    missing or not finite. */
int readChoice (const juce::AudioProcessorValueTreeState& state, const char* parameterId, int fallback) noexcept;

/** The same three rules applied to a raw value pointer that was looked up once (nullptr counts
    as a missing ID), so the audio thread can skip the lookup by string. */
float readFloat (const std::atomic<float>* rawValue, float fallback) noexcept;
bool readBool (const std::atomic<float>* rawValue, bool fallback) noexcept;
int readChoice (const std::atomic<float>* rawValue, int fallback) noexcept;

} // namespace slvx4820
