/*
 * Switches the canvas between its normal view and the EQ workspace. One analyzer serves both: it
 * moves into the workspace on opening and back to the canvas on closing, and its click and the
 * workspace's back callback drive the switch.
 */
#include "ui/Canvas.h"

#include "ui/CanvasLayout.h"

namespace slvx4820::ui::detail
{

void Canvas::buildEqWorkspace()
{
    addChildComponent (eqWorkspace);

    eqAnalyzer.onClick = [this] { setEqExpanded (true); };
    eqWorkspace.onBack = [this] { setEqExpanded (false); };
    eqWorkspace.onModeSelected = [this] (int index) { changeEqModeFromClick (index); };
    eqWorkspace.onCompareChanged = [this] (bool on)
    {
        if (on == eqAnalyzer.compareCurves)
            return;

        eqAnalyzer.compareCurves = on;
        // rebuildResponses() returns at once unless this flag is set.
        eqAnalyzer.responsesDirty = true;
        eqAnalyzer.rebuildResponses();
        eqAnalyzer.repaint();
    };
}

void Canvas::setEqExpanded (bool expanded)
{
    // Runs before the early return, so even a call that changes nothing ends knob interactions.
    finishKnobInteractions();

    if (expanded == eqExpanded)
        return;

    eqExpanded = expanded;
    bubbleKnob = nullptr;
    hoverHint.component = nullptr;
    bubble.setVisible (false);

    if (expanded)
    {
        // Everything below the header row makes way for the workspace.
        hiddenForEq.clear();

        for (auto* child : getChildren())
        {
            if (child == &eqAnalyzer || child == &eqWorkspace)
                continue;

            // Only children visible now are recorded, so one hidden for another reason stays
            // hidden after closing.
            if (child->isVisible() && child->getY() >= layout3d::headerHeight)
            {
                hiddenForEq.push_back (child);
                child->setVisible (false);
            }
        }

        // This waits until the loop is done, because toFront() and moving the analyzer change the
        // child list it walks.
        eqWorkspace.setVisible (true);
        eqWorkspace.toFront (false);
        eqWorkspace.addAndMakeVisible (eqAnalyzer);
    }
    else
    {
        addAndMakeVisible (eqAnalyzer);
        eqWorkspace.setVisible (false);

        for (auto* child : hiddenForEq)
            child->setVisible (true);

        hiddenForEq.clear();
    }

    eqAnalyzer.setExpanded (expanded);
    resized();
    repaint();
}

} // namespace slvx4820::ui::detail
