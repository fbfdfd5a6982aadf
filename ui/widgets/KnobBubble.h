#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace slvx4820::ui
{
class VintageFonts;
}

namespace slvx4820::ui::detail
{

/** The bubble that shows a knob's value while it is hovered or turned, and the delayed hover
    hints: a small dark chip with cream text. It lets mouse clicks through and stays on top. */
class KnobBubble : public juce::Component
{
public:
    /** @param fontsToUse  the canvas's fonts; may be null (then the bubble loads its own) */
    explicit KnobBubble (const VintageFonts* fontsToUse);
    ~KnobBubble() override;

    /** Shows text, also as the accessibility title; repaints only when it changed.
        @returns true when the text changed */
    bool setText (const juce::String& newText);

    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;

private:
    juce::String text;
    const VintageFonts* fonts = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBubble)
};

} // namespace slvx4820::ui::detail
