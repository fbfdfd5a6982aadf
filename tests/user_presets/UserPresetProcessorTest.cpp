/*
 * Drives saving, loading, listing, deleting and revealing user presets through the processor, and
 * checks the files on disk together with the state the processor reports. A typical test sets
 * parameters, saves, changes them again, loads and compares the plain values. Other tests watch
 * the current preset name, the modified flag, the undo description or a generation counter, which
 * lets them show that a refused call changed nothing. Failing loads are table driven: a row builds
 * its own file inside the running test and names the message it expects.
 */
#include "state/CommaDecimalLocale.h"
#include "user_presets/ProcessorInTemporaryHome.h"

#include <vector>

namespace
{

using slvx4820::test::CommaDecimalLocale;
using slvx4820::test::ProcessorInTemporaryHome;

/** A processor whose home folder is a fresh temporary one. */
class UserPresets : public ::testing::Test, public ProcessorInTemporaryHome
{
protected:
    // Taken from the temporary home and not from the processor, so a wrong path in the processor
    // shows up as a missing file.
    juce::File folder() const { return home.presetFolder(); }
    // Joined by hand: getChildFile would read a leading '~' as the home folder.
    juce::File presetFile (const juce::String& name) const
    {
        return juce::File (folder().getFullPathName() + "/" + name + ".slvx4820preset");
    }

    // Puts any text in place without going through the processor's save. The ASSERT macros need a
    // void function and return from this helper only, so the calling test carries on after a
    // failure here.
    void writePreset (const juce::String& fileName, const juce::String& text) const
    {
        ASSERT_TRUE (folder().createDirectory());
        ASSERT_TRUE (presetFile (fileName).replaceWithText (text));
    }

    // Keeps the order the processor gives, so comparing the result checks the sorting too.
    juce::StringArray listedNames() const
    {
        juce::StringArray names;

        for (const auto& file : proc.listUserPresets())
            names.add (file.getFileNameWithoutExtension());

        return names;
    }
};

//==============================================================================
TEST_F (UserPresets, SaveCleansTheNameWritesTheFileAndMakesItCurrent)
{
    randomiseSound (1);
    const auto generation = proc.getPresetStateGeneration();
    // The starting state has to be a modified factory preset, or the checks after the save could
    // pass without the save having done anything.
    ASSERT_TRUE (proc.isFactoryPresetDirty());

    // The marker text shows that a successful save leaves the error string alone.
    juce::String error ("untouched");
    ASSERT_TRUE (proc.saveUserPreset ("  My/Vox:1  ", error));
    EXPECT_EQ (error, "untouched");

    EXPECT_TRUE (presetFile ("MyVox1").existsAsFile());
    EXPECT_EQ (proc.getCurrentUserPresetName(), "MyVox1");
    // The factory index becomes -1 once a user preset is current.
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), -1);
    EXPECT_FALSE (proc.isUserPresetDirty());
    // A save moves the counter by exactly one step.
    EXPECT_EQ (proc.getPresetStateGeneration(), generation + 1);

    const auto xml = juce::parseXML (presetFile ("MyVox1"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("SLVX4820Preset"));
    // Count and order of the attributes are both pinned, so adding or moving one in the file
    // format fails here. The stored name is the cleaned one, not the typed one.
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "name");
    EXPECT_EQ (xml->getAttributeValue (0), "MyVox1");
    EXPECT_EQ (xml->getAttributeName (1), "schemaVersion");
    EXPECT_EQ (xml->getAttributeValue (1), "2");
    EXPECT_EQ (xml->getAttributeName (2), "pluginVersion");
    EXPECT_EQ (xml->getAttributeValue (2), "1.0.0");
    EXPECT_TRUE (presetFile ("MyVox1").loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // Every parameter, trims and bypass included, in creation order.
    const auto ids = parameterIds (proc);
    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* parameters = xml->getChildByName ("PARAMETERS");
    ASSERT_NE (parameters, nullptr);
    // The counts must agree before the loop, which pairs children and ids by index.
    ASSERT_EQ (parameters->getNumChildElements(), ids.size());

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto* param = parameters->getChildElement (i);
        EXPECT_EQ (param->getStringAttribute ("id"), ids[i]);
        // The text is read as a double and narrowed to float. The comparison is exact, so the file
        // has to carry enough digits to give back the same float.
        EXPECT_EQ (static_cast<float> (param->getDoubleAttribute ("value")), plain (proc, ids[i])) << ids[i];
    }

    // The user then edits: the user preset is modified.
    setPlain (proc, "comp.makeupDb", 2.0f);
    EXPECT_TRUE (proc.isUserPresetDirty());
}

