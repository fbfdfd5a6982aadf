/*
 * Turns EQ and filter parameters into response curves, and analyzer frames from the processor into
 * a falling spectrum, for a plot that can be compact or expanded. A 30 Hz timer runs only while
 * the component is showing; a tick reads the parameters, drains frames and repaints just what
 * changed. Changes mark responsesDirty, and rebuildResponses() then recomputes the curves, the dB
 * scale and the paths in that order. Positions derive from plotBounds(), so a new size or view
 * needs new paths. Hiding, resizing and switching views all end a running drag first.
 */
#include "ui/analyzer/EqAnalyzer.h"

#include "dsp/InputFilters.h"
#include "dsp/NearlyEqual.h"
#include "plugin/Parameters.h"
#include "ui/workspace/FrequencyText.h"

#include <algorithm>
#include <cmath>

namespace slvx4820::ui
{

namespace
{
    // The band arrays share one index, so their order must stay the same. A null Q id marks a band
    // without a Q parameter.
    constexpr std::array<const char*, 4> amountIds { "eq.foundation.amountDb", "eq.body.amountDb",
                                                      "eq.focus.amountDb", "eq.air.amountDb" };
    constexpr std::array<const char*, 4> frequencyIds { "eq.foundation.frequency", "eq.body.frequency",
                                                         "eq.focus.frequency", "eq.air.frequency" };
    constexpr std::array<const char*, 4> qIds { nullptr, "eq.body.q", "eq.focus.q", nullptr };
    constexpr std::array<const char*, 2> filterIds { "input.hpfHz", "input.lpfHz" };
    constexpr std::array<float, 4> defaultFrequenciesHz { 70.0f, 470.0f, 2700.0f, 10000.0f };

    // The Q knobs show the plain Q; the EQ takes it relative to the natural width 0.71.
    constexpr float naturalQ = 0.71f;

