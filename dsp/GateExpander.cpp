#include "dsp/GateExpander.h"

#include "dsp/FiniteOrZero.h"

#include <algorithm>
#include <cmath>

namespace slvx4820::dsp
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double fallbackSampleRate = 44100.0;

// Below the threshold by more than this, an open gate starts to close; it reopens only
// above the threshold itself.
constexpr float closeHysteresisDb = 4.0f;

constexpr float envelopeOpenLimit = 0.999f;
constexpr float envelopeClosedLimit = 1.0e-4f;

constexpr float detectorAttackSeconds = 0.00005f;
constexpr float detectorReleaseSeconds = 0.015f;

float dbToGain (float db) noexcept
{
    // exp is markedly cheaper than pow, and this runs once per sample in the expander.
    return std::exp (db * 0.11512925464970229f); // ln (10) / 20
}

bool differsFrom (float value, float last) noexcept
{
    return std::abs (value - last) > 1.0e-7f * std::max ({ std::abs (last), std::abs (value), 1.0f });
}

float smoothingCoefficient (float timeMs, float sampleRate) noexcept
{
    const auto samples = static_cast<double> (std::max (timeMs, 0.001f)) * 0.001 * sampleRate;
    return static_cast<float> (-std::expm1 (-1.0 / samples));
}

float clampSidechainFrequency (float hz, float minimum, float maximum) noexcept
{
    if (! std::isfinite (hz) || hz <= 0.0f)
        return 0.0f;

    return std::clamp (hz, minimum, maximum);
}
} // namespace

//==============================================================================
void GateExpander::HighPass::reset() noexcept
{
    s1 = s2 = 0.0;
}

namespace
{
struct KeyFilterDesign
{
    double b0, b1, b2, a1, a2;
};

KeyFilterDesign designKeyFilter (bool highPass, double sampleRate, float hz) noexcept
{
    const auto fs = std::isfinite (sampleRate) && sampleRate >= 8000.0 ? sampleRate : fallbackSampleRate;
    const auto designHz = hz < 10.0f ? 10.0 : std::min (static_cast<double> (hz), 0.49 * fs);
    const auto omega = twoPi * designHz / fs;
    const auto cosOmega = std::cos (omega);
    const auto alpha = std::sin (omega) / std::sqrt (2.0);
    const auto norm = 1.0 / (1.0 + alpha);

    // 1 - cos and 1 + cos written so that neither cancels at small or large omega.
    const auto halfSin = std::sin (0.5 * omega);
    const auto halfCos = std::cos (0.5 * omega);
    const auto oneMinusCos = 2.0 * halfSin * halfSin;
    const auto onePlusCos = 2.0 * halfCos * halfCos;

    KeyFilterDesign d {};

    if (highPass)
    {
        d.b0 = 0.5 * onePlusCos * norm;
        d.b1 = -onePlusCos * norm;
    }
    else
    {
        d.b0 = 0.5 * oneMinusCos * norm;
        d.b1 = oneMinusCos * norm;
    }

    d.b2 = d.b0;
    d.a1 = -2.0 * cosOmega * norm;
    d.a2 = (1.0 - alpha) * norm;
    return d;
}
} // namespace

void GateExpander::HighPass::setCutoff (double rate, float hz) noexcept
{
    const auto d = designKeyFilter (true, rate, hz);
    b0 = d.b0, b1 = d.b1, b2 = d.b2, a1 = d.a1, a2 = d.a2;
}

void GateExpander::HighPass::setLowpassCutoff (double rate, float hz) noexcept
{
    const auto d = designKeyFilter (false, rate, hz);
    b0 = d.b0, b1 = d.b1, b2 = d.b2, a1 = d.a1, a2 = d.a2;
}

float GateExpander::HighPass::process (float x) noexcept
{
    const auto in = static_cast<double> (x);
    const auto y = b0 * in + s1;
    const auto newS1 = b1 * in - a1 * y + s2;
    const auto newS2 = b2 * in - a2 * y;
    const auto out = static_cast<float> (y);

    if (! std::isfinite (x) || ! std::isfinite (out) || ! std::isfinite (newS1) || ! std::isfinite (newS2))
    {
        reset();
        return 0.0f;
    }

    s1 = newS1;
    s2 = newS2;
    return out;
}

