#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace slvx4820::ui::detail
{

/** A meter drawn from a vertical filmstrip: one frame of the image, stretched over the whole
    component. The canvas's gain-reduction needle. It lets mouse clicks through. */
class FilmstripMeter : public juce::Component
{
public:
    FilmstripMeter (juce::Image filmstrip, int numFrames);
    ~FilmstripMeter() override;

    /** Shows frame (clamped to the filmstrip) and repaints, only when it differs: only the
        area that the old or the new frame covers, so that a moving needle costs little.
        @returns true when the frame changed */
    bool setFrame (int newFrame);

    int getFrame() const noexcept { return frame; }
    int getFrameCount() const noexcept { return frameCount; }

    void paint (juce::Graphics& g) override;

private:
    /** The part of a frame's area (in component pixels) that it draws on, with a pixel of margin
        for the resampling; the whole component when the frame is unknown. */
    juce::Rectangle<int> drawnAreaOf (int frameIndex) const;

    juce::Image image;
    int frameCount = 1;
    int frame = 0;
    std::vector<juce::Rectangle<int>> visibleBounds; // per frame, in filmstrip pixels of that frame

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripMeter)
};

} // namespace slvx4820::ui::detail
