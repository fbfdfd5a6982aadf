/*
 * Saves a processor's state as a host would, alters or damages the saved data in some tests, loads
 * it and checks what the processor then shows. Round trips compare two processors through
 * VisibleState on the active A/B side, then toggle both and compare the other side. Two tables
 * drive the parameterised tests: one builds blobs that must change nothing, the other edits header
 * attributes and names the preset index and scale that must result. XML edits go from stateXml
 * through a change to wrap, so the framing matches the edited text, while damage to the framing
 * itself is done on the finished bytes.
 */
#include "state/ProcessorStateFixture.h"

#include "state/CommaDecimalLocale.h"
#include "support/BinaryXmlText.h"

#include <random>

namespace
{

using slvx4820::test::ProcessorAccess;
using slvx4820::test::ProcessorStateTest;

// ADD_FAILURE is non-fatal and does not return, since the fatal ASSERT_ macros need a void
// function. The caller goes on with whatever the block holds, so a missing file usually shows up
// as several further failures.
juce::MemoryBlock loadFixture (const char* name)
{
    juce::MemoryBlock block;
    const auto file = juce::File (SLVX4820_TEST_DATA_DIR).getChildFile (name);

    if (! file.loadFileAsData (block))
        ADD_FAILURE() << "missing fixture " << file.getFullPathName();

    return block;
}

/** Everything a host state restore must bring back, as the processor shows it. */
struct VisibleState
{
    // Held by position: expectEqual labels entry i with ids[i], so the ids passed in must follow
    // the order of allPlainValues.
    std::vector<float> values;
    bool snapshotAActive;
    int factoryPresetIndex;
    juce::String userPresetName;
    bool factoryPresetDirty;
    int uiScalePercent;

    // The braces fill the fields in declaration order. Swapping the two ints or two of the bools
    // in the struct without changing this list would still compile and compare the wrong things.
    static VisibleState of (SLVX4820AudioProcessor& p)
    {
        return { ProcessorAccess::allPlainValues (p), p.isSnapshotAActive(), p.getCurrentFactoryPresetIndex(),
                 p.getCurrentUserPresetName(), p.isFactoryPresetDirty(), p.getUiScalePercent() };
    }

    void expectEqual (const VisibleState& other, const juce::StringArray& ids) const
    {
        // Guards the indexing of other.values below. A failed ASSERT leaves only this function, so
        // the calling test carries on.
        ASSERT_EQ (values.size(), other.values.size());

        // EXPECT_EQ on floats allows no tolerance: a value that changed in its last bit on the way
        // through text fails here.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i], other.values[i]) << ids[static_cast<int> (i)];

        EXPECT_EQ (snapshotAActive, other.snapshotAActive);
        EXPECT_EQ (factoryPresetIndex, other.factoryPresetIndex);
        EXPECT_EQ (userPresetName, other.userPresetName);
        EXPECT_EQ (factoryPresetDirty, other.factoryPresetDirty);
        EXPECT_EQ (uiScalePercent, other.uiScalePercent);
    }
};

// Moves every parameter to a random normalised position: continuous ones land on values with
// many significant digits, which the text form must carry exactly.
void randomise (SLVX4820AudioProcessor& p, unsigned seed)
{
    // A fixed seed makes a run repeatable. The generator's sequence is set by the C++ standard but
    // the distribution's is not, so the positions may differ between standard libraries; tests
    // must not rely on particular values.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);

    // Each parameter takes one draw in turn, so adding a parameter shifts the positions of those
    // after it.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (position (random));
}

//==============================================================================
class HostStateRoundTrip : public ProcessorStateTest
{
protected:
    // Both sides edited differently, a factory preset on one modified, a scale.
    void prepareRichState()
    {
        // The random values are set before the toggle, so they stay behind on the side that
        // becomes inactive while the edits below go to the other one.
        randomise (proc, 1);
        proc.toggleAB();
        ASSERT_TRUE (proc.loadFactoryPreset (7));
        // Has to follow the preset load: it is this edit that makes the loaded preset count as
        // modified, which the next line confirms before any test relies on it.
        setPlain (proc, "comp.makeupDb", 5.3f);
        ASSERT_TRUE (proc.isFactoryPresetDirty());
        setPlain (proc, "input.trimDb", -7.7f);
        setPlain (proc, "global.bypass", 1.0f);
        // A new processor saves a scale of 100, as the header cases show, so a restored 150 can
        // only have come from the blob.
        proc.setUiScalePercent (150);
    }

