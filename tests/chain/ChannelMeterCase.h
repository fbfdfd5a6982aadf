#pragma once

#include <cmath>
#include <ostream>

namespace selvane::test
{

/** One case of the per-channel level meter tests (the processor's peaks here, the panel's bars
    and clip lamps in the GUI tests): a 1 kHz sine per channel through the chain with the gate
    out, the two trims and the compressor either bypassed or hard at work. */
struct ChannelMeterCase
{
    const char* name;
    float leftAmplitude, rightAmplitude; // of a 1 kHz sine, whose samples reach exactly +-1 at 48 kHz
    float inputTrimDb, outputTrimDb;
    bool compressing; // a 20:1 FET compressor at -40 dB in the chain; otherwise the compressor is bypassed
};

inline void PrintTo (const ChannelMeterCase& c, std::ostream* os) { *os << c.name; }

/** Sets the case's parameters through `set` (parameter ID, plain value). */
template <typename SetParameter>
void applyChannelMeterCase (const ChannelMeterCase& c, SetParameter&& set)
{
    set ("gate.bypass", 1.0f);
    set ("input.trimDb", c.inputTrimDb);
    set ("output.trimDb", c.outputTrimDb);
    set ("comp.bypass", c.compressing ? 0.0f : 1.0f);
    set ("comp.mode", 0.0f);
    set ("comp.thresholdDb", -40.0f);
    set ("comp.fet.ratio", 20.0f);
}

inline float gainOfDecibels (float db) { return std::pow (10.0f, db / 20.0f); }

} // namespace selvane::test
