/*
 * Checks the conversions between parameter values and text in both directions. Tables list
 * normalised values, plain values, typed text and stored values, and a parameterised suite feeds
 * the rows of each to a fresh ParameterTreeHost. Text functions work on normalised values, so
 * plain values are converted on the way in and parsed results on the way out. The plain-value
 * table is used again under a decimal-comma locale. Two closing tests follow typed text into the
 * raw value and parse from several threads.
 */
#include "support/ParameterTreeHost.h"
#include "state/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{

using slvx4820::test::ParameterTreeHost;

// Ids repeat within a table, so the row index is added to keep test names unique: the first
// input.hpfHz row becomes input_hpfHz_0. Inserting a row therefore renames the tests after it.
std::string caseName (const char* id, int index)
{
    return juce::String (id).replaceCharacter ('.', '_').toStdString() + "_" + std::to_string (index);
}

//==============================================================================
// A normalised host value: the plain value it becomes and the text the host shows for it.
struct NormalisedCase
{
    const char* id;
    float normalised;
    float plain;
    const char* text;
};

// The rows around a boundary come in pairs: input.hpfHz is still off at 0.04 and at 20 Hz at 0.05,
// while input.lpfHz is at 20000 Hz at 0.95 and off at 0.951. For sat.driveDb, half travel is 9,
// the centre of its skew, and not 12.
const NormalisedCase normalisedCases[] = {
    // Optional high-pass: the bottom of the travel is "off".
    { "input.hpfHz", 0.0f, 0.0f, "OFF" },
    { "input.hpfHz", 0.04f, 0.0f, "OFF" },
    { "input.hpfHz", 0.05f, 20.0f, "20 Hz" },
    { "input.hpfHz", 1.0f, 400.0f, "400 Hz" },
    { "gate.scHpfHz", 1.0f, 1000.0f, "1.00 kHz" },
    // Optional low-pass: "off" sits above the highest frequency.
    { "input.lpfHz", 0.0f, 3000.0f, "3.00 kHz" },
    { "input.lpfHz", 0.95f, 20000.0f, "20.0 kHz" },
    { "input.lpfHz", 0.951f, 0.0f, "OFF" },
    { "input.lpfHz", 1.0f, 0.0f, "OFF" },
    { "gate.scLpfHz", 0.0f, 1000.0f, "1.00 kHz" },
    { "gate.scLpfHz", 1.0f, 0.0f, "OFF" },
    // Log frequencies snap to whole hertz.
    { "eq.foundation.frequency", 0.0f, 30.0f, "30 Hz" },
    { "eq.foundation.frequency", 1.0f, 450.0f, "450 Hz" },
    { "eq.foundation.frequency", 0.5f, 116.0f, "116 Hz" },
    { "eq.focus.frequency", 0.5f, 2049.0f, "2.05 kHz" },
    { "eq.air.frequency", 1.0f, 18000.0f, "18.0 kHz" },
    // Q runs from narrow to wide and shows JUCE's continuous number text.
    { "eq.body.q", 0.0f, 5.0f, "5.0000000" },
    { "eq.body.q", 1.0f, 0.3f, "0.3000000" },
    // Drive shows percent of knob travel.
    { "sat.driveDb", 0.0f, 0.0f, "0" },
    { "sat.driveDb", 0.5f, 9.0f, "50" },
    { "sat.driveDb", 1.0f, 24.0f, "100" },
    { "comp.fet.ratio", 0.5f, 4.0f, "4.0000000" },
    // Bools are continuous underneath and read as on from 0.5.
    { "global.bypass", 0.5f, 0.5f, "On" },
    { "global.bypass", 0.49f, 0.49f, "Off" },
    { "comp.preEq", 1.0f, 1.0f, "On" },
    // Choices.
    { "input.filterSlope", 1.0f, 1.0f, "-18dB/oct" },
    { "comp.mode", 0.5f, 1.0f, "TUBE" },
    { "eq.mode", 0.0f, 0.0f, "NOBLE" },
};

void PrintTo (const NormalisedCase& c, std::ostream* os)
{
    *os << c.id << " at normalised " << c.normalised;
}

