/*
 * Runs audio through a loaded plug-in in one call and measures what comes out. processSine builds
 * a test tone, hands it to render and fills in the result; render does the prepare, process and
 * release cycle and can also be used with other input. An empty buffer from render means that it
 * refused to run, and processSine turns that into an error text.
 */
#include "tools/hosting/AudioRun.h"

#include <cmath>

namespace slvx4820::hosting
{

namespace
{
    // Bus 0 is the main bus. A missing or disabled one counts as 0 channels, so callers need no
    // separate check.
    int mainChannelCount (const juce::AudioPluginInstance& instance, bool isInput)
    {
        const auto* bus = instance.getBus (isInput, 0);
        return bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
    }

    // Kept apart from the peak, because a NaN can slip through the comparisons that find a
    // maximum.
    bool isAllFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (samples[i]))
                    return false;
        }

        return true;
    }

    float peakOf (const juce::AudioBuffer<float>& buffer)
    {
        auto peak = 0.0f;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

        return peak;
    }
}

juce::AudioBuffer<float> AudioRun::render (juce::AudioPluginInstance& instance,
                                           const juce::AudioBuffer<float>& input,
                                           double sampleRate,
                                           int blockSize)
{
    const auto mainIns = mainChannelCount (instance, true);
    const auto mainOuts = mainChannelCount (instance, false);

    // Refuses before the plug-in is touched. A block size of 0 would also keep the loop below from
    // moving on. A plug-in without a main input passes if the input has no channels either.
    if (mainOuts == 0 || input.getNumChannels() != mainIns || blockSize <= 0)
        return {};

    // The host buffer holds every enabled input bus in order (main, then sidechain), and the
    // outputs overlay the first channels.
    const auto totalIns = instance.getTotalNumInputChannels();
    const auto totalOuts = instance.getTotalNumOutputChannels();
    const auto numSamples = input.getNumSamples();

    // Sized for the larger side: with a stereo main input, a stereo sidechain and a stereo output
    // it has four channels.
    juce::AudioBuffer<float> block (std::max (totalIns, totalOuts), blockSize);
    juce::AudioBuffer<float> output (mainOuts, numSamples);
    juce::MidiBuffer midi;

    // The buses stay as the caller set them (setPlayConfigDetails would disable the sidechain).
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.setNonRealtime (false);
    instance.prepareToPlay (sampleRate, blockSize);

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488. The
        // final argument reuses the memory already allocated.
        block.setSize (block.getNumChannels(), length, false, false, true);
        // Wipes the previous block's output, which shares these channels, and keeps the sidechain
        // silent.
        block.clear();

        for (int channel = 0; channel < mainIns; ++channel)
            block.copyFrom (channel, 0, input, channel, start, length);

        // The plug-in may have left its own events in the buffer, and they must not come back as
        // input.
        midi.clear();
        instance.processBlock (block, midi);

        for (int channel = 0; channel < mainOuts; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
    }

    instance.releaseResources();
    return output;
}

AudioRun::Result AudioRun::processSine (juce::AudioPluginInstance& instance, const Settings& settings)
{
    Result result;
    result.numInputChannels = mainChannelCount (instance, true);
    result.numOutputChannels = mainChannelCount (instance, false);
    // A whole number of blocks, so no short block occurs in this run.
    result.numSamples = settings.blockSize * settings.numBlocks;

    if (result.numOutputChannels == 0)
    {
        result.error = "the plug-in has no enabled main output";
        return result;
    }

    juce::AudioBuffer<float> input (result.numInputChannels, result.numSamples);
    const auto phaseStep = juce::MathConstants<double>::twoPi * settings.sineFrequencyHz / settings.sampleRate;

    for (int i = 0; i < result.numSamples; ++i)
    {
        // The phase is worked out from the index in double precision and not summed up, so no
        // rounding error builds up over a long run.
        const auto sample = settings.sineAmplitude * static_cast<float> (std::sin (phaseStep * i));

        for (int channel = 0; channel < result.numInputChannels; ++channel)
            input.setSample (channel, i, sample);
    }

    const auto output = render (instance, input, settings.sampleRate, settings.blockSize);

    // A refused run returns no samples, so the length tells it apart from a completed one.
    if (output.getNumSamples() != result.numSamples)
    {
        result.error = "the instance could not be driven with its current buses";
        return result;
    }

    result.processed = true;
    result.allFinite = isAllFinite (output);
    result.inputPeak = peakOf (input);
    result.outputPeak = peakOf (output);
    return result;
}

} // namespace slvx4820::hosting
