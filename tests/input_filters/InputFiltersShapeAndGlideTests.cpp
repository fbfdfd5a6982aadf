// The 18 dB/oct shape against the analytic third-order Butterworth response, and the audio path
// against a literal sample-by-sample model of the glides (wet amounts, slope morph, exponential
// frequency sweeps in control blocks of 32 samples).

#include "FilterMeasurement.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using slvx4820::dsp::InputFilters;
using selvane::test::FilterSettings;

namespace
{

/** Squared magnitude of the analog third-order Butterworth prototype at x = f / corner. */
double butterworthThirdOrderDb (double x, bool highPass)
{
    // The power of a third-order Butterworth low-pass is 1 / (1 + x^6), returned here in decibels:
    // x = 1 gives -3.01 dB and x = 2 gives -18.13 dB. x must be above zero, or the high-pass form
    // takes the logarithm of 0.
    const auto x6 = std::pow (x, 6.0);
    return 10.0 * std::log10 (highPass ? x6 / (1.0 + x6) : 1.0 / (1.0 + x6));
}

struct ShapeCase
{
    double sampleRate;
    bool highPass;
    float cornerHz;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ShapeCase.
void PrintTo (const ShapeCase& c, std::ostream* os)
{
    *os << (c.highPass ? "high-pass " : "low-pass ") << c.cornerHz << " Hz at " << c.sampleRate << " Hz";
}

class EighteenDbShape : public ::testing::TestWithParam<ShapeCase>
{
};

} // namespace

// Where the corner lies far below Nyquist the discrete filter must follow the analog prototype
// closely over two octaves either side: -3 dB at the corner, about -18 dB an octave out, and the
// flat passband edge of a maximally flat response. A different Q or a first-order section at
// another frequency moves these points by tenths of a decibel.
TEST_P (EighteenDbShape, FollowsTheThirdOrderButterworthAroundTheCorner)
{
    const auto& c = GetParam();
    const FilterSettings settings { c.highPass ? c.cornerHz : 0.0f, c.highPass ? 0.0f : c.cornerHz, true };

    InputFilters filters;
    slvx4820::dsp::prepareInputFilters (filters, c.sampleRate, 1);
    const auto impulse = selvane::test::impulseResponse (filters, settings, (size_t) (0.4 * c.sampleRate));

    for (const auto ratio : { 0.25, 0.5, 0.7071, 0.85, 1.0, 1.18, 1.4142, 2.0, 4.0 })
    {
        const auto hz = c.cornerHz * ratio;
        const auto expected = butterworthThirdOrderDb (ratio, c.highPass);
        // The allowance grows with depth: about 0.045 dB at the corner, about 0.21 dB two octaves
        // into the stop band, where the expected value is -36.1 dB.
        const auto tolerance = 0.03 + 0.005 * std::abs (expected);
        EXPECT_NEAR (selvane::test::magnitudeDb (impulse, hz, c.sampleRate), expected, tolerance) << "audio at " << hz << " Hz";
        EXPECT_NEAR (InputFilters::evaluateResponseDb (settings.hpfHz, settings.lpfHz, true, c.sampleRate, (float) hz), expected, tolerance)
            << "curve at " << hz << " Hz";
    }
}

// The low-pass cases use 384 kHz so that even 4.0 * 6000 = 24000 Hz stays at an eighth of the
// Nyquist frequency.
INSTANTIATE_TEST_SUITE_P (Corners, EighteenDbShape,
                          ::testing::Values (ShapeCase { 48000.0, true, 40.0f }, ShapeCase { 44100.0, true, 20.0f },
                                             ShapeCase { 192000.0, true, 100.0f }, ShapeCase { 384000.0, true, 200.0f },
                                             ShapeCase { 384000.0, false, 3000.0f },
                                             ShapeCase { 384000.0, false, 6000.0f }));

//==============================================================================
namespace
{

/** The input filters' runtime written out sample by sample, one statement per rule. */
class ReferenceInputFilters
{
public:
    explicit ReferenceInputFilters (double rate) : fs (rate)
    {
        // Mix ramps take 10 ms and frequency ramps 20 ms, counted in whole samples: 480 and 960 at
        // 48 kHz.
        for (auto* r : { &hpfMix, &lpfMix, &slopeMix })
            r->length = (int) std::floor (0.01 * fs);
        for (auto* r : { &hpfLogHz, &lpfLogHz })
            r->length = (int) std::floor (0.02 * fs);
        // Frequencies are ramped as logarithms, so equal steps are equal ratios. These starting
        // values keep both corners usable for design() even if a side is never switched on.
        hpfLogHz.current = hpfLogHz.target = std::log (80.0f);
        lpfLogHz.current = lpfLogHz.target = std::log (8000.0f);
    }

