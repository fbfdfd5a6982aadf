/*
 * Checks the plug-in's parameters against one table, `layout`, which gives the expected identity,
 * range, default and order of each. The tests build a ParameterTreeHost and look parameters up by
 * id in its value tree. Plain tests mostly walk the whole table, while the parameterised ones
 * receive one row at a time. The Kind of a row decides which class, step and travel rules apply,
 * and parametersOfKinds picks the rows for the skewed and logarithmic suites. Row order matters,
 * because one test compares it with the host's index.
 */
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{

// Says how knob travel maps to a value, which the tests use to choose their checks. Several kinds
// share JUCE's float class, so the class alone can't tell them apart. A new kind needs a branch in
// ClassAndSteps, whose switch has no default, while RangeEnds treats an unlisted kind as running
// from minimum to maximum.
enum class Kind
{
    boolean,
    // The plain value is an index into the list of choices.
    choice,
    linear,        // linear range with a step
    ratio,         // continuous, skewed about a centre
    milliseconds,  // continuous, skewed about a centre
    // Equal travel multiplies the frequency by an equal factor, rounded to whole hertz.
    logFrequency,
    // Travel is reversed: position 0 gives the maximum and position 1 the minimum.
    q,
    // Plain 0 means off. Travel 0 is off and 0.05 is the lowest frequency.
    optionalHighpass,
    // Plain 0 means off here too, but it sits at the top: travel 0.95 is the highest frequency and
    // 1.0 is off.
    optionalLowpass,
    // Skewed about a centre like the times, but its text shows percent of travel and not the plain
    // value.
    drive
};

// One row of the table, in plain units and not normalised ones. The choices member only refers to
// its array: copying an initializer_list shares the elements. The rows of `layout` have static
// storage, which keeps those arrays alive for the copies handed to the parameterised tests; a row
// built as a temporary would leave its copies dangling.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum;       // lowest active value (for the optional filters: the lowest frequency)
    // For a choice this is the last index, such as 2 for three entries.
    float maximum;
    float step;          // linear kinds only
    float centre;        // skewed kinds only: the value at the middle of the travel
    // The exponent that puts the centre at half travel: log(0.5) / log((centre - minimum) /
    // (maximum - minimum)). For gate.holdMs that is log(0.5) / log(50 / 500), about 0.30103.
    float skew;          // skewed kinds only
    // The plain value a fresh tree starts with. For an optional filter 0 is off, and for a choice
    // it is an index, so 2 in comp.mode is VCA.
    float defaultValue;
    // The unit reported apart from the value. sat.driveDb has a percent sign although its plain
    // values run from 0 to 24, because its text is a percentage.
    const char* label;
    int versionHint;
    // Empty unless the kind is choice. Order counts, since a stored index refers to a position in
    // this list.
    std::initializer_list<const char*> choices;
};

