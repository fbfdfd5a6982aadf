/*
 * Turns the processor's state into what the panel shows, tick by tick: meter levels, needle,
 * lamps, bubble texts and header. timerCallback first works out whether new audio blocks have
 * arrived, and that one result steers the peak, needle, gate and lamp steps after it. Knob values
 * and hover hints share a single bubble component, with bubbleKnob and hoverHint recording which
 * of them is using it, so the knob's countdown runs before a hint is considered. The key-input
 * warning and the header are compared with remembered state and updated only when something
 * differs.
 */
#include "ui/canvas/Canvas.h"

#include "ui/widgets/MeterBallistics.h"

namespace slvx4820::ui::detail
{

namespace
{
constexpr juce::uint32 wheelGestureIdleMs = 500;

const char* const keyInputWarningText = "NO KEY";
const char* const keyInputNormalText = "Ext SC";
const char* const keyInputWarningDescription = "External sidechain is selected, but this host instance has no key-input bus.";
const char* const keyInputNormalDescription = "Use the host key-input bus as the compressor sidechain.";

// Gives the parameter's plain value, not its normalised position, or the fallback when the ID is
// unknown. A relaxed load is enough because each value is used by itself and orders no other data.
float rawParameterValue (juce::AudioProcessorValueTreeState& apvts, const char* parameterId, float fallback)
{
    if (const auto* raw = apvts.getRawParameterValue (parameterId))
        return raw->load (std::memory_order_relaxed);

    return fallback;
}
} // namespace

//==============================================================================
// The 60 Hz tick: the editor's only link to the running audio. Every step repaints only what
// it changed, so a settled panel costs nothing to draw.
void Canvas::timerCallback()
{
    // A wheel burst is closed here by elapsed time: a gap of exactly 500 ms keeps it open, 501 ms
    // ends it.
    if (wheelGesture.parameter != nullptr && juce::Time::getMillisecondCounter() - wheelGesture.lastStepTime > wheelGestureIdleMs)
        endWheelGesture();

    // Three cases follow from this: fresh reads new peaks, active without fresh leaves meterDb as
    // it stands, and neither of them lets the levels decay. The middle case keeps the bars from
    // dipping on ticks that fall between two audio blocks.
    const auto activity = advanceAudioActivity (processor.getProcessedBlockCount(), lastBlockCount, staleTicks);
    std::array<float, 2> inputPeaks {}, outputPeaks {};

    if (activity.fresh)
    {
        inputPeaks = readBusPeaks (processor.getMainBusNumInputChannels(), [this] (int channel) { return processor.consumeInputPeak (channel); });
        outputPeaks = readBusPeaks (processor.getMainBusNumOutputChannels(), [this] (int channel) { return processor.consumeOutputPeak (channel); });

        // The order is input 0, input 1, output 0, output 1, and meterDb keeps it; the levelBars
        // call below relies on the same order.
        const float peaks[] { inputPeaks[0], inputPeaks[1], outputPeaks[0], outputPeaks[1] };

        for (size_t k = 0; k < 4; ++k)
            meterDb[k] = peakToMeterDb (peaks[k]);
    }
    else if (! activity.active)
    {
        for (auto& level : meterDb)
            level = decayStoppedMeterDb (level);
    }

    advanceGainReductionNeedle (activity.active);

    // The fallback of 1 makes a missing "gate.bypass" read as bypassed, while the lamps' fallback
    // of 0 further down makes a missing "comp.bypass" read as not bypassed.
    gateKeyMeter.advance (rawParameterValue (apvts, "gate.bypass", 1.0f) < 0.5f,
                          activity.active ? processor.getGateGainReductionDb() : 0.0f);

    levelBars.advance ({ meterDb[0], meterDb[1], meterDb[2], meterDb[3] });

    grStepLamps.setGainReductionDb (activity.active ? processor.getCompressorGainReductionDb() : 0.0f,
                                    rawParameterValue (apvts, "comp.bypass", 0.0f) < 0.5f);

    // Clip lamps latch: only a click on the lamp puts it out.
    if (activity.fresh)
    {
        if (peaksClip (inputPeaks[0], inputPeaks[1]))
            inputClipLamp.setLit (true);

        if (peaksClip (outputPeaks[0], outputPeaks[1]))
            outputClipLamp.setLit (true);
    }

    // Must come before the test of bubbleKnob: when the countdown runs out it clears that pointer,
    // and a hint that is due can then appear in the same tick.
    advanceKnobBubble();

    if (bubbleKnob != nullptr)
    {
        // A knob bubble always wins over a hint.
        if (hoverHint.showing)
        {
            hoverHint.showing = false;
            bubble.setVisible (false);
        }
    }
    else
    {
        showHoverHintWhenDue();
    }

    updateKeyInputWarning();

    if (headerStateChanged())
        refreshHeaderState();
}

//==============================================================================
void Canvas::advanceGainReductionNeedle (bool audioActive)
{
    // Stopped audio sets the target to 0 dB instead of resetting the needle, so it still travels
    // back through advanceNeedle.
    const auto gainReductionDb = audioActive ? processor.getCompressorRack().getCurrentGainReductionDb() : 0.0f;

    // Position and velocity persist between ticks. The frame is chosen from the position reached
    // so far, not from the target.
    advanceNeedle (needleTargetPosition (gainReductionDb), needlePosition, needleVelocity);
    grNeedle.setFrame (needleFrameForPosition (needlePosition, grNeedle.getFrameCount()));
}

void Canvas::advanceKnobBubble()
{
    if (! bubble.isVisible() || bubbleKnob == nullptr)
        return;

    // The text is read again on each tick, so a value that changes while the bubble is open, by a
    // drag or by automation, stays current.
    bubble.setText (limitToOneDecimal (bubbleKnob->getTextFromValue (bubbleKnob->getValue())));

    // A timer tick has no mouse event to go by, so the button state is asked for at this moment
    // rather than taken from the last event.
    const bool anyButtonDown = juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();

    if (advanceBubbleCountdown (bubbleCountdown, anyButtonDown))
    {
        bubble.setVisible (false);
        bubbleKnob = nullptr;
    }
}

// The preset box and the undo and redo buttons are asked for their text each time, because it
// changes with the preset and the undo history; the rest have entries in hintTexts. An empty
// result means no hint.
juce::String Canvas::hintTextFor (juce::Component* component)
{
    if (component == &presetBox)
        return presetBox.getTooltip();

    if (component == &undoButton || component == &redoButton)
        return component->getDescription();

    const auto entry = hintTexts.find (component);
    return entry != hintTexts.end() ? entry->second : juce::String();
}

// Runs on every tick without a knob bubble, also while a hint is already up, so a hint whose text
// changes is rewritten and resized in place.
void Canvas::showHoverHintWhenDue()
{
    auto* target = hoverHint.component;

    if (target == nullptr || juce::Time::getMillisecondCounter() - hoverHint.startTime < hintDelayMs)
        return;

    const auto text = hintTextFor (target);

    if (text.isEmpty())
        return;

    hoverHint.showing = true;

    const auto width = hintBubbleWidth (detail::textWidth (fonts.get (13.0f, true), text));
    showBubble (hintBubbleBounds (getLocalArea (target, target->getLocalBounds()), width), text);
}

void Canvas::showBubble (juce::Rectangle<int> bounds, const juce::String& text)
{
    bubble.setBounds (bounds);
    bubble.setText (text);

    if (! bubble.isVisible())
        bubble.setVisible (true);

    // The last child is the one in front, so the order is touched only when another component has
    // moved above the bubble. Passing false keeps the keyboard focus where it is.
    if (getIndexOfChildComponent (&bubble) != getNumChildComponents() - 1)
        bubble.toFront (false);
}

// Accepts whatever component the mouse is over: one that is not a FilmstripKnob, a null pointer or
// a disabled knob leaves the present bubble alone.
void Canvas::showBubbleFor (juce::Component* component, bool pressed)
{
    auto* knob = dynamic_cast<FilmstripKnob*> (component);

    if (knob == nullptr || ! knob->isEnabled())
        return;

    // The hint has to be dropped before the knob takes the bubble. With hoverHint.showing still
    // true, the next tick would treat the bubble as a hint and hide it.
    hoverHint = {};
    bubbleKnob = knob;
    bubbleCountdown = pressed ? 0 : bubbleHoverTicks;

    const auto knobBounds = getLocalArea (knob, knob->getLocalBounds());
    const auto switchBounds = getLocalArea (&eqModeSwitch, eqModeSwitch.getLocalBounds());

    showBubble (knobBubbleBounds (knobBounds, switchBounds), limitToOneDecimal (knob->getTextFromValue (knob->getValue())));
}

//==============================================================================
void Canvas::updateKeyInputWarning()
{
    const bool warning = keyInputMissing (rawParameterValue (apvts, "comp.externalSc", 0.0f), processor.hasExternalSidechainBus());

    // extScWarningKnown forces the first pass through, since extScWarning cannot yet say what the
    // toggle shows. After that, only a change of the warning updates the toggle.
    if (extScWarningKnown && warning == extScWarning)
        return;

    extScWarningKnown = true;
    extScWarning = warning;
    extScToggle.setButtonText (warning ? keyInputWarningText : keyInputNormalText);
    extScToggle.setWarningState (warning);
    extScToggle.setDescription (warning ? keyInputWarningDescription : keyInputNormalDescription);
}

// Only compares and never updates headerCache, so it stays true on each tick until the cache has
// caught up with the processor.
bool Canvas::headerStateChanged() const
{
    // Cheap atomic reads first; the descriptions take the processor's lock and build strings.
    return processor.getPresetStateGeneration() != headerCache.generation
           || processor.isSnapshotAActive() != headerCache.snapshotAActive
           || processor.canUndo() != headerCache.canUndo
           || processor.canRedo() != headerCache.canRedo
           || processor.getUiScalePercent() != headerCache.scalePercent
           || processor.getUndoDescription() != headerCache.undoDescription
           || processor.getRedoDescription() != headerCache.redoDescription;
}

} // namespace slvx4820::ui::detail
