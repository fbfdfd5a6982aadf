/*
 * Puts the header controls on the canvas, mirrors the processor's snapshot and undo state in them,
 * and closes open preset dialogs.
 */
#include "ui/Canvas.h"

namespace slvx4820::ui::detail
{

// Placeholder until the preset header arrives: its controls are in place but empty.
void Canvas::buildHeader()
{
    addAndMakeVisible (presetBox);
    addAndMakeVisible (previousPresetButton);
    addAndMakeVisible (nextPresetButton);
    addAndMakeVisible (sizeBox);
    addAndMakeVisible (abSwitch);
    addAndMakeVisible (copyButton);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    refreshHeaderState();
}

void Canvas::refreshHeaderState()
{
    // Index 0 stands for snapshot A. No notification is sent, so showing the state is not taken
    // for a user's choice.
    abSwitch.setSelectedIndex (processor.isSnapshotAActive() ? 0 : 1, juce::dontSendNotification);
    undoButton.setEnabled (processor.canUndo());
    redoButton.setEnabled (processor.canRedo());
}

void Canvas::updateSizeBoxForScale (int)
{
}

void Canvas::dismissPresetDialogs()
{
    for (auto& dialog : presetDialogs)
    {
        if (auto* window = dialog.getComponent())
        {
            // The look-and-feel is detached and the modal state ended while the window still
            // exists, since it is deleted right after.
            window->setLookAndFeel (nullptr);
            window->exitModalState (0);
            delete window;
        }
    }

    presetDialogs.clear();
}

} // namespace slvx4820::ui::detail
