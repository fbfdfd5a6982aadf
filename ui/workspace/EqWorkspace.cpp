/*
 * Builds the large EQ panel, with ten band knobs, a mode switch and three buttons, and ties it to
 * the processor's parameters. Knobs write through slider attachments and the EQ In button through
 * its own attachment, while mode, back and compare go out through callbacks to the owner.
 * Parameter changes come back through the attachments and update the controls. The layout uses
 * fixed panel coordinates, and one shared transform scales art, texts, children and repaint areas
 * alike. Teardown order matters: drags end first, then callbacks are cleared, then attachments go.
 */
#include "ui/workspace/EqWorkspace.h"

#include "plugin/PluginProcessor.h"
#include "ui/workspace/FrequencyText.h"

namespace slvx4820::ui
{
namespace
{

// One band knob. The row's index is also its index in knobs and knobAttachments.
struct BandKnobRow
{
    const char* parameterId;
    const char* title;
    // Besides naming the knob's kind, this text selects the number format in getTextFromValue,
    // where "Q" and "Gain" are compared literally.
    const char* label;
    const char* filmstrip; // the image of the strip's knob for the same parameter
    juce::Rectangle<int> bounds;
};

// The order must agree with EqWorkspace::knobCentres, which valueBoxOfKnob reads with the same
// index. Bounds are panel coordinates before scaling.
const std::array<BandKnobRow, 10> bandKnobRows { {
    { "eq.foundation.amountDb", "LF gain", "Gain", "knob_eq_foundation_amount_db_png", { 213, 586, 66, 66 } },
    { "eq.foundation.frequency", "LF frequency", "Frequency", "knob_eq_foundation_frequency_png", { 328, 594, 50, 50 } },
    { "eq.body.amountDb", "LMF gain", "Gain", "knob_eq_body_amount_db_png", { 455, 586, 66, 66 } },
    { "eq.body.frequency", "LMF frequency", "Frequency", "knob_eq_body_frequency_png", { 541, 594, 50, 50 } },
    { "eq.body.q", "LMF Q", "Q", "knob_eq_body_q_png", { 619, 594, 50, 50 } },
    { "eq.focus.amountDb", "HMF gain", "Gain", "knob_eq_focus_amount_db_png", { 711, 586, 66, 66 } },
    { "eq.focus.frequency", "HMF frequency", "Frequency", "knob_eq_focus_frequency_png", { 797, 594, 50, 50 } },
    { "eq.focus.q", "HMF Q", "Q", "knob_eq_focus_q_png", { 875, 594, 50, 50 } },
    { "eq.air.amountDb", "HF gain", "Gain", "knob_eq_air_amount_db_png", { 989, 586, 66, 66 } },
    { "eq.air.frequency", "HF frequency", "Frequency", "knob_eq_air_frequency_png", { 1104, 594, 50, 50 } },
} };

const std::array<const char*, 3> modeLabels { "Noble", "Console", "Pure" };

const std::array<const char*, 3> modeDescriptions {
    "Broad curves\nwith gentle interaction",
    "Bell width tightens\nwith stronger gain",
    "Direct shelves\nand independent bells",
};

const juce::Colour inkColour { 0xff302b25u };
const juce::Rectangle<int> descriptionBox { 1253, 381, 176, 63 };

juce::Rectangle<int> valueBoxOfKnob (size_t index)
{
    // The box reaches from 40 left of the knob's centre to 32 right of it: a centre at 246 gives
    // 206 to 278.
    return { EqWorkspace::knobCentres[index] - 40, 664, 72, 25 };
}

// The panel art is drawn at twice the panel's resolution; this is the part that fills the workspace.
const juce::Rectangle<int> panelArtSource { 8, 80, 3168, 1576 };

juce::StringArray modeLabelArray()
{
    return { modeLabels[0], modeLabels[1], modeLabels[2] };
}

void giveButtonArt (StencilToggle& button, const EqWorkspace::ImageGetter& getImage, const juce::String& shortName)
{
    const auto name = [&] (const char* state) { return "eq_workspace_" + shortName + "_" + state; };
    // Builds names such as "eq_workspace_back_off_png". The character pointer belongs to a
    // temporary string that dies after the call, so the getter must not keep it.
    auto off = getImage (name ("off_png").toRawUTF8());
    auto on = getImage (name ("on_png").toRawUTF8());
    auto pressed = getImage (name ("pressed_png").toRawUTF8());
    button.setPhysicalArt (off, on, pressed);
}

} // namespace

//==============================================================================
EqWorkspace::BandKnob::BandKnob (juce::RangedAudioParameter& parameterToShow, juce::Image filmstrip, juce::String labelOfKnob)
    : FilmstripKnob (std::move (filmstrip), layout3d::knobSourceFrames,
                     std::vector<int> (layout3d::knobFrameMap.begin(), layout3d::knobFrameMap.end())),
      parameter (parameterToShow),
      label (std::move (labelOfKnob))
{
    setScrollWheelEnabled (false);
    // The slider works in plain units, so the normalised default is converted first. The modifier
    // makes an alt-click reset the knob as well.
    setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()), juce::ModifierKeys::altModifier);
}

