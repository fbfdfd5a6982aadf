#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace slvx4820::ui
{

namespace layout3d
{
    /** Frames stacked in every knob filmstrip. */
    inline constexpr int knobSourceFrames = 73;

    /** Logical knob positions → filmstrip frames: 120 positions share the 73 frames, entry i
        being i x 72 / 119 rounded (no entry falls on a tie). */
    inline constexpr std::array<int, 120> knobFrameMap = []
    {
        std::array<int, 120> map {};
        const int lastPosition = static_cast<int> (map.size()) - 1;
        const int lastFrame = knobSourceFrames - 1;

        for (int i = 0; i <= lastPosition; ++i)
            map[static_cast<size_t> (i)] = (2 * i * lastFrame + lastPosition) / (2 * lastPosition);

        return map;
    }();
} // namespace layout3d

/** The rotary control of the panel: a slider drawn from one frame of a vertical filmstrip,
    dragged vertically with the panel's own sensitivity (250 px for the full range, 2000 px with
    Shift), with an amber ring while hovered. Value, range, snapping, double-click reset and the
    drag notifications that parameter attachments turn into host gestures are the slider's. It
    never takes keyboard focus, consumes no key and ignores the wheel (the owner handles it). */
class FilmstripKnob : public juce::Slider
{
public:
    /** An empty `frameMap` makes each logical position a frame. A filmstrip that does not fit
        the frame count, or a map entry outside the frames, leaves the knob blank but working. */
    FilmstripKnob (juce::Image filmstrip, int frameCount, std::vector<int> frameMap);
    ~FilmstripKnob() override;

    /** Called when the slider starts a drag. */
    std::function<void()> onStartedDragging;

    /** Drag quantum of the normalised position; 0 = continuous. */
    double positionStep = 0.0;

    /** Ends the knob's own drag, if one is held, as a release would. */
    void finishDrag();

    /** True from the press until the drag ends. A press that only resets the knob (a click
        with the double-click modifier) starts no drag. */
    bool isDragging() const noexcept { return activeMouseDown.has_value(); }

    /** The filmstrip can be drawn. */
    bool canDrawFrames() const noexcept { return framesValid; }

    /** The filmstrip frame that shows the current value. */
    int frameToDraw();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void startedDragging() override;
    void stoppedDragging() override;

    static constexpr double dragTravelPixels = 250.0;
    static constexpr double fineDragTravelPixels = 2000.0;

    /** The normalised position a drag reaches: `anchorProportion` moved by the upward distance
        over the travel, clamped to 0..1 and, with a `step`, rounded to whole steps. */
    static double dragProportion (double anchorProportion, float anchorY, float mouseY, bool fine, double step);

private:
    void anchorDrag (const juce::MouseEvent&);

    juce::Image filmstrip;
    int frameCount;
    std::vector<int> frameMap;
    bool framesValid;
    float dragAnchorY = 0.0f;
    double dragAnchorValue = 0.0;
    bool dragAnchorShift = false;
    // The slider's drag notification (the attachment's host gesture) is open.
    bool sliderDragOpen = false;
    std::optional<juce::MouseEvent> activeMouseDown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripKnob)
};

} // namespace slvx4820::ui