// clang-format off
const ExpectedParameter layout[] =
{
    { "global.bypass",           "Global Bypass",        Kind::boolean,          0,     1,     0,    0,    0,           0,     "",   1, {} },
    { "input.polarityInvert",    "Polarity Invert",      Kind::boolean,          0,     1,     0,    0,    0,           0,     "",   2, {} },
    { "input.hpfHz",             "Input HPF",            Kind::optionalHighpass, 20,    400,   0,    0,    0,           0,     "Hz", 2, {} },
    { "input.lpfHz",             "Input LPF",            Kind::optionalLowpass,  3000,  20000, 0,    0,    0,           0,     "Hz", 2, {} },
    { "input.filterSlope",       "Filter Slope",         Kind::choice,           0,     1,     0,    0,    0,           0,     "",   2, { "-12dB/oct", "-18dB/oct" } },
    { "input.trimDb",            "Input Trim",           Kind::linear,           -24,   24,    0.1f, 0,    0,           0,     "dB", 1, {} },
    { "output.trimDb",           "Output Trim",          Kind::linear,           -24,   24,    0.1f, 0,    0,           0,     "dB", 1, {} },
    { "gate.bypass",             "Gate Bypass",          Kind::boolean,          0,     1,     0,    0,    0,           1,     "",   1, {} },
    { "gate.mode",               "Gate Mode",            Kind::choice,           0,     1,     0,    0,    0,           0,     "",   1, { "EXPAND", "GATE" } },
    { "gate.thresholdDb",        "Gate Threshold",       Kind::linear,           -80,   0,     0.1f, 0,    0,           -40,   "dB", 1, {} },
    { "gate.rangeDb",            "Gate Range",           Kind::linear,           0,     80,    0.1f, 0,    0,           24,    "dB", 1, {} },
    { "gate.attackMs",           "Gate Attack",          Kind::milliseconds,     0.01f, 100,   0,    1,    0.150190488f, 1,    "ms", 1, {} },
    { "gate.holdMs",             "Gate Hold",            Kind::milliseconds,     0,     500,   0,    50,   0.30102998f, 50,    "ms", 1, {} },
    { "gate.releaseMs",          "Gate Release",         Kind::milliseconds,     5,     1000,  0,    150,  0.359887838f, 150,  "ms", 1, {} },
    { "gate.scHpfHz",            "Gate SC HPF",          Kind::optionalHighpass, 20,    1000,  0,    0,    0,           0,     "Hz", 1, {} },
    { "gate.scLpfHz",            "Gate SC LPF",          Kind::optionalLowpass,  1000,  20000, 0,    0,    0,           0,     "Hz", 2, {} },
    { "eq.bypass",               "EQ Bypass",            Kind::boolean,          0,     1,     0,    0,    0,           0,     "",   1, {} },
    { "eq.foundation.amountDb",  "Foundation Amount",    Kind::linear,           -12,   12,    0.05f, 0,   0,           0,     "dB", 1, {} },
    { "eq.foundation.frequency", "Foundation Frequency", Kind::logFrequency,     30,    450,   0,    0,    0,           70,    "Hz", 1, {} },
    { "eq.body.amountDb",        "Body Amount",          Kind::linear,           -12,   12,    0.05f, 0,   0,           0,     "dB", 1, {} },
    { "eq.body.frequency",       "Body Frequency",       Kind::logFrequency,     200,   2500,  0,    0,    0,           470,   "Hz", 1, {} },
    { "eq.body.q",               "Body Q",               Kind::q,                0.3f,  5,     0,    0,    0,           0.71f, "",   2, {} },
    { "eq.focus.amountDb",       "Focus Amount",         Kind::linear,           -12,   12,    0.05f, 0,   0,           0,     "dB", 1, {} },
    { "eq.focus.frequency",      "Focus Frequency",      Kind::logFrequency,     600,   7000,  0,    0,    0,           2700,  "Hz", 1, {} },
    { "eq.focus.q",              "Focus Q",              Kind::q,                0.3f,  5,     0,    0,    0,           0.71f, "",   2, {} },
    { "eq.air.amountDb",         "Air Amount",           Kind::linear,           -12,   12,    0.05f, 0,   0,           0,     "dB", 1, {} },
    { "eq.air.frequency",        "Air Frequency",        Kind::logFrequency,     2000,  18000, 0,    0,    0,           10000, "Hz", 1, {} },
    { "comp.bypass",             "Compressor Bypass",    Kind::boolean,          0,     1,     0,    0,    0,           0,     "",   1, {} },
    { "comp.mode",               "Compressor Mode",      Kind::choice,           0,     2,     0,    0,    0,           2,     "",   1, { "FET", "TUBE", "VCA" } },
    { "comp.thresholdDb",        "Compressor Threshold", Kind::linear,           -60,   0,     0.1f, 0,    0,           -10,   "dB", 1, {} },
    { "comp.makeupDb",           "Compressor Makeup",    Kind::linear,           -12,   18,    0.1f, 0,    0,           0,     "dB", 1, {} },
    { "comp.mix",                "Compressor Mix",       Kind::linear,           0,     100,   0.1f, 0,    0,           100,   "%",  1, {} },
    { "comp.scHpfHz",            "Compressor SC HPF",    Kind::optionalHighpass, 20,    400,   0,    0,    0,           0,     "Hz", 1, {} },
    { "comp.scGainDb",           "Sidechain Gain",       Kind::linear,           -20,   20,    0.1f, 0,    0,           0,     "dB", 2, {} },
    { "comp.vca.autoRelease",    "VCA Auto Release",     Kind::boolean,          0,     1,     0,    0,    0,           0,     "",   2, {} },
    { "comp.externalSc",         "External Sidechain",   Kind::boolean,          0,     1,     0,    0,    0,           0,     "",   1, {} },
    { "comp.keyListen",          "Key Listen",           Kind::boolean,          0,     1,     0,    0,    0,           0,     "",   1, {} },
    { "comp.fet.ratio",          "FET Ratio",            Kind::ratio,            1,     20,    0,    4,    0.375521272f, 4,    ":1", 1, {} },
    { "comp.fet.attackMs",       "FET Attack",           Kind::milliseconds,     0.02f, 0.8f,  0,    0.2f, 0.472706586f, 0.2f, "ms", 1, {} },
    { "comp.fet.releaseMs",      "FET Release",          Kind::milliseconds,     50,    1100,  0,    250,  0.418004751f, 250,  "ms", 1, {} },
    { "comp.tube.ratio",         "TUBE Ratio",           Kind::ratio,            1,     20,    0,    4,    0.375521272f, 3,    ":1", 1, {} },
    { "comp.tube.attackMs",      "TUBE Attack",          Kind::milliseconds,     0.5f,  80,    0,    10,   0.326269031f, 10,   "ms", 1, {} },
    { "comp.tube.releaseMs",     "TUBE Release",         Kind::milliseconds,     80,    2000,  0,    350,  0.35334754f, 350,   "ms", 1, {} },
    { "comp.vca.ratio",          "VCA Ratio",            Kind::ratio,            1,     20,    0,    4,    0.375521272f, 3,    ":1", 1, {} },
    { "comp.vca.attackMs",       "VCA Attack",           Kind::milliseconds,     0.1f,  100,   0,    18,   0.403140455f, 18,   "ms", 1, {} },
    { "comp.vca.releaseMs",      "VCA Release",          Kind::milliseconds,     20,    1200,  0,    180,  0.346903861f, 180,  "ms", 1, {} },
    { "tone.tiltDb",             "Tone Tilt",            Kind::linear,           -6,    6,     0.05f, 0,   0,           0,     "dB", 2, {} },
    { "sat.driveDb",             "Sat Drive",            Kind::drive,            0,     24,    0,    9,    0.70669508f, 0,     "%",  2, {} },
    { "sat.character",           "Sat Character",        Kind::linear,           0,     100,   0.5f, 0,    0,           35,    "%",  2, {} },
    { "comp.preEq",              "Comp Pre EQ",          Kind::boolean,          0,     1,     0,    0,    0,           1,     "",   2, {} },
    { "eq.mode",                 "EQ Mode",              Kind::choice,           0,     2,     0,    0,    0,           0,     "",   2, { "NOBLE", "CONSOLE", "PURE" } },
};
// clang-format on