    // Toggles both processors and leaves them on the other side, so take any blob of the original
    // before calling this.
    void expectSameOnBothSides (SLVX4820AudioProcessor& original, SLVX4820AudioProcessor& restored)
    {
        const auto ids = parameterIds (original);
        VisibleState::of (restored).expectEqual (VisibleState::of (original), ids);

        // The inactive side cannot be seen through VisibleState, so both processors switch
        // together and are compared again.
        original.toggleAB();
        restored.toggleAB();
        VisibleState::of (restored).expectEqual (VisibleState::of (original), ids);
    }
};

TEST_F (HostStateRoundTrip, RestoresValuesSlotsSideHeaderModifiedFlagAndScale)
{
    prepareRichState();

    const auto blob = getState (proc);
    auto restored = makeProcessor();
    setState (*restored, blob);

    // The restored processor writes the same document again, slots and header included.
    const auto again = getState (*restored);
    // The false argument makes the comparison respect attribute order as well, so the second
    // document must list its attributes in the same sequence as the first.
    EXPECT_TRUE (juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()))
                     ->isEquivalentTo (juce::AudioProcessor::getXmlFromBinary (again.getData(), static_cast<int> (again.getSize())).get(), false));

    expectSameOnBothSides (proc, *restored);
}

TEST_F (HostStateRoundTrip, SurvivesADecimalCommaLocale)
{
    // Set before the state is prepared so that both writing and reading happen under the comma
    // locale. A mismatch between the two would break values such as 5.3.
    slvx4820::test::CommaDecimalLocale locale;

    if (! locale.available())
        GTEST_SKIP() << "no decimal-comma locale could be installed";

    prepareRichState();

    auto restored = makeProcessor();
    setState (*restored, getState (proc));
    expectSameOnBothSides (proc, *restored);
}

TEST_F (HostStateRoundTrip, RestoresAUserPresetHeader)
{
    randomise (proc, 2);
    auto xml = stateXml (proc);
    // -1 stands for no factory preset; the user preset name then identifies what is loaded.
    xml->setAttribute ("factoryPresetIndex", -1);
    xml->setAttribute ("userPresetName", "Lead Vox");
    // One attribute carries the modified flag for either kind of preset. With a user preset name
    // present it shows up in isUserPresetDirty, and isFactoryPresetDirty stays false.
    xml->setAttribute ("factoryPresetDirty", 1);

    auto restored = makeProcessor();
    setState (*restored, wrap (*xml));

    EXPECT_EQ (restored->getCurrentUserPresetName(), "Lead Vox");
    EXPECT_EQ (restored->getCurrentFactoryPresetIndex(), -1);
    EXPECT_TRUE (restored->isUserPresetDirty());
    EXPECT_FALSE (restored->isFactoryPresetDirty());

    // And writes it back.
    const auto again = stateXml (*restored);
    EXPECT_EQ (again->getStringAttribute ("userPresetName"), "Lead Vox");
    EXPECT_TRUE (again->getBoolAttribute ("factoryPresetDirty"));
}

