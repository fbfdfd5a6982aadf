/*
 * Runs the canvas's header row: it fills the preset menu and the size box, carries out the chosen
 * commands, and asks through dialogs before it saves, replaces or deletes a user preset. A choice
 * goes from the box through handlePresetMenuChoice() to the processor, and refreshHeaderState()
 * then copies the processor's state back into the controls without notifications, so a refresh
 * never acts as a choice. The menu ids only make sense together with userPresetFiles, the list
 * read when the menu was last filled. Open dialogs are tracked in presetDialogs so that hiding or
 * destroying the canvas can close them.
 */
#include "ui/canvas/Canvas.h"

#include "plugin/UserPresetFiles.h"
#include "ui/canvas/PresetHeaderModel.h"
#include "ui/style/Palette.h"

namespace slvx4820::ui::detail
{

namespace
{

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

//==============================================================================
void Canvas::buildHeader()
{
    for (auto* control : std::initializer_list<juce::Component*> { &undoButton, &redoButton, &abSwitch, &copyButton })
        addAndMakeVisible (control);

    presetBox.setLookAndFeel (&lookAndFeel);
    presetBox.setColour (juce::ComboBox::textColourId, ui::palette::cream);
    presetBox.setName ("Factory preset");
    presetBox.setDescription ("Factory preset; an asterisk means the preset was edited.");
    presetBox.setTextWhenNothingSelected ("Presets");
    populatePresetMenu();
    // Reads the preset folder's list afresh, so presets added or removed since the last fill are
    // taken into account.
    presetBox.beforePopup = [this] { populatePresetMenu(); };
    presetBox.onChange = [this] { handlePresetMenuChoice(); };
    addAndMakeVisible (presetBox);

    addAndMakeVisible (previousPresetButton);
    addAndMakeVisible (nextPresetButton);
    previousPresetButton.onClick = [this] { stepFactoryPreset (-1); };
    nextPresetButton.onClick = [this] { stepFactoryPreset (+1); };

    sizeBox.setLookAndFeel (&lookAndFeel);
    sizeBox.setColour (juce::ComboBox::textColourId, ui::palette::cream);
    sizeBox.setName ("UI scale");

    // The percentage is also the item's id, so 100% has id 100, and applySizeBoxChoice() can use
    // the selected id directly as the scale. JUCE reserves id 0 for "nothing selected".
    for (const auto percent : sizeBoxPercents)
        sizeBox.addItem (juce::String (percent) + "%", percent);

    updateSizeBoxForScale (processor.getUiScalePercent());
    sizeBox.onChange = [this] { applySizeBoxChoice(); };
    addAndMakeVisible (sizeBox);

    refreshHeaderState();
}

//==============================================================================
void Canvas::populatePresetMenu()
{
    // Clearing the box drops its selection, so the id is kept for the end of this method. The
    // silent clear matters: a notification would run handlePresetMenuChoice() in the middle of the
    // refill.
    const auto selectedId = presetBox.getSelectedId();
    presetBox.clear (juce::dontSendNotification);

    // List and menu are always replaced together, because a chosen user preset is looked up here
    // by the index its menu id gives. A list newer than the menu could load a different file from
    // the one clicked.
    userPresetFiles = processor.listUserPresets();

    const auto entries = buildPresetMenu (processor.getFactoryPresets(), slvx4820::factoryPresetDisplayOrder(),
                                          userPresetFiles, processor.getCurrentUserPresetName());

    // Straight into the box's menu, each item with its state: the box's own setItemEnabled
    // searches the menu from the start, which made a large preset library cost quadratic time.
    auto& menu = *presetBox.getRootMenu();

    for (const auto& entry : entries)
    {
        switch (entry.kind)
        {
            case PresetMenuEntry::Kind::sectionHeading:
                menu.addSectionHeader (entry.text);
                break;

            case PresetMenuEntry::Kind::separator:
                menu.addSeparator();
                break;

            case PresetMenuEntry::Kind::item:
                // The last argument leaves the item unticked; JUCE's combo box ticks the selected
                // item itself when it opens the menu.
                menu.addItem (entry.id, entry.text, entry.enabled, false);
                break;
        }
    }

    // After the list has changed, the old id may stand for another preset. The save and delete
    // paths therefore call refreshHeaderState() straight after this method to select the right
    // one.
    if (selectedId > 0)
        presetBox.setSelectedId (selectedId, juce::dontSendNotification);
}

void Canvas::updateSizeBoxForScale (int percent)
{
    // A listed percentage is selected by its id. The comparison keeps repeated refreshes from
    // touching a box that is already right.
    if (isSizeBoxPercent (percent))
    {
        if (sizeBox.getSelectedId() != percent)
            sizeBox.setSelectedId (percent, juce::dontSendNotification);

        return;
    }

    const auto text = juce::String (percent) + "%";

    // A percentage that is not in the list is shown as plain text with no item selected, so
    // getSelectedId() reads 0 and applySizeBoxChoice() takes no scale from it.
    if (sizeBox.getSelectedId() != 0 || sizeBox.getText() != text)
        sizeBox.setText (text, juce::dontSendNotification);
}

void Canvas::refreshHeaderState()
{
    const auto generation = processor.getPresetStateGeneration();
    const bool snapshotAActive = processor.isSnapshotAActive();
    const bool canUndo = processor.canUndo();
    const bool canRedo = processor.canRedo();
    const int scalePercent = processor.getUiScalePercent();

    // Index 0 is slot A and index 1 is slot B. Set silently, because this shows the slot in use
    // and must not switch slots.
    abSwitch.setSelectedIndex (snapshotAActive ? 0 : 1, juce::dontSendNotification);
    undoButton.setEnabled (canUndo);
    redoButton.setEnabled (canRedo);

    const auto undoDescription = processor.getUndoDescription();
    const auto redoDescription = processor.getRedoDescription();
    undoButton.setDescription (undoButtonDescription (canUndo, undoDescription));
    redoButton.setDescription (redoButtonDescription (canRedo, redoDescription));

    const auto& bank = processor.getFactoryPresets();
    // An edit to either kind of preset counts as one "edited" state for the header.
    const auto view = describePresetHeader (bank, { processor.getCurrentFactoryPresetIndex(), processor.getCurrentUserPresetName(),
                                                    processor.isFactoryPresetDirty() || processor.isUserPresetDirty() });

    presetBox.setTooltip (view.tooltip);
    presetBox.setDescription (view.description);
    presetBox.setTextWhenNothingSelected (view.textWhenNothingSelected);

    // Silent as well: a notification would reach handlePresetMenuChoice() and load the preset
    // again over the user's edits.
    if (presetBox.getSelectedId() != view.selectedId)
        presetBox.setSelectedId (view.selectedId, juce::dontSendNotification);

    updateSizeBoxForScale (scalePercent);

    previousPresetButton.setEnabled (view.previousEnabled);
    nextPresetButton.setEnabled (view.nextEnabled);

    // The generation read first: a change during this refresh shows on the next tick.
    headerCache.generation = generation;
    // The remaining values are the ones read at the top and already shown, not read again, so the
    // cache describes exactly what the controls display.
    headerCache.snapshotAActive = snapshotAActive;
    headerCache.canUndo = canUndo;
    headerCache.canRedo = canRedo;
    headerCache.scalePercent = scalePercent;
    headerCache.undoDescription = undoDescription;
    headerCache.redoDescription = redoDescription;
}

//==============================================================================
void Canvas::stepFactoryPreset (int direction)
{
    // A negative index means there is no preset to step to in that direction, and the current
    // settings stay.
    const auto index = slvx4820::adjacentFactoryPresetIndex (processor.getCurrentFactoryPresetIndex(), direction);

    if (index < 0)
        return;

    // An open wheel gesture ends before the load, so that it does not span the preset's own
    // parameter changes.
    endWheelGesture();
    processor.loadFactoryPreset (index);
    refreshHeaderState();
}

void Canvas::applySizeBoxChoice()
{
    const auto id = sizeBox.getSelectedId();

    // The id is 0 while the box shows a percentage outside its list, and the callback is null once
    // teardown has begun.
    if (id < 1 || applyScalePercent == nullptr)
        return;

    processor.setUiScalePercent (id);
    // Passes on the scale the processor now holds rather than the id itself.
    applyScalePercent (processor.getUiScalePercent());
}

void Canvas::handlePresetMenuChoice()
{
    using Kind = PresetMenuCommand::Kind;

    // Ids are decoded with the number of factory presets and of listed files, so both counts have
    // to match the menu the id came from.
    const auto command = presetMenuCommandFor (presetBox.getSelectedId(), (int) processor.getFactoryPresets().size(), userPresetFiles.size());

    if (command.kind == Kind::none)
        return;

    endWheelGesture();

    switch (command.kind)
    {
        case Kind::factoryPreset:
            processor.loadFactoryPreset (command.index);
            break;

        case Kind::userPreset:
            // juce::Array gives an empty File for an index out of range instead of reading past
            // the end.
            loadUserPresetFile (userPresetFiles[command.index]);
            break;

        // The prompts return at once and leave their dialog open. The refresh below then runs
        // before the user answers; saving and deleting refresh the header again when they finish.
        case Kind::saveAs:      promptSaveUserPreset(); break;
        case Kind::overwrite:   overwriteCurrentUserPreset(); break;
        case Kind::remove:      promptDeleteCurrentUserPreset(); break;
        case Kind::openFolder:  processor.revealUserPresetDirectory(); break;
        case Kind::none:
        // refreshOnly does nothing here but still reaches the refresh below, unlike none, which
        // has already returned above.
        case Kind::refreshOnly: break;
    }

    // Also puts the box back on the preset that is current, so a command never stays selected.
    refreshHeaderState();
}

//==============================================================================
// User presets

juce::File Canvas::currentUserPresetFile() const
{
    // The result can be an empty File, so callers check for it: deleting gives up, and overwriting
    // falls back to the preset's name.
    return userPresetSource.fileFor (processor.getCurrentUserPresetName(), slvx4820::userPresetFolder());
}

void Canvas::loadUserPresetFile (const juce::File& file)
{
    juce::String error;

    // The file is remembered under the name the processor reports after the load, since the file's
    // own name may differ. After a failure the earlier source stays remembered. The caller
    // refreshes the header.
    if (processor.loadUserPreset (file, error))
        userPresetSource.remember (processor.getCurrentUserPresetName(), file);
    else
        showPresetMessage ("Could Not Load Preset", error);
}

void Canvas::performSaveUserPreset (const juce::String& name)
{
    juce::String error;

    // A failed save leaves the remembered source and the menu as they were.
    if (! processor.saveUserPreset (name, error))
    {
        showPresetMessage ("Could Not Save Preset", error);
        return;
    }

    // saveUserPreset() does not hand back a file, so the path is rebuilt from the folder and the
    // sanitised name.
    userPresetSource.remember (processor.getCurrentUserPresetName(),
                               slvx4820::userPresetFileInFolder (slvx4820::userPresetFolder(), slvx4820::sanitiseUserPresetName (name)));
    // The menu comes first: the refresh selects the current preset by id, and a newly saved one
    // needs its item by then.
    populatePresetMenu();
    refreshHeaderState();
}

void Canvas::overwriteCurrentUserPreset()
{
    const auto name = processor.getCurrentUserPresetName();

    // An empty name means that no user preset is current, so there is nothing to overwrite.
    if (name.isEmpty())
        return;

    // Replace the file the preset came from, whose name may differ from the name it shows.
    const auto saveName = UserPresetSource::saveNameFor (currentUserPresetFile(), slvx4820::userPresetFolder());
    performSaveUserPreset (saveName.isNotEmpty() ? saveName : name);
}

void Canvas::saveUserPresetAs (const juce::String& typedName)
{
    // The current preset's own file is passed in too, so the test can tell it from another
    // preset's file. The name goes on as typed; the later steps sanitise it themselves.
    if (saveAsReplacesOtherPreset (typedName, slvx4820::userPresetFolder(), currentUserPresetFile()))
        promptReplaceUserPreset (typedName);
    else
        performSaveUserPreset (typedName);
}

void Canvas::deleteUserPresetFile (const juce::File& file)
{
    // Once the file is gone, its preset must not stay current, so the source is forgotten and the
    // first factory preset replaces the settings. If the deletion fails, the settings and the
    // remembered source stay, and only the menu and header are read again.
    if (processor.deleteUserPreset (file))
    {
        userPresetSource.forget();
        processor.loadFactoryPreset (0);
    }

    populatePresetMenu();
    refreshHeaderState();
}

//==============================================================================
// Dialogs. Each is modal but asynchronous; its callback holds only safe pointers and values,
// and acts only while its window still exists, so that dismissing the dialogs (the canvas
// hides or dies) ends them like Cancel, and either side may go first.

void Canvas::promptSaveUserPreset()
{
    auto* window = new juce::AlertWindow ("Save Preset", "Save the current settings as a new user preset.",
                                          juce::MessageBoxIconType::NoIcon, nullptr);
    window->setLookAndFeel (&lookAndFeel);
    window->addTextEditor ("name", processor.getCurrentUserPresetName(), "Name:", false);
    // The numbers are the dialog's results: 1 saves, and 0 cancels, which is also what
    // dismissPresetDialogs() passes.
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    if (auto* editor = window->getTextEditor ("name"))
        editor->selectAll();

    const auto safeWindow = trackPresetDialog (window);
    const juce::Component::SafePointer<Canvas> safeCanvas (this);

    // The final true hands the window to JUCE, which deletes it after this callback, so nothing
    // here deletes it.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeCanvas, safeWindow] (int result)
    {
        if (safeWindow == nullptr)
            return;

        // The text is copied out while the window still exists. The look is detached next because
        // it belongs to the canvas, which may be gone before the window is.
        const auto name = result == 1 ? safeWindow->getTextEditorContents ("name") : juce::String();
        safeWindow->setLookAndFeel (nullptr);

        if (result == 1 && safeCanvas != nullptr)
            safeCanvas->saveUserPresetAs (name);
    }), true);
}

