/*
 * Filters audio through a four-band EQ whose parameters glide and whose mode changes crossfade.
 * prepare sets ramp lengths and must come first; setParameters hands targets to the ramps, and
 * process advances them, rebuilds coefficients on an 8-sample grid and filters. Two topologies
 * take turns: one sounds while the other fades in after a mode change, then they swap roles. Until
 * the first process call parameters apply at once; after it they glide.
 */
#pragma once

#include "dsp/MusicalEqDesign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace slvx4820::dsp::test
{

/** A literal, sample-by-sample model of the EQ's runtime rules with a fresh coefficient
    design at every rebuild. The real EQ reorders its work for speed (runs of samples, cached
    designs); its output must stay bit-identical to this model.
*/
class ReferenceMusicalEq
{
public:
    void prepare (double fs, int channels)
    {
        using namespace musicalEqDesign;
        sampleRate = std::isfinite (fs) && fs >= 8000.0 ? fs : 44100.0;
        numChannels = std::clamp (channels, 1, 2);

        // At 48000 Hz, 0.04 s gives 1920 samples and 0.01 s gives 480. The floor of 1 keeps
        // setTarget from dividing by zero.
        const auto samples = [this] (double seconds) { return std::max (1, (int) std::lround (seconds * sampleRate)); };
        for (auto& r : gainRamps) r.length = samples (0.04);
        for (auto& r : qRamps) r.length = samples (0.04);
        for (auto& r : frequencyRamps) r.length = samples (0.02);
        activityRamp.length = samples (0.04);
        transitionRamp.length = samples (0.02);
        bypassRamp.length = samples (0.01);

        for (size_t i = 0; i < 4; ++i)
            snapBand (i, 0.0f, defaultFrequencies[i], 1.0f);

        activityRamp.snap (0.0f);
        bypassRamp.snap (1.0f);
        transitionRamp.snap (0.0f);
        samplesUntilUpdate = 0;
        coefficientsDirty = transitioning = started = false;
        currentMode = pendingMode = transitionMode = MusicalEqMode::NOBLE;
        active = 0;
        // Just the active topology needs coefficients here; startTransition builds the other one
        // before it is heard.
        rebuild (topologies[0], currentMode);
        for (auto& t : topologies)
            t.clear();
    }

    void setParameters (const MusicalEqParameters& p)
    {
        using namespace musicalEqDesign;
        std::array<float, 4> targetGains {};
        for (size_t i = 0; i < 4; ++i)
        {
            const auto g = sanitiseGainDb (p.bands[i].amountDb);
            const auto f = sanitiseFrequencyHz ((int) i, p.bands[i].frequencyHz);
            const auto q = std::isfinite (p.bands[i].qScale) ? std::clamp (p.bands[i].qScale, 0.1f, 10.0f) : 1.0f;
            targetGains[i] = g;
            gainRamps[i].setTarget (g);
            // The frequency glides in the log domain, so each sample moves it by an equal ratio:
            // halfway from 100 to 1600 Hz is 400 Hz.
            frequencyRamps[i].setTarget (std::log (f));
            qRamps[i].setTarget (q);
            if (! started)
                snapBand (i, g, f, q);
        }

        bypass = p.bypass;
        pendingMode = sanitiseMode (p.mode);

        // Before the first block there is nothing to fade from, so the mode is taken over directly
        // and the first update rebuilds for it.
        if (! started && pendingMode != currentMode)
        {
            currentMode = transitionMode = pendingMode;
            transitionRamp.snap (0.0f);
            coefficientsDirty = true;
            transitioning = false;
        }

        // With all four gains flat the target is 0, which fades the wet share out and leaves the
        // dry input.
        const auto activity = std::any_of (targetGains.begin(), targetGains.end(), [] (float g) { return std::abs (g) > 1.0e-7f; }) ? 1.0f : 0.0f;
        activityRamp.setTarget (activity);
        bypassRamp.setTarget (bypass ? 0.0f : 1.0f);

        if (! started)
        {
            activityRamp.snap (activity);
            bypassRamp.snap (bypass ? 0.0f : 1.0f);
            coefficientsDirty = true;
            samplesUntilUpdate = 0;
        }
    }

    void process (float* const* channels, int channelCount, int numSamples)
    {
        // A mode set during a crossfade waits in pendingMode, because a third topology would be
        // needed to fade again at once.
        if (! transitioning && pendingMode != currentMode)
            startTransition();
        started = true;

        // Found once per block. Ramps that end inside the block may go on being called, since
        // next() then just returns the current value.
        auto settled = activityRamp.remaining <= 0 && bypassRamp.remaining <= 0;
        for (size_t i = 0; i < 4; ++i)
            settled = settled && gainRamps[i].remaining <= 0 && frequencyRamps[i].remaining <= 0 && qRamps[i].remaining <= 0;

        const auto chans = std::min (numChannels, channelCount);

        for (int n = 0; n < numSamples; ++n)
        {
            if (! settled)
                for (size_t i = 0; i < 4; ++i)
                {
                    const auto g = gainRamps[i].next();
                    const auto f = std::exp (frequencyRamps[i].next());
                    const auto q = qRamps[i].next();
                    // Each value is compared with the previous sample's. The flag stays set until
                    // the next grid point, so changes in between share one rebuild.
                    if (differs (g, gains[i]) || differs (f, frequencies[i]) || differs (q, qScales[i]))
                        coefficientsDirty = true;
                    gains[i] = g;
                    frequencies[i] = f;
                    qScales[i] = q;
                }

            if (samplesUntilUpdate <= 0)
            {
                // The countdown carries over from block to block, so the rebuild points do not
                // depend on how the host splits the audio.
                samplesUntilUpdate = 8;
                if (coefficientsDirty)
                {
                    rebuild (topologies[(size_t) active], currentMode);
                    if (transitioning)
                        rebuild (topologies[(size_t) (1 - active)], transitionMode);
                    coefficientsDirty = false;
                }
            }
            --samplesUntilUpdate;

            const auto a = activityRamp.next();
            const auto b = bypassRamp.next();
            // The last step of the crossfade gives exactly 1, so that sample comes wholly from the
            // incoming topology and the swap below makes no jump.
            const auto t = transitioning ? transitionRamp.next() : 0.0f;
            const auto wet = a * b;

            for (int ch = 0; ch < chans; ++ch)
            {
                const auto x = std::isfinite (channels[ch][n]) ? channels[ch][n] : 0.0f;
                // The filters run even when wet is 0, which keeps their state in step with the
                // input for when the EQ fades back in.
                auto y = topologies[(size_t) active].process (ch, x);
                if (transitioning)
                    y += t * (topologies[(size_t) (1 - active)].process (ch, x) - y);
                const auto out = x + wet * (y - x);
                channels[ch][n] = std::isfinite (out) ? out : 0.0f;
            }

            if (transitioning && transitionRamp.remaining <= 0)
            {
                active = 1 - active;
                currentMode = transitionMode;
                transitioning = false;
                // If another mode was requested during the fade, the next crossfade begins with
                // the following sample.
                if (pendingMode != currentMode)
                    startTransition();
            }
        }
    }

private:
    // Linear ramp of a fixed number of samples; remaining at 0 means it rests on current.
    struct Ramp
    {
        float current = 0, target = 0, step = 0;
        int remaining = 0, length = 1;

        float next()
        {
            if (remaining <= 0)
                return current;
            current += step;
            // Landing on the target itself drops the rounding gathered by adding step many times.
            if (--remaining == 0)
                current = target;
            return current;
        }

        void setTarget (float v)
        {
            // Setting the same target again must not restart the ramp, as setParameters may repeat
            // unchanged values.
            if (std::abs (v - target) <= 1.0e-7f * std::max ({ std::abs (target), std::abs (v), 1.0f }))
                return;
            target = v;
            // A ramp interrupted midway starts from where it is and takes the full length again,
            // so the value does not jump.
            remaining = length;
            step = (v - current) / (float) length;
        }

        void snap (float v)
        {
            current = target = v;
            step = 0;
            remaining = 0;
        }
    };

    // Biquad in transposed direct form II. Channels share the coefficients but have their own
    // state, held in double while input and output are float.
    struct Section
    {
        BiquadCoefficients c;
        double s1[2] {}, s2[2] {};

        float process (int ch, float input)
        {
            if (! std::isfinite (input))
            {
                s1[ch] = s2[ch] = 0.0;
                return 0.0f;
            }
            const double x = input;
            const double y = c.b0 * x + s1[ch];
            s1[ch] = c.b1 * x - c.a1 * y + s2[ch];
            s2[ch] = c.b2 * x - c.a2 * y;
            // The negated comparison also catches NaN, which fails every ordered comparison.
            // Clearing the state lets the filter recover instead of feeding the bad value back.
            if (! (std::abs (y) <= std::numeric_limits<float>::max()) || ! std::isfinite (s1[ch]) || ! std::isfinite (s2[ch]))
            {
                s1[ch] = s2[ch] = 0.0;
                return 0.0f;
            }
            return (float) y;
        }
    };

    // Sections 0 to 3 are one per band, 4 to 19 are four kinds of companion for four bands, and 20
    // and 21 are the extras.
    struct Topology
    {
        std::array<Section, 22> sections; // in set order
        std::array<bool, 4> companionEnabled {};
        bool extrasEnabled = false;

        float process (int ch, float x)
        {
            // Each band is followed by its own companions before the next band. The order matters
            // for identical bits, since every section rounds its output to float.
            for (size_t band = 0; band < 4; ++band)
            {
                x = sections[band].process (ch, x);
                for (size_t kind = 0; kind < 4; ++kind)
                    if (companionEnabled[kind])
                        x = sections[4 + 4 * kind + band].process (ch, x);
            }
            if (extrasEnabled)
                for (size_t i = 20; i < 22; ++i)
                    x = sections[i].process (ch, x);
            return x;
        }

        void clear()
        {
            for (auto& s : sections)
                for (int ch = 0; ch < 2; ++ch)
                    s.s1[ch] = s.s2[ch] = 0.0;
        }
    };

    // The tolerance is relative above 1 and absolute below: 1e-4 at 1000, 1e-7 at 0.5.
    static bool differs (float a, float b)
    {
        return std::abs (a - b) > 1.0e-7f * std::max ({ std::abs (a), std::abs (b), 1.0f });
    }

    // The plain values are written along with the ramps because process skips copying them while
    // everything is settled.
    void snapBand (size_t i, float g, float f, float q)
    {
        gainRamps[i].snap (g);
        frequencyRamps[i].snap (std::log (f));
        qRamps[i].snap (q);
        gains[i] = g;
        frequencies[i] = f;
        qScales[i] = q;
    }

    // Replaces coefficients and switches but leaves the filter state, so a rebuild during playback
    // carries on from the running signal.
    void rebuild (Topology& t, MusicalEqMode mode)
    {
        const auto set = musicalEqDesign::buildCoefficientSet (sampleRate, mode, gains, frequencies, qScales);
        for (size_t i = 0; i < 22; ++i)
            t.sections[i].c = set.sections[i];
        t.companionEnabled = set.companionEnabled;
        t.extrasEnabled = set.extrasEnabled;
    }

    void startTransition()
    {
        if (transitioning || pendingMode == currentMode)
            return;
        transitionMode = pendingMode;
        auto& incoming = topologies[(size_t) (1 - active)];
        // This topology may still hold state from when it last sounded, which must not leak into
        // the fade.
        incoming.clear();
        rebuild (incoming, transitionMode);
        // Set by hand because after an earlier crossfade the target is already 1, and setTarget
        // would ignore the request.
        transitionRamp.current = 0.0f;
        transitionRamp.target = 1.0f;
        transitionRamp.remaining = transitionRamp.length;
        transitionRamp.step = 1.0f / (float) transitionRamp.length;
        transitioning = true;
    }

    double sampleRate = 44100.0;
    int numChannels = 2, samplesUntilUpdate = 0, active = 0;
    bool coefficientsDirty = false, transitioning = false, started = false, bypass = false;
    // currentMode is the one sounding, transitionMode the one fading in, pendingMode the latest
    // one requested.
    MusicalEqMode currentMode = MusicalEqMode::NOBLE, pendingMode = MusicalEqMode::NOBLE, transitionMode = MusicalEqMode::NOBLE;
    std::array<Ramp, 4> gainRamps, frequencyRamps, qRamps;
    Ramp activityRamp, bypassRamp, transitionRamp;
    std::array<float, 4> gains {}, frequencies {}, qScales {};
    std::array<Topology, 2> topologies;
};

} // namespace slvx4820::dsp::test