TEST_F (HostStateRoundTrip, ClearsUndoAndBumpsTheGenerationOnce)
{
    // Taken before the edits, so it holds a makeup gain of 0 and an unmodified preset for the
    // checks at the end.
    const auto blob = getState (proc);

    proc.beginUndoTransaction ("Edit");
    setPlain (proc, "comp.makeupDb", 3.0f);
    proc.beginUndoTransaction ("Edit 2");
    ASSERT_TRUE (proc.canUndo());

    // Read directly before the restore, so the earlier edits are not counted. The restore may
    // change many parameters but must raise the generation by exactly one.
    const auto generation = proc.getPresetStateGeneration();
    setState (proc, blob);

    EXPECT_FALSE (proc.canUndo());
    EXPECT_FALSE (proc.canRedo());
    EXPECT_EQ (proc.getPresetStateGeneration(), generation + 1);
    EXPECT_EQ (plain (proc, "comp.makeupDb"), 0.0f);
    EXPECT_FALSE (proc.isFactoryPresetDirty()) << "a restore's own changes must not mark the preset modified";
}

TEST_F (HostStateRoundTrip, WritesTheDocumentInTheDocumentedShape)
{
    const auto xml = stateXml (proc);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("SLVX4820State"));

    const juce::StringArray rootAttributes { "schemaVersion", "uiScalePercent", "factoryPresetBank", "factoryPresetIndex",
                                             "factoryPresetDirty", "userPresetName", "snapshotAActive" };
    // The count is asserted first: an extra attribute would pass the loop unnoticed, as the loop
    // only looks at the expected names.
    ASSERT_EQ (xml->getNumAttributes(), rootAttributes.size());

    for (int i = 0; i < rootAttributes.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), rootAttributes[i]);

    EXPECT_EQ (xml->getStringAttribute ("schemaVersion"), "2");
    EXPECT_EQ (xml->getStringAttribute ("factoryPresetBank"), "mirvo-proposals-v2");
    EXPECT_EQ (xml->getStringAttribute ("factoryPresetIndex"), "0");

    // getChildElement returns null past the end, so this must stop the test before the children
    // are dereferenced.
    ASSERT_EQ (xml->getNumChildElements(), 3);
    EXPECT_TRUE (xml->getChildElement (0)->hasTagName ("PARAMETERS"));
    EXPECT_TRUE (xml->getChildElement (1)->hasTagName ("SnapshotA"));
    EXPECT_TRUE (xml->getChildElement (2)->hasTagName ("SnapshotB"));

    const auto ids = parameterIds (proc);
    const auto* parameters = xml->getChildElement (0);
    ASSERT_EQ (parameters->getNumChildElements(), ids.size());

    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (parameters->getChildElement (i)->getStringAttribute ("id"), ids[i]) << "creation order";

    for (const auto* snapshot : { xml->getChildElement (1), xml->getChildElement (2) })
    {
        // The schema version and the active side belong to the whole document and stand only on
        // the root. The bank key is repeated in each snapshot because each side keeps its own
        // preset header.
        EXPECT_FALSE (snapshot->hasAttribute ("schemaVersion"));
        EXPECT_FALSE (snapshot->hasAttribute ("snapshotAActive"));
        EXPECT_EQ (snapshot->getStringAttribute ("factoryPresetBank"), "mirvo-proposals-v2");
        ASSERT_EQ (snapshot->getNumChildElements(), 1);
        EXPECT_TRUE (snapshot->getChildElement (0)->hasTagName ("PARAMETERS"));
    }
}

TEST_F (HostStateRoundTrip, WritesDecimalPointsUnderADecimalCommaLocale)
{
    slvx4820::test::CommaDecimalLocale locale;

    if (! locale.available())
        GTEST_SKIP() << "no decimal-comma locale could be installed";

    setPlain (proc, "comp.makeupDb", 2.5f);
    const auto block = getState (proc);
    // JUCE's binary XML has 4 bytes of magic, 4 bytes of length, the text and a closing zero.
    // Skipping 8 and dropping 9 in total leaves the text: a block of 1009 bytes yields 1000.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9);

    // 2.5 is exact in binary, so its text form is short and predictable; a locale-dependent writer
    // would give "2,5" here.
    EXPECT_TRUE (text.contains ("id=\"comp.makeupDb\" value=\"2.5\"")) << text;
}

