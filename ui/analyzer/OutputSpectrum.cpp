/*
 * Turns audio frames into smoothed dB levels per frequency bin: each channel used is windowed and
 * transformed, the channel powers are averaged, and the bins move part of the way to their new
 * levels. smoothedDb and sampleRate carry over between calls, and the return value tells whether a
 * level moved noticeably.
 */
#include "ui/analyzer/OutputSpectrum.h"

#include "ui/analyzer/EqCurveMaths.h"

#include <algorithm>
#include <cmath>

namespace slvx4820::ui
{

OutputSpectrum::OutputSpectrum()
{
    // The symmetric Hann window (divisor N - 1), computed in double and stored as float.
    double sum = 0.0;

    for (int i = 0; i < fftSize; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (fftSize - 1));
        window[(size_t) i] = (float) w;
        sum += w;
    }

    // A sine of amplitude 1 centred on a bin gives a magnitude of sum / 2, so this factor makes it
    // read 1, or 0 dB.
    windowScale = (float) (2.0 / sum);
    resetLevels();
}

void OutputSpectrum::resetLevels() noexcept
{
    smoothedDb.fill (floorDb);
}

bool OutputSpectrum::processFrame (const SLVX4820AudioProcessor::AnalyzerFrame& frame) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const auto rate = frame.sampleRate;

    if (! std::isfinite (rate) || rate < 8000.0 || rate > 384000.0)
        return false;

    // Bins stand for other frequencies at a new rate, so the old levels are dropped.
    if (! nearlyEqualDouble (rate, sampleRate))
    {
        sampleRate = rate;
        resetLevels();
    }

    power.fill (0.0f);
    const int channels = frame.numChannels >= 2 ? 2 : 1;

    for (int c = 0; c < channels; ++c)
    {
        fftData.fill (0.0f);

        for (int j = 0; j < fftSize; ++j)
        {
            auto s = frame.samples[c][j];
            s = std::isfinite (s) ? std::clamp (s, -1.0e6f, 1.0e6f) : 0.0f;
            fftData[(size_t) j] = s * window[(size_t) j];
        }

        fft.performFrequencyOnlyForwardTransform (fftData.data(), false);

        for (size_t k = 0; k < (size_t) numBins; ++k)
        {
            auto m = fftData[k] * windowScale;
            m = (std::isfinite (m) && m >= 0.0f) ? std::min (m, 1.0e8f) : 0.0f;
            // Two equal channels read the same as one alone in mono; a signal in only one of two
            // reads 3 dB lower.
            power[k] += m * m / (float) channels;
        }
    }

    const auto hopSeconds = SLVX4820AudioProcessor::AnalyzerFrame::hopLength / sampleRate;
    // For a hop of 28 ms, a rising bin would cover 1 - e^-1, about 63 % of its gap, and a falling
    // one about 12 %.
    const auto rise = (float) std::exp (-hopSeconds / 0.028);
    const auto fall = (float) std::exp (-hopSeconds / 0.22);

    bool moved = false;

    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        const auto target = std::clamp (10.0f * std::log10 (std::max (power[k], 1.0e-12f)), floorDb, ceilingDb);
        const auto current = smoothedDb[k];
        const auto a = target > current ? rise : fall;
        const auto delta = (target - current) * (1.0f - a);
        smoothedDb[k] = current + delta;
        moved = moved || std::abs (delta) > 0.02f;
    }

    return moved;
}

} // namespace slvx4820::ui