std::vector<ExpectedParameter> parametersOfKinds (std::initializer_list<Kind> kinds)
{
    // Copies the matching rows in table order, so the smaller suites take their numbers from
    // `layout` and a changed row reaches them without a second edit.
    std::vector<ExpectedParameter> selected;

    for (const auto& expected : layout)
        if (std::find (kinds.begin(), kinds.end(), expected.kind) != kinds.end())
            selected.push_back (expected);

    return selected;
}

// Marks the two kinds whose range holds 0 as an extra value below the lowest frequency, which
// RangeEnds needs when it checks the range start.
bool isOptionalFilter (Kind kind)
{
    return kind == Kind::optionalHighpass || kind == Kind::optionalLowpass;
}

// Scales the tolerance with the expected size, but not below the tolerance itself. With 1.0e-6,
// 20000 Hz may be off by 0.02 Hz, while an expected 0 may still be off by 1.0e-6; a purely
// relative bound would shrink to nothing there.
void expectRelativelyNear (float expected, float actual, float relativeTolerance)
{
    EXPECT_NEAR (expected, actual, relativeTolerance * std::max (1.0f, std::abs (expected)));
}

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ExpectedParameter. Failures then show the parameter id instead of the bytes of the struct.
void PrintTo (const ExpectedParameter& expected, std::ostream* os)
{
    *os << expected.id;
}

