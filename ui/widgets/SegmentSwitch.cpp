/*
 * Shows one selected segment out of several and lets the mouse or an accessibility client change
 * it. Mouse presses, the accessibility press action and the value interface end in
 * setSelectedIndex, which clamps, stores, repaints and then notifies. Painting first tries the
 * bitmap of the selected segment and falls back to vector drawing when the art doesn't fit. The
 * accessibility classes keep only a reference to the switch and read its state live, so they must
 * not outlive it.
 */
#include "ui/widgets/SegmentSwitch.h"

#include "ui/style/Palette.h"
#include "ui/style/VintageFonts.h"
#include "ui/style/VintagePainters.h"

#include <algorithm>
#include <cmath>

namespace slvx4820::ui
{

SegmentSwitch::SegmentSwitch (const juce::StringArray& segmentLabels, const VintageFonts* fontsToUse)
    : labels (segmentLabels),
      accessibilityLabels (segmentLabels),
      fonts (fontsToUse)
{
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setName (labels.joinIntoString (" / "));
}

SegmentSwitch::~SegmentSwitch() = default;

void SegmentSwitch::setSelectedIndex (int index, juce::NotificationType notification)
{
    // With three labels, 7 becomes 2 and -1 becomes 0. Without labels the upper limit is held at
    // 0, so the index stays 0.
    const auto clamped = juce::jlimit (0, std::max (0, labels.size() - 1), index);
    // Setting the current index again does nothing at all, so a listener that sets the same index
    // back from onChange can't start a loop.
    if (clamped == selectedIndex)
        return;

    // Stored before anyone is told, so that a listener reading getSelectedIndex already gets the
    // new value.
    selectedIndex = clamped;
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    if (notification != juce::dontSendNotification && onChange != nullptr)
        onChange (selectedIndex);
}

void SegmentSwitch::setAccessibilityLabels (const juce::StringArray& names)
{
    // Names are matched to segments by index, so a list of another length is dropped and the
    // previous names stay.
    if (names.size() != labels.size())
        return;

    accessibilityLabels = names;

    // The spoken value is taken from these names, so it can change although the selection did not.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void SegmentSwitch::setPhysicalArt (std::vector<juce::Image> art)
{
    // The number of images isn't checked here but at each paint; a list that doesn't match the
    // labels leaves the vector form in use.
    physicalArt = std::move (art);
    repaint();
}

int SegmentSwitch::segmentAt (juce::Point<float> position) const
{
    // At least one segment is assumed, so the division below has no zero divisor.
    const auto k = std::max (labels.size(), 1);
    const auto length = static_cast<float> (vertical ? getHeight() : getWidth());
    if (length <= 0.0f)
        return 0;

    const auto along = vertical ? position.y : position.x;
    // In a vertical switch 138 high with three segments, each is 46 long: a press at y 100 gives
    // 2.17 and so segment 2, and one at y -10 gives -0.2 and so segment 0.
    const auto segment = along / (length / static_cast<float> (k));
    // A NaN or infinite quotient can't be turned into a segment, so it counts as the first.
    if (! std::isfinite (segment))
        return 0;

    // Clamped as a float first: a press far outside the switch must not overflow the int.
    return static_cast<int> (juce::jlimit (0.0f, static_cast<float> (k - 1), std::trunc (segment)));
}

void SegmentSwitch::mouseDown (const juce::MouseEvent& e)
{
    // The choice is made on the press itself, without waiting for the release.
    const auto segment = segmentAt (e.position);
    if (segment != selectedIndex)
        setSelectedIndex (segment, juce::sendNotificationSync);
}

bool SegmentSwitch::keyPressed (const juce::KeyPress&)
{
    return false;
}

bool SegmentSwitch::keyStateChanged (bool)
{
    return false;
}

void SegmentSwitch::paint (juce::Graphics& g)
{
    if (! paintArt (g))
        paintVector (g);
}

// Returns false before drawing anything, so paint can go on with the vector form on an untouched
// background.
bool SegmentSwitch::paintArt (juce::Graphics& g)
{
    // Equal counts make selectedIndex valid for the art as well; the check for no labels matters
    // because two empty lists also have equal counts.
    if (physicalArt.size() != static_cast<size_t> (labels.size()) || labels.isEmpty())
        return false;

    const auto& image = physicalArt[static_cast<size_t> (selectedIndex)];
    if (! image.isValid())
        return false;

    g.drawImage (image, getLocalBounds().toFloat());
    return true;
}

void SegmentSwitch::paintVector (juce::Graphics& g)
{
    const auto n = labels.size();
    const auto k = static_cast<float> (std::max (n, 1));
    const auto bounds = getLocalBounds().toFloat();

    // The vertical well fills the bounds less 2 on each side. The horizontal one is at most
    // chipHeight high and centred: bounds 40 high give a 26 high well from y 7, bounds 20 high
    // give one of 16.
    const auto well = vertical ? bounds.reduced (2.0f)
                               : juce::Rectangle<float> (std::max (0.0f, bounds.getWidth() - 4.0f),
                                                         std::max (0.0f, std::min (bounds.getHeight() - 4.0f, chipHeight)))
                                     .withCentre (bounds.getCentre());
    drawRecessedWell (g, well);

    const auto segmentLength = (vertical ? well.getHeight() : well.getWidth()) / k;
    // The font is chosen from the height one label has: a single segment when vertical, the whole
    // well when horizontal.
    const auto font = detail::labelFont (vertical ? segmentLength : well.getHeight(), fonts);
    g.setFont (font);

    const auto segment = [&] (int i)
    {
        return vertical ? juce::Rectangle<float> (well.getX(), well.getY() + segmentLength * static_cast<float> (i), well.getWidth(), segmentLength)
                        : juce::Rectangle<float> (well.getX() + segmentLength * static_cast<float> (i), well.getY(), segmentLength, well.getHeight());
    };

    // The selected label is left out here because it is drawn later, in another colour, on top of
    // its chip.
    const auto drawUnselectedLabel = [&] (int i)
    {
        if (i == selectedIndex)
            return;

        g.setColour (palette::ink.withAlpha (0.72f));
        g.drawText (labels[i].toUpperCase(), segment (i), juce::Justification::centred, true);
    };

    // The first segment has no divider before it, so its label is drawn outside the loop.
    if (n > 0)
        drawUnselectedLabel (0);

    for (int i = 1; i < n; ++i)
    {
        // Rounded to a whole coordinate so that the one-unit divider isn't smeared over two when
        // the segment length is fractional.
        const auto edge = std::round (vertical ? segment (i).getY() : segment (i).getX());

        if (vertical)
        {
            const juce::Rectangle<float> line (well.getX() + 4.0f, edge, std::max (0.0f, well.getWidth() - 8.0f), 1.0f);
            g.setColour (juce::Colours::black.withAlpha (0.2f));
            g.fillRect (line);
            g.setColour (palette::emboss.withAlpha (0.45f));
            // A light line directly beside the dark one makes the divider look engraved.
            g.fillRect (line.translated (0.0f, 1.0f));
        }
        else
        {
            const juce::Rectangle<float> line (edge, well.getY() + 4.0f, 1.0f, std::max (0.0f, well.getHeight() - 8.0f));
            g.setColour (juce::Colours::black.withAlpha (0.2f));
            g.fillRect (line);
            g.setColour (palette::emboss.withAlpha (0.45f));
            g.fillRect (line.translated (1.0f, 0.0f));
        }

        drawUnselectedLabel (i);
    }

    if (n > 0)
    {
        // The chip comes after the dividers so that it lies on top of them.
        const auto selected = segment (selectedIndex).reduced (1.6f, 1.2f);
        drawRaisedChip (g, selected);
        g.setColour (palette::cream);
        g.drawText (labels[selectedIndex].toUpperCase(), selected, juce::Justification::centred, true);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (palette::lampAmber.withAlpha (0.92f));
        g.drawRoundedRectangle (bounds.reduced (0.8f), 5.5f, 1.5f);
    }
}

std::unique_ptr<juce::AccessibilityHandler> SegmentSwitch::createAccessibilityHandler()
{
    return std::make_unique<detail::SegmentSwitchAccessibilityHandler> (*this);
}

//==============================================================================
namespace detail
{
    int nextSegmentIndex (int selected, int numSegments)
    {
        // A switch without labels has nothing to step to (and a modulo by 0 is undefined).
        if (numSegments <= 0)
            return 0;

        // With three segments, 1 steps to 2 and 2 steps back to 0.
        return (selected + 1) % numSegments;
    }

    SegmentSwitchAccessibilityHandler::SegmentSwitchAccessibilityHandler (SegmentSwitch& owner)
        : juce::AccessibilityHandler (owner,
                                      juce::AccessibilityRole::comboBox,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                              [&owner]
                                                                              {
                                                                                  // Takes the same route as a mouse press, so onChange
                                                                                  // runs. With a single segment the step ends where it
                                                                                  // began and nothing is notified.
                                                                                  owner.setSelectedIndex (nextSegmentIndex (owner.getSelectedIndex(), owner.getNumSegments()),
                                                                                                          juce::sendNotificationSync);
                                                                              }),
                                      Interfaces { std::make_unique<ValueInterface> (owner) }),
          segmentSwitch (owner)
    {
    }

    SegmentSwitchAccessibilityHandler::~SegmentSwitchAccessibilityHandler() = default;

    juce::String SegmentSwitchAccessibilityHandler::getTitle() const
    {
        // The constructor sets the name to the labels joined by slashes; a later setName on the
        // switch replaces that title too.
        return segmentSwitch.getName();
    }

    SegmentSwitchAccessibilityHandler::ValueInterface::ValueInterface (SegmentSwitch& owner)
        : segmentSwitch (owner)
    {
    }

    SegmentSwitchAccessibilityHandler::ValueInterface::~ValueInterface() = default;

    bool SegmentSwitchAccessibilityHandler::ValueInterface::isReadOnly() const
    {
        return false;
    }

    double SegmentSwitchAccessibilityHandler::ValueInterface::getCurrentValue() const
    {
        return static_cast<double> (segmentSwitch.getSelectedIndex());
    }

    juce::String SegmentSwitchAccessibilityHandler::ValueInterface::getCurrentValueAsString() const
    {
        // StringArray gives an empty string for an index outside it, so a switch without labels
        // reports empty text.
        return segmentSwitch.getAccessibilityLabels()[segmentSwitch.getSelectedIndex()];
    }

    void SegmentSwitchAccessibilityHandler::ValueInterface::setValue (double newValue)
    {
        // NaN would pass through the clamp, and converting it to an int is undefined.
        if (std::isnan (newValue))
            return;

        const auto last = static_cast<double> (std::max (0, segmentSwitch.getNumSegments() - 1));
        // nearbyint rounds halves to even in the default rounding mode.
        const auto nearest = std::nearbyint (juce::jlimit (0.0, last, newValue));
        // With three segments, 1.5 selects 2, 0.5 selects 0 and 9 selects 2.
        segmentSwitch.setSelectedIndex (static_cast<int> (nearest), juce::sendNotificationSync);
    }

    void SegmentSwitchAccessibilityHandler::ValueInterface::setValueAsString (const juce::String& newValue)
    {
        const auto& names = segmentSwitch.getAccessibilityLabels();

        // Case is ignored and the first match wins, so of two equal names only the earlier can be
        // reached this way. Unknown text leaves the selection alone.
        for (int i = 0; i < names.size(); ++i)
        {
            if (names[i].equalsIgnoreCase (newValue))
            {
                segmentSwitch.setSelectedIndex (i, juce::sendNotificationSync);
                return;
            }
        }
    }

    juce::AccessibilityValueInterface::AccessibleValueRange SegmentSwitchAccessibilityHandler::ValueInterface::getRange() const
    {
        // The range ends at the last index, not at the count: three segments give 0 to 2 in steps
        // of 1, and no segments give 0 to 0.
        const auto last = static_cast<double> (std::max (0, segmentSwitch.getNumSegments() - 1));
        return { { 0.0, last }, 1.0 };
    }
} // namespace detail

} // namespace slvx4820::ui
