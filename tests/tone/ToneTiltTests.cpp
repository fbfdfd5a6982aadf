// The tilt shelf measured through the whole active path (with drive at 0 the oversampled road
// adds nothing), against the analytic response of the first-order 700 Hz shelf.

#include "dsp/ToneSaturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using slvx4820::dsp::ToneSaturation;

constexpr double pi = 3.14159265358979323846;
constexpr double pivotHz = 700.0;
constexpr float testAmplitude = 0.3f;

/** Magnitude in dB of the bilinear first-order shelf, pre-warped at the pivot. */
double analyticTiltDb (double tiltDb, double frequencyHz, double sampleRate)
{
    const auto w0 = 2.0 * pi * pivotHz;
    const auto g = std::pow (10.0, tiltDb / 20.0);
    const auto d = std::pow (10.0, -tiltDb / 20.0);
    const auto wz = d * w0;
    const auto wp = w0 / d;
    const auto k = w0 / std::tan (w0 / (2.0 * sampleRate));

    const auto z1 = std::polar (1.0, -2.0 * pi * frequencyHz / sampleRate); // z^-1
    const auto h = g * ((k + wz) + (wz - k) * z1) / ((wp + k) + (wp - k) * z1);
    return 20.0 * std::log10 (std::abs (h));
}

/** Least-squares amplitude of a sinusoid of known frequency in y[start, end). */
double fittedAmplitude (const float* y, int start, int end, double frequencyHz, double sampleRate)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;

    for (int n = start; n < end; ++n)
    {
        const auto phase = 2.0 * pi * frequencyHz * n / sampleRate;
        const auto s = std::sin (phase), c = std::cos (phase);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y[n] * s;
        yc += y[n] * c;
    }

    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det;
    const auto b = (yc * ss - ys * sc) / det;
    return std::hypot (a, b);
}

/** Gain in dB of the stage, both channels, for a steady sine; the channels get opposite phases. */
std::array<double, 2> measureGainDb (double tiltDb, double frequencyHz, double sampleRate)
{
    ToneSaturation stage;
    const auto block = 1024;
    stage.prepare (sampleRate, block, 2);
    stage.setParameters ({ (float) tiltDb, 0.0f, 0.35f });

    const auto numSamples = (int) (0.3 * sampleRate);
    juce::AudioBuffer<float> signal (2, numSamples);

    for (int n = 0; n < numSamples; ++n)
    {
        const auto x = testAmplitude * (float) std::sin (2.0 * pi * frequencyHz * n / sampleRate);
        signal.setSample (0, n, x);
        signal.setSample (1, n, -x);
    }

    juce::AudioBuffer<float> buffer (2, block);

    for (int start = 0; start < numSamples; start += block)
    {
        const auto count = std::min (block, numSamples - start);
        buffer.setSize (2, count, false, false, true);

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal, c, start, count);

        stage.process (buffer);

        for (int c = 0; c < 2; ++c)
            signal.copyFrom (c, start, buffer, c, 0, count);
    }

    const auto settle = (int) (0.1 * sampleRate);
    std::array<double, 2> gains {};

    for (int c = 0; c < 2; ++c)
        gains[(size_t) c] = 20.0 * std::log10 (fittedAmplitude (signal.getReadPointer (c), settle, numSamples, frequencyHz, sampleRate) / testAmplitude);

    return gains;
}

struct TiltCase
{
    double sampleRate;
    double tiltDb;
};

void PrintTo (const TiltCase& c, std::ostream* os) { *os << c.sampleRate << " Hz, tilt " << c.tiltDb << " dB"; }

class ToneTiltTest : public ::testing::TestWithParam<TiltCase>
{
};

INSTANTIATE_TEST_SUITE_P (RatesAndTilts,
                          ToneTiltTest,
                          ::testing::ValuesIn (std::vector<TiltCase> { { 48000.0, 6.0 },
                                                                       { 48000.0, -3.0 },
                                                                       { 44100.0, 3.0 },
                                                                       { 44100.0, -6.0 },
                                                                       { 96000.0, -6.0 },
                                                                       { 96000.0, 3.0 },
                                                                       { 8000.0, 6.0 },
                                                                       { 8000.0, -3.0 } }));

