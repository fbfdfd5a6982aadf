/*
 * Gives the state tests a short way to drive a whole processor through the calls a host would
 * make. Parameters are read and set by ID in plain units, and state moves as binary blocks or as
 * the XML inside them. The fixture at the end owns one processor per test and inherits the static
 * helpers, so tests call them without a prefix.
 */
#pragma once

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace slvx4820::test
{

/** Small helpers for driving a processor's parameters and host state the way a host does. */
struct ProcessorAccess
{
    // Throws for an unknown ID, so a mistyped one fails the test with its name rather than through
    // a null pointer.
    static juce::RangedAudioParameter& parameter (SLVX4820AudioProcessor& processor, const juce::String& id)
    {
        auto* p = processor.getValueTreeState().getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        return *p;
    }

    // Hosts set normalised values, so the plain one is converted to 0..1 through the parameter's
    // own range first.
    static void setPlain (SLVX4820AudioProcessor& processor, const juce::String& id, float plain)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    static float plain (SLVX4820AudioProcessor& processor, const juce::String& id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    // Walks the parameters in the same order as parameterIds, so index i in both lists means the
    // same parameter.
    static std::vector<float> allPlainValues (SLVX4820AudioProcessor& processor)
    {
        std::vector<float> values;

        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values.push_back (plain (processor, ranged->paramID));

        return values;
    }

    static juce::StringArray parameterIds (SLVX4820AudioProcessor& processor)
    {
        juce::StringArray ids;

        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ids.add (ranged->paramID);

        return ids;
    }

    static juce::MemoryBlock getState (SLVX4820AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    static void setState (SLVX4820AudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    static std::unique_ptr<juce::XmlElement> stateXml (SLVX4820AudioProcessor& processor)
    {
        const auto block = getState (processor);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    }

    static juce::MemoryBlock wrap (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    // Text that does not parse throws here, so a typo in a test can't pass for a state the
    // processor refused.
    static juce::MemoryBlock wrap (const juce::String& xmlText)
    {
        const auto xml = juce::parseXML (xmlText);

        if (xml == nullptr)
            throw std::runtime_error ("fixture XML does not parse");

        return wrap (*xml);
    }
};

/** A heap-allocated processor (it is large) with the helpers above. */
class ProcessorStateTest : public ::testing::Test, protected ProcessorAccess
{
protected:
    std::unique_ptr<SLVX4820AudioProcessor> makeProcessor() const { return std::make_unique<SLVX4820AudioProcessor>(); }

    // Has to be declared before proc, which binds to this processor during construction and would
    // dangle if the pointer were reset.
    std::unique_ptr<SLVX4820AudioProcessor> processor = makeProcessor();
    SLVX4820AudioProcessor& proc = *processor;
};

} // namespace slvx4820::test
