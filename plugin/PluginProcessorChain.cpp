/*
 * Runs the plug-in's audio path and the state around it. Each host block is cleaned of unusable
 * samples, cut into chunks that fit the prepared buffers, and processed in place: trim and
 * polarity, input filters, gate, compressor and EQ in either order, tone stage, output trim, then
 * a blend with a delayed dry copy for bypass. prepareToPlay must size the modules and delay lines
 * first; after releaseResources blocks pass through untouched. Parameters are read afresh per
 * chunk and smoothed, while peaks and analyser frames leave through atomics and a queue for
 * readers elsewhere.
 */
#include "plugin/PluginProcessor.h"

#include "dsp/FiniteOrZero.h"
#include "dsp/NearlyEqual.h"
#include "plugin/Parameters.h"

#include <cmath>
#include <limits>

using slvx4820::dsp::finiteOrZero;

using slvx4820::readBool;
using slvx4820::readChoice;
using slvx4820::readFloat;

namespace
{

constexpr double minimumSampleRate = 8000.0;
constexpr double maximumSampleRate = 384000.0;
constexpr double fallbackSampleRate = 48000.0;
constexpr int minimumChunkSize = 8192;

/** dB to linear gain; -100 dB or below is silence. */
float decibelsToGain (float decibels) noexcept
{
    // Amplitude ratio, so the divisor is 20: +20 dB gives 10, 0 dB gives exactly 1 and -6 dB about
    // 0.501.
    return decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
}

/** JUCE's SmoothedValue restarts its ramp for any target that is not bit-identical; a target
    that does not really differ must leave a running ramp alone. */
void setSmootherTarget (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float target) noexcept
{
    // The comparison is with the ramp's target, not its present value, so repeating the same
    // target in the middle of a ramp lets it finish on time.
    if (! slvx4820::dsp::nearlyEqual (target, smoother.getTargetValue()))
        smoother.setTargetValue (target);
}

int rampSteps (double sampleRate, double seconds) noexcept
{
    // At 48 kHz, 0.02 s gives 960 steps; a fraction of a step is dropped.
    return static_cast<int> (std::floor (seconds * sampleRate));
}

/** A view of channels [firstChannel, firstChannel + numChannels) and samples
    [startSample, startSample + numSamples) of a buffer. Builds no heap data (JUCE keeps up to
    32 channel pointers inside the buffer object). */
juce::AudioBuffer<float> channelView (const juce::AudioBuffer<float>& source, int firstChannel, int numChannels,
                                      int startSample, int numSamples) noexcept
{
    // JUCE's referring constructor takes writable pointers only, hence the cast. Views made from a
    // read-only source, such as the sidechain, must still be treated as read-only by the code
    // here.
    auto* const* pointers = const_cast<float* const*> (source.getArrayOfReadPointers());
    // The view owns no samples: it must not outlive the source's storage, and writing to it
    // changes the source.
    return { pointers + firstChannel, numChannels, startSample, numSamples };
}

/** The channels of one bus within the host's buffer, never reaching past the channels the
    buffer really has (a host may hand in fewer than the layout promises). */
juce::AudioBuffer<float> busView (const juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, bool isInput, int busIndex) noexcept
{
    const auto firstChannel = processor.getChannelIndexInProcessBlockBuffer (isInput, busIndex, 0);
    // A bus that starts past the end of the buffer gives 0 rather than a negative count. With a
    // stereo main bus, a stereo sidechain and only 3 channels delivered, the sidechain starts at
    // 2, has 1 available and is viewed as mono.
    const auto available = std::max (0, buffer.getNumChannels() - firstChannel);
    const auto channels = juce::jmin (processor.getChannelCountOfBus (isInput, busIndex), available);

    // An empty view tells callers that the bus is unusable; they test its channel count before
    // touching samples.
    if (channels <= 0)
        return {};

    return channelView (buffer, firstChannel, channels, 0, buffer.getNumSamples());
}

/** Non-finite samples become 0, and so do subnormal ones: the dry path copies the input without
    arithmetic, so the processor's flush-to-zero mode would not catch them there. */
void zeroUnusableSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        // One range test covers both (NaN fails it), written as a choice so that it vectorises.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto magnitude = std::abs (samples[i]);
            samples[i] = magnitude >= std::numeric_limits<float>::min() && magnitude <= std::numeric_limits<float>::max()
                           ? samples[i]
                           : 0.0f;
        }
    }
}

