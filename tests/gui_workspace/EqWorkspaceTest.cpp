/*
 * Drives the expanded EQ page the way a host and a mouse would, and compares its controls with the
 * processor's parameters. The fixture puts a workspace on a live processor and records what its
 * three callbacks report. Data runs both ways: a value set with setFromHost has to show on the
 * controls, while a simulated click or drag has to come back as a parameter value, a begin/end
 * gesture pair and a named undo step. Character clicks, Back and Compare go to the callbacks
 * instead. Tests that read the undo description call closeUndoStep first, so that the step under
 * test is finished by then.
 */
#include "WorkspaceTestSupport.h"

#include "state/CommaDecimalLocale.h"
#include "ui/workspace/EqWorkspace.h"

#include <vector>

namespace
{

using slvx4820::test::embeddedImage;
using slvx4820::test::findNamed;
using slvx4820::test::GestureCounter;
using slvx4820::ui::EqWorkspace;
namespace gui = slvx4820::test::gui;

// Its callbacks record and do nothing else, so a test has to play the owner's part itself, for
// example by setting eq.mode after a click on the character switch.
class Workspace : public slvx4820::test::ProcessorFixture
{
protected:
    Workspace()
    {
        // Leaves 52 pixels free above the workspace: 52 + 788 = 840, the height of the window that
        // the hiding test puts around it.
        workspace.setBounds (0, 52, 1584, 788);
        workspace.onBack = [this] { ++backs; };
        workspace.onModeSelected = [this] (int index) { selectedModes.push_back (index); };
        workspace.onCompareChanged = [this] (bool on) { compareStates.push_back (on); };
    }

    // Tables and tests use the short title, as in "LF gain"; the component's name has "Expanded "
    // in front, while its accessible title does not.
    EqWorkspace::BandKnob& knob (const char* title) { return findNamed<EqWorkspace::BandKnob> (workspace, juce::String ("Expanded ") + title); }
    juce::Button& button (const char* name) { return findNamed<juce::Button> (workspace, name); }
    slvx4820::ui::SegmentSwitch& modeSwitch() { return findNamed<slvx4820::ui::SegmentSwitch> (workspace, "Expanded EQ character"); }

