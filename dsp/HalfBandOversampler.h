#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace slvx4820::dsp
{

//==============================================================================
namespace halfband
{
    /** The half-band filters' kernel: out[i] = the sum over j < numTaps of
        (window[i + j] + window[i + span - j]) * taps[j], added up in increasing j, for i in
        0..n-1. Every version gives the same floats; the AVX one may only run where cpuHasAvx().
    */
    void symmetricSumsSse2 (const float* window, int span, const float* taps, int numTaps, float* out, int n) noexcept;
    void symmetricSumsAvx (const float* window, int span, const float* taps, int numTaps, float* out, int n) noexcept;
    bool cpuHasAvx() noexcept;
} // namespace halfband

//==============================================================================
/**
    A 2x oversampler with the half-band filters of JUCE's maximum-quality equiripple FIR stage
    (juce::dsp::Oversampling with one filterHalfBandFIREquiripple stage): the same coefficients,
    summed in the same order, so it gives the same samples and the same latency.

    JUCE's stage shifts its whole filter state by one step for every sample. This one appends
    each block to a history, so every output is a sum over a contiguous window that several
    outputs can compute side by side, and moves the history only when its room runs out.

    Like JUCE's, processSamplesUp returns a block of all prepared channels, of which the first
    input channels hold new samples; the caller may rewrite it in place before processSamplesDown
    reads it back. prepare allocates; nothing else does.
*/
class HalfBandOversampler
{
public:
    //==============================================================================
    /** Designs the filters and sizes every buffer, then resets. May be called again (not
        during processing).

        @param numChannels       channels (at least 1)
        @param maximumBlockSize  the most base-rate samples per call (at least 1)
    */
    void prepare (int numChannels, int maximumBlockSize);

    /** Clears the filter histories. */
    void reset() noexcept;

    /** The delay of an up- and down-sampling round trip in base-rate samples (0 before prepare). */
    int getLatencySamples() const noexcept { return latencySamples; }

    //==============================================================================
    /** Up-samples the input's channels (at most the prepared count, at most the prepared
        maximum of samples) and returns the oversampled block: all prepared channels, twice
        the input's samples. Nothing happens before prepare (an empty block is returned).
    */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Down-samples the oversampled block into the output's channels and samples. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

private:
    //==============================================================================
    /** One half-band filter, kept as what the symmetric sums need. */
    struct HalfBandFilter
    {
        void design (float normalisedTransitionWidth, float stopbandAmplitudeDb);

        /** The outer taps: coefficient 2j for each j with 2j below the centre. */
        std::vector<float> outerTaps;
        /** The centre coefficient (0.5) and its index, which is also the span of the window. */
        float centreTap = 0.0f;
        int span = 0;
        int order = 0;
    };

    /** The last `keep` samples of a stream, followed by room for new ones. Blocks are appended;
        only when the room runs out are the last `keep` samples moved back to the front. */
    struct History
    {
        void prepare (int keepSamples, int maximumBlockSize);
        void reset() noexcept;

        /** Makes room for numNew samples and returns their window: `keep` samples of history,
            then the place of the new ones. */
        float* windowFor (int numNew) noexcept;

        /** The numNew samples written into the window become history. */
        void advance (int numNew) noexcept { start += numNew; }

        std::vector<float> samples;
        int keep = 0, start = 0;
    };

    struct ChannelState
    {
        History up, downEven, downOdd;
        std::vector<float> oversampled;
    };

    //==============================================================================
    HalfBandFilter upFilter, downFilter;
    /** The filter kernel for this CPU (chosen by prepare). */
    void (*symmetricSums) (const float*, int, const float*, int, float*, int) noexcept = nullptr;
    std::vector<ChannelState> channelStates;
    std::vector<float*> oversampledPointers;
    std::vector<float> scratch;
    int maximumBlock = 0;
    int latencySamples = 0;
    /** Down-sampling delays the odd phase by this many base-rate samples. */
    int oddPhaseDelay = 0;
};

} // namespace slvx4820::dsp
