/*
 * Checks how readFloat, readBool and readChoice turn a stored raw value into a result, and when
 * they return the caller's fallback. Each table row goes through both forms of a reader, the one
 * that takes the tree and an id and the one that takes a raw value pointer, and both must agree. A
 * last test changes parameters through the host's path and reads them back.
 */
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace
{

using slvx4820::test::ParameterTreeHost;

// Used as a corrupt stored value and also as the result of an unmatched Reader, since NaN equals
// nothing and makes EXPECT_EQ fail.
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

enum class Reader
{
    floatValue,
    boolValue,
    choiceValue
};

// One reader call: the raw value written into the tree first (none: leave the default), the
// caller's fallback and the expected result (bools and choices as float).
struct ReaderCase
{
    const char* description;
    Reader reader;
    const char* id;
    std::optional<float> stored;
    // Chosen to show which path ran. Where a stored or default value should win, the fallback
    // differs from it. For bool_nan it is 1, because a bare NaN >= 0.5 would give 0, and for
    // bool_infinite it is 0, because infinity >= 0.5 would give 1.
    float fallback;
    float expected;
};

// Choices round halves to the even index, so 0.5 gives 0 and 1.5 gives 2, while 0.6 gives 1. They
// aren't limited to the list: 7 comes back as 7 although comp.mode has three entries, so a caller
// must check the index before using it.
const ReaderCase readerCases[] = {
    { "float_present", Reader::floatValue, "input.trimDb", 3.5f, -1.0f, 3.5f },
    { "float_default", Reader::floatValue, "gate.thresholdDb", std::nullopt, 7.0f, -40.0f },
    { "float_missing", Reader::floatValue, "comp.shared.ratio", std::nullopt, 7.0f, 7.0f },
    { "float_nan", Reader::floatValue, "input.trimDb", notANumber, -1.0f, -1.0f },
    { "float_infinite", Reader::floatValue, "output.trimDb", -infinity, 2.0f, 2.0f },
    // Fallbacks belong to the caller and need not be the parameter's default.
    { "bool_missing_true", Reader::boolValue, "no.such.id", std::nullopt, 1.0f, 1.0f },
    { "bool_missing_false", Reader::boolValue, "no.such.id", std::nullopt, 0.0f, 0.0f },
    { "bool_default_on", Reader::boolValue, "gate.bypass", std::nullopt, 0.0f, 1.0f },
    { "bool_half_is_on", Reader::boolValue, "global.bypass", 0.5f, 0.0f, 1.0f },
    { "bool_below_half_is_off", Reader::boolValue, "global.bypass", 0.49f, 1.0f, 0.0f },
    { "bool_nan", Reader::boolValue, "comp.bypass", notANumber, 1.0f, 1.0f },
    { "bool_infinite", Reader::boolValue, "comp.bypass", infinity, 0.0f, 0.0f },
    { "choice_present", Reader::choiceValue, "comp.mode", 2.0f, 0.0f, 2.0f },
    { "choice_default", Reader::choiceValue, "comp.mode", std::nullopt, 0.0f, 2.0f },
    { "choice_missing", Reader::choiceValue, "comp.shared.attackMs", std::nullopt, 1.0f, 1.0f },
    { "choice_nan", Reader::choiceValue, "eq.mode", notANumber, 1.0f, 1.0f },
    { "choice_half_down_to_even", Reader::choiceValue, "eq.mode", 0.5f, 2.0f, 0.0f },
    { "choice_half_up_to_even", Reader::choiceValue, "eq.mode", 1.5f, 0.0f, 2.0f },
    { "choice_rounds", Reader::choiceValue, "comp.mode", 0.6f, 2.0f, 1.0f },
    { "choice_not_clamped", Reader::choiceValue, "comp.mode", 7.0f, 0.0f, 7.0f },
};

// Brings the three result types to float so that one comparison serves them all. The float
// fallback is converted the other way: from 0.5 up it counts as true for a bool.
float read (const juce::AudioProcessorValueTreeState& tree, const ReaderCase& c)
{
    switch (c.reader)
    {
        case Reader::floatValue:  return slvx4820::readFloat (tree, c.id, c.fallback);
        case Reader::boolValue:   return slvx4820::readBool (tree, c.id, c.fallback >= 0.5f) ? 1.0f : 0.0f;
        case Reader::choiceValue: return static_cast<float> (slvx4820::readChoice (tree, c.id, static_cast<int> (c.fallback)));
    }

    return notANumber;
}

// The same dispatch for the pointer overloads. The pointer is null in rows whose id isn't in the
// tree, and the fallback is then expected.
float readThroughPointer (const std::atomic<float>* raw, const ReaderCase& c)
{
    switch (c.reader)
    {
        case Reader::floatValue:  return slvx4820::readFloat (raw, c.fallback);
        case Reader::boolValue:   return slvx4820::readBool (raw, c.fallback >= 0.5f) ? 1.0f : 0.0f;
        case Reader::choiceValue: return static_cast<float> (slvx4820::readChoice (raw, static_cast<int> (c.fallback)));
    }

    return notANumber;
}

void PrintTo (const ReaderCase& c, std::ostream* os)
{
    *os << c.description;
}

class ReaderTest : public ::testing::TestWithParam<ReaderCase>
{
protected:
    ParameterTreeHost host;
};

TEST_P (ReaderTest, ReadsValueOrFallsBack)
{
    const auto& c = GetParam();
    // Null for an unknown id. It is checked only when a value has to be stored, because the
    // missing-id rows pass the null on to the pointer overload.
    auto* raw = host.apvts.getRawParameterValue (c.id);

    if (c.stored.has_value())
    {
        // Written straight into the raw value, as a corrupt or out-of-list value would sit there.
        ASSERT_NE (raw, nullptr);
        raw->store (*c.stored);
    }

    // A const reference, so this also compiles only while the readers accept a tree they can't
    // change.
    const auto& tree = host.apvts;
    EXPECT_EQ (read (tree, c), c.expected);
    EXPECT_EQ (readThroughPointer (raw, c), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Readers, ReaderTest, ::testing::ValuesIn (readerCases),
                          [] (const auto& info) { return std::string (info.param.description); });

TEST (Readers, FollowHostChanges)
{
    ParameterTreeHost host;
    auto* bypass = host.apvts.getParameter ("global.bypass");
    auto* mode = host.apvts.getParameter ("comp.mode");
    auto* hpf = host.apvts.getParameter ("input.hpfHz");
    ASSERT_NE (bypass, nullptr);
    ASSERT_NE (mode, nullptr);
    ASSERT_NE (hpf, nullptr);

    // The values here are normalised: 0.5 is on for the bool, 0 is the first choice and 0.05 is 20
    // Hz. The fallbacks passed below differ from these results, so a reader that missed the change
    // would fail.
    bypass->setValueNotifyingHost (0.5f);
    mode->setValueNotifyingHost (0.0f);
    hpf->setValueNotifyingHost (0.05f);

    EXPECT_TRUE (slvx4820::readBool (host.apvts, "global.bypass", false));
    EXPECT_EQ (slvx4820::readChoice (host.apvts, "comp.mode", 2), 0);
    EXPECT_EQ (slvx4820::readFloat (host.apvts, "input.hpfHz", -1.0f), 20.0f);
}

} // namespace