TEST_F (UserPresets, NamesNeverLeaveThePresetFolder)
{
    for (const auto& [typed, fileName] : { std::pair<juce::String, juce::String> { "~x", "~x" }, { "../x", "..x" },
                                           { "a/b", "ab" }, { "..", ".." }, { "\\..\\..\\up", "....up" } })
    {
        juce::String error;
        ASSERT_TRUE (proc.saveUserPreset (typed, error)) << typed << ": " << error;
        EXPECT_TRUE (presetFile (fileName).existsAsFile()) << typed << " -> " << fileName;
    }

    // Nothing was written anywhere else in the home folder.
    const auto everything = home.get().findChildFiles (juce::File::findFiles, true, "*");

    for (const auto& file : everything)
        EXPECT_EQ (file.getParentDirectory(), folder()) << file.getFullPathName();

    // Dropping the extension at the last dot turns "...slvx4820preset" back into "..", so even
    // names made of dots come back whole.
    EXPECT_EQ (listedNames(), juce::StringArray ({ "..", "....up", "..x", "ab", "~x" }));
}

TEST_F (UserPresets, EmptyNamesAreRefusedWithoutTouchingAnything)
{
    const auto generation = proc.getPresetStateGeneration();

    // Cleaning leaves nothing of these names: blanks are trimmed, and control characters and
    // separators are removed.
    for (const auto& name : { juce::String(), juce::String ("   "), juce::String ("\x01\x02\t"), juce::String ("/:\\") })
    {
        juce::String error;
        EXPECT_FALSE (proc.saveUserPreset (name, error));
        EXPECT_EQ (error, "Enter a preset name.");
    }

    // A refused save must not even create the preset folder.
    EXPECT_FALSE (folder().exists());
    EXPECT_EQ (proc.getPresetStateGeneration(), generation);
    // The factory preset that was current at the start, index 0, stays current.
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), 0);
}

TEST_F (UserPresets, SavingOverAnExistingNameLeavesOneFile)
{
    juce::String error;
    setPlain (proc, "comp.makeupDb", 1.0f);
    ASSERT_TRUE (proc.saveUserPreset ("Drums", error));
    setPlain (proc, "comp.makeupDb", 2.0f);
    ASSERT_TRUE (proc.saveUserPreset ("Drums", error));

    EXPECT_EQ (listedNames(), juce::StringArray ({ "Drums" }));
    // The count takes in every kind of entry, so a temporary file left over from the second write
    // would show up too.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A third value makes sure that the 2 read below comes from the file, and from its second save
    // rather than its first.
    setPlain (proc, "comp.makeupDb", 3.0f);
    ASSERT_TRUE (proc.loadUserPreset (presetFile ("Drums"), error));
    EXPECT_EQ (plain (proc, "comp.makeupDb"), 2.0f);
}

TEST_F (UserPresets, ListingIgnoresCaseAndOtherFiles)
{
    writePreset ("beta", "<x/>");
    writePreset ("Alpha", "<x/>");
    writePreset ("gamma", "<x/>");
    ASSERT_TRUE (folder().getChildFile ("readme.txt").replaceWithText ("text"));

    EXPECT_EQ (listedNames(), juce::StringArray ({ "Alpha", "beta", "gamma" }));
}

