/*
 * Builds the canvas's parameter knobs, ties them to the host parameters, turns wheel movement into
 * undoable parameter changes and places the controls. buildKnobs makes one knob per table row that
 * has a layout entry and records the bound parameter's ID in the knob's "paramId" property,
 * through which the drag, double-click and wheel handlers find it again. Three compressor knobs
 * are shared between modes, and a change of "comp.mode" attaches them to another mode's
 * parameters. The wheelGesture state is shared by these paths: an open wheel gesture has to be
 * ended before another undo step starts or its knob is rebound.
 */
#include "ui/canvas/Canvas.h"

#include "ui/canvas/CanvasLayout.h"

#include <cfloat>
#include <cmath>

namespace slvx4820::ui::detail
{

namespace
{

constexpr int maximumUndoNameLength = 64;
constexpr int maximumTitleLength = 64;

// A wheel step this long after the previous one starts a new undo step and host gesture.
constexpr uint32_t wheelGestureGapMs = 501;

// Fraction of the knob's full travel for a wheel delta of 1.0. A delta of 0.2 moves 0.03 of the
// travel, or 0.00375 with Shift held.
constexpr double wheelTravelPerUnit = 0.15;
constexpr double fineWheelTravelPerUnit = wheelTravelPerUnit / 8.0;

// The order matters: position k here pairs with column k of sharedKnobParameterIds.
const char* const sharedKnobIds[] { "comp.shared.ratio", "comp.shared.attackMs", "comp.shared.releaseMs" };

// Indexed mode x 3 + k, modes in the choice order of "comp.mode" (FET, TUBE, VCA).
const char* const sharedKnobParameterIds[] {
    "comp.fet.ratio", "comp.fet.attackMs", "comp.fet.releaseMs",
    "comp.tube.ratio", "comp.tube.attackMs", "comp.tube.releaseMs",
    "comp.vca.ratio", "comp.vca.attackMs", "comp.vca.releaseMs",
};

// Also the highest mode index, so it serves as the upper limit when a mode is clamped.
constexpr int vcaMode = 2;

// Links a row of the layout table to the parameter its knob controls.
struct Bindable
{
    // Becomes the knob's component name and its key in the knobs map, and has to equal a layout
    // row's id or no knob is made.
    const char* layoutId;
    const char* parameterId; // null: bound by mode (shared) or a disabled placeholder
    double fallbackPosition;
};

// In creation order.
const Bindable bindables[] {
    { "input.trimDb", "input.trimDb", 0.0 },
    { "input.hpfHz", "input.hpfHz", 0.0 },
    { "input.lpfHz", "input.lpfHz", 1.0 },
    { "gate.thresholdDb", "gate.thresholdDb", 0.0 },
    { "gate.rangeDb", "gate.rangeDb", 0.0 },
    { "gate.holdMs", "gate.holdMs", 0.0 },
    { "gate.attackMs", "gate.attackMs", 0.0 },
    { "gate.releaseMs", "gate.releaseMs", 0.0 },
    { "gate.scHpfHz", "gate.scHpfHz", 0.0 },
    { "gate.scLpfHz", "gate.scLpfHz", 1.0 },
    { "comp.thresholdDb", "comp.thresholdDb", 0.0 },
    { "comp.makeupDb", "comp.makeupDb", 0.0 },
    { "comp.mix", "comp.mix", 0.0 },
    { "comp.scHpfHz", "comp.scHpfHz", 0.0 },
    { "comp.scGainDb", "comp.scGainDb", 0.5 },
    { "comp.shared.ratio", nullptr, 0.0 },
    { "comp.shared.attackMs", nullptr, 0.0 },
    { "comp.shared.releaseMs", nullptr, 0.0 },
    { "eq.air.amountDb", "eq.air.amountDb", 0.5 },
    { "eq.air.frequency", "eq.air.frequency", 0.5 },
    { "eq.focus.amountDb", "eq.focus.amountDb", 0.5 },
    { "eq.focus.frequency", "eq.focus.frequency", 0.5 },
    { "eq.focus.q", "eq.focus.q", 0.69 },
    { "eq.body.amountDb", "eq.body.amountDb", 0.5 },
    { "eq.body.frequency", "eq.body.frequency", 0.5 },
    { "eq.body.q", "eq.body.q", 0.69 },
    { "eq.foundation.amountDb", "eq.foundation.amountDb", 0.5 },
    { "eq.foundation.frequency", "eq.foundation.frequency", 0.5 },
    { "tone.tiltDb", "tone.tiltDb", 0.5 },
    { "sat.driveDb", "sat.driveDb", 0.0 },
    { "sat.character", "sat.character", 0.35 },
    { "output.trimDb", "output.trimDb", 0.0 },
};

bool isSharedKnobId (const juce::String& layoutId)
{
    return layoutId.startsWith ("comp.shared.");
}

/** Nearest integer, ties to even (the default floating-point rounding mode). */
int roundHalfToEven (double value)
{
    return static_cast<int> (std::nearbyint (value));
}

// Keeps a mode inside the three rows of sharedKnobParameterIds, which is indexed without a further
// check.
int clampMode (int mode)
{
    return juce::jlimit (0, vcaMode, mode);
}

/** A screen reader names a knob by its title (its component name is only its layout id), so the
    title is the name the host shows for the knob's parameter. */
void showParameterName (FilmstripKnob& knob, const juce::RangedAudioParameter& parameter)
{
    knob.setTitle (parameter.getName (maximumTitleLength));
}

// Compares with a tolerance relative to the larger magnitude, because values that went through
// float and range conversion may differ in the last bits. The DBL_MIN test covers values at or
// next to zero, where the relative tolerance shrinks to nothing.
bool valuesMatch (double a, double b)
{
    const auto difference = std::abs (a - b);
    return difference <= DBL_MIN || difference <= DBL_EPSILON * std::max (std::abs (a), std::abs (b));
}

} // namespace

//==============================================================================
juce::String parameterTextWithUnit (const juce::RangedAudioParameter& parameter, double value)
{
    // getText expects a normalised 0 to 1 value, while the slider hands over the value in the
    // parameter's own units.
    const auto text = parameter.getText (parameter.convertTo0to1 (static_cast<float> (value)), 0).trim();
    const auto label = parameter.getLabel().trim();

    // The unit is left off where it would be wrong or doubled: "OFF" stays "OFF", and "-12 dB"
    // with the label "dB" is returned as it is.
    if (label.isEmpty() || text.equalsIgnoreCase ("OFF") || text.containsIgnoreCase (label))
        return text;

    // "50" with "%" gives "50%" and "4" with ":1" gives "4:1", but "10" with "ms" gives "10 ms".
    const auto joinsDirectly = label == "%" || label.startsWithChar (':');
    return text + (joinsDirectly ? "" : " ") + label;
}

//==============================================================================
void Canvas::buildKnobs()
{
    const std::vector<int> frameMap (std::begin (layout3d::knobFrameMap), std::end (layout3d::knobFrameMap));

    for (const auto& row : bindables)
    {
        const auto* layout = findLayout (row.layoutId);

        // A row without a layout entry gets no knob, so later code looks knobs up with find and
        // copes with a missing one.
        if (layout == nullptr)
            continue;

        auto knob = std::make_unique<FilmstripKnob> (images->get (layout->image), layout3d::knobSourceFrames, frameMap);
        // The drag callback keeps this reference. It stays valid when the unique_ptr is moved into
        // the map, since the knob itself does not move.
        auto& knobRef = *knob;

        // stepKnobByWheel recognises the drive knob by this name.
        knob->setName (row.layoutId);
        // The slider's own wheel handling is off because the canvas, registered as mouse listener
        // on the next line, computes the wheel steps itself.
        knob->setScrollWheelEnabled (false);
        knob->addMouseListener (this, false);
        knob->onStartedDragging = [this] { endWheelGesture(); };

        // Every drag, double-click reset and Alt-click reset opens a step named after the parameter.
        knob->onDragStart = [this, &knobRef]
        {
            // Looked up when the drag starts rather than captured, because a shared knob's
            // parameter changes with the compressor mode.
            if (auto* parameter = parameterForKnob (knobRef))
            {
                endWheelGesture();
                processor.beginUndoTransaction (parameter->getName (maximumUndoNameLength));
            }
        };

        addAndMakeVisible (*knob);

        if (row.parameterId != nullptr)
        {
            // If the parameter does not exist the knob is still shown but gets no "paramId", so
            // wheel steps on it have no effect.
            if (apvts.getParameter (row.parameterId) != nullptr)
                bindKnob (*knob, row.parameterId);
        }
        else if (! isSharedKnobId (row.layoutId))
        {
            knob->setRange (0.0, 1.0, 0.0);
            knob->setValue (row.fallbackPosition, juce::dontSendNotification);
            knob->setEnabled (false);
        }

        knobs[row.layoutId] = std::move (knob);
    }

    // Binds the shared knobs from the current mode value even if there is no "comp.mode" parameter
    // to attach to below. They must already be in the knobs map.
    rebindSharedKnobs (-1);

    if (auto* modeParameter = apvts.getParameter ("comp.mode"))
    {
        compModeAttachment = std::make_unique<juce::ParameterAttachment> (
            *modeParameter, [this] (float mode) { setCompressorModeShown (roundHalfToEven (mode)); }, nullptr);
        // Calls setCompressorModeShown once with the current mode, which also brings the
        // auto-release toggle into line with it.
        compModeAttachment->sendInitialUpdate();
    }
}

void Canvas::bindKnob (FilmstripKnob& knob, const char* parameterId)
{
    auto* parameter = apvts.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    // Drive's travel moves in whole hundredths, as its wheel steps do.
    knob.positionStep = juce::String (parameterId) == "sat.driveDb" ? 0.01 : 0.0;

    knobAttachments.push_back (std::make_unique<juce::SliderParameterAttachment> (*parameter, knob, nullptr));

    // Set after the attachment is created, because its constructor installs its own text function
    // and double-click value on the slider.
    knob.textFromValueFunction = [parameter] (double value) { return parameterTextWithUnit (*parameter, value); };
    // The default is stored as 0 to 1 and is converted, since the slider's reset value is in the
    // parameter's units.
    knob.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()), juce::ModifierKeys::altModifier);
    // The text made while attaching came from the attachment's function, so it is produced again
    // with the unit rule above.
    knob.updateText();
    knob.getProperties().set ("paramId", juce::String (parameterId));
    showParameterName (knob, *parameter);
}

