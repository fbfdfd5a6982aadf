/*
 * Builds the editor's one canvas component, paints its static art, and turns mouse events from its
 * child controls into value bubbles and hover hints. The timer follows visibility: construction
 * and every later change in this component or its ancestors end in applyTimerRule(), which starts
 * the tick while the canvas shows, or stops it and ends gestures and dialogs. The hintTexts map
 * holds the help texts and is also the list of controls listened to, so teardown walks it before
 * clearing it. Teardown first ends whatever is in progress, then cuts listeners and callbacks, and
 * destroys the parameter attachments while their controls still exist.
 */
#include "ui/canvas/Canvas.h"

#include "ui/canvas/CanvasLayout.h"
#include "ui/style/Palette.h"

#include <algorithm>

namespace slvx4820::ui::detail
{

namespace
{

constexpr int timerHz = 60;

/** The arrow between two signal-order chips, drawn as a path: the panel's typeface has no
    glyph for it. */
void drawOrderArrow (juce::Graphics& g, juce::Rectangle<float> area)
{
    constexpr float width = 6.0f;
    constexpr float height = 7.0f;
    const auto centre = area.getCentre();

    juce::Path arrow;
    // The triangle points right and is centred in the area. For the first arrow between the chips,
    // area (118, 10, 18, 32) has its centre at (127, 26), so the base runs from y 22.5 to 29.5 at
    // x 124 and the tip is at x 130.
    arrow.addTriangle (centre.x - width * 0.5f, centre.y - height * 0.5f,
                       centre.x - width * 0.5f, centre.y + height * 0.5f,
                       centre.x + width * 0.5f, centre.y);
    g.fillPath (arrow);
}

} // namespace

//==============================================================================
Canvas::Canvas (SLVX4820AudioProcessor& processorToUse, std::function<void (int)> applyScalePercentToUse)
    : processor (processorToUse),
      apvts (processorToUse.getValueTreeState()),
      applyScalePercent (std::move (applyScalePercentToUse)),
      panelImage (images->get ("panel_3d_png"))
{
    // An opaque component promises JUCE that paint() covers all of its bounds, because nothing
    // behind it is drawn. The background layer provides that with its own ground colour wherever
    // the art leaves gaps.
    setOpaque (true);
    bubble.setName ("Knob value");
    grStepLamps.lampsOnly = true;
    grStepLamps.repaint();

    buildKnobs();
    buildSwitchesAndButtons();
    buildHeader();

    // JUCE stacks children in the order they are added, so the meters lie over the children
    // already added.
    for (auto* meter : std::initializer_list<juce::Component*> { &grNeedle, &grStepLamps, &gateKeyMeter, &levelBars,
                                                                 &eqAnalyzer, &inputClipLamp, &outputClipLamp })
        addAndMakeVisible (meter);

    inputClipLamp.setName ("Input peak; click to clear");
    outputClipLamp.setName ("Output peak; click to clear");

    // Added without being made visible: the bubble stays hidden until a knob value or a hint needs
    // it.
    addChildComponent (bubble);

    buildEqWorkspace();

    // Must run before the loop below, which takes the controls to listen to from this map.
    fillHintTexts();

    // The two combo boxes are listened to with their children: the label JUCE puts in a box
    // covers most of it and takes the mouse. A listener is registered once, so the size box
    // must not be added without its children first.
    for (auto& [component, text] : hintTexts)
        if (component != &sizeBox)
            component->addMouseListener (this, false);

    // Undo, Redo and the preset box have no entry in hintTexts, so they are registered here by
    // hand and removed by hand in the destructor. The size box does have an entry, so the
    // destructor's loop over the map covers it.
    undoButton.addMouseListener (this, false);
    redoButton.addMouseListener (this, false);
    presetBox.addMouseListener (this, true);
    sizeBox.addMouseListener (this, true);

    // Setting the size calls resized(), which lays out the children, so it comes after all of them
    // have been built.
    setSize (layout3d::canvasWidth, layout3d::canvasHeight);
    // The canvas has no parent or window yet, so this takes the hidden branch. The timer starts
    // later, from the hierarchy and visibility callbacks.
    applyTimerRule();
}

Canvas::~Canvas()
{
    // Goes first, while the knobs and their parameter attachments still exist.
    finishKnobInteractions();
    stopTimer();
    // Open dialogs use the canvas's lookAndFeel member, so they have to go before it does.
    dismissPresetDialogs();

    // The ancestors hold a plain pointer to this listener and may outlive the canvas.
    stopWatchingAncestors();

    presetBox.hidePopup();
    sizeBox.hidePopup();

    clearCallbacksIntoCanvas();

    bubbleKnob = nullptr;
    bubble.setVisible (false);

    for (auto& [id, knob] : knobs)
        knob->removeMouseListener (this);

    for (auto& [component, text] : hintTexts)
        component->removeMouseListener (this);

    undoButton.removeMouseListener (this);
    redoButton.removeMouseListener (this);
    presetBox.removeMouseListener (this);
    // Cleared only after the loop above has used it to unregister. Cleared earlier, the controls
    // would keep a pointer to this listener.
    hintTexts.clear();

    for (auto* button : std::initializer_list<juce::Button*> {
             &gateInToggle, &eqInToggle, &compInToggle, &extScToggle, &preEqToggle, &keyListenToggle, &bypassToggle,
             &polarityToggle, &autoReleaseToggle, &undoButton, &redoButton, &copyButton, &previousPresetButton, &nextPresetButton })
        button->onClick = nullptr;

    for (auto* segmentSwitch : { &gateModeSwitch, &compModeSwitch, &slopeSwitch, &eqModeSwitch, &abSwitch })
        segmentSwitch->onChange = nullptr;

    inputClipLamp.onClick = nullptr;
    outputClipLamp.onClick = nullptr;

    // Attachments go before the controls they drive, newest first.
    preEqAttachment.reset();
    compModeAttachment.reset();

    // Removing from the back fixes the order as newest first; a vector's clear() does not promise
    // any order of destruction.
    while (! switchBindings.empty())
        switchBindings.pop_back();

    while (! toggleBindings.empty())
        toggleBindings.pop_back();

    while (! sharedKnobAttachments.empty())
        sharedKnobAttachments.pop_back();

    while (! knobAttachments.empty())
        knobAttachments.pop_back();

    presetBox.setLookAndFeel (nullptr);
    sizeBox.setLookAndFeel (nullptr);
}

void Canvas::clearCallbacksIntoCanvas()
{
    // The handlers of these children capture the canvas, and the children are destroyed only after
    // the destructor's body, so the handlers are emptied before then. applyScalePercent points the
    // other way, out of the canvas; applySizeBoxChoice() tests it for null before calling it.
    presetBox.onChange = nullptr;
    presetBox.beforePopup = nullptr;
    sizeBox.onChange = nullptr;
    applyScalePercent = nullptr;
    eqAnalyzer.onClick = nullptr;
    eqWorkspace.onBack = nullptr;
    eqWorkspace.onModeSelected = nullptr;
    eqWorkspace.onCompareChanged = nullptr;
}

//==============================================================================
void Canvas::fillHintTexts()
{
    // The keys are plain pointers to member controls, so the map owns nothing. Adding an entry
    // here gives a control its hint and also, through the constructor's loop, its mouse listener.
    hintTexts = {
        { &gateModeSwitch, "Expander (gentle) or hard gate" },
        { &gateInToggle, "Gate / expander on" },
        { &compModeSwitch, "Compressor character" },
        { &compInToggle, "Compressor on" },
        { &extScToggle, "Key from the sidechain input" },
        { &preEqToggle, "Compressor before the EQ" },
        { &autoReleaseToggle, "Program-dependent release (VCA only)" },
        { &eqInToggle, "EQ on" },
        { &eqModeSwitch, "EQ character" },
        { &polarityToggle, "Invert polarity" },
        { &slopeSwitch, "Filter slope per octave" },
        { &keyListenToggle, "Monitor the compressor key signal" },
        { &bypassToggle, "Bypass the whole strip" },
        { &abSwitch, "Switch between two settings" },
        { &copyButton, "Copy current settings to the other slot" },
        { &previousPresetButton, "Previous preset" },
        { &nextPresetButton, "Next preset" },
        { &sizeBox, "Window size" },
    };
}

//==============================================================================
// Showing and hiding

void Canvas::applyTimerRule()
{
    if (isShowing())
    {
        // Starting a running timer again would restart its interval, so repeated callbacks leave
        // it alone.
        if (! isTimerRunning())
            startTimerHz (timerHz);

        return;
    }

    // Nothing may stay half-done while the window is hidden: no open host gesture, no dialog.
    finishKnobInteractions();
    stopTimer();
    dismissPresetDialogs();
}

void Canvas::visibilityChanged()
{
    applyTimerRule();
}

void Canvas::parentHierarchyChanged()
{
    // The chain of parents may be a different one now, so the list is rebuilt before visibility is
    // judged.
    watchAncestors();
    applyTimerRule();
}

void Canvas::watchAncestors()
{
    // JUCE reports a visibility change only to the component whose own flag changed. A hidden
    // ancestor also stops the canvas from showing, hence a listener on each of them. Dropping the
    // old registrations first keeps the list in step with the current chain.
    stopWatchingAncestors();

    for (auto* ancestor = getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
    {
        ancestor->addComponentListener (this);
        watchedAncestors.emplace_back (ancestor);
    }
}

void Canvas::stopWatchingAncestors()
{
    // The safe pointer of an ancestor that has been deleted reads as null, and there is nothing
    // left to unregister from.
    for (auto& ancestor : watchedAncestors)
        if (auto* component = ancestor.getComponent())
            component->removeComponentListener (this);

    watchedAncestors.clear();
}

void Canvas::componentVisibilityChanged (juce::Component&)
{
    applyTimerRule();
}

void Canvas::componentParentHierarchyChanged (juce::Component&)
{
    watchAncestors();
    applyTimerRule();
}

void Canvas::componentBeingDeleted (juce::Component& component)
{
    // The dying component is only compared by address. Its listener list goes with it, so dropping
    // the entry is enough.
    stopTimer();

    watchedAncestors.erase (std::remove_if (watchedAncestors.begin(), watchedAncestors.end(),
                                            [&component] (const juce::Component::SafePointer<juce::Component>& ancestor)
                                            { return ancestor.getComponent() == &component; }),
                            watchedAncestors.end());
}

//==============================================================================
// Painting

void Canvas::paint (juce::Graphics& g)
{
    // The lambda draws only what never changes, so the layer can reuse its result. The chips
    // depend on a parameter and are therefore painted on top at each repaint.
    backgroundLayer.draw (g, getLocalBounds(), [this] (juce::Graphics& art)
    {
        paintHeaderStrip (art);
        paintPanel (art);
    });

    paintSignalOrderChips (g);
}

void Canvas::paintHeaderStrip (juce::Graphics& g)
{
    constexpr auto width = static_cast<float> (layout3d::canvasWidth);
    constexpr auto height = static_cast<float> (layout3d::headerHeight);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1c1au), 0.0f, 0.0f,
                                             juce::Colour (0xff30261eu), 0.0f, height, false));
    g.fillRect (0.0f, 0.0f, width, height);

    g.setColour (juce::Colour (0xff826140u).withAlpha (0.7f));
    g.fillRect (0.0f, height - 1.0f, width, 1.0f);
}

