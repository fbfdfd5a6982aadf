/*
 * Drives the preset menu and its dialogs through a real editor, then checks the files on disk, the
 * processor's current preset and the text in the box. A test picks a menu id with choose(), which
 * may open a dialog; frontDialog() then gives the one to type into or answer. User presets and the
 * trash lie under the temporary home folder that the tests share, so TearDown empties both. A
 * second, parameterised fixture opens one of four dialogs, takes the editor away and expects the
 * preset files to stay as they were.
 */
#include "gui_header/HeaderTestSupport.h"

#include "ui/canvas/PresetHeaderModel.h"

namespace
{

using namespace slvx4820::test;
namespace gui = slvx4820::test::gui;
namespace ids = slvx4820::ui::detail::presetMenuIds;

// A box whose selected id is 0 has no item selected and draws its placeholder text instead, so
// that text has to be read separately.
juce::String shownText (const juce::ComboBox& box)
{
    return box.getSelectedId() == 0 ? box.getTextWhenNothingSelected() : box.getText();
}

juce::File trashFolder()
{
    return gui::temporaryHome().getChildFile (".local/share/Trash/files");
}

class PresetDialogs : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A test may already have destroyed the editor. Otherwise it is closed first, and messages
        // still in the queue are run, before the preset files are deleted.
        if (editor != nullptr)
            editor->close();

        gui::pumpMessages (20);
        presetFolder().deleteRecursively();
        gui::temporaryHome().getChildFile (".local/share/Trash").deleteRecursively();
    }

    OpenEditor& open() { return *editor; }

    // The notification is synchronous, so the menu's handler has run when setSelectedId returns;
    // pumping messages afterwards lets work it has posted take place.
    void choose (int menuId)
    {
        open().inspect().presetBox().setSelectedId (menuId, juce::sendNotificationSync);
        gui::pumpMessages (10);
    }

    /** Opens the menu first, as a user does: it lists the preset files as they are now. */
    void chooseFirstUserPreset()
    {
        open().inspect().presetBox().showPopup();
        open().inspect().presetBox().hidePopup();
        choose (ids::firstUserPreset);
    }

    // An ASSERT here returns from this helper only, so after a failure the calling test still goes
    // on.
    void typeName (const juce::String& name)
    {
        auto* dialog = frontDialog();
        ASSERT_NE (dialog, nullptr);
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        field->setText (name, false);
    }

    /** Saves the current settings with the processor alone, as an earlier session would have. */
    void saveQuietly (const juce::String& name)
    {
        juce::String error;
        ASSERT_TRUE (open().processor.saveUserPreset (name, error)) << error;
        // The preset was saved without the editor taking part, so a tick lets the header take up
        // the new current preset.
        open().tick();
    }

    // Depending on the name, Return saves, raises the question about replacing another preset or
    // raises an error message; the caller looks at frontDialog() to tell which.
    void saveThroughDialog (const juce::String& name)
    {
        choose (ids::saveAs);
        typeName (name);
        pressKeyInDialog (juce::KeyPress::returnKey);
    }

    // Reads the saved value back from the file's PARAMETERS element. A file that cannot be parsed
    // or lacks the parameter gives NaN, which equals no number, so the comparison in the test
    // fails.
    float thresholdInFile (const juce::File& file)
    {
        auto xml = juce::parseXML (file);

        if (xml == nullptr)
            return std::numeric_limits<float>::quiet_NaN();

        if (auto* parameters = xml->getChildByName ("PARAMETERS"))
            for (auto* param : parameters->getChildIterator())
                if (param->getStringAttribute ("id") == "gate.thresholdDb")
                    return (float) param->getDoubleAttribute ("value");

        return std::numeric_limits<float>::quiet_NaN();
    }

    // Held by pointer so that a test can destroy the editor midway; googletest builds a new
    // fixture, and with it a new editor, for each test.
    std::unique_ptr<OpenEditor> editor = std::make_unique<OpenEditor>();
};

//==============================================================================
TEST_F (PresetDialogs, SaveAsOpensWithTheCurrentNameAndReturnSaves)
{
    choose (ids::saveAs);

    auto* dialog = frontDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Preset");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "") << "no user preset yet";
    EXPECT_EQ (open().inspect().openDialogCount(), 1u);

    typeName ("Lead Vox");
    pressKeyInDialog (juce::KeyPress::returnKey);

    EXPECT_TRUE (presetFile ("Lead Vox").existsAsFile());
    EXPECT_EQ (open().processor.getCurrentUserPresetName(), "Lead Vox");
    EXPECT_EQ (shownText (open().inspect().presetBox()), "Lead Vox");
    EXPECT_EQ (open().inspect().userPresetFiles().size(), 1) << "the menu was rebuilt";

    choose (ids::saveAs);
    ASSERT_NE (frontDialog(), nullptr);
    EXPECT_EQ (frontDialog()->getTextEditorContents ("name"), "Lead Vox");
    pressKeyInDialog (juce::KeyPress::escapeKey);
}

