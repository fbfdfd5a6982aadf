/*
 * Turns focus off in the constructor and answers false to key events, which keeps ComboBox's own
 * key handling from running.
 */
#include "ui/widgets/TransportSafeComboBox.h"

namespace slvx4820::ui::detail
{

TransportSafeComboBox::TransportSafeComboBox()
    : juce::ComboBox (juce::String())
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

TransportSafeComboBox::~TransportSafeComboBox() = default;

bool TransportSafeComboBox::keyPressed (const juce::KeyPress&)
{
    return false;
}

bool TransportSafeComboBox::keyStateChanged (bool)
{
    return false;
}

void TransportSafeComboBox::showPopup()
{
    // Must precede the base call, so that items changed here appear in the popup being opened.
    if (beforePopup != nullptr)
        beforePopup();

    juce::ComboBox::showPopup();
}

} // namespace slvx4820::ui::detail