// Moves the three shared knobs to the parameters of the given mode; a negative mode means the
// current value of "comp.mode". Running gestures are finished first, then the old attachments are
// removed, then new ones are made. That order keeps each gesture and value with the parameter it
// belongs to.
void Canvas::rebindSharedKnobs (int mode)
{
    if (mode < 0)
    {
        const auto* raw = apvts.getRawParameterValue ("comp.mode");
        // Without a raw value the knobs fall back to mode 0, FET.
        mode = raw != nullptr ? clampMode (roundHalfToEven (raw->load())) : 0;
    }
    else
    {
        mode = std::min (mode, vcaMode);
    }

    for (const auto* id : sharedKnobIds)
    {
        const auto found = knobs.find (id);

        if (found == knobs.end())
            continue;

        // Has to happen while the knob still belongs to the old parameter; otherwise that
        // parameter's change gesture would stay open after the switch.
        if (wheelGesture.knob == found->second.get())
            endWheelGesture();

        if (found->second->isDragging())
            found->second->finishDrag();
    }

    // The old attachments must be gone before new ones exist. A surviving one would still listen
    // to the knob and write the new mode's value into the previous mode's parameter.
    while (! sharedKnobAttachments.empty())
        sharedKnobAttachments.pop_back();

    for (size_t k = 0; k < std::size (sharedKnobIds); ++k)
    {
        const auto found = knobs.find (sharedKnobIds[k]);
        // Mode 1 with k = 2 gives index 5, "comp.tube.releaseMs".
        auto* parameter = apvts.getParameter (sharedKnobParameterIds[static_cast<size_t> (mode) * 3 + k]);

        if (found == knobs.end() || parameter == nullptr)
            continue;

        auto& knob = *found->second;
        sharedKnobAttachments.push_back (std::make_unique<juce::SliderParameterAttachment> (*parameter, knob, nullptr));
        knob.textFromValueFunction = [parameter] (double value) { return parameterTextWithUnit (*parameter, value); };
        knob.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()), juce::ModifierKeys::altModifier);
        // Must follow the mode, or undo names and wheel steps would still go to the previous
        // mode's parameter.
        knob.getProperties().set ("paramId", parameter->getParameterID());
        showParameterName (knob, *parameter);
    }
}

