#pragma once

#include "plugin/PluginProcessor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** Helpers shared by the libFuzzer targets: each target checks what must hold after its call
    and stops the run with a message when it does not, so that libFuzzer keeps the input. */
namespace selvane::fuzz
{

/** Prints what went wrong and aborts; libFuzzer saves the input that led here. */
[[noreturn]] void fail (const char* what);

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** Starts JUCE once for the whole process, as a host does before it creates plug-ins. */
void initialiseJuce();

/** The stack of the thread that runStateWork uses: as small as a host's worker thread may
    give a plug-in restoring its state. */
inline constexpr size_t stateWorkStackBytes = 256 * 1024;

/** Runs work on one thread with a stack of stateWorkStackBytes, and waits for it. That thread
    is JUCE's message thread, as is the host's thread that restores a plug-in's state, so every
    call a target makes into the processor or the hosted plug-in goes through it; a restore that
    recursed as deep as its input nests overflows that stack and ends the run at once. */
void runStateWork (const std::function<void()>& work);

/** libFuzzer's LLVMFuzzerInitialize for a target whose work runs through runStateWork: starts
    JUCE, then runs setUp there. */
int initialiseStateTarget (void (*setUp)());

/** libFuzzer's LLVMFuzzerTestOneInput for such a target: runs test on the input there. */
int runStateInput (void (*test) (const std::uint8_t* data, size_t size), const std::uint8_t* data, size_t size);

/** A processor as a host would create it. */
std::unique_ptr<SLVX4820AudioProcessor> makeProcessor();

/** The one processor a target uses for its whole run. Building a processor costs far more
    than most inputs, so a target builds one and brings it back into the same start state
    after every input that changed it. What a restore leaves behind comes from the bytes
    restored and the live parameters only, so an input meets the processor as it would when
    run on its own.

    The start state is restored from a bare parameter tree (the older host state form): half
    the cost of a whole state, and it leaves nothing unknown behind: both A/B slots hold the
    parameters, A is active, no preset is current and the preset is unmodified. The stored
    editor scale, which such a restore keeps, is set back to 100 %.
*/
class ReusedProcessor
{
public:
    /** A fresh processor, then setUp (when given), then the start state made of its
        parameters as they are after setUp. */
    explicit ReusedProcessor (const std::function<void (SLVX4820AudioProcessor&)>& setUp = nullptr);

    SLVX4820AudioProcessor& get() const noexcept { return *processor; }

    /** The normalised parameter values of the start state. */
    const std::vector<float>& getStartValues() const noexcept { return startValues; }

    /** Checks that the processor shows the start state: its parameters (host values and
        parameter tree) and its preset header. That is everything a host or the editor can
        read without saving the state; only the inactive A/B slot is left out, which saving
        would cost more than most inputs. `what` names the operation that should have kept it. */
    void checkUnchanged (const char* what) const;

    /** Restores the start state and checks that it shows. */
    void restart();

    /** Checks that every parameter's value is finite and inside its range. */
    void checkParametersInRange() const;

private:
    struct ParameterView
    {
        const juce::RangedAudioParameter* parameter;
        const std::atomic<float>* plainValue;
    };

    std::unique_ptr<SLVX4820AudioProcessor> processor;
    std::vector<ParameterView> parameterViews; // looked up once: by ID they cost more than most inputs
    juce::MemoryBlock startParameterState;
    std::vector<float> startValues;
    juce::ValueTree startParameterTree;
};

/** Every host parameter's normalised value, in parameter order. */
std::vector<float> normalisedValues (SLVX4820AudioProcessor& processor);


/** Checks the preset header the editor would show: a valid factory index, a cleaned user preset
    name and a stored scale of 75..200 %. */
void checkHeaderIsValid (SLVX4820AudioProcessor& processor);

/** The host state blob as bytes. */
juce::MemoryBlock stateOf (SLVX4820AudioProcessor& processor);

/** The saved states whose checks have passed. What a target checks after a restore or a load
    depends on nothing but the state the processor then saves, so a state met again would pass
    again; most states that mutations reach have been reached before. Kept as hashes of the
    saved bytes, in a table allocated once: an input that leaves an allocation behind makes
    libFuzzer run it again to look for a leak. When the table is half full, further states
    count as new (checked every time) rather than growing it. */
class CheckedStates
{
public:
    CheckedStates();

    /** True the first time these saved bytes come up. */
    bool isNew (const juce::MemoryBlock& saved);

private:
    std::vector<size_t> slots; // open addressing, 0 for an empty slot
    size_t used = 0;
};

/** With `saved` the state the processor saves now: brings the processor back into its start
    state, restores the saved state and checks that the processor has the same parameters as
    before and saves the same state again (numbers equal up to single-precision rounding).
    Restoring into the start state stands in for restoring into a fresh processor; the
    processor is left holding the restored state. */
void checkStateRoundTrip (ReusedProcessor& run, const juce::MemoryBlock& saved);

/** Prepares the processor for the blocks of checkProcessing, as a host does before it plays;
    this also clears what earlier blocks left in the signal chain. */
void prepareForProcessing (SLVX4820AudioProcessor& processor);

/** Runs a block of noise with non-finite samples through the prepared processor; every output
    sample must be finite and within the chain's limits. */
void checkProcessing (SLVX4820AudioProcessor& processor);

} // namespace selvane::fuzz
