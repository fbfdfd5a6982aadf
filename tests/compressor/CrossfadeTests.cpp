#include "RackTestSupport.h"

#include <gtest/gtest.h>

using namespace rack_test;

namespace
{

constexpr double rate = 48000.0;
constexpr int fadeLength = 960; // 20 ms at 48 kHz

struct CrossfadeCase
{
    Mode from, to;
};

void PrintTo (const CrossfadeCase& c, std::ostream* os)
{
    *os << modeName (c.from) << " to " << modeName (c.to);
}

/** Loud programme that keeps all three detectors busy. */
Audio programme (int length)
{
    const auto carrier = noise (2, length, 1.0f, 21);
    return makeAudio (2, length,
                      [&] (int c, int i)
                      {
                          const auto envelope = 0.5 + 0.5 * std::sin (2.0 * pi * 2.0 * i / rate);
                          return carrier[(size_t) c][(size_t) i] * dbToGain (-30.0 + 28.0 * envelope);
                      });
}

Rack::Parameters busyParameters (Mode mode)
{
    auto p = neutralParameters (mode);
    p.thresholdDb = -35.0f;
    p.makeupDb = 3.0f;
    return p;
}

class Crossfade : public ::testing::TestWithParam<CrossfadeCase>
{
};

} // namespace

// All three detectors run whatever the character, so during the 20 ms the mixed reduction is the
// smoothstep-weighted sum of what each character alone reports.
TEST_P (Crossfade, MeteredReductionIsTheWeightedSumDuringTheFade)
{
    const auto& c = GetParam();
    constexpr int switchAt = 4000, length = switchAt + fadeLength + 200;
    const auto input = programme (length);

    Rack from, to, switching;

    for (auto* rack : { &from, &to, &switching })
        rack->prepare (rate, 256, 2);

    const auto fromMeter = renderMeter (from, input, busyParameters (c.from));
    const auto toMeter = renderMeter (to, input, busyParameters (c.to));
    const auto meter = renderMeter (switching, input, busyParameters (c.from), nullptr,
                                    [&] (int start, Rack::Parameters& q)
                                    {
                                        if (start == switchAt)
                                            q.mode = c.to;
                                    });

    for (int i = 0; i < length; ++i)
    {
        const auto t = std::clamp (static_cast<double> (i - switchAt) / fadeLength, 0.0, 1.0);
        const auto w = (3.0 - 2.0 * t) * t * t;
        const auto expected = fromMeter[(size_t) i] * (1.0 - w) + toMeter[(size_t) i] * w;
        ASSERT_NEAR (meter[(size_t) i], expected, 1.0e-4 + 1.0e-5 * expected) << "sample " << i;
    }

    EXPECT_NE (fromMeter[switchAt + fadeLength / 2], toMeter[switchAt + fadeLength / 2])
        << "the characters must differ";
}

// Once the fade is over, the rack sounds like one that was in the new character all along. The
// VCA path keeps no state of its own, so it matches exactly; FET and TUBE restart their gain
// elements from clear state and match once their filters have forgotten the difference.
TEST_P (Crossfade, AfterTheFadeTheOutputEqualsARackInTheNewMode)
{
    const auto& c = GetParam();
    constexpr int switchAt = 4096, settle = 24000, length = switchAt + settle + 4096;
    const auto input = programme (length);

    Rack fresh, switching;
    fresh.prepare (rate, 512, 2);
    switching.prepare (rate, 512, 2);

    const auto expected = render (fresh, input, busyParameters (c.to), 512);
    const auto output = render (switching, input, busyParameters (c.from), 512, nullptr,
                                [&] (int start, Rack::Parameters& q)
                                {
                                    if (start == switchAt)
                                        q.mode = c.to;
                                });

    const auto firstEqual = c.to == Mode::VCA ? switchAt + fadeLength : switchAt + settle;
    const auto tolerance = c.to == Mode::VCA ? 0.0f : 1.0e-4f;

    for (size_t ch = 0; ch < 2; ++ch)
        for (int i = firstEqual; i < length; ++i)
            ASSERT_NEAR (output[ch][(size_t) i], expected[ch][(size_t) i], tolerance)
                << "channel " << ch << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (
    CharacterPairs, Crossfade,
    ::testing::Values (CrossfadeCase { Mode::FET, Mode::VCA }, CrossfadeCase { Mode::VCA, Mode::FET },
                       CrossfadeCase { Mode::TUBE, Mode::VCA }, CrossfadeCase { Mode::VCA, Mode::TUBE },
                       CrossfadeCase { Mode::FET, Mode::TUBE }, CrossfadeCase { Mode::TUBE, Mode::FET }));

//==============================================================================
// A new character during a running fade starts from the present mixture, without a jump: the
// reduction moves on from where the interrupted fade had got to.
TEST (Crossfade, ChangeDuringAFadeStartsFromThePresentMixture)
{
    constexpr int firstSwitch = 4000, secondSwitch = firstSwitch + fadeLength / 2,
                  length = secondSwitch + 2 * fadeLength;
    const auto input = programme (length);

    Rack fet, tube, vca, switching;

    for (auto* rack : { &fet, &tube, &vca, &switching })
        rack->prepare (rate, 256, 2);

    const auto fetMeter = renderMeter (fet, input, busyParameters (Mode::FET));
    const auto tubeMeter = renderMeter (tube, input, busyParameters (Mode::TUBE));
    const auto vcaMeter = renderMeter (vca, input, busyParameters (Mode::VCA));
    const auto meter = renderMeter (switching, input, busyParameters (Mode::FET), nullptr,
                                    [&] (int start, Rack::Parameters& q)
                                    {
                                        if (start == firstSwitch)
                                            q.mode = Mode::TUBE;
                                        if (start == secondSwitch)
                                            q.mode = Mode::VCA;
                                    });

    const auto smooth = [] (double t)
    {
        t = std::clamp (t, 0.0, 1.0);
        return (3.0 - 2.0 * t) * t * t;
    };
    // The first fade had given its last sample the weights of step fadeLength / 2 - 1.
    const auto half = smooth ((fadeLength / 2 - 1.0) / fadeLength);

    for (int i = secondSwitch; i < length; ++i)
    {
        const auto w = smooth (static_cast<double> (i - secondSwitch) / fadeLength);
        const auto wFet = (1.0 - half) * (1.0 - w);
        const auto wTube = half * (1.0 - w);
        const auto expected = fetMeter[(size_t) i] * wFet + tubeMeter[(size_t) i] * wTube + vcaMeter[(size_t) i] * w;
        ASSERT_NEAR (meter[(size_t) i], expected, 1.0e-4 + 1.0e-5 * expected) << "sample " << i;
    }
}
