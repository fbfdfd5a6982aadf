/*
 * Drives a switch of labelled segments through its setter, the mouse and its accessibility
 * handler, and checks the resulting selection and onChange calls. Tests call build() first, since
 * the fixture has no switch until then; it also routes onChange into the list of recorded indices.
 * The accessibility tests put the switch in a desktop window on first use, and that window is
 * closed before the switch is destroyed. The last tests hand over images and look at single pixels
 * to see whether they were drawn.
 */
#include "gui_support/GuiTestSupport.h"
#include "ui/style/VintageFonts.h"
#include "ui/widgets/SegmentSwitch.h"

#include <gtest/gtest.h>

namespace
{

namespace gui = slvx4820::test::gui;
using slvx4820::ui::SegmentSwitch;

/** A switch that records every onChange call. */
class Switch : public ::testing::Test
{
protected:
    void build (const juce::StringArray& labels, bool vertical = false)
    {
        segmentSwitch = std::make_unique<SegmentSwitch> (labels, &fonts);
        segmentSwitch->vertical = vertical;
        // The long side is 90 px either way, so three labels get 30 px each and two get 45 px.
        segmentSwitch->setBounds (0, 0, vertical ? 40 : 90, vertical ? 90 : 30);
        segmentSwitch->onChange = [this] (int index) { changes.push_back (index); };
    }

    /** Components have an accessibility handler only while they sit in a window. */
    juce::AccessibilityHandler& accessibility()
    {
        if (window == nullptr)
            window = std::make_unique<gui::ScopedDesktopWindow> (*segmentSwitch);

        auto* handler = segmentSwitch->getAccessibilityHandler();
        EXPECT_NE (handler, nullptr);
        return *handler;
    }

    juce::AccessibilityValueInterface& value()
    {
        auto* valueInterface = accessibility().getValueInterface();
        EXPECT_NE (valueInterface, nullptr);
        return *valueInterface;
    }

    // Declared before the switch, which is given a pointer to it, so it is destroyed after the
    // switch.
    slvx4820::ui::VintageFonts fonts;
    std::unique_ptr<SegmentSwitch> segmentSwitch;
    std::vector<int> changes;
    std::unique_ptr<gui::ScopedDesktopWindow> window;

    // The window is built around the switch, so it has to go while the switch still exists.
    void TearDown() override { window.reset(); }
};

TEST_F (Switch, IsNamedAfterItsLabelsAndNeverTakesFocus)
{
    build ({ "Expand", "Gate" });
    EXPECT_EQ (segmentSwitch->getName(), "Expand / Gate");
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 0);
    EXPECT_FALSE (segmentSwitch->getWantsKeyboardFocus());
    EXPECT_FALSE (segmentSwitch->getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (segmentSwitch->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_FALSE (segmentSwitch->keyStateChanged (true));
}

TEST_F (Switch, SelectionIsClampedAndNotifiesOnlyOnChange)
{
    build ({ "Expand", "Gate" });

    // With two labels the valid indices are 0 and 1, so 5 becomes 1 and -3 becomes 0; onChange
    // receives the clamped index.
    segmentSwitch->setSelectedIndex (5, juce::sendNotificationSync);
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 1);
    segmentSwitch->setSelectedIndex (-3, juce::sendNotificationAsync); // still called at once
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 0);
    EXPECT_EQ (changes, (std::vector<int> { 1, 0 }));

    // Neither call adds to the list: the first selects what is already selected, the second
    // changes the selection but asks for silence.
    segmentSwitch->setSelectedIndex (0, juce::sendNotificationSync);
    segmentSwitch->setSelectedIndex (1, juce::dontSendNotification);
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 1);
    EXPECT_EQ (changes, (std::vector<int> { 1, 0 }));
}

struct ClickCase
{
    bool vertical;
    float along; // x, or y when vertical
    int expected;
};

class SwitchClicks : public Switch, public ::testing::WithParamInterface<ClickCase>
{
};

