#pragma once

#include "gui_support/GuiTestSupport.h"
#include "plugin/PluginProcessor.h"

#include <SLVX4820UiAssets.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace juce
{
// Failing comparisons print the text, not the object's bytes.
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
} // namespace juce

namespace slvx4820::test
{

/** Counts the host gestures of one parameter. */
class GestureCounter : public juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    int begins = 0;
    int ends = 0;

private:
    juce::AudioProcessorParameter& parameter;
};

/** The editor's images decoded straight from the embedded resources. */
inline juce::Image embeddedImage (const char* name)
{
    int size = 0;

    if (const auto* data = SLVX4820UiAssets::getNamedResource (name, size))
        return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));

    return {};
}

/** The first descendant of `parent` with the component name `name`, or null. */
inline juce::Component* findByName (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            return child;

        if (auto* found = findByName (*child, name))
            return found;
    }

    return nullptr;
}

template <typename ComponentType>
ComponentType& findNamed (juce::Component& parent, const juce::String& name)
{
    auto* found = dynamic_cast<ComponentType*> (findByName (parent, name));

    if (found == nullptr)
    {
        ADD_FAILURE() << "no component named " << name.toStdString();
        std::abort();
    }

    return *found;
}

/** A processor as a host creates it, with the ways a test reads and sets its parameters. */
class ProcessorFixture : public ::testing::Test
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

    float plain (const char* id) { return processor->getValueTreeState().getRawParameterValue (id)->load(); }

    /** Sets a plain value as host automation does (no gesture, no undo step of its own), and
        delivers the attachments' updates. */
    void setFromHost (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        gui::dispatchPendingMessages();
    }

    /** Closes the current undo step, as the next edit would, so that it can be inspected. */
    void closeUndoStep() { processor->beginUndoTransaction ("Probe"); }
};

} // namespace slvx4820::test
