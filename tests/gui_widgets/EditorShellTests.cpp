/*
 * Checks the link between the editor's window size, the scale of its canvas and the UI percentage
 * stored in the processor. On opening, the stored percentage sets the window size; a later resize
 * rescales the canvas at once but reaches the processor through an async update. Tests therefore
 * check sizes straight away and pump messages before reading the percentage. The reference size is
 * 1584 x 840 at 100 %.
 */
#include "gui_support/GuiTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{

namespace gui = slvx4820::test::gui;

/** A processor with its editor opened and closed the way a host does it. */
class EditorShell : public ::testing::Test
{
protected:
    void openEditor()
    {
        // The call hands over a new editor that the caller owns, while the processor remembers it
        // as its active one.
        editor.reset (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
    }

    void closeEditor()
    {
        // The processor has to forget its active editor before the object dies, or it would keep a
        // dangling pointer. The null check lets a test close the editor itself and TearDown call
        // this again.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());

        editor.reset();
    }

    void TearDown() override { closeEditor(); }

    // Relies on the canvas being the editor's first child; adding another child in front of it
    // would break these tests.
    juce::Component& canvas() const { return *editor->getChildComponent (0); }

    float canvasScale() const
    {
        // Zero shear and equal x and y factors prove a uniform scale, so one number can describe
        // the transform.
        const auto t = canvas().getTransform();
        EXPECT_FLOAT_EQ (t.mat01, 0.0f);
        EXPECT_FLOAT_EQ (t.mat10, 0.0f);
        EXPECT_FLOAT_EQ (t.mat00, t.mat11);
        return t.mat00;
    }

    // Declared before the editor so that it is destroyed after it; an editor refers to its
    // processor.
    SLVX4820AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

//==============================================================================
struct OpenSizeCase
{
    // The expected size is the reference size times the percentage: 75 gives 1584 * 0.75 = 1188 by
    // 840 * 0.75 = 630.
    int storedPercent;
    int width, height;
};

class EditorOpenSize : public EditorShell, public ::testing::WithParamInterface<OpenSizeCase>
{
};

TEST_P (EditorOpenSize, OpensAtTheStoredScaleWithTheWholePanelScaled)
{
    const auto& c = GetParam();
    processor.setUiScalePercent (c.storedPercent);
    openEditor();

    EXPECT_EQ (editor->getWidth(), c.width);
    EXPECT_EQ (editor->getHeight(), c.height);
    // The canvas keeps its unscaled bounds at each size, because the transform alone does the
    // scaling.
    EXPECT_EQ (canvas().getBounds(), juce::Rectangle<int> (0, 0, 1584, 840));
    EXPECT_FLOAT_EQ (canvasScale(), static_cast<float> (c.width) / 1584.0f);

    // Gives any update posted while opening the chance to run, to show that opening leaves the
    // stored value as it was.
    gui::pumpMessages (20);
    EXPECT_EQ (processor.getUiScalePercent(), c.storedPercent);

    if (c.storedPercent == 100 || c.storedPercent == 75)
        gui::saveScreenshot (*editor, "editor_" + juce::String (c.storedPercent));
}

INSTANTIATE_TEST_SUITE_P (StoredScales, EditorOpenSize,
                          ::testing::Values (OpenSizeCase { 75, 1188, 630 }, OpenSizeCase { 100, 1584, 840 },
                                             OpenSizeCase { 125, 1980, 1050 }, OpenSizeCase { 150, 2376, 1260 },
                                             OpenSizeCase { 200, 3168, 1680 }),
                          [] (const auto& info) { return "percent_" + std::to_string (info.param.storedPercent); });

//==============================================================================
TEST_F (EditorShell, HostResizeOffTheAspectIsCorrectedAndStored)
{
    openEditor();
    // The width is kept and the height follows it: 1600 * 840 / 1584 = 848.48, so 848. The scale
    // of 1.0101 is stored as 101 %.
    editor->setSize (1600, 900);

    EXPECT_EQ (editor->getWidth(), 1600);
    EXPECT_EQ (editor->getHeight(), 848);
    EXPECT_FLOAT_EQ (canvasScale(), 1600.0f / 1584.0f);

    EXPECT_TRUE (gui::pumpUntil ([this] { return processor.getUiScalePercent() == 101; }));
}

TEST_F (EditorShell, HeightWithinOnePixelOfTheAspectIsAccepted)
{
    openEditor();
    // The aspect asks for 840, and one pixel more is left alone. The scale comes from the width,
    // so it stays at 1.
    editor->setSize (1584, 841);

    EXPECT_EQ (editor->getHeight(), 841);
    EXPECT_FLOAT_EQ (canvasScale(), 1.0f);

    gui::pumpMessages (20);
    EXPECT_EQ (processor.getUiScalePercent(), 100);
}

TEST_F (EditorShell, SeveralResizesStoreOnlyTheLastScale)
{
    openEditor();
    // No messages run between these calls, so the percentage is read only after the last one: 1188
    // / 1584 = 75 %.
    editor->setSize (1980, 1050);
    editor->setSize (2376, 1260);
    editor->setSize (1188, 630);

    gui::pumpMessages (20);
    EXPECT_EQ (processor.getUiScalePercent(), 75);
}

TEST_F (EditorShell, ClosingBeforeTheAsyncUpdateStoresNothing)
{
    openEditor();
    // Clears what opening posted, so that the resize below is the only change still waiting.
    gui::pumpMessages (20);

    editor->setSize (1980, 1050);
    // The editor goes while its update is pending. Had that update run, 125 would be stored.
    closeEditor();
    gui::pumpMessages (20);

    EXPECT_EQ (processor.getUiScalePercent(), 100);
}

TEST_F (EditorShell, ConstrainerKeepsTheAspectWithinTheScaleLimits)
{
    openEditor();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // The limits are 75 % and 200 % of the reference size on both axes.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1584.0 / 840.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1188);
    EXPECT_EQ (constrainer->getMinimumHeight(), 630);
    EXPECT_EQ (constrainer->getMaximumWidth(), 3168);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1680);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_TRUE (editor->isOpaque());

    // A corner drag far beyond the limits ends at 200 %.
    editor->setBoundsConstrained ({ 0, 0, 5000, 5000 });
    EXPECT_EQ (editor->getWidth(), 3168);
    EXPECT_EQ (editor->getHeight(), 1680);
}

TEST_F (EditorShell, NothingInTheWindowTakesKeyboardFocus)
{
    openEditor();
    EXPECT_FALSE (editor->getWantsKeyboardFocus());

    // A std::function, because the lambda has to call itself by name to walk down the whole
    // component tree.
    std::function<void (juce::Component&)> check = [&] (juce::Component& component)
    {
        EXPECT_FALSE (component.getWantsKeyboardFocus()) << component.getName() << " wants keyboard focus";
        for (auto* child : component.getChildren())
            check (*child);
    };

    check (*editor);
}

TEST_F (EditorShell, CreateEditorGivesTheBitmapEditor)
{
    EXPECT_TRUE (processor.hasEditor());
    openEditor();
    EXPECT_NE (dynamic_cast<SLVX4820AudioProcessorEditor*> (editor.get()), nullptr);
}

} // namespace