class NormalisedValueTest : public ::testing::TestWithParam<NormalisedCase>
{
protected:
    ParameterTreeHost host;
};

TEST_P (NormalisedValueTest, MapsToPlainValueAndText)
{
    const auto& c = GetParam();
    auto* parameter = host.apvts.getParameter (c.id);
    ASSERT_NE (parameter, nullptr);

    // The tolerance grows with the value, so 20000 Hz may be off by 2 Hz, and stays at 1.0e-4 for
    // values up to 1.
    EXPECT_NEAR (parameter->convertFrom0to1 (c.normalised), c.plain, 1.0e-4f * std::max (1.0f, c.plain));
    // The second argument is the maximum length, where 0 means that the text isn't cut.
    EXPECT_EQ (parameter->getText (c.normalised, 0), juce::String (c.text));

    // The same through the parameter as a host sets it.
    parameter->setValueNotifyingHost (c.normalised);
    EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (c.text));
}

INSTANTIATE_TEST_SUITE_P (Parameters, NormalisedValueTest, ::testing::ValuesIn (normalisedCases),
                          [] (const auto& info) { return caseName (info.param.id, static_cast<int> (info.index)); });

//==============================================================================
// A plain value (as the tree stores it): the text shown for it, optionally cut by the host.
struct PlainTextCase
{
    const char* id;
    float plain;
    // 0 means no limit. A limit of 3 cuts 2.70 kHz to 2.7, unit included, but drive and bool texts
    // ignore it.
    int maximumLength;
    const char* text;
};

// The number of decimals is picked before rounding, so 9999 Hz still gets two and reads 10.00 kHz,
// while 10000 Hz reads 10.0 kHz. Times change format at 0.1 and 1: 0.05 reads 0.050, 0.1 reads
// 0.10 and 1 reads 1.0. A drive of 4.5 is (4.5 / 24)^0.7067 = 0.306 of the travel and reads 31.
const PlainTextCase plainTextCases[] = {
    // Frequencies: Hz below 1000, then kHz with 2 decimals, with 1 decimal from 10 kHz.
    { "eq.body.frequency", 470.0f, 0, "470 Hz" },
    { "eq.body.frequency", 999.0f, 0, "999 Hz" },
    { "eq.body.frequency", 1000.0f, 0, "1.00 kHz" },
    { "eq.focus.frequency", 2700.0f, 0, "2.70 kHz" },
    { "eq.air.frequency", 9999.0f, 0, "10.00 kHz" },
    { "eq.air.frequency", 10000.0f, 0, "10.0 kHz" },
    { "eq.focus.frequency", 2700.0f, 3, "2.7" },
    { "input.hpfHz", 0.0f, 0, "OFF" },
    { "input.hpfHz", 0.0f, 2, "OF" },
    { "input.hpfHz", 20.0f, 0, "20 Hz" },
    { "input.lpfHz", 0.0f, 0, "OFF" },
    { "input.lpfHz", 12000.0f, 0, "12.0 kHz" },
    // Milliseconds: 3, 2 or 1 decimals by size, no unit.
    { "comp.fet.attackMs", 0.02f, 0, "0.020" },
    { "gate.attackMs", 0.05f, 0, "0.050" },
    { "comp.fet.attackMs", 0.2f, 0, "0.20" },
    { "gate.attackMs", 0.1f, 0, "0.10" },
    { "gate.attackMs", 1.0f, 0, "1.0" },
    { "gate.releaseMs", 150.0f, 0, "150.0" },
    { "gate.releaseMs", 150.0f, 3, "150" },
    { "gate.holdMs", 0.0f, 0, "0.000" },
    // Drive: percent of travel, halves to even, length ignored.
    { "sat.driveDb", 4.5f, 0, "31" },
    { "sat.driveDb", 9.0f, 0, "50" },
    { "sat.driveDb", 24.0f, 0, "100" },
    { "sat.driveDb", 24.0f, 1, "100" },
    // Bools: length ignored.
    { "gate.bypass", 1.0f, 0, "On" },
    { "gate.bypass", 0.0f, 0, "Off" },
    { "gate.bypass", 0.0f, 1, "Off" },
    // JUCE's number text: as many decimals as the step.
    { "input.trimDb", 1.5f, 0, "1.5" },
    { "input.trimDb", -24.0f, 0, "-24.0" },
    { "eq.body.amountDb", 0.05f, 0, "0.05" },
    { "sat.character", 35.0f, 0, "35.0" },
    { "comp.tube.ratio", 1.0f, 0, "1.0000000" },
    { "comp.tube.ratio", 20.0f, 4, "20.0" },
};