    void setParameters (float hpfHz, float lpfHz, bool slope18)
    {
        const auto hpOn = std::isfinite (hpfHz) && hpfHz > 0.0f, lpOn = std::isfinite (lpfHz) && lpfHz > 0.0f;
        hpfEnabled = hpOn;
        lpfEnabled = lpOn;
        hpfMix.setTarget (hpOn ? 1.0f : 0.0f);
        lpfMix.setTarget (lpOn ? 1.0f : 0.0f);
        slopeMix.setTarget (slope18 ? 1.0f : 0.0f);
        // An off side keeps its last corner, so it fades out in place instead of sweeping towards
        // 0 Hz.
        if (hpOn)
            hpfLogHz.setTarget (std::log (std::clamp (hpfHz, 20.0f, 400.0f)));
        if (lpOn)
            lpfLogHz.setTarget (std::log (std::clamp (lpfHz, 3000.0f, 20000.0f)));
        // Until the first process() call new settings apply at once, which also cancels the ramps
        // the calls above have just started.
        if (! started)
            for (auto* r : { &hpfMix, &lpfMix, &slopeMix, &hpfLogHz, &lpfLogHz })
                r->current = r->target, r->remaining = 0;
    }

    void process (float* x, int n)
    {
        // Set even when the block turns out idle: a filter switched on after silent blocks glides
        // in rather than jumping.
        started = true;

        // Both sides being off is not enough; their fades must have reached zero too. The samples
        // are then left untouched and no ramp advances, so a slope change made while idle waits
        // for the next active block.
        if (! hpfEnabled && ! lpfEnabled && hpfMix.remaining == 0 && lpfMix.remaining == 0 && hpfMix.current <= 0.0f
            && lpfMix.current <= 0.0f)
        {
            idle = true;
            return;
        }

        if (idle)
        {
            // On waking, old filter memory would leak sound from before the pause. The reset also
            // clears the coefficients, and the negative last values force design() to compute them
            // again.
            hp = Section {}, lp = Section {};
            hpMemory = lpMemory = 0.0;
            lastHp = lastLp = lastQ = -1.0f;
            idle = false;
        }

        // Control blocks are counted from the start of each call: 100 samples split into 32, 32,
        // 32 and 4, and 77 into 32, 32 and 13.
        for (int start = 0; start < n; start += 32)
        {
            const auto length = std::min (32, n - start);
            // Advancing comes before the design, so a whole control block uses the values its
            // ramps reach at its end.
            for (auto* r : { &hpfMix, &lpfMix, &slopeMix, &hpfLogHz, &lpfLogHz })
                r->advance (length);

            // Q moves from 0.7071 (second-order Butterworth) to 1.0, the Q of the second-order
            // section in a third-order Butterworth; halfway it is about 0.854.
            const auto q = 0.70710677f + 0.29289323f * slopeMix.current;
            design (std::exp (hpfLogHz.current), std::exp (lpfLogHz.current), q);
            const auto m = slopeMix.current, h = hpfMix.current, l = lpfMix.current;

            for (int i = start; i < start + length; ++i)
            {
                const auto in = (double) x[i];
                const auto e = hp.run (in);
                // hpMemory is a first-order low-pass of e, so subtracting it from e leaves a
                // first-order high-pass.
                hpMemory += (e - hpMemory) * hpOnePole;
                // m = 0 keeps the second-order output and m = 1 adds the first-order section; h =
                // 0 returns the input unchanged.
                const auto a = in + h * (e - m * hpMemory - in);
                const auto y2 = lp.run (a);
                lpMemory += (y2 - lpMemory) * lpOnePole;
                // The same blend for the low-pass, fed with the high-pass result: at m = 1 the wet
                // signal is lpMemory, at l = 0 the output is a.
                x[i] = (float) (a + l * (y2 + m * (lpMemory - y2) - a));
            }
        }
    }

private:
    struct Ramp
    {
        float current = 0, target = 0, step = 0;
        int remaining = 0, length = 0;

