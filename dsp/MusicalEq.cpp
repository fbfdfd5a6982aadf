/*
 * Runs a four-band stereo equaliser as a cascade of filter sections and works out its response
 * curve for display. Parameters are sanitised and become ramp targets; process() then steps the
 * ramps per sample, redesigns coefficients on an 8-sample grid and filters in runs between those
 * points. Two cascades exist so that a mode change can fade from one to the other, while separate
 * wet ramps handle bypass and a flat setting. The owner calls prepare() first, since it sets the
 * ramp lengths and designs the first cascade; settings given before the first processed block
 * apply at once, later ones glide. The curve uses the same designer class as the audio but shares
 * no state with it.
 */
#include "dsp/MusicalEq.h"

#include "dsp/FiniteOrZero.h"
#include "dsp/FloatLanes.h"
#include "dsp/MusicalEqCascade.h"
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
    // Samples between the points where coefficients may be redesigned, so a glide costs one design
    // per 8 samples instead of one per sample.
    constexpr int coefficientUpdateInterval = 8;
    // Gains at or below this size count as flat: 0 dB on all four bands gives no audible gain,
    // 0.01 dB on one of them does.
    constexpr float silentGainDb = 1.0e-7f;

    using lanes::Floats2;
    using musicalEqCascade::maxRunLength;
    using musicalEqCascade::Topology;

    struct SanitisedBand
    {
        float gainDb, frequencyHz, qScale;
    };

    // The finite test has to come before the clamp, because std::clamp hands a NaN straight back.
    // A qScale of 25 becomes 10, and NaN becomes 1.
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
        // The floor of 1 makes the tolerance absolute for small values: near 0 dB it is 1e-7,
        // while at 1000 Hz it is 1e-4 Hz, more than one float step there, so rounding jitter does
        // not count as movement.
        return std::abs (a - b) > 1.0e-7f * std::max ({ std::abs (a), std::abs (b), 1.0f });
    }

    //==============================================================================
    // The settled response of one parameter set, designed once and evaluated at many
    // frequencies: each section's squared magnitude in the order the audio path runs them.
    class ResponseTerms
    {
    public:
        // Designs the sections once and stores their squared-magnitude terms. Returning early for
        // bypass or flat gains leaves numTerms at 0, which evaluateDb() reports as 0 dB.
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
            // One designer per thread means no lock is needed between callers, and none of the
            // audio cascades' own designers is touched.
            thread_local MusicalEqDesigner designer;
            const auto& set = designer.design (fs, sanitiseMode (p.mode), gains, frequencies, qScales);

            for (int band = 0; band < numBands; ++band)
            {
                add (set.sections[(size_t) (mainSection + band)]);

                // The companion switches are per kind and apply to all four bands. Kind 2 of band
                // 1, for example, sits at skirtSection + 4 * 2 + 1 = skirtSection + 9.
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

            // Frequencies above half the sample rate are read at half the rate, so omega stays
            // within 0..pi: at 44100 Hz a request for 30000 Hz is evaluated at 22050 Hz, where
            // omega is pi.
            const auto omega = 2.0 * std::numbers::pi * std::min (static_cast<double> (frequencyHz), 0.5 * fs) / fs;
            // Depends on the frequency alone, so it is computed once and shared by all sections.
            const auto phi1 = getHalfAngleSineSquared (omega);

            // Sections in series multiply their magnitudes, which is a sum in dB. The sum is kept
            // in float, so the order of the terms can affect its last bits.
            auto sumDb = 0.0f;
            for (size_t i = 0; i < numTerms; ++i)
                sumDb += static_cast<float> (getSectionLevelDb (terms[i], phi1));

            // A sum that is not finite is shown as 0 dB, so one bad point cannot break a drawn
            // curve.
            return std::isfinite (sumDb) ? sumDb : 0.0f;
        }

    private:
        // There is no bounds check. The constructor adds at most 4 main, 16 companion and 2 phase
        // sections, so the array must hold at least those 22.
        void add (const BiquadCoefficients& section) noexcept
        {
            terms[numTerms++] = getSquaredMagnitudeTerms (section);
        }

        double fs;
        // Left uninitialised; entries from numTerms onwards must not be read.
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
        // The length must stay at 1 or more because setTarget() divides by it; prepare() keeps to
        // this with a lower limit of 1.
        int remaining = 0, length = 1;

        float next() noexcept
        {
            if (remaining <= 0)
                return current;

            current += step;

            // Landing on the target itself removes the rounding error that the repeated additions
            // have built up.
            if (--remaining == 0)
                current = target;

            return current;
        }

        // Starts a full-length glide from wherever the ramp is now, so retargeting in mid-glide
        // causes no jump. From 0 to 6 dB over 1920 samples the step is 0.003125 dB. A target that
        // is unchanged within the tolerance returns early, so repeating the same settings in each
        // block does not restart the glide.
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

    /** The channels one call processes: buffers with their channel (state) index. */
    struct Channels
    {
        // The index keeps the original channel number when a null channel is skipped. With a null
        // first channel and a valid second one, count is 1 and index[0] is 1, so the second
        // channel keeps its own filter memory.
        std::array<float*, maxChannels> data {};
        std::array<size_t, maxChannels> index {};
        int count = 0;
    };

    //==============================================================================
    void prepare (double newSampleRate, int channels) noexcept
    {
        // Everything below depends on this rate, both the ramp lengths and the first design, so it
        // is set first.
        sampleRate = std::isfinite (newSampleRate) && newSampleRate >= 8000.0 ? newSampleRate : 44100.0;
        numChannels = std::clamp (channels, 1, maxChannels);

        // Converts seconds to whole samples, at least one: at 48 kHz, 0.04 s is 1920 samples, 0.02
        // s is 960 and 0.01 s is 480.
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

        // The stored parameters survive a new prepare(), so the bands restart at the last
        // requested settings with no glide.
        for (int i = 0; i < numBands; ++i)
        {
            auto& band = parameters.bands[(size_t) i];
            const auto b = sanitiseBand (i, band);
            band = { b.gainDb, b.frequencyHz, b.qScale };
            snapBand ((size_t) i, b);
        }
        parameters.mode = sanitiseMode (parameters.mode);

        // Reads currentGains, which snapBand() has just filled, so it must follow the band loop.
        activityRamp.snap (hasAudibleGain (currentGains) ? 1.0f : 0.0f);
        bypassRamp.snap (parameters.bypass ? 0.0f : 1.0f);
        transitionRamp.snap (0.0f);

        samplesUntilUpdate = 0;
        // Clearing started makes the next setParameters() snap instead of glide, and clearing
        // transitioning drops a crossfade that was still running.
        coefficientsDirty = transitioning = started = false;
        currentMode = pendingMode = transitionMode = parameters.mode;
        activeTopology = 0;

        for (auto& topology : topologies)
            topology.designer.clear();

        // Needs the sample rate, mode and current band values set above. The second cascade is not
        // designed here; startModeTransition() does that before it is used.
        rebuildTopology (topologies[0], currentMode);

        for (auto& topology : topologies)
            topology.clearState();
    }

    // Clears the filter memories of both cascades and nothing else. Ramps, a running crossfade and
    // the started flag carry on, so settings sent afterwards still glide, unlike after prepare().
    void reset() noexcept
    {
        for (auto& topology : topologies)
            topology.clearState();
    }

    // Records the sanitised settings and sets the ramps, but designs nothing itself: new
    // coefficients are made inside process(). Once audio has run, the current band values are left
    // alone here and follow the ramps sample by sample.
    void setParameters (const MusicalEqParameters& p) noexcept
    {
        for (int i = 0; i < numBands; ++i)
        {
            const auto b = sanitiseBand (i, p.bands[(size_t) i]);
            parameters.bands[(size_t) i] = { b.gainDb, b.frequencyHz, b.qScale };

            if (started)
            {
                gainRamps[(size_t) i].setTarget (b.gainDb);
                // Gliding the logarithm moves the frequency by equal ratios per sample: halfway
                // from 100 to 1000 Hz it is at about 316 Hz, not 550 Hz.
                frequencyRamps[(size_t) i].setTarget (std::log (b.frequencyHz));
                qRamps[(size_t) i].setTarget (b.qScale);
            }
            else
            {
                snapBand ((size_t) i, b);
            }
        }

        parameters.bypass = p.bypass;
        // After the first block a mode change is just noted here. It is picked up at the start of
        // the next process() call, or when a running crossfade ends.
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

        // Uses the requested gains rather than the gliding ones, so when all bands go to 0 dB the
        // wet amount starts to fall together with the gains.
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
            // Dirty coefficients and a countdown of 0 together force a redesign on the first
            // sample of the first block, before any audio is filtered with old values.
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
        // This return comes before started is set, so an empty call does not end the phase in
        // which settings apply at once.
        if (channels == nullptr || numChannelsToProcess <= 0 || numSamples <= 0)
            return;

        juce::ScopedNoDenormals noDenormals;

        Channels io;
        // Channels beyond the prepared count are left untouched, and null ones are skipped. If
        // none remain, the ramps and the update grid below still advance.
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

        // Read once per call, so a block that begins with a moving ramp keeps stepping the ramps
        // to its end, even if they arrive earlier. The crossfade is not included because it
        // changes no coefficients.
        const auto settled = ! isAnyRampMoving();

        for (int position = 0; position < numSamples;)
        {
            // Steps the ramps for the first sample of the run. It has to precede the cadence check
            // so that a redesign uses this sample's values.
            if (! settled)
                advanceBandRamps();

            checkCoefficientCadence();

            auto length = numSamples - position;

            // On a grid point the check reloads 8 and counts down to 7, so the run is 7 + 1 = 8
            // samples long and the next run starts on the next grid point. With 2 left after the
            // check, the run is 3 samples.
            if (! settled || coefficientsDirty)
                length = std::min (length, samplesUntilUpdate + 1);

            // The scratch buffers hold one run of this length, whatever the size of the host's
            // block.
            length = std::min (length, maxRunLength);

            // Ends the run on the crossfade's last sample so the cascades can be swapped before
            // the next one. While transitioning is true at least one step remains, so the length
            // cannot become 0 and stall the loop.
            if (transitioning)
                length = std::min (length, transitionRamp.remaining);

            // Accounts for the other samples of the run, since the first was handled above. The
            // countdown keeps its phase, so the grid does not shift with run or block sizes.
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
        // Sets the ramps and the current values together, because the designer reads the current
        // values and not the ramps.
        gainRamps[i].snap (b.gainDb);
        frequencyRamps[i].snap (std::log (b.frequencyHz));
        qRamps[i].snap (b.qScale);
        currentGains[i] = b.gainDb;
        currentFrequencies[i] = b.frequencyHz;
        currentQScales[i] = b.qScale;
    }

    // The activity and bypass ramps count as movement although they do not affect the design; they
    // just shorten the runs. The crossfade ramp is left out because process() limits the run by it
    // separately.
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
            // Comparing bit patterns makes the initial NaN differ from a real logarithm, so the
            // first call computes the exponential.
            if (std::bit_cast<std::uint32_t> (logFrequency) != std::bit_cast<std::uint32_t> (lastLogFrequencies[i]))
            {
                lastLogFrequencies[i] = logFrequency;
                lastExpFrequencies[i] = std::exp (logFrequency);
            }
            const auto frequency = lastExpFrequencies[i];

            // Has to run before the current values are overwritten below. A change found in
            // mid-run waits for the next grid point.
            if (differs (gain, currentGains[i]) || differs (frequency, currentFrequencies[i]) || differs (q, currentQScales[i]))
                coefficientsDirty = true;

            currentGains[i] = gain;
            currentFrequencies[i] = frequency;
            currentQScales[i] = q;
        }
    }

    // Called for the first sample of each run. At 0 the countdown is reloaded whether or not a
    // redesign is due, which keeps the grid regular.
    void checkCoefficientCadence() noexcept
    {
        if (samplesUntilUpdate <= 0)
        {
            samplesUntilUpdate = coefficientUpdateInterval;

            if (coefficientsDirty)
            {
                rebuildTopology (topologies[(size_t) activeTopology], currentMode);

                // During a crossfade both cascades are audible, so both must follow the band
                // glides, each in its own mode.
                if (transitioning)
                    rebuildTopology (topologies[(size_t) (1 - activeTopology)], transitionMode);

                coefficientsDirty = false;
            }
        }

        --samplesUntilUpdate;
    }

    // Filters one run in which the coefficients hold still, then mixes dry, current and incoming
    // signals sample by sample. The caller guarantees that length fits the scratch and does not
    // pass the end of a crossfade.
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
            // The cascades work in place, so each gets its own copy and dryRun stays intact for
            // the mix.
            std::copy (dryRun.begin(), dryRun.begin() + length, currentRun.begin());
            if (transitioning)
                std::copy (dryRun.begin(), dryRun.begin() + length, incomingRun.begin());

            // A count of 2 means no channel was skipped, so lanes 0 and 1 match channels 0 and 1
            // and no index is needed.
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
            // Stepped once per sample outside the channel loop; stepping per channel would halve
            // the glide times in stereo and give the two sides different gains.
            const auto activity = activityRamp.next();
            const auto active = bypassRamp.next();
            const auto fade = transitioning ? transitionRamp.next() : 0.0f;
            const auto wet = activity * active;

            for (int c = 0; c < io.count; ++c)
            {
                const auto x = dryRun[(size_t) i][c];
                auto y = currentRun[(size_t) i][c];

                // A linear crossfade: with 0.2 from the current cascade, 0.6 from the incoming one
                // and a fade of 0.25, y becomes 0.3.
                if (transitioning)
                    y += fade * (incomingRun[(size_t) i][c] - y);

                // A wet amount of 0 returns the dry sample. The two ramps multiply, so activity
                // 0.5 with bypass at 0.5 gives 0.25.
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

        // The ramps must still advance here, or a bypass glide or crossfade would stall while the
        // cascades are at rest.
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

        // Fixed for the whole crossfade, while pendingMode may change again in the meantime.
        transitionMode = pendingMode;

        // The new cascade starts from silence and fades in over the old one.
        auto& incomingTopology = topologies[(size_t) (1 - activeTopology)];
        incomingTopology.clearState();
        // Designs from the current ramp positions, so the new cascade joins a band glide in
        // progress at the same point as the old one.
        rebuildTopology (incomingTopology, transitionMode);

        // Set by hand because setTarget() would do nothing here after an earlier crossfade, which
        // leaves the target at 1 already.
        transitionRamp.current = 0.0f;
        transitionRamp.target = 1.0f;
        transitionRamp.remaining = transitionRamp.length;
        transitionRamp.step = 1.0f / (float) transitionRamp.length;
        transitioning = true;
    }

    void finishModeTransition() noexcept
    {
        // Swapping the index promotes the incoming cascade with its memory intact, so the sound
        // continues without a break. The old cascade keeps stale memory until the next transition
        // clears it.
        activeTopology = 1 - activeTopology;
        currentMode = transitionMode;
        transitioning = false;

        // A change requested during the crossfade runs as the next one.
        if (pendingMode != currentMode)
            startModeTransition();
    }

    void rebuildTopology (Topology& topology, MusicalEqMode mode) noexcept
    {
        // Each cascade owns its designer, so two modes designed in turn during a crossfade do not
        // overwrite each other's results.
        topology.setCoefficients (topology.designer.design (sampleRate, mode, currentGains, currentFrequencies, currentQScales));
    }

    //==============================================================================
    MusicalEqParameters parameters;
    double sampleRate = 44100.0;
    int numChannels = 2;
    int samplesUntilUpdate = 0;
    bool coefficientsDirty = false, transitioning = false, started = false;
    // Either 0 or 1; the other cascade is found as 1 - activeTopology.
    int activeTopology = 0;
    // The mode being heard, the mode last requested and the mode being faded in. They agree when
    // no change is waiting or running.
    MusicalEqMode currentMode = MusicalEqMode::NOBLE, pendingMode = MusicalEqMode::NOBLE, transitionMode = MusicalEqMode::NOBLE;

    std::array<Ramp, numBands> gainRamps, frequencyRamps, qRamps;
    Ramp activityRamp, bypassRamp, transitionRamp;

    // The band values at the latest ramp step, which are what the designer is given.
    std::array<float, 4> currentGains { 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, 4> currentFrequencies { defaultFrequencies };
    std::array<float, 4> currentQScales { 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<float, 4> lastLogFrequencies { NAN, NAN, NAN, NAN };
    std::array<float, 4> lastExpFrequencies {};

    std::array<Topology, 2> topologies;

    // Scratch for one run, in frames of two channels: the sanitised input and the two
    // cascades' outputs.
    std::array<Floats2, maxRunLength> dryRun {}, currentRun {}, incomingRun {};
};

//==============================================================================
MusicalEq::MusicalEq() : impl (std::make_unique<Impl>()) {}
MusicalEq::~MusicalEq() = default;
// A moved-from object has no Impl, and the methods below use the pointer unchecked, so it must be
// assigned a new value before further use.
MusicalEq::MusicalEq (MusicalEq&&) noexcept = default;
MusicalEq& MusicalEq::operator= (MusicalEq&&) noexcept = default;

// The maximum block size is not needed because process() splits blocks to fit its fixed scratch.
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

// Designs once and evaluates many points. The shorter span sets the count: with 512 frequencies
// and 500 responses, 500 are written, and surplus response entries keep their old values.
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
