// Host state restore: setStateInformation with any bytes on a processor in a known start state
// (a fresh processor's parameters), then a block through the chain.
//
// An input that starts with the binary XML magic number is handed over as it is, so the
// wrapper's length and text checks are fuzzed; any other input is taken as the XML text and
// wrapped the way juce::AudioProcessor::copyXmlToBinary does, so mutations reach the state
// reader itself rather than dying at the magic number.

#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstring>

namespace
{

using namespace selvane::fuzz;

constexpr std::uint8_t binaryXmlMagic[] { 'V', 'C', '2', '!' };

juce::MemoryBlock blobFor (const std::uint8_t* data, size_t size)
{
    if (size >= sizeof (binaryXmlMagic) && std::memcmp (data, binaryXmlMagic, sizeof (binaryXmlMagic)) == 0)
        return { data, size };

    juce::MemoryOutputStream out;
    out.write (binaryXmlMagic, sizeof (binaryXmlMagic));
    out.writeInt ((int) size);
    out.write (data, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

ReusedProcessor* run = nullptr;
CheckedStates* checkedStates = nullptr;

/** What must hold for a state that was restored: it saves and restores as it is, it processes
    safely, and so does the other snapshot that came from the same blob, switched to while
    playing. Leaves the processor on the other snapshot, or as it was when the state passed
    before. */
void checkRestoredState (SLVX4820AudioProcessor& processor)
{
    const auto saved = stateOf (processor);

    if (! checkedStates->isNew (saved))
        return;

    checkStateRoundTrip (*run, saved);
    prepareForProcessing (processor);
    checkProcessing (processor);

    processor.toggleAB();
    run->checkParametersInRange();
    checkHeaderIsValid (processor);
    checkProcessing (processor);
}

void setUpTarget()
{
    run = new ReusedProcessor(); // both kept for the life of the process
    checkedStates = new CheckedStates();

    // An ignored input leaves the start state as it is, so what a restored state must satisfy
    // is checked for the start state once, here, rather than for every ignored input.
    checkRestoredState (run->get());
    run->restart();
}

void testOneInput (const std::uint8_t* data, size_t size)
{
    auto& processor = run->get();
    const auto generation = processor.getPresetStateGeneration();

    const auto blob = blobFor (data, size);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    run->checkParametersInRange();
    checkHeaderIsValid (processor);

    // A restore that is ignored changes nothing a host or the editor can see.
    if (processor.getPresetStateGeneration() == generation)
    {
        run->checkUnchanged ("an ignored state leaves the parameters and the preset header alone");
        return;
    }

    checkRestoredState (processor);
    run->restart();
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return initialiseStateTarget (setUpTarget);
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    return runStateInput (testOneInput, data, size);
}