EqWorkspace::BandKnob::~BandKnob() = default;

juce::String EqWorkspace::BandKnob::getTextFromValue (double plainValue)
{
    // The parameter expects a normalised value, hence the conversion. This text remains for the
    // frequency knobs and is replaced below for Q and gain.
    auto text = parameter.getText (parameter.convertTo0to1 (static_cast<float> (plainValue)), 64);

    if (label == "Q")
    {
        text = formatFixedDecimals (plainValue, 2);
    }
    else if (label == "Gain")
    {
        // Gains that round to nothing show unsigned, so a flat band never reads "+0.0".
        const double gainDb = std::abs (plainValue) < 0.025 ? 0.0 : plainValue;
        text = (gainDb > 0.0 ? "+" : "") + formatFixedDecimals (gainDb, 1);
    }

    const auto unit = parameter.getLabel();

    // The parameter's own text may already carry the unit. With "Hz", the text "80" becomes "80
    // Hz" while "1.2 kHz" stays as it is.
    if (unit.isNotEmpty() && ! text.containsIgnoreCase (unit))
        text << " " << unit;

    return text;
}

//==============================================================================
EqWorkspace::EqWorkspace (SLVX4820AudioProcessor& processorToEdit, const VintageFonts& fontsToUse, ImageGetter getImage)
    : processor (processorToEdit),
      fonts (fontsToUse),
      panelImage (getImage ("eq_workspace_panel_png")),
      modeSwitch (modeLabelArray(), &fonts),
      backButton ("Back to strip", false, &fonts),
      compareButton ("Compare curves", true, &fonts),
      eqInButton ("EQ In", true, &fonts)
{
    // Given in panel coordinates, so it must be applied after the workspace transform. Its left
    // edge at 137.2 then lands at 792 - 654.8 * 1.055, about 101.2.
    panelClip.addRectangle (juce::Rectangle<float>::leftTopRightBottom (137.20088f, 62.746536f, 1446.7991f, 725.2535f));

    setName ("Expanded EQ workspace");
    setOpaque (false);

    modeSwitch.setName ("Expanded EQ character");
    modeSwitch.setAccessibilityLabels (modeLabelArray());
    modeSwitch.vertical = true;
    // One image per mode label; with another number the switch would draw its vector form.
    modeSwitch.setPhysicalArt ({ getImage ("eq_workspace_mode_0_png"),
                                 getImage ("eq_workspace_mode_1_png"),
                                 getImage ("eq_workspace_mode_2_png") });

    giveButtonArt (backButton, getImage, "back");
    giveButtonArt (compareButton, getImage, "compare");
    giveButtonArt (eqInButton, getImage, "in");

    backButton.setName ("Back to strip");
    // StencilToggle turns toggling on in its constructor. Going back is a plain action, so it is
    // turned off again here.
    backButton.setClickingTogglesState (false);
    compareButton.setName ("Compare EQ curves");
    eqInButton.setName ("Expanded EQ enabled");

    // The casts give the list a single element type, which the loop needs to deduce it.
    for (juce::Component* child : { static_cast<juce::Component*> (&modeSwitch), static_cast<juce::Component*> (&backButton),
                                    static_cast<juce::Component*> (&compareButton), static_cast<juce::Component*> (&eqInButton) })
        addAndMakeVisible (child);

    backButton.onClick = [this]
    {
        if (onBack != nullptr)
            onBack();
    };

    compareButton.onClick = [this]
    {
        if (onCompareChanged != nullptr)
            onCompareChanged (compareButton.getToggleState());
    };

    // The switch does not write the mode parameter here. The owner gets the index, and the
    // parameter's value comes back through showMode.
    modeSwitch.onChange = [this] (int index)
    {
        if (onModeSelected != nullptr)
            onModeSelected (index);
    };

    auto& tree = processor.getValueTreeState();

    // An unknown parameter ID gives null; the attachment then stays empty and later uses check for
    // that.
    if (auto* mode = tree.getParameter ("eq.mode"))
        modeAttachment = std::make_unique<juce::ParameterAttachment> (*mode, [this] (float value) { showMode (value); }, nullptr);

    if (auto* bypass = tree.getParameter ("eq.bypass"))
        bypassAttachment = std::make_unique<juce::ParameterAttachment> (
            *bypass,
            [this] (float value) { eqInButton.setToggleState (value < 0.5f, juce::dontSendNotification); },
            nullptr);

    eqInButton.onClick = [this]
    {
        if (bypassAttachment == nullptr)
            return;

        // The transaction is opened before the value changes, so that the change falls into it.
        // The button has already toggled by now: switched on, it writes 0.
        processor.beginUndoTransaction ("EQ on / off");
        bypassAttachment->setValueAsCompleteGesture (eqInButton.getToggleState() ? 0.0f : 1.0f);
    };

    // The attachments report later changes only, so the controls are brought to the current values
    // once here.
    if (modeAttachment != nullptr)
        modeAttachment->sendInitialUpdate();

    if (bypassAttachment != nullptr)
        bypassAttachment->sendInitialUpdate();

    buildKnobs (getImage);
}

