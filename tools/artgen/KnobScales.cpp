/*
 * Holds the table of panel knobs and the arithmetic that turns a parameter value into a place on
 * the panel art. Small mapping functions convert plain values to travel proportions from 0 to 1,
 * and buildPanelKnobs uses the same mapping for a knob's ticks and, where it has one, its default,
 * so that both agree. The finished table is sorted by layout id, kept for the life of the program
 * and shared by panelKnobs and findPanelKnob. The remaining functions turn a proportion into an
 * angle or a filmstrip frame, and a knob family into its sizes.
 */
#include "KnobScales.h"

#include <cmath>
#include <functional>

namespace slvx4820::artgen
{
namespace
{
    using Mapping = std::function<float (double)>;

    //==========================================================================
    // The parameters' own range mappings (plain value -> travel proportion), so that the
    // printed scale lines up with where the knob really points.

    Mapping linear (double min, double max)
    {
        // Values outside the range are clamped to its ends. For -12 to 18, the value 0 gives 12 /
        // 30 = 0.4.
        return [=] (double v) { return (float) ((juce::jlimit (min, max, v) - min) / (max - min)); };
    }

    // Bends a linear range with a power so that centre lands at half travel. Centre must lie
    // strictly between min and max, otherwise the logarithms give no usable exponent.
    Mapping skewedAbout (double min, double max, double centre)
    {
        // Solves p ^ skew = 0.5 for the linear proportion p of the centre. For 1 to 20 about 4, p
        // is 3 / 19 and skew about 0.375; the value 3 then lands at about 0.43.
        const auto skew = (double) (std::log (0.5f) / std::log ((float) ((centre - min) / (max - min))));
        return [=] (double v)
        { return (float) std::pow ((juce::jlimit (min, max, v) - min) / (max - min), skew); };
    }

    // Equal frequency ratios take equal travel: from 2000 to 18000, 6000 sits at 0.5 because it is
    // three times the minimum and a third of the maximum. Both limits must be above zero.
    Mapping logFrequency (double min, double max)
    {
        return [=] (double v) { return (float) (std::log (juce::jlimit (min, max, v) / min) / std::log (max / min)); };
    }

    // Runs backwards: the highest Q is at 0 and the lowest at 1, so turning clockwise widens the
    // band. From 0.3 to 5, a Q of 0.71 lands at about 0.69.
    Mapping invertedLogQ (double min, double max)
    {
        return [=] (double q) { return (float) (std::log (max / juce::jlimit (min, max, q)) / std::log (max / min)); };
    }

    /** Optional high-pass: off below 5 % of the travel, then 20 Hz .. max logarithmically. */
    Mapping optionalHighPass (double max)
    {
        return [=] (double v)
        {
            // Zero means off and has to be caught before the clamp, which would raise it to 20 Hz
            // and return 0.05 instead of 0.
            if (v <= 0.0)
                return 0.0f;
            // 20 Hz sits at 0.05 and max at 1; with a max of 400, 100 Hz lands at about 0.56.
            // Values between 0 and 20 also give 0.05.
            return (float) (0.05 + 0.95 * std::log (juce::jlimit (20.0, max, v) / 20.0) / std::log (max / 20.0));
        };
    }

    /** Optional low-pass: min .. 20 kHz over 95 % of the travel, off at the top. */
    Mapping optionalLowPass (double min)
    {
        return [=] (double v)
        {
            // Off is the value 0 but belongs at the top of the travel. Without this test the clamp
            // would turn it into min and send the knob to the opposite end.
            if (v <= 0.0)
                return 1.0f;
            // min sits at 0 and 20 kHz at 0.95; with a min of 1000, 10 kHz lands at 0.73. The last
            // 5 % up to off stays free.
            return (float) (0.95 * std::log (juce::jlimit (min, 20000.0, v) / min) / std::log (20000.0 / min));
        };
    }

    // Keeps the order and number of the values, so callers list them in the order of rising
    // travel.
    std::vector<float> positionsOf (const Mapping& map, std::initializer_list<double> values)
    {
        std::vector<float> result;
        for (auto v : values)
            result.push_back (map (v));
        return result;
    }

    // Both ends are included: a count of 11 gives 0, 0.1 and so on up to 1. The count must be at
    // least 2 because count - 1 is the divisor.
    std::vector<float> evenPositions (int count)
    {
        std::vector<float> result;
        for (int i = 0; i < count; ++i)
            result.push_back ((float) i / (float) (count - 1));
        return result;
    }

    juce::Rectangle<float> box (int x, int y, int w, int h)
    {
        return juce::Rectangle<int> (x, y, w, h).toFloat();
    }

