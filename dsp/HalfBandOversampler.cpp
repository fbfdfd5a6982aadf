#include "dsp/HalfBandOversampler.h"

#include "dsp/FloatLanes.h"

#include <algorithm>
#include <cstring>

namespace slvx4820::dsp
{
namespace
{

/** The symmetric sums of `groups` groups of consecutive outputs at once (a group is one float
    or one vector of floats; several groups keep the adder busy). Each output is summed exactly
    as JUCE's stage does it, tap by tap from the outside in, so the result is the same float.
    Vectors only live inside (no vector arguments or results), so the body compiles for
    whichever instruction set its caller is built for. */
template <typename Lanes, int groups>
[[gnu::always_inline]] inline void symmetricSumGroups (const float* window, int span, const float* taps, int numTaps,
                                                       float* out) noexcept
{
    constexpr int width = static_cast<int> (sizeof (Lanes) / sizeof (float));
    Lanes sums[groups] {};

    for (int j = 0; j < numTaps; ++j)
    {
        for (int g = 0; g < groups; ++g)
        {
            Lanes older, newer;
            std::memcpy (&older, window + g * width + j, sizeof (Lanes));
            std::memcpy (&newer, window + g * width + span - j, sizeof (Lanes));
            sums[g] += (older + newer) * taps[j];
        }
    }

    for (int g = 0; g < groups; ++g)
        std::memcpy (out + g * width, &sums[g], sizeof (Lanes));
}

/** out[i] = sum over j of (window[i + j] + window[i + span - j]) * taps[j], for i in 0..n-1:
    the half-band FIR's non-zero outer taps, whose window for output i starts at window[i]. */
template <typename Lanes>
[[gnu::always_inline]] inline void symmetricSumsWith (const float* window, int span, const float* taps, int numTaps,
                                                      float* out, int n) noexcept
{
    constexpr int width = static_cast<int> (sizeof (Lanes) / sizeof (float));
    constexpr int narrowWidth = static_cast<int> (sizeof (lanes::Floats) / sizeof (float));
    int i = 0;

    for (; i + 4 * width <= n; i += 4 * width)
        symmetricSumGroups<Lanes, 4> (window + i, span, taps, numTaps, out + i);

    for (; i + width <= n; i += width)
        symmetricSumGroups<Lanes, 1> (window + i, span, taps, numTaps, out + i);

    // The rest of a short block, four at a time while it lasts.
    for (; i + narrowWidth <= n; i += narrowWidth)
        symmetricSumGroups<lanes::Floats, 1> (window + i, span, taps, numTaps, out + i);

    for (; i < n; ++i)
        symmetricSumGroups<float, 1> (window + i, span, taps, numTaps, out + i);
}

} // namespace

//==============================================================================
namespace halfband
{
void symmetricSumsSse2 (const float* window, int span, const float* taps, int numTaps, float* out, int n) noexcept
{
    symmetricSumsWith<lanes::Floats> (window, span, taps, numTaps, out, n);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target ("avx")]] void symmetricSumsAvx (const float* window, int span, const float* taps, int numTaps, float* out,
                                               int n) noexcept
{
    symmetricSumsWith<lanes::Floats8> (window, span, taps, numTaps, out, n);
}

bool cpuHasAvx() noexcept { return __builtin_cpu_supports ("avx"); }
#else
// Other processors have no AVX; their four-float vectors are their own (e.g. NEON).
void symmetricSumsAvx (const float* window, int span, const float* taps, int numTaps, float* out, int n) noexcept
{
    symmetricSumsSse2 (window, span, taps, numTaps, out, n);
}

bool cpuHasAvx() noexcept { return false; }
#endif
} // namespace halfband

//==============================================================================
void HalfBandOversampler::History::prepare (int keepSamples, int maximumBlockSize)
{
    // Room for several short blocks, so that blocks of a few samples rarely move the history.
    constexpr int minimumRoom = 512;
    keep = keepSamples;
    samples.assign (static_cast<size_t> (keep + std::max (maximumBlockSize, minimumRoom)), 0.0f);
    start = 0;
}

void HalfBandOversampler::History::reset() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    start = 0;
}

float* HalfBandOversampler::History::windowFor (int numNew) noexcept
{
    if (start + keep + numNew > static_cast<int> (samples.size()))
    {
        std::memmove (samples.data(), samples.data() + start, sizeof (float) * (size_t) keep);
        start = 0;
    }

    return samples.data() + start;
}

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

    // The widest kernel this CPU runs; both give the same floats.
    symmetricSums = halfband::cpuHasAvx() ? halfband::symmetricSumsAvx : halfband::symmetricSumsSse2;
    maximumBlock = std::max (1, maximumBlockSize);
    const auto block = static_cast<size_t> (maximumBlock);
    channelStates.resize (static_cast<size_t> (std::max (1, numChannels)));
    oversampledPointers.resize (channelStates.size());

    for (size_t c = 0; c < channelStates.size(); ++c)
    {
        auto& state = channelStates[c];
        state.up.prepare (upFilter.span, maximumBlock);
        state.downEven.prepare (downFilter.span, maximumBlock);
        state.downOdd.prepare (oddPhaseDelay, maximumBlock);
        state.oversampled.assign (2 * block, 0.0f);
        oversampledPointers[c] = state.oversampled.data();
    }

    scratch.assign (block, 0.0f);
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& state : channelStates)
    {
        for (auto* history : { &state.up, &state.downEven, &state.downOdd })
            history->reset();

        std::fill (state.oversampled.begin(), state.oversampled.end(), 0.0f);
    }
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
        auto* history = state.up.windowFor (n);
        const auto* samples = input.getChannelPointer (c);

        for (int i = 0; i < n; ++i)
            history[span + i] = 2.0f * samples[i];

        symmetricSums (history, span, upFilter.outerTaps.data(), static_cast<int> (upFilter.outerTaps.size()), scratch.data(), n);

        // The odd outputs are the centre tap alone, on the sample half a window back.
        const auto* centre = history + (span + 1) / 2;
        auto* oversampled = state.oversampled.data();

        for (int i = 0; i < n; ++i)
        {
            oversampled[2 * i] = scratch[(size_t) i];
            oversampled[2 * i + 1] = centre[i] * upFilter.centreTap;
        }

        state.up.advance (n);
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
        auto* even = state.downEven.windowFor (n);
        auto* odd = state.downOdd.windowFor (n);
        const auto* oversampled = state.oversampled.data();

        for (int i = 0; i < n; ++i)
        {
            even[span + i] = oversampled[2 * i];
            odd[oddPhaseDelay + i] = oversampled[2 * i + 1];
        }

        auto* samples = output.getChannelPointer (c);
        symmetricSums (even, span, downFilter.outerTaps.data(), static_cast<int> (downFilter.outerTaps.size()), samples, n);

        // The odd phase only meets the centre tap, added after the outer taps as in JUCE's stage.
        for (int i = 0; i < n; ++i)
            samples[i] += odd[i] * downFilter.centreTap;

        state.downEven.advance (n);
        state.downOdd.advance (n);
    }
}

} // namespace slvx4820::dsp
