#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace slvx4820::ui::detail
{

/** A combo box that never takes keyboard focus nor consumes a key, so the host keeps every key
    press (its transport keys above all), and that can refresh its items right before the popup
    opens. */
class TransportSafeComboBox : public juce::ComboBox
{
public:
    TransportSafeComboBox();
    ~TransportSafeComboBox() override;

    /** Run each time the popup is about to open. */
    std::function<void()> beforePopup;

    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void showPopup() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportSafeComboBox)
};

} // namespace slvx4820::ui::detail