void PrintTo (const PlainTextCase& c, std::ostream* os)
{
    *os << c.id << " = " << c.plain << " (maximum length " << c.maximumLength << ")";
}

class PlainValueTextTest : public ::testing::TestWithParam<PlainTextCase>
{
protected:
    ParameterTreeHost host;
};

TEST_P (PlainValueTextTest, ShowsText)
{
    const auto& c = GetParam();
    auto* parameter = host.apvts.getParameter (c.id);
    ASSERT_NE (parameter, nullptr);

    // getText expects a normalised value, so the plain one makes a round trip through the range,
    // and the text shows what is left after snapping.
    EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.plain), c.maximumLength), juce::String (c.text));
}

INSTANTIATE_TEST_SUITE_P (Parameters, PlainValueTextTest, ::testing::ValuesIn (plainTextCases),
                          [] (const auto& info) { return caseName (info.param.id, static_cast<int> (info.index)); });

// A host may switch the process to a locale with decimal commas; the texts stay the same.
TEST (ParameterText, TextsKeepTheirDecimalPointUnderACommaLocale)
{
    ParameterTreeHost host;
    // A named local lives until the test ends; a bare temporary would be destroyed before the loop
    // ran.
    const slvx4820::test::CommaDecimalLocale commaLocale;

    // The locale depends on the machine, so a missing one skips the test and doesn't fail it.
    if (! commaLocale.available())
        GTEST_SKIP() << "no decimal-comma locale could be installed";

    // Uses the same rows as PlainValueTextTest, so the expected texts are by definition those of
    // the normal locale.
    for (const auto& c : plainTextCases)
    {
        auto* parameter = host.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.plain), c.maximumLength), juce::String (c.text)) << c.id;
    }
}

//==============================================================================
// Text typed into a host: the plain value the parameter ends up with (after its range).
struct TypedTextCase
{
    const char* id;
    const char* text;
    // The value after limiting and snapping, not the number as typed.
    float plain;
};