EqWorkspace::~EqWorkspace()
{
    // Drags are ended while callbacks and attachments still exist, so the end of a gesture can
    // still reach the parameter.
    finishInteractions();

    onBack = nullptr;
    onModeSelected = nullptr;
    onCompareChanged = nullptr;
    modeSwitch.onChange = nullptr;

    for (auto* button : { &backButton, &compareButton, &eqInButton })
        button->onClick = nullptr;

    for (auto& knob : knobs)
    {
        if (knob != nullptr)
        {
            knob->onDragStart = nullptr;
            knob->onValueChange = nullptr;
        }
    }

    // The attachments listen to the knobs and parameters: they go before anything they watch.
    for (auto& attachment : knobAttachments)
        attachment.reset();

    bypassAttachment.reset();
    modeAttachment.reset();
}

void EqWorkspace::buildKnobs (const ImageGetter& getImage)
{
    auto& tree = processor.getValueTreeState();

    for (size_t i = 0; i < bandKnobRows.size(); ++i)
    {
        const auto& row = bandKnobRows[i];
        auto* parameter = tree.getParameter (row.parameterId);

        // The slot stays null, which is why the loops over knobs test each pointer.
        if (parameter == nullptr)
            continue;

        auto knob = std::make_unique<BandKnob> (*parameter, getImage (row.filmstrip), row.label);
        const juce::String title (row.title);

        knob->setName ("Expanded " + title);
        knob->setTitle (title);
        knob->setDescription ("Drag vertically to adjust; Shift for fine adjustment; double-click to reset.");
        // Each drag opens its own undo transaction, named after the knob.
        knob->onDragStart = [this, title] { processor.beginUndoTransaction ("EQ " + title); };
        // The value text is painted by the workspace, not by the knob, so a change has to repaint
        // that box.
        knob->onValueChange = [this, i] { repaintPanelArea (valueBoxOfKnob (i)); };
        addAndMakeVisible (*knob);

        // The attachment refers to the knob object itself, which stays where it is when the owning
        // pointer is moved into the array.
        knobAttachments[i] = std::make_unique<juce::SliderParameterAttachment> (*parameter, *knob, nullptr);
        knobs[i] = std::move (knob);
    }
}

