/*
 * Checks the canvas's meters, lamps, key-input warning and hover bubble by calling its timer
 * callback by hand, so holds, falls and timeouts are counted in ticks instead of real time. A test
 * typically feeds a sine block to the processor, runs a tick that carries the result to the
 * widgets, and reads them through the inspector. Parameter changes likewise need a tick before the
 * widgets are read.
 */
#include "gui_header/HeaderTestSupport.h"

#include "ui/widgets/MeterBallistics.h"

namespace
{

using namespace slvx4820::test;
namespace gui = slvx4820::test::gui;

// GoogleTest builds a new fixture for each test, so every test starts with its own processor, open
// editor and sine phase of zero.
class MeterTimer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test drives the ticks itself.
        open.inspect().stopTimer();
    }

    /** One tick with one new block of audio before it. */
    void tickWithAudio (float amplitude)
    {
        // The block goes first so that the tick finds new audio; ticks without a block count
        // towards the hold that ends in the fall.
        open.processSine (amplitude);
        open.tick();
    }

    OpenEditor open;
};

TEST_F (MeterTimer, LevelsFollowTheAudioInBothInputColumns)
{
    tickWithAudio (0.5f);

    const auto* meterDb = open.inspect().meterDb();
    // At 48 kHz a 375 Hz cycle is 128 samples, so a 512-sample block holds four whole cycles and
    // hits the exact peak. 20 * log10(0.5) is -6.02 dB; an RMS reading would be about -9.03 dB.
    EXPECT_NEAR (meterDb[0], -6.02f, 0.05f);
    EXPECT_NEAR (meterDb[1], -6.02f, 0.05f);
    EXPECT_GT (meterDb[2], -30.0f) << "the output carries the signal too";

    const auto& bars = open.inspect().levelBars().getState();
    EXPECT_FLOAT_EQ (bars.levelDb[0], meterDb[0]);
    EXPECT_FLOAT_EQ (bars.holdDb[1], meterDb[1]);
}

TEST_F (MeterTimer, AMonoBusShowsItsLevelInBothColumns)
{
    auto layout = open.processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (open.processor.setBusesLayout (layout));
    // Prepares the processor again for the changed layout. processSine() sizes its buffer from the
    // processor's input channel count, so it follows the layout too. The expected level is 20 *
    // log10(0.25) = -12.04 dB.
    open.processor.prepareToPlay (48000.0, OpenEditor::blockSize);

    tickWithAudio (0.25f);

    const auto* meterDb = open.inspect().meterDb();
    EXPECT_NEAR (meterDb[0], -12.04f, 0.05f);
    EXPECT_FLOAT_EQ (meterDb[1], meterDb[0]);
    EXPECT_FLOAT_EQ (meterDb[3], meterDb[2]);
}

TEST_F (MeterTimer, StoppedAudioIsHeldForThreeTicksThenFalls)
{
    tickWithAudio (0.5f);
    const auto level = open.inspect().meterDb()[0];

    open.tick (3);
    EXPECT_FLOAT_EQ (open.inspect().meterDb()[0], level) << "held while audio may still be running";

    // The fourth tick without audio is the first to fall, by 3 dB, and the fifth makes it 6 dB in
    // total.
    open.tick();
    EXPECT_FLOAT_EQ (open.inspect().meterDb()[0], level - 3.0f);
    open.tick();
    EXPECT_FLOAT_EQ (open.inspect().meterDb()[0], level - 6.0f);

    // From about -12 dB, 120 more steps of 3 dB would pass -370 dB, so this shows that the level
    // stops at the -120 dB floor.
    open.tick (120);
    EXPECT_FLOAT_EQ (open.inspect().meterDb()[0], -120.0f);
    EXPECT_FLOAT_EQ (open.inspect().levelBars().getState().levelDb[0], -120.0f);
}

TEST_F (MeterTimer, ClipLampsLatchUntilClicked)
{
    tickWithAudio (0.9f);
    EXPECT_FALSE (open.inspect().inputClipLamp().isLit());

    open.setParameter ("output.trimDb", -12.0f);
    open.tick (20);
    // An amplitude of 1.25 is about +1.9 dB over full scale, while the earlier 0.9 is about -0.9
    // dB. The input lamp must light even with the output trimmed by 12 dB.
    tickWithAudio (1.25f);
    EXPECT_TRUE (open.inspect().inputClipLamp().isLit());

    open.tick (100);
    EXPECT_TRUE (open.inspect().inputClipLamp().isLit()) << "stays lit after the audio stopped";

    auto& lamp = open.inspect().inputClipLamp();
    gui::mouseDown (lamp, lamp.getLocalBounds().getCentre().toFloat());
    EXPECT_FALSE (lamp.isLit());
}