// Lock-free maximum. A failed exchange reloads current, so the loop ends once the value is stored
// or something at least as large is already there. A reader resetting the peak to 0 in between
// merely causes another try.
void raiseAtomically (std::atomic<float>& shared, float value) noexcept
{
    auto current = shared.load();

    while (value > current && ! shared.compare_exchange_weak (current, value))
    {
    }
}

} // namespace

//==============================================================================
void SLVX4820AudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // NaN, infinity, zero and negative rates become 48000; a finite positive rate is then clamped,
    // so 4000 becomes 8000. Everything below uses the stored result, never the raw argument.
    const auto usableRate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : fallbackSampleRate;
    preparedSampleRate = juce::jlimit (minimumSampleRate, maximumSampleRate, usableRate);

    // A partly filled frame would mix audio from two preparations, so filling starts again. The
    // new generation number lets a reader tell frames still queued from before this call.
    analyzerFillPosition = 0;
    analyzerSampleRate.store (preparedSampleRate, std::memory_order_relaxed);
    ++analyzerPrepareGeneration;

    // The floor of 8192 means that blocks somewhat larger than the host announced still go through
    // in one chunk; anything beyond the stored size is split in processInternal.
    preparedMaxBlock = std::max (maximumExpectedSamplesPerBlock, minimumChunkSize);

    const auto* outputBus = getBus (false, 0);
    // Without an output bus the chain is prepared for mono. The result is always 1 or 2, which the
    // two-element peak arrays and the dry path rely on.
    preparedChannels = outputBus != nullptr ? juce::jlimit (1, 2, outputBus->getNumberOfChannels()) : 1;

    slvx4820::dsp::prepareInputFilters (inputFilters, preparedSampleRate, preparedChannels);
    gateExpander.prepare (preparedSampleRate, preparedMaxBlock, preparedChannels);
    musicalEq.prepare (preparedSampleRate, preparedMaxBlock, preparedChannels);
    compressorRack.prepare (preparedSampleRate, preparedMaxBlock, preparedChannels);
    toneSaturation.prepare (preparedSampleRate, preparedMaxBlock, preparedChannels);

    // Read after both modules are prepared. One figure serves as the latency reported to the host
    // and as the dry delay; if the two differed, bypassed audio would be out of line with the
    // host's compensation.
    const auto latency = std::max (0, compressorRack.getLatencySamples() + toneSaturation.getLatencySamples());
    setLatencySamples (latency);
    prepareLatencyDryPath (preparedChannels, latency, preparedMaxBlock);

    // Length of one half of an order switch, 240 samples at 48 kHz. A full switch fades out and
    // back in, so it lasts twice that.
    orderFadeLength = std::max (16, static_cast<int> (std::nearbyint (0.005 * preparedSampleRate)));
    compPreEqActive = readBool (chainParameters.compPreEq, true);
    // These two flags make the first chunk take its processing order and gains straight from the
    // parameters, which may have changed between this call and the first block.
    orderInitialised = false;
    snapSmoothersOnNextBlock = true;
    orderFadeState = 0;
    orderFadeGain = 1.0f;
    orderFadeRemaining = 0;

    // Trims ramp over 20 ms, polarity and bypass over 10 ms. A polarity flip ramps from 1 to -1
    // through zero, which avoids a jump in the waveform.
    inputTrimGain.reset (rampSteps (preparedSampleRate, 0.02));
    polarityGain.reset (rampSteps (preparedSampleRate, 0.01));
    outputTrimGain.reset (rampSteps (preparedSampleRate, 0.02));
    bypassMix.reset (rampSteps (preparedSampleRate, 0.01));

    inputTrimGain.setCurrentAndTargetValue (decibelsToGain (readFloat (chainParameters.inputTrimDb, 0.0f)));
    polarityGain.setCurrentAndTargetValue (readBool (chainParameters.polarityInvert, false) ? -1.0f : 1.0f);
    outputTrimGain.setCurrentAndTargetValue (decibelsToGain (readFloat (chainParameters.outputTrimDb, 0.0f)));
    bypassMix.setCurrentAndTargetValue (readBool (chainParameters.globalBypass, false) ? 1.0f : 0.0f);

    for (auto* peaks : { &inputPeaks, &outputPeaks })
        for (auto& peak : *peaks)
            peak.store (0.0f);
}

void SLVX4820AudioProcessor::prepareLatencyDryPath (int channels, int latencySamples, int maxBlock)
{
    // A delay of 64 samples needs 65 slots. With no delay the lines still hold one slot, so an
    // empty line occurs only before preparation or after release, and writeLatencyMatchedDry tests
    // for that.
    dryDelaySamples = std::max (0, latencySamples);
    dryWritePosition = 0;

    for (auto& line : dryDelayLines)
        line.assign (static_cast<size_t> (dryDelaySamples + 1), 0.0f);

    // Sized for the largest chunk here, so the audio callback never has to grow it.
    dryBuffer.setSize (channels < 2 ? 1 : 2, std::max (1, maxBlock));
    dryBuffer.clear();
}

