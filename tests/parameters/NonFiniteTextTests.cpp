#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{

using slvx4820::test::ParameterTreeHost;

//==============================================================================
// Texts a host or user may type that hold no finite number: JUCE's number reader turns the
// first ones into NaN or an infinity, the exponents overflow or underflow, and the last two
// would overflow the reader's int exponent counter if they reached it whole (2^32 + 1 wraps
// round to an exponent of 1).
constexpr std::array nonFiniteTexts { "nan",   "NaN",    " -nan ", "inf",          "-inf",         "+Infinity",
                                      "1e999", "-1e999", "1e-999", "1e4294967297", "-1e4294967297" };

constexpr auto numTexts = nonFiniteTexts.size();

// The plain value each text leaves in one parameter of every kind, column for column with the
// texts above, worked out from the parameter set's rules:
//  - numbers (dB, %, ms, ratio, Q, drive): the leading number, where NaN counts as no number
//    (0), an infinity or an overflowing exponent as itself; the range then clamps it;
//  - frequencies: only digits, '.', '+' and '-' are kept, so "1e999" reads as 1999 and "inf"
//    as no number (0); the range clamps, an optional filter is off at 0 or below and at least
//    20 Hz otherwise;
//  - bools: not an on/off word, so the leading number decides (on from 0.5);
//  - choices: not an entry, so the first entry.
struct NonFiniteTextRow
{
    const char* id;
    std::array<float, numTexts> plain;
};

// clang-format off
const NonFiniteTextRow nonFiniteTextRows[] = {
    //                               nan     NaN     -nan    inf     -inf    +Inf    1e999   -1e999  1e-999  1e(2^32+1) -1e(2^32+1)
    { "input.trimDb",            { 0.0f,   0.0f,   0.0f,   24.0f,  -24.0f, 24.0f,  24.0f,  -24.0f, 0.0f,   24.0f,   -24.0f } },
    { "comp.makeupDb",           { 0.0f,   0.0f,   0.0f,   18.0f,  -12.0f, 18.0f,  18.0f,  -12.0f, 0.0f,   18.0f,   -12.0f } },
    { "comp.mix",                { 0.0f,   0.0f,   0.0f,   100.0f, 0.0f,   100.0f, 100.0f, 0.0f,   0.0f,   100.0f,  0.0f } },
    { "gate.attackMs",           { 0.01f,  0.01f,  0.01f,  100.0f, 0.01f,  100.0f, 100.0f, 0.01f,  0.01f,  100.0f,  0.01f } },
    { "gate.holdMs",             { 0.0f,   0.0f,   0.0f,   500.0f, 0.0f,   500.0f, 500.0f, 0.0f,   0.0f,   500.0f,  0.0f } },
    { "comp.fet.ratio",          { 1.0f,   1.0f,   1.0f,   20.0f,  1.0f,   20.0f,  20.0f,  1.0f,   1.0f,   20.0f,   1.0f } },
    { "eq.body.q",               { 0.3f,   0.3f,   0.3f,   5.0f,   0.3f,   5.0f,   5.0f,   0.3f,   0.3f,   5.0f,    0.3f } },
    { "sat.driveDb",             { 0.0f,   0.0f,   0.0f,   24.0f,  0.0f,   24.0f,  24.0f,  0.0f,   0.0f,   24.0f,   0.0f } },
    { "eq.body.frequency",       { 200.0f, 200.0f, 200.0f, 200.0f, 200.0f, 200.0f, 1999.0f, 200.0f, 200.0f, 2500.0f, 200.0f } },
    { "eq.foundation.frequency", { 30.0f,  30.0f,  30.0f,  30.0f,  30.0f,  30.0f,  450.0f, 30.0f,  30.0f,  450.0f,  30.0f } },
    { "input.hpfHz",             { 0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   400.0f, 0.0f,   20.0f,  400.0f,  0.0f } },
    { "gate.scHpfHz",            { 0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   1000.0f, 0.0f,  20.0f,  1000.0f, 0.0f } },
    { "input.lpfHz",             { 0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   3000.0f, 0.0f,  3000.0f, 20000.0f, 0.0f } },
    { "gate.scLpfHz",            { 0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   1999.0f, 0.0f,  1000.0f, 20000.0f, 0.0f } },
    { "global.bypass",           { 0.0f,   0.0f,   0.0f,   1.0f,   0.0f,   1.0f,   1.0f,   0.0f,   0.0f,   1.0f,    0.0f } },
    { "gate.bypass",             { 0.0f,   0.0f,   0.0f,   1.0f,   0.0f,   1.0f,   1.0f,   0.0f,   0.0f,   1.0f,    0.0f } },
    { "comp.mode",               { 0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,    0.0f } },
    { "eq.mode",                 { 0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,    0.0f } },
};
// clang-format on

