#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace slvx4820::ui
{

class VintageFonts;

/** Gives combo boxes and their popup menus the raised-chip look of the panel; everything else
    is JUCE's default. Without fonts, every font is made from the embedded bold typeface on
    each call. */
class VintageLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit VintageLookAndFeel (const VintageFonts* fonts);
    ~VintageLookAndFeel() override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName, const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** Draws the text a box shows with no item selected exactly as a selected item's text: in
        the box's text colour at full opacity, in the label's place, font and justification. */
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    /** The area of the combo box arrow for a box of `width` x `height`. */
    static juce::Rectangle<float> comboBoxArrowArea (int width, int height);

private:
    juce::Font boldFont (float height) const;

    const VintageFonts* fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VintageLookAndFeel)
};

} // namespace slvx4820::ui
