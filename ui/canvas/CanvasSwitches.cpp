/*
 * Builds the canvas's switches, toggles and header buttons, and ties them to the plug-in's
 * parameters. Most controls are connected by binding objects that the canvas keeps in
 * switchBindings and toggleBindings. Clicks on the compressor and EQ mode switches instead go to
 * handlers that write their parameters as one named gesture. Those handlers and the header actions
 * share the wheel gesture state with the knobs, and close an open wheel burst before they change
 * anything.
 */
#include "ui/canvas/Canvas.h"

#include "ui/canvas/CanvasLayout.h"

#include <cmath>

namespace slvx4820::ui::detail
{

namespace
{

// These three tables are indexed by the "comp.mode" choice: 0 is fet, 1 is tube, 2 is vca. Their
// order must match that parameter's choices, or a mode change would copy knob positions to the
// wrong character.
const char* const ratioIds[] { "comp.fet.ratio", "comp.tube.ratio", "comp.vca.ratio" };
const char* const attackIds[] { "comp.fet.attackMs", "comp.tube.attackMs", "comp.vca.attackMs" };
const char* const releaseIds[] { "comp.fet.releaseMs", "comp.tube.releaseMs", "comp.vca.releaseMs" };

// getValue is normalised, so it is converted back to the plain choice number first. Rounding
// matters because a float may land just below a whole number: 1.9999 gives 2, where a bare cast
// would give 1. The clamp to 0..2 makes the result a valid index into the ID tables above.
int choiceIndexOf (const juce::RangedAudioParameter& parameter)
{
    const auto plain = parameter.convertFrom0to1 (parameter.getValue());
    return juce::jlimit (0, 2, static_cast<int> (std::nearbyint (plain)));
}

// Names are built from the segment number: "gate_mode" with a count of 2 asks for
// "button_gate_mode_0_png" and "button_gate_mode_1_png". The raw pointer refers to a temporary
// string that lives only until the call to get has finished.
std::vector<juce::Image> segmentArt (UiImageResources& images, const juce::String& artId, int count)
{
    std::vector<juce::Image> art;

    for (int i = 0; i < count; ++i)
        art.push_back (images.get (("button_" + artId + "_" + juce::String (i) + "_png").toRawUTF8()));

    return art;
}

void setToggleArt (StencilToggle& toggle, UiImageResources& images, const juce::String& artId)
{
    const auto image = [&images, &artId] (const char* state)
    { return images.get (("button_" + artId + "_" + state + "_png").toRawUTF8()); };

    toggle.setPhysicalArt (image ("off"), image ("on"), image ("pressed"));
}

} // namespace

//==============================================================================
void Canvas::buildSwitchesAndButtons()
{
    for (auto* component : std::initializer_list<juce::Component*> {
             &gateModeSwitch, &compModeSwitch, &gateInToggle, &eqInToggle, &compInToggle, &extScToggle,
             &preEqToggle, &keyListenToggle, &bypassToggle, &polarityToggle, &autoReleaseToggle,
             &slopeSwitch, &eqModeSwitch })
        addAndMakeVisible (component);

    slopeSwitch.chipHeight = 20.0f;
    eqModeSwitch.vertical = true;

    loadSwitchAndToggleArt();

    gateModeSwitch.setName ("Gate mode");
    compModeSwitch.setName ("Compressor mode");
    slopeSwitch.setName ("Input filter slope");
    eqModeSwitch.setName ("EQ character");
    eqModeSwitch.setDescription ("Noble, Console or Pure EQ character; gain, frequency and Q settings are shared.");
    eqModeSwitch.setAccessibilityLabels ({ "Noble", "Console", "Pure" });
    extScToggle.setName ("External sidechain");
    extScToggle.setDescription ("Use the host key-input bus as the compressor sidechain.");
    copyButton.setName ("A / B copy");
    copyButton.setDescription ("Copy the current settings to the other A/B slot.");

    const auto beginTransaction = [this] (const juce::String& name) { beginUndoTransaction (name); };

    // An ID without a parameter adds no binding, so that control is simply left unconnected. The
    // two mode switches pass a handler of the canvas, while the gate mode and the slope pass an
    // empty one.
    const auto bindSwitch = [this, &beginTransaction] (const char* id, SegmentSwitch& segmentSwitch, SwitchBinding::ClickHandler onClick)
    {
        if (auto* parameter = apvts.getParameter (id))
            switchBindings.push_back (std::make_unique<SwitchBinding> (*parameter, segmentSwitch, beginTransaction, std::move (onClick)));
    };

    bindSwitch ("gate.mode", gateModeSwitch, {});
    bindSwitch ("comp.mode", compModeSwitch, [this] (int index) { changeCompressorModeFromClick (index); });
    bindSwitch ("input.filterSlope", slopeSwitch, {});
    bindSwitch ("eq.mode", eqModeSwitch, [this] (int index) { changeEqModeFromClick (index); });

    const auto bindToggle = [this, &beginTransaction] (const char* id, juce::Button& button, bool inverted)
    {
        if (auto* parameter = apvts.getParameter (id))
            toggleBindings.push_back (std::make_unique<ToggleBinding> (*parameter, button, inverted, beginTransaction));
    };

    // The three "in" buttons are inverted because their parameters say the opposite: the button is
    // on while bypass is off.
    bindToggle ("gate.bypass", gateInToggle, true);
    bindToggle ("eq.bypass", eqInToggle, true);
    bindToggle ("comp.bypass", compInToggle, true);
    bindToggle ("comp.externalSc", extScToggle, false);
    bindToggle ("comp.preEq", preEqToggle, false);
    bindToggle ("comp.keyListen", keyListenToggle, false);
    bindToggle ("global.bypass", bypassToggle, false);
    bindToggle ("comp.vca.autoRelease", autoReleaseToggle, false);
    bindToggle ("input.polarityInvert", polarityToggle, false);

    // The signal-order chips in the header follow "comp.preEq" from any source.
    if (auto* preEq = apvts.getParameter ("comp.preEq"))
        preEqAttachment = std::make_unique<juce::ParameterAttachment> (
            *preEq, [this] (float) { repaint (0, 0, layout3d::canvasWidth, layout3d::headerHeight); }, nullptr);

    // These buttons act through onClick and hold no on/off state of their own.
    for (auto* momentary : { &undoButton, &redoButton, &copyButton })
        momentary->setClickingTogglesState (false);

    // Header actions change parameters outside the wheel's step: a wheel burst still open must
    // end first, or its next step would land in the step they make (or undo).
    abSwitch.onChange = [this] (int index)
    {
        endWheelGesture();

        // toggleAB flips the slot without being told which one is wanted, so it is called only
        // when the index differs from the active slot. With A active, index 0 does nothing and
        // index 1 toggles.
        if (index != (processor.isSnapshotAActive() ? 0 : 1))
            processor.toggleAB();

        refreshHeaderState();
    };

    undoButton.onClick = [this]
    {
        // No header refresh is needed here: the timer's headerStateChanged compares the undo state
        // and the preset generation on each tick.
        endWheelGesture();
        processor.undo();
    };

    redoButton.onClick = [this]
    {
        endWheelGesture();
        processor.redo();
    };

    copyButton.onClick = [this]
    {
        endWheelGesture();
        processor.copyActiveSnapshotToInactive();
    };
}

// Dereferences images, so the resources must exist before this is called. The counts, 2 or 3, set
// how many numbered images are fetched for each switch.
void Canvas::loadSwitchAndToggleArt()
{
    gateModeSwitch.setPhysicalArt (segmentArt (*images, "gate_mode", 2));
    compModeSwitch.setPhysicalArt (segmentArt (*images, "comp_mode", 3));
    slopeSwitch.setPhysicalArt (segmentArt (*images, "slope", 2));
    eqModeSwitch.setPhysicalArt (segmentArt (*images, "eq_mode", 3));

    setToggleArt (gateInToggle, *images, "gate_in");
    setToggleArt (compInToggle, *images, "comp_in");
    setToggleArt (eqInToggle, *images, "eq_in");
    setToggleArt (extScToggle, *images, "ext_sc");
    setToggleArt (preEqToggle, *images, "pre_eq");
    setToggleArt (autoReleaseToggle, *images, "auto_release");
    setToggleArt (polarityToggle, *images, "polarity");
    setToggleArt (keyListenToggle, *images, "key_listen");
}

//==============================================================================
void Canvas::changeCompressorModeFromClick (int index)
{
    auto* modeParameter = apvts.getParameter ("comp.mode");

    if (modeParameter == nullptr)
        return;

    const auto from = choiceIndexOf (*modeParameter);
    const auto to = juce::jlimit (0, 2, index);

    // A click on the mode already in use must not write anything, or it would open a gesture that
    // changes nothing.
    if (from == to)
        return;

    auto* fromRatio = apvts.getParameter (ratioIds[from]);
    auto* fromAttack = apvts.getParameter (attackIds[from]);
    auto* fromRelease = apvts.getParameter (releaseIds[from]);

    // All six parameters are checked before the first write, so a missing one leaves the mode and
    // the knobs untouched rather than half changed.
    if (fromRatio == nullptr || fromAttack == nullptr || fromRelease == nullptr
        || apvts.getParameter (ratioIds[to]) == nullptr || apvts.getParameter (attackIds[to]) == nullptr
        || apvts.getParameter (releaseIds[to]) == nullptr)
        return;

    // Normalised positions carry over, so the three shared knobs stay where they are while the
    // new character's own ranges give the plain values.
    const auto ratio = fromRatio->getValue();
    const auto attack = fromAttack->getValue();
    const auto release = fromRelease->getValue();

    endWheelGesture();
    // The gesture takes normalised values, which is why the mode index goes through convertTo0to1
    // while the three knob positions are passed as they were read. The old character's own
    // parameters are not written, so they keep their values.
    processor.setParametersAsGesture ("Change compressor mode",
                                      { { ratioIds[to], ratio },
                                        { attackIds[to], attack },
                                        { releaseIds[to], release },
                                        { "comp.mode", modeParameter->convertTo0to1 (static_cast<float> (to)) } });
}

// Writes "eq.mode" alone. Unlike the compressor, whose characters each have their own ratio,
// attack and release, the EQ characters share their settings and there is nothing to carry over.
void Canvas::changeEqModeFromClick (int index)
{
    auto* modeParameter = apvts.getParameter ("eq.mode");

    if (modeParameter == nullptr)
        return;

    const auto target = juce::jlimit (0, 2, index);

    if (choiceIndexOf (*modeParameter) == target)
        return;

    endWheelGesture();
    processor.setParametersAsGesture ("Change EQ character",
                                      { { "eq.mode", modeParameter->convertTo0to1 (static_cast<float> (target)) } });
}

} // namespace slvx4820::ui::detail
