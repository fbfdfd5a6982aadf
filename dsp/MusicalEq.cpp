#include "dsp/MusicalEq.h"

#include "dsp/CpuDispatch.h"
#include "dsp/FiniteOrZero.h"
#include "dsp/MusicalEqDesign.h"
#include "dsp/MusicalEqDesigner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

namespace slvx4820::dsp
{

using namespace musicalEqDesign;

namespace
{
    constexpr int numBands = 4;
    constexpr int maxChannels = 2;
    constexpr int coefficientUpdateInterval = 8;
    constexpr int maxRunLength = 256;
    constexpr double maxFloat = std::numeric_limits<float>::max();
    constexpr float silentGainDb = 1.0e-7f;

    // The two channels of a stereo pair, processed together with the same IEEE arithmetic as
    // one channel alone (GCC and Clang vector extensions: SSE2 on x86-64, NEON on arm64).
    using Double2 = double __attribute__ ((vector_size (2 * sizeof (double))));
    using Float2 = float __attribute__ ((vector_size (2 * sizeof (float))));
    using Mask2 = decltype (Double2 {} < Double2 {}); // all ones where a comparison holds

    struct SanitisedBand
    {
        float gainDb, frequencyHz, qScale;
    };

    SanitisedBand sanitiseBand (int band, const MusicalEqParameters::Band& b) noexcept
    {
        return { sanitiseGainDb (b.amountDb),
                 sanitiseFrequencyHz (band, b.frequencyHz),
                 std::isfinite (b.qScale) ? std::clamp (b.qScale, 0.1f, 10.0f) : 1.0f };
    }

    bool hasAudibleGain (const std::array<float, 4>& gainsDb) noexcept
    {
        return std::any_of (gainsDb.begin(), gainsDb.end(), [] (float g) { return std::abs (g) > silentGainDb; });
    }

    // True when two ramp values differ by more than the tolerance relative to their size.
    bool differs (float a, float b) noexcept
    {
        return std::abs (a - b) > 1.0e-7f * std::max ({ std::abs (a), std::abs (b), 1.0f });
    }

    //==============================================================================
    // The settled response of one parameter set, designed once and evaluated at many
    // frequencies: each section's squared magnitude in the order the audio path runs them.
    class ResponseTerms
    {
    public:
        ResponseTerms (const MusicalEqParameters& p, double sampleRate) noexcept
            : fs (std::isfinite (sampleRate) && sampleRate >= 8000.0 ? sampleRate : 44100.0)
        {
            if (p.bypass)
                return;

            std::array<float, 4> gains, frequencies, qScales;
            for (int i = 0; i < numBands; ++i)
            {
                const auto b = sanitiseBand (i, p.bands[(size_t) i]);
                gains[(size_t) i] = b.gainDb;
                frequencies[(size_t) i] = b.frequencyHz;
                qScales[(size_t) i] = b.qScale;
            }

            if (! hasAudibleGain (gains))
                return;

            // The editor asks for many points of one setting in a row: keep the last design.
            // (Trivially destructible, so a thread's copy needs no clean-up when the plug-in
            // is unloaded.)
            static_assert (std::is_trivially_destructible_v<MusicalEqDesigner>);
            thread_local MusicalEqDesigner designer;
            const auto& set = designer.design (fs, sanitiseMode (p.mode), gains, frequencies, qScales);

            for (int band = 0; band < numBands; ++band)
            {
                add (set.sections[(size_t) (mainSection + band)]);

                for (size_t kind = 0; kind < 4; ++kind)
                    if (set.companionEnabled[kind])
                        add (set.sections[(size_t) (skirtSection + 4 * (int) kind + band)]);
            }

            if (set.extrasEnabled)
            {
                add (set.sections[foundationPhaseSection]);
                add (set.sections[bodyPhaseSection]);
            }
        }