//==============================================================================
void GateExpander::LinearRamp::prepare (double rate, double seconds) noexcept
{
    if (! (std::isfinite (rate) && rate > 0.0))
        rate = fallbackSampleRate;

    if (! (std::isfinite (seconds) && seconds > 0.0))
        seconds = 0.0;

    length = std::max (1, static_cast<int> (std::lround (rate * seconds)));
}

void GateExpander::LinearRamp::reset (float value) noexcept
{
    if (! std::isfinite (value))
        value = 0.0f;

    current = target = value;
    step = 0.0f;
    remaining = 0;
}

void GateExpander::LinearRamp::setTarget (float value) noexcept
{
    if (! std::isfinite (value))
        value = current;

    if (std::abs (value - target) <= 1.0e-7f * std::max ({ std::abs (target), std::abs (value), 1.0f }))
        return;

    target = value;
    remaining = length;
    step = (value - current) / static_cast<float> (length);
}

void GateExpander::LinearRamp::jumpToTarget() noexcept
{
    current = target;
    step = 0.0f;
    remaining = 0;
}

float GateExpander::LinearRamp::next() noexcept
{
    if (remaining <= 0)
        return current;

    current += step;

    if (--remaining == 0)
        current = target;

    return current;
}

//==============================================================================
float GateExpander::sanitise (float value, float fallback, float minimum, float maximum) noexcept
{
    if (! std::isfinite (value))
        value = fallback;

    return value < minimum ? minimum : std::min (value, maximum);
}

float GateExpander::gainToDb (float gain) noexcept
{
    if (! std::isfinite (gain) || gain <= 1.0e-6f)
        return -120.0f;

    return std::max (-120.0f, 20.0f * std::log10 (gain));
}

//==============================================================================
void GateExpander::prepare (double newSampleRate, int /*maxBlockSize*/, int newNumChannels) noexcept
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate >= 8000.0 ? newSampleRate : fallbackSampleRate;
    numChannels = std::clamp (newNumChannels, 1, 2);

    thresholdRamp.prepare (sampleRate, 0.02);
    rangeRamp.prepare (sampleRate, 0.02);
    activeRamp.prepare (sampleRate, 0.01);

    thresholdRamp.reset (sanitise (parameters.thresholdDb, -40.0f, -80.0f, 0.0f));
    rangeRamp.reset (sanitise (parameters.rangeDb, 24.0f, 0.0f, 80.0f));
    activeRamp.reset (parameters.bypass ? 0.0f : 1.0f);

    detectorAttackCoefficient = static_cast<float> (-std::expm1 (-1.0 / (detectorAttackSeconds * sampleRate)));
    detectorReleaseCoefficient = static_cast<float> (-std::expm1 (-1.0 / (detectorReleaseSeconds * sampleRate)));

    lastAttackMs = lastHoldMs = lastReleaseMs = -1.0f;
    lastHpfHz = lastLpfHz = -1.0f;
    updateTimeConstants();
    updateSidechainFilter();
    updateSidechainLowpassFilter();

    reset();
}

void GateExpander::reset() noexcept
{
    started = false;

    for (auto& filter : sidechainHighPass)
        filter.reset();

    for (auto& filter : sidechainLowPass)
        filter.reset();

    state = closed;
    envelope = 0.0f;
    detector = 0.0f;
    holdCounter = 0;
    gainReductionDb.store (0.0f, std::memory_order_relaxed);
}

void GateExpander::setParameters (const GateExpanderParameters& p) noexcept
{
    parameters.expanderMode = p.expanderMode != 0 ? 1 : 0;
    parameters.thresholdDb = sanitise (p.thresholdDb, -40.0f, -80.0f, 0.0f);
    parameters.rangeDb = sanitise (p.rangeDb, 24.0f, 0.0f, 80.0f);
    parameters.attackMs = sanitise (p.attackMs, 1.0f, 0.01f, 100.0f);
    parameters.holdMs = sanitise (p.holdMs, 50.0f, 0.0f, 500.0f);
    parameters.releaseMs = sanitise (p.releaseMs, 150.0f, 5.0f, 1000.0f);
    parameters.scHpfHz = clampSidechainFrequency (p.scHpfHz, 20.0f, 1000.0f);
    parameters.scLpfHz = clampSidechainFrequency (p.scLpfHz, 1000.0f, 20000.0f);
    parameters.bypass = p.bypass;

    thresholdRamp.setTarget (parameters.thresholdDb);
    rangeRamp.setTarget (parameters.rangeDb);
    activeRamp.setTarget (parameters.bypass ? 0.0f : 1.0f);

    if (! started)
    {
        thresholdRamp.jumpToTarget();
        rangeRamp.jumpToTarget();
        activeRamp.jumpToTarget();
    }

    updateTimeConstants();
    updateSidechainFilter();
    updateSidechainLowpassFilter();
}

