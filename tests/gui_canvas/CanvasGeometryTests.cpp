/*
 * Compares the live controls of an opened editor with a hand-written table of rectangles, and
 * checks the layout table and the panel scaling behind them. The fixture opens an editor, its
 * inspector hands out the real components, and each table row carries a function that fetches one
 * of them from whichever inspector it is given. Most checks loop over that table, so a moved
 * control needs its row changed here as well. Panel controls are laid out in unscaled canvas
 * pixels and then scaled about the panel's centre, whereas header controls are not scaled.
 */
#include "gui_canvas/CanvasTestSupport.h"
#include "ui/canvas/CanvasLayout.h"

#include <functional>

namespace
{

using slvx4820::test::OpenEditor;
using slvx4820::ui::detail::CanvasInspector;
namespace layout3d = slvx4820::ui::layout3d;

// Decides three expectations at once: whether the control carries the panel scale, which band it
// must stay in, and whether it stays visible while the EQ workspace is open.
enum class Placement { panel, header };

// One expected control. It holds a function and not a component pointer because the table outlives
// the editors: each test opens its own, and a stored pointer would dangle after the first.
struct ControlCase
{
    // Label for failure messages. For knobs it repeats the id that the function looks up.
    const char* name;
    std::function<juce::Component& (const CanvasInspector&)> control;
    // Compared with getBounds(), which ignores a component's transform, so these are the numbers
    // before scaling.
    juce::Rectangle<int> bounds;
    Placement placement;
};

// Returns the knob as a plain component reference, so that knobs and other controls fit the same
// function type in the table.
juce::Component& knobNamed (const CanvasInspector& c, const char* id) { return c.knob (id); }

// Canvas rectangles before the panel transform. Knobs: their layout row moved by (-4, +12).
const std::vector<ControlCase>& controlCases()
{
    // Built once, on the first call, and shared by the tests that loop over it. The lambdas spell
    // out their reference return type because a deduced one would try to copy the component.
    static const std::vector<ControlCase> cases {
        { "input.trimDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "input.trimDb"); }, { 187, 284, 112, 112 }, Placement::panel },
        { "input.hpfHz", [] (auto& c) -> juce::Component& { return knobNamed (c, "input.hpfHz"); }, { 176, 522, 50, 50 }, Placement::panel },
        { "input.lpfHz", [] (auto& c) -> juce::Component& { return knobNamed (c, "input.lpfHz"); }, { 257, 522, 50, 50 }, Placement::panel },
        { "gate.thresholdDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "gate.thresholdDb"); }, { 370, 277, 90, 90 }, Placement::panel },
        { "gate.rangeDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "gate.rangeDb"); }, { 378, 466, 50, 50 }, Placement::panel },
        { "gate.holdMs", [] (auto& c) -> juce::Component& { return knobNamed (c, "gate.holdMs"); }, { 472, 466, 50, 50 }, Placement::panel },
        { "gate.attackMs", [] (auto& c) -> juce::Component& { return knobNamed (c, "gate.attackMs"); }, { 378, 559, 50, 50 }, Placement::panel },
        { "gate.releaseMs", [] (auto& c) -> juce::Component& { return knobNamed (c, "gate.releaseMs"); }, { 472, 559, 50, 50 }, Placement::panel },
        { "gate.scHpfHz", [] (auto& c) -> juce::Component& { return knobNamed (c, "gate.scHpfHz"); }, { 378, 651, 50, 50 }, Placement::panel },
        { "gate.scLpfHz", [] (auto& c) -> juce::Component& { return knobNamed (c, "gate.scLpfHz"); }, { 472, 651, 50, 50 }, Placement::panel },
        { "comp.thresholdDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "comp.thresholdDb"); }, { 568, 277, 90, 90 }, Placement::panel },
        { "comp.makeupDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "comp.makeupDb"); }, { 681, 334, 50, 50 }, Placement::panel },
        { "comp.mix", [] (auto& c) -> juce::Component& { return knobNamed (c, "comp.mix"); }, { 677, 465, 50, 50 }, Placement::panel },
        { "comp.scHpfHz", [] (auto& c) -> juce::Component& { return knobNamed (c, "comp.scHpfHz"); }, { 583, 651, 50, 50 }, Placement::panel },
        { "comp.scGainDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "comp.scGainDb"); }, { 677, 651, 50, 50 }, Placement::panel },
        { "comp.shared.ratio", [] (auto& c) -> juce::Component& { return knobNamed (c, "comp.shared.ratio"); }, { 583, 465, 50, 50 }, Placement::panel },
        { "comp.shared.attackMs", [] (auto& c) -> juce::Component& { return knobNamed (c, "comp.shared.attackMs"); }, { 583, 558, 50, 50 }, Placement::panel },
        { "comp.shared.releaseMs", [] (auto& c) -> juce::Component& { return knobNamed (c, "comp.shared.releaseMs"); }, { 677, 558, 50, 50 }, Placement::panel },
        { "eq.air.amountDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "eq.air.amountDb"); }, { 782, 213, 66, 66 }, Placement::panel },
        { "eq.air.frequency", [] (auto& c) -> juce::Component& { return knobNamed (c, "eq.air.frequency"); }, { 851, 264, 50, 50 }, Placement::panel },
        { "eq.focus.amountDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "eq.focus.amountDb"); }, { 782, 321, 66, 66 }, Placement::panel },
        { "eq.focus.frequency", [] (auto& c) -> juce::Component& { return knobNamed (c, "eq.focus.frequency"); }, { 851, 372, 50, 50 }, Placement::panel },
        { "eq.focus.q", [] (auto& c) -> juce::Component& { return knobNamed (c, "eq.focus.q"); }, { 788, 405, 50, 50 }, Placement::panel },
        { "eq.body.amountDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "eq.body.amountDb"); }, { 782, 476, 66, 66 }, Placement::panel },
        { "eq.body.frequency", [] (auto& c) -> juce::Component& { return knobNamed (c, "eq.body.frequency"); }, { 851, 527, 50, 50 }, Placement::panel },
        { "eq.body.q", [] (auto& c) -> juce::Component& { return knobNamed (c, "eq.body.q"); }, { 788, 560, 50, 50 }, Placement::panel },
        { "eq.foundation.amountDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "eq.foundation.amountDb"); }, { 782, 630, 66, 66 }, Placement::panel },
        { "eq.foundation.frequency", [] (auto& c) -> juce::Component& { return knobNamed (c, "eq.foundation.frequency"); }, { 851, 681, 50, 50 }, Placement::panel },
        { "tone.tiltDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "tone.tiltDb"); }, { 975, 275, 90, 90 }, Placement::panel },
        { "sat.driveDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "sat.driveDb"); }, { 979, 456, 105, 87 }, Placement::panel },
        { "sat.character", [] (auto& c) -> juce::Component& { return knobNamed (c, "sat.character"); }, { 995, 589, 50, 50 }, Placement::panel },
        { "output.trimDb", [] (auto& c) -> juce::Component& { return knobNamed (c, "output.trimDb"); }, { 1126, 280, 84, 84 }, Placement::panel },

        { "grNeedle", [] (auto& c) -> juce::Component& { return c.grNeedle(); }, { 1262, 233, 160, 116 }, Placement::panel },
        { "grStepLamps", [] (auto& c) -> juce::Component& { return c.grStepLamps(); }, { 670, 272, 66, 24 }, Placement::panel },
        { "gateModeSwitch", [] (auto& c) -> juce::Component& { return c.gateModeSwitch(); }, { 371, 185, 111, 44 }, Placement::panel },
        { "gateInToggle", [] (auto& c) -> juce::Component& { return c.gateInToggle(); }, { 489, 185, 45, 44 }, Placement::panel },
        { "compModeSwitch", [] (auto& c) -> juce::Component& { return c.compModeSwitch(); }, { 557, 185, 148, 44 }, Placement::panel },
        { "compInToggle", [] (auto& c) -> juce::Component& { return c.compInToggle(); }, { 704, 185, 44, 44 }, Placement::panel },
        { "extScToggle", [] (auto& c) -> juce::Component& { return c.extScToggle(); }, { 559, 222, 64, 44 }, Placement::panel },
        { "preEqToggle", [] (auto& c) -> juce::Component& { return c.preEqToggle(); }, { 622, 222, 65, 44 }, Placement::panel },
        { "autoReleaseToggle", [] (auto& c) -> juce::Component& { return c.autoReleaseToggle(); }, { 686, 222, 64, 44 }, Placement::panel },
        { "eqInToggle", [] (auto& c) -> juce::Component& { return c.eqInToggle(); }, { 885, 156, 45, 44 }, Placement::panel },
        { "polarityToggle", [] (auto& c) -> juce::Component& { return c.polarityToggle(); }, { 205, 420, 71, 44 }, Placement::panel },
        { "slopeSwitch", [] (auto& c) -> juce::Component& { return c.slopeSwitch(); }, { 201, 604, 82, 44 }, Placement::panel },
        { "eqModeSwitch", [] (auto& c) -> juce::Component& { return c.eqModeSwitch(); }, { 885, 191, 47, 84 }, Placement::panel },
        { "keyListenToggle", [] (auto& c) -> juce::Component& { return c.keyListenToggle(); }, { 1143, 196, 52, 44 }, Placement::panel },
        { "inputClipLamp", [] (auto& c) -> juce::Component& { return c.inputClipLamp(); }, { 1119, 379, 44, 44 }, Placement::panel },
        { "outputClipLamp", [] (auto& c) -> juce::Component& { return c.outputClipLamp(); }, { 1172, 379, 44, 44 }, Placement::panel },
        { "gateKeyMeter", [] (auto& c) -> juce::Component& { return c.gateKeyMeter(); }, { 472, 260, 64, 145 }, Placement::panel },
        { "eqAnalyzer", [] (auto& c) -> juce::Component& { return c.eqAnalyzer(); }, { 1250, 536, 185, 165 }, Placement::panel },
        { "levelBars", [] (auto& c) -> juce::Component& { return c.levelBars(); }, { 1128, 417, 80, 248 }, Placement::panel },

        { "bypassToggle", [] (auto& c) -> juce::Component& { return c.bypassToggle(); }, { 330, 4, 96, 44 }, Placement::header },
        { "previousPresetButton", [] (auto& c) -> juce::Component& { return c.previousPresetButton(); }, { 592, 4, 44, 44 }, Placement::header },
        { "presetBox", [] (auto& c) -> juce::Component& { return c.presetBox(); }, { 640, 4, 336, 44 }, Placement::header },
        { "nextPresetButton", [] (auto& c) -> juce::Component& { return c.nextPresetButton(); }, { 980, 4, 44, 44 }, Placement::header },
        { "sizeBox", [] (auto& c) -> juce::Component& { return c.sizeBox(); }, { 1362, 4, 92, 44 }, Placement::header },
        { "abSwitch", [] (auto& c) -> juce::Component& { return c.abSwitch(); }, { 1060, 4, 74, 44 }, Placement::header },
        { "copyButton", [] (auto& c) -> juce::Component& { return c.copyButton(); }, { 1140, 4, 68, 44 }, Placement::header },
        { "undoButton", [] (auto& c) -> juce::Component& { return c.undoButton(); }, { 1216, 4, 66, 44 }, Placement::header },
        { "redoButton", [] (auto& c) -> juce::Component& { return c.redoButton(); }, { 1288, 4, 66, 44 }, Placement::header },
    };

    return cases;
}

bool isKnob (const juce::Component& component)
{
    // The table has no column for knobs, so the component's real type decides.
    return dynamic_cast<const slvx4820::ui::FilmstripKnob*> (&component) != nullptr;
}

// GoogleTest builds a new fixture object for each test, so visibility or parent changes made by
// one test do not reach the next.
class CanvasGeometry : public ::testing::Test
{
protected:
    OpenEditor open;
};

//==============================================================================
TEST_F (CanvasGeometry, EveryControlHasItsRectangleAndTransform)
{
    const auto inspector = open.inspect();
    // Written out in numbers and not taken from layout3d, so that a change there shows up here.
    // The pivot is the centre of the panel area: 1584 / 2 = 792 across, and 52 + 788 / 2 = 446
    // down. The left edge of input.trimDb at 187 is thus shown at 792 + 1.055 * (187 - 792) =
    // 153.7.
    const auto panel = juce::AffineTransform::scale (1.055f, 1.055f, 792.0f, 446.0f);

    for (const auto& c : controlCases())
    {
        SCOPED_TRACE (c.name);
        auto& control = c.control (inspector);

        // Bounds and transform are relative to the parent, so the two comparisons below mean
        // something only if the parent is the canvas.
        EXPECT_EQ (control.getParentComponent(), open.canvas);
        EXPECT_EQ (control.getBounds(), c.bounds);
        // isVisible() reads the component's own flag and says nothing about its parents.
        EXPECT_TRUE (control.isVisible());

        // Header controls must keep the identity transform. The comparison is exact, so the editor
        // has to build its transform from the same factors and pivot.
        const auto expectedTransform = c.placement == Placement::panel ? panel : juce::AffineTransform();
        EXPECT_EQ (control.getTransform(), expectedTransform);
    }
}

TEST_F (CanvasGeometry, ThirtyTwoKnobsNamedAfterTheirLayoutRows)
{
    const auto inspector = open.inspect();
    // Stops the test on a wrong count, since the loop below would pass over a missing knob without
    // noticing.
    ASSERT_EQ (inspector.knobs().size(), 32u);

    for (const auto& [id, knob] : inspector.knobs())
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (knob->getName(), id);
        // The map key serves as layout id too, so a knob registered under an id that has no row is
        // caught by the null check that follows.
        const auto* row = slvx4820::ui::detail::findLayout (id.toRawUTF8());
        ASSERT_NE (row, nullptr);
        // Ties the knob to the conversion function, while the control table pins the same
        // rectangle in plain numbers.
        EXPECT_EQ (knob->getBounds(), layout3d::canvasBoundsOf (*row));
        EXPECT_TRUE (knob->canDrawFrames()) << "the filmstrip " << row->image << " should decode and fit 73 frames";
    }

    // The layout table holds the 32 knobs and the needle, sorted by id, the needle last.
    EXPECT_STREQ (layout3d::items.back().id, "meter.gr");
    // Starts at 1 and ends before the last entry, which leaves the needle out: "meter.gr" would
    // belong before "output.trimDb". With 33 entries i runs from 1 to 31 and compares the 32 knobs
    // pairwise. Strictly less also rules out a duplicate id.
    for (size_t i = 1; i + 1 < layout3d::items.size(); ++i)
        EXPECT_LT (juce::String (layout3d::items[i - 1].id).compare (layout3d::items[i].id), 0) << layout3d::items[i].id;

    // The lookup is case-sensitive: the same id with a small c has a row.
    EXPECT_EQ (slvx4820::ui::detail::findLayout ("Comp.makeupDb"), nullptr);
    // The needle stands outside the sorted run, so the lookup has to find it there as well. Its
    // width is the one in the grNeedle row of the control table.
    EXPECT_EQ (slvx4820::ui::detail::findLayout ("meter.gr")->w, 160);
}

TEST_F (CanvasGeometry, KnobsNeverOverlapAndEveryControlStaysInItsBand)
{
    const auto inspector = open.inspect();
    // The two bands share the edge at y = 52 and together cover a canvas 840 pixels high.
    const juce::Rectangle<int> panelArea { 0, 52, 1584, 788 };
    const juce::Rectangle<int> headerBand { 0, 0, 1584, 52 };

    // Collected once so that the pair loop can reuse the pointers. They stay valid because the
    // fixture keeps the editor open for the whole test.
    std::vector<std::pair<const char*, juce::Component*>> controls;
    for (const auto& c : controlCases())
        controls.emplace_back (c.name, &c.control (inspector));

    for (const auto& c : controlCases())
    {
        SCOPED_TRACE (c.name);
        // What the user sees and can hit: the bounds after the panel transform.
        const auto shown = c.control (inspector).getBoundsInParent();
        // The whole scaled rectangle must fit, not only its corner. The right edge of eqAnalyzer,
        // 1250 + 185 = 1435, is shown at about 1470, inside the 1584 of the panel.
        EXPECT_TRUE ((c.placement == Placement::panel ? panelArea : headerBand).contains (shown)) << shown.toString();
    }

    // No two knobs share any area. (The art rectangles of some buttons reach over their
    // neighbours' transparent margins, and the EQ character switch over the air frequency knob's
    // corner, as the panel is drawn.)
    for (size_t i = 0; i < controls.size(); ++i)
    {
        // Starting after i visits each pair once and never compares a control with itself, which
        // would count as an overlap.
        for (size_t j = i + 1; j < controls.size(); ++j)
        {
            // Both must be knobs for the pair to count. The EQ mode switch and the air frequency
            // knob, for example, share the area from x 885 to 901 and y 264 to 275 before scaling,
            // and are skipped here.
            if (! isKnob (*controls[i].second) || ! isKnob (*controls[j].second))
                continue;

            // Some gaps are small: the air amount knob ends at x = 848 and its frequency knob
            // starts at 851, while their heights overlap between y 264 and 279. Enlarging either
            // by a few pixels fails here.
            EXPECT_FALSE (controls[i].second->getBoundsInParent().intersects (controls[j].second->getBoundsInParent()))
                << controls[i].first << " overlaps " << controls[j].first;
        }
    }
}

TEST_F (CanvasGeometry, OpeningTheEqWorkspaceMovesTheAnalyzerAndHidesThePanelControls)
{
    const auto inspector = open.inspect();
    auto& analyzer = inspector.eqAnalyzer();
    auto& workspace = inspector.eqWorkspace();
    // The workspace exists from the start and is only hidden, so its place can be checked before
    // it is opened.
    EXPECT_FALSE (workspace.isVisible());
    EXPECT_EQ (workspace.getBounds(), juce::Rectangle<int> (0, 52, 1584, 788));
    // The workspace itself stays unscaled because the analyzer brings its own scale when it moves
    // in. A transform on both would enlarge it twice.
    EXPECT_TRUE (workspace.getTransform().isIdentity());

    inspector.setEqExpanded (true);
    EXPECT_TRUE (workspace.isVisible());
    // The analyzer is one component that changes parent, not a second copy, so the reference taken
    // before opening stays valid.
    EXPECT_EQ (analyzer.getParentComponent(), &workspace);
    EXPECT_EQ (analyzer.getBounds(), juce::Rectangle<int> (164, 130, 1032, 370));
    // Same scale as on the panel, but the pivot is now given in workspace coordinates. The
    // workspace starts at y = 52, so 446 becomes 394, while x stays 792.
    EXPECT_EQ (analyzer.getTransform(), juce::AffineTransform::scale (1.055f, 1.055f, 792.0f, 394.0f));

    for (const auto& c : controlCases())
    {
        SCOPED_TRACE (c.name);
        auto& control = c.control (inspector);
        // The analyzer is a panel row in the table, yet it stays visible inside the workspace, so
        // it is left out. The other panel controls must be hidden and the header ones must remain.
        if (&control != &analyzer)
            EXPECT_EQ (control.isVisible(), c.placement == Placement::header);
    }

    // Closing has to undo the move completely: the canvas is the parent again and the bounds are
    // those of the table row.
    inspector.setEqExpanded (false);
    EXPECT_FALSE (workspace.isVisible());
    EXPECT_EQ (analyzer.getParentComponent(), open.canvas);
    EXPECT_EQ (analyzer.getBounds(), juce::Rectangle<int> (1250, 536, 185, 165));

    // No exception for the analyzer this time, as the closed state shows the full table.
    for (const auto& c : controlCases())
        EXPECT_TRUE (c.control (inspector).isVisible()) << c.name;
}

TEST_F (CanvasGeometry, PanelTransformMapsTheBitmapAndControlsAlike)
{
    // The bitmap pixel at a knob's layout corner lands where the transformed knob corner is.
    const auto* row = slvx4820::ui::detail::findLayout ("comp.makeupDb");
    // The row is dereferenced below, so the test ends here if the lookup fails.
    ASSERT_NE (row, nullptr);

    // The bounds come back as whole pixels, already scaled. The table rectangle at (681, 334) maps
    // to about (674.9, 327.8) before rounding.
    const auto knobCorner = open.inspect().knob ("comp.makeupDb").getBoundsInParent().getTopLeft().toFloat();
    const auto bitmapCorner = juce::Point<float> (static_cast<float> (row->x - 4), static_cast<float> (row->y - 40 + 52))
                                  .transformedBy (layout3d::panelTransform());
    // One pixel of tolerance covers the rounding of the knob's bounds to integers, since the
    // bitmap corner keeps its fractions.
    EXPECT_NEAR (knobCorner.x, bitmapCorner.x, 1.0f);
    EXPECT_NEAR (knobCorner.y, bitmapCorner.y, 1.0f);

    // The workspace sits at canvas (0, 52): its transform is the panel's, seen from there.
    for (const auto point : { juce::Point<float> (0.0f, 0.0f), juce::Point<float> (164.0f, 130.0f), juce::Point<float> (1584.0f, 788.0f) })
    {
        const auto inWorkspace = point.transformedBy (layout3d::workspacePanelTransform());
        // Goes the long way round: into canvas coordinates, through the panel transform and back.
        // The point (164, 130) becomes y = 182, scales to 167.48 and returns as 115.48, which
        // equals 394 + 1.055 * (130 - 394).
        const auto viaCanvas = point.translated (0.0f, 52.0f).transformedBy (layout3d::panelTransform()).translated (0.0f, -52.0f);
        // The two routes round their floats differently, so they are compared with a small
        // tolerance and not for equality.
        EXPECT_NEAR (inWorkspace.x, viaCanvas.x, 1.0e-3f);
        EXPECT_NEAR (inWorkspace.y, viaCanvas.y, 1.0e-3f);
    }
}

} // namespace
