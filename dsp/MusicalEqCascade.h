#pragma once

// Internal to MusicalEq: one character's cascade of second-order sections, run in place over a
// stereo pair (both channels side by side) or one channel, a run of samples at a time. Nothing
// outside the EQ uses this header.

#include "dsp/CpuDispatch.h"
#include "dsp/FloatLanes.h"
#include "dsp/MusicalEqDesign.h"
#include "dsp/MusicalEqDesigner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace slvx4820::dsp::musicalEqCascade
{

using lanes::DoubleMask;
using lanes::Doubles;
using lanes::Floats2;
using musicalEqDesign::CoefficientSet;
using musicalEqDesign::foundationPhaseSection;
using musicalEqDesign::mainSection;
using musicalEqDesign::numSections;

/** The most samples a cascade runs at once. */
inline constexpr int maxRunLength = 256;

inline constexpr int numBands = 4;
inline constexpr double maxFloat = std::numeric_limits<float>::max();

//==============================================================================
/** One second-order section (transposed direct form II, double precision inside) with
    shared coefficients and a state per channel; lane c of the states belongs to channel c.
*/
struct Section
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    Doubles s1 {}, s2 {};

    // The coefficients once more, in both lanes, so that the stereo step need not spread
    // them for every sample.
    Doubles pairB0 { 1.0, 1.0 }, pairB1 {}, pairB2 {}, pairA1 {}, pairA2 {};

    void setCoefficients (const BiquadCoefficients& c) noexcept
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
        pairB0 = lanes::splat (b0);
        pairB1 = lanes::splat (b1);
        pairB2 = lanes::splat (b2);
        pairA1 = lanes::splat (a1);
        pairA2 = lanes::splat (a2);
    }

    void clearState() noexcept
    {
        s1 = Doubles {};
        s2 = Doubles {};
    }

    /** True when the section passes its input through exactly and keeps a zero state:
        identity coefficients (y = 1 * x + 0, new states 0 * x - 0 * y + 0) on a cleared
        state. Skipping such a section changes nothing; one that still holds state after its
        coefficients became the identity runs until the state has drained (two samples). */
    bool isAtRest() const noexcept
    {
        return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0
            && s1[0] == 0.0 && s1[1] == 0.0 && s2[0] == 0.0 && s2[1] == 0.0;
    }

    // Inputs are always finite: the cascade's input is sanitised and every section
    // outputs a finite float.
    float process (size_t ch, float input) noexcept
    {
        const auto x = static_cast<double> (input);
        const auto y = b0 * x + s1[ch];
        s1[ch] = b1 * x - a1 * y + s2[ch];
        s2[ch] = b2 * x - a2 * y;

        if (std::abs (y) <= maxFloat && std::isfinite (s1[ch]) && std::isfinite (s2[ch])) [[likely]]
            return static_cast<float> (y);

        // A state that blew up must not keep ringing: clear it and output silence.
        s1[ch] = s2[ch] = 0.0;
        return 0.0f;
    }

    /** Both channels at once, with exactly the arithmetic of process() in each lane. */
    Floats2 process (Floats2 input) noexcept
    {
        const auto x = __builtin_convertvector (input, Doubles);
        const auto y = pairB0 * x + s1;
        s1 = pairB1 * x - pairA1 * y + s2;
        s2 = pairB2 * x - pairA2 * y;

        // x - x is 0 only for finite x.
        const auto fine = (y <= maxFloat) & (y >= -maxFloat) & (s1 - s1 == 0.0) & (s2 - s2 == 0.0);

        if (fine[0] && fine[1]) [[likely]]
            return __builtin_convertvector (y, Floats2);

        auto output = __builtin_convertvector (y, Floats2);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (! fine[ch])
            {
                s1[ch] = s2[ch] = 0.0;
                output[ch] = 0.0f;
            }
        }
        return output;
    }

    /** The stereo step without that check, for a run that is checked as a whole: marks the
        lanes whose output is out of the float range or not a number. A state that goes bad
        shows in the output within two steps, or in stateIsFinite at the end of the run. */
    Floats2 processUnchecked (Floats2 input, DoubleMask& outOfRange) noexcept
    {
        const auto x = __builtin_convertvector (input, Doubles);
        const auto y = pairB0 * x + s1;
        s1 = pairB1 * x - pairA1 * y + s2;
        s2 = pairB2 * x - pairA2 * y;

        outOfRange |= ~(lanes::abs (y) <= maxFloat);
        return __builtin_convertvector (y, Floats2);
    }

    bool stateIsFinite() const noexcept
    {
        const auto finite = (s1 - s1 == 0.0) & (s2 - s2 == 0.0); // x - x is 0 only for finite x
        return finite[0] && finite[1];
    }
};

/** One character's cascade for both channels. The sections sit in processing order: per
    band main, skirt, correction, companion A, companion B, then the two phase sections;
    only the enabled ones run.
*/
struct Topology
{
    std::array<Section, numSections> sections;
    std::array<std::uint8_t, numSections> order {};
    int numActive = 0;
    MusicalEqDesigner designer;