        float evaluateDb (float frequencyHz) const noexcept
        {
            if (numTerms == 0 || ! (std::isfinite (frequencyHz) && frequencyHz > 0.0f))
                return 0.0f;

            const auto omega = 2.0 * std::numbers::pi * std::min (static_cast<double> (frequencyHz), 0.5 * fs) / fs;
            const auto phi1 = getHalfAngleSineSquared (omega);

            auto sumDb = 0.0f;
            for (size_t i = 0; i < numTerms; ++i)
                sumDb += static_cast<float> (getSectionLevelDb (terms[i], phi1));

            return std::isfinite (sumDb) ? sumDb : 0.0f;
        }

    private:
        void add (const BiquadCoefficients& section) noexcept
        {
            terms[numTerms++] = getSquaredMagnitudeTerms (section);
        }

        double fs;
        std::array<SquaredMagnitudeTerms, numSections> terms;
        size_t numTerms = 0;
    };
} // namespace

//==============================================================================
class MusicalEq::Impl
{
public:
    /** A linear ramp that reaches its target in exactly `length` samples. */
    struct Ramp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int remaining = 0, length = 1;

        float next() noexcept
        {
            if (remaining <= 0)
                return current;

            current += step;

            if (--remaining == 0)
                current = target;

            return current;
        }

        void setTarget (float v) noexcept
        {
            if (std::abs (v - target) <= 1.0e-7f * std::max ({ std::abs (target), std::abs (v), 1.0f }))
                return;

            target = v;
            remaining = length;
            step = (v - current) / (float) length;
        }

        void snap (float v) noexcept
        {
            current = target = v;
            step = 0.0f;
            remaining = 0;
        }

        bool isMoving() const noexcept { return remaining > 0; }
    };

    /** One second-order section (transposed direct form II, double precision inside) with
        shared coefficients and a state per channel; lane c of the states belongs to channel c.
    */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        Double2 s1 {}, s2 {};

        // The coefficients once more, in both lanes, so that the stereo step need not spread
        // them for every sample.
        Double2 pairB0 { 1.0, 1.0 }, pairB1 {}, pairB2 {}, pairA1 {}, pairA2 {};

        void setCoefficients (const BiquadCoefficients& c) noexcept
        {
            b0 = c.b0;
            b1 = c.b1;
            b2 = c.b2;
            a1 = c.a1;
            a2 = c.a2;
            pairB0 = Double2 { b0, b0 };
            pairB1 = Double2 { b1, b1 };
            pairB2 = Double2 { b2, b2 };
            pairA1 = Double2 { a1, a1 };
            pairA2 = Double2 { a2, a2 };
        }

