#include "ui/widgets/FilmstripKnob.h"

#include "ui/style/Palette.h"

#include <algorithm>
#include <cmath>

namespace slvx4820::ui
{

namespace
{
    bool filmstripFits (const juce::Image& filmstrip, int frameCount, const std::vector<int>& frameMap)
    {
        if (! filmstrip.isValid() || frameCount < 1 || filmstrip.getHeight() % frameCount != 0)
            return false;

        return std::all_of (frameMap.begin(), frameMap.end(), [frameCount] (int frame) { return frame >= 0 && frame < frameCount; });
    }
} // namespace

FilmstripKnob::FilmstripKnob (juce::Image image, int frames, std::vector<int> map)
    : filmstrip (std::move (image)),
      frameCount (frames),
      frameMap (std::move (map)),
      framesValid (filmstripFits (filmstrip, frameCount, frameMap))
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

// A press still held is dropped without a release.
FilmstripKnob::~FilmstripKnob() = default;

void FilmstripKnob::finishDrag()
{
    if (! activeMouseDown.has_value())
        return;

    const auto press = *activeMouseDown;
    activeMouseDown.reset();
    juce::Slider::mouseUp (press);
}

void FilmstripKnob::anchorDrag (const juce::MouseEvent& e)
{
    dragAnchorY = e.position.y;
    dragAnchorValue = getValue();
    dragAnchorShift = e.mods.isShiftDown();
}

void FilmstripKnob::mouseDown (const juce::MouseEvent& e)
{
    // A press whose release never arrived ends its drag first.
    finishDrag();

    if (! isEnabled())
        return;

    activeMouseDown.emplace (e);
    juce::Slider::mouseDown (e);

    // A click with the double-click modifier (Alt) resets the knob inside a gesture of its own
    // that the slider has already closed; a drag after it would write the parameter outside any
    // host gesture, so the press drags nothing, as with JUCE's own sliders.
    if (! sliderDragOpen)
    {
        activeMouseDown.reset();
        return;
    }

    anchorDrag (e);
}

double FilmstripKnob::dragProportion (double anchorProportion, float anchorY, float mouseY, bool fine, double step)
{
    const auto travel = fine ? fineDragTravelPixels : dragTravelPixels;
    auto p = juce::jlimit (0.0, 1.0, anchorProportion + static_cast<double> (anchorY - mouseY) / travel);

    if (step > 0.0)
        p = juce::jlimit (0.0, 1.0, std::round (p / step) * step);

    return p;
}

void FilmstripKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! activeMouseDown.has_value())
        return;

    // A new drag segment starts whenever Shift changes, so the knob never jumps.
    if (e.mods.isShiftDown() != dragAnchorShift)
        anchorDrag (e);

    const auto p = dragProportion (valueToProportionOfLength (dragAnchorValue), dragAnchorY, e.position.y, dragAnchorShift, positionStep);
    setValue (proportionOfLengthToValue (p), juce::sendNotificationSync);
}

void FilmstripKnob::mouseUp (const juce::MouseEvent&)
{
    finishDrag();
}

void FilmstripKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
}

bool FilmstripKnob::keyPressed (const juce::KeyPress&)
{
    return false;
}

void FilmstripKnob::startedDragging()
{
    sliderDragOpen = true;

    if (onStartedDragging != nullptr)
        onStartedDragging();
}

void FilmstripKnob::stoppedDragging()
{
    sliderDragOpen = false;
}

int FilmstripKnob::frameToDraw()
{
    const auto proportion = valueToProportionOfLength (getValue());
    const auto p = std::isfinite (proportion) ? juce::jlimit (0.0, 1.0, proportion) : 0.0;
    const auto positions = frameMap.empty() ? frameCount : static_cast<int> (frameMap.size());
    if (positions < 1)
        return 0;

    // nearbyint rounds halves to even in the default rounding mode.
    const auto position = juce::jlimit (0, positions - 1, static_cast<int> (std::nearbyint (p * (positions - 1))));
    return frameMap.empty() ? position : frameMap[static_cast<size_t> (position)];
}

void FilmstripKnob::paint (juce::Graphics& g)
{
    if (! framesValid)
        return;

    const auto frameHeight = filmstrip.getHeight() / frameCount;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(), 0, frameToDraw() * frameHeight, filmstrip.getWidth(), frameHeight);

    const auto hovered = isMouseOverOrDragging (true) || isDragging() || hasKeyboardFocus (false);
    if (! isEnabled() || ! hovered)
        return;

    g.setColour (palette::lampAmber.withAlpha (0.72f));
    const auto ring = getLocalBounds().toFloat().reduced (3.0f);

    if (getName() == "sat.driveDb")
        g.drawRoundedRectangle (ring, 8.0f, 1.2f);
    else
        g.drawEllipse (ring, 1.6f);
}

} // namespace slvx4820::ui
