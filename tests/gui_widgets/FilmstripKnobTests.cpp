/*
 * Tests the filmstrip knob from three sides: which frame a value shows, how a drag changes the
 * value, and how presses and releases pair up into gestures. A synthetic strip stores each frame's
 * index in its pixels, so a rendered picture can be checked against the expected frame. Events go
 * directly to the knob's handlers, and drags are left open where a test needs an unfinished
 * gesture. The drag figures rest on a travel of 250 px for the full range, or 2000 px with Shift.
 */
#include "gui_support/GuiTestSupport.h"
#include "ui/style/Palette.h"
#include "ui/widgets/FilmstripKnob.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

namespace gui = slvx4820::test::gui;
using slvx4820::ui::FilmstripKnob;
namespace layout3d = slvx4820::ui::layout3d;

// Knob and frame have the same size, so a frame is drawn without resampling and its coded colour
// survives.
constexpr int knobSize = 40;

/** A filmstrip whose frame f is filled with the grey level f, so a pixel tells the frame. */
juce::Image codedFilmstrip (int frames, int frameSize = knobSize)
{
    // Frames are stacked downwards: 73 frames of 40 px make a strip 2920 px high.
    juce::Image strip (juce::Image::ARGB, frameSize, frames * frameSize, true);
    juce::Graphics g (strip);

    for (int f = 0; f < frames; ++f)
    {
        // The index sits in the red channel alone, with green and blue at 0, so tests read it with
        // getRed(). An 8-bit channel can tell at most 256 frames apart.
        g.setColour (juce::Colour::fromRGB (static_cast<juce::uint8> (f), 0, 0));
        g.fillRect (0, f * frameSize, frameSize, frameSize);
    }

    return strip;
}

std::vector<int> panelFrameMap()
{
    return { layout3d::knobFrameMap.begin(), layout3d::knobFrameMap.end() };
}

/** Counts the slider's drag starts and ends, which the parameter attachment turns into host
    gestures. */
struct DragCounter : juce::Slider::Listener
{
    // The listener interface requires this one; value changes are not counted.
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override { ++starts; }
    void sliderDragEnded (juce::Slider*) override { ++ends; }
    int starts = 0, ends = 0;
};

class Knob : public ::testing::Test
{
protected:
    Knob()
    {
        knob.setRange (0.0, 1.0);
        knob.setValue (0.0, juce::dontSendNotification);
        knob.setBounds (0, 0, knobSize, knobSize);
        knob.setVisible (true);
        // Added after the setup above, so the counters start from zero.
        knob.addListener (&drags);
    }

    // The counter is declared after the knob and so destroyed first; it has to be unregistered
    // before that.
    ~Knob() override { knob.removeListener (&drags); }

    // The position along the travel from 0 to 1. It equals the value only while the range is 0 to
    // 1.
    double proportion() { return knob.valueToProportionOfLength (knob.getValue()); }

    /** Press at the knob's centre, then move to each offset (x, y) from there. */
    void pressAndMove (std::initializer_list<std::pair<juce::Point<float>, juce::ModifierKeys>> moves)
    {
        // The press carries the first move's modifiers, so that a drag with Shift starts with
        // Shift already down rather than changing speed at its first move. There is no release:
        // the caller ends the drag or leaves it open.
        gui::mouseDown (knob, centre, moves.size() > 0 ? moves.begin()->second : left);
        for (const auto& [offset, modifiers] : moves)
            gui::mouseDrag (knob, centre, centre + offset, modifiers);
    }

    FilmstripKnob knob { codedFilmstrip (layout3d::knobSourceFrames), layout3d::knobSourceFrames, panelFrameMap() };
    DragCounter drags;
    const juce::Point<float> centre { 20.0f, 20.0f };
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
};