    // Limits the work of one timer tick: at 30 ticks a second, up to 150 frames a second are
    // taken.
    constexpr int maxFramesPerTick = 5;
    constexpr double fallDbPerSecond = 35.0;

    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    const char* const compactTooltip = "Click to open the EQ workspace";
    const char* const expandedTooltip = "Drag EQ: frequency / gain. Wheel on LMF/HMF: Q. Drag HPF/LPF tabs horizontally. "
                                        "Use the buttons below for ON/OFF and slope; click a frequency to type. Shift: fine.";
}

//==============================================================================
EqAnalyzer::EqAnalyzer (SLVX4820AudioProcessor& processorToUse)
    : processor (processorToUse)
{
    setName ("EQ analyzer");
    setDescription ("Output spectrum and EQ / input filter response. Open to edit HPF, LPF and EQ.");
    setTooltip (compactTooltip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setOpaque (true);

    auto& state = processor.getValueTreeState();

    for (size_t b = 0; b < 4; ++b)
    {
        amountParameters[b] = state.getParameter (amountIds[b]);
        frequencyParameters[b] = state.getParameter (frequencyIds[b]);
        qParameters[b] = qIds[b] != nullptr ? state.getParameter (qIds[b]) : nullptr;
    }

    for (size_t i = 0; i < 2; ++i)
        filterParameters[i] = state.getParameter (filterIds[i]);

    addChildComponent (filterControls);
    // Shows an edit in the filter row at once instead of on the next tick.
    filterControls.onChange = [this]
    {
        updateParameters();
        repaint();
    };

    // Computes the first curves. resized() builds the paths again once there is a plot area.
    updateParameters();
}

EqAnalyzer::~EqAnalyzer()
{
    stopTimer();
    // Cleared before the editors close, so that closing them cannot call back into an object being
    // torn down.
    filterControls.onChange = nullptr;
    closeFrequencyEditors();
    endInteraction();
    stopObservingParents();
    processor.setAnalyzerEnabled (false);
}

//==============================================================================
juce::String EqAnalyzer::formatHz (float hz)
{
    return formatFrequency (hz);
}

juce::Rectangle<float> EqAnalyzer::plotBounds() const
{
    const auto bounds = getLocalBounds().toFloat();
    const float left = expanded ? 45.0f : 23.0f;
    const float top = expanded ? 33.0f : 27.0f;
    const float right = expanded ? 48.0f : 10.0f;
    const float bottom = expanded ? 120.0f : 23.0f;

    // Each subtraction stops at zero, so a tiny component gives an empty plot and not a negative
    // one. A compact 300 x 150 component gives a plot of 267 x 100 at (23, 27).
    return { bounds.getX() + left,
             bounds.getY() + top,
             std::max (0.0f, std::max (0.0f, bounds.getWidth() - left) - right),
             std::max (0.0f, std::max (0.0f, bounds.getHeight() - top) - bottom) };
}

// Logarithmic axis from 20 Hz to maxFrequencyHz: with a top of 20000 Hz, 200 Hz lies a third of
// the way across. hz must be above zero, and values beyond the axis land outside the plot.
float EqAnalyzer::xForFrequency (float hz) const
{
    const auto plot = plotBounds();
    return plot.getX() + plot.getWidth() * std::log (hz / 20.0f) / std::log (maxFrequencyHz / 20.0f);
}

// The inverse of xForFrequency(), except that positions outside the plot are held to its ends. A
// plot without width gives 20 Hz.
float EqAnalyzer::frequencyForX (float x) const
{
    const auto plot = plotBounds();
    const auto t = plot.getWidth() > 0.0f ? std::clamp ((x - plot.getX()) / plot.getWidth(), 0.0f, 1.0f) : 0.0f;
    return 20.0f * std::pow (maxFrequencyHz / 20.0f, t);
}

// 0 dB is the middle and plus or minus dbRange the edges: with a range of 12 and a height of 240,
// +6 dB lies 60 pixels above the middle. The result is not clamped.
float EqAnalyzer::yForDb (float db) const
{
    const auto plot = plotBounds();
    return plot.getY() + plot.getHeight() / 2.0f - db * plot.getHeight() / (2.0f * dbRange);
}

// The spectrum has its own scale, fixed from -96 dB at the bottom to +6 dB at the top, so -45 dB
// is halfway up.
float EqAnalyzer::yForLevel (float levelDb) const
{
    const auto plot = plotBounds();
    return plot.getBottom() - std::clamp ((levelDb + 96.0f) / 102.0f, 0.0f, 1.0f) * plot.getHeight();
}

// A filter at zero has no cutoff to show, so it takes its own end of the axis: the bottom for
// filter 0 (high-pass), the top for filter 1 (low-pass).
float EqAnalyzer::filterReferenceHz (int filter) const
{
    const auto hz = filterHz[(size_t) filter];

    if (hz > 0.0f)
        return hz;

    return filter == 0 ? 20.0f : maxFrequencyHz;
}

float EqAnalyzer::filterTabCentre (int filter) const
{
    const auto plot = plotBounds();
    const auto x = xForFrequency (std::min (maxFrequencyHz, filterReferenceHz (filter)));

    // Near the ends the tab leaves its true frequency: a filter at 20 Hz belongs on the left edge,
    // but its tab is centred 64 pixels further in.
    if (x < plot.getX() + 64.0f)
        return plot.getX() + 64.0f;

    return std::min (x, plot.getRight() - 64.0f);
}

juce::Point<float> EqAnalyzer::bandAnchor (int band) const
{
    // The handle sits on the overall response at the band's frequency, not at the band's own gain,
    // so other bands and active filters move it too.
    const auto f = std::min (eqParameters.bands[(size_t) band].frequencyHz, maxFrequencyHz);
    auto level = dsp::MusicalEq::evaluateCombinedResponseDb (eqParameters, sampleRate, f);

    if (! globalBypass)
        level += dsp::InputFilters::evaluateResponseDb (filterHz[0], filterHz[1], slope18, sampleRate, f);

    return { xForFrequency (f), yForDb (level) };
}

std::array<juce::Point<float>, 4> EqAnalyzer::handleCentres() const
{
    const auto plot = plotBounds();
    const auto lo = plot.getPosition() + juce::Point<float> (19.0f, 13.0f);
    // The zero floor keeps hi from falling below lo in a small plot, which std::clamp requires.
    const auto hi = lo + juce::Point<float> (std::max (0.0f, plot.getWidth() - 38.0f),
                                             std::max (0.0f, plot.getHeight() - 26.0f));

    // Handles of bands that sit close together are spread vertically so that each stays
    // grabbable; the first free slot wins, nearest first.
    constexpr float offsets[] = { 0.0f, 28.0f, -28.0f, 56.0f, -56.0f, 84.0f, -84.0f };

    std::array<juce::Point<float>, 4> centres;

    for (int b = 0; b < 4; ++b)
    {
        const auto anchor = bandAnchor (b);
        const juce::Point<float> a { std::clamp (anchor.x, lo.x, hi.x), std::clamp (anchor.y, lo.y, hi.y) };
        // The fallback when no offset below is free: the handle stays at its clamped anchor.
        centres[(size_t) b] = a;

        if (b == 0)
            continue;

        // Bands are placed in index order and earlier ones do not move. If two share an anchor at
        // y = 100, the second fails at 0 and takes 128; if the lower limit is 110, that try is
        // clamped to 110, fails too, and -28 gives 72.
        for (const auto offset : offsets)
        {
            const juce::Point<float> candidate { a.x, std::clamp (a.y + offset, lo.y, hi.y) };

            const bool clear = std::all_of (centres.begin(), centres.begin() + b, [candidate] (auto other)
            {
                // Two handles are clear of each other when they are far enough apart in one
                // direction; they need not be in both.
                return std::abs (candidate.x - other.x) >= 39.0f || std::abs (candidate.y - other.y) >= 26.0f;
            });

            if (clear)
            {
                centres[(size_t) b] = candidate;
                break;
            }
        }
    }

    return centres;
}

//==============================================================================
bool EqAnalyzer::updateParameters()
{
    const auto& state = processor.getValueTreeState();

    const auto mode = std::clamp (readChoice (state, "eq.mode", 0), 0, 2);
    const auto newGlobalBypass = readBool (state, "global.bypass", false);
    const auto eqBypass = readBool (state, "eq.bypass", false);
    const auto hpf = readFloat (state, "input.hpfHz", 0.0f);
    const auto lpf = readFloat (state, "input.lpfHz", 0.0f);
    const auto newSlope18 = readChoice (state, "input.filterSlope", 0) != 0;

    // The comparison has to come before the fields are overwritten below.
    if (! (hpf == filterHz[0]) || ! (lpf == filterHz[1]) || newSlope18 != slope18 || newGlobalBypass != globalBypass)
        responsesDirty = true;

    filterHz = { hpf, lpf };
    slope18 = newSlope18;
    globalBypass = newGlobalBypass;

    filterControls.refresh();

    // Keeps the last cutoff above zero: going from 80 Hz to 0 leaves 80 here.
    for (size_t i = 0; i < 2; ++i)
        if (filterHz[i] > 0.0f)
            recallHz[i] = filterHz[i];

    dsp::MusicalEqParameters next;

    for (size_t b = 0; b < 4; ++b)
    {
        next.bands[b].amountDb = readFloat (state, amountIds[b], 0.0f);
        next.bands[b].frequencyHz = readFloat (state, frequencyIds[b], defaultFrequenciesHz[b]);
        // A shown Q of 1.42 becomes a scale of 2; bands without Q stay at the natural width, 1.
        next.bands[b].qScale = qIds[b] != nullptr ? readFloat (state, qIds[b], naturalQ) / naturalQ : 1.0f;
    }

    next.bypass = eqBypass || newGlobalBypass;
    next.mode = (dsp::MusicalEqMode) mode;

    if (next.mode != eqParameters.mode || next.bypass != eqParameters.bypass)
        responsesDirty = true;

    for (size_t b = 0; b < 4; ++b)
    {
        const auto& n = next.bands[b];
        const auto& o = eqParameters.bands[b];

        if (! dsp::nearlyEqual (n.amountDb, o.amountDb) || ! dsp::nearlyEqual (n.frequencyHz, o.frequencyHz)
            || ! dsp::nearlyEqual (n.qScale, o.qScale))
            responsesDirty = true;
    }

    eqParameters = next;
    currentMode = mode;

    const auto rate = processor.getAnalyzerSampleRate();

    // The top of the frequency axis follows the sample rate, so curves and spectrum both need new
    // positions.
    if (! nearlyEqualDouble (rate, sampleRate))
    {
        sampleRate = rate;
        maxFrequencyHz = maxFrequencyForRate (rate);
        responsesDirty = true;
        spectrumDirty = true;
    }

    // Saved now because rebuildResponses() clears the flag; the timer uses the result to choose
    // between a full and a partial repaint.
    const bool changed = responsesDirty;

    // A bypass switched on during a drag ends the drag and its gesture.
    if ((eqParameters.bypass && dragBand >= 0) || (globalBypass && dragFilter >= 0))
        endInteraction();

    rebuildResponses();
    return changed;
}

void EqAnalyzer::rebuildResponses()
{
    if (! responsesDirty)
        return;

    CurveSettings settings;
    settings.eq = eqParameters;
    settings.hpfHz = filterHz[0];
    settings.lpfHz = filterHz[1];
    settings.slope18 = slope18;
    settings.globalBypass = globalBypass;
    settings.sampleRate = sampleRate;
    settings.maxFrequencyHz = maxFrequencyHz;
    settings.currentMode = currentMode;
    settings.compare = compareCurves;

    const auto peak = computeResponseCurves (settings, curves);

    // While a band is dragged the scale stays put, so the curve moves under the mouse.
    if (dragBand < 0)
        dbRange = dbRangeForPeak (peak);

    responsesDirty = false;
    // Comes last because yForDb() reads the dbRange chosen above.
    rebuildResponsePaths();
}

// Works from the stored dB curves, so a resize can call it without computing the responses again.
void EqAnalyzer::rebuildResponsePaths()
{
    const auto plot = plotBounds();

    for (auto& p : curvePaths)
        p.clear();

    for (auto& p : dashedPaths)
        p.clear();

    // The old paths are already cleared here, so an empty plot keeps no outdated ones.
    if (plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return;

    // One gap fewer than points puts the last point on the right edge.
    const auto step = plot.getWidth() / (float) (curvePointCount - 1);

    for (int m = 0; m < eqCharacterCount; ++m)
    {
        // Without compare only the current mode gets a path; with it, the others are added as
        // dashed lines.
        if (m != currentMode && ! compareCurves)
            continue;

        auto& path = curvePaths[(size_t) m];
        const auto& curve = curves[(size_t) m];
        path.preallocateSpace (3 * curvePointCount);
        path.startNewSubPath (plot.getX(), yForDb (curve[0]));

        for (int i = 1; i < curvePointCount; ++i)
            path.lineTo (plot.getX() + (float) i * step, yForDb (curve[(size_t) i]));

        if (m != currentMode)
        {
            const float dashes[] = { 5.0f, 4.0f };
            juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                .createDashedStroke (dashedPaths[(size_t) m], path, dashes, 2, {}, 1.0f);
        }
    }
}

//==============================================================================
void EqAnalyzer::timerCallback()
{
    // This can stop the timer and end a gesture, so the rest of the tick depends on its outcome.
    updateCaptureState();

    if (! capturing)
        return;

    // A burst of wheel steps is one undo step while the gaps stay within 240 ms.
    if (gestureBand >= 0 && gestureIsQ && nowMs() - lastWheelMs > 240.0)
        endGesture();

    const bool curvesChanged = updateParameters();
    bool spectrumChanged = false;

    const auto generation = processor.getAnalyzerPrepareGeneration();

    // A new prepare makes the old levels meaningless, so the display restarts instead of blending
    // into them.
    if (generation != lastPrepareGeneration)
    {
        lastPrepareGeneration = generation;
        spectrum.resetLevels();
        spectrumDirty = true;
        spectrumChanged = true;
    }

    const auto enableState = (uint32_t) processor.getAnalyzerEnableState();
    bool accepted = false;

    // Skipped frames count towards the limit as well.
    for (int i = 0; i < maxFramesPerTick; ++i)
    {
        if (! processor.popAnalyzerFrame (poppedFrame))
            break;

        // Frames made before a prepare or before the latest capture switch are stale.
        if (poppedFrame.prepareGeneration != generation || poppedFrame.enableState != enableState)
            continue;

        // A current frame counts even if processFrame() reports no change, because its arrival
        // alone holds off the fall below.
        accepted = true;

        if (spectrum.processFrame (poppedFrame))
        {
            spectrumDirty = true;
            spectrumChanged = true;
        }
    }

    const auto now = nowMs();
    const auto dt = now - lastTickMs;
    // Updated on ticks without a fall too, so that the first falling step covers one tick and not
    // the whole time since the last frame.
    lastTickMs = now;

    if (accepted)
    {
        lastFrameMs = now;
    }
    else if (now - lastFrameMs > 3.0 * SLVX4820AudioProcessor::AnalyzerFrame::hopLength * 1000.0 / sampleRate)
    {
        // No frames for more than three hops (transport stopped): let the display fall.
        const auto seconds = std::clamp (dt / 1000.0, 0.0, 0.2);
        // A normal tick of 33 ms lowers the levels by about 1.2 dB; after a stall the clamp limits
        // the step to 7 dB.
        const auto drop = (float) (fallDbPerSecond * seconds);
        bool anyAboveFloor = false;

        for (auto& level : spectrum.smoothedDb)
        {
            // Tested before the drop, so the step that reaches the floor is still painted, while a
            // display already at rest causes no more repaints.
            anyAboveFloor = anyAboveFloor || level > OutputSpectrum::floorDb;
            level = std::max (level - drop, OutputSpectrum::floorDb);
        }

        if (anyAboveFloor)
        {
            spectrumDirty = true;
            spectrumChanged = true;
        }
    }

    // A spectrum that moved on its own changes only the plot; the parents under this
    // (transformed) component repaint with it, so the area is kept small.
    if (curvesChanged)
        repaint();
    else if (spectrumChanged)
        repaint (plotBounds().getSmallestIntegerContainer().expanded (1));
}

void EqAnalyzer::updateCaptureState()
{
    const bool showing = getParentComponent() != nullptr && isShowing();

    // The timer and several component callbacks all lead here, so only a real change may switch
    // the capture and reset the levels.
    if (showing == capturing)
        return;

    capturing = showing;
    processor.setAnalyzerEnabled (showing);
    spectrum.resetLevels();
    spectrumDirty = true;
    // Gives a new capture a full three hops to deliver before the levels start to fall.
    lastFrameMs = nowMs();

    if (showing)
    {
        startTimerHz (30);
        repaint();
    }
    else
    {
        stopTimer();
        endInteraction();
        closeFrequencyEditors();
    }
}

void EqAnalyzer::stopObservingParents()
{
    for (auto& ancestor : watchedAncestors)
        if (auto* c = ancestor.getComponent())
            c->removeComponentListener (this);

    watchedAncestors.clear();
}

// Whether this component is showing depends on the whole chain above it, so it listens to all its
// ancestors. The old registrations go first, so that none is left on a former ancestor.
void EqAnalyzer::observeParents()
{
    stopObservingParents();

    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        c->addComponentListener (this);
        watchedAncestors.emplace_back (c);
    }
}

void EqAnalyzer::parentHierarchyChanged()
{
    observeParents();
    updateCaptureState();
}

void EqAnalyzer::componentParentHierarchyChanged (juce::Component&)
{
    observeParents();
    updateCaptureState();
}

void EqAnalyzer::visibilityChanged()
{
    updateCaptureState();
}

void EqAnalyzer::componentVisibilityChanged (juce::Component&)
{
    updateCaptureState();
}

void EqAnalyzer::componentBeingDeleted (juce::Component& component)
{
    // The ancestor's listener list goes with it, so dropping the entry is enough.
    watchedAncestors.erase (std::remove_if (watchedAncestors.begin(), watchedAncestors.end(),
                                            [&component] (const auto& p) { return p.getComponent() == &component; }),
                            watchedAncestors.end());
}

//==============================================================================
void EqAnalyzer::endInteraction()
{
    endGesture();

    if (dragBand >= 0 || dragFilter >= 0)
    {
        // Cleared before the rebuild, which leaves dbRange alone while dragBand is set.
        dragBand = -1;
        dragFilter = -1;
        // The scale was frozen during a band drag.
        responsesDirty = true;
        rebuildResponses();
    }
}

void EqAnalyzer::closeFrequencyEditors()
{
    filterControls.discardTypedFrequencies();
}

void EqAnalyzer::resized()
{
    endInteraction();
    closeFrequencyEditors();
    // The width leaves 45 pixels on the left and 48 on the right, as the expanded plot does: 707
    // of 800. The row ends 2 pixels above the bottom edge.
    filterControls.setBounds (45, getHeight() - 46, std::max (0, getWidth() - 93), 44);
    spectrumDirty = true;
    rebuildResponsePaths();
}

void EqAnalyzer::setExpanded (bool shouldBeExpanded)
{
    // Ends the drag while the old margins still apply, since the switch moves the plot under the
    // mouse.
    endInteraction();
    closeFrequencyEditors();

    expanded = shouldBeExpanded;
    filterControls.setVisible (expanded);

    setTooltip (expanded ? expandedTooltip : compactTooltip);
    setMouseCursor (expanded ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);

    // The hover state refers to the old layout and would point at the wrong place.
    hoverPosition = {};
    hoverBand = hoverFilter = -1;
    spectrumDirty = true;
    rebuildResponsePaths();
    repaint();
}

bool EqAnalyzer::keyPressed (const juce::KeyPress&)
{
    // Leaves the key unhandled, so that it can travel on to the parents.
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> EqAnalyzer::createAccessibilityHandler()
{
    // The press action may be called later than this component lives; the safe pointer then reads
    // null and nothing happens.
    juce::Component::SafePointer<EqAnalyzer> safeThis (this);

    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [safeThis]
        {
            if (auto* analyzer = safeThis.getComponent())
                if (! analyzer->expanded && analyzer->onClick)
                    analyzer->onClick();
        }));
}

} // namespace slvx4820::ui