// Shows how odd input ends up. For an optional filter, text without a number, an empty text or a
// negative number means off, but a positive number below the lowest frequency is raised to it, so
// 10 gives 20 Hz. A plain frequency has no off, so abc lands on the minimum of 600 Hz. Steps apply
// as well: 3.14 becomes 3.1 for input.trimDb.
const TypedTextCase typedTextCases[] = {
    // Optional high-pass.
    { "input.hpfHz", "off", 0.0f },
    { "input.hpfHz", "Off", 0.0f },
    { "input.hpfHz", "  OFF ", 0.0f },
    { "input.hpfHz", "", 0.0f },
    { "input.hpfHz", "10", 20.0f },
    { "input.hpfHz", "-5", 0.0f },
    { "input.hpfHz", "abc", 0.0f },
    { "input.hpfHz", "200", 200.0f },
    { "input.hpfHz", "5k", 400.0f },
    { "gate.scHpfHz", "0.5 kHz", 500.0f },
    // Optional low-pass.
    { "input.lpfHz", "off", 0.0f },
    { "input.lpfHz", "", 0.0f },
    { "input.lpfHz", "5k", 5000.0f },
    { "input.lpfHz", "100", 3000.0f },
    { "input.lpfHz", "25 kHz", 20000.0f },
    { "gate.scLpfHz", "-1", 0.0f },
    // Frequencies: comma decimals, k and kHz suffixes, blanks, any letter case.
    { "eq.focus.frequency", "2,7 kHz", 2700.0f },
    { "eq.focus.frequency", "2.7k", 2700.0f },
    { "eq.focus.frequency", "  2700hz  ", 2700.0f },
    { "eq.focus.frequency", "2.7 KHZ", 2700.0f },
    { "eq.focus.frequency", "2.7K ", 2700.0f },
    { "eq.focus.frequency", "abc", 600.0f },
    { "eq.body.frequency", "470.4", 470.0f },
    { "eq.body.frequency", "470.5", 471.0f },
    { "eq.air.frequency", "99 kHz", 18000.0f },
    // Bools.
    { "global.bypass", "YES", 1.0f },
    { "global.bypass", "True", 1.0f },
    { "global.bypass", "on", 1.0f },
    { "global.bypass", "0.7", 1.0f },
    { "global.bypass", "0.5", 1.0f },
    { "comp.preEq", "no", 0.0f },
    { "comp.preEq", "FALSE", 0.0f },
    { "comp.preEq", "Off", 0.0f },
    { "comp.preEq", "0.2", 0.0f },
    { "comp.preEq", "maybe", 0.0f },
    // Drive percent texts.
    { "sat.driveDb", "50", 9.0f },
    { "sat.driveDb", "150", 24.0f },
    { "sat.driveDb", "-3", 0.0f },
    { "sat.driveDb", "100", 24.0f },
    { "sat.driveDb", "none", 0.0f },
    // JUCE's default parsing for the rest.
    { "comp.fet.attackMs", "0.5", 0.5f },
    { "comp.fet.attackMs", "5", 0.8f },
    { "input.trimDb", "3.14", 3.1f },
    { "input.trimDb", "100", 24.0f },
    { "comp.mode", "TUBE", 1.0f },
    { "input.filterSlope", "-18dB/oct", 1.0f },
};

void PrintTo (const TypedTextCase& c, std::ostream* os)
{
    *os << c.id << " typed \"" << c.text << "\"";
}

class TypedTextTest : public ::testing::TestWithParam<TypedTextCase>
{
protected:
    ParameterTreeHost host;
};

TEST_P (TypedTextTest, ParsesToValue)
{
    const auto& c = GetParam();
    auto* parameter = host.apvts.getParameter (c.id);
    ASSERT_NE (parameter, nullptr);

    // getValueForText returns a normalised value, and converting it back applies the range. That
    // is how 5 typed for comp.fet.attackMs ends at its maximum of 0.8.
    const auto plain = parameter->convertFrom0to1 (parameter->getValueForText (c.text));
    EXPECT_NEAR (plain, c.plain, 1.0e-4f * std::max (1.0f, c.plain)) << "typed \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P (Parameters, TypedTextTest, ::testing::ValuesIn (typedTextCases),
                          [] (const auto& info) { return caseName (info.param.id, static_cast<int> (info.index)); });

//==============================================================================
// A plain value as a preset or an older state stores it: where it sits on the travel and the
// legal value it snaps to.
struct StoredValueCase
{
    const char* id;
    float stored;
    float normalised;
    float snapped;
};

// The anonymous namespace keeps this constant local to its source file, so the one of the same
// name in the reader tests doesn't clash.
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// The travel belongs to the snapped value: 470.5 becomes 471, and ln(471 / 200) / ln(2500 / 200)
// is 0.33913. NaN counts as off, which is travel 0 for a high-pass and 1 for a low-pass. Q has
// limits but no step, so 0.7099999 stays as it is, and 0.71 sits at ln(5 / 0.71) / ln(5 / 0.3) =
// 0.6938 because its travel is reversed.
const StoredValueCase storedValueCases[] = {
    { "input.hpfHz", 0.0f, 0.0f, 0.0f },
    { "input.hpfHz", 10.0f, 0.05f, 20.0f },
    { "input.hpfHz", 400.0f, 1.0f, 400.0f },
    { "input.hpfHz", 500.0f, 1.0f, 400.0f },
    { "input.hpfHz", notANumber, 0.0f, 0.0f },
    { "gate.scHpfHz", 0.0f, 0.0f, 0.0f },
    { "comp.scHpfHz", -3.0f, 0.0f, 0.0f },
    { "input.lpfHz", 0.0f, 1.0f, 0.0f },
    { "input.lpfHz", 20000.0f, 0.95f, 20000.0f },
    { "input.lpfHz", 100.0f, 0.0f, 3000.0f },
    { "input.lpfHz", notANumber, 1.0f, 0.0f },
    { "gate.scLpfHz", 0.0f, 1.0f, 0.0f },
    { "eq.body.frequency", 470.4f, 0.33828f, 470.0f },
    { "eq.body.frequency", 470.5f, 0.33913f, 471.0f },
    { "eq.body.frequency", 100.0f, 0.0f, 200.0f },
    { "eq.body.q", 0.71f, 0.6938f, 0.71f },
    { "eq.body.q", 0.7099999f, 0.6938f, 0.7099999f },
    { "eq.focus.q", 9.0f, 0.0f, 5.0f },
};

