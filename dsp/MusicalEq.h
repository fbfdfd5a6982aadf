#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include <juce_audio_basics/juce_audio_basics.h>

namespace slvx4820::dsp
{

/** The four fixed bands of the musical EQ, in parameter order.

    The underlying type is fixed, so every int value (such as -1 or 7) is a defined value of the
    enum; functions that take a band clamp it to foundation..air.
*/
enum class MusicalEqBand : int
{
    foundation = 0,
    body = 1,
    focus = 2,
    air = 3
};

/** The EQ characters, in the choice order of "eq.mode".

    The underlying type is fixed, so out-of-range values are defined; any value other than
    CONSOLE or PURE is treated as NOBLE.
*/
enum class MusicalEqMode : std::int64_t
{
    NOBLE = 0,
    CONSOLE = 1,
    PURE = 2
};

//==============================================================================
/** The EQ settings, packed per chunk by the processor and, for the response curves, by the
    editor. Every value is sanitised on entry, so any float is accepted.
*/
struct MusicalEqParameters
{
    /** One band's settings. */
    struct Band
    {
        /** Band gain in dB, -12..12 (non-finite counts as 0). */
        float amountDb = 0.0f;

        /** Band frequency in Hz, limited to the band's range (non-finite counts as the band's
            default frequency). */
        float frequencyHz = 1000.0f;

        /** Relative Q, 0.1..10 (non-finite counts as 1); 1 is the band's natural width. */
        float qScale = 1.0f;
    };

    /** The bands in MusicalEqBand order: foundation, body, focus, air. */
    std::array<Band, 4> bands { { { 0.0f, 70.0f, 1.0f },
                                  { 0.0f, 470.0f, 1.0f },
                                  { 0.0f, 2700.0f, 1.0f },
                                  { 0.0f, 10000.0f, 1.0f } } };

    /** The character; values other than CONSOLE and PURE mean NOBLE. */
    MusicalEqMode mode = MusicalEqMode::NOBLE;

    /** When true the EQ fades to an exact copy of its input over 10 ms. */
    bool bypass = false;
};

//==============================================================================
/** The four-band musical EQ stage with its three characters (NOBLE, CONSOLE, PURE).

    Parameter changes glide per sample (gains and Q over 40 ms, frequencies over 20 ms on a
    logarithmic scale) and the filter coefficients follow on a fixed grid of 8 samples. A change
    of character crossfades linearly over 20 ms from the running cascade to a new one.

    Call prepare() first, then setParameters() and process() per chunk on the audio thread.
    Nothing is allocated after construction.
*/
class MusicalEq
{
public:
    /** Allocates the internal state: two identity cascades for up to two channels. */
    MusicalEq();
    ~MusicalEq();

    MusicalEq (MusicalEq&&) noexcept;
    MusicalEq& operator= (MusicalEq&&) noexcept;
    MusicalEq (const MusicalEq&) = delete;
    MusicalEq& operator= (const MusicalEq&) = delete;

    //==============================================================================
    /** Starts a fresh run.

        @param sampleRate    in Hz; a value below 8000 or not finite is treated as 44100
        @param maxBlockSize  not used: any block size can be processed
        @param numChannels   clamped to 1..2
    */
    void prepare (double sampleRate, int maxBlockSize, int numChannels) noexcept;

    /** Clears the filter states of both cascades; ramps and the character stay as they are. */
    void reset() noexcept;

    /** Takes new settings. Before the first process() call after prepare() every value applies
        at once (a character change switches immediately); afterwards values glide and a
        character change crossfades.
    */
    void setParameters (const MusicalEqParameters& newParameters) noexcept;

    /** Processes the first one or two channels of the buffer in place. Non-finite input samples
        count as 0; the output is always finite.
    */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    //==============================================================================
    /** Returns a band's default frequency in Hz (70, 470, 2700 or 10000); the band is clamped
        to foundation..air.
    */
    static float getDefaultFrequencyHz (MusicalEqBand band) noexcept;

    /** Returns the settled magnitude response in dB at one frequency, from the same coefficient
        design as the audio path (ramps, bypass fade and crossfade are ignored).

        @param parameters   the settings; bypass gives 0 dB everywhere
        @param sampleRate   in Hz; below 8000 or not finite is treated as 44100
        @param frequencyHz  evaluated at min(frequencyHz, sampleRate / 2); 0 dB when it is not
                            finite and positive
    */
    static float evaluateCombinedResponseDb (const MusicalEqParameters& parameters,
                                             double sampleRate,
                                             float frequencyHz) noexcept;

    /** Evaluates the response at many frequencies with one coefficient design. Each result is
        identical to evaluateCombinedResponseDb (parameters, sampleRate, frequenciesHz[i]).

        Writes min(frequenciesHz.size(), responsesDb.size()) values, in dB.
    */
    static void evaluateCombinedResponseDb (const MusicalEqParameters& parameters,
                                            double sampleRate,
                                            std::span<const float> frequenciesHz,
                                            std::span<float> responsesDb) noexcept;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace slvx4820::dsp