//==============================================================================
TEST_F (ProcessorStateTest, LegacyBareParameterBlobRestoresParametersAndEmptiesTheHeader)
{
    // A bare parameter tree has no scale attribute, so this value must survive the load, unlike
    // the preset and the side changed below, which must be reset.
    proc.setUiScalePercent (175);
    proc.loadFactoryPreset (4);
    proc.toggleAB();

    setState (proc, loadFixture ("legacy-bare-parameters.bin"));

    // EQ frequencies were stored as indices, and the compressor ran after the EQ.
    EXPECT_EQ (plain (proc, "eq.foundation.frequency"), 130.0f);
    // In the table of LegacyEqFrequencyTest these four frequencies belong to indices 2, 1, 0 and
    // 2, so all three index values are covered.
    EXPECT_EQ (plain (proc, "eq.body.frequency"), 470.0f);
    EXPECT_EQ (plain (proc, "eq.focus.frequency"), 1200.0f);
    EXPECT_EQ (plain (proc, "eq.air.frequency"), 12000.0f);
    EXPECT_EQ (plain (proc, "comp.preEq"), 0.0f);
    EXPECT_FLOAT_EQ (plain (proc, "input.trimDb"), -3.5f);
    EXPECT_FLOAT_EQ (plain (proc, "gate.thresholdDb"), -52.5f);
    EXPECT_EQ (plain (proc, "comp.fet.ratio"), 8.0f);
    EXPECT_EQ (plain (proc, "comp.mode"), 0.0f);
    EXPECT_EQ (plain (proc, "sat.character"), 35.0f) << "a parameter the old state lacks takes its default";

    EXPECT_TRUE (proc.isSnapshotAActive());
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), -1);
    EXPECT_TRUE (proc.getCurrentUserPresetName().isEmpty());
    EXPECT_FALSE (proc.isFactoryPresetDirty());
    EXPECT_EQ (proc.getUiScalePercent(), 175);

    // Both sides hold that state with empty headers.
    const auto restored = allPlainValues (proc);
    proc.toggleAB();
    EXPECT_EQ (allPlainValues (proc), restored);
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), -1);
}

TEST_F (ProcessorStateTest, SchemaOneStateLoads)
{
    setState (proc, loadFixture ("schema1-state.bin"));

    // This state comes back on side B, so the checks before the toggle read B and those after it
    // read A. Each side has its own values and its own preset index.
    EXPECT_FALSE (proc.isSnapshotAActive());
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), 0) << "index 0 without any bank key is trusted";
    EXPECT_TRUE (proc.isFactoryPresetDirty());
    EXPECT_EQ (proc.getUiScalePercent(), 125);
    EXPECT_FLOAT_EQ (plain (proc, "comp.makeupDb"), 6.0f);
    EXPECT_EQ (plain (proc, "eq.body.frequency"), 700.0f);
    EXPECT_FLOAT_EQ (plain (proc, "input.trimDb"), -6.0f);
    EXPECT_EQ (plain (proc, "comp.preEq"), 0.0f);

    proc.toggleAB();
    EXPECT_FLOAT_EQ (plain (proc, "comp.makeupDb"), -2.0f);
    EXPECT_EQ (plain (proc, "eq.body.frequency"), 470.0f);
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), -1) << "index 3 without this bank's key is not trusted";
}

//==============================================================================
// Blobs that must be ignored, leaving everything as it was.
struct IgnoredBlob
{
    // Becomes the test's name, so it must be unique in the table and hold only characters
    // GoogleTest accepts, which rules out blanks and hyphens.
    const char* name;
    // Called inside the test body, not when the table is built, so registering the tests creates
    // no processors and no large blobs.
    std::function<juce::MemoryBlock (SLVX4820AudioProcessor&)> make;
};

// GoogleTest prints the parameter with this; without it a failure would show the raw bytes of the
// struct.
std::ostream& operator<< (std::ostream& out, const IgnoredBlob& b) { return out << b.name; }