        void clearState() noexcept
        {
            s1 = Double2 {};
            s2 = Double2 {};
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
        Float2 process (Float2 input) noexcept
        {
            const auto x = __builtin_convertvector (input, Double2);
            const auto y = pairB0 * x + s1;
            s1 = pairB1 * x - pairA1 * y + s2;
            s2 = pairB2 * x - pairA2 * y;

            // x - x is 0 only for finite x.
            const auto fine = (y <= maxFloat) & (y >= -maxFloat) & (s1 - s1 == 0.0) & (s2 - s2 == 0.0);

            if (fine[0] && fine[1]) [[likely]]
                return __builtin_convertvector (y, Float2);

            auto output = __builtin_convertvector (y, Float2);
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
        Float2 processUnchecked (Float2 input, Mask2& outOfRange) noexcept
        {
            const auto x = __builtin_convertvector (input, Double2);
            const auto y = pairB0 * x + s1;
            s1 = pairB1 * x - pairA1 * y + s2;
            s2 = pairB2 * x - pairA2 * y;

            const auto magnitude = (Double2) ((Mask2) y & ~(Mask2) Double2 { -0.0, -0.0 });
            outOfRange |= ~(magnitude <= maxFloat);
            return __builtin_convertvector (y, Float2);
        }

        bool stateIsFinite() const noexcept
        {
            const auto finite = (s1 - s1 == 0.0) & (s2 - s2 == 0.0); // x - x is 0 only for finite x
            return finite[0] && finite[1];
        }
    };

    /** The channels one call processes: buffers with their channel (state) index. */
    struct Channels
    {
        std::array<float*, maxChannels> data {};
        std::array<size_t, maxChannels> index {};
        int count = 0;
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
        void process (Float2* frames, int n) noexcept
        {
            // A section that blows up is cleared on the very sample it does so. That never
            // happens with sane coefficients, so a run goes first without the per-sample check;
            // only if anything went out of range is it run again, checked, from where it began.
            if (n >= minimumUncheckedRun)
            {
                std::copy (frames, frames + n, runInput.begin());

                for (int k = 0; k < numRunning; ++k)
                    runStates[(size_t) k] = { sections[running[(size_t) k]].s1, sections[running[(size_t) k]].s2 };

                Mask2 outOfRange {};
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
        void process (size_t ch, Float2* frames, int n) noexcept
        {
            processGroups ([ch, frames] (Section& s, int m) { frames[m][0] = s.process (ch, frames[m][0]); }, n);
        }

    private:
        static constexpr int minimumUncheckedRun = 16;

        std::array<std::uint8_t, numSections> running {};
        int numRunning = 0;

        // What a run without checks started from, to run it again with them.
        std::array<Float2, maxRunLength> runInput {};
        std::array<std::array<Double2, 2>, numSections> runStates {};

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

    //==============================================================================
    void prepare (double newSampleRate, int channels) noexcept
    {
        sampleRate = std::isfinite (newSampleRate) && newSampleRate >= 8000.0 ? newSampleRate : 44100.0;
        numChannels = std::clamp (channels, 1, maxChannels);

        const auto samples = [this] (double seconds) { return std::max (1, (int) std::lround (seconds * sampleRate)); };
        for (size_t i = 0; i < 4; ++i)
        {
            gainRamps[i].length = samples (0.04);
            qRamps[i].length = samples (0.04);
            frequencyRamps[i].length = samples (0.02);
        }
        activityRamp.length = samples (0.04);
        transitionRamp.length = samples (0.02);
        bypassRamp.length = samples (0.01);

        for (int i = 0; i < numBands; ++i)
        {
            auto& band = parameters.bands[(size_t) i];
            const auto b = sanitiseBand (i, band);
            band = { b.gainDb, b.frequencyHz, b.qScale };
            snapBand ((size_t) i, b);
        }
        parameters.mode = sanitiseMode (parameters.mode);

        activityRamp.snap (hasAudibleGain (currentGains) ? 1.0f : 0.0f);
        bypassRamp.snap (parameters.bypass ? 0.0f : 1.0f);
        transitionRamp.snap (0.0f);

        samplesUntilUpdate = 0;
        coefficientsDirty = transitioning = started = false;
        currentMode = pendingMode = transitionMode = parameters.mode;
        activeTopology = 0;

        for (auto& topology : topologies)
            topology.designer.clear();

        rebuildTopology (topologies[0], currentMode);

        for (auto& topology : topologies)
            topology.clearState();
    }

    void reset() noexcept
    {
        for (auto& topology : topologies)
            topology.clearState();
    }

    void setParameters (const MusicalEqParameters& p) noexcept
    {
        for (int i = 0; i < numBands; ++i)
        {
            const auto b = sanitiseBand (i, p.bands[(size_t) i]);
            parameters.bands[(size_t) i] = { b.gainDb, b.frequencyHz, b.qScale };

            if (started)
            {
                gainRamps[(size_t) i].setTarget (b.gainDb);
                frequencyRamps[(size_t) i].setTarget (std::log (b.frequencyHz));
                qRamps[(size_t) i].setTarget (b.qScale);
            }
            else
            {
                snapBand ((size_t) i, b);
            }
        }

        parameters.bypass = p.bypass;
        parameters.mode = pendingMode = sanitiseMode (p.mode);

        if (! started && pendingMode != currentMode)
        {
            // Before the first block there is nothing to crossfade from.
            currentMode = transitionMode = pendingMode;
            transitionRamp.snap (0.0f);
            coefficientsDirty = true;
            transitioning = false;
        }

        std::array<float, 4> gains;
        for (size_t i = 0; i < 4; ++i)
            gains[i] = parameters.bands[i].amountDb;

        const auto activityTarget = hasAudibleGain (gains) ? 1.0f : 0.0f;
        const auto bypassTarget = parameters.bypass ? 0.0f : 1.0f;

        if (started)
        {
            activityRamp.setTarget (activityTarget);
            bypassRamp.setTarget (bypassTarget);
        }
        else
        {
            activityRamp.snap (activityTarget);
            bypassRamp.snap (bypassTarget);
            coefficientsDirty = true;
            samplesUntilUpdate = 0;
        }
    }

    //==============================================================================
    // The work is done in runs of samples over which the coefficients cannot change: up to
    // the next point of the 8-sample grid while something glides (or a rebuild is pending),
    // otherwise up to the end of the block, and never past the end of a crossfade. Each
    // sample still sees exactly the ramp steps, rebuilds and mixing of a sample-by-sample
    // loop.
    void process (float* const* channels, int numChannelsToProcess, int numSamples) noexcept
    {
        if (channels == nullptr || numChannelsToProcess <= 0 || numSamples <= 0)
            return;

        juce::ScopedNoDenormals noDenormals;

        Channels io;
        for (int ch = 0; ch < std::min (numChannels, numChannelsToProcess); ++ch)
        {
            if (channels[ch] != nullptr)
            {
                io.data[(size_t) io.count] = channels[ch];
                io.index[(size_t) io.count] = (size_t) ch;
                ++io.count;
            }
        }

        if (! transitioning && pendingMode != currentMode)
            startModeTransition();

        started = true;

        const auto settled = ! isAnyRampMoving();

        for (int position = 0; position < numSamples;)
        {
            if (! settled)
                advanceBandRamps();

            checkCoefficientCadence();

            auto length = numSamples - position;

            if (! settled || coefficientsDirty)
                length = std::min (length, samplesUntilUpdate + 1);

            length = std::min (length, maxRunLength);

            if (transitioning)
                length = std::min (length, transitionRamp.remaining);

            for (int i = 1; i < length; ++i)
            {
                if (! settled)
                    advanceBandRamps();

                // No rebuild can fall here: either the grid point lies beyond the run, or
                // nothing glides and nothing is pending.
                if (samplesUntilUpdate <= 0)
                    samplesUntilUpdate = coefficientUpdateInterval;

                --samplesUntilUpdate;
            }

            processRun (io, position, length);
            position += length;
        }
    }

    //==============================================================================
    void snapBand (size_t i, const SanitisedBand& b) noexcept
    {
        gainRamps[i].snap (b.gainDb);
        frequencyRamps[i].snap (std::log (b.frequencyHz));
        qRamps[i].snap (b.qScale);
        currentGains[i] = b.gainDb;
        currentFrequencies[i] = b.frequencyHz;
        currentQScales[i] = b.qScale;
    }

    bool isAnyRampMoving() const noexcept
    {
        for (size_t i = 0; i < 4; ++i)
            if (gainRamps[i].isMoving() || frequencyRamps[i].isMoving() || qRamps[i].isMoving())
                return true;

        return activityRamp.isMoving() || bypassRamp.isMoving();
    }

    void advanceBandRamps() noexcept
    {
        for (size_t i = 0; i < 4; ++i)
        {
            const auto gain = gainRamps[i].next();
            const auto q = qRamps[i].next();

            // The frequency ramp runs in the log domain; exp is only worked out again when
            // the logarithm moved.
            const auto logFrequency = frequencyRamps[i].next();
            if (std::bit_cast<std::uint32_t> (logFrequency) != std::bit_cast<std::uint32_t> (lastLogFrequencies[i]))
            {
                lastLogFrequencies[i] = logFrequency;
                lastExpFrequencies[i] = std::exp (logFrequency);
            }
            const auto frequency = lastExpFrequencies[i];

            if (differs (gain, currentGains[i]) || differs (frequency, currentFrequencies[i]) || differs (q, currentQScales[i]))
                coefficientsDirty = true;

            currentGains[i] = gain;
            currentFrequencies[i] = frequency;
            currentQScales[i] = q;
        }
    }

    void checkCoefficientCadence() noexcept
    {
        if (samplesUntilUpdate <= 0)
        {
            samplesUntilUpdate = coefficientUpdateInterval;

            if (coefficientsDirty)
            {
                rebuildTopology (topologies[(size_t) activeTopology], currentMode);

                if (transitioning)
                    rebuildTopology (topologies[(size_t) (1 - activeTopology)], transitionMode);

                coefficientsDirty = false;
            }
        }

        --samplesUntilUpdate;
    }

    void processRun (const Channels& io, int position, int length) noexcept
    {
        auto& current = topologies[(size_t) activeTopology];
        auto& incoming = topologies[(size_t) (1 - activeTopology)];

        const auto currentRuns = current.collectRunning();
        const auto incomingRuns = transitioning && incoming.collectRunning();

        // With every section at rest (a flat EQ) both cascades give their input back exactly,
        // and so does the mix below: the sanitised input is the output.
        if (! currentRuns && ! incomingRuns)
        {
            passRunThrough (io, position, length);
            return;
        }

        // Sanitised input into the scratch of each cascade; both channels of a stereo pair
        // run side by side.
        const auto stereo = io.count == 2;
        for (int c = 0; c < io.count; ++c)
            for (int i = 0; i < length; ++i)
                dryRun[(size_t) i][c] = finiteOrZero (io.data[(size_t) c][position + i]);

        if (io.count > 0)
        {
            std::copy (dryRun.begin(), dryRun.begin() + length, currentRun.begin());
            if (transitioning)
                std::copy (dryRun.begin(), dryRun.begin() + length, incomingRun.begin());

            if (stereo)
            {
                current.process (currentRun.data(), length);
                if (transitioning)
                    incoming.process (incomingRun.data(), length);
            }
            else
            {
                // One channel: its samples sit in lane 0 of the scratch.
                current.process (io.index[0], currentRun.data(), length);
                if (transitioning)
                    incoming.process (io.index[0], incomingRun.data(), length);
            }
        }

        for (int i = 0; i < length; ++i)
        {
            const auto activity = activityRamp.next();
            const auto active = bypassRamp.next();
            const auto fade = transitioning ? transitionRamp.next() : 0.0f;
            const auto wet = activity * active;

            for (int c = 0; c < io.count; ++c)
            {
                const auto x = dryRun[(size_t) i][c];
                auto y = currentRun[(size_t) i][c];

                if (transitioning)
                    y += fade * (incomingRun[(size_t) i][c] - y);

                const auto out = x + wet * (y - x);
                io.data[(size_t) c][position + i] = std::isfinite (out) ? out : 0.0f;
            }
        }

        // The run ends on the crossfade's last sample, if it ends at all.
        if (transitioning && ! transitionRamp.isMoving())
            finishModeTransition();
    }

    /** A run through cascades that are the identity: the ramps step as in processRun, the
        sanitised input is the output. */
    void passRunThrough (const Channels& io, int position, int length) noexcept
    {
        for (int c = 0; c < io.count; ++c)
            for (int i = 0; i < length; ++i)
                io.data[(size_t) c][position + i] = finiteOrZero (io.data[(size_t) c][position + i]);

        for (int i = 0; i < length; ++i)
        {
            activityRamp.next();
            bypassRamp.next();

            if (transitioning)
                transitionRamp.next();
        }

        if (transitioning && ! transitionRamp.isMoving())
            finishModeTransition();
    }

    void startModeTransition() noexcept
    {
        if (transitioning || pendingMode == currentMode)
            return;

        transitionMode = pendingMode;

        // The new cascade starts from silence and fades in over the old one.
        auto& incomingTopology = topologies[(size_t) (1 - activeTopology)];
        incomingTopology.clearState();
        rebuildTopology (incomingTopology, transitionMode);

        transitionRamp.current = 0.0f;
        transitionRamp.target = 1.0f;
        transitionRamp.remaining = transitionRamp.length;
        transitionRamp.step = 1.0f / (float) transitionRamp.length;
        transitioning = true;
    }

    void finishModeTransition() noexcept
    {
        activeTopology = 1 - activeTopology;
        currentMode = transitionMode;
        transitioning = false;

        // A change requested during the crossfade runs as the next one.
        if (pendingMode != currentMode)
            startModeTransition();
    }

    void rebuildTopology (Topology& topology, MusicalEqMode mode) noexcept
    {
        topology.setCoefficients (topology.designer.design (sampleRate, mode, currentGains, currentFrequencies, currentQScales));
    }

    //==============================================================================
    MusicalEqParameters parameters;
    double sampleRate = 44100.0;
    int numChannels = 2;
    int samplesUntilUpdate = 0;
    bool coefficientsDirty = false, transitioning = false, started = false;
    int activeTopology = 0;
    MusicalEqMode currentMode = MusicalEqMode::NOBLE, pendingMode = MusicalEqMode::NOBLE, transitionMode = MusicalEqMode::NOBLE;

    std::array<Ramp, numBands> gainRamps, frequencyRamps, qRamps;
    Ramp activityRamp, bypassRamp, transitionRamp;

    std::array<float, 4> currentGains { 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, 4> currentFrequencies { defaultFrequencies };
    std::array<float, 4> currentQScales { 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<float, 4> lastLogFrequencies { NAN, NAN, NAN, NAN };
    std::array<float, 4> lastExpFrequencies {};

    std::array<Topology, 2> topologies;

    // Scratch for one run, in frames of two channels: the sanitised input and the two
    // cascades' outputs.
    std::array<Float2, maxRunLength> dryRun {}, currentRun {}, incomingRun {};
};

//==============================================================================
MusicalEq::MusicalEq() : impl (std::make_unique<Impl>()) {}
MusicalEq::~MusicalEq() = default;
MusicalEq::MusicalEq (MusicalEq&&) noexcept = default;
MusicalEq& MusicalEq::operator= (MusicalEq&&) noexcept = default;

void MusicalEq::prepare (double sampleRate, int /*maxBlockSize*/, int numChannels) noexcept
{
    impl->prepare (sampleRate, numChannels);
}

void MusicalEq::reset() noexcept
{
    impl->reset();
}

void MusicalEq::setParameters (const MusicalEqParameters& newParameters) noexcept
{
    impl->setParameters (newParameters);
}

void MusicalEq::process (juce::AudioBuffer<float>& buffer) noexcept
{
    impl->process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

float MusicalEq::getDefaultFrequencyHz (MusicalEqBand band) noexcept
{
    return defaultFrequencies[(size_t) clampBandIndex (static_cast<int> (band))];
}

float MusicalEq::evaluateCombinedResponseDb (const MusicalEqParameters& parameters, double sampleRate, float frequencyHz) noexcept
{
    if (parameters.bypass || ! (std::isfinite (frequencyHz) && frequencyHz > 0.0f))
        return 0.0f;

    return ResponseTerms (parameters, sampleRate).evaluateDb (frequencyHz);
}

void MusicalEq::evaluateCombinedResponseDb (const MusicalEqParameters& parameters,
                                            double sampleRate,
                                            std::span<const float> frequenciesHz,
                                            std::span<float> responsesDb) noexcept
{
    const auto count = std::min (frequenciesHz.size(), responsesDb.size());

    if (count == 0)
        return;

    const ResponseTerms response (parameters, sampleRate);

    for (size_t i = 0; i < count; ++i)
        responsesDb[i] = response.evaluateDb (frequenciesHz[i]);
}

} // namespace slvx4820::dsp
