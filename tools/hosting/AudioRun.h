#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace slvx4820::hosting
{

/** Drives a hosted instance the way a host's audio engine does: prepare, then fixed-size
    blocks through processBlock, then release. Runs on the calling thread. */
class AudioRun
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        int numBlocks = 8;
        float sineFrequencyHz = 1000.0f;
        float sineAmplitude = 0.25f;
    };

    struct Result
    {
        bool processed = false;      /**< every block went through processBlock */
        bool allFinite = false;      /**< no NaN or infinity in the output */
        int numInputChannels = 0;    /**< main input channels fed */
        int numOutputChannels = 0;   /**< main output channels read */
        int numSamples = 0;          /**< per channel, all blocks together */
        float inputPeak = 0.0f;      /**< linear */
        float outputPeak = 0.0f;     /**< linear */
        juce::String error;          /**< why processed is false */
    };

    /** Feeds a sine (the same on every main input channel) through `instance` with its current
        buses and reports what came out. */
    static Result processSine (juce::AudioPluginInstance& instance, const Settings& settings);

    /** Renders `input` (one channel per main input channel) through `instance` in blocks of
        `blockSize` samples at `sampleRate` Hz: prepares, processes, releases. An enabled
        sidechain is fed silence. Returns the main output, as long as the input; empty when the
        instance has no main output or the input has the wrong channel count. */
    static juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance,
                                            const juce::AudioBuffer<float>& input,
                                            double sampleRate,
                                            int blockSize);
};

} // namespace slvx4820::hosting
