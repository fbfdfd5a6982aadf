#include "dsp/HalfBandOversampler.h"

#include <algorithm>
#include <cstring>

namespace slvx4820::dsp
{
namespace
{

/** Four floats processed as one: SSE2 on every x86-64 CPU. */
using FourFloats = float __attribute__ ((vector_size (16)));

template <typename Lanes>
Lanes loadLanes (const float* source) noexcept
{
    Lanes lanes;
    std::memcpy (&lanes, source, sizeof (lanes));
    return lanes;
}

template <typename Lanes>
void storeLanes (float* destination, Lanes lanes) noexcept
{
    std::memcpy (destination, &lanes, sizeof (lanes));
}

/** The symmetric sums of `groups` groups of consecutive outputs at once (a group is one float
    or one vector of floats; several groups keep the adder busy). Each output is summed exactly
    as JUCE's stage does it, tap by tap from the outside in, so the result is the same float. */
template <typename Lanes, int groups>
void symmetricSumGroups (const float* window, int span, const std::vector<float>& taps, float* out) noexcept
{
    constexpr int width = static_cast<int> (sizeof (Lanes) / sizeof (float));
    Lanes sums[groups] {};

    for (int j = 0; j < static_cast<int> (taps.size()); ++j)
    {
        const auto tap = taps[(size_t) j];

        for (int g = 0; g < groups; ++g)
            sums[g] += (loadLanes<Lanes> (window + g * width + j) + loadLanes<Lanes> (window + g * width + span - j)) * tap;
    }

    for (int g = 0; g < groups; ++g)
        storeLanes (out + g * width, sums[g]);
}

/** out[i] = sum over j of (window[i + j] + window[i + span - j]) * taps[j], for i in 0..n-1:
    the half-band FIR's non-zero outer taps, whose window for output i starts at window[i]. */
void symmetricSums (const float* window, int span, const std::vector<float>& taps, float* out, int n) noexcept
{
    constexpr int width = 4;
    int i = 0;

    for (; i + 4 * width <= n; i += 4 * width)
        symmetricSumGroups<FourFloats, 4> (window + i, span, taps, out + i);

    for (; i + width <= n; i += width)
        symmetricSumGroups<FourFloats, 1> (window + i, span, taps, out + i);

    for (; i < n; ++i)
        symmetricSumGroups<float, 1> (window + i, span, taps, out + i);
}

/** Drops the oldest n samples of a history of `keep` samples followed by n new ones. */
void keepNewest (std::vector<float>& history, int keep, int n) noexcept
{
    std::memmove (history.data(), history.data() + n, sizeof (float) * (size_t) keep);
}

} // namespace

//==============================================================================
void HalfBandOversampler::HalfBandFilter::design (float normalisedTransitionWidth, float stopbandAmplitudeDb)
{
    const auto designed = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (
        normalisedTransitionWidth, stopbandAmplitudeDb);
    const auto* coefficients = designed->getRawCoefficients();

    order = static_cast<int> (designed->getFilterOrder());
    span = (order + 1) / 2;
    // Every other coefficient is zero, and the centre one is 0.5; the odd outputs of the
    // up-sampler and the odd phase of the down-sampler rely on both.
    jassert (order % 4 == 2 && coefficients[span] == 0.5f);

    outerTaps.clear();

    for (int k = 0; k < span; k += 2)
        outerTaps.push_back (coefficients[k]);

    centreTap = coefficients[span];
}

void HalfBandOversampler::prepare (int numChannels, int maximumBlockSize)
{
    // JUCE's maximum-quality settings for a first 2x stage: transition widths 0.10 and 0.12
    // halved, stop bands -90 and -75 dB.
    upFilter.design (0.10f * 0.5f, -90.0f);
    downFilter.design (0.12f * 0.5f, -75.0f);

    // A whole-sample latency needs no fractional delay after the down-sampler (JUCE adds
    // one otherwise); these designs have one.
    jassert ((upFilter.order + downFilter.order) % 4 == 0);
    latencySamples = (upFilter.order + downFilter.order) / 4;
    oddPhaseDelay = (downFilter.order + 1) / 4 + 1;

    maximumBlock = std::max (1, maximumBlockSize);
    const auto block = static_cast<size_t> (maximumBlock);
    channelStates.resize (static_cast<size_t> (std::max (1, numChannels)));
    oversampledPointers.resize (channelStates.size());

    for (size_t c = 0; c < channelStates.size(); ++c)
    {
        auto& state = channelStates[c];
        state.upHistory.assign (static_cast<size_t> (upFilter.span) + block, 0.0f);
        state.downEvenHistory.assign (static_cast<size_t> (downFilter.span) + block, 0.0f);
        state.downOddHistory.assign (static_cast<size_t> (oddPhaseDelay) + block, 0.0f);
        state.oversampled.assign (2 * block, 0.0f);
        oversampledPointers[c] = state.oversampled.data();
    }

    scratch.assign (block, 0.0f);
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& state : channelStates)
        for (auto* history : { &state.upHistory, &state.downEvenHistory, &state.downOddHistory, &state.oversampled })
            std::fill (history->begin(), history->end(), 0.0f);
}

//==============================================================================
juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    if (channelStates.empty())
        return {};

    jassert (static_cast<int> (input.getNumSamples()) <= maximumBlock);
    const auto n = std::min (static_cast<int> (input.getNumSamples()), maximumBlock);
    const auto numChannels = std::min (input.getNumChannels(), channelStates.size());
    const auto span = upFilter.span;

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto& state = channelStates[c];
        auto* history = state.upHistory.data();
        const auto* samples = input.getChannelPointer (c);

        for (int i = 0; i < n; ++i)
            history[span + i] = 2.0f * samples[i];

        symmetricSums (history, span, upFilter.outerTaps, scratch.data(), n);

        // The odd outputs are the centre tap alone, on the sample half a window back.
        const auto* centre = history + (span + 1) / 2;
        auto* oversampled = state.oversampled.data();

        for (int i = 0; i < n; ++i)
        {
            oversampled[2 * i] = scratch[(size_t) i];
            oversampled[2 * i + 1] = centre[i] * upFilter.centreTap;
        }

        keepNewest (state.upHistory, span, n);
    }

    return { oversampledPointers.data(), channelStates.size(), static_cast<size_t> (2 * n) };
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    jassert (static_cast<int> (output.getNumSamples()) <= maximumBlock);
    const auto n = std::min (static_cast<int> (output.getNumSamples()), maximumBlock);
    const auto numChannels = std::min (output.getNumChannels(), channelStates.size());
    const auto span = downFilter.span;

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto& state = channelStates[c];
        auto* even = state.downEvenHistory.data();
        auto* odd = state.downOddHistory.data();
        const auto* oversampled = state.oversampled.data();

        for (int i = 0; i < n; ++i)
        {
            even[span + i] = oversampled[2 * i];
            odd[oddPhaseDelay + i] = oversampled[2 * i + 1];
        }

        auto* samples = output.getChannelPointer (c);
        symmetricSums (even, span, downFilter.outerTaps, samples, n);

        // The odd phase only meets the centre tap, added after the outer taps as in JUCE's stage.
        for (int i = 0; i < n; ++i)
            samples[i] += odd[i] * downFilter.centreTap;

        keepNewest (state.downEvenHistory, span, n);
        keepNewest (state.downOddHistory, oddPhaseDelay, n);
    }
}

} // namespace slvx4820::dsp
