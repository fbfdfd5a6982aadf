/*
 * Keeps a parameter and a segment switch in step, all wired in the constructor. Parameter changes
 * reach the switch through the attachment; clicks reach onChange, which passes them to the click
 * handler or else writes the parameter.
 */
#include "ui/canvas/SwitchBinding.h"

#include <cmath>

namespace slvx4820::ui::detail
{

namespace
{
constexpr int maximumUndoNameLength = 64;
}

SwitchBinding::SwitchBinding (juce::RangedAudioParameter& parameter, SegmentSwitch& segmentSwitch,
                              BeginTransaction beginTransactionToUse, ClickHandler clickHandlerToUse)
    : clickHandler (std::move (clickHandlerToUse)),
      beginTransaction (std::move (beginTransactionToUse)),
      attachment (parameter,
                  [&segmentSwitch] (float choiceIndex)
                  {
                      // Host, preset and undo changes move the switch without a click reaction.
                      segmentSwitch.setSelectedIndex (static_cast<int> (std::nearbyint (choiceIndex)),
                                                      juce::dontSendNotification);
                  },
                  nullptr)
{
    segmentSwitch.onChange = [this, &parameter] (int index)
    {
        if (clickHandler)
        {
            clickHandler (index);
            return;
        }

        // Runs before the value is set, so that the edit falls into the newly named undo step.
        if (beginTransaction)
            beginTransaction (parameter.getName (maximumUndoNameLength));

        attachment.setValueAsCompleteGesture (static_cast<float> (index));
    };

    // Without this the switch would not show the parameter's value until its next change.
    attachment.sendInitialUpdate();
}

} // namespace slvx4820::ui::detail
