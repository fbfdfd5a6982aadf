/*
 * Turns mouse input on the EQ analyzer into parameter changes: filter tabs drag a frequency, band
 * handles drag frequency and gain, the wheel scales Q, and a double-click toggles a filter or
 * zeroes a gain. A press picks the target and stores its own position; drag events add scaled
 * pointer movement to that position, convert it to Hz or dB and write it through setPlain. Writes
 * sit inside a gesture with a named undo step, and opening one closes the one before. Handlers
 * call updateParameters before they read the cached settings for an edit. While collapsed, the
 * component acts only as a button.
 */
#include "ui/analyzer/EqAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace slvx4820::ui
{

namespace
{
    constexpr float fineFactor = 0.2f;

    struct FilterLimits { float lowHz, highHz; };
    constexpr std::array<FilterLimits, 2> filterLimits { FilterLimits { 20.0f, 400.0f }, FilterLimits { 3000.0f, 20000.0f } };

    float speedFor (const juce::MouseEvent& e)
    {
        return e.mods.isShiftDown() ? fineFactor : 1.0f;
    }

    /** Below the lower limit the lower limit wins, otherwise the smaller of value and upper. */
    float limitLowFirst (float value, float lower, float upper)
    {
        // Gives a result even when upper lies below lower, where std::clamp is undefined: with
        // limits 3000 and 2500, 2000 becomes 3000 and 4000 becomes 2500.
        return value < lower ? lower : std::min (value, upper);
    }
}

//==============================================================================
void EqAnalyzer::shieldFromSecondClick (juce::Component& newParent)
{
    // The press that opened the workspace may be the first of a double-click, and the second
    // press would land on whatever workspace control now lies under the pointer (the compare
    // and back buttons sit just there). A transparent cover over the new parent takes the
    // clicks until that press's double-click time has passed.
    secondClickShield = std::make_unique<juce::Component> ("Second click shield");
    secondClickShield->setAccessible (false);
    secondClickShield->setBounds (newParent.getLocalBounds());
    newParent.addAndMakeVisible (*secondClickShield);
    secondClickShield->toFront (false);

    // The analyzer may be deleted before the delay runs out; the safe pointer is then null and the
    // callback does nothing.
    juce::Component::SafePointer<EqAnalyzer> safeThis (this);
    juce::Timer::callAfterDelay (juce::MouseEvent::getDoubleClickTimeout() + 50, [safeThis]
    {
        if (auto* analyzer = safeThis.getComponent())
            analyzer->secondClickShield.reset();
    });
}

// Returns the tab under the point, or -1. Tabs are 124 by 40 pixels with the right and bottom
// edges excluded; at height 400 they cover y from 302 up to, but not including, 342.
int EqAnalyzer::hitFilter (juce::Point<float> p) const
{
    const auto top = (float) getHeight() - 98.0f;

    for (int i = 0; i < 2; ++i)
    {
        const auto left = filterTabCentre (i) - 62.0f;

        if (left <= p.x && p.x < left + 124.0f && top <= p.y && p.y < top + 40.0f)
            return i;
    }

    return -1;
}

// Returns the nearest handle whose 48 by 36 pixel box holds the point, or -1. Boxes can overlap,
// so distance decides, and on a tie the lower index stays. The start value 1000 exceeds the
// largest possible distance in a box, hypot (24, 18) = 30.
int EqAnalyzer::hitBand (juce::Point<float> p) const
{
    const auto centres = handleCentres();
    float best = 1000.0f;
    int result = -1;

    for (int b = 0; b < 4; ++b)
    {
        const auto c = centres[(size_t) b];

        if (std::abs (p.x - c.x) <= 24.0f && std::abs (p.y - c.y) <= 18.0f)
        {
            const auto d = std::hypot (p.x - c.x, p.y - c.y);

            if (d < best)
            {
                best = d;
                result = b;
            }
        }
    }

    return result;
}

//==============================================================================
void EqAnalyzer::mouseMove (const juce::MouseEvent& e)
{
    hoverPosition = e.position;

    if (! expanded)
    {
        hoverFilter = hoverBand = -1;
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    hoverFilter = globalBypass ? -1 : hitFilter (e.position);
    hoverBand = eqParameters.bypass ? -1 : hitBand (e.position);

    // A filter tab wins over a handle for the cursor, the same order in which mouseDown tests
    // them.
    if (hoverFilter >= 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (hoverBand >= 0)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);

    repaint();
}

void EqAnalyzer::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void EqAnalyzer::mouseExit (const juce::MouseEvent&)
{
    hoverPosition = {};
    hoverFilter = hoverBand = -1;
    repaint();
}

void EqAnalyzer::mouseDown (const juce::MouseEvent& e)
{
    if (! expanded)
    {
        if (onClick)
        {
            const auto* parentBefore = getParentComponent();
            onClick();

            if (auto* parentNow = getParentComponent(); parentNow != nullptr && parentNow != parentBefore)
                shieldFromSecondClick (*parentNow);
        }

        return;
    }

    if (! e.mods.isLeftButtonDown())
        return;

    // mouseWheelMove leaves its Q gesture open, so a press can arrive while an earlier interaction
    // still runs. That one ends before the new drag reads its start values.
    endInteraction();
    updateParameters();

    if (globalBypass)
        return;

    dragFilter = hitFilter (e.position);

    if (dragFilter >= 0)
    {
        hoverFilter = dragFilter;
        hoverBand = -1;
        // The drag starts from the filter's own position, not the pointer's, so a press 10 pixels
        // off centre does not make the frequency jump.
        dragX = xForFrequency (std::min (maxFrequencyHz, filterReferenceHz (dragFilter)));
        lastDragPosition = hoverPosition = e.position;
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    }
    else
    {
        if (eqParameters.bypass)
            return;

        dragBand = hitBand (e.position);

        if (dragBand < 0)
            return;

        hoverBand = selectedBand = dragBand;
        hoverFilter = -1;
        // dragAmountDb and dragX hold the unsnapped values between events, so movements smaller
        // than one parameter step add up instead of being lost.
        dragAmountDb = eqParameters.bands[(size_t) dragBand].amountDb;
        dragX = xForFrequency (eqParameters.bands[(size_t) dragBand].frequencyHz);
        lastDragPosition = hoverPosition = e.position;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    repaint();
}

void EqAnalyzer::mouseDrag (const juce::MouseEvent& e)
{
    if (! expanded || (dragBand < 0 && dragFilter < 0))
        return;

    updateParameters();

    if (globalBypass)
    {
        endInteraction();
        return;
    }

    if (dragFilter >= 0)
    {
        dragInputFilter (e);
        return;
    }

    if (dragBand < 0)
        return;

    const auto b = (size_t) dragBand;

    if (eqParameters.bypass)
    {
        endInteraction();
        return;
    }

    // The handle accumulates the scaled movement, so Shift gives fine control without a jump.
    const auto k = speedFor (e);
    const auto delta = (e.position - lastDragPosition) * k;
    lastDragPosition = hoverPosition = e.position;

    if (std::hypot (delta.x, delta.y) < 0.001f)
        return;

    auto f = eqParameters.bands[b].frequencyHz;

    // A purely vertical move keeps the stored frequency; a trip through pixels and back could
    // shift it slightly.
    if (std::abs (delta.x) > 0.001f)
    {
        const auto& range = frequencyParameters[b]->getNormalisableRange();
        const auto xMin = xForFrequency (range.start);
        const auto xMax = xForFrequency (std::min (maxFrequencyHz, range.end));
        dragX = limitLowFirst (dragX + delta.x, xMin, xMax);
        f = frequencyForX (dragX);
    }

    // One plot height is the whole scale (the scale is frozen during the drag).
    const auto deltaDb = -delta.y * 2.0f * dbRange / plotBounds().getHeight();
    // The gain is solved at the new frequency, starting from the unsnapped gain. With dbRange 18
    // and a plot 360 pixels high, 10 pixels up ask for 10 * 36 / 360 = 1 dB more response; a
    // purely sideways move asks for 0 dB and keeps the gain.
    auto params = eqParameters;
    params.bands[b].frequencyHz = f;
    params.bands[b].amountDb = dragAmountDb;
    const auto gain = gainForResponse (params, b, deltaDb);
    dragAmountDb = gain;

    // No gesture opens until a snapped value really changes, so a press without movement opens no
    // named undo step.
    if (wouldChange (*amountParameters[b], gain) || wouldChange (*frequencyParameters[b], f))
    {
        beginGesture ((int) b, false);
        setPlain (*frequencyParameters[b], f);
        setPlain (*amountParameters[b], gain);
        updateParameters();
    }

    repaint();
}

void EqAnalyzer::dragInputFilter (const juce::MouseEvent& e)
{
    const auto i = (size_t) dragFilter;
    const auto dx = (e.position.x - lastDragPosition.x) * speedFor (e);
    lastDragPosition = hoverPosition = e.position;

    if (std::abs (dx) < 0.001f)
        return;

    const auto lower = filterLimits[i].lowHz;
    const auto upper = std::min (maxFrequencyHz, filterLimits[i].highHz);
    const auto newX = limitLowFirst (dragX + dx, xForFrequency (lower), xForFrequency (upper));

    if (std::abs (newX - dragX) < 0.001f)
        return;

    dragX = newX;
    // Limited again in Hz because the way through pixels can round past an end. The result lies
    // above 0, so dragging the tab of a filter that is off turns it on.
    const auto hz = limitLowFirst (frequencyForX (newX), lower, upper);

    if (wouldChange (*filterParameters[i], hz))
    {
        beginFilterGesture ((int) i);
        setPlain (*filterParameters[i], hz);
        updateParameters();
    }

    repaint();
}

void EqAnalyzer::mouseUp (const juce::MouseEvent& e)
{
    endInteraction();
    mouseMove (e);
}

void EqAnalyzer::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    endInteraction();
    updateParameters();

    if (! expanded)
        return;

    if (! globalBypass)
    {
        // Filters are tested before the EQ bypass, so their tabs still respond when only the EQ is
        // bypassed.
        const auto i = hitFilter (e.position);

        if (i >= 0)
        {
            // Off when on; on again at the last frequency used.
            const auto target = filterHz[(size_t) i] > 0.0f ? 0.0f : recallHz[(size_t) i];
            beginFilterGesture (i);
            setPlain (*filterParameters[(size_t) i], target);
            endInteraction();
            updateParameters();
            mouseMove (e);
            repaint();
            return;
        }
    }

    if (eqParameters.bypass)
        return;

    const auto b = hitBand (e.position);

    if (b >= 0 && wouldChange (*amountParameters[(size_t) b], 0.0f))
    {
        beginGesture (b, false);
        setPlain (*amountParameters[(size_t) b], 0.0f);
        endInteraction();
        updateParameters();
        repaint();
    }
}

void EqAnalyzer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Inertial events would keep changing Q after the fingers have left, and a wheel turn during a
    // drag would make beginGesture close the drag's own gesture.
    if (! expanded || wheel.isInertial || dragBand >= 0 || dragFilter >= 0 || std::abs (wheel.deltaY) < 1.0e-4f)
        return;

    updateParameters();

    if (eqParameters.bypass)
        return;

    const auto b = hitBand (e.position);

    if (b < 0 || qParameters[(size_t) b] == nullptr)
        return;

    auto& qParameter = *qParameters[(size_t) b];
    const auto q = qParameter.convertFrom0to1 (qParameter.getValue());
    // The exponential turns equal wheel movements into equal ratios: deltaY 0.25 multiplies Q by
    // e^0.5, about 1.65, and -0.25 undoes it. With Shift the factor is e^0.1, about 1.11.
    const auto newQ = q * std::exp (2.0f * std::clamp (wheel.deltaY, -1.0f, 1.0f) * speedFor (e));

    if (wouldChange (qParameter, newQ))
    {
        // This method does not close the gesture, so further wheel events on the same band can
        // join the same undo step.
        beginGesture (b, true);
        setPlain (qParameter, newQ);
        hoverBand = selectedBand = b;
        hoverPosition = e.position;
        lastWheelMs = juce::Time::getMillisecondCounterHiRes();
        updateParameters();
        repaint();
    }
}

//==============================================================================
float EqAnalyzer::gainForResponse (slvx4820::dsp::MusicalEqParameters parameters, size_t band, float deltaDb) const
{
    // The parameter's own limits bound the search. The call is qualified because the plain name
    // would find this member instead of the free function.
    const auto& range = amountParameters[band]->getNormalisableRange();
    return slvx4820::ui::gainForResponse (parameters, band, deltaDb, sampleRate, maxFrequencyHz, range.start, range.end);
}

namespace
{
    float snappedPlain (const juce::RangedAudioParameter& parameter, float plain)
    {
        return parameter.getNormalisableRange().snapToLegalValue (plain);
    }
}

// Compares after snapping, in normalised 0..1 units: if the range had a 0.1 dB step, a parameter
// at 3.0 dB would not change for 3.02.
bool EqAnalyzer::wouldChange (const juce::RangedAudioParameter& parameter, float plain)
{
    const auto v = snappedPlain (parameter, plain);
    return std::abs (parameter.getValue() - parameter.convertTo0to1 (v)) > 1.0e-6f;
}

void EqAnalyzer::setPlain (juce::RangedAudioParameter& parameter, float plain)
{
    if (wouldChange (parameter, plain))
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (snappedPlain (parameter, plain)));
}