TEST_F (PresetDialogs, EscapeCancelsWithoutSaving)
{
    choose (ids::saveAs);
    typeName ("Never");
    pressKeyInDialog (juce::KeyPress::escapeKey);

    EXPECT_EQ (frontDialog(), nullptr);
    EXPECT_FALSE (presetFile ("Never").exists());
    EXPECT_TRUE (open().processor.getCurrentUserPresetName().isEmpty());
}

TEST_F (PresetDialogs, ABlankNameShowsTheProcessorsMessage)
{
    // Three spaces pass through the Save dialog and are turned down by the processor, whose error
    // text appears in a second dialog.
    saveThroughDialog ("   ");

    auto* message = frontDialog();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getName(), "Could Not Save Preset");
    EXPECT_TRUE (message->getDescription().contains ("Enter a preset name."));

    pressKeyInDialog (juce::KeyPress::returnKey);
    EXPECT_EQ (frontDialog(), nullptr);
    EXPECT_EQ (open().inspect().openDialogCount(), 0u);
}

TEST_F (PresetDialogs, SavingOverAnotherPresetAsksFirst)
{
    // Both files hold -30 dB and "Vox", saved last, is current. With the live value at -10 dB, the
    // number in the "Drums" file shows whether it was replaced: still -30 after Escape, -10 after
    // Replace.
    open().setParameter ("gate.thresholdDb", -30.0f);
    saveQuietly ("Drums");
    saveQuietly ("Vox");
    open().setParameter ("gate.thresholdDb", -10.0f);

    saveThroughDialog ("Drums");
    auto* ask = frontDialog();
    ASSERT_NE (ask, nullptr);
    EXPECT_EQ (ask->getName(), "Replace Preset");

    pressKeyInDialog (juce::KeyPress::escapeKey);
    EXPECT_FLOAT_EQ (thresholdInFile (presetFile ("Drums")), -30.0f) << "cancelled: untouched";
    EXPECT_EQ (open().processor.getCurrentUserPresetName(), "Vox");

    saveThroughDialog ("Drums");
    ASSERT_NE (frontDialog(), nullptr);
    clickDialogButton ("Replace");
    EXPECT_FLOAT_EQ (thresholdInFile (presetFile ("Drums")), -10.0f);
    EXPECT_EQ (open().processor.getCurrentUserPresetName(), "Drums");
}

TEST_F (PresetDialogs, AReturnHeldFromTheSaveDialogDoesNotReplaceAnotherPreset)
{
    open().setParameter ("gate.thresholdDb", -30.0f);
    saveQuietly ("Drums");
    saveQuietly ("Vox");
    open().setParameter ("gate.thresholdDb", -10.0f);

    choose (ids::saveAs);
    typeName ("Drums");
    auto* save = frontDialog();
    ASSERT_NE (save, nullptr);

    // Return goes down in the Save dialog and stays down: the keyboard repeats it into whatever
    // comes next, which is the question about the other preset.
    pressKeyThroughDialogWindow (juce::KeyPress::returnKey);
    // The first dialog's address is only compared, never dereferenced, since that dialog may be
    // gone by the time the next one appears.
    ASSERT_TRUE (gui::pumpUntil ([save] { return frontDialog() != nullptr && frontDialog() != save; }));
    EXPECT_EQ (frontDialog()->getName(), "Replace Preset");

    for (int repeat = 0; repeat < 3 && frontDialog() != nullptr; ++repeat)
        pressKeyThroughDialogWindow (juce::KeyPress::returnKey);

    gui::pumpMessages (50);
    EXPECT_EQ (frontDialog(), nullptr) << "Return answers the question with Cancel";
    EXPECT_FLOAT_EQ (thresholdInFile (presetFile ("Drums")), -30.0f) << "the other preset's file is untouched";
    EXPECT_EQ (open().processor.getCurrentUserPresetName(), "Vox");
}

