/*
 * Runs an input signal through a switchable high-pass and then a switchable low-pass, each a
 * second-order section with an optional first-order stage for a steeper slope. Settings become
 * ramp targets; processing advances the ramps once per control block, redesigns the coefficients
 * when the glides have moved far enough, and filters each sample with values held constant for
 * that block. Preparation must come first, as it sets the ramp lengths and sample rate, and
 * settings given before the first processed block apply without a glide. The response calculation
 * uses the same design functions without touching the filter's state, so a drawn curve matches the
 * settled audio path.
 */
#include "dsp/InputFilters.h"

#include "dsp/NearlyEqual.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace slvx4820::dsp
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

constexpr float minHighPassHz = 20.0f;
constexpr float maxHighPassHz = 400.0f;
constexpr float minLowPassHz = 3000.0f;
constexpr float maxLowPassHz = 20000.0f;

// Where the glides rest after preparation, so that a first switch-on with glides has a
// sensible frequency to start from.
constexpr float parkedHighPassHz = 80.0f;
constexpr float parkedLowPassHz = 8000.0f;

// Design limits for the bilinear formulas, which need a frequency above 0 and below half the
// sample rate. At 8000 Hz the upper limit is 3920 Hz, so a 20000 Hz low-pass is designed there.
constexpr double minDesignHz = 5.0;
constexpr double maxDesignFraction = 0.49;

// A redesign is skipped while the design inputs move less than this between control blocks.
constexpr float frequencyTolerance = 0.002f;
constexpr float qTolerance = 0.002f;

bool isUsableFrequency (float hz) noexcept
{
    return std::isfinite (hz) && hz > 0.0f;
}

double sanitiseSampleRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate >= 8000.0 ? sampleRate : 48000.0;
}

// The fraction is relative to the reference. A reference of zero or less never matches, which is
// how the -1 markers set by clearFilterMemories() force a redesign.
bool withinFraction (float value, float reference, float fraction) noexcept
{
    return reference > 0.0f && std::abs (value - reference) <= fraction * reference;
}
} // namespace

//==============================================================================
void InputFilters::Ramp::setTarget (float newTarget) noexcept
{
    // Repeating the same target must not restart a ramp, or a caller that sends its settings every
    // block would keep resetting the countdown and the ramp would never arrive on time.
    if (nearlyEqual (newTarget, target))
        return;

    if (length > 0)
    {
        target = newTarget;
        remaining = length;
        // The step starts from the current value, not the old target, so a change in mid-ramp
        // continues without a jump and takes the full length again.
        step = (newTarget - current) / static_cast<float> (length);
    }
    else
    {
        jumpTo (newTarget);
    }
}

void InputFilters::Ramp::jumpToTarget() noexcept
{
    current = target;
    remaining = 0;
}

void InputFilters::Ramp::jumpTo (float value) noexcept
{
    current = target = value;
    remaining = 0;
}

void InputFilters::Ramp::advance (int numSamples) noexcept
{
    // The last stretch lands exactly on the target instead of adding steps, so rounding errors do
    // not remain: with 10 samples remaining and 16 to advance, the ramp simply jumps to its end. A
    // ramp at rest takes the same path and stays put.
    if (remaining - numSamples > 0)
    {
        current += step * static_cast<float> (numSamples);
        remaining -= numSamples;
    }
    else
    {
        jumpToTarget();
    }
}

//==============================================================================
float InputFilters::highPassLogHz (float hz) noexcept
{
    // Gliding in the logarithm gives equal frequency ratios per step: halfway from 80 to 320 Hz is
    // 160 Hz, not 200. The clamp also keeps the argument positive.
    return std::log (std::clamp (hz, minHighPassHz, maxHighPassHz));
}

float InputFilters::lowPassLogHz (float hz) noexcept
{
    return std::log (std::clamp (hz, minLowPassHz, maxLowPassHz));
}

float InputFilters::qForSlope (float slopeMix) noexcept
{
    // Butterworth Q at 12 dB/oct; Q 1 at 18 dB/oct, the second-order part of a third-order
    // Butterworth response.
    return 0.70710677f + 0.29289323f * slopeMix;
}

double InputFilters::designOmega (double frequencyHz, double sampleRate) noexcept
{
    // The negated comparison also catches NaN, which would pass a plain "less than" test and then
    // spread through the coefficients.
    if (! (frequencyHz >= minDesignHz))
        return twoPi * minDesignHz / sampleRate;

    return twoPi * std::min (frequencyHz, maxDesignFraction * sampleRate) / sampleRate;
}