//==============================================================================
// A regular file where a folder belongs: the save fails and nothing changes.
TEST_F (UserPresets, AFileInPlaceOfTheFolderFailsTheSave)
{
    // Only the parent is created, which leaves the last part of the path free for a regular file.
    ASSERT_TRUE (folder().getParentDirectory().createDirectory());
    ASSERT_TRUE (folder().replaceWithText ("in the way"));
    setPlain (proc, "comp.makeupDb", 1.0f);

    // Read after the edit, so that the comparison below covers the save alone.
    const auto generation = proc.getPresetStateGeneration();
    juce::String error;
    EXPECT_FALSE (proc.saveUserPreset ("Vox", error));
    EXPECT_EQ (error, "Could not create the presets folder.");

    EXPECT_EQ (folder().loadFileAsString(), "in the way");
    EXPECT_EQ (proc.getPresetStateGeneration(), generation);
    EXPECT_TRUE (proc.getCurrentUserPresetName().isEmpty());
    // The factory preset is still the current one and still counts as modified by the edit above.
    EXPECT_TRUE (proc.isFactoryPresetDirty());
    EXPECT_TRUE (proc.listUserPresets().isEmpty());
}

TEST_F (UserPresets, AFolderInPlaceOfThePresetFileFailsTheWrite)
{
    // Creating "keep" turns the preset's own path into a directory that is not empty. The write
    // cannot replace it, and the file inside shows whether it was disturbed.
    ASSERT_TRUE (presetFile ("Vox").getChildFile ("keep").create());
    const auto generation = proc.getPresetStateGeneration();

    juce::String error;
    EXPECT_FALSE (proc.saveUserPreset ("Vox", error));
    EXPECT_EQ (error, "Could not write the preset file.");
    EXPECT_TRUE (presetFile ("Vox").getChildFile ("keep").existsAsFile());
    EXPECT_EQ (proc.getPresetStateGeneration(), generation);
    EXPECT_TRUE (proc.getCurrentUserPresetName().isEmpty());
}

//==============================================================================
struct LoadFailure
{
    const char* name;
    // Builds the file and returns the path to load. It is a function because the table is filled
    // while the tests are being registered, before a fixture and its temporary home exist.
    std::function<juce::File (const UserPresets&, const juce::File& folder)> make;
    const char* error;
};

std::ostream& operator<< (std::ostream& out, const LoadFailure& f) { return out << f.name; }

// Creates the parent first, because a fresh home has no preset folder yet. Returning the file lets
// a table row build and hand over its path in one expression.
juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

// Attributes and body go in as they are, without escaping, so callers have to write XML entities
// such as &#10; themselves.
juce::String presetText (const juce::String& rootAttributes, const juce::String& body = "<PARAMETERS/>")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SLVX4820Preset " + rootAttributes + ">" + body + "</SLVX4820Preset>";
}

