#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <limits>

namespace slvx4820::dsp
{

//==============================================================================
/** Settings of the gate/expander, filled by the owner once per chunk.
    GateExpander::setParameters() replaces non-finite values and clamps each field to the
    range given here.
*/
struct GateExpanderParameters
{
    int expanderMode = 1;        ///< non-zero = soft-knee expander, 0 = hard gate
    float thresholdDb = -40.0f;  ///< detector threshold in dB, -80..0
    float rangeDb = 24.0f;       ///< largest attenuation in dB, 0..80
    float attackMs = 1.0f;       ///< opening time constant in ms, 0.01..100
    float holdMs = 50.0f;        ///< hold after the level falls below the close threshold, ms, 0..500
    float releaseMs = 150.0f;    ///< closing time constant in ms, 5..1000
    float scHpfHz = 0.0f;        ///< sidechain high-pass in Hz, 0 = off, else 20..1000
    float scLpfHz = 0.0f;        ///< sidechain low-pass in Hz, 0 = off, else 1000..20000
    bool bypass = true;          ///< bypassed (the change is faded over 10 ms)
};

//==============================================================================
/** Downward expander ("EXPAND") or hard gate with hysteresis and hold ("GATE").

    Both characters are keyed by the module's own input after optional sidechain filters,
    use one stereo-linked detector and share one opening envelope, so switching character
    continues from where the other left off. Attenuation never exceeds the range. No latency.
*/
class GateExpander
{
public:
    //==============================================================================
    /** Prepares for playback and clears the detector and envelope.

        @param sampleRate    sample rate in Hz; below 8000 or non-finite counts as 44100
        @param maxBlockSize  unused: the module processes any block size
        @param numChannels   channels to process, limited to 1..2
    */
    void prepare (double sampleRate, int maxBlockSize, int numChannels) noexcept;

    /** Clears the detector, envelope, hold and sidechain filter memories and the meter;
        the next setParameters() applies its settings without a glide.
    */
    void reset() noexcept;

    /** Takes new settings. Threshold, range and bypass glide (20, 20 and 10 ms); time
        constants and sidechain filters change at once. Out-of-range values are clamped,
        non-finite ones replaced by the defaults (sidechain filters: off).
    */
    void setParameters (const GateExpanderParameters& newParameters) noexcept;

    /** Processes the buffer's channels in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Processes the channels in place.

        @param channels     channel pointers; a null array or null channel is skipped
        @param numChannels  channels in the array; only the first min(prepared, given) are
                            processed
        @param numSamples   samples per channel; 0 or less does nothing

        Non-finite input samples are read (and written) as 0.
    */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Largest attenuation during the last process() call in dB, 0 or positive.
        Safe to call from any thread.
    */
    float getGainReductionDb() const noexcept;

private:
    //==============================================================================
    /** Butterworth second-order section (transposed direct form II) for the key path. */
    struct HighPass
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        void reset() noexcept;
        void setCutoff (double sampleRate, float hz) noexcept;
        void setLowpassCutoff (double sampleRate, float hz) noexcept;
        float process (float x) noexcept;
    };

    /** Per-sample linear ramp. */
    struct LinearRamp
    {
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        int remaining = 0;
        int length = 1;

        void prepare (double sampleRate, double seconds) noexcept;
        void reset (float value) noexcept;
        void setTarget (float value) noexcept;
        void jumpToTarget() noexcept;
        float next() noexcept;
    };

    enum State
    {
        closed = 0,
        attack = 1,
        open = 2,
        hold = 3,
        release = 4
    };

    static float sanitise (float value, float fallback, float minimum, float maximum) noexcept;
    static float gainToDb (float gain) noexcept;

    void updateTimeConstants() noexcept;
    void updateSidechainFilter() noexcept;
    void updateSidechainLowpassFilter() noexcept;
    void processGateEnvelope (float levelDb, float thresholdDb) noexcept;
    float processExpanderEnvelope (float levelDb, float thresholdDb, float rangeDb) noexcept;
    float floorGainForRange (float rangeDb) noexcept;
    static float gainFor (float floorGain, float opening, float active) noexcept;
    float nextGain (bool restsOpen, bool expander, float clearlyAbove) noexcept;
    bool envelopesRestOpen (bool expander) const noexcept;
    float clearlyAboveLevelFor (float thresholdDb) noexcept;

    //==============================================================================
    GateExpanderParameters parameters;
    double sampleRate = 44100.0;
    int numChannels = 2;

    std::array<HighPass, 2> sidechainHighPass {};
    bool sidechainHighPassActive = false;
    bool started = false;
    float lastHpfHz = 0.0f;

    std::array<HighPass, 2> sidechainLowPass {};
    bool sidechainLowPassActive = false;
    float lastLpfHz = 0.0f;

    LinearRamp thresholdRamp, rangeRamp, activeRamp;

    int state = closed;
    float envelope = 0.0f;
    float detector = 0.0f;
    float detectorAttackCoefficient = 1.0f, detectorReleaseCoefficient = 1.0f;
    float attackCoefficient = 1.0f, releaseCoefficient = 1.0f;
    int holdSamples = 0;
    int holdCounter = 0;
    float lastAttackMs = -1.0f, lastHoldMs = -1.0f, lastReleaseMs = -1.0f;

    // The range changes only during a glide, so its floor gain is cached rather than
    // recomputed with an exponential on every sample.
    float cachedFloorRangeDb = 0.0f, cachedFloorGain = 1.0f;

    // The linear detector level above which both envelopes act as for any level 3 dB or more
    // over the threshold, for the threshold it was worked out for.
    float clearlyAboveThresholdDb = std::numeric_limits<float>::quiet_NaN();
    float clearlyAboveLevel = std::numeric_limits<float>::infinity();

    std::atomic<float> gainReductionDb { 0.0f };
};

} // namespace slvx4820::dsp
