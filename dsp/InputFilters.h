#pragma once

#include <array>

namespace slvx4820::dsp
{

//==============================================================================
/** The switchable input high-pass and low-pass pair at the head of the chain.

    Each side is off at 0 Hz, otherwise a second-order section (12 dB/oct) or that section
    plus a first-order section (18 dB/oct). Switching, moving a frequency and changing the
    slope all glide, so nothing clicks. The class has no prepare or reset of its own: the
    owner calls prepareInputFilters() and resetInputFilters() below.

    Second-order coefficients and all filter states are double precision: in single precision
    a 20 Hz high-pass at 384 kHz lands several Hz off its setting with the wrong Q.
*/
class InputFilters
{
public:
    //==============================================================================
    /** Sets new targets for the next process() call.

        @param hpfHz    high-pass frequency in Hz; 0, negative or non-finite switches it off,
                        otherwise limited to 20..400 Hz
        @param lpfHz    low-pass frequency in Hz; 0, negative or non-finite switches it off,
                        otherwise limited to 3000..20000 Hz
        @param slope18  true for 18 dB/oct, false for 12 dB/oct

        Until the first process() after preparation or reset, every glide jumps to its target.
    */
    void setParameters (float hpfHz, float lpfHz, bool slope18) noexcept;

    /** Filters the channels in place.

        @param channels     channel pointers; a null array or null channel is skipped
        @param numChannels  channels in the array; only the first min(prepared, given) are
                            filtered, the rest pass untouched
        @param numSamples   samples per channel, any count; 0 or less does nothing

        With both filters off and their fades finished the samples are not touched at all.
        A non-finite input sample is read as 0.
    */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Magnitude of the settled filter pair at one frequency, in dB (floor -240 dB).

        Uses the same limits and the same coefficient design as the audio path, so the drawn
        curve is the response the audio gets once the glides have settled (12 or 18 dB/oct
        only, never the morph between them).

        @param hpfHz        high-pass frequency in Hz, 0 = off
        @param lpfHz        low-pass frequency in Hz, 0 = off
        @param slope18      true for 18 dB/oct
        @param sampleRate   sample rate in Hz; below 8000 or non-finite counts as 48000
        @param frequencyHz  the frequency to evaluate, limited to 5 Hz..0.49 x sampleRate
    */
    static float evaluateResponseDb (float hpfHz, float lpfHz, bool slope18,
                                     double sampleRate, float frequencyHz) noexcept;

private:
    //==============================================================================
    /** A linear ramp that advances by whole control blocks. */
    struct Ramp
    {
        float current = 0.0f;
        float target = 0.0f;
        int remaining = 0;
        float step = 0.0f;
        int length = 0;

        void setTarget (float newTarget) noexcept;
        void jumpToTarget() noexcept;
        void jumpTo (float value) noexcept;
        void advance (int numSamples) noexcept;
    };

    /** One second-order section, normalised so that a0 = 1. */
    struct SectionCoefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    struct ChannelState
    {
        double highPassS1 = 0.0, highPassS2 = 0.0;
        double lowPassS1 = 0.0, lowPassS2 = 0.0;
        double highPassOnePole = 0.0;
        double lowPassOnePole = 0.0;
    };

    struct Design
    {
        SectionCoefficients section;
        double onePole = 0.0;
    };

    /** Everything that holds still for one control block. */
    struct BlockSettings
    {
        SectionCoefficients highPass, lowPass;
        double highPassOnePole = 0.0, highPassOnePoleKeep = 1.0;
        double lowPassOnePole = 0.0, lowPassOnePoleKeep = 1.0;
        double slopeMix = 0.0, highPassMix = 0.0, lowPassMix = 0.0;
    };

    static constexpr int controlBlockSize = 32;

    static float highPassLogHz (float hz) noexcept;
    static float lowPassLogHz (float hz) noexcept;
    static float qForSlope (float slopeMix) noexcept;
    static double designOmega (double frequencyHz, double sampleRate) noexcept;
    static Design designSide (bool highPass, float frequencyHz, float q, double sampleRate) noexcept;

    void rebuildIfNeeded (float hpfHz, float lpfHz, float q) noexcept;
    void clearFilterMemories() noexcept;
    void processControlBlock (float* const* channels, int numChannels, int start, int length) noexcept;
    static float processSample (ChannelState& state, float input, const BlockSettings& settings) noexcept;
    static void clearNonFiniteStates (ChannelState& state) noexcept;

    friend void prepareInputFilters (InputFilters&, double, int) noexcept;
    friend void resetInputFilters (InputFilters&) noexcept;

    //==============================================================================
    bool started = false;
    double sampleRate = 48000.0;
    int numChannels = 2;
    bool hpfEnabled = false;
    bool lpfEnabled = false;
    bool idle = true;

    Ramp hpfMix, lpfMix, slopeMix, hpfLogHz, lpfLogHz;

    SectionCoefficients hpfCoefficients, lpfCoefficients;
    double hpfOnePole = 0.0;
    double lpfOnePole = 0.0;
    float lastHpfHz = -1.0f, lastLpfHz = -1.0f, lastQ = -1.0f;

    std::array<ChannelState, 2> channelState {};
};

//==============================================================================
/** Prepares the input filters for playback; the owner calls this from its own prepare.

    Sets the design rate and the channel count, sets the glide lengths (10 ms for the wet
    amounts and the slope, 20 ms for the frequencies), parks the glides at off / 12 dB/oct /
    80 Hz / 8000 Hz, and clears every memory, so the next setParameters() jumps straight to
    the settings and the next process() designs fresh coefficients.

    @param sampleRate   sample rate in Hz; below 8000 or non-finite counts as 48000
    @param numChannels  channels with their own filter state, limited to 1..2
*/
void prepareInputFilters (InputFilters& filters, double sampleRate, int numChannels) noexcept;

/** Resets the input filters when the owner releases its resources.

    Clears the filter memories and forces a redesign; the next setParameters() jumps to its
    targets without a glide. Glide values and lengths are kept.
*/
void resetInputFilters (InputFilters& filters) noexcept;

} // namespace slvx4820::dsp
