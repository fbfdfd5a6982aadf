/*
 * Turns clicks and typed text on the input-filter row into parameter writes, and parameter values
 * back into what the row shows. Edits from the buttons and fields go through commit, which ends in
 * refresh, so the parameters and not the widgets hold the state. The one value kept only here is
 * each filter's last non-zero frequency: refreshFilter records it and toggleFilter reads it back.
 * The row does not listen to its parameters, so a change made elsewhere shows only after refresh
 * is called.
 */
#include "ui/workspace/InputFilterControls.h"

#include "dsp/NearlyEqual.h"
#include "plugin/PluginProcessor.h"
#include "ui/workspace/FrequencyText.h"

namespace slvx4820::ui
{
namespace
{

const juce::Colour labelBackground { 0xff20271fu };
const juce::Colour labelText { 0xffe2e4d9u };
const juce::Colour labelOutline { 0xff94a397u };
const juce::Colour captionColour { 0xffc7cec1u };
// Also the outline colour of a hovered or focused button, whatever its toggle state.
const juce::Colour buttonOn { 0xffe6b55eu };
const juce::Colour buttonOff { 0xff303830u };
const juce::Colour buttonOutline { 0xff94a397u };
const juce::Colour textOnAmber { 0xff242720u };

constexpr int rowHeight = 44;
constexpr int buttonWidth = 94;
constexpr int labelWidth = 102;

// Shared by the button and the typed field, so both ways of changing a filter give the same undo
// name.
juce::String undoNameFor (int filterIndex)
{
    return filterIndex == 0 ? "Input HPF" : "Input LPF";
}

} // namespace

//==============================================================================
InputFilterControls::ControlButton::ControlButton (const VintageFonts& fontsToUse)
    : fonts (fontsToUse)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

InputFilterControls::ControlButton::~ControlButton() = default;

// Leaves every key unhandled, including Return, which a JUCE button would otherwise take as a
// click.
bool InputFilterControls::ControlButton::keyPressed (const juce::KeyPress&)
{
    return false;
}

// Every colour is multiplied by the same alpha, so a disabled button dims as a whole. isEnabled
// also takes the parent into account, which is how the single setEnabled call in refresh greys out
// all four buttons.
void InputFilterControls::ControlButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float alpha = isEnabled() ? 1.0f : 0.45f;
    const bool on = getToggleState();
    // The inset leaves room for the half of the outline that falls outside the rectangle.
    const auto body = getLocalBounds().toFloat().reduced (0.75f);
    const bool focused = hasKeyboardFocus (false);

