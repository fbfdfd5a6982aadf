#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace slvx4820::ui::detail
{

/** The header's previous/next preset arrow: a triangle in a recessed well. It takes no keyboard
    focus and consumes no key, so the host keeps every key press. */
class PresetStepButton : public juce::Button
{
public:
    /** @param pointsForward  true draws a right-pointing arrow (next), false a left-pointing one */
    PresetStepButton (const juce::String& name, bool pointsForward);
    ~PresetStepButton() override;

    const bool isNext;

    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetStepButton)
};

} // namespace slvx4820::ui::detail
