#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace slvx4820::ui
{

//==============================================================================
/** Turns analyzer frames of the processor's output into a smoothed level per FFT bin in dBFS.

    A full-scale sine reads 0 dB at its bin; levels stay within -120..+120 dB. Channels are
    averaged in power, so a signal in one channel of two reads 3 dB lower than in both.
    Fed one frame at a time on the message thread; nothing is allocated per frame.
*/
class OutputSpectrum
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;     // 4096
    static constexpr int numBins = fftSize / 2 + 1;   // 2049
    static constexpr float floorDb = -120.0f;
    static constexpr float ceilingDb = 120.0f;

    OutputSpectrum();

    /** Analyses one frame and moves the levels towards it (28 ms up, 220 ms down per hop of
        2048 samples). A frame whose rate differs from the last one first restarts every level
        at -120 dB; a frame with a rate outside 8..384 kHz (or not finite) is ignored.

        @returns true when any bin moved by more than 0.02 dB
    */
    bool processFrame (const SLVX4820AudioProcessor::AnalyzerFrame& frame) noexcept;

    /** Sets every level to -120 dB (capture switched, new prepare generation). */
    void resetLevels() noexcept;

    //==============================================================================
    juce::dsp::FFT fft { fftOrder };
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, fftSize> window {};
    std::array<float, numBins> power {};
    std::array<float, numBins> smoothedDb {};
    double sampleRate = 48000.0;
    float windowScale = 0.0f;
};

} // namespace slvx4820::ui
