/*
 * Tests sanitiseParameterState and valueTreeFromXml with good, outdated and broken input. Helpers
 * turn ID and value pairs into a PARAMETERS tree, and a test passes that tree on together with the
 * apvts of a ParameterTreeHost, which supplies ranges and defaults. The returned tree is read back
 * by ID in plain units and compared with the parameter's default or with a number from the case
 * table. That table runs in two locales, which must agree. The last tests turn parsed XML into
 * trees and check that text is left out.
 */
#include "plugin/StateSanitiser.h"

#include "support/ParameterTreeHost.h"
#include "state/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{

using slvx4820::test::ParameterTreeHost;

// Adds one PARAM child per pair, in the order given, so a repeated ID yields two children. The
// value keeps its juce::var kind: 1 and "1" arrive as a number and as text. With a null undo
// manager, nothing is recorded for undo.
juce::ValueTree paramTree (std::initializer_list<std::pair<const char*, juce::var>> entries)
{
    juce::ValueTree tree ("PARAMETERS");

    for (const auto& [id, value] : entries)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", value, nullptr);
        tree.appendChild (param, nullptr);
    }

    return tree;
}

// getDefaultValue is normalised to 0..1, whereas the sanitised tree holds plain units, so the
// default has to pass through the parameter's range first.
float plainDefault (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

// Finds the first child with this ID. A missing one gives NaN, which compares unequal to every
// number, so an expectation on a dropped parameter fails instead of passing on an accidental zero.
float valueOf (const juce::ValueTree& tree, const juce::String& id)
{
    const auto child = tree.getChildWithProperty ("id", id);
    return child.isValid() ? static_cast<float> (child.getProperty ("value")) : std::numeric_limits<float>::quiet_NaN();
}

//==============================================================================
// Every incoming tree, whatever it holds, comes back as the full parameter list in creation
// order with values inside their ranges.
class SanitisedShape : public ::testing::TestWithParam<int>
{
protected:
    ParameterTreeHost host;
};

// Inputs 0 to 3 are small fixed trees. Other numbers build a tree that names the host's full
// parameter list: 4 stores the double 1e9 and the rest the text "-1e9", so both ends of the ranges
// and both kinds of value are covered.
juce::ValueTree shapeInput (int which)
{
    switch (which)
    {
        case 0: return {};
        case 1: return juce::ValueTree ("SLVX4820State");
        case 2: return juce::ValueTree ("PARAMETERS");
        case 3: return paramTree ({ { "no.such.parameter", 1.0 }, { "comp.makeupDb", 1e30 }, { "input.hpfHz", -1e30 } });
        default: break;
    }

    // Everything out of range and in every kind the tree may hold.
    juce::ValueTree tree ("PARAMETERS");
    ParameterTreeHost source;

    for (auto* parameter : source.getParameters())
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID, nullptr);
        param.setProperty ("value", which == 4 ? juce::var (1.0e9) : juce::var ("-1e9"), nullptr);
        tree.appendChild (param, nullptr);
    }

    return tree;
}

// Child i is paired with parameter i of the host, so a wrong order fails on the ID even when the
// set of IDs is complete.
TEST_P (SanitisedShape, HoldsEveryParameterInCreationOrderWithinItsRange)
{
    const auto result = slvx4820::sanitiseParameterState (host.apvts, shapeInput (GetParam()));

    ASSERT_TRUE (result.hasType ("PARAMETERS"));
    ASSERT_EQ (result.getNumChildren(), host.getParameters().size());

    for (int i = 0; i < result.getNumChildren(); ++i)
    {
        const auto child = result.getChild (i);
        const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (host.getParameters()[i]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_TRUE (child.hasType ("PARAM"));
        EXPECT_EQ (child.getProperty ("id").toString(), parameter->paramID);

        const auto value = static_cast<float> (child.getProperty ("value"));
        const auto& range = parameter->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (value)) << parameter->paramID;
        EXPECT_GE (value, range.start) << parameter->paramID;
        EXPECT_LE (value, range.end) << parameter->paramID;
        // A legal value is one that snapping leaves as it is. A makeup gain of 12.34 would snap to
        // 12.3 and fail here, although it is finite and in range.
        EXPECT_EQ (value, range.snapToLegalValue (value)) << parameter->paramID << " is not a legal value";
    }
}