void SLVX4820AudioProcessor::releaseResources()
{
    analyzerFillPosition = 0;
    ++analyzerPrepareGeneration;

    slvx4820::dsp::resetInputFilters (inputFilters);
    gateExpander.reset();
    musicalEq.reset();
    compressorRack.reset();
    toneSaturation.reset();

    // Frees the storage rather than only clearing it; prepareToPlay allocates it again.
    dryBuffer.setSize (0, 0);

    for (auto& line : dryDelayLines)
    {
        line.clear();
        line.shrink_to_fit();
    }

    dryWritePosition = 0;
    dryDelaySamples = 0;
    // Zero is the flag processInternal tests, so later blocks return before reaching the emptied
    // delay lines.
    preparedMaxBlock = 0;
}

//==============================================================================
void SLVX4820AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processInternal (buffer, midi, false);
}

void SLVX4820AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Host bypass only moves the bypass mix towards dry. The whole chain keeps running, so filter,
    // detector and delay state stay current and leaving bypass is a crossfade, not a cold start.
    processInternal (buffer, midi, true);
}

void SLVX4820AudioProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;

    // Before the first prepare and after a release there is no dry path and no module state:
    // leave the block exactly as the host gave it.
    if (preparedMaxBlock <= 0)
        return;

    // The main input bus view is also where the result is written: processing is in place and no
    // separate output view is made.
    auto main = busView (*this, buffer, true, 0);

    if (main.getNumChannels() == 0 || main.getNumSamples() == 0)
        return;

    // Must come before the dry copy and the filters: a single NaN inside a recursive filter's
    // state would spoil every later sample.
    zeroUnusableSamples (main);

    // Declared outside the condition because the pointer below refers to it throughout the chunk
    // loop.
    juce::AudioBuffer<float> sidechainView;
    const juce::AudioBuffer<float>* sidechain = nullptr;

    if (hasExternalSidechainBus())
    {
        sidechainView = busView (*this, buffer, true, 1);

        if (sidechainView.getNumChannels() > 0)
            sidechain = &sidechainView;
    }

    // Either source of bypass is enough. The target is set once per block, while the ramp itself
    // advances sample by sample in processChunk.
    const auto bypassOn = hostBypassed || readBool (chainParameters.globalBypass, false);
    setSmootherTarget (bypassMix, bypassOn ? 1.0f : 0.0f);

    // Starting in bypass, or out of it, takes effect at once. The flag stays set here because the
    // first chunk still needs it for its own smoothers.
    if (snapSmoothersOnNextBlock)
        bypassMix.setCurrentAndTargetValue (bypassMix.getTargetValue());

    // With a prepared size of 8192, a block of 20000 samples runs as 8192, 8192 and 3616, so no
    // module or dry buffer sees more than it was prepared for.
    const auto chunkSize = std::max (1, preparedMaxBlock);
    const auto length = main.getNumSamples();

    for (int start = 0; start < length; start += chunkSize)
        processChunk (main, sidechain, start, std::min (chunkSize, length - start));

    // Comes before the analyser push so that the analyser gets the same second channel as the
    // host.
    copyIntoUnpreparedChannels (main);
    pushAnalyzerOutput (main);
    ++processedBlockCount;
}

void SLVX4820AudioProcessor::copyIntoUnpreparedChannels (juce::AudioBuffer<float>& main) noexcept
{
    // Prepared for mono but handed a stereo block: the modules and the dry path hold one channel
    // only, so the second channel carries the processed mono signal rather than unaligned input.
    const auto processedChannels = std::min (main.getNumChannels(), preparedChannels);

    // Runs only when a mono preparation meets two or more channels. Channels beyond the second are
    // not written.
    for (int channel = processedChannels; channel < std::min (2, main.getNumChannels()); ++channel)
        main.copyFrom (channel, 0, main, 0, 0, main.getNumSamples());
}

