/*
 * Tests how numbers in saved state are read from text and written as text. Reading covers the text
 * parser, which takes a whole string or refuses it, and the reader for the different kinds of
 * juce::var; writing covers single numbers and whole trees. Parsing and formatting are repeated
 * under a decimal-comma locale, because the text must keep its decimal point there.
 */
#include "plugin/StateSanitiser.h"

#include "state/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

struct ParseCase
{
    const char* text;
    bool accepted;
    // Compared only when accepted is true; the 0.0 in refused rows is a filler.
    double value;
};

// Blanks around the number are allowed, but not inside it. 1e-310 still fits a double as a
// subnormal and is accepted, whereas 1e-400 would shrink to zero and 1e400 would overflow, so both
// are refused.
constexpr ParseCase parseCases[] {
    { "12.5", true, 12.5 },
    { "  12.5  ", true, 12.5 },
    { "\t-3e2\n", true, -300.0 },
    { "+1", true, 1.0 },
    { ".5", true, 0.5 },
    { "5.", true, 5.0 },
    { "-0", true, -0.0 },
    { "1e-310", true, 1e-310 },
    { "", false, 0.0 },
    { "   ", false, 0.0 },
    { "+", false, 0.0 },
    { "++1", false, 0.0 },
    { "+-1", false, 0.0 },
    { "abc", false, 0.0 },
    { "12,5", false, 0.0 },
    { "1 2", false, 0.0 },
    { "12.5dB", false, 0.0 },
    { "0x10", false, 0.0 },
    { "inf", false, 0.0 },
    { "-infinity", false, 0.0 },
    { "nan", false, 0.0 },
    { "1e400", false, 0.0 },
    { "1e-400", false, 0.0 },
};

void expectParse (const ParseCase& c)
{
    // No row expects 12345, so a parser that reports success without storing a number fails the
    // comparison.
    double value = 12345.0;
    EXPECT_EQ (slvx4820::parseFiniteNumber (c.text, value), c.accepted) << '"' << c.text << '"';

    if (c.accepted)
        EXPECT_EQ (value, c.value) << '"' << c.text << '"';
}

TEST (StateNumberText, ParsesWholeTrimmedDecimalText)
{
    for (const auto& c : parseCases)
        expectParse (c);
}

TEST (StateNumberText, ParsesTheSameUnderADecimalCommaLocale)
{
    slvx4820::test::CommaDecimalLocale locale;

    if (! locale.available())
        GTEST_SKIP() << "no decimal-comma locale could be installed";

    for (const auto& c : parseCases)
        expectParse (c);
}

TEST (StateNumberText, ReadsEachKindOfValue)
{
    double value = 0.0;
    EXPECT_TRUE (slvx4820::readFiniteNumber (juce::var (2.5), value));
    EXPECT_EQ (value, 2.5);
    EXPECT_TRUE (slvx4820::readFiniteNumber (juce::var (3), value));
    EXPECT_EQ (value, 3.0);
    // 2 to the power of 40 does not fit in 32 bits; a reader going through int would lose it.
    EXPECT_TRUE (slvx4820::readFiniteNumber (juce::var (juce::int64 (1) << 40), value));
    EXPECT_EQ (value, std::ldexp (1.0, 40));
    EXPECT_TRUE (slvx4820::readFiniteNumber (juce::var (true), value));
    EXPECT_EQ (value, 1.0);
    EXPECT_TRUE (slvx4820::readFiniteNumber (juce::var (false), value));
    EXPECT_EQ (value, 0.0);
    EXPECT_TRUE (slvx4820::readFiniteNumber (juce::var (" 7 "), value));
    EXPECT_EQ (value, 7.0);

    EXPECT_FALSE (slvx4820::readFiniteNumber (juce::var (std::numeric_limits<double>::infinity()), value));
    EXPECT_FALSE (slvx4820::readFiniteNumber (juce::var(), value));
    EXPECT_FALSE (slvx4820::readFiniteNumber (juce::var (juce::MemoryBlock (4)), value));
    EXPECT_FALSE (slvx4820::readFiniteNumber (juce::var (juce::Array<juce::var> { 1, 2 }), value));
    EXPECT_FALSE (slvx4820::readFiniteNumber (juce::var (new juce::DynamicObject()), value));
}

TEST (StateNumberText, RoundsHalvesToEven)
{
    // A half goes to the even neighbour, so 1.5 and 2.5 both give 2, where rounding half up would
    // give 3 for the second. 1e300 is beyond the integer types and has to come back unchanged.
    const std::pair<double, double> cases[] { { 0.5, 0.0 }, { 1.5, 2.0 }, { 2.5, 2.0 }, { -0.5, 0.0 }, { -1.5, -2.0 },
                                              { 0.4999, 0.0 }, { 0.5001, 1.0 }, { 1e300, 1e300 }, { -2.6, -3.0 } };

    for (const auto& [input, expected] : cases)
        EXPECT_EQ (slvx4820::nearestIntegerHalfEven (input), expected) << input;
}

class NumberTextRoundTrip : public ::testing::TestWithParam<bool>
{
};

TEST_P (NumberTextRoundTrip, WritesShortestTextThatReadsBackExactly)
{
    // The optional lets one body serve both runs. Once filled, it keeps the locale object alive
    // until the test ends, so the formatting below happens under it.
    std::optional<slvx4820::test::CommaDecimalLocale> locale;

    if (GetParam())
    {
        locale.emplace();

        if (! locale->available())
            GTEST_SKIP() << "no decimal-comma locale could be installed";
    }

    EXPECT_EQ (slvx4820::formatNumber (12.5), "12.5");
    EXPECT_EQ (slvx4820::formatNumber (-0.25), "-0.25");
    EXPECT_EQ (slvx4820::formatNumber (470.0), "470");

    // Compared exactly after the way there and back. 1/3 has no finite decimal form, so writing
    // too few digits would show.
    for (const double value : { 0.1, 1.0 / 3.0, static_cast<double> (0.7099999f), 1e-7, 123456789.125, -1e300,
                                static_cast<double> (std::numeric_limits<float>::min()) })
    {
        double back = 0.0;
        ASSERT_TRUE (slvx4820::parseFiniteNumber (slvx4820::formatNumber (value), back)) << value;
        EXPECT_EQ (back, value);
    }

    // A whole tree written as XML keeps decimal points whatever the locale.
    juce::ValueTree tree ("PARAMETERS");
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "eq.body.q", nullptr);
    param.setProperty ("value", 0.5, nullptr);
    param.setProperty ("count", 3, nullptr);
    tree.appendChild (param, nullptr);

    const auto xml = slvx4820::withNumbersAsText (tree).createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("value"), "0.5");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("count"), "3");
    EXPECT_TRUE (static_cast<double> (tree.getChild (0).getProperty ("value")) == 0.5) << "the source tree changed";
}

INSTANTIATE_TEST_SUITE_P (Locales, NumberTextRoundTrip, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? std::string ("DecimalComma") : std::string ("C"); });

} // namespace