InputFilters::Design InputFilters::designSide (bool highPass, float frequencyHz, float q,
                                               double sampleRate) noexcept
{
    const auto omega = designOmega (frequencyHz, sampleRate);
    const auto sinOmega = std::sin (omega);
    const auto cosOmega = std::cos (omega);

    // 1 - cos and 1 + cos written so that neither cancels at small or large omega.
    const auto halfSin = std::sin (0.5 * omega);
    const auto halfCos = std::cos (0.5 * omega);
    const auto oneMinusCos = 2.0 * halfSin * halfSin;
    const auto onePlusCos = 2.0 * halfCos * halfCos;

    // Requires q above zero; qForSlope() gives 0.707 to 1 for slope mixes between 0 and 1.
    const auto alpha = sinOmega / (2.0 * static_cast<double> (q));
    const auto norm = 1.0 / (1.0 + alpha);

    Design design;
    auto& c = design.section;

    if (highPass)
    {
        // The high-pass numerator is in the ratio 1, -2, 1 and sums to zero, which blocks DC. The
        // low-pass one is 1, 2, 1 and gives unity gain at DC.
        c.b0 = 0.5 * onePlusCos * norm;
        c.b1 = -onePlusCos * norm;
    }
    else
    {
        c.b0 = 0.5 * oneMinusCos * norm;
        c.b1 = oneMinusCos * norm;
    }

    c.b2 = c.b0;
    c.a1 = -2.0 * cosOmega * norm;
    c.a2 = (1.0 - alpha) * norm;

    // This is 1 - exp(-omega), computed without losing digits at small omega. For 80 Hz at 48000
    // Hz, omega is about 0.01047 and the coefficient about 0.01042.
    design.onePole = -std::expm1 (-omega);
    return design;
}

//==============================================================================
void InputFilters::setParameters (float hpfHz, float lpfHz, bool slope18) noexcept
{
    // Zero, negative and non-finite frequencies all mean that the side is off.
    hpfEnabled = isUsableFrequency (hpfHz);
    lpfEnabled = isUsableFrequency (lpfHz);

    hpfMix.setTarget (hpfEnabled ? 1.0f : 0.0f);
    lpfMix.setTarget (lpfEnabled ? 1.0f : 0.0f);
    slopeMix.setTarget (slope18 ? 1.0f : 0.0f);

    // A side that is switched off keeps its frequency, so its fade-out sounds at that frequency.
    if (hpfEnabled)
        hpfLogHz.setTarget (highPassLogHz (hpfHz));

    if (lpfEnabled)
        lpfLogHz.setTarget (lowPassLogHz (lpfHz));

    // Until audio has run there is nothing to click, so the filter starts directly at its
    // settings.
    if (! started)
    {
        for (auto* ramp : { &hpfMix, &lpfMix, &slopeMix, &hpfLogHz, &lpfLogHz })
            ramp->jumpToTarget();
    }
}

void InputFilters::process (float* const* channels, int numChannelsToProcess, int numSamples) noexcept
{
    if (channels == nullptr || numChannelsToProcess <= 0 || numSamples <= 0)
        return;

    // Set even when the call then returns as idle, so a side switched on later fades in.
    started = true;

    // Switching off only sets the mix targets to 0; the filters must keep running until both fades
    // have reached it.
    const bool fadesFinished = hpfMix.remaining == 0 && lpfMix.remaining == 0
                            && hpfMix.current <= 0.0f && lpfMix.current <= 0.0f;

    if (! hpfEnabled && ! lpfEnabled && fadesFinished)
    {
        idle = true;
        return;
    }

    // The memories hold audio from before the pause, which would be heard as a burst. Clearing
    // them also invalidates the last design, so the first control block builds fresh coefficients.
    if (idle)
    {
        clearFilterMemories();
        idle = false;
    }

    juce::ScopedNoDenormals noDenormals;

    const auto channelCount = std::min (numChannels, numChannelsToProcess);

    for (int start = 0; start < numSamples; start += controlBlockSize)
    {
        const auto length = std::min (controlBlockSize, numSamples - start);

        // Advancing before filtering means each control block uses the ramp values reached at its
        // end, so a finished glide takes effect within the block where it ends.
        for (auto* ramp : { &hpfMix, &lpfMix, &slopeMix, &hpfLogHz, &lpfLogHz })
            ramp->advance (length);

        rebuildIfNeeded (std::exp (hpfLogHz.current), std::exp (lpfLogHz.current),
                         qForSlope (slopeMix.current));

        processControlBlock (channels, channelCount, start, length);
    }
}

