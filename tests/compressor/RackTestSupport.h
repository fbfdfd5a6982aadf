/*
 * Generates test signals, runs them through a rack block by block and measures the result. The
 * signal makers all fill their channels through makeAudio(). render() does the processing, and
 * renderMeter() calls it with blocks of one sample to get a reading per sample. Neither prepares
 * or resets the rack, so the caller prepares it first, and a second run continues from the state
 * the first one left.
 */
#pragma once

#include "dsp/CompressorRack.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <vector>

namespace rack_test
{

using Rack = slvx4820::dsp::CompressorRack;
using Mode = Rack::Mode;

/** Multichannel audio held by value: channels x samples. */
using Audio = std::vector<std::vector<float>>;

inline constexpr double pi = 3.14159265358979323846;

/** Settings that leave the rack in circuit at full mix with everything else neutral. */
inline Rack::Parameters neutralParameters (Mode mode)
{
    Rack::Parameters p {};
    p.mode = mode;
    p.enabled = true;
    p.thresholdDb = -18.0f;
    p.makeupDb = 0.0f;
    p.mix = 1.0f;
    p.scHpfHz = 0.0f;
    p.scGainDb = 0.0f;
    p.externalSc = false;
    p.keyListen = false;
    p.vcaAutoRelease = false;
    p.fetRatio = 4.0f;
    p.fetAttackMs = 0.2f;
    p.fetReleaseMs = 250.0f;
    p.tubeRatio = 3.0f;
    p.tubeAttackMs = 10.0f;
    p.tubeReleaseMs = 350.0f;
    p.vcaRatio = 2.0f;
    p.vcaAttackMs = 18.0f;
    p.vcaReleaseMs = 180.0f;
    return p;
}

/** Sets the ratio of one character. */
inline void setRatio (Rack::Parameters& p, Mode mode, float ratio)
{
    // Any mode other than FET and TUBE sets the VCA ratio.
    if (mode == Mode::FET)
        p.fetRatio = ratio;
    else if (mode == Mode::TUBE)
        p.tubeRatio = ratio;
    else
        p.vcaRatio = ratio;
}

inline const char* modeName (Mode mode)
{
    return mode == Mode::FET ? "FET" : mode == Mode::TUBE ? "TUBE" : "VCA";
}

inline float dbToGain (double db)
{
    // Amplitude scale: -20 dB gives 0.1 and 0 dB gives 1.
    return static_cast<float> (std::pow (10.0, db / 20.0));
}
inline double gainToDb (double gain)
{
    // A gain of zero gives minus infinity.
    return 20.0 * std::log10 (gain);
}

inline Audio makeAudio (int channels, int samples, const std::function<float (int channel, int index)>& generator)
{
    Audio audio ((size_t) channels, std::vector<float> ((size_t) samples));

    // One channel is filled completely before the next, with samples in order. Generators that
    // carry state, such as the one in noise(), depend on this order to be repeatable.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio[(size_t) c][(size_t) i] = generator (c, i);

    return audio;
}

inline Audio sine (int channels, int samples, double frequencyHz, double sampleRate, float amplitude)
{
    return makeAudio (channels, samples,
                      [=] (int, int i)
                      { return amplitude * static_cast<float> (std::sin (2.0 * pi * frequencyHz * i / sampleRate)); });
}

inline Audio noise (int channels, int samples, float amplitude, unsigned seed)
{
    // One generator serves all channels, so each channel continues the random sequence and differs
    // from the one before, while the same seed repeats the whole signal.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    return makeAudio (channels, samples, [&] (int, int) { return distribution (generator); });
}

/** Called before each block with the block's first sample index; may change the parameters. */
using ParameterSchedule = std::function<void (int startSample, Rack::Parameters&)>;

/** Called after each block with the index one past its last sample. */
using BlockObserver = std::function<void (int endSample, const Rack&)>;

/** Runs the whole input through the rack in blocks of blockSize and returns the output. */
inline Audio render (Rack& rack, const Audio& input, Rack::Parameters parameters, int blockSize,
                     const Audio* sidechain = nullptr, const ParameterSchedule& schedule = {},
                     const BlockObserver& observer = {})
{
    const auto channels = static_cast<int> (input.size());
    // The first channel sets the length, so the input needs at least one channel and the others
    // must be no shorter.
    const auto length = static_cast<int> (input[0].size());
    Audio output = input;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::AudioBuffer<float> key (sidechain != nullptr ? static_cast<int> (sidechain->size()) : 1, blockSize);

    for (int start = 0; start < length; start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 256 give three full blocks and
        // one of 232.
        const auto count = std::min (blockSize, length - start);
        buffer.setSize (channels, count, false, false, true);

        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, count);

        const juce::AudioBuffer<float>* keyView = nullptr;

        if (sidechain != nullptr)
        {
            const auto keyLength = static_cast<int> ((*sidechain)[0].size());
            // A sidechain may end before the input. With 600 key samples and blocks of 256, the
            // block at 512 gets 88 key samples, and the one at 768 clamps -168 to 0 and passes no
            // key at all.
            const auto keyCount = std::clamp (keyLength - start, 0, count);
            key.setSize (key.getNumChannels(), keyCount, false, false, true);

            // Once the key has run out, start may lie past its end, so no pointer is formed from
            // it.
            for (int c = 0; c < key.getNumChannels(); ++c)
                if (keyCount > 0)
                    key.copyFrom (c, 0, (*sidechain)[(size_t) c].data() + start, keyCount);

            keyView = keyCount > 0 ? &key : nullptr;
        }

        // The parameters are render()'s own copy: a change made by the schedule applies from this
        // block on and stays for later ones, without reaching the caller's settings.
        if (schedule)
            schedule (start, parameters);

        // Works in place: the buffer holds the input before this call and the output after it.
        rack.process (buffer, keyView, parameters);

        for (int c = 0; c < channels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + count,
                       output[(size_t) c].begin() + start);

        if (observer)
            observer (start + count, rack);
    }