void GateExpander::updateTimeConstants() noexcept
{
    auto rate = static_cast<float> (sampleRate);

    if (! (std::isfinite (rate) && rate > 0.0f))
        rate = static_cast<float> (fallbackSampleRate);

    if (differsFrom (parameters.attackMs, lastAttackMs))
    {
        attackCoefficient = smoothingCoefficient (parameters.attackMs, rate);
        lastAttackMs = parameters.attackMs;
    }

    if (differsFrom (parameters.releaseMs, lastReleaseMs))
    {
        releaseCoefficient = smoothingCoefficient (parameters.releaseMs, rate);
        lastReleaseMs = parameters.releaseMs;
    }

    if (differsFrom (parameters.holdMs, lastHoldMs))
    {
        holdSamples = std::max (0, static_cast<int> (std::lroundf (rate * 0.001f * parameters.holdMs)));
        lastHoldMs = parameters.holdMs;
    }
}

void GateExpander::updateSidechainFilter() noexcept
{
    const auto hz = parameters.scHpfHz;
    const bool active = hz > 0.0f;
    const auto designHz = hz < 20.0f ? 20.0f : std::min (hz, static_cast<float> (0.49 * sampleRate));

    // A filter entering or leaving the key path starts from silence rather than from memories
    // of a signal it last saw a while ago.
    if (active != sidechainHighPassActive)
        for (auto& filter : sidechainHighPass)
            filter.reset();

    sidechainHighPassActive = active;

    if (! active)
    {
        lastHpfHz = 0.0f;
        return;
    }

    if (lastHpfHz > 0.0f && std::abs (designHz - lastHpfHz) <= std::max (0.001f * lastHpfHz, 0.1f))
        return;

    for (auto& filter : sidechainHighPass)
        filter.setCutoff (sampleRate, designHz);

    lastHpfHz = designHz;
}

void GateExpander::updateSidechainLowpassFilter() noexcept
{
    const auto hz = parameters.scLpfHz;
    const bool active = hz > 0.0f;
    const auto designHz = hz < 1000.0f ? 1000.0f : std::min (hz, static_cast<float> (0.49 * sampleRate));

    if (active != sidechainLowPassActive)
        for (auto& filter : sidechainLowPass)
            filter.reset();

    sidechainLowPassActive = active;

    if (! active)
    {
        lastLpfHz = 0.0f;
        return;
    }

    if (lastLpfHz > 0.0f && std::abs (designHz - lastLpfHz) <= std::max (0.001f * lastLpfHz, 0.1f))
        return;

    for (auto& filter : sidechainLowPass)
        filter.setLowpassCutoff (sampleRate, designHz);

    lastLpfHz = designHz;
}