void InputFilters::rebuildIfNeeded (float hpfHz, float lpfHz, float q) noexcept
{
    // The comparison is with the last design, not the last control block, so small moves add up.
    // After a design at 100 Hz, 100.15 Hz is kept and 100.25 Hz triggers a redesign.
    auto keep = withinFraction (hpfHz, lastHpfHz, frequencyTolerance)
             && withinFraction (lpfHz, lastLpfHz, frequencyTolerance)
             && std::abs (q - lastQ) < qTolerance;

    // Once the glides have arrived, the settled filter must be exactly the drawn one, not a
    // design left over from up to 0.2 % before the end of the glide.
    const bool settled = hpfLogHz.remaining == 0 && lpfLogHz.remaining == 0 && slopeMix.remaining == 0;

    if (keep && settled)
        keep = hpfHz == lastHpfHz && lpfHz == lastLpfHz && q == lastQ;

    if (keep)
        return;

    // Both sides are rebuilt together because they share q.
    const auto highPass = designSide (true, hpfHz, q, sampleRate);
    const auto lowPass = designSide (false, lpfHz, q, sampleRate);

    hpfCoefficients = highPass.section;
    hpfOnePole = highPass.onePole;
    lpfCoefficients = lowPass.section;
    lpfOnePole = lowPass.onePole;

    lastHpfHz = hpfHz;
    lastLpfHz = lpfHz;
    lastQ = q;
}

void InputFilters::clearFilterMemories() noexcept
{
    channelState.fill ({});
    lastHpfHz = lastLpfHz = lastQ = -1.0f;
}

void InputFilters::processControlBlock (float* const* channels, int channelCount, int start,
                                        int length) noexcept
{
    // The values are positional and must follow the member order of BlockSettings.
    const BlockSettings settings { hpfCoefficients, lpfCoefficients, hpfOnePole, 1.0 - hpfOnePole,
                                   lpfOnePole, 1.0 - lpfOnePole, slopeMix.current, hpfMix.current,
                                   lpfMix.current };
    const auto end = start + length;

    if (channelCount == 2 && channels[0] != nullptr && channels[1] != nullptr)
    {
        // Both channels in one pass: their recursions are independent, so the processor can
        // overlap them instead of waiting on one channel's feedback at a time.
        auto left = channelState[0];
        auto right = channelState[1];

        for (int i = start; i < end; ++i)
        {
            channels[0][i] = processSample (left, channels[0][i], settings);
            channels[1][i] = processSample (right, channels[1][i], settings);
        }

        // The loop works on local copies, so they must be stored for the next control block to
        // continue the recursions.
        channelState[0] = left;
        channelState[1] = right;
        return;
    }

    // Handles mono and a pair with a null channel; a null channel is skipped and its memories stay
    // unchanged.
    for (int channel = 0; channel < channelCount; ++channel)
    {
        if (auto* samples = channels[channel])
        {
            auto state = channelState[(size_t) channel];

            for (int i = start; i < end; ++i)
                samples[i] = processSample (state, samples[i], settings);

            channelState[(size_t) channel] = state;
        }
    }
}

float InputFilters::processSample (ChannelState& s, float input, const BlockSettings& k) noexcept
{
    const auto& hp = k.highPass;
    const auto& lp = k.lowPass;
    const auto x = std::isfinite (input) ? static_cast<double> (input) : 0.0;

    // Sums are ordered so that each recursion waits on as few operations as possible.
    const auto e = hp.b0 * x + s.highPassS1;
    s.highPassS1 = (hp.b1 * x + s.highPassS2) - hp.a1 * e;
    s.highPassS2 = hp.b2 * x - hp.a2 * e;
    s.highPassOnePole = k.highPassOnePole * e + k.highPassOnePoleKeep * s.highPassOnePole;

    // At slope 1 this subtracts the first-order low-pass of e: a first-order high-pass.
    const auto highPassOut = e - k.slopeMix * s.highPassOnePole;
    // Crossfades from dry to filtered: a mix of 0 gives x and 1 gives highPassOut. The section
    // runs even at mix 0, so its memories already follow the signal when its fade-in begins while
    // the other side is active.
    const auto a = x + k.highPassMix * (highPassOut - x);

    // The low-pass is fed by the mixed high-pass result, which puts the two sides in series.
    const auto y2 = lp.b0 * a + s.lowPassS1;
    s.lowPassS1 = (lp.b1 * a + s.lowPassS2) - lp.a1 * y2;
    s.lowPassS2 = lp.b2 * a - lp.a2 * y2;
    s.lowPassOnePole = k.lowPassOnePole * y2 + k.lowPassOnePoleKeep * s.lowPassOnePole;

    // At slope 0 this is the second-order output alone; at 1 it is that output after the one-pole.
    const auto lowPassOut = y2 + k.slopeMix * (s.lowPassOnePole - y2);
    const auto out = static_cast<float> (a + k.lowPassMix * (lowPassOut - a));

    // One test of all six states per sample, kept out of the recursions themselves; the rare
    // failure then clears exactly the parts that went bad.
    if (! std::isfinite (s.highPassS1 + s.highPassS2 + s.highPassOnePole + s.lowPassS1 + s.lowPassS2
                         + s.lowPassOnePole))
        clearNonFiniteStates (s);

    // Also catches a finite double too large for a float.
    return std::isfinite (out) ? out : 0.0f;
}

