#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SLVX4820AudioProcessor;

namespace slvx4820::ui::detail
{

/** The one component inside the editor window: the panel with every control, laid out in
    fixed panel units of 1584 x 840 and scaled as a whole by the window. */
class Canvas : public juce::Component
{
public:
    Canvas (SLVX4820AudioProcessor& processor, std::function<void (int)> applyScalePercent);
    ~Canvas() override;

    /** Shows `percent` in the window-size box. */
    void updateSizeBoxForScale (int percent);

    void paint (juce::Graphics&) override;

private:
    SLVX4820AudioProcessor& processor;
    std::function<void (int)> applyScalePercent;
    juce::Image panelImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Canvas)
};

} // namespace slvx4820::ui::detail