TEST_F (PresetDialogs, DeleteNamesTheFileWhenItsNameDiffersFromThePresets)
{
    // a.slvx4820preset, renamed outside the plug-in, still stores the name "b".
    saveQuietly ("b");
    presetFile ("b").moveFileTo (presetFile ("a"));
    chooseFirstUserPreset();
    ASSERT_EQ (open().processor.getCurrentUserPresetName(), "b");

    choose (ids::remove);
    auto* ask = frontDialog();
    ASSERT_NE (ask, nullptr);
    EXPECT_EQ (ask->getName(), "Delete Preset");
    EXPECT_TRUE (ask->getDescription().contains ("\"b\"")) << ask->getDescription();
    EXPECT_TRUE (ask->getDescription().contains ("\"a.slvx4820preset\"")) << ask->getDescription();

    pressKeyInDialog (juce::KeyPress::returnKey);
    EXPECT_FALSE (presetFile ("a").exists());
    EXPECT_TRUE (trashFolder().getChildFile ("a.slvx4820preset").existsAsFile());
}

// The current preset already belongs to this file, so saving under its name is an update and needs
// no question. Finding -12 dB in the file proves that the save went through.
TEST_F (PresetDialogs, SavingUnderItsOwnNameDoesNotAsk)
{
    saveQuietly ("Vox");
    open().setParameter ("gate.thresholdDb", -12.0f);

    saveThroughDialog ("Vox");
    EXPECT_EQ (frontDialog(), nullptr);
    EXPECT_FLOAT_EQ (thresholdInFile (presetFile ("Vox")), -12.0f);
}

TEST_F (PresetDialogs, DeleteMovesTheFileToTheTrashAndLoadsDefault)
{
    saveQuietly ("Gone");
    // Item 3 is the factory preset at index 2. Leaving "Gone" for it first means that the
    // assertion below rests on the load and not on the save, which had also made "Gone" current.
    choose (3);
    chooseFirstUserPreset();
    ASSERT_EQ (open().processor.getCurrentUserPresetName(), "Gone");

    choose (ids::remove);
    auto* ask = frontDialog();
    ASSERT_NE (ask, nullptr);
    EXPECT_EQ (ask->getName(), "Delete Preset");
    EXPECT_TRUE (ask->getDescription().contains ("\"Gone\""));

    pressKeyInDialog (juce::KeyPress::returnKey);
    EXPECT_FALSE (presetFile ("Gone").exists());
    EXPECT_TRUE (trashFolder().getChildFile ("Gone.slvx4820preset").existsAsFile());
    EXPECT_EQ (open().processor.getCurrentFactoryPresetIndex(), 0);
    EXPECT_EQ (shownText (open().inspect().presetBox()), "Default");
    EXPECT_TRUE (open().inspect().userPresetFiles().isEmpty());
}

TEST_F (PresetDialogs, DeleteCancelledKeepsTheFile)
{
    saveQuietly ("Kept");
    choose (ids::remove);
    pressKeyInDialog (juce::KeyPress::escapeKey);
    EXPECT_TRUE (presetFile ("Kept").existsAsFile());
    EXPECT_EQ (open().processor.getCurrentUserPresetName(), "Kept");
}

TEST_F (PresetDialogs, OverwriteAndDeleteActOnTheFileThePresetCameFrom)
{
    // a.slvx4820preset stores the name "b"; another file really named b exists too.
    open().setParameter ("gate.thresholdDb", -40.0f);
    saveQuietly ("b");
    // Copied while b still holds -40 dB; the second save then puts -20 dB into b alone. Both files
    // now store the name "b", and only the value tells them apart.
    presetFile ("b").copyFileTo (presetFile ("a"));
    open().setParameter ("gate.thresholdDb", -20.0f);
    saveQuietly ("b");

    choose (1);
    chooseFirstUserPreset(); // "a", listed first
    ASSERT_EQ (open().processor.getCurrentUserPresetName(), "b");
    // getValue() is normalised to 0..1 and is converted back to dB. Reading -40 proves that file a
    // was loaded, which the shared name cannot.
    ASSERT_FLOAT_EQ (open().processor.getValueTreeState().getParameter ("gate.thresholdDb")->convertFrom0to1 (
                         open().processor.getValueTreeState().getParameter ("gate.thresholdDb")->getValue()),
                     -40.0f);

    // Overwrite must write -5 dB to a and leave b at -20; going by the stored name would hit b
    // instead.
    open().setParameter ("gate.thresholdDb", -5.0f);
    choose (ids::overwrite);
    EXPECT_FLOAT_EQ (thresholdInFile (presetFile ("a")), -5.0f) << "the file it came from";
    EXPECT_FLOAT_EQ (thresholdInFile (presetFile ("b")), -20.0f) << "the other file keeps its settings";

    choose (ids::remove);
    pressKeyInDialog (juce::KeyPress::returnKey);
    EXPECT_FALSE (presetFile ("a").exists());
    EXPECT_TRUE (presetFile ("b").existsAsFile());
}