// The state comes from a second processor with its own random values, so loading it by mistake
// would visibly change the one under test. The change is applied before wrapping, which leaves
// magic and length correct.
juce::MemoryBlock validStateWith (SLVX4820AudioProcessor& p, const std::function<void (juce::XmlElement&)>& change)
{
    auto other = std::make_unique<SLVX4820AudioProcessor>();
    randomise (*other, 99);
    auto xml = ProcessorAccess::stateXml (*other);
    change (*xml);
    juce::ignoreUnused (p);
    return ProcessorAccess::wrap (*xml);
}

juce::MemoryBlock paddedTo (const juce::MemoryBlock& blob, int size)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    xml->setAttribute ("pad", juce::String());
    // Measured with the empty attribute already in place, so only its content is still to come.
    // Each x is one byte and needs no escaping: with an overhead of 5000, a size of 1048576 takes
    // 1043576 of them. The size must not be below the overhead.
    const auto overhead = static_cast<int> (ProcessorAccess::wrap (*xml).getSize());
    xml->setAttribute ("pad", juce::String::repeatedString ("x", size - overhead));
    return ProcessorAccess::wrap (*xml);
}

std::vector<IgnoredBlob> ignoredBlobs()
{
    // Builds the cases that differ only in the version text. 2.5001 is past the half and rounds to
    // 3, 1e999 is beyond a double's range, and 18446744073709551618 is 2 to the power 64 plus 2,
    // which would pass as 2 if a 64-bit integer wrapped.
    const auto schema = [] (const char* version)
    {
        // Only the pointer is captured, so the version must be a string literal or otherwise
        // outlive the table.
        return [version] (SLVX4820AudioProcessor& p)
        {
            return validStateWith (p, [version] (juce::XmlElement& xml) { xml.setAttribute ("schemaVersion", version); });
        };
    };

    return {
        { "Empty", [] (SLVX4820AudioProcessor&) { return juce::MemoryBlock(); } },
        { "OneByteOverTheCap", [] (SLVX4820AudioProcessor& p)
          { return paddedTo (validStateWith (p, [] (juce::XmlElement&) {}), 1048577); } },
        { "RandomBytes", [] (SLVX4820AudioProcessor&)
          {
              juce::MemoryBlock block (3000);
              // The raw generator output is the same on every platform, so this blob is too.
              std::mt19937 random (7);
              for (size_t i = 0; i < block.getSize(); ++i)
                  block[i] = static_cast<char> (random());
              return block;
          } },
        { "WrongMagic", [] (SLVX4820AudioProcessor& p)
          {
              auto block = validStateWith (p, [] (juce::XmlElement&) {});
              // Flips one bit in the second byte of the magic and leaves the rest intact, so the
              // magic alone decides.
              static_cast<char*> (block.getData())[1] ^= 0x40;
              return block;
          } },
        { "LengthFieldPastTheEnd", [] (SLVX4820AudioProcessor& p)
          {
              auto block = validStateWith (p, [] (juce::XmlElement&) {});
              // The length is the second 32-bit word, at byte 4. It is set to the size of the
              // whole block, though 8 of those bytes are the header: a block of 1009 bytes would
              // claim 1009 after the header where only 1001 follow.
              auto* length = static_cast<juce::uint32*> (block.getData()) + 1;
              *length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (block.getSize()));
              return block;
          } },
        { "WrongRoot", [] (SLVX4820AudioProcessor& p)
          { return validStateWith (p, [] (juce::XmlElement& xml) { xml.setTagName ("SLVX4820Preset"); }); } },
        { "SchemaZero", schema ("0") },
        { "SchemaThree", schema ("3") },
        { "SchemaJustAboveTwoAndAHalf", schema ("2.5001") },
        { "SchemaNotANumber", schema ("two") },
        { "SchemaHuge", schema ("1e999") },
        { "SchemaHugeInteger", schema ("18446744073709551618") },
        { "SchemaMissing", [] (SLVX4820AudioProcessor& p)
          { return validStateWith (p, [] (juce::XmlElement& xml) { xml.removeAttribute ("schemaVersion"); }); } },
        { "HugeAttributePastTheCap", [] (SLVX4820AudioProcessor& p)
          {
              // 1100000 characters exceed the limit of 1048576 bytes by themselves, so the whole
              // blob is refused instead of the name being shortened.
              return validStateWith (p, [] (juce::XmlElement& xml)
                                     { xml.setAttribute ("userPresetName", juce::String::repeatedString ("n", 1100000)); });
          } },
        { "DocumentType", [] (SLVX4820AudioProcessor&)
          {
              // A bare PARAMETERS root is otherwise accepted as an older state, so the document
              // type has to be the reason for refusal. If the entity were expanded, the makeup
              // gain would become 1 instead of the 1.5 set by the test.
              return slvx4820::test::binaryXmlText ("<!DOCTYPE PARAMETERS [<!ENTITY a \"1\">]>"
                                                   "<PARAMETERS><PARAM id=\"comp.makeupDb\" value=\"&a;\"/></PARAMETERS>");
          } },
        { "DeepNesting", [] (SLVX4820AudioProcessor&)
          {
              // About 600000 characters, well below the size limit, so the depth itself must be
              // caught. A parser that recurses once per element could run out of stack here.
              return slvx4820::test::binaryXmlText ("<PARAMETERS>" + juce::String::repeatedString ("<a>", 200000));
          } },
    };
}