//==============================================================================
void GateExpander::process (juce::AudioBuffer<float>& buffer) noexcept
{
    buffer.setNotClear();
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void GateExpander::process (float* const* channels, int numChannelsGiven, int numSamples) noexcept
{
    if (channels == nullptr || numChannelsGiven <= 0 || numSamples <= 0)
        return;

    started = true;
    juce::ScopedNoDenormals noDenormals;

    const auto channelCount = std::min (numChannels, numChannelsGiven);
    const bool expander = parameters.expanderMode != 0;
    auto smallestGain = 1.0f;

    // Both envelopes only ask whether the level lies 3 dB or more above the threshold, and then
    // act the same for every such level. While the threshold rests, a detector above the linear
    // equivalent (with a margin far wider than the rounding of the dB reading) is known to lie
    // there, and the logarithm is skipped: 12 dB over the threshold stands in for its level.
    const auto clearlyAbove = thresholdRamp.remaining <= 0 ? clearlyAboveLevelFor (thresholdRamp.current)
                                                           : std::numeric_limits<float>::infinity();

    // While the ramps rest, an open gate resting above the threshold applies one gain all along.
    const auto rampsRest = thresholdRamp.remaining <= 0 && rangeRamp.remaining <= 0 && activeRamp.remaining <= 0;
    const auto restingOpenGain = rampsRest ? gainFor (floorGainForRange (rangeRamp.current), 1.0f, activeRamp.current) : 1.0f;

    // The channels that are there, with the index of their key filters, found once per block.
    std::array<float*, 2> io {};
    std::array<size_t, 2> filterIndex {};
    size_t ioCount = 0;

    for (int channel = 0; channel < channelCount; ++channel)
    {
        if (channels[channel] != nullptr)
        {
            io[ioCount] = channels[channel];
            filterIndex[ioCount++] = (size_t) channel;
        }
    }

    // The detector and its coefficients live in locals: the audio written below could alias
    // float members, which would make the compiler reload them after every write.
    auto level = detector;
    const auto detectorAttack = detectorAttackCoefficient, detectorRelease = detectorReleaseCoefficient;

    // Only nextGain moves the envelopes, so whether they rest fully open is asked again only
    // after it (a member read back on every sample could alias the audio written there).
    auto fullyOpen = envelopesRestOpen (expander);

    // One loop for one or two channels, each with its count fixed so that the per-channel steps
    // unroll and the samples stay in registers.
    const auto runSamples = [&]<size_t count>() noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            std::array<float, 2> inputs {};
            auto peak = 0.0f;

            for (size_t k = 0; k < count; ++k)
            {
                const auto x = io[k][i];
                inputs[k] = finiteOrZero (x);

                auto key = inputs[k];

                if (sidechainHighPassActive)
                    key = sidechainHighPass[filterIndex[k]].process (key);

                if (sidechainLowPassActive)
                    key = sidechainLowPass[filterIndex[k]].process (key);

                // One detector for all channels keeps the stereo image still.
                peak = std::max (peak, std::abs (key));
            }

            // Picked by a comparison mask, not by a branch: with noise the choice flips at random.
            level = finiteOrZero (level + (peak - level) * (peak > level ? detectorAttack : detectorRelease));

            // Fully open with the level clearly above, either envelope would leave everything as it
            // is (the expander re-arms a hold that is already full): only the floor is needed.
            const auto restsOpen = level >= clearlyAbove && fullyOpen;

            auto gain = restingOpenGain;

            if (! (restsOpen && rampsRest))
            {
                detector = level;
                gain = nextGain (restsOpen, expander, clearlyAbove);
                fullyOpen = envelopesRestOpen (expander);
            }

            for (size_t k = 0; k < count; ++k)
                io[k][i] = inputs[k] * gain;

            smallestGain = std::min (smallestGain, gain);
        }
    };

    if (ioCount == 2)
        runSamples.template operator()<2>();
    else if (ioCount == 1)
        runSamples.template operator()<1>();
    else
        runSamples.template operator()<0>();

    detector = level;
    gainReductionDb.store (std::max (0.0f, -gainToDb (smallestGain)), std::memory_order_relaxed);
}

bool GateExpander::envelopesRestOpen (bool expander) const noexcept
{
    return state == open && envelope == 1.0f && (! expander || holdCounter == holdSamples);
}

float GateExpander::gainFor (float floorGain, float opening, float active) noexcept
{
    return 1.0f + active * (floorGain + (1.0f - floorGain) * opening - 1.0f);
}

float GateExpander::nextGain (bool restsOpen, bool expander, float clearlyAbove) noexcept
{
    const auto thresholdDb = thresholdRamp.next();
    const auto levelDb = detector >= clearlyAbove ? thresholdDb + 12.0f
                       : detector <= 1.0e-6f      ? -120.0f
                                                  : std::max (-120.0f, 20.0f * std::log10 (detector));
    const auto rangeDb = rangeRamp.next();

    float floorGain;

    if (restsOpen)
    {
        floorGain = floorGainForRange (rangeDb);
    }
    else if (expander)
    {
        floorGain = processExpanderEnvelope (levelDb, thresholdDb, rangeDb);
    }
    else
    {
        processGateEnvelope (levelDb, thresholdDb);
        floorGain = floorGainForRange (rangeDb);
    }

    return gainFor (floorGain, std::clamp (envelope, 0.0f, 1.0f), activeRamp.next());
}