void SLVX4820AudioProcessor::processChunk (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain,
                                           int startSample, int numSamples)
{
    // The smallest of what the host delivered, what was prepared and the two channels supported;
    // every per-channel loop below depends on this limit.
    const auto ioChannels = std::min ({ main.getNumChannels(), preparedChannels, 2 });
    auto io = channelView (main, 0, ioChannels, startSample, numSamples);

    juce::AudioBuffer<float> sidechainChunk;
    const juce::AudioBuffer<float>* sc = nullptr;

    if (sidechain != nullptr && startSample < sidechain->getNumSamples())
    {
        // Cut at the same start as the main chunk, so key signal and audio stay aligned when a
        // block is split.
        sidechainChunk = channelView (*sidechain, 0, std::min (2, sidechain->getNumChannels()), startSample,
                                      std::min (sidechain->getNumSamples() - startSample, numSamples));
        sc = &sidechainChunk;
    }

    // Has to run while main still holds the input, because everything after this overwrites it in
    // place.
    writeLatencyMatchedDry (main, startSample, numSamples, dryBuffer);

    setSmootherTarget (inputTrimGain, decibelsToGain (readFloat (chainParameters.inputTrimDb, 0.0f)));
    setSmootherTarget (polarityGain, readBool (chainParameters.polarityInvert, false) ? -1.0f : 1.0f);

    if (snapSmoothersOnNextBlock)
    {
        inputTrimGain.setCurrentAndTargetValue (inputTrimGain.getTargetValue());
        polarityGain.setCurrentAndTargetValue (polarityGain.getTargetValue());
    }

    auto* const* channels = io.getArrayOfWritePointers();

    // A resting smoother gives its target on every step: one gain for the chunk, and a gain of
    // exactly 1 leaves every sample as it is.
    if (! inputTrimGain.isSmoothing() && ! polarityGain.isSmoothing())
    {
        const auto gain = inputTrimGain.getTargetValue() * polarityGain.getTargetValue();

        if (gain != 1.0f)
            for (int c = 0; c < ioChannels; ++c)
                juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Both smoothers advance once per sample, outside the channel loop. Calling them per
            // channel would give left and right different gains and finish a stereo ramp in half
            // the time.
            const auto gain = inputTrimGain.getNextValue() * polarityGain.getNextValue();

            for (int c = 0; c < ioChannels; ++c)
                channels[c][i] *= gain;
        }
    }

    inputFilters.setParameters (readFloat (chainParameters.inputHpfHz, 0.0f),
                                readFloat (chainParameters.inputLpfHz, 0.0f),
                                readChoice (chainParameters.inputFilterSlope, 0) == 1);
    inputFilters.process (channels, ioChannels, numSamples);

    std::array<float, 2> inputPeak {}, outputPeak {};

    // The input meter reads the signal after trim, polarity and input filters but before the gate.
    // On mono material the second entry stays 0.
    for (int c = 0; c < ioChannels; ++c)
        inputPeak[(size_t) c] = io.getMagnitude (c, 0, numSamples);

    gateExpander.setParameters (readGateParameters());
    gateExpander.process (io);

    processEqCompPair (io, sc, readEqParameters(), readCompressorParameters());

    toneSaturation.setParameters (readToneParameters());
    toneSaturation.process (io);

    setSmootherTarget (outputTrimGain, decibelsToGain (readFloat (chainParameters.outputTrimDb, 0.0f)));

    if (snapSmoothersOnNextBlock)
        outputTrimGain.setCurrentAndTargetValue (outputTrimGain.getTargetValue());

    // Cleared only after the last smoother has used it, so the first chunk after a prepare snaps
    // every gain and later chunks ramp.
    snapSmoothersOnNextBlock = false;

    const auto outputSample = [] (float processed, float dry, float trim, float mix)
    {
        // Trim applies to the processed signal only, never to the dry one. Cleaning before the
        // blend keeps a NaN from the chain from wiping out the dry share. For example, 0.5 with
        // trim 2 gives wet 1.0; with dry 0.2 and mix 0.25 the output is 0.8.
        const auto wet = finiteOrZero (processed * trim);

        // Fully bypassed gives the dry sample itself: wet + (dry - wet) can miss it by a
        // rounding step, and a bypassed plug-in must null against its delayed input.
        return finiteOrZero (mix >= 1.0f ? dry : wet + (dry - wet) * mix);
    };

    // With both smoothers at rest each channel runs as one plain loop over the chunk.
    if (! outputTrimGain.isSmoothing() && ! bypassMix.isSmoothing())
    {
        const auto trim = outputTrimGain.getTargetValue();
        const auto mix = bypassMix.getTargetValue();

        for (int c = 0; c < ioChannels; ++c)
        {
            auto* out = channels[c];
            const auto* dry = dryBuffer.getReadPointer (c);

            for (int i = 0; i < numSamples; ++i)
                out[i] = outputSample (out[i], dry[i], trim, mix);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // As with the input gains, one step per sample shared by all channels.
            const auto trim = outputTrimGain.getNextValue();
            const auto mix = bypassMix.getNextValue();

            for (int c = 0; c < ioChannels; ++c)
                channels[c][i] = outputSample (channels[c][i], dryBuffer.getSample (c, i), trim, mix);
        }
    }

    // Every output sample is finite now, so the largest magnitude is the meters' peak.
    for (int c = 0; c < ioChannels; ++c)
        outputPeak[(size_t) c] = io.getMagnitude (c, 0, numSamples);

    mergeChunkPeaks (inputPeak, outputPeak);
}

