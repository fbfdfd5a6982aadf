/*
 * Checks how typed frequencies are parsed and how frequencies are written as text. Two tables hold
 * the expected results, and each is run once under the default locale and once under a global
 * locale with a decimal comma, so both must give the same answers. A last test sends formatted
 * text back through the parser.
 */
#include "state/CommaDecimalLocale.h"
#include "ui/workspace/FrequencyText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using slvx4820::ui::formatFrequency;
using slvx4820::ui::parseTypedFrequency;

// Filter index given to the parser. By the table, entries other than 0 are clamped to 20..400 Hz
// for hpf and 3000..20000 Hz for lpf.
constexpr int hpf = 0;
constexpr int lpf = 1;

struct TypedCase
{
    const char* text;
    int filter;
    bool accepted;
    float hz; // only read when accepted
};

// Near the limits of double, 1e300 still fits and clamps to 400, while 1e306k would be 1e309 after
// scaling and is refused. 0x64 is hexadecimal for 100.
const std::vector<TypedCase> typedCases {
    // Suffixes and clamping to each filter's range.
    { " 1.5K ", lpf, true, 3000.0f },
    { "1.5k", hpf, true, 400.0f },
    { "10 kHz", lpf, true, 10000.0f },
    { "12.5khz", lpf, true, 12500.0f },
    { "120", hpf, true, 120.0f },
    { "120hz", hpf, true, 120.0f },
    { "120 Hz", hpf, true, 120.0f },
    { "+95.5", hpf, true, 95.5f },
    { "5", hpf, true, 20.0f },
    { "99999", lpf, true, 20000.0f },
    { "2e3", lpf, true, 3000.0f },
    { "1.8E2", hpf, true, 180.0f },
    { ".25k", hpf, true, 250.0f },
    { "0x64", hpf, true, 100.0f },
    { "1e300", hpf, true, 400.0f },
    // Everything worth 0 switches the filter off.
    { "OFF", hpf, true, 0.0f },
    { "off", lpf, true, 0.0f },
    { "  Off  ", lpf, true, 0.0f },
    { "0", hpf, true, 0.0f },
    { "0 hz", lpf, true, 0.0f },
    { "0khz", hpf, true, 0.0f },
    { "-0", lpf, true, 0.0f },
    // Refused.
    { "-10", hpf, false, 0.0f },
    { "12 dB", hpf, false, 0.0f },
    { "1,5k", lpf, false, 0.0f },
    { "1,5", hpf, false, 0.0f },
    { "inf", lpf, false, 0.0f },
    { "-inf", lpf, false, 0.0f },
    { "infinity", hpf, false, 0.0f },
    { "nan", hpf, false, 0.0f },
    { "nan(1)", lpf, false, 0.0f },
    { "1e306k", lpf, false, 0.0f },
    { "1e999", hpf, false, 0.0f },
    { "", hpf, false, 0.0f },
    { "   ", lpf, false, 0.0f },
    { "k", lpf, false, 0.0f },
    { "hz", hpf, false, 0.0f },
    { "of", hpf, false, 0.0f },
    { "1.5.2", lpf, false, 0.0f },
    { "12 34", hpf, false, 0.0f },
    { "1e", hpf, false, 0.0f },
    { "--5", hpf, false, 0.0f },
    { "+-5", hpf, false, 0.0f },
    { "- 5", hpf, false, 0.0f },
    { "0x", hpf, false, 0.0f },
    { "0x-1", hpf, false, 0.0f },
    { "0xinf", lpf, false, 0.0f },
    { "100 kk", hpf, false, 0.0f },
    { "5 k hz", lpf, false, 0.0f },
};

void expectTypedCases()
{
    for (const auto& c : typedCases)
    {
        // Names the entry in a failure message, since all entries share the same expectations.
        SCOPED_TRACE (std::string ("text \"") + c.text + "\", filter " + std::to_string (c.filter));
        // A value no entry can produce, so a refused text that still wrote to hz is noticed.
        constexpr float untouched = -12345.0f;
        float hz = untouched;
        const bool accepted = parseTypedFrequency (juce::String (c.text), c.filter, hz);

        EXPECT_EQ (accepted, c.accepted);

        if (c.accepted)
            EXPECT_FLOAT_EQ (hz, c.hz);
        else
            EXPECT_EQ (hz, untouched);
    }
}

TEST (TypedFrequency, ReadsTheTableOfEntries)
{
    expectTypedCases();
}

TEST (TypedFrequency, ReadsTheSameUnderACommaDecimalGlobalLocale)
{
    // Must be in place before the table runs, and stays in scope until the test ends.
    slvx4820::test::CommaDecimalLocale locale;

    if (! locale.available())
        GTEST_SKIP() << "no comma-decimal locale could be set up";

    // The locale really is active: the C library now reads "1,5" as a number.
    ASSERT_DOUBLE_EQ (std::strtod ("1,5", nullptr), 1.5);

    expectTypedCases();
}

struct FormatCase
{
    float hz;
    const char* text;
};

// The number of decimals follows the value before rounding: 9999 is below 10 kHz, so it gets two
// and rounds up to 10.00, while 10000 gets one.
const std::vector<FormatCase> formatCases {
    { 20.0f, "20 Hz" },
    { 80.0f, "80 Hz" },
    { 80.4f, "80 Hz" },
    { 399.6f, "400 Hz" },
    { 999.0f, "999 Hz" },
    { 1000.0f, "1.00 kHz" },
    { 2700.0f, "2.70 kHz" },
    { 3000.0f, "3.00 kHz" },
    { 9999.0f, "10.00 kHz" },
    { 10000.0f, "10.0 kHz" },
    { 12000.0f, "12.0 kHz" },
    { 20000.0f, "20.0 kHz" },
};

void expectFormatCases()
{
    for (const auto& c : formatCases)
        EXPECT_EQ (formatFrequency (c.hz), juce::String (c.text)) << c.hz;
}

TEST (TypedFrequency, FormatsHertzAndKilohertz)
{
    expectFormatCases();
}

TEST (TypedFrequency, FormatsWithAPointUnderACommaDecimalGlobalLocale)
{
    slvx4820::test::CommaDecimalLocale locale;

    if (! locale.available())
        GTEST_SKIP() << "no comma-decimal locale could be set up";

    // The expected texts hold a point, so a result such as 2,70 kHz would fail here.
    expectFormatCases();
}

TEST (TypedFrequency, AFormattedFrequencyReadsBackAsTheSameFilterSetting)
{
    // These values lose nothing to display rounding and lie inside the hpf range. 80.4 would be
    // shown as 80 Hz and could not come back.
    for (const float hz : { 20.0f, 80.0f, 400.0f })
    {
        float read = 0.0f;
        ASSERT_TRUE (parseTypedFrequency (formatFrequency (hz), hpf, read));
        EXPECT_FLOAT_EQ (read, hz);
    }

    // Inside the lpf range, and read back through the kHz suffix: 3.00 kHz must give 3000.
    for (const float hz : { 3000.0f, 12000.0f, 20000.0f })
    {
        float read = 0.0f;
        ASSERT_TRUE (parseTypedFrequency (formatFrequency (hz), lpf, read));
        EXPECT_FLOAT_EQ (read, hz);
    }
}

} // namespace
