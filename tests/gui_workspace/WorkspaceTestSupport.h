#pragma once

#include "gui_support/GuiTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "presets/ProcessorHarness.h"
#include "support/GestureCounter.h"

#include <SLVX4820UiAssets.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace slvx4820::test
{

/** The editor's images decoded straight from the embedded resources. */
inline juce::Image embeddedImage (const char* name)
{
    int size = 0;

    if (const auto* data = SLVX4820UiAssets::getNamedResource (name, size))
        return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));

    return {};
}

template <typename ComponentType>
ComponentType& findNamed (juce::Component& parent, const juce::String& name)
{
    auto* found = dynamic_cast<ComponentType*> (gui::findByName (parent, name));

    if (found == nullptr)
    {
        ADD_FAILURE() << "no component named " << name.toStdString();
        std::abort();
    }

    return *found;
}

/** A processor as a host creates it, with the ways a test reads and sets its parameters. */
class ProcessorFixture : public ProcessorHarness
{
protected:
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
