/*
 * Keeps a button and a parameter in step, comparing with the inverted flag in both directions so
 * that the two mappings undo each other.
 */
#include "ui/canvas/ToggleBinding.h"

namespace slvx4820::ui::detail
{

namespace
{
constexpr int maximumUndoNameLength = 64;
}

ToggleBinding::ToggleBinding (juce::RangedAudioParameter& parameter, juce::Button& buttonToUse, bool isInverted,
                              BeginTransaction beginTransactionToUse)
    : button (buttonToUse),
      inverted (isInverted),
      beginTransaction (std::move (beginTransactionToUse)),
      attachment (parameter,
                  [this] (float value) { button.setToggleState ((value >= 0.5f) != inverted, juce::dontSendNotification); },
                  nullptr)
{
    button.onClick = [this, &parameter]
    {
        if (beginTransaction)
            beginTransaction (parameter.getName (maximumUndoNameLength));

        buttonClicked();
    };

    attachment.sendInitialUpdate();
}

// With inverted set, a parameter at 1 shows the button off; a click turns it on, true != true is
// false, and 0 is written.
void ToggleBinding::buttonClicked()
{
    // The button has already flipped its own state.
    attachment.setValueAsCompleteGesture (button.getToggleState() != inverted ? 1.0f : 0.0f);
}

} // namespace slvx4820::ui::detail