void Canvas::promptReplaceUserPreset (const juce::String& typedName)
{
    // The question shows the cleaned name, the one used for the file, while the callback passes on
    // the typed text for performSaveUserPreset() to clean again.
    const auto cleanName = slvx4820::sanitiseUserPresetName (typedName);
    auto* window = new juce::AlertWindow ("Replace Preset",
                                          "A user preset named " + quoted (cleanName) + " already exists. Replace it?",
                                          juce::MessageBoxIconType::WarningIcon, nullptr);
    window->setLookAndFeel (&lookAndFeel);
    // Replacing takes a click: this dialog opens straight out of the Save dialog's Return, and a
    // Return still held or repeated from there must not overwrite another preset's file before
    // the question has been read. Return cancels, as Escape does.
    window->addButton ("Replace", 1);
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));

    // A focused button takes Return as a click of its own, and the dialog would focus Replace.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == "Replace")
            button->setWantsKeyboardFocus (false);

    // The Save dialog's callback is still running when this opens from it, so both windows can be
    // in the tracked list at once.
    const auto safeWindow = trackPresetDialog (window);
    const juce::Component::SafePointer<Canvas> safeCanvas (this);

    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeCanvas, safeWindow, typedName] (int result)
    {
        if (safeWindow == nullptr)
            return;

        safeWindow->setLookAndFeel (nullptr);

        if (result == 1 && safeCanvas != nullptr)
            safeCanvas->performSaveUserPreset (typedName);
    }), true);
}