// GoogleTest makes a new fixture object for each test and row, so a value set on one host can't
// carry over to another case.
class ParameterLayoutTest : public ::testing::TestWithParam<ExpectedParameter>
{
protected:
    slvx4820::test::ParameterTreeHost host;
};

// Pins the position of each parameter, as hosts can address parameters by index. A row inserted in
// the middle shifts the ones after it.
TEST (ParameterLayout, HostOrderIsTheTableOrder)
{
    slvx4820::test::ParameterTreeHost host;
    const auto& parameters = host.getParameters();

    // Has to end the test on a mismatch, because the loop uses the host's count to index `layout`.
    ASSERT_EQ (parameters.size(), static_cast<int> (std::size (layout)));

    for (int i = 0; i < parameters.size(); ++i)
    {
        // The id belongs to the WithID subclass, so the base pointer is cast, and a null result
        // ends the test before it is used.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr) << "parameter " << i;
        EXPECT_EQ (withId->getParameterID(), juce::String (layout[i].id)) << "parameter " << i;
        EXPECT_EQ (parameters[i]->getParameterIndex(), i);
    }
}

// These ids must stay out of the tree. The reader tests count on it too: they look up two of them
// to see the fallback for an id that isn't there.
TEST (ParameterLayout, EditorOnlyIdsAreNotParameters)
{
    slvx4820::test::ParameterTreeHost host;

    for (auto* id : { "comp.shared.ratio", "comp.shared.attackMs", "comp.shared.releaseMs" })
        EXPECT_EQ (host.apvts.getParameter (id), nullptr) << id;
}

TEST (ParameterLayout, TreeStartsAtTheDefaults)
{
    slvx4820::test::ParameterTreeHost host;
    const auto state = host.apvts.copyState();

    // The root type is part of the copied tree, so renaming it would change what a saved state
    // looks like.
    EXPECT_EQ (state.getType().toString(), "PARAMETERS");

    for (const auto& expected : layout)
    {
        // The raw value is the plain one, so it compares directly with the table and needs no
        // conversion.
        auto* raw = host.apvts.getRawParameterValue (expected.id);
        ASSERT_NE (raw, nullptr) << expected.id;
        expectRelativelyNear (expected.defaultValue, raw->load(), 1.0e-5f);
    }
}

TEST_P (ParameterLayoutTest, IdentityAndLabel)
{
    const auto& expected = GetParam();
    auto* parameter = host.apvts.getParameter (expected.id);
    ASSERT_NE (parameter, nullptr);

    EXPECT_EQ (parameter->getName (1024), juce::String (expected.name));
    EXPECT_EQ (parameter->getLabel(), juce::String (expected.label));
    EXPECT_EQ (parameter->getVersionHint(), expected.versionHint);
    // The default comes back normalised and is converted first. For input.lpfHz, off sits at
    // travel 1.0 and must convert back to 0.
    expectRelativelyNear (expected.defaultValue, parameter->convertFrom0to1 (parameter->getDefaultValue()), 1.0e-5f);
}

