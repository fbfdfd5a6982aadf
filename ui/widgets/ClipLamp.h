#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace slvx4820::ui
{

/** A red overload lamp. It stays lit until clicked; a click also calls `onClick`, lit or not. */
class ClipLamp : public juce::Component
{
public:
    ClipLamp();
    ~ClipLamp() override;

    std::function<void()> onClick;

    /** Repaints only on change. */
    void setLit (bool shouldBeLit);
    bool isLit() const noexcept { return lit; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    bool lit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipLamp)
};

} // namespace slvx4820::ui
