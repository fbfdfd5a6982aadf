#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace slvx4820::ui
{

class VintageFonts;

/** An n-way selector: labelled segments in a recessed well, the selected one a raised chip; or
    one bitmap per segment when art is given. A click selects the segment under the mouse. It
    never takes keyboard focus; accessibility presents it as a combo box. */
class SegmentSwitch : public juce::Component
{
public:
    SegmentSwitch (const juce::StringArray& labels, const VintageFonts* fonts);
    ~SegmentSwitch() override;

    /** Called with the new index after a selection change that asks for notification. */
    std::function<void (int)> onChange;

    /** Height of the well and chip in horizontal vector form. */
    float chipHeight = 26.0f;

    /** Segments run top to bottom instead of left to right. */
    bool vertical = false;

    /** Clamps to the segments; a change repaints, informs accessibility and, unless
        `juce::dontSendNotification`, calls `onChange` synchronously. */
    void setSelectedIndex (int index, juce::NotificationType notification);
    int getSelectedIndex() const noexcept { return selectedIndex; }

    int getNumSegments() const noexcept { return labels.size(); }
    const juce::StringArray& getLabels() const noexcept { return labels; }

    /** Spoken segment names; ignored unless there is one per label. */
    void setAccessibilityLabels (const juce::StringArray& names);
    const juce::StringArray& getAccessibilityLabels() const noexcept { return accessibilityLabels; }

    /** One image per segment; drawn for the selected segment when there is exactly one per label. */
    void setPhysicalArt (std::vector<juce::Image> art);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    /** The segment a press at `position` (local) selects. */
    int segmentAt (juce::Point<float> position) const;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    bool paintArt (juce::Graphics&);
    void paintVector (juce::Graphics&);

    juce::StringArray labels;
    juce::StringArray accessibilityLabels;
    int selectedIndex = 0;
    const VintageFonts* fonts;
    std::vector<juce::Image> physicalArt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentSwitch)
};

namespace detail
{
    /** Presents a segment switch to accessibility clients as a combo box whose press steps to
        the next segment. */
    class SegmentSwitchAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        explicit SegmentSwitchAccessibilityHandler (SegmentSwitch& owner);
        ~SegmentSwitchAccessibilityHandler() override;

        juce::String getTitle() const override;

        class ValueInterface : public juce::AccessibilityValueInterface
        {
        public:
            explicit ValueInterface (SegmentSwitch& owner);
            ~ValueInterface() override;

            bool isReadOnly() const override;
            double getCurrentValue() const override;
            juce::String getCurrentValueAsString() const override;
            void setValue (double newValue) override;
            void setValueAsString (const juce::String& newValue) override;
            AccessibleValueRange getRange() const override;

        private:
            SegmentSwitch& segmentSwitch;
        };

    private:
        SegmentSwitch& segmentSwitch;
    };

    /** The segment the accessibility press steps to: the next one, wrapping to the first; 0
        when there are no segments. */
    int nextSegmentIndex (int selected, int numSegments);
} // namespace detail

} // namespace slvx4820::ui