// The stored peaks hold the highest value since a reader last consumed them, so short peaks
// survive across chunks and blocks between two meter updates.
void SLVX4820AudioProcessor::mergeChunkPeaks (const std::array<float, 2>& inputPeak, const std::array<float, 2>& outputPeak) noexcept
{
    raiseAtomically (inputPeaks[0], finiteOrZero (inputPeak[0]));
    raiseAtomically (outputPeaks[0], finiteOrZero (outputPeak[0]));
    raiseAtomically (inputPeaks[1], finiteOrZero (inputPeak[1]));
    raiseAtomically (outputPeaks[1], finiteOrZero (outputPeak[1]));
}

// Fills dryOut from index 0 with the source delayed by the chain's latency, using one ring buffer
// per channel. It must be called once for each chunk, in order, since the rings and their shared
// write position carry over to the next call.
void SLVX4820AudioProcessor::writeLatencyMatchedDry (const juce::AudioBuffer<float>& source, int startSample, int numSamples,
                                                     juce::AudioBuffer<float>& dryOut)
{
    const auto lineLength = static_cast<int> (dryDelayLines[0].size());

    if (lineLength == 0)
    {
        if (! dryOut.hasBeenCleared())
            dryOut.clear();

        return;
    }

    if (numSamples <= 0)
        return;

    const auto channels = std::min ({ dryOut.getNumChannels(), source.getNumChannels(), 2 });

    if (channels == 0)
    {
        // Nothing can be stored without channels, but the position still moves on by the elapsed
        // samples.
        if (dryDelaySamples > 0)
            dryWritePosition = (dryWritePosition + numSamples) % lineLength;

        return;
    }

    // Without latency the rings are bypassed and the input is copied straight across.
    if (dryDelaySamples == 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto* in = source.getReadPointer (c, startSample);
            auto* out = dryOut.getWritePointer (c);

            for (int i = 0; i < numSamples; ++i)
                out[i] = finiteOrZero (in[i]);
        }

        return;
    }

    // For mono, channels - 1 is 0 and both entries point to the same channel; the loops below then
    // use only the first.
    const float* in[2] { source.getReadPointer (0, startSample), source.getReadPointer (channels - 1, startSample) };
    float* out[2] { dryOut.getWritePointer (0), dryOut.getWritePointer (channels - 1) };
    const auto readOffset = lineLength - dryDelaySamples;

    // In runs over which neither the write nor the read position wraps. The line is one sample
    // longer than the delay, so every sample read is the oldest one, from before the run: each
    // run is read out whole, then written.
    for (int i = 0; i < numSamples;)
    {
        // With a delay of 4 the line has 5 slots and the offset is 1. Starting at write 0, the
        // read starts at 1 and the run is at most 4; next, write is 4, read is 0 and the run is 1.
        // That read returns the sample written 4 steps earlier.
        const auto readPosition = (dryWritePosition + readOffset) % lineLength;
        const auto run = std::min ({ numSamples - i, lineLength - dryWritePosition, lineLength - readPosition });

        for (int c = 0; c < channels; ++c)
        {
            auto* line = dryDelayLines[(size_t) c].data();

            std::copy_n (line + readPosition, run, out[c] + i);

            for (int k = 0; k < run; ++k)
                line[dryWritePosition + k] = finiteOrZero (in[c][i + k]);
        }

        i += run;
        // Moved only after every channel is done, because all lines share this position.
        dryWritePosition = (dryWritePosition + run) % lineLength;
    }
}

