/*
 * Tests the EQ analyzer against a real processor: layout, band and filter edits by mouse, bypass,
 * spectrum capture and painting. The fixture shows an expanded analyzer inside a host component on
 * a desktop window. Tests send mouse events and then read plain parameter values, the undo history
 * and, through an inspector, the analyzer's internal state, while a gesture counter checks that
 * each begun host gesture is ended. For the spectrum, audio passes through processBlock, which
 * queues frames in the processor, and a tick or the running timer takes them out. The inspector is
 * built on the analyzer and has to be released before it.
 */
#include "gui_analyzer/AnalyzerTestAccess.h"
#include "gui_support/GuiTestSupport.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
namespace gui = slvx4820::test::gui;
using slvx4820::ui::EqAnalyzer;
using slvx4820::ui::EqAnalyzerInspector;

//==============================================================================
/** Counts host gestures per parameter. */
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    // Listens to each parameter until destruction, so the counter must not outlive the processor.
    // As a local in a test it goes before the fixture's members.
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // True when each begin has met its end, and also when no gesture was seen at all. Tests
    // therefore check for false in the middle of a drag to prove that a gesture was really open.
    bool balanced() const
    {
        for (const auto& [index, count] : open)
            if (count != 0)
                return false;

        return true;
    }

    // Counts starts only and ignores ends. The lookup by count keeps at() from throwing for a
    // parameter that never began a gesture.
    int begun (int index) const { return begins.count (index) != 0 ? begins.at (index) : 0; }

private:
    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        // The first access creates the entry with zero, so an end without a begin leaves -1 and
        // also counts as unbalanced.
        open[index] += starting ? 1 : -1;

        if (starting)
            ++begins[index];
    }

    juce::AudioProcessor& processor;
    // One holds begins minus ends for a parameter index, the other only grows.
    std::map<int, int> open, begins;
};

//==============================================================================
class EqAnalyzerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        host.setSize (1100, 420);
        analyzer = std::make_unique<EqAnalyzer> (processor);
        host.addAndMakeVisible (*analyzer);
        analyzer->setExpanded (true);
        // Expected positions in the tests follow from this size, for example the tab row counted
        // from the height of 370.
        analyzer->setBounds (0, 0, 1032, 370);
        // Capture runs only while the analyzer is showing, so the tests need the host on the
        // desktop.
        window = std::make_unique<gui::ScopedDesktopWindow> (host);
        inspector = std::make_unique<EqAnalyzerInspector> (*analyzer);
    }

    // Releases the inspector before the analyzer it refers to, and the analyzer before the window.
    // Tests that have already reset the first two are fine, since resetting an empty unique_ptr
    // does nothing.
    void TearDown() override
    {
        inspector.reset();
        analyzer.reset();
        window.reset();
    }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Converts the normalised value back to the parameter's own unit, so that tests can compare
    // dB, Hz or Q.
    float plain (const char* id) { auto& p = parameter (id); return p.convertFrom0to1 (p.getValue()); }

    // Sets a value given in the parameter's own unit. The direct update brings handles and curves
    // up to date at once, without waiting for the timer.
    void setPlain (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        analyzer->updateParameters();
    }

    // Handles move with their parameters, so ask again after a change. Index 1 belongs to the
    // eq.body parameters and index 2 to eq.focus.
    juce::Point<float> handle (int band) const { return inspector->handleCentres()[(size_t) band]; }

    juce::Point<float> tab (int filter) const
    {
        // The tab row starts 98 px above the bottom edge and is 40 px high, so 20 px further down
        // is its middle: 370 - 98 + 20 = 292.
        return { inspector->filterTabCentre (filter), (float) analyzer->getHeight() - 98.0f + 20.0f };
    }

    /** Renders audio through the processor so that analyzer frames queue up. */
    void processSine (int samples, float hz, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // Works in whole blocks, so a count that is no multiple of 512 is rounded up: 1000 samples
        // would render 1024.
        for (int done = 0; done < samples; done += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto s = amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * hz * (float) (sineClock++) / 48000.0f);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }

            processor.processBlock (buffer, midi);
        }
    }

    SLVX4820AudioProcessor processor;
    juce::Component host;
    std::unique_ptr<EqAnalyzer> analyzer;
    std::unique_ptr<gui::ScopedDesktopWindow> window;
    std::unique_ptr<EqAnalyzerInspector> inspector;
    // Runs on across calls, so consecutive stretches of sine join without a jump that would spread
    // over the spectrum.
    int64_t sineClock = 0;
};

