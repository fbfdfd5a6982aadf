#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace slvx4820::ui::detail
{

/** Ties a boolean parameter to a toggling button, optionally inverted (an "In" button of a
    bypass parameter). The button follows the parameter without echoing it back; a click is one
    host gesture in a named undo step. Lives at a fixed address (its callbacks point at it). */
class ToggleBinding
{
public:
    using BeginTransaction = std::function<void (const juce::String&)>;

    /** beginTransaction may be empty. Replaces the button's onClick; shows the parameter at once. */
    ToggleBinding (juce::RangedAudioParameter& parameter, juce::Button& button, bool inverted,
                   BeginTransaction beginTransaction);

private:
    void buttonClicked();

    juce::Button& button;
    bool inverted;
    BeginTransaction beginTransaction;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (ToggleBinding)
};

} // namespace slvx4820::ui::detail