void Canvas::paintPanel (juce::Graphics& g)
{
    const auto area = layout3d::panelArea.toRectangle();

    juce::Graphics::ScopedSaveState saved (g);
    // Clipped before the transform is added, so the limit is the panel area in canvas units,
    // wherever the transform moves the art.
    g.reduceClipRegion (area);
    g.addTransform (layout3d::panelTransform());
    // JUCE draws images with the context's current opacity, and the header strip has just left a
    // colour at 0.7 alpha.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Source and target have the same width and height, so the transform alone scales the art.
    // Without a valid image the layer's ground shows.
    if (panelImage.isValid())
        g.drawImage (panelImage, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     layout3d::panelSourceX, layout3d::panelSourceY, area.getWidth(), area.getHeight());
}

void Canvas::paintSignalOrderChips (juce::Graphics& g)
{
    constexpr float chipWidth = 62.0f;
    constexpr float arrowWidth = 18.0f;

    // The pointer is null for an unknown parameter id, in which case the chips show the EQ first.
    // Otherwise 0.5 splits the switch's two values: 1.0 gives GATE, COMP, EQ.
    const auto* preEq = apvts.getRawParameterValue ("comp.preEq");
    const auto compFirst = preEq != nullptr && preEq->load() >= 0.5f;

    const char* const compFirstOrder[] { "GATE", "COMP", "EQ" };
    const char* const eqFirstOrder[] { "GATE", "EQ", "COMP" };
    const auto& labels = compFirst ? compFirstOrder : eqFirstOrder;

    g.setFont (fonts.get (13.0f, true));

    // Left edge of the row. The chips span 56 to 118, 136 to 198 and 216 to 278, with an 18 wide
    // arrow in each of the two gaps.
    auto x = 56.0f;

    for (size_t i = 0; i < 3; ++i)
    {
        g.setColour (juce::Colour (0xff26221cu));
        g.fillRoundedRectangle (x, 14.0f, chipWidth, 24.0f, 4.0f);

        g.setColour (ui::palette::cream.withAlpha (0.9f));
        g.drawText (labels[i], juce::Rectangle<float> (x, 10.0f, chipWidth, 32.0f), juce::Justification::centred, true);
        x += chipWidth;

        if (i + 1 < 3)
        {
            g.setColour (ui::palette::lampAmber);
            drawOrderArrow (g, { x, 10.0f, arrowWidth, 32.0f });
            x += arrowWidth;
        }
    }
}