void Canvas::promptDeleteCurrentUserPreset()
{
    const auto name = processor.getCurrentUserPresetName();

    if (name.isEmpty())
        return;

    const auto file = currentUserPresetFile();

    // With no file known for the current preset there is nothing to delete, and no question is
    // asked.
    if (file == juce::File())
        return;

    auto* window = new juce::AlertWindow ("Delete Preset", deleteUserPresetQuestion (name, file),
                                          juce::MessageBoxIconType::WarningIcon, nullptr);
    window->setLookAndFeel (&lookAndFeel);
    window->addButton ("Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    const auto safeWindow = trackPresetDialog (window);
    const juce::Component::SafePointer<Canvas> safeCanvas (this);

    // The file is captured by value, so the one named in the question is deleted even if another
    // preset becomes current while the dialog is open.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeCanvas, safeWindow, file] (int result)
    {
        if (safeWindow == nullptr)
            return;

        safeWindow->setLookAndFeel (nullptr);

        if (result == 1 && safeCanvas != nullptr)
            safeCanvas->deleteUserPresetFile (file);
    }), true);
}

void Canvas::showPresetMessage (const juce::String& title, const juce::String& message)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon, nullptr);
    window->setLookAndFeel (&lookAndFeel);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));

    const auto safeWindow = trackPresetDialog (window);

    // There is no choice to act on, so the callback needs no pointer to the canvas and only
    // detaches the look.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeWindow] (int)
    {
        if (safeWindow != nullptr)
            safeWindow->setLookAndFeel (nullptr);
    }), true);
}

juce::Component::SafePointer<juce::AlertWindow> Canvas::trackPresetDialog (juce::AlertWindow* window)
{
    // Entries whose window JUCE has already deleted read as null. Dropping them at each new dialog
    // keeps the list from growing.
    presetDialogs.erase (std::remove_if (presetDialogs.begin(), presetDialogs.end(),
                                         [] (const auto& dialog) { return dialog == nullptr; }),
                         presetDialogs.end());

    presetDialogs.emplace_back (window);
    return juce::Component::SafePointer<juce::AlertWindow> (window);
}

void Canvas::dismissPresetDialogs()
{
    for (auto& dialog : presetDialogs)
    {
        if (auto* window = dialog.getComponent())
        {
            // The order matters: the look is detached first, then the modal state ends with the
            // Cancel result, then the window is deleted. JUCE delivers the modal callback later,
            // when the safe pointer already reads null, so the callback returns without acting.
            window->setLookAndFeel (nullptr);
            window->exitModalState (0);
            delete window;
        }
    }

    presetDialogs.clear();
}

} // namespace slvx4820::ui::detail