// Runs the compressor and EQ in the wanted order and hides a change of order behind a short dip to
// silence. The chunk is split into segments so that each fade phase ends exactly on a segment
// boundary, where the order can change.
void SLVX4820AudioProcessor::processEqCompPair (juce::AudioBuffer<float>& io, const juce::AudioBuffer<float>* sidechain,
                                                const slvx4820::dsp::MusicalEqParameters& eqParameters,
                                                const slvx4820::dsp::CompressorRack::Parameters& compressorParameters)
{
    musicalEq.setParameters (eqParameters);

    const auto desiredCompFirst = readBool (chainParameters.compPreEq, true);

    if (! orderInitialised)
    {
        // The first chunk after a prepare adopts the order without a fade.
        compPreEqActive = desiredCompFirst;
        orderFadeState = 0;
        orderFadeGain = 1.0f;
        orderFadeRemaining = 0;
        orderInitialised = true;
    }

    const auto length = io.getNumSamples();
    const auto channels = io.getNumChannels();

    for (int pos = 0; pos < length;)
    {
        auto segmentLength = length - pos;

        // With a 240-sample fade and a 512-sample chunk, a change gives segments of 240 (fade out,
        // then switch), 240 (fade in) and 32 (plain). In smaller chunks the remaining count
        // carries the fade into the next call.
        if (orderFadeState != 0)
        {
            segmentLength = std::min (segmentLength, orderFadeRemaining);
        }
        else if (desiredCompFirst != compPreEqActive)
        {
            // Only starts the fade-out; the old order stays in use until applyOrderFade reaches
            // silence. A request made during a fade-in waits until that fade is over.
            orderFadeState = 1;
            orderFadeRemaining = orderFadeLength;
            segmentLength = std::min (segmentLength, orderFadeRemaining);
        }

        auto segment = channelView (io, 0, channels, pos, segmentLength);
        juce::AudioBuffer<float> sidechainSegment;
        const juce::AudioBuffer<float>* sc = nullptr;

        if (sidechain != nullptr && pos < sidechain->getNumSamples())
        {
            sidechainSegment = channelView (*sidechain, 0, sidechain->getNumChannels(), pos,
                                            std::min (sidechain->getNumSamples() - pos, segmentLength));
            sc = &sidechainSegment;
        }

        if (compPreEqActive)
        {
            compressorRack.process (segment, sc, compressorParameters);
            musicalEq.process (segment);
        }
        else
        {
            musicalEq.process (segment);
            compressorRack.process (segment, sc, compressorParameters);
        }

        // The fade comes after both modules, so their detectors and filters see the full-level
        // signal throughout the switch.
        if (orderFadeState != 0)
            applyOrderFade (segment, desiredCompFirst);

        pos += segmentLength;
    }
}

// Applies a linear fade to one segment and moves the switch through its states: 0 at rest, 1
// fading out, 2 fading in. The gain is kept between calls so a fade can span several chunks.
void SLVX4820AudioProcessor::applyOrderFade (juce::AudioBuffer<float>& segment, bool desiredCompFirst) noexcept
{
    const auto step = 1.0f / static_cast<float> (std::max (1, orderFadeLength));
    auto* const* channels = segment.getArrayOfWritePointers();

    for (int i = 0; i < segment.getNumSamples(); ++i)
    {
        orderFadeGain = orderFadeState == 1 ? std::max (0.0f, orderFadeGain - step)
                                            : std::min (1.0f, orderFadeGain + step);

        for (int c = 0; c < segment.getNumChannels(); ++c)
            channels[c][i] *= orderFadeGain;
    }

    // The caller never passes a segment longer than the remaining count, so this reaches exactly 0
    // at the end of a phase.
    orderFadeRemaining -= segment.getNumSamples();

    if (orderFadeRemaining > 0)
        return;

    if (orderFadeState == 1)
    {
        // Silent: switch the order between two samples, then fade back in.
        compPreEqActive = desiredCompFirst;
        orderFadeState = 2;
        orderFadeGain = 0.0f;
        orderFadeRemaining = orderFadeLength;
    }
    else
    {
        orderFadeState = 0;
        // Set exactly, since adding up 1/240 in floats can end slightly off 1.
        orderFadeGain = 1.0f;
        orderFadeRemaining = 0;
    }
}

//==============================================================================
slvx4820::dsp::GateExpanderParameters SLVX4820AudioProcessor::readGateParameters() const noexcept
{
    const auto& p = chainParameters;
    slvx4820::dsp::GateExpanderParameters gate;
    // The first choice, index 0, selects expander mode; every other index turns it off.
    gate.expanderMode = readChoice (p.gateMode, 0) == 0;
    gate.thresholdDb = readFloat (p.gateThresholdDb, -40.0f);
    gate.rangeDb = readFloat (p.gateRangeDb, 24.0f);
    gate.attackMs = readFloat (p.gateAttackMs, 1.0f);
    gate.holdMs = readFloat (p.gateHoldMs, 50.0f);
    gate.releaseMs = readFloat (p.gateReleaseMs, 150.0f);
    gate.scHpfHz = readFloat (p.gateScHpfHz, 0.0f);
    gate.scLpfHz = readFloat (p.gateScLpfHz, 0.0f);
    gate.bypass = readBool (p.gateBypass, true);
    return gate;
}