TEST_F (PresetDialogs, AFailedLoadShowsTheMessage)
{
    presetFolder().createDirectory();
    // Well-formed XML with a foreign root element: the menu lists the file all the same, and only
    // loading it fails.
    presetFile ("Broken").replaceWithText ("<NotAPreset/>");

    chooseFirstUserPreset();
    auto* message = frontDialog();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getName(), "Could Not Load Preset");
    EXPECT_TRUE (message->getDescription().contains ("Not a SELVANE-compatible preset file."));
    pressKeyInDialog (juce::KeyPress::escapeKey);
    EXPECT_EQ (frontDialog(), nullptr);
}

//==============================================================================
// Closing or hiding the editor with a dialog open ends the dialog like Cancel.

enum class OpenDialog
{
    save,
    replace,
    remove,
    message
};

// Becomes the last part of the test's name, where googletest accepts only letters, digits and
// underscores and needs each name to be unique.
std::string dialogName (OpenDialog dialog)
{
    switch (dialog)
    {
        case OpenDialog::save:    return "Save";
        case OpenDialog::replace: return "Replace";
        case OpenDialog::remove:  return "Delete";
        case OpenDialog::message: return "Message";
    }

    return "Unknown";
}

class DialogOnClose : public PresetDialogs, public ::testing::WithParamInterface<OpenDialog>
{
protected:
    // Brings up the dialog chosen by the parameter, then records the preset files. The record
    // comes last because the replace case writes presets on its way to the question.
    void openTheDialog()
    {
        saveQuietly ("Existing");
        open().setParameter ("gate.thresholdDb", -7.0f);

        switch (GetParam())
        {
            case OpenDialog::save:    choose (ids::saveAs); typeName ("Typed"); break;
            case OpenDialog::replace: saveThroughDialog ("Existing"); break; // it is its own file: save asks nothing
            case OpenDialog::remove:  choose (ids::remove); break;
            case OpenDialog::message: saveThroughDialog (""); break;
        }

        // The first save of "Existing" only updated the current preset. Saving "Current" makes
        // that one current, so "Existing" now belongs to another preset and the same step raises
        // the question.
        if (GetParam() == OpenDialog::replace)
        {
            // Ask about another preset's file.
            saveQuietly ("Current");
            saveThroughDialog ("Existing");
        }

        ASSERT_NE (frontDialog(), nullptr);
        before = presetFolder().findChildFiles (juce::File::findFiles, false);
        beforeTimes.clear();

        for (const auto& f : before)
            beforeTimes.add (f.getLastModificationTime());
    }

    // Relies on the fixture's records and the folder, not on the editor, so it also works after
    // the editor has been destroyed.
    void expectNothingWritten()
    {
        gui::pumpMessages (50);
        EXPECT_EQ (frontDialog(), nullptr);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        const auto after = presetFolder().findChildFiles (juce::File::findFiles, false);
        EXPECT_EQ (after.size(), before.size());

        for (int i = 0; i < before.size(); ++i)
        {
            EXPECT_TRUE (before[i].existsAsFile()) << before[i].getFullPathName();
            EXPECT_EQ (before[i].getLastModificationTime(), beforeTimes[i]) << before[i].getFullPathName();
        }

        // Only the save case types this name; ending that dialog as if it had been confirmed would
        // create the file.
        EXPECT_FALSE (presetFile ("Typed").exists());
    }

    juce::Array<juce::File> before;
    juce::Array<juce::Time> beforeTimes;
};

TEST_P (DialogOnClose, ClosingTheEditorEndsTheDialog)
{
    openTheDialog();
    editor.reset();
    expectNothingWritten();
}

TEST_P (DialogOnClose, HidingTheEditorEndsTheDialog)
{
    openTheDialog();
    open().editor->setVisible (false);
    // Checked before any messages are pumped: hiding must end the dialog at once, not later from
    // the queue.
    EXPECT_EQ (open().inspect().openDialogCount(), 0u);
    expectNothingWritten();
    open().editor->setVisible (true);
}

INSTANTIATE_TEST_SUITE_P (EachDialog, DialogOnClose,
                          ::testing::Values (OpenDialog::save, OpenDialog::replace, OpenDialog::remove, OpenDialog::message),
                          [] (const auto& info) { return dialogName (info.param); });

} // namespace