TEST_F (MeterTimer, NeedleRisesWithCompressionAndFallsBackWhenAudioStops)
{
    open.setParameter ("comp.thresholdDb", -40.0f);

    // Forty blocks are about 427 ms of signal, peaking near -3 dB, far above the -40 dB threshold,
    // which gives the needle time to rise.
    for (int i = 0; i < 40; ++i)
        tickWithAudio (0.7f);

    EXPECT_GT (open.inspect().grNeedle().getFrame(), 10);
    EXPECT_TRUE (open.inspect().grStepLamps().isLampLit (0));

    open.tick (30);
    EXPECT_EQ (open.inspect().grNeedle().getFrame(), 0);
    // The comparison is exact: the needle has to arrive at zero, not merely approach it.
    EXPECT_EQ (open.inspect().needlePosition(), 0.0f);
    EXPECT_FALSE (open.inspect().grStepLamps().isLampLit (0));
}

TEST_F (MeterTimer, StepLampsGoOutAtOnceWhenTheCompressorIsBypassed)
{
    open.setParameter ("comp.thresholdDb", -40.0f);

    for (int i = 0; i < 20; ++i)
        tickWithAudio (0.7f);

    ASSERT_TRUE (open.inspect().grStepLamps().isLampLit (0));

    open.setParameter ("comp.bypass", 1.0f);
    // Audio keeps running through this single tick, so the lamps go out because of the bypass and
    // not because the signal stopped or decayed.
    tickWithAudio (0.7f);

    for (int lamp = 0; lamp < slvx4820::ui::GrStepLamps::numLamps; ++lamp)
        EXPECT_FALSE (open.inspect().grStepLamps().isLampLit (lamp)) << lamp;
}

TEST_F (MeterTimer, GateLampsLightWithGateReductionAndGoOutAtOnceOnBypass)
{
    open.setParameter ("gate.bypass", 0.0f);
    // A 0.05 sine peaks near -26 dB, below this 0 dB threshold, so the gate reduces it.
    open.setParameter ("gate.thresholdDb", 0.0f);

    for (int i = 0; i < 20; ++i)
        tickWithAudio (0.05f);

    EXPECT_NE (open.inspect().gateKeyMeter().getState().litMask, 0);

    open.setParameter ("gate.bypass", 1.0f);
    tickWithAudio (0.05f);
    EXPECT_EQ (open.inspect().gateKeyMeter().getState().litMask, 0);
}

TEST_F (MeterTimer, MissingKeyInputIsFlaggedOnTheToggle)
{
    auto& toggle = open.inspect().extScToggle();
    open.tick();
    EXPECT_EQ (toggle.getButtonText(), "Ext SC");

    open.setParameter ("comp.externalSc", 1.0f);
    // The parameter change alone is not enough here: the toggle's text and description are read
    // after the tick that follows it.
    open.tick();
    EXPECT_EQ (toggle.getButtonText(), "NO KEY");
    EXPECT_EQ (toggle.getDescription(), "External sidechain is selected, but this host instance has no key-input bus.");

    open.setParameter ("comp.externalSc", 0.0f);
    open.tick();
    EXPECT_EQ (toggle.getButtonText(), "Ext SC");
    EXPECT_EQ (toggle.getDescription(), "Use the host key-input bus as the compressor sidechain.");
}

TEST_F (MeterTimer, ASettledPanelRepaintsNothingWithSteadyAudio)
{
    // Audio arrives only with the driven ticks here, and the analyzer, on its own real-time timer,
    // rightly lets its spectrum fall when frames stop arriving during the pauses; it has tests of
    // its own.
    open.inspect().hideAnalyzer();
    // A 0.3 sine peaks near -10.5 dB: above the compressor's threshold, giving steady reduction,
    // and above the gate's, keeping it open. Whole cycles per block make each block's peak the
    // same.
    open.setParameter ("comp.thresholdDb", -30.0f);
    open.setParameter ("gate.bypass", 0.0f);
    open.setParameter ("gate.thresholdDb", -20.0f);

    // Each tick is followed by the window painting what it was asked to.
    const auto tickAndPaint = [this]
    {
        tickWithAudio (0.3f);
        gui::pumpMessages (4);
        open.paintPendingRegions();
    };

    // These 240 blocks, 2.56 s of audio, let the moving parts settle before anything is counted.
    for (int i = 0; i < 240; ++i)
        tickAndPaint();

    // Late repaints from settling are delivered before the counter is cleared, or they would be
    // counted against the steady ticks.
    gui::pumpMessages (100);
    open.repaints.paints = 0;
    open.repaints.painted = {};

    for (int i = 0; i < 5; ++i)
        tickAndPaint();

    gui::pumpMessages (100);
    EXPECT_EQ (open.repaints.paints, 0) << "repainted " << open.repaints.painted.toString();

    // The counter does see repaints: a level change shows up.
    tickWithAudio (0.9f);
    // Without this check, a count of zero could also mean that the counter never sees a paint.
    gui::pumpMessages (100);
    EXPECT_GT (open.repaints.paints, 0);
}