slvx4820::dsp::MusicalEqParameters SLVX4820AudioProcessor::readEqParameters() const noexcept
{
    using slvx4820::dsp::MusicalEq;
    using slvx4820::dsp::MusicalEqBand;
    using slvx4820::dsp::MusicalEqMode;

    const auto& p = chainParameters;
    slvx4820::dsp::MusicalEqParameters eq;

    // The loop index serves both as parameter index and as MusicalEqBand value, so the parameter
    // arrays must keep the enum's order.
    for (int b = 0; b < 4; ++b)
    {
        auto& band = eq.bands[(size_t) b];
        band.amountDb = readFloat (p.eqAmountDb[b], 0.0f);
        band.frequencyHz = readFloat (p.eqFrequency[b], MusicalEq::getDefaultFrequencyHz (static_cast<MusicalEqBand> (b)));
        band.qScale = 1.0f;
    }

    // The EQ takes a Q factor relative to this value: 0.71 gives a scale of 1 and 1.42 a scale of
    // 2. Only the body and focus bands have a Q parameter; the others keep 1.
    constexpr float neutralQ = 0.71f;
    eq.bands[(size_t) MusicalEqBand::body].qScale = readFloat (p.eqBodyQ, neutralQ) / neutralQ;
    eq.bands[(size_t) MusicalEqBand::focus].qScale = readFloat (p.eqFocusQ, neutralQ) / neutralQ;
    // Clamped before the cast so that an out-of-range choice cannot become an invalid mode.
    eq.mode = static_cast<MusicalEqMode> (juce::jlimit (0, 2, readChoice (p.eqMode, 0)));
    eq.bypass = readBool (p.eqBypass, false);
    return eq;
}

slvx4820::dsp::CompressorRack::Parameters SLVX4820AudioProcessor::readCompressorParameters() const noexcept
{
    using Rack = slvx4820::dsp::CompressorRack;

    const auto& p = chainParameters;
    Rack::Parameters comp;
    comp.mode = static_cast<Rack::Mode> (juce::jlimit (0, 2, readChoice (p.compMode, 2)));
    // The parameter says bypass while the rack expects enabled, hence the negation.
    comp.enabled = ! readBool (p.compBypass, true);
    comp.thresholdDb = readFloat (p.compThresholdDb, -18.0f);
    comp.makeupDb = readFloat (p.compMakeupDb, 0.0f);
    // Percent to fraction: 100 becomes 1.0.
    comp.mix = readFloat (p.compMix, 100.0f) * 0.01f;
    comp.scHpfHz = readFloat (p.compScHpfHz, 0.0f);
    comp.scGainDb = readFloat (p.compScGainDb, 0.0f);
    comp.externalSc = readBool (p.compExternalSc, false);
    comp.keyListen = readBool (p.compKeyListen, false);
    comp.vcaAutoRelease = readBool (p.compVcaAutoRelease, false);
    // The fet, tube and vca settings are all filled in whatever the mode, so a mode change needs
    // no extra reading.
    comp.fetRatio = readFloat (p.fetRatio, 4.0f);
    comp.fetAttackMs = readFloat (p.fetAttackMs, 0.2f);
    comp.fetReleaseMs = readFloat (p.fetReleaseMs, 250.0f);
    comp.tubeRatio = readFloat (p.tubeRatio, 3.0f);
    comp.tubeAttackMs = readFloat (p.tubeAttackMs, 10.0f);
    comp.tubeReleaseMs = readFloat (p.tubeReleaseMs, 350.0f);
    comp.vcaRatio = readFloat (p.vcaRatio, 2.0f);
    comp.vcaAttackMs = readFloat (p.vcaAttackMs, 18.0f);
    comp.vcaReleaseMs = readFloat (p.vcaReleaseMs, 180.0f);
    return comp;
}

slvx4820::dsp::ToneSaturationParameters SLVX4820AudioProcessor::readToneParameters() const noexcept
{
    const auto& p = chainParameters;
    slvx4820::dsp::ToneSaturationParameters tone;
    tone.tiltDb = readFloat (p.toneTiltDb, 0.0f);
    tone.driveDb = readFloat (p.satDriveDb, 0.0f);
    tone.character = readFloat (p.satCharacter, 35.0f) * 0.01f;
    return tone;
}

//==============================================================================
float SLVX4820AudioProcessor::consumeInputPeak (int channel) noexcept
{
    // Reading and clearing in one atomic step means a peak arriving at that moment is either
    // returned now or kept for the next call. Each peak goes to one caller only, so two meters
    // would take values from each other. Channel numbers above 1 read the second channel.
    return inputPeaks[channel < 1 ? 0 : 1].exchange (0.0f);
}