//==============================================================================
TEST (KnobFrameMap, SpreadsTheLogicalPositionsOverEveryFrameInOrder)
{
    const auto& map = layout3d::knobFrameMap;
    ASSERT_EQ (map.size(), 120u);
    EXPECT_EQ (layout3d::knobSourceFrames, 73);

    // The 120 positions are spread over frames 0 to 72 by rounding i * 72 / 119: position 5 gives
    // 3.03, so frame 3. An exact half cannot occur, since 144 * i is even and 119 times an odd
    // number is odd, so the rounding mode for ties does not matter.
    for (size_t i = 0; i < map.size(); ++i)
        EXPECT_EQ (map[i], static_cast<int> (std::lround (static_cast<double> (i) * 72.0 / 119.0))) << "position " << i;

    const std::vector<int> start (map.begin(), map.begin() + 12);
    EXPECT_EQ (start, (std::vector<int> { 0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 7 }));
    // The end of the map: 117 gives 70.79, 118 gives 71.39 and 119 gives exactly 72, so the last
    // frame appears only at the very top.
    EXPECT_EQ (map[117], 71);
    EXPECT_EQ (map[118], 71);
    EXPECT_EQ (map[119], 72);

    // Every frame is used and none is skipped.
    for (size_t i = 1; i < map.size(); ++i)
        EXPECT_LE (map[i] - map[i - 1], 1);
}

struct FrameCase
{
    double value;
    int frame;
};

class KnobFrames : public Knob, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P (KnobFrames, ValueShowsItsMappedFrame)
{
    // The cases -3 and 7 lie outside the range and are limited to 0 and 1, hence frames 0 and 72.
    // The case 1/119 is logical position 1, where 72 / 119 = 0.61 rounds to frame 1.
    knob.setValue (GetParam().value, juce::dontSendNotification);
    EXPECT_EQ (knob.frameToDraw(), GetParam().frame);

    // The frame drawn is the one the filmstrip holds at that index.
    const auto picture = gui::renderComponent (knob);
    // Reading the index back from the picture also checks that the right part of the strip is
    // painted, not just that the right number is computed.
    EXPECT_EQ (picture.getPixelAt (knobSize / 2, knobSize / 2).getRed(), GetParam().frame);
}

// At 0.5 the logical position is 59.5, which rounds to the even 60, frame 36.
INSTANTIATE_TEST_SUITE_P (EndsAndMiddle, KnobFrames,
                          ::testing::Values (FrameCase { 0.0, 0 }, FrameCase { 1.0, 72 }, FrameCase { 0.5, 36 },
                                             FrameCase { 1.0 / 119.0, 1 }, FrameCase { -3.0, 0 }, FrameCase { 7.0, 72 }));

TEST (KnobFramesWithoutMap, EachPositionIsAFrame)
{
    // With an empty map there are as many positions as frames, so the values 0 to 9 pick the ten
    // frames directly.
    FilmstripKnob knob (codedFilmstrip (10), 10, {});
    knob.setRange (0.0, 9.0, 1.0);
    knob.setBounds (0, 0, knobSize, knobSize);

    for (int value = 0; value < 10; ++value)
    {
        knob.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (knob.frameToDraw(), value);
    }
}