// ProcessorStateTest is already a complete fixture, so the parameter comes in through
// WithParamInterface instead of TestWithParam.
class IgnoredHostState : public ProcessorStateTest, public ::testing::WithParamInterface<IgnoredBlob>
{
};

TEST_P (IgnoredHostState, LeavesEverythingAsItWas)
{
    // Moves values, preset, modified flag, scale and undo history away from their initial state,
    // so that a reset to defaults would be noticed as well as a load.
    randomise (proc, 5);
    proc.loadFactoryPreset (9);
    setPlain (proc, "comp.makeupDb", 1.5f);
    proc.setUiScalePercent (90);
    proc.beginUndoTransaction ("Edit");
    setPlain (proc, "comp.mix", 42.0f);

    // Made before the records below are taken, so nothing done while building the blob can be
    // mistaken for an effect of loading it.
    const auto blob = GetParam().make (proc);
    const auto before = getState (proc);
    const auto visible = VisibleState::of (proc);
    const auto generation = proc.getPresetStateGeneration();
    const auto undoDescription = proc.getUndoDescription();

    proc.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    visible.expectEqual (VisibleState::of (proc), parameterIds (proc));
    EXPECT_EQ (proc.getPresetStateGeneration(), generation);
    EXPECT_TRUE (proc.canUndo());
    EXPECT_EQ (proc.getUndoDescription(), undoDescription);
    // VisibleState covers only the active side; comparing the saved bytes also covers the inactive
    // one and its header.
    EXPECT_EQ (getState (proc), before);
}

INSTANTIATE_TEST_SUITE_P (Blobs, IgnoredHostState, ::testing::ValuesIn (ignoredBlobs()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ProcessorStateTest, NullDataIsIgnored)
{
    setPlain (proc, "comp.makeupDb", 4.0f);
    // The size looks plausible on purpose, so a check for an empty length would not be enough to
    // catch the null pointer.
    proc.setStateInformation (nullptr, 100);
    EXPECT_EQ (plain (proc, "comp.makeupDb"), 4.0f);
}

TEST_F (ProcessorStateTest, ABlobOfExactlyTheCapLoads)
{
    auto other = makeProcessor();
    setPlain (*other, "comp.makeupDb", 9.0f);
    const auto blob = paddedTo (getState (*other), 1048576);
    // Confirms that the padding hit the limit exactly. With OneByteOverTheCap this pins the
    // boundary: 1048576 bytes load, 1048577 do not.
    ASSERT_EQ (blob.getSize(), 1048576u);

    setState (proc, blob);
    EXPECT_EQ (plain (proc, "comp.makeupDb"), 9.0f);
}

TEST_F (ProcessorStateTest, AHugeUserPresetNameIsCutToSixtyCharacters)
{
    auto xml = stateXml (proc);
    // Long, but the blob stays under the size limit, so the state loads and only the name is cut.
    // The name also overrides the factory index 0 that the saved document still contains.
    xml->setAttribute ("userPresetName", juce::String::repeatedString ("n", 500000));
    setState (proc, wrap (*xml));

    EXPECT_EQ (proc.getCurrentUserPresetName(), juce::String::repeatedString ("n", 60));
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), -1);
}