float GateExpander::getGainReductionDb() const noexcept
{
    return gainReductionDb.load (std::memory_order_relaxed);
}

//==============================================================================
float GateExpander::floorGainForRange (float rangeDb) noexcept
{
    if (rangeDb != cachedFloorRangeDb)
    {
        cachedFloorRangeDb = rangeDb;
        cachedFloorGain = dbToGain (-rangeDb);
    }

    return cachedFloorGain;
}

float GateExpander::clearlyAboveLevelFor (float thresholdDb) noexcept
{
    if (thresholdDb != clearlyAboveThresholdDb)
    {
        clearlyAboveThresholdDb = thresholdDb;
        clearlyAboveLevel = static_cast<float> (1.001 * std::pow (10.0, (static_cast<double> (thresholdDb) + 3.0) / 20.0));
    }

    return clearlyAboveLevel;
}

void GateExpander::processGateEnvelope (float levelDb, float thresholdDb) noexcept
{
    const bool aboveOpen = levelDb > thresholdDb;
    const bool belowClose = levelDb < thresholdDb - closeHysteresisDb;

    const auto startClosing = [this]
    {
        if (holdSamples > 0)
        {
            holdCounter = holdSamples;
            state = hold;
        }
        else
        {
            state = release;
        }
    };

    switch (state)
    {
        case attack:
            envelope += (1.0f - envelope) * attackCoefficient;

            if (belowClose)
            {
                startClosing();
            }
            else if (envelope >= envelopeOpenLimit)
            {
                envelope = 1.0f;
                state = open;
            }
            break;

        case open:
            envelope += (1.0f - envelope) * attackCoefficient;

            if (envelope >= envelopeOpenLimit)
                envelope = 1.0f;

            if (belowClose)
                startClosing();
            break;

        case hold:
            if (aboveOpen)
            {
                // Back above the threshold during the hold: straight to open, no new attack.
                state = open;
            }
            else if (holdCounter-- <= 1)
            {
                state = release;
            }
            break;

        case release:
            envelope -= envelope * releaseCoefficient;

            if (aboveOpen)
            {
                state = attack;
            }
            else if (envelope <= envelopeClosedLimit)
            {
                envelope = 0.0f;
                state = closed;
            }
            break;

        case closed:
        default:
            envelope = 0.0f;
            state = aboveOpen ? attack : closed;
            break;
    }
}

float GateExpander::processExpanderEnvelope (float levelDb, float thresholdDb, float rangeDb) noexcept
{
    // The hold is re-armed while the level is near the threshold, so a gate character switched
    // in mid-way finds a sensible hold count.
    if (levelDb >= thresholdDb - closeHysteresisDb)
        holdCounter = holdSamples;

    const auto floorGain = floorGainForRange (rangeDb);

    // 1:4 downward expander below the threshold with a 6 dB quadratic knee.
    const auto d = levelDb - thresholdDb;
    const auto curveDb = d >= 3.0f ? 0.0f : (d <= -3.0f ? 3.0f * d : -0.25f * (d - 3.0f) * (d - 3.0f));

    auto target = 1.0f;

    // At 0 dB on the curve the target is (1 - floor) / (1 - floor), exactly 1.
    if (floorGain < 0.999999f && curveDb != 0.0f)
    {
        const auto limitedDb = std::clamp (curveDb, -rangeDb, 0.0f);
        target = std::clamp ((dbToGain (limitedDb) - floorGain) / (1.0f - floorGain), 0.0f, 1.0f);
    }

    if (target >= envelope)
    {
        envelope += (target - envelope) * attackCoefficient;

        if (envelope >= envelopeOpenLimit)
            envelope = 1.0f;

        state = envelope >= 1.0f ? open : attack;
    }
    else if (holdCounter > 0)
    {
        --holdCounter;
        state = hold;
    }
    else
    {
        envelope += (target - envelope) * releaseCoefficient;
        state = release;
    }

    // Settle to fully closed only when there is nothing to open towards: snapping a small but
    // rising envelope back to 0 would trap a slow attack at the floor for any partial target.
    if (envelope <= envelopeClosedLimit && target <= envelopeClosedLimit)
    {
        envelope = 0.0f;
        state = closed;
    }

    return floorGain;
}

} // namespace slvx4820::dsp