void InputFilters::clearNonFiniteStates (ChannelState& s) noexcept
{
    // The two memories of a section feed each other, so both are cleared if either is bad; the
    // one-poles are cleared separately.
    if (! std::isfinite (s.highPassS1) || ! std::isfinite (s.highPassS2))
        s.highPassS1 = s.highPassS2 = 0.0;

    if (! std::isfinite (s.lowPassS1) || ! std::isfinite (s.lowPassS2))
        s.lowPassS1 = s.lowPassS2 = 0.0;

    if (! std::isfinite (s.highPassOnePole))
        s.highPassOnePole = 0.0;

    if (! std::isfinite (s.lowPassOnePole))
        s.lowPassOnePole = 0.0;
}

//==============================================================================
float InputFilters::evaluateResponseDb (float hpfHz, float lpfHz, bool slope18, double sampleRate,
                                        float frequencyHz) noexcept
{
    const auto fs = sanitiseSampleRate (sampleRate);
    // The requested point is limited like a cutoff, so anything below 5 Hz returns the response at
    // 5 Hz.
    const auto omega = designOmega (frequencyHz, fs);
    const auto z1 = std::polar (1.0, -omega);
    const auto z2 = z1 * z1;
    const auto q = qForSlope (slope18 ? 1.0f : 0.0f);

    // Starting from 1 makes the result 0 dB when both sides are off.
    std::complex<double> response { 1.0, 0.0 };

    const auto applySide = [&] (bool highPass, float logHz)
    {
        // The frequency takes the same log/exp round trip as the audio path's glide, so the
        // settled audio path and this curve share their coefficients bit for bit.
        const auto design = designSide (highPass, std::exp (logHz), q, fs);
        const auto& c = design.section;
        response *= (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);

        if (slope18)
        {
            // The one-pole's transfer function; the high-pass uses its complement, matching the
            // subtraction in processSample().
            const auto onePole = design.onePole / (1.0 - (1.0 - design.onePole) * z1);
            response *= highPass ? 1.0 - onePole : onePole;
        }
    };

    if (isUsableFrequency (hpfHz))
        applySide (true, highPassLogHz (hpfHz));

    if (isUsableFrequency (lpfHz))
        applySide (false, lowPassLogHz (lpfHz));

    // The floor keeps the logarithm finite and limits the result to -240 dB.
    return static_cast<float> (20.0 * std::log10 (std::max (std::abs (response), 1.0e-12)));
}

//==============================================================================
void prepareInputFilters (InputFilters& filters, double sampleRate, int numChannels) noexcept
{
    filters.sampleRate = sanitiseSampleRate (sampleRate);
    filters.numChannels = std::clamp (numChannels, 1, 2);

    // Mixes fade over 10 ms and frequencies glide over 20 ms: 480 and 960 samples at 48000 Hz.
    const auto fadeLength = static_cast<int> (std::floor (0.01 * filters.sampleRate));
    const auto glideLength = static_cast<int> (std::floor (0.02 * filters.sampleRate));

    for (auto* ramp : { &filters.hpfMix, &filters.lpfMix, &filters.slopeMix })
    {
        ramp->length = fadeLength;
        ramp->jumpTo (0.0f);
    }

    filters.hpfLogHz.length = glideLength;
    filters.lpfLogHz.length = glideLength;
    filters.hpfLogHz.jumpTo (std::log (parkedHighPassHz));
    filters.lpfLogHz.jumpTo (std::log (parkedLowPassHz));

    resetInputFilters (filters);
}

void resetInputFilters (InputFilters& filters) noexcept
{
    // The ramps keep their values here; clearing this flag makes the next setParameters() jump
    // them to their targets.
    filters.started = false;
    filters.clearFilterMemories();
    filters.idle = true;
}

} // namespace slvx4820::dsp
