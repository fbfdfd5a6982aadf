#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace slvx4820::ui
{

class VintageFonts;

/** An on/off button of the panel: a raised chip when on, a recessed well when off, optionally
    with a lamp left of its text; or three bitmap states when art is given. Clicking toggles
    it. It never takes keyboard focus and passes every key on. */
class StencilToggle : public juce::Button
{
public:
    StencilToggle (const juce::String& text, bool hasLamp, const VintageFonts* fonts);
    ~StencilToggle() override;

    /** Warning state: red outline and red lamp. Repaints only on change. */
    void setWarningState (bool shouldWarn);
    bool isWarning() const noexcept { return warning; }

    /** Bitmap art; used when `off` and `on` are both valid. `pressed` is optional. */
    void setPhysicalArt (juce::Image off, juce::Image on, juce::Image pressed);

    /** The chip rectangle of the last vector paint (empty before one). */
    juce::Rectangle<float> getChipBounds() const noexcept { return chipBounds; }

    bool keyPressed (const juce::KeyPress&) override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void paintArt (juce::Graphics&, bool isDown);
    void paintVector (juce::Graphics&, bool isHighlighted, bool isDown);

    bool hasLamp;
    bool warning = false;
    const VintageFonts* fonts;
    juce::Rectangle<float> chipBounds;
    juce::Image artOff, artOn, artPressed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StencilToggle)
};

} // namespace slvx4820::ui
