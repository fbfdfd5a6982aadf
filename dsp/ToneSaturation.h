#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace slvx4820::dsp
{

/** The tone stage's settings, packed by the processor once per chunk.

    Values are stored as given and sanitised each time they are applied: a non-finite field falls
    back to its default below, then it is clamped to its range.
*/
struct ToneSaturationParameters
{
    /** Gain above the 700 Hz pivot in dB, -6..6; the gain below the pivot is the opposite. */
    float tiltDb = 0.0f;

    /** Saturation drive in dB, 0..24. */
    float driveDb = 0.0f;

    /** Balance of the distortion, 0..1: more even-order term and bias, less odd-order term as it rises. */
    float character = 0.35f;
};

//==============================================================================
/** Tilt shelf followed by a 2x oversampled saturation, crossfaded with a latency-matched dry copy.

    The stage always delays by getLatencySamples(), whether it is active or not: with drive and
    tilt at rest it becomes a pure delay and skips the oversampler.

    All calls must come from the audio thread (or the thread that prepares it), never concurrently.
*/
class ToneSaturation
{
public:
    ToneSaturation();
    ~ToneSaturation();

    ToneSaturation (const ToneSaturation&) = delete;
    ToneSaturation& operator= (const ToneSaturation&) = delete;

    /** Allocates everything the stage needs; may be called again (not during process).

        @param sampleRate        the host rate in Hz; a value of 0 or below counts as 48000
        @param maximumBlockSize  the longest block process() will be given, in samples (at least 1)
        @param numChannels       1 for mono, 2 (or more) for stereo; only two channels are processed
    */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears all signal state; the next block applies the parameters without a glide. */
    void reset();

    /** Stores the settings; they take effect (ramped) from the next process() call. */
    void setParameters (const ToneSaturationParameters& parameters);

    /** Processes the first one or two channels of the buffer in place.

        Does nothing before prepare() or when the block is longer than the prepared maximum.
        Output samples are always finite and within -8..8.
    */
    void process (juce::AudioBuffer<float>& buffer);

    /** The delay of the stage in samples, fixed by the last prepare() (0 before). */
    int getLatencySamples() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace slvx4820::dsp
