#include "ui/canvas/Canvas.h"

#include "ui/canvas/CanvasLayout.h"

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
        eqAnalyzer.responsesDirty = true;
        eqAnalyzer.rebuildResponses();
        eqAnalyzer.repaint();
    };
}

void Canvas::setEqExpanded (bool expanded)
{
    // Drags and wheel gestures end before the controls they belong to disappear; asking for the
    // view that is already shown ends them too.
    finishKnobInteractions();

    if (expanded == eqExpanded)
        return;

    eqExpanded = expanded;

    // A value bubble or hint belongs to a control that is about to be hidden or shown: it goes
    // away now and so never joins the controls that closing shows again.
    bubbleKnob = nullptr;
    hoverHint.component = nullptr;
    hoverHint.showing = false;
    bubble.setVisible (false);

    if (expanded)
    {
        // Exactly the panel controls visible now make way; the header row stays usable.
        hiddenForEq.clear();

        for (auto* child : getChildren())
            if (child != &eqAnalyzer && child != &eqWorkspace && child->isVisible() && child->getY() >= layout3d::headerHeight)
                hiddenForEq.push_back (child);

        for (auto* child : hiddenForEq)
            child->setVisible (false);

        eqWorkspace.setVisible (true);
        eqWorkspace.toFront (false);
        eqWorkspace.addAndMakeVisible (eqAnalyzer); // takes it off the canvas
    }
    else
    {
        addAndMakeVisible (eqAnalyzer);
        eqWorkspace.setVisible (false);

        // Controls hidden before the workspace opened stay hidden.
        for (auto* child : hiddenForEq)
            child->setVisible (true);

        hiddenForEq.clear();
    }

    eqAnalyzer.setExpanded (expanded);
    resized(); // compact or expanded bounds and transform for the analyzer
    repaint();
}

} // namespace slvx4820::ui::detail