TEST_P (SwitchClicks, SelectTheSegmentUnderTheMouse)
{
    const auto& c = GetParam();
    build ({ "FET", "Tube", "VCA" }, c.vertical);
    // Starts on another segment, silently, so that the click is a real change and must be the only
    // one recorded.
    segmentSwitch->setSelectedIndex (c.expected == 1 ? 0 : 1, juce::dontSendNotification);

    const auto position = c.vertical ? juce::Point<float> (20.0f, c.along) : juce::Point<float> (c.along, 15.0f);
    gui::mouseDown (*segmentSwitch, position);

    EXPECT_EQ (segmentSwitch->getSelectedIndex(), c.expected);
    EXPECT_EQ (changes, (std::vector<int> { c.expected }));
}

// Segments of 30 px over the whole component (not the well); the right edge and beyond stay on
// the last segment.
INSTANTIATE_TEST_SUITE_P (Positions, SwitchClicks,
                          ::testing::Values (ClickCase { false, 0.0f, 0 }, ClickCase { false, 29.9f, 0 }, ClickCase { false, 30.0f, 1 },
                                             ClickCase { false, 59.9f, 1 }, ClickCase { false, 60.0f, 2 }, ClickCase { false, 90.0f, 2 },
                                             ClickCase { false, 500.0f, 2 }, ClickCase { false, -5.0f, 0 },
                                             ClickCase { true, 1.0f, 0 }, ClickCase { true, 45.0f, 1 }, ClickCase { true, 90.0f, 2 }));

TEST_F (Switch, ClickOnTheSelectedSegmentChangesNothing)
{
    build ({ "A", "B" });
    // Two labels over 90 px make 45 px segments, so x 10 hits segment 0, which is selected from
    // the start.
    gui::mouseDown (*segmentSwitch, { 10.0f, 15.0f });
    EXPECT_TRUE (changes.empty());
}

//==============================================================================
TEST_F (Switch, AccessibilityPressStepsAndWrapsAround)
{
    build ({ "FET", "Tube", "VCA" });
    EXPECT_EQ (accessibility().getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (accessibility().getTitle(), "FET / Tube / VCA");

    const auto& actions = accessibility().getActions();
    ASSERT_TRUE (actions.contains (juce::AccessibilityActionType::press));

    // Starts on the last of three segments without a recorded change, so the first press has to
    // wrap from 2 to 0 and the second steps to 1.
    segmentSwitch->setSelectedIndex (2, juce::dontSendNotification);
    actions.invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 0);
    actions.invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 1);
    EXPECT_EQ (changes, (std::vector<int> { 0, 1 }));
}

TEST_F (Switch, AccessibilityPressOnASwitchWithoutLabelsIsSafe)
{
    build ({});
    // Stepping with wrap-around has no segment count to wrap by here; the index must stay 0 and
    // onChange must stay quiet.
    accessibility().getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 0);
    EXPECT_TRUE (changes.empty());

    // Painting and clicking a switch without labels are safe too.
    gui::mouseDown (*segmentSwitch, { 80.0f, 15.0f });
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 0);
    gui::renderComponent (*segmentSwitch);
}

TEST_F (Switch, AccessibilityValueReadsAndSetsTheSelection)
{
    build ({ "Expand", "Gate" });
    auto& v = value();

    EXPECT_FALSE (v.isReadOnly());
    EXPECT_EQ (v.getCurrentValueAsString(), "Expand");

    // Text is matched without regard to case; text that matches no label, such as "Limit" below,
    // leaves the selection alone and triggers no onChange.
    v.setValueAsString ("gate");
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 1);
    EXPECT_EQ (v.getCurrentValue(), 1.0);
    v.setValueAsString ("Limit");
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 1);
    EXPECT_EQ (changes, (std::vector<int> { 1 }));

    // The numeric value is the segment index, so the range ends at the label count minus one.
    const auto range = v.getRange();
    EXPECT_EQ (range.getMinimumValue(), 0.0);
    EXPECT_EQ (range.getMaximumValue(), 1.0);
    EXPECT_EQ (range.getInterval(), 1.0);
}