TEST_P (ToneTiltTest, MeasuredResponseMatchesTheShelf)
{
    const auto [rate, tilt] = GetParam();

    // Kept inside the oversampling filters' flat passband (below 0.4 of the rate).
    for (auto frequency : { 30.0, 160.0, pivotHz, 2300.0, 7000.0, 15000.0 })
    {
        if (frequency > 0.38 * rate)
            continue;

        const auto expected = analyticTiltDb (tilt, frequency, rate);

        for (auto measured : measureGainDb (tilt, frequency, rate))
            EXPECT_NEAR (measured, expected, 0.02) << frequency << " Hz";
    }
}

TEST_P (ToneTiltTest, PivotStaysAtUnityAndTheEndsReachTheTilt)
{
    const auto [rate, tilt] = GetParam();

    for (auto measured : measureGainDb (tilt, pivotHz, rate))
        EXPECT_NEAR (measured, 0.0, 0.02);

    // Far below the pivot the gain is the opposite of the tilt; far above, the tilt itself.
    for (auto measured : measureGainDb (tilt, 20.0, rate))
        EXPECT_NEAR (measured, -tilt, 0.1);

    if (rate >= 44100.0)
        for (auto measured : measureGainDb (tilt, 0.35 * rate, rate))
            EXPECT_NEAR (measured, tilt, 0.2);
}

TEST (ToneTilt, AFullSwingSettlesWithinTheRampTime)
{
    // From -6 to +6 dB: the ramp takes 20 ms, after which the response is the +6 dB shelf.
    const auto rate = 48000.0;
    const auto frequency = 5000.0;
    ToneSaturation stage;
    stage.prepare (rate, 480, 1);
    stage.setParameters ({ -6.0f, 0.0f, 0.35f });

    const auto numSamples = (int) (0.2 * rate);
    const auto changeAt = (int) (0.1 * rate);
    juce::AudioBuffer<float> signal (1, numSamples);

    for (int n = 0; n < numSamples; ++n)
        signal.setSample (0, n, testAmplitude * (float) std::sin (2.0 * pi * frequency * n / rate));

    float largestStep = 0.0f;
    juce::AudioBuffer<float> buffer (1, 480);

    for (int start = 0; start < numSamples; start += 480)
    {
        if (start == changeAt)
            stage.setParameters ({ 6.0f, 0.0f, 0.35f });

        buffer.copyFrom (0, 0, signal, 0, start, 480);
        stage.process (buffer);
        signal.copyFrom (0, start, buffer, 0, 0, 480);
    }

    const auto* y = signal.getReadPointer (0);

    for (int n = changeAt; n < numSamples - 1; ++n)
        largestStep = std::max (largestStep, std::abs (y[n + 1] - y[n]));

    // A 5 kHz sine of at most 0.6 moves by at most 0.6 * 2 pi * 5000 / 48000 = 0.39 per sample;
    // a jump in the gain would show as a larger step.
    EXPECT_LT (largestStep, 0.4f);

    const auto settledFrom = changeAt + (int) (0.02 * rate) + 2 * 49;
    const auto gainDb = 20.0 * std::log10 (fittedAmplitude (y, settledFrom, numSamples, frequency, rate) / testAmplitude);
    EXPECT_NEAR (gainDb, analyticTiltDb (6.0, frequency, rate), 0.02);

    const auto halfwayDb = 20.0 * std::log10 (fittedAmplitude (y, changeAt + 400, changeAt + 560, frequency, rate) / testAmplitude);
    EXPECT_GT (halfwayDb, analyticTiltDb (-6.0, frequency, rate) + 2.0);
    EXPECT_LT (halfwayDb, analyticTiltDb (6.0, frequency, rate) - 2.0);
}

} // namespace