//==============================================================================
juce::AffineTransform EqWorkspace::workspaceTransform() noexcept
{
    // Scales about (792, 394), half of 1584 by 788, which is the art section at half its pixel
    // size. That point stays put, while x 1278 moves to 792 + 486 * 1.055 = 1304.73.
    return juce::AffineTransform::scale (1.055f, 1.055f, 792.0f, 394.0f);
}

void EqWorkspace::finishInteractions()
{
    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->finishDrag();
}

void EqWorkspace::repaintPanelArea (juce::Rectangle<int> panelArea)
{
    // Rounded outwards so that partly covered edge pixels are repainted too: the description box
    // from x 1253 to 1429 becomes 1278.36 to 1464.04 and so 1278 to 1465.
    repaint (panelArea.toFloat().transformedBy (workspaceTransform()).getSmallestIntegerContainer());
}

void EqWorkspace::showMode (float modeValue)
{
    // Keeps the index valid for the three mode descriptions, whatever float arrives.
    currentMode = juce::jlimit (0, 2, juce::roundToInt (modeValue));
    // Silent, because the parameter has already changed; notifying would send the mode to the
    // owner again.
    modeSwitch.setSelectedIndex (currentMode, juce::dontSendNotification);
    repaintPanelArea (descriptionBox);
}

void EqWorkspace::visibilityChanged()
{
    // Hiding the workspace in the middle of a drag ends that drag at once.
    if (! isShowing())
        finishInteractions();
}

//==============================================================================
void EqWorkspace::paint (juce::Graphics& g)
{
    // Has to come before the transform below, since paintPanelArt adds the same one itself and the
    // art would be scaled twice.
    panelLayer.draw (g, getLocalBounds(), [this] (juce::Graphics& art) { paintPanelArt (art); });

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (workspaceTransform());
    g.reduceClipRegion (panelClip);

    g.setColour (inkColour);
    g.setFont (fonts.get (16.0f, true));

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto box = valueBoxOfKnob (i);

        // While a knob moves, often only its own box needs repainting, so the texts outside the
        // clip are neither formatted nor drawn.
        if (knobs[i] != nullptr && g.clipRegionIntersects (box))
            g.drawText (knobs[i]->getTextFromValue (knobs[i]->getValue()), box, juce::Justification::centred, true);
    }

    if (g.clipRegionIntersects (descriptionBox))
    {
        g.setFont (fonts.get (14.5f, false));
        g.drawFittedText (modeDescriptions[(size_t) currentMode], descriptionBox, juce::Justification::centred, 3, 1.0f);
    }
}

void EqWorkspace::paintPanelArt (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (workspaceTransform());
    g.reduceClipRegion (panelClip);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The art is stretched to the component's bounds, while the controls sit at fixed positions;
    // the two line up when the workspace is 1584 by 788.
    if (panelImage.isValid())
        g.drawImage (panelImage, 0, 0, getWidth(), getHeight(),
                     panelArtSource.getX(), panelArtSource.getY(), panelArtSource.getWidth(), panelArtSource.getHeight());
}

void EqWorkspace::resized()
{
    // These bounds are unscaled panel coordinates and don't depend on the workspace's size.
    modeSwitch.setBounds (1278, 230, 120, 138);
    eqInButton.setBounds (1298, 462, 80, 42);
    compareButton.setBounds (1276, 524, 124, 42);
    backButton.setBounds (1271, 628, 134, 42);

    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] != nullptr)
            knobs[i]->setBounds (bandKnobRows[i].bounds);

    // A child's transform acts in the parent's coordinates, so sharing one pivot keeps the
    // children aligned with the painted art. Mouse positions are mapped back, so segmentAt still
    // works with unscaled lengths.
    for (auto* child : getChildren())
        child->setTransform (workspaceTransform());
}

} // namespace slvx4820::ui
