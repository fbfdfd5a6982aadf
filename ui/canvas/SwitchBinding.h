#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/widgets/SegmentSwitch.h"

#include <functional>

namespace slvx4820::ui::detail
{

/** Ties a choice parameter to a segment switch: the switch follows the parameter without
    echoing it back, and a click becomes one host gesture, in a named undo step, or goes to a
    click handler that does its own edit. Lives at a fixed address (its callbacks point at it). */
class SwitchBinding
{
public:
    using BeginTransaction = std::function<void (const juce::String&)>;
    using ClickHandler = std::function<void (int)>;

    /** Either function may be empty. The switch shows the parameter at once. */
    SwitchBinding (juce::RangedAudioParameter& parameter, SegmentSwitch& segmentSwitch,
                   BeginTransaction beginTransaction, ClickHandler clickHandler);

private:
    ClickHandler clickHandler;
    BeginTransaction beginTransaction;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (SwitchBinding)
};

} // namespace slvx4820::ui::detail
