#include "ui/Canvas.h"

namespace slvx4820::ui::detail
{

// Placeholder until the meters, the value bubble and the hover hints arrive: the tick only
// closes an idle wheel gesture, so that a wheel burst still becomes one bounded host gesture.
void Canvas::timerCallback()
{
    constexpr uint32_t idleGestureMs = 500;

    if (wheelGesture.parameter != nullptr && juce::Time::getMillisecondCounter() - wheelGesture.lastStepTime > idleGestureMs)
        endWheelGesture();
}

void Canvas::showBubbleFor (juce::Component*, bool)
{
}

} // namespace slvx4820::ui::detail
