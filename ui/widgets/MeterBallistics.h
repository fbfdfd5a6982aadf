#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

/** The arithmetic of the canvas's 60 Hz meter tick, free of any component, so that every rule
    can be driven one tick at a time without a display or a clock. The canvas keeps the state
    (its own members or the meter components' fields) and hands it to these functions. */
namespace slvx4820::ui::detail
{

//==============================================================================
/** Two finite values are equal when they differ by at most the smallest normal float or by at
    most 2^-23 of the larger magnitude; a non-finite value only equals itself exactly. The tick
    uses this to decide whether a meter moved at all, so that it repaints nothing otherwise. */
bool meterValuesEqual (float a, float b) noexcept;

/** Floor of every displayed level, in dB. */
inline constexpr float meterFloorDb = -120.0f;

//==============================================================================
/** Whether the processor delivered new audio since the previous tick. */
struct AudioActivity
{
    bool fresh = false;  // a new block arrived: read (and consume) the peaks
    bool active = false; // audio counts as running: show gain reduction
};

/** Advances the stale-tick count with the processor's processed-block counter. Audio counts as
    running for three ticks after the last new block and as stopped from the fourth.
    @param blockCount      the counter now
    @param lastBlockCount  the counter seen on the previous tick; updated
    @param staleTicks      ticks since it last changed (counts up to 4); updated */
AudioActivity advanceAudioActivity (uint64_t blockCount, uint64_t& lastBlockCount, int& staleTicks) noexcept;

/** A linear peak as a displayed level: 20 log10(peak) above 0.000001, else the floor. */
float peakToMeterDb (float linearPeak) noexcept;

/** A held level once audio has stopped: 3 dB lower per tick, not below the floor. */
float decayStoppedMeterDb (float levelDb) noexcept;

/** Peaks of one bus in column order (left, right) from the bus's channel count: a mono bus
    shows its one channel twice, a missing bus shows nothing.
    @param readPeak  called with a channel index; consumes that channel's peak */
template <typename ReadPeak>
std::array<float, 2> readBusPeaks (int channelCount, ReadPeak&& readPeak)
{
    const float left = channelCount >= 1 ? readPeak (0) : 0.0f;
    const float right = channelCount == 1 ? left : (channelCount >= 2 ? readPeak (1) : 0.0f);
    return { left, right };
}

//==============================================================================
/** Number of frames of the gain-reduction needle filmstrip. */
inline constexpr int needleFrameCount = 120;

/** Highest needle position, in frames. */
inline constexpr float needleMaxPosition = 119.0f;

/** Where the needle should stand for a gain reduction: a cubic Hermite curve through the scale's
    anchors (0 dB at 0, 1 dB at 13, 3 dB at 37, 5 dB at 60.5, 10 dB at 94.5, 20 dB at 119
    frames). Reductions beyond 20 dB pin the needle at the end; a non-finite or non-positive
    reduction gives 0.
    @returns the target position in frames, 0..119 */
float needleTargetPosition (float gainReductionDb) noexcept;

/** One tick of needle ballistics: a damped spring towards target that rises by at most 8 and
    falls by at most 6 frames per tick, turns sluggishly, and never overshoots (it stops on the
    target when it would reach or pass it, or when it is within 0.09 frames).
    @param position  needle position in frames; updated
    @param velocity  needle speed in frames per tick; updated */
void advanceNeedle (float target, float& position, float& velocity) noexcept;

/** The filmstrip frame that shows a needle position: the nearest of frameCount frames. */
int needleFrameForPosition (float position, int frameCount) noexcept;

//==============================================================================
/** The gate key meter's state: two columns of ten lamps lit from a held gate reduction. */
struct GateKeyState
{
    bool enabled = false;
    float heldDb = 0.0f;
    uint16_t litMask = 0; // bit i = lamp i, lamp 0 at the bottom
};

/** Lamp mask for a held reduction: bit i lit from 1, 2, 3, 4.5, 6, 8, 11, 14, 20 and 28 dB;
    nothing while the gate is bypassed. */
uint16_t gateLampMask (float heldDb, bool enabled) noexcept;

/** One tick of the gate key meter: the held reduction falls 1.1 dB per tick unless the gate
    reduces more; a bypassed gate drops it to 0 at once.
    @param reductionDb  the gate's reduction now (0 while no audio runs); non-finite counts as 0
    @returns true when the lit mask changed (the only case that needs a repaint) */
bool advanceGateKeyState (GateKeyState& state, bool enabled, float reductionDb) noexcept;

//==============================================================================
/** The level bars' state, in column order input left, input right, output left, output right. */
struct LevelBarsState
{
    std::array<float, 4> levelDb { meterFloorDb, meterFloorDb, meterFloorDb, meterFloorDb };
    std::array<float, 4> holdDb { meterFloorDb, meterFloorDb, meterFloorDb, meterFloorDb };
};

/** Highest level the bars take, in dB. */
inline constexpr float levelBarsCeilingDb = 24.0f;

/** One tick of the bars: each bar falls 1.1 dB per tick and each hold marker 0.4 dB per tick
    unless the displayed level is higher.
    @returns true when any of the eight values moved */
bool advanceLevelBars (LevelBarsState& state, const std::array<float, 4>& meterDb) noexcept;

/** How a bar segment is lit. Segment s (0 at the top) spans -2.5 s dB up to -2.5 (s - 1) dB;
    segment 0 also everything above. */
enum class SegmentLight
{
    off,
    hold, // dimly: the hold marker lies in it and the bar does not reach it
    full  // the bar reaches it
};

SegmentLight levelSegmentLight (float levelDb, float holdDb, int segment) noexcept;

//==============================================================================
/** True when either linear peak of a bus reached full scale: its clip lamp lights (and stays lit
    until clicked). */
bool peaksClip (float left, float right) noexcept;

/** The key-input warning: the compressor is keyed from the sidechain, but the host gave this
    instance no enabled key-input bus. */
bool keyInputMissing (float externalSidechainRaw, bool hasSidechainBus) noexcept;

//==============================================================================
/** Ticks the bubble stays after the mouse leaves a hovered knob. */
inline constexpr int bubbleHoverTicks = 40;

/** Ticks the bubble stays after the button that held it is released. */
inline constexpr int bubbleReleaseTicks = 39;

/** Ticks the bubble stays when the pointer leaves a knob whose bubble a press holds. */
inline constexpr int bubbleLeaveTicks = 12;

/** One tick of the value bubble's countdown. 0 holds the bubble while a mouse button is down and
    starts the release countdown once none is.
    @returns true when the bubble must hide now */
bool advanceBubbleCountdown (int& countdown, bool anyMouseButtonDown) noexcept;

/** Where the value bubble (92 x 26) of a knob goes, in canvas coordinates: centred above the
    knob, kept on the canvas, and moved left of the EQ character switch when it would cover it. */
juce::Rectangle<int> knobBubbleBounds (juce::Rectangle<int> knobBounds, juce::Rectangle<int> eqModeSwitchBounds) noexcept;

/** Milliseconds the pointer must rest on a control before its hint shows. */
inline constexpr juce::uint32 hintDelayMs = 700;

/** Width of a hint bubble for a text of the given measured width. */
int hintBubbleWidth (float textWidth) noexcept;

/** Where a hint bubble (width x 26) goes: above the control, or below it near the top edge,
    centred on it and kept on the 1584 x 840 canvas. */
juce::Rectangle<int> hintBubbleBounds (juce::Rectangle<int> controlBounds, int width) noexcept;

//==============================================================================
/** A knob's value text as the bubble shows it: at most one digit after the decimal point, the
    unit kept ("12.345 dB" shows as "12.3 dB"); times in ms are shown in full. */
juce::String limitToOneDecimal (const juce::String& text);

} // namespace slvx4820::ui::detail
