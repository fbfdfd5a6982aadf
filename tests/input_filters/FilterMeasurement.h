#pragma once

#include "dsp/InputFilters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace selvane::test
{

/** Settings of the input filters as the owner passes them. */
struct FilterSettings
{
    float hpfHz = 0.0f;
    float lpfHz = 0.0f;
    bool slope18 = false;
};

/** Runs the channel through the filters in host-sized blocks, setting the parameters before
    every block as the owner does.
*/
inline void processInBlocks (slvx4820::dsp::InputFilters& filters, const FilterSettings& settings,
                             std::vector<float>& samples, int blockSize = 512)
{
    for (size_t start = 0; start < samples.size(); start += (size_t) blockSize)
    {
        const auto length = std::min ((size_t) blockSize, samples.size() - start);
        float* channel = samples.data() + start;
        filters.setParameters (settings.hpfHz, settings.lpfHz, settings.slope18);
        filters.process (&channel, 1, (int) length);
    }
}

/** Processes silence for the given time so that every glide reaches its target. */
inline void settle (slvx4820::dsp::InputFilters& filters, const FilterSettings& settings,
                    double sampleRate, double seconds = 0.03)
{
    std::vector<float> silence ((size_t) std::ceil (sampleRate * seconds), 0.0f);
    processInBlocks (filters, settings, silence);
}

/** The filters' response to a unit impulse, numSamples long. */
inline std::vector<float> impulseResponse (slvx4820::dsp::InputFilters& filters,
                                           const FilterSettings& settings, size_t numSamples)
{
    std::vector<float> samples (numSamples, 0.0f);
    samples[0] = 1.0f;
    processInBlocks (filters, settings, samples);
    return samples;
}

/** Magnitude in dB of the discrete-time Fourier transform of a (decayed) impulse response,
    evaluated in double at one frequency.
*/
inline double magnitudeDb (const std::vector<float>& impulse, double frequencyHz, double sampleRate)
{
    const auto omega = 2.0 * M_PI * frequencyHz / sampleRate;
    const auto rotation = std::polar (1.0, -omega);
    std::complex<double> sum;
    std::complex<double> phasor { 1.0, 0.0 };

    for (size_t n = 0; n < impulse.size(); ++n)
    {
        // Re-anchor now and then so the rotating phasor does not drift.
        if (n % 4096 == 0)
            phasor = std::polar (1.0, -omega * (double) n);

        sum += (double) impulse[n] * phasor;
        phasor *= rotation;
    }

    return 20.0 * std::log10 (std::max (std::abs (sum), 1.0e-15));
}

} // namespace selvane::test
