#pragma once

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace juce
{
// Failing comparisons print the text, not the object's bytes.
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// JUCE's own message pump on Linux (juce_events); declared here because modal loops are off,
// which hides runDispatchLoopUntil.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace slvx4820::test
{

/** Delivers every message that is waiting on the message thread (async updates, timers). */
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** A processor on the heap, as a host creates it, with the three ways a parameter changes:
    an editor edit (named undo step, host gesture), host automation and a plain read. */
class ProcessorHarness : public ::testing::Test
{
protected:
    std::unique_ptr<SLVX4820AudioProcessor> processor = std::make_unique<SLVX4820AudioProcessor>();

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* found = processor->getValueTreeState().getParameter (id);

        if (found == nullptr)
        {
            ADD_FAILURE() << "no parameter " << id;
            std::abort();
        }

        return *found;
    }

    /** The parameter's plain value as the audio path reads it. */
    float plain (const char* id) { return processor->getValueTreeState().getRawParameterValue (id)->load(); }

    /** Writes pending parameter values into the tree, as the tree's own timer does. */
    void flush() { processor->getValueTreeState().copyState(); }

    /** Every parameter holds the value the given "PARAMETERS" tree stores, to float rounding. */
    void expectParametersMatch (const juce::ValueTree& expected)
    {
        for (auto child : expected)
        {
            const auto id = child.getProperty ("id").toString();
            EXPECT_FLOAT_EQ (plain (id.toRawUTF8()), static_cast<float> (child.getProperty ("value"))) << id;
        }
    }

    /** A knob edit in the editor: a named undo step, then one host gesture. */
    void editorEdit (const char* id, float plainValue, const juce::String& stepName = "Edit")
    {
        processor->beginUndoTransaction (stepName);
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        p.endChangeGesture();
    }

    /** Host automation as the VST3 client delivers it: the value is set and the listeners are
        told, without notifying the host back. */
    void automate (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        const auto normalised = p.convertTo0to1 (plainValue);
        p.setValue (normalised);
        p.sendValueChangedMessageToListeners (normalised);
    }

    /** The same automation arriving on a host thread other than the message thread. */
    void automateFromHostThread (const char* id, float plainValue)
    {
        std::thread host ([this, id, plainValue] { automate (id, plainValue); });
        host.join();
    }
};

} // namespace slvx4820::test