    return output;
}

/** Runs sample by sample and records the meter of the last processed sample after each one. */
inline std::vector<float> renderMeter (Rack& rack, const Audio& input, const Rack::Parameters& parameters,
                                       Audio* output = nullptr, const ParameterSchedule& schedule = {},
                                       const Audio* sidechain = nullptr)
{
    std::vector<float> meter (input[0].size());
    // The meter can only be read between process calls, hence the block size of 1. The end index
    // is then one past the sample just processed, so its reading goes to end - 1.
    auto result = render (rack, input, parameters, 1, sidechain, schedule,
                          [&] (int end, const Rack& r) { meter[(size_t) end - 1] = r.getCurrentGainReductionDb(); });

    if (output != nullptr)
        *output = std::move (result);

    return meter;
}

/** Root-mean-square of samples [start, end) of one channel. */
inline double rms (const std::vector<float>& x, int start, int end)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += static_cast<double> (x[(size_t) i]) * x[(size_t) i];

    // An empty range divides by 1 and gives 0 instead of NaN.
    return std::sqrt (sum / std::max (1, end - start));
}

/** Magnitude in dB of the response h at frequencyHz. */
inline double magnitudeDb (const std::vector<double>& h, double frequencyHz, double sampleRate)
{
    // Sums the Fourier transform of h at this single frequency, so the frequency need not fall on
    // an FFT bin.
    double re = 0.0, im = 0.0;

    for (size_t n = 0; n < h.size(); ++n)
    {
        const auto phase = -2.0 * pi * frequencyHz * static_cast<double> (n) / sampleRate;
        re += h[n] * std::cos (phase);
        im += h[n] * std::sin (phase);
    }

    // The sum of squares is already a power, hence 10 rather than 20: h = { 0.5 } gives 0.25,
    // about -6 dB.
    return 10.0 * std::log10 (re * re + im * im);
}

} // namespace rack_test