std::vector<LoadFailure> loadFailures()
{
    using Make = std::function<juce::File (const UserPresets&, const juce::File&)>;

    // The returned function keeps its own copy of the text, since it runs long after this call has
    // ended.
    const auto inFolder = [] (juce::String text) -> Make
    {
        return [text] (const UserPresets&, const juce::File& folder)
        { return writeFile (folder.getChildFile ("Bad.slvx4820preset"), text); };
    };

    // For contents that are not proper text: no bytes at all, a byte order mark alone, or a mark
    // followed by half a UTF-16 unit.
    const auto bytesInFolder = [] (std::vector<unsigned char> bytes) -> Make
    {
        return [bytes] (const UserPresets&, const juce::File& folder)
        {
            folder.createDirectory();
            const auto file = folder.getChildFile ("Bad.slvx4820preset");

            // replaceWithData deletes the file when it is given no bytes.
            if (bytes.empty())
                file.create();
            else
                file.replaceWithData (bytes.data(), bytes.size());

            return file;
        };
    };

    // About a MiB of elements behind a tag that JUCE's parser leaves early and reads on from.
    const auto nestedBehind = [] (const char* tagStart)
    {
        // 340000 times the three characters of "<b>" make 1020000. With the opening tags that
        // stays below 1048576, so a limit of one MiB cannot be what rejects these files.
        return "<SLVX4820Preset schemaVersion=\"2\"><PARAMETERS>" + juce::String (tagStart)
             + juce::String::repeatedString ("<b>", 340000);
    };

    // The rows go from the file's place and type through readable XML, root tag and schema version
    // to the PARAMETERS child, with one message for each of these five stages. The files in the
    // wrong place or with the wrong extension hold a complete preset, so their content cannot be
    // the reason for the refusal. The oversized row is well formed too, but its 1100000 padding
    // characters exceed the 1048576 bytes of a MiB.
    return {
        { "Missing", [] (const UserPresets&, const juce::File& folder) { return folder.getChildFile ("Nope.slvx4820preset"); },
          "Preset file not found." },
        { "AFolder", [] (const UserPresets&, const juce::File& folder)
          { folder.getChildFile ("Dir.slvx4820preset").createDirectory(); return folder.getChildFile ("Dir.slvx4820preset"); },
          "Preset file not found." },
        { "OutsideTheFolder", [] (const UserPresets&, const juce::File& folder)
          { return writeFile (folder.getParentDirectory().getChildFile ("Elsewhere.slvx4820preset"), presetText ("schemaVersion=\"2\"")); },
          "Preset file not found." },
        { "OtherExtension", [] (const UserPresets&, const juce::File& folder)
          { return writeFile (folder.getChildFile ("Preset.xml"), presetText ("schemaVersion=\"2\"")); },
          "Preset file not found." },
        { "NotXml", inFolder ("this is not xml"), "Could not read the preset file." },
        { "Truncated", inFolder ("<SLVX4820Preset schemaVersion=\"2\"><PARAMETERS>"), "Could not read the preset file." },
        { "DocumentType", inFolder ("<!DOCTYPE SLVX4820Preset [<!ENTITY e \"2\">]><SLVX4820Preset schemaVersion=\"&e;\"><PARAMETERS/></SLVX4820Preset>"),
          "Could not read the preset file." },
        { "LargerThanOneMebibyte", inFolder (presetText ("schemaVersion=\"2\" pad=\"" + juce::String::repeatedString ("x", 1100000) + "\"")),
          "Could not read the preset file." },
        { "DeeplyNested", inFolder ("<SLVX4820Preset schemaVersion=\"2\">" + juce::String::repeatedString ("<a>", 100000)),
          "Could not read the preset file." },
        { "NestedBehindAStrayQuote", inFolder (nestedBehind ("<a \">")), "Could not read the preset file." },
        { "NestedBehindAStrayApostrophe", inFolder (nestedBehind ("<a '>")), "Could not read the preset file." },
        { "NestedBehindACommentInATag", inFolder (nestedBehind ("<a <!-- \" -->")), "Could not read the preset file." },
        { "NestedBehindCdataInATag", inFolder (nestedBehind ("<a <![CDATA[ \" ]]>")), "Could not read the preset file." },
        { "Empty", bytesInFolder ({}), "Could not read the preset file." },
        { "ByteOrderMarkOnly", bytesInFolder ({ 0xef, 0xbb, 0xbf }), "Could not read the preset file." },
        { "Utf16ByteOrderMarkAndAnOddByte", bytesInFolder ({ 0xff, 0xfe, '<' }), "Could not read the preset file." },
        { "HostStateRoot", inFolder ("<SLVX4820State schemaVersion=\"2\"><PARAMETERS/></SLVX4820State>"),
          "Not a SELVANE-compatible preset file." },
        { "SchemaMissing", inFolder (presetText ("name=\"x\"")), "Preset file has an invalid schema version." },
        { "SchemaBelowOne", inFolder (presetText ("schemaVersion=\"0.5\"")), "Preset file has an invalid schema version." },
        { "SchemaText", inFolder (presetText ("schemaVersion=\"two\"")), "Preset file has an invalid schema version." },
        { "SchemaInfinite", inFolder (presetText ("schemaVersion=\"inf\"")), "Preset file has an invalid schema version." },
        { "NoParameters", inFolder (presetText ("schemaVersion=\"2\"", "<SnapshotA/>")), "Preset file is missing parameter data." },
    };
}

// UserPresets already derives from Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class UserPresetLoadFailure : public UserPresets, public ::testing::WithParamInterface<LoadFailure>
{
};