//==============================================================================
// Header attributes read with their fallbacks.
struct HeaderCase
{
    const char* name;
    // Applied to the state of a new processor, which has index 0 and scale 100, so an attribute
    // the case leaves alone gives those results.
    std::function<void (juce::XmlElement&)> change;
    // The index expected after loading, not the one stored; -1 means that the stored index was
    // rejected or a user preset name took its place.
    int factoryPresetIndex;
    int uiScalePercent;
};

std::ostream& operator<< (std::ostream& out, const HeaderCase& c) { return out << c.name; }

std::vector<HeaderCase> headerCases()
{
    const auto set = [] (const char* attribute, juce::String value)
    {
        return [attribute, value] (juce::XmlElement& xml) { xml.setAttribute (attribute, value); };
    };

    const auto setIndexAndBank = [] (juce::String index, juce::String bank)
    {
        return [index, bank] (juce::XmlElement& xml)
        {
            xml.setAttribute ("factoryPresetIndex", index);

            // A marker used only in this table: an empty string would still leave the attribute
            // present, whereas these cases need it gone.
            if (bank == "<none>")
                xml.removeAttribute ("factoryPresetBank");
            else
                xml.setAttribute ("factoryPresetBank", bank);
        };
    };

    // Valid indices run from 0 to 38 and need the matching bank key, except that 0 is also
    // accepted with no key at all. Numbers round half to even before the range check: 38.5 gives
    // 38, while 38.6 gives 39 and is rejected. Scales are limited to 75 to 200, and missing or
    // unreadable ones give 100.
    return {
        { "Index5", setIndexAndBank ("5", "mirvo-proposals-v2"), 5, 100 },
        { "Index5OtherBank", setIndexAndBank ("5", "another-bank"), -1, 100 },
        { "Index5NoBank", setIndexAndBank ("5", "<none>"), -1, 100 },
        { "Index0NoBank", setIndexAndBank ("0", "<none>"), 0, 100 },
        { "Index0OtherBank", setIndexAndBank ("0", "another-bank"), -1, 100 },
        { "Index38", setIndexAndBank ("38", "mirvo-proposals-v2"), 38, 100 },
        { "Index39", setIndexAndBank ("39", "mirvo-proposals-v2"), -1, 100 },
        { "Index38AndAHalfRoundsToEven", setIndexAndBank ("38.5", "mirvo-proposals-v2"), 38, 100 },
        { "Index38Point6RoundsPastTheBank", setIndexAndBank ("38.6", "mirvo-proposals-v2"), -1, 100 },
        { "IndexNegative", setIndexAndBank ("-1", "mirvo-proposals-v2"), -1, 100 },
        { "IndexNotANumber", setIndexAndBank ("five", "mirvo-proposals-v2"), -1, 100 },
        { "UserNameWins", [] (juce::XmlElement& xml) { xml.setAttribute ("factoryPresetIndex", 5); xml.setAttribute ("userPresetName", "Mine"); }, -1, 100 },
        { "Scale50", set ("uiScalePercent", "50"), 0, 75 },
        { "Scale300", set ("uiScalePercent", "300"), 0, 200 },
        { "Scale150", set ("uiScalePercent", "150"), 0, 150 },
        { "ScaleHalfToEven", set ("uiScalePercent", "150.5"), 0, 150 },
        { "ScaleText", set ("uiScalePercent", "large"), 0, 100 },
        { "ScaleHuge", set ("uiScalePercent", "1e300"), 0, 200 },
        { "ScaleMissing", [] (juce::XmlElement& xml) { xml.removeAttribute ("uiScalePercent"); }, 0, 100 },
    };
}