TEST_F (Switch, AccessibilityNumericValueRoundsHalvesToEven)
{
    build ({ "FET", "Tube", "VCA" });
    auto& v = value();

    struct Case { double value; int expected; };
    // Halves go to the even neighbour: 1.5 gives 2 but 0.5 gives 0, where rounding halves up would
    // give 1. Values outside 0 to 2 are clamped, so 9.0 gives 2 and -4.0 gives 0, and a NaN
    // selects 0.
    for (const auto c : { Case { 1.5, 2 }, Case { 0.5, 0 }, Case { 1.2, 1 }, Case { 2.5, 2 }, Case { 9.0, 2 }, Case { -4.0, 0 },
                          Case { std::numeric_limits<double>::quiet_NaN(), 0 } })
    {
        v.setValue (c.value);
        EXPECT_EQ (segmentSwitch->getSelectedIndex(), c.expected) << "value " << c.value;
    }
}

TEST_F (Switch, SpokenNamesChangeOnlyWithOnePerLabel)
{
    build ({ "Expand", "Gate" });
    // Three names for two labels: the whole list is ignored, not cut to length, so the label is
    // still read out.
    segmentSwitch->setAccessibilityLabels ({ "Expander", "Hard gate", "Extra" });
    EXPECT_EQ (value().getCurrentValueAsString(), "Expand");

    segmentSwitch->setAccessibilityLabels ({ "Expander", "Hard gate" });
    EXPECT_EQ (value().getCurrentValueAsString(), "Expander");
    // Once set, the spoken names are also what incoming text is matched against, again ignoring
    // case.
    value().setValueAsString ("HARD GATE");
    EXPECT_EQ (segmentSwitch->getSelectedIndex(), 1);
}

//==============================================================================
juce::Image solidImage (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    image.clear (image.getBounds(), colour);
    return image;
}

struct ArtCase
{
    const char* name;
    int images;
    // When false, the image at index 1, the selected segment, is a null one.
    bool selectedValid;
    bool drawsArt;
};

void PrintTo (const ArtCase& c, std::ostream* os) { *os << c.name; }

class SwitchArt : public Switch, public ::testing::WithParamInterface<ArtCase>
{
};

TEST_P (SwitchArt, BitmapIsDrawnOnlyWithOneValidImagePerSegment)
{
    const auto& c = GetParam();
    build ({ "Noble", "Consl", "Pure" });
    segmentSwitch->setSelectedIndex (1, juce::dontSendNotification);

    std::vector<juce::Image> art;
    for (int i = 0; i < c.images; ++i)
        art.push_back (i == 1 && ! c.selectedValid ? juce::Image() : solidImage (juce::Colours::magenta));
    segmentSwitch->setPhysicalArt (art);

    // The art fills the component; the vector form leaves its corners clear.
    const auto picture = gui::renderComponent (*segmentSwitch);
    // (45, 15) is the centre of the 90 x 30 switch, so together with the corner it shows the 8 px
    // images stretched over the component.
    EXPECT_EQ (picture.getPixelAt (0, 0) == juce::Colours::magenta, c.drawsArt);
    EXPECT_EQ (picture.getPixelAt (45, 15) == juce::Colours::magenta, c.drawsArt);
}

// With three labels, art needs exactly three images and a valid one for the selected segment;
// otherwise the vector form is drawn.
INSTANTIATE_TEST_SUITE_P (Cases, SwitchArt,
                          ::testing::Values (ArtCase { "one_per_segment", 3, true, true }, ArtCase { "fewer_images", 2, true, false },
                                             ArtCase { "more_images", 4, true, false }, ArtCase { "selected_invalid", 3, false, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