// Range excludes its end, so this runs inputs 0 to 5; a further input needs a higher end here.
INSTANTIATE_TEST_SUITE_P (Inputs, SanitisedShape, ::testing::Range (0, 6));

// A root of the wrong type counts as no state at all, even PARAM, which is right for a child.
// comp.preEq then gets its own default as well, unlike with an empty PARAMETERS tree.
TEST (ParameterStateSanitiser, ForeignOrMissingTreeGivesEveryDefault)
{
    ParameterTreeHost host;

    for (const auto& input : { juce::ValueTree(), juce::ValueTree ("SLVX4820State"), juce::ValueTree ("PARAM") })
    {
        const auto result = slvx4820::sanitiseParameterState (host.apvts, input);

        for (auto* parameter : host.getParameters())
        {
            const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            EXPECT_EQ (valueOf (result, ranged.paramID), plainDefault (ranged)) << ranged.paramID;
        }
    }
}

TEST (ParameterStateSanitiser, EmptyTreeGivesDefaultsWithTheEqBeforeTheCompressor)
{
    ParameterTreeHost host;
    const auto result = slvx4820::sanitiseParameterState (host.apvts, juce::ValueTree ("PARAMETERS"));

    for (auto* parameter : host.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        // A PARAMETERS tree without comp.preEq is taken as written before that switch existed, so
        // the result holds 0 and not the default of 1.
        const auto expected = ranged.paramID == "comp.preEq" ? 0.0f : plainDefault (ranged);
        EXPECT_EQ (valueOf (result, ranged.paramID), expected) << ranged.paramID;
    }
}

TEST (ParameterStateSanitiser, ReadsNothingButRangesAndDefaults)
{
    ParameterTreeHost host;
    // The argument is normalised, so 1.0 puts the live gain at the top of its range, 18 dB. A
    // sanitiser that filled gaps from the live state would return 18 below instead of the default
    // 0.
    host.apvts.getParameter ("comp.makeupDb")->setValueNotifyingHost (1.0f);

    const auto result = slvx4820::sanitiseParameterState (host.apvts, juce::ValueTree ("PARAMETERS"));
    EXPECT_EQ (valueOf (result, "comp.makeupDb"), 0.0f);
    EXPECT_EQ (host.apvts.getParameter ("comp.makeupDb")->getValue(), 1.0f);
}

//==============================================================================
struct ValueCase
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    juce::ValueTree input;
    const char* id;
    float expected;
};

// GoogleTest prints a failing parameter through this operator; without it the output would be the
// raw bytes of the struct.
std::ostream& operator<< (std::ostream& out, const ValueCase& c) { return out << c.name; }

