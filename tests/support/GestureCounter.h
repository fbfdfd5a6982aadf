/*
 * Listens to one parameter and tallies gesture starts and ends separately, so a gesture left open
 * shows as begins exceeding ends.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace slvx4820::test
{

/** Counts the host gestures of one parameter. */
class GestureCounter : public juce::AudioProcessorParameter::Listener
{
public:
    // Only a reference is kept, and the destructor uses it to unregister, so the parameter must
    // outlive this object.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    int begins = 0;
    int ends = 0;

private:
    juce::AudioProcessorParameter& parameter;
};

} // namespace slvx4820::test