TEST_P (UserPresetLoadFailure, ReportsItsMessageAndChangesNothing)
{
    randomiseSound (3);
    // Leaves a step named "Edit" on top of the undo history, so a failed load that added a step of
    // its own would be noticed.
    proc.beginUndoTransaction ("Edit");
    setPlain (proc, "comp.mix", 40.0f);

    // The file is made before state and counter are captured, so nothing but the load lies between
    // the two readings.
    const auto file = GetParam().make (*this, folder());
    const auto before = getState (proc);
    const auto generation = proc.getPresetStateGeneration();

    juce::String error;
    EXPECT_FALSE (proc.loadUserPreset (file, error));
    EXPECT_EQ (error, GetParam().error);

    EXPECT_EQ (getState (proc), before);
    EXPECT_EQ (proc.getPresetStateGeneration(), generation);
    EXPECT_EQ (proc.getUndoDescription(), "Edit");
}

INSTANTIATE_TEST_SUITE_P (Files, UserPresetLoadFailure, ::testing::ValuesIn (loadFailures()),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (UserPresets, LoadAppliesTheSoundButNeverTheTrimsOrTheGlobalBypass)
{
    randomiseSound (4);
    const auto saved = allPlainValues (proc);
    juce::String error;
    ASSERT_TRUE (proc.saveUserPreset ("Sound", error));

    randomiseSound (5);
    // Set after the save, because these three have to outlive the load although the file holds
    // values for them as well.
    setPlain (proc, "input.trimDb", -9.9f);
    setPlain (proc, "output.trimDb", 3.3f);
    setPlain (proc, "global.bypass", 1.0f);
    // Read back instead of reusing the literals, since a parameter may round or snap the value it
    // is given.
    const auto inputTrim = plain (proc, "input.trimDb");
    const auto outputTrim = plain (proc, "output.trimDb");

    ASSERT_TRUE (proc.loadUserPreset (presetFile ("Sound"), error));

    const auto ids = parameterIds (proc);
    const auto loaded = allPlainValues (proc);

    // Ids and values are matched by index, so both helpers have to deliver the parameters in the
    // same order.
    for (int i = 0; i < ids.size(); ++i)
    {
        const auto& id = ids[i];

        if (id == "input.trimDb")
            EXPECT_EQ (loaded[static_cast<size_t> (i)], inputTrim);
        else if (id == "output.trimDb")
            EXPECT_EQ (loaded[static_cast<size_t> (i)], outputTrim);
        else if (id == "global.bypass")
            EXPECT_EQ (loaded[static_cast<size_t> (i)], 1.0f);
        else
            EXPECT_EQ (loaded[static_cast<size_t> (i)], saved[static_cast<size_t> (i)]) << id << " restores exactly";
    }

    EXPECT_EQ (proc.getCurrentUserPresetName(), "Sound");
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), -1);
    EXPECT_FALSE (proc.isUserPresetDirty());
}

TEST_F (UserPresets, MissingAndUnreadableValuesLoadAsDefaults)
{
    // Schema version 3 is above the 2 that a save writes and must still load. The blanks around
    // 4.5 are tolerated, and the unknown id must not make the load fail.
    writePreset ("Sparse", presetText ("name=\"Sparse\" schemaVersion=\"3\"",
                                       "<PARAMETERS><PARAM id=\"comp.makeupDb\" value=\" 4.5 \"/><PARAM id=\"comp.mix\" value=\"lots\"/>"
                                       "<PARAM id=\"unknown.id\" value=\"1\"/><PARAM id=\"eq.body.frequency\" value=\"2\"/></PARAMETERS>"));
    // Random values come first, so the defaults expected below have to be set by the load and
    // cannot be left over from a fresh processor.
    randomiseSound (6);

    juce::String error;
    ASSERT_TRUE (proc.loadUserPreset (presetFile ("Sparse"), error)) << error;

    EXPECT_EQ (plain (proc, "comp.makeupDb"), 4.5f);
    // "lots" is not a number, so the parameter goes to its default of 100 and not to 0.
    EXPECT_EQ (plain (proc, "comp.mix"), 100.0f);
    EXPECT_EQ (plain (proc, "eq.body.frequency"), 700.0f);
    // This id and the next are not in the file at all. They have to return to their defaults, 0
    // and 35, instead of keeping the random values.
    EXPECT_EQ (plain (proc, "comp.preEq"), 0.0f);
    EXPECT_EQ (plain (proc, "sat.character"), 35.0f);
}

