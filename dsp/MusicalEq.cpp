#include "dsp/MusicalEq.h"

#include "dsp/MusicalEqDesign.h"
#include "dsp/MusicalEqDesigner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace slvx4820::dsp
{

using namespace musicalEqDesign;

namespace
{
    constexpr int numBands = 4;
    constexpr int maxChannels = 2;
    constexpr int coefficientUpdateInterval = 8;
    constexpr float silentGainDb = 1.0e-7f;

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

    /** One second-order section in transposed direct form II, double precision inside. */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;

        void setCoefficients (const BiquadCoefficients& c) noexcept
        {
            b0 = c.b0;
            b1 = c.b1;
            b2 = c.b2;
            a1 = c.a1;
            a2 = c.a2;
        }

        void clearState() noexcept { s1 = s2 = 0.0; }

        float process (float input) noexcept
        {
            if (! std::isfinite (input))
            {
                clearState();
                return 0.0f;
            }

            const auto x = static_cast<double> (input);
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;

            // A state that blew up must not keep ringing: clear it and output silence.
            if (! (std::abs (y) <= std::numeric_limits<float>::max()) || ! std::isfinite (s1) || ! std::isfinite (s2))
            {
                clearState();
                return 0.0f;
            }

            return static_cast<float> (y);
        }
    };

    struct BandStage
    {
        // main, skirt, correction, companion A, companion B
        std::array<Section, 5> sections;
        std::array<bool, 4> companionEnabled {};
    };

    struct ChannelPath
    {
        std::array<BandStage, numBands> bands;
        std::array<Section, 2> extras;
        bool extrasEnabled = false;

        float process (float x) noexcept
        {
            for (auto& band : bands)
            {
                x = band.sections[0].process (x);

                for (size_t kind = 0; kind < 4; ++kind)
                    if (band.companionEnabled[kind])
                        x = band.sections[kind + 1].process (x);
            }

            if (extrasEnabled)
                for (auto& section : extras)
                    x = section.process (x);

            return x;
        }

        void clearState() noexcept
        {
            for (auto& band : bands)
                for (auto& section : band.sections)
                    section.clearState();

            for (auto& section : extras)
                section.clearState();
        }
    };

    struct Topology
    {
        std::array<ChannelPath, maxChannels> paths;
        MusicalEqDesigner designer;

        void clearState() noexcept
        {
            for (auto& path : paths)
                path.clearState();
        }
    };

    //==============================================================================
    void prepare (double newSampleRate, int channels) noexcept
    {
        sampleRate = std::isfinite (newSampleRate) && newSampleRate >= 8000.0 ? newSampleRate : 44100.0;
        numChannels = std::clamp (channels, 1, maxChannels);

        const auto samples = [this] (double seconds) { return std::max (1, (int) std::lround (seconds * sampleRate)); };
        for (int i = 0; i < numBands; ++i)
        {
            gainRamps[(size_t) i].length = samples (0.04);
            qRamps[(size_t) i].length = samples (0.04);
            frequencyRamps[(size_t) i].length = samples (0.02);
        }
        activityRamp.length = samples (0.04);
        transitionRamp.length = samples (0.02);
        bypassRamp.length = samples (0.01);

        for (int i = 0; i < numBands; ++i)
        {
            auto& band = parameters.bands[(size_t) i];
            const auto b = sanitiseBand (i, band);
            band = { b.gainDb, b.frequencyHz, b.qScale };
            snapBand (i, b);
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
                snapBand (i, b);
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

    void process (float* const* channels, int numChannelsToProcess, int numSamples) noexcept
    {
        if (channels == nullptr || numChannelsToProcess <= 0 || numSamples <= 0)
            return;

        juce::ScopedNoDenormals noDenormals;
        const auto channelsToProcess = std::min (numChannels, numChannelsToProcess);

        if (! transitioning && pendingMode != currentMode)
            startModeTransition();

        started = true;

        const auto settled = ! isAnyRampMoving();

        for (int n = 0; n < numSamples; ++n)
        {
            if (! settled)
                advanceBandRamps();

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

            const auto activity = activityRamp.next();
            const auto active = bypassRamp.next();
            const auto fade = transitioning ? transitionRamp.next() : 0.0f;
            const auto wet = activity * active;

            auto& current = topologies[(size_t) activeTopology];
            auto& next = topologies[(size_t) (1 - activeTopology)];

            for (int ch = 0; ch < channelsToProcess; ++ch)
            {
                auto* samples = channels[ch];

                if (samples == nullptr)
                    continue;

                const auto x = std::isfinite (samples[n]) ? samples[n] : 0.0f;
                auto y = current.paths[(size_t) ch].process (x);

                if (transitioning)
                    y += fade * (next.paths[(size_t) ch].process (x) - y);

                const auto out = x + wet * (y - x);
                samples[n] = std::isfinite (out) ? out : 0.0f;
            }

            if (transitioning && ! transitionRamp.isMoving())
                finishModeTransition();
        }
    }

    //==============================================================================
    void snapBand (int band, const SanitisedBand& b) noexcept
    {
        const auto i = (size_t) band;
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
            const auto frequency = std::exp (frequencyRamps[i].next());
            const auto q = qRamps[i].next();

            if (differs (gain, currentGains[i]) || differs (frequency, currentFrequencies[i]) || differs (q, currentQScales[i]))
                coefficientsDirty = true;

            currentGains[i] = gain;
            currentFrequencies[i] = frequency;
            currentQScales[i] = q;
        }
    }

    void startModeTransition() noexcept
    {
        if (transitioning || pendingMode == currentMode)
            return;

        transitionMode = pendingMode;

        // The new cascade starts from silence and fades in over the old one.
        auto& incoming = topologies[(size_t) (1 - activeTopology)];
        incoming.clearState();
        rebuildTopology (incoming, transitionMode);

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
        const auto& set = topology.designer.design (sampleRate, mode, currentGains, currentFrequencies, currentQScales);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& path = topology.paths[(size_t) ch];

            for (size_t band = 0; band < 4; ++band)
            {
                auto& stage = path.bands[band];

                for (size_t kind = 0; kind < 5; ++kind)
                    stage.sections[kind].setCoefficients (set.sections[mainSection + 4 * kind + band]);

                stage.companionEnabled = set.companionEnabled;
            }

            path.extras[0].setCoefficients (set.sections[foundationPhaseSection]);
            path.extras[1].setCoefficients (set.sections[bodyPhaseSection]);
            path.extrasEnabled = set.extrasEnabled;
        }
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

    std::array<Topology, 2> topologies;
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