    g.setColour ((on ? buttonOn : buttonOff).withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (body, 3.0f);

    g.setColour (((highlighted || focused) ? buttonOn : buttonOutline).withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (body, 3.0f, focused ? 2.0f : 1.0f);

    g.setColour ((on ? textOnAmber : labelText).withMultipliedAlpha (alpha));
    g.setFont (fonts.get (15.5f, true));
    g.drawText (getButtonText(), getLocalBounds().translated (0, down ? 1 : 0), juce::Justification::centred, true);
}

//==============================================================================
InputFilterControls::InputFilterControls (SLVX4820AudioProcessor& processorToEdit, const VintageFonts& fontsToUse)
    : processor (processorToEdit),
      fonts (fontsToUse)
{
    setName ("EQ input filter controls");

    auto& tree = processor.getValueTreeState();
    hpfParameter = tree.getParameter ("input.hpfHz");
    lpfParameter = tree.getParameter ("input.lpfHz");
    slopeParameter = tree.getParameter ("input.filterSlope");
    globalBypass = tree.getRawParameterValue ("global.bypass");

    // Same order as names and frequencyLabels, so one index picks the button, field and parameter
    // of a filter.
    const std::array<ControlButton*, 2> filterButtons { &hpfButton, &lpfButton };
    const std::array<ControlButton*, 2> slopeButtons { &slope12Button, &slope18Button };

    for (int i = 0; i < 2; ++i)
    {
        const juce::String name (names[(size_t) i]);

        auto& button = *filterButtons[(size_t) i];
        button.setName ("Expanded " + name + " enabled");
        button.setClickingTogglesState (true);
        button.setTooltip ("Turn " + name + " on or off. Turning on recalls its last frequency in this editor.");
        button.onClick = [this, i] { toggleFilter (i); };
        addAndMakeVisible (button);

        auto& label = frequencyLabels[(size_t) i];
        label.setName ("Expanded " + name + " frequency entry");
        label.setTitle (name + " frequency");
        label.setFont (fonts.get (16.0f, false));
        label.setJustificationType (juce::Justification::centred);
        // A click elsewhere applies what was typed instead of throwing it away.
        label.setEditable (true, true, false);
        // Only the text editor a click opens takes the keys; the field itself never asks for
        // focus, so tabbing and key presses reach the host as everywhere else in the editor.
        label.setWantsKeyboardFocus (false);
        label.setMouseClickGrabsKeyboardFocus (false);
        label.setColour (juce::Label::backgroundColourId, labelBackground);
        label.setColour (juce::Label::textColourId, labelText);
        label.setColour (juce::Label::outlineColourId, labelOutline);
        label.setColour (juce::Label::backgroundWhenEditingColourId, labelBackground);
        label.setColour (juce::Label::textWhenEditingColourId, labelText);
        label.setTooltip ("Click to type Hz or kHz. " + juce::String (i == 0 ? "20-400 Hz." : "3-20 kHz.")
                          + " Enter 0 or OFF to disable. Drag the matching graph tab to sweep.");
        label.onTextChange = [this, i] { commitTypedFrequency (i); };
        addAndMakeVisible (label);

        auto& slopeButton = *slopeButtons[(size_t) i];
        const juce::String slopeDb (i == 0 ? "12" : "18");
        slopeButton.setName ("Expanded filter slope " + slopeDb + " dB/oct");
        slopeButton.setButtonText (slopeDb + " dB/oct");
        slopeButton.setClickingTogglesState (true);
        slopeButton.setTooltip ("Filter slope, shared by HPF and LPF. Their frequencies stay unchanged.");
        // The loop index is also the plain value written: 0 for 12 dB/oct, 1 for 18, the same
        // mapping refresh reads back. Clicking the slope already in use flips its button off, then
        // commit finds nothing to write and its refresh lights it again.
        slopeButton.onClick = [this, i]
        {
            if (slopeParameter != nullptr)
                commit (*slopeParameter, static_cast<float> (i), "Input filter slope");
        };
        addAndMakeVisible (slopeButton);
    }

    // Gives the filter buttons and fields their first text and takes over the current frequencies
    // as the ones to recall.
    refresh();
}

InputFilterControls::~InputFilterControls()
{
    // The callbacks capture this, so they are cleared while the members they use still exist.
    for (auto* button : { &hpfButton, &lpfButton, &slope12Button, &slope18Button })
        button->onClick = nullptr;

    // Destroying an open editor must not apply its text into a half-destroyed row.
    for (auto& label : frequencyLabels)
        label.onTextChange = nullptr;
}

//==============================================================================
bool InputFilterControls::isGloballyBypassed() const noexcept
{
    // A missing parameter counts as not bypassed.
    return globalBypass != nullptr && globalBypass->load() >= 0.5f;
}

float InputFilterControls::plainValueOf (const juce::RangedAudioParameter* parameter) const noexcept
{
    // getValue is normalised to 0..1, hence the conversion. A null parameter yields 0, which
    // refreshFilter shows as an OFF filter.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

juce::RangedAudioParameter* InputFilterControls::filterParameter (int index) const noexcept
{
    return index == 0 ? hpfParameter : lpfParameter;
}

juce::Label& InputFilterControls::frequencyLabel (int index) noexcept
{
    // Out-of-range indices are clamped: -1 gives the HPF field, 5 the LPF field.
    return frequencyLabels[(size_t) juce::jlimit (0, 1, index)];
}

void InputFilterControls::discardTypedFrequencies()
{
    for (auto& label : frequencyLabels)
        label.hideEditor (true);
}

void InputFilterControls::refresh()
{
    const bool bypassed = isGloballyBypassed();

    // Has to come before refreshFilter, which leaves a field alone while its editor is open.
    if (bypassed)
        discardTypedFrequencies();

    setEnabled (! bypassed);

    refreshFilter (0, hpfParameter, hpfButton);

    const int slope = juce::roundToInt (plainValueOf (slopeParameter));
    slope12Button.setToggleState (slope == 0, juce::dontSendNotification);

    refreshFilter (1, lpfParameter, lpfButton);
    slope18Button.setToggleState (slope == 1, juce::dontSendNotification);
}

void InputFilterControls::refreshFilter (int index, juce::RangedAudioParameter* parameter, ControlButton& button)
{
    const float hz = plainValueOf (parameter);
    const bool on = hz > 0.0f;

    // Zero is never stored, so switching a filter off keeps its frequency for the next time it is
    // switched on.
    if (on)
        recallHz[(size_t) index] = hz;

    const juce::String name (names[(size_t) index]);
    button.setToggleState (on, juce::dontSendNotification);
    button.setButtonText (name + (on ? " ON" : " OFF"));

    auto& label = frequencyLabels[(size_t) index];

    // Keeps a refresh caused by another control from overwriting text the user is still typing.
    if (! label.isBeingEdited())
        label.setText (on ? formatHz (hz) : juce::String ("OFF"), juce::dontSendNotification);
}

void InputFilterControls::commit (juce::RangedAudioParameter& parameter, float plainValue, const juce::String& undoName)
{
    if (! isGloballyBypassed())
    {
        const float target = parameter.convertTo0to1 (plainValue);

        // Compared in normalised form. Skipping an equal value avoids an empty undo step and a
        // needless host gesture.
        if (! slvx4820::dsp::nearlyEqual (target, parameter.getValue()))
        {
            // Opened before the value is set, so that the change belongs to this step.
            processor.beginUndoTransaction (undoName);
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (target);
            parameter.endChangeGesture();
        }
    }

    // Needed even when nothing was written: the click has already flipped the button, and this
    // puts it back to match the parameter.
    refresh();

    if (onChange != nullptr)
        onChange();
}

void InputFilterControls::toggleFilter (int index)
{
    auto* parameter = filterParameter (index);

    if (parameter == nullptr)
        return;

    // With the HPF at 120 Hz, a click writes 0 while recallHz stays 120, so the next click writes
    // 120. A filter that has been off since the row was created comes back at its initial 80 or
    // 12000 Hz.
    const float target = plainValueOf (parameter) > 0.0f ? 0.0f : recallHz[(size_t) index];
    commit (*parameter, target, undoNameFor (index));
}

void InputFilterControls::commitTypedFrequency (int index)
{
    auto* parameter = filterParameter (index);
    float hz = 0.0f;

    // Typing "1.5k" into the HPF field parses to 1500 and is clamped to 400 before the commit.
    // Text that does not parse skips the commit, and the refresh below replaces it with the
    // current value.
    if (parameter != nullptr && parseFrequency (frequencyLabels[(size_t) index].getText(), index, hz))
        commit (*parameter, hz, undoNameFor (index));

    // Also after a commit that changed nothing or was refused: the field shows the current value.
    refresh();
}

bool InputFilterControls::parseFrequency (const juce::String& text, int filterIndex, float& hzOut)
{
    return parseTypedFrequency (text, filterIndex, hzOut);
}

juce::String InputFilterControls::formatHz (float hz)
{
    return formatFrequency (hz);
}

//==============================================================================
void InputFilterControls::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour (captionColour);
    g.setFont (fonts.get (14.5f, true));
    g.drawText ("SLOPE", juce::Rectangle<int> (w / 2 - 134, 0, 64, rowHeight), juce::Justification::centred, true);
}

// Filters sit at the two ends, the slope group in the middle, with 8 px gaps: 102 is a 94 px
// button plus 8, and 204 adds the 102 px field. Caption and slope buttons span 134 px either side
// of the centre, so the groups stay apart from a width of 676 px. The offsets are literals: a
// change to buttonWidth or labelWidth must be carried over here and into paint.
void InputFilterControls::resized()
{
    const int w = getWidth();
    hpfButton.setBounds (0, 0, buttonWidth, rowHeight);
    frequencyLabels[0].setBounds (102, 0, labelWidth, rowHeight);
    lpfButton.setBounds (w - 204, 0, buttonWidth, rowHeight);
    frequencyLabels[1].setBounds (w - 102, 0, labelWidth, rowHeight);
    slope12Button.setBounds (w / 2 - 62, 0, buttonWidth, rowHeight);
    slope18Button.setBounds (w / 2 + 40, 0, buttonWidth, rowHeight);
}

} // namespace slvx4820::ui