    struct Builder
    {
        std::vector<KnobScale> knobs;

        // The returned reference points into the vector, and the next add may move the elements.
        // Finish setting up one knob before adding another.
        KnobScale& add (const char* layoutId, const char* image, KnobKind kind, juce::Rectangle<float> bounds,
                        const char* caption, CaptionPlace place, const char* minLegend, const char* maxLegend,
                        float defaultPosition)
        {
            KnobScale k;
            k.layoutId = layoutId;
            k.image = image;
            k.kind = kind;
            k.bounds = bounds;
            k.caption = caption;
            k.captionPlace = place;
            k.minLegend = minLegend;
            k.maxLegend = maxLegend;
            k.defaultPosition = defaultPosition;
            knobs.push_back (k);
            return knobs.back();
        }
    };

    // The major positions are repeated in ticks, not left out of it: ticks is the complete list,
    // and majorTicks picks out the longer ones.
    void setTicks (KnobScale& k, std::vector<float> ticks, std::vector<float> major)
    {
        k.ticks = std::move (ticks);
        k.majorTicks = std::move (major);
    }

    // Each block makes the knob's mapping where it needs one, adds the knob with its default
    // position and then sets its ticks. The block scope ends the life of the reference k before
    // the next add.
    std::vector<KnobScale> buildPanelKnobs()
    {
        using CP = CaptionPlace;
        Builder b;

        // Compressor -----------------------------------------------------------------
        {
            // The range isn't symmetrical, so 0 dB rests at 0.4 of the travel, left of the centre.
            auto map = linear (-12, 18);
            auto& k = b.add ("comp.makeupDb", "knob_comp_makeup_db", KnobKind::small, box (685, 322, 50, 50),
                             "MAKEUP", CP::above, "-12", "+18", map (0));
            setTicks (k, positionsOf (map, { -12, -6, 0, 6, 12, 18 }), positionsOf (map, { -12, 0, 18 }));
        }
        {
            auto map = linear (0, 100);
            auto& k = b.add ("comp.mix", "knob_comp_mix", KnobKind::small, box (681, 453, 50, 50), "MIX",
                             CP::above, "DRY", "WET", map (100));
            setTicks (k, evenPositions (11), { 0.0f, 0.5f, 1.0f });
        }
        {
            auto map = linear (-20, 20);
            auto& k = b.add ("comp.scGainDb", "knob_comp_sc_gain_db", KnobKind::small, box (681, 639, 50, 50),
                             "SC GAIN", CP::above, "-20", "+20", map (0));
            setTicks (k, positionsOf (map, { -20, -15, -10, -5, 0, 5, 10, 15, 20 }), positionsOf (map, { -20, 0, 20 }));
        }
        {
            auto map = optionalHighPass (400);
            auto& k = b.add ("comp.scHpfHz", "knob_comp_sc_hpf_hz", KnobKind::small, box (587, 639, 50, 50),
                             "SC HPF", CP::above, "OFF", "400", map (0));
            // 0 and 20 are both major: they mark the two ends of the off zone, at 0 and 0.05.
            setTicks (k, positionsOf (map, { 0, 20, 50, 100, 200, 400 }), positionsOf (map, { 0, 20, 400 }));
        }
        {
            // The shared knobs follow the compressor mode, whose ranges differ: only the
            // direction is printed. The default mode is VCA (attack 18 ms, release 180 ms,
            // both at the centre of their travel).
            auto& k = b.add ("comp.shared.attackMs", "knob_comp_shared_attack_ms", KnobKind::small,
                             box (587, 546, 50, 50), "ATTACK", CP::above, "FAST", "SLOW", 0.5f);
            setTicks (k, evenPositions (11), { 0.0f, 0.5f, 1.0f });
        }
        {
            // A ratio of 4 sits at the centre, under the middle major tick; the default of 3 rests
            // a little to its left.
            auto map = skewedAbout (1, 20, 4);
            auto& k = b.add ("comp.shared.ratio", "knob_comp_shared_ratio", KnobKind::small, box (587, 453, 50, 50),
                             "RATIO", CP::above, "1", "20", map (3));
            setTicks (k, positionsOf (map, { 1, 2, 3, 4, 6, 8, 12, 20 }), positionsOf (map, { 1, 4, 20 }));
        }
        {
            auto& k = b.add ("comp.shared.releaseMs", "knob_comp_shared_release_ms", KnobKind::small,
                             box (681, 546, 50, 50), "RELEASE", CP::above, "FAST", "SLOW", 0.5f);
            setTicks (k, evenPositions (11), { 0.0f, 0.5f, 1.0f });
        }
        {
            auto map = linear (-60, 0);
            // The default of -10 is 50 / 60, about 0.83 of the travel.
            auto& k = b.add ("comp.thresholdDb", "knob_comp_threshold_db", KnobKind::large, box (572, 265, 90, 90),
                             "THRESHOLD", CP::above, "-60", "0", map (-10));
            setTicks (k, positionsOf (map, { -60, -50, -40, -30, -20, -10, 0 }),
                      positionsOf (map, { -60, -30, 0 }));
        }

        // EQ -------------------------------------------------------------------------
        struct Band
        {
            const char* id;
            const char* name;
            // Top left corners of the knob boxes. A qX of 0 means the band has no Q knob.
            int amountX, amountY, freqX, freqY, qX, qY;
            double fMin, fMax, fDefault;
            // Refers to the numbers without owning them. They live as long as the bands array, so
            // a Band must not be kept beyond this function.
            std::initializer_list<double> fTicks;
            const char* fMinLegend;
            const char* fMaxLegend;
        };
        const Band bands[] = {
            { "air", "AIR", 786, 201, 855, 252, 0, 0, 2000, 18000, 10000, { 2000, 3000, 5000, 10000, 18000 }, "2k", "18k" },
            { "body", "BODY", 786, 464, 855, 515, 792, 548, 200, 2500, 470, { 200, 300, 500, 1000, 2000, 2500 }, "200", "2.5k" },
            { "focus", "FOCUS", 786, 309, 855, 360, 792, 393, 600, 7000, 2700, { 600, 1000, 2000, 3000, 5000, 7000 }, "600", "7k" },
            { "foundation", "FOUNDATION", 786, 618, 855, 669, 0, 0, 30, 450, 70, { 30, 50, 100, 200, 300, 450 }, "30", "450" },
        };

        for (auto& band : bands)
        {
            const auto id = juce::String ("eq.") + band.id;
            const auto image = juce::String ("knob_eq_") + band.id;
            {
                auto map = linear (-12, 12);
                // The joined strings are temporaries that last until the end of this statement.
                // That is long enough, because add copies them into juce::String members.
                auto& k = b.add ((id + ".amountDb").toRawUTF8(), (image + "_amount_db").toRawUTF8(), KnobKind::eqAmount,
                                 box (band.amountX, band.amountY, 66, 66), band.name, CP::above, "-12", "+12", map (0));
                setTicks (k, positionsOf (map, { -12, -9, -6, -3, 0, 3, 6, 9, 12 }), positionsOf (map, { -12, 0, 12 }));
            }
            {
                auto map = logFrequency (band.fMin, band.fMax);
                auto& k = b.add ((id + ".frequency").toRawUTF8(), (image + "_frequency").toRawUTF8(), KnobKind::small,
                                 box (band.freqX, band.freqY, 50, 50), "FREQ", CP::below, band.fMinLegend,
                                 band.fMaxLegend, map (band.fDefault));
                // The first and last values in fTicks are the band's limits, which map to exactly
                // 0 and 1, so the major ticks can be given directly.
                setTicks (k, positionsOf (map, band.fTicks), { 0.0f, 1.0f });
            }
            if (band.qX != 0)
            {
                auto map = invertedLogQ (0.3, 5);
                auto& k = b.add ((id + ".q").toRawUTF8(), (image + "_q").toRawUTF8(), KnobKind::small,
                                 box (band.qX, band.qY, 50, 50), "Q", CP::left, "5", "0.3", map (0.71));
                k.legendsBeside = true; // the next band's caption sits close below
                // Q values are listed from high to low because the mapping is inverted; the
                // positions still rise from 0 to 1.
                setTicks (k, positionsOf (map, { 5, 3, 2, 1, 0.5, 0.3 }), { 0.0f, 1.0f });
            }
        }

        // Gate -----------------------------------------------------------------------
        {
            // The range spans four decades, so 1 ms is put at the centre; 0.1 ms then lands at
            // about 0.35 instead of being squeezed against the minimum.
            auto map = skewedAbout (0.01, 100, 1);
            auto& k = b.add ("gate.attackMs", "knob_gate_attack_ms", KnobKind::small, box (382, 547, 50, 50),
                             "ATTACK", CP::above, ".01", "100", map (1));
            setTicks (k, positionsOf (map, { 0.01, 0.1, 0.3, 1, 3, 10, 30, 100 }), positionsOf (map, { 0.01, 1, 100 }));
        }
        {
            auto map = skewedAbout (0, 500, 50);
            auto& k = b.add ("gate.holdMs", "knob_gate_hold_ms", KnobKind::small, box (476, 454, 50, 50), "HOLD",
                             CP::above, "0", "500", map (50));
            setTicks (k, positionsOf (map, { 0, 10, 25, 50, 100, 200, 500 }), positionsOf (map, { 0, 50, 500 }));
        }
        {
            auto map = linear (0, 80);
            auto& k = b.add ("gate.rangeDb", "knob_gate_range_db", KnobKind::small, box (382, 454, 50, 50), "RANGE",
                             CP::above, "0", "80", map (24));
            setTicks (k, positionsOf (map, { 0, 10, 20, 30, 40, 50, 60, 70, 80 }), positionsOf (map, { 0, 40, 80 }));
        }
        {
            auto map = skewedAbout (5, 1000, 150);
            auto& k = b.add ("gate.releaseMs", "knob_gate_release_ms", KnobKind::small, box (476, 547, 50, 50),
                             "RELEASE", CP::above, "5", "1k", map (150));
            setTicks (k, positionsOf (map, { 5, 20, 50, 100, 150, 300, 600, 1000 }),
                      positionsOf (map, { 5, 150, 1000 }));
        }
        {
            auto map = optionalHighPass (1000);
            auto& k = b.add ("gate.scHpfHz", "knob_gate_sc_hpf_hz", KnobKind::small, box (382, 639, 50, 50), "SC HPF",
                             CP::above, "OFF", "1k", map (0));
            setTicks (k, positionsOf (map, { 0, 20, 50, 100, 200, 500, 1000 }), positionsOf (map, { 0, 20, 1000 }));
        }
        {
            auto map = optionalLowPass (1000);
            auto& k = b.add ("gate.scLpfHz", "knob_gate_sc_lpf_hz", KnobKind::small, box (476, 639, 50, 50), "SC LPF",
                             CP::above, "1k", "OFF", map (0));
            // The closing 0 is the off position and maps to 1, just past 20 kHz at 0.95.
            setTicks (k, positionsOf (map, { 1000, 2000, 5000, 10000, 20000, 0 }),
                      positionsOf (map, { 1000, 20000, 0 }));
        }
        {
            auto map = linear (-80, 0);
            auto& k = b.add ("gate.thresholdDb", "knob_gate_threshold_db", KnobKind::large, box (374, 265, 90, 90),
                             "THRESHOLD", CP::above, "-80", "0", map (-40));
            setTicks (k, positionsOf (map, { -80, -70, -60, -50, -40, -30, -20, -10, 0 }),
                      positionsOf (map, { -80, -40, 0 }));
        }

        // Input ----------------------------------------------------------------------
        {
            auto map = optionalHighPass (400);
            auto& k = b.add ("input.hpfHz", "knob_input_hpf_hz", KnobKind::small, box (180, 510, 50, 50), "HPF",
                             CP::above, "OFF", "400", map (0));
            setTicks (k, positionsOf (map, { 0, 20, 50, 100, 200, 400 }), positionsOf (map, { 0, 20, 400 }));
        }
        {
            auto map = optionalLowPass (3000);
            auto& k = b.add ("input.lpfHz", "knob_input_lpf_hz", KnobKind::small, box (261, 510, 50, 50), "LPF",
                             CP::above, "3k", "OFF", map (0));
            setTicks (k, positionsOf (map, { 3000, 5000, 10000, 20000, 0 }), positionsOf (map, { 3000, 20000, 0 }));
        }
        {
            auto map = linear (-24, 24);
            auto& k = b.add ("input.trimDb", "knob_input_trim_db", KnobKind::inputTrim, box (191, 272, 112, 112),
                             "TRIM", CP::above, "-24", "+24", map (0));
            // The range is symmetrical, so 0 dB falls at half travel, the place this legend names.
            k.midLegend = "0";
            setTicks (k, positionsOf (map, { -24, -18, -12, -6, 0, 6, 12, 18, 24 }), positionsOf (map, { -24, 0, 24 }));
        }
        {
            auto map = linear (-24, 24);
            auto& k = b.add ("output.trimDb", "knob_output_trim_db", KnobKind::outputTrim, box (1130, 268, 84, 84),
                             "TRIM", CP::above, "-24", "+24", map (0));
            k.midLegend = "0";
            setTicks (k, positionsOf (map, { -24, -18, -12, -6, 0, 6, 12, 18, 24 }), positionsOf (map, { -24, 0, 24 }));
        }

        // Tone -----------------------------------------------------------------------
        {
            auto map = linear (0, 100);
            auto& k = b.add ("sat.character", "knob_sat_character", KnobKind::small, box (999, 577, 50, 50),
                             "CHARACTER", CP::above, "0", "100", map (35));
            setTicks (k, evenPositions (11), { 0.0f, 0.5f, 1.0f });
        }
        {
            // Drive is shown as percent of travel; its lamps in the knob art are the scale.
            auto& k = b.add ("sat.driveDb", "knob_sat_drive_db", KnobKind::drive, box (983, 444, 105, 87), "DRIVE",
                             CP::above, "0", "100", 0.0f);
            // Both lists stay empty so that no printed ticks compete with the lamps.
            setTicks (k, {}, {});
        }
        {
            auto map = linear (-6, 6);
            auto& k = b.add ("tone.tiltDb", "knob_tone_tilt_db", KnobKind::large, box (979, 263, 90, 90), "TILT",
                             CP::above, "-6", "+6", map (0));
            k.midLegend = "0";
            setTicks (k, positionsOf (map, { -6, -4, -2, 0, 2, 4, 6 }), positionsOf (map, { -6, 0, 6 }));
        }

        // Sorting waits until the last add because it moves the elements and would leave
        // references pointing at other knobs. The comparison goes byte by byte, so capitals come
        // before small letters.
        std::sort (b.knobs.begin(), b.knobs.end(), [] (const KnobScale& x, const KnobScale& y)
                   { return std::strcmp (x.layoutId.toRawUTF8(), y.layoutId.toRawUTF8()) < 0; });
        return b.knobs;
    }
} // namespace

float angleForPosition (float position)
{
    // Proportions outside 0 to 1 stop at the ends of the sweep. 0 gives -150 degrees, 0.5 gives
    // twelve o'clock and 0.4 gives -30 degrees.
    return sweepStart + (sweepEnd - sweepStart) * juce::jlimit (0.0f, 1.0f, position);
}

juce::Point<int> frameSize (KnobKind kind)
{
    // These sizes must stay at twice the boxes given in buildPanelKnobs; the drive knob's 105 x 87
    // box, for instance, needs 210 x 174.
    switch (kind)
    {
        case KnobKind::small: return { 100, 100 };
        case KnobKind::eqAmount: return { 132, 132 };
        case KnobKind::large: return { 180, 180 };
        case KnobKind::inputTrim: return { 224, 224 };
        case KnobKind::outputTrim: return { 168, 168 };
        case KnobKind::drive: return { 210, 174 };
    }
    return { 100, 100 };
}

KnobGeometry geometryFor (KnobKind kind)
{
    // The values are body radius, inner tick radius and outer tick radius, in rising order. The
    // outer radius stays within half the knob's box, so the ticks don't leave its bounds: 25 for a
    // 50 x 50 box.
    switch (kind)
    {
        case KnobKind::small: return { 17.5f, 20.5f, 25.0f };
        case KnobKind::eqAmount: return { 23.5f, 27.0f, 32.5f };
        case KnobKind::large: return { 31.0f, 35.0f, 43.0f };
        case KnobKind::inputTrim: return { 38.0f, 43.0f, 53.0f };
        case KnobKind::outputTrim: return { 28.5f, 32.5f, 40.0f };
        case KnobKind::drive: return { 28.0f, 32.0f, 39.0f };
    }
    return { 16.5f, 19.5f, 24.0f };
}

juce::Point<float> bodyCentre (const KnobScale& knob)
{
    if (knob.kind == KnobKind::drive)
        return { knob.bounds.getCentreX(), knob.bounds.getY() + 42.0f };

    // The other families sit in the middle of their box. The drive body is at 42 of 87 units, 1.5
    // above the middle.
    return knob.bounds.getCentre();
}

const std::vector<KnobScale>& panelKnobs()
{
    // Built on the first call and unchanged afterwards, so references and pointers into the table
    // stay valid until the program ends.
    static const auto knobs = buildPanelKnobs();
    return knobs;
}

// Searches from the front for an exact match, including case. The pointer belongs to the shared
// table and must not be deleted.
const KnobScale* findPanelKnob (const juce::String& layoutId)
{
    for (auto& k : panelKnobs())
        if (k.layoutId == layoutId)
            return &k;

    return nullptr;
}

int frameForPosition (float position)
{
    // First rounds to one of 120 positions, 0 to 119. A travel of 0.4 gives 47.6 and so position
    // 48.
    const auto index = juce::roundToInt (juce::jlimit (0.0f, 1.0f, position) * 119.0f);
    // Then spreads those positions over frames 0 to 72: 48 becomes 29.04 and so frame 29. Some
    // neighbouring positions share a frame. The 72 is knobFrames - 1 and has to change together
    // with it.
    return juce::roundToInt ((double) index * 72.0 / 119.0);
}

} // namespace slvx4820::artgen