//==============================================================================
// Mouse events of the knobs and hinted controls

juce::Component* Canvas::hintTargetFor (juce::Component* source)
{
    // A combo box's own parts (its label) count as the box.
    for (auto* box : { &presetBox, &sizeBox })
        if (source == box || box->isParentOf (source))
            return box;

    // Any other component stands for itself, and null comes back as null.
    return source;
}

bool Canvas::showsOwnHintFor (juce::Component& component)
{
    auto* target = hintTargetFor (&component);

    // The same test as in mouseEnter(): three controls are named because they are not in
    // hintTexts.
    if (target == &presetBox || target == &undoButton || target == &redoButton || hintTexts.count (target) > 0)
        return true;

    return std::any_of (knobs.begin(), knobs.end(), [target] (const auto& entry) { return entry.second.get() == target; });
}

void Canvas::hideShowingHint()
{
    // Knob values and hints share one bubble. Without this test, a press on a knob would take away
    // a value bubble that is no hint.
    if (! hoverHint.showing)
        return;

    hoverHint.showing = false;
    bubble.setVisible (false);
}

void Canvas::mouseEnter (const juce::MouseEvent& e)
{
    // The canvas is a listener here, so the original component tells which control, or which part
    // of a box, the mouse is on.
    auto* source = e.originalComponent;

    if (auto* knob = dynamic_cast<FilmstripKnob*> (source))
    {
        showBubbleFor (knob, false);
        return;
    }

    auto* target = hintTargetFor (source);
    const auto hasHint = target == &presetBox || target == &undoButton || target == &redoButton || hintTexts.count (target) > 0;

    if (! hasHint)
        return;

    // Only the start of the hover is noted; the timer tick shows the hint once it is due. Moving
    // between a box and its label restarts the wait, since both map to the same target.
    hoverHint.component = target;
    hoverHint.startTime = juce::Time::getMillisecondCounter();
}

void Canvas::mouseExit (const juce::MouseEvent& e)
{
    auto* source = e.originalComponent;

    // Leaving a knob whose bubble is held by a press lets the bubble go a little later.
    if (source != nullptr && source == bubbleKnob && bubbleCountdown == 0)
        bubbleCountdown = 12;

    // Leaving some other control does not disturb the hint being waited for or shown.
    if (hoverHint.component != nullptr && hintTargetFor (source) == hoverHint.component)
    {
        hoverHint.component = nullptr;
        hoverHint.startTime = 0;
        hideShowingHint();
    }
}

void Canvas::mouseDown (const juce::MouseEvent& e)
{
    // The hint goes first: hidden afterwards, it would take the newly shown value bubble with it.
    hideShowingHint();
    showBubbleFor (e.originalComponent, true);
}

void Canvas::mouseDrag (const juce::MouseEvent& e)
{
    showBubbleFor (e.originalComponent, true);
}

} // namespace slvx4820::ui::detail
