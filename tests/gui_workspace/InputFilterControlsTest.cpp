/*
 * Exercises the row that holds the high-pass and low-pass switches, their editable frequency
 * fields and the shared slope buttons. Text typed into a field passes through its editor, is
 * parsed and limited to the filter's range, and reaches the parameter as one gesture and one undo
 * step, or is refused and leaves no trace. In the other direction a host change reaches the row
 * through refresh(), which the tests call by hand after setFromHost. That call also lets the row
 * remember the frequency at which a button later switches its filter back on. Filter 0 is the
 * high-pass and 1 the low-pass throughout.
 */
#include "WorkspaceTestSupport.h"

#include "state/CommaDecimalLocale.h"
#include "ui/workspace/InputFilterControls.h"

namespace
{

using slvx4820::test::findNamed;
using slvx4820::test::GestureCounter;
using slvx4820::ui::InputFilterControls;
namespace gui = slvx4820::test::gui;

// Counts onChange calls in changes; tests reset the counter to 0 just before the action they
// measure.
class InputFilterRow : public slvx4820::test::ProcessorFixture
{
protected:
    InputFilterRow()
    {
        // The layout test derives its expected positions from this width of 939.
        row.setBounds (0, 0, 939, 44);
        row.onChange = [this] { ++changes; };
    }

    juce::Label& label (int filter) { return row.frequencyLabel (filter); }
    juce::Button& button (const char* name) { return findNamed<juce::Button> (row, name); }

    /** Opens the field as a click does, types text and confirms it with Return. */
    void typeAndReturn (int filter, const juce::String& text)
    {
        // ASSERT_NE leaves this helper only, not the calling test, which goes on to its own checks
        // after the failure is recorded.
        auto* editor = openEditor (filter, text);
        ASSERT_NE (editor, nullptr);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Runs the message loop until the field has closed, so that the caller reads the parameter
        // and label after the entry has been handled.
        gui::pumpUntil ([this, filter] { return ! label (filter).isBeingEdited(); });
    }

    // Leaves the field open with the text in it and nothing applied yet, so a test can choose how
    // the edit ends: Return, lost focus or bypass. Returns null if no editor opened.
    juce::TextEditor* openEditor (int filter, const juce::String& text)
    {
        label (filter).showEditor();
        auto* editor = label (filter).getCurrentTextEditor();

        // The false below puts the text in without sending a change message.
        if (editor != nullptr)
            editor->setText (text, false);

        return editor;
    }