TEST_F (UserPresets, LoadIsOneUndoStepAndKeepsTheEditBeforeIt)
{
    juce::String error;
    setPlain (proc, "comp.makeupDb", 6.0f);
    setPlain (proc, "sat.character", 80.0f);
    ASSERT_TRUE (proc.saveUserPreset ("Loud", error));

    // Moves away from the saved sound, so that the load has something to change and the undo has
    // something to bring back.
    randomiseSound (7);
    const auto beforeEdit = allPlainValues (proc);

    // An edit whose value has not reached the tree yet when the load begins.
    proc.beginUndoTransaction ("Change threshold");
    setPlain (proc, "comp.thresholdDb", -44.0f);
    const auto afterEdit = allPlainValues (proc);

    // The load has to settle the pending threshold edit under that edit's own step before it opens
    // its own. Otherwise a single undo would take back both and miss afterEdit.
    ASSERT_TRUE (proc.loadUserPreset (presetFile ("Loud"), error));
    EXPECT_EQ (proc.getUndoDescription(), "Load Loud");

    ASSERT_TRUE (proc.undo());
    EXPECT_EQ (allPlainValues (proc), afterEdit) << "one undo reverts the whole load, and only the load";
    EXPECT_EQ (proc.getUndoDescription(), "Change threshold");

    // The second undo takes back the threshold edit alone and ends at the random sound.
    ASSERT_TRUE (proc.undo());
    EXPECT_EQ (allPlainValues (proc), beforeEdit);

    // The first redo brings back the threshold edit and the second the load, with its values 6 and
    // 80.
    ASSERT_TRUE (proc.redo());
    ASSERT_TRUE (proc.redo());
    EXPECT_EQ (plain (proc, "comp.makeupDb"), 6.0f);
    EXPECT_EQ (plain (proc, "sat.character"), 80.0f);
}

TEST_F (UserPresets, AnEmptyNameShowsTheFileName)
{
    // An empty name attribute is treated like a missing one, so the file name without its
    // extension is shown.
    writePreset ("From File", presetText ("name=\"\" schemaVersion=\"2\""));
    juce::String error;
    ASSERT_TRUE (proc.loadUserPreset (presetFile ("From File"), error));

    EXPECT_EQ (proc.getCurrentUserPresetName(), "From File");
    EXPECT_EQ (proc.getUndoDescription(), "Load From File");
}

TEST_F (UserPresets, AShownNameFromAFileIsCleaned)
{
    // The XML parser turns &#10; into a line feed. Cleaning removes it along with the slash and
    // the colon, which leaves "abcd".
    writePreset ("Odd", presetText ("name=\"a/b:c&#10;d\" schemaVersion=\"2\""));
    juce::String error;
    ASSERT_TRUE (proc.loadUserPreset (presetFile ("Odd"), error));
    EXPECT_EQ (proc.getCurrentUserPresetName(), "abcd");
}