//==============================================================================
struct DragCase
{
    const char* name;
    double startValue;
    float dx, dy; // from the press; up is negative
    bool shiftHeld;
    // Grid for the position during a drag; 0 leaves it unrounded.
    double positionStep;
    double expectedProportion;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo (const DragCase& c, std::ostream* os) { *os << c.name; }

class KnobDrag : public Knob, public ::testing::WithParamInterface<DragCase>
{
};

TEST_P (KnobDrag, MovesThePositionByTheVerticalDistanceOverTheTravel)
{
    const auto& c = GetParam();
    // Value and step are set before the press, because the drag measures from the position the
    // knob has when pressed.
    knob.setValue (c.startValue, juce::dontSendNotification);
    knob.positionStep = c.positionStep;

    pressAndMove ({ { { c.dx, c.dy }, c.shiftHeld ? shift : left } });
    EXPECT_NEAR (proportion(), c.expectedProportion, 1.0e-9);

    gui::mouseUp (knob, centre, centre + juce::Point<float> (c.dx, c.dy));
    EXPECT_FALSE (knob.isDragging());
}

INSTANTIATE_TEST_SUITE_P (Distances, KnobDrag,
                          ::testing::Values (DragCase { "up_125_is_half", 0.0, 0.0f, -125.0f, false, 0.0, 0.5 },
                                             DragCase { "up_250_is_the_whole_range", 0.0, 0.0f, -250.0f, false, 0.0, 1.0 },
                                             DragCase { "beyond_the_top_stops_at_1", 0.5, 0.0f, -400.0f, false, 0.0, 1.0 },
                                             DragCase { "down_past_the_start_stops_at_0", 0.2, 0.0f, 200.0f, false, 0.0, 0.0 },
                                             DragCase { "down_50_from_the_middle", 0.5, 0.0f, 50.0f, false, 0.0, 0.3 },
                                             DragCase { "shift_250_is_an_eighth", 0.0, 0.0f, -250.0f, true, 0.0, 0.125 },
                                             DragCase { "horizontal_changes_nothing", 0.4, 300.0f, 0.0f, false, 0.0, 0.4 },
                                             DragCase { "step_rounds_0_004_to_0", 0.0, 0.0f, -1.0f, false, 0.01, 0.0 },
                                             DragCase { "step_rounds_0_006_to_0_01", 0.0, 0.0f, -1.5f, false, 0.01, 0.01 },
                                             DragCase { "step_rounds_0_0151_to_0_02", 0.0, 0.0f, -3.775f, false, 0.01, 0.02 },
                                             DragCase { "step_rounding_past_the_top_is_clamped", 0.99, 0.0f, -10.0f, false, 0.4, 1.0 },
                                             DragCase { "step_rounds_after_clamping", 0.99, 0.0f, -10.0f, false, 0.3, 0.9 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (KnobDragProportion, StepRoundsHalvesAwayFromZero)
{
    // 0.015 is exactly half a step of 0.01 away from both neighbours only in decimal; 0.125 with
    // a step of 0.25 is an exact binary half.
    EXPECT_DOUBLE_EQ (FilmstripKnob::dragProportion (0.0, 31.25f, 0.0f, false, 0.25), 0.25);
    // The first case travels 31.25 / 250 = 0.125, half a step, and goes up to 0.25, where rounding
    // halves to even would give 0. Here 93.75 / 250 = 0.375 is one and a half steps and goes up to
    // two.
    EXPECT_DOUBLE_EQ (FilmstripKnob::dragProportion (0.0, 93.75f, 0.0f, false, 0.25), 0.5);
}

TEST_F (Knob, ShiftMidDragReanchorsWithoutAJump)
{
    // At full speed 100 px give 0.4. Measuring the same distance from the original press at the
    // Shift speed would give 0.05, which is the jump this test rules out.
    pressAndMove ({ { { 0.0f, -100.0f }, left } });
    EXPECT_NEAR (proportion(), 0.4, 1.0e-9);

    // Pressing Shift at the same spot keeps the value; the next 100 px move it by 100/2000.
    gui::mouseDrag (knob, centre, centre + juce::Point<float> (0.0f, -100.0f), shift);
    EXPECT_NEAR (proportion(), 0.4, 1.0e-9);
    gui::mouseDrag (knob, centre, centre + juce::Point<float> (0.0f, -200.0f), shift);
    EXPECT_NEAR (proportion(), 0.45, 1.0e-9);

    // Releasing Shift re-anchors again: 25 px more at full speed add 0.1.
    gui::mouseDrag (knob, centre, centre + juce::Point<float> (0.0f, -200.0f), left);
    // Without a new anchor the 200 px from the press would now count at full speed and give 0.8.
    EXPECT_NEAR (proportion(), 0.45, 1.0e-9);
    gui::mouseDrag (knob, centre, centre + juce::Point<float> (0.0f, -225.0f), left);
    EXPECT_NEAR (proportion(), 0.55, 1.0e-9);
}

TEST_F (Knob, ValueSnapsToTheSlidersInterval)
{
    // The snapping here comes from the slider's own interval of 1; the knob's drag step is left as
    // it was.
    knob.setRange (0.0, 10.0, 1.0);
    knob.setValue (0.0, juce::dontSendNotification);
    pressAndMove ({ { { 0.0f, -33.0f }, left } }); // p = 0.132, value 1.32
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);
}

//==============================================================================
TEST_F (Knob, OneDragIsOneGestureAndAStaleOneEndsAtTheNextPress)
{
    pressAndMove ({ { { 0.0f, -10.0f }, left } });
    EXPECT_TRUE (knob.isDragging());
    // The press opens the gesture and the move that follows adds no second start.
    EXPECT_EQ (drags.starts, 1);
    EXPECT_EQ (drags.ends, 0);

    // The release never came: a new press first ends the old drag.
    gui::mouseDown (knob, centre);
    // Ending comes before starting, so starts and ends stay paired and a listener never sees two
    // open gestures.
    EXPECT_EQ (drags.ends, 1);
    EXPECT_EQ (drags.starts, 2);

    gui::mouseUp (knob, centre, centre);
    EXPECT_EQ (drags.ends, 2);
    EXPECT_FALSE (knob.isDragging());

    // A release without a press ends nothing.
    gui::mouseUp (knob, centre, centre);
    EXPECT_EQ (drags.ends, 2);
}

TEST_F (Knob, FinishDragEndsTheGestureOnce)
{
    int startedCallbacks = 0;
    // The callback and the listener both report the start; the callback must fire once for the
    // press and the move together.
    knob.onStartedDragging = [&] { ++startedCallbacks; };

    pressAndMove ({ { { 0.0f, -10.0f }, left } });
    EXPECT_EQ (startedCallbacks, 1);

    knob.finishDrag();
    // The second call finds no open drag and must not report another end.
    knob.finishDrag();
    EXPECT_EQ (drags.ends, 1);
    EXPECT_FALSE (knob.isDragging());

    // Moves after the end change nothing.
    const auto before = knob.getValue();
    // The button was never released, yet this move is ignored, because finishDrag() has already
    // closed the drag.
    gui::mouseDrag (knob, centre, centre + juce::Point<float> (0.0f, -100.0f));
    EXPECT_EQ (knob.getValue(), before);
}

TEST_F (Knob, DisabledKnobNeitherDragsNorShowsTheRingButEndsAStaleDrag)
{
    pressAndMove ({ { { 0.0f, -10.0f }, left } });
    const auto value = knob.getValue();
    // Disabled in the middle of a drag, with one gesture still to be closed.
    knob.setEnabled (false);

    gui::mouseDown (knob, centre);
    // The press on the disabled knob closes the old gesture and opens none, so the counts finish
    // at one each.
    EXPECT_EQ (drags.ends, 1);
    EXPECT_EQ (drags.starts, 1);
    EXPECT_FALSE (knob.isDragging());

    gui::mouseDrag (knob, centre, centre + juce::Point<float> (0.0f, -100.0f));
    EXPECT_EQ (knob.getValue(), value);
}

TEST_F (Knob, WheelAndKeysAreLeftToOthers)
{
    knob.setValue (0.5, juce::dontSendNotification);
    // An exact comparison is right here: the value must not be touched at all, not merely end up
    // close.
    gui::mouseWheel (knob, centre, 1.0f);
    EXPECT_EQ (knob.getValue(), 0.5);

    // Returning false tells JUCE that the key was not used, so it can be offered to the parent
    // components.
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (knob.getWantsKeyboardFocus());
    EXPECT_FALSE (knob.getMouseClickGrabsKeyboardFocus());
}

TEST_F (Knob, DoubleClickReturnsToTheDefaultAsAGesture)
{
    knob.setDoubleClickReturnValue (true, 0.25);
    knob.setValue (0.9, juce::dontSendNotification);
    // Only the double-click handler is called, so the single start and end counted below come from
    // the reset itself. The pair wraps the change as one gesture.
    gui::doubleClick (knob, centre);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.25);
    EXPECT_EQ (drags.starts, 1);
    EXPECT_EQ (drags.ends, 1);
}

//==============================================================================
struct BrokenFilmstripCase
{
    const char* name;
    // Zero stands for a null image; other heights make a plain red strip.
    int imageHeight;
    int frameCount;
    std::vector<int> frameMap;
};

void PrintTo (const BrokenFilmstripCase& c, std::ostream* os) { *os << c.name; }

class BrokenFilmstrip : public ::testing::TestWithParam<BrokenFilmstripCase>
{
};

TEST_P (BrokenFilmstrip, LeavesTheKnobBlankButAdjustable)
{
    const auto& c = GetParam();
    juce::Image strip;
    if (c.imageHeight > 0)
    {
        strip = juce::Image (juce::Image::ARGB, knobSize, c.imageHeight, true);
        // Opaque red makes a wrongly drawn frame visible: the snapshot starts transparent, so
        // alpha 0 at the centre proves that nothing was painted there.
        strip.clear (strip.getBounds(), juce::Colours::red);
    }

    FilmstripKnob knob (strip, c.frameCount, c.frameMap);
    knob.setRange (0.0, 1.0);
    knob.setValue (1.0, juce::dontSendNotification);
    knob.setBounds (0, 0, knobSize, knobSize);
    EXPECT_FALSE (knob.canDrawFrames());

    const auto picture = gui::renderComponent (knob);
    EXPECT_EQ (picture.getPixelAt (20, 20).getAlpha(), 0);

    // Back to the bottom so that the drag has room to go up: 125 px of 250 give 0.5, the same as
    // for a knob with a good strip.
    knob.setValue (0.0, juce::dontSendNotification);
    gui::drag (knob, { 20.0f, 20.0f }, { 20.0f, -105.0f });
    EXPECT_NEAR (knob.getValue(), 0.5, 1.0e-9);
}

// Valid indexes run from 0 to 72, so 73 is the first one past the end. A height of 2921 cannot be
// divided into 73 equal frames.
INSTANTIATE_TEST_SUITE_P (Cases, BrokenFilmstrip,
                          ::testing::Values (BrokenFilmstripCase { "height_not_a_multiple", 73 * knobSize + 1, 73, {} },
                                             BrokenFilmstripCase { "map_entry_past_the_frames", 73 * knobSize, 73, { 0, 73 } },
                                             BrokenFilmstripCase { "negative_map_entry", 73 * knobSize, 73, { -1, 5 } },
                                             BrokenFilmstripCase { "no_frames", 73 * knobSize, 0, {} },
                                             BrokenFilmstripCase { "null_image", 0, 73, {} }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** Paints the knob with the ring forced by a drag and tells whether amber shows on the ring. */
bool ringShows (FilmstripKnob& knob, juce::Point<int> probe)
{
    // Rendering calls the paint code directly, so state changes show up here without a repaint or
    // a message loop.
    const auto picture = gui::renderComponent (knob);
    const auto pixel = picture.getPixelAt (probe.x, probe.y);
    // The coded frame under the ring is black; the amber ring at 0.72 alpha covers most of the pixel.
    return pixel.getRed() > 80 && pixel.getGreen() > 40;
}

TEST_F (Knob, HoverRingFollowsTheShapeOfTheKnob)
{
    // Top of the ellipse (3 px in from the edge); a rounded rectangle also covers the corner area.
    const juce::Point<int> top (20, 3);
    const juce::Point<int> nearCorner (6, 4);

    // The knob is at 0 and draws the black frame, so colour at the probe can come only from the
    // ring.
    EXPECT_FALSE (ringShows (knob, top));

    // The press is left open, which keeps the ring showing for the checks that follow.
    gui::mouseDown (knob, centre);
    EXPECT_TRUE (ringShows (knob, top));
    // The point (6, 4) lies outside the ellipse but on the rounded rectangle, so it tells the two
    // shapes apart.
    EXPECT_FALSE (ringShows (knob, nearCorner));

    // The component's name selects the ring's shape: this one gets the rounded rectangle, which
    // reaches the corner probe.
    knob.setName ("sat.driveDb");
    EXPECT_TRUE (ringShows (knob, nearCorner));

    // Disabling hides the ring even though no release has come.
    knob.setEnabled (false);
    EXPECT_FALSE (ringShows (knob, top));
}

} // namespace