    slvx4820::ui::VintageFonts fonts;
    InputFilterControls row { *processor, fonts };
    int changes = 0;
};

struct TypedEntry
{
    int filter;
    const char* text;
    float expectedHz; // the value before, for a refused entry
    const char* shownAfter;
    // False both for text that is refused and for a valid value equal to the present one.
    bool writes;
};

class TypedEntries : public InputFilterRow,
                     public ::testing::WithParamInterface<TypedEntry>
{
};

// Shared by accepted and refused entries: the value and the label are checked for both, the
// gesture and undo history according to entry.writes.
TEST_P (TypedEntries, ConfirmingWritesOneUndoStepAndOneGestureOrNothing)
{
    const auto& entry = GetParam();
    const char* id = entry.filter == 0 ? "input.hpfHz" : "input.lpfHz";

    // Both filters start switched on, so that "off" entries change something.
    setFromHost ("input.hpfHz", 120.0f);
    setFromHost ("input.lpfHz", 12000.0f);
    // Lets the row take in the two host values before a field is opened.
    row.refresh();
    closeUndoStep();
    // A refused entry must leave this description as it was.
    const auto undoBefore = processor->getUndoDescription();

    // Created after the host changes, so it counts what the typed entry causes and nothing
    // earlier.
    GestureCounter gestures (parameter (id));

    typeAndReturn (entry.filter, entry.text);

    EXPECT_FLOAT_EQ (plain (id), entry.expectedHz);
    EXPECT_EQ (label (entry.filter).getText(), juce::String (entry.shownAfter));

    closeUndoStep();

    if (entry.writes)
    {
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (processor->getUndoDescription(), entry.filter == 0 ? "Input HPF" : "Input LPF");

        // Back to the value set above, which shows that the entry had a step of its own.
        ASSERT_TRUE (processor->undo());
        EXPECT_FLOAT_EQ (plain (id), entry.filter == 0 ? 120.0f : 12000.0f);
    }
    else
    {
        EXPECT_EQ (gestures.begins, 0);
        EXPECT_EQ (processor->getUndoDescription(), undoBefore);
    }
}

// Accepted numbers are limited to the filter's range: " 1.5K " is 1500 Hz, raised to 3000 for the
// low-pass, while the same 1500 is lowered to 400 for the high-pass. Zero means off and is not
// raised to the lower limit. 9999 is stored exactly but shown as "10.00 kHz", since values below
// 10 kHz get two decimals. A negative number, a foreign unit, a decimal comma and "nan" are
// refused. "120" is valid, yet equals the current value and so writes nothing.
INSTANTIATE_TEST_SUITE_P (InputFilterRow, TypedEntries,
                          ::testing::Values (TypedEntry { 1, " 1.5K ", 3000.0f, "3.00 kHz", true },
                                             TypedEntry { 0, "1.5k", 400.0f, "400 Hz", true },
                                             TypedEntry { 1, "10 kHz", 10000.0f, "10.0 kHz", true },
                                             TypedEntry { 1, "9999", 9999.0f, "10.00 kHz", true },
                                             TypedEntry { 0, "OFF", 0.0f, "OFF", true },
                                             TypedEntry { 0, "0 hz", 0.0f, "OFF", true },
                                             TypedEntry { 1, "0khz", 0.0f, "OFF", true },
                                             TypedEntry { 0, "-10", 120.0f, "120 Hz", false },
                                             TypedEntry { 0, "12 dB", 120.0f, "120 Hz", false },
                                             TypedEntry { 1, "1,5k", 12000.0f, "12.0 kHz", false },
                                             TypedEntry { 1, "nan", 12000.0f, "12.0 kHz", false },
                                             TypedEntry { 0, "120", 120.0f, "120 Hz", false }));

TEST_F (InputFilterRow, TypedTextIsReadTheSameUnderACommaDecimalLocale)
{
    slvx4820::test::CommaDecimalLocale locale;

    if (! locale.available())
        GTEST_SKIP() << "no comma-decimal locale could be set up";

    // 2500 Hz is raised to the low-pass minimum of 3000, so a misread fraction could go unnoticed
    // here; the 0.15k below lies within the high-pass range and shows that the decimals count.
    typeAndReturn (1, "2.5k");
    EXPECT_FLOAT_EQ (plain ("input.lpfHz"), 3000.0f);

    typeAndReturn (0, "0.15k");
    EXPECT_FLOAT_EQ (plain ("input.hpfHz"), 150.0f);
    EXPECT_EQ (label (0).getText(), "150 Hz");

    // Refused even though the locale uses a comma. Read as 1.5 it would have been raised to the
    // lower limit instead of leaving 150.
    typeAndReturn (0, "1,5");
    EXPECT_FLOAT_EQ (plain ("input.hpfHz"), 150.0f);
    EXPECT_EQ (label (1).getText(), "3.00 kHz");
}

TEST_F (InputFilterRow, ASingleClickOpensTheField)
{
    gui::ScopedDesktopWindow onScreen (row);
    gui::click (label (0), label (0).getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (label (0).isBeingEdited());
    // Editing starts from the text on display, the word "OFF" and not a 0.
    EXPECT_EQ (label (0).getCurrentTextEditor()->getText(), "OFF");
    // Passing true discards the editor's content, so the field closes without an entry.
    label (0).hideEditor (true);
}

TEST_F (InputFilterRow, LosingFocusAppliesTheTypedText)
{
    auto* editor = openEditor (1, "5k");
    ASSERT_NE (editor, nullptr);

    // Called directly, so the test needs neither a window nor a real change of focus.
    editor->focusLost (juce::Component::focusChangedDirectly);
    gui::pumpUntil ([this] { return ! label (1).isBeingEdited(); });

    EXPECT_FLOAT_EQ (plain ("input.lpfHz"), 5000.0f);
    EXPECT_EQ (label (1).getText(), "5.00 kHz");
}

TEST_F (InputFilterRow, TheFilterButtonSwitchesOffAndBackOnAtTheLastFrequency)
{
    auto& hpf = button ("Expanded HPF enabled");
    EXPECT_EQ (hpf.getButtonText(), "HPF OFF");

    // A fresh row recalls 80 Hz for a filter that was never on.
    gui::clickButton (hpf);
    EXPECT_FLOAT_EQ (plain ("input.hpfHz"), 80.0f);
    EXPECT_TRUE (hpf.getToggleState());
    EXPECT_EQ (hpf.getButtonText(), "HPF ON");

    setFromHost ("input.hpfHz", 120.0f);
    // Without this the row would not have seen 120 and could not recall it for the second click
    // below.
    row.refresh();

    GestureCounter gestures (parameter ("input.hpfHz"));
    gui::clickButton (hpf);
    EXPECT_FLOAT_EQ (plain ("input.hpfHz"), 0.0f);
    EXPECT_EQ (label (0).getText(), "OFF");

    gui::clickButton (hpf);
    EXPECT_FLOAT_EQ (plain ("input.hpfHz"), 120.0f);
    EXPECT_EQ (label (0).getText(), "120 Hz");
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);

    // The last click went from 0 to 120, so undoing it gives 0. Had the two clicks shared a step,
    // undo would have gone back past both, to 120.
    closeUndoStep();
    EXPECT_EQ (processor->getUndoDescription(), "Input HPF");
    ASSERT_TRUE (processor->undo());
    EXPECT_FLOAT_EQ (plain ("input.hpfHz"), 0.0f) << "each click is its own step";
}

TEST_F (InputFilterRow, TheSlopeButtonsChooseTheSharedSlope)
{
    // The two buttons show one parameter, where 0 is 12 dB/oct and 1 is 18 dB/oct, so choosing one
    // has to release the other.
    auto& slope12 = button ("Expanded filter slope 12 dB/oct");
    auto& slope18 = button ("Expanded filter slope 18 dB/oct");
    EXPECT_TRUE (slope12.getToggleState());
    EXPECT_FALSE (slope18.getToggleState());

    // The selected one changes nothing, opens no step, but still refreshes and reports.
    changes = 0;
    gui::clickButton (slope12);
    EXPECT_TRUE (slope12.getToggleState());
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (processor->canUndo());

    GestureCounter gestures (parameter ("input.filterSlope"));
    gui::clickButton (slope18);
    EXPECT_FLOAT_EQ (plain ("input.filterSlope"), 1.0f);
    EXPECT_FALSE (slope12.getToggleState());
    EXPECT_TRUE (slope18.getToggleState());
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    closeUndoStep();
    EXPECT_EQ (processor->getUndoDescription(), "Input filter slope");
}

TEST_F (InputFilterRow, NothingIsWrittenUnderGlobalBypass)
{
    setFromHost ("input.lpfHz", 12000.0f);
    // The edit is left pending on purpose: bypass has to arrive while 5k is typed but not
    // confirmed.
    auto* editor = openEditor (1, "5k");
    ASSERT_NE (editor, nullptr);

    setFromHost ("global.bypass", 1.0f);
    // This is where the row notices the bypass, closes the field and disables itself.
    row.refresh();

    EXPECT_FALSE (label (1).isBeingEdited()) << "the open field closes without applying";
    EXPECT_FALSE (row.isEnabled());
    EXPECT_FLOAT_EQ (plain ("input.lpfHz"), 12000.0f);
    EXPECT_EQ (label (1).getText(), "12.0 kHz");

    // A commit that still arrives writes nothing but reports.
    closeUndoStep();
    const auto undoBefore = processor->getUndoDescription();
    GestureCounter gestures (parameter ("input.hpfHz"));
    changes = 0;
    // Calls commit directly, because the disabled row no longer offers a way to reach it by mouse.
    // The high-pass is off at this point, so a write would show as 200 instead of 0.
    row.commit (parameter ("input.hpfHz"), 200.0f, "Input HPF");

    EXPECT_FLOAT_EQ (plain ("input.hpfHz"), 0.0f);
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (changes, 1);
    closeUndoStep();
    EXPECT_EQ (processor->getUndoDescription(), undoBefore);

    setFromHost ("global.bypass", 0.0f);
    row.refresh();
    EXPECT_TRUE (row.isEnabled());
}

TEST_F (InputFilterRow, TheRowFollowsHostChanges)
{
    setFromHost ("input.lpfHz", 8000.0f);
    setFromHost ("input.filterSlope", 1.0f);
    // The row sees 8000 here, and that is the frequency it recalls at the end of the test.
    row.refresh();

    EXPECT_EQ (label (1).getText(), "8.00 kHz");
    EXPECT_EQ (button ("Expanded LPF enabled").getButtonText(), "LPF ON");
    EXPECT_TRUE (button ("Expanded filter slope 18 dB/oct").getToggleState());

    // The LPF switched off by the host comes back at the frequency the row saw last.
    setFromHost ("input.lpfHz", 0.0f);
    // Makes the row take the filter as off, so the click switches it on; the 0 must not replace
    // the remembered 8000.
    row.refresh();
    gui::clickButton (button ("Expanded LPF enabled"));
    EXPECT_FLOAT_EQ (plain ("input.lpfHz"), 8000.0f);
}

TEST_F (InputFilterRow, NoControlTakesKeyboardFocusOrKeys)
{
    for (int filter = 0; filter < 2; ++filter)
    {
        EXPECT_FALSE (label (filter).getWantsKeyboardFocus());
        EXPECT_FALSE (label (filter).getMouseClickGrabsKeyboardFocus());
    }

    for (auto* child : row.getChildren())
    {
        if (auto* b = dynamic_cast<juce::Button*> (child))
        {
            EXPECT_FALSE (b->getWantsKeyboardFocus()) << b->getName();
            EXPECT_FALSE (b->getMouseClickGrabsKeyboardFocus()) << b->getName();
            // Button narrows keyPressed to protected, while Component has it public. The cast gets
            // past the access check, and the virtual call still runs the button's own version.
            auto& asComponent = static_cast<juce::Component&> (*b);
            // False means the key was not used, which lets it travel on to the parent components.
            EXPECT_FALSE (asComponent.keyPressed (juce::KeyPress ('a'))) << b->getName();
            EXPECT_FALSE (asComponent.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey))) << b->getName();
        }
    }
}

TEST_F (InputFilterRow, LaysOutItsControlsAlongTheRow)
{
    // The two ends mirror each other: a 94 pixel button, a gap of 8 and a 102 pixel field take 204
    // pixels at the left, and the same 204 are taken off 939 at the right, with the field at the
    // edge.
    EXPECT_EQ (button ("Expanded HPF enabled").getBounds(), juce::Rectangle<int> (0, 0, 94, 44));
    EXPECT_EQ (label (0).getBounds(), juce::Rectangle<int> (102, 0, 102, 44));
    EXPECT_EQ (button ("Expanded LPF enabled").getBounds(), juce::Rectangle<int> (939 - 204, 0, 94, 44));
    EXPECT_EQ (label (1).getBounds(), juce::Rectangle<int> (939 - 102, 0, 102, 44));
    // 469 is half of 939 rounded down. The buttons run from 407 to 501 and from 509 to 603, again
    // with a gap of 8.
    EXPECT_EQ (button ("Expanded filter slope 12 dB/oct").getBounds(), juce::Rectangle<int> (469 - 62, 0, 94, 44));
    EXPECT_EQ (button ("Expanded filter slope 18 dB/oct").getBounds(), juce::Rectangle<int> (469 + 40, 0, 94, 44));
}

} // namespace