class HostStateHeader : public ProcessorStateTest, public ::testing::WithParamInterface<HeaderCase>
{
};

TEST_P (HostStateHeader, ReadsWithFallbacks)
{
    auto xml = stateXml (proc);
    GetParam().change (*xml);

    auto restored = makeProcessor();
    // Differs from every expected scale, so a result of 100 shows that loading applied the
    // fallback and did not just keep the current value.
    restored->setUiScalePercent (180);
    setState (*restored, wrap (*xml));

    EXPECT_EQ (restored->getCurrentFactoryPresetIndex(), GetParam().factoryPresetIndex);
    EXPECT_EQ (restored->getUiScalePercent(), GetParam().uiScalePercent);
}

INSTANTIATE_TEST_SUITE_P (Cases, HostStateHeader, ::testing::ValuesIn (headerCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ProcessorStateTest, StateWithoutParametersKeepsTheLiveValues)
{
    setPlain (proc, "comp.makeupDb", 7.0f);
    // The root has no child elements at all, yet its own attributes must still be applied.
    setState (proc, wrap (juce::String ("<SLVX4820State schemaVersion=\"2\" uiScalePercent=\"120\"/>")));

    EXPECT_EQ (plain (proc, "comp.makeupDb"), 7.0f);
    EXPECT_EQ (proc.getUiScalePercent(), 120);

    // Missing snapshots take the live parameters.
    proc.toggleAB();
    EXPECT_EQ (plain (proc, "comp.makeupDb"), 7.0f);
}

TEST_F (ProcessorStateTest, SanitisesEveryTreeOfARestoredState)
{
    // Each entry tests one rule: " 1 " is an old index despite its blanks, "inf" is not finite and
    // gives the default, the unknown id is dropped, and 250 is clamped to 100. Snapshot B has
    // different entries, to show that it is treated in the same way on its own.
    setState (proc, wrap (juce::String ("<SLVX4820State schemaVersion=\"2\" snapshotAActive=\"1\">"
                                        "<PARAMETERS><PARAM id=\"eq.body.frequency\" value=\" 1 \"/><PARAM id=\"comp.makeupDb\" value=\"inf\"/>"
                                        "<PARAM id=\"bogus\" value=\"3\"/><PARAM id=\"comp.mix\" value=\"250\"/></PARAMETERS>"
                                        "<SnapshotA/>"
                                        "<SnapshotB><PARAMETERS><PARAM id=\"eq.air.frequency\" value=\"0\"/><PARAM id=\"comp.preEq\" value=\"1\"/></PARAMETERS></SnapshotB>"
                                        "</SLVX4820State>")));

    EXPECT_EQ (plain (proc, "eq.body.frequency"), 470.0f);
    EXPECT_EQ (plain (proc, "comp.makeupDb"), 0.0f);
    EXPECT_EQ (plain (proc, "comp.mix"), 100.0f);
    // Absent from the live tree, so it becomes 0; snapshot B states 1 explicitly and keeps it
    // after the toggle.
    EXPECT_EQ (plain (proc, "comp.preEq"), 0.0f);

    proc.toggleAB();
    // Index 0 of this band, converted within the snapshot.
    EXPECT_EQ (plain (proc, "eq.air.frequency"), 8000.0f);
    EXPECT_EQ (plain (proc, "comp.preEq"), 1.0f);
    // Snapshot B does not mention this band, so it takes its default, which is the same 470 that
    // index 1 gives on the other side.
    EXPECT_EQ (plain (proc, "eq.body.frequency"), 470.0f);
}

} // namespace