// Runs at start-up and whenever "comp.mode" changes. Besides rebinding the shared knobs it enables
// auto release for VCA alone and explains in the description why it is unavailable elsewhere.
void Canvas::setCompressorModeShown (int mode)
{
    rebindSharedKnobs (mode);

    const auto isVca = mode == vcaMode;
    autoReleaseToggle.setEnabled (isVca);
    autoReleaseToggle.setDescription (isVca
        ? "Automatically blends a fast and a slow release time to fit the program material (VCA only)."
        : "VCA only - automatic release is not available in FET or TUBE mode.");
    autoReleaseToggle.repaint();
}

// Resolves the "paramId" property set at binding; the result is null for a knob that was never
// bound, so callers check it.
juce::RangedAudioParameter* Canvas::parameterForKnob (FilmstripKnob& knob) const
{
    const auto id = knob.getProperties()["paramId"].toString();
    return id.isEmpty() ? nullptr : apvts.getParameter (id);
}

//==============================================================================
void Canvas::beginUndoTransaction (const juce::String& name)
{
    // Closes the host gesture of the previous wheel run before the next undo step opens.
    endWheelGesture();
    processor.beginUndoTransaction (name);
}

void Canvas::endWheelGesture()
{
    // The state is cleared before endChangeGesture notifies its listeners, so a call that comes
    // back here finds nothing to end. Repeated calls do nothing for the same reason.
    auto* parameter = wheelGesture.parameter;
    wheelGesture.parameter = nullptr;
    wheelGesture.knob = nullptr;

    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void Canvas::finishKnobInteractions()
{
    endWheelGesture();

    for (auto& [id, knob] : knobs)
        knob->finishDrag();

    eqWorkspace.finishInteractions();
}

//==============================================================================
void Canvas::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Listener events carry the component they happened on; the cast lets knobs through and drops
    // other components.
    auto* knob = dynamic_cast<FilmstripKnob*> (e.originalComponent);

    if (knob == nullptr || ! knob->isEnabled())
        return;

    // The knob has reset itself inside the step its drag start opened; beginning the next step
    // writes the reset into that one.
    if (auto* parameter = parameterForKnob (*knob))
    {
        endWheelGesture();
        processor.beginUndoTransaction (parameter->getName (maximumUndoNameLength));
    }
}

