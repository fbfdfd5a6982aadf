/*
 * Resolves parameter IDs into pointers to the live atomic values held by an
 * AudioProcessorValueTreeState. lookUp() does the string searches in one pass and returns a filled
 * struct by value. After that the struct is a plain set of addresses: a later change to a
 * parameter shows up through the same pointer, with no second lookup. The struct owns none of the
 * atomics, so the state object must outlive it and every copy of it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace slvx4820
{

/** The raw value of every parameter the audio path reads, looked up by ID once when the
    processor is built, so that reading them per chunk is a plain atomic load. A pointer is
    null only for an ID the layout does not have; the readers then use their fallback. */
struct ChainParameterReferences
{
    using Raw = const std::atomic<float>*;

    // The null defaults keep a default-constructed struct well defined before lookUp() fills it.
    // Each value is a separate atomic, so reading several in a row gives no joint snapshot: one
    // may change between two loads.
    Raw globalBypass = nullptr, polarityInvert = nullptr, inputHpfHz = nullptr, inputLpfHz = nullptr,
        inputFilterSlope = nullptr, inputTrimDb = nullptr, outputTrimDb = nullptr;

    Raw gateBypass = nullptr, gateMode = nullptr, gateThresholdDb = nullptr, gateRangeDb = nullptr,
        gateAttackMs = nullptr, gateHoldMs = nullptr, gateReleaseMs = nullptr, gateScHpfHz = nullptr,
        gateScLpfHz = nullptr;

    Raw eqBypass = nullptr, eqMode = nullptr;
    // The empty braces set all four pointers to null. Index 0 is foundation, 1 body, 2 focus and 3
    // air, in both arrays.
    Raw eqAmountDb[4] {}, eqFrequency[4] {};
    Raw eqBodyQ = nullptr, eqFocusQ = nullptr;

    Raw compBypass = nullptr, compMode = nullptr, compThresholdDb = nullptr, compMakeupDb = nullptr,
        compMix = nullptr, compScHpfHz = nullptr, compScGainDb = nullptr, compExternalSc = nullptr,
        compKeyListen = nullptr, compVcaAutoRelease = nullptr, compPreEq = nullptr;
    // The three ratio, attack and release sets have their own IDs and are all resolved whatever
    // the current mode, so a mode change needs no new lookup.
    Raw fetRatio = nullptr, fetAttackMs = nullptr, fetReleaseMs = nullptr;
    Raw tubeRatio = nullptr, tubeAttackMs = nullptr, tubeReleaseMs = nullptr;
    Raw vcaRatio = nullptr, vcaAttackMs = nullptr, vcaReleaseMs = nullptr;

    Raw toneTiltDb = nullptr, satDriveDb = nullptr, satCharacter = nullptr;

    // An ID that does not match the layout exactly raises no error here; it just leaves that
    // pointer null.
    static ChainParameterReferences lookUp (const juce::AudioProcessorValueTreeState& state)
    {
        ChainParameterReferences r;
        // The explicit return type adds const, so holders can load a value but not store one.
        const auto raw = [&state] (const char* id) -> Raw { return state.getRawParameterValue (id); };

        r.globalBypass = raw ("global.bypass");
        r.polarityInvert = raw ("input.polarityInvert");
        r.inputHpfHz = raw ("input.hpfHz");
        r.inputLpfHz = raw ("input.lpfHz");
        r.inputFilterSlope = raw ("input.filterSlope");
        r.inputTrimDb = raw ("input.trimDb");
        r.outputTrimDb = raw ("output.trimDb");

        r.gateBypass = raw ("gate.bypass");
        r.gateMode = raw ("gate.mode");
        r.gateThresholdDb = raw ("gate.thresholdDb");
        r.gateRangeDb = raw ("gate.rangeDb");
        r.gateAttackMs = raw ("gate.attackMs");
        r.gateHoldMs = raw ("gate.holdMs");
        r.gateReleaseMs = raw ("gate.releaseMs");
        r.gateScHpfHz = raw ("gate.scHpfHz");
        r.gateScLpfHz = raw ("gate.scLpfHz");

        r.eqBypass = raw ("eq.bypass");
        r.eqMode = raw ("eq.mode");
        // Both lists must keep the same band order, as the loop pairs them by index: band 2 takes
        // "eq.focus.amountDb" and "eq.focus.frequency".
        const char* amountIds[] { "eq.foundation.amountDb", "eq.body.amountDb", "eq.focus.amountDb", "eq.air.amountDb" };
        const char* frequencyIds[] { "eq.foundation.frequency", "eq.body.frequency", "eq.focus.frequency", "eq.air.frequency" };

        for (int band = 0; band < 4; ++band)
        {
            r.eqAmountDb[band] = raw (amountIds[band]);
            r.eqFrequency[band] = raw (frequencyIds[band]);
        }

        r.eqBodyQ = raw ("eq.body.q");
        r.eqFocusQ = raw ("eq.focus.q");

        r.compBypass = raw ("comp.bypass");
        r.compMode = raw ("comp.mode");
        r.compThresholdDb = raw ("comp.thresholdDb");
        r.compMakeupDb = raw ("comp.makeupDb");
        r.compMix = raw ("comp.mix");
        r.compScHpfHz = raw ("comp.scHpfHz");
        r.compScGainDb = raw ("comp.scGainDb");
        r.compExternalSc = raw ("comp.externalSc");
        r.compKeyListen = raw ("comp.keyListen");
        r.compVcaAutoRelease = raw ("comp.vca.autoRelease");
        r.compPreEq = raw ("comp.preEq");
        r.fetRatio = raw ("comp.fet.ratio");
        r.fetAttackMs = raw ("comp.fet.attackMs");
        r.fetReleaseMs = raw ("comp.fet.releaseMs");
        r.tubeRatio = raw ("comp.tube.ratio");
        r.tubeAttackMs = raw ("comp.tube.attackMs");
        r.tubeReleaseMs = raw ("comp.tube.releaseMs");
        r.vcaRatio = raw ("comp.vca.ratio");
        r.vcaAttackMs = raw ("comp.vca.attackMs");
        r.vcaReleaseMs = raw ("comp.vca.releaseMs");

        r.toneTiltDb = raw ("tone.tiltDb");
        r.satDriveDb = raw ("sat.driveDb");
        r.satCharacter = raw ("sat.character");
        return r;
    }
};

} // namespace slvx4820