// The undo and redo buttons name a load after the preset as the header shows it: its own name
// when it has one, else its file name.
TEST_F (UserPresets, TheUndoStepOfALoadIsNamedAfterTheShownName)
{
    struct Case
    {
        const char* fileName;
        const char* rootAttributes;
        const char* stepName;
    };

    // The rows cover a name of its own, an empty name, no name attribute and a name that needs
    // cleaning.
    const Case cases[] {
        { "Drums", "name=\"Kick Room\" schemaVersion=\"2\"", "Load Kick Room" },
        { "Bass Take", "name=\"\" schemaVersion=\"2\"", "Load Bass Take" },
        { "Keys", "schemaVersion=\"2\"", "Load Keys" },
        { "Odd", "name=\"a/b:c&#10;d\" schemaVersion=\"2\"", "Load abcd" },
    };

    proc.beginUndoTransaction ("Edit");
    setPlain (proc, "comp.mix", 90.0f);
    // copyState() first writes pending parameter values into the tree, so the edit is recorded
    // under "Edit" before the first load begins.
    [[maybe_unused]] const auto flushed = proc.getValueTreeState().copyState(); // as the tree's timer would

    // The description expected before the next load. Each round ends with its load redone, so the
    // step of one row is the starting point of the following row.
    auto previousStep = juce::String ("Edit");
    // Raised by 10 at the start of each round, so the rows load 30, 40, 50 and 60. The parameter
    // starts at 90, so no load meets the value it is about to set.
    auto mix = 20.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        mix += 10.0f; // every load changes something, so every load is a step
        writePreset (c.fileName, presetText (c.rootAttributes,
                                             "<PARAMETERS><PARAM id=\"comp.mix\" value=\"" + juce::String (mix) + "\"/></PARAMETERS>"));

        ASSERT_EQ (proc.getUndoDescription(), previousStep);
        juce::String error;
        ASSERT_TRUE (proc.loadUserPreset (presetFile (c.fileName), error)) << error;
        EXPECT_EQ (proc.getUndoDescription(), c.stepName);

        // Undo has to move the step's name to the redo side, and the redo below brings it back for
        // the next row.
        ASSERT_TRUE (proc.undo());
        EXPECT_EQ (proc.getUndoDescription(), previousStep);
        EXPECT_EQ (proc.getRedoDescription(), c.stepName);

        ASSERT_TRUE (proc.redo());
        EXPECT_EQ (plain (proc, "comp.mix"), mix);
        EXPECT_EQ (proc.getUndoDescription(), c.stepName);
        previousStep = c.stepName;
    }
}

TEST_F (UserPresets, LoadDropsAQueuedHostProgramChange)
{
    juce::String error;
    ASSERT_TRUE (proc.saveUserPreset ("Mine", error));

    proc.setCurrentProgram (5);
    ASSERT_TRUE (proc.loadUserPreset (presetFile ("Mine"), error));
    // Runs a pending asynchronous update at once instead of waiting for the message loop. If the
    // load had left the program change queued, it would now replace the loaded preset.
    proc.handleUpdateNowIfNeeded();

    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), -1);
    EXPECT_EQ (proc.getCurrentUserPresetName(), "Mine");
}

TEST_F (UserPresets, TheActiveSnapshotFollowsALoad)
{
    juce::String error;
    setPlain (proc, "comp.makeupDb", 8.0f);
    ASSERT_TRUE (proc.saveUserPreset ("Side", error));
    // Back to 0, so that the 8 expected at the end can come only from the load.
    setPlain (proc, "comp.makeupDb", 0.0f);
    ASSERT_TRUE (proc.loadUserPreset (presetFile ("Side"), error));

    // Two toggles leave the active side and return to it. If the load had not reached that side's
    // snapshot, coming back could restore the older value and lose the preset's name.
    proc.toggleAB();
    proc.toggleAB();

    EXPECT_EQ (plain (proc, "comp.makeupDb"), 8.0f);
    EXPECT_EQ (proc.getCurrentUserPresetName(), "Side");
    EXPECT_FALSE (proc.isUserPresetDirty());
}

TEST_F (UserPresets, SaveAndLoadUnderADecimalCommaLocale)
{
    // Installed before the first save, so that both writing and reading numbers are tried with a
    // comma as the decimal sign.
    CommaDecimalLocale locale;

    // Not every system has such a locale. Skipping keeps the run from counting as a pass.
    if (! locale.available())
        GTEST_SKIP() << "no decimal-comma locale could be installed";

    randomiseSound (8);
    const auto saved = allPlainValues (proc);
    juce::String error;
    ASSERT_TRUE (proc.saveUserPreset ("Komma", error));
    // If the locale reached the writer, a value such as 0.5 would appear as value="0,5".
    EXPECT_FALSE (presetFile ("Komma").loadFileAsString().contains ("value=\"0,")) << "numbers are written with points";

    randomiseSound (9);
    ASSERT_TRUE (proc.loadUserPreset (presetFile ("Komma"), error));

    const auto ids = parameterIds (proc);
    const auto loaded = allPlainValues (proc);

    // A load leaves the trims and the global bypass as they are, so these three need not match the
    // saved values.
    for (int i = 0; i < ids.size(); ++i)
        if (ids[i] != "input.trimDb" && ids[i] != "output.trimDb" && ids[i] != "global.bypass")
            EXPECT_EQ (loaded[static_cast<size_t> (i)], saved[static_cast<size_t> (i)]) << ids[i];
}