void Canvas::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* knob = dynamic_cast<FilmstripKnob*> (e.originalComponent);

    if (knob != nullptr && knob->isEnabled())
        stepKnobByWheel (*knob, e, wheel);
}

void Canvas::stepKnobByWheel (FilmstripKnob& knob, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The axis with the larger movement wins, with horizontal movement negated: deltaX 0.2 and
    // deltaY 0.05 give -0.2.
    auto delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

    if (std::abs (delta) <= FLT_MIN)
        return;

    // Cancels the system's reversed scrolling, so the physical wheel direction decides which way
    // the knob turns.
    if (wheel.isReversed)
        delta = -delta;

    // Steps are taken along the knob's travel, not in parameter units, so a skewed range still
    // turns evenly.
    const auto startPosition = knob.valueToProportionOfLength (knob.getValue());
    double position = 0.0;

    if (knob.getName() == "sat.driveDb")
    {
        // One hundredth per event whatever the delta; momentum would run it away.
        if (wheel.isInertial)
            return;

        const auto step = delta > 0.0f ? 1.0 : -1.0;
        // Rounds to the hundredth grid before stepping: from 0.437 a step up gives (44 + 1) x 0.01
        // = 0.45, a step down 0.43.
        position = (std::round (startPosition * 100.0) + step) * 0.01;
    }
    else
    {
        const auto travel = e.mods.isShiftDown() ? fineWheelTravelPerUnit : wheelTravelPerUnit;
        position = startPosition + static_cast<double> (delta) * travel;
    }

    auto* parameter = parameterForKnob (knob);

    if (parameter == nullptr)
        return;

    position = juce::jlimit (0.0, 1.0, position);
    const auto& range = parameter->getNormalisableRange();
    // Snaps to a value the parameter can hold, then limits again so that the result cannot leave
    // the range.
    const auto value = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end),
                                     static_cast<double> (range.snapToLegalValue (static_cast<float> (knob.proportionOfLengthToValue (position)))));

    // Returns before any undo step or gesture is opened, so turning against an end stop leaves no
    // empty step. During a drag, the drag keeps control of the value.
    if (valuesMatch (value, knob.getValue()) || knob.isDragging())
        return;

    const auto now = juce::Time::getMillisecondCounter();

    // The unsigned subtraction stays right when the millisecond counter wraps: a last step 90 ms
    // before the wrap and a new one 10 ms after it give 100.
    if (parameter != wheelGesture.parameter || now - wheelGesture.lastStepTime >= wheelGestureGapMs)
    {
        // Must come before the assignment below, because it ends the old gesture and clears
        // wheelGesture.parameter.
        beginUndoTransaction (parameter->getName (maximumUndoNameLength));
        wheelGesture.parameter = parameter;
        parameter->beginChangeGesture();
    }

    // Lets rebindSharedKnobs tell whether the running wheel gesture belongs to a knob it is about
    // to rebind.
    wheelGesture.knob = &knob;
    wheelGesture.lastStepTime = now;
    // Notifies synchronously so that the attachment writes the parameter now, inside the gesture
    // opened above.
    knob.setValue (value, juce::sendNotificationSync);
}