void PrintTo (const NonFiniteTextRow& row, std::ostream* os)
{
    *os << row.id;
}

bool isNormalised (float value)
{
    return std::isfinite (value) && value >= 0.0f && value <= 1.0f;
}

bool namesNoNumber (const juce::String& shown)
{
    return shown.containsIgnoreCase ("nan") || shown.containsIgnoreCase ("inf");
}

class NonFiniteTypedText : public ::testing::TestWithParam<NonFiniteTextRow>
{
protected:
    ParameterTreeHost host;
};

// Typed as a host does it: the text becomes a normalised value, which the host then sets.
TEST_P (NonFiniteTypedText, ClampsOrFallsToZeroAndNeverGivesNaN)
{
    const auto& row = GetParam();
    auto* parameter = host.apvts.getParameter (row.id);
    ASSERT_NE (parameter, nullptr);

    for (size_t i = 0; i < numTexts; ++i)
    {
        const juce::String text (nonFiniteTexts[i]);
        const auto expected = row.plain[i];
        SCOPED_TRACE ("typed \"" + text.toStdString() + "\"");

        // From the middle of the travel, so that a text that left the value where it was could
        // not pass for one that sets it.
        parameter->setValueNotifyingHost (0.5f);

        const auto normalised = parameter->getValueForText (text);
        ASSERT_TRUE (isNormalised (normalised)) << normalised;

        parameter->setValueNotifyingHost (normalised);
        const auto stored = host.apvts.getRawParameterValue (row.id)->load();
        EXPECT_NEAR (stored, expected, 1.0e-4f * std::max (1.0f, expected));

        const auto shown = parameter->getCurrentValueAsText();
        EXPECT_FALSE (namesNoNumber (shown)) << "shows \"" << shown << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P (Parameters, NonFiniteTypedText, ::testing::ValuesIn (nonFiniteTextRows),
                          [] (const auto& info) { return juce::String (info.param.id).replaceCharacter ('.', '_').toStdString(); });

// The same texts typed into every parameter, the table's rows and all others: a legal value
// inside the range, and a text that shows a number.
TEST (ParameterText, NonFiniteTextLeavesEveryParameterOnALegalValue)
{
    ParameterTreeHost host;

    for (auto* processorParameter : host.getParameters())
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*processorParameter);
        const auto& range = parameter.getNormalisableRange();

        for (const auto* text : nonFiniteTexts)
        {
            SCOPED_TRACE (parameter.paramID.toStdString() + " typed \"" + text + "\"");

            const auto normalised = parameter.getValueForText (text);
            ASSERT_TRUE (isNormalised (normalised)) << normalised;

            const auto plain = parameter.convertFrom0to1 (normalised);
            ASSERT_TRUE (std::isfinite (plain));
            EXPECT_GE (plain, range.start);
            EXPECT_LE (plain, range.end);
            EXPECT_EQ (plain, range.snapToLegalValue (plain));
            EXPECT_FALSE (namesNoNumber (parameter.getText (normalised, 0))) << parameter.getText (normalised, 0);
        }
    }
}

} // namespace