//==============================================================================
TEST_F (UserPresets, DeleteMovesThePresetToTheTrash)
{
    juce::String error;
    ASSERT_TRUE (proc.saveUserPreset ("Old", error));
    // Read after the save, because the save itself raises the counter.
    const auto generation = proc.getPresetStateGeneration();

    EXPECT_TRUE (proc.deleteUserPreset (presetFile ("Old")));
    EXPECT_FALSE (presetFile ("Old").exists());
    EXPECT_TRUE (listedNames().isEmpty());

   #if JUCE_LINUX || JUCE_BSD
    // These trash paths follow the freedesktop layout, so they are checked only on systems that
    // use it.
    EXPECT_TRUE (home.trashFiles().getChildFile ("Old.slvx4820preset").existsAsFile());
    EXPECT_TRUE (home.trashInfo().getChildFile ("Old.slvx4820preset.trashinfo").existsAsFile());
   #endif

    // Deleting removes the file only. The sound and the shown name stay, so the counter has no
    // reason to move either.
    EXPECT_EQ (proc.getCurrentUserPresetName(), "Old") << "the header is not changed";
    EXPECT_EQ (proc.getPresetStateGeneration(), generation);
}

TEST_F (UserPresets, DeleteActsOnlyOnPresetFilesInTheFolder)
{
    // No such file was ever written, so the call has nothing to delete and must report false.
    EXPECT_FALSE (proc.deleteUserPreset (presetFile ("Never")));

    const auto outside = writeFile (home.get().getChildFile ("Keep.slvx4820preset"), "keep");
    EXPECT_FALSE (proc.deleteUserPreset (outside));
    EXPECT_TRUE (outside.existsAsFile());

    // In the right folder but with another extension, so here the extension alone has to cause the
    // refusal.
    const auto notAPreset = writeFile (folder().getChildFile ("notes.txt"), "keep");
    EXPECT_FALSE (proc.deleteUserPreset (notAPreset));
    EXPECT_TRUE (notAPreset.existsAsFile());

    // The path text begins with the preset folder but leaves it through "..". The next line puts a
    // real file at the target, so the refusal cannot be explained by a missing file.
    const auto sneaky = juce::File (folder().getFullPathName() + "/../Keep2.slvx4820preset");
    writeFile (folder().getParentDirectory().getChildFile ("Keep2.slvx4820preset"), "keep");
    EXPECT_FALSE (proc.deleteUserPreset (sneaky));
    EXPECT_TRUE (folder().getParentDirectory().getChildFile ("Keep2.slvx4820preset").existsAsFile());
}

TEST_F (UserPresets, DeleteFallsBackToRemovingTheFileWhenTheTrashCannotBeUsed)
{
    juce::String error;
    ASSERT_TRUE (proc.saveUserPreset ("Gone", error));
    ASSERT_TRUE (home.get().getChildFile (".local/share").createDirectory());
    ASSERT_TRUE (home.get().getChildFile (".local/share/Trash").replaceWithText ("not a folder"));

    // The move to the trash cannot succeed here, so the delete has to remove the file for good and
    // still report success.
    EXPECT_TRUE (proc.deleteUserPreset (presetFile ("Gone")));
    EXPECT_FALSE (presetFile ("Gone").exists());
}

TEST_F (UserPresets, RevealCreatesTheFolderAndCallsTheHandler)
{
    juce::File revealed;
    proc.revealDirectoryHandler = [&revealed] (const juce::File f) { revealed = f; };

    // The folder does not exist before this call, so the reveal has to create it before handing it
    // to the handler.
    proc.revealUserPresetDirectory();

    EXPECT_EQ (revealed, folder());
    EXPECT_TRUE (folder().isDirectory());

    // Clears the handler, which refers to a local variable of this test. The call after it has to
    // return normally with no handler set.
    proc.revealDirectoryHandler = nullptr;
    proc.revealUserPresetDirectory();
}

} // namespace