    void clearState() noexcept
    {
        for (auto& section : sections)
            section.clearState();
    }

    void setCoefficients (const CoefficientSet& set) noexcept
    {
        numActive = 0;

        for (int band = 0; band < numBands; ++band)
            for (int kind = 0; kind < 5; ++kind)
            {
                const auto position = (size_t) (5 * band + kind);
                sections[position].setCoefficients (set.sections[(size_t) (mainSection + 4 * kind + band)]);

                if (kind == 0 || set.companionEnabled[(size_t) (kind - 1)])
                    order[(size_t) numActive++] = (std::uint8_t) position;
            }

        for (size_t i = 0; i < 2; ++i)
        {
            sections[20 + i].setCoefficients (set.sections[foundationPhaseSection + i]);

            if (set.extrasEnabled)
                order[(size_t) numActive++] = (std::uint8_t) (20 + i);
        }
    }

    /** Picks the sections of the next run: the active ones that are not at rest. Returns
        false when none is left, so the cascade is the identity for this run. */
    bool collectRunning() noexcept
    {
        numRunning = 0;

        for (int k = 0; k < numActive; ++k)
            if (! sections[order[(size_t) k]].isAtRest())
                running[(size_t) numRunning++] = order[(size_t) k];

        return numRunning > 0;
    }

    /** Runs the collected sections in place over n stereo frames. */
    SLVX4820_AVX2_CLONES
    void process (Floats2* frames, int n) noexcept
    {
        // A section that blows up is cleared on the very sample it does so. That never
        // happens with sane coefficients, so a run goes first without the per-sample check;
        // only if anything went out of range is it run again, checked, from where it began.
        if (n >= minimumUncheckedRun)
        {
            std::copy (frames, frames + n, runInput.begin());

            for (int k = 0; k < numRunning; ++k)
                runStates[(size_t) k] = { sections[running[(size_t) k]].s1, sections[running[(size_t) k]].s2 };

            DoubleMask outOfRange {};
            processGroups ([frames, &outOfRange] (Section& s, int m) { frames[m] = s.processUnchecked (frames[m], outOfRange); }, n);

            auto fine = ! (outOfRange[0] || outOfRange[1]);

            for (int k = 0; k < numRunning; ++k)
                fine = fine && sections[running[(size_t) k]].stateIsFinite();

            if (fine) [[likely]]
                return;

            std::copy (runInput.begin(), runInput.begin() + n, frames);

            for (int k = 0; k < numRunning; ++k)
            {
                sections[running[(size_t) k]].s1 = runStates[(size_t) k][0];
                sections[running[(size_t) k]].s2 = runStates[(size_t) k][1];
            }
        }

        processGroups ([frames] (Section& s, int m) { frames[m] = s.process (frames[m]); }, n);
    }

    /** Runs the collected sections in place over lane 0 of n frames, with the states of
        channel ch. */
    void process (size_t ch, Floats2* frames, int n) noexcept
    {
        processGroups ([ch, frames] (Section& s, int m) { frames[m][0] = s.process (ch, frames[m][0]); }, n);
    }

private:
    static constexpr int minimumUncheckedRun = 16;

    std::array<std::uint8_t, numSections> running {};
    int numRunning = 0;

    // What a run without checks started from, to run it again with them.
    std::array<Floats2, maxRunLength> runInput {};
    std::array<std::array<Doubles, 2>, numSections> runStates {};

    template <typename Step>
    [[gnu::always_inline]] void processGroups (Step&& step, int n) noexcept
    {
        int k = 0;
        for (; k + 4 <= numRunning; k += 4)
            processGroup<4> (k, step, n);
        for (; k + 2 <= numRunning; k += 2)
            processGroup<2> (k, step, n);
        for (; k < numRunning; ++k)
            processGroup<1> (k, step, n);
    }

    // Runs G consecutive sections with a skew: in step i section j works on sample i - j,
    // so the G sections of a step do not wait for each other. Each section still sees its
    // samples in order, so the result is exactly that of running the whole cascade sample
    // by sample.
    template <int G, typename Step>
    void processGroup (int first, Step& step, int n) noexcept
    {
        std::array<Section*, static_cast<size_t> (G)> group;
        for (int j = 0; j < G; ++j)
            group[(size_t) j] = &sections[running[(size_t) (first + j)]];

        for (int i = 0; i < n + G - 1; ++i)
        {
            const auto lowest = std::max (0, i - n + 1);
            const auto highest = std::min (G - 1, i);

            if (lowest == 0 && highest == G - 1)
            {
                for (int j = 0; j < G; ++j)
                    step (*group[(size_t) j], i - j);
            }
            else
            {
                for (int j = lowest; j <= highest; ++j)
                    step (*group[(size_t) j], i - j);
            }
        }
    }
};

} // namespace slvx4820::dsp::musicalEqCascade