//==============================================================================
void Canvas::resized()
{
    // Panel controls share this transform with the panel bitmap, so they stay on their drawn
    // positions; header controls are placed without it.
    const auto panel = layout3d::panelTransform();

    const auto placeOnPanel = [&panel] (juce::Component& component, layout3d::Rect bounds)
    {
        component.setBounds (bounds.toRectangle());
        component.setTransform (panel);
    };

    const auto placeInHeader = [] (juce::Component& component, layout3d::Rect bounds)
    {
        component.setBounds (bounds.toRectangle());
    };

    for (auto& [id, knob] : knobs)
    {
        if (const auto* layout = findLayout (id.toRawUTF8()))
        {
            knob->setBounds (layout3d::canvasBoundsOf (*layout));
            knob->setTransform (panel);
        }
    }

    // Same shift as canvasBoundsOf: bitmap position (1266, 221) becomes canvas position (1262,
    // 233).
    if (const auto* needle = findLayout ("meter.gr"))
        placeOnPanel (grNeedle, { needle->x - layout3d::panelSourceX, needle->y - layout3d::panelSourceY + layout3d::headerHeight,
                                  needle->w, needle->h });

    placeOnPanel (grStepLamps, layout3d::rects::grStepLamps);
    placeOnPanel (gateModeSwitch, layout3d::rects::gateModeSwitch);
    placeOnPanel (gateInToggle, layout3d::rects::gateInToggle);
    placeOnPanel (compModeSwitch, layout3d::rects::compModeSwitch);
    placeOnPanel (compInToggle, layout3d::rects::compInToggle);
    placeOnPanel (extScToggle, layout3d::rects::extScToggle);
    placeOnPanel (preEqToggle, layout3d::rects::preEqToggle);
    placeOnPanel (autoReleaseToggle, layout3d::rects::autoReleaseToggle);
    placeOnPanel (eqInToggle, layout3d::rects::eqInToggle);
    placeOnPanel (polarityToggle, layout3d::rects::polarityToggle);
    placeOnPanel (slopeSwitch, layout3d::rects::slopeSwitch);
    placeOnPanel (eqModeSwitch, layout3d::rects::eqModeSwitch);
    placeOnPanel (keyListenToggle, layout3d::rects::keyListenToggle);

    placeInHeader (bypassToggle, layout3d::rects::bypassToggle);
    placeInHeader (previousPresetButton, layout3d::rects::previousPresetButton);
    placeInHeader (presetBox, layout3d::rects::presetBox);
    placeInHeader (nextPresetButton, layout3d::rects::nextPresetButton);
    placeInHeader (abSwitch, layout3d::rects::abSwitch);
    placeInHeader (copyButton, layout3d::rects::copyButton);
    placeInHeader (undoButton, layout3d::rects::undoButton);
    placeInHeader (redoButton, layout3d::rects::redoButton);
    placeInHeader (sizeBox, layout3d::rects::sizeBox);

    placeOnPanel (gateKeyMeter, layout3d::rects::gateKeyMeter);
    placeOnPanel (inputClipLamp, layout3d::rects::inputClipLamp);
    placeOnPanel (outputClipLamp, layout3d::rects::outputClipLamp);
    placeOnPanel (levelBars, layout3d::rects::levelBars);

    placeInHeader (eqWorkspace, layout3d::rects::eqWorkspace); // it transforms its own contents

    // The expanded analyzer's rectangle is measured from the workspace origin below the header, so
    // it needs the workspace form of the panel transform. The compact one uses canvas units like
    // the other panel controls.
    if (eqExpanded)
    {
        eqAnalyzer.setBounds (layout3d::rects::eqAnalyzerExpanded.toRectangle());
        eqAnalyzer.setTransform (layout3d::workspacePanelTransform());
    }
    else
    {
        placeOnPanel (eqAnalyzer, layout3d::rects::eqAnalyzerCompact);
    }
}

} // namespace slvx4820::ui::detail