//==============================================================================
TEST_F (EqAnalyzerTest, GeometryOfBothForms)
{
    // The expanded form leaves 45 px on the left, 48 on the right (1032 - 45 - 939), 33 above and
    // 120 below (370 - 33 - 217).
    EXPECT_EQ (analyzer->plotBounds(), juce::Rectangle<float> (45.0f, 33.0f, 939.0f, 217.0f));
    // The tab row takes y from 272 up to, but not including, 312, so 311.5 still hits and 312
    // gives -1 for no filter.
    EXPECT_EQ (inspector->hitFilter ({ tab (0).x, 272.0f }), 0);
    EXPECT_EQ (inspector->hitFilter ({ tab (0).x, 311.5f }), 0);
    EXPECT_EQ (inspector->hitFilter ({ tab (0).x, 312.0f }), -1);
    EXPECT_FLOAT_EQ (inspector->maxFrequencyHz(), 20000.0f);
    EXPECT_FLOAT_EQ (inspector->dbRange(), 18.0f);

    analyzer->setExpanded (false);
    analyzer->setBounds (0, 0, 185, 165);
    // The compact margins are 23 px left, 10 right (185 - 23 - 152), 27 above and 23 below (165 -
    // 27 - 115).
    EXPECT_EQ (analyzer->plotBounds(), juce::Rectangle<float> (23.0f, 27.0f, 152.0f, 115.0f));
}

TEST_F (EqAnalyzerTest, HandlesOfBandsAtOneFrequencySpreadVertically)
{
    for (const auto* id : { "eq.body.frequency", "eq.focus.frequency" })
        setPlain (id, 2000.0f);

    const auto centres = inspector->handleCentres();
    EXPECT_FLOAT_EQ (centres[1].x, centres[2].x);
    // Handles that share an x are pushed at least 26 px apart, so that each can still be hit at
    // its own centre.
    EXPECT_GE (std::abs (centres[1].y - centres[2].y), 26.0f);
    EXPECT_EQ (inspector->hitBand (centres[2]), 2);
    EXPECT_EQ (inspector->hitBand (centres[1]), 1);
}