        void setTarget (float value)
        {
            // Compared with the target, not the current value: settings arrive again before each
            // block, and a repeated one must not restart its glide.
            if (std::abs (value - target) <= std::max (std::abs (value), std::abs (target)) * 1.1920929e-7f)
                return;
            target = value;
            remaining = length;
            // A new target during a glide starts a full-length ramp from wherever the value is
            // now. length must not be zero.
            step = (value - current) / (float) length;
        }

        void advance (int samples)
        {
            // The last step assigns the target, so accumulated rounding cannot leave the ramp
            // beside it.
            if (remaining - samples > 0)
                current += step * (float) samples, remaining -= samples;
            else
                current = target, remaining = 0;
        }
    };

    struct Section
    {
        // The defaults pass the signal through unchanged.
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;

        double run (double x)
        {
            // The order matters: y needs the old s1, and the new s1 needs the old s2.
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    /** Cookbook second-order sections at both corners with one Q, plus the first-order low-passes. */
    void design (float hpHz, float lpHz, float q)
    {
        // Frequencies may drift by 0.2 % (0.8 Hz at 400 Hz) before a redesign. The last values
        // change just on a redesign, so small moves add up until they exceed this.
        const auto close = lastHp > 0 && std::abs (hpHz - lastHp) <= 0.002f * lastHp && lastLp > 0
                           && std::abs (lpHz - lastLp) <= 0.002f * lastLp && std::abs (q - lastQ) < 0.002f;
        // The wet mixes are left out because no coefficient depends on them.
        const auto settled = hpfLogHz.remaining == 0 && lpfLogHz.remaining == 0 && slopeMix.remaining == 0;

        // Small moves keep the design, except that a finished glide lands exactly on the setting.
        if (close && (! settled || (hpHz == lastHp && lpHz == lastLp && q == lastQ)))
            return;

        // Writes the coefficients but not s1 and s2, so the section keeps its memory through a
        // sweep. Returns the coefficient of the first-order low-pass at the same corner.
        const auto side = [&] (Section& s, float hz, bool highPass)
        {
            const auto w = 2.0 * M_PI * std::min ((double) hz, 0.49 * fs) / fs;
            const auto alpha = std::sin (w) / (2.0 * q), cw = std::cos (w), norm = 1.0 + alpha;
            const auto edge = highPass ? (1.0 + cw) : (1.0 - cw);
            s.b0 = s.b2 = edge / 2.0 / norm;
            s.b1 = (highPass ? -edge : edge) / norm;
            s.a1 = -2.0 * cw / norm;
            s.a2 = (1.0 - alpha) / norm;
            return 1.0 - std::exp (-w);
        };

        hpOnePole = side (hp, hpHz, true);
        lpOnePole = side (lp, lpHz, false);
        lastHp = hpHz, lastLp = lpHz, lastQ = q;
    }

    double fs;
    bool started = false, hpfEnabled = false, lpfEnabled = false, idle = true;
    Ramp hpfMix, lpfMix, slopeMix, hpfLogHz, lpfLogHz;
    Section hp, lp;
    double hpOnePole = 0, lpOnePole = 0, hpMemory = 0, lpMemory = 0;
    // Negative means that no design exists yet.
    float lastHp = -1, lastLp = -1, lastQ = -1;
};

struct Step
{
    // A step takes effect at the first block starting at or after this time.
    double atSeconds;
    FilterSettings settings;
};

struct GlideCase
{
    const char* name;
    double sampleRate;
    int blockSize;
    // Must be in ascending time order, as the test walks the list once.
    std::vector<Step> steps;
};

void PrintTo (const GlideCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.sampleRate << " Hz";
}

class GlideModel : public ::testing::TestWithParam<GlideCase>
{
};

} // namespace

// Every output sample matches the model while frequencies sweep, the slope morphs and the
// filters fade in and out: the glide lengths (10 ms, 20 ms), their exponential course, the
// control block and the morph of Q and of the first-order section are all pinned.
TEST_P (GlideModel, AudioFollowsTheModelThroughEveryGlide)
{
    const auto& c = GetParam();
    InputFilters filters;
    slvx4820::dsp::prepareInputFilters (filters, c.sampleRate, 1);
    ReferenceInputFilters reference (c.sampleRate);

    // The fixed seed repeats the same noise on each run.
    std::mt19937 generator (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const auto length = (size_t) (0.5 * c.sampleRate);
    std::vector<float> input (length);
    for (size_t i = 0; i < length; ++i)
        input[i] = noise (generator) + 0.4f * (float) std::sin (2.0 * M_PI * 230.0 * (double) i / c.sampleRate);

    // Both copies are processed in place; input stays unchanged for the final check.
    auto output = input, expected = input;
    size_t next = 0;
    FilterSettings settings;

    for (size_t start = 0; start < length; start += (size_t) c.blockSize)
    {
        // With blocks of 100 at 48 kHz, the step at 0.12 s (sample 5760) applies from sample 5800.
        while (next < c.steps.size() && (size_t) (c.steps[next].atSeconds * c.sampleRate) <= start)
            settings = c.steps[next++].settings;

        // The last block may be short: 48000 samples in blocks of 77 leave 29.
        const auto count = (int) std::min ((size_t) c.blockSize, length - start);
        float* channel = output.data() + start;
        filters.setParameters (settings.hpfHz, settings.lpfHz, settings.slope18);
        filters.process (&channel, 1, count);
        reference.setParameters (settings.hpfHz, settings.lpfHz, settings.slope18);
        reference.process (expected.data() + start, count);
    }

    // Guards against a match in which neither side filters anything.
    float largestChange = 0.0f;

    for (size_t i = 0; i < length; ++i)
    {
        // ASSERT stops at the first mismatch, since later samples would differ as a consequence.
        ASSERT_NEAR (output[i], expected[i], 1.0e-5f) << "sample " << i;
        largestChange = std::max (largestChange, std::abs (output[i] - input[i]));
    }

    EXPECT_GT (largestChange, 0.1f) << "the sequence must filter audibly";
}

// The 0.115 s step of the last sequence arrives while the 20 ms sweep begun at 0.1 s is still
// running, so it covers retargeting.
INSTANTIATE_TEST_SUITE_P (
    Sequences, GlideModel,
    ::testing::Values (
        GlideCase { "high-pass sweeps and slope changes", 48000.0, 100,
                    { { 0.0, { 30.0f, 0.0f, false } },
                      { 0.05, { 400.0f, 0.0f, false } },
                      { 0.12, { 400.0f, 0.0f, true } },
                      { 0.2, { 25.0f, 0.0f, true } },
                      { 0.3, { 0.0f, 0.0f, true } },
                      { 0.4, { 150.0f, 0.0f, false } } } },
        GlideCase { "low-pass sweeps and fades", 44100.0, 64,
                    { { 0.0, { 0.0f, 0.0f, false } },
                      { 0.03, { 0.0f, 20000.0f, true } },
                      { 0.1, { 0.0f, 3000.0f, true } },
                      { 0.2, { 0.0f, 9000.0f, false } },
                      { 0.3, { 0.0f, 0.0f, false } } } },
        GlideCase { "both sides, odd blocks", 96000.0, 77,
                    { { 0.0, { 80.0f, 8000.0f, true } },
                      { 0.1, { 300.0f, 4000.0f, true } },
                      { 0.115, { 20.0f, 16000.0f, false } },
                      { 0.3, { 0.0f, 16000.0f, false } } } }));