//==============================================================================
void EqAnalyzer::beginGesture (int band, bool isQ)
{
    if (band == gestureBand && isQ == gestureIsQ)
        return;

    // Must come before the named transaction: endGesture opens an unnamed one when it closes
    // something, which would otherwise take the named step's place. It also still needs the old
    // gestureBand and gestureIsQ to end the right parameters.
    endGesture();
    processor.beginUndoTransaction (juce::String ("EQ ") + bandNames[(size_t) band] + (isQ ? " Q" : " point"));
    gestureBand = band;
    gestureIsQ = isQ;

    const auto b = (size_t) band;

    if (isQ)
    {
        qParameters[b]->beginChangeGesture();
    }
    else
    {
        // A point gesture always covers both, even when only the gain changes.
        frequencyParameters[b]->beginChangeGesture();
        amountParameters[b]->beginChangeGesture();
    }
}

void EqAnalyzer::beginFilterGesture (int filter)
{
    if (filter == gestureFilter)
        return;

    endGesture();
    processor.beginUndoTransaction (juce::String ("Input ") + filterNames[(size_t) filter]);
    gestureFilter = filter;
    filterParameters[(size_t) filter]->beginChangeGesture();
}

void EqAnalyzer::endGesture()
{
    // Each end opens an empty transaction, so that later changes (automation, controls that
    // open no step of their own) do not join the named step.
    if (gestureFilter >= 0)
    {
        filterParameters[(size_t) gestureFilter]->endChangeGesture();
        gestureFilter = -1;
        processor.beginUndoTransaction ({});
    }

    if (gestureBand >= 0)
    {
        const auto b = (size_t) gestureBand;

        if (! gestureIsQ)
            frequencyParameters[b]->endChangeGesture();

        if (gestureIsQ)
            qParameters[b]->endChangeGesture();
        else
            amountParameters[b]->endChangeGesture();

        gestureBand = -1;
        processor.beginUndoTransaction ({});
    }
}

} // namespace slvx4820::ui