TEST_P (ParameterLayoutTest, ClassAndSteps)
{
    const auto& expected = GetParam();
    auto* parameter = host.apvts.getParameter (expected.id);
    ASSERT_NE (parameter, nullptr);

    // JUCE's step count for a parameter that doesn't set its own, used below as the sign of a
    // continuous one.
    const auto continuousSteps = juce::AudioProcessor::getDefaultNumParameterSteps();

    switch (expected.kind)
    {
        case Kind::boolean:
            // A float underneath, so a host may store any value, but it reports two steps.
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
            EXPECT_EQ (parameter->getNumSteps(), 2);
            EXPECT_TRUE (parameter->isDiscrete());
            EXPECT_TRUE (parameter->isBoolean());
            // Without an interval a value such as 0.49 is kept and not snapped to 0 or 1; the two
            // steps are reported apart from the range.
            EXPECT_EQ (parameter->getNormalisableRange().interval, 0.0f);
            break;

        case Kind::choice:
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
            ASSERT_NE (choice, nullptr);
            // Compares spelling and order together, since swapping two entries would give a stored
            // index another meaning.
            EXPECT_EQ (choice->choices, juce::StringArray (expected.choices));
            EXPECT_EQ (parameter->getNumSteps(), static_cast<int> (expected.choices.size()));
            EXPECT_TRUE (parameter->isDiscrete());
            EXPECT_FALSE (parameter->isBoolean());
            break;
        }

        case Kind::linear:
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
            EXPECT_EQ (parameter->getNormalisableRange().interval, expected.step);
            // A skew of 1 leaves travel proportional to the value.
            EXPECT_EQ (parameter->getNormalisableRange().skew, 1.0f);
            // Values snap to the step, for example 0.1 or 0.05, yet the host still sees a
            // parameter that isn't discrete.
            EXPECT_FALSE (parameter->isDiscrete());
            EXPECT_FALSE (parameter->isBoolean());
            break;

        case Kind::ratio:
        case Kind::milliseconds:
        case Kind::logFrequency:
        case Kind::q:
        case Kind::optionalHighpass:
        case Kind::optionalLowpass:
        case Kind::drive:
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
            // Even the log frequencies, which round to whole hertz, report an interval of 0, so
            // that rounding can't be read from the range's interval.
            EXPECT_EQ (parameter->getNormalisableRange().interval, 0.0f);
            EXPECT_EQ (parameter->getNumSteps(), continuousSteps);
            EXPECT_FALSE (parameter->isDiscrete());
            EXPECT_FALSE (parameter->isBoolean());
            break;
    }
}

TEST_P (ParameterLayoutTest, RangeEnds)
{
    const auto& expected = GetParam();
    auto* parameter = host.apvts.getParameter (expected.id);
    ASSERT_NE (parameter, nullptr);
    const auto& range = parameter->getNormalisableRange();

    // The optional filters store 0 for "off", so their range starts at 0.
    EXPECT_EQ (range.start, isOptionalFilter (expected.kind) ? 0.0f : expected.minimum);
    EXPECT_EQ (range.end, expected.maximum);

    // The travel is checked apart from range.start and range.end, because the low-pass filters and
    // q don't run from one to the other as the travel rises.
    switch (expected.kind)
    {
        case Kind::optionalHighpass:
            // Off is compared exactly: 0 is the marker itself and not a frequency close to 0.
            EXPECT_EQ (parameter->convertFrom0to1 (0.0f), 0.0f);
            // The bottom of the travel is kept for off, so input.hpfHz reaches its 20 Hz at 0.05.
            expectRelativelyNear (expected.minimum, parameter->convertFrom0to1 (0.05f), 1.0e-6f);
            expectRelativelyNear (expected.maximum, parameter->convertFrom0to1 (1.0f), 1.0e-6f);
            break;

        case Kind::optionalLowpass:
            expectRelativelyNear (expected.minimum, parameter->convertFrom0to1 (0.0f), 1.0e-6f);
            // The active span ends at 0.95. input.lpfHz is at 20000 Hz there and drops to a plain
            // 0 at the very end.
            expectRelativelyNear (expected.maximum, parameter->convertFrom0to1 (0.95f), 1.0e-6f);
            EXPECT_EQ (parameter->convertFrom0to1 (1.0f), 0.0f);
            break;

        case Kind::q:
            // The knob runs from the narrowest bell down to the widest.
            expectRelativelyNear (expected.maximum, parameter->convertFrom0to1 (0.0f), 1.0e-6f);
            expectRelativelyNear (expected.minimum, parameter->convertFrom0to1 (1.0f), 1.0e-6f);
            break;

        default:
            expectRelativelyNear (expected.minimum, parameter->convertFrom0to1 (0.0f), 1.0e-6f);
            expectRelativelyNear (expected.maximum, parameter->convertFrom0to1 (1.0f), 1.0e-6f);
            break;
    }
}