//==============================================================================
TEST_F (MeterTimer, HoveringAKnobShowsItsValueAndTheBubbleGoesAfterFortyTicks)
{
    auto& knob = open.inspect().knob ("comp.thresholdDb");
    // Calls the canvas's handler directly with the knob as the event's component, so no real
    // pointer is involved.
    open.canvas->mouseEnter (gui::mouseEvent (knob, knob.getLocalBounds().getCentre().toFloat(), {}));

    auto& bubble = open.inspect().bubble();
    ASSERT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getText(), slvx4820::ui::detail::limitToOneDecimal (knob.getTextFromValue (knob.getValue())));
    EXPECT_EQ (bubble.getWidth(), 92);
    // The knob's bounds are converted to the canvas's coordinates, those the bubble's position is
    // in, to check that the bubble sits above the knob.
    EXPECT_LT (bubble.getBottom(), open.canvas->getLocalArea (&knob, knob.getLocalBounds()).getY());

    // The bubble is still there after 39 ticks and goes on the 40th, which also clears the knob it
    // belonged to.
    open.tick (39);
    EXPECT_TRUE (bubble.isVisible());
    open.tick();
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (open.inspect().bubbleKnob(), nullptr);
}

TEST_F (MeterTimer, TheBubbleFollowsTheKnobsValue)
{
    auto& knob = open.inspect().knob ("comp.thresholdDb");
    open.canvas->mouseEnter (gui::mouseEvent (knob, knob.getLocalBounds().getCentre().toFloat(), {}));

    open.setParameter ("comp.thresholdDb", -12.345f);
    open.tick();
    EXPECT_EQ (open.inspect().bubble().getText(), slvx4820::ui::detail::limitToOneDecimal (knob.getTextFromValue (knob.getValue())));
    // With one decimal kept, -12.345 reads as -12.3.
    EXPECT_TRUE (open.inspect().bubble().getText().contains ("-12.3"));
}

TEST_F (MeterTimer, HintsShowAfterTheDelayWithFreshText)
{
    auto& box = open.inspect().presetBox();
    open.canvas->mouseEnter (gui::mouseEvent (box, box.getLocalBounds().getCentre().toFloat(), {}));
    ASSERT_EQ (open.inspect().hoverHintComponent(), &box);

    open.tick();
    EXPECT_FALSE (open.inspect().bubble().isVisible()) << "not before 700 ms";

    // Moves the hover's start back by 800 ms, past the 700 ms delay, so the test needs no real
    // wait.
    open.inspect().ageHoverHint (800);
    open.tick();
    auto& bubble = open.inspect().bubble();
    ASSERT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getText(), box.getTooltip());
    EXPECT_GE (bubble.getY(), box.getBottom()) << "below a control at the top edge";

    // The pointer has not moved, so the new text must come from a later tick and not from another
    // mouseEnter().
    open.processor.loadFactoryPreset (4);
    open.tick (2); // the header refreshes at the end of a tick, the hint reads it on the next
    EXPECT_EQ (bubble.getText(), slvx4820::factoryPresets()[4].description) << "the text is read when shown";

    open.canvas->mouseExit (gui::mouseEvent (box, box.getLocalBounds().getCentre().toFloat(), {}));
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_FALSE (open.inspect().hoverHintShowing());
}

TEST_F (MeterTimer, AKnobBubbleWinsOverAHint)
{
    auto& ab = open.inspect().abSwitch();
    open.canvas->mouseEnter (gui::mouseEvent (ab, ab.getLocalBounds().getCentre().toFloat(), {}));
    open.inspect().ageHoverHint (800);
    open.tick();
    ASSERT_TRUE (open.inspect().bubble().isVisible());
    EXPECT_EQ (open.inspect().bubble().getText(), "Switch between two settings");

    auto& knob = open.inspect().knob ("comp.mix");
    open.canvas->mouseEnter (gui::mouseEvent (knob, knob.getLocalBounds().getCentre().toFloat(), {}));
    // Hints and knob values share one bubble. Entering the knob drops the hovered hint component,
    // so the waiting hint has no claim on the bubble, and the knob's value shows without a tick.
    EXPECT_EQ (open.inspect().hoverHintComponent(), nullptr);
    EXPECT_EQ (open.inspect().bubble().getText(), slvx4820::ui::detail::limitToOneDecimal (knob.getTextFromValue (knob.getValue())));
}

} // namespace
