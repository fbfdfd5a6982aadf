#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace slvx4820::ui::detail
{

/** A meter drawn from a vertical filmstrip: one frame of the image, stretched over the whole
    component. The canvas's gain-reduction needle. It lets mouse clicks through. */
class FilmstripMeter : public juce::Component
{
public:
    FilmstripMeter (juce::Image filmstrip, int numFrames);
    ~FilmstripMeter() override;

    /** Shows frame (clamped to the filmstrip) and repaints, only when it differs.
        @returns true when the frame changed */
    bool setFrame (int newFrame);

    int getFrame() const noexcept { return frame; }
    int getFrameCount() const noexcept { return frameCount; }

    void paint (juce::Graphics& g) override;

private:
    juce::Image image;
    int frameCount = 1;
    int frame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripMeter)
};

} // namespace slvx4820::ui::detail
