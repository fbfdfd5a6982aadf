#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace slvx4820::hosting
{

/** The host's window: a top-level component on the desktop that holds the plug-in's view. The
    VST3 view attaches itself (and embeds the plug-in's own window) once it is showing. */
class HostWindow : public juce::Component
{
public:
    HostWindow (juce::AudioProcessorEditor& view, juce::Rectangle<int> bounds) : editor (view)
    {
        setBounds (bounds);
        addAndMakeVisible (editor);
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override
    {
        // The view goes before the window leaves the desktop, as hosts close it: a view that holds
        // keyboard focus (a click gives it that) must not outlive its native window.
        removeChildComponent (&editor);
        removeFromDesktop();
    }

private:
    juce::AudioProcessorEditor& editor;
};

} // namespace slvx4820::hosting
