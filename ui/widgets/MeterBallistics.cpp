/*
 * Computes how the meters, lamps and value bubbles move and where they go, one tick or one query
 * at a time. Nothing is remembered here: the advance functions update state that the caller passes
 * in, so each must be called once per tick for the fall rates and countdowns to hold. Levels pass
 * through a limit or a finite check before they enter the gate or bar state, because a stored NaN
 * would spread into later ticks. Separate functions then turn that state into lamp masks, segment
 * lights or filmstrip frames.
 */
#include "ui/widgets/MeterBallistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace slvx4820::ui::detail
{

namespace
{
struct NeedleAnchor
{
    float gainReductionDb;
    float position;
    float slope; // frames per dB: mean of the neighbouring secants, the end secant at the ends
};

// The secants are 13, 12, 11.75, 6.8 and 2.45 frames per dB, so the slope at 3 dB is (12 + 11.75)
// / 2 = 11.875. Moving an anchor means working out its slope and its neighbours' slopes again.
constexpr std::array<NeedleAnchor, 6> grMeterAnchors { {
    { 0.0f, 0.0f, 13.0f },
    { 1.0f, 13.0f, 12.5f },
    { 3.0f, 37.0f, 11.875f },
    { 5.0f, 60.5f, 9.275f },
    { 10.0f, 94.5f, 4.625f },
    { 20.0f, 119.0f, 2.45f },
} };

// Must stay in rising order, so that the lamps fill from the bottom without gaps. The index is the
// bit number in the mask.
constexpr std::array<float, 10> gateLampThresholdsDb { 1.0f, 2.0f, 3.0f, 4.5f, 6.0f, 8.0f, 11.0f, 14.0f, 20.0f, 28.0f };

// These falls are per tick: at 60 ticks a second, 1.1 dB is 66 dB per second and 0.4 dB is 24.
constexpr float gateHoldFallDb = 1.1f;
constexpr float levelFallDb = 1.1f;
constexpr float holdFallDb = 0.4f;
constexpr float stoppedFallDb = 3.0f;

constexpr int bubbleWidth = 92;
constexpr int bubbleHeight = 26;
constexpr int canvasWidth = 1584;
constexpr int canvasHeight = 840;
} // namespace

bool meterValuesEqual (float a, float b) noexcept
{
    // The difference of two equal infinities is NaN, so non-finite values are compared directly.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

//==============================================================================
AudioActivity advanceAudioActivity (uint64_t blockCount, uint64_t& lastBlockCount, int& staleTicks) noexcept
{
    AudioActivity activity;

    // Tests for a change rather than an increase, so a counter that restarts or wraps also counts
    // as new audio.
    if (blockCount != lastBlockCount)
    {
        activity.fresh = true;
        activity.active = true;
        staleTicks = 0;
    }
    else if (staleTicks > 3)
    {
        activity.active = false;
    }
    else
    {
        // After the last block, staleTicks is 0, 1 and 2 on the three ticks that still count as
        // active; the fourth finds 3 and reports stopped. It then rests at 4, so it cannot
        // overflow.
        activity.active = staleTicks != 3;
        ++staleTicks;
    }

    lastBlockCount = blockCount;
    return activity;
}

float peakToMeterDb (float linearPeak) noexcept
{
    // A peak of 0.000001 is exactly -120 dB, so the curve meets the floor without a jump. Zero and
    // NaN fail the test and give the floor.
    return linearPeak > 0.000001f ? 20.0f * std::log10 (linearPeak) : meterFloorDb;
}

float decayStoppedMeterDb (float levelDb) noexcept
{
    return std::max (levelDb - stoppedFallDb, meterFloorDb);
}

//==============================================================================
float needleTargetPosition (float gainReductionDb) noexcept
{
    if (! std::isfinite (gainReductionDb))
        return 0.0f;

    const auto g = std::clamp (gainReductionDb, 0.0f, grMeterAnchors.back().gainReductionDb);

    if (g <= 0.0f)
        return 0.0f;

    size_t upper = 1;

    // Finds the anchor pair around g; for 4 dB it stops at upper = 3, the pair 3 and 5 dB.
    while (upper + 1 < grMeterAnchors.size() && g > grMeterAnchors[upper].gainReductionDb)
        ++upper;

    const auto& a = grMeterAnchors[upper - 1];
    const auto& b = grMeterAnchors[upper];
    const auto h = b.gainReductionDb - a.gainReductionDb;
    const auto t = (g - a.gainReductionDb) / h;
    const auto t2 = t * t;
    const auto t3 = t2 * t;

    // The slopes are per dB while t runs from 0 to 1, hence the factor h. For 4 dB, t is 0.5 and
    // the terms are 18.5 + 2.97 + 30.25 - 2.32 = 49.4 frames.
    const auto target = (2.0f * t3 - 3.0f * t2 + 1.0f) * a.position
                        + (t3 - 2.0f * t2 + t) * h * a.slope
                        + (3.0f * t2 - 2.0f * t3) * b.position
                        + (t3 - t2) * h * b.slope;

    return std::clamp (target, 0.0f, needleMaxPosition);
}

void advanceNeedle (float target, float& position, float& velocity) noexcept
{
    const auto distance = target - position;

    if (std::abs (distance) <= 0.09f)
    {
        position = target;
        velocity = 0.0f;
        return;
    }

    // A needle that must turn round keeps only part of its speed.
    auto speed = distance * velocity < 0.0f ? 0.55f * velocity : velocity;
    // From rest at 0 with target 37, the first tick moves 0.13 * 37 * 0.76 = 3.66 frames; the
    // second reaches a speed of about 6.07.
    speed = std::clamp ((0.13f * distance + speed) * 0.76f, -6.0f, 8.0f);

    const auto next = std::clamp (position + speed, 0.0f, needleMaxPosition);

    // The product is zero or negative once next has reached or passed the target, so the needle
    // stops there instead of swinging back.
    if ((target - next) * distance <= 0.0f)
    {
        position = target;
        velocity = 0.0f;
        return;
    }

    position = next;
    velocity = speed;
}

int needleFrameForPosition (float position, int frameCount) noexcept
{
    if (frameCount <= 0)
        return 0;

    auto proportion = position / needleMaxPosition;

    // std::clamp would let NaN through, and it must not reach the conversion to int.
    if (! std::isfinite (proportion))
        proportion = 0.0f;

    proportion = std::clamp (proportion, 0.0f, 1.0f);
    return std::clamp (juce::roundToInt ((float) (frameCount - 1) * proportion), 0, frameCount - 1);
}

//==============================================================================
uint16_t gateLampMask (float heldDb, bool enabled) noexcept
{
    if (! enabled)
        return 0;

    uint16_t mask = 0;

    // A held 5 dB passes 1, 2, 3 and 4.5, giving mask 15, the four lowest lamps.
    for (size_t i = 0; i < gateLampThresholdsDb.size(); ++i)
        if (heldDb >= gateLampThresholdsDb[i])
            mask = static_cast<uint16_t> (mask | (1u << i));

    return mask;
}

bool advanceGateKeyState (GateKeyState& state, bool enabled, float reductionDb) noexcept
{
    const auto reduction = std::isfinite (reductionDb) && reductionDb > 0.0f ? reductionDb : 0.0f;
    const auto held = enabled ? std::max (state.heldDb - gateHoldFallDb, reduction) : 0.0f;

    // Comparing enabled as well makes sure that a switch is stored even when the held value stays
    // 0.
    if (enabled == state.enabled && meterValuesEqual (held, state.heldDb))
        return false;

    // Stored before the mask test, so that small falls add up between lamp changes. From 6.5 dB
    // without reduction, one tick gives 5.4 and the fifth lamp goes out.
    state.heldDb = held;
    state.enabled = enabled;

    const auto mask = gateLampMask (held, enabled);

    if (mask == state.litMask)
        return false;

    state.litMask = mask;
    return true;
}

//==============================================================================
bool advanceLevelBars (LevelBarsState& state, const std::array<float, 4>& meterDb) noexcept
{
    bool changed = false;

    for (size_t k = 0; k < meterDb.size(); ++k)
    {
        const auto v = meterDb[k];
        const auto shown = std::isfinite (v) ? std::clamp (v, meterFloorDb, levelBarsCeilingDb) : meterFloorDb;
        // Rises are immediate and falls limited. After a peak at -10 dB, one silent tick leaves
        // the bar at -11.1 and the marker at -10.4; falling more slowly, the marker never drops
        // below the bar.
        const auto level = std::max (state.levelDb[k] - levelFallDb, shown);
        const auto hold = std::max (state.holdDb[k] - holdFallDb, shown);

        changed = changed || ! meterValuesEqual (level, state.levelDb[k]) || ! meterValuesEqual (hold, state.holdDb[k]);
        state.levelDb[k] = level;
        state.holdDb[k] = hold;
    }

    return changed;
}

SegmentLight levelSegmentLight (float levelDb, float holdDb, int segment) noexcept
{
    const auto low = -2.5f * (float) segment;
    const auto high = -2.5f * (float) (segment - 1);

    if (levelDb >= low)
        return SegmentLight::full;

    // Segment 3 spans -7.5 to -5 dB, so a hold of -6 over a level of -9 lights it dimly. The upper
    // edge is excluded, so a marker on a boundary lights one segment. Segment 0 has no upper edge.
    const bool holdInside = segment == 0 ? holdDb >= 0.0f : (holdDb >= low && holdDb < high);
    return holdInside ? SegmentLight::hold : SegmentLight::off;
}

//==============================================================================
bool peaksClip (float left, float right) noexcept
{
    return std::max (left, right) >= 1.0f;
}

bool keyInputMissing (float externalSidechainRaw, bool hasSidechainBus) noexcept
{
    return externalSidechainRaw >= 0.5f && ! hasSidechainBus;
}

//==============================================================================
bool advanceBubbleCountdown (int& countdown, bool anyMouseButtonDown) noexcept
{
    // Zero means held, positive counts down, and negative is idle. After release, one tick sets 39
    // and the 39th tick after that returns true. The count is then 0, which the next call would
    // read as held, so the caller has to make it negative when it hides the bubble.
    if (countdown == 0)
    {
        if (! anyMouseButtonDown)
            countdown = bubbleReleaseTicks;

        return false;
    }

    if (countdown > 0)
    {
        --countdown;
        return countdown == 0;
    }

    return false;
}

juce::Rectangle<int> knobBubbleBounds (juce::Rectangle<int> knob, juce::Rectangle<int> eqSwitch) noexcept
{
    constexpr int halfWidth = bubbleWidth / 2;

    const auto centreX = knob.getX() + knob.getWidth() / 2;
    auto x = centreX < halfWidth ? 0 : std::min (centreX, canvasWidth - halfWidth) - halfWidth;
    const auto top = knob.getY() >= 31 ? knob.getY() : 30;
    // The bubble is 26 high, so 28 leaves a gap of 2 above the knob. For a knob higher than 31,
    // top is taken as 30 to keep y at 2.
    const auto y = top - 28;

    const bool coversSwitch = eqSwitch.getWidth() > 0 && eqSwitch.getHeight() > 0
                              && eqSwitch.getX() < x + bubbleWidth && eqSwitch.getY() < top - 2
                              && x < eqSwitch.getRight() && y < eqSwitch.getBottom();

    if (coversSwitch)
        x = eqSwitch.getX() >= 95 ? eqSwitch.getX() - 94 : 0;

    return { x, y, bubbleWidth, bubbleHeight };
}

int hintBubbleWidth (float textWidth) noexcept
{
    const auto width = juce::roundToInt (textWidth);
    // Adds 24 for padding; the results run from 60 to 1576, which always fits the canvas.
    return width < 36 ? 60 : std::min (width, canvasWidth - 32) + 24;
}

juce::Rectangle<int> hintBubbleBounds (juce::Rectangle<int> control, int width) noexcept
{
    auto y = control.getY() >= 30 ? control.getY() - 30 : control.getBottom() + 4;
    y = y <= 0 ? 0 : std::min (y, canvasHeight - bubbleHeight);

    // Centres first, then limits: a control at x 1560, 20 wide, with a 124 wide hint gives 1508,
    // pulled back to 1460.
    auto x = control.getX() + control.getWidth() / 2 - width / 2;
    x = x < 0 ? 0 : std::min (x, canvasWidth - width);

    return { x, y, width, bubbleHeight };
}

//==============================================================================
juce::String limitToOneDecimal (const juce::String& text)
{
    if (text.trimEnd().endsWithIgnoreCase (" ms"))
        return text;

    const auto dot = text.indexOfChar ('.');

    if (dot < 0)
        return text;

    const auto length = text.length();
    auto next = dot + 1;
    auto result = text.substring (0, next);

    // Extra digits are cut, not rounded: "12.39 dB" becomes "12.3 dB". The loop skips the
    // remaining digits, and what follows them, such as the unit, is appended unchanged.
    if (next < length && juce::CharacterFunctions::isDigit (text[next]))
    {
        result += text.substring (next, next + 1);
        ++next;

        while (next < length && juce::CharacterFunctions::isDigit (text[next]))
            ++next;
    }

    return result + text.substring (next);
}

} // namespace slvx4820::ui::detail