// For the EQ bands, a value close to 0, 1 or 2 is read as an index: 1.0009 and 0.9991 both count
// as 1 and give 470 for the body band. 1.01 is too far off, so it stays a frequency and is raised
// to the band's minimum of 200, as is 3. With the entries 1 and 2 for one ID, the second is not
// migrated, and being the later one it wins as 2 Hz, raised to 200.
std::vector<ValueCase> valueCases()
{
    // The two bytes spell 12 as text, so a reader that turned binary data into a string would find
    // a valid number instead of falling back to the default 0.
    const auto binary = [] { juce::MemoryBlock block ("12", 2); return juce::var (block); }();

    // Numbers out of range go to the nearest end, 100 dB to 18, and others to the nearest step,
    // 12.34 to 12.3. The high-pass range has a gap: -5 becomes 0, which is off, while 10 is raised
    // to 20. A readable later duplicate replaces the earlier one, but an unreadable one is
    // skipped, so 3 followed by "x" stays 3.
    return {
        // Older trees stored the EQ band frequency as index 0, 1 or 2.
        { "LegacyBodyIndex1", paramTree ({ { "eq.body.frequency", 1.0 } }), "eq.body.frequency", 470.0f },
        { "LegacyBodyIndexAsText", paramTree ({ { "eq.body.frequency", "1" } }), "eq.body.frequency", 470.0f },
        { "LegacyBodyNearIndex", paramTree ({ { "eq.body.frequency", 1.0009 } }), "eq.body.frequency", 470.0f },
        { "LegacyBodyJustBelowIndex", paramTree ({ { "eq.body.frequency", 0.9991 } }), "eq.body.frequency", 470.0f },
        { "LegacyBodyTooFarFromIndex", paramTree ({ { "eq.body.frequency", 1.01 } }), "eq.body.frequency", 200.0f },
        { "LegacyBodyIndex0", paramTree ({ { "eq.body.frequency", 0 } }), "eq.body.frequency", 220.0f },
        { "LegacyBodyIndex2", paramTree ({ { "eq.body.frequency", 2 } }), "eq.body.frequency", 700.0f },
        { "LegacyBodyIndex3IsNoIndex", paramTree ({ { "eq.body.frequency", 3 } }), "eq.body.frequency", 200.0f },
        { "LegacyFoundationIndex1", paramTree ({ { "eq.foundation.frequency", 1 } }), "eq.foundation.frequency", 70.0f },
        { "LegacyFocusIndexBelowZero", paramTree ({ { "eq.focus.frequency", -0.0005 } }), "eq.focus.frequency", 1200.0f },
        { "LegacyAirIndex2", paramTree ({ { "eq.air.frequency", 2 } }), "eq.air.frequency", 12000.0f },
        { "ModernFoundationKept", paramTree ({ { "eq.foundation.frequency", 30 } }), "eq.foundation.frequency", 30.0f },
        { "ModernBodyKept", paramTree ({ { "eq.body.frequency", 1234 } }), "eq.body.frequency", 1234.0f },
        { "LegacyOnlyFirstDuplicateMigrates", paramTree ({ { "eq.body.frequency", 1 }, { "eq.body.frequency", 2 } }), "eq.body.frequency", 200.0f },
        { "LegacyBoolIndex", paramTree ({ { "eq.body.frequency", true } }), "eq.body.frequency", 470.0f },

        // The order switch is off only when a tree predates it.
        { "MissingPreEqRunsEqFirst", paramTree ({ { "comp.makeupDb", 3 } }), "comp.preEq", 0.0f },
        { "PresentPreEqKept", paramTree ({ { "comp.preEq", 1 } }), "comp.preEq", 1.0f },
        { "UnreadablePreEqKeepsDefault", paramTree ({ { "comp.preEq", "abc" } }), "comp.preEq", 1.0f },

        // Reading numbers.
        { "TextWithBlanks", paramTree ({ { "comp.makeupDb", "  12.5\t" } }), "comp.makeupDb", 12.5f },
        { "TextWithPlus", paramTree ({ { "comp.makeupDb", "+3.5" } }), "comp.makeupDb", 3.5f },
        { "TextWithExponent", paramTree ({ { "comp.makeupDb", "1.25e1" } }), "comp.makeupDb", 12.5f },
        { "TextNotANumber", paramTree ({ { "comp.makeupDb", "abc" } }), "comp.makeupDb", 0.0f },
        { "TextWithTrailingJunk", paramTree ({ { "comp.makeupDb", "12.5dB" } }), "comp.makeupDb", 0.0f },
        { "TextWithDecimalComma", paramTree ({ { "comp.makeupDb", "12,5" } }), "comp.makeupDb", 0.0f },
        { "EmptyText", paramTree ({ { "comp.makeupDb", "" } }), "comp.makeupDb", 0.0f },
        { "TextInf", paramTree ({ { "comp.makeupDb", "inf" } }), "comp.makeupDb", 0.0f },
        { "TextNan", paramTree ({ { "comp.makeupDb", "nan" } }), "comp.makeupDb", 0.0f },
        { "TextOverflow", paramTree ({ { "comp.makeupDb", "1e999" } }), "comp.makeupDb", 0.0f },
        { "DoubleInfinity", paramTree ({ { "comp.makeupDb", std::numeric_limits<double>::infinity() } }), "comp.makeupDb", 0.0f },
        { "DoubleNan", paramTree ({ { "comp.makeupDb", std::numeric_limits<double>::quiet_NaN() } }), "comp.makeupDb", 0.0f },
        { "Int64", paramTree ({ { "comp.makeupDb", juce::int64 (7) } }), "comp.makeupDb", 7.0f },
        { "BinaryIsUnreadable", paramTree ({ { "comp.makeupDb", binary } }), "comp.makeupDb", 0.0f },
        { "VoidIsUnreadable", paramTree ({ { "comp.makeupDb", juce::var() } }), "comp.makeupDb", 0.0f },

        // Ranges and snapping.
        { "AboveRangeClamped", paramTree ({ { "comp.makeupDb", 100 } }), "comp.makeupDb", 18.0f },
        { "BelowRangeClamped", paramTree ({ { "comp.makeupDb", -100 } }), "comp.makeupDb", -12.0f },
        { "HugeDoubleClamped", paramTree ({ { "comp.makeupDb", 1e300 } }), "comp.makeupDb", 18.0f },
        { "StepSnapped", paramTree ({ { "comp.makeupDb", 12.34 } }), "comp.makeupDb", 12.3f },
        { "LogFrequencyRoundsDown", paramTree ({ { "eq.body.frequency", 470.4 } }), "eq.body.frequency", 470.0f },
        { "LogFrequencyRoundsHalfUp", paramTree ({ { "eq.body.frequency", 470.5 } }), "eq.body.frequency", 471.0f },
        { "OptionalHighPassRaisedTo20", paramTree ({ { "input.hpfHz", 10 } }), "input.hpfHz", 20.0f },
        { "OptionalHighPassNegativeIsOff", paramTree ({ { "input.hpfHz", -5 } }), "input.hpfHz", 0.0f },
        { "OptionalLowPassRaisedToMinimum", paramTree ({ { "input.lpfHz", 10 } }), "input.lpfHz", 3000.0f },
        { "ChoiceRounded", paramTree ({ { "comp.mode", 0.6 } }), "comp.mode", 1.0f },
        { "ChoiceClamped", paramTree ({ { "comp.mode", 7 } }), "comp.mode", 2.0f },
        { "BoolStaysContinuous", paramTree ({ { "global.bypass", 0.3 } }), "global.bypass", 0.3f },
        { "ContinuousKeptExactly", paramTree ({ { "eq.body.q", 0.7099999 } }), "eq.body.q", 0.7099999f },
        { "SkewedTimeClamped", paramTree ({ { "gate.attackMs", 0.001 } }), "gate.attackMs", 0.01f },

        // IDs.
        { "LaterDuplicateWins", paramTree ({ { "comp.makeupDb", 3 }, { "comp.makeupDb", 4 } }), "comp.makeupDb", 4.0f },
        { "UnreadableDuplicateKeepsEarlier", paramTree ({ { "comp.makeupDb", 3 }, { "comp.makeupDb", "x" } }), "comp.makeupDb", 3.0f },
    };
}