float SLVX4820AudioProcessor::consumeOutputPeak (int channel) noexcept
{
    return outputPeaks[channel < 1 ? 0 : 1].exchange (0.0f);
}

float SLVX4820AudioProcessor::getGateGainReductionDb() const noexcept
{
    return gateExpander.getGainReductionDb();
}

float SLVX4820AudioProcessor::getCompressorGainReductionDb() const noexcept
{
    return compressorRack.getGainReductionDb();
}

//==============================================================================
void SLVX4820AudioProcessor::setAnalyzerEnabled (bool shouldBeOn) noexcept
{
    // Bit 0 holds on or off and the higher bits count switches: from 0, switching on gives 3, off
    // gives 4 and on again gives 7. Load and store are separate steps, so calls must not overlap.
    const auto state = analyzerEnableState.load (std::memory_order_relaxed);

    if (shouldBeOn == ((state & 1) != 0))
        return;

    // Every switch adds 2, so frames made before any switch carry a different stamp.
    analyzerEnableState.store ((state & ~1) + (shouldBeOn ? 1 : 0) + 2, std::memory_order_relaxed);
}

bool SLVX4820AudioProcessor::popAnalyzerFrame (AnalyzerFrame& out) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    analyzerFifo.prepareToRead (1, start1, size1, start2, size2);

    if (size1 + size2 == 0)
        return false;

    // A single item can lie in either part of the ring, hence the choice. It is copied out before
    // finishedRead, which hands the slot back to the writer.
    out = analyzerFrames[(size_t) (size1 > 0 ? start1 : start2)];
    analyzerFifo.finishedRead (1);
    return true;
}

void SLVX4820AudioProcessor::pushAnalyzerOutput (const juce::AudioBuffer<float>& block) noexcept
{
    const auto enableState = analyzerEnableState.load (std::memory_order_relaxed);

    if (enableState != analyzerSeenEnableState)
    {
        // A switch either way discards a partly filled frame.
        analyzerSeenEnableState = enableState;
        analyzerFillPosition = 0;
    }

    if ((enableState & 1) == 0)
        return;

    // Taken once, so every frame completed within this block carries the same generation.
    const auto generation = analyzerPrepareGeneration.load();
    const auto length = block.getNumSamples();

    if (length <= 0)
        return;

    const auto frameChannels = block.getNumChannels() < 2 ? 1 : 2;
    constexpr auto frameLength = AnalyzerFrame::frameLength;
    constexpr auto hopLength = AnalyzerFrame::hopLength;

    for (int pos = 0; pos < length;)
    {
        // Takes what is left of the block or what the frame still needs, whichever is less. The
        // fill position is below the frame length here, so each pass makes progress, and one long
        // block can complete several frames.
        const auto n = std::min (length - pos, frameLength - analyzerFillPosition);

        for (int c = 0; c < frameChannels; ++c)
            std::copy_n (block.getReadPointer (c, pos), n, analyzerAccumulator.samples[c] + analyzerFillPosition);

        analyzerFillPosition += n;
        pos += n;

        if (analyzerFillPosition < frameLength)
            continue;

        analyzerAccumulator.sampleRate = analyzerSampleRate.load (std::memory_order_relaxed);
        analyzerAccumulator.numChannels = frameChannels;
        analyzerAccumulator.prepareGeneration = generation;
        analyzerAccumulator.enableState = static_cast<uint32_t> (enableState);

        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        analyzerFifo.prepareToWrite (1, start1, size1, start2, size2);

        // A full queue drops the newest frame; the waiting ones stay.
        if (size1 + size2 > 0)
        {
            // The slot is filled before finishedWrite makes it visible to the reader.
            analyzerFrames[(size_t) (size1 > 0 ? start1 : start2)] = analyzerAccumulator;
            analyzerFifo.finishedWrite (1);
        }

        // Frames overlap: the tail after the first hop moves to the front. The ranges may overlap
        // too, which a forward copy allows because the destination starts earlier. This happens
        // even when the frame was dropped, so timing stays regular.
        for (int c = 0; c < frameChannels; ++c)
            std::copy (analyzerAccumulator.samples[c] + hopLength, analyzerAccumulator.samples[c] + frameLength,
                       analyzerAccumulator.samples[c]);

        // Only one hop of new samples is now needed. With a frame of 8 and a hop of 2, for
        // instance, 6 samples are kept and the next frame is complete after 2 more.
        analyzerFillPosition = frameLength - hopLength;
    }
}