void PrintTo (const StoredValueCase& c, std::ostream* os)
{
    *os << c.id << " stored " << c.stored;
}

class StoredValueTest : public ::testing::TestWithParam<StoredValueCase>
{
protected:
    ParameterTreeHost host;
};

TEST_P (StoredValueTest, SitsOnTravelAndSnaps)
{
    const auto& c = GetParam();
    auto* parameter = host.apvts.getParameter (c.id);
    ASSERT_NE (parameter, nullptr);
    const auto& range = parameter->getNormalisableRange();

    // The tolerance is tight enough to tell neighbouring hertz apart: 470 and 471 Hz in
    // eq.body.frequency differ by about 0.00085 of the travel.
    EXPECT_NEAR (parameter->convertTo0to1 (c.stored), c.normalised, 1.0e-4f);
    // Compared exactly, because a legal value must come through unchanged and a snapped one must
    // be the limit or whole number itself.
    EXPECT_EQ (range.snapToLegalValue (c.stored), c.snapped);
}

INSTANTIATE_TEST_SUITE_P (Parameters, StoredValueTest, ::testing::ValuesIn (storedValueCases),
                          [] (const auto& info) { return caseName (info.param.id, static_cast<int> (info.index)); });

//==============================================================================
TEST (ParameterText, TypedTextEntersTheTreeThroughTheHostPath)
{
    ParameterTreeHost host;
    auto* hpf = host.apvts.getParameter ("input.hpfHz");
    ASSERT_NE (hpf, nullptr);

    // Parsing alone changes nothing in the tree; the normalised result has to be set on the
    // parameter. The 10 Hz typed here is raised to 20 Hz before it reaches the raw value and the
    // text.
    hpf->setValueNotifyingHost (hpf->getValueForText ("10"));
    EXPECT_EQ (host.apvts.getRawParameterValue ("input.hpfHz")->load(), 20.0f);
    EXPECT_EQ (hpf->getCurrentValueAsText(), "20 Hz");

    // Starts from an active filter, so the step back to 0 shows that off replaces an earlier
    // frequency.
    hpf->setValueNotifyingHost (hpf->getValueForText ("off"));
    EXPECT_EQ (host.apvts.getRawParameterValue ("input.hpfHz")->load(), 0.0f);
    EXPECT_EQ (hpf->getCurrentValueAsText(), "OFF");
}

TEST (ParameterText, BoolParserIsSafeUnderConcurrentFirstUse)
{
    // The on/off word lists are built on first use, which may come from several threads.
    ParameterTreeHost host;
    auto* bypass = host.apvts.getParameter ("eq.bypass");
    ASSERT_NE (bypass, nullptr);

    // Atomic because the threads increment it at the same time. They only count, and the single
    // expectation runs on the main thread.
    std::atomic<int> onCount { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&]
                              {
                                  if (bypass->getValueForText ("yes") >= 0.5f)
                                      ++onCount;
                              });

    // The threads hold references to locals of this test, so they must be joined before it
    // returns. Joining also makes the count final before it is compared; destroying a std::thread
    // that is still joinable would end the process.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (onCount.load(), 4);
}

} // namespace