//==============================================================================
TEST_F (EqAnalyzerTest, DraggingUpByHalfThePlotAsksForTheWholeUpperScale)
{
    GestureCounter gestures (processor);
    const auto start = handle (1);
    // The scale runs from -18 to +18 dB over the plot height of 217 px, so half of it, 108.5 px,
    // stands for 18 dB.
    const auto halfPlot = analyzer->plotBounds().getHeight() / 2.0f;

    gui::drag (*analyzer, start, start - juce::Point<float> (0.0f, halfPlot), 10);

    // +18 dB asked, +12 dB is the parameter's maximum; the frequency stays.
    EXPECT_FLOAT_EQ (plain ("eq.body.amountDb"), 12.0f);
    EXPECT_NEAR (plain ("eq.body.frequency"), 470.0f, 0.5f);
    EXPECT_EQ (processor.getUndoDescription(), "EQ LMF point");
    EXPECT_TRUE (gestures.balanced());
    // -1 means that no band holds a gesture.
    EXPECT_EQ (inspector->gestureBand(), -1);

    // The ten moves of the drag form a single undo step: one undo restores 0 dB and leaves nothing
    // more to undo.
    EXPECT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (plain ("eq.body.amountDb"), 0.0f);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (EqAnalyzerTest, VerticalDragMovesTheCurveAtTheBandByTheMouseDistance)
{
    const auto start = handle (2);
    // The anchor is read instead of the handle because it lies on the curve, while a handle may be
    // shifted away from its neighbours.
    const auto before = inspector->bandAnchor (2).y;
    const auto plotHeight = analyzer->plotBounds().getHeight();

    gui::drag (*analyzer, start, start - juce::Point<float> (0.0f, 30.0f), 6);

    // The curve at the band frequency moved by 30 px of the (unchanged) scale.
    const auto expectedDb = 30.0f * 2.0f * 18.0f / plotHeight;
    // Expected are 30 px of the 217 px that span 36 dB, about 4.98 dB. As y grows downwards, an
    // upward move makes the difference positive.
    const auto movedDb = (before - inspector->bandAnchor (2).y) * 2.0f * inspector->dbRange() / plotHeight;
    EXPECT_FLOAT_EQ (inspector->dbRange(), 18.0f);
    EXPECT_NEAR (movedDb, expectedDb, 0.1f);
    // The distance has to match on the drawn curve, so the gain itself needs only to be positive.
    EXPECT_GT (plain ("eq.focus.amountDb"), 0.0f);
    EXPECT_NEAR (plain ("eq.focus.frequency"), 2700.0f, 1.0f);
}

TEST_F (EqAnalyzerTest, HorizontalDragMovesOnlyTheFrequencyAndShiftIsFine)
{
    GestureCounter gestures (processor);
    const auto x0 = inspector->xForFrequency (470.0f);
    const auto start = handle (1);

    gui::drag (*analyzer, start, start + juce::Point<float> (100.0f, 0.0f), 5);
    EXPECT_NEAR (plain ("eq.body.frequency"), inspector->frequencyForX (x0 + 100.0f), 1.0f);
    // Compared exactly, since a purely horizontal drag must not write even a tiny gain.
    EXPECT_EQ (plain ("eq.body.amountDb"), 0.0f);
    EXPECT_TRUE (gestures.balanced());

    // Both band parameters joined the gesture although only one changed.
    const auto frequencyIndex = parameter ("eq.body.frequency").getParameterIndex();
    const auto amountIndex = parameter ("eq.body.amountDb").getParameterIndex();
    EXPECT_EQ (gestures.begun (frequencyIndex), 1);
    EXPECT_EQ (gestures.begun (amountIndex), 1);

    // Puts the band back at 470 Hz, so that x0 is also the start of the second drag.
    setPlain ("eq.body.frequency", 470.0f);
    const auto again = handle (1);
    gui::drag (*analyzer, again, again + juce::Point<float> (100.0f, 0.0f), 5, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    // With shift a move counts for a fifth, so 100 px of mouse travel shift the band by 20 px.
    EXPECT_NEAR (plain ("eq.body.frequency"), inspector->frequencyForX (x0 + 20.0f), 1.0f);
    EXPECT_TRUE (gestures.balanced());
}

TEST_F (EqAnalyzerTest, ScaleStaysDuringABandDragAndFollowsAfterwards)
{
    // Two bells on one frequency boost beyond the narrowest scale.
    setPlain ("eq.body.frequency", 1500.0f);
    setPlain ("eq.focus.frequency", 1500.0f);
    setPlain ("eq.body.q", 0.3f);
    setPlain ("eq.focus.q", 0.3f);
    setPlain ("eq.body.amountDb", 12.0f);
    setPlain ("eq.focus.amountDb", 12.0f);
    const auto wide = inspector->dbRange();
    ASSERT_GT (wide, 18.0f);

    const auto start = handle (1);
    // Press, moves and release are sent separately here, because the scale has to be read while
    // the button is still down.
    gui::mouseDown (*analyzer, start);

    for (int i = 1; i <= 10; ++i)
        gui::mouseDrag (*analyzer, start, start + juce::Point<float> (0.0f, 20.0f * (float) i));

    EXPECT_LT (plain ("eq.body.amountDb"), 0.0f);
    // The gain has dropped far enough for a narrower scale, but a change during the drag would
    // alter how many dB a pixel stands for under the pointer.
    EXPECT_FLOAT_EQ (inspector->dbRange(), wide);

    gui::mouseUp (*analyzer, start, start + juce::Point<float> (0.0f, 200.0f));
    EXPECT_LT (inspector->dbRange(), wide);
}

TEST_F (EqAnalyzerTest, FilterTabDragIsLimitedToItsRangeAndSwitchesTheFilterOn)
{
    GestureCounter gestures (processor);
    // Zero is the off state of a filter, not a frequency.
    EXPECT_EQ (plain ("input.hpfHz"), 0.0f);

    // The drag goes far beyond the plot on purpose, so the result is the upper limit of the
    // high-pass, 400 Hz.
    gui::drag (*analyzer, tab (0), tab (0) + juce::Point<float> (2000.0f, 0.0f), 20);
    EXPECT_NEAR (plain ("input.hpfHz"), 400.0f, 0.5f);
    EXPECT_EQ (processor.getUndoDescription(), "Input HPF");
    EXPECT_TRUE (gestures.balanced());

    gui::drag (*analyzer, tab (0), tab (0) - juce::Point<float> (2000.0f, 0.0f), 20);
    // Dragging to the far left stops at 20 Hz and not at 0, so a drag can't switch the filter off.
    EXPECT_NEAR (plain ("input.hpfHz"), 20.0f, 0.5f);

    // The low-pass has its own lower limit of 3000 Hz.
    gui::drag (*analyzer, tab (1), tab (1) - juce::Point<float> (3000.0f, 0.0f), 20);
    EXPECT_NEAR (plain ("input.lpfHz"), 3000.0f, 1.0f);
    EXPECT_EQ (processor.getUndoDescription(), "Input LPF");
    EXPECT_TRUE (gestures.balanced());
}

//==============================================================================
TEST_F (EqAnalyzerTest, WheelStepsWithinTheTimeoutFormOneQStep)
{
    GestureCounter gestures (processor);
    const auto over = handle (2);

    // Back to back, as a wheel sends a burst: no message runs between the steps, so however slow
    // the machine, none of the gaps reaches the timeout.
    for (int i = 0; i < 10; ++i)
        gui::mouseWheel (*analyzer, over, 0.05f);

    // Ten steps of 0.05 add up to 0.5, and Q grows by the factor e, so the exponent is twice the
    // wheel sum: 0.71 * 2.718 is about 1.93.
    EXPECT_NEAR (plain ("eq.focus.q"), 0.71f * std::exp (1.0f), 0.05f);
    // A wheel has no release event, so the gesture stays open after the last step.
    EXPECT_EQ (inspector->gestureBand(), 2);
    EXPECT_FALSE (gestures.balanced());

    // The timer closes the gesture once 240 ms pass without a wheel change.
    ASSERT_TRUE (gui::pumpUntil ([this] { return inspector->gestureBand() < 0; }, 1000));
    EXPECT_TRUE (gestures.balanced());
    EXPECT_EQ (processor.getUndoDescription(), "EQ HMF Q");

    // A later burst is a step of its own.
    gui::mouseWheel (*analyzer, handle (2), -0.05f);
    ASSERT_TRUE (gui::pumpUntil ([this] { return inspector->gestureBand() < 0; }, 1000));

    // The first undo takes back only the later burst, the second the whole run of ten steps, after
    // which the history is empty.
    EXPECT_TRUE (processor.undo());
    EXPECT_NEAR (plain ("eq.focus.q"), 0.71f * std::exp (1.0f), 0.05f);
    EXPECT_TRUE (processor.undo());
    EXPECT_NEAR (plain ("eq.focus.q"), 0.71f, 0.01f);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (EqAnalyzerTest, WheelOverTheShelvesDoesNothing)
{
    // Bands 0 and 3 are the shelves. The step is ten times the size used for the Q test and still
    // must open neither a gesture nor an undo step.
    for (int band : { 0, 3 })
        gui::mouseWheel (*analyzer, handle (band), 0.5f);

    EXPECT_EQ (inspector->gestureBand(), -1);
    EXPECT_FALSE (processor.canUndo());
}

//==============================================================================
TEST_F (EqAnalyzerTest, DoubleClickSwitchesAFilterOffAndBackOn)
{
    GestureCounter gestures (processor);
    setPlain ("input.hpfHz", 120.0f);

    gui::doubleClick (*analyzer, tab (0));
    EXPECT_EQ (plain ("input.hpfHz"), 0.0f);
    EXPECT_EQ (processor.getUndoDescription(), "Input HPF");

    // The filter comes back at the 120 Hz it had before it was switched off, so the analyzer has
    // to remember the last frequency in use.
    gui::doubleClick (*analyzer, tab (0));
    EXPECT_NEAR (plain ("input.hpfHz"), 120.0f, 0.5f);
    EXPECT_TRUE (gestures.balanced());

    // Before any use the low-pass comes on at 12 kHz.
    gui::doubleClick (*analyzer, tab (1));
    EXPECT_NEAR (plain ("input.lpfHz"), 12000.0f, 1.0f);
}

TEST_F (EqAnalyzerTest, DoubleClickResetsABandGainOnlyWhenItIsNotZero)
{
    // At 0 dB there is nothing to reset, and an empty undo step would make canUndo true.
    gui::doubleClick (*analyzer, handle (1));
    EXPECT_FALSE (processor.canUndo());

    setPlain ("eq.body.amountDb", 4.0f);
    // Starts a new transaction, so that the gain set up above does not belong to the step under
    // test.
    processor.beginUndoTransaction ({});
    gui::doubleClick (*analyzer, handle (1));
    EXPECT_EQ (plain ("eq.body.amountDb"), 0.0f);
    EXPECT_EQ (processor.getUndoDescription(), "EQ LMF point");
}

//==============================================================================
TEST_F (EqAnalyzerTest, EqBypassDuringABandDragEndsIt)
{
    GestureCounter gestures (processor);
    const auto start = handle (1);
    gui::mouseDown (*analyzer, start);
    gui::mouseDrag (*analyzer, start, start - juce::Point<float> (0.0f, 20.0f));
    // Proves that the gesture is open before the bypass arrives; otherwise the later check for
    // balance would show nothing.
    EXPECT_FALSE (gestures.balanced());
    const auto gain = plain ("eq.body.amountDb");

    // The test requests no update here: by the end of the next move the drag must be over and its
    // gesture closed.
    parameter ("eq.bypass").setValueNotifyingHost (1.0f);
    gui::mouseDrag (*analyzer, start, start - juce::Point<float> (0.0f, 60.0f));

    EXPECT_EQ (inspector->dragBand(), -1);
    EXPECT_TRUE (gestures.balanced());
    // The second move went 40 px further than the first, so a drag that still ran would have
    // changed the gain.
    EXPECT_EQ (plain ("eq.body.amountDb"), gain);

    // The bands are refused while the filter tabs still react.
    gui::mouseUp (*analyzer, start, start);
    // The pointer must not even mark a band as hovered while the EQ is bypassed.
    gui::mouseMove (*analyzer, handle (1));
    EXPECT_EQ (inspector->hoverBand(), -1);
    gui::mouseMove (*analyzer, tab (0));
    EXPECT_EQ (inspector->hoverFilter(), 0);
}

TEST_F (EqAnalyzerTest, GlobalBypassEndsAFilterDragAtTheNextTick)
{
    GestureCounter gestures (processor);
    gui::mouseDown (*analyzer, tab (0));
    gui::mouseDrag (*analyzer, tab (0), tab (0) + juce::Point<float> (50.0f, 0.0f));
    EXPECT_EQ (inspector->gestureFilter(), 0);

    parameter ("global.bypass").setValueNotifyingHost (1.0f);
    // A direct tick stands for the timer, so the drag has to end without a further mouse event.
    inspector->tick();

    EXPECT_EQ (inspector->dragFilter(), -1);
    EXPECT_TRUE (gestures.balanced());

    // Read after the drag has ended. Unlike the EQ bypass, the global one also blocks the filter
    // tabs, so neither a drag nor a double-click may change this value.
    const auto hz = plain ("input.hpfHz");
    gui::drag (*analyzer, tab (0), tab (0) + juce::Point<float> (80.0f, 0.0f), 4);
    gui::doubleClick (*analyzer, tab (0));
    EXPECT_EQ (plain ("input.hpfHz"), hz);
}

TEST_F (EqAnalyzerTest, DestructionDuringADragClosesTheGestureAndTheProducer)
{
    GestureCounter gestures (processor);
    const auto start = handle (3);
    gui::mouseDown (*analyzer, start);
    gui::mouseDrag (*analyzer, start, start - juce::Point<float> (10.0f, 25.0f));
    EXPECT_FALSE (gestures.balanced());
    // Bit 0 of the state tells whether the processor produces analyzer frames.
    EXPECT_EQ (processor.getAnalyzerEnableState() & 1, 1);

    // Destroys the analyzer with the button still down, so its destructor has to end the gesture
    // and switch the producer off.
    inspector.reset();
    analyzer.reset();

    EXPECT_TRUE (gestures.balanced());
    EXPECT_EQ (processor.getAnalyzerEnableState() & 1, 0);
    // The interrupted drag keeps its undo step and name.
    EXPECT_EQ (processor.getUndoDescription(), "EQ HF point");
}

//==============================================================================
TEST_F (EqAnalyzerTest, CaptureFollowsVisibilityOfTheAnalyzerAndItsAncestors)
{
    const auto producerOn = [this] { return (processor.getAnalyzerEnableState() & 1) == 1; };

    // Capture state, timer and producer have to change together: a timer without a producer would
    // find no new frames, and a producer without a reader would work for nothing.
    EXPECT_TRUE (inspector->capturing());
    EXPECT_TRUE (inspector->timerRunning());
    EXPECT_TRUE (producerOn());

    // Hides the parent only; the analyzer's own visible flag stays set, so that flag alone can't
    // decide about capture.
    host.setVisible (false);
    EXPECT_FALSE (inspector->capturing());
    EXPECT_FALSE (inspector->timerRunning());
    EXPECT_FALSE (producerOn());

    host.setVisible (true);
    EXPECT_TRUE (producerOn());

    analyzer->setVisible (false);
    EXPECT_FALSE (producerOn());
    analyzer->setVisible (true);
    EXPECT_TRUE (producerOn());

    // Moved to another parent that is not on screen (the workspace before it is shown) and back.
    juce::Component elsewhere;
    // Adding the analyzer here takes it from the host. It is visible, but its new parent is in no
    // window, so it isn't showing.
    elsewhere.addAndMakeVisible (*analyzer);
    EXPECT_FALSE (producerOn());
    host.addAndMakeVisible (*analyzer);
    EXPECT_TRUE (producerOn());

    // A new, deeper parent is watched too.
    juce::Component middle;
    middle.setBounds (host.getLocalBounds());
    host.addAndMakeVisible (middle);
    // The analyzer now sits two levels below the host, and hiding the level in between has to stop
    // the capture as well.
    middle.addAndMakeVisible (*analyzer);
    EXPECT_TRUE (producerOn());
    middle.setVisible (false);
    EXPECT_FALSE (producerOn());
    // Showing again under the host, although the middle component is still hidden.
    host.addAndMakeVisible (*analyzer);
    EXPECT_TRUE (producerOn());
}

TEST_F (EqAnalyzerTest, SpectrumFollowsFramesAndDropsStaleOnes)
{
    // A bin is 1500 / 128 = 11.72 Hz wide, which is 48000 / 4096.
    const auto bin = (size_t) 128;   // 1500 Hz at 48 kHz

    processSine (8192, 1500.0f);
    inspector->tick();
    EXPECT_GT (inspector->spectrum().smoothedDb[bin], -60.0f);

    // Frames queued before a capture switch are stale.
    processSine (8192, 1500.0f);
    // Hiding and showing again switches the capture off and on while frames from before still wait
    // in the queue.
    host.setVisible (false);
    host.setVisible (true);
    inspector->tick();

    // -120 dB is the floor, so no bin may have taken anything from the old frames.
    for (auto level : inspector->spectrum().smoothedDb)
        ASSERT_EQ (level, -120.0f);

    // The tick must also have removed the stale frames from the queue, not merely skipped them.
    SLVX4820AudioProcessor::AnalyzerFrame leftover;
    EXPECT_FALSE (processor.popAnalyzerFrame (leftover));

    // So are frames made before a new prepare.
    processSine (8192, 1500.0f);
    // Even a prepare with the same rate and block size makes the queued frames invalid.
    processor.prepareToPlay (48000.0, 512);
    inspector->tick();
    EXPECT_EQ (inspector->spectrum().smoothedDb[bin], -120.0f);
}

TEST_F (EqAnalyzerTest, SpectrumFallsWithoutFrames)
{
    processSine (16384, 1500.0f);
    // Repeated ticks let the level rise and use up the queued frames, so that nothing feeds the
    // spectrum during the wait below.
    for (int i = 0; i < 3; ++i)
        inspector->tick();

    const auto peak = inspector->spectrum().smoothedDb[128];
    ASSERT_GT (peak, -20.0f);

    // After three hops without frames the levels fall by 35 dB/s, at most 7 dB a tick.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    gui::pumpMessages (300);
    // The time is measured because pumping may take longer than the 300 ms asked for, and the
    // allowed fall grows with it.
    const auto seconds = static_cast<float> ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    const auto fallen = inspector->spectrum().smoothedDb[128];
    EXPECT_LT (fallen, peak - 3.0f);
    // The 7 dB leave room for one tick. After exactly 0.3 s the level may have fallen by at most
    // 35 * 0.3 + 7 = 17.5 dB.
    EXPECT_GE (fallen, peak - 35.0f * seconds - 7.0f);
}

TEST_F (EqAnalyzerTest, NoFrameIsReadAfterTheAnalyzerIsGone)
{
    // Enough audio for exactly one frame, as the two pops at the end confirm.
    processSine (4096, 1000.0f);
    inspector.reset();
    analyzer.reset();

    // The producer is off, so new audio makes no frames; the queued one stays unread.
    processSine (8192, 1000.0f);
    gui::pumpMessages (100);

    SLVX4820AudioProcessor::AnalyzerFrame frame;
    // The first pop gets the frame queued before the destruction, so nobody has read it; the
    // second finds the queue empty, so the later audio made none.
    EXPECT_TRUE (processor.popAnalyzerFrame (frame));
    EXPECT_FALSE (processor.popAnalyzerFrame (frame));
}

//==============================================================================
TEST_F (EqAnalyzerTest, CompactPressOfAnyButtonOpens)
{
    analyzer->setExpanded (false);
    analyzer->setBounds (0, 0, 185, 165);

    int clicks = 0;
    analyzer->onClick = [&clicks] { ++clicks; };

    // There is no release in between, so each count comes from the press itself, and the right
    // button counts as well as the left.
    gui::mouseDown (*analyzer, { 90.0f, 80.0f });
    gui::mouseDown (*analyzer, { 90.0f, 80.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (clicks, 2);

    // Compact: no editing.
    EXPECT_FALSE (processor.canUndo());
}

/** Real mouse events through the window: the first press of a double-click on the compact
    analyzer opens a "workspace" with a button right under the pointer; the second press must
    not press that button. */
TEST (EqAnalyzerDoubleClick, SecondPressDoesNotReachTheWorkspaceUnderThePointer)
{
    SLVX4820AudioProcessor processor;
    juce::Component canvas, workspace;
    canvas.setSize (600, 400);
    workspace.setBounds (canvas.getLocalBounds());
    // Added without being made visible, so the workspace can't take the first press.
    canvas.addChildComponent (workspace);

    juce::TextButton button ("Back");
    button.setBounds (380, 220, 150, 60);
    int buttonClicks = 0;
    button.onClick = [&buttonClicks] { ++buttonClicks; };
    workspace.addAndMakeVisible (button);

    EqAnalyzer analyzer (processor);
    analyzer.setBounds (350, 200, 185, 165);
    canvas.addAndMakeVisible (analyzer);
    // Opens the workspace during the press. The analyzer moves to the top left corner at 300 by
    // 180, so the pointer is no longer over it and the button would be the next component hit.
    analyzer.onClick = [&]
    {
        workspace.setVisible (true);
        workspace.toFront (false);
        workspace.addAndMakeVisible (analyzer);
        analyzer.setExpanded (true);
        analyzer.setBounds (0, 0, 300, 180);
    };

    gui::ScopedDesktopWindow window (canvas);
    auto* peer = canvas.getPeer();
    ASSERT_NE (peer, nullptr);

    // Lies within the compact analyzer (x 350 to 535, y 200 to 365) and within the button (x 380
    // to 530, y 220 to 280).
    const juce::Point<float> pointer { 420.0f, 250.0f };
    const auto send = [&] (juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pointer, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };
    const auto clickOnce = [&]
    {
        send (juce::ModifierKeys::leftButtonModifier);
        send ({});
    };

    clickOnce();
    // Shows that the first click has opened the workspace, without which the count of zero below
    // would prove nothing.
    ASSERT_EQ (analyzer.getParentComponent(), &workspace);
    clickOnce();
    EXPECT_EQ (buttonClicks, 0);

    // Once the double-click time has passed, the button works as usual. (A slow machine may run
    // the timer late, so the test waits for it.)
    const auto doubleClickOver = juce::Time::currentTimeMillis() + juce::MouseEvent::getDoubleClickTimeout() + 50;
    // Waiting for the button alone isn't enough: the click must also come late enough to count as
    // a new single click.
    ASSERT_TRUE (gui::pumpUntil ([&] { return canvas.getComponentAt (pointer) == &button
                                              && juce::Time::currentTimeMillis() > doubleClickOver; },
                                 juce::MouseEvent::getDoubleClickTimeout() + 5000));
    clickOnce();
    EXPECT_EQ (buttonClicks, 1);
}

//==============================================================================
TEST_F (EqAnalyzerTest, BackgroundIsCachedPerPixelScale)
{
    gui::renderComponent (*analyzer, 1.0f);
    EXPECT_EQ (inspector->backgroundImage().getWidth(), 1032);
    // Copying a juce::Image shares its pixel data and == compares that shared object, so the check
    // after the second rendering fails if the background was drawn anew.
    const auto cached = inspector->backgroundImage();

    gui::renderComponent (*analyzer, 1.0f);
    EXPECT_EQ (inspector->backgroundImage(), cached);

    gui::renderComponent (*analyzer, 2.0f);
    // At scale 2 the cache has to hold device pixels, 2 * 1032 by 2 * 370, or the background would
    // look blurred.
    EXPECT_EQ (inspector->backgroundImage().getWidth(), 2064);
    EXPECT_EQ (inspector->backgroundImage().getHeight(), 740);
}

TEST_F (EqAnalyzerTest, ScreenshotsOfBothFormsWithSpectrumAndCurves)
{
    setPlain ("eq.foundation.amountDb", 4.0f);
    setPlain ("eq.body.amountDb", -5.0f);
    setPlain ("eq.focus.amountDb", 7.5f);
    setPlain ("eq.air.amountDb", 3.0f);
    setPlain ("input.hpfHz", 60.0f);
    setPlain ("input.lpfHz", 16000.0f);
    parameter ("eq.mode").setValueNotifyingHost (parameter ("eq.mode").convertTo0to1 (1.0f));
    // The mode was set without setPlain, so the update it would have made is requested here.
    analyzer->updateParameters();

    // A few tones with some noise, so that the spectrum has something to show.
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // 96 blocks of 512 samples are 49152 samples, a little over one second at 48 kHz.
    for (int block = 0; block < 96; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto t = (float) (sineClock++) / 48000.0f;
            const auto s = 0.2f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * t)
                         + 0.08f * std::sin (juce::MathConstants<float>::twoPi * 1320.0f * t)
                         + 0.03f * std::sin (juce::MathConstants<float>::twoPi * 7000.0f * t)
                         + 0.02f * (random.nextFloat() * 2.0f - 1.0f);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }

        processor.processBlock (buffer, midi);

        // A tick after every fourth block, that is every 2048 samples, takes frames out while the
        // audio is still being rendered.
        if (block % 4 == 3)
            inspector->tick();
    }

    gui::mouseMove (*analyzer, { 500.0f, 120.0f });
    juce::Image compareOff, compareOn, compact;
    gui::saveScreenshot (*analyzer, "eq_analyzer_expanded", &compareOff);

    // Sets the flag directly instead of using the workspace button, so the curves have to be
    // marked as outdated and rebuilt by hand.
    analyzer->compareCurves = true;
    analyzer->responsesDirty = true;
    analyzer->rebuildResponses();
    EXPECT_FALSE (inspector->dashedPath (0).isEmpty());
    EXPECT_FALSE (inspector->dashedPath (2).isEmpty());
    // Index 1 is the eq.mode value set above, and it is the one that gets no dashed path.
    EXPECT_TRUE (inspector->dashedPath (1).isEmpty());
    // Takes the pointer away, so this picture shows no hover marks.
    gui::mouseExit (*analyzer, { 0.0f, 0.0f });
    gui::saveScreenshot (*analyzer, "eq_analyzer_expanded_compare", &compareOn);

    gui::mouseMove (*analyzer, handle (2));
    gui::saveScreenshot (*analyzer, "eq_analyzer_expanded_hover");

    analyzer->setExpanded (false);
    analyzer->setBounds (0, 0, 185, 165);
    gui::saveScreenshot (*analyzer, "eq_analyzer_compact", &compact);

    ASSERT_TRUE (compareOff.isValid() && compareOn.isValid() && compact.isValid());

    // Compares every second pixel in both directions inside the plot, 100 rows of 465 points. More
    // than 200 of them have to differ, which shows that the dashed curves are really painted.
    int differing = 0;
    for (int y = 40; y < 240; y += 2)
        for (int x = 50; x < 980; x += 2)
            differing += compareOff.getPixelAt (x, y) != compareOn.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 200);
}

} // namespace

namespace
{
TEST_F (EqAnalyzerTest, FilterRowEditsReachTheCurvesAndItsEditorClosesWithTheCapture)
{
    // The row is a direct child of the analyzer and is found by its type.
    slvx4820::ui::InputFilterControls* row = nullptr;
    for (auto* child : analyzer->getChildren())
        if (auto* controls = dynamic_cast<slvx4820::ui::InputFilterControls*> (child))
            row = controls;

    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->isVisible());
    // The row lines up with the plot, starting at x 45 with a width of 939, and ends at 324 + 44 =
    // 368, 2 px above the bottom edge.
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (45, 324, 939, 44));

    // The first value of the first curve lies at the low end of the axis, where a high-pass cuts
    // most.
    const auto lowEnd = inspector->curves()[0][0];
    juce::Button* hpfButton = nullptr;
    for (auto* child : row->getChildren())
        if (child->getName() == "Expanded HPF enabled")
            hpfButton = dynamic_cast<juce::Button*> (child);

    ASSERT_NE (hpfButton, nullptr);
    gui::clickButton (*hpfButton);

    // The row's change is drawn at once: the high-pass at 80 Hz cuts the low end.
    EXPECT_NEAR (plain ("input.hpfHz"), 80.0f, 0.5f);
    EXPECT_LT (inspector->curves()[0][0], lowEnd - 20.0f);

    auto& label = row->frequencyLabel (1);
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    // The text is typed but not confirmed, and the false keeps the editor from sending a change
    // message.
    label.getCurrentTextEditor()->setText ("5k", false);

    // Hiding the host ends the capture, which has to close the editor and drop the text: the
    // low-pass stays at 0 instead of going to 5 kHz.
    host.setVisible (false);
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (plain ("input.lpfHz"), 0.0f);

    analyzer->setExpanded (false);
    EXPECT_FALSE (row->isVisible());
}
} // namespace