    slvx4820::ui::VintageFonts fonts;
    // Has to stay below fonts: members are built in order of declaration, and the workspace is
    // constructed with the fonts.
    EqWorkspace workspace { *processor, fonts, [] (const char* name) { return embeddedImage (name); } };
    int backs = 0;
    std::vector<int> selectedModes;
    std::vector<bool> compareStates;
};

//==============================================================================
struct KnobText
{
    // Without the "Expanded " prefix, which knob() adds.
    const char* title;
    double plainValue;
    const char* text;
};

class KnobTexts : public Workspace,
                  public ::testing::WithParamInterface<KnobText>
{
};

TEST_P (KnobTexts, ShowTheValueAsTheWorkspaceWritesIt)
{
    const auto& c = GetParam();
    EXPECT_EQ (knob (c.title).getTextFromValue (c.plainValue), juce::String (c.text));
}

INSTANTIATE_TEST_SUITE_P (Workspace, KnobTexts,
                          ::testing::Values (KnobText { "LF gain", 0.02, "0.0 dB" },
                                             KnobText { "LF gain", -0.02, "0.0 dB" },
                                             KnobText { "LMF gain", 0.03, "+0.0 dB" },
                                             KnobText { "HMF gain", 12.0, "+12.0 dB" },
                                             KnobText { "HF gain", -2.0, "-2.0 dB" },
                                             KnobText { "LF gain", 3.5, "+3.5 dB" },
                                             KnobText { "LMF Q", 1.4, "1.40" },
                                             KnobText { "HMF Q", 0.71, "0.71" },
                                             KnobText { "HMF frequency", 2700.0, "2.70 kHz" },
                                             KnobText { "LF frequency", 70.0, "70 Hz" },
                                             KnobText { "HF frequency", 10000.0, "10.0 kHz" }));

TEST_F (Workspace, GainAndQTextsKeepTheirDecimalPointUnderACommaDecimalLocale)
{
    // Has to live until the last check, because a text formatted through the C locale would read
    // "+3,5 dB" here.
    slvx4820::test::CommaDecimalLocale locale;

    if (! locale.available())
        GTEST_SKIP() << "no comma-decimal locale could be set up";

    EXPECT_EQ (knob ("LMF gain").getTextFromValue (3.5), "+3.5 dB");
    EXPECT_EQ (knob ("HF gain").getTextFromValue (-2.0), "-2.0 dB");
    EXPECT_EQ (knob ("LMF Q").getTextFromValue (1.4), "1.40");
}

//==============================================================================
TEST_F (Workspace, TheTenKnobsAreBoundToTheBandParametersInPlace)
{
    struct Row
    {
        const char* title;
        const char* parameterId;
        juce::Rectangle<int> bounds;
    };

    // Gain knobs are 66 pixels square, the others 50. The bounds are those before the workspace
    // transform, which getBounds leaves out.
    const Row rows[] {
        { "LF gain", "eq.foundation.amountDb", { 213, 586, 66, 66 } },
        { "LF frequency", "eq.foundation.frequency", { 328, 594, 50, 50 } },
        { "LMF gain", "eq.body.amountDb", { 455, 586, 66, 66 } },
        { "LMF frequency", "eq.body.frequency", { 541, 594, 50, 50 } },
        { "LMF Q", "eq.body.q", { 619, 594, 50, 50 } },
        { "HMF gain", "eq.focus.amountDb", { 711, 586, 66, 66 } },
        { "HMF frequency", "eq.focus.frequency", { 797, 594, 50, 50 } },
        { "HMF Q", "eq.focus.q", { 875, 594, 50, 50 } },
        { "HF gain", "eq.air.amountDb", { 989, 586, 66, 66 } },
        { "HF frequency", "eq.air.frequency", { 1104, 594, 50, 50 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.title);
        auto& k = knob (row.title);
        EXPECT_EQ (k.getBounds(), row.bounds);
        EXPECT_EQ (k.getTitle(), juce::String (row.title));
        EXPECT_TRUE (k.canDrawFrames()) << "its filmstrip is the strip knob's";
        EXPECT_FALSE (k.isScrollWheelEnabled());

        // The attachment carries host changes to the knob.
        auto& p = parameter (row.parameterId);
        // Three quarters of the normalised range, turned into the parameter's own unit. The knob
        // is then compared with what the parameter holds, not with this target, so a value the
        // parameter rounds does not fail the test.
        const auto target = p.convertFrom0to1 (0.75f);
        setFromHost (row.parameterId, target);
        EXPECT_NEAR (k.getValue(), p.convertFrom0to1 (p.getValue()), 1.0e-3);
    }
}

TEST_F (Workspace, ACharacterChangedByTheHostIsShownWithoutReportingAClick)
{
    EXPECT_EQ (modeSwitch().getSelectedIndex(), 0);
    EXPECT_EQ (workspace.getCurrentMode(), 0);

    setFromHost ("eq.mode", 2.0f);
    EXPECT_EQ (modeSwitch().getSelectedIndex(), 2);
    EXPECT_EQ (workspace.getCurrentMode(), 2);
    // A host change that came back through onModeSelected would look like a click to the owner.
    EXPECT_TRUE (selectedModes.empty());

    setFromHost ("eq.mode", 1.0f);
    EXPECT_EQ (modeSwitch().getSelectedIndex(), 1);
    EXPECT_EQ (workspace.getCurrentMode(), 1);
}

TEST_F (Workspace, AClickOnTheCharacterSwitchReportsTheIndexAndWaitsForTheParameter)
{
    auto& modes = modeSwitch();
    // The three segments are stacked, so 2.5 segment heights is the middle of the third one, index
    // 2. At a height of 138 a segment takes 46 pixels and the click lands at y = 115.
    const float segmentHeight = static_cast<float> (modes.getHeight()) / 3.0f;

    gui::click (modes, { 60.0f, segmentHeight * 2.5f });
    ASSERT_EQ (selectedModes, std::vector<int> { 2 });
    EXPECT_EQ (workspace.getCurrentMode(), 0) << "the description follows the parameter only";

    // Stands in for the owner, which would write the parameter after the report.
    setFromHost ("eq.mode", 2.0f);
    EXPECT_EQ (workspace.getCurrentMode(), 2);
}

TEST_F (Workspace, EqInIsTheInverseOfTheEqBypassAndOneUndoStep)
{
    auto& eqIn = button ("Expanded EQ enabled");
    EXPECT_TRUE (eqIn.getToggleState());

    setFromHost ("eq.bypass", 1.0f);
    EXPECT_FALSE (eqIn.getToggleState());

    // Separates the click from what came before it: the undo below has to land on bypass 1, as the
    // host left it, and not on the initial 0.
    closeUndoStep();
    GestureCounter gestures (parameter ("eq.bypass"));
    gui::clickButton (eqIn);

    // The button shows "in" while the parameter means "bypass", so switching it on writes 0.
    EXPECT_FLOAT_EQ (plain ("eq.bypass"), 0.0f);
    EXPECT_TRUE (eqIn.getToggleState());
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    closeUndoStep();
    EXPECT_EQ (processor->getUndoDescription(), "EQ on / off");
    ASSERT_TRUE (processor->undo());
    EXPECT_FLOAT_EQ (plain ("eq.bypass"), 1.0f);
}

TEST_F (Workspace, BackAndCompareReportToTheOwnerWithoutTouchingParameters)
{
    auto& back = button ("Back to strip");
    gui::clickButton (back);
    EXPECT_EQ (backs, 1);
    EXPECT_FALSE (back.getToggleState()) << "Back does not toggle";

    auto& compare = button ("Compare EQ curves");
    gui::clickButton (compare);
    gui::clickButton (compare);
    EXPECT_EQ (compareStates, (std::vector<bool> { true, false }));
    // An empty undo history shows that neither button wrote a parameter as an undoable step.
    EXPECT_FALSE (processor->canUndo());
}

TEST_F (Workspace, AKnobDragIsOneUndoStepNamedAfterTheKnobAndOneGesture)
{
    auto& gain = knob ("LMF gain");
    GestureCounter gestures (parameter ("eq.body.amountDb"));

    // Goes up from the knob's centre in 5 moves, which must still make one gesture. If 62.5 pixels
    // are a quarter of the travel, the whole is 250; 6 dB for that quarter fits a span of 24 dB
    // with 0 in the centre.
    gui::drag (gain, { 33.0f, 33.0f }, { 33.0f, 33.0f - 62.5f }, 5);

    EXPECT_NEAR (plain ("eq.body.amountDb"), 6.0f, 0.05f) << "a quarter of the travel up from the centre";
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    closeUndoStep();
    EXPECT_EQ (processor->getUndoDescription(), "EQ LMF gain");
    ASSERT_TRUE (processor->undo());
    EXPECT_FLOAT_EQ (plain ("eq.body.amountDb"), 0.0f);
}

TEST_F (Workspace, DoubleClickAndAltClickResetToTheDefault)
{
    setFromHost ("eq.focus.q", 2.5f);
    auto& q = knob ("HMF Q");

    // (25, 25) is the centre of a 50 pixel knob.
    gui::doubleClick (q, { 25.0f, 25.0f });
    EXPECT_NEAR (plain ("eq.focus.q"), 0.71f, 1.0e-3f);

    setFromHost ("eq.air.frequency", 15000.0f);
    gui::click (knob ("HF frequency"), { 25.0f, 25.0f },
                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_NEAR (plain ("eq.air.frequency"), 10000.0f, 1.0f);

    closeUndoStep();
    // The description is that of the latest step, the alt-click, and not of the double-click on
    // HMF Q before it.
    EXPECT_EQ (processor->getUndoDescription(), "EQ HF frequency");
}

TEST_F (Workspace, TheWheelDoesNotMoveABandKnob)
{
    gui::mouseWheel (knob ("HF gain"), { 33.0f, 33.0f }, 1.0f);
    EXPECT_FLOAT_EQ (plain ("eq.air.amountDb"), 0.0f);
}

TEST_F (Workspace, HidingTheWorkspaceDuringADragEndsTheDragAndItsGesture)
{
    // isShowing needs a parent chain that ends in a window on the desktop, so the workspace gets a
    // parent that can be put there.
    juce::Component window;
    window.setBounds (0, 0, 1584, 840);
    window.addAndMakeVisible (workspace);
    gui::ScopedDesktopWindow onScreen (window);
    ASSERT_TRUE (workspace.isShowing());

    auto& gain = knob ("LF gain");
    GestureCounter gestures (parameter ("eq.foundation.amountDb"));
    gui::mouseDown (gain, { 33.0f, 33.0f });
    // No mouse-up follows: the drag is still open when the workspace is hidden, and hiding alone
    // has to end it. Otherwise the host would be left with a begun gesture that has no end.
    gui::mouseDrag (gain, { 33.0f, 33.0f }, { 33.0f, 10.0f });
    ASSERT_TRUE (gain.isDragging());
    EXPECT_EQ (gestures.begins, 1);

    workspace.setVisible (false);

    EXPECT_FALSE (gain.isDragging());
    EXPECT_EQ (gestures.ends, 1);
    // The parent does not own the workspace, which belongs to the fixture and outlives this local
    // window.
    window.removeChildComponent (&workspace);
}

TEST_F (Workspace, EveryChildIsDrawnThroughTheWorkspaceTransform)
{
    // Enlarges by 5.5 % about (792, 394), the centre of the 1584 x 788 workspace. A left edge at x
    // = 1278 is thus drawn at 792 + 486 * 1.055, about 1304.7.
    const auto expected = juce::AffineTransform::scale (1.055f, 1.055f, 792.0f, 394.0f);

    for (auto* child : workspace.getChildren())
        EXPECT_TRUE (child->getTransform() == expected) << child->getName();

    // These are layout bounds; the transform above changes where a child appears but not what
    // getBounds returns.
    EXPECT_EQ (modeSwitch().getBounds(), juce::Rectangle<int> (1278, 230, 120, 138));
    EXPECT_TRUE (modeSwitch().vertical);
    EXPECT_EQ (button ("Expanded EQ enabled").getBounds(), juce::Rectangle<int> (1298, 462, 80, 42));
    EXPECT_EQ (button ("Compare EQ curves").getBounds(), juce::Rectangle<int> (1276, 524, 124, 42));
    EXPECT_EQ (button ("Back to strip").getBounds(), juce::Rectangle<int> (1271, 628, 134, 42));
}

TEST_F (Workspace, AnEmptyImageGetterIsAProgrammingError)
{
    // The braces make an empty std::function, and calling one throws bad_function_call. The
    // exception therefore also shows that the constructor itself asks for an image.
    EXPECT_THROW (EqWorkspace (*processor, fonts, {}), std::bad_function_call);
}

TEST_F (Workspace, Screenshot)
{
    setFromHost ("eq.mode", 1.0f);
    setFromHost ("eq.body.amountDb", 4.5f);
    setFromHost ("eq.focus.amountDb", -3.0f);
    setFromHost ("eq.focus.q", 1.4f);

    juce::Image picture;
    // Fills picture with the rendered image as well as writing the file, so the pixel check below
    // needs no reload.
    const auto file = gui::saveScreenshot (workspace, "eq_workspace", &picture);
    ASSERT_TRUE (file.existsAsFile());

    // The panel art fills the clip: a pixel in the middle of the panel is opaque.
    EXPECT_EQ (picture.getPixelAt (picture.getWidth() / 2, picture.getHeight() / 2).getAlpha(), 255);
}

} // namespace