class SanitisedValue : public ::testing::TestWithParam<ValueCase>
{
protected:
    // A new host per call keeps the rows independent. EXPECT_FLOAT_EQ allows four units in the
    // last place, but a missing ID still fails, because NaN is not nearly equal to anything.
    void check()
    {
        ParameterTreeHost host;
        const auto result = slvx4820::sanitiseParameterState (host.apvts, GetParam().input);
        EXPECT_FLOAT_EQ (valueOf (result, GetParam().id), GetParam().expected);
    }
};

TEST_P (SanitisedValue, InTheCLocale)
{
    check();
}

// With a decimal comma, a locale-dependent reader such as strtod stops at the point in "12.5" and
// takes 12, so the same table shows that reading does not depend on the locale.
TEST_P (SanitisedValue, UnderADecimalCommaLocale)
{
    slvx4820::test::CommaDecimalLocale locale;

    if (! locale.available())
        GTEST_SKIP() << "no decimal-comma locale could be installed";

    check();
}

INSTANTIATE_TEST_SUITE_P (Cases, SanitisedValue, ::testing::ValuesIn (valueCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// The stray child carries a valid ID and value under another type. If the sanitiser matched on the
// ID alone, comp.makeupDb would come back as 9 and not as its default 0.
TEST (ParameterStateSanitiser, DropsUnknownIdsAndChildrenOfOtherTypes)
{
    ParameterTreeHost host;
    auto input = paramTree ({ { "no.such.parameter", 5 }, { "comp.preEq", 1 } });
    juce::ValueTree stray ("OTHER");
    stray.setProperty ("id", "comp.makeupDb", nullptr);
    stray.setProperty ("value", 9, nullptr);
    input.appendChild (stray, nullptr);

    const auto result = slvx4820::sanitiseParameterState (host.apvts, input);

    EXPECT_FALSE (result.getChildWithProperty ("id", "no.such.parameter").isValid());
    EXPECT_EQ (valueOf (result, "comp.makeupDb"), 0.0f);
    EXPECT_EQ (result.getNumChildren(), host.getParameters().size());
}

TEST (ParameterStateSanitiser, LeavesTheInputUntouched)
{
    ParameterTreeHost host;
    const auto input = paramTree ({ { "eq.body.frequency", 1 } });
    // A ValueTree is a handle to shared data, so a plain copy would change along with the input.
    // createCopy duplicates the nodes and keeps the old state for the comparison.
    const auto before = input.createCopy();

    slvx4820::sanitiseParameterState (host.apvts, input);
    EXPECT_TRUE (input.isEquivalentTo (before));
}

//==============================================================================
TEST (ValueTreeFromXml, DropsTextAndCdataAndKeepsEverythingElseInOrder)
{
    const auto xml = juce::parseXML ("<PARAMETERS a='1' b='2'> x <PARAM id='p1'/><![CDATA[y]]><PARAM id='p2'>z<Q n='3'/>w</PARAM>"
                                     "v<PARAM id='p3'/></PARAMETERS>");
    ASSERT_NE (xml, nullptr);

    const auto tree = slvx4820::valueTreeFromXml (*xml);

    juce::ValueTree expected ("PARAMETERS");
    expected.setProperty ("a", "1", nullptr).setProperty ("b", "2", nullptr);

    for (const auto* id : { "p1", "p2", "p3" })
        expected.appendChild (juce::ValueTree ("PARAM").setProperty ("id", id, nullptr), nullptr);

    // getChild returns a handle to the shared node, so appending to it changes expected itself. Q
    // has to stay under p2.
    expected.getChild (1).appendChild (juce::ValueTree ("Q").setProperty ("n", "3", nullptr), nullptr);
    EXPECT_TRUE (tree.isEquivalentTo (expected)) << tree.toXmlString();
}

TEST (ValueTreeFromXml, KeepsTheElementsOfALongRunOfTextBetweenThem)
{
    // Text between every two elements: the shape whose text removal used to take minutes.
    constexpr int count = 100000;
    const auto xml = juce::parseXML ("<PARAMETERS>" + juce::String::repeatedString ("x<a/>", count) + "y</PARAMETERS>");
    ASSERT_NE (xml, nullptr);
    // Confirms that the parser kept the text: 100000 text nodes, 100000 elements and the closing y
    // make 200001 children. Otherwise the conversion would have nothing to leave out.
    ASSERT_EQ (xml->getNumChildElements(), 2 * count + 1);

    const auto tree = slvx4820::valueTreeFromXml (*xml);

    ASSERT_EQ (tree.getNumChildren(), count);

    for (const auto& child : tree)
        ASSERT_TRUE (child.hasType ("a"));
}

TEST (ValueTreeFromXml, GivesNoTreeForATextElement)
{
    // The caller owns what createTextElement returns, hence the unique_ptr. A text element has no
    // tag name that could become the tree's type.
    const std::unique_ptr<juce::XmlElement> text (juce::XmlElement::createTextElement ("x"));
    EXPECT_FALSE (slvx4820::valueTreeFromXml (*text).isValid());
}

} // namespace