namespace
{
TEST_F (EqAnalyzerTest, AxisFollowsTheAnalyzerRate)
{
    processor.prepareToPlay (32000.0, 512);
    // The result tells whether anything changed, and a new sample rate alone is enough for that.
    EXPECT_TRUE (analyzer->updateParameters());
    // 15680 Hz is 98 % of the Nyquist frequency of 16 kHz. At 96 kHz the same share would be 47040
    // Hz, so there the limit of 20 kHz applies.
    EXPECT_FLOAT_EQ (inspector->maxFrequencyHz(), 15680.0f);
    EXPECT_FLOAT_EQ (inspector->frequencyForX (analyzer->plotBounds().getRight()), 15680.0f);

    processor.prepareToPlay (96000.0, 512);
    analyzer->updateParameters();
    EXPECT_FLOAT_EQ (inspector->maxFrequencyHz(), 20000.0f);
    // Nothing has changed since the call before, so this one returns false.
    EXPECT_FALSE (analyzer->updateParameters());
}

TEST_F (EqAnalyzerTest, APlotNarrowerThanTenPixelsPaintsNothing)
{
    analyzer->setExpanded (false);
    // The compact margins take 23 + 10 = 33 px of the width, which leaves 42 - 33 = 9.
    analyzer->setBounds (0, 0, 42, 60);   // plot 9 px wide

    // The snapshot of an opaque component starts black; nothing is drawn over it.
    const auto image = gui::renderComponent (*analyzer);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).withAlpha ((juce::uint8) 255), juce::Colours::black) << x << ", " << y;

    analyzer->setBounds (0, 0, 44, 60);   // plot 11 px wide
    // x 20 lies left of the plot, which starts at 23, so the small size must have skipped the
    // whole painting and not just the plot.
    EXPECT_NE (gui::renderComponent (*analyzer).getPixelAt (20, 30).withAlpha ((juce::uint8) 255), juce::Colours::black);
}
} // namespace

namespace
{
/** A double-click as the window delivers it (press, release, press, release, then the
    double-click with the left button still in its modifiers). */
TEST_F (EqAnalyzerTest, RealDoubleClickOnAFilterTabSwitchesItOffInOneStep)
{
    setPlain ("input.hpfHz", 120.0f);
    // Separates the setup from the double-click, so that the undo below can't take back the 120 Hz
    // as well.
    processor.beginUndoTransaction ({});
    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);

    // The analyzer sits at the host's origin, so its coordinates are also those of the window. The
    // point is read once and used for both clicks.
    const auto at = tab (0);
    for (int click = 0; click < 2; ++click)
        for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());

    EXPECT_EQ (plain ("input.hpfHz"), 0.0f);
    EXPECT_EQ (processor.getUndoDescription(), "Input HPF");
    // A single undo has to bring back 120 Hz, so the two presses on the tab must not add drag
    // steps of their own.
    EXPECT_TRUE (processor.undo());
    EXPECT_NEAR (plain ("input.hpfHz"), 120.0f, 0.5f);
}
} // namespace