// Adds no members, but the separate suite is needed: TEST_P cases belong to the suite they name,
// so the tests of ParameterLayoutTest don't run again here and this suite gets only the skewed
// rows.
class SkewedRangeTest : public ParameterLayoutTest
{
};

TEST_P (SkewedRangeTest, CentreSitsAtMidTravel)
{
    const auto& expected = GetParam();
    auto* parameter = host.apvts.getParameter (expected.id);
    ASSERT_NE (parameter, nullptr);
    const auto& range = parameter->getNormalisableRange();

    // Half travel gives minimum + (maximum - minimum) * 0.5^(1 / skew), which for gate.holdMs is
    // 500 * 0.1 = 50. The default can't be used for this check: comp.tube.ratio has centre 4 but
    // default 3.
    expectRelativelyNear (expected.centre, parameter->convertFrom0to1 (0.5f), 1.0e-5f);
    EXPECT_NEAR (parameter->convertTo0to1 (expected.centre), 0.5f, 1.0e-6f);
    EXPECT_NEAR (range.skew, expected.skew, 1.0e-6f);
    // A symmetric skew would bend both halves about the middle of the range, and the skew column
    // would no longer follow from the centre.
    EXPECT_FALSE (range.symmetricSkew);
}

// A suite of its own for the same reason as SkewedRangeTest, fed with the log-frequency rows.
class LogFrequencyTest : public ParameterLayoutTest
{
};

TEST_P (LogFrequencyTest, EqualTravelIsAnEqualFrequencyRatio)
{
    const auto& expected = GetParam();
    auto* parameter = host.apvts.getParameter (expected.id);
    ASSERT_NE (parameter, nullptr);

    // Equal knob travel is an equal frequency ratio; values snap to whole hertz.
    const auto geometricCentre = std::round (std::sqrt (expected.minimum * expected.maximum));
    // For 30 to 450 Hz the geometric mean is sqrt(13500), about 116.19, so half travel must give
    // exactly 116.
    EXPECT_EQ (parameter->convertFrom0to1 (0.5f), geometricCentre);

    const auto quarter = parameter->convertFrom0to1 (0.25f);
    const auto threeQuarters = parameter->convertFrom0to1 (0.75f);
    // Rounding to whole hertz keeps the two ratios from matching exactly, hence the wide
    // tolerance. For 30 to 450 Hz the quarter points are 59 and 229, which gives 229 / 116 = 1.974
    // against 116 / 59 = 1.966.
    EXPECT_NEAR (threeQuarters / geometricCentre, geometricCentre / quarter, 0.01f);
}

// GoogleTest takes letters, digits and underscores in these names, so gate.attackMs becomes
// gate_attackMs. The names must also be unique, so two ids may not differ only by a dot against an
// underscore.
std::string parameterName (const ::testing::TestParamInfo<ExpectedParameter>& info)
{
    return juce::String (info.param.id).replaceCharacter ('.', '_').toStdString();
}

INSTANTIATE_TEST_SUITE_P (AllParameters, ParameterLayoutTest, ::testing::ValuesIn (layout), parameterName);
// Only these three kinds fill the centre and skew columns; other rows hold 0 there and would fail
// the test.
INSTANTIATE_TEST_SUITE_P (AllSkewed, SkewedRangeTest,
                          ::testing::ValuesIn (parametersOfKinds ({ Kind::ratio, Kind::milliseconds, Kind::drive })),
                          parameterName);
INSTANTIATE_TEST_SUITE_P (AllLogFrequencies, LogFrequencyTest,
                          ::testing::ValuesIn (parametersOfKinds ({ Kind::logFrequency })), parameterName);

// The second member of insert's result is false for an id already in the set, so the failure names
// the later row of a duplicate pair.
TEST (ParameterLayout, ParameterIdsAreUnique)
{
    std::set<std::string> ids;

    for (const auto& expected : layout)
        EXPECT_TRUE (ids.insert (expected.id).second) << expected.id;
}

} // namespace
