#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace slvx4820::dsp
{

//==============================================================================
/**
    The channel strip's compressor: three characters (FET, TUBE, VCA) side by side, each with its
    own level detector, gain computer and gain element, crossfaded over 20 ms when the character
    changes.

    FET and TUBE shape the audio at twice the sample rate; the rack delays its dry, key and VCA
    paths to match, so the whole rack has one fixed latency (getLatencySamples) whatever the
    character, the enable state or the mix.

    The parameters come with every process call; there is no separate setParameters. The first
    process call after prepare or reset applies every parameter without a ramp.

    All audio inside the rack is kept finite and within -64..64. prepare allocates; process does
    not. The meter getters may be called from any thread.
*/
class CompressorRack
{
public:
    //==============================================================================
    /** The compressor character, in the order of the host's mode choice. Values outside 0..2
        are clamped when they are used.
    */
    enum class Mode : int
    {
        FET = 0,
        TUBE = 1,
        VCA = 2
    };

    /** The rack's settings, packed by the caller for every process call. process works on a
        sanitised copy: a non-finite value is replaced by the default given below, then every value
        is clamped to its range.
    */
    struct Parameters
    {
        Mode mode = Mode::FET;        ///< character, clamped to 0..2
        bool enabled = true;          ///< compressor in circuit (faded over 10 ms)
        float thresholdDb = -18.0f;   ///< threshold of all three characters, -60..0 dB
        float makeupDb = 0.0f;        ///< gain of the compressed (wet) signal, -12..18 dB
        float mix = 1.0f;             ///< share of the wet signal, 0..1
        float scHpfHz = 0.0f;         ///< key high-pass corner: 0 = off, else 20..400 Hz
        float scGainDb = 0.0f;        ///< gain of the key signal, -20..20 dB
        bool externalSc = false;      ///< key from the sidechain buffer when one is supplied
        bool keyListen = false;       ///< output the key instead of the compressed signal (8 ms fade)
        bool vcaAutoRelease = false;  ///< program-dependent release of the VCA detector
        float fetRatio = 4.0f;        ///< FET ratio, 1..20
        float fetAttackMs = 0.2f;     ///< FET attack, 0.02..0.8 ms
        float fetReleaseMs = 250.0f;  ///< FET release, 50..1100 ms
        float tubeRatio = 3.0f;       ///< TUBE ratio, 1..20
        float tubeAttackMs = 10.0f;   ///< TUBE attack, 0.5..80 ms
        float tubeReleaseMs = 350.0f; ///< TUBE release, 80..2000 ms
        float vcaRatio = 2.0f;        ///< VCA ratio, 1..20
        float vcaAttackMs = 18.0f;    ///< VCA attack, 0.1..100 ms
        float vcaReleaseMs = 180.0f;  ///< VCA release, 20..1200 ms
    };

    //==============================================================================
    /** Creates an unprepared rack: process leaves the audio untouched until prepare is called. */
    CompressorRack();

    /** Destructor. */
    ~CompressorRack();

    //==============================================================================
    /** Prepares the rack and resets it. May be called any number of times (never during
        process); allocates.

        @param sampleRate        the rate in Hz; clamped to 1000..768000 (not finite: 48000)
        @param maximumBlockSize  the most samples process works on at once (at least 1); longer
                                 buffers are processed in pieces of this size
        @param numChannels       1 for mono, 2 (or more) for stereo
    */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears all signal state; the next process call applies its parameters without ramps. */
    void reset();

    /** Compresses the buffer in place.

        @param buffer      the audio; channels beyond the prepared count are cleared. Non-finite
                           samples count as 0 and the output lies within -64..64.
        @param sidechain   the external key, or nullptr when there is none. Its samples line up
                           with buffer from sample 0; fewer channels reuse its last channel and
                           samples past its end count as 0.
        @param parameters  the settings for this call (sanitised on a copy)
    */
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain,
                  const Parameters& parameters);

    //==============================================================================
    /** Returns the rack's fixed latency in samples as set by the last prepare (0 before it). */
    int getLatencySamples() const noexcept;

    /** Returns the largest gain reduction of the last process call in dB (0 or more). Safe to
        call from any thread.
    */
    float getGainReductionDb() const noexcept;

    /** Returns the gain reduction of the last processed sample in dB (0 or more). Safe to call
        from any thread.
    */
    float getCurrentGainReductionDb() const noexcept;

    //==============================================================================
    /** The TUBE character's static gain computer: the gain reduction in dB (0..limitDb) for a
        detected level. Its effective ratio rises from 1 towards the set ratio as the overshoot
        grows, over a 6 dB soft knee.

        @param levelDb      detected level in dB; non-finite counts as -120, -119 or below gives 0
        @param thresholdDb  threshold in dB; non-finite counts as -18, clamped to -120..24
        @param ratio        set ratio; non-finite counts as 3, below 1.2 counts as 1.2, above 20 as 20
        @param limitDb      largest reduction returned in dB; non-finite counts as 30
    */
    static float tubeGainReductionDb (float levelDb, float thresholdDb, float ratio, float limitDb);

private:
    //==============================================================================
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (CompressorRack)
};

} // namespace slvx4820::dsp
