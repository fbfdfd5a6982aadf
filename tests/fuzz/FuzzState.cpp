// Host state restore: setStateInformation on a fresh processor with any bytes, then one block.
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

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto processor = makeProcessor();
    const auto defaults = normalisedValues (*processor);
    const auto defaultState = stateOf (*processor);
    const auto generation = processor->getPresetStateGeneration();

    const auto blob = blobFor (data, size);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());

    checkParametersInRange (*processor);
    checkHeaderIsValid (*processor);

    // A restore that is ignored changes nothing at all.
    if (processor->getPresetStateGeneration() == generation)
    {
        check (normalisedValues (*processor) == defaults, "an ignored state leaves the parameters alone");
        check (stateOf (*processor) == defaultState, "an ignored state leaves the whole state alone");
    }

    checkStateRoundTrip (*processor);
    checkProcessing (*processor);

    // The other snapshot came from the same blob: switching to it must be just as safe.
    processor->toggleAB();
    checkParametersInRange (*processor);
    checkHeaderIsValid (*processor);
    checkProcessing (*processor);
    return 0;
}
